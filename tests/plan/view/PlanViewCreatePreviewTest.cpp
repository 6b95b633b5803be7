// The previews of shapes being drawn, in the offscreen view: the fixed points are set as the
// presses set them, the mouse moves come as window events, and the view's picture shows the
// shape in its creating look where the mouse put its free points.
#include "tests/plan/view/PlanViewMouseFixture.h"

#include "plan/shapes/Chairs.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/TextObject.h"

namespace plantest {
namespace {

// Checks the move handling on its own: the tests write the state a press would leave, through
// AddPoint, FTemp and cad's helper points, and then send only mouse moves. That state has to be
// complete before the next hover, because the move reads it to decide which part of the shape is
// free. Several tests also grab the view before the first point is set and compare that picture
// with later ones through drawnNear, so they check the drawing as well as the geometry.
struct PlanViewCreatePreview : PlanViewMouse
{
    void SetUp() override
    {
        PlanViewMouse::SetUp();
        cad.UseObjectSnap = false;
        cad.UseGrid = true;
        cad.SnapWidth = 0.05;
    }
    // cad.FCreatingShape stays the owner, and another start() in the same test makes the earlier
    // pointer unusable.
    TBaseShape *start(TOperationMode AMode)
    {
        cad.SetOperationMode(AMode);
        view->repaint();
        return cad.FCreatingShape.get();
    }
    QImage shot() const { return view->grab().toImage(); }
    // AMods reaches the view with the move, which lets a test repeat a position with Ctrl held.
    void hover(float x, float y, Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        moveHeld(px(x, y), Qt::NoButton, AMods);
    }
};

// Whether the picture changed within r pixels of the plan point.
::testing::AssertionResult drawnNear(
    const QImage &ABefore, const QImage &AAfter, const QPoint &AAt, int r = 1)
{
    // Scans a square of 2r + 1 pixels a side, 9 pixels for r = 1, and a single differing pixel is
    // enough. The tolerance allows for lines that land a pixel off, and the whole square has to
    // lie inside both images.
    for (int dx = -r; dx <= r; ++dx)
        for (int dy = -r; dy <= r; ++dy)
            if (ABefore.pixel(AAt + QPoint(dx, dy)) != AAfter.pixel(AAt + QPoint(dx, dy)))
                return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "nothing drawn at " << AAt.x() << "," << AAt.y();
}

TEST_F(PlanViewCreatePreview, APolylinesRubberBand)
{
    TBaseShape *C = start(omPolyLine);
    ASSERT_NE(C, nullptr);
    // Taken while the shape has no points, so later differences come from the preview and not from
    // the page or grid.
    const QImage idle = shot();
    C->AddPoint(MyPoint(2, 2));
    hover(6, 3);
    C->AddPoint(MyPoint(6, 3)); // the second press fixes the point under the mouse
    // This puts the band on the vertical x = 6 through (6, 7), the spot that must be clear again
    // after the next move.
    hover(6, 9);
    hover(9, 7);
    ASSERT_EQ(C->Points.size(), 3);
    EXPECT_FLOAT_EQ(C->Points[2].X, 9);
    EXPECT_FLOAT_EQ(C->Points[2].Y, 7);
    const QImage band = shot();
    // The middle of the fixed segment from (2, 2) to (6, 3).
    EXPECT_TRUE(drawnNear(idle, band, px(4, 2.5f)));
    // The middle of the free segment from (6, 3) to (9, 7).
    EXPECT_TRUE(drawnNear(idle, band, px(7.5f, 5)));
    // The band of an earlier move is gone.
    EXPECT_FALSE(drawnNear(idle, band, px(6, 7)));
    savePicture("plan_view_create_preview_polyline.png");
}

TEST_F(PlanViewCreatePreview, AnEllipseAndWithCtrlACircle)
{
    auto *C = dynamic_cast<TEllipse *>(start(omEllipse));
    ASSERT_NE(C, nullptr);
    const QImage idle = shot();
    C->AddPoint(MyPoint(6, 6));
    hover(10, 8.5f);
    EXPECT_DOUBLE_EQ(C->FRadiusX, 4);
    EXPECT_NEAR(C->FRadiusY, 2.5, 1e-5);
    const QImage ellipse = shot();
    // The leftmost point of the outline, 6 - 4 = 2. The next check takes the topmost, 6 - 2.5 =
    // 3.5.
    EXPECT_TRUE(drawnNear(idle, ellipse, px(2, 6)));
    EXPECT_TRUE(drawnNear(idle, ellipse, px(6, 3.5f)));
    // This spot is 3.5 above the centre, outside the ellipse's 2.5 but within a circle of radius
    // 4. It would show ink if something were drawn there for the larger radius.
    EXPECT_FALSE(drawnNear(idle, ellipse, px(6, 2.5f), 2)) << "inside the circle's radius only";
    savePicture("plan_view_create_preview_ellipse.png");
    // The mouse stays where it was, so only the modifier can turn the vertical radius from 2.5
    // into 4 and move the top to 6 - 4 = 2.
    hover(10, 8.5f, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(C->FRadiusY, 4);
    EXPECT_TRUE(drawnNear(idle, shot(), px(6, 2)));
}

TEST_F(PlanViewCreatePreview, ACircleThroughThreePoints)
{
    auto *C = dynamic_cast<TEllipse *>(start(omCircle3));
    ASSERT_NE(C, nullptr);
    const QImage idle = shot();
    C->AddPoint(MyPoint(3, 6));
    // The circle's first pressed point is also kept in cad, and FTemp counts the presses made so
    // far. Both are set before the move that depends on them.
    cad.FHilfPt1 = MyPoint(3, 6);
    C->FTemp = 1;
    hover(9, 6);
    cad.FHilfPt2 = MyPoint(9, 6);
    // With two presses counted, the next move supplies the third point instead of the far end of
    // the diameter.
    C->FTemp = 2;
    hover(6, 9);
    EXPECT_FLOAT_EQ(C->Points[0].X, 6);
    EXPECT_FLOAT_EQ(C->Points[0].Y, 6);
    EXPECT_NEAR(C->FRadiusX, 3, 1e-5);
    // The top of the circle, away from the three markers.
    EXPECT_TRUE(drawnNear(idle, shot(), px(6, 3)));
    savePicture("plan_view_create_preview_circle3.png");
}

TEST_F(PlanViewCreatePreview, ATextFollowsTheMouse)
{
    auto *C = dynamic_cast<TTextObject *>(start(omTextObject));
    ASSERT_NE(C, nullptr);
    C->FText = QStringLiteral("Plan");
    C->FSizeinMM = 10;
    const QImage idle = shot();
    hover(3, 3);
    // A copy is needed because the next move changes the shape's own points.
    const TArrMyPoint first = C->Points;
    ASSERT_EQ(first.size(), 21);
    hover(6, 8);
    // The same count shows that the move shifted the boxes without adding any.
    ASSERT_EQ(C->Points.size(), first.size());
    const QImage moved = shot();
    // The glyphs' boxes moved along; the first box's middle shows ink at the new place only.
    const TMyPoint a = first[0], b = first[2];
    // Corners 0 and 2 lie diagonally opposite in the first box, so their mean is its middle.
    const float mx = (a.X + b.X) / 2, my = (a.Y + b.Y) / 2;
    EXPECT_FALSE(drawnNear(idle, moved, px(mx, my), 3));
    // The mouse went from (3, 3) to (6, 8), so the box must have moved by 3 and 5.
    EXPECT_TRUE(drawnNear(idle, moved, px(mx + 3, my + 5), 3));
    savePicture("plan_view_create_preview_text.png");
}

TEST_F(PlanViewCreatePreview, StairsStraightLAndSpiral)
{
    auto *straight = dynamic_cast<TStair *>(start(omSimpleStair));
    ASSERT_NE(straight, nullptr);
    straight->AddPoint(MyPoint(2, 3));
    hover(9, 3);
    straight->FTemp = 1; // the second press starts the width step
    hover(5, 3.8f);
    // The width is twice the mouse's distance from the stair's line: 2 * (3.8 - 3) = 1.6.
    EXPECT_NEAR(straight->FStufenBreite, 1.6, 1e-5);
    savePicture("plan_view_create_preview_stair.png");

    auto *l = dynamic_cast<TStair *>(start(omLStair));
    ASSERT_NE(l, nullptr);
    // Both corners start at the pressed point, giving an empty rectangle that the move then opens.
    cad.TempStairRect.m = MyPoint(2, 2);
    cad.TempStairRect.n = MyPoint(2, 2);
    l->FTemp = 1;
    hover(8, 9);
    EXPECT_FALSE(l->Points.isEmpty());
    savePicture("plan_view_create_preview_lstair.png");

    auto *spiral = dynamic_cast<TStair *>(start(omSpiralStair));
    ASSERT_NE(spiral, nullptr);
    cad.TempStairRect.m = MyPoint(7, 6);
    cad.TempStairRect.n = MyPoint(7, 6);
    // All three helper points begin at the centre, so nothing from the L stair's rectangle is left
    // in them.
    cad.TempStairRect2.m = MyPoint(7, 6);
    spiral->FTemp = 1;
    hover(10, 6);
    // Moves the tool on to its last step, so the next hover no longer changes the point set at
    // (10, 6).
    spiral->FTemp = 2;
    hover(7, 2);
    EXPECT_GT(spiral->Points.size(), 2);
    savePicture("plan_view_create_preview_spiralstair.png");
}

TEST_F(PlanViewCreatePreview, AChairBlockWithItsLabel)
{
    auto *C = dynamic_cast<TChairs *>(start(omChairs));
    ASSERT_NE(C, nullptr);
    // The block needs its four corners before the move, and they start together on the pressed
    // point.
    for (int i = 0; i < 4; ++i)
        C->AddPoint(MyPoint(2, 2));
    hover(5, 4.8f);
    EXPECT_EQ(C->ChairsCount(), 15);
    savePicture("plan_view_create_preview_chairs.png");
}

TEST_F(PlanViewCreatePreview, AFireBrigadeCurve)
{
    TBaseShape *C = start(omFireBrigadeAccessCurve);
    ASSERT_NE(C, nullptr);
    cad.SetRatio(500);
    cad.SnapWidth = 0.5;
    // Lets the view draw with the new ratio before any mouse position is sent.
    view->repaint();
    for (int i = 0; i < 4; ++i)
        C->AddPoint(MyPoint(5, 5));
    hover(35, 40);
    ASSERT_EQ(C->Points.size(), 4);
    // The distances from (5, 5) are 30 and 35, and the corner uses 30 for both, so y stops at 35
    // although the mouse is at 40.
    EXPECT_FLOAT_EQ(C->Points[2].X, 35);
    EXPECT_FLOAT_EQ(C->Points[2].Y, 35);
    savePicture("plan_view_create_preview_firebrigade.png");
}

} // namespace
} // namespace plantest
