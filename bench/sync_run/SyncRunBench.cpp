// A synchronisation run over the backup folder that moves 10,000 fill rows with one value each
// and 500 pictures each way (host to app and app to host), with the progress tree and bar
// attached. Beside it the same work without the run: the app database copied to a local file,
// every row, value and picture read on one side and written on the other with sqlite3 (one
// transaction per row and side, references looked up by GUID, the edit stamps written back on
// the source), the pictures copied between [File] and the Images folder, and the copy written
// back; each statement prepared once, the host opened with the checklist program's settings and
// the copy with the run's settings and lookup indexes. Both start from the same databases, made
// anew (outside the timing) for each iteration.
//
// The second pair is the large one-way case: 100,000 new app rows with a value each copied to
// the host by a real run, beside a raw copy of the same rows with the same lookups, inserts and
// stamp write-backs in one transaction on the host, both in wall time; the program prints their
// ratio and the machine's load.
#include "PellixComparison.h"
#include "PellixTestDatabases.h"
#include "checklists/model/ChecklistSchema.h"

#include "sync/core/AppContext.h"
#include "sync/core/SyncProgress.h"
#include "sync/storages/SyncPellixType.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

using namespace synchronisation;
using namespace pellixtest;

namespace {

constexpr int Rows = 10000;
constexpr int Pictures = 500;
// SYNC_RUN_BENCH_ROWS sets another count for the large pair (to profile a shorter run).
const int LargeRows = qEnvironmentVariableIsSet("SYNC_RUN_BENCH_ROWS")
    ? qEnvironmentVariableIntValue("SYNC_RUN_BENCH_ROWS")
    : 100000;

const QString Numbers = QStringLiteral(
    "WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) ");
const QString NewGuID
    = QStringLiteral("substr(t.[UniqueID], 1, length(t.[UniqueID]) - 12) || printf('%012x', i)");
const QString RandomGuID = QStringLiteral(
    "lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' || "
    "substr(lower(hex(randomblob(2))), 2) || '-a' || substr(lower(hex(randomblob(2))), 2) || "
    "'-' || lower(hex(randomblob(6)))");

// Both databases with the checklist sample, alike, then new rows, values and pictures on each
// side: host rows sorted from 100000, app rows from 200000.
struct TSetup
{
    PellixTestDatabases data;
    PellixComparison comparison { data };
    QByteArray picture = PellixTestDatabases::Jpeg(640, 480, 1);

    const int rowCount;
    const int pictureCount;

    // OneWay: only the app gets new rows (Count of them), without pictures.
    explicit TSetup(bool OneWay = false, int Count = Rows)
        : rowCount(Count)
        , pictureCount(OneWay ? 0 : Pictures)
    {
        comparison.CreateAlike();
        // The checklist program makes these indexes when it opens its database.
        checklists::CreateChecklistIndexes(data.Host());
        const QString pattern
            = data.HostRows(QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE "
                                           "[FillID] = ?1 AND [Type] = 3 AND [ID] <> ?2 "
                                           "LIMIT 1"),
                      { data.HostID(QStringLiteral("Strukture"), CopyFillGuID),
                          data.CopyValueRowID })
                  .value(0);
        if (!OneWay)
            fill(true, pattern, 1);
        fill(false, pattern, 1 + 2 * rowCount);
    }

    QStringList columns(bool Host, const QString &Table)
    {
        QStringList names;
        const QString sql = QStringLiteral("PRAGMA table_info([%1])").arg(Table);
        for (const QString &row : Host ? data.HostRows(sql) : data.AppRows(sql))
            if (row.section(QLatin1Char('|'), 1, 1) != QLatin1String("ID"))
                names << QLatin1Char('[') + row.section(QLatin1Char('|'), 1, 1) + QLatin1Char(']');
        return names;
    }

    void exec(bool Host, const QString &Sql, const QVariantList &Args = {})
    {
        if (Host)
            data.Host().ExecSQL(Sql, Args);
        else
            data.App().Execute(Sql, Args);
    }

