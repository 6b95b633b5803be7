#pragma once

#include "sync/diary/SyncFullDataVK.h"

#include <QString>

#include <cstdint>

// The two rubrics of a report that hold one text: the construction progress and the
// miscellaneous notes. At most one row per report on each side; the rows pair by their
// report, not by their own GUIDs.
namespace synchronisation {

enum : std::int32_t {
    vkTagSingleText = 630000,
    vkTagSingleTextRtf = 630101,
};

class TSyncFullSingleText : public TSyncFullDataVK
{
public:
    using TSyncFullDataVK::TSyncFullDataVK;
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;

    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    QString GetDisplayText() const override { return QStringLiteral("[Text]"); }
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Clear() override;
    void ConvertRtfToPlain() override;
    void Read_2014(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream) override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;
    bool ContainsRtf() const override;

    // The text as this side has it, and its rich-text form when there is one.
    QString Value;
    QString ValueRtf;
    bool HasValueRtf = false;

protected:
    // Host table and text column, app table.
    virtual const char *hostTable() const = 0;
    virtual const char *hostColumn() const = 0;
    virtual const char *appTable() const = 0;
};

class TSyncFullBautenstand : public TSyncFullSingleText
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullBautenstand();
    explicit TSyncFullBautenstand(TDataInfo *DataInfos);

protected:
    const char *hostTable() const override { return "Bautenstand"; }
    const char *hostColumn() const override { return "BautStand"; }
    const char *appTable() const override { return "bautenstand"; }
};

class TSyncFullSonstige : public TSyncFullSingleText
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullSonstige();
    explicit TSyncFullSonstige(TDataInfo *DataInfos);

protected:
    const char *hostTable() const override { return "Sonstige"; }
    const char *hostColumn() const override { return "Sonst"; }
    const char *appTable() const override { return "sonstiges"; }
};

} // namespace synchronisation
