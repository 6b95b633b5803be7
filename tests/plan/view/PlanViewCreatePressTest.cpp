// Drawing every kind of shape with the presses of its tool in the offscreen view: the class
// added, its points, the one creation step, the mode afterwards, the next empty shape when
// the tool stays, and the creation undone and redone. Between presses each session leaves
// the shape as the tool's mouse moves would (the moves themselves are tested with them), so
// a session shows only what the presses do.
#include "tests/plan/view/PlanViewMouseFixture.h"

#include "plan/shapes/Arc.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/EscapeRoute.h"
#include "plan/shapes/PolyAngle.h"
#include "plan/shapes/RevisionCloud.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/Wall.h"

#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

// Runs a table of tool sessions through the view's press handling. Each Session names a mode, the
// class it must create, a script of presses and the expected points or a check; the one test plays
// it twice on the same cad, cleared first, once with the tool ending and once with it staying.
// Between presses a script edits cad.FCreatingShape, because a press continues from the state in
// which it finds that shape. Checks of computed outlines build a second shape by the same
// construction calls and compare the two. A to D are the corners of a 3 x 2 m rectangle, going
// round from (2, 2).
const TMyPoint A = MyPoint(2, 2);
const TMyPoint B = MyPoint(5, 2);
const TMyPoint C = MyPoint(5, 4);
const TMyPoint D = MyPoint(2, 4);

struct PlanViewCreatePress : PlanViewMouse
{
    void SetUp() override
    {
        PlanViewMouse::SetUp();
        // Half-metre grid: every press lands on exact Single values.
        cad.SnapWidth = 0.5;
        cad.UseGrid = true;
        // Object snap could pull a press onto nearby points; with the grid alone, A to D on their
        // half metres come back unchanged.
        cad.UseObjectSnap = false;
        cad.ShowReferenceLines = false;
    }
    QPoint at(const TMyPoint &P) const { return px(P.X, P.Y); }
    void click(const TMyPoint &P, Qt::KeyboardModifiers AMods = Qt::NoModifier,
        Qt::MouseButton AButton = Qt::LeftButton)
    {
        press(at(P), AButton, AMods);
        release(at(P), AButton, AMods);
    }
    // The second press of a double click at the point of the click before it.
    void dbl(const TMyPoint &P, Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        // Qt delivers the second press of a double click as this event type, and a release follows
        // it as after an ordinary press.
        send(QEvent::MouseButtonDblClick, at(P), Qt::LeftButton, Qt::LeftButton, AMods);
        release(at(P), Qt::LeftButton, AMods);
    }
    // Valid only while a shape is being created: after the finishing press FCreatingShape is null
    // or already the next empty shape.
    TBaseShape &drawn() const { return *cad.FCreatingShape; }

    // What the moves of the tools leave behind at the point S.
    // The last point follows the mouse; the first move adds it.
    void rubber(const TMyPoint &S)
    {
        TArrMyPoint &p = drawn().Points;
        // After the first press only that point exists. Later the press has already appended the
        // point that follows the mouse, so overwriting the last one loses no corner.
        if (p.size() == 1)
            drawn().AddPoint(S);
        else
            p.last() = MyPoint(S.X, S.Y);
    }
    // The frame from the first corner to S.
    void corners(const TMyPoint &S)
    {
        TArrMyPoint &p = drawn().Points;
        // Counted from the end: the last four points are the frame, and the first press must have
        // set all of them to its corner. From (2, 2) to (5, 4) this gives (5, 2), (5, 4) and (2,
        // 4).
        const qsizetype n = p.size();
        p[n - 3].X = S.X;
        p[n - 2].X = S.X;
        p[n - 2].Y = S.Y;
        p[n - 1].Y = S.Y;
    }
    void radii(double AX, double AY)
    {
        // A cast to a reference throws when the tool made another class, so the session fails here
        // and not on a null pointer.
        auto &e = dynamic_cast<TEllipse &>(drawn());
        e.FRadiusX = AX;
        e.FRadiusY = AY;
        e.Construct(); // as its creating look does
    }
    TWallSet &walls() const { return dynamic_cast<TWallSet &>(drawn()); }
    // The chain's end follows the mouse; the first move completes the first wall.
    void wallTo(const TMyPoint &S, bool AHelpLine = false)
    {
        TWallSet &set = walls();
        set.UpdateLastPoint(S);
        // A first wall with a single point is fresh from the press: AddNewPoint gives it its end,
        // and with AHelpLine a help point goes with it. From then on UpdateLastPoint alone moves
        // the chain.
        if (!set.Walls.isEmpty() && set.Walls.first()->Points.size() == 1) {
            set.AddNewPoint(S);
            if (AHelpLine)
                set.AddHelpPoint(S.X, S.Y);
        }
        if (AHelpLine && !set.HelpPoints.isEmpty()) {
            set.HelpPoints.last().X = S.X;
            set.HelpPoints.last().Y = S.Y;
        }
    }
    TStair &stair() const { return dynamic_cast<TStair &>(drawn()); }
};

