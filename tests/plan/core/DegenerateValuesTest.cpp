// Far, huge and non-finite values through the plan's pixel and geometry routines: none of
// them raises, each gives a defined result, and what lies in view keeps its place.
#include "plan/core/GeometricOps.h"
#include "plan/core/MyPoint.h"
#include "plan/core/PlanGraphics.h"

#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cmath>
#include <limits>

using namespace plan;

namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr int Max = MaxPixelCoordinate;

// An enhanced metafile header with the given bounds and an end record.
QByteArray emfWithBounds(
    std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    // A header record of 108 bytes and an end record of 20. Fields not set below stay zero.
    QByteArray bytes(108 + 20, '\0');
    // Writes little-endian, as the format wants, whatever the byte order of the machine.
    auto put = [&](int at, std::int32_t v) { qToLittleEndian(v, bytes.data() + at); };
    put(0, 1);
    put(4, 108);
    put(8, left);
    put(12, top);
    put(16, right);
    put(20, bottom);
    bytes.replace(40, 4, " EMF");
    put(44, 0x10000);
    // The header states the length of the whole file and, next to it, the number of records, two.
    // Both must follow if a record is added.
    put(48, bytes.size());
    put(52, 2);
    put(108, 14); // EMR_EOF
    put(112, 20);
    return bytes;
}

} // namespace

TEST(DegenerateValues, PixelPointsSaturateAndNeverRaise)
{
    struct Case
    {
        float x, y;
        QPoint expected;
    };
    // The first three rows lie beyond a 32-bit integer, and NaN becomes 0 while its partner still
    // rounds, 7.5 to 8. In the last row floats are 8 apart, so the literal is already 134217000
    // before any rounding.
    const Case cases[] = {
        { 3e9f, 5, QPoint(Max, 5) },
        { -3e9f, 5, QPoint(-Max, 5) },
        { 1e7f * 1000, -3e38f, QPoint(Max, -Max) },
        { Inf, -Inf, QPoint(Max, -Max) },
        { NaN, 7.5f, QPoint(0, 8) },
        { float(Max) - 0.5f, 0, QPoint(Max, 0) }, // rounds up to the limit itself
        { 134217000.5f, -134217000.5f, QPoint(134217000, -134217000) },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RoundPoint(c.x, c.y), c.expected) << c.x << "," << c.y;
        EXPECT_EQ(MyPointToPoint(MyPoint(c.x, c.y)), c.expected) << c.x << "," << c.y;
    }
    // Size does not matter here: 3e38 is still a finite float. One coordinate that is not finite
    // is enough to refuse the point.
    EXPECT_TRUE(IsDrawable(MyPoint(3e38f, -3e38f)));
    EXPECT_FALSE(IsDrawable(MyPoint(NaN, 0)));
    EXPECT_FALSE(IsDrawable(MyPoint(0, Inf)));
}

TEST(DegenerateValues, PolygonAreaOfFarAndNonFinitePoints)
{
    struct Case
    {
        const char *name;
        TArrMyPoint points;
        double expected;
    };
    // The huge square expects the product of the float's own value, since 1e18f is not exactly
    // 1e18.
    const Case cases[] = {
        { "square", { MyPoint(0, 0), MyPoint(1, 0), MyPoint(1, 1), MyPoint(0, 1) }, 1 },
        { "a NaN corner counts the sum as 0", { MyPoint(0, 0), MyPoint(NaN, 0), MyPoint(1, 1) },
            0 },
        { "huge square: its exact area",
            { MyPoint(0, 0), MyPoint(1e18f, 0), MyPoint(1e18f, 1e18f), MyPoint(0, 1e18f) },
            double(1e18f) * double(1e18f) },
        { "infinite corner: Inf times 0 makes the sum NaN, counted as 0",
            { MyPoint(0, 0), MyPoint(Inf, 0), MyPoint(Inf, 1) }, 0 },
        { "infinite area", { MyPoint(Inf, 0), MyPoint(-Inf, 1), MyPoint(0, -Inf) },
            std::numeric_limits<double>::infinity() },
    };
    // An exact comparison. NaN equals nothing, not even itself, so an area of NaN would fail each
    // row.
    for (const Case &c : cases)
        EXPECT_EQ(PolygonArea(c.points), c.expected) << c.name;
}

