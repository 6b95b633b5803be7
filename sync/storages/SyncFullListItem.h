#pragma once

#include "sync/storages/SyncFullDataPX.h"

#include <QUuid>

#include <vector>

// One row of [Checklists] as the synchronisation copies it: a row of a design list, of a
// copied or locked fill or of a linked fill, with its column values ([Values]) when it owns
// them. The record owns its value items; the row and its values are written in one
// transaction.
namespace synchronisation {

class TSyncFullListItem : public TSyncFullDataPX
{
public:
    // One [Values] row of the record's row; the row's own IDs are given when it is saved.
    struct TValueItem
    {
        QUuid UniqueID;
        QUuid ValueID;
        std::int32_t State = 0;
        std::int32_t CopyState = 0;
        std::int32_t Sort = 0;
        std::int32_t ValueType = 0;
        QString Data;
        QString Meta;
        bool operator==(const TValueItem &) const = default;
    };

    explicit TSyncFullListItem(std::int32_t TypeID);

    platform::rtl::TDateTime CreateTime() const { return FCreateTime; }
    platform::rtl::TDateTime MyItemEdit() const { return FMyItemEdit; }
    platform::rtl::TDateTime PcItemEdit() const { return FPcItemEdit; }
    platform::rtl::TDateTime MyDataEdit() const { return FMyDataEdit; }
    platform::rtl::TDateTime PcDataEdit() const { return FPcDataEdit; }
    platform::rtl::TDateTime MySortEdit() const { return FMySortEdit; }
    platform::rtl::TDateTime PcSortEdit() const { return FPcSortEdit; }
    std::int32_t ItemType() const { return FItemType; }
    std::int32_t CopyState() const { return FCopyState; }
    std::int32_t State() const { return FState; }
    const QString &Bool() const { return FBool; }
    const QString &Note() const { return FNote; }
    const QString &Text() const { return FText; }
    const QString &Base() const { return FBase; }
    const QString &Meta() const { return FMeta; }
    const QString &ItemGuID() const { return FItemGuID; }
    const QString &ListGuID() const { return FListGuID; }
    const QString &FillGuID() const { return FFillGuID; }
    const QString &LayoutGuID() const { return FLayoutGuID; }
    std::int32_t HighlightBackColor() const { return FHighlightBackColor; }
    const std::vector<TValueItem> &Values() const { return FValues; }
    std::vector<TValueItem> &Values() { return FValues; }

    platform::rtl::TDateTime GetMyEditTime() const override;
    platform::rtl::TDateTime GetPcEditTime() const override;
    QString GetDisplayText() const override;
    void ApplyPcEdit() override;
    void ApplyEdit(TSyncFullData *Source) override;
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Clear() override;

    void CopyValues(const TSyncFullListItem &Source);
    void LoadValues(TSyncLocalContext &Context, std::int64_t RowID);
    void LoadValues(TSyncOtherContext &Context, std::int64_t RowID);
    // Marks the row's stored values, writes the record's values (update by GUID, else
    // insert) and deletes the stored ones still marked.
    void SaveValues(
        TSyncLocalContext &Context, std::int64_t RowID, std::int64_t ListID, std::int64_t FillID);
    void SaveValues(
        TSyncOtherContext &Context, std::int64_t RowID, std::int64_t ListID, std::int64_t FillID);
    // The list, fill and template-row IDs on the side being saved to (once per save).
    void ResolveReferences(TSyncLocalContext &Context);
    void ResolveReferences(TSyncOtherContext &Context);

protected:
    TStamps editStamps() const override;
    void setEditStamps(const TStamps &Stamps) override;
    void load(PellixSide &Side, TSyncReferences &References) override;
    void save(PellixSide &Side, TSyncReferences &References) override;
    void saveEdit(PellixSide &Side, TSyncReferences &References) override;
    std::int32_t parentSelectID() const override { return 2000; }
    QString tag() const override { return QStringLiteral("ListItem"); }
    std::int32_t partialUpdateBase() const override { return 2201; }

private:
    void loadValues(PellixSide &Side, std::int64_t RowID);
    void saveValues(PellixSide &Side, std::int64_t RowID, std::int64_t ListID, std::int64_t FillID);
    void resolveReferences(PellixSide &Side);
    // The host row of a linked row: the row of its fill that fills the same template row.
    std::int64_t findLinkedRow(PellixSide &Side);
    // RowID, when below 1, becomes the row's ID on Side by its GUID (a linked row: by its
    // fill and template row); below 1 still when Side has no such row.
    void findRow(PellixSide &Side, std::int64_t &RowID);
    // The parent row's ID on Side: 0 for a layout row, -1 for a special row.
    std::int64_t parentRowID(PellixSide &Side, TSyncReferences &References);

    QString FItemGuID;
    QString FListGuID;
    QString FFillGuID;
    QString FLayoutGuID;
    platform::rtl::TDateTime FCreateTime = 0;
    platform::rtl::TDateTime FMyItemEdit = 0;
    platform::rtl::TDateTime FPcItemEdit = 0;
    platform::rtl::TDateTime FMyDataEdit = 0;
    platform::rtl::TDateTime FPcDataEdit = 0;
    platform::rtl::TDateTime FMySortEdit = 0;
    platform::rtl::TDateTime FPcSortEdit = 0;
    std::int32_t FState = 0;
    std::int32_t FHighlightBackColor = 0;
    std::int32_t FCopyState = 0;
    std::int32_t FItemType = 0;
    QString FBool;
    QString FNote;
    QString FText;
    QString FBase;
    QString FMeta;
    std::vector<TValueItem> FValues;

    bool FReferencesResolved = false;
    std::int64_t FListID = 0;
    std::int64_t FFillID = 0;
    std::int64_t FItemID = 0;
};

} // namespace synchronisation
