// Engine calls that fail: the handler's transaction depth, its log and the error it raises
// stay true to what the engine did.
#include "DbTestSupport.h"

#include "db/DatabaseHandler.h"

#include <gtest/gtest.h>

using namespace db;

namespace {

int rowCount(TDatabaseHandler &h)
{
    return h.CalcInt32(QStringLiteral("SELECT count(*) FROM T"), -1);
}

// A transaction call that the engine refuses once: the depth and the engine's state are
// what they were before the call, and the same handler works normally afterwards.
TEST(HandlerFailureTest, AFailedTransactionCallLeavesTheDepthAsTheEngineHasIt)
{
    struct Case
    {
        const char *failing; // the connection call that fails
        const char *steps; // B = begin, C = commit, R = rollback; the last step fails
        int depthAfter;
        bool inTransactionAfter;
    };
    const Case cases[] = {
        { "StartTransaction", "B", 0, false },
        { "Commit", "BC", 1, true },
        { "Rollback", "BR", 1, true },
        { "Commit", "BBCC", 1, true },
    };
    for (const Case &c : cases) {
        dbtest::RecordingFixture f(dctSqlite);
        TDatabaseHandler &h = *f.handler;
        f.recording->FailOn(QLatin1String(c.failing), QStringLiteral("database is locked"));
        const QString steps = QLatin1String(c.steps);
        for (int i = 0; i < steps.size(); ++i) {
            const auto step = [&] {
                switch (steps[i].toLatin1()) {
                case 'B':
                    h.BeginTransaction();
                    break;
                case 'C':
                    h.CommitTransaction();
                    break;
                default:
                    h.RollbackTransaction();
                    break;
                }
            };
            if (i + 1 < steps.size())
                step();
            else
                EXPECT_THROW(step(), EDatabaseEngineException) << c.steps;
        }
        EXPECT_EQ(h.TransactionDepth(), c.depthAfter) << c.steps;
        EXPECT_EQ(h.IsInTransaction(), c.inTransactionAfter) << c.steps;

        // Once the engine answers again, one more outermost call ends what is open.
        f.recording->On(QLatin1String(c.failing), TScriptedResult());
        f.recording->ClearCalls();
        if (c.depthAfter > 0)
            h.RollbackTransaction();
        EXPECT_EQ(h.TransactionDepth(), 0) << c.steps;
        h.BeginTransaction();
        h.RollbackTransaction();
        EXPECT_EQ(f.recording->Trace().filter(QStringLiteral("Transaction")).size(), 1)
            << c.steps << ": " << f.recording->Trace().join(QLatin1Char(',')).toStdString();
        EXPECT_FALSE(h.IsInTransaction()) << c.steps;
    }
}

// A second connection holds the write lock, so BEGIN IMMEDIATE fails with "database is
// locked". The failed begin must not count: a later begin-insert-rollback removes its row.
TEST(HandlerFailureTest, ABeginRefusedByALockedSqliteFileIsNotCounted)
{
    dbtest::SqliteFixture f;
    TDatabaseHandler &h = *f.handler;
    h.ExecSQL(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, V)"));
    auto other = TDatabaseHandler::FromFile(dftSqlite, TDatabaseConfigOptions::Empty(), f.path());
    other->BeginTransaction();
    other->ExecSQL(QStringLiteral("INSERT INTO T (V) VALUES ('other')"));

    EXPECT_THROW(h.BeginTransaction(), EDatabaseEngineException);
    EXPECT_EQ(h.TransactionDepth(), 0);
    other->RollbackTransaction();

    h.BeginTransaction();
    h.ExecSQL(QStringLiteral("INSERT INTO T (V) VALUES ('gone')"));
    h.RollbackTransaction();
    EXPECT_EQ(rowCount(h), 0);
    EXPECT_FALSE(h.IsInTransaction());
}

// A deferred foreign key fails the COMMIT and SQLite keeps the transaction open: the handler
// still counts it, so the caller's rollback really rolls back.
TEST(HandlerFailureTest, ACommitRefusedByADeferredForeignKeyKeepsTheTransaction)
{
    dbtest::SqliteFixture f;
    TDatabaseHandler &h = *f.handler;
    h.ExecSQL(QStringLiteral("PRAGMA foreign_keys=ON"));
    h.ExecSQL(QStringLiteral("CREATE TABLE P (ID INTEGER PRIMARY KEY)"));
    h.ExecSQL(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, P INTEGER REFERENCES P(ID) "
                             "DEFERRABLE INITIALLY DEFERRED)"));
    h.BeginTransaction();
    h.ExecSQL(QStringLiteral("INSERT INTO T (P) VALUES (99)"));
    EXPECT_THROW(h.CommitTransaction(), EDatabaseEngineException);
    EXPECT_EQ(h.TransactionDepth(), 1);
    EXPECT_TRUE(h.IsInTransaction());
    h.RollbackTransaction();
    EXPECT_EQ(h.TransactionDepth(), 0);
    EXPECT_FALSE(h.IsInTransaction());
    EXPECT_EQ(rowCount(h), 0);
}

