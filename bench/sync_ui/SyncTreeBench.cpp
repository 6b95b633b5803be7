// The comparison tree over both checklist storages of 100,000 fill rows each (as the
// storage comparison bench makes them): the load, binding and status pass beside what the
// tree adds to it, fully expanded: the first paint after the lock is released (the re-attach
// with the expansion restored, then the visible rows painted into an image), the re-attach
// alone, and one page scroll with its paint. Then the window's reload of either side through
// its storage lists: the whole reload in wall time beside the main thread's own time in it.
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
#include "sync/ui/SyncStorageList.h"
#include "sync/ui/SyncTreeLock.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>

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

// The window as its storage lists see it: the tree lock of the bench's tree, and the loading
// indication ending the event loop that waits for a reload.
class TListOwner : public ISyncStorageListOwner
{
public:
    explicit TListOwner(TSyncCompareTree &Tree)
        : FTree(Tree)
    {
    }
    QEventLoop Loop;
    bool Loading = false;

    QObject *CallTarget() override { return &FTarget; }
    void InitiateLoading() override { Loading = true; }
    void FinaliseLoading() override
    {
        Loading = false;
        Loop.quit();
    }
    void HideDialogs() override { }
    void AutoShowView() override { }
    void BeginTreeUpdate() override { synchronisation::BeginTreeUpdate(-1); }
    void EndTreeUpdate() override { synchronisation::EndTreeUpdate(); }
    bool IsTreeLocked() override { return synchronisation::IsTreeLocked(false); }
    void ClearSelectedTreeData() override { synchronisation::ClearSelectedTreeData(); }
    void ShowSource(const TSyncStorage *) override { }
    void SetSourceConfigEnabled(bool) override { }
    platform::widgets::RibbonListItem *SourceList(int) override { return nullptr; }
    bool IsSourceMenuOpen() override { return false; }
    void SetNoDevicesVisible(bool) override { }
    bool IsWindowShowing() override { return true; }
    void ShowWindowModal() override { }
    TSyncTreeNode *TreeRootNode() override { return FTree.RootNode(); }
    void ShowFileError(const QString &, const QString &) override { }

    // Serves the main thread's events until the loads that run have ended.
    void WaitLoaded()
    {
        if (Loading)
            Loop.exec();
    }

private:
    TSyncCompareTree &FTree;
    QObject FTarget;
};

double threadCpuMs()
{
    timespec time {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

// One side reloaded by the window's reload command (the storage lists' UpdateStorage) with
// both sides bound and shown: argument 0 with the rows open as after the first load, 1 with
// every row open (the 100,000 rows laid out). whole_ms: the reload from the command
// to the end of the loading indication (wall time); main_ms: the main thread's processor time
// in it (it sleeps in its event loop while it has nothing to do); main_share: their ratio.
void reloadSide(benchmark::State &State, bool Local)
{
    benchData();
    QWidget window;
    window.resize(760, 560);
    TSyncCompareTree tree { &window };
    tree.cxTreeList1()->setGeometry(0, 0, 760, 560);
    window.show();
    TSyncTreeData::SetPendingDetailView(true);
    TListOwner owner(tree);
    double whole = 0, main = 0;
    {
        TSyncStorageLists lists(owner);
        lists.EnsureLocalStorage();
        lists.UpdateStorage(lists.CurrentLocalStorage());
        owner.WaitLoaded();
        lists.AddStorage(TSyncStoragePtr(TAppContext::GetStorage(benchData().data.AppPath())), true);
        owner.WaitLoaded();
        if (!lists.CurrentOtherStorage() || !lists.IsOtherStorageReady(false)) {
            State.SkipWithError("the app side did not load");
            return;
        }
        if (State.range(0) == 1) {
            BeginTreeUpdate();
            TTree::expandAll(tree.RootNode());
            EndTreeUpdate();
        }
        QApplication::processEvents();
        for (auto _ : State) {
            const auto start = std::chrono::steady_clock::now();
            const double cpu = threadCpuMs();
            lists.UpdateStorage(Local ? lists.CurrentLocalStorage() : lists.CurrentOtherStorage());
            owner.WaitLoaded();
            main += threadCpuMs() - cpu;
            whole += std::chrono::duration<double, std::milli>(
                std::chrono::steady_clock::now() - start)
                         .count();
        }
    }
    const double n = double(State.iterations());
    State.counters["whole_ms"] = whole / n;
    State.counters["main_ms"] = main / n;
    State.counters["main_share"] = whole > 0 ? main / whole : 0;
}

void BM_ReloadLocal(benchmark::State &State)
{
    reloadSide(State, true);
}

void BM_ReloadOther(benchmark::State &State)
{
    reloadSide(State, false);
}

} // namespace

// The load is seconds long: a few iterations each, repeated from the command line.
BENCHMARK(BM_LoadBindStatus)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(BM_Reattach)->Unit(benchmark::kMillisecond)->MinTime(3.0)->MeasureProcessCPUTime();
BENCHMARK(BM_PageScroll)->Unit(benchmark::kMillisecond)->MinTime(1.0)->MeasureProcessCPUTime();
BENCHMARK(BM_ReloadLocal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ReloadOther)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load: %s\n", load.readAll().trimmed().constData());
    return 0;
}
