/*
 * Pairs the items of a local and an other storage in one tree of rows, where a row holds at most
 * one item per side and the item points back to its row. Bind takes an item of one side, finds the
 * row with its key or makes one, and goes on with the item's children; UnBind takes a side out
 * again. Where the sides keep an item under different parents, FItemMove notes which side has to
 * follow, and ApplyMoved carries that out in the meta tree. Storages enter through the root's
 * setStorage, which unbinds the old one first.
 */
#include "sync/core/SyncTreeData.h"

#include "sync/core/SyncDataContext.h"
#include "sync/core/SyncFull.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"

namespace synchronisation {

namespace {

constexpr std::int32_t RootTypeID = 1;
constexpr std::int32_t DailyReportTypeID = 10100;
constexpr std::int32_t RubricGroupID = 10110;
constexpr std::int32_t BookGroupID = 10000;

TDataInfo *rootInfo()
{
    TDataInfo::Initialise();
    return TDataInfo::Get(RootTypeID);
}

// Answers 0 while no factory is registered; calling an empty std::function would throw.
std::int32_t rubrikIDOf(std::int32_t TypeID)
{
    const auto &factory = SyncDiaryRowFactories().RubrikIDOfType;
    return factory ? factory(TypeID) : 0;
}

} // namespace

TSyncDiaryRowFactories &SyncDiaryRowFactories()
{
    // Built at the first call, so code that registers factories during static initialisation does
    // not depend on the order of the source files.
    static TSyncDiaryRowFactories factories;
    return factories;
}

TSyncTreeData::TSyncTreeData(TSyncTreeData *Parent, TSyncMetaItem *Source)
    : TSyncTreeData(Source->DataInfo(), Parent, Source->GuID(), Source->GetHashGuID(), nullptr)
{
}

// A row that is handed a node does not own it; a row made without one owns the node it gets later.
// The destructor and releaseNodes go by this flag.
TSyncTreeData::TSyncTreeData(TDataInfo *DataInfos, TSyncTreeData *Parent, const QUuid &GuID,
    const QUuid &HashGuID, TSyncTreeNode *Node)
    : TDataClassNode<TSyncTreeData>(DataInfos)
    , FHashGuID(HashGuID)
    , FTreeNode(Node)
    , FTreeNodeOwner(Node == nullptr)
{
    FGuID = GuID;
    FSelectable = DataInfos->IsSelectable();
    FStatusable = DataInfos->IsStatusable();
    if (Parent) {
        FRoot = Parent->FRoot;
        Parent->InsertItem(this);
    }
    if (DataInfos->ButtonVisibility() == svHide)
        FSelectButtons = sbNone;
    if (DataInfos->StatusVisibility() == svHide)
        FDisplayStatus = false;
    if (FTreeNode)
        FTreeNode->SetData(this);
    if (DataInfos->TypeID() == DailyReportTypeID && SyncDiaryRowFactories().CreateRubricRow) {
        // Both bounds count, so up to fifteen rubric rows are made along with the report row; a
        // type without a TDataInfo is skipped.
        for (std::int32_t type = 10150; type <= 10164; ++type) {
            if (TDataInfo *info = TDataInfo::Get(type))
                SyncDiaryRowFactories().CreateRubricRow(info, this);
        }
    }
}

TSyncTreeData::~TSyncTreeData()
{
    // Set first, so that an UnBind reached during the teardown neither deletes this row a second
    // time nor moves its items to another row.
    FDestroying = true;
    // Each step has its own try block: an exception leaving a destructor ends the program, and a
    // failing step must not keep the later ones from running.
    try {
        ClearSelection(0, true);
    } catch (...) {
    }
    try {
        ReleaseLinks(false);
        // Rows that link to this one would keep a dangling FLinkItem.
        for (TSyncTreeData *row : std::as_const(FLinkList)) {
            if (row->FLinkItem == this)
                row->FLinkItem = nullptr;
        }
        FLinkList.clear();
    } catch (...) {
    }
    // The items belong to their storage's meta tree and live on. The back pointer is cleared only
    // if it still names this row, as the item may have been bound to another one since.
    for (TSyncMetaItem *item : { FItemLocal, FItemOther }) {
        if (item && item->TreeData() == this)
            item->SetTreeData(nullptr);
    }
    FItemLocal = FItemOther = nullptr;
    try {
        ClearItems(true);
    } catch (...) {
    }
    if (FTreeNode) {
        FTreeNode->SetData(nullptr);
        if (FTreeNodeOwner)
            delete FTreeNode;
        FTreeNode = nullptr;
        FLoadingNode = nullptr;
    }
}

TSyncTreeData *TSyncTreeData::FindAnyParentBook() const
{
    for (const TSyncTreeData *row = this; row; row = row->Parent()) {
        if (row->IsBookRow())
            return const_cast<TSyncTreeData *>(row);
    }
    return nullptr;
}

std::int64_t TSyncTreeData::Ext_ID() const
{
    // A rubric's ID follows from its type alone, so Ext_ID and Lok_ID give the same number whether
    // or not an item is bound.
    if (FDataInfo->GroupID() == RubricGroupID)
        return rubrikIDOf(FDataInfo->TypeID());
    return FItemOther ? FItemOther->ID() : 0;
}

std::int32_t TSyncTreeData::Lok_ID() const
{
    if (FDataInfo->GroupID() == RubricGroupID)
        return rubrikIDOf(FDataInfo->TypeID());
    // An item whose ID is 0 or negative is treated like a missing item: the ID is then looked up
    // by type and GUID.
    std::int64_t id = FItemLocal ? FItemLocal->ID() : 0;
    if (id <= 0) {
        // The running product's host context; the checklist product has one too, and without
        // any the ID stays unknown.
        TSyncDataContext *context = GetLocalDataContext();
        id = context ? context->GetID(FDataInfo, FGuID) : 0;
    }
    return std::int32_t(id);
}

TSyncStorage *TSyncTreeData::LocalStorage() const
{
    // The comparison with this keeps a root that gets here from asking itself. Without a root, or
    // with a root that has no storage, the window's current storage is used.
    TSyncStorage *storage = FRoot && FRoot != this ? FRoot->LocalStorage() : nullptr;
    return storage ? storage : SyncWindowOptions().CurrentLocalStorage;
}

TSyncStorage *TSyncTreeData::OtherStorage() const
{
    TSyncStorage *storage = FRoot && FRoot != this ? FRoot->OtherStorage() : nullptr;
    return storage ? storage : SyncWindowOptions().CurrentOtherStorage;
}

// ---- binding ----

void TSyncTreeData::setItem(TSyncSide Side, TSyncMetaItem *Item)
{
    // Both directions of the link are set together, since BindChilds finds the row through the
    // item. Item must not be null.
    itemOf(Side) = Item;
    FItemWasSet = true;
    Item->SetTreeData(this);
}

void TSyncTreeData::releaseNodes()
{
    // Children go first: their nodes hang below this row's node, so freeing this one first could
    // leave them with pointers to freed nodes.
    for (TDataClassNodeBase *child : *this)
        static_cast<TSyncTreeData *>(child)->releaseNodes();
    if (FTreeNode && FTreeNodeOwner) {
        delete FTreeNode;
        FTreeNode = nullptr;
        FLoadingNode = nullptr;
        FItemWasSet = true;
    }
}

void TSyncTreeData::moveUnder(TSyncTreeData *NewParent)
{
    // The node belongs under the old parent's node: it is made again at the next pass.
    releaseNodes();
    NewParent->InsertItem(this);
}

// Needs a local item. Success is judged by the load state, not by the absence of an exception:
// errors end here, and anything but lsLoaded answers false and keeps the loading node.
bool TSyncTreeData::loadLocalChildren()
{
    // NeedToLoadChilds answers false while this is set, so a query during the load does not ask
    // for a second one.
    FLoadingData = true;
    try {
        FItemLocal->LoadChildItems();
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QStringLiteral("TSyncTreeData.LoadLocalChildItems(..)"), ex);
    } catch (...) {
    }
    FLoadingData = false;
    if (FItemLocal->LoadState() != lsLoaded)
        return false;
    freeLoadingNode();
    return true;
}

