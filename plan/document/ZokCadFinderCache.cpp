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

void TFinderCache::KeepAreas(const TFinderPlanState &AState, std::shared_ptr<TAreaSegments> ASegments)
{
    FAreaState = AState;
    FAreas = std::move(ASegments);
}

void TFinderCache::KeepWalls(const TFinderPlanState &AState, std::shared_ptr<TWallSegments> ASegments)
{
    FWallState = AState;
    FWalls = std::move(ASegments);
}

namespace {

// The kept set, unshared: a finder other than the reporting one may be working on it.
template <typename T> T &ownCopy(std::shared_ptr<T> &ASet, const void *AHeld)
{
    const long holders = 1 + (ASet.get() == AHeld ? 1 : 0);
    if (ASet.use_count() > holders)
        ASet = std::make_shared<T>(*ASet);
    return *ASet;
}

} // namespace

void TFinderCache::ShapesAdded(TZokCad &ACad, const TFinderPlanState &ABefore, qsizetype AFirst,
    const std::vector<TBaseShape *> &AAdded, const void *AHeld)
{
    const bool areas = FAreas && FAreaState == ABefore, walls = FWalls && FWallState == ABefore;
    if (!areas && !walls)
        return;
    TFinderPlanState now = TFinderPlanState::Of(ACad);
    // The count moves with every edit, so the plan's shapes before AFirst being the ones
    // the kept sets were collected from rests on nothing having moved it between the
    // collection and ABefore, which the equal states say.
    if (now.Layers != ABefore.Layers || now.Grid != ABefore.Grid
        || ACad.Shapes.size() != AFirst + qsizetype(AAdded.size()))
        return;
    for (std::size_t i = 0; i < AAdded.size(); ++i)
        if (ACad.Shapes[AFirst + qsizetype(i)] != AAdded[i])
            return;
    if (areas) {
        TShapeFinder::AppendShapeLines(ACad, AAdded, ownCopy(FAreas, AHeld));
        FAreaState = now;
    }
    if (walls) {
        TWallFinder::AppendShapeLines(ACad, AAdded, ownCopy(FWalls, AHeld));
        FWallState = now;
    }
}

TFinderCache &TZokCad::FinderCache()
{
    if (!FFinderCache)
        FFinderCache = std::make_shared<TFinderCache>();
    return *FFinderCache;
}

} // namespace plan
