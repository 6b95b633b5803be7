// Plan file and device format with a generated plan of 100,000 shapes (plain shapes and the
// basic kinds in turn, and plans of 100,000 stairs of every kind and of 100,000 fill objects,
// chair blocks, table blocks and fences in turn for the plan-file load):
// saving and loading
// each format, beside reading the same plan file item by item with ReadRawValue through the
// same cached stream (and walking the device file's blocks) while building nothing. Loading
// should stay within twice that bare read.
#include "BasicShapeKinds.h"

#include "plan/core/CachedFileStream.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

using namespace plan;

namespace {

constexpr int ShapeCount = 100000;

struct GeneratedPlan
{
    QTemporaryDir dir;
    QString planFile;
    QString deviceFile;
    std::unique_ptr<TZokCad> cad;

    // The basic kinds, or with AStairs stairs of every kind, or with AFurnishing the
    // furnishing kinds.
    explicit GeneratedPlan(bool AStairs = false, bool AFurnishing = false)
        : cad(std::make_unique<TZokCad>(&platform::canvas::ConverterScreenDensity()))
    {
        planFile = dir.filePath(QStringLiteral("plan.zokcad"));
        deviceFile = dir.filePath(QStringLiteral("plan.dev"));
        // Like the library's converter: texts are not laid out, so no fonts are needed.
        cad->BlockRebuildFonts = true;
        TLayer *layer = cad->AddLayer(cad->Layers, QStringLiteral("EG"), QString());
        cad->SetRatio(100);
        for (int i = 0; i < ShapeCount; ++i) {
            if (AFurnishing)
                planbench::addFurnishingOfKind(*cad, i % planbench::FurnishingKindCount, i,
                    float(i % 1000), float(i / 1000));
            else if (AStairs)
                planbench::addStairOfKind(
                    *cad, i % planbench::StairKindCount, i, float(i % 1000), float(i / 1000));
            else
                planbench::addBasicShape(*cad, i, float(i % 1000), float(i / 1000));
            TBaseShape *s = cad->Shapes.last();
            s->FLayer = i % 2 ? layer->GUID : QString();
            s->F_SP[0] = QStringLiteral("Raum %1").arg(i);
        }
        cad->VerifySave = false;
        cad->SaveToFileRAW(planFile);
        cad->SaveTagFile(deviceFile);
    }
};

// Clear frees the old plan's shapes into the allocator's lists of small free blocks, which
// the allocator merges only at its next large request (the file cache, 16 KB, is the first
// in a load). That merge is Clear's work, a fifth of a load's time with 100,000 shapes: one
// large request outside the timing lets it happen there.
void settleFreedShapes()
{
    auto block = std::make_unique_for_overwrite<char[]>(64 * 1024);
    benchmark::DoNotOptimize(block.get());
}

GeneratedPlan &plan()
{
    static GeneratedPlan generated;
    return generated;
}

GeneratedPlan &stairPlan()
{
    static GeneratedPlan generated(true);
    return generated;
}

GeneratedPlan &furnishingPlan()
{
    static GeneratedPlan generated(false, true);
    return generated;
}

void BM_PlanFileSave(benchmark::State &state)
{
    GeneratedPlan &g = plan();
    const QString target = g.dir.filePath(QStringLiteral("save.zokcad"));
    for (auto _ : state)
        g.cad->SaveToFileRAW(target);
    state.SetItemsProcessed(state.iterations() * ShapeCount);
}
BENCHMARK(BM_PlanFileSave)->Unit(benchmark::kMillisecond);

void planFileLoad(benchmark::State &state, GeneratedPlan &g)
{
    TZokCad cad(&platform::canvas::ConverterScreenDensity());
    cad.BlockRebuildFonts = true;
    cad.LoadFromFileRAW(g.planFile); // the allocator's first growth is not the reader's
    for (auto _ : state) {
        state.PauseTiming();
        cad.Clear();
        settleFreedShapes();
        state.ResumeTiming();
        if (!cad.LoadFromFileRAW(g.planFile) || cad.Shapes.size() != ShapeCount)
            state.SkipWithError("plan not read");
    }
    state.SetItemsProcessed(state.iterations() * ShapeCount);
}

void BM_PlanFileLoad(benchmark::State &state)
{
    planFileLoad(state, plan());
}
BENCHMARK(BM_PlanFileLoad)->Unit(benchmark::kMillisecond);

void BM_PlanFileLoadStairs(benchmark::State &state)
{
    planFileLoad(state, stairPlan());
}
BENCHMARK(BM_PlanFileLoadStairs)->Unit(benchmark::kMillisecond);

void BM_PlanFileLoadFurnishing(benchmark::State &state)
{
    planFileLoad(state, furnishingPlan());
}
BENCHMARK(BM_PlanFileLoadFurnishing)->Unit(benchmark::kMillisecond);

// The floor of a plan-file read: every item through the same cached stream, nothing built.
void planFileReadItemsOnly(benchmark::State &state, GeneratedPlan &g)
{
    for (auto _ : state) {
        TReadOnlyCachedFileStream stream(g.planFile);
        CreateAdditionalValues();
        std::int32_t id = -1;
        TRawVariant value;
        std::int64_t items = 0;
        while (!IsStreamEnd(stream)) {
            ReadRawValue(stream, id, value, AdditionalValues());
            ++items;
        }
        benchmark::DoNotOptimize(items);
    }
    state.SetItemsProcessed(state.iterations() * ShapeCount);
}

void BM_PlanFileReadItemsOnly(benchmark::State &state)
{
    planFileReadItemsOnly(state, plan());
}
BENCHMARK(BM_PlanFileReadItemsOnly)->Unit(benchmark::kMillisecond);

void BM_PlanFileReadItemsOnlyStairs(benchmark::State &state)
{
    planFileReadItemsOnly(state, stairPlan());
}
BENCHMARK(BM_PlanFileReadItemsOnlyStairs)->Unit(benchmark::kMillisecond);

void BM_PlanFileReadItemsOnlyFurnishing(benchmark::State &state)
{
    planFileReadItemsOnly(state, furnishingPlan());
}
BENCHMARK(BM_PlanFileReadItemsOnlyFurnishing)->Unit(benchmark::kMillisecond);

void BM_DeviceFileWrite(benchmark::State &state)
{
    GeneratedPlan &g = plan();
    const QString target = g.dir.filePath(QStringLiteral("save.dev"));
    for (auto _ : state)
        g.cad->SaveTagFile(target);
    state.SetItemsProcessed(state.iterations() * ShapeCount);
}
BENCHMARK(BM_DeviceFileWrite)->Unit(benchmark::kMillisecond);

void BM_DeviceFileLoad(benchmark::State &state)
{
    GeneratedPlan &g = plan();
    TZokCad cad(&platform::canvas::ConverterScreenDensity());
    cad.BlockRebuildFonts = true;
    cad.LoadTagFile(g.deviceFile);
    for (auto _ : state) {
        state.PauseTiming();
        cad.Clear();
        settleFreedShapes();
        state.ResumeTiming();
        cad.LoadTagFile(g.deviceFile);
        if (cad.Shapes.size() != ShapeCount)
            state.SkipWithError("device file not read");
    }
    state.SetItemsProcessed(state.iterations() * ShapeCount);
}
BENCHMARK(BM_DeviceFileLoad)->Unit(benchmark::kMillisecond);

// The floor of a device read: every block header through the same cached stream.
void BM_DeviceFileWalkBlocksOnly(benchmark::State &state)
{
    GeneratedPlan &g = plan();
    for (auto _ : state) {
        TReadOnlyCachedFileStream stream(g.deviceFile);
        stream.SetPosition(10);
        TTaggedReader reader(stream);
        std::int64_t blocks = 0;
        while (reader.NextBlock())
            ++blocks;
        benchmark::DoNotOptimize(blocks);
    }
    state.SetItemsProcessed(state.iterations() * ShapeCount);
}
BENCHMARK(BM_DeviceFileWalkBlocksOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
