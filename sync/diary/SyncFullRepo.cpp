/*
 * Carries one daily report between the host database, the app's SQLite database and the binary
 * stream. The report object owns four parts, three persons and a time part, each with edit stamps
 * of its own. Each Load or Read fills the object from one side, Equalise copies the other side's
 * object into it and marks what was touched, and Save writes the report's row but, for an existing
 * report, only those parts that are marked as changed. The parts find their rows through the
 * report id in the references, so that id has to be set there before a part is loaded from or
 * saved to the host.
 */
#include "sync/diary/SyncFullRepo.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/diary/VarnokRecordHelpers.h"
#include "sync/storages/SyncSortList.h"
#include "sync/utils/SyncUtiles.h"

#include <cmath>
#include <vector>

namespace synchronisation {

namespace {

// Tags of the stream blocks. They are part of the stored format: Read skips a tag it doesn't know,
// so a changed value would silently drop that block's data. The main tag is used by the time part
// and by the whole report with different layouts, so neither can read the other's stream.
constexpr std::int32_t tagRepoMain = 630000;
constexpr std::int32_t tagRepoEdits = 630001;
constexpr std::int32_t tagRepoDates = 630002;
constexpr std::int32_t tagRepoTitle = 630003;

// Throws instead of returning zero or a negative id, so the callers can bind the result without a
// check of their own.
std::int64_t repoReference(TSyncReferences &References)
{
    const std::int64_t id = varnok::ReferenceOf(References, vkRepo);
    if (id <= 0)
        throw ERefsException(QStringLiteral("RepoID"));
    return id;
}

// The query of a report's person in its host table. A run asks it for every person of every
// report, so the text is made once per table, stamp column and engine.
QString personSql(const QString &Table, const QString &ServerEdit, bool Sqlite)
{
    // One kept text with all the values it was built from. A new input that alters the text must
    // also become a field here and be compared in the loop, else a wrong text would be returned.
    struct TKept
    {
        QString Table;
        QString ServerEdit;
        bool Sqlite;
        bool UniqueID;
        QString Sql;
    };
    // One list per thread, so no lock is needed.
    thread_local std::vector<TKept> kept;
    // The version is part of the key because it decides whether UniqueID is selected as the last
    // column.
    const bool uniqueID = TAppContext::YearVersion >= 2015;
    for (const TKept &k : kept)
        if (k.Sqlite == Sqlite && k.UniqueID == uniqueID && k.Table == Table
            && k.ServerEdit == ServerEdit)
            return k.Sql;
    // The person columns repeat the table name, so a table T has T_Name, T_Firma and so on.
    const QString p = Table + QLatin1Char('_');
    // The column order is a contract with TSyncFullRepoPers::Load, which reads by position: 0 and
    // 1 are the stamps, 2 to 10 the nine contact fields, 11 the ID and 12 the UniqueID if present.
    // Row limiting is TOP 1 or LIMIT 1 depending on the engine; with several rows for a report,
    // the one with the lowest ID is taken.
    const QString sql = QStringLiteral("SELECT") + (Sqlite ? QString() : QStringLiteral(" TOP 1"))
        + QStringLiteral(" [LastChange], ") + ServerEdit + QStringLiteral(", ") + p
        + QStringLiteral("Name,  ") + p + QStringLiteral("Firma, ") + p
        + QStringLiteral("Strasse, ") + p + QStringLiteral("Ort,  ") + p + QStringLiteral("PLZ, ")
        + p + QStringLiteral("Telefon, ") + p + QStringLiteral("Fax,  ") + p
        + QStringLiteral("EMail, ") + p + QStringLiteral("Funk, [ID]")
        + (uniqueID ? QStringLiteral(", [UniqueID]") : QString()) + QStringLiteral(" FROM ") + Table
        + QStringLiteral(" WHERE [BerichtID]=:p1 ORDER BY [ID] ASC")
        + (Sqlite ? QStringLiteral(" LIMIT 1") : QString());
    // Only a few tables and stamp columns exist; the bound keeps a changing column name from
    // growing the list.
    if (kept.size() >= 32)
        kept.clear();
    // The list keeps its own copy and the caller gets another, so emptying the list later doesn't
    // touch texts already handed out.
    kept.push_back({ Table, ServerEdit, Sqlite, uniqueID, sql });
    return sql;
}

// A NULL column gives an empty value, so that "no date" stays distinct from a date of zero on this
// path.
TNullableDateTime hostDate(db::TDatabaseQuery &Query, int Column)
{
    return Query.FieldIsNull(Column) ? TNullableDateTime()
                                     : varnok::StampOf(Query.FieldAsDateTime(Column, 0));
}

// Values above 1 count as not closed: 2 becomes 0, while 0, 1 and negative values pass unchanged.
std::int32_t closedValue(std::int32_t Value)
{
    return Value > 1 ? 0 : Value;
}

// Gives nullptr both without a list and for an unknown GuID. Callers then keep the number and sort
// position the report already has.
TSyncSortItem *sortItemOf(TSyncSortList *List, const QUuid &GuID)
{
    TSyncSortItem *item = nullptr;
    if (List && List->TryGet(GuID, item))
        return item;
    return nullptr;
}

} // namespace

// ---- TSyncFullRepoTime ---------------------------------------------------------------------

void TSyncFullRepoTime::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkRepoTime, Values);
}

// The type's data info comes from the shared table, and Clear gives the flags and dates their
// defined start values.
TSyncFullRepoTime::TSyncFullRepoTime()
    : TSyncFullDataVK(varnok::InfoOf(vkRepoTime))
{
    Clear();
}

// Resets the own fields after the inherited ones. The Load methods rely on this, as they set
// HasEdits only when stamps were found.
void TSyncFullRepoTime::Clear()
{
    TSyncFullDataVK::Clear();
    IsChanged = false;
    HasEdits = false;
    Ersteller.clear();
    Datum.Clear();
    Von.Clear();
    Bis.Clear();
}

QString TSyncFullRepoTime::GetDisplayText() const
{
    return {};
}

