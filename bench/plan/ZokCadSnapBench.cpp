// SnapPoint over a plan of 100,000 polylines (500,000 points) and 2,000 wall intersection
// points, beside one loop that finds the nearest of the same points in a flat array: the ratio
// is what the grid, the walk over the shapes and the other snap steps add to the search.
#include "plan/document/ZokCad.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace plan;

namespace {

constexpr int shapeCount = 100000;
constexpr int pointsPerShape = 5;
constexpr int intersectionCount = 2000;

struct SnapPlan
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    std::vector<TMySPoint> flat;
    SnapPlan()
    {
        for (int i = 0; i < shapeCount; ++i) {
            const float x = float(i % 1000) * 0.37f, y = float(i / 1000) * 0.41f;
            QList<TMyPoint> points;
            for (int k = 0; k < pointsPerShape; ++k)
                points.append(MyPoint(x + 0.1f * k, y + 0.05f * k * k));
            cad.AddShape(soPolyLine, points);
        }
        for (int i = 0; i < intersectionCount; ++i)
            cad.FWallIntersectionPoints.append(MyPoint(float(i % 50) * 7.3f, float(i / 50) * 1.1f));
        for (const TBaseShape *s : std::as_const(cad.Shapes)) {
            for (const TMyPoint &p : s->Points)
                flat.push_back(TMySPoint { p.X, p.Y });
        }
        for (const TMyPoint &p : std::as_const(cad.FWallIntersectionPoints))
            flat.push_back(TMySPoint { p.X, p.Y });
    }
};

SnapPlan &plan()
{
    static SnapPlan p;
    return p;
}

// Mouse points across the plan, none on a shape point.
TMyPoint probe(int i)
{
    return MyPoint(float((i * 7919) % 3700) * 0.1f + 0.013f, float((i * 104729) % 410) * 0.1f + 0.007f);
}

void BM_SnapPoint(benchmark::State &state)
{
    SnapPlan &p = plan();
    int i = 0;
    for (auto _ : state) {
        TMyPoint q;
        bool snapped = false;
        p.cad.SnapPoint(probe(i++), q, snapped);
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(snapped);
    }
    state.SetItemsProcessed(state.iterations() * qsizetype(p.flat.size()));
}
BENCHMARK(BM_SnapPoint)->Unit(benchmark::kMillisecond);

// A snap after every change of the plan: the candidates are read from the shapes again each
// time (what a drag that reports a change on every move costs).
void BM_SnapPointAfterChange(benchmark::State &state)
{
    SnapPlan &p = plan();
    int i = 0;
    for (auto _ : state) {
        p.cad.NotePlanChanged();
        TMyPoint q;
        bool snapped = false;
        p.cad.SnapPoint(probe(i++), q, snapped);
        benchmark::DoNotOptimize(q);
    }
    state.SetItemsProcessed(state.iterations() * qsizetype(p.flat.size()));
}
BENCHMARK(BM_SnapPointAfterChange)->Unit(benchmark::kMillisecond);

// Snap, paint the whole plan, snap: the paint between two snaps leaves the candidates as they
// are. The paint alone is measured beside it; "rereads" counts the paints that made the
// second snap read the shapes again (0 when the candidates stay).
void BM_SnapPaintSnap(benchmark::State &state)
{
    SnapPlan &p = plan();
    QImage image(1600, 1000, QImage::Format_RGB32);
    platform::canvas::TCanvas canvas(&image);
    int i = 0;
    std::int64_t rereads = 0;
    for (auto _ : state) {
        TMyPoint q;
        bool snapped = false;
        p.cad.SnapPoint(probe(i++), q, snapped);
        const std::uint64_t count = p.cad.PlanChangeCount();
        p.cad.DrawDocument(canvas, false);
        canvas.FinishPainting();
        rereads += p.cad.PlanChangeCount() != count;
        p.cad.SnapPoint(probe(i++), q, snapped);
        benchmark::DoNotOptimize(q);
    }
    state.counters["rereads"] = double(rereads);
}
BENCHMARK(BM_SnapPaintSnap)->Unit(benchmark::kMillisecond);

void BM_PaintAlone(benchmark::State &state)
{
    SnapPlan &p = plan();
    QImage image(1600, 1000, QImage::Format_RGB32);
    platform::canvas::TCanvas canvas(&image);
    for (auto _ : state) {
        p.cad.DrawDocument(canvas, false);
        canvas.FinishPainting();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintAlone)->Unit(benchmark::kMillisecond);

// The same paint with the candidates out of date: no shape is compared with them, which is
// what the comparison of the paint above costs.
void BM_PaintWithoutKeptCandidates(benchmark::State &state)
{
    SnapPlan &p = plan();
    QImage image(1600, 1000, QImage::Format_RGB32);
    platform::canvas::TCanvas canvas(&image);
    for (auto _ : state) {
        p.cad.NotePlanChanged();
        p.cad.DrawDocument(canvas, false);
        canvas.FinishPainting();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintWithoutKeptCandidates)->Unit(benchmark::kMillisecond);

// The same search without the plan: the nearest point strictly within the grid distance.
// ASquared passes over the candidates whose squared distance is beyond the best one's
// square without taking their roots, as SnapPoint does.
void nearestPointLoop(benchmark::State &state, bool ASquared)
{
    SnapPlan &p = plan();
    int i = 0;
    for (auto _ : state) {
        const TMyPoint m = probe(i++);
        const double px = m.X, py = m.Y;
        const double gx = std::round(px * 100) / 100, gy = std::round(py * 100) / 100;
        double best = std::sqrt((gx - px) * (gx - px) + (gy - py) * (gy - py));
        double reach = ASquared ? best * best * (1 + 1e-6) : INFINITY;
        TMySPoint r {};
        for (const TMySPoint &c : p.flat) {
            const double dx = c.X - px, dy = c.Y - py;
            const double d2 = dx * dx + dy * dy;
            if (!(d2 <= reach))
                continue;
            const double d = double(float(std::sqrt(d2)));
            if (d < best) {
                best = d;
                if (ASquared)
                    reach = best * best * (1 + 1e-6);
                r = c;
            }
        }
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * qsizetype(p.flat.size()));
}

void BM_NearestPointPlainLoop(benchmark::State &state)
{
    nearestPointLoop(state, false);
}
BENCHMARK(BM_NearestPointPlainLoop)->Unit(benchmark::kMillisecond);

void BM_NearestPointPlainLoopSquared(benchmark::State &state)
{
    nearestPointLoop(state, true);
}
BENCHMARK(BM_NearestPointPlainLoopSquared)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
