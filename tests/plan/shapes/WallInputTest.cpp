// Drawing wall chains with the mouse: fixing, moving and taking back the chain's end, the
// thickness given by the mouse, and the direction and length snapping of the enhanced mode.
#include "ShapeDrawFixture.h"

#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Wall.h"

#include <cmath>
#include <limits>
#include <numbers>

using namespace plan;

namespace {

// A wall that reports when it is freed.
struct ProbeWall : TWall
{
    ProbeWall(TPlanShapeHost *AOwner, bool &AFreed)
        : TWall(AOwner)
        , freed(AFreed)
    {
    }
    ~ProbeWall() override { freed = true; }
    bool &freed;
};

struct WallInputTest : ShapeDrawFixture
{
    std::unique_ptr<TWallSet> emptySet()
    {
        return std::unique_ptr<TWallSet>(dynamic_cast<TWallSet *>(cad.NewShape(soWallset)));
    }
    // A set drawn through the points by clicks, as the wall tools do.
    std::unique_ptr<TWallSet> clicked(const QList<QPointF> &points)
    {
        auto s = emptySet();
        for (const QPointF &p : points)
            s->AddNewPoint(MyPoint(float(p.x()), float(p.y())));
        return s;
    }
    static QList<QPointF> corners(const TWallSet &s)
    {
        QList<QPointF> out;
        for (const TWall *w : s.Walls) {
            for (const TMyPoint &p : w->Points)
                out << xy(p);
        }
        return out;
    }
    static QPointF xy(const TMyPoint &p)
    {
        return QPointF(std::round(double(p.X) * 1000) / 1000, std::round(double(p.Y) * 1000) / 1000);
    }
    static double dist(const TMyPoint &a, const TMyPoint &b)
    {
        return std::hypot(double(a.X) - b.X, double(a.Y) - b.Y);
    }
    // The point at the distance from the centre in the direction (degrees, counter-clockwise
    // from +X in plan coordinates).
    static TMyPoint polar(const TMyPoint &c, double r, double degrees)
    {
        const double a = degrees * std::numbers::pi / 180;
        return MyPoint(float(c.X + r * std::cos(a)), float(c.Y + r * std::sin(a)));
    }
    static double direction(const TMyPoint &c, const TMyPoint &p)
    {
        double d = std::atan2(double(p.Y) - c.Y, double(p.X) - c.X) * 180 / std::numbers::pi;
        return d < 0 ? d + 360 : d;
    }
};

TEST_F(WallInputTest, ClicksBuildAChainWallByWall)
{
    auto s = emptySet();
    EXPECT_TRUE(s->CanAddNewPoint(MyPoint(0, 0))) << "no walls yet";
    s->AddNewPoint(MyPoint(0, 0));
    ASSERT_EQ(s->Walls.size(), 1);
    EXPECT_EQ(s->Walls[0]->Points.size(), 1) << "the first click starts a one-point wall";
    EXPECT_EQ(s->Walls[0]->FParent, s.get());
    s->AddNewPoint(MyPoint(4, 0));
    s->AddNewPoint(MyPoint(4, 3));
    s->AddNewPoint(MyPoint(0, 3));
    EXPECT_EQ(corners(*s),
        (QList<QPointF> { { 0, 0 }, { 4, 0 }, { 4, 0 }, { 4, 3 }, { 4, 3 }, { 0, 3 } }));
    for (const TWall *w : s->Walls) {
        EXPECT_EQ(w->FDicke, 0.2) << "the wall's own default thickness";
        for (const TMyPoint &p : w->Points) {
            EXPECT_TRUE(p.Moveable);
            EXPECT_FALSE(p.Selected);
            EXPECT_EQ(p.bulge, 0);
        }
    }

    // The start of the last wall is refused, a point 1 mm beside it is not.
    EXPECT_FALSE(s->CanAddNewPoint(MyPoint(4, 3)));
    EXPECT_TRUE(s->CanAddNewPoint(MyPoint(4.001f, 3)));
    EXPECT_TRUE(s->CanAddNewPoint(MyPoint(4, 3.001f)));
}

TEST_F(WallInputTest, TheEndCollapsesOntoTheCornerWithinTheThreshold)
{
    // At this zoom 2.8 pixels are about 0.075 m, so a third of 0.3 m is the threshold.
    ASSERT_LT(metres(2 * std::sqrt(2.0)), 0.1);
    struct Case
    {
        double distance;
        bool follows;
    };
    for (const Case &c : { Case { 0.05, false }, Case { 0.099, false }, Case { 0.15, true } }) {
        auto s = clicked({ { 0, 0 }, { 4, 0 }, { 4, 0 } });
        s->Walls[0]->FDicke = 0.3;
        const TMyPoint mouse = MyPoint(4, float(c.distance));
        s->UpdateLastPoint(mouse);
        const TMyPoint &end = s->Walls[1]->Points[1];
        if (c.follows)
            EXPECT_EQ(xy(end), xy(mouse)) << c.distance;
        else
            EXPECT_TRUE(end.X == 4 && end.Y == 0) << c.distance << ": zero length at the corner";
    }

    // The only wall follows the mouse without any threshold; a one-point wall does not move.
    auto one = clicked({ { 0, 0 }, { 4, 0 } });
    one->Walls[0]->FDicke = 0.3;
    one->UpdateLastPoint(MyPoint(0, 0.01f));
    EXPECT_EQ(corners(*one), (QList<QPointF> { { 0, 0 }, { 0, 0.01 } }));
    auto start = clicked({ { 1, 1 } });
    start->UpdateLastPoint(MyPoint(3, 3));
    EXPECT_EQ(corners(*start), (QList<QPointF> { { 1, 1 } }));
    emptySet()->UpdateLastPoint(MyPoint(3, 3));
}

TEST_F(WallInputTest, TakingBackFreesTheLastWallButNeverTheOnlyOne)
{
    enum class Op { Wall, Point, IfDouble };
    struct Case
    {
        Op op;
        bool zeroLength;
        bool removed;
    };
    for (const Case &c : { Case { Op::Wall, false, true }, Case { Op::Point, false, true },
             Case { Op::IfDouble, true, true }, Case { Op::IfDouble, false, false } }) {
        auto s = clicked({ { 0, 0 }, { 4, 0 }, { 4, 3 } });
        bool freed = false;
        auto *probe = new ProbeWall(&cad, freed);
        probe->AddPoint(MyPoint(4, 3));
        probe->AddPoint(c.zeroLength ? MyPoint(4, 3) : MyPoint(0, 3));
        s->AddWall(probe, false);
        cad.LastClickedPoint = MyPoint(9, 9);
        switch (c.op) {
        case Op::Wall:
            s->RemoveLastWall();
            break;
        case Op::Point:
            s->RemoveLastPoint();
            break;
        case Op::IfDouble:
            s->RemoveLastWallIfDouble();
            break;
        }
        const int op = int(c.op);
        EXPECT_EQ(freed, c.removed) << op;
        EXPECT_EQ(s->Walls.size(), c.removed ? 2 : 3) << op;
        if (c.op == Op::Point) {
            EXPECT_EQ(cad.LastClickedPoint, MyPoint(4, 0)) << "the start of the new last wall";
        }
    }

    for (int op = 0; op < 3; ++op) {
        auto s = emptySet();
        bool freed = false;
        auto *probe = new ProbeWall(&cad, freed);
        probe->AddPoint(MyPoint(1, 1));
        probe->AddPoint(MyPoint(1, 1));
        s->AddWall(probe, false);
        if (op == 0)
            s->RemoveLastWall();
        else if (op == 1)
            s->RemoveLastPoint();
        else
            s->RemoveLastWallIfDouble();
        EXPECT_FALSE(freed) << op;
        EXPECT_EQ(s->Walls.size(), 1) << op;
    }
    // Two walls left after RemoveLastPoint: nothing before the only remaining corner moves it.
    auto two = clicked({ { 0, 0 }, { 4, 0 }, { 4, 3 } });
    cad.LastClickedPoint = MyPoint(9, 9);
    two->RemoveLastPoint();
    EXPECT_EQ(two->Walls.size(), 1);
    EXPECT_EQ(cad.LastClickedPoint, MyPoint(9, 9)) << "one wall remains: the point stays";
}

TEST_F(WallInputTest, ThicknessFromTheMouseRebuildsTheWallsOnItsSide)
{
    struct Case
    {
        QList<QPointF> help;
        TMyPoint mouse;
        double thickness;
        QList<QPointF> corners;
        bool closed;
    };
    const QList<Case> cases {
        { { { 0, 0 }, { 0, 0 }, { 4, 0 } }, MyPoint(2, 0.5f), 0.5, { { 0, 0.25 }, { 4, 0.25 } },
            false },
        { { { 0, 0 }, { 4, 0 } }, MyPoint(2, -0.5f), 0.5, { { 0, -0.25 }, { 4, -0.25 } }, false },
        { { { 0, 0 }, { 4, 0 } }, MyPoint(2, 0), 0.0001, {}, false },
        // Within 1 mm of the last segment's start the line has no direction to measure from.
        { { { 0, 0 }, { 4, 0 } }, MyPoint(0, 0.0005f), 0.0001, {}, false },
        { { { 0, 0 }, { 4, 0 } }, MyPoint(4, 0.0005f), 0.0005, {}, false },
        // A closed line stays a ring; the ring with the corner nearest to the mouse is taken.
        { { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 }, { 0, 0 } }, MyPoint(-0.2f, 0), 0.2,
            { { -0.1, -0.1 }, { -0.1, 4.1 }, { 4.1, -0.1 }, { 4.1, 4.1 } }, true },
        { { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 }, { 0, 0 } }, MyPoint(0.2f, 0.3f), 0.2,
            { { 0.1, 0.1 }, { 0.1, 3.9 }, { 3.9, 0.1 }, { 3.9, 3.9 } }, true },
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        auto s = clicked({ { 7, 7 }, { 8, 7 } });
        for (const QPointF &p : c.help)
            s->AddHelpPoint(p.x(), p.y());
        s->ApplyThicknessFromPoint(c.mouse);
        EXPECT_NEAR(s->FDickeToUse, c.thickness, 1e-6) << i;
        for (const TWall *w : s->Walls)
            EXPECT_NEAR(w->FDicke, c.thickness, 1e-6) << i;
        if (c.closed) {
            QList<QPointF> unique = corners(*s);
            std::sort(unique.begin(), unique.end(), [](const QPointF &a, const QPointF &b) {
                return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y();
            });
            unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
            EXPECT_EQ(unique, c.corners) << i;
            EXPECT_EQ(s->Walls.size(), 4) << i;
            EXPECT_TRUE(s->IsClosed()) << i;
        } else if (!c.corners.isEmpty()) {
            EXPECT_EQ(corners(*s), c.corners) << i;
        }
    }
    // One help point, or none: nothing changes.
    auto s = clicked({ { 7, 7 }, { 8, 7 } });
    s->AddHelpPoint(0, 0);
    s->ApplyThicknessFromPoint(MyPoint(1, 1));
    EXPECT_EQ(corners(*s), (QList<QPointF> { { 7, 7 }, { 8, 7 } }));
}

