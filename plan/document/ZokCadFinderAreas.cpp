// The closed-area finder: from a click inside an area bounded by lines to a filled polygon.
#include "plan/document/ZokCadFinderAreas.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/document/UndoRedoStack.h"
#include "plan/document/ZokCad.h"
#include "plan/document/ZokCadFinderCache.h"
#include "plan/shapes/Arc.h"
#include "plan/shapes/Chairs.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Polygon.h"
#include "plan/shapes/Rectangle.h"
#include "plan/shapes/TableObject.h"
#include "plan/shapes/TextObject.h"
#include "platform/canvas/Canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace plan {

namespace {

using TSP = TShapeFinder::TMySimplePoint;

// Ends this close on both axes count as one point, in the plan's logical units.
constexpr double nearTolerance = 0.002;
// How far an open end is lengthened. An end stopping 0.015 short of a line across its path reaches
// it, one stopping 0.03 short does not.
constexpr double gapExtension = 0.02;
// Stands in for the infinite slope of a vertical line; CollinearOverlap compares with exactly this
// value to choose its axis.
constexpr float slopeCodeVertical = 10000;

// Bits, because one class can match several of the casts in kindOf.
constexpr std::uint8_t kindGroup = 1, kindSkipped = 2, kindExported = 4, kindEllipse = 8,
                       kindRectangle = 16, kindPolygon = 32;

// Tests each axis by itself, so the tolerance is a square: (1, 1) and (1.0015, 0.9985) are near.
// It does not carry over from point to point: two points near a third need not be near each other.
bool near(const TSP &p, const TSP &q)
{
    return std::fabs(p.x - q.x) <= nearTolerance && std::fabs(p.y - q.y) <= nearTolerance;
}

// Exact on purpose: it recognises the same stored segment, where near would also match its
// neighbours.
bool same(const TSP &p, const TSP &q)
{
    return p.x == q.x && p.y == q.y;
}

TMyPoint pt(double x, double y)
{
    TMyPoint p;
    p.X = float(x);
    p.Y = float(y);
    return p;
}

TMyPoint pt(const TSP &p)
{
    return pt(p.x, p.y);
}

TSP sp(const TMyPoint &p)
{
    return { p.X, p.Y };
}

// Drops what a float cannot hold, so that the value equals one that has been stored in a TMyPoint.
TSP singlePrecision(const TSP &p)
{
    return { double(float(p.x)), double(float(p.y)) };
}

// Where segment A-B crosses segment C-D: the crossing is tested on the single-precision
// values (touching counts, collinear does not), the point computed on the double values.
bool crossPoint(const TSP &A, const TSP &B, const TSP &C, const TSP &D, TSP &X)
{
    // The two steps can disagree on nearly parallel segments, hence the second test for parallels;
    // X is written only on success.
    double x = 0, y = 0;
    if (!SegmentIntersection(pt(A), pt(B), pt(C), pt(D), x, y))
        return false;
    bool parallel = false;
    LineIntersection(A.x, A.y, B.x, B.y, C.x, C.y, D.x, D.y, x, y, parallel);
    if (parallel)
        return false;
    X = { x, y };
    return true;
}

// The ends of a segment with its open ends (by the end code) lengthened by the gap width.
void lengthened(const TSP &S, const TSP &E, int code, TSP &S2, TSP &E2, bool &changed)
{
    // The code is the one from ClassifyEnds: 1 for a joined start, 2 for a joined end, 3 for both.
    // With code 1 the end is open, with 2 the start, with 0 both.
    const bool openS = code == 0 || code == 2, openE = code == 0 || code == 1;
    // The new length is measured from the opposite end: a segment of length 1 gets ends 1.02 away,
    // which moves an open end outwards by 0.02.
    const float L = float(Distance(S.x, S.y, E.x, E.y) + gapExtension);
    S2 = openS ? sp(PointAlongLine(pt(E), pt(S), L)) : S;
    E2 = openE ? sp(PointAlongLine(pt(S), pt(E), L)) : E;
    changed = openS || openE;
}

// The sign is the reverse of the usual slope, which does no harm as two codes are only compared
// with each other. Both directions of a segment give the same code.
double slopeCode(const TSP &S, const TSP &E)
{
    return E.x == S.x ? double(slopeCodeVertical) : (S.y - E.y) / (E.x - S.x);
}

// Depends on the direction, so a caller looking for a segment either way has to ask with both
// keys.
TFinderSegmentKey key(const TSP &S, const TSP &E)
{
    return { S.x, S.y, E.x, E.y };
}

// The default source of random numbers: one generator for the program, seeded once.
std::mt19937 &defaultGenerator()
{
    static std::mt19937 generator { std::random_device {}() };
    return generator;
}

// The pens of the diagnostic line drawing.
constexpr std::array<TColor, 20> highlightColours { 0x0000C0, 0x00A000, 0xC00000, 0x00A0C0,
    0xC000C0, 0xC0A000, 0x404080, 0x408040, 0x804040, 0x0060FF, 0x00C080, 0xFF6000, 0x8000FF,
    0x6000A0, 0x00FFA0, 0xA0A000, 0x2020FF, 0x20A020, 0xFF2020, 0x606060 };

} // namespace

