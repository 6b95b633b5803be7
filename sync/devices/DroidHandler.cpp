/*
 * Scans for devices on a detached thread and keeps the list of those found, telling the owner's
 * callback as they become usable or go away. UpdateDevices starts the thread or asks the running
 * one for another pass; each pass compares the system's IDs with the list, hands removals to the
 * main thread and opens new devices itself. The thread's state is shared, so its last steps do not
 * depend on the handler. The free functions work on one global handler: create it, activate it
 * with a callback, then deactivate or free it. Callbacks run with neither the list lock nor the
 * event lock held.
 */
#include "sync/devices/DroidHandler.h"

#include "platform/threads/MainThread.h"
#include "sync/devices/DroidBackends.h"
#include "sync/utils/SyncLog.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>

namespace synchronisation {

namespace {

void logError(const QString &Caption, const std::exception &Ex)
{
    LogException(syncLogErrors, Caption, Ex);
}

// Held only while the two variables are copied or replaced; factories, scans and callbacks run
// outside it.
std::mutex HandlerLock; // guards Handler and Factory
std::shared_ptr<TDroidHandler> Handler;
TDroidBackendFactory Factory;

} // namespace

// The scan thread: ends by itself after its last pass; whoever stops it waits for Done.
struct TDroidHandler::TDroidThread
{
    // Atomic because a pass polls it between devices without taking FThreadLock.
    std::atomic<bool> Terminated = false;
    bool FRepeat = false; // under FThreadLock
    std::shared_ptr<TDroidDevice> FDevice; // the device being handed over
    std::mutex DoneLock;
    std::condition_variable DoneSignal;
    bool Done = false;