    void fill(bool Host, const QString &Pattern, int First)
    {
        const int sortBase = Host ? 100000 : 200000;
        const QStringList names = columns(Host, QStringLiteral("Checklists"));
        QStringList values;
        for (const QString &name : names) {
            if (name == QLatin1String("[UniqueID]"))
                values << NewGuID;
            else if (name == QLatin1String("[Sort]"))
                values << QStringLiteral("%1 + i").arg(sortBase - First + 1);
            else
                values << QStringLiteral("t.") + name;
        }
        exec(Host,
            Numbers.arg(First).arg(First + rowCount - 1)
                + QStringLiteral("INSERT INTO [Checklists] (") + names.join(QStringLiteral(", "))
                + QStringLiteral(") SELECT ") + values.join(QStringLiteral(", "))
                + QStringLiteral(" FROM n, [Checklists] AS t WHERE t.[UniqueID] = ?1"),
            { Pattern });
        exec(Host,
            QStringLiteral("INSERT INTO [Values] ([UniqueID], [ItemID], [ListID], [FillID], "
                           "[ValueID], [CopyState], [Type], [Data], [Sort]) SELECT %1, [ID], "
                           "[ListID], [FillID], %1, 2, 1, 'Wert ' || [Sort], 0 FROM [Checklists] "
                           "WHERE [Sort] > ?1 AND [Sort] <= ?2")
                .arg(RandomGuID),
            { sortBase, sortBase + rowCount });
        const QStringList ids = Host
            ? data.HostRows(QStringLiteral("SELECT [ID] FROM [Checklists] WHERE [Sort] > ?1 AND "
                                           "[Sort] <= ?2 ORDER BY [Sort]"),
                { sortBase, sortBase + pictureCount })
            : data.AppRows(QStringLiteral("SELECT [ID] FROM [Checklists] WHERE [Sort] > ?1 AND "
                                          "[Sort] <= ?2 ORDER BY [Sort]"),
                { sortBase, sortBase + pictureCount });
        for (const QString &id : ids) {
            if (Host)
                data.AddHostPicture(id.toLongLong(), picture, QStringLiteral("h%1.jpg").arg(id));
            else
                data.AddAppPicture(id.toLongLong(), picture, QStringLiteral("a%1.jpg").arg(id),
                    QStringLiteral("a%1.jpg").arg(id));
        }
    }

    // The app's new rows, their values and pictures as the host holds them after a run.
    bool hostHasAppRows()
    {
        const QString rows = QStringLiteral("SELECT [ID] FROM [Checklists] WHERE [Sort] > 200000");
        const QStringList counts = data.HostRows(
            QStringLiteral("SELECT (SELECT COUNT(*) FROM (%1)), (SELECT COUNT(*) FROM [Values] "
                           "WHERE [ItemID] IN (%1)), (SELECT COUNT(*) FROM [Images] WHERE "
                           "[ParentID] IN (%1))")
                .arg(rows));
        return counts.value(0) == QStringLiteral("%1|%1|%2").arg(rowCount).arg(pictureCount);
    }

    int appRows()
    {
        data.App().Open(data.AppPath());
        const int n
            = data.AppRows(QStringLiteral("SELECT COUNT(*) FROM [Checklists]")).value(0).toInt();
        data.App().Close();
        return n;
    }
};

void BM_SyncRun(benchmark::State &State)
{
    std::int64_t moved = 0;
    for (auto _ : State) {
        State.PauseTiming();
        auto setup = std::make_unique<TSetup>();
        setup->comparison.Load();
        setup->comparison.AutoSelect();
        const int before = setup->comparison.Root()->CountSelectLocal()
            + setup->comparison.Root()->CountSelectOther();
        TSyncProgressTree tree;
        TSyncProgressBar bar;
        State.ResumeTiming();
        setup->comparison.Run(&tree, &bar);
        State.PauseTiming();
        moved = before;
        if (setup->appRows() < 2 * Rows)
            State.SkipWithError("the run did not bring the host's rows to the app");
        if (!setup->hostHasAppRows())
            State.SkipWithError("the run did not bring the app's rows to the host");
        setup.reset();
        State.ResumeTiming();
    }
    State.counters["selected"] = double(moved);
}

// The raw side: sqlite3 on both files.
struct TRaw
{
    sqlite3 *src = nullptr;
    sqlite3 *dst = nullptr;

