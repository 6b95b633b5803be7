/*
 * Provides a panel that stacks widgets and a bar that is dragged to change a column's width. The
 * panel keeps a list of entries and places them all again whenever the list or its size changes.
 * The bar moves nothing itself: it asks for widths and reports the wanted one through the
 * callbacks given to it.
 */
#include "sync/ui/ComparePanels.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace synchronisation {

TCompareStackPanel::TCompareStackPanel(QWidget *Parent)
    : QFrame(Parent)
{
}

void TCompareStackPanel::AddTop(QWidget *Item, const QMargins &Margins, int Height)
{
    FItems.push_back({ Item, Margins, Height });
    Relayout();
}

void TCompareStackPanel::AddFill(QWidget *Item, const QMargins &Margins)
{
    FItems.push_back({ Item, Margins, -1 });
    Relayout();
}

void TCompareStackPanel::Remove(QWidget *Item)
{
    std::erase_if(FItems, [Item](const TItem &Entry) { return Entry.Widget == Item; });
    Relayout();
}

// Runs in two passes so that a filling item gets the room below all fixed ones, even if it was
// added before them. Call it after showing or hiding an item, since visibility is read only here.
void TCompareStackPanel::Relayout()
{
    const QRect area = contentsRect();
    int top = area.top();
    for (const TItem &item : FItems) {
        if (item.Height < 0 || item.Widget->isHidden())
            continue;
        top += item.Margins.top();
        item.Widget->setGeometry(area.left() + item.Margins.left(), top,
            std::max(0, area.width() - item.Margins.left() - item.Margins.right()), item.Height);
        top += item.Height + item.Margins.bottom();
    }
    for (const TItem &item : FItems) {
        if (item.Height >= 0 || item.Widget->isHidden())
            continue;
        const int y = top + item.Margins.top();
        // QRect's bottom() is the last row inside, hence the + 1. In an area from 0 with height
        // 100, a fixed item of 24 with margins of 4 above and below leaves top at 32, and a fill
        // without margins gets 68.
        item.Widget->setGeometry(area.left() + item.Margins.left(), y,
            std::max(0, area.width() - item.Margins.left() - item.Margins.right()),
            std::max(0, area.bottom() + 1 - item.Margins.bottom() - y));
    }
}

void TCompareStackPanel::resizeEvent(QResizeEvent *Event)
{
    QFrame::resizeEvent(Event);
    Relayout();
}

void TCompareStackPanel::childEvent(QChildEvent *Event)
{
    // A child freed elsewhere leaves the stack with it.
    if (Event->removed())
        std::erase_if(FItems, [child = Event->child()](const TItem &Entry) {
            // A child being destroyed may be no more than a QObject by now, so the stored pointer
            // is converted and only addresses are compared.
            return static_cast<QObject *>(Entry.Widget) == child;
        });
    QFrame::childEvent(Event);
}

TCompareSplitter::TCompareSplitter(QWidget *Parent, int MinSize, std::function<int()> CurrentWidth,
    std::function<int()> AvailableWidth, std::function<void(int)> Moved)
    : QWidget(Parent)
    , FMinSize(MinSize)
    , FCurrentWidth(std::move(CurrentWidth))
    , FAvailableWidth(std::move(AvailableWidth))
    , FMoved(std::move(Moved))
{
    setCursor(Qt::SplitHCursor);
}

void TCompareSplitter::mousePressEvent(QMouseEvent *Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    FDragging = true;
    FStartX = int(Event->globalPosition().x());
    // Position and width are frozen at the press; each move is measured from them, so clamped or
    // rounded steps do not add up.
    FStartWidth = FCurrentWidth();
}

void TCompareSplitter::mouseMoveEvent(QMouseEvent *Event)
{
    if (!FDragging)
        return;
    const int wanted = FStartWidth + int(Event->globalPosition().x()) - FStartX;
    // The upper bound never falls below FMinSize, as std::clamp needs ordered bounds. With a
    // minimum of 100, 500 available allows 100 to 400, while 150 available pins the width at 100.
    const int most = std::max(FMinSize, FAvailableWidth() - FMinSize);
    FMoved(std::clamp(wanted, FMinSize, most));
}

void TCompareSplitter::mouseReleaseEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton)
        FDragging = false;
}

void TCompareSplitter::paintEvent(QPaintEvent *)
{
    // A grip of dots in the middle of the bar.
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Mid));
    const int x = width() / 2 - 1;
    // Seven dots in steps of 4 pixels, from 12 above the middle to 12 below it.
    for (int i = -3; i <= 3; ++i)
        painter.drawRect(x, height() / 2 + i * 4, 2, 2);
}

} // namespace synchronisation
