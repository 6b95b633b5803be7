#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <unordered_map>

// The deletes a run asks of the diary app's database copy. Above app version 30 the handler
// queues one delete task per record in the app's [synctasks] table for the app to carry out
// (while tasks are open the storage refuses the copy); up to version 30 it deletes the
// record's rows and their dependent rows itself, each delete in one transaction of the copy.
// The device files those rows named are not removed then: the rows reach the device only with
// the upload, so they are handed to the storage, which removes after a successful upload those
// that no row of the uploaded copy names. Only bare file names (no folder part) are used as device paths;
// any other [pfad] value is logged and its file left alone.
namespace synchronisation {

class TSQLite3Database;
class TSQLite3Statement;
class TSyncMetaItem;
class TSyncMetaRefs;
class TSyncSQLiteStorageVK;
class TSyncTreeData;

class TSyncSQLiteTaskHandler
{
public:
    // Counts the open delete tasks of the copy (none without [synctasks]).
    explicit TSyncSQLiteTaskHandler(TSyncSQLiteStorageVK *Storage);
    // Frees the kept statements before the copy's connection can go.
    virtual ~TSyncSQLiteTaskHandler();
    TSyncSQLiteTaskHandler(const TSyncSQLiteTaskHandler &) = delete;
    TSyncSQLiteTaskHandler &operator=(const TSyncSQLiteTaskHandler &) = delete;

    virtual bool Supports(std::int32_t FeatureID) const;
    bool HasTasks() const { return FDeleteTaskCount > 0; }
    std::int32_t DeleteTaskCount() const { return FDeleteTaskCount; }
    bool CompatMode() const { return FCompatMode; }
    bool IsAlreadyDeleted(std::int32_t TypeID, const QUuid &DataGuID);
    bool SupportsDelete(TSyncTreeData *ForData) const;
    // Raises ERefsException without the record's GUID (or, queued, the book's).
    void DeleteData(std::int32_t TypeID, TSyncMetaRefs *References);
    void DeleteReport(TSyncMetaItem *MetaItem);

private:
    TSQLite3Database &database();
    std::int32_t version() const;
    bool minVers(std::int32_t Value) const;
    // The statement of Sql, prepared once per connection and kept until the connection
    // closes; reset and with its bindings cleared.
    TSQLite3Statement &statement(const QString &Sql);
    // Runs Sql with ?1 bound to ID.
    void run(const QString &Sql, std::int64_t ID);
    void releaseStatements();
    // Runs Cascade in one transaction; on failure nothing of it stays and no file is queued.
    template <class F> void inTransaction(F &&Cascade);
    void removeLater(const QString &Folder, const QString &Name);
    void deletePictures(std::int32_t RubrikID, std::int64_t ID, bool ByData);
    void deletePictureRow(std::int64_t ID, const QString &Path);
    void deleteExternalFileRow(std::int64_t ID, const QString &Path);
    void deleteReport411Row(std::int64_t ID);
    void deleteTalk2014Row(std::int64_t ID);
    void deleteTalk2017Row(std::int64_t ID);
    void deleteTalkItemRow(std::int64_t ID);
    void deletePlanRow(std::int64_t ID, const QString &GuID, std::int32_t FileType);
    void deleteDefectRow(std::int64_t ID, std::int64_t Person);
    void deleteReportRow(std::int64_t ID, std::int64_t Herr, std::int64_t Leit, std::int64_t Sige);
    void deleteBook(const QUuid &BookGuID, bool Form);
    // The rows of a lookup: column 0 as row ID, then further columns as texts.
    struct TRow
    {
        std::int64_t ID = 0;
        QStringList Values;
    };
    QList<TRow> rowsOf(const QString &Sql, const QVariant &Param);
    QList<TRow> rowsOf(const QString &Sql, std::int64_t Param)
    {
        return rowsOf(Sql, QVariant(qlonglong(Param)));
    }
    void queueDelete(std::int32_t TypeID, const QUuid &DataGuID, const QUuid &BookGuID);

    TSyncSQLiteStorageVK *FStorage;
    TSQLite3Database *FDatabase;
    bool FCompatMode;
    std::int32_t FDeleteTaskCount = 0;
    std::unordered_map<QString, std::unique_ptr<TSQLite3Statement>> FStatements;
    int FObserver = 0;
    // The device files the rows of the current cascade named.
    QStringList FUnused;
};

// A [pfad] value that names a file directly in its device folder.
bool IsBareDeviceName(const QString &Name);

} // namespace synchronisation