// Reads the time part from the report's own row, so LocalID becomes the report's id. Selected
// columns are 0 ID, 1 UniqueID, 2 LastChange, 3 the server stamp, 4 to 6 the dates and 7 the
// creator.
void TSyncFullRepoTime::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    const std::int64_t repo = repoReference(References);
    const QString sql = QStringLiteral("SELECT [ID], [UniqueID], [LastChange], ")
        + context.FServerEditFieldName
        + QStringLiteral(",   Datum, ZeitVon, ZeitBis, Ersteller FROM Baubericht WHERE [ID]=:p1");
    // Cleared before the query runs, so after a missing row or a failing query the object holds no
    // values of an earlier report.
    Clear();
    db::TDatabaseQuery *query = context.DatabaseFor(false)->OpenSQL(sql, { qint64(repo) });
    try {
        if (query->Eof())
            throw ELoadException(QStringLiteral("No result on: ") + sql);
        LocalID = query->FieldAsInt64(0, 0);
        FGuID = TextToGuID(query->FieldAsString(1, QString()));
        FSort = 0;
        Datum = hostDate(*query, 4);
        Von = hostDate(*query, 5);
        Bis = hostDate(*query, 6);
        Ersteller = query->FieldAsString(7, QString());
        // Both stamps stay 0 and HasEdits false if the version is below 2016 or LastChange is
        // NULL.
        platform::rtl::TDateTime own = 0;
        platform::rtl::TDateTime other = 0;
        if (TAppContext::YearVersion >= 2016 && !query->FieldIsNull(2)) {
            own = varnok::HostStamp(*query, 2);
            // Outside client mode the row's own stamp stands for both sides, so the two edit
            // stamps come out equal.
            other = context.FClientMode ? varnok::HostStamp(*query, 3) : own;
            HasEdits = true;
        }
        FMyEdit = own;
        FPcEdit = varnok::StampOf(other);
        query->Close();
    } catch (...) {
        // The query is closed on the error path too, before the exception goes on to the caller.
        query->Close();
        throw;
    }
}

// Only updates; the report's row must already exist, as nothing is inserted here. A new report
// gets its time columns from TSyncFullRepo::Save instead.
void TSyncFullRepoTime::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    const std::int64_t repo = repoReference(References);
    db::TDatabaseValues values;
    // LastChange is left out without stamps of our own, so that the row's stamp isn't overwritten
    // with a meaningless value.
    if (HasEdits && TAppContext::YearVersion >= 2016)
        values.AddDateTime(QStringLiteral("[LastChange]"), FMyEdit);
    values.Add(QStringLiteral("[Ersteller]"), Ersteller);
    // An empty value is written as NULL. DateOnly cuts the time of day, which is the fraction of a
    // TDateTime: 45292.75 becomes 45292.0.
    auto addDate = [&](const QString &Field, const TNullableDateTime &Value, bool DateOnly) {
        if (Value.IsEmpty())
            values.AddNull(Field);
        else
            values.AddDateTime(Field, DateOnly ? std::floor(Value.GetValue()) : Value.GetValue());
    };
    addDate(QStringLiteral("Datum"), Datum, true);
    addDate(QStringLiteral("ZeitVon"), Von, false);
    addDate(QStringLiteral("ZeitBis"), Bis, false);
    db::TDatabaseHandler *main = context.DatabaseFor(false);
    main->Update(QStringLiteral("Baubericht"), values,
        main->QuoteIdentifier(QStringLiteral("ID")) + QStringLiteral("=:pID"),
        QVariantList { QVariant(qint64(repo)) }, true);
    // After saving, both stamps are equal, so this part no longer shows an edit that the other
    // side lacks.
    FPcEdit = varnok::StampOf(FMyEdit);
    FWasSavedLocal = true;
    IsChanged = false;
}

// Reads the time part from the app's report row. Unlike the host version, the object is cleared
// only once a row was found, so a missing row leaves the former content in place.
void TSyncFullRepoTime::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    const std::int64_t repo = repoReference(References);
    // The two stamp columns are selected as 6 and 7 from version 8 on; they must not be read below
    // that, and HasEdits records which case applied.
    const bool stamps = Context.FDatabaseVersion >= 8;
    const QString sql = QStringLiteral("SELECT rowid, guID, datum, von, bis, ersteller")
        + (stamps ? QStringLiteral(", myChangedErf, pcChangedErf") : QString())
        + QStringLiteral(" FROM berichte WHERE rowid=?1");
    auto statement = Context.Prepare(sql);
    statement->BindInt64(1, repo);
    // 100 is SQLite's SQLITE_ROW; any other result counts as no row.
    if (statement->Step() != 100)
        throw ELoadException(QStringLiteral("No result on: ") + sql);
    Clear();
    OtherID = statement->ColumnAsInt64(0);
    FGuID = TextToGuID(statement->ColumnAsText(1));
    FSort = 0;
    Datum = varnok::StampOf(statement->ColumnAsDateTime(2, 0));
    Von = varnok::StampOf(statement->ColumnAsDateTime(3, 0));
    Bis = varnok::StampOf(statement->ColumnAsDateTime(4, 0));
    Ersteller = statement->ColumnAsText(5);
    HasEdits = stamps;
    if (stamps) {
        FMyEdit = statement->ColumnAsStamp(6);
        FPcEdit = varnok::StampOf(statement->ColumnAsStamp(7));
    }
}

