// A checklist database and an app database of 100,000 fill rows each (5% changed, 1% on one
// side only), compared through the two checklist storages: both meta trees loaded (the app's
// through its local copy), bound into one root and status-passed. Beside it the least any
// comparison must do: copy the app file, scan GUIDs and stamps of both files with sqlite3 and
// pair them in a hash map.
#include "PellixTestDatabases.h"

#include "sync/core/AppContext.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/storages/SynContextPX.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/texts/SyncAppDataType.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace synchronisation;
using namespace pellixtest;

namespace {

constexpr int Rows = 100000;

// The fill rows: copies of one row of the copied fill with GUIDs of their own. Every 40th row
// is changed on one side (alternating), every 100th exists only on the host, the next only on
// the app.
const QString Numbers = QStringLiteral(
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ");
const QString NewGuID = QStringLiteral(
    "CASE WHEN substr(t.[UniqueID], -1) = '}' THEN substr(t.[UniqueID], 1, "
    "length(t.[UniqueID]) - 13) || printf('%012x', i) || '}' ELSE substr(t.[UniqueID], 1, "
    "length(t.[UniqueID]) - 12) || printf('%012x', i) END");

struct TData
{
    PellixTestDatabases data;
    TSynContextPX pellixSwitch;
    QString rawCopy;

    TData()
    {
        data.CreateHost(false);
        data.CreateApp();
        data.CopyAll(data, true);
        TSyncAppData::SetDataType(syncPellixData);
        SetProductDataContext(syncPellixData, &data.HostContext());
        TAppContext::SynContext = &pellixSwitch;
        SyncWindowOptions().JitLoading = false;

        // A plain text row of the copied fill without sub-rows or values as the pattern.
        const QString pattern
            = data.HostRows(
                      QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE [FillID] = :p1 "
                                     "AND [Type] = 3 AND [ID] <> :p2 AND [ID] <> :p3 LIMIT 1"),
                      { data.HostID(QStringLiteral("Strukture"), CopyFillGuID),
                          data.CopyPictureRowID, data.CopyValueRowID })
                  .value(0);
        fill(true, pattern);
        fill(false, pattern);
        data.App().Close();
        rawCopy = data.Folder() + QStringLiteral("/raw.db3");
    }

    QStringList columns(bool Host)
    {
        QStringList names;
        const QString sql = QStringLiteral("PRAGMA table_info([Checklists])");
        for (const QString &row : Host ? data.HostRows(sql) : data.AppRows(sql))
            if (row.section(QLatin1Char('|'), 1, 1) != QLatin1String("ID"))
                names << QLatin1Char('[') + row.section(QLatin1Char('|'), 1, 1) + QLatin1Char(']');
        return names;
    }

    void fill(bool Host, const QString &Pattern)
    {
        const QStringList names = columns(Host);
        QStringList values;
        for (const QString &name : names) {
            if (name == QLatin1String("[UniqueID]"))
                values << NewGuID;
            else if (name == QLatin1String("[Sort]"))
                values << QStringLiteral("1000 + i");
            else if (name == QLatin1String("[ChangedData]"))
                values << (Host ? QStringLiteral("CASE WHEN i % 80 = 0 THEN t.[ChangedData] + 1 "
                                                 "ELSE t.[ChangedData] END")
                                : QStringLiteral("CASE WHEN i % 80 = 40 THEN datetime("
                                                 "t.[ChangedData], '+1 day') ELSE t.[ChangedData] "
                                                 "END"));
            else
                values << QStringLiteral("t.") + name;
        }
        const QString sql = Numbers.arg(Rows) + QStringLiteral("INSERT INTO [Checklists] (")
            + names.join(QStringLiteral(", ")) + QStringLiteral(") SELECT ")
            + values.join(QStringLiteral(", "))
            + QStringLiteral(" FROM n, [Checklists] AS t WHERE t.[UniqueID] = %1 AND i % 100 <> %2")
                  .arg(Host ? QStringLiteral(":p1") : QStringLiteral("?1"))
                  .arg(Host ? 2 : 1);
        if (Host)
            data.Host().ExecSQL(sql, { Pattern });
        else
            data.App().Execute(sql, { Pattern });
    }
};

// The rows of the fills whose sides differ.
std::int64_t countDiffering(const TSyncTreeData *Row)
{
    std::int64_t count = 0;
    for (int i = 0; i < Row->ItemCount(); ++i) {
        const TSyncTreeData *child = Row->Items(i);
        if (child->TypeID() == pxListItemProject && child->ItmStatus() != syncItmStat_Identical)
            ++count;
        count += countDiffering(child);
    }
    return count;
}

TData &benchData()
{
    static TData d;
    return d;
}

void BM_ChecklistStoragesCompare(benchmark::State &State)
{
    TData &d = benchData();
    std::int64_t changed = 0;
    for (auto _ : State) {
        std::unique_ptr<TSyncStorage> local = TAppContext::GetLocalStorage();
        std::unique_ptr<TSyncStorage> other = TAppContext::GetStorage(d.data.AppPath());
        TSyncTreeNode rootNode;
        auto root = std::make_unique<TSyncTreeRoot>(&rootNode);
        root->SetLocalStorage(local.get());
        root->SetOtherStorage(other.get());
        for (TSyncStorage *storage : { local.get(), other.get() })
            BindLoadedStorage(storage, LoadStorageMeta(storage), root.get());
        State.PauseTiming();
        changed = countDiffering(root.get());
        root.reset();
        other.reset();
        local.reset();
        State.ResumeTiming();
    }
    State.counters["differing"] = double(changed);
}

struct TStamps
{
    double data = 0;
};

QHash<QString, TStamps> scan(const QString &Path, bool Text)
{
    QHash<QString, TStamps> rows;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(Path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(db,
        // The host keeps stamps as Julian days, the app as text.
        Text ? "SELECT lower(trim([UniqueID], '{}')), julianday([ChangedData]) FROM [Checklists]"
             : "SELECT lower(trim([UniqueID], '{}')), [ChangedData] FROM [Checklists]",
        -1, &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW) {
        rows.insert(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 0))),
            { sqlite3_column_double(select, 1) });
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return rows;
}

void BM_RawCopyAndScan(benchmark::State &State)
{
    TData &d = benchData();
    std::int64_t changed = 0;
    for (auto _ : State) {
        QFile::remove(d.rawCopy);
        QFile::copy(d.data.AppPath(), d.rawCopy);
        const QHash<QString, TStamps> local = scan(d.data.HostPath(), false);
        const QHash<QString, TStamps> other = scan(d.rawCopy, true);
        changed = 0;
        for (auto it = local.cbegin(); it != local.cend(); ++it) {
            const auto found = other.constFind(it.key());
            changed += found == other.cend() || std::abs(found->data - it->data) > 1e-6 ? 1 : 0;
        }
        for (auto it = other.cbegin(); it != other.cend(); ++it)
            changed += local.contains(it.key()) ? 0 : 1;
    }
    State.counters["differing"] = double(changed);
}

} // namespace

// CPU time of the whole process, helper threads included.
BENCHMARK(BM_ChecklistStoragesCompare)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_RawCopyAndScan)->Unit(benchmark::kMillisecond)->MinTime(3.0)->MeasureProcessCPUTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
