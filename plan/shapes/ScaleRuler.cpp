/*
 * Draws a scale bar as one or two rows of alternately filled sections with distance labels beside
 * it. Points 0 to 1 and 3 to 2 are the long sides; sections and labels are derived from them and
 * the section length on each draw, and nothing is cached. Lengths are worked out in plan units and
 * turned into pixels only when painting. Filled rulers are hit-tested over their whole area
 * through a region, others by the base shape's test. Settings are saved between a start and an end
 * item.
 */
#include "plan/shapes/ScaleRuler.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/core/PlanValueStream.h"
#include "plan/shapes/AnnotationSupport.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeClassRecords.h"
#include "plan/shapes/ShapeCurves.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeErrorLog.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Region.h"
#include "platform/rtl/Exception.h"

#include <cmath>

namespace plan {

namespace {

// The start and end items carry the shape ID; the three others hold the settings.
enum : std::int32_t {
    idRulerStart = 100001,
    idRulerEnd = 100002,
    idScaleDistance = 100003,
    idDoubleDrawMode = 100004,
    idDrawLabels = 100005,
};

// Whole sections of length d in the length; 0 for a length of 0 and for lengths that give
// no count (not finite, negative), and MaxScaleRulerSections + 1 for any count above it.
qint64 wholeSections(double ALength, double d)
{
    if (d == 0)
        return 0;
    const double q = ALength / d;
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // here.
    if (!(q >= 0) || std::isnan(q))
        return 0;
    // Tested before the cast, since converting a double too large for qint64 is undefined. An
    // infinite quotient is caught here as well.
    if (q > MaxScaleRulerSections)
        return MaxScaleRulerSections + 1;
    // The rest is cut off: 7.5 with sections of 2 gives 3.75 and so 3.
    return qint64(std::trunc(q));
}

} // namespace

TScaleRuler::TScaleRuler(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FCanDrawSolidFuellung = true;
}

void TScaleRuler::Create()
{
    // Comes first, so that the ruler's own defaults below have the last word.
    TBaseShape::Create();
    FSolidFuellung = true;
    FDoubleDrawMode = true;
    FScaleDistance = 2.0;
    FDrawLabels = true;
    FBrush.Color = 0x000000;
}

// Walks along sides A and B in equal steps and makes a four-cornered section from each pair of
// steps. The count comes from side A alone. With a length of 7 and sections of 2 the sections end
// at 2, 4 and 6, and the last 1 stays empty.
void TScaleRuler::AddRowSections(QList<TSection> &ASections, const TMyPoint &A0, const TMyPoint &A1,
    const TMyPoint &B0, const TMyPoint &B1, bool AFilled) const
{
    const double d = FScaleDistance;
    const qint64 n = wholeSections(PointDistance(A0, A1), d);
    // A row with fewer than two whole sections gets none, and neither does one over the limit, for
    // which the count is reported as the limit plus one.
    if (n <= 1 || n > MaxScaleRulerSections)
        return;
    TMyPoint a = A0, b = B0;
    bool f = AFilled;
    for (qint64 k = 1; k <= n; ++k) {
        // Measured from the start of the row each time, not from the previous corner, so rounding
        // does not add up.
        const TMyPoint a2 = PointAlongLine(A0, A1, float(k * d));
        const TMyPoint b2 = PointAlongLine(B0, B1, float(k * d));
        TSection s;
        s.Corners[0] = a;
        s.Corners[1] = a2;
        s.Corners[2] = b2;
        s.Corners[3] = b;
        s.Filled = f;
        ASections.append(s);
        // The end of this section is the start of the next, so neighbours share their corners
        // exactly.
        a = a2;
        b = b2;
        f = !f;
    }
}

QList<TScaleRuler::TSection> TScaleRuler::BuildSections() const
{
    QList<TSection> sections;
    if (Points.size() != 4)
        return sections;
    const TMyPoint &p0 = Points[0], &p1 = Points[1], &p2 = Points[2], &p3 = Points[3];
    if (FDoubleDrawMode) {
        // The line between the middles of the two short sides splits the band into rows of equal
        // height.
        const TMyPoint m0 = PointAlongLine(p0, p3, PointDistance(p0, p3) / 2);
        const TMyPoint m1 = PointAlongLine(p1, p2, PointDistance(p1, p2) / 2);
        AddRowSections(sections, p0, p1, m0, m1, true);
        // Starts unfilled where the first row starts filled, which gives a chequered pattern.
        AddRowSections(sections, m0, m1, p3, p2, false);
    } else {
        AddRowSections(sections, p0, p1, p3, p2, true);
    }
    return sections;
}

QList<TScaleRuler::TLabel> TScaleRuler::BuildLabels()
{
    QList<TLabel> labels;
    if (Points.size() != 4)
        return labels;
    TPlanShapeHost &cad = *FOwner;
    const TMyPoint &p0 = Points[0], &p1 = Points[1], &p2 = Points[2], &p3 = Points[3];
    // The absolute value keeps the labels outside the band whatever sign the conversion returns.
    const double gap = std::abs(PaperMillimetresInMetres(cad, 0.5, cad.GetCanvas(), false));
    // Going from p0 through p3 and past it by the gap puts the label line beside the side from p3
    // to p2.
    const TMyPoint a = PointAlongLine(p0, p3, float(PointDistance(p0, p3) + gap));
    const TMyPoint b = PointAlongLine(p1, p2, float(PointDistance(p1, p2) + gap));
    // Added before the count is checked, so a ruler too short for sections still shows its zero.
    labels.append(TLabel { a.X, a.Y, 0, QStringLiteral("0") });
    const double d = FScaleDistance;
    // Counted along the label line, separately from the sections; the two agree when the sides are
    // parallel and equally long.
    const qint64 c = wholeSections(PointDistance(a, b), d);
    if (c <= 1 || c > MaxScaleRulerSections)
        return labels;
    for (qint64 k = 1; k <= c; ++k) {
        const TMyPoint p = PointAlongLine(a, b, float(k * d));
        QString text = AccuracyText(cad, k * d);
        // Only the last label carries the unit: a length of 6 with sections of 2 has labels for 0,
        // 2, 4 and 6, with the unit after the 6.
        if (k == c)
            text += QStringLiteral(" m");
        labels.append(TLabel { p.X, p.Y, k * d, text });
    }
    return labels;
}

void TScaleRuler::BuildAndDrawRuler(platform::canvas::TCanvas &ACanvas)
{
    TPlanShapeHost &cad = *FOwner;
    if (Points.size() != 4) {
        // Not a band: its outline stands for it.
        QList<QPointF> pixels = ShapeViewPixels(cad, Points);
        if (!pixels.isEmpty())
            pixels.append(pixels.first());
        DrawPixelPolyline(ACanvas, pixels, true);
        return;
    }
    const QList<TSection> sections = BuildSections();
    ACanvas.Font().SetHeight(cad.GetFontSize(3.0, ACanvas, true));
    ACanvas.Font().Style = 0;
    // Labels take the pen's colour, so the caller has to set the pen before this method runs.
    ACanvas.Font().Color = ACanvas.Pen().Color;
    const QList<TLabel> labels = FDrawLabels ? BuildLabels() : QList<TLabel>();
    for (const TSection &s : sections) {
        QList<QPoint> corners;
        for (const TMyPoint &p : s.Corners)
            corners.append(PixelOf(cad, p));
        ACanvas.MoveTo(corners[0].x(), corners[0].y());
        for (int k = 1; k < 4; ++k)
            ACanvas.LineTo(corners[k].x(), corners[k].y());
        ACanvas.LineTo(corners[0].x(), corners[0].y());
        // The brush is set for each section because the one before may have left the other colour.
        if (s.Filled)
            SetBrushPropertiesSettings(ACanvas, true);
        else
            ACanvas.Brush().Color = 0xFFFFFF;
        ACanvas.Polygon(corners);
    }
    // Rounded to whole units and negated: an angle of 30.4 is passed on as -30.
    const int angle = -int(std::lrint(FAngle));
    for (const TLabel &l : labels) {
        const TPoint p = PixelOf(cad, MyPoint(float(l.X), float(l.Y)));
        TextOutRotated(ACanvas, p.x(), p.y(), l.Text, angle);
    }
}

// Covers the outline through all points, not the single sections, so a click on an unfilled
// section counts as well. The caller owns the region returned.
std::unique_ptr<platform::canvas::TRegion> TScaleRuler::GetRegionOfShape(
    platform::canvas::TCanvas &ACanvas, bool)
{
    ACanvas.BeginPath();
    if (!Points.isEmpty()) {
        const QList<QPointF> pixels = ShapeViewPixels(*FOwner, Points);
        QList<QPointF> closed = pixels;
        // Repeats the first point to close the outline; the check above guarantees that there is
        // one.
        closed.append(pixels.first());
        DrawPixelPolyline(ACanvas, closed, true);
    }
    ACanvas.EndPath();
    ACanvas.FlattenPath();
    ACanvas.CloseFigure();
    return std::make_unique<platform::canvas::TRegion>(ACanvas.PathToRegion());
}

void TScaleRuler::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        // A quick draw adjusts only the width; the pen's colour and style stay as they are on the
        // canvas.
        if (AQuickDraw)
            ACanvas.Pen().Width = FOwner->GetLineWidth(GetLineWidth(), ACanvas, APrint);
        else
            SetPenPropertiesSettings(ACanvas, APrint);
        SetBrushPropertiesSettings(ACanvas, true);
        BuildAndDrawRuler(ACanvas);
        if (!APrint && FSelected && ADrawSelectedFrame)
            DrawSelectedFrame(ACanvas);
        if (!APrint && FSelected && ADrawCenterPoint)
            DrawCenterPoint(ACanvas, false);
        if (!APrint && !AQuickDraw)
            DrawSelectedPoints(ACanvas);
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TScaleRuler::DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t)
{
    // Uses the pen found on the canvas. Until there are four points, this shows the plain outline.
    BuildAndDrawRuler(ACanvas);
}

