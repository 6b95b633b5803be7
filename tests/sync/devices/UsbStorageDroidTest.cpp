/*
 * Runs the Android USB file handler over a simulated portable device and checks its answers, log
 * lines, dialogs and device calls. The fixture builds the app's folder, and open() goes from the
 * manager to the device, from there to the app bundle and then to a new handler, which stands for
 * a new connection. The central rule is that reading "AppData.db3" is answered by "SynData.db3"
 * while that exists, whereas removing goes to the file that was named. Other tests cover the
 * single run allowed per connection, refused paths, and a disconnect that arrives during a
 * transfer or from another thread.
 */
#include "platform/rtl/Streams.h"
#include "sync/devices/DroidHandler.h"
#include "sync/devices/SyncDroidIOHandler.h"
#include "tests/support/FakeDroidDevice.h"
#include "tests/sync/devices/UsbStorageTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>

using namespace synchronisation;
using platform::dialogs::TDialogCall;
using platform::dialogs::TMessageKind;
using platform::rtl::TMemoryStream;
using testsupport::FakeDroidManager;
using testsupport::FakeDroidPortable;

namespace {

const QString PhoneID = QStringLiteral(
    "\\\\?\\usb#vid_18d1&pid_4ee1#0123456789#{6AC27878-A6FA-4155-BA85-F98F491D4F33}");
const QString BundleName = QStringLiteral("de.zok.pellix");

// A phone whose app folder holds "AppData.db3", one picture and "usbsupport".
class UsbStorageDroid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        phone = std::make_shared<FakeDroidPortable>();
        storage = phone->AddStorage(QStringLiteral("Interner Speicher"));
        app = phone->AddPath(storage, QStringLiteral("Android/data/") + BundleName);
        files = phone->AddFolder(app, QStringLiteral("files"));
        database = phone->AddFile(files, QStringLiteral("AppData.db3"), QByteArray(3000, 'a'));
        phone->AddFile(files, QStringLiteral("usbsupport"), "");
        images = phone->AddFolder(files, QStringLiteral("Images"));
        picture = phone->AddFile(images, QStringLiteral("p1.jpg"), "jpeg-1");
        // The middle value tells whether the device is a drive; ADriveIsAnotherKind registers the
        // same content with true.
        manager.add(PhoneID, { QStringLiteral("Pixel 7"), false, phone });
    }
    // Ends the handler while the device, the phone and the services are still alive.
    void TearDown() override { io.reset(); }

    // Replaces both the device and the handler, so a reference from an earlier call is dangling
    // after the next one. Tests that call it twice go on with the new result or with io.
    TSyncDroidIOHandler &open()
    {
        device = TDroidDevice::Create(manager, PhoneID, DroidDisplayIDPattern());
        std::shared_ptr<IDroidAppBundle> bundle;
        // ASSERT_TRUE cannot be used here, because it needs a function that returns void.
        EXPECT_TRUE(device->GetAppBundle(BundleName, bundle));
        // Moved, so that no second reference to the bundle stays behind in the fixture; the test
        // that disconnects during a transfer depends on this.
        io = std::make_unique<TSyncDroidIOHandler>(std::move(bundle));
        return *io;
    }
    QString addSynData(const QByteArray &Data)
    {
        return phone->AddFile(files, QStringLiteral("SynData.db3"), Data);
    }
    // Returns one entry per object, so two objects with the same name appear twice and a caller
    // can count them. Each child must have an OriginalFileName, as it is dereferenced without a
    // check.
    QStringList namesIn(const QString &Folder) const
    {
        QStringList names;
        // The ids are checked with has() before they are looked up, so an id left over from a
        // deleted object is skipped.
        for (const QString &id : phone->object(Folder).Childs)
            if (phone->has(id))
                names << *phone->object(id).Values.OriginalFileName;
        return names;
    }

    usbtest::TScopedServices services;
    std::shared_ptr<FakeDroidPortable> phone;
    FakeDroidManager manager;
    // Objects are addressed by id and not by path; the ids are kept so that a test can delete,
    // alter or block one particular object.
    QString storage, app, files, database, images, picture;
    std::shared_ptr<TDroidDevice> device;
    std::unique_ptr<TSyncDroidIOHandler> io;
};

