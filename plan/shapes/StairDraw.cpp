// Drawing, the step label, the creation preview, hits and the export of a stair.
#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeCurves.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/TextObject.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RegionalSettings.h"

#include <algorithm>
#include <cmath>

namespace plan {

namespace {

using platform::canvas::TBrushStyle;
using platform::canvas::TPenStyle;

QPointF toPointF(const TMyPoint &p)
{
    return QPointF(p.X, p.Y);
}

// One line between two pixel points; far ends are clipped to the band about the canvas and
// ends that are not finite draw nothing.
void pixelLine(platform::canvas::TCanvas &ACanvas, const TMyPoint &a, const TMyPoint &b)
{
    if (!IsDrawable(a) || !IsDrawable(b))
        return;
    DrawPixelPolyline(ACanvas, { toPointF(a), toPointF(b) }, true);
}

void pixelSegments(platform::canvas::TCanvas &ACanvas, const TArrMyPoint &APoints)
{
    for (qsizetype i = 1; i < APoints.size(); ++i)
        pixelLine(ACanvas, APoints[i - 1], APoints[i]);
}

TMyPoint pixelOf(const TPlanShapeHost &ACad, const TMySPoint &p)
{
    return ACad.DrawPointFromLogical(p);
}

bool hitsLine(const TMyPoint &a, const TMyPoint &b, const TPoint &click, int tolerance)
{
    return IsDrawable(a) && IsDrawable(b)
        && IsPointNearLine(MyPointToPoint(a), MyPointToPoint(b), click, tolerance);
}

// The point at the fraction of the distance from a to b; a for equal points.
TMyPoint towards(const TMyPoint &a, const TMyPoint &b, double distance)
{
    return PointAlongLine(a, b, float(distance));
}

// The pieces of a dashed line in plan metres: 0.067 m pieces and gaps from the start,
// beginning with a piece. Empty when the line would need more than MaxStairDashPieces.
bool dashPieces(const TStairLineSegment &ASegment, QList<std::pair<TMySPoint, TMySPoint>> &APieces)
{
    // The list is emptied first, so one list can serve several lines in turn. With a length of
    // 0.067 m, a line of 0.2 m gives the pieces 0 to 0.067 and 0.134 to 0.2; the last one is cut
    // short at the end of the line.
    APieces.clear();
    const TMyPoint a = MyPoint(ASegment.PStart.X, ASegment.PStart.Y);
    const TMyPoint b = MyPoint(ASegment.PEnde.X, ASegment.PEnde.Y);
    const double d = Distance(a.X, a.Y, b.X, b.Y);
    // The comparison is negated so that a length that is not a number also returns false, which
    // makes the callers use one plain line.
    if (!(d / StairDashLength <= MaxStairDashPieces))
        return false;
    bool flag = true;
    double s = 0;
    TMyPoint previous = a;
    while (s <= d) {
        s += StairDashLength;
        const TMyPoint q = PointAlongLine(a, b, float(std::min(s, d)));
        flag = !flag;
        if (!flag)
            APieces.append({ TMySPoint { previous.X, previous.Y }, TMySPoint { q.X, q.Y } });
        previous = q;
    }
    return true;
}

// Two significant digits without decimals; 100 and more in exponent form.
QString labelNumber(double v)
{
    return platform::rtl::FloatToStrF(
        v, platform::rtl::TFloatFormat::ffFixed, 2, 0, platform::rtl::RegionalSettings());
}

} // namespace

int TStair::ArrowSide() const
{
    // The arrow measures 0.15 m in the plan, taken in whole pixels. Results below 3 become 2, so
    // the size does not sink to nothing when zoomed far out.
    const int a = PixelCoordinate(std::nearbyint(FOwner->GetPixelFromMeter(0.15)));
    return a < 3 ? 2 : a;
}

int TStair::StartCircleRadius() const
{
    // Half the arrow side with the same floor: a side of 20 gives a radius of 10, a side of 4
    // gives 2. CreateExportItems turns this pixel value back into metres, so the rounding and the
    // floor reach the exported circle too.
    const int r = PixelCoordinate(std::nearbyint(ArrowSide() / 2.0));
    return r < 3 ? 2 : r;
}

void TStair::drawDashed(platform::canvas::TCanvas &ACanvas, const TStairLineSegment &ASegment)
{
    QList<std::pair<TMySPoint, TMySPoint>> pieces;
    // Dashes are cut in plan metres and converted afterwards, so they grow and shrink with the
    // zoom. A line that would need too many pieces is drawn solid in one go, which bounds the work
    // per line.
    if (!dashPieces(ASegment, pieces)) {
        pixelLine(ACanvas, pixelOf(*FOwner, ASegment.PStart), pixelOf(*FOwner, ASegment.PEnde));
        return;
    }
    for (const auto &[from, to] : pieces)
        pixelLine(ACanvas, pixelOf(*FOwner, from), pixelOf(*FOwner, to));
}

// The pen is set up first because the drawing methods below build on the pen they find. They
// compute the geometry anew on each call, which also refreshes the help points and the step count.
// An rtl exception is logged together with this shape and goes no further, so one failing stair
// does not stop the caller.
void TStair::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool DoNotMove, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        // A quick draw sets the pen width alone and leaves colour and style as the canvas has
        // them, so a selected stair does not get its selection pen here.
        if (AQuickDraw) {
            ACanvas.Pen().Width = FOwner->GetLineWidth(GetLineWidth(), ACanvas, APrint);
        } else {
            SetPenPropertiesSettings(ACanvas, APrint);
            if (!APrint && FSelected)
                SetPenPropertiesSettings_SELECTED(ACanvas);
        }
        // A value other than 0 takes the metre based path, even a negative one or one beyond the
        // stair's length. CalcStairLineSegments then finds no segment to cut and lists the whole
        // stair in one mode.
        if (FCutAfterM != 0)
            DrawInternal2(ACanvas, false, APrint, DoNotMove);
        else
            DrawInternal(ACanvas, false, APrint, DoNotMove);
        DrawShapeMarks(*this, ACanvas, ADrawSelectedFrame, ADrawCenterPoint, AQuickDraw, APrint);
        const bool moveVertex = FOwner->OperationMode() == omMoveVertex;
        if (ADrawSelectedFrame && !APrint && !Points.isEmpty() && (FSelected || moveVertex))
            DrawLaengenInfo(ACanvas, moveVertex ? SnapPoint(*FOwner) : Points.last(), APrint);
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

// Works on the pixel coordinates from CalcStairGeometry. walk can hold more points than outer and
// inner, because it keeps neighbours that round to the same pixel, so an index into walk must not
// be used for the outlines.
void TStair::DrawInternal(
    platform::canvas::TCanvas &ACanvas, bool AMitBemassung, bool APrint, bool ADoNotMove)
{
    TArrMyPoint walk, outer, inner;
    TArrTwoPoint steps;
    CalcStairGeometry(walk, outer, inner, steps);
    const TPenStyle savedPen = ACanvas.Pen().Style;
    const TBrushStyle savedBrush = ACanvas.Brush().Style;
    ACanvas.Pen().Style = TPenStyle::psDot;
    ACanvas.Brush().Style = TBrushStyle::bsClear;

    if (ADoNotMove) {
        // The outline only, as one figure for the path of a fill object.
        if (outer.size() >= 2) {
            // Outer forwards and then inner backwards gives o0, o1, i1, i0 for a straight flight,
            // an order that goes round the stair. Taking both in the same direction would make the
            // figure cross itself.
            QList<QPointF> figure;
            for (const TMyPoint &p : outer)
                figure.append(toPointF(p));
            for (qsizetype i = inner.size() - 1; i >= 0; --i)
                figure.append(toPointF(inner[i]));
            DrawPixelPolyline(ACanvas, figure, true);
        }
        return;
    }

    pixelSegments(ACanvas, walk);
    ACanvas.Pen().Style = savedPen;
    pixelSegments(ACanvas, outer);
    pixelSegments(ACanvas, inner);
    for (const TwoPoint &line : std::as_const(steps))
        pixelLine(ACanvas, line.m, line.n);

    const int a = ArrowSide();
    if (!walk.isEmpty() && InPixelBand(ACanvas, { toPointF(walk.first()) }))
        DrawCircleAt(ACanvas, walk.first(), StartCircleRadius());
    for (qsizetype k = 1; k < walk.size(); ++k) {
        // With landings the walking segments alternate: odd ones are flights, even ones landings.
        // Four points give the flights 1 and 3 with an arrow each and the landing 2 without one.
        if (FPodest && k % 2 == 0)
            continue;
        const TMyPoint &tip = walk[k], &from = walk[k - 1];
        // Equal neighbours occur when two plan points round to one pixel; they give the arrow no
        // direction.
        if ((tip.X == from.X && tip.Y == from.Y)
            || !InPixelBand(ACanvas, { toPointF(tip), toPointF(from) }))
            continue;
        // The size is passed as one byte; without the limit a side of 300 pixels would wrap to 44.
        DrawArrowHead(ACanvas, tip, from, 0, 15, std::uint8_t(std::min(a, 255)));
    }

    // DrawWhileCreating asks for these dimensions, Draw does not. The width shows the stored
    // value, while the edge lengths are measured between pixels and converted back, so they can
    // differ slightly from the plan depending on the zoom.
    if (AMitBemassung && !outer.isEmpty() && inner.size() == outer.size()) {
        const auto fs = platform::rtl::RegionalSettings();
        const auto decimals = std::uint8_t(std::clamp(FOwner->Accuracy, 0, 255));
        auto dimension = [&](const TMyPoint &p, const TMyPoint &q, double value, bool side) {
            if (InPixelBand(ACanvas, { toPointF(p), toPointF(q) }))
                DrawLengthDimension(ACanvas, p, q, value, side, 25.0, decimals, fs);
        };
        dimension(outer[0], inner[0], FStufenBreite, true);
        for (qsizetype i = 1; i < outer.size(); ++i)
            dimension(outer[i - 1], outer[i],
                FOwner->GetMeterFromPixel(PointDistance(outer[i - 1], outer[i])), false);
        for (qsizetype i = 1; i < inner.size(); ++i)
            dimension(inner[i - 1], inner[i],
                FOwner->GetMeterFromPixel(PointDistance(inner[i - 1], inner[i])), true);
    }

    if ((FBanisterLeft || FBanisterRight) && outer.size() == inner.size()) {
        // q is the share of the stair width by which a banister is set in from its edge. Applied
        // to the distance across the outline, it also fits mitred corners: with a width of 1 m and
        // a banister width of 0.1 m, a right-angled corner is 1.41 m across, 0.141 m is taken
        // along the mitre, and the line still lies 0.1 m from the edge. A width of 0 gives 0
        // instead of a division by zero.
        const double q = FStufenBreite == 0 ? 0 : FBanisterWidth / FStufenBreite;
        for (qsizetype k = 1; k < outer.size(); ++k) {
            if (FPodest && k % 2 == 0)
                continue;
            const double wk = PointDistance(inner[k - 1], outer[k - 1]);
            // Without landings a banister joins one corner to the next, so the lines of
            // neighbouring segments meet on the mitre. Left counts from the inner outline, right
            // from the outer one.
            if (!FPodest) {
                const double wn = PointDistance(inner[k], outer[k]);
                if (FBanisterLeft)
                    pixelLine(ACanvas, towards(inner[k - 1], outer[k - 1], wk * q),
                        towards(inner[k], outer[k], wn * q));
                if (FBanisterRight)
                    pixelLine(ACanvas, towards(outer[k - 1], inner[k - 1], wk * q),
                        towards(outer[k], inner[k], wn * q));
                continue;
            }
            // With landings between the first and the last step line of the flight.
            const TwoPoint *first = k == 1 && !steps.isEmpty() ? &steps.first() : nullptr;
            const TwoPoint *last = nullptr;
            for (const TwoPoint &line : std::as_const(steps)) {
                // PTType of m holds the segment number given by CalcStairGeometry. The line at the
                // end of the stair carries the number of the last segment, so a flight that ends
                // the stair gets its banister up to that line.
                if (line.m.PTType != k)
                    continue;
                if (!first)
                    first = &line;
                last = &line;
            }
            // The first flight can have first set from the start line and still lack last; it then
            // gets no banister.
            if (!first || !last)
                continue;
            if (FBanisterLeft)
                pixelLine(ACanvas, towards(first->n, first->m, wk * q),
                    towards(last->n, last->m, wk * q));
            if (FBanisterRight)
                pixelLine(ACanvas, towards(first->m, first->n, wk * q),
                    towards(last->m, last->n, wk * q));
        }
    }

    if (FOwner->AutoBemassung)
        DrawStepLabel(ACanvas, walk, inner, outer, APrint);
    ACanvas.Brush().Style = savedBrush;
}

// Converts each line from plan metres on its own. LineMode false marks the part past the cut,
// while the arrow heads come with true and so stay solid there. The unnamed flags have no effect,
// so the preview of a stair with a cut gets no dimensions from here.
void TStair::DrawInternal2(platform::canvas::TCanvas &ACanvas, bool, bool APrint, bool)
{
    TArrStairLineSegment segments;
    CalcStairLineSegments(segments);
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    if (!Points.isEmpty()) {
        const TMyPoint c = FOwner->DrawPointFromLogical(Points.first());
        if (InPixelBand(ACanvas, { toPointF(c) }))
            DrawCircleAt(ACanvas, c, StartCircleRadius());
    }
    for (const TStairLineSegment &s : std::as_const(segments)) {
        if (!s.LineMode && FStairCutGestrichelt)
            drawDashed(ACanvas, s);
        else
            pixelLine(ACanvas, pixelOf(*FOwner, s.PStart), pixelOf(*FOwner, s.PEnde));
    }
    // CalcStairLineSegments writes the first six help points in a fixed order: two of the walking
    // line, two inner, two outer. If it returned early there are none, and the label is left out.
    if (FOwner->AutoBemassung && HelpPoints.size() > 5) {
        auto px = [&](qsizetype i) { return pixelOf(*FOwner, HelpPoints[i]); };
        DrawStepLabel(ACanvas, { px(0), px(1) }, { px(2), px(3) }, { px(4), px(5) }, APrint);
    }
}

void TStair::DrawStepLabel(platform::canvas::TCanvas &ACanvas, const TArrMyPoint &Walk,
    const TArrMyPoint &InnerPair, const TArrMyPoint &OuterPair, bool APrint)
{
    if (Walk.size() < 2 || InnerPair.size() < 2 || OuterPair.size() < 2)
        return;
    const QList<QPointF> anchors { toPointF(Walk[0]), toPointF(Walk[1]), toPointF(InnerPair[0]),
        toPointF(InnerPair[1]), toPointF(OuterPair[0]), toPointF(OuterPair[1]) };
    if (!InPixelBand(ACanvas, anchors))
        return;
    const int angle = int(std::lrint(270 - PointAngle(Walk[0], Walk[1])));
    ACanvas.Font().Color = APrint ? platform::canvas::clBlack : FOwner->Layer7Color();
    // Each text is centred across the stair, beyond its start by a part of its own height.
    auto place = [&](const QString &text, double AMillimetres, double AHeights, bool AThird) {
        // The font must be set before the text is measured, since height and width depend on it.
        // abs covers font heights given as negative numbers.
        const int height = FOwner->GetFontSize(AMillimetres, ACanvas, APrint);
        if (std::abs(height) > MaxTextFontPixels)
            return;
        ACanvas.Font().SetHeight(height);
        const int h = ACanvas.TextHeight(text), tw = ACanvas.TextWidth(text);
        const double beyond = AThird ? double(h / 3) : AHeights * h;
        // The line from the second to the first point is followed past the first one, out of the
        // stair. With an edge of 100 pixels and a text height of 30, the step count lands 110
        // pixels from the second point and the rise and tread text 139, so they form separate
        // rows.
        const TMyPoint Po = towards(
            OuterPair[1], OuterPair[0], PointDistance(OuterPair[1], OuterPair[0]) + beyond);
        const TMyPoint Pi = towards(
            InnerPair[1], InnerPair[0], PointDistance(InnerPair[1], InnerPair[0]) + beyond);
        // Half the distance across minus half the text: with 80 pixels across and a text 30 wide,
        // 25 pixels stay free on both sides.
        const TMyPoint at = towards(Po, Pi, PointDistance(Po, Pi) / 2 - (tw / 2));
        if (!InPixelBand(ACanvas, { toPointF(at) }))
            return;
        TextOutRotatedReadable(ACanvas, PixelCoordinate(at.X), PixelCoordinate(at.Y), text, angle);
    };
    place(QString::number(FStufenAnzahl)
            + FOwner->GetLangText(QStringLiteral("stg"), QStringLiteral("Stg.")),
        3.0, 0, true);
    // Metres become centimetres: a rise of 0.173 and a tread of 0.286 print as 17/29cm. Both texts
    // rely on the geometry having been computed just before, which refills the step count.
    place(labelNumber(FStufenSteigung * 100) + QLatin1Char('/') + labelNumber(FStufenAuftritt * 100)
            + QStringLiteral("cm"),
        2.5, 1.3, false);
}

void TStair::DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode)
{
    SetPenPropertiesSettings_SELECTED(ACanvas);
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    if (ADrawMode == 1)
        SetCanvasPen(ACanvas, 0xFF0000, 4, TPenStyle::psSolid);
    if (FCutAfterM != 0)
        DrawInternal2(ACanvas, true, false, false);
    else
        DrawInternal(ACanvas, true, false, false);
    DrawSelectedPoints(ACanvas);
    if (!Points.isEmpty())
        DrawLaengenInfo(ACanvas, Points.last(), false);
}

