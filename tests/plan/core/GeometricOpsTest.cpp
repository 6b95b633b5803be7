/*
 * Exercises the plane geometry helpers: angles, rotation, offsets, intersections, projection,
 * polygon measures, curve and arc points, hit tests near lines and arcs, and a text splitter. Y
 * grows downwards, so words such as left, above and clockwise refer to the screen. Where many
 * inputs follow one rule, a local Case table holds them and the loop prints the failing row. The
 * degenerate inputs, such as equal points, parallel lines, a bulge of 0 or no steps, have fixed
 * results, and code that calls these helpers may depend on them.
 */
#include "plan/core/GeometricOps.h"

#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>

using namespace plan;

namespace {

TMyPoint P(float x, float y)
{
    return MyPoint(x, y);
}

} // namespace

TEST(Geometry, LineAngleCoversTheFourDirections)
{
    struct Case
    {
        double x2, y2, angle;
    };
    // Results lie from 0 up to 360, so the direction (0, -1) gives 270 and not -90. Two equal
    // points have no direction and give 0.
    const Case cases[] = { { 1, 0, 0 }, { 0, 1, 90 }, { -1, 0, 180 }, { 0, -1, 270 }, { 0, 0, 0 },
        { 1, 1, 45 }, { -1, 1, 135 }, { -1, -1, 225 }, { 1, -1, 315 } };
    for (const Case &c : cases)
        EXPECT_NEAR(LineAngle(0, 0, c.x2, c.y2), c.angle, 1e-9) << c.x2 << "," << c.y2;
    EXPECT_NEAR(PointAngle(P(0, 0), P(0, -1)), 270, 1e-9);
    // The angle at the vertex B between the legs to A and to C.
    EXPECT_NEAR(AngleBetweenLines(P(10, 0), P(0, 0), P(0, 10), P(0, 0)), 270, 1e-9);
}

TEST(Geometry, RotationIsClockwiseOnTheScreen)
{
    double x, y;
    RotatePoint(10, 0, 0, 0, 90, x, y);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, 10, 1e-12); // +X turns to +Y, i.e. downwards
    double x2, y2;
    RotateCoords(3, 4, 1, 1, 33, x, y);
    RotatePoint(3, 4, 1, 1, 33, x2, y2);
    // Both rotation functions must return exactly the same values, so these two checks allow no
    // tolerance.
    EXPECT_EQ(x, x2);
    EXPECT_EQ(y, y2);

    TMyPoint start = P(1, 1);
    start.Tag = 5;
    double dx, dy;
    // An angle of 90 degrees leads upwards here, from y = 1 to y = -1, whereas RotatePoint turns
    // +X downwards for the same angle. The two conventions must not be mixed.
    const TMyPoint moved = PointAtAngleDelta(start, 2, 90, false, dx, dy);
    EXPECT_NEAR(moved.X, 1, 1e-6);
    EXPECT_NEAR(moved.Y, -1, 1e-6);
    EXPECT_EQ(moved.Tag, 5); // a copy of the point
    EXPECT_NEAR(dy, -2, 1e-6);
}

TEST(Geometry, PointsAlongAndAcrossALine)
{
    // The distance counts from the first point and is not limited to the segment, so 15 lies
    // beyond the end at 10 and -5 lies before the start.
    EXPECT_EQ(PointAlongLine(P(0, 0), P(10, 0), 15).X, 15);
    EXPECT_EQ(PointAlongLine(P(0, 0), P(10, 0), -5).X, -5);
    TMyPoint same = P(3, 3);
    same.Tag = 7;
    // Equal points give no direction to move in, so the start comes back unchanged.
    EXPECT_EQ(PointAlongLine(same, P(3, 3), 5), same);
    EXPECT_EQ(SPointAlongLine(MySPoint(0, 0), MySPoint(0, 4), 1), MySPoint(0, 1));

    TMyPoint r;
    // The perpendicular is raised at the second point, (10, 0), and not at the first.
    PerpendicularPoint(P(0, 0), P(10, 0), 2, r, true);
    EXPECT_EQ(MyPointToSPoint(r), MySPoint(10, 2)); // right of a rightward line is below
    PerpendicularPoint(P(0, 0), P(10, 0), 2, r, false);
    EXPECT_EQ(MyPointToSPoint(r), MySPoint(10, -2));
    // The points at 5 and 3 are 2 apart. A distance equal to the limit already counts as farther,
    // while a limit of 2.5 is not reached.
    EXPECT_TRUE(IsFartherThan(P(0, 0), P(5, 0), P(3, 0), 2));
    EXPECT_FALSE(IsFartherThan(P(0, 0), P(5, 0), P(3, 0), 2.5));
}