namespace {

// Collects the segments of shapes into a list as the area finder sees them: arcs, texts,
// hidden shapes and shapes without points give none, chairs and tables their exported
// lines, a polygon its closing edge twice.
class TAreaLineCollector
{
public:
    TAreaLineCollector(TZokCad &ACad, std::vector<TShapeFinder::TLines> &ALines)
        : FCad(ACad)
        , FLines(ALines)
    {
    }
    void Shape(TBaseShape *AShape);

private:
    std::uint8_t kindOf(const TBaseShape *AShape);
    void addLine(const TSP &S, const TSP &E);

    TZokCad &FCad;
    std::vector<TShapeFinder::TLines> &FLines;
    std::unordered_map<std::type_index, std::uint8_t> FKinds;
    const std::type_info *FLastType = nullptr; // shapes of one type mostly come in runs
    std::uint8_t FLastKind = 0;
};

std::uint8_t TAreaLineCollector::kindOf(const TBaseShape *AShape)
{
    // The kinds by dynamic type, worked out once per type: a cast per kind and shape would
    // cost more than the search on a large drawing.
    const std::type_info &info = typeid(*AShape);
    // Comparing with the previous shape's type spares the map lookup within a run. The pointer may
    // be kept because type_info objects live as long as the program.
    if (FLastType && *FLastType == info)
        return FLastKind;
    const std::type_index type(info);
    const auto found = FKinds.find(type);
    if (found != FKinds.end()) {
        FLastType = &info;
        FLastKind = found->second;
        return found->second;
    }
    std::uint8_t kind = 0;
    if (dynamic_cast<const TGroupedObject *>(AShape))
        kind |= kindGroup;
    if (dynamic_cast<const TArc *>(AShape) || dynamic_cast<const TTextObject *>(AShape))
        kind |= kindSkipped;
    if (dynamic_cast<const TChairs *>(AShape) || dynamic_cast<const TTableObject *>(AShape))
        kind |= kindExported;
    if (dynamic_cast<const TEllipse *>(AShape))
        kind |= kindEllipse;
    if (dynamic_cast<const TRectangle *>(AShape))
        kind |= kindRectangle;
    if (dynamic_cast<const TPolygon *>(AShape))
        kind |= kindPolygon;
    FKinds.emplace(type, kind);
    FLastType = &info;
    FLastKind = kind;
    return kind;
}

// A group's children are taken before its own points and visibility are looked at, so each child
// is judged by its own state. Groups within groups are handled by the recursion.
void TAreaLineCollector::Shape(TBaseShape *AShape)
{
    const std::uint8_t kind = kindOf(AShape);
    if (kind & kindGroup)
        for (TBaseShape *child : static_cast<TGroupedObject *>(AShape)->Childs())
            Shape(child);
    if ((kind & kindSkipped) || AShape->Points.isEmpty() || !AShape->IsVisible())
        return;
    if (kind & kindExported) {
        // The shape writes into the control's shared export list, so whatever items that list held
        // before are lost; of the new ones just the lines are used.
        FCad.ExportUtil.ClearItems();
        AShape->CreateExportItems();
        for (const TExportItem &item : std::as_const(FCad.ExportUtil.ExportItems))
            if (item.ItemType == epLine)
                addLine({ item.P1.X, item.P1.Y }, { item.P2.X, item.P2.Y });
        return;
    }
    const TArrMyPoint &P = AShape->Points;
    const qsizetype n = P.size();
    // For an ellipse the run starts at index 2, which leaves out the segment between points 0 and
    // 1.
    const qsizetype f = (kind & kindEllipse) && n >= 2 ? 2 : 1;
    for (qsizetype i = f; i < n; ++i)
        addLine(sp(P[i - 1]), sp(P[i]));
    // With two points the closing edge would repeat the only segment, so it needs more than two.
    if (n > 2 && ((kind & kindRectangle) || AShape->IsClosed()))
        addLine(sp(P[0]), sp(P[n - 1]));
    // The same edge the other way round. AddResultLine refuses a segment it holds in either
    // direction, so the result lines do not get it twice.
    if (kind & kindPolygon)
        addLine(sp(P[n - 1]), sp(P[0]));
}

void TAreaLineCollector::addLine(const TSP &S, const TSP &E)
{
    // A segment without length has no direction and would upset the slope and angle computations.
    if (same(S, E))
        return;
    // A segment with an end that is not finite, or of absurd length, bounds no area.
    const double d = Distance(S.x, S.y, E.x, E.y);
    if (!std::isfinite(d) || d > TShapeFinder::MaxSegmentLength)
        return;
    FLines.push_back({ S, E });
}

// The ends of a line for the grid; an object, so that building the grid inlines it.
constexpr auto segmentOf
    = [](const TShapeFinder::TLines &l) { return TFinderSegment { l.S.x, l.S.y, l.E.x, l.E.y }; };

} // namespace

