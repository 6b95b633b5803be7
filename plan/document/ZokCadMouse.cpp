// The mouse in the plan view: what a press, a move and a release do. The view turns its
// events into these calls; document code calls them too (pastes run the move, the keyboard
// click runs the press). Feedback of a move is drawn on the workspace bitmap after it was
// restored from the copy of the last paint, and its view area then goes onto the control's
// surface, so a move never draws the plan.
#include "plan/document/ZokCad.h"

#include "plan/core/GraphicOps.h"
#include "plan/document/QuickMenu.h"
#include "plan/document/QuickMenu2.h"
#include "plan/document/ZokDynamicGroup.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/NoteObject.h"
#include "plan/shapes/ObjectOnWall.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/XRefObject.h"
#include "platform/canvas/Region.h"
#include "platform/rtl/MathUtils.h"

#include <QLoggingCategory>

#include <cmath>
#include <exception>

// The three mouse handlers share state that has to be set in the order press, move, release. A
// press snaps its point into FSnapPt, keeps it in LastClickedPoint and moveInitPt, and then goes
// to a quick menu, to selectionPress or to modePress. Moves snap anew and, for a drag, shift the
// copies in OperationShapes by the distance from moveInitPt, while SelectRange carries a selection
// frame from one move to the next. The release acts on what these members hold by then; a drag
// ends with its copies cleared and omSelecting set.
Q_LOGGING_CATEGORY(lcPlanMouse, "zok.plan.mouse", QtWarningMsg)

namespace plan {

using platform::canvas::TBrushStyle;
using platform::canvas::TCanvas;
using platform::canvas::TPenMode;
using platform::canvas::TPenStyle;

namespace {

constexpr TColor frameColor = 0xC0C0C0;
constexpr TColor pointColor = 0xFF8000;
constexpr TColor handleColor = 0xFFFFFF;
constexpr TColor hotColor = 0x4080FF;

// Clamps before rounding so that the result fits an int with room to spare for later pixel sums. A
// point far outside the view, say at 3000000000, becomes 134217728; unclamped it would exceed the
// int range.
int roundPx(double v)
{
    return int(platform::rtl::Round(std::clamp(v, -134217728.0, 134217728.0)));
}

// Picks the modes whose release MouseUp finishes as a drag, with an undo record.
// omPlaceObjectOnWall, omDoor and omWindow are also in isWallToolMode, so their moves go through
// WallToolMove while their release ends here.
bool isDragMode(TOperationMode AMode)
{
    switch (AMode) {
    case omMoveVertex:
    case omMoveShape:
    case omMoveBezierHelpVertex:
    case omMoveCenterPoint:
    case omScale:
    case omRotate:
    case omPlaceObjectOnWall:
    case omDoor:
    case omWindow:
    case omMoveObjectOnWall:
    case omMoveWall:
    case omScaleObjectOnWall:
        return true;
    default:
        return false;
    }
}

// Only Left and Top are looked at, and -1 in both means that no frame has begun. Resetting
// SelectRange to -1 is therefore what ends a frame.
bool frameStarted(const TMyRect &R)
{
    return !(R.Top == -1 && R.Left == -1);
}

// The tools whose moves go through WallToolMove.
bool isWallToolMode(TOperationMode AMode)
{
    switch (AMode) {
    case omWall:
    case omWallMode1:
    case omRoom_Type1:
    case omCreateOrthoWall:
    case omExtrudeEdge:
    case omRoundEdge:
    case omSplitWall:
    case omInsertPoint:
    case omCutWall:
    case omPlaceObjectOnWall:
    case omDoor:
    case omWindow:
    case omPasteShapesFromClipboardWallObject:
        return true;
    default:
        return false;
    }
}

} // namespace

// Puts FSnapPt on the horizontal or vertical line through the previous press point, whichever is
// nearer. With LastClickedPoint at (100, 50) and FSnapPt at (130, 58), dx is 30 and dy is 8, so Y
// becomes 50 and the result is (130, 50). Equal distances keep the horizontal line.
void TZokCad::lockToAxis(TShiftState Shift)
{
    // In omScale, Ctrl already asks for proportional scaling (see dragMove), so it must not lock
    // the axis as well. omCloneObjectOrtho locks without any key.
    const TOperationMode m = FOperationMode;
    const bool applies = ((Shift & ssCtrl) && m != omScale && m != omEllipse && m != omArc)
        || m == omCloneObjectOrtho;
    // A previous press point with a coordinate of exactly 0 counts as none.
    if (!applies || LastClickedPoint.X == 0 || LastClickedPoint.Y == 0)
        return;
    const double dx = std::abs(double(FSnapPt.X) - LastClickedPoint.X);
    const double dy = std::abs(double(FSnapPt.Y) - LastClickedPoint.Y);
    if (dy > dx)
        FSnapPt.X = LastClickedPoint.X;
    else
        FSnapPt.Y = LastClickedPoint.Y;
}

// Does nothing without a host or when the host has no menu of this kind, so callers can ask for
// two kinds in a row without testing first.
void TZokCad::popUp(TPopUpMenuKind AKind, int X, int Y)
{
    if (!MouseHost || !MouseHost->HasPopUpMenu(AKind))
        return;
    MouseHost->PopUpMenu(AKind, TPoint(X + KeybINPosXOffset, Y + KeybINPosYOffset));
}

// ---- Press ----

void TZokCad::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // Declared first so that it lives through every return below. Needed can still be changed
    // until the method ends, as the recognition branch does.
    TPlanChangeNote planChange { *this };
    // Cleared before any early return, so that a release never takes over the flag of an earlier
    // press.
    FRecognitionRelease = false;
    const bool shift = Shift & ssShift;
    LastSelectedShapeType = 0;
    if (FOperationMode == omSelecting)
        FDrawWallsSemiTransparentMUTEX = false;
    const TMyPoint L = LogicalFromDrawPoint(MyPoint(float(X), float(Y)));
    // Without Shift the point is snapped; with Shift only the raw coordinates are copied and the
    // other fields of FSnapPt stay as they were.
    if (!shift) {
        bool objectSnapped = false;
        SnapPoint(L, FSnapPt, objectSnapped);
    } else {
        FSnapPt.X = L.X;
        FSnapPt.Y = L.Y;
    }
    // The reference counts as set only if both of its coordinates differ from -1. The mode changes
    // before the dispatch at the end, which then already runs for omCreateOrthoWall.
    if (EnhancedWallCreationMode && OrthoWallRef1.X != -1 && OrthoWallRef1.Y != -1
        && FOperationMode == omWall)
        FOperationMode = omCreateOrthoWall; // the wall set and the keyboard input stay
    // Needs the press point of the previous click, so it has to run before LastClickedPoint is
    // overwritten below.
    lockToAxis(Shift);
    // The position (-1, -1) stands for a press without a pointer; its point comes from
    // FMouseKeyPt. This is done after snapping and axis lock, so neither of them alters that
    // point.
    if (X == -1 && Y == -1) {
        FSnapPt.X = FMouseKeyPt.X;
        FSnapPt.Y = FMouseKeyPt.Y;
    }
    if (MouseHost)
        MouseHost->TakeFocus();
    // The view keeps KeybINPosXOffset and KeybINPosYOffset from the pointer's screen position.
    KeybInpPos = TPoint(X, Y);
    DisplayMessage.clear();

