#pragma once

#include <QString>

namespace platform::ini {

// An exclusive lock that spans processes, held on a hidden lock file beside a settings file
// ("folder/.name.lock"). The settings file itself is replaced by renaming, so it cannot carry
// the lock. Blocks until the lock is granted; raises platform::rtl::EWriteError when the lock
// file cannot be created. Two locks on one file also exclude each other inside one process.
class TFileLock
{
public:
    explicit TFileLock(const QString &fileName);
    ~TFileLock();

    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;

    // The lock file that guards fileName.
    static QString LockFileName(const QString &fileName);

private:
    int FHandle = -1;
};

} // namespace platform::ini
