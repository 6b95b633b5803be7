// The mouse moving in the wall tools: the end of the chain being drawn (attached to open
// ends of other sets, snapped in direction), rooms, walls with thickness by the mouse and
// orthogonal walls, where a wall started at a face would stand, the corner tools' preview,
// and what a press would split, cut, insert or place. Each move draws on the workspace
// bitmap only and keeps the state that the next press reads.
#include "plan/document/ZokCad.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/shapes/DirectionArrow.h"
#include "plan/shapes/Tubular.h"
#include "plan/shapes/Wall.h"
#include "platform/rtl/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plan {

using platform::canvas::TBrushStyle;
using platform::canvas::TPenStyle;

namespace {

// Stands for "no reference point". Readers test the coordinates against -1 instead of a separate
// flag, as orthoWallMove does with OrthoWallRef2.
const TMyPoint unset = MyPoint(-1, -1);

// Clamps before narrowing, because converting a double beyond the range of float is undefined:
// 1e39 becomes the largest float, about 3.4e38. A NaN passes through as NaN.
float asSingle(double AValue)
{
    constexpr double largest = std::numeric_limits<float>::max();
    return float(std::clamp(AValue, -largest, largest));
}

// Callers here pass plan points, so the result is a plan length that can be compared with FDicke
// or shown as a dimension, not a count of pixels.
double dist(const TMyPoint &a, const TMyPoint &b)
{
    return Distance(a.X, a.Y, b.X, b.Y);
}

// Copies the coordinates only; the target keeps its own selection, type, tag and bulge, which a
// plain assignment would overwrite.
void takeXY(TMyPoint &ATarget, const TMyPoint &ASource)
{
    ATarget.X = ASource.X;
    ATarget.Y = ASource.Y;
}

// An unselected, moveable, straight point with tag 0.
TMyPoint plainPoint(float x, float y)
{
    return MyPoint(x, y);
}

TMyPoint footOnLine(const TMyPoint &a, const TMyPoint &b, const TMyPoint &p)
{
    double x = 0;
    double y = 0;
    ProjectPointOnLine(a.X, a.Y, b.X, b.Y, p.X, p.Y, x, y);
    return MyPoint(asSingle(x), asSingle(y));
}

TPoint pixelOf(const TMyPoint &APixel)
{
    return MyPointToPoint(APixel);
}

// The two pixel points ADistance to either side of APoint, square to the direction a -> b.
void acrossPoints(const TMyPoint &a, const TMyPoint &b, const TMyPoint &APoint, double ADistance,
    TMyPoint &ASide1, TMyPoint &ASide2)
{
    const double dx = double(b.X) - a.X;
    const double dy = double(b.Y) - a.Y;
    const double len = std::hypot(dx, dy);
    // The unit normal of a -> b. With a (0, 0), b (10, 0) and a distance of 5 around (4, 0), it is
    // (0, 1) and the sides are (4, 5) and (4, -5). Coinciding points give a zero normal, so both
    // sides fall on APoint instead of dividing by zero.
    const double nx = len > 0 ? -dy / len : 0;
    const double ny = len > 0 ? dx / len : 0;
    ASide1 = MyPoint(asSingle(APoint.X + nx * ADistance), asSingle(APoint.Y + ny * ADistance));
    ASide2 = MyPoint(asSingle(APoint.X - nx * ADistance), asSingle(APoint.Y - ny * ADistance));
}

// Draws with whatever pen the canvas holds, so callers set colour, width and style beforehand.
void line(TCanvas &ACanvas, const TMyPoint &a, const TMyPoint &b)
{
    const TPoint p = pixelOf(a);
    const TPoint q = pixelOf(b);
    ACanvas.MoveTo(p.x(), p.y());
    ACanvas.LineTo(q.x(), q.y());
}

// The ends of a bar across the wall through the foot, the wall's thickness (in pixels) to
// either side: the pixel points.
void barAcrossWall(const TZokCad &ACad, const TWall &AWall, const TMyPoint &AFoot, TMyPoint &AEnd1,
    TMyPoint &AEnd2)
{
    // Reads both wall points unchecked; callers first make sure that the wall has two. As the
    // thickness goes to each side, the bar is two thicknesses long: a wall 30 pixels thick gets a
    // bar of 60.
    acrossPoints(ACad.DrawPointFromLogical(AWall.Points[0]),
        ACad.DrawPointFromLogical(AWall.Points[1]), ACad.DrawPointFromLogical(AFoot),
        ACad.GetPixelFromMeter(AWall.FDicke), AEnd1, AEnd2);
}

// The wall's lengths before and after the foot, 25 pixels off the wall.
void lengthsAroundFoot(const TZokCad &ACad, TCanvas &ACanvas, const TWall &AWall, const TMyPoint &AFoot)
{
    const TMyPoint &P0 = AWall.Points[0];
    const TMyPoint &P1 = AWall.Points[1];
    const TMyPoint f = ACad.DrawPointFromLogical(AFoot);
    // Clamped before the cast to a byte, which would otherwise wrap: 256 would become 0 and -1
    // would become 255.
    const auto decimals = std::uint8_t(std::clamp(ACad.Accuracy, 0, 255));
    // The dimension is placed by pixel points, but the length handed over comes from the plan
    // points, so it does not depend on zoom or pixel rounding.
    DrawLengthDimension(ACanvas, ACad.DrawPointFromLogical(P0), f, dist(P0, AFoot), false, 25, decimals);
    DrawLengthDimension(ACanvas, f, ACad.DrawPointFromLogical(P1), dist(AFoot, P1), false, 25, decimals);
}

} // namespace

