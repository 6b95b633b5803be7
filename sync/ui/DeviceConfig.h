#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace db {
class TDatabaseHandler;
class TDatabaseQuery;
} // namespace db

namespace synchronisation {

class TTaggedReader;
class TTaggedWriter;

// The statements on the host table of the registered devices.
extern const QString SyncServerDevicesSelect;
extern const QString SyncServerDevicesInsert;
extern const QString SyncServerDevicesUpdate;
// A statement of this table for the database's engine: each name in square brackets (the
// statements hold no literals) quoted the engine's way, as MySQL reads no brackets.
QString SyncServerDevicesStatement(db::TDatabaseHandler &Database, const QString &Statement);

// One device registered with the synchronisation server: its GUIDs, name, user, rights,
// allowed projects and free extra values. The blocks 200030..200034 carry everything but
// DatabaseID, State and Token, which live in the table's own columns.
class TDeviceConfig
{
public:
    TDeviceConfig(const QUuid &ServerInstanceGuID, const QUuid &DeviceInstanceGuID);

    bool GetRights(std::int32_t RightsID) const;
    void SetRights(std::int32_t RightID, bool HasRight);
    bool GetAccessToProject(const QUuid &ProjectGuID) const;
    // False removes the first occurrence; true appends the GUID when it is not listed yet.
    void SetAccessToProject(const QUuid &ProjectGuID, bool HasAccess);
    // Replaces the list by the given GUIDs in their order (duplicates kept).
    void SetAccessToProjects(const QList<QUuid> &AllowedProjects);
    const QList<QUuid> &AllowedProjects() const { return FAllowedProjects; }
    const std::map<std::int32_t, bool> &Rights() const { return FRights; }

    // One row of the read-all statement, by column position; the blob is read as the block
    // stream. Database errors and stream errors reach the caller.
    void Load(db::TDatabaseQuery &Query);
    // The device blocks; the tag of the first block is not examined. A right or extra named
    // twice raises platform::rtl::EArgumentException; short data raises the reader's error.
    void Load(TTaggedReader &Reader);
    void Save(TTaggedWriter &Writer) const;

    const QString &Name() const { return FName; }
    void SetName(const QString &Value) { FName = Value; }
    std::int64_t UserID() const { return FUserID; }
    void SetUserID(std::int64_t Value) { FUserID = Value; }
    std::int64_t DatabaseID() const { return FDatabaseID; }
    void SetDatabaseID(std::int64_t Value) { FDatabaseID = Value; }
    std::map<QString, QString> &Extras() { return FExtras; }
    const std::map<QString, QString> &Extras() const { return FExtras; }
    bool HasAccessToAllProjects() const { return FAllowedProjectsAll; }
    void SetHasAccessToAllProjects(bool Value) { FAllowedProjectsAll = Value; }
    const QUuid &ServerInstanceGuID() const { return FServerInstanceGuID; }
    const QUuid &DeviceInstanceGuID() const { return FDeviceInstanceGuID; }
    const QUuid &Token() const { return FToken; }
    void SetToken(const QUuid &Value) { FToken = Value; }
    std::int32_t State() const { return FState; }
    void SetState(std::int32_t Value) { FState = Value; }

private:
    QString FName;
    std::int64_t FUserID = 0;
    std::int64_t FDatabaseID = 0;
    std::map<std::int32_t, bool> FRights;
    std::map<QString, QString> FExtras;
    QList<QUuid> FAllowedProjects;
    bool FAllowedProjectsAll = false;
    QUuid FServerInstanceGuID;
    QUuid FDeviceInstanceGuID;
    QUuid FToken;
    std::int32_t FState = 0;
};

// The devices of the host table SyncServerDevices; the list owns them.
class TDeviceConfigList
{
public:
    TDeviceConfigList() = default;
    TDeviceConfigList(const TDeviceConfigList &) = delete;
    TDeviceConfigList &operator=(const TDeviceConfigList &) = delete;

    int Count() const { return int(FItems.size()); }
    // Raises platform::rtl::EArgumentOutOfRangeException outside 0..Count-1.
    TDeviceConfig *GetItemByIndex(int Index) const;
    // The first device with this GUID, null when none.
    TDeviceConfig *GetItemByGuID(const QUuid &DeviceGuID) const;
    // A new device that is not put into the list.
    static std::unique_ptr<TDeviceConfig> CreateItem(
        const QUuid &ServerInstanceGuID, const QUuid &DeviceInstanceGuID);
    TDeviceConfig *Insert(std::unique_ptr<TDeviceConfig> Device);
    void Remove(const QUuid &DeviceGuID);
    void Remove(const TDeviceConfig *Device);
    void Clear();
    // Rebuilds the list from the table; database and stream errors reach the caller (the
    // query is closed on every path).
    void Reload(db::TDatabaseHandler &Database);

private:
    std::vector<std::unique_ptr<TDeviceConfig>> FItems;
};

} // namespace synchronisation
