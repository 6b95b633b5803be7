// The recognition tools' segments kept between clicks while the plan is unchanged.
#include "plan/document/ZokCadFinderCache.h"

#include "plan/document/ZokCad.h"

#include <QHash>

namespace plan {

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    return h;
}

} // namespace

TFinderPlanState TFinderPlanState::Of(const TZokCad &ACad)
{
    TFinderPlanState state;
    state.Changes = ACad.PlanChangeCount();
    state.Grid = ACad.FinderUseGridIndex;
    std::uint64_t h = std::uint64_t(ACad.Layers.size());
    for (const TLayer *layer : ACad.Layers) {
        h = mix(h, std::uint64_t(reinterpret_cast<std::uintptr_t>(layer)));
        h = mix(h, qHash(layer->GUID));
        h = mix(h, (layer->Visible ? 1U : 0U) | (layer->Frozen ? 2U : 0U));
    }
    state.Layers = h;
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

void TFinderCache::Clear()
{
    FAreas.reset();
    FWalls.reset();
}

TFinderCache &TZokCad::FinderCache()
{
    if (!FFinderCache)
        FFinderCache = std::make_shared<TFinderCache>();
    return *FFinderCache;
}

} // namespace plan
