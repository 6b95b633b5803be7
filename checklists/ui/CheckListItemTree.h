#pragma once

#include "checklists/model/StruktureTree.h"

#include "checklists/ui/CheckListDropMode.h"

#include <QAbstractItemModel>
#include <QTreeView>

#include <functional>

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

    // Column 0 of the node (or the given column).
    QModelIndex IndexOf(const TTreeListNode *Node, int Column = 0) const;
    TTreeListNode *NodeAt(const QModelIndex &Index) const;

    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return FUpdating > 0; }
    // One column for the structure trees; the checklist pages use two (line and data).
    void SetColumnCount(int Count) { FColumnCount = Count; }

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
    // A node's expanded or visible flag changed outside the view.
    void ExpandedChanged(const QModelIndex &index, bool expanded);
    void VisibleChanged(const QModelIndex &index, bool visible);

private:
    QModelIndex parentIndex(TTreeListNode *Parent) const;

    TTreeList &FList;
    int FUpdating = 0;
    int FColumnCount = 1;
};

// The tree control of the structure trees and the checklist pages: a view that owns its tree
// list and shows it through a TTreeListModel. The node's expanded and visible flags and the
// view's expansion and hidden rows stay in step. A checklist page attaches its handlers: which
// node may take the focus, the drag rules, clicks and keys.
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
    TTreeListNode *NodeAt(const QPoint &ViewportPos) const;

    // Forgets the row heights: laid out again at once while shown, else before the next paint.
    void RelayoutRows();

    // Multiplies by the tree's scale factor (100 % here: the values are screen pixels).
    int Scale(int Value) const { return Value; }

    // Handlers of a checklist page; unset ones allow everything and do nothing.
    std::function<bool(const TTreeListNode *)> OnCanFocusNode;
    std::function<bool(TTreeListNode *)> OnBeginDragNode;
    std::function<bool(TTreeListNode *)> OnDragOver;
    std::function<TcxNodeDragInfoState(TTreeListNode *, TCheckListDropPosition)> OnGetDropMode;
    std::function<void()> OnDragDrop;
    std::function<void()> OnEndDrag;
    // A click or double click in the data column: the node and the position inside its cell.
    std::function<void(TTreeListNode *, QPoint)> OnDataClick;
    std::function<void(TTreeListNode *, QPoint)> OnDataDblClick;
    std::function<void(QChar)> OnKeyChar;
    std::function<void()> OnResized;
    // Paints the indent area left of a row's first cell (tree lines and expand button);
    // unset: the style's branches.
    std::function<void(QPainter &, const QRect &, const QModelIndex &)> OnDrawIndentCell;

    // The drop mode the controller gives for a point of the viewport over Target: the half of
    // Target's row the point lies in, passed to OnGetDropMode.
    TcxNodeDragInfoState GetDropMode(TTreeListNode *Target, const QPoint &ViewportPos) const;
    // Moves Dragged as the drop mode says, relative to Target (a drop of the drag gesture).
    static bool MoveDropped(
        TTreeListNode *Dragged, TTreeListNode *Target, TcxNodeDragInfoState Mode);
    // The whole drag gesture without the mouse: begin, drop mode at the half, move, drop, end.
    // Answers the drop mode used (ndiNone: nothing moved).
    TcxNodeDragInfoState DragTo(
        TTreeListNode *Dragged, TTreeListNode *Target, TCheckListDropPosition Position);

    // A drag of Node started by this view (OnBeginDragNode decides): drag-move and drop events
    // delivered to the view then act on it until EndDragging (which runs OnEndDrag). The mouse
    // gesture runs the same steps around the platform's drag loop.
    bool BeginDragging(TTreeListNode *Node);
    void EndDragging();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void drawBranches(
        QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    void applyExpansion(const QModelIndex &parent);
    bool canFocus(const QModelIndex &index) const;
    QPoint cellOffset(const QModelIndex &index, const QPoint &ViewportPos) const;

    QPoint FPressPos;
    TTreeListNode *FPressNode = nullptr;
    TTreeListNode *FDropTarget = nullptr;
    TTreeListNode *FDraggedForDrop = nullptr;
    TcxNodeDragInfoState FDropMode = ndiNone;

    TTreeList FNodes;
    TTreeListModel *FModel;
};

} // namespace checklists
