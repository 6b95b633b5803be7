#pragma once

#include "sync/core/SyncTypes.h"
#include "sync/ui/SyncStorageComparer.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <set>

class QObject;

namespace platform::widgets {
class RibbonListItem;
}

// The external data sources the synchronisation window knows, in three sorted lists
// (devices, cloud accounts, files), the current local and other storage and the comparison
// tree's root that binds both. Storages are shared: the lists, the current sides and a
// running load each hold one, so a storage removed while it loads stays alive until the
// load ends, is never bound again and goes with its last holder. Everything here runs on
// the main thread unless said otherwise; a load runs its meta loading and the binding of its
// rows in a worker, the binding while the main thread holds the tree update lock.
namespace synchronisation {

class ISyncDevice;
class TSyncConnection;
class TSyncMetaItem;
class TSyncStorage;
class TSyncTreeNode;
class TSyncTreeRoot;
enum class TSyncDeviceKind;

using TSyncStoragePtr = std::shared_ptr<TSyncStorage>;

// What the lists need of the window that shows them.
class ISyncStorageListOwner
{
public:
    virtual ~ISyncStorageListOwner() = default;
    // The object calls to the main thread are posted to: freeing it drops them.
    virtual QObject *CallTarget() = 0;
    virtual void InitiateLoading() = 0;
    virtual void FinaliseLoading() = 0;
    virtual void HideDialogs() = 0;
    virtual void AutoShowView() = 0;
    // The tree update lock around every change of the comparison rows.
    virtual void BeginTreeUpdate() = 0;
    virtual void EndTreeUpdate() = 0;
    virtual bool IsTreeLocked() = 0;
    virtual void ClearSelectedTreeData() = 0;
    // The source button shows the storage chosen (nullptr: none).
    virtual void ShowSource(const TSyncStorage *Storage) = 0;
    virtual void SetSourceConfigEnabled(bool Value) = 0;
    // The ribbon list of a kind (1 devices, 2 clouds, 3 files), whether the source menu is
    // open, and the "no devices" line.
    virtual platform::widgets::RibbonListItem *SourceList(int Kind) = 0;
    virtual bool IsSourceMenuOpen() = 0;
    virtual void SetNoDevicesVisible(bool Value) = 0;
    // Shows the window modally when it is hidden (a source chosen by a device).
    virtual bool IsWindowShowing() = 0;
    virtual void ShowWindowModal() = 0;
    // The root node of the tree the window shows.
    virtual TSyncTreeNode *TreeRootNode() = 0;
    // The message box for a file that is no synchronisation file.
    virtual void ShowFileError(const QString &Text, const QString &Caption) = 0;
};

class TSyncStorageLists
{
public:
    explicit TSyncStorageLists(ISyncStorageListOwner &Owner);
    // Unbinds both sides and frees what nothing else holds.
    ~TSyncStorageLists();
    TSyncStorageLists(const TSyncStorageLists &) = delete;
    TSyncStorageLists &operator=(const TSyncStorageLists &) = delete;

    // 1 devices (and every type not listed below), 2 clouds, 3 files and backup folders.
    static int StorageListKind(TSyncStorageType Type);
    // The list of a kind, or nullptr for another number.
    const QList<TSyncStoragePtr> *StorageList(int Kind) const;

    static bool IsBlockingInitState(TSyncInitState State);
    bool IsLocalStorageReady(bool Loose) const;
    bool IsOtherStorageReady(bool Loose) const;
    bool IsLoadingStorage() const { return FLoading; }
    bool IsOtherStorageReadOnly() const { return FOtherReadOnly; }

    TSyncStorage *CurrentLocalStorage() const { return FLocal.get(); }
    TSyncStorage *CurrentOtherStorage() const { return FOther.get(); }
    TSyncTreeRoot *CurrentTreeRoot() const { return FTreeRoot.get(); }
    // The listed storage behind a plain pointer (from a ribbon list entry), else nullptr.
    TSyncStoragePtr Find(const TSyncStorage *Storage) const;

    void EnsureLocalStorage();
    void AddStorage(TSyncStoragePtr Storage, bool Select);
    void RemoveStorage(TSyncStorage *Storage);
    void UpdateStorage(TSyncStorage *Storage);
    void ApplyOtherStorage(TSyncStorage *Storage);
    void UpdateStorageStart(const TSyncStoragePtr &Storage);
    void OpenStorageFile(const QString &Path, bool Select);
    // Kind 1 to 3 refills that ribbon list, any other number all three.
    void RefreshSourceList(int Kind);

    // Device and connection events. The Android event may come from another thread.
    void OnDeviceConnectionChanged(
        TSyncDeviceKind Kind, const std::shared_ptr<ISyncDevice> &Device, int State, int Option);
    void OnNetworkConnectionChanged(
        const std::shared_ptr<TSyncConnection> &Connection, bool Select);

    // Clears the external side when that waited for the tree lock (a removed storage that a
    // run still used); the window calls it once the lock is free again.
    void ClearPendingOther();

    // Whether a storage was removed from the lists (it is then never bound again).
    bool IsRemoved(const TSyncStoragePtr &Storage) const;

private:
    QList<TSyncStoragePtr> *listOf(int Kind);
    void refillIfOpen(int Kind);
    void clearOther();
    void unbindStorage(TSyncStoragePtr &Reference);
    // The rows' part of unbinding a storage (under the tree lock, on any thread).
    void unbindRows(const TSyncStoragePtr &Storage);
    void beginLoading();
    void endLoading();
    // The binding steps after a load: the storage becomes current on its side (main
    // thread; the storage it replaces is the result), then the rows of the replaced one are
    // unbound and the new meta tree bound with the status pass (in the worker, under the tree
    // lock and the bind lock).
    TSyncStoragePtr takeSide(const TSyncStoragePtr &Storage);
    void bindRows(const TSyncStoragePtr &Storage, const TSyncStoragePtr &Old, TSyncMetaItem *Root);
    static void freeUnboundRoot(TSyncMetaItem *Root);

    ISyncStorageListOwner &FOwner;
    TStorageComparer FComparer;
    QList<TSyncStoragePtr> FDevices;
    QList<TSyncStoragePtr> FClouds;
    QList<TSyncStoragePtr> FFiles;
    std::mutex FListLock;
    TSyncStoragePtr FLocal;
    TSyncStoragePtr FOther;
    std::unique_ptr<TSyncTreeRoot> FTreeRoot;
    std::set<std::weak_ptr<TSyncStorage>, std::owner_less<>> FRemoved;
    // The storage the user chose last, until its load binds it.
    std::weak_ptr<TSyncStorage> FChosen;
    bool FLoading = false;
    int FLoadCount = 0;
    bool FOtherReadOnly = false;
    bool FPendingClear = false;
    // Expires with the lists, so a load that ends later binds nothing.
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
    // Held by the load that binds its rows; shared, since a worker may outlive the lists.
    std::shared_ptr<std::mutex> FBindLock = std::make_shared<std::mutex>();
};

} // namespace synchronisation
