/*
 * Runs TDroidDevice and the app bundles it hands out against a phone that lives in memory. The
 * fixture builds one small tree in a FakeDroidPortable and registers it with a FakeDroidManager; a
 * test then opens a device by its ID, gets the bundle and works with the TDroidPathItem values
 * that it returns. Faults are planted in the fake by call name, for one call or until healed, and
 * results are checked both through the bundle and directly in the fake. The log sink, the transfer
 * maximum and the list limit are global settings, so the fixture puts them back after each test.
 */
#include "sync/devices/DroidDevice.h"
#include "platform/rtl/Streams.h"
#include "sync/devices/DroidHandler.h"
#include "sync/network/NetworkSettings.h"
#include "sync/utils/SyncLog.h"
#include "tests/support/FakeDroidDevice.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <limits>
#include <stdexcept>

// GoogleTest finds PrintTo through the argument's namespace, so this overload has to stand in the
// namespace of QString, which the Qt macros open when Qt is built inside one. Without it a failed
// comparison would not show the string as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace synchronisation;
using platform::rtl::TMemoryStream;
using testsupport::FakeDroidManager;
using testsupport::FakeDroidPortable;

namespace {

// The braces at the end hold the identifier that becomes the display ID: the creation test expects
// 6AC27878-A6FA-4155-BA85-F98F491D4F33 from this ID, still in upper case.
const QString PhoneID = QStringLiteral(
    "\\\\?\\usb#vid_18d1&pid_4ee1#0123456789#{6AC27878-A6FA-4155-BA85-F98F491D4F33}");
const QString BundleName = QStringLiteral("de.zok.diary");

// Keeps entries as "caption: text" lines that a test can search. The lock lets entries be written
// and read from different threads.
class DroidLog : public ISyncLogSink
{
public:
    bool DebugLogging() const override { return true; }
    void Log(TSyncLogLevel, const QString &Caption, const QString &Text) override
    {
        std::lock_guard lock(FLock);
        Lines.append(Caption + QStringLiteral(": ") + Text);
    }
    void LogEx(
        TSyncLogLevel, const QString &Caption, const std::exception &Ex, const QString &) override
    {
        std::lock_guard lock(FLock);
        Lines.append(Caption + QStringLiteral(": ") + QString::fromUtf8(Ex.what()));
    }
    // Returns a copy taken under the lock, so the caller can join or search it while further
    // entries are added.
    QStringList lines() const
    {
        std::lock_guard lock(FLock);
        return Lines;
    }

private:
    mutable std::mutex FLock;
    QStringList Lines;
};

// A phone with one storage that holds the app's folder and a few files below "files".
class DroidDeviceTest : public ::testing::Test
{
protected:
    // AppData.db3 is created before Images, and tests that compare whole listings count on this
    // order and on the 3000 bytes of the database file. The phone is registered last, when its
    // tree is complete.
    void SetUp() override
    {
        FLog = std::make_shared<DroidLog>();
        SetSyncLogSink(FLog);
        phone = std::make_shared<FakeDroidPortable>();
        storage = phone->AddStorage(QStringLiteral("Interner Speicher"));
        app = phone->AddPath(storage, QStringLiteral("Android/data/") + BundleName);
        files = phone->AddFolder(app, QStringLiteral("files"));
        database = phone->AddFile(files, QStringLiteral("AppData.db3"), QByteArray(3000, 'd'));
        images = phone->AddFolder(files, QStringLiteral("Images"));
        picture = phone->AddFile(images, QStringLiteral("p1.jpg"), QByteArray("jpeg"));
        manager.add(PhoneID, { QStringLiteral("Pixel 7"), false, phone });
    }
    // Runs even after a failed ASSERT, so a transfer maximum of 4000 or a list limit of 20 set by
    // one test can't carry over into the next.
    void TearDown() override
    {
        SetSyncLogSink(nullptr);
        SetNetworkMaxTransferSize(1LL << 30);
        SetDroidListLimit(0);
    }

    // Each call makes a new device object, with its storages read at that moment. A test that
    // changes storages or app folders therefore does so before opening, or opens again.
    std::shared_ptr<TDroidDevice> open(const QString &ID = PhoneID)
    {
        return TDroidDevice::Create(manager, ID, DroidDisplayIDPattern());
    }
    // EXPECT_TRUE doesn't end the test, so the returned pointer is empty when the app isn't found,
    // and a caller that can't rule this out has to check it before use.
    std::shared_ptr<IDroidAppBundle> bundleOf(TDroidDevice &Device)
    {
        std::shared_ptr<IDroidAppBundle> bundle;
        EXPECT_TRUE(Device.GetAppBundle(BundleName, bundle));
        return bundle;
    }