    // Tested before panning and selection: a press on the banner only ends the container and
    // leaves LastClickedPoint and moveInitPt as they were.
    if (IsOverContainerBanner(X, Y)) {
        EndActiveContainer();
        return;
    }
    // The start values are taken only when no pan is running. A second press during a pan would
    // otherwise move the anchor that MouseMove measures from.
    if (Button == PanMouseButton) {
        if (FPanningMode != pmIntern) {
            PanningStartPt = MyPoint(float(X), float(Y));
            PanningStartTL = MyPoint(float(FTopLeft.x()), float(FTopLeft.y()));
        }
        FPanningMode = pmIntern;
        return;
    }
    const TMyPoint M = LogicalFromDrawPoint(MyPoint(float(X), float(Y)));
    LastClickedPoint = FSnapPt;
    // One coordinate other than -1 is enough to count as a found wall edge point, which then wins
    // over the snapped one.
    if (FWallEdgeHotPt.X != -1 || FWallEdgeHotPt.Y != -1)
        LastClickedPoint = FWallEdgeHotPt;
    // The start must be of the same kind as the point dragMove compares it with, raw with Shift
    // and snapped without. If a press at 103 snaps to 100, the first distance is 100 - 100 = 0;
    // starting from 103 would make the shape jump by -3.
    moveInitPt = shift ? M : FSnapPt;

    // A shown quick menu takes the press first; a press it takes ends here.
    if (quickMenuPress(Shift, X, Y))
        return;

    if (FOperationMode == omSelecting || FOperationMode == omSelectingCutMode)
        selectionPress(Button, Shift, X, Y, M);
    // The creation and tool modes' presses come with their tools.
    else {
        // The recognition tools change the shapes only by the shapes they add, which move the
        // count themselves and keep the tools' collected segments current for the next click.
        if (FOperationMode == omFindWalls || FOperationMode == omFindShapes
            || FOperationMode == omFindShapes2) {
            planChange.Needed = false;
            // Tells MouseUp that the release belonging to this press must not ask for a change
            // note either.
            FRecognitionRelease = true;
        }
        modePress(Shift, X, Y, L, M);
    }
}

// Returns true when the menu has used up the press. The two menus differ: type 0 stays shown when
// it lets a press through, while type 1 is hidden by any press, whether it handled it or not.
bool TZokCad::quickMenuPress(TShiftState Shift, int X, int Y)
{
    const bool left = Shift & ssLeft;
    if (QuickMenuType == 0 && FQuickMenu->Visible()) {
        if (left)
            return QuickMenuClick(X, Y);
        // Not a left press: the ring is shown again as it is and the press goes on.
        CopyCanvasToWorkspaceBack();
        FQuickMenu->Draw(*FWorkSpaceCanvas);
        CopyWorkspaceToScreen();
        return false;
    }
    if (QuickMenuType == 1 && FQuickMenu2->Visible()) {
        // Stays false for a press without the left button, so a right press closes the tree and
        // still reaches the plan.
        bool handled = false;
        if (left)
            FQuickMenu2->HandleClick(X, Y, handled);
        // Any press hides the tree; the view shows the plan without it.
        FQuickMenu2->SetVisible(false);
        QuickMenuVisible = false;
        CopyCanvasToWorkspaceBack();
        CopyWorkspaceToScreen();
        return handled;
    }
    return false;
}

// Works through the possible targets in a fixed order: host event, reference line, mark of an
// object on a wall, point, shape, centre point and at last the empty plan. The first three can end
// the press with a return; after them the selection is changed and a drag mode may be set.
void TZokCad::selectionPress(
    TMouseButton Button, TShiftState Shift, int X, int Y, const TMyPoint &M)
{
    const bool shift = Shift & ssShift;
    const bool alt = Shift & ssAlt;
    // These keep their start values when Alt suppresses the hit test, so the rest of the method
    // treats the press as one that hit no shape.
    TBaseShape *shape = nullptr;
    TBaseShape *child = nullptr;
    int pointIndex = -1;
    bool outlineHit = false;
    bool pointHit = false;
    // Alt forces a selection frame.
    if (!(alt && Version >= 2018))
        GetShapeAt(M, FCanvas, shape, child, pointIndex, outlineHit, pointHit);
    // The cast gives null for a null shape as well, so a press on the empty plan also closes the
    // note.
    if (!(outlineHit && dynamic_cast<TNoteObject *>(shape)))
        CloseNote();
    if (outlineHit && shape)
        LastSelectedShapeType = GetShapeType(shape);
    // The press goes on after the menus, so the selection is still dropped at the end unless
    // something prevents it, such as FPopUPBlockDeselectShapes.
    if (Button == mbRight && !shape) {
        popUp(pukDocument, X, Y);
        popUp(pukDocumentDX, X, Y);
    }
    if (OnShapeMouseDown && shape) {
        // The host may delete the shape; it is looked up again by its GUID afterwards.
        const QString guid = shape->FGUID;
        bool handled = false;
        {
            // The inner block ends the sender, which was built on the old pointer, before the
            // shape is looked up again.
            TPressedShapeSender sender(shape);
            OnShapeMouseDown(&sender, Button, Shift, X, Y, handled);
        }
        shape = GetShapeByGUID(guid);
        if (!shape) {
            Repaint();
            return;
        }
        // A double press on a TXRefObject raises a second host event, after which the pointer is
        // stale once more, hence the new lookup. Setting handled makes the press end just below
        // with nothing selected.
        if (dynamic_cast<TXRefObject *>(shape) && (Shift & ssDouble) && OnRequestXRefEvent) {
            TPressedShapeSender sender(shape);
            OnRequestXRefEvent(&sender);
            handled = true;
            shape = GetShapeByGUID(guid);
        }
        if (shape && dynamic_cast<TNoteObject *>(shape))
            ShowNote(shape);
        if (handled || !shape) {
            DeselectAll();
            Repaint();
            return;
        }
        // Further down, child only serves to find the owner of a hit point, so it is dropped when
        // no point was hit.
        if (child && !pointHit)
            child = nullptr;
    }

    // The test uses wrldPt, the point of the last move. A press on a line ends here for every
    // button, but only the left one starts moving the line; a frame in progress keeps lines from
    // being picked.
    if (ShowReferenceLines) {
        HotRefLineID = GetReferenceLineAt(wrldPt);
        if (HotRefLineID != -1 && !frameStarted(SelectRange)) {
            SetCursor(ReferenceLines.at(HotRefLineID).RTyp != 0 ? crVSplit : crHSplit);
            if (Shift & ssLeft)
                SetOperationMode(omModifyRefLine);
            return;
        }
    }

    // selectionMove stored the mark under the pointer here. Marks from 4 up start a resize and the
    // lower ones are passed to ApplyFlipMark: mark 5 sets omScaleObjectOnWall, mark 2 flips at
    // once. The copies for a resize are made by the first move.
    if (FObjectOnWallSelectedEdge != -1) {
        if (FObjectOnWallSelectedEdge >= 4) {
            SetOperationMode(omScaleObjectOnWall);
            return;
        }
        if (auto *object = dynamic_cast<TObjectOnWall *>(LastOperationMarkShape))
            object->ApplyFlipMark(FObjectOnWallSelectedEdge);
        Repaint();
        return;
    }

    bool handled = false;
    if (pointHit && CanModifyPoints && shape) {
        if (dynamic_cast<TBezier *>(shape))
            SetOperationMode(omMoveBezierHelpVertex);
        TBaseShape *owner = child ? child : shape;
        if (pointIndex >= 0 && pointIndex < owner->Points.size()) {
            // Pressing a point that is already selected keeps the other selected points, so that
            // several can be dragged together. Only an unselected point pressed without Shift
            // clears the selection first.
            if (!owner->Points.at(pointIndex).Selected && !shift)
                DeselectAll();
            owner->Points[pointIndex].Selected = true;
            LastClickedPoint_2 = owner->Points.at(pointIndex);
            AddSelectedPoint(owner, pointIndex);
            if (OnSelectionChanged)
                OnSelectionChanged(this);
            if (dynamic_cast<TWallSet *>(shape))
                SelectWallPointsAt(M, shape);
        }
        // The Bezier mode set above has to stay, since its moves go to MoveBezierHandles and not
        // to MoveVertices.
        if (FOperationMode != omMoveBezierHelpVertex)
            SetOperationMode(omMoveVertex);
        handled = true;
    } else if (shape) {
        // This and the next two values are taken before the selection changes; the steps below
        // depend on how things stood when the button went down.
        const bool wasSelected = shape->Selected();
        auto *set = dynamic_cast<TWallSet *>(shape);
        // A selected shape normally starts its move before the selection is touched. A wall set
        // that is the only selected shape waits, so that SelectWallByClick has picked its wall by
        // the time startMoveOfShape asks HasSelectedWalls.
        const bool moveNow = wasSelected && !(set && SelectedCount() == 1);
        // omMoveWall needs walls that were selected before this press, so picking a first wall and
        // moving it take two presses.
        const bool hadWalls = set && set->HasSelectedWalls();
        if (moveNow)
            startMoveOfShape(shape, Button, Shift, hadWalls);
        // A press on an already selected shape, or on a set with selected walls, keeps the
        // selection, so that it can be dragged as a whole.
        if (!pointHit && !shift && Button == mbLeft && !shape->Selected() && !hadWalls)
            DeselectAll();
        if (!set) {
            shape->SetSelected(shift ? !shape->Selected() : true);
        } else if (Shift & ssLeft) {
            // A second press on a selected set passes the selection from the set to the wall under
            // the pointer. In the other branch walls selected earlier are kept, because the move
            // that follows may be theirs.
            if (wasSelected) {
                set->SetSelected(false);
                if (set->SelectWallByClick(M, &FCanvas) && OnSelectionChanged)
                    OnSelectionChanged(this);
            } else {
                if (!hadWalls)
                    set->Deselect();
                set->SetSelected(true);
            }
        }
        handled = true;
        if (!moveNow)
            startMoveOfShape(shape, Button, Shift, hadWalls);
        if (set)
            FDrawWallsSemiTransparentMUTEX = true;
    }

    // Repainted before the menus so that the plan already shows the new selection while a menu is
    // open.
    if (Button == mbRight && shape) {
        Repaint();
        popUp(pukElement, X, Y);
        popUp(pukElementDX, X, Y);
    }

    bool centreFound = false;
    if (!pointHit && ShowCenterPoint && FOperationMode != omMoveBezierHelpVertex
        && FOperationMode != omPasteShapesFromClipboard) {
        TBaseShape *centred = nullptr;
        GetShapeOverCenterPoint(M, FCanvas, centred, centreFound);
        // Only a shape that is selected by now offers its centre point. The press then replaces
        // the mode chosen above and leaves this shape as the only selected one.
        if (centreFound && centred && centred->Selected()) {
            SetOperationMode(omMoveCenterPoint);
            DeselectAll();
            centred->SetSelected(true);
        }
    }

    // Drops the selection when the press met nothing. MouseUp lifts FPopUPBlockDeselectShapes
    // again, so the block lasts until the next release.
    if (!handled && !pointHit && !centreFound && !shift && !FPopUPBlockDeselectShapes)
        DeselectAll();
    DynamicGroup().UpdateFromSelection();
}

