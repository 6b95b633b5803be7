/*
 * Tests TSyncLanIOHandler, which turns file operations into requests to the app and blocks the
 * caller until an answer, a time limit or a disconnection. The test thread makes the calls, and a
 * LanAppThread watches the link for sent requests and returns answers through the connection's
 * data event. Answers come either from a temporary folder that stands for the app's files or from
 * bytes built by hand. Connect has to come before Serve, because the app thread takes its own
 * references to the current link and connection.
 */
#include "FakeAppFilesSupport.h"
#include "SocketLinkSupport.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "sync/network/NetworkSettings.h"
#include "sync/network/SyncConnection.h"
#include "sync/network/SyncLanIOHandler.h"
#include "sync/utils/SyncUtiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace synchronisation;
using namespace linktest;

namespace {

// An app behind a device connection: a thread that takes each request the library sent and
// answers it through the connection's data event, as the network handler's queue does.
class LanAppThread
{
public:
    using Script = std::function<void(const QByteArray &Request, TSyncConnection &Connection)>;

    // FStop is declared before FThread and so is initialised before the thread starts reading it.
    // The shared pointers are copied into the thread's function, which keeps link and connection
    // alive as long as it runs.
    LanAppThread(std::shared_ptr<SocketLink> Link, std::shared_ptr<TSyncConnection> Connection,
        Script Answer)
        : FThread([=, this] {
            std::size_t served = 0;
            while (!FStop) {
                // Waiting in slices of 50 ms lets the loop notice FStop when no request comes.
                if (!Link->WaitForSent(served + 1, 50))
                    continue;
                // The index moves on with each request, so requests are answered once and in the
                // order they were sent.
                Answer(Link->Sent()[served++], *Connection);
            }
        })
    {
    }
    ~LanAppThread()
    {
        // The join waits for an answer in progress, so once the object is gone nothing more is
        // delivered by its script.
        FStop = true;
        FThread.join();
    }

private:
    std::atomic<bool> FStop { false };
    std::thread FThread;
};

void Deliver(TSyncConnection &Connection, const QByteArray &Answer)
{
    auto *stream = new platform::rtl::TMemoryStream(Answer);
    bool freeData = true;
    // The receiver may clear freeData to keep the stream. Only if it stays true does the stream
    // still belong to this function.
    Connection.DeliverData(stream, freeData);
    if (freeData)
        delete stream;
}

class SyncLanIOHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        SetNetworkTimeScale(1.0);
        // The limit is static and shortened here, so a lost answer fails a test after 20 s;
        // TearDown sets 120 s again.
        TSyncLanIOHandler::SetWaitLimit(20000);
    }
    void TearDown() override
    {
        TSyncLanIOHandler::SetWaitLimit(120000);
        SetNetworkTimeScale(1.0);
    }
    std::shared_ptr<TSyncConnection> Connect(std::int32_t Features = 6, const QString &Mac = {})
    {
        // Link always refers to the latest connection made. A second call leaves the earlier
        // connection with a link the fixture no longer points to.
        Link = std::make_shared<SocketLink>();
        Link->Mac = Mac;
        Link->Write(Opening("Tablet", 0, true, Features));
        return std::make_shared<TSyncConnection>(Link, 2.5f);
    }
    void Serve(LanAppThread::Script Answer)
    {
        App = std::make_unique<LanAppThread>(Link, Connection, std::move(Answer));
    }
    void ServeFolder()
    {
        Serve([this](const QByteArray &request, TSyncConnection &connection) {
            Deliver(connection, fakeapp::AnswerRequest(request, Folder.path()));
        });
    }
    void WriteAppFile(const QString &Path, const QByteArray &Bytes)
    {
        const QString file = Folder.filePath(Path);
        // The folder may not exist yet, and opening a file for writing does not create it.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(Bytes);
    }
    QByteArray ReadAppFile(const QString &Path)
    {
        QFile in(Folder.filePath(Path));
        // The marker tells an absent file from an empty one.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

    LogScope Logs;
    QTemporaryDir Folder;
    std::shared_ptr<SocketLink> Link;
    std::shared_ptr<TSyncConnection> Connection;
    std::unique_ptr<TSyncLanIOHandler> Handler;
    // Declared last and so destroyed first: the app thread is joined before the handler, the
    // connection and the folder it works with go away.
    std::unique_ptr<LanAppThread> App;
};

} // namespace

