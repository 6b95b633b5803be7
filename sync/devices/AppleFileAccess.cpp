/*
 * Carries path queries, changes and file transfers to a device through the library connection of a
 * started service. The path operations and the two copies lock the device and start the service
 * before the unnamed helpers use its connection; the two stream transfers take no lock and start
 * the service only if it is not running. In queries and removal "not found" is an ordinary answer,
 * while other failures there raise EAppleException. The copies build on the same helpers, recurse
 * through folders one entry at a time, and turn exceptions into a log entry and false.
 */
#include "sync/devices/AppleFileAccess.h"

#include "sync/devices/AppleDevice.h"
#include "sync/network/NetworkSettings.h"
#include "sync/utils/SyncLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <filesystem>

namespace synchronisation::apple::direct {

namespace {

// Holds the device lock for a scope, so that it is released on return and on exception alike.
// Scopes may nest in one thread because the lock is re-entrant: a copy holds it while
// ApplePathInfo takes it again. The service must outlive this object.
class DeviceLock
{
public:
    explicit DeviceLock(TAppleService &Service)
        : FService(Service)
    {
        FService.EnterDeviceLock();
    }
    ~DeviceLock() { FService.LeaveDeviceLock(); }
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;

private:
    TAppleService &FService;
};

// Must run before Connection() is read: starting may reconnect the device, and a handle fetched
// earlier could then be out of date.
void startOrRaise(TAppleService &Service, TAppleFunction Function)
{
    if (!Service.Start())
        throw EAppleException::CreateService(Function, Service.Name());
}

QByteArray pathBytes(const QString &Path)
{
    return Path.toUtf8();
}

// Gives "/a/" for both "/a" and "/a/", so that a name can be appended directly; an empty path
// becomes "/".
QString withSlash(const QString &Path)
{
    return Path.endsWith(QLatin1Char('/')) ? Path : Path + QLatin1Char('/');
}

// Reads the information of a path on a started service.
std::shared_ptr<TApplePathInfo> readPathInfo(TAppleService &Service, const QString &Path)
{
    IMobileDeviceApi &api = Service.Api();
    const TAppleHandle connection = Service.Connection();
    const QByteArray path = pathBytes(Path);
    TAppleHandle info = 0;
    const std::int32_t r = api.AFCFileInfoOpen(connection, path, info);
    // A missing path is a result and not an error; removeTree and the download copy ask Exists()
    // on it.
    if (r == AppleResultNotFound)
        return TApplePathInfo::NotExisting(Path);
    if (r != AppleResultSuccess)
        throw EAppleException(r, afPathInfo, Path);
    auto result = std::make_shared<TApplePathInfo>(Path);
    // The information arrives as key and value pairs until a read does not succeed or gives a null
    // key or value. The test is for null, so a value that is merely empty is still handed on.
    try {
        for (;;) {
            QByteArray key;
            QByteArray value;
            if (api.AFCKeyValueRead(info, key, value) != AppleResultSuccess || key.isNull()
                || value.isNull())
                break;
            result->ReadPair(key, value);
        }
    } catch (...) {
        // The handle is a plain number that nothing else releases, so it has to be closed before
        // the exception travels on.
        api.AFCKeyValueClose(info);
        throw;
    }
    api.AFCKeyValueClose(info);

    // A link counts as what it leads to; the probe opens read-only, so that a dangling link
    // stays dangling.
    bool linkIsDirectory = false;
    bool linkIsFile = false;
    if (result->IsLink()) {
        TAppleHandle directory = 0;
        TAppleHandle file = 0;
        // The folder test comes first and the file is tried only if it fails; a link that opens as
        // neither leaves both flags false.
        if (api.AFCDirectoryOpen(connection, path, directory) == AppleResultSuccess) {
            linkIsDirectory = true;
            api.AFCDirectoryClose(connection, directory);
        } else if (api.AFCFileRefOpen(connection, path, AppleFileModeRead, file)
            == AppleResultSuccess) {
            linkIsFile = true;
            api.AFCFileRefClose(connection, file);
        }
    }
    result->Finish(linkIsDirectory, linkIsFile);
    return result;
}

// Collects all names and closes the directory handle before returning, so callers that recurse
// hold no open directory per level. A missing folder gives an empty list, the same as a folder
// without entries.
QStringList readChilds(TAppleService &Service, const QString &Path, bool IncludeHidden)
{
    IMobileDeviceApi &api = Service.Api();
    const TAppleHandle connection = Service.Connection();
    TAppleHandle directory = 0;
    const std::int32_t r = api.AFCDirectoryOpen(connection, pathBytes(Path), directory);
    if (r == AppleResultNotFound)
        return {};
    if (r != AppleResultSuccess)
        throw EAppleException(r, afPathChilds, Path);
    QStringList names;
    for (;;) {
        QByteArray name;
        if (api.AFCDirectoryRead(connection, directory, name) != AppleResultSuccess
            || name.isNull())
            break;
        const QString text = QString::fromUtf8(name);
        // Needed by the download copy too: IsSafeDeviceName refuses these names, so a listed "."
        // would end the copy of its folder with false.
        if (text.isEmpty() || text == QStringLiteral(".") || text == QStringLiteral(".."))
            continue;
        // Hidden means a leading dot. Removal and download pass true, since they must see every
        // entry.
        if (!IncludeHidden && text.startsWith(QLatin1Char('.')))
            continue;
        names.append(text);
    }
    api.AFCDirectoryClose(connection, directory);
    return names;
}

// The download with a buffer the caller may keep for further files.
bool downloadFile(
    TAppleService &Service, const QString &FullSrcPath, QIODevice &DesStream, QByteArray &buffer)
{
    // Reports a failed start as false, where startOrRaise would throw.
    if (!Service.IsStarted() && !Service.Start())
        return false;
    IMobileDeviceApi &api = Service.Api();
    const TAppleHandle connection = Service.Connection();
    TAppleHandle file = 0;
    if (api.AFCFileRefOpen(connection, pathBytes(FullSrcPath), AppleFileModeRead, file)
        != AppleResultSuccess)
        return false;
    const std::int64_t maximum = NetworkMaxTransferSize();
    // Allocates only when the size does not fit yet, so a folder copy pays for the buffer once and
    // reuses it for later files.
    if (buffer.size() != qsizetype(AppleTransferBufferSize))
        buffer = QByteArray(AppleTransferBufferSize, Qt::Uninitialized);
    std::int64_t total = 0;
    bool complete = true;
    // With full reads, a file of 1500000 bytes arrives as 655360, 655360 and 189280 bytes, then a
    // length of 0 ends the loop with complete still true.
    for (;;) {
        // Passed in as the room in the buffer and returned as the count read, so it is set anew
        // each round. A count above the buffer size is a failure, as the write below would read
        // past the buffer's end.
        std::uint32_t length = AppleTransferBufferSize;
        if (api.AFCFileRefRead(connection, file, buffer.data(), length) != AppleResultSuccess
            || length > AppleTransferBufferSize) {
            complete = false;
            break;
        }
        if (length == 0)
            break;
        total += length;
        // The total is checked before writing, so the block that crosses the maximum is not
        // written; a file of exactly the maximum passes. A short write also counts as a failure.
        if (total > maximum || DesStream.write(buffer.constData(), length) != qint64(length)) {
            complete = false;
            break;
        }
    }
    api.AFCFileRefClose(connection, file);
    // Rewinds after success and failure alike; sequential streams cannot seek and are left alone.
    if (!DesStream.isSequential())
        DesStream.seek(0);
    return complete;
}

// Works depth first: the entries of a folder go before the folder itself. A path that does not
// exist is already in the wanted state and is no error. If a removal raises midway, what was
// removed before stays removed.
void removeTree(TAppleService &Service, const QString &Path)
{
    const std::shared_ptr<TApplePathInfo> info = readPathInfo(Service, Path);
    if (!info->Exists())
        return;
    QString target = info->FullPath();
    if (info->IsLink()) {
        // The link itself goes, never what it leads to.
        while (target.size() > 1 && target.endsWith(QLatin1Char('/')))
            target.chop(1);
    } else if (info->IsDirectory()) {
        for (const QString &name : readChilds(Service, target, true)) {
            // A name that is no single path step would reach beyond the folder.
            if (IsSafeDeviceName(name))
                removeTree(Service, target + name);
        }
    }
    const std::int32_t r = Service.Api().AFCRemovePath(Service.Connection(), pathBytes(target));
    if (r != AppleResultSuccess && r != AppleResultNotFound)
        throw EAppleException(r, afRemovePath, Path);
}

// A name beside the target that no copied name can take: device names with a backslash are
// refused.
QString temporaryName(const QString &Folder)
{
    // The process id keeps names apart between processes, the atomic counter between threads and
    // calls. In process 42 the first name in "/tmp" is "/tmp/.download\42-0". The arguments are
    // filled in before the folder is prepended, so a "%1" in the folder name stays untouched.
    static std::atomic<std::uint64_t> counter { 0 };
    return Folder
        + QStringLiteral("/.download\\%1-%2")
              .arg(QCoreApplication::applicationPid())
              .arg(counter.fetch_add(1));
}

QString copyCaption(const QString &Source, const QString &Target, bool ToComputer)
{
    return QStringLiteral("Copy File/Path ") + Source
        + (ToComputer ? QStringLiteral(" to Local-Path ") : QStringLiteral(" to Device-Path "))
        + Target + QStringLiteral(" failed!");
}

// State of one copy from the device, shared by all its files. Root must be absolute and already
// cleaned, because underRoot compares it as text with cleaned paths.
struct DeviceCopy
{
    DeviceCopy(TAppleService &AService, const QString &ACaption, const QString &ARoot)
        : Service(AService)
        , Caption(ACaption)
        , Root(ARoot)
    {
    }

