// A fake app meets the library on the network: it finds it by discovery, connects, and is
// asked about. Until the user says yes it hears nothing but "asking the user" and nothing of
// its folder changes; after the yes it is granted and serves every file request.
#include "FakeApp.h"
#include "HandlerNetworkFixture.h"

#include "platform/rtl/Streams.h"
#include "sync/network/SyncLanIOHandler.h"
#include "sync/utils/SyncUtiles.h"

#include <QDir>
#include <QFile>

using namespace synchronisation;

namespace {

// Kept in lower case because the test lowers the library's GUID text before comparing the two.
const QByteArray DeviceId("8f1d2b3c-0a4e-4c5d-9e6f-7a8b9c0d1e2f");

class FakeAppNetworkTest : public HandlerNetworkFixture
{
protected:
    void SetUp() override
    {
        HandlerNetworkFixture::SetUp();
        AppFolder = Dir.filePath(QStringLiteral("app"));
        // The explicit length keeps the bytes after the embedded zero: 15 characters, the zero and
        // "app" make 19. Without it the array would end at the zero.
        ASSERT_TRUE(fakeapp::WriteFile(
            AppFolder + QStringLiteral("/AppData.db3"), QByteArray("SQLite format 3\0app", 19)));
        ASSERT_TRUE(fakeapp::WriteFile(
            AppFolder + QStringLiteral("/Images/1.jpg"), QByteArray(30000, 'j')));
        // Sorts each connection event by its flag, so a test can wait for either list to reach one
        // entry. It is set before Start, so no event is missed.
        Handler->OnConnection = [this](const std::shared_ptr<TSyncConnection> &Connection,
                                    bool Joined) { (Joined ? Joined_ : Left) << Connection; };
    }

    QString AppFolder;
    QList<std::shared_ptr<TSyncConnection>> Joined_, Left;
};

bool commandsAre(const fakeapp::FakeApp &App, const std::vector<std::uint8_t> &Expected)
{
    return App.Commands() == Expected;
}

} // namespace