TEST_F(UsbStorageDroid, ConstructorStatesAndNotes)
{
    TSyncDroidIOHandler &h = open();
    EXPECT_EQ(h.InitialisationState(), syncInitOK);
    EXPECT_EQ(h.InitialisationNote(), QStringLiteral("USB"));
    EXPECT_EQ(h.DisplayText(), device->DisplayName());
    EXPECT_EQ(h.DisplayID(), device->DisplayID());
    EXPECT_EQ(h.IconIndex(), 2);
    EXPECT_EQ(h.UsbKind(), TSyncUsbKind::Droid);
    EXPECT_FALSE(h.IsDrive());

    // The files are looked at when a handler is constructed, so each change here is followed by a
    // new open().
    phone->Delete(database, false);
    EXPECT_EQ(open().InitialisationState(), syncInitMissingDatabase);
    EXPECT_EQ(io->InitialisationNote(),
        QStringLiteral("App wurde noch nie gestartet, bitte starten und neu verbinden"));
    // "SynData.db3" alone is enough: "AppData.db3" is still deleted at this point.
    addSynData("s");
    EXPECT_EQ(open().InitialisationState(), syncInitOK);

    TSyncDroidIOHandler none(nullptr);
    EXPECT_EQ(none.InitialisationState(), syncInitOtherProblem);
    EXPECT_EQ(none.InitialisationNote(), QStringLiteral("Fehler sind aufgetreten, bitte neu verbinden"));
    EXPECT_EQ(none.GetFileSize(QStringLiteral("AppData.db3")), -2);
}

TEST_F(UsbStorageDroid, ADriveIsAnotherKind)
{
    // The same phone object under a second id, so the drive flag is the only thing that can change
    // the kind.
    manager.add(QStringLiteral("drive-1"), { QStringLiteral("STICK"), true, phone });
    device = TDroidDevice::Create(manager, QStringLiteral("drive-1"), DroidDisplayIDPattern());
    std::shared_ptr<IDroidAppBundle> bundle;
    ASSERT_TRUE(device->GetAppBundle(BundleName, bundle));
    TSyncDroidIOHandler drive(bundle);
    EXPECT_TRUE(drive.IsDrive());
    EXPECT_EQ(drive.UsbKind(), TSyncUsbKind::Drive);
}

TEST_F(UsbStorageDroid, UsbSupportFile)
{
    // The comma operator finishes its left side first, so open() has already replaced io when the
    // state is read on the right.
    EXPECT_EQ((open().EnsureUsbSupport(QStringLiteral("usbsupport")), io->InitialisationState()),
        syncInitOK);
    // No such file exists, and its absence alone turns a handler that was OK into one whose app is
    // too old.
    io->EnsureUsbSupport(QStringLiteral("usbsupport2"));
    EXPECT_EQ(io->InitialisationState(), syncInitAppToOld);
    EXPECT_EQ(io->InitialisationNote(), QStringLiteral("App ist zu alt, bitte aktualisieren"));
}

