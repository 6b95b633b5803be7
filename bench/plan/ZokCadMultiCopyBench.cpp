// The matrix multi-copy preview of 100 selected shapes at Count 10 (10,000 copies), rebuilt
// as the mouse moves, beside moving the same 10,000 copies by an offset in one loop.
#include "plan/document/ZokCad.h"
#include "plan/shapes/CompoundMove.h"
#include "plan/shapes/UndoBlockScope.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

using namespace plan;

namespace {

struct CopyPlan
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    CopyPlan()
    {
        cad.SetRatio(100);
        for (int i = 0; i < 100; ++i) {
            const float x = float(i % 10) * 2, y = float(i / 10) * 2;
            cad.AddShape(soRectangle, { MyPoint(x, y), MyPoint(x + 1, y + 1) })->SetSelected(true);
        }
        cad.SetOperationMode(omMultiCopyMatrix);
        cad.MultiCopyInfo.Count = 10;
        cad.MultiCopyInfo.StartPt = MyPoint(0, 0);
        cad.MultiCopyInfo.EndPt = MyPoint(30, 0);
        cad.MultiCopyInfo.Activ = 2;
        cad.UpdateMultiCopyPreview();
    }
};

void BM_MatrixPreviewRebuild(benchmark::State &state)
{
    CopyPlan p;
    if (p.cad.OperationShapes.size() != 10000)
        state.SkipWithError("not 10,000 copies");
    int step = 0;
    for (auto _ : state) {
        p.cad.MultiCopyInfo.EndPt = MyPoint(30, float(step % 7));
        p.cad.UpdateMultiCopyPreview();
        ++step;
    }
    if (p.cad.OperationShapes.size() != 10000)
        state.SkipWithError("copies were made anew");
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_MatrixPreviewRebuild)->Unit(benchmark::kMillisecond);

// The floor: each copy moved by an offset through the control, the history blocked.
void BM_MoveTheCopiesInOneLoop(benchmark::State &state)
{
    CopyPlan p;
    int step = 0;
    for (auto _ : state) {
        const TUndoBlockScope block(p.cad);
        const double d = (step++ % 2) ? 0.5 : -0.5;
        for (TBaseShape *copy : std::as_const(p.cad.OperationShapes))
            p.cad.MoveShape(copy, d, d);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_MoveTheCopiesInOneLoop)->Unit(benchmark::kMillisecond);

// The bare point moves, without the control's bookkeeping.
void BM_MoveShapeStepsInOneLoop(benchmark::State &state)
{
    CopyPlan p;
    int step = 0;
    for (auto _ : state) {
        const double d = (step++ % 2) ? 0.5 : -0.5;
        for (TBaseShape *copy : std::as_const(p.cad.OperationShapes))
            MoveShapeSteps(*copy, d, d);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_MoveShapeStepsInOneLoop)->Unit(benchmark::kMillisecond);

} // namespace
