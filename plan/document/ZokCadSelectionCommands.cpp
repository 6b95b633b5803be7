// Commands on the selection and on the layer list: moving and turning the selected shapes in
// steps, aligning them, layer order and assignment, the layer's undo record, fill objects
// from and into shapes, the four-wall room and the last tool again.
#include "plan/document/ZokCad.h"

#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/TextObject.h"
#include "plan/shapes/Wall.h"

#include <limits>

namespace plan {

namespace {

// Layer and colour mode of a shape and of everything it carries: group children, fill
// paths, walls, the objects on them and the children of groups standing on a wall.
void assignLayerDeep(TBaseShape *AShape, const QString &ALayerGUID, TOBJColorMode AMode)
{
    AShape->FLayer = ALayerGUID;
    AShape->FColorMode = AMode;
    // A shape is at most one of these three kinds, so the first cast that succeeds settles which
    // contents are walked.
    if (auto *group = dynamic_cast<TGroupedObject *>(AShape)) {
        for (TBaseShape *child : group->Childs()) {
            child->FLayer = ALayerGUID;
            child->FColorMode = AMode;
        }
    } else if (auto *hatch = dynamic_cast<THatch *>(AShape)) {
        for (const TArrMyShapes &path : hatch->Paths())
            for (TBaseShape *s : path) {
                s->FLayer = ALayerGUID;
                s->FColorMode = AMode;
            }
    } else if (auto *set = dynamic_cast<TWallSet *>(AShape)) {
        for (TWall *wall : std::as_const(set->Walls)) {
            wall->FLayer = ALayerGUID;
            wall->FColorMode = AMode;
            for (TBaseShape *object : std::as_const(wall->ShapesOnWall)) {
                object->FLayer = ALayerGUID;
                object->FColorMode = AMode;
                // An object on a wall can itself be a group, whose children need the same values
                // as the group.
                if (auto *g = dynamic_cast<TGroupedObject *>(object))
                    for (TBaseShape *child : g->Childs()) {
                        child->FLayer = ALayerGUID;
                        child->FColorMode = AMode;
                    }
            }
        }
    }
}

} // namespace

void TZokCad::MoveSelectedShapesByArrow(TShiftState Shift, std::uint16_t AKey)
{
    {
        // Gathers the undo entries of the whole key press, those of the shapes and those of the
        // wall objects, into one group. The block closes it before NotePlanChanged and the handler
        // run.
        const TUndoGroupScope group(*FUndoRedoStack);
        // One pixel converted to plan units, so the step follows the zoom. Shift takes the grid
        // width instead, unless that is 0, which would move nothing.
        double step = GetMeterFromPixel(1);
        if ((Shift & ssShift) && SnapWidth != 0)
            step = SnapWidth;
        double dx = 0, dy = 0;
        switch (AKey) {
        case vkRight:
            dx = step;
            break;
        case vkLeft:
            dx = -step;
            break;
        // Y grows downwards in the plan, so the down key adds.
        case vkDown:
            dy = step;
            break;
        case vkUp:
            dy = -step;
            break;
        default:
            break;
        }
        // The loops run over a copy of the list, so they stay valid if a call made inside them
        // changes Shapes.
        const TArrMyShapes shapes = Shapes;
        for (TBaseShape *shape : shapes)
            if (shape->Selected() && shape->IsModifiable())
                MoveShape(shape, dx, dy);
        // Doors and windows go along their walls: down and left back, the other keys forward.
        const double along = AKey == vkLeft || AKey == vkDown ? -step : step;
        // The wall's step records nothing: each object moved gets its reverse here.
        const QString caption = GetLangText(QStringLiteral("wandobjektverändern"), QString());
        for (TBaseShape *shape : shapes) {
            auto *set = dynamic_cast<TWallSet *>(shape);
            if (!set)
                continue;
            for (TWall *wall : std::as_const(set->Walls)) {
                if (wall->SelectedShapesOnWallCount() <= 0)
                    continue;
                // The positions are noted before the step, because only the comparison afterwards
                // tells which objects moved and how far.
                std::vector<double> before;
                for (const TBaseShape *object : std::as_const(wall->ShapesOnWall))
                    before.push_back(object->FDistToPivot);
                wall->MoveSelectedObjectsByArrowKeys(along);
                // Old and new positions are paired by index; the second bound guards the read of
                // before should the wall's list have grown.
                for (qsizetype j = 0; j < wall->ShapesOnWall.size() && j < qsizetype(before.size()); ++j) {
                    const TBaseShape *object = wall->ShapesOnWall[j];
                    // Objects that stayed where they were get no entry. The stored value leads
                    // back: from 2.0 to 2.5 it is -0.5.
                    if (object->FDistToPivot != before[std::size_t(j)])
                        FUndoRedoStack->Push(caption, uaMOVEWALLOBJECT,
                            before[std::size_t(j)] - object->FDistToPivot, 0, 0, 0, QString(),
                            QString(), nullptr, object->FGUID, nullptr, 0, TScaleInfoEntry());
                }
            }
        }
        SetDocumentModified(true);
        UpdateDynamicGroup();
        Paint();
    }
    // Called once after the whole step and outside the undo group, followed by the event, so the
    // handler sees the finished state.
    NotePlanChanged();
    if (OnAfterShapesModified)
        OnAfterShapesModified(this);
}

// Every shape turns about its own centre point and not about a common one, so the arrangement of
// the selection stays. The centre is read just before each shape's turn, and shapes that are not
// modifiable are left out.
void TZokCad::rotateSelectedEachAboutItsCentre(double AAngle)
{
    const TUndoGroupScope group(*FUndoRedoStack);
    const TArrMyShapes shapes = Shapes;
    for (TBaseShape *shape : shapes)
        if (shape->Selected() && shape->IsModifiable())
            RotateShape(shape, shape->GetCenterPoint(), AAngle);
    SetDocumentModified(true);
    UpdateDynamicGroup();
    Paint();
}

void TZokCad::RotateSelectedShapesByArrow(TShiftState Shift, bool Positiv)
{
    // Shift makes the step 45 instead of 1; Positiv only decides the sign.
    const double angle = (Shift & ssShift) ? 45 : 1;
    rotateSelectedEachAboutItsCentre(Positiv ? angle : -angle);
    NotePlanChanged();
    if (OnAfterShapesModified)
        OnAfterShapesModified(this);
}

// The same turn by a free angle, but without the NotePlanChanged call and the event that the arrow
// version adds.
void TZokCad::RotateSelectedShapes(double AAngleChange)
{
    rotateSelectedEachAboutItsCentre(AAngleChange);
}

// The selected shape with the lowest SelectedID is the reference and stays where it is; the other
// modifiable selected shapes are moved to it.
void TZokCad::AlignSelectedShapes(TAlignShapeMode alMode)
{
    const TBaseShape *reference = nullptr;
    for (const TBaseShape *s : std::as_const(Shapes)) {
        // The reference itself need not be modifiable, since it is not moved. Among equal IDs the
        // first in the list stays.
        if (s->Selected() && s->SelectedID() < 1000000
            && (!reference || s->SelectedID() < reference->SelectedID()))
            reference = s;
    }
    if (!reference)
        return;
    // The reference's edges and centre are read once before the first move, so every shape is
    // aligned to the same values.
    const TMyPoint rtl = reference->GetTopLeft(), rrb = reference->GetRightBottom();
    const int referenceID = reference->SelectedID();
    // The sum is formed in double, so the centre is not rounded to a Single on the way: edges at 2
    // and 6 give 4.
    const double rcx = (double(rtl.X) + rrb.X) / 2, rcy = (double(rtl.Y) + rrb.Y) / 2;

    const TUndoGroupScope group(*FUndoRedoStack);
    const TArrMyShapes shapes = Shapes;
    for (TBaseShape *shape : shapes) {
        // Leaves out the reference itself and whatever shares its ID.
        if (!shape->Selected() || !shape->IsModifiable() || shape->SelectedID() <= referenceID)
            continue;
        const TMyPoint tl = shape->GetTopLeft(), rb = shape->GetRightBottom();
        const double cx = (double(tl.X) + rb.X) / 2, cy = (double(tl.Y) + rb.Y) / 2;
        // The shift is the reference's value minus the shape's own: a reference with its left edge
        // at 2 and a shape with its left edge at 5 give dx = -3. An axis the mode does not name
        // keeps 0.
        double dx = 0, dy = 0;
        switch (alMode) {
        case asmLeft:
            dx = double(rtl.X) - tl.X;
            break;
        case asmRight:
            dx = double(rrb.X) - rb.X;
            break;
        case asmTop:
            dy = double(rtl.Y) - tl.Y;
            break;
        case asmBottom:
            dy = double(rrb.Y) - rb.Y;
            break;
        // Brings the centres to the same X and leaves Y alone; the vertical mode does the reverse.
        case asmHorizontalCentered:
            dx = rcx - cx;
            break;
        case asmVerticalCentered:
            dy = rcy - cy;
            break;
        case asmCenter:
            dx = rcx - cx;
            dy = rcy - cy;
            break;
        }
        MoveShape(shape, dx, dy);
    }
    SetDocumentModified(true);
    UpdateDynamicGroup();
}

// Swaps the layer with its neighbour in the list; up means towards index 0. An unknown GUID
// changes nothing and does not mark the document as modified.
void TZokCad::MoveLayer(const QString &ALayerGUID, TLayerMoveDirection ADirection)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i < Layers.size(); ++i) {
        if (Layers[i]->GUID == ALayerGUID) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return;
    // The first layer moved up gives -1 and the last moved down gives Layers.size(); both are
    // caught below.
    const qsizetype to = ADirection == layerMoveUp ? at - 1 : at + 1;
    if (to < 0 || to >= Layers.size())
        return;
    Layers.swapItemsAt(at, to);
    // No undo kind names a reorder; the document still has to be saved with it.
    SetDocumentModified(true);
}

