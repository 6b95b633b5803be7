// The Dropbox client's operations against the fake service: paths, JSON texts, the guard,
// metadata, listings and searches over several pages, transfers and their progress.
#include "DropBoxFixture.h"

#include "sync/devices/SyncDropBoxJson.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

using namespace synchronisation;
using namespace dropboxtest;
using platform::rtl::EncodeDateTime;

namespace {

// Backslashes become slashes, a missing leading slash is added, and the root is written as an
// empty text. "\" thus turns into "/" and then into "", while the trailing slash of "/a/b/" stays.
TEST(DropBoxTextTest, PathsTakeTheApiForm)
{
    const struct
    {
        const char *Given;
        const char *Expected;
    } cases[] = {
        { "", "" },
        { "/", "" },
        { "\\", "" },
        { "a\\b\\c.txt", "/a/b/c.txt" },
        { "\\a\\b", "/a/b" },
        { "/a\\b", "/a/b" },
        { "a/b", "/a/b" },
        { "/a/b/", "/a/b/" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ToDropBoxPath(QString::fromUtf8(c.Given)), QString::fromUtf8(c.Expected))
            << c.Given;
}

// The same text is sent as a header value in transfers, where only printable ASCII is wanted.
// Everything outside it has to be written as a JSON escape.
TEST(DropBoxTextTest, ArgumentsArePlainAsciiInTheirOrder)
{
    // The members are deliberately not in alphabetical order, which a QJsonObject would impose.
    // The smile lies above U+FFFF and so needs two escapes, the surrogate pair d83d and de00.
    const QByteArray text = DropBoxJsonText({ { QStringLiteral("path"),
                                                  QStringLiteral("/Bäder/Größe\n\x01") },
        { QStringLiteral("smile"), QString::fromUtf8("\xF0\x9F\x98\x80") },
        { QStringLiteral("b"), true }, { QStringLiteral("n"), 100 },
        { QStringLiteral("a"), false }, { QStringLiteral("del"), QStringLiteral("\x7f") } });
    EXPECT_EQ(text,
        QByteArray("{\"path\":\"/B\\u00e4der/Gr\\u00f6\\u00dfe\\n\\u0001\",\"smile\":"
                   "\"\\ud83d\\ude00\",\"b\":true,\"n\":100,\"a\":false,\"del\":\"\\u007f\"}"));
    // Checks the range from space to '~': no raw control characters, no DEL and no bytes of a
    // UTF-8 sequence.
    for (const char c : text) {
        EXPECT_GE(c, ' ') << text.constData();
        EXPECT_LT(c, 127) << text.constData();
    }
    // Read back, the texts are the same.
    const QJsonObject back = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(back.value(QLatin1String("path")).toString(), QStringLiteral("/Bäder/Größe\n\x01"));
}

// The service marks the kind of an object with a member called ".tag". The reader renames it to
// "tag" whatever its case, also in nested objects and in arrays, but leaves the same characters
// alone when they are part of a value.
TEST(DropBoxTextTest, OnlyMemberNamesTagAreRenamed)
{
    QJsonObject answer;
    ASSERT_TRUE(DropBoxReadAnswer(R"({".TAG": "file", "name": ".tag", "quoted": "\".tag\"",
        "inner": {".tag": "a", "list": [{".Tag": "b"}]}})",
        answer));
    EXPECT_EQ(answer.value(QLatin1String("tag")).toString(), QStringLiteral("file"));
    EXPECT_FALSE(answer.contains(QLatin1String(".TAG")));
    EXPECT_EQ(answer.value(QLatin1String("name")).toString(), QStringLiteral(".tag"));
    EXPECT_EQ(answer.value(QLatin1String("quoted")).toString(), QStringLiteral("\".tag\""));
    const QJsonObject inner = answer.value(QLatin1String("inner")).toObject();
    EXPECT_EQ(inner.value(QLatin1String("tag")).toString(), QStringLiteral("a"));
    EXPECT_EQ(inner.value(QLatin1String("list")).toArray().at(0).toObject().value(QLatin1String("tag")),
        QJsonValue(QStringLiteral("b")));
    // An answer whose root is an array, or which is cut off, gives false.
    EXPECT_FALSE(DropBoxReadAnswer("[1]", answer));
    EXPECT_FALSE(DropBoxReadAnswer("{\"a\":", answer));
}

