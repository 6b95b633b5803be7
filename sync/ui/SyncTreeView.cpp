/*
 * Turns the view's mouse and keyboard input into calls on the tree and on its delegate. A press
 * arms FPressInside; the release reads both flags, clears them and reports a click only for an
 * armed left button that no double click has claimed. The base class handles press, release and
 * double click before the tree is told, so the tree's handlers find the selection already updated.
 * The delegate may be absent, so each use tests for it first.
 */
#include "sync/ui/SyncTreeView.h"

#include "sync/ui/SyncCompareTree.h"
#include "sync/ui/SyncTreeDelegate.h"
#include "sync/ui/SyncTreeGuard.h"

#include <QMouseEvent>

namespace synchronisation {

TSyncTreeView::TSyncTreeView(TSyncCompareTree &Tree, QWidget *Parent)
    : QTreeView(Parent)
    , FTree(Tree)
{
    setMouseTracking(true);
}

void TSyncTreeView::LayoutNow()
{
    executeDelayedItemsLayout();
}

void TSyncTreeView::keyboardSearch(const QString &Search)
{
    TreeGuarded("TSyncTreeView.keyboardSearch", [&] {
        // The search reads the column of the current cell: keep it on the names.
        const QModelIndex current = currentIndex();
        // NoUpdate moves only the current cell and leaves the selected rows as they are.
        if (current.isValid() && current.column() != TSyncCompareTree::colName)
            selectionModel()->setCurrentIndex(
                current.siblingAtColumn(TSyncCompareTree::colName), QItemSelectionModel::NoUpdate);
        QTreeView::keyboardSearch(Search);
    });
}

void TSyncTreeView::setHot(const QPoint &Point)
{
    if (!FTree.Delegate())
        return;
    // A point that hits no column gives -1, so the delegate marks no cell as hot.
    const TSyncTreeHit hit = FTree.HitTest(Point);
    FTree.Delegate()->SetHotCell(hit.Node, hit.AtColumn ? hit.Column : -1);
}

void TSyncTreeView::mousePressEvent(QMouseEvent *Event)
{
    TreeGuarded("TSyncTreeView.mousePressEvent", [&] {
        FPressInside = true;
        FSwallowRelease = false;
        const TSyncTreeHit hit = FTree.HitTest(Event->position().toPoint());
        if (FTree.Delegate())
            FTree.Delegate()->SetPressedCell(hit.Node, hit.AtColumn ? hit.Column : -1);
        QTreeView::mousePressEvent(Event);
    });
}

void TSyncTreeView::mouseReleaseEvent(QMouseEvent *Event)
{
    TreeGuarded("TSyncTreeView.mouseReleaseEvent", [&] {
        if (FTree.Delegate())
            FTree.Delegate()->SetPressedCell(nullptr, -1);
        QTreeView::mouseReleaseEvent(Event);
        viewport()->update();
        // Decided and cleared before Click runs, so events that arrive while Click is still
        // working start from clean flags.
        const bool click = FPressInside && !FSwallowRelease && Event->button() == Qt::LeftButton;
        FPressInside = false;
        FSwallowRelease = false;
        if (click)
            FTree.Click(FTree.HitTest(Event->position().toPoint()));
    });
}

void TSyncTreeView::mouseDoubleClickEvent(QMouseEvent *Event)
{
    TreeGuarded("TSyncTreeView.mouseDoubleClickEvent", [&] {
        QTreeView::mouseDoubleClickEvent(Event);
        // Set after the base call on purpose: Qt may treat a double click on another item as a
        // press and call mousePressEvent, which clears this flag and arms FPressInside.
        FSwallowRelease = true;
        if (Event->button() == Qt::LeftButton)
            FTree.DblClick(FTree.HitTest(Event->position().toPoint()));
    });
}

void TSyncTreeView::mouseMoveEvent(QMouseEvent *Event)
{
    TreeGuarded("TSyncTreeView.mouseMoveEvent", [&] {
        setHot(Event->position().toPoint());
        QTreeView::mouseMoveEvent(Event);
        viewport()->update();
    });
}

void TSyncTreeView::leaveEvent(QEvent *Event)
{
    if (FTree.Delegate())
        FTree.Delegate()->SetHotCell(nullptr, -1);
    QTreeView::leaveEvent(Event);
}

} // namespace synchronisation
