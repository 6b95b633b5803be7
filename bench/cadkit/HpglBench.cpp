// Reading a plot of 1,000,000 pen-down vertices beside a bare scan of its numbers: the
// reader's cost above finding and converting the coordinates. The plot (runs of 100 vertices
// on four pens, with labels and circles between them) is written once in memory.
#include "platform/cadkit/HpglReader.h"

#include <benchmark/benchmark.h>

#include <charconv>

using namespace platform::cadkit;

namespace {

constexpr int VertexCount = 1'000'000;
constexpr int RunLength = 100;

const QByteArray &bigPlot()
{
    static const QByteArray bytes = [] {
        QByteArray d;
        d.reserve(16 * 1024 * 1024);
        d += "IN;PC1,0,0,0;PC2,200,0,0;PC3,0,0,200;PC4,0,150,0;";
        for (int run = 0; run < VertexCount / RunLength; ++run) {
            d += "SP" + QByteArray::number(1 + run % 4) + ";PU" + QByteArray::number(run % 997 * 40)
                + "," + QByteArray::number(run / 997 * 40) + ";PD";
            for (int i = 1; i < RunLength; ++i) {
                d += QByteArray::number((run % 997) * 40 + i * 3);
                d += ',';
                d += QByteArray::number((run / 997) * 40 + (i * 7) % 40);
                d += i + 1 < RunLength ? "," : ";";
            }
            if (run % 50 == 0)
                d += "CI20;LBRoom " + QByteArray::number(run) + "\x03";
        }
        return d;
    }();
    return bytes;
}

void BM_LoadHpgl(benchmark::State &state)
{
    const QByteArray &plot = bigPlot();
    for (auto _ : state) {
        const auto drawing = LoadHpgl(plot);
        benchmark::DoNotOptimize(drawing->Entities.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * plot.size());
}
BENCHMARK(BM_LoadHpgl)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Every number of the plot converted, nothing kept: the floor any reader of the text stands on.
void BM_ScanNumbersRaw(benchmark::State &state)
{
    const QByteArray &plot = bigPlot();
    for (auto _ : state) {
        const char *p = plot.constData();
        const char *end = p + plot.size();
        double sum = 0;
        long long count = 0;
        while (p < end) {
            if ((*p >= '0' && *p <= '9') || *p == '-') {
                double v = 0;
                const auto r = std::from_chars(p, end, v);
                sum += v;
                ++count;
                p = r.ptr > p ? r.ptr : p + 1;
            } else {
                ++p;
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * plot.size());
}
BENCHMARK(BM_ScanNumbersRaw)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
