// Snapping of the mouse's plan points: the grid, shape points, reference lines and wall snap
// points; the vertex slide along edge lines and the box snap to reference lines.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "platform/rtl/Streams.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <random>

using namespace plan;
using namespace plantest;

namespace {

struct Snap : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    TMyPoint snap(float x, float y, bool *objectSnapped = nullptr)
    {
        TMyPoint q;
        bool o = false;
        cad.SnapPoint(MyPoint(x, y), q, o);
        if (objectSnapped)
            *objectSnapped = o;
        return q;
    }
    TBaseShape *line(std::initializer_list<TMyPoint> points)
    {
        return cad.AddShape(soPolyLine, QList<TMyPoint>(points));
    }
};

// The grid rule as a sum of steps, the way the count was once found: only for small counts.
double gridBySteps(double c, double s)
{
    const double a = std::fabs(c);
    double sum = 0;
    int k = 0;
    while (sum <= a) {
        sum += s;
        ++k;
    }
    const double lower = (k - 1) * s;
    const double upper = k * s;
    const double r = upper - a > a - lower ? lower : upper;
    return c < 0 ? -r : r;
}

TEST_F(Snap, GridRoundsEachCoordinateToTheNearerMultipleHalvesAwayFromZero)
{
    cad.SnapWidth = 0.5;
    struct Case
    {
        float c;
        float expected;
    };
    const Case cases[] = { { 0.24f, 0 }, { 0.25f, 0.5f }, { 0.74f, 0.5f }, { -0.24f, 0 },
        { -0.25f, -0.5f }, { -0.76f, -1 }, { 0, 0 }, { 1.0f, 1.0f }, { 1.26f, 1.5f } };
    for (const Case &c : cases) {
        const TMyPoint q = snap(c.c, -c.c);
        EXPECT_FLOAT_EQ(q.X, c.expected) << c.c;
        EXPECT_FLOAT_EQ(q.Y, -c.expected) << c.c;
    }
}

TEST_F(Snap, GridMatchesTheSumOfStepsOnRandomPoints)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-30, 30);
    for (const double s : { 0.01, 0.05, 0.25, 0.3, 1.0 }) {
        cad.SnapWidth = s;
        for (int i = 0; i < 400; ++i) {
            const float x = coordinate(random);
            EXPECT_EQ(snap(x, 0).X, float(gridBySteps(x, s))) << x << " step " << s;
        }
    }
}

TEST_F(Snap, GridOffOrStepZeroKeepsThePointWithAllItsFields)
{
    TMyPoint p = MyPoint(0.123f, 4.567f);
    p.Selected = true;
    p.PTType = 3;
    p.Tag = 9;
    p.bulge = 0.5;
    for (const bool useGrid : { false, true }) {
        cad.UseGrid = useGrid;
        cad.SnapWidth = useGrid ? 0.0 : 0.5;
        TMyPoint q;
        bool o = true;
        cad.SnapPoint(p, q, o);
        EXPECT_EQ(q, p);
        EXPECT_FALSE(o);
    }
}

// Steps that are not finite and positive, read from a plan file's header, snap nothing to the
// grid; tiny and huge ones end at once even far out.
TEST_F(Snap, DegenerateStepsFromThePlanFileEndAtOnce)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("snap.zokcad"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double step;
        float far; // what 1e7 snaps to
    };
    const Case cases[] = { { -0.5, 1e7f }, { nan, 1e7f }, { 1e-30, 1e7f }, { 1e30, 0 } };
    for (const Case &c : cases) {
        TPlanHeader header = cad.HeaderValues();
        header.SnapWidth = c.step;
        cad.SetHeaderValues(header);
        cad.SaveToFileRAW(file);

        ConverterFixture g;
        ASSERT_TRUE(g.cad->LoadFromFileRAW(file)) << c.step;
        const double stored = g.cad->SnapWidth;
        EXPECT_TRUE(stored == c.step || (std::isnan(stored) && std::isnan(c.step))) << stored;
        for (const float v : { 1e7f, -1e7f }) {
            TMyPoint q;
            bool o = false;
            g.cad->SnapPoint(MyPoint(v, -v), q, o);
            EXPECT_EQ(q.X, std::copysign(c.far, v)) << c.step;
            EXPECT_EQ(q.Y, std::copysign(c.far, -v)) << c.step;
        }
        EXPECT_FLOAT_EQ(snap(0.37f, 0).X, c.step > 1 ? 0 : 0.37f);
    }
}

