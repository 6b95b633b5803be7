// The server client against a server played on 127.0.0.1, plain and over HTTPS with a test
// certificate authority, and against transports that never send.
#include "ServerTestSupport.h"

#include "db/DatabaseHandler.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/TaggedWriter.h"
#include "sync/ui/DeviceConfig.h"
#include "sync/ui/ProgrammConfig.h"
#include "sync/ui/ServerConfig.h"
#include "sync/ui/ServerConfigHandler.h"
#include "sync/ui/ServerHttpSettings.h"
#include "sync/utils/SyncUtiles.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

using namespace synchronisation;
using namespace servertest;

namespace {

// A fixed value, because the tests compare its text form without braces, both in InstanceText()
// and in the path of the status request.
const QUuid Installation = QUuid::fromString(u"{11112222-3333-4444-5555-666677778888}");

// A registered status answer: the server's settings before the program configuration (or
// after it), and a block the client does not know after them.
QByteArray registeredAnswer(bool ServerFirst = true)
{
    // The fields are only joined together, without names, so their order is the format. The tests
    // recognise this block by the address srv.example.
    QByteArray server = TBytes::Double(46001) + TBytes::Str(QStringLiteral("srv.example"))
        + TBytes::Int32(58200) + TBytes::Int32(58201) + TBytes::Bool(true);
    for (int i = 0; i < 15; ++i)
        server += TBytes::Str(QStringLiteral("t%1").arg(i));
    // The connection with ID 5 and the password "secret". Tests ask for HasDatabase(5) to see
    // whether an answer was loaded, and search the log for the password.
    const QByteArray database = TBytes::Int32(5) + TBytes::Int32(db::dctMySql)
        + TBytes::Str(QStringLiteral("remote")) + TBytes::Str(QString())
        + TBytes::Str(QStringLiteral("dbhost")) + TBytes::Str(QStringLiteral("u"))
        + TBytes::Str(QStringLiteral("secret")) + TBytes::Bool(false) + TBytes::Bool(false);
    // The empty blocks sit like closing brackets: 200021 after 200020, 200011 after 200010, and
    // 200001 after everything that began with 200000.
    const QByteArray serverBlocks = TBytes().Block(200020, server).Block(200021, {}).Data();
    const QByteArray programmBlocks
        = TBytes()
              .Block(200000, TBytes::Int32(1) + TBytes::Int32(2026) + TBytes::Guid(Installation))
              .Block(200010, database)
              .Block(200011, {})
              .Block(200001, {})
              .Data();
    // Block 1 with the text "zok:r" comes first in both orders; only the two groups behind it
    // change places.
    return TBytes().Block(1, TBytes::Str(QStringLiteral("zok:r"))).Data()
        + (ServerFirst ? serverBlocks + programmBlocks : programmBlocks + serverBlocks)
        + TBytes().Block(300000, TBytes::Int32(9)).Data();
}

// Answers every request of the status, ping and configuration paths by fixed rules.
struct TServerScript
{
    QByteArray Status = registeredAnswer();
    QByteArray Config = ResultAnswer(QStringLiteral("zok:ok"));
    QByteArray Ping = "zok:p";
    TAnswer operator()(const TReceived &R) const
    {
        // The status path carries a query with the installation's GUID, so only its beginning is
        // compared. The ping path must match exactly, and every other path, /config among them,
        // gets Config.
        if (R.Path.startsWith("/status"))
            return { 200, Status, {} };
        if (R.Path == "/ping")
            return { 200, Ping, {} };
        return { 200, Config, {} };
    }
};

// A transport that answers every request with one given answer from the address it was
// sent to; it stands for a server on another machine.
class TAnsweringHttp : public IHttpClient
{
public:
    explicit TAnsweringHttp(QByteArray Body)
        : FBody(std::move(Body))
    {
    }
    // Keeps the request and hands back the request's own address as the third value, so the answer
    // looks as if no redirect had taken place.
    THttpResponse Send(const THttpRequest &Request) override
    {
        Requests.append(Request);
        return { 200, FBody, Request.Url };
    }
    QList<THttpRequest> Requests;

private:
    QByteArray FBody;
};

// Gives each test a new SQLite file as host database. The clients get Database as a bare pointer
// and log into Log, so they must not outlive the fixture; as locals of the test bodies they are
// gone before it.
class ServerHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Database = db::TDatabaseHandler::FromFile(db::dftSqlite,
            db::TDatabaseConfigOptions::Empty(), Dir.filePath(QStringLiteral("Host.db3")));
    }
    // Without an Http argument the client sends through its own transport, with which the tests
    // reach the TTestServer. A given transport is handed over, and the client then owns it.
    std::unique_ptr<TServerConfigHandler> handler(
        std::unique_ptr<IHttpClient> Http = {}, const THttpSettings &Settings = THttpSettings())
    {
        auto result = std::make_unique<TServerConfigHandler>(
            Installation, Database.get(), std::move(Http), Settings);
        // Set only after construction, so messages logged by the constructor itself do not appear
        // in Log.
        result->SetOnLog([this](const QString &Text) { Log << Text; });
        return result;
    }
    int rows()
    {
        // The fallback -1 cannot be a row count, so it is not mistaken for an empty table.
        return Database->CalcInt32(QStringLiteral("SELECT COUNT(*) FROM [SyncServerDevices]"), -1);
    }

    // Declared before Database and therefore destroyed after it, when the file is no longer open.
    QTemporaryDir Dir;
    std::unique_ptr<db::TDatabaseHandler> Database;
    QStringList Log;
};

