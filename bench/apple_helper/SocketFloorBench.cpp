// What BM_ThroughHelper cannot go below: the same 200 files of 2 MB down and up between two
// processes over a Unix-domain socket, with the same device work in the second process and the
// same stream work in this one, and nothing else: one thread at each end, blocking reads of
// known sizes, no message but a size and the bytes.
#include "bench/apple_helper/BenchFiles.h"
#include "tests/sync/devices/AppleTestDevice.h"

#include <QBuffer>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

using namespace benchfiles;

bool readExact(int Socket, char *Data, std::size_t Size)
{
    while (Size > 0) {
        const ssize_t got = ::recv(Socket, Data, Size, 0);
        if (got <= 0)
            return false;
        Data += got;
        Size -= std::size_t(got);
    }
    return true;
}

// The size and the bytes in one call, as the link sends them.
bool sendSized(int Socket, const QByteArray &Head, const QByteArray &Data)
{
    const auto size = std::uint32_t(Data.size());
    iovec parts[3] = {{const_cast<char *>(Head.constData()), std::size_t(Head.size())},
                      {const_cast<std::uint32_t *>(&size), 4},
                      {const_cast<char *>(Data.constData()), std::size_t(Data.size())}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 3;
    const std::size_t all = parts[0].iov_len + 4 + parts[2].iov_len;
    return ::sendmsg(Socket, &message, MSG_NOSIGNAL) == ssize_t(all);
}

bool receiveSized(int Socket, QByteArray &Data)
{
    std::uint32_t size = 0;
    if (!readExact(Socket, reinterpret_cast<char *>(&size), 4))
        return false;
    // The block is kept from one message to the next: a floor pays no allocation it can avoid.
    if (Data.size() != qsizetype(size))
        Data = QByteArray(qsizetype(size), Qt::Uninitialized);
    return readExact(Socket, Data.data(), size);
}

// The second process: the in-memory device, serving downloads ('D') and uploads ('U') until
// the socket closes. The allocator keeps its blocks as the helper's does.
[[noreturn]] void serve(int Socket)
{
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    AppleTestDevice phone;
    phone.Documents().AddFile(QStringLiteral("/Documents/two"), pattern(FileSize));
    const auto app = phone.App();
    QByteArray body;
    for (int upload = 0;; ++upload) {
        char op = 0;
        if (!app || !readExact(Socket, &op, 1))
            ::_exit(0);
        if (op == 'D') {
            QByteArray bytes;
            bytes.reserve(FileSize);
            QBuffer file(&bytes);
            file.open(QIODevice::WriteOnly);
            app->FileFromDeviceToComputer(QStringLiteral("/Documents/two"), file);
            file.close();
            if (!sendSized(Socket, {}, bytes))
                ::_exit(1);
        } else {
            if (!receiveSized(Socket, body))
                ::_exit(1);
            QBuffer file(&body);
            file.open(QIODevice::ReadOnly);
            const char done = app->FileFromComputerToDevice(
                                  QStringLiteral("/Documents/up-%1").arg(upload % Files), file)
                ? 1
                : 0;
            if (::send(Socket, &done, 1, MSG_NOSIGNAL) != 1)
                ::_exit(1);
        }
    }
}

void BM_SocketFloor(benchmark::State &State)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        State.SkipWithError("no socket pair");
        return;
    }
    const int buffer = 4 * 1024 * 1024;
    for (const int socket : pair) {
        ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pair[0]);
        serve(pair[1]);
    }
    ::close(pair[1]);
    const int socket = pair[0];
    const QByteArray content = pattern(FileSize);
    bool ok = child > 0;
    QByteArray body;
    QByteArray block(FileSize, Qt::Uninitialized);
    for (auto _ : State) {
        for (int i = 0; ok && i < Files; ++i) {
            // Down: the bytes into their block, then into the caller's stream.
            ok = ::send(socket, "D", 1, MSG_NOSIGNAL) == 1 && receiveSized(socket, body);
            QBuffer des;
            des.open(QIODevice::ReadWrite);
            ok = ok && des.write(body) == FileSize;
            // Up: the caller's stream into a block, then out.
            QBuffer src;
            src.setData(content);
            src.open(QIODevice::ReadOnly);
            char done = 0;
            ok = ok && src.read(block.data(), FileSize) == FileSize
                && sendSized(socket, QByteArrayLiteral("U"), block)
                && readExact(socket, &done, 1) && done == 1;
        }
    }
    if (!ok)
        State.SkipWithError("transfer failed");
    ::close(socket);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    State.SetBytesProcessed(State.iterations() * Files * 2 * std::int64_t(FileSize));
}

BENCHMARK(BM_SocketFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
