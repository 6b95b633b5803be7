// The client's error decision: the answers of the service's failures as exceptions with
// status, tag, message and path, the waits of HTTP 429, certificates and redirects.
#include "DropBoxFixture.h"

#include <QElapsedTimer>

using namespace synchronisation;
using namespace dropboxtest;

namespace {

// What kind of exception a row of the table expects, as a plain value for EXPECT_EQ. kindOf()
// makes it from the caught object; Plain means an EDropBoxException of none of the four derived
// classes.
enum class TKind { None, Plain, Auth, Lookup, Write, Other };

// Tries the derived classes with pointer casts, which give null instead of throwing when the type
// does not fit. A further derived class would come out as Plain until it gets a branch here.
TKind kindOf(const EDropBoxException &E)
{
    if (dynamic_cast<const EDropBoxAuthException *>(&E))
        return TKind::Auth;
    if (dynamic_cast<const EDropBoxLookupException *>(&E))
        return TKind::Lookup;
    if (dynamic_cast<const EDropBoxWriteException *>(&E))
        return TKind::Write;
    if (dynamic_cast<const EDropBoxOtherException *>(&E))
        return TKind::Other;
    return TKind::Plain;
}

// Only lookup and write exceptions are asked for their path. The rest give "-", the mark the table
// uses for no path, so an empty path is still told apart from none.
QString pathOf(const EDropBoxException &E)
{
    if (const auto *lookup = dynamic_cast<const EDropBoxLookupException *>(&E))
        return lookup->Path();
    if (const auto *write = dynamic_cast<const EDropBoxWriteException *>(&E))
        return write->Path();
    return QStringLiteral("-");
}

using DropBoxErrorTest = DropBoxFixture;

// Copy() serves for every row because it has both a source and a target: the Path column then
// shows which of the two the client names for an error. Each row checks the exception and the
// client's own record of the last failure.
TEST_F(DropBoxErrorTest, FailureAnswersGiveTheirExceptions)
{
    Fake->AddFile(QStringLiteral("/src.txt"), "s");
    struct Case
    {
        const char *Name;
        int Status;
        QByteArray Body;
        QList<QPair<QByteArray, QByteArray>> Headers;
        TKind Kind;
        // Expected from the exception and from the client, and not always the HTTP status: a 409
        // counts as 409001 for a lookup error, 409002 for a write error and 409000 for another
        // tagged error, and stays 409 when the body holds no error object.
        int LastStatus;
        const char *Tag;
        const char *Message;
        const char *Path; // "-": no path
        // Requests the fake must have counted for the one call. With 1, a 429 whose wait is
        // missing, unreadable or too long has to raise at once instead of being repeated.
        int Sends = 1;
    };
    // Error is pasted in as raw JSON and need not be an object: conflict("[1, 2]") gives
    // {"error_summary": "summary of it", "error": [1, 2]}, from which only the summary is usable.
    const auto conflict = [](const char *Error) {
        return QByteArray(R"({"error_summary": "summary of it", "error": )") + Error + "}";
    };
    // A tag is judged by its place: "path" directly in the error is a lookup error of the source,
    // inside "reason" it is a write error of the target. The 4294968 seconds of one 429 row are
    // 4294968000 ms, 704 more than 2^32; counted in 32 bits the wait would shrink to 704 ms, the
    // client would repeat, and Sends would no longer be 1.
    const Case cases[] = {
        { "400 with text", 400, " Error in call: bad path \n", {}, TKind::Plain, 400,
            "bad_input", "Error in call: bad path", "-" },
        { "400 without text", 400, "", {}, TKind::Plain, 400, "bad_input",
            "Bad input parameter", "-" },
        { "401", 401, "{}", {}, TKind::Auth, 401, "bad_token", "Bad or expired token", "-" },
        { "409 no JSON", 409, "<html>", {}, TKind::Plain, 409, "endpoint_specific",
            "Unknown endpoint-specific error.", "-" },
        { "409 half a body", 409, R"({"error_summary": "path/not_fou)", {}, TKind::Plain, 409,
            "endpoint_specific", "Unknown endpoint-specific error.", "-" },
        { "409 empty", 409, "", {}, TKind::Plain, 409, "endpoint_specific",
            "Unknown endpoint-specific error.", "-" },
        { "409 path", 409, conflict(R"({".tag": "path", "path": {".tag": "not_found"}})"), {},
            TKind::Lookup, 409001, "not_found", "summary of it", "/src.txt" },
        { "409 path_lookup", 409,
            conflict(R"({".tag": "path_lookup", "path_lookup": {".tag": "malformed_path"}})"), {},
            TKind::Lookup, 409001, "malformed_path", "summary of it", "/src.txt" },
        { "409 from_lookup", 409,
            conflict(R"({".tag": "from_lookup", "from_lookup": {".tag": "not_found"}})"), {},
            TKind::Lookup, 409001, "not_found", "summary of it", "/src.txt" },
        { "409 to", 409, conflict(R"({".tag": "to", "to": {".tag": "conflict"}})"), {},
            TKind::Write, 409002, "conflict", "summary of it", "/des.txt" },
        { "409 reason", 409,
            conflict(R"({".tag": "path", "reason": {".tag": "path", "path": {".tag": "insufficient_space"}}})"),
            {}, TKind::Write, 409002, "insufficient_space", "summary of it", "/des.txt" },
        { "409 path_write", 409,
            conflict(R"({".tag": "path_write", "path_write": {".tag": "no_write_permission"}})"),
            {}, TKind::Write, 409002, "no_write_permission", "summary of it", "/src.txt" },
        { "409 path without its inner tag", 409, conflict(R"({".tag": "path"})"), {},
            TKind::Lookup, 409001, "endpoint_specific", "summary of it", "/src.txt" },
        { "409 unknown tag", 409, conflict(R"({".tag": "too_many_write_operations"})"), {},
            TKind::Other, 409000, "too_many_write_operations", "summary of it", "-" },
        { "409 error is an array", 409, conflict("[1, 2]"), {}, TKind::Plain, 409,
            "endpoint_specific", "summary of it", "-" },
        { "429 without Retry-After", 429, "", {}, TKind::Plain, 429, "bad_timing",
            "Too many requests or write operations", "-" },
        { "429 with a text", 429, "", { { "Retry-After", "soon" } }, TKind::Plain, 429,
            "bad_timing", "Too many requests or write operations", "-" },
        { "429 longer than the read time-out", 429, "", { { "Retry-After", "99999999" } },
            TKind::Plain, 429, "bad_timing", "Too many requests or write operations", "-" },
        { "429 beyond 32 bits of milliseconds", 429, "",
            { { "Retry-After", "4294968" } }, TKind::Plain, 429, "bad_timing",
            "Too many requests or write operations", "-" },
        { "500", 500, "oops", {}, TKind::Plain, 500, "bad_webstatus", "HTTP/1.1 500", "-" },
        { "200 without JSON", 200, "not json", {}, TKind::Plain, 200, "unknown",
            "The answer of files/copy is no JSON object.", "-" },
    };
    auto client = Client();
    for (const Case &c : cases) {
        Fake->ClearReceived();
        // Answers each request of the row alike, so a repeat would fail again and be counted. The
        // row is held by reference, which works because cases outlives the loop and every turn
        // sets a new injector.
        Fake->SetInjector([&](const TReceived &) -> std::optional<TInjected> {
            return TInjected { c.Status, c.Body, "application/json", c.Headers };
        });
        try {
            // The names come without a leading slash and with a backslash, while the Path column
            // expects "/src.txt" and "/des.txt"; the errors must carry the normalised form.
            client->Copy(QStringLiteral("src.txt"), QStringLiteral("\\des.txt"));
            ADD_FAILURE() << c.Name << ": no exception";
        } catch (const EDropBoxException &e) {
            EXPECT_EQ(kindOf(e), c.Kind) << c.Name;
            EXPECT_EQ(e.StatusCode(), c.LastStatus) << c.Name;
            EXPECT_EQ(e.ErrorTag(), QLatin1String(c.Tag)) << c.Name;
            EXPECT_EQ(e.Message(), QLatin1String(c.Message)) << c.Name;
            EXPECT_EQ(pathOf(e), QLatin1String(c.Path)) << c.Name;
            EXPECT_TRUE(e.InnerException()) << c.Name;
            EXPECT_EQ(client->LastStatusCode(), c.LastStatus) << c.Name;
            EXPECT_EQ(client->LastErrorTag(), QLatin1String(c.Tag)) << c.Name;
        }
        EXPECT_EQ(Fake->Received().size(), c.Sends) << c.Name;
        EXPECT_FALSE(client->IsBusy()) << c.Name;
    }
}

