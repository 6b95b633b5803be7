// Picking shapes and points under the mouse, and point arrays to view pixels.
#include "tests/plan/files/PlanFileFixture.h"

#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plan;
using namespace plantest;
using platform::canvas::TCanvas;

namespace {

// A square of side 2 m about its first point; that point is its only vertex and centre.
class TSquare : public TBaseShape
{
public:
    // The qualified call puts the point in through the base class's AddPoint. The helper near
    // reads Points.at(0), so no test may ask a square for a hit before it has this point.
    TSquare(TZokCad *AOwner, float x, float y)
        : TBaseShape(AOwner)
    {
        TBaseShape::AddPoint(MyPoint(x, y));
    }
    // Index 0 is the sole vertex and -1 means no vertex hit. The reach of 0.1 m is much smaller
    // than the outline's 1 m, so a test can hit the outline without hitting the point.
    int IsClickedPoint(const TMyPoint &p, TBaseShape *&) override { return near(p, 0.1) ? 0 : -1; }
    bool IsOverCenterPoint(const TMyPoint &p) override { return near(p, 0.2); }
    // AClicked is set on a miss as well, so the return value alone tells whether the square was
    // hit.
    bool IsClicked(const TMyPoint &p, TCanvas *, TBaseShape *&AClicked, int) override
    {
        AClicked = this;
        return near(p, 1);
    }

private:
    // The distance is taken per axis with the bounds included, so d = 1 gives the square of side
    // 2. A NaN coordinate fails both comparisons and hits nothing.
    bool near(const TMyPoint &p, double d) const
    {
        return std::abs(p.X - Points.at(0).X) <= d && std::abs(p.Y - Points.at(0).Y) <= d;
    }
};

struct HitTest : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    platform::canvas::TRecordingCanvas canvas;
    TBaseShape *shape = nullptr;
    TBaseShape *child = nullptr;
    // -2 is neither a vertex index nor the -1 for no vertex, so a pick that left the index
    // unwritten would show up.
    int index = -2;
    bool shapeHit = false;
    bool pointHit = false;

    void SetUp() override { cad.SetRatio(100); }
    TSquare *add(float x, float y)
    {
        auto *s = new TSquare(&cad, x, y);
        cad.AddShape(s);
        return s;
    }
    void pick(float x, float y)
    {
        cad.GetShapeAt(MyPoint(x, y), canvas, shape, child, index, shapeHit, pointHit);
    }
};

TEST_F(HitTest, LaterShapeWinsAndPointsBeforeOutlines)
{
    // The outlines cover x from 4 to 6 and from 4.5 to 6.5. At x = 5.2 both are hit, while the
    // vertices are 0.2 and 0.3 m away, out of the 0.1 m reach.
    TSquare *lower = add(5, 5);
    TSquare *upper = add(5.5f, 5);
    pick(5.2f, 5);
    EXPECT_EQ(shape, upper) << "overlap: the later shape";
    EXPECT_TRUE(shapeHit);
    EXPECT_FALSE(pointHit);
    EXPECT_EQ(index, -1);

    // This is exactly the lower square's vertex and 0.5 m from the upper one's. The search
    // therefore finishes with one shape, points and outline, before it goes to the next.
    pick(5, 5);
    EXPECT_EQ(shape, upper) << "the upper outline comes before the lower point";
    upper->FPreCalcActive = false;
    pick(5, 5);
    EXPECT_EQ(shape, lower) << "inactive shapes are passed over";
    EXPECT_TRUE(pointHit);
    EXPECT_EQ(index, 0);

    // With point editing off the vertex index is still reported, but the hit counts as one on the
    // shape instead of on the point.
    cad.CanModifyPoints = false;
    pick(5, 5);
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(shapeHit);
    EXPECT_FALSE(pointHit);
}

TEST_F(HitTest, NothingOnTheRulerBandOrOutsideTheNumbers)
{
    // The two outlines reach from -1 to 1 and from -0.7 to 1.3 on both axes, so the finite cases
    // below lie inside both. A null shape there comes from the place of the mouse, not from a
    // missed outline.
    add(0, 0);
    add(0.3f, 0.3f);
    struct Case
    {
        float x, y;
    };
    // At ratio 100 a metre is 37.8 pixels: 0.3 m lies 11 pixels inside the rulers' edge.
    const Case cases[] = { { 0, 0.3f }, { 0.3f, 0 }, { 0, 0 }, { NAN, 0.3f } };
    for (const Case &c : cases) {
        pick(c.x, c.y);
        EXPECT_EQ(shape, nullptr) << c.x << "," << c.y;
        EXPECT_FALSE(shapeHit || pointHit);
    }
    // The same shapes are found once both coordinates are clear of the ruler band.
    pick(0.3f, 0.3f);
    EXPECT_NE(shape, nullptr);
}

