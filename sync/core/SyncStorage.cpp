/*
 * Supplies the common part of a synchronisation side: defaults for optional abilities, the state
 * of a load, and ownership of the file-access handler and the meta tree. A load runs in two steps:
 * LoadStorageMeta prepares the storage and builds a detached meta tree, then BindLoadedStorage
 * hands that tree to the storage and binds it into the comparison tree. Derived storages override
 * the defaults and call back into them, as TSyncSQLiteStorage does for starting and ending a run.
 */
#include "sync/core/SyncStorage.h"

#include "sync/core/SyncAccountInfo.h"
#include "sync/core/SyncFull.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncStorageIOHandler.h"
#include "sync/core/SyncTreeData.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"

#include <atomic>

namespace synchronisation {

namespace {

std::atomic<TSyncDataContext *> VarnokContext { nullptr };
std::atomic<TSyncDataContext *> PellixContext { nullptr };

} // namespace

// The pointer is stored as it is and nothing here deletes it; null unregisters, and a product
// other than the two is ignored.
void SetProductDataContext(TSyncAppDataType Product, TSyncDataContext *Context)
{
    if (Product == syncVarnokData)
        VarnokContext = Context;
    else if (Product == syncPellixData)
        PellixContext = Context;
}

// Null when the current product is neither of the two or its context is not registered.
TSyncDataContext *GetLocalDataContext()
{
    switch (TSyncAppData::DataType()) {
    case syncVarnokData:
        return VarnokContext;
    case syncPellixData:
        return PellixContext;
    default:
        return nullptr;
    }
}

TSyncStorage::TSyncStorage(
    TSyncAccountInfo *Account, std::int32_t IconIndex, TSyncStorageType StorageType, bool)
    : FAccount(Account)
    , FStorageType(StorageType)
    , FIconIndex(IconIndex)
{
    FDisplayName = Account ? Account->Infos().AsString(QStringLiteral("name"), QString())
                           : SyncText(sLocalBooks);
}

TSyncStorage::TSyncStorage(std::unique_ptr<TSyncStorageIOHandler> IO, const QString &DisplayName,
    std::int32_t IconIndex, TSyncStorageType StorageType, bool)
    : FIOHandler(std::move(IO))
    , FStorageType(StorageType)
    , FDisplayName(DisplayName)
    , FIconIndex(IconIndex)
{
}

// The derived part is already gone here, so virtual calls on this storage reach this class's
// versions. The comparison tree is detached before the items are freed, because its rows may point
// to them.
TSyncStorage::~TSyncStorage()
{
    if (FIOHandler) {
        try {
            // An exception leaving a destructor would end the program, so it stops here.
            FIOHandler->TryToDisconnect();
        } catch (...) {
        }
        FIOHandler.reset();
    }
    if (FTreeRoot) {
        // The comparison tree must not keep this storage or rows pointing into its items.
        try {
            if (FTreeRoot->LocalStorage() == this)
                FTreeRoot->SetLocalStorage(nullptr);
            else if (FTreeRoot->OtherStorage() == this)
                FTreeRoot->SetOtherStorage(nullptr);
        } catch (...) {
        }
    }
    freeMetaRoot();
}

void TSyncStorage::freeMetaRoot()
{
    TSyncMetaItem *root = FMetaRoot;
    // Cleared before the deletion, so that code reached meanwhile does not find a half-deleted
    // tree.
    FMetaRoot = nullptr;
    if (!root)
        return;
    try {
        root->ClearItems(true);
    } catch (...) {
    }
    delete root;
}

bool TSyncStorage::IsMyPath(const QString &)
{
    return false;
}

// The storage keeps no pointer to the new object; the caller has to free it.
TSyncMetaRefs *TSyncStorage::GetReferences()
{
    return new TSyncMetaRefs(GetLocalDataContext());
}

bool TSyncStorage::SupportsRtf()
{
    return false;
}

bool TSyncStorage::SupportsProjectnumbers()
{
    return true;
}

bool TSyncStorage::IsReadOnly()
{
    return false;
}

TSyncServerRegistrationState TSyncStorage::ServerRegistrationState()
{
    return syncSRSNotSupported;
}

bool TSyncStorage::ServerRegistration(const QString &, const QString &, std::int64_t, std::int64_t)
{
    return false;
}

bool TSyncStorage::NeedMetaLoading()
{
    // States such as lsFailed and lsPeeding therefore ask for another load, while a running load
    // is not started twice.
    return FLoadState != lsLoading && FLoadState != lsLoaded;
}

// Wipes the problem left by an earlier attempt, so that InitState reports on this load alone.
void TSyncStorage::InitiateLoadMeta()
{
    FInitState = syncInitOK;
    FLoadState = lsLoading;
}

TActionType TSyncStorage::NeedLoadPrepare()
{
    return atNone;
}

void TSyncStorage::LoadPrepare() { }

bool TSyncStorage::CanStartSync()
{
    return true;
}

// A handler that throws here does not stop the run.
void TSyncStorage::InitiateSync(TSyncProcess *)
{
    if (!FIOHandler)
        return;
    try {
        FIOHandler->InitiateSync();
    } catch (...) {
    }
}

void TSyncStorage::FinaliseSync(TSyncProcess *)
{
    if (!FIOHandler)
        return;
    try {
        FIOHandler->FinaliseSync();
    } catch (...) {
    }
}

// A handler's problem outranks the storage's own state, even when that one is syncInitOK.
TSyncInitState TSyncStorage::InitState() const
{
    if (FIOHandler && FIOHandler->InitialisationState() != syncInitOK)
        return FIOHandler->InitialisationState();
    return FInitState;
}

// Takes ownership of MetaRoot and frees the previous tree, unless the same root is passed again,
// which is only bound anew.
void TSyncStorage::ApplyAndBindRoot(TSyncMetaItem *MetaRoot, TSyncTreeRoot *TreeRoot)
{
    if (FMetaRoot != MetaRoot)
        freeMetaRoot();
    // The root must know the storage, so that either forgets the other when it goes.
    if (TreeRoot && FMetaRoot != MetaRoot) {
        // Reached only for a new root: after freeMetaRoot FMetaRoot is null, so a null MetaRoot
        // compares equal and registers nothing.
        if (FTreeSide == syncSideLocal && TreeRoot->LocalStorage() != this)
            TreeRoot->SetLocalStorage(this);
        else if (FTreeSide == syncSideOther && TreeRoot->OtherStorage() != this)
            TreeRoot->SetOtherStorage(this);
    }
    // Set before binding, so that the storage already owns the root if BindChilds throws.
    FMetaRoot = MetaRoot;
    FTreeRoot = TreeRoot;
    if (!MetaRoot || !TreeRoot)
        return;
    MetaRoot->SetTreeData(TreeRoot);
    try {
        TreeRoot->BindChilds(MetaRoot, FTreeSide, false);
    } catch (...) {
        // Whatever was bound of the new tree is unbound again, so that no row keeps an item
        // that a later load frees; the storage still owns the root.
        for (TDataClassNodeBase *child : MetaRoot->ItemNodes())
            static_cast<TSyncMetaItem *>(child)->UnBind();
        throw;
    }
}

bool TSyncStorage::SaveCacheNode(
    TSyncFullData *, TSyncFullData *, TSyncFullData *, TSyncFullData *, TSyncFullData *)
{
    return false;
}

// The returned root belongs to the caller until ApplyAndBindRoot takes it. An exception during the
// load is logged and gives null, but a failure state merely returned by LoadMeta still gives a
// root.
TSyncMetaItem *LoadStorageMeta(
    TSyncStorage *Storage, const std::function<void(std::function<void()>)> &PrepareOnMainThread)
{
    TSyncMetaItem *root = nullptr;
    try {
        switch (Storage->NeedLoadPrepare()) {
        case atAsynchronous:
            Storage->LoadPrepare();
            break;
        case atSynchronous:
            // The passed function must return only after the preparation has run, since loading
            // continues right below. TSyncSQLiteStorage takes this path for Apple and Droid
            // devices.
            if (PrepareOnMainThread)
                PrepareOnMainThread([Storage] { Storage->LoadPrepare(); });
            else
                Storage->LoadPrepare();
            break;
        default:
            break;
        }
        Storage->InitiateLoadMeta();
        root = TSyncMetaItem::CreateRoot(Storage);
        const TSyncLoadState state = Storage->LoadMeta(true, root);
        Storage->FinaliseLoadMeta(state);
        return root;
    } catch (const std::exception &ex) {
        LogException(
            syncLogErrors, ClassNameOf(typeid(*Storage)) + QStringLiteral(".LoadMeta(..)"), ex);
    } catch (...) {
        LogMessage(syncLogErrors, ClassNameOf(typeid(*Storage)) + QStringLiteral(".LoadMeta(..)"),
            QStringLiteral("Unbekannter Fehler"));
    }
    Storage->FinaliseLoadMeta(lsFailed);
    // Still null when the failure came before CreateRoot; deleting null does nothing.
    delete root;
    return nullptr;
}

// TreeRoot must not be null here, although ApplyAndBindRoot accepts that. The status is refreshed
// on failure too, as rows may have been bound and unbound again.
void BindLoadedStorage(TSyncStorage *Storage, TSyncMetaItem *MetaRoot, TSyncTreeRoot *TreeRoot)
{
    try {
        Storage->ApplyAndBindRoot(MetaRoot, TreeRoot);
    } catch (...) {
        // The storage keeps the unbound tree and loads again next time.
        Storage->FinaliseLoadMeta(lsFailed);
        TreeRoot->RefreshStatus(true);
        throw;
    }
    TreeRoot->RefreshStatus(true);
}

} // namespace synchronisation
