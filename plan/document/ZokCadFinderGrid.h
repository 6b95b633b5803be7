#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace plan {

// One straight segment of the plan as the recognition tools see it, in plan metres.
struct TFinderSegment
{
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

// A segment's ends as a key of exact comparison (a negative zero counts as zero).
struct TFinderSegmentKey
{
    double X1, Y1, X2, Y2;
    TFinderSegmentKey(double AX1, double AY1, double AX2, double AY2)
        : X1(AX1 + 0.0)
        , Y1(AY1 + 0.0)
        , X2(AX2 + 0.0)
        , Y2(AY2 + 0.0)
    {
    }
    friend bool operator==(const TFinderSegmentKey &, const TFinderSegmentKey &) = default;
};

// A set of segment keys: open addressing over the keys' bits, since the collectors ask it
// once per segment of the plan.
class TFinderSegmentSet
{
public:
    // True when the key was not in the set yet.
    bool Insert(const TFinderSegmentKey &AKey);
    bool Contains(const TFinderSegmentKey &AKey) const;
    void Clear();
    // Room for this many keys without growing.
    void Reserve(std::size_t ACount);

private:
    std::size_t slotOf(const TFinderSegmentKey &AKey) const;
    void rehash(std::size_t ASlots);
    std::vector<TFinderSegmentKey> FKeys;
    std::vector<std::int32_t> FSlots; // index into FKeys, -1 empty; size a power of two
};

// A uniform grid over the boxes of a set of segments. Every lookup returns the indices of a
// superset of the segments that can meet the region asked for, ascending, so that a caller
// that tests each candidate in index order gets the results a test of every segment would
// give. Segments that span many cells are kept in a list of their own that every lookup
// returns. Switched off, every lookup returns every segment.
class TFinderSegmentGrid
{
public:
    void Build(const std::vector<TFinderSegment> &ASegments, bool AEnabled)
    {
        BuildFrom(ASegments, [](const TFinderSegment &s) { return s; }, AEnabled);
    }
    // The same over any list: AEnds gives the segment of an entry.
    template <typename T, typename F>
    void BuildFrom(const std::vector<T> &AItems, F AEnds, bool AEnabled);

    // Adds a segment after the last one, keeping the cells as they are: it goes into the
    // cells its box meets, or into the long list when that box leaves the grid or spans many
    // cells. Lookups cost more with every segment added this way.
    void Append(const TFinderSegment &ASegment);
    // Whether the segments added since the build are enough to build the grid again.
    bool WorthRebuilding() const { return FAdded > 64 && FAdded * 8 > FCount; }

    // The segments whose box, widened a little, meets the box [X1, X2] x [Y1, Y2].
    void Query(double X1, double Y1, double X2, double Y2, std::vector<int> &AResult) const;
    // The segments in the cells that the segment from (AX, AY) to (BX, BY) passes through.
    void QueryAlong(double AX, double AY, double BX, double BY, std::vector<int> &AResult) const;
    // Visits the cells along the segment from (AX, AY) to (BX, BY) in order, nearest first:
    // AVisit gets the segments of the cell not handed out before and the distance from A at
    // which the segment enters the cell; it returns False to stop. The long segments come
    // first, at distance 0.
    template <typename F>
    void WalkAlong(double AX, double AY, double BX, double BY, F AVisit) const;

    // Every segment of the grid is at most this long, apart from the long ones that every
    // lookup returns.
    double ShortSegmentLimit() const { return FShortLimit; }
    bool Enabled() const { return FEnabled; }

private:
    struct TCellRange
    {
        int X1, Y1, X2, Y2;
    };
    bool cellRange(double X1, double Y1, double X2, double Y2, TCellRange &ARange) const;
    // The building steps: the cells for the drawing's box, each segment counted into its
    // cells (or the long list), then the cells filled.
    void layOut(double minX, double minY, double maxX, double maxY);
    void placeSegment(int AIndex, double X1, double Y1, double X2, double Y2);
    void fillCells();
    // The cell column (row) of a coordinate, clamped to the grid; NaN gives 0.
    int cellOf(double AValue, double AMin, int ACount) const
    {
        const double c = (AValue - AMin) * FInvCell;
        if (!(c > 0))
            return 0;
        if (c >= ACount - 1)
            return ACount - 1;
        return int(c);
    }
    // Cell stepping shared by the lookups along a segment: ACell gets each cell index and
    // the entry distance, returns False to stop.
    template <typename F> void traverse(double AX, double AY, double BX, double BY, F ACell) const;
    void beginStamp() const;
    bool stamp(int AIndex) const;
    // The segments added to cell ACell after the build, ascending.
    template <typename F> void forExtra(int ACell, F AItem) const;