void TSyncTreeData::freeLoadingNode()
{
    delete FLoadingNode;
    FLoadingNode = nullptr;
}

TSyncTreeData *TSyncTreeData::dummyPartner(const TSyncMetaItem *Item, TSyncSide Side)
{
    // Group items that are not indexed carry their type's fixed GUID: both sides make them
    // under the same parent, so they pair among the row's own children.
    const TDataInfo *info = Item->DataInfo();
    if (!info->HasOverrideGuID() || info->HashAtTypeID() != 0)
        return nullptr;
    // A child that already has an item of this side is passed over, so a second item of the same
    // type does not push out the first.
    for (TDataClassNodeBase *node : ItemNodes()) {
        auto *child = static_cast<TSyncTreeData *>(node);
        if (child->DataInfo() == info && !child->itemOf(Side))
            return child;
    }
    return nullptr;
}

// Called on the row of the item's parent, so "this" is the place the item has on its side. A null
// Item unbinds this row instead, which may free it when RemoveEmptyTree is set.
void TSyncTreeData::Bind(TSyncMetaItem *Item, TSyncSide Side, bool RemoveEmptyTree)
{
    if (!Item) {
        UnBind(SideToTree(Side), RemoveEmptyTree);
        return;
    }
    TSyncTreeData *row = nullptr;
    // A row of another type under the same key is no partner: making the item's own row
    // then meets the key in the index and raises the hash error.
    if (TryGetItem(static_cast<const TDataClassBase *>(Item), row)
        && row->DataInfo() == Item->DataInfo()) {
        row->FItemMove = syncOnNone;
        // Only an earlier item of this side is detached, with its subtree. A row without one
        // lost it together with its subtree, so what its subtree holds of this side now was
        // bound in this same pass: a moved row whose item stands earlier in this side's tree.
        if (TSyncMetaItem *previous = row->itemOf(Side); previous && previous != Item)
            row->UnBind(SideToTree(Side), false);
        TSyncTreeData *rowParent = row->Parent();
        const bool otherParent = rowParent && rowParent->FHashGuID != FHashGuID;
        // Example: the other side put the row under book A, and the local item now arrives under
        // book B. If the other side has priority, the row stays under A and the local item is
        // marked to move (syncOnLocal); otherwise the row goes to B and the other item is marked
        // (syncOnOther).
        if (Side == syncSideLocal && row->FItemOther && otherParent) {
            if (Item->GetMovePriority(Item, row->FItemOther) == syncSideOther) {
                row->FItemMove = syncOnLocal;
            } else {
                row->FItemMove = syncOnOther;
                row->moveUnder(this);
            }
        } else if (Side == syncSideOther && row->FItemLocal && otherParent) {
            // The mirrored case. GetMovePriority gets the local item first here too, so both
            // binding orders ask the same question.
            if (Item->GetMovePriority(row->FItemLocal, Item) == syncSideLocal) {
                row->FItemMove = syncOnOther;
            } else {
                row->FItemMove = syncOnLocal;
                row->moveUnder(this);
            }
        } else if (!row->FItemLocal && !row->FItemOther && rowParent != this) {
            // An empty row left behind by an unbinding: it follows the item it gets now.
            row->moveUnder(this);
        }
    } else if (TSyncTreeData *dummy = dummyPartner(Item, Side)) {
        row = dummy;
    } else {
        row = Item->CreateTreeData(this);
        // Without a row the item's whole subtree stays unbound, as its children are reached only
        // through the row.
        if (!row)
            return;
    }
    row->setItem(Side, Item);
    // Pairing needs the children of both sides, so a local item whose children are still pending,
    // or failed to load, is loaded as soon as its partner is there.
    if (row->FItemLocal && row->FItemOther
        && (row->FItemLocal->LoadState() == lsPeeding
            || row->FItemLocal->LoadState() == lsFailed)) {
        if (row->loadLocalChildren()) {
            // loadLocalChildren answers true only at lsLoaded, so this nested Bind does not load
            // again.
            Bind(row->FItemLocal, syncSideLocal, RemoveEmptyTree);
            // For the local side the nested Bind has done the children already; for the other side
            // they still follow below.
            if (Side == syncSideLocal)
                return;
        }
    }
    row->bindChildren(Item, Side, RemoveEmptyTree);
}

