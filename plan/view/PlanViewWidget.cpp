/*
 * Puts the plan control on screen as a Qt widget: Qt events are translated and passed to FCad, and
 * callbacks set on FCad come back as repaints, scroll bar updates and pointer moves. FShowFeedback
 * decides what a paint does: while it is set, the control's surface is normally copied as it
 * stands; while it is clear, the plan is painted anew first. The control reports drawing on its
 * surface through SurfaceChanged, which leads to presentFeedback. FCad is held by reference and
 * must outlive the widget.
 */
#include "plan/view/PlanViewWidget.h"

#include "plan/document/ZokCad.h"
#include "plan/view/PlanViewKeys.h"
#include "plan/view/PlanViewMouse.h"
#include "platform/rtl/MathUtils.h"

#include <QCursor>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <exception>

Q_LOGGING_CATEGORY(lcPlanView, "zok.plan.view", QtWarningMsg)

namespace plan {

namespace {

// The real system pointer. The view reaches the pointer through the PointerService interface, so
// another implementation can be handed to its constructor.
class SystemPointer : public PointerService
{
public:
    QPoint pos() const override { return QCursor::pos(); }
    void setPos(const QPoint &screenPos) override { QCursor::setPos(screenPos); }
};

// Runs an event handler's work; a failure is logged and goes no further than the handler.
template <typename F> void guarded(const char *where, F &&work)
{
    // Qt does not support exceptions passing through its event loop. The work ends at the throw,
    // but the handler's statements after guarded still run, so values they use need a sensible
    // start value.
    try {
        work();
    } catch (const std::exception &e) {
        qCWarning(lcPlanView, "%s: %s", where, e.what());
    } catch (...) {
        qCWarning(lcPlanView, "%s: unknown failure", where);
    }
}

} // namespace

Qt::CursorShape CursorShapeOf(TCursor ACursor)
{
    switch (ACursor) {
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
        return Qt::SizeVerCursor;
    case crSizeWE:
        return Qt::SizeHorCursor;
    case crVSplit:
        return Qt::SplitVCursor;
    case crHSplit:
        return Qt::SplitHCursor;
    case crHourGlass:
        return Qt::WaitCursor;
    case crNone:
        return Qt::BlankCursor;
    case crDefault:
        break;
    }
    return Qt::ArrowCursor;
}

std::unique_ptr<PointerService> SystemPointerService()
{
    return std::make_unique<SystemPointer>();
}

PlanViewWidget::PlanViewWidget(
    TZokCad &ACad, QWidget *parent, std::unique_ptr<PointerService> pointer)
    : QWidget(parent)
    , FCad(ACad)
    , FPointer(std::move(pointer))
    , FHorzScroller(new QScrollBar(Qt::Horizontal, this))
    , FVertScroller(new QScrollBar(Qt::Vertical, this))
    , FHQPaintTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("ZokCad"));
    FHorzScroller->setObjectName(QStringLiteral("FHorzScroller"));
    FVertScroller->setObjectName(QStringLiteral("FVertScroller"));
    // Qt then skips erasing the background, which means paintEvent has to cover the widget itself;
    // it does so with the control's surface image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // Without tracking, Qt sends moves only while a button is held, and the pointer position that
    // moveCursorTo starts from would go stale.
    setMouseTracking(true);
    // Right presses stay with the control, which shows the host's menus itself.
    setContextMenuPolicy(Qt::PreventContextMenu);
    FCad.MouseHost = &FPopUps;

    FHQPaintTimer->setObjectName(QStringLiteral("HQPaintTimer"));
    // Starting a running timer restarts it, so a burst of requests ends in one timeout, 20 ms
    // after the last of them.
    FHQPaintTimer->setSingleShot(true);
    FHQPaintTimer->setInterval(20);
    connect(FHQPaintTimer, &QTimer::timeout, this, [this] {
        guarded("HQPaintTimerTimer", [this] {
            FCad.HQPaintTimerTimer();
            FShowFeedback = false;
            update();
        });
    });
    FCad.OnHQPaintTimerChanged = [this](bool enabled) {
        if (enabled)
            FHQPaintTimer->start();
        else
            FHQPaintTimer->stop();
    };
    connect(FHorzScroller, &QScrollBar::valueChanged, this,
        [this](int pos) { guarded("HorzScrollerScroll", [&] { HorzScrollerScroll(pos); }); });
    connect(FVertScroller, &QScrollBar::valueChanged, this,
        [this](int pos) { guarded("VertScrollerScroll", [&] { VertScrollerScroll(pos); }); });
    // The control's pointer and its requests to show a paint at once.
    FCad.OnCursorChanged = [this] { setCursor(CursorShapeOf(FCad.Cursor())); };
    // repaint() paints before it returns, unlike update(), which queues. The flag is cleared first
    // so that this paint draws the plan and not just the old surface.
    FCad.OnRepaint = [this] {
        FShowFeedback = false;
        repaint();
    };
    // The preview-loading mode shows or hides the scroll bars.
    FCad.OnScrollBarsChanged = [this] { UpdateScrollBars(); };
    // Typed coordinates applied by the Enter key move the pointer there.
    FCad.OnMoveCursorTo = [this](bool AHorizontal, int AKind, double AValue) {
        if (AHorizontal)
            MoveCursorToX(AKind, AValue);
        else
            MoveCursorToY(AKind, AValue);
    };
    setCursor(CursorShapeOf(FCad.Cursor()));
    // The control gets its size before the scroll bars are laid out, since their ranges are read
    // from it.
    FCad.SetClientSize(width(), height());
    UpdateScrollBars();
}