    bool FEnabled = false;
    int FCount = 0;
    double FMinX = 0, FMinY = 0, FCell = 1, FInvCell = 1, FMargin = 0, FShortLimit = 0;
    int FNX = 0, FNY = 0;
    std::vector<int> FCellStart; // FNX * FNY + 1 offsets into FItems
    std::vector<int> FItems;
    std::vector<int> FLong;
    std::vector<TCellRange> FRanges; // while building
    // The segments added after the build, a chain per cell in the order added: the first
    // and last node of each cell, counted from 1 (0 none; empty until the first is added),
    // and the nodes.
    struct TExtraNode
    {
        int Item, Next;
    };
    std::vector<int> FExtraFirst, FExtraLast;
    std::vector<TExtraNode> FExtra;
    int FAdded = 0;
    mutable std::vector<std::uint32_t> FStamps;
    mutable std::uint32_t FStamp = 0;
    mutable std::vector<int> FScratch;
};

template <typename T, typename F>
void TFinderSegmentGrid::BuildFrom(const std::vector<T> &AItems, F AEnds, bool AEnabled)
{
    FCount = int(AItems.size());
    FEnabled = AEnabled && FCount > 0;
    FCellStart.clear();
    FItems.clear();
    FLong.clear();
    FExtraFirst.clear();
    FExtraLast.clear();
    FExtra.clear();
    FAdded = 0;
    FStamps.assign(std::size_t(FCount), 0);
    FStamp = 0;
    if (!FEnabled)
        return;
    const TFinderSegment first = AEnds(AItems[0]);
    double minX = first.X1, maxX = minX, minY = first.Y1, maxY = minY;
    for (const T &item : AItems) {
        const TFinderSegment s = AEnds(item);
        minX = std::min({ minX, s.X1, s.X2 });
        maxX = std::max({ maxX, s.X1, s.X2 });
        minY = std::min({ minY, s.Y1, s.Y2 });
        maxY = std::max({ maxY, s.Y1, s.Y2 });
    }
    layOut(minX, minY, maxX, maxY);
    for (int i = 0; i < FCount; ++i) {
        const TFinderSegment s = AEnds(AItems[std::size_t(i)]);
        placeSegment(i, s.X1, s.Y1, s.X2, s.Y2);
    }
    fillCells();
}

template <typename F>
void TFinderSegmentGrid::WalkAlong(double AX, double AY, double BX, double BY, F AVisit) const
{
    beginStamp();
    if (!FEnabled) {
        FScratch.clear();
        for (int i = 0; i < FCount; ++i)
            FScratch.push_back(i);
        AVisit(FScratch, 0.0);
        return;
    }
    if (!FLong.empty() && !AVisit(FLong, 0.0))
        return;
    for (int i : FLong)
        stamp(i);
    traverse(AX, AY, BX, BY, [&](int ACell, double ADistance) {
        FScratch.clear();
        for (int k = FCellStart[ACell]; k < FCellStart[ACell + 1]; ++k)
            if (stamp(FItems[k]))
                FScratch.push_back(FItems[k]);
        forExtra(ACell, [&](int AItem) {
            if (stamp(AItem))
                FScratch.push_back(AItem);
        });
        if (FScratch.empty())
            return true;
        return bool(AVisit(FScratch, ADistance));
    });
}

template <typename F> void TFinderSegmentGrid::forExtra(int ACell, F AItem) const
{
    if (FExtra.empty())
        return;
    for (int k = FExtraFirst[std::size_t(ACell)]; k > 0; k = FExtra[std::size_t(k - 1)].Next)
        AItem(FExtra[std::size_t(k - 1)].Item);
}

template <typename F>
void TFinderSegmentGrid::traverse(double AX, double AY, double BX, double BY, F ACell) const
{
    // The part of the segment inside the grid's box (Liang-Barsky), then one cell after the
    // other in the order the segment enters them.
    if (!std::isfinite(AX) || !std::isfinite(AY) || !std::isfinite(BX) || !std::isfinite(BY))
        return;
    const double maxX = FMinX + FNX * FCell, maxY = FMinY + FNY * FCell;
    const double dx = BX - AX, dy = BY - AY;
    double t0 = 0, t1 = 1;
    const double p[4] = { -dx, dx, -dy, dy };
    const double q[4] = { AX - FMinX, maxX - AX, AY - FMinY, maxY - AY };
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = r > t0 ? r : t0;
        else
            t1 = r < t1 ? r : t1;
    }
    if (!(t0 <= t1))
        return;
    const double length = std::sqrt(dx * dx + dy * dy);
    const double sx = AX + t0 * dx, sy = AY + t0 * dy;
    int cx = cellOf(sx, FMinX, FNX), cy = cellOf(sy, FMinY, FNY);
    const int stepX = dx > 0 ? 1 : (dx < 0 ? -1 : 0);
    const int stepY = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
    const double inf = std::numeric_limits<double>::infinity();
    const double deltaX = stepX != 0 ? FCell / std::fabs(dx) : inf;
    const double deltaY = stepY != 0 ? FCell / std::fabs(dy) : inf;
    double nextX = stepX > 0 ? (FMinX + (cx + 1) * FCell - AX) / dx
        : stepX < 0          ? (FMinX + cx * FCell - AX) / dx
                             : inf;
    double nextY = stepY > 0 ? (FMinY + (cy + 1) * FCell - AY) / dy
        : stepY < 0          ? (FMinY + cy * FCell - AY) / dy
                             : inf;
    double t = t0;
    for (int guard = FNX + FNY + 2; guard > 0; --guard) {
        if (!ACell(cy * FNX + cx, t * length))
            return;
        if (nextX < nextY) {
            t = nextX;
            nextX += deltaX;
            cx += stepX;
        } else {
            t = nextY;
            nextY += deltaY;
            cy += stepY;
        }
        if (t > t1 || cx < 0 || cy < 0 || cx >= FNX || cy >= FNY)
            return;
    }
}

} // namespace plan
