/*
 * Tables of inputs and expected results pin the number helpers, with one assertion per row so a
 * failure names its input. Round sends ties to the even neighbour, MulDiv sends them away from
 * zero, and the two must not share a rounding rule. Results that do not fit raise EConvertError in
 * Round and Trunc, but come back as -1 from MulDiv.
 */
#include "platform/rtl/MathUtils.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform::rtl;

TEST(MathUtils, RoundGoesHalfToEven)
{
    struct Case
    {
        double value;
        std::int64_t expected;
    };
    // 0.49999999999999994 is the largest double below 0.5. Adding 0.5 and rounding down would give
    // 1, because the sum itself rounds up to 1.0.
    const Case cases[] = {
        { 0.5, 0 },
        { 1.5, 2 },
        { 2.5, 2 },
        { 3.5, 4 },
        { -0.5, 0 },
        { -1.5, -2 },
        { -2.5, -2 },
        { 0.49999999999999994, 0 },
        { 1.4999999, 1 },
        { 1.5000001, 2 },
        { -1.5000001, -2 },
        { -0.4, 0 },
        { 0.0, 0 },
        { 4503599627370495.5, 4503599627370496 }, // 2^52 - 0.5: last doubles with halves
        { 4503599627370494.5, 4503599627370494 },
        { 9007199254740993.0, 9007199254740992 }, // not representable, already integral
        { -9223372036854775808.0, std::numeric_limits<std::int64_t>::min() },
        { 1e18 + 0.5, 1000000000000000000 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(Round(c.value), c.expected) << "Round(" << c.value << ")";
}

TEST(MathUtils, TruncAndFracKeepTheSign)
{
    EXPECT_EQ(Trunc(2.9), 2);
    EXPECT_EQ(Trunc(-2.9), -2);
    EXPECT_DOUBLE_EQ(Frac(-2.25), -0.25);
    EXPECT_EQ(Floor(-2.1), -3);
    EXPECT_EQ(Ceil(-2.1), -2);
}

TEST(MathUtils, ValuesOutsideTheIntegerRangeRaise)
{
    // 2^63 is one above the largest 64-bit integer and raises, while -2^63 still fits and is
    // accepted by Round above.
    for (double v : { 9223372036854775808.0, -9.3e18, 1e300,
             std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() }) {
        EXPECT_THROW(Round(v), EConvertError) << v;
        EXPECT_THROW(Trunc(v), EConvertError) << v;
    }
}

TEST(MathUtils, MulDivRoundsHalfAwayFromZero)
{
    struct Case
    {
        int a, b, c, expected;
    };
    const Case cases[] = {
        { 10, 96, 72, 13 }, // 13.33
        { 9, 96, 72, 12 },
        { 3, 1, 2, 2 }, // 1.5 -> 2
        { 5, 1, 2, 3 }, // 2.5 -> 3, not 2
        { -5, 1, 2, -3 },
        { 5, -1, 2, -3 },
        { -5, -1, -2, -3 },
        { 5, 1, -2, -3 },
        { 1, 1, 3, 0 },
        { 2, 1, 3, 1 },
        { 2147483647, 2, 2, 2147483647 }, // 64-bit intermediate
        { 65536, 65536, 65536, 65536 },
        { 7, 3, 0, -1 },
        { 2147483647, 2, 1, -1 }, // overflow
        { -2147483647 - 1, 1, 1, -2147483647 - 1 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected)
            << "MulDiv(" << c.a << ", " << c.b << ", " << c.c << ")";
}

TEST(MathUtils, SameValueToleratesRoundingNoise)
{
    EXPECT_TRUE(SameValue(0.1 + 0.2, 0.3));
    EXPECT_FALSE(SameValue(1.0, 1.0001));
    EXPECT_TRUE(SameValue(1.0, 1.0001, 0.001));
    // The two values lie about a million apart, so the default tolerance has to grow with their
    // size.
    EXPECT_TRUE(SameValue(1e20, 1e20 * (1 + 1e-14)));
}