PlanViewWidget::~PlanViewWidget()
{
    // These callbacks capture this widget and would dangle in the control, which lives on.
    FCad.OnHQPaintTimerChanged = nullptr;
    FCad.OnCursorChanged = nullptr;
    FCad.OnRepaint = nullptr;
    FCad.OnScrollBarsChanged = nullptr;
    FCad.OnMoveCursorTo = nullptr;
    // Another host may have been set since the constructor ran; that one is left in place.
    if (FCad.MouseHost == &FPopUps)
        FCad.MouseHost = nullptr;
}

void PlanViewWidget::UpdateScrollBars()
{
    // A size of 0 hides both bars. In a view of 800 by 600 with size 17, the horizontal bar lies
    // at y 583 and is 783 wide, the vertical one at x 783 and 583 high, which leaves the corner
    // free. The lower bound of 0 avoids negative lengths in a tiny view.
    const int s = FCad.GetScrollBarSize();
    const bool shown = s > 0;
    FHorzScroller->setVisible(shown);
    FVertScroller->setVisible(shown);
    FHorzScroller->setGeometry(0, height() - s, std::max(width() - s, 0), s);
    FVertScroller->setGeometry(width() - s, 0, s, std::max(height() - s, 0));
    const auto sync = [](QScrollBar *bar, const TScrollRange &range) {
        // Unblocked, setRange and setValue would emit valueChanged, which scrolls the control and
        // ends up here again through quickRepaint. The range goes in before the value because
        // QScrollBar clamps a value to its current range.
        const QSignalBlocker block(bar);
        bar->setRange(range.Min, range.Max);
        bar->setSingleStep(range.SmallChange);
        bar->setValue(range.Position);
    };
    sync(FHorzScroller, FCad.HorzScroller());
    sync(FVertScroller, FCad.VertScroller());
}

void PlanViewWidget::quickRepaint()
{
    // The mode has to be set before repaint(), which runs paintEvent, and with it the control's
    // Paint, before returning.
    FCad.FPaintMode = 1;
    UpdateScrollBars();
    FShowFeedback = false;
    repaint();
}

void PlanViewWidget::HorzScrollerScroll(int ScrollPos)
{
    // The other axis is handed back its present value, so only this one scrolls.
    FCad.SetTopLeft(ScrollPos, FCad.TopLeft().y());
    quickRepaint();
}

void PlanViewWidget::VertScrollerScroll(int ScrollPos)
{
    FCad.SetTopLeft(FCad.TopLeft().x(), ScrollPos);
    quickRepaint();
}

void PlanViewWidget::ZoomInByWheel()
{
    // wheelEvent has set wrldPt to the plan point under the pointer before this call. Zooming out
    // divides by the same factor, so one step in and one step out cancel apart from float
    // rounding.
    FCad.SetZoomKeepingPoint(float(FCad.Zoom() * FCad.ZoomChangeFactor));
    quickRepaint();
}

