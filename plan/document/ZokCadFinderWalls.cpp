// The wall finder: from a click between two drawn wall faces to wall sets.
#include "plan/document/ZokCadFinderWalls.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/document/UndoRedoStack.h"
#include "plan/document/ZokCad.h"
#include "plan/document/ZokCadFinderCache.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Rectangle.h"
#include "plan/shapes/Wall.h"
#include "platform/canvas/Canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace plan {

namespace {

// Two points count as one when they differ by less than 2 mm on each axis.
constexpr double samePointTolerance = 0.002;
// Allowed deviation of a measured wall thickness from the first one, 2.5 cm either way.
constexpr double thicknessTolerance = 0.025;

bool samePoint(const TWallFinder::TMRdcPoint &a, const TWallFinder::TMRdcPoint &b)
{
    return std::fabs(a.x - b.x) < samePointTolerance && std::fabs(a.y - b.y) < samePointTolerance;
}

bool samePoint(const TMyPoint &a, const TMyPoint &b)
{
    return std::fabs(a.X - b.X) < float(samePointTolerance)
        && std::fabs(a.Y - b.Y) < float(samePointTolerance);
}

// Narrows to single precision and sets the coordinates only, so the result carries no Tag from
// another point.
TMyPoint pt(double x, double y)
{
    TMyPoint p;
    p.X = float(x);
    p.Y = float(y);
    return p;
}

TMyPoint pt(const TWallFinder::TMRdcPoint &p)
{
    return pt(p.x, p.y);
}

TMyPoint rotated(const TMyPoint &p, const TMyPoint &about, double angle)
{
    double x = 0, y = 0;
    RotatePoint(p.X, p.Y, about.X, about.Y, angle, x, y);
    return pt(x, y);
}

// Folds opposite directions onto one angle, so a face drawn from right to left compares equal to
// one drawn from left to right: 270 becomes 90, 180 becomes 0.
double foldedAngle(double x1, double y1, double x2, double y2)
{
    const double a = LineAngle(x1, y1, x2, y2);
    return a >= 180 ? a - 180 : a;
}

// The side of R against the line P -> Q with the probe's own threshold of 2.
int probeSide(const TMyPoint &P, const TMyPoint &Q, const TMyPoint &R)
{
    const double s = (double(Q.X) - P.X) * (double(R.Y) - P.Y) - (double(R.X) - P.X) * (double(Q.Y) - P.Y);
    return s > 2 ? 1 : (s < 2 ? -1 : 0);
}

// The probe through P of the segment P - Q: 2000 m long, perpendicular, centred on P.
void probeThrough(const TMyPoint &P, const TMyPoint &Q, TMyPoint &A, TMyPoint &B)
{
    A = PointAlongLine(P, rotated(Q, P, 90), 1000);
    B = PointAlongLine(P, rotated(Q, P, -90), 1000);
}

// The segments must have their ends on different sides of each other before the crossing point is
// computed. AFoot is written only when the result is true.
bool probeIntersection(const TMyPoint &P1, const TMyPoint &P2, const TMyPoint &P3,
    const TMyPoint &P4, TMyPoint &AFoot)
{
    if (probeSide(P1, P2, P3) == probeSide(P1, P2, P4)
        || probeSide(P3, P4, P1) == probeSide(P3, P4, P2))
        return false;
    double x = 0, y = 0;
    bool parallel = false;
    LineIntersection(P1.X, P1.Y, P2.X, P2.Y, P3.X, P3.Y, P4.X, P4.Y, x, y, parallel);
    if (parallel)
        return false;
    AFoot = pt(x, y);
    return true;
}

} // namespace

// The plan's segments are gathered here, so Start works on the lines as they were at construction.
TWallFinder::TWallFinder(TZokCad *AOwner, const TMyPoint &Pt, platform::canvas::TCanvas *ACanvas)
    : refZokCad(AOwner)
    , FCanvas(ACanvas)
    , PP(pt(Pt.X, Pt.Y))
{
    AAngleDiff = 3.0;
    CollectLines();
}

// Expects angles from foldedAngle, in degrees; lines less than 3 degrees apart pass as parallel.
bool TWallFinder::parallel(double A1, double A2) const
{
    return std::fabs(A1 - A2) < AAngleDiff;
}

namespace {

// Collects the segments of shapes as the wall finder sees them: every shape's, each segment
// once, and the top-level wall sets.
class TWallLineCollector
{
public:
    explicit TWallLineCollector(TWallSegments &ASegments)
        : FSegments(ASegments)
    {
    }
    void Shape(const TBaseShape *AShape, bool ATopLevel);

private:
    void addLine(const TWallFinder::TMRdcPoint &S, const TWallFinder::TMRdcPoint &E);

