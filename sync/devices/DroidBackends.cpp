#include "sync/devices/DroidBackends.h"

namespace synchronisation {

std::pair<std::shared_ptr<IDroidDeviceManager>, std::unique_ptr<IDroidDeviceNotices>>
DroidBuiltInBackends()
{
    return { nullptr, nullptr };
}

} // namespace synchronisation