    std::shared_ptr<DroidLog> FLog;
    FakeDroidManager manager;
    std::shared_ptr<FakeDroidPortable> phone;
    QString storage, app, files, database, images, picture;
};

// Matches a whole lower-case identifier. Those cut out of a device ID keep their upper case, so a
// generated one looks different from the ones in the table below.
const QRegularExpression GuidText(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

TEST_F(DroidDeviceTest, CreationGivesNamesIDsAndStates)
{
    auto drive = std::make_shared<FakeDroidPortable>();
    // Has to happen before the drive is opened, because the table expects it to be not ready from
    // the start.
    drive->setVolumeReady(false);
    manager.add(
        QStringLiteral("nameless"), { QString(), false, std::make_shared<FakeDroidPortable>() });
    manager.add(QStringLiteral("stick {0A1B2C3D-0000-1111-2222-333344445555}"),
        { QStringLiteral("/media/stick"), true, drive });
    // No portable stands behind this ID, so opening fails, yet a device object is still made and
    // keeps the friendly name.
    manager.add(QStringLiteral("broken"), { QStringLiteral("Broken"), false, nullptr });
    struct Case
    {
        QString ID;
        QString DisplayName;
        QString DisplayID; // empty: a new random one
        bool Connected, Ready, Drive;
    };
    // An empty name becomes "?", and a drive gets "Laufwerk " put before its mount path. The drive
    // without a medium is connected but not ready, while the broken phone is the other way round:
    // readiness depends on the volume, connection on the opened portable.
    const Case cases[] = {
        { PhoneID, QStringLiteral("Pixel 7"),
            QStringLiteral("6AC27878-A6FA-4155-BA85-F98F491D4F33"), true, true, false },
        { QStringLiteral("nameless"), QStringLiteral("?"), QString(), true, true, false },
        { QStringLiteral("stick {0A1B2C3D-0000-1111-2222-333344445555}"),
            QStringLiteral("Laufwerk /media/stick"),
            QStringLiteral("0A1B2C3D-0000-1111-2222-333344445555"), true, false, true },
        { QStringLiteral("broken"), QStringLiteral("Broken"), QString(), false, true, false },
    };
    for (const Case &c : cases) {
        const auto device = open(c.ID);
        SCOPED_TRACE(c.ID.toStdString());
        EXPECT_EQ(device->DisplayName(), c.DisplayName);
        EXPECT_EQ(device->IsConnected(), c.Connected);
        EXPECT_EQ(device->IsReady(), c.Ready);
        EXPECT_EQ(device->IsDrive(), c.Drive);
        if (c.DisplayID.isEmpty()) {
            EXPECT_TRUE(GuidText.match(device->DisplayID()).hasMatch())
                << device->DisplayID().toStdString();
            // Opening the same ID again must give another value, which shows that the random ID
            // belongs to the device object and isn't remembered per device ID.
            EXPECT_NE(open(c.ID)->DisplayID(), device->DisplayID())
                << "a new display ID every time";
        } else {
            EXPECT_EQ(device->DisplayID(), c.DisplayID);
        }
    }
    // The drive without a medium has no storages and no bundle.
    const auto stick = open(QStringLiteral("stick {0A1B2C3D-0000-1111-2222-333344445555}"));
    EXPECT_TRUE(stick->Roots().empty());
    std::shared_ptr<IDroidAppBundle> bundle;
    EXPECT_FALSE(stick->GetAppBundle(BundleName, bundle));
    EXPECT_EQ(bundle, nullptr);
    // The subscription has to exist although no medium is in the drive, since the arrival of one
    // is reported through it.
    EXPECT_TRUE(drive->advised());
}

// Adds objects with different gaps in their property values and reads them back through one
// listing of the folder. The indexes used further down are positions in that listing: 0 database,
// 1 images, 2 nameless, 3 sizeless, 4 fn, 5 unknownKind, 6 silent.
TEST_F(DroidDeviceTest, PropertiesBecomeItemFields)
{
    TDroidObjectValues noNames;
    noNames.ContentType = TDroidContentType::File;
    noNames.OriginalFileName = QStringLiteral("   ");
    const QString nameless = phone->AddObject(files, noNames);
    TDroidObjectValues noSize;
    noSize.Name = QStringLiteral("Title");
    noSize.OriginalFileName = QStringLiteral("nosize.bin");
    const QString sizeless = phone->AddObject(files, noSize);
    TDroidObjectValues functional;
    functional.Name = QStringLiteral("Fn");
    functional.ContentType = TDroidContentType::FunctionalObject;
    // The size 77 and the time 1.0 are set so that the zeros expected later show that both are
    // dropped for a folder, rather than just being absent.
    functional.Size = 77;
    functional.Modified = 1.0;
    const QString fn = phone->AddObject(files, functional);
    TDroidObjectValues other;
    other.Name = QStringLiteral("Other");
    other.ContentType = TDroidContentType::Other;
    other.Size = 5;
    const QString unknownKind = phone->AddObject(files, other);
    const QString silent = phone->AddFile(files, QStringLiteral("silent"), "x");
    // Makes reading the values fail for this one object; the listing of the folder as a whole must
    // still succeed.
    phone->fail(QStringLiteral("ReadValues"), silent);

    const auto device = open();
    const TDroidPathItem folder
        = device->PathInfo(QStringLiteral("Android/data/de.zok.diary/files"));
    ASSERT_TRUE(folder.FExists);
    const auto childs = folder.List(DroidKindAll);
    ASSERT_TRUE(childs);
    // Enumeration order, nothing sorted.
    QStringList ids;
    for (const TDroidPathItem &c : *childs)
        ids.append(c.FID);
    EXPECT_EQ(ids, (QStringList { database, images, nameless, sizeless, fn, unknownKind, silent }));

    const TDroidPathItem &db = (*childs)[0];
    EXPECT_FALSE(db.FIsDirectory);
    EXPECT_EQ(db.FSize, 3000);
    EXPECT_EQ(db.FCreateTime, 45000.25);
    EXPECT_EQ(db.FChangeTime, 45001.5);
    // For a file, FPath is the folder that holds it, ending in a backslash, without the file's own
    // name. For a folder, as with Images below, it includes the folder itself.
    EXPECT_EQ(db.FPath, QStringLiteral("Interner Speicher\\Android\\data\\de.zok.diary\\files\\"));
    EXPECT_EQ(db.FParentID, files);
    const TDroidPathItem &imgs = (*childs)[1];
    EXPECT_TRUE(imgs.FIsDirectory);
    EXPECT_EQ(imgs.FSize, 0);
    EXPECT_EQ(imgs.FPath,
        QStringLiteral("Interner Speicher\\Android\\data\\de.zok.diary\\files\\Images\\"));
    // A blank original name counts as missing: the object is named by its ID.
    EXPECT_EQ((*childs)[2].FFile, nameless);
    EXPECT_EQ((*childs)[2].FName, QString());
    TDroidPathItem byID;
    // The lookup by name accepts the ID here, because the ID serves as the file name of an object
    // that has none.
    EXPECT_TRUE(folder.FindItem(nameless, byID));
    EXPECT_EQ(byID.FID, nameless);
    // A size that the device doesn't report becomes -2, which keeps it apart from the 0 of a
    // folder.
    EXPECT_EQ((*childs)[3].FSize, -2);
    EXPECT_EQ((*childs)[3].FName, QStringLiteral("Title"));
    // A functional object is a folder: no size, no times.
    EXPECT_TRUE((*childs)[4].FIsDirectory);
    EXPECT_EQ((*childs)[4].FSize, 0);
    EXPECT_EQ((*childs)[4].FChangeTime, 0);
    EXPECT_FALSE((*childs)[5].FIsDirectory);
    // No values at all: the object still exists, under no name.
    EXPECT_TRUE((*childs)[6].FExists);
    EXPECT_EQ((*childs)[6].FileName(), QString());

    const auto onlyFiles = folder.List(DroidKindFiles);
    const auto onlyFolders = folder.List(DroidKindFolders);
    ASSERT_TRUE(onlyFiles && onlyFolders);
    // Whatever isn't known to be a folder counts as a file: database, nameless, sizeless,
    // unknownKind and silent make 5. Images and the functional object make the 2 folders, which
    // adds up to the 7 entries listed above.
    EXPECT_EQ(onlyFiles->size(), 5u);
    EXPECT_EQ(onlyFolders->size(), 2u);
}

TEST_F(DroidDeviceTest, BundlePathsIgnoreSeparatorFormsAndKeepCase)
{
    const auto device = open();
    const auto bundle = bundleOf(*device);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->Device(), device);
    EXPECT_EQ(bundle->BundleID(), BundleName);
    struct Case
    {
        const char *Path;
        const char *ID; // nullptr: missing
    };
    // The table stores bare pointers into these arrays, so they have to live as long as the cases
    // do.
    const QByteArray pic = picture.toUtf8(), db = database.toUtf8(), fl = files.toUtf8();
    // Both separators split a path and empty parts are dropped, so the third case comes down to
    // Images and p1.jpg. An empty path has no parts and names the bundle's own "files" folder.
    // Names are compared with their case, and a file has no children, so AppData.db3/inner is
    // missing.
    const Case cases[] = {
        { "Images/p1.jpg", pic.constData() },
        { "Images\\p1.jpg", pic.constData() },
        { "//Images\\\\p1.jpg/", pic.constData() },
        { "\\Images/p1.jpg\\", pic.constData() },
        { "AppData.db3", db.constData() },
        { "appdata.db3", nullptr },
        { "APPDATA.DB3", nullptr },
        { "", fl.constData() },
        { "AppData.db3/inner", nullptr },
        { "Images/missing", nullptr },
    };
    for (const Case &c : cases) {
        const TDroidPathItem item = bundle->PathInfo(QString::fromUtf8(c.Path));
        EXPECT_EQ(item.FExists, c.ID != nullptr) << c.Path;
        EXPECT_EQ(bundle->PathExists(QString::fromUtf8(c.Path)), c.ID != nullptr) << c.Path;
        // A missing path gives an item with FExists false and an empty FID, not an error.
        EXPECT_EQ(item.FID, c.ID ? QString::fromUtf8(c.ID) : QString()) << c.Path;
    }
    // The device's own paths start at a storage.
    EXPECT_TRUE(device->PathExists(QStringLiteral("Android/data/de.zok.diary/files/Images")));
    // A missing folder gives an empty pointer, which is not the same as a list without entries.
    EXPECT_FALSE(device->PathChilds(QStringLiteral("Android/nothing"), DroidKindAll));
    EXPECT_EQ(bundle->PathChilds(QStringLiteral("Images"), DroidKindAll)->size(), 1u);
}

TEST_F(DroidDeviceTest, BundleWorksOnTheFirstAppFolderWithFiles)
{
    // The app folder also on a second storage; only there "files" has entries.
    phone->object(files).Childs.clear();
    const QString card = phone->AddStorage(QStringLiteral("SD-Karte"));
    const QString app2 = phone->AddPath(card, QStringLiteral("Android/data/") + BundleName);
    const QString files2 = phone->AddFolder(app2, QStringLiteral("files"));
    const QString db2 = phone->AddFile(files2, QStringLiteral("AppData.db3"), "db");
    {
        // The scope ends this device before the tree is changed again for the second half.
        const auto device = open();
        EXPECT_EQ(device->Roots().size(), 2u);
        // Both app folders are counted, also the one whose "files" is empty; the choice between
        // them shows in the bundle, which finds the database of the second storage.
        EXPECT_EQ(device->Apps().size(), 2u);
        const auto bundle = bundleOf(*device);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->PathInfo(QStringLiteral("AppData.db3")).FID, db2);
    }
    // Neither has entries: a bundle all of whose paths are missing.
    phone->object(files2).Childs.clear();
    const auto device = open();
    const auto bundle = bundleOf(*device);
    ASSERT_TRUE(bundle);
    // An empty path otherwise names the "files" folder, but no folder was chosen here, so even
    // this path is missing and PathCreate has nothing to build under.
    EXPECT_FALSE(bundle->PathExists(QString()));
    TDroidPathItem made;
    EXPECT_FALSE(bundle->PathCreate(QStringLiteral("Images"), made));
    // An app that is not there gives no bundle.
    std::shared_ptr<IDroidAppBundle> none;
    EXPECT_FALSE(device->GetAppBundle(QStringLiteral("de.zok.other"), none));
}