TEST_F(UsbStorageDroid, AppDataIsAnsweredBySynDataWhileItExists)
{
    TSyncDroidIOHandler &h = open();
    bool exists = false;
    platform::rtl::TDateTime edit = 0;
    // Without "SynData.db3" the app's own file; a missing file is no answer.
    ASSERT_TRUE(h.GetInfo(QStringLiteral("AppData.db3"), exists, edit));
    const platform::rtl::TDateTime appEdit = edit;
    EXPECT_EQ(h.GetFileSize(QStringLiteral("AppData.db3")), 3000);
    exists = false;
    // A value no file has, to show that a failed GetInfo leaves the caller's variable alone. The
    // Apple handler differs here: it returns true for a missing file and sets exists to false.
    edit = 7;
    EXPECT_FALSE(h.GetInfo(QStringLiteral("/Images/none.jpg"), exists, edit));
    EXPECT_FALSE(exists);
    EXPECT_EQ(edit, 7);
    EXPECT_EQ(h.GetFileSize(QStringLiteral("/Images/none.jpg")), -1);

    const QString syn = addSynData("synced");
    // Set apart from the date of "AppData.db3", so the date shows which file answered. The size
    // does the same: 6 bytes for "synced" against 3000.
    phone->object(syn).Values.Modified = 46123.25;
    // The log lines checked below have to come from the calls that follow, not from those made
    // without "SynData.db3".
    services.Log->Clear();
    ASSERT_TRUE(h.GetInfo(QStringLiteral("AppData.db3"), exists, edit));
    EXPECT_TRUE(exists);
    EXPECT_EQ(edit, *phone->object(syn).Values.Modified);
    EXPECT_NE(edit, appEdit);
    EXPECT_EQ(h.GetFileSize(QStringLiteral("AppData.db3")), 6);
    EXPECT_TRUE(h.ExistsFile(QStringLiteral("AppData.db3")));
    TMemoryStream data;
    ASSERT_TRUE(h.GetFile(QStringLiteral("AppData.db3"), data));
    EXPECT_EQ(data.Data(), QByteArray("synced"));
    EXPECT_TRUE(services.Log->Has(QStringLiteral("TSyncDroidStorage.GetInfo(AppData.db3, ..)")));
    EXPECT_TRUE(
        services.Log->Has(QStringLiteral("TSyncDroidStorage.GetFileSize(AppData.db3, ..)")));
    EXPECT_TRUE(services.Log->Has(QStringLiteral("TSyncDroidStorage.ExistsFile(AppData.db3)")));
    EXPECT_TRUE(services.Log->Has(QStringLiteral("Found SynData.db3 --> redirecting")));

    // Removing goes to the file named, not to the redirection.
    ASSERT_TRUE(h.RemoveFile(QStringLiteral("AppData.db3")));
    EXPECT_FALSE(phone->has(database));
    EXPECT_TRUE(phone->has(syn));
    // "AppData.db3" is gone now and "SynData.db3" is not taken in its place, so a second removal
    // fails.
    EXPECT_FALSE(h.RemoveFile(QStringLiteral("AppData.db3")));
}

TEST_F(UsbStorageDroid, AFailedSynDataCopyFallsBackToAppDataAlone)
{
    TSyncDroidIOHandler &h = open();
    const QString syn = addSynData(QByteArray(4000, 's'));
    // Half of "SynData.db3" arrives before the device fails.
    phone->object(syn).FailReadAfter = 2048;
    TMemoryStream data;
    // The fallback has to take back the part of "SynData.db3" already written, but only down to
    // where the transfer began. The result is the 4 bytes of "head" plus 3000 bytes of
    // "AppData.db3", with none of the 's' bytes between them.
    data.Write("head", 4);
    ASSERT_TRUE(h.GetFile(QStringLiteral("AppData.db3"), data));
    EXPECT_EQ(data.Data(), QByteArray("head") + QByteArray(3000, 'a'));
    EXPECT_TRUE(services.Log->Has(QStringLiteral("get SynData.db3 failed --> try get AppData.db3")));
    // A folder of that name is no database.
    phone->Delete(syn, false);
    phone->AddFolder(files, QStringLiteral("SynData.db3"));
    TMemoryStream again;
    ASSERT_TRUE(h.GetFile(QStringLiteral("AppData.db3"), again));
    EXPECT_EQ(again.Data(), QByteArray(3000, 'a'));
    // A folder asked for directly has no other file to fall back to, so the call fails.
    EXPECT_FALSE(h.GetFile(QStringLiteral("/Images"), again));
}

