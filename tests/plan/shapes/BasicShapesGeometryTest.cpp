// The geometry of the basic shapes: ellipse and arc outlines, the Bezier chain as it is built
// and edited, smoothed curved polygons and revision clouds, bounds and hit tests.
#include "ShapeDrawFixture.h"

#include "plan/core/ExportUtils.h"
#include "plan/core/GeometricOps.h"
#include "plan/shapes/Arc.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/Polygon.h"
#include "plan/shapes/Rectangle.h"
#include "plan/shapes/RevisionCloud.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeFactory.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <numbers>

using namespace plan;

namespace {

// Takes the factory's object for this code, checks that it really is a T and passes its ownership
// on. The check is an EXPECT because GoogleTest's fatal assertions need a function that returns
// void.
template <typename T> std::unique_ptr<T> makeShape(TZokCad &cad, TShapeObject code)
{
    std::unique_ptr<TBaseShape> s(cad.NewShape(code));
    auto *typed = dynamic_cast<T *>(s.get());
    EXPECT_NE(typed, nullptr) << code;
    // release() gives the object up without deleting it, so the typed pointer becomes its single
    // owner; two owners would delete it twice.
    s.release();
    return std::unique_ptr<T>(typed);
}

struct BasicShapeGeometry : ShapeDrawFixture
{
    bool hits(TBaseShape &s, const TMyPoint &p, int sensitivity = 8)
    {
        // The out parameter starts at the shape itself, so a miss has to set it to null to pass,
        // while a hit may leave it as it is.
        TBaseShape *clicked = &s;
        const bool hit = s.IsClicked(p, &canvas, clicked, sensitivity);
        EXPECT_EQ(clicked, hit ? &s : nullptr);
        return hit;
    }
    // Adds the anchors one call at a time, so the smoothing runs as it does click by click. The
    // sharp list may be shorter than the anchors: an anchor without an entry is smooth.
    std::unique_ptr<TBezier> curve(const QList<QPointF> &anchors, const QList<bool> &sharp = {})
    {
        auto b = makeShape<TBezier>(cad, soBezier);
        for (int i = 0; i < anchors.size(); ++i)
            b->AddBezierPoint(MyPoint(float(anchors[i].x()), float(anchors[i].y())),
                i < sharp.size() && sharp[i]);
        return b;
    }
};

void expectNear(const TMyPoint &p, double x, double y, const QString &what, double eps = 1e-5)
{
    EXPECT_NEAR(p.X, x, eps) << what.toStdString();
    EXPECT_NEAR(p.Y, y, eps) << what.toStdString();
}

// ---- Ellipse ----

TEST_F(BasicShapeGeometry, EllipseOutlineStartsRightAndRunsOverTheTop)
{
    auto e = makeShape<TEllipse>(cad, soEllipse);
    e->Construct();
    // The centre plus 13 outline points: one start and three points for each of four cubic pieces.
    // Points was empty, so Construct had to put the centre in itself.
    ASSERT_EQ(e->Points.size(), 14) << "a centre at (0, 0) the first time";
    expectNear(e->Points[0], 0, 0, QStringLiteral("centre"));

    e->Points = { MyPoint(1, 2) };
    e->FRadiusX = 2;
    e->FRadiusY = 1;
    e->Construct();
    // Distances of the handles from their anchors: f = 2 * 1 * 0.276 = 0.552 along Y and h = 2 * 2
    // * 0.276 = 1.105 along X, in proportion to the radius on that axis.
    const double f = 2 * 1 * double(0.27614236f), h = 2 * 2 * double(0.27614236f);
    // Index 0 is the centre; 1, 4, 7, 10 and 13 are the anchors right, top, left, bottom and right
    // again; the others are handles. Y grows downwards, so the top anchor (1, 1) is one radius
    // less than the centre's Y of 2.
    const QList<QPointF> want = { { 1, 2 }, { 3, 2 }, { 3, 2 - f }, { 1 + h, 1 }, { 1, 1 },
        { 1 - h, 1 }, { -1, 2 - f }, { -1, 2 }, { -1, 2 + f }, { 1 - h, 3 }, { 1, 3 }, { 1 + h, 3 },
        { 3, 2 + f }, { 3, 2 } };
    ASSERT_EQ(e->Points.size(), want.size());
    for (int i = 0; i < want.size(); ++i) {
        expectNear(e->Points[i], want[i].x(), want[i].y(), QStringLiteral("point %1").arg(i));
        if (i > 0) {
            EXPECT_FALSE(e->Points[i].Moveable || e->Points[i].Selected) << i;
        }
    }
    // Turned by 90 degrees (clockwise on the screen) the outline starts at the bottom.
    e->FAngle = 90;
    e->Construct();
    // With Y downwards the turn takes an offset (x, y) to (-y, x): the right anchor's (2, 0)
    // becomes (0, 2), giving (1, 4), and the top's (0, -1) becomes (1, 0), giving (2, 2).
    expectNear(e->Points[1], 1, 4, QStringLiteral("turned start"));
    expectNear(e->Points[4], 2, 2, QStringLiteral("turned top"));

    // Curve bounds are sampled on the outline; the virtual bounds hold the handles too.
    e->FAngle = 0;
    e->Construct();
    expectNear(e->GetCurveTopLeft(), -1, 1, QStringLiteral("curve top left"), 1e-3);
    expectNear(e->GetCurveRightBottom(), 3, 3, QStringLiteral("curve right bottom"), 1e-3);
    expectNear(e->GetDimension(), 4, 2, QStringLiteral("dimension"), 1e-3);
    auto none = makeShape<TEllipse>(cad, soEllipse);
    expectNear(none->GetCurveTopLeft(), -1, -1, QStringLiteral("empty"));
    expectNear(none->GetCurveRightBottom(), -100000, -100000, QStringLiteral("empty"));
}

TEST_F(BasicShapeGeometry, EllipseScalesToAbsoluteRadiiAndTurnsItsOutline)
{
    auto e = makeShape<TEllipse>(cad, soEllipse);
    e->AddPoint(MyPoint(0, 0));
    e->FRadiusX = 2;
    e->FRadiusY = 1;
    e->Construct();
    auto original = makeShape<TEllipse>(cad, soEllipse);
    // The copy holds the radii from before the scaling and is passed to Scale as the original: 2
    // becomes 2 * 1.5 = 3 and 1 becomes 1 * 2 = 2.
    original->Assign(e.get());
    EXPECT_EQ(original->FRadiusX, 2);
    e->Scale(MyPoint(0, 0), -1.5, 2, original.get(), nullptr);
    EXPECT_EQ(e->FRadiusX, 3) << "a negative factor leaves the radius positive";
    EXPECT_EQ(e->FRadiusY, 2);
    // A mirrored outline would start at (-3, 0); this one is built from the positive radii and
    // starts on the right again.
    expectNear(e->Points[1], 3, 0, QStringLiteral("rebuilt"));
    e->Rotate(MyPoint(0, 0), 90, e.get(), nullptr);
    EXPECT_EQ(e->FAngle, 90);
    expectNear(e->Points[1], 0, 3, QStringLiteral("turned"));
}

TEST_F(BasicShapeGeometry, EllipseIsHitNearItsOutlineOrInsideWhenFilled)
{
    auto e = makeShape<TEllipse>(cad, soEllipse);
    e->AddPoint(at(200, 150));
    e->FRadiusX = metres(60);
    e->FRadiusY = metres(60);
    e->Construct();
    EXPECT_TRUE(hits(*e, at(260, 150)));
    EXPECT_TRUE(hits(*e, at(274, 150))) << "14 pixels out";
    // A sensitivity of 100 would cover these 16 pixels if it counted. The ellipse has a reach of
    // its own that ends between 14 and 16 pixels.
    EXPECT_FALSE(hits(*e, at(276, 150), 100)) << "16 pixels out, whatever the sensitivity";
    EXPECT_FALSE(hits(*e, at(200, 150))) << "the middle of an unfilled circle";
    e->FSolidFuellung = true;
    EXPECT_TRUE(hits(*e, at(200, 150)));
    EXPECT_FALSE(hits(*e, at(276, 150)));
}

// ---- Arc ----

TEST_F(BasicShapeGeometry, ArcControlPointsPassThroughTheQuarterPoints)
{
    auto a = makeShape<TArc>(cad, soArc);
    a->BuildArc(MyPoint(0, 0), 1, 1, 0, 90);
    // Indices 0 to 2 hold the centre and the points on the start and end rays. The outline begins
    // at index 3, so one cubic piece makes 3 + 4 = 7.
    ASSERT_EQ(a->Points.size(), 7);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(a->Points[i].Selected && a->Points[i].Moveable) << i;
    expectNear(a->Points[2], 0, -1, QStringLiteral("end ray point, up on the screen"));
    // The formulas with E(t) = (cos t, -sin t), from 360 to 450 degrees.
    auto e = [](double t) {
        const double r = t * std::numbers::pi / 180;
        return QPointF(std::cos(r), -std::sin(r));
    };
    // The quarter from 0 to 90 degrees, one full turn later, which changes no sine or cosine. q1
    // and q3 lie a quarter and three quarters of the way: 360 + 22.5 and 360 + 67.5.
    const QPointF p0 = e(360), p3 = e(450), q1 = e(382.5), q3 = e(427.5);
    // Solves the cubic for its inner control points. At t = 1/4 it reads 64 q1 = 27 p0 + 27 c1 + 9
    // c2 + p3, at t = 3/4 it reads 64 q3 = p0 + 9 c1 + 27 c2 + 27 p3. Three times the second minus
    // the first removes c1 and leaves 72 c2. The first then gives c1, so c2 has to be known before
    // it.
    const QPointF c2 = (192 * q3 + 24 * p0 - 80 * p3 - 64 * q1) / 72;
    const QPointF c1 = (64 * q1 - 27 * p0 - 9 * c2 - p3) / 27;
    const QList<QPointF> want = { p0, c1, c2, p3 };
    for (int i = 0; i < 4; ++i) {
        expectNear(a->Points[3 + i], want[i].x(), want[i].y(), QStringLiteral("outline %1").arg(i));
        EXPECT_FALSE(a->Points[3 + i].Moveable || a->Points[3 + i].Selected);
    }
    const TArrMyPoint &p = a->Points;
    // Evaluates the stored outline itself, without the solved formulas. BezierPoint takes its
    // parameter in percent, so 25 must give q1 and 75 must give q3.
    for (const auto &[percent, q] : { std::pair { 25.0f, q1 }, std::pair { 75.0f, q3 } }) {
        const TMySPoint b
            = BezierPoint(p[3].X, p[3].Y, p[4].X, p[4].Y, p[5].X, p[5].Y, p[6].X, p[6].Y, percent);
        EXPECT_NEAR(b.X, q.x(), 1e-5);
        EXPECT_NEAR(b.Y, q.y(), 1e-5);
    }
}

TEST_F(BasicShapeGeometry, ArcOutlineCases)
{
    struct Case
    {
        const char *what;
        double rx, ry, a1, a2;
        int points; // all points, the three defining ones included
    };
    // The counts are 3 defining points, 1 start and 3 per cubic piece, with one piece per quarter
    // turn here: 7, 10, 13 and 16 for one to four. Going counterclockwise, 90 to 0 is 270 degrees,
    // so three pieces. A radius of 0 or below leaves a single outline point, 3 + 1 = 4.
    const Case cases[] = {
        { "quarter", 1, 1, 0, 90, 7 },
        { "half", 2, 2, 0, 180, 10 },
        { "same rays: a full turn", 1, 1, 30, 30, 16 },
        { "three quarters", 1, 0.5, 90, 0, 13 },
        { "radius 0", 0, 1, 0, 90, 4 },
        { "negative radius", -1, 1, 0, 90, 4 },
    };
    for (const Case &c : cases) {
        auto a = makeShape<TArc>(cad, soArc);
        a->BuildArc(MyPoint(5, 5), c.rx, c.ry, c.a1, c.a2);
        EXPECT_EQ(a->Points.size(), c.points) << c.what;
    }
    // An ellipse's outline ends on the end ray, also when the radii differ.
    auto a = makeShape<TArc>(cad, soArc);
    a->BuildArc(MyPoint(0, 0), 2, 1, 0, 45);
    // With Y downwards, 45 degrees up on the screen reads as 360 - 45 = 315. Putting 45 straight
    // into (2 cos t, -sin t) would end at (1.41, -0.71), on a ray of about 27 degrees, so unequal
    // radii need the angle converted first.
    EXPECT_NEAR(PointAngle(a->Points[0], a->Points.last()), 315, 1e-3);
    const TMyPoint end = a->Points.last();
    EXPECT_NEAR(end.X * end.X / 4 + end.Y * end.Y, 1, 1e-5) << "on the ellipse";

    // Clockwise: the same points in reverse order.
    auto ccw = makeShape<TArc>(cad, soArc);
    ccw->BuildArc(MyPoint(1, 1), 2, 1, 20, 160);
    auto cw = makeShape<TArc>(cad, soArc);
    cw->FCounterClockWise = false;
    cw->BuildArc(MyPoint(1, 1), 2, 1, 20, 160);
    ASSERT_EQ(cw->Points.size(), ccw->Points.size());
    for (qsizetype i = 3; i < cw->Points.size(); ++i) {
        // Pairs the first outline point with the last: with 10 points, index 3 belongs to 9 and 9
        // to 3. The three defining points stay out of it, and the comparison is exact, without a
        // tolerance.
        const TMyPoint &r = ccw->Points[ccw->Points.size() + 2 - i];
        EXPECT_EQ(cw->Points[i].X, r.X);
        EXPECT_EQ(cw->Points[i].Y, r.Y);
    }
}

TEST_F(BasicShapeGeometry, ArcBoundsStartFromTheFirstFinitePoint)
{
    auto a = makeShape<TArc>(cad, soArc);
    EXPECT_EQ(a->GetTopLeft(), a->TBaseShape::GetTopLeftWithoutPenOffset())
        << "without points: the empty bounds of any shape";
    a->AddPoint(MyPoint(2, 3));
    a->FRadiusX = 1;
    a->FRadiusY = 0.5;
    expectNear(a->GetTopLeft(), 1, 2.5, QStringLiteral("centre only"));
    expectNear(a->GetRightBottom(), 3, 3.5, QStringLiteral("centre only"));

    // Far away: arcs beyond 1000 km in both directions have the extremes of their outline.
    for (const TMyPoint &centre : { MyPoint(2e6f, 3e6f), MyPoint(-3e6f, -2e6f) }) {
        // A minimum that started from a fixed ceiling such as 100000 would stay there for the
        // centre (2e6, 3e6), and a maximum from a fixed floor would do so for (-3e6, -2e6). The
        // two signs cover both.
        a->BuildArc(centre, 1000, 1000, 0, 90);
        double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
        for (qsizetype i = 3; i < a->Points.size(); ++i) {
            left = std::min(left, double(a->Points[i].X));
            right = std::max(right, double(a->Points[i].X));
            top = std::min(top, double(a->Points[i].Y));
            bottom = std::max(bottom, double(a->Points[i].Y));
        }
        EXPECT_NEAR(left, centre.X, 1) << "the arc starts at the centre's X";
        EXPECT_EQ(a->GetTopLeft(), MyPoint(float(left), float(top)));
        EXPECT_EQ(a->GetRightBottom(), MyPoint(float(right), float(bottom)));
        EXPECT_EQ(a->GetTopLeftWithoutPenOffset(), a->GetTopLeft()) << "no pen margin";
    }

    // Points that are not finite are left out.
    a->BuildArc(MyPoint(0, 0), 1, 1, 0, 90);
    // One bad coordinate drops the whole point. Index 3 keeps a finite Y of 0, the largest of the
    // outline, and index 4 a finite X, yet the expected corner comes from indices 5 and 6 alone.
    a->Points[3].X = std::numeric_limits<float>::quiet_NaN();
    a->Points[4].Y = std::numeric_limits<float>::infinity();
    const TMyPoint rb = a->GetRightBottom();
    EXPECT_EQ(rb.X, std::max(a->Points[5].X, a->Points[6].X));
    EXPECT_EQ(rb.Y, std::max(a->Points[5].Y, a->Points[6].Y));
}

TEST_F(BasicShapeGeometry, BezierPointsAreAddedAndSmoothed)
{
    auto b = makeShape<TBezier>(cad, soBezier);
    // The result is the index of the new anchor. The first click lays down four equal points and
    // the later ones three each, so the results run 3, 6, 9.
    EXPECT_EQ(b->AddBezierPoint(MyPoint(0, 0), false), 3);
    ASSERT_EQ(b->Points.size(), 4);
    for (const TMyPoint &p : b->Points) {
        EXPECT_EQ(p, b->Points.first());
        EXPECT_TRUE(p.Moveable);
    }
    EXPECT_EQ(b->AddBezierPoint(MyPoint(3, 0), false), 6);
    EXPECT_EQ(b->AddBezierPoint(MyPoint(6, 0), false), 9);
    // On a straight chain the middle anchor's handles lie on the line, a third of the way.
    expectNear(b->Points[5], 2, 0, QStringLiteral("entering"));
    expectNear(b->Points[7], 4, 0, QStringLiteral("leaving"));

    // At a bend both handles lie on one line through the anchor, on opposite sides.
    auto bent = curve({ { 0, 0 }, { 3, 0 }, { 3, 3 } });
    const TMyPoint &in = bent->Points[5], &anchor = bent->Points[6], &out = bent->Points[7];
    // The cross product of the two handle vectors is 0 when they share a line, and the dot product
    // below is negative when they point apart. Two handles on the same side would pass the first
    // check alone.
    const double cross = (double(in.X) - anchor.X) * (double(out.Y) - anchor.Y)
        - (double(in.Y) - anchor.Y) * (double(out.X) - anchor.X);
    EXPECT_NEAR(cross, 0, 1e-5);
    EXPECT_LT((double(in.X) - anchor.X) * (double(out.X) - anchor.X)
            + (double(in.Y) - anchor.Y) * (double(out.Y) - anchor.Y),
        0);
    EXPECT_NEAR(PointDistance(in, anchor), 1, 1e-5);
    EXPECT_NEAR(PointDistance(out, anchor), 1, 1e-5);
    expectNear(bent->Points[8], 3, 3, QStringLiteral("the handle entering the newest anchor"));

    // A sharp anchor keeps its handles; its leaving handle then follows the mouse.
    auto sharp = curve({ { 0, 0 }, { 3, 0 }, { 3, 3 } }, { false, true, false });
    EXPECT_EQ(sharp->Points[6].Tag, TBezier::SharpBezierAnchor);
    expectNear(sharp->Points[5], 3, 0, QStringLiteral("sharp entering"));
    expectNear(sharp->Points[7], 3, 3, QStringLiteral("sharp leaving"));
    // Index 9 is the newest anchor and index 7 the handle leaving the sharp one. Both have to go
    // to (5, 4), or the handle would stay at the old place (3, 3).
    sharp->UpdateLastBezierPoint(MyPoint(5, 4), false);
    expectNear(sharp->Points[7], 5, 4, QStringLiteral("follows the mouse"));
    expectNear(sharp->Points[9], 5, 4, QStringLiteral("the moved anchor"));

    // Taking back the last click.
    sharp->RemoveLastPoint();
    EXPECT_EQ(sharp->Points.size(), 7);
    expectNear(cad.LastClickedPoint, sharp->Points[2].X, sharp->Points[2].Y,
        QStringLiteral("last clicked"));
    auto one = curve({ { 1, 1 } });
    one->RemoveLastPoint();
    EXPECT_EQ(one->Points.size(), 1);
    one->RemoveLastPoint();
    EXPECT_EQ(one->Points.size(), 1) << "fewer than four points: nothing";
}

TEST_F(BasicShapeGeometry, BezierPointsAreMovedWithTheirPartners)
{
    const auto original = curve({ { 0, 0 }, { 3, 0 }, { 6, 0 } });
    auto moved = makeShape<TBezier>(cad, soBezier);
    moved->Assign(original.get());
    // An anchor takes both handles along.
    moved->MoveHilfspunkt(6, 3, 2, original.get());
    expectNear(moved->Points[5], 2, 2, QStringLiteral("handle before"));
    expectNear(moved->Points[7], 4, 2, QStringLiteral("handle after"));

    // A handle turns the opposite one about the anchor at its old length.
    moved->Assign(original.get());
    moved->MoveHilfspunkt(7, 3, 1, original.get());
    expectNear(moved->Points[7], 3, 1, QStringLiteral("dragged"));
    expectNear(moved->Points[5], 3, -1, QStringLiteral("opposite"));
    moved->Assign(original.get());
    // The dragged handle is now 2 away from the anchor (3, 0), but the opposite one keeps its
    // length of 1 and lands on (3, -1), not (3, -2).
    moved->MoveHilfspunkt(5, 3, 2, original.get());
    expectNear(moved->Points[7], 3, -1, QStringLiteral("opposite of an entering handle"));

    // The first anchor's leaving handle and the last anchor's entering handle have no
    // partner: only they move.
    for (int id : { 1, int(original->Points.size()) - 2 }) {
        moved->Assign(original.get());
        moved->MoveHilfspunkt(id, 7, 7, original.get());
        for (int i = 0; i < moved->Points.size(); ++i) {
            if (i == id)
                expectNear(moved->Points[i], 7, 7, QStringLiteral("moved handle %1").arg(id));
            else
                EXPECT_EQ(moved->Points[i], original->Points[i]) << id << " moved point " << i;
        }
    }
    moved->MoveHilfspunkt(-1, 1, 1, original.get());
    moved->MoveHilfspunkt(int(moved->Points.size()), 1, 1, original.get());
}

TEST_F(BasicShapeGeometry, BezierIsHitWithinTenPixelsOfItsFlattenedPath)
{
    // The points go straight into Points, past AddBezierPoint, which would add three points per
    // click and smooth them. That leaves a single straight piece, 100 pixels long.
    auto b = makeShape<TBezier>(cad, soBezier);
    for (const QPointF &p :
        { QPointF(100, 100), QPointF(133, 100), QPointF(166, 100), QPointF(200, 100) })
        b->Points.append(at(p.x(), p.y()));
    EXPECT_TRUE(hits(*b, at(209, 100))) << "9 pixels beyond the end";
    // 9 pixels hit and 10 miss, so the limit itself is already outside.
    EXPECT_FALSE(hits(*b, at(210, 100))) << "10 pixels";
    EXPECT_FALSE(hits(*b, at(210, 100), 1000)) << "the sensitivity changes nothing";
    EXPECT_TRUE(hits(*b, at(150, 109)));
    EXPECT_FALSE(hits(*b, at(150, 111)));
    // Sampled bounds of the curve.
    expectNear(b->GetDimension(), metres(100), 0, QStringLiteral("dimension"), 1e-3);
    auto none = makeShape<TBezier>(cad, soBezier);
    expectNear(none->GetCurveRightBottom(), -100000, -100000, QStringLiteral("empty"));
}

// ---- Polygon and rectangle ----

TEST_F(BasicShapeGeometry, PolygonAndRectangleHitTests)
{
    auto two = makeShape<TPolygon>(cad, soPolygon);
    two->AddPoint(at(100, 100));
    two->AddPoint(at(200, 100));
    EXPECT_TRUE(hits(*two, at(150, 104)));
    EXPECT_FALSE(hits(*two, at(150, 120)));

    auto poly = makeShape<TPolygon>(cad, soPolygon);
    for (const QPointF &p : { QPointF(100, 100), QPointF(200, 100), QPointF(200, 200) })
        poly->AddPoint(at(p.x(), p.y()));
    poly->FBrush.Style = platform::canvas::TBrushStyle::bsClear;
    EXPECT_TRUE(hits(*poly, at(180, 150))) << "inside, whatever the brush";
    EXPECT_FALSE(hits(*poly, at(120, 180)));

    auto rect = makeShape<TRectangle>(cad, soRectangle);
    for (const QPointF &p :
        { QPointF(100, 100), QPointF(200, 100), QPointF(200, 200), QPointF(100, 200) })
        rect->AddPoint(at(p.x(), p.y()));
    EXPECT_FALSE(hits(*rect, at(150, 150)));
    EXPECT_TRUE(hits(*rect, at(150, 103)));
    // The closing edge runs from (100, 200) back to (100, 100). It is hit at 6 pixels and missed
    // at 9 although the sensitivity is 2, while the top edge follows the argument and is missed at
    // 4.
    EXPECT_TRUE(hits(*rect, at(106, 150), 2)) << "the closing edge has 8 pixels of its own";
    EXPECT_FALSE(hits(*rect, at(109, 150), 2));
    EXPECT_FALSE(hits(*rect, at(150, 104), 2));
    rect->FSolidFuellung = true;
    EXPECT_TRUE(hits(*rect, at(150, 150)));

    // The export list: empty without fill, one quadrilateral with it.
    TExportUtils &exportList = ExportUtilOf(cad);
    // The unfilled call has to come first: nothing empties the list between the two calls, so an
    // item from the filled one would still be there.
    rect->FSolidFuellung = false;
    rect->CreateExportItems();
    EXPECT_TRUE(exportList.ExportItems.isEmpty());
    rect->FSolidFuellung = true;
    rect->CreateExportItems();
    EXPECT_EQ(exportList.ExportItems.size(), 1);
}

// ---- Curved polygon ----

TEST_F(BasicShapeGeometry, CurvedPolygonOutlineSizesAndCorners)
{
    struct Case
    {
        int controls;
        int outline;
    };
    // From three control points on, the outline has 8 * (n - 1) + 1 points: 17, 25 and 73 for 3, 4
    // and 10. Below three it has as many points as there are controls.
    for (const Case c : { Case { 0, 0 }, Case { 1, 1 }, Case { 2, 2 }, Case { 3, 17 },
             Case { 4, 25 }, Case { 10, 73 } }) {
        auto s = makeShape<TCurvedPolygon>(cad, soCurvedPolygon);
        for (int i = 0; i < c.controls; ++i)
            s->AddPoint(MyPoint(float(i), float(i % 2)));
        s->Construct();
        EXPECT_EQ(s->DPoints.size(), c.outline) << c.controls;
        if (c.controls > 0) {
            EXPECT_EQ(s->DPoints.first().X, s->Points.first().X);
            EXPECT_EQ(s->DPoints.last().X, s->Points.last().X);
            EXPECT_EQ(s->DPoints.last().Y, s->Points.last().Y);
        }
    }
}

TEST_F(BasicShapeGeometry, CurvedPolygonBoundsTransformsAndHits)
{
    auto s = makeShape<TCurvedPolygon>(cad, soCurvedPolygon);
    EXPECT_EQ(s->GetTopLeftWithoutPenOffset(), MyPoint(100000, 100000));
    // Far beyond 100 km: the bounds start from the first point.
    for (const QPointF &p :
        { QPointF(2e5, 3e5), QPointF(2e5 + 10, 3e5), QPointF(2e5 + 10, 3e5 + 10) })
        s->AddPoint(MyPoint(float(p.x()), float(p.y())));
    s->Construct();
    // The extremes belong to the first and last control points, which the outline touches, so
    // smoothing the middle corner does not shrink the box. Neighbouring floats at 3e5 are about
    // 0.03 apart, hence the wide tolerance.
    expectNear(s->GetTopLeftWithoutPenOffset(), 2e5, 3e5, QStringLiteral("far top left"), 0.1);
    expectNear(s->GetRightBottomWithoutPenOffset(), 2e5 + 10, 3e5 + 10,
        QStringLiteral("far right bottom"), 0.1);
    s->SetLineWidthMM(1);
    const double margin = s->GetPenWidthOffset() / 2;
    // With a margin of 0 the next check would pass without any pen offset, so the test stops here
    // instead.
    ASSERT_GT(margin, 0);
    EXPECT_NEAR(s->GetTopLeft().X, 2e5 - margin, 0.05);

    auto t = makeShape<TCurvedPolygon>(cad, soCurvedPolygon);
    for (const QPointF &p :
        { QPointF(100, 100), QPointF(200, 100), QPointF(200, 200), QPointF(100, 200) })
        t->AddPoint(at(p.x(), p.y()));
    t->Construct();
    EXPECT_TRUE(hits(*t, at(160, 150)));
    EXPECT_FALSE(hits(*t, at(195, 105))) << "the cut corner";
    // Taken before Scale replaces the outline. Doubling about (100, 100) moves the far corner to
    // (300, 300), so (250, 200) is where (175, 150) ends up.
    const TArrMyPoint before = t->DPoints;
    t->Scale(at(100, 100), 2, 2, t.get(), nullptr);
    EXPECT_NE(t->DPoints, before) << "rebuilt after scaling";
    EXPECT_TRUE(hits(*t, at(250, 200)));
    auto copy = makeShape<TCurvedPolygon>(cad, soCurvedPolygon);
    copy->Assign(t.get());
    EXPECT_EQ(copy->DPoints, t->DPoints);
}

// ---- Revision cloud ----

struct CloudGeometry : BasicShapeGeometry
{
    std::unique_ptr<TRevisionCloud> cloud(const QList<QPointF> &corners, int steps = 7)
    {
        auto c = makeShape<TRevisionCloud>(cad, soRevisionCloud);
        for (const QPointF &p : corners)
            c->AddPoint(MyPoint(float(p.x()), float(p.y())));
        c->FSegCount = steps;
        return c;
    }
    const QList<QPointF> square { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } };
};