TEST_F(DroidDeviceTest, CreatePathMakesMissingFoldersAndStopsAtAFailure)
{
    const auto device = open();
    const auto bundle = bundleOf(*device);
    TDroidPathItem made;
    // Plaene, 2024 and Mai are all missing, so three folders are made one below the other, and the
    // out item is the innermost.
    ASSERT_TRUE(bundle->PathCreate(QStringLiteral("Plaene/2024\\Mai"), made));
    EXPECT_TRUE(made.FIsDirectory);
    EXPECT_EQ(made.FPath,
        QStringLiteral(
            "Interner Speicher\\Android\\data\\de.zok.diary\\files\\Plaene\\2024\\Mai\\"));
    EXPECT_EQ(bundle->PathInfo(QStringLiteral("Plaene/2024/Mai")).FID, made.FID);
    // An existing path creates nothing.
    const int before = phone->callCount(QStringLiteral("CreateFolder"));
    EXPECT_TRUE(bundle->CreateDirectory(QStringLiteral("Plaene/2024")));
    EXPECT_EQ(phone->callCount(QStringLiteral("CreateFolder")), before);

    // The second creation fails: false, and the out item is the last folder that exists.
    const TDroidPathItem plaene = bundle->PathInfo(QStringLiteral("Plaene"));
    phone->failOnce(QStringLiteral("CreateFolder"));
    phone->failOnce(QStringLiteral("CreateFolder"));
    TDroidPathItem last;
    // Plaene is found but 2025 can't be made, so the walk ends there and Juni is out of reach. The
    // out item tells the caller how far the path goes.
    EXPECT_FALSE(bundle->PathCreate(QStringLiteral("Plaene/2025/Juni"), last));
    EXPECT_EQ(last.FID, plaene.FID);
    // Through a file there is no path.
    EXPECT_FALSE(bundle->PathCreate(QStringLiteral("AppData.db3/x"), last));
}