TEST_F(UsbStorageDroid, PutFileMakesTheFolderAndForcesOnlyTheDatabase)
{
    TSyncDroidIOHandler &h = open();
    TMemoryStream thumb(QByteArray("new"));
    // Neither "Thumbs" nor "2024" exists yet, so both levels have to be created on the way.
    ASSERT_TRUE(h.PutFile(QStringLiteral("/Thumbs/2024/t1.jpg"), thumb));
    TMemoryStream read;
    ASSERT_TRUE(h.GetFile(QStringLiteral("/Thumbs/2024/t1.jpg"), read));
    EXPECT_EQ(read.Data(), QByteArray("new"));

    // An old object that cannot be removed first blocks a plain file but not the database.
    phone->fail(QStringLiteral("Delete"), picture);
    TMemoryStream other(QByteArray("other"));
    EXPECT_FALSE(h.PutFile(QStringLiteral("/Images/p1.jpg"), other));
    // The same obstacle as for the picture, now on the database: the old object refuses to be
    // deleted, and the upload must succeed all the same.
    const QString syn = addSynData("old");
    phone->fail(QStringLiteral("Delete"), syn);
    TMemoryStream result(QByteArray("database"));
    ASSERT_TRUE(h.PutFile(QStringLiteral("SynData.db3"), result));
    // Lifts the failures set above, so that reading back is not influenced by them.
    phone->heal();
    TMemoryStream synced;
    // Must deliver the new content, although the old object could not be removed before the
    // upload.
    ASSERT_TRUE(h.GetFile(QStringLiteral("SynData.db3"), synced));
    EXPECT_EQ(synced.Data(), QByteArray("database"));
}

TEST_F(UsbStorageDroid, RenameDoesNothingAndTheUploadPassesWithAppDataGone)
{
    TSyncDroidIOHandler &h = open();
    addSynData("result");
    // Reports success without touching the phone; "AppData.db3" is still the app's own object
    // afterwards. The real exchange is left to ReplaceFile.
    EXPECT_TRUE(h.RenameFile(QStringLiteral("SynData.db3"), QStringLiteral("AppData.db3")));
    EXPECT_TRUE(phone->has(database));
    // The upload's replacement: the app's file goes, the result stays as "SynData.db3".
    ASSERT_TRUE(h.ReplaceFile(QStringLiteral("SynData.db3"), QStringLiteral("AppData.db3")));
    EXPECT_FALSE(phone->has(database));
    // Exactly one: the result was neither removed along with the app's file nor stored a second
    // time.
    EXPECT_EQ(namesIn(files).count(QStringLiteral("SynData.db3")), 1);
    // Again, with "AppData.db3" already gone.
    EXPECT_TRUE(h.ReplaceFile(QStringLiteral("SynData.db3"), QStringLiteral("AppData.db3")));
    // An app file that cannot be removed fails it.
    const QString back = phone->AddFile(files, QStringLiteral("AppData.db3"), "a");
    // The file had to be added again because the calls above removed it. While it stays,
    // ReplaceFile may not report success.
    phone->fail(QStringLiteral("Delete"), back);
    EXPECT_FALSE(h.ReplaceFile(QStringLiteral("SynData.db3"), QStringLiteral("AppData.db3")));
}

TEST_F(UsbStorageDroid, OneRunPerConnection)
{
    TSyncDroidIOHandler &h = open();
    EXPECT_TRUE(h.CanStartSync());
    h.InitiateSync();
    // Starting a run does not use up the connection; only FinaliseSync does.
    EXPECT_TRUE(h.CanStartSync());
    h.FinaliseSync();
    EXPECT_FALSE(h.CanStartSync());
    const QList<TDialogCall> calls = services.Dialogs->Calls();
    // The two permitted calls before were silent, so the single dialog belongs to the refusal.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].kind, TMessageKind::Warning);
    EXPECT_EQ(calls[0].caption, QStringLiteral("Synchronisation nicht möglich"));
    EXPECT_EQ(calls[0].text,
        QStringLiteral("Bitte ziehen Sie das Geräte vom USB-Kabel ab und starten darauf die "
                       "App, bevor Sie das Gerät wieder anstecken und erneut Synchronisieren."));
    // A new connection is a new handler.
    EXPECT_TRUE(open().CanStartSync());
}