TEST_F(WallInputTest, DirectionsSnapToFortyFiveDegreeStepsAtTheMouseDistance)
{
    cad.EnhancedWallCreationMode = true;
    const TMyPoint corner = MyPoint(2, 0);
    struct Case
    {
        double mouse;
        QList<double> allowed;
    };
    const QList<Case> cases { { 10, { 0 } }, { 50, { 45 } }, { 100, { 90 } }, { 170, { 135 } },
        { 190, { 225 } }, { 260, { 270 } }, { 300, { 315 } }, { 350, { 0 } },
        { 180, { 135, 225 } } };
    for (const Case &c : cases) {
        auto s = clicked({ { 0, 0 }, { 2, 0 }, { 3, 0 } });
        const TMyPoint mouse = polar(corner, 1.5, c.mouse);
        const TMyPoint snapped = s->GetRadSnap(canvas, mouse);
        EXPECT_NEAR(dist(snapped, corner), 1.5, 1e-4) << c.mouse << ": the mouse's distance";
        const double d = direction(corner, snapped);
        const bool ok = std::any_of(c.allowed.cbegin(), c.allowed.cend(), [d](double a) {
            return std::abs(std::remainder(d - a, 360.0)) < 0.01;
        });
        EXPECT_TRUE(ok) << c.mouse << " snapped to " << d;
    }

    // Off, or the first wall without an attached set or corner: the mouse point unchanged.
    auto first = clicked({ { 0, 0 }, { 2, 0 } });
    const TMyPoint mouse = MyPoint(1.3f, 0.77f);
    EXPECT_EQ(xy(first->GetRadSnap(canvas, mouse)), xy(mouse));
    cad.EnhancedWallCreationMode = false;
    auto s = clicked({ { 0, 0 }, { 2, 0 }, { 3, 0 } });
    EXPECT_EQ(xy(s->GetRadSnap(canvas, polar(corner, 1.5, 170))), xy(polar(corner, 1.5, 170)));
}

