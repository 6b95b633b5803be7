/*
 * Tests drives as devices on real temporary folders: a folder-backed drive source feeds
 * TDriveDeviceManager, from which the tests open a TDroidDevice and use its app bundle and
 * portable interface. The fixture places links inside the app folder that lead to a folder beside
 * the medium, so the tests can check that lookups, writes and deletes do not leave the volume.
 * Mount changes take two steps: set alters the drive list and change runs the watcher, so nothing
 * is noticed before the second. The last test checks the parsing of mount tables.
 */
#include "sync/devices/DriveVolume.h"
#include "platform/rtl/Streams.h"
#include "sync/devices/DroidDevice.h"
#include "sync/devices/DroidHandler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

#include <unistd.h>

using namespace synchronisation;
using platform::rtl::TMemoryStream;

namespace {

// Drives whose media are temporary folders; a change runs the watcher on a thread of its
// own, as the system's mount watcher does.
class FolderDriveSource : public IDriveSource
{
public:
    // Updates the mount point of a known drive or adds a new one. An empty Mount stands for a
    // drive that is present without a medium. The watcher is not called.
    void set(const QString &ID, const QString &Mount)
    {
        std::lock_guard lock(FLock);
        for (TDriveInfo &d : FDrives) {
            if (d.DeviceID == ID) {
                d.MountPoint = Mount;
                return;
            }
        }
        FDrives.push_back({ ID, QStringLiteral("/dev/sdz1"), Mount });
    }
    void change()
    {
        // The watcher is copied under the lock and run without it, because it may call back into
        // Drives or Unwatch, which take the same non-recursive mutex. The copy also keeps the
        // closure alive if Unwatch clears the stored one while it runs.
        std::function<void()> watcher;
        {
            std::lock_guard lock(FLock);
            watcher = FWatcher;
        }
        if (watcher)
            std::thread(watcher).join();
    }
    std::vector<TDriveInfo> Drives() override
    {
        std::lock_guard lock(FLock);
        return FDrives;
    }
    void Watch(std::function<void()> OnChange) override
    {
        std::lock_guard lock(FLock);
        FWatcher = std::move(OnChange);
    }
    void Unwatch() override
    {
        std::lock_guard lock(FLock);
        FWatcher = nullptr;
    }

private:
    std::mutex FLock;
    std::vector<TDriveInfo> FDrives;
    std::function<void()> FWatcher;
};

// Creates missing parent folders first. A failed assertion here returns only from this helper and
// does not stop the calling test at that point.
void writeFile(const QString &Path, const QByteArray &Data)
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << Path.toStdString();
    file.write(Data);
}

QByteArray readFile(const QString &Path)
{
    QFile file(Path);
    // The marker text keeps a file that cannot be opened from comparing equal to an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

const QString StickID = QStringLiteral("drive:/sys/block/sdz/sdz1");
const QString BundleName = QStringLiteral("de.zok.diary");

// A medium with the app's folder, and a folder outside it that links point to.
class DriveVolumeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        medium = root.filePath(QStringLiteral("medium"));
        outside = root.filePath(QStringLiteral("outside"));
        filesDir
            = medium + QStringLiteral("/Android/data/") + BundleName + QStringLiteral("/files");
        writeFile(filesDir + QStringLiteral("/AppData.db3"), QByteArray(2000, 'a'));
        writeFile(filesDir + QStringLiteral("/Images/p1.jpg"), "jpeg");
        writeFile(outside + QStringLiteral("/secret.txt"), "secret");
        // The links are made after writeFile has created the folder that holds them. One leads to
        // a file and one to a folder, since they can be followed at different places: as the last
        // component or in the middle of a path.
        ASSERT_EQ(::symlink(QFile::encodeName(outside + QStringLiteral("/secret.txt")).constData(),
                      QFile::encodeName(filesDir + QStringLiteral("/link.txt")).constData()),
            0);
        ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                      QFile::encodeName(filesDir + QStringLiteral("/linkdir")).constData()),
            0);
        source = std::make_shared<FolderDriveSource>();
        source->set(StickID, medium);
        manager = std::make_shared<TDriveDeviceManager>(source);
    }

    std::shared_ptr<TDroidDevice> open()
    {
        // Builds a device from the drive list as it is at this moment, so a test that wants an
        // empty drive has to call set first.
        return TDroidDevice::Create(*manager, StickID, DroidDisplayIDPattern());
    }

    QTemporaryDir root;
    QString medium, outside, filesDir;
    std::shared_ptr<FolderDriveSource> source;
    std::shared_ptr<TDriveDeviceManager> manager;
};