// The shapes take over the layer's GUID, not a pointer, and their colour mode is set to
// cmLAYERDefinesColor along with it.
void TZokCad::AssignSelectedShapesToLayer(const TLayer &ALayer)
{
    for (TBaseShape *shape : std::as_const(Shapes)) {
        if (!shape->Selected())
            continue;
        assignLayerDeep(shape, ALayer.GUID, cmLAYERDefinesColor);
        // Stands inside the loop, so the document counts as modified only if a shape was really
        // selected.
        SetDocumentModified(true);
    }
    // Runs even when no shape was selected.
    EndUpdateLayers();
}

// Records the values the layer has at the time of the call, so it must be called before the
// properties are changed; afterwards it would store the new ones.
void TZokCad::LayerPrepareChangesForUndo(const TLayer *ALayer)
{
    if (!ALayer)
        return;
    const auto digit = [](bool b) { return b ? QLatin1Char('1') : QLatin1Char('0'); };
    // The order visible, frozen, locked is fixed for whoever reads the entry: a visible, unfrozen,
    // locked layer gives 101.
    const QString flags
        = QString(digit(ALayer->Visible)) + digit(ALayer->Frozen) + digit(ALayer->Locked);
    // The general undo record is filled with layer data here. The flags travel in the argument
    // where the other entries pass a shape's GUID, and the two colours go as doubles with the two
    // colour indices in the scale entry. The reader has to take them out in the same order.
    FUndoRedoStack->Push(GetLangText(QStringLiteral("layeraendern"), QString()), uaCHANGELAYERPROP,
        ALayer->LineWidth, 0, 0, 0, ALayer->GUID, ALayer->Name, nullptr, flags, nullptr, 0,
        ScaleInfoEntry(double(ALayer->Brush.Color), double(ALayer->Pen.Color),
            ALayer->BrushColorIndex, ALayer->ColorIndex));
}

