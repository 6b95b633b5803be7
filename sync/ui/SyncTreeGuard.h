#pragma once

#include "sync/utils/SyncLog.h"

#include <QString>

#include <stdexcept>

namespace synchronisation {

// Runs a handler of the comparison tree so that no exception leaves it: errors are logged
// under Where.
template <class F> void TreeGuarded(const char *Where, F &&Handler)
{
    try {
        Handler();
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QString::fromLatin1(Where), ex);
    } catch (...) {
        LogException(
            syncLogErrors, QString::fromLatin1(Where), std::runtime_error("unknown exception"));
    }
}

} // namespace synchronisation