// Sets the drag mode and makes the copies that dragMove will shift. AHadWalls must tell whether
// walls were selected before the press, because the selection may have changed since.
void TZokCad::startMoveOfShape(
    TBaseShape *AShape, TMouseButton Button, TShiftState Shift, bool AHadWalls)
{
    // With this option on and Ctrl up, the press only selects and no drag mode is set.
    if (RequireKeyDownWhenMovingObjects && !(Shift & ssCtrl))
        return;
    // Arms the dead zone of the drag: in omMoveShape, dragMove holds the copies still until the
    // pointer has gone far enough.
    MoveTresholdState = 0;
    if (Button != mbLeft)
        return;
    if (AShape->FSnapToWall) {
        SetOperationMode(omMoveObjectOnWall);
        if (OperationShapes.isEmpty())
            CreateOperationShapes(omMoveObjectOnWall);
        return;
    }
    SetOperationMode(omMoveShape);
    // Copies that already exist are kept, and with them the kind of move they were made for.
    if (!OperationShapes.isEmpty())
        return;
    // omMoveShapeLayer is only the kind of copies asked for; the operation mode stays omMoveShape,
    // so move and release run as for a plain move.
    TOperationMode kind = ((Shift & ssShift) && EnableOption1) ? omMoveShapeLayer : omMoveShape;
    auto *set = dynamic_cast<TWallSet *>(AShape);
    if (kind == omMoveShape && set && AHadWalls && set->HasSelectedWalls()) {
        SetOperationMode(omMoveWall);
        kind = omMoveWall;
    }
    CreateOperationShapes(kind);
}

// ---- Move ----

