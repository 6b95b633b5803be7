/*
 * Plays the app's end of the connection with blocking sockets and a time-out on reads. Outgoing
 * data is framed into one byte array and written by Send. Incoming data passes through one buffer:
 * Fill appends what the socket has to FPending, Read hands out bytes from FPendingPos on, and
 * ReadMessage and ReadTransfer build on Read. Bytes that arrive beyond what a call asked for
 * therefore wait for the next call. Connect has to succeed before anything is sent or read.
 */
#include "FakeAppPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace nettest {

namespace {
// The steady clock keeps deadlines right when the system time is changed.
std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

FakeAppPeer::~FakeAppPeer()
{
    Close();
}

bool FakeAppPeer::Connect(std::uint16_t Port, int TimeoutMs)
{
    const std::int64_t deadline = nowMs() + TimeoutMs;
    for (;;) {
        // Each try needs a new socket, because the state of a socket after a failed connect is not
        // specified.
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(Port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(FFd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return true;
        Close();
        // Tested after the attempt, so even a TimeoutMs of 0 gives one try.
        if (nowMs() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void FakeAppPeer::Close()
{
    if (FFd >= 0)
        ::close(FFd);
    // Makes a second Close, such as the one in the destructor, do nothing and lets IsOpen answer
    // false.
    FFd = -1;
}

// Call it after Connect, which creates the socket the option is set on.
void FakeAppPeer::ShrinkReceiveBuffer()
{
    const int size = 4096;
    ::setsockopt(FFd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

bool FakeAppPeer::Send(const QByteArray &Bytes)
{
    qsizetype sent = 0;
    // send may accept only part of the bytes, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a connection closed by the other side into a false result instead of a
    // SIGPIPE that would end the test process.
    while (sent < Bytes.size()) {
        const ssize_t n
            = ::send(FFd, Bytes.constData() + sent, size_t(Bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

QByteArray FakeAppPeer::Int32Bytes(std::int32_t Value)
{
    // Shifting the unsigned value gives the same byte order on any host: 10000 is 0x2710 and
    // becomes 10 27 00 00.
    const auto bits = std::uint32_t(Value);
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((bits >> shift) & 0xFF));
    return bytes;
}

// Sends the bit pattern of the float, not a rounded integer: 2015.0f is 0x44FBE000 and becomes 00
// E0 FB 44.
QByteArray FakeAppPeer::SingleBytes(float Value)
{
    std::int32_t bits;
    std::memcpy(&bits, &Value, 4);
    return Int32Bytes(bits);
}

// Bytes must hold at least 4 bytes. Reading them as unsigned char avoids sign extension, and the
// cast keeps the top byte from being shifted into the sign bit of an int.
std::int32_t FakeAppPeer::Int32Of(const QByteArray &Bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(Bytes.constData());
    return std::int32_t(b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24);
}

bool FakeAppPeer::SendVersion(float Version)
{
    return Send(SingleBytes(Version));
}

QByteArray FakeAppPeer::TransferWire(
    std::uint8_t BeginCommand, std::uint8_t ChunkCommand, const QByteArray &Payload)
{
    QByteArray wire;
    // Room for the 5 bytes of the begin message, the payload and one command byte per chunk. 25000
    // bytes go out as chunks of 10000, 10000 and 5000, in all 25008 bytes. An empty payload yields
    // the begin message alone.
    wire.reserve(Payload.size() + Payload.size() / 10000 + 6);
    wire.append(char(BeginCommand));
    wire.append(Int32Bytes(std::int32_t(Payload.size())));
    for (qsizetype done = 0; done < Payload.size(); done += 10000) {
        wire.append(char(ChunkCommand));
        wire.append(Payload.constData() + done, std::min<qsizetype>(10000, Payload.size() - done));
    }
    return wire;
}

bool FakeAppPeer::SendTransfer(
    std::uint8_t BeginCommand, std::uint8_t ChunkCommand, const QByteArray &Payload)
{
    return Send(TransferWire(BeginCommand, ChunkCommand, Payload));
}

bool FakeAppPeer::Fill(std::int64_t Deadline)
{
    for (;;) {
        const std::int64_t left = Deadline - nowMs();
        if (left <= 0)
            return false;
        pollfd fd { FFd, POLLIN, 0 };
        // A time-out or an interrupted poll goes back to the deadline check, which decides when to
        // give up.
        if (::poll(&fd, 1, int(left)) <= 0)
            continue;
        char buffer[65536];
        const ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // Drops the bytes already handed out, so the buffer does not grow over a long transfer.
        FPending = FPending.mid(FPendingPos);
        FPendingPos = 0;
        FPending.append(buffer, n);
        return true;
    }
}

QByteArray FakeAppPeer::Read(int Count, int TimeoutMs)
{
    QByteArray bytes;
    // One deadline covers the whole read, however many pieces it takes. Bytes already buffered are
    // used without looking at the clock.
    const std::int64_t deadline = nowMs() + TimeoutMs;
    while (bytes.size() < Count) {
        if (FPendingPos < FPending.size()) {
            const qsizetype take
                = std::min<qsizetype>(Count - bytes.size(), FPending.size() - FPendingPos);
            bytes.append(FPending.constData() + FPendingPos, take);
            FPendingPos += take;
            continue;
        }
        if (!Fill(deadline))
            break;
    }
    return bytes;
}

bool FakeAppPeer::ReadMessage(PeerMessage &Message, int TimeoutMs)
{
    const QByteArray command = Read(1, TimeoutMs);
    if (command.size() != 1)
        return false;
    Message.Command = std::uint8_t(command[0]);
    int payload = 0;
    switch (Message.Command) {
    case 3:
    case 4:
    case 9:
    case 22:
    case 23:
    case 24: // begin: size
    case 5:
    case 25: // integer
    case 8:
    case 28: // version
        payload = 4;
        break;
    default:
        // Chunk commands land here too: their length follows from the size in the begin message,
        // so ReadTransfer reads them itself.
        payload = 0;
    }
    Message.Payload = Read(payload, TimeoutMs);
    return Message.Payload.size() == payload;
}

bool FakeAppPeer::ReadUntilClosed(QByteArray &Rest, int TimeoutMs)
{
    const std::int64_t deadline = nowMs() + TimeoutMs;
    for (;;) {
        Rest.append(FPending.mid(FPendingPos));
        FPending.clear();
        FPendingPos = 0;
        // Fill fails both at the end of the connection and at the deadline; the clock tells the
        // two apart. Rest is appended to, not cleared.
        if (!Fill(deadline))
            return nowMs() < deadline;
    }
}

bool FakeAppPeer::ReadTransfer(QByteArray &Payload, std::vector<int> *ChunkSizes, int TimeoutMs)
{
    PeerMessage begin;
    if (!ReadMessage(begin, TimeoutMs) || begin.Payload.size() != 4)
        return false;
    const std::int32_t size = Int32Of(begin.Payload);
    Payload.clear();
    Payload.reserve(std::max(0, size));
    while (Payload.size() < size) {
        const QByteArray command = Read(1, TimeoutMs);
        // Both chunk commands are accepted, whichever numbering the library uses.
        if (command.size() != 1 || (command[0] != 1 && command[0] != 20))
            return false;
        // The chunk length is not on the wire, so it is worked out from what is left: with 25000
        // announced, the third chunk must have 5000 bytes. The time-out applies to each read, not
        // to the whole transfer.
        const int n = int(std::min<qsizetype>(size - Payload.size(), 10000));
        const QByteArray chunk = Read(n, TimeoutMs);
        if (chunk.size() != n)
            return false;
        if (ChunkSizes)
            ChunkSizes->push_back(n);
        Payload.append(chunk);
    }
    return true;
}

} // namespace nettest