TEST_F(DriveVolumeTest, AMountedMediumIsOneStorageWithTheAppFolder)
{
    const auto device = open();
    EXPECT_TRUE(device->IsDrive());
    EXPECT_TRUE(device->IsReady());
    EXPECT_EQ(device->DisplayName(), QStringLiteral("Laufwerk ") + medium);
    ASSERT_EQ(device->Roots().size(), 1u);
    EXPECT_EQ(device->Roots().front().FName, medium);
    EXPECT_EQ(device->Apps().size(), 1u);
    std::shared_ptr<IDroidAppBundle> bundle;
    ASSERT_TRUE(device->GetAppBundle(BundleName, bundle));

    struct Case
    {
        const char *Path;
        bool Exists;
        bool Folder;
    };
    // Case matters in names, backslashes count as separators, and doubled or trailing slashes are
    // ignored, so the fourth path finds the same picture as the third. Links, and paths that pass
    // through one, are reported as absent rather than as files or folders.
    const Case cases[] = {
        { "AppData.db3", true, false },
        { "appdata.db3", false, false },
        { "Images\\p1.jpg", true, false },
        { "/Images//p1.jpg/", true, false },
        { "Images", true, true },
        { "link.txt", false, false },
        { "linkdir", false, false },
        { "linkdir/secret.txt", false, false },
        { "../../../../outside/secret.txt", false, false },
    };
    for (const Case &c : cases) {
        const TDroidPathItem item = bundle->PathInfo(QString::fromUtf8(c.Path));
        EXPECT_EQ(item.FExists, c.Exists) << c.Path;
        EXPECT_EQ(item.FIsDirectory, c.Folder) << c.Path;
    }
    const TDroidPathItem db = bundle->PathInfo(QStringLiteral("AppData.db3"));
    EXPECT_EQ(db.FSize, 2000);
    EXPECT_GT(db.FChangeTime, 40000.0);
    TMemoryStream out;
    EXPECT_TRUE(bundle->FileFromDeviceToComputer(db, out));
    EXPECT_EQ(out.Data(), QByteArray(2000, 'a'));
    // Links are no objects of the volume.
    const auto childs = bundle->PathChilds(QString(), DroidKindAll);
    ASSERT_TRUE(childs);
    QStringList names;
    for (const TDroidPathItem &c : *childs)
        names.append(c.FileName());
    // The order of a folder listing is not fixed, so the names are sorted before they are
    // compared.
    names.sort();
    EXPECT_EQ(names, (QStringList { QStringLiteral("AppData.db3"), QStringLiteral("Images") }));
}

