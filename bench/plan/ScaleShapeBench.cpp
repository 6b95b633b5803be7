// ScaleShape over 100,000 polylines with the undo recording, beside scaling the same points in
// a plain loop: the ratio of the two is what the command and its step add to the arithmetic.
// The same command with the undo stack switched off tells, in the same run and on the same
// shapes, how much of that is the step and how much the command itself.
#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace plan;

namespace {

constexpr int shapeCount = 100000;
constexpr int pointsPerShape = 5;

struct ScalePlan
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    ScalePlan()
    {
        cad.SetRatio(100);
        for (int i = 0; i < shapeCount; ++i) {
            const float x = float(i % 1000), y = float(i / 1000);
            QList<TMyPoint> points;
            for (int k = 0; k < pointsPerShape; ++k)
                points.append(MyPoint(x + 0.1f * k, y + 0.05f * k * k));
            cad.AddShape(soPolyLine, points);
        }
    }
};

ScalePlan &plan()
{
    static ScalePlan p;
    return p;
}

// Alternating factors keep the points where they started over the iterations.
void scaleEveryShape(ScalePlan &p, bool AUp)
{
    const TMyPoint pivot = MyPoint(500, 50);
    const double f = AUp ? 1.25 : 0.8;
    for (TBaseShape *shape : std::as_const(p.cad.Shapes))
        p.cad.ScaleShape(shape, pivot, f, f);
}

void BM_ScaleShapeWithUndo(benchmark::State &state)
{
    ScalePlan &p = plan();
    bool up = true;
    for (auto _ : state) {
        scaleEveryShape(p, up);
        up = !up;
        state.PauseTiming();
        p.cad.UndoRedoStack().Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_ScaleShapeWithUndo)->Unit(benchmark::kMillisecond);

void BM_ScaleShapeUndoSwitchedOff(benchmark::State &state)
{
    ScalePlan &p = plan();
    TUndoRedoStack &stack = p.cad.UndoRedoStack();
    stack.Clear();
    stack.SetEnabled(false);
    bool up = true;
    for (auto _ : state) {
        scaleEveryShape(p, up);
        up = !up;
    }
    stack.SetEnabled(true);
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_ScaleShapeUndoSwitchedOff)->Unit(benchmark::kMillisecond);

void BM_ScalePointsPlainLoop(benchmark::State &state)
{
    ScalePlan &p = plan();
    const double cx = 500, cy = 50;
    bool up = true;
    for (auto _ : state) {
        const double f = up ? 1.25 : 0.8;
        for (TBaseShape *shape : std::as_const(p.cad.Shapes)) {
            for (TMyPoint &pt : shape->Points) {
                pt.X = float(cx + (double(pt.X) - cx) * f);
                pt.Y = float(cy + (double(pt.Y) - cy) * f);
            }
        }
        up = !up;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_ScalePointsPlainLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
