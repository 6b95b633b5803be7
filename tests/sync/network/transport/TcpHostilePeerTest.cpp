#include "NetworkTestFixture.h"

#include "platform/rtl/Streams.h"
#include "sync/network/NetworkSettings.h"
#include "sync/network/TcpConnection.h"
#include "sync/network/TcpTransport.h"

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace synchronisation;
using namespace nettest;

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

QByteArray begin(int command, std::int32_t size)
{
    return QByteArray(1, char(command)) + FakeAppPeer::Int32Bytes(size);
}

QString disconnected(TTCPTimeoutState state)
{
    return QStringLiteral("state:disconnected:%1").arg(state);
}

class TcpHostilePeerTest : public TcpTransportTest
{
protected:
    void SetUp() override
    {
        TcpTransportTest::SetUp();
        // Pings after 0.5 s and 1 s, drop after 1.5 s; reads of a version 2 s, of a chunk
        // 2.5 s, of a size 4 s.
        SetNetworkTimeScale(0.05);
    }
};

} // namespace

TEST_F(TcpHostilePeerTest, SizesOutOfRangeEndTheConnectionWithByteFifteen)
{
    struct Case
    {
        const char *name;
        QByteArray wire;
    };
    const Case cases[] = {
        { "data of 0x7FFFFFFF bytes", begin(3, 0x7FFFFFFF) },
        { "data of -1 bytes", begin(3, -1) },
        { "text of -1 bytes", begin(23, -1) },
        { "command of 0x7FFFFFFF bytes", begin(9, 0x7FFFFFFF) },
        { "data one above the maximum", begin(22, 100001) },
    };
    SetNetworkMaxTransferSize(100000);
    StartListener();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeAppPeer peer;
        ConnectPeer(peer);
        const int errors
            = int(Handler->Events().filter(QStringLiteral("Unzulässige Größe")).size());
        ASSERT_TRUE(peer.Send(c.wire + QByteArray(1, 1) + QByteArray(100, 'x')));
        QByteArray rest;
        ASSERT_TRUE(peer.ReadUntilClosed(rest));
        EXPECT_EQ(rest, QByteArray(1, 15));
        EXPECT_TRUE(Eventually([&] {
            return Handler->Events().filter(QStringLiteral("Unzulässige Größe")).size()
                == errors + 1;
        }));
        for (const QString &event : Handler->Events())
            EXPECT_FALSE(event.contains(QLatin1String("xxxx"))) << "payload logged or delivered";
    }
    EXPECT_TRUE(Eventually([] { return TcpConnectionCount() == 0; }));
    EXPECT_TRUE(Handler->Data().isEmpty());
    // A transfer of exactly the maximum still passes.
    FakeAppPeer peer;
    ConnectPeer(peer);
    ASSERT_TRUE(peer.SendTransfer(3, 1, QByteArray(100000, 'y')));
    EXPECT_TRUE(Handler->WaitForEvent(QStringLiteral("data:100000@100000")));
}

