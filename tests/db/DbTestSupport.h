#pragma once

#include "db/DatabaseHandler.h"
#include "db/RecordingBackend.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

// Readable QStrings and QVariants in test failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace dbtest {

// A handler on a fresh SQLite file in a temporary folder.
struct SqliteFixture
{
    QTemporaryDir dir;
    std::unique_ptr<db::TDatabaseHandler> handler;
    QStringList log;

    explicit SqliteFixture(db::TDatabaseTimeFormat timeFormat = db::dtfString,
        db::TDatabaseGUIDFormat guidFormat = db::guiString,
        db::TDatabaseLogLevel level = db::llNone);
    QString path() const { return dir.filePath(QStringLiteral("test.db3")); }
};

// A handler of the given settings type on a recording backend.
struct RecordingFixture
{
    std::shared_ptr<db::TRecording> recording = std::make_shared<db::TRecording>();
    std::unique_ptr<db::TRecordingBackendScope> scope;
    std::unique_ptr<db::TDatabaseHandler> handler;
    QStringList log;

    explicit RecordingFixture(
        db::TDatabaseConfigType type, db::TDatabaseLogLevel level = db::llNone);
    RecordingFixture(const db::TDatabaseConfig &config, db::TDatabaseLogLevel level);
    ~RecordingFixture();
    // Scripts the statements a handler of the engine runs while it connects.
    static void scriptConnect(db::TRecording &recording);
};

// The settings of the MariaDB test server from the environment.
enum class MariaDbSettings { Found, Skip, Missing };
MariaDbSettings mariaDbConfig(db::TDatabaseConfig &config);
inline const char *mariaDbMissingText()
{
    return "ZOK_TEST_MARIADB_HOST/PORT are not set: run the tests through scripts/test (or source "
           "scripts/lib/mariadb.sh and start_test_mariadb), or set ZOK_TEST_MARIADB=skip";
}

} // namespace dbtest