void PlanViewWidget::ZoomOutByWheel()
{
    FCad.SetZoomKeepingPoint(float(FCad.Zoom() / FCad.ZoomChangeFactor));
    quickRepaint();
}

// False only clears MyFocus; the keyboard focus in Qt stays where it is.
void PlanViewWidget::SetFocus(bool AValue)
{
    if (AValue)
        setFocus(Qt::OtherFocusReason);
    MyFocus = AValue;
}

void PlanViewWidget::paintEvent(QPaintEvent *)
{
    guarded("Paint", [this] {
        // Mouse feedback lies on the surface; only exposure, resizing and the control's
        // repaint requests paint the plan again.
        if (!FShowFeedback || FCad.ControlSurface().size() != QSize(FCad.Width(), FCad.Height()))
            FCad.Paint();
        // Reached only when painting the plan did not throw; after a failure nothing is drawn in
        // this event.
        QPainter painter(this);
        painter.drawImage(0, 0, FCad.ControlSurface());
    });
}

void PlanViewWidget::resizeEvent(QResizeEvent *)
{
    guarded("Resize", [this] {
        FShowFeedback = false;
        // The new size goes to the control first, because UpdateScrollBars reads its ranges back
        // from there.
        FCad.SetClientSize(width(), height());
        UpdateScrollBars();
    });
}

void PlanViewWidget::wheelEvent(QWheelEvent *event)
{
    event->accept();
    const int delta = event->angleDelta().y();
    // A purely horizontal wheel turn has a vertical delta of 0 and would otherwise count as
    // zooming out.
    if (delta == 0)
        return;
    guarded("Wheel", [&] {
        const QPointF p = event->position();
        FCad.wrldPt = FCad.LogicalFromDrawPoint(MyPoint(float(p.x()), float(p.y())));
        if (delta > 0)
            ZoomInByWheel();
        else
            ZoomOutByWheel();
    });
}

void PlanViewWidget::mouseMoveEvent(QMouseEvent *event)
{
    guarded("MouseMove", [&] {
        const QPoint client = event->position().toPoint();
        const QPoint screen = event->globalPosition().toPoint();
        FCad.KeybInpPos = client;
        // The offsets are the view's origin on the screen: screen x 500 at client x 120 gives 380.
        // moveCursorTo uses them to convert between the two.
        FCad.KeybINPosXOffset = screen.x() - client.x();
        FCad.KeybINPosYOffset = screen.y() - client.y();
        FCad.wrldPt = FCad.LogicalFromDrawPoint(MyPoint(float(client.x()), float(client.y())));
        FCad.MouseMove(
            ShiftStateOf(event->buttons(), event->modifiers(), false), client.x(), client.y());
        if (FCad.SurfaceChanged)
            presentFeedback();
    });
}

// Shows what the control has drawn on its surface without painting the plan again. The update is
// queued, so several calls in a row can share one paint.
void PlanViewWidget::presentFeedback()
{
    FShowFeedback = true;
    update();
}

void PlanViewWidget::mousePress(QMouseEvent *event, bool ADouble)
{
    event->accept();
    const auto button = MouseButtonOf(event->button());
    if (!button)
        return;
    guarded("MouseDown", [&] {
        const QPoint client = event->position().toPoint();
        const QPoint screen = event->globalPosition().toPoint();
        FCad.KeybINPosXOffset = screen.x() - client.x();
        FCad.KeybINPosYOffset = screen.y() - client.y();
        // Cleared beforehand so that a set flag afterwards stems from this press and not from
        // earlier drawing.
        FCad.SurfaceChanged = false;
        FCad.MouseDown(*button, ShiftStateOf(event->buttons(), event->modifiers(), ADouble),
            client.x(), client.y());
        // A quick menu's press shows the workspace it drew on.
        if (FCad.SurfaceChanged)
            presentFeedback();
    });
}

void PlanViewWidget::mousePressEvent(QMouseEvent *event)
{
    mousePress(event, false);
}

void PlanViewWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click; the first arrived as a plain press.
    mousePress(event, true);
}