TEST_F(DriveVolumeTest, WritesStayOnTheVolume)
{
    const auto device = open();
    std::shared_ptr<IDroidAppBundle> bundle;
    ASSERT_TRUE(device->GetAppBundle(BundleName, bundle));
    TDroidPathItem plans;
    // Both levels are missing beforehand, so this also covers the creation of the parent folder.
    ASSERT_TRUE(bundle->PathCreate(QStringLiteral("Plaene/2024"), plans));
    EXPECT_TRUE(QFileInfo(filesDir + QStringLiteral("/Plaene/2024")).isDir());

    TMemoryStream plan(QByteArray(3000, 'p'));
    ASSERT_TRUE(bundle->FileFromComputerToDevice(plans, QStringLiteral("plan.zpl"), plan, false));
    EXPECT_EQ(readFile(filesDir + QStringLiteral("/Plaene/2024/plan.zpl")), QByteArray(3000, 'p'));
    // Over an existing file, and with Force over the database.
    const TDroidPathItem top = bundle->PathInfo(QString());
    // The new content is much shorter than the 2000 bytes it replaces, so leftovers of the old
    // file would show in the comparison.
    TMemoryStream db(QByteArray("new db"));
    ASSERT_TRUE(bundle->FileFromComputerToDevice(top, QStringLiteral("AppData.db3"), db, true));
    EXPECT_EQ(readFile(filesDir + QStringLiteral("/AppData.db3")), QByteArray("new db"));
    // Nothing half-written is left beside them.
    EXPECT_EQ(QDir(filesDir).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2)
        << QDir(filesDir)
               .entryList(QDir::Files | QDir::Hidden | QDir::System)
               .join(u' ')
               .toStdString();

    // A write that goes through a link, last or middle component, changes nothing outside.
    TMemoryStream evil(QByteArray("evil"));
    // The write succeeds by putting a regular file in the place of the link. Writing through it
    // would have changed secret.txt, which is compared further down.
    EXPECT_TRUE(bundle->FileFromComputerToDevice(top, QStringLiteral("link.txt"), evil, false));
    EXPECT_TRUE(QFileInfo(filesDir + QStringLiteral("/link.txt")).isFile());
    EXPECT_FALSE(QFileInfo(filesDir + QStringLiteral("/link.txt")).isSymLink());
    TDroidPathItem through;
    // Here the link is a middle component, so there is nothing to replace and the call must fail.
    EXPECT_FALSE(bundle->PathCreate(QStringLiteral("linkdir/x"), through));
    for (const QString &name : { QStringLiteral("../x"), QStringLiteral("a\\b"),
             QStringLiteral(".."), QStringLiteral("a") + QChar(0) }) {
        // The write to link.txt has used up the stream. Rewinding offers the full content for each
        // name, so the refusal is due to the name: a path, a separator, the parent folder or an
        // embedded null character.
        evil.SetPosition(0);
        EXPECT_FALSE(bundle->FileFromComputerToDevice(top, name, evil, true)) << name.toStdString();
    }
    // The portable interface takes paths from the root of the medium and is tested apart from the
    // bundle, so its own checks have to hold. The raw pointer is used only while device is alive.
    IDroidPortable *portable = device->Portable();
    EXPECT_FALSE(portable->CreateFolder(
        QStringLiteral("/Android/data/de.zok.diary/files/linkdir"), QStringLiteral("x")));
    EXPECT_FALSE(portable->Delete(
        QStringLiteral("/Android/data/de.zok.diary/files/linkdir/secret.txt"), false));
    EXPECT_FALSE(
        portable->OpenRead(QStringLiteral("/Android/data/de.zok.diary/files/link.txt.missing")));
    EXPECT_FALSE(portable->Delete(QStringLiteral("/Android/data/../../outside/secret.txt"), false));
    // Outside lies directly beside the medium, so one resolved parent step would reach the real
    // file.
    EXPECT_FALSE(portable->ReadValues(QStringLiteral("/../outside/secret.txt")));
    EXPECT_EQ(readFile(outside + QStringLiteral("/secret.txt")), QByteArray("secret"));
    // A single entry, secret.txt, shows that nothing was created in the folder through linkdir
    // either.
    EXPECT_EQ(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);

    // Rename and recursive delete; a link inside goes as a link, its target stays.
    TDroidPathItem images = bundle->PathInfo(QStringLiteral("Images"));
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                  QFile::encodeName(filesDir + QStringLiteral("/Images/out")).constData()),
        0);
    const TDroidPathItem pic = bundle->PathInfo(QStringLiteral("Images/p1.jpg"));
    // A new name has to be a plain name; with a path in it, renaming would become moving.
    EXPECT_FALSE(pic.Rename(QStringLiteral("../p1.jpg")));
    EXPECT_TRUE(pic.Rename(QStringLiteral("p2.jpg")));
    EXPECT_TRUE(QFile::exists(filesDir + QStringLiteral("/Images/p2.jpg")));
    // The folder now holds p2.jpg and the link to outside. Deleting must remove the link itself,
    // since descending into it would delete secret.txt.
    EXPECT_TRUE(images.Delete());
    EXPECT_FALSE(QFileInfo::exists(filesDir + QStringLiteral("/Images")));
    EXPECT_EQ(readFile(outside + QStringLiteral("/secret.txt")), QByteArray("secret"));
}