// The X and Y of points, whatever their marks.
QList<QPointF> xy(const TArrMyPoint &APoints)
{
    QList<QPointF> r;
    for (const TMyPoint &p : APoints)
        r.append(QPointF(p.X, p.Y));
    return r;
}

// The points of a shape as text, for messages that show what was drawn.
std::string pointsOf(const TBaseShape &AShape)
{
    std::string s;
    for (const TMyPoint &p : AShape.Points)
        s += "(" + std::to_string(p.X) + ", " + std::to_string(p.Y) + ") ";
    return s;
}

using Script = void (*)(PlanViewCreatePress &);

// Polyline-like tools: three corners, the double click drops the point that followed.
void threeCorners(PlanViewCreatePress &t)
{
    // Traced: the first press leaves A, the move makes it A B, and the press at B appends another
    // point, which moves to C. After the press at C and the double click, A, B and C remain.
    t.click(A);
    t.rubber(B);
    t.click(B);
    t.rubber(C);
    t.click(C);
    t.dbl(C);
}

// A circle or ellipse: its centre and radii.
template <int X, int Y, int RX, int RY>
void ellipseAt(PlanViewCreatePress &, const TBaseShape &AShape)
{
    // The numbers are template arguments because Check is a plain function pointer and cannot
    // carry captured values. ellipseAt<2, 2, 3, 2> expects the centre (2, 2) and the radii 3 and
    // 2.
    const auto &e = dynamic_cast<const TEllipse &>(AShape);
    EXPECT_EQ(xy(e.Points.mid(0, 1)), QList<QPointF> { QPointF(X, Y) });
    EXPECT_EQ(e.FRadiusX, RX);
    EXPECT_EQ(e.FRadiusY, RY);
}

void twoCorners(PlanViewCreatePress &t)
{
    // Fits only tools whose first press lays down all four frame points, since corners() indexes
    // them without a check.
    t.click(A);
    t.corners(C);
    t.click(C);
}

struct Session
{
    const char *Name;
    TOperationMode Mode;
    // Compared with the finished shape and, when the tool stays, with the empty shape that
    // follows.
    TShapeObject Class;
    Script Draw;
    // The points expected (empty: the class's own construction makes them).
    QList<TMyPoint> Points;
    // Further checks of the shape added.
    void (*Check)(PlanViewCreatePress &, const TBaseShape &) = nullptr;
};