    static sqlite3_stmt *prepare(sqlite3 *Db, const QString &Sql)
    {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(Db, Sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(Db));
        return s;
    }
    // Each statement text is prepared once per database, as the storages keep theirs; the
    // statement comes reset and without bindings.
    static sqlite3_stmt *cached(sqlite3 *Db, const QString &Sql)
    {
        sqlite3_stmt *&s = statements()[{ Db, Sql }];
        if (!s)
            s = prepare(Db, Sql);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return s;
    }
    static std::map<std::pair<sqlite3 *, QString>, sqlite3_stmt *> &statements()
    {
        static std::map<std::pair<sqlite3 *, QString>, sqlite3_stmt *> all;
        return all;
    }
    static void finalizeAll()
    {
        for (auto &[key, statement] : statements())
            sqlite3_finalize(statement);
        statements().clear();
    }
    static void exec(sqlite3 *Db, const char *Sql)
    {
        sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr);
    }

    // The ID on Dst of the row that has ID on Src in Table (0 stays 0, codes below 0 stay).
    static qint64 mapID(sqlite3 *Src, sqlite3 *Dst, const char *Table, qint64 ID)
    {
        if (ID <= 0)
            return ID;
        sqlite3_stmt *g = cached(Src,
            QStringLiteral("SELECT [UniqueID] FROM [%1] WHERE [ID] = ?1")
                .arg(QLatin1String(Table)));
        sqlite3_bind_int64(g, 1, ID);
        QByteArray guid;
        if (sqlite3_step(g) == SQLITE_ROW)
            guid = reinterpret_cast<const char *>(sqlite3_column_text(g, 0));
        sqlite3_reset(g);
        sqlite3_stmt *i = cached(Dst,
            QStringLiteral("SELECT [ID] FROM [%1] WHERE [UniqueID] = ?1")
                .arg(QLatin1String(Table)));
        sqlite3_bind_text(i, 1, guid.constData(), int(guid.size()), SQLITE_TRANSIENT);
        qint64 id = 0;
        if (sqlite3_step(i) == SQLITE_ROW)
            id = sqlite3_column_int64(i, 0);
        sqlite3_reset(i);
        return id;
    }

    // Copies the rows of Table on Src that Where selects to Dst, the columns named in
    // References mapped by GUID; for pictures the content goes between [File] and a file.
    static void copyRows(sqlite3 *Src, sqlite3 *Dst, const QString &Table, const QString &Where,
        qint64 Arg, const QList<QPair<QString, const char *>> &References, const QString &Images,
        bool ToApp, QList<qint64> *Copied, bool RowTransactions = true)
    {
        sqlite3_stmt *s
            = cached(Src, QStringLiteral("SELECT * FROM [%1] WHERE %2").arg(Table, Where));
        sqlite3_bind_int64(s, 1, Arg);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const int n = sqlite3_column_count(s);
            QStringList names, marks;
            qint64 srcID = 0;
            QList<int> columns;
            QByteArray file;
            QString deviceName;
            for (int c = 0; c < n; ++c) {
                const QString name = QString::fromUtf8(sqlite3_column_name(s, c));
                if (name == QLatin1String("ID")) {
                    srcID = sqlite3_column_int64(s, c);
                    continue;
                }
                if (name == QLatin1String("File") || name == QLatin1String("Icon")) {
                    if (name == QLatin1String("File"))
                        file = QByteArray(static_cast<const char *>(sqlite3_column_blob(s, c)),
                            sqlite3_column_bytes(s, c));
                    continue;
                }
                if (name == QLatin1String("DeviceFileName")) {
                    deviceName = QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(s, c)));
                    continue;
                }
                names << QLatin1Char('[') + name + QLatin1Char(']');
                marks << QStringLiteral("?%1").arg(names.size());
                columns << c;
            }
            // A row's values are written inside the row's transaction.
            const bool ownTransaction = Table != QLatin1String("Values");
            if (ownTransaction && RowTransactions)
                exec(Dst, "BEGIN");
            QString sql = QStringLiteral("INSERT INTO [%1] (%2")
                              .arg(Table, names.join(QStringLiteral(", ")));
            if (Table == QLatin1String("Images"))
                sql += ToApp ? QStringLiteral(", [DeviceFileName]") : QStringLiteral(", [File]");
            sql += QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "));
            if (Table == QLatin1String("Images"))
                sql += QStringLiteral(", ?%1").arg(names.size() + 1);
            sql += QStringLiteral(")");
            sqlite3_stmt *ins = cached(Dst, sql);
            for (int k = 0; k < columns.size(); ++k) {
                const int c = columns[k];
                const QString name = names[k].mid(1, names[k].size() - 2);
                const char *refTable = nullptr;
                for (const auto &r : References)
                    if (r.first == name)
                        refTable = r.second;
                if (refTable)
                    sqlite3_bind_int64(
                        ins, k + 1, mapID(Src, Dst, refTable, sqlite3_column_int64(s, c)));
                else
                    sqlite3_bind_value(ins, k + 1, sqlite3_column_value(s, c));
            }
            if (Table == QLatin1String("Images")) {
                const QString guid
                    = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
                if (ToApp) {
                    const QString name = guid + QStringLiteral(".jpg");
                    QSaveFile out(QDir(Images).filePath(name));
                    out.open(QIODevice::WriteOnly);
                    out.write(file);
                    out.commit();
                    const QByteArray utf8 = name.toUtf8();
                    sqlite3_bind_text(ins, names.size() + 1, utf8.constData(), int(utf8.size()),
                        SQLITE_TRANSIENT);
                } else {
                    QFile in(QDir(Images).filePath(deviceName));
                    in.open(QIODevice::ReadOnly);
                    const QByteArray bytes = in.readAll();
                    sqlite3_bind_blob(ins, names.size() + 1, bytes.constData(), int(bytes.size()),
                        SQLITE_TRANSIENT);
                }
            }
            sqlite3_step(ins);
            const qint64 newID = sqlite3_last_insert_rowid(Dst);
            sqlite3_reset(ins);
            if (Table == QLatin1String("Checklists"))
                copyRows(Src, Dst, QStringLiteral("Values"), QStringLiteral("[ItemID] = ?1"), srcID,
                    { { "ItemID", "Checklists" }, { "ListID", "Strukture" },
                        { "FillID", "Strukture" } },
                    Images, ToApp, nullptr, RowTransactions);
            if (ownTransaction && RowTransactions)
                exec(Dst, "COMMIT");
            // The edit stamps written back on the source.
            if (ownTransaction) {
                sqlite3_stmt *u = cached(Src,
                    QStringLiteral(
                        "UPDATE [%1] SET [ChangedDataServer] = [ChangedData] WHERE [ID] = ?1")
                        .arg(Table));
                sqlite3_bind_int64(u, 1, srcID);
                sqlite3_step(u);
                sqlite3_reset(u);
            }
            if (Copied)
                Copied->append(newID);
        }
        sqlite3_reset(s);
    }

    QString open(TSetup &Setup)
    {
        const QString local = Setup.data.Folder() + QStringLiteral("/raw-local.db3");
        QFile::remove(local);
        QFile::copy(Setup.data.AppPath(), local);
        sqlite3_open(Setup.data.HostPath().toUtf8().constData(), &src);
        // The checklist program's connection settings.
        exec(src, "PRAGMA synchronous = NORMAL");
        exec(src, "PRAGMA foreign_keys = ON");
        sqlite3_open(local.toUtf8().constData(), &dst);
        // The working copy is written as the run writes its own.
        exec(dst, "PRAGMA synchronous = OFF");
        exec(dst, "PRAGMA journal_mode = MEMORY");
        // Indexes on the columns the rows are looked up by, as the run makes on its copy and
        // drops before the upload.
        exec(dst, "CREATE INDEX [RawRun_Checklists_ItemID] ON [Checklists] ([ItemID])");
        exec(dst, "CREATE INDEX [RawRun_Values_ItemID] ON [Values] ([ItemID])");
        return local;
    }

    void close(TSetup &Setup, const QString &Local)
    {
        finalizeAll();
        exec(dst, "DROP INDEX [RawRun_Values_ItemID]");
        exec(dst, "DROP INDEX [RawRun_Checklists_ItemID]");
        sqlite3_close(src);
        sqlite3_close(dst);
        // The copy goes back to the backup folder as the run writes it.
        const QString upload = Setup.data.Folder() + QStringLiteral("/SynData.db3");
        QFile::copy(Local, upload);
        QFile::remove(Setup.data.AppPath());
        QFile::rename(upload, Setup.data.AppPath());
    }

    // The app's new rows and their values to the host, all in one host transaction.
    void runAppToHost(TSetup &Setup)
    {
        const QString local = open(Setup);
        const QList<QPair<QString, const char *>> rowRefs { { "ParentID", "Checklists" },
            { "ItemID", "Checklists" }, { "ListID", "Strukture" }, { "FillID", "Strukture" },
            { "LayoutID", "Checklists" } };
        const QString rows
            = QStringLiteral("[Sort] > ?1 AND [Sort] <= ?1 + %1").arg(Setup.rowCount);
        exec(src, "BEGIN");
        copyRows(dst, src, QStringLiteral("Checklists"), rows, 200000, rowRefs,
            Setup.data.ImagesPath(), false, nullptr, false);
        exec(src, "COMMIT");
        close(Setup, local);
    }

    void run(TSetup &Setup)
    {
        const QString local = open(Setup);
        const QList<QPair<QString, const char *>> rowRefs { { "ParentID", "Checklists" },
            { "ItemID", "Checklists" }, { "ListID", "Strukture" }, { "FillID", "Strukture" },
            { "LayoutID", "Checklists" } };
        const QList<QPair<QString, const char *>> pictureRefs { { "ParentID", "Checklists" },
            { "ListID", "Strukture" }, { "FillID", "Strukture" } };
        const QString rows = QStringLiteral("[Sort] > ?1 AND [Sort] <= ?1 + %1").arg(Rows);
        const QString pictures
            = QStringLiteral("[ParentID] IN (SELECT [ID] FROM [Checklists] WHERE [Sort] > ?1)");
        copyRows(src, dst, QStringLiteral("Checklists"), rows, 100000, rowRefs,
            Setup.data.ImagesPath(), true, nullptr);
        copyRows(src, dst, QStringLiteral("Images"), pictures, 100000, pictureRefs,
            Setup.data.ImagesPath(), true, nullptr);
        copyRows(dst, src, QStringLiteral("Checklists"), rows, 200000, rowRefs,
            Setup.data.ImagesPath(), false, nullptr);
        copyRows(dst, src, QStringLiteral("Images"), pictures, 200000, pictureRefs,
            Setup.data.ImagesPath(), false, nullptr);
        close(Setup, local);
    }
};

