/*
 * Joins the comparison tree's nodes to a Qt tree view: it sets up model, view and delegate, turns
 * view signals into node operations and sends clicks to the click handlers. Each node keeps its
 * own expanded flag, which lets the open rows be rebuilt after the model is reset. For bulk
 * changes DetachView comes first and AttachView last; between them the view does not repaint.
 * FInternalExpand marks expansions made by this class itself, so that their signals are not
 * treated as the user's. The hooks are optional and have defaults.
 */
#include "sync/ui/SyncCompareTree.h"

#include "sync/core/DataInfo.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncTreeClick.h"
#include "sync/ui/SyncTreeDelegate.h"
#include "sync/ui/SyncTreeGuard.h"
#include "sync/ui/SyncTreeModel.h"
#include "sync/ui/SyncTreeView.h"

#include <QHeaderView>
#include <QScrollBar>

namespace synchronisation {

namespace {

TSyncCompareTree *currentTree = nullptr;

} // namespace

TSyncCompareTree::TSyncCompareTree(QWidget *Parent)
    : QObject(Parent)
    , FModel(std::make_unique<TSyncTreeModel>())
{
    FView = new TSyncTreeView(*this, Parent);
    FView->setObjectName(QStringLiteral("cxTreeList1"));
    FDelegate = new TSyncTreeDelegate(*this, FView);
    FView->setItemDelegate(FDelegate);
    FView->setModel(FModel.get());
    FView->setUniformRowHeights(true);
    FView->setExpandsOnDoubleClick(false);
    FView->setRootIsDecorated(false);
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FView->setAllColumnsShowFocus(true);
    FView->setItemsExpandable(true);
    FView->setSortingEnabled(false); // the model keeps the order of the sort texts

    QHeaderView *header = FView->header();
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(20);
    header->resizeSection(colName, 300);
    header->setSectionResizeMode(colName, QHeaderView::Interactive);
    header->resizeSection(colStatus, 150);
    header->setSectionResizeMode(colStatus, QHeaderView::Fixed);
    header->resizeSection(colSel, 142);
    header->setSectionResizeMode(colSel, QHeaderView::Fixed);
    FView->setColumnHidden(colSort, true);
    // The name column keeps at least 150 pixels.
    connect(header, &QHeaderView::sectionResized, this, [header](int Section, int, int Size) {
        // Dragging to 120 sets 150, which emits this signal once more; 150 is not below the limit,
        // so it stops there.
        if (Section == colName && Size < 150)
            header->resizeSection(colName, 150);
    });

    connect(FView, &QTreeView::expanded, this, [this](const QModelIndex &Index) {
        TreeGuarded("TSyncCompareTree.Expanded", [&] { onExpanded(Index); });
    });
    connect(FView, &QTreeView::collapsed, this, [this](const QModelIndex &Index) {
        TreeGuarded("TSyncCompareTree.Collapsed", [&] { onCollapsed(Index); });
    });
    // Must follow setModel, because the view gets a new selection model with each model.
    connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &Current) {
            TreeGuarded("TSyncCompareTree.FocusedNodeChanged",
                [&] { FocusedNodeChanged(NodeOf(Current)); });
        });

    TranslateElements();
    // The tree made last becomes the current one and the lock client.
    currentTree = this;
    SetTreeLockClient(this);
}

TSyncCompareTree::~TSyncCompareTree()
{
    // A newer tree may have taken over; its registration must survive the end of this one.
    if (currentTree == this) {
        currentTree = nullptr;
        SetTreeLockClient(nullptr);
    }
    // The view goes with its parent widget; it must not ask a freed model meanwhile.
    if (FView)
        FView->setModel(nullptr);
}

TSyncCompareTree *TSyncCompareTree::Current()
{
    return currentTree;
}

QTreeView *TSyncCompareTree::cxTreeList1() const
{
    return FView;
}

TSyncTreeNode *TSyncCompareTree::RootNode() const
{
    return FModel->RootNode();
}

void TSyncCompareTree::CallToggleButtons()
{
    if (FHooks.ToggleButtons)
        FHooks.ToggleButtons();
}