TEST(Geometry, OffsetLineAloneInFourDirections)
{
    // Side 0 moves by -distance along the normal of the folded angle, any other side by
    // +distance; directions that differ by 180 degrees share one normal.
    struct Case
    {
        double x1, y1, x2, y2;
        int side;
        double ex1, ey1, ex2, ey2;
    };
    // The vertical rows with side 0 both end at x = 1, whether the line runs down or up, while the
    // horizontal pair moves to y = -1 and y = 1. The last two rows show that 1 and -1 alike mean
    // the opposite of side 0.
    const Case cases[] = {
        { 0, 0, 10, 0, 0, 0, -1, 10, -1 },
        { 10, 0, 0, 0, 0, 10, 1, 0, 1 },
        { 0, 0, 0, 10, 0, 1, 0, 1, 10 },
        { 0, 10, 0, 0, 0, 1, 10, 1, 0 },
        { 0, 0, 10, 0, 1, 0, 1, 10, 1 },
        { 0, 0, 0, 10, -1, -1, 0, -1, 10 },
    };
    for (const Case &c : cases) {
        double x1, y1, x2, y2;
        OffsetLine(c.x1, c.y1, c.x2, c.y2, 1, c.side, x1, y1, x2, y2);
        // Several rows differ only in direction or side, so the message has to carry both to
        // identify the failing one.
        const std::string where = "(" + std::to_string(c.x1) + "," + std::to_string(c.y1) + ")-("
            + std::to_string(c.x2) + "," + std::to_string(c.y2) + ") side "
            + std::to_string(c.side);
        EXPECT_NEAR(x1, c.ex1, 1e-9) << where;
        EXPECT_NEAR(y1, c.ey1, 1e-9) << where;
        EXPECT_NEAR(x2, c.ex2, 1e-9) << where;
        EXPECT_NEAR(y2, c.ey2, 1e-9) << where;
    }
}

// OffsetLine alone does not keep to one side when a line is reversed. AdjustOffsetSide turns the
// side -1 into the value that makes OffsetLine go left of the direction of travel, so its result
// is passed straight on. On the diagonal a distance of 1 splits into sqrt(0.5) for each axis.
TEST(Geometry, AdjustedOffsetIsAlwaysTheLeftSide)
{
    struct Case
    {
        double x1, y1, x2, y2, ex, ey; // expected offset of the first point
    };
    const Case cases[] = {
        { 0, 0, 10, 0, 0, -1 }, // rightwards: above
        { 10, 0, 0, 0, 10, 1 }, // leftwards: below
        { 0, 0, 0, 10, 1, 0 }, // downwards: to the right on the screen
        { 0, 10, 0, 0, -1, 10 }, // upwards: to the left
        { 0, 0, 10, 10, std::sqrt(0.5), -std::sqrt(0.5) },
        { 10, 10, 0, 0, 10 - std::sqrt(0.5), 10 + std::sqrt(0.5) },
    };
    for (const Case &c : cases) {
        double x1, y1, x2, y2;
        OffsetLine(c.x1, c.y1, c.x2, c.y2, 1, AdjustOffsetSide(-1, c.x1, c.y1, c.x2, c.y2), x1, y1,
            x2, y2);
        EXPECT_NEAR(x1, c.ex, 1e-9) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
        EXPECT_NEAR(y1, c.ey, 1e-9) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    }
    // Sides other than -1, here 5 and 0, come back unchanged.
    EXPECT_EQ(AdjustOffsetSide(5, 0, 0, 0, 1), 5);
    EXPECT_EQ(AdjustOffsetSide(0, 0, 1, 0, 0), 0);
}