void TStair::DrawSpiralHilfskreis(
    platform::canvas::TCanvas &ACanvas, const TMyPoint &p1, const TMyPoint &p2, const TMyPoint &p3)
{
    const float r = float(Distance(p1.X, p1.Y, p2.X, p2.Y));
    if (!(r > SpiralMinRadius))
        return;
    // k is the arm of the Bezier control points. SpiralMinRadius serves here as a factor and above
    // as the smallest radius, so changing it would also change the shape of the circle.
    const double k = 2 * double(r) * double(SpiralMinRadius);
    const double cx = p1.X, cy = p1.Y, x0 = cx - r, x1 = cx + r, y0 = cy - r, y1 = cy + r;
    // Four quarter curves need 13 points: the start and three more for each quarter. The last
    // point repeats the first and closes the circle.
    const double bezier[13][2] = { { x1, cy }, { x1, cy - k }, { cx + k, y0 }, { cx, y0 },
        { cx - k, y0 }, { x0, cy - k }, { x0, cy }, { x0, cy + k }, { cx - k, y1 }, { cx, y1 },
        { cx + k, y1 }, { x1, cy + k }, { x1, cy } };
    QList<QPointF> pixels;
    for (const auto &p : bezier)
        pixels.append(ViewPixelD(*FOwner, p[0], p[1]));
    if (InPixelBand(ACanvas, pixels)) {
        QList<TPoint> points;
        for (const QPointF &p : std::as_const(pixels))
            points.append(TPoint(PixelCoordinate(p.x()), PixelCoordinate(p.y())));
        ACanvas.PolyBezier(points);
    }
    const TMyPoint c = FOwner->DrawPointFromLogical(p1);
    pixelLine(ACanvas, c, FOwner->DrawPointFromLogical(p2));
    // The angle from p3 to p2 in degrees, brought into the range of one positive turn. With p2 at
    // 30 and p3 at 90 degrees it is -60, then 300; turning p2 by -300 gives -270, the same
    // direction as 90. The second line thus points towards p3 but has the length of the radius,
    // however far away p3 is.
    double sweep = (std::atan2(double(p2.Y) - p1.Y, double(p2.X) - p1.X)
                       - std::atan2(double(p3.Y) - p1.Y, double(p3.X) - p1.X))
        * 180 / M_PI;
    if (sweep < 0)
        sweep = 360 - std::fabs(sweep);
    double ex, ey;
    RotatePoint(p2.X, p2.Y, p1.X, p1.Y, -sweep, ex, ey);
    pixelLine(ACanvas, c, FOwner->DrawPointFromLogical(MyPoint(float(ex), float(ey))));
}

