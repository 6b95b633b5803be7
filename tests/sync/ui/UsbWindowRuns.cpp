// The window with the library's USB device support over the in-memory devices: an Android
// phone and an Apple phone carrying the checklist app's database and pictures. Attaching
// lists the device's storage, loading it shows the USB hint with the device's picture, a run
// goes both ways, and the device then holds the result, equal to the host row by row and
// picture by picture.
#include "SyncFormRunFixture.h"

#include "sync/core/SyncWindowOptions.h"
#include "sync/devices/AppleHandler.h"
#include "sync/devices/AppleHandlerDirect.h"
#include "sync/devices/AppleHelperHandler.h"
#include "sync/devices/DriveVolume.h"
#include "sync/devices/DroidHandler.h"
#include "sync/devices/UsbDeviceAdapters.h"
#include "sync/library/LibraryDevices.h"
#include "sync/ui/SyncUSBInfo.h"
#include "sync/ui/SyncUsbHint.h"
#include "tests/support/FakeAppleDevice.h"
#include "tests/support/FakeDroidDevice.h"

#include <QDirIterator>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using namespace synchronisation;
using formrun::FormRunTest;
using testsupport::FakeAppleArea;
using testsupport::FakeDroidManager;
using testsupport::FakeDroidPortable;
using testsupport::FakeMobileDevice;

// Has no "drive:" prefix, so TPhonesAndDrives looks it up among the phones. Tests that open
// several windows remove the phone under this ID before adding the next one.
const QString PhoneID = QStringLiteral(
    "\\\\?\\usb#vid_18d1&pid_4ee1#0123456789#{6AC27878-A6FA-4155-BA85-F98F491D4F33}");

