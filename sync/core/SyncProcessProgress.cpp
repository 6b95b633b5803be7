// The progress steps of a synchronisation run: what the window's progress tree and bar show
// while the run walks the rows, and the end report. Each step runs on the main thread.
#include "sync/core/SyncFullProcess.h"

#include "sync/core/SyncProgress.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/texts/SyncLanguage.h"

namespace synchronisation {

namespace {

// Values outside the four cases give an empty text, which nodeText would put between its brackets
// as it is.
QString selectionText(TSyncSelectType Selection)
{
    switch (Selection) {
    case syncSelectLocal:
        return SyncText(sActionToLocal);
    case syncSelectOther:
        return SyncText(sActionToExternal);
    case syncDeleteLocal:
        return SyncText(sActionDeleteLocal);
    case syncDeleteOther:
        return SyncText(sActionDeleteExternal);
    default:
        return QString();
    }
}

} // namespace

std::int32_t TSyncFullProcess::rowImage(TSyncTreeData *Item)
{
    // A null Item is allowed, because Note may have no row to show; -1 then stands for no image.
    return Item && Item->Node() ? Item->Node()->ImageIndex() : -1;
}

// The display texts of the ancestors up to the first sync-parent ancestor (rows of type 1
// left out), then the row's own, joined by " > ".
QString TSyncFullProcess::rowPathText(TSyncTreeData *Item) const
{
    QStringList parts { Item->DisplayText() };
    // The loop ends before the topmost row, which has no parent, so that row never appears as an
    // ancestor. In root, A, B, C with B a sync parent, C gives "B > C".
    for (TSyncTreeData *row = Item->Parent(); row && row->Parent(); row = row->Parent()) {
        const TDataInfo *info = row->DataInfo();
        if (!info || info->TypeID() != 1)
            parts.prepend(row->DisplayText());
        // Tested after the prepend, so the sync parent itself is part of the path. A row of type 1
        // is left out but can still end the walk.
        if (info && info->IsSyncParent())
            break;
    }
    return parts.join(QStringLiteral(" > "));
}

QString TSyncFullProcess::nodeText(TSyncTreeData *Item) const
{
    QString text = rowPathText(Item);
    if (Item->IsSelected())
        text += QStringLiteral(" (") + selectionText(Item->Selection()) + QStringLiteral(")");
    return text;
}

void TSyncFullProcess::finishProgressNode()
{
    if (!FProgressNode)
        return;
    // A failed row gets state 4 and its message as the first child, above the steps already listed
    // there; otherwise the node ends in state 3.
    if (FProgressRow && FProgressRow->IsFailed()) {
        FProgressNode->SetStateIndex(4);
        FProgressNode->InsertFirstChild(57, FProgressRow->FailedMsg(), -1);
    } else {
        FProgressNode->SetStateIndex(3);
    }
    // Has to come last, since it replaces the FProgressNode and FProgressRow used above.
    openParentNode();
}

void TSyncFullProcess::openParentNode()
{
    TSyncProgressNode *parent = FProgressNode->Parent();
    // The root is stored as null rather than as the current node, and the methods that add steps
    // turn null back into the root.
    FProgressNode = parent == FProgressTree->Root() ? nullptr : parent;
    // The row comes back from the tag that NodeEnter set, so rows have to outlive their open
    // progress nodes.
    FProgressRow = FProgressNode
        ? static_cast<TSyncTreeData *>(const_cast<void *>(FProgressNode->Tag()))
        : nullptr;
    FProgressSelected = FProgressRow && FProgressRow->IsSelected();
}

void TSyncFullProcess::NodeEnter(TSyncTreeData *Item)
{
    if (!FProgressTree)
        return;
    onMain([this, Item] {
        // A selected row doesn't hold other rows: the next row to enter closes it first, even if
        // that row gets no node itself. With A and B selected under an unselected sync parent P,
        // entering B closes A and puts B under P.
        if (FProgressNode && FProgressSelected)
            finishProgressNode();
        const bool selected = Item->IsSelected();
        const bool syncParent = Item->DataInfo() && Item->DataInfo()->IsSyncParent();
        if ((selected || syncParent) && Item->LoggingVisible()) {
            TSyncProgressNode *parent = FProgressNode ? FProgressNode : FProgressTree->Root();
            // A selected row starts in state 1 until finishProgressNode sets 3 or 4. An unselected
            // sync parent starts in state 0 and stays open to collect the rows below it.
            FProgressNode = parent->AddChild(rowImage(Item), nodeText(Item), selected ? 1 : 0);
            FProgressNode->SetTag(Item);
            FProgressRow = Item;
            FProgressSelected = selected;
        }
    });
}

void TSyncFullProcess::NodeApply(TSyncTreeData *Item)
{
    if (!FProgressTree)
        return;
    onMain([this, Item] {
        if (!Item->LoggingVisible())
            return;
        TSyncProgressNode *parent = FProgressNode ? FProgressNode : FProgressTree->Root();
        // Added in state 3 straight away. The current node doesn't change, so no NodeLeave has to
        // follow.
        parent->AddChild(rowImage(Item), nodeText(Item), 3);
    });
}

void TSyncFullProcess::NodeLeave(TSyncTreeData *Item)
{
    if (!FProgressTree)
        return;
    holdForMain([this, Item] {
        // The row may have got no node, or a later NodeEnter may have closed it already. Without
        // this test its leave would close the node of another row.
        if (!FProgressNode || FProgressRow != Item)
            return;
        // A failed row is finished even when it isn't selected, so that its message is shown. An
        // unselected sync parent without failure is left with its state unchanged.
        if (Item->IsFailed() || FProgressSelected)
            finishProgressNode();
        else
            openParentNode();
    });
}

void TSyncFullProcess::Note(const QString &Text, TSyncTreeData *Item, bool Path)
{
    // Counted before the tree test, so the number is also right for a run without a progress tree.
    ++FNotesCount;
    if (!FProgressTree)
        return;
    onMain([this, Text, Item, Path] {
        TSyncProgressNode *parent = FProgressNode ? FProgressNode : FProgressTree->Root();
        // Path requires an Item, because rowPathText reads it without a null test.
        const QString text = Path ? rowPathText(Item) + QLatin1Char('\r') + Text : Text;
        parent->AddChild(rowImage(Item), text, 2);
    });
}

void TSyncFullProcess::TextEnter(const QString &Text)
{
    if (!FProgressTree)
        return;
    onMain([this, Text] {
        TSyncProgressNode *parent = FProgressNode ? FProgressNode : FProgressTree->Root();
        // Only the latest text step is remembered, and TextError and TextLeave act on that one.
        // FProgressNode stays as it is, so rows entered meanwhile become siblings of the text and
        // not its children.
        FProgressText = parent->AddChild(-1, Text, 1);
    });
}

void TSyncFullProcess::TextError()
{
    if (!FProgressTree)
        return;
    onMain([this] {
        if (FProgressText)
            FProgressText->SetStateIndex(4);
    });
}

void TSyncFullProcess::TextLeave()
{
    if (!FProgressTree)
        return;
    onMain([this] {
        // State 4 from TextError has to survive, so only a step still in state 1 becomes 3.
        if (FProgressText && FProgressText->StateIndex() == 1)
            FProgressText->SetStateIndex(3);
        FProgressText = nullptr;
    });
}

// Runs on the main thread.
void TSyncFullProcess::ReportEnd()
{
    const QString cr = QStringLiteral("\r");
    const bool fatal = HadFatalErrorLocked();
    const bool canceled = IsCanceled();
    if (FProgressTree) {
        QString text;
        std::int32_t image;
        // A fatal error outranks other errors and a cancel, here and on the bar below.
        if (fatal) {
            text = cr + SyncText(sSyncCancelledByError) + cr + cr + MsgFatalError() + cr
                + QStringLiteral(" ");
            image = 4;
        } else if (FHadError) {
            text = cr + SyncText(canceled ? sSyncCancelledWithErrors : sSyncFinishedWithErrors) + cr
                + QStringLiteral(" ");
            image = 6;
        } else {
            text = SyncText(canceled ? sSyncCancelled : sSyncFinished);
            image = 2;
        }
        FProgressTree->Root()->AddChild(-1, text, image)->MakeVisible();
    }
    // A run that stopped early says so on the bar as well; the bar keeps the position the run
    // reached.
    if (FProgressBar) {
        if (fatal)
            FProgressBar->Text = SyncText(sSyncCancelledByError);
        else if (canceled)
            FProgressBar->Text = SyncText(FHadError ? sSyncCancelledWithErrors : sSyncCancelled);
        else
            FProgressBar->Text = SyncText(sSyncFinished);
    }
    // Sent after the tree and the bar have their final texts.
    progressEvent(2);
}

} // namespace synchronisation
