#pragma once

#include "SyncRunProbes.h"

#include <memory>

namespace synchronisation {
class TSyncConnection;
}

namespace fakeapp {

// The checklist switch of the run tests whose app storage is a granted app's connection
// rather than a backup folder. Without a connection it makes the backup-folder storage.
class NetworkSwitch : public pellixtest::ProbeSwitch
{
public:
    using ProbeSwitch::ProbeSwitch;
    std::unique_ptr<synchronisation::TSyncStorage> CreateStorage(
        synchronisation::TSyncStorageType StorageType,
        std::unique_ptr<synchronisation::TSyncStorageIOHandler> IO) override;

    std::shared_ptr<synchronisation::TSyncConnection> Connection;
};

} // namespace fakeapp
