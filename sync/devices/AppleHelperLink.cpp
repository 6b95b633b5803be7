/*
 * Carries framed messages over a Unix-domain stream socket between two processes that check each
 * other's user and process id. The server makes a private folder, listens in it and accepts one
 * peer; the other end connects, and each resulting socket can be owned by a TLink. Incoming bytes
 * pass from receive into TFrameReader, which cuts them into frames for the OnFrame handler.
 * Callbacks are set before reading starts, and whoever reads when a reader thread exists holds
 * FReadLock, while FSendLock keeps outgoing frames whole. Every end found while reading runs
 * through ended, which closes the link and reports the reason.
 */
#include "sync/devices/AppleHelperLink.h"

#include "sync/network/NetworkSettings.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace synchronisation::apple::helper {

namespace {

// 20 bytes: the id at offset 0, Param1 at 4 and Param2 at 12. Send writes and Next reads at these
// same offsets.
constexpr std::int64_t PlainSize = 4 + 8 + 8;
constexpr std::int64_t DataHead = 4 + 4;
// Frames with more data than this are collected in their own block as their bytes arrive.
constexpr std::int64_t LargeData = 65536;

// Call it directly after the failing system call, before a cleanup call can overwrite errno.
QString systemError(const char *What)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(What), QString::fromLocal8Bit(std::strerror(errno)));
}

// The path must leave room for its terminating zero, hence >= in the size test: with a 108-byte
// sun_path, 107 bytes still fit. An empty path is refused as well.
bool fillAddress(const QString &Path, sockaddr_un &Address, QString &Error)
{
    const QByteArray path = QFile::encodeName(Path);
    std::memset(&Address, 0, sizeof Address);
    Address.sun_family = AF_UNIX;
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof Address.sun_path) {
        Error = QStringLiteral("The socket path %1 is too long for a Unix-domain socket (at most %2 bytes).")
                    .arg(Path)
                    .arg(sizeof Address.sun_path - 1);
        return false;
    }
    std::memcpy(Address.sun_path, path.constData(), std::size_t(path.size()));
    return true;
}

} // namespace

// Chooses between the two frame layouts for both encoding and decoding, so the two ends must agree
// on it. Set falls under the plain layout here, but Next rejects its id before the layout matters.
bool IsDataMessage(TMessage Message)
{
    return Message == TMessage::Get || Message == TMessage::Con || Message == TMessage::Log;
}

// Get with the data "abc" becomes 11 bytes: 04 00 00 00, 03 00 00 00, then the three letters. Data
// messages leave out the parameters, and plain ones leave out Data.
QByteArray EncodeFrame(const TFrame &Frame)
{
    QByteArray bytes;
    const auto id = qToLittleEndian(std::int32_t(Frame.Message));
    if (IsDataMessage(Frame.Message)) {
        // Checked before the size is narrowed to 32 bits: 4 GiB + 5 would otherwise be announced
        // as 5, and the reader would take the remaining data for new frames.
        if (std::uint64_t(Frame.Data.size()) > 0xFFFFFFFFull)
            throw std::length_error("frame data above 4 GiB");
        bytes.reserve(DataHead + Frame.Data.size());
        const auto size = qToLittleEndian(std::uint32_t(Frame.Data.size()));
        bytes.append(reinterpret_cast<const char *>(&id), 4);
        bytes.append(reinterpret_cast<const char *>(&size), 4);
        bytes.append(Frame.Data);
    } else {
        const auto p1 = qToLittleEndian(Frame.Param1);
        const auto p2 = qToLittleEndian(Frame.Param2);
        bytes.reserve(PlainSize);
        bytes.append(reinterpret_cast<const char *>(&id), 4);
        bytes.append(reinterpret_cast<const char *>(&p1), 8);
        bytes.append(reinterpret_cast<const char *>(&p2), 8);
    }
    return bytes;
}

TFrameReader::TFrameReader(std::int64_t MaxSize)
    : FMaxSize(MaxSize)
{
}

