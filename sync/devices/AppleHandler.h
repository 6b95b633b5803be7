#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "sync/utils/SyncVersion.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// How the library sees an Apple device: a connected device, one app on it and the file
// information of one path, the connection events, the error of every device operation and
// the abstract handler that reports devices coming and going. The unit functions below make,
// activate and free the one handler of the process; devices, apps and path infos are shared
// objects whose last holder frees them.
namespace synchronisation {

// The operation that failed, as EAppleException reports it.
enum TAppleFunction : std::uint8_t {
    afUnknown = 0,
    afPathInfo = 1,
    afPathExists = 2,
    afPathChilds = 3,
    afRemovePath = 4,
    afRenamePath = 5,
    afCreateDirectory = 6
};

// The device texts of IAppleDevice::GetInfo.
enum TAppleDeviceInfoTyp : std::uint8_t {
    appleDeviceName = 0,
    appleDeviceClass = 1,
    appleProductType = 2,
    appleProductVersion = 3,
    appleDeviceID = 4,
    appleRefID = 5
};

// States of a connection event.
inline constexpr std::uint8_t AppleDeviceConnected = 0;
inline constexpr std::uint8_t AppleDeviceDisconnected = 2;

class IAppleDevice;
class IAppleAppBundle;

using TSyncAppleDeviceEvent
    = std::function<void(const std::shared_ptr<IAppleDevice> &Device, std::uint8_t State)>;
using TSyncAppleDisconnectEvent = std::function<void(const std::shared_ptr<IAppleDevice> &Device)>;

// The file information of one path, fixed when it was fetched. Times are UTC.
class IApplePathInfo
{
public:
    virtual ~IApplePathInfo() = default;
    // The path; a folder's path ends with "/".
    virtual QString FullPath() const = 0;
    virtual platform::rtl::TDateTime ChangeTime() const = 0;
    virtual platform::rtl::TDateTime CreateTime() const = 0;
    virtual std::int64_t Blocks() const = 0;
    virtual std::int64_t Size() const = 0;
    virtual bool IsDirectory() const = 0;
    virtual bool IsFile() const = 0;
    virtual bool Exists() const = 0;
};

// One app on a device. Paths are absolute paths in the app's own file area
// ("/Documents/AppData.db3"); local paths are files of this computer.
class IAppleAppBundle
{
public:
    virtual ~IAppleAppBundle() = default;
    virtual std::uint64_t Reference() const = 0;
    virtual std::shared_ptr<IApplePathInfo> PathInfo(const QString &Path) = 0;
    virtual bool PathExists(const QString &Path) = 0;
    virtual QStringList PathChilds(std::uint8_t Kind, const QString &Path, bool IncludeHidden) = 0;
    virtual void CreateDirectory(const QString &Path) = 0;
    virtual void RenamePath(const QString &OldPath, const QString &NewPath) = 0;
    virtual void RemovePath(const QString &Path) = 0;
    virtual bool CopyFromDeviceToComputer(const QString &FullSrcPath, const QString &FullDesPath)
        = 0;
    virtual bool CopyFromComputerToDevice(const QString &FullSrcPath, const QString &FullDesPath)
        = 0;
    // Stream transfers use the connection of the last other operation on the app; true only
    // when the whole file went through.
    virtual bool FileFromDeviceToComputer(const QString &FullSrcPath, QIODevice &DesStream) = 0;
    virtual bool FileFromComputerToDevice(const QString &FullDesPath, QIODevice &SrcStream) = 0;
    // The device that holds the app; none once the device object is gone.
    virtual std::shared_ptr<IAppleDevice> Device() const = 0;
    virtual TSyncVersion Version() const = 0;
    virtual bool IsAppTypeUser() const = 0;
    virtual bool FileSharingEnabled() const = 0;
    virtual QString ApplicationType() const = 0;
    virtual QString DisplayName() const = 0;
    virtual QString DisplayVersion() const = 0;
    virtual QString IconPath() const = 0;
    virtual QString AppPath() const = 0;
    virtual QString Path() const = 0;
    virtual QString BundleName() const = 0;
    virtual QString BundleVersion() const = 0;
    virtual QString BundleID() const = 0;
};

// One connected device.
class IAppleDevice
{
public:
    virtual ~IAppleDevice() = default;
    virtual std::uint64_t Reference() const = 0;
    virtual QString DeviceID() const = 0;
    virtual void SetDisconnectEventHandler(TSyncAppleDisconnectEvent Handler) = 0;
    virtual TSyncAppleDisconnectEvent GetDisconnectEventHandler() const = 0;
    virtual QString GetInfo(TAppleDeviceInfoTyp Info) = 0;
    // The app with exactly that bundle ID (case-sensitive), or none.
    virtual std::shared_ptr<IAppleAppBundle> GetAppBundle(const QString &BundleID) = 0;
    virtual QStringList GetAppBundleIDs() = 0;
    virtual std::int32_t GetAppBundleCount() = 0;
    // Paths in the device's general file area.
    virtual std::shared_ptr<IApplePathInfo> PathInfo(const QString &Path) = 0;
    virtual bool PathExists(const QString &Path) = 0;
    virtual QStringList PathChilds(std::uint8_t Kind, const QString &Path, bool IncludeHidden) = 0;
    // The caller's object kept with the device; the device does not own it.
    virtual std::shared_ptr<void> GetTag() const = 0;
    virtual void SetTag(const std::shared_ptr<void> &Value) = 0;
    // The device's apps in the order of its app table.
    virtual std::vector<std::shared_ptr<IAppleAppBundle>> GetEnumerator() = 0;
};

// The error of every device, app and path operation; its message is the result text.
class EAppleException : public platform::rtl::Exception
{
public:
    EAppleException(std::int32_t ResultCode, TAppleFunction AFunction, const QString &AArgument);
    // A service that could not be started (-1001), the service name as argument.
    static EAppleException CreateService(TAppleFunction AFunction, const QString &ServiceName);
    // A failed operation of the helper program (-1000).
    static EAppleException CreateHelper(const QString &ExMessage);

