// The scan for dynamic guides over 100,000 plan shapes beside a plain loop that only reads
// their boxes.
#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

using namespace plan;

namespace {

constexpr int shapeCount = 100000;

struct GuidePlan
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    GuidePlan()
    {
        cad.SetRatio(100);
        cad.ShowDynamicReferenceLines = true;
        cad.ReferenceSnapeWidth = 0.6; // the neighbours, 0.5 m away, give guides
        for (int i = 0; i < shapeCount; ++i) {
            const float x = float(i % 1000), y = float(i / 1000);
            cad.AddShape(soRectangle, { MyPoint(x, y), MyPoint(x + 0.5f, y + 0.5f) });
        }
        // The dragged shape's working copy lies among the others.
        cad.GetShape(50500)->SetSelected(true);
        cad.CreateOperationShapes(omMoveShape);
    }
};

void BM_ScanForDynReferenceLines(benchmark::State &state)
{
    GuidePlan p;
    for (auto _ : state) {
        p.cad.ScanForDynReferecneLinesRange();
        benchmark::DoNotOptimize(p.cad.DynReferenceLines.size());
    }
    state.counters["lines"] = double(p.cad.DynReferenceLines.size());
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_ScanForDynReferenceLines)->Unit(benchmark::kMillisecond);

// The floor: every shape's box read once.
void BM_PlainLoopOverTheBoxes(benchmark::State &state)
{
    GuidePlan p;
    for (auto _ : state) {
        double sum = 0;
        for (const TBaseShape *shape : std::as_const(p.cad.Shapes)) {
            const TMyPoint tl = shape->GetTopLeft();
            const TMyPoint rb = shape->GetRightBottom();
            sum += double(tl.X) + tl.Y + rb.X + rb.Y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_PlainLoopOverTheBoxes)->Unit(benchmark::kMillisecond);

} // namespace
