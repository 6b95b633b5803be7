/*
 * Builds the find panel and fills its list with the rows of a comparison subtree that match one
 * kind. FillFindList looks the kind up in FindKinds and shows a message if the start row's
 * counters report no such rows; otherwise search walks the subtree and AddFindItem puts each match
 * under a group for its parent. FFindType, FFindRoot, FLastParent and FLastGroup carry the state
 * of one fill between these methods, so search and AddFindItem need FillFindList to have set them.
 */
#include "sync/ui/SyncFindPage.h"

#include "platform/dialogs/DialogService.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncInfoLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace synchronisation {

namespace {

constexpr int HeaderHeight = 22;
// The registry's type of the tree's root row.
constexpr std::int32_t RootTypeID = 1;
const QString PathSeparator = QStringLiteral(" -> ");

using TRowTest = bool (*)(const TSyncTreeData &Row);

// One kind of the find list: when the root has such rows, when a child's subtree is
// searched, which rows are listed, and the header and empty-list texts.
struct TFindKind
{
    TSyncFindType Kind;
    TRowTest InRoot;
    // Prunes the walk: a child that fails this test is not descended into, though it may still be
    // listed itself.
    TRowTest Below;
    TRowTest Listed;
    TSyncTextKey Header;
    TSyncTextKey Nothing;
};

// Accepts the three deletion statuses, so the syncFindLocalDeleted kind lists rows deleted on
// either side or on both, while syncFindOtherDeleted tests for syncItmStat_DeletedOther alone.
bool isDeleted(const TSyncTreeData &Row)
{
    const TSyncItmStatus status = Row.ItmStatus();
    return status == syncItmStat_DeletedLocal || status == syncItmStat_DeletedOther
        || status == syncItmStat_DeletedBoth;
}

// InRoot accepts a nonzero count but Below only a positive one: a count of -1 would let the start
// row be searched, yet keep a child's subtree closed.
const TFindKind FindKinds[] = {
    { syncFindSelected,
        [](const TSyncTreeData &r) {
            return r.CountSelectLocal() != 0 || r.CountSelectOther() != 0;
        },
        [](const TSyncTreeData &r) { return r.CountSelectLocal() > 0 || r.CountSelectOther() > 0; },
        [](const TSyncTreeData &r) { return r.IsSelected(); }, sFindSelected, sFindNoneSelected },
    { syncFindKonflikte, [](const TSyncTreeData &r) { return r.CountKonflikte() != 0; },
        [](const TSyncTreeData &r) { return r.CountKonflikte() > 0; },
        [](const TSyncTreeData &r) { return r.ItmStatus() == syncItmStat_Conflict; },
        sFindConflicts, sFindNoConflicts },
    { syncFindLocalDeleted,
        [](const TSyncTreeData &r) {
            return r.CountDeletedLocal() != 0 || r.CountDeletedOther() != 0;
        },
        [](const TSyncTreeData &r) {
            return r.CountDeletedLocal() > 0 || r.CountDeletedOther() > 0;
        },
        isDeleted, sFindLocalDeleted, sFindNoLocalDeleted },
    // The rows deleted on the other side have no empty-list text of their own; the
    // locally-deleted one is the nearest.
    { syncFindOtherDeleted, [](const TSyncTreeData &r) { return r.CountDeletedOther() != 0; },
        [](const TSyncTreeData &r) { return r.CountDeletedOther() > 0; },
        [](const TSyncTreeData &r) { return r.ItmStatus() == syncItmStat_DeletedOther; },
        sFindExternalDeleted, sFindNoLocalDeleted },
    { syncFindIgnored, [](const TSyncTreeData &r) { return r.CountIgnored() != 0; },
        [](const TSyncTreeData &r) { return r.CountIgnored() > 0; },
        [](const TSyncTreeData &r) { return r.ItmStatus() == syncItmStat_Ignored; },
        sFindIgnoredReports, sFindNoIgnoredReports },
    { syncFindUnsupported, [](const TSyncTreeData &r) { return r.CountUnsupported() != 0; },
        [](const TSyncTreeData &r) { return r.CountUnsupported() > 0; },
        [](const TSyncTreeData &r) {
            // A row that is unsupported only through its parent is not listed, but its subtree is
            // still searched when its counter is positive.
            return r.ItmStatus() == syncItmStat_Unsupported
                && r.Unsupport() != syncUnsupported_Parent;
        },
        sFindNotSupported, sFindNoNotSupported },
};

// Gives nullptr for a kind without a table entry. FillFindList tests for that and gives up, which
// is why search can use the result unchecked.
const TFindKind *findKind(TSyncFindType Kind)
{
    for (const TFindKind &kind : FindKinds) {
        if (kind.Kind == Kind)
            return &kind;
    }
    return nullptr;
}

// The row's caption as the comparison tree shows it.
QString rowCaption(const TSyncTreeData &Row)
{
    return Row.Node() ? Row.Node()->Text(0) : SyncText(sUnknownName);
}

// Why a not-supported row cannot be synchronised, or nothing.
QString unsupportedReason(const TSyncTreeData &Row)
{
    // The first reason that applies wins: a null GUID, then a local file that was not found, then
    // the row's own note. Without a local item, or with one that is no TSyncMetaFile, the cast
    // gives nullptr and the note is used.
    if (Row.GuID().isNull())
        return SyncText(sStateDataCorrupt);
    const auto *file = dynamic_cast<const TSyncMetaFile *>(Row.LocalItem());
    if (file && !file->FileFound())
        return SyncText(sStateFileNotFound);
    return Row.Note();
}

// The caption of the comparison tree's root: the data word of the running product.
QString treeRootCaption()
{
    return SyncText(TSyncAppData::DataType() == syncVarnokData ? sBooks : sData);
}

} // namespace