// The test runs in pixels, so ASensitivity has the same reach on screen at each zoom. Like
// drawing, it refreshes the help points and the step count. Without a cut the banisters are not
// among the tested lines; with a cut they are in the segment list. A dashed line is tested as a
// whole, gaps included.
bool TStair::IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *,
    TBaseShape *&AClickedShape, int ASensitivity)
{
    AClickedShape = nullptr;
    if (!IsDrawable(LogicalClickPos))
        return false;
    const TPoint click = MyPointToPoint(FOwner->DrawPointFromLogical(LogicalClickPos));
    bool hit = false;
    if (FCutAfterM != 0) {
        TArrStairLineSegment segments;
        CalcStairLineSegments(segments);
        for (qsizetype i = 0; i < segments.size() && !hit; ++i)
            hit = hitsLine(pixelOf(*FOwner, segments[i].PStart),
                pixelOf(*FOwner, segments[i].PEnde), click, ASensitivity);
    } else {
        TArrMyPoint walk, outer, inner;
        TArrTwoPoint steps;
        CalcStairGeometry(walk, outer, inner, steps);
        for (const TArrMyPoint *line : { &walk, &outer, &inner })
            for (qsizetype i = 1; i < line->size() && !hit; ++i)
                hit = hitsLine((*line)[i - 1], (*line)[i], click, ASensitivity);
        for (qsizetype i = 0; i < steps.size() && !hit; ++i)
            hit = hitsLine(steps[i].m, steps[i].n, click, ASensitivity);
    }
    if (hit)
        AClickedShape = this;
    return hit;
}