    TWallSegments &FSegments;
    // Group, rectangle, wall set.
    std::unordered_map<std::type_index, std::tuple<bool, bool, bool>> FKinds;
    // Points at the type_info of the last shape, which lives as long as the program, so keeping
    // the address between calls is sound.
    const std::type_info *FLastType = nullptr;
    std::tuple<bool, bool, bool> FLastKind;
};

// Adds the shape's own outline after those of its children. AShape must not be null, since the
// dynamic type is read from the object itself.
void TWallLineCollector::Shape(const TBaseShape *AShape, bool ATopLevel)
{
    // Group, rectangle or wall set by dynamic type, worked out once per type; shapes of one
    // type mostly come in runs.
    const std::type_info &type = typeid(*AShape);
    if (!FLastType || *FLastType != type) {
        auto kind = FKinds.find(std::type_index(type));
        if (kind == FKinds.end())
            kind = FKinds.emplace(std::type_index(type),
                             std::tuple { dynamic_cast<const TGroupedObject *>(AShape) != nullptr,
                                 dynamic_cast<const TRectangle *>(AShape) != nullptr,
                                 dynamic_cast<const TWallSet *>(AShape) != nullptr })
                       .first;
        FLastType = &type;
        FLastKind = kind->second;
    }
    // The flags are copied out of FLastKind because the recursion below overwrites it with the
    // kind of a child, while isRectangle is still needed after the children are done.
    const auto [isGroup, isRectangle, isWallSet] = FLastKind;
    // Only wall sets that are not inside a group are listed; BuildWallSets compares new walls with
    // these. The lines of a nested wall set are still collected.
    if (isWallSet && ATopLevel)
        FSegments.WallSets.push_back(static_cast<const TWallSet *>(AShape));
    if (isGroup)
        for (const TBaseShape *child : static_cast<const TGroupedObject *>(AShape)->Childs())
            Shape(child, false);
    const TArrMyPoint &P = AShape->Points;
    const qsizetype n = P.size();
    for (qsizetype i = 1; i < n; ++i)
        addLine({ P[i - 1].X, P[i - 1].Y }, { P[i].X, P[i].Y });
    // The closing edge needs at least three points. With two it would be the same edge backwards,
    // which the set of keys would accept as new because a key depends on the direction.
    if (n > 2 && (isRectangle || AShape->IsClosed()))
        addLine({ P[0].X, P[0].Y }, { P[n - 1].X, P[n - 1].Y });
}

// Stores a segment unless it has no length, is unusable or was stored before with the same ends in
// the same order. The position in Lines is the index used by the grid, the stack and the
// solutions.
void TWallLineCollector::addLine(const TWallFinder::TMRdcPoint &S, const TWallFinder::TMRdcPoint &E)
{
    if (S.x == E.x && S.y == E.y)
        return;
    const double d = Distance(S.x, S.y, E.x, E.y);
    // A segment with an end that is not finite, or of absurd length, is no wall face.
    if (!std::isfinite(d) || d > TWallFinder::MaxSegmentLength)
        return;
    if (!FSegments.LineSet.Insert({ S.x, S.y, E.x, E.y }))
        return;
    FSegments.Lines.push_back({ S, E, foldedAngle(S.x, S.y, E.x, E.y), d });
}

// The ends of a line for the grid; an object, so that building the grid inlines it.
constexpr auto segmentOf
    = [](const TWallFinder::TLinesInfo &l) { return TFinderSegment { l.S.x, l.S.y, l.E.x, l.E.y }; };

} // namespace

// Extends segments collected earlier by the lines of new shapes. Lines already in LineSet are
// skipped, so only the tail from the old size onwards has to reach the grid.
void TWallFinder::AppendShapeLines(
    TZokCad &ACad, const std::vector<TBaseShape *> &AShapes, TWallSegments &ASegments)
{
    const std::size_t first = ASegments.Lines.size();
    TWallLineCollector collector(ASegments);
    for (const TBaseShape *shape : AShapes)
        collector.Shape(shape, true);
    // The grid numbers an appended segment after its last one, so the lines must go in ascending
    // order and without gaps to keep grid indices equal to positions in Lines.
    for (std::size_t i = first; i < ASegments.Lines.size(); ++i)
        ASegments.Grid.Append(segmentOf(ASegments.Lines[i]));
    // Many appended segments make lookups slower, so past the grid's own limit it is built afresh
    // over all lines. The indices stay the same.
    if (ASegments.Grid.WorthRebuilding())
        ASegments.Grid.BuildFrom(ASegments.Lines, segmentOf, ACad.FinderUseGridIndex);
}

