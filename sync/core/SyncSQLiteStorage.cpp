#include "sync/core/SyncSQLiteStorage.h"

#include "sync/core/AppContext.h"
#include "sync/core/DeviceLogText.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SyncFull.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/core/SyncStorageIOHandler.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"

#include "platform/rtl/Paths.h"
#include "platform/rtl/Streams.h"
#include "platform/threads/MainThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace synchronisation {

namespace {

const QString DeviceDatabase = QStringLiteral("AppData.db3");
const QString UploadDatabaseName = QStringLiteral("SynData.db3");
const QString DeviceLog = QStringLiteral("errorlog.txt");
const QString NoDeviceDatabaseText
    = QStringLiteral("USBStorage can't load Database-File from Device");
const QString CopyCaption
    = QStringLiteral("USBStorage copy database from device and load meta-data");
const QString LogFailedText = QStringLiteral("Fehler beim Abfrufen der Log-Datei.");
const QString NoLogText = QStringLiteral("Es ist keine Log-Datei auf dem Gerät vorhanden.");

std::mutex NetworkMutex;
std::shared_ptr<ISyncDatabaseNetwork> Network;

std::shared_ptr<ISyncDatabaseNetwork> network()
{
    std::lock_guard lock(NetworkMutex);
    return Network;
}

std::mutex UsbHintMutex;
TSyncUsbHintService UsbHint;

TSyncUsbHintService usbHint()
{
    std::lock_guard lock(UsbHintMutex);
    return UsbHint;
}

bool isBackupFolder(TSyncStorageIOHandler *Handler)
{
    return dynamic_cast<TSyncHddIOHandler *>(Handler) != nullptr;
}

// Device IDs come from the device (a MAC, a name); only letters, digits, "_" and "-" reach
// the file name, and a random part keeps two storages of one ID apart.
QString localFileNameFor(const QString &DisplayID)
{
    QString name;
    for (QChar c : DisplayID.left(64)) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
            || c == u'_' || c == u'-')
            name.append(c);
    }
    if (!name.isEmpty())
        name.append(u'-');
    return name + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".db3");
}

