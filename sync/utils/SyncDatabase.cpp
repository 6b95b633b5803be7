/*
 * Builds a database handler from one section of an ini file: the settings are loaded first, the
 * caller's SQLite forms are laid over them, and the factory then makes the handler from the
 * result.
 */
#include "sync/utils/SyncDatabase.h"

#include "db/DatabaseHandler.h"
#include "platform/rtl/Paths.h"

namespace synchronisation {

std::unique_ptr<db::TDatabaseHandler> CreateDatabaseHandler(const QString &Folder,
    const QString &Section, db::TDatabaseTimeFormat SqliteDateTimeFormat,
    db::TDatabaseGUIDFormat SqliteGuidFormat, db::TDatabaseLogEvent LogEvent,
    db::TDatabaseLogLevel LogLevel)
{
    db::TDatabaseConfig config;
    config.Load(platform::rtl::JoinPath(Folder, QStringLiteral("serverdb.ini")), Section);
    if (config.DatabaseType == db::dctNone)
        return nullptr;
    // Set after Load, so the caller's forms replace whatever the configuration held before.
    config.Options.SqliteDateTimeFormat = SqliteDateTimeFormat;
    config.Options.SqliteGuidFormat = SqliteGuidFormat;
    return db::TDatabaseHandler::FromConfig(config, std::move(LogEvent), LogLevel);
}

} // namespace synchronisation
