// 100,000 address-book contacts written to record streams and read back: once through the
// diary's record base (TSyncFullKontakt::Write and Read with the stream's version header),
// and once with the same values and blocks through the binary writer and reader directly.

#include "platform/rtl/Streams.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/diary/SyncFullKontakt.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace synchronisation;

namespace {

constexpr int Records = 100000;

// One contact as plain values. The index in fields is a fixed order that fill, the direct writer
// and the direct reader all rely on: company, name, mail, phone, mobile, fax, postcode, town,
// street, trade.
struct Values
{
    QUuid guid;
    double my = 0;
    double pc = 0;
    QString fields[10];
    QString first;
};

// Built on the first call and kept, so both benchmarks work on identical contacts. Each calls it
// ahead of its timed loop, which keeps the building out of the measurement.
const std::vector<Values> &values()
{
    static const std::vector<Values> v = [] {
        std::vector<Values> made(Records);
        for (int i = 0; i < Records; ++i) {
            Values &x = made[size_t(i)];
            x.guid = QUuid::createUuid();
            // Stamps lie one second apart; the last record, i = 99999, has passed midnight and
            // gets about 45001.157.
            x.my = 45000.0 + i / 86400.0;
            x.pc = x.my - 1;
            const char *base[] = { "Firma %1 GmbH", "Muster%1", "mail%1@example.de", "0711 %1",
                "0171 %1", "0711 9%1", "7%1", "Stuttgart", "Hauptstr. %1", "Elektro" };
            for (int f = 0; f < 10; ++f) {
                x.fields[f] = QString::fromLatin1(base[f]);
                // Two of the patterns hold no %1, and QString::arg prints a warning when it finds
                // no place marker.
                if (x.fields[f].contains(QLatin1String("%1")))
                    x.fields[f] = x.fields[f].arg(i);
            }
            x.first = QStringLiteral("Max");
        }
        return made;
    }();
    return v;
}

void fill(TSyncFullKontakt &k, const Values &x)
{
    k.SetGuID(x.guid);
    k.FMyEdit = x.my;
    k.FPcEdit = TNullableDateTime(x.pc);
    k.Kontakt_Firma = x.fields[0];
    k.Kontakt_Name = x.fields[1];
    k.Kontakt_Mail = x.fields[2];
    k.Kontakt_Tel = x.fields[3];
    k.Kontakt_Cel = x.fields[4];
    k.Kontakt_Fax = x.fields[5];
    k.Kontakt_Plz = x.fields[6];
    k.Kontakt_Ort = x.fields[7];
    k.Kontakt_Str = x.fields[8];
    k.Kontakt_Branche = x.fields[9];
    k.Kontakt_VorName = x.first;
    k.HasSeparateName = true;
    k.HasKontakt = true;
}

// The records are filled before the loop, so the timed part is a new stream, one Write and one
// Read per contact.
void BM_ContactsThroughRecordBase(benchmark::State &state)
{
    RegisterVarnokDataInfos();
    const auto &v = values();
    std::vector<std::unique_ptr<TSyncFullKontakt>> records;
    for (const Values &x : v) {
        records.push_back(std::make_unique<TSyncFullKontakt>());
        fill(*records.back(), x);
    }
    TSyncFullKontakt back;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (const auto &k : records) {
            platform::rtl::TMemoryStream stream;
            k->Write(nullptr, stream, 2015.0f);
            bytes += stream.Size();
            // Writing leaves the position behind the last byte, so reading has to start again from
            // the front.
            stream.SetPosition(0);
            // One object receives all the contacts; clearing it keeps values of the contact before
            // from showing through.
            back.Clear();
            back.Read(nullptr, stream);
            benchmark::DoNotOptimize(back.Kontakt_Branche);
        }
    }
    state.SetItemsProcessed(state.iterations() * Records);
    // The byte sum runs over all iterations, hence the division by iterations times records.
    state.counters["bytes/record"] = double(bytes) / double(state.iterations() * Records);
}

void BM_ContactsThroughWriterDirectly(benchmark::State &state)
{
    const auto &v = values();
    Values back;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (const Values &x : v) {
            platform::rtl::TMemoryStream stream;
            {
                // The braces end the writer's life before the size is taken and the stream is
                // rewound for reading.
                TSyncBinaryWriter w(2015.0f, &stream);
                w.AddBlock(620000);
                w.WriteString(GuIDToText(x.guid));
                w.WriteNullableDateTime(TNullableDateTime(x.my));
                w.WriteNullableDateTime(TNullableDateTime(x.pc));
                // Field 1 goes out as the joined name, "Muster7, Max" for record 7; block 620001
                // then carries both parts separately.
                for (int f = 0; f < 10; ++f)
                    w.WriteString(
                        f == 1 ? x.fields[1] + QStringLiteral(", ") + x.first : x.fields[f]);
                w.AddBlock(621000);
                w.WriteNullableTimeStamp(TNullableDateTime(x.my));
                w.WriteNullableTimeStamp(TNullableDateTime(x.pc));
                w.AddBlock(620001);
                w.WriteString(x.fields[1]);
                w.WriteString(x.first);
                // An empty block that marks the end: the reading loop stops on this tag.
                w.AddBlock(610000);
                w.EndBlock();
            }
            bytes += stream.Size();
            stream.SetPosition(0);
            TSyncBinaryReader r(&stream);
            while (r.NextBlock() && r.BlockTag() != 610000) {
                switch (r.BlockTag()) {
                case 620000:
                    back.guid = TextToGuID(r.ReadString());
                    back.my = r.ReadNullableDateTime().GetValue();
                    back.pc = r.ReadNullableDateTime().GetValue();
                    // This puts the joined name into fields[1]; block 620001 comes later in the
                    // stream and replaces it with the last name alone.
                    for (QString &f : back.fields)
                        f = r.ReadString();
                    break;
                case 620001:
                    back.fields[1] = r.ReadString();
                    back.first = r.ReadString();
                    break;
                // Block 621000 ends up here: its two stamps stay unread, and the next NextBlock
                // call goes on to the following block.
                default:
                    break;
                }
            }
            benchmark::DoNotOptimize(back.fields[9]);
        }
    }
    state.SetItemsProcessed(state.iterations() * Records);
    state.counters["bytes/record"] = double(bytes) / double(state.iterations() * Records);
}

} // namespace

BENCHMARK(BM_ContactsThroughRecordBase)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ContactsThroughWriterDirectly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Both benchmarks are registered a second time with the CPU time of the whole process; the name of
// their own tells the results apart.
BENCHMARK(BM_ContactsThroughRecordBase)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime()
    ->Name("BM_ContactsThroughRecordBase/process_cpu");
BENCHMARK(BM_ContactsThroughWriterDirectly)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime()
    ->Name("BM_ContactsThroughWriterDirectly/process_cpu");

BENCHMARK_MAIN();
