/*
 * Drives the TSyncHandler as a transport would: connections are opened, fed and ended from other
 * threads, while questions, joins and log entries reach the main thread only when its events are
 * served. That is why tests call ServeMainUntil before they look at such results. Commands to the
 * app can be read from the link at once, because the helper threads are joined. A connection goes
 * from the question to Answer, then through OnConnection into Joins, and only after that does its
 * data reach a consumer. The handler, the question service and the refusal hook are global and are
 * cleared after each test.
 */
#include "FakeAppFilesSupport.h"
#include "SocketLinkSupport.h"

#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTypes.h"
#include "sync/network/SyncConnection.h"
#include "sync/network/SyncHandler.h"
#include "sync/network/SyncLanIOHandler.h"
#include "sync/network/SyncQuestionService.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

using namespace synchronisation;
using namespace linktest;

namespace {

// The question window as a script: it records what it is asked and answers when told.
class ScriptedQuestions : public ISyncQuestionService
{
public:
    // The handler's callback is kept so that Answer can play the user's click at a moment the test
    // chooses.
    void SetOnAnswer(TOnConnectionAnswer Event) override { OnAnswer = std::move(Event); }
    void Add(const std::shared_ptr<TSyncConnection> &Connection) override
    {
        // The shared pointer keeps a connection alive after the handler has let go of it, so tests
        // can still inspect it.
        Asked.push_back(Connection);
    }
    // The raw pointer is stored for comparison only and is never followed.
    void Rem(TSyncConnection *Connection) override { Removed.push_back(Connection); }
    void Answer(bool Allow, bool Activate = true)
    {
        // A failed assertion leaves only this helper; the calling test goes on. The answer always
        // concerns the connection asked about last.
        ASSERT_FALSE(Asked.empty());
        OnAnswer(Asked.back(), Allow, Activate);
    }

    TOnConnectionAnswer OnAnswer;
    std::vector<std::shared_ptr<TSyncConnection>> Asked;
    std::vector<TSyncConnection *> Removed;
};

std::unique_ptr<platform::rtl::TMemoryStream> Stream(const QByteArray &Bytes)
{
    return std::make_unique<platform::rtl::TMemoryStream>(Bytes);
}

// The handler of the library with a scripted question window; no listener is started.
class SyncHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The service is installed before the handler is created and is removed only after the
        // handler is freed, so the handler lives entirely within the time the service is set.
        Questions = std::make_shared<ScriptedQuestions>();
        SetSyncQuestionService(Questions);
        Handler = CreateSyncHandler();
        // Joins and Logged have no lock. Tests fill and read them on the main thread by serving
        // its events, so a callback from another thread would be a race.
        Handler->OnConnection = [this](const std::shared_ptr<TSyncConnection> &c, bool flag) {
            Joins.push_back({ c, flag });
        };
        Handler->OnLog = [this](TSyncLogLevel level, const QString &caption, const QString &text) {
            Logged << QStringLiteral("%1|%2|%3").arg(int(level)).arg(caption, text);
        };
    }
    void TearDown() override
    {
        FreeSyncHandler();
        SetSyncQuestionService(nullptr);
        // The hook is static and would otherwise refuse connections in the tests that follow.
        TSyncHandler::SetRefuseConnections({});
    }

    // An app connecting on a thread of its own, as the transport does.
    std::shared_ptr<SocketLink> Open(const void *Key, std::int32_t Features = 6,
        const QByteArray &OpeningData = Opening("Tablet", 0, true, 6))
    {
        auto link = std::make_shared<SocketLink>();
        // ConnectionOpened reads the opening from the link, so the bytes must be there first.
        link->Write(OpeningData);
        (void)Features;
        // Joining at once means the opening has been handled when Open returns. What was queued to
        // the main thread is still pending then, as this thread has served no events.
        std::thread([=, this] { Handler->ConnectionOpened(Key, link); }).join();
        return link;
    }

    std::shared_ptr<ScriptedQuestions> Questions;
    TSyncHandler *Handler = nullptr;
    std::vector<std::pair<std::shared_ptr<TSyncConnection>, bool>> Joins;
    QStringList Logged;
    // Only the addresses serve as keys. They differ although both values are 0.
    const int KeyA = 0;
    const int KeyB = 0;
};

} // namespace

