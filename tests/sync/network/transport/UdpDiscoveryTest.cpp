/*
 * Exercises UDP discovery end to end over real sockets in a private network namespace. AppSocket
 * plays the remote app, a TUDPListener is the side under test, and what it does is read from three
 * places: the datagrams it sends, the events in the recording handler and the entries in the log
 * sink. The fixture sets up socket, log and handler but no listener, so a test can change the
 * handler before it calls StartListener. SendAndSettle gives the asynchronous exchange a definite
 * end, so that even the absence of an answer can be checked without sleeping.
 */
#include "NetworkTestFixture.h"
#include "RecordingUdpHandler.h"

#include "platform/rtl/Exception.h"
#include "sync/network/UdpListener.h"
#include "sync/utils/SyncLog.h"

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace synchronisation;
using namespace nettest;

namespace {

constexpr std::uint16_t ListenPort = 8289;
constexpr std::uint16_t AnswerPort = 8299;

struct Datagram
{
    QByteArray Bytes;
    QString Destination;
};

// The app side of discovery: a socket on the answer port that is also in the group, so it
// sees the library's answers and both copies of a search; it tells them apart by the address
// each was sent to.
class AppSocket
{
public:
    AppSocket()
    {
        FFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Both options go in ahead of bind: SO_REUSEADDR affects only a later bind, and without
        // IP_PKTINFO the kernel would not report where a datagram was sent, leaving Destination
        // empty.
        const int on = 1;
        ::setsockopt(FFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(FFd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(AnswerPort);
        FBound = ::bind(FFd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ip_mreq request {};
        ::inet_pton(AF_INET, "224.132.132.5", &request.imr_multiaddr);
        // The join is tried only after a successful bind, so Bound() is true only when both steps
        // worked.
        FBound = FBound
            && ::setsockopt(FFd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0;
    }
    ~AppSocket() { ::close(FFd); }
    bool Bound() const { return FBound; }

    // Goes out through the bound socket, so the listener sees the answer port as the source port.
    void SendToListener(const QByteArray &Bytes) const
    {
        sockaddr_in target {};
        target.sin_family = AF_INET;
        target.sin_port = htons(ListenPort);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(FFd, Bytes.constData(), size_t(Bytes.size()), 0,
            reinterpret_cast<sockaddr *>(&target), sizeof target);
    }

    // The datagrams that have arrived, waiting up to TimeoutMs for the first.
    std::vector<Datagram> Receive(int TimeoutMs = 0) const
    {
        std::vector<Datagram> result;
        for (;;) {
            pollfd fd { FFd, POLLIN, 0 };
            // Only the wait for the first datagram may block. From then on the timeout is 0, and
            // the loop drains what is queued and returns at the first empty poll.
            if (::poll(&fd, 1, result.empty() ? TimeoutMs : 0) <= 0)
                return result;
            // Larger than the 65507 bytes a UDP datagram can carry over IPv4, so recvmsg cuts
            // nothing off.
            char buffer[70000];
            char control[256];
            iovec io { buffer, sizeof buffer };
            msghdr message {};
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            // recvmsg overwrites this with the length it used, which is why the header is built
            // anew in each round.
            message.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(FFd, &message, 0);
            if (n < 0)
                return result;
            // Built with the received length, so zero bytes inside a datagram survive.
            Datagram datagram { QByteArray(buffer, int(n)), QString() };
            for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                    const auto *info = reinterpret_cast<const in_pktinfo *>(CMSG_DATA(c));
                    char text[INET_ADDRSTRLEN] = {};
                    ::inet_ntop(AF_INET, &info->ipi_addr, text, sizeof text);
                    datagram.Destination = QString::fromLatin1(text);
                }
            }
            result.push_back(datagram);
        }
    }

private:
    int FFd = -1;
    bool FBound = false;
};

class UdpDiscoveryTest : public ::testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body but still run TearDown, which therefore
    // must not use AppPtr.
    void SetUp() override
    {
        // Checked before any socket is made: outside the namespace the group join alone
        // would announce itself on the machine's network.
        ASSERT_TRUE(InPrivateNetworkNamespace())
            << "discovery tests run only inside scripts/lib/netns-run";
        AppPtr = std::make_unique<AppSocket>();
        ASSERT_TRUE(App().Bound());
        Log = std::make_shared<RecordingLogSink>();
        SetSyncLogSink(Log);
        Handler = std::make_shared<RecordingUdpHandler>();
    }
    void TearDown() override
    {
        // Listeners end while the test's sink is still installed, so whatever they log on the way
        // out does not go elsewhere.
        TerminateUdpListeners();
        SetSyncLogSink(nullptr);
    }
    // Returns only after the listening state was reported; a datagram sent earlier could hit a
    // port nobody has bound and be lost. The caller does not delete the pointer, since TearDown
    // ends the listener.
    TUDPListener *StartListener()
    {
        TUDPListener *listener = TUDPListener::Create(Handler, QString::number(ListenPort),
            QString::number(AnswerPort), QStringLiteral("224.132.132.5"), 2015.0f,
            QStringLiteral("Zok;003;"), QString());
        EXPECT_TRUE(Handler->WaitForEvent(QStringLiteral("state:%1").arg(udpListening)));
        return listener;
    }
    // Sends Bytes and then a marker; once the marker has reached the handler, everything
    // Bytes caused has happened. Returns the answers that came meanwhile.
    std::vector<Datagram> SendAndSettle(const QByteArray &Bytes)
    {
        // Static, so the number grows over all calls. The handler keeps old events, and a repeated
        // marker would be found at once, before the new datagrams were handled.
        static int markers = 0;
        const QString marker = QStringLiteral("marker%1").arg(++markers);
        App().SendToListener(Bytes);
        App().SendToListener("Zok;003;2015;" + marker.toLatin1());
        EXPECT_TRUE(Handler->WaitForEvent(QStringLiteral("packet:raw:") + marker));
        return App().Receive(0);
    }

    AppSocket &App() { return *AppPtr; }

    std::unique_ptr<AppSocket> AppPtr;
    std::shared_ptr<RecordingLogSink> Log;
    std::shared_ptr<RecordingUdpHandler> Handler;
};

} // namespace

TEST_F(UdpDiscoveryTest, SearchIsAnsweredUnderTheRegisteredTag)
{
    StartListener();
    for (const QByteArray &tag : { QByteArray("Zok;003;"), QByteArray("zok;003;") }) {
        SCOPED_TRACE(tag.toStdString());
        const std::vector<Datagram> answers = SendAndSettle(tag + "2015;?$cmd=search&did=");
        ASSERT_EQ(answers.size(), 1u);
        const QString text = QString::fromLatin1(answers[0].Bytes);
        EXPECT_TRUE(text.startsWith(QLatin1String("Zok;003;2015;?"))) << text.toStdString();
        TSyncValues values;
        // Skips 14 characters: 8 for the tag \"Zok;003;\", 5 for \"2015;\" and 1 for the question
        // mark.
        values.Decode(text.mid(14));
        EXPECT_EQ(values.AsString(QStringLiteral("$cmd"), {}), QStringLiteral("found"));
        EXPECT_EQ(values.AsString(QStringLiteral("port"), {}), QStringLiteral("18279"));
        EXPECT_EQ(values.AsString(QStringLiteral("dsp"), {}), QStringLiteral("Bau PC"));
        EXPECT_EQ(values.Count(), 3);
    }
}

TEST_F(UdpDiscoveryTest, OwnerCanSuppressTheAnswer)
{
    // Set before the listener exists. The search event below shows that the handler is still told
    // of the search when it declines the answer.
    Handler->Answer = false;
    StartListener();
    EXPECT_TRUE(SendAndSettle("Zok;003;2015;?$cmd=search&did=abc").empty());
    EXPECT_EQ(Handler->Count(QStringLiteral("search:abc")), 1);
}

TEST_F(UdpDiscoveryTest, DatagramsReachTheHandlerOrTheLog)
{
    struct Case
    {
        const char *name;
        QByteArray datagram;
        QStringList events; // handler events besides the marker
        QStringList log;
    };
    // The Windows-1252 literal is split because the e would otherwise be read as another digit of
    // \\xDF. The junk needs its length of 7, as it starts with a zero byte. In the largest case 13
    // is the length of \"Zok;003;2015;\", which fills the datagram to exactly 65507 bytes. A
    // foreign tag is dropped silently, whereas a bad version is logged with the whole datagram.
    const Case cases[] = {
        { "version not a number", "Zok;003;abc;?$cmd=search&did=", {},
            { "Invalide UDP Message|Zok;003;abc;?$cmd=search&did=" } },
        { "empty version", "Zok;003;;?$cmd=search", {},
            { "Invalide UDP Message|Zok;003;;?$cmd=search" } },
        { "no separator after the version", "Zok;003;2015", {},
            { "Invalide UDP Message|Zok;003;2015" } },
        { "raw body", "Zok;003;2015;hello world", { "packet:raw:hello world" }, {} },
        { "raw body in Windows-1252",
            "Zok;003;2015;Gr\xF6\xDF"
            "e",
            { QStringLiteral("packet:raw:Größe") }, {} },
        { "values without a command", "Zok;003;2015;?a=1&b=x%20y", { "values:a=1,b=x y" }, {} },
        { "unknown command", "Zok;003;2015;?$cmd=jump", {}, { "Unknown UDP Message|jump" } },
        { "unregistered tag", "Zok;001;2015;?$cmd=search&did=", {}, {} },
        { "found answer", "ZOK;003;2015.5;?$cmd=found&port=8080", { "result:8080@2015.5" }, {} },
        { "junk", QByteArray("\x00\xFF\x01;;;?", 7), {}, {} },
        { "largest datagram", "Zok;003;2015;" + QByteArray(65507 - 13, 'x'),
            { "packet:raw:" + QString(65507 - 13, QLatin1Char('x')) }, {} },
    };
    StartListener();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Handler and log collect over the whole loop, so the counts taken here let mid() pick out
        // what this case added.
        const int events = int(Handler->Events().size());
        const int entries = int(Log->Entries().size());
        EXPECT_TRUE(SendAndSettle(c.datagram).empty());
        QStringList got = Handler->Events().mid(events);
        got.removeLast(); // the marker
        EXPECT_EQ(got, c.events);
        EXPECT_EQ(Log->Entries().mid(entries), c.log);
    }
}

