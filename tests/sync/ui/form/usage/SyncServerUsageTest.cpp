// The server usage line of the synchronisation window's legend on a real MariaDB server and,
// where no server can run here, on SQL Server through the recording backend: size, size
// limit and server label, and the file-stream note that only SQL Server gets.
#include "DbTestSupport.h"

#include "sync/ui/SyncServerUsage.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace db;
using synchronisation::SyncServerUsageText;

namespace {

// The backstage view writes sizes in the user's number format; the tests use German.
class ServerUsageTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(FOld); }

private:
    QLocale FOld;
};

} // namespace

// SQL Server Express 2017 (a 10 GB limit) with and without the file-stream column in the
// picture table.
TEST_F(ServerUsageTest, SqlServerShowsTheLimitAndItsFileStreams)
{
    struct Case
    {
        QStringList fields;
        QString text;
    };
    for (const Case &c : { Case { { QStringLiteral("ID"), QStringLiteral("FILESTREAMID") },
                               QStringLiteral(" - FileSteams eingerichtet)") },
             Case { { QStringLiteral("ID"), QStringLiteral("Bild") }, QStringLiteral(")") } }) {
        SCOPED_TRACE(c.fields.join(QLatin1Char(',')).toStdString());
        dbtest::RecordingFixture f(dctSqlServer);
        f.recording->On(QStringLiteral("sp_spaceused"),
            TScriptedResult::Table(
                { QStringLiteral("database_name"), QStringLiteral("database_size"),
                    QStringLiteral("unallocated space") },
                { { QStringLiteral("Zok"), QStringLiteral("12.50 MB"),
                    QStringLiteral("1.00 MB") } }));
        f.recording->SetTables({ QStringLiteral("RubrikBilder") });
        f.recording->SetFields(QStringLiteral("RubrikBilder"), c.fields);
        ASSERT_TRUE(f.handler->HasSizeLimit());
        ASSERT_FALSE(f.handler->ServerLabel().isEmpty());
        EXPECT_EQ(SyncServerUsageText(*f.handler),
            QStringLiteral("12,50 MB / 10,00 GB (") + f.handler->ServerLabel() + c.text);
    }
}

// The test script's MariaDB server: the size of the test database's tables and the
// server's label; a picture table with the file-stream column changes nothing there.
TEST_F(ServerUsageTest, MariaDbShowsItsSizeAndServerLabel)
{
    TDatabaseConfig config;
    switch (dbtest::mariaDbConfig(config)) {
    case dbtest::MariaDbSettings::Skip:
        GTEST_SKIP() << "MariaDB tests skipped (ZOK_TEST_MARIADB=skip)";
    case dbtest::MariaDbSettings::Missing:
        FAIL() << dbtest::mariaDbMissingText();
    default:
        break;
    }
    std::unique_ptr<TDatabaseHandler> handler = TDatabaseHandler::FromConfig(config);
    ASSERT_TRUE(handler->Connected());
    handler->ExecSQL(QStringLiteral("DROP TABLE IF EXISTS RubrikBilder"));
    handler->ExecSQL(
        QStringLiteral("CREATE TABLE RubrikBilder (ID INT PRIMARY KEY, FILESTREAMID CHAR(38))"));
    const QString text = SyncServerUsageText(*handler);
    handler->ExecSQL(QStringLiteral("DROP TABLE RubrikBilder"));
    // The test script's settings are of the MySQL kind; the version names the server.
    EXPECT_TRUE(handler->ServerLabel().startsWith(QStringLiteral("MySQL Server ")))
        << handler->ServerLabel().toStdString();
    EXPECT_TRUE(handler->ServerLabel().contains(QStringLiteral("MariaDB")))
        << handler->ServerLabel().toStdString();
    EXPECT_FALSE(handler->HasSizeLimit());
    EXPECT_TRUE(text.endsWith(QStringLiteral(" (") + handler->ServerLabel() + QLatin1Char(')')))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("FileSteams")));
    EXPECT_FALSE(text.contains(QStringLiteral(" / ")));
    // At least the new table's pages: more than nothing, shown in Bytes or KB.
    EXPECT_TRUE(text.contains(QStringLiteral(" KB (")) || text.contains(QStringLiteral(" MB (")))
        << text.toStdString();
}