void PlanViewWidget::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const auto button = MouseButtonOf(event->button());
    if (!button)
        return;
    guarded("MouseUp", [&] {
        const QPoint client = event->position().toPoint();
        // On a release Qt's buttons() no longer contains the released button, so the shift state
        // lacks its bit; the control learns it from the first argument.
        FCad.MouseUp(*button, ShiftStateOf(event->buttons(), event->modifiers(), false), client.x(),
            client.y());
    });
}

void PlanViewWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FShowFeedback = false;
}

void PlanViewWidget::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The control knows its new focus state before the queued paint runs.
    FCad.SetFocused(true);
    FShowFeedback = false;
    update();
}

void PlanViewWidget::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    FCad.SetFocused(false);
    FShowFeedback = false;
    update();
}

bool PlanViewWidget::event(QEvent *event)
{
    // The window's shortcuts and dialogs leave these keys to the view.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // triggering a shortcut. The control is not called here; it gets the key in keyPressEvent.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (ViewWantsShortcutKey(key->key(), key->modifiers(), FCad.UseCutCopyInsertShortCuts)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void PlanViewWidget::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    guarded("KeyDown", [&] {
        std::uint16_t key = VirtualKeyOf(event->key(), event->modifiers());
        if (key != 0) {
            FCad.SurfaceChanged = false;
            FCad.KeyDown(key, KeyShiftStateOf(event->key(), event->modifiers(), true));
            UpdateScrollBars();
            // Keys that draw over the last paint (previews, the tree menu, the rubber band).
            if (FCad.SurfaceChanged)
                presentFeedback();
        }
        // This runs for keys without a virtual-key code too, but not when KeyDown has thrown.
        if (isEnabled() && isVisible())
            SetFocus(true);
    });
}

void PlanViewWidget::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
    guarded("KeyUp", [&] {
        std::uint16_t key = VirtualKeyOf(event->key(), event->modifiers());
        FCad.KeyUp(key, KeyShiftStateOf(event->key(), event->modifiers(), false));
    });
}

// Shared by drag enter and drag move; AState tells the control which one it is.
void PlanViewWidget::dragOver(QDropEvent *event, int AState)
{
    // Kept for dragLeaveEvent, since Qt's leave event carries no position.
    FDragPos = event->position().toPoint();
    // Starts as refused, so a failure inside the guarded work turns the drag away.
    bool accept = false;
    guarded("DragOver", [&] {
        // The source lives on the stack for this one call; a pointer to it must not be kept by the
        // control or the host.
        TViewDragSource source(event->mimeData());
        FCad.SurfaceChanged = false;
        FCad.DragOver(&source, FDragPos.x(), FDragPos.y(), TZokCad::TDragState(AState), accept);
        if (FCad.SurfaceChanged)
            presentFeedback();
    });
    // Remembered as the answer that dropEvent gives to Qt.
    FDragAccepted = accept;
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

void PlanViewWidget::dragEnterEvent(QDragEnterEvent *event)
{
    dragOver(event, TZokCad::dsDragEnter);
}

void PlanViewWidget::dragMoveEvent(QDragMoveEvent *event)
{
    dragOver(event, TZokCad::dsDragMove);
}

void PlanViewWidget::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
    guarded("DragOver", [&] {
        // A leave event has no data, so handlers have to expect a null MimeData in this state.
        TViewDragSource source(nullptr);
        bool accept = false;
        FCad.DragOver(&source, FDragPos.x(), FDragPos.y(), TZokCad::dsDragLeave, accept);
    });
    FDragAccepted = false;
    // The plan shows again without what the drag drew over it.
    FShowFeedback = false;
    update();
}

