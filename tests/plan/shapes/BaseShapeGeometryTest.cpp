/*
 * Checks the geometry of shapes in plan metres, without drawing: bounds, pen margin, edges, hit
 * tests, scaling, rotation and point order. The fixture holds one plan with a fixed scale and
 * screen density, because hit tolerances are given in pixels while points are in metres. Shapes
 * are made by the plan and then filled point by point. The cases include NaN, infinite and very
 * large coordinates, which must neither raise nor spoil a result.
 */
#include "plan/shapes/BaseShape.h"

#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace plan;

namespace {

// The plan is given this object's address, so it stands at namespace scope and outlives every
// fixture.
const platform::canvas::FixedScreenDensity density96(96);
constexpr float fnan = std::numeric_limits<float>::quiet_NaN();
constexpr float finf = std::numeric_limits<float>::infinity();

// A control at 1 : 100 and 96 pixels per inch: one metre is 37.8 pixels.
struct GeometryFixture : ::testing::Test
{
    TZokCad cad { &density96 };

    // At 1 : 100 a metre is 10 mm on the screen, and 10 / 25.4 × 96 gives the 37.8 pixels. The hit
    // distances below depend on this ratio.
    void SetUp() override { cad.SetRatio(100); }

    std::unique_ptr<TBaseShape> shapeWith(const QList<TMyPoint> &points)
    {
        // NewShape hands out a plain pointer, and the unique_ptr takes over deleting the shape.
        std::unique_ptr<TBaseShape> s(cad.NewShape(soBaseObject));
        for (const TMyPoint &p : points)
            s->AddPoint(p);
        return s;
    }
    // A plan point that lies the given pixels from p on the screen.
    TMyPoint pixelsAway(const TMyPoint &p, double dx, double dy) const
    {
        // For example, 5 pixels are 5 / 37.8, about 0.132 m. The sum is narrowed to float, the
        // precision of a plan point.
        return MyPoint(
            float(p.X + cad.GetMeterFromPixel(dx)), float(p.Y + cad.GetMeterFromPixel(dy)));
    }
};

using ShapeGeometry = GeometryFixture;

} // namespace

TEST_F(ShapeGeometry, BoundsStartFromTheFirstFinitePoint)
{
    struct Case
    {
        const char *name;
        QList<TMyPoint> points;
        float left, top, right, bottom;
    };
    // Without a usable point the box is inverted, left 100000 and right -100000. One bad
    // coordinate drops the whole point: (4, -infinity) must not widen the right side to 4, and
    // (NaN, 1) must not lift the top to 1.
    const Case cases[] = {
        { "no points", {}, 100000, 100000, -100000, -100000 },
        { "one point", { MyPoint(5, 7) }, 5, 7, 5, 7 },
        { "zero extent", { MyPoint(3, 3), MyPoint(3, 3) }, 3, 3, 3, 3 },
        { "beyond the old start value", { MyPoint(0, 20000), MyPoint(1, 20001) }, 0, 20000, 1,
            20001 },
        { "a million metres away", { MyPoint(1e6f, 2e6f), MyPoint(1.5e6f, 2.5e6f) }, 1e6f, 2e6f,
            1.5e6f, 2.5e6f },
        { "beyond ten thousand kilometres", { MyPoint(2e7f, 3e7f), MyPoint(2.5e7f, 3.5e7f) }, 2e7f,
            3e7f, 2.5e7f, 3.5e7f },
        { "far on the negative side", { MyPoint(-3e7f, -2e7f), MyPoint(-2.5e7f, -1.5e7f) }, -3e7f,
            -2e7f, -2.5e7f, -1.5e7f },
        { "millimetre plan", { MyPoint(0.001f, 0.002f), MyPoint(0.003f, 0.004f) }, 0.001f, 0.002f,
            0.003f, 0.004f },
        { "NaN and infinite points stay out",
            { MyPoint(fnan, 1), MyPoint(1, 2), MyPoint(finf, 3), MyPoint(4, -finf), MyPoint(2, 5) },
            1, 2, 2, 5 },
        { "only NaN points", { MyPoint(fnan, fnan) }, 100000, 100000, -100000, -100000 },
    };
    for (const Case &c : cases) {
        auto s = shapeWith(c.points);
        const TMyPoint tl = s->GetTopLeftWithoutPenOffset();
        const TMyPoint rb = s->GetRightBottomWithoutPenOffset();
        EXPECT_EQ(tl.X, c.left) << c.name;
        EXPECT_EQ(tl.Y, c.top) << c.name;
        EXPECT_EQ(rb.X, c.right) << c.name;
        EXPECT_EQ(rb.Y, c.bottom) << c.name;
        // No line width is set, so the bounds with the pen margin have to equal those without it.
        EXPECT_EQ(s->GetTopLeft().X, c.left) << c.name << " (no pen margin)";
    }
    auto withHelp = shapeWith({ MyPoint(1, 1) });
    // Help points count towards the bounds too: x = -4 moves the left side and y = 9 the bottom.
    withHelp->AddHelpPoint(-4, 9);
    EXPECT_EQ(withHelp->GetTopLeftWithoutPenOffset().X, -4);
    EXPECT_EQ(withHelp->GetRightBottomWithoutPenOffset().Y, 9);
}

