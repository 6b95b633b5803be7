/*
 * Holds the library's single state object and guards the host's notification records: they are
 * replaced together and read as copies under one lock, so a caller can use its copy after the lock
 * is released.
 */
#include "sync/library/LibraryState.h"

#include "db/DatabaseHandler.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/storages/SyncDataContextPX.h"

namespace synchronisation {

TSyncHostCallback TLibraryState::Copy(const TSyncHostCallback *Record)
{
    return Record ? *Record : TSyncHostCallback();
}

void TLibraryState::SetRecords(
    TSyncHostCallback DataCreate, TSyncHostCallback DataChange, TSyncHostCallback StateChange)
{
    std::lock_guard guard(FRecordLock);
    FDataCreate = DataCreate;
    FDataChange = DataChange;
    FStateChange = StateChange;
}

void TLibraryState::ClearRecords()
{
    // Empty records have a null Code, so a later NotifyStateChange calls nothing.
    SetRecords({}, {}, {});
}

TSyncHostCallback TLibraryState::Record(THostRecord Which) const
{
    std::lock_guard guard(FRecordLock);
    switch (Which) {
    case THostRecord::DataCreate:
        return FDataCreate;
    case THostRecord::DataChange:
        return FDataChange;
    // Leaves the switch for the shared return below.
    case THostRecord::StateChange:
        break;
    }
    return FStateChange;
}

TLibraryState &Library()
{
    static TLibraryState state;
    return state;
}

} // namespace synchronisation
