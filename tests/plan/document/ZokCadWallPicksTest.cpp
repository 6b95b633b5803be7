// Wall corners, open wall-chain ends and line segments under the mouse, inserting a point into
// a segment, and the selection's top-left corner.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/Polygon.h"

#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

using namespace plan;
using namespace plantest;

namespace {

struct WallPicks : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    platform::canvas::TRecordingCanvas canvas;

    void SetUp() override { cad.SetRatio(100); }
    // Metres that make the given pixels at the control's zoom.
    double metres(double APixels) const { return APixels / cad.GetPixelFromMeter(1); }
    TBaseShape *add(TShapeObject AKind, const QList<TMyPoint> &APoints)
    {
        return cad.AddShape(AKind, APoints);
    }
};

QString where(const TMyPoint &p)
{
    return QStringLiteral("(%1, %2)").arg(p.X).arg(p.Y);
}

TEST_F(WallPicks, CornerBetweenTwoWallsOfTheNearestEnd)
{
    // An L, a second chain whose corner lies 5 cm beside the L's, a chain with a wall that
    // collapsed onto its corner, and a closed square.
    TWallSet *l = AddWallSet(cad, { MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 3) });
    TWallSet *beside = AddWallSet(cad, { MyPoint(8, 0), MyPoint(4.05f, 0), MyPoint(4.05f, -3) });
    TWallSet *collapsed
        = AddWallSet(cad, { MyPoint(0, 10), MyPoint(4, 10), MyPoint(4, 10), MyPoint(4, 13) });
    TWallSet *ring = AddWallSet(
        cad, { MyPoint(20, 0), MyPoint(24, 0), MyPoint(24, 4), MyPoint(20, 4), MyPoint(20, 0) });
    ASSERT_LT(metres(20), 4.0) << "the chains lie well over 20 pixels apart";

    struct Case
    {
        const char *name;
        TMyPoint click;
        bool found;
        TMyPoint corner;
        TWallSet *set;
        int ending;
        int starting;
    };
    const Case cases[] = {
        { "the L's corner", MyPoint(4.01f, 0.02f), true, MyPoint(4, 0), l, 0, 1 },
        { "the other chain's corner, nearer", MyPoint(4.04f, 0), true, MyPoint(4.05f, 0), beside, 0,
            1 },
        { "an open chain end", MyPoint(4, 2.98f), false, MyPoint(4, 3), l, 1, -1 },
        { "a chain's first start", MyPoint(0.01f, 0), false, MyPoint(0, 0), l, -1, 0 },
        { "a wall collapsed onto the corner", MyPoint(4, 10), false, MyPoint(4, 10), collapsed, 1,
            2 },
        { "a closed chain's start", MyPoint(20, 0.01f), true, MyPoint(20, 0), ring, 3, 0 },
        { "nothing near", MyPoint(12, 12), false, MyPoint(-1, -1), nullptr, -1, -1 },
    };
    for (const Case &c : cases) {
        TMyPoint corner = MyPoint(7, 7);
        TWallSet *set = nullptr;
        int ending = -2;
        int starting = -2;
        EXPECT_EQ(cad.GetWallCornerAt(c.click, canvas, corner, set, ending, starting), c.found)
            << c.name;
        EXPECT_EQ(where(corner), where(c.corner)) << c.name;
        EXPECT_EQ(set, c.set) << c.name;
        EXPECT_EQ(ending, c.ending) << c.name;
        EXPECT_EQ(starting, c.starting) << c.name;
    }
}

TEST_F(WallPicks, OpenChainEndsInListOrder)
{
    TWallSet *first = AddWallSet(cad, { MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 3) });
    // Its start lies nearer to the click at (4, 3.04) than the first chain's end, but the first
    // chain comes first.
    TWallSet *second = AddWallSet(cad, { MyPoint(4, 3.05f), MyPoint(9, 3.05f) });
    AddWallSet(
        cad, { MyPoint(20, 0), MyPoint(24, 0), MyPoint(24, 4), MyPoint(20, 4), MyPoint(20, 0) });
    // A set being drawn: its last wall has only its start so far.
    TWallSet *drawing = AddWallSet(cad, { MyPoint(0, 20), MyPoint(5, 20) });
    auto *open = NewShapeObject<TWall>(&cad);
    open->AddPoint(MyPoint(5, 20));
    drawing->AddWall(open, false);

    struct Case
    {
        const char *name;
        TMyPoint click;
        bool found;
        TMyPoint end;
        TWallSet *set;
        bool start;
    };
    const Case cases[] = {
        { "a start", MyPoint(0.02f, 0.01f), true, MyPoint(0, 0), first, true },
        { "an end", MyPoint(4, 2.98f), true, MyPoint(4, 3), first, false },
        { "the earlier set wins", MyPoint(4, 3.04f), true, MyPoint(4, 3), first, false },
        { "the later set's own end", MyPoint(9, 3.05f), true, MyPoint(9, 3.05f), second, false },
        { "a closed set has no ends", MyPoint(20, 0), false, MyPoint(-1, -1), nullptr, false },
        { "nothing near", MyPoint(12, 12), false, MyPoint(-1, -1), nullptr, false },
        { "a last wall without its end", MyPoint(5, 20), false, MyPoint(-1, -1), nullptr, false },
    };
    for (const Case &c : cases) {
        TMyPoint end = MyPoint(7, 7);
        TWallSet *set = nullptr;
        bool start = !c.start;
        EXPECT_EQ(cad.GetWallSetEndAt(c.click, canvas, end, set, start), c.found) << c.name;
        EXPECT_EQ(where(end), where(c.end)) << c.name;
        EXPECT_EQ(set, c.set) << c.name;
        EXPECT_EQ(start, c.start) << c.name;
    }
}

