#pragma once

#include "checklists/model/StruktureTree.h"

#include <QAbstractItemModel>
#include <QTreeView>

namespace checklists {

// A Qt item model over a tree list (no second copy of the nodes): one column, the node's
// first value as text, its image as icon. Follows the tree list through its observer; while
// updating, the model is reset once at the end instead of following each change.
class TTreeListModel : public QAbstractItemModel, public ITreeListObserver
{
    Q_OBJECT
public:
    explicit TTreeListModel(TTreeList &List, QObject *parent = nullptr);
    ~TTreeListModel() override;

    QModelIndex IndexOf(const TTreeListNode *Node) const;
    TTreeListNode *NodeAt(const QModelIndex &Index) const;

    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return FUpdating > 0; }

    QModelIndex index(int row, int column, const QModelIndex &parent) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent) const override;
    int columnCount(const QModelIndex &parent) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void NodeAboutToBeInserted(TTreeListNode *Parent, int Index) override;
    void NodeInserted(TTreeListNode *Parent, int Index) override;
    void NodeAboutToBeRemoved(TTreeListNode *Parent, int Index) override;
    void NodeRemoved(TTreeListNode *Parent, int Index) override;
    void NodeChanged(TTreeListNode *Node) override;
    void ChildrenReordered(TTreeListNode *Parent) override;

signals:
    // A node's expanded flag changed outside the view.
    void ExpandedChanged(const QModelIndex &index, bool expanded);

private:
    QModelIndex parentIndex(TTreeListNode *Parent) const;

    TTreeList &FList;
    int FUpdating = 0;
};

// The tree control of the structure trees: a view that owns its tree list and shows it
// through a TTreeListModel. The node's expanded flag and the view's expansion stay in step.
class TCheckListItemTree : public QTreeView
{
    Q_OBJECT
public:
    explicit TCheckListItemTree(QWidget *parent = nullptr);
    ~TCheckListItemTree() override;

    TTreeList &Nodes() { return FNodes; }
    TTreeListModel *ListModel() const { return FModel; }

    // Changes made between the two calls are shown at once when the last EndUpdate runs.
    void BeginUpdate();
    void EndUpdate();

    TTreeListNode *FocusedNode() const;
    // Selects, focuses and scrolls to the node (none clears the focus).
    void SetFocusedNode(TTreeListNode *Node);

private:
    void applyExpansion(const QModelIndex &parent);

    TTreeList FNodes;
    TTreeListModel *FModel;
};

} // namespace checklists
