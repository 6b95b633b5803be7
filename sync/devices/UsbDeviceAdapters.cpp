/*
 * Lets the window work with Apple and Android devices through the same ISync interfaces. A unit's
 * event passes through forward, which finds or makes the window's device in a table, calls the
 * window's event and drops the entry after a disconnection. Bundles are wrapped when a device
 * hands them out and unwrapped again by AppleBundleOf and DroidBundleOf when a storage is made.
 * Each handler shares its table with the event it gives to the unit, and the table has its own
 * lock.
 */
#include "sync/devices/UsbDeviceAdapters.h"

#include "sync/core/SyncStorage.h"
#include "sync/devices/AppleHandler.h"
#include "sync/devices/DroidHandler.h"
#include "sync/devices/UsbStorages.h"

#include <map>
#include <mutex>

namespace synchronisation {

namespace {

// Holds the unit's bundle strongly, unlike the devices below, so a bundle given to the window
// stays usable as an object after its device has gone.
class TAppleSyncBundle : public ISyncAppBundle
{
public:
    explicit TAppleSyncBundle(std::shared_ptr<IAppleAppBundle> Bundle)
        : FBundle(std::move(Bundle))
    {
    }
    QString BundleID() const override { return FBundle->BundleID(); }
    const std::shared_ptr<IAppleAppBundle> &Bundle() const { return FBundle; }

private:
    std::shared_ptr<IAppleAppBundle> FBundle;
};

// Keeps the ID under which the bundle was requested and answers BundleID from it, without asking
// the unit's bundle.
class TDroidSyncBundle : public ISyncAppBundle
{
public:
    TDroidSyncBundle(std::shared_ptr<IDroidAppBundle> Bundle, QString BundleID)
        : FBundle(std::move(Bundle))
        , FBundleID(std::move(BundleID))
    {
    }
    QString BundleID() const override { return FBundleID; }
    const std::shared_ptr<IDroidAppBundle> &Bundle() const { return FBundle; }

private:
    std::shared_ptr<IDroidAppBundle> FBundle;
    QString FBundleID;
};

// A device of a unit as the window's device. It holds the unit's device only weakly: the
// unit decides how long a device lives.
class TAppleSyncDevice : public ISyncDevice
{
public:
    explicit TAppleSyncDevice(const std::shared_ptr<IAppleDevice> &Device)
        : FDevice(Device)
    {
    }
    std::shared_ptr<ISyncAppBundle> GetAppBundle(const QString &BundleID, int) override
    {
        const std::shared_ptr<IAppleDevice> device = FDevice.lock();
        if (!device)
            return nullptr;
        std::shared_ptr<IAppleAppBundle> bundle = device->GetAppBundle(BundleID);
        // A missing bundle must not be wrapped, or the caller's test for nullptr would pass and
        // BundleID would then dereference null.
        return bundle ? std::make_shared<TAppleSyncBundle>(std::move(bundle)) : nullptr;
    }
    // A device that has died locks to null and so matches no living device, not even one allocated
    // later at the same address.
    bool Is(const std::shared_ptr<IAppleDevice> &Device) const
    {
        return FDevice.lock() == Device;
    }

private:
    std::weak_ptr<IAppleDevice> FDevice;
};

class TDroidSyncDevice : public ISyncDevice
{
public:
    explicit TDroidSyncDevice(const std::shared_ptr<IDroidDevice> &Device)
        : FDevice(Device)
    {
    }
    std::shared_ptr<ISyncAppBundle> GetAppBundle(const QString &BundleID, int) override
    {
        const std::shared_ptr<IDroidDevice> device = FDevice.lock();
        std::shared_ptr<IDroidAppBundle> bundle;
        // Three cases end alike in nullptr: the device has gone, the unit reports failure, or it
        // reports success but leaves the bundle empty.
        if (!device || !device->GetAppBundle(BundleID, bundle) || !bundle)
            return nullptr;
        return std::make_shared<TDroidSyncBundle>(std::move(bundle), BundleID);
    }
    bool Is(const std::shared_ptr<IDroidDevice> &Device) const
    {
        return FDevice.lock() == Device;
    }

private:
    std::weak_ptr<IDroidDevice> FDevice;
};

// The window's device of each unit device, so that the window finds its tag again with the
// disconnection. Events come from the units' threads.
template <class TUnitDevice, class TSyncDeviceOf> class TDeviceTable
{
public:
    // Looks up by address and then confirms with Is, since an address can be used again. If a
    // device at address A dies without Forget and a new one is created at A, the old entry is
    // found, fails Is and is replaced by a fresh device.
    std::shared_ptr<TSyncDeviceOf> Find(const std::shared_ptr<TUnitDevice> &Device)
    {
        std::lock_guard lock(FLock);
        const auto found = FDevices.find(Device.get());
        if (found != FDevices.end() && found->second->Is(Device))
            return found->second;
        auto made = std::make_shared<TSyncDeviceOf>(Device);
        FDevices[Device.get()] = made;
        return made;
    }
    void Forget(const std::shared_ptr<TUnitDevice> &Device)
    {
        std::lock_guard lock(FLock);
        FDevices.erase(Device.get());
    }
    void Clear()
    {
        std::lock_guard lock(FLock);
        FDevices.clear();
    }

private:
    std::mutex FLock;
    // The raw pointer serves as a key only and is never dereferenced, so an entry may outlast its
    // device.
    std::map<const TUnitDevice *, std::shared_ptr<TSyncDeviceOf>> FDevices;
};

// The event as the unit calls it and the window's event, with the device table.
template <class TUnitDevice, class TSyncDeviceOf>
auto forward(const std::shared_ptr<TDeviceTable<TUnitDevice, TSyncDeviceOf>> &Table,
    TSyncDeviceEvent Event)
{
    // The closure owns a reference to the table, so the table lives as long as the unit keeps the
    // event, even beyond the adapter.
    return [Table, Event = std::move(Event)](
               const std::shared_ptr<TUnitDevice> &Device, std::uint8_t State) {
        if (!Device || !Event)
            return;
        // Find has released the table's lock before the event runs, so the window's code may lead
        // back into the table without blocking on it.
        const std::shared_ptr<TSyncDeviceOf> device = Table->Find(Device);
        Event(device, State, 0);
        // Forgetting comes after the event: done earlier, Find would make a new device and the
        // window would not recognise the one it got at connection.
        if (State == SyncDeviceDisconnected)
            Table->Forget(Device);
    };
}

class TAppleSyncDeviceHandler : public ISyncDeviceHandler
{
public:
    TAppleSyncDeviceHandler() { CreateAppleHandler(); }
    ~TAppleSyncDeviceHandler() override
    {
        // False is also what Deactivate(true) passes on, so destruction takes the way that drops
        // the event first.
        DeactivateAppleHandler(false);
        FreeAppleHandler();
    }
    bool Activate(TSyncDeviceEvent Event) override
    {
        return ActivateAppleHandler(forward(FTable, std::move(Event)), 0);
    }
    void Deactivate(bool DropEventFirst) override
    {
        // The unit's flag has the opposite sense, hence the negation. The table is cleared second,
        // because disconnections reported during the shutdown still need their entries.
        DeactivateAppleHandler(!DropEventFirst);
        FTable->Clear();
    }
    bool IsActive() const override { return IsAppleHandlerActive(); }
    bool HasStoreEdition() const override { return HasStoreITunes(); }
    void Rescan() override { }

private:
    std::shared_ptr<TDeviceTable<IAppleDevice, TAppleSyncDevice>> FTable
        = std::make_shared<TDeviceTable<IAppleDevice, TAppleSyncDevice>>();
};

class TDroidSyncDeviceHandler : public ISyncDeviceHandler
{
public:
    TDroidSyncDeviceHandler() { CreateDroidHandler(); }
    ~TDroidSyncDeviceHandler() override
    {
        DeactivateDroidHandler(false);
        FreeDroidHandler();
    }
    bool Activate(TSyncDeviceEvent Event) override
    {
        const std::shared_ptr<TDroidHandler> handler = DroidHandler();
        // An active handler is refused here because IsActive is also the success test below;
        // without this check true could be returned for an event that was never taken up.
        if (!handler || handler->IsActive())
            return false;
        ActivateDroidHandler(forward(FTable, std::move(Event)));
        return handler->IsActive();
    }
    void Deactivate(bool DropEventFirst) override
    {
        DeactivateDroidHandler(!DropEventFirst);
        // Devices the window still holds survive this through its own references; a later event
        // for the same unit device gets a new object.
        FTable->Clear();
    }
    bool IsActive() const override
    {
        const std::shared_ptr<TDroidHandler> handler = DroidHandler();
        return handler && handler->IsActive();
    }
    bool HasStoreEdition() const override { return false; }
    void Rescan() override { RefreshDroidDevices(); }

private:
    std::shared_ptr<TDeviceTable<IDroidDevice, TDroidSyncDevice>> FTable
        = std::make_shared<TDeviceTable<IDroidDevice, TDroidSyncDevice>>();
};

} // namespace

// Every kind other than Apple gets the Android handler, so a new kind needs its own branch here.
std::unique_ptr<ISyncDeviceHandler> CreateUsbDeviceHandler(TSyncDeviceKind Kind)
{
    if (Kind == TSyncDeviceKind::Apple)
        return std::make_unique<TAppleSyncDeviceHandler>();
    return std::make_unique<TDroidSyncDeviceHandler>();
}

std::shared_ptr<IAppleAppBundle> AppleBundleOf(const std::shared_ptr<ISyncAppBundle> &Bundle)
{
    // The cast gives null for a null bundle as well as for one of another class, so callers need
    // no check of their own.
    const auto *apple = dynamic_cast<const TAppleSyncBundle *>(Bundle.get());
    return apple ? apple->Bundle() : nullptr;
}

std::shared_ptr<IDroidAppBundle> DroidBundleOf(const std::shared_ptr<ISyncAppBundle> &Bundle)
{
    const auto *droid = dynamic_cast<const TDroidSyncBundle *>(Bundle.get());
    return droid ? droid->Bundle() : nullptr;
}

// Kind and bundle have to agree: an Android bundle passed with the Apple kind gives nullptr. A
// missing product is reported differently, by the exception from GetStorage.
std::unique_ptr<TSyncStorage> CreateUsbBundleStorage(
    TSyncDeviceKind Kind, const std::shared_ptr<ISyncAppBundle> &Bundle)
{
    if (Kind == TSyncDeviceKind::Apple) {
        std::shared_ptr<IAppleAppBundle> apple = AppleBundleOf(Bundle);
        return apple ? GetStorage(std::move(apple)) : nullptr;
    }
    std::shared_ptr<IDroidAppBundle> droid = DroidBundleOf(Bundle);
    return droid ? GetStorage(std::move(droid)) : nullptr;
}

} // namespace synchronisation
