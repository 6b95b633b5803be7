// The prepared statements a connection keeps for texts run again: a statement that takes one
// up reads what a statement prepared for the call reads, after schema changes, on another
// database and across threads, and a kept statement holds no lock.

#include "VarnokTestDatabases.h"

#include "db/DatabaseValues.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <thread>

using namespace synchronisation;

namespace {

// Every row of a statement, columns as text ("<NULL>" for NULL) joined by "|".
QStringList rowsOf(TSQLite3Statement &Statement)
{
    QStringList rows;
    while (Statement.NextRow()) {
        QStringList columns;
        for (int i = 0; i < Statement.ColumnCount(); ++i)
            columns << (Statement.ColumnIsNull(i) ? QStringLiteral("<NULL>")
                                                  : Statement.ColumnAsText(i));
        rows << columns.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList run(TSQLite3Database &Database, const QString &Sql, const QVariantList &Params = {})
{
    std::unique_ptr<TSQLite3Statement> statement(Database.Prepare(Sql));
    for (int i = 0; i < Params.size(); ++i)
        statement->Bind(i + 1, Params[i]);
    return rowsOf(*statement);
}

class StatementCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = QDir(dir.path()).filePath(QStringLiteral("AppData.db3"));
        database.Open(path);
        database.Execute(QStringLiteral(
            "CREATE TABLE [witterung] ([guID] TEXT, [parentID] INTEGER, [sort] INTEGER, "
            "[wind] TEXT); INSERT INTO [witterung] VALUES ('a', 1, 1, 'Böen'), ('b', 1, 2, "
            "NULL), ('c', 2, 1, 'still')"));
    }
    // The same text on a connection of its own: a statement prepared for the call.
    QStringList fresh(const QString &Sql, const QVariantList &Params = {})
    {
        TSQLite3Database other;
        other.Open(path);
        return run(other, Sql, Params);
    }

    QTemporaryDir dir;
    QString path;
    TSQLite3Database database;
};

const QString byParent
    = QStringLiteral("SELECT * FROM [witterung] WHERE [parentID]=?1 ORDER BY [sort]");
const QString all = QStringLiteral("SELECT * FROM [witterung] ORDER BY [guID]");

} // namespace

