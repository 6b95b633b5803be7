#pragma once

#include "sync/core/DataInfo.h"
#include "sync/core/SyncTypes.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <atomic>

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

// The type-independent part of TDataClassNode<T>; children and index entries are nodes.
class TDataClassNodeBase : public TDataClassBase
{
public:
    // Raises "TDataClassList: provide a TDataInfo to the constructor!" without an entry.
    explicit TDataClassNodeBase(TDataInfo *DataInfo);
    // Leaves its parent; children stay alive without a parent.
    ~TDataClassNodeBase() override;

    // A node class has no entry of its own: raises like the constructor without one.
    static void DefineDataInfo(TDataInfoValues &Values);

    int GetItemCount() const { return int(FItems.size()); }
    int ItemCount() const { return GetItemCount(); }
    // Raises platform::rtl::EArgumentOutOfRangeException outside 0..count-1.
    TDataClassNodeBase *GetItemNode(int Index) const;
    TDataClassNodeBase *ParentNode() const { return FParent; }
    const QList<TDataClassNodeBase *> &ItemNodes() const { return FItems; }

    // Appends Item and indexes it at its hash node; moves it from another parent. Nothing
    // changes when another row holds its key at the hash node: then EHashException, unless
    // IgnoreDuplicateGuID, with which the row is listed but not indexed.
    virtual void InsertNode(TDataClassNodeBase *Item);
    // Takes Item out of the list and drops its own index entry.
    virtual void RemoveNode(TDataClassNodeBase *Item);
    void RemoveFromParent();
    // Empties the list and the index, from the last child to the first, each child's subtree
    // first; with FreeItems the children are freed.
    void ClearItems(bool FreeItems);

    // The row indexed under Info's key (its override GUID, else GuID) at Info's hash node.
    bool TryGetNode(const TDataInfo *Info, const QUuid &GuID, TDataClassNodeBase *&Item) const;

    // The nearest ancestor (or this node) of TypeIDOne, else of TypeIDTwo, that Accept takes.
    using TAcceptNode = bool (*)(const TDataClassNodeBase *Node);
    TDataClassNodeBase *GetParentNode(std::int32_t TypeIDOne, std::int32_t TypeIDTwo,
        bool IncludeSelf, bool IsGroupID, TAcceptNode Accept) const;
    // The first row of either type: by override GUID, then this level, then the subtrees in
    // child order.
    TDataClassNodeBase *GetFirstChildNode(
        std::int32_t TypeIDOne, std::int32_t TypeIDTwo, bool IncludeSelf, TAcceptNode Accept);

    std::int32_t TypeID() const { return FDataInfo->TypeID(); }

private:
    // The nearest node from this one up whose type is HashAtTypeID.
    TDataClassNodeBase *findHashNode(std::int32_t HashAtTypeID) const;
    static QUuid hashKey(const TDataClassNodeBase *Item);
    void unindex();

    QList<TDataClassNodeBase *> FItems;
    QHash<QUuid, TDataClassNodeBase *> FHash;
    TDataClassNodeBase *FParent = nullptr;
    // Where and under which key this node is indexed; nullptr when it is not.
    TDataClassNodeBase *FIndexedAt = nullptr;
    QUuid FIndexedKey;
};

// A tree node whose children are T (a class derived from TDataClassNode<T>).
template <class T> class TDataClassNode : public TDataClassNodeBase
{
public:
    using TDataClassNodeBase::TDataClassNodeBase;

    // The parent when it is a T.
    T *Parent() const { return dynamic_cast<T *>(ParentNode()); }
    T *Items(int Index) const { return static_cast<T *>(GetItemNode(Index)); }
    T *GetItem(int Index) const { return Items(Index); }

    void InsertItem(T *Item) { InsertNode(Item); }
    void RemoveItem(T *Item) { RemoveNode(Item); }

    bool TryGetItem(const TDataInfo *Info, const QUuid &GuID, T *&Item) const
    {
        TDataClassNodeBase *node = nullptr;
        Item = TryGetNode(Info, GuID, node) ? dynamic_cast<T *>(node) : nullptr;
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
    static bool isT(const TDataClassNodeBase *Node) { return dynamic_cast<const T *>(Node); }
};

} // namespace synchronisation