TEST_F(WallPicks, SegmentUnderTheMouse)
{
    // A line that doubles back over its first segment, a triangle, and a rectangle (no
    // segments to insert into).
    TBaseShape *line
        = add(soPolyLine, { MyPoint(0, 0), MyPoint(6, 0), MyPoint(2, 0), MyPoint(2, 4) });
    TBaseShape *triangle = add(soPolygon, { MyPoint(10, 0), MyPoint(16, 0), MyPoint(13, 5) });
    add(soRectangle, { MyPoint(20, 0), MyPoint(24, 3) });
    const float off = float(metres(3)); // three pixels off the outline

    struct Case
    {
        const char *name;
        TMyPoint click;
        TBaseShape *shape;
        TMyPoint foot;
        int index;
    };
    const Case cases[] = {
        { "the later of two overlapping segments", MyPoint(4, off), line, MyPoint(4, 0), 2 },
        { "the part only the first segment has", MyPoint(1, off), line, MyPoint(1, 0), 1 },
        { "the last segment", MyPoint(2 + off, 3), line, MyPoint(2, 3), 3 },
        { "a polygon's edge", MyPoint(14.5f, 2.5f), triangle, MyPoint(14.5f, 2.5f), 2 },
        { "a polygon's closing edge", MyPoint(11.5f, 2.5f), triangle, MyPoint(11.5f, 2.5f), 0 },
        { "a rectangle's edge", MyPoint(22, off), nullptr, MyPoint(-1, -1), -1 },
        { "nothing near", MyPoint(30, 30), nullptr, MyPoint(-1, -1), -1 },
    };
    for (const Case &c : cases) {
        TBaseShape *shape = nullptr;
        TMyPoint foot;
        int index = -2;
        cad.GetSegmentAt(c.click, canvas, shape, foot, index);
        EXPECT_EQ(shape, c.shape) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
        EXPECT_NEAR(foot.X, c.foot.X, 1e-4) << c.name;
        EXPECT_NEAR(foot.Y, c.foot.Y, 1e-4) << c.name;
    }
}

TEST_F(WallPicks, InsertedPointIsTheOnlySelectedOne)
{
    TBaseShape *triangle = add(soPolygon, { MyPoint(10, 0), MyPoint(16, 0), MyPoint(13, 5) });
    triangle->Points[1].Selected = true;
    triangle->Points[2].bulge = 0.5;

    // The closing edge's point goes first, between the old last and old first points.
    TBaseShape *shape = nullptr;
    TMyPoint foot;
    int index = -1;
    cad.GetSegmentAt(MyPoint(11.5f, 2.5f), canvas, shape, foot, index);
    ASSERT_EQ(shape, triangle);
    cad.InsertPointAt(shape, MySPoint(foot.X, foot.Y), index);
    ASSERT_EQ(triangle->Points.size(), 4);
    const TMyPoint &p = triangle->Points.at(0);
    EXPECT_EQ(where(p), where(MyPoint(11.5f, 2.5f)));
    EXPECT_TRUE(p.Selected);
    EXPECT_TRUE(p.Moveable);
    EXPECT_EQ(p.PTType, 0);
    EXPECT_EQ(p.Tag, 0);
    EXPECT_EQ(p.bulge, 0);
    EXPECT_EQ(where(triangle->Points.at(1)), where(MyPoint(10, 0)));
    EXPECT_EQ(where(triangle->Points.at(3)), where(MyPoint(13, 5)));
    EXPECT_EQ(triangle->Points.at(3).bulge, 0.5) << "the old points keep their marks";
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(triangle->Points.at(i).Selected) << i;

    // At the end, and nothing for no shape or an index beyond the points.
    cad.InsertPointAt(triangle, MySPoint(1, 2), 4);
    EXPECT_EQ(where(triangle->Points.at(4)), where(MyPoint(1, 2)));
    EXPECT_FALSE(triangle->Points.at(0).Selected);
    cad.InsertPointAt(nullptr, MySPoint(1, 2), 0);
    for (const int bad : { -1, 6 }) {
        cad.InsertPointAt(triangle, MySPoint(1, 2), bad);
        EXPECT_EQ(triangle->Points.size(), 5) << bad;
    }
}

// A shape whose box starts at its first point.
class TBoxAt : public TBaseShape
{
public:
    TBoxAt(TZokCad *AOwner, float x, float y)
        : TBaseShape(AOwner)
    {
        TBaseShape::AddPoint(MyPoint(x, y));
        TBaseShape::AddPoint(MyPoint(x + 1, y + 1));
    }
    TMyPoint GetTopLeft() const override { return Points.at(0); }
};

TEST_F(WallPicks, SelectedTopLeft)
{
    const auto select = [&](float x, float y) {
        auto *s = new TBoxAt(&cad, x, y);
        cad.AddShape(s);
        s->SetSelected(true);
        return s;
    };
    EXPECT_EQ(cad.GetSelectedTopLeft(), MySPoint(-1, -1)) << "nothing selected";
    select(5, 7);
    select(3, 9);
    cad.AddShape(new TBoxAt(&cad, 0, 0)); // not selected
    EXPECT_EQ(cad.GetSelectedTopLeft(), MySPoint(3, 7));
    // An edge exactly at -1 m counts as none yet: the next shape's edge replaces it.
    select(-1, -1);
    select(2, 8);
    EXPECT_EQ(cad.GetSelectedTopLeft(), MySPoint(2, 8));
    select(-4, -0.5f);
    EXPECT_EQ(cad.GetSelectedTopLeft(), MySPoint(-4, -0.5f));
}

TEST(WallPicksEmptyScale, AllZero)
{
    EXPECT_EQ(TZokCad::GetEmptyScaleInfo(), ScaleInfoEntry(0, 0, 0, 0));
}

} // namespace