void TSyncTreeData::BindChilds(TSyncMetaItem *Item, TSyncSide Side, bool RemoveEmptyTree)
{
    if (!Item || !Item->TreeData())
        return;
    // The children go under the item's own row, whichever row this was called on, so setItem or
    // SetTreeData has to come first.
    Item->TreeData()->bindChildren(Item, Side, RemoveEmptyTree);
}

void TSyncTreeData::bindChildren(TSyncMetaItem *Item, TSyncSide Side, bool RemoveEmptyTree)
{
    // An item that indexes its children has a row of its type that indexes the same rows:
    // room for them at once spares growing the row's index step by step.
    ReserveIndex(Item->IndexCount());
    // Each child's look-up reads a slot of a large index; fetching the slot of a child a few
    // places ahead lets that wait overlap the binding of the ones before it.
    // The child item itself is fetched before that, as its GUID names the slot; and the row a
    // child two places ahead already has is fetched once its slot has come. While those
    // look-ups find nothing (the first side bound), only every eighth child is looked up.
    constexpr qsizetype Ahead = 4, ItemsAhead = 8, RowsAhead = 2;
    // Held by value, so the loop does not hang on the item's own list while Bind runs.
    const TDataClassNodeList children = Item->ItemNodes();
    const bool rowsIndexed = IndexCount() > 0 || (FRoot && FRoot->IndexCount() > 0);
    bool rowFound = true;
    for (qsizetype i = 0; i < children.size(); ++i) {
        // Example: child 8 has its item fetched at i = 0, its index slot at i = 4 and, while
        // look-ups succeed, its row at i = 6, before it is bound at i = 8.
        if (i + ItemsAhead < children.size())
            PrefetchObject(static_cast<const TSyncMetaItem *>(children[i + ItemsAhead]));
        if (i + Ahead < children.size()) {
            const TDataClassNodeBase *next = children[i + Ahead];
            PrefetchNode(next->DataInfo(), next->GetHashGuID());
        }
        // After a miss the next look-up waits for i = 8, 16 and so on; a hit there switches back
        // to looking up each child.
        if (rowsIndexed && i + RowsAhead < children.size() && (rowFound || i % 8 == 0)) {
            // The row's own key is not asked here: that would wait for the row.
            const TDataClassNodeBase *next = children[i + RowsAhead];
            const TDataClassNodeBase *row = NodeCandidate(next->DataInfo(), next->GetHashGuID());
            rowFound = row != nullptr;
            // Only fetched, never read: the candidate may hold another key.
            PrefetchObject(reinterpret_cast<const TSyncTreeData *>(row));
        }
        Bind(static_cast<TSyncMetaItem *>(children[i]), Side, RemoveEmptyTree);
    }
}