void PlanViewWidget::dropEvent(QDropEvent *event)
{
    const QPoint at = event->position().toPoint();
    // Taken over and cleared before the drop is handled, so that the next drag does not inherit
    // this answer.
    const bool accepted = FDragAccepted;
    FDragAccepted = false;
    guarded("DragDrop", [&] {
        TViewDragSource source(event->mimeData());
        FCad.DragDrop(&source, at.x(), at.y());
    });
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void PlanViewWidget::MoveCursorToX(int AMode, double AValue)
{
    moveCursorTo(true, AMode, AValue);
}

void PlanViewWidget::MoveCursorToY(int AMode, double AValue)
{
    moveCursorTo(false, AMode, AValue);
}

// Moves the pointer along one axis to the page position AValue, in plan metres, and plays the move
// to the control as a mouse event. A target out of view first makes the plan centre on it. One
// calculation serves both axes: own, mouse, offset and size belong to the axis being moved, the
// names with other to the one that stays.
void PlanViewWidget::moveCursorTo(bool AHorizontal, int AMode, double AValue)
{
    // At most one re-centring: after it the pointer moves, or stays where it is when the
    // target is still out of reach (the pointer lies outside the view on the other axis).
    for (int attempt = 0; attempt < 2; ++attempt) {
        const TMyPoint page = FCad.GetPageDimensionInMeter();
        const double limit = AHorizontal ? page.X : page.Y;
        // Written as a negated range test so that NaN is refused as well: comparisons with NaN are
        // false.
        if (!(AValue >= 0 && AValue <= limit) || AMode <= 0)
            return;
        const QPoint pointer = FPointer->pos();
        if (AHorizontal)
            FCad.FMouseKeyPt.X = float(AValue);
        else
            FCad.FMouseKeyPt.Y = float(AValue);
        const int own = AHorizontal ? pointer.x() : pointer.y();
        const int other = AHorizontal ? pointer.y() : pointer.x();
        const int mouse = AHorizontal ? FCad.KeybInpPos.x() : FCad.KeybInpPos.y();
        const int offset = AHorizontal ? FCad.KeybINPosXOffset : FCad.KeybINPosYOffset;
        const int otherOffset = AHorizontal ? FCad.KeybINPosYOffset : FCad.KeybINPosXOffset;
        const int topLeft = AHorizontal ? FCad.TopLeft().x() : FCad.TopLeft().y();
        const int size = AHorizontal ? FCad.Width() : FCad.Height();
        const int otherSize = AHorizontal ? FCad.Height() : FCad.Width();
        const int s = FCad.GetScrollBarSize();

        // The plan position under the last known pointer position: its place in the view plus the
        // scroll offset.
        const double m = FCad.GetMeterFromPixel(mouse + topLeft);
        const auto roundPx = [](double v) {
            // Bounded to 2^27 either way, so that the conversion to int and the sums with screen
            // coordinates below do not overflow.
            return int(platform::rtl::Round(std::clamp(v, -134217728.0, 134217728.0)));
        };
        // d is how many pixels the pointer has to travel, e how far it now is from the start of
        // the visible part. At 50 pixels a metre, with the pointer at 4 m, the view starting at 1
        // m and a target of 6 m, d is 100 and e is 150.
        const int d = roundPx(FCad.GetPixelFromMeter(AValue - m));
        const int e = roundPx(FCad.GetPixelFromMeter(m - FCad.GetMeterFromPixel(topLeft)));
        const int target = own + d + FCad.RulerOffset;
        // A d below -e would land before the visible part: with e at 150, a d of -160 fails and
        // leads to the re-centring.
        const bool visible = d >= -e && own + d < offset + size - s && FCad.RulerOffset <= other
            && other < otherOffset + otherSize - s + FCad.RulerOffset;
        if (visible) {
            const QPoint screen = AHorizontal ? QPoint(target, other) : QPoint(other, target);
            FPointer->setPos(screen);
            const QPoint client(
                screen.x() - FCad.KeybINPosXOffset, screen.y() - FCad.KeybINPosYOffset);
            // Calling the handler directly updates KeybInpPos and the control before returning, so
            // a following move on the other axis starts from the new position without waiting for
            // Qt's own event.
            QMouseEvent move(QEvent::MouseMove, QPointF(client), QPointF(screen), Qt::NoButton,
                Qt::NoButton, Qt::NoModifier);
            mouseMoveEvent(&move);
            return;
        }
        if (attempt == 1)
            return;
        // Only the wanted axis gets a new centre. The next attempt then reads the scroll position
        // afresh and works out m, d and e again.
        const TMyPoint c = FCad.GetCenterPoint();
        FCad.CenterOnPoint(AHorizontal ? MyPoint(float(AValue), c.Y) : MyPoint(c.X, float(AValue)));
        UpdateScrollBars();
        repaint();
    }
}

} // namespace plan
