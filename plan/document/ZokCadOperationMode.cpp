// Entering a tool: the mode switch with each tool's set-up, the pointer, the repaint hook and
// the hover over a selected shape's handles.
#include "plan/document/ZokCad.h"

#include "plan/document/ZokDynamicGroup.h"
#include "plan/shapes/Door.h"
#include "plan/shapes/RevisionCloud.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/Window.h"

namespace plan {

namespace {

// Switches the control from one tool to the next and picks the handle tool under the mouse.
// SetOperationMode drops what belonged to the old tool, stores and reports the new mode and clears
// the shared input state; only then does setUpOperationMode choose pointer, keyboard mode and
// creating shape from the mode tables and fill in the tool's own values. That order lets a tool
// override what the general reset has just written. CheckOperationMarkHover goes through the same
// switch to enter scaling, rotating and group switching. The point (-1, -1) is the start value of
// the tools' reference points.
const TMyPoint unset = MyPoint(-1, -1);

// The class of the empty shape that a tool draws, soBaseObject for tools without one (wall
// objects and the wall sets of the wall tools are set up apart).
TShapeObject creatingShapeOf(TOperationMode V)
{
    // soBaseObject means two things to the callers: setUpOperationMode creates no shape for it,
    // and takesDefaultCursor keeps the pointer by default. A mode added here therefore also
    // changes its pointer unless it is listed there.
    switch (V) {
    case omPolyLine:
        return soPolyLine;
    case omPolygon:
        return soPolygon;
    case omCircle:
    case omEllipse:
    case omCircle2:
    case omCircle3:
        return soEllipse;
    case omRectangle:
        return soRectangle;
    case omPolyangle:
        return soPolyangle;
    case omArc:
        return soArc;
    case omTubular:
        return soTubular;
    case omBezier:
        return soBezier;
    case omTextObject:
        return soText;
    case omGraphic:
        return soGraphic;
    case omWall:
    case omWallMode1:
    case omRoom_Type1:
    case omCreateOrthoWall:
    case omExtrudeEdge:
    case omRoundEdge:
        return soWallset;
    case omStair:
    case omSimpleStair:
    case omLStair:
    case omUStair:
    case omSpiralStair:
        return soStair;
    case omDimension:
        return soDimension;
    case omDimensionRoom:
    case omDimensionRoomRect:
        return soDimRoom;
    case omEscapeArea:
    case omEscapeAreaPoly:
        return soEscape;
    case omArrow:
        return soArrow;
    case omPatternGridPoly:
    case omPatternGrid:
        return soPatternGrid;
    case omChairs:
        return soChairs;
    case omTable:
        return soTable;
    case omFence:
        return soFence;
    case omDirectionArrow:
        return soDirectionArrow;
    case omEscapeRoute:
    case omEscapeRouteCircular:
        return soEscapeRoute;
    case omScaleRuler:
        return soScaleRuler;
    case omCurvedPolygon:
        return soCurvedPolygon;
    case omEnhGrapic:
        return soEnhGraphic;
    case omRevisionCloud:
    case omRevisionCloudRect:
    case omRevisionCloudCircular:
        return soRevisionCloud;
    case omXRef:
        return soXRef;
    case omNoteObject:
        return soNoteObject;
    case omFireBrigadeAccessCurve:
        return soFireBrigadeAccessCurve;
    default:
        return soBaseObject;
    }
}

// The tools whose keyboard input starts in the control's keyboard input mode.
bool copiesKeyboardMode(TOperationMode V)
{
    // A mode missing here keeps what SetOperationMode left, 0 or a surviving 5, unless its own
    // set-up writes another value.
    switch (V) {
    case omPolyLine:
    case omPolygon:
    case omCircle:
    case omEllipse:
    case omCircle2:
    case omCircle3:
    case omRectangle:
    case omPolyangle:
    case omArc:
    case omTubular:
    case omTextObject:
    case omGraphic:
    case omWall:
    case omWallMode1:
    case omRoom_Type1:
    case omPatternGridPoly:
    case omPatternGrid:
    case omFence:
    case omDirectionArrow:
    case omEscapeRoute:
    case omEscapeRouteCircular:
    case omRevisionCloud:
    case omRevisionCloudRect:
    case omRevisionCloudCircular:
    case omXRef:
    case omNoteObject:
        return true;
    default:
        return false;
    }
}

// The tools that show the default pointer when entered (the others keep it, but for the
// panning tool's hand).
bool takesDefaultCursor(TOperationMode V)
{
    switch (V) {
    case omSelectingPOLY:
    case omMeasureLine:
    case omMeasureAngle:
    case omPasteShapesFromClipboardWallObject:
    // Has to be listed: it creates a wall set, so the default branch would answer true.
    case omCreateOrthoWall:
    case omPanningExtern:
    case omSetRatioByDistance:
    case omMultiCopyLinear:
    case omMultiCopyMatrix:
    case omMultiCopyRadial:
        return false;
    case omCutWall:
    case omCloneObject:
    case omCloneObjectOrtho:
    case omPlaceObjectOnWall:
    case omDoor:
    case omWindow:
        return true;
    default:
        return creatingShapeOf(V) != soBaseObject;
    }
}

} // namespace

bool TZokCad::IsWallModifyingMode(TOperationMode AMode)
{
    switch (AMode) {
    case omWall:
    case omWallMode1:
    case omRoom_Type1:
    case omPasteShapesFromClipboardWallObject:
    case omPlaceObjectOnWall:
    case omDoor:
    case omWindow:
    case omMoveObjectOnWall:
    case omCutWall:
    case omCreateOrthoWall:
    case omExtrudeEdge:
    case omRoundEdge:
        return true;
    default:
        return false;
    }
}

void TZokCad::SetCursor(TCursor Value)
{
    if (FCursor == Value)
        return;
    FCursor = Value;
    if (OnCursorChanged)
        OnCursorChanged();
}

void TZokCad::Repaint()
{
    if (OnRepaint)
        OnRepaint();
}

void TZokCad::showHint(const QString &AHint)
{
    if (OnSetHintMessage)
        OnSetHintMessage(this, AHint);
}

// Entering the current mode again is no empty call: the input state is cleared and the tool is set
// up afresh, and only the report of a mode change is left out.
void TZokCad::SetOperationMode(TOperationMode V)
{
    const TOperationMode old = FOperationMode;
    const bool selection = IsSelectionMode(V);
    // 1. An unfinished shape goes with the tool it was drawn in.
    if (V != old || selection)
        FCreatingShape.reset();
    // 2. Notes close, but for selecting and moving.
    if (!selection && V != omMoveShape)
        ShowNote(nullptr);
    // 3. The last tool.
    if (StoreLastAction && V != old && !selection && IsCreationMode(V)) {
        FLastOperationMode = V;
        if (OnUpdateLastAction)
            OnUpdateLastAction(this);
    }
    // 4. The new mode, reported once per change.
    FOperationMode = V;
    // The handler already reads the new mode, but the creating shape and the tool's values are not
    // set up until the end of this method.
    if (V != old && OnOperationModeChanged)
        OnOperationModeChanged(this);
    // 5-9. The working state of the tools.
    FWallCreateSnapPts.clear();
    FWallSnapRays.clear();
    // Mode 5 survives the switch together with the typed X and Y; a tool listed in
    // copiesKeyboardMode still replaces the mode itself later.
    if (CurKeyboardInputMode != 5) {
        CurKeyboardInputMode = 0;
        KeyInpX.clear();
        KeyInpY.clear();
        CurrKeyInp.clear();
    }
    // (0, 0) counts as no click: CreateOperationShapes then takes a selected shape's centre as the
    // base point of a clone.
    LastClickedPoint.X = 0;
    LastClickedPoint.Y = 0;
    // CreateOperationShapes works this corner out for these two modes, so it is kept when they are
    // entered.
    if (V != omMoveShape && V != omPasteShapesFromClipboard) {
        moveInitPtTopLeft.X = -1;
        moveInitPtTopLeft.Y = -1;
    }
    if (V != omMultiCopyLinear && V != omMultiCopyMatrix && V != omMultiCopyRadial)
        MultiCopyInfo.Activ = 0;
    // 10. See-through walls.
    if (!(DrawTransparentWallsWhenClicked && LastSelectedShapeType == soWallset))
        FDrawWallsSemiTransparentMUTEX = false;
    // Comes after the clearing above, which would otherwise undo it at once.
    if (DrawTransparentWallsWhenModifyWalls && IsWallModifyingMode(V)) {
        FDrawWallsSemiTransparentMUTEX = true;
        Repaint();
    }
    // 11. The tool's own set-up.
    setUpOperationMode(V);
}

// Pointer, keyboard mode and shape are set before the switch, so that a case can replace them:
// omWall can turn the copied keyboard mode into 5, and omPanningExtern changes the pointer to the
// hand.
void TZokCad::setUpOperationMode(TOperationMode V)
{
    // A hidden pointer belongs to the tool that hid it.
    if (takesDefaultCursor(V) || FCursor == crNone)
        SetCursor(crDefault);
    if (copiesKeyboardMode(V))
        CurKeyboardInputMode = KeyboardInputMode;
    const TShapeObject kind = creatingShapeOf(V);
    if (kind != soBaseObject)
        FCreatingShape.reset(NewShape(kind));

    switch (V) {
    case omSelectingPOLY:
    case omMeasureLine:
    case omMeasureAngle:
        SelectPoints.clear();
        break;
    case omWall:
    case omWallMode1:
    case omRoom_Type1: {
        AttachWallSetGUID.clear();
        EckeRefPt1 = unset;
        EckeRefPt2 = unset;
        auto *set = dynamic_cast<TWallSet *>(FCreatingShape.get());
        if (set && DefaultWallOptions.UseOptions)
            set->FDickeToUse = DefaultWallOptions.Width;
        // Stands after the default options, so omWallMode1 gets this thickness even when a default
        // width is in use.
        if (set && V == omWallMode1) {
            set->FDickeToUse = 0.0001;
            set->FTemp = 0;
        }
        // omWallMode1 shares this case but gets neither mode 5 nor the hint; omRoom_Type1 gets the
        // hint and keeps the copied keyboard mode.
        if (EnhancedWallCreationMode && CanUseWallCreationMode()
            && (V == omWall || V == omRoom_Type1)) {
            if (V == omWall)
                CurKeyboardInputMode = 5;
            showHint(QStringLiteral("Drücken Sie die [W]-Taste, um den Wanderstellungsmodus "
                                    "(Innen, Mitte, Außen) zu wechseln."));
        }
        break;
    }
    case omStair:
    case omSimpleStair:
    case omLStair:
    case omUStair:
    case omSpiralStair: {
        auto *stair = dynamic_cast<TStair *>(FCreatingShape.get());
        if (!stair)
            break;
        stair->FTemp = 0;
        if (V == omSpiralStair)
            showHint(GetLangText(QStringLiteral("spiralstairmsg1"), QString()));
        const TDefaultStairwayOptions &o = DefaultStairwayOptions;
        // Without the options the stair keeps the values it got from NewShape.
        if (o.UseOptions) {
            stair->FPodest = o.Podest;
            stair->FStufenBreite = o.Breite;
            stair->FStufenAuftritt = o.Auftritt;
            stair->FStufenSteigung = o.Steigung;
            stair->FBanisterLeft = o.BanisterLeft;
            stair->FBanisterRight = o.BanisterRight;
            stair->FBanisterWidth = o.BanisterWidth;
        }
        break;
    }
    case omPasteShapesFromClipboardWallObject:
        // With no object waiting, the creating shape is left alone. Otherwise it becomes a
        // separate shape filled from FNextWallObject, which itself stays in place for the next
        // insertion.
        if (FNextWallObject) {
            FCreatingShape.reset(NewShape(GetShapeType(FNextWallObject)));
            if (FCreatingShape)
                FCreatingShape->Assign(FNextWallObject);
        }
        break;
    case omPlaceObjectOnWall:
    case omDoor:
    case omWindow: {
        // omWindow and omDoor build a template, hand it to SetObjectOnWallToInsert and free it at
        // the end of the branch; omPlaceObjectOnWall skips both and relies on an object set
        // earlier. All three then fill the creating shape from FNextWallObject below.
        if (V == omWindow) {
            showHint(GetLangText(QStringLiteral("fensternuraufwand"), QString()));
            const TDefaultWindowOptions &o = DefaultWindowOptions;
            std::unique_ptr<TWindow> w(dynamic_cast<TWindow *>(NewShape(soWindow)));
            const double width = o.UseOptions ? o.Breite : 1.0;
            w->FLaenge = width;
            // The two points must span the same width as FLaenge: without options that is (0, 0)
            // to (1, 0). Clearing first leaves exactly these two.
            w->Points.clear();
            w->AddPoint(MyPoint(0, 0));
            w->AddPoint(MyPoint(float(width), 0));
            w->FHoehe = o.UseOptions ? o.Hoehe : 1.25;
            w->FBRH = o.UseOptions ? o.BRH : 0.75;
            w->FRahmenDicke = o.UseOptions ? o.RahmenDicke : 0.05;
            w->FAbstandInnen = o.UseOptions ? o.AbstandInnen : 0.0;
            w->FWindowAlignMode = o.UseOptions ? o.WindowAlignMode : wamCenter;
            w->FMirrored = o.UseOptions ? o.Mirrored : false;
            SetObjectOnWallToInsert(w.get(), MyPoint(0, 0));
        } else if (V == omDoor) {
            const TDefaultDoorOptions &o = DefaultDoorOptions;
            std::unique_ptr<TDoor> d(dynamic_cast<TDoor *>(NewShape(soDoor)));
            const double width = o.UseOptions ? o.Breite : 1.0;
            d->FLaenge = width;
            d->Points.clear();
            d->AddPoint(MyPoint(0, 0));
            d->AddPoint(MyPoint(float(width), 0));
            d->FHoehe = o.UseOptions ? o.Hoehe : 2.2;
            d->FDoorViewStyle = o.UseOptions ? o.Style : dvwFluegel;
            d->FRichtung = o.UseOptions ? o.Richtung : false;
            d->FMirrored = o.UseOptions ? o.Mirrored : false;
            SetObjectOnWallToInsert(d.get(), MyPoint(0, 0));
        }
        if (FNextWallObject) {
            FCreatingShape.reset(NewShape(GetShapeType(FNextWallObject)));
            if (FCreatingShape)
                FCreatingShape->Assign(FNextWallObject);
        }
        break;
    }
    case omCutWall:
        CutWallStartGUID.clear();
        CutWallEndGUID.clear();
        CurWallInitialWallSet.clear();
        // -1 stands for a distance not yet chosen, as 0 is a valid one at a wall's start.
        CutWallStartDist = -1.0;
        CutWallEndDist = -1.0;
        break;
    case omCreateOrthoWall:
        // This mode is not in copiesKeyboardMode, so 6 replaces the 0 or 5 left by
        // SetOperationMode.
        CurKeyboardInputMode = 6;
        OrthoWallRef2 = unset;
        OrthoWallRef3 = unset;
        if (auto *set = dynamic_cast<TWallSet *>(FCreatingShape.get());
            set && DefaultWallOptions.UseOptions)
            set->FDickeToUse = DefaultWallOptions.Width;
        break;
    case omExtrudeEdge:
    case omRoundEdge:
        ExtrudeEdgeMode = 0;
        ExtrWall1 = -1;
        ExtrWall2 = -1;
        ExtrWallSetGUID.clear();
        break;
    case omDimensionRoom:
    case omDimensionRoomRect:
        CalcWallIntersections();
        break;
    case omPanningExtern:
        SetCursor(crHandPoint);
        SetPanningMode(pmExtern);
        break;
    case omSetRatioByDistance:
        FHilfPt1 = unset;
        break;
    case omMultiCopyLinear:
    case omMultiCopyMatrix:
    case omMultiCopyRadial:
        // SetOperationMode leaves Activ alone for these modes, so a change from one to another
        // only rewrites Mode: 1 linear, 2 matrix, 3 radial.
        MultiCopyInfo.Activ = 1;
        MultiCopyInfo.Mode = V == omMultiCopyLinear ? 1 : (V == omMultiCopyMatrix ? 2 : 3);
        break;
    case omCloneObject:
    case omCloneObjectOrtho:
        CurKeyboardInputMode = 6;
        break;
    case omRevisionCloud:
    case omRevisionCloudRect:
    case omRevisionCloudCircular:
        if (auto *cloud = dynamic_cast<TRevisionCloud *>(FCreatingShape.get()))
            cloud->RefCreatingMode
                = V == omRevisionCloud ? 0 : (V == omRevisionCloudRect ? 1 : 2);
        break;
    default:
        break;
    }
}

// Returns the first hit in AShape and AMark, nullptr and -1 if there is none, and also changes the
// pointer, NextScaleMode and the operation mode.
void TZokCad::CheckOperationMarkHover(const TMyPoint &APoint, TBaseShape *&AShape, int &AMark)
{
    SetCursor(crDefault);
    AShape = nullptr;
    AMark = -1;
    platform::canvas::TRect hot {};
    TZokDynamicGroup *group = FDynamicGroup.get();
    for (TBaseShape *shape : std::as_const(Shapes)) {
        if (!shape->FSelected || !shape->FPreCalcActive)
            continue;
        // With UseDynamicGroup only the group's handles count; without a group, every shape is
        // passed over here.
        if (UseDynamicGroup && shape != group)
            continue;
        const int mark = shape->CheckMouseIfOverOpMark(APoint, hot);
        if (mark != -1) {
            AShape = shape;
            AMark = mark;
            break;
        }
    }
    // Catches a group that is not in Shapes or that the filter above has dropped.
    if (!AShape && UseDynamicGroup && group) {
        const int mark = group->CheckMouseIfOverOpMark(APoint, hot);
        if (mark != -1) {
            AShape = group;
            AMark = mark;
        }
    }
    // Off the handles, a mode that IsSelectionMode rejects ends in omSelecting; a selection mode
    // is not entered again, which would reset the input state on each call.
    if (AMark == -1) {
        NextScaleMode = -1;
        if (!IsSelectionMode(FOperationMode))
            SetOperationMode(omSelecting);
        return;
    }
    const int h = AMark;
    // Opposite marks differ by 4 and share an arrow: 0 and 4 one diagonal, 1 and 5 the vertical.
    // With ScaleProportional the odd ones keep the default pointer, since they would scale in one
    // direction alone.
    if (h == 0 || h == 4)
        SetCursor(crSizeNWSE);
    else if (h == 2 || h == 6)
        SetCursor(crSizeNESW);
    else if ((h == 1 || h == 5) && !ScaleProportional)
        SetCursor(crSizeNS);
    else if ((h == 3 || h == 7) && !ScaleProportional)
        SetCursor(crSizeWE);
    NextScaleMode = h;
    if (h <= 7)
        SetOperationMode(omPreScale);
    else if (h == 8 && AShape->FCanRotate)
        SetOperationMode(omPreRotate);
    else if (h == 9 && EnableDynamicGroupSwitching && AShape)
        SetOperationMode(omSwitchDynamicGroupMode);
    // Takes back the omPreScale entered just above: mark 3 ends in omSelecting with NextScaleMode
    // -1. The test h < 9 spares mark 9, which is odd but switches groups.
    if (ScaleProportional && h % 2 == 1 && h < 9) {
        NextScaleMode = -1;
        SetOperationMode(omSelecting);
    }
}

} // namespace plan