// True means that the mode belongs to a wall tool, even if its handler returned early and drew
// nothing; false leaves the move to the caller. Where a snap marker is drawn, it comes after the
// handler, because wallChainMove may still shift FSnapPt to an open end, a wall corner or a
// snapped direction.
bool TZokCad::WallToolMove(TCanvas &ACanvas, TShiftState Shift, bool AObjectSnapped)
{
    switch (FOperationMode) {
    case omWall:
        wallChainMove(ACanvas, Shift);
        DrawSnapMarker(ACanvas, FSnapPt, AObjectSnapped);
        return true;
    case omWallMode1:
        wallThicknessMove(ACanvas);
        DrawSnapMarker(ACanvas, FSnapPt, AObjectSnapped);
        return true;
    case omRoom_Type1:
        roomMove(ACanvas);
        DrawSnapMarker(ACanvas, FSnapPt, AObjectSnapped);
        return true;
    case omCreateOrthoWall:
        orthoWallMove(ACanvas, Shift);
        return true;
    case omExtrudeEdge:
    case omRoundEdge:
        wallCornerToolMove(ACanvas);
        return true;
    case omSplitWall:
        splitWallMove(ACanvas);
        return true;
    case omInsertPoint:
        insertPointMove(ACanvas);
        return true;
    case omCutWall:
        cutWallMove(ACanvas);
        return true;
    case omPlaceObjectOnWall:
    case omDoor:
    case omWindow:
    case omPasteShapesFromClipboardWallObject:
        placeObjectOnWallMove(ACanvas);
        return true;
    default:
        return false;
    }
}