TEST(DegenerateValues, PointNearArcWithExtremeInput)
{
    platform::canvas::TRecordingCanvas canvas;
    struct Case
    {
        const char *name;
        QPoint p1, p2, p;
        double bulge;
        bool near;
    };
    // A chord from lo to hi is 4294967295 long, twice what an int holds, so a plain int difference
    // of its ends would overflow.
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    const Case cases[] = {
        { "NaN bulge", { 0, 0 }, { 100, 0 }, { 50, -50 }, std::nan(""), false },
        { "infinite bulge", { 0, 0 }, { 100, 0 }, { 50, -50 }, HUGE_VAL, false },
        { "chord across the whole integer range", { lo, 0 }, { hi, 0 }, { 0, 0 }, 1, false },
        { "first end of a far chord", { lo, lo }, { hi, hi }, { 5, 5 }, 0.5, false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsPointNearArc(canvas, c.p1, c.p2, c.p, c.bulge, 3), c.near) << c.name;
    // A radius beyond any view: answered (the arc is then the saturated one), not raised.
    EXPECT_NO_THROW(IsPointNearArc(canvas, { 0, 0 }, { 100, 0 }, { 50, 0 }, 1e-12, 3));
    // Twice this tolerance is 4000000000, beyond an int. Only the absence of an exception is
    // checked, not the answer.
    EXPECT_NO_THROW(IsPointNearArc(canvas, { 0, 0 }, { 100, 0 }, { 50, 0 }, 1, 2000000000));
}

// Every point of a circle's arc lies within the tolerance of the flattened arc; a point a
// pixel beyond the tolerance does not.
TEST(DegenerateValues, PointNearArcFindsEveryPointOnTheArc)
{
    platform::canvas::TRecordingCanvas canvas;
    for (const int radius : { 50, 200, 1000 }) {
        // Chord along the X axis, bulge 1: the upper half circle around (radius, 0).
        const QPoint p1(0, 0), p2(2 * radius, 0);
        int missed = 0, falseHits = 0, tested = 0;
        // Leaves out steps 0 and 187, the two ends of the arc, and so tests 186 points for each
        // radius.
        for (int step = 1; step < 187; ++step) {
            const double a = M_PI * step / 187;
            // The point at distance r from the centre (radius, 0) in direction a. The minus sign
            // turns it upwards, since pixel rows count down.
            const auto at = [&](double r) {
                return QPoint(
                    int(std::lround(radius + r * std::cos(a))), int(std::lround(-r * std::sin(a))));
            };
            ++tested;
            missed += !IsPointNearArc(canvas, p1, p2, at(radius), 1, 3);
            // Rounding to whole pixels moves a point by at most 0.71, so one 4.5 away stays at
            // least 3.79 from the circle, clearly past the tolerance of 3.
            falseHits += IsPointNearArc(canvas, p1, p2, at(radius + 4.5), 1, 3);
            falseHits += IsPointNearArc(canvas, p1, p2, at(radius - 4.5), 1, 3);
        }
        // Counting first gives one message for a radius instead of one for each point.
        EXPECT_EQ(missed, 0) << "radius " << radius << " of " << tested;
        EXPECT_EQ(falseHits, 0) << "radius " << radius;
        // The lower half is not part of the arc.
        EXPECT_FALSE(IsPointNearArc(canvas, p1, p2, QPoint(radius, radius), 1, 3));
    }
}

TEST(DegenerateValues, SegmentsClipToTheBandAndKeepTheirDirection)
{
    const QRectF band = PixelBand(QSize(100, 100));
    struct Case
    {
        const char *name;
        double x1, y1, x2, y2;
        bool kept;
    };
    // The far rows have ends that no int holds but cross the view, so they must be kept. The
    // infinite one is refused although its other end lies in view.
    const Case cases[] = {
        { "inside", 10, 10, 90, 20, true },
        { "far on both sides", -1e30, 50, 1e30, 50, true },
        { "far diagonal through the view", -1e12, -1e12, 1e12, 1e12, true },
        { "steep far line", 50 - 1e-3, -1e15, 50 + 1e-3, 1e15, true },
        { "far away", 1e12, 1e12, 2e12, 1e12, false },
        { "not finite", 0, 0, std::nan(""), 5, false },
        { "infinite", -HUGE_VAL, 50, 50, 50, false },
    };
    for (const Case &c : cases) {
        // The clipping moves the ends in place, so it gets copies; the originals are needed for
        // the direction below.
        double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        ASSERT_EQ(ClipSegmentToBand(x1, y1, x2, y2, band), c.kept) << c.name;
        if (!c.kept)
            continue;
        // The slack of 1e-6 allows for rounding in the computed ends.
        EXPECT_TRUE(band.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(QPointF(x1, y1))) << c.name;
        EXPECT_TRUE(band.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(QPointF(x2, y2))) << c.name;
        // Same direction: the cross product with the original direction stays ~0.
        const double dx = c.x2 - c.x1, dy = c.y2 - c.y1;
        const double cross = (x2 - x1) * dy - (y2 - y1) * dx;
        // Dividing the cross product by both lengths gives the sine of the angle between the
        // lines, so the limit means a turn of at most 1e-9 at any length.
        EXPECT_LE(std::fabs(cross), 1e-9 * std::hypot(dx, dy) * std::hypot(x2 - x1, y2 - y1))
            << c.name;
        // The cross product is also 0 for a segment turned round; the sign of the dot product
        // rules that out.
        EXPECT_GE((x2 - x1) * dx + (y2 - y1) * dy, 0) << c.name;
    }

    // The pixels of the far diagonal in view are the diagonal's own.
    const QList<QList<QPoint>> runs
        = PixelPolylines({ QPointF(-1e12, -1e12), QPointF(1e12, 1e12) }, band);
    ASSERT_EQ(runs.size(), 1);
    const QList<QPoint> &run = runs.first();
    ASSERT_EQ(run.size(), 2);
    EXPECT_EQ(run[0].x(), run[0].y());
    EXPECT_EQ(run[1].x(), run[1].y());
    // The ends lie outside the view on both sides, so the visible part of the diagonal is
    // complete.
    EXPECT_LT(run[0].x(), 0);
    EXPECT_GT(run[1].x(), 100);
}

TEST(DegenerateValues, PixelPolylinesBreakAtGapsAndPolygonsClip)
{
    const QRectF band = PixelBand(QSize(100, 100));
    const double far = 1e15, nan = std::nan("");
    // The NaN point ends the first run after (10, 0). The second leaves the band on the way to x =
    // 1e15. The segment from there to (1e15, 40) lies wholly outside and leaves a gap, so the way
    // back to (40, 40) starts a third run.
    const QList<QList<QPoint>> runs
        = PixelPolylines({ QPointF(0, 0), QPointF(10, 0), QPointF(nan, 3), QPointF(20, 20),
                             QPointF(30, 20), QPointF(far, 20), QPointF(far, 40), QPointF(40, 40) },
            band);
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0], (QList<QPoint> { QPoint(0, 0), QPoint(10, 0) }));
    EXPECT_EQ(runs[1].mid(0, 2), (QList<QPoint> { QPoint(20, 20), QPoint(30, 20) }));
    // Where the run leaves the band depends on the band's width, so only the row of that point is
    // checked.
    EXPECT_EQ(runs[1].last().y(), 20);
    EXPECT_EQ(runs[2].last(), QPoint(40, 40));
    EXPECT_EQ(runs[2].first().y(), 40);

    // A huge triangle around the view keeps the view inside it.
    const QList<QPoint> polygon
        = PixelPolygon({ QPointF(-far, -far), QPointF(far, -far), QPointF(0, far) }, band);
    ASSERT_GE(polygon.size(), 3);
    for (const QPoint &p : polygon) {
        EXPECT_LE(std::abs(p.x()), Max);
        EXPECT_LE(std::abs(p.y()), Max);
    }
    // No edge of the triangle crosses the view, yet the clipped outline must still enclose it, or
    // a filled shape would vanish when seen from inside.
    EXPECT_TRUE(QPolygon(polygon).containsPoint(QPoint(50, 50), Qt::OddEvenFill));
    EXPECT_TRUE(
        PixelPolygon({ QPointF(far, far), QPointF(2 * far, far), QPointF(far, 2 * far) }, band)
            .isEmpty());
}

// Bounds anywhere in the 32-bit range give a picture size within the stand-in's limits.
TEST(DegenerateValues, MetafileWithExtremeBounds)
{
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    struct Case
    {
        std::int32_t left, top, right, bottom;
        int width, height;
    };
    // Both bounds count, so 0 to 19 gives 20. From lo to hi that is 4294967296, which would wrap
    // to 0 in 32 bits, but the limit of 8192 is expected. Bounds in reverse order give 0. From -1
    // to hi - 1 is 2147483648, just one more than an int holds.
    const Case cases[] = {
        { lo, lo, hi, hi, 8192, 8192 },
        { hi, hi, lo, lo, 0, 0 },
        { 0, 0, hi, 19, 8192, 20 },
        { -1, lo, hi - 1, 0, 8192, 8192 },
    };
    for (const Case &c : cases) {
        TMetafile metafile;
        metafile.LoadFromBytes(emfWithBounds(c.left, c.top, c.right, c.bottom));
        EXPECT_EQ(metafile.Width(), c.width) << c.left << " " << c.right;
        EXPECT_EQ(metafile.Height(), c.height) << c.top << " " << c.bottom;
    }
}