void TSyncFullRepoTime::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    const std::int64_t repo = repoReference(References);
    // Looks the row up by the report's id if this object wasn't loaded from the app side. A result
    // of 0 means there is no such row and leads to the insert below.
    if (OtherID <= 0)
        OtherID = Context
                      .Scalar(QStringLiteral("SELECT [rowid] FROM [berichte] WHERE [rowid]=?1"),
                          qint64(repo), QVariant(qint64(0)))
                      .toLongLong();
    db::TDatabaseValues values;
    values.Add(QStringLiteral("ersteller"), Ersteller);
    values.AddDateTime(QStringLiteral("datum"), Datum.GetValue());
    values.AddDateTime(QStringLiteral("von"), Von.GetValue());
    values.AddDateTime(QStringLiteral("bis"), Bis.GetValue());
    // App databases before version 8 have no stamp columns of the time part.
    if (Context.FDatabaseVersion >= 8 && HasEdits) {
        values.AddDateTime(QStringLiteral("myChangedErf"), FMyEdit);
        values.AddDateTime(QStringLiteral("pcChangedErf"), FPcEdit.GetValue());
    } else if (Context.FDatabaseVersion >= 8) {
        // Without stamps to hand on, the part is marked as edited now.
        values.AddDateTime(QStringLiteral("myChangedErf"), platform::rtl::Now());
    }
    // Only a fresh insert puts an id into the references; an update leaves them alone.
    if (OtherID <= 0) {
        OtherID = Context.Insert(values, QStringLiteral("berichte"), true);
        References.SetID(vkRepoTime, OtherID, false);
    } else {
        Context.Update(values, QStringLiteral("berichte"), OtherID, true);
    }
    FWasSavedOther = true;
    IsChanged = false;
}

// Accepts a time part or a whole report. For a report it calls itself with that report's time
// part, which is of the second type, so this goes one level deep only. A null Source counts as
// type 0 and goes to RaiseTypeMismatch.
void TSyncFullRepoTime::Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode)
{
    const std::int32_t type = Source ? Source->DataInfo()->TypeID() : 0;
    if (type == vkRepo) {
        Equalise(&static_cast<TSyncFullRepo *>(Source)->Time(), SaveMode);
        return;
    }
    if (type != vkRepoTime)
        RaiseTypeMismatch(Source);
    auto *source = static_cast<TSyncFullRepoTime *>(Source);
    Ersteller = source->Ersteller;
    Datum = source->Datum;
    Von = source->Von;
    Bis = source->Bis;
    // Stamps are taken over only if the source has them; otherwise the own stamps and HasEdits
    // stay as they were.
    if (source->HasEdits) {
        FMyEdit = source->FMyEdit;
        FPcEdit = source->FPcEdit;
        HasEdits = true;
    }
    // This flag makes TSyncFullRepo::Save include the time columns of an existing report.
    IsChanged = true;
}

// The order of the values is the format and must match Read. The two stamps are present only if
// the flag written before them is true.
void TSyncFullRepoTime::Write(TSyncDataContextVK *, TSyncBinaryWriter &Writer)
{
    Writer.AddBlock(tagRepoMain);
    Writer.WriteString(GuIDToText(FGuID));
    Writer.WriteString(Ersteller);
    Writer.WriteNullableTimeStamp(Datum);
    Writer.WriteNullableTimeStamp(Von);
    Writer.WriteNullableTimeStamp(Bis);
    Writer.WriteBool(HasEdits);
    if (HasEdits) {
        Writer.WriteNullableTimeStamp(varnok::StampOf(FMyEdit));
        Writer.WriteNullableTimeStamp(FPcEdit);
    }
    Writer.AddBlock(vkTagEnd);
}

// Skips blocks with other tags and stops at the end tag or when the blocks run out.
void TSyncFullRepoTime::Read(TSyncDataContextVK *, TSyncBinaryReader &Reader)
{
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        if (tag != tagRepoMain)
            continue;
        // The values go into locals first and are assigned after CheckBlockEnd, so a block that
        // raises while being read leaves the object unchanged.
        const QUuid guid = TextToGuID(Reader.ReadString());
        QString creator = Reader.ReadString();
        const TNullableDateTime datum = Reader.ReadNullableTimeStamp();
        const TNullableDateTime von = Reader.ReadNullableTimeStamp();
        const TNullableDateTime bis = Reader.ReadNullableTimeStamp();
        const bool edits = Reader.ReadBool();
        TNullableDateTime my;
        TNullableDateTime pc;
        if (edits) {
            my = Reader.ReadNullableTimeStamp();
            pc = Reader.ReadNullableTimeStamp();
        }
        CheckBlockEnd(Reader);
        FGuID = guid;
        Ersteller = std::move(creator);
        Datum = datum;
        Von = von;
        Bis = bis;
        HasEdits = edits;
        // Without stamps in the block both locals are still empty here, so stamps from before are
        // replaced and not kept.
        FMyEdit = my.GetValue();
        FPcEdit = pc;
    }
}

// ---- TSyncFullRepoPers ---------------------------------------------------------------------

void TSyncFullRepoPers::Clear()
{
    TSyncFullKontakt::Clear();
    IsChanged = false;
}

QString TSyncFullRepoPers::GetDisplayText() const
{
    return FDataInfo->DataTypeName();
}

// Loads the person row that belongs to the report. A report without such a row is normal: no
// exception is raised and the object stays as Clear left it.
void TSyncFullRepoPers::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    const std::int64_t repo = repoReference(References);
    // Persons are in the book database that the context has open, hence the check for null before
    // it is used.
    db::TDatabaseHandler *book = context.Data();
    if (!book)
        throw ESyncException(QStringLiteral("No book database is open for ") + HostTable());
    const bool sqlite = book->DatabaseType() == db::deSQLite;
    const QString table = HostTable();
    const QString sql = personSql(table, context.FServerEditFieldName, sqlite);
    Clear();
    db::TDatabaseQuery *query = book->OpenSQL(sql, { qint64(repo) });
    try {
        if (!query->Eof()) {
            const platform::rtl::TDateTime own = varnok::HostStamp(*query, 0);
            const platform::rtl::TDateTime other
                = context.FClientMode ? varnok::HostStamp(*query, 1) : own;
            // Positions follow the text built by personSql: 11 is the ID, and 12 exists only from
            // version 2015 on.
            LocalID = query->FieldAsInt64(11, 0);
            // The order must be that of the selected columns, as field i is read from column 2 +
            // i: the name from 2, the last one from 10.
            QString *fields[] = { &Kontakt_Name, &Kontakt_Firma, &Kontakt_Str, &Kontakt_Ort,
                &Kontakt_Plz, &Kontakt_Tel, &Kontakt_Fax, &Kontakt_Mail, &Kontakt_Cel };
            for (int i = 0; i < 9; ++i)
                *fields[i] = query->FieldAsString(2 + i, QString());
            HasKontakt = true;
            FMyEdit = own;
            FPcEdit = TNullableDateTime(other);
            FGuID = TAppContext::YearVersion >= 2015
                ? TextToGuID(query->FieldAsString(12, QString()))
                : QUuid();
        }
        query->Close();
    } catch (...) {
        query->Close();
        throw;
    }
}