TEST(Geometry, LineIntersectionReportsParallelLines)
{
    double x, y;
    bool parallel;
    // The inputs are treated as endless lines through two points each, and here they meet at (10,
    // 0).
    LineIntersection(0, 0, 10, 0, 0, 10, 10, 0, x, y, parallel);
    EXPECT_FALSE(parallel);
    EXPECT_NEAR(x, 10, 1e-9);
    EXPECT_NEAR(y, 0, 1e-9);

    // 0.001 degrees apart counts as parallel: the first line's second point.
    const double slope = std::tan(0.001 * M_PI / 180);
    LineIntersection(0, 0, 10, 0, 0, 1, 10, 1 + 10 * slope, x, y, parallel);
    EXPECT_TRUE(parallel);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 0);

    // Two vertical lines on the same x are a case of their own: the flag stays false and the
    // result is the first point of the second line.
    LineIntersection(5, 0, 5, 10, 5, 20, 5, 30, x, y, parallel);
    EXPECT_FALSE(parallel);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 20);

    LineIntersection(1, 1, 1, 1, 0, 5, 10, 5, x, y, parallel); // a line of one point
    EXPECT_TRUE(parallel);
}

// Runs the plain yes or no test and the variant that also returns the point over the same rows, so
// the two cannot drift apart. An end lying on the other segment counts as a hit, but segments on
// one common line do not, even where they overlap, as from x = 5 to x = 10 in the fourth row.
TEST(Geometry, SegmentsTouchingCountCollinearDoNot)
{
    struct Case
    {
        const char *name;
        double ax, ay, bx, by, cx, cy, dx, dy;
        bool intersect;
    };
    const Case cases[] = {
        { "crossing", 0, 0, 10, 10, 0, 10, 10, 0, true },
        { "T-junction", 0, 0, 10, 0, 5, 0, 5, 5, true },
        { "shared end", 0, 0, 10, 0, 10, 0, 10, 10, true },
        { "collinear overlap", 0, 0, 10, 0, 5, 0, 15, 0, false },
        { "apart", 0, 0, 10, 0, 0, 1, 10, 2, false },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SegmentsIntersect(c.ax, c.ay, c.bx, c.by, c.cx, c.cy, c.dx, c.dy), c.intersect)
            << c.name;
        // Left uninitialised on purpose of the check below: without a hit the function itself has
        // to write 0 into both. A caller must look at the return value, because (0, 0) can also be
        // a real crossing.
        double x, y;
        EXPECT_EQ(SegmentIntersectionXY(c.ax, c.ay, c.bx, c.by, c.cx, c.cy, c.dx, c.dy, x, y),
            c.intersect)
            << c.name;
        if (!c.intersect) {
            EXPECT_EQ(x, 0) << c.name;
            EXPECT_EQ(y, 0) << c.name;
        }
    }
    double x, y;
    ASSERT_TRUE(SegmentIntersection(P(0, 0), P(10, 10), P(0, 10), P(10, 0), x, y));
    EXPECT_NEAR(x, 5, 1e-9);
    EXPECT_NEAR(y, 5, 1e-9);
}

