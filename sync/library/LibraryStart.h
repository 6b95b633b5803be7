#pragma once

// Before the register headers, which hash with it.
#include <QHash>

#include "db/DatabaseLog.h"

#include "sync/library/LibraryState.h"
#include "sync/register/DorvHandler.h"

#include <QString>

#include <cstdint>

// The common start-up behind the four initialise exports, and the small procedures the
// library hands to its parts: the end-of-run notice to the host and the database log.
namespace synchronisation {

// The library's version as the start-up logs it.
inline constexpr char16_t SyncDllVersion[] = u"1.102";

// Runs the start-up for Library().DataType. True only when every step ran and the picture
// component is bound. Nothing raises out of it: before the program log exists an error is
// shown in a message box, afterwards it is logged.
bool InitialiseLibrary(void *AppHandle, std::int32_t Year, std::int32_t UserID,
    std::int32_t PreviewSize, bool IsClientServer, const TSyncHostCallback &OnDataCreate,
    const TSyncHostCallback &OnDataChange, const TSyncHostCallback &OnStateChange,
    const TDorvMethod &DorvProjektNummer, const TDorvMethod &DorvProjektCreate);

// Logs "User-Login: Yes|No"; the permission is taken only with the login switched on.
void SetUserLogin(bool UserLoginEnabled, bool HasPermissionEditAllData);
// The end-of-run notice: calls the host's state record with 0 (finished) when it has a routine.
void NotifyStateChange();
// The database handler's log: debug entries at debug level, all others at info level.
void DatabaseLogProc(
    db::TDatabaseHandler *Handler, db::TDatabaseLogLevel LogType, const QString &Text);

} // namespace synchronisation
