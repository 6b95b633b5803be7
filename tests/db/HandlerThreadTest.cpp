#include "DbTestSupport.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace db;

namespace {

// Two threads share one handler: each writes its own rows with ExecSQL and reads each row
// back at once with OpenSQL. Every read must see exactly the row that thread wrote.
TEST(HandlerThreadTest, TwoThreadsShareOneHandlerWithoutMixingResults)
{
    constexpr int Rounds = 10000;
    dbtest::SqliteFixture f;
    TDatabaseHandler &h = *f.handler;
    // Durability is not what this test is about; the rounds should not wait for the disk.
    h.ExecSQL(QStringLiteral("PRAGMA synchronous=OFF"));
    h.ExecSQL(QStringLiteral("CREATE TABLE W (ID INTEGER PRIMARY KEY, Thread INTEGER, Round "
                             "INTEGER, Text TEXT)"));
    std::atomic<int> failures { 0 };
    std::atomic<int> mixed { 0 };
    auto work = [&](int thread) {
        for (int round = 0; round < Rounds; ++round) {
            try {
                const QString text = QStringLiteral("t%1-r%2").arg(thread).arg(round);
                const int64_t id = h.ExecSQL(
                    QStringLiteral("INSERT INTO W (Thread, Round, Text) VALUES (:p1, :p2, :p3)"),
                    { thread, round, text }, erInsertedID);
                TDatabaseQuery *q = h.OpenSQL(QStringLiteral("SELECT Thread, Round, Text FROM W "
                                                             "WHERE ID = :p1"),
                    { qlonglong(id) });
                if (q->FieldAsInt32(0, -1) != thread || q->FieldAsInt32(1, -1) != round
                    || q->FieldAsString(2, QString()) != text)
                    ++mixed;
                q->Close();
            } catch (const std::exception &e) {
                if (++failures == 1)
                    ADD_FAILURE() << "thread " << thread << " round " << round << ": " << e.what();
            }
        }
    };
    std::thread a(work, 1);
    std::thread b(work, 2);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(h.CalcInt32(QStringLiteral("SELECT count(*) FROM W"), -1), 2 * Rounds);
    EXPECT_EQ(
        h.CalcInt32(QStringLiteral("SELECT count(DISTINCT Thread || '-' || Round) FROM W"), -1),
        2 * Rounds);
    // Both threads together never held more queries than they had open at once.
    EXPECT_LE(h.QueryPoolCount(), 4);
}

// Two threads take queries straight from the pool, open, read and close them: the pool's
// bookkeeping (reservation, close time) is read and written under the handler's lock only,
// so no query is handed to both threads at once.
TEST(HandlerThreadTest, TwoThreadsTakeQueriesFromThePoolDirectly)
{
    constexpr int Rounds = 5000;
    dbtest::SqliteFixture f;
    TDatabaseHandler &h = *f.handler;
    std::atomic<int> failures { 0 };
    std::atomic<int> mixed { 0 };
    auto work = [&](int thread) {
        for (int round = 0; round < Rounds; ++round) {
            try {
                // Two texts per thread, so queries are reused for the same and for other texts.
                TDatabaseQuery *q
                    = h.GetQuery(round % 2 == 0 ? QStringLiteral("SELECT :p1 * 1000000 + :p2")
                                                : QStringLiteral("SELECT 0 + :p1 * 1000000 + :p2"),
                        pbByNumber);
                q->SetParamInt32(0, thread);
                q->SetParamInt32(1, round);
                q->Open();
                if (q->FieldAsInt64(0, -1) != int64_t(thread) * 1000000 + round)
                    ++mixed;
                q->Close();
            } catch (const std::exception &e) {
                if (++failures == 1)
                    ADD_FAILURE() << "thread " << thread << " round " << round << ": " << e.what();
            }
        }
    };
    std::thread a(work, 1);
    std::thread b(work, 2);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_LE(h.QueryPoolCount(), 4);
}

// The connection takes no lock of its own: every call that reaches it waits while another
// thread holds the handler's statement lock (as a running statement or a streaming cursor
// does), and goes on once the lock is given back.
TEST(HandlerThreadTest, CallsThatReachTheConnectionWaitForTheStatementLock)
{
    dbtest::SqliteFixture f;
    TDatabaseHandler &h = *f.handler;
    h.ExecSQL(QStringLiteral("CREATE TABLE L (ID INTEGER PRIMARY KEY, Text TEXT)"));
    struct Case
    {
        const char *name;
        std::function<void()> call;
    };
    const Case cases[] = {
        { "BeginTransaction", [&] { h.BeginTransaction(); } },
        { "CommitTransaction", [&] { h.CommitTransaction(); } },
        { "IsInTransaction", [&] { (void)h.IsInTransaction(); } },
        { "ExecSQL", [&] { h.ExecSQL(QStringLiteral("INSERT INTO L (Text) VALUES ('a')")); } },
        { "Insert",
            [&] {
                TDatabaseValues values;
                values.Add(QStringLiteral("Text"), QStringLiteral("b"));
                h.Insert(QStringLiteral("L"), values);
            } },
        { "GetTableNames", [&] { (void)h.GetTableNames(false); } },
    };
    for (const Case &c : cases) {
        std::atomic<bool> done { false };
        std::unique_lock held(h.Lock());
        std::thread other([&] {
            try {
                c.call();
            } catch (const std::exception &e) {
                ADD_FAILURE() << c.name << ": " << e.what();
            }
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(done.load()) << c.name << " reached the connection past the lock";
        held.unlock();
        other.join();
        EXPECT_TRUE(done.load()) << c.name;
    }
    EXPECT_FALSE(h.IsInTransaction());
    EXPECT_EQ(h.CalcInt32(QStringLiteral("SELECT count(*) FROM L"), -1), 2);
}

} // namespace
