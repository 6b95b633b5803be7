/*
 * Moves files between the local disk and an app's data folder, building on the stream calls that
 * concrete handlers implement. A download is written to a temporary file beside its target and
 * renamed over it once complete and synced, so a failed copy leaves the old local file in place.
 * The disconnect notice runs on its own path: a flag and a callback, with a mutex around the
 * callback.
 */
#include "sync/core/SyncStorageIOHandler.h"

#include "platform/rtl/Streams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace synchronisation {

using platform::rtl::TFileMode;
using platform::rtl::TFileStream;

bool TSyncStorageIOHandler::GetFile(const QString &SrcPath, const QString &DesPath)
{
    if (!QDir().mkpath(QFileInfo(DesPath).absolutePath()))
        return false;
    bool result = false;
    // The stream overload's answer decides: on false the temporary file is dropped and DesPath
    // stays as it was.
    WriteFileReplacing(DesPath, [&](platform::rtl::TStream &stream) {
        result = GetFile(SrcPath, stream);
        return result;
    });
    return result;
}

bool TSyncStorageIOHandler::PutFile(const QString &DesPath, const QString &SrcPath)
{
    TFileStream source(SrcPath, TFileMode::fmOpenRead);
    return PutFile(DesPath, source);
}

void TSyncStorageIOHandler::SetOnDisconnect(TSyncStorageIOEvent Event)
{
    std::lock_guard lock(FOnDisconnectLock);
    FOnDisconnect = std::move(Event);
}

void TSyncStorageIOHandler::DoDisconnected()
{
    FIsDisconnected = true;
    // Held while the callback runs, so the callback must not call SetOnDisconnect on this handler:
    // std::mutex is not recursive.
    std::lock_guard lock(FOnDisconnectLock);
    if (FOnDisconnect) {
        try {
            FOnDisconnect(this);
        } catch (...) {
        }
    }
}

bool TSyncStorageIOHandler::ReplaceFile(const QString &OldPath, const QString &NewPath)
{
    // A remove that fails while the file is still there leaves both files.
    if (!RemoveFile(NewPath) && ExistsFile(NewPath))
        return false;
    return RenameFile(OldPath, NewPath);
}

bool TSyncStorageIOHandler::WriteFileReplacing(
    const QString &Path, const std::function<bool(platform::rtl::TStream &)> &Write)
{
    const QFileInfo target(Path);
    QString tempName;
    {
        // Reserves a unique name beside the target; the stream below writes it.
        QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.fileName()
            + QStringLiteral(".XXXXXX"));
        // The file has to outlive this scope, as only its name is carried on.
        reserve.setAutoRemove(false);
        if (!reserve.open())
            throw platform::rtl::EFCreateError(
                QStringLiteral("Cannot create file \"%1\". %2").arg(Path, reserve.errorString()));
        tempName = reserve.fileName();
    }
    bool complete = false;
    try {
        TFileStream stream(tempName, TFileMode::fmOpenReadWrite);
        complete = Write(stream);
        if (complete)
            stream.Flush();
    } catch (...) {
        QFile::remove(tempName);
        throw;
    }
    if (!complete) {
        QFile::remove(tempName);
        return false;
    }
    // On the disk before it takes the old file's place, so a crash cannot leave it empty.
    QFile written(tempName);
    if (!written.open(QIODevice::ReadOnly) || ::fsync(written.handle()) != 0) {
        QFile::remove(tempName);
        throw platform::rtl::EWriteError(QStringLiteral("Cannot write file \"%1\"").arg(Path));
    }
    written.close();
    // QTemporaryFile creates its file for the owner alone, so the target's permissions are carried
    // over before the swap.
    QFile::setPermissions(tempName,
        target.exists()
            ? target.permissions()
            : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // POSIX rename replaces an existing target in one step, which QFile::rename refuses to do.
    if (std::rename(QFile::encodeName(tempName).constData(), QFile::encodeName(Path).constData())
        != 0) {
        QFile::remove(tempName);
        throw platform::rtl::EFCreateError(QStringLiteral("Cannot replace file \"%1\"").arg(Path));
    }
    return true;
}

} // namespace synchronisation
