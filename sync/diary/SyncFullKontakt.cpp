/*
 * Carries contact data between the host table of companies, the app's kontakte rows or prefixed
 * columns of other app rows, and the tagged record stream. TSyncFullDataAndKontakt holds the
 * contact fields and the steps for them, so that other records can carry a contact, while
 * TSyncFullKontakt is a record that consists of a contact and drives those steps from its load,
 * save, read and write methods. HasKontakt says whether the fields hold a contact, and
 * HasSeparateName whether the first name stands apart or is part of Kontakt_Name. The type ID
 * decides which columns are written and who owns a row, and the references must already hold the
 * owner's ID where one is required.
 */
#include "sync/diary/SyncFullKontakt.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncDataContext.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

#include <cstring>

namespace synchronisation {

namespace {

// "A, B", or the non-empty one of the two.
QString joinParts(const QString &A, const QString &B)
{
    if (A.isEmpty())
        return B;
    if (B.isEmpty())
        return A;
    return A + QStringLiteral(", ") + B;
}

bool isReportPerson(std::int32_t Type)
{
    // Relies on the report person types being consecutive numbers with no other type between them.
    return Type >= vkRepoHerr && Type <= vkRepoSige;
}

bool isAttendee(std::int32_t Type)
{
    // The same holds for attendees, and their distance from vkTalkHerr also goes into the stored
    // type column, so reordering these IDs would change the meaning of stored rows.
    return Type >= vkTalkHerr && Type <= vkTalkMail;
}

// The report column that links a report person's kontakte row.
QString reportColumn(std::int32_t Type)
{
    // The last case takes whatever is left, so callers test isReportPerson first.
    switch (Type) {
    case vkRepoHerr:
        return QStringLiteral("bauherr");
    case vkRepoLeit:
        return QStringLiteral("bauleiter");
    default:
        return QStringLiteral("sige");
    }
}

std::int64_t referenceID(TSyncReferences &References, std::int32_t Type)
{
    // A failed lookup becomes 0, so callers need a single test for "not positive" and can raise
    // with the name of the reference they miss.
    std::int64_t id = 0;
    if (!References.GetID(Type, id, false))
        return 0;
    return id;
}

} // namespace

// ---- TSyncFullFile -------------------------------------------------------------------------

bool TSyncFullFile::HasFileContent() const
{
    return true;
}

QString TSyncFullFile::DeviceFilePath() const
{
    // The two parts are joined as they stand, so the directory has to bring its own trailing
    // separator.
    return FDataInfo->PathOnDevice() + DeviceFileName();
}

// ---- TSyncFullDataAndKontakt ---------------------------------------------------------------

void TSyncFullDataAndKontakt::Clear()
{
    TSyncFullDataVK::Clear();
    ClearKontakt();
}

void TSyncFullDataAndKontakt::ClearKontakt()
{
    // GUID and stamps stay untouched, so a record that merely carries a contact can drop it and
    // keep its own head.
    for (QString *s : { &Kontakt_Firma, &Kontakt_Name, &Kontakt_VorName, &Kontakt_Mail,
             &Kontakt_Tel, &Kontakt_Cel, &Kontakt_Fax, &Kontakt_Plz, &Kontakt_Ort, &Kontakt_Str,
             &Kontakt_Branche })
        s->clear();
    HasKontakt = false;
    HasSeparateName = false;
}

void TSyncFullDataAndKontakt::AssignKontakt(const TSyncFullDataAndKontakt &Source)
{
    Kontakt_Firma = Source.Kontakt_Firma;
    Kontakt_Name = Source.Kontakt_Name;
    Kontakt_VorName = Source.Kontakt_VorName;
    Kontakt_Mail = Source.Kontakt_Mail;
    Kontakt_Tel = Source.Kontakt_Tel;
    Kontakt_Cel = Source.Kontakt_Cel;
    Kontakt_Fax = Source.Kontakt_Fax;
    Kontakt_Plz = Source.Kontakt_Plz;
    Kontakt_Ort = Source.Kontakt_Ort;
    Kontakt_Str = Source.Kontakt_Str;
    Kontakt_Branche = Source.Kontakt_Branche;
    // The flags travel with the fields, because Kontakt_Name can only be read correctly together
    // with HasSeparateName. GUID and stamps are not copied here.
    HasKontakt = Source.HasKontakt;
    HasSeparateName = Source.HasSeparateName;
}

QString TSyncFullDataAndKontakt::JoinedName() const
{
    // With separate names "A" and "B" the result is "A, B"; without the flag Kontakt_VorName is
    // ignored, since the name is already whole.
    return HasSeparateName ? joinParts(Kontakt_Name, Kontakt_VorName) : Kontakt_Name;
}

void TSyncFullDataAndKontakt::WriteKontakt(
    TSyncDataContextVK *, TSyncBinaryWriter &Writer, std::int32_t Tag)
{
    // No block is written for a missing contact, so a reader's HasKontakt is not set by it.
    if (!HasKontakt)
        return;
    Writer.AddBlock(Tag);
    // The nullable form lets a record without an own stamp go out as null and not as a date.
    const TNullableDateTime my(FMyEdit);
    if (Writer.CompactMode()) {
        Writer.WriteGuID(FGuID);
        Writer.WriteNullableTimeStamp(my);
        Writer.WriteNullableTimeStamp(FPcEdit);
    } else {
        Writer.WriteString(GuIDToText(FGuID));
        Writer.WriteNullableDateTime(my);
        Writer.WriteNullableDateTime(FPcEdit);
    }
    // ReadKontakt takes the ten strings in this same order. The name goes out joined, so a reader
    // that skips the separate name block still gets the first name.
    for (const QString *s :
        { &Kontakt_Firma, &Kontakt_Name, &Kontakt_Mail, &Kontakt_Tel, &Kontakt_Cel, &Kontakt_Fax,
            &Kontakt_Plz, &Kontakt_Ort, &Kontakt_Str, &Kontakt_Branche })
        Writer.WriteString(s == &Kontakt_Name ? JoinedName() : *s);
}

void TSyncFullDataAndKontakt::WriteKontaktEdits(TSyncDataContextVK *, TSyncBinaryWriter &Writer)
{
    // In compact mode the contact block already holds these values as time stamps.
    if (Writer.CompactMode())
        return;
    Writer.AddBlock(vkTagKontaktEdits);
    Writer.WriteNullableTimeStamp(TNullableDateTime(FMyEdit));
    Writer.WriteNullableTimeStamp(FPcEdit);
}

void TSyncFullDataAndKontakt::WriteKontaktName(TSyncDataContextVK *, TSyncBinaryWriter &Writer)
{
    // Belongs behind the contact block, because ReadKontakt resets the separate name.
    if (!HasKontakt || !HasSeparateName)
        return;
    Writer.AddBlock(vkTagKontaktName);
    Writer.WriteString(Kontakt_Name);
    Writer.WriteString(Kontakt_VorName);
}

void TSyncFullDataAndKontakt::ReadKontakt(
    TSyncDataContextVK *, TSyncBinaryReader &Reader, bool ApplyHead)
{
    // Read into locals first, as the values must be consumed from the block even when the caller
    // keeps its own head.
    QUuid guid;
    TNullableDateTime my;
    TNullableDateTime pc;
    if (Reader.CompactMode()) {
        guid = Reader.ReadGuID();
        my = Reader.ReadNullableTimeStamp();
        pc = Reader.ReadNullableTimeStamp();
    } else {
        guid = TextToGuID(Reader.ReadString());
        my = Reader.ReadNullableDateTime();
        pc = Reader.ReadNullableDateTime();
    }
    if (ApplyHead) {
        FGuID = guid;
        FMyEdit = my.GetValue();
        FPcEdit = pc;
    }
    for (QString *s : { &Kontakt_Firma, &Kontakt_Name, &Kontakt_Mail, &Kontakt_Tel, &Kontakt_Cel,
             &Kontakt_Fax, &Kontakt_Plz, &Kontakt_Ort, &Kontakt_Str, &Kontakt_Branche })
        *s = Reader.ReadString();
    CheckBlockEnd(Reader);
    // The block knows only the joined name, so a first name left from earlier would be wrong here;
    // ReadKontaktName restores the split if its block follows.
    Kontakt_VorName.clear();
    HasSeparateName = false;
    HasKontakt = true;
}

void TSyncFullDataAndKontakt::ReadKontaktName(TSyncDataContextVK *, TSyncBinaryReader &Reader)
{
    // Both parts are read and checked before either is assigned, so a damaged block leaves the
    // joined name intact.
    QString name = Reader.ReadString();
    QString first = Reader.ReadString();
    CheckBlockEnd(Reader);
    Kontakt_Name = std::move(name);
    Kontakt_VorName = std::move(first);
    HasSeparateName = true;
}

void TSyncFullDataAndKontakt::ReadKontakt_2014(
    TSyncDataContextVK *, platform::rtl::TStream &Stream, bool ApplyHead)
{
    const TStreamSource source(Stream);
    const QUuid guid = TextToGuID(StreamReadString(source));
    const TNullableDateTime my = StreamReadNullableDateTime(source);
    const TNullableDateTime pc = StreamReadNullableDateTime(source);
    if (ApplyHead) {
        FGuID = guid;
        FMyEdit = my.GetValue();
        FPcEdit = pc;
    }
    // The old layout has nine strings and no trade at the end. It has no blocks either, so there
    // is no block end to check.
    for (QString *s : { &Kontakt_Firma, &Kontakt_Name, &Kontakt_Mail, &Kontakt_Tel, &Kontakt_Cel,
             &Kontakt_Fax, &Kontakt_Plz, &Kontakt_Ort, &Kontakt_Str })
        *s = StreamReadString(source);
    Kontakt_Branche.clear();
    Kontakt_VorName.clear();
    HasSeparateName = false;
    HasKontakt = true;
}

void TSyncFullDataAndKontakt::addNames(
    TSyncOtherContext &Context, db::TDatabaseValues &Values, const QString &Prefix, bool TwoPart)
{
    // Before database version 17 there is no first name column, and both parts have to share the
    // name column.
    const bool hasFirstName = Context.FDatabaseVersion >= 17;
    if (TwoPart && hasFirstName) {
        Values.Add(QStringLiteral("name"), Kontakt_Name);
        // A null first name records that the name was never split; ReadKontaktRow turns that null
        // back into HasSeparateName being false.
        if (HasSeparateName)
            Values.Add(QStringLiteral("vorname"), Kontakt_VorName);
        else
            Values.AddNull(QStringLiteral("vorname"));
        return;
    }
    // The joined text already contains the first name, so the separate column is set to null; an
    // old value left there would be shown in addition to it.
    Values.Add(Prefix + QStringLiteral("name"), JoinedName());
    if (!TwoPart && hasFirstName)
        Values.AddNull(Prefix + QStringLiteral("vorname"));
}

void TSyncFullDataAndKontakt::AddKontaktValues(
    TSyncOtherContext &Context, db::TDatabaseValues &Values, const QString &Prefix)
{
    const std::int32_t type = FDataInfo->TypeID();
    const bool branche = Context.FDatabaseVersion >= 6;
    using Field = QString TSyncFullDataAndKontakt::*;
    // Ties each column name to its field, so the cases below only list the columns their table
    // has. The name is absent because addNames handles it.
    static const std::pair<const char *, Field> columns[]
        = { { "firma", &TSyncFullDataAndKontakt::Kontakt_Firma },
              { "mail", &TSyncFullDataAndKontakt::Kontakt_Mail },
              { "tel", &TSyncFullDataAndKontakt::Kontakt_Tel },
              { "cel", &TSyncFullDataAndKontakt::Kontakt_Cel },
              { "fax", &TSyncFullDataAndKontakt::Kontakt_Fax },
              { "plz", &TSyncFullDataAndKontakt::Kontakt_Plz },
              { "ort", &TSyncFullDataAndKontakt::Kontakt_Ort },
              { "str", &TSyncFullDataAndKontakt::Kontakt_Str },
              { "branche", &TSyncFullDataAndKontakt::Kontakt_Branche } };
    auto add = [&](const QString &prefix, std::initializer_list<const char *> names) {
        // A name that is not in the table above adds nothing and raises nothing, so a misspelt
        // column would go unnoticed.
        for (const char *name : names)
            for (const auto &[column, field] : columns)
                if (std::strcmp(column, name) == 0)
                    Values.Add(prefix + QLatin1String(column), this->*field);
    };
    const QString none;
    // Report persons, attendees and the default case have rows of their own and use plain column
    // names, whatever Prefix says. The other types keep the contact inside their own row, under
    // the prefix.
    switch (type) {
    case vkRepoHerr:
    case vkRepoLeit:
    case vkRepoSige:
        addNames(Context, Values, none, false);
        if (branche)
            add(none, { "branche" });
        add(none, { "firma", "mail", "tel", "cel", "fax", "plz", "ort", "str" });
        break;
    case vkBegehung:
    case vkRepoBtlg:
        addNames(Context, Values, Prefix, false);
        add(Prefix, { "firma", "mail", "tel", "cel", "fax", "plz", "ort", "str" });
        break;
    case vkLeistung:
    case vkAbweichung:
    case vkMangel:
        addNames(Context, Values, Prefix, false);
        // The record class decides through KontaktHasMobile whether its table has this column.
        if (KontaktHasMobile())
            add(Prefix, { "cel" });
        add(Prefix, { "firma", "mail", "tel", "fax" });
        break;
    case vkWeisung:
        addNames(Context, Values, Prefix, false);
        if (KontaktHasFirma())
            add(Prefix, { "firma" });
        break;
    case vkBaustoff:
        addNames(Context, Values, Prefix, false);
        add(Prefix, { "firma", "mail" });
        break;
    case vkTalkHerr:
    case vkTalkLeit:
    case vkTalkFirm:
    case vkTalkMore:
        addNames(Context, Values, none, true);
        add(none, { "firma", "mail", "tel", "cel", "fax", "plz", "ort", "str" });
        break;
    case vkTalkMail:
        // This attendee type stores only a name and a mail address.
        addNames(Context, Values, none, true);
        add(none, { "mail" });
        break;
    case vkMVMangel:
        addNames(Context, Values, Prefix, false);
        if (branche)
            add(Prefix, { "branche" });
        add(Prefix, { "firma", "mail", "tel", "cel", "fax", "plz", "ort", "str" });
        break;
    default:
        // TSyncFullKontakt passes the prefix "kontakt_" for each of its types, yet a plain contact
        // ends here and is written without it.
        addNames(Context, Values, none, true);
        if (branche)
            add(none, { "branche" });
        add(none, { "firma", "mail", "tel", "cel", "fax", "plz", "ort", "str" });
        break;
    }
}

void TSyncFullDataAndKontakt::LinkKontakt(TSyncOtherContext &Context, db::TDatabaseValues &Values,
    const QString &Table, const QString &Field, std::int64_t BookID, std::int64_t RowID)
{
    // Starts from the link the owner row holds now, so a second save updates the same contact row
    // and does not add another. A missing owner row counts as -1.
    std::int64_t link = Context
                            .Scalar(QStringLiteral("SELECT ") + TSyncOtherContext::QuoteName(Field)
                                    + QStringLiteral(" FROM ") + TSyncOtherContext::QuoteName(Table)
                                    + QStringLiteral(" WHERE rowid=?1"),
                                qint64(RowID), QVariant(qint64(-1)))
                            .toLongLong();
    // A link to a deleted contact row is dropped, otherwise the update below would hit no row and
    // the contact would be lost.
    if (Context
            .Scalar(QStringLiteral("SELECT COUNT(rowid) FROM  [kontakte] WHERE rowid=?1"),
                qint64(link), QVariant(qint64(0)))
            .toLongLong()
        == 0)
        link = -1;
    const std::int32_t type = FDataInfo->TypeID();
    // A rubric row without a contact writes no contact row but keeps a valid link; the other
    // groups write one even when it is empty.
    if (HasKontakt || FDataInfo->GroupID() != vkGroupRubricRows) {
        db::TDatabaseValues values;
        values.Add(QStringLiteral("guID"), GuIDToText(FGuID));
        values.AddDateTime(QStringLiteral("myChanged"), FMyEdit);
        values.AddDateTime(QStringLiteral("pcChanged"), FPcEdit.GetValue());
        AddKontaktValues(Context, values, QString());
        // Owner and type are set on insert only; an update leaves them as they are.
        if (link <= 0) {
            if (isReportPerson(type)) {
                values.Add(QStringLiteral("parentID"), static_cast<long long>(RowID));
                values.Add(QStringLiteral("type"), 0);
            } else if (isAttendee(type)) {
                values.Add(QStringLiteral("parentID"), static_cast<long long>(RowID));
                // Attendee types count down from -10: vkTalkHerr gives -10, the type after it -11.
                values.Add(QStringLiteral("type"), -10 - (type - vkTalkHerr));
            } else {
                // The book is stored as a negative parent: a contact linked in book 5 gets
                // parentID -5.
                values.Add(QStringLiteral("parentID"), static_cast<long long>(-BookID));
                values.Add(QStringLiteral("type"), 0);
            }
            link = Context.Insert(values, QStringLiteral("kontakte"), true);
        } else {
            Context.Update(values, QStringLiteral("kontakte"), link, false);
        }
    }
    // Only adds the link to the caller's values; the caller still has to write them to its row.
    // "No contact" is stored as -1, which LoadKontakt treats as nothing to load.
    Values.Add(Field, static_cast<long long>(link > 0 ? link : -1));
}

QString TSyncFullDataAndKontakt::KontaktSelect(TSyncOtherContext &Context) const
{
    // ReadKontaktRow reads by position: 0 to 14 are these columns, 15 is the trade and 16 the
    // first name. A new column must not move them. The constant 0 stands in the place of the sort
    // value.
    QString sql = QStringLiteral(
        "SELECT rowid, guID, myChanged, pcChanged, 0, firma, name, mail, tel, cel, fax, plz, "
        "ort, str, type");
    if (Context.FDatabaseVersion >= 6)
        sql += QStringLiteral(", branche");
    // A database of version 17 also passes the test for version 6, so the first name lands at
    // position 16.
    if (Context.FDatabaseVersion >= 17)
        sql += QStringLiteral(", vorname");
    return sql + QStringLiteral(" FROM kontakte");
}

void TSyncFullDataAndKontakt::ReadKontaktRow(
    TSyncOtherContext &Context, TSQLite3Statement &Statement)
{
    // Replaces the record's own row ID, GUID, stamps and sort with those of the contact row, so a
    // record that needs its own must set them afterwards.
    OtherID = Statement.ColumnAsInt64(0);
    FGuID = TextToGuID(Statement.ColumnAsText(1));
    FMyEdit = Statement.ColumnAsStamp(2);
    FPcEdit = TNullableDateTime(Statement.ColumnAsStamp(3));
    FSort = Statement.ColumnAsInt64(4);
    QString *fields[] = { &Kontakt_Firma, &Kontakt_Name, &Kontakt_Mail, &Kontakt_Tel, &Kontakt_Cel,
        &Kontakt_Fax, &Kontakt_Plz, &Kontakt_Ort, &Kontakt_Str };
    // The nine text columns start at position 5, in the order of the array.
    for (int i = 0; i < 9; ++i)
        *fields[i] = Statement.ColumnAsText(5 + i);
    Kontakt_Branche = Context.FDatabaseVersion >= 6 ? Statement.ColumnAsText(15) : QString();
    if (Context.FDatabaseVersion >= 17) {
        // Null means an unsplit name, while an empty text means a split name whose first name is
        // empty.
        HasSeparateName = !Statement.ColumnIsNull(16);
        Kontakt_VorName = Statement.ColumnAsText(16);
    } else {
        HasSeparateName = false;
        Kontakt_VorName.clear();
    }
    HasKontakt = true;
}

bool TSyncFullDataAndKontakt::StepKontaktRow(
    TSyncOtherContext &Context, TSQLite3Statement &Statement, std::int64_t &RowID)
{
    // 100 is SQLite's SQLITE_ROW. On another result the contact is emptied and RowID becomes 0, so
    // nothing from a previous row remains.
    if (Statement.Step() == 100) {
        ReadKontaktRow(Context, Statement);
        RowID = OtherID;
        return true;
    }
    ClearKontakt();
    RowID = 0;
    return false;
}

bool TSyncFullDataAndKontakt::LoadKontakt(TSyncOtherContext &Context, std::int64_t RowID)
{
    // Covers the -1 that LinkKontakt stores for "no contact", without a query.
    if (RowID <= 0) {
        ClearKontakt();
        return false;
    }
    auto statement = Context.Prepare(KontaktSelect(Context) + QStringLiteral(" WHERE rowid=?1"));
    statement->BindInt64(1, RowID);
    std::int64_t row = 0;
    // The returned flag is not needed: a hit sets HasKontakt and a miss clears it.
    StepKontaktRow(Context, *statement, row);
    return HasKontakt;
}

// ---- TSyncFullKontakt ----------------------------------------------------------------------

void TSyncFullKontakt::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkKontakt, Values);
}