TEST_F(DriveVolumeTest, MediaComeAndGoAsEvents)
{
    source->set(StickID, QString());
    const auto device = open();
    EXPECT_FALSE(device->IsReady());
    // Without a mount point the name falls back to the device node.
    EXPECT_EQ(device->DisplayName(), QStringLiteral("Laufwerk /dev/sdz1"));
    EXPECT_TRUE(device->Roots().empty());
    std::shared_ptr<IDroidAppBundle> bundle;
    EXPECT_FALSE(device->GetAppBundle(BundleName, bundle));

    std::vector<TDroidObjectEvent> events;
    std::mutex lock;
    // The callback runs on the watcher's thread and uses locals by reference. These are destroyed
    // before device, which was declared earlier, so Unadvise has to come before the test ends.
    device->Portable()->Advise([&](TDroidObjectEvent e) {
        std::lock_guard guard(lock);
        events.push_back(e);
    });
    source->set(StickID, medium);
    source->change();
    EXPECT_TRUE(device->Portable()->IsVolumeReady());
    source->change(); // nothing changed: no event
    source->set(StickID, QString());
    source->change();
    EXPECT_FALSE(device->Portable()->IsVolumeReady());
    device->Portable()->Unadvise();
    // A medium returns after Unadvise, and the expected list shows that this is no longer
    // reported.
    source->set(StickID, medium);
    source->change();
    std::lock_guard guard(lock);
    EXPECT_EQ(
        events, (std::vector { TDroidObjectEvent::ObjectAdded, TDroidObjectEvent::ObjectRemoved }));
}

TEST_F(DriveVolumeTest, AMediumEventMayEndTheDevice)
{
    // Set before the handler is created, so that it works on the fixture's manager and no real
    // device is involved. The notices are left null.
    SetDroidBackendFactory([this] {
        return std::make_pair(
            std::shared_ptr<IDroidDeviceManager>(manager), std::unique_ptr<IDroidDeviceNotices>());
    });
    CreateDroidHandler();
    std::vector<int> codes;
    std::shared_ptr<IDroidDevice> kept;
    ActivateDroidHandler([&](const std::shared_ptr<IDroidDevice> &Device, std::uint8_t Code) {
        codes.push_back(Code);
        if (Code == DroidDeviceReady)
            kept = Device;
        // The owner lets the drive go from within its medium's event: the device is closed,
        // unsubscribed and freed on the watcher's thread while that event still runs.
        if (Code == DroidDeviceGone) {
            kept.reset();
            DeactivateDroidHandler(false);
        }
    });
    // Activation may still be at work on another thread; codes is read only once the handler is
    // idle.
    DroidHandler()->WaitIdle();
    ASSERT_EQ(codes, std::vector<int> { 0 });
    // A weak pointer observes the device without keeping it alive, so it can show that the last
    // owner let go during the event.
    std::weak_ptr<IDroidDevice> watched = kept;
    source->set(StickID, QString());
    source->change();
    EXPECT_EQ(codes, (std::vector<int> { 0, 2 }));
    EXPECT_TRUE(watched.expired());
    // After deactivation a returning medium must not reach the callback, so the number of codes
    // stays at two.
    source->set(StickID, medium);
    source->change();
    EXPECT_EQ(codes.size(), 2u);
    // The callback refers to locals of this test and the factory captures the fixture, so both
    // have to go before the test returns.
    FreeDroidHandler();
    SetDroidBackendFactory(nullptr);
}

TEST(DriveMountInfo, SourcesMapToTheirFirstMountPoint)
{
    // The second line has an optional field before the dash, so the source cannot be found by a
    // fixed column. The third mounts the same source again, the fourth is no entry at all, and the
    // last ends without the options after the source.
    const QByteArray text
        = "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
          "35 22 8:17 / /media/zok/USB\\040STICK rw,nosuid shared:1 - vfat /dev/sdb1 rw\n"
          "36 22 8:17 / /mnt/again rw - vfat /dev/sdb1 rw\n"
          "garbage line\n"
          "37 22 0:5 / /proc rw - proc proc rw\n"
          "38 22 8:33 / /media/\\303\\244 rw - vfat /dev/sdc1\n";
    const QMap<QString, QString> mounts = ParseMountInfo(text);
    EXPECT_EQ(mounts.value(QStringLiteral("/dev/sda1")), QStringLiteral("/"));
    // The first mount wins over /mnt/again, and the octal escape 040 is decoded to a space.
    EXPECT_EQ(mounts.value(QStringLiteral("/dev/sdb1")), QStringLiteral("/media/zok/USB STICK"));
    EXPECT_EQ(mounts.value(QStringLiteral("proc")), QStringLiteral("/proc"));
    // The escapes 303 and 244 are the bytes c3 and a4, so they have to be joined as bytes before
    // UTF-8 decoding gives one letter.
    EXPECT_EQ(mounts.value(QStringLiteral("/dev/sdc1")), QString::fromUtf8("/media/\xc3\xa4"));
    // Five valid lines name four different sources; the garbage line adds none.
    EXPECT_EQ(mounts.size(), 4);
}

} // namespace
