/*
 * Keeps the view state of the plan: paper size, zoom, ratio, scroll position and drawing options.
 * Page sizes are held in millimetres and become pixels through the zoom and the pixels per inch.
 * UpdatePageExtent derives the scroll ranges and buffer sizes from those pixels, and SetTopLeft
 * clamps against the ranges as last computed. Zoom, ratio and scroll changes also clear the ruler
 * point.
 */
#include "plan/document/ZokCad.h"

#include "plan/core/GraphicOps.h"
#include "platform/canvas/ScreenDensity.h"
#include "platform/rtl/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plan {

namespace {

// The largest size a window can have.
constexpr int maxClientSize = (1 << 24) - 1;

struct PageSize
{
    int Width;
    int Height;
};

// Portrait sizes in millimetres; psUnknown has none.
bool portraitSize(TPageStyle style, PageSize &size)
{
    switch (style) {
    case A0:
        size = { 841, 1189 };
        return true;
    case A1:
        size = { 594, 841 };
        return true;
    case A2:
        size = { 420, 594 };
        return true;
    case A3:
        size = { 297, 420 };
        return true;
    case A4:
        size = { 210, 297 };
        return true;
    case psLetter:
        size = { 216, 270 };
        return true;
    case ps40x50:
        size = { 400, 500 };
        return true;
    case ps40x60:
        size = { 400, 600 };
        return true;
    case ps40x80:
        size = { 400, 800 };
        return true;
    case ps50x60:
        size = { 500, 600 };
        return true;
    case ps60x80:
        size = { 600, 800 };
        return true;
    case psUnknown:
        break;
    }
    return false;
}

} // namespace

// An inverted range collapses to Min, because std::clamp needs a lower bound that is not above the
// upper one. With Min 0 and Max 300, 350 becomes 300.
void TScrollRange::SetPosition(int value)
{
    Position = std::clamp(value, Min, std::max(Min, Max));
}

void TZokCad::SetScreenDensity(const platform::canvas::ScreenDensity &density)
{
    FDensity = &density;
}

// ---- Page

void TZokCad::SetDimensionMM(int AWidth, int AHeight)
{
    FPageWidth = AWidth;
    FPageHeight = AHeight;
}

TMyPoint TZokCad::GetPageDimensionInMeter() const
{
    const double ppi = PixelsPerInch();
    TMyPoint result;
    result.X = toSingle(GetMeterFromPixel(double(FZoom) * FPageWidth * ppi / 25.4));
    result.Y = toSingle(GetMeterFromPixel(double(FZoom) * FPageHeight * ppi / 25.4));
    return result;
}

// A4 portrait at zoom 1 and 96 pixels per inch gives 210 * 96 / 25.4, about 794, by about 1123
// pixels. UpdatePageExtent repeats this formula, so change both together.
TPoint TZokCad::GetLogExt() const
{
    const double ppi = PixelsPerInch();
    return TPoint(roundPixel(double(FZoom) * FPageWidth * ppi / 25.4),
        roundPixel(double(FZoom) * FPageHeight * ppi / 25.4));
}

// A style without a size keeps the current page dimensions and only stores the orientation.
void TZokCad::SetPageFormat(TPageStyle APageStyle, TPrinterOrientation AOrientation)
{
    PageSize size {};
    if (portraitSize(APageStyle, size)) {
        if (AOrientation == poPortrait)
            SetDimensionMM(size.Width, size.Height);
        else
            SetDimensionMM(size.Height, size.Width);
    }
    FOrientation = AOrientation;
}

// Matches either orientation, so 297 x 210 is found as A4. The loop relies on A0 and ps60x80
// enclosing the sized styles in the enum.
TPageStyle TZokCad::GetCurrentPageFormat() const
{
    for (int style = A0; style <= ps60x80; ++style) {
        PageSize size {};
        if (!portraitSize(TPageStyle(style), size))
            continue;
        if ((FPageWidth == size.Width && FPageHeight == size.Height)
            || (FPageWidth == size.Height && FPageHeight == size.Width))
            return TPageStyle(style);
    }
    return psUnknown;
}

// Sorts the two sides instead of swapping them, so setting the same orientation twice does no
// harm.
void TZokCad::SetOrientation(TPrinterOrientation Value)
{
    FOrientation = Value;
    const int longSide = std::max(FPageWidth, FPageHeight);
    const int shortSide = std::min(FPageWidth, FPageHeight);
    if (Value == poLandscape)
        SetDimensionMM(longSide, shortSide);
    else
        SetDimensionMM(shortSide, longSide);
}

// ---- Zoom, scale and scrolling

void TZokCad::clearRulerPoint()
{
    cRulerPoint = MyPoint(-1, -1);
}

// Derived from ratio and zoom, so whatever sets either one has to call this. Ratio 1 at zoom 2
// gives 12.7.
void TZokCad::updatePaperScale()
{
    FPaperScale = (double(FRatio) / double(FZoom)) * 25.4;
}

// Zero, negative and very small values end at minZoom, positive infinity at maxZoom. Not-a-number
// would pass both comparisons, so the callers turn it away first.
void TZokCad::storeZoom(float value)
{
    FZoom = value;
    if (FZoom > maxZoom)
        FZoom = maxZoom;
    if (double(FZoom) < 0.01)
        FZoom = minZoom;
    updatePaperScale();
}

void TZokCad::SetZoom(float Value)
{
    // Every conversion divides by the zoom: a value that is not a number keeps the old one.
    if (std::isnan(Value))
        return;
    // Read before the zoom changes, since the same screen middle shows another plan point
    // afterwards.
    const TMyPoint center = GetCenterPoint();
    storeZoom(Value);
    if (FPanningMode == pmExtern)
        CenterOnPoint(center);
    clearRulerPoint();
    if (OnZoomFactorChanged)
        OnZoomFactorChanged(this);
}