void TZokCad::MouseMove(TShiftState Shift, int X, int Y)
{
    KeybInpPos = TPoint(X, Y);
    // Cleared on each move, before the early returns, so that a press cannot use a wall edge point
    // left from an earlier pointer position.
    FWallEdgeHotPt = MyPoint(-1, -1);
    // Becomes true only at the end, when the wall tools have drawn straight on the surface.
    SurfaceChanged = false;
    if (!FPainted)
        return;
    LastShiftState = Shift;

    // Comes before the restore and before wrldPt is worked out, because both depend on where the
    // view stands.
    AutoScrollAtEdge(X, Y, Shift);

    // The workspace bitmap gets back the picture of the last paint, so the previous feedback
    // goes; this move's feedback is drawn on it and its view area is shown at the end.
    if (!FCopyCanvas || FCanvasCopyImage.isNull())
        return;
    CopyCanvasToWorkspaceBack();
    // The wall tools draw on the surface itself: it first gets back the workspace where the
    // last move drew, and the workspace's canvas (with its tools) draws there, clipped to
    // the drawing area that a showing would copy.
    const bool onSurface = drawsMoveOnSurface();
    // Leaves out the rulers and the scroll bars. A QRect built from two points includes its last
    // pixel, hence the -1: with a width of 800, a bar of 16 and a wider workspace, the last column
    // is 783.
    QRect area;
    if (onSurface) {
        CopyWorkspaceToScreen();
        const int s = GetScrollBarSize();
        area = QRect(QPoint(RulerOffset, RulerOffset),
            QPoint(std::min(FWidth - s, FWorkSpaceBack.width()) - 1,
                std::min(FHeight - s, FWorkSpaceBack.height()) - 1));
        // From here on the same canvas draws on the surface, so the code below need not know which
        // picture it works on.
        FWorkSpaceCanvas->SetImage(&FSurfaceImage);
    }
    TCanvas &surface = *FWorkSpaceCanvas;
    // Selects the clip within the drawing area when drawing on the surface (null: the area).
    const auto selectClip = [&](const QRect *ABox) {
        if (!onSurface) {
            if (ABox) {
                // QRect::right() is the last pixel inside, while the region takes the first one
                // outside. A box 100 wide from 0 has right() 99 and gives a region from 0 to 100.
                const platform::canvas::TRegion r = platform::canvas::TRegion::CreateRectRgn(
                    ABox->left(), ABox->top(), ABox->right() + 1, ABox->bottom() + 1);
                surface.SelectClipRgn(&r);
            } else {
                surface.SelectClipRgn(nullptr);
            }
            return;
        }
        // On the surface this helper never lifts the clip: a null box means the whole drawing
        // area, so the feedback cannot run over the rulers or scroll bars.
        const QRect r = ABox ? ABox->intersected(area) : area;
        const platform::canvas::TRegion region = platform::canvas::TRegion::CreateRectRgn(
            r.left(), r.top(), r.right() + 1, r.bottom() + 1);
        surface.SelectClipRgn(&region);
    };
    // Both painters end with the move, so that the pictures stay free; the workspace's
    // canvas goes back to the workspace, and what it drew on the surface is kept for the
    // next showing.
    struct TSurfaceEnd
    {
        TZokCad &Cad;
        bool OnSurface;
        // May run twice. The normal path calls it before the surface is used again and the
        // destructor covers an exception; clearing OnSurface makes the second call leave the
        // images alone.
        void finish()
        {
            TCanvas &workspace = *Cad.FWorkSpaceCanvas;
            workspace.FinishPainting();
            Cad.FCanvas.FinishPainting();
            if (!OnSurface)
                return;
            OnSurface = false;
            workspace.SelectClipRgn(nullptr);
            // A restore during the move (a paint between) took the canvas back to the
            // workspace: what it drew since is shown the usual way.
            if (workspace.Image() != &Cad.FSurfaceImage) {
                Cad.CopyWorkspaceToScreen();
                return;
            }
            // The drawn bands are read before the reset, and the canvas returns to the workspace
            // only after both.
            Cad.FMoveFrameOnSurface << workspace.DrawnBands();
            workspace.ResetDrawnBounds();
            workspace.SetImage(&Cad.FWorkSpaceBack);
        }
        ~TSurfaceEnd() { finish(); }
    } surfaceEnd { *this, onSurface };
    if (onSurface)
        selectClip(nullptr);
    // Each move draws with fresh tools: nothing carries over from the previous one.
    surface.Pen().Color = platform::canvas::clBlack;
    surface.Pen().Width = 1;
    surface.Pen().Style = TPenStyle::psSolid;
    surface.Pen().Mode = TPenMode::pmCopy;
    surface.Brush().Style = TBrushStyle::bsClear;
    surface.Font().Name = QStringLiteral("Arial");
    surface.Font().Style = {};
    if (CurKeyboardInputMode > 0)
        DrawKeyboardInput(surface, CurKeyboardInputMode);

    // Kept as a member because the press code and the drag and selection steps read it later as
    // the unsnapped pointer position.
    wrldPt = LogicalFromDrawPoint(MyPoint(float(X), float(Y)));
    bool objectSnapped = false;
    if (!(Shift & ssShift)) {
        SnapPoint(wrldPt, FSnapPt, objectSnapped);
    } else {
        FSnapPt.X = wrldPt.X;
        FSnapPt.Y = wrldPt.Y;
    }
    // Same order as in MouseDown, first snap and then lock, so the preview shows the point a press
    // would take.
    lockToAxis(Shift);
    DrawCoordinateLabel(surface, X, Y + 30, wrldPt);
    FRulerMarkX = wrldPt.X;
    FRulerMarkY = wrldPt.Y;
    // The ruler marks go on the control's own surface, which keeps the rulers.
    surface.FinishPainting();
    // Both canvases may work on the surface picture here, and Qt allows one active painter per
    // image. So one painter is ended before the marks are drawn and the other right after them.
    DrawRulerMarks(FCanvas);
    FCanvas.FinishPainting();
    if (QuickMenuType == 0) {
        DrawQuickMenuHover(X, Y);
    } else if (QuickMenuType == 1) {
        // The hidden tree follows the mouse, so that it opens where the mouse is.
        if (!FQuickMenu2->Visible()) {
            FQuickMenu2->PositionX = X;
            FQuickMenu2->PositionY = Y;
        }
        DrawQuickMenu2(surface, X, Y);
    }

    const int bw = FBackImage.width();
    const int bh = FBackImage.height();
    const QRect backBox(0, 0, bw, bh);
    selectClip(&backBox);
    // Declared after surfaceEnd and so destroyed before it: if an exception leaves the method, the
    // clip is gone before the canvas is handed back.
    struct TClipEnd
    {
        TCanvas &Canvas;
        ~TClipEnd() { Canvas.SelectClipRgn(nullptr); }
    } clipEnd { surface };
    HighlightContainerBanner(X, Y, surface);

    // Remembered because selectionMove can itself switch to omModifyRefLine or omCreateRefLine,
    // and the step after the drawing must still know which branch ran.
    const TOperationMode branchMode = FOperationMode;
    const bool selectionBranch = branchMode == omSelecting || branchMode == omSelectingCutMode
        || branchMode == omPreScale || branchMode == omPreRotate
        || branchMode == omSwitchDynamicGroupMode;
    // A branch that fails is logged; the common steps after it still run.
    try {
        switch (FOperationMode) {
        case omSelecting:
        case omSelectingCutMode:
        case omPreScale:
        case omPreRotate:
        case omSwitchDynamicGroupMode:
            selectionMove(surface, Shift, X, Y);
            break;
        case omSelectingPOLY: {
            DrawSnapMarker(surface, FSnapPt, objectSnapped);
            if (!SelectPoints.isEmpty()) {
                surface.Pen().Color = frameColor;
                surface.Pen().Width = 1;
                surface.Pen().Style = TPenStyle::psDash;
                QList<TPoint> pts;
                SPointsToScreen(SelectPoints, 0, pts);
                const TMyPoint s = DrawPointFromLogical(FSnapPt);
                pts.append(TPoint(roundPx(s.X), roundPx(s.Y)));
                if (pts.size() >= 2)
                    surface.Polyline(pts);
                // The closing line needs two stored points besides the pointer. With one stored
                // point it would only retrace the segment just drawn.
                if (pts.size() >= 3) {
                    surface.MoveTo(pts.last().x(), pts.last().y());
                    surface.LineTo(pts.first().x(), pts.first().y());
                }
            }
            break;
        }
        case omZoomInRectHandle: {
            // The first move fixes one corner and later ones move only the opposite corner. Right
            // may therefore end up smaller than Left.
            if (!frameStarted(SelectRange)) {
                SelectRange.Left = wrldPt.X;
                SelectRange.Top = wrldPt.Y;
            }
            SelectRange.Right = wrldPt.X;
            SelectRange.Bottom = wrldPt.Y;
            const TMyPoint p1
                = DrawPointFromLogical(MyPoint(float(SelectRange.Left), float(SelectRange.Top)));
            const TMyPoint p2 = DrawPointFromLogical(
                MyPoint(float(SelectRange.Right), float(SelectRange.Bottom)));
            surface.Pen().Color = platform::canvas::clBlack;
            surface.Pen().Width = 1;
            surface.Pen().Style = TPenStyle::psDashDot;
            surface.Pen().Mode = TPenMode::pmNotXor;
            surface.Brush().Style = TBrushStyle::bsClear;
            surface.Rectangle(
                roundPx(p1.X - 2), roundPx(p1.Y - 2), roundPx(p2.X + 2), roundPx(p2.Y + 2));
            // Put back because the labels and the cross hair drawn after the switch use the same
            // pen.
            surface.Pen().Mode = TPenMode::pmCopy;
            break;
        }
        case omModifyRefLine:
            if (HotRefLineID >= 0 && HotRefLineID < ReferenceLines.size() && (Shift & ssLeft)) {
                TReferenceLine &line = ReferenceLines[HotRefLineID];
                // A nonzero RTyp stores a Y value and so a horizontal line, 0 stores an X value.
                // The line itself is changed, not a copy, so the release has no value to write
                // back.
                if (line.RTyp != 0) {
                    line.Value = wrldPt.Y;
                    SetCursor(crVSplit);
                } else {
                    line.Value = wrldPt.X;
                    SetCursor(crHSplit);
                }
            }
            break;
        case omFindShapes: {
            const TMyPoint p = DrawPointFromLogical(wrldPt);
            surface.Pen().Color = GetWorkspaceContrastColor();
            const TDefaultBrushOptions &b = DefaultBrushOptions;
            if (b.UseOptions)
                DrawFillCursorColor(
                    surface, p, b.ColorIndex != 0 ? AciToColor(b.ColorIndex) : b.Color);
            else
                DrawFillCursor(surface, p);
            break;
        }
        case omBuildContainer: {
            TBaseShape *shape = nullptr;
            TBaseShape *child = nullptr;
            int index = -1;
            bool outline = false;
            bool point = false;
            // The result only chooses the colour of the cursor; this move selects nothing.
            GetShapeAt(wrldPt, surface, shape, child, index, outline, point);
            surface.Pen().Color = shape ? 0x008000 : 0x0000FF;
            DrawFillCursor(surface, DrawPointFromLogical(FSnapPt));
            break;
        }
        case omPipette: {
            const TMyPoint p = DrawPointFromLogical(wrldPt);
            // Read before DrawPipetteCursor, whose own mark could otherwise end up in the sampled
            // pixel.
            FLastPipetteColor = surface.Pixel(roundPx(p.X), roundPx(p.Y));
            // The pipette mark stands in for the pointer.
            SetCursor(crNone);
            DrawPipetteCursor(
                surface, MyPoint(float(roundPx(p.X)), float(roundPx(p.Y))), FLastPipetteColor);
            break;
        }
        case omImportDXFInRect:
            if (ImportRangeINProcess) {
                if (ImportRange.Top == -1 && ImportRange.Left == -1) {
                    ImportRange.Left = FSnapPt.X;
                    ImportRange.Top = FSnapPt.Y;
                }
                ImportRange.Right = FSnapPt.X;
                ImportRange.Bottom = FSnapPt.Y;
                DrawImportRange(surface, false);
            }
            DrawSnapMarker(surface, FSnapPt, objectSnapped);
            break;
        case omMoveVertex:
        case omMoveShape:
        case omMoveBezierHelpVertex:
        case omMoveCenterPoint:
        case omPasteShapesFromClipboard:
        case omPasteFromStencil:
        case omScale:
        case omRotate:
        case omCreateMarkerLine:
        case omCreateMarkerLine2:
        case omMoveObjectOnWall:
        case omCloneObject:
        case omCloneObjectOrtho:
        case omMoveWall:
        case omScaleObjectOnWall:
            dragMove(surface, Shift);
            break;
        case omMultiCopyLinear:
        case omMultiCopyMatrix:
        case omMultiCopyRadial:
            multiCopyMove(surface);
            DrawSnapMarker(surface, FSnapPt, objectSnapped);
            break;
        case omMeasureLine:
        case omMeasureAngle:
        case omSetRatioByDistance:
            measureMove(surface, objectSnapped);
            break;
        case omPolyLine:
        case omPolygon:
        case omTubular:
        case omStair:
        case omDimensionRoom:
        case omEscapeAreaPoly:
        case omPatternGridPoly:
        case omFence:
        case omDirectionArrow:
        case omCurvedPolygon:
        case omRevisionCloud:
        case omRevisionCloudRect:
        case omRevisionCloudCircular:
        case omRectangle:
        case omEscapeArea:
        case omPatternGrid:
        case omChairs:
        case omTable:
        case omScaleRuler:
        case omXRef:
        case omDimensionRoomRect:
        case omGraphic:
        case omEnhGrapic:
        case omCircle:
        case omEllipse:
        case omCircle2:
        case omCircle3:
        case omPolyangle:
        case omArc:
        case omBezier:
        case omTextObject:
        case omDimension:
        case omArrow:
        case omEscapeRoute:
        case omEscapeRouteCircular:
        case omNoteObject:
        case omFireBrigadeAccessCurve:
        case omSimpleStair:
        case omLStair:
        case omUStair:
        case omSpiralStair:
            createPreviewMove(surface, Shift, X, Y, objectSnapped);
            break;
        default:
            // A mode that is neither listed above nor a wall tool gets no feedback from this
            // switch, only the common steps.
            if (isWallToolMode(FOperationMode))
                WallToolMove(surface, Shift, objectSnapped);
            break;
        }
    } catch (const std::exception &e) {
        qCWarning(lcPlanMouse, "MouseMove: %s", e.what());
    }

    if (DrawOperationMode)
        DrawCursorLabel(surface, X, Y, QString());
    if (ShowCrossHair) {
        surface.Pen().Color = frameColor;
        surface.Pen().Width = 1;
        surface.Pen().Style = TPenStyle::psSolid;
        surface.MoveTo(0, Y);
        surface.LineTo(bw, Y);
        surface.MoveTo(X, 0);
        surface.LineTo(X, bh);
    }
    if (FOperationMode == omCreateRefLine) {
        surface.Pen().Color = ReferenceLineColor;
        surface.Pen().Width = 2;
        surface.Pen().Style = TPenStyle::psSolid;
        if (NewRefLineTyp != 0) {
            // The coordinate follows the pointer on each move; MouseUp adds the line at the last
            // value stored here.
            NewRefLineCoord = wrldPt.Y;
            surface.MoveTo(RulerOffset, Y);
            surface.LineTo(bw, Y);
        } else {
            NewRefLineCoord = wrldPt.X;
            surface.MoveTo(X, RulerOffset);
            surface.LineTo(X, bh);
        }
    }
    if (FOperationMode == omModifyRefLine && HotRefLineID >= 0
        && HotRefLineID < ReferenceLines.size()) {
        surface.Pen().Color = ReferenceLineColor;
        surface.Pen().Width = 2;
        surface.Pen().Style = TPenStyle::psSolid;
        DrawReferenceLine(surface, HotRefLineID);
    }
    selectClip(nullptr);
    if (EnhancedWallCreationMode && CanUseWallCreationMode() && WallModeCreationShowHinweis
        && (FOperationMode == omWall || FOperationMode == omRoom_Type1
            || FOperationMode == omCreateOrthoWall))
        DrawWallCreationHint(surface);
    // finish() must come before the steps below, since the hover test and a paint while panning
    // need the painters ended and the workspace canvas back on its own bitmap.
    if (onSurface) {
        // The surface shows the move as it is now.
        surfaceEnd.finish();
        SurfaceChanged = true;
    } else {
        CopyWorkspaceToScreen();
    }
    // The hot handle of a door or window is drawn on the control's surface by its test, so it
    // is drawn again over the workspace just shown.
    if (selectionBranch && FObjectOnWallSelectedEdge != -1) {
        TBaseShape *markShape = nullptr;
        int mark = -1;
        platform::canvas::TRect rect;
        CheckWallObjectMarkHover(wrldPt, markShape, mark, rect);
    }

    if (FPanningMode == pmIntern) {
        SetCursor(crHandPoint);
        // Measured from the stored start and not from the last move, so rounding does not add up.
        // With the press at X 200, the view's left at 50 and the pointer at 180, the new left is
        // 200 - 180 + 50 = 70.
        SetTopLeft(roundPx(PanningStartPt.X - X + PanningStartTL.X),
            roundPx(PanningStartPt.Y - Y + PanningStartTL.Y));
        FPaintMode = 1;
        Paint();
    }
}

