/*
 * Moves three kinds of records (plans, defects and markers) between host tables, the app's SQLite
 * tables, tagged record streams and an older untagged stream. Every record passes through its
 * member fields: one Load or Read fills them, Equalise can copy them to another record, and a Save
 * or Write sends them on. The Has... flags travel with the fields and tell a saver which optional
 * values the source really supplied, so that columns without a source value are left out. Saving
 * depends on order: a marker needs the ID of its defect and takes its plan from the defect's
 * stored row, and a defect can only be linked to a plan that is already in the host table.
 */
#include "sync/diary/SyncFullMV.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RegionalSettings.h"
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
#include "sync/diary/SyncFullMVRows.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/diary/VarnokRecordHelpers.h"
#include "sync/storages/PictureTempFile.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

#include <QFile>

#include <vector>

namespace synchronisation {

namespace {

using varnok::BookReference;
using varnok::ReferenceOf;

// Turns a missing book reference into an exception, so the savers can use the result as a parent
// ID without testing it. Zero and negative IDs both count as missing.
std::int64_t needBook(TSyncReferences &References)
{
    const std::int64_t book = BookReference(References);
    if (book <= 0)
        throw ERefsException(QStringLiteral("BookID"));
    return book;
}

// Markers hang under a defect, so their savers ask for this ID; as with the book, anything below 1
// is refused before a row is written.
std::int64_t needDefect(TSyncReferences &References)
{
    const std::int64_t defect = ReferenceOf(References, vkMVMangel);
    if (defect <= 0)
        throw ERefsException(QStringLiteral("MvMaID"));
    return defect;
}

// Passes 0 as the fallback for a column without a value and lets StampOf make the nullable stamp
// from it. This is the reading side of addNullableDate.
TNullableDateTime hostDate(db::TDatabaseQuery &Query, int Column)
{
    return varnok::StampOf(Query.FieldAsDateTime(Column, 0));
}

// An empty date becomes a real NULL in the host column instead of some zero date, so it can be
// told apart from a date that was set.
void addNullableDate(db::TDatabaseValues &Values, const QString &Field, const TNullableDateTime &Value)
{
    if (Value.IsEmpty())
        Values.AddNull(Field);
    else
        Values.AddDateTime(Field, Value.GetValue());
}

// Copies the content into Path in pieces of 1 MiB.
void writeContent(platform::rtl::TStream &Content, const QString &Path)
{
    // Truncate matters when the path already exists: without it, a shorter plan would keep the
    // tail of the longer one.
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFileException(
            QStringLiteral("The plan couldn't be written: ") + file.errorString(), Path);
    // The content may have been read before and stand anywhere, so copying starts from the
    // beginning. The stream is left at its end afterwards.
    Content.SetPosition(0);
    std::vector<char> block(1048576);
    for (;;) {
        // The last piece is usually shorter than the block, so the number of bytes read decides
        // how much is written. A plan of 2.5 MiB typically gives two full blocks, one of 524288
        // bytes, and then a read of 0 that ends the loop.
        const std::int64_t read = Content.Read(block.data(), std::int64_t(block.size()));
        if (read <= 0)
            break;
        // Comparing with the number of bytes read catches both the -1 of a failed write and a
        // write that took only part of the block.
        if (file.write(block.data(), read) != read)
            throw EFileException(
                QStringLiteral("The plan couldn't be written: ") + file.errorString(), Path);
    }
}

// Updates the located host row or inserts a new one with the parent columns.
void storeHostRow(TSyncFullDataVK &Record, TSyncReferences &References,
    db::TDatabaseHandler &Database, const QString &Table, std::int64_t ID, bool Exists,
    db::TDatabaseValues &Values)
{
    // Values must be complete at this point, including the parent columns a new row needs. An
    // update addresses the row by ID alone.
    if (Exists) {
        Database.Update(Table, Values,
            Database.QuoteIdentifier(QStringLiteral("ID")) + QStringLiteral("=:pID"),
            QVariantList { QVariant(qint64(ID)) }, true);
    } else {
        const std::int64_t id = Database.Insert(Table, Values, true);
        // A new row's ID is entered in the references under the record's type, so that records
        // handled later with the same references can find it as their parent. An update skips this
        // because the row was located by its known ID.
        References.SetID(Record.DataInfo()->TypeID(), id, false);
        Record.LocalID = id;
    }
    // The row now holds the state of FMyEdit, so the record's host stamp is set to the same
    // moment. This is reached only if the database call did not throw.
    Record.FPcEdit = TNullableDateTime(Record.FMyEdit);
}

} // namespace

// ---- TSyncFullMVPlan -----------------------------------------------------------------------

void TSyncFullMVPlan::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkMVPlan, Values);
}

TSyncFullMVPlan::TSyncFullMVPlan()
    : TSyncRubrikRow(DataInfoOf<TSyncFullMVPlan>())
{
}

// The name depends on the GUID and FileType alone, so changing FileType makes the record point to
// another file. Everything except 2 and 3 ends in .cad, which includes the 1 set by a host load
// and the 0 left by Clear.
QString TSyncFullMVPlan::DeviceFileName() const
{
    switch (FileType) {
    case 2:
        return GuIDToText(FGuID) + QStringLiteral(".jpg");
    case 3:
        return GuIDToText(FGuID) + QStringLiteral(".png");
    default:
        return GuIDToText(FGuID) + QStringLiteral(".cad");
    }
}

// Recognises the app's own plan format by a number inside the content, not by FileType. A record
// without content answers false.
bool TSyncFullMVPlan::IsAppFormatFile() const
{
    platform::rtl::TStream *content = FileContent();
    if (!content)
        return false;
    // The stream belongs to the record and is shared with its other users, so the position is
    // remembered and put back on both ways out.
    const std::int64_t position = content->Position();
    std::int32_t magic = 0;
    try {
        content->SetPosition(0);
        // Skips 4 bytes and then 2 bytes, so the compared number is the one at offsets 6 to 9 of
        // the content.
        content->ReadInt32();
        content->ReadUInt16();
        magic = content->ReadInt32();
    } catch (...) {
        // A failing read must not leave the stream in the middle of the header; the caller gets
        // the exception with the position as it was.
        content->SetPosition(position);
        throw;
    }
    content->SetPosition(position);
    return magic == DevicePlanMagic;
}

