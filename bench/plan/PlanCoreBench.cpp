// Costs of the plan view's most frequent low-level work: one-pixel lines, filled polygons,
// arc hit tests, band outlines and grid clipping.
#include "plan/core/ExportUtils.h"
#include "plan/core/GeometricOps.h"
#include "plan/core/Outline.h"
#include "platform/canvas/Bitmap.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace plan;
using namespace platform::canvas;

static void BM_CosmeticLines(benchmark::State &state)
{
    TBitmap bitmap(1000, 1000);
    TCanvas &canvas = bitmap.Canvas();
    int i = 0;
    for (auto _ : state) {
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
        const double a = k * 2 * M_PI / 64, r = k % 2 ? 40 : 50;
        boundary.append(TMyExPoint { float(50 + r * std::cos(a)), float(50 + r * std::sin(a)) });
    }
    for (auto _ : state) {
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

BENCHMARK_MAIN();