TEST_F(WallInputTest, AttachedAndCornerStartsSnapAgainstTheWallTheyStartAt)
{
    cad.EnhancedWallCreationMode = true;
    // The attached set's walls: (0,0)-(0,4)-(3,4).
    auto *attached = clicked({ { 0, 0 }, { 0, 4 }, { 3, 4 } }).release();
    cad.AddShape(attached);
    cad.AttachWallSetGUID = attached->FGUID;
    struct Case
    {
        bool before;
        TMyPoint start;
        double mouse;
        double expected;
    };
    // At the end the previous wall runs along +X; at the start it is the first wall reversed,
    // running along -Y.
    for (const Case &c : { Case { false, MyPoint(3, 4), 80, 90 },
             Case { false, MyPoint(3, 4), 200, 225 }, Case { true, MyPoint(0, 0), 300, 315 },
             Case { true, MyPoint(0, 0), 10, 0 } }) {
        cad.AttachWallSetBefore = c.before;
        auto s = clicked({ { c.start.X, c.start.Y }, { 0, 0 } });
        const TMyPoint snapped = s->GetRadSnap(canvas, polar(c.start, 2, c.mouse));
        EXPECT_NEAR(std::remainder(direction(c.start, snapped) - c.expected, 360.0), 0, 0.01)
            << c.before << c.mouse;
        EXPECT_NEAR(dist(snapped, c.start), 2, 1e-4);
    }
    EXPECT_EQ(attached->Walls.size(), 2) << "the attached set is left as it was";

    // A corner start wins over the attached start and moves the wall's start to the corner.
    cad.AttachWallSetBefore = false;
    cad.EckeRefPt1 = MyPoint(5, 5);
    cad.EckeRefPt2 = MyPoint(5, 1); // the wall leads up to the corner along +Y
    auto s = clicked({ { 5.1, 5.1 }, { 0, 0 } });
    const TMyPoint snapped = s->GetRadSnap(canvas, polar(MyPoint(5, 5), 2, 130));
    EXPECT_EQ(xy(s->Walls[0]->Points[0]), QPointF(5, 5));
    EXPECT_NEAR(direction(MyPoint(5, 5), snapped), 135, 0.01);
}

