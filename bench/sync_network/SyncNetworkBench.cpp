// 20 MB through the TCP transport in each direction, beside a plain loopback socket copy.
#include "FakeAppPeer.h"
#include "LoopbackPair.h"

#include "platform/rtl/Streams.h"
#include "sync/network/NetworkSettings.h"
#include "sync/network/TcpConnection.h"
#include "sync/network/TcpListener.h"
#include "sync/network/TcpTransport.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace synchronisation;

namespace {

constexpr int PayloadSize = 20 * 1000 * 1000;
constexpr std::uint16_t Port = 18279;

// Keeps the connection and signals each delivered transfer.
class BenchHandler : public ITCPHandler
{
public:
    void OnTransfer(TTCPConnection *, std::int32_t, std::int32_t, TTCPTransferState) override { }
    void OnTCPData(TTCPConnection *, platform::rtl::TMemoryStream *Data, bool &) override
    {
        // Size and counter change under one lock, so a waiter that sees the new count sees the
        // size that belongs to it.
        std::lock_guard guard(Lock);
        LastSize = Data->Size();
        ++Delivered;
        Changed.notify_all();
    }
    void OnTCPText(TTCPConnection *, const QString &) override { }
    void OnTCPInteger(TTCPConnection *, std::int32_t) override { }
    void OnTCPCommand(TTCPConnection *, std::uint8_t, platform::rtl::TMemoryStream *) override { }
    void OnTCPState(TTCPConnection *Connection, TTCPConnectionState State) override
    {
        std::lock_guard guard(Lock);
        // A state other than tcpConnected clears the pointer. It is not owned, and Session waits
        // for it to be set before a benchmark uses it.
        this->Connection = State == tcpConnected ? Connection : nullptr;
        Changed.notify_all();
    }
    void OnTCPState(TTCPListener *, TTCPListenerState State) override
    {
        std::lock_guard guard(Lock);
        Listening = State == tcpListening;
        Changed.notify_all();
    }
    void OnError(const QString &, const std::exception *) override { }

    // The condition is tested under Lock before the first sleep, so an event that came earlier is
    // not missed. ready must not lock Lock itself, as std::mutex is not recursive.
    template <typename Ready> void Wait(Ready ready)
    {
        std::unique_lock lock(Lock);
        Changed.wait(lock, ready);
    }

    std::mutex Lock;
    std::condition_variable Changed;
    TTCPConnection *Connection = nullptr;
    bool Listening = false;
    int Delivered = 0;
    std::int64_t LastSize = 0;
};

QByteArray payload()
{
    QByteArray data(PayloadSize, Qt::Uninitialized);
    // The largest i * 31 is about 620 million and fits an int; i >> 12 makes neighbouring
    // 4096-byte blocks differ.
    for (int i = 0; i < PayloadSize; ++i)
        data[i] = char(i * 31 + (i >> 12));
    return data;
}

// A connected transport and peer for one call of a benchmark function. The port is the same each
// time, so the destructor must have ended connections and listeners before the next Session
// listens.
struct Session
{
    std::shared_ptr<BenchHandler> Handler = std::make_shared<BenchHandler>();
    nettest::FakeAppPeer Peer;

    Session()
    {
        SetNetworkListenAddress(QStringLiteral("127.0.0.1"));
        TTCPListener::Create(Handler, QString::number(Port), false);
        // A connect before the listener is up would be refused.
        Handler->Wait([&] { return Handler->Listening; });
        Peer.Connect(Port);
        Peer.SendVersion(2015.0f);
        Handler->Wait([&] { return Handler->Connection != nullptr; });
    }
    ~Session()
    {
        // Both run while Handler and Peer still exist, as members are destroyed after this body.
        TerminateTcpConnections();
        TerminateTcpListeners();
    }
};

void BM_SendDataToPeer(benchmark::State &state)
{
    Session session;
    const QByteArray data = payload();
    platform::rtl::TMemoryStream stream(data);
    for (auto _ : state) {
        QByteArray received;
        // The peer reads on its own thread while SendData runs, since 20 MB exceed what the socket
        // buffers hold. The join ends the transfer for the clock and makes received ready to be
        // checked.
        std::thread reader([&] { session.Peer.ReadTransfer(received, nullptr, 60000); });
        session.Handler->Connection->SendData(stream);
        reader.join();
        if (received.size() != PayloadSize)
            state.SkipWithError("transfer incomplete");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(PayloadSize));
}

void BM_ReceiveDataFromPeer(benchmark::State &state)
{
    Session session;
    // Built once ahead of the loop, so the framing cost is not measured.
    const QByteArray wire = nettest::FakeAppPeer::TransferWire(22, 20, payload());
    for (auto _ : state) {
        // Must be read before the send: taken afterwards it could already include this transfer,
        // and the wait would not end.
        const int before = session.Handler->Delivered;
        session.Peer.Send(wire);
        session.Handler->Wait([&] { return session.Handler->Delivered > before; });
        if (session.Handler->LastSize != PayloadSize)
            state.SkipWithError("transfer incomplete");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(PayloadSize));
}

// The same bytes through a plain loopback TCP connection: 64 KiB writes, 64 KiB reads.
void BM_RawLoopbackCopy(benchmark::State &state)
{
    const LoopbackPair pair(Port + 1);
    const int client = pair.Client, accepted = pair.Accepted;
    const QByteArray data = payload();
    QByteArray received(PayloadSize, Qt::Uninitialized);
    for (auto _ : state) {
        std::thread writer([&] {
            // send() may take less than offered, so done moves by its result. In full blocks this
            // is 305 times 65,536 bytes and a last 11,520.
            for (int done = 0; done < PayloadSize;) {
                const ssize_t n = ::send(client, data.constData() + done,
                    size_t(std::min(65536, PayloadSize - done)), MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                done += int(n);
            }
        });
        for (int done = 0; done < PayloadSize;) {
            const ssize_t n = ::recv(
                accepted, received.data() + done, size_t(std::min(65536, PayloadSize - done)), 0);
            if (n <= 0)
                break;
            done += int(n);
        }
        writer.join();
        benchmark::DoNotOptimize(received.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(PayloadSize));
}

} // namespace

// Wall time is used because part of the work runs on other threads, which the CPU time of the
// benchmark's own thread would leave out.
BENCHMARK(BM_RawLoopbackCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SendDataToPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReceiveDataFromPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
