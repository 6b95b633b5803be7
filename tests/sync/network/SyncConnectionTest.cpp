/*
 * Checks TSyncConnection directly against a SocketLink, without the handler or its queue. A test
 * first writes the app's opening bytes, then constructs the connection, whose constructor reads
 * them, and then looks at the state, at what the link recorded and at the log. Infos follow on the
 * same byte stream and are read only when ReadConnectionInfos is called. The time scale and the
 * size limits are global settings, so the fixture puts them back after each test.
 */
#include "SocketLinkSupport.h"

#include "platform/rtl/Streams.h"
#include "sync/core/SyncTypes.h"
#include "sync/network/NetworkSettings.h"
#include "sync/network/SyncConnection.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace synchronisation;
using namespace linktest;

namespace {

// Short protocol waits: a missing byte fails within a fraction of a second.
class SyncConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override { SetNetworkTimeScale(0.01); }
    void TearDown() override
    {
        SetNetworkTimeScale(1.0);
        // Empty braces hand over default-constructed limits, which undoes the small bounds some
        // tests set.
        SetSyncConnectionLimits({});
    }
    LogScope Logs;
};

} // namespace

TEST_F(SyncConnectionTest, OpeningDataAndVersionLowering)
{
    auto link = std::make_shared<SocketLink>(3.0f);
    // The opening has to be in the socket before the constructor runs, because the constructor
    // reads it on this same thread and nobody could write it later.
    link->Write(Opening("Tablet Süd", 7, true, 6));
    TSyncConnection connection(link, 2.5f);
    EXPECT_EQ(connection.DisplayName(), QStringLiteral("Tablet Süd"));
    EXPECT_EQ(connection.ConnectionMode(), 7);
    EXPECT_TRUE(connection.RTFSupport());
    EXPECT_EQ(connection.FeatureFlag(), 6);
    EXPECT_TRUE(connection.IsConnected());
    EXPECT_EQ(connection.Authorisation(), syncAuthNone);
    EXPECT_FLOAT_EQ(connection.SyncVersion(), 2.5f);
    // The link starts at 3.0 and the connection allows 2.5, so the lower value is also passed down
    // to the link, exactly once.
    EXPECT_EQ(link->Versions(), std::vector<float> { 2.5f });
    // Matching compares prefixes of the caption, so both notes about this device are found, in the
    // order they were logged.
    const QStringList notes = Logs.Log->Matching(QStringLiteral("Netzwerk-Verbindung: Tablet Süd"));
    EXPECT_EQ(notes,
        (QStringList { QStringLiteral("3|Netzwerk-Verbindung: Tablet Süd|SyncVersion change from 3 "
                                      "to 2,5"),
            QStringLiteral("3|Netzwerk-Verbindung: Tablet Süd|SyncVersion: 2,5") }));

    // A lower version stays as it is.
    auto older = std::make_shared<SocketLink>(2.0f);
    older->Write(Opening("Alt", 0, false, 0));
    TSyncConnection second(older, 2.5f);
    EXPECT_FLOAT_EQ(second.SyncVersion(), 2.0f);
    EXPECT_TRUE(older->Versions().empty());
}

TEST_F(SyncConnectionTest, HostileOpeningDataFailsTheConnection)
{
    // The bounds are 1024 bytes for a text and 8 info pairs. The cases here exercise the first
    // one.
    SetSyncConnectionLimits({ 1024, 8 });
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // Each case breaks the opening at another place. The first sends 1025 bytes, one above the
    // bound, followed by valid remaining fields, since mid(7) removes the regular first text. The
    // truncated name announces 10 bytes but brings 3, and the case with missing flags ends before
    // the four feature bytes.
    const Case cases[] = {
        // Complete and well-formed but for the size: only the bound can refuse it.
        { "oversized first text", Text(QByteArray(1025, 'x')) + Opening("A", 0, false, 0).mid(7) },
        { "oversized name", Text("a") + Int32(0x7FFFFFFF) },
        { "negative length", Text("a") + Int32(-1) },
        { "truncated name", Text("a") + Int32(10) + QByteArray("abc") },
        { "missing flags", Text("a") + Text("b") + QByteArray(2, '\1') },
        { "nothing at all", QByteArray() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto link = std::make_shared<SocketLink>();
        // The app side stays open, so absent bytes show up as a read that times out and not as the
        // end of the stream.
        link->Write(c.bytes);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_ANY_THROW(TSyncConnection(link, 2.5f));
        // A slow or silent app costs the scaled read limits, not the full ones.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        // A connection that fails in its constructor must not have told the app anything, not even
        // that the user is being asked.
        EXPECT_TRUE(link->Commands().empty());
    }
}

TEST_F(SyncConnectionTest, ConnectionInfosWithDeviceGuid)
{
    const QUuid device = NewGuID();
    struct Case
    {
        const char *name;
        QByteArray infos;
        bool ok;
        QUuid guid;
    };
    // Valid infos may lack a device id, and the id is accepted with or without braces. The failing
    // cases include nine pairs against a bound of 8, a value of 1025 bytes against 1024, and a
    // second key whose value never comes.
    const Case cases[] = {
        { "did without braces", Infos({ { "did", GuIDToText(device).toUtf8() }, { "os", "x" } }),
            true, device },
        { "did with braces", Infos({ { "did", GuIDToString(device).toUtf8() } }), true, device },
        { "no did", Infos({ { "os", "x" } }), true, QUuid() },
        { "repeated key", Infos({ { "os", "x" }, { "os", "y" } }), false, QUuid() },
        { "count above the bound",
            Infos({ { "1", "" }, { "2", "" }, { "3", "" }, { "4", "" }, { "5", "" }, { "6", "" },
                { "7", "" }, { "8", "" }, { "9", "" } }),
            false, QUuid() },
        { "negative count", Int32(-3), false, QUuid() },
        { "oversized value", Infos({ { "k", QByteArray(1025, 'v') } }), false, QUuid() },
        { "truncated pair", Int32(2) + Text("k") + Text("v") + Text("k2"), false, QUuid() },
        { "did no guid", Infos({ { "did", "not-a-guid" } }), false, QUuid() },
    };
    SetSyncConnectionLimits({ 1024, 8 });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto link = std::make_shared<SocketLink>();
        // The constructor consumes exactly the opening, so the infos written afterwards are the
        // next bytes ReadConnectionInfos finds.
        link->Write(Opening("A", 0, false, 0));
        TSyncConnection connection(link, 2.5f);
        link->Write(c.infos);
        if (c.ok) {
            connection.ReadConnectionInfos();
            EXPECT_EQ(connection.DeviceGuID(), c.guid);
            // The key must be present in just those cases that expect a non-null id.
            EXPECT_TRUE(connection.ConnectionInfos().ContainsKey(QStringLiteral("did"))
                == !c.guid.isNull());
        } else {
            // A failed read must leave no trace: neither the id nor pairs that were read before
            // the faulty one may remain.
            EXPECT_ANY_THROW(connection.ReadConnectionInfos());
            EXPECT_TRUE(connection.DeviceGuID().isNull());
            EXPECT_EQ(connection.ConnectionInfos().Count(), 0) << "nothing half-read is kept";
        }
    }
}