// Detaches one side or both, children before their parent. With RemoveEmptyTree the row may delete
// itself in the last step, so the caller must not use it afterwards.
void TSyncTreeData::UnBind(TSyncTree Which, bool RemoveEmptyTree)
{
    // Runs backwards and checks the index again, because a child may delete itself or move to
    // another row and so shorten the list.
    for (qsizetype i = ItemNodes().size() - 1; i >= 0; --i) {
        if (i < ItemNodes().size())
            Items(int(i))->UnBind(Which, RemoveEmptyTree);
    }
    const auto rebind = [this](TSyncSide Side) {
        // The remaining item was moved under this row's parent: it goes back under the row of
        // its own parent item.
        TSyncMetaItem *item = itemOf(Side);
        TSyncMetaItem *parentItem = item->Parent();
        TSyncTreeData *parentRow = parentItem ? parentItem->TreeData() : nullptr;
        if (!parentRow || FDestroying)
            return;
        // RemoveEmptyTree is false here because this row is still needed: emptied, it moves to
        // parentRow, where Bind can find it by its key.
        UnBind(SideToTree(Side), false);
        if (parentRow != Parent())
            moveUnder(parentRow);
        parentRow->Bind(item, Side, false);
        FItemMove = syncOnNone;
    };
    if ((Which == syncTreeLocal || Which == syncTreeAll) && FItemLocal) {
        FItemLocal->SetTreeData(nullptr);
        FItemLocal = nullptr;
        // syncOnOther means the row stands under the local item's parent. Example: local in book
        // A, other in book B, row under A; once the local item is gone, the row returns to B.
        if (FItemMove == syncOnOther && FItemOther)
            rebind(syncSideOther);
    }
    if ((Which == syncTreeOther || Which == syncTreeAll) && FItemOther) {
        FItemOther->SetTreeData(nullptr);
        FItemOther = nullptr;
        // The mirrored case: with syncOnLocal the row stands under the other item's parent and
        // goes back to the local one.
        if (FItemMove == syncOnLocal && FItemLocal)
            rebind(syncSideLocal);
    }
    // A row whose child rows still hold items of the other side (a group row only this side
    // has) stays: freeing it would take those rows with it and leave their items unbound.
    if (RemoveEmptyTree && !FItemLocal && !FItemOther && ItemNodes().isEmpty() && !FDestroying
        && FRoot != this && Parent())
        delete this;
}