TEST_F(SyncHandlerTest, BeforeTheGrantTheAppGetsOnlyAskingUserAndItsDataIsDropped)
{
    auto link = Open(&KeyA);
    // The question travels through the main thread's queue, so it appears only while events are
    // served.
    ASSERT_TRUE(ServeMainUntil([&] { return Questions->Asked.size() == 1; }));
    EXPECT_EQ(link->Commands(), std::vector<std::uint8_t> { 11 });
    std::shared_ptr<TSyncConnection> connection = Questions->Asked.front();
    EXPECT_EQ(connection->Authorisation(), syncAuthAsking);

    // Data of an app that was not granted never reaches a consumer.
    std::mutex lock;
    QList<QByteArray> delivered;
    // The consumer is called off the main thread, hence the lock around the list and the copy
    // taken by deliveredNow.
    connection->SetOnData([&](TSyncConnection *, platform::rtl::TMemoryStream *data, bool &) {
        std::lock_guard guard(lock);
        delivered << data->Data();
    });
    auto deliveredNow = [&] {
        std::lock_guard guard(lock);
        return delivered;
    };
    // This arrives while the question is still open and must be discarded, not kept until the
    // grant.
    Handler->ConnectionData(&KeyA, Stream("junk"));

    // The answer is handled within this call, so the command and the join can be checked without
    // serving events.
    Questions->Answer(true, true);
    EXPECT_EQ(link->Commands(), (std::vector<std::uint8_t> { 11, 10 }));
    ASSERT_EQ(Joins.size(), 1u);
    EXPECT_EQ(Joins.front().first, connection);
    EXPECT_TRUE(Joins.front().second);

    Handler->ConnectionData(&KeyA, Stream("data"));
    // Waiting for "data" and then comparing the whole list also shows that "junk" did not slip in
    // ahead of it.
    ASSERT_TRUE(ServeMainUntil([&] { return deliveredNow().contains("data"); }));
    EXPECT_EQ(deliveredNow(), QList<QByteArray> { "data" }) << "only the data after the grant";

    // The end of an authorised connection reaches the window with false.
    std::thread([this] { Handler->ConnectionEnded(&KeyA); }).join();
    // The first entry came from the grant, the second comes from the end.
    ASSERT_TRUE(ServeMainUntil([&] { return Joins.size() == 2; }));
    EXPECT_FALSE(Joins.back().second);
    EXPECT_FALSE(connection->IsConnected());
    EXPECT_EQ(Handler->ConnectionCount(), 0);
}

TEST_F(SyncHandlerTest, RefusedWhileARunIsActiveAndWhenTheUserSaysNo)
{
    // While the hook returns true the app gets 12 without a preceding 11: it is turned away before
    // any question is asked.
    TSyncHandler::SetRefuseConnections([] { return true; });
    auto refused = Open(&KeyA);
    EXPECT_EQ(refused->Commands(), std::vector<std::uint8_t> { 12 });
    EXPECT_TRUE(refused->Stopped());
    EXPECT_EQ(Handler->ConnectionCount(), 0);

    TSyncHandler::SetRefuseConnections({});
    // The second app uses the other key and takes the normal path, so its refusal follows the
    // question: 11, then 12.
    auto denied = Open(&KeyB);
    ASSERT_TRUE(ServeMainUntil([&] { return Questions->Asked.size() == 1; }));
    Questions->Answer(false);
    EXPECT_EQ(denied->Commands(), (std::vector<std::uint8_t> { 11, 12 }));
    EXPECT_TRUE(denied->Stopped());
    EXPECT_TRUE(Joins.empty());
    // One more round of events gives a wrongly repeated question the chance to show up before the
    // count is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Questions->Asked.size() == 1) << "the refused app was asked about once only";
}