void BM_RawRun(benchmark::State &State)
{
    for (auto _ : State) {
        State.PauseTiming();
        auto setup = std::make_unique<TSetup>();
        setup->data.App().Close();
        TRaw raw;
        State.ResumeTiming();
        raw.run(*setup);
        State.PauseTiming();
        if (setup->appRows() < 2 * Rows)
            State.SkipWithError("the raw copy did not bring the host's rows to the app");
        if (!setup->hostHasAppRows())
            State.SkipWithError("the raw copy did not bring the app's rows to the host");
        setup.reset();
        State.ResumeTiming();
    }
}

// The wall times of the large pair, for their ratio.
std::map<std::string, double> &wallTimes()
{
    static std::map<std::string, double> times;
    return times;
}

void BM_SyncRunAppToHost100k(benchmark::State &State)
{
    for (auto _ : State) {
        State.PauseTiming();
        auto setup = std::make_unique<TSetup>(true, LargeRows);
        setup->comparison.Load();
        setup->comparison.AutoSelect();
        TSyncProgressTree tree;
        TSyncProgressBar bar;
        State.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        setup->comparison.Run(&tree, &bar);
        wallTimes()["run"]
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        State.PauseTiming();
        if (!setup->hostHasAppRows())
            State.SkipWithError("the run did not bring the app's rows to the host");
        setup.reset();
        State.ResumeTiming();
    }
    State.counters["rows"] = LargeRows;
}

