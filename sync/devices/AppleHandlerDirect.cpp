/*
 * Keeps the table of connected devices in step with the notifications of the device library.
 * SetActive subscribes; from then on DeviceNotification connects a TAppleDevice, stores it under a
 * key and reports it, or takes it out, reports it and disconnects it. FDevicesLock guards the
 * table and also settles the race between switching off and adding a device. Unsubscribing goes
 * through runServingMainThread, because a notification still under way may need the main thread
 * before it can end.
 */
#include "sync/devices/AppleHandlerDirect.h"

#include "platform/threads/MainThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

#include <thread>

namespace synchronisation::apple::direct {

namespace {

// Runs Work on a thread of its own. On the main thread the event loop goes on meanwhile, so
// that a callback which hands something to the main thread and waits for it (a log line, a
// window change) can finish while Work waits for that callback.
void runServingMainThread(const std::function<void()> &Work)
{
    // Here Work runs in place and its exceptions reach the caller; on the worker thread below they
    // are swallowed, since one that left a std::thread would end the program.
    if (!QCoreApplication::instance() || !platform::threads::IsMainThread()) {
        Work();
        return;
    }
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    std::thread worker([&Work, guard] {
        try {
            Work();
        } catch (...) {
        }
        // Queued, so the quit is delivered inside loop.exec even when Work ends before the loop
        // starts; a direct quit before exec would be lost. The QPointer is null once the loop is
        // gone.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard] {
                if (guard)
                    guard->quit();
            },
            Qt::QueuedConnection);
    });
    // Clicks and keys stay in the queue, so the user can't start another action in the middle of
    // this wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
}

} // namespace

TAppleHandlerDirect::TAppleHandlerDirect(std::shared_ptr<IMobileDeviceApi> Api, TAppleWait Wait)
    : FApi(std::move(Api))
    , FWait(std::move(Wait))
{
    FReady = FApi != nullptr;
}

// The event is cleared first, so destruction reports nothing to it. The last step tries again when
// an earlier unsubscribe failed and left its handle.
TAppleHandlerDirect::~TAppleHandlerDirect()
{
    SetOnConnection({});
    if (FActive)
        SetActive(false);
    {
        std::lock_guard guard(FDevicesLock);
        FDevices.clear();
    }
    if (FHandle_Notification)
        unsubscribe();
}

void TAppleHandlerDirect::SetActive(bool Value)
{
    if (Value == FActive || !FReady)
        return;
    if (Value) {
        // Active first, so that notifications during the call are handled.
        FActive = true;
        TAppleHandle subscription = 0;
        const std::int32_t r = FApi->NotificationSubscribe(
            [this](const TAppleNotification &Notification) { DeviceNotification(Notification); },
            subscription);
        FHandle_Notification = subscription;
        // Reporting counts as on only with a zero result and a real handle; otherwise the early
        // FActive is taken back.
        FActive = r == 0 && subscription != 0;
        return;
    }
    TDeviceTable devices;
    {
        // Under the table's lock, so that no notification adds a device after this.
        std::lock_guard guard(FDevicesLock);
        FActive = false;
        // The devices move to a local table, so the events below run unlocked and already see a
        // device count of 0.
        devices.swap(FDevices);
    }
    if (const TSyncAppleDeviceEvent event = OnConnection()) {
        for (const auto &entry : devices)
            event(entry.second, AppleDeviceDisconnected);
    }
    devices.clear();
    if (FHandle_Notification)
        unsubscribe();
}

// r starts at -1, so a call that throws on the worker thread counts as failed. The handle is then
// kept for the destructor's second try.
void TAppleHandlerDirect::unsubscribe()
{
    std::int32_t r = -1;
    const TAppleHandle subscription = FHandle_Notification;
    runServingMainThread([&] { r = FApi->NotificationUnsubscribe(subscription); });
    if (r == 0)
        FHandle_Notification = 0;
}