// Fills the record from its host row, file content included. A record that can't be located is an
// error here, while Save takes the same answer as a reason to insert.
void TSyncFullMVPlan::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // The prepared head select supplies columns 0 to 4 and already ends so that more columns can
    // follow. The name is therefore column 5 and the file column 6.
    const QString sql = context.FSelectHeadSorted + QStringLiteral(" [Bezeichnung], [PlanData] FROM ")
        + table + QStringLiteral(" WHERE [ID]=:p1");
    // The row has been located by now and the query uses only the local id, so emptying the record
    // can't disturb the lookup.
    Clear();
    varnok::ReadHostRow(*database, sql, id, [&](db::TDatabaseQuery &query) {
        context.SetHead(query, *this, 0);
        Bezeichnung = query.FieldAsString(5, QString());
        // The host select has no file type column, so a fixed 1 is used; DeviceFileName turns it
        // into a .cad name.
        FileType = 1;
        SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(query.FieldAsBlob(6)));
    });
}

// Writes name and head, and the file unless the references say to ignore it. In that case PlanData
// is left out of the values, so an update keeps the stored file.
void TSyncFullMVPlan::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    TAppContext::EnsureMinYear(2015);
    const bool withFile = !References.FIgnoreFile;
    // Tested before anything is collected or written, so a plan without content can't replace a
    // stored file with an empty one.
    if (withFile && (!FileContent() || FileContent()->Size() == 0))
        throw EFileException(QStringLiteral("The file-content is missing or empty."), QString());
    const std::int64_t bookID = needBook(References);
    db::TDatabaseValues values;
    AddHostHeadValues(context, values, bookID);
    values.Add(QStringLiteral("Bezeichnung"), Bezeichnung);
    // A file of this save alone, removed on every path: two runs never share one.
    std::unique_ptr<PictureTempFile> file;
    if (withFile) {
        file = std::make_unique<PictureTempFile>(QStringLiteral("SyncPlan"));
        writeContent(*FileContent(), file->path());
        // The values get the path instead of the bytes. The owner of the file is declared outside
        // this block so that the file still exists when storeHostRow runs.
        values.AddBlobPath(QStringLiteral("PlanData"), file->path());
    }
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateHost(context, References, database, table, id);
    // The book is set only when the row is created; an update leaves the plan in the book it
    // already belongs to.
    if (!exists)
        values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
    storeHostRow(*this, References, *database, table, id, exists, values);
    FWasSavedLocal = true;
}

// Fills the record from the device row alone. Unlike the host load, it neither clears the record
// first nor sets any file content.
void TSyncFullMVPlan::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        throw ERefsException(QStringLiteral("ID"));
    const QString sql = QStringLiteral("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], "
                                       "[filetype], [bezeichnung] FROM [mangel_plan] WHERE "
                                       "[rowid]=?1");
    auto statement = varnok::StepDeviceRow(Context, sql, id);
    // The select must begin with rowid, guID, both stamps and sort, because the head is read from
    // these first five columns. The plan's own columns follow from index 5.
    readDeviceHead(*statement);
    FileType = std::uint8_t(statement->ColumnAsInt32(5));
    Bezeichnung = statement->ColumnAsText(6);
    CheckEdit(*this, editMy);
}

void TSyncFullMVPlan::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    // The version is checked before the lookup, so an app database that is too old is refused
    // before the table is touched.
    Context.EnsureMinVers(6);
    const std::int64_t bookID = needBook(References);
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateDevice(Context, References, table, id);
    db::TDatabaseValues values;
    AddDeviceHeadValues(Context, table, values, exists, bookID);
    values.Add(QStringLiteral("filetype"), int(FileType));
    values.Add(QStringLiteral("extern"), false);
    values.Add(QStringLiteral("bezeichnung"), Bezeichnung);
    // The row ID is passed on only if the row exists; 0 stands for a row still to be created.
    saveDeviceRow(Context, References, values, table, exists ? id : 0);
}

void TSyncFullMVPlan::Equalise(TSyncFullData *Source, TSyncItmChanges)
{
    // The cast also gives null for a null Source. The lines after the check use the pointer
    // freely, so they rely on RaiseTypeMismatch not returning.
    auto *source = dynamic_cast<TSyncFullMVPlan *>(Source);
    if (!source)
        RaiseTypeMismatch(Source);
    EqualiseData(Source);
    FileType = source->FileType;
    Bezeichnung = source->Bezeichnung;
}

void TSyncFullMVPlan::Clear()
{
    TSyncFullFile::Clear();
    Bezeichnung.clear();
    FileType = 0;
}

// This stream has no tags or lengths to steer by: the order of the reads is the format. The head
// comes first, then one byte and one string.
void TSyncFullMVPlan::Read_2014(TSyncDataContextVK *, platform::rtl::TStream &Stream)
{
    readHead2014(Stream);
    const TStreamSource source(Stream);
    FileType = StreamReadByte(source);
    Bezeichnung = StreamReadString(source);
}

// Read takes the fields of the block in exactly this order and then checks that the block is used
// up, so a change here has to be made there too. Only name, type and head are written, not the
// file content.
void TSyncFullMVPlan::Write(TSyncDataContextVK *, TSyncBinaryWriter &Writer)
{
    WriteHead(Writer, false);
    Writer.AddBlock(vkTagMVFields);
    Writer.WriteByte(FileType);
    Writer.WriteString(Bezeichnung);
    Writer.AddBlock(vkTagEnd);
}

// Blocks are told apart by tag, so their order doesn't matter. Without a field block, FileType and
// Bezeichnung keep the values they had before the call.
void TSyncFullMVPlan::Read(TSyncDataContextVK *, TSyncBinaryReader &Reader)
{
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        // Head blocks are consumed by ReadHead itself, so a true result means there is nothing
        // left of this block to interpret.
        if (ReadHead(Reader))
            continue;
        if (tag == vkTagMVFields) {
            FileType = Reader.ReadByte();
            Bezeichnung = Reader.ReadString();
            CheckBlockEnd(Reader);
        }
    }
}

