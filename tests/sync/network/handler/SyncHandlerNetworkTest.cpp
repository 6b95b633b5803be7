/*
 * Runs the handler against real loopback sockets and checks what an app or a busy port would make
 * it do. Each test calls Start from the fixture, then reads the handler's properties, the texts
 * gathered in States and Logged, or the bytes a plain Socket gets back. Results that arrive later
 * are awaited with linktest::ServeMainUntil, which tries a condition again until it holds. The
 * port numbers are fixed, so the tests need them free.
 */
#include "HandlerNetworkFixture.h"

#include "sync/network/SyncConnectionLink.h"
#include "sync/network/TcpTransport.h"
#include "sync/network/UdpListener.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

using namespace synchronisation;

namespace {

// A plain socket: a listener that occupies a port, a UDP app or a TCP app.
class Socket
{
public:
    // A failed socket() leaves -1 in FFd; Bind, Listen and Connect then return false, so the
    // asserts around them catch it.
    explicit Socket(int Type)
        : FFd(::socket(AF_INET, Type | SOCK_CLOEXEC, 0))
    {
    }
    ~Socket() { ::close(FFd); }
    static sockaddr_in Loopback(std::uint16_t Port)
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(Port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    bool Bind(std::uint16_t Port)
    {
        // Lets the bind succeed while an old connection on the port is still in TIME_WAIT. A port
        // that another socket listens on is refused all the same.
        const int on = 1;
        ::setsockopt(FFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_in a = Loopback(Port);
        return ::bind(FFd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0;
    }
    // Binding alone does not occupy a port against another socket that also sets SO_REUSEADDR;
    // listening does.
    bool Listen() { return ::listen(FFd, 4) == 0; }
    bool Connect(std::uint16_t Port)
    {
        const sockaddr_in a = Loopback(Port);
        return ::connect(FFd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0;
    }
    void SendTo(std::uint16_t Port, const QByteArray &Bytes)
    {
        const sockaddr_in a = Loopback(Port);
        ::sendto(FFd, Bytes.constData(), size_t(Bytes.size()), 0,
            reinterpret_cast<const sockaddr *>(&a), sizeof a);
    }
    void Send(const QByteArray &Bytes)
    {
        ::send(FFd, Bytes.constData(), size_t(Bytes.size()), MSG_NOSIGNAL);
    }
    // What came within TimeoutMs (one datagram, or the bytes of a stream so far).
    QByteArray Receive(int TimeoutMs)
    {
        pollfd p { FFd, POLLIN, 0 };
        // A time-out (0) and an error (-1) both give an empty array.
        if (::poll(&p, 1, TimeoutMs) <= 0)
            return {};
        char buffer[65536];
        // One call takes a whole datagram, but for a stream only what has arrived, which can be
        // less than the sender wrote. A closed stream gives 0 and so looks like a time-out to the
        // caller.
        const ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
        return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
    }

private:
    int FFd;
};

// Asks for the library as an app does and answers the values of the first answer.
TSyncValues Discover()
{
    Socket app(SOCK_DGRAM);
    // Bound before the first send, so the request leaves from port 8299 and not from a port the
    // kernel picks.
    EXPECT_TRUE(app.Bind(8299));
    QByteArray answer;
    // The request goes out again on every pass, since UDP may drop it or nobody may listen yet. A
    // pass waits at most 200 ms for the answer.
    EXPECT_TRUE(linktest::ServeMainUntil([&] {
        app.SendTo(8289, "Zok;003;2015;?$cmd=search&did=");
        answer = app.Receive(200);
        return !answer.isEmpty();
    }));
    TSyncValues values;
    // Keeps everything after the first question mark: a text shaped like the request above would
    // leave "$cmd=search&did=".
    values.Decode(QString::fromLatin1(answer).section(QLatin1Char('?'), 1));
    return values;
}

using SyncHandlerNetworkTest = HandlerNetworkFixture;

} // namespace

TEST_F(SyncHandlerNetworkTest, StartListensOnTheProductPortAndAnswersDiscovery)
{
    int initialised = 0;
    Handler->OnInitialised = [&] { ++initialised; };
    Start();
    EXPECT_EQ(Handler->TCPPort(), QStringLiteral("18279"));
    EXPECT_TRUE(Handler->IsNetworkEnabled());
    EXPECT_FALSE(Handler->IsPortInUse());
    // 32 hex digits and 4 hyphens, so the GUID carries no braces.
    EXPECT_EQ(Handler->ServerGuID().size(), 36);
    EXPECT_EQ(initialised, 1);
    ASSERT_TRUE(linktest::ServeMainUntil([&] { return States.contains(QStringLiteral("1:1")); }));

    // A second start changes the year only.
    Handler->Initialise(Database.get(), syncAppVarnok, 1.0f, 2023);
    EXPECT_EQ(Handler->YearVersion(), 2023);
    // The second call passed syncAppVarnok, so this shows that the application of the first start
    // stays.
    EXPECT_EQ(Handler->SyncApplication(), syncAppPellix);
    EXPECT_EQ(initialised, 1);

    const TSyncValues values = Discover();
    EXPECT_EQ(values.AsString(QStringLiteral("port"), QString()), QStringLiteral("18279"));
    EXPECT_EQ(values.AsString(QStringLiteral("dsp"), QString()), QStringLiteral("PC1"));
}

TEST_F(SyncHandlerNetworkTest, RemoteSessionsGetTheirOwnPortAndName)
{
    // The same discovery as above, but the flag moves the port from 18279 to 58300 and puts the
    // user in front of the computer name.
    Start(true);
    EXPECT_EQ(Handler->TCPPort(), QStringLiteral("58300"));
    const TSyncValues values = Discover();
    EXPECT_EQ(values.AsString(QStringLiteral("dsp"), QString()), QStringLiteral("U1 * PC1"));
}

TEST_F(SyncHandlerNetworkTest, BusyPortsAreReportedOncePerPort)
{
    // Starts on the default port first; the two ports taken below come into play only through
    // SetPort.
    Start();
    Socket busy(SOCK_STREAM);
    ASSERT_TRUE(busy.Bind(18300));
    ASSERT_TRUE(busy.Listen());
    Socket busy2(SOCK_STREAM);
    ASSERT_TRUE(busy2.Bind(18301));
    ASSERT_TRUE(busy2.Listen());
    const QString first = QStringLiteral("1|Netzwerk-Fehler|Port 18300 bereits belegt.");
    const QString second = QStringLiteral("1|Netzwerk-Fehler|Port 18301 bereits belegt.");

    Handler->SetPort(18300);
    ASSERT_TRUE(linktest::ServeMainUntil([&] { return Logged.contains(first); }));
    EXPECT_TRUE(Handler->IsPortInUse());
    // The failed attempt has to be over before the next call, so that the call is a real second
    // try on 18300.
    ASSERT_TRUE(linktest::ServeMainUntil([&] { return !Handler->IsListenToNetwork(); }));
    Handler->StartTcpListener(); // the window's connect timer tries again
    Handler->SetPort(18301);
    ASSERT_TRUE(linktest::ServeMainUntil([&] { return Logged.contains(second); }));
    // Counted only after the message for 18301 came, which gives the retry on 18300 time to show a
    // duplicate.
    EXPECT_EQ(Logged.count(first), 1);
    EXPECT_EQ(Logged.count(second), 1);
    TSyncValues stored;
    // The chosen port is stored even though it could not be opened.
    stored.Decode(Database->CalcString(
        QStringLiteral("SELECT [Value] FROM [Synchronisation] WHERE [Type]=5")));
    EXPECT_EQ(stored.AsString(QStringLiteral("port"), QString()), QStringLiteral("18301"));
}

TEST_F(SyncHandlerNetworkTest, AnAppOverTcpGetsOnlyAskingUserBeforeTheGrant)
{
    if (!TcpLinkCanReadRaw())
        GTEST_SKIP() << "the TCP transport offers no raw read of the app's opening data";
    Start();
    Socket app(SOCK_STREAM);
    ASSERT_TRUE(app.Connect(18279));
    const float version = 2015.0f;
    app.Send(QByteArray(reinterpret_cast<const char *>(&version), 4));
    app.Send(linktest::Opening("Tablet", 0, true, 6));
    // The question must be pending before it can be answered, and there must be exactly one.
    ASSERT_TRUE(linktest::ServeMainUntil([&] { return Questions->Asked.size() == 1; }));
    // Comparing with a single byte also shows that nothing else came along with the 11; the 10 may
    // follow only after the answer.
    EXPECT_EQ(app.Receive(5000), QByteArray(1, char(11)));
    Questions->OnAnswer(Questions->Asked.front(), true, true);
    EXPECT_EQ(app.Receive(5000), QByteArray(1, char(10)));
}
