// The mouse moves of the measuring tools, of the scale by a known distance and of the
// multi-copy tools: what the next press will fix, drawn on the workspace bitmap.
#include "plan/document/ZokCad.h"

#include "plan/core/GraphicOps.h"
#include "platform/rtl/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace plan {

using platform::canvas::TBrushStyle;
using platform::canvas::TCanvas;
using platform::canvas::TPenStyle;

namespace {

int roundPx(double v)
{
    return int(platform::rtl::Round(std::clamp(v, -134217728.0, 134217728.0)));
}

TPoint roundedPixel(const TMyPoint &APixel)
{
    return TPoint(roundPx(APixel.X), roundPx(APixel.Y));
}

} // namespace

void TZokCad::measureMove(TCanvas &ACanvas, bool AObjectSnapped)
{
    switch (FOperationMode) {
    case omMeasureLine:
        DrawSnapMarker(ACanvas, FSnapPt, AObjectSnapped);
        if (!SelectPoints.isEmpty())
            DrawMeasureLine(ACanvas);
        break;
    case omMeasureAngle:
        // The angle tool shows no snap marker.
        if (!SelectPoints.isEmpty())
            DrawMeasureAngle(ACanvas);
        break;
    case omSetRatioByDistance:
        // From the first press on: the known distance to the snapped mouse, dimensioned.
        if (FHilfPt1.X != -1 && FHilfPt1.Y != -1) {
            FHilfPt2.X = FSnapPt.X;
            FHilfPt2.Y = FSnapPt.Y;
            const TMyPoint p1 = DrawPointFromLogical(FHilfPt1);
            const TMyPoint p2 = DrawPointFromLogical(FHilfPt2);
            const TPoint a = roundedPixel(p1);
            const TPoint b = roundedPixel(p2);
            DrawCross(ACanvas, a, 12);
            DrawCross(ACanvas, b, 12);
            ACanvas.MoveTo(a.x(), a.y());
            ACanvas.LineTo(b.x(), b.y());
            const double d = std::hypot(
                double(FHilfPt2.X) - FHilfPt1.X, double(FHilfPt2.Y) - FHilfPt1.Y);
            DrawLengthDimension(
                ACanvas, p1, p2, d, false, 25, std::uint8_t(std::clamp(Accuracy, 0, 255)));
        }
        DrawSnapMarker(ACanvas, FSnapPt, AObjectSnapped);
        break;
    default:
        break;
    }
}

void TZokCad::multiCopyMove(TCanvas &ACanvas)
{
    TMultiCopyInfo &info = MultiCopyInfo;
    if (info.Activ == 1) {
        info.StartPt.X = FSnapPt.X;
        info.StartPt.Y = FSnapPt.Y;
        // The radial tool starts at the selection's top-left corner without a press.
        if (info.Mode == 3) {
            const TMySPoint P = GetSelectedTopLeft();
            if (P.X != -1 && P.Y != -1) {
                info.Activ = 2;
                info.StartPt.X = P.X;
                info.StartPt.Y = P.Y;
            }
        }
    }
    if (info.Activ != 2)
        return;
    info.EndPt.X = FSnapPt.X;
    info.EndPt.Y = FSnapPt.Y;
    // The preview blocks the undo stack itself: its moves never become steps.
    UpdateMultiCopyPreview();
    for (TBaseShape *copy : std::as_const(OperationShapes))
        copy->Draw(ACanvas, true, false, false, false, false, true);
    const TPoint sp = roundedPixel(DrawPointFromLogical(info.StartPt));
    const TPoint ep = roundedPixel(DrawPointFromLogical(info.EndPt));
    ACanvas.Pen().Color = 0xFF0000;
    ACanvas.Pen().Width = 1;
    ACanvas.Pen().Style = TPenStyle::psSolid;
    DrawCross(ACanvas, sp, 10);
    DrawCross(ACanvas, ep, 10);
    ACanvas.MoveTo(sp.x(), sp.y());
    ACanvas.LineTo(ep.x(), ep.y());
    if (info.Mode == 3) {
        // The circle on which the copies turn about the end point.
        ACanvas.Brush().Style = TBrushStyle::bsClear;
        const int r = roundPx(GetPixelFromMeter(
            std::hypot(double(info.EndPt.X) - info.StartPt.X, double(info.EndPt.Y) - info.StartPt.Y)));
        ACanvas.Ellipse(ep.x() - r, ep.y() - r, ep.x() + r, ep.y() + r);
    }
}

} // namespace plan
