#pragma once

#include "sync/devices/AppleMobileDeviceApi.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// An Apple device library in memory for tests: phones with values, apps and file areas (the
// device's own and one per app) made of folders, files and links; notifications delivered
// from a thread of its own; scripted failures of any call; short reads and failing writes.
// File opens follow the file service's modes: 1 reads only, 2 creates a missing file, 3
// creates or truncates.
namespace testsupport {

using synchronisation::apple::direct::IMobileDeviceApi;
using synchronisation::apple::direct::TAppleDeviceRecord;
using synchronisation::apple::direct::TAppleHandle;
using synchronisation::apple::direct::TAppleNotification;
using synchronisation::apple::direct::TAppleNotificationCallback;

// One file area: paths are absolute ("/Documents/a.db3"); a link's target is absolute in the
// area or relative to the link's folder.
class FakeAppleArea
{
public:
    struct Node
    {
        enum Kind { File, Folder, Link } Type = Folder;
        QByteArray Data;
        QString Target;
        std::map<QString, std::shared_ptr<Node>> Children;
        // Names listed in the folder without a node behind them.
        std::vector<QByteArray> RawNames;
        // Pairs reported for the path instead of its own.
        bool HasInfoPairs = false;
        std::vector<std::pair<QByteArray, QByteArray>> InfoPairs;
        std::int64_t ModifiedNs = 1700000000LL * 1000000000LL;
    };

    FakeAppleArea();
    // Parents are made as needed.
    void AddFolder(const QString &Path);
    void AddFile(const QString &Path, const QByteArray &Data);
    void AddLink(const QString &Path, const QString &Target);
    void AddRawName(const QString &Folder, const QByteArray &Name);
    void SetInfoPairs(const QString &Path, std::vector<std::pair<QByteArray, QByteArray>> Pairs);
    // Without following a last link; none when the path is not there.
    std::shared_ptr<Node> Find(const QString &Path) const;
    // Following links; none when the path or a link's target is not there.
    std::shared_ptr<Node> Resolve(const QString &Path) const;
    bool Exists(const QString &Path) const { return Find(Path) != nullptr; }
    QByteArray FileData(const QString &Path) const;
    // The path's parent folder (links followed) and its last name.
    std::pair<std::shared_ptr<Node>, QString> Parent(const QString &Path) const;

private:
    std::shared_ptr<Node> walk(const QString &Path, bool FollowLast, int Depth) const;
    std::shared_ptr<Node> make(const QString &Path, Node::Kind Type);

    std::shared_ptr<Node> FRoot;
};

class FakeAppleDevice
{
public:
    FakeAppleDevice(std::uint32_t DeviceID, std::uint32_t ProductID, const QByteArray &Serial);
    ~FakeAppleDevice();

    TAppleDeviceRecord Record() const { return FRecord; }
    void SetValue(const QString &Key, const QString &Value) { FValues[Key] = Value; }
    // An app with its document area; attributes beyond these through SetAppAttributes.
    FakeAppleArea &AddApp(const QString &BundleID,
        const QString &ApplicationType = QStringLiteral("User"),
        const QString &DisplayVersion = QString(), const QString &AppPath = QString());
    // Replaces the app's attribute dictionary; the device takes the node.
    void SetAppAttributes(const QString &BundleID, plist_t Attributes);
    // The device's own area (empty container) or an app's.
    FakeAppleArea &Area(const QString &Container = QString());

    bool Paired = true;

private:
    friend class FakeMobileDevice;
    struct App
    {
        plist_t Attributes = nullptr;
        FakeAppleArea Documents;
    };

    TAppleDeviceRecord FRecord;
    std::map<QString, QString> FValues;
    std::vector<std::pair<QString, App>> FApps;
    FakeAppleArea FArea;
    bool FConnected = false;
};

// The calls of the library, for scripted failures and counts.
enum class FakeAppleCall {
    Subscribe,
    Unsubscribe,
    Connect,
    IsPaired,
    ValidatePairing,
    StartSession,
    StopSession,
    Disconnect,
    CopyValue,
    LookupApplications,
    StartService,
    ConnectionOpen,
    HouseArrest,
    ConnectionClose,
    FileInfoOpen,
    DirectoryOpen,
    DirectoryCreate,
    Rename,
    Remove,
    FileOpen,
    FileRead,
    FileWrite,
    FileClose
};

class FakeMobileDevice : public IMobileDeviceApi
{
public:
    FakeMobileDevice() = default;
    ~FakeMobileDevice() override;

    std::shared_ptr<FakeAppleDevice> AddDevice(
        std::uint32_t DeviceID, std::uint32_t ProductID, const QByteArray &Serial);
    // Notifications, delivered in order from the library's thread once subscribed.
    void Attach(const std::shared_ptr<FakeAppleDevice> &Device);
    void Detach(const std::shared_ptr<FakeAppleDevice> &Device);
    void Notify(const TAppleNotification &Notification);
    // Returns once every queued notification was delivered.
    void WaitIdle();

    // The call gives Code the next Times times (-1: always), only for paths that contain
    // PathPart when one is given.
    void FailCall(
        FakeAppleCall Call, std::int32_t Code, int Times = 1, const QByteArray &PathPart = {});
    // Reads hand out at most this many bytes at a time.
    void SetReadChunk(std::uint32_t Bytes) { FReadChunk = Bytes; }
    // Reads fail with Code once this many bytes of one file were read; writes likewise.
    void FailReadAfter(std::int64_t Bytes, std::int32_t Code);
    void FailWriteAfter(std::int64_t Bytes, std::int32_t Code);