// Inserts or updates the person row of the report. Both ids are checked before the database is
// touched, though the diary's id is used only for an insert.
void TSyncFullRepoPers::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    const std::int64_t repo = repoReference(References);
    const std::int64_t bookID = varnok::BookReference(References);
    if (bookID <= 0)
        throw ERefsException(QStringLiteral("BookID"));
    db::TDatabaseHandler *book = context.Data();
    if (!book)
        throw ESyncException(QStringLiteral("No book database is open for ") + HostTable());
    const QString table = HostTable();
    // Looks for a row the report already has, so that a person object not loaded from the host
    // updates it instead of adding a second one.
    if (LocalID <= 0)
        LocalID = book->CalcInt64(QStringLiteral("SELECT [ID] FROM ") + table
                + QStringLiteral(" WHERE BerichtID=:pBID"),
            0, { qint64(repo) });
    const QString p = table + QLatin1Char('_');
    db::TDatabaseValues values;
    values.AddDateTime(QStringLiteral("[LastChange]"), FMyEdit);
    // Pairs each column suffix with its field. Pointers are kept, so the texts are read only when
    // the values are added below.
    const std::pair<const char *, const QString *> columns[] = { { "Name", &Kontakt_Name },
        { "Firma", &Kontakt_Firma }, { "Strasse", &Kontakt_Str }, { "Ort", &Kontakt_Ort },
        { "PLZ", &Kontakt_Plz }, { "Telefon", &Kontakt_Tel }, { "Fax", &Kontakt_Fax },
        { "EMail", &Kontakt_Mail }, { "Funk", &Kontakt_Cel } };
    for (const auto &[column, field] : columns)
        values.Add(p + QLatin1String(column), *field);
    // The links to diary and report are written on insert only; an update leaves them as they are.
    if (LocalID <= 0) {
        values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
        values.Add(QStringLiteral("BerichtID"), static_cast<long long>(repo));
        LocalID = book->Insert(table, values, true);
        References.SetID(FDataInfo->TypeID(), LocalID, false);
    } else {
        book->Update(table, values,
            book->QuoteIdentifier(QStringLiteral("ID")) + QStringLiteral("=:pID"),
            QVariantList { QVariant(qint64(LocalID)) }, true);
    }
    // Equal stamps on both sides mark the row as up to date after the save.
    FPcEdit = varnok::StampOf(FMyEdit);
    FWasSavedLocal = true;
    IsChanged = false;
}

// The contact's own save does the work; here only the change flag is dropped afterwards, so it
// survives if that save throws.
void TSyncFullRepoPers::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    TSyncFullKontakt::Save(Context, References);
    IsChanged = false;
}

// Takes a contact or a whole report as source. From a report the counterpart of the own type is
// picked, so a Herr is never filled from a Leit.
void TSyncFullRepoPers::Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode)
{
    if (auto *repo = dynamic_cast<TSyncFullRepo *>(Source)) {
        const std::int32_t type = FDataInfo->TypeID();
        // Sige is the preset and is replaced for the two other types.
        TSyncFullRepoPers *counterpart = &repo->Sige();
        if (type == vkRepoHerr)
            counterpart = &repo->Herr();
        else if (type == vkRepoLeit)
            counterpart = &repo->Leit();
        Equalise(counterpart, SaveMode);
        return;
    }
    TSyncFullKontakt::Equalise(Source, SaveMode);
    IsChanged = true;
}

void TSyncFullRepoHerr::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkRepoHerr, Values);
}

TSyncFullRepoHerr::TSyncFullRepoHerr()
    : TSyncFullRepoPers(varnok::InfoOf(vkRepoHerr))
{
    Clear();
}

void TSyncFullRepoLeit::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkRepoLeit, Values);
}

TSyncFullRepoLeit::TSyncFullRepoLeit()
    : TSyncFullRepoPers(varnok::InfoOf(vkRepoLeit))
{
    Clear();
}

void TSyncFullRepoSige::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkRepoSige, Values);
}

TSyncFullRepoSige::TSyncFullRepoSige()
    : TSyncFullRepoPers(varnok::InfoOf(vkRepoSige))
{
    Clear();
}

// ---- TSyncFullRepo -------------------------------------------------------------------------

void TSyncFullRepo::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkRepo, Values);
}

// The parts are created in the initialiser list, before Clear runs in the body and passes through
// them.
TSyncFullRepo::TSyncFullRepo()
    : TSyncFullDataVK(varnok::InfoOf(vkRepo))
    , FHerr(std::make_unique<TSyncFullRepoHerr>())
    , FLeit(std::make_unique<TSyncFullRepoLeit>())
    , FSige(std::make_unique<TSyncFullRepoSige>())
    , FTime(std::make_unique<TSyncFullRepoTime>())
{
    Clear();
}

// The four parts are held by unique_ptr and are destroyed with the report.
TSyncFullRepo::~TSyncFullRepo() = default;

// Gives the owned part and never null after construction. Any type other than Herr or Leit ends at
// Sige, so callers must pass one of the three person types.
TSyncFullRepoPers *TSyncFullRepo::person(std::int32_t Type) const
{
    switch (Type) {
    case vkRepoHerr:
        return FHerr.get();
    case vkRepoLeit:
        return FLeit.get();
    default:
        return FSige.get();
    }
}

void TSyncFullRepo::Clear()
{
    TSyncFullDataVK::Clear();
    // The four parts are created together, so testing one is enough.
    if (FHerr) {
        FHerr->Clear();
        FLeit->Clear();
        FSige->Clear();
        FTime->Clear();
    }
    HasNumEdit = false;
    MyNumEdit.Clear();
    PcNumEdit.Clear();
    IsChanged = false;
}

QString TSyncFullRepo::GetDisplayText() const
{
    return Nummer;
}

