#pragma once

#include "sync/core/CachePrefetch.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncTypes.h"

#include <QList>
#include <QUuid>
#include <QVarLengthArray>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

// Tree nodes of the meta trees and the comparison tree: ordered children and a GUID index.
// A row is indexed not at its parent but at the nearest ancestor (or the node itself) whose
// type is the row's HashAtTypeID, so rows are found by GUID in constant time whatever
// grouping lies between. Nodes do not own their children; a tree's owner frees it with
// ClearItems(true) on the root.
namespace synchronisation {

// When set, a second row with a GUID already indexed is listed but not indexed.
extern std::atomic<bool> IgnoreDuplicateGuID;

// A row whose key is already indexed at its hash node by another row.
class EHashException : public ESyncException
{
public:
    using ESyncException::ESyncException;
};

class TDataClassNodeBase;

// The children of a node in order. Most nodes of a meta tree have none, one or two (groups,
// placeholders, records with a picture): these lie in the node itself, without an allocation
// of their own; longer lists grow on the heap by doubling.
using TDataClassNodeList = QVarLengthArray<TDataClassNodeBase *, 2>;

// The GUID index of a hash node: open addressing with linear probing. Beside the slots of
// hash and row lies one control byte per slot, empty (0) or a tag of seven bits of the key's
// hash: a probe reads the small control bytes and looks at a slot only when its tag fits,
// so that inserting a new key and missing an absent one seldom touch the slot array. A slot
// keeps the key's whole hash, not the key: the row holds the key it is indexed under, and is
// asked only when the hashes agree. GUIDs are spread by mixing both halves of their bytes; a
// null GUID is never a key. Removal shifts the following entries of the run back, so no slot
// is ever left marked as deleted. Sizes, slots and control bytes lie in one block behind a
// single pointer: most nodes of a tree index nothing and carry only that pointer.
class TGuidIndex
{
public:
    TGuidIndex() = default;
    ~TGuidIndex() { Clear(); }
    TGuidIndex(const TGuidIndex &) = delete;
    TGuidIndex &operator=(const TGuidIndex &) = delete;

    TDataClassNodeBase *Find(const QUuid &Key) const
    {
        const TTable *table = FTable;
        if (!table || table->Count == 0)
            return nullptr;
        const TKey key = keyOf(Key);
        const std::uint64_t hash = hashOf(key);
        const std::uint8_t tag = tagOf(hash);
        const TSlot *entries = slotsOf(table);
        const std::uint8_t *controls = controlsOf(table);
        for (std::uint32_t at = slotOf(table, hash);; at = (at + 1) & table->Mask) {
            const std::uint8_t control = controls[at];
            if (control == 0)
                return nullptr;
            if (control == tag && entries[at].Hash == hash && holds(entries[at].Row, Key))
                return entries[at].Row;
        }
    }
    // Adds Key for Row, or returns the row that holds Key already (and adds nothing).
    TDataClassNodeBase *Insert(const QUuid &Key, TDataClassNodeBase *Row);
    // Drops Key's entry when Row holds it.
    void Remove(const QUuid &Key, const TDataClassNodeBase *Row);
    void Clear();
    // Makes room for Count entries, so that they go in without growing the slots again.
    void Reserve(std::uint32_t Count);
    // Asks the processor to fetch what a look-up of Key reads first.
    void Prefetch(const QUuid &Key) const
    {
        const TTable *table = FTable;
        if (!table)
            return;
        const std::uint32_t at = slotOf(table, hashOf(keyOf(Key)));
        PrefetchForRead(controlsOf(table) + at);
        PrefetchForRead(slotsOf(table) + at);
    }
    // The row whose slot's hash fits Key's, as Find would check it, without asking the row
    // for its key: for fetching that row ahead once the slots are at hand (after Prefetch).
    TDataClassNodeBase *Candidate(const QUuid &Key) const
    {
        const TTable *table = FTable;
        if (!table || table->Count == 0)
            return nullptr;
        const std::uint64_t hash = hashOf(keyOf(Key));
        const std::uint8_t tag = tagOf(hash);
        const TSlot *entries = slotsOf(table);
        const std::uint8_t *controls = controlsOf(table);
        for (std::uint32_t at = slotOf(table, hash);; at = (at + 1) & table->Mask) {
            const std::uint8_t control = controls[at];
            if (control == 0)
                return nullptr;
            if (control == tag && entries[at].Hash == hash)
                return entries[at].Row;
        }
    }
    std::uint32_t Count() const { return FTable ? FTable->Count : 0; }
    // Whether the index holds slots (also when empty after removals or a Reserve).
    bool Allocated() const { return FTable != nullptr; }
    // Calls Visit with each indexed row, in no particular order.
    template <class F> void ForEach(F Visit) const
    {
        const TTable *table = FTable;
        if (!table || table->Count == 0)
            return;
        const TSlot *entries = slotsOf(table);
        const std::uint8_t *controls = controlsOf(table);
        for (std::uint32_t at = 0; at <= table->Mask; ++at) {
            if (controls[at] != 0)
                Visit(entries[at].Row);
        }
    }

private:
    struct TKey
    {
        std::uint64_t Low, High;
        bool operator==(const TKey &) const = default;
    };
    // Trivial, so that a new slot array is not written before its slots are taken.
    struct TSlot
    {
        std::uint64_t Hash;
        TDataClassNodeBase *Row;
    };
    // The head of the block; Mask + 1 slots follow it, then as many control bytes.
    struct TTable
    {
        std::uint32_t Mask;
        std::uint32_t Count;
        std::int32_t Shift;
        std::uint32_t Unused;
    };
    static_assert(sizeof(TTable) % alignof(TSlot) == 0);