// Builds one fill object from copies of the selected shapes; the originals stay in the plan
// untouched.
void TZokCad::CreateHatchFromSelected()
{
    // Until addShapeOwned takes it over, the new object belongs to this pointer and is freed on
    // every early return.
    std::unique_ptr<TBaseShape> made(NewShape(soHatch));
    auto *hatch = dynamic_cast<THatch *>(made.get());
    if (!hatch)
        return;
    for (const TBaseShape *shape : std::as_const(Shapes)) {
        if (!shape->Selected())
            continue;
        // Each selected shape opens a path of its own, so that the outlines are not joined into
        // one.
        hatch->AddPath();
        // Texts, groups and other fill objects are not copied into a path.
        if (dynamic_cast<const TTextObject *>(shape) || dynamic_cast<const TGroupedObject *>(shape)
            || dynamic_cast<const THatch *>(shape))
            continue;
        std::unique_ptr<TBaseShape> copy(NewShape(GetShapeType(shape)));
        if (!copy)
            continue;
        copy->Assign(shape);
        // The copy's ownership passes to the fill object here.
        hatch->AddShape(copy.release());
    }
    if (hatch->Paths().isEmpty())
        return;
    // The raw pointer hatch still names the object after the move and is used below for its GUID;
    // made is empty from here on.
    addShapeOwned(std::move(made));
    FUndoRedoStack->Push(GetLangText(QStringLiteral("objekterzeugen"), QString()), uaCREATESHAPE, 0,
        0, 0, 0, QString(), QString(), nullptr, hatch->FGUID, nullptr, 0, TScaleInfoEntry());
}

