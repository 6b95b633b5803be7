/*
 * Wraps the POSIX calls the transport needs: one owner per descriptor, a poll with a deadline and
 * a wake-up, and conversions between addresses, ports or error numbers and text. Since Create
 * makes sockets non-blocking, a caller waits for readiness with WaitFor and then makes its call.
 * Failures come back as values, not exceptions, and -1 marks a socket object that owns nothing.
 */
#include "sync/network/NetSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace synchronisation {

NetSocket &NetSocket::operator=(NetSocket &&Other) noexcept
{
    if (this != &Other) {
        Close();
        FFd = Other.Release();
    }
    return *this;
}

NetSocket NetSocket::Create(int Type)
{
    return NetSocket(::socket(AF_INET, Type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

void NetSocket::Close()
{
    if (FFd >= 0) {
        ::close(FFd);
        // Clearing the field keeps the destructor from closing a number the system may have given
        // out again.
        FFd = -1;
    }
}

int NetSocket::Release()
{
    const int fd = FFd;
    FFd = -1;
    return fd;
}

bool NetSocket::SetOption(int Level, int Name, int Value)
{
    return ::setsockopt(FFd, Level, Name, &Value, sizeof Value) == 0;
}

std::int64_t MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

WaitResult WaitFor(int Fd, short Events, int WakeFd, std::int64_t TimeoutMs)
{
    // The deadline is absolute, so a wait resumed after a signal doesn't start its full time
    // again.
    const std::int64_t deadline = TimeoutMs < 0 ? -1 : MonotonicMs() + TimeoutMs;
    pollfd fds[2] = { { Fd, Events, 0 }, { WakeFd, POLLIN, 0 } };
    const nfds_t count = WakeFd >= 0 ? 2 : 1;
    for (;;) {
        int wait = -1;
        // poll takes an int, so long waits run in slices of at most 1 << 30 ms, about 12 days, and
        // the loop goes on until the deadline.
        if (deadline >= 0)
            wait = int(std::clamp<std::int64_t>(deadline - MonotonicMs(), 0, 1 << 30));
        const int ready = ::poll(fds, count, wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return WaitResult::Failed;
        }
        // A wake-up wins over a ready socket, so steady traffic can't hold off a stop request.
        if (count == 2 && (fds[1].revents & POLLIN))
            return WaitResult::Woken;
        // poll also sets POLLERR, POLLHUP and POLLNVAL unasked, so Ready can mean an error and not
        // only data or room to send.
        if (fds[0].revents != 0)
            return WaitResult::Ready;
        if (ready == 0 && (deadline < 0 || MonotonicMs() >= deadline))
            return WaitResult::Timeout;
    }
}

bool MakeIPv4Address(const QString &Ip, std::uint16_t Port, sockaddr_in &Address)
{
    std::memset(&Address, 0, sizeof Address);
    Address.sin_family = AF_INET;
    Address.sin_port = htons(Port);
    const QByteArray text = Ip.trimmed().toLatin1();
    return ::inet_pton(AF_INET, text.constData(), &Address.sin_addr) == 1;
}

bool ParsePort(const QString &Text, std::uint16_t &Port, bool AllowZero)
{
    bool ok = false;
    const uint value = Text.trimmed().toUInt(&ok);
    if (!ok || value > 65535 || (value == 0 && !AllowZero))
        return false;
    Port = std::uint16_t(value);
    return true;
}

QString IPv4Text(const sockaddr_in &Address)
{
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &Address.sin_addr, text, sizeof text))
        return QString();
    return QString::fromLatin1(text);
}

QString SocketErrorText(int Code)
{
    char buffer[256] = {};
    // The GNU form returns the text, which need not be the buffer.
    const char *text = ::strerror_r(Code, buffer, sizeof buffer);
    return QStringLiteral("Socket-Fehler %1: %2").arg(Code).arg(QString::fromLocal8Bit(text));
}

} // namespace synchronisation
