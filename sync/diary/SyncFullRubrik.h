#pragma once

#include "sync/diary/SyncFullDataVK.h"

#include <QString>

#include <cstdint>
#include <vector>

// The rubric entries of a daily report without a contact: weather, site staffing, approvals,
// plans and large equipment. One row of a rubric table under its report on both sides.
namespace synchronisation {

// Payload blocks of a rubric entry.
enum : std::int32_t {
    vkTagRubrik = 630000,
    vkTagRubrikStamps = 630001,
};

// What the plain rubric classes share: their fields are described once (host column, app
// column, kind and the version that introduced the column), and the loads, saves, copies and
// streams walk that description.
class TSyncFullRubrik : public TSyncFullDataVK
{
public:
    using TSyncFullDataVK::TSyncFullDataVK;
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;

    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Clear() override;
    void Read_2014(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream) override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;

protected:
    enum class Kind { Text, Date, Count };
    // Where a column exists: always, with the host's 2019 extension, from host year 2016,
    // from app database version 11 or 22.
    enum class Gate { Always, Host2019Ex, Host2016, App11, App22 };

    struct Field
    {
        Kind kind = Kind::Text;
        void *value = nullptr; // QString, TNullableDateTime or TNullableInteger
        // The Boolean that says whether a gated field is known; nullptr for plain fields.
        bool *known = nullptr;
    };
    struct Column
    {
        const char *name;
        int field;
        Gate gate = Gate::Always;
        // Host BLOB of UTF-16 text.
        bool blob = false;
    };
    struct Layout
    {
        std::vector<Field> fields;
        std::vector<Column> host;
        std::vector<Column> app;
        // Block 630000 and the 2014 layout (same order); the time stamps of block 630001.
        std::vector<int> block;
        std::vector<int> stamps;
    };
    // The class's fields on this record.
    virtual Layout layout() = 0;
    // With the trade block 602000.
    virtual bool writesGewerk() const { return false; }
    // Blocks after 630000/630001 and their reading (false for a tag the class does not know).
    virtual void writeExtra(TSyncBinaryWriter &) { }
    virtual bool readExtra(TSyncBinaryReader &) { return false; }

    static bool hostGate(TSyncDataContextVK &Context, Gate Which);
    static bool appGate(TSyncOtherContext &Context, Gate Which);
};

class TSyncFullWitterung : public TSyncFullRubrik
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullWitterung();
    explicit TSyncFullWitterung(TDataInfo *DataInfos);
    QString GetDisplayText() const override;

    TNullableDateTime Zeit;
    QString Wolken;
    QString Regen;
    QString Wind;
    QString Temperatur;
    QString Luftfeuchte;

protected:
    Layout layout() override;
};

class TSyncFullAnwesend : public TSyncFullRubrik
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullAnwesend();
    explicit TSyncFullAnwesend(TDataInfo *DataInfos);
    QString GetDisplayText() const override;

    TNullableInteger Anzahl1;
    TNullableInteger Anzahl2;
    TNullableInteger Anzahl3;
    QString Firma;
    QString Person1;
    QString Person2;
    QString Person3;
    QString Taetigkeit;
    QString Sonstiges;

protected:
    Layout layout() override;
};

class TSyncFullAbnahme : public TSyncFullRubrik
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullAbnahme();
    explicit TSyncFullAbnahme(TDataInfo *DataInfos);
    QString GetDisplayText() const override;

    QString Firma;
    QString Leistung;
    QString AbgenommenVon;
    QString Bemerkungen;
    TNullableDateTime AbgenommenAm;

protected:
    Layout layout() override;
    bool writesGewerk() const override { return true; }
};

class TSyncFullPlan : public TSyncFullRubrik
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullPlan();
    explicit TSyncFullPlan(TDataInfo *DataInfos);
    QString GetDisplayText() const override;

    QString Name;
    QString Nummer;
    QString Index;
    QString Bauteil_Lage;
    QString EingangBei;
    QString Bemerkungen;
    TNullableDateTime Stand;
    TNullableDateTime EingangAm;
    bool HasErsteller = false;
    QString Ersteller;

protected:
    Layout layout() override;
    void writeExtra(TSyncBinaryWriter &Writer) override;
    bool readExtra(TSyncBinaryReader &Reader) override;
};

class TSyncFullGrossgeraet : public TSyncFullRubrik
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullGrossgeraet();
    explicit TSyncFullGrossgeraet(TDataInfo *DataInfos);
    QString GetDisplayText() const override;

    QString Einsatz;
    QString Ausfallursache;
    TNullableDateTime Abgang;
    TNullableDateTime Zugang;
    TNullableDateTime Ausfalldauer;

protected:
    Layout layout() override;
};

} // namespace synchronisation
