#pragma once

#include "platform/rtl/DateTime.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// What the Android device unit needs of a portable device: a tree of objects under one top
// object, each with a few properties, read and written as streams. Three backends give it:
// phones over libmtp, removable drives over their mounted volume, and the in-memory fake of
// the tests. Everything a backend hands out is outside data: names may hold anything, sizes
// may lie, listings may loop.
namespace synchronisation {

enum class TDroidContentType { Other, File, Folder, FunctionalObject };

// The properties of one object. A property the device does not give is empty.
struct TDroidObjectValues
{
    std::optional<QString> OriginalFileName;
    std::optional<QString> Name;
    std::optional<QString> ParentID;
    std::optional<TDroidContentType> ContentType;
    std::optional<platform::rtl::TDateTime> Created;
    std::optional<platform::rtl::TDateTime> Modified;
    std::optional<std::int64_t> Size;
};

// The content of one object, read front to back.
class IDroidReadStream
{
public:
    virtual ~IDroidReadStream() = default;
    // Up to Count bytes; 0 at the end, -1 when the device fails.
    virtual std::int64_t Read(void *Buffer, std::int64_t Count) = 0;
};

// The content of a new object. The object exists on the device only once Commit succeeded.
class IDroidWriteStream
{
public:
    virtual ~IDroidWriteStream() = default;
    virtual bool Write(const void *Buffer, std::int64_t Count) = 0;
    virtual bool Commit() = 0;
};

enum class TDroidObjectEvent { ObjectAdded, ObjectRemoved, Other };

// One opened device. The top object has the empty parent ID. Calls come from one thread at a
// time; only the event callback arrives on a thread of the backend.
class IDroidPortable
{
public:
    virtual ~IDroidPortable() = default;
    virtual void Close() = 0;
    // The children's IDs in the device's order; empty when the device cannot list.
    virtual std::optional<QStringList> EnumObjects(const QString &ParentID) = 0;
    // Empty when the device gives no values for the object.
    virtual std::optional<TDroidObjectValues> ReadValues(const QString &ObjectID) = 0;
    // The new folder's ID, or empty.
    virtual std::optional<QString> CreateFolder(const QString &ParentID, const QString &Name) = 0;
    // A stream for a new file of Size bytes, or nullptr.
    virtual std::unique_ptr<IDroidWriteStream> CreateObject(
        const QString &ParentID, const QString &FileName, const QString &Name, std::uint64_t Size)
        = 0;
    virtual bool Delete(const QString &ObjectID, bool Recursive) = 0;
    // Sets the object's original file name.
    virtual bool Rename(const QString &ObjectID, const QString &NewName) = 0;
    virtual std::unique_ptr<IDroidReadStream> OpenRead(const QString &ObjectID) = 0;
    // Drives: whether the volume can be read now (a phone is always ready).
    virtual bool IsVolumeReady() { return true; }
    // Drives: media events on the backend's thread until Unadvise returns.
    virtual void Advise(std::function<void(TDroidObjectEvent)> Callback) { (void)Callback; }
    virtual void Unadvise() { }
};

// The devices the system offers now.
class IDroidDeviceManager
{
public:
    virtual ~IDroidDeviceManager() = default;
    // Refreshes and lists the device IDs; empty when the listing fails.
    virtual std::optional<QStringList> GetDevices() = 0;
    virtual QString FriendlyName(const QString &DeviceID) = 0;
    // The device is a removable drive with a root of its own.
    virtual bool IsDrive(const QString &DeviceID) = 0;
    // The opened device, or nullptr when it cannot be opened.
    virtual std::shared_ptr<IDroidPortable> Open(const QString &DeviceID) = 0;
};

// Tells that devices arrived or went. Register runs OnChange on a thread of the source for
// every arrival and removal until Unregister returns; false when no notices can be had.
class IDroidDeviceNotices
{
public:
    virtual ~IDroidDeviceNotices() = default;
    virtual bool Register(std::function<void(bool Arrival)> OnChange) = 0;
    virtual void Unregister() = 0;
};

} // namespace synchronisation