TSyncFindPage::TSyncFindPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SyncFindPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PanelFindHeader = NewPlainTextLabel(this, QStringLiteral("PanelFindHeader"), true);
    PanelFindHeader->setFixedHeight(HeaderHeight);
    PanelFindHeader->setAlignment(Qt::AlignCenter);
    PanelFindHeader->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(PanelFindHeader);

    // The page owns the model as its QObject parent; setModel does not pass ownership to the view.
    FModel = new TSyncFindModel(this);
    SyncFindTree = new QTreeView(this);
    SyncFindTree->setObjectName(QStringLiteral("SyncFindTree"));
    SyncFindTree->setModel(FModel);
    SyncFindTree->setHeaderHidden(true);
    SyncFindTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SyncFindTree->setSelectionMode(QAbstractItemView::SingleSelection);
    SyncFindTree->setIconSize(QSize(16, 16));
    // The stretch factor of 1 gives the tree the spare height, between the fixed header and the
    // footer.
    layout->addWidget(SyncFindTree, 1);

    PanelFindFooter = new QFrame(this);
    PanelFindFooter->setObjectName(QStringLiteral("PanelFindFooter"));
    auto *footer = new QHBoxLayout(PanelFindFooter);
    footer->setContentsMargins(6, 4, 6, 4);
    SyncFindHint = NewPlainTextLabel(PanelFindFooter, QStringLiteral("SyncFindHint"));
    SyncFindHint->setWordWrap(true);
    ButtonFindOK = new QPushButton(QStringLiteral("OK"), PanelFindFooter);
    ButtonFindOK->setObjectName(QStringLiteral("ButtonFindOK"));
    footer->addWidget(SyncFindHint, 1);
    footer->addWidget(ButtonFindOK);
    layout->addWidget(PanelFindFooter);
}

void TSyncFindPage::SetImages(TSyncFindModel::TImageSource Images)
{
    FModel->SetImages(std::move(Images));
}