// ---- TSyncFullMVMangel ---------------------------------------------------------------------

void TSyncFullMVMangel::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkMVMangel, Values);
}

TSyncFullMVMangel::TSyncFullMVMangel()
    : TSyncRubrikRow(DataInfoOf<TSyncFullMVMangel>())
{
}

void TSyncFullMVMangel::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    // The host calls need the diary's own context type; a reference cast throws std::bad_cast for
    // any other context instead of giving null.
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    TAppContext::EnsureMinYear(2015);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // Kept in one variable because the column list and the reading below must decide alike;
    // indexes 23 to 26 exist only if the columns were selected.
    const bool extension = context.FHas2019Ex1;
    QString sql = context.FSelectHeadJoined
        + QStringLiteral(" a.Nummer, a.Mangel, a.Verursacher_Firma, a.Verursacher_Branche, "
                         "a.Verursacher_Ansprechpartner, a.Verursacher_Telefon, "
                         "a.Verursacher_Fax, a.Verursacher_Funk, a.Verursacher_EMail, "
                         "a.Verursacher_Plz, a.Verursacher_Ort, a.Verursacher_Strasse, a.Frist, "
                         "a.Status, a.KontrolliertAm, a.KontrolliertVon, a.Bemerkung, "
                         "b.[UniqueID]");
    if (extension)
        sql += QStringLiteral(", a.[Erfassungsdatum], a.[Gebaude], a.[Geschoss], a.[Raum]");
    // The outer join keeps a defect that has no plan: its row still comes back, only with NULL as
    // the plan's UniqueID. The plan is carried by GUID because its host ID means nothing on the
    // other side.
    sql += QStringLiteral(" FROM ") + table
        + QStringLiteral(" AS a LEFT OUTER JOIN Mangel_Plan AS b ON b.[ID]=a.[PlanID] WHERE "
                         "a.[ID]=:p1");
    Clear();
    varnok::ReadHostRow(*database, sql, id, [&](db::TDatabaseQuery &query) {
        context.SetHead(query, *this, 0);
        Nummer = query.FieldAsInt32(5, 0);
        Mangel = query.FieldAsString(6, QString());
        // The pointers follow the order of the Verursacher columns in the select, starting at
        // index 7. For example, i = 5 reads column 12, Verursacher_Funk, into Kontakt_Cel. A
        // changed column order must be repeated here.
        QString *kontakt[] = { &Kontakt_Firma, &Kontakt_Branche, &Kontakt_Name, &Kontakt_Tel,
            &Kontakt_Fax, &Kontakt_Cel, &Kontakt_Mail, &Kontakt_Plz, &Kontakt_Ort, &Kontakt_Str };
        for (int i = 0; i < 10; ++i)
            *kontakt[i] = query.FieldAsString(7 + i, QString());
        Frist = hostDate(query, 17);
        Status = query.FieldAsString(18, QString());
        KontrolleAm = hostDate(query, 19);
        KontrolleVon = query.FieldAsString(20, QString());
        Bemerkung = query.FieldAsString(21, QString());
        PlanGuID = TextToGuID(query.FieldAsString(22, QString()));
        if (extension) {
            Erfassungsdatum = hostDate(query, 23);
            Gebaude = query.FieldAsString(24, QString());
            Geschoss = query.FieldAsString(25, QString());
            Raum = query.FieldAsString(26, QString());
        }
    });
    // The host has one remark column for plain and formatted text. A formatted remark is kept
    // twice: the copy in BemerkungRtf survives when ConvertRtfToPlain later reduces Bemerkung to
    // plain text.
    HasBemerkungRtf = IsRtfText(Bemerkung);
    if (HasBemerkungRtf)
        BemerkungRtf = Bemerkung;
    // Set even for a defect without a plan: the flag says that the link is known, and an empty
    // GUID then means that there is none.
    HasPlanGuID = true;
    HasDataEx2 = extension;
    // The host select has no such column. With the flag off, saving to the device leaves the
    // gewerk column out of the values.
    HasGewerk = false;
    HasKontakt = false;
    // One filled field is enough: a defect with nothing but a phone number counts as having a
    // contact, and one with ten empty fields does not.
    for (const QString *value : { &Kontakt_Name, &Kontakt_Branche, &Kontakt_Firma, &Kontakt_Mail,
             &Kontakt_Str, &Kontakt_Ort, &Kontakt_Plz, &Kontakt_Tel, &Kontakt_Fax, &Kontakt_Cel })
        HasKontakt = HasKontakt || !value->isEmpty();
    IsChanged = false;
}