TEST_F(CloudGeometry, CloudIsTheSameOnEveryDraw)
{
    auto c = cloud(square);
    c->BuildCloudPoints();
    const TArrMyPoint first = c->aBzPoints;
    // Reseeds and advances the C library's random sequence between the two builds. Arcs that took
    // their sizes from rand() would come out differently now and fail the exact comparison.
    std::srand(99);
    for (int i = 0; i < 17; ++i)
        (void)std::rand();
    c->Draw(canvas, false, false, false, false, false, false);
    EXPECT_EQ(c->aBzPoints, first);
    // The list is one start point and three points per arc, so (n - 1) / 3 is the number of arcs,
    // and HelpPoints has one entry for each.
    EXPECT_EQ(c->HelpPoints.size(), (first.size() - 1) / 3);
    EXPECT_GT(first.size(), 13) << "edges longer than the arc length get several arcs";
    EXPECT_EQ((first.size() - 1) % 3, 0);
}

// A cloud keeps its last build only while everything the arcs are made from stays: after any
// change its arcs are those of a cloud built fresh with the new values.
TEST_F(CloudGeometry, ChangedCloudIsBuiltAgain)
{
    struct Case
    {
        const char *name;
        std::function<void(TRevisionCloud &)> change;
        bool ofTheInput = true; // else the fresh cloud is built unchanged
    };
    const Case cases[] = {
        { "a corner moved", [](TRevisionCloud &c) { c.Points[2].X = 6; } },
        { "a corner added", [](TRevisionCloud &c) { c.AddPoint(MyPoint(-1, 2)); } },
        { "step count", [](TRevisionCloud &c) { c.FSegCount = 3; } },
        { "steepness", [](TRevisionCloud &c) { c.FSteepness = 40; } },
        { "inverted", [](TRevisionCloud &c) { c.FInverted = true; } },
        { "line width (the box grows by the pen)",
            [](TRevisionCloud &c) { c.SetLineWidthMM(40); } },
        { "arcs changed from outside", [](TRevisionCloud &c) { c.aBzPoints[1].X += 1; }, false },
        { "nothing", [](TRevisionCloud &) {} },
    };
    for (const Case &k : cases) {
        auto c = cloud(square);
        c->BuildCloudPoints();
        c->Draw(canvas, false, false, false, false, false, false);
        k.change(*c);
        c->BuildCloudPoints();
        auto fresh = cloud(square);
        // A changed input goes into the fresh cloud before its first build, so both clouds must
        // agree. The altered arc point is no input: there the fresh cloud stays as it was, and the
        // rebuild has to discard the foreign value.
        if (k.ofTheInput)
            k.change(*fresh);
        fresh->BuildCloudPoints();
        EXPECT_EQ(c->aBzPoints, fresh->aBzPoints) << k.name;
        EXPECT_EQ(c->HelpPoints, fresh->HelpPoints) << k.name;
    }
}