// Decides whether a move can draw without a copy of the whole workspace. MouseMove asks once and
// keeps the answer, because the mode may change while the move runs.
bool TZokCad::drawsMoveOnSurface() const
{
    return !WholeBufferMoveFrames && FWorkSpaceCanvas
        && FWorkSpaceBack.format() == QImage::Format_RGB32 && isWallToolMode(FOperationMode);
}

// Looks for what lies under the pointer and draws it as hot. The finds stay in
// LastOperationMarkShape, FObjectOnWallSelectedEdge and HotRefLineID, where the next press picks
// them up; with the left button held it also draws the selection frame.
void TZokCad::selectionMove(TCanvas &ACanvas, TShiftState Shift, int X, int Y)
{
    if (FTriggerVisibilityCheck)
        DoPreCalc_VisibilityAndModifiableCheck();
    FObjectOnWallSelectedEdge = -1;
    TBaseShape *markShape = nullptr;
    int mark = -1;
    CheckOperationMarkHover(wrldPt, markShape, mark);
    LastOperationMarkShape = markShape;
    // An operation mark wins; the marks of objects on walls are tested only when there is none.
    if (markShape && mark != -1) {
        markShape->DrawHotOperationMark(ACanvas, mark, hotColor);
    } else {
        platform::canvas::TRect rect;
        CheckWallObjectMarkHover(wrldPt, markShape, mark, rect);
        LastOperationMarkShape = markShape;
        if (markShape && mark != -1)
            FObjectOnWallSelectedEdge = mark;
    }

    TBaseShape *shape = nullptr;
    TBaseShape *child = nullptr;
    int pointIndex = -1;
    bool outlineHit = false;
    bool pointHit = false;
    GetShapeAt(wrldPt, ACanvas, shape, child, pointIndex, outlineHit, pointHit);
    if (auto *note = dynamic_cast<TNoteObject *>(shape); note && !note->Notes.isEmpty())
        DrawNoteHoverBox(*note, ACanvas, X, Y + 20);

    HotRefLineID = -1;
    // A point lying on a reference line takes precedence, so that it can still be picked.
    if (ShowReferenceLines && !pointHit) {
        HotRefLineID = GetReferenceLineAt(wrldPt);
        if (HotRefLineID != -1 && !frameStarted(SelectRange)) {
            SetCursor(ReferenceLines.at(HotRefLineID).RTyp != 0 ? crVSplit : crHSplit);
            if (Shift & ssLeft)
                SetOperationMode(omModifyRefLine);
        }
    }
    // A hot reference line ends the move here, with no point marks, centre point or frame drawn.
    if (HotRefLineID != -1)
        return;

    if (shape && CanModifyPoints) {
        ACanvas.Pen().Color = platform::canvas::clBlack;
        ACanvas.Pen().Width = 1;
        ACanvas.Pen().Style = TPenStyle::psSolid;
        ACanvas.Brush().Style = TBrushStyle::bsSolid;
        // AHit is the index to show as hot, and -1 marks none. The colours are set in rising
        // priority, so a hit overrides the handle colour.
        const auto markPoints = [&](const TBaseShape *AOwner, int AHit) {
            const bool bezier = dynamic_cast<const TBezier *>(AOwner) != nullptr;
            for (int i = 0; i < AOwner->Points.size(); ++i) {
                const TMyPoint &p = AOwner->Points.at(i);
                ACanvas.Brush().Color = pointColor;
                // In a Bezier each third point lies on the curve: 0 and 3 keep pointColor, while 1
                // and 2 between them are handles.
                if (bezier && i % 3 != 0)
                    ACanvas.Brush().Color = handleColor;
                if (pointHit && i == AHit)
                    ACanvas.Brush().Color = hotColor;
                if (!p.Selected && p.Moveable)
                    DrawDiamond(ACanvas, DrawPointFromLogical(p));
            }
        };
        // When a child was hit, the index belongs to the child's points, so the parent is marked
        // without a hot one.
        if (!shape->FSnapToWall)
            markPoints(shape, child ? -1 : pointIndex);
        if (child && (dynamic_cast<TGroupedObject *>(shape) || dynamic_cast<TWallSet *>(shape)))
            markPoints(child, pointIndex);
    }

    if (ShowCenterPoint) {
        TBaseShape *centred = nullptr;
        bool found = false;
        GetShapeOverCenterPoint(wrldPt, ACanvas, centred, found);
        if (found && centred && centred->Selected())
            centred->DrawCenterPoint(ACanvas, true);
    }

    if (!(Shift & ssLeft))
        return;
    if (X >= RulerOffset && Y >= RulerOffset) {
        if (!frameStarted(SelectRange)) {
            SelectRange.Left = wrldPt.X;
            SelectRange.Top = wrldPt.Y;
        }
        SelectRange.Right = wrldPt.X;
        SelectRange.Bottom = wrldPt.Y;
        const TMyPoint p1
            = DrawPointFromLogical(MyPoint(float(SelectRange.Left), float(SelectRange.Top)));
        const TMyPoint p2
            = DrawPointFromLogical(MyPoint(float(SelectRange.Right), float(SelectRange.Bottom)));
        ACanvas.Pen().Color = frameColor;
        ACanvas.Pen().Width = 1;
        ACanvas.Pen().Style = TPenStyle::psDash;
        ACanvas.Brush().Style = TBrushStyle::bsClear;
        ACanvas.RoundRect(
            roundPx(p1.X - 2), roundPx(p1.Y - 2), roundPx(p2.X + 2), roundPx(p2.Y + 2), 10, 10);
        // The second frame, two pixels further out, tells omSelectingCutMode apart; its release
        // uses the touch test instead of the inside test.
        if (FOperationMode == omSelectingCutMode)
            ACanvas.RoundRect(
                roundPx(p1.X - 4), roundPx(p1.Y - 4), roundPx(p2.X + 4), roundPx(p2.Y + 4), 10, 10);
    } else if (ShowReferenceLines && !frameStarted(SelectRange)) {
        // A left drag that begins in a ruler pulls out a new reference line; one that has already
        // begun a frame does not turn into a line. The 0 is only a start value, which MouseMove
        // replaces in omCreateRefLine.
        NewRefLineCoord = 0;
        if (X < RulerOffset)
            NewRefLineTyp = 0;
        // Tested second, so in the corner where both rulers meet the horizontal line wins.
        if (Y < RulerOffset)
            NewRefLineTyp = 1;
        SetOperationMode(omCreateRefLine);
    }
}

