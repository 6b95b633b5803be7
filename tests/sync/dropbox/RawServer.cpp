/*
 * Plays one fixed byte string to whoever connects on a loopback port, whatever the request says.
 * The constructor opens the socket and starts a single thread, which takes connections one after
 * another: accept, count, read the request, send the answer, close. The stop flag and the
 * connection counter are atomic because that thread shares them with the test.
 */
#include "RawServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dropboxtest {

TRawServer::TRawServer(QByteArray Answer)
    : FAnswer(std::move(Answer))
{
    // The port stays zero in the address, so the system picks a free one and getsockname() reads
    // it back. If a step fails, FPort stays 0 and no thread starts.
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(FSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(FSocket, 8) != 0
        || ::getsockname(FSocket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] {
        while (!FStop) {
            pollfd wait { FSocket, POLLIN, 0 };
            // Waiting at most 50 ms at a time lets the loop notice FStop without a connection.
            if (::poll(&wait, 1, 50) <= 0)
                continue;
            const int peer = ::accept(FSocket, nullptr, nullptr);
            if (peer < 0)
                continue;
            ++FConnections;
            // The header lines, then as much of the body as they announce.
            QByteArray request;
            char block[65536];
            qsizetype headerEnd = -1;
            qlonglong bodyLength = 0;
            for (;;) {
                pollfd in { peer, POLLIN, 0 };
                // Two seconds of silence end the reading, and the answer is sent even to an
                // incomplete request.
                if (::poll(&in, 1, 2000) <= 0)
                    break;
                const ssize_t got = ::recv(peer, block, sizeof block, 0);
                if (got <= 0)
                    break;
                request.append(block, got);
                if (headerEnd < 0 && (headerEnd = request.indexOf("\r\n\r\n")) >= 0) {
                    const qsizetype at = request.toLower().indexOf("content-length:");
                    // A match behind the header's end belongs to the body and does not count.
                    if (at >= 0 && at < headerEnd)
                        bodyLength = request.mid(at + 15, request.indexOf('\r', at) - at - 15)
                                         .trimmed()
                                         .toLongLong();
                }
                // The 4 is the blank line's "\r\n\r\n": with headerEnd 100 and a length of 5,
                // reading ends at 109 bytes.
                if (headerEnd >= 0 && request.size() - headerEnd - 4 >= bodyLength)
                    break;
            }
            qsizetype sent = 0;
            while (sent < FAnswer.size()) {
                // send() may take only a part. MSG_NOSIGNAL turns a peer that has gone into an
                // error instead of a SIGPIPE that ends the process.
                const ssize_t put = ::send(peer, FAnswer.constData() + sent,
                    std::size_t(FAnswer.size() - sent), MSG_NOSIGNAL);
                if (put <= 0)
                    break;
                sent += put;
            }
            ::shutdown(peer, SHUT_WR);
            ::close(peer);
        }
    });
}

TRawServer::~TRawServer()
{
    // The thread polls FSocket until it is joined, so the socket is closed only afterwards.
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    if (FSocket >= 0)
        ::close(FSocket);
}

QString TRawServer::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(FPort);
}

} // namespace dropboxtest
