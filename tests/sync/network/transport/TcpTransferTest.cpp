/*
 * Runs the TCP transport against a fake app peer over loopback and checks both sides: the exact
 * bytes on the wire and the events in the recording handler. A test usually starts a listener,
 * connects a peer and sends from one end. The events come from the transport's threads, so the
 * tests wait for an event or poll a count before they compare. The flag given to StartListener
 * picks the old or the new command numbering for what the library sends, while received bytes are
 * understood in both.
 */
#include "NetworkTestFixture.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/network/NetworkSettings.h"
#include "sync/network/TcpConnection.h"
#include "sync/network/TcpListener.h"
#include "sync/network/TcpTransport.h"

using namespace synchronisation;
using namespace nettest;

namespace {

// Takes int so that values above 127, such as 0xFF, can stand in a braced list, where a signed
// char would be a narrowing error.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values)
        result.append(char(value));
    return result;
}

QByteArray pattern(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    // The i / 251 term shifts the sequence, which would otherwise repeat every 256 bytes: byte 0
    // is 0 but byte 256 is 1. Byte 10000 is 151, so a second chunk swapped with or replaced by the
    // first would show up in the comparison.
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251) & 0xFF);
    return data;
}

// Builds only the start of a transfer, the command byte and the total size; the caller appends the
// chunks. The new set's numbers 23 and 24 go through it as well.
QByteArray beginOld(int kind, std::int32_t size)
{
    return QByteArray(1, char(kind)) + FakeAppPeer::Int32Bytes(size);
}

} // namespace

TEST_F(TcpTransportTest, SmallMessagesOnTheWireInBothCommandSets)
{
    struct Case
    {
        bool old;
        QByteArray integer;
        QByteArray command;
        QByteArray version;
    };
    // The sets differ in the leading byte, 5 against 25 for an integer and 8 against 28 for a
    // version, while application command 16 is the same in both. Integers go out lowest byte
    // first.
    const Case cases[] = {
        { true, bytes({ 0x05, 0x05, 0, 0, 0 }), bytes({ 16 }),
            QByteArray(1, 8) + FakeAppPeer::SingleBytes(3.5f) },
        { false, bytes({ 0x19, 0x05, 0, 0, 0 }), bytes({ 16 }),
            QByteArray(1, 28) + FakeAppPeer::SingleBytes(3.5f) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.old ? "old command set" : "new command set");
        // A fresh recorder for each pass, so the first pass's events and connection cannot be
        // taken for the second's.
        Handler = std::make_shared<RecordingTcpHandler>();
        StartListener(c.old);
        FakeAppPeer peer;
        ConnectPeer(peer, 2015.25f);
        TTCPConnection *connection = Handler->Connection();
        ASSERT_NE(connection, nullptr);
        EXPECT_FLOAT_EQ(connection->Version(), 2015.25f);
        EXPECT_EQ(connection->ConnectedIP(), QStringLiteral("127.0.0.1"));
        EXPECT_TRUE(connection->ConnectedPort().isEmpty());
        connection->SendInteger(5);
        EXPECT_EQ(peer.Read(5).toHex(), c.integer.toHex());
        connection->SendCommand(16);
        EXPECT_EQ(peer.Read(1).toHex(), c.command.toHex());
        // Changes the connection's own version and also sends it to the peer, so both are checked.
        // 3.5 and 2015.25 are exact as floats.
        connection->SetVersion(3.5f);
        EXPECT_EQ(peer.Read(5).toHex(), c.version.toHex());
        EXPECT_FLOAT_EQ(connection->Version(), 3.5f);
        // Both calls are needed, since ending the listeners leaves their connections running.
        TerminateTcpConnections();
        TerminateTcpListeners();
    }
}

TEST_F(TcpTransportTest, LoopbackPeerHasNoMacAddress)
{
    StartListener();
    FakeAppPeer peer;
    ConnectPeer(peer);
    EXPECT_TRUE(Handler->Connection()->ConnectedMac().isEmpty());
    // Count does not wait, so the error has to be in the list by now. Traffic() leaves this event
    // out, which lets other tests compare exact lists.
    EXPECT_EQ(Handler->Count(QStringLiteral(
                  "error:MAC-Adresse konnte nicht ermittelt werden. Fehler: ERROR_BAD_NET_NAME")),
        1);
}