TEST_F(CloudGeometry, ShortEdgesGetOneArcEachOnTheOutside)
{
    for (bool reversed : { false, true }) {
        QList<QPointF> corners = square;
        if (reversed)
            std::reverse(corners.begin(), corners.end());
        auto c = cloud(corners, 1);
        c->BuildCloudPoints();
        ASSERT_EQ(c->aBzPoints.size(), 13) << "one arc per edge";
        for (int j = 0; j < 4; ++j) {
            // An arc has its start at 3j, its control point at 3j + 1 and its end at 3j + 2. The
            // margin of 0.1 keeps a control point lying on the square's edge from counting as
            // outside.
            const TMyPoint &ctl = c->aBzPoints[3 * j + 1];
            const bool outside = ctl.X < -0.1 || ctl.X > 4.1 || ctl.Y < -0.1 || ctl.Y > 4.1;
            EXPECT_TRUE(outside) << "reversed " << reversed << " arc " << j;
        }
        // Inverted: every control point on the other side of its chord.
        auto inv = cloud(corners, 1);
        inv->FInverted = true;
        inv->BuildCloudPoints();
        for (int j = 0; j < 4; ++j) {
            const TMyPoint &t0 = c->aBzPoints[3 * j], &t1 = c->aBzPoints[3 * j + 2];
            const double mx = (double(t0.X) + t1.X) / 2, my = (double(t0.Y) + t1.Y) / 2;
            // Twice the chord's midpoint minus the control point is its reflection: 1 above the
            // midpoint becomes 1 below it.
            EXPECT_NEAR(inv->aBzPoints[3 * j + 1].X, 2 * mx - c->aBzPoints[3 * j + 1].X, 1e-5);
            EXPECT_NEAR(inv->aBzPoints[3 * j + 1].Y, 2 * my - c->aBzPoints[3 * j + 1].Y, 1e-5);
        }
    }
}

