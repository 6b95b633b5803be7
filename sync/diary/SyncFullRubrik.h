#pragma once

#include "db/DatabaseHandler.h"
#include "db/DatabaseValues.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullKontakt.h"
#include "sync/utils/SyncUtiles.h"
#include "sync/diary/SyncRubrikFields.h"

#include <QString>

#include <cstdint>
#include <vector>

// The rubric entries of a daily report without a contact: weather, site staffing, approvals,
// plans and large equipment. One row of a rubric table under its report on both sides.
namespace synchronisation {

// The row steps every rubric entry shares, on the diary base or on the base with a contact.
template <class Base> class TSyncRubrikRow : public Base
{
public:
    using Base::Base;

protected:
    // Updates the located row or inserts a new one under the book and report; the host
    // then agrees with the record's own stamp.
    void saveHostRow(TSyncDataContextVK &Context, TSyncReferences &References,
        db::TDatabaseValues &Values, std::int64_t BookID, std::int64_t RepoID)
    {
        db::TDatabaseHandler *database = nullptr;
        QString table;
        std::int64_t id = 0;
        const bool exists = this->LocateHost(Context, References, database, table, id);
        if (!exists || Context.FAlwaysApplyParent) {
            Values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(BookID));
            Values.Add(QStringLiteral("BerichtID"), static_cast<long long>(RepoID));
        }
        if (exists) {
            database->Update(table, Values, rubrik::hostUpdateWhere(*database),
                QVariantList { QVariant(qint64(id)) }, true);
        } else {
            id = database->Insert(table, Values, true);
            References.SetID(this->FDataInfo->TypeID(), id, false);
            this->LocalID = id;
        }
        this->FPcEdit = TNullableDateTime(this->FMyEdit);
        this->FWasSavedLocal = true;
    }
    // RowID 0: a new row.
    void saveDeviceRow(TSyncOtherContext &Context, TSyncReferences &References,
        db::TDatabaseValues &Values, const QString &Table, std::int64_t RowID)
    {
        if (RowID > 0) {
            Context.Update(Values, Table, RowID, true);
        } else {
            const std::int64_t id = Context.Insert(Values, Table, true);
            References.SetID(this->FDataInfo->TypeID(), id, false);
            this->OtherID = id;
        }
        this->FWasSavedOther = true;
    }
    // Columns 0 to 4: rowid, guID, myChanged, pcChanged, sort.
    void readDeviceHead(TSQLite3Statement &Statement)
    {
        this->OtherID = Statement.ColumnAsInt64(0);
        this->FGuID = TextToGuID(Statement.ColumnAsText(1));
        this->FMyEdit = Statement.ColumnAsDateTime(2, 0);
        this->FPcEdit = TNullableDateTime(Statement.ColumnAsDateTime(3, 0));
        this->FSort = Statement.ColumnAsInt32(4);
    }
    // The head of the 2014 layout: GUID text, sort, both stamps as doubles.
    void readHead2014(platform::rtl::TStream &Stream)
    {
        const TStreamSource source(Stream);
        this->FGuID = TextToGuID(StreamReadString(source));
        this->FSort = StreamReadInt32(source);
        this->FMyEdit = StreamReadDateTime(source);
        this->FPcEdit = StreamReadNullableDateTime(source);
    }
};

// What the plain rubric classes share: their fields are described once (host column, app
// column, kind and the version that introduced the column), and the loads, saves, copies and
// streams walk that description.
class TSyncFullRubrik : public TSyncRubrikRow<TSyncFullDataVK>
{
public:
    using TSyncRubrikRow::TSyncRubrikRow;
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
    using Kind = rubrik::Kind;
    using Gate = rubrik::Gate;
    using Layout = rubrik::Layout;

    // The class's fields on this record.
    virtual Layout layout() = 0;
    // With the trade block 602000.
    virtual bool writesGewerk() const { return false; }
    // Blocks after 630000/630001 and their reading (false for a tag the class does not know).
    virtual void writeExtra(TSyncBinaryWriter &) { }
    virtual bool readExtra(TSyncBinaryReader &) { return false; }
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

namespace synchronisation {

// The rubric entries that name a person or firm. On the host a few contact fields are plain
// columns of the rubric table; in the app the contact is in "kontakt_" columns of the row from
// database version 20 on, and below 20 in a kontakte row that the row links.
class TSyncFullRubrikKontakt : public TSyncRubrikRow<TSyncFullDataAndKontakt>
{
public:
    using TSyncRubrikRow::TSyncRubrikRow;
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

    bool KontaktHasMobile() const override { return HasMobile; }
    bool KontaktHasFirma() const override { return HasFirma; }

    // Used by the classes that keep them: the mobile number, the firm, building, storey and
    // room are known on the side the entry came from.
    bool HasMobile = false;
    bool HasFirma = false;
    bool HasDataEx2 = false;

protected:
    using Kind = rubrik::Kind;
    using Gate = rubrik::Gate;
    using Layout = rubrik::Layout;

    // Where the contact block stands among the class blocks.
    enum class KontaktAt { BeforeFields, AfterFields, AfterStamps };

