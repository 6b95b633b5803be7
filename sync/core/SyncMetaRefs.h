#pragma once

#include "sync/core/SyncDataContext.h"

#include <QString>

#include <cstdint>

// What a run hands down to every load and save: its options and the reference resolver that
// finds a record's ancestors in one side's meta tree.
namespace synchronisation {

class TSyncMetaItem;
class TSyncTreeData;

struct TSyncOptions
{
    std::int32_t FAutoNameReports = 0;
    std::int32_t FAutoSortReports = 0;
    bool FHadFatalError = false;
    QString FMsgFatalError;

    // Takes the report naming and sorting choices of the main window and clears the fatal
    // state.
    void UpdateValues();
};

// Finds the IDs and GUIDs of the record's ancestors (or, for a type above none, the first
// such row below it) in the meta tree of one side. Does not own the context or the items.
class TSyncMetaRefs : public TSyncReferences
{
public:
    explicit TSyncMetaRefs(TSyncDataContext *Context);

    // The row and meta item of the record about to be loaded or saved.
    void SetData(TSyncTreeData *Tree, TSyncMetaItem *Meta);
    TSyncMetaItem *FindReference(std::int32_t TypeID, bool IsGroupID) const;

    bool GetGuID(std::int32_t TypeID, QUuid &GuID, bool IsGroupID) override;
    // An item without ID (and with a GUID) asks the data context once; an answer above 0 is
    // kept in the item.
    bool GetID(std::int32_t TypeID, std::int64_t &ID, bool IsGroupID) override;
    bool SetID(std::int32_t TypeID, std::int64_t ID, bool IsGroupID) override;

    TSyncOptions &Options() { return FOptions; }
    TSyncMetaItem *MetaItem() const { return FMetaItem; }
    void SetMetaItem(TSyncMetaItem *Value) { FMetaItem = Value; }
    TSyncTreeData *TreeItem() const { return FTreeItem; }
    void SetTreeItem(TSyncTreeData *Value) { FTreeItem = Value; }
    TSyncDataContext *Context() const { return FContext; }
    bool IgnoreFile() const { return FIgnoreFile; }
    void SetIgnoreFile(bool Value) { FIgnoreFile = Value; }

private:
    TSyncOptions FOptions;
    TSyncMetaItem *FMetaItem = nullptr;
    TSyncTreeData *FTreeItem = nullptr;
    TSyncDataContext *FContext;
};

} // namespace synchronisation
