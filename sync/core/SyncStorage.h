#pragma once

#include "platform/rtl/DateTime.h"
#include "sync/core/SyncTypes.h"
#include "sync/texts/SyncAppDataType.h"

#include <QString>
#include <QThread>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>

// One side of a synchronisation: the host database or an external store. The base fixes what
// every side offers and keeps the common parts (identity, meta root, file-access handler,
// load state); the concrete storages implement the data operations. A storage owns its meta
// tree and its file-access handler.
namespace synchronisation {

class TSyncStorageIOHandler;
class TSyncMetaItem;
class TSyncMetaRefs;
class TSyncTreeData;
class TSyncTreeRoot;
class TSyncFullData;
struct TSyncFullNumbering;
class TSyncDataContext;
class TSyncProcess;

// The account of a cloud storage (SyncAccountInfo.h); the storage reads its "name".
class TSyncAccountInfo;

using TSyncLogCallback = std::function<void(const QString &Line)>;

class TSyncStorage
{
public:
    // A storage of a cloud account, or the local storage (no account, icon -1, syncLocal).
    TSyncStorage(TSyncAccountInfo *Account, std::int32_t IconIndex, TSyncStorageType StorageType,
        bool Disabled);
    // A storage over a file-access handler, which it owns from now on.
    TSyncStorage(std::unique_ptr<TSyncStorageIOHandler> IO, const QString &DisplayName,
        std::int32_t IconIndex, TSyncStorageType StorageType, bool Disabled);
    virtual ~TSyncStorage();
    TSyncStorage(const TSyncStorage &) = delete;
    TSyncStorage &operator=(const TSyncStorage &) = delete;

    virtual bool IsMyPath(const QString &Path);
    // The caller owns the references.
    virtual TSyncMetaRefs *GetReferences();
    virtual bool SupportsRtf();
    virtual bool SupportsConflicts() = 0;
    virtual bool SupportsDirectLoad(TSyncTreeData *ForData) = 0;
    virtual bool SupportsDirectSave(TSyncTreeData *ForData) = 0;
    virtual bool SupportsDelete(TSyncTreeData *ForData) = 0;
    virtual bool SupportsSave(TSyncTreeData *ForData) = 0;
    virtual bool SupportsSave(std::int32_t ForTypeID) = 0;
    virtual bool SupportsProjectnumbers();
    virtual bool IsReadOnly();
    virtual TSyncServerRegistrationState ServerRegistrationState();
    virtual bool ServerRegistration(
        const QString &Token, const QString &SyncTimeSpan, std::int64_t Rights, std::int64_t Flags);
    virtual bool NeedMetaLoading();
    virtual void InitiateLoadMeta();
    virtual TSyncLoadState LoadMeta(bool AllowLoadOnDemand, TSyncMetaItem *Parent) = 0;
    virtual TActionType NeedLoadPrepare();
    virtual void LoadPrepare();
    virtual bool CanStartSync();
    virtual void AdjustRepoNumber(TSyncFullNumbering *Numbering) = 0;
    virtual void AdjustTalkNumber(TSyncFullNumbering *Numbering) = 0;
    virtual bool AdjustBook(const QString &Proj, const QString &Name, platform::rtl::TDateTime Edit)
        = 0;
    virtual bool AdjustRepo(
        const QUuid &GuID, const QString &Name, std::int32_t Sort, bool SaveSort)
        = 0;
    virtual bool AdjustTalk(
        const QUuid &GuID, const QString &Name, std::int32_t Sort, bool SaveSort)
        = 0;
    // Tells the file-access handler; its errors are swallowed.
    virtual void InitiateSync(TSyncProcess *Process);
    virtual void FinaliseSync(TSyncProcess *Process);
    virtual void Initiate(TSyncTreeData *Data, TSyncMetaRefs *References) = 0;
    virtual void Finalise(TSyncTreeData *Data, TSyncMetaRefs *References) = 0;
    virtual void SaveEdit(TSyncFullData *Data, TSyncMetaRefs *References) = 0;
    virtual void SaveNode(TSyncFullData *Data, TSyncMetaRefs *References) = 0;
    virtual void LoadData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectLoad) = 0;
    virtual void SaveData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectSave) = 0;
    virtual TSyncCapsResult SaveCaps(platform::rtl::TDateTime EditTime,
        TSyncMetaRefs *LocalReferences, TSyncMetaRefs *OtherReferences, bool Reverse,
        std::int64_t &ProfilID, QUuid &ProfilGuID, QString &ProfilName)
        = 0;
    virtual void DeleteData(std::int32_t TypeID, TSyncMetaRefs *References) = 0;
    virtual void DeleteRepo(TSyncMetaItem *MetaItem) = 0;
    virtual void DebugLog(TSyncLogCallback Callback) = 0;

    // Frees the previous meta root with its items, takes MetaRoot and binds its children
    // under TreeRoot on the storage's side. When binding raises, MetaRoot is still the
    // storage's (one owner) and whatever was bound of it is unbound again.
    void ApplyAndBindRoot(TSyncMetaItem *MetaRoot, TSyncTreeRoot *TreeRoot);
    void FinaliseLoadMeta(TSyncLoadState LoadState) { FLoadState = LoadState; }
    // The handler's state when it is not OK, else the storage's own.
    TSyncInitState InitState() const;
    // Answers false: no storage caches node writes.
    static bool SaveCacheNode(TSyncFullData *Data, TSyncFullData *CurrentBook,
        TSyncFullData *CurrentRepo, TSyncFullData *CurrentTalk, TSyncFullData *CurrentMvMa);

    TSyncStorageIOHandler *IOHandler() const { return FIOHandler.get(); }
    TSyncLoadState LoadState() const { return FLoadState; }
    TSyncMetaItem *MetaRoot() const { return FMetaRoot; }
    TSyncTreeRoot *TreeRoot() const { return FTreeRoot; }
    // Only the root row sets it.
    void SetTreeRoot(TSyncTreeRoot *Value) { FTreeRoot = Value; }
    TSyncSide TreeSide() const { return FTreeSide; }
    TSyncAccountInfo *Account() const { return FAccount; }
    TSyncStorageType StorageType() const { return FStorageType; }
    const QString &DisplayName() const { return FDisplayName; }
    std::int32_t IconIndex() const { return FIconIndex; }