// Works in two phases. While the set has no wall, a move only looks for a place where the chain
// could start; once there is a wall, each move drags the chain's last point. The merge target is
// cleared on every move, so that an end the mouse has left does not stay chosen.
void TZokCad::wallChainMove(TCanvas &ACanvas, TShiftState Shift)
{
    auto *C = dynamic_cast<TWallSet *>(FCreatingShape.get());
    if (!C)
        return;
    if (C->Walls.isEmpty()) {
        // Hovering before the first press: an open end of another set takes the chain.
        C->FMergeToWallSet = nullptr;
        // Forgets the end that an earlier hover attached to. Further down, a GUID that is not
        // empty is the sign that the chain's start belongs at AttachWallSetPT.
        AttachWallSetGUID.clear();
        TMyPoint end;
        TWallSet *set = nullptr;
        bool isStart = false;
        if (GetWallSetEndAt(FSnapPt, ACanvas, end, set, isStart) && set) {
            DrawSnapCirclePlus(ACanvas, DrawPointFromLogical(end));
            takeXY(FSnapPt, end);
            FWallEdgeHotPt = plainPoint(end.X, end.Y);
            AttachWallSetPT = plainPoint(end.X, end.Y);
            AttachWallSetGUID = set->FGUID;
            AttachWallSetBefore = isStart;
            // The start now hangs on an open end, so a face reference from an earlier preview must
            // not remain beside it.
            OrthoWallRef1 = unset;
            // The new chain takes the reference axis (outer, middle or inner) of the set it
            // continues.
            C->FWallInputMode = set->FWallInputMode;
        } else if (EnhancedWallCreationMode) {
            // Faces are tried only when no open end was found, so an open end has precedence over
            // a wall face nearby.
            PreviewWallStartAtWallFace(ACanvas);
        }
    }
    // Holding Ctrl or Shift leaves the point as it is. Otherwise GetRadSnap may replace it, which
    // has to happen before the last point is updated and before the search for an end to join.
    if (!(Shift & ssCtrl) && !(Shift & ssShift) && !C->Walls.isEmpty())
        takeXY(FSnapPt, C->GetRadSnap(ACanvas, FSnapPt));
    if (C->Walls.isEmpty())
        return;
    C->FMergeToWallSet = nullptr;
    C->UpdateLastPoint(FSnapPt);
    // Only the 2018 plans join the chain's end to another set's open end.
    if (Version == 2018) {
        TMyPoint end;
        TWallSet *set = nullptr;
        bool isStart = false;
        if (GetWallSetEndAt(FSnapPt, ACanvas, end, set, isStart)) {
            DrawSnapCirclePlus(ACanvas, DrawPointFromLogical(end));
            // Overrides the update made just above: the chain's last point goes exactly onto the
            // found end, while FSnapPt keeps its place.
            C->UpdateLastPoint(end);
            if (set)
                C->FMergeToWallSet = set;
        }
    }
    TWall *first = C->Walls.first();
    // Only the start of the first wall exists so far. A merge target found above is dropped for
    // this move, the start is put exactly onto the attached end if there is one, and the mouse
    // point is added as the second point.
    if (first->Points.size() == 1) {
        C->FMergeToWallSet = nullptr;
        if (!AttachWallSetGUID.isEmpty())
            takeXY(first->Points[0], AttachWallSetPT);
        C->AddNewPoint(FSnapPt);
    }
    C->DrawWhileCreating(ACanvas, 0);
}

// FTemp chooses what the mouse controls: at 0 it drags the end of the wall, at any other value it
// sets the thickness and leaves the last point alone.
void TZokCad::wallThicknessMove(TCanvas &ACanvas)
{
    auto *C = dynamic_cast<TWallSet *>(FCreatingShape.get());
    if (!C || C->Walls.isEmpty())
        return;
    if (C->FTemp != 0) {
        C->ApplyThicknessFromPoint(FSnapPt);
    } else {
        C->UpdateLastPoint(FSnapPt);
        if (C->Walls.first()->Points.size() == 1) {
            C->AddNewPoint(FSnapPt);
            C->AddHelpPoint(FSnapPt.X, FSnapPt.Y);
        }
        // The help point follows the mouse together with the wall's end. The check is needed
        // because last() must not be called on an empty list.
        if (!C->HelpPoints.isEmpty())
            C->HelpPoints.last() = MySPoint(FSnapPt.X, FSnapPt.Y);
    }
    C->DrawWhileCreating(ACanvas, 0);
}

// Stretches an existing ring of four walls between the fixed first corner and the mouse. It
// creates no walls: with fewer than four, or with one that lacks its second point, the move does
// nothing.
void TZokCad::roomMove(TCanvas &ACanvas)
{
    auto *C = dynamic_cast<TWallSet *>(FCreatingShape.get());
    if (!C || C->Walls.size() < 4)
        return;
    for (int k = 0; k < 4; ++k) {
        if (C->Walls[k]->Points.size() < 2)
            return;
    }
    // A copy, not a reference: the loop below overwrites this very point in its first step and
    // still needs the original for the end of the fourth wall.
    const TMyPoint P = C->Walls[0]->Points[0];
    const double dx = double(FSnapPt.X) - P.X;
    const double dy = double(FSnapPt.Y) - P.Y;
    // With the first corner at (1, 1) and the mouse at (5, 4) the corners are (1, 1), (5, 1), (5,
    // 4) and (1, 4). Each wall runs from its corner to the next, and the fourth returns to the
    // first.
    const TMyPoint corners[4] = {
        plainPoint(P.X, P.Y),
        plainPoint(asSingle(P.X + dx), P.Y),
        plainPoint(asSingle(P.X + dx), asSingle(P.Y + dy)),
        plainPoint(P.X, asSingle(P.Y + dy)),
    };
    for (int k = 0; k < 4; ++k) {
        C->Walls[k]->Points[0] = corners[k];
        C->Walls[k]->Points[1] = k < 3 ? corners[k + 1] : P;
    }
    C->DrawWhileCreating(ACanvas, 0);
}