TEST_F(ServerHandlerTest, ValuesAfterConstruction)
{
    // Checked before the first client is made, which shows that the constructor creates the table.
    ASSERT_FALSE(Database->TableExists(QStringLiteral("SyncServerDevices")));
    auto client = handler();
    EXPECT_TRUE(Database->TableExists(QStringLiteral("SyncServerDevices")));
    EXPECT_EQ(client->State(), TServerConfigState::NotReachable);
    EXPECT_EQ(client->ServerPort(), 58201);
    EXPECT_EQ(client->ServerHost(), QStringLiteral("localhost"));
    EXPECT_EQ(client->ServerUrl(), QStringLiteral("http://localhost:58201"));
    EXPECT_FALSE(client->UseHttps());
    EXPECT_FALSE(client->IsWorking());
    EXPECT_EQ(client->Server(), nullptr);
    EXPECT_EQ(client->DeviceCount(), 0);
    EXPECT_EQ(client->InstanceText(), QStringLiteral("11112222-3333-4444-5555-666677778888"));
    // ID 0 stands for the host database the client was given. It is there from the start, without
    // any server.
    EXPECT_EQ(client->Instance().Database(0), Database->GetConfig());
    // An index outside the list gives null rather than an exception. With no devices, 0 is already
    // outside.
    EXPECT_EQ(client->GetDevice(-1), nullptr);
    EXPECT_EQ(client->GetDevice(0), nullptr);
    // A second client finds the table made.
    EXPECT_NO_THROW(handler());
}

// The entry with ID 0 can be neither removed nor replaced, by either form of SetDatabase, and a
// refused edit leaves it in place. Other IDs, here 2, can be set and removed freely.
TEST_F(ServerHandlerTest, ConfigurationEditsKeepTheHostDatabase)
{
    auto client = handler();
    struct Case
    {
        const char *name;
        std::function<void()> edit;
        const char *message;
    } const cases[] = {
        { "remove 0", [&] { client->RemDatabase(0); }, "Database-ConfigID = 0 can't be removed!" },
        { "set 0", [&] { client->SetDatabase(0, db::TDatabaseConfig()); },
            "Database-ConfigID = 0 can't be set!" },
        { "set 0 from values",
            [&] { client->SetDatabase(0, db::dctMySql, "h", "d", "u", "p", false); },
            "Database-ConfigID = 0 can't be set!" },
    };
    for (const Case &c : cases) {
        try {
            c.edit();
            // Reached only when the edit did not throw. It records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << c.name;
        } catch (const EServerConfigError &E) {
            EXPECT_EQ(E.Message(), QLatin1String(c.message)) << c.name;
        }
        EXPECT_TRUE(client->HasDatabase(0)) << c.name;
    }
    client->SetDatabase(2, db::dctMySql, QStringLiteral("dbhost"), QStringLiteral("name"),
        QStringLiteral("user"), QStringLiteral("pw"), true);
    EXPECT_TRUE(client->HasDatabase(2));
    EXPECT_EQ(client->Instance().Database(2).HostName, QStringLiteral("dbhost"));
    EXPECT_EQ(client->Instance().Database(2).DatabaseName, QStringLiteral("name"));
    client->RemDatabase(2);
    EXPECT_FALSE(client->HasDatabase(2));
}

TEST_F(ServerHandlerTest, StatusAnswers)
{
    // loaded says whether the answer's content must have arrived. Server settings and database 5
    // are checked against the same flag, so a cut answer may not leave one of them behind.
    struct Case
    {
        const char *name;
        QByteArray answer;
        TServerConfigState state;
        bool loaded;
    } const cases[] = {
        { "not registered", UnregisteredAnswer(), TServerConfigState::ReachableNotRegistered,
            false },
        { "registered, server before programm, unknown block after", registeredAnswer(),
            TServerConfigState::ReachableAndRegistered, true },
        { "registered, programm before server", registeredAnswer(false),
            TServerConfigState::ReachableAndRegistered, true },
        { "plain text", "zok:r is what I would say", TServerConfigState::NotReachable, false },
        { "empty", QByteArray(), TServerConfigState::NotReachable, false },
        { "registered, cut in the server block", registeredAnswer().left(40),
            TServerConfigState::NotReachable, false },
    };
    for (const Case &c : cases) {
        // Each case gets its own server and client, so nothing loaded by one case can satisfy the
        // checks of the next.
        TServerScript script;
        script.Status = c.answer;
        TTestServer server(script);
        auto client = handler();
        EXPECT_EQ(
            client->CheckServerConnectionData(QStringLiteral("localhost"), server.Port(), false),
            c.state)
            << c.name;
        // Fatal, since the next line reads the first request. One check costs exactly one request.
        ASSERT_EQ(server.Received().size(), 1) << c.name;
        EXPECT_EQ(server.Received()[0].Path, "/status?i=11112222-3333-4444-5555-666677778888")
            << c.name;
        EXPECT_EQ(client->Server() != nullptr, c.loaded) << c.name;
        EXPECT_EQ(client->Instance().HasDatabase(5), c.loaded) << c.name;
        // Even a loaded configuration, which brings only database 5, leaves the host database
        // under ID 0.
        EXPECT_TRUE(client->Instance().HasDatabase(0)) << c.name;
        if (c.loaded) {
            EXPECT_EQ(client->Server()->ServerAddress(), QStringLiteral("srv.example"));
            EXPECT_EQ(client->Instance().ProgrammYear(), 2026);
            EXPECT_EQ(client->Instance().Database(5).Password, QStringLiteral("secret"));
        }
        // The check leaves the applied connection alone.
        EXPECT_EQ(client->State(), TServerConfigState::NotReachable) << c.name;
        EXPECT_EQ(client->ServerUrl(), QStringLiteral("http://localhost:58201")) << c.name;
    }
}