// A name such as "hint-apple" becomes "usb-hint-apple.png" in the artifacts folder.
QString shot(const QString &Name)
{
    return testsupport::artifactsDir(QStringLiteral("sync")) + QStringLiteral("/usb-") + Name
        + QStringLiteral(".png");
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller for whom
// the difference matters has to check the result.
QByteArray readAll(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, because names such as "Images/a.jpg" are written into folders
// that may not exist yet. A failed ASSERT leaves this function but not its caller.
void writeAll(const QString &Path, const QByteArray &Data)
{
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(Data);
}

// The app folder's database and pictures, relative paths ("AppData.db3", "Images/a.jpg").
QList<QPair<QString, QByteArray>> appFiles(const QString &Folder)
{
    QList<QPair<QString, QByteArray>> files;
    // The database is the first entry even when it could not be read, and then has empty bytes.
    // The helper program test relies on this position when it drops the first entry to keep just
    // the pictures.
    files << qMakePair(QStringLiteral("AppData.db3"), readAll(Folder + QStringLiteral("/AppData.db3")));
    QDirIterator it(Folder + QStringLiteral("/Images"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files << qMakePair(QDir(Folder).relativeFilePath(path), readAll(path));
    }
    return files;
}

// One drive whose medium is a folder; it never changes.
class TFolderDrives : public IDriveSource
{
public:
    // Watch discards its callback, so nobody hears of a later change. The list has to be filled
    // before the drive manager is put to use.
    std::vector<TDriveInfo> List;
    std::vector<TDriveInfo> Drives() override { return List; }
    void Watch(std::function<void()>) override { }
    void Unwatch() override { }
};

// The phones of the in-memory manager beside the drives of the drive backend.
class TPhonesAndDrives : public IDroidDeviceManager
{
public:
    // Drives stays null in tests that call no driveWith; isDrive and GetDevices check for that
    // before they use it.
    std::shared_ptr<FakeDroidManager> Phones;
    std::shared_ptr<TDriveDeviceManager> Drives;

    std::optional<QStringList> GetDevices() override
    {
        // A manager that returns no list at all counts as one without devices, so the devices of
        // the other are still reported.
        QStringList all = Phones->GetDevices().value_or(QStringList());
        if (Drives)
            all << Drives->GetDevices().value_or(QStringList());
        return all;
    }
    QString FriendlyName(const QString &ID) override
    {
        return isDrive(ID) ? Drives->FriendlyName(ID) : Phones->FriendlyName(ID);
    }
    bool IsDrive(const QString &ID) override
    {
        return isDrive(ID) ? Drives->IsDrive(ID) : Phones->IsDrive(ID);
    }
    std::shared_ptr<IDroidPortable> Open(const QString &ID) override
    {
        return isDrive(ID) ? Drives->Open(ID) : Phones->Open(ID);
    }

private:
    bool isDrive(const QString &ID) const
    {
        // The prefix decides which manager answers: "drive:/sys/block/sdy/sdy1" goes to Drives,
        // while PhoneID and the "drive-1" of androidWith stay with Phones, the latter because it
        // has a dash instead of the colon. Without a drive manager everything goes to Phones,
        // which keeps the calls above from using a null pointer.
        return Drives && ID.startsWith(QStringLiteral("drive:"));
    }
};

class UsbWindow : public FormRunTest
{
protected:
    void SetUp() override
    {
        FormRunTest::SetUp();
        FOldBundle = TAppContext::AppBundleID;
        // Set before a test builds its device, since androidWith, driveWith and appleWith place
        // the app's files under this ID. The value is global, so the old one is kept for TearDown.
        TAppContext::AppBundleID = TAppContext::DefaultPellixAppBundleID;
        InstallLibraryDevices();
        SetDroidBackendFactory([this] {
            auto manager = std::make_shared<TPhonesAndDrives>();
            manager->Phones = droids;
            // The member is read when the factory runs, not here. A test with a drive therefore
            // has to call driveWith before the backend is made; the tests do it before openWindow.
            manager->Drives = drives;
            return std::make_pair(std::static_pointer_cast<IDroidDeviceManager>(manager),
                std::unique_ptr<IDroidDeviceNotices>());
        });
        SetAppleHandlerMaker(TAppleHandlerKind::Direct, [this] {
            return std::make_unique<apple::direct::TAppleHandlerDirect>(
                apples, [](std::int32_t) {});
        });
        // Stands in for the user at the hint: records the device type, saves a screenshot, notes
        // whether there is a picture and presses the button. Tests read the outcome from hints and
        // pictureShown.
        SetSyncUsbHintShowHook([this](TSyncUSBInfo &Hint) {
            hints << Hint.DeviceType;
            const QString name
                = Hint.DeviceType == syncDeviceApple ? QStringLiteral("hint-apple") : QStringLiteral("hint-android");
            // The zero timer fires from an event loop after this hook has returned, so grabbing
            // and clicking do not happen inside the hook itself. With the hint as context object,
            // the call is dropped if the hint is destroyed first. That matters because the lambda
            // holds a reference to it.
            QTimer::singleShot(0, &Hint, [&Hint, name] {
                Hint.grab().save(shot(name));
                pictureShown = Hint.cxImage1->pixmap().isNull() ? 0 : 1;
                Hint.Button1->click();
            });
        });
    }

    void TearDown() override
    {
        // The window goes first, then running tasks end and the events they posted are delivered,
        // and then the devices are freed. In another order a late task or event could meet a
        // device layer that is already gone.
        form.reset();
        WaitForAsyncTasks();
        QCoreApplication::processEvents();
        FreeLibraryDevices();
        // The hook and the factories capture this fixture. They must be cleared before it is
        // destroyed, or the next use would call into a dead object.
        SetSyncUsbHintShowHook({});
        SetDroidBackendFactory({});
        SetAppleHandlerMaker(TAppleHandlerKind::Direct, {});
        TAppContext::AppBundleID = FOldBundle;
        FormRunTest::TearDown();
    }

    // The window with the library's device support, shown.
    void openWindow()
    {
        form = std::make_unique<TSyncForm>();
        InstallSyncUsbHintService(form.get());
        form->resize(1000, 700);
        form->show();
        SetSyncLogSink(log);
        ASSERT_TRUE(waitIdle());
    }

    // An Android phone (or drive) with the app folder's files below its "files" folder.
    std::shared_ptr<FakeDroidPortable> androidWith(bool Drive)
    {
        auto phone = std::make_shared<FakeDroidPortable>();
        const QString storage = phone->AddStorage(QStringLiteral("Interner Speicher"));
        // This is the object ID of the folder on the fake phone, not a path. A later call of
        // androidWith overwrites it, so it belongs to the phone built last.
        droidFiles = phone->AddPath(storage,
            QStringLiteral("Android/data/") + TAppContext::AppBundleID + QStringLiteral("/files"));
        for (const auto &[path, bytes] : appFiles(data.Folder())) {
            const QString folder = QFileInfo(path).path();
            // QFileInfo gives "." as the path of "AppData.db3", which therefore goes directly into
            // the files folder. For "Images/a.jpg" it gives "Images", and that folder is looked up
            // or made below the files folder.
            const QString parent
                = folder == u"." ? droidFiles : phone->AddPath(droidFiles, folder);
            phone->AddFile(parent, QFileInfo(path).fileName(), bytes);
        }
        // The phone is in the manager from here on, so a window opened later finds it at its
        // start. This differs from appleWith, where the test attaches the phone itself.
        droids->add(Drive ? QStringLiteral("drive-1") : PhoneID,
            { Drive ? QStringLiteral("USB-STICK") : QStringLiteral("Pixel 7"), Drive, phone });
        return phone;
    }

    // A drive whose medium (a folder) holds the app folder's files below
    // "Android/data/<bundle ID>/files"; that folder.
    QString driveWith()
    {
        const QString files = medium.path() + QStringLiteral("/Android/data/")
            + TAppContext::AppBundleID + QStringLiteral("/files");
        for (const auto &[path, bytes] : appFiles(data.Folder()))
            writeAll(QDir(files).filePath(path), bytes);
        auto source = std::make_shared<TFolderDrives>();
        // The entry holds the device ID, the label and the folder that plays the medium. The ID
        // needs the "drive:" prefix, or TPhonesAndDrives would ask the phones about it.
        source->List.push_back(
            { QStringLiteral("drive:/sys/block/sdy/sdy1"), QStringLiteral("BAUSTICK"), medium.path() });
        drives = std::make_shared<TDriveDeviceManager>(source);
        return files;
    }

    // An Apple phone with the app folder's files below "/Documents".
    std::shared_ptr<testsupport::FakeAppleDevice> appleWith()
    {
        // The phone is added but not attached. The tests call Attach once the window is open, so
        // that the storage appears through the attach event, and then wait until the fake library
        // is idle.
        auto phone = apples->AddDevice(7, 4776, "udid-seven");
        phone->SetValue(QStringLiteral("DeviceName"), QStringLiteral("iPad Baustelle"));
        phone->SetValue(QStringLiteral("UniqueDeviceID"), QStringLiteral("udid-seven"));
        FakeAppleArea &documents
            = phone->AddApp(TAppContext::AppBundleID, QStringLiteral("User"), QStringLiteral("3.1"));
        for (const auto &[path, bytes] : appFiles(data.Folder()))
            documents.AddFile(QStringLiteral("/Documents/") + path, bytes);
        return phone;
    }

    // The listed storage of that type, once it is there.
    TSyncStorage *listed(TSyncStorageType Type)
    {
        // Polls for up to 20 seconds, because storages are listed some time after the device
        // appears. With several storages of the type the last one wins. On a timeout the result is
        // null beside a failed expectation. The window's list keeps ownership, so the pointer must
        // not be used after form.reset().
        TSyncStorage *found = nullptr;
        const bool there = QTest::qWaitFor(
            [&] {
                for (const auto &storage : *form->Storages().StorageList(1))
                    if (storage->StorageType() == Type)
                        found = storage.get();
                return found != nullptr;
            },
            20000);
        EXPECT_TRUE(there);
        return found;
    }

    // Makes the storage the current other side and expects the comparison to be on display
    // afterwards. The ASSERTs end just this helper, and the test body goes on after a failure, as
    // it does with openWindow. The log is added to the last message because it can tell why a load
    // failed.
    void load(TSyncStorage *Storage)
    {
        ASSERT_TRUE(Storage);
        form->Storages().ApplyOtherStorage(Storage);
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(form->Storages().CurrentOtherStorage(), Storage);
        ASSERT_EQ(form->VisibleContent(), vcData) << log->Entries().join(u'\n').toStdString();
    }

    // Takes the device's database and pictures into the app folder for the comparison.
    void takeBack(const QByteArray &Database, const QList<QPair<QString, QByteArray>> &Pictures)
    {
        // The old pictures are removed first. Otherwise a picture that the run failed to bring to
        // the device would still lie here from before, and the comparison would pass by mistake.
        QDir(data.ImagesPath()).removeRecursively();
        QDir().mkpath(data.ImagesPath());
        writeAll(data.AppPath(), Database);
        for (const auto &[name, bytes] : Pictures)
            writeAll(QDir(data.Folder()).filePath(name), bytes);
    }

    // Holds -1 until a hint was handled, then 0 for an empty picture or 1 for a real one. Being
    // static, it keeps its value from test to test, so a test sets it to -1 before the load it
    // wants to judge.
    static inline int pictureShown = -1;
    // Shared with the handlers made by the factories, so the test can change the devices while the
    // window is using them.
    std::shared_ptr<FakeDroidManager> droids = std::make_shared<FakeDroidManager>();
    std::shared_ptr<FakeMobileDevice> apples = std::make_shared<FakeMobileDevice>();
    QTemporaryDir medium;
    // Null until driveWith is called, which means that no drives are offered.
    std::shared_ptr<TDriveDeviceManager> drives;
    QList<TSyncDeviceType> hints;
    QString droidFiles;

private:
    QString FOldBundle;
};

TEST_F(UsbWindow, AndroidPhoneBothWaysThenTheSecondRunIsRefused)
{
    const auto phone = androidWith(false);
    openWindow();
    TSyncStorage *storage = listed(syncUSBDroid);
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->DisplayName(), QStringLiteral("Pixel 7"));
    // Cleared right before the load, so that a 1 afterwards can come from this hint alone.
    pictureShown = -1;
    load(storage);
    ASSERT_EQ(hints, QList<TSyncDeviceType> { syncDeviceDroid });
    EXPECT_EQ(pictureShown, 1);
    form->grab().save(shot(QStringLiteral("window-android")));
    selectAll();
    runToOK();

    // The device keeps the result as "SynData.db3"; its app takes it over at its next start.
    EXPECT_TRUE(phone->find(droidFiles, QStringLiteral("AppData.db3")).isEmpty());
    const QStringList syn = phone->find(droidFiles, QStringLiteral("SynData.db3"));
    ASSERT_EQ(syn.size(), 1);
    QList<QPair<QString, QByteArray>> pictures;
    const QStringList images = phone->find(droidFiles, QStringLiteral("Images"));
    ASSERT_EQ(images.size(), 1);
    for (const QString &id : phone->object(images[0]).Childs)
        if (phone->has(id))
            pictures << qMakePair(QStringLiteral("Images/") + *phone->object(id).Values.OriginalFileName,
                phone->object(id).Data);
    // Copied now, because the window is closed before the bytes are written back and compared.
    const QByteArray result = phone->object(syn[0]).Data;

    // Once per connection: the next start shows the warning and starts nothing.
    dialogs->ClearCalls();
    form->StartSync(form->Storages().CurrentTreeRoot());
    EXPECT_EQ(form->VisibleContent(), vcData);
    const QList<platform::dialogs::TDialogCall> calls = dialogs->Calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].caption, SyncText(sSyncNotPossible));
    EXPECT_EQ(calls[0].text, SyncText(sDroidRestartApp));

    // The window is closed before takeBack replaces the app folder's database and pictures, so
    // that it does not work on them while they are exchanged.
    form.reset();
    takeBack(result, pictures);
    checkBothAlike();
}

