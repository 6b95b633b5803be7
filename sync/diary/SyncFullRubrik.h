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
            database->Update(table, Values,
                database->QuoteIdentifier(QStringLiteral("ID")) + QStringLiteral("=:pID"),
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
