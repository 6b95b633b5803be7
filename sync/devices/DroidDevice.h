#pragma once

#include "platform/rtl/DateTime.h"
#include "sync/devices/DroidPortable.h"

#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::rtl {
class TStream;
}

// Android devices and drives: the objects of a portable device as path items, the device
// with its storages and app folders, and the app bundle that a device storage works on.
namespace synchronisation {

class TDroidDevice;
class IDroidDevice;
class IDroidAppBundle;
struct TDroidPathItem;

using TDroidPathList = std::vector<TDroidPathItem>;
using TDroidDisconnectEvent = std::function<void(const std::shared_ptr<IDroidDevice> &Device)>;

// Child kinds of a listing: files only, folders only, or both (any other value).
inline constexpr std::uint8_t DroidKindFiles = 1;
inline constexpr std::uint8_t DroidKindFolders = 2;
inline constexpr std::uint8_t DroidKindAll = 3;

// One object of a device, as plain values. FDevice is not owned: whoever holds an item also
// holds the device's interface.
struct TDroidPathItem
{
    TDroidDevice *FDevice = nullptr;
    bool FIsDirectory = false;
    platform::rtl::TDateTime FCreateTime = 0;
    platform::rtl::TDateTime FChangeTime = 0;
    QString FParentID;
    bool FExists = false;
    std::int64_t FSize = 0;
    QString FPath;
    QString FName;
    QString FFile;
    QString FID;

    // FFile, or FName when FFile is empty: the name every comparison uses.
    QString FileName() const { return FFile.isEmpty() ? FName : FFile; }
    // Clears everything but FDevice and FParentID.
    void Clear();

    bool FindItem(const QString &Name, TDroidPathItem &PathItem) const;
    bool OpenPath(const QString &Path, TDroidPathItem &PathItem) const;
    // The children, or none when this item does not exist or the device cannot list them.
    std::optional<TDroidPathList> List(std::uint8_t Kinds) const;
    bool CreatePath(const QString &Path, TDroidPathItem &PathItem) const;
    TDroidPathItem GetParent() const;
    bool Delete();
    bool Rename(const QString &NewName) const;
};

class IDroidAppBundle
{
public:
    virtual ~IDroidAppBundle() = default;
    virtual TDroidPathItem PathInfo(const QString &Path) = 0;
    virtual bool PathExists(const QString &Path) = 0;
    virtual std::optional<TDroidPathList> PathChilds(
        const QString &Path, std::uint8_t Kinds, std::uint8_t Recursive = 0)
        = 0;
    virtual bool PathCreate(const QString &Path, TDroidPathItem &PathItem) = 0;
    virtual bool CreateDirectory(const QString &Path) = 0;
    virtual bool FileFromDeviceToComputer(
        const TDroidPathItem &Src, platform::rtl::TStream &DesStream)
        = 0;
    virtual bool FileFromComputerToDevice(const TDroidPathItem &ParentPath, const QString &FileName,
        platform::rtl::TStream &SrcStream, bool Force)
        = 0;
    virtual std::shared_ptr<IDroidDevice> Device() = 0;
    virtual QString BundleID() = 0;
};

class IDroidDevice
{
public:
    virtual ~IDroidDevice() = default;
    virtual QString DeviceID() = 0;
    virtual QString DisplayID() = 0;
    virtual QString DisplayName() = 0;
    virtual bool IsConnected() = 0;
    virtual bool IsReady() = 0;
    virtual bool IsDrive() = 0;
    virtual void DoDisconnect(bool FireEvent) = 0;
    virtual void SetDisconnectEventHandler(TDroidDisconnectEvent Handler) = 0;
    virtual TDroidDisconnectEvent GetDisconnectEventHandler() = 0;
    virtual bool GetAppBundle(const QString &BundleID, std::shared_ptr<IDroidAppBundle> &Bundle)
        = 0;
    virtual TDroidPathItem PathInfo(const QString &Path) = 0;
    virtual bool PathExists(const QString &Path) = 0;
    virtual std::optional<TDroidPathList> PathChilds(
        const QString &Path, std::uint8_t Kinds, std::uint8_t Recursive = 0)
        = 0;
    virtual std::shared_ptr<void> GetTag() = 0;
    virtual void SetTag(std::shared_ptr<void> Tag) = 0;
};

// Most children one listing takes; a folder with more gives no list (a hostile device could
// otherwise fill memory). 0 restores the default.
void SetDroidListLimit(std::int64_t Limit);
std::int64_t DroidListLimit();

// A device of the manager's list. The constructor opens it and never fails: any error leaves
// a device that is not connected. Made through Create, which the media events need.
class TDroidDevice : public IDroidDevice, public std::enable_shared_from_this<TDroidDevice>
{
public:
    static std::shared_ptr<TDroidDevice> Create(IDroidDeviceManager &Manager,
        const QString &DeviceID, const QRegularExpression &DisplayIDPattern);
    ~TDroidDevice() override;

