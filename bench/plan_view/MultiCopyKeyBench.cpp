// A [-] key press in matrix multi-copy: 100 selected polylines at a count of 10, so that the
// preview's 10,000 copies are freed and made again (each found by its shape and index, made,
// assigned and moved to its place), beside the same copying and moving done in one plain
// loop: 10,000 shapes made, assigned from their source, moved by an offset and freed.
#include "plan/document/ZokCad.h"
#include "plan/shapes/UndoBlockScope.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <memory>
#include <vector>

using namespace plan;

namespace {

constexpr int selectedCount = 100;
constexpr int count = 10;
constexpr int copyCount = selectedCount * count * count;

struct Plan
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    Plan()
    {
        cad.SetRatio(100);
        for (int i = 0; i < selectedCount; ++i) {
            const float x = float(i % 10) * 2;
            const float y = float(i / 10) * 2;
            TBaseShape *s = cad.AddShape(soPolyLine,
                { MyPoint(x, y), MyPoint(x + 1, y), MyPoint(x + 1, y + 0.5f),
                    MyPoint(x, y + 1) });
            s->SetSelected(true);
        }
        cad.SetOperationMode(omMultiCopyMatrix);
        cad.MultiCopyInfo.StartPt = MyPoint(0, 0);
        cad.MultiCopyInfo.EndPt = MyPoint(25, 3);
        cad.MultiCopyInfo.Activ = 2;
        cad.MultiCopyInfo.Count = count;
        cad.UpdateMultiCopyPreview();
    }
};

Plan &plan()
{
    static Plan p;
    return p;
}

void BM_MultiCopyMinusKey(benchmark::State &state)
{
    TZokCad &cad = plan().cad;
    for (auto _ : state) {
        // One more than the count, so that every [-] rebuilds the same 10,000 copies.
        cad.MultiCopyInfo.Count = count + 1;
        if (!cad.MultiCopyCountKey(109))
            state.SkipWithError("the key was not taken");
        benchmark::DoNotOptimize(cad.OperationShapes.constData());
    }
    if (cad.OperationShapes.size() != copyCount)
        state.SkipWithError("unexpected number of copies");
    state.SetItemsProcessed(state.iterations() * copyCount);
}
BENCHMARK(BM_MultiCopyMinusKey)->Unit(benchmark::kMillisecond);

void BM_RawCopyAndMove(benchmark::State &state)
{
    TZokCad &cad = plan().cad;
    const TUndoBlockScope block(cad);
    std::vector<TBaseShape *> sources;
    for (TBaseShape *s : std::as_const(cad.Shapes))
        sources.push_back(s);
    std::vector<std::unique_ptr<TBaseShape>> copies;
    copies.reserve(copyCount);
    for (auto _ : state) {
        copies.clear();
        for (int i = 0; i < copyCount; ++i) {
            TBaseShape *source = sources[std::size_t(i % selectedCount)];
            std::unique_ptr<TBaseShape> copy(cad.NewShape(soPolyLine));
            copy->Assign(source);
            cad.MoveShape(copy.get(), 0.5 * (i % 97), 0.25 * (i % 89));
            copies.push_back(std::move(copy));
        }
        benchmark::DoNotOptimize(copies.data());
    }
    copies.clear();
    state.SetItemsProcessed(state.iterations() * copyCount);
}
BENCHMARK(BM_RawCopyAndMove)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