// Collects the segments at once, so Start works on the plan as it was at construction. The click
// is held in single precision like the points of the shapes.
TShapeFinder::TShapeFinder(
    TZokCad *AOwner, const TMyPoint &Pt, platform::canvas::TCanvas *ACanvas, bool BuildSpanningTree)
    : refZokCad(AOwner)
    , FCanvas(ACanvas)
    , ClickPos(pt(Pt.X, Pt.Y))
    , FBuildSpanningTree(BuildSpanningTree)
{
    Initialize();
}

void TShapeFinder::Initialize()
{
    CollectShapeLines();
}

// A FinderRandom that is set replaces the generator and can make the colours repeatable; the
// generator's own range is 0 to 254, both included.
int TShapeFinder::random255() const
{
    if (refZokCad->FinderRandom)
        return refZokCad->FinderRandom(255);
    return std::uniform_int_distribution<int>(0, 254)(defaultGenerator());
}

// Takes the segments kept for the same plan state if keeping is on and there are any, else
// collects and indexes them and hands them to the cache. The finder and the cache then share one
// object.
void TShapeFinder::CollectShapeLines()
{
    FCut = false;
    const TFinderPlanState state = TFinderPlanState::Of(*refZokCad);
    TFinderCache &cache = refZokCad->FinderCache();
    if (refZokCad->FinderKeepSegments) {
        FPlanSegments = cache.Areas(state);
        if (FPlanSegments)
            return;
    }
    auto fresh = std::make_shared<TAreaSegments>();
    // Two segments per shape is merely a first guess that saves reallocations; the list grows past
    // it when needed.
    fresh->Lines.reserve(std::size_t(refZokCad->Shapes.size()) * 2);
    TAreaLineCollector collector(*refZokCad, fresh->Lines);
    for (TBaseShape *shape : std::as_const(refZokCad->Shapes))
        collector.Shape(shape);
    // The grid refers to the lines by index, so it is built once the list is complete.
    buildGrid(fresh->Lines, fresh->Grid);
    // Has to come before the move below, which leaves fresh empty.
    FPlanSegments = fresh;
    if (refZokCad->FinderKeepSegments)
        cache.KeepAreas(state, std::move(fresh));
}

void TShapeFinder::buildGrid(const std::vector<TLines> &ALines, TFinderSegmentGrid &AGrid) const
{
    AGrid.BuildFrom(ALines, segmentOf, refZokCad->FinderUseGridIndex);
}

// Follows the same flag as grid(), so an index from the grid fits the list returned here: the
// plan's segments before the cut, the pieces after it.
const std::vector<TShapeFinder::TLines> &TShapeFinder::lines() const
{
    return FCut ? FCutLines : FPlanSegments->Lines;
}

const TFinderSegmentGrid &TShapeFinder::grid() const
{
    return FCut ? FCutGrid : FPlanSegments->Grid;
}

// Extends segments already collected by those of further shapes. The grid takes the new lines in
// list order, which keeps its indices in step with Lines, and is built anew once it reports that
// this pays.
void TShapeFinder::AppendShapeLines(
    TZokCad &ACad, const std::vector<TBaseShape *> &AShapes, TAreaSegments &ASegments)
{
    const std::size_t first = ASegments.Lines.size();
    TAreaLineCollector collector(ACad, ASegments.Lines);
    for (TBaseShape *shape : AShapes)
        collector.Shape(shape);
    for (std::size_t i = first; i < ASegments.Lines.size(); ++i)
        ASegments.Grid.Append(segmentOf(ASegments.Lines[i]));
    if (ASegments.Grid.WorthRebuilding())
        ASegments.Grid.BuildFrom(ASegments.Lines, segmentOf, ACad.FinderUseGridIndex);
}