// Collects the defect's columns and stores them as an update or a new row. The row must be located
// before the plan can be looked up, because LocateHost also supplies the database handler.
void TSyncFullMVMangel::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    TAppContext::EnsureMinYear(2015);
    const std::int64_t bookID = needBook(References);
    db::TDatabaseValues values;
    AddHostHeadValues(context, values, bookID);
    values.Add(QStringLiteral("Nummer"), Nummer);
    values.Add(QStringLiteral("Mangel"), Mangel);
    values.Add(QStringLiteral("Verursacher_Firma"), Kontakt_Firma);
    values.Add(QStringLiteral("Verursacher_Branche"), Kontakt_Branche);
    // The host's one name column takes the whole name, as the app keeps it.
    values.Add(QStringLiteral("Verursacher_Ansprechpartner"), JoinedName());
    values.Add(QStringLiteral("Verursacher_Telefon"), Kontakt_Tel);
    values.Add(QStringLiteral("Verursacher_Fax"), Kontakt_Fax);
    values.Add(QStringLiteral("Verursacher_Funk"), Kontakt_Cel);
    values.Add(QStringLiteral("Verursacher_EMail"), Kontakt_Mail);
    values.Add(QStringLiteral("Verursacher_Plz"), Kontakt_Plz);
    values.Add(QStringLiteral("Verursacher_Ort"), Kontakt_Ort);
    values.Add(QStringLiteral("Verursacher_Strasse"), Kontakt_Str);
    addNullableDate(values, QStringLiteral("Frist"), Frist);
    values.Add(QStringLiteral("Status"), Status);
    addNullableDate(values, QStringLiteral("KontrolliertAm"), KontrolleAm);
    values.Add(QStringLiteral("KontrolliertVon"), KontrolleVon);
    // The formatted remark takes precedence, so a defect that went through plain text on its way
    // doesn't lose its formatting in the host row.
    values.AddBlobText(
        QStringLiteral("Bemerkung"), HasBemerkungRtf ? BemerkungRtf : Bemerkung, false);
    // Both sides must agree: the table needs the columns and the record must have received the
    // values. Otherwise the columns are omitted, and an update doesn't overwrite them with blanks.
    if (context.FHas2019Ex1 && HasDataEx2) {
        addNullableDate(values, QStringLiteral("Erfassungsdatum"), Erfassungsdatum);
        values.Add(QStringLiteral("Gebaude"), Gebaude);
        values.Add(QStringLiteral("Geschoss"), Geschoss);
        values.Add(QStringLiteral("Raum"), Raum);
    }
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateHost(context, References, database, table, id);
    // A record from a source that knows no plan link leaves PlanID out, so an existing link in the
    // host row survives the update.
    if (HasPlanGuID) {
        // The plan is found by either form of its GUID; nothing is written without it.
        std::int64_t planID = 0;
        // An empty GUID skips the search and leaves planID at 0, which is then written and takes
        // the plan off the defect.
        if (!PlanGuID.isNull()) {
            // The GUID is compared in the two text forms the helpers produce, and 0 is the result
            // when neither matches. A plan has to be saved before the defects that refer to it, or
            // the save ends in the exception below.
            planID = database->CalcInt64(
                QStringLiteral("SELECT [ID] FROM [Mangel_Plan] WHERE [UniqueID] = :p1 OR "
                               "[UniqueID] = :p2 "),
                0, { GuIDToString(PlanGuID), GuIDToText(PlanGuID) });
            if (planID <= 0)
                throw ETextException(SyncText(sErrLinkedPlanNotFound),
                    QStringLiteral("TSyncFullMVMangel.Save -> PlanID"));
        }
        values.Add(QStringLiteral("PlanID"), static_cast<long long>(planID));
    }
    // An existing row normally stays in its book; only a context that always applies the parent
    // moves it to the book given by the references.
    if (!exists || context.FAlwaysApplyParent)
        values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
    storeHostRow(*this, References, *database, table, id, exists, values);
    FWasSavedLocal = true;
    // Cleared last, so a save that fails with an exception leaves the record marked as changed.
    IsChanged = false;
}

// Reads two row layouts. From version 20 the contact stands in the defect's own row; before that
// the row only links to a kontakte row, which is loaded in a second step.
void TSyncFullMVMangel::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    Context.EnsureMinVers(6);
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        throw ERefsException(QStringLiteral("ID"));
    const bool inRow = Context.MinVers(20, false);
    const bool extension = Context.MinVers(22, false);
    const bool plans = Context.MinVers(12, false);
    QString sql;
    if (inRow) {
        // ReadKontaktRow relies on this column order, which takes up indexes 0 to 16. The constant
        // 0 fills index 14, so that kontakt_branche and kontakt_vorname stay at 15 and 16.
        sql = QStringLiteral(
            "SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], kontakt_firma, "
            "kontakt_name, kontakt_mail, kontakt_tel, kontakt_cel, kontakt_fax, kontakt_plz, "
            "kontakt_ort, kontakt_str, 0, kontakt_branche, kontakt_vorname, [nummer], [mangel], "
            "[frist], [behoben], [kontrolleam], [kontrollevon], [bemerkung], [planGuID]");
        if (extension)
            sql += QStringLiteral(", [gewerk], [erfassungsdatum], [gebaude], [geschoss], [raum]");
    } else {
        sql = QStringLiteral("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], "
                             "[ansprechpartnerID], [nummer], [mangel], [frist], [behoben], "
                             "[kontrolleam], [kontrollevon], [bemerkung]");
        if (plans)
            sql += QStringLiteral(", [planGuID]");
    }
    sql += QStringLiteral(" FROM [mangel_verfolgung] WHERE [rowid]=?1");
    auto statement = varnok::StepDeviceRow(Context, sql, id);
    // Index of nummer, from which the shared fields are counted. The older layout has five head
    // columns and the link, so it starts at 6; the newer one starts at 17. The remark is thus
    // column 12 or 23.
    int column = 6;
    std::int64_t link = 0;
    if (inRow) {
        ReadKontaktRow(Context, *statement);
        readDeviceHead(*statement);
        column = 17;
    } else {
        readDeviceHead(*statement);
        link = statement->ColumnAsInt64(5);
    }
    Nummer = statement->ColumnAsInt32(column);
    Mangel = statement->ColumnAsText(column + 1);
    Frist = TNullableDateTime(statement->ColumnAsDateTime(column + 2, 0));
    Status = statement->ColumnAsText(column + 3);
    KontrolleAm = TNullableDateTime(statement->ColumnAsDateTime(column + 4, 0));
    KontrolleVon = statement->ColumnAsText(column + 5);
    Bemerkung = statement->ColumnAsText(column + 6);
    // The column is always selected in the newer layout, but in the older one only from version
    // 12. The test keeps the read from going past the last column.
    PlanGuID = inRow || plans ? TextToGuID(statement->ColumnAsText(column + 7)) : QUuid();
    BemerkungRtf.clear();
    HasBemerkungRtf = false;
    // With an older database the link is unknown rather than empty, and this flag keeps a later
    // host save from removing it.
    HasPlanGuID = plans;
    if (inRow && extension) {
        HasDataEx2 = true;
        HasGewerk = true;
        // Fixed indexes are possible because these columns exist only together with the contact
        // columns: 17 plus the eight shared fields makes 25.
        Gewerk = statement->ColumnAsText(25);
        Erfassungsdatum = TNullableDateTime(statement->ColumnAsDateTime(26, 0));
        Gebaude = statement->ColumnAsText(27);
        Geschoss = statement->ColumnAsText(28);
        Raum = statement->ColumnAsText(29);
    } else {
        HasDataEx2 = false;
        HasGewerk = false;
        Gewerk.clear();
        clearExtension();
    }
    // The first query is finished before LoadKontakt runs one of its own. Everything needed from
    // it, including the link, has been copied by now.
    statement.reset();
    if (!inRow) {
        // The linked row gives the contact only: the defect keeps the head of its own row.
        const std::int64_t rowID = OtherID;
        const QUuid guid = FGuID;
        const platform::rtl::TDateTime my = FMyEdit;
        const TNullableDateTime pc = FPcEdit;
        const std::int64_t sort = FSort;
        // Overwriting the head is what the saved copies guard against: a defect in row 7 linked to
        // contact row 31 must still end with 7 in OtherID, or a later save could address the wrong
        // row.
        LoadKontakt(Context, link);
        OtherID = rowID;
        FGuID = guid;
        FMyEdit = my;
        FPcEdit = pc;
        FSort = sort;
    }
    IsChanged = false;
    CheckEdit(*this, editMy);
}

