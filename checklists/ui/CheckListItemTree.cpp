/*
 * Shows a list of tree nodes in a QTreeView and lets entries be moved by dragging. The model
 * observes the list and turns its notifications into Qt's insert, remove, change and reset
 * signals, with the node pointer stored in each index; the view then copies the nodes' expanded
 * and visible states. Page behaviour comes in through optional callbacks. A drag runs from the
 * remembered press through BeginDragging, which records the node, to the target and mode that
 * dragMoveEvent stores and dropEvent uses, and ends with EndDragging.
 */
#include "checklists/ui/CheckListItemTree.h"

#include "checklists/ui/StruktureIcons.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace checklists {

TTreeListModel::TTreeListModel(TTreeList &List, QObject *parent)
    : QAbstractItemModel(parent)
    , FList(List)
{
    FList.SetObserver(this);
}

TTreeListModel::~TTreeListModel()
{
    // Another observer may have been set since, and that one must not be removed.
    if (FList.Observer() == this)
        FList.SetObserver(nullptr);
}

// The root has no index of its own: it maps to the invalid index, Qt's form for the top of a
// model. Null and nodes of another list give the same result.
QModelIndex TTreeListModel::IndexOf(const TTreeListNode *Node, int Column) const
{
    if (!Node || Node == FList.Root() || Node->TreeList() != &FList)
        return QModelIndex();
    return createIndex(Node->Index(), Column, const_cast<TTreeListNode *>(Node));
}

// The pointer is read back unchecked, so an index may be used only while its node exists. An
// invalid index gives null, not the root.
TTreeListNode *TTreeListModel::NodeAt(const QModelIndex &Index) const
{
    return Index.isValid() ? static_cast<TTreeListNode *>(Index.internalPointer()) : nullptr;
}

// Calls may be nested; the outermost pair causes a single reset. While the count is above zero the
// notifications below stay silent, because Qt does not allow row signals inside a reset.
void TTreeListModel::BeginUpdate()
{
    if (FUpdating++ == 0)
        beginResetModel();
}

void TTreeListModel::EndUpdate()
{
    // A surplus call finds the count at zero and does nothing.
    if (FUpdating > 0 && --FUpdating == 0)
        endResetModel();
}

QModelIndex TTreeListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= FColumnCount || row < 0)
        return QModelIndex();
    const TTreeListNode *owner = parent.isValid() ? NodeAt(parent) : FList.Root();
    // A null from Items becomes an invalid index.
    TTreeListNode *node = owner ? owner->Items(row) : nullptr;
    return node ? createIndex(row, column, node) : QModelIndex();
}

QModelIndex TTreeListModel::parent(const QModelIndex &child) const
{
    const TTreeListNode *node = NodeAt(child);
    // Parents are reported in column 0, the column that carries children. The parent of a
    // top-level node is the root, for which IndexOf gives the invalid index.
    return node ? IndexOf(node->Parent()) : QModelIndex();
}

int TTreeListModel::rowCount(const QModelIndex &parent) const
{
    // Children hang on column 0 alone, so an index in another column has none.
    if (parent.column() > 0)
        return 0;
    const TTreeListNode *node = parent.isValid() ? NodeAt(parent) : FList.Root();
    return node ? node->Count() : 0;
}

int TTreeListModel::columnCount(const QModelIndex &) const
{
    return FColumnCount;
}

QVariant TTreeListModel::data(const QModelIndex &index, int role) const
{
    const TTreeListNode *node = NodeAt(index);
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return node->Texts(index.column());
    case Qt::DecorationRole:
        // Icons belong to trees with a single column; with more columns the first one stays free
        // of them.
        return index.column() == 0 && FColumnCount == 1 ? StruktureIcon(node->ImageIndex())
                                                        : QVariant();
    default:
        return QVariant();
    }
}

QModelIndex TTreeListModel::parentIndex(TTreeListNode *Parent) const
{
    return IndexOf(Parent);
}

// Has to be followed by NodeInserted with the update count unchanged in between, or Qt's begin and
// end calls would no longer pair up. The removal methods follow the same rule.
void TTreeListModel::NodeAboutToBeInserted(TTreeListNode *Parent, int Index)
{
    if (!FUpdating)
        beginInsertRows(parentIndex(Parent), Index, Index);
}

void TTreeListModel::NodeInserted(TTreeListNode *, int)
{
    if (!FUpdating)
        endInsertRows();
}

