// The move while a shape is being drawn: the shape itself is the preview. The presses fix
// its points and step counters; every move puts its free points (or radii, width) at the
// snapped mouse point and lets it draw itself in its creating look on the workspace
// surface. A move never advances a step. Walls and wall objects have their own move.
#include "plan/document/ZokCad.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/Arc.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/Chairs.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/EscapeRoute.h"
#include "plan/shapes/PolyAngle.h"
#include "plan/shapes/RevisionCloud.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/TextObject.h"

#include <cmath>

namespace plan {

using platform::canvas::TCanvas;

namespace {

// Only the coordinates: the point's flags, type, tag and bulge stay.
void setXY(TMyPoint &APoint, const TMyPoint &ATo)
{
    APoint.X = ATo.X;
    APoint.Y = ATo.Y;
}

// Widening the coordinates to double before subtracting keeps the digits that a float difference
// could round away.
double distance(const TMyPoint &A, const TMyPoint &B)
{
    return std::hypot(double(B.X) - A.X, double(B.Y) - A.Y);
}

// Keeps four decimals, halves rounded away from zero: 1.22468 becomes 1.2247. The route modes use
// it for the widths they derive from the mouse.
double roundTo4(double AValue)
{
    return std::round(AValue * 10000.0) / 10000.0;
}

// The first move after the first press appends the moving point; later moves move it.
void followLastPoint(TBaseShape &AShape, const TMyPoint &S)
{
    // Needs at least one point, which callers ensure by testing the point count first. With
    // exactly one point the list grows to two; from then on the last entry is the moving one and
    // the earlier ones stay fixed.
    if (AShape.Points.size() == 1)
        AShape.AddPoint(S);
    else
        setXY(AShape.Points.last(), S);
}

// The press makes four points at the first corner; the three after the first follow the
// mouse so that they span the rectangle. Fewer points than four have no rectangle to span.
void spanFrame(TBaseShape &AShape, const TMyPoint &S)
{
    // Indices count back from the end. With all four points pressed at (1,1) and the mouse at
    // (4,3), the result is (1,1), (4,1), (4,3), (1,3). The second point's Y and the fourth point's
    // X are not written, so they must still hold the first corner's values.
    TArrMyPoint &p = AShape.Points;
    const int n = int(p.size());
    if (n < 4)
        return;
    p[n - 3].X = S.X;
    p[n - 2].X = S.X;
    p[n - 2].Y = S.Y;
    p[n - 1].Y = S.Y;
}

// A square from the first point towards the mouse, its side the smaller of both signed
// offsets, so that a drag to the upper left takes the more negative one.
void spanSquare(TBaseShape &AShape, const TMyPoint &S)
{
    TArrMyPoint &p = AShape.Points;
    const int n = int(p.size());
    if (n < 4)
        return;
    // Example: from (2,2) to the mouse at (5,4) the offsets are 3 and 2, so the side is 2 and the
    // far corner is (4,4). With the mouse at (0,-3) they are -2 and -5, so the far corner is
    // (-3,-3).
    const TMyPoint p0 = p.first();
    const double dx = double(S.X) - p0.X;
    const double dy = double(S.Y) - p0.Y;
    const double m = dy > dx ? dx : dy;
    const float x = float(p0.X + m);
    const float y = float(p0.Y + m);
    p[n - 3].X = x;
    p[n - 2].X = x;
    p[n - 2].Y = y;
    p[n - 1].Y = y;
}

// A diameter from A to B: the centre in its middle, both radii half its length.
void circleOnDiameter(TEllipse &AEllipse, const TMyPoint &A, const TMyPoint &B)
{
    // For A (0,0) and B (6,8) the length is 10, the centre (3,4) and both radii 5. The centre
    // overwrites the ellipse's first point, so that point must exist and neither end of the
    // diameter may be read from it on the next move.
    const double d = distance(A, B);
    TMyPoint &c = AEllipse.Points.first();
    c.X = float((double(A.X) + B.X) / 2);
    c.Y = float((double(A.Y) + B.Y) / 2);
    AEllipse.FRadiusX = d / 2;
    AEllipse.FRadiusY = d / 2;
}

} // namespace

// The operation mode picks the way the shape follows the mouse, and a downcast then gives access
// to the fields of that kind of shape. FSnapPt must already hold the snapped position of this
// move. X and Y serve only to place the chairs label, while AObjectSnapped adds the circle to the
// marker.
void TZokCad::createPreviewMove(TCanvas &ACanvas, TShiftState Shift, int X, int Y, bool AObjectSnapped)
{
    const TMyPoint S = FSnapPt;
    TBaseShape *C = FCreatingShape.get();
    // A missing shape counts as zero points, so a test for n > 0 also proves that C can be
    // dereferenced. The count is taken before a point is appended and is not refreshed, so the
    // tests below see the state at the start of the move.
    const int n = C ? int(C->Points.size()) : 0;
    const auto marker = [&] { DrawSnapMarker(ACanvas, S, AObjectSnapped); };
    const auto plainMarker = [&](const TMyPoint &APoint) { DrawSnapMarker(ACanvas, APoint, false); };
    // Dereferences C without a check, so call it only after n > 0 or a successful test of the
    // shape.
    const auto draw = [&] { C->DrawWhileCreating(ACanvas, 0); };
    // Casting a null shape gives null, so a non-null ellipse or stair also means that a shape is
    // being created.
    auto *ellipse = dynamic_cast<TEllipse *>(C);
    auto *stair = dynamic_cast<TStair *>(C);

    switch (FOperationMode) {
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
        if (n > 0) {
            // A cloud with a creating mode above 0 must not reach followLastPoint, which would
            // append or drag a single point. Other shapes here, and clouds in mode 0, take the
            // open polyline path.
            auto *cloud = dynamic_cast<TRevisionCloud *>(C);
            if (cloud && cloud->RefCreatingMode > 0) {
                // Rectangle and circle clouds rebuild their corners; other modes keep them.
                if (cloud->RefCreatingMode == 1 || cloud->RefCreatingMode == 2)
                    cloud->UpdateCreatingPoints(S);
            } else {
                followLastPoint(*C, S);
                // Runs after the last point has moved, so that the curve is built from the new
                // position.
                if (auto *curved = dynamic_cast<TCurvedPolygon *>(C))
                    curved->Construct();
            }
            draw();
        }
        // Drawn after the shape so that the mark lies on top, and also before the first press,
        // when there is no shape to draw yet.
        marker();
        break;
    case omDimension:
    case omArrow:
        if (n > 0) {
            followLastPoint(*C, S);
            draw();
        }
        marker();
        break;

    case omRectangle:
    case omEscapeArea:
    case omPatternGrid:
    case omChairs:
    case omTable:
    case omScaleRuler:
    case omXRef:
    case omDimensionRoomRect:
        // Without a shape these modes draw nothing at all, not even the marker; the polyline modes
        // above still show it.
        if (!C)
            break;
        if (n > 0) {
            spanFrame(*C, S);
            draw();
        }
        marker();
        if (auto *chairs = dynamic_cast<TChairs *>(C); chairs && n > 0) {
            // Only a count of exactly 1 takes the singular word; 0 takes the plural.
            const auto chairWord = [this](int ACount) {
                return GetLangText(
                    ACount == 1 ? QStringLiteral("stuhl") : QStringLiteral("stuehle"), QString());
            };
            const int count = chairs->ChairsCount();
            const QString text1 = QString::number(count) + chairWord(count);
            QString text2;
            // The first row stands for all rows in the text: three rows whose first holds four
            // chairs give "3", the row word, "4" and the chair word. Without rows there is no
            // first entry to read, so the second line stays empty.
            if (!chairs->CHAIRrows.isEmpty()) {
                const int perRow = int(chairs->CHAIRrows.first().Chairs.size());
                text2 = QString::number(chairs->CHAIRrows.size())
                    + GetLangText(QStringLiteral("reihenje"), QString()) + QString::number(perRow)
                    + chairWord(perRow);
            }
            DrawInfoLabel(text1, text2, ACanvas, X, Y + 45, 0);
        }
        break;
    case omGraphic:
    case omEnhGrapic:
        // The marker belongs to the drawn shape here, so nothing appears before the first press.
        if (n >= 1) {
            spanFrame(*C, S);
            draw();
            marker();
        }
        break;

    case omCircle:
        if (ellipse && n > 0) {
            // The first point is the centre and the mouse lies on the rim, so both radii take the
            // same distance.
            const double r = distance(ellipse->Points.first(), S);
            ellipse->FRadiusX = r;
            ellipse->FRadiusY = r;
            ellipse->DrawWhileCreating(ACanvas);
        }
        marker();
        break;
    case omEllipse:
        if (ellipse && n > 0) {
            // Only step 0 takes the radii from the mouse; in later steps the ellipse is redrawn
            // with the radii it has. With the centre at (10,10) and the mouse at (14,7) they
            // become 4 and 3. Ctrl makes a circle from the horizontal offset, here 4 and 4.
            if (ellipse->FTemp == 0) {
                const TMyPoint &p0 = ellipse->Points.first();
                ellipse->FRadiusX = std::abs(double(p0.X) - S.X);
                ellipse->FRadiusY = std::abs(double(p0.Y) - S.Y);
                if (Shift & ssCtrl)
                    ellipse->FRadiusY = ellipse->FRadiusX;
            }
            ellipse->DrawWhileCreating(ACanvas);
        }
        marker();
        break;
    case omCircle2:
        if (ellipse && n > 0) {
            // The fixed end comes from FHilfPt1 because the ellipse's own first point is turned
            // into the centre. Reading the end from there would make the circle drift with each
            // move.
            circleOnDiameter(*ellipse, FHilfPt1, S);
            plainMarker(FHilfPt1);
            ellipse->DrawWhileCreating(ACanvas);
        }
        marker();
        break;
    case omCircle3:
        if (!ellipse)
            break;
        // FTemp tells how many rim points are already fixed. With none there is only the mouse
        // mark, with one the circle is previewed on the diameter to the mouse, and with two it
        // passes through both and the mouse.
        if (ellipse->FTemp == 0) {
            plainMarker(S);
        } else if (ellipse->FTemp == 1) {
            if (n > 0)
                circleOnDiameter(*ellipse, FHilfPt1, S);
            plainMarker(FHilfPt1);
            plainMarker(S);
            if (n > 0)
                ellipse->DrawWhileCreating(ACanvas);
        } else if (ellipse->FTemp == 2) {
            // The centre is equally far from all three points, so its distance to the mouse is the
            // radius. For (0,0), (6,0) and the mouse at (0,8) it is (3,4) with radius 5.
            const TMyPoint centre = CircumCenter(FHilfPt1, FHilfPt2, S);
            if (n > 0) {
                setXY(ellipse->Points.first(), centre);
                const double r = distance(centre, S);
                ellipse->FRadiusX = r;
                ellipse->FRadiusY = r;
            }
            plainMarker(FHilfPt1);
            plainMarker(FHilfPt2);
            plainMarker(S);
            if (n > 0)
                ellipse->DrawWhileCreating(ACanvas);
        }
        break;
    case omPolyangle:
        if (auto *polygon = dynamic_cast<TPolyAngle *>(C); polygon && n > 0) {
            // The same distance goes into both radii, measured from the first point as for a
            // circle.
            const double r = distance(polygon->Points.first(), S);
            polygon->FRadiusX = r;
            polygon->FRadiusY = r;
            polygon->DrawWhileCreating(ACanvas);
        }
        marker();
        break;
    case omArc:
        if (auto *arc = dynamic_cast<TArc *>(C); arc && n > 0) {
            // The number of points tells the step: one point means the radii follow the mouse, two
            // that the second point does, three or more that the third does. This move appends no
            // points, so the presses have to supply them.
            if (n == 1) {
                const TMyPoint &p0 = arc->Points.first();
                arc->FRadiusX = std::abs(double(p0.X) - S.X);
                arc->FRadiusY = std::abs(double(p0.Y) - S.Y);
                if (Shift & ssCtrl)
                    arc->FRadiusY = arc->FRadiusX;
            } else if (n == 2) {
                setXY(arc->Points[1], S);
            } else {
                setXY(arc->Points[2], S);
            }
            draw();
        }
        marker();
        break;
    case omBezier:
        if (auto *bezier = dynamic_cast<TBezier *>(C)) {
            // Whether Alt is held is passed on with the point, and the curve itself decides which
            // of its points to change.
            bezier->UpdateLastBezierPoint(S, Shift & ssAlt);
            draw();
        }
        marker();
        break;
    case omTextObject:
        if (auto *text = dynamic_cast<TTextObject *>(C)) {
            // The outline is laid out once, at the first move; later moves carry it whole.
            if (n == 0) {
                // The starting point goes in before the text is outlined, and the outline is laid
                // out at the mouse position with the text's own font, style, size and orientation.
                text->AddPoint(S);
                text->VectorizeFont(&GetCanvas(), S.X, S.Y, text->FFont.Name, text->FFont.Style,
                    text->FSizeinMM, text->FText, text->FOrientation);
            }
            if (!text->Points.isEmpty()) {
                TMyPoint &p0 = text->Points.first();
                // The offset has to be taken before the first point is overwritten, since p0
                // refers to the stored point and the difference would otherwise be zero. Moving
                // the first point from (2,2) to (5,3) shifts the rest by (3,1), so (4,2) goes to
                // (7,3).
                const float dx = S.X - p0.X;
                const float dy = S.Y - p0.Y;
                setXY(p0, S);
                for (int i = 1; i < text->Points.size(); ++i) {
                    text->Points[i].X += dx;
                    text->Points[i].Y += dy;
                }
            }
            // The reference point moves along with the outline, so both describe the same
            // position.
            text->FRefPt = TMySPoint { S.X, S.Y };
            draw();
        }
        marker();
        break;
    case omNoteObject:
        if (C) {
            // A note is placed by a single point. Points beyond the first are dropped before
            // drawing, so each move starts from the anchor alone.
            if (C->Points.isEmpty())
                C->AddPoint(S);
            else
                C->Points.resize(1);
            setXY(C->Points.first(), S);
            draw();
        }
        marker();
        break;

    case omEscapeRoute:
        if (auto *route = dynamic_cast<TEscapeRoute *>(C); route && n > 0) {
            // A nonzero creation mode sets the width and leaves the route's points alone. The
            // mouse marks one edge, so its distance from FLastRefPt counts twice: 0.75 away gives
            // a width of 1.5.
            if (route->FCreationMode != 0)
                route->FBreite = roundTo4(2 * distance(route->FLastRefPt, S));
            else
                followLastPoint(*route, S);
            draw();
        }
        marker();
        break;
    case omEscapeRouteCircular:
        if (auto *route = dynamic_cast<TEscapeRoute *>(C); route && n > 0) {
            // Mode 2 drags the end point, mode 3 bends the route towards the mouse and mode 1 sets
            // the width. In other modes the route is redrawn unchanged.
            switch (route->FCreationMode) {
            case 2:
                followLastPoint(*route, S);
                break;
            case 3:
                BendShapeToArc(S, route);
                break;
            case 1:
                route->FBreite = roundTo4(2 * distance(route->FLastRefPt, S));
                break;
            default:
                break;
            }
            draw();
        }
        marker();
        break;
    case omFireBrigadeAccessCurve:
        if (n >= 1) {
            spanSquare(*C, S);
            draw();
        }
        break;

    case omSimpleStair:
        if (stair && n > 0) {
            // With only the first point set, the width step is cancelled and the second point is
            // appended below. Because n still reads 1, the width branch cannot run in the same
            // move.
            if (n == 1)
                stair->FTemp = 0;
            if (n >= 2 && stair->FTemp == 0)
                setXY(stair->Points.last(), S);
            else if (n == 1)
                stair->AddPoint(S);
            if (n == 2 && stair->FTemp != 0) {
                // The width step: the mouse's distance from the walking line is half the
                // width, and a stair is at least 1 m wide.
                const TMyPoint &p0 = stair->Points.at(0);
                const TMyPoint &p1 = stair->Points.at(1);
                double fx = 0;
                double fy = 0;
                // Yields the foot of the mouse on the line through both points. For a line from
                // (0,0) to (5,0) and the mouse at (3,0.8) the foot is (3,0) and the width 1.6; at
                // (3,0.3) the width would be 0.6 and is raised to 1.
                ProjectPointOnLine(p0.X, p0.Y, p1.X, p1.Y, S.X, S.Y, fx, fy);
                plainMarker(MyPoint(float(fx), float(fy)));
                const double width = 2 * std::hypot(double(S.X) - fx, double(S.Y) - fy);
                stair->FStufenBreite = width > 1.0 ? width : 1.0;
            }
            draw();
        }
        marker();
        break;
    case omLStair:
    case omUStair:
        if (!stair)
            break;
        // In step 1 the rectangle's second corner follows the mouse. Later steps leave the
        // rectangle alone but still rebuild the stair from it before drawing.
        if (stair->FTemp == 1)
            setXY(TempStairRect.n, S);
        if (stair->FTemp >= 1) {
            if (FOperationMode == omLStair)
                stair->ConstructLTypeFromRect(TempStairRect.m, TempStairRect.n);
            else
                stair->ConstructUTypeFromRect(TempStairRect.m, TempStairRect.n);
            draw();
        }
        break;
    case omSpiralStair:
        if (!stair)
            break;
        if (stair->FTemp == 1 || stair->FTemp == 2) {
            // In step 1 both points follow the mouse and coincide; in step 2 the first of them
            // stays where it was and only TempStairRect2.m moves.
            if (stair->FTemp == 1)
                setXY(TempStairRect.n, S);
            setXY(TempStairRect2.m, S);
            // Drawn before the stair so that the helper circle lies underneath it.
            stair->DrawSpiralHilfskreis(ACanvas, TempStairRect.m, TempStairRect.n, TempStairRect2.m);
            stair->ConstructFromSpiral(TempStairRect.m, TempStairRect.n, TempStairRect2.m);
            draw();
        }
        marker();
        break;
    default:
        break;
    }
}

} // namespace plan
