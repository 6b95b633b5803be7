/*
 * Keeps the known sources in three sorted lists and puts a chosen one on its side of the
 * comparison tree. Choosing or updating a source leads to UpdateStorageStart: a worker loads the
 * meta tree, the main thread takes the tree lock and swaps the side, the worker binds the rows,
 * and a finish step releases the lock. Removal marks a storage first, so a load that has not yet
 * taken its side gives up. Clearing the other side waits while the tree is locked. Work that may
 * run after the lists are gone checks a weak copy of FAlive before it touches them.
 */
#include "sync/ui/SyncStorageList.h"

#include "sync/diary/SyncFileStorage.h"

#include "platform/threads/MainThread.h"
#include "platform/widgets/RibbonItem.h"
#include "sync/core/AppContext.h"
#include "sync/core/AsyncTask.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeData.h"
#include "sync/devices/SyncDeviceHandler.h"
#include "sync/diary/SyncFileStorage.h"
#include "sync/network/SyncConnection.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncTreeLock.h"
#include "sync/utils/SyncLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace synchronisation {

namespace {

// Without an application object the answer is false, so callers treat that case like a foreign
// thread.
bool onMainThread()
{
    return QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Call it only from inside a catch block: the bare throw raises the current exception again to
// find its type, and with none active it would end the program.
void logError(const QString &Caption)
{
    try {
        throw;
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, Caption, ex);
    } catch (...) {
        LogMessage(syncLogErrors, Caption, QStringLiteral("Unbekannter Fehler"));
    }
}

} // namespace

TSyncStorageLists::TSyncStorageLists(ISyncStorageListOwner &Owner)
    : FOwner(Owner)
{
}

TSyncStorageLists::~TSyncStorageLists()
{
    // Expired before the lock is taken: a worker that gets the lock after this destructor finds
    // the token gone and frees its root instead of binding it.
    FAlive.reset();
    // A load that binds its rows right now ends first; later ones bind nothing.
    std::lock_guard guard(*FBindLock);
    // The sides leave the tree first, so that no storage a load still holds keeps a row.
    try {
        if (FTreeRoot) {
            unbindStorage(FOther);
            unbindStorage(FLocal);
        }
    } catch (...) {
    }
    for (QList<TSyncStoragePtr> *list : { &FDevices, &FClouds, &FFiles }) {
        while (!list->isEmpty())
            list->removeLast();
    }
    FOther.reset();
    FLocal.reset();
    // The root goes last, because unbinding the two sides above works on it.
    FTreeRoot.reset();
}

int TSyncStorageLists::StorageListKind(TSyncStorageType Type)
{
    switch (Type) {
    case syncCloud:
        return 2;
    case syncBackup:
    case syncFile:
        return 3;
    // syncLocal would land here too, which is why AddStorage and RemoveStorage deal with it before
    // they ask for a kind.
    default:
        return 1;
    }
}

QList<TSyncStoragePtr> *TSyncStorageLists::listOf(int Kind)
{
    switch (Kind) {
    case 1:
        return &FDevices;
    case 2:
        return &FClouds;
    case 3:
        return &FFiles;
    default:
        return nullptr;
    }
}

const QList<TSyncStoragePtr> *TSyncStorageLists::StorageList(int Kind) const
{
    return const_cast<TSyncStorageLists *>(this)->listOf(Kind);
}

bool TSyncStorageLists::IsBlockingInitState(TSyncInitState State)
{
    // The range relies on the declaration order of TSyncInitState: a state inserted between the
    // two ends becomes blocking as well.
    return (State >= syncInitDatabaseStateRestoring && State <= syncInitOpenTasks)
        || State == syncInitAppToOld;
}