void TTreeListModel::NodeAboutToBeRemoved(TTreeListNode *Parent, int Index)
{
    if (!FUpdating)
        beginRemoveRows(parentIndex(Parent), Index, Index);
}

void TTreeListModel::NodeRemoved(TTreeListNode *, int)
{
    if (!FUpdating)
        endRemoveRows();
}

// Reports the text over all columns, then the expanded and visible states, which Qt's model
// interface does not cover and the view takes from the two extra signals.
void TTreeListModel::NodeChanged(TTreeListNode *Node)
{
    if (FUpdating)
        return;
    const QModelIndex at = IndexOf(Node);
    emit dataChanged(at, IndexOf(Node, FColumnCount - 1));
    emit ExpandedChanged(at, Node->Expanded());
    emit VisibleChanged(at, Node->Visible());
}

void TTreeListModel::ChildrenReordered(TTreeListNode *)
{
    if (FUpdating)
        return;
    // The nodes stay the same objects, so every persistent index follows its node.
    emit layoutAboutToBeChanged();
    // Fetched after the signal above, since views and selections may create persistent indexes in
    // response to it. The stored pointers still name the right nodes even though the rows have
    // changed.
    const QModelIndexList old = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(old.size());
    for (const QModelIndex &index : old)
        moved.append(IndexOf(NodeAt(index)));
    changePersistentIndexList(old, moved);
    emit layoutChanged();
}

TCheckListItemTree::TCheckListItemTree(QWidget *parent)
    : QTreeView(parent)
    , FModel(new TTreeListModel(FNodes, this))
{
    setModel(FModel);
    setFrameShape(QFrame::NoFrame);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideRight);
    header()->setStretchLastSection(true);
    connect(FModel, &TTreeListModel::ExpandedChanged, this,
        [this](const QModelIndex &index, bool expanded) { setExpanded(index, expanded); });
    connect(FModel, &TTreeListModel::VisibleChanged, this,
        [this](const QModelIndex &index, bool visible) {
            // The root gives an invalid index and has no row to hide.
            if (index.isValid())
                setRowHidden(index.row(), index.parent(), !visible);
        });
    // The view shows new rows by default, so those whose node is invisible are hidden as they
    // arrive.
    connect(FModel, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex &parent, int first, int last) {
            for (int row = first; row <= last; ++row) {
                const TTreeListNode *node = FModel->NodeAt(FModel->index(row, 0, parent));
                if (node && !node->Visible())
                    setRowHidden(row, parent, true);
            }
        });
    // A reset makes the view forget expanded and hidden rows. This connection is made after
    // setModel, so it runs after the view's own reset handling and its result stays.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { applyExpansion({}); });
}

TCheckListItemTree::~TCheckListItemTree()
{
    // The model refers to the nodes; it goes first.
    setModel(nullptr);
    // Left to its QObject parent, the model would be deleted after the member FNodes, while its
    // destructor still calls the list.
    delete FModel;
}

void TCheckListItemTree::BeginUpdate()
{
    FModel->BeginUpdate();
}

void TCheckListItemTree::EndUpdate()
{
    FModel->EndUpdate();
}

// Carries the nodes' states over to the view for everything under parent. It also goes into
// collapsed nodes, so their children are right once they open. It hides rows but shows none,
// relying on the reset having cleared the hidden ones.
void TCheckListItemTree::applyExpansion(const QModelIndex &parent)
{
    const int rows = FModel->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = FModel->index(row, 0, parent);
        const TTreeListNode *node = FModel->NodeAt(index);
        if (node && !node->Visible())
            setRowHidden(row, parent, true);
        if (node && node->HasChildren()) {
            setExpanded(index, node->Expanded());
            applyExpansion(index);
        }
    }
}

TTreeListNode *TCheckListItemTree::FocusedNode() const
{
    return FModel->NodeAt(currentIndex());
}

void TCheckListItemTree::SetFocusedNode(TTreeListNode *Node)
{
    // Uses the last column, the data cell. A null node gives an invalid index, which clears the
    // focus.
    const QModelIndex index = FModel->IndexOf(Node, FModel->columnCount({}) - 1);
    setCurrentIndex(index);
    if (index.isValid())
        scrollTo(index);
}

TTreeListNode *TCheckListItemTree::NodeAt(const QPoint &ViewportPos) const
{
    return FModel->NodeAt(indexAt(ViewportPos));
}