TEST_F(ServerHandlerTest, UnregisteredAnswerKeepsWhatARegisteredOneBrought)
{
    TServerScript script;
    TTestServer server { std::ref(script) };
    auto client = handler();
    ASSERT_EQ(client->CheckServerConnectionData(QStringLiteral("localhost"), server.Port(), false),
        TServerConfigState::ReachableAndRegistered);
    // Kept to compare addresses later: the same object must survive the unregistered answer, not
    // an equal one made anew.
    const TServerConfig *settings = client->Server();
    ASSERT_NE(settings, nullptr);
    // No request is running at this point, as the check above has returned, so the script can be
    // changed and handed over before the next one.
    script.Status = UnregisteredAnswer();
    server.SetAnswer(script);
    EXPECT_EQ(client->CheckServerConnectionData(QStringLiteral("localhost"), server.Port(), false),
        TServerConfigState::ReachableNotRegistered);
    EXPECT_EQ(client->Server(), settings);
    EXPECT_EQ(client->Server()->ServerAddress(), QStringLiteral("srv.example"));
    EXPECT_TRUE(client->Instance().HasDatabase(5));
    EXPECT_EQ(client->Instance().ProgrammYear(), 2026);
}

TEST_F(ServerHandlerTest, ApplyChecksOnlyWhenTheDataDiffer)
{
    TTestServer server { TServerScript() };
    auto client = handler();
    const int port = server.Port();
    struct Case
    {
        const char *name;
        QString host;
        bool https;
        int requestsAfter;
    } const cases[] = {
        { "first check", QStringLiteral("localhost"), false, 1 },
        { "same data again", QStringLiteral("localhost"), false, 1 },
        { "the other spelling of the host", QStringLiteral("127.0.0.1"), false, 2 },
        { "upper case host", QStringLiteral("LOCALHOST"), false, 3 },
        { "same again", QStringLiteral("LOCALHOST"), false, 3 },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(client->ApplyServerConnectionData(c.host, port, c.https),
            TServerConfigState::ReachableAndRegistered)
            << c.name;
        EXPECT_EQ(server.Received().size(), c.requestsAfter) << c.name;
        // Holds for the cases without a request too: they return the state of the last check.
        EXPECT_EQ(client->State(), TServerConfigState::ReachableAndRegistered) << c.name;
        EXPECT_EQ(client->ServerHost(), c.host) << c.name;
        EXPECT_EQ(client->ServerUrl(), QStringLiteral("http://%1:%2").arg(c.host).arg(port))
            << c.name;
    }
}

TEST_F(ServerHandlerTest, ServerDownGivesNotReachableAndFalse)
{
    // Taken from a server that ends with the block. The port was real a moment ago, but nothing
    // listens on it when the client tries.
    int port;
    {
        TTestServer gone { TServerScript() };
        port = gone.Port();
    }
    auto client = handler();
    EXPECT_EQ(client->ApplyServerConnectionData(QStringLiteral("127.0.0.1"), port, false),
        TServerConfigState::NotReachable);
    EXPECT_FALSE(client->PingServer());
    // Applying and pinging report a missing server through their result; saving throws, so its
    // caller cannot overlook that nothing was stored.
    EXPECT_THROW(client->SaveDatabases(), EHttpError);
    EXPECT_FALSE(client->IsWorking());
}

TEST_F(ServerHandlerTest, AnswerLaterThanTheReadTimeOutIsNoAnswer)
{
    // Declared before the server, whose answer function refers to it, so it is destroyed after the
    // server.
    TAnswerGate gate;
    TTestServer server([&](const TReceived &) { return gate.Hold(registeredAnswer()); });
    THttpSettings settings;
    // Keeps the test short: the default for reading is 30000 ms when the settings come from the
    // environment.
    settings.ReadTimeoutMs = 300;
    auto client = handler({}, settings);
    EXPECT_EQ(client->ApplyServerConnectionData(QStringLiteral("127.0.0.1"), server.Port(), false),
        TServerConfigState::NotReachable);
    // The request did reach the server. NotReachable therefore comes from the time limit and not
    // from a failed connection.
    EXPECT_TRUE(gate.Inside());
    EXPECT_EQ(client->Server(), nullptr);
    // Lets the held answer go before the server is destroyed at the end of the test.
    gate.Open();
}

// Only the bare text "zok:p" counts as an answer to a ping. A success answer in blocks does not,
// nor does the bare text "zok:ok", although both show that a server is there.
TEST_F(ServerHandlerTest, PingWantsItsOwnAnswer)
{
    TServerScript script;
    TTestServer server { std::ref(script) };
    auto client = handler();
    client->ApplyServerConnectionData(QStringLiteral("localhost"), server.Port(), false);
    EXPECT_TRUE(client->PingServer());
    script.Ping = ResultAnswer(QStringLiteral("zok:ok"));
    server.SetAnswer(script);
    EXPECT_FALSE(client->PingServer());
    script.Ping = "zok:ok";
    server.SetAnswer(script);
    EXPECT_FALSE(client->PingServer());
}

