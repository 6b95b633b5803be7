// Comparing two app databases of 100,000 records: the comparison tree (load both meta trees,
// bind them, status pass) beside the least any comparison must do, a raw scan of both files
// that pairs GUIDs and stamps in a hash map.
#include "SyncCompareSupport.h"

#include "sync/core/GuidParse.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/texts/SyncLanguage.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace synchronisation;
using namespace synctest;

namespace {

constexpr int Folders = 1000;
constexpr int EntriesPerFolder = 99; // 1000 folders + 99,000 entries = 100,000 rows

struct TFiles
{
    QTemporaryDir dir;
    QString local, other;

    TFiles()
    {
        RegisterTestTypes();
        SetLanguage(SyncLanguageGerman);
        local = dir.filePath(QStringLiteral("local.db3"));
        other = dir.filePath(QStringLiteral("other.db3"));
        QList<TMetaRow> l, o;
        const double base = 45352.5;
        const double second = 1.0 / 86400.0;
        int n = 0;
        for (int f = 0; f < Folders; ++f) {
            TMetaRow folder;
            folder.guid = QUuid::createUuid();
            folder.type = 500;
            folder.myEdit = folder.pcEdit = base;
            folder.name = QStringLiteral("Ordner %1").arg(f);
            l << folder;
            o << folder;
            for (int e = 0; e < EntriesPerFolder; ++e, ++n) {
                TMetaRow entry;
                entry.guid = QUuid::createUuid();
                entry.parent = folder.guid;
                entry.type = 501;
                entry.sort = e;
                entry.myEdit = entry.pcEdit = base;
                entry.name = QStringLiteral("Eintrag %1").arg(n);
                // 5% changed on the other side, 0.5% only local, 0.5% only other.
                const int kind = n % 200;
                if (kind != 0)
                    l << entry;
                if (kind < 10)
                    entry.myEdit += second;
                if (kind != 1)
                    o << entry;
            }
        }
        WriteMetaFile(local, l);
        WriteMetaFile(other, o);
    }
};

TFiles &files()
{
    static TFiles f;
    return f;
}

// One comparison's objects; Compare() is what is measured, the freeing after it is not.
struct TComparison
{
    TSyncTreeNode node;
    std::unique_ptr<TSyncTreeRoot> root = std::make_unique<TSyncTreeRoot>(&node);
    TTestStorage local;
    TTestStorage other;

    explicit TComparison(const TFiles &Files)
        : local(Files.local, syncSideLocal, syncLocal)
        , other(Files.other, syncSideOther, syncNetwork)
    {
        root->SetLocalStorage(&local);
        root->SetOtherStorage(&other);
    }
    ~TComparison()
    {
        // The rows go before the storages that own the items.
        root.reset();
        local.ApplyAndBindRoot(nullptr, nullptr);
        other.ApplyAndBindRoot(nullptr, nullptr);
    }

    // Loads both meta trees, binds them and runs the status pass; the count of rows that
    // differ. Not inlined, so that an instruction count can be taken of it alone.
    [[gnu::noinline]] std::int64_t Compare()
    {
        TSyncMetaItem *localMeta = LoadStorageMeta(&local);
        TSyncMetaItem *otherMeta = LoadStorageMeta(&other);
        local.ApplyAndBindRoot(localMeta, root.get());
        other.ApplyAndBindRoot(otherMeta, root.get());
        root->RefreshStatus(true);
        std::int64_t changed = 0;
        for (int i = 0; i < root->ItemCount(); ++i) {
            const TSyncTreeData *folder = root->Items(i);
            for (int j = 0; j < folder->ItemCount(); ++j)
                changed += folder->Items(j)->ItmStatus() != syncItmStat_Identical ? 1 : 0;
        }
        return changed;
    }
};

void BM_CompareTree(benchmark::State &State)
{
    TFiles &f = files();
    std::int64_t changed = 0;
    for (auto _ : State) {
        auto comparison = std::make_unique<TComparison>(f);
        changed = comparison->Compare();
        State.PauseTiming();
        comparison.reset();
        State.ResumeTiming();
    }
    State.counters["differing"] = double(changed);
}

// The share of loading alone: both meta trees, without binding or status.
void BM_LoadMetaTrees(benchmark::State &State)
{
    TFiles &f = files();
    for (auto _ : State) {
        TTestStorage local(f.local, syncSideLocal, syncLocal);
        TTestStorage other(f.other, syncSideOther, syncNetwork);
        std::unique_ptr<TSyncMetaItem> localMeta(LoadStorageMeta(&local));
        std::unique_ptr<TSyncMetaItem> otherMeta(LoadStorageMeta(&other));
        State.PauseTiming();
        localMeta.reset();
        otherMeta.reset();
        State.ResumeTiming();
    }
}

struct TStamps
{
    double my = 0, pc = 0;
};

QHash<QUuid, TStamps> scan(const QString &Path)
{
    QHash<QUuid, TStamps> rows;
    sqlite3 *db = nullptr;
    // Opened as the test storage opens its files: one thread per connection.
    sqlite3_open_v2(Path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
        nullptr);
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(db, "SELECT guid, myedit, pcedit FROM Meta", -1, &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW) {
        // GUIDs read as the storages read them.
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(select, 0));
        const QUuid guid = ParseGuid(QUtf8StringView(text ? text : ""));
        rows.insert(guid, { sqlite3_column_double(select, 1), sqlite3_column_double(select, 2) });
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return rows;
}

// Both scans and the pairing; not inlined, like TComparison::Compare.
[[gnu::noinline]] std::int64_t rawScan(const TFiles &Files)
{
    const QHash<QUuid, TStamps> local = scan(Files.local);
    const QHash<QUuid, TStamps> other = scan(Files.other);
    std::int64_t changed = 0;
    for (auto it = local.cbegin(); it != local.cend(); ++it) {
        const auto found = other.constFind(it.key());
        changed += found == other.cend() || found->my != it->my ? 1 : 0;
    }
    for (auto it = other.cbegin(); it != other.cend(); ++it)
        changed += local.contains(it.key()) ? 0 : 1;
    return changed;
}

void BM_RawScan(benchmark::State &State)
{
    TFiles &f = files();
    std::int64_t changed = 0;
    for (auto _ : State)
        changed = rawScan(f);
    State.counters["differing"] = double(changed);
}

double median(std::vector<double> Values)
{
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    const std::size_t middle = Values.size() / 2;
    return Values.size() % 2 ? Values[middle] : (Values[middle - 1] + Values[middle]) / 2;
}

struct TClocks
{
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = processSeconds();