TEST_F(SyncHandlerTest, AnAppLeavingBeforeTheAnswerIsRemovedFromTheQuestions)
{
    auto link = Open(&KeyA);
    ASSERT_TRUE(ServeMainUntil([&] { return Questions->Asked.size() == 1; }));
    // The app leaves while its question is open. The handler must withdraw the question on the
    // main thread, as the next wait checks.
    std::thread([this] { Handler->ConnectionEnded(&KeyA); }).join();
    ASSERT_TRUE(ServeMainUntil([&] { return Questions->Removed.size() == 1; }));
    // Comparing addresses is meaningful because Asked still owns the connection, so its memory
    // cannot have been reused.
    EXPECT_EQ(Questions->Removed.front(), Questions->Asked.front().get());
    // The user may click just as the app leaves. Such a late answer must neither create a join nor
    // send a command.
    Questions->Answer(true);
    EXPECT_TRUE(Joins.empty()) << "an ended connection is never granted";
    EXPECT_EQ(link->Commands(), std::vector<std::uint8_t> { 11 });
}

TEST_F(SyncHandlerTest, FailedOpeningDataGetsNoQuestion)
{
    // With a bound of 16 bytes, the first text of 17 is one too long. The fields after it are
    // valid, so only the size can cause the failure.
    SetSyncConnectionLimits({ 16, 4 });
    auto link = Open(&KeyA, 6, Text(QByteArray(17, 'x')) + Opening("A", 0, false, 6).mid(7));
    // A question would have been queued by now and would arrive here.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Questions->Asked.empty());
    EXPECT_TRUE(link->Commands().empty());
    EXPECT_TRUE(link->Stopped());
    ASSERT_TRUE(ServeMainUntil([&] {
        // The failure happens on the connecting thread, but its log entry reaches OnLog through
        // the main thread's queue.
        return Logged.filter(QStringLiteral("TSyncHandler.OnTCPState(..) for Connections")).size()
            == 1;
    }));
    // TearDown leaves the limits alone, so the test restores them itself.
    SetSyncConnectionLimits({});
}

TEST_F(SyncHandlerTest, CommandsFromTheApp)
{
    auto link = Open(&KeyA);
    ASSERT_TRUE(ServeMainUntil([&] { return Questions->Asked.size() == 1; }));
    // An unknown command is only a warning: it is logged with an empty text and the connection
    // goes on.
    std::thread([this] { Handler->ConnectionCommand(&KeyA, 7); }).join();
    ASSERT_TRUE(ServeMainUntil([&] {
        return Logged.contains(
            QStringLiteral("2|TSyncHandler.OnTCPCommand(..): Unknown Command = 7|"));
    }));
    EXPECT_FALSE(link->Stopped());

    const QUuid device = QUuid::createUuid();
    // Command 16 makes the handler read the infos from the link, so they have to be written before
    // the command is reported.
    link->Write(Infos({ { "did", device.toString(QUuid::WithoutBraces).toUtf8() } }));
    std::thread([this] { Handler->ConnectionCommand(&KeyA, 16); }).join();
    // The infos are read within ConnectionCommand, so the id is known as soon as that thread is
    // joined.
    EXPECT_EQ(Questions->Asked.front()->DeviceGuID(), device);

    // A repeated key breaks the stream: the connection ends.
    link->Write(Infos({ { "a", "1" }, { "a", "2" } }));
    // After a failed read it is unknown where the next message starts, so the handler stops the
    // link, unlike after an unknown command.
    std::thread([this] { Handler->ConnectionCommand(&KeyA, 16); }).join();
    EXPECT_TRUE(link->Stopped());
}