TEST_F(ServerHandlerTest, DevicesAreStoredAndTheServerIsTold)
{
    TTestServer server { TServerScript() };
    auto client = handler();
    client->ApplyServerConnectionData(QStringLiteral("localhost"), server.Port(), false);
    // Applying the connection has already sent a request, so the later counts are relative to this
    // number.
    const int before = server.Received().size();

    TDeviceConfig device(QUuid(), QUuid::createUuid());
    device.SetName(QStringLiteral("Phone"));
    device.SetState(3);
    device.SetToken(QUuid::createUuid());
    // The device has no row yet, so updating it inserts one and writes the new row's ID back into
    // the device. That ID decides what the following calls do.
    EXPECT_TRUE(client->UpdateDevice(device));
    EXPECT_GT(device.DatabaseID(), 0);
    EXPECT_EQ(client->DeviceCount(), 1);
    EXPECT_EQ(rows(), 1);
    QList<TReceived> received = server.Received();
    ASSERT_EQ(received.size(), before + 1);
    EXPECT_EQ(received.last().Method, "GET");
    EXPECT_EQ(received.last().Path, "/config");
    // The message says only what happened and to which device. The device's data stay in the
    // database, from which a reader takes them.
    EXPECT_EQ(received.last().Action, "UpdateDevice");
    EXPECT_EQ(received.last().Device, GuIDToText(device.DeviceInstanceGuID()).toUtf8());

    const std::int64_t id = device.DatabaseID();
    device.SetName(QStringLiteral("Phone 2"));
    // Inserting a device that already has an ID changes its row instead of adding a second one:
    // the ID and both counts stay as they were.
    EXPECT_TRUE(client->InsertDevice(device));
    EXPECT_EQ(device.DatabaseID(), id);
    EXPECT_EQ(client->DeviceCount(), 1);
    EXPECT_EQ(rows(), 1);

    TDeviceConfigList list;
    // Loaded twice to show that a reload replaces the list. If it appended, the count below would
    // be 2.
    list.Reload(*Database);
    list.Reload(*Database);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItemByIndex(0)->Name(), QStringLiteral("Phone 2"));
    EXPECT_EQ(list.GetItemByIndex(0)->DatabaseID(), id);
    EXPECT_EQ(list.GetItemByIndex(0)->State(), 3);
    EXPECT_EQ(list.GetItemByIndex(0)->Token(), device.Token());

    EXPECT_TRUE(client->RemoveDevice(device));
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(server.Received().last().Action, "RemoveDevice");
    try {
        // The device object still carries the ID of its deleted row, so the statement finds 0 rows
        // and the client throws before it tells the server.
        client->RemoveDevice(device);
        ADD_FAILURE() << "second deletion accepted";
    } catch (const EServerConfigError &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Deletion of device from database affectd 0 rows!"));
    }
    EXPECT_EQ(server.Received().last().Action, "RemoveDevice");
    // Three messages since the start: update, insert and the first removal.
    EXPECT_EQ(server.Received().size(), before + 3)
        << "the server is not told of a failed deletion";

    // A device that was never stored has no row to delete, so nothing throws, and the server is
    // still told. That makes the fourth message.
    TDeviceConfig unsaved(QUuid(), QUuid::createUuid());
    EXPECT_TRUE(client->RemoveDevice(unsaved));
    EXPECT_EQ(server.Received().size(), before + 4);
    EXPECT_FALSE(client->IsWorking());

    client->TestFnkt();
    EXPECT_FALSE(server.Received().last().HasDevice);
}

TEST_F(ServerHandlerTest, ReloadReadsNullColumnsAndStopsAtABrokenRow)
{
    TDeviceConfigList list;
    // No client has been made yet, and it is the client that creates the table.
    EXPECT_ANY_THROW(list.Reload(*Database)) << "no table";

    // The recording transport keeps the test off the network. UpdateDevice stores the row even
    // when the server cannot be told, so its result is not looked at.
    auto client = handler(std::make_unique<TRecordingHttp>());
    TDeviceConfig stored(QUuid(), QUuid::createUuid());
    stored.SetName(QStringLiteral("stored"));
    client->UpdateDevice(stored);
    // A row whose own columns are empty: the GUID comes from the stream, state 0.
    const QUuid fromStream = QUuid::createUuid();
    TDeviceConfig blobOnly(QUuid(), fromStream);
    blobOnly.SetName(QStringLiteral("blob only"));
    TTaggedWriter writer;
    blobOnly.Save(writer);
    // static_cast checks nothing. The line holds only as long as a writer made without a stream of
    // its own writes into a TMemoryStream.
    const QByteArray blob = static_cast<platform::rtl::TMemoryStream *>(writer.Stream())->Data();
    Database->ExecSQL(QStringLiteral("INSERT INTO [SyncServerDevices] ([GuID], [State], [Token], "
                                     "[Value]) VALUES (NULL, NULL, NULL, X'%1')")
                          .arg(QString::fromLatin1(blob.toHex())));
    list.Reload(*Database);
    // Fatal, because index 1 is read next. The rows come in the order of insertion: the stored
    // device first, then the one made of NULL columns.
    ASSERT_EQ(list.Count(), 2);
    const TDeviceConfig *read = list.GetItemByIndex(1);
    EXPECT_EQ(read->DeviceInstanceGuID(), fromStream);
    EXPECT_EQ(read->Name(), QStringLiteral("blob only"));
    EXPECT_EQ(read->State(), 0);
    EXPECT_TRUE(read->Token().isNull());

    // A value too short for its record: the error reaches the caller, the devices read
    // before it stay, and the table is not left locked.
    Database->ExecSQL(QStringLiteral("INSERT INTO [SyncServerDevices] ([GuID], [State], [Token], "
                                     "[Value]) VALUES (NULL, 1, NULL, X'30160300100000000102')"));
    EXPECT_THROW(list.Reload(*Database), platform::rtl::EStreamError);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_NO_THROW(Database->DeleteTable(QStringLiteral("SyncServerDevices")));
}

