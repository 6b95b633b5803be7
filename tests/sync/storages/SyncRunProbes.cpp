/*
 * Lets a test watch and disturb a synchronisation run from inside, without changing its logic.
 * ProbeSwitch hands the run storages and a backup-folder handler derived from the real ones; these
 * do the real work and add notes, step reports, cancels or failures around it as the shared
 * RunProbe asks. The probe is held by reference throughout, so it must outlive each storage and
 * record made with it. Step callbacks run synchronously on the thread doing the work, so a
 * callback that kills the process stops it exactly between two operations.
 */
#include "SyncRunProbes.h"

#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTypes.h"
#include "sync/storages/SyncLocalStoragePX.h"

#include <mutex>
#include <utility>

namespace pellixtest {

using namespace synchronisation;

namespace {

// Ids are compared as text with the probe's fields, case-sensitively, so a test has to give them
// as QUuid prints them: lower-case hex with hyphens and no braces.
QString guidText(const QUuid &GuID)
{
    return GuID.toString(QUuid::WithoutBraces);
}

// Writes the set as the ordinals of its members, so a set holding the values 0 and 3 gives "0,3"
// and an empty set gives an empty text.
QString modeText(TSyncItmChanges Mode)
{
    QStringList bits;
    for (int i = 0; i < 8; ++i)
        if (Mode.Contains(TSyncItmChange(i)))
            bits << QString::number(i);
    return bits.join(QLatin1Char(','));
}

// The names are part of the contract with the kill test: it puts names containing " save" or "
// edit" into its random pool and kills at each of the others. "app edit" may thus be skipped,
// while "put read" is always chosen.
void step(RunProbe &Probe, const char *Name)
{
    if (Probe.Step)
        Probe.Step(Name);
}

// A source stream that reports its first read.
class ReportingStream : public platform::rtl::TStream
{
public:
    ReportingStream(platform::rtl::TStream &Source, std::function<void()> FirstRead)
        : FSource(Source)
        , FFirstRead(std::move(FirstRead))
    {
    }
    std::int64_t Read(void *Buffer, std::int64_t Count) override
    {
        const std::int64_t n = FSource.Read(Buffer, Count);
        // Reported after the source was read but before the caller gets the bytes, so at this
        // moment the copy has begun and none of this block can have been written. The exchange
        // empties the callback before calling it, which keeps later reads silent; a first read of
        // zero bytes is reported too.
        if (FFirstRead)
            std::exchange(FFirstRead, nullptr)();
        return n;
    }
    std::int64_t Write(const void *Buffer, std::int64_t Count) override
    {
        return FSource.Write(Buffer, Count);
    }
    std::int64_t Seek(std::int64_t Offset, platform::rtl::TSeekOrigin Origin) override
    {
        return FSource.Seek(Offset, Origin);
    }
    std::int64_t Size() const override { return FSource.Size(); }
    void SetSize(std::int64_t NewSize) override { FSource.SetSize(NewSize); }
    std::int64_t Position() const override { return FSource.Position(); }

private:
    platform::rtl::TStream &FSource;
    std::function<void()> FFirstRead;
};

// Only work on a .db3 target is reported, apart from ReplaceFile, which reports each call. The
// done steps come whether or not the operation succeeded, as the result is passed on separately.
class ProbeIO : public TSyncHddIOHandler
{
public:
    ProbeIO(const QString &Path, RunProbe &Probe)
        : TSyncHddIOHandler(Path, QStringLiteral("BackupFolder"))
        , FProbe(Probe)
    {
    }
    bool PutFile(const QString &DesPath, platform::rtl::TStream &SrcStream) override
    {
        if (DesPath.endsWith(QLatin1String(".db3"))) {
            // The guard ends with this block, so the step callbacks below run without the lock. A
            // refused upload is still counted in Uploads, but reports no step and reads nothing
            // from the source.
            std::lock_guard guard(FProbe.Lock);
            ++FProbe.Uploads;
            if (FProbe.FailUpload)
                return false;
        }
        if (!DesPath.endsWith(QLatin1String(".db3")))
            return TSyncHddIOHandler::PutFile(DesPath, SrcStream);
        step(FProbe, "put start");
        ReportingStream source(SrcStream, [this] { step(FProbe, "put read"); });
        const bool done = TSyncHddIOHandler::PutFile(DesPath, source);
        step(FProbe, "put done");
        return done;
    }
    bool RemoveFile(const QString &Path) override
    {
        const bool done = TSyncHddIOHandler::RemoveFile(Path);
        if (Path.endsWith(QLatin1String(".db3")))
            step(FProbe, "remove done");
        return done;
    }
    bool RenameFile(const QString &OldPath, const QString &NewPath) override
    {
        // The new name decides, so moving a temporary file onto a .db3 name is reported, and
        // moving a .db3 file away to another suffix is not.
        const bool done = TSyncHddIOHandler::RenameFile(OldPath, NewPath);
        if (NewPath.endsWith(QLatin1String(".db3")))
            step(FProbe, "rename done");
        return done;
    }
    bool ReplaceFile(const QString &OldPath, const QString &NewPath) override
    {
        step(FProbe, "replace start");
        const bool done = TSyncHddIOHandler::ReplaceFile(OldPath, NewPath);
        step(FProbe, "replace done");
        return done;
    }

private:
    RunProbe &FProbe;
};

class ProbeStorage : public TSyncSQLiteStoragePX
{
public:
    ProbeStorage(std::unique_ptr<TSyncStorageIOHandler> IO, TSyncStorageType Type, RunProbe &Probe)
        : TSyncSQLiteStoragePX(std::move(IO), Type, false)
        , FProbe(Probe)
    {
    }
    void Finalise(TSyncTreeData *Data, TSyncMetaRefs *References) override
    {
        // Noted before the real call, so a row whose finalising throws is in the list as well.
        FProbe.Add(FProbe.Finalised, guidText(Data->GuID()));
        TSyncSQLiteStoragePX::Finalise(Data, References);
    }
    void SaveEdit(TSyncFullData *Data, TSyncMetaRefs *References) override
    {
        TSyncSQLiteStoragePX::SaveEdit(Data, References);
        step(FProbe, "app edit");
    }
    // The order matters: Observe sees the state before this row is written, the fatal error comes
    // before the real save, and the step, the Saved entry and the cancel follow only a save that
    // did not throw. A row at FatalAt therefore shows up in Shown when Observe is set, but not in
    // Saved.
    void SaveData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectSave) override
    {
        const QString guid = guidText(Data->GuID());
        if (FProbe.Observe)
            FProbe.Add(FProbe.Shown, FProbe.Observe(guid));
        if (guid == FProbe.FatalAt)
            throw EFatalException(QStringLiteral("Das Gerät antwortet nicht mehr."),
                QStringLiteral("ProbeStorage.SaveData"));
        TSyncSQLiteStoragePX::SaveData(Data, References, DirectSave);
        step(FProbe, "app save");
        FProbe.Add(FProbe.Saved, guid);
        // The cancel is requested from within the run, once this row is already written; without a
        // current run nothing happens.
        if (guid == FProbe.CancelAfterSave)
            if (TSyncProcess *run = SyncRunRegister::Current())
                run->Cancel(false, QString());
    }

private:
    RunProbe &FProbe;
};

class ProbeLocalStorage : public TSyncLocalStoragePX
{
public:
    explicit ProbeLocalStorage(RunProbe &Probe)
        : FProbe(Probe)
    {
    }
    void Finalise(TSyncTreeData *Data, TSyncMetaRefs *References) override
    {
        // The row is noted first, so LocalFinalised also holds the one that is made to fail,
        // though the real finalising never sees it.
        const QString guid = guidText(Data->GuID());
        FProbe.Add(FProbe.LocalFinalised, guid);
        if (guid == FProbe.LocalFinaliseFailsAt)
            throw ESyncException(QStringLiteral("Der Host schließt die Zeile nicht ab."));
        TSyncLocalStoragePX::Finalise(Data, References);
    }
    void SaveData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectSave) override
    {
        TSyncLocalStoragePX::SaveData(Data, References, DirectSave);
        step(FProbe, "host save");
        FProbe.Add(FProbe.LocalSaved, guidText(Data->GuID()));
        // Zero switches this off. The test is for equality so that the cancel is not repeated:
        // with 3 it goes out when the list holds three rows, and a fourth save does not ask again.
        if (FProbe.CancelAfterLocalSaves > 0
            && FProbe.Get(FProbe.LocalSaved).size() == FProbe.CancelAfterLocalSaves)
            if (TSyncProcess *run = SyncRunRegister::Current())
                run->Cancel(false, QString());
    }

private:
    RunProbe &FProbe;
};