    TAppleService &Service;
    QString Caption;
    QString Root;
    QByteArray Buffer;
    // The folder last made; files that follow each other in one folder then need a single mkpath.
    QString MadeFolder;

    // The slash in the prefix matters: with Root "/tmp/x", "/tmp/x/a" is inside and "/tmp/xy" is
    // not. Cleaning first resolves "..", so "/tmp/x/../y" is compared as "/tmp/y" and refused.
    bool underRoot(const QString &Path) const
    {
        const QString clean = QDir::cleanPath(Path);
        return clean == Root || clean.startsWith(Root + QLatin1Char('/'));
    }

    bool file(const TApplePathInfo &Info, const QString &Target)
    {
        if (!underRoot(Target)) {
            LogMessage(
                syncLogErrors, Caption, QStringLiteral("Target outside the folder: ") + Target);
            return false;
        }
        // Local folders are made only here, on the way to a file, so a device folder without files
        // leaves none behind.
        const QString folder = QFileInfo(Target).absolutePath();
        if (folder != MadeFolder) {
            if (!QDir().mkpath(folder))
                return false;
            MadeFolder = folder;
        }
        // Written beside the target and renamed over it once complete, so that a failed
        // download leaves the old file as it was.
        QFile local(temporaryName(folder));
        // NewOnly makes the open fail if the name is already taken, so an existing file is never
        // overwritten.
        if (!local.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        const QFileInfo old(Target);
        // The rename puts a new file in the old one's place, so the old permissions have to be
        // carried over first.
        if (old.exists())
            local.setPermissions(old.permissions());
        // The flush belongs to the verdict: buffered data may fail to reach the disk only here,
        // and the old file must not be replaced then.
        const bool complete
            = downloadFile(Service, Info.FullPath(), local, Buffer) && local.flush();
        local.close();
        std::error_code error;
        if (complete)
            std::filesystem::rename(QFile::encodeName(local.fileName()).toStdString(),
                QFile::encodeName(Target).toStdString(), error);
        if (!complete || error) {
            local.remove();
            return false;
        }
        return true;
    }

    // Copies the entries of a folder in listing order and stops at the first failure; files
    // finished before that stay. An unsafe name ends the copy, whereas removeTree passes over it.
    bool folder(const QString &Source, const QString &Target)
    {
        const QString source = withSlash(Source);
        const QString target = withSlash(Target);
        for (const QString &name : readChilds(Service, source, true)) {
            if (!IsSafeDeviceName(name)) {
                LogMessage(syncLogErrors, Caption, QStringLiteral("Refused device name: ") + name);
                return false;
            }
            const std::shared_ptr<TApplePathInfo> info = readPathInfo(Service, source + name);
            // Has to come before the folder test, since a link to a folder counts as a folder and
            // would be followed, possibly in a circle.
            if (info->IsLink()) {
                LogMessage(
                    syncLogWarnings, Caption, QStringLiteral("Link skipped: ") + source + name);
                continue;
            }
            const bool copied = info->IsDirectory() ? folder(info->FullPath(), target + name)
                                                    : file(*info, target + name);
            if (!copied)
                return false;
        }
        return true;
    }
};

bool copyLocalFile(TAppleService &Service, const QString &Source, const QString &Target)
{
    QFile local(Source);
    // Both values go into one arg call, so a "%2" inside the file name is not mistaken for the
    // second placeholder.
    if (!local.open(QIODevice::ReadOnly))
        throw platform::rtl::EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(Source, local.errorString()));
    return AppleFileFromComputerToDevice(Service, Target, local);
}

bool copyLocalFolder(TAppleService &Service, const QString &Source, const QString &Target)
{
    // Hidden files are included, and sorting by name fixes the order. The first failed entry ends
    // the copy, with earlier files already on the device.
    const QString target = withSlash(Target);
    // Local links are not followed either: a link to a parent folder would never end.
    const QFileInfoList entries = QDir(Source).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks,
        QDir::Name);
    for (const QFileInfo &entry : entries) {
        const bool copied = entry.isDir()
            ? copyLocalFolder(Service, entry.filePath(), target + entry.fileName())
            : copyLocalFile(Service, entry.filePath(), target + entry.fileName());
        if (!copied)
            return false;
    }
    return true;
}

} // namespace