// Takes the kept segments when the cache has some for the present plan state, otherwise collects
// them from all shapes and offers them to the cache.
void TWallFinder::CollectLines()
{
    const TFinderPlanState state = TFinderPlanState::Of(*refZokCad);
    TFinderCache &cache = refZokCad->FinderCache();
    if (refZokCad->FinderKeepSegments)
        FPlanSegments = cache.Walls(state);
    if (!FPlanSegments) {
        auto fresh = std::make_shared<TWallSegments>();
        fresh->Lines.reserve(std::size_t(refZokCad->Shapes.size()) * 2);
        fresh->LineSet.Reserve(std::size_t(refZokCad->Shapes.size()) * 2);
        TWallLineCollector collector(*fresh);
        for (const TBaseShape *shape : std::as_const(refZokCad->Shapes))
            collector.Shape(shape, true);
        fresh->Grid.BuildFrom(fresh->Lines, segmentOf, refZokCad->FinderUseGridIndex);
        // The finder takes its share before the pointer is moved into the cache below.
        FPlanSegments = fresh;
        if (refZokCad->FinderKeepSegments)
            cache.KeepWalls(state, std::move(fresh));
    }
    // One flag per line, so the flags must be sized after the lines are known.
    FOnStack.assign(lines().size(), 0);
}

const std::vector<TWallFinder::TLinesInfo> &TWallFinder::lines() const
{
    return FPlanSegments->Lines;
}

const TFinderSegmentGrid &TWallFinder::grid() const
{
    return FPlanSegments->Grid;
}

// The order matters: the first step puts the two clicked faces on the stack and sets the thickness
// range, the second follows connected faces and gathers pairs, the third turns the pairs into wall
// sets. When no first pair is found the stack stays empty and the later steps have nothing to work
// on.
void TWallFinder::Start()
{
    FindFirstWall();
    WalkLines();
    BuildWallSets();
}

// Visual feedback only; without a canvas the search gives the same result.
void TWallFinder::drawSegment(const TMyPoint &A, const TMyPoint &B)
{
    if (!FCanvas)
        return;
    const TMyPoint a = refZokCad->DrawPointFromLogical(A);
    const TMyPoint b = refZokCad->DrawPointFromLogical(B);
    DrawLine(*FCanvas, PixelCoordinate(a.X), PixelCoordinate(a.Y), PixelCoordinate(b.X),
        PixelCoordinate(b.Y));
}

