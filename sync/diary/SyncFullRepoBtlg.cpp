/*
 * Moves one participant of a daily report, a contact plus its role, between the host database, the
 * app's SQLite database and a tagged binary stream. Each Load finds its row through the ids in
 * TSyncReferences and throws when there is none; each Save builds a list of column values, then
 * updates the row it finds or inserts one and records the new id. Both saves need a book id and
 * the report's id in the references beforehand. Equalise copies the content from another object of
 * this type.
 */
#include "sync/diary/SyncFullRepoBtlg.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncVarnokType.h"

namespace synchronisation {

namespace {

// Write and Read must agree on this number, and it is part of the stream format: with another
// value, Read would no longer recognise the role in streams already written.
constexpr std::int32_t tagBtlgRole = 630000;

// An id of zero or less counts as missing, so callers can use the result as a parent key without
// testing it; Name becomes the exception's text.
std::int64_t requiredID(TSyncReferences &References, std::int32_t Type, const char *Name)
{
    std::int64_t id = 0;
    if (!References.GetID(Type, id, false) || id <= 0)
        throw ERefsException(QString::fromLatin1(Name));
    return id;
}

// A book can be registered under either of two types. vkBook wins; when it is absent or not
// positive, vkBookVHB411 is tried, and only if that fails too is "BookID" thrown.
std::int64_t bookID(TSyncReferences &References)
{
    std::int64_t id = 0;
    if (References.GetID(vkBook, id, false) && id > 0)
        return id;
    return requiredID(References, vkBookVHB411, "BookID");
}

} // namespace

void TSyncFullRepoBtlg::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkRepoBtlg, Values);
}

TSyncFullRepoBtlg::TSyncFullRepoBtlg()
    : TSyncFullDataAndKontakt(DataInfoOf<TSyncFullRepoBtlg>())
{
    // Within a constructor this call resolves to this class's Clear, so a derived class would have
    // to reset its own fields.
    Clear();
}

void TSyncFullRepoBtlg::Clear()
{
    TSyncFullDataAndKontakt::Clear();
    Als.clear();
}

QString TSyncFullRepoBtlg::GetDisplayText() const
{
    return Als;
}

void TSyncFullRepoBtlg::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // The head supplies columns 0 to 4, which puts Funktion at 5 and Name to Funk at 6 to 14. The
    // reads below go by position, so the two must change together.
    const QString sql = context.FSelectHeadSorted
        + QStringLiteral("  Funktion, Name, Firma, Strasse, Ort,  PLZ, Telefon, Fax, EMail, Funk")
        + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE [ID]=:p1");
    // Cleared only once the row is located: a failed lookup leaves the old content, a failed query
    // leaves an empty object.
    Clear();
    db::TDatabaseQuery *query = database->OpenSQL(sql, { qint64(id) });
    try {
        if (query->Eof())
            throw ELoadException(QStringLiteral("No result on: ") + sql);
        context.SetHead(*query, *this, 0);
        Als = query->FieldAsString(5, QString());
        // Same order as in the select: i = 4 reads column 10, PLZ, into Kontakt_Plz.
        QString *fields[] = { &Kontakt_Name, &Kontakt_Firma, &Kontakt_Str, &Kontakt_Ort,
            &Kontakt_Plz, &Kontakt_Tel, &Kontakt_Fax, &Kontakt_Mail, &Kontakt_Cel };
        // The flag is derived from the data: one non-empty field among the nine is enough to make
        // it true.
        HasKontakt = false;
        for (int i = 0; i < 9; ++i) {
            *fields[i] = query->FieldAsString(6 + i, QString());
            HasKontakt = HasKontakt || !fields[i]->isEmpty();
        }
        query->Close();
    } catch (...) {
        query->Close();
        throw;
    }
}