TEST(DropBoxTextTest, TimeStampsAndSizes)
{
    TRecordingLog *log = nullptr;
    auto sink = std::make_shared<TRecordingLog>();
    // The plain pointer only reads the log; the sink's shared pointer keeps the object alive until
    // the end of the test.
    log = sink.get();
    SetSyncLogSink(sink);
    const QJsonObject from { { QStringLiteral("name"), QStringLiteral("x") } };
    EXPECT_EQ(DropboxTimeToDateTime(QStringLiteral("2024-03-05T07:08:09Z"), from),
        EncodeDateTime(2024, 3, 5, 7, 8, 9, 0));
    // A stamp that parses leaves no log entry, so the two entries counted below come from the two
    // bad ones.
    EXPECT_TRUE(log->Entries().isEmpty());
    // The first text does not have the expected form at all. The second has it but names month 13.
    // Both give 0, with different messages in the log.
    EXPECT_EQ(DropboxTimeToDateTime(QStringLiteral("5.3.2024"), from), 0);
    EXPECT_EQ(DropboxTimeToDateTime(QStringLiteral("2024-13-05T07:08:09Z"), from), 0);
    const QStringList entries = log->Entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].contains(QStringLiteral("couldn't parse!"))) << entries[0].toStdString();
    EXPECT_TRUE(entries[1].contains(QStringLiteral("parse-error!"))) << entries[1].toStdString();
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("2|")));

    // A size may come as a number or as a text of digits. Negative, fractional, too large or
    // non-numeric values give 0 instead of a wrapped or cut number; the text of 24 digits, for
    // example, exceeds the 20 digits of the largest 64-bit value.
    const struct
    {
        QJsonValue Size;
        std::uint64_t Expected;
    } sizes[] = { { 12, 12 }, { QStringLiteral("77"), 77 }, { QStringLiteral("x1"), 0 },
        { -5, 0 }, { 1.5, 0 }, { 1e300, 0 }, { QStringLiteral("123456789012345678901234"), 0 },
        { QJsonArray { 1 }, 0 } };
    for (const auto &c : sizes) {
        const auto item = TSyncDropBoxReader::ReadFileInfo(
            QJsonObject { { QStringLiteral("size"), c.Size } }, nullptr, 200);
        EXPECT_EQ(item->SizeByte(), c.Expected) << QJsonDocument(QJsonArray { c.Size }).toJson().constData();
    }
    // Takes the recording sink out again, so that messages of later tests don't go into it.
    SetSyncLogSink(nullptr);
}

using DropBoxClientTest = DropBoxFixture;

// A client without a token returns null or false, sets its last error and raises nothing, and no
// request leaves it.
TEST_F(DropBoxClientTest, WithoutTokenEveryOperationIsRefusedQuietly)
{
    auto client = Client(QString());
    EXPECT_FALSE(client->IsConnected());
    QBuffer data;
    data.open(QIODevice::ReadOnly);
    TSyncDropBoxAccountInfo info;
    // Success starts as true, so the check in the list proves that a refused GetAccountInfo resets
    // it.
    info.Success = true;
    // Each entry returns true when its operation was refused as expected, which lets one loop
    // check results of different types.
    const std::function<bool()> operations[] = {
        [&] { return client->GetFileInfo(QStringLiteral("/a"), false) == nullptr; },
        [&] { return client->Delete(QStringLiteral("/a")) == nullptr; },
        [&] { return client->Copy(QStringLiteral("/a"), QStringLiteral("/b")) == nullptr; },
        [&] { return client->Move(QStringLiteral("/a"), QStringLiteral("/b")) == nullptr; },
        [&] { return client->List(QStringLiteral("/a"), false) == nullptr; },
        [&] { return client->List(QStringLiteral("/a"), "x") == nullptr; },
        [&] { return client->Download(QStringLiteral("/a")) == nullptr; },
        [&] { return client->Upload(QStringLiteral("/a"), data) == nullptr; },
        [&] { return !client->GetAccountInfo(info) && !info.Success; },
        [&] {
            // DisableToken has no result to look at here; the error state checked in the loop has
            // to show the refusal.
            client->DisableToken();
            return true;
        },
    };
    int index = 0;
    for (const auto &operation : operations) {
        EXPECT_TRUE(operation()) << "operation " << index;
        EXPECT_EQ(client->LastStatusCode(), 401) << index;
        EXPECT_EQ(client->LastErrorTag(), QStringLiteral("bad_token")) << index;
        EXPECT_EQ(client->LastErrorMsg(),
            QStringLiteral("This DropBox Handler is not logged in (doesn't have a Token)."));
        ++index;
    }
    EXPECT_TRUE(Fake->Received().isEmpty());
}