TSyncFullKontakt::TSyncFullKontakt()
    : TSyncFullKontakt(DataInfoOf<TSyncFullKontakt>())
{
}

// Lets a derived class bring its own type data; the methods here branch on that type ID.
TSyncFullKontakt::TSyncFullKontakt(TDataInfo *DataInfos)
    : TSyncFullDataAndKontakt(DataInfos)
{
}

void TSyncFullKontakt::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    // Without a known host ID there is nothing to select, so the load stops before the record is
    // cleared.
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    Clear();
    const std::int32_t year = TAppContext::YearVersion;
    // A 2014 table has the trade only when it was added later.
    const bool branche = year >= 2015
        || database->FieldExists(QStringLiteral("Firmen"), QStringLiteral("Branche"));
    // The fields are read by position: 0 to 10 are fixed, 11 is the trade, 12 the ID. The empty
    // constant keeps the later positions in place when the trade column is missing.
    QString sql = QStringLiteral("SELECT [Firma], [Firma2], [Name], [Vorname], [EMail], "
                                 "[Telefon], [Funk], [Fax], [PLZ], [Ort], [Strasse], ")
        + (branche ? QStringLiteral("[Branche]") : QStringLiteral("'' AS [Branche]"))
        + QStringLiteral(", [ID]");
    // Adds positions 13 and 14 from 2015 on, and 15 and 16 for the two stamps from 2016 on.
    if (year >= 2015)
        sql += QStringLiteral(" , [UniqueID], [TagebuchID]");
    if (year >= 2016)
        sql += QStringLiteral(" , [LastChange], ") + context.FServerEditFieldName;
    sql += QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE [ID]=:p1");
    db::TDatabaseQuery *query = database->OpenSQL(sql, { qint64(id) });
    try {
        if (query->Eof())
            throw ELoadException(QStringLiteral("No result on: ") + sql);
        LocalID = query->FieldAsInt64(12, 0);
        FSort = 0;
        QUuid guid;
        platform::rtl::TDateTime item = 0;
        platform::rtl::TDateTime server = 0;
        // A 2015 table has a GUID but no stamps, and an older one has neither, so what is missing
        // stays null or 0.
        if (year >= 2016)
            context.GetInfo(*query, guid, item, server, 13, 15, 16, 12, 0);
        else if (year == 2015)
            guid = context.GetGuID(*query, 13, 12);
        FGuID = guid;
        const QString firma = query->FieldAsString(0, QString());
        const QString firma2 = query->FieldAsString(1, QString());
        // The two company columns become one text: "A" and "B" give "A B", and a single filled one
        // is taken without the space.
        Kontakt_Firma = firma.isEmpty() ? firma2
            : firma2.isEmpty()          ? firma
                                        : firma + QLatin1Char(' ') + firma2;
        Kontakt_Name = query->FieldAsString(2, QString());
        Kontakt_VorName = query->FieldAsString(3, QString());
        // The host keeps both name parts in columns of their own, so the name counts as split even
        // when the first name is empty.
        HasSeparateName = true;
        Kontakt_Mail = query->FieldAsString(4, QString());
        Kontakt_Tel = query->FieldAsString(5, QString());
        Kontakt_Cel = query->FieldAsString(6, QString());
        Kontakt_Fax = query->FieldAsString(7, QString());
        Kontakt_Plz = query->FieldAsString(8, QString());
        Kontakt_Ort = query->FieldAsString(9, QString());
        Kontakt_Str = query->FieldAsString(10, QString());
        Kontakt_Branche = query->FieldAsString(11, QString());
        FMyEdit = item;
        FPcEdit = TNullableDateTime(server);
        HasKontakt = true;
        query->Close();
    } catch (...) {
        // The query is closed on the failing path as well, before the exception goes on to the
        // caller.
        query->Close();
        throw;
    }
}

