/*
 * Sorts the shapes of a drawing pass into one entry per layer GUID and draws them entry by entry.
 * A pass runs Prepare, then Push for each shape, then DrawAllShapes; without Prepare the last
 * pass's shapes would be drawn again. Within an entry shapes keep the order of their pushes, and
 * the owner's DrawShape does the painting.
 */
#include "plan/document/ShapeListByLayer.h"

#include "plan/document/ZokCad.h"

namespace plan {

TShapeListByLayer::TShapeListByLayer(TZokCad *AOwner)
    : FOwner(AOwner)
{
}

void TShapeListByLayer::Prepare()
{
    for (TLayerEntry &entry : FLayerEntryList) {
        entry.idx = 0;
        entry.drawn = false;
        // Drops the last pass's pointers but keeps the list's size, so cnt stays true.
        std::fill(entry.ShapesRef.begin(), entry.ShapesRef.end(), nullptr);
    }
}

void TShapeListByLayer::Push(TBaseShape *AShape)
{
    auto it = std::find_if(FLayerEntryList.begin(), FLayerEntryList.end(),
        [&](const TLayerEntry &e) { return e.layerguid == AShape->FLayer; });
    if (it == FLayerEntryList.end()) {
        FLayerEntryList.append(TLayerEntry { AShape->FLayer, 0, 0, false, {} });
        // Appending may move the list's storage, so the iterator is taken anew.
        it = FLayerEntryList.end() - 1;
    }
    TLayerEntry &entry = *it;
    // Grows by doubling, so a layer of n shapes costs O(n) over its first pass.
    if (entry.idx >= entry.cnt) {
        // A new entry gets 8 slots and its ninth push makes them 16.
        entry.ShapesRef.resize(std::max(entry.cnt * 2, 8), nullptr);
        entry.cnt = int(entry.ShapesRef.size());
    }
    entry.ShapesRef[entry.idx++] = AShape;
}

void TShapeListByLayer::drawEntry(
    const TLayerEntry &AEntry, platform::canvas::TCanvas &ACanvas, bool APrint)
{
    for (int i = 0; i < AEntry.idx; ++i) {
        if (TBaseShape *shape = AEntry.ShapesRef.at(i))
            FOwner->DrawShape(ACanvas, shape, APrint);
    }
}

void TShapeListByLayer::DrawAllShapes(platform::canvas::TCanvas &ACanvas, bool APrint)
{
    DrawAllShapesFromLayer(QString(), ACanvas, APrint);
    // Hidden and frozen layers are marked too; otherwise the bad-link pass below would draw their
    // shapes.
    for (const TLayer *layer : FOwner->Layers) {
        for (TLayerEntry &entry : FLayerEntryList) {
            if (entry.layerguid == layer->GUID)
                entry.drawn = true;
        }
    }
    DrawAllShapesFrom_BadLayerLinks(ACanvas, APrint);
    for (const TLayer *layer : FOwner->Layers) {
        if (layer->Visible && !layer->Frozen)
            DrawAllShapesFromLayer(layer->GUID, ACanvas, APrint);
    }
}

void TShapeListByLayer::DrawAllShapesFromLayer(
    const QString &AGUID, platform::canvas::TCanvas &ACanvas, bool APrint)
{
    for (const TLayerEntry &entry : FLayerEntryList) {
        if (entry.layerguid == AGUID) {
            drawEntry(entry, ACanvas, APrint);
            // Push keeps one entry per GUID, so no second match can follow.
            return;
        }
    }
}

void TShapeListByLayer::DrawAllShapesFrom_BadLayerLinks(
    platform::canvas::TCanvas &ACanvas, bool APrint)
{
    for (const TLayerEntry &entry : FLayerEntryList) {
        if (!entry.layerguid.isEmpty() && !entry.drawn)
            drawEntry(entry, ACanvas, APrint);
    }
}

} // namespace plan
