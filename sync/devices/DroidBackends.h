#pragma once

#include "sync/devices/DroidPortable.h"

#include <memory>
#include <utility>

namespace synchronisation {

// The backends a handler gets when no test installed others: phones and removable drives,
// with the system's change notices.
std::pair<std::shared_ptr<IDroidDeviceManager>, std::unique_ptr<IDroidDeviceNotices>>
DroidBuiltInBackends();

} // namespace synchronisation