// Storing and telling the server are separate: when the message fails, the call returns false and
// logs something, but the row is still written or deleted as asked.
TEST_F(ServerHandlerTest, FailedNotificationsKeepTheRowAndSaySo)
{
    struct Case
    {
        const char *name;
        QByteArray config; // empty: the server is down
        bool down;
    } const cases[] = {
        { "server down", {}, true },
        { "server error", ResultAnswer(QStringLiteral("zok:error"), QStringLiteral("no room")),
            false },
        { "unknown answer", ResultAnswer(QStringLiteral("zok:maybe")), false },
    };
    for (const Case &c : cases) {
        TServerScript script;
        script.Config = c.config;
        auto server = std::make_unique<TTestServer>(script);
        auto client = handler();
        // The server has to be up at this point even in the case where it is down later, because
        // the client needs an applied connection before it can fail to use it.
        client->ApplyServerConnectionData(QStringLiteral("localhost"), server->Port(), false);
        if (c.down)
            server.reset();
        // Drops what applying the connection logged, so that a line found below stems from the
        // update.
        Log.clear();
        TDeviceConfig device(QUuid(), QUuid::createUuid());
        EXPECT_FALSE(client->UpdateDevice(device)) << c.name;
        EXPECT_GT(device.DatabaseID(), 0) << c.name;
        EXPECT_EQ(client->DeviceCount(), 1) << c.name;
        EXPECT_FALSE(Log.isEmpty()) << c.name;
        EXPECT_FALSE(client->RemoveDevice(device)) << c.name;
        // The row is gone although the server was not told. It also leaves the table empty for the
        // next case, whose DeviceCount() must be 1 again.
        EXPECT_EQ(rows(), 0) << c.name;
        EXPECT_FALSE(client->IsWorking()) << c.name;
    }
}

TEST_F(ServerHandlerTest, SaveDatabasesPostsTheProgrammConfiguration)
{
    TServerScript script;
    TTestServer server { std::ref(script) };
    auto client = handler();
    client->SetDatabase(4, db::dctMySql, QStringLiteral("h"), QStringLiteral("d"),
        QStringLiteral("u"), QStringLiteral("p"), false);
    client->ApplyServerConnectionData(QStringLiteral("127.0.0.1"), server.Port(), false);
    client->SaveDatabases();
    const TReceived last = server.Received().last();
    EXPECT_EQ(last.Method, "POST");
    EXPECT_EQ(last.Path, "/config");
    EXPECT_EQ(last.Action, "UpdateConfig");
    // The expected body is built by saving the client's own configuration in the same way, so the
    // test does not repeat the format. Comparing hex text makes a difference readable in the
    // output.
    TTaggedWriter writer;
    client->Instance().Save(writer);
    EXPECT_EQ(last.Body.toHex(),
        static_cast<platform::rtl::TMemoryStream *>(writer.Stream())->Data().toHex());

    script.Config = ResultAnswer(QStringLiteral("zok:error"), QStringLiteral("Datenbank voll"));
    server.SetAnswer(script);
    try {
        client->SaveDatabases();
        ADD_FAILURE() << "server error accepted";
    } catch (const EServerConfigError &E) {
        // The text the server sends along with its error becomes the message of the exception
        // unchanged.
        EXPECT_EQ(E.Message(), QStringLiteral("Datenbank voll"));
    }
    // The right word without the block around it is not taken as success, just as with the ping.
    script.Config = "zok:ok";
    server.SetAnswer(script);
    try {
        client->SaveDatabases();
        ADD_FAILURE() << "plain text accepted";
    } catch (const EServerConfigError &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Unknown response from server."));
    }
    EXPECT_FALSE(client->IsWorking());
}

TEST_F(ServerHandlerTest, PlainHttpToAnotherMachineSendsNoSecrets)
{
    for (const QString &host : { QStringLiteral("192.0.2.1"), QStringLiteral("srv.invalid"),
             QStringLiteral("localhost.invalid"), QStringLiteral("128.0.0.1") }) {
        auto recording = std::make_unique<TRecordingHttp>();
        // The client takes over the transport, so this pointer is valid only while the client
        // lives.
        TRecordingHttp *sent = recording.get();
        auto client = handler(std::move(recording));
        client->ApplyServerConnectionData(host, 58201, false);
        // Counted after applying the connection, which may make requests of its own. Saving must
        // add none: the refusal comes before the transport is reached.
        const int checks = sent->Requests.size();
        EXPECT_THROW(client->SaveDatabases(), EServerConfigError) << host.toStdString();
        EXPECT_EQ(sent->Requests.size(), checks) << "a request was made for " << host.toStdString();
        EXPECT_FALSE(client->IsWorking());
    }
    // Over HTTPS the same hosts get the request (the transport refuses to send it here).
    auto recording = std::make_unique<TRecordingHttp>();
    TRecordingHttp *sent = recording.get();
    auto client = handler(std::move(recording));
    client->ApplyServerConnectionData(QStringLiteral("192.0.2.1"), 58201, true);
    // The type tells the two refusals apart: EServerConfigError is the client's own, EHttpError
    // comes from the transport, so here the client did let the request through.
    EXPECT_THROW(client->SaveDatabases(), EHttpError);
    ASSERT_FALSE(sent->Requests.isEmpty());
    EXPECT_EQ(sent->Requests.last().Url, QStringLiteral("https://192.0.2.1:58201/config"));
    // The rule goes along although the address is HTTPS, so the transport knows it for any plain
    // address it might be led to.
    EXPECT_EQ(sent->Requests.last().PlainRule, THttpPlainRule::LocalOnly);
}