// The counterpart of the device load: the same version limits decide which columns are written, so
// every column named here exists in the database at hand.
void TSyncFullMVMangel::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    Context.EnsureMinVers(6);
    const std::int64_t bookID = needBook(References);
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateDevice(Context, References, table, id);
    db::TDatabaseValues values;
    AddDeviceHeadValues(Context, table, values, exists, bookID);
    // The two ways exclude each other. From version 20 the contact goes into prefixed columns of
    // this row; before that LinkKontakt stores a separate row and adds only its rowid to the
    // values.
    if (Context.MinVers(20, false))
        AddKontaktValues(Context, values, QStringLiteral("kontakt_"));
    else
        // A defect keeps its kontakte row also without a contact.
        LinkKontakt(Context, values, QStringLiteral("mangel_verfolgung"),
            QStringLiteral("ansprechpartnerID"), bookID, exists ? id : 0);
    values.Add(QStringLiteral("nummer"), Nummer);
    values.Add(QStringLiteral("mangel"), Mangel);
    values.AddDateTime(QStringLiteral("frist"), Frist.GetValue());
    values.Add(QStringLiteral("behoben"), Status);
    values.AddDateTime(QStringLiteral("kontrolleam"), KontrolleAm.GetValue());
    values.Add(QStringLiteral("kontrollevon"), KontrolleVon);
    values.Add(QStringLiteral("bemerkung"), Bemerkung);
    // The version decides whether the column exists, the flag whether the record knows its plan.
    // Without either, the stored link is left alone.
    if (Context.MinVers(12, false) && HasPlanGuID) {
        values.Add(QStringLiteral("planGuID"), GuIDToText(PlanGuID, true));
        // Loading takes the plan from planGuID only; planID gets a fixed value that refers to no
        // row.
        values.Add(QStringLiteral("planID"), -1);
    }
    // The two flags are tested separately because sources differ: a defect loaded from the host
    // may carry the extension but never Gewerk.
    if (Context.MinVers(22, false)) {
        if (HasGewerk)
            values.Add(QStringLiteral("gewerk"), Gewerk);
        if (HasDataEx2) {
            values.AddDateTime(QStringLiteral("erfassungsdatum"), Erfassungsdatum.GetValue());
            values.Add(QStringLiteral("gebaude"), Gebaude);
            values.Add(QStringLiteral("geschoss"), Geschoss);
            values.Add(QStringLiteral("raum"), Raum);
        }
    }
    // Must come after all values are added, the link to the contact row included, since this call
    // stores the row.
    saveDeviceRow(Context, References, values, table, exists ? id : 0);
    IsChanged = false;
}

// For defect 12 with the text "Crack" this gives "12: Crack"; without a text it gives just "12",
// with no trailing colon.
QString TSyncFullMVMangel::GetDisplayText() const
{
    const QString number = QString::number(Nummer);
    return Mangel.isEmpty() ? number : number + QStringLiteral(": ") + Mangel;
}

void TSyncFullMVMangel::Equalise(TSyncFullData *Source, TSyncItmChanges)
{
    auto *source = dynamic_cast<TSyncFullMVMangel *>(Source);
    if (!source)
        RaiseTypeMismatch(Source);
    EqualiseData(Source);
    // Copies only the contact fields; the defect's identity and stamps are the business of
    // EqualiseData.
    AssignKontakt(*source);
    Nummer = source->Nummer;
    Mangel = source->Mangel;
    Status = source->Status;
    KontrolleVon = source->KontrolleVon;
    HasBemerkungRtf = source->HasBemerkungRtf;
    BemerkungRtf = source->BemerkungRtf;
    Bemerkung = source->Bemerkung;
    Frist = source->Frist;
    KontrolleAm = source->KontrolleAm;
    HasPlanGuID = source->HasPlanGuID;
    PlanGuID = source->PlanGuID;
    // A source without the extension doesn't erase it here: the target keeps its own values and
    // its own flag.
    if (source->HasDataEx2) {
        Erfassungsdatum = source->Erfassungsdatum;
        Gebaude = source->Gebaude;
        Geschoss = source->Geschoss;
        Raum = source->Raum;
        HasDataEx2 = true;
    }
    // Equalise alters the record without storing it, so it is marked as changed until the next
    // Save or Load resets the mark.
    IsChanged = true;
}

// Empties the values but leaves HasDataEx2 alone; each caller sets the flag itself.
void TSyncFullMVMangel::clearExtension()
{
    Erfassungsdatum.Clear();
    Gebaude.clear();
    Geschoss.clear();
    Raum.clear();
}

void TSyncFullMVMangel::Clear()
{
    TSyncFullDataAndKontakt::Clear();
    IsChanged = false;
    Nummer = 0;
    for (QString *s : { &Mangel, &Status, &KontrolleVon, &Bemerkung, &BemerkungRtf })
        s->clear();
    Frist.Clear();
    KontrolleAm.Clear();
    clearExtension();
    HasBemerkungRtf = false;
    // Off until a source supplies the link; a save of a cleared record therefore doesn't touch the
    // stored plan.
    HasPlanGuID = false;
    HasDataEx2 = false;
    PlanGuID = QUuid();
}