TEST_F(UsbWindow, AppleBothWaysAndTheDriveWithoutHint)
{
    const auto apple = appleWith();
    driveWith();
    openWindow();
    // Attached with the window already open, so this covers the arrival of a device, while the
    // drive was there from the start.
    apples->Attach(apple);
    apples->WaitIdle();
    TSyncStorage *drive = listed(syncUSBDroid);
    TSyncStorage *storage = listed(syncUSBApple);
    ASSERT_TRUE(storage && drive);
    EXPECT_EQ(storage->DisplayName(), QStringLiteral("iPad Baustelle"));
    EXPECT_TRUE(drive->DisplayName().startsWith(QStringLiteral("Laufwerk "))) << drive->DisplayName().toStdString();
    // Both are offered as devices in the window's source menu.
    form->PopupSourcePopup();
    QStringList offered;
    for (int i = 0; i < form->LstDevices()->Count(); ++i)
        offered << form->LstDevices()->Text(i);
    // Sorting makes the check independent of the menu's order. The comparison goes by character
    // code, in which "L" comes before "i", so "Laufwerk ..." is expected ahead of "iPad
    // Baustelle".
    offered.sort();
    EXPECT_EQ(offered, (QStringList { drive->DisplayName(), QStringLiteral("iPad Baustelle") }));

    // The drive is loaded first and must leave the list of hints empty. The single Apple entry
    // checked later is then known to come from the phone.
    load(drive);
    EXPECT_TRUE(hints.isEmpty()) << "a drive gets no hint";
    pictureShown = -1;
    load(storage);
    ASSERT_EQ(hints, QList<TSyncDeviceType> { syncDeviceApple });
    EXPECT_EQ(pictureShown, 1);
    form->grab().save(shot(QStringLiteral("window-apple")));
    selectAll();
    runToOK();

    FakeAppleArea &documents = apple->Area(TAppContext::AppBundleID);
    // Unlike on Android, the result is found under the database's own name and no "SynData.db3"
    // remains beside it.
    EXPECT_FALSE(documents.Exists(QStringLiteral("/Documents/SynData.db3")));
    const QByteArray result = documents.FileData(QStringLiteral("/Documents/AppData.db3"));
    QList<QPair<QString, QByteArray>> pictures;
    for (const auto &[name, node] : documents.Find(QStringLiteral("/Documents/Images"))->Children)
        pictures << qMakePair(QStringLiteral("Images/") + name, node->Data);
    form.reset();
    takeBack(result, pictures);
    checkBothAlike();
}

