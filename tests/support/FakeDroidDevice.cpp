/*
 * Keeps a portable device's object tree in memory and plays back the failures a test has scripted.
 * Tree calls such as EnumObjects and Delete log themselves, look up the object and consult
 * failing() before they touch FObjects. File content goes through streams: OpenRead hands out a
 * copy of the bytes, while CreateObject's stream buffers writes and adds the object only on
 * Commit. The manager below lists devices under one mutex and condition variable, so a test can
 * park a GetDevices call running on another thread, change the setup and then release it.
 */
#include "tests/support/FakeDroidDevice.h"

#include <cstring>

namespace testsupport {

using namespace synchronisation;

// Serves a private copy of the content, so changing or deleting the object afterwards does not
// affect an open stream.
class FakeReadStream : public IDroidReadStream
{
public:
    FakeReadStream(QByteArray Data, qint64 FailAfter)
        : FData(std::move(Data))
        , FFailAfter(FailAfter)
    {
    }
    std::int64_t Read(void *Buffer, std::int64_t Count) override
    {
        // The failure is raised only on the read after the limit is reached. With 10 bytes,
        // FailAfter 4 and Count 8, the first read returns 4 and the second -1. A limit above the
        // content size never triggers, because the position stops at the end and reads return 0.
        if (FFailAfter >= 0 && FPos >= FFailAfter)
            return -1;
        qint64 n = std::min<qint64>(Count, FData.size() - FPos);
        if (FFailAfter >= 0)
            n = std::min<qint64>(n, FFailAfter - FPos);
        std::memcpy(Buffer, FData.constData() + FPos, size_t(n));
        FPos += n;
        return n;
    }

private:
    QByteArray FData;
    qint64 FFailAfter;
    qint64 FPos = 0;
};

// Holds a reference to the device, which must outlive the stream. A stream dropped without Commit
// leaves no object behind.
class FakeWriteStream : public IDroidWriteStream
{
public:
    FakeWriteStream(FakeDroidPortable &Device, QString ParentID, TDroidObjectValues Values)
        : FDevice(Device)
        , FParentID(std::move(ParentID))
        , FValues(std::move(Values))
    {
    }
    bool Write(const void *Buffer, std::int64_t Count) override
    {
        FDevice.log(QStringLiteral("Write"), FParentID);
        // The empty ID means that only failures scripted without an ID apply to Write, and
        // likewise to Commit.
        if (FDevice.failing(QStringLiteral("Write"), QString()))
            return false;
        FData.append(static_cast<const char *>(Buffer), Count);
        return true;
    }
    bool Commit() override
    {
        FDevice.log(QStringLiteral("Commit"), FParentID);
        if (FDevice.failing(QStringLiteral("Commit"), QString()))
            return false;
        // The ID is allotted here, not in CreateObject. The object's Size stays the announced one,
        // whatever number of bytes was written.
        const QString id = FDevice.AddObject(FParentID, FValues);
        FDevice.object(id).Data = FData;
        return true;
    }

private:
    FakeDroidPortable &FDevice;
    QString FParentID;
    TDroidObjectValues FValues;
    QByteArray FData;
};

FakeDroidPortable::FakeDroidPortable()
{
    // The root has no parent, and its fixed ID is what EnumObjects returns for an empty ParentID.
    Object device;
    device.Values.Name = QStringLiteral("Phone");
    device.Values.ContentType = TDroidContentType::FunctionalObject;
    FObjects.emplace(QStringLiteral("DEVICE"), device);
}

QString FakeDroidPortable::newID()
{
    // Numbers only go up, so the ID of a deleted object is never handed out again.
    return QStringLiteral("o%1").arg(FNextID++);
}

QString FakeDroidPortable::AddObject(const QString &ParentID, const TDroidObjectValues &Values)
{
    const QString id = newID();
    Object object;
    object.Values = Values;
    object.Values.ParentID = ParentID;
    FObjects[id] = object;
    // Keeps both directions of the tree in step: ParentID in the child, and the child's ID in the
    // parent's list. Delete relies on both.
    FObjects[ParentID].Childs.append(id);
    return id;
}

QString FakeDroidPortable::AddStorage(const QString &Name)
{
    TDroidObjectValues values;
    values.Name = Name;
    values.ContentType = TDroidContentType::FunctionalObject;
    return AddObject(QStringLiteral("DEVICE"), values);
}

QString FakeDroidPortable::AddFolder(const QString &ParentID, const QString &Name)
{
    TDroidObjectValues values;
    values.Name = Name;
    values.OriginalFileName = Name;
    values.ContentType = TDroidContentType::Folder;
    return AddObject(ParentID, values);
}

QString FakeDroidPortable::AddFile(
    const QString &ParentID, const QString &Name, const QByteArray &Data)
{
    TDroidObjectValues values;
    values.Name = Name;
    values.OriginalFileName = Name;
    values.ContentType = TDroidContentType::File;
    values.Size = Data.size();
    values.Created = 45000.25;
    values.Modified = 45001.5;
    const QString id = AddObject(ParentID, values);
    FObjects[id].Data = Data;
    return id;
}

QString FakeDroidPortable::AddPath(const QString &ParentID, const QString &Path)
{
    QString current = ParentID;
    for (const QString &name : Path.split(u'/', Qt::SkipEmptyParts)) {
        // The first child with that name is taken, whatever its type. For "a/b" with "a" present,
        // only "b" is created; an empty path returns ParentID itself.
        const QStringList hits = find(current, name);
        current = hits.isEmpty() ? AddFolder(current, name) : hits.first();
    }
    return current;
}

QStringList FakeDroidPortable::find(const QString &ParentID, const QString &Name) const
{
    QStringList result;
    const auto parent = FObjects.find(ParentID);
    if (parent == FObjects.end())
        return result;
    for (const QString &id : parent->second.Childs) {
        const TDroidObjectValues &v = FObjects.at(id).Values;
        // The original file name wins, and Name counts only where there is none, as for storages.
        // Rename changes the former, so a renamed object is found under its new name only.
        if (v.OriginalFileName.value_or(v.Name.value_or(QString())) == Name)
            result.append(id);
    }
    return result;
}

bool FakeDroidPortable::failing(const QString &Call, const QString &ID) const
{
    // One-shot failures are used up before the lasting ones are consulted, the call-wide key
    // first. After failOnce("Delete") and failOnce("Delete", "o3"), two deletes of o3 fail, each
    // consuming one key. This removal is why FFailOnce is mutable.
    for (const QString &key : { Call + u'|', Call + u'|' + ID }) {
        if (FFailOnce.remove(key))
            return true;
    }
    return FFailing.contains(Call + u'|') || (!ID.isEmpty() && FFailing.contains(Call + u'|' + ID));
}

void FakeDroidPortable::log(const QString &Call, const QString &ID)
{
    std::lock_guard lock(FLogLock);
    FCalls.append(Call + u' ' + ID);
}

QStringList FakeDroidPortable::calls() const
{
    std::lock_guard lock(FLogLock);
    return FCalls;
}

int FakeDroidPortable::callCount(const QString &Call) const
{
    std::lock_guard lock(FLogLock);
    int n = 0;
    // The added space ends the call name, so counting "Create" does not match "CreateFolder"
    // entries.
    for (const QString &c : FCalls)
        n += c.startsWith(Call + u' ') ? 1 : 0;
    return n;
}

std::optional<QStringList> FakeDroidPortable::EnumObjects(const QString &ParentID)
{
    log(QStringLiteral("EnumObjects"), ParentID);
    // Checked before the lookup, so an unknown ID uses up a one-shot failure here. In the calls
    // that look up the object first, a missing object leaves it pending.
    if (failing(QStringLiteral("EnumObjects"), ParentID))
        return std::nullopt;
    if (ParentID.isEmpty())
        return QStringList { QStringLiteral("DEVICE") };
    const auto it = FObjects.find(ParentID);
    if (it == FObjects.end())
        return std::nullopt;
    return it->second.Childs;
}

std::optional<TDroidObjectValues> FakeDroidPortable::ReadValues(const QString &ObjectID)
{
    log(QStringLiteral("ReadValues"), ObjectID);
    const auto it = FObjects.find(ObjectID);
    if (it == FObjects.end() || failing(QStringLiteral("ReadValues"), ObjectID))
        return std::nullopt;
    return it->second.Values;
}

std::optional<QString> FakeDroidPortable::CreateFolder(const QString &ParentID, const QString &Name)
{
    log(QStringLiteral("CreateFolder"), ParentID + u'/' + Name);
    if (!FObjects.contains(ParentID) || failing(QStringLiteral("CreateFolder"), ParentID))
        return std::nullopt;
    return AddFolder(ParentID, Name);
}

std::unique_ptr<IDroidWriteStream> FakeDroidPortable::CreateObject(
    const QString &ParentID, const QString &FileName, const QString &Name, std::uint64_t Size)
{
    log(QStringLiteral("CreateObject"), ParentID + u'/' + FileName);
    if (!FObjects.contains(ParentID) || failing(QStringLiteral("CreateObject"), ParentID))
        return nullptr;
    FAnnounced = Size;
    TDroidObjectValues values;
    values.OriginalFileName = FileName;
    values.Name = Name;
    values.ContentType = TDroidContentType::File;
    values.Size = qint64(Size);
    // With FNextID at 5 this gives 46005, later than the fixed 45001.5 that AddFile sets.
    values.Modified = 46000.0 + FNextID; // later objects are newer
    return std::make_unique<FakeWriteStream>(*this, ParentID, values);
}

bool FakeDroidPortable::Delete(const QString &ObjectID, bool Recursive)
{
    log(QStringLiteral("Delete"), ObjectID);
    const auto it = FObjects.find(ObjectID);
    if (it == FObjects.end() || failing(QStringLiteral("Delete"), ObjectID))
        return false;
    if (!it->second.Childs.isEmpty() && !Recursive)
        return false;
    // The copy is needed because each child's Delete removes its ID from this same list while the
    // loop runs. Those nested calls are logged too and can hit scripted failures of their own.
    const QStringList childs = it->second.Childs;
    for (const QString &child : childs)
        Delete(child, true);
    if (const auto parent = it->second.Values.ParentID)
        if (const auto p = FObjects.find(*parent); p != FObjects.end())
            p->second.Childs.removeAll(ObjectID);
    FObjects.erase(ObjectID);
    return true;
}

bool FakeDroidPortable::Rename(const QString &ObjectID, const QString &NewName)
{
    log(QStringLiteral("Rename"), ObjectID + u'/' + NewName);
    const auto it = FObjects.find(ObjectID);
    if (it == FObjects.end() || failing(QStringLiteral("Rename"), ObjectID))
        return false;
    it->second.Values.OriginalFileName = NewName;
    return true;
}

std::unique_ptr<IDroidReadStream> FakeDroidPortable::OpenRead(const QString &ObjectID)
{
    log(QStringLiteral("OpenRead"), ObjectID);
    const auto it = FObjects.find(ObjectID);
    if (it == FObjects.end() || failing(QStringLiteral("OpenRead"), ObjectID))
        return nullptr;
    QByteArray data = it->second.Data;
    // Truncation looks like a normal end of file, whereas FailReadAfter gives an error. The
    // reported Size keeps its value, so a caller can notice the difference. With ShortReadAt 3 and
    // FailReadAfter 5, the stream ends after 3 bytes and never fails.
    if (it->second.ShortReadAt >= 0)
        data.truncate(it->second.ShortReadAt);
    return std::make_unique<FakeReadStream>(data, it->second.FailReadAfter);
}

void FakeDroidPortable::Advise(std::function<void(TDroidObjectEvent)> Callback)
{
    std::lock_guard lock(FAdviseLock);
    FCallback = std::move(Callback);
}

void FakeDroidPortable::Unadvise()
{
    std::lock_guard lock(FAdviseLock);
    FCallback = nullptr;
}

bool FakeDroidPortable::advised() const
{
    std::lock_guard lock(FAdviseLock);
    return bool(FCallback);
}

void FakeDroidPortable::raise(TDroidObjectEvent Event)
{
    // The lock is held during the callback, so Unadvise on another thread returns only once a
    // running callback has finished. The mutex is recursive so that the callback may itself call
    // Advise or Unadvise, and the local copy keeps the running function alive when it does.
    std::lock_guard lock(FAdviseLock);
    const std::function<void(TDroidObjectEvent)> callback = FCallback;
    if (callback)
        callback(Event);
}

// --- FakeDroidManager -------------------------------------------------------------------------

void FakeDroidManager::add(const QString &DeviceID, Entry Device)
{
    std::lock_guard lock(FLock);
    // Adding a known ID replaces its entry but keeps its place in the listing.
    if (!FDevices.contains(DeviceID))
        FOrder.append(DeviceID);
    FDevices[DeviceID] = std::move(Device);
}

void FakeDroidManager::remove(const QString &DeviceID)
{
    std::lock_guard lock(FLock);
    FOrder.removeAll(DeviceID);
    FDevices.remove(DeviceID);
}

void FakeDroidManager::failListing(bool Fail)
{
    std::lock_guard lock(FLock);
    FFailListing = Fail;
}

void FakeDroidManager::hold()
{
    std::lock_guard lock(FLock);
    FHold = true;
}

void FakeDroidManager::release()
{
    std::lock_guard lock(FLock);
    FHold = false;
    FChanged.notify_all();
}

void FakeDroidManager::waitHeld()
{
    std::unique_lock lock(FLock);
    // Call hold() and start GetDevices on another thread for this to return; without a hold,
    // FWaiting is never seen as true, since GetDevices then keeps the mutex throughout.
    FChanged.wait(lock, [this] { return FWaiting; });
}

int FakeDroidManager::listings() const
{
    std::lock_guard lock(FLock);
    return FListings;
}

int FakeDroidManager::opens(const QString &DeviceID) const
{
    std::lock_guard lock(FLock);
    return FOpens.value(DeviceID);
}

std::optional<QStringList> FakeDroidManager::GetDevices()
{
    std::unique_lock lock(FLock);
    ++FListings;
    FWaiting = true;
    // Wakes waitHeld, which shares this condition variable with the hold; hence notify_all here
    // and in release(). The wait below gives up the mutex while held, so add, remove and
    // failListing can still run, and their changes show in this call's result.
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return !FHold; });
    FWaiting = false;
    if (FFailListing)
        return std::nullopt;
    return FOrder;
}

QString FakeDroidManager::FriendlyName(const QString &DeviceID)
{
    std::lock_guard lock(FLock);
    return FDevices.value(DeviceID).Name;
}

bool FakeDroidManager::IsDrive(const QString &DeviceID)
{
    std::lock_guard lock(FLock);
    return FDevices.value(DeviceID).Drive;
}

std::shared_ptr<IDroidPortable> FakeDroidManager::Open(const QString &DeviceID)
{
    std::lock_guard lock(FLock);
    // Attempts are counted, including those for unknown IDs or entries without a Portable, which
    // return null.
    ++FOpens[DeviceID];
    return FDevices.value(DeviceID).Portable;
}

} // namespace testsupport
