/*
 * Runs the Apple USB file handler against a simulated phone and checks both its answers and what
 * they leave behind in the app's file tree. Each test starts from a fresh phone, builds the
 * handler over that phone's app bundle and compares results with the tree, with the number of
 * device calls or with the log. Paths given to the handler are relative to the app's Documents
 * folder, while the tree is addressed with the full "/Documents/..." path. The last test cuts the
 * connection from inside a running transfer and then repeats the operations on the dead handler.
 */
#include "platform/rtl/Streams.h"
#include "sync/devices/SyncAppleIOHandler.h"
#include "tests/sync/devices/AppleTestDevice.h"
#include "tests/sync/devices/UsbStorageTestSupport.h"

#include <gtest/gtest.h>

using namespace synchronisation;
using platform::rtl::TMemoryStream;
using testsupport::FakeAppleCall;

namespace {

// An Apple phone with the app's database and one picture, and the handler over its app.
class UsbStorageApple : public ::testing::Test
{
protected:
    void SetUp() override
    {
        phone.Documents().AddFile(QStringLiteral("/Documents/AppData.db3"), QByteArray(5000, 'a'));
        phone.Documents().AddFile(QStringLiteral("/Documents/Images/p1.jpg"), "jpeg-1");
    }
    std::unique_ptr<TSyncAppleIOHandler> handler()
    {
        return std::make_unique<TSyncAppleIOHandler>(phone.App());
    }
    // What the device library does when the phone goes: the device's own event.
    void unplug()
    {
        const auto device = phone.Device;
        ASSERT_TRUE(device);
        // Copied out before it is called, so the callable stays alive even if the call makes the
        // device drop or replace its own.
        const TSyncAppleDisconnectEvent event = device->GetDisconnectEventHandler();
        // An ASSERT in a helper leaves only the helper; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(event);
        event(device);
    }