// The user chose not to see the hint again ("nousbnote"): loading the phone shows none.
TEST_F(UsbWindow, TheHintStaysAwayOnceTheUserChoseSo)
{
    // Two switches can suppress the hint, one in the shared options and one in the window. Each
    // round turns off just one of them, which shows that either is enough by itself.
    for (const bool windowOption : { true, false }) {
        SCOPED_TRACE(windowOption ? "the window's options" : "the window's own switch");
        androidWith(false);
        openWindow();
        if (windowOption)
            SyncWindowOptions().ShowUSBNote = false;
        else
            form->ShowUSBNote = false;
        hints.clear();
        load(listed(syncUSBDroid));
        EXPECT_TRUE(hints.isEmpty());
        // The shared options outlive the window. Left off, they would hide the hint in the second
        // round too, and the window's own switch would go untested.
        SyncWindowOptions().ShowUSBNote = true;
        form.reset();
        WaitForAsyncTasks();
        // Removed after the window and its tasks are gone, so the next round can add a fresh phone
        // under the same ID.
        droids->remove(PhoneID);
    }
}

// A run both ways with the app folder on a drive: no hint; the drive then holds the result as
// "SynData.db3" beside the pictures.
TEST_F(UsbWindow, DriveBothWaysWithoutHint)
{
    const QString files = driveWith();
    openWindow();
    TSyncStorage *drive = listed(syncUSBDroid);
    ASSERT_TRUE(drive);
    load(drive);
    EXPECT_TRUE(hints.isEmpty());
    selectAll();
    runToOK();
    form.reset();
    // The drive's medium is a real folder, so the outcome is checked on disk. As with the Android
    // phone, the old database is gone and the result waits under the other name.
    EXPECT_FALSE(QFile::exists(QDir(files).filePath(QStringLiteral("AppData.db3"))));
    const QByteArray result = readAll(QDir(files).filePath(QStringLiteral("SynData.db3")));
    ASSERT_FALSE(result.isEmpty());
    QList<QPair<QString, QByteArray>> pictures;
    QDirIterator it(QDir(files).filePath(QStringLiteral("Images")), QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        // Relative to the files folder, this gives names such as "Images/a.jpg", the form that
        // takeBack puts below the app folder.
        pictures << qMakePair(QDir(files).relativeFilePath(path), readAll(path));
    }
    takeBack(result, pictures);
    checkBothAlike();
}