// Changes the plain remark only. BemerkungRtf and its flag stay, and a host save still writes the
// formatted text.
void TSyncFullMVMangel::ConvertRtfToPlain()
{
    Bemerkung = RtfToPlainText(Bemerkung);
}

// Tests the text in Bemerkung itself and not HasBemerkungRtf, because the flag stays set after
// ConvertRtfToPlain has replaced the text.
bool TSyncFullMVMangel::ContainsRtf() const
{
    return IsRtfText(Bemerkung);
}

// The order of the reads is the format. The contact stands at the end, after the defect's own
// fields, and is read from the same stream by the shared contact code.
void TSyncFullMVMangel::Read_2014(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream)
{
    readHead2014(Stream);
    const TStreamSource source(Stream);
    Nummer = StreamReadInt32(source);
    Mangel = StreamReadString(source);
    Frist = StreamReadNullableDateTime(source);
    Status = StreamReadString(source);
    KontrolleAm = StreamReadNullableDateTime(source);
    KontrolleVon = StreamReadString(source);
    Bemerkung = StreamReadString(source);
    PlanGuID = TextToGuID(StreamReadString(source));
    // False keeps the contact's GUID and stamps from replacing those of the defect that
    // readHead2014 has just read.
    ReadKontakt_2014(DataContext, Stream, false);
    // This format always contains the plan's GUID but no formatted remark, extension or Gewerk.
    // Resetting those keeps values of an earlier record in this object from passing as part of the
    // new one.
    HasPlanGuID = true;
    BemerkungRtf.clear();
    HasBemerkungRtf = false;
    HasDataEx2 = false;
    clearExtension();
    HasGewerk = false;
    Gewerk.clear();
    IsChanged = false;
}

// Writes the defect as a series of tagged blocks that Read handles one by one. The order within a
// block is binding for both methods.
void TSyncFullMVMangel::Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer)
{
    WriteHead(Writer, true);
    Writer.AddBlock(vkTagMVFields);
    Writer.WriteInt32(Nummer);
    Writer.WriteString(Mangel);
    Writer.WriteNullableDateTime(Frist);
    Writer.WriteString(Status);
    Writer.WriteNullableDateTime(KontrolleAm);
    Writer.WriteString(KontrolleVon);
    Writer.WriteString(Bemerkung);
    Writer.WriteString(GuIDToText(PlanGuID));
    // The block exists only for a formatted remark, and Read takes its mere presence as the flag.
    if (HasBemerkungRtf) {
        Writer.AddBlock(vkTagMVRemarkRtf);
        Writer.WriteString(BemerkungRtf);
    }
    // Both dates are written a second time, now as time stamps. The block follows the fields, so a
    // reader that knows it ends up with these values, while others still have the first pair.
    Writer.AddBlock(vkTagMVStamps);
    Writer.WriteNullableTimeStamp(Frist);
    Writer.WriteNullableTimeStamp(KontrolleAm);
    WriteKontakt(DataContext, Writer, vkTagKontakt);
    Writer.AddBlock(vkTagMVExtension);
    // The flag is written in every case, so this block exists even without an extension. It then
    // holds just the false value, and the reader must not look for more.
    Writer.WriteBool(HasDataEx2);
    if (HasDataEx2) {
        Writer.WriteNullableTimeStamp(Erfassungsdatum);
        Writer.WriteString(Gebaude);
        Writer.WriteString(Geschoss);
        Writer.WriteString(Raum);
    }
    Writer.AddBlock(vkTagEnd);
}

void TSyncFullMVMangel::Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader)
{
    // Optional blocks may be absent from the stream, so their values and flags are reset first;
    // otherwise they would keep what the object held before.
    BemerkungRtf.clear();
    HasBemerkungRtf = false;
    HasDataEx2 = false;
    clearExtension();
    IsChanged = false;
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        if (ReadHead(Reader))
            continue;
        switch (tag) {
        case vkTagMVFields:
            Nummer = Reader.ReadInt32();
            Mangel = Reader.ReadString();
            Frist = Reader.ReadNullableDateTime();
            Status = Reader.ReadString();
            KontrolleAm = Reader.ReadNullableDateTime();
            KontrolleVon = Reader.ReadString();
            Bemerkung = Reader.ReadString();
            PlanGuID = TextToGuID(Reader.ReadString());
            CheckBlockEnd(Reader);
            // Set after the block has been read to its end; a stream without this block leaves the
            // flag as it was.
            HasPlanGuID = true;
            break;
        case vkTagMVRemarkRtf:
            BemerkungRtf = Reader.ReadString();
            CheckBlockEnd(Reader);
            HasBemerkungRtf = true;
            break;
        case vkTagMVStamps:
            // Replaces the two dates from the field block, which Write places earlier in the
            // stream.
            Frist = Reader.ReadNullableTimeStamp();
            KontrolleAm = Reader.ReadNullableTimeStamp();
            CheckBlockEnd(Reader);
            break;
        case vkTagKontakt:
            // The contact block may carry a head of its own; false leaves the defect's GUID and
            // stamps in place.
            ReadKontakt(DataContext, Reader, false);
            break;
        case vkTagMVExtension:
            HasDataEx2 = Reader.ReadBool();
            if (HasDataEx2) {
                Erfassungsdatum = Reader.ReadNullableTimeStamp();
                Gebaude = Reader.ReadString();
                Geschoss = Reader.ReadString();
                Raum = Reader.ReadString();
            }
            CheckBlockEnd(Reader);
            break;
        default:
            // Blocks with other tags are passed over, and the loop goes on with the next one.
            break;
        }
    }
}

// ---- TSyncFullMVMarker ---------------------------------------------------------------------

void TSyncFullMVMarker::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkMVMarker, Values);
}

TSyncFullMVMarker::TSyncFullMVMarker()
    : TSyncRubrikRow(DataInfoOf<TSyncFullMVMarker>())
{
}