// Carries the move noted by Bind into the meta tree: the marked side's item goes under the item
// its parent row has on that side. If that parent item is missing, the mark stays, so a later call
// can still do it.
void TSyncTreeData::ApplyMoved()
{
    TSyncTreeData *parent = Parent();
    if (FItemMove == syncOnNone || !parent)
        return;
    if (FItemMove == syncOnLocal) {
        if (!parent->FItemLocal || !FItemLocal)
            return;
        parent->FItemLocal->InsertItem(FItemLocal);
    } else {
        if (!parent->FItemOther || !FItemOther)
            return;
        parent->FItemOther->InsertItem(FItemOther);
    }
    FItemMove = syncOnNone;
}

void TSyncTreeData::RemoveOther(bool StateOnly)
{
    if (!FItemOther)
        return;
    if (StateOnly) {
        // The child items are unbound before they are freed, or their rows would point to deleted
        // items. The item itself stays, and its state 1 makes SupportsCompare answer false.
        FItemOther->UnBindChilds();
        FItemOther->ClearItems(true);
        FItemOther->SetDataState(1);
        return;
    }
    // Taken out of its tree nothing owns the item any more.
    TSyncMetaItem *item = FItemOther;
    item->Remove();
    delete item;
}

TSyncMetaItem *TSyncTreeData::parentItemFor(TSyncSide Side) const
{
    TSyncTreeData *parent = Parent();
    TSyncMetaItem *item = parent ? parent->itemOf(Side) : nullptr;
    if (item)
        return item;
    // Top-level records (and diary books) hang directly under the side's meta root.
    if (!parent || parent == FRoot || FDataInfo->GroupID() == BookGroupID) {
        TSyncStorage *storage = Side == syncSideLocal ? LocalStorage() : OtherStorage();
        return storage ? storage->MetaRoot() : nullptr;
    }
    // A nested row whose parent has no item on this side gets null, so the parent's item has to be
    // created before its children's.
    return nullptr;
}

// Source names the side that has the item; the copy is made for the opposite side. If that side
// already has one, the answer is null, so a second call makes no duplicate.
TSyncMetaItem *TSyncTreeData::CreateMetaItem(TSyncTree Source)
{
    TSyncSide target;
    if (Source == syncTreeOther && !FItemLocal && FItemOther)
        target = syncSideLocal;
    else if (Source == syncTreeLocal && !FItemOther && FItemLocal)
        target = syncSideOther;
    else
        return nullptr;
    TSyncMetaItem *source = target == syncSideLocal ? FItemOther : FItemLocal;
    TSyncMetaItem *item = source->CreateCopy(parentItemFor(target));
    // Has to come before BindChilds, which does nothing for an item without a row.
    setItem(target, item);
    BindChilds(item, target, false);
    return item;
}

