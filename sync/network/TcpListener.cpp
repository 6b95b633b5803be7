/*
 * Runs the accept loop of one TCP port on its own thread. Create starts that thread; Execute
 * parses the port, has Open bind the socket and then passes pending connections to
 * TTCPConnection::Accept until termination is requested. Failed starts and normal ends share one
 * exit, which closes the socket before it reports tcpTerminated.
 */
#include "sync/network/TcpListener.h"

#include "sync/core/SyncTypes.h"
#include "sync/network/MacAddress.h"
#include "sync/network/NetworkSettings.h"
#include "sync/network/TcpConnection.h"
#include "sync/network/TcpTransport.h"

#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cmath>

namespace synchronisation {

TTCPListener *TTCPListener::Create(
    std::shared_ptr<ITCPHandler> Handler, const QString &ListenPort, bool UseOldMessages)
{
    if (!Handler)
        throw ESyncException(
            QStringLiteral("TTCPListener.Create(..) Handler darf nicht nil sein!"));
    auto *listener = new TTCPListener(std::move(Handler), ListenPort, UseOldMessages);
    // Without a running thread the object cannot free itself, so a failed start deletes it here.
    // After a successful start the caller must not delete it.
    if (!listener->Start()) {
        delete listener;
        throw ESyncException(QStringLiteral("TTCPListener.Create(..) Thread konnte nicht "
                                            "gestartet werden."));
    }
    return listener;
}

TTCPListener::TTCPListener(
    std::shared_ptr<ITCPHandler> Handler, const QString &ListenPort, bool UseOldMessages)
    : FHandler(std::move(Handler))
    , FUseOldMessages(UseOldMessages)
    , FListenPort(ListenPort)
{
    Register(tcptransport::Listeners());
}

TTCPListener::~TTCPListener() = default;

void TTCPListener::ReportState(TTCPListenerState State)
{
    // Stored before the callback, so a handler that asks State() already sees the new value.
    FState = State;
    try {
        FHandler->OnTCPState(this, State);
    } catch (...) {
    }
}

// Binds and listens; on failure reports as the listener must and returns false.
bool TTCPListener::Open(std::uint16_t Port)
{
    sockaddr_in address;
    const QString host = NetworkListenAddress();
    FTCPSocket = NetSocket::Create(SOCK_STREAM);
    int error = FTCPSocket.IsValid() ? 0 : errno;
    if (!error && !MakeIPv4Address(host, Port, address))
        error = EINVAL;
    if (!error) {
        // Lets a restarted listener take its port while old connections linger in TIME_WAIT,
        // as the desktop platform allows; a second live listener is still refused.
        FTCPSocket.SetOption(SOL_SOCKET, SO_REUSEADDR, 1);
        // Linger counts whole seconds, so the milliseconds are divided by 1000 and kept at 1 or
        // more. 400 ms would otherwise become 0, and a zero linger makes close reset the
        // connection.
        const linger lingering { 1,
            int(std::max<std::int64_t>(1, ScaledTimeout(tcptimeouts::Linger) / 1000)) };
        ::setsockopt(FTCPSocket.Fd(), SOL_SOCKET, SO_LINGER, &lingering, sizeof lingering);
        // Listening is tried only after a successful bind, so errno belongs to the call that
        // failed.
        if (::bind(FTCPSocket.Fd(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(FTCPSocket.Fd(), SOMAXCONN) != 0)
            error = errno;
    }
    if (error == EADDRINUSE) {
        ReportState(tcpPortInUse);
        return false;
    }
    if (error) {
        try {
            FHandler->OnError(SocketErrorText(error), nullptr);
        } catch (...) {
        }
        return false;
    }
    return true;
}

void TTCPListener::Execute()
{
    SetThreadName(QStringLiteral("TCPListener: ") + FListenPort);
    ReportState(FState);
    std::uint16_t port = 0;
    if (!ParsePort(FListenPort, port)) {
        try {
            FHandler->OnError(SocketErrorText(EINVAL), nullptr);
        } catch (...) {
        }
    } else if (Open(port)) {
        ReportState(tcpListening);
        while (!Terminated()) {
            // The bounded wait brings the loop back to its Terminated() check even when no
            // connection arrives.
            if (WaitFor(FTCPSocket.Fd(), POLLIN, WakeHandle(), 500) == WaitResult::Ready)
                TTCPConnection::Accept(this);
        }
    }
    FTCPSocket.Close();
    ReportState(tcpTerminated);
}

} // namespace synchronisation