bool TSyncFindPage::FillFindList(TSyncFindType Kind, TSyncTreeData *Root)
{
    if (!Root)
        return false;
    FFindType = Kind;
    FLastParent = nullptr;
    // No group is open yet. The -1 makes the first match open one even if its parent is nullptr
    // and so equals FLastParent.
    FLastGroup = -1;
    const TFindKind *kind = findKind(Kind);
    if (!kind)
        return false;
    // This test comes before the model is touched, so after the message the previous list and
    // header are still there.
    if (!kind->InRoot(*Root)) {
        platform::dialogs::DialogService()->ShowMessage(
            SyncText(kind->Nothing), QString(), platform::dialogs::TMessageKind::None);
        return false;
    }

    FFindRoot = Root;
    FModel->BeginUpdate();
    FModel->Clear();
    SyncFindHint->clear();
    PanelFindHeader->setText(SyncText(kind->Header) + QStringLiteral(" - ") + rowCaption(*Root));
    try {
        search(Root);
    } catch (...) {
        // The update has to be closed on this path too, or the model would stay in its reset. The
        // matches added so far remain in the list, and the exception goes on to the caller.
        FModel->EndUpdate();
        FFindRoot = FLastParent = nullptr;
        throw;
    }
    FModel->EndUpdate();
    // The row pointers serve only the fill; clearing them keeps the page from holding rows that
    // may be freed later.
    FFindRoot = FLastParent = nullptr;
    // A model reset drops the view's expansion, so the groups are opened only after EndUpdate.
    SyncFindTree->expandAll();
    return true;
}

// The rows of a child's subtree come before the child itself; the start row is never listed.
void TSyncFindPage::search(TSyncTreeData *Row)
{
    const TFindKind *kind = findKind(FFindType);
    for (int i = 0; i < Row->ItemCount(); ++i) {
        TSyncTreeData *child = Row->Items(i);
        // The two tests are independent: Below looks at the child's counters to decide on the
        // descent, Listed at the child itself.
        if (kind->Below(*child))
            search(child);
        if (kind->Listed(*child))
            AddFindItem(child);
    }
}

void TSyncFindPage::AddFindItem(TSyncTreeData *Item)
{
    if (!Item || !Item->Node())
        return;
    TSyncTreeData *parent = Item->Parent();
    // A group is opened whenever the parent differs from that of the previous match, so one parent
    // can head several groups. If P has the matches A and B, and B has the match C, the walk
    // yields A, C, B and the groups P, B, P.
    if (parent != FLastParent || FLastGroup < 0) {
        TSyncFindEntry group;
        if (parent) {
            group.Caption = GetFindPath(parent).trimmed();
            group.ImageIndex = parent->Node() ? parent->Node()->ImageIndex() : -1;
        } else {
            group.Caption = treeRootCaption();
            group.ImageIndex = 0;
        }
        FLastGroup = FModel->AddGroup(group);
        FLastParent = parent;
    }

    TSyncFindEntry row;
    row.Caption = rowCaption(*Item);
    // Only this kind appends the reason, as in "Name (reason)"; an empty reason leaves the caption
    // without brackets.
    if (FFindType == syncFindUnsupported) {
        const QString reason = unsupportedReason(*Item);
        if (!reason.isEmpty())
            row.Caption += QStringLiteral(" (") + reason + QLatin1Char(')');
    }
    row.ImageIndex = Item->Node()->ImageIndex();
    // A row that is not useable still appears, but the model gives it no item flags, so it cannot
    // be selected.
    row.Enabled = Item->IsUseable();
    FModel->AddRow(FLastGroup, row);
}

// Walks up from the item and puts each caption in front, leaving out the start row of the fill and
// the tree's root row. With A below the start row and B below A, the path of B is "A -> B".
// Outside a fill FFindRoot is nullptr, so the walk ends at the root row or at a row without a
// parent.
QString TSyncFindPage::GetFindPath(TSyncTreeData *Item) const
{
    if (!Item)
        return treeRootCaption();
    QString path;
    for (const TSyncTreeData *row = Item; row && row != FFindRoot && row->TypeID() != RootTypeID;
         row = row->Parent()) {
        path = path.isEmpty() ? rowCaption(*row) : rowCaption(*row) + PathSeparator + path;
    }
    // The path is empty when the item is itself the start row or the root row; its own caption
    // then heads the group.
    return path.isEmpty() ? rowCaption(*Item) : path;
}

} // namespace synchronisation
