/*
 * Checks the cleanup holder TDoFinally, which frees registered objects and runs registered
 * procedures when its last shared reference goes, and the scope object TDoFinallyRun. Most tests
 * register entries that write to a journal, drop the references and compare the journal's order.
 * The journal is declared outside the scope that releases the holder, because the entries still
 * write to it while they are being destroyed.
 */
#include "db/DoFinally.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace db;

namespace {

// Records its own destruction in a shared journal.
struct Tracked
{
    Tracked(QStringList &journal, QString name)
        : Journal(journal)
        , Name(std::move(name))
    {
    }
    ~Tracked() { Journal << QStringLiteral("free ") + Name; }
    // A reference, so the journal has to outlive the tracked object.
    QStringList &Journal;
    QString Name;
};

// A destructor that is allowed to throw, to show that the remaining entries still run.
struct ThrowingOnFree
{
    explicit ThrowingOnFree(QStringList &journal)
        : Journal(journal)
    {
    }
    // Destructors are noexcept by default; without noexcept(false) the throw would end the program
    // before the holder could catch it.
    ~ThrowingOnFree() noexcept(false)
    {
        Journal << QStringLiteral("throwing free");
        throw std::runtime_error("free failed");
    }
    QStringList &Journal;
};

// Global because a Qt message handler is a plain function pointer and cannot capture a local list.
QStringList capturedDebug;

void captureDebug(QtMsgType, const QMessageLogContext &, const QString &text)
{
    capturedDebug << text;
}

} // namespace

TEST(DoFinallyTest, FreesAndRunsInRegistrationOrderWhenLastReferenceGoes)
{
    QStringList journal;
    IDoFinally finally = std::make_shared<TDoFinally>();
    Tracked *first = finally->Add(new Tracked(journal, QStringLiteral("first")));
    EXPECT_EQ(first->Name, QStringLiteral("first")) << "Add returns the object";
    finally->Add([&journal] { journal << QStringLiteral("procedure"); });
    finally->Add(new Tracked(journal, QStringLiteral("second")));

    // With two references held, the first reset must run nothing and the second must run
    // everything.
    IDoFinally second = finally;
    finally.reset();
    EXPECT_TRUE(journal.isEmpty()) << "another reference keeps everything alive";
    second.reset();
    EXPECT_EQ(journal, QStringList({ "free first", "procedure", "free second" }));
}

TEST(DoFinallyTest, TrackCreatesTheHolderOnce)
{
    QStringList journal;
    {
        // Starts empty: the first Track call has to create the holder, and the later ones must add
        // to that same holder. The use count of 1 shows that Track keeps no reference of its own,
        // so the end of this block is the last release.
        IDoFinally finally;
        Tracked *a = TDoFinally::Track(finally, new Tracked(journal, QStringLiteral("a")));
        ASSERT_TRUE(finally);
        TDoFinally *holder = finally.get();
        TDoFinally::Track(finally, new Tracked(journal, QStringLiteral("b")));
        TDoFinally::Track(finally, new Tracked(journal, QStringLiteral("c")));
        EXPECT_EQ(finally.get(), holder);
        EXPECT_EQ(finally.use_count(), 1);
        EXPECT_EQ(a->Name, QStringLiteral("a"));
        EXPECT_TRUE(journal.isEmpty());
    }
    EXPECT_EQ(journal, QStringList({ "free a", "free b", "free c" }));
}

TEST(DoFinallyTest, FailuresAreLoggedAndTheRestStillRuns)
{
    capturedDebug.clear();
    // Installed before the holder is released, since failures are logged during its destruction,
    // and restored after the block so that later tests log as usual.
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    QStringList journal;
    {
        IDoFinally finally = std::make_shared<TDoFinally>();
        finally->Add(new Tracked(journal, QStringLiteral("1")));
        finally->Add([] { throw std::runtime_error("boom in procedure"); });
        finally->Add(new ThrowingOnFree(journal));
        finally->Add([&journal] { journal << QStringLiteral("last procedure"); });
        finally->Add(new Tracked(journal, QStringLiteral("2")));
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(journal, QStringList({ "free 1", "throwing free", "last procedure", "free 2" }));
    // Two of the five entries throw, so two messages are expected. ASSERT stops here on another
    // count, which keeps the indexing below within the list.
    ASSERT_EQ(capturedDebug.size(), 2) << capturedDebug.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(capturedDebug[0].contains(QStringLiteral(" # boom in procedure")));
    EXPECT_TRUE(capturedDebug[1].contains(QStringLiteral(" # free failed")));
}

TEST(DoFinallyTest, LastReleaseOnAnotherThreadRunsThere)
{
    std::thread::id ranOn;
    IDoFinally finally = std::make_shared<TDoFinally>();
    finally->Add([&ranOn] { ranOn = std::this_thread::get_id(); });
    // The move leaves the worker with the sole reference, so its reset is the last release. The
    // lambda is mutable because reset changes the captured pointer.
    std::thread worker([f = std::move(finally)]() mutable { f.reset(); });
    // Read before join, after which the thread object no longer has the worker's id.
    const std::thread::id workerId = worker.get_id();
    worker.join();
    EXPECT_EQ(ranOn, workerId);
}

TEST(DoFinallyTest, RunObjectCallsItsProcedureOnce)
{
    int calls = 0;
    {
        TDoFinallyRun run([&calls] { ++calls; });
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(calls, 1);
    // An empty std::function throws when called, so the run object has to check for one before it
    // calls.
    EXPECT_NO_THROW({ TDoFinallyRun empty { std::function<void()>() }; });
}
