#pragma once

#include "sync/devices/AppleHandler.h"
#include "sync/devices/AppleMobileDeviceApi.h"
#include "sync/devices/PropertyList.h"

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// A connected Apple device inside the process: its control connection and session, its
// values, its user apps and the services through which files are reached (the device's own
// file service and, per app, the app's document service). One re-entrant lock per device
// serialises its library calls; at most one service of a device is started at a time.
namespace synchronisation::apple::direct {

class TAppleDevice;

// Waits between the attempts to start a service; tests install a clock of their own.
using TAppleWait = std::function<void(std::int32_t Milliseconds)>;

inline const QString AppleAfcServiceName = QStringLiteral("com.apple.afc");

// One service of a device: a plain named one (the device's file service) or an app's
// document service. The device owns its file service, an app its document service.
class TAppleService
{
public:
    TAppleService(TAppleDevice *Device, const QString &Name, bool NotHausarested);
    ~TAppleService();
    TAppleService(const TAppleService &) = delete;
    TAppleService &operator=(const TAppleService &) = delete;

    // Starts the service (closing the device's other one); up to five attempts with waits of
    // 500 to 2500 ms, reconnecting the device between them.
    bool Start();
    bool ReStart();
    bool Close();
    // Forgets the service without calling the library: its device went away.
    void Detach();

    const QString &Name() const { return FName; }
    TAppleHandle Connection() const { return FConnection; }
    bool IsStarted() const { return FConnected; }
    TAppleDevice *Device() const { return FDevice; }
    IMobileDeviceApi &Api() const;
    void EnterDeviceLock();
    void LeaveDeviceLock();

private:
    QString FName;
    TAppleDevice *FDevice;
    TAppleHandle FConnection = 0;
    TAppleHandle FServiceHandle = 0;
    bool FNotHausarested;
    bool FConnected = false;
};

class TAppleAppBundle;

class TAppleDevice : public IAppleDevice, public std::enable_shared_from_this<TAppleDevice>
{
public:
    TAppleDevice(std::shared_ptr<IMobileDeviceApi> Api, const TAppleDeviceRecord &Record,
        const QString &RefID, TAppleWait Wait);
    ~TAppleDevice() override;

    bool Connect(bool Force);
    bool Disconnect(bool Force);
    bool ReConnect(bool Force);
    void StartSession(bool Force);
    void StopSession(bool Force);
    void RestartSession(bool Force);
    // Connect, pairing check, pairing validation and session; false (device closed) at the
    // first that fails.
    bool OpenDevice();
    void CloseDevice();
    // A device value, read once and kept; empty when not connected or on any failure.
    QString CopyDeviceValue(const QString &Key);

    std::uint64_t Reference() const override { return FRef; }
    QString DeviceID() const override { return FDeviceID; }
    void SetDisconnectEventHandler(TSyncAppleDisconnectEvent Handler) override;
    TSyncAppleDisconnectEvent GetDisconnectEventHandler() const override;
    QString GetInfo(TAppleDeviceInfoTyp Info) override;
    std::shared_ptr<IAppleAppBundle> GetAppBundle(const QString &BundleID) override;
    QStringList GetAppBundleIDs() override;
    std::int32_t GetAppBundleCount() override;
    std::shared_ptr<IApplePathInfo> PathInfo(const QString &Path) override;
    bool PathExists(const QString &Path) override;
    QStringList PathChilds(std::uint8_t Kind, const QString &Path, bool IncludeHidden) override;
    std::shared_ptr<void> GetTag() const override;
    void SetTag(const std::shared_ptr<void> &Value) override;
    std::vector<std::shared_ptr<IAppleAppBundle>> GetEnumerator() override;

    const TAppleDeviceRecord &Record() const { return FRecord; }
    const QString &RefID() const { return FRefID; }
    bool IsConnected() const { return FConnected; }
    IMobileDeviceApi &Api() const { return *FApi; }
    std::recursive_mutex &Lock() { return FLock; }
    TAppleService &AFCService() { return *FAFCService; }
    TAppleService *ActiveService() const { return FActiveService; }
    void SetActiveService(TAppleService *Service) { FActiveService = Service; }
    void CloseActiveService();
    void Wait(std::int32_t Milliseconds) const;

private:
    using TAppTable = std::vector<std::pair<QString, std::shared_ptr<TAppleAppBundle>>>;
    // The user apps, built on first use; empty (and asked again next time) when the lookup
    // fails.
    const TAppTable &GetApps();
    void readDeviceValues();