// Two passes. The first gathers the lines around the click, adds those that close small gaps and
// cuts everything at its crossings. The second looks from the same click at the pieces alone, so
// parts sticking out beyond a crossing no longer count as the edge seen. The chain and the polygon
// are made from the second result.
void TShapeFinder::Start()
{
    ScanRays();
    ExpandResultLines();
    // Sets just Pt2, the code that CloseGaps reads.
    ClassifyEnds(false, true);
    CloseGaps();
    // Repeated because the lines added by CloseGaps may have joined open ends; the cut reads the
    // new Pt.
    ClassifyEnds(true, true);

    CutAtIntersections();
    // The first pass's lines are uncut; left in place they would mix with their own pieces.
    FResLines.clear();
    FResultSet.Clear();

    ScanRays();
    ExpandResultLines();
    ClassifyEnds(true, true);

    if (FBuildSpanningTree)
        BuildChain();
    CreatePolygon();
}

// Sends 18 rays from the click, 20 degrees apart and 1000 long, and adds the line that each one
// meets first, with Mode 1. A ray that meets nothing adds nothing.
void TShapeFinder::ScanRays()
{
    const TSP C = sp(ClickPos);
    if (!std::isfinite(C.x) || !std::isfinite(C.y))
        return;
    const std::vector<TLines> &L = lines();
    TSP end { C.x, C.y - 1000 };
    for (int k = 0; k < 18; ++k) {
        if (k > 0) {
            double x = 0, y = 0;
            // Each end is the previous one turned on, so the rays go round in order and the
            // earliest hit becomes the first result line, where BuildChain starts.
            RotatePoint(end.x, end.y, C.x, C.y, 20, x, y);
            end = { x, y };
        }
        double best = std::numeric_limits<double>::infinity();
        int bestLine = -1;
        // Cells come nearest first: once a cell starts beyond the nearest crossing, no
        // later one can hold a nearer (or an equally near) crossing.
        grid().WalkAlong(C.x, C.y, end.x, end.y, [&](const std::vector<int> &AItems, double AFrom) {
            // The slack of 0.01 allows for rounding: with the nearest crossing at 3, a cell
            // starting at 3.005 is still searched and one at 3.02 ends the walk.
            if (bestLine >= 0 && AFrom > best + 0.01)
                return false;
            for (int i : AItems) {
                TSP X;
                if (!crossPoint(C, end, L[std::size_t(i)].S, L[std::size_t(i)].E, X))
                    continue;
                const double d = Distance(C.x, C.y, X.x, X.y);
                // At equal distance the lower index wins, so the choice does not depend on the
                // order in which the cells list their lines.
                if (d < best || (d == best && i < bestLine)) {
                    best = d;
                    bestLine = i;
                }
            }
            return true;
        });
        if (bestLine >= 0)
            AddResultLine(L[std::size_t(bestLine)].S, L[std::size_t(bestLine)].E, 1, 3);
    }
}

// With (0, 0)-(4, 0) held, neither (4, 0)-(0, 0) nor the same segment again is added. The
// insertion is itself the second test, so it must not run before the reversed key has been looked
// up.
void TShapeFinder::AddResultLine(const TSP &S, const TSP &E, int mode, int pt)
{
    // Held once in each orientation: reversed, or already there as it is.
    if (FResultSet.Contains(key(E, S)) || !FResultSet.Insert(key(S, E)))
        return;
    TResultLines r;
    r.S = S;
    r.E = E;
    r.ScanPT = S;
    r.State = 0;
    r.Mode = mode;
    r.Pt = pt;
    r.unique = int(FResLines.size());
    FResLines.push_back(r);
}

// Spreads from the lines seen by the rays to everything connected with them, as ExpandLine appends
// to the list this loop is running over. It goes by index because appending can move the entries,
// and it ends early once the list exceeds MaxResultLines.
void TShapeFinder::ExpandResultLines()
{
    // New entries are only appended, so every entry before the first one not yet expanded
    // has been expanded.
    for (std::size_t next = 0; next < FResLines.size(); ++next) {
        if (FResLines[next].State != 0)
            continue;
        FResLines[next].State = 1;
        ExpandLine(int(next));
        if (FResLines.size() > std::size_t(MaxResultLines))
            return;
    }
}

void TShapeFinder::ExpandLine(int r)
{
    // Copies, not references: AddResultLine can reallocate FResLines while they are still needed.
    const TSP Sr = FResLines[std::size_t(r)].S, Er = FResLines[std::size_t(r)].E;
    // A line that overlaps r collinearly and is no longer than the grid's short segments
    // comes within this distance of r's box; longer ones are always candidates.
    const double margin = std::max(nearTolerance, 0.002 * grid().ShortSegmentLimit()) + 0.01;
    // A buffer shared with CloseGaps to save allocations; its content lasts until the next query.
    std::vector<int> &candidates = FCandidates;
    grid().Query(std::min(Sr.x, Er.x) - margin, std::min(Sr.y, Er.y) - margin,
        std::max(Sr.x, Er.x) + margin, std::max(Sr.y, Er.y) + margin, candidates);
    const std::vector<TLines> &L = lines();
    for (int k : candidates) {
        const TLines l = L[std::size_t(k)];
        // Skips the line itself; its reversed twin gets further but is refused by AddResultLine.
        if (same(l.S, Sr) && same(l.E, Er))
            continue;
        TSP P1, P2, P3, P4;
        // Connected means a partial overlap on one line or a shared end within the tolerance. A
        // line met in its middle does not count here.
        if (CollinearOverlap(Sr, Er, l.S, l.E, P1, P2, P3, P4) || near(l.S, Sr) || near(l.S, Er)
            || near(l.E, Sr) || near(l.E, Er))
            AddResultLine(l.E, l.S, 2, 3);
    }
}

