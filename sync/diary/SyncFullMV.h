#pragma once

#include "sync/core/Nullables.h"
#include "sync/diary/SyncFullKontakt.h"
#include "sync/diary/SyncFullRubrik.h"

#include <QString>
#include <QUuid>

#include <cstdint>

// The defect tracking of a book: its plans, the tracked defects that may lie on one of them,
// the markers that place a defect on its plan. On the host the tables Mangel_Plan,
// Mangel_Erfassung and Mangel_Marker of the book's database; on the device mangel_plan,
// mangel_verfolgung and mangel_marker. A defect's pictures are TSyncFullMVBild.
namespace synchronisation {

enum : std::int32_t {
    vkTagMVFields = 630000,
    vkTagMVStamps = 630001,
    vkTagMVExtension = 630002,
    vkTagMVRemarkRtf = 630101,
};

// The first ten bytes of a plan in the device plan format: Int32 1002, UInt16 3, Int32
// 21121979.
inline constexpr std::int32_t DevicePlanMagic = 21121979;

// A plan of the book with its file content (drawing or picture).
class TSyncFullMVPlan : public TSyncRubrikRow<TSyncFullFile>
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullMVPlan();
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;

    // The GUID in lower case and the extension of the file type: ".jpg" (2), ".png" (3),
    // ".cad" for every other type.
    QString DeviceFileName() const override;
    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    QString GetDisplayText() const override { return Bezeichnung; }
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Clear() override;
    void Read_2014(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream) override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;
    void CheckOtherPath(TSyncOtherContext &, TSyncReferences &) override { }

    // Whether the file content already is a plan in the device format. Reads the first ten
    // bytes; the content's position is kept, also when it is too short (the stream's read
    // error then goes to the caller). False without content.
    bool IsAppFormatFile() const;

    QString Bezeichnung;
    // 1 plan file, 2 JPEG, 3 PNG; any other value counts as a plan file.
    std::uint8_t FileType = 0;
};

// A tracked defect and the party that caused it.
class TSyncFullMVMangel : public TSyncRubrikRow<TSyncFullDataAndKontakt>
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullMVMangel();
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;

    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    // "Nummer: Mangel", the number alone without a description.
    QString GetDisplayText() const override;
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Clear() override;
    void ConvertRtfToPlain() override;
    void Read_2014(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream) override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;
    bool ContainsRtf() const override;

    std::int32_t Nummer = 0;
    QUuid PlanGuID;
    // PlanGuID came from a side that knows plans.
    bool HasPlanGuID = false;
    QString Mangel;
    QString Status;
    QString KontrolleVon;
    QString Bemerkung;
    QString BemerkungRtf;
    bool HasBemerkungRtf = false;
    TNullableDateTime Frist;
    TNullableDateTime KontrolleAm;
    // Erfassungsdatum, Gebaude, Geschoss and Raum are valid.
    bool HasDataEx2 = false;
    TNullableDateTime Erfassungsdatum;
    QString Gebaude;
    QString Geschoss;
    QString Raum;
    // Set by Equalise, cleared by every load and save.
    bool IsChanged = false;

private:
    void clearExtension();
};

// A marker of a defect on its plan.
class TSyncFullMVMarker : public TSyncRubrikRow<TSyncFullDataVK>
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullMVMarker();
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;

    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    // "X, Y" in the current number format, then ": Text" when there is a text.
    QString GetDisplayText() const override;
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Clear() override;
    void Read_2014(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream) override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;

    // Marker type 3 needs host year 2021 and app database version 27.
    std::int32_t MarkerType = 0;
    double X = 0;
    double Y = 0;
    double Param1 = 0;
    double Param2 = 0;
    double Angle = 0;
    QString Text;
    QString Datei;
    // The five text values are valid.
    bool HasDataEx1 = false;
    std::int32_t TextColor = 0;
    std::int32_t TextPosition = 0;
    double TextX = 0;
    double TextY = 0;
    double TextSize = 0;

private:
    void clearTextValues();
};

} // namespace synchronisation
