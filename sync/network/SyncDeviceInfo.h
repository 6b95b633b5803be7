#pragma once

#include "sync/core/SyncValues.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace synchronisation {

class TSyncSettingsTable;

// One known device, a type-3 row of [Synchronisation], keyed by its MAC address. The
// settings' device dictionary owns the listed devices; listing a device replaces (and
// deletes) an earlier one with the same MAC address.
class TSyncDeviceInfo
{
public:
    // A new device, listed in Table; answers the listed object.
    static TSyncDeviceInfo *Create(const QString &MacAdd, TSyncSettingsTable &Table);
    // A loaded row: takes the MAC address from "MacAddress"; raises ESyncException when
    // the values have none. Not listed yet.
    TSyncDeviceInfo(std::int64_t ID, const TSyncValues &Infos, TSyncSettingsTable *Table);
    ~TSyncDeviceInfo();
    TSyncDeviceInfo(const TSyncDeviceInfo &) = delete;
    TSyncDeviceInfo &operator=(const TSyncDeviceInfo &) = delete;

    void Save();
    // Deletes the row. The dictionary hands the object to the caller, who frees it.
    std::unique_ptr<TSyncDeviceInfo> Delete();

    const QString &MacAdress() const { return FMacAdd; }
    std::int64_t DBID() const { return FDBID; }
    bool Listed() const { return FListed; }
    TSyncValues &Infos() { return FInfos; }

private:
    friend class TSyncSettingsTable;
    explicit TSyncDeviceInfo(const QString &MacAdd, TSyncSettingsTable *Table);
    // Deletes the row only.
    void DeleteRow();

    QString FMacAdd;
    std::int64_t FDBID = 0;
    bool FListed = false;
    TSyncValues FInfos;
    TSyncSettingsTable *FTable;
};

} // namespace synchronisation