void TSyncFullMVMarker::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    TAppContext::EnsureMinYear(2015);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // The text columns exist only from year version 2021. The one answer controls both the select
    // and the reading, so indexes 13 to 17 are used only if they were requested.
    const bool text = TAppContext::MinYear(2021);
    // The head is spelled out here because this table names its columns differently: MarkerName
    // holds the GUID, and a constant 0 takes the place of the sort column. SetHead thus finds the
    // usual five columns, and the marker's own start at 5.
    QString sql = QStringLiteral("SELECT [ID], [MarkerName], [LastChange], ")
        + context.FServerEditFieldName
        + QStringLiteral(", 0 AS Reihenfolge, [MarkerTyp], [MarkerLeft], [MarkerTop], "
                         "[MarkerBreite], [MarkerHoehe], [MarkerAngle], [MarkerText], "
                         "[MarkerDateiName]");
    if (text)
        sql += QStringLiteral(", [TextColor], [TextPosition], [TextLeft], [TextTop], [TextSize]");
    sql += QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE [ID]=:p1");
    Clear();
    varnok::ReadHostRow(*database, sql, id, [&](db::TDatabaseQuery &query) {
        context.SetHead(query, *this, 0);
        MarkerType = query.FieldAsInt32(5, 0);
        X = query.FieldAsDouble(6, 0);
        Y = query.FieldAsDouble(7, 0);
        Param1 = query.FieldAsDouble(8, 0);
        Param2 = query.FieldAsDouble(9, 0);
        Angle = query.FieldAsDouble(10, 0);
        Text = query.FieldAsString(11, QString());
        Datei = query.FieldAsString(12, QString());
        if (text) {
            TextColor = query.FieldAsInt32(13, 0);
            TextPosition = query.FieldAsInt32(14, 0);
            TextX = query.FieldAsDouble(15, 0);
            TextY = query.FieldAsDouble(16, 0);
            TextSize = query.FieldAsDouble(17, 0);
        }
    });
    // Comes after Clear, which switches the flag off. It records whether the text values were read
    // at all, not whether a text is set.
    HasDataEx1 = text;
    // The type is known only once the row has been read, so the stricter version demand for type 3
    // can't be made at the start.
    if (MarkerType == 3)
        TAppContext::EnsureMinYear(2021);
}

void TSyncFullMVMarker::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    // When saving, the type is known beforehand, so type 3 is refused on an older host before any
    // row is written.
    TAppContext::EnsureMinYear(MarkerType == 3 ? 2021 : 2015);
    const std::int64_t bookID = needBook(References);
    // A marker needs both parents: the book for its TagebuchID, and the defect for MangelID and
    // the plan lookup below.
    const std::int64_t defectID = needDefect(References);
    const bool text = TAppContext::MinYear(2021);
    db::TDatabaseValues values;
    values.AddDateTime(QStringLiteral("LastChange"), FMyEdit);
    values.Add(QStringLiteral("MarkerTyp"), MarkerType);
    values.Add(QStringLiteral("MarkerLeft"), X);
    values.Add(QStringLiteral("MarkerTop"), Y);
    values.Add(QStringLiteral("MarkerBreite"), Param1);
    values.Add(QStringLiteral("MarkerHoehe"), Param2);
    values.Add(QStringLiteral("MarkerAngle"), Angle);
    values.Add(QStringLiteral("MarkerText"), Text);
    values.Add(QStringLiteral("MarkerDateiName"), Datei);
    // Text values are written only if the table has the columns and the record received values for
    // them; an update from an older source leaves the stored ones as they are.
    if (text && HasDataEx1) {
        values.Add(QStringLiteral("TextColor"), TextColor);
        values.Add(QStringLiteral("TextPosition"), TextPosition);
        values.Add(QStringLiteral("TextLeft"), TextX);
        values.Add(QStringLiteral("TextTop"), TextY);
        values.Add(QStringLiteral("TextSize"), TextSize);
    }
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateHost(context, References, database, table, id);
    // The marker lies on the plan its defect has now.
    const std::int64_t planID = database->CalcInt64(
        QStringLiteral("SELECT PlanID FROM Mangel_Erfassung WHERE [ID]=:pID"), 0,
        { qint64(defectID) });
    values.Add(QStringLiteral("PlanID"), static_cast<long long>(planID));
    // MarkerName holds the GUID that identifies the marker, so it is set once at creation and not
    // touched by updates.
    if (!exists)
        values.Add(QStringLiteral("MarkerName"), GuIDToString(FGuID));
    // Both parent columns are written on updates too, unlike for plans, so a marker follows its
    // defect if that has changed.
    values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
    values.Add(QStringLiteral("MangelID"), static_cast<long long>(defectID));
    storeHostRow(*this, References, *database, table, id, exists, values);
    FWasSavedLocal = true;
}

void TSyncFullMVMarker::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    Context.EnsureMinVers(6);
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // The app database has the text columns from version 27, the same version that type 3 demands.
    const bool text = Context.MinVers(27, false);
    QString sql = QStringLiteral("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], "
                                 "[mtype], [x], [y], [param1], [param2], [angle], [text], [file]");
    if (text)
        sql += QStringLiteral(", [textcolor], [textposition], [textx], [texty], [textsize]");
    sql += QStringLiteral(" FROM [mangel_marker] WHERE [rowid]=?1");
    {
        // The inner scope ends the statement before the version check below, which can leave the
        // method with an exception.
        auto statement = varnok::StepDeviceRow(Context, sql, id);
        readDeviceHead(*statement);
        MarkerType = statement->ColumnAsInt32(5);
        X = statement->ColumnAsDouble(6);
        Y = statement->ColumnAsDouble(7);
        Param1 = statement->ColumnAsDouble(8);
        Param2 = statement->ColumnAsDouble(9);
        Angle = statement->ColumnAsDouble(10);
        Text = statement->ColumnAsText(11);
        Datei = statement->ColumnAsText(12);
        HasDataEx1 = text;
        if (text) {
            TextColor = statement->ColumnAsInt32(13);
            TextPosition = statement->ColumnAsInt32(14);
            TextX = statement->ColumnAsDouble(15);
            TextY = statement->ColumnAsDouble(16);
            TextSize = statement->ColumnAsDouble(17);
        } else {
            // This load doesn't call Clear, so text values from an earlier use of the object have
            // to be removed here.
            clearTextValues();
        }
    }
    if (MarkerType == 3)
        Context.EnsureMinVers(27);
    CheckEdit(*this, editMy);
}

