// The device handlers' path check against the table the backup folder is tested on: a path
// reaches a device exactly when the shared rule reads it for a device.
#include "../core/AppPathCases.h"

#include "sync/devices/SyncUSBIOHandler.h"

#include <gtest/gtest.h>

using namespace synchronisation;

TEST(UsbDevicePath, DevicesTakeThePathsTheRuleListsForThem)
{
    for (const apppaths::Case &c : apppaths::Cases) {
        SCOPED_TRACE(apppaths::Shown(c.path));
        EXPECT_EQ(TSyncUSBIOHandler::IsDevicePath(c.path, "UsbDevicePath"), !c.device.isEmpty());
    }
}
