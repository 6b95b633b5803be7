#include "plan/core/MyPoint.h"

#include <QRectF>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace plan;

TEST(MyPoint, PixelsRoundHalvesToEven)
{
    struct Case
    {
        float x, y;
        QPoint expected;
    };
    const Case cases[] = {
        { 10.5f, 11.5f, QPoint(10, 12) },
        { -0.5f, 0.49f, QPoint(0, 0) },
        { 2.5f, 3.5f, QPoint(2, 4) },
        { -2.5f, -1.5f, QPoint(-2, -2) },
        { 7.51f, -7.51f, QPoint(8, -8) },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MyPointToPoint(MyPoint(c.x, c.y)), c.expected) << c.x << "," << c.y;
        EXPECT_EQ(RoundPoint(c.x, c.y), c.expected) << c.x << "," << c.y;
    }
}

TEST(MyPoint, ConstructorsGiveMoveableStraightPointsAndPixelsGiveZeroes)
{
    TMyPoint expected;
    expected.X = 1.5f;
    expected.Y = -2;
    expected.Moveable = true;
    EXPECT_EQ(MyPoint(1.5f, -2), expected);
    EXPECT_EQ(MyPointFromSPoint(MySPoint(1.5f, -2)), expected);

    TMyPoint marked = expected;
    marked.Selected = true;
    marked.PTType = 3;
    marked.Tag = 9;
    marked.bulge = 0.5;
    EXPECT_EQ(MyPointToSPoint(marked), MySPoint(1.5f, -2));

    // From pixels nothing is moveable or selected.
    TMyPoint fromPixel;
    fromPixel.X = 4;
    fromPixel.Y = 7;
    EXPECT_EQ(PointToMyPoint(QPoint(4, 7)), fromPixel);

    EXPECT_EQ(ScaleInfoEntryFromPoint(marked), ScaleInfoEntry(1.5, -2, 0, 0));
    EXPECT_EQ(ScaleInfoEntry(1, 2, 3, 4).YDiff, 4);
}

TEST(MyPoint, GrownArraysHoldZeroPoints)
{
    TArrMyPoint points(2);
    points.resize(4);
    EXPECT_EQ(points[3], TMyPoint {});
    EXPECT_FALSE(points[3].Moveable);
}

// A polygon wholly inside the band skips the clipping; its pixels must be exactly what
// the clipping gives. A non-finite point is dropped by the clipping and sends the
// polygon through it, so appending one gives the clipped result to compare with.
TEST(MyPoint, PixelPolygonInsideTheBandMatchesTheClippedResult)
{
    const QRectF band = PixelBand(QSize(100, 80));
    const double l = band.left(), r = band.right(), t = band.top(), b = band.bottom();
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char *name;
        QList<QPointF> points;
    };
    const Case cases[] = {
        { "inside", { QPointF(10.4, 10.6), QPointF(50.5, 12.5), QPointF(30, 70.49) } },
        { "hexagon", { QPointF(60, 40), QPointF(55, 48.66), QPointF(45, 48.66), QPointF(40, 40),
                         QPointF(45, 31.34), QPointF(55, 31.34) } },
        { "on the band edges", { QPointF(l, t), QPointF(r, t), QPointF(r, b), QPointF(l, b) } },
        { "crossing left", { QPointF(l - 10, 0), QPointF(10, -5), QPointF(10, 5) } },
        { "crossing right", { QPointF(r + 10, 0), QPointF(10, -5), QPointF(10, 5) } },
        { "crossing top", { QPointF(0, t - 10), QPointF(-5, 10), QPointF(5, 10) } },
        { "crossing bottom", { QPointF(0, b + 10), QPointF(-5, 10), QPointF(5, 10) } },
        { "huge", { QPointF(-1e15, -1e15), QPointF(1e15, -1e15), QPointF(0, 1e15) } },
        { "outside", { QPointF(r + 1, 0), QPointF(r + 2, 0), QPointF(r + 1, 1) } },
        { "single point", { QPointF(3, 4) } },
        { "empty", {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPointF> forced = c.points;
        forced.append(QPointF(nan, 1));
        EXPECT_EQ(PixelPolygon(c.points, band), PixelPolygon(forced, band));
    }

    // Inside the band the pixels are the rounded points themselves, in order.
    EXPECT_EQ(PixelPolygon(cases[0].points, band),
        (QList<QPoint> { QPoint(10, 11), QPoint(50, 12), QPoint(30, 70) }));
    // Non-finite points are left out wherever they stand.
    EXPECT_EQ(PixelPolygon({ QPointF(inf, 0), QPointF(1, 2), QPointF(nan, nan), QPointF(3, 4),
                               QPointF(5, -inf), QPointF(6, 7) },
                  band),
        (QList<QPoint> { QPoint(1, 2), QPoint(3, 4), QPoint(6, 7) }));
    // Just outside an edge is cut back onto it.
    const QList<QPoint> cut
        = PixelPolygon({ QPointF(r + 0.75, 0), QPointF(10, -5), QPointF(10, 5) }, band);
    ASSERT_EQ(cut.size(), 4);
    for (const QPoint &p : cut)
        EXPECT_LE(p.x(), r);
}