    int Count(FakeAppleCall Call) const;
    // The modes of every file open, in order, with their paths.
    std::vector<std::pair<QByteArray, std::int32_t>> Opens() const;
    // Infos, folders, files and connections not closed yet.
    int OpenHandles() const;

    std::int32_t NotificationSubscribe(
        TAppleNotificationCallback Callback, TAppleHandle &Subscription) override;
    std::int32_t NotificationUnsubscribe(TAppleHandle Subscription) override;
    std::int32_t DeviceConnect(const TAppleDeviceRecord &Device) override;
    std::int32_t DeviceIsPaired(const TAppleDeviceRecord &Device) override;
    std::int32_t DeviceValidatePairing(const TAppleDeviceRecord &Device) override;
    std::int32_t DeviceStartSession(const TAppleDeviceRecord &Device) override;
    std::int32_t DeviceStopSession(const TAppleDeviceRecord &Device) override;
    std::int32_t DeviceDisconnect(const TAppleDeviceRecord &Device) override;
    plist_t DeviceCopyValue(const TAppleDeviceRecord &Device, const QString &Key) override;
    std::int32_t DeviceLookupApplications(
        const TAppleDeviceRecord &Device, plist_t &Result) override;
    std::int32_t DeviceStartService(
        const TAppleDeviceRecord &Device, const QString &Name, TAppleHandle &Service) override;
    std::int32_t AFCConnectionOpen(TAppleHandle Service, TAppleHandle &Connection) override;
    std::int32_t DeviceCreateHouseArrestService(const TAppleDeviceRecord &Device,
        const QString &BundleID, plist_t Options, TAppleHandle &Connection) override;
    std::int32_t AFCConnectionClose(TAppleHandle Connection) override;
    std::int32_t AFCFileInfoOpen(
        TAppleHandle Connection, const QByteArray &Path, TAppleHandle &Info) override;
    std::int32_t AFCKeyValueRead(TAppleHandle Info, QByteArray &Key, QByteArray &Value) override;
    std::int32_t AFCKeyValueClose(TAppleHandle Info) override;
    std::int32_t AFCDirectoryOpen(
        TAppleHandle Connection, const QByteArray &Path, TAppleHandle &Directory) override;
    std::int32_t AFCDirectoryRead(
        TAppleHandle Connection, TAppleHandle Directory, QByteArray &Name) override;
    std::int32_t AFCDirectoryClose(TAppleHandle Connection, TAppleHandle Directory) override;
    std::int32_t AFCDirectoryCreate(TAppleHandle Connection, const QByteArray &Path) override;
    std::int32_t AFCRenamePath(
        TAppleHandle Connection, const QByteArray &OldPath, const QByteArray &NewPath) override;
    std::int32_t AFCRemovePath(TAppleHandle Connection, const QByteArray &Path) override;
    std::int32_t AFCFileRefOpen(TAppleHandle Connection, const QByteArray &Path, std::int32_t Mode,
        TAppleHandle &File) override;
    std::int32_t AFCFileRefRead(
        TAppleHandle Connection, TAppleHandle File, char *Buffer, std::uint32_t &Length) override;
    std::int32_t AFCFileRefWrite(TAppleHandle Connection, TAppleHandle File, const char *Buffer,
        std::uint32_t Length) override;
    std::int32_t AFCFileRefClose(TAppleHandle Connection, TAppleHandle File) override;

private:
    struct Failure
    {
        FakeAppleCall Call;
        std::int32_t Code;
        int Times;
        QByteArray PathPart;
    };
    struct Connection
    {
        std::uint32_t DeviceID = 0;
        FakeAppleArea *Area = nullptr;
    };
    struct OpenFile
    {
        std::shared_ptr<FakeAppleArea::Node> Node;
        std::int64_t Position = 0;
        std::int64_t Done = 0;
        bool Write = false;
    };
    struct Listing
    {
        std::vector<QByteArray> Texts;
        std::size_t Next = 0;
    };

    bool failed(FakeAppleCall Call, std::int32_t &Code, const QByteArray &Path = {});
    FakeAppleDevice *device(std::uint32_t DeviceID) const;
    FakeAppleArea *area(TAppleHandle Connection) const;
    void deliver();

    mutable std::mutex FLock;
    std::vector<std::shared_ptr<FakeAppleDevice>> FDevices;
    std::vector<Failure> FFailures;
    std::map<FakeAppleCall, int> FCounts;
    std::vector<std::pair<QByteArray, std::int32_t>> FOpens;
    std::uint32_t FReadChunk = 0xFFFFFFFF;
    std::int64_t FReadFailAfter = -1;
    std::int32_t FReadFailCode = 0;
    std::int64_t FWriteFailAfter = -1;
    std::int32_t FWriteFailCode = 0;
    TAppleHandle FNext = 1;
    std::map<TAppleHandle, std::pair<std::uint32_t, QString>> FServices;
    std::map<TAppleHandle, Connection> FConnections;
    std::map<TAppleHandle, Listing> FInfos;
    std::map<TAppleHandle, Listing> FDirectories;
    std::map<TAppleHandle, OpenFile> FFiles;

    // Notifications.
    std::condition_variable FQueueChanged;
    std::deque<TAppleNotification> FQueue;
    TAppleNotificationCallback FCallback;
    std::thread FThread;
    bool FStopping = false;
    bool FDelivering = false;
};

} // namespace testsupport
