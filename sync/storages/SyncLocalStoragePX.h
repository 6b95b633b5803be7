#pragma once

#include "sync/core/SyncLocalStorage.h"

// The checklist program's database as the local side of a synchronisation. It keeps no
// cached records: each record loads and saves itself through the checklist host data context,
// and the storage builds the host meta tree of list templates and projects.
namespace synchronisation {

class TSyncDataContextPX;

class TSyncLocalStoragePX : public TSyncLocalStorage
{
public:
    bool SupportsDirectLoad(TSyncTreeData *ForData) override;
    bool SupportsDirectSave(TSyncTreeData *ForData) override;
    bool SupportsSave(TSyncTreeData *ForData) override;
    bool SupportsSave(std::int32_t ForTypeID) override;
    // Never raises: a failed load gives lsFailed, the init state syncInitOtherProblem and a
    // log line naming the item; the items made until then stay.
    TSyncLoadState LoadMeta(bool AllowLoadOnDemand, TSyncMetaItem *Parent) override;
    // Both only clear the cached host queries.
    void InitiateSync(TSyncProcess *Process) override;
    void FinaliseSync(TSyncProcess *Process) override;
    void Initiate(TSyncTreeData *Data, TSyncMetaRefs *References) override;
    void Finalise(TSyncTreeData *Data, TSyncMetaRefs *References) override;
    // Record failures come wrapped: ETextException for loads and saves, EEditException for
    // node changes, the record's own error as the inner exception.
    void SaveNode(TSyncFullData *Data, TSyncMetaRefs *References) override;
    void LoadData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectLoad) override;
    void SaveData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectSave) override;

private:
    // The running product's checklist host context; raises ESyncException without one.
    TSyncDataContextPX &context();
};

} // namespace synchronisation