TEST_F(FakeAppNetworkTest, TheAppIsServedOnlyAfterTheUserSaysYes)
{
    Start();
    // Taken before the app exists, so it can show that discovery, connecting and the question
    // leave the folder alone.
    const QByteArray before = fakeapp::FolderDigest(AppFolder);
    fakeapp::FakeApp app(AppFolder, "Tablet", DeviceId);
    const std::uint16_t port = fakeapp::FakeApp::Discover();
    ASSERT_EQ(port, 18279) << "the library names its TCP port in the discovery answer";
    ASSERT_TRUE(app.Connect(port));

    ASSERT_TRUE(linktest::ServeMainUntil([&] { return Questions->Asked.size() == 1; }));
    const std::shared_ptr<TSyncConnection> connection = Questions->Asked.front();
    EXPECT_EQ(connection->DisplayName(), QStringLiteral("Tablet"));
    ASSERT_TRUE(app.WaitFor([](const fakeapp::FakeApp &a) { return !a.Commands().empty(); }));
    // The infos follow the opening data; they carry the device ID.
    ASSERT_TRUE(linktest::ServeMainUntil([&] { return !connection->DeviceGuID().isNull(); }));
    EXPECT_EQ(GuIDToText(connection->DeviceGuID()).toLower(), QString::fromLatin1(DeviceId));
    EXPECT_TRUE(Joined_.isEmpty());

    // Yes: the app is granted and joins the window's list.
    Questions->OnAnswer(connection, true, true);
    // The match is exact: 11 when the user is asked, then 10 for the grant. Any other command in
    // between would let the wait run out.
    ASSERT_TRUE(app.WaitFor([](const fakeapp::FakeApp &a) {
        return commandsAre(a, { 11, 10 });
    })) << "before the grant the app hears only that the user is asked";
    // The grant alone triggers no file request; the first one comes from the handler created
    // below.
    EXPECT_TRUE(app.Requests().empty());
    EXPECT_EQ(fakeapp::FolderDigest(AppFolder), before) << "nothing changed before the yes";
    ASSERT_TRUE(linktest::ServeMainUntil([&] { return Joined_.size() == 1; }));
    EXPECT_EQ(Joined_.front(), connection);
    EXPECT_EQ(connection->Authorisation(), syncAuthorised);

    // Every file request, answered from the app's folder.
    TSyncLanIOHandler lan(connection);
    EXPECT_EQ(lan.InitialisationState(), syncInitOK);
    lan.InitiateSync();
    EXPECT_TRUE(lan.ExistsFile(QStringLiteral("Images/1.jpg")));
    EXPECT_FALSE(lan.ExistsFile(QStringLiteral("Images/9.jpg")));
    bool exists = false;
    platform::rtl::TDateTime edit = 0;
    EXPECT_TRUE(lan.GetInfo(QStringLiteral("AppData.db3"), exists, edit));
    EXPECT_TRUE(exists);
    // A TDateTime counts days from 30 December 1899, so 40000 falls in 2009; a file written by
    // this test must be later.
    EXPECT_GT(edit, 40000);
    EXPECT_EQ(lan.GetFileSize(QStringLiteral("Images/1.jpg")), 30000);
    platform::rtl::TMemoryStream picture;
    EXPECT_TRUE(lan.GetFile(QStringLiteral("Images/1.jpg"), picture));
    EXPECT_TRUE(picture.Data() == QByteArray(30000, 'j'));
    platform::rtl::TMemoryStream put(QByteArray(25000, 'p'));
    EXPECT_TRUE(lan.PutFile(QStringLiteral("Images/2.jpg"), put));
    EXPECT_TRUE(
        fakeapp::ReadFile(AppFolder + QStringLiteral("/Images/2.jpg")) == QByteArray(25000, 'p'));
    // Put, rename and remove build on each other: 2.jpg arrives, becomes 3.jpg and is then
    // deleted, which leaves 1.jpg as the only picture.
    EXPECT_TRUE(lan.RenameFile(QStringLiteral("Images/2.jpg"), QStringLiteral("Images/3.jpg")));
    EXPECT_TRUE(QFile::exists(AppFolder + QStringLiteral("/Images/3.jpg")));
    EXPECT_TRUE(lan.RemoveFile(QStringLiteral("Images/3.jpg")));
    EXPECT_FALSE(QFile::exists(AppFolder + QStringLiteral("/Images/3.jpg")));
    const QString upload = Dir.filePath(QStringLiteral("upload.db3"));
    ASSERT_TRUE(fakeapp::WriteFile(upload, QByteArray("SQLite format 3\0new", 19)));
    // Passes on the edit time that GetInfo returned above, so that call has to come first.
    EXPECT_TRUE(lan.UploadDatabase(upload, edit));
    EXPECT_TRUE(
        fakeapp::ReadFile(AppFolder + QStringLiteral("/AppData.db3")) == fakeapp::ReadFile(upload));
    lan.FinaliseSync();
    // One request per handler call, in call order: 10 from InitiateSync, 7 twice for ExistsFile, 2
    // GetInfo, 9 GetFileSize, 3 GetFile, 4 PutFile, 5 RenameFile, 6 RemoveFile, 12 UploadDatabase
    // and 11 FinaliseSync. Adding or moving a call above means changing this list.
    EXPECT_EQ(app.Requests(), (std::vector<std::uint8_t> { 10, 7, 7, 2, 9, 3, 4, 5, 6, 12, 11 }));
    // Still the two commands from the grant: file requests are recorded separately, although the
    // numbers 10 and 11 occur in both lists.
    EXPECT_EQ(app.Commands(), (std::vector<std::uint8_t> { 11, 10 }));

    // The app leaves: the window hears it.
    app.Close();
    ASSERT_TRUE(linktest::ServeMainUntil([&] { return Left.size() == 1; }));
    EXPECT_FALSE(connection->IsConnected());
    // The picture is still in the app's folder, so false here comes from the ended connection, not
    // from a missing file.
    EXPECT_FALSE(lan.ExistsFile(QStringLiteral("Images/1.jpg")));
}

TEST_F(FakeAppNetworkTest, ARefusedAppGetsNoRequestAndKeepsItsFolder)
{
    Start();
    const QByteArray before = fakeapp::FolderDigest(AppFolder);
    fakeapp::FakeApp app(AppFolder, "Tablet", DeviceId);
    ASSERT_TRUE(app.Connect(fakeapp::FakeApp::Discover()));
    ASSERT_TRUE(linktest::ServeMainUntil([&] { return Questions->Asked.size() == 1; }));
    // The refusal goes through the same callback as the grant, with both flags false; the app then
    // hears 12 in place of 10.
    Questions->OnAnswer(Questions->Asked.front(), false, false);
    ASSERT_TRUE(app.WaitFor([](const fakeapp::FakeApp &a) { return commandsAre(a, { 11, 12 }); }));
    EXPECT_TRUE(app.Requests().empty());
    EXPECT_TRUE(Joined_.isEmpty());
    EXPECT_EQ(fakeapp::FolderDigest(AppFolder), before);
}