// Finds two segments on one line that overlap in part, and gives the four points along them: for
// (0, 0)-(4, 0) and (2, 0)-(6, 0) these are x = 0, 2, 4 and 6. P1 and P4 are the outer ends, P2
// lies on the first segment and P3 on the second. The points are set only when it returns true.
bool TShapeFinder::CollinearOverlap(const TSP &S1, const TSP &E1, const TSP &S2, const TSP &E2,
    TSP &P1, TSP &P2, TSP &P3, TSP &P4)
{
    const double m1 = slopeCode(S1, E1), m2 = slopeCode(S2, E2);
    // Written as a negation so that a slope that is not a number is refused as well.
    if (!(std::fabs(m1 - m2) < 0.002))
        return false;
    // The cross product must be exactly 0, so despite the slope tolerance one end of the second
    // segment has to lie precisely on the first one's line.
    const auto onLine = [&](const TSP &p) {
        return (E1.x - S1.x) * (p.y - S1.y) - (E1.y - S1.y) * (p.x - S1.x) == 0;
    };
    if (!onLine(S2) && !onLine(E2))
        return false;
    // A vertical segment has no extent in x, so positions along it are compared by y.
    const bool byY = m1 == double(slopeCodeVertical);
    const auto c = [byY](const TSP &p) { return byY ? p.y : p.x; };
    const auto inside = [&](const TSP &p, const TSP &a, const TSP &b) {
        const double lo = std::min(c(a), c(b)), hi = std::max(c(a), c(b));
        return lo < c(p) && c(p) < hi;
    };
    // The later end decides when both are inside.
    const TSP *inner2 = inside(E2, S1, E1) ? &E2 : (inside(S2, S1, E1) ? &S2 : nullptr);
    const TSP *inner1 = inside(E1, S2, E2) ? &E1 : (inside(S1, S2, E2) ? &S1 : nullptr);
    // Each segment must have an end strictly inside the other. Segments that just touch, as 0 to 2
    // and 2 to 4, fail here, and so does one lying wholly within the other.
    if (!inner1 || !inner2)
        return false;
    P1 = inner1 == &E1 ? S1 : E1;
    P4 = inner2 == &E2 ? S2 : E2;
    const auto pointAt = [&](const TSP &S, const TSP &E, double v) -> TSP {
        if (byY)
            return { S.x, v };
        const TSP &left = S.x <= E.x ? S : E;
        const TSP &right = S.x <= E.x ? E : S;
        if (right.x == left.x)
            return { v, left.y };
        return { v, left.y + (v - left.x) * (right.y - left.y) / (right.x - left.x) };
    };
    // The inner ends are projected onto the other segment, since the two may differ slightly in
    // slope.
    P2 = pointAt(S1, E1, c(*inner2));
    P3 = pointAt(S2, E2, c(*inner1));
    return true;
}

// Works out for each result line which ends meet an end of another one, and stores it in Pt, Pt2
// or both. It compares every line with the others, stopping as soon as both ends are joined.
void TShapeFinder::ClassifyEnds(bool setPt, bool setPt2)
{
    const std::size_t n = FResLines.size();
    for (std::size_t i = 0; i < n; ++i) {
        const TResultLines &ri = FResLines[i];
        bool sJoined = false, eJoined = false;
        for (std::size_t j = 0; j < n && !(sJoined && eJoined); ++j) {
            const TResultLines &rj = FResLines[j];
            if (j == i || (same(rj.S, ri.S) && same(rj.E, ri.E)))
                continue;
            sJoined = sJoined || near(rj.S, ri.S) || near(rj.E, ri.S);
            eJoined = eJoined || near(rj.S, ri.E) || near(rj.E, ri.E);
        }
        // A joined start gives 1, a joined end 2, both 3 and neither 0; lengthened depends on
        // these values.
        const int code = (sJoined ? 1 : 0) + (eJoined ? 2 : 0);
        if (setPt2)
            FResLines[i].Pt2 = code;
        if (setPt)
            FResLines[i].Pt = code;
    }
}

