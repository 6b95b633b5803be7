/*
 * Runs one search on its own thread: it builds the datagram up front, sends it repeatedly to two
 * targets and reports start and end to the listener. The listener's FSearchLock guards both
 * reports and the FSearch pointer, which the destructor resets. The sending itself runs without
 * that lock.
 */
#include "sync/network/UdpSearchTread.h"

#include "sync/network/NetSocket.h"
#include "sync/network/UdpListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace synchronisation {

namespace {
constexpr std::int64_t Tick = 100;
// The datagram goes out at the first tick and then at every sixth.
constexpr std::int64_t TicksPerSend = 6;
} // namespace

TUDPSearchTread::TUDPSearchTread(
    TUDPListener *Listener, std::int64_t Timeout, const QString &MessageTag)
    : FUDPListener(Listener)
    , FMessageTag(MessageTag.isEmpty() ? Listener->MessageTag() : MessageTag)
    , FTimtout(Timeout)
{
    // With tag T, version text 3 and identifier X this gives "T3;?$cmd=search&did=X", the form
    // TUDPPacket takes apart after the tag.
    FMessage = FMessageTag + Listener->VersionText() + QStringLiteral(";?$cmd=search&did=")
        + Listener->Identifier();
}

TUDPSearchTread::~TUDPSearchTread()
{
    std::lock_guard guard(FUDPListener->FSearchLock);
    // FSearch is cleared only if it still points here, so another search stored there survives.
    if (FUDPListener->FSearch == this)
        FUDPListener->FSearch = nullptr;
}

void TUDPSearchTread::Execute()
{
    {
        std::lock_guard guard(FUDPListener->FSearchLock);
        SetThreadName(QStringLiteral("UDPSearchMC: ") + FUDPListener->ListenPort());
        FUDPListener->ReportState(udpSearchStart);
    }
    // Without a valid socket the sending is skipped, but the end is still reported.
    NetSocket socket = NetSocket::Create(SOCK_DGRAM);
    if (socket.IsValid()) {
        ip_mreq request {};
        ::inet_pton(AF_INET, GroupAddress, &request.imr_multiaddr);
        request.imr_interface.s_addr = htonl(INADDR_ANY);
        ::setsockopt(socket.Fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request);
        const int ttl = TimeToLive;
        ::setsockopt(socket.Fd(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);

        sockaddr_in loopback;
        sockaddr_in group;
        MakeIPv4Address(QStringLiteral("127.0.0.1"), TargetPort, loopback);
        MakeIPv4Address(QString::fromLatin1(GroupAddress), TargetPort, group);
        const QByteArray datagram = FMessage.toUtf8();
        const auto send = [&](const sockaddr_in &target) {
            ::sendto(socket.Fd(), datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL,
                reinterpret_cast<const sockaddr *>(&target), sizeof target);
        };
        // Ticks keep to the clock, so a late wake-up does not stretch the search.
        const std::int64_t start = MonotonicMs();
        // With a time-out of 1000, sends fall at about 0 and 600 ms, and the loop ends after tick
        // 9, when 1000 ms have passed. The time-out is checked after the sleep, so even a time-out
        // of 0 sends once unless the thread is already terminated.
        for (std::int64_t tick = 0; !Terminated(); ++tick) {
            if (tick % TicksPerSend == 0) {
                send(loopback);
                send(group);
            }
            if (!Sleep(start + (tick + 1) * Tick - MonotonicMs()))
                break;
            if (MonotonicMs() - start >= FTimtout)
                break;
        }
    }
    socket.Close();
    std::lock_guard guard(FUDPListener->FSearchLock);
    FUDPListener->ReportState(udpSearchEnd);
}

} // namespace synchronisation
