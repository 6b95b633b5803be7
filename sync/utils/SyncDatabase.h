#pragma once

#include "db/DatabaseConfig.h"
#include "db/DatabaseLog.h"

#include <QString>

#include <memory>

namespace db {
class TDatabaseHandler;
}

namespace synchronisation {

// The library's database handler from the section Section of "serverdb.ini" in Folder, with
// the given SQLite date-time and GUID forms; nullptr when the file or the section holds no
// database type. The settings are never logged.
std::unique_ptr<db::TDatabaseHandler> CreateDatabaseHandler(const QString &Folder,
    const QString &Section, db::TDatabaseTimeFormat SqliteDateTimeFormat,
    db::TDatabaseGUIDFormat SqliteGuidFormat, db::TDatabaseLogEvent LogEvent,
    db::TDatabaseLogLevel LogLevel);

} // namespace synchronisation
