// Costs of reading and writing plan files item by item: the cached file streams against the
// plain file stream, and the device block stream in memory.
#include "plan/core/CachedFileStream.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

using namespace plan;

namespace {

constexpr int Items = 20000;

void writeItems(platform::rtl::TStream &stream)
{
    for (int i = 0; i < Items; ++i) {
        WriteRawValue(stream, 4000 + i % 50, TRawVariant(i));
        WriteRawValue(stream, 4003, TRawVariant(QStringLiteral("Layer 1")));
        WriteRawValue(stream, 4010, TRawVariant(1.5 * i));
    }
}

std::int64_t readItems(platform::rtl::TStream &stream)
{
    std::int64_t sum = 0;
    std::int32_t id = 0;
    TRawVariant value;
    std::int32_t number = 0;
    while (!IsStreamEnd(stream)) {
        ReadRawValue(stream, id, value);
        AssignRawInteger(4000, number, id, value);
        sum += number;
    }
    return sum;
}

QString planFile(QTemporaryDir &dir)
{
    const QString name = dir.filePath(QStringLiteral("plan.zokcad"));
    TWriteCachedFileStream out(name, 65280);
    writeItems(out);
    out.Close();
    return name;
}

} // namespace

static void BM_WriteItemsCached(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("w.zokcad"));
    for (auto _ : state) {
        TWriteCachedFileStream out(name, 65280);
        writeItems(out);
        out.Close();
    }
    state.SetItemsProcessed(state.iterations() * Items * 3);
}
BENCHMARK(BM_WriteItemsCached)->Unit(benchmark::kMillisecond);

static void BM_WriteItemsPlainFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("w.zokcad"));
    for (auto _ : state) {
        platform::rtl::TFileStream out(name, platform::rtl::TFileMode::fmCreate);
        writeItems(out);
    }
    state.SetItemsProcessed(state.iterations() * Items * 3);
}
BENCHMARK(BM_WriteItemsPlainFile)->Unit(benchmark::kMillisecond);

static void BM_ReadItemsCached(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString name = planFile(dir);
    for (auto _ : state) {
        TReadOnlyCachedFileStream in(name);
        benchmark::DoNotOptimize(readItems(in));
    }
    state.SetItemsProcessed(state.iterations() * Items * 3);
}
BENCHMARK(BM_ReadItemsCached)->Unit(benchmark::kMillisecond);

static void BM_ReadItemsPlainFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString name = planFile(dir);
    for (auto _ : state) {
        platform::rtl::TFileStream in(name, platform::rtl::TFileMode::fmOpenRead);
        benchmark::DoNotOptimize(readItems(in));
    }
    state.SetItemsProcessed(state.iterations() * Items * 3);
}
BENCHMARK(BM_ReadItemsPlainFile)->Unit(benchmark::kMillisecond);

static void BM_TaggedBlocksInMemory(benchmark::State &state)
{
    for (auto _ : state) {
        platform::rtl::TMemoryStream stream;
        {
            TTaggedWriter writer(1.0f, stream);
            for (int i = 0; i < Items; ++i) {
                writer.AddBlock(10000 + i % 7);
                writer.WriteInt32(i);
                writer.WriteString(QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
            }
            writer.AddBlock(1001);
        }
        stream.SetPosition(0);
        TTaggedReader reader(stream);
        std::int64_t sum = 0;
        while (reader.NextBlock()) {
            if (reader.BlockTag() == 10003)
                sum += reader.ReadInt32();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Items);
}
BENCHMARK(BM_TaggedBlocksInMemory)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
