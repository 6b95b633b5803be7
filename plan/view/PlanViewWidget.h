#pragma once

#include "plan/document/ZokCadCursor.h"
#include "plan/view/PlanViewPopups.h"

#include <QPoint>
#include <QWidget>

#include <memory>

class QScrollBar;
class QTimer;

namespace plan {

class TZokCad;

// Where the mouse pointer is on the screen, and moving it there. The view reads and moves
// the pointer only through this, so tests (and platforms without a pointer) supply their own.
class PointerService
{
public:
    virtual ~PointerService() = default;
    virtual QPoint pos() const = 0;
    virtual void setPos(const QPoint &screenPos) = 0;
};

// The system pointer (QCursor).
std::unique_ptr<PointerService> SystemPointerService();

// The system pointer shape that shows the control's pointer.
Qt::CursorShape CursorShapeOf(TCursor ACursor);

// The window of one plan control: its paint event runs the control's paint cycle and shows
// the control's surface, resizing sets the client size, and two scroll bars follow TopLeft.
// The control outlives the view; the view owns its scroll bars, timer and pointer service.
class PlanViewWidget : public QWidget
{
public:
    explicit PlanViewWidget(TZokCad &ACad, QWidget *parent = nullptr,
        std::unique_ptr<PointerService> pointer = SystemPointerService());
    ~PlanViewWidget() override;

    TZokCad &Cad() const { return FCad; }
    QScrollBar *HorzScroller() const { return FHorzScroller; }
    QScrollBar *VertScroller() const { return FVertScroller; }
    // Puts the scroll bars on the control's range and position without firing a handler.
    void UpdateScrollBars();

    // The scroll and wheel handlers: a quick paint, followed by the full one when due.
    void HorzScrollerScroll(int ScrollPos);
    void VertScrollerScroll(int ScrollPos);
    void ZoomInByWheel();
    void ZoomOutByWheel();
    // Gives the view the input focus (AValue) and remembers the value.
    void SetFocus(bool AValue);
    bool MyFocus = false;
    // Keyboard coordinate input: moves the pointer to a typed plan X (Y). A target outside
    // the view re-centres the plan once; then the pointer moves, or stays when it still
    // cannot reach the target.
    void MoveCursorToX(int AMode, double AValue);
    void MoveCursorToY(int AMode, double AValue);
    // The host's pop-up menus for presses on the plan and on shapes (the host owns them).
    PlanViewPopups &PopUps() { return FPopUps; }
    // Whether the surface holds the feedback of a mouse move: paint events then show it
    // without painting the plan, until the control asks for a repaint (Repaint) or the view
    // is shown, resized, scrolled or zoomed.
    bool ShowsFeedback() const { return FShowFeedback; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // Keys: the arrows (and the cut, copy and paste keys) before the window's shortcuts,
    // presses and releases to the control's KeyDown and KeyUp.
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    // Drags over the view go to the control's DragOver and DragDrop; the view takes the drop
    // when the control or its host accepted the drag.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void quickRepaint();
    void moveCursorTo(bool AHorizontal, int AMode, double AValue);

    TZokCad &FCad;
    std::unique_ptr<PointerService> FPointer;
    QScrollBar *FHorzScroller;
    QScrollBar *FVertScroller;
    QTimer *FHQPaintTimer;
    // The mouse: presses, double clicks and releases go to the control's handlers; the
    // surface then holds the move's feedback, and the next paint event shows it unpainted.
    void mousePress(QMouseEvent *event, bool ADouble);
    void presentFeedback();
    PlanViewPopups FPopUps { *this };
    bool FShowFeedback = false;
    // The drag over the view: where it was last, and whether the control took it.
    void dragOver(QDropEvent *event, int AState);
    QPoint FDragPos;
    bool FDragAccepted = false;
};

} // namespace plan
