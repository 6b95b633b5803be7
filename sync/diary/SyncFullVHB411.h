#pragma once

#include "sync/core/Nullables.h"
#include "sync/diary/SyncFullRubrik.h"

#include <QString>

#include <cstdint>

// The form reports of a form-report book: a report is a row of the host's report table
// [Baubericht] with [Art] 1 in the main database, its content rows are rows of [Inhalt411]
// in the book's database; on the device vhb411_berichte below the book and vhb411_content
// below their report. Hosts from year 2017 on, app databases from version 22 on.
namespace synchronisation {

enum : std::int32_t {
    vkTagVHB411Fields = 630000,
    vkTagVHB411Value1Rtf = 630101,
    vkTagVHB411Value2Rtf = 630102,
    vkTagVHB411Value3Rtf = 630103,
};

class TSyncFullVHB411Repo : public TSyncRubrikRow<TSyncFullDataVK>
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullVHB411Repo();
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;

    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    // The number is written for a new row only.
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    QString GetDisplayText() const override { return Nummer; }
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Clear() override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;

    std::int32_t Closed = 0;
    QString Nummer;
    // The host keeps the day only.
    TNullableDateTime Tag;
    QString TagText;
    QString Auftraggeber;
    QString Bearbeiter;
    QString Bauvorhaben1;
    QString Bauvorhaben4;
    QString Bewoelkung;
    QString Niederschlag;
    QString TemperaturMin;
    QString TemperaturMax;
    QString DatumUnterschrift;
    QString Bauherr;
    QString Bauleiter;

private:
    // The twelve texts after the day text, in the order of the columns.
    std::vector<QString *> texts();
};

class TSyncFullVHB411Data : public TSyncRubrikRow<TSyncFullDataVK>
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullVHB411Data();
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;

    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    QString GetDisplayText() const override { return QString(); }
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Clear() override;
    // Each rich-text value becomes its plain text; the RTF copies stay.
    void ConvertRtfToPlain() override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;
    bool ContainsRtf() const override;

    // Company, workforce and work progress, each with its RTF copy from the host.
    QString Value1;
    QString Value1Rtf;
    bool HasValue1Rtf = false;
    QString Value2;
    QString Value2Rtf;
    bool HasValue2Rtf = false;
    QString Value3;
    QString Value3Rtf;
    bool HasValue3Rtf = false;

private:
    struct Value
    {
        QString *text;
        QString *rtf;
        bool *hasRtf;
    };
    std::vector<Value> values();
    void clearRtf();
};

} // namespace synchronisation