TEST_F(DroidDeviceTest, GetParentRenameAndDelete)
{
    const auto device = open();
    const auto bundle = bundleOf(*device);
    const TDroidPathItem pic = bundle->PathInfo(QStringLiteral("Images/p1.jpg"));
    const TDroidPathItem imgs = bundle->PathInfo(QStringLiteral("Images"));
    const TDroidPathItem ofFile = pic.GetParent();
    EXPECT_EQ(ofFile.FID, images);
    EXPECT_EQ(ofFile.FPath, pic.FPath);
    const TDroidPathItem ofFolder = imgs.GetParent();
    EXPECT_EQ(ofFolder.FID, files);
    EXPECT_EQ(
        ofFolder.FPath, QStringLiteral("Interner Speicher\\Android\\data\\de.zok.diary\\files\\"));
    // Without a parent ID there is nothing to look up, and the result is an item that doesn't
    // exist.
    TDroidPathItem orphan = pic;
    orphan.FParentID.clear();
    EXPECT_FALSE(orphan.GetParent().FExists);

    phone->AddFile(images, QStringLiteral("p2.jpg"), "x");
    struct Case
    {
        QString NewName;
        bool Fails;
        bool Expected;
    };
    // The successful rename stands last, since it changes the name on the phone while pic still
    // says p1.jpg. P1.jpg is accepted because names that differ in case are different names.
    const Case cases[] = {
        { QStringLiteral("p1.jpg"), false, false }, // its own name
        { QStringLiteral("p2.jpg"), false, false }, // a sibling's
        { QStringLiteral("../p3.jpg"), false, false },
        { QStringLiteral("a\\b"), false, false },
        { QStringLiteral("p3.jpg"), true, false }, // the device refuses
        { QStringLiteral("P1.jpg"), false, true },
    };
    for (const Case &c : cases) {
        // Armed just before its own case, so that the fault meets this rename and isn't left over
        // for another one.
        if (c.Fails)
            phone->failOnce(QStringLiteral("Rename"));
        EXPECT_EQ(pic.Rename(c.NewName), c.Expected) << c.NewName.toStdString();
    }
    EXPECT_EQ(phone->object(picture).Values.OriginalFileName, QStringLiteral("P1.jpg"));

    TDroidPathItem gone = bundle->PathInfo(QStringLiteral("Images"));
    // A refused delete must leave FExists true, so that the same item can be tried again, as the
    // second call does.
    phone->failOnce(QStringLiteral("Delete"));
    EXPECT_FALSE(gone.Delete());
    EXPECT_TRUE(gone.FExists);
    EXPECT_TRUE(gone.Delete());
    EXPECT_FALSE(gone.FExists);
    EXPECT_FALSE(phone->has(picture)) << "a folder goes with its contents";
}