// Loads the report row first and then the three persons, which have queries of their own.
// LocateHost finds the row, but the persons need the report's id in the references under vkRepo.
void TSyncFullRepo::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // The version decides which columns may be asked for; Bezeichnung is selected from 2022 on
    // only.
    const std::int32_t year = TAppContext::YearVersion;
    // The head text supplies columns 0 to 4, so the report's own columns start at 5: the dates are
    // 5 to 7, the number 8, the creator 9, the closed value 10 and the title 11. A column added to
    // the head would shift all of them.
    const QString sql = context.FSelectHeadSorted
        + QStringLiteral("  [Datum], [ZeitVon], [ZeitBis],  [BerichtNummer],  [Ersteller], "
                         "[Abgeschlossen]")
        + (year >= 2022 ? QStringLiteral(", [Bezeichnung]") : QString())
        + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE [ID]=:p1");
    Clear();
    db::TDatabaseQuery *query = database->OpenSQL(sql, { qint64(id) });
    try {
        if (query->Eof())
            throw ELoadException(QStringLiteral("No result on: ") + sql);
        IsChanged = false;
        // Has to run before the stamps are copied below, because it fills the report's own stamps
        // from the head columns.
        context.SetHead(*query, *this, 0);
        FTime->Datum = hostDate(*query, 5);
        FTime->Von = hostDate(*query, 6);
        FTime->Bis = hostDate(*query, 7);
        FTime->Ersteller = query->FieldAsString(9, QString());
        FTime->IsChanged = false;
        Nummer = query->FieldAsString(8, QString());
        Closed = closedValue(query->FieldAsInt32(10, 0));
        // The row has one stamp pair for everything, so the time part and the number get the
        // report's stamps.
        if (year >= 2016) {
            FTime->HasEdits = true;
            FTime->FMyEdit = FMyEdit;
            FTime->FPcEdit = FPcEdit;
            HasNumEdit = true;
            MyNumEdit = varnok::StampOf(FMyEdit);
            PcNumEdit = FPcEdit;
        }
        HasBezeichnung = year >= 2022;
        Bezeichnung = HasBezeichnung ? query->FieldAsString(11, QString()) : QString();
        query->Close();
    } catch (...) {
        query->Close();
        throw;
    }
    // The persons are loaded after the report's query is closed. If one of them throws, the
    // report's own fields are already filled.
    FHerr->Load(LocalContext, References);
    FLeit->Load(LocalContext, References);
    FSige->Load(LocalContext, References);
}

// Writes the report and then its persons to the host. The diary's id is required even for an
// update.
void TSyncFullRepo::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    const std::int64_t bookID = varnok::BookReference(References);
    if (bookID <= 0)
        throw ERefsException(QStringLiteral("BookID"));
    const std::int32_t year = TAppContext::YearVersion;
    // If the run has a sort list, its number and position win over those copied from the other
    // side, since the list holds the order made consistent for the whole diary.
    TSyncSortItem *item = sortItemOf(context.FRepoSortList.get(), FGuID);
    if (item) {
        Nummer = item->FCurText;
        FSort = item->FSort;
    }
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    // LocateHost also supplies the database and table, which the insert needs as well.
    const bool exists = LocateHost(context, References, database, table, id) && id > 0;
    db::TDatabaseValues values;
    // A new report needs its time columns in any case; for an existing one they are written only
    // if the time part was changed.
    if (!exists || FTime->IsChanged) {
        // The row has one stamp only, so the time part's stamp becomes the report's. This must
        // happen before the head values are added.
        if (year >= 2016 && FTime->HasEdits)
            FMyEdit = FTime->FMyEdit;
        AddHostHeadValues(context, values, bookID);
        values.AddDateTime(QStringLiteral("Datum"), std::floor(FTime->Datum.GetValue()));
        values.AddDateTime(QStringLiteral("ZeitVon"), FTime->Von.GetValue());
        values.AddDateTime(QStringLiteral("ZeitBis"), FTime->Bis.GetValue());
        values.Add(QStringLiteral("Ersteller"), FTime->Ersteller);
        FTime->FPcEdit = varnok::StampOf(FTime->FMyEdit);
    } else {
        AddHostHeadValues(context, values, bookID);
    }
    values.Add(QStringLiteral("BerichtNummer"), Nummer);
    values.Add(QStringLiteral("Abgeschlossen"), Closed);
    if (HasBezeichnung && year >= 2022)
        values.Add(QStringLiteral("Bezeichnung"), Bezeichnung);
    if (exists) {
        // Normally an existing report keeps its diary link; with this flag it is set again on each
        // save.
        if (context.FAlwaysApplyParent)
            values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
        database->Update(table, values,
            database->QuoteIdentifier(QStringLiteral("ID")) + QStringLiteral("=:pID"),
            QVariantList { QVariant(qint64(id)) }, true);
    } else {
        // Written on insert only and from version 2017 on: 1 for the type vkVHB411Repo, 0 for
        // every other type.
        if (year >= 2017)
            values.Add(QStringLiteral("Art"), FDataInfo->TypeID() == vkVHB411Repo ? 1 : 0);
        values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
        id = database->Insert(table, values, true);
        // Must come before the persons are saved, as each of them reads the report's id from the
        // references.
        References.SetID(vkRepo, id, false);
        LocalID = id;
    }
    // Tells the sort item which row now holds the report, be it new or updated.
    if (item)
        item->SavedLocal(std::int32_t(id));
    // A new report writes every person that has a contact; an existing one only the changed ones.
    // A person without contact is passed over, so a row it may have on the host is not touched
    // here.
    for (TSyncFullRepoPers *p : { person(vkRepoHerr), person(vkRepoLeit), person(vkRepoSige) })
        if ((!exists || p->IsChanged) && p->HasKontakt)
            p->Save(LocalContext, References);
    FPcEdit = varnok::StampOf(FMyEdit);
    FWasSavedLocal = true;
    IsChanged = false;
}