TEST_F(TcpTransportTest, TextWithUmlautsIsSevenBytesBothWays)
{
    const QString text = QStringLiteral("Türöl");
    StartListener();
    FakeAppPeer peer;
    ConnectPeer(peer);
    ASSERT_TRUE(peer.SendTransfer(4, 1, text.toUtf8()));
    EXPECT_TRUE(Handler->WaitForEvent(QStringLiteral("text:") + text));

    Handler->Connection()->SendText(text);
    PeerMessage begin;
    ASSERT_TRUE(peer.ReadMessage(begin));
    EXPECT_EQ(begin.Command, 4);
    // Five characters, of which ü and ö take two bytes each in UTF-8: 3 + 2 * 2 = 7. The size on
    // the wire counts bytes, not characters.
    EXPECT_EQ(FakeAppPeer::Int32Of(begin.Payload), 7);
    // Eight bytes are the chunk command 1 and the seven bytes of text.
    EXPECT_EQ(peer.Read(8), QByteArray(1, 1) + text.toUtf8());
}

TEST_F(TcpTransportTest, TransfersOfTwentyFiveThousandBytesComeInThreeChunksWithoutProgress)
{
    StartListener(false);
    FakeAppPeer peer;
    ConnectPeer(peer);
    const QByteArray payload = pattern(25000);
    ASSERT_TRUE(peer.SendTransfer(22, 20, payload));
    ASSERT_TRUE(Handler->WaitForEvent(QStringLiteral("data:25000@25000")));

    platform::rtl::TMemoryStream stream(payload);
    stream.SetPosition(1234); // sent from its start regardless
    Handler->Connection()->SendData(stream);
    QByteArray received;
    std::vector<int> chunks;
    ASSERT_TRUE(peer.ReadTransfer(received, &chunks));
    EXPECT_EQ(received, payload);
    // 25000 = 10000 + 10000 + 5000. A chunk carries no length of its own, so both ends must agree
    // on the limit of 10000 and work out the last chunk from the total.
    EXPECT_EQ(chunks, (std::vector<int> { 10000, 10000, 5000 }));

    peer.Send(QByteArray(1, 16)); // a marker: everything before it was handled
    ASSERT_TRUE(Handler->WaitForEvent(QStringLiteral("cmd:16")));
    EXPECT_EQ(Handler->Data(), QList<QByteArray> { payload });
    for (const QString &event : Handler->Events())
        EXPECT_FALSE(
            event.startsWith(QLatin1String("read:")) || event.startsWith(QLatin1String("send:")))
            << event.toStdString();
}

TEST_F(TcpTransportTest, LargeTransfersReportProgressFromZeroToTheirSize)
{
    StartListener();
    FakeAppPeer peer;
    ConnectPeer(peer);
    const QByteArray payload = pattern(120000);
    ASSERT_TRUE(peer.SendTransfer(3, 1, payload));
    ASSERT_TRUE(Handler->WaitForEvent(QStringLiteral("data:120000@120000")));
    platform::rtl::TMemoryStream stream(payload);
    Handler->Connection()->SendData(stream);
    QByteArray received;
    ASSERT_TRUE(peer.ReadTransfer(received));
    EXPECT_EQ(received, payload);

    for (const QString &direction : { QStringLiteral("read"), QStringLiteral("send") }) {
        QStringList reports;
        for (const QString &event : Handler->Events())
            if (event.startsWith(direction + QLatin1Char(':')))
                reports.append(event);
        // 120000 bytes are 12 chunks of 10000; with the report at 0 that makes at least 13. The
        // report at 60000 comes after the sixth chunk.
        ASSERT_GE(reports.size(), 13) << direction.toStdString();
        EXPECT_EQ(reports.first(), direction + QStringLiteral(":0/120000"));
        EXPECT_EQ(reports.last(), direction + QStringLiteral(":120000/120000"));
        EXPECT_TRUE(reports.contains(direction + QStringLiteral(":60000/120000")));
    }
    EXPECT_EQ(Handler->Data(), QList<QByteArray> { payload });
}

