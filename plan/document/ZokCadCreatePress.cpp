// The presses of the creation tools: each adds the snapped point to the shape being drawn,
// advances its creation step or finishes it. A press never records an undo step itself;
// finishing does. Which button was pressed does not matter: the pan button never gets here.
#include "plan/document/ZokCad.h"

#include "plan/core/RawVariant.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/EnhGraphicObject.h"
#include "plan/shapes/EscapeRoute.h"
#include "plan/shapes/RevisionCloud.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/XRefObject.h"

namespace plan {

namespace {

// Stands for "no reference point": the wall press resets its corner references to it, and the
// orthogonal wall tests for the same -1.
const TMyPoint unset = MyPoint(-1, -1);

// Takes only X and Y over; anything else a TMyPoint carries comes from MyPoint, not from P.
TMyPoint pointAt(const TMyPoint &P)
{
    return MyPoint(P.X, P.Y);
}

// How a tool's press treats the shape being drawn.
enum class TPress {
    None, // not a creation tool
    MultiPoint,
    TwoCorners,
    CentreFirst,
    Note,
    ThreePointCircle,
    Arc,
    Bezier,
    Text,
    Picture,
    PointsUntilDouble,
    Arrow,
    CurvedPolygon,
    EscapeRoute,
    FigureCloud,
    Walls,
    Stair,
    LeaderWaypoint,
};

// Groups the modes by how their presses behave, not by the shape they make. A mode not listed here
// counts as no creation tool, and createPress then declines the press.
TPress pressOf(TOperationMode AMode)
{
    switch (AMode) {
    case omPolyLine:
    case omPolygon:
    case omTubular:
    case omEscapeAreaPoly:
    case omPatternGridPoly:
    case omFence:
    case omDirectionArrow:
    case omRevisionCloud:
    case omStair:
        return TPress::MultiPoint;
    case omRectangle:
    case omEscapeArea:
    case omPatternGrid:
    case omChairs:
    case omTable:
    case omScaleRuler:
    case omXRef:
    case omDimensionRoomRect:
    case omFireBrigadeAccessCurve:
        return TPress::TwoCorners;
    case omCircle:
    case omEllipse:
    case omPolyangle:
    case omCircle2:
        return TPress::CentreFirst;
    case omNoteObject:
        return TPress::Note;
    case omCircle3:
        return TPress::ThreePointCircle;
    case omArc:
        return TPress::Arc;
    case omBezier:
        return TPress::Bezier;
    case omTextObject:
        return TPress::Text;
    case omGraphic:
    case omEnhGrapic:
        return TPress::Picture;
    case omDimension:
    case omDimensionRoom:
        return TPress::PointsUntilDouble;
    case omArrow:
        return TPress::Arrow;
    case omCurvedPolygon:
        return TPress::CurvedPolygon;
    case omEscapeRoute:
    case omEscapeRouteCircular:
        return TPress::EscapeRoute;
    case omRevisionCloudRect:
    case omRevisionCloudCircular:
        return TPress::FigureCloud;
    case omWall:
    case omWallMode1:
    case omRoom_Type1:
    case omCreateOrthoWall:
        return TPress::Walls;
    case omSimpleStair:
    case omLStair:
    case omUStair:
    case omSpiralStair:
        return TPress::Stair;
    case omCreateMarkerLine2:
        return TPress::LeaderWaypoint;
    default:
        return TPress::None;
    }
}

} // namespace

// Returns false only when the mode is no creation tool. Otherwise the press counts as handled,
// even if no shape is being drawn or the shape has the wrong type and nothing happens.
bool TZokCad::createPress(TShiftState Shift)
{
    const bool dbl = Shift & ssDouble;
    const TPress press = pressOf(FOperationMode);
    if (press == TPress::None)
        return false;

    // The leader's waypoints are no shape of their own.
    if (press == TPress::LeaderWaypoint) {
        // The double press only ends the line and adds no waypoint. This has to run before the
        // shape is fetched below, because the leader works without one.
        if (dbl) {
            FinishCreatingShape();
        } else {
            TMySPoint p;
            p.X = FSnapPt.X;
            p.Y = FSnapPt.Y;
            FCreateMarkerLinePoints.append(p);
        }
        return true;
    }

    // Borrowed from FCreatingShape. No branch uses it after FinishCreatingShape, and new code
    // should keep to that, since the control may have given the shape up by then.
    TBaseShape *shape = FCreatingShape.get();
    if (!shape)
        return true;
    const TMyPoint P = pointAt(FSnapPt);
    // The count before this press; it is not updated when a case adds or removes points.
    const qsizetype n = shape->Points.size();

    switch (press) {
    case TPress::MultiPoint:
        // omStair shares this gesture but insists on a TStair; any other shape is left untouched.
        if (FOperationMode == omStair && !dynamic_cast<TStair *>(shape))
            break;
        if (!dbl) {
            shape->AddPoint(P);
        } else {
            // The point that followed the mouse goes.
            if (n >= 1)
                shape->RemoveLastPoint();
            FinishCreatingShape();
        }
        break;
    // With four points set by the first press, n is 4 at the second, which therefore finishes.
    case TPress::TwoCorners:
        // The first press puts all four points on the corner; the moves span them.
        if (n == 0) {
            for (int i = 0; i < 4; ++i)
                shape->AddPoint(P);
        } else if (auto *xref = dynamic_cast<TXRefObject *>(shape)) {
            // When the file is not opened, the tool goes back to selecting and the shape is not
            // finished.
            if (!xref->OpenXRefFromFile())
                SetOperationMode(omSelecting);
            else
                FinishCreatingShape();
        } else {
            FinishCreatingShape();
        }
        break;
    case TPress::CentreFirst:
        if (n == 0) {
            shape->AddPoint(P);
            // One end of the diameter of the circle by two points.
            if (FOperationMode == omCircle2)
                FHilfPt1 = P;
        } else {
            FinishCreatingShape();
        }
        break;
    case TPress::Note:
        // The moves keep the note at the one point under the mouse, so its first press is
        // counted in FTemp rather than by its points.
        if (shape->FTemp == 0) {
            // A move may already have placed the point, so it is added only when there is none.
            if (n == 0)
                shape->AddPoint(P);
            shape->FTemp = 1;
        } else {
            FinishCreatingShape();
        }
        break;
    case TPress::ThreePointCircle:
        if (shape->FTemp == 2) {
            FinishCreatingShape();
            break;
        }
        // FTemp counts the presses: the first sets 1 and stores FHilfPt1, the second sets 2 and
        // stores FHilfPt2, the third finishes. This test must stay ahead of the n == 0 block; the
        // other way round, the first press would set FTemp to 1 and at once run on as the second.
        if (shape->FTemp == 1) {
            FHilfPt2 = P;
            shape->FTemp = 2;
        }
        if (n == 0) {
            FHilfPt1 = P;
            shape->FTemp = 1;
            shape->AddPoint(P);
        }
        break;
    // Points are added while n is 0, 1 or 2; the press that finds three finishes instead of adding
    // a fourth.
    case TPress::Arc:
        shape->FTemp = 0;
        if (n < 3)
            shape->AddPoint(P);
        else
            FinishCreatingShape();
        break;
    case TPress::Bezier:
        if (dbl)
            FinishCreatingShape();
        else if (auto *bezier = dynamic_cast<TBezier *>(shape))
            bezier->AddBezierPoint(P, Shift & ssAlt); // Alt: a sharp anchor
        break;
    case TPress::Text:
        FinishCreatingShape();
        break;
    case TPress::Picture:
        if (n == 0) {
            for (int i = 0; i < 4; ++i)
                shape->AddPoint(P);
        } else {
            pictureCreatePress();
        }
        break;
    // Unlike MultiPoint, the double press removes no point before finishing.
    case TPress::PointsUntilDouble:
        if (dbl)
            FinishCreatingShape();
        else
            shape->AddPoint(P);
        break;
    // A third press finishes by itself once two points are there; a double press finishes earlier.
    case TPress::Arrow:
        if (dbl || n == 2)
            FinishCreatingShape();
        else
            shape->AddPoint(P);
        break;
    case TPress::CurvedPolygon: {
        auto *curved = dynamic_cast<TCurvedPolygon *>(shape);
        if (!dbl) {
            // Alt gives a sharp corner: four control points on the same spot.
            const int count = (Shift & ssAlt) ? 4 : 1;
            for (int i = 0; i < count; ++i)
                shape->AddPoint(P);
            // The curve is derived from the control points, so it is rebuilt after each change to
            // them, and on a double press before finishing.
            if (curved)
                curved->Construct();
        } else {
            // A sole point is kept here, whereas MultiPoint removes even that one.
            if (n > 1)
                shape->RemoveLastPoint();
            if (curved)
                curved->Construct();
            FinishCreatingShape();
        }
        break;
    }
    case TPress::EscapeRoute:
        escapeRouteCreatePress(Shift);
        break;
    case TPress::FigureCloud:
        if (!dynamic_cast<TRevisionCloud *>(shape))
            break;
        if (n == 0) {
            // Keeps the first pressed point apart from the shape's own points.
            shape->FScaleTemp.X = P.X;
            shape->FScaleTemp.Y = P.Y;
            shape->AddPoint(P);
        } else {
            FinishCreatingShape();
        }
        break;
    case TPress::Walls:
        wallCreatePress(Shift);
        break;
    case TPress::Stair:
        stairCreatePress();
        break;
    default:
        break;
    }
    return true;
}

// The image is chosen and the frame adjusted before the shape is finished, so that finishing works
// on the final corners. A shape of neither picture type is simply finished.
void TZokCad::pictureCreatePress()
{
    TBaseShape *shape = FCreatingShape.get();
    if (auto *picture = dynamic_cast<TGraphicObject *>(shape)) {
        // A cancelled choice still finishes the frame, without a picture.
        picture->OpenImageFromFile();
        const TGraphic *g = picture->Graphic();
        // A picture without width or height has no aspect ratio: the frame stays as drawn.
        if (shape->Points.size() == 4 && g && g->Height() != 0 && g->Width() != 0) {
            TArrMyPoint &p = shape->Points;
            // The drawn width is kept and the height follows the picture. With p[0].X = 100,
            // p[1].X = 500 and a picture of 800 x 600, h is 400 / (800 / 600) = 300, so p[1].Y =
            // 50 puts p[2] and p[3] at Y = 350. The cast keeps integer division from cutting the
            // ratio down to 1.
            const double h
                = (double(p[1].X) - p[0].X) / (double(g->Width()) / double(g->Height()));
            p[2].Y = ToSingle(p[1].Y + h);
            p[3].Y = ToSingle(p[1].Y + h);
        }
    } else if (auto *image = dynamic_cast<TEnhGraphicObject *>(shape)) {
        image->GetImageOpenDialog();
        if (shape->Points.size() == 4)
            image->SetImgRatioByWidth(shape->Points);
    }
    FinishCreatingShape();
}

// FCreationMode holds the step. The free route goes from 0 (adding points) to 1 (setting the
// width); the circular one runs through 0, 2, 3 and 1. Step 1 means the width in both, which is
// why the circular values are out of numeric order.
void TZokCad::escapeRouteCreatePress(TShiftState Shift)
{
    auto *route = dynamic_cast<TEscapeRoute *>(FCreatingShape.get());
    if (!route)
        return;
    const bool dbl = Shift & ssDouble;
    const TMyPoint P = pointAt(FSnapPt);
    // Shared start of the width step: it keeps the pressed point as the reference, enters step 1
    // and shows the prompt named by AKey. The next press then finishes either kind of route.
    const auto startWidthStep = [&](const char *AKey) {
        route->FLastRefPt = P;
        route->FCreationMode = 1;
        route->RemoveLastPointIfToNear();
        DisplayMessage = GetLangText(QString::fromLatin1(AKey), QString());
        Repaint();
    };
    if (FOperationMode == omEscapeRoute) {
        // Tested before dbl, so in the width step a single press finishes as well as a double one.
        if (route->FCreationMode != 0)
            FinishCreatingShape();
        else if (!dbl)
            route->AddPoint(P);
        else
            startWidthStep("fluchtmsg1");
        return;
    }
    // Around a centre: two points, then the width, then finished.
    switch (route->FCreationMode) {
    case 0:
        route->AddPoint(P);
        route->FCreationMode = 2;
        break;
    case 2:
        route->AddPoint(P);
        route->FCreationMode = 3;
        break;
    // The third press adds no point; it only opens the width step, and the fourth finishes.
    case 3:
        startWidthStep("fluchtmsg2");
        break;
    case 1:
        FinishCreatingShape();
        break;
    default:
        break;
    }
}

// Adds corners to the wall set or finishes it. Whether the set still has no walls, or the value of
// its FTemp, tells the first press or step from the later ones.
void TZokCad::wallCreatePress(TShiftState Shift)
{
    auto *set = dynamic_cast<TWallSet *>(FCreatingShape.get());
    if (!set)
        return;
    const bool dbl = Shift & ssDouble;
    const TMyPoint P = pointAt(FSnapPt);
    // A point the set refuses is dropped silently and drawing goes on.
    const auto addCorner = [&] {
        if (set->CanAddNewPoint(P))
            set->AddNewPoint(P);
    };
    switch (FOperationMode) {
    case omWall:
        if (!dbl) {
            addCorner();
        } else {
            // The wall that followed the mouse goes.
            set->RemoveLastWall();
            FinishCreatingShape();
            UpdateDynamicGroup();
            // The attachment and both corner references belong to the set just finished; left in
            // place, they would carry over into the next one.
            AttachWallSetGUID.clear();
            EckeRefPt1 = unset;
            EckeRefPt2 = unset;
        }
        break;
    case omWallMode1:
        // FTemp is 0 while corners are added, 1 while the thickness is set and 2 when done. In
        // step 1 a single press does nothing; only a double press finishes.
        if (set->FTemp == 0) {
            if (!dbl) {
                if (set->CanAddNewPoint(P)) {
                    set->AddNewPoint(P);
                    // Added only together with an accepted corner, so a refused point leaves no
                    // help point behind.
                    set->AddHelpPoint(P.X, P.Y);
                }
            } else {
                set->FTemp = 1; // moves now set the thickness
            }
        } else if (dbl) {
            // Set before finishing, so that the finishing code already finds the last step.
            set->FTemp = 2;
            FinishCreatingShape();
        }
        break;
    case omRoom_Type1:
        if (set->Walls.isEmpty())
            CreateRoomType(set, P, 0, 0);
        else
            FinishCreatingShape();
        break;
    case omCreateOrthoWall:
        // Without a reference point there is nothing to start from, and the press has no effect.
        if (OrthoWallRef1.X == -1 || OrthoWallRef1.Y == -1)
            break;
        CurKeyboardInputMode = 5;
        if (set->Walls.isEmpty()) {
            // The first press, single or double, lays a wall from the reference to wrldPt rather
            // than to the snapped P, and neither point is checked with CanAddNewPoint.
            set->AddNewPoint(pointAt(OrthoWallRef1));
            set->AddNewPoint(pointAt(wrldPt));
        } else if (!dbl) {
            addCorner();
        } else {
            set->RemoveLastWall();
            FinishCreatingShape();
        }
        break;
    default:
        break;
    }
}

// Steps are counted in FTemp. Only the simple stair gets points here; the others record their
// presses in TempStairRect and TempStairRect2.
void TZokCad::stairCreatePress()
{
    auto *stair = dynamic_cast<TStair *>(FCreatingShape.get());
    if (!stair)
        return;
    const TMyPoint P = pointAt(FSnapPt);
    switch (FOperationMode) {
    case omSimpleStair:
        if (stair->FTemp == 1) {
            FinishCreatingShape();
            break;
        }
        // The size is read afresh after adding, so the press that brings the second point also
        // moves FTemp on to 1, and the next press finishes.
        if (stair->Points.size() < 2) {
            stair->FTemp = 0;
            stair->AddPoint(P);
        }
        // With the walking line's two points the moves set the width.
        if (stair->Points.size() == 2 && stair->FTemp == 0)
            stair->FTemp = 1;
        break;
    case omLStair:
    case omUStair:
        if (stair->FTemp == 1) {
            FinishCreatingShape();
        } else if (stair->FTemp == 0) {
            // Both corners start on the same spot, an empty rectangle, and the second press
            // finishes.
            TempStairRect.m = P;
            TempStairRect.n = P;
            stair->FTemp = 1;
        }
        break;
    case omSpiralStair:
        switch (stair->FTemp) {
        case 0:
            // The first press puts all three on P, the second replaces only TempStairRect2.m, so
            // the first rectangle is not touched again here, and the third finishes.
            TempStairRect.m = P;
            TempStairRect.n = P;
            TempStairRect2.m = P;
            stair->FTemp = 1;
            break;
        case 1:
            TempStairRect2.m = P;
            stair->FTemp = 2;
            break;
        case 2:
            FinishCreatingShape();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

} // namespace plan
