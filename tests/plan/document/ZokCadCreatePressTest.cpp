// The creation tools' presses on the control without a window: presses without a shape
// being drawn, double clicks on too few points, any button, Alt's sharp corners, the escape
// routes' width step, the picture frame's aspect ratio, a reference whose file is not
// chosen, and the leader's waypoints.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/PlanGraphics.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/EscapeRoute.h"
#include "plan/shapes/Rectangle.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

struct ZokCadCreatePress : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    void SetUp() override
    {
        cad.SetRatio(100);
        // Object snapping is off and the grid is half a metre, so a press lands on a multiple of
        // 0.5 whatever shapes are near. Coordinates used in the tests should keep to that grid.
        cad.UseObjectSnap = false;
        cad.SnapWidth = 0.5;
        cad.UseGrid = true;
        cad.SetOperationMode(omSelecting);
        cad.SetClientSize(800, 600);
        cad.Paint();
        // A fatal failure here keeps the test's body from running, so no press reaches a control
        // that was never painted.
        ASSERT_TRUE(cad.FPainted);
    }
    // The plan point is turned into whole pixels, as a real mouse gives them. Rounding can shift
    // it slightly, and the grid brings it back to the exact point.
    void pressAt(float x, float y, TShiftState s = ssLeft, TMouseButton b = mbLeft)
    {
        const TMyPoint p = cad.DrawPointFromLogical(MyPoint(x, y));
        cad.MouseDown(b, s, int(std::lround(p.X)), int(std::lround(p.Y)));
    }
    // Sends just the press that carries ssDouble. The ordinary press that precedes it in a real
    // double click has to be sent by the test itself.
    void doubleAt(float x, float y, TShiftState s = ssLeft)
    {
        pressAt(x, y, s | ssDouble);
    }
};

// A picture of the given size and no pixels, as a chosen file that failed to decode leaves.
class SizedPicture : public TGraphic
{
public:
    // The size is set directly, without an image behind it, so even a width or height of 0 can be
    // given.
    SizedPicture(int w, int h) { FSize = QSize(w, h); }
    QString ClassName() const override { return QStringLiteral("TBitmap"); }
    std::unique_ptr<TGraphic> NewOfSameClass() const override
    {
        return std::make_unique<SizedPicture>(0, 0);
    }
    void LoadFromBytes(const QByteArray &) override {}

protected:
    void assignImage(const QImage &) override {}
};

TEST_F(ZokCadCreatePress, APressWithoutAShapeBeingDrawnChangesNothing)
{
    const TOperationMode modes[] = { omPolyLine, omPolygon, omCircle, omEllipse, omRectangle,
        omPolyangle, omArc, omTubular, omBezier, omTextObject, omGraphic, omWall, omWallMode1,
        omRoom_Type1, omStair, omSimpleStair, omLStair, omUStair, omSpiralStair, omDimension,
        omDimensionRoom, omEscapeArea, omEscapeAreaPoly, omArrow, omCircle2, omCircle3,
        omPatternGridPoly, omPatternGrid, omChairs, omTable, omFence, omDirectionArrow,
        omEscapeRoute, omEscapeRouteCircular, omScaleRuler, omCurvedPolygon, omEnhGrapic,
        omRevisionCloud, omRevisionCloudRect, omRevisionCloudCircular, omXRef, omNoteObject,
        omDimensionRoomRect, omFireBrigadeAccessCurve };
    cad.OrthoWallRef1 = MyPoint(1, 1);
    for (const TOperationMode mode : modes) {
        SCOPED_TRACE(int(mode));
        cad.SetOperationMode(mode);
        // Choosing the tool creates the shape, so it is dropped afterwards; the presses then meet
        // a drawing tool with nothing to draw into.
        cad.FCreatingShape.reset();
        pressAt(2, 2);
        pressAt(3, 2);
        doubleAt(3, 2);
        EXPECT_EQ(cad.OperationMode(), mode);
        EXPECT_TRUE(cad.Shapes.isEmpty());
        EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
    }
}

TEST_F(ZokCadCreatePress, ADoubleClickOnTooFewPointsDropsTheShape)
{
    // No points: nothing to remove; one point: it goes. Either way the shape is empty.
    for (const int presses : { 0, 1 }) {
        // With 0 the double click comes first of all and meets a shape without points; with 1 it
        // meets the single point at the same place.
        SCOPED_TRACE(presses);
        cad.SetOperationMode(omPolyLine);
        for (int i = 0; i < presses; ++i)
            pressAt(2, 2);
        doubleAt(2, 2);
        EXPECT_TRUE(cad.Shapes.isEmpty());
        EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
        EXPECT_EQ(cad.OperationMode(), omSelecting);
    }
}

