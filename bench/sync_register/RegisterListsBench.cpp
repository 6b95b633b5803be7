// The register's list readers on buffers of 10,000 and 40,000 values, written once by the
// lists' own writers: GUID lists, product keys, folder and project lists, and the product
// structures, once with one key and a one-element list per pair and once as a register has
// them, eight products with the elements shared out. Reading is linear in the values, so
// four times the values take about four times as long.
#include "sync/register/RegisterLists.h"
#include "sync/register/Wrapper.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <malloc.h>
#include <sys/resource.h>
#include <vector>

using namespace synchronisation;

namespace {

TListenElement2015 element(int i)
{
    TListenElement2015 e;
    e.guid = QUuid::createUuid();
    e.parentGUID = QUuid::createUuid();
    e.id = i;
    e.name = QStringLiteral("Halle %1").arg(i);
    e.projektNummer = QString::number(10000 + i);
    e.art = i % 2;
    e.createdTime = 45000 + i / 86400.0;
    e.changedTime = e.createdTime;
    e.gueltig = true;
    return e;
}

std::vector<uint8_t> guidBuffer(int n)
{
    TGUIDListe list;
    for (int i = 0; i < n; ++i)
        list.Add(QUuid::createUuid());
    return RecordBytes(list);
}

std::vector<uint8_t> keyBuffer(int n)
{
    TDllKeys list;
    for (int i = 0; i < n; ++i)
        list.Add(TProgKey { TZokProdukte(i % 8), 2000 + i / 8, 0 });
    return RecordBytes(list);
}

std::vector<uint8_t> elementBuffer(int n)
{
    TProjektListe2015 list;
    for (int i = 0; i < n; ++i)
        list.Add(element(i));
    return RecordBytes(list);
}

std::vector<uint8_t> structureBuffer(int n)
{
    TProgrammVerzeichnisStrukturen2015 structures;
    for (int i = 0; i < n; ++i) {
        auto list = std::make_unique<TProjektListe2015>();
        list->Add(element(i));
        structures.Add(TProgKey { TZokProdukte(i % 8), 2000 + i / 8, 0 }, std::move(list));
    }
    return RecordBytes(structures);
}

// The shape of a real register: eight products, the elements shared out over them.
std::vector<uint8_t> productStructureBuffer(int n)
{
    TProgrammVerzeichnisStrukturen2015 structures;
    for (int app = 0; app < 8; ++app) {
        auto list = std::make_unique<TProjektListe2015>();
        for (int i = app; i < n; i += 8)
            list->Add(element(i));
        structures.Add(TProgKey { TZokProdukte(app), 2022, 0 }, std::move(list));
    }
    return RecordBytes(structures);
}

// Each buffer is made once per size.
template <std::vector<uint8_t> (*Make)(int)> const std::vector<uint8_t> &buffer(int n)
{
    static std::map<int, std::vector<uint8_t>> made;
    auto found = made.find(n);
    if (found == made.end())
        found = made.emplace(n, Make(n)).first;
    return found->second;
}

template <typename List, std::vector<uint8_t> (*Make)(int)> void readList(benchmark::State &state)
{
    const int n = int(state.range(0));
    const std::vector<uint8_t> &bytes = buffer<Make>(n);
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        List list;
        const uint8_t *p = bytes.data();
        int64_t size = int64_t(bytes.size());
        list.read(p, size);
        benchmark::DoNotOptimize(list.Count());
        if (size != 0 || list.Count() != (Make == productStructureBuffer ? 8 : n))
            state.SkipWithError("the buffer was not read whole");
    }
    // The pages the kernel had to map for the process and its time in the kernel, per read:
    // both stay near 0 when the reads live in memory the process holds already, so that the
    // CPU time is the readers' own.
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    state.counters["page_faults"] = benchmark::Counter(
        double(after.ru_minflt - before.ru_minflt), benchmark::Counter::kAvgIterations);
    state.counters["kernel_ms"] = benchmark::Counter(
        1000 * (seconds(after.ru_stime) - seconds(before.ru_stime)),
        benchmark::Counter::kAvgIterations);
    // The heap a read list takes, per value: the larger lists outgrow the caches first.
    {
        const size_t heapBefore = mallinfo2().uordblks;
        List list;
        const uint8_t *p = bytes.data();
        int64_t size = int64_t(bytes.size());
        list.read(p, size);
        state.counters["heap_bytes_per_value"]
            = double(mallinfo2().uordblks - heapBefore) / double(n);
    }
    state.SetComplexityN(n);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_ReadGuidList(benchmark::State &state)
{
    readList<TGUIDListe, guidBuffer>(state);
}
void BM_ReadDllKeys(benchmark::State &state)
{
    readList<TDllKeys, keyBuffer>(state);
}
void BM_ReadProjektList(benchmark::State &state)
{
    readList<TProjektListe2015, elementBuffer>(state);
}
void BM_ReadStructures(benchmark::State &state)
{
    readList<TProgrammVerzeichnisStrukturen2015, structureBuffer>(state);
}
void BM_ReadProductStructures(benchmark::State &state)
{
    readList<TProgrammVerzeichnisStrukturen2015, productStructureBuffer>(state);
}

} // namespace

// Besides the median, the fastest of the repetitions: on a loaded machine the other
// processes' use of the shared cache slows the larger lists most.
namespace {
double fastest(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}
} // namespace

BENCHMARK(BM_ReadGuidList)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_ReadDllKeys)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_ReadProjektList)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_ReadStructures)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_ReadProductStructures)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity()
    ->ComputeStatistics("min", fastest);

BENCHMARK_MAIN();