void TShapeFinder::CloseGaps()
{
    // The count is fixed beforehand, so lines added in this loop are not lengthened themselves.
    const std::size_t n = FResLines.size();
    const std::vector<TLines> &L = lines();
    std::vector<int> &candidates = FCandidates;
    for (std::size_t i = 0; i < n; ++i) {
        // A copy, because AddResultLine below may move the entries.
        const TResultLines r = FResLines[i];
        if (r.Pt2 == 3)
            continue;
        TSP S2, E2;
        bool changed = false;
        lengthened(r.S, r.E, r.Pt2, S2, E2, changed);
        // No margin is needed: a line that crosses the lengthened segment has to pass through its
        // box.
        grid().Query(std::min(S2.x, E2.x), std::min(S2.y, E2.y), std::max(S2.x, E2.x),
            std::max(S2.y, E2.y), candidates);
        for (int k : candidates) {
            TSP X;
            if (crossPoint(S2, E2, L[std::size_t(k)].S, L[std::size_t(k)].E, X))
                AddResultLine(L[std::size_t(k)].S, L[std::size_t(k)].E, 2, 3);
        }
    }
}

// Splits the result lines at their crossings and overlaps until no pending pair can be split. S
// and E are the ends used for finding crossings, lengthened where open; Sbu and Ebu are the ends
// that reach the result. Mode is -1 while pending, 0 when settled and 2 when replaced by pieces.
void TShapeFinder::CutAtIntersections()
{
    std::vector<TInterSectLines> work;
    work.reserve(FResLines.size());
    for (const TResultLines &r : FResLines) {
        TInterSectLines w;
        w.Sbu = r.S;
        w.Ebu = r.E;
        w.Mode = -1;
        bool changed = false;
        // For a line from x = 0 to 1 that is crossed at 1.01, the first piece becomes 0 to 1.01
        // and closes the gap, while the second runs from 1.01 back to 1.
        lengthened(r.S, r.E, r.Pt, w.S, w.E, changed);
        if (changed) {
            w.S = singlePrecision(w.S);
            w.E = singlePrecision(w.E);
        }
        work.push_back(w);
    }
    // Appending may move the list, so no reference into work may be held across a call.
    const auto piece = [&work](const TSP &S, const TSP &E, const TSP &Sbu, const TSP &Ebu) {
        TInterSectLines w;
        w.S = S;
        w.E = E;
        w.Sbu = Sbu;
        w.Ebu = Ebu;
        w.Mode = -1;
        work.push_back(w);
    };
    const auto nearEnd = [](const TSP &p, const TInterSectLines &l) {
        return near(p, l.Sbu) || near(p, l.Ebu);
    };

    // The first entry still to be processed only moves forward: entries are settled in
    // order and pieces are appended.
    std::size_t a = 0;
    while (a < work.size()) {
        if (work[a].Mode != -1) {
            ++a;
            continue;
        }
        bool split = false;
        for (std::size_t c = 0; c < work.size() && !split; ++c) {
            // A settled entry needs no second look, as it was tested against the pending ones when
            // its turn came.
            if (c == a || work[c].Mode != -1)
                continue;
            const TInterSectLines A = work[a], Cl = work[c];
            TSP X;
            if (crossPoint(A.S, A.E, Cl.S, Cl.E, X)) {
                // A full working list splits no more: the lines are kept as they are.
                if (work.size() + 4 > std::size_t(MaxCutPieces))
                    continue;
                // A crossing at a line's own end does not split that line. Where A ends in the
                // middle of Cl, A stays whole and just Cl is cut; without this test pieces of no
                // length would go on being made.
                if (!near(X, A.S) && !near(X, A.E)) {
                    work[a].Mode = 2;
                    piece(A.S, X, A.Sbu, X);
                    piece(X, A.E, X, A.Ebu);
                    split = true;
                }
                if (!near(X, Cl.S) && !near(X, Cl.E)) {
                    work[c].Mode = 2;
                    piece(Cl.S, X, Cl.Sbu, X);
                    piece(X, Cl.E, X, Cl.Ebu);
                    split = true;
                }
                // Two lines that cross have been dealt with here, so the overlap test is left to
                // pairs without a crossing point.
                continue;
            }
            TSP P1, P2, P3, P4;
            if (!CollinearOverlap(A.Sbu, A.Ebu, Cl.Sbu, Cl.Ebu, P1, P2, P3, P4))
                continue;
            // P2 lies on the first line where the second one's inner end is, P3 on the second
            // where the first one's is. Either near an end of its own line would cut off a
            // sliver that overlaps again after rounding, for ever.
            if (nearEnd(P2, A) || nearEnd(P3, Cl))
                continue;
            if (work.size() + 3 > std::size_t(MaxCutPieces))
                continue;
            work[a].Mode = 2;
            work[c].Mode = 2;
            // For segments from 0 to 4 and 2 to 6 the pieces are 0 to 2, 2 to 4 and 4 to 6, so the
            // shared stretch is kept once.
            piece(P1, P2, P1, P2);
            piece(P2, P3, P2, P3);
            piece(P3, P4, P3, P4);
            split = true;
        }
        // Settled once a whole round over the list has found nothing to split.
        if (!split)
            work[a].Mode = 0;
    }
    FCutLines.clear();
    for (const TInterSectLines &w : work)
        if (w.Mode != 2)
            FCutLines.push_back({ w.Sbu, w.Ebu });
    buildGrid(FCutLines, FCutGrid);
    // Set after both the list and the grid are ready, since it switches lines() and grid() over
    // together.
    FCut = true;
}