TEST_F(DropBoxErrorTest, RetryAfterWaitsAndRepeats)
{
    Fake->AddFile(QStringLiteral("/a.txt"), "a");
    int tooMany = 1;
    const QByteArray *wait = nullptr;
    const QByteArray oneSecond = "1", none = "0";
    Fake->SetInjector([&](const TReceived &) -> std::optional<TInjected> {
        // Compares before counting down: with tooMany at 1 the first request sees 1 and gets the
        // 429, the second sees 0 and goes on to the fake's own answer. It keeps falling below 0
        // afterwards, so each part of the test sets it anew.
        if (tooMany-- <= 0)
            return std::nullopt;
        return TInjected { 429, "", "text/plain", { { "Retry-After", *wait } } };
    });
    auto client = Client();
    wait = &oneSecond;
    QElapsedTimer timer;
    timer.start();
    const auto item = client->GetFileInfo(QStringLiteral("/a.txt"), false);
    ASSERT_NE(item, nullptr);
    EXPECT_GE(timer.elapsed(), 1000);
    EXPECT_EQ(item->RawPath(), QStringLiteral("/a.txt"));
    EXPECT_EQ(client->LastStatusCode(), 200);
    EXPECT_EQ(Fake->Count("/2/files/get_metadata"), 2);

    // Four answers 429 in a row: the fourth raises.
    Fake->ClearReceived();
    // Three repeats are the client's limit: the wait of "0" is honoured three times, and the
    // fourth 429 is not repeated any more.
    tooMany = 4;
    wait = &none;
    try {
        client->GetFileInfo(QStringLiteral("/a.txt"), false);
        ADD_FAILURE() << "no exception";
    } catch (const EDropBoxException &e) {
        EXPECT_EQ(e.StatusCode(), 429);
        EXPECT_EQ(e.ErrorTag(), QStringLiteral("bad_timing"));
    }
    EXPECT_EQ(Fake->Count("/2/files/get_metadata"), 4);
    // The transfers repeat as well: a download and an upload with its stream read again.
    for (const bool upload : { false, true }) {
        Fake->ClearReceived();
        tooMany = 2;
        if (upload) {
            QBuffer source;
            source.setData("fresh");
            source.open(QIODevice::ReadOnly);
            ASSERT_NE(client->Upload(QStringLiteral("/a.txt"), source), nullptr);
            EXPECT_EQ(Fake->Content(QStringLiteral("/a.txt")), "fresh");
            // The fake records a request before the injector answers it, so the first entry is a
            // send that got the 429, while the stored content is from the third.
            EXPECT_EQ(Fake->Received().first().Body, "fresh");
        } else {
            const auto stream = client->Download(QStringLiteral("/a.txt"));
            ASSERT_NE(stream, nullptr);
            EXPECT_EQ(stream->data(), "a");
        }
        EXPECT_EQ(Fake->Received().size(), 3);
    }
}

