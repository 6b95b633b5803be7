#pragma once

#include "sync/core/SyncTypes.h"
#include "sync/register/DorvHandler.h"
#include "sync/texts/SyncAppDataType.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// The settings of the host the library serves (product, year, user, folders, names) and the
// product switch that creates what differs between the products. All state is class-wide; it
// is set once at start-up and read from every thread afterwards without a lock.
namespace synchronisation {

class TSyncFullData;
class TSyncFullProcess;
class TSyncTreeData;
class TSyncProgressTree;
struct TSyncProgressBar;
class TSyncStorage;
class TSyncStorageIOHandler;
class TSyncConnection;

using TSyncSyncEndEvent = std::function<void()>;
// The run's progress: 0 started, 1 finishing, 2 ended; called on the main thread.
using TSyncProcessEvent = std::function<void(std::int32_t State)>;

// The product switch. Each product's data layer supplies one (see RegisterSynContext).
class TSynContext
{
public:
    virtual ~TSynContext() = default;
    // Starts the network handler on the product's host database; nothing for a product
    // without one.
    virtual void InitializeHandler();
    virtual bool UsesProjectRegister() = 0;
    virtual std::int32_t GetSelectRootType() = 0;
    virtual QString GetSelectRootText() = 0;
    // A new empty full record of TypeID, or nullptr for a type the product does not know.
    virtual TSyncFullData *CreateEmptyData(std::int32_t TypeID) = 0;
    // The product's host storage; nullptr for a product without one.
    virtual std::unique_ptr<TSyncStorage> CreateLocalStorage();
    // The product's app-database storage over a file-access handler, which it takes over;
    // nullptr for a product without one (the handler is then freed).
    virtual std::unique_ptr<TSyncStorage> CreateStorage(
        TSyncStorageType StorageType, std::unique_ptr<TSyncStorageIOHandler> IO);
    // The run over Root with the given progress objects, not yet started; a product with a
    // run of its own returns it here. The plain run by default.
    virtual std::unique_ptr<TSyncFullProcess> CreateProcess(TSyncTreeData *Root,
        TSyncProcessEvent ProgressEvent, TSyncProgressBar *ProgressBar,
        TSyncProgressTree *ProgressTree);
};

using TSynContextFactory = std::function<std::unique_ptr<TSynContext>()>;
// Makes a product's switch known; the product's data layer calls it at library start.
void RegisterSynContext(TSyncAppDataType Product, TSynContextFactory Factory);

// Makes the file access of a device connected on the network (sync/network), which the core
// does not know; the network handler installs it when it is created.
using TSyncNetworkIOFactory = std::function<std::unique_ptr<TSyncStorageIOHandler>(
    std::shared_ptr<TSyncConnection> Connection)>;
void SetSyncNetworkIOFactory(TSyncNetworkIOFactory Factory);

class TAppContext
{
public:
    TAppContext() = delete;

    // Resolves product, names and folders. Raises ESyncException "TAppContext.Initiate(..):
    // Unknown AppDataType!" before any folder is looked at, and "Data-Path couldn't be
    // found!" when no data folder exists.
    static void Initiate(TSyncAppDataType AppDataType, bool IsClientServer,
        TSyncSyncEndEvent OnSyncronisationEnd, std::int32_t YearVersion, std::int32_t UserID,
        std::int32_t ThumbSize, const TDorvMethod &DorvProjektNummer = {},
        const TDorvMethod &DorvProjektCreate = {});
    static void Finalise();

    static bool MinYear(std::int32_t MinYear);
    static bool MaxYear(std::int32_t MaxYear);
    // Raise EYearException when the host's year is out of range.
    static void EnsureMinYear(std::int32_t MinYear);
    static void EnsureMaxYear(std::int32_t MaxYear);

    // The caller owns the result; nullptr for a type ID the product does not know.
    static TSyncFullData *GetEmptyDataClass(std::int32_t TypeID);
    // The running product's host storage; the caller owns it. Raises ESyncException when the
    // product has none.
    static std::unique_ptr<TSyncStorage> GetLocalStorage();
    // The product's app storage over a backup folder: BackupPath is the app database file in
    // that folder as the user chose it. Raises what the folder's handler raises for an
    // unusable path, and ESyncException when the product has no app storage.
    static std::unique_ptr<TSyncStorage> GetStorage(const QString &BackupPath);
    // The product's app storage over a device connected on the network. Raises
    // ESyncException when no network handler installed the device's file access.
    static std::unique_ptr<TSyncStorage> GetStorage(std::shared_ptr<TSyncConnection> Connection);
    // The product switch's start of the network handler.
    static void InitializeHandler();

    // Starts a synchronisation run over Root, made by the product switch (the plain run when
    // there is none); the library's run register owns it, the
    // caller may keep the pointer to cancel it until the progress event reports 2. Raises
    // ESyncException while another run is still going.
    static TSyncFullProcess *GetProcess(TSyncTreeData *Root, TSyncProcessEvent ProgressEvent,
        TSyncProgressBar *ProgressBar, TSyncProgressTree *ProgressTree);

    // The identifiers of the two products' mobile apps (settings; defaults below).
    static void SetAppBundleIDs(
        const QString &VarnokApp, const QString &PellixApp); // empty: default
    static const QString DefaultVarnokAppBundleID;
    static const QString DefaultPellixAppBundleID;

    static TSyncAppDataType AppDataType;
    static bool IsClientServer;
    static std::int32_t YearVersion;
    static std::int32_t UserID;
    static std::int32_t ThumbSize;
    static QString AppBundleID;
    static QString ProductName;
    static QString ShortCode;
    static QString ApplicationTitle;
    static QString AppPath;
    static QString DataPath;
    static QString TempPath;
    static QString DorvPath;
    static std::int32_t SelectRootTypeID;
    static QString SelectRootText;
    static TSyncSyncEndEvent OnSyncronisationEnd;
    static TSynContext *SynContext;
};

} // namespace synchronisation