TEST_F(StatementCacheTest, AKeptStatementReadsWhatAFreshOneReads)
{
    struct Case
    {
        const char *name;
        QString change; // run on the connection before the text runs again
        QString sql;
        QVariantList params;
    };
    const Case cases[] = {
        { "other binding", QString(), byParent, { 2 } },
        // The binding of the run before is not left behind: no parameter is NULL.
        { "no binding", QString(), byParent, {} },
        { "new row", QStringLiteral("INSERT INTO [witterung] VALUES ('d', 1, 3, 'Sturm')"),
            byParent, { 1 } },
        { "added column",
            QStringLiteral("ALTER TABLE [witterung] ADD COLUMN [regen] TEXT DEFAULT 'Niesel'"), all,
            {} },
        { "table made again",
            QStringLiteral("DROP TABLE [witterung]; CREATE TABLE [witterung] ([guID] TEXT, "
                           "[temperatur] TEXT); INSERT INTO [witterung] VALUES ('z', '3 °C')"),
            all, {} },
        { "renamed column",
            QStringLiteral("ALTER TABLE [witterung] RENAME COLUMN [wind] TO [boeen]"), all, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        database.Close();
        QFile::remove(path);
        SetUp();
        // The text ran once, so its statement is kept.
        run(database, c.sql,
            c.sql.contains(QLatin1Char('?')) ? QVariantList { 1 } : QVariantList());
        ASSERT_GT(database.KeptStatementCount(), 0);
        if (!c.change.isEmpty())
            database.Execute(c.change);
        EXPECT_EQ(run(database, c.sql, c.params), fresh(c.sql, c.params));
    }
}

TEST_F(StatementCacheTest, ADroppedTableFailsWhereAFreshStatementFails)
{
    run(database, all);
    database.Execute(QStringLiteral("DROP TABLE [witterung]"));
    EXPECT_THROW(run(database, all), ESQLite3Error);
    // Created again, the text runs as before.
    database.Execute(QStringLiteral("CREATE TABLE [witterung] ([guID] TEXT)"));
    EXPECT_EQ(run(database, all), QStringList());
}

TEST_F(StatementCacheTest, AChangeOfAnotherConnectionIsSeen)
{
    EXPECT_EQ(run(database, all).size(), 3);
    {
        TSQLite3Database other;
        other.Open(path);
        other.Execute(QStringLiteral("ALTER TABLE [witterung] ADD COLUMN [regen] TEXT DEFAULT "
                                     "'Schauer'; DELETE FROM [witterung] WHERE [guID]='b'"));
    }
    const QStringList rows = run(database, all);
    EXPECT_EQ(rows, fresh(all));
    EXPECT_EQ(rows, (QStringList { "a|1|1|Böen|Schauer", "c|2|1|still|Schauer" }));
}

TEST_F(StatementCacheTest, TheColumnsOfATableAreReadAnew)
{
    EXPECT_FALSE(database.ColumnExits(QStringLiteral("witterung"), QStringLiteral("regen")));
    database.Execute(QStringLiteral("ALTER TABLE [witterung] ADD COLUMN [regen] TEXT"));
    EXPECT_TRUE(database.ColumnExits(QStringLiteral("witterung"), QStringLiteral("regen")));
}

TEST_F(StatementCacheTest, TwoCursorsOfOneTextKeepTheirOwnRows)
{
    std::unique_ptr<TSQLite3Statement> outer(database.Prepare(byParent));
    outer->BindInt64(1, 1);
    ASSERT_TRUE(outer->NextRow());
    EXPECT_EQ(outer->ColumnAsText(0), QStringLiteral("a"));
    EXPECT_EQ(run(database, byParent, { 2 }), QStringList { QStringLiteral("c|2|1|still") });
    // The inner cursor's statement is kept now; the next one of the text takes it while the
    // outer cursor still reads its own rows.
    std::unique_ptr<TSQLite3Statement> inner(database.Prepare(byParent));
    inner->BindInt64(1, 2);
    ASSERT_TRUE(inner->NextRow());
    ASSERT_TRUE(outer->NextRow());
    EXPECT_EQ(outer->ColumnAsText(0), QStringLiteral("b"));
    EXPECT_EQ(inner->ColumnAsText(0), QStringLiteral("c"));
    EXPECT_FALSE(outer->NextRow());
}

TEST_F(StatementCacheTest, AKeptStatementHoldsNoLock)
{
    {
        // Left in the middle of its rows.
        std::unique_ptr<TSQLite3Statement> reading(database.Prepare(all));
        ASSERT_TRUE(reading->NextRow());
    }
    ASSERT_GT(database.KeptStatementCount(), 0);
    TSQLite3Database other;
    other.Open(path);
    std::unique_ptr<TSQLite3Statement> timeout(
        other.Prepare(QStringLiteral("PRAGMA busy_timeout=0")));
    timeout->Step();
    timeout.reset();
    // With a read left open on the first connection, this write could not commit.
    other.Execute(QStringLiteral("BEGIN EXCLUSIVE; DELETE FROM [witterung]; COMMIT"));
    EXPECT_EQ(run(database, all), QStringList());
}

TEST_F(StatementCacheTest, AnotherDatabaseStartsWithoutKeptStatements)
{
    run(database, all);
    ASSERT_GT(database.KeptStatementCount(), 0);
    const QString second = QDir(dir.path()).filePath(QStringLiteral("Second.db3"));
    {
        TSQLite3Database other;
        other.Open(second);
        other.Execute(QStringLiteral("CREATE TABLE [witterung] ([guID] TEXT, [wind] TEXT); "
                                     "INSERT INTO [witterung] VALUES ('x', 'Föhn')"));
    }
    database.Open(second);
    EXPECT_EQ(database.KeptStatementCount(), 0);
    EXPECT_EQ(run(database, all), QStringList { QStringLiteral("x|Föhn") });
    // A statement of the closed connection reads nothing any more.
    database.Close();
    EXPECT_EQ(database.KeptStatementCount(), 0);
    EXPECT_THROW(run(database, all), ESQLite3Error);
}

TEST_F(StatementCacheTest, StatementsPassFromThreadToThread)
{
    // A run's statements are made and freed on whichever thread runs it, one at a time.
    std::unique_ptr<TSQLite3Statement> statement;
    std::thread([&] {
        statement.reset(database.Prepare(byParent));
        statement->BindInt64(1, 1);
        ASSERT_TRUE(statement->NextRow());
    }).join();
    std::thread([&] { statement.reset(); }).join();
    QStringList rows;
    std::thread([&] { rows = run(database, byParent, { 1 }); }).join();
    EXPECT_EQ(rows, fresh(byParent, { 1 }));
}

TEST(StatementCacheContext, TheAppContextWritesAndReadsAsBefore)
{
    // The context's builders run the same texts again and again: rows inserted, updated and
    // counted through kept statements are the rows a fresh connection reads.
    varnoktest::YearScope year(2022);
    varnoktest::VarnokTestDatabases db;
    db.CreateApp(29);
    TSyncLiteContextVK &app = db.AppContext();
    const qint64 book = db.AddAppBook();
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 5; ++i) {
        db::TDatabaseValues values;
        values.Add(QStringLiteral("guID"), QStringLiteral("k%1").arg(i));
        values.Add(QStringLiteral("name"), QStringLiteral("Name %1").arg(i));
        values.Add(QStringLiteral("parentID"), static_cast<long long>(book));
        ids.push_back(app.Insert(values, QStringLiteral("kontakte"), true));
    }
    for (std::size_t i = 0; i < ids.size(); i += 2) {
        db::TDatabaseValues values;
        values.Add(QStringLiteral("name"), QStringLiteral("Neu %1").arg(i));
        EXPECT_EQ(app.Update(values, QStringLiteral("kontakte"), ids[i], true), 1);
    }
    EXPECT_EQ(app.Scalar(QStringLiteral("SELECT COUNT(*) FROM [kontakte] WHERE [parentID]=?1"),
                     book, QVariant(-1))
                  .toInt(),
        5);
    EXPECT_GT(app.FDatabase->KeptStatementCount(), 0);
    TSQLite3Database other;
    other.Open(db.AppPath());
    EXPECT_EQ(run(other, QStringLiteral("SELECT [guID], [name] FROM [kontakte] ORDER BY rowid")),
        (QStringList { "k0|Neu 0", "k1|Name 1", "k2|Neu 2", "k3|Name 3", "k4|Neu 4" }));
}