TEST(Geometry, ProjectionOntoALine)
{
    double x, y;
    // The perpendicular from (10, 0) onto the diagonal meets it at (5, 5).
    ProjectPointOnLine(0, 0, 10, 10, 10, 0, x, y);
    EXPECT_NEAR(x, 5, 1e-9);
    EXPECT_NEAR(y, 5, 1e-9);
    // A line of two equal points has no direction: its point is the foot.
    ProjectPointOnLine(3, 4, 3, 4, 10, 0, x, y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
}

// The order right, down, left is clockwise only because Y grows downwards. The area is the same
// for both directions, so it cannot be used to tell them apart.
TEST(Geometry, PolygonOrientationAndArea)
{
    const TArrMyPoint square = { P(0, 0), P(1, 0), P(1, 1), P(0, 1) };
    const TArrMyPoint reversed = { P(0, 1), P(1, 1), P(1, 0), P(0, 0) };
    EXPECT_TRUE(IsClockwise(square));
    EXPECT_FALSE(IsClockwise(reversed));
    // Too few points still give an answer: no points count as not clockwise, two points as
    // clockwise.
    EXPECT_FALSE(IsClockwise({}));
    EXPECT_TRUE(IsClockwise({ P(1, 1), P(2, 2) })); // degenerate
    EXPECT_EQ(PolygonArea(square), 1);
    EXPECT_EQ(PolygonArea(reversed), 1);
    EXPECT_EQ(PolygonArea({}), 0);
    EXPECT_NEAR(PolygonArea({ P(0, 0), P(3, 0), P(0, 1) }), 1.5, 1e-12);
}

TEST(Geometry, CircumCentreFallsBackToTheFirstPoint)
{
    // In a right-angled triangle the centre is the middle of the longest side, here from (2, 0) to
    // (0, 2), which is (1, 1).
    const TMyPoint c = CircumCenter(P(0, 0), P(2, 0), P(0, 2));
    EXPECT_NEAR(c.X, 1, 1e-5);
    EXPECT_NEAR(c.Y, 1, 1e-5);
    const TMyPoint collinear = CircumCenter(P(1, 1), P(2, 2), P(4, 4));
    EXPECT_EQ(MyPointToSPoint(collinear), MySPoint(1, 1));
    // The first two points are about 0.000014 apart, which is treated as one point, so no circle
    // is determined.
    const TMyPoint close = CircumCenter(P(0, 0), P(0.00001f, 0.00001f), P(0, 2));
    EXPECT_EQ(MyPointToSPoint(close), MySPoint(0, 0));
}

// The last argument is a percentage from 0 to 100. At 50 the four points weigh 1, 3, 3 and 1
// eighths: x = (30 + 10) / 8 = 5 and y = (30 + 30) / 8 = 7.5.
TEST(Geometry, BezierPointAtBothEndsAndMiddle)
{
    EXPECT_EQ(BezierPoint(0, 0, 0, 10, 10, 10, 10, 0, 0), MySPoint(0, 0));
    EXPECT_EQ(BezierPoint(0, 0, 0, 10, 10, 10, 10, 0, 100), MySPoint(10, 0));
    EXPECT_EQ(BezierPoint(0, 0, 0, 10, 10, 10, 10, 0, 50), MySPoint(5, 7.5f));
}

TEST(Geometry, BuildCurvedPointsDoublesThePoints)
{
    TArrMyPoint target;
    // Two points have no inner corner to round, so they are copied as they are.
    BuildCurvedPoints({ P(0, 0), P(10, 10) }, target);
    ASSERT_EQ(target.size(), 2);
    EXPECT_EQ(MyPointToSPoint(target[1]), MySPoint(10, 10));
    EXPECT_FALSE(target[1].Moveable); // only X and Y are taken over

    BuildCurvedPoints({ P(0, 0), P(10, 0), P(10, 10) }, target);
    // From three points on, n points become 2n - 1: the two ends stay and each inner corner
    // supplies its own slot and the ones beside it. Here Q is (7.5, 2.5), Q1 is (3.75, 1.25) and
    // Q2 is (8.75, 6.25).
    ASSERT_EQ(target.size(), 5);
    EXPECT_EQ(MyPointToSPoint(target[0]), MySPoint(0, 0));
    EXPECT_EQ(MyPointToSPoint(target[4]), MySPoint(10, 10));
    // Q = midpoint of (5, 5) and the corner; Q1 and Q2 halfway to the neighbours.
    EXPECT_NEAR(target[2].X, 7.5, 1e-5);
    EXPECT_NEAR(target[2].Y, 2.5, 1e-5);
    EXPECT_NEAR(target[1].X, 3.75, 1e-5);
    EXPECT_NEAR(target[3].Y, 6.25, 1e-5);
}

TEST(Geometry, BuildCurvedPointsAveragesASharedSlotEvenWhenItHoldsTheOrigin)
{
    // The first inner vertex puts exactly (0, 0) into slot 3; the second must still average
    // its point with it instead of taking the slot as empty.
    TArrMyPoint target;
    BuildCurvedPoints({ P(-2, -2), P(1, 1), P(0, 0), P(4, 0) }, target);
    ASSERT_EQ(target.size(), 7);
    // The second inner vertex (0, 0) has Q = (1.25, 0.25), and halfway to its neighbour (1, 1)
    // lies (1.125, 0.625). Averaged with the (0, 0) already in the slot, that gives (0.5625,
    // 0.3125).
    EXPECT_NEAR(target[3].X, 0.5625, 1e-5);
    EXPECT_NEAR(target[3].Y, 0.3125, 1e-5);
    EXPECT_NEAR(target[2].X, 0, 1e-6); // a real (0, 0) point stays
    EXPECT_NEAR(target[4].X, 1.25, 1e-5);
}

TEST(Geometry, BulgeArcsAgreeAndEndOnTheSecondPoint)
{
    struct Case
    {
        double bulge;
        double middleY; // the arc's middle point over the chord (0,0)-(100,0)
    };
    // The arc rises over the chord by the bulge times half the chord: 0.3 * 50 = 15. A positive
    // bulge goes towards -Y.
    const Case cases[] = { { 1, -50 }, { -1, 50 }, { 0.3, -15 }, { -0.3, 15 } };
    for (const Case &c : cases) {
        TMyPoint centre;
        double radius;
        ArcFromBulge(0, 0, 100, 0, c.bulge, centre, radius);
        EXPECT_NEAR(Distance(centre.X, centre.Y, 50, c.middleY), radius, 1e-3) << c.bulge;
        EXPECT_NEAR(Distance(centre.X, centre.Y, 100, 0), radius, 1e-3) << c.bulge;

        // The point already in the list shows that the function appends. After it come P1, the
        // four arc points and P2, hence 1 + 4 + 2.
        TArrMyPoint points = { P(-1, -1) };
        BulgeToPolyline(P(0, 0), P(100, 0), c.bulge, 4, points);
        ASSERT_EQ(points.size(), 1 + 4 + 2) << c.bulge;
        EXPECT_EQ(MyPointToSPoint(points[1]), MySPoint(0, 0));
        EXPECT_NEAR(points[3].X, 50, 1e-3) << c.bulge; // step 2 of 4: the middle
        EXPECT_NEAR(points[3].Y, c.middleY, 1e-3) << c.bulge;
        EXPECT_NEAR(points[5].X, 100, 1e-3) << c.bulge; // the last arc point lies on P2
        EXPECT_NEAR(points[5].Y, 0, 1e-3) << c.bulge;
        EXPECT_EQ(MyPointToSPoint(points[6]), MySPoint(100, 0));
        for (qsizetype i = 2; i < 6; ++i)
            EXPECT_NEAR(Distance(points[i].X, points[i].Y, centre.X, centre.Y), radius, 1e-3);
    }
    TMyPoint centre;
    // Starts at a value other than 0 so that the check proves the function resets it.
    double radius = 5;
    ArcFromBulge(0, 0, 100, 0, 0, centre, radius);
    EXPECT_EQ(radius, 0);
}

TEST(Geometry, BulgeToPolylineWithoutBulgeOrSteps)
{
    TArrMyPoint points;
    // A bulge of 0 is a straight line, so the 20 steps are ignored and just the two ends are
    // added.
    BulgeToPolyline(P(0, 0), P(10, 0), 0, 20, points);
    EXPECT_EQ(points, (TArrMyPoint { P(0, 0), P(10, 0) }));
    points.clear();
    // With a bulge but no steps nothing is added, not even the end points.
    BulgeToPolyline(P(0, 0), P(10, 0), 0.5, 0, points);
    EXPECT_TRUE(points.isEmpty());
}

TEST(Geometry, PointNearLineUsesPixelRectangles)
{
    struct Case
    {
        const char *name;
        QPoint p1, p2, p;
        int tolerance;
        bool near;
    };
    // The rectangles include their left and top edge but not the right and bottom one: around x =
    // 5 with tolerance 3, x = 2 is a hit and x = 8 is not. A slanted line needs both its grown box
    // and closeness to the line itself: (4, 5) is inside the box, but the line passes x = 4 at y =
    // 2.
    const Case cases[] = {
        { "vertical, within", { 5, 0 }, { 5, 10 }, { 2, 5 }, 3, true },
        { "vertical, right edge is outside", { 5, 0 }, { 5, 10 }, { 8, 5 }, 3, false },
        { "vertical, bottom end is outside", { 5, 0 }, { 5, 10 }, { 5, 10 }, 3, false },
        { "horizontal, within", { 0, 5 }, { 10, 5 }, { 3, 7 }, 3, true },
        { "horizontal, beside the end", { 0, 5 }, { 10, 5 }, { 11, 5 }, 3, false },
        { "slanted, box grown by 2 for tolerance 1", { 0, 0 }, { 10, 5 }, { -2, -1 }, 1, true },
        { "slanted, off the line", { 0, 0 }, { 10, 5 }, { 4, 5 }, 1, false },
        { "steep", { 0, 0 }, { 5, 10 }, { 3, 5 }, 1, true },
        { "steep, off the line", { 0, 0 }, { 5, 10 }, { 5, 5 }, 1, false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsPointNearLine(c.p1, c.p2, c.p, c.tolerance), c.near) << c.name;
}

TEST(Geometry, PointNearArcOnBothSidesOfTheChord)
{
    struct Case
    {
        double bulge;
        QPoint p;
        bool near;
    };
    // Chord (0,0)-(100,0): a positive bulge lies above (towards -Y), a negative one below.
    const Case cases[] = {
        { 1, { 50, -50 }, true }, { 1, { 50, 50 }, false },
        { 1, { 15, -35 }, true }, // on the circle, away from the middle
        { -1, { 50, 50 }, true }, { -1, { 50, -50 }, false }, { 0.3, { 50, -15 }, true },
        { 0.3, { 50, 15 }, false }, { -0.3, { 50, 15 }, true }, { -0.3, { 50, -15 }, false },
        { 0.3, { 50, -8 }, false }, // inside the arc, farther than the tolerance
    };
    platform::canvas::TRecordingCanvas canvas;
    for (const Case &c : cases) {
        EXPECT_EQ(IsPointNearArc(canvas, QPoint(0, 0), QPoint(100, 0), c.p, c.bulge, 4), c.near)
            << c.bulge << " at " << c.p.x() << "," << c.p.y();
        // One canvas serves all rows, so a path left open by one call would still be open in the
        // next.
        EXPECT_FALSE(canvas.InPath());
    }
    // Without a bulge there is no arc to be near, so even a point on the chord is no hit.
    EXPECT_FALSE(IsPointNearArc(canvas, QPoint(0, 0), QPoint(100, 0), QPoint(50, 0), 0, 4));
    // Nothing is painted while the arc is only measured.
    EXPECT_TRUE(canvas.CallsNamed(QStringLiteral("FillPath")).isEmpty());
    EXPECT_EQ(canvas.Pixel(50, 0), platform::canvas::clWhite);
}

TEST(Geometry, SplitTextParts)
{
    struct Case
    {
        QString text, separator;
        QStringList parts;
    };
    // Neighbouring separators and one at the end each leave a blank part, so "a;;b;" yields four.
    // A text that is nothing but the separator comes back whole, as does one shorter than it.
    const Case cases[] = {
        { "a;;b;", ";", { "a", "", "b", "" } },
        { "abc", ";", { "abc" } },
        { ";", ";", { ";" } },
        { "ab", "abc", { "ab" } },
        { "a--b", "--", { "a", "b" } },
        { "a;b", "", { "a;b" } },
        { "", ";", {} },
    };
    for (const Case &c : cases) {
        // The entry already present must survive, because SplitText adds to the list and does not
        // clear it.
        QStringList list { QStringLiteral("kept") };
        SplitText(c.text, c.separator, &list);
        EXPECT_EQ(list, QStringList { QStringLiteral("kept") } + c.parts)
            << qPrintable(c.text) << " / " << qPrintable(c.separator);
    }
    // Without a list nothing happens: no write through the missing list, no error.
    EXPECT_NO_THROW(SplitText(QStringLiteral("a;b"), QStringLiteral(";"), nullptr));
    EXPECT_NO_THROW(SplitText(QStringLiteral("abc"), QStringLiteral("abcd"), nullptr));
}
