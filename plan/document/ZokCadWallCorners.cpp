// The corner tools' geometry: a wall corner pushed out to two walls at right angles, or
// rounded into an arc of walls. Both work on the working copy that the mouse move made and
// draw their lengths on the canvas they get.
#include "plan/document/ZokCad.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/shapes/UndoBlockScope.h"
#include "plan/shapes/Wall.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace plan {

namespace {

// Clamps first, because converting a double beyond the float range is undefined. An infinite value
// becomes the largest float of its sign.
float asSingle(double AValue)
{
    constexpr double largest = std::numeric_limits<float>::max();
    return float(std::clamp(AValue, -largest, largest));
}

// Reads both end points, so callers check the wall with twoPointWall first.
TMyPoint footOnWallLine(const TWall &AWall, const TMyPoint &APoint)
{
    const TMyPoint &a = AWall.Points[0];
    const TMyPoint &b = AWall.Points[1];
    double x = 0;
    double y = 0;
    ProjectPointOnLine(a.X, a.Y, b.X, b.Y, APoint.X, APoint.Y, x, y);
    return MyPoint(asSingle(x), asSingle(y));
}

bool sameXY(const TMyPoint &a, const TMyPoint &b)
{
    return a.X == b.X && a.Y == b.Y;
}

double dist(const TMyPoint &a, const TMyPoint &b)
{
    return Distance(a.X, a.Y, b.X, b.Y);
}

void setXY(TWall &AWall, int AIndex, const TMyPoint &APoint)
{
    AWall.Points[AIndex].X = APoint.X;
    AWall.Points[AIndex].Y = APoint.Y;
}

// Also turns down -1 and other indices outside the set, so the result of a failed search can be
// passed in directly.
bool twoPointWall(const TWallSet &ASet, int AIndex)
{
    return AIndex >= 0 && AIndex < ASet.Walls.size() && ASet.Walls[AIndex]->Points.size() == 2;
}

// The index after k in the chain; the last wall is followed by the first.
int nextWall(const TWallSet &ASet, int k)
{
    return k + 1 < ASet.Walls.size() ? k + 1 : 0;
}

// Clamped so that the narrowing cannot wrap: 256 gives 255, not 0.
std::uint8_t decimals(int AAccuracy)
{
    return std::uint8_t(std::clamp(AAccuracy, 0, 255));
}

} // namespace

// Splits both walls at the feet of the perpendiculars from APoint, then moves the old corner to
// APoint. Walls (0,0)-(4,0) and (4,0)-(4,3) with APoint (3,1) have the feet (3,0) and (4,1), so
// the outline now runs (3,0), (3,1), (4,1). Each early return leaves AWallSet as it was.
void TZokCad::ExtrudeWallCorner(
    TCanvas &ACanvas, TWallSet *AWallSet, int AWall1, int AWall2, const TMyPoint &APoint)
{
    if (!AWallSet || !twoPointWall(*AWallSet, AWall1) || !twoPointWall(*AWallSet, AWall2))
        return;
    const TMyPoint P1 = footOnWallLine(*AWallSet->Walls[AWall1], APoint);
    const TMyPoint P2 = footOnWallLine(*AWallSet->Walls[AWall2], APoint);
    if (sameXY(P1, P2))
        return;

    std::unique_ptr<TWallSet> T(NewShapeObject<TWallSet>(this));
    T->Assign(AWallSet);
    // Splitting adds walls and can shift indices, so the walls are found again by GUID.
    const QString G1 = T->Walls[AWall1]->FGUID;
    const QString G2 = T->Walls[AWall2]->FGUID;
    {
        // The copy is a preview: what its splits would record is not a step of the plan.
        TUndoBlockScope blocked(*this);
        const auto splitAt = [&](const QString &AGUID, const TMyPoint &AFoot) {
            const int k = T->GetIndexOfWall(AGUID);
            if (k < 0)
                return false;
            const TWall *wall = T->Walls[k];
            return T->SplitWall(wall, dist(wall->Points[0], AFoot)) >= 0;
        };
        if (!splitAt(G1, P1) || !splitAt(G2, P2))
            return;
    }
    // Expects the chain to run: first wall, its split-off end, start of the second wall, its rest.
    // With four walls and the corner between 3 and 0, the splits make six walls and the indices
    // are 4, 5, 0 and 1.
    const int i = T->GetIndexOfWall(G1);
    const int w = nextWall(*T, i);
    const int a = nextWall(*T, w);
    const int b = nextWall(*T, a);
    // nextWall turns -1 into 0, so only the tests on i notice that the first wall was not found.
    if (i < 0 || !twoPointWall(*T, i) || !twoPointWall(*T, w) || !twoPointWall(*T, a)
        || !twoPointWall(*T, b))
        return;
    // Shared ends are written in pairs, so the chain stays joined at each of the three points.
    setXY(*T->Walls[i], 1, P1);
    setXY(*T->Walls[w], 0, P1);
    setXY(*T->Walls[w], 1, APoint);
    setXY(*T->Walls[a], 0, APoint);
    setXY(*T->Walls[a], 1, P2);
    setXY(*T->Walls[b], 0, P2);

    // The set ends selected: it takes the copy's state, selection and all.
    T->SetSelected(true);
    const auto dimension = [&](const TMyPoint &AFrom, const TMyPoint &ATo) {
        DrawLengthDimension(ACanvas, DrawPointFromLogical(AFrom), DrawPointFromLogical(ATo),
            dist(AFrom, ATo), true, 25, decimals(Accuracy));
    };
    dimension(T->Walls[w]->Points[0], T->Walls[a]->Points[0]);
    dimension(T->Walls[a]->Points[0], T->Walls[b]->Points[0]);
    AWallSet->Assign(T.get());
    SetDocumentModified(true);
}

