// 100,000 rows inserted in one transaction and read back, once through the app databases'
// object layer (TSQLite3Statement binds and readers) and once on plain sqlite3 calls, on the
// same table with the same values.
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <chrono>
#include <sqlite3.h>

#include <memory>
#include <vector>

using namespace synchronisation;

namespace {

// Shared by the name list, both insert loops and the items count, so the two benchmarks stay
// comparable when it is changed.
constexpr int Rows = 100000;
const char *const CreateTable = "CREATE TABLE B (ID INTEGER PRIMARY KEY, Name TEXT, Sort INTEGER, "
                                "Ratio REAL, Stamp REAL, Flag INTEGER)";
// ID is left out, so SQLite assigns it as the rowid: 1 to 100,000 in the empty table. The
// parameter numbers are the bind indexes used below, counted from 1, while the result columns
// count from 0.
const char *const InsertRow
    = "INSERT INTO B (Name, Sort, Ratio, Stamp, Flag) VALUES (?1, ?2, ?3, ?4, ?5)";
const char *const SelectRows = "SELECT ID, Name, Sort, Ratio, Stamp, Flag FROM B ORDER BY ID";

// Built on the first call and then shared. Both benchmarks call it ahead of their timing loop, so
// formatting the strings is not measured.
const std::vector<QString> &names()
{
    static const std::vector<QString> data = [] {
        std::vector<QString> v;
        v.reserve(Rows);
        for (int i = 0; i < Rows; ++i)
            v.push_back(QStringLiteral("Name of row %1").arg(i));
        return v;
    }();
    return data;
}

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A distinct fractional value per row: row 0 gives 45000.0, row 1500 gives 45001.5.
constexpr double stampOf(int i)
{
    return 45000.0 + i / 1000.0;
}

void BM_SQLite3Statement(benchmark::State &state)
{
    const auto &data = names();
    double insertMs = 0;
    double readMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Made anew in each iteration, so every insert pass starts from an empty table in a new
        // file.
        QTemporaryDir dir;
        TSQLite3Database database;
        database.Open(dir.filePath(QStringLiteral("layer.db3")));
        database.Execute(QString::fromLatin1(CreateTable));
        state.ResumeTiming();

        const auto insertStart = Clock::now();
        database.BeginTransaction();
        std::unique_ptr<TSQLite3Statement> insert(database.Prepare(QString::fromLatin1(InsertRow)));
        for (int i = 0; i < Rows; ++i) {
            insert->BindText(1, data[size_t(i)]);
            insert->BindInt32(2, i);
            insert->BindDouble(3, i * 0.5);
            insert->BindDateTime(4, stampOf(i), sqliteDateFloat);
            insert->BindBool(5, (i & 1) != 0);
            insert->StepAndReset();
            benchmark::DoNotOptimize(database.LastInsertRowID());
        }
        // Released before the commit, at the same point where the raw side finalizes its
        // statement, so insert_ms covers the same steps on both sides.
        insert.reset();
        database.Commit();
        insertMs += millisecondsSince(insertStart);

        const auto readStart = Clock::now();
        // Every column read feeds this sum, which goes to DoNotOptimize, so the compiler cannot
        // drop the reads.
        int64_t sum = 0;
        std::unique_ptr<TSQLite3Statement> select(
            database.Prepare(QString::fromLatin1(SelectRows)));
        while (select->NextRow()) {
            sum += select->ColumnAsInt64(0, 0);
            sum += select->ColumnAsText(1).size();
            sum += select->ColumnAsInt32(2, 0);
            sum += int64_t(select->ColumnAsDouble(3, 0));
            sum += int64_t(select->ColumnAsDateTime(4, 0));
            sum += select->ColumnAsBool(5, false) ? 1 : 0;
        }
        select.reset();
        benchmark::DoNotOptimize(sum);
        readMs += millisecondsSince(readStart);

        state.PauseTiming();
        database.Close();
        state.ResumeTiming();
    }
    // A row counts once per iteration although it is both written and read. The two counters split
    // that time, as means per iteration from the steady clock.
    state.SetItemsProcessed(state.iterations() * Rows);
    state.counters["insert_ms"] = insertMs / double(state.iterations());
    state.counters["read_ms"] = readMs / double(state.iterations());
}

// Takes the three codes that mean success: OK from plain calls, DONE from a finished insert step,
// ROW from a step with a result. Any other code ends the program through qFatal.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        qFatal("sqlite: %s", sqlite3_errmsg(db));
}

void BM_RawSqlite(benchmark::State &state)
{
    const auto &data = names();
    double insertMs = 0;
    double readMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3 *db = nullptr;
        check(sqlite3_open(dir.filePath(QStringLiteral("raw.db3")).toUtf8().constData(), &db), db);
        check(sqlite3_exec(db, CreateTable, nullptr, nullptr, nullptr), db);
        state.ResumeTiming();

        const auto insertStart = Clock::now();
        // Without the explicit transaction each insert would commit on its own, and the commits
        // would dominate the time.
        check(sqlite3_exec(db, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr), db);
        sqlite3_stmt *insert = nullptr;
        check(sqlite3_prepare_v2(db, InsertRow, -1, &insert, nullptr), db);
        for (int i = 0; i < Rows; ++i) {
            // SQLITE_STATIC makes SQLite keep the pointer without copying, so this array must live
            // until the step is done. The next pass binds a new one before stepping again.
            const QByteArray name = data[size_t(i)].toUtf8();
            sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_STATIC);
            sqlite3_bind_int(insert, 2, i);
            sqlite3_bind_double(insert, 3, i * 0.5);
            sqlite3_bind_double(insert, 4, stampOf(i));
            sqlite3_bind_int(insert, 5, (i & 1) != 0);
            check(sqlite3_step(insert), db);
            // A stepped statement must be reset before it can be bound again. The reset keeps the
            // old bindings, but all five are overwritten in each pass.
            sqlite3_reset(insert);
            benchmark::DoNotOptimize(sqlite3_last_insert_rowid(db));
        }
        sqlite3_finalize(insert);
        check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);
        insertMs += millisecondsSince(insertStart);

        const auto readStart = Clock::now();
        int64_t sum = 0;
        sqlite3_stmt *select = nullptr;
        check(sqlite3_prepare_v2(db, SelectRows, -1, &select, nullptr), db);
        while (sqlite3_step(select) == SQLITE_ROW) {
            sum += sqlite3_column_int64(select, 0);
            // The size is counted in UTF-16 units of the decoded string, not in bytes. The first
            // row adds 1 + 13 + 0 + 0 + 45000 + 0 = 45014 to the sum.
            sum += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 1)),
                sqlite3_column_bytes(select, 1))
                       .size();
            sum += sqlite3_column_int(select, 2);
            sum += int64_t(sqlite3_column_double(select, 3));
            sum += int64_t(sqlite3_column_double(select, 4));
            sum += sqlite3_column_int(select, 5) == 1 ? 1 : 0;
        }
        // Must come before sqlite3_close, which refuses to close a connection that still has open
        // statements.
        sqlite3_finalize(select);
        benchmark::DoNotOptimize(sum);
        readMs += millisecondsSince(readStart);

        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Rows);
    state.counters["insert_ms"] = insertMs / double(state.iterations());
    state.counters["read_ms"] = readMs / double(state.iterations());
}

} // namespace

// The library picks the iteration count so that the measured time reaches about two seconds.
BENCHMARK(BM_SQLite3Statement)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Takes the library's own flags out of the arguments, so filters and repetitions can be set on
    // the command line.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