// Disconnecting ends the engine's transaction without committing it; the callers' levels
// stay, and the outermost commit reports that nothing was committed.
TEST(HandlerFailureTest, DisconnectingInsideATransactionMakesTheOuterCommitFail)
{
    dbtest::SqliteFixture f;
    TDatabaseHandler &h = *f.handler;
    h.ExecSQL(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, V)"));
    h.BeginTransaction();
    h.ExecSQL(QStringLiteral("INSERT INTO T (V) VALUES ('lost')"));
    h.SetConnected(false);
    EXPECT_EQ(h.TransactionDepth(), 1);
    h.SetConnected(true);
    EXPECT_THROW(h.CommitTransaction(), EDatabaseHandlerException);
    EXPECT_EQ(h.TransactionDepth(), 0);
    EXPECT_EQ(rowCount(h), 0);
}

// The compaction's own error is raised, also when connecting again fails afterwards; the
// failed reconnect is logged.
TEST(HandlerFailureTest, AFailedReconnectAfterAFailedCompactionKeepsTheFirstError)
{
    dbtest::RecordingFixture f(dctAccessMdb, llSQL);
    f.recording->FailOn(QStringLiteral("Compact"), QStringLiteral("file is locked"));
    f.recording->FailOpen(1, QStringLiteral("server went away"));
    f.log.clear();
    try {
        f.handler->ShrinkDatabase();
        ADD_FAILURE() << "ShrinkDatabase did not raise";
    } catch (const EDatabaseEngineException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("file is locked"));
    }
    EXPECT_TRUE(f.log.filter(QStringLiteral("server went away")).size() == 1)
        << f.log.join(QLatin1Char('\n')).toStdString();
}

// A failure of a Calc reader is logged once: a failing statement by the open, a value the
// reader cannot convert by the reader.
TEST(HandlerFailureTest, CalcFailuresAreLoggedOnce)
{
    struct Case
    {
        const char *name;
        std::function<void(TDatabaseHandler &)> call;
    };
    const Case cases[] = {
        { "CalcSQL statement",
            [](TDatabaseHandler &h) { h.CalcSQL(QStringLiteral("SELECT nope")); } },
        { "CalcInt32 statement",
            [](TDatabaseHandler &h) { h.CalcInt32(QStringLiteral("SELECT nope"), 0); } },
        { "CalcInt32 text",
            [](TDatabaseHandler &h) { h.CalcInt32(QStringLiteral("SELECT 'abc'"), 0); } },
        { "CalcInt32 beyond 32 bits",
            [](TDatabaseHandler &h) { h.CalcInt32(QStringLiteral("SELECT 5000000000"), 0); } },
        { "CalcInt64 text",
            [](TDatabaseHandler &h) { h.CalcInt64(QStringLiteral("SELECT 'abc'"), 0); } },
    };
    for (const Case &c : cases) {
        dbtest::SqliteFixture f(dtfString, guiString, llSQL);
        f.log.clear();
        EXPECT_THROW(c.call(*f.handler), EDatabaseEngineException) << c.name;
        EXPECT_EQ(f.log.filter(QStringLiteral(" -> ")).size(), 1)
            << c.name << ":\n"
            << f.log.join(QLatin1Char('\n')).toStdString();
        // The query went back to the pool.
        EXPECT_EQ(f.handler->CalcInt32(QStringLiteral("SELECT 7"), 0), 7) << c.name;
    }
}

} // namespace
