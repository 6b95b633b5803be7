#include "platform/canvas/PixelLine.h"
#include "platform/canvas/Bitmap.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cstdlib>
#include <limits>

using namespace platform::canvas;

namespace {

// The plain stepping that one-pixel lines have always followed: one step at a time from the
// start up to, not including, the end.
QList<QPoint> steppedPixels(int x, int y, int x2, int y2)
{
    QList<QPoint> pixels;
    const int dx = std::abs(x2 - x), dy = -std::abs(y2 - y);
    const int sx = x < x2 ? 1 : -1, sy = y < y2 ? 1 : -1;
    int err = dx + dy;
    while (x != x2 || y != y2) {
        pixels << QPoint(x, y);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return pixels;
}

QList<QPoint> allPixels(const TPixelLine &line)
{
    QList<QPoint> pixels;
    line.ForEach(0, line.Steps() - 1, [&](std::int64_t, QPoint p) { pixels << p; });
    return pixels;
}

// A white image with a black one-pixel pen.
struct Surface
{
    Surface(int w, int h)
        : Bitmap(w, h)
    {
        Bitmap.Canvas().Pen().Color = clBlack;
    }
    bool Painted(int x, int y) const { return Bitmap.Canvas().Pixel(x, y) != clWhite; }
    int PaintedCount() const
    {
        int n = 0;
        for (int y = 0; y < Bitmap.Height(); ++y)
            for (int x = 0; x < Bitmap.Width(); ++x)
                n += Painted(x, y);
        return n;
    }
    TBitmap Bitmap;
};

} // namespace

TEST(PixelLine, FollowsTheStepByStepLineInEveryOctant)
{
    for (int dx = -40; dx <= 40; ++dx) {
        for (int dy = -40; dy <= 40; ++dy) {
            const TPixelLine line(QPoint(3, -2), QPoint(3 + dx, -2 + dy));
            const QList<QPoint> expected = steppedPixels(3, -2, 3 + dx, -2 + dy);
            ASSERT_EQ(allPixels(line), expected) << "to (" << dx << ", " << dy << ")";
            for (std::int64_t k = 0; k < line.Steps(); k += 7)
                ASSERT_EQ(line.Pixel(k), expected[k]) << dx << ", " << dy << " step " << k;
        }
    }
}

TEST(PixelLine, StepsWithinARectangleAreExactlyThePixelsInIt)
{
    QRandomGenerator random(4711);
    for (int i = 0; i < 4000; ++i) {
        const QPoint a(random.bounded(-60, 60), random.bounded(-60, 60));
        const QPoint b(random.bounded(-60, 60), random.bounded(-60, 60));
        const QRect r(random.bounded(-30, 30), random.bounded(-30, 30), random.bounded(0, 40),
            random.bounded(0, 40));
        const TPixelLine line(a, b);
        std::int64_t first = 0, last = -1;
        bool any = false;
        for (std::int64_t k = 0; k < line.Steps(); ++k) {
            if (!r.contains(line.Pixel(k)))
                continue;
            if (!any)
                first = k;
            last = k;
            any = true;
        }
        const auto within = line.StepsWithin(r);
        const std::pair<std::int64_t, std::int64_t> expected
            = any ? std::pair { first, last } : std::pair<std::int64_t, std::int64_t> { 0, -1 };
        ASSERT_EQ(within, expected)
            << "line (" << a.x() << "," << a.y() << ")-(" << b.x() << "," << b.y() << ") rect "
            << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
}

TEST(PixelLine, ExtremeEndsStayExact)
{
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    const TPixelLine line(QPoint(lo, lo), QPoint(hi, hi - 7));
    EXPECT_EQ(line.Steps(), std::int64_t(hi) - lo);
    EXPECT_EQ(line.Pixel(0), QPoint(lo, lo));
    EXPECT_EQ(line.Pixel(line.Steps() - 1), QPoint(hi - 1, hi - 8));
    // It crosses the origin on the main diagonal's neighbour.
    const auto [first, last] = line.StepsWithin(QRect(-2, -2, 5, 5));
    ASSERT_LE(first, last);
    for (std::int64_t k = first; k <= last; ++k)
        EXPECT_LE(std::abs(line.Pixel(k).x() - line.Pixel(k).y()), 4);
}

// A line across a small image from a billion pixels on either side sets exactly its row,
// and dashed, exactly the pixels whose place in the whole line falls on a dash (18 on, 6
// off): the phase counts the pixels left of the image too.
TEST(CanvasFarLines, BillionPixelLineSetsOnlyItsVisibleRow)
{
    for (const bool dashed : { false, true }) {
        Surface s(100, 100);
        TCanvas &c = s.Bitmap.Canvas();
        c.Pen().Style = dashed ? TPenStyle::psDash : TPenStyle::psSolid;
        c.MoveTo(-1000000000, 10);
        c.LineTo(1000000000, 10);
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                const bool expected
                    = y == 10 && (!dashed || (std::int64_t(x) + 1000000000) % 24 < 18);
                ASSERT_EQ(s.Painted(x, y), expected)
                    << (dashed ? "dashed" : "solid") << " at " << x << "," << y;
            }
        }
    }
}

TEST(CanvasFarLines, LinesBeyondTwoToTheThirtyEnd)
{
    struct Case
    {
        QPoint From, To;
        int Painted; // pixels on the 64 x 64 image
    };
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    const Case cases[] = {
        { { lo, 5 }, { hi, 5 }, 64 }, { { 7, lo }, { 7, hi }, 64 }, { { lo, lo }, { hi, hi }, 64 },
        { { 1000000063, -1000000000 }, { -999999937, 1000000000 }, 64 },
        { { lo, lo }, { hi, lo + 10 }, 0 }, // never comes near
    };
    for (const Case &k : cases) {
        Surface s(64, 64);
        s.Bitmap.Canvas().Polyline({ k.From, k.To });
        EXPECT_EQ(s.PaintedCount(), k.Painted)
            << k.From.x() << "," << k.From.y() << " -> " << k.To.x() << "," << k.To.y();
    }
}

// The dash phase runs on over the corners of a polyline, even where a leg lies off the image.
TEST(CanvasFarLines, DashPhaseCarriesOverAnOffImageLeg)
{
    Surface s(60, 8);
    TCanvas &c = s.Bitmap.Canvas();
    c.Pen().Style = TPenStyle::psDash;
    // 5 pixels off the image upwards, then along row 2: the row continues the phase at 5.
    c.Polyline({ QPoint(0, -3), QPoint(0, 2), QPoint(59, 2) });
    for (int x = 1; x < 59; ++x)
        EXPECT_EQ(s.Painted(x, 2), (x + 5) % 24 < 18) << x;
}
