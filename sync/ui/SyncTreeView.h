#pragma once

#include <QTreeView>

// The comparison tree's view `cxTreeList1`: a QTreeView that hands its clicks and double
// clicks, with where they hit, to the tree, and tells the delegate which cell is hot or
// pressed. A double click is one gesture: the release that ends it is no further click.
// Typing selects the next row whose name starts with the typed text.
namespace synchronisation {

class TSyncCompareTree;

class TSyncTreeView : public QTreeView
{
public:
    TSyncTreeView(TSyncCompareTree &Tree, QWidget *Parent);

    // Lays out the rows now (after a re-attach, before the scroll position is restored).
    void LayoutNow();
    // Typing searches the names, whichever column the focus is in.
    void keyboardSearch(const QString &Search) override;

protected:
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void leaveEvent(QEvent *Event) override;

private:
    void setHot(const QPoint &Point);

    TSyncCompareTree &FTree;
    bool FPressInside = false;
    bool FSwallowRelease = false;
};

} // namespace synchronisation
