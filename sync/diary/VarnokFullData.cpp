#include "sync/diary/SyncFullDataVK.h"

#include "sync/core/DataInfo.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullKontakt.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncFullRepoBtlg.h"
#include "sync/diary/SyncVarnokType.h"

namespace synchronisation {

namespace {

using TFactory = TSyncFullDataVK *(*)(std::int32_t TypeID);

template <class C> TSyncFullDataVK *make(std::int32_t)
{
    return new C();
}

TSyncFullDataVK *makeBook(std::int32_t TypeID)
{
    return new TSyncFullBook(TypeID);
}

// The record class of each diary type. A type whose class is not part of the library yet has
// no factory and gives no record.
struct Entry
{
    std::int32_t TypeID;
    TFactory Create;
};

const Entry Factories[] = {
    { vkBook, &makeBook },
    { vkBookVHB411, &makeBook },
    { vkBookText, &make<TSyncFullBookText> },
    { vkBookFile, nullptr }, // TSyncFullBookFile
    { vkKontakt, &make<TSyncFullKontakt> }, { vkRepo, &make<TSyncFullRepo> },
    { vkRepoTime, &make<TSyncFullRepoTime> },
    { vkRepoHerr, &make<TSyncFullRepoHerr> },
    { vkRepoLeit, &make<TSyncFullRepoLeit> },
    { vkRepoSige, &make<TSyncFullRepoSige> },
    { vkRepoFile, nullptr }, // TSyncFullRepoFile
    { vkBild, nullptr }, // TSyncFullBild
    { vkWitterung, nullptr }, // TSyncFullWitterung
    { vkBegehung, nullptr }, // TSyncFullBegehung
    { vkAnwesend, nullptr }, // TSyncFullAnwesend
    { vkLeistung, nullptr }, // TSyncFullLeistung
    { vkBautenstand, nullptr }, // TSyncFullBautenstand
    { vkAbnahme, nullptr }, // TSyncFullAbnahme
    { vkAbweichung, nullptr }, // TSyncFullAbweichung
    { vkMangel, nullptr }, // TSyncFullMangel
    { vkWeisung, nullptr }, // TSyncFullWeisung
    { vkPlan, nullptr }, // TSyncFullPlan
    { vkBaustoff, nullptr }, // TSyncFullBaustoff
    { vkGrossgeraet, nullptr }, // TSyncFullGrossgeraet
    { vkSonstige, nullptr }, // TSyncFullSonstige
    { vkRepoBtlg, &make<TSyncFullRepoBtlg> },
    { vkTalk2014, nullptr }, // TSyncFullTalk2014
    { vkTalkItem, nullptr }, // TSyncFullTalkItem
    { vkTalkBild, nullptr }, // TSyncFullTalkBild
    { vkTalk2017, nullptr }, // TSyncFullTalk2017
    { vkTalkItem2017, nullptr }, // TSyncFullTalkItem2017
    { vkTalkBild2017, nullptr }, // TSyncFullTalkBild2017
    { vkTalkHerr, nullptr }, // TSyncFullTalkHerr
    { vkTalkLeit, nullptr }, // TSyncFullTalkLeit
    { vkTalkFirm, nullptr }, // TSyncFullTalkFirm
    { vkTalkMore, nullptr }, // TSyncFullTalkMore
    { vkTalkMail, nullptr }, // TSyncFullTalkMail
    { vkMVPlan, nullptr }, // TSyncFullMVPlan
    { vkMVMangel, nullptr }, // TSyncFullMVMangel
    { vkMVMarker, nullptr }, // TSyncFullMVMarker
    { vkMVBild, nullptr }, // TSyncFullMVBild
    { vkVHB411Repo, nullptr }, // TSyncFullVHB411Repo
    { vkVHB411Data, nullptr }, // TSyncFullVHB411Data
};

} // namespace

TSyncFullDataVK *CreateVarnokFullData(std::int32_t TypeID)
{
    RegisterVarnokDataInfos();
    for (const Entry &e : Factories)
        if (e.TypeID == TypeID)
            return e.Create ? e.Create(TypeID) : nullptr;
    return nullptr;
}

} // namespace synchronisation
