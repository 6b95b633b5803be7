/*
 * Puts a new file handler on the bundle and passes it to the running context, which makes the
 * storage of the matching type. Both overloads go through appStorage, so they fail in the same
 * way.
 */
#include "sync/devices/UsbStorages.h"

#include "sync/core/AppContext.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTypes.h"
#include "sync/devices/SyncAppleIOHandler.h"
#include "sync/devices/SyncDroidIOHandler.h"

namespace synchronisation {

namespace {

std::unique_ptr<TSyncStorage> appStorage(
    TSyncStorageType StorageType, std::unique_ptr<TSyncStorageIOHandler> IO)
{
    // Without a context the file handler stays in IO and is freed by the throw. A context that
    // returns nothing ends in the same exception, so the result is never null.
    std::unique_ptr<TSyncStorage> storage = TAppContext::SynContext
        ? TAppContext::SynContext->CreateStorage(StorageType, std::move(IO))
        : nullptr;
    if (!storage)
        throw ESyncException(QStringLiteral("TAppContext.GetStorage(..): No app storage!"));
    return storage;
}

} // namespace

std::unique_ptr<TSyncStorage> GetStorage(std::shared_ptr<IAppleAppBundle> Bundle)
{
    return appStorage(syncUSBApple, std::make_unique<TSyncAppleIOHandler>(std::move(Bundle)));
}

std::unique_ptr<TSyncStorage> GetStorage(std::shared_ptr<IDroidAppBundle> Bundle)
{
    return appStorage(syncUSBDroid, std::make_unique<TSyncDroidIOHandler>(std::move(Bundle)));
}

} // namespace synchronisation
