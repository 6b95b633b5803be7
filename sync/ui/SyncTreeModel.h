#pragma once

#include "sync/core/SyncTreeNode.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>

// The comparison tree's item model: a view on the model-side nodes (it copies no row), told
// of their changes as their observer. It owns the root node. A node's shown children are its
// visible children in the order of the sort texts (natural order), built once per attach and
// kept until the next; nodes without a row keep the tree's own order in front of them.
//
// While detached (the tree update lock is held) a reset is pending: every method answers as
// an empty model without looking at an index's internal pointer, since a view still asks with
// the indexes it had, and node notifications, from any thread, are ignored. Attach ends the
// reset.
namespace synchronisation {

class TSyncTreeModel : public QAbstractItemModel, public ISyncTreeNodeObserver
{
public:
    explicit TSyncTreeModel(QObject *Parent = nullptr);
    ~TSyncTreeModel() override;

    TSyncTreeNode *RootNode() const { return FRoot.get(); }

    void Detach();
    // Attach keeps the shown rows that PrepareShown made when no node changed since.
    void Attach();
    // While detached, on the thread that changed the nodes: makes the shown rows of the root
    // and of every expanded shown node, as the re-attach would.
    void PrepareShown();
    bool IsDetached() const { return FDetached.load(); }

    // The node of an index (nullptr for the root, an invalid index or while detached).
    TSyncTreeNode *NodeOf(const QModelIndex &Index) const;
    // The index of a shown node; invalid when it is not shown (hidden, below a hidden node or
    // detached).
    QModelIndex IndexOf(TSyncTreeNode *Node, int Column = 0) const;
    // The node's shown children in their order.
    const QVector<TSyncTreeNode *> &ShownChildren(TSyncTreeNode *Parent) const;

    void SetCaptions(const QStringList &Captions);

    // The nodes added since the last call that still exist, in no order (nodes are added on
    // whichever thread binds the rows).
    QList<TSyncTreeNode *> TakeAddedNodes();

    QModelIndex index(int Row, int Column, const QModelIndex &Parent = {}) const override;
    QModelIndex parent(const QModelIndex &Child) const override;
    int rowCount(const QModelIndex &Parent = {}) const override;
    int columnCount(const QModelIndex &Parent = {}) const override;
    bool hasChildren(const QModelIndex &Parent = {}) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &Index) const override;
    QVariant headerData(
        int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

    void NodeAdded(TSyncTreeNode *Node) override;
    void NodeChanged(TSyncTreeNode *Node) override;
    void NodeRemoving(TSyncTreeNode *Node) override;

    // The roles of the cells beyond Qt's.
    enum TRole { StateImageRole = Qt::UserRole + 1, NodeRole };

private:
    struct TShown
    {
        QVector<TSyncTreeNode *> Rows;
    };
    // What a shown node looked like when its parent's rows were built.
    struct TPlace
    {
        int Row = -1;
        QString SortText;
    };
    TShown &shownOf(TSyncTreeNode *Parent) const;
    void structureChanged();

    std::unique_ptr<TSyncTreeNode> FRoot;
    std::atomic<bool> FDetached { false };
    // The shown rows were made while detached and no node changed since.
    std::atomic<bool> FPrepared { false };
    // Set while a reset started by a structure change outside the lock waits for its end.
    bool FOwnReset = false;
    QStringList FCaptions;
    mutable QHash<const TSyncTreeNode *, TShown> FShown;
    mutable QHash<const TSyncTreeNode *, TPlace> FPlaces;
    std::mutex FAddedLock;
    QSet<TSyncTreeNode *> FAdded;
};

// Orders the nodes as the tree shows them: rows by the natural order of their sort texts
// (case-insensitive text where that fails), nodes without a row first in their own order.
void SortTreeNodes(QVector<TSyncTreeNode *> &Nodes);

} // namespace synchronisation