    static TSlot *slotsOf(TTable *Table) { return reinterpret_cast<TSlot *>(Table + 1); }
    static const TSlot *slotsOf(const TTable *Table)
    {
        return reinterpret_cast<const TSlot *>(Table + 1);
    }
    static std::uint8_t *controlsOf(TTable *Table)
    {
        return reinterpret_cast<std::uint8_t *>(slotsOf(Table) + Table->Mask + 1);
    }
    static const std::uint8_t *controlsOf(const TTable *Table)
    {
        return reinterpret_cast<const std::uint8_t *>(slotsOf(Table) + Table->Mask + 1);
    }

    // Whether Row is indexed under Key (defined after the node class).
    static bool holds(const TDataClassNodeBase *Row, const QUuid &Key);

    static TKey keyOf(const QUuid &Key)
    {
        static_assert(sizeof(QUuid) == sizeof(TKey) && std::is_trivially_copyable_v<QUuid>);
        TKey key;
        std::memcpy(&key, &Key, sizeof key);
        return key;
    }
    // Both halves mixed and multiplied: a GUID that differs in any byte lands elsewhere, also
    // when only its first bytes count up.
    static std::uint64_t hashOf(const TKey &Key)
    {
        return (Key.Low ^ (Key.High * 0x9E3779B97F4A7C15ULL) ^ (Key.High >> 29))
            * 0xBF58476D1CE4E5B9ULL;
    }
    // The start slot from the top bits (the table has at most 2^31 slots), the tag from bits
    // well below them, so that both stay apart at every size.
    static std::uint32_t slotOf(const TTable *Table, std::uint64_t Hash)
    {
        return std::uint32_t(Hash >> Table->Shift) & Table->Mask;
    }
    static std::uint8_t tagOf(std::uint64_t Hash)
    {
        return std::uint8_t(0x80U | ((Hash >> 24) & 0x7FU));
    }
    void grow();
    void rehash(std::uint32_t Size);

    TTable *FTable = nullptr;
};

// The type-independent part of TDataClassNode<T>; children and index entries are nodes.
class TDataClassNodeBase : public TDataClassBase
{
public:
    // Raises "TDataClassList: provide a TDataInfo to the constructor!" without an entry.
    explicit TDataClassNodeBase(TDataInfo *DataInfo)
        : TDataClassBase(DataInfo)
    {
        if (!DataInfo)
            raiseNoDataInfo();
    }
    // Leaves its parent; children stay alive without a parent.
    ~TDataClassNodeBase() override;

    // A node class has no entry of its own: raises like the constructor without one.
    static void DefineDataInfo(TDataInfoValues &Values);

    int GetItemCount() const { return int(FItems.size()); }
    int ItemCount() const { return GetItemCount(); }
    // Raises platform::rtl::EArgumentOutOfRangeException outside 0..count-1.
    TDataClassNodeBase *GetItemNode(int Index) const
    {
        // Every walk over a tree asks this for each row: the check stays here, the raise apart.
        if (Index < 0 || Index >= FItems.size())
            raiseOutOfRange();
        return FItems[Index];
    }
    TDataClassNodeBase *ParentNode() const { return FParent; }
    const TDataClassNodeList &ItemNodes() const { return FItems; }

