/*
 * Declares the record for one tree row, which plugs its stamps, queries and fields into the load
 * and save sequence of TSyncFullDataPX. The protected overrides supply what differs by table,
 * while the public getters only read what load or Equalise has filled in.
 */
#pragma once

#include "sync/storages/SyncFullDataPX.h"

// One row of [Strukture] as the synchronisation copies it: a folder, a project, a design list
// or a fill, with its item, data and meta stamps.
namespace synchronisation {

class TSyncFullTreeItem : public TSyncFullDataPX
{
public:
    explicit TSyncFullTreeItem(std::int32_t TypeID);

    platform::rtl::TDateTime CreateTime() const { return FCreateTime; }
    platform::rtl::TDateTime MyItemEdit() const { return FMyItemEdit; }
    platform::rtl::TDateTime PcItemEdit() const { return FPcItemEdit; }
    platform::rtl::TDateTime MyDataEdit() const { return FMyDataEdit; }
    platform::rtl::TDateTime PcDataEdit() const { return FPcDataEdit; }
    platform::rtl::TDateTime MyMetaEdit() const { return FMyMetaEdit; }
    platform::rtl::TDateTime PcMetaEdit() const { return FPcMetaEdit; }
    const QString &Text() const { return FText; }
    const QString &Meta() const { return FMeta; }
    const QString &ListGuID() const { return FListGuID; }
    const QString &ProjectGuID() const { return FProjectGuID; }
    std::int32_t TreeType() const { return FTreeType; }
    std::int32_t State() const { return FState; }

    // The item stamp alone dates the row, whatever its tree type; a change to the data or meta
    // stamp does not show in this time.
    platform::rtl::TDateTime GetMyEditTime() const override { return FMyItemEdit; }
    platform::rtl::TDateTime GetPcEditTime() const override { return FPcItemEdit; }
    QString GetDisplayText() const override { return FText; }
    void ApplyPcEdit() override;
    void ApplyEdit(TSyncFullData *Source) override;
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Clear() override;

protected:
    // Returns the six stamps in the order that setEditStamps expects them back.
    TStamps editStamps() const override;
    void setEditStamps(const TStamps &Stamps) override;
    void load(PellixSide &Side, TSyncReferences &References) override;
    void save(PellixSide &Side, TSyncReferences &References) override;
    // The same query number that save uses to look up the row, its parent, its list and its
    // project by GUID.
    std::int32_t parentSelectID() const override { return 1000; }
    QString tag() const override { return QStringLiteral("TreeItem"); }
    // Must stay equal to the first of the three statement numbers, 1201 to 1203, that save passes
    // for a partial write.
    std::int32_t partialUpdateBase() const override { return 1201; }

private:
    // Kept as text, and empty when the row has no list or the list could not be found.
    QString FListGuID;
    QString FProjectGuID;
    platform::rtl::TDateTime FCreateTime = 0;
    platform::rtl::TDateTime FMyItemEdit = 0;
    platform::rtl::TDateTime FPcItemEdit = 0;
    platform::rtl::TDateTime FMyDataEdit = 0;
    platform::rtl::TDateTime FPcDataEdit = 0;
    platform::rtl::TDateTime FMyMetaEdit = 0;
    platform::rtl::TDateTime FPcMetaEdit = 0;
    // The value 3 makes a list mandatory: load throws if the list ID leads to no row.
    std::int32_t FTreeType = 0;
    std::int32_t FState = 0;
    QString FText;
    QString FMeta;
};

} // namespace synchronisation
