/*
 * Draws a balloon with a tip on its top edge and shows one content widget inside it. Popup takes
 * the content in, sizes the window round it, places it under the target and stores the tip's x,
 * which paintEvent then draws from. SetPopupControl must come first: without content or owner,
 * Popup shows nothing.
 */
#include "platform/widgets/CalloutPopup.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace platform::widgets {

namespace {
constexpr int TipHeight = 10;
constexpr int Margin = 2;
} // namespace

CalloutPopup::CalloutPopup(QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(Margin, TipHeight + Margin, Margin, Margin);
}

void CalloutPopup::SetPopupControl(QWidget *content)
{
    FContent = content;
}

void CalloutPopup::Popup(QWidget *Owner, const QRect &Target)
{
    if (!FContent || !Owner)
        return;
    FContent->setParent(this);
    FContent->adjustSize();
    FContent->move(Margin, TipHeight + Margin);
    FContent->show();
    const QSize size(FContent->width() + 2 * Margin, FContent->height() + TipHeight + 2 * Margin);
    resize(size);
    const QPoint tip = Owner->mapToGlobal(QPoint(Target.center().x(), Target.bottom()));
    QPoint topLeft(tip.x() - size.width() / 4, tip.y());
    if (const QScreen *screen = Owner->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner qMax keeps the bounds in order when the balloon is wider than the screen; its
        // left edge then stays on screen.
        topLeft.setX(
            qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() - size.width())));
    }
    // Follows the shift made above: a tip at 500 with the balloon moved to 420 gives 80, so it
    // still points at the target.
    FTipX = qBound(12, tip.x() - topLeft.x(), size.width() - 12);
    move(topLeft);
    show();
}

void CalloutPopup::ClosePopup()
{
    hide();
}

void CalloutPopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF body(0.5, TipHeight + 0.5, width() - 1.0, height() - TipHeight - 1.0);
    path.addRoundedRect(body, 4, 4);
    QPainterPath tip;
    tip.moveTo(FTipX - 8, TipHeight + 1);
    tip.lineTo(FTipX, 0.5);
    tip.lineTo(FTipX + 8, TipHeight + 1);
    tip.closeSubpath();
    // The tip's base overlaps the body by half a pixel, so the union has one outline with no line
    // between them.
    path = path.united(tip);
    painter.setPen(QColor(0x8a, 0x8a, 0x8a));
    painter.setBrush(QColor(0xff, 0xff, 0xe8));
    painter.drawPath(path);
}

void CalloutPopup::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    emit Hidden();
}

void CalloutPopup::mousePressEvent(QMouseEvent *event)
{
    // A click on the balloon itself closes it too; outside clicks close the popup anyway.
    QFrame::mousePressEvent(event);
    hide();
}

} // namespace platform::widgets
