// The synchronisation run from the window with its run page shown (offscreen: the progress
// tree and bar on the page follow the run's progress models) beside the same run on the
// progress models alone. Both move the same rows from the host to the app's backup folder:
// the checklist sample, alike on both sides, and a number of new host rows; the databases are
// made anew (outside the timing) for each iteration. The window starts the network handler:
// run the program inside a private network namespace (scripts/lib/netns-run). One window per
// process: repeat by running the program again (a second window made in the same process after
// a run does not finish its first load).
#include "PellixComparison.h"
#include "PellixTestDatabases.h"

#include "checklists/model/ChecklistSchema.h"
#include "platform/dialogs/DialogService.h"
#include "platform/widgets/RibbonItem.h"
#include "sync/core/AppContext.h"
#include "sync/core/AsyncTask.h"
#include "sync/core/SyncProgress.h"
#include "sync/core/SyncTreeData.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncForm.h"
#include "sync/ui/SyncTreeLock.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <memory>

using namespace synchronisation;
using namespace pellixtest;

namespace {

// The checklist sample on both sides, then NewRows copies of a value row of the project's fill
// that only the host holds.
struct TRunData
{
    PellixTestDatabases data;
    PellixComparison comparison { data };

    explicit TRunData(int NewRows)
    {
        comparison.CreateAlike();
        checklists::CreateChecklistIndexes(data.Host());
        // A row of the project's fill that the sample copies to the app.
        const QString model = data.HostRows(QStringLiteral("SELECT [UniqueID] FROM [Checklists] "
                                                           "WHERE [FillID] = ?1 AND [Type] = 3 "
                                                           "LIMIT 1"),
                                      { data.HostID(QStringLiteral("Strukture"), CopyFillGuID) })
                                  .value(0);
        QStringList columns, copies;
        for (const QString &line :
            data.HostRows(QStringLiteral("PRAGMA table_info([Checklists])"))) {
            const QString name = line.section(QLatin1Char('|'), 1, 1);
            if (name == QLatin1String("ID"))
                continue;
            columns << QStringLiteral("[%1]").arg(name);
            if (name == QLatin1String("UniqueID"))
                copies << QStringLiteral("printf('5b0c%04x-0000-4000-8000-%012d', k, k)");
            else if (name == QLatin1String("Sort"))
                copies << QStringLiteral("300000 + k");
            else
                copies << QStringLiteral("m.[%1]").arg(name);
        }
        data.Host().ExecSQL(
            QStringLiteral("WITH RECURSIVE c(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM c "
                           "WHERE k < ?2) INSERT INTO [Checklists] (%1) SELECT %2 FROM c, "
                           "[Checklists] AS m WHERE m.[UniqueID] = ?1")
                .arg(columns.join(QLatin1Char(',')), copies.join(QLatin1Char(','))),
            { model, NewRows });
        data.App().Close();
    }
};

// What the run leaves behind for the check after the timing.
int appRowsOf(PellixTestDatabases &Data)
{
    Data.App().Open(Data.AppPath());
    const int n
        = Data.AppRows(QStringLiteral("SELECT COUNT(*) FROM [Checklists]")).value(0).toInt();
    Data.App().Close();
    return n;
}

// The product and the folders as the library's start-up leaves them for the window.
struct TContext
{
    explicit TContext(PellixTestDatabases &Data)
    {
        oldPath = TAppContext::DataPath;
        oldType = TAppContext::AppDataType;
        oldRoot = TAppContext::SelectRootTypeID;
        TAppContext::DataPath = Data.Folder();
        TAppContext::AppDataType = syncPellixData;
        TAppContext::SelectRootTypeID = TAppContext::SynContext->GetSelectRootType();
        platform::dialogs::SetDialogService(
            std::make_shared<platform::dialogs::TScriptedDialogService>());
    }
    ~TContext()
    {
        platform::dialogs::SetDialogService(nullptr);
        TAppContext::DataPath = oldPath;
        TAppContext::AppDataType = oldType;
        TAppContext::SelectRootTypeID = oldRoot;
    }
    QString oldPath;
    TSyncAppDataType oldType {};
    std::int32_t oldRoot = 0;
};

// Serves the main thread until Done holds; a short timer wakes the wait for states that
// change on other threads without posting anything.
void serveUntil(const std::function<bool()> &Done)
{
    QTimer wake;
    wake.start(5);
    QCoreApplication::processEvents();
    while (!Done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_RunOnTheProgressModels(benchmark::State &State)
{
    int moved = 0;
    for (auto _ : State) {
        State.PauseTiming();
        auto run = std::make_unique<TRunData>(int(State.range(0)));
        TContext context(run->data);
        run->comparison.Load();
        run->comparison.AutoSelect();
        TSyncProgressTree tree;
        TSyncProgressBar bar;
        State.ResumeTiming();
        run->comparison.Run(&tree, &bar);
        State.PauseTiming();
        moved = appRowsOf(run->data);
        State.counters["nodes"] = double(tree.Flatten().size());
        run.reset();
        State.ResumeTiming();
    }
    State.counters["app rows"] = moved;
}

void BM_RunWithTheRunPageShown(benchmark::State &State)
{
    int moved = 0;
    for (auto _ : State) {
        State.PauseTiming();
        auto run = std::make_unique<TRunData>(int(State.range(0)));
        TContext context(run->data);
        auto form = std::make_unique<TSyncForm>();
        form->resize(900, 700);
        form->show();
        const auto idle
            = [&form] { return !form->Storages().IsLoadingStorage() && !IsTreeLocked(false); };
        serveUntil(idle);
        form->Storages().OpenStorageFile(run->data.AppPath(), true);
        serveUntil(idle);
        form->btnSelAllClick();
        serveUntil(idle);
        if (!form->btnStart()->Enabled()) {
            State.SkipWithError("the backup folder did not load");
            break;
        }
        State.ResumeTiming();
        form->btnStartSyncClick();
        serveUntil([&form] { return !form->IsInProcess(); });
        State.PauseTiming();
        if (form->ButtonSync()->text() != QStringLiteral("OK")) {
            State.SkipWithError("the run did not start or end");
            break;
        }
        State.counters["nodes"] = double(form->ProgressTree().Flatten().size());
        State.counters["page items"] = [&form] {
            int n = 0;
            for (QTreeWidgetItemIterator it(form->SyncProgressTree()); *it; ++it)
                ++n;
            return double(n);
        }();
        form->ButtonSync()->click();
        form.reset();
        WaitForAsyncTasks();
        moved = appRowsOf(run->data);
        run.reset();
        State.ResumeTiming();
    }
    State.counters["app rows"] = moved;
}

} // namespace

// Wall-clock time (the run works on a thread of its own, the page on the main thread) and the
// whole process's CPU time, one run per iteration.
BENCHMARK(BM_RunOnTheProgressModels)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_RunWithTheRunPageShown)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetLanguage(SyncLanguageGerman);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
