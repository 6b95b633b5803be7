// The comparison tree over both checklist storages of 100,000 fill rows each (as the
// storage comparison bench makes them): the load, binding and status pass beside what the
// tree adds to it, fully expanded: the first paint after the lock is released (the re-attach
// with the expansion restored, then the visible rows painted into an image), the re-attach
// alone, and one page scroll with its paint.
#include "PellixTestDatabases.h"

#include "sync/core/AppContext.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/storages/SynContextPX.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/ui/SyncCompareTree.h"
#include "sync/ui/SyncTreeLock.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>

#include <benchmark/benchmark.h>

using namespace synchronisation;
using namespace pellixtest;

namespace {

constexpr int Rows = 100000;

const QString Numbers = QStringLiteral(
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ");
const QString NewGuID = QStringLiteral(
    "CASE WHEN substr(t.[UniqueID], -1) = '}' THEN substr(t.[UniqueID], 1, "
    "length(t.[UniqueID]) - 13) || printf('%012x', i) || '}' ELSE substr(t.[UniqueID], 1, "
    "length(t.[UniqueID]) - 12) || printf('%012x', i) END");

// The rows: copies of one plain row of the copied fill; every 40th changed on one side, every
// 100th only on the host, the next only on the app.
struct TData
{
    PellixTestDatabases data;
    TSynContextPX pellixSwitch;

    TData()
    {
        data.CreateHost(false);
        data.CreateApp();
        data.CopyAll(data, true);
        TSyncAppData::SetDataType(syncPellixData);
        SetProductDataContext(syncPellixData, &data.HostContext());
        TAppContext::SynContext = &pellixSwitch;
        SyncWindowOptions().JitLoading = false;
        const QString pattern
            = data.HostRows(
                      QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE [FillID] = :p1 "
                                     "AND [Type] = 3 AND [ID] <> :p2 AND [ID] <> :p3 LIMIT 1"),
                      { data.HostID(QStringLiteral("Strukture"), CopyFillGuID),
                          data.CopyPictureRowID, data.CopyValueRowID })
                  .value(0);
        fill(true, pattern);
        fill(false, pattern);
        // The copied fill without its delete mark, so that its rows are shown.
        const QString unmark
            = QStringLiteral("UPDATE [Strukture] SET [State] = NULL WHERE [UniqueID] = ?1");
        data.Host().ExecSQL(unmark, { CopyFillGuID });
        data.App().Execute(unmark, { CopyFillGuID });
        data.App().Close();
    }

    void fill(bool Host, const QString &Pattern)
    {
        const QString sql = QStringLiteral("PRAGMA table_info([Checklists])");
        QStringList names, values;
        for (const QString &row : Host ? data.HostRows(sql) : data.AppRows(sql)) {
            const QString name = row.section(QLatin1Char('|'), 1, 1);
            if (name == QLatin1String("ID"))
                continue;
            names << QLatin1Char('[') + name + QLatin1Char(']');
            if (name == QLatin1String("UniqueID"))
                values << NewGuID;
            else if (name == QLatin1String("Sort"))
                values << QStringLiteral("1000 + i");
            else if (name == QLatin1String("ChangedData"))
                values << (Host ? QStringLiteral("CASE WHEN i % 80 = 0 THEN t.[ChangedData] + 1 "
                                                 "ELSE t.[ChangedData] END")
                                : QStringLiteral("CASE WHEN i % 80 = 40 THEN datetime("
                                                 "t.[ChangedData], '+1 day') ELSE "
                                                 "t.[ChangedData] END"));
            else
                values << QStringLiteral("t.[") + name + QLatin1Char(']');
        }
        const QString insert = Numbers.arg(Rows) + QStringLiteral("INSERT INTO [Checklists] (")
            + names.join(QStringLiteral(", ")) + QStringLiteral(") SELECT ")
            + values.join(QStringLiteral(", "))
            + QStringLiteral(" FROM n, [Checklists] AS t WHERE t.[UniqueID] = %1 AND i % 100 <> %2")
                  .arg(Host ? QStringLiteral(":p1") : QStringLiteral("?1"))
                  .arg(Host ? 2 : 1);
        if (Host)
            data.Host().ExecSQL(insert, { Pattern });
        else
            data.App().Execute(insert, { Pattern });
    }
};

TData &benchData()
{
    static TData d;
    return d;
}

// The window's tree with both storages bound, every node expanded, detail view on (so the
// 100,000 rows are shown).
struct TTree
{
    QWidget window;
    TSyncCompareTree tree { &window };
    std::unique_ptr<TSyncStorage> local, other;
    std::unique_ptr<TSyncTreeRoot> root;
    QImage picture { 760, 560, QImage::Format_RGB32 };