TEST_F(SyncLanIOHandlerTest, DisplayIdAndAppVersion)
{
    Connection = Connect(6, QStringLiteral("AA:bb:01:02:03:04"));
    TSyncLanIOHandler byMac(Connection);
    // A known MAC address becomes the id, with colons replaced by underscores and the letter case
    // kept.
    EXPECT_EQ(byMac.DisplayID(), QStringLiteral("AA_bb_01_02_03_04"));
    EXPECT_EQ(byMac.DisplayText(), QStringLiteral("Tablet"));
    EXPECT_EQ(byMac.IconIndex(), 2);
    EXPECT_EQ(byMac.InitialisationState(), syncInitOK);
    EXPECT_EQ(Connection->Tag(), &byMac);

    auto withGuid = Connect();
    const QUuid device = NewGuID();
    // Connect has replaced Link, so the infos go to the new connection and not to the one with the
    // MAC address.
    Link->Write(Infos({ { "did", GuIDToString(device).toUtf8() } }));
    withGuid->ReadConnectionInfos();
    EXPECT_EQ(TSyncLanIOHandler(withGuid).DisplayID(), GuIDToText(device));

    // With neither a MAC address nor a device id, each handler makes up its own. The length is
    // that of a GUID without braces: 32 digits and 4 hyphens.
    const QString first = TSyncLanIOHandler(Connect()).DisplayID();
    const QString second = TSyncLanIOHandler(Connect()).DisplayID();
    EXPECT_EQ(first.size(), 36);
    EXPECT_EQ(first, first.toLower());
    EXPECT_NE(first, second);

    // The default 6 is 4 | 2, and both bits are required: 2 and 4 each lack one, and 8 | 2 = 10
    // lacks the 4.
    for (std::int32_t features : { 0, 2, 4, 8 | 2 }) {
        SCOPED_TRACE(features);
        TSyncLanIOHandler old(Connect(features));
        EXPECT_EQ(old.InitialisationState(), syncInitAppToOld);
        EXPECT_EQ(old.InitialisationNote(), QStringLiteral("App ist zu alt, bitte aktualisieren"));
    }
}

TEST_F(SyncLanIOHandlerTest, RequestsAgainstTheAppFolder)
{
    Connection = Connect();
    Handler = std::make_unique<TSyncLanIOHandler>(Connection);
    ServeFolder();
    WriteAppFile(QStringLiteral("AppData.db3"), QByteArray("database"));
    // 70000 does not fit into 16 bits, so size and content are checked beyond that range.
    WriteAppFile(QStringLiteral("Images/a.jpg"), QByteArray(70000, 'p'));

    bool exists = true;
    // The start values are the opposite of what is expected, which proves that the call sets both.
    platform::rtl::TDateTime edit = 5;
    // True means that the request was answered; whether the file exists is told by the parameter
    // alone.
    EXPECT_TRUE(Handler->GetInfo(QStringLiteral("missing.db3"), exists, edit));
    EXPECT_FALSE(exists);
    EXPECT_EQ(edit, 0);
    EXPECT_TRUE(Handler->GetInfo(QStringLiteral("AppData.db3"), exists, edit));
    EXPECT_TRUE(exists);
    EXPECT_GT(edit, 40000);
    EXPECT_EQ(Handler->GetFileSize(QStringLiteral("/Images/a.jpg")), 70000);
    // A missing file gives -1, in contrast to the -2 returned after a disconnection.
    EXPECT_EQ(Handler->GetFileSize(QStringLiteral("/Images/b.jpg")), -1);

    platform::rtl::TMemoryStream picture;
    ASSERT_TRUE(Handler->GetFile(QStringLiteral("/Images/a.jpg"), picture));
    EXPECT_EQ(picture.Data(), QByteArray(70000, 'p'));
    // The stream is handed back rewound, ready to be read from the start.
    EXPECT_EQ(picture.Position(), 0);

    platform::rtl::TMemoryStream upload(QByteArray("xyNEW"));
    // PutFile sends from the current position, so skipping "xy" leaves "NEW" to be stored.
    upload.SetPosition(2);
    EXPECT_TRUE(Handler->PutFile(QStringLiteral("/Thumbs/t.jpg"), upload));
    EXPECT_EQ(ReadAppFile(QStringLiteral("Thumbs/t.jpg")), QByteArray("NEW"));
    EXPECT_TRUE(Handler->ExistsFile(QStringLiteral("/Thumbs/t.jpg")));
    EXPECT_TRUE(
        Handler->RenameFile(QStringLiteral("/Thumbs/t.jpg"), QStringLiteral("/Thumbs/u.jpg")));
    EXPECT_FALSE(Handler->ExistsFile(QStringLiteral("/Thumbs/t.jpg")));
    EXPECT_TRUE(Handler->RemoveFile(QStringLiteral("/Thumbs/u.jpg")));
    // Removing the file a second time fails on the app's side. It accounts for the single log
    // entry, so the first removal logged none.
    EXPECT_FALSE(Handler->RemoveFile(QStringLiteral("/Thumbs/u.jpg")));
    EXPECT_EQ(Logs.Log->Matching(QStringLiteral("Fehler beim ausführen von RemoveFile")).size(), 1)
        << Logs.Log->Lines().join(QLatin1Char('\n')).toStdString();

    Handler->InitiateSync();
    Handler->FinaliseSync();
    const std::vector<QByteArray> sent = Link->Sent();
    // Guards the index size() - 2 below.
    ASSERT_GE(sent.size(), 2u);
    // The explicit length is needed because the literal contains zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(sent[sent.size() - 2], QByteArray("\x0a\0\0\0\0", 5));
    EXPECT_EQ(sent.back(), QByteArray("\x0b\0\0\0\0", 5));

    const QString local = Folder.filePath(QStringLiteral("local.db3"));
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("uploaded database");
    }
    platform::rtl::TDateTime uploaded = 0;
    EXPECT_TRUE(Handler->UploadDatabase(local, uploaded));
    EXPECT_GT(uploaded, 40000);
    // The upload replaces the "database" content written at the beginning.
    EXPECT_EQ(ReadAppFile(QStringLiteral("AppData.db3")), QByteArray("uploaded database"));
}

