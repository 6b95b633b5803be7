#pragma once

#include "sync/diary/SyncFullDataVK.h"

#include <QString>

#include <cstdint>

// The diary's file records' base, the base of records that carry a contact, and the
// address-book contact of a book (host table [Firmen], app table kontakte).
namespace synchronisation {

class TSQLite3Statement;

// A record with a file: its device path is the type's device folder and the file name the
// concrete class gives.
class TSyncFullFile : public TSyncFullDataVK
{
public:
    using TSyncFullDataVK::TSyncFullDataVK;

    bool HasFileContent() const override;
    QString DeviceFilePath() const override;
    // Checks the file's place on the other side (the concrete classes).
    virtual void CheckOtherPath(TSyncOtherContext &Context, TSyncReferences &References) = 0;
};

// A record with a contact: company, person, address and phone numbers, and the shared code
// that moves them through record streams and app-database rows.
class TSyncFullDataAndKontakt : public TSyncFullDataVK
{
public:
    using TSyncFullDataVK::TSyncFullDataVK;

    void Clear() override;
    void ClearKontakt();
    void AssignKontakt(const TSyncFullDataAndKontakt &Source);

    // The contact block under Tag (only with a contact).
    void WriteKontakt(TSyncDataContextVK *Context, TSyncBinaryWriter &Writer, std::int32_t Tag);
    // 621000 with both stamps; nothing for a compact writer.
    void WriteKontaktEdits(TSyncDataContextVK *Context, TSyncBinaryWriter &Writer);
    // 620001 when the name is held in two parts.
    void WriteKontaktName(TSyncDataContextVK *Context, TSyncBinaryWriter &Writer);
    // The current contact block; with ApplyHead its GUID and stamps become the record's.
    void ReadKontakt(TSyncDataContextVK *Context, TSyncBinaryReader &Reader, bool ApplyHead);
    void ReadKontaktName(TSyncDataContextVK *Context, TSyncBinaryReader &Reader);
    void ReadKontakt_2014(
        TSyncDataContextVK *Context, platform::rtl::TStream &Stream, bool ApplyHead);

    // The contact columns of an app-database insert or update.
    void AddKontaktValues(
        TSyncOtherContext &Context, db::TDatabaseValues &Values, const QString &Prefix);
    // Keeps the person of a row in a kontakte row of its own and puts that row's rowid into
    // the row's link column Field.
    void LinkKontakt(TSyncOtherContext &Context, db::TDatabaseValues &Values, const QString &Table,
        const QString &Field, std::int64_t BookID, std::int64_t RowID);
    QString KontaktSelect(TSyncOtherContext &Context) const;
    void ReadKontaktRow(TSyncOtherContext &Context, TSQLite3Statement &Statement);
    bool StepKontaktRow(
        TSyncOtherContext &Context, TSQLite3Statement &Statement, std::int64_t &RowID);
    bool LoadKontakt(TSyncOtherContext &Context, std::int64_t RowID);

    // The name joined as "Name, VorName" when held in two parts.
    QString JoinedName() const;

    // Whether the record's own row carries a mobile phone and a company (rubric classes that
    // may lack them say so).
    virtual bool KontaktHasMobile() const { return true; }
    virtual bool KontaktHasFirma() const { return true; }

    QString Kontakt_Firma;
    QString Kontakt_Name;
    QString Kontakt_VorName;
    QString Kontakt_Mail;
    QString Kontakt_Tel;
    QString Kontakt_Cel;
    QString Kontakt_Fax;
    QString Kontakt_Plz;
    QString Kontakt_Ort;
    QString Kontakt_Str;
    QString Kontakt_Branche;
    bool HasKontakt = false;
    bool HasSeparateName = false;

private:
    void addNames(TSyncOtherContext &Context, db::TDatabaseValues &Values, const QString &Prefix,
        bool TwoPart);
};

// An address-book contact of a book (type 10098); the report persons and the minutes
// attendees derive from it.
class TSyncFullKontakt : public TSyncFullDataAndKontakt
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);

    TSyncFullKontakt();
    explicit TSyncFullKontakt(TDataInfo *DataInfos);

    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Read_2014(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream) override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;
    QString GetDisplayText() const override;
    QString GetDisplayName() const;

private:
    void addOwnerColumns(TSyncOtherContext &Context, TSyncReferences &References,
        db::TDatabaseValues &Values, std::int64_t &RepoID);
};

} // namespace synchronisation
