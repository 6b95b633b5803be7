#pragma once

#include "sync/devices/SyncDeviceHandler.h"

#include <memory>

// The Apple and Android device units as the synchronisation window sees them: one handler
// per kind over the unit's functions, its devices and their app bundles. The library installs
// the two makers below as the window's factories.
namespace synchronisation {

class IAppleAppBundle;
class IDroidAppBundle;

// A handler of the kind over the one handler of that unit: made with the adapter, freed with
// it.
std::unique_ptr<ISyncDeviceHandler> CreateUsbDeviceHandler(TSyncDeviceKind Kind);
// The storage of a bundle that a device of these handlers handed out; nullptr for a bundle of
// another kind.
std::unique_ptr<TSyncStorage> CreateUsbBundleStorage(
    TSyncDeviceKind Kind, const std::shared_ptr<ISyncAppBundle> &Bundle);

// The device units' bundles behind the window's bundles.
std::shared_ptr<IAppleAppBundle> AppleBundleOf(const std::shared_ptr<ISyncAppBundle> &Bundle);
std::shared_ptr<IDroidAppBundle> DroidBundleOf(const std::shared_ptr<ISyncAppBundle> &Bundle);

} // namespace synchronisation