// Puts an arc of ASegments walls between two tangent points that lie equally far, r, from the
// corner. Walls (0,0)-(4,0) and (4,0)-(4,3) with APoint (3,1) give r = 1, tangent points (3,0) and
// (4,1) and the centre (3,1). Three segments then turn 30 degrees each.
void TZokCad::RoundWallCorner(TCanvas &ACanvas, TWallSet *AWallSet, int AWall1, int AWall2,
    const TMyPoint &APoint, int ASegments)
{
    if (!AWallSet || !twoPointWall(*AWallSet, AWall1) || !twoPointWall(*AWallSet, AWall2))
        return;
    const TWall &wall1 = *AWallSet->Walls[AWall1];
    const TWall &wall2 = *AWallSet->Walls[AWall2];
    const double length1 = dist(wall1.Points[0], wall1.Points[1]);
    const double length2 = dist(wall2.Points[0], wall2.Points[1]);
    if (length1 == 0 || length2 == 0)
        return;

    // The corner is taken as the end of the first wall, and the second wall is taken to lead away
    // from it, so the order of AWall1 and AWall2 matters.
    const TMyPoint C = wall1.Points[1];
    const TMyPoint P1 = footOnWallLine(wall1, APoint);
    const TMyPoint P2 = footOnWallLine(wall2, APoint);
    // The larger foot distance counts, capped at the shorter wall so that both tangent points stay
    // on their walls.
    const double r = std::min({ std::max(dist(C, P1), dist(C, P2)), length1, length2 });
    const TMyPoint T1 = PointAlongLine(C, wall1.Points[0], asSingle(r));
    const TMyPoint T2 = PointAlongLine(C, wall2.Points[1], asSingle(r));
    if (r == 0)
        return;

    // The centre lies where the perpendiculars through both tangent points meet.
    const auto perpendicularEnd = [&](const TMyPoint &ATangent, double AAngle) {
        double x = 0;
        double y = 0;
        RotatePoint(C.X, C.Y, ATangent.X, ATangent.Y, AAngle, x, y);
        return PointAlongLine(ATangent, MyPoint(asSingle(x), asSingle(y)), 1000);
    };
    const TMyPoint E1 = perpendicularEnd(T1, 90);
    const TMyPoint E2 = perpendicularEnd(T2, -90);
    double mx = 0;
    double my = 0;
    bool parallel = false;
    // Walls in one straight line have parallel perpendiculars and no centre. The arc then stays
    // empty and no wall is inserted.
    LineIntersection(T1.X, T1.Y, E1.X, E1.Y, T2.X, T2.Y, E2.X, E2.Y, mx, my, parallel);

    TArrMyPoint arc;
    if (!parallel && ASegments > 0) {
        const TMyPoint M = MyPoint(asSingle(mx), asSingle(my));
        const double sweep = AngleBetweenLines(M, T2, M, T1);
        // Takes the shorter way round: a sweep of 270 degrees becomes -90.
        const double step = sweep <= 180 ? sweep / ASegments : (sweep - 360) / ASegments;
        // Each point turned from the exact previous one, stored as plan points.
        double x = T1.X;
        double y = T1.Y;
        arc.append(T1);
        for (int k = 0; k < ASegments; ++k) {
            RotatePoint(x, y, mx, my, step, x, y);
            arc.append(MyPoint(asSingle(x), asSingle(y)));
        }
    }

    std::unique_ptr<TWallSet> T(NewShapeObject<TWallSet>(this));
    T->Assign(AWallSet);
    const QString G1 = T->Walls[AWall1]->FGUID;
    const QString G2 = T->Walls[AWall2]->FGUID;
    {
        TUndoBlockScope blocked(*this);
        // Each pair of neighbouring points makes one wall, so four points give three. Comparing k
        // + 1 with the size also covers an empty arc.
        for (qsizetype k = 0; k + 1 < arc.size(); ++k)
            T->SegmentEinfuegen(G1, G2, arc[k], arc[k + 1]);
    }
    // wall1 refers into AWallSet, so its thickness is read before Assign overwrites the set.
    const double thickness = wall1.FDicke;
    AWallSet->Assign(T.get());
    T.reset();

    const TMyPoint c = DrawPointFromLogical(C);
    const TMyPoint t1 = DrawPointFromLogical(T1);
    const TMyPoint t2 = DrawPointFromLogical(T2);
    const double t = GetPixelFromMeter(thickness);
    DrawPerpendicularTick(ACanvas, c, t1, t);
    // The ends are in drawing coordinates, but the length passed along, r, stays in plan units.
    DrawLengthDimension(ACanvas, c, t1, r, true, 25, decimals(Accuracy));
    DrawPerpendicularTick(ACanvas, c, t2, t);
    DrawLengthDimension(ACanvas, c, t2, r, false, 25, decimals(Accuracy));
    SetDocumentModified(true);
}

} // namespace plan