void TSyncTreeData::Equalise(TSyncTree Source)
{
    // Both sides at once name no direction to copy in.
    if (Source == syncTreeAll)
        return;
    const TSyncSide from = Source == syncTreeLocal ? syncSideLocal : syncSideOther;
    const TSyncSide to = from == syncSideLocal ? syncSideOther : syncSideLocal;
    TSyncMetaItem *source = itemOf(from);
    if (!source)
        return;
    // An existing target takes over the data and keeps its place; only a missing one is created as
    // a copy under the matching parent item.
    if (TSyncMetaItem *target = itemOf(to)) {
        source->ApplyData(target);
    } else {
        target = source->CreateCopy(parentItemFor(to));
        setItem(to, target);
        BindChilds(target, to, false);
    }
    // Done in both directions, whereas the other item gets its PC edit time only when it was the
    // source.
    if (FItemLocal)
        FItemLocal->SetPcEditTime(FItemLocal->MyEditTime());
    if (from == syncSideOther && FItemOther)
        FItemOther->SetPcEditTime(FItemOther->MyEditTime());
    ClearSelection(0, false);
    if (FItemLocal && FTreeNode) {
        FTreeNode->SetText(
            1, FDataInfo->GetSortText(FItemLocal->Sort(), FItemLocal->DisplayText()));
        FTreeNode->SetText(0, GetItemText(FItemLocal, false));
    }
}

void TSyncTreeData::Apply(TSyncFullData *Data, TSyncTree Which)
{
    // Data of another type is ignored without notice, so callers need not check for a match.
    if (!Data || static_cast<const TDataClassBase *>(Data)->DataInfo() != FDataInfo)
        return;
    // The tests exclude the opposite side instead of asking for their own, so syncTreeAll passes
    // both and both items get the data.
    if (Which != syncTreeLocal && FItemOther && FItemOther->Apply(Data))
        FItemWasSet = true;
    if (Which != syncTreeOther && FItemLocal && FItemLocal->Apply(Data))
        FItemWasSet = true;
}

void TSyncTreeData::ApplyRename(const QStringList &Names, std::int32_t Sort)
{
    // Without a tree node nothing happens at all; the items keep their old names too.
    if (!FTreeNode)
        return;
    const auto rename = [&](TSyncMetaItem *item) {
        item->Rename(Names);
        // A negative Sort means that the order is left alone, in the items and in the node's
        // second column.
        if (Sort >= 0)
            item->SetSort(Sort);
    };
    if (FItemLocal || FItemOther) {
        for (TSyncMetaItem *item : { FItemLocal, FItemOther }) {
            if (item)
                rename(item);
        }
        FTreeNode->SetText(0, GetItemText(FItemLocal ? FItemLocal : FItemOther, false));
    } else {
        FTreeNode->SetText(0, QString());
    }
    // Padded to ten digits so that comparing the texts gives numeric order: 42 becomes 0000000042
    // and stands before 0000000100.
    if (Sort >= 0)
        FTreeNode->SetText(1, QStringLiteral("%1").arg(Sort, 10, 10, QLatin1Char('0')));
}

void TSyncTreeData::SetIsFailed(const QString &Msg)
{
    FFailedMsg = FFailedMsg.isEmpty() ? Msg : FFailedMsg + QStringLiteral("\r\r") + Msg;
    FIsFailed = true;
    // The ancestors count calls, not rows: a row that fails twice adds two to each of them.
    for (TSyncTreeData *row = Parent(); row; row = row->Parent())
        ++row->FCountFailed;
}

void TSyncTreeData::ResetFailed()
{
    // Read before the counter is zeroed. Branches without failures are skipped, and since the
    // counts of the rows above are not lowered, a full reset has to start at the top.
    const bool below = FCountFailed > 0;
    FIsFailed = false;
    FFailedMsg.clear();
    FCountFailed = 0;
    if (below) {
        for (TDataClassNodeBase *child : *this)
            static_cast<TSyncTreeData *>(child)->ResetFailed();
    }
}