QString canonicalPath(const QString &Path)
{
    const QFileInfo info(Path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

EFatalException fatal(const QString &Message, const QString &Function)
{
    EFatalException ex(Message, Function);
    if (std::current_exception())
        ex.SetInnerException(std::current_exception());
    return ex;
}

} // namespace

void SetSyncUsbHintService(TSyncUsbHintService Service)
{
    std::lock_guard lock(UsbHintMutex);
    UsbHint = std::move(Service);
}

void SetSyncDatabaseNetwork(std::shared_ptr<ISyncDatabaseNetwork> Value)
{
    std::lock_guard lock(NetworkMutex);
    Network = std::move(Value);
}

TSyncSQLiteStorage::TSyncSQLiteStorage(std::unique_ptr<TSyncStorageIOHandler> IO,
    std::unique_ptr<TSyncOtherContext> DataContext, TSyncStorageType StorageType, bool Disabled)
    : TSyncStorage(nullptr, IO ? IO->DisplayText() : QString(), IO ? IO->IconIndex() : -1,
        StorageType, Disabled)
    , FDataContext(std::move(DataContext))
{
    if (IO) {
        FUniqueID = IO->DisplayID();
        IO->SetOnDisconnect([this](TSyncStorageIOHandler *) { onDisconnect(); });
    }
    FLocalFileName = localFileNameFor(FUniqueID);
    FIOHandler = std::move(IO);
}

TSyncSQLiteStorage::~TSyncSQLiteStorage()
{
    ReleaseLocalCopy();
    dropLocalCopyLock();
    if (FIOHandler)
        FIOHandler->SetOnDisconnect({});
}

bool TSyncSQLiteStorage::IsMyPath(const QString &Path)
{
    auto *backup = dynamic_cast<TSyncHddIOHandler *>(FIOHandler.get());
    if (!backup || Path.isEmpty())
        return false;
    return canonicalPath(backup->OriginalPath()) == canonicalPath(Path);
}

bool TSyncSQLiteStorage::SupportsConflicts()
{
    return SyncWindowOptions().FindConflicts;
}

bool TSyncSQLiteStorage::SupportsProjectnumbers()
{
    return false;
}

bool TSyncSQLiteStorage::NeedMetaLoading()
{
    if (FLoadState == lsLoading)
        return false;
    if (TSyncStorage::NeedMetaLoading())
        return true;
    if (!FIOHandler || !FDataContext)
        return false;
    bool exists = false;
    platform::rtl::TDateTime edit = 0;
    return FIOHandler->GetInfo(DeviceDatabase, exists, edit) && edit > FDataContext->FDatabaseEdit;
}

void TSyncSQLiteStorage::InitiateLoadMeta()
{
    TSyncStorage::InitiateLoadMeta();
    ReleaseLocalCopy();
}

TActionType TSyncSQLiteStorage::NeedLoadPrepare()
{
    if (!FIOHandler)
        return atNone;
    const TSyncUsbKind kind = FIOHandler->UsbKind();
    return kind == TSyncUsbKind::Apple || kind == TSyncUsbKind::Droid ? atSynchronous : atNone;
}

void TSyncSQLiteStorage::LoadPrepare()
{
    if (!FIOHandler)
        return;
    const TSyncUsbKind kind = FIOHandler->UsbKind();
    if (kind != TSyncUsbKind::Apple && kind != TSyncUsbKind::Droid)
        return;
    if (const TSyncUsbHintService hint = usbHint())
        hint(kind);
}

bool TSyncSQLiteStorage::CanStartSync()
{
    return !FIOHandler || FIOHandler->CanStartSync();
}

void TSyncSQLiteStorage::AdjustRepoNumber(TSyncFullNumbering *) { }

void TSyncSQLiteStorage::AdjustTalkNumber(TSyncFullNumbering *) { }

bool TSyncSQLiteStorage::AdjustBook(const QString &, const QString &, platform::rtl::TDateTime)
{
    return false;
}

bool TSyncSQLiteStorage::AdjustRepo(const QUuid &, const QString &, std::int32_t, bool)
{
    return false;
}

bool TSyncSQLiteStorage::AdjustTalk(const QUuid &, const QString &, std::int32_t, bool)
{
    return false;
}

TSyncCapsResult TSyncSQLiteStorage::SaveCaps(platform::rtl::TDateTime, TSyncMetaRefs *,
    TSyncMetaRefs *, bool, std::int64_t &, QUuid &, QString &)
{
    return syncCapsNone;
}

void TSyncSQLiteStorage::DeleteRepo(TSyncMetaItem *) { }

bool TSyncSQLiteStorage::IsIOHandlerReady()
{
    return FIOHandler && FIOHandler->InitialisationState() == syncInitOK;
}

bool TSyncSQLiteStorage::IsLocalCopyOpen() const
{
    return FDataContext && FDataContext->FDatabase && FDataContext->FDatabase->IsOpen();
}

void TSyncSQLiteStorage::CopyDatabaseFromDevice(const std::function<void()> &Callback)
{
    if (!IsIOHandlerReady() || !FDataContext)
        return;
    try {
        const QString localPath = platform::rtl::JoinPath(TAppContext::TempPath, FLocalFileName);
        bool exists = false;
        platform::rtl::TDateTime edit = 0;
        if (!FIOHandler->GetInfo(DeviceDatabase, exists, edit)) {
            FInitState = syncInitConnectionProblem;
            return;
        }
        // An upload into the backup folder cut off between removing the old database and
        // renaming the new one (as the upload went before it replaced in one step) left the
        // new database alone under its upload name. It is complete (written beside and
        // renamed into place), so it takes the missing one's place.
        if (!exists && isBackupFolder(FIOHandler.get())
            && FIOHandler->ExistsFile(UploadDatabaseName)
            && FIOHandler->RenameFile(UploadDatabaseName, DeviceDatabase)) {
            LogMessage(syncLogWarnings,
                ClassNameOf(typeid(*this)) + QStringLiteral(".CopyDatabaseFromDevice"),
                QStringLiteral("The uploaded database took the place of the missing one."));
            if (!FIOHandler->GetInfo(DeviceDatabase, exists, edit)) {
                FInitState = syncInitConnectionProblem;
                return;
            }
        }
        if (exists && FIOHandler->GetFile(DeviceDatabase, localPath)) {
            FRunIndexes.clear();
            holdLocalCopy(localPath);
            if (!isBackupFolder(FIOHandler.get()))
                if (auto net = network())
                    net->InsertDatabasePath(localPath);
            FDataContext->FDatabasePath = localPath;
            FDataContext->FDatabaseEdit = edit;
            try {
                FDataContext->FDatabase->Open(localPath);
                if (FDataContext->Initialise() && AcceptDatabase() && Callback)
                    Callback();
            } catch (...) {
                FDataContext->ClearAllQueryCaches();
                FDataContext->FDatabase->Close();
                throw;
            }
            FDataContext->ClearAllQueryCaches();
            FDataContext->FDatabase->Close();
            return;
        }
        LogMessage(syncLogErrors,
            ClassNameOf(typeid(*this)) + QStringLiteral(".CopyDatabaseFromDevice"),
            NoDeviceDatabaseText);
        FInitState = exists ? syncInitOtherProblem : syncInitMissingDatabase;
    } catch (const std::exception &ex) {
        FInitState = QString::fromUtf8(ex.what()).contains(QStringLiteral("'objc.dll'"))
            ? syncInitObjCiTunes
            : syncInitOtherProblem;
        LogException(syncLogErrors, CopyCaption, ex);
    }
}

void TSyncSQLiteStorage::ReleaseLocalCopy()
{
    if (!FDataContext)
        return;
    // Not the virtual GetDatabasePath: the destructor calls this too.
    const QString path = FDataContext->FDatabasePath;
    try {
        FDataContext->ClearAllQueryCaches();
        if (FDataContext->FDatabase && FDataContext->FDatabase->IsOpen())
            FDataContext->FDatabase->Close();
    } catch (...) {
    }
    FDataContext->FDatabasePath.clear();
    FRunIndexes.clear();
    dropLocalCopyLock();
    try {
        if (!path.isEmpty() && QFileInfo::exists(path))
            QFile::remove(path);
        if (!path.isEmpty() && !isBackupFolder(FIOHandler.get()))
            if (auto net = network())
                net->RemoveDatabasePath(path);
    } catch (...) {
    }
}

void TSyncSQLiteStorage::holdLocalCopy(const QString &Path)
{
    dropLocalCopyLock();
    const int fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    FLocalCopyLock = fd;
}

void TSyncSQLiteStorage::dropLocalCopyLock()
{
    if (FLocalCopyLock < 0)
        return;
    ::close(FLocalCopyLock); // closing the last descriptor releases the lock
    FLocalCopyLock = -1;
}

void TSyncSQLiteStorage::DiscardLocalCopy()
{
    ReleaseLocalCopy();
    FHadTimeError = true;
    FLoadState = lsPeeding;
}

void TSyncSQLiteStorage::InitiateDatabase()
{
    const QString function = ClassNameOf(typeid(*this)) + QStringLiteral(".InitiateDatabase(..)");
    FHadTimeError = true;
    bool exists = false;
    platform::rtl::TDateTime edit = 0;
    if (!FIOHandler || !FIOHandler->GetInfo(DeviceDatabase, exists, edit))
        throw EFatalException(SyncText(sErrDeviceAccess), function);
    if (edit > FDataContext->FDatabaseEdit)
        throw EFatalException(SyncText(sErrDeviceDbChanged), function);
    // Without a local copy (none made, or a discarded one) there is nothing to open; opening
    // an empty path would give a fresh empty database that a run could upload.
    const QString path = FDataContext->FDatabasePath;
    try {
        if (path.isEmpty() || !QFileInfo(path).isFile())
            throw ELoadFileException(path);
        FDataContext->FDatabase->Open(path);
    } catch (...) {
        throw fatal(SyncText(sErrDeviceDbOpen), function);
    }
}

void TSyncSQLiteStorage::FinaliseDatabase()
{
    if (!FDataContext)
        return;
    FDataContext->ClearAllQueryCaches();
    // A copy whose run indexes could not be dropped is closed but raises, so that it is not
    // uploaded; the next close of it tries again.
    try {
        dropRunIndexes();
    } catch (...) {
        FDataContext->FDatabase->Close();
        throw;
    }
    FDataContext->FDatabase->Close();
}

void TSyncSQLiteStorage::InitiateSync(TSyncProcess *Process)
{
    InitiateDatabase();
    FHadTimeError = false;
    FProcess = Process;
    TSyncStorage::InitiateSync(Process);
    if (Process)
        prepareRunCopy();
}

void TSyncSQLiteStorage::prepareRunCopy()
{
    TSQLite3Database &database = *FDataContext->FDatabase;
    // The copy is a private file in the temporary folder, made anew by each load and read by
    // nothing but this run: a crash or kill that spoils it spoils no data, since it is then
    // never uploaded (the upload writes the app's file through its own synced replace) and
    // the next load copies the app's database again. So it is written without syncs.
    database.Execute(QStringLiteral("PRAGMA synchronous = OFF"));
    // The rollback journal of each row's transaction stays in memory instead of a file made
    // and removed per row; a rolled back row still leaves the copy as it was.
    database.Execute(QStringLiteral("PRAGMA journal_mode = MEMORY"));
    // Nothing else opens the copy while the run works on it: the run keeps the file's lock
    // from its first statement to the close, instead of taking it anew (and looking for a
    // journal left by a crash) for every statement.
    database.Execute(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    for (const TLookupColumn &lookup : RunLookupColumns()) {
        const QString name = QStringLiteral("SyncRun_%1_%2").arg(lookup.Table, lookup.Column);
        try {
            database.Execute(QStringLiteral("CREATE INDEX [%1] ON [%2] ([%3])")
                                 .arg(name, lookup.Table, lookup.Column));
            FRunIndexes << name;
        } catch (const std::exception &) {
            // Only slower without it.
        }
    }
}

void TSyncSQLiteStorage::dropRunIndexes()
{
    while (!FRunIndexes.isEmpty()) {
        FDataContext->FDatabase->Execute(
            QStringLiteral("DROP INDEX [%1]").arg(FRunIndexes.constLast()));
        FRunIndexes.removeLast();
    }
}

void TSyncSQLiteStorage::FinaliseSync(TSyncProcess *Process)
{
    const QString function = ClassNameOf(typeid(*this)) + QStringLiteral(".FinaliseSync(..)");
    try {
        try {
            FinaliseDatabase();
        } catch (...) {
            throw fatal(SyncText(sErrExternalOperation), function);
        }
        if (!FHadTimeError && (!Process || !Process->HadFatalError()) && !UpdateDatabase())
            throw EFatalException(SyncText(sErrDeviceDbCopyBack), function);
    } catch (...) {
        FProcess = nullptr;
        throw;
    }
    FProcess = nullptr;
    TSyncStorage::FinaliseSync(Process);
}

bool TSyncSQLiteStorage::UpdateDatabase()
{
    return UploadDatabase(GetDatabasePath());
}

bool TSyncSQLiteStorage::UploadDatabase(const QString &FilePath)
{
    if (!FIOHandler || !FDataContext)
        return false;
    if (auto net = network(); net && net->IsNetworkHandler(FIOHandler.get())) {
        platform::rtl::TDateTime edit = FDataContext->FDatabaseEdit;
        const bool result = net->UploadDatabase(FIOHandler.get(), FilePath, edit);
        FDataContext->FDatabaseEdit = edit;
        return result;
    }
    return uploadByFiles(FilePath);
}

bool TSyncSQLiteStorage::uploadByFiles(const QString &FilePath)
{
    if (FilePath.isEmpty() || !FIOHandler->PutFile(UploadDatabaseName, FilePath))
        return false;
    // The backup folder replaces the old database in one step. A device's file access
    // removes it first and renames then; a remove that fails while the file is still there
    // leaves both files, so the app keeps its own database and the run reports the failure.
    // A device that answers for "SynData.db3" in place of a missing "AppData.db3" passes
    // here, as its app takes "SynData.db3" over itself.
    if (!FIOHandler->ReplaceFile(UploadDatabaseName, DeviceDatabase))
        return false;
    bool exists = false;
    platform::rtl::TDateTime edit = 0;
    if (!FIOHandler->GetInfo(DeviceDatabase, exists, edit) || !exists)
        return false;
    FDataContext->FDatabaseEdit = edit;
    return true;
}

void TSyncSQLiteStorage::onDisconnect()
{
    FIsDisconnected = true;
    if (TSyncProcess *process = FProcess.exchange(nullptr))
        process->Cancel(true, SyncText(sErrDeviceConnectionLost));
}

QString TSyncSQLiteStorage::readDeviceLog()
{
    try {
        if (!FIOHandler)
            return NoLogText;
        // A device that is gone cannot say whether it has a log file.
        if (!FIOHandler->ExistsFile(DeviceLog))
            return FIOHandler->IsDisconnected() ? LogFailedText : NoLogText;
        platform::rtl::TMemoryStream stream;
        if (!FIOHandler->GetFile(DeviceLog, stream))
            return LogFailedText;
        return DecodeDeviceLog(stream.Data());
    } catch (...) {
        return LogFailedText;
    }
}

void TSyncSQLiteStorage::DebugLog(TSyncLogCallback Callback)
{
    if (!Callback)
        return;
    const QString text = readDeviceLog();
    platform::threads::RunOnMainThread([&Callback, &text] { Callback(text); }, true);
}

} // namespace synchronisation
