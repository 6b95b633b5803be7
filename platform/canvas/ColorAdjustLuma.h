#pragma once

#include "platform/canvas/Graphics.h"

namespace platform::canvas {

// The colour with its HLS lightness changed by n tenths of a percent of its own lightness
// (n = 100: 10 % lighter, n = -100: 10 % darker), clamped to black and white; hue and
// saturation stay. System colours are resolved first.
TColor ColorAdjustLuma(TColor color, int n);

} // namespace platform::canvas