// The same answer is judged by how it came. Over plain HTTP from another machine only the state is
// taken, while server settings and databases are ignored; over HTTPS everything is loaded.
TEST_F(ServerHandlerTest, RegisteredPlainAnswerFromAnotherMachineSetsOnlyTheState)
{
    auto answering = std::make_unique<TAnsweringHttp>(registeredAnswer());
    auto client = handler(std::move(answering));
    EXPECT_EQ(client->ApplyServerConnectionData(QStringLiteral("192.0.2.1"), 58201, false),
        TServerConfigState::ReachableAndRegistered);
    EXPECT_EQ(client->Server(), nullptr);
    EXPECT_FALSE(client->Instance().HasDatabase(5));
    for (const QString &line : Log)
        EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();

    auto overHttps = handler(std::make_unique<TAnsweringHttp>(registeredAnswer()));
    EXPECT_EQ(overHttps->ApplyServerConnectionData(QStringLiteral("192.0.2.1"), 58201, true),
        TServerConfigState::ReachableAndRegistered);
    EXPECT_NE(overHttps->Server(), nullptr);
    EXPECT_TRUE(overHttps->Instance().HasDatabase(5));
}

TEST(ServerLocalHostTest, LocalIsDecidedFromTheText)
{
    struct Case
    {
        const char *host;
        bool local;
    } const cases[] = { { "localhost", true }, { "LocalHost", true }, { "127.0.0.1", true },
        { "127.255.3.4", true }, { "::1", true }, { "[::1]", true }, { "128.0.0.1", false },
        { "192.0.2.1", false }, { "srv.invalid", false }, { "localhost.invalid", false },
        { "127.0.0.1.nip.io", false }, { "", false }, { "::2", false } };
    for (const Case &c : cases)
        EXPECT_EQ(IsLocalHostText(QString::fromLatin1(c.host)), c.local) << c.host;
    EXPECT_FALSE(IsLocalHostText(QStringLiteral("127.0.0.1") + QChar(0) + QStringLiteral("x")));
}

// Time limits count only as whole numbers up to 600000. Here 0, -5, 600001, 1.5 and "ten" all fall
// back to the defaults, 10000 ms to connect and 30000 ms to read, and each value falls back on its
// own. Blanks around the file name are cut off.
TEST(ServerHttpSettingsTest, SettingsFromTheEnvironment)
{
    const char *names[] = { "ZOK_SYNC_SERVER_CA_FILE", "ZOK_SYNC_SERVER_CONNECT_TIMEOUT_MS",
        "ZOK_SYNC_SERVER_READ_TIMEOUT_MS" };
    struct Case
    {
        const char *ca;
        const char *connect;
        const char *read;
        QString caFile;
        int connectMs;
        int readMs;
    } const cases[] = {
        { "", "", "", QString(), 10000, 30000 },
        { " /etc/zok/ca.pem ", "2500", "700", QStringLiteral("/etc/zok/ca.pem"), 2500, 700 },
        { "", "0", "-5", QString(), 10000, 30000 },
        { "", "600001", "1.5", QString(), 10000, 30000 },
        { "", "ten", "600000", QString(), 10000, 600000 },
    };
    for (const Case &c : cases) {
        qputenv(names[0], c.ca);
        qputenv(names[1], c.connect);
        qputenv(names[2], c.read);
        const THttpSettings settings = ServerHttpSettings();
        EXPECT_EQ(settings.CaFile, c.caFile) << c.ca;
        EXPECT_EQ(settings.ConnectTimeoutMs, c.connectMs) << c.connect;
        EXPECT_EQ(settings.ReadTimeoutMs, c.readMs) << c.read;
        // There is no variable for writing; it takes the limit for reading.
        EXPECT_EQ(settings.WriteTimeoutMs, c.readMs) << c.read;
    }
    // The environment belongs to the whole process, so the variables are removed before other
    // tests read it.
    for (const char *name : names)
        qunsetenv(name);
}

// Adds a certificate authority made for the test, and settings that name it as the one to trust.
// Whether a client trusts the server depends on the settings passed to handler().
class ServerHttpsTest : public ServerHandlerTest
{
protected:
    void SetUp() override
    {
        ServerHandlerTest::SetUp();
        ASSERT_TRUE(Certificates.Made()) << Certificates.Error().toStdString();
        Settings.CaFile = Certificates.CaFile();
    }
    TTestCertificates Certificates;
    THttpSettings Settings;
};

TEST_F(ServerHttpsTest, TrustedServerOverHttps)
{
    TTestServer server(TServerScript(), Certificates.ServerCert(), Certificates.ServerKey());
    // The certificate has to be valid for both spellings, the name and the address, as the client
    // checks it against the host it was given.
    for (const QString &host : { QStringLiteral("localhost"), QStringLiteral("127.0.0.1") }) {
        auto client = handler({}, Settings);
        EXPECT_EQ(client->ApplyServerConnectionData(host, server.Port(), true),
            TServerConfigState::ReachableAndRegistered)
            << host.toStdString();
        EXPECT_EQ(
            client->ServerUrl(), QStringLiteral("https://%1:%2").arg(host).arg(server.Port()));
        EXPECT_NE(client->Server(), nullptr);
        EXPECT_NO_THROW(client->SaveDatabases());
        EXPECT_TRUE(client->PingServer());
    }
    EXPECT_EQ(server.Received().last().Path, "/ping");
}