#ifdef ZOK_USB_WINDOW_POMLINK_FOLDER
// The Apple phone behind the helper program, as a 32-bit library reaches it: the same run
// through the helper link, and what the helper's phone holds when it ends.
TEST_F(UsbWindow, AppleThroughTheHelperProgram)
{
    QTemporaryDir phoneFolder;
    QTemporaryDir resultFolder;
    for (const auto &[path, bytes] : appFiles(data.Folder()))
        writeAll(QDir(phoneFolder.path()).filePath(path), bytes);
    // The helper is a process of its own and gets its phone described through the environment. The
    // variables must be set before the window opens, since a child process inherits them when it
    // starts.
    qputenv("ZOK_USB_WINDOW_BUNDLE", TAppContext::AppBundleID.toUtf8());
    qputenv("ZOK_USB_WINDOW_APP_FOLDER", phoneFolder.path().toUtf8());
    qputenv("ZOK_USB_WINDOW_RESULT_FOLDER", resultFolder.path().toUtf8());
    // Replaces the maker from SetUp, so the window reaches the phone through the helper program
    // and not through the fake library of this process.
    SetAppleHandlerMaker(TAppleHandlerKind::Direct, [] {
        return std::make_unique<apple::helper::TAppleHandlerHelper>(
            QStringLiteral(ZOK_USB_WINDOW_POMLINK_FOLDER));
    });
    openWindow();
    TSyncStorage *storage = listed(syncUSBApple);
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->DisplayName(), QStringLiteral("iPhone Helfer"));
    load(storage);
    EXPECT_EQ(hints, QList<TSyncDeviceType> { syncDeviceApple });
    selectAll();
    runToOK();
    // Closing the window ends the helper, which leaves its phone's files behind.
    form.reset();
    const QString database = QDir(resultFolder.path()).filePath(QStringLiteral("AppData.db3"));
    // The helper writes its files while it ends, which can be after the window is gone, hence the
    // wait of up to 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(database); }, 20000));
    EXPECT_FALSE(QFile::exists(QDir(resultFolder.path()).filePath(QStringLiteral("SynData.db3"))));
    QList<QPair<QString, QByteArray>> pictures = appFiles(resultFolder.path());
    // The first entry is the database, which is passed to takeBack separately.
    pictures.removeFirst();
    takeBack(readAll(database), pictures);
    checkBothAlike();
    for (const char *name :
        { "ZOK_USB_WINDOW_BUNDLE", "ZOK_USB_WINDOW_APP_FOLDER", "ZOK_USB_WINDOW_RESULT_FOLDER" })
        qunsetenv(name);
}
#endif