TEST_F(CloudGeometry, SteepnessSetsTheControlPointsDistance)
{
    for (int steepness : { 0, 100 }) {
        auto c = cloud(square, 1);
        c->FSteepness = steepness;
        c->BuildCloudPoints();
        for (int j = 0; j < 4; ++j) {
            const TMyPoint &t0 = c->aBzPoints[3 * j], &ctl = c->aBzPoints[3 * j + 1],
                           &t1 = c->aBzPoints[3 * j + 2];
            const TMyPoint m = MyPoint((t0.X + t1.X) / 2, (t0.Y + t1.Y) / 2);
            // The distance is half the chord times the steepness in percent: a chord of 4 gives 2
            // at 100. At 0 the control point falls on the midpoint and the arc is flat.
            EXPECT_NEAR(PointDistance(m, ctl), PointDistance(t0, t1) / 2 * steepness / 100, 1e-5);
        }
    }
}

// Step counts of any size and boxes of size 0 give a bounded cloud at once.
TEST_F(CloudGeometry, DegenerateStepCountsAndBoxes)
{
    struct Case
    {
        const char *what;
        QList<QPointF> corners;
        int steps;
        int maxPoints;
    };
    // One start point plus three per arc on four edges, with room for two arcs per edge beyond
    // MaxCloudArcsPerEdge. The largest int as a step count has to stay within this.
    const int capped = 1 + 3 * 4 * (MaxCloudArcsPerEdge + 2);
    const Case cases[] = {
        { "step count 0", square, 0, 13 },
        { "negative step count", square, -3, 13 },
        { "2^31 - 1", square, std::numeric_limits<int>::max(), capped },
        { "box of size 0", { { 2, 2 }, { 2, 2 }, { 2, 2 } }, 7, 10 },
        { "one point", { { 1, 1 } }, 7, 0 },
    };
    for (const Case &c : cases) {
        auto s = cloud(c.corners, c.steps);
        s->BuildCloudPoints();
        EXPECT_LE(s->aBzPoints.size(), c.maxPoints) << c.what;
        // A step count out of range is limited while building, without writing the limited value
        // back to the shape.
        EXPECT_EQ(s->FSegCount, c.steps) << c.what << ": the stored value stays";
        const TMyPoint tl = s->GetTopLeft(), rb = s->GetRightBottom();
        EXPECT_TRUE(std::isfinite(tl.X) && std::isfinite(rb.Y)) << c.what;
        EXPECT_NO_THROW(s->Draw(canvas, true, true, false, false, false, false)) << c.what;
        EXPECT_NO_THROW(hits(*s, MyPoint(2, 2))) << c.what;
    }
    auto zero = cloud(square, 0);
    zero->BuildCloudPoints();
    auto one = cloud(square, 1);
    one->BuildCloudPoints();
    EXPECT_EQ(zero->aBzPoints, one->aBzPoints) << "a step count below 1 acts as 1";
}

