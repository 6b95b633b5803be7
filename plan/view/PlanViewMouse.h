#pragma once

#include "plan/document/ZokCadEvents.h"
#include "plan/shapes/ZokCadSettings.h"

#include <Qt>

#include <optional>

namespace plan {

// The control's button for a Qt button; none for buttons the control does not know.
std::optional<TMouseButton> MouseButtonOf(Qt::MouseButton AButton);
// The control's shift state for Qt's held buttons and modifiers (ssDouble with ADouble).
TShiftState ShiftStateOf(Qt::MouseButtons AButtons, Qt::KeyboardModifiers AModifiers, bool ADouble);

} // namespace plan