void TZokCad::drawOperationShapes(TCanvas &ACanvas, bool ASelectedFrame, bool AQuick)
{
    for (TBaseShape *copy : std::as_const(OperationShapes))
        copy->Draw(ACanvas, ASelectedFrame, false, AQuick, false, false, true);
}

// Applies the current move to the copies in OperationShapes and draws them. The modes differ in
// what they hand on: some take the distance from the press, others the snapped position itself.
void TZokCad::dragMove(TCanvas &ACanvas, TShiftState Shift)
{
    const TOperationMode mode = FOperationMode;
    const bool left = Shift & ssLeft;
    // These modes follow the pointer only while the left button is held. The others, such as
    // pasting and cloning, go on without it.
    switch (mode) {
    case omMoveVertex:
    case omMoveShape:
    case omMoveBezierHelpVertex:
    case omMoveCenterPoint:
    case omScale:
    case omRotate:
    case omMoveObjectOnWall:
    case omMoveWall:
        if (!left)
            return;
        break;
    default:
        break;
    }
    // Makes the copies on the first move if the press made none, and keeps them for the later
    // ones.
    const auto ensureCopies = [this](TOperationMode AKind) {
        if (OperationShapes.isEmpty())
            CreateOperationShapes(AKind);
    };
    const bool shift = Shift & ssShift;
    // This is the whole distance since the press, not the step since the last move: a press at 100
    // and a snapped point at 125 give 25. The casts make the subtraction run in double.
    const double dX = (shift ? wrldPt.X : FSnapPt.X) - double(moveInitPt.X);
    const double dY = (shift ? wrldPt.Y : FSnapPt.Y) - double(moveInitPt.Y);

    switch (mode) {
    case omMoveVertex: {
        ensureCopies(omMoveVertex);
        double ox = dX;
        double oy = dY;
        // Ctrl tries to bring the point onto edge lines. SnapVertexToEdgeLines works on a copy of
        // FSnapPt, and without a hit the plain distance stays.
        if (Shift & ssCtrl) {
            TMyPoint q = FSnapPt;
            bool snapped = false;
            double sx = 0;
            double sy = 0;
            SnapVertexToEdgeLines(q, wrldPt, snapped, sx, sy);
            if (snapped) {
                ox = sx;
                oy = sy;
            }
        }
        MoveVertices(ox, oy);
        drawOperationShapes(ACanvas, true, false);
        break;
    }
    case omMoveShape: {
        ensureCopies(omMoveShape);
        // Alt keeps the guides already found; otherwise they follow the copies' bounds.
        if (!FAltPressed)
            ScanForDynReferecneLinesRange();
        if (!shift) {
            const double tolerance = SnapWidth / 2;
            const double rx = wrldPt.X - double(moveInitPt.X);
            const double ry = wrldPt.Y - double(moveInitPt.Y);
            // The corner of the moved box is snapped here, not the pointer: with the corner at 40
            // and a distance of 7, the point 47 is snapped. That is why rx and ry come from
            // wrldPt.
            TMyPoint tl;
            bool objectSnapped = false;
            SnapPoint(MyPoint(float(moveInitPtTopLeft.X + rx), float(moveInitPtTopLeft.Y + ry)), tl,
                objectSnapped);
            TMySPoint offset;
            // Dynamic guides go first; the fixed reference lines are tried only when no guide
            // caught the box.
            bool snapped = false;
            if (ShowDynamicReferenceLines)
                snapped = SnapToDynReferenceLines(
                    tl, rx, ry, moveInitPtTopLeft, moveInitPtBottomRight, offset);
            if (!snapped)
                SnapBoxToReferenceLines(
                    tl, rx, ry, moveInitPtTopLeft, moveInitPtBottomRight, offset);
            CanProcMove = true;
            // The dead zone keeps a slightly shaky click from moving shapes. With SnapWidth 10 the
            // pointer has to go more than 5 in X or Y; after that the state stays 1, so the drag
            // can also come back close to its start.
            if (MoveTresholdState == 0) {
                if (std::abs(rx) > tolerance || std::abs(ry) > tolerance)
                    MoveTresholdState = 1;
                else
                    CanProcMove = false;
            }
            if (CanProcMove)
                MoveShapesRelative(offset.X, offset.Y, OperationShapes, true);
        } else {
            // With Shift the copies follow the raw pointer, without guides and without the dead
            // zone.
            MoveShapesRelative(wrldPt.X - double(moveInitPt.X), wrldPt.Y - double(moveInitPt.Y),
                OperationShapes, true);
        }
        for (TBaseShape *copy : std::as_const(OperationShapes)) {
            copy->Draw(ACanvas, false, false, true, false, false, true);
            if (auto *note = dynamic_cast<TNoteObject *>(copy))
                note->DrawNote(ACanvas, false, false, true, false);
        }
        DrawReferenceLines(ACanvas, false);
        break;
    }
    case omMoveBezierHelpVertex:
        ensureCopies(omMoveVertex);
        // Takes the snapped position itself, unlike MoveVertices, which gets a distance.
        MoveBezierHandles(FSnapPt.X, FSnapPt.Y);
        for (TBaseShape *copy : std::as_const(OperationShapes))
            copy->SetSelected(true);
        drawOperationShapes(ACanvas, true, false);
        break;
    case omMoveCenterPoint:
        ensureCopies(omMoveShape);
        MoveCenterPoints(dX, dY);
        for (TBaseShape *copy : std::as_const(OperationShapes))
            copy->DrawCenterPoint(ACanvas, true);
        break;
    case omPasteShapesFromClipboard:
    case omPasteFromStencil: {
        // Stencil symbols snap to the guides already found but make no new ones.
        if (!FAltPressed && mode == omPasteShapesFromClipboard)
            ScanForDynReferecneLinesRange();
        TMySPoint pos;
        bool snapped = false;
        if (ShowDynamicReferenceLines)
            snapped = SnapToDynReferenceLines(
                FSnapPt, FSnapPt.X, FSnapPt.Y, moveInitPtTopLeft, moveInitPtBottomRight, pos);
        if (!snapped)
            SnapBoxToReferenceLines(FSnapPt, FSnapPt.X - double(moveInitPtTopLeft.X),
                FSnapPt.Y - double(moveInitPtTopLeft.Y), moveInitPtTopLeft, moveInitPtBottomRight,
                pos);
        // Replaces whatever the snapping above found, so that with Shift the pasted shapes go to
        // the raw pointer position.
        if (shift) {
            pos.X = wrldPt.X;
            pos.Y = wrldPt.Y;
        }
        MoveShapesRelative(pos.X, pos.Y, OperationShapes, true);
        const bool paste = mode == omPasteShapesFromClipboard;
        for (TBaseShape *copy : std::as_const(OperationShapes)) {
            copy->Draw(ACanvas, paste, false, false, false, false, true);
            if (paste)
                if (auto *note = dynamic_cast<TNoteObject *>(copy))
                    note->DrawWhileCreating(ACanvas, 0);
        }
        DrawReferenceLines(ACanvas, false);
        break;
    }
    case omScale:
        ensureCopies(omMoveShape);
        ScaleByMark(ACanvas, NextScaleMode, dX, dY, (Shift & ssCtrl) || ScaleProportional);
        drawOperationShapes(ACanvas, true, true);
        break;
    case omRotate:
        ensureCopies(omMoveShape);
        RotateByMark(ACanvas, FSnapPt.X, FSnapPt.Y, moveInitPt.X, moveInitPt.Y);
        drawOperationShapes(ACanvas, false, true);
        break;
    case omCreateMarkerLine:
    case omCreateMarkerLine2:
        ensureCopies(omMoveShape);
        DrawMarkerLinePreview(ACanvas, FSnapPt);
        break;
    case omMoveObjectOnWall:
        ensureCopies(omMoveObjectOnWall);
        MoveObjectOnWall(ACanvas, FSnapPt, moveInitPt.X, moveInitPt.Y, OperationShapes, Shapes);
        break;
    case omScaleObjectOnWall:
        ensureCopies(omScaleObjectOnWall);
        // The mark index is still the one from the press, 4 or above, because selectionMove, which
        // resets it, does not run in this mode.
        ResizeObjectOnWall(ACanvas, FSnapPt, moveInitPt.X, moveInitPt.Y, OperationShapes, Shapes,
            FObjectOnWallSelectedEdge);
        break;
    case omCloneObject:
    case omCloneObjectOrtho: {
        ensureCopies(omCloneObject);
        TMySPoint p;
        p.X = FSnapPt.X;
        p.Y = FSnapPt.Y;
        // The typed clone distance comes with the typed input; 0 takes the mouse's distance.
        PreviewOffsetClones(ACanvas, p, 0);
        break;
    }
    case omMoveWall: {
        TMySPoint p;
        p.X = FSnapPt.X;
        p.Y = FSnapPt.Y;
        TMySPoint a1;
        TMySPoint b1;
        TMySPoint a2;
        TMySPoint b2;
        MoveWallParallel(p, OperationShapes, a1, b1, a2, b2);
        drawOperationShapes(ACanvas, false, true);
        const auto dimension = [&](const TMySPoint &A, const TMySPoint &B, bool ASide) {
            // A coordinate of -1 in either end means that there is no length to show on this side.
            if (A.X == -1 || A.Y == -1 || B.X == -1 || B.Y == -1)
                return;
            const TMyPoint pa = DrawPointFromLogical(A);
            const TMyPoint pb = DrawPointFromLogical(B);
            // The line is drawn between screen points, but the length shown comes from the logical
            // ones: (0, 0) to (300, 400) gives 500. Accuracy is clamped before the narrowing,
            // since 300 would otherwise wrap to 44.
            DrawLengthDimension(ACanvas, pa, pb, std::hypot(B.X - A.X, B.Y - A.Y), ASide, 25,
                std::uint8_t(std::clamp(Accuracy, 0, 255)));
        };
        dimension(a1, b1, false);
        dimension(a2, b2, true);
        break;
    }
    default:
        break;
    }
}