// Built at program start from A to D, which must therefore stay above it: objects in one file are
// initialised in the order of their definition.
const Session sessions[] = {
    { "polyline", omPolyLine, soPolyLine, threeCorners, { A, B, C } },
    { "polygon", omPolygon, soPolygon, threeCorners, { A, B, C } },
    { "tube", omTubular, soTubular, threeCorners, { A, B, C } },
    { "escape area outline", omEscapeAreaPoly, soEscape, threeCorners, { A, B, C } },
    { "grid outline", omPatternGridPoly, soPatternGrid, threeCorners, { A, B, C } },
    { "fence", omFence, soFence, threeCorners, { A, B, C } },
    { "direction arrow", omDirectionArrow, soDirectionArrow, threeCorners, { A, B, C } },
    { "revision cloud", omRevisionCloud, soRevisionCloud, threeCorners, { A, B, C } },
    { "stair along a line", omStair, soStair, threeCorners, { A, B, C } },
    { "curved polygon", omCurvedPolygon, soCurvedPolygon, threeCorners, { A, B, C } },
    { "room label", omDimensionRoom, soDimRoom, threeCorners, { A, B, C } },
    { "rectangle", omRectangle, soRectangle, twoCorners, { A, B, C, D } },
    { "escape area", omEscapeArea, soEscape, twoCorners, { A, B, C, D } },
    { "grid", omPatternGrid, soPatternGrid, twoCorners, { A, B, C, D } },
    { "chairs", omChairs, soChairs, twoCorners, { A, B, C, D } },
    { "tables", omTable, soTable, twoCorners, { A, B, C, D } },
    { "scale ruler", omScaleRuler, soScaleRuler, twoCorners, { A, B, C, D } },
    { "room label frame", omDimensionRoomRect, soDimRoom, twoCorners, { A, B, C, D } },
    { "fire-brigade curve", omFireBrigadeAccessCurve, soFireBrigadeAccessCurve,
        [](PlanViewCreatePress &t) {
            t.click(A);
            t.corners(MyPoint(4, 4)); // the moves keep it square
            // Pressed at (5, 4) while the frame ends at (4, 4): the square is expected back, so
            // the press must not take the corner from the mouse.
            t.click(C);
        },
        { A, MyPoint(4, 2), MyPoint(4, 4), D } },
    // The picture dialogs are cancelled: the frame is finished without a picture.
    { "picture", omGraphic, soGraphic, twoCorners, { A, B, C, D } },
    { "circle", omCircle, soEllipse,
        [](PlanViewCreatePress &t) {
            t.click(A);
            // B lies 3 m from A, which is the radius the moves would have reached.
            t.radii(3, 3);
            t.click(B);
        },
        {}, ellipseAt<2, 2, 3, 3> },
    { "ellipse", omEllipse, soEllipse,
        [](PlanViewCreatePress &t) {
            t.click(A);
            t.radii(3, 2);
            t.click(C);
        },
        {}, ellipseAt<2, 2, 3, 2> },
    { "circle by its diameter", omCircle2, soEllipse,
        [](PlanViewCreatePress &t) {
            t.click(A);
            // The first point is kept apart because Points[0] turns into the centre: (2, 2) and
            // (6, 2) give (4, 2) with radius 2.
            EXPECT_EQ(t.cad.FHilfPt1, A);
            // The moves put the centre between the first point and the mouse.
            t.drawn().Points[0] = MyPoint(4, 2);
            t.radii(2, 2);
            t.click(MyPoint(6, 2));
        },
        {}, ellipseAt<4, 2, 2, 2> },
    { "circle through three points", omCircle3, soEllipse,
        [](PlanViewCreatePress &t) {
            t.click(A);
            // FTemp counts the points given so far, and the first two are kept in FHilfPt1 and
            // FHilfPt2. The centre (4, 2) lies 2 m from each of the three points.
            EXPECT_EQ(t.drawn().FTemp, 1);
            t.click(MyPoint(4, 4));
            EXPECT_EQ(t.cad.FHilfPt1, A);
            EXPECT_EQ(t.cad.FHilfPt2, MyPoint(4, 4));
            EXPECT_EQ(t.drawn().FTemp, 2);
            // The circumcentre of (2, 2), (4, 4) and (6, 2).
            t.drawn().Points[0] = MyPoint(4, 2);
            t.radii(2, 2);
            t.click(MyPoint(6, 2));
        },
        {}, ellipseAt<4, 2, 2, 2> },
    { "arrow", omArrow, soArrow,
        [](PlanViewCreatePress &t) {
            t.click(A);
            t.rubber(B);
            // With two points the press finishes without adding one.
            t.click(C);
        },
        { A, B } },
    { "dimension", omDimension, soDimension,
        [](PlanViewCreatePress &t) {
            t.click(A);
            t.rubber(B);
            t.click(B);
            t.dbl(B); // the doubled last point goes when finished
        },
        { A, B } },
    { "text", omTextObject, soText,
        [](PlanViewCreatePress &t) {
            // The tool's shape starts empty, so its point has to be there before the single press
            // that finishes it.
            t.drawn().AddPoint(A); // the text follows the mouse
            t.click(A);
        },
        { A } },
    { "note", omNoteObject, soNoteObject,
        [](PlanViewCreatePress &t) {
            t.drawn().AddPoint(A); // the note sits under the mouse
            t.click(A);
            // drawn() would dereference null on the next line if the first press had finished the
            // note, so the script stops here in that case.
            ASSERT_TRUE(t.cad.FCreatingShape) << "the first press only places the note";
            t.drawn().Points[0] = MyPoint(C.X, C.Y);
            t.click(C);
        },
        { C } },
    { "escape route", omEscapeRoute, soEscapeRoute,
        [](PlanViewCreatePress &t) {
            t.click(A);
            t.rubber(B);
            t.click(B);
            t.dbl(B);
            auto &route = dynamic_cast<TEscapeRoute &>(t.drawn());
            // The double click ends the line but not the shape: mode 1 is the width step, with B
            // kept in FLastRefPt. The press at C then finishes without adding a point.
            EXPECT_EQ(route.FCreationMode, 1);
            EXPECT_EQ(route.FLastRefPt, B);
            EXPECT_EQ(t.cad.DisplayMessage,
                QString::fromUtf8("Bitte verschieben Sie die Maus, um die Breite des Fluchtweges "
                                  "zu definieren."));
            route.FBreite = 1.5; // the width step's moves
            t.click(C);
        },
        { A, B } },
    { "escape route round a centre", omEscapeRouteCircular, soEscapeRoute,
        [](PlanViewCreatePress &t) {
            t.click(A);
            t.rubber(B);
            t.click(B);
            auto &route = dynamic_cast<TEscapeRoute &>(t.drawn());
            // Here two presses lead to mode 3 and the third to mode 1, with C as the last
            // reference point; the fourth finishes. The route still keeps just A and B.
            EXPECT_EQ(route.FCreationMode, 3);
            t.click(C); // the width step
            EXPECT_EQ(route.FCreationMode, 1);
            EXPECT_EQ(route.FLastRefPt, C);
            EXPECT_TRUE(t.cad.DisplayMessage.endsWith(
                QString::fromUtf8("Klicken Sie die linke Maustaste um das Objekt fertigzustellen")));
            route.FBreite = 1.5;
            t.click(D);
        },
        { A, B } },
    { "arc", omArc, soArc,
        [](PlanViewCreatePress &t) {
            t.click(A);
            auto &arc = dynamic_cast<TArc &>(t.drawn());
            arc.FRadiusX = arc.FRadiusY = 3;
            t.click(B);
            t.click(C);
            // FTemp is 0 after three presses, so unlike in the circle through three points it does
            // not count them.
            EXPECT_EQ(t.drawn().FTemp, 0);
            t.click(D); // the fourth press finishes
        },
        {},
        [](PlanViewCreatePress &, const TBaseShape &s) {
            EXPECT_EQ(s.Points.value(0), A) << "the centre";
            EXPECT_EQ(dynamic_cast<const TArc &>(s).FRadiusX, 3);
        } },
    { "regular polygon", omPolyangle, soPolyangle,
        [](PlanViewCreatePress &t) {
            t.click(A);
            auto &p = dynamic_cast<TPolyAngle &>(t.drawn());
            // The radii and the outline must be in place before the press at B, which finishes
            // with what it finds.
            p.SetRadiusX(3);
            p.SetRadiusY(3);
            p.Construct(); // as its creating look does
            t.click(B);
        },
        {},
        [](PlanViewCreatePress &, const TBaseShape &s) {
            EXPECT_EQ(s.Points.value(0), A) << "the centre";
            EXPECT_EQ(dynamic_cast<const TPolyAngle &>(s).RadiusX(), 3);
        } },
    { "straight stair", omSimpleStair, soStair,
        [](PlanViewCreatePress &t) {
            t.click(A);
            t.rubber(B);
            t.click(B);
            EXPECT_EQ(t.stair().FTemp, 1) << "the walking line is set: the width follows";
            // Set before the last press, which closes the width step; C itself adds no point to
            // the walking line.
            t.stair().FStufenBreite = 1.6;
            t.click(C);
        },
        { A, B } },
    { "Bezier curve, the last anchor sharp", omBezier, soBezier,
        [](PlanViewCreatePress &t) {
            t.click(A);
            t.click(B);
            // Alt makes this anchor sharp, the counterpart of AddBezierPoint(C, true) in the
            // check. The double click that follows adds no further anchor.
            t.click(C, Qt::AltModifier);
            t.dbl(C);
        },
        {},
        [](PlanViewCreatePress &t, const TBaseShape &s) {
            // The same anchors added to a curve of its own.
            std::unique_ptr<TBaseShape> own(t.cad.NewShape(soBezier));
            // The comparison curve is not added to the plan, so it leaves the shape list and the
            // undo count alone.
            auto &b = dynamic_cast<TBezier &>(*own);
            b.AddBezierPoint(A, false);
            b.AddBezierPoint(B, false);
            b.AddBezierPoint(C, true);
            EXPECT_EQ(xy(s.Points), xy(b.Points));
        } },
    { "image", omEnhGrapic, soEnhGraphic, twoCorners, {},
        [](PlanViewCreatePress &, const TBaseShape &s) {
            // The height is not compared: only the first corner and the width have to match the
            // frame that was drawn.
            ASSERT_EQ(s.Points.size(), 4);
            EXPECT_EQ(s.Points.at(0), A);
            EXPECT_EQ(s.Points.at(1).X, B.X) << "the width stays";
        } },
    { "rectangular revision cloud", omRevisionCloudRect, soRevisionCloud,
        [](PlanViewCreatePress &t) {
            t.click(A);
            // The first corner is kept in FScaleTemp, because Points will hold the cloud's outline
            // once the mouse has moved.
            EXPECT_EQ(t.drawn().FScaleTemp.X, A.X);
            EXPECT_EQ(t.drawn().FScaleTemp.Y, A.Y);
            dynamic_cast<TRevisionCloud &>(t.drawn()).UpdateCreatingPoints(C);
            t.click(C);
        },
        {},
        [](PlanViewCreatePress &t, const TBaseShape &s) {
            std::unique_ptr<TBaseShape> own(t.cad.NewShape(soRevisionCloud));
            auto &c = dynamic_cast<TRevisionCloud &>(*own);
            // Mode, start corner and first point recreate the state after the tool's first press;
            // UpdateCreatingPoints is called only once they are in place.
            c.RefCreatingMode = 1;
            c.FScaleTemp = s.FScaleTemp;
            c.AddPoint(A);
            c.UpdateCreatingPoints(C);
            EXPECT_EQ(xy(s.Points), xy(c.Points));
            // Two empty outlines would compare equal, so the number of points is checked too.
            EXPECT_GE(s.Points.size(), 4);
        } },
    { "circular revision cloud", omRevisionCloudCircular, soRevisionCloud,
        [](PlanViewCreatePress &t) {
            t.click(A);
            dynamic_cast<TRevisionCloud &>(t.drawn()).UpdateCreatingPoints(C);
            t.click(C);
        },
        {},
        [](PlanViewCreatePress &, const TBaseShape &s) {
            EXPECT_EQ(s.FScaleTemp.X, A.X);
            EXPECT_GE(s.Points.size(), 4);
        } },
    { "L-shaped stair", omLStair, soStair,
        [](PlanViewCreatePress &t) {
            t.click(A);
            EXPECT_EQ(t.stair().FTemp, 1);
            EXPECT_EQ(t.cad.TempStairRect.m, A);
            // Both corners start at A, a rectangle of size 0. The script then does by hand what a
            // move to C would: it sets the far corner and rebuilds the stair.
            EXPECT_EQ(t.cad.TempStairRect.n, A);
            t.cad.TempStairRect.n = C;
            t.stair().ConstructLTypeFromRect(A, C);
            t.click(C);
        },
        {},
        [](PlanViewCreatePress &t, const TBaseShape &s) {
            std::unique_ptr<TBaseShape> own(t.cad.NewShape(soStair));
            dynamic_cast<TStair &>(*own).ConstructLTypeFromRect(A, C);
            EXPECT_EQ(xy(s.Points), xy(own->Points));
        } },
    { "U-shaped stair", omUStair, soStair,
        [](PlanViewCreatePress &t) {
            t.click(A);
            t.stair().ConstructUTypeFromRect(A, MyPoint(6, 6));
            t.click(MyPoint(6, 6));
        },
        {},
        [](PlanViewCreatePress &t, const TBaseShape &s) {
            std::unique_ptr<TBaseShape> own(t.cad.NewShape(soStair));
            dynamic_cast<TStair &>(*own).ConstructUTypeFromRect(A, MyPoint(6, 6));
            EXPECT_EQ(xy(s.Points), xy(own->Points));
        } },
    { "spiral stair", omSpiralStair, soStair,
        [](PlanViewCreatePress &t) {
            t.click(A);
            EXPECT_EQ(t.cad.TempStairRect2.m, A);
            t.click(MyPoint(5, 2)); // the start point
            EXPECT_EQ(t.stair().FTemp, 2);
            // m has moved on from the centre A to the start point; the moves after this press use
            // it for the end direction.
            EXPECT_EQ(t.cad.TempStairRect2.m, MyPoint(5, 2));
            // The moves: the start point fixed, the end direction under the mouse.
            t.cad.TempStairRect.n = MyPoint(5, 2);
            t.cad.TempStairRect2.m = MyPoint(2, 5);
            // Centre, start and end: both outer points lie 3 m from A and at right angles to each
            // other, a quarter turn.
            t.stair().ConstructFromSpiral(A, MyPoint(5, 2), MyPoint(2, 5));
            t.click(MyPoint(2, 5));
        },
        {},
        [](PlanViewCreatePress &t, const TBaseShape &s) {
            std::unique_ptr<TBaseShape> own(t.cad.NewShape(soStair));
            dynamic_cast<TStair &>(*own).ConstructFromSpiral(A, MyPoint(5, 2), MyPoint(2, 5));
            EXPECT_EQ(xy(s.Points), xy(own->Points));
        } },
    { "walls", omWall, soWallset,
        [](PlanViewCreatePress &t) {
            t.click(A);
            t.wallTo(B);
            t.click(B);
            t.wallTo(C);
            t.click(C);
            t.wallTo(D);
            t.dbl(D); // the wall that followed the mouse goes
        },
        {},
        [](PlanViewCreatePress &t, const TBaseShape &s) {
            const auto &set = dynamic_cast<const TWallSet &>(s);
            // Walls A-B and B-C remain; the third, from C to D, was only following the mouse when
            // the double click came.
            ASSERT_EQ(set.Walls.size(), 2);
            EXPECT_EQ(xy(set.Walls.at(0)->Points), xy({ A, B }));
            EXPECT_EQ(xy(set.Walls.at(1)->Points), xy({ B, C }));
            EXPECT_TRUE(t.cad.AttachWallSetGUID.isEmpty());
            // AttachWallSetGUID and EckeRefPt1 are back at their idle values, so nothing of this
            // chain reaches the next one.
            EXPECT_EQ(t.cad.EckeRefPt1, MyPoint(-1, -1));
        } },
    { "walls of a thickness by the mouse", omWallMode1, soWallset,
        [](PlanViewCreatePress &t) {
            t.click(A);
            t.wallTo(B, true);
            t.click(B);
            t.dbl(B);
            // The double click at B only closes the line. The thickness step it opens needs a
            // double click of its own to finish.
            EXPECT_EQ(t.walls().FTemp, 1) << "the thickness step";
            // A point 1 m beside the line: walls 1 m thick, their faces on the line.
            t.walls().ApplyThicknessFromPoint(MyPoint(3, 3));
            t.click(MyPoint(3, 3));
            ASSERT_TRUE(t.cad.FCreatingShape) << "a single press does not finish";
            t.dbl(MyPoint(3, 3));
        },
        {},
        [](PlanViewCreatePress &, const TBaseShape &s) {
            const auto &set = dynamic_cast<const TWallSet &>(s);
            ASSERT_FALSE(set.Walls.isEmpty());
            EXPECT_EQ(set.Walls.at(0)->FDicke, 1);
            // The line runs at Y = 2 and the point lies at Y = 3, so the wall is 1 m thick and its
            // axis runs halfway, at 2.5.
            EXPECT_EQ(xy(set.Walls.at(0)->Points.mid(0, 1)), xy({ MyPoint(2, 2.5f) }));
        } },
    { "room", omRoom_Type1, soWallset,
        [](PlanViewCreatePress &t) {
            t.click(A);
            EXPECT_EQ(t.walls().Walls.size(), 4) << "a room of size 0 at the press";
            // The four walls of size 0 go first, so that the room of 3 x 2 m, the distance from A
            // to C, stands alone in the set.
            t.walls().ClearWalls();
            t.cad.CreateRoomType(&t.walls(), A, 3, 2); // the moves stretch it
            t.click(C);
        },
        {},
        [](PlanViewCreatePress &, const TBaseShape &s) {
            const auto &set = dynamic_cast<const TWallSet &>(s);
            ASSERT_EQ(set.Walls.size(), 4);
            EXPECT_EQ(set.Walls.at(0)->Points.value(0), A);
        } },
    { "orthogonal walls", omCreateOrthoWall, soWallset,
        [](PlanViewCreatePress &t) {
            // Where the moves found the start at a wall's face, and the mouse.
            t.cad.OrthoWallRef1 = A;
            t.cad.wrldPt = B;
            t.click(B);
            EXPECT_EQ(t.cad.CurKeyboardInputMode, 5) << "the wall's length is typed next";
            // This tool starts with a whole wall, where the ordinary one needs a second press.
            // From the next press on both work alike, and the wall towards D is dropped again at
            // the double click.
            ASSERT_EQ(t.walls().Walls.size(), 1);
            EXPECT_EQ(xy(t.walls().Walls.at(0)->Points), xy({ A, B })) << "two corners at once";
            t.click(B);
            t.wallTo(C);
            t.click(C);
            t.wallTo(D);
            t.dbl(D);
        },
        {},
        [](PlanViewCreatePress &, const TBaseShape &s) {
            const auto &set = dynamic_cast<const TWallSet &>(s);
            ASSERT_EQ(set.Walls.size(), 2);
            EXPECT_EQ(xy(set.Walls.at(0)->Points), xy({ A, B }));
            EXPECT_EQ(xy(set.Walls.at(1)->Points), xy({ B, C }));
        } },
};

