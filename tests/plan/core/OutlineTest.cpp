/*
 * Checks the outlines computed on both sides of a polyline, with expected coordinates worked out
 * by hand. CalcParallelOutline and CalcParallelOutlineS must agree on the same cases and give one
 * point per corner, while CalcOffsetOutline gives two points per segment and can place the input
 * line on either side or in the centre. The tables run through straight lines, right angles and
 * closed shapes, and the helpers build the point lists and compare them within a tolerance.
 * Separate tests fix what empty input does to the outputs, which differs between the two families.
 */
#include "plan/core/Outline.h"

#include <gtest/gtest.h>

using namespace plan;

namespace {

TArrMyPoint points(std::initializer_list<std::pair<float, float>> xy)
{
    TArrMyPoint result;
    for (const auto &[x, y] : xy)
        result.append(MyPoint(x, y));
    return result;
}

TArrMySPoint spoints(std::initializer_list<std::pair<float, float>> xy)
{
    TArrMySPoint result;
    for (const auto &[x, y] : xy)
        result.append(MySPoint(x, y));
    return result;
}

// Works for both point types because it reads only X and Y; other fields, such as Moveable, are
// not compared.
template <typename P>
void expectPoints(const QList<P> &actual, const TArrMySPoint &expected, const char *what)
{
    // A size mismatch leaves only this helper, before the loop could index past the shorter list;
    // the calling test carries on with its next check.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        // The tolerance covers float rounding and expected values written to five decimals, such
        // as 0.70711 for half the square root of 2.
        EXPECT_NEAR(actual[i].X, expected[i].X, 1e-4) << what << " point " << i;
        EXPECT_NEAR(actual[i].Y, expected[i].Y, 1e-4) << what << " point " << i;
    }
}

} // namespace

TEST(ParallelOutline, CasesOfBothOutlines)
{
    struct Case
    {
        const char *name;
        TArrMyPoint points;
        TArrDouble widths;
        bool closeOutline;
        // Left is the side (dy, -dx) of the direction of travel: a segment towards +x has its left
        // outline at smaller y, one towards +y at larger x.
        TArrMySPoint left, right;
    };
    // A corner is where the two neighbouring offset lines meet. In "widths per segment" the first
    // segment is offset by 1 and the second by 2, so the left lines y = -1 and x = 10 + 2 meet at
    // (12, -1) and the right ones at (8, 1). With closeOutline the square yields four corners,
    // starting at the second input point. Without it there are five points: the first stays square
    // to its segment at (0, -1), yet the last is still mitred to (-1, -1), because the input ends
    // where it began.
    const Case cases[] = {
        { "single segment uses the first width", points({ { 0, 0 }, { 10, 0 } }), { 1, 5 }, false,
            spoints({ { 0, -1 }, { 10, -1 } }), spoints({ { 0, 1 }, { 10, 1 } }) },
        { "open right angle", points({ { 0, 0 }, { 10, 0 }, { 10, 10 } }), { 1, 1, 1 }, false,
            spoints({ { 0, -1 }, { 11, -1 }, { 11, 10 } }),
            spoints({ { 0, 1 }, { 9, 1 }, { 9, 10 } }) },
        { "collinear vertical", points({ { 0, 0 }, { 0, 5 }, { 0, 10 } }), { 1, 1, 1 }, false,
            spoints({ { 1, 0 }, { 1, 5 }, { 1, 10 } }),
            spoints({ { -1, 0 }, { -1, 5 }, { -1, 10 } }) },
        { "collinear horizontal", points({ { 0, 0 }, { 5, 0 }, { 10, 0 } }), { 1, 1, 1 }, false,
            spoints({ { 0, -1 }, { 5, -1 }, { 10, -1 } }),
            spoints({ { 0, 1 }, { 5, 1 }, { 10, 1 } }) },
        { "collinear slanted", points({ { 0, 0 }, { 5, 5 }, { 10, 10 } }), { 1, 1, 1 }, false,
            spoints({ { 0.70711f, -0.70711f }, { 5.70711f, 4.29289f }, { 10.70711f, 9.29289f } }),
            spoints({ { -0.70711f, 0.70711f }, { 4.29289f, 5.70711f }, { 9.29289f, 10.70711f } }) },
        { "closed square with closing",
            points({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 0 } }), { 1, 1, 1, 1, 1 },
            true, spoints({ { 11, -1 }, { 11, 11 }, { -1, 11 }, { -1, -1 } }),
            spoints({ { 9, 1 }, { 9, 9 }, { 1, 9 }, { 1, 1 } }) },
        { "closed square without closing",
            points({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 0 } }), { 1, 1, 1, 1, 1 },
            false, spoints({ { 0, -1 }, { 11, -1 }, { 11, 11 }, { -1, 11 }, { -1, -1 } }),
            spoints({ { 0, 1 }, { 9, 1 }, { 9, 9 }, { 1, 9 }, { 1, 1 } }) },
        { "widths per segment", points({ { 0, 0 }, { 10, 0 }, { 10, 10 } }), { 1, 1, 2 }, false,
            spoints({ { 0, -1 }, { 12, -1 }, { 12, 10 } }),
            spoints({ { 0, 1 }, { 8, 1 }, { 8, 10 } }) },
    };
    for (const Case &c : cases) {
        // The stray point in left must disappear, which shows that the outputs are replaced and
        // not appended to.
        TArrMyPoint left = points({ { 99, 99 } }), right;
        CalcParallelOutline(c.points, c.widths, left, right, c.closeOutline);
        expectPoints(left, c.left, c.name);
        expectPoints(right, c.right, c.name);

        // The same case runs through the variant for bare points, which must give the same
        // coordinates.
        TArrMySPoint bare, leftS, rightS;
        for (const TMyPoint &p : c.points)
            bare.append(MyPointToSPoint(p));
        CalcParallelOutlineS(bare, c.widths, leftS, rightS, c.closeOutline);
        expectPoints(leftS, c.left, c.name);
        expectPoints(rightS, c.right, c.name);
    }
}

