#pragma once

#include "sync/core/SyncStorage.h"

// The host database as the local side of a synchronisation: the answers that hold for every
// host product. The host always supports conflicts, never deletes through a run, keeps no
// device log and needs no run-time adjustment of numbers, books, reports or minutes. The
// product storages derive from it and build the host meta tree.
namespace synchronisation {

class TSyncLocalStorage : public TSyncStorage
{
public:
    TSyncLocalStorage();

    bool SupportsConflicts() override;
    bool SupportsDelete(TSyncTreeData *ForData) override;
    // True unless the tree is being loaded: every call of the window reloads the host tree.
    bool NeedMetaLoading() override;
    void AdjustRepoNumber(TSyncFullNumbering *Numbering) override;
    void AdjustTalkNumber(TSyncFullNumbering *Numbering) override;
    bool AdjustBook(
        const QString &Proj, const QString &Name, platform::rtl::TDateTime Edit) override;
    bool AdjustRepo(
        const QUuid &GuID, const QString &Name, std::int32_t Sort, bool SaveSort) override;
    bool AdjustTalk(
        const QUuid &GuID, const QString &Name, std::int32_t Sort, bool SaveSort) override;
    void SaveEdit(TSyncFullData *Data, TSyncMetaRefs *References) override;
    TSyncCapsResult SaveCaps(platform::rtl::TDateTime EditTime, TSyncMetaRefs *LocalReferences,
        TSyncMetaRefs *OtherReferences, bool Reverse, std::int64_t &ProfilID, QUuid &ProfilGuID,
        QString &ProfilName) override;
    // Raise platform::rtl::ENotSupportedException: the host program deletes its own data.
    void DeleteData(std::int32_t TypeID, TSyncMetaRefs *References) override;
    void DeleteRepo(TSyncMetaItem *MetaItem) override;
    // Delivers exactly one line: the host keeps no device log.
    void DebugLog(TSyncLogCallback Callback) override;
    // The numberings of reports and minutes that the host keeps; none here.
    virtual void GetNumberings(
        TSyncFullNumbering *RepoNums, TSyncFullNumbering *TalkNums, bool &HasTalkNums);

protected:
    // False (with the init state set) when the host is a SQL Server database that is not
    // online: restoring, recovering, suspect, in emergency or offline. Other engines pass
    // without a query. A failing query raises.
    bool CheckDatabaseState();
};

} // namespace synchronisation
