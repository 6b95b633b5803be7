#include "sync/devices/DroidBackends.h"

#include "sync/devices/DriveVolume.h"

namespace synchronisation {

std::pair<std::shared_ptr<IDroidDeviceManager>, std::unique_ptr<IDroidDeviceNotices>>
DroidBuiltInBackends()
{
    return { std::make_shared<TDriveDeviceManager>(CreateSystemDriveSource()), nullptr };
}

} // namespace synchronisation