// Finds the two faces on either side of the click, then sets what WalkLines needs: the two stack
// entries with the side the wall lies on, and minDistance and maxDistance.
void TWallFinder::FindFirstWall()
{
    if (!std::isfinite(PP.X) || !std::isfinite(PP.Y))
        return;
    // One crossing of a ray with a line; side is 0 or 1 for the two opposite rays of an angle.
    struct THit
    {
        int line;
        double distance;
        int side;
    };
    // Rays both ways from the click every 10 degrees over half a turn, 10 km long.
    constexpr int rayAngles = 19;
    TMyPoint rays[rayAngles][2];
    const TMyPoint B = pt(PP.X, double(PP.Y) - 10000);
    // The angles run from 0 to 180 inclusive, so the last pair of rays covers the same line as the
    // first with its sides exchanged.
    for (int k = 0; k < rayAngles; ++k) {
        rays[k][0] = rotated(B, PP, k * 10);
        rays[k][1] = rotated(B, PP, k * 10 + 180);
    }
    const std::vector<TLinesInfo> &L = lines();

    // The nearest hit of all becomes the first face, its partner the nearest parallel hit of
    // the same ray angle on the other side; a nearest hit without partner hands the choice
    // back to the nearest hit before it in ray order, and so on. The hits are gathered
    // nearest first out to a reach: the choice made among the hits within the reach is the
    // one all hits give once the nearest hit there has a partner there, since every hit
    // beyond is farther than both. Otherwise the reach grows, at last to the whole rays.
    const double fullReach = std::numeric_limits<double>::infinity();
    std::vector<THit> hits;
    std::vector<std::size_t> blockStart; // the hits of one ray angle lie together
    int L1 = -1, L2 = -1;
    for (double reach = grid().Enabled() ? 2.0 : fullReach;; reach *= 8) {
        // From 2 m the reach goes to 16, 128, 1024 and 8192 m; the next value, 65536, is beyond
        // the rays and becomes infinite, which makes that round the last. With the grid switched
        // off the first round is already the full one.
        if (reach > 20000)
            reach = fullReach;
        hits.clear();
        blockStart.clear();
        for (int k = 0; k < rayAngles; ++k) {
            const std::size_t first = hits.size();
            blockStart.push_back(first);
            for (int side = 0; side < 2; ++side) {
                const TMyPoint &R = rays[k][side];
                grid().WalkAlong(PP.X, PP.Y, R.X, R.Y, [&](const std::vector<int> &AItems, double AFrom) {
                    // Cells come nearest first, so once one starts beyond the reach the rest of
                    // the ray can be left out. The extra centimetre leaves room for rounding.
                    if (AFrom > reach + 0.01)
                        return false;
                    for (int i : AItems) {
                        double x = 0, y = 0;
                        if (!SegmentIntersection(PP, R, pt(L[std::size_t(i)].S), pt(L[std::size_t(i)].E), x, y))
                            continue;
                        const double d = Distance(PP.X, PP.Y, x, y);
                        // A line spanning several cells may be handed out while its crossing lies
                        // further on, so the hit's own distance decides.
                        if (d <= reach)
                            hits.push_back({ i, d, side });
                    }
                    return true;
                });
            }
            // Within an angle the hits go by line, the ray's own side first.
            std::sort(hits.begin() + std::ptrdiff_t(first), hits.end(), [](const THit &a, const THit &b) {
                return a.line != b.line ? a.line < b.line : a.side < b.side;
            });
        }
        // An end mark, so that block b always runs from blockStart[b] to blockStart[b + 1].
        blockStart.push_back(hits.size());

        double best = 100000;
        bool nearestHasPartner = false;
        L1 = -1;
        L2 = -1;
        for (std::size_t b = 0; b + 1 < blockStart.size(); ++b) {
            for (std::size_t h = blockStart[b]; h < blockStart[b + 1]; ++h) {
                if (!(hits[h].distance < best))
                    continue;
                best = hits[h].distance;
                nearestHasPartner = false;
                double partnerBest = 1000000;
                const double ah = L[std::size_t(hits[h].line)].A;
                // Partners share the ray angle, so only the hits of the same block qualify.
                for (std::size_t q = blockStart[b]; q < blockStart[b + 1]; ++q) {
                    const THit &Q = hits[q];
                    // A partner is another line, hit by the opposite ray and parallel to the
                    // first, so that the click lies between the two.
                    if (Q.distance < partnerBest && Q.line != hits[h].line && Q.side != hits[h].side
                        && parallel(L[std::size_t(Q.line)].A, ah)) {
                        partnerBest = Q.distance;
                        L1 = hits[h].line;
                        L2 = Q.line;
                        nearestHasPartner = true;
                    }
                }
            }
        }
        if (nearestHasPartner || reach == fullReach)
            break;
    }
    if (L1 < 0)
        return;

    if (FCanvas) {
        FCanvas->Pen().Color = 0x00FF00;
        FCanvas->Pen().Width = 3;
    }
    drawSegment(pt(lines()[std::size_t(L1)].S), pt(lines()[std::size_t(L1)].E));
    drawSegment(pt(lines()[std::size_t(L2)].S), pt(lines()[std::size_t(L2)].E));
    TMyPoint S, E;
    double D = 0;
    // Without a centre line nothing is pushed, and the walk ends before it starts.
    if (!CalcCenterLine(L1, L2, S, E, D))
        return;
    if (FCanvas)
        FCanvas->Pen().Color = 0x008000;
    drawSegment(S, E);

    // The centre line is lengthened both ways so that the perpendicular from a face's start meets
    // it even where the faces are offset against each other.
    const TMyPoint Q1 = PointAlongLine(S, E, 1000);
    const TMyPoint Q2 = PointAlongLine(E, S, 1000);
    for (int L : { L1, L2 }) {
        const TMyPoint SL = pt(lines()[std::size_t(L)].S), EL = pt(lines()[std::size_t(L)].E);
        const TMyPoint T = rotated(EL, SL, 90);
        const TMyPoint P90 = PointAlongLine(SL, T, 1000);
        // True when the wall lies on the side reached by turning the face's direction by +90
        // degrees. WalkLines turns its probes by the same rule.
        PushLine(L, SegmentsCross(SL, P90, Q1, Q2));
    }
    // For a first thickness of 0.24 m, pairs from 0.215 to 0.265 m apart are accepted later.
    minDistance = D - thicknessTolerance;
    maxDistance = D + thicknessTolerance;
}

