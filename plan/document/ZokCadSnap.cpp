// Snapping of the mouse's plan points: grid, shape points, reference lines and the snap
// points of a wall being drawn; the vertex slide along edge lines and the box snap to
// reference lines while shapes are dragged.
#include "plan/core/GeometricOps.h"
#include "plan/document/ZokCad.h"
#include "plan/document/ZokCadSnapIndex.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/Polygon.h"
#include "plan/shapes/Rectangle.h"
#include "plan/shapes/Wall.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace plan {

namespace {

// The multiple of the step nearest to c; an exact half goes to the one farther from zero.
// The count k with (k - 1) * s <= |c| < k * s comes from the quotient, so the work does not
// grow with |c| / s. A grid finer than a double can tell apart from c leaves c as it is.
double snapToGrid(double c, double s)
{
    const double a = std::fabs(c);
    const double q = a / s;
    if (!(q < 9007199254740992.0)) // 2^53, or c not finite
        return c;
    double k = std::floor(q) + 1;
    // The quotient may round across a multiple; put k back where the products say.
    if ((k - 1) * s > a)
        k -= 1;
    else if (k * s <= a)
        k += 1;
    const double lower = (k - 1) * s;
    const double upper = k * s;
    const double r = (upper - a > a - lower) ? lower : upper;
    return std::signbit(c) ? -r : r;
}

// The distance as the plan measures it, rounded to a Single; far beyond its range it
// saturates instead of overflowing.
double distance(double x1, double y1, double x2, double y2)
{
    constexpr double maxSingle = std::numeric_limits<float>::max();
    return double(float(std::min(Distance(x1, y1, x2, y2), maxSingle)));
}

double distance(const TMyPoint &a, const TMyPoint &b)
{
    return distance(a.X, a.Y, b.X, b.Y);
}

bool gridStepUsable(double s)
{
    return std::isfinite(s) && s > 0;
}

// Visits the candidates of one shape in the order that decides ties.
template <typename Visit> void visitPoints(const TArrMyPoint &APoints, Visit &visit)
{
    for (const TMyPoint &p : APoints)
        visit(p.X, p.Y);
}

template <typename Visit> void visitPoints(const TArrMySPoint &APoints, Visit &visit)
{
    for (const TMySPoint &p : APoints)
        visit(p.X, p.Y);
}

template <typename Visit> void visitHatchPaths(const THatch &AHatch, Visit &visit)
{
    for (const TArrMyShapes &path : AHatch.Paths()) {
        for (const TBaseShape *shape : path)
            visitPoints(shape->Points, visit);
    }
}

// Every candidate straight from the shapes, in the order of TSnapIndex::Rebuild with the
// intersection points after the first shape's own points and help points.
template <typename Visit>
void visitShapes(const TArrMyShapes &AShapes, const TArrMyPoint &AIntersections, bool AWithFills,
    Visit &visit)
{
    bool intersectionsVisited = false;
    // Whether a shape is a group or a fill object follows from its dynamic type; plans hold
    // long runs of one type, so the casts run only when the type changes or one applies.
    const std::type_info *lastType = nullptr;
    bool mayBeGroup = false;
    bool mayBeHatch = false;
    const qsizetype n = AShapes.size();
    for (qsizetype i = 0; i < n; ++i) {
        PrefetchSnapCandidates(AShapes, i);
        const TBaseShape *shape = AShapes.at(i);
        if (const std::type_info *type = &typeid(*shape); type != lastType) {
            lastType = type;
            mayBeGroup = dynamic_cast<const TGroupedObject *>(shape) != nullptr;
            mayBeHatch = dynamic_cast<const THatch *>(shape) != nullptr;
        }
        visitPoints(shape->Points, visit);
        visitPoints(shape->HelpPoints, visit);
        if (!intersectionsVisited) {
            visitPoints(AIntersections, visit);
            intersectionsVisited = true;
        }
        if (AWithFills && mayBeHatch) {
            if (const auto *hatch = dynamic_cast<const THatch *>(shape))
                visitHatchPaths(*hatch, visit);
        }
        if (!mayBeGroup)
            continue;
        if (const auto *group = dynamic_cast<const TGroupedObject *>(shape)) {
            for (const TBaseShape *child : group->Childs()) {
                visitPoints(child->Points, visit);
                visitPoints(child->HelpPoints, visit);
                if (AWithFills) {
                    if (const auto *hatch = dynamic_cast<const THatch *>(child))
                        visitHatchPaths(*hatch, visit);
                }
            }
        }
    }
}

bool sameXY(const TMyPoint &a, const TMyPoint &b)
{
    return a.X == b.X && a.Y == b.Y;
}

bool closesOnItself(const TBaseShape &AShape)
{
    return AShape.IsClosed() || dynamic_cast<const TRectangle *>(&AShape)
        || dynamic_cast<const TPolygon *>(&AShape);
}

} // namespace

