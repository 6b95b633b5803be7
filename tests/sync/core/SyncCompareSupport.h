#pragma once

#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeNode.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

// A storage over a real SQLite file of meta rows for the comparison tests and the benchmark:
// table "Meta" (guid, parent, type, sort, myedit, pcedit, state, name, linktype, link), parents
// before children.
namespace synctest {

using namespace synchronisation;

// The test types: 500 folder (indexed at the root), 501 entry (indexed at the root),
// 502 entry that is never indexed (HashAtTypeID 0), 503 entry removed when empty.
void RegisterTestTypes();

struct TMetaRow
{
    QUuid guid;
    QUuid parent;
    int type = 501;
    int sort = 0;
    double myEdit = 0;
    double pcEdit = 0;
    int state = 0;
    QString name;
    int linkType = 0;
    QUuid link;
};

void WriteMetaFile(const QString &Path, const QList<TMetaRow> &Rows);

class TTestStorage : public TSyncStorage
{
public:
    TTestStorage(const QString &Path, TSyncSide Side, TSyncStorageType Type);

    bool SupportsConflicts() override { return true; }
    bool SupportsDirectLoad(TSyncTreeData *) override { return false; }
    bool SupportsDirectSave(TSyncTreeData *) override { return false; }
    bool SupportsDelete(TSyncTreeData *) override { return true; }
    bool SupportsSave(TSyncTreeData *) override { return true; }
    bool SupportsSave(std::int32_t) override { return true; }
    bool IsReadOnly() override { return ReadOnly; }
    TSyncLoadState LoadMeta(bool AllowLoadOnDemand, TSyncMetaItem *Parent) override;
    void AdjustRepoNumber(TSyncFullNumbering *) override { }
    void AdjustTalkNumber(TSyncFullNumbering *) override { }
    bool AdjustBook(const QString &, const QString &, platform::rtl::TDateTime) override
    {
        return false;
    }
    bool AdjustRepo(const QUuid &, const QString &, std::int32_t, bool) override { return false; }
    bool AdjustTalk(const QUuid &, const QString &, std::int32_t, bool) override { return false; }
    void Initiate(TSyncTreeData *, TSyncMetaRefs *) override { }
    void Finalise(TSyncTreeData *, TSyncMetaRefs *) override { }
    void SaveEdit(TSyncFullData *, TSyncMetaRefs *) override { }
    void SaveNode(TSyncFullData *, TSyncMetaRefs *) override { }
    void LoadData(TSyncFullData *, TSyncMetaRefs *, bool) override { }
    void SaveData(TSyncFullData *, TSyncMetaRefs *, bool) override { }
    TSyncCapsResult SaveCaps(platform::rtl::TDateTime, TSyncMetaRefs *, TSyncMetaRefs *, bool,
        std::int64_t &, QUuid &, QString &) override
    {
        return syncCapsNone;
    }
    void DeleteData(std::int32_t, TSyncMetaRefs *) override { }
    void DeleteRepo(TSyncMetaItem *) override { }
    void DebugLog(TSyncLogCallback) override { }

    QString FPath;
    bool ReadOnly = false;
    // Raised from LoadMeta after the rows were read, when set.
    std::function<void()> FailAfterLoad;
};

// Writes each side's rows to a file in Dir, opens a storage over each and binds both into a
// new comparison tree under RootNode; false when a side does not load.
bool LoadComparison(const QString &Dir, const QList<TMetaRow> &Local, const QList<TMetaRow> &Other,
    TSyncTreeNode &RootNode, std::unique_ptr<TTestStorage> &LocalStorage,
    std::unique_ptr<TTestStorage> &OtherStorage, std::unique_ptr<TSyncTreeRoot> &Root);

} // namespace synctest
