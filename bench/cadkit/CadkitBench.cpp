// Loading a large DXF drawing beside a bare scan of its group pairs: the reader's cost above
// splitting the file into codes and values. The drawing (200,000 entities on 20 layers:
// lines, LW polylines, arcs, texts and inserts of a small block) is written once in memory.
#include "platform/cadkit/CadDrawing.h"
#include "platform/cadkit/DxfGroups.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>

using namespace platform::cadkit;

namespace {

constexpr int EntityCount = 200000;

void pair(QByteArray &out, int code, const QByteArray &value)
{
    out += QByteArray::number(code);
    out += '\n';
    out += value;
    out += '\n';
}

void pair(QByteArray &out, int code, double value)
{
    pair(out, code, QByteArray::number(value, 'g', 12));
}

const QByteArray &bigDrawing()
{
    static const QByteArray bytes = [] {
        QByteArray d;
        d.reserve(40 * 1024 * 1024);
        pair(d, 0, "SECTION");
        pair(d, 2, "HEADER");
        pair(d, 9, "$ACADVER");
        pair(d, 1, "AC1015");
        pair(d, 9, "$INSUNITS");
        pair(d, 70, "4");
        pair(d, 0, "ENDSEC");
        pair(d, 0, "SECTION");
        pair(d, 2, "TABLES");
        pair(d, 0, "TABLE");
        pair(d, 2, "LAYER");
        for (int i = 0; i < 20; ++i) {
            pair(d, 0, "LAYER");
            pair(d, 2, "Layer " + QByteArray::number(i));
            pair(d, 62, QByteArray::number(1 + i));
            pair(d, 70, "0");
        }
        pair(d, 0, "ENDTAB");
        pair(d, 0, "ENDSEC");
        pair(d, 0, "SECTION");
        pair(d, 2, "BLOCKS");
        pair(d, 0, "BLOCK");
        pair(d, 2, "Door");
        pair(d, 10, 0.0);
        pair(d, 20, 0.0);
        pair(d, 70, "0");
        pair(d, 0, "LINE");
        pair(d, 8, "0");
        pair(d, 10, 0.0);
        pair(d, 20, 0.0);
        pair(d, 11, 0.9);
        pair(d, 21, 0.0);
        pair(d, 0, "ARC");
        pair(d, 8, "0");
        pair(d, 10, 0.0);
        pair(d, 20, 0.0);
        pair(d, 40, 0.9);
        pair(d, 50, 0.0);
        pair(d, 51, 90.0);
        pair(d, 0, "ENDBLK");
        pair(d, 0, "ENDSEC");
        pair(d, 0, "SECTION");
        pair(d, 2, "ENTITIES");
        for (int i = 0; i < EntityCount; ++i) {
            const double x = (i % 1000) * 3.5, y = (i / 1000) * 2.25;
            const QByteArray layer = "Layer " + QByteArray::number(i % 20);
            const QByteArray handle = QByteArray::number(0x100 + i, 16).toUpper();
            switch (i % 5) {
            case 0:
                pair(d, 0, "LINE");
                pair(d, 5, handle);
                pair(d, 8, layer);
                pair(d, 10, x);
                pair(d, 20, y);
                pair(d, 30, 0.0);
                pair(d, 11, x + 1.25);
                pair(d, 21, y + 0.5);
                pair(d, 31, 0.0);
                break;
            case 1:
                pair(d, 0, "LWPOLYLINE");
                pair(d, 5, handle);
                pair(d, 8, layer);
                pair(d, 90, "4");
                pair(d, 70, "1");
                for (int k = 0; k < 4; ++k) {
                    pair(d, 10, x + (k & 1));
                    pair(d, 20, y + (k >> 1));
                    if (k == 1)
                        pair(d, 42, 0.4);
                }
                break;
            case 2:
                pair(d, 0, "ARC");
                pair(d, 5, handle);
                pair(d, 8, layer);
                pair(d, 10, x);
                pair(d, 20, y);
                pair(d, 40, 1.5);
                pair(d, 50, 10.0);
                pair(d, 51, 200.0);
                break;
            case 3:
                pair(d, 0, "TEXT");
                pair(d, 5, handle);
                pair(d, 8, layer);
                pair(d, 10, x);
                pair(d, 20, y);
                pair(d, 40, 0.35);
                pair(d, 1, "Raum " + QByteArray::number(i));
                break;
            default:
                pair(d, 0, "INSERT");
                pair(d, 5, handle);
                pair(d, 8, layer);
                pair(d, 2, "Door");
                pair(d, 10, x);
                pair(d, 20, y);
                pair(d, 50, double(i % 360));
                break;
            }
        }
        pair(d, 0, "ENDSEC");
        pair(d, 0, "EOF");
        return d;
    }();
    return bytes;
}

// The floor: every line split off, every group code read as a number, values left as bytes.
void BM_RawGroupScan(benchmark::State &state)
{
    const QByteArray &bytes = bigDrawing();
    for (auto _ : state) {
        const char *p = bytes.constData(), *end = p + bytes.size();
        long long sum = 0;
        while (p < end) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
            int code = 0;
            const char *q = p;
            while (q < nl && *q == ' ')
                ++q;
            std::from_chars(q, nl, code);
            p = nl + 1;
            const char *vl = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
            sum += code + (vl - p);
            p = vl + 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_RawGroupScan)->Unit(benchmark::kMillisecond);

// The reader's own group reader alone: codes checked and numbers converted, no model.
void BM_GroupReader(benchmark::State &state)
{
    const QByteArray &bytes = bigDrawing();
    for (auto _ : state) {
        TDxfGroupReader reader(bytes);
        TDxfGroup group;
        double sum = 0;
        while (reader.Next(group))
            sum += group.Real + group.Code;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_GroupReader)->Unit(benchmark::kMillisecond);

void BM_LoadDxf(benchmark::State &state)
{
    const QByteArray &bytes = bigDrawing();
    for (auto _ : state) {
        auto drawing = LoadDxf(bytes);
        benchmark::DoNotOptimize(drawing->Entities.size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["entities"] = EntityCount;
}
BENCHMARK(BM_LoadDxf)->Unit(benchmark::kMillisecond);

// Loading and walking the model with the effective layer and colour of every entity.
void BM_LoadAndWalk(benchmark::State &state)
{
    const QByteArray &bytes = bigDrawing();
    for (auto _ : state) {
        auto drawing = LoadDxf(bytes);
        TCadIterate params;
        long long colours = 0;
        drawing->Iterate(*drawing->GetLayout(0), params,
            [&](const TCadEntity &e, TCadIterate &p) {
                colours += drawing->EffectiveColor(e, p.Inserts);
                return 0;
            },
            {});
        benchmark::DoNotOptimize(colours);
    }
}
BENCHMARK(BM_LoadAndWalk)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
