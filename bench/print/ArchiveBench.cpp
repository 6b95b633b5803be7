// Backup and restore of one list design whose rows nest each below the one before, at two
// depths: the ratio of the times shows whether the copy grows linearly with the depth. And
// the restore of a small archive (one list of 10 rows) into program databases of 10,000 and
// 100,000 rows per table: the restore should cost about the same in both.
#include "db/DatabaseHandler.h"
#include "checklists/model/ChecklistSchema.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/print/ArchiveRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace checklists;

namespace {

// The walk starts at a node with ID -1, the ParentID under which both benchmarks insert their
// list, and holds that list as its one child. WriteArchive needs the list's ID in the source
// database, RestoreArchive the ID it has inside the archive, so the callers build a separate walk
// for each.
std::vector<TArchiveWalkNode> listWalk(int64_t ListID)
{
    std::vector<TArchiveWalkNode> walk;
    walk.emplace_back(-1, stkNone, QString(), false,
        std::vector<TArchiveWalkNode> { { ListID, stkList, QStringLiteral("Tief"), false, {} } });
    return walk;
}

// Each iteration covers the whole round trip: opening the source, writing the archive, creating
// the target's tables, looking up the archived ID and restoring. Only filling the source stays
// outside the measured loop.
void BM_BackupAndRestoreNestedRows(benchmark::State &state)
{
    const int depth = int(state.range(0));
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("quelle.db3"));
    int64_t list = 0;
    {
        auto database = db::TDatabaseHandler::FromFile(db::dftSqlite, ArchiveFileOptions(), source);
        CreateChecklistTables(*database, false);
        list = database->ExecSQL(
            QStringLiteral("INSERT INTO Strukture (ParentID, Type, Text) VALUES (-1, :p1, 'Tief')"),
            { struktureTypeValue(stkList, csItem) }, db::erInsertedID);
        // Row i gets ParentID i - 1 and Sort depth - i, and the rows go in deepest first. With a
        // depth of 3 the inserts are (ID 3, parent 2, Sort 0), (2, 1, 1), (1, 0, 2), so neither
        // insertion order nor Sort order meets a parent before its child. Both uses of :p1 take
        // the one bound depth.
        database->ExecSQL(
            QStringLiteral(
                "INSERT INTO Checklists (ID, ListID, ParentID, Type, Sort, Text) WITH RECURSIVE "
                "n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :p1) SELECT i, :p2, "
                "i - 1, 3, :p1 - i, 'Zeile ' || i FROM n ORDER BY i DESC"),
            { depth, QVariant(qlonglong(list)) });
    }
    int run = 0;
    for (auto _ : state) {
        const QString archive = folder.filePath(QStringLiteral("tief%1.pxa").arg(run));
        // The number goes up only here, after the archive's name has used it, so both files of an
        // iteration share it and no iteration meets the files of an earlier one.
        const QString target = folder.filePath(QStringLiteral("ziel%1.db3").arg(run++));
        auto database = db::TDatabaseHandler::FromFile(db::dftSqlite, ArchiveFileOptions(), source);
        WriteArchive(*database, archive, listWalk(list), {});
        auto restored = db::TDatabaseHandler::FromFile(db::dftSqlite, ArchiveFileOptions(), target);
        CreateChecklistTables(*restored, false);
        const int64_t archived = OpenArchive(archive)->CalcInt64(
            QStringLiteral("SELECT ID FROM Strukture WHERE Type = :p1"), 0,
            { struktureTypeValue(stkList, csItem) });
        RestoreArchive(*restored, archive, listWalk(archived), {});
    }
    state.counters["rows"] = depth;
}

// A program database with Rows rows in each of Strukture, Checklists, Values and Images.
void fillDatabase(db::TDatabaseHandler &Database, int Rows)
{
    CreateChecklistTables(Database, false);
    // Yields i from 1 to :p1. Each statement below puts it between its INSERT and its SELECT and
    // binds Rows once.
    const QString numbers = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :p1) ");
    // One transaction spans the four inserts, so they are committed once and not one by one.
    Database.BeginTransaction();
    Database.ExecSQL(QStringLiteral("INSERT INTO Strukture (ParentID, Type, Text) ") + numbers
            + QStringLiteral("SELECT -2, 0, 'Ordner ' || i FROM n"),
        { Rows });
    // The integer division spreads the rows over lists of 100: i = 1 to 99 go to list 1, 100 to
    // 199 to list 2, and i = 10,000 alone to list 101.
    Database.ExecSQL(QStringLiteral("INSERT INTO Checklists (ListID, ParentID, Type, Sort, Text) ")
            + numbers + QStringLiteral("SELECT 1 + i / 100, 0, 3, i, 'Zeile ' || i FROM n"),
        { Rows });
    // Uses the same i / 100 as the rows above, so a value with ItemID i carries the ListID of the
    // i-th row. VALUES is an SQL keyword, hence the brackets.
    Database.ExecSQL(QStringLiteral("INSERT INTO [Values] (ItemID, ListID, Type, Data) ") + numbers
            + QStringLiteral("SELECT i, 1 + i / 100, 6, 'Wert ' || i FROM n"),
        { Rows });
    Database.ExecSQL(QStringLiteral("INSERT INTO Images (ParentID, ListID, Sort, Name) ") + numbers
            + QStringLiteral("SELECT i, 1 + i / 100, 0, 'Foto ' || i FROM n"),
        { Rows });
    Database.CommitTransaction();
}

void BM_RestoreSmallArchiveIntoLargeDatabase(benchmark::State &state)
{
    const int rows = int(state.range(0));
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("quelle.db3"));
    const QString archive = folder.filePath(QStringLiteral("klein.pxa"));
    {
        auto database = db::TDatabaseHandler::FromFile(db::dftSqlite, ArchiveFileOptions(), source);
        CreateChecklistTables(*database, false);
        const int64_t list = database->ExecSQL(
            QStringLiteral(
                "INSERT INTO Strukture (ParentID, Type, Text) VALUES (-1, :p1, 'Klein')"),
            { struktureTypeValue(stkList, csItem) }, db::erInsertedID);
        database->ExecSQL(
            QStringLiteral(
                "INSERT INTO Checklists (ListID, ParentID, Type, Sort, Text) WITH RECURSIVE "
                "n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) SELECT :p1, 0, 3, "
                "i, 'Zeile ' || i FROM n"),
            { QVariant(qlonglong(list)) });
        WriteArchive(*database, archive, listWalk(list), {});
    }
    const int64_t archived = OpenArchive(archive)->CalcInt64(
        QStringLiteral("SELECT ID FROM Strukture WHERE Type = :p1"), 0,
        { struktureTypeValue(stkList, csItem) });
    // Opened and filled once and kept open for all iterations, so the loop times nothing but
    // RestoreArchive.
    auto target = db::TDatabaseHandler::FromFile(
        db::dftSqlite, ArchiveFileOptions(), folder.filePath(QStringLiteral("gross.db3")));
    fillDatabase(*target, rows);
    // The first restore writes the list, every further one finds and replaces it.
    RestoreArchive(*target, archive, listWalk(archived), {});
    for (auto _ : state)
        RestoreArchive(*target, archive, listWalk(archived), {});
    state.counters["rows per table"] = rows;
}

} // namespace

// The depth grows fourfold: linear work takes about 4 times as long, quadratic work about 16
// times. The iteration count is fixed because each one writes two new files that stay until the
// folder is removed.
BENCHMARK(BM_BackupAndRestoreNestedRows)
    ->Arg(25000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_RestoreSmallArchiveIntoLargeDatabase)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
