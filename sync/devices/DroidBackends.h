#pragma once

#include "sync/devices/DroidPortable.h"

#include <memory>
#include <utility>
#include <vector>

namespace synchronisation {

// The backends a handler gets when no test installed others: phones and removable drives,
// with the system's change notices.
std::pair<std::shared_ptr<IDroidDeviceManager>, std::unique_ptr<IDroidDeviceNotices>>
DroidBuiltInBackends();

// One list of the devices of several backends. A backend whose listing fails keeps the
// devices it listed last.
std::shared_ptr<IDroidDeviceManager> CreateDroidCompositeManager(
    std::vector<std::shared_ptr<IDroidDeviceManager>> Managers);

} // namespace synchronisation
