#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>

class QColor;

namespace platform::canvas {

// Colours as the plan files store them: $00BBGGRR (red in the lowest byte). Values with the
// high bit set ($FF0000nn) name a system colour nn, resolved by ColorToRGB.
using TColor = std::int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;

// Resolves a system colour to its RGB value from a fixed table of the classic desktop scheme
// (so drawings do not change with the desktop theme); any other value is returned unchanged.
TColor ColorToRGB(TColor color);

// The colour's low three bytes as an opaque QColor (after ColorToRGB).
QColor ToQColor(TColor color);
// An RGB colour as TColor.
TColor FromRgb(int red, int green, int blue);
inline int GetRValue(TColor c)
{
    return c & 0xFF;
}
inline int GetGValue(TColor c)
{
    return (c >> 8) & 0xFF;
}
inline int GetBValue(TColor c)
{
    return (c >> 16) & 0xFF;
}

// Pixel points are QPoint. A rectangle keeps its four edges; Right and Bottom lie outside
// the rectangle, as everywhere on this canvas.
struct TRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    // The same pixels as a QRect (whose right() is the last pixel inside).
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    friend bool operator==(const TRect &, const TRect &) = default;
};

inline TRect Rect(int left, int top, int right, int bottom)
{
    return TRect { left, top, right, bottom };
}

// Pen styles with the numbers that plan files store.
enum class TPenStyle : std::uint8_t {
    psSolid = 0,
    psDash = 1,
    psDot = 2,
    psDashDot = 3,
    psDashDotDot = 4,
    psClear = 5,
    psInsideFrame = 6,
    psUserStyle = 7,
    psAlternate = 8,
};

// How the pen's colour combines with the pixels below (binary raster operations).
enum class TPenMode : std::uint8_t {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor,
};

// Brush styles with the numbers that plan files store.
enum class TBrushStyle : std::uint8_t {
    bsSolid = 0,
    bsClear = 1,
    bsHorizontal = 2,
    bsVertical = 3,
    bsFDiagonal = 4,
    bsBDiagonal = 5,
    bsCross = 6,
    bsDiagCross = 7,
};

enum TFontStyle : std::uint8_t {
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};
using TFontStyles = std::uint8_t;

// Which pixels a self-crossing figure fills.
enum class TFillMode : std::uint8_t { fmAlternate, fmWinding };

// The pen of a canvas. Width 0 and 1 are the one-pixel cosmetic pen; wider pens are
// geometric (round ends and joins when solid, dashes scaled by the width).
struct TPen
{
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = TPenStyle::psSolid;
    TPenMode Mode = TPenMode::pmCopy;
};

struct TBrush
{
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
};

// A font. Height is in pixels (negative: the character height without internal leading,
// positive: the cell height); Size is in points and converted through PixelsPerInch, which
// the canvas sets to its own density. Escapement turns the text counterclockwise, in tenths
// of a degree.
class TFont
{
public:
    QString Name = QStringLiteral("Arial");
    TColor Color = clWindowText;
    TFontStyles Style = 0;
    int Escapement = 0;

    int Height() const { return FHeight; }
    void SetHeight(int height) { FHeight = height; }
    int Size() const;
    void SetSize(int points);
    int PixelsPerInch() const { return FPixelsPerInch; }
    // Keeps the point size when the density changes.
    void SetPixelsPerInch(int ppi);

private:
    int FHeight = -11; // 8 points at 96 pixels per inch
    int FPixelsPerInch = 96;
};

// The pixels per inch of the screen, or 96 when there is none.
int ScreenPixelsPerInch();

} // namespace platform::canvas
