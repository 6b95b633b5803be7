/*
 * Plugs the USB makers and the edition check into the synchronisation's replaceable hooks and
 * empties them again at the end.
 */
#include "sync/library/LibraryDevices.h"

#include "sync/core/SyncStorage.h"
#include "sync/devices/AppleHandler.h"
#include "sync/devices/SyncDeviceHandler.h"
#include "sync/devices/UsbDeviceAdapters.h"
#include "sync/ui/SyncUsbHint.h"

namespace synchronisation {

void InstallLibraryDevices()
{
    SetSyncDeviceHandlerFactory(&CreateUsbDeviceHandler);
    SetSyncBundleStorageFactory(&CreateUsbBundleStorage);
    SetSyncStoreEditionCheck(&HasStoreITunes);
}

void FreeLibraryDevices()
{
    // The hint goes first, then the hooks are cleared in the reverse order of their installation.
    ReleaseSyncUsbHintService();
    SetSyncStoreEditionCheck({});
    SetSyncBundleStorageFactory({});
    SetSyncDeviceHandlerFactory({});
}

} // namespace synchronisation
