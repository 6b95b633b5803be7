#include "plan/shapes/PlanViewGeometry.h"

#include "plan/core/GraphicOps.h"
#include "platform/rtl/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace plan {

namespace {

// Integer pixels saturate here: far beyond any screen or bitmap, yet sums of a few of them
// still fit an int.
constexpr double pixelLimit = 134217728.0; // 2^27

// A zoom given to a conversion: the values the zoom setter would clamp to a bound are
// replaced by that bound; one that is not a number by the control's zoom.
double usableZoom(double zoom, float current, float minZoom, float maxZoom)
{
    if (std::isnan(zoom))
        return current;
    return std::clamp(zoom, double(minZoom), double(maxZoom));
}

} // namespace

int TPlanViewGeometry::roundPixel(double value)
{
    if (std::isnan(value))
        return 0;
    return int(platform::rtl::Round(std::clamp(value, -pixelLimit, pixelLimit)));
}

// ---- Conversions. Each is computed in double precision in the order written, so that
// pixels come out the same as the plans were drawn with. The plan-to-pixel one is inline.

TMyPoint TPlanViewGeometry::LogicalFromDrawPoint(const TMyPoint &APoint) const
{
    const double ppi = PixelsPerInch();
    const double ratio = double(FRatio) / double(FZoom);
    const float tx = toSingle(double(APoint.X) + FTopLeft.x() - RulerOffset);
    const float ty = toSingle(double(APoint.Y) + FTopLeft.y() - RulerOffset);
    TMyPoint result;
    result.X = toSingle(double(tx) / ppi * ratio * 25.4 / 1000);
    result.Y = toSingle(double(ty) / ppi * ratio * 25.4 / 1000);
    return result;
}

double TPlanViewGeometry::GetPixelFromMeter(double AMeter) const
{
    return AMeter * 1000 * PixelsPerInch() / FPaperScale;
}

double TPlanViewGeometry::GetMeterFromPixel(double APixel) const
{
    return APixel / PixelsPerInch() * (double(FRatio) / double(FZoom)) * 25.4 / 1000;
}

double TPlanViewGeometry::GetMeterFromPixelFZ(double APixel, double AZoom) const
{
    const double zoom = usableZoom(AZoom, FZoom, minZoom, maxZoom);
    return APixel / PixelsPerInch() * (double(FRatio) / zoom) * 25.4 / 1000;
}

double TPlanViewGeometry::GetPixelFromMeterWithoutRatio(double AMeter) const
{
    return AMeter * 1000 * PixelsPerInch() / ((1 / double(FZoom)) * 25.4);
}

double TPlanViewGeometry::GetFontSizeFromMeterWithoutRatio(platform::canvas::TCanvas &, double AMeter) const
{
    return GetPixelFromMeterWithoutRatio(AMeter);
}

double TPlanViewGeometry::GetMilimeterFromPixel(double APixel, platform::canvas::TCanvas &, bool) const
{
    return APixel * (1 / double(FZoom)) * 25.4 / PixelsPerInch();
}

double TPlanViewGeometry::GetMilimeterFromMeter(double AValue) const
{
    return GetMilimeterFromPixel(GetPixelFromMeter(AValue), FCanvas, false);
}

int TPlanViewGeometry::GetPixelFromMilimeter(double AMilimeter) const
{
    return roundPixel(AMilimeter * PixelsPerInch() / ((1 / double(FZoom)) * 25.4));
}

int TPlanViewGeometry::GetFontSize(double AFontSizeMM, platform::canvas::TCanvas &ACanvas, bool APrint) const
{
    const double ppi = PixelsPerInch();
    const int n = roundPixel(GetFontSizeFromMeterWithoutRatio(ACanvas, AFontSizeMM / 1000));
    if (APrint)
        return -platform::rtl::MulDiv(n, 96, 72);
    const int d = roundPixel(ppi / 96 * 72);
    const int h = -platform::rtl::MulDiv(n, ACanvas.Font().PixelsPerInch(), d);
    return h == 0 ? 1 : h;
}

int TPlanViewGeometry::GetLineWidth(double ALineWidthMM, platform::canvas::TCanvas &, bool) const
{
    double f = 1 / double(FZoom);
    if (RatioForLineWidth)
        f = (1 / double(FZoom)) * (double(FRatio) / 100);
    return roundPixel(ALineWidthMM * PixelsPerInch() / (f * 25.4));
}

int TPlanViewGeometry::GetLineWidthFZ(double ALineWidthMM, platform::canvas::TCanvas &, double AZoom) const
{
    const double zoom = usableZoom(AZoom, FZoom, minZoom, maxZoom);
    return roundPixel(ALineWidthMM * PixelsPerInch() / ((1 / zoom) * 25.4));
}

double TPlanViewGeometry::GetZoomReferenceSnapWidth() const
{
    return FZoom > 0 ? ReferenceSnapeWidth / double(FZoom) : ReferenceSnapeWidth;
}
TColor TPlanViewGeometry::GetWorkspaceContrastColor() const
{
    return ColorLightness(FWorkspaceColor) < 0.5 ? TColor(0xFFFFFF) : TColor(0);
}

platform::canvas::TCanvas &TPlanViewGeometry::GetCanvas()
{
    FCanvas.SetPixelsPerInch(PixelsPerInch());
    return FCanvas;
}

} // namespace plan
