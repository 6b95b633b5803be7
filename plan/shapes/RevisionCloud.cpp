/*
 * Turns a closed outline of corners into a chain of Bezier arcs with slightly irregular lengths.
 * Each draw asks for a build, which divides the edges into points, sets one arc between each pair
 * of neighbours and keeps a copy with the input it came from. An unchanged cloud is served from
 * that copy. Hit testing reads the arcs as they stand and builds nothing, so a cloud has to be
 * drawn or built before a click can find it.
 */
#include "plan/shapes/RevisionCloud.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/PlanValueStream.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeClassRecords.h"
#include "plan/shapes/ShapeCurves.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/Exception.h"

#include <cmath>

namespace plan {

namespace {

// The end item has the lowest number here but is written last, after the settings.
enum : std::int32_t {
    idCloudEnd = 130002,
    idInverted = 130003,
    idStepCount = 130004,
    idSteepness = 130005,
};

// Another seed would shift the joints of every cloud that has jittered ones.
constexpr std::uint32_t cloudSeed = 1423;
constexpr double hitDistance = 10;

// Drops the remaining fields of a corner, so that only its position reaches the arc points.
TMyPoint bare(const TMyPoint &p)
{
    return MyPoint(p.X, p.Y);
}

} // namespace

TRevisionCloud::TRevisionCloud(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
}

void TRevisionCloud::BuildCloudPoints()
{
    // The help points count toward the bounds, so they are emptied before the box is measured;
    // otherwise the arc length could depend on the previous build.
    HelpPoints.clear();
    const qsizetype n = Points.size();
    if (n < 2) {
        aBzPoints.clear();
        FBuiltFrom.reset();
        return;
    }
    // The box diagonal divided by the segment count: a box of 6 by 8 has a diagonal of 10, and
    // with 5 segments an arc length of 2.
    const double arcLen
        = double(PointDistance(GetRightBottom(), GetTopLeft())) / std::max(FSegCount, 1);
    TCloudInput input { {}, arcLen, FSegCount, FSteepness, FInverted };
    input.Corners.reserve(n);
    for (const TMyPoint &p : std::as_const(Points))
        input.Corners.append(TMySPoint { p.X, p.Y });
    // Points that are no number never compare equal, so such a cloud is built every time.
    if (FBuiltFrom && *FBuiltFrom == input && aBzPoints == FBuiltArcs) {
        // Reached only if aBzPoints still equals the kept arcs too. That field is public, so a
        // change made from outside leads to a new build.
        HelpPoints = FBuiltHelpPoints;
        return;
    }
    aBzPoints.clear();
    TCloudRandom random(cloudSeed);
    // Makes the arcs bulge to the same side of the outline whichever way round the corners were
    // entered.
    const double sign = IsClockwise(Points) ? 1 : -1;
    TArrMyPoint division;
    auto addEdge = [&](const TMyPoint &a, const TMyPoint &b) {
        const double len = PointDistance(a, b);
        // A box of size 0 (or one that is not finite) has no arc length: one arc per edge.
        if (!(arcLen > 0) || !std::isfinite(arcLen) || !(len > arcLen)) {
            // Only the start of an edge is added; its end comes as the start of the next edge or
            // from the final append.
            division.append(bare(a));
            return;
        }
        // Lengthens the step on very long edges: a length of 5000 with an arc length of 1 gives a
        // step of 5 and 1000 steps.
        const double step = std::max(arcLen, len / MaxCloudArcsPerEdge);
        const auto steps = qsizetype(std::trunc(len / step));
        // Step 0 is the corner itself, without jitter. Later points move on by 0 to 0.49 of a
        // step, so they cannot overtake one another.
        for (qsizetype j = 0; j <= steps; ++j) {
            double offset = double(j) * step;
            if (j >= 1)
                offset += step * random.Next(50) / 100;
            const TMyPoint p = PointAlongLine(a, b, float(offset));
            // Jitter can carry the last point past the end. With length 10 and step 3, the third
            // offset lies between 9 and 10.47, and a point beyond 10 is dropped.
            if (PointDistance(a, p) <= len)
                division.append(bare(p));
        }
    };
    for (qsizetype i = 0; i + 1 < n; ++i)
        addEdge(Points[i], Points[i + 1]);
    // If the last corner repeats the first, this edge has length 0 and adds just one point.
    addEdge(Points[n - 1], Points[0]);
    division.append(bare(Points[0]));

    const double turn = FInverted ? -90 * sign : 90 * sign;
    // Goes from the middle of the chord toward t0 by d, then turns that point a quarter round the
    // middle. It ends up at height d over the chord: for (0, 0), (4, 0) and d = 2, at x = 2 and 2
    // away from the line.
    auto controlPoint = [&](const TMyPoint &t0, const TMyPoint &t1, double d) {
        const TMyPoint m
            = MyPoint(ToSingle((double(t0.X) + t1.X) / 2), ToSingle((double(t0.Y) + t1.Y) / 2));
        const TMyPoint q = PointAlongLine(m, t0, float(d));
        double x = 0, y = 0;
        RotatePoint(q.X, q.Y, m.X, m.Y, turn, x, y);
        return MyPoint(ToSingle(x), ToSingle(y));
    };
    aBzPoints.reserve(3 * division.size());
    aBzPoints.append(division.first());
    for (qsizetype j = 0; j + 1 < division.size(); ++j) {
        const TMyPoint &t0 = division[j], &t1 = division[j + 1];
        const double d = double(PointDistance(t0, t1)) / 2 * FSteepness / 100;
        // The second control point coincides with the end point, so each arc adds three points to
        // the shared start and leans to one side.
        aBzPoints << controlPoint(t0, t1, d) << t1 << t1;
        // With these control points the curve rises to 4/9 of d, about 0.444; dividing by 2.2
        // gives about 0.455, just above it.
        const TMyPoint help = controlPoint(t0, t1, d / 2.2);
        AddHelpPoint(help.X, help.Y);
    }
    FBuiltFrom = std::move(input);
    FBuiltArcs = aBzPoints;
    FBuiltHelpPoints = HelpPoints;
}

void TRevisionCloud::UpdateCreatingPoints(const TMyPoint &AMousePoint)
{
    if (Points.isEmpty())
        return;
    // Copied, not referenced, because Points is cleared below.
    const TMyPoint first = Points.first();
    if (RefCreatingMode == 1) {
        Points.clear();
        AddPoint(first);
        AddPoint(MyPoint(AMousePoint.X, first.Y));
        AddPoint(MyPoint(AMousePoint.X, AMousePoint.Y));
        AddPoint(MyPoint(first.X, AMousePoint.Y));
        AddPoint(first);
    } else if (RefCreatingMode == 2) {
        // The centre is FScaleTemp, not the first point.
        const double cx = FScaleTemp.X, cy = FScaleTemp.Y;
        const double r = Distance(cx, cy, AMousePoint.X, AMousePoint.Y);
        Points.clear();
        double x = cx, y = cy - r;
        // Ten turns of 36 degrees make 360, so the eleventh point closes the figure, up to
        // rounding.
        for (int i = 0; i < 11; ++i) {
            AddPoint(MyPoint(ToSingle(x), ToSingle(y)));
            RotateCoords(x, y, cx, cy, 36, x, y);
        }
    }
}

void TRevisionCloud::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool DoNotMove, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        BuildCloudPoints();
        const QList<QPointF> pixels = ShapeViewPixels(*FOwner, aBzPoints);
        SetShapeDrawPen(*this, ACanvas, AQuickDraw, APrint);
        DrawPixelBezier(ACanvas, pixels, !DoNotMove);
        DrawShapeMarks(*this, ACanvas, ADrawSelectedFrame, ADrawCenterPoint, AQuickDraw, APrint);
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TRevisionCloud::DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t)
{
    SetPenPropertiesSettings_SELECTED(ACanvas);
    BuildCloudPoints();
    // Draw asks for the build again, which normally just finds the kept one.
    Draw(ACanvas, true, false, false, false, false, false);
}

