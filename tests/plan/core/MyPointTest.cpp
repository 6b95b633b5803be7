#include "plan/core/MyPoint.h"

#include <gtest/gtest.h>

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