// Follows one file from the path as given to the fields of the item and the exact request, then a
// folder, then a path that does not exist.
TEST_F(DropBoxClientTest, MetadataOfFilesAndFolders)
{
    Fake->AddFile(QStringLiteral("/Plans/Bäder.txt"), "hello");
    auto client = Client();
    // The path is given with a backslash and without a leading slash, while the item carries the
    // service's form of it.
    const auto file = client->GetFileInfo(QStringLiteral("Plans\\Bäder.txt"), false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->RawPath(), QStringLiteral("/Plans/Bäder.txt"));
    EXPECT_EQ(file->Path(), file->RawPath());
    EXPECT_EQ(file->Name(), QStringLiteral("Bäder.txt"));
    // LPath is the path in lower case, including the umlaut.
    EXPECT_EQ(file->LPath, QStringLiteral("/plans/bäder.txt"));
    EXPECT_EQ(file->SizeByte(), 5u);
    EXPECT_EQ(file->Revision(), QStringLiteral("01"));
    EXPECT_EQ(file->ServerModified(), EncodeDateTime(2024, 3, 5, 7, 8, 9, 0));
    EXPECT_EQ(file->ClientModified(), EncodeDateTime(2024, 3, 4, 1, 2, 3, 0));
    EXPECT_FALSE(file->IsDir());
    // The item keeps a plain pointer to the client that read it.
    EXPECT_EQ(file->From(), client.get());
    EXPECT_EQ(file->ToString(), QStringLiteral("[File: /Plans/Bäder.txt]"));
    EXPECT_EQ(client->LastStatusCode(), 200);
    // The request: the members in their order, the path in the API's form, plain ASCII.
    const TReceived sent = Fake->Received().last();
    EXPECT_EQ(sent.Path, "/2/files/get_metadata");
    EXPECT_EQ(sent.Authorization, "Bearer tok-7f3a");
    EXPECT_EQ(sent.ContentType, "application/json");
    EXPECT_EQ(sent.Body,
        "{\"path\":\"/Plans/B\\u00e4der.txt\",\"include_media_info\":false,\"include_deleted\":"
        "false,\"include_has_explicit_shared_members\":false}");

    const auto folder = client->GetFileInfo(QStringLiteral("/Plans"), false);
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->IsDir());
    // Path() ends with a slash for a folder, whereas ToString() below shows it without one. For a
    // file, Path() and RawPath() are the same.
    EXPECT_EQ(folder->Path(), QStringLiteral("/Plans/"));
    EXPECT_EQ(folder->ToString(), QStringLiteral("[Directory: /Plans]"));

    try {
        client->GetFileInfo(QStringLiteral("missing\\x"), false);
        ADD_FAILURE() << "no exception";
    } catch (const EDropBoxLookupException &e) {
        // Lookup errors carry 409001 and write errors, in the copy test below, 409002, so callers
        // can tell them apart by number as well as by type.
        EXPECT_EQ(e.StatusCode(), 409001);
        EXPECT_EQ(e.ErrorTag(), QStringLiteral("not_found"));
        // The exception names the converted path that was sent, not the text the caller passed.
        EXPECT_EQ(e.Path(), QStringLiteral("/missing/x"));
        EXPECT_EQ(e.DropBox(), client.get());
        EXPECT_TRUE(e.InnerException());
    }
    // The busy state has to end when a call leaves by an exception too; otherwise the client would
    // refuse all further calls.
    EXPECT_FALSE(client->IsBusy());
}