TEST_F(WallInputTest, SnapPointsCatchTheEndWithinTwentyCentimetres)
{
    cad.EnhancedWallCreationMode = true;
    const TMyPoint corner = MyPoint(2, 0);
    // The mouse 2 m and a little from the corner, snapped straight ahead.
    const TMyPoint mouse = MyPoint(4, 0.01f);
    const TMyPoint straight = MyPoint(float(2 + dist(corner, mouse)), 0);
    struct Case
    {
        double offset;
        bool caught;
    };
    for (const Case &c : { Case { 0.19, true }, Case { 0.21, false } }) {
        auto s = clicked({ { 0, 0 }, { 2, 0 }, { 3, 0 } });
        const TMyPoint near = MyPoint(straight.X, float(c.offset));
        cad.FWallCreateSnapPts = { MyPoint(40, 40), near, MyPoint(4, 0.5f) };
        const TMyPoint snapped = s->GetRadSnap(canvas, mouse);
        EXPECT_EQ(xy(snapped), xy(c.caught ? near : straight)) << c.offset;
    }
}

TEST_F(WallInputTest, ThePreviewFindsWhereTheDrawnLineCrossesTheWallLines)
{
    // An open U being drawn: the last wall runs from (4,3) towards -X.
    auto s = clicked({ { 0, 0 }, { 4, 0 }, { 4, 3 }, { 2, 3 } });
    cad.FWallCreateSnapPts = { MyPoint(99, 99) };
    clear();
    s->DrawWhileCreating(canvas, 0);
    EXPECT_TRUE(cad.FWallCreateSnapPts.isEmpty()) << "cleared also when snapping is off";

    cad.EnhancedWallCreationMode = true;
    clear();
    s->DrawWhileCreating(canvas, 0);
    ASSERT_EQ(cad.FWallSnapRays.size(), 4) << "three wall lines and the start's perpendicular";
    EXPECT_EQ(xy(cad.FWallSnapRays[0].m), QPointF(-96, 0)) << "100 m from the far end";
    EXPECT_EQ(xy(cad.FWallSnapRays[0].n), QPointF(100, 0));
    // The drawn line crosses the perpendicular at the start and the second wall's line; the
    // parallel first wall and its own line give no point.
    QList<QPointF> points;
    for (const TMyPoint &p : std::as_const(cad.FWallCreateSnapPts))
        points << QPointF(std::round(p.X * 1000) / 1000, std::round(p.Y * 1000) / 1000);
    std::sort(points.begin(), points.end(),
        [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    EXPECT_EQ(points, (QList<QPointF> { { 0, 3 }, { 4, 3 } }));
    // Each snap point is marked by a black handle box.
    // The snap point away from the walls carries its black handle box (the other one lies
    // under the outline, drawn later).
    const TPoint box = MyPointToPoint(cad.DrawPointFromLogical(MyPoint(0, 3)));
    for (const QPoint corner : { QPoint(-2, -2), QPoint(2, -2), QPoint(2, 2), QPoint(-2, 2) })
        EXPECT_EQ(pixel(box.x() + corner.x(), box.y() + corner.y()), platform::canvas::clBlack);
    EXPECT_EQ(pixel(box.x() - 1, box.y() - 1), platform::canvas::clWhite) << "a frame only";
    screenshot(QStringLiteral("wall-snap-preview.png"));

    // The next mouse move is pulled onto the perpendicular at the chain's start.
    const TMyPoint snapped = s->GetRadSnap(canvas, MyPoint(0.15f, 3.02f));
    EXPECT_NEAR(snapped.X, 0, 1e-4);
    EXPECT_NEAR(snapped.Y, 3, 1e-4);
}

TEST_F(WallInputTest, RaysReachTheAttachedAndThePerpendicularStartSets)
{
    auto *attached = clicked({ { 10, 0 }, { 10, 4 } }).release();
    auto *ortho = clicked({ { 20, 0 }, { 24, 0 }, { 24, 2 } }).release();
    cad.AddShape(attached);
    cad.AddShape(ortho);
    auto s = clicked({ { 0, 0 }, { 1, 0 } });
    cad.AttachWallSetGUID = attached->FGUID;
    cad.OrthoWallSetGUID = ortho->FGUID;
    clear();
    s->CreateSnapRays(canvas);
    // Own wall and its perpendicular, the attached wall and its perpendicular, the other set's
    // two walls and the perpendicular at its start.
    ASSERT_EQ(cad.FWallSnapRays.size(), 7);
    EXPECT_EQ(xy(cad.FWallSnapRays[2].m), QPointF(10, -96));
    EXPECT_EQ(xy(cad.FWallSnapRays[6].n), QPointF(24, 100));
    // The perpendicular at the other set's start, along the Y axis through (20, 0).
    EXPECT_EQ(cad.FWallSnapRays[5].m.X, 20);
    EXPECT_EQ(cad.FWallSnapRays[5].n.X, 20);
    EXPECT_NEAR(std::abs(cad.FWallSnapRays[5].m.Y - cad.FWallSnapRays[5].n.Y), 192, 1e-3);
    // A GUID that names no set adds nothing.
    cad.OrthoWallSetGUID = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
    s->CreateSnapRays(canvas);
    EXPECT_EQ(cad.FWallSnapRays.size(), 4);
}

// Far, infinite and undefined points and a zero or undefined thickness pass through the
// input and the snapping without a fault (the sanitized run checks the conversions).
TEST_F(WallInputTest, DegeneratePointsAndThicknesses)
{
    cad.EnhancedWallCreationMode = true;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const TMyPoint &p : { MyPoint(1e6f, 1e6f), MyPoint(nan, 0), MyPoint(inf, -inf) }) {
        for (const double thickness : { 0.0, std::numeric_limits<double>::quiet_NaN() }) {
            auto s = clicked({ { 0, 0 }, { 2, 0 } });
            s->Walls[0]->FDicke = thickness;
            s->AddNewPoint(p);
            s->AddNewPoint(MyPoint(3, 3));
            s->UpdateLastPoint(p);
            clear();
            s->DrawWhileCreating(canvas, 0);
            (void)s->GetRadSnap(canvas, p);
            (void)s->GetRadSnap(canvas, MyPoint(5, 5));
            s->CreateSnapRays(canvas);
            s->BuildWallSnapPoints(canvas);
            s->AddHelpPoint(0, 0);
            s->AddHelpPoint(p.X, p.Y);
            s->ApplyThicknessFromPoint(MyPoint(1, 1));
            s->ApplyThicknessFromPoint(p);
            s->RemoveLastPoint();
            s->RemoveLastWallIfDouble();
            EXPECT_FALSE(s->Walls.isEmpty());
        }
    }
}

} // namespace
