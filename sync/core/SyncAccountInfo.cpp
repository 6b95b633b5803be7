#include "sync/core/SyncAccountInfo.h"

#include "sync/core/SyncSettingsTable.h"

namespace synchronisation {

TSyncAccountInfo::TSyncAccountInfo(std::int32_t AUser, TSyncSettingsTable *Table)
    : FUser(AUser)
    , FTable(Table)
{
    if (FTable)
        FTable->ListAccount(this);
}

TSyncAccountInfo::TSyncAccountInfo(
    std::int32_t AUser, std::int64_t ID, const TSyncValues &Infos, TSyncSettingsTable *Table)
    : TSyncAccountInfo(AUser, Table)
{
    FDBID = ID;
    FInfos = Infos;
}

TSyncAccountInfo::~TSyncAccountInfo()
{
    if (FListed && FTable)
        FTable->UnlistAccount(this);
}

void TSyncAccountInfo::Save()
{
    FTable->SaveRow(FDBID, syncRowAccount, FUser, FInfos.Encode());
}

void TSyncAccountInfo::Delete()
{
    if (FDBID != 0) {
        FTable->DeleteRow(FDBID);
        FDBID = 0;
    }
    if (FListed && FTable)
        FTable->UnlistAccount(this);
}

} // namespace synchronisation