// What the library makes of byte sequences from the app: each case ends with the marker
// command 99, so everything before it has been handled when the marker arrives.
TEST_F(TcpTransportTest, ReceivedSequences)
{
    struct Case
    {
        const char *name;
        QByteArray wire;
        QStringList expected;
    };
    // Exactly one full chunk of a transfer announced with 20000 bytes, so the next byte is read as
    // a command again while the transfer is still unfinished.
    const QByteArray half = pattern(10000);
    // The cases run in this order over one connection, so each one must also leave the byte stream
    // in step for the next. In the command transfer the size 3 counts the command byte itself: 17,
    // 'x', 'y' arrive as "cmd:17+xy". Four bytes of 0xFF are the integer -1.
    const Case cases[] = {
        { "chunk without a transfer is ignored", bytes({ 1 }), {} },
        { "byte 16 is an application command", bytes({ 16 }), { "cmd:16" } },
        { "version command on receipt is an application command", bytes({ 8, 28 }),
            { "cmd:8", "cmd:28" } },
        { "integer, old and new", bytes({ 5, 7, 0, 0, 0, 25, 0xFF, 0xFF, 0xFF, 0xFF }),
            { "int:7", "int:-1" } },
        { "abort discards the transfer",
            beginOld(3, 20000) + QByteArray(1, 1) + half + bytes({ 2 }) + beginOld(3, 2)
                + bytes({ 1, 'o', 'k' }),
            { "data:2@2" } },
        { "a new begin discards the unfinished transfer",
            beginOld(3, 20000) + QByteArray(1, 1) + half + beginOld(3, 3)
                + bytes({ 1, 'a', 'b', 'c' }),
            { "data:3@3" } },
        { "size 0 data is delivered at once", beginOld(3, 0), { "data:0@0" } },
        { "size 0 text is delivered at once", beginOld(4, 0), { "text:" } },
        { "size 0 command transfer is dropped", beginOld(9, 0), {} },
        { "command transfer", beginOld(24, 3) + bytes({ 20, 17, 'x', 'y' }), { "cmd:17+xy" } },
        { "text in new numbering", beginOld(23, 2) + bytes({ 20, 'h', 'i' }), { "text:hi" } },
        { "pong is nothing", bytes({ 7, 27 }), {} },
    };
    StartListener();
    FakeAppPeer peer;
    ConnectPeer(peer);
    int markers = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Where this case's events will start, since the list keeps growing over all cases.
        const int before = int(Handler->Traffic().size());
        ASSERT_TRUE(peer.Send(c.wire + bytes({ 99 })));
        ++markers;
        // Waits for the number of markers, not just for the event: from the second case on, an
        // earlier "cmd:99" would satisfy WaitForEvent at once.
        ASSERT_TRUE(Handler->WaitFor([&](const QStringList &events) {
            return events.count(QStringLiteral("cmd:99")) >= markers;
        }));
        QStringList got = Handler->Traffic().mid(before);
        ASSERT_FALSE(got.isEmpty());
        // Takes the marker off, so that what remains must equal the expected list exactly, without
        // extra events.
        EXPECT_EQ(got.takeLast(), QStringLiteral("cmd:99"));
        EXPECT_EQ(got, c.expected);
    }
    // Traffic() drops progress events, so this one is checked here. One report in total means that
    // the case with a new begin does not produce it.
    EXPECT_EQ(Handler->Count(QStringLiteral("read:0/0")), 1); // the abort's report
}

TEST_F(TcpTransportTest, PingIsAnsweredWithThePongOfTheListenersSet)
{
    StartListener(false);
    FakeAppPeer peer;
    ConnectPeer(peer);
    peer.Send(bytes({ 6, 26 }));
    // Both ping numbers, 6 and 26, are understood, and both get 27 because this listener uses the
    // new set.
    EXPECT_EQ(peer.Read(2), bytes({ 27, 27 }));
}

TEST_F(TcpTransportTest, DisconnectSendsByteFourteenAndReportsOnce)
{
    StartListener();
    FakeAppPeer peer;
    ConnectPeer(peer);
    Handler->Connection()->Disconnect();
    QByteArray rest;
    ASSERT_TRUE(peer.ReadUntilClosed(rest));
    // The whole remainder is compared, so byte 14 must be the only thing sent before the close.
    EXPECT_EQ(rest, bytes({ 14 }));
    ASSERT_TRUE(Handler->WaitForEvent(QStringLiteral("state:disconnected:%1").arg(tcpTimeoutNone)));
    EXPECT_TRUE(Eventually([] { return TcpConnectionCount() == 0; }));
}

TEST_F(TcpTransportTest, PeerDisconnectIsNotAnswered)
{
    StartListener();
    FakeAppPeer peer;
    ConnectPeer(peer);
    peer.Send(bytes({ 15 }));
    QByteArray rest;
    ASSERT_TRUE(peer.ReadUntilClosed(rest));
    // Neither 14 nor 15 comes back, and the end still counts as one without a time-out.
    EXPECT_TRUE(rest.isEmpty()) << rest.toHex().toStdString();
    EXPECT_TRUE(Handler->WaitForEvent(QStringLiteral("state:disconnected:%1").arg(tcpTimeoutNone)));
}

TEST_F(TcpTransportTest, SilentPeerIsPingedTwiceThenDropped)
{
    SetNetworkTimeScale(0.05); // pings after 0.5 s and 1 s, drop after 1.5 s
    StartListener();
    FakeAppPeer peer;
    ConnectPeer(peer);
    const auto start = std::chrono::steady_clock::now();
    QByteArray rest;
    ASSERT_TRUE(peer.ReadUntilClosed(rest));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start)
                             .count();
    // Two pings, then the goodbye byte 14. A peer that stalls in the middle of a read gets 15
    // instead, and the reported state differs too: tcpTimeoutByClient here, tcpTimeoutBySocket
    // there.
    EXPECT_EQ(rest, bytes({ 6, 6, 14 }));
    // 100 ms below the nominal 1500, because the clock here starts only after ConnectPeer has
    // returned.
    EXPECT_GE(elapsed, 1400);
    EXPECT_TRUE(
        Handler->WaitForEvent(QStringLiteral("state:disconnected:%1").arg(tcpTimeoutByClient)));
}

