// Apps that break the rules over real TCP: oversized opening texts and info counts, a
// repeated info key, a slow opening, a truncated answer, a file whose count promises more
// bytes than came, an answer cut off by the end of the connection. Each fails only its own
// connection or request; a second app, granted beside it, goes on being served throughout.
#include "FakeApp.h"
#include "FakeAppFilesSupport.h"
#include "FakeAppPeer.h"
#include "HandlerNetworkFixture.h"

#include "platform/rtl/Streams.h"
#include "sync/network/SyncLanIOHandler.h"

#include <QDir>
#include <QFile>

#include <functional>

using namespace synchronisation;

namespace {

constexpr std::uint16_t Port = 18279;

class HostileAppNetworkTest : public HandlerNetworkFixture
{
protected:
    void SetUp() override
    {
        HandlerNetworkFixture::SetUp();
        // Short protocol waits, so that a slow opening ends within the test.
        OldScale = NetworkTimeScale();
        SetNetworkTimeScale(0.05);
        for (const char *name : { "good", "bad" }) {
            const QString folder = Dir.filePath(QLatin1String(name));
            ASSERT_TRUE(fakeapp::WriteFile(
                folder + QStringLiteral("/AppData.db3"), QByteArray("SQLite format 3\0", 16)));
            ASSERT_TRUE(fakeapp::WriteFile(folder + QStringLiteral("/Images/1.jpg"), Picture));
        }
        Start();
    }
    void TearDown() override
    {
        HandlerNetworkFixture::TearDown();
        SetNetworkTimeScale(OldScale);
    }

    // Connects the app, says yes to it and waits for its grant; the connection.
    std::shared_ptr<TSyncConnection> Grant(fakeapp::FakeApp &App)
    {
        const size_t asked = Questions->Asked.size();
        EXPECT_TRUE(App.Connect(Port));
        EXPECT_TRUE(linktest::ServeMainUntil([&] { return Questions->Asked.size() > asked; }));
        if (Questions->Asked.size() <= asked)
            return nullptr;
        const auto connection = Questions->Asked.back();
        Questions->OnAnswer(connection, true, true);
        EXPECT_TRUE(
            App.WaitFor([](const fakeapp::FakeApp &a) { return a.Commands().size() == 2; }));
        return connection;
    }

    // The good app is served: a picture comes whole.
    void ExpectServed(TSyncLanIOHandler &Lan, const char *Case)
    {
        platform::rtl::TMemoryStream file;
        EXPECT_TRUE(Lan.GetFile(QStringLiteral("Images/1.jpg"), file)) << Case;
        EXPECT_TRUE(file.Data() == Picture) << Case;
    }

    const QByteArray Picture = QByteArray(40000, 'x');
    double OldScale = 1;
};

} // namespace

TEST_F(HostileAppNetworkTest, BrokenOpeningsFailOnlyTheirOwnConnection)
{
    fakeapp::FakeApp good(
        Dir.filePath(QStringLiteral("good")), "Gut", "11111111-2222-3333-4444-555555555555");
    const auto goodConnection = Grant(good);
    ASSERT_TRUE(goodConnection);
    TSyncLanIOHandler lan(goodConnection);
    const std::int32_t tooLong = SyncConnectionLimits().MaxTextBytes + 1;
    const std::int32_t tooMany = SyncConnectionLimits().MaxInfoCount + 1;
    const QByteArray opening = linktest::Opening("Böse", 0, true, 6);

    struct Case
    {
        const char *Name;
        QByteArray Bytes; // after the version
        bool Asked; // the opening data was whole: the user is asked, and the question withdrawn
    };
    const Case cases[] = {
        { "oversized first text", linktest::Int32(tooLong) + QByteArray(100, 'a'), false },
        { "oversized name", linktest::Text("app") + linktest::Int32(tooLong), false },
        { "negative text size", linktest::Int32(-1), false },
        { "oversized info count", opening + QByteArray(1, char(16)) + linktest::Int32(tooMany),
            true },
        { "oversized info text",
            opening + QByteArray(1, char(16)) + linktest::Int32(1) + linktest::Int32(tooLong),
            true },
        { "repeated info key",
            opening + QByteArray(1, char(16)) + linktest::Infos({ { "a", "1" }, { "a", "2" } }),
            true },
        { "device ID that is no GUID",
            opening + QByteArray(1, char(16)) + linktest::Infos({ { "did", "kein-guid" } }), true },
        { "slow opening", linktest::Text("app"), false },
    };
    for (const Case &c : cases) {
        const size_t asked = Questions->Asked.size();
        const size_t removed = Questions->Removed.size();
        nettest::FakeAppPeer bad;
        ASSERT_TRUE(bad.Connect(Port)) << c.Name;
        ASSERT_TRUE(bad.SendVersion(2015.0f) && bad.Send(c.Bytes)) << c.Name;
        // Meanwhile the good app is served, the slow opening not holding it up.
        ExpectServed(lan, c.Name);
        QByteArray rest;
        EXPECT_TRUE(bad.ReadUntilClosed(rest, 30000)) << c.Name << ": the library ends it";
        if (c.Asked) {
            EXPECT_EQ(rest.left(1), QByteArray(1, char(11))) << c.Name;
            ASSERT_TRUE(linktest::ServeMainUntil([&] {
                return Questions->Removed.size() == removed + 1;
            })) << c.Name
                << ": the question is withdrawn";
            // Asked about or not (the question may come after the end), it is gone.
            TSyncConnection *gone = Questions->Removed.back();
            EXPECT_NE(gone, goodConnection.get()) << c.Name;
            for (const auto &question : Questions->Asked)
                EXPECT_TRUE(question.get() != gone || !question->IsConnected()) << c.Name;
        } else {
            EXPECT_EQ(Questions->Asked.size(), asked) << c.Name << ": nobody is asked";
            EXPECT_FALSE(rest.contains(char(11))) << c.Name;
        }
        EXPECT_TRUE(goodConnection->IsConnected()) << c.Name;
    }
    ExpectServed(lan, "after all");
    EXPECT_EQ(Handler->ConnectionCount(), 1);
}