    // Own fields first; then the contact fields with host columns (Layout::own).
    virtual Layout layout() = 0;
    // The contact fields whose content makes a host row's contact.
    virtual std::vector<const QString *> hostKontakt() const = 0;
    virtual QString linkColumn() const { return QStringLiteral("ansprechpartnerID"); }
    virtual KontaktAt kontaktAt() const { return KontaktAt::AfterFields; }
    virtual bool writesGewerk() const { return false; }
    // The flags the class keeps: set after a device load, cleared before reading a stream,
    // copied, set from the contact of a stream.
    virtual void deviceFlags() { }
    virtual void resetFlags() { }
    virtual void copyFlags(const TSyncFullRubrikKontakt &) { }
    virtual void kontaktFlags() { }
    // Block 630002.
    virtual void writeFlags(TSyncBinaryWriter &) { }
    virtual void readFlags(TSyncBinaryReader &) { }

    Layout withKontakt(Layout Own);
    static int kontaktField(Layout &Fields, QString &Value, bool *Known = nullptr);
};

class TSyncFullBegehung : public TSyncFullRubrikKontakt
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullBegehung();
    explicit TSyncFullBegehung(TDataInfo *DataInfos);
    QString GetDisplayText() const override { return Als; }

    QString Als;

protected:
    Layout layout() override;
    std::vector<const QString *> hostKontakt() const override;
    QString linkColumn() const override { return QStringLiteral("personID"); }
};

class TSyncFullLeistung : public TSyncFullRubrikKontakt
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullLeistung();
    explicit TSyncFullLeistung(TDataInfo *DataInfos);
    QString GetDisplayText() const override { return Baumassnahme; }

    QString Baumassnahme;
    TNullableDateTime Von;
    TNullableDateTime Bis;

protected:
    Layout layout() override;
    std::vector<const QString *> hostKontakt() const override;
    bool writesGewerk() const override { return true; }
    void deviceFlags() override { HasMobile = true; }
    void resetFlags() override;
    void copyFlags(const TSyncFullRubrikKontakt &Source) override { HasMobile = Source.HasMobile; }
    void kontaktFlags() override { HasMobile = !Kontakt_Cel.isEmpty(); }
    void writeFlags(TSyncBinaryWriter &Writer) override;
    void readFlags(TSyncBinaryReader &Reader) override;
};

class TSyncFullAbweichung : public TSyncFullRubrikKontakt
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullAbweichung();
    explicit TSyncFullAbweichung(TDataInfo *DataInfos);
    QString GetDisplayText() const override { return Taetigkeit; }

    QString Art;
    QString Taetigkeit;
    QString Ursache;

protected:
    Layout layout() override;
    std::vector<const QString *> hostKontakt() const override;
    bool writesGewerk() const override { return true; }
    void deviceFlags() override { HasMobile = true; }
    void resetFlags() override;
    void copyFlags(const TSyncFullRubrikKontakt &Source) override { HasMobile = Source.HasMobile; }
    void kontaktFlags() override { HasMobile = !Kontakt_Cel.isEmpty(); }
};

class TSyncFullMangel : public TSyncFullRubrikKontakt
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullMangel();
    explicit TSyncFullMangel(TDataInfo *DataInfos);
    QString GetDisplayText() const override;

    QString Nummer;
    QString Mangel;
    QString Behoben;
    QString KontrolleVon;
    QString Bemerkung;
    QString Gebaude;
    QString Geschoss;
    QString Raum;
    TNullableDateTime Frist;
    TNullableDateTime KontrolleAm;

protected:
    Layout layout() override;
    std::vector<const QString *> hostKontakt() const override;
    KontaktAt kontaktAt() const override { return KontaktAt::AfterStamps; }
    bool writesGewerk() const override { return true; }
    void deviceFlags() override { HasMobile = true; }
    void resetFlags() override;
    void copyFlags(const TSyncFullRubrikKontakt &Source) override { HasMobile = Source.HasMobile; }
    void kontaktFlags() override { HasMobile = !Kontakt_Cel.isEmpty(); }
    void writeFlags(TSyncBinaryWriter &Writer) override;
    void readFlags(TSyncBinaryReader &Reader) override;
};

class TSyncFullWeisung : public TSyncFullRubrikKontakt
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullWeisung();
    explicit TSyncFullWeisung(TDataInfo *DataInfos);
    QString GetDisplayText() const override { return Weisung; }

    QString Weisung;
    QString Kontrolle;
    QString KontrolleVon;
    QString Bemerkung;
    TNullableDateTime Datum;
    TNullableDateTime Zeit;
    TNullableDateTime KontrolleAm;

protected:
    Layout layout() override;
    std::vector<const QString *> hostKontakt() const override;
    KontaktAt kontaktAt() const override { return KontaktAt::BeforeFields; }
    void deviceFlags() override { HasFirma = true; }
    void resetFlags() override { HasFirma = false; }
    void copyFlags(const TSyncFullRubrikKontakt &Source) override { HasFirma = Source.HasFirma; }
    void kontaktFlags() override { HasFirma = !Kontakt_Firma.isEmpty(); }
    void writeFlags(TSyncBinaryWriter &Writer) override;
    void readFlags(TSyncBinaryReader &Reader) override;
};

class TSyncFullBaustoff : public TSyncFullRubrikKontakt
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullBaustoff();
    explicit TSyncFullBaustoff(TDataInfo *DataInfos);
    QString GetDisplayText() const override { return Name; }

    QString Name;
    QString Menge;
    QString Einheit;
    QString Lieferant;
    QString Lieferschein;
    QString Einbauort;
    QString Probekoerper;
    QString Sonstiges;

protected:
    Layout layout() override;
    std::vector<const QString *> hostKontakt() const override;
};

} // namespace synchronisation