// Accepts "a.txt", ".hidden" and "..."; refuses "..", "a/b" and "a\b". The backslash is a
// separator on Windows, and refusing it also keeps device names apart from those of temporaryName.
// A NUL would cut the name short in system calls.
bool IsSafeDeviceName(const QString &Name)
{
    return !Name.isEmpty() && Name != QStringLiteral(".") && Name != QStringLiteral("..")
        && !Name.contains(QLatin1Char('/')) && !Name.contains(QLatin1Char('\\'))
        && !Name.contains(QChar(0));
}

std::shared_ptr<TApplePathInfo> ApplePathInfo(TAppleService &Service, const QString &Path)
{
    // Answered without lock or service, so an empty path cannot raise a start failure.
    if (Path.isEmpty())
        return TApplePathInfo::NotExisting(Path);
    DeviceLock lock(Service);
    startOrRaise(Service, afPathInfo);
    return readPathInfo(Service, Path);
}

// Opens the path's information only to see the result code and reads no pairs. The handle is
// closed at once; a code other than success and "not found" raises, so false means the path is
// really absent.
bool ApplePathExists(TAppleService &Service, const QString &Path)
{
    if (Path.isEmpty())
        return false;
    DeviceLock lock(Service);
    startOrRaise(Service, afPathExists);
    IMobileDeviceApi &api = Service.Api();
    TAppleHandle info = 0;
    const std::int32_t r = api.AFCFileInfoOpen(Service.Connection(), pathBytes(Path), info);
    if (r == AppleResultSuccess)
        api.AFCKeyValueClose(info);
    if (r != AppleResultSuccess && r != AppleResultNotFound)
        throw EAppleException(r, afPathExists, Path);
    return r == AppleResultSuccess;
}