    // Returns true at once when the thread has already finished, and false when Time runs out
    // first.
    bool WaitDone(std::chrono::milliseconds Time)
    {
        std::unique_lock lock(DoneLock);
        return DoneSignal.wait_for(lock, Time, [this] { return Done; });
    }
};

// What the scan thread still touches after it has let go of the handler: kept alive by the
// thread itself, so the handler may go as soon as FThread is cleared.
struct TDroidHandler::TThreadState
{
    std::mutex FThreadLock;
    std::shared_ptr<TDroidThread> FThread;
};

// The pattern is not anchored, so it finds the GUID anywhere in a longer ID. Group 1 leaves the
// braces out and is 36 characters long: 8+4+4+4+12 hex digits and four hyphens.
const QRegularExpression &DroidDisplayIDPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\{{0,1}([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-"
                       "fA-F]{12})\\}{0,1}"));
    return pattern;
}

TDroidHandler::TDroidHandler(
    std::shared_ptr<IDroidDeviceManager> Manager, std::unique_ptr<IDroidDeviceNotices> Notices)
    : FThreadState(std::make_shared<TThreadState>())
    , FRegEx(DroidDisplayIDPattern())
    , FNotices(std::move(Notices))
    , FDevicesManager(std::move(Manager))
{
    // CreateDroidHandler catches this and logs it, so without a manager there is simply no
    // handler.
    if (!FDevicesManager)
        throw std::runtime_error("No portable device manager");
}

TDroidHandler::~TDroidHandler()
{
    // Notices are stopped before the thread, since a late one could start a new scan on a handler
    // that is going away. Nothing may leave a destructor, hence the catch of everything.
    try {
        if (FNotices && FNteHdl)
            FNotices->Unregister();
        StopThread();
    } catch (...) {
    }
    std::lock_guard lock(FListLock);
    FDevicesList.clear();
}

void TDroidHandler::UpdateDevices()
{
    std::lock_guard lock(FThreadState->FThreadLock);
    // Requests during a pass collapse into one: three notices while a scan runs set the same flag
    // and cause a single further pass.
    if (FThreadState->FThread) {
        FThreadState->FThread->FRepeat = true;
        return;
    }
    auto thread = std::make_shared<TDroidThread>();
    FThreadState->FThread = thread;
    std::thread([this, thread, state = FThreadState] {
        Run(thread);
        {
            // Set under DoneLock so that a waiter cannot miss the signal between testing Done and
            // going to sleep.
            std::lock_guard done(thread->DoneLock);
            thread->Done = true;
        }
        thread->DoneSignal.notify_all();
        (void)state;
    }).detach();
}

void TDroidHandler::Run(const std::shared_ptr<TDroidThread> &Thread)
{
    // This own reference keeps the mutex alive until the lock below is released, even if the
    // handler is destroyed right after FThread is cleared.
    const std::shared_ptr<TThreadState> state = FThreadState;
    for (;;) {
        try {
            ScanDevices(*Thread);
        } catch (const std::exception &e) {
            logError(QStringLiteral("DroidThread.Execute"), e);
        }
        // Testing FRepeat and clearing FThread under one lock means a request is either seen here
        // or finds no thread and starts a new one. Once Terminated is set, a pending repeat is
        // dropped.
        std::lock_guard lock(state->FThreadLock);
        if (Thread->FRepeat && !Thread->Terminated) {
            Thread->FRepeat = false;
            continue;
        }
        if (state->FThread == Thread)
            state->FThread.reset();
        return;
    }
}

void TDroidHandler::ScanDevices(TDroidThread &Thread)
{
    std::lock_guard pass(FDevicesLock);
    ++FPasses;
    std::map<QString, std::shared_ptr<TDroidDevice>> known;
    for (const std::shared_ptr<TDroidDevice> &device : Devices())
        known.emplace(device->DeviceID(), device);
    const std::optional<QStringList> ids = FDevicesManager->GetDevices();
    // A failed listing changes nothing; taking it for an empty one would remove every device.
    if (!ids)
        return;
    QStringList fresh;
    for (const QString &id : *ids) {
        // IDs still present are struck from known, so what remains there has gone. With A and B
        // listed and the system offering B and C, known keeps A and fresh gets C.
        if (known.erase(id) == 0 && !fresh.contains(id))
            fresh.append(id);
    }
    if (Thread.Terminated)
        return;
    for (const auto &[id, device] : known) {
        if (Thread.Terminated)
            return;
        Thread.FDevice = device;
        try {
            // The removal runs on the main thread while this pass waits, so a main thread that
            // waits for the scan must keep processing events, as WaitFor does.
            platform::threads::RunOnMainThread([this, device] { RemDevice(device); }, true);
        } catch (const std::exception &e) {
            logError(QStringLiteral("DroidHandler.RemDevice"), e);
        }
        Thread.FDevice.reset();
    }
    for (const QString &id : fresh) {
        if (Thread.Terminated)
            return;
        const std::shared_ptr<TDroidDevice> device
            = TDroidDevice::Create(*FDevicesManager, id, FRegEx);
        AddDevice(device);
    }
}

void TDroidHandler::AddDevice(const std::shared_ptr<TDroidDevice> &Device)
{
    if (!Device)
        return;
    {
        // The device is listed before the event, so a callback that asks for Devices finds it. One
        // that is not ready stays listed without an event, and later passes count it as known and
        // do not open it again.
        std::lock_guard lock(FListLock);
        FDevicesList.push_back(Device);
    }
    if (Device->IsReady())
        RaiseDeviceEvent(Device);
}

// Reports the state the device has now: ready gives code 0, a drive that is not ready is
// disconnected and gives code 2, and any other device gives no event. A drive stays in the list
// after code 2, so it can be reported again when it becomes ready.
void TDroidHandler::RaiseDeviceEvent(const std::shared_ptr<TDroidDevice> &Device)
{
    static const QString caption = QStringLiteral("DroidHandler.AddDevice -> Raise OnDevice");
    try {
        const TDroidDeviceEvent event = OnDevice();
        if (Device->IsReady()) {
            if (event)
                event(Device, DroidDeviceReady);
        } else if (Device->IsDrive()) {
            Device->DoDisconnect(true);
            if (event)
                event(Device, DroidDeviceGone);
        }
    } catch (const std::exception &e) {
        logError(caption, e);
    } catch (...) {
        logError(caption, std::runtime_error("unknown exception"));
    }
}

void TDroidHandler::RemDevice(const std::shared_ptr<TDroidDevice> &Device)
{
    static const QString caption = QStringLiteral("DroidHandler.RemDevice -> Raise OnDevice");
    if (!Device)
        return;
    // A failing disconnect must not keep the owner from hearing that the device is gone, nor keep
    // the device in the list.
    try {
        Device->DoDisconnect(true);
    } catch (...) {
    }
    try {
        if (const TDroidDeviceEvent event = OnDevice())
            event(Device, DroidDeviceGone);
    } catch (const std::exception &e) {
        logError(caption, e);
    } catch (...) {
        logError(caption, std::runtime_error("unknown exception"));
    }
    // Erased last, so the device is still listed while the callback runs.
    std::lock_guard lock(FListLock);
    std::erase(FDevicesList, Device);
}

TDroidDeviceEvent TDroidHandler::OnDevice() const
{
    // Hands out a copy, so the callback runs without the lock and may itself lead to Activate,
    // which takes it.
    std::lock_guard lock(FEventLock);
    return FOnDevice;
}

std::vector<std::shared_ptr<TDroidDevice>> TDroidHandler::Devices() const
{
    std::lock_guard lock(FListLock);
    return FDevicesList;
}

void TDroidHandler::Activate(TDroidDeviceEvent OnDevice)
{
    {
        // Stored before the scan starts, so that the first devices found already reach the new
        // callback.
        std::lock_guard lock(FEventLock);
        FOnDevice = std::move(OnDevice);
    }
    UpdateDevices();
    if (FNotices) {
        if (FNteHdl)
            FNotices->Unregister();
        // The direction of the change does not matter, because a pass finds arrivals and removals
        // alike.
        FNteHdl = FNotices->Register([this](bool) { UpdateDevices(); });
    }
    FActive = true;
}

bool TDroidHandler::DeviceChange(TDroidDeviceChange Change)
{
    if (!FActive)
        return false;
    if (Change == TDroidDeviceChange::Arrival || Change == TDroidDeviceChange::RemoveComplete)
        UpdateDevices();
    return true;
}

void TDroidHandler::Deactivate(bool FireEvent)
{
    // New scan requests are cut off first and the running scan is ended next; only then is the
    // list taken down, so no pass can add a device behind it.
    FActive = false;
    if (FNotices && FNteHdl) {
        FNotices->Unregister();
        FNteHdl = false;
    }
    StopThread();
    // A copy is walked, newest device first, because RemDevice erases from the list itself.
    // Without FireEvent the devices are disconnected but the OnDevice callback is not called.
    const std::vector<std::shared_ptr<TDroidDevice>> devices = Devices();
    for (auto it = devices.rbegin(); it != devices.rend(); ++it) {
        if (FireEvent)
            RemDevice(*it);
        else
            (*it)->DoDisconnect(false);
    }
    std::lock_guard lock(FListLock);
    FDevicesList.clear();
}

// Ends the scan at its next check of Terminated, so a device being opened is finished first. It
// must not be called on the scan thread, which would then wait for itself.
void TDroidHandler::StopThread()
{
    std::shared_ptr<TDroidThread> thread;
    {
        std::lock_guard lock(FThreadState->FThreadLock);
        thread = FThreadState->FThread;
        if (thread)
            thread->Terminated = true;
    }
    WaitFor(thread);
}

void TDroidHandler::WaitIdle()
{
    std::shared_ptr<TDroidThread> thread;
    {
        std::lock_guard lock(FThreadState->FThreadLock);
        thread = FThreadState->FThread;
    }
    WaitFor(thread);
}

// The wait holds no lock and, on the main thread, keeps serving the hand-overs the scan
// thread makes to it: a pass waiting in a removal would otherwise never end.
void TDroidHandler::WaitFor(const std::shared_ptr<TDroidThread> &Thread)
{
    if (!Thread)
        return;
    const bool serve = QCoreApplication::instance() && platform::threads::IsMainThread();
    // The signal ends a wait early; the time only limits how long the main thread goes without
    // serving events, 2 ms against 50 ms elsewhere.
    while (!Thread->WaitDone(std::chrono::milliseconds(serve ? 2 : 50))) {
        if (serve)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// --- the one handler --------------------------------------------------------------------------

void SetDroidBackendFactory(TDroidBackendFactory NewFactory)
{
    // Takes effect at the next CreateDroidHandler; an existing handler keeps its backends.
    std::lock_guard lock(HandlerLock);
    Factory = std::move(NewFactory);
}

void CreateDroidHandler()
{
    if (DroidHandlerExists())
        return;
    try {
        TDroidBackendFactory factory;
        {
            std::lock_guard lock(HandlerLock);
            factory = Factory;
        }
        auto backends = factory ? factory() : DroidBuiltInBackends();
        auto handler = std::make_shared<TDroidHandler>(
            std::move(backends.first), std::move(backends.second));
        std::lock_guard lock(HandlerLock);
        Handler = std::move(handler);
    } catch (const std::exception &e) {
        logError(QStringLiteral("InitialiseDroidHandler"), e);
    }
}

std::shared_ptr<TDroidHandler> DroidHandler()
{
    std::lock_guard lock(HandlerLock);
    return Handler;
}

bool DroidHandlerExists()
{
    return DroidHandler() != nullptr;
}

void DroidHandlerRaiseDeviceEvent(const std::shared_ptr<TDroidDevice> &Device)
{
    if (const std::shared_ptr<TDroidHandler> handler = DroidHandler())
        handler->RaiseDeviceEvent(Device);
}

void ActivateDroidHandler(TDroidDeviceEvent OnDevice)
{
    if (const std::shared_ptr<TDroidHandler> handler = DroidHandler())
        handler->Activate(std::move(OnDevice));
}

void DeactivateDroidHandler(bool FireEvent)
{
    if (const std::shared_ptr<TDroidHandler> handler = DroidHandler())
        handler->Deactivate(FireEvent);
}

void RefreshDroidDevices()
{
    // Ignored until the handler is active, so a refresh cannot open devices before there is an
    // owner to tell.
    if (const std::shared_ptr<TDroidHandler> handler = DroidHandler();
        handler && handler->IsActive())
        handler->UpdateDevices();
}

bool ProcessDroidDeviceChange(TDroidDeviceChange Change)
{
    const std::shared_ptr<TDroidHandler> handler = DroidHandler();
    return handler && handler->DeviceChange(Change);
}

void FreeDroidHandler()
{
    std::shared_ptr<TDroidHandler> handler;
    {
        // The global is emptied first, so later calls find no handler. Deactivate then runs
        // outside the lock, because it waits for the scan thread, where a callback may ask for the
        // handler and need the same lock.
        std::lock_guard lock(HandlerLock);
        handler = std::move(Handler);
        Handler.reset();
    }
    if (!handler)
        return;
    if (handler->IsActive())
        handler->Deactivate(false);
}

} // namespace synchronisation