TEST_F(ShapeGeometry, PenMarginFollowsRatioAndLineWidth)
{
    struct Case
    {
        float ratio;
        bool ratioForLineWidth;
        double widthMM;
        double margin;
    };
    // The margin is the pen's full width in plan metres: 0.5 mm at 1 : 200 is 0.1 m. With
    // RatioForLineWidth on, it stays at the 0.05 m of 1 : 100.
    const Case cases[] = {
        { 100, false, 0.5, 0.05 },
        { 100, true, 0.5, 0.05 },
        { 200, false, 0.5, 0.1 },
        { 200, true, 0.5, 0.05 },
        { 100, false, 0, 0 },
    };
    for (const Case &c : cases) {
        cad.SetRatio(c.ratio);
        cad.RatioForLineWidth = c.ratioForLineWidth;
        auto s = shapeWith({ MyPoint(5, 7) });
        s->SetLineWidthMM(c.widthMM);
        EXPECT_NEAR(s->GetPenWidthOffset(), c.margin, 1e-12) << c.ratio << " " << c.widthMM;
    }
    cad.SetRatio(100);
    cad.RatioForLineWidth = false;
    auto s = shapeWith({ MyPoint(5, 7) });
    s->SetLineWidthMM(2); // a margin of 0.2 m
    // Half of the 0.2 m goes to each side, 5 - 0.1 = 4.9 and 5 + 0.1 = 5.1, so even a single point
    // has an extent of 0.2.
    EXPECT_FLOAT_EQ(s->GetTopLeft().X, 4.9f);
    EXPECT_FLOAT_EQ(s->GetTopLeft().Y, 6.9f);
    EXPECT_FLOAT_EQ(s->GetRightBottom().X, 5.1f);
    EXPECT_FLOAT_EQ(s->GetRightBottom().Y, 7.1f);
    EXPECT_NEAR(s->GetDimension().X, 0.2, 1e-6);
}

TEST_F(ShapeGeometry, EdgesCentreAndLength)
{
    auto s = shapeWith({ MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 2) });
    struct Case
    {
        int edge;
        float x, y;
    };
    // The bounds are 4 by 2. Numbers 0 to 7 run round them from the top left, corners even and
    // side middles odd; 9 is the centre, while 8 and -3 give the top left corner.
    const Case cases[] = { { 0, 0, 0 }, { 1, 2, 0 }, { 2, 4, 0 }, { 3, 4, 1 }, { 4, 4, 2 },
        { 5, 2, 2 }, { 6, 0, 2 }, { 7, 0, 1 }, { 8, 0, 0 }, { 9, 2, 1 }, { -3, 0, 0 } };
    for (const Case &c : cases) {
        EXPECT_EQ(s->GetEdge(c.edge).X, c.x) << c.edge;
        EXPECT_EQ(s->GetEdge(c.edge).Y, c.y) << c.edge;
        EXPECT_EQ(s->GetEdgeWithoutPenOffset(c.edge).X, c.x) << c.edge;
    }
    EXPECT_EQ(s->GetCenterPoint().X, 2);
    EXPECT_EQ(s->GetCenterPoint().Y, 1);
    // In manual mode the centre is the stored point and no longer follows the bounds.
    s->FCenterPointMode = cpmManual;
    s->SetCenterPoint(MyPoint(9, 8));
    EXPECT_EQ(s->GetCenterPoint().X, 9);
    // The length follows the outline, 4 + 2 = 6, with no closing side. Repeating the first point
    // is what makes the shape closed.
    EXPECT_EQ(s->GetLaenge(), 6);
    EXPECT_FALSE(s->IsClosed());
    s->AddPoint(MyPoint(0, 0));
    EXPECT_TRUE(s->IsClosed());
    EXPECT_EQ(shapeWith({ MyPoint(1, 1) })->GetLaenge(), 0);
    EXPECT_FALSE(shapeWith({})->IsClosed());

    // The closest edge of a large box: a point near its right side picks the right middle.
    auto box = shapeWith({ MyPoint(0, 0), MyPoint(100, 100) });
    const TMyPoint e = box->GetClosestEdge(MyPoint(120, 50));
    EXPECT_GT(e.X, 99);
    EXPECT_NEAR(e.Y, 50, 1e-3);
}