void TSyncFullMVMarker::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    // Type 3 needs version 27 and all other types version 6; the check comes before the lookup and
    // the write.
    Context.EnsureMinVers(MarkerType == 3 ? 27 : 6);
    const std::int64_t defectID = needDefect(References);
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateDevice(Context, References, table, id);
    db::TDatabaseValues values;
    // The parent handed over is the defect, not the book as for plans and defects.
    AddDeviceHeadValues(Context, table, values, exists, defectID);
    values.Add(QStringLiteral("mtype"), MarkerType);
    values.Add(QStringLiteral("x"), X);
    values.Add(QStringLiteral("y"), Y);
    values.Add(QStringLiteral("param1"), Param1);
    values.Add(QStringLiteral("param2"), Param2);
    values.Add(QStringLiteral("angle"), Angle);
    values.Add(QStringLiteral("text"), Text);
    values.Add(QStringLiteral("file"), Datei);
    if (Context.MinVers(27, false) && HasDataEx1) {
        values.Add(QStringLiteral("textcolor"), TextColor);
        values.Add(QStringLiteral("textposition"), TextPosition);
        values.Add(QStringLiteral("textx"), TextX);
        values.Add(QStringLiteral("texty"), TextY);
        values.Add(QStringLiteral("textsize"), TextSize);
    }
    saveDeviceRow(Context, References, values, table, exists ? id : 0);
}

// Numbers follow the regional settings: with X 1.5, Y 2 and the text "A", a decimal point gives
// "1.5, 2: A" and a decimal comma "1,5, 2: A".
QString TSyncFullMVMarker::GetDisplayText() const
{
    const platform::rtl::TFormatSettings format = platform::rtl::RegionalSettings();
    QString text = platform::rtl::FloatToStr(X, format) + QStringLiteral(", ")
        + platform::rtl::FloatToStr(Y, format);
    if (!Text.isEmpty())
        text += QStringLiteral(": ") + Text;
    return text;
}

void TSyncFullMVMarker::Equalise(TSyncFullData *Source, TSyncItmChanges)
{
    auto *source = dynamic_cast<TSyncFullMVMarker *>(Source);
    if (!source)
        RaiseTypeMismatch(Source);
    EqualiseData(Source);
    MarkerType = source->MarkerType;
    X = source->X;
    Y = source->Y;
    Param1 = source->Param1;
    Param2 = source->Param2;
    Angle = source->Angle;
    Text = source->Text;
    Datei = source->Datei;
    // As with a defect's extension, a source without text values leaves the target's own values
    // and flag untouched.
    if (source->HasDataEx1) {
        HasDataEx1 = true;
        TextColor = source->TextColor;
        TextPosition = source->TextPosition;
        TextX = source->TextX;
        TextY = source->TextY;
        TextSize = source->TextSize;
    }
}

// Resets values only. Callers set HasDataEx1 themselves, since the flag tells whether a source
// supplied them.
void TSyncFullMVMarker::clearTextValues()
{
    TextColor = 0;
    TextPosition = 0;
    TextX = 0;
    TextY = 0;
    TextSize = 0;
}

void TSyncFullMVMarker::Clear()
{
    TSyncFullDataVK::Clear();
    MarkerType = 0;
    X = Y = Param1 = Param2 = Angle = 0;
    Text.clear();
    Datei.clear();
    HasDataEx1 = false;
    clearTextValues();
}

// The older marker data begins directly with the type. No head is read here, so GUID and stamps
// stay as the caller left them.
void TSyncFullMVMarker::Read_2014(TSyncDataContextVK *, platform::rtl::TStream &Stream)
{
    const TStreamSource source(Stream);
    MarkerType = StreamReadInt32(source);
    // The order in this list is the order in the stream. Write and Read use the same list, and the
    // three have to stay alike for each format to remain readable.
    for (double *value : { &X, &Y, &Param1, &Param2, &Angle })
        *value = StreamReadDouble(source);
    Text = StreamReadString(source);
    Datei = StreamReadString(source);
    HasDataEx1 = false;
    clearTextValues();
}

void TSyncFullMVMarker::Write(TSyncDataContextVK *, TSyncBinaryWriter &Writer)
{
    WriteHead(Writer, false);
    Writer.AddBlock(vkTagMVFields);
    Writer.WriteInt32(MarkerType);
    for (double value : { X, Y, Param1, Param2, Angle })
        Writer.WriteDouble(value);
    Writer.WriteString(Text);
    Writer.WriteString(Datei);
    if (HasDataEx1) {
        // For a marker this tag carries the text values, not dates as it does for a defect; the
        // meaning of a tag depends on the record type. The order also differs from the database
        // columns, with position and size before the colour.
        Writer.AddBlock(vkTagMVStamps);
        Writer.WriteDouble(TextX);
        Writer.WriteDouble(TextY);
        Writer.WriteDouble(TextSize);
        Writer.WriteInt32(TextColor);
        Writer.WriteInt32(TextPosition);
    }
    Writer.AddBlock(vkTagEnd);
}

void TSyncFullMVMarker::Read(TSyncDataContextVK *, TSyncBinaryReader &Reader)
{
    // The text block is optional, so flag and values start empty; without the block the marker
    // counts as having no text values.
    HasDataEx1 = false;
    clearTextValues();
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        if (ReadHead(Reader))
            continue;
        if (tag == vkTagMVFields) {
            MarkerType = Reader.ReadInt32();
            for (double *value : { &X, &Y, &Param1, &Param2, &Angle })
                *value = Reader.ReadDouble();
            Text = Reader.ReadString();
            Datei = Reader.ReadString();
            CheckBlockEnd(Reader);
        } else if (tag == vkTagMVStamps) {
            TextX = Reader.ReadDouble();
            TextY = Reader.ReadDouble();
            TextSize = Reader.ReadDouble();
            TextColor = Reader.ReadInt32();
            TextPosition = Reader.ReadInt32();
            CheckBlockEnd(Reader);
            // Set only after the block has been read and its end checked, so a malformed block
            // doesn't leave the values marked as supplied.
            HasDataEx1 = true;
        }
    }
}

} // namespace synchronisation
