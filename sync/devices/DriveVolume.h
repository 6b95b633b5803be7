#pragma once

#include "sync/devices/DroidPortable.h"
#include "sync/devices/MountInfo.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Removable drives as portable devices: each drive is a device, its mounted volume (while it
// has a medium) the one storage, and the files and folders below the mount its objects. An
// object's ID is its path below the mount ("/" for the volume itself). Every path is walked
// one component at a time from the mount's descriptor without following links, so nothing
// outside the volume is read or written.
namespace synchronisation {

struct TDriveInfo
{
    QString DeviceID;
    QString Name; // shown while the drive has no medium
    QString MountPoint; // empty: no medium mounted
};

// Where the drives and their mounts come from: udev and /proc/self/mountinfo on the system,
// temporary folders in the tests.
class IDriveSource
{
public:
    virtual ~IDriveSource() = default;
    virtual std::vector<TDriveInfo> Drives() = 0;
    // OnChange runs on the source's thread whenever drives or mounts may have changed, until
    // Unwatch returns.
    virtual void Watch(std::function<void()> OnChange) = 0;
    virtual void Unwatch() = 0;
};

// The drives of the system: removable block devices that udev knows, each with its mount.
std::shared_ptr<IDriveSource> CreateSystemDriveSource();

class TDriveDeviceManager : public IDroidDeviceManager,
                            public std::enable_shared_from_this<TDriveDeviceManager>
{
public:
    explicit TDriveDeviceManager(std::shared_ptr<IDriveSource> Source);
    ~TDriveDeviceManager() override;

    std::optional<QStringList> GetDevices() override;
    QString FriendlyName(const QString &DeviceID) override;
    bool IsDrive(const QString &DeviceID) override;
    std::shared_ptr<IDroidPortable> Open(const QString &DeviceID) override;

    // What the source's thread runs on a change: mounts that came or went become media events.
    void MountsChanged();

    struct TVolumeState;

private:
    std::shared_ptr<IDriveSource> FSource;
    std::mutex FLock;
    std::vector<std::weak_ptr<TVolumeState>> FVolumes;
    bool FWatching = false;
};

} // namespace synchronisation
