/*
 * Picks the app storage for a run: ProbeSwitch's own without a connection, otherwise a network
 * storage that talks to the connected app.
 */
#include "NetworkSwitch.h"

#include "sync/core/SyncStorage.h"
#include "sync/network/SyncConnection.h"
#include "sync/network/SyncLanIOHandler.h"
#include "sync/storages/SynContextPX.h"

namespace fakeapp {

using namespace synchronisation;

std::unique_ptr<TSyncStorage> NetworkSwitch::CreateStorage(
    TSyncStorageType StorageType, std::unique_ptr<TSyncStorageIOHandler> IO)
{
    if (!Connection)
        return ProbeSwitch::CreateStorage(StorageType, std::move(IO));
    // The IO passed in goes unused here and is destroyed on return.
    return TSynContextPX::CreateStorage(
        syncNetwork, std::make_unique<TSyncLanIOHandler>(Connection));
}

} // namespace fakeapp