TEST_F(ZokCadCreatePress, AnyButtonButThePanButtonAddsAPoint)
{
    cad.SetOperationMode(omPolyLine);
    pressAt(2, 2, ssRight, mbRight);
    pressAt(3, 2, ssLeft, mbLeft);
    pressAt(4, 2, ssRight, mbRight);
    ASSERT_TRUE(cad.FCreatingShape);
    EXPECT_EQ(cad.FCreatingShape->Points.size(), 3);
    EXPECT_EQ(cad.OperationMode(), omPolyLine) << "only a double click finishes";
    // The pan button is set explicitly, so the last press is sure to use it; the count staying at
    // 3 shows that it is handled before the tool.
    cad.PanMouseButton = mbMiddle;
    pressAt(5, 2, ssMiddle, mbMiddle);
    EXPECT_EQ(cad.FCreatingShape->Points.size(), 3) << "the pan button pans";
}

TEST_F(ZokCadCreatePress, AltGivesTheCurvedPolygonASharpCorner)
{
    cad.SetOperationMode(omCurvedPolygon);
    pressAt(2, 2);
    pressAt(4, 2, ssLeft | ssAlt);
    auto &curved = dynamic_cast<TCurvedPolygon &>(*cad.FCreatingShape);
    // The first press leaves one point and the one with Alt adds four, places 1 to 4, all at x =
    // 4. Points falling together are what makes the corner sharp.
    ASSERT_EQ(curved.Points.size(), 5);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(curved.Points.at(i).X, 4) << i;
    EXPECT_FALSE(curved.DPoints.isEmpty()) << "the outline is rebuilt after each press";

    // The double click drops the point under the mouse.
    pressAt(4, 4);
    pressAt(2, 4);
    doubleAt(2, 4);
    ASSERT_EQ(cad.Shapes.size(), 1);
    // Two more presses bring the five points to seven, and the double click takes one away.
    EXPECT_EQ(cad.Shapes.at(0)->Points.size(), 6);
}

TEST_F(ZokCadCreatePress, EscapeRoutesAskForTheirWidthInTheLanguageShown)
{
    cad.SetLanguage(lgEnglish);
    cad.SetOperationMode(omEscapeRoute);
    auto *route = dynamic_cast<TEscapeRoute *>(cad.FCreatingShape.get());
    ASSERT_TRUE(route);
    // With a width of 1 the last stretch, from 6 to 6.5, is only 0.5 long and thus too short for
    // its corner.
    route->FBreite = 1.0;
    pressAt(2, 2);
    pressAt(6, 2);
    pressAt(6.5f, 2); // closer to the corner before it than the route is wide
    doubleAt(6.5f, 2);
    EXPECT_EQ(route->FCreationMode, 1);
    // The reference for the width stays where the mouse was, although the point there was removed
    // from the route.
    EXPECT_EQ(route->FLastRefPt, MyPoint(6.5f, 2));
    EXPECT_EQ(route->Points.size(), 2) << "the point too near the corner went";
    EXPECT_EQ(cad.DisplayMessage,
        QStringLiteral("Please move the mouse to define the width of the escape route."));
    pressAt(6.5f, 3);
    ASSERT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.DisplayMessage.isEmpty()) << "the next press clears the hint";

    cad.SetOperationMode(omEscapeRouteCircular);
    // The first route has gone into the plan and the new tool made another shape, so the pointer
    // has to be fetched again.
    route = dynamic_cast<TEscapeRoute *>(cad.FCreatingShape.get());
    const std::uint8_t steps[] = { 2, 3, 1 };
    for (const std::uint8_t step : steps) {
        // The step is expected after the press: the first leads to 2, the second to 3 and the
        // third to 1, the width step. Adding it to x gives 4, 5 and 3, so no two presses fall on
        // the same point.
        pressAt(2.0f + step, 5);
        EXPECT_EQ(route->FCreationMode, step);
    }
    EXPECT_EQ(cad.DisplayMessage,
        QStringLiteral("Please move the mouse to define the width of the escape route. Click to "
                       "finish drawing."));
    pressAt(3, 6);
    EXPECT_EQ(cad.Shapes.size(), 2);
}

