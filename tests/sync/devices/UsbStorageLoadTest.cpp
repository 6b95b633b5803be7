/*
 * Puts the SQLite storages on top of the USB handlers and simulated phones, and checks what a
 * storage makes of its handler. Helpers build a phone with the app's files and return a handler,
 * which the storage then takes over. The tests follow a storage through its life: the app check on
 * creation, the hint before loading, the question whether a run may start, and the upload of the
 * result.
 */
#include "platform/rtl/Streams.h"
#include "sync/core/SyncSQLiteStorage.h"
#include "sync/devices/DroidHandler.h"
#include "sync/devices/SyncAppleIOHandler.h"
#include "sync/devices/SyncDroidIOHandler.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/storages/SyncSQLiteStoragePX.h"
#include "tests/support/FakeDroidDevice.h"
#include "tests/sync/devices/AppleTestDevice.h"
#include "tests/sync/devices/UsbStorageTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace synchronisation;
using testsupport::FakeDroidManager;
using testsupport::FakeDroidPortable;

namespace {

const QString BundleName = QStringLiteral("de.zok.varnok");

// An Android phone or drive with the app's folder; Files gives the folder's content.
struct DroidApp
{
    std::shared_ptr<FakeDroidPortable> Phone = std::make_shared<FakeDroidPortable>();
    FakeDroidManager Manager;
    QString Files;
    std::shared_ptr<TDroidDevice> Device;