bool TScaleRuler::IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
    TBaseShape *&AClickedShape, int ASensitivity)
{
    if (!FSolidFuellung)
        return TBaseShape::IsClicked(LogicalClickPos, ACanvas, AClickedShape, ASensitivity);
    // Cleared before the early return, so that a miss never leaves an earlier shape in the
    // caller's variable.
    AClickedShape = nullptr;
    // Fewer than three points enclose no area.
    if (!IsDrawable(LogicalClickPos) || Points.size() < 3)
        return false;
    AClickedShape = IsInShapeRegion(*this, ACanvas, LogicalClickPos) ? this : nullptr;
    return AClickedShape != nullptr;
}

void TScaleRuler::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    const auto *other = dynamic_cast<const TScaleRuler *>(AShape);
    // Another kind of shape passes on only the base values.
    if (!other || other == this)
        return;
    FScaleDistance = other->FScaleDistance;
    FDoubleDrawMode = other->FDoubleDrawMode;
    FDrawLabels = other->FDrawLabels;
}

void TScaleRuler::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idRulerStart, TRawVariant(std::int32_t(ShapeID)));
    WriteRawValue(AFileStream, idScaleDistance, TRawVariant(FScaleDistance));
    WriteRawValue(AFileStream, idDoubleDrawMode, TRawVariant(FDoubleDrawMode));
    WriteRawValue(AFileStream, idDrawLabels, TRawVariant(FDrawLabels));
    WriteRawValue(AFileStream, idRulerEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TScaleRuler::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    ReadClassItems(AFileStream, ShapeID, idRulerEnd, [&](std::int32_t id, const TRawVariant &v) {
        switch (id) {
        case idScaleDistance:
            // A value that is not finite leaves the section length held so far.
            TakeFiniteValue(FScaleDistance, RawItemDouble(id, v));
            break;
        case idDoubleDrawMode:
            // The switch has already matched the id, so it is passed as both the expected and the
            // actual one.
            AssignRawBoolean(id, FDoubleDrawMode, id, v);
            break;
        case idDrawLabels:
            AssignRawBoolean(id, FDrawLabels, id, v);
            break;
        // The start item also ends up here; it holds no setting.
        default:
            break;
        }
    });
}

} // namespace plan