void TSyncFullRepoBtlg::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    const std::int64_t book = bookID(References);
    const std::int64_t repo = requiredID(References, vkRepo, "RepoID");
    db::TDatabaseValues values;
    AddHostHeadValues(context, values, repo);
    values.Add(QStringLiteral("Funktion"), Als);
    const std::pair<const char *, const QString *> columns[] = { { "Name", &Kontakt_Name },
        { "Firma", &Kontakt_Firma }, { "Strasse", &Kontakt_Str }, { "Ort", &Kontakt_Ort },
        { "PLZ", &Kontakt_Plz }, { "Telefon", &Kontakt_Tel }, { "Fax", &Kontakt_Fax },
        { "Funk", &Kontakt_Cel }, { "EMail", &Kontakt_Mail } };
    for (const auto &[column, field] : columns)
        values.Add(QLatin1String(column), *field);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (LocateHost(context, References, database, table, id)) {
        // An existing row gets its parent ids written here only when the context demands it; a new
        // row below gets them in any case.
        if (context.FAlwaysApplyParent) {
            values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(book));
            values.Add(QStringLiteral("BerichtID"), static_cast<long long>(repo));
        }
        database->Update(table, values,
            database->QuoteIdentifier(QStringLiteral("ID")) + QStringLiteral("=:pID"),
            QVariantList { QVariant(qint64(id)) }, true);
    } else {
        values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(book));
        values.Add(QStringLiteral("BerichtID"), static_cast<long long>(repo));
        id = database->Insert(table, values, true);
        // Registering the new id under this type lets later lookups through the references find
        // the row.
        References.SetID(FDataInfo->TypeID(), id, false);
        LocalID = id;
    }
    // Reached only after the write succeeded, so an exception above leaves the stamp and the flag
    // unchanged.
    FPcEdit = TNullableDateTime(FMyEdit);
    FWasSavedLocal = true;
}

void TSyncFullRepoBtlg::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // The literal 0 holds position 14, which keeps kontakt_branche at 15, kontakt_vorname at 16
    // and als at 17, the index read below.
    const QString sql = QStringLiteral(
        "SELECT rowid, guID, myChanged, pcChanged, sort, kontakt_firma, kontakt_name, "
        "kontakt_mail, kontakt_tel, kontakt_cel, kontakt_fax, kontakt_plz, kontakt_ort, "
        "kontakt_str, 0, kontakt_branche, kontakt_vorname, [als] FROM ")
        + table + QStringLiteral(" WHERE [rowid]=?1");
    auto statement = Context.Prepare(sql);
    statement->BindInt64(1, id);
    // 100 is SQLITE_ROW; any other result means that no row was delivered.
    if (statement->Step() != 100)
        throw ELoadException(QStringLiteral("No result on: ") + sql);
    ReadKontaktRow(Context, *statement);
    Als = statement->ColumnAsText(17);
    CheckEdit(*this, editMy);
}

// The book id is looked up only for its check: without a book the save throws, although the id
// itself is not used for the app row.
void TSyncFullRepoBtlg::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    (void)bookID(References);
    const std::int64_t repo = requiredID(References, vkRepo, "RepoID");
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateDevice(Context, References, table, id);
    db::TDatabaseValues values;
    AddDeviceHeadValues(Context, table, values, exists, repo);
    AddKontaktValues(Context, values, QStringLiteral("kontakt_"));
    values.Add(QStringLiteral("als"), Als);
    if (exists) {
        Context.Update(values, table, id, true);
    } else {
        id = Context.Insert(values, table, true);
        References.SetID(FDataInfo->TypeID(), id, false);
        OtherID = id;
    }
    FWasSavedOther = true;
}

void TSyncFullRepoBtlg::Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode)
{
    // The cast yields null for a null or foreign source. RaiseTypeMismatch must not return,
    // because source is dereferenced afterwards.
    auto *source = dynamic_cast<TSyncFullRepoBtlg *>(Source);
    if (!source)
        RaiseTypeMismatch(Source);
    (void)SaveMode;
    EqualiseData(Source);
    AssignKontakt(*source);
    Als = source->Als;
}

void TSyncFullRepoBtlg::Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer)
{
    WriteHead(Writer, false);
    Writer.AddBlock(tagBtlgRole);
    Writer.WriteString(Als);
    WriteKontakt(DataContext, Writer, vkTagKontakt);
    Writer.AddBlock(vkTagEnd);
}

void TSyncFullRepoBtlg::Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader)
{
    // Blocks are recognised by tag, not by position. ReadHead gets each block first, and a tag
    // nobody handles is passed over.
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        if (ReadHead(Reader))
            continue;
        if (tag == vkTagKontakt) {
            ReadKontakt(DataContext, Reader, false);
        } else if (tag == tagBtlgRole) {
            // The role goes into a local first, so a block that fails the end check leaves Als
            // untouched.
            QString role = Reader.ReadString();
            CheckBlockEnd(Reader);
            Als = std::move(role);
        }
    }
}

} // namespace synchronisation
