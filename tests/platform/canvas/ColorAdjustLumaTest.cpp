// The lightness adjustment of the hint panel's shades.
#include "platform/canvas/ColorAdjustLuma.h"

#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>

using namespace platform::canvas;

namespace {

// HSL lightness from 0 to 1, the measure the expected values below are worked out in.
double lightness(TColor c)
{
    return ToQColor(c).lightnessF();
}

TEST(ColorAdjustLuma, ChangesLightnessRelativeToItsOwnAndClamps)
{
    struct Case
    {
        TColor color;
        int n;
        TColor expected;
    };
    // n is in thousandths of the colour's own lightness, so 60 means a factor of 1.06. At -2000
    // the factor is -1, and the negative lightness is clamped to black.
    const Case cases[] = {
        { 0xE9E9E9, 0, 0xE9E9E9 },
        { 0xE9E9E9, 60, 0xF7F7F7 }, // 233 * 1.06 = 247
        { 0xE9E9E9, 10, 0xEBEBEB }, // 233 * 1.01 = 235.3
        { 0xE9E9E9, -200, 0xBABABA }, // 233 * 0.8 = 186.4
        { 0xE9E9E9, 1000, 0xFFFFFF }, // past white stays white
        { 0x000000, 500, 0x000000 }, // black has no lightness to scale
        { 0x808080, -2000, 0x000000 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColorAdjustLuma(c.color, c.n), c.expected) << std::hex << c.color << " " << c.n;
}

TEST(ColorAdjustLuma, KeepsHueAndSaturation)
{
    for (const TColor c : { TColor(0x6C7C91), TColor(0x1A5E39), TColor(0x0000FF), TColor(0x40FF00) }) {
        const QColor before = ToQColor(c);
        for (const int n : { -300, -50, 50, 200 }) {
            const TColor adjusted = ColorAdjustLuma(c, n);
            const QColor after = ToQColor(adjusted);
            // Works out the factor independently of the function: -300 gives 0.7 and 200 gives
            // 1.2, held within 0 to 1.
            const double expected = std::clamp(before.lightnessF() * (1 + n / 1000.0), 0.0, 1.0);
            // One step of an 8-bit channel is allowed, as the result is rounded to whole channel
            // values.
            EXPECT_NEAR(lightness(adjusted), expected, 1.0 / 255) << std::hex << c << " " << n;
            // Close to black or white the channels lie so near each other that rounding shifts hue
            // and saturation strongly, so they are compared only in between.
            if (after.lightnessF() > 0.05 && after.lightnessF() < 0.95) {
                EXPECT_NEAR(after.hslHueF(), before.hslHueF(), 0.01) << std::hex << c << " " << n;
                EXPECT_NEAR(after.hslSaturationF(), before.hslSaturationF(), 0.02)
                    << std::hex << c << " " << n;
            }
        }
    }
    // A system colour is resolved before it is adjusted.
    EXPECT_EQ(ColorAdjustLuma(clWindowText, 0), ColorToRGB(clWindowText) & 0xFFFFFF);
}

} // namespace