bool TRevisionCloud::IsClicked(
    const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *, TBaseShape *&AClickedShape, int)
{
    AClickedShape = IsNearPixelBezier(ShapeViewPixels(*FOwner, aBzPoints),
                        ViewPixel(*FOwner, LogicalClickPos), hitDistance)
        ? this
        : nullptr;
    return AClickedShape != nullptr;
}

void TRevisionCloud::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    // The arcs are not copied; the next build makes them from the copied corners and settings.
    if (const auto *other = dynamic_cast<const TRevisionCloud *>(AShape)) {
        FInverted = other->FInverted;
        FSegCount = other->FSegCount;
        FSteepness = other->FSteepness;
    }
}

void TRevisionCloud::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idInverted, TRawVariant(FInverted));
    WriteRawValue(AFileStream, idStepCount, TRawVariant(std::int32_t(FSegCount)));
    WriteRawValue(AFileStream, idSteepness, TRawVariant(std::int32_t(FSteepness)));
    WriteRawValue(AFileStream, idCloudEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TRevisionCloud::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    // Every item is offered to all three calls with its id, so the order of the settings does not
    // matter.
    ReadClassItems(AFileStream, ShapeID, idCloudEnd, [this](std::int32_t id, const TRawVariant &v) {
        AssignRawBoolean(idInverted, FInverted, id, v);
        AssignRawInteger(idStepCount, FSegCount, id, v);
        AssignRawInteger(idSteepness, FSteepness, id, v);
    });
}

} // namespace plan
