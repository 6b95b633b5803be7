#pragma once

#include <QByteArray>
#include <QString>

#include <plist/plist.h>

#include <cstdint>
#include <functional>
#include <memory>

// The calls the direct Apple access makes into the device library, with the library's result
// codes: 0 is success; the file calls answer the file service's own codes (8 a path that is
// not there, 10 access denied); every other failure arrives as a code that is neither of
// those. Handles are numbers that the library hands out and takes back; 0 is none. The
// library on the system implements it (AppleMobileDeviceLib.h), a test an in-memory device.
namespace synchronisation::apple::direct {

using TAppleHandle = std::uint64_t;

// What a notification says about a device. DeviceID identifies the attachment: a
// notification of removal carries the DeviceID of the attachment it ends.
struct TAppleDeviceRecord
{
    std::uint32_t DeviceID = 0;
    std::uint32_t ProductID = 0;
    // The device's identifier; empty when the library gave none.
    QByteArray Serial;
};

// Message codes of a notification: 1 attached, anything else a removal (2).
inline constexpr std::int32_t AppleMessageConnected = 1;
inline constexpr std::int32_t AppleMessageDisconnected = 2;

struct TAppleNotification
{
    TAppleDeviceRecord Device;
    std::int32_t Message = 0;
};

// Runs on the library's own thread.
using TAppleNotificationCallback = std::function<void(const TAppleNotification &Notification)>;

// File-open modes of the file service.
inline constexpr std::int32_t AppleFileModeRead = 1; // read only; never creates
inline constexpr std::int32_t AppleFileModeWrite = 3; // write only, created or truncated

// Result codes the direct access looks at.
inline constexpr std::int32_t AppleResultSuccess = 0;
inline constexpr std::int32_t AppleResultInvalidArgument = 7;
inline constexpr std::int32_t AppleResultNotFound = 8;
inline constexpr std::int32_t AppleResultPermission = 10;

class IMobileDeviceApi
{
public:
    virtual ~IMobileDeviceApi() = default;

    // Device notifications: the callback runs on the library's thread for every attach and
    // removal until Unsubscribe, which returns only when no callback runs any more.
    virtual std::int32_t NotificationSubscribe(
        TAppleNotificationCallback Callback, TAppleHandle &Subscription)
        = 0;
    virtual std::int32_t NotificationUnsubscribe(TAppleHandle Subscription) = 0;

    // The device's control connection; DeviceIsPaired answers 1 for a device paired with
    // this computer.
    virtual std::int32_t DeviceConnect(const TAppleDeviceRecord &Device) = 0;
    virtual std::int32_t DeviceIsPaired(const TAppleDeviceRecord &Device) = 0;
    virtual std::int32_t DeviceValidatePairing(const TAppleDeviceRecord &Device) = 0;
    virtual std::int32_t DeviceStartSession(const TAppleDeviceRecord &Device) = 0;
    virtual std::int32_t DeviceStopSession(const TAppleDeviceRecord &Device) = 0;
    // Also ends every service and connection opened on the device.
    virtual std::int32_t DeviceDisconnect(const TAppleDeviceRecord &Device) = 0;
    // A device value as a new node the caller frees, or none.
    virtual plist_t DeviceCopyValue(const TAppleDeviceRecord &Device, const QString &Key) = 0;
    // The installed apps: a new dictionary from bundle ID to the app's attributes, which the
    // caller frees.
    virtual std::int32_t DeviceLookupApplications(const TAppleDeviceRecord &Device, plist_t &Result)
        = 0;
    // A named service; AFCConnectionOpen opens the file service's connection over it.
    virtual std::int32_t DeviceStartService(
        const TAppleDeviceRecord &Device, const QString &Name, TAppleHandle &Service)
        = 0;
    virtual std::int32_t AFCConnectionOpen(TAppleHandle Service, TAppleHandle &Connection) = 0;
    // An app's document area: Options holds the "Command"; the handle written is itself a
    // file connection.
    virtual std::int32_t DeviceCreateHouseArrestService(const TAppleDeviceRecord &Device,
        const QString &BundleID, plist_t Options, TAppleHandle &Connection)
        = 0;
    virtual std::int32_t AFCConnectionClose(TAppleHandle Connection) = 0;

    // File information as key and value texts; a null key or value ends the pairs, as does a
    // non-zero result.
    virtual std::int32_t AFCFileInfoOpen(
        TAppleHandle Connection, const QByteArray &Path, TAppleHandle &Info)
        = 0;
    virtual std::int32_t AFCKeyValueRead(TAppleHandle Info, QByteArray &Key, QByteArray &Value) = 0;
    virtual std::int32_t AFCKeyValueClose(TAppleHandle Info) = 0;
    // A folder's names; a null name ends them, as does a non-zero result.
    virtual std::int32_t AFCDirectoryOpen(
        TAppleHandle Connection, const QByteArray &Path, TAppleHandle &Directory)
        = 0;
    virtual std::int32_t AFCDirectoryRead(
        TAppleHandle Connection, TAppleHandle Directory, QByteArray &Name)
        = 0;
    virtual std::int32_t AFCDirectoryClose(TAppleHandle Connection, TAppleHandle Directory) = 0;
    virtual std::int32_t AFCDirectoryCreate(TAppleHandle Connection, const QByteArray &Path) = 0;
    virtual std::int32_t AFCRenamePath(
        TAppleHandle Connection, const QByteArray &OldPath, const QByteArray &NewPath)
        = 0;
    virtual std::int32_t AFCRemovePath(TAppleHandle Connection, const QByteArray &Path) = 0;
    virtual std::int32_t AFCFileRefOpen(
        TAppleHandle Connection, const QByteArray &Path, std::int32_t Mode, TAppleHandle &File)
        = 0;
    // Length: the bytes asked for on entry, the bytes read on return (0 at the end).
    virtual std::int32_t AFCFileRefRead(
        TAppleHandle Connection, TAppleHandle File, char *Buffer, std::uint32_t &Length)
        = 0;
    // 0 only when all Length bytes were written.
    virtual std::int32_t AFCFileRefWrite(
        TAppleHandle Connection, TAppleHandle File, const char *Buffer, std::uint32_t Length)
        = 0;
    virtual std::int32_t AFCFileRefClose(TAppleHandle Connection, TAppleHandle File) = 0;
};

} // namespace synchronisation::apple::direct
