#include "platform/canvas/Graphics.h"
#include "platform/canvas/ScreenDensity.h"

#include "platform/rtl/MathUtils.h"

#include <QColor>

#include <limits>

namespace platform::canvas {

namespace {

// The classic desktop scheme, $00BBGGRR, indexed by system colour number.
constexpr TColor SystemColors[] = {
    0xC8C8C8, // scroll bar
    0x000000, // background
    0xD1B499, // active caption
    0xDBCDBF, // inactive caption
    0xF0F0F0, // menu
    0xFFFFFF, // window
    0x646464, // window frame
    0x000000, // menu text
    0x000000, // window text
    0x000000, // caption text
    0xB4B4B4, // active border
    0xFCF7F4, // inactive border
    0xABABAB, // application workspace
    0xD77800, // highlight
    0xFFFFFF, // highlight text
    0xF0F0F0, // button face
    0xA0A0A0, // button shadow
    0x6D6D6D, // grey text
    0x000000, // button text
    0x000000, // inactive caption text
    0xFFFFFF, // button highlight
    0x696969, // 3D dark shadow
    0xE3E3E3, // 3D light
    0x000000, // info text
    0xE1FFFF, // info background
    0x000000, // (unused)
    0xCC6600, // hot light
    0xEAD1B9, // gradient active caption
    0xF2E4D7, // gradient inactive caption
    0xFF9933, // menu highlight
    0xF0F0F0, // menu bar
};

} // namespace

TColor ColorToRGB(TColor color)
{
    if (color < 0) {
        const int index = color & 0xFF;
        constexpr int count = int(sizeof(SystemColors) / sizeof(SystemColors[0]));
        return index < count ? SystemColors[index] : clBlack;
    }
    return color;
}

QColor ToQColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromRgb(int red, int green, int blue)
{
    return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}

// The negative of a scaled size; the one value without a negative in int (a damaged font
// item can carry it) becomes the largest int.
static int negatedSize(int value)
{
    return value == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -value;
}

int TFont::Size() const
{
    return negatedSize(rtl::MulDiv(FHeight, 72, FPixelsPerInch));
}

void TFont::SetSize(int points)
{
    FHeight = negatedSize(rtl::MulDiv(points, FPixelsPerInch, 72));
}

void TFont::SetPixelsPerInch(int ppi)
{
    if (ppi <= 0 || ppi == FPixelsPerInch)
        return;
    const int points = Size();
    FPixelsPerInch = ppi;
    SetSize(points);
}

int ScreenPixelsPerInch()
{
    // The cached density of the primary screen: canvases made on worker threads (plan
    // conversion) never query the screen themselves.
    return SystemScreenDensity().PixelsPerInch();
}

} // namespace platform::canvas
