// The HTTP layer's streamed transfers (bodies from a device, answers into a sink, progress and
// cancel, answer headers, the per-request redirect limit and body bound) and its listener on
// 127.0.0.1.
#include "FakeDropbox.h"

#include "sync/network/HttpClient.h"
#include "sync/network/HttpListener.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace synchronisation;
using namespace dropboxtest;

namespace {

// Spells out what the listener parsed, so that one comparison of the body checks method, path,
// decoded query value and request body together. A missing "code" shows as "-", which keeps it
// apart from an empty one.
THttpListenerAnswer echo(const THttpListenerRequest &Request)
{
    THttpListenerAnswer answer;
    bool found = false;
    const QByteArray code = Request.QueryValue("code", &found);
    // The exception leaves the handler on purpose: the listener has to turn it into status 500.
    if (Request.Path == "/fail")
        throw std::runtime_error("handler failed");
    answer.Body = Request.Method + ' ' + Request.Path + " code=" + (found ? code : "-")
        + " body=" + Request.Body;
    answer.ContentType = "text/plain";
    return answer;
}

// Whether a TCP connection to Address:Port is accepted.
bool connects(const char *Address, int Port)
{
    // Only the handshake counts; nothing is sent, so a listener sees a peer that connects and
    // leaves.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(Port));
    ::inet_pton(AF_INET, Address, &address.sin_addr);
    const bool done = ::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(socket);
    return done;
}

TEST(HttpListenerTest, ServesLoopbackOnlyAndStops)
{
    // Port 0 leaves the choice to the listener, so the number has to be read back from Port().
    auto listener = CreateHttpListener(0, echo);
    const int port = listener->Port();
    ASSERT_GT(port, 0);
    auto client = CreateHttpClient();
    THttpRequest request;
    // The value "a%20b%26c" must come out as "a b&c". Decoding before splitting at "&" would cut
    // it to "a b".
    request.Url = QStringLiteral("http://127.0.0.1:%1/back?state=s&code=a%20b%26c").arg(port);
    THttpResponse response = client->Send(request);
    EXPECT_EQ(response.Status, 200);
    EXPECT_EQ(response.Body, "GET /back code=a b&c body=");
    EXPECT_EQ(response.Header("content-type"), "text/plain");
    // There is no query here, so the echo gives "-". Method and body set for this request stay in
    // place for "/fail" below.
    request.Url = QStringLiteral("http://127.0.0.1:%1/favicon.ico").arg(port);
    request.Method = "POST";
    request.Body = "x=1";
    EXPECT_EQ(client->Send(request).Body, "POST /favicon.ico code=- body=x=1");
    request.Url = QStringLiteral("http://127.0.0.1:%1/fail").arg(port);
    EXPECT_EQ(client->Send(request).Status, 500);
    // Bound to 127.0.0.1 alone: another loopback address of this machine is not served.
    EXPECT_TRUE(connects("127.0.0.1", port));
    EXPECT_FALSE(connects("127.0.0.2", port));
    // The same port twice cannot be opened.
    EXPECT_THROW(CreateHttpListener(port, echo), EHttpError);
    // The port must be closed by the time Stop() returns, since the connection is tried right
    // after it. The second Stop() must not throw.
    listener->Stop();
    EXPECT_FALSE(connects("127.0.0.1", port));
    listener->Stop();
}

TEST(HttpStreamTest, BodiesFromDevicesAnswersIntoSinksWithProgress)
{
    TFakeDropbox fake;
    fake.AddToken(QStringLiteral("t"));
    auto client = CreateHttpClient();
    // 1048581 bytes: large enough to travel in several blocks, with an odd rest of 5.
    const QByteArray content(1024 * 1024 + 5, 'q');
    QBuffer source;
    source.setData("skip" + content);
    source.open(QIODevice::ReadOnly);
    // The device stands behind "skip", and the body has to start at that position. The announced
    // total is therefore 1048581 and not the buffer's 1048585.
    source.seek(4);
    THttpRequest upload;
    upload.Method = "POST";
    upload.Url = fake.BaseUrl() + QStringLiteral("/2/files/upload");
    upload.Headers = { { "Authorization", "Bearer t" }, { "Dropbox-API-Arg", "{\"path\":\"/s\"}" } };
    upload.BodySource = &source;
    QList<std::int64_t> sent;
    upload.Progress = [&](THttpDirection Direction, std::int64_t Position, std::int64_t Total) {
        if (Direction == THttpDirection::Send) {
            EXPECT_EQ(Total, content.size());
            sent << Position;
        }
        return true;
    };
    EXPECT_EQ(client->Send(upload).Status, 200);
    EXPECT_TRUE(fake.Content(QStringLiteral("/s")) == content);
    // The start, the end and at least one report between them. It is an ASSERT because first() and
    // last() need a list that is not empty.
    ASSERT_GE(sent.size(), 3);
    EXPECT_EQ(sent.first(), 0);
    EXPECT_EQ(sent.last(), content.size());

    THttpRequest download;
    download.Url = fake.BaseUrl() + QStringLiteral("/2/files/download");
    download.Headers = { { "Authorization", "Bearer t" }, { "Dropbox-API-Arg", "{\"path\":\"/s\"}" } };
    QByteArray sunk;
    download.Sink = [&](const char *Data, std::size_t Size) {
        sunk.append(Data, qsizetype(Size));
        return true;
    };
    // The sink takes any size; the bound is for bodies held in the answer.
    download.MaxBodyBytes = 10;
    const THttpResponse response = client->Send(download);
    EXPECT_EQ(response.Status, 200);
    EXPECT_TRUE(response.Body.isEmpty());
    EXPECT_TRUE(sunk == content);
    EXPECT_EQ(response.Header("Content-Length"), QByteArray::number(content.size()));

    // Without a sink the same 1048581 bytes would have to be held in the answer, so the bound of
    // 10 applies.
    download.Sink = nullptr;
    try {
        client->Send(download);
        ADD_FAILURE() << "the bound was passed";
    } catch (const EHttpError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("larger than 10 bytes"))) << e.what();
    }
    // The bound has to go, or it could end the transfer before the callback does.
    download.MaxBodyBytes = -1;
    int blocks = 0;
    // Calls one and two return true, the third gives 3 < 3, false, and cancels the transfer.
    download.Progress = [&](THttpDirection, std::int64_t, std::int64_t) { return ++blocks < 3; };
    EXPECT_THROW(client->Send(download), EHttpCancelled);
    download.Progress = nullptr;
    // A sink that refuses its first block must end in the same exception as a refusing progress
    // callback.
    download.Sink = [](const char *, std::size_t) { return false; };
    EXPECT_THROW(client->Send(download), EHttpCancelled);
}

