/*
 * Holds an exclusive flock on a companion file from construction to destruction, so the object's
 * scope is the locked span.
 */
#include "platform/ini/FileLock.h"

#include "platform/rtl/Exception.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform::ini {

QString TFileLock::LockFileName(const QString &fileName)
{
    const QFileInfo info(fileName);
    // "/a/x.ini" gives "/a/.x.ini.lock".
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
}

TFileLock::TFileLock(const QString &fileName)
{
    const QByteArray lockName = QFile::encodeName(LockFileName(fileName));
    // Each open gets its own file description, which is why two locks in one process exclude each
    // other.
    do
        FHandle = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    while (FHandle < 0 && errno == EINTR);
    if (FHandle < 0)
        throw platform::rtl::EWriteError(
            QStringLiteral("Cannot write \"%1\": the lock file cannot be created: %2")
                .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    int result;
    // A signal can interrupt the wait, which is then resumed.
    do
        result = ::flock(FHandle, LOCK_EX);
    while (result < 0 && errno == EINTR);
    if (result < 0) {
        // Saved first because close may change errno; the destructor does not run after a
        // constructor throws.
        const int error = errno;
        ::close(FHandle);
        throw platform::rtl::EWriteError(
            QStringLiteral("Cannot write \"%1\": cannot lock it: %2")
                .arg(fileName, QString::fromLocal8Bit(std::strerror(error))));
    }
}

// The lock file stays on disk: removing it could let two holders lock different files.
TFileLock::~TFileLock()
{
    // Closing the last handle releases the lock.
    ::close(FHandle);
}

} // namespace platform::ini
