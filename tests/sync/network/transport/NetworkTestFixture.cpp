/*
 * Sets up and clears the network state around each transport test and holds the waiting helpers.
 * SetUp refuses to go on outside a private network namespace, then sets the limits and creates the
 * handler that StartListener passes to the listener. A test calls StartListener before
 * ConnectPeer, and both wait for the handler's event before they return.
 */
#include "NetworkTestFixture.h"

#include "sync/network/NetworkSettings.h"
#include "sync/network/TcpListener.h"
#include "sync/network/TcpTransport.h"
#include "sync/network/UdpListener.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <thread>

namespace nettest {

using namespace synchronisation;

bool InPrivateNetworkNamespace()
{
    QFile devices(QStringLiteral("/proc/net/dev"));
    if (!devices.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = devices.readAll().split('\n');
    QStringList names;
    // The first two lines of /proc/net/dev are column headings.
    for (const QByteArray &line : lines.mid(2)) {
        const QString name = QString::fromLatin1(line.split(':').first()).trimmed();
        // The newline at the end of the file leaves an empty last entry.
        if (!name.isEmpty())
            names.append(name);
    }
    return names == QStringList { QStringLiteral("lo") };
}

int ThreadCount()
{
    // Linux keeps one directory per thread here, the calling thread included.
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

bool Eventually(const std::function<bool()> &Condition, int TimeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    // The condition is tried before the clock, so one that already holds succeeds even with a
    // time-out of 0.
    while (!Condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void TcpTransportTest::SetUp()
{
    ASSERT_TRUE(InPrivateNetworkNamespace())
        << "network tests run only inside scripts/lib/netns-run";
    SetNetworkListenAddress(QStringLiteral("127.0.0.1"));
    SetNetworkTimeScale(1.0);
    SetNetworkMaxTransferSize(std::int64_t(1) << 30);
    Handler = std::make_shared<RecordingTcpHandler>();
}

// Runs even when SetUp failed, and resets the time scale a test may have changed.
void TcpTransportTest::TearDown()
{
    TerminateTcpConnections();
    TerminateTcpListeners();
    TerminateUdpListeners();
    SetNetworkTimeScale(1.0);
}

void TcpTransportTest::StartListener(bool UseOldMessages)
{
    TTCPListener::Create(Handler, QString::number(AppPort), UseOldMessages);
    ASSERT_TRUE(Handler->WaitForEvent(QStringLiteral("listener:%1").arg(tcpListening)));
}

void TcpTransportTest::ConnectPeer(FakeAppPeer &Peer, float Version)
{
    ASSERT_TRUE(Peer.Connect(AppPort));
    // Counted before the version is sent, so earlier peers do not satisfy the wait: with one
    // already connected, it takes a second event.
    const int before = Handler->Count(QStringLiteral("state:connected"));
    ASSERT_TRUE(Peer.SendVersion(Version));
    ASSERT_TRUE(Handler->WaitFor([&](const QStringList &events) {
        return events.count(QStringLiteral("state:connected")) > before;
    }));
}

} // namespace nettest