TEST_F(HostileAppNetworkTest, BrokenAnswersFailOnlyTheirRequest)
{
    fakeapp::FakeApp good(
        Dir.filePath(QStringLiteral("good")), "Gut", "11111111-2222-3333-4444-555555555555");
    fakeapp::FakeApp bad(
        Dir.filePath(QStringLiteral("bad")), "Böse", "11111111-2222-3333-4444-666666666666");
    // The bad app's answers to GetFile and GetInfo, by the request's path.
    bad.BeforeAnswer = [](const QByteArray &Request, QByteArray &Answer) {
        const std::uint8_t kind = fakeapp::RequestKind(Request);
        const QString path = fakeapp::RequestPath(Request);
        if (path == QStringLiteral("cut"))
            return false; // the connection ends in the middle of the request
        if (kind == 2 && path == QStringLiteral("truncated"))
            Answer = fakeapp::OkHeader(2) + QByteArray(1, '\1') + QByteArray(3, '\0');
        if (kind == 3 && path == QStringLiteral("short"))
            Answer = fakeapp::OkHeader(3) + fakeapp::Int64Bytes(100000) + QByteArray(10, 'y');
        if (kind == 3 && path == QStringLiteral("huge"))
            Answer = fakeapp::OkHeader(3) + fakeapp::Int64Bytes(INT64_MAX) + QByteArray(10, 'y');
        if (kind == 9 && path == QStringLiteral("other kind"))
            Answer = fakeapp::OkHeader(7) + QByteArray(1, '\1');
        return true;
    };
    const auto goodConnection = Grant(good);
    const auto badConnection = Grant(bad);
    ASSERT_TRUE(goodConnection && badConnection);
    TSyncLanIOHandler goodLan(goodConnection);
    TSyncLanIOHandler badLan(badConnection);

    bool exists = false;
    platform::rtl::TDateTime edit = 0;
    EXPECT_FALSE(badLan.GetInfo(QStringLiteral("truncated"), exists, edit));
    ExpectServed(goodLan, "truncated answer");
    platform::rtl::TMemoryStream file;
    EXPECT_FALSE(badLan.GetFile(QStringLiteral("short"), file));
    EXPECT_EQ(file.Size(), 0) << "nothing of a short file is handed out";
    EXPECT_FALSE(badLan.GetFile(QStringLiteral("huge"), file));
    EXPECT_EQ(file.Size(), 0);
    ExpectServed(goodLan, "count beyond the bytes");
    // The bad app's connection still serves proper answers.
    EXPECT_TRUE(badLan.GetFile(QStringLiteral("Images/1.jpg"), file));
    EXPECT_TRUE(file.Data() == Picture);

    // An answer of another kind is dropped: the request waits for its own, which never comes,
    // and the connection is closed after the wait limit.
    EXPECT_EQ(badLan.GetFileSize(QStringLiteral("other kind")), -2);
    EXPECT_TRUE(bad.WaitFor([](const fakeapp::FakeApp &a) { return a.Closed(); }));
    ExpectServed(goodLan, "answer of another kind");

    // The end in the middle of a request fails it at once.
    fakeapp::FakeApp cut(
        Dir.filePath(QStringLiteral("bad")), "Weg", "11111111-2222-3333-4444-777777777777");
    cut.BeforeAnswer = bad.BeforeAnswer;
    const auto cutConnection = Grant(cut);
    ASSERT_TRUE(cutConnection);
    TSyncLanIOHandler cutLan(cutConnection);
    EXPECT_FALSE(cutLan.ExistsFile(QStringLiteral("cut")));
    EXPECT_FALSE(cutLan.ExistsFile(QStringLiteral("Images/1.jpg"))) << "the connection is gone";
    ExpectServed(goodLan, "connection ended mid-request");
    EXPECT_TRUE(goodConnection->IsConnected());
}