// ---- queries ----

bool TSyncTreeData::IsLocalReadOnly(bool IncludeParent) const
{
    // A lockable item decides alone: if it is unlocked the answer is false, even when
    // IncludeParent is set and a parent is locked.
    if (const auto *lockable = itemAs<ISyncMetaLockable>(FItemLocal))
        return lockable->IsLocked();
    if (IncludeParent) {
        for (const TSyncTreeData *row = Parent(); row; row = row->Parent()) {
            // Asks each ancestor for itself only, as this loop already does the climbing.
            if (row->IsLocalReadOnly(false))
                return true;
        }
    }
    return false;
}

bool TSyncTreeData::IsStorageReadOnly() const
{
    TSyncStorage *other = OtherStorage();
    // No storage counts as read-only here, whereas otherStorageReadOnly answers false in that
    // case.
    return !other || other->IsReadOnly();
}

bool TSyncTreeData::otherStorageReadOnly() const
{
    TSyncStorage *other = OtherStorage();
    return other && other->IsReadOnly();
}

bool TSyncTreeData::SupportsCompare() const
{
    return FItemLocal && FItemOther && FItemLocal->DataState() != 1 && FItemOther->DataState() != 1
        && FDataInfo->IsComparable();
}

bool TSyncTreeData::SupportsDelete() const
{
    if (!FItemOther)
        return false;
    TSyncStorage *other = OtherStorage();
    return other && other->SupportsDelete(const_cast<TSyncTreeData *>(this));
}

bool TSyncTreeData::IsUseable() const
{
    if (!IsSupported())
        return false;
    // The search starts at this row, so a book row is held to its own state as well.
    if (const TSyncTreeData *book = FindAnyParentBook()) {
        if (book->IsAnyOpened() || book->IsServerBound() || book->HadLoadError())
            return false;
    }
    return !(Parent() && Parent()->IsLocalReadOnly(true));
}

bool TSyncTreeData::NeedToLoadChilds() const
{
    // A failed load does not count as pending here; LoadLocalChildItems does try it again.
    return !FLoadingData && FItemLocal && FItemLocal->LoadState() == lsPeeding;
}

bool TSyncTreeData::HadLoadError() const
{
    return (FItemLocal && FItemLocal->LoadState() == lsFailed)
        || (FItemOther && FItemOther->LoadState() == lsFailed);
}

platform::rtl::TDateTime TSyncTreeData::LocalEdit() const
{
    return FItemLocal ? FItemLocal->MyEditTime() : 0;
}

platform::rtl::TDateTime TSyncTreeData::OtherEdit() const
{
    return FItemOther ? FItemOther->MyEditTime() : 0;
}

QUuid TSyncTreeData::TagGuID() const
{
    // The local item wins whenever there is one, even if its tag is empty. TagText, TagInt and
    // TagVer choose the same way, so the four values come from one item.
    const TSyncMetaItem *item = FItemLocal ? FItemLocal : FItemOther;
    return item ? item->TagGuID() : QUuid();
}

QString TSyncTreeData::TagText() const
{
    const TSyncMetaItem *item = FItemLocal ? FItemLocal : FItemOther;
    return item ? item->TagText() : QString();
}

std::int32_t TSyncTreeData::TagInt() const
{
    const TSyncMetaItem *item = FItemLocal ? FItemLocal : FItemOther;
    return item ? item->TagInt() : 0;
}

std::int32_t TSyncTreeData::TagVer() const
{
    const TSyncMetaItem *item = FItemLocal ? FItemLocal : FItemOther;
    return item ? item->TagVer() : 0;
}

// ---- on-demand loading ----

