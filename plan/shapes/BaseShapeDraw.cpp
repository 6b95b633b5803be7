/*
 * Turns a shape's plan points into view pixels and strokes them as an outline, either as one
 * polyline or segment by segment where a point carries a bulge. The fill and the region reuse that
 * same outline: they record Draw into a canvas path and then fill the path or convert it, so a
 * change to Draw also changes what is filled and what clips. DrawWhileCreating has its own stroke
 * loop for the unfinished shape and adds dimension and angle labels. Positions are tested against
 * the canvas's pixel band before they reach direct canvas calls, and the canvas's pen, brush and
 * path are state shared by all these steps.
 */
#include "plan/shapes/BaseShape.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Region.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RegionalSettings.h"

#include <algorithm>
#include <cmath>

// The outline of a plan object, its fill, its region, the rubber band while it is created,
// its length label, centre mark and selected points.

namespace plan {

using platform::canvas::TCanvas;

namespace {

// Forgets a path that is still recorded, or ended but not used, when the outline drawing
// leaves by an exception: otherwise every later shape would be drawn into that path.
class PathGuard
{
public:
    explicit PathGuard(TCanvas &ACanvas)
        : FCanvas(ACanvas)
    {
    }
    ~PathGuard()
    {
        if (!FReleased)
            FCanvas.AbortPath();
    }
    // Not copyable, because two guards on one canvas would both abort the path.
    PathGuard(const PathGuard &) = delete;
    PathGuard &operator=(const PathGuard &) = delete;
    void Release() { FReleased = true; }

private:
    TCanvas &FCanvas;
    bool FReleased = false;
};

// The square that marks a selected point: (x - 2, y - 2) to (x + 3, y + 3).
void drawPointMark(TCanvas &ACanvas, const QPointF &APixel)
{
    // A point outside the pixel band gets no mark, so the offsets below are added only to
    // coordinates inside it.
    if (!InPixelBand(ACanvas, { APixel }))
        return;
    const int x = PixelCoordinate(APixel.x()), y = PixelCoordinate(APixel.y());
    ACanvas.Rectangle(x - 2, y - 2, x + 3, y + 3);
}

// Half away from zero to the decimals.
double roundToDecimals(double AValue, int ADecimals)
{
    // The clamp limits the factor to between 1 and 10^15. Rounding works on the absolute value and
    // the sign is put back afterwards: with one decimal 1.25 becomes floor(12.5 + 0.5) / 10 = 1.3,
    // and -1.25 becomes -1.3 rather than -1.2.
    const double factor = std::pow(10.0, std::clamp(ADecimals, 0, 15));
    const double scaled = std::floor(std::abs(AValue) * factor + 0.5) / factor;
    return AValue < 0 ? -scaled : scaled;
}

// Rounds to whole pixels first, so that labels and marks are placed on the same pixels as the
// lines drawn through PixelCoordinate.
TMyPoint pixelPoint(const QPointF &p)
{
    return MyPoint(float(PixelCoordinate(p.x())), float(PixelCoordinate(p.y())));
}

} // namespace

// Pen first, then the outline, then arrow, selection extras and length label on top. With
// AQuickDraw the pen keeps its colour and style and only gets its width, which is enough for
// recording a path. DoNotMove continues from the canvas's current position instead of moving to
// the first point.
void TBaseShape::Draw(TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
    bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck)
{
    Q_UNUSED(APerformBBOXVisCheck);
    // Leaving here draws nothing at all, so a caller that is recording a path ends up with an
    // empty one.
    if (Points.isEmpty() || !FPreCalcVisible)
        return;
    try {
        if (AQuickDraw) {
            ACanvas.Pen().Width = FOwner->GetLineWidth(GetLineWidth(), ACanvas, APrint);
        } else {
            SetPenPropertiesSettings(ACanvas, APrint);
            // Has to follow the normal pen settings, since it replaces part of them for a selected
            // shape; print output never shows the selection.
            if (!APrint && FSelected)
                SetPenPropertiesSettings_SELECTED(ACanvas);
        }
        TPixelScratch scratch;
        QList<QPointF> &pixels = *scratch;
        pixels.reserve(Points.size());
        bool bulged = false;
        for (const TMyPoint &p : std::as_const(Points)) {
            pixels.append(ViewPixel(*FOwner, p));
            if (p.Selected)
                drawPointMark(ACanvas, pixels.last());
            bulged = bulged || p.bulge != 0; // NaN counts as a bulge
        }
        // Without a bulge the whole outline can go out as one polyline; a single bulged point
        // switches the entire shape to the segment-wise branch.
        if (!bulged) {
            DrawPixelPolyline(ACanvas, pixels, !DoNotMove);
        } else {
            // Each segment by the control's bulge routine; the whole outline clipped as one
            // line when a pixel of it lies off the canvas's band.
            QList<QPointF> targets { pixels.first() };
            for (qsizetype i = 0; i + 1 < Points.size(); ++i)
                targets << BulgeSegmentTargets(*FOwner, Points[i].X, Points[i].Y, Points[i + 1].X,
                    Points[i + 1].Y, Points[i].bulge);
            if (InPixelBand(ACanvas, targets)) {
                if (!DoNotMove)
                    ACanvas.MoveTo(PixelCoordinate(pixels[0].x()), PixelCoordinate(pixels[0].y()));
                // The bulge stored at point i bends the segment from i to i + 1, so the last
                // point's bulge is not used here.
                for (qsizetype i = 0; i + 1 < Points.size(); ++i)
                    FOwner->LineToWithBulge(ACanvas, Points[i].X, Points[i].Y, Points[i + 1].X,
                        Points[i + 1].Y, Points[i].bulge);
            } else {
                DrawPixelPolyline(ACanvas, targets, !DoNotMove);
            }
        }
        // An arrow needs a direction, hence at least two points.
        if (FArrowType != 0 && Points.size() >= 2)
            DrawArrow(ACanvas, APrint);
        if (!APrint && !AQuickDraw && FSelected) {
            if (ADrawSelectedFrame)
                DrawSelectedFrame(ACanvas);
            if (ADrawCenterPoint)
                DrawCenterPoint(ACanvas, false);
        }
        // While a vertex is being moved the label follows the snap point, and it appears even if
        // this shape is not selected; otherwise it sits at the last point.
        const bool movingVertex = FOwner->OperationMode() == omMoveVertex;
        if (ADrawSelectedFrame && !APrint && (FSelected || movingVertex))
            DrawLaengenInfo(ACanvas, movingVertex ? SnapPoint(*FOwner) : Points.last(), APrint);
    } catch (const platform::rtl::Exception &E) {
        // A platform exception ends only this shape's drawing: it is logged and the caller carries
        // on. Other exception types pass through, which is why callers that record a path still
        // need PathGuard.
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TBaseShape::DrawSolidFuellung(TCanvas &ACanvas, bool APrint, bool APerformBBOXVisCheck)
{
    if (!FSolidFuellung)
        return;
    PathGuard guard(ACanvas);
    ACanvas.BeginPath();
    // Quick drawing with frame and centre point switched off keeps the frame, centre mark and
    // length label out of the recorded path. DoNotMove is false so that the figure starts at the
    // shape's own first point.
    Draw(ACanvas, false, false, true, APrint, false, APerformBBOXVisCheck);
    ACanvas.EndPath();
    // Colour index 7 and colours beyond the plain range fill black on the screen as well.
    SetBrushPropertiesSettings(ACanvas, true);
    ACanvas.FillPath();
    // Released only once FillPath has used up the path; before that, an exception must still abort
    // it.
    guard.Release();
}

std::unique_ptr<platform::canvas::TRegion> TBaseShape::GetRegionOfShape(
    TCanvas &ACanvas, bool APrint)
{
    // Order matters: the outline is recorded, closed so that an open polyline encloses an area,
    // ended, and flattened so that curves become line pieces before the conversion to a region.
    // The caller owns the result.
    PathGuard guard(ACanvas);
    ACanvas.BeginPath();
    Draw(ACanvas, false, false, true, APrint, false, false);
    ACanvas.CloseFigure();
    ACanvas.EndPath();
    ACanvas.FlattenPath();
    auto region = std::make_unique<platform::canvas::TRegion>(ACanvas.PathToRegion());
    guard.Release();
    return region;
}

// Draws the unfinished shape from its points so far: one point gives a pixel, two or more give
// lines. Mode 0 adds the dimension of the newest segment and the angle at its start; mode 1 swaps
// the selection pen for a wide blue one.
void TBaseShape::DrawWhileCreating(TCanvas &ACanvas, std::uint8_t ADrawMode)
{
    SetPenPropertiesSettings_SELECTED(ACanvas);
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    if (ADrawMode == 1)
        SetCanvasPen(ACanvas, platform::canvas::clBlue, 4, TPenStyle::psSolid);
    QList<QPointF> pixels;
    for (const TMyPoint &p : Points)
        pixels.append(ViewPixel(*FOwner, p));
    const qsizetype n = pixels.size();
    if (n == 1) {
        if (InPixelBand(ACanvas, pixels))
            ACanvas.SetPixel(PixelCoordinate(pixels[0].x()), PixelCoordinate(pixels[0].y()),
                ACanvas.Pen().Color);
    } else if (n >= 2) {
        // The closing point is appended so that the band test and the clipped fallback include the
        // closing edge. n still counts only the real points, so the loop below stops before it and
        // the edge is drawn separately.
        QList<QPointF> line = pixels;
        if (FCloseLastPoints)
            line.append(pixels.first());
        if (InPixelBand(ACanvas, line)) {
            ACanvas.MoveTo(PixelCoordinate(line[0].x()), PixelCoordinate(line[0].y()));
            for (qsizetype i = 1; i < n; ++i) {
                const int x = PixelCoordinate(line[i].x()), y = PixelCoordinate(line[i].y());
                ACanvas.LineTo(x, y);
                ACanvas.MoveTo(x, y);
            }
            if (FCloseLastPoints)
                ACanvas.LineTo(PixelCoordinate(line[0].x()), PixelCoordinate(line[0].y()));
        } else {
            DrawPixelPolyline(ACanvas, line, true);
        }
        // The last two points give the length, measured in plan units and not in pixels; the last
        // three give the angle. Accuracy is clamped before the cast because 256 would otherwise
        // wrap to 0.
        if (ADrawMode == 0) {
            const auto fs = platform::rtl::RegionalSettings();
            const QPointF a = pixels[n - 2], b = pixels[n - 1];
            if (InPixelBand(ACanvas, { a, b }))
                DrawLengthDimension(ACanvas, pixelPoint(a), pixelPoint(b),
                    PointDistance(Points[n - 2], Points[n - 1]), false, 25.0,
                    std::uint8_t(std::clamp(FOwner->Accuracy, 0, 255)), fs);
            if (n >= 3 && InPixelBand(ACanvas, { pixels[n - 3], a, b }))
                DrawAngleInfo(ACanvas, pixelPoint(pixels[n - 3]), pixelPoint(a), pixelPoint(b), fs);
        }
    }
    if (n >= 1)
        DrawLaengenInfo(ACanvas, Points.last(), false);
    DrawSelectedPoints(ACanvas);
}

void TBaseShape::DrawLaengenInfo(TCanvas &ACanvas, const TMyPoint &APoint, bool APrint)
{
    // Fewer than two points have no length to show.
    if (Points.size() < 2 || !CanDrawSelectionDetails(*FOwner))
        return;
    const QPointF pixel = ViewPixel(*FOwner, APoint);
    if (!InPixelBand(ACanvas, { pixel }))
        return;
    // The length is rounded before it is formatted, so the text carries no more decimals than the
    // plan's accuracy; the decimal separator follows the regional settings.
    const QString value = platform::rtl::FloatToStr(
        roundToDecimals(GetLaenge(), FOwner->Accuracy), platform::rtl::RegionalSettings());
    const QString label = FOwner->GetLangText(QStringLiteral("laenge="), QString());
    const int x = PixelCoordinate(pixel.x()), y = PixelCoordinate(pixel.y());
    if (APrint) {
        // The brush colour serves as the text background here and is put back afterwards, so later
        // fills keep theirs.
        const TColor saved = ACanvas.Brush().Color;
        ACanvas.Brush().Color = 0xC0C0C0;
        ACanvas.Font().SetHeight(
            int(std::lrint(FOwner->GetFontSize(3, ACanvas, APrint) / 100.0 * 70)));
        ACanvas.TextOut(x, y, label + QLatin1Char(' ') + value + QStringLiteral(" m"));
        ACanvas.Brush().Color = saved;
    } else {
        // The screen label is placed 50 pixels above the point, leaving the point itself visible.
        FOwner->DrawInfoLabel(
            label + value + QStringLiteral(" m"), QString(), ACanvas, x, y - 50, 1);
    }
}

void TBaseShape::DrawCenterPoint(TCanvas &ACanvas, bool ADrawHot)
{
    if (!FOwner->ShowCenterPoint)
        return;
    SetCanvasPen(ACanvas, ADrawHot ? TColor(0x4080FF) : TColor(0xC0C0C0), 1, TPenStyle::psSolid);
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    const QPointF centre = ViewPixel(*FOwner, GetCenterPoint());
    if (InPixelBand(ACanvas, { centre }))
        DrawCenterMark(ACanvas, pixelPoint(centre));
}

void TBaseShape::DrawSelectedPoints(TCanvas &ACanvas)
{
    for (const TMyPoint &p : std::as_const(Points)) {
        if (p.Selected)
            drawPointMark(ACanvas, ViewPixel(*FOwner, p));
    }
}

} // namespace plan
