#pragma once

#include <QString>
#include <QUuid>

#include <cstdint>

// The deletes a run asks of the diary app's database copy. Above app version 30 the handler
// queues one delete task per record in the app's [synctasks] table for the app to carry out
// (while tasks are open the storage refuses the copy); up to version 30 it deletes the
// record's rows and their dependent rows itself.
namespace synchronisation {

class TSQLite3Database;
class TSyncMetaItem;
class TSyncMetaRefs;
class TSyncSQLiteStorageVK;
class TSyncTreeData;

class TSyncSQLiteTaskHandler
{
public:
    // Counts the open delete tasks of the copy (none without [synctasks]).
    explicit TSyncSQLiteTaskHandler(TSyncSQLiteStorageVK *Storage);
    virtual ~TSyncSQLiteTaskHandler() = default;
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
    void queueDelete(std::int32_t TypeID, const QUuid &DataGuID, const QUuid &BookGuID);

    TSyncSQLiteStorageVK *FStorage;
    TSQLite3Database *FDatabase;
    bool FCompatMode;
    std::int32_t FDeleteTaskCount = 0;
};

} // namespace synchronisation
