// A hostile or broken server: false lengths, cut and odd JSON, deep nesting, half an error
// answer, absurd waits. Each ends with one of the client's exceptions or with nothing and a
// status; nothing is allocated from what the server announces (the sanitized run fails any
// allocation above 256 MB).
#include "DropBoxFixture.h"

#include <QElapsedTimer>

using namespace synchronisation;
using namespace dropboxtest;

namespace {

// Takes the length from the real body, so these answers are consistent as HTTP and only their
// content is bad; rows with a false or missing length spell out the raw text. Extra is put between
// header lines and must end in \r\n itself.
QByteArray answer(const char *StatusLine, const QByteArray &Body, const QByteArray &Extra = {})
{
    return QByteArray("HTTP/1.1 ") + StatusLine + "\r\nContent-Type: application/json\r\n"
        + "Content-Length: " + QByteArray::number(Body.size()) + "\r\n" + Extra
        + "Connection: close\r\n\r\n" + Body;
}

TSyncDropBoxSettings rawSettings(const TRawServer &Server)
{
    TSyncDropBoxSettings settings;
    settings.ApiUrl = settings.ContentUrl = Server.BaseUrl();
    settings.TokenUrl = Server.BaseUrl() + QStringLiteral("/oauth2/token");
    settings.AppKey = QStringLiteral("k");
    settings.ConnectTimeoutMs = 2000;
    settings.ReadTimeoutMs = 3000;
    // 64 KiB are 65536 bytes: the row with 100000 letters goes over the bound, while the nested
    // arrays of 20000 bytes stay under it and reach the JSON reader.
    settings.MaxJsonBytes = 64 * 1024;
    settings.MaxDownloadBytes = 1024 * 1024;
    return settings;
}

TEST(DropBoxHostileTest, BrokenAnswersEndInTheClientsExceptionsOrNothing)
{
    const QByteArray deep = QByteArray(10000, '[') + QByteArray(10000, ']');
    // Status 0 stands for an answer that broke off, ran over the bound or could not be read as
    // HTTP, whatever its status line said: the 409 cut short of its 400 bytes expects 0, the 409
    // whose body is complete but half a JSON text expects 409.
    const struct
    {
        const char *Name;
        QByteArray Raw;
        int Status; // the client's last status, -1: none checked
        const char *Tag; // null: no exception, nothing returned
        // One connection in each row: the client must not repeat, not even for the 429 answers,
        // whose waits are too long or negative.
        int Connections = 1;
    } cases[] = {
        { "Content-Length 2^62, short body",
            "HTTP/1.1 200 OK\r\nContent-Length: 4611686018427387904\r\n\r\n{\"name\":\"x\"}", 0,
            "bad_webstatus" },
        { "Content-Length above 64 bits",
            "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n{}", -1,
            "bad_webstatus" },
        { "cut JSON", answer("200 OK", "{\"name\": \"x\", \"si"), 200, "unknown" },
        { "an array for the object", answer("200 OK", "[{\"name\": \"x\"}]"), 200, "unknown" },
        { "deep nesting", answer("200 OK", deep), 200, "unknown" },
        { "deep nesting in an object", answer("200 OK", "{\"a\":" + deep + "}"), 200, "unknown" },
        { "larger than the bound", answer("200 OK", "{\"name\":\"" + QByteArray(100000, 'n') + "\"}"),
            0, "bad_webstatus" },
        { "half a 409 body, cut short",
            "HTTP/1.1 409 Conflict\r\nContent-Length: 400\r\n\r\n{\"error_summary\": \"pa", 0,
            "bad_webstatus" },
        { "half a 409 body", answer("409 Conflict", "{\"error_summary\": \"path/\", \"error\": {\".tag\""),
            409, "endpoint_specific" },
        { "Retry-After 99999999", answer("429 Too Many", "", "Retry-After: 99999999\r\n"), 429,
            "bad_timing" },
        { "Retry-After negative", answer("429 Too Many", "", "Retry-After: -1\r\n"), 429,
            "bad_timing" },
        { "a status line of text", "HTTP/1.1 abc\r\n\r\n", 0, "bad_webstatus" },
        { "nothing at all", "", 0, "bad_webstatus" },
    };
    for (const auto &c : cases) {
        TRawServer server(c.Raw);
        ASSERT_NE(server.Port(), 0);
        TSyncDropBox client(QStringLiteral("t"), QString(), true, rawSettings(server));
        QElapsedTimer timer;
        timer.start();
        try {
            const auto item = client.GetFileInfo(QStringLiteral("/x"), false);
            EXPECT_EQ(c.Tag, nullptr) << c.Name << ": returned without exception";
            if (!c.Tag) {
                EXPECT_NE(item, nullptr) << c.Name;
            }
        } catch (const EDropBoxException &e) {
            ASSERT_NE(c.Tag, nullptr) << c.Name << ": " << e.what();
            EXPECT_EQ(e.ErrorTag(), QLatin1String(c.Tag)) << c.Name << ": " << e.what();
            if (c.Status >= 0) {
                EXPECT_EQ(e.StatusCode(), c.Status) << c.Name << ": " << e.what();
            }
        }
        EXPECT_EQ(server.Connections(), c.Connections) << c.Name;
        // A client that waited out the 99999999 seconds of Retry-After, or for the rest of 2^62
        // bytes, would overrun this limit; the read time-out of 3000 ms leaves room below it.
        EXPECT_LT(timer.elapsed(), 10000) << c.Name;
        EXPECT_FALSE(client.IsBusy());
    }
}

// Wrong types are tolerated, not raised as errors. So has_more as the text "true" ends the list
// with success, whereas a real true without a cursor, or with the one just used, makes it fail, as
// following an unchanged cursor would never end.
TEST(DropBoxHostileTest, OddListingsAndMetadataAreReadOrRefused)
{
    const struct
    {
        const char *Name;
        QByteArray Body;
        bool Success;
        int Count;
    } cases[] = {
        { "entries as an object", R"({"entries": {"a": 1}, "has_more": false})", true, 0 },
        { "entries of arrays and numbers", R"({"entries": [[1], 2, "x", null], "has_more": false})",
            true, 0 },
        { "has_more as a text", R"({"entries": [{"name": "a"}], "has_more": "true"})", true, 1 },
        { "has_more without a cursor", R"({"entries": [], "has_more": true})", false, 0 },
        { "the same cursor again", R"({"entries": [], "has_more": true, "cursor": "c"})", false, 0 },
        { "names and sizes of other types",
            R"({"entries": [{"name": 5, "size": "12", "path_display": [], "server_modified": 7,
                ".tag": {"x": 1}}], "has_more": false})",
            true, 1 },
    };
    for (const auto &c : cases) {
        TRawServer server(answer("200 OK", c.Body));
        TSyncDropBox client(QStringLiteral("t"), QString(), true, rawSettings(server));
        const auto list = client.List(QStringLiteral("/f"), false);
        // List() reports these failures through Success() and not by an exception, so a list must
        // come back even in the rows that fail.
        ASSERT_NE(list, nullptr) << c.Name;
        EXPECT_EQ(list->Success(), c.Success) << c.Name;
        EXPECT_EQ(list->Count(), c.Count) << c.Name;
    }
    // The count does not show how odd fields were read, so one such entry is opened: size "12" is
    // converted to 12, while the numeric name and time give an empty text and 0.
    TRawServer sized(answer("200 OK",
        R"({"entries": [{"name": 5, "size": "12", "server_modified": 7}], "has_more": false})"));
    TSyncDropBox client(QStringLiteral("t"), QString(), true, rawSettings(sized));
    const auto list = client.List(QStringLiteral("/f"), false);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->GetItem(0)->SizeByte(), 12u);
    EXPECT_TRUE(list->GetItem(0)->Name().isEmpty());
    EXPECT_EQ(list->GetItem(0)->ServerModified(), 0);

    // An upload whose answer is an array: the metadata reader's exception inside.
    TRawServer array(answer("200 OK", "[1, 2]"));
    TSyncDropBox uploader(QStringLiteral("t"), QString(), true, rawSettings(array));
    QBuffer source;
    source.setData("abc");
    source.open(QIODevice::ReadOnly);
    try {
        uploader.Upload(QStringLiteral("/u"), source);
        ADD_FAILURE() << "no exception";
    } catch (const EDropBoxException &e) {
        EXPECT_EQ(e.ErrorTag(), QStringLiteral("unknown"));
        try {
            // Rethrowing is the way to learn the type of the stored exception. It needs a non-null
            // pointer, and an exception of another type would leave both handlers and fail the
            // test.
            std::rethrow_exception(e.InnerException());
        } catch (const EDropBoxParseException &inner) {
            EXPECT_EQ(inner.ErrorTag(), QStringLiteral("error_result_parse"));
        }
    }
}

} // namespace
