// The end of a drawing gesture: the shape being drawn becomes a plan shape (or joins the wall
// sets it was drawn onto), and the lasso selects what lies inside it.
#include "plan/document/ZokCad.h"
#include "plan/document/ZokDynamicGroup.h"

#include "plan/shapes/Arc.h"
#include "plan/shapes/Arrow.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/Dimension.h"
#include "plan/shapes/DimensionRoom.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/EscapeRoute.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/NoteObject.h"
#include "plan/shapes/PatternGrid.h"
#include "plan/shapes/PolyAngle.h"
#include "plan/shapes/PolyLine.h"
#include "plan/shapes/Polygon.h"
#include "plan/shapes/Rectangle.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/TextObject.h"
#include "plan/shapes/Tubular.h"
#include "plan/shapes/Wall.h"

#include <vector>

namespace plan {

namespace {

// The kinds that are not worth keeping when they come out without any extent; texts,
// pictures, doors and the like are kept as they are.
bool droppedWhenEmpty(const TBaseShape *s)
{
    return dynamic_cast<const TPolyLinie *>(s) || dynamic_cast<const TEllipse *>(s)
        || dynamic_cast<const TRectangle *>(s) || dynamic_cast<const TPolygon *>(s)
        || dynamic_cast<const TPolyAngle *>(s) || dynamic_cast<const TTubular *>(s)
        || dynamic_cast<const TBezier *>(s) || dynamic_cast<const TDimension *>(s)
        || dynamic_cast<const TWallSet *>(s) || dynamic_cast<const TDimensionRoom *>(s)
        || dynamic_cast<const TStair *>(s) || dynamic_cast<const TEscapeArea *>(s)
        || dynamic_cast<const TArrow *>(s) || dynamic_cast<const TPatternGrid *>(s);
}

} // namespace

void TZokCad::FinishCreatingShape()
{
    const TOperationMode mode = FOperationMode;
    OrthoWallSetGUID.clear();
    if (FCreatingShape) {
        FWallCreateSnapPts.clear();
        FWallSnapRays.clear();
        bool keep = true;
        const TMyPoint tl = FCreatingShape->GetTopLeft();
        const TMyPoint rb = FCreatingShape->GetRightBottom();
        // A shape without points has no extent either: its bounds come out reversed.
        const bool reversed = tl.X > rb.X && tl.Y > rb.Y;
        if (((tl.X == rb.X && tl.Y == rb.Y) || reversed) && droppedWhenEmpty(FCreatingShape.get()))
            keep = false;
        if (auto *set = dynamic_cast<TWallSet *>(FCreatingShape.get())) {
            keep = keep && !set->Walls.isEmpty();
            auto *attachTo = AttachWallSetGUID.isEmpty()
                ? nullptr
                : dynamic_cast<TWallSet *>(GetShapeByGUID(AttachWallSetGUID));
            if (attachTo) {
                if (!set->Walls.isEmpty())
                    finishWallChain(*set, attachTo);
                FCreatingShape.reset();
                keep = false;
            } else if (keep && finishWallChain(*set, nullptr)) {
                keep = false;
            }
        }
        if (keep)
            finishAsNewShape();
        FTriggerVisibilityCheck = true;
    }
    if (mode == omCreateMarkerLine2) {
        CreateMarkerLines(FSnapPt);
        ClearOperationShapes();
        SetOperationMode(omSelecting);
        FCreateMarkerLinePoints.clear();
    }
    // Leaving the tool frees a shape that was dropped; entering it again makes a new one.
    SetOperationMode(omSelecting);
    if (!FSetSelectingAfterCreatingShapes)
        SetOperationMode(mode);
    UpdateDynamicGroup();
    Repaint();
}

bool TZokCad::finishWallChain(TWallSet &ANewSet, TWallSet *AAttachTo)
{
    // The merge target is a set the mouse moves found; it is taken only while it is still
    // one of the plan's.
    TWallSet *target = ANewSet.FMergeToWallSet;
    if (target && !Shapes.contains(target))
        target = nullptr;
    if (!AAttachTo && !target)
        return false;
    const QString caption = GetLangText(QString::fromUtf8("veränderungwand"), QString());
    const auto record = [&](TBaseShape *ABefore, const QString &AGUID) {
        FUndoRedoStack->Push(caption, uaMODIFYWALLSET, 0, 0, 0, 0, QString(), QString(), ABefore,
            AGUID, nullptr, 0, GetEmptyScaleInfo());
    };
    const TUndoGroupScope step(*FUndoRedoStack);
    TWallSet *merged = &ANewSet;
    if (AAttachTo) {
        record(AAttachTo, AAttachTo->FGUID);
        AAttachTo->AddWallSet(AttachWallSetBefore, &ANewSet, false);
        merged = AAttachTo;
        SetDocumentModified(true);
    }
    if (target) {
        // The target's state is recorded only when the merge changed it.
        const std::unique_ptr<TBaseShape> before = copyOfShape(target);
        if (MergeWalls(target, merged)) {
            record(before.get(), target->FGUID);
            SetDocumentModified(true);
            if (AAttachTo)
                DeleteShape(AAttachTo->FGUID);
            return true;
        }
    }
    return AAttachTo != nullptr;
}

void TZokCad::finishAsNewShape()
{
    const std::unique_ptr<TBaseShape> drawn(FCreatingShape.release());
    std::unique_ptr<TBaseShape> made(NewShape(GetShapeType(drawn.get())));
    if (!made)
        return;
    made->Assign(drawn.get());
    SetDocumentModified(true);
    FUndoRedoStack->Push(GetLangText(QStringLiteral("objekterzeugen"), QString()), uaCREATESHAPE, 0,
        0, 0, 0, QString(), QString(), nullptr, made->FGUID, nullptr, 0, GetEmptyScaleInfo());
    // A double click ends a line on the point it already has.
    TArrMyPoint &pts = made->Points;
    if (!dynamic_cast<TBezier *>(made.get()) && !dynamic_cast<TArc *>(made.get()) && pts.size() > 1
        && pts.at(pts.size() - 1).X == pts.at(pts.size() - 2).X
        && pts.at(pts.size() - 1).Y == pts.at(pts.size() - 2).Y)
        pts.removeLast();

    TBaseShape *shape = made.get();
    addShapeOwned(std::move(made));
    if (auto *polyAngle = dynamic_cast<TPolyAngle *>(shape))
        polyAngle->Construct();
    if (auto *text = dynamic_cast<TTextObject *>(shape)) {
        text->FOriginRatio = FRatio;
        if (FOperationMode == omTextObject && OnAfterInsertNewTextObject) {
            TInsertedShapeSender sender(shape);
            OnAfterInsertNewTextObject(&sender);
        }
    }
    if (dynamic_cast<TNoteObject *>(shape))
        ShowNote(shape);
    if (OnAfterInsertObject) {
        TInsertedShapeSender sender(shape);
        OnAfterInsertObject(&sender);
    }
    if (auto *arc = dynamic_cast<TArc *>(shape))
        arc->Construct();
    if (auto *set = dynamic_cast<TWallSet *>(shape))
        set->RemoveLastWallIfDouble();
    if (auto *room = dynamic_cast<TDimensionRoom *>(shape)) {
        room->FLabel = GetLangText(QStringLiteral("raum"), QStringLiteral("Raum ("))
            + QString::number(CountDimensionRooms()) + QLatin1Char(')');
        SendToBack(room);
    }
    if ((dynamic_cast<TEscapeArea *>(shape) || dynamic_cast<TEscapeRoute *>(shape))
        && EscapeRouteSendBackAfterCreate)
        SendToBack(shape);
    DeselectAll();
    shape->SetSelected(true);
}

void TZokCad::FinishSELECTINGPOLY(const TMySPoint &ACurPt, bool AShiftPressed)
{
    if (ACurPt.X != -1 && ACurPt.Y != -1)
        SelectPoints.append(ACurPt);
    if (SelectPoints.size() > 2) {
        struct Hold
        {
            TZokCad &Cad;
            ~Hold() { Cad.FSelectionEventMutex = false; }
        } hold { *this };
        FSelectionEventMutex = true;
        QList<TPoint> corners;
        SPointsToScreen(SelectPoints, 0, corners);
        // The lasso as a closed path, so that it crosses itself as drawn.
        platform::canvas::TCanvas pathCanvas;
        pathCanvas.BeginPath();
        pathCanvas.MoveTo(corners.first().x(), corners.first().y());
        pathCanvas.PolylineTo(corners);
        pathCanvas.LineTo(corners.first().x(), corners.first().y());
        pathCanvas.CloseFigure();
        pathCanvas.EndPath();
        pathCanvas.FlattenPath();
        const platform::canvas::TRegion region = pathCanvas.PathToRegion();
        // One pass over the shapes deselects each (but with Shift), tests it and measures the
        // frame's part of it while its points are at hand. The deselection's event has to see
        // nothing selected, so without Shift the lasso's shapes are selected after it, from
        // the list this pass makes.
        std::vector<TLassoShape> taken = std::move(FLassoShapes);
        taken.clear();
        FDynamicGroup->BeginSpan();
        const auto take = [this](const TLassoShape &t) {
            if (t.Inside)
                t.Shape->SetSelected(true);
            if (t.Spans && t.Shape->FSelected)
                FDynamicGroup->SpanBounds(t.TopLeft, t.RightBottom, t.Shape->FCanRotate);
        };
        const int numberBefore = FSelectedIDCtr;
        TSelectionWalkClass walkClass;
        for (TBaseShape *shape : std::as_const(Shapes)) {
            if (AShiftPressed)
                walkClass.Take(*shape);
            else
                deselectInWalk(*shape, walkClass);
            const bool inside
                = shape->FPreCalcActive && insideSelectionRegion(shape, walkClass.Kind, region);
            // A shape that stays selected (one that cannot be deselected, or with Shift) is
            // part of the frame too.
            if (!inside && !shape->FSelected)
                continue;
            TLassoShape t { shape, {}, {}, walkClass.Kind != soNoteObject, inside };
            if (t.Spans) {
                t.TopLeft = shape->GetTopLeft();
                t.RightBottom = shape->GetRightBottom();
            }
            if (AShiftPressed)
                take(t);
            else
                taken.push_back(t);
        }
        if (!AShiftPressed) {
            // DeselectAll's end; a handler of its event that selected shapes (and so drew
            // selection numbers) gets them in the frame by a span over the selection.
            endDeselectAll();
            const bool selectedByHandler = FSelectedIDCtr != numberBefore;
            LastOperationMarkShape = nullptr;
            FSelectedIDCtr = 0;
            FSelectionEventMutex = true;
            for (const TLassoShape &t : taken)
                take(t);
            if (selectedByHandler)
                FDynamicGroup->UpdateFromSelection();
            else
                FDynamicGroup->EndSpan();
        } else {
            FDynamicGroup->EndSpan();
        }
        taken.clear();
        FLassoShapes = std::move(taken);
        FSelectionEventMutex = false;
        if (OnSelectionChanged)
            OnSelectionChanged(this);
    }
    SelectPoints.clear();
    SetOperationMode(omSelecting);
    UpdateDynamicGroup();
    Repaint();
}

bool TZokCad::IsInsideSelectionRegion(
    const TBaseShape *AShape, const platform::canvas::TRegion &ARegion) const
{
    return insideSelectionRegion(AShape, GetShapeType(AShape), ARegion);
}

bool TZokCad::insideSelectionRegion(const TBaseShape *AShape, TShapeObject AKind,
    const platform::canvas::TRegion &ARegion) const
{
    bool outside = false;
    bool inside = false;
    // The pixels as PointsToScreen and SPointsToScreen give them, one at a time.
    const auto visit = [&](const auto &APoints) {
        for (const auto &p : APoints) {
            const TPoint pixel = MyPointToPoint(DrawPointFromLogical(p));
            if (!ARegion.PtInRegion(pixel.x(), pixel.y())) {
                outside = true;
                return;
            }
            inside = true;
        }
    };
    visit(AShape->Points);
    visit(AShape->HelpPoints);
    // The kind is looked up once instead of a cast per kind: the lasso asks for every shape.
    const TShapeObject kind = AKind;
    if (kind == soHatch) {
        for (const TArrMyShapes &path : static_cast<const THatch *>(AShape)->Paths()) {
            for (const TBaseShape *part : path) {
                if (!IsInsideSelectionRegion(part, ARegion)) {
                    outside = true;
                    break;
                }
                inside = true;
            }
        }
    }
    const TArrMyShapes *children = nullptr;
    if (kind == soGroup)
        children = &static_cast<const TGroupedObject *>(AShape)->Childs();
    else if (kind == soContainer)
        children = &static_cast<const TContainerObject *>(AShape)->Childs();
    if (children) {
        for (const TBaseShape *child : *children) {
            if (!IsInsideSelectionRegion(child, ARegion)) {
                outside = true;
                break;
            }
            inside = true;
        }
    }
    return inside && !outside;
}

} // namespace plan