TEST(HttpStreamTest, TheRequestsRedirectLimitComesOnTopOfTheSettings)
{
    TFakeDropbox fake;
    fake.AddToken(QStringLiteral("t"));
    fake.AddFile(QStringLiteral("/a"), "a");
    int hops = 0;
    fake.SetInjector([&](const TReceived &) -> std::optional<TInjected> {
        // With hops at 2, two requests are redirected and the third sees 0 and reaches the
        // service.
        if (hops-- <= 0)
            return std::nullopt;
        return TInjected { 302, "", "text/plain", { { "Location", "/2/files/download" } } };
    });
    THttpRequest request;
    request.Url = fake.BaseUrl() + QStringLiteral("/2/files/download");
    request.Headers = { { "Authorization", "Bearer t" }, { "Dropbox-API-Arg", "{\"path\":\"/a\"}" } };
    THttpSettings settings;
    settings.MaxRedirects = 1;
    // The settings allow one redirect and the lower limit wins. A limit of -1 adds none, so one
    // hop passes and two fail; 5 does not raise the settings' 1, and 0 forbids even a single hop.
    const struct
    {
        int Limit; // of the request
        int Hops;
        bool Followed;
    } cases[] = { { -1, 1, true }, { -1, 2, false }, { 5, 2, false }, { 0, 1, false },
        { 1, 1, true } };
    for (const auto &c : cases) {
        request.MaxRedirects = c.Limit;
        // Set anew for each case, because the injector counts it down below zero or a refused
        // redirect leaves a rest.
        hops = c.Hops;
        auto client = CreateHttpClient(settings);
        // Both outcomes check Followed, so neither an unexpected answer nor an unexpected
        // exception passes unnoticed.
        try {
            EXPECT_EQ(client->Send(request).Body, "a");
            EXPECT_TRUE(c.Followed) << c.Limit << ' ' << c.Hops;
        } catch (const EHttpError &e) {
            EXPECT_FALSE(c.Followed) << c.Limit << ' ' << c.Hops << ' ' << e.what();
        }
    }
}

} // namespace
