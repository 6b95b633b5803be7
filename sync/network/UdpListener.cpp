/*
 * Receives discovery datagrams on a multicast group and sends answers and messages. Execute binds
 * the socket, joins the group and passes the decoded text to HandleDatagram, which matches a tag,
 * parses a packet and routes it to AnswerSearch or a handler callback. Sending uses a separate
 * socket per datagram. The tags and the running search are reached from several threads, each
 * under its own lock. Before the thread ends, its search must be gone, because the search was
 * given a pointer to this listener.
 */
#include "sync/network/UdpListener.h"

#include "platform/rtl/FloatFormat.h"
#include "sync/core/SyncTypes.h"
#include "sync/network/NetSocket.h"
#include "sync/network/UdpSearchTread.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <thread>

namespace synchronisation {

namespace {

// Each constructor registers its listener here, so counting and termination work on this one list.
NetworkThreadList &listeners()
{
    static NetworkThreadList list;
    return list;
}

// The largest datagram IPv4 can carry, and a byte more to see one cut off.
constexpr int DatagramBufferSize = 65536;

// Option selects joining or leaving, and INADDR_ANY leaves the choice of interface to the system.
// A malformed group sets errno itself, because inet_pton returns 0 for it without doing so and
// Execute reads errno after a failure.
bool joinGroup(int Fd, const QString &Group, int Option)
{
    ip_mreq request {};
    if (::inet_pton(AF_INET, Group.trimmed().toLatin1().constData(), &request.imr_multiaddr) != 1) {
        errno = EINVAL;
        return false;
    }
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    return ::setsockopt(Fd, IPPROTO_IP, Option, &request, sizeof request) == 0;
}

} // namespace

TUDPListener *TUDPListener::Create(std::shared_ptr<IUDPHandler> Handler, const QString &ListenPort,
    const QString &AnswerPort, const QString &MulticastAddress, float MessageVersion,
    const QString &MessageTag, const QString &Identifier)
{
    if (!Handler)
        throw ESyncException(
            QStringLiteral("TUDPListener.Create(..) Handler darf nicht nil sein!"));
    auto *listener = new TUDPListener(std::move(Handler), ListenPort, AnswerPort, MulticastAddress,
        MessageVersion, MessageTag, Identifier);
    if (!listener->Start()) {
        delete listener;
        throw ESyncException(QStringLiteral("TUDPListener.Create(..) Thread konnte nicht "
                                            "gestartet werden."));
    }
    return listener;
}

TUDPListener::TUDPListener(std::shared_ptr<IUDPHandler> Handler, const QString &ListenPort,
    const QString &AnswerPort, const QString &MulticastAddress, float MessageVersion,
    const QString &MessageTag, const QString &Identifier)
    : FListenPort(ListenPort)
    , FAnswerPort(AnswerPort)
    , FMulticastAddress(MulticastAddress)
    , FHandler(std::move(Handler))
    , FMessageVersion(MessageVersion)
    , FMessageMainTag(MessageTag)
    , FMessageGuID(Identifier)
{
    Register(listeners());
    // Needs no lock, because the thread that reads the tags is started only after construction.
    FMessageTags.emplace_back(MessageTag, int(MessageTag.size()));
}

TUDPListener::~TUDPListener() = default;

void TUDPListener::AddMessageTag(const QString &Value)
{
    // The listener thread reads the tags for every datagram, so a late call must not race it.
    std::lock_guard guard(FTagLock);
    for (const auto &tag : FMessageTags)
        if (tag.first == Value)
            return;
    FMessageTags.emplace_back(Value, int(Value.size()));
}

void TUDPListener::StartSearch(std::int64_t TimeoutInMilliSeconds, const QString &MessageTag)
{
    std::lock_guard guard(FSearchLock);
    // Refusing a search once termination is requested keeps a new one from appearing while
    // EndSearch waits for the old one.
    if (FSearch || Terminated())
        return;
    auto *search = new TUDPSearchTread(this, TimeoutInMilliSeconds, MessageTag);
    // Set before the launch, so the search is already visible when its thread begins. A failed
    // launch must clear it again, or IsSearching() would stay true and EndSearch would never
    // return.
    FSearch = search;
    if (!search->Launch()) {
        FSearch = nullptr;
        delete search;
    }
}

void TUDPListener::CancelSearch()
{
    std::lock_guard guard(FSearchLock);
    // Only asks the search to end; IsSearching() stays true until FSearch is cleared.
    if (FSearch)
        FSearch->Terminate();
}

bool TUDPListener::IsSearching()
{
    std::lock_guard guard(FSearchLock);
    return FSearch != nullptr;
}

QString TUDPListener::VersionText() const
{
    return platform::rtl::FloatToStr(double(FMessageVersion), SyncFormatSettings());
}

void TUDPListener::SendUdp(const QString &Msg, const QString &IP, bool /*Multicast*/,
    const QString &AnswerPort, const QString &MessageTag)
{
    const QString tag = MessageTag.isEmpty() ? FMessageMainTag : MessageTag;
    // Tag "App", version 1.5 and Msg "Hi" give "App1.5;Hi".
    const QByteArray datagram = TextToAnsi(tag + VersionText() + QLatin1Char(';') + Msg);
    std::uint16_t port = 0;
    sockaddr_in target;
    // An unusable port or address drops the message without a report, as do the socket failures
    // below.
    if (!ParsePort(AnswerPort.isEmpty() ? FAnswerPort : AnswerPort, port)
        || !MakeIPv4Address(IP, port, target))
        return;
    NetSocket socket = NetSocket::Create(SOCK_DGRAM);
    if (!socket.IsValid())
        return;
    socket.SetOption(SOL_SOCKET, SO_REUSEADDR, 1);
    if (::connect(socket.Fd(), reinterpret_cast<sockaddr *>(&target), sizeof target) != 0)
        return;
    [[maybe_unused]] const ssize_t sent
        = ::send(socket.Fd(), datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL);
}

void TUDPListener::SendUdpMessage(
    const TSyncValues &Msg, const QString &IP, const QString &AnswerPort, const QString &MessageTag)
{
    // Encoded values travel behind a leading "?", while the text overload sends Msg unchanged.
    SendUdp(QLatin1Char('?') + Msg.Encode(), IP, false, AnswerPort, MessageTag);
}

void TUDPListener::SendUdpMessage(
    const QString &Msg, const QString &IP, const QString &AnswerPort, const QString &MessageTag)
{
    SendUdp(Msg, IP, false, AnswerPort, MessageTag);
}

void TUDPListener::ReportState(TUDPListenerState State)
{
    try {
        FHandler->OnUDPState(this, State);
    } catch (...) {
    }
}

void TUDPListener::ReportError(const QString &Text)
{
    try {
        FHandler->OnError(Text, nullptr);
    } catch (...) {
    }
}

void TUDPListener::AnswerSearch(const TUDPPacket &Packet)
{
    TUDPSearch search(&Packet, FAnswerPort);
    try {
        // An exception does not cancel the answer: whatever the handler had filled in by then is
        // still sent unless Answer was cleared.
        FHandler->OnUDPSearch(this, &search);
    } catch (...) {
    }
    if (!search.Answer())
        return;
    // Set after the callback, so it replaces a "$cmd" the handler may have stored. The reply goes
    // to the searcher's address under the tag it searched with.
    search.Result().AddOrSetValue(QStringLiteral("$cmd"), QStringLiteral("found"));
    SendUdpMessage(search.Result(), Packet.RemoteIP(), search.AnswerPort(), Packet.MessageTag());
}

void TUDPListener::HandleDatagram(
    const QString &Text, const QString &RemoteIP, const QString &LocalIP)
{
    QString matched;
    {
        // The lock ends with this block, before any handler runs. FTagLock is not recursive, so a
        // handler calling AddMessageTag from a callback would otherwise block its own thread.
        std::lock_guard guard(FTagLock);
        for (const auto &tag : FMessageTags) {
            // Tags are tried in order of registration and the first match wins. The registered
            // spelling, not the sender's, is kept.
            if (Text.startsWith(tag.first, Qt::CaseInsensitive)) {
                matched = tag.first;
                break;
            }
        }
    }
    if (matched.isEmpty())
        return;
    // For tag "App" and text "App1.5;Hi" the part after the tag is "1.5;Hi"; the full text is
    // passed along as well.
    TUDPPacket packet(RemoteIP, LocalIP, Text.mid(matched.size()), Text, matched);
    if (!packet.IsValid()) {
        LogMessage(syncLogDebug, QStringLiteral("Invalide UDP Message"), Text);
        return;
    }
    QString command;
    // A values packet with "$cmd" is used up here, even when the command is unknown. Other valid
    // packets go to OnUDPPacket.
    if (packet.PacketType() == udpValues
        && packet.Values()->TryGetValue(QStringLiteral("$cmd"), command)) {
        if (command == QLatin1String("search")) {
            AnswerSearch(packet);
        } else if (command == QLatin1String("found")) {
            TUDPResult result(&packet);
            try {
                FHandler->OnUDPResult(this, &result);
            } catch (...) {
            }
        } else {
            LogMessage(syncLogDebug, QStringLiteral("Unknown UDP Message"), command);
        }
        return;
    }
    try {
        FHandler->OnUDPPacket(this, &packet);
    } catch (...) {
    }
}

void TUDPListener::EndSearch()
{
    CancelSearch();
    // The lock is taken only inside each IsSearching() call, so it is free during the sleep for
    // whoever must clear FSearch.
    while (IsSearching())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void TUDPListener::Execute()
{
    SetThreadName(QStringLiteral("UDPListener: ") + FListenPort);
    ReportState(FState);
    std::uint16_t port = 0;
    sockaddr_in address;
    NetSocket socket = NetSocket::Create(SOCK_DGRAM);
    int error = socket.IsValid() ? 0 : errno;
    if (!error
        && (!ParsePort(FListenPort, port)
            || !MakeIPv4Address(QStringLiteral("0.0.0.0"), port, address)))
        error = EINVAL;
    if (!error) {
        // Has to precede bind, which is where address reuse is decided.
        socket.SetOption(SOL_SOCKET, SO_REUSEADDR, 1);
        if (::bind(socket.Fd(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || !joinGroup(socket.Fd(), FMulticastAddress, IP_ADD_MEMBERSHIP))
            error = errno;
    }
    if (error) {
        ReportError(QStringLiteral("TUDPListener.Execute(..) #1:") + SocketErrorText(error));
    } else {
        FState = udpListening;
        ReportState(udpListening);
        QByteArray buffer(DatagramBufferSize, Qt::Uninitialized);
        while (!Terminated()) {
            // A wait that ends without data returns to the Terminated() check.
            if (WaitFor(socket.Fd(), POLLIN, WakeHandle(), 100) != WaitResult::Ready)
                continue;
            sockaddr_in sender {};
            socklen_t senderLength = sizeof sender;
            const ssize_t received = ::recvfrom(socket.Fd(), buffer.data(), size_t(buffer.size()),
                0, reinterpret_cast<sockaddr *>(&sender), &senderLength);
            // Skips failed reads and empty datagrams; neither ends the listener.
            if (received <= 0)
                continue;
            sockaddr_in local {};
            socklen_t localLength = sizeof local;
            ::getsockname(socket.Fd(), reinterpret_cast<sockaddr *>(&local), &localLength);
            // The buffer starts uninitialised and is reused, so only the received bytes may be
            // decoded.
            HandleDatagram(AnsiToText(QByteArray(buffer.constData(), int(received))),
                IPv4Text(sender), IPv4Text(local));
        }
        // Runs while the listener is still whole and before udpTerminated is reported, since the
        // owner may not use the pointer after that report.
        EndSearch();
        joinGroup(socket.Fd(), FMulticastAddress, IP_DROP_MEMBERSHIP);
    }
    socket.Close();
    // A failed start also arrives here, so the owner hears udpTerminated after the error.
    FState = udpTerminated;
    ReportState(udpTerminated);
}

int UdpListenerCount()
{
    return listeners().Count();
}

void TerminateUdpListeners()
{
    listeners().TerminateAll();
}

} // namespace synchronisation