namespace {

// The loose test only rules out a blocking state and a load in progress, so a storage that is not
// loaded can pass; the strict one needs syncInitOK and lsLoaded together. A null storage is never
// ready.
bool isReady(const TSyncStorage *Storage, bool Loose)
{
    if (!Storage)
        return false;
    if (Loose)
        return !TSyncStorageLists::IsBlockingInitState(Storage->InitState())
            && Storage->LoadState() != lsLoading;
    return Storage->InitState() == syncInitOK && Storage->LoadState() == lsLoaded;
}

} // namespace

bool TSyncStorageLists::IsLocalStorageReady(bool Loose) const
{
    return isReady(FLocal.get(), Loose);
}

bool TSyncStorageLists::IsOtherStorageReady(bool Loose) const
{
    return isReady(FOther.get(), Loose);
}

// Only addresses are compared and the argument is never dereferenced, so a pointer whose storage
// is already gone may be passed in.
TSyncStoragePtr TSyncStorageLists::Find(const TSyncStorage *Storage) const
{
    if (!Storage)
        return nullptr;
    for (const QList<TSyncStoragePtr> *list : { &FDevices, &FClouds, &FFiles }) {
        for (const TSyncStoragePtr &listed : *list) {
            if (listed.get() == Storage)
                return listed;
        }
    }
    // The current sides are asked as well: the local storage is in no list, and a removed one can
    // still be FOther while its clearing waits for the tree lock.
    if (FLocal.get() == Storage)
        return FLocal;
    if (FOther.get() == Storage)
        return FOther;
    return nullptr;
}

bool TSyncStorageLists::IsRemoved(const TSyncStoragePtr &Storage) const
{
    // The set compares owners, not addresses, so a new storage that gets the address of a freed
    // one does not count as removed.
    return Storage && FRemoved.count(Storage) > 0;
}

void TSyncStorageLists::EnsureLocalStorage()
{
    if (FLocal)
        return;
    // The tree root is made only here; a load that reaches its main-thread step without one frees
    // its meta tree unbound.
    if (!FTreeRoot)
        FTreeRoot = std::make_unique<TSyncTreeRoot>(FOwner.TreeRootNode());
    FLocal = TAppContext::GetLocalStorage();
}

void TSyncStorageLists::AddStorage(TSyncStoragePtr Storage, bool Select)
{
    if (!Storage)
        return;
    if (Storage->StorageType() == syncLocal) {
        FLocal = std::move(Storage);
        return;
    }
    const int kind = StorageListKind(Storage->StorageType());
    QList<TSyncStoragePtr> *list = listOf(kind);
    {
        // The block must close before the calls below: RefreshSourceList takes the same mutex,
        // which is not recursive, and would deadlock.
        std::lock_guard<std::mutex> lock(FListLock);
        list->append(Storage);
        std::stable_sort(list->begin(), list->end(), FComparer);
    }
    // Comes after the append because ApplyOtherStorage looks the pointer up with Find and ignores
    // a storage it cannot find.
    if (Select)
        ApplyOtherStorage(Storage.get());
    refillIfOpen(kind);
}

void TSyncStorageLists::RemoveStorage(TSyncStorage *Storage)
{
    if (!Storage)
        return;
    if (Storage->StorageType() == syncLocal) {
        if (FLocal.get() == Storage)
            FLocal.reset();
        return;
    }
    // This copy keeps the storage alive to the end of the method, even when the list held the last
    // other reference.
    const TSyncStoragePtr held = Find(Storage);
    if (!held)
        return;
    // From now on nothing binds it again; a load that holds it finishes without binding.
    for (auto it = FRemoved.begin(); it != FRemoved.end();)
        it = it->expired() ? FRemoved.erase(it) : std::next(it);
    FRemoved.insert(held);
    // A load past its main-thread step has already made this storage the other side and holds the
    // tree lock. The call then only notes the clearing, and ClearPendingOther does it later.
    if (FOther == held)
        ApplyOtherStorage(nullptr);
    const int kind = StorageListKind(held->StorageType());
    {
        std::lock_guard<std::mutex> lock(FListLock);
        listOf(kind)->removeAll(held);
    }
    if (FChosen.lock() == held) {
        // Its load will not bind it: the source button shows the side that stays.
        FChosen.reset();
        FOwner.ShowSource(FOther.get());
    }
    refillIfOpen(kind);
}

