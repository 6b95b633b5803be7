/*
 * Keeps three process-wide callbacks, which make device handlers, make bundle storages and answer
 * the store edition question, and routes the matching calls to them. Installing a callback
 * replaces the previous one. They are plain statics without a lock, so they must be set before
 * another thread uses them.
 */
#include "sync/devices/SyncDeviceHandler.h"

#include "sync/core/SyncStorage.h"

namespace synchronisation {

namespace {

TSyncDeviceHandlerFactory &handlerFactory()
{
    // Built on first use, so a setter works even during another unit's static initialisation.
    static TSyncDeviceHandlerFactory factory;
    return factory;
}

TSyncBundleStorageFactory &storageFactory()
{
    static TSyncBundleStorageFactory factory;
    return factory;
}

std::function<bool()> &storeEditionCheck()
{
    static std::function<bool()> check;
    return check;
}

} // namespace

void SetSyncStoreEditionCheck(std::function<bool()> Check)
{
    storeEditionCheck() = std::move(Check);
}

bool IsSyncStoreEditionInstalled()
{
    // Calling an empty std::function throws, hence the test first.
    return storeEditionCheck() && storeEditionCheck()();
}

void SetSyncDeviceHandlerFactory(TSyncDeviceHandlerFactory Factory)
{
    handlerFactory() = std::move(Factory);
}

void SetSyncBundleStorageFactory(TSyncBundleStorageFactory Factory)
{
    storageFactory() = std::move(Factory);
}

std::unique_ptr<ISyncDeviceHandler> CreateSyncDeviceHandler(TSyncDeviceKind Kind)
{
    if (handlerFactory())
        return handlerFactory()(Kind);
    return std::make_unique<TSyncNullDeviceHandler>();
}

std::unique_ptr<TSyncStorage> GetBundleStorage(
    TSyncDeviceKind Kind, const std::shared_ptr<ISyncAppBundle> &Bundle)
{
    if (!Bundle || !storageFactory())
        return nullptr;
    return storageFactory()(Kind, Bundle);
}

bool TSyncNullDeviceHandler::Activate(TSyncDeviceEvent Event)
{
    (void)Event;
    // A second activation is refused until Deactivate clears the flag.
    if (FActive)
        return false;
    FActive = true;
    return true;
}

void TSyncNullDeviceHandler::Deactivate(bool DropEventFirst)
{
    (void)DropEventFirst;
    FActive = false;
}

} // namespace synchronisation
