/*
 * Ties one device's values to its row in the settings table and keeps the MAC address both as a
 * field and under "MacAddress". A new device is listed by Create, which hands the object over to
 * the table.
 */
#include "sync/network/SyncDeviceInfo.h"

#include "sync/core/SyncTypes.h"
#include "sync/network/SyncSettingsTable.h"

namespace synchronisation {

namespace {
const QString MacKey = QStringLiteral("MacAddress");
}

TSyncDeviceInfo::TSyncDeviceInfo(const QString &MacAdd, TSyncSettingsTable *Table)
    : FMacAdd(MacAdd)
    , FTable(Table)
{
    FInfos.AddOrSetValue(MacKey, MacAdd);
}

TSyncDeviceInfo *TSyncDeviceInfo::Create(const QString &MacAdd, TSyncSettingsTable &Table)
{
    std::unique_ptr<TSyncDeviceInfo> device(new TSyncDeviceInfo(MacAdd, &Table));
    // Taken before the move, which leaves the unique_ptr empty.
    TSyncDeviceInfo *result = device.get();
    Table.ListDevice(std::move(device));
    return result;
}

TSyncDeviceInfo::TSyncDeviceInfo(
    std::int64_t ID, const TSyncValues &Infos, TSyncSettingsTable *Table)
    : FDBID(ID)
    , FInfos(Infos)
    , FTable(Table)
{
    if (!FInfos.TryGetValue(MacKey, FMacAdd))
        throw ESyncException(
            QStringLiteral("TSyncDeviceInfo.Create(..): Gerät ohne MacAddress in Zeile %1")
                .arg(ID));
}

TSyncDeviceInfo::~TSyncDeviceInfo() = default;

void TSyncDeviceInfo::Save()
{
    FTable->SaveRow(FDBID, syncRowDevice, 0, FInfos.Encode());
}

void TSyncDeviceInfo::DeleteRow()
{
    // ID 0 stands for "no row", so a second call does nothing.
    if (FDBID != 0) {
        FTable->DeleteRow(FDBID);
        FDBID = 0;
    }
}

std::unique_ptr<TSyncDeviceInfo> TSyncDeviceInfo::Delete()
{
    DeleteRow();
    // An unlisted device yields null: the table holds no ownership to give back.
    return FListed && FTable ? FTable->UnlistDevice(this) : nullptr;
}

} // namespace synchronisation