// Loads the report from the app's database in one row read, followed by one contact load per
// person. A missing row throws before Clear, so the former content then remains.
void TSyncFullRepo::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        throw ERefsException(QStringLiteral("ID"));
    const std::int32_t version = Context.FDatabaseVersion;
    QString sql = QStringLiteral("SELECT rowid, guID, myChanged, pcChanged, sort, parentID, "
                                 "nummer, datum, von, bis, bauherr, bauleiter, sige, ersteller, "
                                 "closed");
    // Four NULLs take the place of the missing stamp columns, so the title is at position 19
    // whatever the version.
    sql += version >= 8 ? QStringLiteral(", myChangedNum, pcChangedNum, myChangedErf, pcChangedErf")
                        : QStringLiteral(", NULL, NULL, NULL, NULL");
    if (version >= 29)
        sql += QStringLiteral(", bezeichnung");
    sql += QStringLiteral(" FROM [berichte] WHERE [rowid]=?1");
    auto statement = Context.Prepare(sql);
    statement->BindInt64(1, id);
    if (statement->Step() != 100)
        throw ELoadException(QStringLiteral("No result on: ") + sql);
    Clear();
    IsChanged = false;
    OtherID = statement->ColumnAsInt64(0);
    FGuID = TextToGuID(statement->ColumnAsText(1));
    FMyEdit = statement->ColumnAsStamp(2);
    FPcEdit = varnok::StampOf(statement->ColumnAsStamp(3));
    FSort = statement->ColumnAsInt64(4);
    Nummer = statement->ColumnAsText(6);
    FTime->Datum = varnok::StampOf(statement->ColumnAsDateTime(7, 0));
    FTime->Von = varnok::StampOf(statement->ColumnAsDateTime(8, 0));
    FTime->Bis = varnok::StampOf(statement->ColumnAsDateTime(9, 0));
    FTime->Ersteller = statement->ColumnAsText(13);
    Closed = statement->ColumnAsInt32(14);
    // One version test stands for both stamp pairs, as number and time stamps came with the same
    // database version.
    HasNumEdit = version >= 8;
    FTime->HasEdits = HasNumEdit;
    if (HasNumEdit) {
        MyNumEdit = varnok::StampOf(statement->ColumnAsStamp(15));
        PcNumEdit = varnok::StampOf(statement->ColumnAsStamp(16));
        FTime->FMyEdit = statement->ColumnAsStamp(17);
        FTime->FPcEdit = varnok::StampOf(statement->ColumnAsStamp(18));
        CheckEdit(*FTime, editMy);
    }
    HasBezeichnung = version >= 29;
    Bezeichnung = HasBezeichnung ? statement->ColumnAsText(19) : QString();
    // The row's contact ids must be fetched before the statement is released in the next step,
    // since its columns can't be read afterwards.
    const std::int64_t herr = statement->ColumnAsInt64(10);
    const std::int64_t leit = statement->ColumnAsInt64(11);
    const std::int64_t sige = statement->ColumnAsInt64(12);
    statement.reset();
    FHerr->LoadKontakt(Context, herr);
    FLeit->LoadKontakt(Context, leit);
    FSige->LoadKontakt(Context, sige);
    // The persons are checked before the report itself; the time part was checked above, and only
    // if it has stamps.
    for (TSyncFullDataVK *p : { static_cast<TSyncFullDataVK *>(FHerr.get()),
             static_cast<TSyncFullDataVK *>(FLeit.get()),
             static_cast<TSyncFullDataVK *>(FSige.get()), static_cast<TSyncFullDataVK *>(this) })
        CheckEdit(*p, editMy);
}

// Writes the report to the app's database: a new one is inserted first and then updated with its
// contact links, an existing one gets a single update.
void TSyncFullRepo::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    const std::int64_t bookID = varnok::BookReference(References);
    if (bookID <= 0)
        throw ERefsException(QStringLiteral("BookID"));
    const std::int32_t version = Context.FDatabaseVersion;
    db::TDatabaseValues values;
    if (auto *vk = GetVarnokDataContext()) {
        if (vk->FRepoSortList) {
            TSyncSortItem *item = sortItemOf(vk->FRepoSortList.get(), FGuID);
            // Set even when no item was found, so that the item of the report saved before doesn't
            // stay in the context.
            Context.FSortItem = item;
            if (item) {
                Nummer = item->FCurText;
                FSort = item->FSort;
            }
        }
    }
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateDevice(Context, References, table, id) && id > 0;
    AddDeviceHeadValues(Context, table, values, exists, bookID);
    values.Add(QStringLiteral("nummer"), Nummer);
    // App databases before version 8 have no stamp columns of number and time part.
    const bool stamps = version >= 8;
    // Without number stamps of its own, the report's number is marked as edited now.
    if (stamps && HasNumEdit) {
        values.AddDateTime(QStringLiteral("myChangedNum"), MyNumEdit.GetValue());
        values.AddDateTime(QStringLiteral("pcChangedNum"), PcNumEdit.GetValue());
    } else if (stamps) {
        values.AddDateTime(QStringLiteral("myChangedNum"), varnok::Now());
    }
    values.Add(QStringLiteral("closed"), Closed);
    // As on the host, the time columns go along for a new report or a changed time part. Its
    // stamps are left out if the part has none.
    if (!exists || FTime->IsChanged) {
        values.Add(QStringLiteral("ersteller"), FTime->Ersteller);
        values.AddDateTime(QStringLiteral("datum"), FTime->Datum.GetValue());
        values.AddDateTime(QStringLiteral("von"), FTime->Von.GetValue());
        values.AddDateTime(QStringLiteral("bis"), FTime->Bis.GetValue());
        if (stamps && FTime->HasEdits) {
            values.AddDateTime(QStringLiteral("myChangedErf"), FTime->FMyEdit);
            values.AddDateTime(QStringLiteral("pcChangedErf"), FTime->FPcEdit.GetValue());
        }
    }
    if (version >= 29 && HasBezeichnung)
        values.Add(QStringLiteral("bezeichnung"), Bezeichnung);
    // The insert comes before the contacts are linked because LinkKontakt is given the report's
    // row id. The values are then emptied so that the update below doesn't write the inserted
    // columns a second time.
    if (!exists) {
        id = Context.Insert(values, table, true);
        References.SetID(FDataInfo->TypeID(), id, false);
        OtherID = id;
        values.Clear();
    }
    for (TSyncFullRepoPers *p : { person(vkRepoHerr), person(vkRepoLeit), person(vkRepoSige) }) {
        if ((!exists || p->IsChanged) && p->HasKontakt) {
            p->LinkKontakt(Context, values, QStringLiteral("berichte"), p->ReportColumn(), bookID,
                OtherID);
            p->IsChanged = false;
        }
    }
    // Nothing is left to write for a new report without contacts, so the update is skipped.
    if (values.Count() > 0)
        Context.Update(values, table, OtherID, true);
    FWasSavedOther = true;
    IsChanged = false;
}

