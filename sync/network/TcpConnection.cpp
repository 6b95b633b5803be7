/*
 * Runs one accepted TCP connection on its own thread. Execute takes the peer's four version bytes,
 * reports the connection and then handles one message per pass: a command byte, followed for a
 * transfer by a size and later by chunk messages, which collect in FTransfer until the whole goes
 * to the handler. Other threads may send meanwhile; FLockObject keeps their messages apart. The
 * first failure of either direction stays in FErrorCode until the loop finds it, tells the peer
 * and ends. FIdlTime, reset by reading and sending, drives the pings and the drop of a silent
 * peer.
 */
#include "sync/network/TcpConnection.h"

#include "platform/rtl/Streams.h"
#include "sync/core/SyncTypes.h"
#include "sync/network/MacAddress.h"
#include "sync/network/NetworkSettings.h"
#include "sync/network/TcpFraming.h"
#include "sync/network/TcpListener.h"
#include "sync/network/TcpTransport.h"
#include "sync/utils/SyncLog.h"

#include <cerrno>
#include <climits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>

namespace synchronisation {

using namespace tcpframing;

namespace {
// One receive may bring several messages; what is not used yet stays in the buffer for the next
// read.
constexpr int ReceiveBufferSize = 64 * 1024;
// The end byte goes out with the connection's last breath: a peer that stopped reading does
// not hold the thread longer than this.
constexpr std::int64_t EndByteTimeout = 1000;
// The poll step of the idle loop; the idle time advances by the time actually waited.
constexpr std::int64_t IdleTick = 100;
// Stands for a peer that announced a size this side will not take.
constexpr int ErrorBadSize = EMSGSIZE;
const QString ConnectionCaption = QStringLiteral("TTCPConnection.Execute(..)");
} // namespace

void TTCPConnection::Accept(TTCPListener *Listener)
{
    sockaddr_in peer {};
    socklen_t length = sizeof peer;
    // The socket must not block: SendRaw and ReadExact rely on EAGAIN to get to their timed waits.
    const int fd = ::accept4(Listener->FTCPSocket.Fd(), reinterpret_cast<sockaddr *>(&peer),
        &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    auto *connection = new TTCPConnection(Listener, NetSocket(fd), peer);
    // Deleted here only when its thread did not start; otherwise this function gives the pointer
    // up.
    if (!connection->Start())
        delete connection;
}

TTCPConnection::TTCPConnection(TTCPListener *Listener, NetSocket Socket, const sockaddr_in &Peer)
    : FTCPSocket(std::move(Socket))
    , FHandler(Listener->FHandler)
    , FUseOldMessages(Listener->FUseOldMessages)
    , FConnectedIP(IPv4Text(Peer))
    , FIn(ReceiveBufferSize, Qt::Uninitialized)
{
    Register(tcptransport::Connections());
    // The option counts whole seconds: 2500 ms become 2, while 400 ms would become 0, which makes
    // closing reset the connection and discard unsent data. Hence the minimum of 1.
    const linger lingering { 1,
        int(std::max<std::int64_t>(1, ScaledTimeout(tcptimeouts::Linger) / 1000)) };
    ::setsockopt(FTCPSocket.Fd(), SOL_SOCKET, SO_LINGER, &lingering, sizeof lingering);
    // A payload's messages go out corked and the last one pushes them: with Nagle on, that
    // last short segment would wait for the peer's delayed acknowledgement of the ones before.
    const int noDelay = 1;
    ::setsockopt(FTCPSocket.Fd(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    ResolveMac();
}

TTCPConnection::~TTCPConnection() = default;

// Called by the constructor, so a failure is reported before the connection itself is. It does not
// stop the connection.
void TTCPConnection::ResolveMac()
{
    try {
        if (!ArpTableAvailable())
            return;
        int length = 0;
        const int code = LookupMacAddress(FConnectedIP, FConnectedMac, length);
        // A lookup that succeeds with a length other than 6 counts as failed too.
        if (code != 0 || length != 6)
            ReportError(MacAddressErrorText(code, length));
    } catch (...) {
        FConnectedMac.clear();
    }
}

// State changes are set and reported under the shared callback lock. The handler may give the lock
// up for a while during the call, so the caller must not hold it already. Exceptions of the
// handler end here, as in the other report methods, and do not reach the thread's loop.
void TTCPConnection::ReportState(TTCPConnectionState State)
{
    std::lock_guard guard(TcpCallbackLock());
    FState = State;
    try {
        FHandler->OnTCPState(this, State);
    } catch (...) {
    }
}

void TTCPConnection::ReportError(const QString &Text)
{
    try {
        FHandler->OnError(Text, nullptr);
    } catch (...) {
    }
}

void TTCPConnection::ReportTransfer(
    std::int32_t Done, std::int32_t Total, TTCPTransferState Direction)
{
    // While sending, this runs on the sender's thread with FLockObject held.
    try {
        FHandler->OnTransfer(this, Done, Total, Direction);
    } catch (...) {
    }
}

void TTCPConnection::SetError(int Code, const QString &Text)
{
    std::lock_guard guard(FErrorLock);
    // The first error wins: later ones are often just its consequences. The text is stored before
    // the code, so whoever sees a code and then takes FErrorLock finds the matching text.
    if (FErrorCode.load() != 0)
        return;
    FErrorText = Text;
    FErrorCode.store(Code);
}

// ---- sending ---------------------------------------------------------------------------

bool TTCPConnection::SendRaw(
    const char *Data, std::int64_t Size, std::int64_t StallTimeout, bool More)
{
    // The caller holds FLockObject, since a message sent in several parts must not be mixed with
    // another one.
    std::int64_t sent = 0;
    while (sent < Size) {
        // MSG_NOSIGNAL turns a broken connection into an EPIPE error instead of a signal that
        // would end the process.
        const ssize_t written = ::send(FTCPSocket.Fd(), Data + sent, size_t(Size - sent),
            MSG_NOSIGNAL | (More ? MSG_MORE : 0));
        if (written > 0) {
            sent += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A peer that takes no byte for the whole drop time is gone.
            const WaitResult wait = WaitFor(FTCPSocket.Fd(), POLLOUT, -1, StallTimeout);
            // The timeout starts afresh at each wait, so it limits the time without progress and
            // not the whole send. Other results go back to send, which then succeeds or names the
            // error.
            if (wait == WaitResult::Timeout) {
                SetError(ETIMEDOUT, SocketErrorText(ETIMEDOUT));
                return false;
            }
            continue;
        }
        // A send that takes nothing without an error is treated as a broken connection.
        const int code = written < 0 ? errno : EPIPE;
        SetError(code, SocketErrorText(code));
        return false;
    }
    return true;
}

bool TTCPConnection::SendMessage(const QByteArray &Message, bool More)
{
    if (FErrorCode.load() != 0)
        return false;
    return SendRaw(Message.constData(), Message.size(), ScaledTimeout(tcptimeouts::Drop), More);
}

void TTCPConnection::SendPayload(std::uint8_t BeginCommand, platform::rtl::TStream &Data)
{
    // The size travels as a signed 32-bit number. A larger stream is refused before the first byte
    // goes out, so the connection stays usable.
    const std::int64_t size = Data.Size();
    if (size > INT_MAX)
        throw ESyncException(
            QStringLiteral("TTCPConnection.SendData(..): Daten zu groß: %1 Bytes").arg(size));
    // Held for the whole payload: the receiver has one open transfer, and a second begin message
    // in between would discard it.
    std::lock_guard guard(FLockObject);
    FIdlTime = 0;
    // The stream is sent from its start, wherever its position was.
    Data.SetPosition(0);
    QByteArray message;
    message.append(char(BeginCommand));
    AppendInt32(message, std::int32_t(size));
    // A payload's messages go out as full segments; the last chunk pushes them.
    if (!SendMessage(message, size > 0))
        return;
    const bool reports = size > ProgressThreshold;
    if (reports)
        ReportTransfer(0, std::int32_t(size), tcpSend);
    // Several chunk messages go out in one send: a system call per chunk costs more than
    // copying its bytes.
    const std::uint8_t chunkCommand = Commands(FUseOldMessages).Chunk;
    constexpr std::int64_t ChunksPerSend = 6;
    // Room for six full chunks with their command bytes. A payload of eight full chunks goes out
    // in two sends, six chunks and then two, the second without MSG_MORE.
    QByteArray batch(int(ChunksPerSend * (ChunkSize + 1)), Qt::Uninitialized);
    std::int64_t batched = 0;
    std::int64_t done = 0;
    while (done < size) {
        const std::int64_t n = std::min(size - done, ChunkSize);
        // A chunk carries no length. ReadChunk works it out as the smaller of ChunkSize and the
        // bytes still missing, so both sides must cut the payload in the same way.
        batch[qsizetype(batched)] = char(chunkCommand);
        Data.ReadBuffer(batch.data() + batched + 1, n);
        batched += n + 1;
        done += n;
        if (reports)
            ReportTransfer(std::int32_t(done), std::int32_t(size), tcpSend);
        // Goes on collecting while bytes remain and another full chunk still fits.
        if (done < size && batched + ChunkSize + 1 <= batch.size())
            continue;
        if (FErrorCode.load() != 0
            || !SendRaw(batch.constData(), batched, ScaledTimeout(tcptimeouts::Drop), done < size))
            return;
        batched = 0;
    }
    if (reports)
        ReportTransfer(std::int32_t(size), std::int32_t(size), tcpSend);
}

void TTCPConnection::SendData(platform::rtl::TStream &Data)
{
    SendPayload(Commands(FUseOldMessages).BeginData, Data);
}

void TTCPConnection::SendText(const QString &Text)
{
    // The announced size counts UTF-8 bytes, not characters.
    platform::rtl::TMemoryStream bytes(Text.toUtf8());
    SendPayload(Commands(FUseOldMessages).BeginText, bytes);
}

void TTCPConnection::SendWhole(const QByteArray &Message)
{
    std::lock_guard guard(FLockObject);
    FIdlTime = 0;
    SendMessage(Message);
}

void TTCPConnection::SendInteger(std::int32_t Int)
{
    QByteArray message(1, char(Commands(FUseOldMessages).Integer));
    AppendInt32(message, Int);
    SendWhole(message);
}

void TTCPConnection::SendCommand(std::uint8_t Cmd)
{
    SendWhole(QByteArray(1, char(Cmd)));
}

void TTCPConnection::SetVersion(float Version)
{
    QByteArray message(1, char(Commands(FUseOldMessages).Version));
    AppendSingle(message, Version);
    // Execute writes FVersion under this lock as well. SendWhole takes it a second time on the
    // same thread, so FLockObject has to be recursive.
    std::lock_guard guard(FLockObject);
    FVersion = Version;
    SendWhole(message);
}

void TTCPConnection::SendEndByte(std::uint8_t Byte)
{
    // Tried even after a failure: a peer that announced a bad size still hears why it is
    // dropped. A send that holds the lock ends within the drop time.
    std::lock_guard guard(FLockObject);
    const char byte = char(Byte);
    // Goes straight to SendRaw, because SendMessage refuses to send once an error is set.
    SendRaw(&byte, 1, std::min(EndByteTimeout, ScaledTimeout(tcptimeouts::Drop)));
}

// Tried right after a ping and again at each pass of Execute until the lock is free. Several pings
// that arrive meanwhile share one pong.
void TTCPConnection::AnswerPendingPong()
{
    // A long send of another thread holds the lock: the pong waits, the reading goes on.
    if (!FPongPending || !FLockObject.try_lock())
        return;
    // try_lock has already taken the lock; the guard just takes over the unlocking.
    std::lock_guard guard(FLockObject, std::adopt_lock);
    FPongPending = false;
    SendMessage(QByteArray(1, char(Commands(FUseOldMessages).Pong)));
}

// ---- receiving -------------------------------------------------------------------------

bool TTCPConnection::ReadExact(void *Buffer, std::int64_t Count, std::int64_t Timeout)
{
    auto *target = static_cast<char *>(Buffer);
    // One deadline serves all waits of this read: with 5000 ms allowed and 2000 ms gone, the next
    // wait gets 3000 ms. A peer sending byte by byte does not extend it.
    const std::int64_t deadline = MonotonicMs() + Timeout;
    while (Count > 0) {
        if (HasBufferedInput()) {
            // With 4 bytes wanted and 3 buffered, the 3 are copied, the buffer is refilled and the
            // last one follows from there.
            const int n = int(std::min<std::int64_t>(Count, FInEnd - FInBegin));
            std::copy_n(FIn.constData() + FInBegin, n, target);
            FInBegin += n;
            target += n;
            Count -= n;
            continue;
        }
        // Reached only with an empty buffer, so filling it from the front overwrites nothing
        // unread.
        const ssize_t received = ::recv(FTCPSocket.Fd(), FIn.data(), size_t(FIn.size()), 0);
        if (received > 0) {
            FInBegin = 0;
            FInEnd = int(received);
            continue;
        }
        // The peer has closed its side; this is recorded as an error so that the loop ends the
        // connection.
        if (received == 0) {
            SetError(ECONNRESET, SocketErrorText(ECONNRESET));
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            SetError(errno, SocketErrorText(errno));
            return false;
        }
        // Waiting holds no lock: senders on other threads go on meanwhile.
        switch (WaitFor(FTCPSocket.Fd(), POLLIN, WakeHandle(), deadline - MonotonicMs())) {
        case WaitResult::Ready:
            break;
        case WaitResult::Timeout:
            SetError(ETIMEDOUT, SocketErrorText(ETIMEDOUT));
            return false;
        // Being woken is no error: the callers return, and Execute looks at Terminated() next.
        case WaitResult::Woken:
            return false;
        case WaitResult::Failed:
            SetError(errno, SocketErrorText(errno));
            return false;
        }
    }
    return true;
}

// Zero in FRemaining is what tells ReadChunk that no transfer is open.
void TTCPConnection::ClearTransfer()
{
    FTransfer = QByteArray();
    FTransferKind = 0;
    FTransferSize = 0;
    FRemaining = 0;
    FTransferReports = false;
}

void TTCPConnection::BeginTransfer(int Kind)
{
    // A new begin message discards a transfer that is still incomplete.
    ClearTransfer();
    unsigned char bytes[4];
    if (!ReadExact(bytes, 4, ScaledTimeout(tcptimeouts::Size)))
        return;
    const std::int32_t size = Int32At(bytes);
    // The size comes from the peer: nothing is reserved for it, and a size this side will not
    // take ends the connection before any byte of it is read.
    if (size < 0 || size > NetworkMaxTransferSize()) {
        // Setting the error is enough: the next pass of Execute reports it and sends the end byte.
        SetError(ErrorBadSize,
            QStringLiteral("TTCPConnection.Execute(..): Unzulässige Größe einer Übertragung: %1 "
                           "Bytes (höchstens %2)")
                .arg(size)
                .arg(NetworkMaxTransferSize()));
        return;
    }
    // Set only after the size was accepted, so a refused begin leaves no transfer open.
    FTransferKind = Kind;
    FTransferSize = size;
    FRemaining = size;
    FTransferReports = size > ProgressThreshold;
    if (FTransferReports)
        ReportTransfer(0, size, tcpRead);
    // No chunk follows an empty transfer, so nothing else would deliver it.
    if (size == 0)
        DeliverTransfer();
}

void TTCPConnection::ReadChunk()
{
    const std::int64_t n = std::min(FRemaining, ChunkSize);
    if (n <= 0)
        return; // no transfer open
    // The buffer grows with the bytes that came, by doubling, never ahead of them by more
    // than their own size: a peer's announced size reserves nothing.
    const qsizetype received = FTransfer.size();
    // Chunk by chunk, the requested capacity goes from one chunk to 2, 4 and 8.
    if (FTransfer.capacity() - received < n)
        FTransfer.reserve(std::max<qsizetype>(received * 2, received + n));
    FTransfer.resize(received + n);
    if (!ReadExact(FTransfer.data() + received, n, ScaledTimeout(tcptimeouts::Chunk))) {
        // Cuts off the part that did not arrive in full.
        FTransfer.resize(received);
        return;
    }
    FRemaining -= n;
    const auto total = std::int32_t(FTransferSize);
    if (FTransferReports)
        ReportTransfer(std::int32_t(FTransferSize - FRemaining), total, tcpRead);
    if (FRemaining <= 0) {
        if (FTransferReports)
            ReportTransfer(total, total, tcpRead);
        DeliverTransfer();
    }
}

void TTCPConnection::DeliverTransfer()
{
    auto stream = std::make_unique<platform::rtl::TMemoryStream>(std::move(FTransfer));
    // Data handlers get the stream positioned at its end; a command transfer is rewound below.
    stream->Seek(0, platform::rtl::TSeekOrigin::soEnd);
    const int kind = FTransferKind;
    // The transfer is closed before the handler runs, and the kind is kept in a local for that
    // reason.
    ClearTransfer();
    try {
        switch (kind) {
        case 1: {
            // The stream is freed after the call unless the handler sets this to false.
            bool freeData = true;
            FHandler->OnTCPData(this, stream.get(), freeData);
            if (!freeData)
                stream.release(); // the handler owns it now
            break;
        }
        case 2:
            FHandler->OnTCPText(this, QString::fromUtf8(stream->Data()));
            break;
        case 3:
            // The first byte of such a transfer is the command itself, so an empty one has nothing
            // to deliver.
            if (stream->Size() == 0) {
                LogMessage(syncLogWarnings, ConnectionCaption,
                    QStringLiteral("Leere Befehlsübertragung von %1 verworfen.").arg(FConnectedIP));
                break;
            }
            stream->SetPosition(0);
            {
                const std::uint8_t command = stream->ReadByte();
                // The stream stands behind the command byte, at the start of the payload, and is
                // valid only during the call.
                FHandler->OnTCPCommand(this, command, stream.get());
            }
            break;
        default:
            break;
        }
    } catch (...) {
    }
}

void TTCPConnection::ReadMessage()
{
    FIdlTime = 0;
    std::uint8_t command = 0;
    if (!ReadExact(&command, 1, ScaledTimeout(tcptimeouts::Command)))
        return;
    switch (Classify(command)) {
    case TReceived::BeginData:
        BeginTransfer(1);
        break;
    case TReceived::BeginText:
        BeginTransfer(2);
        break;
    case TReceived::BeginCommand:
        BeginTransfer(3);
        break;
    case TReceived::Chunk:
        ReadChunk();
        break;
    case TReceived::Abort:
        ClearTransfer();
        // Zero of zero tells the handler that the transfer was given up.
        ReportTransfer(0, 0, tcpRead);
        break;
    case TReceived::Integer: {
        unsigned char bytes[4];
        if (ReadExact(bytes, 4, ScaledTimeout(tcptimeouts::Size))) {
            try {
                FHandler->OnTCPInteger(this, Int32At(bytes));
            } catch (...) {
            }
        }
        break;
    }
    case TReceived::Ping:
        FPongPending = true;
        AnswerPendingPong();
        break;
    // Nothing is left to do: the idle time was already reset when the message began.
    case TReceived::Pong:
        break;
    case TReceived::Disconnect:
        // The peer is leaving, so Execute need not send it an end byte.
        FDisconnectPending = false;
        Terminate();
        break;
    case TReceived::Application:
        try {
            FHandler->OnTCPCommand(this, command, nullptr);
        } catch (...) {
        }
        break;
    }
}

// Pings a silent peer twice and drops it when it stays silent; waits one tick for data.
void TTCPConnection::CheckIdle()
{
    {
        // Trying instead of waiting keeps a long send of another thread from holding up the
        // reading.
        std::unique_lock lock(FLockObject, std::try_to_lock);
        if (!lock.owns_lock()) {
            // Another thread is sending right now: that is traffic. A send that stalls ends
            // the connection by itself after the drop time.
            FIdlTime = 0;
        } else {
            const std::int32_t idle = FIdlTime.load();
            if (idle > ScaledTimeout(tcptimeouts::Drop)) {
                FTimeout = tcpTimeoutByClient;
                Terminate();
                return;
            }
            // Traffic since the last ping brings the idle time down again, and the next silence
            // starts with a first ping.
            if (idle < ScaledTimeout(tcptimeouts::FirstPing)) {
                FPingsSent = 0;
            } else if (FPingsSent == 0
                || (FPingsSent == 1 && idle >= ScaledTimeout(tcptimeouts::SecondPing))) {
                ++FPingsSent;
                // SendMessage leaves FIdlTime alone, so the own pings do not make a silent peer
                // look alive.
                SendMessage(QByteArray(1, char(Commands(FUseOldMessages).Ping)));
            }
        }
    }
    const std::int64_t start = MonotonicMs();
    // Waits after the lock is released, so other threads can send meanwhile.
    WaitFor(FTCPSocket.Fd(), POLLIN, WakeHandle(), IdleTick);
    // Added atomically, because a sender may set the time to 0 during the wait. The cap keeps the
    // value within 32 bits.
    FIdlTime.fetch_add(std::int32_t(std::min<std::int64_t>(MonotonicMs() - start, INT_MAX / 2)));
}

void TTCPConnection::Execute()
{
    if (!FTCPSocket.IsValid())
        return;
    SetThreadName(QStringLiteral("TCPConnection: ") + FConnectedIP);
    unsigned char version[4];
    // These four bytes come without a command byte. If they fail to arrive, the connection is
    // still reported as connected, and the loop then finds the error, so the handler sees both
    // states in order.
    if (ReadExact(version, 4, ScaledTimeout(tcptimeouts::Version))) {
        std::lock_guard guard(FLockObject);
        FVersion = SingleAt(version);
    }
    FIdlTime = 0;
    ClearTransfer();
    ReportState(tcpConnected);
    while (!Terminated()) {
        // Errors of sends on other threads are picked up here too.
        if (const int code = FErrorCode.load()) {
            if (code == ETIMEDOUT)
                FTimeout = tcpTimeoutBySocket;
            QString text;
            {
                std::lock_guard guard(FErrorLock);
                text = FErrorText;
            }
            ReportError(text);
            SendEndByte(DisconnectAfterError);
            // The peer has just been sent the error end byte; the ordinary one must not follow.
            FDisconnectPending = false;
            Terminate();
            break;
        }
        AnswerPendingPong();
        // The buffer is asked first, since poll knows nothing of bytes already taken from the
        // socket.
        if (HasBufferedInput()
            || WaitFor(FTCPSocket.Fd(), POLLIN, WakeHandle(), 0) == WaitResult::Ready)
            ReadMessage();
        else
            CheckIdle();
    }
    if (FDisconnectPending)
        SendEndByte(tcpframing::Disconnect);
    // The socket is closed only after this report, so it still exists while the handler runs.
    ReportState(tcpDisconnected);
    FTransfer = QByteArray();
    FTCPSocket.Close();
}

} // namespace synchronisation