// Only stores bytes; Next does the parsing. After an error the input is dropped, since the frame
// boundaries are lost.
void TFrameReader::Feed(const char *Data, std::size_t Size)
{
    if (!FError.isEmpty() || Size == 0)
        return;
    // FBuffer is empty when a body opens, so bytes beyond the body's end go there and stay behind
    // it in stream order.
    if (FBodySize >= 0) {
        // The open frame's bytes go straight to its data.
        const std::size_t part = std::min<std::size_t>(Size, std::size_t(FBodySize - FBody.size()));
        FBody.append(Data, qsizetype(part));
        Data += part;
        Size -= part;
        if (Size == 0)
            return;
    }
    // Drop what was taken before the buffer grows again.
    if (FPosition > 0 && FPosition * 2 >= FBuffer.size()) {
        // Waiting until at least half is consumed means no more bytes are moved than dropped: with
        // 60 of 100 bytes taken, 40 move.
        FBuffer.remove(0, FPosition);
        FPosition = 0;
    }
    FBuffer.append(Data, qsizetype(Size));
}

char *TFrameReader::BodyRoom(std::size_t &Room)
{
    Room = 0;
    if (!FError.isEmpty() || FBodySize < 0)
        return nullptr;
    const qsizetype filled = FBody.size();
    const std::int64_t left = FBodySize - filled;
    // The body is complete but Next has not taken it yet; further bytes must go through Feed.
    if (left <= 0)
        return nullptr;
    // The room at least doubles the block once more than LinkBodyStep has arrived. For a 100 MiB
    // body it is 4 MiB at 1 MiB filled, 10 MiB at 10 MiB filled, and the last 40 MiB at 60 MiB
    // filled.
    const std::int64_t room
        = std::min<std::int64_t>(left, std::max<std::int64_t>(LinkBodyStep, filled));
    // The block holds the room until BodyWritten cuts it back to what arrived.
    FBody.resize(filled + qsizetype(room));
    FRoomAt = filled;
    Room = std::size_t(room);
    return FBody.data() + filled;
}

// Must follow each successful BodyRoom before Next runs, even with a Count of 0. Next compares
// FBody's size with the announced size and would otherwise count unwritten room as received data.
void TFrameReader::BodyWritten(std::size_t Count)
{
    if (FRoomAt < 0)
        return;
    FBody.resize(FRoomAt + qsizetype(std::min<std::size_t>(Count, std::size_t(FBody.size() - FRoomAt))));
    FRoomAt = -1;
}

// Setting FError is final: Feed then ignores its input, BodyRoom gives null and Next keeps
// returning Error. Nothing tries to find the next frame start in the stream.
TFrameReader::TStatus TFrameReader::fail(const QString &Text)
{
    FError = Text;
    FBuffer.clear();
    FPosition = 0;
    FBody.clear();
    FBodySize = -1;
    FSpare = QByteArray();
    return TStatus::Error;
}