bool TSyncCompareTree::CallCanInteract()
{
    // Without a hook the tree may be used; the other storage likewise counts as writable when its
    // hook is unset.
    return FHooks.CanInteract ? FHooks.CanInteract() : true;
}

bool TSyncCompareTree::CallIsOtherStorageReadOnly()
{
    return FHooks.IsOtherStorageReadOnly ? FHooks.IsOtherStorageReadOnly() : false;
}

void TSyncCompareTree::CallShowComparePanel(TSyncTreeData *Row)
{
    if (FHooks.ShowComparePanel)
        FHooks.ShowComparePanel(Row);
}

void TSyncCompareTree::CallHelpLink(int Topic)
{
    if (FHooks.HelpLink)
        FHooks.HelpLink(Topic);
}

void TSyncCompareTree::TranslateElements()
{
    // The name and sort columns have no caption.
    FModel->SetCaptions({ QString(), QString(), SyncText(sStatus), SyncText(sSelection) });
}

TSyncTreeNode *TSyncCompareTree::NodeOf(const QModelIndex &Index) const
{
    return FModel->NodeOf(Index);
}

QModelIndex TSyncCompareTree::IndexOf(TSyncTreeNode *Node, int Column) const
{
    return FModel->IndexOf(Node, Column);
}

TSyncTreeHit TSyncCompareTree::HitTest(const QPoint &Point) const
{
    TSyncTreeHit hit;
    hit.Point = Point;
    const QModelIndex index = FView->indexAt(Point);
    hit.Node = NodeOf(index);
    // Below the last row there is no node, and the hit carries only the point.
    if (!hit.Node)
        return hit;
    hit.Column = FView->header()->logicalIndexAt(Point.x());
    if (hit.Column < 0)
        return hit;
    // The row comes from the index under the point and the column from the header, so the
    // rectangle is that of the cell actually hit.
    QRect cell = FView->visualRect(FModel->index(index.row(), hit.Column, index.parent()));
    if (hit.Column == colName) {
        // Both image tests need the full cell, so they come before it is cut down to the text
        // part. For the name column, Cell and AtColumn therefore refer to the text part.
        hit.AtStateImage = TSyncTreeDelegate::StateImageRect(cell).contains(Point);
        hit.AtImage = TSyncTreeDelegate::NodeImageRect(cell).contains(Point);
        cell = TSyncTreeDelegate::NameTextCell(cell);
    }
    hit.Cell = cell;
    hit.AtColumn = cell.contains(Point);
    return hit;
}

bool TSyncCompareTree::CanExpand(TSyncTreeNode *Node) const
{
    // A row that is still loading or whose load failed stays closed; a node without row data may
    // open.
    const TSyncTreeData *row = GetNodeTreeData(Node);
    return !row || !(row->HadLoadError() || row->IsLoadingData());
}

bool TSyncCompareTree::CanCollapse(TSyncTreeNode *Node) const
{
    return Node && Node->Level() > 0;
}

void TSyncCompareTree::Expanded(TSyncTreeNode *Node)
{
    if (!Node)
        return;
    // The flag, not the view, is what restoreExpansion reads after a reset.
    Node->SetExpanded(true);
    TSyncTreeData *row = GetNodeTreeData(Node);
    if (!row)
        return;
    row->RefreshIcon();
    // Children are loaded when the row is opened and still needs them.
    if (row->NeedToLoadChilds())
        LoadNodeOnExpand(row);
}

void TSyncCompareTree::Collapsed(TSyncTreeNode *Node)
{
    if (!Node)
        return;
    Node->SetExpanded(false);
    if (TSyncTreeData *row = GetNodeTreeData(Node))
        row->RefreshIcon();
}

void TSyncCompareTree::onExpanded(const QModelIndex &Index)
{
    // The view has already opened the row when this signal comes, so a refusal has to close it
    // again. The flag makes onCollapsed ignore that: for a top row with a load error, onCollapsed
    // would otherwise reopen it and the two would call each other without end.
    if (FInternalExpand)
        return;
    TSyncTreeNode *node = NodeOf(Index);
    if (!CanExpand(node)) {
        FInternalExpand = true;
        FView->collapse(Index);
        FInternalExpand = false;
        return;
    }
    Expanded(node);
}

