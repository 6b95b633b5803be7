#include "sync/library/LibraryFinalize.h"

#include "db/DatabaseHandler.h"
#include "sync/core/AppContext.h"
#include "sync/core/AsyncTask.h"
#include "sync/core/PictureDllHandler.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/library/LibraryDevices.h"
#include "sync/library/LibraryState.h"
#include "sync/library/LibraryWindows.h"
#include "sync/storages/SyncDataContextPX.h"
#include "sync/utils/ProgramLog.h"

#include <QCoreApplication>

#include <atomic>
#include <functional>

namespace synchronisation {

namespace {

std::atomic<TFinalizeStepHook> StepHook { nullptr };

// One step of the shut-down; its failure is logged while the log is open and ends only this
// step.
void guarded(const char *Step, const std::function<void()> &Body)
{
    try {
        if (const TFinalizeStepHook hook = StepHook.load())
            hook(Step);
        Body();
    } catch (const std::exception &ex) {
        TLogFileDorv::logWriteEx(logERR, ex, QStringLiteral("Finalize: ") + QLatin1String(Step));
    } catch (...) {
        TLogFileDorv::logWriteLn(
            logERR, QStringLiteral("Finalize: ") + QLatin1String(Step) + QStringLiteral(" failed"));
    }
}

} // namespace

void SetFinalizeStepHook(TFinalizeStepHook Hook)
{
    StepHook = Hook;
}

void FinalizeLibrary()
{
    TLibraryState &library = Library();
    library.ClearRecords();

    // A run uses the handler's connections, the storages and the database: it ends first. The
    // waits on the main thread serve its event queue, where the run's hand-overs and the
    // host's blocking end notice arrive.
    guarded("run", [] { SyncRunRegister::CancelAndWait(); });
    guarded("windows", [] { FreeLibraryWindows(); });
    guarded("devices", [] { FreeLibraryDevices(); });
    guarded("tasks", [] { WaitForAsyncTasks(); });
    guarded("diary context", [&library] { library.VarnokContext.reset(); });
    guarded("checklist context", [&library] { library.PellixContext.reset(); });
    guarded("database", [&library] { library.Database.reset(); });
    // Calls the library's threads queued to the main thread before they ended: they run now,
    // while the library's code is still loaded.
    guarded("queued calls", [] {
        if (QCoreApplication::instance())
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    });

    guarded("log", [] { TLogFileDorv::logFileAbschliessen(); });
    guarded("context", [] { TAppContext::Finalise(); });
    guarded("pictures", [] { FreePictureDll(); });
}

} // namespace synchronisation
