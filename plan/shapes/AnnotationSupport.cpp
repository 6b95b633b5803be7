/*
 * Rounds, formats and converts values between paper, plan and view pixels; none of it keeps state,
 * and AccuracyText builds on RoundDecimalsHalfAway.
 */
#include "plan/shapes/AnnotationSupport.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RegionalSettings.h"

#include <algorithm>
#include <cmath>

namespace plan {

double RoundDecimalsHalfAway(double AValue, int ADecimals)
{
    const double factor = std::pow(10.0, std::clamp(ADecimals, 0, 15));
    const double scaled = AValue * factor;
    // A huge value can overflow once scaled; it is returned as it came, as are NaN and infinity.
    // Otherwise 1.25 at one decimal becomes 12.5, then 13, then 1.3.
    if (!std::isfinite(scaled))
        return AValue;
    return std::round(scaled) / factor;
}

QString AccuracyText(const TPlanShapeHost &ACad, double AValue)
{
    return platform::rtl::FloatToStr(
        RoundDecimalsHalfAway(AValue, ACad.Accuracy), platform::rtl::RegionalSettings());
}

double PaperMillimetresInMetres(
    TPlanShapeHost &ACad, double AMillimetres, platform::canvas::TCanvas &ACanvas, bool APrint)
{
    // The sign of the font size is dropped before it is converted as a pixel length.
    return ACad.GetMeterFromPixel(std::abs(ACad.GetFontSize(AMillimetres, ACanvas, APrint)));
}

TPoint PixelOf(const TPlanShapeHost &ACad, const TMyPoint &APoint)
{
    return MyPointToPoint(ACad.DrawPointFromLogical(APoint));
}

TMyPoint TurnedPoint(const TMyPoint &APoint, const TMyPoint &ACentre, double AAngle)
{
    double x = 0, y = 0;
    RotatePoint(APoint.X, APoint.Y, ACentre.X, ACentre.Y, AAngle, x, y);
    return MyPoint(float(x), float(y));
}

} // namespace plan