TEST_F(TcpHostilePeerTest, ChunkArrivingInPiecesIsReadWhole)
{
    StartListener();
    FakeAppPeer peer;
    ConnectPeer(peer);
    const QByteArray payload = QByteArray(5000, 'a') + QByteArray(5000, char(16));
    ASSERT_TRUE(peer.Send(begin(3, 10000) + QByteArray(1, 1) + payload.left(5000)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(peer.Send(payload.mid(5000) + QByteArray(1, 99)));
    ASSERT_TRUE(Handler->WaitForEvent(QStringLiteral("cmd:99")));
    EXPECT_EQ(Handler->Data(), QList<QByteArray> { payload });
    EXPECT_EQ(Handler->Count(QStringLiteral("cmd:16")), 0); // no payload byte read as a command
}

TEST_F(TcpHostilePeerTest, CutOffMessagesEndInAnErrorOrATimeOut)
{
    struct Case
    {
        const char *name;
        QByteArray wire; // after the version, unless the version itself is cut
        bool versionSent;
        bool closeAfter;
        TTCPTimeoutState state;
    };
    const Case cases[] = {
        { "version cut off, then closed", QByteArray(2, 0), false, true, tcpTimeoutNone },
        { "version cut off, then silent", QByteArray(2, 0), false, false, tcpTimeoutBySocket },
        { "size cut off, then silent", begin(3, 20000).left(3), true, false, tcpTimeoutBySocket },
        { "size cut off, then closed", begin(3, 20000).left(3), true, true, tcpTimeoutNone },
        { "chunk cut off, then silent", begin(3, 20000) + QByteArray(1, 1) + QByteArray(5000, 'z'),
            true, false, tcpTimeoutBySocket },
        { "closed in the middle of a chunk",
            begin(3, 20000) + QByteArray(1, 1) + QByteArray(5000, 'z'), true, true,
            tcpTimeoutNone },
    };
    StartListener();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Handler = std::make_shared<RecordingTcpHandler>();
        TerminateTcpListeners();
        StartListener();
        FakeAppPeer peer;
        if (c.versionSent)
            ConnectPeer(peer);
        else
            ASSERT_TRUE(peer.Connect(AppPort));
        ASSERT_TRUE(peer.Send(c.wire));
        if (c.closeAfter) {
            peer.Close();
        } else {
            QByteArray rest;
            ASSERT_TRUE(peer.ReadUntilClosed(rest));
            EXPECT_EQ(rest, QByteArray(1, 15));
        }
        ASSERT_TRUE(Handler->WaitForEvent(disconnected(c.state)));
        EXPECT_EQ(Handler->Events().filter(QStringLiteral("error:Socket-Fehler")).size(), 1);
        EXPECT_TRUE(Handler->Data().isEmpty());
    }
}

TEST_F(TcpHostilePeerTest, ManyConnectionsOpenedAndDroppedLeaveNothingBehind)
{
    StartListener();
    const int threads = ThreadCount();
    constexpr int Connections = 100;
    for (int i = 0; i < Connections; ++i) {
        FakeAppPeer peer;
        ASSERT_TRUE(peer.Connect(AppPort));
        if (i % 2)
            peer.SendVersion(1.0f);
        if (i % 3 == 0)
            peer.Send(begin(3, 50000) + QByteArray(1, 1) + QByteArray(100, 'q'));
    }
    EXPECT_TRUE(Eventually(
        [&] {
            return Handler->Count(QStringLiteral("state:connected")) == Connections
                && Handler->Events().filter(QStringLiteral("state:disconnected")).size()
                == Connections;
        },
        60000))
        << Handler->Count(QStringLiteral("state:connected"));
    EXPECT_TRUE(Eventually([] { return TcpConnectionCount() == 0; }));
    EXPECT_TRUE(Eventually([&] { return ThreadCount() <= threads; }));
    EXPECT_TRUE(Handler->Data().isEmpty());
}

// One peer floods pings and never reads the pongs, another sends one byte at a time; neither
// holds up a well-behaved peer, and sends to the flooding one give up within the drop time.
TEST_F(TcpHostilePeerTest, SlowAndFloodingPeersHoldUpNobody)
{
    SetNetworkTimeScale(0.1); // pings after 1 s and 2 s, drop after 3 s, a chunk within 5 s
    StartListener();
    const int threads = ThreadCount();

    FakeAppPeer good;
    ConnectPeer(good);
    TTCPConnection *goodConnection = Handler->Connection();
    // The good peer behaves like an app: while it waits it pings and answers pings.
    const auto keepGoodAlive = [&](const std::function<bool()> &done, int timeoutMs) {
        return Eventually(
            [&] {
                good.Send(QByteArray(1, 26));
                for (;;) {
                    const QByteArray byte = good.Read(1, 5000);
                    if (byte == QByteArray(1, 6))
                        good.Send(QByteArray(1, 7));
                    else
                        return byte == QByteArray(1, 7) && done();
                }
            },
            timeoutMs);
    };
    const QByteArray payload(120000, 'g');
    const auto goodTransfers = [&] {
        const auto start = Clock::now();
        const int before = int(Handler->Data().size());
        for (int i = 0; i < 10; ++i) {
            EXPECT_TRUE(good.SendTransfer(22, 20, payload));
            platform::rtl::TMemoryStream stream(payload);
            goodConnection->SendData(stream);
            QByteArray received;
            EXPECT_TRUE(good.ReadTransfer(received));
            EXPECT_EQ(received, payload);
        }
        EXPECT_TRUE(Eventually([&] { return Handler->Data().size() == before + 10; }));
        return msSince(start);
    };
    const std::int64_t aloneMs = goodTransfers();

    FakeAppPeer flood;
    flood.ShrinkReceiveBuffer();
    ConnectPeer(flood);
    TTCPConnection *floodConnection = Handler->Connection();

    FakeAppPeer slow;
    ConnectPeer(slow);

    std::atomic<bool> stop { false };
    std::thread flooder([&] {
        const QByteArray pings(4096, char(6));
        while (!stop) {
            const ssize_t n = ::send(
                flood.Fd(), pings.constData(), size_t(pings.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return; // the library dropped it
            if (n < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::thread trickler([&] {
        const QByteArray wire = begin(3, 10000) + QByteArray(1, 1) + QByteArray(10000, 's');
        for (char byte : wire) {
            if (stop || !slow.Send(QByteArray(1, byte)))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });

    // A big send to the flooding peer from another thread gives up once nothing moves for
    // the drop time; the command after it fails at once.
    std::atomic<std::int64_t> sendMs { -1 };
    std::thread sender([&] {
        const auto start = Clock::now();
        // As the owner does: sends to a connection under the callback lock, so that it
        // cannot end and be freed meanwhile.
        std::lock_guard owner(TcpCallbackLock());
        if (Handler->IsLive(floodConnection)) {
            platform::rtl::TMemoryStream big(QByteArray(4 << 20, 'b'));
            floodConnection->SendData(big);
            floodConnection->SendCommand(16);
        }
        sendMs = msSince(start);
    });

    // Meanwhile the good peer's transfers run at their normal speed.
    const std::int64_t besideMs = goodTransfers();
    EXPECT_LT(besideMs, 3 * aloneMs + 500) << "alone " << aloneMs << " ms";

    EXPECT_TRUE(keepGoodAlive([&] { return sendMs >= 0; }, 30000));
    sender.join();
    EXPECT_LT(sendMs.load(), 3000 + 3000) << "a send to a peer that never reads hung";

    // Both hostile peers are dropped: the flood by its stuck sends, the trickle by the
    // chunk's time-out.
    // Generous: on a machine loaded by a parallel test run the drop has been seen to take
    // longer than 30 s once.
    EXPECT_TRUE(keepGoodAlive([] { return TcpConnectionCount() == 1; }, 90000))
        << Handler->Events().join(QLatin1Char('|')).toStdString();
    stop = true;
    flooder.join();
    trickler.join();
    EXPECT_EQ(Handler->Events().filter(disconnected(tcpTimeoutBySocket)).size(), 2)
        << Handler->Events().join(QLatin1Char('|')).toStdString();

    // The good peer is still there and hears the library.
    goodConnection->SendInteger(42);
    EXPECT_EQ(good.Read(5), QByteArray(1, 5) + FakeAppPeer::Int32Bytes(42));
    TerminateTcpConnections();
    EXPECT_TRUE(Eventually([&] { return ThreadCount() <= threads; }));
}
