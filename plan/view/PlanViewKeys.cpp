/*
 * Translates Qt key events into the virtual-key codes, shift-state bits and shortcut claims that
 * the plan control works with. The functions keep no state and read nothing but their arguments,
 * so they can be called in any order. A key without a counterpart gives 0, and the view then
 * leaves out its KeyDown call.
 */
#include "plan/view/PlanViewKeys.h"

#include "plan/document/ZokCad.h"

namespace plan {

std::uint16_t VirtualKeyOf(int AKey, Qt::KeyboardModifiers AModifiers)
{
    using K = TZokCad::TVirtualKey;
    const bool keypad = AModifiers & Qt::KeypadModifier;
    // Qt's digit values equal the virtual-key codes, so Key_5 (0x35) passes through unchanged;
    // from the keypad it becomes VK_NUMPAD0 + 5.
    if (AKey >= Qt::Key_0 && AKey <= Qt::Key_9)
        return keypad ? std::uint16_t(K::VK_NUMPAD0 + (AKey - Qt::Key_0)) : std::uint16_t(AKey);
    // Qt reports the upper-case letter value whether or not Shift is held, so no case folding is
    // needed.
    if (AKey >= Qt::Key_A && AKey <= Qt::Key_Z)
        return std::uint16_t(AKey);
    // Both runs are contiguous, so the distance carries over: F5 gives VK_F1 + 4.
    if (AKey >= Qt::Key_F1 && AKey <= Qt::Key_F24)
        return std::uint16_t(K::VK_F1 + (AKey - Qt::Key_F1));
    switch (AKey) {
    case Qt::Key_Backspace:
        return K::VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; the Shift part reaches the control through KeyShiftStateOf.
    case Qt::Key_Backtab:
        return K::VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return K::VK_RETURN;
    case Qt::Key_Shift:
        return K::VK_SHIFT;
    case Qt::Key_Control:
        return K::VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return K::VK_MENU;
    case Qt::Key_Escape:
        return K::VK_ESCAPE;
    case Qt::Key_Space:
        return K::VK_SPACE;
    case Qt::Key_PageUp:
        return K::VK_PRIOR;
    case Qt::Key_PageDown:
        return K::VK_NEXT;
    case Qt::Key_End:
        return K::VK_END;
    case Qt::Key_Home:
        return K::VK_HOME;
    case Qt::Key_Left:
        return K::VK_LEFT;
    case Qt::Key_Up:
        return K::VK_UP;
    case Qt::Key_Right:
        return K::VK_RIGHT;
    case Qt::Key_Down:
        return K::VK_DOWN;
    case Qt::Key_Insert:
        return K::VK_INSERT;
    case Qt::Key_Delete:
        return K::VK_DELETE;
    case Qt::Key_Asterisk:
        return keypad ? K::VK_MULTIPLY : 0;
    case Qt::Key_Slash:
        return keypad ? K::VK_DIVIDE : 0;
    // The key of + is the one of = on layouts that put + on its shifted level.
    case Qt::Key_Plus:
        return keypad ? K::VK_ADD : K::VK_OEM_PLUS;
    case Qt::Key_Equal:
        return K::VK_OEM_PLUS;
    case Qt::Key_Minus:
        return keypad ? K::VK_SUBTRACT : K::VK_OEM_MINUS;
    case Qt::Key_Underscore:
        return K::VK_OEM_MINUS;
    // The keypad's decimal key gives the layout's separator.
    case Qt::Key_Comma:
        return keypad ? K::VK_DECIMAL : K::VK_OEM_COMMA;
    case Qt::Key_Period:
        return keypad ? K::VK_DECIMAL : K::VK_OEM_PERIOD;
    default:
        return 0;
    }
}

TShiftState KeyShiftStateOf(int AKey, Qt::KeyboardModifiers AModifiers, bool APress)
{
    // The key's own press or release overrides the event's modifiers: releasing Shift gives no
    // ssShift even if the event still lists it.
    const auto held = [&](Qt::KeyboardModifier AModifier, int AOwnKey) {
        if (AKey == AOwnKey)
            return APress;
        return bool(AModifiers & AModifier);
    };
    TShiftState s = 0;
    if (held(Qt::ShiftModifier, Qt::Key_Shift))
        s |= ssShift;
    if (held(Qt::AltModifier, Qt::Key_Alt))
        s |= ssAlt;
    if (held(Qt::ControlModifier, Qt::Key_Control))
        s |= ssCtrl;
    return s;
}

bool ViewWantsShortcutKey(int AKey, Qt::KeyboardModifiers AModifiers, bool AUseCutCopyInsert)
{
    // Arrows are claimed with any modifiers. The letters need Ctrl but tolerate others, so
    // Ctrl+Shift+C is claimed too.
    switch (AKey) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return true;
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X:
        return AUseCutCopyInsert && (AModifiers & Qt::ControlModifier);
    default:
        return false;
    }
}

} // namespace plan
