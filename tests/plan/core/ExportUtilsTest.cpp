/*
 * Exercises the export item list: what its Add calls store, how an arc or an arrow head is broken
 * into line items, and how hatch lines are cut to a polygon. linesOf flattens a list into plain
 * coordinates and expectLines compares them in order, so both the sequence and the direction of
 * the lines are part of each expectation. The clipping cases sit in one table, gridCases, which is
 * run once at the origin and once moved far away. A case added there is therefore tested in both
 * places.
 */
#include "plan/core/ExportUtils.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plan;

namespace {

// Start and end of one segment, in drawing order. The tables below fill it by position, so
// reordering the fields would silently change their meaning.
struct Line
{
    float x1, y1, x2, y2;
};

// An item that is not a line fails the check but is still appended. The caller then sees a wrong
// count as well as the wrong type.
QList<Line> linesOf(const TExportUtils &list)
{
    QList<Line> lines;
    for (const TExportItem &item : list.ExportItems) {
        EXPECT_EQ(item.ItemType, epLine);
        lines.append(Line { item.P1.X, item.P1.Y, item.P2.X, item.P2.Y });
    }
    return lines;
}

void expectLines(const QList<Line> &actual, const QList<Line> &expected, const char *what)
{
    // The assertion leaves only this helper, not the calling test. It has to come first because
    // the loop indexes both lists with the size of one.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x1, expected[i].x1, 1e-4) << what << " line " << i;
        EXPECT_NEAR(actual[i].y1, expected[i].y1, 1e-4) << what << " line " << i;
        EXPECT_NEAR(actual[i].x2, expected[i].x2, 1e-4) << what << " line " << i;
        EXPECT_NEAR(actual[i].y2, expected[i].y2, 1e-4) << what << " line " << i;
    }
}

const tExpPointArray square = { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } };
// The apex (5, 0) has the smallest y, so a horizontal line at y = 0 meets this shape in a single
// point.
const tExpPointArray triangle = { { 0, 10 }, { 10, 10 }, { 5, 0 } };

} // namespace

TEST(ExportUtils, ItemsKeepTheirFields)
{
    TExportUtils list;
    list.AddCircle(1, 2, 3);
    list.AddFont(4, 5, QStringLiteral("Arial"), 0x0000FF, QStringLiteral("A\r\nB"), 30, 12);
    list.AddFillPoly(0, 0, 1, 0, 1, 1, 0, 1, 0x00FF00);
    ASSERT_EQ(list.ExportItems.size(), 3);
    EXPECT_EQ(list.ExportItems[0].ItemType, epCircle);
    EXPECT_EQ(list.ExportItems[0].Radius, 3);
    const TExportItem &text = list.ExportItems[1];
    EXPECT_EQ(text.ItemType, epText);
    EXPECT_EQ(text.P1, (TMyExPoint { 4, 5 }));
    // A text has no radius, and the field must read 0 instead of a value left over from the circle
    // added before it.
    EXPECT_EQ(text.Radius, 0);
    EXPECT_EQ(text.FColor, 0x0000FF);
    EXPECT_EQ(text.FText, QStringLiteral("A\r\nB"));
    EXPECT_EQ(text.Angle, 30);
    EXPECT_EQ(text.FFontHeight, 12);
    EXPECT_EQ(list.ExportItems[2].P3, (TMyExPoint { 1, 1 }));
    list.ClearItems();
    EXPECT_TRUE(list.ExportItems.isEmpty());
}

// AddLastMultiPolyPoint has no target argument: it looks at the last item and acts only if that is
// a multi polygon. Callers must therefore add all points before they add the next item.
TEST(ExportUtils, MultiPolygonPointsGoOnlyToATrailingMultiPolygon)
{
    TExportUtils list;
    list.AddLastMultiPolyPoint(1, 1); // empty list
    EXPECT_TRUE(list.ExportItems.isEmpty());
    list.AddMultiPoly(0x112233);
    list.AddLastMultiPolyPoint(1, 2);
    list.AddLastMultiPolyPoint(3, 4);
    list.AddLinie(0, 0, 1, 1);
    list.AddLastMultiPolyPoint(5, 6); // after a line: nothing
    ASSERT_EQ(list.ExportItems.size(), 2);
    EXPECT_EQ(list.ExportItems[0].MultiPoints, (tExpPointArray { { 1, 2 }, { 3, 4 } }));
    EXPECT_EQ(list.ExportItems[0].FColor, 0x112233);
    EXPECT_TRUE(list.ExportItems[1].MultiPoints.isEmpty());
}