// Computes the line midway between faces a and b, and their distance D. Perpendiculars from the
// four face ends are tried, and the first two different ones that hit the other face give the
// ends. For faces (0,0)-(4,0) and (0.5,0.3)-(3.5,0.3) these start at the second face, giving
// (0.5,0.15)-(3.5,0.15) and D = 0.3. Returns false, with S, E and D unchanged, when fewer than two
// are found.
bool TWallFinder::CalcCenterLine(int a, int b, TMyPoint &S, TMyPoint &E, double &D)
{
    const TMyPoint A1 = pt(lines()[std::size_t(a)].S), B1 = pt(lines()[std::size_t(a)].E);
    TMyPoint A2 = pt(lines()[std::size_t(b)].S), B2 = pt(lines()[std::size_t(b)].E);
    // Lets both faces run the same way, so that A1 pairs with A2 and B1 with B2 in the corner step
    // below.
    if (Distance(A1.X, A1.Y, B2.X, B2.Y) < Distance(A1.X, A1.Y, A2.X, A2.Y))
        std::swap(A2, B2);

    // P is the end to probe from, Q the other end of its face, S1 and S2 the ends of the opposite
    // face.
    struct TTest
    {
        const TMyPoint &P, &Q, &S1, &S2;
    };
    const TTest tests[4] = { { A1, B1, A2, B2 }, { A2, B2, A1, B1 }, { B1, A1, A2, B2 },
        { B2, A2, A1, B1 } };
    int pairs = 0;
    TMyPoint P1, F1, P2, F2;
    for (const TTest &t : tests) {
        TMyPoint u, v, foot;
        probeThrough(t.P, t.Q, u, v);
        if (!probeIntersection(u, v, t.S1, t.S2, foot))
            continue;
        // Where two ends face each other, the probe from the second end finds the first again. Its
        // foot then lies on P1, and the pair is passed over because it would give the same
        // midpoint.
        if (pairs == 0) {
            P1 = t.P;
            F1 = foot;
            pairs = 1;
        } else if (pairs == 1
            && (std::fabs(double(foot.X) - P1.X) > 0.0001 || std::fabs(double(foot.Y) - P1.Y) > 0.001)) {
            P2 = t.P;
            F2 = foot;
            pairs = 2;
        }
    }
    if (pairs < 2)
        return false;
    TMyPoint M1 = PointAlongLine(P1, F1, PointDistance(P1, F1) / 2);
    TMyPoint M2 = PointAlongLine(P2, F2, PointDistance(P2, F2) / 2);
    D = PointDistance(P1, F1);

    const TMRdcPoint a1 { A1.X, A1.Y }, b1 { B1.X, B1.Y }, a2 { A2.X, A2.Y }, b2 { B2.X, B2.Y };
    // Moves one end of the centre line to the middle of a wall corner. Both face ends must go on
    // into other lines that are parallel to each other and not to face a, and lie at most 2 * D
    // apart. With D = 0.3, corners at (0,0) and (0.3,0.3) are 0.42 m apart, within 0.6, so the end
    // moves to (0.15,0.15). The adjoining wall's centre line can end there too, which lets
    // JoinCenterLines connect them.
    const auto corner = [&](const TMRdcPoint &e1, const TMRdcPoint &e2) {
        const int i = FindLineAtPoint(e1, a), j = FindLineAtPoint(e2, b);
        if (i < 0 || j < 0)
            return;
        const double Ai = lines()[std::size_t(i)].A;
        if (!(std::fabs(Ai - lines()[std::size_t(a)].A) > AAngleDiff)
            || !(std::fabs(Ai - lines()[std::size_t(j)].A) < AAngleDiff)
            || !(Distance(e1.x, e1.y, e2.x, e2.y) <= 2 * D))
            return;
        const TMyPoint p1 = pt(e1), p2 = pt(e2);
        const TMyPoint C = PointAlongLine(p2, p1, float(Distance(p2.X, p2.Y, p1.X, p1.Y) / 2));
        // The corner replaces whichever end is nearer, since the probes do not fix which end of
        // the wall M1 stands for.
        if (PointDistance(C, M1) < PointDistance(C, M2))
            M1 = C;
        else
            M2 = C;
    };
    corner(a1, a2);
    corner(b1, b2);
    S = M1;
    E = M2;
    return true;
}

// Returns the lowest index of a line other than x that starts or ends at p, or -1. The lookup
// gives a superset, so each candidate's ends are compared.
int TWallFinder::FindLineAtPoint(const TMRdcPoint &p, int x) const
{
    std::vector<int> candidates;
    grid().Query(p.x - samePointTolerance, p.y - samePointTolerance, p.x + samePointTolerance,
        p.y + samePointTolerance, candidates);
    for (int i : candidates)
        if (i != x && (samePoint(lines()[std::size_t(i)].S, p) || samePoint(lines()[std::size_t(i)].E, p)))
            return i;
    return -1;
}

// A line enters the stack once in the life of the finder and keeps the side it was first given.
// This also bounds WalkLines, which would otherwise circle round a closed outline for ever.
void TWallFinder::PushLine(int i, bool dir)
{
    if (FOnStack[std::size_t(i)])
        return;
    FOnStack[std::size_t(i)] = 1;
    FSuchstack.push_back({ i, dir, false });
}

// Each face finds the other when it is walked, so the pair is keyed with the smaller index first
// and recorded once.
void TWallFinder::AddSolution(int a, int b)
{
    if (!FSolutionSet.emplace(std::min(a, b), std::max(a, b)).second)
        return;
    FSolutions.push_back({ a, b });
}