TEST_F(HitTest, CentrePointOfTheTopmostActiveShape)
{
    // The mouse at x = 5.05 is 0.05 m from both centres, well within the 0.2 m reach, so the order
    // of the shapes decides.
    TSquare *lower = add(5, 5);
    TSquare *upper = add(5.1f, 5);
    bool found = false;
    cad.GetShapeOverCenterPoint(MyPoint(5.05f, 5), canvas, shape, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(shape, upper);
    upper->FPreCalcActive = false;
    cad.GetShapeOverCenterPoint(MyPoint(5.05f, 5), canvas, shape, found);
    EXPECT_EQ(shape, lower);
    // The variable still holds the lower square from the call before, so the miss has to reset it
    // to null.
    cad.GetShapeOverCenterPoint(MyPoint(9, 9), canvas, shape, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(shape, nullptr);
}

// Far points at the largest zoom are picked or missed without overflow.
TEST_F(HitTest, ExtremeViewsFinish)
{
    add(1e6f, 1e6f);
    add(-1e6f, -1e6f);
    for (const float zoom : { 400000.0f, 0.01f }) {
        cad.SetZoom(zoom);
        // This result is left unchecked because the call just has to return; the next pick
        // overwrites it.
        pick(1e6f, 1e6f);
        pick(-1e6f, -1e6f);
        EXPECT_EQ(shape, nullptr) << "left of the rulers at zoom " << zoom;
    }
}

TEST_F(HitTest, PointArraysToPixels)
{
    const TArrMyPoint points { MyPoint(0, 0), MyPoint(1, 2), MyPoint(-1, 0.5f) };
    struct Case
    {
        int start;
        int count;
    };
    // A start below 0 counts as 0, so -5 gives all three points. A start at or past the end, 3 or
    // 99, gives an empty list.
    const Case cases[] = { { 0, 3 }, { -5, 3 }, { 2, 1 }, { 3, 0 }, { 99, 0 } };
    // The stray point must be gone after the first call: the list is replaced, not appended to,
    // and it is reused from case to case.
    QList<TPoint> result { TPoint(7, 7) };
    for (const Case &c : cases) {
        cad.PointsToScreen(points, c.start, result);
        ASSERT_EQ(result.size(), c.count) << "start " << c.start;
        // Each non-empty run goes on to the last point, so one expectation fits all. At 37.8
        // pixels per metre, -1 becomes -38 and 0.5 becomes 19 after rounding, both shifted by 20.
        if (c.count) {
            EXPECT_EQ(result.last(), TPoint(20 - 38, 20 + 19)) << "(-1, 0.5) at ratio 100";
        }
    }
    const TArrMySPoint spoints { TMySPoint { 1, 2 } };
    cad.SPointsToScreen(spoints, 0, result);
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result[0], TPoint(20 + 38, 20 + 76));
}

// A dragged box from (1, 1) to (3, 2) against dynamic reference lines at zoom 1 (snap width
// 0.1 m). The distances are powers of two, so ties are exact.
TEST_F(HitTest, DraggedBoxSnapsToTheNearestDynamicReferenceLine)
{
    struct Line
    {
        double value;
        std::uint8_t type;
    };
    struct Case
    {
        const char *name;
        QList<Line> lines;
        // The moves are added to the box's edges before they are compared with the lines. With dx
        // = 1 the right edge goes from 3 to 4; a line at 4.0625 is 0.0625 away, and the offset
        // becomes 1 + 0.0625.
        double dx, dy;
        float zoom;
        bool found;
        TMySPoint offset;
        QList<bool> hot;
        TMyPoint bottomRight = MyPoint(3, 2);
    };
    // APoint is the box's top left moved by (0.5, 0.25); without a line that is the offset.
    const Case cases[] = {
        { "no lines", {}, 0.5, 0.25, 1, false, { 0.5f, 0.25f }, {} },
        { "right edge near a vertical line", { { 4.0625, 0 } }, 1, 0, 1, true, { 1.0625f, 0.25f },
            { true } },
        { "beyond the snap width", { { 4.125, 0 } }, 1, 0, 1, false, { 0.5f, 0.25f }, { false } },
        { "the snap width shrinks with the zoom", { { 4.0625, 0 } }, 1, 0, 2, false,
            { 0.5f, 0.25f }, { false } },
        { "left and right edge equally near: the right edge wins", { { 1.0625, 0 } }, 0, 0, 1, true,
            { -0.0625f, 0.25f }, { true }, MyPoint(1.125f, 2) },
        { "equally near lines: the later wins, both hot", { { 1.0625, 0 }, { 2.9375, 0 } }, 0, 0, 1,
            true, { -0.0625f, 0.25f }, { true, true } },
        { "a farther later line stays cold", { { 1.0625, 0 }, { 3.09375, 0 } }, 0, 0, 1, true,
            { 0.0625f, 0.25f }, { true, false } },
        { "a nearer later line: both hot", { { 3.09375, 0 }, { 1.0625, 0 } }, 0, 0, 1, true,
            { 0.0625f, 0.25f }, { true, true } },
        { "any type but 0 is horizontal", { { 2.5625, 7 } }, 0, 0.5, 1, true, { 0.5f, 0.5625f },
            { true } },
        { "both axes at once", { { 0.9375, 0 }, { 1.5, 1 } }, 0, 0.5, 1, true, { -0.0625f, 0.5f },
            { true, true } },
        { "a vertical line does not snap the Y axis", { { 1.5, 0 } }, 0, 0.5, 1, false,
            { 0.5f, 0.25f }, { false } },
    };
    for (const Case &c : cases) {
        cad.SetZoom(c.zoom);
        cad.DynReferenceLines.clear();
        for (const Line &l : c.lines)
            cad.DynReferenceLines.append(TDynRefLine { l.value, l.type, true });
        // No case expects 99, so the offset must be written even when no line is near enough.
        TMySPoint offset { 99, 99 };
        EXPECT_EQ(cad.SnapToDynReferenceLines(
                      MyPoint(1.5f, 1.25f), c.dx, c.dy, MyPoint(1, 1), c.bottomRight, offset),
            c.found)
            << c.name;
        // Exact comparison is possible because the expected offsets are sums of binary fractions,
        // which float holds without rounding.
        EXPECT_EQ(offset.X, c.offset.X) << c.name;
        EXPECT_EQ(offset.Y, c.offset.Y) << c.name;
        QList<bool> hot;
        for (const TDynRefLine &l : cad.DynReferenceLines)
            hot << l.Hot;
        EXPECT_EQ(hot, c.hot) << c.name;
    }
}

} // namespace