TEST_F(DroidDeviceTest, DownloadCopiesOnlyWholeFiles)
{
    const QString big = phone->AddFile(files, QStringLiteral("big.bin"), QByteArray(5000, 'b'));
    const QString cut = phone->AddFile(files, QStringLiteral("cut.bin"), QByteArray(3500, 'c'));
    // The stream ends early, at 2048 of the 3500 bytes declared. A copy that merely ran to the end
    // of the data would take this for a whole file.
    phone->object(cut).ShortReadAt = 2048;
    const QString broken
        = phone->AddFile(files, QStringLiteral("broken.bin"), QByteArray(3500, 'e'));
    // The read fails after 3072 bytes, which is three pieces of 1024, so the error comes in the
    // middle of the copy.
    phone->object(broken).FailReadAfter = 3072;
    const QString huge = phone->AddFile(files, QStringLiteral("huge.bin"), "small");
    // The declared size is the largest 64-bit number while the data is 5 bytes long. The file must
    // be turned down by its declared size, before a byte is written.
    phone->object(huge).Values.Size = std::numeric_limits<std::int64_t>::max();
    TDroidObjectValues unsized;
    unsized.OriginalFileName = QStringLiteral("unsized.bin");
    const QString endless = phone->AddObject(files, unsized);
    phone->object(endless).Data = QByteArray(4096, 'u');

    const auto device = open();
    const auto bundle = bundleOf(*device);
    // With this maximum, 3000 bytes pass and 5000 don't. The 3500 bytes of cut.bin and broken.bin
    // lie below it, so these two fail for their read faults and not for their size, while the 4096
    // bytes of unsized.bin lie just above it.
    SetNetworkMaxTransferSize(4000);
    struct Case
    {
        const char *Path;
        bool Expected;
        qint64 Written; // -1: not checked
    };
    const Case cases[] = {
        { "AppData.db3", true, 3000 },
        { "big.bin", false, -1 }, // past the transfer maximum
        { "cut.bin", false, -1 },
        { "broken.bin", false, -1 },
        { "huge.bin", false, 0 },
        { "unsized.bin", false, -1 }, // no size, but a stream past the maximum
        { "Images", false, 0 },
        { "missing", false, 0 },
    };
    for (const Case &c : cases) {
        // A new stream for each case, so that Size counts the bytes of that case alone.
        TMemoryStream out;
        const TDroidPathItem item = bundle->PathInfo(QString::fromUtf8(c.Path));
        EXPECT_EQ(bundle->FileFromDeviceToComputer(item, out), c.Expected) << c.Path;
        if (c.Written >= 0) {
            EXPECT_EQ(out.Size(), c.Written) << c.Path;
        }
    }
    (void)big;
    // Pieces of 1024 bytes.
    SetNetworkMaxTransferSize(1LL << 30);
    // The 5000 bytes take four full pieces and a last one of 904; the comparison shows that none
    // is lost and that the short one isn't padded.
    TMemoryStream out;
    EXPECT_TRUE(bundle->FileFromDeviceToComputer(bundle->PathInfo(QStringLiteral("big.bin")), out));
    EXPECT_EQ(out.Data(), QByteArray(5000, 'b'));
    // A read error or a device that lost its connection.
    phone->failOnce(QStringLiteral("OpenRead"));
    EXPECT_FALSE(
        bundle->FileFromDeviceToComputer(bundle->PathInfo(QStringLiteral("big.bin")), out));
    // The item is looked up while the device is still connected, so that the copy itself is what
    // meets the closed connection.
    const TDroidPathItem db = bundle->PathInfo(QStringLiteral("AppData.db3"));
    device->DoDisconnect(false);
    EXPECT_FALSE(bundle->FileFromDeviceToComputer(db, out));
}

