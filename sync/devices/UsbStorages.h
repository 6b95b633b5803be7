#pragma once

#include <memory>

// The storages of the product's app on a USB device: a new file handler on the app's bundle,
// handed to the running product's app-database storage, which owns it from then on.
namespace synchronisation {

class IAppleAppBundle;
class IDroidAppBundle;
class TSyncStorage;

// Storage type 2 (Apple on USB). Raises when no product is running.
std::unique_ptr<TSyncStorage> GetStorage(std::shared_ptr<IAppleAppBundle> Bundle);
// Storage type 3 (Android device or drive on USB). Raises when no product is running.
std::unique_ptr<TSyncStorage> GetStorage(std::shared_ptr<IDroidAppBundle> Bundle);

} // namespace synchronisation