void TSyncStorageLists::UpdateStorage(TSyncStorage *Storage)
{
    const TSyncStoragePtr held = Find(Storage);
    if (!held)
        return;
    // A storage already on its side is loaded again in place; any other is treated as a new
    // choice, with the source button and the window following.
    if (held->TreeSide() == syncSideLocal || held == FOther)
        UpdateStorageStart(held);
    else
        ApplyOtherStorage(held.get());
}

void TSyncStorageLists::ApplyOtherStorage(TSyncStorage *Storage)
{
    if (Storage && Storage == FOther.get())
        return;
    // Nothing is bound and nothing waits to be cleared, so only the display is brought up to date,
    // without the tree lock.
    if (!Storage && !FOther && !FPendingClear) {
        FOwner.ShowSource(nullptr);
        FOwner.AutoShowView();
        return;
    }
    FOwner.SetSourceConfigEnabled(false);
    FOwner.HideDialogs();
    if (!Storage) {
        clearOther();
        return;
    }
    const TSyncStoragePtr held = Find(Storage);
    if (!held || IsRemoved(held))
        return;
    // FOther stays as it is until takeSide runs. If B is chosen while A still loads, A's binding
    // leaves FChosen alone, because it names B by then.
    FChosen = held;
    UpdateStorageStart(held);
    FOwner.ShowSource(held.get());
    if (!FOwner.IsWindowShowing()) {
        // Posted to the window: when the window goes first, the call goes with it.
        ISyncStorageListOwner *owner = &FOwner;
        const std::weak_ptr<int> alive = FAlive;
        QMetaObject::invokeMethod(
            FOwner.CallTarget(),
            [owner, alive] {
                // The token is tested first, as the owner may be gone with the lists. The window
                // is asked again because an earlier queued call may have shown it meanwhile.
                if (!alive.expired() && !owner->IsWindowShowing())
                    owner->ShowWindowModal();
            },
            Qt::QueuedConnection);
    }
}

void TSyncStorageLists::clearOther()
{
    if (FOwner.IsTreeLocked()) {
        // A run or another tree change still uses the side; cleared when the lock is free.
        FPendingClear = true;
        return;
    }
    FPendingClear = false;
    FOwner.BeginTreeUpdate();
    try {
        unbindStorage(FOther);
        // After a clearing the empty side counts as read only, until takeSide sets the flag from
        // the next storage.
        FOtherReadOnly = true;
        if (FTreeRoot)
            FTreeRoot->RefreshStatus(true);
    } catch (...) {
        logError(QStringLiteral("ApplyOtherStorage"));
    }
    // Stands behind the catch so that a failed unbinding still gives the tree lock back.
    FOwner.EndTreeUpdate();
    FOwner.ShowSource(nullptr);
    FOwner.AutoShowView();
}

void TSyncStorageLists::ClearPendingOther()
{
    // A clearing that still finds the tree locked stays pending, so this may be called at every
    // release of the lock.
    if (FPendingClear && !FOwner.IsTreeLocked())
        clearOther();
}

void TSyncStorageLists::unbindStorage(TSyncStoragePtr &Reference)
{
    if (!Reference)
        return;
    // The member is emptied before the rows are touched, so it no longer names the storage even if
    // unbindRows throws; the local copy keeps the storage alive meanwhile.
    const TSyncStoragePtr storage = std::move(Reference);
    Reference.reset();
    if (FTreeRoot)
        unbindRows(storage);
}

