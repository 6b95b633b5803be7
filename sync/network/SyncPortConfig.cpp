/*
 * Holds the port of one user on one computer and writes it to the settings table only when it
 * changes.
 */
#include "sync/network/SyncPortConfig.h"

#include "db/DatabaseHandler.h"
#include "sync/core/SyncValues.h"
#include "sync/network/SyncSettingsTable.h"

namespace synchronisation {

TSyncPortConfig::TSyncPortConfig(
    std::int64_t ID, std::int32_t Port, const QString &Name, const QString &User)
    : FDBID(ID)
    , FPort(Port)
    , FName(Name)
    , FUser(User)
{
}

TSyncPortConfig::TSyncPortConfig(const QString &Name, const QString &User)
    : FName(Name)
    , FUser(User)
{
}

void TSyncPortConfig::Update(std::int32_t Port, db::TDatabaseHandler &Database)
{
    if (Port == FPort)
        return;
    FPort = Port;
    TSyncValues values;
    values.AddOrSetValue(QStringLiteral("user"), FUser);
    values.AddOrSetValue(QStringLiteral("name"), FName);
    values.AddOrSetValue(QStringLiteral("port"), QString::number(Port));
    // FDBID is passed by reference: at 0 a row is inserted and its new ID stored here, so the next
    // change updates that row.
    TSyncSettingsTable(&Database).SaveRow(FDBID, syncRowPort, 0, values.Encode());
}

} // namespace synchronisation
