#pragma once

#include "sync/core/SyncStorage.h"

#include <QString>

#include <cstdint>
#include <memory>

// A synchronisation file as a read-only other side of the construction diary: an SQLite file
// whose table [Data] holds diaries and everything below them as diary record streams, each
// row under its parent row, and whose table [File] holds the contents of the file records.
// Loading the tree reads every record of the file into its meta item; runs copy the records
// from there and read file contents on demand. Nothing is ever written to the file.
//
// The file is outside data: a record that does not read, a row in a place it cannot be, or an
// engine error fails the whole load (syncInitOtherProblem, logged), and the connection is
// released then; every later load raises an orderly error instead of touching it.
namespace synchronisation {

class TSQLite3Database;
class TSQLite3Statement;
class TSyncFullDataVK;

class TSyncFileStorage : public TSyncStorage
{
public:
    // The storage of the synchronisation file at Path, owned by the caller, or nullptr when
    // the file is none (not SQLite, no DatabaseMeta, a "programm" other than 1). Errors are
    // logged ("Open Synchronisation-File: <path>"); a mere mismatch is not.
    static TSyncFileStorage *FromPath(const QString &Path);

    // Takes Database (open on Path) over; without one, opens Path itself.
    explicit TSyncFileStorage(
        const QString &Path, std::unique_ptr<TSQLite3Database> Database = nullptr);
    ~TSyncFileStorage() override;

    // By canonical path (the path as given when the file does not exist).
    bool IsMyPath(const QString &Path) override;
    bool SupportsConflicts() override { return true; }
    bool SupportsDirectLoad(TSyncTreeData *) override { return true; }
    bool SupportsDirectSave(TSyncTreeData *) override { return false; }
    bool SupportsDelete(TSyncTreeData *) override { return false; }
    bool SupportsSave(TSyncTreeData *ForData) override;
    // Every type but the capabilities profile (10004).
    bool SupportsSave(std::int32_t ForTypeID) override;
    bool IsReadOnly() override { return true; }

    // Only the root loads: the whole tree at once. A failure answers lsFailed, sets
    // syncInitOtherProblem, logs "FileStorage load meta-data", drops what was made and
    // releases the connection. Raises ESyncException once the connection is released.
    TSyncLoadState LoadMeta(bool AllowLoadOnDemand, TSyncMetaItem *Parent) override;

    void AdjustRepoNumber(TSyncFullNumbering *) override { }
    void AdjustTalkNumber(TSyncFullNumbering *) override { }
    bool AdjustBook(const QString &, const QString &, platform::rtl::TDateTime) override
    {
        return false;
    }
    bool AdjustRepo(const QUuid &, const QString &, std::int32_t, bool) override { return false; }
    bool AdjustTalk(const QUuid &, const QString &, std::int32_t, bool) override { return false; }
    void InitiateSync(TSyncProcess *) override { }
    void FinaliseSync(TSyncProcess *) override { }
    void Initiate(TSyncTreeData *, TSyncMetaRefs *) override { }
    void Finalise(TSyncTreeData *, TSyncMetaRefs *) override { }
    void SaveEdit(TSyncFullData *, TSyncMetaRefs *) override { }
    void SaveNode(TSyncFullData *, TSyncMetaRefs *) override { }

    // Copies the record from the nearest item at or above the references' meta item that holds
    // one of Data's type (a book's text from its book, a report's time and persons from the
    // report); a file record's content comes from [File] by the item's ID. Every failure is
    // an ETextException "could not be read" with the cause as inner exception.
    void LoadData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectLoad) override;
    // Each raises ETextException "This Storage is ReadOnly.".
    void SaveData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectSave) override;
    TSyncCapsResult SaveCaps(platform::rtl::TDateTime EditTime, TSyncMetaRefs *LocalReferences,
        TSyncMetaRefs *OtherReferences, bool Reverse, std::int64_t &ProfilID, QUuid &ProfilGuID,
        QString &ProfilName) override;
    void DeleteData(std::int32_t TypeID, TSyncMetaRefs *References) override;
    void DeleteRepo(TSyncMetaItem *MetaItem) override;
    // Answers that this kind of storage keeps no log files.
    void DebugLog(TSyncLogCallback Callback) override;

    const QString &DatabasePath() const { return FDatabasePath; }
    // False once a failed load released the connection.
    bool IsConnected() const;

private:
    QString className() const;
    void releaseDatabase();

    QString FDatabasePath;
    std::unique_ptr<TSQLite3Database> FDatabase;
};

} // namespace synchronisation
