// The Dropbox client and the listener in the form the shipped library has them: the HTTP
// layer comes from the module beside the program, loaded with the first request or listener.
// The servers here are raw sockets, so that nothing else loads the HTTP library.
#include "RawServer.h"

#include "sync/devices/SyncDropBox.h"
#include "sync/network/HttpListener.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <link.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

using namespace synchronisation;
using namespace dropboxtest;

namespace {

bool isLoaded(const char *NamePart)
{
    struct Search
    {
        const char *Part;
        bool Found;
    } search { NamePart, false };
    dl_iterate_phdr(
        [](dl_phdr_info *Info, size_t, void *Data) {
            auto *wanted = static_cast<Search *>(Data);
            if (Info->dlpi_name && std::strstr(Info->dlpi_name, wanted->Part))
                wanted->Found = true;
            return 0;
        },
        &search);
    return search.Found;
}

// One request to 127.0.0.1:Port and the whole answer.
QByteArray exchange(int Port, const QByteArray &Request)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(Port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray answer;
    if (::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        ::send(socket, Request.constData(), std::size_t(Request.size()), MSG_NOSIGNAL);
        char block[4096];
        ssize_t got = 0;
        while ((got = ::recv(socket, block, sizeof block, 0)) > 0)
            answer.append(block, got);
    }
    ::close(socket);
    return answer;
}

TEST(DropBoxModuleTest, TheFirstCallLoadsTheHttpModule)
{
    const QByteArray body = R"({".tag": "file", "name": "a", "path_display": "/a", "size": 3})";
    TRawServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    TSyncDropBoxSettings settings;
    settings.ApiUrl = settings.ContentUrl = server.BaseUrl();
    TSyncDropBox client(QStringLiteral("t"), QString(), true, settings);
    EXPECT_FALSE(isLoaded("libcpp-httplib"));
    const auto item = client.GetFileInfo(QStringLiteral("/a"), false);
    EXPECT_TRUE(isLoaded("libcpp-httplib"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->SizeByte(), 3u);

    // The listener from the module: served on 127.0.0.1, a failing handler gives 500, and
    // after the stop nothing answers.
    auto listener = CreateHttpListener(0, [](const THttpListenerRequest &Request) {
        if (Request.Path == "/fail")
            throw std::runtime_error("failed");
        THttpListenerAnswer answer;
        answer.Body = "state=" + Request.QueryValue("state");
        return answer;
    });
    const int port = listener->Port();
    EXPECT_TRUE(exchange(port, "GET /?state=a%2Bb HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                    .endsWith("state=a+b"));
    EXPECT_TRUE(exchange(port, "GET /fail HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                    .startsWith("HTTP/1.1 500"));
    listener->Stop();
    EXPECT_TRUE(exchange(port, "GET / HTTP/1.1\r\n\r\n").isEmpty());
}

} // namespace
