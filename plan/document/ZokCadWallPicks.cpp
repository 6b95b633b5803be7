// What a wall or line edit under the mouse would act on: wall corners, open wall-chain ends,
// line segments and the insertion of a point into one, and the selection's top-left corner.
#include "plan/document/ZokCad.h"

#include "plan/core/GeometricOps.h"
#include "plan/document/ZokCadWallEndIndex.h"
#include "plan/shapes/DirectionArrow.h"
#include "plan/shapes/EscapeRoute.h"
#include "plan/shapes/PolyLine.h"
#include "plan/shapes/Polygon.h"
#include "plan/shapes/Tubular.h"
#include "plan/shapes/Wall.h"

namespace plan {

namespace {

// Wall ends and chain ends are picked this close to the mouse, segments within the tolerance.
constexpr float wallEndPixels = 20;
constexpr int segmentPixels = 8;

// Compares exactly, without tolerance: walls meet only where they store identical coordinates, so
// 1 and 1.0001 are different places.
bool samePlace(const TMyPoint &a, const TMyPoint &b)
{
    return a.X == b.X && a.Y == b.Y;
}

// A wall that is still being drawn may hold only its start, so this is asked before the second
// point is read.
bool hasTwoPoints(const TBaseShape *AShape)
{
    return AShape->Points.size() >= 2;
}

// The casts also accept shapes derived from these classes.
bool takesSegmentPoints(const TBaseShape *AShape)
{
    return dynamic_cast<const TPolyLinie *>(AShape) || dynamic_cast<const TTubular *>(AShape)
        || dynamic_cast<const TDirectionArrow *>(AShape) || dynamic_cast<const TPolygon *>(AShape)
        || dynamic_cast<const TEscapeRoute *>(AShape);
}

} // namespace

// Finds the wall end nearest to the mouse, then looks in its set for one wall that ends and
// another that starts there. On false the corner and the set may already be filled in, so callers
// must go by the result.
bool TZokCad::GetWallCornerAt(const TMyPoint &APoint, platform::canvas::TCanvas &,
    TMyPoint &ACorner, TWallSet *&AWallSet, int &AEndingWall, int &AStartingWall)
{
    ACorner = MyPoint(-1, -1);
    AWallSet = nullptr;
    AEndingWall = -1;
    AStartingWall = -1;
    const TMyPoint pixel = DrawPointFromLogical(APoint);
    const auto nearInPixels = [&](const TMyPoint &p) {
        return PointDistance(DrawPointFromLogical(p), pixel) < wallEndPixels;
    };
    // The nearest end is remembered by GUIDs: the sets are looked up again afterwards.
    float best = 1000000;
    QString setGUID;
    QString wallGUID;
    bool atEnd = false;
    for (TBaseShape *shape : std::as_const(Shapes)) {
        const auto *set = dynamic_cast<const TWallSet *>(shape);
        if (!set)
            continue;
        for (const TWall *wall : set->Walls) {
            if (!hasTwoPoints(wall))
                continue;
            const TMyPoint &start = wall->Points.at(0);
            const TMyPoint &end = wall->Points.at(1);
            // Nearness is judged in pixels, independent of zoom, but the nearest end is then
            // chosen by plan distance.
            if (!nearInPixels(start) && !nearInPixels(end))
                continue;
            for (const bool isEnd : { false, true }) {
                const float d = PointDistance(APoint, isEnd ? end : start);
                // Strictly less, so the first end met wins a tie. Two walls sharing a corner tie
                // there, and either leads to the same place.
                if (d < best) {
                    best = d;
                    setGUID = set->FGUID;
                    wallGUID = wall->FGUID;
                    atEnd = isEnd;
                }
            }
        }
    }
    if (wallGUID.isEmpty())
        return false;
    auto *set = dynamic_cast<TWallSet *>(GetShapeByGUID(setGUID));
    const int w = set ? set->GetIndexOfWall(wallGUID) : -1;
    if (w < 0)
        return false;
    ACorner = set->Walls.at(w)->Points.at(atEnd ? 1 : 0);
    AWallSet = set;
    for (int i = 0; i < set->Walls.size(); ++i) {
        const TWall *wall = set->Walls.at(i);
        if (!hasTwoPoints(wall))
            continue;
        // In a chain where wall 1 ends and wall 2 starts at the corner, this yields 1 and 2. If
        // several walls of the set end or start there, the highest index stays.
        if (samePlace(wall->Points.at(1), ACorner))
            AEndingWall = i;
        if (samePlace(wall->Points.at(0), ACorner))
            AStartingWall = i;
    }
    // An open chain end has only one of the two walls, and walls meeting start to start lack an
    // ending one; neither is a corner for the tools.
    if (AEndingWall < 0 || AStartingWall < 0 || AEndingWall == AStartingWall)
        return false;
    // A wall without length has no direction, so no angle could be formed with it.
    for (const int i : { AEndingWall, AStartingWall }) {
        const TWall *wall = set->Walls.at(i);
        if (samePlace(wall->Points.at(0), wall->Points.at(1)))
            return false;
    }
    return true;
}

// Returns the first open end in list order within reach, not the nearest. The index and
// searchWallSetEnds must agree on which ends count, their order and the radius; otherwise the
// answer would change between searches at an unchanged plan and view.
bool TZokCad::GetWallSetEndAt(const TMyPoint &APoint, platform::canvas::TCanvas &,
    TMyPoint &AEndPoint, TWallSet *&AWallSet, bool &AIsStart)
{
    AEndPoint = MyPoint(-1, -1);
    AWallSet = nullptr;
    AIsStart = false;
    const TMyPoint pixel = DrawPointFromLogical(APoint);
    const TWallEndView view { PixelsPerInch(), FPaperScale, FTopLeft.x(), FTopLeft.y() };
    if (!FWallEndIndex)
        FWallEndIndex = std::make_shared<TWallEndIndex>();
    TWallEndIndex &index = *FWallEndIndex;
    // With count and view unchanged, the first search walks the sets, the second builds the index,
    // and the third finds it current.
    if (!index.IsCurrent(Shapes, FPlanChangeCount, view)) {
        // One search goes through the sets; the second in a row at the same count and view
        // reads their ends for the searches after it.
        if (!index.SecondMissAt(FPlanChangeCount, view))
            return searchWallSetEnds(pixel, AEndPoint, AWallSet, AIsStart);
        index.Rebuild(Shapes, FPlanChangeCount, view,
            [this](const TMyPoint &p) { return DrawPointFromLogical(p); });
    }
    // The radius of 20 pixels stays below the index's CellSize of 64, as FirstNear requires. The
    // pointer leads into the index's own list and holds only until the next Rebuild, so its values
    // are copied out at once.
    const TWallEndIndex::TEnd *end = index.FirstNear(pixel, wallEndPixels);
    if (!end)
        return false;
    AEndPoint = end->Point;
    AWallSet = end->Set;
    AIsStart = end->IsStart;
    return true;
}

// Needs no index and stops at the first hit. A set's start is tested before its end, so the start
// wins when both are near; TWallEndIndex::Rebuild collects the ends in the same order.
bool TZokCad::searchWallSetEnds(
    const TMyPoint &APixel, TMyPoint &AEndPoint, TWallSet *&AWallSet, bool &AIsStart)
{
    const auto nearInPixels = [&](const TMyPoint &p) {
        return PointDistance(DrawPointFromLogical(p), APixel) < wallEndPixels;
    };
    for (TBaseShape *shape : std::as_const(Shapes)) {
        auto *set = dynamic_cast<TWallSet *>(shape);
        if (!set || set->IsClosed() || set->Walls.isEmpty())
            continue;
        const TWall *first = set->Walls.first();
        if (!first->Points.isEmpty() && nearInPixels(first->Points.at(0))) {
            AEndPoint = first->Points.at(0);
            AWallSet = set;
            AIsStart = true;
            return true;
        }
        // A last wall still being drawn has no end yet.
        const TWall *last = set->Walls.last();
        if (hasTwoPoints(last) && nearInPixels(last->Points.at(1))) {
            AEndPoint = last->Points.at(1);
            AWallSet = set;
            AIsStart = false;
            return true;
        }
    }
    return false;
}

// A null AShape reports that nothing was hit. The first matching shape in the list wins, and
// AIndex is the position at which InsertPointAt would put a new point into it.
void TZokCad::GetSegmentAt(const TMyPoint &APoint, platform::canvas::TCanvas &ACanvas,
    TBaseShape *&AShape, TMyPoint &AFootPoint, int &AIndex)
{
    AShape = nullptr;
    AFootPoint = MyPoint(-1, -1);
    AIndex = -1;
    const TPoint pixel = MyPointToPoint(DrawPointFromLogical(APoint));
    const auto toPixel = [&](const TMyPoint &p) { return MyPointToPoint(DrawPointFromLogical(p)); };
    // The foot is computed from plan coordinates, so it does not take over the rounding of the
    // whole pixels used for the hit test.
    const auto foot = [&](const TMyPoint &a, const TMyPoint &b) {
        double x = 0;
        double y = 0;
        ProjectPointOnLine(a.X, a.Y, b.X, b.Y, APoint.X, APoint.Y, x, y);
        return MyPoint(float(x), float(y));
    };
    for (TBaseShape *shape : std::as_const(Shapes)) {
        if (!takesSegmentPoints(shape))
            continue;
        TBaseShape *clicked = nullptr;
        // A shape can count as clicked without any segment being near; the loops below then find
        // nothing and the search goes on to the next shape.
        if (!shape->IsClicked(APoint, &ACanvas, clicked, segmentPixels))
            continue;
        const TArrMyPoint &pts = shape->Points;
        // The later segment wins where segments overlap.
        for (qsizetype k = pts.size() - 1; k >= 1; --k) {
            if (IsPointNearLine(toPixel(pts.at(k - 1)), toPixel(pts.at(k)), pixel, segmentPixels)) {
                AShape = shape;
                AFootPoint = foot(pts.at(k - 1), pts.at(k));
                // A hit between points 1 and 2 gives 2: inserting there puts the new point between
                // them.
                AIndex = int(k);
                return;
            }
        }
        // Only polygons have a segment from the last point back to the first. Inserting at 0 lies
        // on it, since the new first point follows the last one around the ring.
        if (dynamic_cast<const TPolygon *>(shape) && !pts.isEmpty()
            && IsPointNearLine(toPixel(pts.last()), toPixel(pts.first()), pixel, segmentPixels)) {
            AShape = shape;
            AFootPoint = foot(pts.first(), pts.last());
            AIndex = 0;
            return;
        }
    }
}

// An index equal to the number of points appends; a negative or larger one is ignored. Deselecting
// first leaves the new point as the only selected one.
void TZokCad::InsertPointAt(TBaseShape *AShape, const TMySPoint &APoint, int AIndex)
{
    if (!AShape || AIndex < 0 || AIndex > AShape->Points.size())
        return;
    AShape->DeselectAllPoints();
    TMyPoint p;
    p.X = APoint.X;
    p.Y = APoint.Y;
    p.Selected = true;
    p.Moveable = true;
    p.PTType = 0;
    p.Tag = 0;
    p.bulge = 0;
    AShape->Points.insert(AIndex, p);
}

// Takes the smallest X and Y separately, so the result need not be the corner of any shape: (2, 5)
// and (4, 1) give (2, 1). Without a selection it stays (-1, -1).
TMySPoint TZokCad::GetSelectedTopLeft() const
{
    TMySPoint result = MySPoint(-1, -1);
    for (const TBaseShape *shape : Shapes) {
        if (!shape->FSelected)
            continue;
        const TMyPoint tl = shape->GetTopLeft();
        if (result.X == -1 || result.X > tl.X)
            result.X = tl.X;
        if (result.Y == -1 || result.Y > tl.Y)
            result.Y = tl.Y;
    }
    return result;
}

} // namespace plan