// Walks every reached face in steps of 2.5 cm, probing towards the wall for parallel faces at the
// right thickness, then passes on to the lines joined to its ends.
void TWallFinder::WalkLines()
{
    AStepWidth = 0.025;
    std::vector<int> candidates;
    // Entries are taken in push order and only appended, so the first one not walked is
    // always the one after the last walked.
    for (std::size_t next = 0; next < FSuchstack.size(); ++next) {
        // Entries are addressed by index because PushNeighbours may grow the vector and move them.
        FSuchstack[next].Cmp = true;
        const int c = FSuchstack[next].lineID;
        const bool side = FSuchstack[next].dir;
        const TLinesInfo line = lines()[std::size_t(c)];
        const double b = line.A;
        // In double and capped: a very long line must not give an endless or undefined count.
        const double n = std::min(std::nearbyint(line.D / AStepWidth), MaxWalkProbes);
        const TMyPoint S = pt(line.S);
        const TMyPoint far = PointAlongLine(S, pt(line.E), 1000);
        double t = 0;
        // Both ends are probed: a 4 m line gives n = 160 and so 161 probes, from t = 0 to t = 4.
        for (int k = 0; k <= int(n); ++k, t += AStepWidth) {
            const TMyPoint Pk = PointAlongLine(S, far, float(t));
            const TMyPoint probeEnd = rotated(far, Pk, side ? 90 : -90);
            // A hit farther than maxDistance is rejected below, so only lines near the probe's
            // start are fetched, with a centimetre for rounding.
            const double reach = maxDistance + 0.01;
            grid().Query(double(Pk.X) - reach, double(Pk.Y) - reach, double(Pk.X) + reach,
                double(Pk.Y) + reach, candidates);
            for (int i : candidates) {
                if (i == c || !parallel(lines()[std::size_t(i)].A, b))
                    continue;
                double x = 0, y = 0;
                if (!SegmentIntersection(Pk, probeEnd, pt(lines()[std::size_t(i)].S),
                        pt(lines()[std::size_t(i)].E), x, y))
                    continue;
                const double d = PointDistance(Pk, pt(x, y));
                // The bounds keep out other parallel lines, such as the far face of a room or a
                // thin lining.
                if (minDistance <= d && d <= maxDistance)
                    AddSolution(c, i);
            }
        }
        PushNeighbours(c, side);
    }
}

// Pushes the lines that share an end with line c and tells each on which side the wall lies.
void TWallFinder::PushNeighbours(int c, bool side)
{
    const TMRdcPoint Sc = lines()[std::size_t(c)].S, Ec = lines()[std::size_t(c)].E;
    std::vector<int> &first = FFirst, &second = FSecond, &candidates = FCandidates;
    candidates.clear();
    const double r = samePointTolerance;
    grid().Query(Sc.x - r, Sc.y - r, Sc.x + r, Sc.y + r, first);
    grid().Query(Ec.x - r, Ec.y - r, Ec.x + r, Ec.y + r, second);
    // Both lists are ascending, as set_union requires. The result holds a line that touches both
    // ends once and keeps the push order independent of the cells.
    std::set_union(first.begin(), first.end(), second.begin(), second.end(),
        std::back_inserter(candidates));
    for (int i : candidates) {
        if (i == c)
            continue;
        const TLinesInfo &l = lines()[std::size_t(i)];
        // Side is relative to a line's direction. A line that runs on from the end of c, or into
        // its start, has the same direction along the outline and keeps the side; one that meets c
        // end to end or start to start runs against it and takes the other.
        if (samePoint(Ec, l.S))
            PushLine(i, side);
        if (samePoint(Ec, l.E))
            PushLine(i, !side);
        if (samePoint(Sc, l.S))
            PushLine(i, !side);
        if (samePoint(Sc, l.E))
            PushLine(i, side);
    }
}

void TWallFinder::CalcAxisPoint(TMittellinien &ALine) const
{
    // The axes pass through the clicked point, not through the plan's origin: the point is
    // extrapolated along the line, and single-precision ends of a wall 1000 m from the
    // origin would put pieces of one line centimetres apart there.
    const double cx = PP.X, cy = PP.Y;
    double x = 0, y = 0;
    bool parallelLines = false;
    // Sp is where the centre line, extended, crosses the upright or the level line through the
    // click. BuildWallSets takes centre lines whose Sp agree within 2 mm as lying on one axis.
    if (ALine.A < 90 || ALine.A == 180)
        LineIntersection(ALine.S.X, ALine.S.Y, ALine.E.X, ALine.E.Y, cx, cy + 100, cx, cy - 100, x,
            y, parallelLines);
    else
        LineIntersection(ALine.S.X, ALine.S.Y, ALine.E.X, ALine.E.Y, cx - 100, cy, cx + 100, cy, x,
            y, parallelLines);
    ALine.Sp = parallelLines ? pt(cx, cy) : pt(x, y);
}