// Copies edit stamps only, no data and no change flags. A null source or one of another type is
// ignored without an error, unlike in Equalise.
void TSyncFullRepo::ApplyEdit(TSyncFullData *Source)
{
    if (!Source || Source->DataInfo()->TypeID() != FDataInfo->TypeID())
        return;
    auto *source = static_cast<TSyncFullRepo *>(Source);
    for (std::int32_t type : { vkRepoHerr, vkRepoLeit, vkRepoSige }) {
        TSyncFullRepoPers *own = person(type);
        TSyncFullRepoPers *other = source->person(type);
        own->FMyEdit = other->FMyEdit;
        own->FPcEdit = other->FPcEdit;
    }
    if (source->FTime->HasEdits) {
        FTime->FMyEdit = source->FTime->FMyEdit;
        FTime->FPcEdit = source->FTime->FPcEdit;
        FTime->HasEdits = true;
    }
    FMyEdit = source->FMyEdit;
    FPcEdit = source->FPcEdit;
}

// Passes the call to each part before the report itself, so that no part keeps an old stamp for
// the other side.
void TSyncFullRepo::ApplyPcEdit()
{
    FHerr->ApplyPcEdit();
    FLeit->ApplyPcEdit();
    FSige->ApplyPcEdit();
    FTime->ApplyPcEdit();
    TSyncFullDataVK::ApplyPcEdit();
}

// Copies from a whole report or from a single part. For a report the mode decides how much: a data
// change copies everything, a name change just the number with its stamps, and a data change wins
// if both are set.
void TSyncFullRepo::Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode)
{
    const std::int32_t type = Source ? Source->DataInfo()->TypeID() : 0;
    if (type == vkRepo) {
        auto *source = static_cast<TSyncFullRepo *>(Source);
        if (SaveMode.Contains(syncItm_DataChange)) {
            EqualiseData(Source);
            // Each part sets its own change flag here, which is what makes the following Save
            // write it.
            FHerr->Equalise(source->FHerr.get(), SaveMode);
            FLeit->Equalise(source->FLeit.get(), SaveMode);
            FSige->Equalise(source->FSige.get(), SaveMode);
            FTime->Equalise(source->FTime.get(), SaveMode);
            Nummer = source->Nummer;
            Closed = closedValue(source->Closed);
            if (source->HasNumEdit) {
                MyNumEdit = source->MyNumEdit;
                PcNumEdit = source->PcNumEdit;
                HasNumEdit = true;
            }
            if (source->HasBezeichnung) {
                Bezeichnung = source->Bezeichnung;
                HasBezeichnung = true;
            }
        } else if (SaveMode.Contains(syncItm_NameChange)) {
            Nummer = source->Nummer;
            if (source->HasNumEdit) {
                MyNumEdit = source->MyNumEdit;
                PcNumEdit = source->PcNumEdit;
                HasNumEdit = true;
            }
        }
    } else if (type == vkRepoTime) {
        FTime->Equalise(Source, SaveMode);
    } else if (type >= vkRepoHerr && type <= vkRepoSige) {
        person(type)->Equalise(Source, SaveMode);
    } else {
        RaiseTypeMismatch(Source);
    }
    // Set for each accepted source, whatever the mode copied.
    IsChanged = true;
}

// Writes the report as tagged blocks. Compact mode stores the dates once as time stamps; otherwise
// the main block holds them as date-times and a later block repeats them as time stamps.
void TSyncFullRepo::Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer)
{
    const bool compact = Writer.CompactMode();
    WriteHead(Writer, false);
    Writer.AddBlock(tagRepoMain);
    Writer.WriteString(Nummer);
    for (const TNullableDateTime *d : { &FTime->Datum, &FTime->Von, &FTime->Bis }) {
        if (compact)
            Writer.WriteNullableTimeStamp(*d);
        else
            Writer.WriteNullableDateTime(*d);
    }
    Writer.WriteString(FTime->Ersteller);
    Writer.WriteInt32(Closed);
    Writer.AddBlock(tagRepoEdits);
    Writer.WriteBool(HasNumEdit);
    // Each pair follows only if its flag is true; Read takes the flags to know how many values
    // come next.
    if (HasNumEdit) {
        Writer.WriteNullableTimeStamp(MyNumEdit);
        Writer.WriteNullableTimeStamp(PcNumEdit);
    }
    Writer.WriteBool(FTime->HasEdits);
    if (FTime->HasEdits) {
        Writer.WriteNullableTimeStamp(varnok::StampOf(FTime->FMyEdit));
        Writer.WriteNullableTimeStamp(FTime->FPcEdit);
    }
    // The title block is left out if the title is unknown, so that a reader can tell this from an
    // empty title.
    if (HasBezeichnung) {
        Writer.AddBlock(tagRepoTitle);
        Writer.WriteString(Bezeichnung);
    }
    FHerr->WriteKontakt(DataContext, Writer, vkTagRepoHerr);
    FLeit->WriteKontakt(DataContext, Writer, vkTagRepoLeit);
    FSige->WriteKontakt(DataContext, Writer, vkTagRepoSige);
    // These blocks come after the main and person blocks on purpose: Read assigns in stream order,
    // so the later values replace the earlier ones.
    if (!compact) {
        Writer.AddBlock(tagRepoDates);
        Writer.WriteNullableTimeStamp(FTime->Datum);
        Writer.WriteNullableTimeStamp(FTime->Von);
        Writer.WriteNullableTimeStamp(FTime->Bis);
        Writer.AddBlock(vkTagKontaktEdits);
        // Two stamps per person in the order Herr, Leit, Sige, six values in all; Read counts on
        // exactly this order.
        for (TSyncFullRepoPers *p : { person(vkRepoHerr), person(vkRepoLeit), person(vkRepoSige) }) {
            Writer.WriteNullableTimeStamp(varnok::StampOf(p->FMyEdit));
            Writer.WriteNullableTimeStamp(p->FPcEdit);
        }
    }
    Writer.AddBlock(vkTagEnd);
}