TEST_F(PlanViewCreatePress, EveryToolDrawsItsShapeAsOneUndoStep)
{
    for (const Session &s : sessions) {
        SCOPED_TRACE(s.Name);
        for (const bool stays : { false, true }) {
            // Clearing has to empty the undo stack too, or the single step expected below would
            // become two in the second run.
            cad.Clear();
            cad.FSetSelectingAfterCreatingShapes = !stays;
            // Choosing the mode creates the empty shape at once; the scripts for text and note
            // write to it before their first press.
            cad.SetOperationMode(s.Mode);
            ASSERT_TRUE(cad.FCreatingShape);
            s.Draw(*this);
            ASSERT_EQ(cad.Shapes.size(), 1);
            TBaseShape *shape = cad.Shapes.at(0);
            EXPECT_EQ(cad.GetShapeType(shape), s.Class);
            if (!s.Points.isEmpty()) {
                EXPECT_EQ(shape->Points.size(), s.Points.size()) << pointsOf(*shape);
                // The loop runs to the shorter length, so a wrong number of points is reported
                // above without a read past the end here.
                for (qsizetype i = 0; i < std::min(shape->Points.size(), s.Points.size()); ++i) {
                    // Compared exactly, which works because multiples of 0.5 of this size have no
                    // rounding error in float.
                    EXPECT_EQ(shape->Points.at(i).X, s.Points.at(i).X) << i;
                    EXPECT_EQ(shape->Points.at(i).Y, s.Points.at(i).Y) << i;
                }
            }
            if (s.Check)
                s.Check(*this, *shape);
            // One step, however many presses the session took. The ASSERT also keeps back() from
            // being called on an empty list.
            ASSERT_EQ(cad.UndoRedoStack().UndoCount(), 1);
            EXPECT_EQ(cad.UndoRedoStack().UndoList().back().ActionID, uaCREATESHAPE);
            EXPECT_TRUE(shape->Selected());
            if (stays) {
                EXPECT_EQ(cad.OperationMode(), s.Mode) << "the tool goes on";
                ASSERT_TRUE(cad.FCreatingShape);
                EXPECT_EQ(cad.GetShapeType(cad.FCreatingShape.get()), s.Class);
                EXPECT_TRUE(cad.FCreatingShape->Points.isEmpty());
                // Undo and redo are tried only in the run where the tool has ended, with no
                // further shape being created.
                continue;
            }
            EXPECT_EQ(cad.OperationMode(), omSelecting);
            EXPECT_FALSE(cad.FCreatingShape);

            // Nothing is selected in either snapshot, so a difference in the bytes cannot come
            // from the selection.
            cad.DeselectAll();
            const QByteArray drawnPlan = planFileBytes(cad);
            cad.UndoLastAction();
            EXPECT_TRUE(cad.Shapes.isEmpty());
            cad.ReDoLastAction();
            cad.DeselectAll();
            EXPECT_EQ(planFileBytes(cad), drawnPlan) << "redone as drawn";
        }
    }
}

} // namespace