// Without a cut the exported points come from the pixel geometry and carry the rounding of the
// current zoom; with a cut they come straight from plan metres.
void TStair::CreateExportItems()
{
    TExportUtils &ex = ExportUtilOf(*FOwner);
    ex.ClearItems();
    const float radius = float(FOwner->GetMeterFromPixel(StartCircleRadius()));
    if (FCutAfterM != 0) {
        TArrStairLineSegment segments;
        CalcStairLineSegments(segments);
        if (!Points.isEmpty())
            ex.AddCircle(Points.first().X, Points.first().Y, radius);
        QList<std::pair<TMySPoint, TMySPoint>> pieces;
        for (const TStairLineSegment &s : std::as_const(segments)) {
            // dashPieces stands last so that it runs just for lines to be dashed. If it refuses,
            // the line is exported whole, as drawDashed draws it.
            if (!s.LineMode && FStairCutGestrichelt && dashPieces(s, pieces)) {
                for (const auto &[from, to] : std::as_const(pieces))
                    ex.AddLinie(from.X, from.Y, to.X, to.Y);
            } else {
                ex.AddLinie(s.PStart.X, s.PStart.Y, s.PEnde.X, s.PEnde.Y);
            }
        }
        return;
    }
    TArrMyPoint walk, outer, inner;
    TArrTwoPoint steps;
    CalcStairGeometry(walk, outer, inner, steps);
    // Converts in place, so walk, outer and inner hold metres from here on and the banister
    // distances below are in metres. q is a ratio and fits both units.
    auto metres = [&](TArrMyPoint &points) {
        for (TMyPoint &p : points)
            p = FOwner->LogicalFromDrawPoint(p);
    };
    metres(walk);
    metres(outer);
    metres(inner);
    auto line = [&](const TMyPoint &a, const TMyPoint &b) { ex.AddLinie(a.X, a.Y, b.X, b.Y); };
    for (const TArrMyPoint *points : { &walk, &outer, &inner })
        for (qsizetype i = 1; i < points->size(); ++i)
            line((*points)[i - 1], (*points)[i]);
    for (const TwoPoint &s : std::as_const(steps))
        line(FOwner->LogicalFromDrawPoint(s.m), FOwner->LogicalFromDrawPoint(s.n));
    if (!walk.isEmpty())
        ex.AddCircle(walk.first().X, walk.first().Y, radius);
    if ((FBanisterLeft || FBanisterRight) && outer.size() == inner.size()) {
        // Along the whole flight, also with landings.
        const double q = FStufenBreite == 0 ? 0 : FBanisterWidth / FStufenBreite;
        for (qsizetype k = 1; k < outer.size(); ++k) {
            if (FPodest && k % 2 == 0)
                continue;
            const double wk = PointDistance(inner[k - 1], outer[k - 1]);
            const double wn = PointDistance(inner[k], outer[k]);
            if (FBanisterLeft)
                line(towards(inner[k - 1], outer[k - 1], wk * q),
                    towards(inner[k], outer[k], wn * q));
            if (FBanisterRight)
                line(towards(outer[k - 1], inner[k - 1], wk * q),
                    towards(outer[k], inner[k], wn * q));
        }
    }
}

} // namespace plan
