/*
 * Narrows a search among many line segments to those near a box or along a segment, and remembers
 * which segments were already stored. The grid is built in passes: the box is laid out, each
 * segment's cells are counted, then the indices are packed into one array. Segments appended
 * afterwards go into linked lists beside that array, and those spanning too many cells or leaving
 * the box go into a long list. A box query merges the three sources, using stamps to drop repeats,
 * and returns ascending indices of candidates, which the caller still has to test exactly.
 */
#include "plan/document/ZokCadFinderGrid.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace plan {

namespace {

// Cells per axis at most, and the number of cells a segment may span per axis before it
// counts as long.
constexpr int maxCellsPerAxis = 1024;
// Compared with the difference of the cell numbers: cells 3 to 10 differ by 7 and stay in the
// grid, 3 to 11 differ by 8 and make the segment long.
constexpr int longSpanCells = 8;

std::uint64_t bitsOf(double v)
{
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

} // namespace

// The mask stands in for a modulo and needs a slot count that is a power of two and not zero. The
// shift brings the high bits down into the low ones, which are all the mask keeps.
std::size_t TFinderSegmentSet::slotOf(const TFinderSegmentKey &AKey) const
{
    std::uint64_t h = 0x9E3779B97F4A7C15ULL;
    for (double v : { AKey.X1, AKey.Y1, AKey.X2, AKey.Y2 }) {
        h ^= bitsOf(v);
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 32;
    }
    return std::size_t(h) & (FSlots.size() - 1);
}

bool TFinderSegmentSet::Contains(const TFinderSegmentKey &AKey) const
{
    if (FSlots.empty())
        return false;
    // Keys are never removed singly, so the first free slot proves the key absent. Insert keeps at
    // least half the slots free, which guarantees that the loop ends.
    for (std::size_t s = slotOf(AKey);; s = (s + 1) & (FSlots.size() - 1)) {
        if (FSlots[s] < 0)
            return false;
        if (FKeys[std::size_t(FSlots[s])] == AKey)
            return true;
    }
}

void TFinderSegmentSet::rehash(std::size_t ASlots)
{
    FSlots.assign(ASlots, -1);
    for (std::size_t k = 0; k < FKeys.size(); ++k) {
        std::size_t s = slotOf(FKeys[k]);
        while (FSlots[s] >= 0)
            s = (s + 1) & (FSlots.size() - 1);
        FSlots[s] = std::int32_t(k);
    }
}

// Takes at least four slots per key, rounded up to a power of two: 100 keys give 512 slots. The
// table never shrinks here.
void TFinderSegmentSet::Reserve(std::size_t ACount)
{
    FKeys.reserve(ACount);
    const std::size_t slotCount = std::max<std::size_t>(64, std::bit_ceil(ACount * 4));
    if (slotCount > FSlots.size())
        rehash(slotCount);
}

// Returns false for a key already present. With 64 slots the 32nd key still fits; the 33rd moves
// the table to 256 slots.
bool TFinderSegmentSet::Insert(const TFinderSegmentKey &AKey)
{
    // Grow to a quarter full at most after the move.
    if ((FKeys.size() + 1) * 2 > FSlots.size())
        rehash(std::max<std::size_t>(64, std::bit_ceil((FKeys.size() + 1) * 4)));
    std::size_t s = slotOf(AKey);
    for (; FSlots[s] >= 0; s = (s + 1) & (FSlots.size() - 1))
        if (FKeys[std::size_t(FSlots[s])] == AKey)
            return false;
    // The slot holds the index the key is about to get, so this must come before the push.
    FSlots[s] = std::int32_t(FKeys.size());
    FKeys.push_back(AKey);
    return true;
}

void TFinderSegmentSet::Clear()
{
    FKeys.clear();
    FSlots.clear();
}

// Expects ordered corners. The test is negated so that a NaN coordinate also fails it; on failure
// ARange is left untouched.
bool TFinderSegmentGrid::cellRange(
    double X1, double Y1, double X2, double Y2, TCellRange &ARange) const
{
    const double maxX = FMinX + FNX * FCell, maxY = FMinY + FNY * FCell;
    if (!(X2 >= FMinX && Y2 >= FMinY && X1 <= maxX && Y1 <= maxY))
        return false;
    ARange = { cellOf(X1, FMinX, FNX), cellOf(Y1, FMinY, FNY), cellOf(X2, FMinX, FNX),
        cellOf(Y2, FMinY, FNY) };
    return true;
}

// FCount must be set before. The box grows by two margins, so segment boxes widened by one still
// fall inside. For 10000 segments in 1000 by 1000 units the cell is about 10 units wide, giving
// about 100 cells per axis.
void TFinderSegmentGrid::layOut(double minX, double minY, double maxX, double maxY)
{
    // Every box is widened by this much, more than the rounding of single-precision points
    // of the drawing's size, so that a crossing on a cell border finds the segment.
    const double magnitude = std::max({ std::fabs(minX), std::fabs(maxX), std::fabs(minY),
        std::fabs(maxY), maxX - minX, maxY - minY });
    FMargin = 1e-4 + magnitude * 1e-6;
    minX -= 2 * FMargin;
    minY -= 2 * FMargin;
    maxX += 2 * FMargin;
    maxY += 2 * FMargin;
    const double w = maxX - minX, h = maxY - minY;
    // About one segment per cell, no more than maxCellsPerAxis cells either way.
    FCell = std::max({ std::sqrt(w * h / std::max(FCount, 1)), w / maxCellsPerAxis,
        h / maxCellsPerAxis, 1e-3 });
    FInvCell = 1 / FCell;
    FMinX = minX;
    FMinY = minY;
    FNX = std::clamp(int(std::ceil(w / FCell)), 1, maxCellsPerAxis);
    FNY = std::clamp(int(std::ceil(h / FCell)), 1, maxCellsPerAxis);
    // The diagonal of a block of 8 by 8 cells: a segment longer than this cannot be in the cells,
    // only in the long list.
    FShortLimit = longSpanCells * FCell * std::sqrt(2.0);
    FCellStart.assign(std::size_t(FNX) * FNY + 1, 0);
    FRanges.resize(std::size_t(FCount));
}

void TFinderSegmentGrid::placeSegment(int AIndex, double X1, double Y1, double X2, double Y2)
{
    TCellRange &r = FRanges[std::size_t(AIndex)];
    cellRange(std::min(X1, X2) - FMargin, std::min(Y1, Y2) - FMargin, std::max(X1, X2) + FMargin,
        std::max(Y1, Y2) + FMargin, r);
    if (r.X2 - r.X1 >= longSpanCells || r.Y2 - r.Y1 >= longSpanCells) {
        FLong.push_back(AIndex);
        r.X1 = 1;
        r.X2 = 0; // no cells
        return;
    }
    // Counts are stored one place further on, so that summing them in fillCells leaves each cell's
    // start in its own place.
    for (int y = r.Y1; y <= r.Y2; ++y)
        for (int x = r.X1; x <= r.X2; ++x)
            ++FCellStart[std::size_t(y) * FNX + x + 1];
}

void TFinderSegmentGrid::fillCells()
{
    // Counts of 2, 0 and 3, held as 0, 2, 0, 3, become 0, 2, 2, 5: cell c owns the items from
    // entry c up to entry c + 1.
    for (std::size_t c = 1; c < FCellStart.size(); ++c)
        FCellStart[c] += FCellStart[c - 1];
    FItems.resize(std::size_t(FCellStart.back()));
    std::vector<int> fill(FCellStart.begin(), FCellStart.end() - 1);
    for (std::size_t i = 0; i < FRanges.size(); ++i) {
        const TCellRange &r = FRanges[i];
        for (int y = r.Y1; y <= r.Y2; ++y)
            for (int x = r.X1; x <= r.X2; ++x)
                FItems[std::size_t(fill[std::size_t(y) * FNX + x]++)] = int(i);
    }
    FRanges.clear();
    FRanges.shrink_to_fit();
}

void TFinderSegmentGrid::Append(const TFinderSegment &ASegment)
{
    // The index and its stamp are added even with the grid disabled, so the numbering follows the
    // order of the calls.
    const int index = FCount++;
    FStamps.push_back(0);
    ++FAdded;
    if (!FEnabled)
        return;
    const double x1 = std::min(ASegment.X1, ASegment.X2) - FMargin,
                 y1 = std::min(ASegment.Y1, ASegment.Y2) - FMargin,
                 x2 = std::max(ASegment.X1, ASegment.X2) + FMargin,
                 y2 = std::max(ASegment.Y1, ASegment.Y2) + FMargin;
    // Cells clamp what lies beyond the grid's box, and the walks along a segment stop at
    // the box: a segment reaching out of it is found through the long list only. So is a
    // segment that is not finite.
    const bool inside = x1 >= FMinX && y1 >= FMinY && x2 <= FMinX + FNX * FCell
        && y2 <= FMinY + FNY * FCell;
    TCellRange r;
    if (!inside || !cellRange(x1, y1, x2, y2, r) || r.X2 - r.X1 >= longSpanCells
        || r.Y2 - r.Y1 >= longSpanCells) {
        FLong.push_back(index);
        return;
    }
    // The packed array has no room for insertions, so added items are chained per cell. Nodes are
    // numbered from 1, leaving the zeros from resize to mean an empty list.
    if (FExtraFirst.empty()) {
        FExtraFirst.resize(std::size_t(FNX) * FNY);
        FExtraLast.resize(std::size_t(FNX) * FNY);
    }
    for (int y = r.Y1; y <= r.Y2; ++y)
        for (int x = r.X1; x <= r.X2; ++x) {
            const std::size_t c = std::size_t(y) * FNX + x;
            FExtra.push_back({ index, 0 });
            const int node = int(FExtra.size());
            if (FExtraLast[c] > 0)
                FExtra[std::size_t(FExtraLast[c] - 1)].Next = node;
            else
                FExtraFirst[c] = node;
            FExtraLast[c] = node;
        }
}

// Raising the stamp forgets all earlier marks at once. On wraparound the old marks are wiped,
// since they could match again, and 0 stays reserved for never seen. Queries are const yet write
// these marks, so one grid serves one query at a time.
void TFinderSegmentGrid::beginStamp() const
{
    if (++FStamp == 0) {
        std::fill(FStamps.begin(), FStamps.end(), 0);
        FStamp = 1;
    }
}

bool TFinderSegmentGrid::stamp(int AIndex) const
{
    if (FStamps[std::size_t(AIndex)] == FStamp)
        return false;
    FStamps[std::size_t(AIndex)] = FStamp;
    return true;
}

// Expects X1 <= X2 and Y1 <= Y2. Long segments are reported even when the box misses the grid.
void TFinderSegmentGrid::Query(
    double X1, double Y1, double X2, double Y2, std::vector<int> &AResult) const
{
    AResult.clear();
    if (!FEnabled) {
        for (int i = 0; i < FCount; ++i)
            AResult.push_back(i);
        return;
    }
    beginStamp();
    for (int i : FLong)
        if (stamp(i))
            AResult.push_back(i);
    TCellRange r;
    if (cellRange(X1 - FMargin, Y1 - FMargin, X2 + FMargin, Y2 + FMargin, r)) {
        for (int y = r.Y1; y <= r.Y2; ++y)
            for (int x = r.X1; x <= r.X2; ++x) {
                const std::size_t c = std::size_t(y) * FNX + x;
                for (int k = FCellStart[c]; k < FCellStart[c + 1]; ++k)
                    if (stamp(FItems[std::size_t(k)]))
                        AResult.push_back(FItems[std::size_t(k)]);
            }
        if (!FExtra.empty())
            for (int y = r.Y1; y <= r.Y2; ++y)
                for (int x = r.X1; x <= r.X2; ++x)
                    forExtra(y * FNX + x, [&](int AItem) {
                        if (stamp(AItem))
                            AResult.push_back(AItem);
                    });
    }
    // Gives the same ascending order as the disabled grid, whichever source an index came from.
    std::sort(AResult.begin(), AResult.end());
}

void TFinderSegmentGrid::QueryAlong(
    double AX, double AY, double BX, double BY, std::vector<int> &AResult) const
{
    AResult.clear();
    WalkAlong(AX, AY, BX, BY, [&](const std::vector<int> &AItems, double) {
        AResult.insert(AResult.end(), AItems.begin(), AItems.end());
        return true;
    });
    // Puts the indices in segment order instead of the order met along the way.
    std::sort(AResult.begin(), AResult.end());
}

} // namespace plan