TEST(ExportUtils, ArcAsLines)
{
    TExportUtils list;
    list.AddArc(10, 0, 0, 0, 90, 2);
    const float h = float(10 * std::sqrt(0.5));
    // Two steps of 45 degrees give three lines, because the arc begins with a line of no length at
    // its start point. The middle point is 10 * sqrt(0.5), about 7.07, in both coordinates.
    expectLines(linesOf(list), { { 10, 0, 10, 0 }, { 10, 0, h, h }, { h, h, 0, 10 } }, "two steps");
    list.ClearItems();
    list.AddArc(10, 0, 0, 0, 90, 0);
    EXPECT_TRUE(list.ExportItems.isEmpty());
}

TEST(ExportUtils, TriangleOutlineOfAnArrowHead)
{
    TExportUtils list;
    list.AddTriangle(0, 0, 10, 0, 0, 30, 4);
    const QList<Line> lines = linesOf(list);
    ASSERT_EQ(lines.size(), 3);
    // Without offset the tip is the end point; the wings lie 4 back towards the start.
    EXPECT_EQ(lines[0].x1, 10);
    EXPECT_EQ(lines[0].y1, 0);
    // With a half angle of 30 degrees and wings of length 4, the wing ends lie at x = 10 - 3.46 =
    // 6.54 and y = 2 or -2. The sign is left open by fabs, since only the symmetry of the two
    // wings matters.
    EXPECT_NEAR(lines[0].x2, 10 - 4 * std::cos(M_PI / 6), 1e-5);
    EXPECT_NEAR(std::fabs(lines[0].y2), 2, 1e-5);
    EXPECT_NEAR(lines[1].y2, -lines[0].y2, 1e-5);
    EXPECT_EQ(lines[2].x2, 10);

    list.ClearItems();
    list.AddTriangle(0, 0, 10, 0, 3, 30, 4);
    // The offset pulls the tip back along the line: 10 - 3 = 7.
    EXPECT_NEAR(list.ExportItems[0].P1.X, 7, 1e-5);
}

namespace {

// One clipping case. clipped lists the expected pieces in the order of lines, each keeping the
// direction of the line it was cut from.
struct GridCase
{
    const char *name;
    tExpPointArray boundary;
    QList<Line> lines;
    QList<Line> clipped;
};

// The rows fix the border rules: a line that meets the boundary in one point leaves nothing, while
// one lying along an edge is kept for the length of that edge. In the concave row the line y = 7
// meets the outline at x = 0, 4, 6 and 10, so it falls into the pieces 0 to 4 and 6 to 10 and the
// notch between them stays empty.
QList<GridCase> gridCases()
{
    return {
        { "horizontal line across a square", square, { { -5, 5, 15, 5 } }, { { 0, 5, 10, 5 } } },
        { "direction kept", square, { { 15, 5, -5, 5 } }, { { 10, 5, 0, 5 } } },
        { "outside line disappears beside a clipped one", square,
            { { -5, 5, 15, 5 }, { -5, 20, 15, 20 } }, { { 0, 5, 10, 5 } } },
        { "through two corners", square, { { -5, -5, 15, 15 } }, { { 0, 0, 10, 10 } } },
        { "through a triangle's apex", triangle, { { 5, -5, 5, 15 } }, { { 5, 0, 5, 10 } } },
        { "touching only the apex", triangle, { { -5, 0, 15, 0 } }, {} },
        { "lying on an edge", square, { { -5, 0, 15, 0 } }, { { 0, 0, 10, 0 } } },
        { "no line crosses: inside kept, outside dropped", square,
            { { 2, 5, 8, 5 }, { 20, 20, 30, 20 } }, { { 2, 5, 8, 5 } } },
        { "no line crosses, all outside", square, { { 20, 20, 30, 20 } }, {} },
        { "starting inside", square, { { 5, 5, 15, 5 } }, { { 5, 5, 10, 5 } } },
        { "starting on an edge", square, { { 0, 5, 15, 5 } }, { { 0, 5, 10, 5 } } },
        { "ending in a corner", square, { { -5, -5, 10, 10 } }, { { 0, 0, 10, 10 } } },
        { "in and out of a concave boundary",
            { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 6, 10 }, { 6, 4 }, { 4, 4 }, { 4, 10 },
                { 0, 10 } },
            { { -1, 7, 11, 7 } }, { { 0, 7, 4, 7 }, { 6, 7, 10, 7 } } },
    };
}

