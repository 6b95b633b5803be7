#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <sys/types.h>
#include <sys/uio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The link between the library and its Apple helper program: the library listens on a
// Unix-domain stream socket in a private folder, the helper connects, and both ends exchange
// the link's messages as frames. A frame is the Int32 message id, then for a plain message its
// two Int64 parameters, for a data message a UInt32 size and that many bytes (little-endian).
// Each end accepts only a peer of its own user: the library the process it started, the helper
// only the process that started it.
namespace synchronisation::apple::helper {

// The messages of the link, in the order of their names' table.
enum class TMessage : std::int32_t { Con = 0, End = 1, Hnd = 2, Log = 3, Get = 4, Set = 5 };
inline constexpr std::int32_t MessageCount = 6;
inline constexpr const char *MessageNames[MessageCount]
    = {"ZOK_MESSAGE_APPLE_CON", "ZOK_MESSAGE_APPLE_END", "ZOK_MESSAGE_APPLE_HND",
       "ZOK_MESSAGE_APPLE_LOG", "ZOK_MESSAGE_APPLE_GET", "ZOK_MESSAGE_APPLE_SET"};

// GET, CON and LOG carry bytes; HND and END two parameters; SET never travels.
bool IsDataMessage(TMessage Message);

struct TFrame
{
    TMessage Message = TMessage::End;
    std::int64_t Param1 = 0;
    std::int64_t Param2 = 0;
    QByteArray Data;
};

// The frame's bytes. Data above 4 GiB - 1 raises std::length_error.
QByteArray EncodeFrame(const TFrame &Frame);

// A frame's data block is given room this far ahead of the bytes that arrived (or as far as
// they reach, whichever is more): the socket's buffers hold as much, so a file of a few
// megabytes is received into one block that is never moved.
inline constexpr std::int64_t LinkBodyStep = 4 * 1024 * 1024;

// Cuts received bytes into frames. The buffer only ever holds bytes that arrived, so an
// announced size costs nothing until its bytes are there; a size above MaxSize, an unknown
// message id and SET end the stream with an error.
class TFrameReader
{
public:
    enum class TStatus { NeedMore, Frame, Error };

    explicit TFrameReader(std::int64_t MaxSize);

    void Feed(const char *Data, std::size_t Size);
    // The next complete frame out of the fed bytes; after Error every call gives Error.
    TStatus Next(TFrame &Frame);
    const QString &Error() const { return FError; }
    // Bytes fed and not yet taken as frames.
    std::int64_t Pending() const { return FBuffer.size() - FPosition + FBody.size(); }
    // While a large frame's data is arriving: room for its next bytes, to be received
    // straight into it (Room is set to the byte count that may be written); null otherwise.
    // The room grows with what arrived, by at most LinkBodyStep ahead of it, never to a larger
    // announced size at once. Written tells how many of those bytes arrived, before anything
    // else is called.
    char *BodyRoom(std::size_t &Room);
    void BodyWritten(std::size_t Count);
    // Keeps the block of the last large frame handed out and takes it for the next one once
    // the frame's holder let go of it (a process that moves files of one size all the time).
    void KeepBlocks(bool Value) { FKeepBlocks = Value; }

private:
    TStatus fail(const QString &Text);

    std::int64_t FMaxSize;
    QByteArray FBuffer;
    std::int64_t FPosition = 0;
    // The data of a frame whose head was read, collected straight from Feed; FBodySize is -1
    // while none is open.
    QByteArray FBody;
    std::int64_t FBodySize = -1;
    // Where BodyRoom's room starts in FBody until BodyWritten; -1 outside.
    qsizetype FRoomAt = -1;
    TMessage FBodyMessage = TMessage::End;
    QString FError;
    bool FKeepBlocks = false;
    QByteArray FSpare;
};

// The largest data block a frame may carry: the network's transfer limit, capped at the
// frame's UInt32 size.
std::int64_t LinkMaxFrameData();

// One connected end. Its reader hands every frame to OnFrame and, once, the reason of the end
// to OnClosed (a peer that closed, a broken frame, Close). The reader is a thread of its own
// (Start), or the owner's thread calling ReadAvailable (Attach). Sends are serialised.
class TLink
{
public:
    using TFrameEvent = std::function<void(TFrame &&Frame)>;
    using TClosedEvent = std::function<void(const QString &Reason)>;

