#include "sync/core/SyncAccountInfo.h"

namespace synchronisation {

TSyncAccountInfo::TSyncAccountInfo(std::int32_t AUser, ISyncAccountTable *Table)
    : FUser(AUser)
    , FTable(Table)
{
    if (FTable)
        FTable->ListAccount(this);
}

TSyncAccountInfo::TSyncAccountInfo(
    std::int32_t AUser, std::int64_t ID, const TSyncValues &Infos, ISyncAccountTable *Table)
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
    FTable->SaveAccountRow(FDBID, FUser, FInfos.Encode());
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