// Drags the last wall square to a reference line: for the first wall that is the face it starts
// from, for later ones the wall before. The references come from PreviewWallStartAtWallFace, which
// runs only until the first wall exists, so they stay fixed during the drag.
void TZokCad::orthoWallMove(TCanvas &ACanvas, TShiftState Shift)
{
    auto *C = dynamic_cast<TWallSet *>(FCreatingShape.get());
    if (!C)
        return;
    if (C->Walls.isEmpty())
        PreviewWallStartAtWallFace(ACanvas);
    const bool shift = Shift & ssShift;
    // Of the two points square to the line through a at the mouse's distance from it, the
    // one nearer to the mouse ends the wall (Shift: the mouse point itself).
    const auto squareEnd = [&](const TMyPoint &a, const TMyPoint &b, double d) {
        TMyPoint A;
        TMyPoint B;
        PerpendicularPoint(a, b, d, A, false);
        PerpendicularPoint(a, b, d, B, true);
        // The mouse point has distance 0 to itself, so the comparison below settles on it; B could
        // be taken only if it lay at the mouse as well.
        if (shift)
            A = FSnapPt;
        C->UpdateLastPoint(dist(B, FSnapPt) > dist(A, FSnapPt) ? A : B);
    };
    // A coordinate of -1 means that the preview found no wall to start from; the last point is
    // then not moved at all.
    if (!C->Walls.isEmpty() && OrthoWallRef2.X != -1 && OrthoWallRef2.Y != -1) {
        if (C->Walls.size() == 1) {
            // The length is the mouse's distance from the face line, so moving along the face does
            // not change it. For a face on y = 0 and the mouse at (7, 3), the foot is (7, 0) and
            // the length 3.
            const TMyPoint foot = footOnLine(OrthoWallRef2, OrthoWallRef3, FSnapPt);
            OrthoWallDist = dist(foot, FSnapPt);
            squareEnd(OrthoWallRef2, OrthoWallRef1, OrthoWallDist);
        } else {
            // Sets the plain mouse point first. It remains in force if the previous wall has no
            // second point or no length, since there is then no direction to be square to.
            C->UpdateLastPoint(FSnapPt);
            // The last wall is the one being dragged, so its predecessor is the second from the
            // end; this branch has at least two walls.
            const TWall *previous = C->Walls[C->Walls.size() - 2];
            if (previous->Points.size() >= 2) {
                const TMyPoint &P = previous->Points[0];
                const TMyPoint &Q = previous->Points[1];
                if (P.X != Q.X || P.Y != Q.Y)
                    squareEnd(P, Q, dist(footOnLine(P, Q, FSnapPt), FSnapPt));
            }
        }
    }
    if (!C->Walls.isEmpty())
        C->DrawWhileCreating(ACanvas, 0);
}