TEST_F(SyncConnectionTest, HasFeatureMasks)
{
    struct Case
    {
        std::int32_t flags;
        std::int32_t value;
        TBitFlagValueType type;
        bool expected;
    };
    // The expectations follow three rules. BitPosition counts from 1, so 2 tests 1 << 1 = 2 and 32
    // tests the top bit. BitIndex counts from 0, so 1 tests 2, and 33 wraps to 1. BitValue needs
    // the complete mask: 2 & 6 is 2, not 6, hence false, while an empty mask is contained in any
    // flags.
    const Case cases[] = {
        { 2, 2, BitPosition, true },
        { 2, 1, BitIndex, true },
        { 2, 1, BitPosition, false },
        { 6, 6, BitValue, true },
        { 2, 6, BitValue, false },
        { 4, 6, BitValue, false },
        { 0, 0, BitValue, true },
        { 2, 33, BitIndex, true }, // shifts are taken modulo 32
        { std::int32_t(0x80000000u), 32, BitPosition, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.value << " " << int(c.type));
        auto link = std::make_shared<SocketLink>();
        link->Write(Opening("A", 0, false, c.flags));
        TSyncConnection connection(link, 2.5f);
        EXPECT_EQ(connection.HasFeature(c.value, c.type), c.expected);
    }
}

TEST_F(SyncConnectionTest, CommandsAndEndingWithAndWithoutStop)
{
    for (bool stop : { false, true }) {
        SCOPED_TRACE(stop);
        auto link = std::make_shared<SocketLink>();
        link->Mac = QStringLiteral("aa:bb");
        link->Write(Opening("A", 0, false, 0));
        TSyncConnection connection(link, 2.5f);
        int exits = 0;
        // The callback runs after the connection counts as ended but while the link can still be
        // asked for its address. It throws on purpose: CloseConnection has to finish despite that.
        connection.SetOnExit([&](TSyncConnection *c) {
            ++exits;
            EXPECT_FALSE(c->IsConnected());
            EXPECT_EQ(c->ConnectedIP(), QStringLiteral("127.0.0.1")) << "link dropped last";
            throw ESyncException(QStringLiteral("exit failed"));
        });
        connection.SendAskingUser();
        EXPECT_EQ(connection.Authorisation(), syncAuthAsking);
        connection.SendGranted();
        EXPECT_EQ(connection.Authorisation(), syncAuthorised);
        // A refusal after the grant still sends its command, but does not take the authorisation
        // back.
        connection.SendRefused();
        EXPECT_EQ(connection.Authorisation(), syncAuthorised);
        EXPECT_EQ(connection.ConnectedMac(), QStringLiteral("aa:bb"));
        connection.CloseConnection(stop);
        EXPECT_EQ(exits, 1);
        // The link is stopped only if the caller asked for it; the connection itself is over
        // either way.
        EXPECT_EQ(link->Stopped(), stop);
        EXPECT_TRUE(connection.ConnectedIP().isEmpty());
        // From here on the link is gone, so both sends must be silent no-ops. The recorded
        // commands stay at asking (11), granted (10) and refused (12), all from before the close.
        connection.SendGranted();
        platform::rtl::TMemoryStream data(QByteArray("x"));
        connection.SendData(data);
        EXPECT_EQ(link->Commands(), (std::vector<std::uint8_t> { 11, 10, 12 }))
            << "sends after the end do nothing";
        EXPECT_TRUE(link->Sent().empty());
        EXPECT_EQ(Logs.Log->Matching(QStringLiteral("TSyncConnection.Disconnect(..)")).size(),
            stop ? 2 : 1);
    }
}
