#pragma once

#include <QString>

#include <cstdint>

struct sockaddr_in;

// The thin layer over POSIX sockets that the UDP and TCP threads share: an owned descriptor,
// IPv4 address texts, waiting for readiness with a wake-up descriptor beside it, and the
// error texts the transport reports.
namespace synchronisation {

// An owned socket descriptor, closed on destruction. Sockets are created non-blocking and
// close-on-exec; the threads wait with WaitFor instead of blocking in a call.
class NetSocket
{
public:
    NetSocket() = default;
    explicit NetSocket(int Fd)
        : FFd(Fd)
    {
    }
    NetSocket(NetSocket &&Other) noexcept
        : FFd(Other.Release())
    {
    }
    NetSocket &operator=(NetSocket &&Other) noexcept;
    NetSocket(const NetSocket &) = delete;
    NetSocket &operator=(const NetSocket &) = delete;
    ~NetSocket() { Close(); }

    // A new socket of the kind (SOCK_STREAM, SOCK_DGRAM); invalid with errno set on failure.
    static NetSocket Create(int Type);

    int Fd() const { return FFd; }
    bool IsValid() const { return FFd >= 0; }
    void Close();
    int Release();

    // Sets an integer socket option; false with errno set on failure.
    bool SetOption(int Level, int Name, int Value);

private:
    int FFd = -1;
};

enum class WaitResult { Ready, Timeout, Woken, Failed };

// Waits until Fd has one of Events (POLLIN, POLLOUT) or WakeFd (when not -1) becomes readable,
// at most TimeoutMs milliseconds (negative: no limit). Interrupted waits go on.
WaitResult WaitFor(int Fd, short Events, int WakeFd, std::int64_t TimeoutMs);

// Milliseconds of a monotonic clock.
std::int64_t MonotonicMs();

// "a.b.c.d" and a port into an address; false for anything else.
bool MakeIPv4Address(const QString &Ip, std::uint16_t Port, sockaddr_in &Address);
// A port text of 1 to 65535 (0 only with AllowZero); false for anything else.
bool ParsePort(const QString &Text, std::uint16_t &Port, bool AllowZero = false);
QString IPv4Text(const sockaddr_in &Address);

// The system's text for an error number.
QString SocketErrorText(int Code);

} // namespace synchronisation