    TAppleFunction FailedFunction() const { return FFunction; }
    const QString &FailedArgument() const { return FArgument; }
    std::int32_t ResultCode() const { return FResultCode; }
    QString ResultText() const;

private:
    TAppleFunction FFunction;
    QString FArgument;
    std::int32_t FResultCode;
};

// The result text of a code; Argument completes the texts of -1000 and -1001.
QString AppleResultText(std::int32_t ResultCode, const QString &Argument);

// Finds devices and reports their arrival (state 0) and removal (state 2). Subclasses call
// DoConnectionChanged on every change; the connection event may run on another thread than
// the one that set it.
class TAppleHandler
{
public:
    // A function missing in one of the device libraries.
    class EitFunctionFail : public platform::rtl::Exception
    {
    public:
        using platform::rtl::Exception::Exception;
    };

    TAppleHandler() = default;
    virtual ~TAppleHandler();
    TAppleHandler(const TAppleHandler &) = delete;
    TAppleHandler &operator=(const TAppleHandler &) = delete;

    // Switches device reporting on or off; nothing when Value is the current state.
    virtual void SetActive(bool Value) = 0;
    // The device at Index, 0 to DeviceCount - 1; none outside.
    virtual std::shared_ptr<IAppleDevice> GetDevice(std::int32_t Index) = 0;
    virtual std::int32_t GetDeviceCount() = 0;

    TSyncAppleDeviceEvent OnConnection() const;
    void SetOnConnection(TSyncAppleDeviceEvent Event);
    bool IsReady() const { return FReady; }
    bool IsActive() const { return FActive; }
    void Activate() { SetActive(true); }
    void Deactivate() { SetActive(false); }
    std::uintptr_t FormHandle() const { return FFormHandle; }
    void SetFormHandle(std::uintptr_t Value) { FFormHandle = Value; }

    // With State 2 the device's own disconnect handler runs first; then the connection event.
    void DoConnectionChanged(const std::shared_ptr<IAppleDevice> &Device, std::uint8_t State);

protected:
    mutable std::mutex FEventLock;
    TSyncAppleDeviceEvent FOnConnection;
    std::atomic<bool> FReady = false;
    std::atomic<bool> FActive = false;
    std::uintptr_t FFormHandle = 0;
};

// Which handler a process makes: the helper program's link only in a 32-bit build that has
// the helper beside it; else the direct kind, whose libraries are linked in.
enum class TAppleHandlerKind { None, Direct, Helper };
TAppleHandlerKind AppleHandlerKindFor(bool Is32Bit, bool HelperFilePresent);

// The makers CreateAppleHandler uses for each kind: without one the direct kind runs on the
// system's device library and the helper kind on the helper link to Pomlink. The direct kind's
// maker is installed by the direct unit.
using TAppleHandlerMaker = std::function<std::unique_ptr<TAppleHandler>()>;
void SetAppleHandlerMaker(TAppleHandlerKind Kind, TAppleHandlerMaker Maker);

// The unit functions through which the window reaches the one handler (main thread).
void CreateAppleHandler();
void FreeAppleHandler();
bool ActivateAppleHandler(TSyncAppleDeviceEvent Event, std::uintptr_t FormHandle);
void DeactivateAppleHandler(bool Notify);
bool IsAppleHandlerActive();
// The store edition of the vendor's device software does not exist on this platform.
bool HasStoreITunes();
// The one handler, or none.
TAppleHandler *AppleHandler();
// Reference numbers of devices and apps: 1, 2, 3, ... within the process.
std::uint64_t NextAppleReference();

} // namespace synchronisation