void TSyncFullKontakt::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    std::int64_t bookID = referenceID(References, vkBook);
    if (bookID <= 0)
        bookID = referenceID(References, vkBookVHB411);
    // Checked before the first write, so a missing book leaves the host unchanged.
    if (bookID <= 0)
        throw ERefsException(QStringLiteral("BookID"));
    QString name;
    QString first;
    if (HasSeparateName) {
        name = Kontakt_Name;
        first = Kontakt_VorName;
    } else {
        // An unsplit name is divided at its first comma: "A, B" gives name "A" and first name "B",
        // and "A, B, C" gives first name "B, C". Without a comma the whole text is the name.
        const qsizetype comma = Kontakt_Name.indexOf(QLatin1Char(','));
        if (comma >= 0) {
            name = Kontakt_Name.left(comma).trimmed();
            first = Kontakt_Name.mid(comma + 1).trimmed();
        } else {
            name = Kontakt_Name.trimmed();
        }
    }
    const std::int32_t year = TAppContext::YearVersion;
    db::TDatabaseValues values;
    values.Add(QStringLiteral("Firma"), Kontakt_Firma);
    // Emptied on purpose: Load has merged this column into Kontakt_Firma, so an old value kept
    // here would be appended once more on the next load.
    values.Add(QStringLiteral("Firma2"), QString());
    values.Add(QStringLiteral("Name"), name);
    values.Add(QStringLiteral("Vorname"), first);
    values.Add(QStringLiteral("EMail"), Kontakt_Mail);
    values.Add(QStringLiteral("Telefon"), Kontakt_Tel);
    values.Add(QStringLiteral("Funk"), Kontakt_Cel);
    values.Add(QStringLiteral("Fax"), Kontakt_Fax);
    values.Add(QStringLiteral("PLZ"), Kontakt_Plz);
    values.Add(QStringLiteral("Ort"), Kontakt_Ort);
    values.Add(QStringLiteral("Strasse"), Kontakt_Str);
    if (year >= 2015) {
        values.Add(QStringLiteral("UniqueID"), GuIDToString(FGuID));
        values.Add(QStringLiteral("Branche"), Kontakt_Branche);
    }
    if (year >= 2016)
        values.AddDateTime(QStringLiteral("LastChange"), FMyEdit);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    // The call also supplies the database and table that both branches use, so it has to come
    // before either of them.
    if (LocateHost(context, References, database, table, id)) {
        // An existing contact moves to the referenced book only when the context asks for it; a
        // new one gets its book below.
        if (context.FAlwaysApplyParent && year >= 2015)
            values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
        database->Update(table, values,
            database->QuoteIdentifier(QStringLiteral("ID")) + QStringLiteral("=:pID"),
            QVariantList { QVariant(qint64(id)) });
    } else {
        if (year >= 2015)
            values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
        id = database->Insert(table, values, true);
        // Publishes the new ID, so that later lookups of this type through the references find the
        // row.
        References.SetID(FDataInfo->TypeID(), id, false);
        LocalID = id;
    }
    // After a host save both sides agree, so the PC stamp follows the record's own.
    FPcEdit = TNullableDateTime(FMyEdit);
    FWasSavedLocal = true;
}

