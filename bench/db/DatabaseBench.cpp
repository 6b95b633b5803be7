// 100,000 inserts in one transaction and a full forward-only read-back, once through the
// database layer (TDatabaseValues, TDatabaseHandler::Insert, TDatabaseQuery readers) and once
// on plain sqlite3 prepared statements, on the same table with the same values. The pairs case
// runs the two in turns in one process and reports the ratio of their median times (wall and
// CPU) with the load average it was taken at: that ratio is the figure to compare.
#include "db/DatabaseHandler.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <new>
#include <vector>

using namespace db;

// Every heap allocation of the program (Qt's containers allocate with malloc, not with
// operator new) is counted, so that the benchmark can report the allocations per row of each
// phase. The glibc allocator stays the one that does the work.
static std::atomic<int64_t> allocations { 0 };

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);

void *malloc(size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void *realloc(void *p, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}

namespace {

int64_t allocationCount()
{
    return allocations.load(std::memory_order_relaxed);
}

constexpr int Rows = 100000;
const char *const CreateTable = "CREATE TABLE B (ID INTEGER PRIMARY KEY, Name TEXT, Sort INTEGER, "
                                "Ratio REAL, Stamp DATETIME, Flag INTEGER)";

struct RowData
{
    std::vector<QString> names;
    RowData()
    {
        names.reserve(Rows);
        for (int i = 0; i < Rows; ++i)
            names.push_back(QStringLiteral("Name of row %1").arg(i));
    }
};

const RowData &rowData()
{
    static const RowData data;
    return data;
}

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr double stampOf(int i)
{
    return 45000.0 + i / 1000.0;
}

// The time of one run's phases: wall clock of the insert and the read, and the process's CPU
// time of both, with the allocations each made.
struct Phases
{
    double insertMs = 0, readMs = 0, cpuMs = 0;
    int64_t insertAllocs = 0, readAllocs = 0;

    double totalMs() const { return insertMs + readMs; }
    Phases &operator+=(const Phases &o)
    {
        insertMs += o.insertMs;
        readMs += o.readMs;
        cpuMs += o.cpuMs;
        insertAllocs += o.insertAllocs;
        readAllocs += o.readAllocs;
        return *this;
    }
};

double cpuMilliseconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The 100,000 inserts and the read through the database layer, on a fresh file in Dir.
Phases runLayer(const QTemporaryDir &dir)
{
    const RowData &data = rowData();
    auto h = TDatabaseHandler::FromFile(dftSqlite, dir.filePath(QStringLiteral("bench.db3")));
    h->ExecSQL(QString::fromLatin1(CreateTable));
    Phases phases;
    const double cpuStart = cpuMilliseconds();

    const int64_t insertAllocStart = allocationCount();
    const auto insertStart = Clock::now();
    TDatabaseValues values;
    h->BeginTransaction();
    for (int i = 0; i < Rows; ++i) {
        values.Add(QStringLiteral("Name"), data.names[size_t(i)]);
        values.Add(QStringLiteral("Sort"), i);
        values.Add(QStringLiteral("Ratio"), i * 0.5);
        values.AddDateTime(QStringLiteral("Stamp"), stampOf(i));
        values.Add(QStringLiteral("Flag"), (i & 1) != 0);
        benchmark::DoNotOptimize(h->Insert(QStringLiteral("B"), values));
    }
    h->CommitTransaction();
    phases.insertMs = millisecondsSince(insertStart);
    phases.insertAllocs = allocationCount() - insertAllocStart;

    const int64_t readAllocStart = allocationCount();
    const auto readStart = Clock::now();
    int64_t sum = 0;
    // A forward-only read, as the row loaders and the synchronisation read: the rows come
    // from the engine as the cursor moves on.
    TDatabaseQuery *q = h->Prepare(
        QStringLiteral("SELECT ID, Name, Sort, Ratio, Stamp, Flag FROM B ORDER BY ID"));
    q->SetForwardOnly(true);
    q->Open();
    for (; q->HasMoreRows(); q->Next()) {
        sum += q->FieldAsInt64(0, 0);
        sum += q->FieldAsString(1, QString()).size();
        sum += q->FieldAsInt32(2, 0);
        sum += int64_t(q->FieldAsDouble(3, 0));
        sum += int64_t(q->FieldAsDateTime(4, 0));
        sum += q->FieldAsBool(5, false) ? 1 : 0;
    }
    q->Close();
    benchmark::DoNotOptimize(sum);
    phases.readMs = millisecondsSince(readStart);
    phases.readAllocs = allocationCount() - readAllocStart;
    phases.cpuMs = cpuMilliseconds() - cpuStart;
    return phases;
}

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        qFatal("sqlite: %s", sqlite3_errmsg(db));
}

// The same on plain sqlite3 prepared statements.
Phases runRaw(const QTemporaryDir &dir)
{
    const RowData &data = rowData();
    sqlite3 *db = nullptr;
    // In the engine's default (serialized) threading mode, which a plain sqlite3_open gives;
    // the layer opens its connections without it, as its own lock serialises them.
    check(sqlite3_open_v2(dir.filePath(QStringLiteral("raw.db3")).toUtf8().constData(), &db,
              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr),
        db);
    // The pragmas the database layer sets on its SQLite connections.
    check(sqlite3_exec(
              db, "PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr),
        db);
    check(sqlite3_exec(db, CreateTable, nullptr, nullptr, nullptr), db);
    Phases phases;
    const double cpuStart = cpuMilliseconds();

    const int64_t insertAllocStart = allocationCount();
    const auto insertStart = Clock::now();
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *insert = nullptr;
    check(sqlite3_prepare_v2(db,
              "INSERT INTO B (Name, Sort, Ratio, Stamp, Flag) VALUES (?, ?, ?, ?, ?)", -1, &insert,
              nullptr),
        db);
    for (int i = 0; i < Rows; ++i) {
        const QString &name = data.names[size_t(i)];
        sqlite3_bind_text16(insert, 1, name.utf16(), int(name.size() * 2), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 2, i);
        sqlite3_bind_double(insert, 3, i * 0.5);
        sqlite3_bind_double(insert, 4, stampOf(i) + JulianDayOfDateTimeZero);
        sqlite3_bind_int(insert, 5, (i & 1) != 0);
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
        benchmark::DoNotOptimize(sqlite3_last_insert_rowid(db));
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    phases.insertMs = millisecondsSince(insertStart);
    phases.insertAllocs = allocationCount() - insertAllocStart;

    const int64_t readAllocStart = allocationCount();
    const auto readStart = Clock::now();
    int64_t sum = 0;
    sqlite3_stmt *select = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT ID, Name, Sort, Ratio, Stamp, Flag FROM B ORDER BY ID", -1,
              &select, nullptr),
        db);
    while (sqlite3_step(select) == SQLITE_ROW) {
        sum += sqlite3_column_int64(select, 0);
        sum += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 1)),
            sqlite3_column_bytes(select, 1))
                   .size();
        sum += sqlite3_column_int(select, 2);
        sum += int64_t(sqlite3_column_double(select, 3));
        sum += int64_t(sqlite3_column_double(select, 4) - JulianDayOfDateTimeZero);
        sum += sqlite3_column_int(select, 5) != 0 ? 1 : 0;
    }
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(sum);
    phases.readMs = millisecondsSince(readStart);
    phases.readAllocs = allocationCount() - readAllocStart;
    phases.cpuMs = cpuMilliseconds() - cpuStart;
    sqlite3_close_v2(db);
    return phases;
}

