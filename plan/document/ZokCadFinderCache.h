#pragma once

#include "plan/document/ZokCadFinderAreas.h"
#include "plan/document/ZokCadFinderGrid.h"
#include "plan/document/ZokCadFinderWalls.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace plan {

class TZokCad;
class TBaseShape;
class TWallSet;
class TLayer;

// What a set of collected segments depends on: the plan's change count, the layers'
// visibility (a layer is shown or hidden without an edit of the shapes) and the grid switch.
struct TFinderPlanState
{
    struct TLayerState
    {
        const TLayer *Layer = nullptr;
        QString GUID;
        bool Visible = false, Frozen = false;
        friend bool operator==(const TLayerState &, const TLayerState &) = default;
    };
    std::uint64_t Changes = 0;
    std::vector<TLayerState> Layers;
    bool Grid = false;
    friend bool operator==(const TFinderPlanState &, const TFinderPlanState &) = default;

    static TFinderPlanState Of(const TZokCad &ACad);
};

// The plan's segments as the area finder collects them, with their grid.
struct TAreaSegments
{
    std::vector<TShapeFinder::TLines> Lines;
    TFinderSegmentGrid Grid;
};

// The plan's segments as the wall finder collects them (each once, by the keys of LineSet),
// with their grid, and the plan's wall sets in shape order.
struct TWallSegments
{
    std::vector<TWallFinder::TLinesInfo> Lines;
    TFinderSegmentSet LineSet;
    TFinderSegmentGrid Grid;
    std::vector<const TWallSet *> WallSets;
};

// The segments of the last click of each finder, kept while the plan state they were
// collected in holds, and brought up to date with the shapes a finder's own click makes. A
// finder holds the set it works on for the whole click, so a set that is replaced meanwhile
// stays alive until the click ends; a set held by another finder than the one reporting its
// shapes is copied before it takes them.
class TFinderCache
{
public:
    // The kept set when it was collected in AState, else null.
    std::shared_ptr<const TAreaSegments> Areas(const TFinderPlanState &AState) const;
    std::shared_ptr<const TWallSegments> Walls(const TFinderPlanState &AState) const;
    void KeepAreas(const TFinderPlanState &AState, std::shared_ptr<TAreaSegments> ASegments);
    void KeepWalls(const TFinderPlanState &AState, std::shared_ptr<TWallSegments> ASegments);
    // A finder's click in plan state ABefore added AAdded, the plan's shapes from index
    // AFirst on. When those are all that changed (the shapes before them are the same, the
    // layers and the grid switch too), each set kept in ABefore takes their lines and is
    // kept in the plan's state now; otherwise the kept sets stay as they are, out of date,
    // and the next click collects afresh. AHeld is the set the reporting finder holds.
    void ShapesAdded(TZokCad &ACad, const TFinderPlanState &ABefore, qsizetype AFirst,
        const std::vector<TBaseShape *> &AAdded, const void *AHeld);

private:
    TFinderPlanState FAreaState, FWallState;
    std::shared_ptr<TAreaSegments> FAreas;
    std::shared_ptr<TWallSegments> FWalls;
};

} // namespace plan