TEST_F(SyncHandlerTest, LogLevelsAndExceptionEntries)
{
    // Debug logging is still off, so this entry is dropped; the same level gets through after
    // SetLogDebugLevel(true).
    Handler->Log(syncLogDebug, QStringLiteral("debug"), QStringLiteral("x"));
    for (TSyncLogLevel level : { syncLogCritical, syncLogErrors, syncLogWarnings, syncLogNotes })
        Handler->Log(level, QStringLiteral("c"), QStringLiteral("t"));
    Handler->SetLogDebugLevel(true);
    std::thread([this] {
        Handler->Log(syncLogDebug, QStringLiteral("debug"), QStringLiteral("y"));
        Handler->Log(syncLogErrors, QStringLiteral("ex"), ESyncException(QStringLiteral("boom")),
            QStringLiteral("extra"));
        Handler->Log(
            syncLogDebug, QStringLiteral("ex"), ESyncException(QStringLiteral("no")), QString());
    }).join();
    // Six entries are expected: four levels, "debug|y" and "ex|boom". The exception at debug level
    // is missing even with debug logging on, and the extra text does not reach OnLog.
    ASSERT_TRUE(ServeMainUntil([&] { return Logged.size() == 6; }));
    // Another round of events would bring in a seventh entry if one had been queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(Logged,
        (QStringList { QStringLiteral("0|c|t"), QStringLiteral("1|c|t"), QStringLiteral("2|c|t"),
            QStringLiteral("3|c|t"), QStringLiteral("4|debug|y"), QStringLiteral("1|ex|boom") }));
    QStringList withEx;
    // Once OnLogEx is set, it receives the exception together with the extra text.
    Handler->OnLogEx = [&](TSyncLogLevel, const QString &caption, const std::exception &ex,
                           const QString &extra) {
        withEx << caption + QLatin1Char('|') + QString::fromUtf8(ex.what()) + QLatin1Char('|')
                + extra;
    };
    std::thread([this] {
        Handler->Log(syncLogErrors, QStringLiteral("ex"), ESyncException(QStringLiteral("boom")),
            QStringLiteral("extra"));
    }).join();
    ASSERT_TRUE(ServeMainUntil([&] { return withEx.size() == 1; }));
    EXPECT_EQ(withEx.front(), QStringLiteral("ex|boom|extra"));
}