void BM_RawAppToHostOneTransaction(benchmark::State &State)
{
    for (auto _ : State) {
        State.PauseTiming();
        auto setup = std::make_unique<TSetup>(true, LargeRows);
        setup->data.App().Close();
        TRaw raw;
        State.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        raw.runAppToHost(*setup);
        wallTimes()["raw"]
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        State.PauseTiming();
        if (!setup->hostHasAppRows())
            State.SkipWithError("the raw copy did not bring the app's rows to the host");
        setup.reset();
        State.ResumeTiming();
    }
    State.counters["rows"] = LargeRows;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed()
                                          : QStringLiteral("unknown");
}

} // namespace

// CPU time of the whole process: a run works on a thread of its own.
BENCHMARK(BM_SyncRun)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
BENCHMARK(BM_RawRun)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
// Wall time: a run to the host waits for the disk.
BENCHMARK(BM_SyncRunAppToHost100k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RawAppToHostOneTransaction)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("load before: %s\n", qPrintable(loadAverage()));
    benchmark::RunSpecifiedBenchmarks();
    std::printf("load after: %s\n", qPrintable(loadAverage()));
    const auto &times = wallTimes();
    if (times.count("run") && times.count("raw") && times.at("raw") > 0)
        std::printf("run to host / raw one transaction: %.2f s / %.2f s = %.2fx\n", times.at("run"),
            times.at("raw"), times.at("run") / times.at("raw"));
    benchmark::Shutdown();
    return 0;
}