TEST(ParallelOutline, EmptyInputEmptiesTheOutputs)
{
    // Both outputs start filled, so the test would notice if empty input returned early without
    // clearing them.
    TArrMyPoint left = points({ { 1, 1 } }), right = points({ { 2, 2 } });
    CalcParallelOutline({}, {}, left, right, false);
    EXPECT_TRUE(left.isEmpty());
    EXPECT_TRUE(right.isEmpty());
}

// Covers where the two sides lie for each input mode, how corners are joined, and when the two
// ends of the line are joined as well.
TEST(OffsetOutline, SidesPerModeAndJoins)
{
    struct Case
    {
        const char *name;
        TArrMySPoint points;
        TMakeParLinesInputMode mode;
        TArrMySPoint a, b;
    };
    // The sides lie two widths apart in all modes: with width 1 they are at y = -1 and 1 for the
    // centre line, 0 and 2 for the upper line, -2 and 0 for the lower line. Corners appear twice,
    // as the end of one segment and the start of the next. A gap of 0.05 between the ends is below
    // half the first width, 0.5, so the first and last points of side A both move to (-1, -1);
    // with a gap of 2 they stay at (0, -1) and (-1, 2).
    const Case cases[] = {
        { "centre line, one segment", spoints({ { 0, 0 }, { 10, 0 } }),
            TMakeParLinesInputMode::imCenterLine, spoints({ { 0, -1 }, { 10, -1 } }),
            spoints({ { 0, 1 }, { 10, 1 } }) },
        { "upper line: side A on the reference", spoints({ { 0, 0 }, { 10, 0 } }),
            TMakeParLinesInputMode::imUpperLine, spoints({ { 0, 0 }, { 10, 0 } }),
            spoints({ { 0, 2 }, { 10, 2 } }) },
        { "lower line: side B on the reference", spoints({ { 0, 0 }, { 10, 0 } }),
            TMakeParLinesInputMode::imLowerLine, spoints({ { 0, -2 }, { 10, -2 } }),
            spoints({ { 0, 0 }, { 10, 0 } }) },
        { "right angle, corners closed", spoints({ { 0, 0 }, { 10, 0 }, { 10, 10 } }),
            TMakeParLinesInputMode::imCenterLine,
            spoints({ { 0, -1 }, { 11, -1 }, { 11, -1 }, { 11, 10 } }),
            spoints({ { 0, 1 }, { 9, 1 }, { 9, 1 }, { 9, 10 } }) },
        { "upper line, right angle", spoints({ { 0, 0 }, { 10, 0 }, { 10, 10 } }),
            TMakeParLinesInputMode::imUpperLine,
            spoints({ { 0, 0 }, { 10, 0 }, { 10, 0 }, { 10, 10 } }),
            spoints({ { 0, 2 }, { 8, 2 }, { 8, 2 }, { 8, 10 } }) },
        { "ends closer than half the first width count as closed",
            spoints({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 0.05f } }),
            TMakeParLinesInputMode::imCenterLine,
            spoints({ { -1, -1 }, { 11, -1 }, { 11, -1 }, { 11, 11 }, { 11, 11 }, { -1, 11 },
                { -1, 11 }, { -1, -1 } }),
            spoints({ { 1, 1 }, { 9, 1 }, { 9, 1 }, { 9, 9 }, { 9, 9 }, { 1, 9 }, { 1, 9 },
                { 1, 1 } }) },
        { "ends farther apart stay open",
            spoints({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 2 } }),
            TMakeParLinesInputMode::imCenterLine,
            spoints({ { 0, -1 }, { 11, -1 }, { 11, -1 }, { 11, 11 }, { 11, 11 }, { -1, 11 },
                { -1, 11 }, { -1, 2 } }),
            spoints({ { 0, 1 }, { 9, 1 }, { 9, 1 }, { 9, 9 }, { 9, 9 }, { 1, 9 }, { 1, 9 },
                { 1, 2 } }) },
        { "three points are never joined across the ends",
            spoints({ { 0, 0 }, { 10, 0 }, { 0, 0.1f } }), TMakeParLinesInputMode::imCenterLine, {},
            {} },
    };
    for (const Case &c : cases) {
        TArrDouble widths(c.points.size(), 1.0);
        TArrMySPoint a, b;
        CalcOffsetOutline(c.points, widths, c.mode, a, b);
        // Two points per segment: three input points make two segments and so four output points.
        // The assertion also guards the direct access to a[0] below.
        ASSERT_EQ(a.size(), 2 * (c.points.size() - 1)) << c.name;
        ASSERT_EQ(b.size(), a.size()) << c.name;
        // An empty expected side marks the three-point case. Its ends are only 0.1 apart, yet the
        // start must stay at (0, -1), one width square to the first segment.
        if (c.a.isEmpty()) {
            // Only the start of the first segment is checked: no closing join moved it.
            EXPECT_NEAR(a[0].X, 0, 1e-4) << c.name;
            EXPECT_NEAR(a[0].Y, -1, 1e-4) << c.name;
            continue;
        }
        expectPoints(a, c.a, c.name);
        expectPoints(b, c.b, c.name);
    }
}