TEST_F(DroidDeviceTest, UploadAnnouncesTheBytesLeftAndCommits)
{
    const auto device = open();
    const auto bundle = bundleOf(*device);
    const TDroidPathItem folder = bundle->PathInfo(QStringLiteral("Images"));
    TMemoryStream source(QByteArray(100, 'h') + QByteArray(2500, 'p'));
    // An upload starts at the stream's position, not at its beginning: of 2600 bytes the first 100
    // are skipped and 2500 are announced. They go out in pieces of 1024, 1024 and 452, which makes
    // the 3 writes.
    source.SetPosition(100);
    ASSERT_TRUE(bundle->FileFromComputerToDevice(folder, QStringLiteral("p9.jpg"), source, false));
    EXPECT_EQ(phone->announcedSize(), 2500u);
    EXPECT_EQ(phone->callCount(QStringLiteral("Write")), 3);
    const QStringList made = phone->find(images, QStringLiteral("p9.jpg"));
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(phone->object(made.first()).Data, QByteArray(2500, 'p'));
    // The object's Name drops the extension, while the object is still found by its full file
    // name.
    EXPECT_EQ(phone->object(made.first()).Values.Name, QStringLiteral("p9"));

    // Write or commit fails: false, and no object appears.
    for (const char *call : { "Write", "Commit", "CreateObject" }) {
        phone->failOnce(QString::fromUtf8(call));
        source.SetPosition(0);
        EXPECT_FALSE(
            bundle->FileFromComputerToDevice(folder, QStringLiteral("new.jpg"), source, false))
            << call;
        EXPECT_TRUE(phone->find(images, QStringLiteral("new.jpg")).isEmpty()) << call;
    }
    // Names that leave the folder or hold a separator or a NUL.
    for (const QString &name : { QStringLiteral("../x"), QStringLiteral("a\\b"),
             QStringLiteral("a/b"), QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
             QStringLiteral(".."), QString() }) {
        // Force is set for these names to show that it doesn't lift the check of the name.
        source.SetPosition(0);
        EXPECT_FALSE(bundle->FileFromComputerToDevice(folder, name, source, true));
    }
    // The 2 children are p1.jpg from the fixture and p9.jpg from the first upload; no refused name
    // left an object behind.
    EXPECT_EQ(phone->object(images).Childs.size(), 2);
}

