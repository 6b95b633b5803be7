#pragma once

#include <cstdint>

namespace plan {

// The mouse pointer the plan control asks for; the view shows it as the matching system
// pointer.
enum TCursor : std::uint8_t {
    crDefault,
    crHandPoint,
    crSizeNWSE,
    crSizeNESW,
    crSizeNS,
    crSizeWE,
    crVSplit,
    crHSplit,
    crHourGlass,
    // No pointer: a tool draws its own mark where the mouse is.
    crNone,
};

} // namespace plan
