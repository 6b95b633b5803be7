#pragma once

#include "sync/core/SyncStorage.h"
#include "sync/core/SyncStorageIOHandler.h"

#include <atomic>
#include <memory>

// A mobile app's SQLite database as the other side of a synchronisation. The storage copies
// the app's "AppData.db3" through its file-access handler to a local working copy, loads and
// changes that copy through the device data context, and at the end of a run puts it back as
// "SynData.db3" renamed over "AppData.db3". The product storages add their tables, meta tree
// and record saving. The storage owns its handler and its device data context.
namespace synchronisation {

class TSyncOtherContext;

// What only the network handler can do for app-database storages: keep the list of local
// working copies it cleans up, and upload a database to a network device by its own request.
// Without a registered one, copies are not listed and every device gets the file upload.
class ISyncDatabaseNetwork
{
public:
    virtual ~ISyncDatabaseNetwork() = default;
    virtual void InsertDatabasePath(const QString &Path) = 0;
    virtual void RemoveDatabasePath(const QString &Path) = 0;
    // True for a handler of a device on the network, whose upload goes by request.
    virtual bool IsNetworkHandler(TSyncStorageIOHandler *Handler) = 0;
    // Uploads the local file as the device's database; EditTime comes in as the copy's
    // device change time and goes out as the device's new one.
    virtual bool UploadDatabase(
        TSyncStorageIOHandler *Handler, const QString &FilePath, platform::rtl::TDateTime &EditTime)
        = 0;
};

// Registers the network side (nullptr removes it).
void SetSyncDatabaseNetwork(std::shared_ptr<ISyncDatabaseNetwork> Network);

// Shows the hint before the database of a USB device is loaded (the window installs it; an
// empty one removes it). Called on the main thread with the device's kind.
using TSyncUsbHintService = std::function<void(TSyncUsbKind Kind)>;
void SetSyncUsbHintService(TSyncUsbHintService Service);

class TSyncSQLiteStorage : public TSyncStorage
{
public:
    // Takes the handler and the product's device context; the display text and icon come
    // from the handler.
    TSyncSQLiteStorage(std::unique_ptr<TSyncStorageIOHandler> IO,
        std::unique_ptr<TSyncOtherContext> DataContext, TSyncStorageType StorageType,
        bool Disabled);
    // Releases the local copy before the handler goes.
    ~TSyncSQLiteStorage() override;

    // Only a backup folder has a path: true when Path names the same file as the one the user
    // chose. File names on Linux differ by case, so the canonical paths must be equal.
    bool IsMyPath(const QString &Path) override;
    bool SupportsConflicts() override;
    bool SupportsProjectnumbers() override;
    // True when the device database changed since the local copy was made.
    bool NeedMetaLoading() override;
    void InitiateLoadMeta() override;
    // A phone on USB gets the hint on the main thread before its database is copied; a drive
    // and every other device none.
    TActionType NeedLoadPrepare() override;
    void LoadPrepare() override;
    // The handler decides (an Android device takes one run per connection).
    bool CanStartSync() override;
    void AdjustRepoNumber(TSyncFullNumbering *Numbering) override;
    void AdjustTalkNumber(TSyncFullNumbering *Numbering) override;
    bool AdjustBook(
        const QString &Proj, const QString &Name, platform::rtl::TDateTime Edit) override;
    bool AdjustRepo(
        const QUuid &GuID, const QString &Name, std::int32_t Sort, bool SaveSort) override;
    bool AdjustTalk(
        const QUuid &GuID, const QString &Name, std::int32_t Sort, bool SaveSort) override;
    TSyncCapsResult SaveCaps(platform::rtl::TDateTime EditTime, TSyncMetaRefs *LocalReferences,
        TSyncMetaRefs *OtherReferences, bool Reverse, std::int64_t &ProfilID, QUuid &ProfilGuID,
        QString &ProfilName) override;
    void DeleteRepo(TSyncMetaItem *MetaItem) override;
    // Raises EFatalException when the device cannot be reached, its database changed since
    // the copy was made, or the copy does not open.
    void InitiateSync(TSyncProcess *Process) override;
    // Closes the copy and, unless the run failed, uploads it; raises EFatalException when
    // either fails.
    void FinaliseSync(TSyncProcess *Process) override;
    // The device's "errorlog.txt" (UTF-8, else Windows-1252), or a line saying why there is
    // none; the callback runs on the main thread.
    void DebugLog(TSyncLogCallback Callback) override;

    // The local working copy's path; empty while there is none.
    virtual QString GetDatabasePath() = 0;
    bool IsIOHandlerReady();
    // Asked after the copy was opened and its context initialised; false stops the loading.
    virtual bool AcceptDatabase() = 0;
    // Puts a local file back as the device database; false when the device did not take it
    // completely ("SynData.db3" may then be left on the device, "AppData.db3" is unchanged).
    virtual bool UploadDatabase(const QString &FilePath);
    bool UpdateDatabase();

    // Copies the device database to the local copy, opens it and, when the context and the
    // storage accept it, runs Callback (which builds the meta tree) before closing it again.
    // Never raises: problems become the init state and a log entry.
    void CopyDatabaseFromDevice(const std::function<void()> &Callback);
    // Checks the device and opens the local copy; see InitiateSync.
    void InitiateDatabase();
    void FinaliseDatabase();
    // Closes and deletes the local copy; errors are ignored.
    void ReleaseLocalCopy();
    // After a failed direct change: closes the partly written copy without upload, deletes it
    // and makes the storage ask for a fresh copy before any load or run uses it again.
    void DiscardLocalCopy();

    bool IsLocalCopyOpen() const;
    bool IsDisconnected() const { return FIsDisconnected; }
    const QString &UniqueID() const { return FUniqueID; }
    // The local copy's file name: the display ID reduced to a plain file name, made unique
    // per storage.
    const QString &LocalFileName() const { return FLocalFileName; }

protected:
    TSyncOtherContext *DataContext() const { return FDataContext.get(); }

    // A column a run looks rows up by.
    struct TLookupColumn
    {
        QString Table;
        QString Column;
    };
    // The columns that get an index in the working copy for the length of a run. The indexes
    // are dropped again before the copy is closed, so that the upload carries the app's own
    // schema back; one that cannot be made (its name taken, the column missing) is left out.
    virtual QList<TLookupColumn> RunLookupColumns() const { return {}; }

private:
    void onDisconnect();
    // The run's indexes and a working copy written without waiting for the disk and with its
    // journal in memory: the device keeps the database, and a copy that a crash left behind
    // is never uploaded.
    void prepareRunCopy();
    void dropRunIndexes();
    QStringList FRunIndexes;
    bool uploadByFiles(const QString &FilePath);
    QString readDeviceLog();

    std::unique_ptr<TSyncOtherContext> FDataContext;
    std::atomic<bool> FIsDisconnected { false };
    bool FHadTimeError = false;
    std::atomic<TSyncProcess *> FProcess { nullptr };
    QString FUniqueID;
    // A shared advisory lock on the local copy while this storage holds it, so that the
    // clean-up of leftover copies at start-up never deletes one in use.
    int FLocalCopyLock = -1;
    void holdLocalCopy(const QString &Path);
    void dropLocalCopyLock();
    QString FLocalFileName;
};

} // namespace synchronisation