TEST_F(DroidDeviceTest, UploadOverAnExistingFile)
{
    const auto device = open();
    const auto bundle = bundleOf(*device);
    const TDroidPathItem folder = bundle->PathInfo(QString());
    TMemoryStream source(QByteArray("new content"));

    // The old object goes first.
    ASSERT_TRUE(
        bundle->FileFromComputerToDevice(folder, QStringLiteral("AppData.db3"), source, false));
    QStringList hits = phone->find(files, QStringLiteral("AppData.db3"));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_FALSE(phone->has(database));

    // Without Force a delete that fails writes nothing.
    const QString current = hits.first();
    // This fault lasts until heal(), unlike the single one used for the next step.
    phone->fail(QStringLiteral("Delete"), current);
    source.SetPosition(0);
    EXPECT_FALSE(
        bundle->FileFromComputerToDevice(folder, QStringLiteral("AppData.db3"), source, false));
    // Comparing IDs shows that the old object itself is still there, not a new one under the same
    // name.
    EXPECT_EQ(phone->find(files, QStringLiteral("AppData.db3")), QStringList { current });

    // With Force it is written anyway; a second delete after the commit removes the old one.
    phone->heal();
    // One failure for this ID: the delete before the upload fails and the one after the commit
    // succeeds, which leaves a single object with the new content.
    phone->failOnce(QStringLiteral("Delete"), current);
    TMemoryStream forced(QByteArray("forced"));
    EXPECT_TRUE(
        bundle->FileFromComputerToDevice(folder, QStringLiteral("AppData.db3"), forced, true));
    hits = phone->find(files, QStringLiteral("AppData.db3"));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(phone->object(hits.first()).Data, QByteArray("forced"));

    // The old one stays for good: lookups take the newer object.
    const QString stale = hits.first();
    phone->fail(QStringLiteral("Delete"), stale);
    TMemoryStream latest(QByteArray("latest"));
    // Both deletes fail now, yet the upload counts as done because the new content was committed.
    // Two objects of the same name remain, and the log has to say so.
    EXPECT_TRUE(
        bundle->FileFromComputerToDevice(folder, QStringLiteral("AppData.db3"), latest, true));
    EXPECT_EQ(phone->find(files, QStringLiteral("AppData.db3")).size(), 2);
    const TDroidPathItem found = bundle->PathInfo(QStringLiteral("AppData.db3"));
    EXPECT_NE(found.FID, stale);
    TMemoryStream back;
    EXPECT_TRUE(bundle->FileFromDeviceToComputer(found, back));
    EXPECT_EQ(back.Data(), QByteArray("latest"));
    EXPECT_TRUE(FLog->lines().join(u'\n').contains(QStringLiteral("stays on the device")));
}