void TSyncFullKontakt::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    const std::int32_t type = FDataInfo->TypeID();
    QString table;
    std::int64_t id = 0;
    // A report person is found through the link in its report's row, so the report must be in the
    // references, not the person.
    if (isReportPerson(type)) {
        const std::int64_t repo = referenceID(References, vkRepo);
        if (repo <= 0)
            throw ERefsException(QStringLiteral("RepoID"));
        id = Context
                 .Scalar(QStringLiteral("SELECT [") + reportColumn(type)
                         + QStringLiteral("] FROM berichte WHERE rowID=?1"),
                     qint64(repo), QVariant(qint64(0)))
                 .toLongLong();
        if (id < 1)
            throw ERefsException(QStringLiteral("PersID"));
        OtherID = id;
        table = TSyncOtherContext::QuoteName(FDataInfo->OtherDatabase()->TableName());
    } else if (!LocateDevice(Context, References, table, id)) {
        throw ERefsException(QStringLiteral("ID"));
    }
    // Has the same positions as KontaktSelect but reads from the type's own table and fills
    // columns missing in older databases with empty text.
    const QString head
        = QStringLiteral(
              "SELECT rowid, guID, myChanged, pcChanged, 0, firma, name, mail, tel, cel, fax, plz, "
              "ort, str, type")
        + (Context.FDatabaseVersion >= 6 ? QStringLiteral(", branche") : QStringLiteral(", ''"))
        + (Context.FDatabaseVersion >= 17 ? QStringLiteral(", vorname") : QStringLiteral(", ''"))
        + QStringLiteral(" FROM ") + table;
    auto statement = Context.Prepare(head + QStringLiteral(" WHERE rowid=?1"));
    statement->BindInt64(1, id);
    // Tested before Clear, so a row that is gone does not cost the record its present contact.
    if (statement->Step() != 100)
        throw ELoadException(QStringLiteral("No result on: ") + head);
    Clear();
    ReadKontaktRow(Context, *statement);
    // A row without a stamp gets the current time, so the record leaves Load with an own stamp.
    CheckEdit(*this, editMy);
}