// The operations of an item act on its current path, so their order matters here: each step relies
// on where the one before left the file.
TEST_F(DropBoxClientTest, ItemOperationsCopyMoveAndDelete)
{
    Fake->AddFile(QStringLiteral("/a.txt"), "A");
    auto client = Client();
    auto item = client->GetFileInfo(QStringLiteral("/a.txt"), false);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->Copy(QStringLiteral("/b.txt")));
    EXPECT_EQ(Fake->Content(QStringLiteral("/b.txt")), "A");
    EXPECT_TRUE(item->Move(QStringLiteral("/c/d.txt")));
    // Move updates the item in place, and the Delete at the end therefore removes /c/d.txt.
    EXPECT_EQ(item->RawPath(), QStringLiteral("/c/d.txt"));
    EXPECT_FALSE(Fake->HasPath(QStringLiteral("/a.txt")));
    try {
        client->Copy(QStringLiteral("/b.txt"), QStringLiteral("/c/d.txt"));
        ADD_FAILURE() << "no exception";
    } catch (const EDropBoxWriteException &e) {
        EXPECT_EQ(e.StatusCode(), 409002);
        EXPECT_EQ(e.ErrorTag(), QStringLiteral("conflict"));
        // In a conflict the exception names the target, the path that is already taken, and not
        // the source.
        EXPECT_EQ(e.Path(), QStringLiteral("/c/d.txt"));
    }
    const auto deleted = client->Delete(QStringLiteral("b.txt"));
    ASSERT_NE(deleted, nullptr);
    // The client's Delete returns an item that describes the removed file and is marked as
    // deleted.
    EXPECT_TRUE(deleted->IsDeleted());
    EXPECT_EQ(deleted->RawPath(), QStringLiteral("/b.txt"));
    EXPECT_TRUE(item->Delete());
    EXPECT_TRUE(item->IsDeleted());
    EXPECT_FALSE(Fake->HasPath(QStringLiteral("/c/d.txt")));
}

// The fake hands out its entries in pages, and List collects them into one result before it
// returns.
TEST_F(DropBoxClientTest, ListingFollowsItsPagesInOrder)
{
    for (const char *name : { "/F/1.txt", "/F/2.txt", "/F/3.txt", "/F/Sub/4.txt" })
        Fake->AddFile(QString::fromUtf8(name), "x");
    auto client = Client();
    // Without recursion the folder Sub counts as one entry and its file 4.txt is left out, which
    // makes four entries in two pages and so one continuation. BasePath() keeps the text as given,
    // without the added slash.
    const auto list = client->List(QStringLiteral("F"), false);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->Success());
    EXPECT_EQ(list->BasePath(), QStringLiteral("F"));
    QStringList paths;
    for (int i = 0; i < list->Count(); ++i)
        paths << list->GetItem(i)->Path();
    EXPECT_EQ(paths,
        QStringList({ QStringLiteral("/F/1.txt"), QStringLiteral("/F/2.txt"),
            QStringLiteral("/F/3.txt"), QStringLiteral("/F/Sub/") }));
    EXPECT_EQ(Fake->Count("/2/files/list_folder/continue"), 1);
    // Valid indexes are 0 to 3; both neighbours of that range raise.
    EXPECT_THROW(list->GetItem(4), platform::rtl::EArgumentOutOfRangeException);
    EXPECT_THROW(list->GetItem(-1), platform::rtl::EArgumentOutOfRangeException);
    // The path is found without the trailing slash that Path() shows for folders. The second
    // argument turns case-insensitive comparison on.
    EXPECT_NE(list->ItemByPath(QStringLiteral("/f/sub"), true), nullptr);
    EXPECT_EQ(list->ItemByPath(QStringLiteral("/f/sub"), false), nullptr);
    EXPECT_TRUE(list->ContainsName(QStringLiteral("SUB"), true));
    EXPECT_FALSE(list->ContainsName(QStringLiteral("SUB"), false));

    // Recursive: five entries over three pages, one first request and two continuations.
    Fake->ClearReceived();
    const auto all = client->List(QStringLiteral("/F"), true);
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(all->Success());
    EXPECT_TRUE(all->Recursive());
    EXPECT_EQ(all->Count(), 5);
    // The count for the shorter path takes in the continuations as well: 1 first request + 2
    // continuations = 3. The five entries are the four files and the folder Sub.
    EXPECT_EQ(Fake->Count("/2/files/list_folder"), 3);
    EXPECT_EQ(Fake->Count("/2/files/list_folder/continue"), 2);
}