// FTreeRoot must exist here: unbindStorage checks it, and a worker arrives only after its
// main-thread step has found it.
void TSyncStorageLists::unbindRows(const TSyncStoragePtr &Storage)
{
    FTreeRoot->ResetFailed();
    FTreeRoot->UnSelect(false, false);
    // Rows that only this side had go with it: left empty they would stay in the tree as
    // rows without a name.
    FTreeRoot->UnBind(Storage->TreeSide() == syncSideLocal ? syncTreeLocal : syncTreeOther, true);
    // Detaching the storage unbinds its side and makes both forget each other, so the
    // storage may go later on any thread without touching the tree.
    if (FTreeRoot->LocalStorage() == Storage.get())
        FTreeRoot->SetLocalStorage(nullptr);
    else if (FTreeRoot->OtherStorage() == Storage.get())
        FTreeRoot->SetOtherStorage(nullptr);
    else
        FTreeRoot->UnBind(
            Storage->TreeSide() == syncSideLocal ? syncTreeLocal : syncTreeOther, false);
}

// Overlapping loads count as one for the owner: with two, the count goes 1, 2, 1, 0,
// InitiateLoading runs at the first start and FinaliseLoading only at the return to 0.
void TSyncStorageLists::beginLoading()
{
    if (!FLoading) {
        FLoading = true;
        FOwner.InitiateLoading();
    }
    ++FLoadCount;
}

void TSyncStorageLists::endLoading()
{
    if (FLoadCount > 0)
        --FLoadCount;
    if (FLoadCount == 0) {
        FLoading = false;
        FOwner.FinaliseLoading();
    }
}

void TSyncStorageLists::UpdateStorageStart(const TSyncStoragePtr &Storage)
{
    if (!Storage || IsRemoved(Storage))
        return;
    beginLoading();
    // The worker loads the meta tree and binds it into the rows while the main thread holds
    // the tree lock (taken and released on the main thread, the view detached meanwhile), so
    // the main thread only detaches and re-attaches the view. The worker keeps the storage
    // alive until its finish step ran; the storage it replaces is let go there, on the main
    // thread.
    struct TJob
    {
        TSyncStoragePtr Storage;
        TSyncStoragePtr Old;
        bool Locked = false;
    };
    // Shared by the worker and the finish step, which learns from it whether the lock was taken
    // and which storage was replaced.
    auto job = std::make_shared<TJob>();
    job->Storage = Storage;
    const std::weak_ptr<int> alive = FAlive;
    const std::shared_ptr<std::mutex> bindLock = FBindLock;
    TAsync::Run(
        [this, job, alive, bindLock] {
            TSyncMetaItem *root = LoadStorageMeta(job->Storage.get(),
                [](std::function<void()> Prepare) {
                    platform::threads::RunOnMainThread(std::move(Prepare), true);
                });
            // A load that raised has no root: the tree stays as it was.
            if (!root)
                return;
            bool bind = false;
            try {
                // The step writes bind and the job through references into the worker's frame, so
                // it must have finished before the worker goes on. It tests the token before
                // anything that belongs to the lists.
                platform::threads::RunOnMainThread(
                    [&] {
                        // The lists went first, or the storage was removed meanwhile: only
                        // the root is freed, nothing of the lists is touched.
                        if (alive.expired() || IsRemoved(job->Storage) || !FTreeRoot)
                            return;
                        FOwner.BeginTreeUpdate();
                        // Set as soon as the lock is held, so the finish step releases it even
                        // when something after this line throws.
                        job->Locked = true;
                        try {
                            FOwner.ClearSelectedTreeData();
                        } catch (...) {
                        }
                        // The side changes here on the main thread, while the rows of the old
                        // storage are unbound later in the worker; Old keeps that storage alive
                        // until then.
                        job->Old = takeSide(job->Storage);
                        bind = true;
                    },
                    true);
            } catch (...) {
                logError(QStringLiteral("UpdateStorageAsync"));
            }
            if (bind) {
                // One load binds at a time; the lists' destruction waits for it.
                std::lock_guard guard(*bindLock);
                // Asked again under the lock, since the lists may have been destroyed between the
                // main-thread step and this point.
                if (!alive.expired()) {
                    bindRows(job->Storage, job->Old, root);
                    return;
                }
            }
            // Reached when nothing was bound: the root still belongs to the worker then and has no
            // other owner to free it.
            freeUnboundRoot(root);
        },
        [this, job, alive] {
            job->Old.reset();
            if (alive.expired()) {
                // The owner is reached through the lists, so once they are gone the free function
                // has to release the lock.
                if (job->Locked)
                    synchronisation::EndTreeUpdate();
                return;
            }
            if (job->Locked)
                FOwner.EndTreeUpdate();
            // Runs for a load that bound nothing too, as each beginLoading needs its counterpart
            // or the loading state would never end.
            endLoading();
        },
        true);
}