// Adds parentID and type according to the kind of contact. RepoID is set for report persons only;
// Save needs it to link the new row.
void TSyncFullKontakt::addOwnerColumns(TSyncOtherContext &Context, TSyncReferences &References,
    db::TDatabaseValues &Values, std::int64_t &RepoID)
{
    const std::int32_t type = FDataInfo->TypeID();
    if (isReportPerson(type)) {
        RepoID = referenceID(References, vkRepo);
        if (RepoID <= 0)
            throw ERefsException(QStringLiteral("RepoID"));
        if (Context.FDatabaseVersion >= 6) {
            const std::int64_t book = referenceID(References, vkBook);
            if (book <= 0)
                throw ERefsException(QStringLiteral("BookID"));
            // Report persons get the negative book ID as parent, for instance -5 for book 5. The
            // report finds them through its own column and not through this one.
            Values.Add(QStringLiteral("parentID"), static_cast<long long>(-book));
        }
        Values.Add(QStringLiteral("type"), 0);
    } else if (isAttendee(type)) {
        // Attendees need a database of at least version 17, which is demanded before their values
        // are added.
        Context.EnsureMinVers(17);
        const std::int64_t talk = referenceID(References, vkTalk2017);
        if (talk <= 0)
            throw ERefsException(QStringLiteral("TalkID"));
        Values.Add(QStringLiteral("parentID"), static_cast<long long>(talk));
        Values.Add(QStringLiteral("type"), -10 - (type - vkTalkHerr));
    } else {
        if (Context.FDatabaseVersion >= 6) {
            std::int64_t book = referenceID(References, vkBook);
            if (book <= 0)
                book = referenceID(References, vkBookVHB411);
            // A missing book is an error only with hosts up to 2014; with later ones the contact
            // is stored with parent 0.
            if (book <= 0 && TAppContext::YearVersion <= 2014)
                throw ERefsException(QStringLiteral("BookID"));
            Values.Add(QStringLiteral("parentID"), static_cast<long long>(book > 0 ? book : 0));
        }
        Values.Add(QStringLiteral("type"), 1);
    }
}