TEST_F(DropBoxErrorTest, CertificatesAreCheckedAlways)
{
    Fake->AddFile(QStringLiteral("/a.txt"), "a");
    const struct
    {
        const char *Name;
        QString Cert, Key, CaFile;
        bool Accepted;
    } cases[] = {
        { "the test authority", Certificates->ServerCert(), Certificates->ServerKey(),
            Certificates->CaFile(), true },
        { "the system's roots", Certificates->ServerCert(), Certificates->ServerKey(), QString(),
            false },
        { "a certificate for another name", Certificates->OtherNameCert(),
            Certificates->OtherNameKey(), Certificates->CaFile(), false },
        { "a stranger authority", Certificates->StrangerCert(), Certificates->StrangerKey(),
            Certificates->CaFile(), false },
    };
    for (const auto &c : cases) {
        // A server keeps the certificate it was built with, so each row starts its own. The client
        // is built here too, since Client() is tied to the fixture's fake and authority.
        TFakeDropbox server(c.Cert, c.Key);
        server.AddToken(QStringLiteral("tok-7f3a"));
        server.AddFile(QStringLiteral("/a.txt"), "a");
        TSyncDropBoxSettings settings = Settings(server.BaseUrl());
        settings.CaFile = c.CaFile;
        TSyncDropBox client(QStringLiteral("tok-7f3a"), QStringLiteral("de"), true, settings);
        try {
            const auto item = client.GetFileInfo(QStringLiteral("/a.txt"), false);
            EXPECT_TRUE(c.Accepted) << c.Name;
            EXPECT_NE(item, nullptr) << c.Name;
        } catch (const EDropBoxException &e) {
            EXPECT_FALSE(c.Accepted) << c.Name << ": " << e.what();
            EXPECT_EQ(e.ErrorTag(), QStringLiteral("bad_webstatus")) << c.Name;
            // A refused certificate ends the connection in the TLS handshake, before any HTTP
            // request; an entry here would mean that the token had been sent.
            EXPECT_TRUE(server.Received().isEmpty()) << c.Name;
        }
    }
}