// Three ways to fail the check: an unknown authority, a known authority with a certificate for
// another name, and the right certificate when only the system's store is asked, since CaFile is
// empty there.
TEST_F(ServerHttpsTest, UntrustedCertificateIsRefused)
{
    struct Case
    {
        const char *name;
        QString cert;
        QString key;
        QString caFile;
    } const cases[] = {
        { "signed by an authority not trusted", Certificates.StrangerCert(),
            Certificates.StrangerKey(), Certificates.CaFile() },
        { "trusted authority, another name", Certificates.OtherNameCert(),
            Certificates.OtherNameKey(), Certificates.CaFile() },
        { "the test authority against the system's store", Certificates.ServerCert(),
            Certificates.ServerKey(), QString() },
    };
    for (const Case &c : cases) {
        TTestServer server(TServerScript(), c.cert, c.key);
        THttpSettings settings = Settings;
        settings.CaFile = c.caFile;
        for (const QString &host : { QStringLiteral("localhost"), QStringLiteral("127.0.0.1") }) {
            auto client = handler({}, settings);
            EXPECT_EQ(client->ApplyServerConnectionData(host, server.Port(), true),
                TServerConfigState::NotReachable)
                << c.name << " " << host.toStdString();
            EXPECT_THROW(client->SaveDatabases(), EHttpError) << c.name;
            EXPECT_FALSE(client->PingServer()) << c.name;
        }
        // The connection ends during the handshake. Neither a status request nor the configuration
        // of SaveDatabases may arrive.
        EXPECT_TRUE(server.Received().isEmpty()) << c.name << ": a request reached the server";
    }
}

TEST_F(ServerHttpsTest, RedirectsNeverLeadToPlainHttp)
{
    // Counts what reaches it. It would answer a followed redirect quite normally, so only its
    // empty list shows that none was followed.
    TTestServer plain { TServerScript() };
    const QByteArray toPlain
        = QStringLiteral("http://127.0.0.1:%1/elsewhere").arg(plain.Port()).toUtf8();
    TTestServer secure(
        [&](const TReceived &) {
            return TAnswer { 302, {}, toPlain };
        },
        Certificates.ServerCert(), Certificates.ServerKey());
    auto client = handler({}, Settings);
    EXPECT_EQ(client->ApplyServerConnectionData(QStringLiteral("localhost"), secure.Port(), true),
        TServerConfigState::NotReachable);
    EXPECT_THROW(client->SaveDatabases(), EHttpError);
    EXPECT_FALSE(client->PingServer());
    EXPECT_TRUE(plain.Received().isEmpty()) << "a redirect led from HTTPS to plain HTTP";

    // Plain HTTP on this machine may not send the database connections on to a host that is
    // not known to be this machine. The IPv4-mapped loopback address stands for it: it is
    // not one of the local spellings, yet a request that got through would stay here.
    TTestServer beyond { TServerScript() };
    const QByteArray toBeyond
        = QStringLiteral("http://[::ffff:127.0.0.1]:%1/config").arg(beyond.Port()).toUtf8();
    // A 307 asks the client to repeat the request with the same method and body, so a followed
    // POST would carry the whole configuration along. With a 302, clients commonly switch to GET.
    TTestServer local([&](const TReceived &) { return TAnswer { 307, {}, toBeyond }; });
    auto plainClient = handler();
    plainClient->ApplyServerConnectionData(QStringLiteral("localhost"), local.Port(), false);
    try {
        plainClient->SaveDatabases();
        ADD_FAILURE() << "redirect to another host followed";
    } catch (const EHttpError &E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("refused"))) << E.what();
    }
    // The status check may follow the redirect; the database connections must not.
    for (const TReceived &received : beyond.Received())
        EXPECT_NE(received.Method, "POST") << "the database connections left on a redirect";
}

// One client is used by two threads at once. The worker's status check is held inside the server
// while the main thread asks for a ping and has to wait its turn. Should the worker's end notice
// wait for the main thread, both would wait for each other and the test would hang.
TEST_F(ServerHandlerTest, MainThreadRequestWhileAWorkerIsInsideOne)
{
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false;
    bool release = false;
    // Off during the first status check, which prepares the connection on the main thread and
    // would otherwise be held with nobody there to release it.
    bool armed = false;
    TServerScript script;
    TTestServer server([&](const TReceived &R) {
        std::unique_lock guard(lock);
        if (R.Path.startsWith("/status?") && armed) {
            inside = true;
            changed.notify_all();
            // Gives up the lock while waiting, so the main thread can read inside and the releaser
            // can set release.
            changed.wait(guard, [&] { return release; });
        }
        guard.unlock();
        return script(R);
    });
    auto client = handler();
    QList<bool> notices;
    client->SetOnWorking([&](bool Value) { notices << Value; });
    client->ApplyServerConnectionData(QStringLiteral("localhost"), server.Port(), false);
    // Forgets the notices of applying the connection; only the two requests that follow are
    // counted.
    notices.clear();
    {
        std::lock_guard guard(lock);
        armed = true;
    }

    std::atomic<bool> workerDone = false;
    std::thread worker([&] {
        client->CheckServerConnectionData(QStringLiteral("127.0.0.1"), server.Port(), false);
        workerDone = true;
    });
    // Leaves the loop once the worker's request is inside the server. The lock is dropped before
    // events are processed, because the server needs it to set inside, and notices from the worker
    // may need the main thread.
    while (true) {
        std::unique_lock guard(lock);
        if (inside)
            break;
        guard.unlock();
        QCoreApplication::processEvents();
    }
    // The server goes on shortly after the main thread has begun to wait for the lock; the
    // worker's end notice must not wait for the main thread.
    std::thread releaser([&] {
        // Time for the main thread to get into PingServer() and wait there. A shorter pause would
        // not fail the test, but could let the worker finish before the two meet.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::lock_guard guard(lock);
        release = true;
        changed.notify_all();
    });
    EXPECT_TRUE(client->PingServer());
    worker.join();
    releaser.join();
    EXPECT_TRUE(workerDone);
    // Delivers notices that the worker has left in the main thread's queue, before they are
    // counted.
    QCoreApplication::processEvents();
    // Two requests, each told at its start and its end.
    EXPECT_EQ(notices.count(true), 2);
    EXPECT_EQ(notices.count(false), 2);
    EXPECT_FALSE(client->IsWorking());
}