// ---- Release ----

void TZokCad::frameSelectionRelease(TShiftState Shift)
{
    const TMyRect R = SelectRange;
    // A click that drew no frame leaves all four values at -1, so this test fails and the
    // selection made by the press stays.
    if (R.Right != R.Left && R.Top != R.Bottom) {
        if (!(Shift & ssShift))
            DeselectAll();
        // Marks the time in which many shapes are selected one by one, so that the host can be
        // told once at the end. The guard clears the flag even if an exception leaves the block.
        FSelectionEventMutex = true;
        struct TMutexEnd
        {
            bool &Flag;
            ~TMutexEnd() { Flag = false; }
        } mutexEnd { FSelectionEventMutex };
        const TMyPoint A = MyPoint(float(R.Left), float(R.Top));
        const TMyPoint B = MyPoint(float(R.Right), float(R.Bottom));
        if (Shift & ssCtrl) {
            // The frame's corners are ordered first, as the shape tests do.
            const double l = std::min(R.Left, R.Right);
            const double r = std::max(R.Left, R.Right);
            const double t = std::min(R.Top, R.Bottom);
            const double b = std::max(R.Top, R.Bottom);
            const auto takePoints = [&](TBaseShape *AOwner) {
                for (int i = 0; i < AOwner->Points.size(); ++i) {
                    TMyPoint &p = AOwner->Points[i];
                    // The borders count as inside. A frame pulled from 90 back to 10 gives l = 10
                    // and r = 90, and a point at exactly 10 is taken.
                    if (p.Moveable && l <= p.X && p.X <= r && t <= p.Y && p.Y <= b) {
                        p.Selected = true;
                        AddSelectedPoint(AOwner, i);
                    }
                }
            };
            for (TBaseShape *shape : std::as_const(Shapes)) {
                if (!shape->FPreCalcActive)
                    continue;
                if (auto *set = dynamic_cast<TWallSet *>(shape)) {
                    for (TWall *wall : std::as_const(set->Walls))
                        takePoints(wall);
                } else {
                    takePoints(shape);
                }
            }
        } else {
            const bool cut = FOperationMode == omSelectingCutMode;
            for (TBaseShape *shape : std::as_const(Shapes)) {
                if (!shape->FPreCalcActive)
                    continue;
                // The cut mode takes shapes the frame touches, the normal mode those that pass the
                // inside test.
                if (cut ? ShapeTouchesRect(A, B, shape) : ShapeInsideRect(A, B, shape))
                    shape->SetSelected(true);
            }
        }
        DynamicGroup().UpdateFromSelection();
        // Cleared by hand before the event, so that the host's handler does not run with the flag
        // still set.
        FSelectionEventMutex = false;
        if (OnSelectionChanged)
            OnSelectionChanged(this);
    }
    // Done for a plain click too, so that the next drag begins a new frame.
    SelectRange = TMyRect { -1, -1, -1, -1 };
    Repaint();
}

