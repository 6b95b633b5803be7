// Costs of reading and writing plan files item by item: the cached file streams against the
// plain file stream, and the device block stream in memory; and the costs of compressed
// values: a compressed text that inflates to the limit, beside plain zlib inflation of the
// same bytes, and items that are not compressed handed to the picture assigns.
#include "plan/core/CachedFileStream.h"
#include "plan/core/PlanGraphics.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"

#include "platform/rtl/Cp1252.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

#include <zlib.h>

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

namespace {

// The inflated size of the compressed benchmark values: near the 256 MiB limit.
constexpr std::int64_t NearLimit = std::int64_t(200) * 1024 * 1024;

// A zlib stream of NearLimit zero bytes (about 200 KB), made once.
const QByteArray &zlibZeros()
{
    static const QByteArray bytes
        = ZCompress(QByteArray(NearLimit, '\0'), TCompressionLevel::clMax);
    return bytes;
}

// The same stream in the compressed text form (one character per byte).
QString compressedZeros()
{
    return platform::rtl::Cp1252ToString(zlibZeros());
}

} // namespace

// Bytes inflated per second for a compressed plan text (200 MiB of text from about 200k
// characters) and the raw bytes beside it.
static void BM_DecompressTextNearTheLimit(benchmark::State &state)
{
    const QString text = compressedZeros();
    state.counters["compressed_chars"] = double(text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(DecompressText(text).size());
    state.SetBytesProcessed(state.iterations() * NearLimit);
}
BENCHMARK(BM_DecompressTextNearTheLimit)->Unit(benchmark::kMillisecond);

static void BM_ZDecompressNearTheLimit(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ZDecompress(zlibZeros()).size());
    state.SetBytesProcessed(state.iterations() * NearLimit);
}
BENCHMARK(BM_ZDecompressNearTheLimit)->Unit(benchmark::kMillisecond);

// zlib alone into one buffer of the known size: the floor for the two above.
static void BM_PlainZlibNearTheLimit(benchmark::State &state)
{
    const QByteArray &zlibBytes = zlibZeros();
    QByteArray out(NearLimit, Qt::Uninitialized);
    for (auto _ : state) {
        uLongf length = uLongf(NearLimit);
        uncompress(reinterpret_cast<Bytef *>(out.data()), &length,
            reinterpret_cast<const Bytef *>(zlibBytes.constData()), uLong(zlibBytes.size()));
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * NearLimit);
}
BENCHMARK(BM_PlainZlibNearTheLimit)->Unit(benchmark::kMillisecond);

static void BM_GdiPlusImageNearTheLimit(benchmark::State &state)
{
    const TRawVariant value(compressedZeros());
    for (auto _ : state) {
        QImage image;
        AssignRawGdiPlusImage(1, image, 1, value);
        benchmark::DoNotOptimize(image.isNull());
    }
    state.SetBytesProcessed(state.iterations() * NearLimit);
}
BENCHMARK(BM_GdiPlusImageNearTheLimit)->Unit(benchmark::kMillisecond);

// Values that are not compressed (numbers, plain texts) handed to the picture assigns, as a
// loader that tries every assign on every item does.
static void BM_PictureAssignsOfPlainValues(benchmark::State &state)
{
    const TRawVariant values[] = { TRawVariant(42), TRawVariant(QStringLiteral("Layer 1")),
        TRawVariant(1.5), TRawVariant(QString()) };
    for (auto _ : state) {
        for (const TRawVariant &value : values) {
            std::unique_ptr<TGraphic> graphic;
            QImage image;
            try {
                AssignRawGraphic(1, graphic, 1, value);
            } catch (const platform::rtl::Exception &) {
            }
            try {
                AssignRawGdiPlusImage(1, image, 1, value);
            } catch (const platform::rtl::Exception &) {
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_PictureAssignsOfPlainValues);

BENCHMARK_MAIN();