// Turns the face pairs into centre lines, merges or drops the superfluous ones, joins the rest
// into paths and creates a wall set per path. A centre line with ws 0 is still to be built; 1
// means it has been absorbed or dropped.
void TWallFinder::BuildWallSets()
{
    const double maxD = maxDistance;
    FSolLines.clear();
    for (const TSolutions &s : FSolutions) {
        TMittellinien m;
        double D = 0;
        if (!CalcCenterLine(s.LID1, s.LID2, m.S, m.E, D))
            continue;
        m.ws = 0;
        m.D = D;
        m.Laenge = Distance(m.S.X, m.S.Y, m.E.X, m.E.Y);
        m.A = foldedAngle(m.S.X, m.S.Y, m.E.X, m.E.Y);
        CalcAxisPoint(m);
        FSolLines.push_back(m);
    }
    const auto collinear
        = [](const TMittellinien &a, const TMittellinien &b) { return samePoint(a.Sp, b.Sp); };
    const std::size_t count = FSolLines.size();

    // Pieces of one centre line with short gaps grow into the later one.
    for (std::size_t i = 0; i < count; ++i) {
        TMittellinien &li = FSolLines[i];
        for (std::size_t j = i + 1; j < count; ++j) {
            TMittellinien &lj = FSolLines[j];
            if (lj.ws != 0 || !collinear(li, lj))
                continue;
            const double d1 = PointDistance(li.S, lj.S), d2 = PointDistance(li.S, lj.E);
            const double d3 = PointDistance(li.E, lj.S), d4 = PointDistance(li.E, lj.E);
            TMyPoint s, e;
            // Each case tests which two ends are near and keeps the other two as the new ends. The
            // samePoint test refuses a merge whose remaining ends coincide, which would leave a
            // line without length.
            if (d1 < maxD && !samePoint(li.E, lj.E)) {
                s = lj.E;
                e = li.E;
            } else if (d2 < maxD && !samePoint(li.E, lj.S)) {
                s = lj.S;
                e = li.E;
            } else if (d3 < maxD && !samePoint(li.S, lj.E)) {
                s = li.S;
                e = lj.E;
            } else if (d4 < maxD && !samePoint(li.S, lj.S)) {
                s = li.S;
                e = lj.S;
            } else {
                continue;
            }
            lj.S = s;
            lj.E = e;
            lj.Laenge = PointDistance(s, e);
            li.ws = 1;
            break;
        }
    }

    // Walls that exist already are not created twice.
    for (const TWallSet *set : FPlanSegments->WallSets) {
        // This runs after the merging, so an existing wall is compared with the whole centre line,
        // in either direction.
        for (const TWall *wall : set->Walls) {
            if (wall->Points.size() < 2)
                continue;
            const TMyPoint &w0 = wall->Points[0], &w1 = wall->Points[1];
            for (TMittellinien &m : FSolLines)
                if (m.ws == 0
                    && ((samePoint(w0, m.S) && samePoint(w1, m.E))
                        || (samePoint(w0, m.E) && samePoint(w1, m.S))))
                    m.ws = 1;
        }
    }

    // Lines inside other lines.
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i; j < count; ++j) {
            TMittellinien &li = FSolLines[i];
            TMittellinien &lj = FSolLines[j];
            if (j == i || lj.ws != 0 || !collinear(li, lj))
                continue;
            const double d1 = PointDistance(li.S, lj.S), d2 = PointDistance(li.S, lj.E);
            const double d3 = PointDistance(li.E, lj.S), d4 = PointDistance(li.E, lj.E);
            // On one axis, a line lies within another when both its ends are nearer to each end of
            // the other than the other is long. For 0 to 5 m and 1 to 3 m the largest distances
            // are 3 and 4, both below 5, so the shorter is dropped.
            if (std::max(d1, d2) < li.Laenge && std::max(d3, d4) < li.Laenge)
                lj.ws = 1;
            if (std::max(d1, d2) < lj.Laenge && std::max(d3, d4) < lj.Laenge)
                li.ws = 1;
        }
    }

    JoinCenterLines();

    // State and shape count must be taken before the first AddShape, as the cache is told
    // afterwards what the plan was without the new wall sets.
    const TFinderPlanState before = TFinderPlanState::Of(*refZokCad);
    const qsizetype shapeCount = refZokCad->Shapes.size();
    std::vector<TBaseShape *> made;
    {
        TUndoRedoStack &stack = refZokCad->UndoRedoStack();
        // The undo group spans all wall sets made here and is closed at the end of this block,
        // before the cache is updated.
        const TUndoGroupScope group(stack);
        for (const TPseudoWallset &w : FPseudoWalls) {
            // Paths that JoinCenterLines merged into another are left behind empty.
            if (w.Paths.isEmpty())
                continue;
            auto *set = dynamic_cast<TWallSet *>(refZokCad->NewShape(soWallset));
            if (!set)
                continue;
            set->FDickeToUse = w.dicke;
            for (const TMyPoint &p : w.Paths)
                set->AddNewPoint(p);
            for (TWall *wall : std::as_const(set->Walls))
                wall->FDicke = w.dicke;
            refZokCad->AddShape(set);
            made.push_back(set);
            stack.Push(refZokCad->GetLangText(QStringLiteral("objekterzeugen"),
                           QStringLiteral("Objekt erzeugen")),
                uaCREATESHAPE, 0, 0, 0, 0, QString(), QString(), nullptr, set->FGUID, nullptr, 0,
                TScaleInfoEntry(), false);
        }
    }
    // The kept segments take the wall sets' lines instead of being collected again.
    if (!made.empty())
        refZokCad->FinderCache().ShapesAdded(
            *refZokCad, before, shapeCount, made, FPlanSegments.get());
}

