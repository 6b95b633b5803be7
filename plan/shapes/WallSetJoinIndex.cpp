/*
 * Finds the wall sets that one set may cross in a drawing pass, through a grid of square cells
 * over their pixel boxes. Rebuild collects the visible sets, both top-level ones and direct
 * children of visible groups, then hands each its kept results and enters its box in the grid.
 * Candidates, Find and DrawingIndex answer from that state until the next Rebuild. The address and
 * cell lists are sorted vectors read by binary search, so they must be sorted before a lookup.
 * Entry pointers handed out lead into a reused vector, and a later Rebuild refills or moves what
 * they point at.
 */
#include "plan/shapes/WallSetJoinIndex.h"

#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/Wall.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace plan {

namespace {

// A box covering more cells than this is tried for every set instead of being entered in
// each of its cells; a set whose own box covers more tries every entry.
constexpr std::int64_t MaxCellsPerBox = 64;
constexpr std::int64_t MaxCellsPerQuery = 256;

// std::less orders pointers to unrelated objects consistently, which the built-in comparison does
// not promise. The entry number is left out, so a search needs only the address.
bool byAddress(const std::pair<const TWallSet *, std::uint32_t> &a,
    const std::pair<const TWallSet *, std::uint32_t> &b)
{
    return std::less<const TWallSet *>()(a.first, b.first);
}

// Both ends count, so 3 to 7 gives 5. The 64-bit arithmetic keeps the difference of two far-apart
// ints from overflowing.
std::int64_t extent(int ALow, int AHigh)
{
    return std::int64_t(AHigh) - std::int64_t(ALow) + 1;
}

} // namespace

