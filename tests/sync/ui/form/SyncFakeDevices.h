#pragma once

#include "sync/core/AppContext.h"
#include "sync/devices/SyncDeviceHandler.h"

#include <QList>
#include <QString>

#include <memory>

// Fake USB devices for the window's tests: a device whose app bundle is a folder, and a
// handler that reports what a test plugs in and out.
namespace synctest {

using namespace synchronisation;

// A device whose app bundle is an app database in a folder.
class TFakeBundle : public ISyncAppBundle
{
public:
    explicit TFakeBundle(QString Path)
        : FPath(std::move(Path))
    {
    }
    QString BundleID() const override { return TAppContext::AppBundleID; }
    QString FPath;
};

class TFakeDevice : public ISyncDevice
{
public:
    explicit TFakeDevice(QString BundlePath)
        : FBundlePath(std::move(BundlePath))
    {
    }
    std::shared_ptr<ISyncAppBundle> GetAppBundle(const QString &BundleID, int Option) override;

    QString FBundlePath;
    QString AskedBundle;
    int AskedOption = -1;
};

// The handler a test drives: it reports what the test plugs in and out, on the calling
// thread or a thread of its own.
class TFakeDeviceHandler : public ISyncDeviceHandler
{
public:
    explicit TFakeDeviceHandler(TSyncDeviceKind Kind)
        : FKind(Kind)
    {
    }
    bool Activate(TSyncDeviceEvent Event) override;
    void Deactivate(bool DropEventFirst) override;
    bool IsActive() const override { return FActive; }
    bool HasStoreEdition() const override { return StoreEdition; }
    void Rescan() override { ++Rescans; }

    // Reports the device; from a thread of its own when OtherThread (and waits for it).
    void Plug(const std::shared_ptr<TFakeDevice> &Device, bool OtherThread = false);
    void Unplug(const std::shared_ptr<TFakeDevice> &Device, bool OtherThread = false);

    TSyncDeviceKind FKind;
    TSyncDeviceEvent FEvent;
    bool FActive = false;
    bool StoreEdition = false;
    int Rescans = 0;
    int Activations = 0;
    // Devices still plugged; a handler that stops with its event reports them gone.
    QList<std::shared_ptr<TFakeDevice>> Plugged;
    // Every event reported, kept beyond the handler's life.
    std::shared_ptr<QList<int>> Events = std::make_shared<QList<int>>();
};

} // namespace synctest