TEST_F(CloudGeometry, CreatingByRectangleAndCircle)
{
    auto c = cloud({ { 1, 1 } });
    c->RefCreatingMode = 1;
    // Point 0 stays as the fixed corner and (3, 4) is the one opposite. The fifth point repeats
    // the first and closes the rectangle.
    c->UpdateCreatingPoints(MyPoint(3, 4));
    const QList<QPointF> want = { { 1, 1 }, { 3, 1 }, { 3, 4 }, { 1, 4 }, { 1, 1 } };
    ASSERT_EQ(c->Points.size(), 5);
    for (int i = 0; i < 5; ++i)
        expectNear(c->Points[i], want[i].x(), want[i].y(), QStringLiteral("corner %1").arg(i));

    auto round = cloud({ { 5, 5 } });
    round->RefCreatingMode = 2;
    // The centre is set here as well as in Points[0], which the call overwrites with the top of
    // the circle, (5, 0). The mouse is (3, 4) away from the centre, so the radius is 5.
    round->FScaleTemp = MySPoint(5, 5);
    round->UpdateCreatingPoints(MyPoint(8, 9));
    ASSERT_EQ(round->Points.size(), 11);
    expectNear(round->Points[0], 5, 0, QStringLiteral("top"));
    expectNear(round->Points[10], 5, 0, QStringLiteral("closing"), 1e-4);
    for (const TMyPoint &p : round->Points)
        EXPECT_NEAR(PointDistance(p, MyPoint(5, 5)), 5, 1e-4);
}

} // namespace
