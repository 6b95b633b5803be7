/*
 * Reads, writes, renames and deletes files below one local folder, the one that holds the database
 * file given to the constructor. The file methods send their app paths through MapPath, which
 * splits a path with SplitAppPath, joins the names below the canonical base folder and lets
 * staysInside check where symbolic links lead. An empty mapped path is the sign for "not
 * available", and each method turns it into its own answer: false, a zero stamp or an exception.
 * Mapped paths are not cached, so each call looks at the disk anew.
 */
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
    // Climbs to the deepest part that exists: for base/a/b/c.txt with no b yet it stops at base/a.
    // A dangling link stops the climb too, or it would pass as a folder still to be made.
    while (!info.exists() && !info.isSymLink()) {
        const QString parent = info.absolutePath();
        // The root is its own parent; without this test the climb would not end there.
        if (parent == info.absoluteFilePath())
            return false;
        info = QFileInfo(parent);
    }
    const QString real = info.canonicalFilePath();
    if (real.isEmpty()) // a dangling link
        return false;
    // The added slash keeps out a sibling that merely begins alike: with the base /data/app,
    // /data/app2/x is not inside.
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
    // These two errors mean that the flag is not supported here. Another error, such as EEXIST for
    // a taken name, is final and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A hard link fails when the new name exists, which keeps the no-replace rule without the
    // flag.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    // Both names stand for the same file now. When the old one cannot go, the new one is taken
    // back and the rename counts as failed.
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
    // For /backup/app/data.db the base is /backup/app. It is kept as text and need not exist yet;
    // MapPath resolves its links on each call.
    FBasePath = QFileInfo(Path).absolutePath();
    FDisplayText = FBasePath;
    FDisplayID = ID;
    FIconIndex = backupIconIndex;
}

bool SplitAppPath(const QString &Path, TAppPathPlace Place, QStringList &Names)
{
    Names.clear();
    const bool backup = Place == TAppPathPlace::BackupFolder;
    const auto isSeparator = [backup](QChar c) { return c == u'/' || (backup && c == u'\\'); };
    if (Path.contains(QChar(0)))
        return false;
    qsizetype start = !Path.isEmpty() && isSeparator(Path.at(0)) ? 1 : 0;
    // A second separator at the start makes a rooted (or network) path.
    if (start < Path.size() && isSeparator(Path.at(start)))
        return false;
    QStringList names;
    // The "<=" gives a trailing separator an empty last name: "a/" yields "a" and then "", which a
    // device path refuses and a backup path drops.
    while (start <= Path.size()) {
        qsizetype end = start;
        while (end < Path.size() && !isSeparator(Path.at(end)))
            ++end;
        const QString name = Path.mid(start, end - start);
        start = end + 1;
        if (name.isEmpty() || name == u".") {
            if (backup)
                continue;
            return false;
        }
        if (name == u".." || (!backup && name.contains(u'\\')))
            return false;
        // Looks at the names kept so far, so in a backup path ".\C:\x" is refused as well: the
        // dropped "." does not count as the first name.
        if (names.isEmpty() && isDrivePrefix(name))
            return false;
        names << name;
    }
    // Reached by backup paths without a real name, such as "" or "./."; device paths like these
    // have failed in the loop.
    if (names.isEmpty())
        return false;
    Names = std::move(names);
    return true;
}

QString TSyncHddIOHandler::MapPath(const QString &Path) const
{
    const auto refuse = [&Path] {
        QString shown = Path;
        shown.replace(QChar(0), QStringLiteral("\\0"));
        LogMessage(syncLogWarnings, QStringLiteral("TSyncHddIOHandler.MapPath(..)"),
            QStringLiteral("Path outside the backup folder refused: %1").arg(shown));
        return QString();
    };
    QStringList parts;
    if (!SplitAppPath(Path, TAppPathPlace::BackupFolder, parts))
        return refuse();
    // Empty when the base folder does not exist. That counts as a missing file and not as a
    // refused path, so nothing is logged.
    const QString base = QFileInfo(FBasePath).canonicalFilePath();
    if (base.isEmpty())
        return QString();
    const QString mapped = base + u'/' + parts.join(u'/');
    if (!staysInside(base, mapped))
        return refuse();
    return mapped;
}

bool TSyncHddIOHandler::GetInfo(const QString &Path, bool &Exists, TDateTime &LastEdit)
{
    const QString mapped = MapPath(Path);
    const QFileInfo info(mapped);
    // isFile makes a folder of that name count as missing.
    Exists = !mapped.isEmpty() && info.isFile();
    LastEdit = Exists ? platform::rtl::FromQDateTime(info.lastModified()) : 0;
    return true;
}

std::int64_t TSyncHddIOHandler::GetFileSize(const QString &Path)
{
    const QString mapped = MapPath(Path);
    QFile file(mapped);
    // The exception carries ENOENT for a refused path and for a failed open alike; its text names
    // the app path, not the mapped one.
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

// The base folder is made before the first MapPath, which gives an empty path while that folder is
// missing. MapPath then runs once before and once after the subfolders are made.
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
    // Fails when NewPath is taken, unlike ReplaceFile, which puts the file over it.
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
    // The rename has already taken effect, so a folder that cannot be opened for the sync does not
    // turn the result into false.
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