// The phone goes while the run saves on the host: the run ends with the lost connection,
// nothing is uploaded and the device keeps its database as it was.
TEST_F(UsbWindow, DetachingDuringARunEndsItWithoutUpload)
{
    const auto phone = androidWith(false);
    const QStringList before = phone->find(droidFiles, QStringLiteral("AppData.db3"));
    ASSERT_EQ(before.size(), 1);
    const QByteArray database = phone->object(before[0]).Data;
    openWindow();
    load(listed(syncUSBDroid));
    std::atomic<bool> unplugged = false;
    probe.Step = [&](const char *Step) {
        // The order of the two tests matters: for another step the flag is not touched, and at the
        // first "host save" exchange sets it and returns false, so the code below runs. A second
        // "host save" finds it set and returns. The flag is atomic because the step may be
        // reported from a worker thread.
        if (std::string(Step) != "host save" || unplugged.exchange(true))
            return;
        // What the device library does when the cable is pulled.
        for (const auto &device : DroidHandler()->Devices())
            device->DoDisconnect(true);
    };
    selectAll();
    form->btnStartSyncClick();
    // The button reads "OK" after a failed run as well, so this shows just that the run has ended.
    // The page text below tells how.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return form->ButtonSync()->text() == QStringLiteral("OK"); }, 60000));
    // The lambda refers to local variables of this test and must not be called after they are
    // gone.
    probe.Step = nullptr;
    EXPECT_TRUE(unplugged);
    const std::string page = formrun::pageText(form->SyncProgressTree());
    EXPECT_NE(page.find(SyncText(sErrDeviceConnectionLost).toStdString()), std::string::npos)
        << page;
    EXPECT_TRUE(phone->find(droidFiles, QStringLiteral("SynData.db3")).isEmpty());
    const QStringList after = phone->find(droidFiles, QStringLiteral("AppData.db3"));
    ASSERT_EQ(after.size(), 1);
    // Compares the bytes with the copy taken before the window opened; the mere presence of the
    // file would not show that it is untouched.
    EXPECT_EQ(phone->object(after[0]).Data, database);
    form.reset();
}

// The host's tables as text, for "nothing changed there".
QStringList hostTables(pellixtest::PellixTestDatabases &Data)
{
    QStringList all;
    // The fixed order of tables lets two results be compared directly as lists.
    for (const QString table : { "Strukture", "Checklists", "Values", "Images" })
        all << Data.Dump(true, table);
    return all;
}