// Clears the references before searching, so every early return leaves them as "none" and nothing
// survives from an earlier move. OrthoWallRef3 is not cleared: it has a meaning only while
// OrthoWallRef2 is set.
void TZokCad::PreviewWallStartAtWallFace(TCanvas &ACanvas)
{
    EckeRefPt1 = unset;
    EckeRefPt2 = unset;
    OrthoWallRef2.X = -1;
    OrthoWallRef2.Y = -1;
    OrthoWallRef1.X = -1;
    OrthoWallRef1.Y = -1;
    TWallSet *set = nullptr;
    TWall *wall = nullptr;
    TMyPoint insertPt;
    TMyPoint foot;
    GetWallAt(FSnapPt, ACanvas, set, wall, insertPt, foot);
    if (!set)
        return;
    // In the wall tool a start within a wall's thickness of one of its ends starts at that
    // end: the chain turns from the wall there.
    bool atWallEnd = false;
    if (FOperationMode == omWall && wall && wall->Points.size() == 2) {
        const TMyPoint &P0 = wall->Points[0];
        const TMyPoint &P1 = wall->Points[1];
        // For a wall from (0, 0) to (5, 0) that is 0.3 thick, a mouse at (4.8, 0.1) is about 0.22
        // from the second point, so the start goes to that corner.
        const bool nearP0 = dist(P0, FSnapPt) < wall->FDicke;
        const bool nearP1 = dist(P1, FSnapPt) < wall->FDicke;
        atWallEnd = nearP0 || nearP1;
        if (atWallEnd) {
            // On a wall so short that both ends are near, the second point wins.
            const TMyPoint &corner = nearP1 ? P1 : P0;
            const TMyPoint &other = nearP1 ? P0 : P1;
            EckeRefPt1 = plainPoint(corner.X, corner.Y);
            EckeRefPt2 = plainPoint(other.X, other.Y);
            takeXY(FSnapPt, corner);
            FWallEdgeHotPt = plainPoint(corner.X, corner.Y);
            DrawSnapCirclePlus(ACanvas, DrawPointFromLogical(corner));
        }
    }
    // Corner and face references exclude each other: a start at a corner leaves with the EckeRef
    // points set and the OrthoWall points unset.
    if (atWallEnd || !wall) {
        OrthoWallRef1.X = -1;
        OrthoWallRef1.Y = -1;
        return;
    }
    OrthoWallRef1 = plainPoint(foot.X, foot.Y);
    // The wall's own points serve as the reference line unless GetNearestSnapPoint finds a face,
    // whose start, end and foot then replace all three.
    OrthoWallRef2 = wall->Points[0];
    OrthoWallRef3 = wall->Points[1];
    OrthoWallSetGUID = set->FGUID;
    TMyPoint faceStart;
    TMyPoint faceEnd;
    TMyPoint faceFoot;
    if (set->GetNearestSnapPoint(wall, FSnapPt, faceStart, faceEnd, faceFoot)) {
        OrthoWallRef2 = faceStart;
        OrthoWallRef3 = faceEnd;
        OrthoWallRef1 = faceFoot;
    }
    const double t = GetDefaultWallThickness();
    const double d = dist(OrthoWallRef2, OrthoWallRef1);
    // Stops half a default thickness short of the foot, where the near side of a wall centred on
    // the foot would stand: with d = 4 and a thickness of 0.3, at 3.85.
    const TMyPoint N = PointAlongLine(OrthoWallRef2, OrthoWallRef1, asSingle(d - t / 2));
    DrawWallPreview(ACanvas, OrthoWallRef2, OrthoWallRef1);
    ACanvas.Pen().Color = 0xFF0000;
    ACanvas.Pen().Width = 1;
    ACanvas.Pen().Style = TPenStyle::psSolid;
    const TMyPoint corner = DrawPointFromLogical(OrthoWallRef2);
    DrawCross(ACanvas, pixelOf(corner), 10);
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    DrawCircleAt(ACanvas, corner, 9);
    // The offset is the fixed one of the other wall dimensions, not the length in metres.
    DrawLengthDimension(ACanvas, corner, DrawPointFromLogical(N), d, true, 25,
        std::uint8_t(std::clamp(Accuracy, 0, 255)));
    // Reached only when a reference line was found; the earlier returns leave the input mode
    // unchanged.
    CurKeyboardInputMode = 6;
}

