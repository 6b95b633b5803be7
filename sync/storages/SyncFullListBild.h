#pragma once

#include "sync/storages/SyncFullDataPX.h"

// One row of [Images]: a picture of a row of a copied, locked or linked fill. The host keeps
// the picture and its preview in the row ([File], [Icon]); the app keeps a file name
// ([DeviceFileName]) of a file in its pictures folder. The record carries the picture as its
// file content.
namespace synchronisation {

class TSyncFullListBild : public TSyncFullDataPX
{
public:
    explicit TSyncFullListBild(std::int32_t TypeID);

    QString DeviceFileName() const override { return FDeviceFileName; }
    platform::rtl::TDateTime CreateFileTime() const { return FCreateFileTime; }
    platform::rtl::TDateTime CreateDataTime() const { return FCreateDataTime; }
    platform::rtl::TDateTime MyFileEdit() const { return FMyFileEdit; }
    platform::rtl::TDateTime PcFileEdit() const { return FPcFileEdit; }
    platform::rtl::TDateTime MyDataEdit() const { return FMyDataEdit; }
    platform::rtl::TDateTime PcDataEdit() const { return FPcDataEdit; }
    platform::rtl::TDateTime MySortEdit() const { return FMySortEdit; }
    platform::rtl::TDateTime PcSortEdit() const { return FPcSortEdit; }
    const QString &Name() const { return FName; }
    const QString &Text() const { return FText; }
    const QString &ListGuID() const { return FListGuID; }
    const QString &FillGuID() const { return FFillGuID; }
    std::int32_t State() const { return FState; }
    std::int32_t CopyState() const { return FCopyState; }
    std::int32_t HighlightBackColor() const { return FHighlightBackColor; }

    platform::rtl::TDateTime GetMyEditTime() const override { return FMyDataEdit; }
    platform::rtl::TDateTime GetPcEditTime() const override { return FPcDataEdit; }
    QString GetDisplayText() const override { return FName; }
    void ApplyPcEdit() override;
    void ApplyEdit(TSyncFullData *Source) override;
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Clear() override;

    // The content check, then the device file name: the stored one (with a context), else the
    // GUID followed by the extension of the picture's name. A name that is not a bare file
    // name raises EFileException, as does a missing one ("The file-name is missing.").
    void FileCheck(TSyncOtherContext &Context, TSyncReferences &References) override;
    void FileCheck(TSyncOtherContext *Context, TSyncReferences &References);

protected:
    TStamps editStamps() const override;
    void setEditStamps(const TStamps &Stamps) override;
    void load(PellixSide &Side, TSyncReferences &References) override;
    void save(PellixSide &Side, TSyncReferences &References) override;
    std::int32_t parentSelectID() const override { return 2000; }
    QString tag() const override { return QStringLiteral("BildItem"); }
    std::int32_t partialUpdateBase() const override { return 3201; }

private:
    void bindRow(PellixStatement &Statement, std::int64_t ParentID) const;
    void bindReferences(PellixSide &Side, PellixStatement &Statement);

    QString FListGuID;
    QString FFillGuID;
    platform::rtl::TDateTime FCreateFileTime = 0;
    platform::rtl::TDateTime FCreateDataTime = 0;
    platform::rtl::TDateTime FMyFileEdit = 0;
    platform::rtl::TDateTime FPcFileEdit = 0;
    platform::rtl::TDateTime FMyDataEdit = 0;
    platform::rtl::TDateTime FPcDataEdit = 0;
    platform::rtl::TDateTime FMySortEdit = 0;
    platform::rtl::TDateTime FPcSortEdit = 0;
    std::int32_t FState = 0;
    std::int32_t FHighlightBackColor = 0;
    std::int32_t FCopyState = 0;
    QString FDeviceFileName;
    QString FName;
    QString FText;
};

} // namespace synchronisation