TEST_F(SyncLanIOHandlerTest, FailedAndBrokenAnswers)
{
    struct Case
    {
        const char *name;
        QByteArray answer; // to a GetInfo request (kind 2) or GetFile (kind 3)
        bool getFile;
        QString logged;
    };
    // An error reported by the app is logged with its own description or, without one, with a text
    // naming the operation. Answers that end too early or carry an impossible count, such as 1000
    // bytes announced and 10 present, share the entry for reception errors.
    const Case cases[] = {
        { "error code below 2", fakeapp::ErrorAnswer(2, 1), false,
            QStringLiteral("1|Fehler beim ausführen von GetInfo(..) auf dem Gerät|") },
        { "error with description", fakeapp::ErrorAnswer(3, 5, "Speicher", "voll"), true,
            QStringLiteral("1|Speicher|voll") },
        { "truncated answer", fakeapp::OkHeader(2), false,
            QStringLiteral("1|Fehler beim Empfangen von Daten|") },
        { "truncated error", QByteArray("\x02\x00\x05", 3), false,
            QStringLiteral("1|Fehler beim Empfangen von Daten|") },
        { "file count beyond its bytes",
            fakeapp::OkHeader(3) + fakeapp::Int64Bytes(1000) + QByteArray(10, 'x'), true,
            QStringLiteral("1|Fehler beim Empfangen von Daten|") },
        { "negative file count", fakeapp::OkHeader(3) + fakeapp::Int64Bytes(-1), true,
            QStringLiteral("1|Fehler beim Empfangen von Daten|") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Connection = Connect();
        Handler = std::make_unique<TSyncLanIOHandler>(Connection);
        const QByteArray answer = c.answer;
        Serve([answer](const QByteArray &, TSyncConnection &connection) {
            Deliver(connection, answer);
        });
        // The recorder collects over all cases, so only lines after this mark belong to the
        // current one.
        const int before = Logs.Log->Lines().size();
        platform::rtl::TMemoryStream target;
        bool exists = false;
        platform::rtl::TDateTime edit = 0;
        const bool ok = c.getFile ? Handler->GetFile(QStringLiteral("/Images/a.jpg"), target)
                                  : Handler->GetInfo(QStringLiteral("AppData.db3"), exists, edit);
        EXPECT_FALSE(ok);
        // A broken answer must not leave a partial file in the caller's stream.
        EXPECT_EQ(target.Size(), 0);
        const QStringList lines = Logs.Log->Lines().mid(before);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().startsWith(c.logged)) << lines.first().toStdString();
        EXPECT_TRUE(Connection->IsConnected()) << "a failed answer fails the request only";
        // The app thread ends before the handler is destroyed, so no answer can be delivered while
        // the handler is being taken down.
        App.reset();
        Handler.reset();
    }
}

