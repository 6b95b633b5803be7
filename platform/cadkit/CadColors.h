#pragma once

#include <cstdint>

namespace platform::cadkit {

// Colours are $00BBGGRR values; the kit's special values stand above the colour range.
using TColor = std::int32_t;

constexpr TColor clCadForeground = 0x1FFFFFFF; // ACI 7: black on white, white on black
constexpr TColor clCadByLayer = 0x2FFFFFFF;
constexpr TColor clCadByBlock = 0x3FFFFFFF;
constexpr TColor clCadEmpty = 0x5FFFFFFF;

// The standard colour index palette: 1-6 red, yellow, green, cyan, blue, magenta; 8 and 9
// the two greys; 10-249 hue by tens, value and saturation by the last digit; 250-255 greys.
// 0, 7 and everything outside 1-255 give black.
TColor AciToColor(int index);

// An entity's or layer's colour from its colour index: 0 by block, 256 by layer, 7 the
// foreground colour, 257 empty, otherwise the palette (a negative index, as a layer that is
// switched off writes it, counts as its absolute value).
TColor ColorFromAci(int index);

// A 24-bit true colour as written in group 420 (0x00RRGGBB) as a colour value.
TColor ColorFromTrueColor(std::int64_t value);

} // namespace platform::cadkit
