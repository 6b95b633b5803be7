#pragma once

#include "sync/diary/SyncFullKontakt.h"

#include <QString>

#include <cstdint>
#include <memory>

// A daily report of a book (host table [Baubericht], app table berichte) with its parts: the
// creator and time span, and the client, site manager and coordinator.
namespace synchronisation {

// Creator, date and time span of a report (type 10101): columns of the report's row.
class TSyncFullRepoTime : public TSyncFullDataVK
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullRepoTime();

    void Clear() override;
    QString GetDisplayText() const override;
    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;

    TNullableDateTime Datum;
    TNullableDateTime Von;
    TNullableDateTime Bis;
    QString Ersteller;
    bool HasEdits = false;
    bool IsChanged = false;
};

// A person of a report: on the host a row of its own prefixed table in the book's database,
// in the app a kontakte row linked from the report's row.
class TSyncFullRepoPers : public TSyncFullKontakt
{
public:
    using TSyncFullKontakt::TSyncFullKontakt;

    void Clear() override;
    QString GetDisplayText() const override;
    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    using TSyncFullKontakt::Load;
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;

    // The host table and its column prefix ("Bauherr" and "Bauherr_").
    virtual QString HostTable() const = 0;
    // The report's app column that links the person's kontakte row.
    virtual QString ReportColumn() const = 0;

    bool IsChanged = false;
};

class TSyncFullRepoHerr : public TSyncFullRepoPers
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullRepoHerr();
    QString HostTable() const override { return QStringLiteral("Bauherr"); }
    QString ReportColumn() const override { return QStringLiteral("bauherr"); }
};

class TSyncFullRepoLeit : public TSyncFullRepoPers
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullRepoLeit();
    QString HostTable() const override { return QStringLiteral("Bauleiter"); }
    QString ReportColumn() const override { return QStringLiteral("bauleiter"); }
};

class TSyncFullRepoSige : public TSyncFullRepoPers
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullRepoSige();
    QString HostTable() const override { return QStringLiteral("Sige"); }
    QString ReportColumn() const override { return QStringLiteral("sige"); }
};

// A daily report (type 10100). Owns its time part and its three persons.
class TSyncFullRepo : public TSyncFullDataVK
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullRepo();
    ~TSyncFullRepo() override;

    void Clear() override;
    QString GetDisplayText() const override;
    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    void ApplyEdit(TSyncFullData *Source) override;
    void ApplyPcEdit() override;
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Read_2014(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream) override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;

    TSyncFullRepoHerr &Herr() const { return *FHerr; }
    TSyncFullRepoLeit &Leit() const { return *FLeit; }
    TSyncFullRepoSige &Sige() const { return *FSige; }
    TSyncFullRepoTime &Time() const { return *FTime; }
    bool HasHerr() const { return FHerr->HasKontakt; }
    bool HasLeit() const { return FLeit->HasKontakt; }
    bool HasSige() const { return FSige->HasKontakt; }

    bool IsChanged = false;
    std::int32_t Closed = 0;
    QString Nummer;
    bool HasNumEdit = false;
    TNullableDateTime MyNumEdit;
    TNullableDateTime PcNumEdit;
    bool HasBezeichnung = false;
    QString Bezeichnung;

private:
    TSyncFullRepoPers *person(std::int32_t Type) const;

    std::unique_ptr<TSyncFullRepoHerr> FHerr;
    std::unique_ptr<TSyncFullRepoLeit> FLeit;
    std::unique_ptr<TSyncFullRepoSige> FSige;
    std::unique_ptr<TSyncFullRepoTime> FTime;
};

} // namespace synchronisation
