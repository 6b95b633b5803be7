#pragma once

#include "sync/core/SyncValues.h"

#include <QString>

#include <cstdint>

namespace synchronisation {

class TSyncAccountInfo;
class TSyncSettingsTable;

// Where the accounts' rows and their account list are kept: the network handler's settings
// table (sync/network/SyncSettingsTable.h), which the core does not see.
class ISyncAccountTable
{
public:
    virtual ~ISyncAccountTable() = default;
    virtual void ListAccount(TSyncAccountInfo *Account) = 0;
    virtual void UnlistAccount(TSyncAccountInfo *Account) = 0;
    // Inserts the account's row when ID is 0 (ID becomes the new row's), else updates row ID.
    virtual void SaveAccountRow(std::int64_t &ID, std::int32_t User, const QString &Value) = 0;
    virtual void DeleteRow(std::int64_t ID) = 0;
};

// One cloud account of a user, a type-2 row of [Synchronisation]. It enters the settings'
// account list when made and leaves it when deleted or destroyed; the list does not own it.
class TSyncAccountInfo
{
public:
    TSyncAccountInfo(std::int32_t AUser, ISyncAccountTable *Table);
    // A loaded row: its ID and values.
    TSyncAccountInfo(
        std::int32_t AUser, std::int64_t ID, const TSyncValues &Infos, ISyncAccountTable *Table);
    ~TSyncAccountInfo();
    TSyncAccountInfo(const TSyncAccountInfo &) = delete;
    TSyncAccountInfo &operator=(const TSyncAccountInfo &) = delete;

    // Inserts the row (keeping its ID) or updates it.
    void Save();
    // Deletes the row and leaves the account list; the object stays usable.
    void Delete();

    std::int32_t User() const { return FUser; }
    std::int64_t DBID() const { return FDBID; }
    bool Listed() const { return FListed; }
    TSyncValues &Infos() { return FInfos; }
    const TSyncValues &Infos() const { return FInfos; }

private:
    friend class TSyncSettingsTable;
    std::int64_t FDBID = 0;
    std::int32_t FUser;
    bool FListed = false;
    TSyncValues FInfos;
    ISyncAccountTable *FTable;
};

} // namespace synchronisation
