#include "platform/canvas/Region.h"
#include "platform/canvas/Bitmap.h"

#include <gtest/gtest.h>

#include <QPolygonF>
#include <QRandomGenerator>

using namespace platform::canvas;

namespace {

// Whether the centre of pixel (x, y) lies inside the triangle (0,0)-(n,0)-(0,n): below the
// diagonal x + y = n, worked out with the centre's half pixel.
bool inCornerTriangle(std::int64_t n, int x, int y)
{
    return x >= 0 && y >= 0 && 2 * std::int64_t(x) + 1 + 2 * std::int64_t(y) + 1 < 2 * n;
}

} // namespace

// A triangle with sides of a million pixels: point tests anywhere on it, exact and at once,
// and filling it on a small canvas paints exactly the pixels whose centres it holds.
TEST(Regions, MillionPixelTriangleIsExactEverywhere)
{
    constexpr int n = 1000000;
    const TRegion triangle = TRegion::CreatePolygonRgn(
        { QPoint(0, 0), QPoint(n, 0), QPoint(0, n) }, TFillMode::fmAlternate);
    const QPoint probes[] = { { 0, 0 }, { n - 2, 0 }, { n - 1, 0 }, { 499999, 499998 },
        { 499999, 500000 }, { -1, 5 }, { 5, -1 }, { 0, n - 2 }, { 0, n - 1 }, { 0, n } };
    for (const QPoint &p : probes)
        EXPECT_EQ(triangle.PtInRegion(p.x(), p.y()), inCornerTriangle(n, p.x(), p.y()))
            << p.x() << "," << p.y();
    EXPECT_TRUE(triangle.PtInRegion(499999, 499999));
    EXPECT_FALSE(triangle.PtInRegion(499999, 500000)) << "a centre on the edge lies outside";
    EXPECT_FALSE(triangle.IsEmpty());
    // The last row and column whose centres lie inside: x + y <= n - 2.
    EXPECT_EQ(triangle.BoundingBox(), Rect(0, 0, n - 1, n - 1));

    // Filled through the canvas, a window of it near the far corner.
    TBitmap bitmap(64, 64);
    TCanvas &canvas = bitmap.Canvas();
    canvas.Brush().Color = clBlack;
    TRegion moved = triangle;
    moved.Offset(-(n - 40), -20);
    canvas.FillRgn(moved);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool expected = inCornerTriangle(n, x + n - 40, y + 20);
            ASSERT_EQ(canvas.Pixel(x, y) == clBlack, expected) << x << "," << y;
            ASSERT_EQ(moved.PtInRegion(x, y), expected) << x << "," << y;
        }
    }
}

// Polygons combined with rectangles and each other agree pixel for pixel with the same
// combination worked out from the point tests of the parts.
TEST(Regions, CombinationsAgreeWithTheirParts)
{
    QRandomGenerator random(2024);
    const TRegionCombine modes[] = { TRegionCombine::RGN_AND, TRegionCombine::RGN_OR,
        TRegionCombine::RGN_XOR, TRegionCombine::RGN_DIFF, TRegionCombine::RGN_COPY };
    for (int round = 0; round < 40; ++round) {
        QList<QPoint> star;
        for (int i = 0; i < 7; ++i)
            star << QPoint(random.bounded(-5, 45), random.bounded(-5, 45));
        const TFillMode fill = round % 2 ? TFillMode::fmWinding : TFillMode::fmAlternate;
        const TRegion a = TRegion::CreatePolygonRgn(star, fill);
        const TRegion b = TRegion::CreateRectRgn(random.bounded(0, 20), random.bounded(0, 20),
            random.bounded(20, 40), random.bounded(20, 40));
        for (const TRegionCombine mode : modes) {
            TRegion c;
            c.CombineRgn(a, b, mode);
            TBitmap bitmap(40, 40);
            bitmap.Canvas().Brush().Color = clBlack;
            bitmap.Canvas().FillRgn(c);
            int pixels = 0;
            for (int y = 0; y < 40; ++y) {
                for (int x = 0; x < 40; ++x) {
                    const bool inA = a.PtInRegion(x, y), inB = b.PtInRegion(x, y);
                    const bool expected = mode == TRegionCombine::RGN_AND ? inA && inB
                        : mode == TRegionCombine::RGN_OR                  ? inA || inB
                        : mode == TRegionCombine::RGN_XOR                 ? inA != inB
                        : mode == TRegionCombine::RGN_DIFF                ? inA && !inB
                                                                          : inA;
                    ASSERT_EQ(c.PtInRegion(x, y), expected) << round << " " << int(mode);
                    ASSERT_EQ(bitmap.Canvas().Pixel(x, y) == clBlack, expected)
                        << "round " << round << " mode " << int(mode) << " at " << x << "," << y;
                    pixels += expected;
                }
            }
            EXPECT_EQ(c.ToQRegion(QRect(0, 0, 40, 40)).isEmpty(), pixels == 0);
        }
    }
}