    // Appends Item and indexes it at its hash node; moves it from another parent. Nothing
    // changes when another row holds its key at the hash node: then EHashException, unless
    // IgnoreDuplicateGuID, with which the row is listed but not indexed.
    virtual void InsertNode(TDataClassNodeBase *Item);
    // InsertNode for Item without parent and index entry, when the caller knows its hash node:
    // HashNode must be what HashNodeFor(Item's HashAtTypeID) answers on this node. False, with
    // nothing changed, when another row holds Item's key there (InsertNode then decides).
    bool AppendNewNode(TDataClassNodeBase *Item, TDataClassNodeBase *HashNode)
    {
        if (HashNode) {
            const QUuid key = hashKey(Item);
            if (!key.isNull()) {
                if (HashNode->FHash.Insert(key, Item))
                    return false;
                Item->FIndexedAt = HashNode;
                Item->FIndexedKey = key;
            }
        }
        Item->FParent = this;
        FItems.append(Item);
        return true;
    }
    // The node a row of HashAtTypeID inserted here is indexed at: the nearest from this node up
    // of that type, nullptr for none (and for 0).
    TDataClassNodeBase *HashNodeFor(std::int32_t HashAtTypeID) const
    {
        return findHashNode(HashAtTypeID);
    }
    // Takes Item out of the list and drops its own index entry.
    virtual void RemoveNode(TDataClassNodeBase *Item);
    void RemoveFromParent();
    // Empties the list and the index, from the last child to the first, each child's subtree
    // first; with FreeItems the children are freed.
    void ClearItems(bool FreeItems);

    // The row indexed under Info's key (its override GUID, else GuID) at Info's hash node.
    bool TryGetNode(const TDataInfo *Info, const QUuid &GuID, TDataClassNodeBase *&Item) const;
    // Fetches ahead what TryGetNode with the same arguments reads first, so that a loop over
    // many rows does not wait on each look-up in turn; changes nothing.
    void PrefetchNode(const TDataInfo *Info, const QUuid &GuID) const;
    // The row TryGetNode will most likely find, or nullptr when it will find none; it reads
    // what PrefetchNode fetched, but not the row itself, which the caller may fetch ahead. Only
    // for fetching ahead: the row may hold another key.
    const TDataClassNodeBase *NodeCandidate(const TDataInfo *Info, const QUuid &GuID) const;
    // The number of rows indexed at this node, and room for Count of them.
    std::uint32_t IndexCount() const { return FHash.Count(); }
    void ReserveIndex(std::uint32_t Count) { FHash.Reserve(Count); }
    // Room for Count children in the list.
    void ReserveItems(int Count) { FItems.reserve(Count); }

    // The nearest ancestor (or this node) of TypeIDOne, else of TypeIDTwo, that Accept takes.
    using TAcceptNode = bool (*)(const TDataClassNodeBase *Node);
    TDataClassNodeBase *GetParentNode(std::int32_t TypeIDOne, std::int32_t TypeIDTwo,
        bool IncludeSelf, bool IsGroupID, TAcceptNode Accept) const;
    // The first row of either type: by override GUID, then this level, then the subtrees in
    // child order.
    TDataClassNodeBase *GetFirstChildNode(
        std::int32_t TypeIDOne, std::int32_t TypeIDTwo, bool IncludeSelf, TAcceptNode Accept);

    std::int32_t TypeID() const { return FDataInfo->TypeID(); }

    // The tag of the node class (TDataClassNode<T>) this node was made as, while it is whole;
    // it tells "is a T" without a dynamic_cast on the paths every row takes many times.
    const void *NodeClassTag() const { return FNodeClass; }

protected:
    void setNodeClassTag(const void *Tag) { FNodeClass = Tag; }

private:
    friend class TGuidIndex;

    [[noreturn]] static void raiseNoDataInfo();
    [[noreturn]] static void raiseOutOfRange();

