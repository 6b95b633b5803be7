#pragma once

#include "PellixComparison.h"
#include "PellixTestDatabases.h"

#include "sync/core/SyncFull.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncProgress.h"
#include "sync/storages/SynContextPX.h"
#include "sync/storages/SyncSQLiteStoragePX.h"
#include "sync/utils/SyncLog.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

// Observation points on the real storages for the run tests: the checklist switch hands out
// the host storage with a probe that records which rows were finalised and can make a row's
// finalising fail, and the backup-folder storage with a probe that records which rows were
// finalised and which
// records saved, can cancel the run or raise a fatal error at a chosen record, and can make
// the upload of the app database fail (as a full or vanished backup drive does). A record
// class of a test type records the save modes it is saved with.
namespace pellixtest {

struct RunProbe
{
    // The run's thread writes, the test reads after the run: one lock for both.
    std::mutex Lock;
    QStringList Finalised; // rows finalised on the app side, by GUID
    QStringList Saved; // records saved on the app side, by GUID
    QStringList Records; // "<guid> <operation> <side> <save mode bits>" of the test records
    int Uploads = 0; // uploads of the app database tried
    QString CancelAfterSave; // the run is cancelled once this record was saved
    QString FatalAt; // this record's save raises a fatal error
    bool FailUpload = false;
    QString LocalFinaliseFailsAt; // the host side's finalising of this row raises
    QStringList LocalFinalised; // rows finalised on the host side, by GUID
    QStringList LocalSaved; // records saved on the host side, by GUID
    int CancelAfterLocalSaves = 0; // the run is cancelled once this many were saved there
    // Called on the run's thread at each step a kill could hit: "host save" and "app save"
    // after a record was saved on that side, "app edit" after the app's stamps were written,
    // and inside the upload of the app database "put start", "put read" (the new file begun,
    // nothing written yet), "put done", "replace start" and "replace done" (or "remove done"
    // and "rename done" where the file access replaces in two steps).
    std::function<void(const char *Step)> Step;
    // Called on the run's thread before each record is saved on the app side (with its GUID);
    // what it returns goes to Shown.
    std::function<QString(const QString &)> Observe;
    QStringList Shown;

    void Add(QStringList &List, const QString &Entry)
    {
        std::lock_guard guard(Lock);
        List << Entry;
    }
    QStringList Get(const QStringList &List)
    {
        std::lock_guard guard(Lock);
        return List;
    }
};

// The checklist switch with the probe on its app storages and the test records.
class ProbeSwitch : public synchronisation::TSynContextPX
{
public:
    explicit ProbeSwitch(RunProbe &Probe)
        : FProbe(Probe)
    {
    }
    synchronisation::TSyncFullData *CreateEmptyData(std::int32_t TypeID) override;
    std::unique_ptr<synchronisation::TSyncStorage> CreateLocalStorage() override;
    std::unique_ptr<synchronisation::TSyncStorage> CreateStorage(
        synchronisation::TSyncStorageType StorageType,
        std::unique_ptr<synchronisation::TSyncStorageIOHandler> IO) override;

private:
    RunProbe &FProbe;
};

// Collects the library's error log of a run (written on the run's thread) as
// "<caption>: <message>".
class RunLog : public synchronisation::ISyncLogSink
{
public:
    bool DebugLogging() const override { return false; }
    void Log(
        synchronisation::TSyncLogLevel Level, const QString &Caption, const QString &Text) override;
    void LogEx(synchronisation::TSyncLogLevel Level, const QString &Caption,
        const std::exception &Ex, const QString &ExtraText) override;
    QStringList Entries();

private:
    std::mutex FLock;
    QStringList FEntries;
};

// Both test databases in one comparison over the probed app storage, with the progress
// objects of one window and the count of end-of-run notices. The destructor waits for a run
// still going.
struct ProbedRun
{
    ProbedRun();
    ~ProbedRun();
    ProbedRun(const ProbedRun &) = delete;
    ProbedRun &operator=(const ProbedRun &) = delete;

    PellixTestDatabases data;
    RunProbe probe;
    ProbeSwitch probeSwitch { probe };
    PellixComparison comparison { data, &probeSwitch };
    synchronisation::TSyncProgressTree tree;
    synchronisation::TSyncProgressBar bar;
    int notices = 0;
    std::shared_ptr<RunLog> log = std::make_shared<RunLog>();
};

// Registers the test types once: a container of group 10110 and a plain record type.
void RegisterRunTestTypes();
inline constexpr std::int32_t TestContainerType = 881101;
inline constexpr std::int32_t TestRecordType = 881102;

} // namespace pellixtest