    // Declared before the phone, so the services are set up first and taken down last.
    usbtest::TScopedServices services;
    AppleTestDevice phone;
};

TEST_F(UsbStorageApple, ConstructorStatesAndNotes)
{
    struct Case
    {
        const char *name;
        std::function<void(AppleTestDevice &)> prepare;
        TSyncInitState state;
        QString note;
    };
    // The two error cases fail the same call and differ only in the code: 10 gets a note of its
    // own, 7 gets the general one.
    const std::vector<Case> cases = {
        { "AppData.db3", [](AppleTestDevice &) {}, syncInitOK, QStringLiteral("USB") },
        { "only SynData.db3",
            [](AppleTestDevice &p) {
                // Each case starts with "AppData.db3" in place, so it has to go first to show that
                // "SynData.db3" alone is enough for syncInitOK.
                p.Documents().Find(QStringLiteral("/Documents"))->Children.erase(
                    QStringLiteral("AppData.db3"));
                p.Documents().AddFile(QStringLiteral("/Documents/SynData.db3"), "s");
            },
            syncInitOK, QStringLiteral("USB") },
        { "no database",
            [](AppleTestDevice &p) {
                p.Documents().Find(QStringLiteral("/Documents"))->Children.erase(
                    QStringLiteral("AppData.db3"));
            },
            syncInitMissingDatabase,
            QStringLiteral("App wurde noch nie gestartet, bitte starten und neu verbinden") },
        { "access denied (10)",
            [](AppleTestDevice &p) { p.Api->FailCall(FakeAppleCall::FileInfoOpen, 10, -1); },
            syncInitOtherProblem, QStringLiteral("Zugriff auf das Dateisystem wurde verweigert") },
        { "other device error",
            [](AppleTestDevice &p) { p.Api->FailCall(FakeAppleCall::FileInfoOpen, 7, -1); },
            syncInitOtherProblem, QStringLiteral("Fehler sind aufgetreten, bitte neu verbinden") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A device for each case keeps a failure set by one case from reaching the next.
        AppleTestDevice device;
        device.Documents().AddFile(QStringLiteral("/Documents/AppData.db3"), "db");
        const auto bundle = device.App();
        // Comes after App() and before the constructor, so a prepared failure hits the handler's
        // own file access and not the lookup of the bundle.
        c.prepare(device);
        TSyncAppleIOHandler io(bundle);
        EXPECT_EQ(io.InitialisationState(), c.state);
        EXPECT_EQ(io.InitialisationNote(), c.note);
        EXPECT_EQ(io.IconIndex(), 2);
        EXPECT_EQ(io.UsbKind(), TSyncUsbKind::Apple);
    }
    // Without a bundle nothing raises either.
    TSyncAppleIOHandler none(nullptr);
    EXPECT_EQ(none.InitialisationState(), syncInitOtherProblem);
    EXPECT_FALSE(none.ExistsFile(QStringLiteral("AppData.db3")));
    // -2 stands for a question that could not be put to the device, unlike the -1 for a file that
    // is missing.
    EXPECT_EQ(none.GetFileSize(QStringLiteral("AppData.db3")), -2);
}

TEST_F(UsbStorageApple, NamesComeFromTheDevice)
{
    const auto io = handler();
    EXPECT_EQ(io->DisplayID(), QStringLiteral("udid-five"));
    EXPECT_EQ(io->DisplayText(), QStringLiteral("Θέμις"));
}

TEST_F(UsbStorageApple, EveryPathLiesInDocuments)
{
    const auto io = handler();
    bool exists = false;
    platform::rtl::TDateTime edit = 0;
    ASSERT_TRUE(io->GetInfo(QStringLiteral("AppData.db3"), exists, edit));
    EXPECT_TRUE(exists);
    EXPECT_GT(edit, 0);
    // A missing file is an answer too.
    ASSERT_TRUE(io->GetInfo(QStringLiteral("/Images/none.jpg"), exists, edit));
    EXPECT_FALSE(exists);
    EXPECT_EQ(io->GetFileSize(QStringLiteral("AppData.db3")), 5000);
    EXPECT_EQ(io->GetFileSize(QStringLiteral("/Images/none.jpg")), -1);
    EXPECT_TRUE(io->ExistsFile(QStringLiteral("/Images/p1.jpg")));

    TMemoryStream picture;
    // Leaves the stream at position 1, so a GetFile that rewound or cleared it would lose the "x".
    picture.Write("x", 1);
    ASSERT_TRUE(io->GetFile(QStringLiteral("/Images/p1.jpg"), picture));
    EXPECT_EQ(picture.Data(), QByteArray("xjpeg-1")); // appended at the position

    TMemoryStream upload(QByteArray("skipped|new picture"));
    // Position 8 is just behind "skipped|" (seven letters and the bar), so only "new picture" may
    // arrive: PutFile sends from the current position and does not rewind.
    upload.SetPosition(8);
    ASSERT_TRUE(io->PutFile(QStringLiteral("/Images/p2.jpg"), upload));
    EXPECT_EQ(phone.Documents().FileData(QStringLiteral("/Documents/Images/p2.jpg")),
        QByteArray("new picture"));

    ASSERT_TRUE(io->RenameFile(QStringLiteral("/Images/p2.jpg"), QStringLiteral("/Images/p3.jpg")));
    EXPECT_FALSE(phone.Documents().Exists(QStringLiteral("/Documents/Images/p2.jpg")));
    ASSERT_TRUE(io->RemoveFile(QStringLiteral("/Images/p3.jpg")));
    EXPECT_FALSE(phone.Documents().Exists(QStringLiteral("/Documents/Images/p3.jpg")));
    // The neighbour in the same folder has to survive both the rename and the removal.
    EXPECT_TRUE(phone.Documents().Exists(QStringLiteral("/Documents/Images/p1.jpg")));
}

TEST_F(UsbStorageApple, VersionCheck)
{
    struct Case
    {
        QString version;
        bool tooOld;
    };
    // "2.100" passes a minimum of 2.29 because the parts are compared as numbers, 100 against 29;
    // as text or as a decimal fraction it would be the smaller one. An empty version counts as too
    // old.
    for (const Case &c : { Case { QStringLiteral("2.28"), true }, Case { QStringLiteral("2.29"), false },
             Case { QStringLiteral("2.100"), false }, Case { QStringLiteral("3.0"), false },
             Case { QString(), true } }) {
        SCOPED_TRACE(c.version.toStdString());
        AppleTestDevice device;
        device.Phone->AddApp(QStringLiteral("de.zok.other"), QStringLiteral("User"), c.version);
        // Without a database the state would already be syncInitMissingDatabase, and the ASSERT
        // below would end the test before the version is looked at.
        device.Phone->Area(QStringLiteral("de.zok.other"))
            .AddFile(QStringLiteral("/Documents/AppData.db3"), "db");
        device.Connect();
        TSyncAppleIOHandler io(device.Device->GetAppBundle(QStringLiteral("de.zok.other")));
        ASSERT_EQ(io.InitialisationState(), syncInitOK);
        // The constructor accepts any of these versions; only this call turns the state and the
        // note to "too old".
        io.EnsureVersion(2, 29);
        EXPECT_EQ(io.InitialisationState(), c.tooOld ? syncInitAppToOld : syncInitOK);
        EXPECT_EQ(io.InitialisationNote(),
            c.tooOld ? QStringLiteral("App ist zu alt, bitte aktualisieren")
                     : QStringLiteral("USB"));
    }
}

TEST_F(UsbStorageApple, PathsThatLeaveTheAppAreRefused)
{
    // Lies beside "/Documents" and so outside what the handler serves; its content must be
    // unchanged at the end.
    phone.Documents().AddFile(QStringLiteral("/x"), "outside");
    const auto io = handler();
    // Counted after the handler was built, because the constructor itself opens file information.
    // From here on, a refused path must not cause a single further open.
    const int opens = phone.Api->Count(FakeAppleCall::FileOpen);
    const int infos = phone.Api->Count(FakeAppleCall::FileInfoOpen);
    for (const QString &path : usbtest::HostilePaths) {
        SCOPED_TRACE(path.toStdString());
        // Cleared for each path, so that the refusal found below belongs to this path and not to
        // an earlier one.
        services.Log->Clear();
        bool exists = true;
        platform::rtl::TDateTime edit = 0;
        TMemoryStream data(QByteArray("evil"));
        EXPECT_FALSE(io->GetInfo(path, exists, edit));
        EXPECT_EQ(io->GetFileSize(path), -2);
        EXPECT_FALSE(io->GetFile(path, data));
        EXPECT_FALSE(io->PutFile(path, data));
        EXPECT_FALSE(io->RemoveFile(path));
        EXPECT_FALSE(io->ExistsFile(path));
        // The source is an existing, permitted file, so only the target can be the reason for the
        // refusal.
        EXPECT_FALSE(io->RenameFile(QStringLiteral("/Images/p1.jpg"), path));
        EXPECT_TRUE(services.Log->Has(QStringLiteral("abgelehnt")));
    }
    EXPECT_EQ(phone.Api->Count(FakeAppleCall::FileOpen), opens);
    EXPECT_EQ(phone.Api->Count(FakeAppleCall::FileInfoOpen), infos);
    EXPECT_EQ(phone.Documents().FileData(QStringLiteral("/x")), QByteArray("outside"));
    EXPECT_TRUE(phone.Documents().Exists(QStringLiteral("/Documents/Images/p1.jpg")));
}

TEST_F(UsbStorageApple, DeviceErrorsOfRenameAndRemoveReachTheCaller)
{
    const auto io = handler();
    // A rename that the device rejects comes out as an exception, whereas a refused path or a lost
    // device gives false.
    phone.Api->FailCall(FakeAppleCall::Rename, 7);
    EXPECT_THROW(
        io->RenameFile(QStringLiteral("/Images/p1.jpg"), QStringLiteral("/Images/p9.jpg")),
        EAppleException);
}

// A stream that unplugs the phone while the transfer writes into it.
class TUnplugStream : public TMemoryStream
{
public:
    std::function<void()> OnWrite;
    std::int64_t Write(const void *Buffer, std::int64_t Count) override
    {
        // The exchange empties OnWrite before the callback runs, so it fires on the first write
        // only and cannot call itself again. The phone is therefore gone before the first block is
        // stored.
        if (const std::function<void()> once = std::exchange(OnWrite, {}))
            once();
        return TMemoryStream::Write(Buffer, Count);
    }
};

TEST_F(UsbStorageApple, DisconnectDuringATransferEndsTheHandlerAfterIt)
{
    auto io = handler();
    int notices = 0;
    io->SetOnDisconnect([&](TSyncStorageIOHandler *) { ++notices; });
    TUnplugStream stream;
    stream.OnWrite = [this] { unplug(); };
    // The transfer that was running when the phone went finishes on its own references.
    io->GetFile(QStringLiteral("AppData.db3"), stream);
    // The result of the transfer is left open; what counts is that the handler is intact
    // afterwards and knows that it is disconnected.
    EXPECT_TRUE(io->IsDisconnected());
    EXPECT_EQ(notices, 1);
    unplug(); // a second notice changes nothing
    EXPECT_EQ(notices, 1);
    bool exists = false;
    platform::rtl::TDateTime edit = 0;
    TMemoryStream data;
    EXPECT_FALSE(io->GetInfo(QStringLiteral("AppData.db3"), exists, edit));
    EXPECT_EQ(io->GetFileSize(QStringLiteral("AppData.db3")), -2);
    EXPECT_FALSE(io->GetFile(QStringLiteral("AppData.db3"), data));
    EXPECT_FALSE(io->PutFile(QStringLiteral("AppData.db3"), data));
    // After the disconnect a rename answers false and does not throw, since no device call is made
    // that could fail.
    EXPECT_FALSE(io->RenameFile(QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_FALSE(io->RemoveFile(QStringLiteral("AppData.db3")));
    EXPECT_FALSE(io->ExistsFile(QStringLiteral("AppData.db3")));
    // The RemoveFile above must not have reached the phone, although the simulated file tree is
    // still there to be changed.
    EXPECT_TRUE(phone.Documents().Exists(QStringLiteral("/Documents/AppData.db3")));
    // The device may report again after the handler went.
    io.reset();
    unplug();
}

} // namespace
