#pragma once

// The timed loops of the plan-loading benchmarks: a plan file or device file loaded into a
// fresh plan again and again, beside the floors they are measured against (the plan file's
// items read one by one through the same cached stream, the device file's blocks walked),
// which build nothing. Each reports shapeCount items a pass.
#include "plan/core/CachedFileStream.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <memory>

namespace planbench {

// Clear frees the old plan's shapes into the allocator's lists of small free blocks, merged
// at its next large request (the file cache is the first in a load): one such request
// outside the timing keeps that merge out of the load.
inline void SettleFreedShapes()
{
    auto block = std::make_unique_for_overwrite<char[]>(64 * 1024);
    benchmark::DoNotOptimize(block.get());
}

inline void RunPlanFileLoad(benchmark::State &state, const QString &planFile, int shapeCount)
{
    plan::TZokCad cad(&platform::canvas::ConverterScreenDensity());
    cad.BlockRebuildFonts = true;
    cad.LoadFromFileRAW(planFile); // the allocator's first growth is not the reader's
    for (auto _ : state) {
        state.PauseTiming();
        cad.Clear();
        SettleFreedShapes();
        state.ResumeTiming();
        if (!cad.LoadFromFileRAW(planFile) || cad.Shapes.size() != shapeCount)
            state.SkipWithError("plan not read");
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
}

inline void RunPlanFileReadItemsOnly(
    benchmark::State &state, const QString &planFile, int shapeCount)
{
    for (auto _ : state) {
        plan::TReadOnlyCachedFileStream stream(planFile);
        plan::CreateAdditionalValues();
        std::int32_t id = -1;
        plan::TRawVariant value;
        std::int64_t items = 0;
        while (!plan::IsStreamEnd(stream)) {
            plan::ReadRawValue(stream, id, value, plan::AdditionalValues());
            ++items;
        }
        benchmark::DoNotOptimize(items);
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
}

inline void RunDeviceFileLoad(benchmark::State &state, const QString &deviceFile, int shapeCount)
{
    plan::TZokCad cad(&platform::canvas::ConverterScreenDensity());
    cad.BlockRebuildFonts = true;
    cad.LoadTagFile(deviceFile);
    for (auto _ : state) {
        state.PauseTiming();
        cad.Clear();
        SettleFreedShapes();
        state.ResumeTiming();
        cad.LoadTagFile(deviceFile);
        if (cad.Shapes.size() != shapeCount)
            state.SkipWithError("device file not read");
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
}

inline void RunDeviceFileWalkBlocksOnly(
    benchmark::State &state, const QString &deviceFile, int shapeCount)
{
    for (auto _ : state) {
        plan::TReadOnlyCachedFileStream stream(deviceFile);
        stream.SetPosition(10);
        plan::TTaggedReader reader(stream);
        std::int64_t blocks = 0;
        while (reader.NextBlock())
            ++blocks;
        benchmark::DoNotOptimize(blocks);
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
}

} // namespace planbench
