#pragma once

#include "plan/core/PlanObject.h"
#include "plan/document/ZokCadEvents.h"

#include <Qt>

#include <cstdint>

class QMimeData;

namespace plan {

// The virtual-key code of a Qt key as the control's key handlers take it; 0 for keys they do
// not know. The keypad modifier tells the keypad's digits, plus, minus and decimal key from
// those of the main keyboard.
std::uint16_t VirtualKeyOf(int AKey, Qt::KeyboardModifiers AModifiers);

// The control's shift state of a key event. A modifier key's own press counts as held and
// its release as let go, whatever the platform reports in the event.
TShiftState KeyShiftStateOf(int AKey, Qt::KeyboardModifiers AModifiers, bool APress);

// Whether the view takes the key before any shortcut of its window: the arrow keys always,
// Ctrl+A, Ctrl+C, Ctrl+V and Ctrl+X while the control uses its cut, copy and paste keys.
bool ViewWantsShortcutKey(int AKey, Qt::KeyboardModifiers AModifiers, bool AUseCutCopyInsert);

// The Source of the control's drag events while something is dragged over the view: what the
// drag carries, for the host's OnDragOver and OnDragDrop to look at.
class TViewDragSource : public TObject
{
public:
    explicit TViewDragSource(const QMimeData *AMimeData)
        : MimeData(AMimeData)
    {
    }
    const QMimeData *const MimeData;
};

} // namespace plan
