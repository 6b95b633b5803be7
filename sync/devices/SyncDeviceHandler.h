#pragma once

#include <QString>

#include <functional>
#include <memory>

// The device handlers as the synchronisation window uses them: one handler per kind of USB
// device (Apple, Android) reports devices that come and go, and each device offers the app
// bundle of the product's mobile app. The device units implement them; where none is built
// in, the null handler below stands in (it never reports a device). A device event is a
// plain callback: the Apple handler calls it on the main thread, the Android handler from
// its scan thread.
namespace synchronisation {

class TSyncStorage;

enum class TSyncDeviceKind { Apple, Droid };

// Connection states a device event carries.
inline constexpr int SyncDeviceConnected = 0;
inline constexpr int SyncDeviceDisconnected = 2;

// The product's app on a device: what a device storage is made over. The device units
// derive their bundles from it.
class ISyncAppBundle
{
public:
    virtual ~ISyncAppBundle() = default;
    virtual QString BundleID() const = 0;
};

// One connected device.
class ISyncDevice
{
public:
    virtual ~ISyncDevice() = default;
    // The app with that bundle identifier, or nullptr when the device has none. Option is
    // what the handler passed with the event, handed on unchanged.
    virtual std::shared_ptr<ISyncAppBundle> GetAppBundle(const QString &BundleID, int Option) = 0;
    // The storage made for the device's app. The device keeps only a weak reference: the
    // window's lists own the storage.
    std::shared_ptr<TSyncStorage> Tag() const { return FTag.lock(); }
    void SetTag(const std::shared_ptr<TSyncStorage> &Value) { FTag = Value; }

private:
    std::weak_ptr<TSyncStorage> FTag;
};

// Device, state (SyncDeviceConnected or SyncDeviceDisconnected) and the handler's option.
using TSyncDeviceEvent
    = std::function<void(const std::shared_ptr<ISyncDevice> &Device, int State, int Option)>;

class ISyncDeviceHandler
{
public:
    virtual ~ISyncDeviceHandler() = default;
    // Stores the event and starts reporting devices; false when it cannot (or already is
    // active). Devices present at activation are reported as connected.
    virtual bool Activate(TSyncDeviceEvent Event) = 0;
    // Stops reporting. With DropEventFirst the event is dropped before the handler stops, so
    // no disconnect event arrives while it stops; otherwise it stops first. Nothing when
    // not active.
    virtual void Deactivate(bool DropEventFirst) = 0;
    virtual bool IsActive() const = 0;
    // Whether the store edition of the vendor's device software is installed, which cannot
    // reach the devices over USB (only the Apple handler answers true).
    virtual bool HasStoreEdition() const = 0;
    // Looks for devices again (the Android handler; others ignore it).
    virtual void Rescan() = 0;
};

using TSyncDeviceHandlerFactory
    = std::function<std::unique_ptr<ISyncDeviceHandler>(TSyncDeviceKind Kind)>;
// The storage of a device's app: made by the device units (or a test) for the kind.
using TSyncBundleStorageFactory = std::function<std::unique_ptr<TSyncStorage>(
    TSyncDeviceKind Kind, const std::shared_ptr<ISyncAppBundle> &Bundle)>;

// Installs the maker of handlers and of bundle storages; an empty one restores the null
// handler (and no bundle storages). Main thread, before the window's first show.
void SetSyncDeviceHandlerFactory(TSyncDeviceHandlerFactory Factory);
void SetSyncBundleStorageFactory(TSyncBundleStorageFactory Factory);

// A new handler of the kind; may raise what the device support raises while it starts.
std::unique_ptr<ISyncDeviceHandler> CreateSyncDeviceHandler(TSyncDeviceKind Kind);
// Whether the store edition of the vendor's device software is installed, asked also when no
// Apple handler was made (support switched off); an empty check answers false.
void SetSyncStoreEditionCheck(std::function<bool()> Check);
bool IsSyncStoreEditionInstalled();
// The storage for a device's app; nullptr when no maker is installed.
std::unique_ptr<TSyncStorage> GetBundleStorage(
    TSyncDeviceKind Kind, const std::shared_ptr<ISyncAppBundle> &Bundle);

// The handler that reports nothing: used where the device support is not built in.
class TSyncNullDeviceHandler : public ISyncDeviceHandler
{
public:
    bool Activate(TSyncDeviceEvent Event) override;
    void Deactivate(bool DropEventFirst) override;
    bool IsActive() const override { return FActive; }
    bool HasStoreEdition() const override { return false; }
    void Rescan() override { }

private:
    bool FActive = false;
};

} // namespace synchronisation