// Meant to be called until it stops returning Frame, because one Feed may complete several. Frame
// is written only when a complete one is returned.
TFrameReader::TStatus TFrameReader::Next(TFrame &Frame)
{
    if (!FError.isEmpty())
        return TStatus::Error;
    // The open body comes before anything in FBuffer, which can only hold bytes that followed it.
    if (FBodySize >= 0) {
        if (FBody.size() < FBodySize)
            return TStatus::NeedMore;
        Frame.Message = FBodyMessage;
        Frame.Param1 = Frame.Param2 = 0;
        Frame.Data = std::move(FBody);
        FBody = QByteArray();
        FBodySize = -1;
        // This shares the block with the frame handed out instead of copying it. While the
        // receiver keeps its reference, FSpare is not detached and the block is not reused.
        if (FKeepBlocks)
            FSpare = Frame.Data;
        return TStatus::Frame;
    }
    const std::int64_t left = FBuffer.size() - FPosition;
    if (left < 4)
        return TStatus::NeedMore;
    const char *head = FBuffer.constData() + FPosition;
    // The position can be any byte offset after a data frame of odd length; qFromLittleEndian
    // reads from unaligned memory too.
    const std::int32_t id = qFromLittleEndian<std::int32_t>(head);
    // The range is tested on the raw number, before it is used as a TMessage.
    if (id < 0 || id >= MessageCount || TMessage(id) == TMessage::Set)
        return fail(QStringLiteral("Unknown message %1 on the helper link.").arg(id));
    const TMessage message = TMessage(id);
    if (!IsDataMessage(message)) {
        if (left < PlainSize)
            return TStatus::NeedMore;
        Frame.Message = message;
        Frame.Param1 = qFromLittleEndian<std::int64_t>(head + 4);
        Frame.Param2 = qFromLittleEndian<std::int64_t>(head + 12);
        Frame.Data.clear();
        FPosition += PlainSize;
        return TStatus::Frame;
    }
    if (left < DataHead)
        return TStatus::NeedMore;
    // Held in 64 bits so that sizes from 2 GiB up stay positive in the comparisons below.
    const std::int64_t size = qFromLittleEndian<std::uint32_t>(head + 4);
    // Refused from the head alone, before any block is reserved for the data.
    if (size > FMaxSize)
        return fail(QStringLiteral("A frame of %1 bytes exceeds the transfer limit of %2 bytes.")
                        .arg(size)
                        .arg(FMaxSize));
    // A frame of up to LargeData bytes simply stays in FBuffer, and its head is parsed again at
    // the next call. FPosition has not moved, so nothing is lost.
    if (left - DataHead < size) {
        // Collect the rest of a large frame in its own block as its bytes arrive.
        if (size > LargeData) {
            FBodyMessage = message;
            FBodySize = size;
            const std::int64_t arrived = left - DataHead;
            // With no data yet, a 1 MiB frame reserves its full size and a 100 MiB frame only 4
            // MiB, so the announced size alone cannot cause a huge allocation.
            const qsizetype reserve
                = qsizetype(std::min<std::int64_t>(size, 2 * arrived + LinkBodyStep));
            // The block of an earlier frame, once nobody else holds it, serves again.
            if (FSpare.isDetached() && FSpare.capacity() >= reserve) {
                FBody = std::move(FSpare);
                // resize(0) keeps the allocation, which is the point of the reuse; clear() would
                // give it up.
                FBody.resize(0);
            } else {
                FBody.clear();
                FBody.reserve(reserve);
            }
            FSpare = QByteArray();
            // The head pointer leads into FBuffer, so the copy has to come before the clear. The
            // frame is incomplete, so every byte after its head belongs to it and the clear loses
            // nothing.
            FBody.append(head + DataHead, qsizetype(arrived));
            FBuffer.clear();
            FPosition = 0;
        }
        return TStatus::NeedMore;
    }
    Frame.Message = message;
    Frame.Param1 = Frame.Param2 = 0;
    // A deep copy, so the frame stays valid when FBuffer is later moved or cleared.
    Frame.Data = QByteArray(head + DataHead, qsizetype(size));
    FPosition += DataHead + size;
    if (FPosition == FBuffer.size()) {
        FBuffer.clear();
        FPosition = 0;
    }
    return TStatus::Frame;
}

std::int64_t LinkMaxFrameData()
{
    const std::int64_t limit = NetworkMaxTransferSize();
    return limit > 0xFFFFFFFFll ? 0xFFFFFFFFll : limit;
}

