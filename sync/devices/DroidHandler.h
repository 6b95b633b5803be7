#pragma once

#include "sync/devices/DroidDevice.h"
#include "sync/devices/DroidPortable.h"

#include <QRegularExpression>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The Android device handler: keeps the devices that the system offers, scans for them in a
// thread of its own when notices say that devices came or went, and tells its owner when a
// device becomes usable (code 0) or goes away (code 2). The library holds one handler at most;
// the functions at the end work on that one.
namespace synchronisation {

inline constexpr std::uint8_t DroidDeviceReady = 0;
inline constexpr std::uint8_t DroidDeviceGone = 2;

// Device and code. Called on the scan thread, the main thread or a drive's event thread.
using TDroidDeviceEvent
    = std::function<void(const std::shared_ptr<IDroidDevice> &Device, std::uint8_t Code)>;

// A change notice as the system sends it: arrivals and removals start a scan, the rest is
// taken and ignored.
enum class TDroidDeviceChange { Arrival, RemoveComplete, Other };

// The GUID inside a device ID, with or without braces: the device's display ID.
const QRegularExpression &DroidDisplayIDPattern();

class TDroidHandler
{
public:
    // Notices may be nullptr: the handler then scans only when activated and refreshed.
    TDroidHandler(
        std::shared_ptr<IDroidDeviceManager> Manager, std::unique_ptr<IDroidDeviceNotices> Notices);
    ~TDroidHandler();
    TDroidHandler(const TDroidHandler &) = delete;
    TDroidHandler &operator=(const TDroidHandler &) = delete;

    // Requests a scan: starts the scan thread, or asks a running one for one more pass.
    void UpdateDevices();

    void Activate(TDroidDeviceEvent OnDevice);
    void Deactivate(bool FireEvent);
    bool IsActive() const { return FActive; }
    bool DeviceChange(TDroidDeviceChange Change);
    void RaiseDeviceEvent(const std::shared_ptr<TDroidDevice> &Device);

    // The listed devices, in the order they were added.
    std::vector<std::shared_ptr<TDroidDevice>> Devices() const;
    // Passes the scan thread has run so far.
    int Passes() const { return FPasses; }
    // Waits until no scan thread runs (serving hand-overs to the main thread meanwhile).
    void WaitIdle();

private:
    struct TDroidThread;
    struct TThreadState;

    void Run(const std::shared_ptr<TDroidThread> &Thread);
    void ScanDevices(TDroidThread &Thread);
    void AddDevice(const std::shared_ptr<TDroidDevice> &Device);
    void RemDevice(const std::shared_ptr<TDroidDevice> &Device);
    void StopThread();
    void WaitFor(const std::shared_ptr<TDroidThread> &Thread);
    TDroidDeviceEvent OnDevice() const;

    std::shared_ptr<TThreadState> FThreadState; // FThread and FRepeat under FThreadLock
    QRegularExpression FRegEx;
    std::unique_ptr<IDroidDeviceNotices> FNotices;
    bool FNteHdl = false;
    std::atomic<bool> FActive = false;
    mutable std::mutex FEventLock; // guards FOnDevice
    TDroidDeviceEvent FOnDevice;
    std::shared_ptr<IDroidDeviceManager> FDevicesManager;
    mutable std::mutex FListLock; // guards the vector itself
    std::vector<std::shared_ptr<TDroidDevice>> FDevicesList;
    std::mutex FDevicesLock; // held by the scan thread for a whole pass
    std::atomic<int> FPasses = 0;
};

// Makes the backends of a new handler: the device manager (nullptr: no Android support) and
// the change notices (nullptr: none). An empty factory restores the built-in backends.
using TDroidBackendFactory = std::function<
    std::pair<std::shared_ptr<IDroidDeviceManager>, std::unique_ptr<IDroidDeviceNotices>>()>;
void SetDroidBackendFactory(TDroidBackendFactory Factory);

// The one handler of the library.
void CreateDroidHandler();
void ActivateDroidHandler(TDroidDeviceEvent OnDevice);
void DeactivateDroidHandler(bool FireEvent);
void RefreshDroidDevices();
// True when the handler is active: it took the notice.
bool ProcessDroidDeviceChange(TDroidDeviceChange Change);
void FreeDroidHandler();
// The handler, shared so that a drive's event thread keeps it while it raises an event.
std::shared_ptr<TDroidHandler> DroidHandler();
bool DroidHandlerExists();
void DroidHandlerRaiseDeviceEvent(const std::shared_ptr<TDroidDevice> &Device);

} // namespace synchronisation