QStringList ApplePathChilds(TAppleService &Service, const QString &Path, bool IncludeHidden)
{
    if (Path.isEmpty())
        return {};
    DeviceLock lock(Service);
    startOrRaise(Service, afPathChilds);
    return readChilds(Service, Path, IncludeHidden);
}

void AppleCreateDirectory(TAppleService &Service, const QString &Path)
{
    // An empty path raises here, unlike in the queries: returning quietly would let the caller
    // believe the folder was made.
    if (Path.isEmpty())
        throw EAppleException(
            AppleResultInvalidArgument, afCreateDirectory, QStringLiteral("<empty path>"));
    DeviceLock lock(Service);
    startOrRaise(Service, afCreateDirectory);
    const std::int32_t r = Service.Api().AFCDirectoryCreate(Service.Connection(), pathBytes(Path));
    if (r != AppleResultSuccess)
        throw EAppleException(r, afCreateDirectory, Path);
}

void AppleRenamePath(TAppleService &Service, const QString &OldPath, const QString &NewPath)
{
    if (OldPath.isEmpty() || NewPath.isEmpty())
        throw EAppleException(
            AppleResultInvalidArgument, afRenamePath, QStringLiteral("<empty path>"));
    DeviceLock lock(Service);
    startOrRaise(Service, afRenamePath);
    const std::int32_t r
        = Service.Api().AFCRenamePath(Service.Connection(), pathBytes(OldPath), pathBytes(NewPath));
    // The error names both paths, as "old > new", since the code alone does not tell which one was
    // at fault.
    if (r != AppleResultSuccess)
        throw EAppleException(r, afRenamePath, OldPath + QStringLiteral(" > ") + NewPath);
}

// One lock spans the whole tree, so no other user of the lock can switch the device to another
// service between two removals.
void AppleRemovePath(TAppleService &Service, const QString &Path)
{
    if (Path.isEmpty())
        return;
    DeviceLock lock(Service);
    startOrRaise(Service, afRemovePath);
    removeTree(Service, Path);
}