    TTree()
    {
        window.resize(760, 560);
        tree.cxTreeList1()->setGeometry(0, 0, 760, 560);
        window.show();
    }
    ~TTree()
    {
        BeginTreeUpdate();
        root.reset();
        other.reset();
        local.reset();
        EndTreeUpdate();
    }

    // Load, bind and status pass under the lock; the lock is left held.
    void loadLocked()
    {
        BeginTreeUpdate();
        root.reset();
        other.reset();
        local.reset();
        TSyncTreeData::SetPendingDetailView(true);
        local = TAppContext::GetLocalStorage();
        other = TAppContext::GetStorage(benchData().data.AppPath());
        root = std::make_unique<TSyncTreeRoot>(tree.RootNode());
        root->SetLocalStorage(local.get());
        root->SetOtherStorage(other.get());
        for (TSyncStorage *storage : { local.get(), other.get() })
            BindLoadedStorage(storage, LoadStorageMeta(storage), root.get());
    }
    static void expandAll(TSyncTreeNode *Node)
    {
        for (TSyncTreeNode *child : Node->Children()) {
            if (child->Count() > 0) {
                child->SetExpanded(true);
                expandAll(child);
            }
        }
    }
    void paint()
    {
        QPainter painter(&picture);
        tree.cxTreeList1()->render(&painter);
    }
    // The rows the view has laid out (its scroll range in rows plus one page).
    int shownRows()
    {
        QScrollBar *bar = tree.cxTreeList1()->verticalScrollBar();
        return bar->maximum() + bar->pageStep();
    }
};

void BM_LoadBindStatus(benchmark::State &State)
{
    benchData();
    TTree t;
    for (auto _ : State) {
        t.loadLocked();
        State.PauseTiming();
        EndTreeUpdate();
        State.ResumeTiming();
    }
}

void BM_FirstPaint(benchmark::State &State)
{
    benchData();
    TTree t;
    int shown = 0;
    for (auto _ : State) {
        State.PauseTiming();
        t.loadLocked();
        TTree::expandAll(t.tree.RootNode());
        State.ResumeTiming();
        EndTreeUpdate();
        t.paint();
        State.PauseTiming();
        shown = t.shownRows();
        State.ResumeTiming();
    }
    State.counters["shown"] = shown;
}

void BM_Reattach(benchmark::State &State)
{
    benchData();
    TTree t;
    t.loadLocked();
    TTree::expandAll(t.tree.RootNode());
    EndTreeUpdate();
    for (auto _ : State) {
        BeginTreeUpdate();
        EndTreeUpdate();
        t.paint();
    }
}

void BM_PageScroll(benchmark::State &State)
{
    benchData();
    TTree t;
    t.loadLocked();
    TTree::expandAll(t.tree.RootNode());
    EndTreeUpdate();
    QScrollBar *bar = t.tree.cxTreeList1()->verticalScrollBar();
    for (auto _ : State) {
        bar->setValue(
            bar->value() + bar->pageStep() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
        t.paint();
    }
}

} // namespace

// The load is seconds long: a few iterations each, repeated from the command line.
BENCHMARK(BM_LoadBindStatus)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(BM_Reattach)->Unit(benchmark::kMillisecond)->MinTime(3.0)->MeasureProcessCPUTime();
BENCHMARK(BM_PageScroll)->Unit(benchmark::kMillisecond)->MinTime(1.0)->MeasureProcessCPUTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