TEST_F(UdpDiscoveryTest, FurtherTagsAreAnsweredUnderTheirOwnName)
{
    // The tag is added twice yet one answer is expected. It carries the listener's own version
    // 2015, not the 1 of the search.
    TUDPListener *listener = StartListener();
    listener->AddMessageTag(QStringLiteral("Zok;SRV;"));
    listener->AddMessageTag(QStringLiteral("Zok;SRV;"));
    const std::vector<Datagram> answers = SendAndSettle("zok;srv;1;?$cmd=search&did=");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].Bytes.startsWith("Zok;SRV;2015;?"));
}

TEST_F(UdpDiscoveryTest, GroupIsJoinedOnLoopbackOnly)
{
    StartListener();
    QFile igmp(QStringLiteral("/proc/net/igmp"));
    ASSERT_TRUE(igmp.open(QIODevice::ReadOnly));
    const QString table = QString::fromLatin1(igmp.readAll());
    // Groups are listed per interface, the address in the kernel's byte order.
    EXPECT_TRUE(table.contains(QLatin1String("058484E0"))) << table.toStdString();
    EXPECT_FALSE(table.contains(QLatin1String("eth"))) << table.toStdString();
}

TEST_F(UdpDiscoveryTest, SearchSendsTenTimesToLoopbackAndGroupInSixSeconds)
{
    TUDPListener *listener = StartListener();
    listener->StartSearch(6000, QString());
    EXPECT_TRUE(listener->IsSearching());
    // A second search would show up twice below: as another start event, and as datagrams with the
    // SRV tag that fail the comparison of bytes.
    listener->StartSearch(6000, QStringLiteral("Zok;SRV;")); // one runs: nothing starts
    ASSERT_TRUE(Handler->WaitForEvent(QStringLiteral("state:%1").arg(udpSearchEnd), 30000));
    // Polled, because the end event may be seen shortly before the flag changes.
    EXPECT_TRUE(Eventually([&] { return !listener->IsSearching(); }));
    EXPECT_EQ(Handler->Count(QStringLiteral("state:%1").arg(udpSearchStart)), 1);
    int loopback = 0;
    int group = 0;
    for (const Datagram &d : App().Receive(0)) {
        // The empty tag given to StartSearch results in the registered one being sent.
        EXPECT_EQ(d.Bytes, QByteArray("Zok;003;2015;?$cmd=search&did="));
        loopback += d.Destination == QLatin1String("127.0.0.1");
        group += d.Destination == QLatin1String("224.132.132.5");
    }
    EXPECT_EQ(loopback, 10);
    EXPECT_EQ(group, 10);
}