TEST_F(ShapeGeometry, PointAndCentreHits)
{
    auto s = shapeWith({ MyPoint(1, 1), MyPoint(3, 1) });
    s->Points[1].Moveable = false;
    // Starts as a real pointer, so that the nullptr checked below proves that the method set it.
    TBaseShape *child = s.get();
    // 5 pixels away is a hit and 9 is a miss. The centre, at (2,1), is more generous: 8 still hits
    // and 11 doesn't.
    EXPECT_EQ(s->IsClickedPoint(pixelsAway(s->Points[0], 5, 0), child), 0);
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(s->IsClickedPoint(pixelsAway(s->Points[0], 9, 0), child), -1);
    EXPECT_EQ(s->IsClickedPoint(s->Points[1], child), -1) << "a fixed point never hits";
    EXPECT_TRUE(s->IsOverCenterPoint(pixelsAway(MyPoint(2, 1), 0, 8)));
    EXPECT_FALSE(s->IsOverCenterPoint(pixelsAway(MyPoint(2, 1), 0, 11)));
}

TEST_F(ShapeGeometry, OutlineHitAndTheClosingSegment)
{
    auto s = shapeWith({ MyPoint(1, 1), MyPoint(3, 1) });
    TBaseShape *hit = nullptr;
    EXPECT_TRUE(s->IsClicked(pixelsAway(MyPoint(2, 1), 0, 2), nullptr, hit, 3));
    EXPECT_EQ(hit, s.get());
    const TMyPoint fiveAway = pixelsAway(MyPoint(2, 1), 0, 5);
    // A miss also has to clear hit, which still points to the shape from the call before.
    EXPECT_FALSE(s->IsClicked(fiveAway, nullptr, hit, 3));
    EXPECT_EQ(hit, nullptr);
    // With two points the closing segment runs back along the same line, so only its wider
    // tolerance turns the miss at 5 pixels into a hit.
    s->FCloseLastPoints = true;
    EXPECT_TRUE(s->IsClicked(fiveAway, nullptr, hit, 3)) << "the closing test uses 8 pixels";
    // A single point has no segment, so even a click exactly on it is a miss.
    EXPECT_FALSE(shapeWith({ MyPoint(2, 1) })->IsClicked(MyPoint(2, 1), nullptr, hit, 8));
}

TEST_F(ShapeGeometry, DegeneratePointsNeverHitNorRaise)
{
    // Besides NaN and infinity, the sets hold values whose squares exceed a float and two equal
    // points, which form a segment of zero length.
    const QList<TMyPoint> sets[] = {
        { MyPoint(fnan, 1), MyPoint(1, fnan) },
        { MyPoint(finf, 1), MyPoint(-finf, 1) },
        { MyPoint(2e7f, 2e7f), MyPoint(-3e7f, 1e38f) },
        { MyPoint(1e6f, 1e6f), MyPoint(1e6f, 1e6f) },
    };
    for (const auto &points : sets) {
        auto s = shapeWith(points);
        // Closing the shape and giving it a bulge sends the bad points through the closing test
        // and the arc test as well.
        s->FCloseLastPoints = true;
        s->Points[0].bulge = 0.5;
        TBaseShape *hit = nullptr;
        EXPECT_NO_THROW({
            EXPECT_FALSE(s->IsClicked(MyPoint(1, 1), nullptr, hit, 8));
            EXPECT_EQ(s->IsClickedPoint(MyPoint(1, 1), hit), -1);
            EXPECT_FALSE(s->IsOverCenterPoint(MyPoint(1, 1)));
        });
    }
    auto s = shapeWith({ MyPoint(1, 1), MyPoint(2, 1) });
    TBaseShape *hit = nullptr;
    // Here the shape is sound and the clicked position isn't a number.
    EXPECT_FALSE(s->IsClicked(MyPoint(fnan, 1), nullptr, hit, 8));
    EXPECT_EQ(s->IsClickedPoint(MyPoint(fnan, fnan), hit), -1);
}

