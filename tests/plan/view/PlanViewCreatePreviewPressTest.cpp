// The previews of shapes being drawn, reached with real clicks in the offscreen view: each
// click is a press and a release, the mouse hovers between them without a button, and the
// shape under creation shows where the moves put its free points.
#include "tests/plan/view/PlanViewMouseFixture.h"

#include "plan/shapes/Chairs.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/TextObject.h"

namespace plantest {
namespace {

// Drives unfinished shapes through the view's own mouse handling and reads the result back from
// cad. A test begins with start(), which switches the operation mode and yields the shape held in
// cad.FCreatingShape. click() and hover() then turn plan coordinates into mouse events, and the
// assertions compare the shape's points, radii or step counter with the last mouse position. The
// order of events matters, because each press decides what the following moves change.
struct PlanViewCreatePreviewPress : PlanViewMouse
{
    void SetUp() override
    {
        PlanViewMouse::SetUp();
        cad.UseObjectSnap = false;
        cad.UseGrid = true;
        // Inputs such as 8.5, 3.3 and 4.8 are multiples of 0.05, so snapping to the grid leaves
        // them where the tests expect them.
        cad.SnapWidth = 0.05;
    }
    // The returned pointer is borrowed from cad.FCreatingShape, which keeps ownership. It is null
    // if the mode created no shape, so callers assert on it before use.
    TBaseShape *start(TOperationMode AMode)
    {
        cad.SetOperationMode(AMode);
        view->repaint();
        return cad.FCreatingShape.get();
    }
    void hover(float x, float y) { moveHeld(px(x, y), Qt::NoButton); }
    void click(float x, float y)
    {
        // The move comes first so that the view has already seen the mouse at this place when the
        // press arrives.
        hover(x, y);
        press(px(x, y));
        release(px(x, y));
    }
    QImage shot() const { return view->grab().toImage(); }
};

// The tolerance absorbs float rounding on the way from plan units to pixels and back.
void expectPoint(const TMyPoint &P, float x, float y)
{
    EXPECT_NEAR(P.X, x, 1e-4);
    EXPECT_NEAR(P.Y, y, 1e-4);
}

TEST_F(PlanViewCreatePreviewPress, APolylineDrawnWithClicks)
{
    TBaseShape *C = start(omPolyLine);
    ASSERT_NE(C, nullptr);
    click(2, 2);
    ASSERT_EQ(C->Points.size(), 1);
    hover(4, 3);
    ASSERT_EQ(C->Points.size(), 2) << "the first move adds the moving point";
    click(6, 3);
    hover(8, 5);
    // A second move without a press shifts the free point instead of adding another, so the count
    // stays at three.
    hover(9, 7);
    ASSERT_EQ(C->Points.size(), 3);
    expectPoint(C->Points[0], 2, 2);
    expectPoint(C->Points[1], 6, 3);
    expectPoint(C->Points[2], 9, 7);
    savePicture("plan_view_create_preview_press_polyline.png");
    EXPECT_EQ(cad.Shapes.size(), 0) << "nothing is finished yet";
}

TEST_F(PlanViewCreatePreviewPress, AnEllipseFromItsCentre)
{
    auto *C = dynamic_cast<TEllipse *>(start(omEllipse));
    ASSERT_NE(C, nullptr);
    click(6, 6);
    hover(10, 8.5f);
    // The radii are the mouse's distances from the centre along each axis: 10 - 6 = 4 and 8.5 - 6
    // = 2.5.
    EXPECT_NEAR(C->FRadiusX, 4, 1e-5);
    EXPECT_NEAR(C->FRadiusY, 2.5, 1e-5);
    expectPoint(C->Points[0], 6, 6);
    savePicture("plan_view_create_preview_press_ellipse.png");
}

TEST_F(PlanViewCreatePreviewPress, ACircleThroughThreeClickedPoints)
{
    auto *C = dynamic_cast<TEllipse *>(start(omCircle3));
    ASSERT_NE(C, nullptr);
    click(3, 6);
    hover(9, 6);
    // Until the second point the circle has the first point and the mouse on a diameter.
    expectPoint(C->Points[0], 6, 6);
    click(9, 6);
    // (3, 6), (9, 6) and (6, 9) all lie 3 from (6, 6), so the centre found from the diameter must
    // not move when the third point joins.
    hover(6, 9);
    expectPoint(C->Points[0], 6, 6);
    EXPECT_NEAR(C->FRadiusX, 3, 1e-4);
    savePicture("plan_view_create_preview_press_circle3.png");
}

TEST_F(PlanViewCreatePreviewPress, StairsWithClicks)
{
    auto *straight = dynamic_cast<TStair *>(start(omSimpleStair));
    ASSERT_NE(straight, nullptr);
    click(2, 3);
    hover(9, 3);
    click(9, 3);
    EXPECT_EQ(straight->FTemp, 1) << "the second press starts the width step";
    hover(5, 3.3f);
    // The mouse is 0.3 off the stair's line, which doubled would be 0.6, yet the width is expected
    // to stay at 1.0.
    EXPECT_NEAR(straight->FStufenBreite, 1.0, 1e-5);
    hover(5, 3.8f);
    // Here the doubled distance counts: 2 * (3.8 - 3) = 1.6.
    EXPECT_NEAR(straight->FStufenBreite, 1.6, 1e-5);
    // The width step must leave the end fixed by the second press alone, although the mouse is now
    // at x = 5.
    expectPoint(straight->Points[1], 9, 3);
    savePicture("plan_view_create_preview_press_stair.png");

    // From here on cad holds another shape under creation, so the straight stair's pointer must
    // not be used again.
    auto *l = dynamic_cast<TStair *>(start(omLStair));
    ASSERT_NE(l, nullptr);
    click(2, 2);
    hover(8, 9);
    expectPoint(cad.TempStairRect.m, 2, 2);
    expectPoint(cad.TempStairRect.n, 8, 9);
    EXPECT_FALSE(l->Points.isEmpty());
    savePicture("plan_view_create_preview_press_lstair.png");

    auto *spiral = dynamic_cast<TStair *>(start(omSpiralStair));
    ASSERT_NE(spiral, nullptr);
    click(7, 6);
    hover(10, 6);
    click(10, 6);
    hover(7, 2);
    expectPoint(cad.TempStairRect.m, 7, 6);
    expectPoint(cad.TempStairRect.n, 10, 6);
    // After two presses the moves feed this third point, while the two pressed points above keep
    // their values.
    expectPoint(cad.TempStairRect2.m, 7, 2);
    EXPECT_GT(spiral->Points.size(), 2);
    savePicture("plan_view_create_preview_press_spiralstair.png");
}

TEST_F(PlanViewCreatePreviewPress, AChairBlockAndAFireBrigadeCurve)
{
    auto *chairs = dynamic_cast<TChairs *>(start(omChairs));
    ASSERT_NE(chairs, nullptr);
    click(2, 2);
    hover(5, 4.8f);
    ASSERT_EQ(chairs->Points.size(), 4);
    expectPoint(chairs->Points[2], 5, 4.8f);
    EXPECT_EQ(chairs->ChairsCount(), 15);
    savePicture("plan_view_create_preview_press_chairs.png");

    // This curve spans tens of units where the other tests stay within 10, so the ratio and grid
    // are changed before the first click.
    cad.SetRatio(500);
    cad.SnapWidth = 0.5;
    TBaseShape *curve = start(omFireBrigadeAccessCurve);
    ASSERT_NE(curve, nullptr);
    click(5, 5);
    hover(35, 40);
    ASSERT_EQ(curve->Points.size(), 4);
    // The mouse is 30 across and 35 down from (5, 5), and the corner takes 30 both ways, giving
    // (35, 35) rather than (35, 40).
    expectPoint(curve->Points[2], 35, 35);
    savePicture("plan_view_create_preview_press_firebrigade.png");
}

TEST_F(PlanViewCreatePreviewPress, ATextFollowsTheMouseUntilTheClick)
{
    auto *C = dynamic_cast<TTextObject *>(start(omTextObject));
    ASSERT_NE(C, nullptr);
    C->FText = QStringLiteral("Plan");
    hover(3, 3);
    hover(6, 8);
    // Guards the index below, since the text has no pressed point and its points come from the
    // moves alone.
    ASSERT_FALSE(C->Points.isEmpty());
    expectPoint(C->Points[0], 6, 8);
    savePicture("plan_view_create_preview_press_text.png");
}

} // namespace
} // namespace plantest
