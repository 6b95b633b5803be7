// The TCP receive path over a real connection: listeners on 127.0.0.1 inside the private
// network namespace (one with the old command set, one with the new), and per input an app
// that connects, sends the input's bytes and ends its side. The first byte picks the listener
// and how the app ends: a close, a half close that waits for the library's end, or a reset.
// Each connection must end within its times (scaled down), no payload larger than the input
// may be delivered, and no connection may be left over. A connection not ended in time dumps
// the threads' states before it fails the run.
#include "net_namespace.h"

#include "../FuzzSupport.h"

#include "platform/rtl/Streams.h"
#include "sync/network/NetSocket.h"
#include "sync/network/NetworkSettings.h"
#include "sync/network/TcpConnection.h"
#include "sync/network/TcpListener.h"
#include "sync/network/TcpTransport.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace synchronisation;

namespace {

constexpr std::uint16_t OldPort = 18279;
constexpr std::uint16_t NewPort = 18280;
// Every wait of the transport is a twentieth of the program's: a version within 2 s, a chunk
// within 2.5 s, a silent peer dropped after 1.5 s.
constexpr double TimeScale = 0.05;
constexpr int EndWithinMs = 3000;

class Recorder final : public ITCPHandler
{
public:
    void OnTransfer(TTCPConnection *, std::int32_t, std::int32_t, TTCPTransferState) override {}
    void OnTCPData(TTCPConnection *, platform::rtl::TMemoryStream *Data, bool &) override
    {
        Payload(Data->Size());
    }
    void OnTCPText(TTCPConnection *, const QString &Text) override
    {
        // Damaged UTF-8 reads as U+FFFD, longer in UTF-8 than the bytes that came; each
        // UTF-16 unit comes from at least one byte.
        Payload(Text.size());
    }
    void OnTCPInteger(TTCPConnection *, std::int32_t) override {}
    void OnTCPCommand(TTCPConnection *, std::uint8_t, platform::rtl::TMemoryStream *Data) override
    {
        if (Data)
            Payload(Data->Size());
    }
    void OnTCPState(TTCPConnection *, TTCPConnectionState State) override
    {
        std::lock_guard guard(FLock);
        ++(State == tcpConnected ? FConnected : FDisconnected);
        FChanged.notify_all();
    }
    void OnTCPState(TTCPListener *, TTCPListenerState State) override
    {
        std::lock_guard guard(FLock);
        if (State == tcpListening)
            ++FListening;
        FChanged.notify_all();
    }
    void OnError(const QString &, const std::exception *) override {}

    bool WaitListening(int Count)
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(
            lock, std::chrono::seconds(10), [&] { return FListening >= Count; });
    }
    // True when every connection reported so far has ended.
    bool WaitAllEnded(int Connected)
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::milliseconds(EndWithinMs),
            [&] { return FConnected >= Connected && FDisconnected == FConnected; });
    }
    int Connected()
    {
        std::lock_guard guard(FLock);
        return FConnected;
    }
    std::int64_t LargestPayload()
    {
        std::lock_guard guard(FLock);
        const std::int64_t largest = FLargest;
        FLargest = 0;
        return largest;
    }

private:
    void Payload(std::int64_t Size)
    {
        std::lock_guard guard(FLock);
        FLargest = std::max(FLargest, Size);
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    int FListening = 0;
    int FConnected = 0;
    int FDisconnected = 0;
    std::int64_t FLargest = 0;
};

std::shared_ptr<Recorder> start()
{
    if (!fuzznet::InPrivateNetworkNamespace())
        fuzzsupport::Fail("the net_* targets run only inside scripts/lib/netns-run");
    SetNetworkListenAddress(QStringLiteral("127.0.0.1"));
    SetNetworkTimeScale(TimeScale);
    SetNetworkMaxTransferSize(std::int64_t(1) << 20);
    auto handler = std::make_shared<Recorder>();
    TTCPListener::Create(handler, QString::number(OldPort), true);
    TTCPListener::Create(handler, QString::number(NewPort), false);
    if (!handler->WaitListening(2))
        fuzzsupport::Fail("the TCP listeners do not listen");
    return handler;
}

void stalled(const char *what)
{
    fuzznet::DumpThreads();
    fuzzsupport::Fail(what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::shared_ptr<Recorder> handler = start();
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    const QByteArray wire = fuzzsupport::Bytes(data + 1, size - 1);

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(fd >= 0);
    sockaddr_in address {};
    MakeIPv4Address(QStringLiteral("127.0.0.1"), (mode & 1) ? NewPort : OldPort, address);
    const int before = handler->Connected();
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        stalled("the app cannot connect");
    }
    qsizetype sent = 0;
    while (sent < wire.size()) {
        const ssize_t n
            = ::send(fd, wire.constData() + sent, size_t(wire.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break; // the library ended the connection meanwhile
        sent += n;
    }
    switch ((mode >> 1) % 3) {
    case 0:
        ::close(fd);
        break;
    case 1: {
        // Half closed: the app reads what the library sends until the library ends.
        ::shutdown(fd, SHUT_WR);
        char buffer[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(EndWithinMs);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd wait { fd, POLLIN, 0 };
            if (::poll(&wait, 1, 100) > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0)
                break;
        }
        ::close(fd);
        break;
    }
    default: {
        const linger reset { 1, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
        break;
    }
    }
    // The connection reports itself when its version read ends, whatever came.
    if (!handler->WaitAllEnded(before + 1))
        stalled("a connection whose app ended was not ended in time");
    for (int i = 0; i < EndWithinMs / 10 && TcpConnectionCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (TcpConnectionCount() != 0)
        stalled("a connection is left over after its end");
    FUZZ_CHECK(handler->LargestPayload() <= std::int64_t(wire.size()));
    return 0;
}