// Zooms around wrldPt: if it was drawn at x 100 and would land at 150, the view scrolls by 50
// more, as far as the range allows. Under pmIntern nothing scrolls.
void TZokCad::SetZoomKeepingPoint(float Value)
{
    if (std::isnan(Value))
        return;
    const TMyPoint before = DrawPointFromLogical(wrldPt);
    storeZoom(Value);
    // The ranges must fit the new zoom before SetTopLeft clamps against them. FTopLeft stays as it
    // is here, so both points are measured at the same scroll offset.
    UpdatePageExtent();
    if (FPanningMode != pmIntern) {
        const TMyPoint after = DrawPointFromLogical(wrldPt);
        SetTopLeft(FTopLeft.x() + roundPixel(double(after.X) - double(before.X)),
            FTopLeft.y() + roundPixel(double(after.Y) - double(before.Y)));
    }
    clearRulerPoint();
    if (OnZoomFactorChanged)
        OnZoomFactorChanged(this);
}

void TZokCad::SetRatio(float Value)
{
    // Every conversion divides by the ratio: only a positive finite one is taken.
    if (!(Value > 0) || std::isinf(Value))
        return;
    FRatio = Value;
    updatePaperScale();
    clearRulerPoint();
}

void TZokCad::SetTopLeft(int ALeft, int ATop)
{
    FTopLeft.setX(std::min(std::max(ALeft, 0), FHorzScroller.Max));
    FTopLeft.setY(std::min(std::max(ATop, 0), FVertScroller.Max));
    // The bars get the requested position and keep it in their own range.
    FHorzScroller.SetPosition(ALeft);
    FVertScroller.SetPosition(ATop);
    clearRulerPoint();
}

TMyPoint TZokCad::GetCenterPoint() const
{
    const int s = GetScrollBarSize();
    return LogicalFromDrawPoint(MyPoint(float((FWidth - s) / 2), float((FHeight - s) / 2)));
}

void TZokCad::CenterOnPoint(const TMyPoint &APoint)
{
    const int s = GetScrollBarSize();
    const TMyPoint q = DrawPointFromLogical(APoint);
    // Drawn positions are relative to the scrolled view, so FTopLeft is added back. Drawn at 500,
    // scrolled by 100, with 800 usable pixels: 500 + 100 - 400 = 200.
    const float x = toSingle(double(q.X) + FTopLeft.x() - (FWidth - s) / 2);
    const float y = toSingle(double(q.Y) + FTopLeft.y() - (FHeight - s) / 2);
    SetTopLeft(roundPixel(x), roundPixel(y));
}

void TZokCad::SetClientSize(int AWidth, int AHeight)
{
    // No window is larger than a widget may be; this keeps every sum of sizes in range.
    FWidth = std::clamp(AWidth, 0, maxClientSize);
    FHeight = std::clamp(AHeight, 0, maxClientSize);
    UpdatePageExtent();
}

void TZokCad::UpdatePageExtent()
{
    const int s = GetScrollBarSize();
    const int aw = FWidth - s;
    const int ah = FHeight - s;
    const double ppi = PixelsPerInch();
    const int pw = std::max(roundPixel(double(FZoom) * FPageWidth * ppi / 25.4), 20);
    const int ph = std::max(roundPixel(double(FZoom) * FPageHeight * ppi / 25.4), 20);

    // The back buffer covers only the visible part of the page plus the ruler. A window narrower
    // than the scroll bar makes aw negative, hence the lower bound of 1.
    FBackBufferSize = QSize(
        std::max(std::min(pw, aw), 1) + RulerOffset, std::max(std::min(ph, ah), 1) + RulerOffset);
    FCanvasCopySize = QSize(FWidth, FHeight);
    FWorkSpaceBackSize = FCanvasCopySize;

    // Only what does not fit, plus the ruler, can be scrolled. At zoom 1 a Max of 500 gives a
    // SmallChange of 5, while 5000 would give 50 and is cut to 20. Setting the position again
    // pulls it into a range that has shrunk.
    const auto setRange = [this](TScrollRange &bar, int page, int available) {
        bar.Min = 0;
        bar.Max = std::max(page - available + RulerOffset, 0);
        bar.SmallChange = std::clamp(roundPixel(bar.Max * double(FZoom) / 100), 1, 20);
        bar.SetPosition(bar.Position);
    };
    setRange(FHorzScroller, pw, aw);
    setRange(FVertScroller, ph, ah);
}

// ---- View options

void TZokCad::SetDrawingMode(TDrawingMode AValue)
{
    switch (AValue) {
    case dmQuality:
        FFastDrawing = false;
        break;
    case dmPerformance:
        FFastDrawing = true;
        break;
    // Painting switches fast drawing by the measured drawing time.
    case dmAuto:
        FFastDrawing = false;
        break;
    // An unknown mode leaves both the stored mode and the fast drawing flag unchanged.
    default:
        return;
    }
    FDrawingMode = AValue;
}

void TZokCad::SetWorkspaceColor(TColor AColor)
{
    FWorkspaceColor = AColor;
    FLayer7Color = GetWorkspaceContrastColor();
}

double TZokCad::GetDefaultWallThickness() const
{
    return DefaultWallOptions.UseOptions ? DefaultWallOptions.Width : 0.365;
}

bool TZokCad::CanUseWallCreationMode() const
{
    return AttachWallSetGUID.isEmpty();
}

} // namespace plan
