/*
 * Checks how the handler picks, reserves and frees the queries of its pool, and how parameters,
 * scalar readers and inserted IDs behave on top of it. The fixture opens a SQLite database with a
 * two-row table and collects the handler's log. Tests recognise a reused query by comparing
 * pointers, count the pool with QueryPoolCount(), and read the reason for a choice from the log
 * line GetQuery writes. Nearly every test closes what it opened, because an open query cannot be
 * reused.
 */
#include "DbTestSupport.h"

#include "db/DatabaseHandler.h"

#include <gtest/gtest.h>

#include <thread>

using namespace db;

namespace {

class QueryPoolTest : public ::testing::Test
{
protected:
    QueryPoolTest()
        : f(dtfString, guiString, llDebug)
    {
        f.handler->ExecSQL(QStringLiteral("CREATE TABLE P (ID INTEGER PRIMARY KEY, V)"));
        f.handler->ExecSQL(QStringLiteral("INSERT INTO P (ID, V) VALUES (1, 'a'), (2, NULL)"));
        // The two setup statements went through the handler too; emptying the pool lets the tests
        // count queries from zero and see "reuse new" first.
        f.handler->CleanQueryPool();
        // Tests read f.log.first() as the line of their own first call, so the setup's lines must
        // be gone.
        f.log.clear();
    }
    // The pool decision of the last GetQuery.
    QString lastDecision() const
    {
        // Searches from the end, since other lines may follow the one GetQuery wrote. Cutting at
        // the last arrow keeps the arrow itself and skips any that stands in the SQL text.
        for (qsizetype i = f.log.size() - 1; i >= 0; --i)
            if (f.log[i].startsWith(QLatin1String("TDatabaseHandler.GetQuery ")))
                return f.log[i].mid(f.log[i].lastIndexOf(QLatin1String(" -> ")));
        return QString();
    }
    dbtest::SqliteFixture f;
};

TEST_F(QueryPoolTest, ReusesTheSameCommandThenAnyIdleQueryThenMakesANewOne)
{
    const QString a = QStringLiteral("SELECT V FROM P WHERE ID = 1");
    const QString b = QStringLiteral("SELECT V FROM P WHERE ID = 2");
    TDatabaseQuery *first = f.handler->OpenSQL(a);
    EXPECT_EQ(lastDecision(), QStringLiteral(" -> reuse new"));
    EXPECT_EQ(f.log.first(), QStringLiteral("TDatabaseHandler.OpenSQL \"") + a + QLatin1Char('"'));
    first->Close();
    EXPECT_FALSE(first->Prepared());

    // Closing unprepared the query, yet it still matches by its SQL text.
    EXPECT_EQ(f.handler->OpenSQL(a), first);
    EXPECT_EQ(lastDecision(), QStringLiteral(" -> reuse same command"));
    first->Close();

    // No idle query has this text, so the idle one is given the new SQL instead of the pool
    // growing.
    EXPECT_EQ(f.handler->OpenSQL(b), first);
    EXPECT_EQ(lastDecision(), QStringLiteral(" -> reuse existing"));
    EXPECT_EQ(first->SQL(), b);

    // The text matches, but first is still open, so a second query has to be made.
    TDatabaseQuery *second = f.handler->OpenSQL(b);
    EXPECT_EQ(lastDecision(), QStringLiteral(" -> reuse new"));
    EXPECT_NE(second, first);
    EXPECT_EQ(f.handler->QueryPoolCount(), 2);
    first->Close();
    second->Close();
}

TEST_F(QueryPoolTest, TheQueryClosedLongestAgoIsTakenFirst)
{
    TDatabaseQuery *x = f.handler->OpenSQL(QStringLiteral("SELECT 1"));
    TDatabaseQuery *y = f.handler->OpenSQL(QStringLiteral("SELECT 2"));
    x->Close();
    y->Close();
    // Makes y the older one although it was closed last, so the choice below can only follow the
    // close time, not the order of closing.
    y->SetLastCloseTime(x->LastCloseTime() - 1);
    TDatabaseQuery *taken = f.handler->OpenSQL(QStringLiteral("SELECT 3"));
    EXPECT_EQ(taken, y);
    taken->Close();
    EXPECT_EQ(f.handler->OpenSQL(QStringLiteral("SELECT 4")), x);
    x->Close();
}

TEST_F(QueryPoolTest, AQueryHandedOutIsReservedUntilItIsClosed)
{
    const QString sql = QStringLiteral("SELECT V FROM P WHERE ID = :p1");
    TDatabaseQuery *first = f.handler->GetQuery(sql, true);
    // Neither query has been opened; being handed out is enough to keep the first from being given
    // out twice.
    TDatabaseQuery *second = f.handler->GetQuery(sql, true);
    EXPECT_NE(first, second);
    EXPECT_EQ(f.handler->QueryPoolCount(), 2);
    first->Close();
    second->Close();
    TDatabaseQuery *again = f.handler->GetQuery(sql, true);
    // Both idle queries carry this text, so either is a correct answer.
    EXPECT_TRUE(again == first || again == second);
    EXPECT_EQ(lastDecision(), QStringLiteral(" -> reuse same command"));
    EXPECT_EQ(f.handler->QueryPoolCount(), 2);
    again->Close();
}

TEST_F(QueryPoolTest, PreparedQueriesStayOutOfThePoolAndCleaningKeepsThem)
{
    TDatabaseQuery *prepared = f.handler->Prepare(QStringLiteral("SELECT V FROM P WHERE ID = :p1"));
    EXPECT_EQ(f.log.first(),
        QStringLiteral("TDatabaseHandler.Prepare \"SELECT V FROM P WHERE ID = :p1\""));
    prepared->SetParamInt32(0, 1);
    prepared->Open();
    EXPECT_EQ(prepared->FieldAsString(0, QString()), QStringLiteral("a"));
    prepared->Close();
    EXPECT_TRUE(prepared->Prepared());
    TDatabaseQuery *open
        = f.handler->OpenSQL(QStringLiteral("SELECT V FROM P WHERE ID = :p1"), { 2 });
    EXPECT_NE(open, prepared);
    for (const QString &sql : { QStringLiteral("SELECT 1"), QStringLiteral("SELECT 2") })
        f.handler->OpenSQL(sql)->Close();
    // Three are the prepared query, the open one, and a single query that served both SELECT 1 and
    // SELECT 2, as it was closed in between.
    EXPECT_EQ(f.handler->QueryPoolCount(), 3);
    f.handler->CleanQueryPool();
    EXPECT_EQ(f.handler->QueryPoolCount(), 2);
    EXPECT_TRUE(open->Active());
    EXPECT_TRUE(prepared->Prepared());
    open->Close();
    // Once unprepared and closed, the query is an ordinary idle one, which the next cleaning
    // removes.
    prepared->Unprepare();
    prepared->Close();
    f.handler->CleanQueryPool();
    EXPECT_EQ(f.handler->QueryPoolCount(), 0);
}

TEST_F(QueryPoolTest, AFailedPrepareDestroysItsQuery)
{
    EXPECT_THROW(f.handler->Prepare(QStringLiteral("SELEC nothing")), EDatabaseEngineException);
    EXPECT_EQ(f.handler->QueryPoolCount(), 0);
    ASSERT_GE(f.log.size(), 2);
    EXPECT_TRUE(f.log.last().startsWith(QStringLiteral(" -> "))) << f.log.last().toStdString();
    // The lock is free again: another thread can run a statement.
    std::thread other([&] { f.handler->ExecSQL(QStringLiteral("SELECT 1")); });
    // If the failed Prepare had kept the lock, the other thread would wait forever and the test
    // would hang here.
    other.join();
}

TEST_F(QueryPoolTest, ScalarReadersAndTheirNullValues)
{
    TDatabaseHandler &h = *f.handler;
    const QString none = QStringLiteral("SELECT V FROM P WHERE ID = 99");
    const QString null = QStringLiteral("SELECT V FROM P WHERE ID = 2");
    EXPECT_EQ(h.CalcInt32(none, -1), -1);
    EXPECT_EQ(h.CalcInt32(null, -1), -1);
    EXPECT_EQ(h.CalcInt64(QStringLiteral("SELECT 5000000000"), 0), 5000000000LL);
    EXPECT_EQ(h.CalcString(none), QString());
    EXPECT_EQ(
        h.CalcString(QStringLiteral("SELECT V FROM P WHERE ID = :p1"), { 1 }), QStringLiteral("a"));
    // Without a default, CalcSQL tells the cases apart: no row gives an empty value, a NULL field
    // a null one.
    EXPECT_TRUE(VarIsEmpty(h.CalcSQL(none)));
    EXPECT_TRUE(VarIsNull(h.CalcSQL(null)));
    struct Case
    {
        const char *sql;
        QVariant expected;
    };
    // With a leading default, 0 and the empty text count as null too: SELECT 0 gives -1, while 5
    // and 'x' come back unchanged.
    const Case cases[] = { { "SELECT 0", -1 }, { "SELECT 5", qlonglong(5) }, { "SELECT ''", -1 },
        { "SELECT NULL", -1 }, { "SELECT 'x'", QStringLiteral("x") } };
    for (const Case &c : cases)
        EXPECT_EQ(h.CalcSQL(QVariant(-1), QLatin1String(c.sql)), c.expected) << c.sql;
    // Each reader gives its query back, so one query served them all.
    EXPECT_EQ(h.QueryPoolCount(), 1);
}

TEST_F(QueryPoolTest, ParametersBindByNameOrByNumber)
{
    TDatabaseHandler &h = *f.handler;
    // By name, both :a markers share one parameter, so two values give xyx; by number, each marker
    // takes its own value, so the same text needs three.
    TDatabaseQuery *q = h.OpenSQL(QStringLiteral("SELECT :a || :b || :a"),
        { QStringLiteral("x"), QStringLiteral("y") }, false);
    EXPECT_EQ(q->ParamCount(), 2);
    EXPECT_EQ(q->FieldAsString(0, QString()), QStringLiteral("xyx"));
    q->Close();
    q = h.OpenSQL(QStringLiteral("SELECT :a || :b || :a"),
        { QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z") }, true);
    EXPECT_EQ(q->ParamCount(), 3);
    EXPECT_EQ(q->FieldAsString(0, QString()), QStringLiteral("xyz"));
    q->Close();
    // Values the statement has no parameter for fail; missing ones stay NULL.
    EXPECT_THROW(h.OpenSQL(QStringLiteral("SELECT :a"), { 1, 2 }), EDatabaseEngineException);
    EXPECT_TRUE(VarIsNull(h.CalcSQL(QStringLiteral("SELECT :unbound"), {})));
    // Markers inside texts, quoted names and comments are no parameters.
    EXPECT_EQ(
        h.CalcString(QStringLiteral("SELECT ':x' || \":y\" -- :z\n FROM (SELECT 1 AS \":y\")")),
        QStringLiteral(":x1"));
    EXPECT_THROW(
        h.GetQuery(QStringLiteral("SELECT :a"), QList<TFieldType> { ftString, ftInteger }, true),
        EDatabaseEngineException);
}

TEST_F(QueryPoolTest, ExecSqlReturnsTheFull64BitInsertedId)
{
    // The ID lies above 32 bits; cut to that size it would come back as 705032704.
    EXPECT_EQ(f.handler->ExecSQL(QStringLiteral("INSERT INTO P (ID, V) VALUES (:p1, :p2)"),
                  { qlonglong(5000000000LL), QStringLiteral("big") }, erInsertedID),
        5000000000LL);
    EXPECT_EQ(f.handler->ExecSQL(QStringLiteral("INSERT INTO P (V) VALUES ('next')"), erInsertedID),
        5000000001LL);
    // Without erInsertedID the result is the number of changed rows: two from the setup and two
    // inserted here. The update leaves the last inserted ID alone.
    EXPECT_EQ(f.handler->ExecSQL(QStringLiteral("UPDATE P SET V = 'u'")), 4);
    EXPECT_EQ(f.handler->LastInsertID(), 5000000001LL);
}

} // namespace
