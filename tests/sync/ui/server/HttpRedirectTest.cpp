// The HTTP layer follows a redirect only to the same origin: every hop carries the request's
// headers, its credentials among them, so another server never sees them.
#include "ServerTestSupport.h"

#include "sync/network/HttpClient.h"

#include <gtest/gtest.h>

using namespace servertest;
using namespace synchronisation;

namespace {

const QByteArray Token = "Bearer secret-token-1234";

// Only a POST gets a body, so the GET cases send the token in the headers and nothing else.
THttpRequest requestWithToken(const QString &Url, const QByteArray &Method)
{
    THttpRequest request;
    request.Method = Method;
    request.Url = Url;
    request.Headers.append({ "Authorization", Token });
    if (Method == "POST")
        request.Body = "payload";
    return request;
}

} // namespace

TEST(HttpRedirectTest, RedirectsToAnotherOriginFailAndCarryNothingOn)
{
    // This server would answer 200, so a client that did follow the redirect would succeed and
    // reach ADD_FAILURE instead of stopping on some connection error.
    TTestServer other { [](const TReceived &) { return TAnswer { 200, "other", {} }; } };
    struct Case
    {
        const char *name;
        QString target; // with the ports of the other server and of the first one
        int status;
        QByteArray method;
    } const cases[] = {
        { "307 to another port", QStringLiteral("http://127.0.0.1:{other}/next"), 307, "POST" },
        { "308 to another port", QStringLiteral("http://127.0.0.1:{other}/next"), 308, "POST" },
        { "302 to another port", QStringLiteral("http://127.0.0.1:{other}/next"), 302, "GET" },
        { "303 to another port", QStringLiteral("http://127.0.0.1:{other}/next"), 303, "POST" },
        { "301 to another host name of the same server",
            QStringLiteral("http://localhost:{first}/n"), 301, "GET" },
        { "307 from plain HTTP to HTTPS", QStringLiteral("https://127.0.0.1:{first}/n"), 307,
            "POST" },
    };
    for (const Case &c : cases) {
        QByteArray location;
        // The handler takes location by reference because the server's own port is known only once
        // it is constructed. The text is filled in just below, before Send makes the first
        // request.
        TTestServer first { [&](const TReceived &) { return TAnswer { c.status, {}, location }; } };
        location = QString(c.target)
                       .replace(QStringLiteral("{other}"), QString::number(other.Port()))
                       .replace(QStringLiteral("{first}"), QString::number(first.Port()))
                       .toUtf8();
        // "localhost" and 127.0.0.1 name the same machine but are different origins.
        const THttpRequest request = requestWithToken(
            QStringLiteral("http://127.0.0.1:%1/start").arg(first.Port()), c.method);
        auto client = CreateHttpClient();
        try {
            client->Send(request);
            ADD_FAILURE() << c.name << ": the redirect was followed";
        } catch (const EHttpError &E) {
            // The message is compared because a refused connection could also raise EHttpError;
            // only this wording shows that the redirect itself was turned down.
            EXPECT_TRUE(E.Message().contains(QStringLiteral("another server refused")))
                << c.name << ": " << E.what();
        }
        // In the cases that point back at {first}, a followed hop would arrive here as a second
        // request and not at the other server. The assertion also keeps first() below from running
        // on an empty list.
        ASSERT_EQ(first.Received().size(), 1) << c.name << ": the redirect was followed";
        EXPECT_EQ(first.Received().first().Authorization, Token) << c.name;
        EXPECT_TRUE(other.Received().isEmpty()) << c.name << ": the other server was reached";
    }
}

TEST(HttpRedirectTest, RedirectsWithinTheOriginAreFollowedWithTheirHeaders)
{
    TTestServer server { [](const TReceived &R) {
        if (R.Path == "/start")
            return TAnswer { 307, {}, "/moved?x=1" };
        if (R.Path == "/moved?x=1")
            return TAnswer { 302, {}, "http://127.0.0.1:" + R.Host.split(':').last() + "/end" };
        return TAnswer { 200, "done", {} };
    } };
    auto client = CreateHttpClient();
    const THttpResponse response = client->Send(
        requestWithToken(QStringLiteral("http://127.0.0.1:%1/start").arg(server.Port()), "POST"));
    EXPECT_EQ(response.Status, 200);
    EXPECT_EQ(response.Body, "done");
    const QList<TReceived> received = server.Received();
    ASSERT_EQ(received.size(), 3);
    EXPECT_EQ(received[0].Path, "/start");
    EXPECT_EQ(received[1].Path, "/moved?x=1");
    // Only the hop after the 307 has its method checked; a 302 allows a client to turn a POST into
    // a GET.
    EXPECT_EQ(received[1].Method, "POST") << "a 307 keeps the method";
    EXPECT_EQ(received[2].Path, "/end");
    for (const TReceived &r : received)
        EXPECT_EQ(r.Authorization, Token) << r.Path.toStdString();
}