// Starts with one two-point path per remaining centre line and joins paths whose ends meet. Tag 0
// marks an end still to be tried, 1 an inner point or an end already tried. Each round either uses
// up an open end or empties a path, so the loop comes to a stop.
void TWallFinder::JoinCenterLines()
{
    FPseudoWalls.clear();
    for (const TMittellinien &m : FSolLines) {
        if (m.ws != 0)
            continue;
        TPseudoWallset w;
        TMyPoint s = m.S, e = m.E;
        s.Tag = 0;
        e.Tag = 0;
        w.Paths = { s, e };
        w.dicke = m.D;
        FPseudoWalls.push_back(w);
    }
    for (;;) {
        int sel = -1;
        qsizetype a = -1;
        // The search goes on through all paths, so the last path with an open end is taken, at its
        // first open point.
        for (std::size_t k = 0; k < FPseudoWalls.size(); ++k) {
            const TArrMyPoint &path = FPseudoWalls[k].Paths;
            for (qsizetype i = 0; i < path.size(); ++i)
                if (path[i].Tag == 0) {
                    sel = int(k);
                    a = i;
                    break;
                }
        }
        if (sel < 0)
            return;
        TArrMyPoint &path = FPseudoWalls[std::size_t(sel)].Paths;
        path[a].Tag = 1;
        // A copy, because path is rebuilt below while the meeting point is being used.
        const TMyPoint p = path[a];
        for (std::size_t k = 0; k < FPseudoWalls.size(); ++k) {
            // A path is not joined to itself, so a closed ring stays a path whose first and last
            // points coincide.
            if (int(k) == sel || FPseudoWalls[k].Paths.isEmpty())
                continue;
            TArrMyPoint &wp = FPseudoWalls[k].Paths;
            const bool atEnd = wp.last().Tag == 0 && samePoint(wp.last(), p);
            const bool atStart = !atEnd && wp.first().Tag == 0 && samePoint(wp.first(), p);
            if (!atEnd && !atStart)
                continue;
            const qsizetype m = wp.size();
            // Inner points have Tag 1, so a is either the first or the last point. Here it is the
            // last: the other path is appended without the shared point, backwards if it met with
            // its end. Joining (0,0),(4,0) with (4,3),(4,0) gives (0,0),(4,0),(4,3).
            if (a > 0) {
                if (atEnd)
                    for (qsizetype i = m - 2; i >= 0; --i)
                        path.append(wp[i]);
                else
                    for (qsizetype i = 1; i < m; ++i)
                        path.append(wp[i]);
            } else {
                // At the first point the other path goes in front, turned so that its shared point
                // would come last, and that point is left out.
                TArrMyPoint merged;
                if (atEnd)
                    for (qsizetype i = 0; i <= m - 2; ++i)
                        merged.append(wp[i]);
                else
                    for (qsizetype i = m - 1; i >= 1; --i)
                        merged.append(wp[i]);
                merged.append(path);
                path = merged;
            }
            // Only the outer ends are opened again. The meeting point is now an inner one, so a
            // third wall arriving there stays a path of its own.
            for (TMyPoint &q : path)
                q.Tag = 1;
            path.first().Tag = 0;
            path.last().Tag = 0;
            // Emptied, not erased, so that the reference to the selected path and the indices stay
            // valid. The joined path keeps the thickness of the selected one.
            wp.clear();
            break;
        }
    }
}

} // namespace plan