TEST_F(TcpTransportTest, PeerThatAnswersPingsStaysConnected)
{
    SetNetworkTimeScale(0.1); // pings after 1 s and 2 s, drop after 3 s
    StartListener();
    FakeAppPeer peer;
    ConnectPeer(peer);
    // Seven seconds are more than twice the drop time of 3 s, so the connection can last that long
    // only if the answers count as signs of life.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(7000);
    int pings = 0;
    while (std::chrono::steady_clock::now() < until) {
        // The short read limit brings the loop back to its end time even when nothing arrives.
        const QByteArray got = peer.Read(1, 300);
        if (got == bytes({ 6 })) {
            ++pings;
            peer.Send(bytes({ 7 }));
        }
        ASSERT_NE(got, bytes({ 14 }));
    }
    EXPECT_GE(pings, 2);
    EXPECT_EQ(TcpConnectionCount(), 1);
    EXPECT_EQ(Handler->Count(QStringLiteral("state:connected")), 1);
}

TEST_F(TcpTransportTest, PeerWithoutVersionTimesOutWithByteFifteen)
{
    SetNetworkTimeScale(0.05); // the version read waits 2 s
    StartListener();
    FakeAppPeer peer;
    // Connects directly instead of through ConnectPeer, because no version may be sent here.
    ASSERT_TRUE(peer.Connect(AppPort));
    QByteArray rest;
    ASSERT_TRUE(peer.ReadUntilClosed(rest));
    EXPECT_EQ(rest, bytes({ 15 }));
    ASSERT_TRUE(
        Handler->WaitForEvent(QStringLiteral("state:disconnected:%1").arg(tcpTimeoutBySocket)));
    const QStringList traffic = Handler->Traffic();
    // Connected, error, disconnected. The wait above was for the last of them, so the list is
    // complete. The connection is reported before its version has been read.
    ASSERT_EQ(traffic.size(), 3) << traffic.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(traffic[0], QStringLiteral("state:connected"));
    EXPECT_TRUE(traffic[1].startsWith(QLatin1String("error:Socket-Fehler")));
}

TEST_F(TcpTransportTest, SecondListenerOnAPortInUseReportsIt)
{
    StartListener();
    // A recorder of its own keeps the second listener's reports apart from those of the first.
    auto second = std::make_shared<RecordingTcpHandler>();
    TTCPListener::Create(second, QString::number(AppPort), true);
    ASSERT_TRUE(second->WaitForEvent(QStringLiteral("listener:%1").arg(tcpTerminated)));
    EXPECT_EQ(second->Events(),
        (QStringList { QStringLiteral("listener:%1").arg(tcpInitialising),
            QStringLiteral("listener:%1").arg(tcpPortInUse),
            QStringLiteral("listener:%1").arg(tcpTerminated) }));
    // Polled, as the count may drop only after the terminated event. The one left is the first
    // listener, which the failed attempt must not disturb.
    EXPECT_TRUE(Eventually([] { return TcpListenerCount() == 1; }));
}

TEST_F(TcpTransportTest, ListenerWithoutHandlerIsRefused)
{
    try {
        TTCPListener::Create(nullptr, QStringLiteral("18279"), true);
        FAIL() << "no exception";
    } catch (const platform::rtl::Exception &e) {
        EXPECT_EQ(
            e.Message(), QStringLiteral("TTCPListener.Create(..) Handler darf nicht nil sein!"));
    }
    // The refusal must leave no half-made listener in the count.
    EXPECT_EQ(TcpListenerCount(), 0);
}

TEST_F(TcpTransportTest, ListenerEndsLeavingConnectionsToTheOwner)
{
    StartListener();
    FakeAppPeer a, b;
    ConnectPeer(a);
    ConnectPeer(b);
    EXPECT_EQ(TcpConnectionCount(), 2);
    TerminateTcpListeners();
    // The counts in this test are read without polling, so both terminate calls have to finish
    // their work before they return.
    EXPECT_EQ(TcpListenerCount(), 0);
    EXPECT_EQ(TcpConnectionCount(), 2);
    TerminateTcpConnections();
    EXPECT_EQ(TcpConnectionCount(), 0);
    QByteArray rest;
    ASSERT_TRUE(a.ReadUntilClosed(rest));
    // The peer sees the same goodbye byte as after a single Disconnect(), and nothing from the
    // listener's earlier end.
    EXPECT_EQ(rest, bytes({ 14 }));
}
