// The open ends of a plan's wall sets at their view pixels, in the order the end search
// meets them, with a grid over the pixels: kept from one search to the next while the plan's
// change count and the view's scale and scroll stay.
#pragma once

#include "plan/core/MyPoint.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <vector>

namespace plan {

class TBaseShape;
class TWallSet;
using TArrMyShapes = QList<TBaseShape *>;

// What the conversion of plan points to view pixels reads.
struct TWallEndView
{
    int PixelsPerInch = 0;
    double PaperScale = 0;
    int Left = 0;
    int Top = 0;
    bool operator==(const TWallEndView &) const = default;
};

class TWallEndIndex
{
public:
    struct TEnd
    {
        TWallSet *Set = nullptr;
        TMyPoint Point;
        bool IsStart = false;
    };
    using TToPixel = std::function<TMyPoint(const TMyPoint &)>;

    // Whether the ends were read from AShapes at this count and view. The count decides; the
    // list's address and length only catch a list changed by code that forgot to move it.
    bool IsCurrent(
        const TArrMyShapes &AShapes, std::uint64_t AChangeCount, const TWallEndView &AView) const
    {
        return FBuilt && FChangeCount == AChangeCount && FView == AView
            && FShapesData == AShapes.constData() && FShapesSize == AShapes.size();
    }
    // True on the second search in a row that finds the ends out of date at this count and
    // view: reading them costs more than one search, so a single search does without.
    bool SecondMissAt(std::uint64_t AChangeCount, const TWallEndView &AView);
    // Reads the start and end of every open set of AShapes with at least one wall (a last
    // wall without its end point has no end), each at the pixel AToPixel gives.
    void Rebuild(const TArrMyShapes &AShapes, std::uint64_t AChangeCount, const TWallEndView &AView,
        const TToPixel &AToPixel);
    // The first end in list order (a set's start before its end) whose pixel lies closer
    // than ARadius (at most CellSize) to APixel by PointDistance; null without one.
    const TEnd *FirstNear(const TMyPoint &APixel, float ARadius) const;

    static constexpr float CellSize = 64;

private:
    struct TEntry
    {
        std::int64_t Row;
        std::int64_t Column;
        std::uint32_t Order;
    };

    bool FBuilt = false;
    bool FMissed = false;
    std::uint64_t FMissCount = 0;
    TWallEndView FMissView;
    std::uint64_t FChangeCount = 0;
    TWallEndView FView;
    const void *FShapesData = nullptr;
    qsizetype FShapesSize = 0;
    // The ends and their pixels by order; the grid's entries sorted by cell, then order.
    std::vector<TEnd> FEnds;
    std::vector<TMyPoint> FPixels;
    std::vector<TEntry> FEntries;
};

} // namespace plan