// Devices whose app folder lies: the load fails with its message and the host keeps its
// data.
TEST_F(UsbWindow, HostileAndroidDevicesFailTheLoad)
{
    struct Case
    {
        const char *name;
        // Called after androidWith has stored the files and before the window opens, so the device
        // is already damaged when the window first sees it.
        std::function<void(FakeDroidPortable &, const QString &Files)> spoil;
    };
    const std::vector<Case> cases = {
        { "the database is a folder",
            [](FakeDroidPortable &Phone, const QString &Files) {
                for (const QString &id : Phone.find(Files, QStringLiteral("AppData.db3")))
                    Phone.Delete(id, false);
                Phone.AddFolder(Files, QStringLiteral("AppData.db3"));
            } },
        { "the database goes between info and read",
            [](FakeDroidPortable &Phone, const QString &Files) {
                // Just opening for reading fails; the object and its values stay in place, so the
                // file still looks normal to a caller asking for its properties.
                for (const QString &id : Phone.find(Files, QStringLiteral("AppData.db3")))
                    Phone.fail(QStringLiteral("OpenRead"), id);
            } },
        { "the database is shorter than its size",
            [](FakeDroidPortable &Phone, const QString &Files) {
                // Reading stops at 1000 bytes while the reported size stays as it was.
                for (const QString &id : Phone.find(Files, QStringLiteral("AppData.db3")))
                    Phone.object(id).ShortReadAt = 1000;
            } },
        { "the database is longer than its size",
            [](FakeDroidPortable &Phone, const QString &Files) {
                // The reported size becomes 4096 while the data keeps its real length.
                for (const QString &id : Phone.find(Files, QStringLiteral("AppData.db3")))
                    Phone.object(id).Values.Size = 4096;
            } },
    };
    const QStringList host = hostTables(data);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto phone = androidWith(false);
        c.spoil(*phone, droidFiles);
        openWindow();
        TSyncStorage *storage = listed(syncUSBDroid);
        ASSERT_TRUE(storage);
        // Applied directly and not through load, which insists on a successful comparison.
        form->Storages().ApplyOtherStorage(storage);
        ASSERT_TRUE(waitIdle());
        EXPECT_NE(storage->LoadState(), lsLoaded);
        EXPECT_NE(form->VisibleContent(), vcData);
        form.reset();
        WaitForAsyncTasks();
        droids->remove(PhoneID);
        // Compared with the same snapshot in each round, so damage done by an earlier case would
        // show as well.
        EXPECT_EQ(hostTables(data), host);
    }
}

// A picture row of the app that names a file outside its folder: the run reports it and the
// host gets no such picture.
TEST_F(UsbWindow, APicturePathOutsideTheAppFolderFailsThatPicture)
{
    // The change must be in the database file, and the file closed, before androidWith copies its
    // bytes to the phone. Made later, it would not reach the device.
    data.App().Open(data.AppPath());
    data.App().Execute(
        QStringLiteral("UPDATE [Images] SET [DeviceFileName] = '../../x' WHERE [UniqueID] = ?1"),
        { changes.appPicture });
    data.App().Close();
    const auto phone = androidWith(false);
    openWindow();
    load(listed(syncUSBDroid));
    selectAll();
    form->btnStartSyncClick();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return form->ButtonSync()->text() == QStringLiteral("OK"); }, 60000));
    const std::string page = formrun::pageText(form->SyncProgressTree());
    // The run comes to its end, but its last line must differ from the one of a run that finished
    // normally.
    EXPECT_NE(formrun::lastLine(form->SyncProgressTree()), SyncText(sSyncFinished)) << page;
    EXPECT_EQ(data.HostRows(QStringLiteral("SELECT [UniqueID] FROM [Images] WHERE [UniqueID] = ?1"),
                  { changes.appPicture }),
        QStringList()) << page;
    form.reset();
}

// Something happens to the Apple phone while the run saves on the host; the run ends with the
// lost connection, nothing is uploaded and the device keeps its database. Afterwards the window
// lists AppleStorages storages of the phone.
class UsbWindowApple : public UsbWindow
{
protected:
    // Happening runs once, at the first "host save". AppleStorages is the number of storages of
    // the phone expected in the list afterwards: 0 when it was detached, 1 when it was attached
    // again.
    void goesDuringARun(const std::function<void()> &Happening, int AppleStorages)
    {
        const auto apple = appleWith();
        FakeAppleArea &documents = apple->Area(TAppContext::AppBundleID);
        const QByteArray database = documents.FileData(QStringLiteral("/Documents/AppData.db3"));
        openWindow();
        apples->Attach(apple);
        apples->WaitIdle();
        load(listed(syncUSBApple));
        std::atomic<bool> happened = false;
        probe.Step = [&](const char *Step) {
            if (std::string(Step) != "host save" || happened.exchange(true))
                return;
            Happening();
            // Waiting inside the step holds the run until the fake library has dealt with the
            // event. Otherwise the run could get past the upload before the loss is noticed.
            apples->WaitIdle();
        };
        // The callbacks of the tests use this member, so it must be set before the run starts.
        phone = apple;
        selectAll();
        form->btnStartSyncClick();
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return form->ButtonSync()->text() == QStringLiteral("OK"); }, 60000));
        probe.Step = nullptr;
        EXPECT_TRUE(happened);
        const std::string page = formrun::pageText(form->SyncProgressTree());
        EXPECT_NE(page.find(SyncText(sErrDeviceConnectionLost).toStdString()), std::string::npos)
            << page;
        EXPECT_FALSE(documents.Exists(QStringLiteral("/Documents/SynData.db3")));
        EXPECT_EQ(documents.FileData(QStringLiteral("/Documents/AppData.db3")), database);
        QTest::mouseClick(form->ButtonSync(), Qt::LeftButton);
        const auto appleStorages = [this] {
            int n = 0;
            // The comparison yields 0 or 1 and is added as a number.
            for (const auto &storage : *form->Storages().StorageList(1))
                n += storage->StorageType() == syncUSBApple;
            return n;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return appleStorages() == AppleStorages; }, 10000))
            << appleStorages();
        form.reset();
    }
    std::shared_ptr<testsupport::FakeAppleDevice> phone;
};