// The angle in degrees from the direction Q1-Q2 to the direction P1-P2, above 0 and up to 360.
// Directions that practically coincide give about 180 instead of 0.
double TShapeFinder::AngleOfLines(const TSP &P1, const TSP &P2, const TSP &Q1, const TSP &Q2)
{
    double a = (std::atan2(P2.y - P1.y, P2.x - P1.x) - std::atan2(Q2.y - Q1.y, Q2.x - Q1.x)) * 180
        / 3.14159265358979323846;
    if (std::fabs(a) < 0.002)
        a += 180;
    if (a < 0)
        a += 360;
    return a;
}

// Walks from line to line through shared ends, at each point taking the one with the smallest
// angle to the way back. It ends on reaching the start, where no line goes on, or after
// MaxChainSteps. Pt changes its meaning here: 0 is a usable line, 1 a retired one.
void TShapeFinder::BuildChain()
{
    FSolutions.assign(1, SolPts());
    for (TResultLines &r : FResLines)
        r.Pt = 0;
    if (FResLines.empty())
        return;
    // Starting at the end with the smaller x makes the walk turn the same way whichever direction
    // the line was drawn in.
    if (FResLines[0].S.x > FResLines[0].E.x)
        std::swap(FResLines[0].S, FResLines[0].E);
    SolPts &outline = FSolutions[0];
    // The result line that led to each point, kept apart from Tag, which a cut overwrites.
    std::vector<int> lineOf;
    const auto append = [&](const TSP &p, int line) {
        TMyPoint q = pt(p);
        // Tag holds the line's index; CreatePolygon takes the points whose Tag is not negative.
        q.Tag = line;
        outline.append(q);
        lineOf.push_back(line);
    };
    append(FResLines[0].S, 0);
    append(FResLines[0].E, 0);

    for (int step = 0; step < MaxChainSteps; ++step) {
        const TSP cur = sp(outline.last()), prev = sp(outline[outline.size() - 2]);
        // Larger than any angle AngleOfLines returns, so the first candidate beats it.
        double best = 800;
        bool found = false;
        TSP next;
        int nextLine = -1;
        for (std::size_t k = 0; k < FResLines.size(); ++k) {
            const TResultLines &r = FResLines[k];
            if (r.Pt != 0)
                continue;
            const bool sNear = near(r.S, cur), eNear = near(r.E, cur);
            // Leaves out the line just walked, in either direction, and lines so short that both
            // their ends are near the current point.
            if ((eNear && near(r.S, prev)) || (sNear && near(r.E, prev)) || (sNear && eNear))
                continue;
            if (!sNear && !eNear)
                continue;
            const TSP &from = sNear ? r.S : r.E;
            const TSP &to = sNear ? r.E : r.S;
            found = true;
            // Arriving from the left, the way back points to 180 degrees: a line towards +y gives
            // 90, straight on 180 and towards -y 270, so the one towards +y is taken.
            const double alpha = AngleOfLines(cur, prev, from, to);
            if (alpha < best) {
                best = alpha;
                next = to;
                nextLine = int(k);
            }
        }
        if (!found || nextLine < 0)
            return;
        append(next, nextLine);
        // The closing point is already appended, so the outline ends at or near its first point.
        if (near(sp(outline.last()), sp(outline.first())))
            return;
        // A point met again closes a loop that does not lead back to the start: it is cut
        // out and its lines are retired. Points compare as stored, in single precision.
        const TMyPoint &n = outline.last();
        // For the points A B C D B the search stops at the earlier B: that B, C and D are tagged
        // -1 and the lines that led to them retired, leaving A and the new B. The points stay in
        // the list, so lineOf still matches it by index.
        for (qsizetype m = outline.size() - 2; m >= 0; --m) {
            if (outline[m].X != n.X || outline[m].Y != n.Y)
                continue;
            for (qsizetype i = m; i <= outline.size() - 2; ++i) {
                outline[i].Tag = -1;
                FResLines[std::size_t(lineOf[std::size_t(i)])].Pt = 1;
            }
            break;
        }
    }
}

