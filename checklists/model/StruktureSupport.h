#pragma once

#include "platform/rtl/DateTime.h"

namespace db {
class TDatabaseHandler;
}

// Helpers shared by the structure-node sources; not part of the model's interface.
namespace checklists {

// ChecklistDatabase; raises db::EInvalidOperation while no database is open.
db::TDatabaseHandler &struktureDatabase();
// The local time cut to whole seconds, in UTC; the local value goes to localNow when given.
platform::rtl::TDateTime struktureNowUtc(platform::rtl::TDateTime *localNow = nullptr);
// Rolls the handler's transaction back without raising.
void rollbackQuietly(db::TDatabaseHandler &database);

} // namespace checklists
