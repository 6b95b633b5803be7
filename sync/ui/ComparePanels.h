#pragma once

#include <QFrame>
#include <QMargins>

#include <functional>
#include <vector>

namespace synchronisation {

// A panel that stacks its items from the top, each at a fixed height with its margins, and
// gives the room below them to its filling items (at most one is expected). Hidden items take
// no room. Items are not owned: they are children of the panel and leave it with their parent.
class TCompareStackPanel : public QFrame
{
public:
    explicit TCompareStackPanel(QWidget *Parent);

    void AddTop(QWidget *Item, const QMargins &Margins, int Height);
    void AddFill(QWidget *Item, const QMargins &Margins);
    void Remove(QWidget *Item);
    void Relayout();

protected:
    void resizeEvent(QResizeEvent *Event) override;
    void childEvent(QChildEvent *Event) override;

private:
    struct TItem
    {
        QWidget *Widget;
        QMargins Margins;
        int Height; // -1: fills
    };
    std::vector<TItem> FItems;
};

// The bar between the local column and the toggles: dragging it sets the local column's
// width, which stays at least MinSize, as does the room left for the other column.
class TCompareSplitter : public QWidget
{
public:
    TCompareSplitter(QWidget *Parent, int MinSize, std::function<int()> CurrentWidth,
        std::function<int()> AvailableWidth, std::function<void(int)> Moved);

protected:
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;

private:
    int FMinSize;
    std::function<int()> FCurrentWidth;
    std::function<int()> FAvailableWidth;
    std::function<void(int)> FMoved;
    bool FDragging = false;
    int FStartX = 0;
    int FStartWidth = 0;
};

} // namespace synchronisation