TEST_F(DroidDeviceTest, HostileTreesGiveNoList)
{
    // A name holding a separator matches no path component.
    phone->AddFile(files, QStringLiteral("a\\b"), "x");
    phone->AddFile(files, QStringLiteral("a/b"), "x");
    // A folder that lists itself, and two that list each other.
    const QString loop = phone->AddFolder(files, QStringLiteral("loop"));
    phone->object(loop).Childs.append(loop);
    const QString ping = phone->AddFolder(files, QStringLiteral("ping"));
    const QString pong = phone->AddFolder(ping, QStringLiteral("pong"));
    phone->object(pong).Childs.append(ping);
    // A folder with more children than the bound.
    const QString crowd = phone->AddFolder(files, QStringLiteral("crowd"));
    // These 30 entries stand against the limit of 20 set below. The "files" folder has 7 entries
    // and stays under it, so paths through it can still be resolved.
    for (int i = 0; i < 30; ++i)
        phone->AddFile(crowd, QStringLiteral("f%1").arg(i), "x");

    const auto device = open();
    const auto bundle = bundleOf(*device);
    SetDroidListLimit(20);
    EXPECT_FALSE(bundle->PathExists(QStringLiteral("a\\b")));
    EXPECT_FALSE(bundle->PathExists(QStringLiteral("a/b")));
    EXPECT_FALSE(bundle->PathChilds(QStringLiteral("loop"), DroidKindAll));
    // Finding pong needs the listing of ping, which is accepted. The next step needs the listing
    // of pong, which holds its own ancestor ping, so the path ends there instead of growing
    // without end.
    EXPECT_TRUE(bundle->PathExists(QStringLiteral("ping/pong")));
    EXPECT_FALSE(bundle->PathExists(QStringLiteral("ping/pong/ping")));
    EXPECT_FALSE(bundle->PathExists(QStringLiteral("ping/pong/ping/pong")));
    EXPECT_FALSE(bundle->PathChilds(QStringLiteral("crowd"), DroidKindAll));
    // A lookup lists the folders on its way, so an entry of a folder past the limit isn't found
    // either, even one near the front.
    EXPECT_FALSE(bundle->PathExists(QStringLiteral("crowd/f1")));
    SetDroidListLimit(0);
    // With 0 set, the same folder is listed in full, so the refusal above came from the limit and
    // not from the tree.
    EXPECT_EQ(bundle->PathChilds(QStringLiteral("crowd"), DroidKindAll)->size(), 30u);
}

TEST_F(DroidDeviceTest, FailingCallsGiveFalseOrNoList)
{
    const auto device = open();
    const auto bundle = bundleOf(*device);
    phone->fail(QStringLiteral("EnumObjects"), images);
    EXPECT_FALSE(bundle->PathChilds(QStringLiteral("Images"), DroidKindAll));
    EXPECT_FALSE(bundle->PathExists(QStringLiteral("Images/p1.jpg")));
    // Images is found through the listing of its parent, so a fault in its own listing doesn't
    // hide it.
    EXPECT_TRUE(bundle->PathExists(QStringLiteral("Images")));
    phone->heal();
    // The storages' listing fails at opening: connected, but nothing to work on.
    phone->fail(QStringLiteral("EnumObjects"), QStringLiteral("DEVICE"));
    const auto blind = open();
    EXPECT_TRUE(blind->IsConnected());
    EXPECT_TRUE(blind->Roots().empty());
    std::shared_ptr<IDroidAppBundle> none;
    EXPECT_FALSE(blind->GetAppBundle(BundleName, none));
}

TEST_F(DroidDeviceTest, DisconnectCallsTheHandlerAndClosesPhones)
{
    auto stickPortable = std::make_shared<FakeDroidPortable>();
    manager.add(QStringLiteral("stick"), { QStringLiteral("/media/stick"), true, stickPortable });
    const auto device = open();
    const auto stick = open(QStringLiteral("stick"));
    // Counts the calls of both handlers together: 2 at the end means one from the drive and one
    // from the phone.
    int calls = 0;
    device->SetDisconnectEventHandler([&](const std::shared_ptr<IDroidDevice> &d) {
        ++calls;
        EXPECT_EQ(d.get(), device.get());
        // Thrown into DoDisconnect, which has to catch and log it and still close the phone.
        throw std::runtime_error("handler failed");
    });
    stick->SetDisconnectEventHandler([&](const std::shared_ptr<IDroidDevice> &) { ++calls; });

    // A drive raising the event stays open and subscribed, for its next medium.
    stick->DoDisconnect(true);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(stick->IsConnected());
    EXPECT_TRUE(stickPortable->advised());
    // Without the event: unsubscribed and closed, the handler not called.
    stick->DoDisconnect(false);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(stick->IsConnected());
    EXPECT_FALSE(stickPortable->advised());
    EXPECT_TRUE(stickPortable->closed());

    // A phone's handler that throws is logged; the phone closes.
    device->DoDisconnect(true);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(device->IsConnected());
    EXPECT_TRUE(phone->closed());
    EXPECT_TRUE(FLog->lines().join(u'\n').contains(
        QStringLiteral("Device.DoDisconnect -> Raise OnDisconnect: handler failed")));
    const auto bundle = bundleOf(*open());
    // A closed device gives no list even for the empty path.
    EXPECT_FALSE(device->PathChilds(QString(), DroidKindAll));
}

} // namespace