    // The nearest node from this one up whose type is HashAtTypeID.
    TDataClassNodeBase *findHashNode(std::int32_t HashAtTypeID) const;
    static QUuid hashKey(const TDataClassNodeBase *Item)
    {
        const TDataInfo *info = Item->DataInfo();
        return info->HasOverrideGuID() ? info->OverrideGuID() : Item->GetHashGuID();
    }
    void unindex();
    // Empties this node's index; the rows it held are indexed nowhere.
    void dropIndex();

    TDataClassNodeList FItems;
    TGuidIndex FHash;
    TDataClassNodeBase *FParent = nullptr;
    const void *FNodeClass = nullptr;
    // Where and under which key this node is indexed; nullptr when it is not.
    TDataClassNodeBase *FIndexedAt = nullptr;
    QUuid FIndexedKey;
};

inline bool TGuidIndex::holds(const TDataClassNodeBase *Row, const QUuid &Key)
{
    return Row->FIndexedKey == Key;
}

// A tree node whose children are T (a class derived from TDataClassNode<T>; nothing else
// derives from TDataClassNode<T>).
template <class T> class TDataClassNode : public TDataClassNodeBase
{
public:
    explicit TDataClassNode(TDataInfo *DataInfo)
        : TDataClassNodeBase(DataInfo)
    {
        setNodeClassTag(&ClassTag);
    }
    // From here on the node is no T any more, as a dynamic_cast would tell.
    ~TDataClassNode() override { setNodeClassTag(nullptr); }

    // The node as a T, or nullptr when it is none.
    static T *AsT(TDataClassNodeBase *Node)
    {
        static_assert(std::is_base_of_v<TDataClassNode<T>, T>);
        return Node && Node->NodeClassTag() == &ClassTag ? static_cast<T *>(Node) : nullptr;
    }

    // The parent when it is a T.
    T *Parent() const { return AsT(ParentNode()); }
    T *Items(int Index) const { return static_cast<T *>(GetItemNode(Index)); }
    T *GetItem(int Index) const { return Items(Index); }

    void InsertItem(T *Item) { InsertNode(Item); }
    void RemoveItem(T *Item) { RemoveNode(Item); }

    bool TryGetItem(const TDataInfo *Info, const QUuid &GuID, T *&Item) const
    {
        TDataClassNodeBase *node = nullptr;
        Item = TryGetNode(Info, GuID, node) ? AsT(node) : nullptr;
        return Item != nullptr;
    }
    bool TryGetItem(std::int32_t TypeID, const QUuid &GuID, T *&Item) const
    {
        return TryGetItem(TDataInfo::Get(TypeID), GuID, Item);
    }
    bool TryGetItem(const TDataClassBase *Data, T *&Item) const
    {
        return TryGetItem(Data->DataInfo(), Data->GetHashGuID(), Item);
    }

    T *GetParent(
        std::int32_t TypeIDOne, std::int32_t TypeIDTwo, bool IncludeSelf, bool IsGroupID) const
    {
        return static_cast<T *>(GetParentNode(TypeIDOne, TypeIDTwo, IncludeSelf, IsGroupID, &isT));
    }
    T *GetParent(std::int32_t TypeID, bool IncludeSelf, bool IsGroupID) const
    {
        return GetParent(TypeID, 0, IncludeSelf, IsGroupID);
    }
    T *GetFirstChild(std::int32_t TypeIDOne, std::int32_t TypeIDTwo, bool IncludeSelf)
    {
        return static_cast<T *>(GetFirstChildNode(TypeIDOne, TypeIDTwo, IncludeSelf, &isT));
    }
    T *GetFirstChild(std::int32_t TypeID, bool IncludeSelf)
    {
        return GetFirstChild(TypeID, 0, IncludeSelf);
    }
    // The nearest node, from this one or from its parent, that is a C.
    template <class C> C *GetParentOfClass(bool IncludeSelf) const
    {
        const TDataClassNodeBase *node = IncludeSelf ? this : ParentNode();
        for (; node; node = node->ParentNode()) {
            if (auto *hit = dynamic_cast<const C *>(node))
                return const_cast<C *>(hit);
        }
        return nullptr;
    }

    // Children in order, for range-for.
    auto begin() const { return ItemNodes().begin(); }
    auto end() const { return ItemNodes().end(); }

private:
    static bool isT(const TDataClassNodeBase *Node)
    {
        return AsT(const_cast<TDataClassNodeBase *>(Node)) != nullptr;
    }

    static constexpr char ClassTag = 0;
};

} // namespace synchronisation