    QString DeviceID() override { return FDeviceID; }
    QString DisplayID() override { return FDisplayID; }
    QString DisplayName() override { return FDisplayName; }
    bool IsConnected() override { return FConnected; }
    bool IsReady() override { return FIsReady; }
    bool IsDrive() override { return FIsDrive; }
    void DoDisconnect(bool FireEvent) override;
    void SetDisconnectEventHandler(TDroidDisconnectEvent Handler) override;
    TDroidDisconnectEvent GetDisconnectEventHandler() override;
    bool GetAppBundle(const QString &BundleID, std::shared_ptr<IDroidAppBundle> &Bundle) override;
    TDroidPathItem PathInfo(const QString &Path) override;
    bool PathExists(const QString &Path) override { return PathInfo(Path).FExists; }
    std::optional<TDroidPathList> PathChilds(
        const QString &Path, std::uint8_t Kinds, std::uint8_t Recursive = 0) override;
    std::shared_ptr<void> GetTag() override;
    void SetTag(std::shared_ptr<void> Tag) override;

    // A drive's media event, on the backend's thread.
    void OnEvent(TDroidObjectEvent Event);

    // The storages and their "Android\data" folders, as copies.
    TDroidPathList Roots() const;
    TDroidPathList Apps() const;
    const TDroidPathItem &Service() const { return FService; }

    // The operations the path items run on this device.
    IDroidPortable *Portable() const { return FDevice.get(); }
    bool ReadItem(const QString &ObjectID, TDroidPathItem &Item) const;
    std::optional<TDroidPathList> ListItems(const TDroidPathItem &Parent, std::uint8_t Kinds) const;
    bool CreateFolder(
        const TDroidPathItem &Parent, const QString &Name, TDroidPathItem &Item) const;

private:
    TDroidDevice(const QString &DeviceID);
    void Open(IDroidDeviceManager &Manager, const QRegularExpression &DisplayIDPattern);
    void LoadRoots();

    mutable std::mutex FLock; // guards FTag, FRoots, FApps and FOnDisconnect
    std::shared_ptr<void> FTag;
    std::atomic<bool> FConnected = false;
    std::atomic<bool> FIsReady = false;
    bool FIsDrive = false;
    QString FName;
    QString FDisplayName;
    QString FDisplayID;
    std::optional<TDroidPathList> FRoots;
    TDroidPathList FApps;
    TDroidPathItem FService;
    std::shared_ptr<IDroidPortable> FDevice;
    bool FEventCookie = false;
    QString FDeviceID;
    TDroidDisconnectEvent FOnDisconnect;
};

// The app's folder on a device, below which every bundle path lies (in its "files" folder).
class TDroidAppBundle : public IDroidAppBundle
{
public:
    TDroidAppBundle(const QString &BundleID, TDroidPathList Paths, TDroidDevice *Device);

    TDroidPathItem PathInfo(const QString &Path) override;
    bool PathExists(const QString &Path) override { return PathInfo(Path).FExists; }
    std::optional<TDroidPathList> PathChilds(
        const QString &Path, std::uint8_t Kinds, std::uint8_t Recursive = 0) override;
    bool PathCreate(const QString &Path, TDroidPathItem &PathItem) override;
    bool CreateDirectory(const QString &Path) override;
    // False on a failed, short or overlong read: a cut copy never counts as complete.
    bool FileFromDeviceToComputer(
        const TDroidPathItem &Src, platform::rtl::TStream &DesStream) override;
    // Writes the bytes from SrcStream's position to its end.
    bool FileFromComputerToDevice(const TDroidPathItem &ParentPath, const QString &FileName,
        platform::rtl::TStream &SrcStream, bool Force) override;
    std::shared_ptr<IDroidDevice> Device() override;
    QString BundleID() override { return FBundleID; }

    const TDroidPathItem &WorkPath() const { return FWorkPath; }
    const TDroidPathList &Paths() const { return FPaths; }

private:
    TDroidDevice *FDevice;
    QString FBundleID;
    TDroidPathItem FWorkPath;
    TDroidPathList FPaths;
};

} // namespace synchronisation