TEST_F(ShapeGeometry, ScaleAndRotateFromOneCopyDoNotAccumulate)
{
    auto s = shapeWith({ MyPoint(1, 1), MyPoint(3, 2) });
    s->FRefPt = MySPoint(2, 2);
    // Scale and Rotate take the points from this copy, so repeated calls with the same values end
    // at the same place.
    std::unique_ptr<TBaseShape> original(cad.NewShape(soBaseObject));
    original->Assign(s.get());
    const TMyPoint cp = MyPoint(1, 1);
    for (int i = 0; i < 3; ++i)
        s->Scale(cp, 2, -1, original.get(), nullptr);
    // X is 1 + (3 - 1) × 2 = 5 and Y is 1 + (2 - 1) × -1 = 0. The reference point moves along,
    // from 2 to 1 + 1 × 2 = 3.
    EXPECT_EQ(s->Points[1].X, 5);
    EXPECT_EQ(s->Points[1].Y, 0) << "a negative factor mirrors";
    EXPECT_EQ(s->FRefPt.X, 3);
    // The temporary factors are the reciprocals of those passed in, 1 / 2 and 1 / -1.
    EXPECT_EQ(s->FScaleTempX, 0.5);
    EXPECT_EQ(s->FScaleTempY, -1);
    // Factor 0 collapses the points onto the centre's X. It has no reciprocal, so the temporary
    // factor becomes 1.
    s->Scale(cp, 0, 1, original.get(), nullptr);
    EXPECT_EQ(s->Points[1].X, 1);
    EXPECT_EQ(s->FScaleTempX, 1);

    s->Assign(original.get());
    for (int i = 0; i < 3; ++i)
        s->Rotate(cp, 90, original.get(), nullptr);
    // The offset (2,1) from the centre turns into (-1,2), which gives (0,3). The angle is 90 after
    // three calls, not 270.
    EXPECT_NEAR(s->Points[1].X, 0, 1e-6);
    EXPECT_NEAR(s->Points[1].Y, 3, 1e-6);
    EXPECT_EQ(s->FAngle, 90);
    EXPECT_EQ(s->Points[0].X, 1);

    // A copy with fewer points turns only the points it has.
    auto longer = shapeWith({ MyPoint(1, 1), MyPoint(3, 2), MyPoint(5, 5) });
    longer->Rotate(cp, 90, original.get(), nullptr);
    EXPECT_EQ(longer->Points[2].X, 5);
    EXPECT_EQ(longer->Points[2].Y, 5);

    s->Assign(original.get());
    s->FCanRotate = false;
    s->Rotate(cp, 45, original.get(), nullptr);
    EXPECT_EQ(s->Points, original->Points);
    EXPECT_EQ(s->FAngle, 0);
}

TEST_F(ShapeGeometry, EmpiricScaleFindsTheWantedWidth)
{
    auto s = shapeWith({ MyPoint(0, 0), MyPoint(2, 1) });
    EXPECT_NEAR(s->Get_Empiric_ScaleX(4, MyPoint(0, 0)), 2, 1e-6);
    EXPECT_NEAR(s->Get_Empiric_ScaleY(3, MyPoint(0, 0)), 3, 1e-6);
    s->SetLineWidthMM(2); // 0.2 m of margin: the factor must make up for it
    // The margin doesn't grow with the shape: 2 × 2 + 0.2 = 4.2. Dividing the widths, 4.2 / 2.2,
    // would give only about 1.91.
    const double f = s->Get_Empiric_ScaleX(4.2, MyPoint(0, 0));
    EXPECT_NEAR(f, 2, 0.01);

    auto flat = shapeWith({ MyPoint(0, 0), MyPoint(0, 5) });
    EXPECT_EQ(flat->Get_Empiric_ScaleX(3, MyPoint(0, 0)), 1) << "no width to scale";
    EXPECT_EQ(shapeWith({})->Get_Empiric_ScaleY(3, MyPoint(0, 0)), 1);

    // Trials beyond the range of a Single end the search with a finite factor.
    auto huge = shapeWith({ MyPoint(0, 0), MyPoint(1e38f, 0) });
    // The wanted width lies just below the largest float, about 3.403e38, so a trial factor only
    // slightly above 3.39 already overflows to infinity.
    const double g = huge->Get_Empiric_ScaleX(3.39e38, MyPoint(0, 0));
    EXPECT_TRUE(std::isfinite(g));
    EXPECT_NEAR(g, 3.39, 0.01);
}

TEST_F(ShapeGeometry, ClockwiseOrderIsStable)
{
    auto s = shapeWith({ MyPoint(0, 0), MyPoint(0, 1), MyPoint(1, 1), MyPoint(1, 0) });
    s->MakePoints_UZS();
    // The order after the first call is copied and the second call must keep it; which way round
    // the points run isn't checked here.
    const TArrMyPoint once = s->Points;
    s->MakePoints_UZS();
    EXPECT_EQ(s->Points, once);
}