void TSyncTreeData::AddLoadingNode()
{
    // At most one placeholder per row; loadLocalChildren removes it once the children are there.
    if (!FTreeNode || FLoadingNode || FDataInfo->LoadingVisibility() == lvNever)
        return;
    FLoadingNode = FTreeNode->AddChild();
    FLoadingNode->SetImageIndex(-1);
    FLoadingNode->SetStateIndex(0);
    FLoadingNode->SetText(0, SyncText(sLoadingContent));
    FLoadingNode->SetText(1, QString());
    FLoadingNode->SetVisible(LoadingVisible());
}

void TSyncTreeData::LoadLocalChildItems()
{
    if (FItemLocal && (FItemLocal->LoadState() == lsPeeding || FItemLocal->LoadState() == lsFailed)
        && loadLocalChildren())
        BindChilds(FItemLocal, syncSideLocal, false);
    // Runs after a failed load too, so that the row's status follows the new load state.
    RefreshStatus(true);
}

// ---- root ----

TSyncTreeRoot::TSyncTreeRoot(TSyncTreeNode *Tree)
    : TSyncTreeData(
        rootInfo(), nullptr, rootInfo()->OverrideGuID(), rootInfo()->OverrideGuID(), Tree)
{
    // With no parent to take it from, the root names itself; rows made below copy this pointer
    // from their parent.
    FRoot = this;
}

TSyncTreeRoot::~TSyncTreeRoot()
{
    // The rows go while the root is whole; then the storages forget it.
    FDestroying = true;
    try {
        ClearItems(true);
    } catch (...) {
    }
    for (TSyncStorage *storage : { FLocal, FOther })
        detachStorage(storage);
}

void TSyncTreeRoot::detachStorage(TSyncStorage *Storage)
{
    if (!Storage)
        return;
    // The storage or its meta root may belong to another tree root by now, and that tie must stay.
    if (Storage->TreeRoot() == this)
        Storage->SetTreeRoot(nullptr);
    if (TSyncMetaItem *metaRoot = Storage->MetaRoot(); metaRoot && metaRoot->TreeData() == this)
        metaRoot->SetTreeData(nullptr);
}

QString TSyncTreeRoot::GetItemText(const TSyncMetaItem *, bool) const
{
    return SyncText(sBooks);
}

void TSyncTreeRoot::setStorage(
    TSyncStorage *&Field, TSyncStorage *Value, TSyncSide Side, const char *Name)
{
    const QString caption = ClassNameOf(typeid(*this)) + QLatin1Char('.') + QLatin1String(Name);
    LogMessage(syncLogDebug, QString(), caption + QStringLiteral("(..) Begin"));
    // Setting the same storage again skips the detaching and just binds its meta tree anew.
    if (Field && Field != Value) {
        detachStorage(Field);
        UnBind(SideToTree(Side), false);
    }
    Field = Value;
    if (Value) {
        Value->SetTreeRoot(this);
        // A storage that is not loaded yet is only registered; its rows come when ApplyAndBindRoot
        // binds the loaded meta root.
        if (TSyncMetaItem *metaRoot = Value->MetaRoot();
            metaRoot && Value->LoadState() == lsLoaded) {
            // BindChilds finds its row through the item, so the meta root must point here first.
            metaRoot->SetTreeData(this);
            BindChilds(metaRoot, Side, false);
        }
        if (FTreeNode)
            FTreeNode->SetExpanded(true);
    } else {
        UnBind(SideToTree(Side), false);
    }
    LogMessage(syncLogDebug, QString(), caption + QStringLiteral("(..) Ende"));
}

void TSyncTreeRoot::SetLocalStorage(TSyncStorage *Value)
{
    setStorage(FLocal, Value, syncSideLocal, "SetLocalStorage");
}

void TSyncTreeRoot::SetOtherStorage(TSyncStorage *Value)
{
    setStorage(FOther, Value, syncSideOther, "SetOtherStorage");
}

// ---- select info ----

TSyncSelectInfo::TSyncSelectInfo(
    TSyncTreeData *Root, bool AllowToLocal, bool AllowToOther, TSyncSelectFlag FocusOn)
    : FocusOn(FocusOn)
    , AllowToLocal(AllowToLocal)
    , AllowToOther(AllowToOther)
    , FSelectRoot(Root)
{
}

} // namespace synchronisation