    std::shared_ptr<IMobileDeviceApi> FApi;
    TAppleDeviceRecord FRecord;
    TAppleWait FWait;
    std::weak_ptr<void> FTag;
    std::uint64_t FRef;
    std::unique_ptr<TAppleService> FAFCService;
    TAppleService *FActiveService = nullptr;
    TSyncAppleDisconnectEvent FOnDisconnect;
    bool FConnected = false;
    bool FSessionIsActive = false;
    QString FDeviceName;
    QString FDeviceClass;
    QString FProductType;
    QString FProductVersion;
    QString FDeviceID;
    QString FRefID;
    mutable std::recursive_mutex FLock;
    std::vector<std::pair<QString, QString>> FCopyValues;
    TAppTable FApps;
    bool FAppsRead = false;
    // Every app made for the device, also those of failed lookups, so that the ones still
    // held elsewhere forget the device when it goes.
    std::vector<std::weak_ptr<TAppleAppBundle>> FAllApps;
};

// One app of a device with its attributes and its document service. The app does not keep
// its device alive: once the device object is gone, its file operations fail as a service
// that cannot be started.
class TAppleAppBundle : public IAppleAppBundle
{
public:
    // Infos: the app's attribute dictionary; Root keeps the node it points into alive.
    TAppleAppBundle(const QString &BundleID, std::unique_ptr<TAppleDictionary> Infos,
        std::shared_ptr<void> Root, const std::shared_ptr<TAppleDevice> &Device);
    ~TAppleAppBundle() override;

    std::uint64_t Reference() const override { return FRef; }
    std::shared_ptr<IApplePathInfo> PathInfo(const QString &Path) override;
    bool PathExists(const QString &Path) override;
    QStringList PathChilds(std::uint8_t Kind, const QString &Path, bool IncludeHidden) override;
    void CreateDirectory(const QString &Path) override;
    void RenamePath(const QString &OldPath, const QString &NewPath) override;
    void MovePath(const QString &OldPath, const QString &NewPath) { RenamePath(OldPath, NewPath); }
    void RemovePath(const QString &Path) override;
    bool CopyFromDeviceToComputer(const QString &FullSrcPath, const QString &FullDesPath) override;
    bool CopyFromComputerToDevice(const QString &FullSrcPath, const QString &FullDesPath) override;
    bool FileFromDeviceToComputer(const QString &FullSrcPath, QIODevice &DesStream) override;
    bool FileFromComputerToDevice(const QString &FullDesPath, QIODevice &SrcStream) override;
    std::shared_ptr<IAppleDevice> Device() const override { return FDevice.lock(); }
    TSyncVersion Version() const override { return FVersion; }
    bool IsAppTypeUser() const override { return FIsAppTypeUser; }
    bool FileSharingEnabled() const override { return FFileSharingEnabled; }
    QString ApplicationType() const override { return FApplicationType; }
    QString DisplayName() const override { return FDisplayName; }
    QString DisplayVersion() const override { return FDisplayVersion; }
    QString IconPath() const override { return FIconPath; }
    QString AppPath() const override { return FAppPath; }
    QString Path() const override { return FPath; }
    QString BundleName() const override { return FBundleName; }
    QString BundleVersion() const override { return FBundleVersion; }
    QString BundleID() const override { return FBundleID; }

    TAppleDictionary *Entitlements() const { return FEntitlements; }
    // The device is gone: the service forgets its handles.
    void DetachService() { FService->Detach(); }

private:
    // The service, with the device kept alive while the caller uses it; raises
    // EAppleException::CreateService when the device is gone.
    std::pair<std::shared_ptr<TAppleDevice>, TAppleService *> service(
        TAppleFunction Function) const;

    std::uint64_t FRef;
    TSyncVersion FVersion;
    std::weak_ptr<TAppleDevice> FDevice;
    std::unique_ptr<TAppleService> FService;
    QString FBundleID;
    QString FBundleName;
    QString FDisplayName;
    QString FBundleVersion;
    QString FDisplayVersion;
    QString FIconPath;
    QString FAppPath;
    QString FPath;
    QString FApplicationType;
    bool FIsAppTypeUser = false;
    bool FFileSharingEnabled = false;
    TAppleDictionary *FEntitlements = nullptr;
    std::shared_ptr<void> FRoot;
    std::unique_ptr<TAppleDictionary> FInfos;
};

} // namespace synchronisation::apple::direct