    // With UsbSupport false the "usbsupport" file is left out, which is what an app that is too
    // old looks like to the diary storage.
    explicit DroidApp(bool Drive = false, bool UsbSupport = true)
    {
        const QString storage = Phone->AddStorage(QStringLiteral("Speicher"));
        const QString app = Phone->AddPath(storage, QStringLiteral("Android/data/") + BundleName);
        Files = Phone->AddFolder(app, QStringLiteral("files"));
        Phone->AddFile(Files, QStringLiteral("AppData.db3"), "app");
        if (UsbSupport)
            Phone->AddFile(Files, QStringLiteral("usbsupport"), "");
        Manager.add(QStringLiteral("dev"), { QStringLiteral("Gerät"), Drive, Phone });
        Device = TDroidDevice::Create(Manager, QStringLiteral("dev"), DroidDisplayIDPattern());
    }
    // Fetches the bundle anew on each call. The tests declare the DroidApp before the storage that
    // takes the handler, so the storage is destroyed first.
    std::unique_ptr<TSyncDroidIOHandler> Handler()
    {
        std::shared_ptr<IDroidAppBundle> bundle;
        EXPECT_TRUE(Device->GetAppBundle(BundleName, bundle));
        return std::make_unique<TSyncDroidIOHandler>(std::move(bundle));
    }
};

std::unique_ptr<TSyncAppleIOHandler> appleHandler(AppleTestDevice &Phone, const QString &Version)
{
    Phone.Phone->AddApp(QStringLiteral("de.zok.v"), QStringLiteral("User"), Version);
    // The database keeps the state from being syncInitMissingDatabase, so that the version alone
    // decides.
    Phone.Phone->Area(QStringLiteral("de.zok.v"))
        .AddFile(QStringLiteral("/Documents/AppData.db3"), "app");
    // Comes after the app and its file are in place and before Device is asked for the bundle.
    Phone.Connect();
    return std::make_unique<TSyncAppleIOHandler>(
        Phone.Device->GetAppBundle(QStringLiteral("de.zok.v")));
}

TEST(UsbStorageDiary, CreateChecksTheAppOfEachKind)
{
    usbtest::TScopedServices services;
    struct Case
    {
        QString version;
        TSyncInitState state;
    };
    // The boundary is 2.29: 2.28 is refused, 2.29 itself passes, and an empty version is refused.
    for (const Case &c : { Case { QStringLiteral("2.28"), syncInitAppToOld },
             Case { QStringLiteral("2.29"), syncInitOK }, Case { QStringLiteral("3.0"), syncInitOK },
             Case { QString(), syncInitAppToOld } }) {
        SCOPED_TRACE(c.version.toStdString());
        AppleTestDevice phone;
        TSyncSQLiteStorageVK storage(appleHandler(phone, c.version), syncUSBApple, false);
        EXPECT_EQ(storage.InitState(), c.state);
    }
    // All four combinations are tried, because a drive needs the file just as a phone does.
    for (const bool usbSupport : { true, false }) {
        for (const bool drive : { false, true }) {
            SCOPED_TRACE(usbSupport ? "usbsupport" : "no usbsupport");
            SCOPED_TRACE(drive ? "drive" : "phone");
            DroidApp app(drive, usbSupport);
            TSyncSQLiteStorageVK storage(app.Handler(), syncUSBDroid, false);
            EXPECT_EQ(storage.InitState(), usbSupport ? syncInitOK : syncInitAppToOld);
        }
    }
    // The checklist storage asks for neither.
    AppleTestDevice phone;
    // Version 1.0 would be refused by the diary storage, so syncInitOK shows that no version is
    // asked for here.
    TSyncSQLiteStoragePX checklist(appleHandler(phone, QStringLiteral("1.0")), syncUSBApple, false);
    EXPECT_EQ(checklist.InitState(), syncInitOK);
    // A phone without "usbsupport", the case that gave syncInitAppToOld above.
    DroidApp app(false, false);
    TSyncSQLiteStoragePX droid(app.Handler(), syncUSBDroid, false);
    EXPECT_EQ(droid.InitState(), syncInitOK);
}

TEST(UsbStorageLoad, PhonesGetTheHintOnTheMainThreadDrivesNone)
{
    usbtest::TScopedServices services;
    std::vector<TSyncUsbKind> shown;
    // The service is global and holds a reference to the local list, so it has to be removed
    // before the test returns.
    SetSyncUsbHintService([&](TSyncUsbKind Kind) { shown.push_back(Kind); });

    AppleTestDevice phone;
    TSyncSQLiteStoragePX apple(appleHandler(phone, QStringLiteral("3.0")), syncUSBApple, false);
    DroidApp droidPhone;
    TSyncSQLiteStoragePX droid(droidPhone.Handler(), syncUSBDroid, false);
    DroidApp droidDrive(true);
    TSyncSQLiteStoragePX drive(droidDrive.Handler(), syncUSBDroid, false);

    EXPECT_EQ(apple.NeedLoadPrepare(), atSynchronous);
    EXPECT_EQ(droid.NeedLoadPrepare(), atSynchronous);
    EXPECT_EQ(drive.NeedLoadPrepare(), atNone);
    apple.LoadPrepare();
    droid.LoadPrepare();
    // Called although the drive asks for no preparation: even then no hint may appear, so three
    // calls leave two entries.
    drive.LoadPrepare();
    EXPECT_EQ(shown, (std::vector<TSyncUsbKind> { TSyncUsbKind::Apple, TSyncUsbKind::Droid }));
    // With no service set, LoadPrepare must simply pass, and the list stays at two entries.
    SetSyncUsbHintService({});
    apple.LoadPrepare();
    EXPECT_EQ(shown.size(), 2u);
}

TEST(UsbStorageLoad, TheStorageAsksItsHandlerBeforeARun)
{
    usbtest::TScopedServices services;
    DroidApp app;
    auto io = app.Handler();
    // Taken before the move; the pointer stays valid because the storage now owns the handler.
    TSyncDroidIOHandler *handler = io.get();
    TSyncSQLiteStoragePX storage(std::move(io), syncUSBDroid, false);
    EXPECT_TRUE(storage.CanStartSync());
    // Stands for the end of a run. It is called on the handler directly, so the changed answer
    // shows that the storage passes the question on.
    handler->FinaliseSync();
    EXPECT_FALSE(storage.CanStartSync());
    EXPECT_EQ(services.Dialogs->Calls().size(), 1);
}

TEST(UsbStorageLoad, TheAndroidUploadPassesWithAppDataAlreadyGone)
{
    usbtest::TScopedServices services;
    DroidApp app;
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("copy.db3"));
    {
        // Lives in a block of its own, so the file is closed and its content written out before
        // UploadDatabase reads it.
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the result of the run");
    }
    // Built while "AppData.db3" still exists; with neither database present the handler would
    // start as syncInitMissingDatabase.
    TSyncSQLiteStoragePX storage(app.Handler(), syncUSBDroid, false);
    // The search returns a list, as a folder can hold several objects of one name; each of them is
    // deleted.
    for (const QString &id : app.Phone->find(app.Files, QStringLiteral("AppData.db3")))
        ASSERT_TRUE(app.Phone->Delete(id, false));
    ASSERT_TRUE(storage.UploadDatabase(local));
    const QStringList syn = app.Phone->find(app.Files, QStringLiteral("SynData.db3"));
    // Checked before syn[0] is used, since indexing an empty list is not allowed.
    ASSERT_EQ(syn.size(), 1);
    EXPECT_EQ(app.Phone->object(syn[0]).Data, QByteArray("the result of the run"));
    EXPECT_TRUE(app.Phone->find(app.Files, QStringLiteral("AppData.db3")).isEmpty());
    // And once more, over the "SynData.db3" of the first upload.
    ASSERT_TRUE(storage.UploadDatabase(local));
    // The second upload has to take the place of the first; an additional object of the same name
    // would make this 2.
    EXPECT_EQ(app.Phone->find(app.Files, QStringLiteral("SynData.db3")).size(), 1);
}

} // namespace
