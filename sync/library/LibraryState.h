#pragma once

#include "sync/texts/SyncAppDataType.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

namespace db {
class TDatabaseHandler;
}

// What the library keeps from one initialise export to Finalize: the host's notification
// records, the text the host hands back through CreateCallback, the host database and the
// product's data context, and the user-login switches. One instance; the exports and the
// start-up run on the host's main thread, the notification records are also read from the
// run's thread and therefore copied under a lock.
namespace synchronisation {

class TSyncDataContextPX;
class TSyncDataContextVK;

// A host routine and the host object it belongs to; Code null means the host has none.
struct TSyncHostCallback
{
    void *Code = nullptr;
    void *Data = nullptr;
};
static_assert(sizeof(TSyncHostCallback) == 2 * sizeof(void *));

// The routines behind the host records, Data first.
using TSyncHostDataProc = void (*)(void *Data, const char16_t *GuID, const char16_t *Name,
    const char16_t *Projektnummer, std::int32_t DataType, std::int32_t ID, std::uint8_t IsNew);
using TSyncHostStateProc = void (*)(void *Data, std::uint8_t State);

enum class THostRecord { DataCreate, DataChange, StateChange };

class TLibraryState
{
public:
    // A copy of the record (empty when the pointer is null).
    static TSyncHostCallback Copy(const TSyncHostCallback *Record);

    void SetRecords(
        TSyncHostCallback DataCreate, TSyncHostCallback DataChange, TSyncHostCallback StateChange);
    void ClearRecords();
    TSyncHostCallback Record(THostRecord Which) const;

    TSyncAppDataType DataType = syncVarnokData;
    QString CreatedFilePath;
    std::unique_ptr<db::TDatabaseHandler> Database;
    std::unique_ptr<TSyncDataContextPX> PellixContext;
    // The diary's host context owns the host database it was made on (Database is then
    // empty), so that it never outlives the database; it stays until the next start-up.
    std::unique_ptr<TSyncDataContextVK> VarnokContext;
    bool UserLoginEnabled = false;
    bool HasPermissionEditAllData = true;

private:
    mutable std::mutex FRecordLock;
    TSyncHostCallback FDataCreate;
    TSyncHostCallback FDataChange;
    TSyncHostCallback FStateChange;
};

TLibraryState &Library();

} // namespace synchronisation
