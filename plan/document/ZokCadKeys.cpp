// The plan control's keys: every keyboard shortcut of the editor is decided in KeyDown, in a
// fixed order of steps; most of them hand over to the commands. Feedback that a key draws
// goes on the workspace bitmap over the last paint, as a mouse move's does.
#include "plan/document/ZokCad.h"

#include "plan/document/QuickMenu2.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/DirectionArrow.h"
#include "plan/shapes/EscapeRoute.h"
#include "plan/shapes/Fence.h"
#include "plan/shapes/PolyLine.h"
#include "plan/shapes/Polygon.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/Tubular.h"
#include "plan/shapes/Wall.h"

namespace plan {

namespace {

bool isArrowKey(std::uint16_t AKey)
{
    return AKey == TZokCad::VK_LEFT || AKey == TZokCad::VK_UP || AKey == TZokCad::VK_RIGHT
        || AKey == TZokCad::VK_DOWN;
}

bool isMultiCopyMode(TOperationMode AMode)
{
    return AMode == omMultiCopyLinear || AMode == omMultiCopyMatrix || AMode == omMultiCopyRadial;
}

bool isWallDrawingMode(TOperationMode AMode)
{
    return AMode == omWall || AMode == omRoom_Type1 || AMode == omCreateOrthoWall;
}

// The creation modes that Enter finishes.
bool finishesOnReturn(TOperationMode AMode)
{
    switch (AMode) {
    case omPolyLine:
    case omPolygon:
    case omCircle:
    case omEllipse:
    case omRectangle:
    case omPolyangle:
    case omTubular:
    case omBezier:
    case omTextObject:
    case omWall:
    case omRoom_Type1:
    case omStair:
    case omSimpleStair:
    case omLStair:
    case omUStair:
    case omCreateMarkerLine2:
    case omCreateOrthoWall:
    case omDimension:
    case omDimensionRoom:
    case omEscapeArea:
    case omEscapeAreaPoly:
    case omArrow:
    case omPatternGridPoly:
    case omPatternGrid:
    case omChairs:
    case omTable:
    case omFence:
    case omDirectionArrow:
    case omCurvedPolygon:
    case omRevisionCloud:
    case omRevisionCloudRect:
    case omRevisionCloudCircular:
    case omDimensionRoomRect:
    case omFireBrigadeAccessCurve:
        return true;
    default:
        return false;
    }
}

// The kinds whose last point Backspace takes back while they are drawn.
bool dropsLastPoint(const TBaseShape *AShape)
{
    // A dynamic_cast also matches classes derived from these kinds, and a null pointer matches
    // none.
    return dynamic_cast<const TPolyLinie *>(AShape) || dynamic_cast<const TPolygon *>(AShape)
        || dynamic_cast<const TTubular *>(AShape) || dynamic_cast<const TFence *>(AShape)
        || dynamic_cast<const TDirectionArrow *>(AShape) || dynamic_cast<const TWallSet *>(AShape)
        || dynamic_cast<const TEscapeRoute *>(AShape) || dynamic_cast<const TBezier *>(AShape);
}

// The cycle runs centre, upper, lower and back to centre. The lower line leaves the switch by
// break and so reaches the last return, as would a value outside the three.
TMakeParLinesInputMode nextWallInputMode(TMakeParLinesInputMode AMode)
{
    switch (AMode) {
    case TMakeParLinesInputMode::imCenterLine:
        return TMakeParLinesInputMode::imUpperLine;
    case TMakeParLinesInputMode::imUpperLine:
        return TMakeParLinesInputMode::imLowerLine;
    case TMakeParLinesInputMode::imLowerLine:
        break;
    }
    return TMakeParLinesInputMode::imCenterLine;
}

} // namespace

// The steps are not exclusive: one press can pass several of them. Backspace with no typed text,
// for example, first takes back a point and, when CurKeyboardInputMode is above 0, still reaches
// typedInputKey.
void TZokCad::KeyDown(std::uint16_t &Key, TShiftState Shift)
{
    const TPlanChangeNote planChange { *this };
    const bool ctrl = Shift & ssCtrl;
    const bool shift = Shift & ssShift;
    // Stored before the steps run, because returnKey hands FShiftPressed to the lasso.
    FShiftPressed = shift;
    FAltPressed = Shift & ssAlt;

    // While typed text exists, Backspace belongs to that text and no point is removed.
    if (Key == VK_BACK && CurrKeyInp.isEmpty())
        RemoveLastCreationPoint();
    // This dynamic_cast is what permits the unchecked static_cast in spiralStairKey.
    if (FOperationMode == omSpiralStair && dynamic_cast<TStair *>(FCreatingShape.get()))
        spiralStairKey(Key);
    // Any key gets through in these modes, and even one that leaves the count alone rebuilds the
    // preview.
    if (isMultiCopyMode(FOperationMode))
        multiCopyKey(Key);
    // With typed text waiting, Enter is left for typedInputKey, which applies the text.
    if (Key == VK_RETURN && CurrKeyInp.isEmpty())
        returnKey();
    if (Key == VK_ESCAPE) {
        DisplayMessage.clear();
        if (IsContainerActive())
            EndActiveContainer();
        // Hidden before the tree menu's step tests Visible(), so that Escape does not go on to the
        // menu.
        FQuickMenu2->SetVisible(false);
        QuickMenuVisible = false;
        ClearOperationShapes();
        SetOperationMode(omSelecting);
        Repaint();
    }
    // A key that the open tree answers stops here, so Delete or Space used in the menu cannot also
    // act on the plan.
    if (QuickMenuType == 1 && FQuickMenu2->Visible() && treeMenuKey(Key))
        return;
    if (Key == VK_DELETE)
        DeleteSelectedShapes();
    if (Key == VK_SPACE)
        SwitchQuickMenu();
    if (Key == 'W' && EnhancedWallCreationMode && CanUseWallCreationMode()
        && isWallDrawingMode(FOperationMode)) {
        if (auto *set = dynamic_cast<TWallSet *>(FCreatingShape.get())) {
            // The mouse move is replayed after the change, so the wall shows its new input mode
            // without waiting for the mouse.
            set->FWallInputMode = nextWallInputMode(set->FWallInputMode);
            repeatMouseMove();
        }
    }
    // The conditions for moving and for scrolling exclude each other, so one arrow press never
    // does both. Alt is not tested: Alt with an arrow counts as a bare arrow.
    if (isArrowKey(Key) && (ctrl || shift))
        MoveSelectedShapesByArrow(Shift, Key);
    if (DirectionKeyScrolling && isArrowKey(Key) && !ctrl && !shift)
        ScrollByArrowKey(Key);
    if ((Key == VK_PRIOR || Key == VK_NEXT) && (ctrl || shift))
        RotateSelectedShapesByArrow(Shift, Key == VK_PRIOR);

    // Typed input keeps the remaining keys to itself: Ctrl+A and the clipboard shortcuts do
    // nothing while this mode is on.
    if (CurKeyboardInputMode > 0) {
        typedInputKey(Key);
        return;
    }
    if (!ctrl)
        return;
    if (Key == 'A') {
        SelectAll();
        Repaint();
    }
    // Tested only after Ctrl+A, so selecting everything works even with the clipboard shortcuts
    // switched off.
    if (!UseCutCopyInsertShortCuts)
        return;
    // From the 2018 hosts on, copies go through the system clipboard.
    if (Key == 'C') {
        if (Version > 2017)
            CopySelectedShapesToClipboard2();
        else
            CopySelectedShapesToClipboard();
    } else if (Key == 'V') {
        if (Version > 2017)
            PasteShapesFromClipboard2();
        else
            PasteShapesFromClipboard();
    } else if (Key == 'X') {
        CutSelectedShapesToClipboard();
    }
}

void TZokCad::KeyUp(std::uint16_t &, TShiftState Shift)
{
    const TPlanChangeNote planChange { *this };
    // Without this refresh the flags of the last KeyDown would stay set after Shift or Alt is
    // released.
    FShiftPressed = Shift & ssShift;
    FAltPressed = Shift & ssAlt;
}

// Replays the stored position and shift state, so that a key which changed the shape being drawn
// updates its preview at once.
void TZokCad::repeatMouseMove()
{
    MouseMove(LastShiftState, KeybInpPos.x(), KeybInpPos.y());
}

void TZokCad::spiralStairKey(std::uint16_t AKey)
{
    auto &stair = static_cast<TStair &>(*FCreatingShape);
    // The last paint goes back first; otherwise the new stair would be drawn over the previous
    // preview.
    CopyCanvasToWorkspaceBack();
    // Only the keypad's keys: the main keyboard's plus and minus leave the steps alone.
    if (AKey == VK_ADD)
        stair.IncStepCount();
    else if (AKey == VK_SUBTRACT)
        stair.DecStepCount();
    stair.ConstructFromSpiral(TempStairRect.m, TempStairRect.n, TempStairRect2.m);
    stair.DrawWhileCreating(*FWorkSpaceCanvas, 0);
    CopyWorkspaceToScreen();
}

// Plus and minus count here from the main keyboard too, unlike for the spiral stair. Minus stops
// at 1: a count of 2 goes to 1 and then stays there. Plus has no upper limit here.
void TZokCad::multiCopyKey(std::uint16_t AKey)
{
    TMultiCopyInfo &info = MultiCopyInfo;
    if (AKey == VK_ADD || AKey == VK_OEM_PLUS)
        ++info.Count;
    else if (AKey == VK_SUBTRACT || AKey == VK_OEM_MINUS)
        info.Count = std::max(info.Count - 1, 1);
    // The copies made for the old count are freed before the preview fills OperationShapes anew.
    ClearOperationShapes();
    UpdateMultiCopyPreview();
    CopyCanvasToWorkspaceBack();
    for (TBaseShape *copy : std::as_const(OperationShapes))
        copy->Draw(*FWorkSpaceCanvas, true, false, false, false, false, true);
    CopyWorkspaceToScreen();
}

// The three modes handled one by one below are absent from finishesOnReturn, since Enter has a
// meaning of its own in each.
void TZokCad::returnKey()
{
    if (finishesOnReturn(FOperationMode))
        FinishCreatingShape();
    if (FOperationMode == omSelectingPOLY) {
        // The lasso closes at the snapped mouse point.
        FinishSELECTINGPOLY(TMySPoint { FSnapPt.X, FSnapPt.Y }, FShiftPressed);
    } else if (FOperationMode == omMeasureLine) {
        SelectPoints.clear();
        SetOperationMode(omSelecting);
        Repaint();
    } else if (FOperationMode == omEscapeRoute) {
        auto *route = dynamic_cast<TEscapeRoute *>(FCreatingShape.get());
        // Enter works in two stages: the first press turns FCreationMode from 0 to 1, the second
        // finds it non-zero and finishes the route. With no route being drawn nothing happens.
        if (route && route->FCreationMode != 0) {
            FinishCreatingShape();
        } else if (route) {
            // The course is fixed; from now on the mouse sets the width.
            route->FCreationMode = 1;
            if (!route->Points.isEmpty())
                route->FLastRefPt = route->Points.last();
            DisplayMessage = GetLangText(QStringLiteral("fluchtmsg2"), QString());
            Repaint();
        }
    }
}

// Returning true tells KeyDown that the key is used up, which holds for answers 1 and 2. Answer 1
// closes and collapses the tree, 2 leaves it open and redraws it; after any other answer the key
// goes on to the later steps.
bool TZokCad::treeMenuKey(std::uint16_t AKey)
{
    TQuickMenu2 &tree = *FQuickMenu2;
    // Stays off while the key is handled, the replayed mouse move included, and comes back on both
    // ways out, by exception or not.
    tree.FSETHOTBYMOUSE = false;
    std::uint8_t answer = 0;
    try {
        tree.HandleKeyDown(AKey, answer);
        if (answer == 1) {
            tree.SetVisible(false);
            QuickMenuVisible = false;
            tree.Elements().CollapseAll();
            Repaint();
            repeatMouseMove();
        } else if (answer == 2) {
            CopyCanvasToWorkspaceBack();
            DrawQuickMenu2(*FWorkSpaceCanvas, -1, -1);
            CopyWorkspaceToScreen();
            Repaint();
        }
    } catch (...) {
        tree.FSETHOTBYMOUSE = true;
        throw;
    }
    tree.FSETHOTBYMOUSE = true;
    return answer == 1 || answer == 2;
}

// The digit keys have the same codes as their characters. Keypad codes are shifted: VK_NUMPAD0 + 7
// becomes '0' + 7, the character 7. Shift is not looked at, and a key without a match adds no
// text.
void TZokCad::typedInputKey(std::uint16_t AKey)
{
    QString text;
    if (AKey >= '0' && AKey <= '9')
        text = QChar(char16_t(AKey));
    else if (AKey >= VK_NUMPAD0 && AKey <= VK_NUMPAD0 + 9)
        text = QChar(char16_t('0' + (AKey - VK_NUMPAD0)));
    else if (AKey == VK_OEM_COMMA || AKey == VK_DECIMAL)
        text = QStringLiteral(",");
    else if (AKey == VK_OEM_MINUS || AKey == VK_SUBTRACT)
        text = QStringLiteral("-");
    if (!text.isEmpty())
        AddKeyboardInput(text);
    if (AKey == VK_RETURN)
        ApplyKeyboardInput();
    if (AKey == VK_BACK)
        DeleteKeyboardInput();
}

// Does nothing below version 2016, without a shape in progress, or for a kind that dropsLastPoint
// refuses. The replayed mouse move then redraws what is left of the shape.
void TZokCad::RemoveLastCreationPoint()
{
    if (Version < 2016 || !FCreatingShape || !dropsLastPoint(FCreatingShape.get()))
        return;
    FCreatingShape->RemoveLastPoint();
    repeatMouseMove();
}

} // namespace plan
