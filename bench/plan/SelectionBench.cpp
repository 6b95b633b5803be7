// Selecting, deleting and undoing 100,000 shapes beside copying their snapshots into a list,
// and sending 10,000 selected shapes of 100,000 to the back beside std::stable_partition.
#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <algorithm>
#include <memory>

using namespace plan;

namespace {

constexpr int shapeCount = 100000;

struct SelectionPlan
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    SelectionPlan()
    {
        cad.SetRatio(100);
        for (int i = 0; i < shapeCount; ++i) {
            // Integer division makes rows of 1000: shape 2500 gets x = 500, y = 2 and reaches to
            // (500.5, 2.5), so neighbours stay half a unit apart.
            const float x = float(i % 1000), y = float(i / 1000);
            cad.AddShape(soRectangle, { MyPoint(x, y), MyPoint(x + 0.5f, y + 0.5f) });
        }
        cad.DoPreCalc_VisibilityAndModifiableCheck();
    }
};

void BM_SelectAllDeleteAndUndo(benchmark::State &state)
{
    SelectionPlan p;
    for (auto _ : state) {
        p.cad.SelectAll();
        p.cad.DeleteSelectedShapes();
        p.cad.UndoLastAction();
        // Compares the count alone; the order and contents of the restored shapes are not checked.
        if (p.cad.Shapes.size() != shapeCount)
            state.SkipWithError("the shapes did not come back");
        // Untimed: the undo stack is emptied so that records do not pile up over the iterations,
        // and the precalculation is repeated on the restored shapes before the next SelectAll.
        state.PauseTiming();
        p.cad.UndoRedoStack().Clear();
        p.cad.DoPreCalc_VisibilityAndModifiableCheck();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_SelectAllDeleteAndUndo)->Unit(benchmark::kMillisecond);

// The floor: one copy of every shape into a list, in order.
void BM_CopySnapshotsIntoAList(benchmark::State &state)
{
    SelectionPlan p;
    for (auto _ : state) {
        std::vector<std::unique_ptr<TBaseShape>> copies;
        copies.reserve(p.cad.Shapes.size());
        for (const TBaseShape *shape : std::as_const(p.cad.Shapes)) {
            // The list owns the copies, so the plan's own shapes stay as they are for the next
            // iteration.
            std::unique_ptr<TBaseShape> copy(p.cad.NewShape(p.cad.GetShapeType(shape)));
            copy->Assign(shape);
            copies.push_back(std::move(copy));
        }
        benchmark::DoNotOptimize(copies.data());
        state.PauseTiming();
        // Frees the 100,000 copies while the clock stands; left to the end of the scope, their
        // destruction would be timed.
        copies.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_CopySnapshotsIntoAList)->Unit(benchmark::kMillisecond);

void BM_SendToBackSelected(benchmark::State &state)
{
    SelectionPlan p;
    // Indices 0, 10, ... 99990: 10,000 selected shapes, spread evenly. The selection is made once,
    // so later passes start from the order the previous pass left.
    for (int i = 0; i < shapeCount; i += 10)
        p.cad.Shapes[i]->SetSelected(true);
    for (auto _ : state)
        p.cad.SendToBackSelected();
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_SendToBackSelected)->Unit(benchmark::kMillisecond);

void BM_StablePartition(benchmark::State &state)
{
    SelectionPlan p;
    for (int i = 0; i < shapeCount; i += 10)
        p.cad.Shapes[i]->SetSelected(true);
    // A list of its own: the partition reorders this one and leaves the plan's order alone.
    TArrMyShapes list = p.cad.Shapes;
    for (auto _ : state) {
        // The first pass gives 0, 10, 20, ... and then 1, 2, 3, ...; later passes find the list
        // already partitioned.
        std::stable_partition(
            list.begin(), list.end(), [](const TBaseShape *s) { return s->Selected(); });
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_StablePartition)->Unit(benchmark::kMillisecond);

} // namespace

// The replay repaints the plan, whose rulers lay out their labels with the application's
// fonts.
int main(int argc, char **argv)
{
    // Must precede the application object, whose constructor picks the platform plugin; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