// Pixel sets (rectangles and unions of them, shifted, also far out) give exactly their
// pixels inside the asked rectangle, as the row-by-row walk of their combination does.
TEST(Regions, PixelSetsGiveTheirPixelsWithinTheAskedRectangle)
{
    QRandomGenerator random(77);
    for (int round = 0; round < 300; ++round) {
        QRegion pixels;
        const int parts = 1 + int(random.bounded(4));
        for (int i = 0; i < parts; ++i)
            pixels += QRect(random.bounded(-30, 60), random.bounded(-30, 60), random.bounded(1, 50),
                random.bounded(1, 50));
        TRegion region(pixels);
        const int dx = round % 7 == 0 ? 2000000000 : random.bounded(-20, 20);
        const int dy = round % 11 == 0 ? -2000000000 : random.bounded(-20, 20);
        region.Offset(dx, dy);
        if (round % 5 == 0)
            region.Offset(-dx, -dy);
        // The same pixels as a combination, which the rows always work out.
        TRegion walked;
        walked.CombineRgn(region, region, TRegionCombine::RGN_OR);
        const QRect within(random.bounded(-40, 40), random.bounded(-40, 40), random.bounded(0, 90),
            random.bounded(0, 90));
        const QRegion got = region.ToQRegion(within);
        const QRegion rows = walked.ToQRegion(within);
        for (int y = within.top() - 1; y <= within.bottom() + 1; ++y)
            for (int x = within.left() - 1; x <= within.right() + 1; ++x) {
                const bool expected = within.contains(x, y) && region.PtInRegion(x, y);
                ASSERT_EQ(got.contains(QPoint(x, y)), expected) << "round " << round << " at " << x << "," << y;
                ASSERT_EQ(rows.contains(QPoint(x, y)), expected) << "round " << round << " at " << x << "," << y;
            }
    }
}

// The polygon test agrees with Qt's own even-odd and winding rules where no pixel centre
// lies on an edge (odd coordinates times two never meet the half pixels).
TEST(Regions, PolygonPixelsFollowTheFillRules)
{
    const QList<QPoint> pentagram
        = { QPoint(20, 2), QPoint(32, 38), QPoint(2, 14), QPoint(38, 14), QPoint(8, 38) };
    for (const TFillMode mode : { TFillMode::fmAlternate, TFillMode::fmWinding }) {
        const TRegion region = TRegion::CreatePolygonRgn(pentagram, mode);
        QPolygonF outline;
        for (const QPoint &p : pentagram)
            outline << QPointF(p);
        const Qt::FillRule rule = mode == TFillMode::fmWinding ? Qt::WindingFill : Qt::OddEvenFill;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                const QPointF centre(x + 0.5, y + 0.5);
                EXPECT_EQ(region.PtInRegion(x, y), outline.containsPoint(centre, rule))
                    << int(mode) << " at " << x << "," << y;
            }
        }
        // The middle pentagon is inside only under the winding rule.
        EXPECT_EQ(region.PtInRegion(20, 20), mode == TFillMode::fmWinding);
    }
}

// Clipping to a region far larger than the canvas costs what the canvas costs.
TEST(Regions, ClippingToAHugeRegionWorksOnTheCanvasOnly)
{
    TBitmap bitmap(50, 50);
    TCanvas &canvas = bitmap.Canvas();
    const TRegion huge
        = TRegion::CreatePolygonRgn({ QPoint(-2000000000, -2000000000),
                                        QPoint(2000000000, -2000000000), QPoint(0, 2000000000) },
            TFillMode::fmAlternate);
    canvas.SelectClipRgn(&huge);
    canvas.Brush().Color = clBlack;
    canvas.FillRect(Rect(0, 0, 50, 50));
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(canvas.Pixel(x, y), clBlack) << x << "," << y;
    EXPECT_TRUE(huge.PtInRegion(0, 1999999000)); // 500 px below the apex
    EXPECT_TRUE(huge.PtInRegion(499, 1999999000));
    EXPECT_FALSE(huge.PtInRegion(501, 1999999000));
    EXPECT_FALSE(huge.PtInRegion(1999999990, 1999999990));
}