void TSyncFullKontakt::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateDevice(Context, References, table, id);
    db::TDatabaseValues values;
    // Passes 0 as parent, so no parentID is added here; addOwnerColumns supplies it, and the
    // column does not appear twice.
    AddDeviceHeadValues(Context, table, values, exists, 0);
    AddKontaktValues(Context, values, QStringLiteral("kontakt_"));
    std::int64_t repo = 0;
    if (exists) {
        // With this setting an update needs the owner's reference just as an insert does, and
        // raises when it is missing.
        if (Context.FAlwaysApplyParent)
            addOwnerColumns(Context, References, values, repo);
        Context.Update(values, table, id, false);
    } else {
        addOwnerColumns(Context, References, values, repo);
        id = Context.Insert(values, table, true);
        References.SetID(FDataInfo->TypeID(), id, false);
        OtherID = id;
        // The report's link needs the new row's ID, so it can only be written after the insert. An
        // update keeps the ID, and with it the link.
        if (isReportPerson(FDataInfo->TypeID())) {
            auto statement = Context.Prepare(QStringLiteral("UPDATE berichte SET ")
                + reportColumn(FDataInfo->TypeID()) + QStringLiteral("=?1 WHERE rowID=?2"));
            statement->BindInt64(1, id);
            statement->BindInt64(2, repo);
            statement->StepAndReset();
        }
    }
    FWasSavedOther = true;
}