// The list is clipped in place, so the pieces are read back from the same object that took the
// uncut lines.
QList<Line> clip(const tExpPointArray &boundary, const QList<Line> &lines)
{
    TExportUtils list;
    for (const Line &l : lines)
        list.AddLinie(l.x1, l.y1, l.x2, l.y2);
    list.PatternGridSchnittfläche(boundary);
    return linesOf(list);
}

// The points are taken by value, so moving them leaves the shared constants and the case table
// untouched.
tExpPointArray shifted(tExpPointArray points, float dx, float dy)
{
    for (TMyExPoint &p : points)
        p = TMyExPoint { p.X + dx, p.Y + dy };
    return points;
}

QList<Line> shifted(QList<Line> lines, float dx, float dy)
{
    for (Line &l : lines)
        l = Line { l.x1 + dx, l.y1 + dy, l.x2 + dx, l.y2 + dy };
    return lines;
}

} // namespace

TEST(ExportUtils, GridLinesClippedToTheBoundary)
{
    for (const GridCase &c : gridCases())
        expectLines(clip(c.boundary, c.lines), c.clipped, c.name);
}

// Plans on survey grids lie about 5,000,000 m from the origin. Every coordinate here is a
// whole or half metre, which a float holds exactly there, so the clipped table must be the
// one at the origin, moved.
TEST(ExportUtils, GridClippingDoesNotDependOnWhereTheFigureLies)
{
    // Between 2^22 and 2^23 neighbouring floats are 0.5 apart. A case with a quarter metre in it
    // would be rounded by the shift and could no longer match its result at the origin.
    const float dx = 5e6f, dy = 5e6f;
    for (const GridCase &c : gridCases()) {
        const QList<Line> far = clip(shifted(c.boundary, dx, dy), shifted(c.lines, dx, dy));
        expectLines(shifted(far, -dx, -dy), c.clipped, c.name);
    }

    // A hatch raster of 81 lines each way over a triangle whose edges rise 2 in 1, so every
    // crossing falls on a whole or half metre.
    const tExpPointArray big = { { 0, 0 }, { 80, 0 }, { 40, 80 } };
    QList<Line> raster;
    for (int k = 0; k <= 80; ++k) {
        raster << Line { -10, float(k), 90, float(k) };
        raster << Line { float(k), -10, float(k), 90 };
    }
    const QList<Line> here = clip(big, raster);
    // The bottom edge's line is kept whole along it; the apex's and the corners' lines touch
    // only a point.
    ASSERT_EQ(here.size(), 80 + 79) << "inside pieces of each raster line";
    const QList<Line> far = clip(shifted(big, dx, dy), shifted(raster, dx, dy));
    // The result at the origin serves as the expectation here, so the two runs must agree piece by
    // piece and in the same order.
    expectLines(shifted(far, -dx, -dy), here, "raster over a triangle at 5e6");
}

TEST(ExportUtils, ClippingDropsItemsOfOtherKinds)
{
    TExportUtils list;
    list.AddCircle(5, 5, 1);
    list.AddLinie(-5, 5, 15, 5);
    list.AddFont(1, 1, QStringLiteral("Arial"), 0, QStringLiteral("x"), 0, 0);
    // Clipping rebuilds the list from its lines alone. A surviving circle or text would be caught
    // by the type check in linesOf.
    list.PatternGridSchnittfläche(square);
    expectLines(linesOf(list), { { 0, 5, 10, 5 } }, "mixed list");
}
