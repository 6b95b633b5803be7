/*
 * Runs the statement cache of a sync context against a real SQLite file in a temporary folder. The
 * fixture opens a database holding the values 1, 2 and 3, and a small derived context supplies the
 * SQL and counts how often a statement has to be built. The tests work with raw statement pointers
 * owned by the context's caches, so such a pointer is good only until its cache is cleared or the
 * context is reset. Closing or freeing the database leaves the statement objects alive but
 * detached, and stepping them then throws.
 */
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncOtherContext.h"

#include "platform/rtl/Exception.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace synchronisation;

namespace {

// A device context that knows one select (number 1) and one insert (number 2).
class TTestOtherContext : public TSyncOtherContext
{
public:
    // Goes up on each CreateQuery call, even one that returns null, so an unchanged count proves a
    // cache hit.
    int FCreated = 0;
    std::int64_t GetID(TDataInfo *, const QUuid &) override { return 0; }

protected:
    std::unique_ptr<TSQLite3Statement> CreateQuery(
        std::int32_t TypeID, db::TDatabaseAction Action) override
    {
        ++FCreated;
        if (TypeID == 1 && Action == db::dbaSelect)
            return Prepare(QStringLiteral("SELECT x FROM v WHERE x > ?1 ORDER BY x"));
        if (TypeID == 2 && Action == db::dbaInsert)
            return Prepare(QStringLiteral("INSERT INTO v (x) VALUES (?1)"));
        // GetQuery turns this null into the "returned Nil!" exception.
        return nullptr;
    }
};

// Leaves CreateQuery and both QueryID overloads as inherited, so calling them reaches the "not
// implemented" errors.
class TPlainContext : public TSyncOtherContext
{
public:
    std::int64_t GetID(TDataInfo *, const QUuid &) override { return 0; }
};

class SyncDataContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        context = std::make_unique<TTestOtherContext>();
        context->FDatabase->Open(dir.filePath(QStringLiteral("AppData.db3")));
        context->FDatabase->Execute(
            QStringLiteral("CREATE TABLE v (x INTEGER); INSERT INTO v VALUES (1), (2), (3);"));
    }
    // Declared before the context and so destroyed after it: the database is let go before its
    // folder is deleted.
    QTemporaryDir dir;
    std::unique_ptr<TTestOtherContext> context;
};

} // namespace

TEST_F(SyncDataContextTest, CachedStatementIsResetWithItsBindingsKept)
{
    TSQLite3Statement *select = context->GetQuery(1, db::dbaSelect);
    select->BindInt32(1, 1);
    ASSERT_TRUE(select->NextRow());
    // With x > 1 the ordered rows are 2 and 3, so the first is 2.
    EXPECT_EQ(select->ColumnAsInt32(0), 2);
    // This lookup does the rewinding. Without it the next row would be 3; with the binding lost
    // there would be no row at all.
    EXPECT_EQ(context->GetQuery(1, db::dbaSelect), select);
    // Rewound, still bound to 1.
    ASSERT_TRUE(select->NextRow());
    EXPECT_EQ(select->ColumnAsInt32(0), 2);
    EXPECT_EQ(context->FCreated, 1);

    // Frees the cached statement, so select must not be used from here on.
    context->ClearAllQueryCaches();
    TSQLite3Statement *again = context->GetQuery(1, db::dbaSelect);
    // The count is compared rather than the pointers, because a new statement may land at the
    // freed address.
    EXPECT_EQ(context->FCreated, 2);
    // A new statement carries no bindings: NULL compares to nothing.
    EXPECT_FALSE(again->NextRow());
}