// Static because the worker also calls it after the lists are gone; it must not use any member.
void TSyncStorageLists::freeUnboundRoot(TSyncMetaItem *Root)
{
    if (!Root)
        return;
    try {
        Root->ClearItems(true);
        delete Root;
    } catch (...) {
    }
}

// When the current storage is loaded again, the result is that same storage, so bindRows first
// unbinds its old rows and then binds the new root to it.
TSyncStoragePtr TSyncStorageLists::takeSide(const TSyncStoragePtr &Storage)
{
    TSyncStoragePtr old;
    if (Storage->TreeSide() == syncSideLocal) {
        old = std::exchange(FLocal, Storage);
    } else {
        old = std::exchange(FOther, Storage);
        FOtherReadOnly = Storage->IsReadOnly();
        if (FChosen.lock() == Storage)
            FChosen.reset();
    }
    return old;
}

// Each step has its own try block: a failure to unbind the old side is logged and the new one is
// still bound and the status refreshed. Old is null when the side was empty.
void TSyncStorageLists::bindRows(
    const TSyncStoragePtr &Storage, const TSyncStoragePtr &Old, TSyncMetaItem *Root)
{
    try {
        if (Old)
            unbindRows(Old);
    } catch (...) {
        logError(QStringLiteral("UpdateStorageAsync: Old"));
    }
    // The storage owns the root from here on, also when binding fails.
    try {
        Storage->ApplyAndBindRoot(Root, FTreeRoot.get());
    } catch (...) {
        logError(QStringLiteral("UpdateStorageAsync: New"));
    }
    try {
        FTreeRoot->RefreshStatus(true);
    } catch (...) {
        logError(QStringLiteral("UpdateStorageAsync"));
    }
    try {
        PrepareTreeAttach();
    } catch (...) {
    }
}

void TSyncStorageLists::refillIfOpen(int Kind)
{
    // While the menu is closed the ribbon list keeps its old entries, so it needs a
    // RefreshSourceList when the menu opens.
    if (FOwner.IsSourceMenuOpen())
        RefreshSourceList(Kind);
}

void TSyncStorageLists::RefreshSourceList(int Kind)
{
    // Kind 2 gives first and last 2 and fills one list; kind 0 gives 1 and 3 and fills all three.
    const int first = Kind >= 1 && Kind <= 3 ? Kind : 1;
    const int last = Kind >= 1 && Kind <= 3 ? Kind : 3;
    for (int kind = first; kind <= last; ++kind) {
        platform::widgets::RibbonListItem *items = FOwner.SourceList(kind);
        if (!items)
            continue;
        {
            std::lock_guard<std::mutex> lock(FListLock);
            const QList<TSyncStoragePtr> &list = *listOf(kind);
            items->BeginUpdate();
            items->Clear();
            items->SetItemIndex(-1);
            // The entry carries a plain pointer and does not keep the storage alive; Find turns it
            // back into a shared one.
            for (const TSyncStoragePtr &storage : list)
                items->AddEntry(storage->DisplayName(), storage.get());
            // Entries were added in list order, so the list index is also the item index. If the
            // other side is empty or not of this kind, the index stays at -1.
            for (int i = 0; i < list.size(); ++i) {
                if (FOther && list.at(i) == FOther)
                    items->SetItemIndex(i);
            }
            items->EndUpdate();
        }
        if (kind == 1)
            FOwner.SetNoDevicesVisible(items->Count() == 0);
    }
}

