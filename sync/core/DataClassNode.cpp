#include "sync/core/DataClassNode.h"

#include "platform/rtl/Exception.h"

#include <bit>

namespace synchronisation {

std::atomic<bool> IgnoreDuplicateGuID { false };

namespace {

// Another row holds Key at the hash node: raises the hash error, unless duplicates are
// ignored; then the row goes in without an index entry.
bool refuseDuplicate(const TDataClassNodeBase *Item, const QUuid &Key)
{
    if (IgnoreDuplicateGuID.load(std::memory_order_relaxed))
        return true;
    EHashException error(Item->DataInfo()->DataTypeName() + QStringLiteral(": Hash ")
        + Key.toString(QUuid::WithBraces).toUpper() + QStringLiteral(" already contained in ")
        + QString::number(Item->DataInfo()->HashAtTypeID()) + QStringLiteral(" (TypeID)"));
    error.SetInnerException(std::make_exception_ptr(
        platform::rtl::EArgumentException(QStringLiteral("Duplicates not allowed"))));
    throw error;
}

} // namespace

TDataClassNodeBase *TGuidIndex::Insert(const QUuid &Key, TDataClassNodeBase *Row)
{
    // At most half the slots are taken, so that runs stay short.
    if (!FTable || (FTable->Count + 1) * std::uint64_t(2) > FTable->Mask + 1)
        grow();
    TTable *table = FTable;
    const TKey key = keyOf(Key);
    const std::uint64_t hash = hashOf(key);
    const std::uint8_t tag = tagOf(hash);
    TSlot *entries = slotsOf(table);
    std::uint8_t *controls = controlsOf(table);
    for (std::uint32_t at = slotOf(table, hash);; at = (at + 1) & table->Mask) {
        const std::uint8_t control = controls[at];
        if (control == 0) {
            controls[at] = tag;
            entries[at] = { hash, Row };
            ++table->Count;
            return nullptr;
        }
        if (control == tag && entries[at].Hash == hash && holds(entries[at].Row, Key))
            return entries[at].Row;
    }
}

void TGuidIndex::Remove(const QUuid &Key, const TDataClassNodeBase *Row)
{
    TTable *table = FTable;
    if (!table || table->Count == 0)
        return;
    const std::uint32_t mask = table->Mask;
    TSlot *entries = slotsOf(table);
    std::uint8_t *controls = controlsOf(table);
    const TKey key = keyOf(Key);
    const std::uint64_t hash = hashOf(key);
    const std::uint8_t tag = tagOf(hash);
    std::uint32_t hole = slotOf(table, hash);
    for (;; hole = (hole + 1) & mask) {
        if (controls[hole] == 0)
            return;
        if (controls[hole] == tag && entries[hole].Hash == hash && holds(entries[hole].Row, Key))
            break;
    }
    if (entries[hole].Row != Row)
        return;
    // Each later entry of the run moves into the hole unless its own start slot lies between
    // the hole and it: then a look-up for it would no longer pass the hole.
    for (std::uint32_t at = (hole + 1) & mask; controls[at] != 0; at = (at + 1) & mask) {
        const std::uint32_t home = slotOf(table, entries[at].Hash);
        if (((at - home) & mask) >= ((at - hole) & mask)) {
            controls[hole] = controls[at];
            entries[hole] = entries[at];
            hole = at;
        }
    }
    controls[hole] = 0;
    --table->Count;
}

void TGuidIndex::Clear()
{
    ::operator delete(FTable);
    FTable = nullptr;
}

void TGuidIndex::Reserve(std::uint32_t Count)
{
    if (Count == 0)
        return;
    std::uint32_t size = FTable ? FTable->Mask + 1 : 8;
    while (size < 0x80000000U && Count * std::uint64_t(2) > size)
        size *= 2;
    if (!FTable || size > FTable->Mask + 1)
        rehash(size);
}

void TGuidIndex::grow()
{
    rehash(FTable ? (FTable->Mask + 1) * 2 : 8);
}

void TGuidIndex::rehash(std::uint32_t Size)
{
    TTable *old = FTable;
    // Slots are trivial: only the control bytes need writing before the slots are taken.
    auto *table = static_cast<TTable *>(
        ::operator new(sizeof(TTable) + std::size_t(Size) * (sizeof(TSlot) + 1)));
    table->Mask = Size - 1;
    table->Count = old ? old->Count : 0;
    table->Shift = 64 - std::countr_zero(Size);
    table->Unused = 0;
    TSlot *entries = slotsOf(table);
    std::uint8_t *controls = controlsOf(table);
    std::memset(controls, 0, Size);
    if (old) {
        // The start slot comes from the top bits of the hash, so the old entries land in the
        // same order in the larger table: one sweep over both.
        const TSlot *oldEntries = slotsOf(old);
        const std::uint8_t *oldControls = controlsOf(old);
        for (std::uint32_t i = 0; i <= old->Mask; ++i) {
            if (oldControls[i] == 0)
                continue;
            std::uint32_t at = slotOf(table, oldEntries[i].Hash);
            while (controls[at] != 0)
                at = (at + 1) & table->Mask;
            controls[at] = oldControls[i];
            entries[at] = oldEntries[i];
        }
    }
    FTable = table;
    ::operator delete(old);
}

void TDataClassNodeBase::raiseNoDataInfo()
{
    throw platform::rtl::Exception(
        QStringLiteral("TDataClassList: provide a TDataInfo to the constructor!"));
}

TDataClassNodeBase::~TDataClassNodeBase()
{
    RemoveFromParent();
    // A row whose parent went first has no parent to take it out of the index: drop its
    // entry here, so that the index never holds a freed row.
    unindex();
    for (TDataClassNodeBase *child : std::as_const(FItems)) {
        if (child->FParent == this)
            child->FParent = nullptr;
    }
    FHash.ForEach([this](TDataClassNodeBase *row) {
        if (row->FIndexedAt == this)
            row->FIndexedAt = nullptr;
    });
}

void TDataClassNodeBase::DefineDataInfo(TDataInfoValues &)
{
    raiseNoDataInfo();
}

void TDataClassNodeBase::raiseOutOfRange()
{
    throw platform::rtl::EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
}

TDataClassNodeBase *TDataClassNodeBase::findHashNode(std::int32_t HashAtTypeID) const
{
    if (HashAtTypeID == 0)
        return nullptr;
    for (const TDataClassNodeBase *node = this; node; node = node->FParent) {
        if (node->TypeID() == HashAtTypeID)
            return const_cast<TDataClassNodeBase *>(node);
    }
    return nullptr;
}

void TDataClassNodeBase::unindex()
{
    if (!FIndexedAt)
        return;
    // The entry under FIndexedKey is this node's own: InsertNode gives a key to a node only
    // while no other node holds it (an ignored duplicate is listed but never indexed), and a
    // node loses its entry only here or when the hash node clears its index, which forgets
    // FIndexedAt as well.
    FIndexedAt->FHash.Remove(FIndexedKey, this);
    FIndexedAt = nullptr;
}

void TDataClassNodeBase::InsertNode(TDataClassNodeBase *Item)
{
    // A node is in FItems exactly while its FParent is this node; asking FParent keeps the
    // insert constant-time for parents of many thousand rows.
    if (!Item || Item->FParent == this)
        return;

    // Decide on the index before anything changes, so that a refused row stays where it was.
    TDataClassNodeBase *hashNode = findHashNode(Item->DataInfo()->HashAtTypeID());
    const QUuid key = hashNode ? hashKey(Item) : QUuid();
    bool index = hashNode && !key.isNull();
    if (index && !Item->FParent && !Item->FIndexedAt) {
        // A new row, as loading and binding make them by the thousand: one probe of the index
        // both checks the key and takes it.
        if (hashNode->FHash.Insert(key, Item)) {
            refuseDuplicate(Item, key);
        } else {
            Item->FIndexedAt = hashNode;
            Item->FIndexedKey = key;
        }
        Item->FParent = this;
        FItems.append(Item);
        return;
    }
    if (index) {
        TDataClassNodeBase *holder = hashNode->FHash.Find(key);
        if (holder && holder != Item)
            index = !refuseDuplicate(Item, key);
    }

    if (Item->FParent && Item->FParent != this)
        Item->FParent->RemoveNode(Item);
    Item->FParent = this;
    if (index) {
        Item->unindex();
        hashNode->FHash.Insert(key, Item);
        Item->FIndexedAt = hashNode;
        Item->FIndexedKey = key;
    }
    FItems.append(Item);
}

void TDataClassNodeBase::RemoveNode(TDataClassNodeBase *Item)
{
    if (!Item || Item->FParent != this)
        return;
    // Rows are freed from the last one (ClearItems), so searching from the end finds them at
    // once.
    const qsizetype at = FItems.lastIndexOf(Item);
    if (at < 0)
        return;
    if (Item->FParent == this)
        Item->FParent = nullptr;
    Item->unindex();
    FItems.remove(at);
}

void TDataClassNodeBase::RemoveFromParent()
{
    if (FParent)
        FParent->RemoveNode(this);
    FParent = nullptr;
}

void TDataClassNodeBase::ClearItems(bool FreeItems)
{
    // Every row indexed here lies below this node and leaves the list with it: the index goes
    // at once, instead of entry by entry as each row is taken out.
    dropIndex();
    for (qsizetype i = FItems.size() - 1; i >= 0; --i) {
        if (i >= FItems.size())
            continue;
        TDataClassNodeBase *child = FItems[i];
        child->ClearItems(FreeItems);
        RemoveNode(child);
        if (FreeItems) {
            try {
                delete child;
            } catch (...) {
            }
        }
    }
    // Most nodes of a tree being freed have no children and index nothing: they are asked
    // twice (by their parent and by their own destructor), so the empty case costs nothing.
    if (!FItems.isEmpty())
        FItems.clear();
    dropIndex();
}

void TDataClassNodeBase::dropIndex()
{
    if (!FHash.Allocated())
        return;
    FHash.ForEach([this](TDataClassNodeBase *row) {
        if (row->FIndexedAt == this)
            row->FIndexedAt = nullptr;
    });
    FHash.Clear();
}

bool TDataClassNodeBase::TryGetNode(
    const TDataInfo *Info, const QUuid &GuID, TDataClassNodeBase *&Item) const
{
    Item = nullptr;
    if (!Info)
        return false;
    const TDataClassNodeBase *hashNode = findHashNode(Info->HashAtTypeID());
    if (!hashNode)
        return false;
    const QUuid key = Info->HasOverrideGuID() ? Info->OverrideGuID() : GuID;
    if (key.isNull())
        return false;
    Item = hashNode->FHash.Find(key);
    return Item != nullptr;
}

void TDataClassNodeBase::PrefetchNode(const TDataInfo *Info, const QUuid &GuID) const
{
    if (!Info)
        return;
    if (const TDataClassNodeBase *hashNode = findHashNode(Info->HashAtTypeID()))
        hashNode->FHash.Prefetch(Info->HasOverrideGuID() ? Info->OverrideGuID() : GuID);
}

const TDataClassNodeBase *TDataClassNodeBase::NodeCandidate(
    const TDataInfo *Info, const QUuid &GuID) const
{
    if (!Info)
        return nullptr;
    const TDataClassNodeBase *hashNode = findHashNode(Info->HashAtTypeID());
    if (!hashNode)
        return nullptr;
    return hashNode->FHash.Candidate(Info->HasOverrideGuID() ? Info->OverrideGuID() : GuID);
}

TDataClassNodeBase *TDataClassNodeBase::GetParentNode(std::int32_t TypeIDOne,
    std::int32_t TypeIDTwo, bool IncludeSelf, bool IsGroupID, TAcceptNode Accept) const
{
    const auto find = [&](std::int32_t id) -> TDataClassNodeBase * {
        for (const TDataClassNodeBase *node = IncludeSelf ? this : FParent; node;
             node = node->FParent) {
            const TDataInfo *info = node->DataInfo();
            if ((IsGroupID ? info->GroupID() : info->TypeID()) == id && Accept(node))
                return const_cast<TDataClassNodeBase *>(node);
        }
        return nullptr;
    };
    if (TypeIDOne != 0) {
        if (TDataClassNodeBase *hit = find(TypeIDOne))
            return hit;
    }
    return TypeIDTwo != 0 ? find(TypeIDTwo) : nullptr;
}

TDataClassNodeBase *TDataClassNodeBase::GetFirstChildNode(
    std::int32_t TypeIDOne, std::int32_t TypeIDTwo, bool IncludeSelf, TAcceptNode Accept)
{
    const auto matches = [&](const TDataClassNodeBase *node) {
        const std::int32_t id = node->TypeID();
        return id != 0 && (id == TypeIDOne || id == TypeIDTwo);
    };
    if (IncludeSelf && Accept(this) && matches(this))
        return this;
    for (std::int32_t id : { TypeIDOne, TypeIDTwo }) {
        if (id == 0)
            continue;
        const TDataInfo *info = TDataInfo::Get(id);
        TDataClassNodeBase *hit = nullptr;
        if (info && info->HasOverrideGuID() && TryGetNode(info, info->OverrideGuID(), hit)
            && Accept(hit))
            return hit;
    }
    for (TDataClassNodeBase *child : std::as_const(FItems)) {
        if (matches(child) && Accept(child))
            return child;
    }
    for (TDataClassNodeBase *child : std::as_const(FItems)) {
        if (TDataClassNodeBase *hit = child->GetFirstChildNode(TypeIDOne, TypeIDTwo, false, Accept))
            return hit;
    }
    return nullptr;
}

} // namespace synchronisation