TEST_F(SyncDataContextTest, MissingStatementsAndMissingFactory)
{
    struct Case
    {
        // Kept as int so the table can also hold 7, which the message reports as dbaSelect.
        int action;
        const char *message;
    };
    const Case cases[] = {
        { db::dbaSelect, "TTestOtherContext.CreateQuery(5, dbaSelect) returned Nil!" },
        { db::dbaInsert, "TTestOtherContext.CreateQuery(5, dbaInsert) returned Nil!" },
        { db::dbaUpdate, "TTestOtherContext.CreateQuery(5, dbaUpdate) returned Nil!" },
        { db::dbaRemove, "TTestOtherContext.CreateQuery(5, dbaRemove) returned Nil!" },
        { 7, "TTestOtherContext.CreateQuery(5, dbaSelect) returned Nil!" },
    };
    for (const Case &c : cases) {
        try {
            context->GetQuery(5, db::TDatabaseAction(c.action));
            ADD_FAILURE() << c.message;
        } catch (const platform::rtl::Exception &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
    }
    TPlainContext plain;
    // Turns the exception into a comparable string. Both returns must have the same type, since
    // the lambda declares none.
    const auto messageOf = [](auto call) {
        try {
            call();
        } catch (const platform::rtl::Exception &e) {
            return e.Message();
        }
        return QStringLiteral("<no exception>");
    };
    EXPECT_EQ(messageOf([&] { plain.GetQuery(1, db::dbaSelect); }),
        QStringLiteral("TPlainContext.CreateQuery(..) not implemented!"));
    EXPECT_EQ(messageOf([&] { plain.QueryID(1, QStringLiteral("x"), QString(), true); }),
        QStringLiteral("TPlainContext.QueryID(string) not implemented!"));
    EXPECT_EQ(messageOf([&] { plain.QueryID(1, QUuid(), QString(), true); }),
        QStringLiteral("TPlainContext.QueryID(TGUID) not implemented!"));
}

TEST_F(SyncDataContextTest, ClosedConnectionWithCachedStatementsThenUsedAndFreed)
{
    TSQLite3Statement *select = context->GetQuery(1, db::dbaSelect);
    TSQLite3Statement *insert = context->GetQuery(2, db::dbaInsert);
    select->BindInt32(1, 0);
    ASSERT_TRUE(select->NextRow());
    // Closes while select still stands on a row and insert has never run; both must report the
    // same error.
    context->FDatabase->Close();
    for (TSQLite3Statement *statement : { select, insert }) {
        try {
            statement->Step();
            ADD_FAILURE() << "no exception";
        } catch (const ESQLite3Error &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("SQLite3 error: database is not connected."));
        }
    }
    // Handed out again from the cache, still detached.
    EXPECT_THROW(context->GetQuery(1, db::dbaSelect), ESQLite3Error);
    // Freeing the cache and the context frees each statement once.
    context->ClearQueryCache(db::dbaInsert);
    context.reset();
}

TEST_F(SyncDataContextTest, ConnectionFreedBeforeItsStatements)
{
    // The second pass has an observer that raises while the connection closes.
    for (const bool raisingObserver : { false, true }) {
        SCOPED_TRACE(raisingObserver ? "raising observer" : "quiet close");
        // The first pass uses the context from SetUp. The second builds its own, and table v is
        // already in the file.
        if (!context) {
            context = std::make_unique<TTestOtherContext>();
            context->FDatabase->Open(dir.filePath(QStringLiteral("AppData.db3")));
        }
        // Added after Open, so the observer first throws while the database is being destroyed;
        // that error must not escape from the reset below.
        if (raisingObserver)
            context->FDatabase->AddObserver([](TSQLite3Database *, TSQLite3ConnectionState) {
                throw platform::rtl::EConvertError(QStringLiteral("observer"));
            });
        TSQLite3Statement *select = context->GetQuery(1, db::dbaSelect);
        TSQLite3Statement *insert = context->GetQuery(2, db::dbaInsert);
        select->BindInt32(1, 1);
        ASSERT_TRUE(select->NextRow());
        // The connection goes first: both cached statements are detached from it, and every
        // use tells so instead of reaching the freed engine handle.
        context->FDatabase.reset();
        for (TSQLite3Statement *statement : { select, insert }) {
            EXPECT_EQ(statement->OwnerDatabase(), nullptr);
            try {
                statement->Step();
                ADD_FAILURE() << "a detached statement stepped";
            } catch (const ESQLite3Error &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("SQLite3 error: database is not connected."));
            }
        }
        // The statements are freed afterwards with the caches.
        context.reset();
    }
}