TEST_F(Snap, ShapePointWinsOnlyWhenNearerThanTheGridPoint)
{
    line({ MyPoint(1.019f, 1), MyPoint(5, 5) });
    line({ MyPoint(3, 3.021f), MyPoint(6, 6) });
    struct Case
    {
        bool grid;
        float x, y;
        bool snapped;
        float qx, qy;
    };
    const Case cases[] = {
        // Grid off: 1.9 cm attracts, 2.1 cm does not.
        { false, 1, 1, true, 1.019f, 1 },
        { false, 3, 3, false, 3, 3 },
        // Grid 0.01: the mouse on a grid point counts as 2 cm, as with the grid off.
        { true, 1, 1, true, 1.019f, 1 },
        // The vertex 1.5 cm away loses to the grid point 0.4 cm away ...
        { true, 1.004f, 1, false, 1, 1 },
        // ... and wins at 1.016, 0.3 cm from it, where the grid point 1.02 is 0.4 cm away.
        { true, 1.016f, 1, true, 1.019f, 1 },
    };
    for (const Case &c : cases) {
        cad.UseGrid = c.grid;
        bool o = false;
        const TMyPoint q = snap(c.x, c.y, &o);
        EXPECT_EQ(o, c.snapped) << c.x << "," << c.y << " grid " << c.grid;
        EXPECT_FLOAT_EQ(q.X, c.qx);
        EXPECT_FLOAT_EQ(q.Y, c.qy);
    }
}

TEST_F(Snap, HelpPointsGroupChildrenFillPathsAndIntersectionPoints)
{
    cad.UseGrid = false;
    TBaseShape *s = line({ MyPoint(10, 10), MyPoint(11, 10) });
    s->HelpPoints.append(TMySPoint { 20, 20 });

    auto *group = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    TBaseShape *child = cad.NewShape(soPolyLine);
    child->AddPoint(MyPoint(30, 30));
    group->AddShape(child);
    cad.AddShape(group);

    auto *hatch = dynamic_cast<THatch *>(cad.NewShape(soHatch));
    hatch->AddPath();
    TBaseShape *edge = cad.NewShape(soPolyLine);
    edge->AddPoint(MyPoint(40, 40));
    hatch->AddShape(edge);
    cad.AddShape(hatch);

    cad.FWallIntersectionPoints.append(MyPoint(50, 50));

    struct Case
    {
        float at;
        TObjectSnapMode mode;
        bool snapped;
    };
    const Case cases[] = { { 20, osmDefault, true }, { 30, osmDefault, true },
        { 40, osmDefault, false }, { 40, osmIncludingHatched, true }, { 50, osmDefault, true } };
    for (const Case &c : cases) {
        cad.ObjectSnapMode = c.mode;
        bool o = false;
        const TMyPoint q = snap(c.at + 0.01f, c.at, &o);
        EXPECT_EQ(o, c.snapped) << c.at;
        if (c.snapped) {
            EXPECT_FLOAT_EQ(q.X, c.at);
        }
    }

    // Without any shape the intersection points are never visited.
    cad.Clear();
    cad.FWallIntersectionPoints = { MyPoint(50, 50) };
    bool o = true;
    snap(50.01f, 50, &o);
    EXPECT_FALSE(o);
}

