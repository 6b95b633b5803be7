// Backup and restore of one list design whose rows nest each below the one before, at two
// depths: the ratio of the times shows whether the copy grows linearly with the depth.
#include "checklists/db/DatabaseHandler.h"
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

std::vector<TArchiveWalkNode> listWalk(int64_t ListID)
{
    std::vector<TArchiveWalkNode> walk;
    walk.emplace_back(-1, stkNone, QString(), false,
        std::vector<TArchiveWalkNode> { { ListID, stkList, QStringLiteral("Tief"), false, {} } });
    return walk;
}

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

} // namespace

BENCHMARK(BM_BackupAndRestoreNestedRows)
    ->Arg(25000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