// Without a callback each row may take the focus. Callers check the index first, as an invalid one
// would pass null to the callback.
bool TCheckListItemTree::canFocus(const QModelIndex &index) const
{
    return !OnCanFocusNode || OnCanFocusNode(FModel->NodeAt(index));
}

QPoint TCheckListItemTree::cellOffset(const QModelIndex &index, const QPoint &ViewportPos) const
{
    // Clicks are reported relative to the cell: a press at (150, 75) in a cell at (30, 60) becomes
    // (120, 15).
    return ViewportPos - visualRect(index).topLeft();
}

QModelIndex TCheckListItemTree::moveCursor(
    CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Keys skip the rows that may not take the focus.
    const QModelIndex start = currentIndex();
    QModelIndex index = QTreeView::moveCursor(cursorAction, modifiers);
    for (int guard = 0; index.isValid() && !canFocus(index) && guard < 10000; ++guard) {
        // The base class moves from the current index, so each skipped row is made current for a
        // moment to get the step beyond it.
        setCurrentIndex(index);
        const QModelIndex next = QTreeView::moveCursor(cursorAction, modifiers);
        // No further movement means the edge of the tree is reached; the guard count bounds the
        // loop in case the keys run in a circle.
        if (next == index)
            break;
        index = next;
    }
    // Undone before returning, because the view itself moves to the index this method gives back.
    // If no row beyond can take the focus, that is the old position.
    setCurrentIndex(start);
    return index.isValid() && canFocus(index) ? index : start;
}

void TCheckListItemTree::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    FPressPos = event->position().toPoint();
    // Recorded before the focus test, so a row that cannot be focused can still be dragged or
    // clicked.
    FPressNode = FModel->NodeAt(index);
    if (index.isValid() && !canFocus(index)) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

// Starts a drag once the left button has moved far enough from the press; until then the base
// class handles the movement.
void TCheckListItemTree::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !FPressNode || !dragEnabled()
        || (event->position().toPoint() - FPressPos).manhattanLength()
            < QApplication::startDragDistance()) {
        QTreeView::mouseMoveEvent(event);
        return;
    }
    TTreeListNode *dragged = FPressNode;
    // Cleared so that one press starts one drag at most and its release does not count as a click.
    FPressNode = nullptr;
    if (!BeginDragging(dragged))
        return;
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    // The data is empty and serves as a type mark; the node itself is remembered in
    // FDraggedForDrop.
    mime->setData(QStringLiteral("application/x-zok-checklist-entry"), QByteArray());
    drag->setMimeData(mime);
    // Returns after the drop or the cancel, so dropEvent runs inside this call and still finds the
    // recorded node. EndDragging must therefore come after it.
    drag->exec(Qt::MoveAction);
    EndDragging();
}

bool TCheckListItemTree::BeginDragging(TTreeListNode *Node)
{
    // The callback can refuse the drag; then nothing is recorded and EndDragging is not needed.
    if (!Node || (OnBeginDragNode && !OnBeginDragNode(Node)))
        return false;
    FDraggedForDrop = Node;
    return true;
}

void TCheckListItemTree::EndDragging()
{
    // The state is emptied before the callback, which therefore already sees the drag as over.
    FDraggedForDrop = nullptr;
    FDropTarget = nullptr;
    FDropMode = ndiNone;
    if (OnEndDrag)
        OnEndDrag();
}

void TCheckListItemTree::mouseReleaseEvent(QMouseEvent *event)
{
    TTreeListNode *pressed = FPressNode;
    FPressNode = nullptr;
    QTreeView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // A click counts when press and release hit the same node and the release is in the last
    // column. The base class has handled the release by then.
    if (event->button() == Qt::LeftButton && OnDataClick && pressed
        && pressed == FModel->NodeAt(index) && index.column() == FModel->columnCount({}) - 1)
        OnDataClick(pressed, cellOffset(index, event->position().toPoint()));
}