// The parts are cleared at the start, while fields such as the number and the title keep their
// values unless a block brings new ones. The reader's mode must match the one used for writing, as
// it selects how the dates are read.
void TSyncFullRepo::Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader)
{
    FHerr->Clear();
    FLeit->Clear();
    FSige->Clear();
    FTime->Clear();
    const bool compact = Reader.CompactMode();
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        // The head blocks are handled by the base class; a true result means the block is used up.
        if (ReadHead(Reader))
            continue;
        switch (tag) {
        case tagRepoMain: {
            // All values are read into locals and checked before any field is set, so a damaged
            // block can't leave the report half filled. The other blocks read here follow the same
            // rule.
            QString number = Reader.ReadString();
            TNullableDateTime dates[3];
            for (TNullableDateTime &d : dates)
                d = compact ? Reader.ReadNullableTimeStamp() : Reader.ReadNullableDateTime();
            QString creator = Reader.ReadString();
            const std::int32_t closed = Reader.ReadInt32();
            CheckBlockEnd(Reader);
            Nummer = std::move(number);
            FTime->Datum = dates[0];
            FTime->Von = dates[1];
            FTime->Bis = dates[2];
            FTime->Ersteller = std::move(creator);
            Closed = closedValue(closed);
            break;
        }
        case tagRepoEdits: {
            const bool num = Reader.ReadBool();
            TNullableDateTime numMy;
            TNullableDateTime numPc;
            if (num) {
                numMy = Reader.ReadNullableTimeStamp();
                numPc = Reader.ReadNullableTimeStamp();
            }
            const bool time = Reader.ReadBool();
            TNullableDateTime timeMy;
            TNullableDateTime timePc;
            if (time) {
                timeMy = Reader.ReadNullableTimeStamp();
                timePc = Reader.ReadNullableTimeStamp();
            }
            CheckBlockEnd(Reader);
            // Flags and stamps are replaced together; with a false flag the locals are empty, so
            // older stamps don't remain.
            HasNumEdit = num;
            MyNumEdit = numMy;
            PcNumEdit = numPc;
            FTime->HasEdits = time;
            FTime->FMyEdit = timeMy.GetValue();
            FTime->FPcEdit = timePc;
            break;
        }
        case tagRepoDates: {
            // Replaces the dates set by the main block, which Write puts earlier in the stream.
            TNullableDateTime dates[3];
            for (TNullableDateTime &d : dates)
                d = Reader.ReadNullableTimeStamp();
            CheckBlockEnd(Reader);
            FTime->Datum = dates[0];
            FTime->Von = dates[1];
            FTime->Bis = dates[2];
            break;
        }
        case tagRepoTitle: {
            QString title = Reader.ReadString();
            CheckBlockEnd(Reader);
            Bezeichnung = std::move(title);
            HasBezeichnung = true;
            break;
        }
        case vkTagKontaktEdits: {
            TNullableDateTime stamps[6];
            for (TNullableDateTime &s : stamps)
                s = Reader.ReadNullableTimeStamp();
            CheckBlockEnd(Reader);
            // Steps through the stamps in pairs: Herr gets 0 and 1, Leit 2 and 3, Sige 4 and 5.
            int i = 0;
            for (TSyncFullRepoPers *p :
                { person(vkRepoHerr), person(vkRepoLeit), person(vkRepoSige) }) {
                p->FMyEdit = stamps[i].GetValue();
                p->FPcEdit = stamps[i + 1];
                i += 2;
            }
            break;
        }
        case vkTagRepoHerr:
        case vkTagRepoLeit:
        case vkTagRepoSige:
            // Turns the tag into the person type by its distance from the first tag, so the three
            // tags and the three types must be numbered in the same order and with the same gaps.
            // A distance of 0 gives Herr.
            person(vkRepoHerr + (tag - vkTagRepoHerr))->ReadKontakt(DataContext, Reader, true);
            break;
        // Unknown blocks are passed over, so a stream with additional blocks can still be read.
        default:
            break;
        }
    }
}

// Reads the untagged format, where only the sequence tells the values apart. Each read must stay
// in place, and none may be left out even if its value isn't needed, or everything after it would
// be misread.
void TSyncFullRepo::Read_2014(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream)
{
    const TStreamSource source(Stream);
    FGuID = TextToGuID(StreamReadString(source));
    FSort = StreamReadInt32(source);
    const double my = StreamReadDouble(source);
    // A negative stamp counts as none: -1 becomes 0.
    FMyEdit = my < 0 ? 0 : my;
    FPcEdit = varnok::StampOf(StreamReadDouble(source));
    Nummer = StreamReadString(source);
    FTime->Datum = varnok::StampOf(StreamReadDouble(source));
    FTime->Von = varnok::StampOf(StreamReadDouble(source));
    FTime->Bis = varnok::StampOf(StreamReadDouble(source));
    FTime->Ersteller = StreamReadString(source);
    Closed = closedValue(StreamReadInt32(source));
    // The contacts follow directly in the same stream, so they must be read in this order after
    // the report's fields.
    FHerr->ReadKontakt_2014(DataContext, Stream, true);
    FLeit->ReadKontakt_2014(DataContext, Stream, true);
    FSige->ReadKontakt_2014(DataContext, Stream, true);
    // This sequence has neither time stamps nor a title, so both are reset in case the object was
    // used before.
    FTime->HasEdits = false;
    HasBezeichnung = false;
    Bezeichnung.clear();
}

} // namespace synchronisation
