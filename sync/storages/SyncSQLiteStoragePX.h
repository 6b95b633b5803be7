#pragma once

#include "sync/core/SyncSQLiteStorage.h"

// The checklist app's SQLite database as the other side of a synchronisation. The app shares
// the host's checklist tables, so every record loads and saves itself on the local copy; the
// storage adds the picture files of the app's "/Images/" folder and the device meta tree.
// Deletes are not supported.
namespace synchronisation {

class TSyncLiteContextPX;

class TSyncSQLiteStoragePX : public TSyncSQLiteStorage
{
public:
    TSyncSQLiteStoragePX(
        std::unique_ptr<TSyncStorageIOHandler> IO, TSyncStorageType StorageType, bool Disabled);

    TSyncMetaRefs *GetReferences() override;
    bool SupportsDirectLoad(TSyncTreeData *ForData) override;
    bool SupportsDirectSave(TSyncTreeData *ForData) override;
    bool SupportsDelete(TSyncTreeData *ForData) override;
    bool SupportsSave(TSyncTreeData *ForData) override;
    bool SupportsSave(std::int32_t ForTypeID) override;
    // The root copies the device database and builds the whole tree while the copy is open;
    // never raises (a failure gives lsFailed, syncInitOtherProblem and a log entry).
    TSyncLoadState LoadMeta(bool AllowLoadOnDemand, TSyncMetaItem *Parent) override;
    void Initiate(TSyncTreeData *Data, TSyncMetaRefs *References) override;
    void Finalise(TSyncTreeData *Data, TSyncMetaRefs *References) override;
    // Record failures come wrapped in EEditException with the record's error inside.
    void SaveEdit(TSyncFullData *Data, TSyncMetaRefs *References) override;
    void SaveNode(TSyncFullData *Data, TSyncMetaRefs *References) override;
    // Outside a run (DirectLoad) the copy is checked against the device, opened and closed
    // again around the load; the picture comes from the device.
    void LoadData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectLoad) override;
    // Outside a run (DirectSave) the save is a run of its own: checked, opened, saved and
    // uploaded. When the save fails there, the partly written copy is discarded without
    // upload and the storage asks for a fresh load.
    void SaveData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectSave) override;
    void DeleteData(std::int32_t TypeID, TSyncMetaRefs *References) override;
    QString GetDatabasePath() override;
    bool AcceptDatabase() override;

protected:
    // A fill row's design row and a row's values.
    QList<TLookupColumn> RunLookupColumns() const override;

private:
    QString functionName(const char *Operation, TSyncFullData *Data) const;

    TSyncLiteContextPX *FLiteContext;
};

} // namespace synchronisation
