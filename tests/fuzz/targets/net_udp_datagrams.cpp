// Discovery datagrams: the input is read as a packet directly, then sent to a real discovery
// listener on 127.0.0.1 inside the private network namespace, so that the listener handles it
// the way the program does. A raw marker datagram after each input shows that the listener
// has handled it and goes on. A packet that is valid has a version and, for values, a
// decoded list; searches are answered to 127.0.0.1 only.
#include "net_namespace.h"

#include "../FuzzSupport.h"

#include "sync/network/NetSocket.h"
#include "sync/network/NetworkSettings.h"
#include "sync/network/UdpListener.h"
#include "sync/utils/SyncUtiles.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace synchronisation;

namespace {

const QString Tag = QStringLiteral("ZokSync");
constexpr std::uint16_t ListenPort = 8289;

class Recorder final : public IUDPHandler
{
public:
    void OnUDPResult(TUDPListener *, TUDPResult *) override {}
    void OnUDPSearch(TUDPListener *, TUDPSearch *) override {}
    void OnUDPPacket(TUDPListener *, TUDPPacket *Packet) override
    {
        std::lock_guard guard(FLock);
        FLast = Packet->RawMessage();
        FChanged.notify_all();
    }
    void OnUDPState(TUDPListener *, TUDPListenerState State) override
    {
        std::lock_guard guard(FLock);
        if (State == udpListening)
            FListening = true;
        FChanged.notify_all();
    }
    void OnError(const QString &, const std::exception *) override {}

    bool WaitListening()
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FListening; });
    }
    bool WaitFor(const QString &Raw)
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(5), [&] { return FLast == Raw; });
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FListening = false;
    QString FLast;
};

struct Setup
{
    std::shared_ptr<Recorder> Handler = std::make_shared<Recorder>();
    int Socket = -1;
    sockaddr_in Target {};
    Setup()
    {
        if (!fuzznet::InPrivateNetworkNamespace())
            fuzzsupport::Fail("the net_* targets run only inside scripts/lib/netns-run");
        SetNetworkListenAddress(QStringLiteral("127.0.0.1"));
        TUDPListener::Create(Handler, QString::number(ListenPort), QStringLiteral("8299"),
            QStringLiteral("224.132.132.5"), 2.5f, Tag, QStringLiteral("fuzz"));
        if (!Handler->WaitListening())
            fuzzsupport::Fail("the discovery listener does not listen");
        Socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        MakeIPv4Address(QStringLiteral("127.0.0.1"), ListenPort, Target);
    }
    void Send(const QByteArray &Bytes) const
    {
        ::sendto(Socket, Bytes.constData(), size_t(Bytes.size()), 0,
            reinterpret_cast<const sockaddr *>(&Target), sizeof Target);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Setup setup;
    static unsigned marker = 0;
    const QByteArray bytes = fuzzsupport::Bytes(data, size);

    // The packet on its own, as the listener makes it from a datagram that starts with a tag.
    const QString text = AnsiToText(bytes);
    const QString whole = Tag + text;
    const TUDPPacket packet(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), text,
        whole, Tag);
    FUZZ_CHECK(packet.MessageTag() == Tag);
    if (packet.IsValid()) {
        FUZZ_CHECK(text.contains(QLatin1Char(';')));
        FUZZ_CHECK((packet.PacketType() == udpValues) == (packet.Values() != nullptr));
        FUZZ_CHECK(packet.PacketType() != udpValues || packet.RawMessage().startsWith('?'));
        if (packet.Values())
            packet.GetValue(QStringLiteral("$cmd"));
    } else {
        FUZZ_CHECK(packet.Values() == nullptr);
        FUZZ_CHECK(packet.RawMessage() == whole);
    }

    // The same bytes through the listener: once with the tag in front, once as they are.
    setup.Send(TextToAnsi(Tag) + bytes);
    setup.Send(bytes);
    const QString raw = QStringLiteral("marker %1").arg(++marker);
    setup.Send(TextToAnsi(Tag + QStringLiteral("2.5;") + raw));
    if (!setup.Handler->WaitFor(raw)) {
        fuzznet::DumpThreads();
        fuzzsupport::Fail("the discovery listener did not handle the datagram after the input");
    }
    return 0;
}
