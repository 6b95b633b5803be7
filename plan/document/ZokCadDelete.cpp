// Deleting the selection, layers and reference lines, detaching shapes from their layer, and
// closing notes.
#include "plan/document/ZokCad.h"

#include "plan/document/ZokDynamicGroup.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/Wall.h"

namespace plan {

namespace {

// Clears the layer and lets the shape define its own colour. Nested shapes are not reached from
// here, so the caller walks through them itself.
void detachFromLayer(TBaseShape &AShape)
{
    AShape.FLayer.clear();
    AShape.FColorMode = cmOBJECTDefinesColor;
}

} // namespace

void TZokCad::DeleteSelectedShapes()
{
    // Resets the flag when the function is left, also by an exception thrown while shapes are
    // being deleted.
    struct CountEventsBack
    {
        TZokCad &Cad;
        ~CountEventsBack() { Cad.FShapesCountEventMutex = false; }
    } countEvents { *this };
    // While this is set, AddShape raises no count event; one event for the whole deletion follows
    // below.
    FShapesCountEventMutex = true;
    {
        const TUndoGroupScope group(*FUndoRedoStack);
        // Runs backwards so that removing entry i does not shift the entries still to be visited.
        for (qsizetype i = Shapes.size() - 1; i >= 0; --i) {
            // A deletion can take more than one shape out of the list. If five shapes shrink to
            // three at i = 4, then i = 3 is skipped and the loop goes on at 2.
            if (i >= Shapes.size())
                continue;
            TBaseShape *shape = Shapes[i];
            if (!shape->IsModifiable())
                continue;
            // Copied beforehand, because the calls below may remove the set and leave the pointer
            // dangling.
            const QString guid = shape->FGUID;
            if (auto *set = dynamic_cast<TWallSet *>(shape)) {
                set->DeleteSelectedChildsOnWall();
                set->DeleteSelectedWalls();
                // The set may have been split or removed meanwhile: it is looked up again.
                const int at = GetShapeID(guid, Shapes);
                if (at < 0)
                    continue;
                set = dynamic_cast<TWallSet *>(Shapes[at]);
                // A set without walls has nothing left to show, so it is selected here and the
                // next check deletes it.
                if (set && set->Walls.isEmpty())
                    set->SetSelected(true);
                if (Shapes[at]->FSelected)
                    DeleteShape(at);
                continue;
            }
            if (shape->FSelected)
                DeleteShape(int(i));
        }
    }
    // The working copies point to their source shapes through RefShape, so they must not outlive
    // the deletion.
    ClearOperationShapes();
    UpdateDynamicGroup();
    LastOperationMarkShape = nullptr;
    // Cleared before the events, so that a handler which adds shapes gets its count events again.
    FShapesCountEventMutex = false;
    if (OnShapesCountChanged)
        OnShapesCountChanged(this);
    if (OnAfterShapeDeleted)
        OnAfterShapeDeleted(this);
    if (OnCloseNote)
        OnCloseNote(nullptr);
    Repaint();
}

// The layer is found by its GUID, not by its address. A null layer changes nothing.
void TZokCad::DeleteLayer(const TLayer *ALayer)
{
    if (!ALayer)
        return;
    const QString guid = ALayer->GUID;
    qsizetype index = -1;
    for (qsizetype i = Layers.size() - 1; i >= 0; --i) {
        if (Layers[i]->GUID == guid) {
            index = i;
            break;
        }
    }
    // Done before the index check, so the active layer is also cleared when the list does not hold
    // the GUID.
    if (ActiveLayerGUID == guid)
        ActiveLayerGUID.clear();
    if (index < 0)
        return;
    TLayer *layer = Layers[index];
    const auto digit = [](bool b) { return b ? QLatin1Char('1') : QLatin1Char('0'); };
    // One digit each for visible, frozen and locked, in this order: a visible, locked layer that
    // is not frozen gives "101".
    const QString flags
        = QString(digit(layer->Visible)) + digit(layer->Frozen) + digit(layer->Locked);
    // The step has a caption of its own; until the language table names it the German or
    // English text stands in.
    const QString caption = GetLangText(QStringLiteral("layerloeschen"),
        FLanguage == lgGerman ? QStringLiteral("Layer löschen") : QStringLiteral("Delete Layer"));
    // Recorded while the layer still exists, because the step is filled from its fields.
    FUndoRedoStack->Push(caption, uaDELETELAYER, layer->LineWidth, 0, 0, 0, layer->GUID,
        layer->Name, nullptr, flags, nullptr, 0,
        ScaleInfoEntry(double(layer->Brush.Color), double(layer->Pen.Color),
            layer->BrushColorIndex, layer->ColorIndex));
    // The list holds plain pointers, so the entry goes first and the object after it.
    Layers.removeAt(index);
    delete layer;
    SetDocumentModified(true);
}

// aID is a position in the list, not a lasting id: after a removal the lines behind it move down
// by one. An index out of range is ignored.
void TZokCad::DeleteReferenceLine(int aID)
{
    if (aID < 0 || aID >= ReferenceLines.size())
        return;
    ReferenceLines.removeAt(aID);
}

// Shapes inside a selected shape carry a layer of their own, so groups, hatch paths, walls and the
// objects on walls are detached along with it. Groups are opened one level deep.
void TZokCad::RemoveSelectedShapesFromLayer()
{
    for (TBaseShape *shape : std::as_const(Shapes)) {
        if (!shape->FSelected)
            continue;
        detachFromLayer(*shape);
        if (const auto *group = dynamic_cast<const TGroupedObject *>(shape)) {
            for (TBaseShape *child : group->Childs())
                detachFromLayer(*child);
        }
        if (const auto *hatch = dynamic_cast<const THatch *>(shape)) {
            for (const TArrMyShapes &path : hatch->Paths())
                for (TBaseShape *part : path)
                    detachFromLayer(*part);
        }
        if (const auto *set = dynamic_cast<const TWallSet *>(shape)) {
            for (TWall *wall : set->Walls) {
                detachFromLayer(*wall);
                for (TBaseShape *object : std::as_const(wall->ShapesOnWall)) {
                    detachFromLayer(*object);
                    if (const auto *group = dynamic_cast<const TGroupedObject *>(object)) {
                        for (TBaseShape *child : group->Childs())
                            detachFromLayer(*child);
                    }
                }
            }
        }
        // Reached for selected shapes only, so a call without a selection does not mark the
        // document as modified.
        SetDocumentModified(true);
    }
    EndUpdateLayers();
}

void TZokCad::CloseNote()
{
    ShowNote(nullptr);
    if (OnCloseNote)
        OnCloseNote(this);
}

} // namespace plan
