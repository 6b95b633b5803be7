/*
 * Turns a diary type ID into a newly allocated record of the matching class. A fixed table pairs
 * type IDs with factory functions of one common signature, and the lookup walks it from the top to
 * the first match. The diary's registry entries are filled before a record is constructed. An ID
 * outside the table, such as the group value 10110, gives null rather than an error, so callers
 * have to test the result.
 */
#include "sync/diary/SyncFullDataVK.h"

#include "sync/core/DataInfo.h"
#include "sync/diary/SyncFullBaseFile.h"
#include "sync/diary/SyncFullBild.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullKontakt.h"
#include "sync/diary/SyncFullMV.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncFullRepoBtlg.h"
#include "sync/diary/SyncFullRubrik.h"
#include "sync/diary/SyncFullSingleText.h"
#include "sync/diary/SyncFullTalk.h"
#include "sync/diary/SyncFullTalkPers.h"
#include "sync/diary/SyncFullVHB411.h"
#include "sync/diary/SyncVarnokType.h"

namespace synchronisation {

namespace {

using TFactory = TSyncFullDataVK *(*)(std::int32_t TypeID);

// The ID is dropped because each class used with this template serves one row of the table; the
// unnamed parameter only keeps the signature equal to TFactory.
template <class C> TSyncFullDataVK *make(std::int32_t)
{
    return new C();
}

// Both book types, 10001 and 10400, share one class, so the constructor must be told which of them
// to build.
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

// Each ID stands here once; the search stops at the first match, so a second row for the same ID
// would never be reached.
const Entry Factories[] = {
    { vkBook, &makeBook },
    { vkBookVHB411, &makeBook },
    { vkBookText, &make<TSyncFullBookText> },
    { vkBookFile, &make<TSyncFullBookFile> },
    { vkKontakt, &make<TSyncFullKontakt> }, { vkRepo, &make<TSyncFullRepo> },
    { vkRepoTime, &make<TSyncFullRepoTime> },
    { vkRepoHerr, &make<TSyncFullRepoHerr> },
    { vkRepoLeit, &make<TSyncFullRepoLeit> },
    { vkRepoSige, &make<TSyncFullRepoSige> },
    { vkRepoFile, &make<TSyncFullRepoFile> },
    { vkBild, &make<TSyncFullBild> },
    { vkWitterung, &make<TSyncFullWitterung> },
    { vkBegehung, &make<TSyncFullBegehung> },
    { vkAnwesend, &make<TSyncFullAnwesend> },
    { vkLeistung, &make<TSyncFullLeistung> },
    { vkBautenstand, &make<TSyncFullBautenstand> },
    { vkAbnahme, &make<TSyncFullAbnahme> },
    { vkAbweichung, &make<TSyncFullAbweichung> },
    { vkMangel, &make<TSyncFullMangel> },
    { vkWeisung, &make<TSyncFullWeisung> },
    { vkPlan, &make<TSyncFullPlan> },
    { vkBaustoff, &make<TSyncFullBaustoff> },
    { vkGrossgeraet, &make<TSyncFullGrossgeraet> },
    { vkSonstige, &make<TSyncFullSonstige> },
    { vkRepoBtlg, &make<TSyncFullRepoBtlg> },
    { vkTalk2014, &make<TSyncFullTalk2014> },
    { vkTalkItem, &make<TSyncFullTalkItem> },
    { vkTalkBild, &make<TSyncFullTalkBild> },
    { vkTalk2017, &make<TSyncFullTalk2017> },
    { vkTalkItem2017, &make<TSyncFullTalkItem2017> },
    { vkTalkBild2017, &make<TSyncFullTalkBild2017> },
    { vkTalkHerr, &make<TSyncFullTalkHerr> },
    { vkTalkLeit, &make<TSyncFullTalkLeit> },
    { vkTalkFirm, &make<TSyncFullTalkFirm> },
    { vkTalkMore, &make<TSyncFullTalkMore> },
    { vkTalkMail, &make<TSyncFullTalkMail> },
    { vkMVPlan, &make<TSyncFullMVPlan> },
    { vkMVMangel, &make<TSyncFullMVMangel> },
    { vkMVMarker, &make<TSyncFullMVMarker> },
    { vkMVBild, &make<TSyncFullMVBild> },
    { vkVHB411Repo, &make<TSyncFullVHB411Repo> },
    { vkVHB411Data, &make<TSyncFullVHB411Data> },
};

} // namespace

// Nothing here keeps the pointer, so deleting the record is up to the caller.
TSyncFullDataVK *CreateVarnokFullData(std::int32_t TypeID)
{
    // Comes before the factories, so that the registry entries exist by the time a constructor
    // runs.
    RegisterVarnokDataInfos();
    for (const Entry &e : Factories)
        if (e.TypeID == TypeID)
            return e.Create ? e.Create(TypeID) : nullptr;
    return nullptr;
}

} // namespace synchronisation