TEST_F(DropBoxErrorTest, RedirectsStayWithTheOriginAndAreFew)
{
    Fake->AddFile(QStringLiteral("/a.txt"), "a");
    // The second server has an accepted certificate, the same token and the same file, so a
    // followed redirect would succeed; only the client's own rule can stop it.
    TFakeDropbox other(Certificates->ServerCert(), Certificates->ServerKey());
    other.AddToken(QStringLiteral("tok-7f3a"));
    other.AddFile(QStringLiteral("/a.txt"), "a");
    QByteArray location;
    int hops = 0;
    int status = 307;
    Fake->SetInjector([&](const TReceived &) -> std::optional<TInjected> {
        if (hops-- <= 0)
            return std::nullopt;
        return TInjected { status, "", "text/plain", { { "Location", location } } };
    });
    auto client = Client();
    // To another port: refused, unsent, the other server sees nothing.
    location = other.BaseUrl().toUtf8() + "/2/files/get_metadata";
    hops = 1;
    try {
        client->GetFileInfo(QStringLiteral("/a.txt"), false);
        ADD_FAILURE() << "the redirect was followed";
    } catch (const EDropBoxException &e) {
        EXPECT_EQ(e.ErrorTag(), QStringLiteral("bad_webstatus"));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("another server"))) << e.what();
    }
    EXPECT_TRUE(other.Received().isEmpty());
    // Within the origin: two 302 are followed, with the body and the token; a third is refused.
    location = "/2/files/get_metadata";
    status = 302;
    for (const int redirects : { 2, 3 }) {
        Fake->ClearReceived();
        // With 2, requests one and two get the 302 and the third gets the metadata. With 3 the
        // third gets a 302 as well and the client gives up, so both turns count three requests.
        hops = redirects;
        try {
            const auto item = client->GetFileInfo(QStringLiteral("/a.txt"), false);
            EXPECT_EQ(redirects, 2);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->RawPath(), QStringLiteral("/a.txt"));
            EXPECT_EQ(Fake->Received().size(), 3);
            EXPECT_EQ(Fake->Received().last().Authorization, "Bearer tok-7f3a");
            // Many HTTP clients turn a POST into a GET without a body on a 302; here the last
            // request must carry the same JSON as the first.
            EXPECT_EQ(Fake->Received().last().Body, Fake->Received().first().Body);
        } catch (const EDropBoxException &e) {
            EXPECT_EQ(redirects, 3) << e.what();
            EXPECT_EQ(e.ErrorTag(), QStringLiteral("bad_webstatus"));
            EXPECT_EQ(Fake->Received().size(), 3);
        }
    }
}

} // namespace
