#pragma once

#include "sync/core/SyncSQLiteStorage.h"

#include <cstdint>
#include <functional>
#include <memory>

#include <QSet>
#include <QStringList>

// The construction-diary app's SQLite database as the other side of a synchronisation. The
// app versions decide which record types it takes; during a run the book and the daily report
// being synchronised are cached, so that their child rows change them in memory and the device
// row is written once, when the row is finished. Deletes go through the delete-task handler of
// the current copy; the meta tree is built from the bulk statements of TSyncMetaLiteContext.
namespace synchronisation {

class TSyncFullBaseFile;
class TSyncFullBook;
class TSyncFullMVPlan;
class TSyncFullRepo;
class TSyncLiteContextVK;
class TSyncMetaItem;
class TSyncSQLiteTaskHandler;

class TSyncSQLiteStorageVK : public TSyncSQLiteStorage
{
public:
    TSyncSQLiteStorageVK(
        std::unique_ptr<TSyncStorageIOHandler> IO, TSyncStorageType StorageType, bool Disabled);
    ~TSyncSQLiteStorageVK() override;

    TSyncMetaRefs *GetReferences() override;
    bool SupportsRtf() override { return false; }
    // Rubric rows 10111-10114, 10116-10122 and project participants 10125.
    bool SupportsDirectLoad(TSyncTreeData *ForData) override;
    bool SupportsDirectSave(TSyncTreeData *ForData) override;
    bool SupportsDelete(TSyncTreeData *ForData) override;
    // The app-version gates of 10004 (21), 10125 (29) and 10400-10402 (22); a refused row
    // gets the update note.
    bool SupportsSave(TSyncTreeData *ForData) override;
    bool SupportsSave(std::int32_t ForTypeID) override;
    bool SupportsProjectnumbers() override;

    // This PC's server in the app's [syncservers]: not supported up to app version 15 or
    // without an instance GUID, a copy older than the device asks for a refresh first.
    TSyncServerRegistrationState ServerRegistrationState() override;
    // Inserts the server's row with the token enciphered by the instance GUID and uploads the
    // copy; a copy whose upload failed is discarded.
    bool ServerRegistration(const QString &Token, const QString &SyncTimeSpan, std::int64_t Rights,
        std::int64_t Flags) override;

    // The root copies the device database and builds the whole tree while the copy is open;
    // a refused or failed copy answers lsFailed. Any other item answers its own state.
    TSyncLoadState LoadMeta(bool AllowLoadOnDemand, TSyncMetaItem *Parent) override;
    // Builds the tree below Parent from the open copy; raises on database errors.
    void LoadMetaRoot(TSyncMetaItem *Parent);

    void AdjustRepoNumber(TSyncFullNumbering *Numbering) override;
    void AdjustTalkNumber(TSyncFullNumbering *Numbering) override;
    bool AdjustBook(
        const QString &Proj, const QString &Name, platform::rtl::TDateTime Edit) override;
    bool AdjustRepo(
        const QUuid &GuID, const QString &Name, std::int32_t Sort, bool SaveSort) override;
    bool AdjustTalk(
        const QUuid &GuID, const QString &Name, std::int32_t Sort, bool SaveSort) override;

    // Moves a book's capabilities profile between host and app: the host's to the app, or
    // with Reverse (host 2021 on) the app's into a new host profile, or the host's standard
    // profile when the app has none. Each side's writes are one transaction.
    TSyncCapsResult SaveCaps(platform::rtl::TDateTime EditTime, TSyncMetaRefs *LocalReferences,
        TSyncMetaRefs *OtherReferences, bool Reverse, std::int64_t &ProfilID, QUuid &ProfilGuID,
        QString &ProfilName) override;

    void Initiate(TSyncTreeData *Data, TSyncMetaRefs *References) override;
    void Finalise(TSyncTreeData *Data, TSyncMetaRefs *References) override;
    void SaveEdit(TSyncFullData *Data, TSyncMetaRefs *References) override;
    void SaveNode(TSyncFullData *Data, TSyncMetaRefs *References) override;
    // Outside a run (DirectLoad) the copy is checked against the device, opened and closed
    // again around the load.
    void LoadData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectLoad) override;
    // Outside a run (DirectSave) the save is a run of its own: checked, opened, saved and
    // uploaded; a failed save discards the partly written copy without upload.
    void SaveData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectSave) override;
    void DeleteData(std::int32_t TypeID, TSyncMetaRefs *References) override;
    void DeleteRepo(TSyncMetaItem *MetaItem) override;

    QString GetDatabasePath() override;
    // Forgets the device files of an earlier copy that were waiting for an upload.
    void InitiateSync(TSyncProcess *Process) override;
    // After a successful upload, removes the device files the deletes of this copy left
    // unused: those that no picture or file row of the uploaded copy names. A failed upload
    // keeps them (the device's rows still name them).
    bool UploadDatabase(const QString &FilePath) override;
    // Device paths ("/Files/name") to remove after the next successful upload; pictures
    // ("/Images/", "/Thumbs/") and files ("/Files/") only when the copy names them nowhere.
    void RemoveAfterUpload(const QStringList &Paths);
    const QStringList &FilesToRemove() const { return FFilesToRemove; }
    // Makes the delete-task handler of the new copy; open delete tasks refuse the copy
    // (syncInitOpenTasks).
    bool AcceptDatabase() override;

    TSyncLiteContextVK *LiteContext() const { return FLiteContext; }
    TSyncSQLiteTaskHandler *TaskHandler() const { return FTaskHandler.get(); }
    TSyncFullBook *CurrentBook() const { return FCurrentBook.get(); }
    TSyncFullRepo *CurrentRepo() const { return FCurrentRepo.get(); }

    // Where the server GUID of this PC comes from (the network handler's, as lower-case text
    // without braces); without a source there is none and no book counts as this PC's.
    static void SetServerGuIDSource(std::function<QString()> Source);
    static QString ServerGuID();

protected:
    // The picture and file lookups of the cascade deletes (is a device file still named by
    // another row?) and the pictures of a row, indexed for the length of a run.
    QList<TLookupColumn> RunLookupColumns() const override;

private:
    QString className() const;
    // An external file into "/Files/": identical content (its SHA-384 from app version 17,
    // else the original path and the size) reuses a device file, a shared file that changed
    // gets a name of its own. The new file is put before anything else; an old file that no
    // row uses any more goes only after a successful upload.
    void placeExternalFile(TSyncFullBaseFile &File);
    // A defect plan in the device plan format.
    void placePlanFile(TSyncFullMVPlan &Plan);
    void freeBook();
    void freeRepo();

    std::unique_ptr<TSyncSQLiteTaskHandler> FTaskHandler;
    TSyncLiteContextVK *FLiteContext;
    std::unique_ptr<TSyncFullBook> FCurrentBook;
    std::unique_ptr<TSyncFullRepo> FCurrentRepo;
    QStringList FFilesToRemove;
    // The same paths, to keep each once without a search of the list.
    QSet<QString> FFilesToRemoveSet;
};

} // namespace synchronisation
