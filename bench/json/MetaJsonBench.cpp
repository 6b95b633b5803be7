// Reading the Meta JSON of a row: an object with many members, as a device may send one.
// Each size is also read by QJsonDocument (the plain parse of the same text) and turned into
// a Qt object, so that the growth of each step and its ratio to Qt's own reader show side by
// side: the time per member must stay flat from 8,000 to 128,000 members.
#include "checklists/model/MetaJson.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QJsonObject>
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

void perMember(benchmark::State &state, const QString &text)
{
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
    state.counters["members"] = double(state.range(0));
    state.counters["per_member"] = benchmark::Counter(double(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ParseLargeObject(benchmark::State &state)
{
    const QString text = objectText(int(state.range(0)));
    for (auto _ : state) {
        checklists::MetaJson value = checklists::MetaJson::parse(text);
        benchmark::DoNotOptimize(value);
    }
    perMember(state, text);
}

// The plain parse of the same text by Qt's reader, the measure the reader is held to.
void ParseLargeObjectQt(benchmark::State &state)
{
    const QString text = objectText(int(state.range(0)));
    for (auto _ : state) {
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        benchmark::DoNotOptimize(document);
    }
    perMember(state, text);
}

// The conversion to Qt objects that the database layer's JSON helpers use.
void ConvertLargeObjectToQt(benchmark::State &state)
{
    const QString text = objectText(int(state.range(0)));
    const checklists::MetaJson value = checklists::MetaJson::parse(text);
    for (auto _ : state) {
        const QJsonValue converted = value.toQJsonValue();
        benchmark::DoNotOptimize(converted);
    }
    perMember(state, text);
}

void memberCounts(benchmark::internal::Benchmark *b)
{
    for (int members : { 100, 1000, 8000, 32000, 128000 })
        b->Arg(members);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(ParseLargeObject)->Apply(memberCounts);
BENCHMARK(ParseLargeObjectQt)->Apply(memberCounts);
BENCHMARK(ConvertLargeObjectToQt)->Apply(memberCounts);

} // namespace

BENCHMARK_MAIN();