void report(benchmark::State &state, const Phases &sum)
{
    state.SetItemsProcessed(state.iterations() * Rows);
    const double runs = double(state.iterations());
    state.counters["insert_ms"] = sum.insertMs / runs;
    state.counters["read_ms"] = sum.readMs / runs;
    state.counters["cpu_ms"] = sum.cpuMs / runs;
    const double rows = runs * Rows;
    state.counters["insert_allocs_per_row"] = double(sum.insertAllocs) / rows;
    state.counters["read_allocs_per_row"] = double(sum.readAllocs) / rows;
}

void BM_DatabaseLayer(benchmark::State &state)
{
    Phases sum;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        sum += runLayer(dir);
    }
    report(state, sum);
}

void BM_RawSqlite(benchmark::State &state)
{
    Phases sum;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        sum += runRaw(dir);
    }
    report(state, sum);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The first figure of /proc/loadavg (the last minute's load).
double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readLine().split(' ').value(0).toDouble();
}

// The layer and raw sqlite3 in turns, each run on a fresh file: the ratios of their median
// wall and CPU times (insert and read together), and the load at the start and the end.
void BM_PairsLayerToRaw(benchmark::State &state)
{
    const int pairs = int(state.range(0));
    const double loadStart = loadAverage();
    std::vector<double> layerMs, rawMs, layerCpu, rawCpu, layerInsert, rawInsert, layerRead,
        rawRead;
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            // alternate which side goes first, so that neither always finds a warm cache
            for (int side = 0; side < 2; ++side) {
                QTemporaryDir dir;
                const bool layer = (side == 0) == (i % 2 == 0);
                const Phases p = layer ? runLayer(dir) : runRaw(dir);
                (layer ? layerMs : rawMs).push_back(p.totalMs());
                (layer ? layerCpu : rawCpu).push_back(p.cpuMs);
                (layer ? layerInsert : rawInsert).push_back(p.insertMs);
                (layer ? layerRead : rawRead).push_back(p.readMs);
            }
        }
    }
    state.counters["ratio_time"] = median(layerMs) / median(rawMs);
    state.counters["ratio_cpu"] = median(layerCpu) / median(rawCpu);
    state.counters["ratio_insert"] = median(layerInsert) / median(rawInsert);
    state.counters["ratio_read"] = median(layerRead) / median(rawRead);
    state.counters["layer_ms"] = median(layerMs);
    state.counters["raw_ms"] = median(rawMs);
    state.counters["load_start"] = loadStart;
    state.counters["load_end"] = loadAverage();
}

} // namespace

BENCHMARK(BM_DatabaseLayer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PairsLayerToRaw)->Arg(15)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