void TCheckListItemTree::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A handled double click in the data column does not reach the base class; one elsewhere does.
    if (OnDataDblClick && index.isValid() && index.column() == FModel->columnCount({}) - 1) {
        OnDataDblClick(FModel->NodeAt(index), cellOffset(index, event->position().toPoint()));
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void TCheckListItemTree::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    // Return and the full stop go to the page instead of the view; other keys keep their usual
    // effect.
    if (OnKeyChar && text.size() == 1
        && (text.at(0) == QLatin1Char('\r') || text.at(0) == QLatin1Char('.'))) {
        OnKeyChar(text.at(0));
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

TcxNodeDragInfoState TCheckListItemTree::GetDropMode(
    TTreeListNode *Target, const QPoint &ViewportPos) const
{
    if (!Target || !OnGetDropMode)
        return ndiNone;
    // The row is split at its middle: with a top of 100 and a height of 20 the centre is 109, so y
    // = 108 is the upper half and y = 109 the lower.
    const QRect rect = visualRect(FModel->IndexOf(Target));
    const TCheckListDropPosition half
        = ViewportPos.y() < rect.center().y() ? dmUpperHalf : dmLowerHalf;
    return OnGetDropMode(Target, half);
}

bool TCheckListItemTree::MoveDropped(
    TTreeListNode *Dragged, TTreeListNode *Target, TcxNodeDragInfoState Mode)
{
    if (!Dragged || !Target || Dragged == Target)
        return false;
    switch (Mode) {
    case ndiInsertBefore:
        return Dragged->MoveTo(Target, tlamInsert);
    case ndiInsertAfter:
        // Inserting after a node means inserting before its next sibling, or adding at the end if
        // there is none. If that sibling is the dragged node it is already in place, which counts
        // as success without a move.
        if (TTreeListNode *next = Target->GetNextSibling())
            return next == Dragged || Dragged->MoveTo(next, tlamInsert);
        return Dragged->MoveTo(Target, tlamAdd);
    case ndiAddChild:
        return Dragged->MoveTo(Target, tlamAddChild);
    case ndiNone:
        break;
    }
    return false;
}

// Runs a whole drag in one call, with the same callbacks but without mouse events. Returns the
// mode carried out, or ndiNone if nothing was moved. OnEndDrag follows whenever the start was
// allowed, even if the move failed.
TcxNodeDragInfoState TCheckListItemTree::DragTo(
    TTreeListNode *Dragged, TTreeListNode *Target, TCheckListDropPosition Position)
{
    TcxNodeDragInfoState mode = ndiNone;
    if (!OnBeginDragNode || OnBeginDragNode(Dragged)) {
        if ((!OnDragOver || OnDragOver(Target)) && OnGetDropMode && Target != Dragged)
            mode = OnGetDropMode(Target, Position);
        if (mode != ndiNone && MoveDropped(Dragged, Target, mode)) {
            if (OnDragDrop)
                OnDragDrop();
        } else {
            mode = ndiNone;
        }
        if (OnEndDrag)
            OnEndDrag();
    }
    return mode;
}

void TCheckListItemTree::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->source() == this || FDraggedForDrop)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCheckListItemTree::dragMoveEvent(QDragMoveEvent *event)
{
    // Cleared on each movement, so leaving a valid target for an invalid one cannot leave the old
    // target behind for the drop.
    FDropTarget = nullptr;
    FDropMode = ndiNone;
    if (event->source() != this && !FDraggedForDrop) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    TTreeListNode *target = NodeAt(pos);
    if (target && (!OnDragOver || OnDragOver(target)))
        FDropMode = GetDropMode(target, pos);
    if (FDropMode != ndiNone) {
        FDropTarget = target;
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TCheckListItemTree::dropEvent(QDropEvent *event)
{
    // Taken into locals and cleared first, so the members are already empty when the move and
    // OnDragDrop run.
    TTreeListNode *target = FDropTarget;
    const TcxNodeDragInfoState mode = FDropMode;
    FDropTarget = nullptr;
    FDropMode = ndiNone;
    // The dragged node is the one the page recorded at the start; the page moves nothing else.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    if (target && OnDragDrop && FDraggedForDrop)
        if (MoveDropped(FDraggedForDrop, target, mode))
            OnDragDrop();
}

void TCheckListItemTree::resizeEvent(QResizeEvent *event)
{
    // The viewport has its new size already: the page measures first, so that the rows the
    // view lays out now are measured once, at the new width.
    if (OnResized)
        OnResized();
    QTreeView::resizeEvent(event);
}

// A visible tree is laid out at once, so positions are right for the code that follows; a hidden
// one can wait for the event loop.
void TCheckListItemTree::RelayoutRows()
{
    if (isVisible())
        doItemsLayout();
    else
        scheduleDelayedItemsLayout();
}

// QTreeView calls this for a row's indent before it paints the cell beside it, the order needed by
// a handler that records lines for that cell.
void TCheckListItemTree::drawBranches(
    QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    if (OnDrawIndentCell)
        OnDrawIndentCell(*painter, rect, index);
    else
        QTreeView::drawBranches(painter, rect, index);
}

} // namespace checklists
