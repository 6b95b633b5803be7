#pragma once

#include "sync/core/SyncTypes.h"
#include "sync/ui/SyncTreeLock.h"

#include <QObject>
#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>

class QModelIndex;
class QTreeView;
class QWidget;

// The comparison tree of the synchronisation window: the view `cxTreeList1` over an item
// model that follows the model-side nodes (no copy of the rows), its cell drawing and the
// handlers of its gestures. The window owns one TSyncCompareTree and places its widget.
//
// How the window uses it:
// - `cxTreeList1()` is the widget to place (a QTreeView, object name "cxTreeList1"; its
//   parent is the parent given to the constructor).
// - `RootNode()` is the node to give to the TSyncTreeRoot (the tree owns the node, the window
//   the root row; free the root row before the tree).
// - Every change of the rows runs between BeginTreeUpdate and EndTreeUpdate (SyncTreeLock.h);
//   the tree registers itself with the lock at creation. While the lock is held the view is
//   detached, shows its last picture and reacts to nothing; EndTreeUpdate re-attaches it with
//   the expansion of the nodes' Expanded flags and the saved focus.
// - The window fills `Hooks()` once after creation. Until a hook is set the tree uses the
//   default named at the hook.
// - The selected row is SelectedTreeData() (SyncTreeLock.h); focus changes set it and call
//   Hooks().ToggleButtons.
// - The ribbon commands call SelectForSync, UnselectForSync and DeleteOtherForSync
//   (SyncTreeClick.h) for the row they name.
namespace synchronisation {

class TSyncTreeData;
class TSyncTreeNode;
class TSyncTreeModel;
class TSyncTreeView;
class TSyncTreeDelegate;

// What the tree asks of the window. Each hook runs on the main thread.
struct TSyncTreeHooks
{
    // Re-evaluates the window's commands. Default: nothing.
    std::function<void()> ToggleButtons;
    // Whether a click or double click may act: no storage loading, no run, both current
    // storages ready. The tree tests its own lock before asking. Default: true.
    std::function<bool()> CanInteract;
    // The current other storage is read-only (greyed local-only rows, no selection towards
    // the other side). Default: false.
    std::function<bool()> IsOtherStorageReadOnly;
    // Opens the record compare of a row. Default: nothing.
    std::function<void(TSyncTreeData *Row)> ShowComparePanel;
    // Opens the inline help at a topic. Default: nothing.
    std::function<void(int Topic)> HelpLink;
    // Shows a row in the information window. Default: the library's information window.
    std::function<void(TSyncTreeData *Row)> ShowInfo;
};

// Where a point of the view lies (HitTest).
struct TSyncTreeHit
{
    TSyncTreeNode *Node = nullptr; // the node of the row at the point, nullptr outside rows
    int Column = -1; // the column at the point, -1 outside the columns
    bool AtColumn = false; // on a column cell (not on the indentation or expand button)
    bool AtImage = false; // on the node image in the name cell
    bool AtStateImage = false; // on the state image in the name cell
    QRect Cell; // the cell's rectangle in viewport coordinates
    QPoint Point; // the point in viewport coordinates
};

class TSyncCompareTree : public QObject, private ISyncTreeLockClient
{
public:
    // The column numbers of the model and the view.
    enum TColumn { colName = 0, colSort = 1, colStatus = 2, colSel = 3, ColumnCount = 4 };

    explicit TSyncCompareTree(QWidget *Parent);
    ~TSyncCompareTree() override;

    // The tree the library shows (the last one created that still exists), or nullptr.
    static TSyncCompareTree *Current();

    QTreeView *cxTreeList1() const;
    TSyncTreeNode *RootNode() const;
    TSyncTreeHooks &Hooks() { return FHooks; }
    TSyncTreeModel *Model() const { return FModel.get(); }
    TSyncTreeDelegate *Delegate() const { return FDelegate; }

    // The hooks with their defaults.
    void CallToggleButtons();
    bool CallCanInteract();
    bool CallIsOtherStorageReadOnly();
    void CallShowComparePanel(TSyncTreeData *Row);
    void CallHelpLink(int Topic);

    // Column captions in the current language.
    void TranslateElements();

    // The node of a model index (nullptr for none, or while the view is detached) and the
    // index of a shown node (invalid when it is not shown).
    TSyncTreeNode *NodeOf(const QModelIndex &Index) const;
    QModelIndex IndexOf(TSyncTreeNode *Node, int Column = colName) const;
    // Where Point (viewport coordinates) lies, with the cell geometry the drawing used.
    TSyncTreeHit HitTest(const QPoint &Point) const;
    // The hit of the last click or double click of the view.
    const TSyncTreeHit &LastHit() const { return FLastHit; }

    // The view's gestures (the view calls them; tests may call them directly).
    bool CanExpand(TSyncTreeNode *Node) const;
    bool CanCollapse(TSyncTreeNode *Node) const;
    void Expanded(TSyncTreeNode *Node);
    void Collapsed(TSyncTreeNode *Node);
    void FocusedNodeChanged(TSyncTreeNode *Node);
    void Click(const TSyncTreeHit &Hit);
    void DblClick(const TSyncTreeHit &Hit);

private:
    // The lock's side.
    TSyncTreeNode *FocusedNode() const override;
    void ClearFocus() override;
    bool FocusNode(TSyncTreeNode *Node) override;
    void DetachView() override;
    void AttachView() override;
    void ToggleButtons() override { CallToggleButtons(); }
    void PrepareAttach() override;

    void onExpanded(const QModelIndex &Index);
    void onCollapsed(const QModelIndex &Index);
    void restoreExpansion(const QModelIndex &Parent);
    void openAddedRows();

    TSyncTreeHooks FHooks;
    std::unique_ptr<TSyncTreeModel> FModel;
    TSyncTreeView *FView = nullptr;
    TSyncTreeDelegate *FDelegate = nullptr;
    TSyncTreeHit FLastHit;
    // Set while the tree itself expands or collapses nodes (restoring, vetoes).
    bool FInternalExpand = false;
    int FSavedScroll = 0;
};

} // namespace synchronisation