// The point found by visiting the intersection points after every shape's own points, as
// the routine once did.
bool nearestEveryShapeOrder(const TZokCad &ACad, const TMyPoint &P, const TMyPoint &G, TMySPoint &R)
{
    double best = PointDistance(P, G);
    if (best == 0)
        best = 0.02;
    bool found = false;
    R = TMySPoint {};
    auto visit = [&](float x, float y) {
        const double d = PointDistance(P, MyPoint(x, y));
        if (d < best) {
            best = d;
            R = TMySPoint { x, y };
            found = true;
        }
    };
    for (const TBaseShape *shape : ACad.Shapes) {
        for (const TMyPoint &p : shape->Points)
            visit(p.X, p.Y);
        for (const TMySPoint &p : shape->HelpPoints)
            visit(p.X, p.Y);
        for (const TMyPoint &p : ACad.FWallIntersectionPoints)
            visit(p.X, p.Y);
    }
    return found;
}

TEST_F(Snap, IntersectionPointsOnceGiveTheSamePointAsOncePerShape)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(0, 2);
    // Coarse coordinates give many equal distances, where the first met must stay.
    std::uniform_int_distribution<int> coarse(0, 40);
    for (int plan = 0; plan < 30; ++plan) {
        cad.Clear();
        cad.FWallIntersectionPoints.clear();
        const bool grid = plan % 2 == 0;
        for (int i = 0; i < 40; ++i) {
            const float x = plan % 3 == 0 ? coarse(random) * 0.05f : coordinate(random);
            const float y = plan % 3 == 0 ? coarse(random) * 0.05f : coordinate(random);
            TBaseShape *s = line({ MyPoint(x, y), MyPoint(y, x) });
            if (i % 4 == 0)
                s->HelpPoints.append(TMySPoint { x + 0.01f, y });
            if (i % 3 == 0)
                cad.FWallIntersectionPoints.append(MyPoint(y + 0.005f, x));
        }
        for (int probe = 0; probe < 50; ++probe) {
            const TMyPoint P = MyPoint(coordinate(random), coordinate(random));
            TMyPoint G = P;
            if (grid) {
                G.X = std::round(P.X * 20) / 20;
                G.Y = std::round(P.Y * 20) / 20;
            }
            TMySPoint r1;
            TMySPoint r2;
            const bool f1 = cad.SnapToObjectPoint(P, G, r1);
            const bool f2 = nearestEveryShapeOrder(cad, P, G, r2);
            ASSERT_EQ(f1, f2) << plan << "/" << probe;
            ASSERT_EQ(r1, r2) << plan << "/" << probe;
        }
    }
}

TEST_F(Snap, ReferenceLinesMeasureFromTheRawPointAndTheLaterWins)
{
    cad.SnapWidth = 0.5;
    cad.UseObjectSnap = false;
    cad.ReferenceLines = { { 2.0, 0 }, { 2.05, 0 }, { 0.45, 0 }, { 3.1, 1 } };
    struct Case
    {
        float x, y;
        float qx, qy;
    };
    const Case cases[] = {
        { 2.02f, 0.1f, 2.05f, 0 }, // both within 0.1: the later line sets X
        { 0.26f, 3.15f, 0.5f, 3.1f }, // 0.5 lies near 0.45, but the raw 0.26 does not
        { 5.1f, 3.22f, 5.0f, 3.0f }, // 0.12 from the horizontal line: the grid stays
    };
    for (const Case &c : cases) {
        const TMyPoint q = snap(c.x, c.y);
        EXPECT_FLOAT_EQ(q.X, c.qx) << c.x;
        EXPECT_FLOAT_EQ(q.Y, c.qy) << c.y;
    }
    EXPECT_FLOAT_EQ(snap(2.08f, 0).X, 2.05f);
    // The tolerance shrinks with the zoom; hidden lines snap nothing.
    cad.SetZoom(4);
    EXPECT_FLOAT_EQ(snap(2.08f, 0).X, 2.0f);
    cad.ShowReferenceLines = false;
    EXPECT_FLOAT_EQ(snap(2.02f, 0).X, 2.0f);
}

