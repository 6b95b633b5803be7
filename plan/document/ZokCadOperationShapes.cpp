// Working copies for drags, pastes, clones and insertions: which shapes each operation copies,
// and the copies inserted into the plan as new shapes, one undo step.
#include "plan/document/ZokCad.h"

#include "plan/document/ZokCadClipboard.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/XRefObject.h"

#include <QSet>

namespace plan {

namespace {

// Sets the flag for the scope and clears it on every way out.
class TSetForScope
{
public:
    // The destructor writes false and not the former value, so two scopes must not nest on one
    // flag: the inner one would clear it for the outer.
    explicit TSetForScope(bool &AFlag)
        : FFlag(AFlag)
    {
        FFlag = true;
    }
    ~TSetForScope() { FFlag = false; }
    // A copy would clear the flag at its own end, while the first scope still needs it.
    TSetForScope(const TSetForScope &) = delete;
    TSetForScope &operator=(const TSetForScope &) = delete;

private:
    bool &FFlag;
};

void refreshReferences(const TArrMyShapes &AShapes)
{
    for (TBaseShape *s : AShapes) {
        if (auto *x = dynamic_cast<TXRefObject *>(s)) {
            if (!x->Loaded())
                x->RefreshXREF(false);
            continue;
        }
        const TArrMyShapes *children = nullptr;
        if (const auto *g = dynamic_cast<const TGroupedObject *>(s))
            children = &g->Childs();
        else if (const auto *c = dynamic_cast<const TContainerObject *>(s))
            children = &c->Childs();
        if (children)
            for (TBaseShape *child : *children)
                if (auto *x = dynamic_cast<TXRefObject *>(child))
                    x->RefreshXREF(false);
    }
}

} // namespace

// The mode decides which list is searched and, for moves, the selection decides what is taken. The
// copies are added to OperationShapes, which this method does not empty: copies left from an
// earlier operation would count in the block of rule 8 too.
void TZokCad::CreateOperationShapes(TOperationMode AMode)
{
    const bool vertexMode = AMode == omMoveVertex || AMode == omMoveBezierHelpVertex;
    const bool moveMode = AMode == omMoveShape || AMode == omMoveShapeLayer
        || AMode == omCloneObject || AMode == omCloneObjectOrtho || AMode == omMoveWall;
    const bool cloneMode = AMode == omCloneObject || AMode == omCloneObjectOrtho;
    const bool wallObjectMode = AMode == omMoveObjectOnWall || AMode == omScaleObjectOnWall;

    // Rules 1 to 3 in one pass over the plan.
    if (vertexMode || moveMode || wallObjectMode) {
        for (TBaseShape *shape : std::as_const(Shapes)) {
            if (vertexMode) {
                if (shape->SelectedPointsCount() > 0)
                    AddOperationShape(shape);
                // For groups and hatches the whole owner is copied and FTemp marks the part meant;
                // for a wall set the wall alone is copied.
                if (auto *group = dynamic_cast<TGroupedObject *>(shape)) {
                    for (TBaseShape *child : group->Childs())
                        if (child->SelectedPointsCount() > 0) {
                            child->FTemp = 1;
                            AddOperationShape(group);
                        }
                } else if (auto *set = dynamic_cast<TWallSet *>(shape)) {
                    for (TWall *wall : std::as_const(set->Walls))
                        if (wall->SelectedPointsCount() > 0) {
                            wall->FTemp = 1;
                            AddOperationShape(wall);
                        }
                } else if (auto *hatch = dynamic_cast<THatch *>(shape)) {
                    for (const TArrMyShapes &path : hatch->Paths())
                        for (TBaseShape *part : path)
                            if (part->SelectedPointsCount() > 0) {
                                part->FTemp = 1;
                                AddOperationShape(hatch);
                            }
                }
            }
            if (moveMode) {
                if (shape->Selected()) {
                    // A clone without a clicked point is based on the first selected shape's
                    // centre. Once that has set the point to (3, 2), say, it is no longer (0, 0),
                    // and later shapes leave it alone.
                    if (cloneMode && LastClickedPoint.X == 0 && LastClickedPoint.Y == 0)
                        LastClickedPoint = shape->GetCenterPoint();
                    AddOperationShape(shape);
                } else if (auto *set = dynamic_cast<TWallSet *>(shape)) {
                    // A selected wall takes its whole set along; the break keeps two selected
                    // walls from adding the set twice.
                    for (const TWall *wall : std::as_const(set->Walls))
                        if (wall->Selected()) {
                            AddOperationShape(set);
                            break;
                        }
                }
            }
            if (wallObjectMode) {
                if (auto *set = dynamic_cast<TWallSet *>(shape))
                    for (TWall *wall : std::as_const(set->Walls))
                        for (TBaseShape *object : std::as_const(wall->ShapesOnWall))
                            if (object->Selected())
                                AddOperationShape(object);
            }
        }
    }
    // Rule 4: every visible shape on the layers of the selected ones moves with them.
    if (AMode == omMoveShapeLayer) {
        // The layers are gathered first, because a shape may stand in Shapes before the selected
        // one that brings its layer in. The second loop leaves out selected shapes, as the move
        // pass has added them already.
        QSet<QString> layers;
        for (const TBaseShape *s : std::as_const(Shapes))
            if (s->Selected() && s->FPreCalcActive)
                layers.insert(s->FLayer);
        for (TBaseShape *s : std::as_const(Shapes))
            if (!s->Selected() && s->FPreCalcActive && layers.contains(s->FLayer))
                AddOperationShape(s);
    }
    // Rules 5 to 7: pastes and stencils. A shared clipboard warns the control before it frees
    // the shapes that the copies name.
    if (AMode == omPasteShapesFromClipboard || AMode == omPasteShapesFromClipboardWallObject)
        watchSharedClipboard();
    if (AMode == omPasteShapesFromClipboard) {
        // A shared clipboard, if set, takes the place of the control's own list; only the own list
        // has its references refreshed here.
        if (Clipboard) {
            for (TBaseShape *s : std::as_const(Clipboard->ClipboardShapes))
                AddOperationShape(s);
        } else {
            refreshReferences(ClipboardShapes);
            for (TBaseShape *s : std::as_const(ClipboardShapes))
                AddOperationShape(s);
        }
    } else if (AMode == omPasteShapesFromClipboardWallObject) {
        for (TBaseShape *s : std::as_const(Clipboard ? Clipboard->ClipboardWallObjects : ClipboardWallShapes))
            AddOperationShape(s);
        if (!OperationShapes.isEmpty())
            SetObjectOnWallToInsert(OperationShapes.first(), MyPoint(0, 0));
    } else if (AMode == omPasteFromStencil) {
        for (TBaseShape *s : std::as_const(StencilShapes))
            AddOperationShape(s);
    }
    // Rule 8: the block that the move snaps and places holds every copy, axis by axis.
    if (AMode == omMoveShape || AMode == omPasteShapesFromClipboard || AMode == omPasteFromStencil) {
        // The first copy sets the block outright, since the corners may still hold (-1, -1), which
        // would win as a minimum. Copies from (1, 1) to (2, 3) and from (4, 0) to (5, 2) give a
        // block from (1, 0) to (5, 3).
        bool first = true;
        for (TBaseShape *copy : std::as_const(OperationShapes)) {
            // Has to come before the corners are read, so that they fit the constructed curve.
            if (auto *curved = dynamic_cast<TCurvedPolygon *>(copy))
                curved->Construct();
            const TMyPoint tl = copy->GetTopLeft(), rb = copy->GetRightBottom();
            if (first) {
                moveInitPtTopLeft = tl;
                moveInitPtBottomRight = rb;
                first = false;
                continue;
            }
            moveInitPtTopLeft.X = std::min(moveInitPtTopLeft.X, tl.X);
            moveInitPtTopLeft.Y = std::min(moveInitPtTopLeft.Y, tl.Y);
            moveInitPtBottomRight.X = std::max(moveInitPtBottomRight.X, rb.X);
            moveInitPtBottomRight.Y = std::max(moveInitPtBottomRight.Y, rb.Y);
        }
    }
}

void TZokCad::giveNewGUIDs(TBaseShape *AShape)
{
    // Lookups such as forEachObjectOnWall go by GUID: a pasted door that kept its old one would be
    // found together with the original. So the parts get new ones as well, by recursion.
    AShape->FGUID = GetNewGUID();
    if (auto *set = dynamic_cast<TWallSet *>(AShape)) {
        for (TWall *wall : std::as_const(set->Walls)) {
            wall->FGUID = GetNewGUID();
            for (TBaseShape *object : std::as_const(wall->ShapesOnWall))
                giveNewGUIDs(object);
        }
    } else if (auto *group = dynamic_cast<TGroupedObject *>(AShape)) {
        for (TBaseShape *child : group->Childs())
            giveNewGUIDs(child);
    } else if (auto *container = dynamic_cast<TContainerObject *>(AShape)) {
        // The parts of containers, fill objects and references are found by GUID too (the
        // replay rebuilds a container from them): a pasted copy gets its own.
        if (TBaseShape *outline = container->ContainerShape())
            giveNewGUIDs(outline);
        for (TBaseShape *child : container->Childs())
            giveNewGUIDs(child);
    } else if (auto *hatch = dynamic_cast<THatch *>(AShape)) {
        for (const TArrMyShapes &path : hatch->Paths())
            for (TBaseShape *part : path)
                giveNewGUIDs(part);
    } else if (auto *xref = dynamic_cast<TXRefObject *>(AShape)) {
        for (TBaseShape *child : xref->Childs())
            giveNewGUIDs(child);
    }
}

// AGroup receives the shapes if given, otherwise the plan does. The copies in OperationShapes are
// only read: a new shape is filled from each, given its layer and GUIDs, deselected, and only then
// handed over.
void TZokCad::InsertOperationShapes(TGroupedObject *AGroup)
{
    {
        const TSetForScope countMutex(FShapesCountEventMutex);
        const TSetForScope modifiedMutex(FDocumentModifiedMutex);
        const TSetForScope selectionMutex(FSelectionEventMutex);
        // Locals are destroyed in reverse order, so the undo group is closed while the three flags
        // are still set.
        const TUndoGroupScope undoGroup(*FUndoRedoStack);
        const QString caption = GetLangText(QStringLiteral("objekteinfuegen"), QString());
        // A layer GUID that GetLayerByGUID does not find counts as none, and the shapes keep the
        // layer they were copied with.
        const bool toActiveLayer = !ActiveLayerGUID.isEmpty() && GetLayerByGUID(ActiveLayerGUID);
        // The loop runs on its own list, so a handler called below may change OperationShapes.
        // Only the pointers are copied: the shapes themselves must stay alive until the loop ends.
        const TArrMyShapes copies = OperationShapes;
        for (const TBaseShape *copy : copies) {
            std::unique_ptr<TBaseShape> shape(NewShape(GetShapeType(copy)));
            if (!shape)
                continue;
            shape->Assign(copy);
            if (toActiveLayer)
                shape->FLayer = ActiveLayerGUID;
            shape->SetSelected(false);
            giveNewGUIDs(shape.get());
            // A group added to a group hands over its children and is freed: the GUID is read
            // before.
            const QString guid = shape->FGUID;
            // The unique_ptr gives up the shape in both branches, so the address is kept here for
            // the report; for a group handed to AGroup it becomes nullptr.
            TBaseShape *inserted = shape.get();
            if (AGroup) {
                if (dynamic_cast<TGroupedObject *>(inserted))
                    inserted = nullptr;
                AGroup->AddShape(shape.release());
            } else {
                addShapeOwned(std::move(shape));
            }
            FUndoRedoStack->Push(caption, uaPASTE, 0, 0, 0, 0, QString(), QString(), nullptr,
                guid, nullptr, 0, TScaleInfoEntry());
            // Each insertion is reported with the new shape as the Sender.
            if (OnInsertFromOperationShape) {
                // Lives only for the call, so a handler must not keep its address.
                TInsertedShapeSender sender(inserted);
                OnInsertFromOperationShape(&sender);
            }
        }
    }
    // Follows the block, when the flags are cleared again: one modified mark and one event of each
    // kind for the whole insertion, even if the list was empty.
    SetDocumentModified(true);
    if (OnShapesCountChanged)
        OnShapesCountChanged(this);
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

} // namespace plan
