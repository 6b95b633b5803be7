// Drawing a wall chain with the mouse: fixing and moving the chain's end, taking it back, the
// thickness given by the mouse, and the snapping of the enhanced wall creation mode (directions
// in 45-degree steps, lengths pulled to the crossings with the lines of existing walls).
#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/core/Outline.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Wall.h"

#include <cmath>
#include <algorithm>
#include <limits>
#include <memory>

namespace plan {

namespace {

// A double as a Single, held to the Single's range (a value that is not a number stays one).
float asSingle(double AValue)
{
    constexpr double largest = std::numeric_limits<float>::max();
    return float(std::clamp(AValue, -largest, largest));
}

double dist(const TMyPoint &a, const TMyPoint &b)
{
    return Distance(a.X, a.Y, b.X, b.Y);
}

// The comparison is exact, without a tolerance. It suits points whose coordinates were copied from
// one another, not points that were calculated separately.
bool sameXY(const TMyPoint &a, const TMyPoint &b)
{
    return a.X == b.X && a.Y == b.Y;
}

// AAngle is in degrees, as the calls with 90 and 45.0 * k show. The turn is worked out in doubles
// and only the result is narrowed to a Single.
TMyPoint rotated(const TMyPoint &APoint, const TMyPoint &ACentre, double AAngle)
{
    double x = 0;
    double y = 0;
    RotateCoords(APoint.X, APoint.Y, ACentre.X, ACentre.Y, AAngle, x, y);
    return MyPoint(asSingle(x), asSingle(y));
}

// The top-level wall set with the GUID, or null.
TWallSet *wallSetByGUID(const TPlanShapeHost &ACad, const QString &AGUID)
{
    if (AGUID.isEmpty())
        return nullptr;
    // The first shape with the GUID decides. If it is not a wall set, the cast gives null and no
    // later shape is tried.
    for (TBaseShape *shape : ACad.Shapes) {
        if (shape->FGUID == AGUID)
            return dynamic_cast<TWallSet *>(shape);
    }
    return nullptr;
}

// Each two-point wall's line reaching 100 m beyond both ends, and, for the first wall, the
// perpendicular through its start.
void appendRays(const TWallSet &ASet, TArrTwoPoint &ARays)
{
    for (qsizetype i = 0; i < ASet.Walls.size(); ++i) {
        const TWall *wall = ASet.Walls[i];
        if (wall->Points.size() != 2)
            continue;
        const TMyPoint &p0 = wall->Points[0];
        const TMyPoint &p1 = wall->Points[1];
        ARays.append(TwoPoint { PointAlongLine(p1, p0, 100), PointAlongLine(p0, p1, 100) });
        if (i == 0) {
            // Turning the wall's end by 90 degrees both ways about p0 gives two points whose
            // connecting line passes through p0 at a right angle to the wall.
            const TMyPoint q1 = rotated(p1, p0, 90);
            const TMyPoint q2 = rotated(p1, p0, -90);
            ARays.append(TwoPoint { PointAlongLine(q1, q2, 100), PointAlongLine(q2, q1, 100) });
        }
    }
}

} // namespace

// Grows the chain by one point. If the last wall has only its start, the point completes it;
// otherwise a new wall begins at the previous wall's end. Starting from an empty set, A, B and C
// give first the wall A, then A-B, then A-B and B-C, so neighbouring walls share a corner. Equal
// points are not refused here; CanAddNewPoint is the test for that.
void TWallSet::AddNewPoint(const TMyPoint &nPoint)
{
    if (!Walls.isEmpty() && Walls.last()->Points.size() == 1) {
        Walls.last()->AddPoint(nPoint.X, nPoint.Y, 0, true, false, 0, 0);
        return;
    }
    auto wall = std::unique_ptr<TWall>(NewShapeObject<TWall>(FOwner));
    TWall *added = wall.get();
    AddWall(wall.release(), false);
    // The new wall is already in Walls here, so its predecessor is at size - 2. The first wall of
    // a chain has none and gets only nPoint.
    if (Walls.size() > 1) {
        const TMyPoint &start = Walls[Walls.size() - 2]->Points.last();
        added->AddPoint(start.X, start.Y, 0, true, false, 0, 0);
    }
    added->AddPoint(nPoint.X, nPoint.Y, 0, true, false, 0, 0);
}

// The point is compared with the last wall's start, not its end, because UpdateLastPoint keeps
// moving that end. A point equal to the start would give a wall without length.
bool TWallSet::CanAddNewPoint(const TMyPoint &nPoint) const
{
    if (Walls.isEmpty() || Walls.last()->Points.isEmpty())
        return true;
    const TMyPoint &start = Walls.last()->Points.first();
    return nPoint.X != start.X || nPoint.Y != start.Y;
}

// Moves the end of the last wall, provided it has two points. From the second wall on, a point too
// close to the previous wall's end is replaced by that end, so the wall shrinks to zero length. A
// first wall has no such threshold.
void TWallSet::UpdateLastPoint(const TMyPoint &nPoint)
{
    if (Walls.isEmpty())
        return;
    bool accept = true;
    TMyPoint back = nPoint;
    if (Walls.size() >= 2) {
        const TWall *previous = Walls[Walls.size() - 2];
        if (!previous->Points.isEmpty())
            back = previous->Points.last();
        // About 2.8 screen pixels, or a third of the previous wall's thickness when that is more.
        const TMyPoint a = FOwner->LogicalFromDrawPoint(MyPoint(20, 20));
        // The distance is measured after conversion to drawing units, so the threshold follows the
        // zoom. With a previous thickness of 0.3 it is never less than 0.1.
        const TMyPoint b = FOwner->LogicalFromDrawPoint(MyPoint(22, 22));
        const double threshold = std::max(dist(a, b), previous->FDicke / 3);
        accept = dist(nPoint, back) > threshold;
    }
    TWall *last = Walls.last();
    if (last->Points.size() >= 2) {
        const TMyPoint &to = accept ? nPoint : back;
        last->Points.last().X = to.X;
        last->Points.last().Y = to.Y;
    }
}

// Drops a last wall that UpdateLastPoint has collapsed onto its start. The exact test finds it
// because the coordinates were copied. The first wall always stays.
void TWallSet::RemoveLastWallIfDouble()
{
    if (Walls.size() < 2)
        return;
    const TWall *last = Walls.last();
    if (last->Points.size() == 2 && sameXY(last->Points[0], last->Points[1]))
        RemoveLastWall();
}

void TWallSet::RemoveLastWall()
{
    if (Walls.size() < 2)
        return;
    delete Walls.takeLast();
}

void TWallSet::RemoveLastPoint()
{
    if (Walls.size() < 2)
        return;
    // The set owns its walls, so the one taken out must be deleted. With A-B, B-C and C-D, C-D
    // goes and the last clicked point becomes B, the start of B-C, which is now the last wall.
    delete Walls.takeLast();
    if (Walls.size() >= 2 && !Walls[Walls.size() - 2]->Points.isEmpty()) {
        const TMyPoint &start = Walls[Walls.size() - 2]->Points.last();
        FOwner->LastClickedPoint.X = start.X;
        FOwner->LastClickedPoint.Y = start.Y;
    }
}

// Takes the distance of the mouse from the last segment of the help line as thickness, then
// rebuilds the whole chain along whichever parallel outline has the corner nearest to the mouse.
void TWallSet::ApplyThicknessFromPoint(const TMyPoint &APoint)
{
    if (Walls.isEmpty() || HelpPoints.size() <= 1)
        return;
    TArrMyPoint line;
    for (const TMySPoint &p : std::as_const(HelpPoints)) {
        // Repeated neighbours are left out, since a segment between equal points has no direction
        // to measure from or run parallel to.
        if (!line.isEmpty() && line.last().X == p.X && line.last().Y == p.Y)
            continue;
        line.append(MyPoint(p.X, p.Y));
    }
    if (line.size() < 2)
        return;
    const bool closed = sameXY(line.first(), line.last());
    const TMyPoint &a = line[line.size() - 2];
    const TMyPoint &b = line.last();
    double d = 0.0001;
    if (dist(a, APoint) > 0.001) {
        const TMyPoint e1 = PointAlongLine(a, b, 1000);
        const TMyPoint e2 = PointAlongLine(b, a, 1000);
        double fx = 0;
        double fy = 0;
        // The foot is sought on the lengthened segment, so a mouse beyond its end still gives the
        // perpendicular distance. For (0,0) to (4,0) and a mouse at (6,0.3), the foot is (6,0), d
        // is 0.3 and each width is 0.15.
        ProjectPointOnLine(e1.X, e1.Y, e2.X, e2.Y, APoint.X, APoint.Y, fx, fy);
        d = std::max(Distance(APoint.X, APoint.Y, fx, fy), 0.0001);
    }
    const TArrDouble widths(line.size(), d / 2);
    TArrMyPoint first;
    TArrMyPoint second;
    CalcParallelOutline(line, widths, first, second, true);
    // The old walls must go before the rebuild, because AddNewPoint would otherwise continue the
    // old chain.
    ClearWalls();
    double nearest = 10000;
    for (const TMyPoint &p : std::as_const(second))
        nearest = std::min(nearest, dist(APoint, p));
    bool fromFirst = false;
    for (const TMyPoint &p : std::as_const(first)) {
        // Only outline corners are compared, not the stretches between them. On a tie the second
        // outline is kept.
        if (dist(APoint, p) < nearest)
            fromFirst = true;
    }
    const TArrMyPoint &chosen = fromFirst ? first : second;
    if (chosen.size() > 1) {
        for (const TMyPoint &p : chosen)
            AddNewPoint(p);
        if (closed)
            AddNewPoint(chosen.first());
    }
    // The rebuilt walls are new objects, so the thickness is set only after the last has been
    // added.
    for (TWall *wall : std::as_const(Walls))
        wall->FDicke = d;
    FDickeToUse = d;
}

// Snaps in two stages: first to the nearest 45-degree direction relative to the previous wall,
// keeping the mouse's distance from the corner, then to a nearby crossing collected by
// BuildWallSnapPoints. Outside the enhanced mode the point comes back unchanged.
TMyPoint TWallSet::GetRadSnap(platform::canvas::TCanvas &, const TMyPoint &ASnapPt)
{
    TMyPoint result = ASnapPt;
    if (!FOwner->EnhancedWallCreationMode)
        return result;
    // May serve as the previous wall below. It has to live as long as prev, which can point to it.
    const auto temp = std::unique_ptr<TWall>(NewShapeObject<TWall>(FOwner));
    TWall *cur = nullptr;
    const TWall *prev = nullptr;
    if (Walls.size() >= 2) {
        cur = Walls.last();
        prev = Walls[Walls.size() - 2];
    }
    if (Walls.size() == 1) {
        const TWallSet *attached = wallSetByGUID(*FOwner, FOwner->AttachWallSetGUID);
        if (attached && !attached->Walls.isEmpty()) {
            cur = Walls.first();
            if (FOwner->AttachWallSetBefore) {
                const TWall *first = attached->Walls.first();
                temp->Points.clear();
                if (first->Points.size() >= 2) {
                    // The attached wall is taken in reverse, so that it runs towards the joint
                    // like a real previous wall.
                    temp->AddPoint(first->Points[1]);
                    temp->AddPoint(first->Points[0]);
                }
                prev = temp.get();
            } else {
                prev = attached->Walls.last();
            }
        }
        // A corner counts only if neither coordinate is -1. It then takes precedence over the
        // attached wall set and also moves the start of the wall being drawn.
        const TMyPoint &corner = FOwner->EckeRefPt1;
        if (corner.X != -1 && corner.Y != -1) {
            cur = Walls.first();
            if (cur->Points.isEmpty())
                cur->AddPoint(corner);
            else
                cur->Points[0] = corner;
            temp->Points.clear();
            temp->AddPoint(FOwner->EckeRefPt2);
            temp->AddPoint(corner);
            prev = temp.get();
        }
    }
    if (cur && prev && !cur->Points.isEmpty() && prev->Points.size() >= 2
        && prev->Length() > 0.00002) {
        const TMyPoint &corner = cur->Points[0];
        const double r = dist(corner, ASnapPt);
        // Straight on from the corner, as far away as the mouse. With a previous wall from (0,0)
        // to (3,0) and the mouse at (4,1.1), r is about 1.49 and this point is (4.49,0). The
        // 45-degree candidate near (4.05,1.05) lies closer to the mouse and wins.
        const TMyPoint ahead
            = PointAlongLine(prev->Points[0], prev->Points[1], asSingle(prev->Length() + r));
        result = ahead;
        double best = dist(ahead, ASnapPt);
        for (int k = 1; k <= 7; ++k) {
            // Straight back along the previous wall is never a direction.
            if (k == 4)
                continue;
            const TMyPoint candidate = rotated(ahead, corner, 45.0 * k);
            const double d = dist(candidate, ASnapPt);
            if (d < best) {
                best = d;
                result = candidate;
            }
        }
    }
    TMyPoint kept = MyPoint(100000, 100000);
    bool haveKept = false;
    for (const TMyPoint &p : std::as_const(FOwner->FWallCreateSnapPts)) {
        if (!haveKept || dist(p, result) < dist(kept, result)) {
            kept = p;
            haveKept = true;
        }
    }
    // The distance is taken from the direction-snapped point, not from the mouse, so a crossing
    // replaces it only when it lies within 0.2 of that point.
    if (dist(kept, result) < 0.2)
        result = kept;
    return result;
}

// Refills the owner's ray list from this set, the attached set and the ortho set, and draws it.
// BuildWallSnapPoints reads the same list, so this has to run first.
void TWallSet::CreateSnapRays(platform::canvas::TCanvas &ACanvas)
{
    TArrTwoPoint &rays = FOwner->FWallSnapRays;
    rays.clear();
    appendRays(*this, rays);
    if (const TWallSet *attached = wallSetByGUID(*FOwner, FOwner->AttachWallSetGUID))
        appendRays(*attached, rays);
    if (const TWallSet *ortho = wallSetByGUID(*FOwner, FOwner->OrthoWallSetGUID))
        appendRays(*ortho, rays);
    for (const TwoPoint &ray : std::as_const(rays)) {
        const TPoint m = MyPointToPoint(FOwner->DrawPointFromLogical(ray.m));
        const TPoint n = MyPointToPoint(FOwner->DrawPointFromLogical(ray.n));
        ACanvas.MoveTo(m.x(), m.y());
        ACanvas.LineTo(n.x(), n.y());
    }
}

void TWallSet::BuildWallSnapPoints(platform::canvas::TCanvas &ACanvas)
{
    if (Walls.isEmpty())
        return;
    TArrMyPoint &points = FOwner->FWallCreateSnapPts;
    points.clear();
    TMyPoint g1 = MyPoint(0, 0);
    TMyPoint g2 = MyPoint(0, 0);
    if (const TWall *last = Walls.last(); last->Points.size() == 2) {
        g1 = PointAlongLine(last->Points[0], last->Points[1], 100);
        g2 = PointAlongLine(last->Points[1], last->Points[0], 100);
    }
    for (const TwoPoint &ray : std::as_const(FOwner->FWallSnapRays)) {
        // Crossings count only within the reach of both lines. The last wall's own ray is in the
        // list too; being parallel to the wall, it adds no point.
        if (!SegmentsIntersect(ray.m.X, ray.m.Y, ray.n.X, ray.n.Y, g1.X, g1.Y, g2.X, g2.Y))
            continue;
        double x = 0;
        double y = 0;
        bool parallel = false;
        LineIntersection(
            ray.m.X, ray.m.Y, ray.n.X, ray.n.Y, g1.X, g1.Y, g2.X, g2.Y, x, y, parallel);
        if (!parallel)
            points.append(MyPoint(asSingle(x), asSingle(y)));
    }
    ACanvas.Pen().Color = platform::canvas::clBlack;
    for (const TMyPoint &p : std::as_const(points))
        DrawHandleBox(ACanvas, FOwner->DrawPointFromLogical(p));
}

} // namespace plan