QRect TWallSetJoinIndex::WidenedBox(const TPlanShapeHost &AHost, const TWallSet &ASet)
{
    double thickest = 0;
    for (const TWall *wall : ASet.Walls) {
        // A NaN or infinite thickness would spoil the whole box, so such a wall adds nothing to
        // the widening.
        if (std::isfinite(wall->FDicke))
            thickest = std::max(thickest, wall->FDicke);
    }
    TMyPoint tl = ASet.GetTopLeft(), br = ASet.GetRightBottom();
    // The widening happens in plan units before the conversion, so it scales with the zoom like
    // the walls themselves.
    tl.X = float(tl.X - thickest);
    tl.Y = float(tl.Y - thickest);
    br.X = float(br.X + thickest);
    br.Y = float(br.Y + thickest);
    const TPoint a = MyPointToPoint(AHost.DrawPointFromLogical(tl));
    const TPoint b = MyPointToPoint(AHost.DrawPointFromLogical(br));
    // The corners are put in order again after the conversion, so that left never exceeds right
    // and top never exceeds bottom; the cell loops rely on this.
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
        QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

TWallSetJoinIndex::TWallSetJoinIndex(const TPlanShapeHost &AHost)
    : FHost(AHost)
{
}

void TWallSetJoinIndex::Rebuild(int APass)
{
    FPass = APass;
    FCount = 0;
    FEntryOf.clear();
    FCells.clear();
    FLarge.clear();
    FChildGroup.clear();
    FChildGroupBuilt = false;
    const auto add = [this](int AIndex, int AChild, const TBaseShape *ATop, TWallSet *ASet) {
        // FEntries only grows, and FCount tells how many entries belong to this pass. Other lists
        // refer to entries by number, because growing the vector can move them.
        if (FCount == FEntries.size())
            FEntries.emplace_back();
        FEntryOf.emplace_back(ASet, std::uint32_t(FCount));
        TEntry &entry = FEntries[FCount++];
        entry.Index = AIndex;
        entry.Child = AChild;
        entry.Top = ATop;
        entry.Set = ASet;
        entry.Box = WidenedBox(FHost, *ASet);
        // The outline is taken again in this pass, into the storage of the pass before.
        entry.HasOutline = false;
        entry.Kept = nullptr;
    };
    const qsizetype n = FHost.Shapes.size();
    for (qsizetype i = 0; i < n; ++i) {
        TBaseShape *shape = FHost.Shapes[i];
        if (!shape->FPreCalcVisible)
            continue;
        if (auto *set = dynamic_cast<TWallSet *>(shape)) {
            add(int(i), -1, shape, set);
        } else if (const auto *group = dynamic_cast<const TGroupedObject *>(shape)) {
            const TArrMyShapes &children = group->Childs();
            for (qsizetype c = 0; c < children.size(); ++c) {
                // Only direct children are looked at; a set inside a group within this group gets
                // no entry.
                if (auto *set = dynamic_cast<TWallSet *>(children[c]))
                    add(int(i), int(c), shape, set);
            }
        }
    }
    // The entries of the pass before, beyond this pass's, keep only their storage.
    for (std::size_t i = FCount; i < FEntries.size(); ++i) {
        FEntries[i].Top = nullptr;
        FEntries[i].Set = nullptr;
        FEntries[i].Outline.clear();
        FEntries[i].Kept = nullptr;
    }
    // keepResults walks this list in address order and entryOf searches it, so the sort has to
    // come before both.
    std::sort(FEntryOf.begin(), FEntryOf.end(), byAddress);
    keepResults();
    buildGrid();
}

void TWallSetJoinIndex::keepResults()
{
    // Both lists are sorted by address: one walk hands each set of this pass the results it
    // kept in the pass before, and drops those of the sets no longer drawn.
    FKeptBefore.swap(FKept);
    FKept.clear();
    auto before = FKeptBefore.begin();
    for (const auto &[set, index] : FEntryOf) {
        // A set entered more than once has its entries side by side here, and they share one kept
        // record.
        if (FKept.empty() || FKept.back().first != set) {
            while (before != FKeptBefore.end() && std::less<const TWallSet *>()(before->first, set))
                ++before;
            if (before != FKeptBefore.end() && before->first == set)
                FKept.emplace_back(set, std::move(before->second));
            else
                FKept.emplace_back(set, std::make_unique<TWallPaintKept>());
        }
        // The record lives on the heap, so this pointer stays good while FKept grows and moves its
        // elements.
        FEntries[index].Kept = FKept.back().second.get();
    }
    // What is left here belongs to sets no longer in the pass, and their results are freed with
    // it.
    FKeptBefore.clear();
}

TWallPaintKept *TWallSetJoinIndex::KeptOf(const TWallSet &ASet)
{
    const auto it = std::lower_bound(
        FKept.begin(), FKept.end(), &ASet, [](const TKeptOf &a, const TWallSet *b) {
            return std::less<const TWallSet *>()(a.first, b);
        });
    return it != FKept.end() && it->first == &ASet ? it->second.get() : nullptr;
}

void TWallSetJoinIndex::buildGrid()
{
    // With no entries FCellSize keeps its last value, which is at least 1, so cellOf can still
    // divide by it.
    if (FCount == 0)
        return;
    // Cells about as large as a typical box: most boxes cover a few cells, and a set finds
    // its neighbours in the cells of its own box.
    std::vector<std::int64_t> extents;
    extents.reserve(FCount);
    for (std::size_t i = 0; i < FCount; ++i) {
        const TEntry &e = FEntries[i];
        extents.push_back(
            std::max(extent(e.Box.left(), e.Box.right()), extent(e.Box.top(), e.Box.bottom())));
    }
    // The median, unlike the mean, is not pulled up by a few huge boxes. nth_element puts just
    // this one element in place, which is cheaper than a full sort.
    auto middle = extents.begin() + std::ptrdiff_t(extents.size() / 2);
    std::nth_element(extents.begin(), middle, extents.end());
    // A median of 3 gives cells of 8 pixels, so tiny boxes do not make a needlessly fine grid. The
    // upper limit makes the 64-bit extent fit the int.
    FCellSize = int(std::clamp<std::int64_t>(*middle, 8, std::int64_t(1) << 20));

    for (std::size_t i = 0; i < FCount; ++i) {
        const QRect &box = FEntries[i].Box;
        const std::int64_t c0 = cellOf(box.left()), c1 = cellOf(box.right());
        const std::int64_t r0 = cellOf(box.top()), r1 = cellOf(box.bottom());
        // A box over 8 by 8 cells makes 64 entries and still goes into the grid; 9 by 8 makes 72
        // and goes to FLarge.
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > MaxCellsPerBox) {
            FLarge.push_back(std::uint32_t(i));
            continue;
        }
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c)
                FCells.emplace_back(key(c, r), std::uint32_t(i));
    }
    // Pairs sort by key and then by entry number, so a search for a key with number 0 lands on the
    // first entry of that cell.
    std::sort(FCells.begin(), FCells.end());
}

// Rounds down for negative coordinates too. With cells of 10, -1 and -10 fall in cell -1 and -11
// in cell -2; plain division would put -1 into cell 0 together with 1.
std::int64_t TWallSetJoinIndex::cellOf(int ACoordinate) const
{
    const std::int64_t v = ACoordinate;
    return v >= 0 ? v / FCellSize : -((-v + FCellSize - 1) / FCellSize);
}