TLink::TLink(int Socket, std::int64_t MaxSize)
    : FSocket(Socket)
    , FMaxSize(MaxSize)
    , FFrames(MaxSize)
{
    // Files travel in single frames: large socket buffers keep the two ends from waiting on
    // each other for every few kilobytes.
    const int buffer = int(LinkBodyStep);
    ::setsockopt(FSocket, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    // Non-blocking, so neither waking the reader nor draining the counter can stall. If it cannot
    // be made, FWake stays -1 and run polls the socket alone.
    FWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TLink::~TLink()
{
    // Close gets the reader thread out of its wait so that the join can finish. The descriptors
    // are closed only after that, because their numbers could be reused while the thread still
    // polls them.
    Close();
    if (FReader.joinable()) {
        // A handler running on the reader thread may destroy the link, and a thread cannot join
        // itself.
        if (FReader.get_id() == std::this_thread::get_id())
            FReader.detach();
        else
            FReader.join();
    }
    ::close(FSocket);
    if (FWake >= 0)
        ::close(FWake);
}

void TLink::Start(TFrameEvent OnFrame, TClosedEvent OnClosed)
{
    // Both handlers are in place before the thread starts, so it can use them without a lock.
    FOnFrame = std::move(OnFrame);
    FOnClosed = std::move(OnClosed);
    FReader = std::thread([this] { run(); });
}

namespace {

void writeDataHead(char *Head, TMessage Message, std::uint64_t Size)
{
    if (Size > 0xFFFFFFFFull)
        throw std::length_error("frame data above 4 GiB");
    const auto id = qToLittleEndian(std::int32_t(Message));
    const auto size = qToLittleEndian(std::uint32_t(Size));
    std::memcpy(Head, &id, 4);
    std::memcpy(Head + 4, &size, 4);
}

} // namespace

// Only the fields of the message's layout travel: Data of a plain message and the parameters of a
// data message are ignored.
bool TLink::Send(const TFrame &Frame)
{
    if (IsDataMessage(Frame.Message))
        return SendPieces(Frame.Message, {Frame.Data});
    char head[PlainSize];
    const auto id = qToLittleEndian(std::int32_t(Frame.Message));
    const auto p1 = qToLittleEndian(Frame.Param1);
    const auto p2 = qToLittleEndian(Frame.Param2);
    std::memcpy(head, &id, 4);
    std::memcpy(head + 4, &p1, 8);
    std::memcpy(head + 12, &p2, 8);
    std::vector<iovec> parts{{head, PlainSize}};
    std::lock_guard lock(FSendLock);
    return sendParts(parts);
}

// The sizes are summed first because the head goes ahead of the data. Pieces of 2, 0 and 3 bytes
// announce 5 and leave as three parts: the head, 2 and 3 bytes.
bool TLink::SendPieces(TMessage Message, const QByteArrayList &Pieces)
{
    // The head apart, so that the data blocks go out without a copy.
    std::uint64_t size = 0;
    for (const QByteArray &piece : Pieces)
        size += std::uint64_t(piece.size());
    char head[DataHead];
    writeDataHead(head, Message, size);
    std::vector<iovec> parts;
    parts.reserve(std::size_t(Pieces.size()) + 1);
    parts.push_back({head, DataHead});
    for (const QByteArray &piece : Pieces)
        if (!piece.isEmpty())
            parts.push_back({const_cast<char *>(piece.constData()), std::size_t(piece.size())});
    // Held for the whole frame: sendParts may need several calls, and another thread's frame must
    // not land between them.
    std::lock_guard lock(FSendLock);
    return sendParts(parts);
}

// Uses up Parts: entries are advanced in place as bytes leave, so the caller cannot send the same
// vector again.
bool TLink::sendParts(std::vector<iovec> &Parts)
{
    if (FClosed)
        return false;
    // Head and data leave in as few calls as the system takes.
    iovec *next = Parts.data();
    std::size_t left = Parts.size();
    while (left > 0) {
        msghdr message{};
        message.msg_iov = next;
        // sendmsg refuses more than IOV_MAX entries, so longer lists go out in several rounds.
        message.msg_iovlen = std::min<std::size_t>(left, IOV_MAX);
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
        // end the process by default.
        ssize_t sent = ::sendmsg(FSocket, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A call may take only part of the bytes. With parts of 8, 100 and 50 and 60 sent, the
        // first is skipped, the second moves on by 52 with 48 left, and the loop sends the rest.
        while (left > 0 && std::size_t(sent) >= next->iov_len) {
            sent -= ssize_t(next->iov_len);
            ++next;
            --left;
        }
        if (left > 0) {
            next->iov_base = static_cast<char *>(next->iov_base) + sent;
            next->iov_len -= std::size_t(sent);
        }
    }
    return true;
}

// Only shuts the socket down, which wakes a blocked reader; the descriptor stays valid until the
// destructor. The exchange makes repeated calls harmless.
void TLink::Close()
{
    if (!FClosed.exchange(true))
        ::shutdown(FSocket, SHUT_RDWR);
    // A reader thread waiting for a borrower reads the end itself.
    {
        // The empty locked section closes a gap: the reader may have tested FClosed just before it
        // was set and not be asleep yet. Taking the lock waits until it sleeps, so the notify
        // reaches it.
        std::lock_guard lock(FBorrowLock);
    }
    FBorrowCond.notify_all();
}

namespace {

constexpr std::size_t ReceiveBufferSize = 1024 * 1024;

} // namespace

void TLink::Attach(TFrameEvent OnFrame, TClosedEvent OnClosed)
{
    FOnFrame = std::move(OnFrame);
    FOnClosed = std::move(OnClosed);
}

bool TLink::ReadAvailable()
{
    // Keeps the end from being reported a second time.
    if (FEnded)
        return false;
    // A bounded number of receives, so that a peer that keeps sending does not hold the
    // owner's thread: what is left makes the socket readable again.
    for (int i = 0; i < 64; ++i) {
        const TReceived received = receive(MSG_DONTWAIT);
        if (received == TReceived::Ended) {
            ended();
            return false;
        }
        if (received == TReceived::Waiting)
            break;
    }
    return true;
}

// Gives way to borrowers, takes FReadLock, waits for bytes and receives once per round. Handlers
// run with FReadLock held, so they must not call ReadUntil on the same link; Send and Close use
// other locks.
void TLink::run()
{
    for (;;) {
        {
            std::unique_lock borrow(FBorrowLock);
            FBorrowCond.wait(borrow, [this] { return FBorrowers == 0 || FClosed; });
        }
        std::unique_lock read(FReadLock);
        // A ReadUntil caller has met the end and already reported it.
        if (FEnded)
            return;
        // Waits for bytes, or for a caller of ReadUntil that wants the socket.
        pollfd wait[2] = { { FSocket, POLLIN, 0 }, { FWake, POLLIN, 0 } };
        // A borrower may have announced itself between the wait above and taking FReadLock; going
        // round again releases the lock to it.
        if (FBorrowers > 0 && !FClosed)
            continue;
        const int ready = ::poll(wait, FWake >= 0 ? 2 : 1, -1);
        if (FWake >= 0 && (wait[1].revents & POLLIN)) {
            // Reading resets the counter to 0; otherwise every later poll would return at once.
            std::uint64_t count = 0;
            const ssize_t drained = ::read(FWake, &count, sizeof count);
            static_cast<void>(drained);
        }
        if (ready < 0 || (FBorrowers > 0 && !FClosed) || wait[0].revents == 0)
            continue;
        // Must not block, because a recv waiting here would hold FReadLock out of reach of FWake.
        if (receive(MSG_DONTWAIT) == TReceived::Ended) {
            ended();
            return;
        }
    }
}

void TLink::ReadUntil(const std::function<bool()> &Done,
    std::chrono::steady_clock::time_point Deadline, const std::function<void()> &Idle, int IdleMs)
{
    {
        std::lock_guard borrow(FBorrowLock);
        // Counted before the wake-up is written, so the woken reader sees a borrower and stays off
        // the socket.
        ++FBorrowers;
    }
    // The reader thread gets the socket back also when Idle or Done throws.
    struct TGiveBack
    {
        // Declared outside the block that holds FReadLock, so the lock is already released when
        // the reader is told to go on.
        TLink *Link;
        ~TGiveBack()
        {
            {
                std::lock_guard borrow(Link->FBorrowLock);
                --Link->FBorrowers;
            }
            Link->FBorrowCond.notify_all();
        }
    } giveBack { this };
    if (FWake >= 0) {
        // A counter that cannot take more is already set: the reader wakes either way.
        const std::uint64_t one = 1;
        const ssize_t woken = ::write(FWake, &one, sizeof one);
        static_cast<void>(woken);
    }
    {
        std::unique_lock read(FReadLock);
        // Idle runs first at once.
        auto idled = std::chrono::steady_clock::now() - std::chrono::milliseconds(IdleMs);
        // Done runs with FReadLock held, before each wait, and therefore sees the effects of
        // frames just handed out.
        while (!FEnded && !Done()) {
            auto now = std::chrono::steady_clock::now();
            if (now >= Deadline)
                break;
            if (Idle && now - idled >= std::chrono::milliseconds(IdleMs)) {
                // Idle runs unlocked, so another ReadUntil caller may read meanwhile. The end,
                // Done and the deadline are therefore tested again afterwards.
                read.unlock();
                Idle();
                read.lock();
                idled = now = std::chrono::steady_clock::now();
                if (FEnded || Done() || now >= Deadline)
                    break;
            }
            // Rounded up: with 0.4 ms left, truncation would give a timeout of 0 and a busy loop
            // until the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - now).count();
            pollfd wait { FSocket, POLLIN, 0 };
            // The wait is also capped, at IdleMs or else one second, so that Done is asked again
            // even when no bytes arrive.
            const int ready
                = ::poll(&wait, 1, int(std::min<std::int64_t>(left, Idle ? IdleMs : 1000)));
            if (ready > 0 && receive(MSG_DONTWAIT) == TReceived::Ended) {
                ended();
                break;
            }
        }
    }
}

// FReason must be set before this. FEnded goes up before the handler runs, and callers stop
// reading afterwards, which keeps the report to one.
void TLink::ended()
{
    FEnded = true;
    Close();
    if (FOnClosed)
        FOnClosed(FReason);
}

TLink::TReceived TLink::receive(int Flags)
{
    if (!FBuffer)
        FBuffer.reset(new char[ReceiveBufferSize]);
    // A large frame's data goes from the socket straight into its block. Between frames only
    // the next head is read, so that none of a large frame's data lands in the buffer and has
    // to be moved; what follows a small frame's head is read in bulk.
    std::size_t room = 0;
    char *body = FFrames.BodyRoom(room);
    // A 20-byte plain frame thus takes two receives: 8 bytes first, then the other 12 along with
    // whatever follows, up to the buffer's size.
    const std::size_t want = FFrames.Pending() == 0 ? std::size_t(DataHead) : ReceiveBufferSize;
    const ssize_t got
        = body ? ::recv(FSocket, body, room, Flags) : ::recv(FSocket, FBuffer.get(), want, Flags);
    // Saved at once, since BodyWritten may change errno.
    const int error = errno;
    // Also needed after a failed receive, to take the unused room off the body again.
    if (body)
        FFrames.BodyWritten(got > 0 ? std::size_t(got) : 0);
    if (got < 0 && error == EINTR)
        return TReceived::More;
    if (got < 0 && (error == EAGAIN || error == EWOULDBLOCK) && (Flags & MSG_DONTWAIT) && !FClosed)
        return TReceived::Waiting;
    // The requested size is never 0 here, so a result of 0 means the stream has ended.
    if (got <= 0) {
        FReason = FClosed ? QStringLiteral("The helper link was closed.")
                          : QStringLiteral("The peer closed the helper link.");
        return TReceived::Ended;
    }
    if (!body)
        FFrames.Feed(FBuffer.get(), std::size_t(got));
    TFrame frame;
    TFrameReader::TStatus status;
    // Hands out everything complete before the next receive, so frames ahead of a broken one are
    // still delivered.
    while ((status = FFrames.Next(frame)) == TFrameReader::TStatus::Frame) {
        if (FOnFrame)
            FOnFrame(std::move(frame));
        frame = TFrame();
    }
    if (status == TFrameReader::TStatus::Error) {
        FReason = FFrames.Error();
        return TReceived::Ended;
    }
    return TReceived::More;
}

std::unique_ptr<TLinkServer> TLinkServer::Create(QString &Error)
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QDir(base).exists())
        base = QDir::tempPath();
    // mkdtemp replaces the six X in place. The length stays the same, so the fit tested with the
    // pattern holds for the final name.
    QByteArray pattern = QFile::encodeName(base + QStringLiteral("/pomlink-XXXXXX"));
    // The socket's name must fit beside the folder before anything is made.
    sockaddr_un address;
    if (!fillAddress(QFile::decodeName(pattern) + QStringLiteral("/link"), address, Error))
        return nullptr;
    if (!::mkdtemp(pattern.data())) {
        Error = systemError("Cannot make the helper link's folder");
        return nullptr;
    }
    std::unique_ptr<TLinkServer> server(new TLinkServer);
    // Recorded right away, so that the destructor removes the folder if a later step fails.
    server->FFolder = QFile::decodeName(pattern);
    ::chmod(pattern.constData(), 0700);
    server->FSocketPath = server->FFolder + QStringLiteral("/link");
    fillAddress(server->FSocketPath, address, Error);
    server->FSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server->FSocket < 0 || ::bind(server->FSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(server->FSocket, 4) != 0) {
        // The text is built before the return destroys the server, whose cleanup calls could
        // change errno.
        Error = systemError("Cannot listen on the helper link");
        return nullptr;
    }
    return server;
}

TLinkServer::~TLinkServer()
{
    if (FSocket >= 0)
        ::close(FSocket);
    // The socket file goes first because rmdir only removes an empty folder.
    if (!FSocketPath.isEmpty())
        ::unlink(QFile::encodeName(FSocketPath).constData());
    if (!FFolder.isEmpty())
        ::rmdir(QFile::encodeName(FFolder).constData());
}

int TLinkServer::Accept(pid_t Pid, std::int64_t TimeoutMs, const TRefusedEvent &OnRefused,
                        const std::function<bool()> &Abort)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (FSocket >= 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || (Abort && Abort()))
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        pollfd wait{FSocket, POLLIN, 0};
        // Waits in slices of at most 50 ms so that Abort and the deadline are looked at regularly.
        const int ready = ::poll(&wait, 1, int(std::min<std::int64_t>(left, 50)));
        if (ready <= 0)
            continue;
        const int peer = ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            continue;
        // If the credentials cannot be read, these stay 0 and the peer is refused and reported
        // with them.
        uid_t uid = 0;
        pid_t pid = 0;
        if (LinkPeerCredentials(peer, uid, pid) && uid == ::getuid() && pid == Pid) {
            // One connection only: nobody else gets in afterwards.
            ::close(FSocket);
            // Keeps the destructor from closing the descriptor twice and makes a later Accept
            // return -1 at once. The returned socket belongs to the caller.
            FSocket = -1;
            return peer;
        }
        ::close(peer);
        if (OnRefused)
            OnRefused(QStringLiteral("Refused a connection to the helper link from process %1 of user %2.")
                          .arg(pid)
                          .arg(uid));
    }
    return -1;
}

int ConnectToLinkServer(const QString &Path, QString &Error)
{
    sockaddr_un address;
    if (!fillAddress(Path, address, Error))
        return -1;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        Error = systemError("Cannot make a socket");
        return -1;
    }
    if (::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        Error = systemError("Cannot connect to the helper link");
        ::close(socket);
        return -1;
    }
    uid_t uid = 0;
    pid_t pid = 0;
    // If the parent has already exited, getppid names the process that adopted this one, and the
    // connection is refused.
    if (!LinkPeerCredentials(socket, uid, pid) || uid != ::getuid() || pid != ::getppid()) {
        Error = QStringLiteral("Refused the helper link's server: process %1 of user %2 is not this program's parent.")
                    .arg(pid)
                    .arg(uid);
        ::close(socket);
        return -1;
    }
    return socket;
}

// Fills Uid and Pid only on success, from what the kernel recorded for the connection, not from
// anything the peer sent.
bool LinkPeerCredentials(int Socket, uid_t &Uid, pid_t &Pid)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(Socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    Uid = credentials.uid;
    Pid = credentials.pid;
    return true;
}

} // namespace synchronisation::apple::helper
