// Merging a plan of 100,000 shapes into an empty plan beside loading the same file. The
// merge reads the same sections and places the shapes into a range, so it should stay close
// to the load.
#include "BasicShapeKinds.h"
#include "bench/plan/PlanLoadLoops.h"
#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

using namespace plan;

namespace {

constexpr int ShapeCount = 100000;

// Holds a plan file on disk. The temporary directory deletes its contents when it is destroyed, so
// the object must outlive every read of planFile.
struct GeneratedPlan
{
    QTemporaryDir dir;
    QString planFile;

    GeneratedPlan()
    {
        planFile = dir.filePath(QStringLiteral("plan.zokcad"));
        // The plan that fills the file is local and gone after the constructor; the benchmarks
        // share only the file.
        TZokCad cad(&platform::canvas::ConverterScreenDensity());
        cad.BlockRebuildFonts = true;
        TLayer *layer = cad.AddLayer(cad.Layers, QStringLiteral("EG"), QString());
        cad.SetRatio(100);
        for (int i = 0; i < ShapeCount; ++i) {
            planbench::addBasicShape(cad, i, float(i % 1000), float(i / 1000));
            TBaseShape *s = cad.Shapes.last();
            // Odd shapes get the layer's GUID and even ones an empty string, and each shape has a
            // text of its own, so the file holds both cases.
            s->FLayer = i % 2 ? layer->GUID : QString();
            s->F_SP[0] = QStringLiteral("Raum %1").arg(i);
        }
        cad.VerifySave = false;
        cad.SaveToFileRAW(planFile);
    }
};

GeneratedPlan &plan()
{
    // Built on the first call and then shared, so both benchmarks read the same file. They call
    // this ahead of their timed loops, which keeps the generating out of the times.
    static GeneratedPlan g;
    return g;
}

void BM_PlanFileMerge(benchmark::State &state)
{
    GeneratedPlan &g = plan();
    TZokCad cad(&platform::canvas::ConverterScreenDensity());
    cad.BlockRebuildFonts = true;
    cad.SetRatio(100);
    // An untimed first merge, so that the first growth of memory doesn't count in the loop.
    cad.ImportFromZOKCAD(g.planFile, MyPoint(0, 0), MyPoint(42, 29.7f), true, false);
    for (auto _ : state) {
        state.PauseTiming();
        cad.Clear();
        planbench::SettleFreedShapes();
        state.ResumeTiming();
        // Clear has emptied the plan before each pass, so exactly ShapeCount shapes must be there
        // afterwards; shapes left from an earlier pass would fail the check too.
        if (!cad.ImportFromZOKCAD(g.planFile, MyPoint(0, 0), MyPoint(42, 29.7f), true, false)
            || cad.Shapes.size() != ShapeCount)
            state.SkipWithError("plan not merged");
    }
    state.SetItemsProcessed(state.iterations() * ShapeCount);
}
BENCHMARK(BM_PlanFileMerge)->Unit(benchmark::kMillisecond);

void BM_PlanFileLoadSameFile(benchmark::State &state)
{
    planbench::RunPlanFileLoad(state, plan().planFile, ShapeCount);
}
BENCHMARK(BM_PlanFileLoadSameFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