TEST_F(SyncHandlerTest, MainThreadLoadCompletesWhileAnotherAppMisbehaves)
{
    QTemporaryDir folder;
    {
        // The inner block closes the file, so its content is on disk before the app side reads it.
        QFile file(folder.filePath(QStringLiteral("AppData.db3")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("app database");
    }
    auto link = Open(&KeyA);
    ASSERT_TRUE(ServeMainUntil([&] { return Questions->Asked.size() == 1; }));
    Questions->Answer(true);
    ASSERT_EQ(Joins.size(), 1u);
    TSyncLanIOHandler lan(Joins.front().first);

    // The app: answers the main thread's request through the handler's queue while a second
    // app connects, sends junk, and leaves.
    std::atomic<bool> stop { false };
    std::thread app([&] {
        // The request appears only once GetFile is running below, so the second app acts while the
        // main thread is blocked in its wait.
        if (!link->WaitForSent(1))
            return;
        auto second = std::make_shared<SocketLink>();
        second->Write(Opening("Second", 0, false, 6));
        // These calls have to return without the main thread's help. If one of them waited for it,
        // the answer further down would never be delivered and the load would fail.
        Handler->ConnectionOpened(&KeyB, second);
        Handler->ConnectionData(&KeyB, Stream("junk"));
        Handler->ConnectionCommand(&KeyB, 99);
        Handler->ConnectionEnded(&KeyB);
        Handler->ConnectionData(
            &KeyA, Stream(fakeapp::AnswerRequest(link->Sent().front(), folder.path())));
    });
    platform::rtl::TMemoryStream target;
    // No events are served during this call. The answer must therefore reach the waiting handler
    // by way of the handler's own queue.
    const bool loaded = lan.GetFile(QStringLiteral("AppData.db3"), target); // on the main thread
    app.join();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(target.Data(), QByteArray("app database"));
    stop = true;
}

namespace {

// A product switch that keeps the handler it is given instead of making a storage.
class RecordingSwitch : public TSynContext
{
public:
    bool UsesProjectRegister() override { return false; }
    std::int32_t GetSelectRootType() override { return 0; }
    QString GetSelectRootText() override { return {}; }
    TSyncFullData *CreateEmptyData(std::int32_t) override { return nullptr; }
    std::unique_ptr<TSyncStorage> CreateStorage(
        TSyncStorageType StorageType, std::unique_ptr<TSyncStorageIOHandler> IO) override
    {
        Type = StorageType;
        // Taking ownership lets the test examine the handler after GetStorage has failed for want
        // of a storage.
        Handler = std::move(IO);
        return nullptr;
    }
    // The start value differs from the expected syncNetwork, so the test notices if CreateStorage
    // was not called.
    TSyncStorageType Type = syncLocal;
    std::unique_ptr<TSyncStorageIOHandler> Handler;
};

} // namespace

TEST_F(SyncHandlerTest, AGrantedConnectionBecomesANetworkStorage)
{
    auto link = Open(&KeyA);
    ASSERT_TRUE(ServeMainUntil([&] { return Questions->Asked.size() == 1; }));
    Questions->Answer(true);
    RecordingSwitch product;
    // The global context points to a local object for this one call and is put back before the
    // checks, so it cannot outlive the object.
    TSynContext *old = std::exchange(TAppContext::SynContext, &product);
    // CreateStorage returns null here, which GetStorage reports as an exception; by then the
    // switch has already recorded its arguments.
    EXPECT_THROW(TAppContext::GetStorage(Joins.front().first), ESyncException);
    TAppContext::SynContext = old;
    EXPECT_EQ(product.Type, syncNetwork);
    auto *lan = dynamic_cast<TSyncLanIOHandler *>(product.Handler.get());
    ASSERT_NE(lan, nullptr);
    EXPECT_EQ(lan->DisplayText(), QStringLiteral("Tablet"));
}

TEST_F(SyncHandlerTest, TheEndOfAConnectionDropsItsQueuedDataAndKeepsTheRunningTaskValid)
{
    auto link = Open(&KeyA);
    ASSERT_TRUE(ServeMainUntil([&] { return Questions->Asked.size() == 1; }));
    Questions->Answer(true);
    std::shared_ptr<TSyncConnection> connection = Joins.front().first;
    std::mutex lock;
    std::condition_variable changed;
    QList<QByteArray> delivered;
    bool release = false;
    // The callback holds up the delivery until release is set, which keeps the first task running
    // while the connection is ended. Waiting gives up the lock, so the test can go on using it.
    connection->SetOnData([&](TSyncConnection *c, platform::rtl::TMemoryStream *data, bool &) {
        std::unique_lock guard(lock);
        delivered << data->Data();
        changed.notify_all();
        changed.wait(guard, [&] { return release; });
        EXPECT_EQ(c->DisplayName(), QStringLiteral("Tablet")) << "the connection is still alive";
    });
    Handler->ConnectionData(&KeyA, Stream("one"));
    {
        // Only when "one" is inside the callback is it certain that "two" will be queued behind a
        // running task.
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(
            guard, std::chrono::seconds(20), [&] { return delivered.size() == 1; }));
    }
    Handler->ConnectionData(&KeyA, Stream("two"));
    // Ending must return although the callback is still blocked, since release is set only further
    // down on this thread.
    std::thread([this] { Handler->ConnectionEnded(&KeyA); }).join();
    connection.reset();
    Joins.clear();
    {
        std::lock_guard guard(lock);
        // The flag changes under the lock, so the callback cannot miss it between its check and
        // its sleep.
        release = true;
    }
    changed.notify_all();

    // A later app's data comes through the same queue: once it arrived, the first app's
    // queue is done.
    auto second = Open(&KeyB);
    ASSERT_TRUE(ServeMainUntil([&] { return Questions->Asked.size() == 2; }));
    Questions->Answer(true);
    // Written by the delivering thread and polled by the main thread, hence atomic.
    std::atomic<bool> secondArrived { false };
    Questions->Asked.back()->SetOnData(
        [&](TSyncConnection *, platform::rtl::TMemoryStream *, bool &) { secondArrived = true; });
    Handler->ConnectionData(&KeyB, Stream("three"));
    ASSERT_TRUE(ServeMainUntil([&] { return secondArrived.load(); }));
    std::lock_guard guard(lock);
    // "two" was accepted before the end but had not started, so it must be gone, while the running
    // "one" was allowed to finish.
    EXPECT_EQ(delivered, QList<QByteArray> { "one" });
}