TEST_F(Snap, WallSnapPointWithinTwentyCentimetresReplacesThePointWhole)
{
    TMyPoint w = MyPoint(1.19f, 1);
    w.Selected = true;
    w.Moveable = true;
    w.PTType = 4;
    w.Tag = 17;
    w.bulge = 0.25;
    cad.FWallCreateSnapPts = { MyPoint(9, 9), w, MyPoint(1.19f, 1) };
    EXPECT_EQ(snap(1, 1), w) << "the first of equal distances";
    cad.FWallCreateSnapPts = { MyPoint(1.21f, 1) };
    EXPECT_FLOAT_EQ(snap(1, 1).X, 1.0f);
}

struct VertexSlide : Snap
{
    // Drags the vertex of the plan shape: selected there, pressed at it, its copy dragged.
    void drag(TBaseShape *AShape, int AIndex)
    {
        AShape->Points[AIndex].Selected = true;
        cad.LastClickedPoint_2 = AShape->Points.at(AIndex);
        TBaseShape *copy = cad.NewShape(ShapeTypeOf(AShape));
        copy->Assign(AShape);
        copy->FGUID = AShape->FGUID;
        cad.OperationShapes.append(copy);
    }
    ~VertexSlide() override { cad.ClearOperationShapes(); }
};

TEST_F(VertexSlide, OpenPolylineEndFollowsItsOnlyEdge)
{
    TBaseShape *s = line({ MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 4) });
    drag(s, 0);
    TMyPoint q;
    bool snapped = false;
    double dx = 0;
    double dy = 0;
    cad.SnapVertexToEdgeLines(q, MyPoint(-1, 0.5f), snapped, dx, dy);
    ASSERT_TRUE(snapped);
    EXPECT_FLOAT_EQ(q.X, -1);
    EXPECT_FLOAT_EQ(q.Y, 0);
    EXPECT_DOUBLE_EQ(dx, -1);
    EXPECT_DOUBLE_EQ(dy, 0);
}

TEST_F(VertexSlide, RectangleCornerTakesTheNearerOfBothEdgesAndTiesStay)
{
    TBaseShape *r = cad.AddShape(soRectangle,
        { MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 2), MyPoint(0, 2) });
    drag(r, 0);
    struct Case
    {
        float mx, my;
        bool snapped;
        float qx, qy;
    };
    const Case cases[] = {
        { -0.5f, 0.2f, true, -0.5f, 0 }, // nearer the top edge's line (through corner 2)
        { 0.2f, -0.5f, true, 0, -0.5f }, // nearer the left edge's line (through the last)
        { -0.3f, -0.3f, false, -0.3f, -0.3f }, // equally far: no slide
    };
    for (const Case &c : cases) {
        TMyPoint q;
        bool snapped = !c.snapped;
        double dx = 7;
        double dy = 7;
        cad.SnapVertexToEdgeLines(q, MyPoint(c.mx, c.my), snapped, dx, dy);
        EXPECT_EQ(snapped, c.snapped) << c.mx << "," << c.my;
        EXPECT_FLOAT_EQ(q.X, c.qx);
        EXPECT_FLOAT_EQ(q.Y, c.qy);
        EXPECT_DOUBLE_EQ(dx, c.snapped ? double(c.qx) : 0);
        EXPECT_DOUBLE_EQ(dy, c.snapped ? double(c.qy) : 0);
    }
}

