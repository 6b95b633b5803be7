#pragma once

#include "sync/devices/AppleDevice.h"
#include "sync/devices/AppleHandler.h"
#include "sync/devices/AppleMobileDeviceApi.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The Apple handler inside the process: subscribes to the device library's notifications,
// keeps the table of connected devices and reports every connect and disconnect. Events run
// on the library's notification thread; the table is guarded, and no lock is held while an
// event runs.
namespace synchronisation::apple::direct {

class TAppleHandlerDirect : public TAppleHandler
{
public:
    // Ready when a library is given. Wait is the clock of the devices' service retries.
    explicit TAppleHandlerDirect(std::shared_ptr<IMobileDeviceApi> Api, TAppleWait Wait = {});
    ~TAppleHandlerDirect() override;

    // Switching off reports every device as disconnected straight to the connection event
    // and then waits for the notification thread to end; on the main thread its calls to
    // the main thread are served meanwhile.
    void SetActive(bool Value) override;
    std::shared_ptr<IAppleDevice> GetDevice(std::int32_t Index) override;
    std::int32_t GetDeviceCount() override;

    // One notification of the library; public for the library's callback.
    void DeviceNotification(const TAppleNotification &Notification);

private:
    using TDeviceTable = std::vector<std::pair<QString, std::shared_ptr<TAppleDevice>>>;

    std::shared_ptr<TAppleDevice> takeDevice(const QString &Key);
    std::vector<std::shared_ptr<TAppleDevice>> takeDevicesOf(std::uint32_t DeviceID);
    void removeDevice(const std::shared_ptr<TAppleDevice> &Device);
    void unsubscribe();

    std::shared_ptr<IMobileDeviceApi> FApi;
    TAppleWait FWait;
    std::mutex FDevicesLock;
    TDeviceTable FDevices;
    TAppleHandle FHandle_Notification = 0;
};

// The library on this system (libimobiledevice over usbmuxd).
std::shared_ptr<IMobileDeviceApi> CreateSystemMobileDeviceApi();

} // namespace synchronisation::apple::direct
