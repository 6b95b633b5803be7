/*
 * Checks how a database handler nests transactions, reports sizes, shrinks, repairs and lists
 * connected computers. Many tests run on a recording connection: scripted results go in first, the
 * handler is called, and the recorded trace is compared in full, so an extra or reordered call
 * also fails. Tests that need real rows or a real file use SQLite instead. Both transaction tests
 * drive one shared table of scripts through the same step runner, once for the calls sent and once
 * for the rows that survive.
 */
#include "DbTestSupport.h"

#include "db/BaseUtils.h"
#include "db/DatabaseHandler.h"

#include "platform/rtl/Exception.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace db;

namespace {

// One transaction script: B = begin, C = commit, R = rollback; after each B a row is
// inserted. `throwsAt` is the step that must raise (-1: none).
struct TransactionCase
{
    const char *steps;
    QStringList connectionCalls;
    // Counted from 0 over the characters of `steps`: in BBRC, 3 is the final C.
    int throwsAt;
    // Checked only by the SQLite test; the recording test passes an insert that does nothing.
    int rowsKept;
};

// An inner rollback dooms the outer level. In BBRC the second B opens no new transaction, R gives
// up the inner level, and the C that closes the outer one raises, leaving a single Rollback in the
// trace. Closing with R instead, as in BBRR, raises nothing. BBRCBC goes on after the raise: the
// next B starts a fresh transaction, so of three inserted rows only the last is kept. A C with no
// open transaction is still passed to the connection.
const TransactionCase transactionCases[] = {
    { "BBCC", { "StartTransaction", "Commit" }, -1, 2 },
    { "BBRC", { "StartTransaction", "Rollback" }, 3, 0 },
    { "BBCR", { "StartTransaction", "Rollback" }, -1, 0 },
    { "BBRR", { "StartTransaction", "Rollback" }, -1, 0 },
    { "BRC", { "StartTransaction", "Rollback", "Commit" }, -1, 0 },
    { "C", { "Commit" }, -1, 0 },
    { "BBRCBC", { "StartTransaction", "Rollback", "StartTransaction", "Commit" }, 3, 1 },
};

void runSteps(TDatabaseHandler &h, const TransactionCase &c, const std::function<void()> &insert)
{
    const QString steps = QLatin1String(c.steps);
    for (int i = 0; i < steps.size(); ++i) {
        const bool mustThrow = i == c.throwsAt;
        // The catch is inside the loop so that a script continues after an expected raise; BBRCBC
        // has two more steps after its step 3. Exceptions of unrelated types are not caught here
        // and fail the test.
        try {
            switch (steps[i].toLatin1()) {
            case 'B':
                h.BeginTransaction();
                insert();
                break;
            case 'C':
                h.CommitTransaction();
                break;
            default:
                h.RollbackTransaction();
                break;
            }
            EXPECT_FALSE(mustThrow) << c.steps << " step " << i << " did not raise";
        } catch (const EDatabaseHandlerException &e) {
            EXPECT_TRUE(mustThrow) << c.steps << " step " << i << ": " << e.what();
        }
    }
    // The depth must be back at 0 even after a commit that raised, and must not drop below 0 for
    // the surplus C in BRC or the lone C.
    EXPECT_EQ(h.TransactionDepth(), 0) << c.steps;
}

TEST(TransactionTest, NestedLevelsReachTheConnectionOnlyAtTheOutermostLevel)
{
    for (const TransactionCase &c : transactionCases) {
        // A new fixture for each case keeps calls of one script out of the next one's trace.
        dbtest::RecordingFixture f(dctSqlServer);
        runSteps(*f.handler, c, [] {});
        EXPECT_EQ(f.recording->Trace(), c.connectionCalls) << c.steps;
        EXPECT_FALSE(f.handler->IsInTransaction()) << c.steps;
    }
}

TEST(TransactionTest, AnInnerRollbackUndoesTheWholeTransaction)
{
    for (const TransactionCase &c : transactionCases) {
        dbtest::SqliteFixture f;
        // Created before the first step, outside the script's transaction, so that a rollback
        // removes the rows but leaves the table to be counted.
        f.handler->ExecSQL(QStringLiteral("CREATE TABLE X (V)"));
        runSteps(*f.handler, c,
            [&] { f.handler->ExecSQL(QStringLiteral("INSERT INTO X (V) VALUES (1)")); });
        EXPECT_EQ(f.handler->CalcInt32(QStringLiteral("SELECT count(*) FROM X"), -1), c.rowsKept)
            << c.steps;
        EXPECT_FALSE(f.handler->IsInTransaction()) << c.steps;
    }
}

TEST(MaintenanceTest, SqlServerSizesComeFromSpSpaceused)
{
    struct Case
    {
        const char *size;
        const char *unallocated;
        int64_t bytes;
        int64_t unused;
    };
    // Sizes are text in units of 1048576 bytes: 12.50 MB gives 12.5 * 1048576 = 13107200. A comma
    // separates thousands, so 1,024.00 MB is 1073741824. Text without a number, or empty text,
    // counts as 0.
    const Case cases[] = { { "12.50 MB", "1.00 MB", 13107200, 1048576 },
        { "1,024.00 MB", "", 1073741824LL, 0 }, { "n/a", "0.5 MB", 0, 524288 } };
    for (const Case &c : cases) {
        dbtest::RecordingFixture f(dctSqlServer);
        const TScriptedResult result = TScriptedResult::Table(
            { QStringLiteral("database_name"), QStringLiteral("database_size"),
                QStringLiteral("unallocated space") },
            { { QStringLiteral("Zok"), QLatin1String(c.size), QLatin1String(c.unallocated) } });
        f.recording->On(QStringLiteral("sp_spaceused"), result);
        EXPECT_EQ(f.handler->DatabaseSize(), c.bytes) << c.size;
        EXPECT_EQ(f.handler->DatabaseSizeUnused(), c.unused) << c.unallocated;
    }
}

TEST(MaintenanceTest, ServerSizeStatementsPerEngine)
{
    {
        dbtest::RecordingFixture f(dctMySql);
        const QString size = QStringLiteral("SELECT sum(data_length + index_length) FROM "
                                            "information_schema.TABLES WHERE table_schema = "
                                            "DATABASE()");
        f.recording->OnScalar(size, qlonglong(4096));
        // A NULL sum, which SQL gives when there are no rows to add, must be read as 0 unused
        // bytes.
        f.recording->OnScalar(QStringLiteral("SELECT sum(data_free) FROM information_schema.TABLES "
                                             "WHERE table_schema = DATABASE()"),
            QVariant(), ftLargeint);
        EXPECT_EQ(f.handler->DatabaseSize(), 4096);
        EXPECT_EQ(f.handler->DatabaseSizeUnused(), 0);
        EXPECT_EQ(f.recording->Executed(),
            (QStringList { QStringLiteral("SELECT sum(data_length + index_length) FROM "
                                          "information_schema.TABLES WHERE table_schema = "
                                          "DATABASE()"),
                QStringLiteral("SELECT sum(data_free) FROM information_schema.TABLES "
                               "WHERE table_schema = DATABASE()") }));
    }
    {
        dbtest::RecordingFixture f(dctOracle);
        f.recording->OnScalar(
            QStringLiteral("SELECT SUM(bytes) FROM dba_data_files"), qlonglong(1000));
        f.recording->OnScalar(
            QStringLiteral("SELECT SUM(bytes) FROM dba_segments"), qlonglong(600));
        // Oracle's unused size is the difference of the two sums: 1000 bytes of data files less
        // 600 of segments leaves 400.
        EXPECT_EQ(f.handler->DatabaseSize(), 1000);
        EXPECT_EQ(f.handler->DatabaseSizeUnused(), 400);
    }
    {
        dbtest::RecordingFixture f(dctAccessMdb);
        // The Access size request raises an operating system error here, while the unused size
        // answers 0 without raising.
        EXPECT_THROW(f.handler->DatabaseSize(), platform::rtl::EOSError);
        EXPECT_EQ(f.handler->DatabaseSizeUnused(), 0);
    }
}

TEST(MaintenanceTest, SqliteFileSizeIsReadInFullBeyondTwoGigabytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.db3"));
    {
        auto h = TDatabaseHandler::FromFile(dftSqlite, path);
        h->ExecSQL(QStringLiteral("CREATE TABLE T (A)"));
        EXPECT_EQ(h->DatabaseSize(), QFileInfo(path).size());
        EXPECT_EQ(h->DatabaseSizeUnused(), 0);
    }
    QFile file(path);
    // 3 GiB is 3221225472 bytes, above the signed 32-bit limit of 2147483647; cut to 32 bits it
    // would come out as -1073741824. If the file cannot be grown the test stops, as the comparison
    // below would mean nothing.
    ASSERT_TRUE(file.resize(3LL * 1024 * 1024 * 1024));
    auto h = TDatabaseHandler::FromFile(dftSqlite, path);
    EXPECT_EQ(h->DatabaseSize(), 3LL * 1024 * 1024 * 1024);
}

TEST(MaintenanceTest, ShrinkAndRepairPerSettingsType)
{
    struct Case
    {
        TDatabaseConfigType type;
        bool canShrink;
        bool canRepair;
        // The complete trace expected from the call; an empty list means that nothing may reach
        // the connection.
        QStringList shrink;
        QStringList repair;
    };
    // The two flags do not gate the calls: dctMySql reports that it cannot shrink, yet
    // ShrinkDatabase still sends OPTIMIZE TABLE. Where an engine has no such operation, the call
    // returns without raising. Access closes the connection around the file operation and opens it
    // again.
    const Case cases[] = {
        { dctAccessAccdb, true, true, { "Close", "Compact: /data/db.file", "Open" },
            { "Close", "Repair: /data/db.file", "Open" } },
        { dctSqlServer, true, true, { "Execute: DBCC SHRINKDATABASE ([Zok])" },
            { "Execute: Alter Database [Zok] SET SINGLE_USER WITH ROLLBACK IMMEDIATE; DBCC CHECKDB "
              "([Zok], repair_rebuild); Alter Database [Zok] SET MULTI_USER;" } },
        { dctAccessMdb, true, true, { "Close", "Compact: /data/db.file", "Open" },
            { "Close", "Repair: /data/db.file", "Open" } },
        { dctSqlite, true, false, { "Execute: VACUUM" }, {} },
        { dctMySql, false, false, { "Execute: OPTIMIZE TABLE `a`,`b``c`" }, {} },
        { dctSqlServerNoMaintenance, false, false, {}, {} },
        { dctOracle, false, false, {}, {} },
        { dctMySqlShrinkable, true, false, { "Execute: OPTIMIZE TABLE `a`,`b``c`" }, {} },
    };
    for (const Case &c : cases) {
        dbtest::RecordingFixture f(c.type);
        // The backtick in the second name checks quoting: b`c has to appear as `b``c` in the MySQL
        // statement.
        f.recording->SetTables({ QStringLiteral("a"), QStringLiteral("b`c") });
        EXPECT_EQ(f.handler->CanShrinkDatabase(), c.canShrink) << int(c.type);
        EXPECT_EQ(f.handler->CanRepairDatabase(), c.canRepair) << int(c.type);
        f.handler->ShrinkDatabase();
        EXPECT_EQ(f.recording->Trace(), c.shrink) << int(c.type);
        // Without this the shrink calls would still stand at the front of the repair trace.
        f.recording->ClearCalls();
        f.handler->RepairDatabase();
        EXPECT_EQ(f.recording->Trace(), c.repair) << int(c.type);
        EXPECT_TRUE(f.handler->Connected()) << int(c.type);
    }
}

TEST(MaintenanceTest, AccessMaintenanceRestoresTheConnectedState)
{
    {
        dbtest::RecordingFixture f(dctAccessMdb);
        f.handler->SetConnected(false);
        // Drops whatever was recorded while disconnecting, so the trace holds the compaction
        // alone: a handler that was closed is neither closed again nor opened afterwards.
        f.recording->ClearCalls();
        f.handler->ShrinkDatabase();
        EXPECT_EQ(f.recording->Trace(), QStringList { QStringLiteral("Compact: /data/db.file") });
        EXPECT_FALSE(f.handler->Connected());
    }
    dbtest::RecordingFixture f(dctAccessMdb);
    // The failing step still appears in the trace, and Open must follow it: the connection is
    // restored before the exception reaches the caller.
    f.recording->FailOn(QStringLiteral("Compact"), QStringLiteral("file is locked"));
    EXPECT_THROW(f.handler->ShrinkDatabase(), EDatabaseEngineException);
    EXPECT_TRUE(f.handler->Connected());
    EXPECT_EQ(f.recording->Trace(),
        (QStringList { QStringLiteral("Close"), QStringLiteral("Compact: /data/db.file"),
            QStringLiteral("Open") }));
}

TEST(MaintenanceTest, ConnectedComputers)
{
    {
        dbtest::SqliteFixture f;
        EXPECT_EQ(f.handler->GetConnectedComputers(), QStringList { ReadComputerName() });
    }
    {
        dbtest::RecordingFixture f(dctOracle);
        EXPECT_TRUE(f.handler->GetConnectedComputers().isEmpty());
    }
    TDatabaseConfigOptions options = TDatabaseConfigOptions::Empty();
    // This name is matched against the ProgramName column, and the configured database Zok against
    // dbname.
    options.ApplicationName = QStringLiteral("Pellix");
    dbtest::RecordingFixture f(TDatabaseConfig::Create(dctSqlServer, options, QStringLiteral("Zok"),
                                   QStringLiteral("srv"), QString(), QString(), true),
        llNone);
    // PC1 is listed once, without its spaces, although two rows carry it in differing case and
    // spacing. PC2 runs another program, PC3 is in another database, and PC5 has NULL in both
    // columns, so these three are left out.
    const TScriptedResult who = TScriptedResult::Table(
        { QStringLiteral("hostname"), QStringLiteral("dbname"), QStringLiteral("ProgramName") },
        { { QStringLiteral(" PC1 "), QStringLiteral("zok"), QStringLiteral("Pellix ") },
            { QStringLiteral("PC1"), QStringLiteral("Zok"), QStringLiteral("pellix") },
            { QStringLiteral("PC2"), QStringLiteral("Zok"), QStringLiteral("Other") },
            { QStringLiteral("PC3"), QStringLiteral("master"), QStringLiteral("Pellix") },
            { QStringLiteral("PC4"), QStringLiteral("Zok"), QStringLiteral("Pellix") },
            { QStringLiteral("PC5"), QVariant(), QVariant() } });
    f.recording->On(QStringLiteral("sp_who2"), who);
    EXPECT_EQ(f.handler->GetConnectedComputers(),
        (QStringList { QStringLiteral("PC1"), QStringLiteral("PC4") }));
}

} // namespace
