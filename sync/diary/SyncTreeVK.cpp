/*
 * Builds the comparison rows of a diary: a book row, a rubric row and a sort root that keeps its
 * children in a sort list. A row may have a local item, one from the other side, or both, and the
 * code copes with either one missing. A sort root takes its numbering from the parent book on
 * construction, gathers a sort item as each child is inserted, and on ReSortChilds sorts the list
 * and writes the result back to the items of both sides. The tree creates rubric and sort root
 * rows through factory functions that are installed once.
 */
#include "sync/diary/SyncTreeVK.h"

#include "sync/core/CastCache.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/storages/SyncSortList.h"
#include "sync/texts/SyncLanguage.h"

#include <mutex>

namespace synchronisation {

namespace {

// Asked of every diary row by the status pass, several times each.
const TSyncMetaBook *bookOf(const TSyncMetaItem *Item)
{
    return TCastCache<TSyncMetaBook, TSyncMetaItem>::Cast(Item);
}

} // namespace

// ---- book rows -----------------------------------------------------------------------------

TSyncTreeBook::TSyncTreeBook(TSyncTreeData *Parent, TSyncMetaItem *Source)
    : TSyncTreeData(Parent, Source)
{
}

bool TSyncTreeBook::IsServerBound() const
{
    // The local side is not asked; without a book on the other side the answer is false.
    const TSyncMetaBook *other = bookOf(FItemOther);
    return other && other->IsServerBound();
}

bool TSyncTreeBook::IsAnyOpened() const
{
    const TSyncMetaBook *local = bookOf(FItemLocal);
    const TSyncMetaBook *other = bookOf(FItemOther);
    return (local && local->Opened()) || (other && other->Opened());
}

bool TSyncTreeBook::IsBookDBNearlyFull() const
{
    // Without a data context, or when the check throws, the book counts as not nearly full, so a
    // failed check looks the same as enough room.
    TSyncDataContextVK *context = GetVarnokDataContext();
    if (!context)
        return false;
    try {
        return context->IsBookDBNearlyFull(FGuID);
    } catch (...) {
        return false;
    }
}

QString TSyncTreeBook::Name() const
{
    if (const TSyncMetaBook *local = bookOf(FItemLocal))
        return local->Name();
    if (const TSyncMetaBook *other = bookOf(FItemOther))
        return other->Name();
    return DisplayText();
}

QString TSyncTreeBook::GetText() const
{
    // At most one note follows the base text, after a carriage return. A load error hides the
    // server note, and either of them hides the edit note.
    QString text = TSyncTreeData::GetText();
    if (HadLoadError())
        text += QLatin1Char('\r') + SyncText(sStateLoadError);
    else if (IsServerBound())
        text += QLatin1Char('\r') + SyncText(sInfoOtherServer);
    else if (IsAnyOpened())
        text += QLatin1Char('\r') + SyncText(sInfoBookInEdit);
    return text;
}

void TSyncTreeBook::InsertNode(TDataClassNodeBase *Item)
{
    // The cast below is unchecked, so the children must be TSyncTreeData rows. A later row of the
    // same type replaces the remembered one.
    TSyncTreeData::InsertNode(Item);
    auto *row = static_cast<TSyncTreeData *>(Item);
    if (row->TypeID() == vkMetaRepos)
        FRepoRoot = row;
    else if (row->TypeID() == vkMetaTalks)
        FTalkRoot = row;
}

void TSyncTreeBook::RemoveNode(TDataClassNodeBase *Item)
{
    // Item is only compared afterwards, not read. Clearing the pointers keeps RepoRoot and
    // TalkRoot from returning a removed row.
    TSyncTreeData::RemoveNode(Item);
    if (Item == FRepoRoot)
        FRepoRoot = nullptr;
    if (Item == FTalkRoot)
        FTalkRoot = nullptr;
}

// ---- rubric rows ---------------------------------------------------------------------------

TSyncTreeRubr::TSyncTreeRubr(TDataInfo *DataInfos, TSyncTreeData *Parent)
    : TSyncTreeData(DataInfos, Parent, DataInfos->OverrideGuID(), DataInfos->OverrideGuID(), nullptr)
{
}

// ---- sort roots ----------------------------------------------------------------------------

TSyncTreeSortRoot::TSyncTreeSortRoot(TSyncTreeData *Parent, TSyncMetaItem *Source)
    : TSyncTreeData(Parent, Source)
    , FSortList(std::make_unique<TSyncSortList>())
{
    // The local book is preferred and the other side's is the fallback. FSortNums refers to what
    // that book hands out by reference and is not owned here.
    TSyncTreeData *book = synchronisation::FindAnyParentBook(this, true);
    TSyncMetaBook *meta = nullptr;
    if (book) {
        meta = const_cast<TSyncMetaBook *>(bookOf(book->LocalItem()));
        if (!meta)
            meta = const_cast<TSyncMetaBook *>(bookOf(book->OtherItem()));
    }
    // With no book, or with another type, FSortNums stays null, and addSortItem and SortItems then
    // do nothing.
    if (meta) {
        if (TypeID() == vkMetaRepos)
            FSortNums = &meta->RepoNumbering();
        else if (TypeID() == vkMetaTalks)
            FSortNums = &meta->TalkNumbering();
    }
}

TSyncTreeSortRoot::~TSyncTreeSortRoot()
{
    // The children hold raw pointers to items of the list, so these are cleared before the list
    // goes.
    FSortNums = nullptr;
    for (int i = 0; i < ItemCount(); ++i)
        Items(i)->SetSortItem(nullptr);
    FSortList.reset();
}

void TSyncTreeSortRoot::addSortItem(TSyncTreeData *Row)
{
    try {
        // A row that already has a sort item is skipped, which lets ReSortChilds visit all
        // children again without adding duplicates.
        if (!Row->DataInfo()->IsSortDataType() || !FSortList || !FSortNums || Row->SortItem())
            return;
        const TSyncMetaItem *source = nullptr;
        bool fromOther = false;
        const auto *local = dynamic_cast<const TSyncMetaSortItem *>(Row->LocalItem());
        const auto *other = dynamic_cast<const TSyncMetaSortItem *>(Row->OtherItem());
        if (local) {
            source = local;
        } else if (other) {
            source = other;
            fromOther = true;
        } else {
            return; // nothing bound yet: the next re-sort adds it
        }
        const auto *sortItem = static_cast<const TSyncMetaSortItem *>(
            source == local ? static_cast<const TSyncMetaItem *>(local) : other);
        const QString name = sortItem->SortName();
        std::int32_t number = 0;
        std::int32_t suffix = 0;
        std::unique_ptr<TSyncSortItem> item;
        // A name in which no number is found gets its item from the constructor that takes only
        // the suffix.
        if (FSortNums->ParseNumber(name, number, suffix))
            item = std::make_unique<TSyncSortItem>(Row->Ext_ID(), Row->Lok_ID(),
                sortItem->Sort(), number, suffix, Row->GuID(), name, sortItem->SortDate());
        else
            item = std::make_unique<TSyncSortItem>(Row->Ext_ID(), Row->Lok_ID(),
                sortItem->Sort(), suffix, Row->GuID(), name, sortItem->SortDate());
        // The flag tells which side supplied the values, 1 for the other and 0 for the local one.
        // FTag leads back from the item to its row.
        item->FFlag = fromOther ? 1 : 0;
        item->FTag = Row;
        Row->SetSortItem(FSortList->Add(std::move(item)));
    } catch (...) {
        // the sort list never stops a row from being shown
    }
}

void TSyncTreeSortRoot::InsertNode(TDataClassNodeBase *Item)
{
    TSyncTreeData::InsertNode(Item);
    addSortItem(static_cast<TSyncTreeData *>(Item));
}

void TSyncTreeSortRoot::RemoveNode(TDataClassNodeBase *Item)
{
    TSyncTreeData::RemoveNode(Item);
    // The row is still read here, after the base call. Its pointer is cleared before the list
    // drops the item, so it cannot be left dangling.
    try {
        auto *row = static_cast<TSyncTreeData *>(Item);
        if (TSyncSortItem *item = row->SortItem()) {
            row->SetSortItem(nullptr);
            if (FSortList)
                FSortList->Remove(item);
        }
    } catch (...) {
    }
}

void TSyncTreeSortRoot::ReSortChilds()
{
    // Rows that had nothing bound when they were inserted get their sort item here, before the
    // sorting.
    for (int i = 0; i < ItemCount(); ++i)
        addSortItem(Items(i));
    SortItems();
}

void TSyncTreeSortRoot::SortItems()
{
    if (!FSortList || !FSortNums || FSortList->Count() == 0)
        return;
    TSyncOptions options;
    options.UpdateValues();
    switch (options.FAutoSortReports) {
    case 1:
        // With automatic numbering off, option 1 leaves the list and the items as they are, and so
        // does an option outside 1 to 3.
        if (FSortNums->AutoNum == 0)
            return;
        FSortList->SortByNumber();
        break;
    case 2:
        FSortList->SortByTime();
        break;
    case 3:
        FSortList->SortByText();
        break;
    default:
        return;
    }
    for (int i = 0; i < ItemCount(); ++i) {
        TSyncTreeData *row = Items(i);
        TSyncSortItem *item = row->SortItem();
        if (!item)
            continue;
        // Both sides take the same sort. The node's text is set last, so SortText is read after
        // the change.
        if (TSyncMetaItem *local = row->LocalItem())
            local->SetSort(item->FSort);
        if (TSyncMetaItem *other = row->OtherItem())
            other->SetSort(item->FSort);
        if (TSyncTreeNode *node = row->Node())
            node->SetText(1, row->SortText());
    }
}

QStringList TSyncTreeSortRoot::SortItemDebugLines() const
{
    QStringList lines;
    if (!FSortList)
        return lines;
    lines << QStringLiteral("SortList: %1 items").arg(FSortList->Count());
    if (FSortNums)
        lines << QStringLiteral("Numbering: auto %1, last %2").arg(FSortNums->AutoNum).arg(
                     FSortNums->LastNum);
    return lines;
}

// ---- factories -----------------------------------------------------------------------------

void RegisterVarnokTreeRows()
{
    // The load-time initialiser and explicit calls share this flag, so the factories are set a
    // single time.
    static std::once_flag once;
    std::call_once(once, [] {
        TSyncDiaryRowFactories &factories = SyncDiaryRowFactories();
        factories.CreateRubricRow = [](TDataInfo *Info, TSyncTreeData *Parent) -> TSyncTreeData * {
            return new TSyncTreeRubr(Info, Parent);
        };
        factories.CreateSortRootRow
            = [](TSyncTreeData *Parent, TSyncMetaItem *Item) -> TSyncTreeData * {
            return new TSyncTreeSortRoot(Parent, Item);
        };
        factories.RubrikIDOfType = [](std::int32_t TypeID) -> std::int32_t {
            // Any exception from the lookup becomes 0, so callers of the factory see no throw.
            try {
                return VKTypeIDToRubrikID(TypeID);
            } catch (...) {
                return 0;
            }
        };
        factories.StandardProfileGuID = VarnokCapsGuID;
    });
}

namespace {
// The comma expression turns the void call into an initialiser value, so the registration runs
// during static initialisation.
const bool treeRowsRegistered = (RegisterVarnokTreeRows(), true);
} // namespace

} // namespace synchronisation
