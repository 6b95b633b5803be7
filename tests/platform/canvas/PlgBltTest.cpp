// The parallelogram transfer: the picture's quadrants land where the corners put them,
// upright, turned, slanted and mirrored; only the canvas's part is painted, also for a
// parallelogram far larger than the rasteriser's range; degenerate corners paint nothing.
#include "platform/canvas/Bitmap.h"
#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTransform>

#include <cmath>
#include <limits>

using namespace platform::canvas;

namespace {

constexpr QRgb red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, yellow = 0xFFFFFF00;

// A picture of size x size in four quadrants: red, green above; blue, yellow below.
QImage quadrants(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.setPixel(x, y,
                y < size / 2 ? (x < size / 2 ? red : green) : (x < size / 2 ? blue : yellow));
    return image;
}

struct Corners
{
    const char *name;
    QPointF d0, d1, d3;
};

// The colour that the corners give the canvas pixel (x, y), or 0 when its centre lies within
// margin picture pixels of a quadrant's edge or outside the picture (not checked).
QRgb expectedAt(const Corners &c, int size, int x, int y, double margin)
{
    const QTransform t((c.d1.x() - c.d0.x()) / size, (c.d1.y() - c.d0.y()) / size,
        (c.d3.x() - c.d0.x()) / size, (c.d3.y() - c.d0.y()) / size, c.d0.x(), c.d0.y());
    const QPointF p = t.inverted().map(QPointF(x + 0.5, y + 0.5));
    const double half = size / 2.0;
    const auto clear = [&](double v) {
        return v > margin && v < size - margin && std::abs(v - half) > margin;
    };
    if (!clear(p.x()) || !clear(p.y()))
        return 0;
    return p.y() < half ? (p.x() < half ? red : green) : (p.x() < half ? blue : yellow);
}

bool insideCorners(const Corners &c, int size, int x, int y)
{
    const QTransform t((c.d1.x() - c.d0.x()) / size, (c.d1.y() - c.d0.y()) / size,
        (c.d3.x() - c.d0.x()) / size, (c.d3.y() - c.d0.y()) / size, c.d0.x(), c.d0.y());
    const QPointF p = t.inverted().map(QPointF(x + 0.5, y + 0.5));
    return p.x() > -0.5 && p.y() > -0.5 && p.x() < size + 0.5 && p.y() < size + 0.5;
}

// Every canvas pixel: the quadrant's colour where the corners put one clearly, white where
// the parallelogram does not reach.
void expectQuadrants(const TBitmap &bitmap, const Corners &c, int size, double margin)
{
    const QImage &image = bitmap.Image();
    int checked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb want = expectedAt(c, size, x, y, margin);
            const QRgb got = image.pixel(x, y) | 0xFF000000;
            if (want) {
                ++checked;
                ASSERT_EQ(got, want) << c.name << " at " << x << "," << y;
            } else if (!insideCorners(c, size, x, y)) {
                ASSERT_EQ(got, 0xFFFFFFFF) << c.name << " outside at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(checked, 0) << c.name;
}

} // namespace

TEST(PlgBlt, QuadrantsLandWhereTheCornersPutThem)
{
    const Corners cases[] = {
        { "upright", { 10, 10 }, { 50, 10 }, { 10, 50 } },
        { "stretched", { 4, 8 }, { 60, 8 }, { 4, 30 } },
        { "turned 90", { 50, 10 }, { 50, 50 }, { 10, 10 } },
        { "turned 30", { 20, 4 }, { 20 + 34.64, 4 + 20 }, { 20 - 20, 4 + 34.64 } },
        { "slanted", { 8, 8 }, { 48, 8 }, { 20, 52 } },
        { "mirrored", { 50, 10 }, { 10, 10 }, { 50, 50 } },
    };
    for (const bool smooth : { false, true }) {
        for (const Corners &c : cases) {
            TBitmap bitmap(64, 64);
            bitmap.Canvas().PlgBlt(c.d0, c.d1, c.d3, quadrants(20), smooth);
            // Interpolation blends a pixel's width along the quadrant edges.
            expectQuadrants(bitmap, c, 20, smooth ? 1.5 : 0.75);
        }
    }
}

TEST(PlgBlt, AnUprightTransferCoversTheBoxWithoutItsRightAndBottomEdge)
{
    TBitmap bitmap(64, 64);
    bitmap.Canvas().PlgBlt({ 10, 10 }, { 50, 10 }, { 10, 50 }, quadrants(20), false);
    const TCanvas &c = bitmap.Canvas();
    EXPECT_EQ(c.Pixel(10, 10), TColor(0x0000FF)); // red as $00BBGGRR
    EXPECT_EQ(c.Pixel(49, 49), TColor(0x00FFFF));
    EXPECT_EQ(c.Pixel(50, 30), clWhite);
    EXPECT_EQ(c.Pixel(30, 50), clWhite);
    EXPECT_EQ(c.Pixel(9, 30), clWhite);
}

TEST(PlgBlt, PaintsOnlyInsideTheClip)
{
    TBitmap bitmap(64, 64);
    const TRegion clip = TRegion::CreateRectRgn(0, 0, 30, 64);
    bitmap.Canvas().SelectClipRgn(&clip);
    bitmap.Canvas().PlgBlt({ 10, 10 }, { 50, 10 }, { 10, 50 }, quadrants(20), false);
    EXPECT_EQ(bitmap.Canvas().Pixel(20, 20), TColor(0x0000FF));
    EXPECT_EQ(bitmap.Canvas().Pixel(40, 20), clWhite);
}

// Picture pixels millions of canvas pixels wide: only the canvas's part is read and painted,
// in the time of a small transfer.
TEST(PlgBlt, AParallelogramFarBeyondTheRasterRangePaintsTheCanvasPart)
{
    const double far = 1e8;
    const Corners cases[] = {
        // The quadrants meet at (16, 16).
        { "upright", { -far, -far }, { 32 + far, -far }, { -far, 32 + far } },
        { "turned 30", { 16 - far * 0.366, 16 - far * 1.366 },
            { 16 + far * 1.366, 16 - far * 0.366 }, { 16 - far * 1.366, 16 + far * 0.366 } },
    };
    for (const Corners &c : cases) {
        TBitmap bitmap(32, 32);
        QElapsedTimer timer;
        timer.start();
        bitmap.Canvas().PlgBlt(c.d0, c.d1, c.d3, quadrants(2), true);
        EXPECT_LT(timer.elapsed(), 2000) << c.name;
        expectQuadrants(bitmap, c, 2, 2.5e-8);
    }
}

TEST(PlgBlt, DegenerateCornersPaintNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Corners cases[] = {
        { "one point", { 10, 10 }, { 10, 10 }, { 10, 10 } },
        { "a line", { 10, 10 }, { 50, 10 }, { 60, 10 } },
        { "NaN", { nan, 10 }, { 50, 10 }, { 10, 50 } },
        { "infinite", { 10, 10 }, { inf, 10 }, { 10, 50 } },
        { "off the canvas", { 100, 100 }, { 140, 100 }, { 100, 140 } },
    };
    for (const Corners &c : cases) {
        TBitmap bitmap(64, 64);
        bitmap.Canvas().PlgBlt(c.d0, c.d1, c.d3, quadrants(20), true);
        const QImage &image = bitmap.Image();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(image.pixel(x, y) | 0xFF000000, 0xFFFFFFFF) << c.name;
    }
    TBitmap bitmap(8, 8);
    bitmap.Canvas().PlgBlt({ 0, 0 }, { 8, 0 }, { 0, 8 }, QImage(), true);
    EXPECT_EQ(bitmap.Canvas().Pixel(4, 4), clWhite);
}

TEST(PlgBlt, ARecordingCanvasWritesTheCallAndPaints)
{
    TRecordingCanvas canvas(64, 64);
    canvas.PlgBlt({ 10.4, 10.6 }, { 50, 10 }, { 10, 50 }, quadrants(20), true);
    canvas.StretchDrawPicture(Rect(0, 0, 4, 4), quadrants(2));
    ASSERT_EQ(canvas.Lines(),
        (QStringList { QStringLiteral("PlgBlt(10,11,50,10,10,50,20,20,1)"),
            QStringLiteral("StretchDrawPicture(0,0,4,4)") }));
    EXPECT_EQ(canvas.Pixel(20, 20), TColor(0x0000FF));
    EXPECT_EQ(canvas.Pixel(3, 3), TColor(0x00FFFF));
}