// Adds the outline as a filled polygon with its undo entry, then brings the kept segments up to
// date and repaints. Without a solution or a new shape it leaves the plan as it is.
void TShapeFinder::CreatePolygon()
{
    if (FSolutions.empty())
        return;
    // The state and the count are taken before the plan changes, because ShapesAdded needs to know
    // what the kept segments belonged to.
    const TFinderPlanState before = TFinderPlanState::Of(*refZokCad);
    const qsizetype shapeCount = refZokCad->Shapes.size();
    TBaseShape *polygon = nullptr;
    {
        TUndoRedoStack &stack = refZokCad->UndoRedoStack();
        // The group lasts until the end of this block, so it is closed before the cache update and
        // the repaint.
        const TUndoGroupScope group(stack);
        const SolPts &outline = FSolutions[0];
        if (outline.isEmpty())
            return;
        polygon = refZokCad->NewShape(soPolygon);
        if (!polygon)
            return;
        for (const TMyPoint &p : outline)
            if (p.Tag >= 0)
                polygon->AddPoint(p.X, p.Y, 0);
        // Drawn in separate statements, since the order of calls within one expression is not
        // fixed and a given random source should give the same colour.
        const int r = random255();
        const int g = random255();
        const int b = random255();
        // Red is the lowest byte: 10, 20 and 30 give 10 + 5120 + 1966080 = 1971210.
        polygon->FBrush.Color = TColor(r + g * 256 + b * 65536);
        if (refZokCad->DefaultBrushOptions.UseOptions)
            polygon->FBrush.Color = refZokCad->DefaultBrushOptions.Color;
        refZokCad->AddShape(polygon);
        stack.Push(refZokCad->GetLangText(
                       QStringLiteral("objekterzeugen"), QStringLiteral("Objekt erzeugen")),
            uaCREATESHAPE, 0, 0, 0, 0, QString(), QString(), nullptr, polygon->FGUID, nullptr, 0,
            TScaleInfoEntry(), false);
    }
    // The kept segments take the polygon's lines instead of being collected again.
    refZokCad->FinderCache().ShapesAdded(*refZokCad, before, shapeCount, { polygon }, FPlanSegments.get());
    refZokCad->Repaint();
}

// Lines met by a ray share one fixed colour; the others get a random one each, which keeps
// neighbours apart.
void TShapeFinder::setHighlightPen(const TResultLines &ALine)
{
    FCanvas->Pen().Width = 2;
    if (ALine.Mode == 1) {
        FCanvas->Pen().Color = 0x006BD7;
        return;
    }
    const int red = random255(), green = random255(), blue = random255();
    FCanvas->Pen().Color = TColor(red + green * 256 + blue * 65536);
}

// Turns logical points into view pixels first, so the drawing follows the current zoom and scroll
// position.
void TShapeFinder::drawSegment(const TMySimplePoint &A, const TMySimplePoint &B)
{
    const TMyPoint a = refZokCad->DrawPointFromLogical(pt(A));
    const TMyPoint b = refZokCad->DrawPointFromLogical(pt(B));
    DrawLine(*FCanvas, PixelCoordinate(a.X), PixelCoordinate(a.Y), PixelCoordinate(b.X),
        PixelCoordinate(b.Y));
}

void TShapeFinder::PseudoHighlight()
{
    if (!FCanvas)
        return;
    for (const TResultLines &r : FResLines) {
        setHighlightPen(r);
        drawSegment(r.S, r.E);
    }
}

// Boxes mark the open ends by their code in Pt2, so ClassifyEnds must have set it before: 0 marks
// both ends, 2 the start and 1 the end.
void TShapeFinder::PseudoHighlight2()
{
    if (!FCanvas)
        return;
    for (const TResultLines &r : FResLines) {
        setHighlightPen(r);
        if (r.Pt2 == 0 || r.Pt2 == 2)
            DrawHandleBox(*FCanvas, refZokCad->DrawPointFromLogical(pt(r.S)));
        if (r.Pt2 == 0 || r.Pt2 == 1)
            DrawHandleBox(*FCanvas, refZokCad->DrawPointFromLogical(pt(r.E)));
    }
}

// Draws each segment of lines() in a colour picked from the table: those of the plan before the
// cut, the pieces after it.
void TShapeFinder::PseudoHighlightLines()
{
    if (!FCanvas)
        return;
    // Reseeded for every drawing.
    std::minstd_rand pick(refZokCad->FinderRandom
            ? std::uint_fast32_t(refZokCad->FinderRandom(1 << 30))
            : std::random_device {}());
    for (const TLines &l : lines()) {
        FCanvas->Pen().Width = 2;
        FCanvas->Pen().Color = highlightColours[pick() % highlightColours.size()];
        drawSegment(l.S, l.E);
    }
}

} // namespace plan
