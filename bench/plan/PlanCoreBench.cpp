// Costs of the plan view's most frequent low-level work: one-pixel lines, filled polygons,
// arc hit tests, band outlines and grid clipping; 100,000 small filled polygons through the
// canvas beside the same through one raw QPainter; far lines and a huge polygon region.
#include "plan/core/ExportUtils.h"
#include "plan/core/GeometricOps.h"
#include "plan/core/Outline.h"
#include "platform/canvas/Bitmap.h"

#include <benchmark/benchmark.h>

#include <QPainter>

#include <cmath>

using namespace plan;
using namespace platform::canvas;

static void BM_CosmeticLines(benchmark::State &state)
{
    // The bitmap and its canvas are made before the loop, so only the drawing is timed, not the
    // allocation.
    TBitmap bitmap(1000, 1000);
    TCanvas &canvas = bitmap.Canvas();
    int i = 0;
    for (auto _ : state) {
        // The start runs right along the top edge while the end runs left along the bottom: pass 0
        // draws (0,0) to (999,999), pass 999 draws (999,0) to (0,999). The slope thus changes from
        // pass to pass, and the costs of flat and steep lines are averaged.
        canvas.MoveTo(i % 1000, 0);
        canvas.LineTo(999 - i % 1000, 999);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CosmeticLines);

static void BM_FilledPolygon(benchmark::State &state)
{
    TBitmap bitmap(1000, 1000);
    TCanvas &canvas = bitmap.Canvas();
    canvas.Brush().Color = 0x3366CC;
    // The five corners are joined in star order, so the edges cross each other and the fill has to
    // apply its rule to the overlaps instead of filling a simple convex shape.
    const QList<QPoint> star = { QPoint(500, 50), QPoint(800, 950), QPoint(50, 350),
        QPoint(950, 350), QPoint(200, 950) };
    for (auto _ : state)
        canvas.Polygon(star);
}
BENCHMARK(BM_FilledPolygon);

static void BM_PointNearArc(benchmark::State &state)
{
    TCanvas canvas;
    bool near = false;
    for (auto _ : state) {
        // Each result is folded into the flag, which is then handed to DoNotOptimize, so that the
        // compiler can't drop a call whose answer nobody reads.
        near ^= IsPointNearArc(canvas, QPoint(0, 0), QPoint(400, 0), QPoint(200, -60), 0.3, 8);
        benchmark::DoNotOptimize(near);
    }
}
BENCHMARK(BM_PointNearArc);

static void BM_ParallelOutline(benchmark::State &state)
{
    TArrMyPoint points;
    TArrDouble widths;
    for (int i = 0; i < state.range(0); ++i) {
        // One point per unit of x on a sine wave of height 10, with one width for each point; the
        // two lists must stay the same length.
        points.append(MyPoint(float(i), float(std::sin(i * 0.1) * 10)));
        widths.append(0.5);
    }
    TArrMyPoint left, right;
    for (auto _ : state)
        CalcParallelOutline(points, widths, left, right, false);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParallelOutline)->Arg(1000);

static void BM_GridClipping(benchmark::State &state)
{
    tExpPointArray boundary;
    for (int k = 0; k < 64; ++k) {
        // Even corners lie 50 from the centre (50,50) and odd ones 40: k = 0 gives (100,50), k = 1
        // about (89.8,53.9). The notched edge lets a line enter and leave the area more than once.
        const double a = k * 2 * M_PI / 64, r = k % 2 ? 40 : 50;
        boundary.append(TMyExPoint { float(50 + r * std::cos(a)), float(50 + r * std::sin(a)) });
    }
    for (auto _ : state) {
        // The list is filled anew in each pass, so adding the lines counts in the time as well as
        // clipping them. They run from x = -10 to 110, beyond the boundary on both sides; with
        // 1000 lines, number 500 rises from y = 50 to 55.
        TExportUtils list;
        for (int i = 0; i < state.range(0); ++i)
            list.AddLinie(
                -10, float(i * 100.0 / state.range(0)), 110, float(i * 100.0 / state.range(0) + 5));
        list.PatternGridSchnittfläche(boundary);
        benchmark::DoNotOptimize(list.ExportItems.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GridClipping)->Arg(1000);

namespace {

constexpr int SmallPolygons = 100000;

QList<QPoint> smallPolygon(int i)
{
    // The offsets keep every corner inside the 1000 by 1000 image: x reaches at most 997 and y
    // 998. Polygon 30 starts at (120,600). Both values depend on i modulo 990 only, so the places
    // repeat after 990 polygons and later ones paint over earlier ones.
    const int x = (i * 37) % 990, y = (i * 53) % 990;
    return { QPoint(x, y), QPoint(x + 8, y + 1), QPoint(x + 6, y + 9), QPoint(x, y + 5) };
}

} // namespace

static void BM_SmallPolygonsThroughTheCanvas(benchmark::State &state)
{
    TBitmap bitmap(1000, 1000);
    TCanvas &canvas = bitmap.Canvas();
    canvas.Brush().Color = 0x336699;
    canvas.Pen().Color = clBlack;
    for (auto _ : state) {
        for (int i = 0; i < SmallPolygons; ++i)
            canvas.Polygon(smallPolygon(i));
        benchmark::DoNotOptimize(canvas.Pixel(500, 500));
    }
    state.SetItemsProcessed(state.iterations() * SmallPolygons);
}
BENCHMARK(BM_SmallPolygonsThroughTheCanvas)->Unit(benchmark::kMillisecond);

// The same polygons, pen and brush through one QPainter held open by hand.
static void BM_SmallPolygonsThroughOneRawPainter(benchmark::State &state)
{
    QImage image(1000, 1000, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setPen(QPen(QColor(0, 0, 0), 0));
        // The canvas colour holds red in its lowest byte, so 0x336699 there is red 0x99, green
        // 0x66 and blue 0x33 here.
        painter.setBrush(QColor(0x99, 0x66, 0x33));
        for (int i = 0; i < SmallPolygons; ++i) {
            const QList<QPoint> points = smallPolygon(i);
            painter.drawPolygon(points.constData(), int(points.size()), Qt::OddEvenFill);
        }
        // Opening and closing the painter are part of each timed pass, and it is closed before the
        // image is read.
        painter.end();
        benchmark::DoNotOptimize(image.pixel(500, 500));
    }
    state.SetItemsProcessed(state.iterations() * SmallPolygons);
}
BENCHMARK(BM_SmallPolygonsThroughOneRawPainter)->Unit(benchmark::kMillisecond);

// A line from a billion pixels left of the view to a billion right, solid and dashed.
static void BM_FarLine(benchmark::State &state)
{
    TBitmap bitmap(1000, 1000);
    TCanvas &canvas = bitmap.Canvas();
    canvas.Pen().Style = state.range(0) ? TPenStyle::psDash : TPenStyle::psSolid;
    for (auto _ : state) {
        // Both ends and their distance of two billion still fit a 32-bit int. Only about a
        // thousand of those pixels fall on the bitmap.
        canvas.MoveTo(-1000000000, 500);
        canvas.LineTo(1000000000, 501);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FarLine)->Arg(0)->Arg(1);

// Point tests of a triangle region with sides of 10^k pixels: the time does not grow.
static void BM_PolygonRegionPointTest(benchmark::State &state)
{
    const int n = int(std::pow(10, state.range(0)));
    const TRegion region = TRegion::CreatePolygonRgn(
        { QPoint(0, 0), QPoint(n, 0), QPoint(0, n) }, TFillMode::fmAlternate);
    int i = 0;
    for (auto _ : state) {
        // For n = 10000 the points mix hits and misses: i = 1200 tests (1200,8400), inside the
        // sloping side, and i = 1400 tests (1400,9800), outside it.
        benchmark::DoNotOptimize(region.PtInRegion(i % n, (i * 7) % n));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PolygonRegionPointTest)->Arg(4)->Arg(6)->Arg(9);

BENCHMARK_MAIN();