void TZokCad::SnapPoint(const TMyPoint &P, TMyPoint &Q, bool &AObjectSnapped)
{
    AObjectSnapped = false;

    // The step comes from the plan file's header; one that is not finite and positive
    // snaps nothing to the grid (the stored value stays).
    if (SnapWidth != 0 && UseGrid && gridStepUsable(SnapWidth)) {
        Q = P;
        Q.X = toSingle(snapToGrid(P.X, SnapWidth));
        Q.Y = toSingle(snapToGrid(P.Y, SnapWidth));
    } else {
        Q = P;
    }

    if (UseObjectSnap) {
        TMySPoint r;
        if (SnapToObjectPoint(P, Q, r)) {
            Q.X = r.X;
            Q.Y = r.Y;
            AObjectSnapped = true;
        }
    }

    if (ShowReferenceLines) {
        const double t = GetZoomReferenceSnapWidth();
        for (const TReferenceLine &line : std::as_const(ReferenceLines)) {
            if (line.RTyp == 0) {
                if (std::fabs(double(P.X) - line.Value) < t)
                    Q.X = toSingle(line.Value);
            } else if (std::fabs(double(P.Y) - line.Value) < t) {
                Q.Y = toSingle(line.Value);
            }
        }
    }

    if (!FWallCreateSnapPts.isEmpty()) {
        qsizetype nearest = 0;
        double best = distance(Q, FWallCreateSnapPts.first());
        for (qsizetype i = 1; i < FWallCreateSnapPts.size(); ++i) {
            const double d = distance(Q, FWallCreateSnapPts.at(i));
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        if (best < 0.2)
            Q = FWallCreateSnapPts.at(nearest);
    }
}

bool TZokCad::SnapToObjectPoint(const TMyPoint &P, const TMyPoint &G, TMySPoint &R) const
{
    R = TMySPoint {};
    bool found = false;
    double best = distance(P, G);
    if (best == 0)
        best = 0.02;

    const double px = P.X;
    const double py = P.Y;
    // Only a strictly nearer candidate wins: among equal distances the first met stays. A
    // candidate whose squared distance lies clearly beyond the best one's square cannot win
    // after rounding, and is passed over without its root.
    double reach = best * best * (1 + 1e-6);
    auto visit = [&](float x, float y) {
        const double dx = x - px;
        const double dy = y - py;
        if (!(dx * dx + dy * dy <= reach))
            return;
        const double d = distance(px, py, x, y);
        if (d < best) {
            best = d;
            reach = best * best * (1 + 1e-6);
            R = TMySPoint { x, y };
            found = true;
        }
    };

    // Without any shape the intersection points are never visited.
    if (Shapes.isEmpty())
        return found;
    const bool withFills = ObjectSnapMode == osmIncludingHatched;
    if (!FSnapIndex)
        FSnapIndex = std::make_shared<TSnapIndex>();
    // The intersection points belong after every shape's own points, but once they have been
    // visited no later visit can come strictly nearer: one visit, after the first shape's
    // points, gives the same point in time linear in the points.
    if (!FSnapIndex->IsCurrent(Shapes, FPlanChangeCount, withFills)) {
        // Reading the candidates costs more than one search over the shapes: they are read
        // only by the second snap in a row at the same count, so that a drag that reports a
        // change on every move searches the shapes as before.
        if (!FSnapIndex->SecondMissAt(FPlanChangeCount)) {
            visitShapes(Shapes, FWallIntersectionPoints, withFills, visit);
            return found;
        }
        FSnapIndex->Rebuild(Shapes, FPlanChangeCount, withFills);
    }

    // The first shape's own points and help points, the intersection points, then every
    // other candidate in the order the shapes hold them.
    const std::vector<TMySPoint> &points = FSnapIndex->Points();
    const std::size_t first = FSnapIndex->FirstShapeEnd();
    for (std::size_t i = 0; i < first; ++i)
        visit(points[i].X, points[i].Y);
    visitPoints(FWallIntersectionPoints, visit);
    for (std::size_t i = first; i < points.size(); ++i)
        visit(points[i].X, points[i].Y);
    return found;
}

void TZokCad::checkSnapCandidates(const TBaseShape &AShape)
{
    if (!FSnapIndex || !FSnapIndex->IsCurrent(FPlanChangeCount))
        return;
    // A paint never raises: a check that cannot be made counts as a change.
    try {
        if (FSnapIndex->Matches(AShape))
            return;
    } catch (...) {
    }
    NotePlanChanged();
}

void TZokCad::SnapVertexToEdgeLines(
    TMyPoint &Q, const TMyPoint &M, bool &ASnapped, double &ADX, double &ADY)
{
    Q.X = M.X;
    Q.Y = M.Y;
    ASnapped = false;
    ADX = 0;
    ADY = 0;

    // The dragged vertex: the first selected point at the press in the first plan shape
    // (of the working copies, in order) that has one.
    const TBaseShape *shape = nullptr;
    qsizetype copyIndex = -1;
    qsizetype vertex = -1;
    for (qsizetype j = 0; j < OperationShapes.size() && vertex < 0; ++j) {
        const TBaseShape *plan = GetShapeByGUID(OperationShapes.at(j)->FGUID);
        if (!plan)
            continue;
        for (qsizetype i = 0; i < plan->Points.size(); ++i) {
            const TMyPoint &p = plan->Points.at(i);
            if (p.Selected && sameXY(p, LastClickedPoint_2)) {
                shape = plan;
                copyIndex = j;
                vertex = i;
                break;
            }
        }
    }
    if (vertex < 0)
        return;

    const TArrMyPoint &pts = shape->Points;
    const qsizetype n = pts.size();
    const TMyPoint V = pts.at(vertex);
    const bool wraps = closesOnItself(*shape);

    const TMyPoint *A = nullptr;
    if (vertex > 0)
        A = &pts.at(vertex - 1);
    else if (wraps)
        A = &pts.at(n - 1);

    const TMyPoint *B = nullptr;
    if (vertex < n - 1) {
        B = &pts.at(vertex + 1);
    } else if (wraps) {
        B = &pts.at(0);
    } else if (dynamic_cast<const TWall *>(OperationShapes.at(copyIndex))
        && copyIndex + 1 < OperationShapes.size()) {
        // The far end of the wall that follows in the chain.
        const TBaseShape *next = OperationShapes.at(copyIndex + 1);
        if (dynamic_cast<const TWall *>(next) && next->Points.size() > 1
            && next->Points.first().Selected) {
            const TBaseShape *nextPlan = GetShapeByGUID(next->FGUID);
            if (nextPlan && nextPlan->Points.size() > 1)
                B = &nextPlan->Points.at(1);
        }
    }

    constexpr double none = 10000000;
    auto footOn = [&](const TMyPoint *N, TMyPoint &F) -> double {
        if (!N || sameXY(*N, V))
            return none;
        double x = 0;
        double y = 0;
        ProjectPointOnLine(V.X, V.Y, N->X, N->Y, M.X, M.Y, x, y);
        F = MyPoint(toSingle(x), toSingle(y));
        return distance(F, M);
    };
    TMyPoint F;
    TMyPoint G;
    const double dA = footOn(A, F);
    const double dB = footOn(B, G);
    if (dA == dB)
        return;
    const TMyPoint &foot = dA < dB ? F : G;
    Q.X = foot.X;
    Q.Y = foot.Y;
    ADX = double(Q.X) - V.X;
    ADY = double(Q.Y) - V.Y;
    ASnapped = true;
}

void TZokCad::SnapBoxToReferenceLines(const TMyPoint &P, double ADX, double ADY,
    const TMyPoint &ATopLeft, const TMyPoint &ABottomRight, TMySPoint &AOffset)
{
    AOffset.X = toSingle(double(P.X) - ATopLeft.X);
    AOffset.Y = toSingle(double(P.Y) - ATopLeft.Y);
    for (TReferenceLine &line : ReferenceLines)
        line.Hot = false;
    if (!ShowReferenceLines)
        return;

    const double t = GetZoomReferenceSnapWidth();
    double bestX = 1000;
    double bestY = 1000;
    qsizetype xLine = -1;
    qsizetype yLine = -1;
    // One axis: the box's near edge, then its far edge, against the line.
    auto tryEdges = [t](double ANear, double AFar, double AMove, double AValue, double &ABest,
                        float &AOut) {
        bool taken = false;
        for (const double edge : { ANear, AFar }) {
            const double e = std::fabs(edge + AMove - AValue);
            if (e < t && e < ABest) {
                AOut = toSingle(AValue - edge);
                ABest = e;
                taken = true;
            }
        }
        return taken;
    };
    for (qsizetype i = 0; i < ReferenceLines.size(); ++i) {
        const TReferenceLine &line = ReferenceLines.at(i);
        if (line.RTyp == 0) {
            if (tryEdges(ATopLeft.X, ABottomRight.X, ADX, line.Value, bestX, AOffset.X))
                xLine = i;
        } else if (tryEdges(ATopLeft.Y, ABottomRight.Y, ADY, line.Value, bestY, AOffset.Y)) {
            yLine = i;
        }
    }
    if (xLine >= 0)
        ReferenceLines[xLine].Hot = true;
    if (yLine >= 0)
        ReferenceLines[yLine].Hot = true;
}

void TZokCad::DynReferenceLinesUnHot()
{
    for (TDynRefLine &line : DynReferenceLines)
        line.Hot = false;
}

} // namespace plan