std::shared_ptr<IAppleDevice> TAppleHandlerDirect::GetDevice(std::int32_t Index)
{
    std::lock_guard guard(FDevicesLock);
    if (Index < 0 || Index >= std::int32_t(FDevices.size()))
        return nullptr;
    return FDevices[std::size_t(Index)].second;
}

std::int32_t TAppleHandlerDirect::GetDeviceCount()
{
    std::lock_guard guard(FDevicesLock);
    return std::int32_t(FDevices.size());
}

// Finding and erasing share one lock, so of two threads that ask for the same key just one gets
// the device and reports it.
std::shared_ptr<TAppleDevice> TAppleHandlerDirect::takeDevice(const QString &Key)
{
    std::lock_guard guard(FDevicesLock);
    for (auto it = FDevices.begin(); it != FDevices.end(); ++it) {
        if (it->first == Key) {
            std::shared_ptr<TAppleDevice> device = std::move(it->second);
            FDevices.erase(it);
            return device;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<TAppleDevice>> TAppleHandlerDirect::takeDevicesOf(
    std::uint32_t DeviceID)
{
    std::vector<std::shared_ptr<TAppleDevice>> taken;
    std::lock_guard guard(FDevicesLock);
    for (auto it = FDevices.begin(); it != FDevices.end();) {
        if (it->second->Record().DeviceID == DeviceID) {
            taken.push_back(std::move(it->second));
            it = FDevices.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

// Expects a device already taken out of the table. Handlers run before Disconnect, and each step
// has its own try, so a throwing handler can't keep the device from being disconnected.
void TAppleHandlerDirect::removeDevice(const std::shared_ptr<TAppleDevice> &Device)
{
    try {
        DoConnectionChanged(Device, AppleDeviceDisconnected);
    } catch (...) {
    }
    try {
        Device->Disconnect(false);
    } catch (...) {
    }
}

void TAppleHandlerDirect::DeviceNotification(const TAppleNotification &Notification)
{
    if (!FActive)
        return;
    const TAppleDeviceRecord &record = Notification.Device;
    try {
        // Product 4776 with device 3 gives the key "4776-3".
        const QString key = QStringLiteral("%1-%2").arg(record.ProductID).arg(record.DeviceID);
        if (Notification.Message == AppleMessageConnected) {
            if (record.DeviceID == 0 || record.Serial.isEmpty())
                return;
            // A second connect under the same key replaces the first: handlers see state 2 for the
            // old object, then state 0 for the new one.
            if (const std::shared_ptr<TAppleDevice> old = takeDevice(key))
                removeDevice(old);
            auto device = std::make_shared<TAppleDevice>(FApi, record, key, FWait);
            // Connecting happens outside the lock, so the table stays usable meanwhile. A device
            // that fails here is neither stored nor reported.
            if (!device->Connect(false))
                return;
            {
                std::lock_guard guard(FDevicesLock);
                // SetActive(false) may have emptied the table while Connect ran; a device added
                // now would never be reported as gone.
                if (!FActive) {
                    device->Disconnect(false);
                    return;
                }
                FDevices.emplace_back(key, device);
            }
            DoConnectionChanged(device, AppleDeviceConnected);
            return;
        }
        if (const std::shared_ptr<TAppleDevice> old = takeDevice(key)) {
            removeDevice(old);
            return;
        }
        // A removal whose product ID differs from that of the connect, say "0-3" after "4776-3",
        // misses the key and is matched by the device ID alone.
        for (const std::shared_ptr<TAppleDevice> &device : takeDevicesOf(record.DeviceID))
            removeDevice(device);
    } catch (...) {
        // No exception may leave into the library's callback. A removal that failed halfway is
        // tried again by device ID, so the device doesn't stay in the table.
        if (Notification.Message == AppleMessageDisconnected) {
            try {
                for (const std::shared_ptr<TAppleDevice> &device : takeDevicesOf(record.DeviceID))
                    removeDevice(device);
            } catch (...) {
            }
        }
    }
}

} // namespace synchronisation::apple::direct