TEST_F(UsbWindowApple, DetachingDuringARunEndsItWithoutUpload)
{
    goesDuringARun([this] { apples->Detach(phone); }, 0);
}

// The device library reports the phone once more: the old connection ends with its run.
TEST_F(UsbWindowApple, ASecondAttachDuringARunEndsItWithoutUpload)
{
    // Attaching the same phone again must end the run, yet leave a single storage in the list and
    // not a second one beside the old.
    goesDuringARun([this] { apples->Attach(phone); }, 1);
}

int threadCount()
{
    // On Linux this folder holds one directory per thread of the process. Where it does not exist
    // the count is 0, before and after alike, and the comparison then holds without proving
    // anything.
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// The library's handler of a kind, with the events that pass counted: those that arrive once
// the window began to stop its handlers are late.
class TCountingHandler : public ISyncDeviceHandler
{
public:
    TCountingHandler(TSyncDeviceKind Kind, std::shared_ptr<std::atomic<int>> Late)
        : FInner(CreateUsbDeviceHandler(Kind))
        , FLate(std::move(Late))
    {
    }
    bool Activate(TSyncDeviceEvent Event) override
    {
        return FInner->Activate([this, Event](const std::shared_ptr<ISyncDevice> &Device,
                                    int State, int Option) {
            // Late events are counted and still passed on, so the window behaves as it would
            // without this wrapper.
            if (FStopping)
                ++*FLate;
            Event(Device, State, Option);
        });
    }
    void Deactivate(bool DropEventFirst) override
    {
        // Set before the inner handler is told to stop, so that events sent during the
        // deactivation itself count as late.
        FStopping = true;
        FInner->Deactivate(DropEventFirst);
    }
    bool IsActive() const override { return FInner->IsActive(); }
    bool HasStoreEdition() const override { return FInner->HasStoreEdition(); }
    void Rescan() override { FInner->Rescan(); }

private:
    std::unique_ptr<ISyncDeviceHandler> FInner;
    std::shared_ptr<std::atomic<int>> FLate;
    std::atomic<bool> FStopping = false;
};

TEST_F(UsbWindow, ClosingTheWindowWithBothHandlersActiveSendsNoEventsAndLeavesNoThread)
{
    const auto apple = appleWith();
    androidWith(false);
    // Taken before the window opens, so that threads started for its devices are not part of the
    // number to return to.
    const int before = threadCount();
    auto late = std::make_shared<std::atomic<int>>(0);
    // Set before openWindow, so that the handlers the window creates are wrapped from their first
    // event on.
    SetSyncDeviceHandlerFactory([late](TSyncDeviceKind Kind) -> std::unique_ptr<ISyncDeviceHandler> {
        return std::make_unique<TCountingHandler>(Kind, late);
    });
    openWindow();
    apples->Attach(apple);
    apples->WaitIdle();
    ASSERT_TRUE(listed(syncUSBApple));
    ASSERT_TRUE(listed(syncUSBDroid));
    // With a handler that never became active, the checks after the close would pass without
    // showing anything.
    EXPECT_TRUE(AppleHandler() && AppleHandler()->IsActive());
    EXPECT_TRUE(DroidHandlerExists());
    form.reset();
    // Delivers events still queued at the close, so that they are counted before the number is
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(late->load(), 0);
    EXPECT_FALSE(AppleHandler());
    EXPECT_FALSE(DroidHandlerExists());
#ifndef __SANITIZE_THREAD__
    // The thread sanitizer starts a thread of its own when it first needs it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return threadCount() <= before; }, 10000))
        << threadCount() << " threads, " << before << " before";
#else
    (void)before;
#endif
}

} // namespace
