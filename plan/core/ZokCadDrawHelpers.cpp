/*
 * Both drawing helpers accept their arguments and leave the canvas untouched; Q_UNUSED only marks
 * the parameters as deliberately unread, which keeps the compiler from warning about them.
 */
#include "plan/core/ZokCad.h"

namespace plan {

void TZokCad::LineToWithBulge(
    platform::canvas::TCanvas &ACanvas, double X1, double Y1, double X2, double Y2, double ABulge)
{
    Q_UNUSED(ACanvas);
    Q_UNUSED(X1);
    Q_UNUSED(Y1);
    Q_UNUSED(X2);
    Q_UNUSED(Y2);
    Q_UNUSED(ABulge);
}

void TZokCad::DrawInfoLabel(const QString &AText1, const QString &AText2,
    platform::canvas::TCanvas &ACanvas, int X, int Y, int AMode)
{
    Q_UNUSED(AText1);
    Q_UNUSED(AText2);
    Q_UNUSED(ACanvas);
    Q_UNUSED(X);
    Q_UNUSED(Y);
    Q_UNUSED(AMode);
}

} // namespace plan
