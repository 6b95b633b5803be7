#pragma once

#include "platform/rtl/DateTime.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTypes.h"
#include "sync/devices/SyncDropBox.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// A diary's Dropbox folder as the other side of a synchronisation: the index "books.meta"
// with the meta tree of all books, and per book a folder with the book record, the data files
// of its reports, minutes, defects, form reports and contacts and the contents of its
// pictures, external files and plans. The mobile app reads and writes the same folder. Every
// file goes up enciphered under the account's e-mail text and comes down deciphered.
//
// The storage caches during a run what the tree opens: the current book with its folder's
// listing, the current report, minutes or defect with theirs, and the records of the data file
// that is open. The synchronisation core calls it one operation at a time.
namespace synchronisation {

class TEncryption;
class TSyncFullBook;
class TSyncFullDataVK;
class TSyncFullMVMangel;
class TSyncFullRepo;
class TSyncFullTalk;
class TDropBoxRecordCache;

namespace dropboxstorage {
struct TSteps;
}

// The account's values lack what the storage needs ("email"; "token" without a client).
class EDropBoxStorageAccount : public ESyncException
{
public:
    using ESyncException::ESyncException;
};

class TSyncDropBoxStorage : public TSyncStorage
{
public:
    // The storage of Account's folder (the account is not owned and must outlive the storage).
    // With Client, the storage takes it over; without, it makes its own from the account's
    // "token" and "refresh", the locale in lower case, sandboxed. Raises when the account has
    // no "email", or no "token" while no client is given. A token kept protected that the
    // loader could not restore leaves the storage unopened (syncInitOtherProblem): the
    // account has to sign in again.
    TSyncDropBoxStorage(TSyncAccountInfo *Account, const QString &LocaleCode,
        std::unique_ptr<TSyncDropBox> Client = nullptr);
    ~TSyncDropBoxStorage() override;

    bool SupportsConflicts() override { return false; }
    bool SupportsDirectLoad(TSyncTreeData *) override { return false; }
    bool SupportsDirectSave(TSyncTreeData *) override { return false; }
    bool SupportsDelete(TSyncTreeData *ForData) override;
    // Rows of book-level external documents (10008, 10009) answer false and get a note.
    bool SupportsSave(TSyncTreeData *ForData) override;
    bool SupportsSave(std::int32_t ForTypeID) override;

    // True when the load state asks for it, or when "books.meta" on the server is newer than
    // the one the tree was built from. Never raises.
    bool NeedMetaLoading() override;
    // Only the root loads: the whole tree from "books.meta" (none: a loaded, empty tree).
    // Never raises: a failure answers lsFailed and sets syncInitOtherProblem.
    TSyncLoadState LoadMeta(bool AllowLoadOnDemand, TSyncMetaItem *Parent) override;
    bool CanStartSync() override;

    void AdjustRepoNumber(TSyncFullNumbering *Numbering) override;
    void AdjustTalkNumber(TSyncFullNumbering *Numbering) override;
    bool AdjustBook(const QString &Proj, const QString &Name, platform::rtl::TDateTime Edit)
        override;
    bool AdjustRepo(const QUuid &GuID, const QString &Name, std::int32_t Sort, bool SaveSort)
        override;
    bool AdjustTalk(const QUuid &GuID, const QString &Name, std::int32_t Sort, bool SaveSort)
        override;

    void InitiateSync(TSyncProcess *Process) override;
    void FinaliseSync(TSyncProcess *Process) override;
    void Initiate(TSyncTreeData *Data, TSyncMetaRefs *References) override;
    void Finalise(TSyncTreeData *Data, TSyncMetaRefs *References) override;
    void SaveEdit(TSyncFullData *Data, TSyncMetaRefs *References) override;
    void SaveNode(TSyncFullData *Data, TSyncMetaRefs *References) override;
    void LoadData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectLoad) override;
    void SaveData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectSave) override;
    // Stores nothing.
    TSyncCapsResult SaveCaps(platform::rtl::TDateTime EditTime, TSyncMetaRefs *LocalReferences,
        TSyncMetaRefs *OtherReferences, bool Reverse, std::int64_t &ProfilID, QUuid &ProfilGuID,
        QString &ProfilName) override;
    void DeleteData(std::int32_t TypeID, TSyncMetaRefs *References) override;
    void DeleteRepo(TSyncMetaItem *MetaItem) override;
    // Answers that this kind of storage keeps no log.
    void DebugLog(TSyncLogCallback Callback) override;

    TSyncDropBox *DropBox() const { return FDropBox.get(); }
    // The server time of the "books.meta" the tree was last built from.
    platform::rtl::TDateTime MetaEditTime() const { return FMetaEditTime; }
    // The account's tokens could not be restored: it has to sign in again.
    bool NeedsSignIn() const { return FNeedsSignIn; }

private:
    friend struct dropboxstorage::TSteps;

    QString FEmail;
    std::unique_ptr<TSyncDropBox> FDropBox;
    std::unique_ptr<TEncryption> FEncrypt;
    float FVersion = 2015.0f;
    std::unique_ptr<TSyncDropBoxFileList> FRootFiles;
    std::unique_ptr<TSyncDropBoxFileList> FBookFiles;
    std::unique_ptr<TSyncDropBoxFileList> FPathFiles;
    platform::rtl::TDateTime FMetaEditTime = 0;
    std::unique_ptr<TDropBoxRecordCache> FDatas;
    std::unique_ptr<TSyncFullBook> FCurrentBook;
    std::unique_ptr<TSyncFullRepo> FCurrentRepo;
    std::unique_ptr<TSyncFullTalk> FCurrentTalk;
    std::unique_ptr<TSyncFullMVMangel> FCurrentMvMa;
    QString FCurrentBookGuID;
    QString FCurrentPathGuID;
    bool FNeedsSignIn = false;
    // The run between InitiateSync and FinaliseSync, asked whether it turned fatal.
    TSyncProcess *FProcess = nullptr;
};

// The stored Dropbox accounts' storages. The maker is installed by the library for the diary
// product (an empty one removes it); the window asks it for each stored account that has no
// storage yet, after the accounts were loaded.
using TSyncAccountStorageFactory = std::function<std::unique_ptr<TSyncStorage>(
    TSyncAccountInfo *Account, const QString &LocaleCode)>;
void SetSyncAccountStorageFactory(TSyncAccountStorageFactory Factory);
// nullptr when no maker is installed; raises what the storage's creation raises.
std::unique_ptr<TSyncStorage> CreateSyncAccountStorage(
    TSyncAccountInfo *Account, const QString &LocaleCode);

} // namespace synchronisation
