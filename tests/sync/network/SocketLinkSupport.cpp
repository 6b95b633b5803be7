/*
 * Gives the sync tests a fake app side, a log recorder and builders for the bytes an app sends.
 * Bytes pass from Write through a socket pair to ReadRaw, while commands and data from the library
 * never touch the socket: they are appended to lists under FLock, and tests get copies of those
 * lists. FChanged wakes WaitForSent when a data block is recorded. Log entries are collected in
 * the same locked way once LogScope has installed its recorder as the sink. ServeMainUntil
 * processes events while it waits, so work queued to the main thread can run in the meantime.
 */
#include "SocketLinkSupport.h"

#include "platform/rtl/Streams.h"
#include "sync/network/NetSocket.h"

#include <QCoreApplication>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace linktest {

SocketLink::SocketLink(float Version)
    : FVersion(Version)
{
    int fds[2];
    // If the pair cannot be created, both descriptors keep their initial -1, which the destructor
    // and CloseAppSide take as nothing to close.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
        FLibraryFd = fds[0];
        FAppFd = fds[1];
    }
}

SocketLink::~SocketLink()
{
    if (FLibraryFd >= 0)
        ::close(FLibraryFd);
    CloseAppSide();
}

void SocketLink::Write(const QByteArray &Bytes)
{
    qsizetype done = 0;
    // A stream socket may accept only part of the bytes, so the rest is sent from offset done.
    // MSG_NOSIGNAL turns a closed library end into an error return instead of a SIGPIPE that would
    // end the test process.
    while (done < Bytes.size()) {
        const ssize_t n
            = ::send(FAppFd, Bytes.constData() + done, size_t(Bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0)
            done += n;
    }
}

void SocketLink::CloseAppSide()
{
    if (FAppFd >= 0)
        ::close(FAppFd);
    // The destructor calls CloseAppSide again, so the reset keeps a descriptor from being closed
    // twice.
    FAppFd = -1;
}

bool SocketLink::ReadRaw(void *Buffer, std::int64_t Count, std::int64_t TimeoutMs)
{
    auto *target = static_cast<char *>(Buffer);
    // One deadline covers the whole Count. Bytes trickling in do not extend it, because each poll
    // gets only the time that is left.
    const std::int64_t deadline = synchronisation::MonotonicMs() + TimeoutMs;
    while (Count > 0) {
        pollfd p { FLibraryFd, POLLIN, 0 };
        const std::int64_t left = deadline - synchronisation::MonotonicMs();
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
            return false;
        const ssize_t n = ::recv(FLibraryFd, target, size_t(Count), 0);
        // Zero means the app side was closed. Bytes already copied to Buffer stay there, so after
        // false its content is partial.
        if (n <= 0)
            return false;
        target += n;
        Count -= n;
    }
    return true;
}

void SocketLink::SendCommand(std::uint8_t Command)
{
    std::lock_guard guard(FLock);
    FCommands.push_back(Command);
    FChanged.notify_all();
}

void SocketLink::SendData(platform::rtl::TStream &Data)
{
    // Rewinding records the whole stream wherever the caller had left its position.
    Data.SetPosition(0);
    QByteArray bytes(Data.Size(), Qt::Uninitialized);
    Data.ReadBuffer(bytes.data(), bytes.size());
    std::lock_guard guard(FLock);
    FSent.push_back(bytes);
    FChanged.notify_all();
}

void SocketLink::SetVersion(float Version)
{
    std::lock_guard guard(FLock);
    FVersions.push_back(Version);
}

void SocketLink::Stop()
{
    std::lock_guard guard(FLock);
    FStopped = true;
    FChanged.notify_all();
}

std::vector<std::uint8_t> SocketLink::Commands() const
{
    std::lock_guard guard(FLock);
    return FCommands;
}

std::vector<QByteArray> SocketLink::Sent() const
{
    std::lock_guard guard(FLock);
    return FSent;
}

std::vector<float> SocketLink::Versions() const
{
    std::lock_guard guard(FLock);
    return FVersions;
}

bool SocketLink::Stopped() const
{
    std::lock_guard guard(FLock);
    return FStopped;
}

bool SocketLink::WaitForSent(std::size_t Count, int TimeoutMs) const
{
    std::unique_lock lock(FLock);
    // The predicate is checked before sleeping, so blocks sent before this call count too.
    return FChanged.wait_for(
        lock, std::chrono::milliseconds(TimeoutMs), [&] { return FSent.size() >= Count; });
}

void LogRecorder::Log(
    synchronisation::TSyncLogLevel Level, const QString &Caption, const QString &Text)
{
    std::lock_guard guard(FLock);
    // Caption and Text are filled in by one arg call, so a percent sign with a digit inside the
    // caption is not taken for a placeholder.
    FLines << QStringLiteral("%1|%2|%3").arg(int(Level)).arg(Caption, Text);
}

void LogRecorder::LogEx(synchronisation::TSyncLogLevel Level, const QString &Caption,
    const std::exception &Ex, const QString &)
{
    // FLock is not recursive, so it is left to Log to take it. The extra text is not recorded.
    Log(Level, Caption, QString::fromUtf8(Ex.what()));
}

QStringList LogRecorder::Lines() const
{
    std::lock_guard guard(FLock);
    return FLines;
}

QStringList LogRecorder::Matching(const QString &Caption) const
{
    QStringList result;
    // Section 1 onwards is caption and text without the level, so "3|Net: A|x" matches the prefix
    // "Net".
    for (const QString &line : Lines())
        if (line.section(QLatin1Char('|'), 1).startsWith(Caption))
            result << line;
    return result;
}

LogScope::LogScope()
    : Log(std::make_shared<LogRecorder>())
{
    synchronisation::SetSyncLogSink(Log);
}

LogScope::~LogScope()
{
    synchronisation::SetSyncLogSink(nullptr);
}

bool ServeMainUntil(const std::function<bool()> &Condition, int TimeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    while (!Condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QByteArray Int32(std::int32_t Value)
{
    QByteArray bytes(4, '\0');
    // Lowest byte first: 1025 is 0x401 and becomes 01 04 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((std::uint32_t(Value) >> (8 * i)) & 0xFF);
    return bytes;
}

QByteArray Text(const QByteArray &Utf8)
{
    // The length counts UTF-8 bytes, not characters: "Süd" is announced as 4.
    return Int32(std::int32_t(Utf8.size())) + Utf8;
}

QByteArray Opening(const QByteArray &Name, std::uint8_t Mode, bool Rtf, std::int32_t Features)
{
    // The leading "app" text takes 4 + 3 = 7 bytes, which is why tests cut it off with mid(7) to
    // put another first text in its place.
    return Text("app") + Text(Name) + QByteArray(1, char(Mode)) + QByteArray(1, char(Rtf ? 1 : 0))
        + Int32(Features);
}

QByteArray Infos(const std::vector<std::pair<QByteArray, QByteArray>> &Pairs)
{
    // The pairs are written as given, so a repeated key stays repeated on the wire.
    QByteArray bytes = Int32(std::int32_t(Pairs.size()));
    for (const auto &[key, value] : Pairs)
        bytes += Text(key) + Text(value);
    return bytes;
}

} // namespace linktest