// An answer that promises more entries but gives no cursor cannot be continued. The client keeps
// what it has and reports the list as unsuccessful, instead of passing it off as complete.
TEST_F(DropBoxClientTest, ListingWithMoreButNoCursorEndsUnsuccessful)
{
    Fake->AddFile(QStringLiteral("/F/1.txt"), "x");
    // Only the first listing request gets the made-up answer; nullopt leaves the others to the
    // fake's normal handling.
    Fake->SetInjector([](const TReceived &R) -> std::optional<TInjected> {
        if (R.Path != "/2/files/list_folder")
            return std::nullopt;
        return TInjected { 200,
            R"({"entries": [{".tag": "file", "path_display": "/F/1.txt"}, 5, "x"],
                "has_more": true, "cursor": ""})",
            "application/json", {} };
    });
    const auto list = Client()->List(QStringLiteral("/F"), false);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->Success());
    // The number and the text among the entries are no objects and are skipped, so only the file
    // counts.
    EXPECT_EQ(list->Count(), 1);
}

TEST_F(DropBoxClientTest, SearchFetchesPagesOfAHundred)
{
    // The number is padded to three digits, for example bau-007.txt, so the names sort in the
    // order of i.
    for (int i = 0; i < 230; ++i)
        Fake->AddFile(QStringLiteral("/S/bau-%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x");
    Fake->AddFile(QStringLiteral("/S/other.txt"), "x");
    auto client = Client();
    // The filter is in capitals and the names are in small letters: the search ignores case.
    const auto list = client->List(QStringLiteral("/S"), QStringLiteral("BAU"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->Success());
    EXPECT_TRUE(list->Recursive());
    EXPECT_EQ(list->Filter(), QStringLiteral("BAU"));
    EXPECT_EQ(list->Count(), 230);
    EXPECT_FALSE(list->ContainsName(QStringLiteral("other.txt"), true));
    QList<int> starts;
    // The search requests are the only ones sent in this test, so the argument is checked in all
    // of them.
    for (const TReceived &r : Fake->Received()) {
        const QJsonObject argument = QJsonDocument::fromJson(r.Body).object();
        EXPECT_EQ(argument.value(QLatin1String("max_results")).toInt(), 100);
        EXPECT_EQ(argument.value(QLatin1String("mode")).toString(), QStringLiteral("filename"));
        starts << argument.value(QLatin1String("start")).toInt();
    }
    // 230 matches take three pages of 100, 100 and 30; each start is the number of entries fetched
    // so far.
    EXPECT_EQ(starts, QList<int>({ 0, 100, 200 }));
}

// Uploads and downloads the same content and compares it on both sides, at the service and after
// the way back.
TEST_F(DropBoxClientTest, TransfersAreByteEqual)
{
    auto client = Client();
    QByteArray big(20 * 1024 * 1024, '\0');
    // The fixed seed gives the same bytes on each run. Random content shows lost, repeated or
    // swapped chunks, which a uniform filling would hide.
    QRandomGenerator generator(80);
    // The size is a multiple of four, so the last copy ends exactly at the end of the buffer.
    for (qsizetype i = 0; i < big.size(); i += 4) {
        const quint32 value = generator.generate();
        std::memcpy(big.data() + i, &value, 4);
    }
    // The cases are an empty body, a single byte, and a large body under a name with non-ASCII
    // letters and spaces.
    const struct
    {
        const char *Path;
        QByteArray Content;
    } cases[] = { { "/t/empty.bin", QByteArray() }, { "/t/one.bin", QByteArray("\x7f", 1) },
        { "/t/Größe 20 MB.bin", big } };
    for (const auto &c : cases) {
        const QString path = QString::fromUtf8(c.Path);
        QBuffer source;
        source.setData(c.Content);
        source.open(QIODevice::ReadOnly);
        const auto item = client->Upload(path, source);
        ASSERT_NE(item, nullptr) << c.Path;
        EXPECT_EQ(item->SizeByte(), std::uint64_t(c.Content.size()));
        // Compared as a bool, because a failed comparison of the arrays themselves would print 20
        // MB.
        EXPECT_EQ(Fake->Content(path) == c.Content, true) << c.Path;
        const TReceived sent = Fake->Received().last();
        EXPECT_EQ(sent.ContentType, "application/octet-stream");
        // In a transfer the body is the file itself, so the arguments travel as JSON in a header
        // of their own.
        const QJsonObject argument = QJsonDocument::fromJson(sent.ApiArg).object();
        EXPECT_EQ(argument.value(QLatin1String("path")).toString(), path);
        EXPECT_EQ(argument.value(QLatin1String("mode")).toString(), QStringLiteral("overwrite"));
        EXPECT_EQ(argument.value(QLatin1String("mute")), QJsonValue(true));
        // The umlaut in the third path must arrive as an escape; a zero byte, or a raw UTF-8 byte
        // where char is signed, fails here.
        for (const char ch : sent.ApiArg)
            ASSERT_TRUE(ch > 0) << sent.ApiArg.constData();

        const auto stream = client->Download(path);
        ASSERT_NE(stream, nullptr) << c.Path;
        // The stream comes back at position 0, ready to be read without a seek.
        EXPECT_EQ(stream->pos(), 0);
        EXPECT_EQ(stream->data().size(), c.Content.size());
        EXPECT_TRUE(stream->data() == c.Content) << c.Path;
        EXPECT_EQ(Fake->Received().last().Method, "GET");
    }
    EXPECT_THROW(client->Download(QStringLiteral("/t/none")), EDropBoxLookupException);
}

// One handler serves all transfers of this test: it records each event and cancels once a set
// position is reached.
TEST_F(DropBoxClientTest, ProgressBothWaysAndCancel)
{
    auto client = Client();
    // The odd 17 bytes make the last piece a partial one for any even chunk size, so the final
    // position has to come from the real size.
    const QByteArray content(3 * 1024 * 1024 + 17, 'p');
    struct TEvent
    {
        TSyncDropBoxTask Task;
        std::int64_t Position, Total;
        QString Path;
    };
    QList<TEvent> events;
    // -1 means never cancel. The handler holds this variable by reference, so setting it later
    // changes the behaviour without a new handler.
    std::int64_t cancelAt = -1;
    client->SetOnTransferProgress([&](TSyncDropBox &, const QString &Path, TSyncDropBoxTask Task,
                                      std::int64_t Position, std::int64_t Total, bool &Cancel) {
        events.append({ Task, Position, Total, Path });
        if (cancelAt >= 0 && Position >= cancelAt)
            Cancel = true;
    });
    QBuffer source;
    source.setData(content);
    source.open(QIODevice::ReadOnly);
    ASSERT_NE(client->Upload(QStringLiteral("/p.bin"), source), nullptr);
    // Looks only at the events of one direction. They have to start at 0, never go back and end at
    // the full size, with at least one event in between.
    auto check = [&](TSyncDropBoxTask Task, std::int64_t Size) {
        QList<TEvent> mine;
        for (const TEvent &e : events)
            if (e.Task == Task)
                mine.append(e);
        ASSERT_GE(mine.size(), 3);
        EXPECT_EQ(mine.first().Position, 0);
        EXPECT_EQ(mine.last().Position, Size);
        EXPECT_EQ(mine.last().Total, Size);
        for (int i = 1; i < mine.size(); ++i)
            EXPECT_GE(mine[i].Position, mine[i - 1].Position);
        EXPECT_EQ(mine.first().Path, QStringLiteral("/p.bin"));
    };
    check(TSyncDropBoxTask::syncDropBoxUpload, content.size());
    // Without this the upload's events would stay in the list during the download.
    events.clear();
    ASSERT_NE(client->Download(QStringLiteral("p.bin")), nullptr);
    check(TSyncDropBoxTask::syncDropBoxDownload, content.size());

    // Cancelled halfway, each way: nothing comes back, nothing is raised.
    cancelAt = content.size() / 2;
    // The limit is 3145745 / 2 = 1572872 bytes; the first event at or beyond it sets Cancel.
    EXPECT_EQ(client->Download(QStringLiteral("p.bin")), nullptr);
    // Cancelling is no error: the status stays that of the answer which had already begun.
    EXPECT_EQ(client->LastStatusCode(), 200);
    // The first upload read the source to its end, so it has to go back to the start before it can
    // be sent again.
    source.seek(0);
    EXPECT_EQ(client->Upload(QStringLiteral("/q.bin"), source), nullptr);
    // The cancelled upload must leave no partial file at the service.
    EXPECT_FALSE(Fake->HasPath(QStringLiteral("/q.bin")));
    EXPECT_FALSE(client->IsBusy());
}

// The progress event runs in the middle of a transfer, and a second call from there would disturb
// its state. The client refuses such a call as busy and carries on with the transfer.
TEST_F(DropBoxClientTest, ACallFromTheProgressEventIsRefusedAndTheTransferGoesOn)
{
    const QByteArray content(512 * 1024, 'z');
    Fake->AddFile(QStringLiteral("/z.bin"), content);
    auto client = Client();
    int refused = 0;
    client->SetOnTransferProgress([&](TSyncDropBox &Sender, const QString &, TSyncDropBoxTask,
                                      std::int64_t, std::int64_t, bool &) {
        // Null alone would not show why the call failed, so status, tag and message are checked as
        // well before it counts as refused.
        if (Sender.GetFileInfo(QStringLiteral("/z.bin"), false) == nullptr
            && Sender.LastStatusCode() == 999 && Sender.LastErrorTag() == u"busy"
            && Sender.LastErrorMsg() == u"This DropBox Handler is busy...")
            ++refused;
    });
    const auto stream = client->Download(QStringLiteral("/z.bin"));
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->data() == content);
    EXPECT_GT(refused, 0);
    // The refused calls never became requests.
    EXPECT_EQ(Fake->Count("/2/files/get_metadata"), 0);
    EXPECT_FALSE(client->IsBusy());
}

TEST_F(DropBoxClientTest, AccountIsCachedAndGoneAfterTheRevoke)
{
    auto client = Client();
    TSyncDropBoxAccountInfo info;
    // Filled beforehand to show that the call overwrites the whole record: the field is empty
    // afterwards.
    info.PhotoUrl = QStringLiteral("kept?");
    ASSERT_TRUE(client->GetAccountInfo(info));
    EXPECT_TRUE(info.Success);
    EXPECT_EQ(info.AccountID, QStringLiteral("dbid:1"));
    EXPECT_EQ(info.DisplayName, QStringLiteral("Ann Site"));
    EXPECT_EQ(info.EMail, QStringLiteral("ann@site.example"));
    EXPECT_TRUE(info.EMailVerified);
    EXPECT_FALSE(info.IsPaired);
    EXPECT_EQ(info.CountryCode, QStringLiteral("DE"));
    EXPECT_TRUE(info.PhotoUrl.isEmpty());
    TSyncDropBoxAccountInfo again;
    ASSERT_TRUE(client->GetAccountInfo(again));
    EXPECT_EQ(again.EMail, info.EMail);
    // Two calls but one request: the second answer comes from the client's cache.
    EXPECT_EQ(Fake->Count("/2/users/get_current_account"), 1);

    // Revokes the token at the service and clears it in the client, so IsConnected() turns false.
    client->DisableToken();
    EXPECT_EQ(Fake->Count("/2/auth/token/revoke"), 1);
    EXPECT_TRUE(client->Token().isEmpty());
    EXPECT_FALSE(client->IsConnected());
    TSyncDropBoxAccountInfo after;
    EXPECT_FALSE(client->GetAccountInfo(after));
    EXPECT_EQ(client->LastStatusCode(), 401);
    // The count is still 1. After the revoke, neither the cache nor a new request answers.
    EXPECT_EQ(Fake->Count("/2/users/get_current_account"), 1);
}

// Answers are written to the debug log, so the client has to take private values out of them
// first.
TEST_F(DropBoxClientTest, TheDebugLogHoldsNoSecrets)
{
    auto log = std::make_shared<TRecordingLog>();
    SetSyncLogSink(log);
    auto client = Client();
    TSyncDropBoxAccountInfo info;
    ASSERT_TRUE(client->GetAccountInfo(info));
    const QString text = log->Entries().join(u'\n');
    // Proves that the answer was logged at all; without it the two checks for missing texts would
    // also pass on an empty log.
    EXPECT_TRUE(text.contains(QStringLiteral("DropBox-Result: users/get_current_account")))
        << text.toStdString();
    // The display name may stay, which shows that only certain values are removed and not the
    // whole answer.
    EXPECT_TRUE(text.contains(QStringLiteral("Ann Site")));
    EXPECT_FALSE(text.contains(QStringLiteral("ann@site.example"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("tok-7f3a"))) << text.toStdString();
}

} // namespace