// A record of the test type: carries nothing, records how it is loaded and saved.
class TestRecord : public TSyncFullData
{
public:
    // Looks up the type's data info, so RegisterRunTestTypes has to run before the first record is
    // made.
    TestRecord(RunProbe &Probe)
        : TSyncFullData(TDataInfo::Get(TestRecordType))
        , FProbe(Probe)
    {
    }
    void Load(TSyncLocalContext &, TSyncReferences &) override { note("load local"); }
    void Save(TSyncLocalContext &, TSyncReferences &) override { note("save local"); }
    void SaveEdit(TSyncLocalContext &, TSyncReferences &) override { note("edit local"); }
    void SaveNode(TSyncLocalContext &, TSyncReferences &) override { note("node local"); }
    void Load(TSyncOtherContext &, TSyncReferences &) override { note("load other"); }
    void Save(TSyncOtherContext &, TSyncReferences &) override { note("save other"); }
    void SaveEdit(TSyncOtherContext &, TSyncReferences &) override { note("edit other"); }
    void SaveNode(TSyncOtherContext &, TSyncReferences &) override { note("node other"); }
    void Write(TSyncBinaryWriter &) override { }
    void Read(TSyncBinaryReader &) override { }
    void Read(platform::rtl::TStream &) override { }
    // Both edit times are the same, so neither side of a test record counts as the later one by
    // its time.
    platform::rtl::TDateTime GetMyEditTime() const override { return 0; }
    platform::rtl::TDateTime GetPcEditTime() const override { return 0; }
    QString GetDisplayText() const override { return QStringLiteral("Testsatz"); }
    void ApplyPcEdit() override { }
    void ApplyEdit(TSyncFullData *) override { }
    void Equalise(TSyncFullData *, TSyncItmChanges) override { }

private:
    // An entry reads id, operation, mode, for example the id followed by "save other 0,3". With an
    // empty mode it ends in a space, which an exact comparison has to include.
    void note(const char *Operation)
    {
        FProbe.Add(FProbe.Records,
            guidText(GuID()) + QLatin1Char(' ') + QString::fromLatin1(Operation) + QLatin1Char(' ')
                + modeText(FSaveMode));
    }
    RunProbe &FProbe;
};

} // namespace