void TSyncCompareTree::onCollapsed(const QModelIndex &Index)
{
    if (FInternalExpand)
        return;
    TSyncTreeNode *node = NodeOf(Index);
    // Reached with the row already closed in the view; top rows (level 0) are opened again at
    // once, and their node's flag stays unchanged.
    if (!CanCollapse(node)) {
        FInternalExpand = true;
        FView->expand(Index);
        FInternalExpand = false;
        return;
    }
    Collapsed(node);
}

void TSyncCompareTree::FocusedNodeChanged(TSyncTreeNode *Node)
{
    SetSelectedTreeData(Node);
    CallToggleButtons();
}

void TSyncCompareTree::Click(const TSyncTreeHit &Hit)
{
    if (IsTreeLocked(true) || !CallCanInteract())
        return;
    // The handlers receive only the tree, so the hit has to be stored before they run.
    FLastHit = Hit;
    HandleTreeClick(*this);
}

void TSyncCompareTree::DblClick(const TSyncTreeHit &Hit)
{
    if (IsTreeLocked(true) || !CallCanInteract())
        return;
    FLastHit = Hit;
    HandleTreeDblClick(*this);
}

TSyncTreeNode *TSyncCompareTree::FocusedNode() const
{
    return NodeOf(FView->currentIndex());
}

void TSyncCompareTree::ClearFocus()
{
    // Clears the current index as well as the selection; if a row was current, this also runs
    // FocusedNodeChanged.
    FView->selectionModel()->clear();
}

bool TSyncCompareTree::FocusNode(TSyncTreeNode *Node)
{
    const QModelIndex index = IndexOf(Node);
    // A node without a valid index cannot be focused, and the present focus is kept.
    if (!index.isValid())
        return false;
    FView->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

void TSyncCompareTree::DetachView()
{
    // Read before the model detaches, while the view still has its rows and scroll range;
    // AttachView puts it back.
    FSavedScroll = FView->verticalScrollBar()->value();
    FView->setUpdatesEnabled(false);
    FModel->Detach();
}

void TSyncCompareTree::restoreExpansion(const QModelIndex &Parent)
{
    TSyncTreeNode *parent = Parent.isValid() ? NodeOf(Parent) : RootNode();
    const QVector<TSyncTreeNode *> &rows = FModel->ShownChildren(parent);
    for (int i = 0; i < rows.size(); ++i) {
        // Closed rows are skipped with everything below them, so an open row under a closed parent
        // is not expanded here.
        if (!rows[i]->Expanded())
            continue;
        const QModelIndex index = FModel->index(i, 0, Parent);
        FView->expand(index);
        restoreExpansion(index);
    }
}

void TSyncCompareTree::openAddedRows()
{
    // Rows whose type opens on its own show open once their node exists; the row keeps what
    // the user makes of it later (top rows do not collapse at all).
    for (TSyncTreeNode *node : FModel->TakeAddedNodes()) {
        const TSyncTreeData *row = GetNodeTreeData(node);
        if (row && row->DataInfo() && row->DataInfo()->AutoExpand())
            node->SetExpanded(true);
    }
}

void TSyncCompareTree::PrepareAttach()
{
    openAddedRows();
    FModel->PrepareShown();
}

void TSyncCompareTree::AttachView()
{
    // Still detached: the model hears nothing of the flags set here.
    openAddedRows();
    FModel->Attach();
    // The reset left a layout pending: expanding now only records the indexes, the one
    // layout to come places them all.
    FInternalExpand = true;
    // With FInternalExpand set, the expanded signals neither refuse rows nor start loading
    // children. On an exception the flag and the updates must be reset, or the tree would ignore
    // the user's expanding and stay unpainted.
    try {
        restoreExpansion({});
    } catch (...) {
        FInternalExpand = false;
        FView->setUpdatesEnabled(true);
        throw;
    }
    FInternalExpand = false;
    // The scroll bar limits values to its range, so the layout has to be done before the old
    // position is set. Updates come back last, so that no half-restored state is painted.
    FView->LayoutNow();
    FView->verticalScrollBar()->setValue(FSavedScroll);
    FView->setUpdatesEnabled(true);
}

} // namespace synchronisation
