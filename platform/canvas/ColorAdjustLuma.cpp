/*
 * Scales a colour's lightness by converting RGB to hue, saturation and lightness, changing the
 * lightness and converting back. Channels are fractions of 1 in between; hueToChannel rebuilds
 * each one and toByte rounds it to 0..255.
 */
#include "platform/canvas/ColorAdjustLuma.h"

#include <algorithm>
#include <cmath>

namespace platform::canvas {

namespace {

double hueToChannel(double m1, double m2, double h)
{
    // The caller shifts a hue in 0..1 by a third at most, so one wrap in either direction is
    // enough.
    if (h < 0)
        h += 1;
    if (h > 1)
        h -= 1;
    if (6 * h < 1)
        return m1 + (m2 - m1) * 6 * h;
    if (2 * h < 1)
        return m2;
    if (3 * h < 2)
        return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
    return m1;
}

int toByte(double v)
{
    return int(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

} // namespace

TColor ColorAdjustLuma(TColor color, int n)
{
    const TColor rgb = ColorToRGB(color);
    const double r = GetRValue(rgb) / 255.0;
    const double g = GetGValue(rgb) / 255.0;
    const double b = GetBValue(rgb) / 255.0;
    const double mx = std::max({ r, g, b });
    const double mn = std::min({ r, g, b });
    const double l = (mx + mn) / 2;
    double h = 0;
    double s = 0;
    // Greys skip this block and keep s at 0, which avoids dividing by a zero d.
    if (mx != mn) {
        const double d = mx - mn;
        s = l <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
        if (mx == r)
            h = (g - b) / d;
        else if (mx == g)
            h = 2 + (b - r) / d;
        else
            h = 4 + (r - g) / d;
        h /= 6;
        // Magenta (255, 0, 255) gives h = -1, then -1/6, which wraps to 5/6.
        if (h < 0)
            h += 1;
    }

    const double nl = std::clamp(l + l * n / 1000.0, 0.0, 1.0);
    if (s == 0)
        return FromRgb(toByte(nl), toByte(nl), toByte(nl));
    const double m2 = nl <= 0.5 ? nl * (1 + s) : nl + s - nl * s;
    const double m1 = 2 * nl - m2;
    return FromRgb(toByte(hueToChannel(m1, m2, h + 1.0 / 3)), toByte(hueToChannel(m1, m2, h)),
        toByte(hueToChannel(m1, m2, h - 1.0 / 3)));
}

} // namespace platform::canvas
