/*
 * Presents removable drives through the same portable-device interfaces as other devices, with
 * paths below the mount serving as object IDs. The manager lists drives from an IDriveSource and
 * opens one as a volume; the two share a TVolumeState that holds the current mount point and the
 * event callback. Volume calls read the mount from that state and walk to the object by directory
 * descriptors, refusing links below the mount. The first Open starts a watcher thread, whose
 * changes reach MountsChanged, which updates the shared mount points and raises removed and added
 * events.
 */
#include "sync/devices/DriveVolume.h"

#include "platform/rtl/DateTime.h"
#include "sync/devices/DroidDevice.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <libudev.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace synchronisation {

namespace {

const QString VolumeID = QStringLiteral("/");
// CreateObject names its temporary files with this prefix and EnumObjects skips it, so an
// unfinished upload does not appear in a listing. The two must keep using the same value.
const QByteArray UploadPrefix = QByteArrayLiteral(".zok-upload-");

// Owns one file descriptor and closes it exactly once. Moving leaves -1 behind, so the source's
// destructor closes nothing; declaring the moves also rules out copying.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int Value)
        : FValue(Value)
    {
    }
    Fd(Fd &&Other) noexcept
        : FValue(std::exchange(Other.FValue, -1))
    {
    }
    Fd &operator=(Fd &&Other) noexcept
    {
        // Without this check a self-move would close the descriptor and keep nothing.
        if (this != &Other) {
            reset();
            FValue = std::exchange(Other.FValue, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset()
    {
        if (FValue >= 0)
            ::close(FValue);
        FValue = -1;
    }
    int get() const { return FValue; }
    bool valid() const { return FValue >= 0; }

private:
    int FValue = -1;
};

// One path component as the file system stores it, or empty when the name cannot be one.
QByteArray componentBytes(const QString &Name)
{
    // A dot name or a slash could lead out of the folder the name is meant for, and a zero
    // character would cut the name short in the C calls.
    if (Name.isEmpty() || Name == u"." || Name == u".." || Name.contains(u'/')
        || Name.contains(QChar(0)))
        return {};
    return Name.toUtf8();
}

// The components of an object ID ("/a/b"); empty with Ok false when the ID is none of ours.
QList<QByteArray> idComponents(const QString &ID, bool &Ok)
{
    // The ID "/" gives Ok true with an empty list, which stands for the mount itself. "/a/../b"
    // gives Ok false, since componentBytes refuses "..".
    Ok = ID.startsWith(u'/');
    QList<QByteArray> result;
    if (!Ok)
        return result;
    for (const QString &part : ID.mid(1).split(u'/', Qt::SkipEmptyParts)) {
        const QByteArray bytes = componentBytes(part);
        if (bytes.isEmpty()) {
            Ok = false;
            return {};
        }
        result.append(bytes);
    }
    return result;
}

// The root already ends in a slash: "/" and "a" give "/a", while "/a" and "b" give "/a/b".
QString childID(const QString &ParentID, const QString &Name)
{
    return ParentID.endsWith(u'/') ? ParentID + Name : ParentID + u'/' + Name;
}

// For "/a/b" the last slash is at 2, giving "/a"; for "/a" it is at 0, and the volume root is
// returned instead of an empty text.
QString parentOf(const QString &ID)
{
    const qsizetype cut = ID.lastIndexOf(u'/');
    return cut <= 0 ? VolumeID : ID.left(cut);
}

platform::rtl::TDateTime toDateTime(const struct timespec &Time)
{
    // Seconds are widened before the multiplication, and the nanoseconds are cut to whole
    // milliseconds: 5 s and 1999999 ns give 5001.
    const QDateTime local
        = QDateTime::fromMSecsSinceEpoch(qint64(Time.tv_sec) * 1000 + Time.tv_nsec / 1000000);
    return platform::rtl::FromQDateTime(local);
}

} // namespace

// What a drive's opened volume and the manager's watcher share: the current mount and the
// event callback.
struct TDriveDeviceManager::TVolumeState
{
    // Set by Open before the state is shared and not changed afterwards, so it is read without a
    // lock.
    QString DeviceID;
    std::mutex Lock; // guards MountPoint
    // Empty while the drive is not mounted; the volume's calls then find no folder to work in.
    QString MountPoint;
    // Held while the callback runs, so that Unadvise returns only after a running event. It
    // is recursive and the call runs on a copy: the event may end in freeing the device,
    // which unsubscribes from within the callback.
    std::recursive_mutex CallbackLock;
    std::function<void(TDroidObjectEvent)> Callback;

    void raise(TDroidObjectEvent Event)
    {
        std::lock_guard lock(CallbackLock);
        const std::function<void(TDroidObjectEvent)> callback = Callback;
        if (callback)
            callback(Event);
    }

    QString mountPoint()
    {
        std::lock_guard lock(Lock);
        return MountPoint;
    }
};

namespace {

class TDriveReadStream : public IDroidReadStream
{
public:
    explicit TDriveReadStream(Fd File)
        : FFile(std::move(File))
    {
    }
    // Retries when a signal interrupts the call. Otherwise the result is that of read: fewer bytes
    // than asked are possible, 0 is the end of the file and -1 an error.
    std::int64_t Read(void *Buffer, std::int64_t Count) override
    {
        for (;;) {
            const ssize_t got = ::read(FFile.get(), Buffer, size_t(Count));
            if (got < 0 && errno == EINTR)
                continue;
            return got;
        }
    }

private:
    Fd FFile;
};

// Writes into a hidden file beside the target; the commit renames it to the target's name.
class TDriveWriteStream : public IDroidWriteStream
{
public:
    TDriveWriteStream(Fd Folder, Fd File, QByteArray TempName, QByteArray Name, std::uint64_t Size)
        : FFolder(std::move(Folder))
        , FFile(std::move(File))
        , FTempName(std::move(TempName))
        , FName(std::move(Name))
        , FSize(Size)
    {
    }
    // Dropping the stream without a successful commit removes the temporary file. The members are
    // destroyed after this body, so the folder descriptor is still open here.
    ~TDriveWriteStream() override
    {
        if (!FCommitted)
            ::unlinkat(FFolder.get(), FTempName.constData(), 0);
    }
    bool Write(const void *Buffer, std::int64_t Count) override
    {
        // FWritten never passes FSize, so the unsigned subtraction cannot wrap. With a size of 10
        // and 8 written, a Count of 3 is refused whole and nothing reaches the file.
        if (FCommitted || Count < 0 || std::uint64_t(Count) > FSize - FWritten)
            return false;
        const char *bytes = static_cast<const char *>(Buffer);
        // write may take only part of the buffer, so the loop goes on from where it stopped. Bytes
        // written before a failure stay counted in FWritten.
        while (Count > 0) {
            const ssize_t done = ::write(FFile.get(), bytes, size_t(Count));
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return false;
            bytes += done;
            Count -= done;
            FWritten += std::uint64_t(done);
        }
        return true;
    }
    bool Commit() override
    {
        // The size must match exactly, and the data is forced to disk before the rename, so that
        // the final name does not appear ahead of its contents. A short upload cannot be
        // committed.
        if (FCommitted || FWritten != FSize || ::fsync(FFile.get()) != 0)
            return false;
        FFile.reset();
        // Both names are in the same folder, so this is a plain rename within it; an existing file
        // of the target name is replaced in one step.
        if (::renameat(FFolder.get(), FTempName.constData(), FFolder.get(), FName.constData()) != 0)
            return false;
        FCommitted = true;
        return true;
    }

private:
    Fd FFolder;
    Fd FFile;
    QByteArray FTempName;
    QByteArray FName;
    std::uint64_t FSize;
    std::uint64_t FWritten = 0;
    bool FCommitted = false;
};

// Empties the folder but leaves the folder itself to the caller. A failing entry does not stop the
// loop: the rest is still removed, and the result is false.
bool removeTree(int Folder, int Depth)
{
    // Deeper than any real volume: a file system that loops ends here.
    if (Depth > 256)
        return false;
    // closedir also closes the descriptor given to fdopendir. Working on a duplicate keeps the
    // caller's Folder open for the calls below.
    const int copy = ::dup(Folder);
    if (copy < 0)
        return false;
    DIR *dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    bool ok = true;
    // All names are collected before anything is deleted, because removing entries during a
    // readdir pass can disturb what it returns. It also closes the listing before the recursion
    // starts.
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    for (const QByteArray &name : names) {
        struct stat st;
        // The entry itself is examined, not what a link leads to, so a link to a folder is
        // unlinked and its target stays untouched.
        if (::fstatat(Folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            Fd child(::openat(
                Folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child.valid() || !removeTree(child.get(), Depth + 1)
                || ::unlinkat(Folder, name.constData(), AT_REMOVEDIR) != 0)
                ok = false;
        } else if (::unlinkat(Folder, name.constData(), 0) != 0) {
            ok = false;
        }
    }
    return ok;
}

// One opened drive. It keeps no descriptor between calls: each operation starts again at the mount
// point held in the shared state, so the same volume goes on working after a remount elsewhere.
class TDriveVolume : public IDroidPortable
{
public:
    TDriveVolume(std::shared_ptr<TDriveDeviceManager::TVolumeState> State, QString Name)
        : FState(std::move(State))
        , FName(std::move(Name))
    {
    }
    ~TDriveVolume() override { Unadvise(); }

    void Close() override { }

    // The tree has fixed upper levels: an empty ID lists "DEVICE", that lists "/", and from there
    // on the IDs are paths. An unmounted drive gives an empty list under "DEVICE", whereas a
    // folder that cannot be opened gives no value.
    std::optional<QStringList> EnumObjects(const QString &ParentID) override
    {
        if (ParentID.isEmpty())
            return QStringList { QStringLiteral("DEVICE") };
        if (ParentID == u"DEVICE") {
            if (FState->mountPoint().isEmpty())
                return QStringList();
            return QStringList { VolumeID };
        }
        Fd folder = openFolder(ParentID);
        if (!folder.valid())
            return std::nullopt;
        DIR *dir = ::fdopendir(::dup(folder.get()));
        if (!dir)
            return std::nullopt;
        QStringList ids;
        // One more than the limit: with a limit of 3 the loop ends at the fourth ID, so an
        // overlong folder yields more IDs than the limit instead of looking exactly full.
        const qsizetype bound = qsizetype(DroidListLimit()) + 1;
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == ".." || name.startsWith(UploadPrefix))
                continue;
            struct stat st;
            // An entry that vanished since it was read is left out without failing the whole
            // listing.
            if (::fstatat(folder.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // Links, devices and pipes are no objects of the volume.
            if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
                continue;
            // A name that is not valid UTF-8 does not survive the way to text and back. Its ID
            // would not lead to the file again, so it is not listed.
            const QString text = QString::fromUtf8(name);
            if (text.toUtf8() != name)
                continue;
            ids.append(childID(ParentID, text));
            if (ids.size() >= bound)
                break;
        }
        ::closedir(dir);
        return ids;
    }

    std::optional<TDroidObjectValues> ReadValues(const QString &ObjectID) override
    {
        TDroidObjectValues values;
        // Answered even when nothing is mounted, unlike the volume below, which has values only
        // while there is a mount point.
        if (ObjectID == u"DEVICE") {
            values.Name = FName;
            values.ContentType = TDroidContentType::FunctionalObject;
            return values;
        }
        if (ObjectID == VolumeID) {
            const QString mount = FState->mountPoint();
            if (mount.isEmpty())
                return std::nullopt;
            values.Name = mount;
            values.ParentID = QStringLiteral("DEVICE");
            values.ContentType = TDroidContentType::FunctionalObject;
            return values;
        }
        QByteArray leaf;
        Fd parent = openParent(ObjectID, leaf);
        struct stat st;
        if (!parent.valid()
            || ::fstatat(parent.get(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
            return std::nullopt;
        values.Name = QString::fromUtf8(leaf);
        values.OriginalFileName = values.Name;
        values.ParentID = parentOf(ObjectID);
        if (S_ISDIR(st.st_mode)) {
            values.ContentType = TDroidContentType::Folder;
        } else {
            values.ContentType = TDroidContentType::File;
            values.Size = std::int64_t(st.st_size);
            // struct stat carries no creation time here, so the modification time fills both
            // fields.
            values.Created = toDateTime(st.st_mtim);
            values.Modified = toDateTime(st.st_mtim);
        }
        return values;
    }

    std::optional<QString> CreateFolder(const QString &ParentID, const QString &Name) override
    {
        // mkdirat fails when the name is already taken, so an existing folder gives no value, not
        // its ID. The mode is narrowed by the process's umask.
        const QByteArray name = componentBytes(Name);
        Fd parent = openFolder(ParentID);
        if (name.isEmpty() || !parent.valid()
            || ::mkdirat(parent.get(), name.constData(), 0777) != 0)
            return std::nullopt;
        return childID(ParentID, Name);
    }

    std::unique_ptr<IDroidWriteStream> CreateObject(const QString &ParentID,
        const QString &FileName, const QString &Name, std::uint64_t Size) override
    {
        (void)Name;
        const QByteArray name = componentBytes(FileName);
        Fd parent = openFolder(ParentID);
        if (name.isEmpty() || !parent.valid())
            return nullptr;
        // The upload starts under a random name in the target's own folder. O_EXCL makes a clash
        // with an existing file fail instead of overwriting it.
        const QByteArray temp
            = UploadPrefix + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        Fd file(::openat(parent.get(), temp.constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file.valid())
            return nullptr;
        // The folder descriptor moves into the stream, so the commit and the clean-up act on this
        // very folder even if its path changes meanwhile.
        return std::make_unique<TDriveWriteStream>(
            std::move(parent), std::move(file), temp, name, Size);
    }

    bool Delete(const QString &ObjectID, bool Recursive) override
    {
        QByteArray leaf;
        Fd parent = openParent(ObjectID, leaf);
        struct stat st;
        // The volume root "/" has no leaf, so it cannot be deleted through this call.
        if (!parent.valid() || leaf.isEmpty()
            || ::fstatat(parent.get(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (!S_ISDIR(st.st_mode))
            return ::unlinkat(parent.get(), leaf.constData(), 0) == 0;
        // Without Recursive a folder that still has entries is refused by the final unlinkat, as
        // AT_REMOVEDIR removes empty folders only. With it, a partly failed clearing stops here
        // and the folder stays.
        if (Recursive) {
            Fd folder(::openat(
                parent.get(), leaf.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!folder.valid() || !removeTree(folder.get(), 0))
                return false;
        }
        return ::unlinkat(parent.get(), leaf.constData(), AT_REMOVEDIR) == 0;
    }

    bool Rename(const QString &ObjectID, const QString &NewName) override
    {
        QByteArray leaf;
        const QByteArray name = componentBytes(NewName);
        Fd parent = openParent(ObjectID, leaf);
        if (!parent.valid() || leaf.isEmpty() || name.isEmpty())
            return false;
        // RENAME_NOREPLACE makes a taken name fail within the call itself; a separate check
        // beforehand would leave a gap in which the name could appear.
        return ::renameat2(
                   parent.get(), leaf.constData(), parent.get(), name.constData(), RENAME_NOREPLACE)
            == 0;
    }

    std::unique_ptr<IDroidReadStream> OpenRead(const QString &ObjectID) override
    {
        QByteArray leaf;
        Fd parent = openParent(ObjectID, leaf);
        if (!parent.valid() || leaf.isEmpty())
            return nullptr;
        Fd file(::openat(parent.get(), leaf.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        // The check is made on the opened descriptor and not on the path, so the file that was
        // checked is the one that is read.
        if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return nullptr;
        return std::make_unique<TDriveReadStream>(std::move(file));
    }

    bool IsVolumeReady() override
    {
        const QString mount = FState->mountPoint();
        struct statvfs info;
        return !mount.isEmpty() && ::statvfs(QFile::encodeName(mount).constData(), &info) == 0;
    }

    void Advise(std::function<void(TDroidObjectEvent)> Callback) override
    {
        // Waits for an event running on the watcher thread, so the callback is not replaced in the
        // middle of a call.
        std::lock_guard lock(FState->CallbackLock);
        FState->Callback = std::move(Callback);
    }

    void Unadvise() override
    {
        std::lock_guard lock(FState->CallbackLock);
        FState->Callback = nullptr;
    }

private:
    // The folder of an object ID, walked from the mount without following any link.
    Fd openFolder(const QString &ID)
    {
        bool ok = false;
        const QList<QByteArray> parts = idComponents(ID, ok);
        // Copied once, so the whole walk uses one mount point even if the watcher changes it
        // meanwhile.
        const QString mount = FState->mountPoint();
        if (!ok || mount.isEmpty())
            return Fd();
        Fd current(
            ::open(QFile::encodeName(mount).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (const QByteArray &part : parts) {
            if (!current.valid())
                break;
            // openat runs on the old descriptor before the assignment closes it. O_NOFOLLOW
            // applies to the last component only, which is why the path is opened one part at a
            // time.
            current = Fd(::openat(
                current.get(), part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        return current;
    }

    // The folder that holds the object and the object's own name in it.
    Fd openParent(const QString &ID, QByteArray &Leaf)
    {
        Leaf.clear();
        bool ok = false;
        const QList<QByteArray> parts = idComponents(ID, ok);
        // The root has no parent folder on the volume, so "/" is refused here together with
        // malformed IDs.
        if (!ok || parts.isEmpty())
            return Fd();
        Leaf = parts.last();
        return openFolder(parentOf(ID));
    }

    std::shared_ptr<TDriveDeviceManager::TVolumeState> FState;
    QString FName;
};

// udev's removable block devices and the kernel's mount table, watched on one thread.
class TSystemDriveSource : public IDriveSource
{
public:
    TSystemDriveSource()
        : FUdev(udev_new())
    {
    }
    ~TSystemDriveSource() override
    {
        // The watcher thread uses FUdev, so it must have ended before the reference is given up.
        Unwatch();
        if (FUdev)
            udev_unref(FUdev);
    }

    // Takes a fresh snapshot on each call and keeps nothing. If the mount table cannot be opened,
    // the drives are still listed, as not mounted.
    std::vector<TDriveInfo> Drives() override
    {
        std::vector<TDriveInfo> drives;
        if (!FUdev)
            return drives;
        QFile file(QStringLiteral("/proc/self/mountinfo"));
        const QMap<QString, QString> mounts = file.open(QIODevice::ReadOnly)
            ? ParseMountInfo(file.readAll())
            : QMap<QString, QString>();
        udev_enumerate *scan = udev_enumerate_new(FUdev);
        if (!scan)
            return drives;
        udev_enumerate_add_match_subsystem(scan, "block");
        udev_enumerate_scan_devices(scan);
        for (udev_list_entry *e = udev_enumerate_get_list_entry(scan); e;
             e = udev_list_entry_get_next(e)) {
            udev_device *dev = udev_device_new_from_syspath(FUdev, udev_list_entry_get_name(e));
            if (!dev)
                continue;
            if (isRemovable(dev)) {
                const char *node = udev_device_get_devnode(dev);
                const char *uuid = udev_device_get_property_value(dev, "ID_PART_ENTRY_UUID");
                TDriveInfo info;
                info.Name = QString::fromUtf8(node ? node : udev_device_get_sysname(dev));
                // The ID joins the system path with the partition's UUID when there is one, so
                // another partition appearing at the same path gets a different ID.
                info.DeviceID
                    = QStringLiteral("drive:") + QString::fromUtf8(udev_device_get_syspath(dev));
                if (uuid)
                    info.DeviceID += u' ' + QString::fromUtf8(uuid);
                // The mount table is looked up by the device node, so Name has to hold the node
                // and not a display text. A drive without an entry gets an empty mount point.
                info.MountPoint = mounts.value(info.Name);
                drives.push_back(info);
            }
            udev_device_unref(dev);
        }
        udev_enumerate_unref(scan);
        return drives;
    }

    void Watch(std::function<void()> OnChange) override
    {
        // Ends an earlier watcher first: assigning to a std::thread that is still joinable would
        // terminate the program.
        Unwatch();
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        // The pipe ends are stored before the thread starts, because run polls FStopRead from its
        // first pass.
        FStopRead = Fd(pipeFds[0]);
        FStopWrite = Fd(pipeFds[1]);
        FThread = std::thread([this, OnChange = std::move(OnChange)] { run(OnChange); });
    }

    void Unwatch() override
    {
        if (!FThread.joinable())
            return;
        // The byte wakes the endless poll in run. The pipe is closed only after the join, so the
        // thread never polls a descriptor number that has been closed and reused.
        const char stop = 1;
        (void)!::write(FStopWrite.get(), &stop, 1);
        FThread.join();
        FStopRead.reset();
        FStopWrite.reset();
    }

private:
    static bool isRemovable(udev_device *Dev)
    {
        const char *devtype = udev_device_get_devtype(Dev);
        if (!devtype)
            return false;
        // The "removable" attribute belongs to the whole disk, so a partition asks its parent.
        // That parent is owned by Dev and must not be released separately.
        udev_device *disk = std::strcmp(devtype, "partition") == 0
            ? udev_device_get_parent_with_subsystem_devtype(Dev, "block", "disk")
            : Dev;
        const char *removable = disk ? udev_device_get_sysattr_value(disk, "removable") : nullptr;
        const char *bus = udev_device_get_property_value(Dev, "ID_BUS");
        // The bus counts as well because a USB hard disk can report "removable" as 0 and still be
        // a drive that is plugged in and out.
        return (removable && std::strcmp(removable, "1") == 0)
            || (bus && std::strcmp(bus, "usb") == 0);
    }

    void run(const std::function<void()> &OnChange)
    {
        Fd mountinfo(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
        udev_monitor *monitor = FUdev ? udev_monitor_new_from_netlink(FUdev, "udev") : nullptr;
        if (monitor) {
            udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", nullptr);
            udev_monitor_enable_receiving(monitor);
        }
        for (;;) {
            // poll ignores negative descriptors, so a missing monitor merely leaves that source
            // out. The mount table is watched for POLLPRI because it is a file that always counts
            // as readable; POLLIN would return at once every time.
            pollfd fds[3] = { { FStopRead.get(), POLLIN, 0 }, { mountinfo.get(), POLLPRI, 0 },
                { monitor ? udev_monitor_get_fd(monitor) : -1, POLLIN, 0 } };
            if (::poll(fds, 3, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            // Tested before the other sources, so a stop request ends the loop without one more
            // OnChange.
            if (fds[0].revents)
                break;
            // The event has to be taken off the socket, or poll would report it again immediately.
            // Its content is not needed, since the listener scans the drives anew.
            if (fds[2].revents & POLLIN) {
                if (udev_device *dev = udev_monitor_receive_device(monitor))
                    udev_device_unref(dev);
            }
            if (fds[1].revents & (POLLPRI | POLLERR))
                ::lseek(mountinfo.get(), 0, SEEK_SET);
            OnChange();
        }
        if (monitor)
            udev_monitor_unref(monitor);
    }

    udev *FUdev;
    std::thread FThread;
    Fd FStopRead;
    Fd FStopWrite;
};

} // namespace

std::shared_ptr<IDriveSource> CreateSystemDriveSource()
{
    return std::make_shared<TSystemDriveSource>();
}

// --- TDriveDeviceManager ----------------------------------------------------------------------

TDriveDeviceManager::TDriveDeviceManager(std::shared_ptr<IDriveSource> Source)
    : FSource(std::move(Source))
{
}

TDriveDeviceManager::~TDriveDeviceManager()
{
    if (FWatching)
        FSource->Unwatch();
}

std::optional<QStringList> TDriveDeviceManager::GetDevices()
{
    QStringList ids;
    for (const TDriveInfo &drive : FSource->Drives())
        ids.append(drive.DeviceID);
    return ids;
}

// The mount point is preferred over the device node, so the name can change when the drive is
// mounted. An unknown ID gives an empty name.
QString TDriveDeviceManager::FriendlyName(const QString &DeviceID)
{
    for (const TDriveInfo &drive : FSource->Drives()) {
        if (drive.DeviceID == DeviceID)
            return drive.MountPoint.isEmpty() ? drive.Name : drive.MountPoint;
    }
    return QString();
}

bool TDriveDeviceManager::IsDrive(const QString &DeviceID)
{
    (void)DeviceID;
    return true;
}

// A drive that is not mounted opens too, and gains its volume when MountsChanged finds a mount
// point. An ID that is no longer listed gives nullptr.
std::shared_ptr<IDroidPortable> TDriveDeviceManager::Open(const QString &DeviceID)
{
    for (const TDriveInfo &drive : FSource->Drives()) {
        if (drive.DeviceID != DeviceID)
            continue;
        auto state = std::make_shared<TVolumeState>();
        state->DeviceID = DeviceID;
        state->MountPoint = drive.MountPoint;
        {
            std::lock_guard lock(FLock);
            // The list holds weak references, so closed volumes leave expired entries behind; they
            // are dropped here to keep it from growing with every Open.
            std::erase_if(
                FVolumes, [](const std::weak_ptr<TVolumeState> &v) { return v.expired(); });
            FVolumes.push_back(state);
            if (!FWatching) {
                FWatching = true;
                // The source keeps this callback, so a strong reference in it would keep the
                // manager alive. The manager must itself be held by a shared_ptr, or the weak
                // reference is empty and changes are ignored.
                std::weak_ptr<TDriveDeviceManager> self = weak_from_this();
                FSource->Watch([self] {
                    if (const auto manager = self.lock())
                        manager->MountsChanged();
                });
            }
        }
        return std::make_shared<TDriveVolume>(state, drive.Name);
    }
    return nullptr;
}

void TDriveDeviceManager::MountsChanged()
{
    // The strong references keep the states alive for the loop below, and FLock is released before
    // the scan and the callbacks, so a callback may call Open without a deadlock.
    std::vector<std::shared_ptr<TVolumeState>> volumes;
    {
        std::lock_guard lock(FLock);
        for (const std::weak_ptr<TVolumeState> &v : FVolumes) {
            if (auto state = v.lock())
                volumes.push_back(state);
        }
    }
    if (volumes.empty())
        return;
    const std::vector<TDriveInfo> drives = FSource->Drives();
    for (const std::shared_ptr<TVolumeState> &state : volumes) {
        // Stays empty when the drive is no longer listed, so pulling it out is handled like an
        // unmount.
        QString mount;
        for (const TDriveInfo &drive : drives) {
            if (drive.DeviceID == state->DeviceID)
                mount = drive.MountPoint;
        }
        const QString before = state->mountPoint();
        if (before == mount)
            continue;
        // A move from "/media/a" to "/media/b" is reported as a removal followed by an addition.
        // The mount point is cleared first, so the removal callback already finds the volume gone.
        if (!before.isEmpty()) {
            {
                // The lock ends before the event is raised: it is not recursive, and a callback
                // that uses the volume takes it again through mountPoint.
                std::lock_guard lock(state->Lock);
                state->MountPoint.clear();
            }
            state->raise(TDroidObjectEvent::ObjectRemoved);
        }
        if (!mount.isEmpty()) {
            {
                std::lock_guard lock(state->Lock);
                // Stored before the event, so the callback can list the new volume straight away.
                state->MountPoint = mount;
            }
            state->raise(TDroidObjectEvent::ObjectAdded);
        }
    }
}

} // namespace synchronisation