// At ExtrudeEdgeMode 0 a hover records the corner's two wall indices and its set's GUID; at 1 the
// recorded corner is reshaped on a copy in FCreatingShape. Other values do nothing.
void TZokCad::wallCornerToolMove(TCanvas &ACanvas)
{
    if (ExtrudeEdgeMode == 0) {
        TMyPoint corner;
        TWallSet *set = nullptr;
        int ending = -1;
        int starting = -1;
        if (GetWallCornerAt(FSnapPt, ACanvas, corner, set, ending, starting) && set) {
            ExtrWall1 = ending;
            ExtrWall2 = starting;
            ExtrWallSetGUID = set->FGUID;
            DrawSnapCircle(ACanvas, DrawPointFromLogical(corner));
        }
        return;
    }
    if (ExtrudeEdgeMode != 1)
        return;
    auto *C = dynamic_cast<TWallSet *>(FCreatingShape.get());
    // Looked up by GUID on every move instead of keeping a pointer; if the result is no wall set,
    // the move ends before the copy is touched.
    const auto *source = dynamic_cast<const TWallSet *>(GetShapeByGUID(ExtrWallSetGUID));
    if (!C || !source)
        return;
    // Every move starts again from the plan's set.
    C->Assign(source);
    // ExtrWall1 and ExtrWall2 were counted in the plan's set but are used on the copy, so they
    // depend on Assign keeping the order of the walls.
    if (FOperationMode == omExtrudeEdge)
        ExtrudeWallCorner(ACanvas, C, ExtrWall1, ExtrWall2, FSnapPt);
    else
        RoundWallCorner(ACanvas, C, ExtrWall1, ExtrWall2, FSnapPt, 8);
    C->SetSelected(true);
    C->Draw(ACanvas, false, false, true, false, false, true);
}

// Stores no field of its own: set, wall and foot are found anew on each move and serve the drawing
// only.
void TZokCad::splitWallMove(TCanvas &ACanvas)
{
    TWallSet *set = nullptr;
    TWall *wall = nullptr;
    TMyPoint insertPt;
    TMyPoint foot;
    GetWallAt(FSnapPt, ACanvas, set, wall, insertPt, foot);
    if (set)
        set->DrawWhileCreating(ACanvas, 0);
    if (!wall || wall->Points.size() < 2)
        return;
    TMyPoint E1;
    TMyPoint E2;
    barAcrossWall(*this, *wall, foot, E1, E2);
    DrawHandleBox(ACanvas, E1);
    DrawHandleBox(ACanvas, E2);
    ACanvas.Pen().Color = 0xFF0000;
    ACanvas.Pen().Width = 3;
    ACanvas.Pen().Style = TPenStyle::psSolid;
    line(ACanvas, E1, E2);
    lengthsAroundFoot(*this, ACanvas, *wall, foot);
}

void TZokCad::insertPointMove(TCanvas &ACanvas)
{
    TBaseShape *shape = nullptr;
    TMyPoint foot;
    int index = -1;
    // Searches from wrldPt, whereas the GetWallAt calls of the wall tools take FSnapPt.
    GetSegmentAt(wrldPt, ACanvas, shape, foot, index);
    if (!shape || index == -1)
        return;
    shape->DrawWhileCreating(ACanvas, 1);
    ACanvas.Pen().Color = platform::canvas::clRed;
    const TMyPoint f = DrawPointFromLogical(foot);
    DrawHandleBox(ACanvas, f);
    // Only tubes and direction arrows have a width to show. For other shapes it stays 0 and the
    // move ends after the handle box at the foot.
    double width = 0;
    if (const auto *tube = dynamic_cast<const TTubular *>(shape))
        width = tube->Breite();
    else if (const auto *arrow = dynamic_cast<const TDirectionArrow *>(shape))
        width = arrow->FBreite;
    const double w = GetPixelFromMeter(width);
    const qsizetype n = shape->Points.size();
    if (w == 0 || n < 2)
        return;
    // The segment ends at the insertion index; index 0 is the closing segment.
    const TMyPoint &a = shape->Points[index > 0 ? index - 1 : n - 1];
    // With four points, index 2 gives the segment from point 1 to point 2, and index 0 the one
    // from point 3 to point 0.
    const TMyPoint &b = shape->Points[index < n ? index : 0];
    TMyPoint q1;
    TMyPoint q2;
    acrossPoints(DrawPointFromLogical(a), DrawPointFromLogical(b), f, w, q1, q2);
    line(ACanvas, q1, q2);
}