TSyncFullData *ProbeSwitch::CreateEmptyData(std::int32_t TypeID)
{
    if (TypeID == TestRecordType)
        return new TestRecord(FProbe);
    return TSynContextPX::CreateEmptyData(TypeID);
}

std::unique_ptr<TSyncStorage> ProbeSwitch::CreateLocalStorage()
{
    return std::make_unique<ProbeLocalStorage>(FProbe);
}

std::unique_ptr<TSyncStorage> ProbeSwitch::CreateStorage(
    TSyncStorageType StorageType, std::unique_ptr<TSyncStorageIOHandler> IO)
{
    // Only the backup folder's handler is swapped: its path goes into a new ProbeIO, and the
    // handler passed in is destroyed on return. With other handlers the run gets the ordinary
    // storage, and nothing of its app side is probed.
    auto *backup = dynamic_cast<TSyncHddIOHandler *>(IO.get());
    if (!backup)
        return TSynContextPX::CreateStorage(StorageType, std::move(IO));
    return std::make_unique<ProbeStorage>(
        std::make_unique<ProbeIO>(backup->OriginalPath(), FProbe), StorageType, FProbe);
}

void RunLog::Log(TSyncLogLevel, const QString &Caption, const QString &Text)
{
    // The run logs from its own thread while the test may be reading, so each access to the
    // entries takes the lock; Entries hands out a copy that later messages don't change.
    std::lock_guard guard(FLock);
    FEntries << Caption + QStringLiteral(": ") + Text;
}

void RunLog::LogEx(TSyncLogLevel, const QString &Caption, const std::exception &Ex, const QString &)
{
    std::lock_guard guard(FLock);
    FEntries << Caption + QStringLiteral(": ") + QString::fromUtf8(Ex.what());
}

QStringList RunLog::Entries()
{
    std::lock_guard guard(FLock);
    return FEntries;
}

// Both hooks are global and the callback captures this object, so only one ProbedRun may live at a
// time: a second would take over the hooks, and its end would clear them for the first.
ProbedRun::ProbedRun()
{
    TAppContext::OnSyncronisationEnd = [this] { ++notices; };
    SetSyncLogSink(log);
}

ProbedRun::~ProbedRun()
{
    // Waiting comes first because a run still going uses the members, the log and the callback;
    // only after it has ended can the hooks be cleared and the members destroyed.
    SyncRunRegister::WaitAndFree();
    TAppContext::OnSyncronisationEnd = nullptr;
    SetSyncLogSink(nullptr);
}

void RegisterRunTestTypes()
{
    static std::once_flag once;
    // The registry is shared by the whole process, so tests may each call this and the two types
    // are still added just once.
    std::call_once(once, [] {
        TDataInfoValues container = TDataInfoValues::Create(TestContainerType, 0, 10110);
        container.DataTypeName = QStringLiteral("Testbehälter");
        container.LocalDatabase = new TDatabaseInfo();
        container.OtherDatabase = new TDatabaseInfo();
        TDataInfo::Add(container);
        TDataInfoValues record = TDataInfoValues::Create(TestRecordType, 0, 881100);
        record.DataTypeName = QStringLiteral("Testsatz");
        record.LocalDatabase = new TDatabaseInfo();
        record.OtherDatabase = new TDatabaseInfo();
        TDataInfo::Add(record);
    });
}

} // namespace pellixtest