// The casts through 32 unsigned bits keep a negative row from spreading its sign into the column's
// half of the key.
std::uint64_t TWallSetJoinIndex::key(std::int64_t AColumn, std::int64_t ARow)
{
    // Pixel coordinates are ints and cells at least one pixel: both fit 32 bits.
    return (std::uint64_t(std::uint32_t(std::int32_t(AColumn))) << 32)
        | std::uint64_t(std::uint32_t(std::int32_t(ARow)));
}

int TWallSetJoinIndex::DrawingIndex(const TWallSet &ASet) const
{
    const auto found = entryOf(ASet);
    if (found && found->Child == -1)
        return found->Index;
    // A set that was not taken in this pass, such as a hidden one, may still stand in the shape
    // list, so it is searched for there.
    if (!found) {
        const qsizetype own = FHost.Shapes.indexOf(const_cast<TWallSet *>(&ASet));
        if (own >= 0)
            return int(own);
    }
    // Built at the first need after a Rebuild and then kept until the next one. Hidden groups
    // count here as well, unlike in Rebuild.
    if (!FChildGroupBuilt) {
        // Later groups overwrite earlier ones: the last group holding a GUID counts.
        for (qsizetype i = 0; i < FHost.Shapes.size(); ++i) {
            const auto *group = dynamic_cast<const TGroupedObject *>(FHost.Shapes[i]);
            if (!group)
                continue;
            for (const TBaseShape *child : group->Childs())
                FChildGroup.insert(child->FGUID, int(i));
        }
        FChildGroupBuilt = true;
    }
    return FChildGroup.value(ASet.FGUID, -1);
}

const TWallSetJoinIndex::TEntry *TWallSetJoinIndex::entryOf(const TWallSet &ASet) const
{
    const auto it = std::lower_bound(FEntryOf.begin(), FEntryOf.end(),
        std::pair<const TWallSet *, std::uint32_t>(&ASet, 0), byAddress);
    return it != FEntryOf.end() && it->first == &ASet ? &FEntries[it->second] : nullptr;
}

TWallSetJoinIndex::TEntry *TWallSetJoinIndex::Find(const TWallSet &ASet)
{
    return const_cast<TEntry *>(entryOf(ASet));
}

bool TWallSetJoinIndex::joinable(
    const TEntry &AEntry, const TWallSet &ASet, int AOwn, const QRect &ABox) const
{
    // The flag is read again here, so a shape hidden since Rebuild drops out.
    if (!AEntry.Top->FPreCalcVisible)
        return false;
    // With AOwn 5, a top-level set at 5 is refused, being the set's own place, while a child of
    // the group at 5 passes unless it has the same GUID. Sets within one group can thus join each
    // other.
    if (AEntry.Child == -1 ? AEntry.Index >= AOwn
                           : AEntry.Index > AOwn || AEntry.Set->FGUID == ASet.FGUID)
        return false;
    // Sharing a cell only means being near, so the boxes themselves are compared.
    return AEntry.Box.intersects(ABox);
}

void TWallSetJoinIndex::Candidates(
    const TWallSet &ASet, int AOwn, const QRect &ABox, std::vector<TEntry *> &AOut)
{
    AOut.clear();
    std::vector<std::uint32_t> found;
    const std::int64_t c0 = cellOf(ABox.left()), c1 = cellOf(ABox.right());
    const std::int64_t r0 = cellOf(ABox.top()), r1 = cellOf(ABox.bottom());
    // For a very large box, looking up each cell would cost more than testing every entry once.
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > MaxCellsPerQuery) {
        for (std::size_t i = 0; i < FCount; ++i)
            found.push_back(std::uint32_t(i));
    } else {
        found = FLarge;
        for (std::int64_t r = r0; r <= r1; ++r) {
            for (std::int64_t c = c0; c <= c1; ++c) {
                const std::uint64_t k = key(c, r);
                auto it = std::lower_bound(
                    FCells.begin(), FCells.end(), std::pair<std::uint64_t, std::uint32_t>(k, 0));
                for (; it != FCells.end() && it->first == k; ++it)
                    found.push_back(it->second);
            }
        }
        std::sort(found.begin(), found.end());
        // A box spanning several of the queried cells is found once in each, and must be returned
        // only once.
        found.erase(std::unique(found.begin(), found.end()), found.end());
    }
    for (const std::uint32_t i : found) {
        if (joinable(FEntries[i], ASet, AOwn, ABox))
            AOut.push_back(&FEntries[i]);
    }
    // Down the shape list; a group's children in their own order.
    std::sort(AOut.begin(), AOut.end(), [](const TEntry *a, const TEntry *b) {
        return a->Index != b->Index ? a->Index > b->Index : a->Child < b->Child;
    });
}

} // namespace plan