void TZokCad::MouseUp(TMouseButton, TShiftState Shift, int X, int Y)
{
    TPlanChangeNote planChange { *this };
    // The flag from the press decides and is then used up, so it counts for one release only.
    planChange.Needed = !FRecognitionRelease;
    FRecognitionRelease = false;
    SetCursor(crDefault);
    FPopUPBlockDeselectShapes = false;
    if (FPanningMode == pmIntern) {
        FPanningMode = pmNone;
        Repaint();
    }
    FPanningMode = pmNone;
    for (TReferenceLine &line : ReferenceLines)
        line.Hot = false;
    DynReferenceLinesUnHot();

    // Kept in a local because the cases below change FOperationMode.
    const TOperationMode mode = FOperationMode;
    switch (mode) {
    case omSelecting:
    case omSelectingCutMode:
        frameSelectionRelease(Shift);
        break;
    case omZoomInRect:
        SelectRange = TMyRect { -1, -1, -1, -1 };
        SetOperationMode(omSelecting);
        FPaintMode = 1;
        Repaint();
        break;
    case omZoomInRectHandle: {
        SetOperationMode(omSelecting);
        const TMyRect R = SelectRange;
        ZoomInRect(MyPoint(float(R.Left), float(R.Top)), MyPoint(float(R.Right), float(R.Bottom)));
        SelectRange = TMyRect { -1, -1, -1, -1 };
        break;
    }
    case omPasteShapesFromClipboard:
    case omPasteFromStencil:
        InsertOperationShapes(nullptr);
        // With Alt held the copies and the mode stay, so the next release inserts the same shapes
        // again.
        if (!(Shift & ssAlt)) {
            ClearOperationShapes();
            SetOperationMode(omSelecting);
        }
        ShowHintMessage(QString());
        UpdateTextAfterRatioChanged();
        Repaint();
        break;
    case omCreateRefLine:
        AddReferenceLine(NewRefLineCoord, NewRefLineTyp == 0);
        SetOperationMode(omSelecting);
        Repaint();
        break;
    case omModifyRefLine:
        // Letting a line go over a ruler deletes it. This has to happen before HotRefLineID is
        // reset.
        if ((X < RulerOffset || Y < RulerOffset) && HotRefLineID != -1)
            DeleteReferenceLine(HotRefLineID);
        HotRefLineID = -1;
        SetOperationMode(omSelecting);
        Repaint();
        break;
    case omPanningExtern:
    case omBuildContainer:
        SetOperationMode(omSelecting);
        break;
    case omImportDXFInRect:
        FinishImportDXFInRect();
        FPaintMode = 1;
        Repaint();
        break;
    default:
        // The copies are cleared only after the selection sync and the undo record have run. Modes
        // outside this group keep their mode and copies on release, so tools that take several
        // clicks can go on.
        if (isDragMode(mode)) {
            SyncOperationShapeSelection();
            RecordDragUndo();
            ClearOperationShapes();
            SetOperationMode(omSelecting);
            Repaint();
        }
        break;
    }
}

} // namespace plan
