#pragma once

#include "sync/devices/DroidPortable.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

// An in-memory portable device for the tests: a tree of objects with the properties a test
// gives them, calls that fail on request and a log of the calls made. Its manager lists the
// devices a test adds and can hold a listing until the test lets it go.
namespace testsupport {

using synchronisation::TDroidContentType;
using synchronisation::TDroidObjectEvent;
using synchronisation::TDroidObjectValues;

class FakeDroidPortable : public synchronisation::IDroidPortable
{
public:
    struct Object
    {
        TDroidObjectValues Values;
        QStringList Childs; // in enumeration order
        QByteArray Data;
        // Reads hand out no more than this many bytes in all and then fail (-1: no limit).
        qint64 FailReadAfter = -1;
        // Reads end early, as though the content were this long (-1: the whole content).
        qint64 ShortReadAt = -1;
    };

    FakeDroidPortable();

    // Adds a storage below the top object; returns its ID.
    QString AddStorage(const QString &Name);
    // Adds a folder or a file below ParentID with the name as both original name and name.
    QString AddFolder(const QString &ParentID, const QString &Name);
    QString AddFile(const QString &ParentID, const QString &Name, const QByteArray &Data);
    // Adds an object whose values the test sets itself.
    QString AddObject(const QString &ParentID, const TDroidObjectValues &Values);
    // Folders along Path ("a/b/c") below ParentID, made where missing; the last one's ID.
    QString AddPath(const QString &ParentID, const QString &Path);
    Object &object(const QString &ID) { return FObjects[ID]; }
    bool has(const QString &ID) const { return FObjects.contains(ID); }
    // The IDs of the children of ParentID named Name.
    QStringList find(const QString &ParentID, const QString &Name) const;

    // The calls that fail: "EnumObjects", "ReadValues", "CreateFolder", "CreateObject",
    // "Write", "Commit", "Delete", "Rename", "OpenRead". With an ID only that object's call.
    void fail(const QString &Call, const QString &ID = QString())
    {
        FFailing.insert(Call + u'|' + ID);
    }
    // As fail, for the next such call only.
    void failOnce(const QString &Call, const QString &ID = QString())
    {
        FFailOnce.insert(Call + u'|' + ID);
    }
    void heal()
    {
        FFailing.clear();
        FFailOnce.clear();
    }
    QStringList calls() const;
    int callCount(const QString &Call) const;
    std::uint64_t announcedSize() const { return FAnnounced; }
    void setVolumeReady(bool Ready) { FReady = Ready; }
    // Sends a media event the way a drive's backend thread does.
    void raise(TDroidObjectEvent Event);
    bool advised() const;
    bool closed() const { return FClosed; }

    void Close() override { FClosed = true; }
    std::optional<QStringList> EnumObjects(const QString &ParentID) override;
    std::optional<TDroidObjectValues> ReadValues(const QString &ObjectID) override;
    std::optional<QString> CreateFolder(const QString &ParentID, const QString &Name) override;
    std::unique_ptr<synchronisation::IDroidWriteStream> CreateObject(const QString &ParentID,
        const QString &FileName, const QString &Name, std::uint64_t Size) override;
    bool Delete(const QString &ObjectID, bool Recursive) override;
    bool Rename(const QString &ObjectID, const QString &NewName) override;
    std::unique_ptr<synchronisation::IDroidReadStream> OpenRead(const QString &ObjectID) override;
    bool IsVolumeReady() override { return FReady; }
    void Advise(std::function<void(TDroidObjectEvent)> Callback) override;
    void Unadvise() override;

private:
    friend class FakeWriteStream;
    bool failing(const QString &Call, const QString &ID) const;
    void log(const QString &Call, const QString &ID);
    QString newID();

    std::map<QString, Object> FObjects;
    QSet<QString> FFailing;
    mutable QSet<QString> FFailOnce;
    mutable std::mutex FLogLock;
    QStringList FCalls;
    int FNextID = 1;
    std::uint64_t FAnnounced = 0;
    bool FReady = true;
    bool FClosed = false;
    mutable std::recursive_mutex FAdviseLock;
    std::function<void(TDroidObjectEvent)> FCallback;
};

class FakeDroidManager : public synchronisation::IDroidDeviceManager
{
public:
    struct Entry
    {
        QString Name;
        bool Drive = false;
        std::shared_ptr<FakeDroidPortable> Portable; // nullptr: it cannot be opened
    };

    void add(const QString &DeviceID, Entry Device);
    void remove(const QString &DeviceID);
    void failListing(bool Fail);
    // While held, GetDevices waits (after counting the call) until release.
    void hold();
    void release();
    // Blocks until a GetDevices call waits in the hold.
    void waitHeld();
    int listings() const;
    int opens(const QString &DeviceID) const;

    std::optional<QStringList> GetDevices() override;
    QString FriendlyName(const QString &DeviceID) override;
    bool IsDrive(const QString &DeviceID) override;
    std::shared_ptr<synchronisation::IDroidPortable> Open(const QString &DeviceID) override;

private:
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    QStringList FOrder;
    QMap<QString, Entry> FDevices;
    QMap<QString, int> FOpens;
    bool FFailListing = false;
    bool FHold = false;
    bool FWaiting = false;
    int FListings = 0;
};

} // namespace testsupport
