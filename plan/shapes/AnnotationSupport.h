#pragma once

#include "plan/core/MyPoint.h"

#include <QString>

namespace platform::canvas {
class TCanvas;
}

namespace plan {

class TPlanShapeHost;

// Small pieces that the dimensions, room labels and scale rulers share.

// The value rounded to that many decimals (0 .. 15), halves away from zero.
double RoundDecimalsHalfAway(double AValue, int ADecimals);
// The same as float text of the regional format, with the control's accuracy as decimals.
QString AccuracyText(const TPlanShapeHost &ACad, double AValue);
// Millimetres on paper as plan metres, through the font-size conversion of the view (whole
// pixels at the current zoom).
double PaperMillimetresInMetres(
    TPlanShapeHost &ACad, double AMillimetres, platform::canvas::TCanvas &ACanvas, bool APrint);
// The plan point as a rounded view pixel.
TPoint PixelOf(const TPlanShapeHost &ACad, const TMyPoint &APoint);
// (x, y) turned about c by the angle in degrees, as a plan point.
TMyPoint TurnedPoint(const TMyPoint &APoint, const TMyPoint &ACentre, double AAngle);

} // namespace plan