TEST_F(UdpDiscoveryTest, TerminatingEndsTheSearchFirst)
{
    TUDPListener *listener = StartListener();
    // A minute is far longer than the test runs, so the end event can only come from the
    // termination.
    listener->StartSearch(60000, QString());
    ASSERT_TRUE(Handler->WaitForEvent(QStringLiteral("state:%1").arg(udpSearchStart)));
    EXPECT_EQ(UdpListenerCount(), 1);
    TerminateUdpListeners();
    EXPECT_EQ(UdpListenerCount(), 0);
    const QStringList events = Handler->Events();
    // indexOf gives -1 for a missing event, hence the check of end before the two are compared.
    const auto end = events.indexOf(QStringLiteral("state:%1").arg(udpSearchEnd));
    const auto terminated = events.indexOf(QStringLiteral("state:%1").arg(udpTerminated));
    ASSERT_GE(end, 0);
    EXPECT_GT(terminated, end);
    EXPECT_EQ(terminated, events.size() - 1);
}

TEST_F(UdpDiscoveryTest, BindFailureEndsTheListenerWithAnError)
{
    // Uses its own handler and calls Create directly, since StartListener would wait for a
    // listening state. The group text is no address, and the failure arrives as an event instead
    // of an exception.
    auto handler = std::make_shared<RecordingUdpHandler>();
    TUDPListener::Create(handler, QStringLiteral("8289"), QStringLiteral("8299"),
        QStringLiteral("not-a-group"), 2015.0f, QStringLiteral("Zok;003;"), QString());
    ASSERT_TRUE(handler->WaitForEvent(QStringLiteral("state:%1").arg(udpTerminated)));
    const QStringList events = handler->Events();
    ASSERT_EQ(events.size(), 3);
    EXPECT_TRUE(events[1].startsWith(QLatin1String("error:TUDPListener.Execute(..) #1:")));
    EXPECT_TRUE(Eventually([] { return UdpListenerCount() == 0; }));
}

TEST_F(UdpDiscoveryTest, ListenerWithoutHandlerIsRefused)
{
    // Without a handler there is nobody to report to, so the error is thrown to the caller, and
    // the count shows that no listener stays behind.
    EXPECT_THROW(
        TUDPListener::Create(nullptr, QStringLiteral("8289"), QStringLiteral("8299"),
            QStringLiteral("224.132.132.5"), 2015.0f, QStringLiteral("Zok;003;"), QString()),
        platform::rtl::Exception);
    EXPECT_EQ(UdpListenerCount(), 0);
}