class ServerMariaDbTest : public ::testing::Test
{
};

// Runs the device table on a real MariaDB server, where creating, updating and reading rows goes
// through another SQL dialect than SQLite. The host, port and login come from the environment, and
// a missing host or port is a failure unless skipping was asked for.
TEST_F(ServerMariaDbTest, DeviceTableOnTheServerDatabase)
{
    if (qEnvironmentVariable("ZOK_TEST_MARIADB") == QLatin1String("skip"))
        GTEST_SKIP() << "ZOK_TEST_MARIADB=skip";
    const QString host = qEnvironmentVariable("ZOK_TEST_MARIADB_HOST");
    const QString port = qEnvironmentVariable("ZOK_TEST_MARIADB_PORT");
    ASSERT_FALSE(host.isEmpty() || port.isEmpty())
        << "no MariaDB test server: run through scripts/test or start_test_mariadb (or set "
           "ZOK_TEST_MARIADB=skip)";
    {
        // Removes a table left by an earlier run, which would spoil the counts below. The block
        // closes this connection before the client makes the table anew.
        auto admin = db::TDatabaseHandler::FromHost(db::dhtMySqlShrinkable,
            host + QLatin1Char(':') + port, qEnvironmentVariable("ZOK_TEST_MARIADB_DATABASE"),
            qEnvironmentVariable("ZOK_TEST_MARIADB_USER"),
            qEnvironmentVariable("ZOK_TEST_MARIADB_PASSWORD"), false);
        if (admin->TableExists(QStringLiteral("SyncServerDevices")))
            admin->DeleteTable(QStringLiteral("SyncServerDevices"));
    }
    // This constructor takes the login data and opens its own connection, where the other tests
    // hand over an existing handler.
    TServerConfigHandler client(Installation, db::dhtMySqlShrinkable,
        host + QLatin1Char(':') + port, qEnvironmentVariable("ZOK_TEST_MARIADB_DATABASE"),
        qEnvironmentVariable("ZOK_TEST_MARIADB_USER"),
        qEnvironmentVariable("ZOK_TEST_MARIADB_PASSWORD"), false,
        std::make_unique<TRecordingHttp>());
    client.SetOnLog([](const QString &) {});
    EXPECT_EQ(client.Instance().Database(0).DatabaseType, db::dctMySqlShrinkable);

    TDeviceConfig first(QUuid(), QUuid::createUuid());
    first.SetName(QStringLiteral("Tablet Nord"));
    first.SetRights(1, true);
    first.SetToken(QUuid::createUuid());
    TDeviceConfig second(QUuid(), QUuid::createUuid());
    second.SetState(7);
    // False only because the recording transport brings no answer from a server; the row is
    // written all the same, as the count below shows.
    EXPECT_FALSE(client.UpdateDevice(first)) << "the recording transport told the server";
    EXPECT_FALSE(client.UpdateDevice(second));
    first.SetName(QStringLiteral("Tablet Nord 2"));
    // The device has its ID by now, so this changes its row, and the count stays at 2.
    client.UpdateDevice(first);
    EXPECT_NE(first.DatabaseID(), second.DatabaseID());
    EXPECT_EQ(client.DeviceCount(), 2);

    // A second connection, so the devices are read from what the server has stored and not from
    // anything the client keeps in memory.
    auto reader = db::TDatabaseHandler::FromHost(db::dhtMySqlShrinkable,
        host + QLatin1Char(':') + port, qEnvironmentVariable("ZOK_TEST_MARIADB_DATABASE"),
        qEnvironmentVariable("ZOK_TEST_MARIADB_USER"),
        qEnvironmentVariable("ZOK_TEST_MARIADB_PASSWORD"), false);
    TDeviceConfigList list;
    list.Reload(*reader);
    list.Reload(*reader);
    ASSERT_EQ(list.Count(), 2);
    // Looked up by GUID, so the test does not depend on the order in which the server returns the
    // rows.
    const TDeviceConfig *read = list.GetItemByGuID(first.DeviceInstanceGuID());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Name(), QStringLiteral("Tablet Nord 2"));
    EXPECT_EQ(read->DatabaseID(), first.DatabaseID());
    EXPECT_EQ(read->Token(), first.Token());
    EXPECT_TRUE(read->GetRights(1));
    EXPECT_EQ(list.GetItemByGuID(second.DeviceInstanceGuID())->State(), 7);
    client.RemoveDevice(first);
    list.Reload(*reader);
    // Removing one device through the client leaves the other row alone, as seen over the second
    // connection.
    EXPECT_EQ(list.Count(), 1);
    reader->DeleteTable(QStringLiteral("SyncServerDevices"));
}

} // namespace