void TZokCad::CreateShapesFromHatchSelected()
{
    if (!Shapes.isEmpty()) {
        // addShapeOwned adds to Shapes inside the loop. Walking a copy keeps the iteration valid
        // and leaves the newly made shapes out of it.
        const TArrMyShapes shapes = Shapes;
        for (const TBaseShape *shape : shapes) {
            const auto *hatch = dynamic_cast<const THatch *>(shape);
            if (!hatch || !hatch->Selected())
                continue;
            for (const TArrMyShapes &path : hatch->Paths())
                for (const TBaseShape *part : path) {
                    // Every part of every path becomes a separate plan shape. It is a copy, so the
                    // fill object keeps its own parts and stays in the plan.
                    std::unique_ptr<TBaseShape> copy(NewShape(GetShapeType(part)));
                    if (!copy)
                        continue;
                    copy->Assign(part);
                    addShapeOwned(std::move(copy));
                }
        }
    }
    Repaint();
}

void TZokCad::CreateRoomType(
    TWallSet *AWallSet, const TMyPoint &ATopLeft, double AWidth, double AHeight)
{
    const TPlanChangeNote planChange { *this };
    if (!AWallSet)
        return;
    // The corners run round the rectangle and the first is repeated, so that wall i goes from
    // corner i to corner i + 1 without a special case for the last. Top left (1, 2), width 4 and
    // height 3 give (1, 2), (5, 2), (5, 5), (1, 5), (1, 2).
    const double x = ATopLeft.X, y = ATopLeft.Y;
    const double corners[5][2] = { { x, y }, { x + AWidth, y }, { x + AWidth, y + AHeight },
        { x, y + AHeight }, { x, y } };
    for (int i = 0; i < 4; ++i) {
        auto wall = std::unique_ptr<TWall>(NewShapeObject<TWall>(AWallSet->Owner()));
        // Neighbouring walls narrow the same double to a Single, so the end of one equals the
        // start of the next exactly, and the fourth closes on the first.
        wall->AddPoint(MyPoint(ToSingle(corners[i][0]), ToSingle(corners[i][1])));
        wall->AddPoint(MyPoint(ToSingle(corners[i + 1][0]), ToSingle(corners[i + 1][1])));
        // The wall set takes over the wall with this call.
        AWallSet->AddWall(wall.release(), false);
    }
}

void TZokCad::DoLastOperation()
{
    // The working shapes of the current operation are dropped before the mode changes, so the
    // repeated tool starts without them.
    ClearOperationShapes();
    SetOperationMode(FLastOperationMode);
    Repaint();
}

} // namespace plan