// Unlike CalcParallelOutline, which clears its outputs on empty input, this function must keep
// what the caller passed in.
TEST(OffsetOutline, EmptyInputLeavesTheOutputsAlone)
{
    TArrMySPoint a = spoints({ { 1, 1 } }), b = spoints({ { 2, 2 } });
    CalcOffsetOutline({}, {}, TMakeParLinesInputMode::imCenterLine, a, b);
    EXPECT_EQ(a, spoints({ { 1, 1 } }));
    EXPECT_EQ(b, spoints({ { 2, 2 } }));
}

TEST(OffsetOutline, ExtendedOffsetLineReachesBeyondTheSegment)
{
    double x1, y1, x2, y2;
    // The result runs from -10 to 10, one segment length to either side of the start point, so it
    // does not pass the segment's end.
    ExtendedOffsetLine(0, 0, 10, 0, 1, 0, x1, y1, x2, y2); // horizontal: around the start
    EXPECT_NEAR(y1, -1, 1e-9);
    EXPECT_NEAR(y2, -1, 1e-9);
    EXPECT_EQ(x1, -10);
    EXPECT_EQ(x2, 10);
    ExtendedOffsetLine(0, 0, 0, 10, 1, 0, x1, y1, x2, y2); // vertical
    // Exact equality is asked for here: a vertical input must give a truly vertical line, reaching
    // past both ends of the segment.
    EXPECT_EQ(x1, x2);
    EXPECT_LT(y1, 0);
    EXPECT_GT(y2, 10);
    ExtendedOffsetLine(0, 0, 10, 10, 1, 0, x1, y1, x2, y2); // slanted: on the offset line
    // Equal rise and run mean that the result keeps the 45 degree slope of the input.
    EXPECT_NEAR(y2 - y1, x2 - x1, 1e-9);
    EXPECT_LT(x1, 0);
}