    // Takes over the connected socket.
    TLink(int Socket, std::int64_t MaxSize = LinkMaxFrameData());
    ~TLink();
    TLink(const TLink &) = delete;
    TLink &operator=(const TLink &) = delete;

    void Start(TFrameEvent OnFrame, TClosedEvent OnClosed);
    // Reading without a thread: the owner calls ReadAvailable whenever the socket is readable,
    // always on the same thread, and receives the events inside that call.
    void Attach(TFrameEvent OnFrame, TClosedEvent OnClosed);
    // See TFrameReader::KeepBlocks; before the reading starts.
    void KeepBlocks(bool Value) { FFrames.KeepBlocks(Value); }
    // Takes in what has arrived without waiting for more and hands out the frames it
    // completes; false once the link has ended (the end is reported then, once).
    bool ReadAvailable();
    // With a reader thread: the calling thread reads the link itself, in the reader's place,
    // until Done gives true, the link ends or Deadline passes; the reader thread waits
    // meanwhile. Frames and the end are reported as the reader reports them, in order, but on
    // the calling thread. Idle, when given, runs about every IdleMs while nothing arrives.
    void ReadUntil(const std::function<bool()> &Done,
        std::chrono::steady_clock::time_point Deadline, const std::function<void()> &Idle = {},
        int IdleMs = 2);
    // False once the link is closed or the peer is gone.
    bool Send(const TFrame &Frame);
    // A data message whose bytes are Pieces one after the other: the same frame as one Send
    // of the joined bytes, without joining them.
    bool SendPieces(TMessage Message, const QByteArrayList &Pieces);
    // Ends the link; the reader thread reports the end. Safe from any thread, also the reader.
    void Close();
    bool IsOpen() const { return !FClosed; }
    int Socket() const { return FSocket; }

private:
    enum class TReceived { More, Waiting, Ended };

    void run();
    // One receive from the socket (Flags as for recv) and the frames it completes.
    TReceived receive(int Flags);
    void ended();
    // Writes the parts in order, all of them unless the link ends; the caller holds FSendLock.
    bool sendParts(std::vector<iovec> &Parts);

    int FSocket;
    std::int64_t FMaxSize;
    std::mutex FSendLock;
    std::atomic<bool> FClosed = false;
    TFrameEvent FOnFrame;
    TClosedEvent FOnClosed;
    std::thread FReader;
    // Whoever reads the socket holds FReadLock: the reader thread, or a caller of ReadUntil,
    // which announces itself in FBorrowers and wakes the reader thread out of its wait with
    // FWake; the reader thread stays away until FBorrowers is back at 0.
    std::mutex FReadLock;
    std::mutex FBorrowLock;
    std::condition_variable FBorrowCond;
    std::atomic<int> FBorrowers = 0;
    int FWake = -1;
    // The reader's state, used by one thread at a time.
    TFrameReader FFrames;
    std::unique_ptr<char[]> FBuffer;
    QString FReason;
    bool FEnded = false;
};

// The library's listening end: a new folder of mode 0700 under $XDG_RUNTIME_DIR (else the
// temporary folder) holding the socket. Folder and socket go with the object.
class TLinkServer
{
public:
    using TRefusedEvent = std::function<void(const QString &Text)>;

    // None, with Error set, when the folder or socket cannot be made or the path does not fit.
    static std::unique_ptr<TLinkServer> Create(QString &Error);
    ~TLinkServer();
    TLinkServer(const TLinkServer &) = delete;
    TLinkServer &operator=(const TLinkServer &) = delete;

    const QString &SocketPath() const { return FSocketPath; }
    const QString &Folder() const { return FFolder; }
    // The socket of the first peer of this user whose pid is Pid, within TimeoutMs; -1 after
    // the limit, or once Abort gives true (checked about every 50 ms). Every other peer is
    // closed and reported to OnRefused. After the one accepted peer the server listens no more.
    int Accept(pid_t Pid, std::int64_t TimeoutMs, const TRefusedEvent &OnRefused,
               const std::function<bool()> &Abort = {});

private:
    TLinkServer() = default;

    int FSocket = -1;
    QString FFolder;
    QString FSocketPath;
};

// The helper's end: connects to Path and keeps the socket only when the server runs as this
// user with the pid of this process's parent. -1 with Error set otherwise.
int ConnectToLinkServer(const QString &Path, QString &Error);

// The user and process of the socket's peer; false when the system does not tell.
bool LinkPeerCredentials(int Socket, uid_t &Uid, pid_t &Pid);

} // namespace synchronisation::apple::helper