TEST_F(ZokCadCreatePress, ThePictureFrameTakesThePicturesAspectRatio)
{
    struct
    {
        int W, H; // 0, 0: cancelled
        float Bottom; // of the frame from (2, 2) to (6, 5)
    } cases[] = {
        { 200, 100, 4 }, // 4 m wide: 2 m high
        { 100, 200, 10 },
        { 0, 0, 5 },
        // A picture of width 0 has no aspect ratio: the frame stays as drawn.
        { 0, 100, 5 },
        { 100, 0, 5 },
    };
    // The loader belongs to the class, not to this control, so it would outlast the test. The
    // destructor resets it even when an ASSERT leaves the function early.
    struct LoaderEnd
    {
        ~LoaderEnd() { TZokCad::PictureFileLoader = nullptr; }
    } loaderEnd;
    // Static variables can be used in the lambda without a capture, and each case sets them before
    // its presses.
    static int w = 0, h = 0;
    TZokCad::PictureFileLoader = [](std::unique_ptr<TGraphic> &AGraphic, const QString &, int) {
        if (w == 0 && h == 0)
            return false;
        AGraphic = std::make_unique<SizedPicture>(w, h);
        return true;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
        cad.Clear();
        w = c.W;
        h = c.H;
        cad.SetOperationMode(omGraphic);
        pressAt(2, 2);
        // This refers to the shape still being drawn, so it must not be used after the finishing
        // press; the result is read from the plan instead.
        TArrMyPoint &p = cad.FCreatingShape->Points;
        ASSERT_EQ(p.size(), 4);
        // The first press put all four points at (2, 2). Setting three of them stands in for the
        // mouse move that would span the frame to (6, 5).
        p[1].X = 6;
        p[2] = MyPoint(6, 5);
        p[3].Y = 5;
        pressAt(6, 5);
        ASSERT_EQ(cad.Shapes.size(), 1);
        const TArrMyPoint &q = cad.Shapes.at(0)->Points;
        ASSERT_EQ(q.size(), 4);
        // The bottom is 2 + 4 * H / W: a picture of 200 by 100 gives 4, one of 100 by 200 gives
        // 10. Without a usable ratio it stays at 5.
        EXPECT_EQ(q.at(2).Y, c.Bottom);
        EXPECT_EQ(q.at(3).Y, c.Bottom);
        EXPECT_EQ(q.at(1).X, 6) << "the width stays";
    }
}

TEST_F(ZokCadCreatePress, AReferenceWhoseFileIsNotChosenEndsTheTool)
{
    int asked = 0;
    cad.OnGetXRefFileName = [&](TObject *, QString &, bool &ACancel) {
        ++asked;
        ACancel = true;
    };
    cad.SetOperationMode(omXRef);
    pressAt(2, 2);
    // The first press only makes the frame's four corners; the file is asked for at the second,
    // and refusing it discards the frame.
    ASSERT_EQ(cad.FCreatingShape->Points.size(), 4);
    pressAt(5, 4);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_FALSE(cad.FCreatingShape);
    EXPECT_TRUE(cad.Shapes.isEmpty());
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
}

TEST_F(ZokCadCreatePress, TheLeaderRunsThroughTheClickedWaypoints)
{
    TBaseShape *target = cad.AddShape(soRectangle, { MyPoint(1, 1), MyPoint(2, 2) });
    // The leader starts at the selected shape, so the selection has to be made before the tool is
    // chosen.
    target->SetSelected(true);
    cad.SetOperationMode(omCreateMarkerLine2);
    cad.CreateOperationShapes(omMoveShape); // as the first move makes them
    pressAt(4, 1);
    pressAt(5, 3);
    EXPECT_EQ(cad.FCreateMarkerLinePoints.size(), 2);
    pressAt(7, 3);
    doubleAt(7, 3);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.FCreateMarkerLinePoints.isEmpty());
    const TBaseShape *leader = nullptr;
    // The target is a rectangle and so is passed over; the polyline found is the leader the tool
    // has just added.
    for (const TBaseShape *shape : std::as_const(cad.Shapes))
        if (cad.GetShapeType(shape) == soPolyLine)
            leader = shape;
    ASSERT_TRUE(leader);
    // From the rectangle's middle and edge through the waypoints to the point.
    ASSERT_GE(leader->Points.size(), 5);
    // Only X and Y are compared, so other fields of the points don't matter.
    const auto xy = [](const TMyPoint &p) { return QPointF(p.X, p.Y); };
    // Places 0 and 1 are the rectangle's middle and edge, so the first clicked waypoint is at 2.
    EXPECT_EQ(xy(leader->Points.at(2)), QPointF(4, 1));
    EXPECT_EQ(xy(leader->Points.at(3)), QPointF(5, 3));
    EXPECT_EQ(xy(leader->Points.last()), QPointF(7, 3));
}

} // namespace
