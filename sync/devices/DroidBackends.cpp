/*
 * Joins several device backends into one manager and turns udev events into arrival and removal
 * callbacks. A listing records which backend owns each ID, and the per-device calls look up that
 * owner, so an ID works only while the latest GetDevices call had it. The notices come from a
 * thread that waits on a udev monitor and a stop pipe; they carry just a direction, so a caller
 * has to list again to learn which device changed.
 */
#include "sync/devices/DroidBackends.h"

#include "sync/devices/DriveVolume.h"
#include "sync/devices/MtpDevice.h"

#include <libudev.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace synchronisation {

namespace {

// Phones and drives in one list; each device belongs to the manager that listed it.
class TDroidCompositeManager : public IDroidDeviceManager
{
public:
    explicit TDroidCompositeManager(std::vector<std::shared_ptr<IDroidDeviceManager>> Managers)
        : FManagers(std::move(Managers))
        , FLast(FManagers.size())
    {
    }

    // A backend whose listing fails keeps its last list: phones that libusb cannot reach at
    // the moment neither vanish nor keep the drives from being listed.
    std::optional<QStringList> GetDevices() override
    {
        QStringList ids;
        // Held while the backends list, so a lookup from another thread waits for the complete
        // owner map instead of seeing it half filled.
        std::lock_guard lock(FLock);
        FOwners.clear();
        for (size_t i = 0; i < FManagers.size(); ++i) {
            if (const std::optional<QStringList> some = FManagers[i]->GetDevices())
                FLast[i] = *some;
            for (const QString &id : FLast[i]) {
                FOwners.insert(id, FManagers[i]);
                ids.append(id);
            }
        }
        return ids;
    }
    QString FriendlyName(const QString &DeviceID) override
    {
        const auto manager = owner(DeviceID);
        return manager ? manager->FriendlyName(DeviceID) : QString();
    }
    bool IsDrive(const QString &DeviceID) override
    {
        const auto manager = owner(DeviceID);
        return manager && manager->IsDrive(DeviceID);
    }
    std::shared_ptr<IDroidPortable> Open(const QString &DeviceID) override
    {
        const auto manager = owner(DeviceID);
        return manager ? manager->Open(DeviceID) : nullptr;
    }

private:
    // Gives a copy of the owner's pointer, or null for an ID that the latest listing did not have.
    // The lock ends here, so the backend's own call, such as Open, runs without it.
    std::shared_ptr<IDroidDeviceManager> owner(const QString &DeviceID)
    {
        std::lock_guard lock(FLock);
        return FOwners.value(DeviceID);
    }

    std::vector<std::shared_ptr<IDroidDeviceManager>> FManagers;
    std::vector<QStringList> FLast;
    std::mutex FLock;
    QMap<QString, std::shared_ptr<IDroidDeviceManager>> FOwners;
};

// Arrivals and removals of USB devices and block devices from udev, on a thread of its own.
class TUdevNotices : public IDroidDeviceNotices
{
public:
    ~TUdevNotices() override { Unregister(); }

    bool Register(std::function<void(bool Arrival)> OnChange) override
    {
        // A second Register replaces the first. The old thread must be joined before FThread is
        // assigned below, since assigning to a joinable std::thread ends the program.
        Unregister();
        udev *context = udev_new();
        udev_monitor *monitor = context ? udev_monitor_new_from_netlink(context, "udev") : nullptr;
        int pipeFds[2];
        // The conditions run from left to right with pipe2 last: if one fails, no pipe is open and
        // only the monitor and the context need releasing.
        if (!monitor
            || udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") < 0
            || udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", nullptr) < 0
            || udev_monitor_enable_receiving(monitor) < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
            if (monitor)
                udev_monitor_unref(monitor);
            if (context)
                udev_unref(context);
            return false;
        }
        FStopRead = pipeFds[0];
        FStopWrite = pipeFds[1];
        FThread = std::thread([this, context, monitor, OnChange = std::move(OnChange)] {
            for (;;) {
                pollfd fds[2]
                    = { { FStopRead, POLLIN, 0 }, { udev_monitor_get_fd(monitor), POLLIN, 0 } };
                if (::poll(fds, 2, -1) < 0) {
                    if (errno == EINTR)
                        continue;
                    break;
                }
                // The stop pipe is checked first, so a device event that is pending at a stop is
                // no longer delivered.
                if (fds[0].revents)
                    break;
                udev_device *device = udev_monitor_receive_device(monitor);
                if (!device)
                    continue;
                const char *action = udev_device_get_action(device);
                // The action text belongs to the device, so it is compared before the unref. Other
                // actions, such as "change", raise no callback.
                const bool arrival = action && std::strcmp(action, "add") == 0;
                const bool removal = action && std::strcmp(action, "remove") == 0;
                udev_device_unref(device);
                if (arrival || removal)
                    OnChange(arrival);
            }
            udev_monitor_unref(monitor);
            udev_unref(context);
        });
        return true;
    }

    void Unregister() override
    {
        if (!FThread.joinable())
            return;
        const char stop = 1;
        (void)!::write(FStopWrite, &stop, 1);
        // The thread polls FStopRead until it ends, so the pipe may be closed only after the join.
        // OnChange must not call Unregister, because a thread cannot join itself.
        FThread.join();
        ::close(FStopRead);
        ::close(FStopWrite);
        FStopRead = FStopWrite = -1;
    }

private:
    std::thread FThread;
    int FStopRead = -1;
    int FStopWrite = -1;
};

} // namespace

std::shared_ptr<IDroidDeviceManager> CreateDroidCompositeManager(
    std::vector<std::shared_ptr<IDroidDeviceManager>> Managers)
{
    return std::make_shared<TDroidCompositeManager>(std::move(Managers));
}

std::pair<std::shared_ptr<IDroidDeviceManager>, std::unique_ptr<IDroidDeviceNotices>>
DroidBuiltInBackends()
{
    std::vector<std::shared_ptr<IDroidDeviceManager>> managers {
        std::make_shared<TMtpDeviceManager>(),
        std::make_shared<TDriveDeviceManager>(CreateSystemDriveSource()),
    };
    return { CreateDroidCompositeManager(std::move(managers)), std::make_unique<TUdevNotices>() };
}

} // namespace synchronisation
