// The recognition tools' segments kept between clicks while the plan is unchanged.
#include "plan/document/ZokCadFinderCache.h"

#include "plan/document/ZokCad.h"

namespace plan {

TFinderPlanState TFinderPlanState::Of(const TZokCad &ACad)
{
    TFinderPlanState state;
    state.Changes = ACad.PlanChangeCount();
    state.Grid = ACad.FinderUseGridIndex;
    state.Layers.reserve(std::size_t(ACad.Layers.size()));
    for (const TLayer *layer : ACad.Layers)
        state.Layers.push_back({ layer, layer->GUID, layer->Visible, layer->Frozen });
    return state;
}

std::shared_ptr<const TAreaSegments> TFinderCache::Areas(const TFinderPlanState &AState) const
{
    return FAreas && FAreaState == AState ? FAreas : nullptr;
}

std::shared_ptr<const TWallSegments> TFinderCache::Walls(const TFinderPlanState &AState) const
{
    return FWalls && FWallState == AState ? FWalls : nullptr;
}

void TFinderCache::KeepAreas(
    const TFinderPlanState &AState, std::shared_ptr<const TAreaSegments> ASegments)
{
    FAreaState = AState;
    FAreas = std::move(ASegments);
}

void TFinderCache::KeepWalls(
    const TFinderPlanState &AState, std::shared_ptr<const TWallSegments> ASegments)
{
    FWallState = AState;
    FWalls = std::move(ASegments);
}

TFinderCache &TZokCad::FinderCache()
{
    if (!FFinderCache)
        FFinderCache = std::make_shared<TFinderCache>();
    return *FFinderCache;
}

} // namespace plan
