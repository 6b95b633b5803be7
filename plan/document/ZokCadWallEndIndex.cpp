#include "plan/document/ZokCadWallEndIndex.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/Wall.h"

#include <algorithm>
#include <cmath>

namespace plan {

namespace {

// The grid cell of a pixel coordinate; far cells share the outermost ones, so that a
// coordinate's cell never decreases when the coordinate grows.
std::int64_t cellOf(double ACoordinate)
{
    constexpr double outermost = double(std::int64_t(1) << 40);
    return std::int64_t(
        std::clamp(std::floor(ACoordinate / TWallEndIndex::CellSize), -outermost, outermost));
}

} // namespace

bool TWallEndIndex::SecondMissAt(std::uint64_t AChangeCount, const TWallEndView &AView)
{
    const bool second = FMissed && FMissCount == AChangeCount && FMissView == AView;
    FMissed = true;
    FMissCount = AChangeCount;
    FMissView = AView;
    return second;
}

void TWallEndIndex::Rebuild(const TArrMyShapes &AShapes, std::uint64_t AChangeCount,
    const TWallEndView &AView, const TToPixel &AToPixel)
{
    FBuilt = false;
    FEnds.clear();
    FPixels.clear();
    FEntries.clear();
    const auto add = [&](TWallSet *ASet, const TWall *AWall, bool AIsStart) {
        const TMyPoint &point = AWall->Points.at(AIsStart ? 0 : 1);
        const TMyPoint pixel = AToPixel(point);
        const auto order = std::uint32_t(FEnds.size());
        FEnds.push_back({ ASet, point, AIsStart });
        FPixels.push_back(pixel);
        // A pixel that is not a number is near nothing.
        if (!std::isnan(pixel.X) && !std::isnan(pixel.Y))
            FEntries.push_back({ cellOf(pixel.Y), cellOf(pixel.X), order });
    };
    for (TBaseShape *shape : AShapes) {
        auto *set = dynamic_cast<TWallSet *>(shape);
        if (!set || set->IsClosed() || set->Walls.isEmpty())
            continue;
        const TWall *first = set->Walls.first();
        if (!first->Points.isEmpty())
            add(set, first, true);
        const TWall *last = set->Walls.last();
        if (last->Points.size() >= 2)
            add(set, last, false);
    }
    std::sort(FEntries.begin(), FEntries.end(), [](const TEntry &a, const TEntry &b) {
        if (a.Row != b.Row)
            return a.Row < b.Row;
        if (a.Column != b.Column)
            return a.Column < b.Column;
        return a.Order < b.Order;
    });
    FChangeCount = AChangeCount;
    FView = AView;
    FShapesData = AShapes.constData();
    FShapesSize = AShapes.size();
    FBuilt = true;
}

const TWallEndIndex::TEnd *TWallEndIndex::FirstNear(const TMyPoint &APixel, float ARadius) const
{
    if (std::isnan(APixel.X) || std::isnan(APixel.Y) || !(ARadius > 0))
        return nullptr;
    const auto near
        = [&](std::uint32_t AOrder) { return PointDistance(FPixels[AOrder], APixel) < ARadius; };
    // An end nearer than the radius lies within it on both axes, so in the cells that the
    // radius around the pixel reaches.
    const std::int64_t r0 = cellOf(double(APixel.Y) - ARadius);
    const std::int64_t r1 = cellOf(double(APixel.Y) + ARadius);
    const std::int64_t c0 = cellOf(double(APixel.X) - ARadius);
    const std::int64_t c1 = cellOf(double(APixel.X) + ARadius);
    std::uint32_t best = std::uint32_t(FEnds.size());
    if (r1 - r0 > 2 || c1 - c0 > 2) {
        for (std::uint32_t i = 0; i < best; ++i)
            if (near(i))
                best = i;
    } else {
        for (std::int64_t r = r0; r <= r1; ++r) {
            for (std::int64_t c = c0; c <= c1; ++c) {
                auto it = std::lower_bound(FEntries.begin(), FEntries.end(), TEntry { r, c, 0 },
                    [](const TEntry &a, const TEntry &b) {
                        return a.Row != b.Row ? a.Row < b.Row : a.Column < b.Column;
                    });
                // Within a cell the entries go by order: the first near one is its best.
                for (; it != FEntries.end() && it->Row == r && it->Column == c; ++it) {
                    if (it->Order >= best)
                        break;
                    if (near(it->Order)) {
                        best = it->Order;
                        break;
                    }
                }
            }
        }
    }
    return best < FEnds.size() ? &FEnds[best] : nullptr;
}

} // namespace plan
