// Reading the Meta JSON of a row: an object with many members, as a device may send one.
#include "checklists/model/MetaJson.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

QString objectText(int members)
{
    QString text = QStringLiteral("{");
    for (int i = 0; i < members; ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QStringLiteral("\"Member%1\":\"Wert %1\"").arg(i);
    }
    return text + QLatin1Char('}');
}

void ParseLargeObject(benchmark::State &state)
{
    const QString text = objectText(int(state.range(0)));
    for (auto _ : state) {
        checklists::MetaJson value = checklists::MetaJson::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(ParseLargeObject)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