// Records the place under the mouse as a wall GUID plus a distance along that wall. Once a start
// has been chosen, the same place also becomes the end of the cut and follows the mouse, and the
// path between the two is drawn.
void TZokCad::cutWallMove(TCanvas &ACanvas)
{
    TWallSet *set = nullptr;
    TWall *wall = nullptr;
    TMyPoint insertPt;
    TMyPoint foot;
    GetWallAt(FSnapPt, ACanvas, set, wall, insertPt, foot);
    if (!set || !wall || wall->Points.size() < 2)
        return;
    CutWSGUID = set->FGUID;
    // A cut stays within the set where it began.
    if (!CurWallInitialWallSet.isEmpty() && CurWallInitialWallSet != CutWSGUID)
        return;
    TMyPoint t1;
    TMyPoint t2;
    barAcrossWall(*this, *wall, foot, t1, t2);
    TCanvas &c = ACanvas;
    c.Pen().Color = 0xFF0000;
    c.Pen().Width = 3;
    c.Pen().Style = TPenStyle::psSolid;
    line(c, t1, t2);
    // Measured from the wall's first point: on a wall from (0, 0) to (5, 0) with the foot at (2,
    // 0) it is 2.
    CurWallDist = dist(wall->Points[0], foot);
    CurWallGUID = wall->FGUID;
    if (!CutWallStartGUID.isEmpty()) {
        CutWallEndGUID = CurWallGUID;
        CutWallEndDist = CurWallDist;
    }
    if (CutWallStartGUID.isEmpty() || CutWallEndGUID.isEmpty())
        return;
    QList<TPoint> path;
    set->GetShortestPath(set->GetIndexOfWall(CutWallStartGUID),
        set->GetIndexOfWall(CutWallEndGUID), CutWallStartDist, CutWallEndDist, path,
        CurWallClockWise);
    lengthsAroundFoot(*this, c, *wall, foot);
    c.Pen().Color = platform::canvas::clRed;
    // Follows the wall's thickness within limits, so that the path stays visible and does not
    // cover the plan: 6 pixels stay 6, 1 becomes 3 and 30 becomes 10.
    c.Pen().Width = std::clamp(int(platform::rtl::Round(GetPixelFromMeter(wall->FDicke))), 3, 10);
    c.Pen().Style = TPenStyle::psSolid;
    if (path.size() >= 2)
        c.Polyline(path);
}

void TZokCad::placeObjectOnWallMove(TCanvas &ACanvas)
{
    TBaseShape *C = FCreatingShape.get();
    TWallSet *set = nullptr;
    TWall *wall = nullptr;
    TMyPoint insertPt;
    TMyPoint F;
    GetWallAt(FSnapPt, ACanvas, set, wall, insertPt, F);
    if (!set)
        return;
    set->FTemp = -1;
    set->DrawWhileCreating(ACanvas, 0);
    if (!wall || !C || wall->Points.size() < 2)
        return;
    const TMyPoint &P0 = wall->Points[0];
    const TMyPoint &P1 = wall->Points[1];
    const double L = C->FLaenge;
    // The far edge of the object, its length beyond the foot: a foot 1.5 from the wall's start and
    // a length of 0.9 put it at 2.4.
    const TMyPoint E = PointAlongLine(P0, P1, asSingle(dist(P0, F) + L));
    const TMyPoint tl = set->GetTopLeft();
    const TMyPoint rb = set->GetRightBottom();
    // The middle of the set's bounds, used below to tell on which side of the wall the mouse is.
    const TMyPoint M = MyPoint(asSingle((double(tl.X) + rb.X) / 2), asSingle((double(tl.Y) + rb.Y) / 2));
    // Only where the object fits between the foot point and the wall's end.
    if (!IsFartherThan(P0, P1, F, L))
        return;
    wall->DrawWhileCreating(ACanvas, 1);
    const double o = std::trunc(GetPixelFromMeter(set->FDickeToUse));
    const auto decimals = std::uint8_t(std::clamp(Accuracy, 0, 255));
    DrawLengthDimension(ACanvas, DrawPointFromLogical(P0), DrawPointFromLogical(F), dist(P0, F),
        false, o, decimals);
    // Together with the dimension above, this shows what the object leaves free on either side: on
    // a wall of length 5 with the object from 1.5 to 2.4, that is 1.5 and 2.6.
    DrawLengthDimension(ACanvas, DrawPointFromLogical(E), DrawPointFromLogical(P1), dist(E, P1),
        false, o, decimals);
    // 0 when the mouse is nearer to the set's middle than the foot is, otherwise 1, also when both
    // are equally far.
    if (FNextWallObject)
        FNextWallObject->FTemp = dist(M, F) > dist(M, wrldPt) ? 0 : 1;
    wall->PrepareObjectForWall(insertPt, C, true);
    C->Draw(ACanvas, true, false, false, false, false, true);
}

} // namespace plan
