/*
 * Builds the handlers that the database tests run on: one on a real SQLite file, one on a
 * recording backend, and the settings for a real MariaDB server. Both fixtures send the handler's
 * log messages to their own list through a callback that holds the fixture's address, so a fixture
 * must stay where it was built. The recording fixture installs its backend and scripts the connect
 * answers before it opens the handler, then clears what connecting left behind, so a test starts
 * with an empty record.
 */
#include "DbTestSupport.h"

namespace dbtest {

using namespace db;

SqliteFixture::SqliteFixture(
    TDatabaseTimeFormat timeFormat, TDatabaseGUIDFormat guidFormat, TDatabaseLogLevel level)
{
    TDatabaseConfigOptions options = TDatabaseConfigOptions::Empty();
    options.SqliteDateTimeFormat = timeFormat;
    options.SqliteGuidFormat = guidFormat;
    TDatabaseConfig config = TDatabaseConfig::FromFile(dftSqlite, options, path());
    handler = TDatabaseHandler::FromConfig(
        config,
        [this](
            TDatabaseHandler *, TDatabaseLogLevel, const QString &message) { log.append(message); },
        level);
}

// The version and edition queries of several engines are scripted together, so one script serves
// whichever type the fixture was given.
void RecordingFixture::scriptConnect(TRecording &recording)
{
    recording.OnScalar(QStringLiteral("SELECT sqlite_version();"), QStringLiteral("3.40.1"));
    recording.OnScalar(QStringLiteral("SELECT version();"), QStringLiteral("10.11.6-MariaDB"));
    recording.OnScalar(
        QStringLiteral("SELECT version FROM V$INSTANCE;"), QStringLiteral("19.3.0.0.0"));
    recording.OnScalar(QStringLiteral("SELECT SERVERPROPERTY('Edition')"),
        QStringLiteral("Express Edition (64-bit)"));
    recording.OnScalar(
        QStringLiteral("SELECT SERVERPROPERTY('ProductVersion')"), QStringLiteral("14.0.1000.169"));
    recording.OnScalar(QStringLiteral("SELECT SERVERPROPERTY('EngineEdition')"), 4);
}

// File engines get a file name and a folder, the others a database name and a host. The values are
// placeholders, as the recording backend opens no connection.
static TDatabaseConfig recordingConfig(TDatabaseConfigType type)
{
    switch (type) {
    case dctAccessAccdb:
    case dctAccessMdb:
    case dctSqlite:
        return TDatabaseConfig::Create(type, QStringLiteral("db.file"), QStringLiteral("/data"),
            QStringLiteral("user"), QStringLiteral("secret"), false);
    default:
        return TDatabaseConfig::Create(type, QStringLiteral("Zok"), QStringLiteral("srv"),
            QStringLiteral("user"), QStringLiteral("secret"), false);
    }
}

RecordingFixture::RecordingFixture(TDatabaseConfigType type, TDatabaseLogLevel level)
    : RecordingFixture(recordingConfig(type), level)
{
}

RecordingFixture::RecordingFixture(const TDatabaseConfig &config, TDatabaseLogLevel level)
{
    // The scope has to exist before FromConfig, or the handler would not be opened on the
    // recording.
    scope = std::make_unique<TRecordingBackendScope>(recording);
    scriptConnect(*recording);
    handler = TDatabaseHandler::FromConfig(
        config,
        [this](
            TDatabaseHandler *, TDatabaseLogLevel, const QString &message) { log.append(message); },
        level);
    recording->ClearCalls();
    log.clear();
}

RecordingFixture::~RecordingFixture()
{
    // Closing the handler here, while scope and log still exist, lets it use the recording backend
    // and report messages to the end. Left to member destruction, log would go first, being
    // declared last.
    handler.reset();
    scope.reset();
}

MariaDbSettings mariaDbConfig(TDatabaseConfig &config)
{
    // Checked first, so "skip" wins even when a host and port are set.
    if (qEnvironmentVariable("ZOK_TEST_MARIADB") == QLatin1String("skip"))
        return MariaDbSettings::Skip;
    const QString host = qEnvironmentVariable("ZOK_TEST_MARIADB_HOST");
    const QString port = qEnvironmentVariable("ZOK_TEST_MARIADB_PORT");
    // Both are required, and config is left untouched unless the result is Found. The database,
    // user and password are passed on as they are, even when empty.
    if (host.isEmpty() || port.isEmpty())
        return MariaDbSettings::Missing;
    config = TDatabaseConfig::FromHost(dhtMySqlShrinkable, host + QLatin1Char(':') + port,
        qEnvironmentVariable("ZOK_TEST_MARIADB_DATABASE"),
        qEnvironmentVariable("ZOK_TEST_MARIADB_USER"),
        qEnvironmentVariable("ZOK_TEST_MARIADB_PASSWORD"), false);
    return MariaDbSettings::Found;
}

} // namespace dbtest
