#include "sync/core/SyncHddIOHandler.h"

#include "db/BaseUtils.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/Streams.h"
#include "sync/utils/SyncLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace synchronisation {

using platform::rtl::TDateTime;

namespace {

constexpr std::int64_t copyBufferSize = 1024 * 1024;
constexpr int backupIconIndex = 61;

bool isDrivePrefix(const QString &part)
{
    return part.size() >= 2 && part.at(1) == u':' && part.at(0).isLetter();
}

// True when Path, or the deepest part of it that exists, lies inside Base once symbolic
// links are followed. Base is canonical.
bool staysInside(const QString &base, const QString &path)
{
    QFileInfo info(path);
    while (!info.exists() && !info.isSymLink()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return false;
        info = QFileInfo(parent);
    }
    const QString real = info.canonicalFilePath();
    if (real.isEmpty()) // a dangling link
        return false;
    return real == base || real.startsWith(base + u'/');
}

bool copyStream(platform::rtl::TStream &source, platform::rtl::TStream &target)
{
    QByteArray buffer(copyBufferSize, Qt::Uninitialized);
    for (;;) {
        const std::int64_t n = source.Read(buffer.data(), copyBufferSize);
        if (n <= 0)
            return true;
        target.WriteBuffer(buffer.constData(), n);
    }
}

// Renames without ever replacing NewPath: the kernel's no-replace rename, or a hard link and
// an unlink where the file system lacks it.
bool renameNoReplace(const QString &oldPath, const QString &newPath)
{
    const QByteArray from = QFile::encodeName(oldPath);
    const QByteArray to = QFile::encodeName(newPath);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    if (::unlink(from.constData()) != 0) {
        ::unlink(to.constData());
        return false;
    }
    return true;
}

} // namespace

TSyncHddIOHandler::TSyncHddIOHandler(const QString &Path, const QString &ID)
{
    if (Path.trimmed().isEmpty() || !db::IsValidPathText(Path))
        throw platform::rtl::EArgumentException(
            QStringLiteral("Invalid backup database path \"%1\"").arg(Path));
    FOriginalPath = Path;
    FBasePath = QFileInfo(Path).absolutePath();
    FDisplayText = FBasePath;
    FDisplayID = ID;
    FIconIndex = backupIconIndex;
}

QString TSyncHddIOHandler::MapPath(const QString &Path) const
{
    QString relative = Path;
    relative.replace(u'\\', u'/');
    if (relative.startsWith(u'/'))
        relative.remove(0, 1);
    if (relative.isEmpty() || relative.startsWith(u'/'))
        return QString();
    QStringList parts;
    for (const QString &part : relative.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..")
            return QString();
        if (part == u".")
            continue;
        if (parts.isEmpty() && isDrivePrefix(part))
            return QString();
        parts << part;
    }
    if (parts.isEmpty())
        return QString();
    const QString base = QFileInfo(FBasePath).canonicalFilePath();
    if (base.isEmpty())
        return QString();
    const QString mapped = base + u'/' + parts.join(u'/');
    if (!staysInside(base, mapped)) {
        LogMessage(syncLogWarnings, QStringLiteral("TSyncHddIOHandler.MapPath(..)"),
            QStringLiteral("Path outside the backup folder refused: %1").arg(Path));
        return QString();
    }
    return mapped;
}

bool TSyncHddIOHandler::GetInfo(const QString &Path, bool &Exists, TDateTime &LastEdit)
{
    const QString mapped = MapPath(Path);
    const QFileInfo info(mapped);
    Exists = !mapped.isEmpty() && info.isFile();
    LastEdit = Exists ? platform::rtl::FromQDateTime(info.lastModified()) : 0;
    return true;
}

std::int64_t TSyncHddIOHandler::GetFileSize(const QString &Path)
{
    const QString mapped = MapPath(Path);
    QFile file(mapped);
    if (mapped.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw platform::rtl::EInOutError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(Path, file.errorString()), ENOENT);
    return file.size();
}

bool TSyncHddIOHandler::GetFile(const QString &SrcPath, platform::rtl::TStream &DesStream)
{
    const QString mapped = MapPath(SrcPath);
    if (mapped.isEmpty() || !QFileInfo(mapped).isFile())
        return false;
    platform::rtl::TFileStream source(mapped, platform::rtl::TFileMode::fmOpenRead);
    return copyStream(source, DesStream);
}

bool TSyncHddIOHandler::PutFile(const QString &DesPath, platform::rtl::TStream &SrcStream)
{
    QDir().mkpath(FBasePath); // the backup folder itself may have been removed meanwhile
    const QString mapped = MapPath(DesPath);
    if (mapped.isEmpty() || !QDir().mkpath(QFileInfo(mapped).absolutePath()))
        return false;
    // The folders just made may not lead out through a link created meanwhile.
    if (MapPath(DesPath).isEmpty())
        return false;
    return WriteFileReplacing(
        mapped, [&](platform::rtl::TStream &target) { return copyStream(SrcStream, target); });
}

bool TSyncHddIOHandler::RenameFile(const QString &OldPath, const QString &NewPath)
{
    const QString from = MapPath(OldPath);
    const QString to = MapPath(NewPath);
    return !from.isEmpty() && !to.isEmpty() && renameNoReplace(from, to);
}

bool TSyncHddIOHandler::ReplaceFile(const QString &OldPath, const QString &NewPath)
{
    const QString from = MapPath(OldPath);
    const QString to = MapPath(NewPath);
    if (from.isEmpty() || to.isEmpty() || !QFileInfo(from).isFile())
        return false;
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    // The folder's entry reaches the disk too, so that a power loss keeps the new file.
    const int folder = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(),
        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool TSyncHddIOHandler::RemoveFile(const QString &Path)
{
    const QString mapped = MapPath(Path);
    return !mapped.isEmpty() && QFile::remove(mapped);
}

bool TSyncHddIOHandler::ExistsFile(const QString &Path)
{
    const QString mapped = MapPath(Path);
    return !mapped.isEmpty() && QFileInfo(mapped).isFile();
}

} // namespace synchronisation