void TSyncFullKontakt::Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode)
{
    // A source need not be a plain contact: other records that carry one are accepted too.
    auto *source = dynamic_cast<TSyncFullDataAndKontakt *>(Source);
    if (!source)
        RaiseTypeMismatch(Source);
    (void)SaveMode;
    // Brings GUID, sort and stamps, which AssignKontakt leaves out; the two together make the full
    // copy.
    EqualiseData(Source);
    AssignKontakt(*source);
}

void TSyncFullKontakt::Read_2014(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream)
{
    ReadKontakt_2014(DataContext, Stream, true);
}

void TSyncFullKontakt::Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer)
{
    // The order is binding: the name block has to come after the contact block, which resets the
    // split when read. Without a contact neither of the two is written.
    WriteKontakt(DataContext, Writer, vkTagKontakt);
    WriteKontaktEdits(DataContext, Writer);
    WriteKontaktName(DataContext, Writer);
    Writer.AddBlock(vkTagEnd);
}

void TSyncFullKontakt::Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader)
{
    // Reset in advance, so that a stream without a name block cannot leave the split of an earlier
    // contact.
    HasSeparateName = false;
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        // Attendee blocks have the same layout, so a contact can also be read from them. GUID and
        // stamps come from the block itself, and tags not named here are passed over.
        if (tag == vkTagKontakt || (tag >= vkTagTalkHerr && tag <= vkTagTalkMail))
            ReadKontakt(DataContext, Reader, true);
        else if (tag == vkTagKontaktName)
            ReadKontaktName(DataContext, Reader);
    }
}

QString TSyncFullKontakt::GetDisplayName() const
{
    return JoinedName();
}

QString TSyncFullKontakt::GetDisplayText() const
{
    // A contact without a company shows a placeholder in the current language; a contact without a
    // name ends after the colon.
    const QString company = Kontakt_Firma.isEmpty()
        ? (GetLanguage() == SyncLanguageEnglish ? QStringLiteral("<no company>")
                                                : QStringLiteral("<Keine Firma>"))
        : Kontakt_Firma;
    return company + QStringLiteral(": ") + GetDisplayName();
}

} // namespace synchronisation
