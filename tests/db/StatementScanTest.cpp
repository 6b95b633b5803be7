// Quoted names and texts as each engine reads them, on real databases.
#include "DbTestSupport.h"

#include "db/DatabaseHandler.h"

#include <QTemporaryDir>
#include <QUuid>
#include "db/DatabaseQuery.h"

#include <gtest/gtest.h>

using namespace db;

namespace {

// A name that arrives quoted in square brackets with a doubled "]" is the same table on
// SQLite as the plain name.
TEST(StatementScanTest, ABracketQuotedNameWithAClosingBracketWorksOnSqlite)
{
    dbtest::SqliteFixture f;
    TDatabaseHandler &h = *f.handler;
    h.ExecSQL(QStringLiteral("CREATE TABLE ") + h.QuoteIdentifier(QStringLiteral("[a]]b]"))
        + QStringLiteral(" (x)"));
    h.ExecSQL(QStringLiteral("INSERT INTO ") + h.QuoteIdentifier(QStringLiteral("a]b"))
        + QStringLiteral(" (x) VALUES (1)"));
    EXPECT_TRUE(h.TableExists(QStringLiteral("a]b")));
    EXPECT_EQ(h.CalcInt32(QStringLiteral("SELECT count(*) FROM ")
                      + h.QuoteIdentifier(QStringLiteral("[a]]b]")),
                  -1),
        1);
}

// MySQL reads a backslash inside a text as an escape: what follows it stays in the text and
// a marker after the text is still a parameter.
TEST(StatementScanTest, BackslashEscapesInMariaDbTextsAreNoMarkers)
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
    auto h = TDatabaseHandler::FromConfig(config);
    struct Case
    {
        const char *sql;
        QVariantList params;
        const char *expected;
    };
    const Case cases[] = {
        { "SELECT 'it\\'s :x'", {}, "it's :x" },
        { "SELECT CONCAT('a\\\\', :p1)", { QStringLiteral("b") }, "a\\b" },
        { "SELECT CONCAT('\\\\\\':y', :p1)", { QStringLiteral("z") }, "\\':yz" },
        { "SELECT CONCAT(\"say \\\":q\\\"\", :p1)", { QStringLiteral("!") }, "say \":q\"!" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(h->CalcString(QLatin1String(c.sql), c.params, true), QLatin1String(c.expected))
            << c.sql;
}

} // namespace

namespace {
// Numbered markers take the parameter of their number, in any order, on every engine.
TEST(StatementScanTest, NumberedMarkersBindByNumber)
{
    std::vector<std::unique_ptr<TDatabaseHandler>> handlers;
    QTemporaryDir dir;
    handlers.push_back(TDatabaseHandler::FromFile(dftSqlite, dir.filePath("n.db3")));
    TDatabaseConfig config;
    if (dbtest::mariaDbConfig(config) == dbtest::MariaDbSettings::Missing)
        FAIL() << dbtest::mariaDbMissingText();
    if (dbtest::mariaDbConfig(config) != dbtest::MariaDbSettings::Skip)
        handlers.push_back(TDatabaseHandler::FromConfig(config));
    for (auto &h : handlers) {
        TDatabaseQuery q(h.get());
        q.SetCommand(QStringLiteral("SELECT ?2, ?1, ?2"));
        ASSERT_EQ(q.ParamCount(), 2);
        q.SetParamString(0, QStringLiteral("a"));
        q.SetParamString(1, QStringLiteral("b"));
        q.Open();
        EXPECT_EQ(q.Fields(0).AsString() + q.Fields(1).AsString() + q.Fields(2).AsString(), "bab");
        q.Close();
    }
}
} // namespace