bool AppleFileFromDeviceToComputer(
    TAppleService &Service, const QString &FullSrcPath, QIODevice &DesStream)
{
    QByteArray buffer;
    return downloadFile(Service, FullSrcPath, DesStream, buffer);
}

bool AppleFileFromComputerToDevice(
    TAppleService &Service, const QString &FullDesPath, QIODevice &SrcStream)
{
    // Takes no lock itself; the copy functions call it with the lock held, and a direct caller
    // must see to that.
    if (!Service.IsStarted() && !Service.Start())
        return false;
    IMobileDeviceApi &api = Service.Api();
    const TAppleHandle connection = Service.Connection();
    const QByteArray path = pathBytes(FullDesPath);
    TAppleHandle info = 0;
    std::int32_t r = api.AFCFileInfoOpen(connection, path, info);
    if (r == AppleResultSuccess)
        api.AFCKeyValueClose(info);
    if (r != AppleResultSuccess && r != AppleResultNotFound)
        throw EAppleException(r, afPathExists, FullDesPath);
    // An existing target is removed before writing, so the old file is gone even if the transfer
    // fails later; the download, by contrast, keeps it until the new one is complete. "Not found"
    // at this point only means that it vanished in the meantime.
    if (r == AppleResultSuccess) {
        r = api.AFCRemovePath(connection, path);
        if (r != AppleResultSuccess && r != AppleResultNotFound)
            throw EAppleException(r, afRemovePath, FullDesPath);
    }
    TAppleHandle file = 0;
    if (api.AFCFileRefOpen(connection, path, AppleFileModeWrite, file) != AppleResultSuccess)
        return false;
    QByteArray buffer(AppleTransferBufferSize, Qt::Uninitialized);
    bool complete = true;
    for (;;) {
        // Below zero is a read error, zero the end. A count never exceeds the buffer size, so it
        // fits the 32-bit length of the write. An empty stream gives true without a single write.
        const qint64 count = SrcStream.read(buffer.data(), AppleTransferBufferSize);
        if (count < 0) {
            complete = false;
            break;
        }
        if (count == 0)
            break;
        if (api.AFCFileRefWrite(connection, file, buffer.constData(), std::uint32_t(count))
            != AppleResultSuccess) {
            complete = false;
            break;
        }
    }
    api.AFCFileRefClose(connection, file);
    return complete;
}

bool AppleCopyFromDeviceToComputer(
    TAppleService &Service, const QString &FullSrcPath, const QString &FullDesPath)
{
    if (FullSrcPath.isEmpty() || FullDesPath.isEmpty())
        return false;
    // Held for the whole copy: starting another service of the device would close this one and its
    // connection.
    DeviceLock lock(Service);
    const QString caption = copyCaption(FullSrcPath, FullDesPath, true);
    try {
        // Also starts the service, which the copy below then uses.
        const std::shared_ptr<TApplePathInfo> info = ApplePathInfo(Service, FullSrcPath);
        if (!info->Exists())
            return false;
        // Made absolute and clean, as underRoot requires: "out/../x" in "/tmp" becomes "/tmp/x".
        DeviceCopy copy { Service, caption,
            QDir::cleanPath(QFileInfo(FullDesPath).absoluteFilePath()) };
        // Only links found inside a folder are skipped; a link given as the source itself is
        // followed.
        if (info->IsDirectory())
            return copy.folder(info->FullPath(), copy.Root);
        return copy.file(*info, copy.Root);
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, caption, ex);
        return false;
    }
}

bool AppleCopyFromComputerToDevice(
    TAppleService &Service, const QString &FullSrcPath, const QString &FullDesPath)
{
    if (FullSrcPath.isEmpty() || FullDesPath.isEmpty())
        return false;
    DeviceLock lock(Service);
    const QString caption = copyCaption(FullSrcPath, FullDesPath, false);
    try {
        const QFileInfo source(FullSrcPath);
        // Checked before the service starts, so a missing local source does not close the device's
        // other service.
        if (!source.exists())
            return false;
        // The transfers use the service's connection, so it runs before the first of them.
        startOrRaise(Service, afUnknown);
        if (source.isDir())
            return copyLocalFolder(Service, FullSrcPath, FullDesPath);
        return copyLocalFile(Service, FullSrcPath, FullDesPath);
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, caption, ex);
        return false;
    }
}

} // namespace synchronisation::apple::direct
