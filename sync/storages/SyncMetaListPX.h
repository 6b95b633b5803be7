#pragma once

#include "sync/core/SyncMetaItem.h"

// The checklist product's meta items: design lists and fills, checklist rows and pictures,
// each with the six stamps of its record's three aspects. The storages create them while they
// load their meta trees; the tree owns them.
namespace synchronisation {

class TSyncMetaTreeList : public TSyncMetaItem, public ISyncMetaLockable
{
public:
    TSyncMetaTreeList(std::int32_t TypeID, bool LoadOnDemand, TSyncMetaItem *Parent,
        platform::rtl::TDateTime MyEditItem, platform::rtl::TDateTime PcEditItem,
        platform::rtl::TDateTime MyEditData, platform::rtl::TDateTime PcEditData,
        platform::rtl::TDateTime MyEditMeta, platform::rtl::TDateTime PcEditMeta, const QUuid &GuID,
        const QString &DisplayText, std::int64_t ID, std::int64_t ListID);

    platform::rtl::TDateTime MyEditItem() const { return FMyEditItem; }
    platform::rtl::TDateTime PcEditItem() const { return FPcEditItem; }
    platform::rtl::TDateTime MyEditData() const { return FMyEditData; }
    platform::rtl::TDateTime PcEditData() const { return FPcEditData; }
    platform::rtl::TDateTime MyEditMeta() const { return FMyEditMeta; }
    platform::rtl::TDateTime PcEditMeta() const { return FPcEditMeta; }
    std::int64_t LoadListID() const { return FLoadListID; }

    // The side that changed the item since the last exchange wins; when both or neither did,
    // the later change, and equal stamps keep the local side.
    TSyncSide GetMovePriority(TSyncMetaItem *Local, TSyncMetaItem *Other) override;
    // The item and its layout data; the data stamp moves with every save of the fill's page and
    // says nothing the rows below do not say better.
    int EditAspects(TSyncEditAspect *Out) const override;
    TSyncMetaItem *CreateCopy(TSyncMetaItem *Parent) override;
    // False (nothing changed) for a record of another class.
    bool Apply(TSyncFullData *FullData) override;
    // Only locked fills are locked.
    bool IsLocked() const override;

private:
    platform::rtl::TDateTime FMyEditItem, FPcEditItem, FMyEditData, FPcEditData, FMyEditMeta,
        FPcEditMeta;
    std::int64_t FLoadListID;
};

class TSyncMetaListItem : public TSyncMetaItem
{
public:
    // A row of a linked fill (other than a note row) pairs by the design row it fills
    // (ItemGuID) and shows the record text until its record is applied.
    TSyncMetaListItem(TSyncMetaItem *Parent, std::int32_t TypeID, std::int32_t ItemType,
        std::int32_t Sort, platform::rtl::TDateTime MyEditItem, platform::rtl::TDateTime PcEditItem,
        platform::rtl::TDateTime MyEditData, platform::rtl::TDateTime PcEditData,
        platform::rtl::TDateTime MyEditSort, platform::rtl::TDateTime PcEditSort,
        const QUuid &DataGuID, const QUuid &ItemGuID, const QString &Text, std::int64_t ID);

    platform::rtl::TDateTime MyEditItem() const { return FMyEditItem; }
    platform::rtl::TDateTime PcEditItem() const { return FPcEditItem; }
    platform::rtl::TDateTime MyEditData() const { return FMyEditData; }
    platform::rtl::TDateTime PcEditData() const { return FPcEditData; }
    platform::rtl::TDateTime MyEditSort() const { return FMyEditSort; }
    platform::rtl::TDateTime PcEditSort() const { return FPcEditSort; }
    const QUuid &HashGuID() const { return FHashGuID; }

    QUuid GetHashGuID() const override { return FHashGuID; }
    // As for the lists, by the position stamps.
    TSyncSide GetMovePriority(TSyncMetaItem *Local, TSyncMetaItem *Other) override;
    // Design text, answers, position.
    int EditAspects(TSyncEditAspect *Out) const override;
    TSyncMetaItem *CreateCopy(TSyncMetaItem *Parent) override;
    bool Apply(TSyncFullData *FullData) override;

private:
    platform::rtl::TDateTime FMyEditItem, FPcEditItem, FMyEditData, FPcEditData, FMyEditSort,
        FPcEditSort;
    QUuid FHashGuID;
};

class TSyncMetaListBild : public TSyncMetaItem
{
public:
    TSyncMetaListBild(TSyncMetaItem *Parent, std::int32_t TypeID, std::int32_t ItemType,
        std::int32_t Sort, platform::rtl::TDateTime MyEditItem, platform::rtl::TDateTime PcEditItem,
        platform::rtl::TDateTime MyEditData, platform::rtl::TDateTime PcEditData,
        platform::rtl::TDateTime MyEditSort, platform::rtl::TDateTime PcEditSort, const QUuid &GuID,
        const QString &Text, const QString &Path, std::int64_t ID);

    platform::rtl::TDateTime MyEditFile() const { return FMyEditFile; }
    platform::rtl::TDateTime PcEditFile() const { return FPcEditFile; }
    platform::rtl::TDateTime MyEditData() const { return FMyEditData; }
    platform::rtl::TDateTime PcEditData() const { return FPcEditData; }
    platform::rtl::TDateTime MyEditSort() const { return FMyEditSort; }
    platform::rtl::TDateTime PcEditSort() const { return FPcEditSort; }
    const QString &FilePath() const { return FFilePath; }

    // As for the lists, by the position stamps.
    TSyncSide GetMovePriority(TSyncMetaItem *Local, TSyncMetaItem *Other) override;
    // Picture file, caption data, position.
    int EditAspects(TSyncEditAspect *Out) const override;
    TSyncMetaItem *CreateCopy(TSyncMetaItem *Parent) override;
    bool Apply(TSyncFullData *FullData) override;

private:
    platform::rtl::TDateTime FMyEditFile, FPcEditFile, FMyEditData, FPcEditData, FMyEditSort,
        FPcEditSort;
    QString FFilePath;
};

} // namespace synchronisation
