/*
 * Creates and finds layers, selects or deletes the shapes on a layer, and frees shapes for the
 * whole plan. A shape names its layer by GUID text in FLayer, so each operation on a layer's
 * shapes walks the full Shapes list. Single deletions run through removeShapeAt, which can record
 * an undo step, and then freeShape, which drops other references before the memory goes. Bulk
 * operations hold back events with a mutex flag and tell the host once at the end.
 */
#include "plan/document/ZokCad.h"

#include "platform/rtl/MathUtils.h"

namespace plan {

TLayer *TZokCad::AddLayer(TArrLayers &ALayers, const QString &AName, const QString &FGUID)
{
    auto *layer = new TLayer(this);
    layer->Name = AName;
    // An empty argument keeps the GUID the layer already has from its construction.
    if (!FGUID.isEmpty())
        layer->GUID = FGUID;
    ALayers.append(layer);
    SetDocumentModified(true);
    // Pushed after the GUID is settled, so that the undo step names the layer by its final one.
    FUndoRedoStack->Push(GetLangText(QStringLiteral("layererz"), QString()), uaCREATELAYER, 0, 0, 0,
        0, layer->GUID, QString(), nullptr, QString(), nullptr, 0, TScaleInfoEntry());
    return layer;
}

TLayer *TZokCad::AddLayer(
    TArrLayers &ALayers, const QString &AName, bool AIgnoreSettings, const QString &FGUID)
{
    TLayer *layer = AddLayer(ALayers, AName, FGUID);
    layer->IgnoreVisibleLayerSettings = AIgnoreSettings;
    return layer;
}

TLayer *TZokCad::GetLayerByGUID(const QString &AGUID) const
{
    for (TLayer *layer : Layers) {
        if (layer->GUID == AGUID)
            return layer;
    }
    return nullptr;
}

// AddLayer does not reject a name already in use, so with duplicates the first in list order is
// returned.
TLayer *TZokCad::GetLayerByName(const QString &AName) const
{
    for (TLayer *layer : Layers) {
        if (layer->Name == AName)
            return layer;
    }
    return nullptr;
}

int TZokCad::CountObjectsFromLayer(const TLayer *ALayer) const
{
    if (!ALayer)
        return 0;
    return int(std::count_if(Shapes.cbegin(), Shapes.cend(),
        [ALayer](const TBaseShape *shape) { return shape->FLayer == ALayer->GUID; }));
}

// Adds to the selection: shapes of other layers that are already selected stay so.
void TZokCad::SelectAllObjectsFromLayer(const TLayer *ALayer)
{
    if (!ALayer)
        return;
    FSelectionEventMutex = true;
    try {
        for (TBaseShape *shape : Shapes) {
            if (shape->FLayer == ALayer->GUID)
                shape->SetSelected(true);
        }
    } catch (...) {
        FSelectionEventMutex = false;
        throw;
    }
    FSelectionEventMutex = false;
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

namespace {

// Sets a flag for the lifetime of the scope, so that it is cleared however the scope ends.
class TFlagScope
{
public:
    explicit TFlagScope(bool &flag)
        : FFlag(flag)
    {
        FFlag = true;
    }
    // Sets false and not the value found at the start, so two scopes on the same flag must not be
    // nested.
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope &) = delete;
    TFlagScope &operator=(const TFlagScope &) = delete;

private:
    bool &FFlag;
};

} // namespace

void TZokCad::DeleteAllObjectsFromLayer(const TLayer *ALayer)
{
    if (!ALayer)
        return;
    const platform::canvas::TRect noRect;
    {
        // The undo group and the selection mutex close also when a delete fails.
        TFlagScope selectionMutex(FSelectionEventMutex);
        // Counted before anything goes, because the number decides for the whole run: up to 1000
        // shapes are deleted with undo steps and events, from 1001 on without.
        const int count = CountObjectsFromLayer(ALayer);
        TUndoGroupScope undoGroup(*FUndoRedoStack);
        if (OnLoadingProcess)
            OnLoadingProcess(this, psStarting, 0, true, noRect, QString());
        // Progress is reported about every 5 percent of the shapes: 400 shapes give a step of 20.
        // A short list of 5 rounds to 0, and then each pass reports.
        const int step = int(platform::rtl::Round(Shapes.size() / 100.0 * 5));
        int sinceReport = 0;
        // Runs backwards, so that a removal does not shift the shapes still to be visited.
        for (int i = int(Shapes.size()) - 1; i >= 0; --i) {
            // DeleteShape calls host handlers, which may shrink the list further; an index now
            // past its end is skipped.
            if (i >= Shapes.size())
                continue;
            if (Shapes[i]->FLayer == ALayer->GUID) {
                if (count <= 1000)
                    DeleteShape(i);
                else
                    FastDeleteShape(i);
            }
            if (++sinceReport >= step && OnLoadingProcess) {
                sinceReport = 0;
                // Once the list is empty there is nothing left to report against.
                const int left = int(Shapes.size());
                // With i at 150 and 200 shapes left this gives 100 - 75 = 25. The clamp below
                // matters if i exceeds the number left, as the result would be negative and wrap
                // in the 8-bit value.
                const int percent
                    = left > 0 ? 100 - int(platform::rtl::Round(i * 100.0 / left)) : 100;
                OnLoadingProcess(this, psRunning, std::uint8_t(std::clamp(percent, 0, 100)), true,
                    noRect, QString());
            }
        }
        if (OnLoadingProcess)
            OnLoadingProcess(this, psEnding, 0, true, noRect, QString());
    }
    if (OnSelectionChanged)
        OnSelectionChanged(this);
    if (OnShapesCountChanged)
        OnShapesCountChanged(this);
}

// ---- Deleting and clearing ----

TActiveContainerInformation &TActiveContainerInformation::operator=(const TBaseShape *AContainer)
{
    // Only the GUID is kept, no pointer; assigning nullptr empties it, as Clear does.
    AContainerGUID = AContainer ? AContainer->FGUID : QString();
    return *this;
}

void TZokCad::freeShape(TBaseShape *AShape) noexcept
{
    if (!AShape)
        return;
    FUndoRedoStack->ClearWeakRefsTo(AShape);
    forgetWorkingCopiesOf(AShape);
    delete AShape;
}

void TZokCad::forgetWorkingCopiesOf(const TBaseShape *AShape) noexcept
{
    // A drag's working copies name their sources: a source freed meanwhile (the host's
    // undo, a deletion) ends the drag of its copies instead of being read by the next move.
    if (LastOperationMarkShape == AShape)
        LastOperationMarkShape = nullptr;
    for (TBaseShape *copy : std::as_const(OperationShapes))
        if (copy->RefShape == AShape)
            copy->RefShape = nullptr;
}

void TZokCad::removeShapeAt(int aID, bool AWithUndo)
{
    if (aID < 0 || aID >= Shapes.size())
        return;
    TBaseShape *shape = Shapes[aID];
    // The container open for editing cannot be deleted; the call returns without a sign of it.
    if (IsContainerActive() && shape->FGUID == FActiveContainer.AContainerGUID)
        return;
    if (AWithUndo) {
        // The step is recorded while the shape still exists and its index still holds.
        FUndoRedoStack->Push(GetLangText(QStringLiteral("objektleoschen"), QString()),
            uaDELETESHAPE, aID, 0, 0, aID, QString(), QString(), shape, shape->FGUID, nullptr, 0,
            TScaleInfoEntry());
    }
    // Taken out of the list before it is freed, so that Shapes does not hold a dangling pointer.
    Shapes.removeAt(aID);
    freeShape(shape);
    SetDocumentModified(true);
}

void TZokCad::DeleteShape(int aID)
{
    // removeShapeAt reports no result, so the unchanged size is how a refused deletion is noticed.
    const qsizetype before = Shapes.size();
    removeShapeAt(aID, true);
    if (Shapes.size() == before || FShapesCountEventMutex)
        return;
    if (OnShapesCountChanged)
        OnShapesCountChanged(this);
    if (OnAfterShapeDeleted)
        OnAfterShapeDeleted(this);
}

void TZokCad::DeleteShape(const QString &FGUID)
{
    if (!GetShapeByGUID(FGUID))
        return;
    const int id = GetShapeID(FGUID, Shapes);
    if (id >= 0)
        DeleteShape(id);
}

void TZokCad::FastDeleteShape(int aID)
{
    removeShapeAt(aID, false);
}

void TZokCad::Clear()
{
    bool hadShapes = false;
    {
        TFlagScope countMutex(FShapesCountEventMutex);
        // Noted before the list is emptied: the deletion event below depends on it, while the
        // count event is sent even for an empty plan.
        hadShapes = !Shapes.isEmpty();
        while (!Shapes.isEmpty())
            freeShape(Shapes.takeLast());
        qDeleteAll(Layers.crbegin(), Layers.crend());
        Layers.clear();
        // A container open for editing went with the shapes: a later close must not take
        // the next plan's shapes for its working copies.
        FActiveContainer = nullptr;
        // Comes after the shapes, since freeShape still calls into the stack.
        FUndoRedoStack->Clear();
        SetDocumentModified(true);
    }
    if (OnShapesCountChanged)
        OnShapesCountChanged(this);
    if (hadShapes && OnAfterShapeDeleted)
        OnAfterShapeDeleted(this);
}

void TZokCad::ClearOperationShapes()
{
    // Working copies are no copy's source: freed without looking through the others.
    while (!OperationShapes.isEmpty()) {
        TBaseShape *copy = OperationShapes.takeLast();
        FUndoRedoStack->ClearWeakRefsTo(copy);
        if (LastOperationMarkShape == copy)
            LastOperationMarkShape = nullptr;
        delete copy;
    }
}

} // namespace plan
