/*
 * Builds, edits, draws and hit-tests a chain of cubic segments kept in one flat point list, with
 * two handles between neighbouring anchors. Adding or moving the end anchor puts its handles on
 * the anchor itself; smoothLastAnchor then bends the handles of the anchor before it, because only
 * now are both neighbours of that one known. MoveHilfspunkt edits single points and does not
 * smooth again. Drawing and hit tests convert the points to view pixels on each call, while the
 * bounds are sampled from the plan points.
 */
#include "plan/shapes/Bezier.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeClassRecords.h"
#include "plan/shapes/ShapeCurves.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/Exception.h"

namespace plan {

namespace {

// Handed to SaveShapeRecordWithEnd as the closing item, so another value changes what is written
// to the stream.
constexpr std::int32_t idBezierEnd = 14001;
// In view pixels: IsClicked converts both curve and click first, so at a higher zoom the same
// distance covers less of the plan.
constexpr double hitDistance = 10;

// The point a third of the way from a towards b, turned about a by angle degrees.
void thirdTowards(const TMyPoint &a, const TMyPoint &b, double angle, TMyPoint &target)
{
    // A cubic whose handles sit at the thirds of its chord is a straight, evenly run line, so an
    // angle of 0 adds no bend. With a at 0 and b at 9 the handle lies at 3.
    const TMyPoint p = PointAlongLine(a, b, PointDistance(a, b) / 3);
    double x = 0, y = 0;
    RotateCoords(p.X, p.Y, a.X, a.Y, angle, x, y);
    target.X = ToSingle(x);
    target.Y = ToSingle(y);
}

} // namespace

TBezier::TBezier(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FDetailSaveMode = 0;
}

void TBezier::Create()
{
    TBaseShape::Create();
    // Set after the base Create, so it holds whatever the base has put there.
    FSolidFuellung = false;
}

void TBezier::smoothLastAnchor(bool ASharpEdge)
{
    const qsizetype n = Points.size();
    // Seven points are three anchors, the fewest that give one anchor a neighbour on both sides.
    if (n < 7)
        return;
    const TMyPoint a2 = Points[n - 1], a1 = Points[n - 4], a0 = Points[n - 7];
    // Half of what the corner at a1 lacks to a straight line. At 180 degrees delta is 0 and the
    // handles stay on their chords; at 90 it is 45, and two opposite turns of 45 bring them into
    // one line through a1.
    const double delta = (180 - AngleBetweenLines(a0, a1, a2, a1)) / 2;
    const bool smooth = a1.Tag != SharpBezierAnchor;
    if (smooth)
        thirdTowards(a1, a0, delta, Points[n - 5]);
    // The first anchor has no corner of its own. While there are just two segments, its handle
    // takes the opposite turn to the one entering a1, which bends the first segment evenly at both
    // ends.
    if (n == 7 && !ASharpEdge)
        thirdTowards(a0, a1, -delta, Points[1]);
    if (smooth)
        thirdTowards(a1, a2, -delta, Points[n - 3]);
}

int TBezier::AddBezierPoint(const TMyPoint &aP, bool ASharpEdge)
{
    // The first click gives a start anchor, two handles and an end anchor, all on one spot; later
    // clicks reuse the old end as their start. The size therefore runs 4, 7, 10 and the end anchor
    // stays at a multiple of 3.
    const int copies = Points.isEmpty() ? 4 : 3;
    for (int i = 0; i < copies; ++i)
        TBaseShape::AddPoint(aP.X, aP.Y, 0, true, false, 0, 0);
    Points.last().Tag = ASharpEdge ? SharpBezierAnchor : 0;
    smoothLastAnchor(ASharpEdge);
    return int(Points.size()) - 1;
}

void TBezier::UpdateLastBezierPoint(const TMyPoint &aP, bool ASharpEdge)
{
    const qsizetype n = Points.size();
    if (n < 4)
        return;
    // Both handles of the last segment return to aP before smoothing. If the anchor before is
    // sharp they stay there, and the segment is a straight line.
    for (qsizetype i = n - 3; i < n; ++i) {
        Points[i].X = aP.X;
        Points[i].Y = aP.Y;
    }
    Points.last().Tag = ASharpEdge ? SharpBezierAnchor : 0;
    smoothLastAnchor(ASharpEdge);
}

void TBezier::MoveHilfspunkt(int aID, double xNew, double yNew, const TBaseShape *origShape)
{
    const int count = int(Points.size());
    if (aID < 0 || aID >= count)
        return;
    const TBaseShape &original = origShape ? *origShape : *this;
    const TArrMyPoint &orig = original.Points;
    if (aID % 3 == 0) {
        // The shift is taken before the anchor is overwritten, as old minus new, and is therefore
        // subtracted from the handles.
        const double dx = double(Points[aID].X) - xNew, dy = double(Points[aID].Y) - yNew;
        Points[aID].X = ToSingle(xNew);
        Points[aID].Y = ToSingle(yNew);
        // The first anchor has no point before it and the last none after it; the range test skips
        // these.
        for (int h : { aID - 1, aID + 1 }) {
            if (h >= 0 && h < count) {
                Points[h].X = ToSingle(Points[h].X - dx);
                Points[h].Y = ToSingle(Points[h].Y - dy);
            }
        }
        return;
    }
    // A handle entering anchor aID + 1 faces point aID + 2; one leaving anchor aID - 1 faces
    // point aID - 2.
    const bool entering = aID % 3 == 2;
    // Point 2 enters anchor 3 and faces point 4; point 4 leaves anchor 3 and faces point 2. Point
    // 1 yields -2 + 1 = -1 as its opposite and is caught by the test below.
    const int anchor = entering ? aID + 1 : aID - 1;
    const int opposite = entering ? aID + 2 : aID - 2;
    Points[aID].X = ToSingle(xNew);
    Points[aID].Y = ToSingle(yNew);
    if (anchor < 0 || anchor >= count || opposite < 0 || opposite >= count
        || aID >= orig.size() || opposite >= orig.size())
        return;
    const TMyPoint &c = Points[anchor];
    // The turn is measured from the handle's place in the unmoved copy and applied to the opposite
    // handle of that copy, so repeated calls during one drag do not add up. A handle going from 30
    // to 50 degrees turns the other by 20.
    const double turn = LineAngle(xNew, yNew, c.X, c.Y)
        - LineAngle(orig[aID].X, orig[aID].Y, c.X, c.Y);
    double x = 0, y = 0;
    RotatePoint(orig[opposite].X, orig[opposite].Y, c.X, c.Y, turn, x, y);
    Points[opposite].X = ToSingle(x);
    Points[opposite].Y = ToSingle(y);
}

void TBezier::RemoveLastPoint()
{
    if (Points.size() < 4)
        return;
    // Sizes go 10, 7, 4, 1. The start anchor remains, and since the list is then not empty the
    // next AddBezierPoint adds three points and arrives at 4 again.
    Points.resize(Points.size() - 3);
    if (Points.size() > 5) {
        const TMyPoint &p = Points[Points.size() - 5];
        FOwner->LastClickedPoint.X = p.X;
        FOwner->LastClickedPoint.Y = p.Y;
    }
}

void TBezier::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool DoNotMove, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        const QList<QPointF> pixels = ShapeViewPixels(*FOwner, Points);
        // A quick draw sets only the pen width; colour and style stay as the caller left them.
        if (AQuickDraw)
            ACanvas.Pen().Width = FOwner->GetLineWidth(GetLineWidth(), ACanvas, APrint);
        else
            SetPenPropertiesSettings(ACanvas, APrint);
        const bool marks = !AQuickDraw && !APrint;
        if (marks && FSelected) {
            SetCanvasPen(ACanvas, platform::canvas::clBlack, 1, TPenStyle::psSolid);
            SetCanvasBrush(ACanvas, TColor(0xC0C0C0), TBrushStyle::bsSolid);
            // Joins the two handles around each inner anchor: points 2 and 4 for anchor 3, then 5
            // and 7. A single segment has no inner anchor and gets no such line.
            for (qsizetype p = 4; p < pixels.size(); p += 3)
                DrawPixelPolyline(ACanvas, { pixels[p - 2], pixels[p] }, true);
        }
        // The handle lines above have changed the pen, so it is set once more for the curve
        // itself.
        if (marks) {
            if (FSelected)
                SetPenPropertiesSettings_SELECTED(ACanvas);
            else
                SetPenPropertiesSettings(ACanvas, APrint);
        }
        DrawPixelBezier(ACanvas, pixels, !DoNotMove);
        DrawShapeMarks(*this, ACanvas, ADrawSelectedFrame, ADrawCenterPoint, AQuickDraw, APrint);
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TBezier::DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t)
{
    SetPenPropertiesSettings_SELECTED(ACanvas);
    DrawPixelBezier(ACanvas, ShapeViewPixels(*FOwner, Points), true);
}

