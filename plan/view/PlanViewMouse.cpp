/*
 * Translates Qt's mouse buttons and modifiers into the control's types, without keeping state. The
 * view drops presses and releases whose button maps to nothing.
 */
#include "plan/view/PlanViewMouse.h"

namespace plan {

std::optional<TMouseButton> MouseButtonOf(Qt::MouseButton AButton)
{
    switch (AButton) {
    case Qt::LeftButton:
        return mbLeft;
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return std::nullopt;
    }
}

TShiftState ShiftStateOf(Qt::MouseButtons AButtons, Qt::KeyboardModifiers AModifiers, bool ADouble)
{
    // The bits add up: a left double click with Ctrl gives ssCtrl, ssLeft and ssDouble together.
    TShiftState s = 0;
    if (AModifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (AModifiers & Qt::AltModifier)
        s |= ssAlt;
    if (AModifiers & Qt::ControlModifier)
        s |= ssCtrl;
    if (AButtons & Qt::LeftButton)
        s |= ssLeft;
    if (AButtons & Qt::RightButton)
        s |= ssRight;
    if (AButtons & Qt::MiddleButton)
        s |= ssMiddle;
    if (ADouble)
        s |= ssDouble;
    return s;
}

} // namespace plan