TEST_F(SyncLanIOHandlerTest, UnansweredRequestFailsAfterTheLimitAndClosesTheConnection)
{
    SetNetworkTimeScale(0.01);
    TSyncLanIOHandler::SetWaitLimit(30000); // 300 ms under the scale
    Connection = Connect();
    Handler = std::make_unique<TSyncLanIOHandler>(Connection);
    int disconnects = 0;
    Handler->SetOnDisconnect([&](TSyncStorageIOHandler *) { ++disconnects; });
    std::atomic<int> requests { 0 };
    // Answers of another kind and a second answer are dropped, never taken for the request.
    Serve([&](const QByteArray &, TSyncConnection &connection) {
        ++requests;
        // GetInfo expects kind 2, so an answer of kind 7 must neither satisfy the request nor end
        // the wait.
        Deliver(connection, fakeapp::OkHeader(7) + QByteArray(1, '\1'));
    });
    const auto start = std::chrono::steady_clock::now();
    bool exists = false;
    platform::rtl::TDateTime edit = 0;
    EXPECT_FALSE(Handler->GetInfo(QStringLiteral("AppData.db3"), exists, edit));
    const auto waited = std::chrono::steady_clock::now() - start;
    // The scaled limit is 30000 * 0.01 = 300 ms. The lower bound leaves some tolerance, and the
    // upper one only excludes a wait at full scale.
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::seconds(15));
    EXPECT_TRUE(Link->Stopped()) << "the connection is closed, so no late answer can match";
    EXPECT_FALSE(Connection->IsConnected());
    EXPECT_TRUE(Handler->IsDisconnected());
    EXPECT_EQ(disconnects, 1);
    // After the end, calls fail without sending, which is why the app side has still seen a single
    // request.
    EXPECT_FALSE(Handler->ExistsFile(QStringLiteral("AppData.db3")));
    EXPECT_EQ(Handler->GetFileSize(QStringLiteral("AppData.db3")), -2);
    EXPECT_EQ(requests.load(), 1) << "nothing is sent after the end";
    EXPECT_FALSE(Logs.Log->Matching(QStringLiteral("TSyncLanIOHandler.OnData(..)")).isEmpty());
}

TEST_F(SyncLanIOHandlerTest, LimitCountsFromTheLastByteSoLongTransfersGoOn)
{
    SetNetworkTimeScale(0.01);
    TSyncLanIOHandler::SetWaitLimit(100000); // 1 s under the scale
    Connection = Connect();
    Handler = std::make_unique<TSyncLanIOHandler>(Connection);
    WriteAppFile(QStringLiteral("AppData.db3"), QByteArray("slow"));
    Serve([this](const QByteArray &request, TSyncConnection &connection) {
        // Three times the limit in all, bytes coming every 100 ms.
        for (int i = 0; i < 30; ++i) {
            // In all 30 * 100 ms = 3 s pass, but no gap comes near the limit of 1 s. NoteWork
            // reports received bytes and restarts the count; without it the request would fail
            // after the first second.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            connection.NoteWork();
        }
        Deliver(connection, fakeapp::AnswerRequest(request, Folder.path()));
    });
    platform::rtl::TMemoryStream target;
    EXPECT_TRUE(Handler->GetFile(QStringLiteral("AppData.db3"), target));
    EXPECT_EQ(target.Data(), QByteArray("slow"));
    EXPECT_FALSE(Link->Stopped());
}

TEST_F(SyncLanIOHandlerTest, DisconnectionWakesTheWaitingCaller)
{
    Connection = Connect();
    Handler = std::make_unique<TSyncLanIOHandler>(Connection);
    Serve([](const QByteArray &, TSyncConnection &connection) {
        // The caller is blocked in GetInfo on the test thread and has to be woken by the close
        // instead of sitting out the 20 s limit.
        connection.CloseConnection(false);
        // An answer after the end reaches nobody.
        Deliver(connection, fakeapp::OkHeader(2) + QByteArray(1, '\0'));
    });
    bool exists = false;
    platform::rtl::TDateTime edit = 0;
    EXPECT_FALSE(Handler->GetInfo(QStringLiteral("AppData.db3"), exists, edit));
    EXPECT_TRUE(Handler->IsDisconnected());
    EXPECT_EQ(Connection->Tag(), nullptr) << "the handler detached from the connection";
    // Joining the app thread first makes sure that its late delivery is over before the handler
    // goes.
    App.reset();
    Handler.reset();
    bool freeData = true;
    platform::rtl::TMemoryStream late(fakeapp::OkHeader(2));
    // With no handler attached nobody takes the stream, so freeData must stay true. Here the
    // stream lives on the stack, and ownership has to remain with the caller.
    Connection->DeliverData(&late, freeData);
    EXPECT_TRUE(freeData);
}