    static double processSeconds()
    {
        timespec now {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }
    double wallSince(const TClocks &Start) const
    {
        return std::chrono::duration<double>(wall - Start.wall).count();
    }
    double cpuSince(const TClocks &Start) const { return cpu - Start.cpu; }
};

// The comparison and the raw scan by turns on the same data, so that a change of the shared
// machine's load falls on both alike: the medians of the pairs' wall and CPU time ratios.
void BM_CompareByTurns(benchmark::State &State)
{
    TFiles &f = files();
    std::vector<double> wall, cpu;
    for (auto _ : State) {
        auto comparison = std::make_unique<TComparison>(f);
        const TClocks treeStart;
        benchmark::DoNotOptimize(comparison->Compare());
        const TClocks treeEnd;
        State.PauseTiming();
        comparison.reset();
        State.ResumeTiming();
        const TClocks rawStart;
        benchmark::DoNotOptimize(rawScan(f));
        const TClocks rawEnd;
        wall.push_back(treeEnd.wallSince(treeStart) / rawEnd.wallSince(rawStart));
        cpu.push_back(treeEnd.cpuSince(treeStart) / rawEnd.cpuSince(rawStart));
    }
    State.counters["wall_ratio"] = median(wall);
    State.counters["cpu_ratio"] = median(cpu);
}

} // namespace

BENCHMARK(BM_CompareTree)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_LoadMetaTrees)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_RawScan)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_CompareByTurns)->Unit(benchmark::kMillisecond)->MinTime(10.0);

namespace {

// The console report, keeping each benchmark's wall and CPU time per iteration for the ratios
// at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct TTimes
    {
        double real = 0, cpu = 0;
        std::map<std::string, double> counters;
    };
    void ReportRuns(const std::vector<Run> &Runs) override
    {
        for (const Run &run : Runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
            {
                TTimes &times = Times[run.benchmark_name()];
                times.real = run.GetAdjustedRealTime();
                times.cpu = run.GetAdjustedCPUTime();
                for (const auto &[name, counter] : run.counters)
                    times.counters[name] = counter.value;
            }
        ConsoleReporter::ReportRuns(Runs);
    }
    std::map<std::string, TTimes> Times;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto timeOf = [&reporter](const std::string &Name) {
        for (const auto &[name, time] : reporter.Times)
            if (name.rfind(Name, 0) == 0)
                return time;
        return RatioReporter::TTimes();
    };
    QFile load(QStringLiteral("/proc/loadavg"));
    const QByteArray loadText
        = load.open(QIODevice::ReadOnly) ? load.readAll().trimmed() : QByteArray("?");
    const RatioReporter::TTimes tree = timeOf("BM_CompareTree"), raw = timeOf("BM_RawScan");
    if (tree.real > 0 && raw.real > 0) {
        // The CPU time ratio depends less on what else the machine runs meanwhile.
        std::printf("comparison / raw scan: %.2fx wall time, %.2fx CPU time (load %s)\n",
            tree.real / raw.real, raw.cpu > 0 ? tree.cpu / raw.cpu : 0.0, loadText.constData());
    }
    const RatioReporter::TTimes turns = timeOf("BM_CompareByTurns");
    if (turns.counters.count("wall_ratio"))
        std::printf("comparison / raw scan by turns (median of pairs): %.2fx wall time, %.2fx "
                    "CPU time (load %s)\n",
            turns.counters.at("wall_ratio"), turns.counters.at("cpu_ratio"),
            loadText.constData());
    benchmark::Shutdown();
    return 0;
}