// The end of a wall in a chain slides along its own line or along the line to the far end
// of the following wall, when that wall is dragged with it.
TEST_F(VertexSlide, WallEndFollowsTheNextWallOfTheChain)
{
    TWallSet *set = AddWallSet(cad, { MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 3) });
    ASSERT_EQ(set->Walls.size(), 2);
    TWall *first = set->Walls[0];
    TWall *second = set->Walls[1];
    for (TWall *w : { first, second }) {
        if (w->FGUID.isEmpty())
            w->FGUID = cad.GetNewGUID();
    }
    ASSERT_EQ(cad.GetShapeByGUID(first->FGUID), first);
    drag(first, 1);
    drag(second, 0);
    struct Case
    {
        bool chained; // the next wall's first point selected in its copy
        float mx, my;
        float qx, qy;
    };
    const Case cases[] = {
        { true, 4.5f, 0.2f, 4.5f, 0 }, // nearer its own line
        { true, 4.2f, 1.5f, 4, 1.5f }, // nearer the line to (4, 3)
        { false, 4.2f, 1.5f, 4.2f, 0 }, // no next wall: its own line only
    };
    for (const Case &c : cases) {
        cad.OperationShapes[1]->Points[0].Selected = c.chained;
        TMyPoint q;
        bool snapped = false;
        double dx = 0;
        double dy = 0;
        cad.SnapVertexToEdgeLines(q, MyPoint(c.mx, c.my), snapped, dx, dy);
        EXPECT_TRUE(snapped);
        EXPECT_FLOAT_EQ(q.X, c.qx) << c.chained << " " << c.mx << "," << c.my;
        EXPECT_FLOAT_EQ(q.Y, c.qy) << c.chained << " " << c.mx << "," << c.my;
    }
}

TEST_F(VertexSlide, WithoutTheDraggedVertexNothingSlides)
{
    TBaseShape *s = line({ MyPoint(0, 0), MyPoint(4, 0) });
    drag(s, 1);
    cad.LastClickedPoint_2 = MyPoint(4, 0.001f);
    TMyPoint q;
    bool snapped = true;
    double dx = 1;
    double dy = 1;
    cad.SnapVertexToEdgeLines(q, MyPoint(5, 1), snapped, dx, dy);
    EXPECT_FALSE(snapped);
    EXPECT_FLOAT_EQ(q.X, 5);
    EXPECT_EQ(dx, 0);
}

TEST_F(Snap, BoxSnapTakesTheNearestLinePerAxisAndMarksItHot)
{
    cad.ReferenceLines = { { 1.0, 0 }, { 1.05, 0 }, { 3.0, 1 }, { 9.0, 1 } };
    cad.ReferenceLines[3].Hot = true;
    const TMyPoint tl = MyPoint(0, 0);
    const TMyPoint br = MyPoint(0.5f, 0.5f);
    TMySPoint d;
    // The right edge moves to 1.02: line 1.0 is nearer than 1.05. The top edge to 2.97.
    cad.SnapBoxToReferenceLines(MyPoint(0.52f, 2.97f), 0.52, 2.97, tl, br, d);
    EXPECT_FLOAT_EQ(d.X, 0.5f);
    EXPECT_FLOAT_EQ(d.Y, 3.0f);
    EXPECT_TRUE(cad.ReferenceLines[0].Hot);
    EXPECT_FALSE(cad.ReferenceLines[1].Hot);
    EXPECT_TRUE(cad.ReferenceLines[2].Hot);
    EXPECT_FALSE(cad.ReferenceLines[3].Hot);

    // The left edge near 1.05, nothing near on Y: D is the snapped move there.
    cad.SnapBoxToReferenceLines(MyPoint(1.04f, 5), 1.04, 5.1, tl, br, d);
    EXPECT_FLOAT_EQ(d.X, 1.05f);
    EXPECT_FLOAT_EQ(d.Y, 5.0f);
    EXPECT_FALSE(cad.ReferenceLines[0].Hot);
    EXPECT_TRUE(cad.ReferenceLines[1].Hot);
    EXPECT_FALSE(cad.ReferenceLines[2].Hot);

    // Hidden lines: every mark cleared, D the plain move.
    cad.ShowReferenceLines = false;
    cad.SnapBoxToReferenceLines(MyPoint(0.52f, 2.97f), 0.52, 2.97, tl, br, d);
    EXPECT_FLOAT_EQ(d.X, 0.52f);
    EXPECT_FLOAT_EQ(d.Y, 2.97f);
    for (const TReferenceLine &l : cad.ReferenceLines)
        EXPECT_FALSE(l.Hot);

    cad.DynReferenceLines = { { 1, 0, true }, { 2, 1, true } };
    cad.DynReferenceLinesUnHot();
    for (const TDynRefLine &l : cad.DynReferenceLines)
        EXPECT_FALSE(l.Hot);
}

} // namespace
