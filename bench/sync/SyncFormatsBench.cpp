// 100,000 records of mixed values (integers, a double, a flag, a text, a GUID, a nullable
// integer and a time stamp, one block each) written with TSyncBinaryWriter and read back
// with TSyncBinaryReader, beside a plain writer and reader that memcpy the same bytes
// (texts and time stamps already in their byte form) into and out of one buffer.
#include "platform/rtl/DateTime.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace synchronisation;
using platform::rtl::TMemoryStream;

namespace {

constexpr int Records = 100000;
constexpr std::int32_t RecordTag = 620000;

struct Record
{
    std::int32_t id;
    std::int64_t size;
    double ratio;
    bool done;
    QString name;
    QUuid guid;
    TNullableInteger number;
    platform::rtl::TDateTime stamp;
};

// The same record with its text and time stamp in their stored bytes.
struct PlainRecord
{
    std::int32_t id;
    std::int64_t size;
    double ratio;
    bool done;
    QByteArray name;
    unsigned char guid[16];
    bool hasNumber;
    std::int32_t number;
    unsigned char stamp[7];
};

const std::vector<Record> &records()
{
    static const std::vector<Record> data = [] {
        std::vector<Record> result;
        result.reserve(Records);
        for (int i = 0; i < Records; ++i) {
            result.push_back({ i, std::int64_t(i) * 1000003, i / 7.0, i % 3 == 0,
                QStringLiteral("Prüfpunkt %1 Fluchtweg").arg(i), QUuid::createUuid(),
                i % 4 ? TNullableInteger(i) : TNullableInteger(), 45000.0 + i / 1440.0 });
        }
        return result;
    }();
    return data;
}

// Each pass is a function of its own, so that a profiler can count one pass alone.
[[gnu::noinline]] QByteArray writeAll()
{
    TMemoryStream stream;
    {
        TSyncBinaryWriter writer(2015.0f, &stream);
        for (const Record &r : records()) {
            writer.AddBlock(RecordTag);
            writer.WriteInt32(r.id);
            writer.WriteInt64(r.size);
            writer.WriteDouble(r.ratio);
            writer.WriteBool(r.done);
            writer.WriteString(r.name);
            writer.WriteGuID(r.guid);
            writer.WriteNullableInt32(r.number);
            writer.WriteTimeStamp(r.stamp, false);
        }
        writer.EndBlock();
    }
    return stream.Data();
}

// The plain records are cut out of the bytes our writer made, so both sides move the same
// bytes.
const std::vector<PlainRecord> &plainRecords()
{
    static const std::vector<PlainRecord> data = [] {
        const QByteArray bytes = writeAll();
        const char *p = bytes.constData() + 4;
        std::vector<PlainRecord> result(Records);
        for (PlainRecord &r : result) {
            p += 8;
            std::memcpy(&r.id, p, 4), p += 4;
            std::memcpy(&r.size, p, 8), p += 8;
            std::memcpy(&r.ratio, p, 8), p += 8;
            r.done = *p++ != 0;
            std::int32_t length;
            std::memcpy(&length, p, 4), p += 4;
            r.name = QByteArray(p, length), p += length;
            std::memcpy(r.guid, p, 16), p += 16;
            r.hasNumber = *p++ != 0;
            if (r.hasNumber)
                std::memcpy(&r.number, p, 4), p += 4;
            std::memcpy(r.stamp, p, 7), p += 7;
        }
        return result;
    }();
    return data;
}

class PlainWriter
{
public:
    void put(const void *data, std::size_t count)
    {
        if (FUsed + count > FBuffer.size())
            FBuffer.resize(std::max(FBuffer.size() * 2, FUsed + count));
        std::memcpy(FBuffer.data() + FUsed, data, count);
        FUsed += count;
    }
    std::size_t used() const { return FUsed; }
    void patch(std::size_t at, std::int32_t value) { std::memcpy(FBuffer.data() + at, &value, 4); }

private:
    std::vector<char> FBuffer = std::vector<char>(64);
    std::size_t FUsed = 0;
};

[[gnu::noinline]] std::size_t plainWriteAll(const std::vector<PlainRecord> &plain)
{
    PlainWriter w;
    const float version = 2015.0f;
    w.put(&version, 4);
    for (const PlainRecord &r : plain) {
        const std::int32_t tag = RecordTag;
        w.put(&tag, 4);
        const std::size_t sizeAt = w.used();
        w.put(&tag, 4);
        w.put(&r.id, 4);
        w.put(&r.size, 8);
        w.put(&r.ratio, 8);
        const char done = r.done;
        w.put(&done, 1);
        const std::int32_t length = std::int32_t(r.name.size());
        w.put(&length, 4);
        w.put(r.name.constData(), r.name.size());
        w.put(r.guid, 16);
        const char has = r.hasNumber;
        w.put(&has, 1);
        if (r.hasNumber)
            w.put(&r.number, 4);
        w.put(r.stamp, 7);
        w.patch(sizeAt, std::int32_t(w.used() - sizeAt - 4));
    }
    return w.used();
}

[[gnu::noinline]] std::int64_t readAll(const QByteArray &data)
{
    TMemoryStream stream(data);
    TSyncBinaryReader reader(&stream);
    std::int64_t sum = 0;
    while (reader.NextBlock()) {
        sum += reader.ReadInt32();
        sum += reader.ReadInt64();
        sum += std::int64_t(reader.ReadDouble());
        sum += reader.ReadBool();
        sum += reader.ReadString().size();
        sum += reader.ReadGuID().data1;
        sum += reader.ReadNullableInt32().GetValue();
        sum += std::int64_t(reader.ReadTimeStamp());
    }
    return sum;
}

[[gnu::noinline]] void plainReadAll(const QByteArray &data, std::vector<PlainRecord> &out)
{
    const char *p = data.constData() + 4;
    for (PlainRecord &r : out) {
        p += 8;
        std::memcpy(&r.id, p, 4), p += 4;
        std::memcpy(&r.size, p, 8), p += 8;
        std::memcpy(&r.ratio, p, 8), p += 8;
        r.done = *p++ != 0;
        std::int32_t length;
        std::memcpy(&length, p, 4), p += 4;
        r.name = QByteArray(p, length), p += length;
        std::memcpy(r.guid, p, 16), p += 16;
        r.hasNumber = *p++ != 0;
        if (r.hasNumber)
            std::memcpy(&r.number, p, 4), p += 4;
        std::memcpy(r.stamp, p, 7), p += 7;
    }
}

void BM_RecordWriter(benchmark::State &state)
{
    records();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const QByteArray data = writeAll();
        bytes = data.size();
        benchmark::DoNotOptimize(data.constData());
    }
    state.counters["bytes"] = double(bytes);
}

void BM_PlainMemcpyWriter(benchmark::State &state)
{
    const std::vector<PlainRecord> &plain = plainRecords();
    for (auto _ : state)
        benchmark::DoNotOptimize(plainWriteAll(plain));
}

void BM_RecordReader(benchmark::State &state)
{
    const QByteArray data = writeAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(data));
}

void BM_PlainMemcpyReader(benchmark::State &state)
{
    const QByteArray data = writeAll();
    std::vector<PlainRecord> out(Records);
    for (auto _ : state) {
        plainReadAll(data, out);
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace
BENCHMARK(BM_RecordWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMemcpyWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMemcpyReader)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