bool TBezier::IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *,
    TBaseShape *&AClickedShape, int)
{
    AClickedShape = IsNearPixelBezier(ShapeViewPixels(*FOwner, Points),
                        ViewPixel(*FOwner, LogicalClickPos), hitDistance)
        ? this
        : nullptr;
    return AClickedShape != nullptr;
}

TMyPoint TBezier::GetCurveTopLeft() const
{
    TMyPoint tl, rb;
    SampleBezierBounds(Points, 0, tl, rb);
    return tl;
}

TMyPoint TBezier::GetCurveRightBottom() const
{
    TMyPoint tl, rb;
    SampleBezierBounds(Points, 0, tl, rb);
    return rb;
}

TMyPoint TBezier::GetDimension() const
{
    const TMyPoint tl = GetCurveTopLeft(), rb = GetCurveRightBottom();
    // Subtracted in double and narrowed once at the end. Each of the two calls above samples the
    // whole curve.
    return MyPoint(ToSingle(double(rb.X) - tl.X), ToSingle(double(rb.Y) - tl.Y));
}

void TBezier::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    SaveShapeRecordWithEnd(*this, AFileStream, ShapeID, APtsSaveMode, APtsCount, idBezierEnd);
}

void TBezier::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    // No smoothing follows, so loaded handles keep the places they were given.
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
}

} // namespace plan