// The run's thread asks, the main thread shows the warning.
TEST_F(UsbStorageDroid, TheRefusalIsShownOnTheMainThread)
{
    class TThreadDialogs : public platform::dialogs::TScriptedDialogService
    {
    public:
        // Atomic, because a call may arrive on either thread.
        std::atomic<int> OnMain = 0, Elsewhere = 0;
        void ShowMessage(const QString &Text, const QString &Caption, TMessageKind Kind) override
        {
            // The condition selects one of the two counters, and that one is incremented. This
            // needs an existing QCoreApplication, whose thread counts as the main thread.
            ++(QThread::currentThread() == QCoreApplication::instance()->thread() ? OnMain
                                                                                 : Elsewhere);
            TScriptedDialogService::ShowMessage(Text, Caption, Kind);
        }
    };
    auto dialogs = std::make_shared<TThreadDialogs>();
    platform::dialogs::SetDialogService(dialogs);
    TSyncDroidIOHandler &h = open();
    h.FinaliseSync();
    std::atomic<bool> done = false;
    // Starts as true, so that only an actual refusal can make it false.
    std::atomic<bool> answer = true;
    std::thread run([&] {
        answer = h.CanStartSync();
        // Set after the answer, so the loop below cannot end before the answer is there.
        done = true;
    });
    // The main thread has to process events here, because that is how it receives the warning the
    // worker asks for. Joining at once would leave the warning undelivered.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    run.join();
    EXPECT_FALSE(answer);
    EXPECT_EQ(dialogs->OnMain.load(), 1);
    EXPECT_EQ(dialogs->Elsewhere.load(), 0);
}

TEST_F(UsbStorageDroid, PathsThatLeaveTheAppAreRefused)
{
    // Placed in the app's folder next to "files", one level above what the handler serves.
    const QString outside = phone->AddFile(app, QStringLiteral("x"), "outside");
    TSyncDroidIOHandler &h = open();
    // Gives ReplaceFile a valid source, so only its target can be refused, and has the redirection
    // in place while the paths are tried.
    phone->AddFile(files, QStringLiteral("SynData.db3"), "s");
    // Taken after open(), so device calls made while connecting do not count; the comparison at
    // the end allows no additional ones.
    const int reads = phone->callCount(QStringLiteral("OpenRead"));
    const int creates = phone->callCount(QStringLiteral("CreateObject"));
    const int deletes = phone->callCount(QStringLiteral("Delete"));
    for (const QString &path : usbtest::HostilePaths) {
        SCOPED_TRACE(path.toStdString());
        services.Log->Clear();
        bool exists = false;
        platform::rtl::TDateTime edit = 0;
        TMemoryStream data(QByteArray("evil"));
        EXPECT_FALSE(h.GetInfo(path, exists, edit));
        EXPECT_EQ(h.GetFileSize(path), -2);
        EXPECT_FALSE(h.GetFile(path, data));
        EXPECT_FALSE(h.PutFile(path, data));
        EXPECT_FALSE(h.RemoveFile(path));
        EXPECT_FALSE(h.ExistsFile(path));
        EXPECT_FALSE(h.ReplaceFile(QStringLiteral("SynData.db3"), path));
        EXPECT_TRUE(services.Log->Has(QStringLiteral("abgelehnt")));
    }
    EXPECT_EQ(phone->callCount(QStringLiteral("OpenRead")), reads);
    EXPECT_EQ(phone->callCount(QStringLiteral("CreateObject")), creates);
    EXPECT_EQ(phone->callCount(QStringLiteral("Delete")), deletes);
    EXPECT_TRUE(phone->has(outside));
}