protected:
    void freeMetaRoot();

    std::unique_ptr<TSyncStorageIOHandler> FIOHandler;
    TSyncLoadState FLoadState = lsPeeding;
    TSyncInitState FInitState = syncInitOK;
    TSyncMetaItem *FMetaRoot = nullptr;
    TSyncTreeRoot *FTreeRoot = nullptr;
    TSyncAccountInfo *FAccount = nullptr;
    TSyncStorageType FStorageType = syncLocal;
    QString FDisplayName;
    std::int32_t FIconIndex = -1;
    TSyncSide FTreeSide = syncSideOther;
};

// The run thread's abstract base.
class TSyncProcess : public QThread
{
public:
    virtual bool IsCanceled() = 0;
    virtual void Cancel(bool FatalError, const QString &FatalMsg) = 0;
    bool HadFatalError() const { return FHadFatalError; }
    bool HadError() const { return FHadError; }

protected:
    bool FHadFatalError = false;
    bool FHadError = false;
};

// The host-side data contexts of the two products; each product's data layer registers its
// own (not owned). GetLocalDataContext answers the one of the running product.
void SetProductDataContext(TSyncAppDataType Product, TSyncDataContext *Context);
TSyncDataContext *GetLocalDataContext();

// Loading a storage's meta tree, as the window's loading task does it, in two steps so that
// the binding may run elsewhere. LoadStorageMeta runs LoadPrepare when the storage asks for
// it (PrepareOnMainThread runs it for a synchronous preparation), InitiateLoadMeta, a new root
// and LoadMeta, and stores the final state. When a step raises, the state is lsFailed, the
// new root is freed and nothing is returned; the error is logged. Otherwise the caller owns
// the root until it hands it to BindLoadedStorage.
TSyncMetaItem *LoadStorageMeta(TSyncStorage *Storage,
    const std::function<void(std::function<void()>)> &PrepareOnMainThread = {});
// ApplyAndBindRoot with the tree root, then a status pass over the whole tree. When binding
// raises, the storage keeps the unbound root, its load state becomes lsFailed and the error
// reaches the caller, which must not free the root.
void BindLoadedStorage(TSyncStorage *Storage, TSyncMetaItem *MetaRoot, TSyncTreeRoot *TreeRoot);

} // namespace synchronisation