void TSyncStorageLists::OpenStorageFile(const QString &Path, bool Select)
{
    for (const TSyncStoragePtr &storage : FFiles) {
        // The path as chosen: names that differ only in case are different files here.
        if (storage->IsMyPath(Path)) {
            if (Select)
                ApplyOtherStorage(storage.get());
            return;
        }
    }
    // Unlike the path above, the suffix is compared without regard to case: "Diary.DB3" gives
    // "db3" and is opened as a database.
    if (QFileInfo(Path).suffix().toLower() == QStringLiteral("db3")) {
        AddStorage(TSyncStoragePtr(TAppContext::GetStorage(Path)), true);
        return;
    }
    // Any other file is a synchronisation file, read only, or is refused.
    if (TSyncFileStorage *file = TSyncFileStorage::FromPath(Path)) {
        AddStorage(TSyncStoragePtr(file), Select);
        return;
    }
    FOwner.ShowFileError(SyncText(sNotASyncFile), SyncText(sError));
}

void TSyncStorageLists::OnDeviceConnectionChanged(
    TSyncDeviceKind Kind, const std::shared_ptr<ISyncDevice> &Device, int State, int Option)
{
    if (!Device)
        return;
    if (State == SyncDeviceConnected) {
        const std::shared_ptr<ISyncAppBundle> bundle
            = Device->GetAppBundle(TAppContext::AppBundleID, Option);
        if (!bundle)
            return;
        TSyncStoragePtr storage(GetBundleStorage(Kind, bundle));
        if (!storage)
            return;
        // The tag is how the later disconnect event finds the storage that belongs to this device.
        Device->SetTag(storage);
        if (onMainThread()) {
            AddStorage(std::move(storage), false);
            return;
        }
        const std::weak_ptr<int> alive = FAlive;
        // The lists change on the main thread only, so a foreign thread posts the call; the
        // captured copy keeps the storage alive until it runs.
        QMetaObject::invokeMethod(
            FOwner.CallTarget(),
            [this, alive, storage] {
                if (!alive.expired())
                    AddStorage(storage, false);
            },
            Qt::QueuedConnection);
        return;
    }
    if (State != SyncDeviceDisconnected)
        return;
    const TSyncStoragePtr storage = Device->Tag();
    if (!storage)
        return;
    if (onMainThread()) {
        RemoveStorage(storage.get());
        return;
    }
    const std::weak_ptr<int> alive = FAlive;
    // Posted to the same target as the connect, so both events sent from one foreign thread are
    // handled in their order.
    QMetaObject::invokeMethod(
        FOwner.CallTarget(),
        [this, alive, storage] {
            if (!alive.expired())
                RemoveStorage(storage.get());
        },
        Qt::QueuedConnection);
}

void TSyncStorageLists::OnNetworkConnectionChanged(
    const std::shared_ptr<TSyncConnection> &Connection, bool Select)
{
    if (!Connection)
        return;
    if (Connection->IsConnected()) {
        TSyncStoragePtr storage(TAppContext::GetStorage(Connection));
        if (!storage)
            return;
        // Must precede the move in the next line, which leaves storage empty.
        Connection->SetTag(storage.get());
        AddStorage(std::move(storage), Select);
        return;
    }
    auto *tagged = static_cast<TSyncStorage *>(Connection->Tag());
    // Cleared before the removal, so a second disconnect event finds no tag and does nothing.
    Connection->SetTag(nullptr);
    // Only a storage still listed is removed: the tag is a plain pointer.
    if (tagged && Find(tagged))
        RemoveStorage(tagged);
}

} // namespace synchronisation