// A stream that unplugs the phone while the transfer writes into it.
class TUnplugStream : public TMemoryStream
{
public:
    std::function<void()> OnWrite;
    std::int64_t Write(const void *Buffer, std::int64_t Count) override
    {
        // Emptied before it is called, so the disconnect happens once, on the first write and
        // before that block is stored.
        if (const std::function<void()> once = std::exchange(OnWrite, {}))
            once();
        return TMemoryStream::Write(Buffer, Count);
    }
};

TEST_F(UsbStorageDroid, DisconnectDuringATransferEndsTheHandlerAfterIt)
{
    TSyncDroidIOHandler &h = open();
    int notices = 0;
    h.SetOnDisconnect([&](TSyncStorageIOHandler *) { ++notices; });
    // The handler is the only holder of the bundle; the device stays with its manager.
    TUnplugStream stream;
    // Runs inside GetFile's own write, so the transfer has to keep what it still uses alive until
    // it returns.
    stream.OnWrite = [this] { device->DoDisconnect(true); };
    h.GetFile(QStringLiteral("AppData.db3"), stream);
    EXPECT_TRUE(h.IsDisconnected());
    EXPECT_EQ(notices, 1);
    bool exists = false;
    platform::rtl::TDateTime edit = 0;
    TMemoryStream data(QByteArray("x"));
    EXPECT_FALSE(h.GetInfo(QStringLiteral("AppData.db3"), exists, edit));
    EXPECT_EQ(h.GetFileSize(QStringLiteral("AppData.db3")), -2);
    EXPECT_FALSE(h.GetFile(QStringLiteral("AppData.db3"), data));
    EXPECT_FALSE(h.PutFile(QStringLiteral("SynData.db3"), data));
    EXPECT_FALSE(h.RemoveFile(QStringLiteral("AppData.db3")));
    EXPECT_FALSE(h.ExistsFile(QStringLiteral("AppData.db3")));
    EXPECT_FALSE(h.ReplaceFile(QStringLiteral("SynData.db3"), QStringLiteral("AppData.db3")));
    // The RemoveFile and ReplaceFile calls above would have deleted this object if they had still
    // reached the phone.
    EXPECT_TRUE(phone->has(database));
    io.reset();
    // The device's event after the handler went reaches nobody.
    device->DoDisconnect(true);
}

TEST_F(UsbStorageDroid, DisconnectFromTheDeviceThreadWhileOperationsRun)
{
    TSyncDroidIOHandler &h = open();
    // Atomic, because the notice arrives on the thread that disconnects.
    std::atomic<int> notices = 0;
    h.SetOnDisconnect([&](TSyncStorageIOHandler *) { ++notices; });
    std::atomic<bool> running = false;
    std::thread library([&] {
        // Waits until the loop below has begun, so that the disconnect falls among running
        // operations and not before them.
        while (!running)
            std::this_thread::yield();
        device->DoDisconnect(true);
    });
    TMemoryStream data;
    bool exists = false;
    platform::rtl::TDateTime edit = 0;
    // The limit makes a disconnect that is never noticed end in a failed check instead of an
    // endless loop.
    for (int i = 0; i < 200000; ++i) {
        running = true;
        const bool reached = h.GetInfo(QStringLiteral("/Images/p1.jpg"), exists, edit);
        // Both are required: a failed GetInfo alone does not yet show that the handler has taken
        // in the disconnect.
        if (!reached && h.IsDisconnected())
            break;
    }
    // Joined before the checks, so DoDisconnect has returned and the number of notices is final.
    library.join();
    EXPECT_TRUE(h.IsDisconnected());
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(h.GetFile(QStringLiteral("/Images/p1.jpg"), data));
}

} // namespace
