/*
 * Moves diary entries that carry a contact between the host database, the app's SQLite database
 * and two stream formats. A concrete class describes its fields once in layout(), as pointers to
 * its members plus column and order lists, and the shared base walks that description in its
 * loads, saves, copies and streams. Contact fields with a host column are appended behind the
 * class's own fields, so lists refer to both by index. A save needs the book and report IDs in the
 * references before it writes. Small flags travel with an entry to tell an empty mobile number,
 * firm or location from one its source could not hold.
 */
#include "sync/diary/SyncFullRubrik.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncDataContext.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncRubrikFields.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <typeinfo>

namespace synchronisation {

namespace {

using rubrik::referenceID;

// The contact columns of an app row from version 20 on, at 5 to 16.
const char kontaktColumns[] = ", kontakt_firma, kontakt_name, kontakt_mail, kontakt_tel, "
                              "kontakt_cel, kontakt_fax, kontakt_plz, kontakt_ort, kontakt_str, "
                              "0, kontakt_branche, kontakt_vorname";

// The head of an app row's select with the contact columns in the row, and with the link to
// the row's kontakte row (the link column's name in brackets at 5).
const QString &appKontaktHead()
{
    // Built once, since no part of it varies. The five head columns take 0 to 4 and the twelve
    // contact columns 5 to 16, so the class's own fields start at 17. The literal 0 fills position
    // 14 and keeps the branch at 15 and the first name at 16; dropping it would shift all that
    // follows.
    static const QString head = QStringLiteral("SELECT rowid, guID, myChanged, pcChanged, sort")
        + QLatin1String(kontaktColumns);
    return head;
}

QString appLinkHead(const QString &LinkColumn)
{
    // Made anew for a call because the link column differs by class, for example personID for
    // TSyncFullBegehung. With the link at 5, the own fields start at 6 in this form.
    return QStringLiteral("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], [")
        + LinkColumn + QLatin1Char(']');
}

} // namespace

// ---- TSyncFullRubrikKontakt ----------------------------------------------------------------

int TSyncFullRubrikKontakt::kontaktField(Layout &Fields, QString &Value, bool *Known)
{
    // SIZE_MAX marks a layout whose boundary is not set yet; the first contact field then starts
    // right behind the own fields. After withKontakt the boundary is already there and stays as it
    // is.
    if (Fields.own == SIZE_MAX)
        Fields.own = Fields.fields.size();
    Fields.fields.push_back({ Kind::Text, &Value, Known });
    // The index of the field just added, for use in a host column entry. With one own field the
    // first call gives 1, the second 2.
    return int(Fields.fields.size() - 1);
}

void TSyncFullRubrikKontakt::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    // A cast to a reference: a context of another kind ends in std::bad_cast, before the record is
    // touched.
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // Comes after the lookup, so a missing row throws while the record still has its old content,
    // and before the read, so no value from an earlier load stays in a field the select does not
    // bring.
    Clear();
    const Layout fields = layout();
    const rubrik::RowSelect &select
        = rubrik::hostRowSelect(typeid(*this), context, fields, context.FSelectHeadSorted, table);
    const QString &sql = select.sql;
    db::TDatabaseQuery *query = database->OpenSQL(sql, { qint64(id) });
    // The query is closed on both ways out, also when the missing row throws just below; the error
    // then goes on to the caller unchanged.
    try {
        if (query->Eof())
            throw ELoadException(QStringLiteral("No result on: ") + sql);
        context.SetHead(*query, *this, 0);
        // The head fills columns 0 to 4, so the layout's fields begin at 5. The read list comes
        // from the same select and has to be used with it.
        rubrik::readHost(*query, 5, fields, select.read);
        query->Close();
    } catch (...) {
        query->Close();
        throw;
    }
    // The host has no mark for a contact, so it is worked out from the texts: one non-empty value
    // among those the class names is enough, and a row with all of them empty has no contact.
    HasKontakt = false;
    for (const QString *value : hostKontakt())
        HasKontakt = HasKontakt || !value->isEmpty();
}

void TSyncFullRubrikKontakt::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    // Both parents are checked before any value is collected, so an entry whose book or report has
    // no ID yet fails without writing a row.
    const std::int64_t bookID = referenceID(References, vkBook);
    if (bookID <= 0)
        throw ERefsException(QStringLiteral("BookID"));
    const std::int64_t repoID = referenceID(References, vkRepo);
    if (repoID <= 0)
        throw ERefsException(QStringLiteral("RepoID"));
    db::TDatabaseValues values;
    AddHostHeadValues(context, values, repoID);
    const Layout fields = layout();
    // The host's one name column gets the whole name, first name included, as the app does.
    int name = -1;
    // Finds the name by the address of the member, not by a fixed index, because its place
    // differs: 1 in TSyncFullBegehung, 12 in TSyncFullMangel. Without such a field the index stays
    // -1.
    for (std::size_t i = 0; i < fields.fields.size(); ++i)
        if (fields.fields[i].value == &Kontakt_Name)
            name = int(i);
    rubrik::addHost(context, values, fields, name, JoinedName());
    // Updates the located row or inserts one, and afterwards sets the host stamp to the record's
    // own, so the two sides count as agreed.
    saveHostRow(context, References, values, bookID, repoID);
}

void TSyncFullRubrikKontakt::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        throw ERefsException(QStringLiteral("ID"));
    const Layout fields = layout();
    // Decides the form of the whole load: the contact read from the entry's own row, or through
    // the link column. The select head and the start column of the own fields must follow the same
    // choice.
    const bool inRow = Context.MinVers(20, false);
    const rubrik::RowSelect &select = rubrik::appRowSelect(typeid(*this), Context, fields,
        inRow ? appKontaktHead() : appLinkHead(linkColumn()), table);
    const std::vector<int> &read = select.read;
    const QString &sql = select.sql;
    auto statement = Context.Prepare(sql);
    statement->BindInt64(1, id);
    // 100 is SQLite's result code for a row being ready; any other result means there is nothing
    // to read for this ID.
    if (statement->Step() != 100)
        throw ELoadException(QStringLiteral("No result on: ") + sql);
    if (inRow) {
        // The contact reader gets the whole statement, as the contact stands in the same row. The
        // edit stamp and the sort are then taken from columns 2 and 4, and the own fields from 17,
        // behind head and contact.
        ReadKontaktRow(Context, *statement);
        FMyEdit = statement->ColumnAsDateTime(2, 0);
        FSort = statement->ColumnAsInt32(4);
        rubrik::readApp(*statement, 17, fields, read);
    } else {
        readDeviceHead(*statement);
        // Read while the statement still stands on the entry's row; it is the ID of the kontakte
        // row that LoadKontakt fetches below.
        const std::int64_t link = statement->ColumnAsInt64(5);
        rubrik::readApp(*statement, 6, fields, read);
        // The linked row gives the contact only: the entry keeps the head of its own row.
        const std::int64_t rowID = OtherID;
        const QUuid guid = FGuID;
        const platform::rtl::TDateTime my = FMyEdit;
        const TNullableDateTime pc = FPcEdit;
        const std::int64_t sort = FSort;
        // Loads into this same object, which is why the five head values were saved above and are
        // put back after it. A head field added to the record later would need the same care.
        LoadKontakt(Context, link);
        OtherID = rowID;
        FGuID = guid;
        FMyEdit = my;
        FPcEdit = pc;
        FSort = sort;
    }
    // The app can hold these values, so they count as known even when empty. For TSyncFullLeistung
    // HasMobile becomes true whether or not a number was entered.
    deviceFlags();
    CheckEdit(*this, editMy);
}

void TSyncFullRubrikKontakt::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    const std::int64_t bookID = referenceID(References, vkBook);
    if (bookID <= 0)
        throw ERefsException(QStringLiteral("BookID"));
    const std::int64_t repoID = referenceID(References, vkRepo);
    if (repoID <= 0)
        throw ERefsException(QStringLiteral("RepoID"));
    QString table;
    std::int64_t id = 0;
    // A missing row is no error here, unlike in Load: it leads to an insert.
    const bool exists = LocateDevice(Context, References, table, id);
    db::TDatabaseValues values;
    AddDeviceHeadValues(Context, table, values, exists, repoID);
    // From version 20 the contact goes into the entry's own values under the kontakt_ prefix.
    // Below that a kontakte row is linked, and the link step gets the entry's row ID, or 0 when
    // the entry has no row yet.
    if (Context.MinVers(20, false))
        AddKontaktValues(Context, values, QStringLiteral("kontakt_"));
    else
        LinkKontakt(Context, values, table, linkColumn(), bookID, exists ? id : 0);
    rubrik::addApp(Context, values, layout());
    // 0 stands for a new row. The ID is passed on only if the row was found, so the choice between
    // update and insert rests on the lookup.
    saveDeviceRow(Context, References, values, table, exists ? id : 0);
}

void TSyncFullRubrikKontakt::Equalise(TSyncFullData *Source, TSyncItmChanges)
{
    auto *source = dynamic_cast<TSyncFullRubrikKontakt *>(Source);
    // The exact class is required, not just a common base, because the two layouts are matched
    // field by field below. A null source and a record of another kind end here too; the lines
    // after it use the pointer and rely on this call not returning.
    if (!source || typeid(*source) != typeid(*this))
        RaiseTypeMismatch(Source);
    EqualiseData(Source);
    AssignKontakt(*source);
    rubrik::equalise(layout(), source->layout());
    // The flags are not part of the contact, so the class copies the ones it keeps; classes
    // without flags do nothing here.
    copyFlags(*source);
}

void TSyncFullRubrikKontakt::Clear()
{
    TSyncFullDataAndKontakt::Clear();
    // Goes through the layout, so a field added there is cleared without a change here. The flags
    // are reset by hand, for all classes, since not every class overrides resetFlags.
    rubrik::clear(layout());
    HasMobile = false;
    HasFirma = false;
    HasDataEx2 = false;
}

void TSyncFullRubrikKontakt::Read_2014(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream)
{
    // This format has no block tags: what a value is follows from its position alone. Head, own
    // fields and contact must be read in exactly this order.
    readHead2014(Stream);
    rubrik::read2014(Stream, layout());
    ReadKontakt_2014(DataContext, Stream, false);
    // The trade is not taken from this stream, so a value left from before is dropped and marked
    // as not known.
    if (writesGewerk()) {
        HasGewerk = false;
        Gewerk.clear();
    }
    // The old format has no flags block either, so the flags are derived from the contact and must
    // wait until it has been read. A non-empty mobile number gives HasMobile true, an empty one
    // false.
    kontaktFlags();
}

void TSyncFullRubrikKontakt::Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer)
{
    WriteHead(Writer, writesGewerk());
    const Layout fields = layout();
    const KontaktAt at = kontaktAt();
    // One of the three tests holds, so the contact is written once, at the place the class names:
    // first for TSyncFullWeisung, after the stamps for TSyncFullMangel, between fields and stamps
    // for the others.
    if (at == KontaktAt::BeforeFields)
        WriteKontakt(DataContext, Writer, vkTagKontakt);
    rubrik::writeBlock(Writer, fields);
    if (at == KontaktAt::AfterFields)
        WriteKontakt(DataContext, Writer, vkTagKontakt);
    rubrik::writeStamps(Writer, fields);
    if (at == KontaktAt::AfterStamps)
        WriteKontakt(DataContext, Writer, vkTagKontakt);
    // Comes after the contact on purpose. Read derives the flags from the contact block first, and
    // the flags block then replaces them with the exact values.
    writeFlags(Writer);
    Writer.AddBlock(vkTagEnd);
}

void TSyncFullRubrikKontakt::Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader)
{
    // Cleared before the loop because a stream may come without a trade block; the entry must then
    // not claim to know the trade. The other flags are reset for the same reason.
    if (writesGewerk())
        HasGewerk = false;
    resetFlags();
    const Layout fields = layout();
    // Blocks are told apart by tag, so their order is free, apart from contact and flags:
    // whichever comes later decides the flags. The loop ends at the end tag or when no block is
    // left.
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        // The blocks common to all entries are taken here; true means the block was used up and
        // the switch must not see it.
        if (ReadHead(Reader))
            continue;
        switch (tag) {
        case vkTagRubrikFields:
            rubrik::readBlock(Reader, fields);
            break;
        case vkTagRubrikStamps:
            // Classes without date fields, such as TSyncFullBegehung, have an empty stamp list and
            // pass over this block.
            if (!fields.stamps.empty())
                rubrik::readStamps(Reader, fields);
            break;
        case vkTagKontakt:
            ReadKontakt(DataContext, Reader, false);
            kontaktFlags();
            break;
        case vkTagRubrikFlags:
            readFlags(Reader);
            break;
        // An unknown tag is passed over without an error, so a stream with further blocks can
        // still be read.
        default:
            break;
        }
    }
}

TSyncFullRubrikKontakt::Layout TSyncFullRubrikKontakt::withKontakt(Layout Own)
{
    // The own fields end here: 1 in TSyncFullBegehung, 11 in TSyncFullMangel. Fields from this
    // index on belong to the contact.
    Own.own = Own.fields.size();
    // Room for the contact fields that kontaktField appends.
    Own.fields.reserve(Own.own + 10);
    return Own;
}

// ---- TSyncFullBegehung ---------------------------------------------------------------------

void TSyncFullBegehung::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkBegehung, Values);
}

// Uses the data info registered for this class; the other constructor takes one from the caller.
// The classes below follow the same pattern.
TSyncFullBegehung::TSyncFullBegehung()
    : TSyncFullBegehung(DataInfoOf<TSyncFullBegehung>())
{
}

TSyncFullBegehung::TSyncFullBegehung(TDataInfo *DataInfos)
    : TSyncFullRubrikKontakt(DataInfos)
{
}

TSyncFullRubrikKontakt::Layout TSyncFullBegehung::layout()
{
    // The host list stays empty at first, because its entries need the indices that kontaktField
    // returns while it appends to the finished layout. The pointers lead into this record, so a
    // layout must not outlive it.
    Layout l = withKontakt({ { { Kind::Text, &Als } }, {}, { { "als", 0 } }, { 0 }, {} });
    // A braced list is evaluated from left to right, so the contact fields get their indices in
    // the order written: name 1, firm 2, street 3, up to the mobile number at 9. The last column
    // is bound to a host version by its gate.
    l.host = { { "Beruf", 0 }, { "Person", kontaktField(l, Kontakt_Name) },
        { "Firma", kontaktField(l, Kontakt_Firma) }, { "Strasse", kontaktField(l, Kontakt_Str) },
        { "Ort", kontaktField(l, Kontakt_Ort) }, { "PLZ", kontaktField(l, Kontakt_Plz) },
        { "Telefon", kontaktField(l, Kontakt_Tel) }, { "Fax", kontaktField(l, Kontakt_Fax) },
        { "EMail", kontaktField(l, Kontakt_Mail) },
        { "Funk", kontaktField(l, Kontakt_Cel), Gate::Host2016 } };
    return l;
}

std::vector<const QString *> TSyncFullBegehung::hostKontakt() const
{
    // The same nine contact fields that have a host column in layout().
    return { &Kontakt_Name, &Kontakt_Firma, &Kontakt_Mail, &Kontakt_Str, &Kontakt_Ort,
        &Kontakt_Plz, &Kontakt_Tel, &Kontakt_Fax, &Kontakt_Cel };
}

// ---- TSyncFullLeistung ---------------------------------------------------------------------

void TSyncFullLeistung::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkLeistung, Values);
}

TSyncFullLeistung::TSyncFullLeistung()
    : TSyncFullLeistung(DataInfoOf<TSyncFullLeistung>())
{
}

TSyncFullLeistung::TSyncFullLeistung(TDataInfo *DataInfos)
    : TSyncFullRubrikKontakt(DataInfos)
{
}

// The trade is tied to HasGewerk and gated on both sides. It is missing from the last two index
// lists, since it travels with the head, which writesGewerk() asks for.
TSyncFullRubrikKontakt::Layout TSyncFullLeistung::layout()
{
    // Own fields: 0 Baumassnahme, 1 Von, 2 Bis, 3 the trade.
    Layout l = withKontakt({ { { Kind::Text, &Baumassnahme }, { Kind::Date, &Von },
                                 { Kind::Date, &Bis }, { Kind::Text, &Gewerk, &HasGewerk } },
        {},
        { { "von", 1 }, { "bis", 2 }, { "baumassnahme", 0 }, { "gewerk", 3, Gate::App22 } },
        { 0, 1, 2 }, { 1, 2 } });
    // The own fields are named by their index and the contact fields are appended from 4, firm
    // first, to the mobile number at 9. The host's column order therefore need not match the field
    // order.
    l.host = { { "Von", 1 }, { "Bis", 2 }, { "Baumassnahme", 0 },
        { "Firma", kontaktField(l, Kontakt_Firma) },
        { "Ansprechpartner", kontaktField(l, Kontakt_Name) },
        { "Telefon", kontaktField(l, Kontakt_Tel) }, { "Fax", kontaktField(l, Kontakt_Fax) },
        { "EMail", kontaktField(l, Kontakt_Mail) },
        { "Mobil", kontaktField(l, Kontakt_Cel, &HasMobile), Gate::Host2019Ex },
        { "Gewerk", 3, Gate::Host2019Ex } };
    return l;
}

std::vector<const QString *> TSyncFullLeistung::hostKontakt() const
{
    return { &Kontakt_Name, &Kontakt_Firma, &Kontakt_Mail, &Kontakt_Tel, &Kontakt_Fax,
        &Kontakt_Cel };
}

void TSyncFullLeistung::resetFlags()
{
    // A stream need not hold a contact or a flags block; without this an old true would survive
    // the read.
    HasMobile = false;
}

void TSyncFullLeistung::writeFlags(TSyncBinaryWriter &Writer)
{
    Writer.AddBlock(vkTagRubrikFlags);
    // Needed for a known but empty number: an entry loaded from the app without a mobile number
    // has HasMobile true, while the contact block alone would give false on reading.
    Writer.WriteBool(HasMobile);
}

void TSyncFullLeistung::readFlags(TSyncBinaryReader &Reader)
{
    // Read into a local and taken over only after the check of the block's end, so a block that
    // fails the check leaves the flag as it was.
    const bool mobile = Reader.ReadBool();
    CheckBlockEnd(Reader);
    HasMobile = mobile;
}

// ---- TSyncFullAbweichung -------------------------------------------------------------------

void TSyncFullAbweichung::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkAbweichung, Values);
}

TSyncFullAbweichung::TSyncFullAbweichung()
    : TSyncFullAbweichung(DataInfoOf<TSyncFullAbweichung>())
{
}

TSyncFullAbweichung::TSyncFullAbweichung(TDataInfo *DataInfos)
    : TSyncFullRubrikKontakt(DataInfos)
{
}

TSyncFullRubrikKontakt::Layout TSyncFullAbweichung::layout()
{
    // Own fields: 0 Art, 1 Taetigkeit, 2 Ursache, 3 the trade.
    Layout l = withKontakt({ { { Kind::Text, &Art }, { Kind::Text, &Taetigkeit },
                                 { Kind::Text, &Ursache }, { Kind::Text, &Gewerk, &HasGewerk } },
        {},
        { { "art", 0 }, { "taetigkeit", 1 }, { "ursache", 2 }, { "gewerk", 3, Gate::App22 } },
        { 0, 1, 2 }, {} });
    // The mobile number is in the column Funk behind the 2016 gate, while TSyncFullLeistung has it
    // in Mobil behind a later one. Column name and gate have to be kept per class.
    l.host = { { "Art", 0 }, { "Taetigkeit", 1 }, { "Ursache", 2 },
        { "Firma", kontaktField(l, Kontakt_Firma) },
        { "Ansprechpartner", kontaktField(l, Kontakt_Name) },
        { "Telefon", kontaktField(l, Kontakt_Tel) }, { "Fax", kontaktField(l, Kontakt_Fax) },
        { "EMail", kontaktField(l, Kontakt_Mail) },
        { "Funk", kontaktField(l, Kontakt_Cel, &HasMobile), Gate::Host2016 },
        { "Gewerk", 3, Gate::Host2019Ex } };
    return l;
}

std::vector<const QString *> TSyncFullAbweichung::hostKontakt() const
{
    return { &Kontakt_Name, &Kontakt_Firma, &Kontakt_Mail, &Kontakt_Tel, &Kontakt_Cel,
        &Kontakt_Fax };
}

void TSyncFullAbweichung::resetFlags()
{
    // This class writes no flags block, so after the reset a stream read sets the flag from the
    // contact block alone.
    HasMobile = false;
}

// ---- TSyncFullMangel -----------------------------------------------------------------------

void TSyncFullMangel::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkMangel, Values);
}

TSyncFullMangel::TSyncFullMangel()
    : TSyncFullMangel(DataInfoOf<TSyncFullMangel>())
{
}

TSyncFullMangel::TSyncFullMangel(TDataInfo *DataInfos)
    : TSyncFullRubrikKontakt(DataInfos)
{
}

// Building, storey and room share the one flag HasDataEx2, so they are known or unknown together.
// Like the trade they are absent from the index list 0 to 6; they go into the flags block instead.
TSyncFullRubrikKontakt::Layout TSyncFullMangel::layout()
{
    // Own fields: 0 Nummer, 1 Mangel, 2 Frist, 3 Behoben, 4 KontrolleAm, 5 KontrolleVon,
    // 6 Bemerkung, 7 the trade, 8 Gebaude, 9 Geschoss, 10 Raum.
    Layout l = withKontakt({ { { Kind::Text, &Nummer }, { Kind::Text, &Mangel },
                                 { Kind::Date, &Frist }, { Kind::Text, &Behoben },
                                 { Kind::Date, &KontrolleAm }, { Kind::Text, &KontrolleVon },
                                 { Kind::Text, &Bemerkung }, { Kind::Text, &Gewerk, &HasGewerk },
                                 { Kind::Text, &Gebaude, &HasDataEx2 },
                                 { Kind::Text, &Geschoss, &HasDataEx2 },
                                 { Kind::Text, &Raum, &HasDataEx2 } },
        {},
        { { "nummer", 0 }, { "mangel", 1 }, { "frist", 2 }, { "behoben", 3 },
            { "kontrolleam", 4 }, { "kontrollevon", 5 }, { "bemerkung", 6 },
            { "gewerk", 7, Gate::App22 }, { "gebaude", 8, Gate::App22 },
            { "geschoss", 9, Gate::App22 }, { "raum", 10, Gate::App22 } },
        { 0, 1, 2, 3, 4, 5, 6 }, { 2, 4 } });
    // With eleven own fields the contact starts at 11: firm 11, name 12, phone 13, fax 14, mail
    // 15, mobile 16. The firm is stored in the column Verursacher.
    l.host = { { "Nummer", 0 }, { "Mangel", 1 }, { "Verursacher", kontaktField(l, Kontakt_Firma) },
        { "Ansprechpartner", kontaktField(l, Kontakt_Name) },
        { "Telefon", kontaktField(l, Kontakt_Tel) }, { "Fax", kontaktField(l, Kontakt_Fax) },
        { "EMail", kontaktField(l, Kontakt_Mail) }, { "Frist", 2 }, { "Behoben", 3 },
        { "KontrolliertAm", 4 }, { "KontrolliertVon", 5 }, { "Bemerkung", 6 },
        { "Mobil", kontaktField(l, Kontakt_Cel, &HasMobile), Gate::Host2019Ex },
        { "Gewerk", 7, Gate::Host2019Ex }, { "Gebaude", 8, Gate::Host2019Ex },
        { "Geschoss", 9, Gate::Host2019Ex }, { "Raum", 10, Gate::Host2019Ex } };
    return l;
}

std::vector<const QString *> TSyncFullMangel::hostKontakt() const
{
    return { &Kontakt_Name, &Kontakt_Firma, &Kontakt_Mail, &Kontakt_Tel, &Kontakt_Fax };
}

QString TSyncFullMangel::GetDisplayText() const
{
    return JoinTexts(Nummer, Mangel, QStringLiteral(": "), QString());
}

void TSyncFullMangel::resetFlags()
{
    HasMobile = false;
    // The flags block alone brings building, storey and room, so until it has been read they count
    // as not known.
    HasDataEx2 = false;
}

void TSyncFullMangel::writeFlags(TSyncBinaryWriter &Writer)
{
    Writer.AddBlock(vkTagRubrikFlags);
    Writer.WriteBool(HasMobile);
    // Tells the reader whether three strings follow. Order and number here must match readFlags,
    // as the block has no marks between its values.
    Writer.WriteBool(HasDataEx2);
    if (HasDataEx2) {
        Writer.WriteString(Gebaude);
        Writer.WriteString(Geschoss);
        Writer.WriteString(Raum);
    }
}

void TSyncFullMangel::readFlags(TSyncBinaryReader &Reader)
{
    const bool mobile = Reader.ReadBool();
    const bool ex2 = Reader.ReadBool();
    // These stay empty when the block says that no location follows, and the assignments below
    // then clear an old building, storey and room.
    QString building;
    QString storey;
    QString room;
    if (ex2) {
        building = Reader.ReadString();
        storey = Reader.ReadString();
        room = Reader.ReadString();
    }
    // Nothing has been assigned up to this point, so a block of the wrong length changes neither
    // the flags nor the texts.
    CheckBlockEnd(Reader);
    HasMobile = mobile;
    HasDataEx2 = ex2;
    Gebaude = std::move(building);
    Geschoss = std::move(storey);
    Raum = std::move(room);
}

// ---- TSyncFullWeisung ----------------------------------------------------------------------

void TSyncFullWeisung::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkWeisung, Values);
}

TSyncFullWeisung::TSyncFullWeisung()
    : TSyncFullWeisung(DataInfoOf<TSyncFullWeisung>())
{
}

TSyncFullWeisung::TSyncFullWeisung(TDataInfo *DataInfos)
    : TSyncFullRubrikKontakt(DataInfos)
{
}

// The order list 0, 4, 5, 1, 6, 2, 3 differs from the field order and follows the app columns.
// Moving a field in the first list means changing the indices in all the others.
TSyncFullRubrikKontakt::Layout TSyncFullWeisung::layout()
{
    // Own fields: 0 Weisung, 1 Kontrolle, 2 KontrolleVon, 3 Bemerkung, 4 Datum, 5 Zeit,
    // 6 KontrolleAm.
    Layout l = withKontakt({ { { Kind::Text, &Weisung }, { Kind::Text, &Kontrolle },
                                 { Kind::Text, &KontrolleVon }, { Kind::Text, &Bemerkung },
                                 { Kind::Date, &Datum }, { Kind::Date, &Zeit },
                                 { Kind::Date, &KontrolleAm } },
        {},
        { { "weisung", 0 }, { "datum", 4 }, { "zeit", 5 }, { "kontrolle", 1 },
            { "kontrolleam", 6 }, { "kontrollevon", 2 }, { "bemerkung", 3 } },
        { 0, 4, 5, 1, 6, 2, 3 }, { 4, 5, 6 } });
    // Two contact fields have a host column here: the name becomes 7 and the firm 8. The firm is
    // gated, and HasFirma records whether it is known.
    l.host = { { "Weisung", 0 }, { "Ansprechpartner", kontaktField(l, Kontakt_Name) },
        { "Termin", 4 }, { "Uhrzeit", 5 }, { "Kontrollergebnis", 1 }, { "KontrolliertAm", 6 },
        { "KontrolliertVon", 2 }, { "Bemerkungen", 3 },
        { "Firma", kontaktField(l, Kontakt_Firma, &HasFirma), Gate::Host2019Ex } };
    return l;
}

std::vector<const QString *> TSyncFullWeisung::hostKontakt() const
{
    return { &Kontakt_Name };
}

void TSyncFullWeisung::writeFlags(TSyncBinaryWriter &Writer)
{
    Writer.AddBlock(vkTagRubrikFlags);
    // Keeps a known but empty firm apart from an unknown one, which the contact block alone cannot
    // do: it yields true just for a non-empty firm.
    Writer.WriteBool(HasFirma);
}

void TSyncFullWeisung::readFlags(TSyncBinaryReader &Reader)
{
    const bool firma = Reader.ReadBool();
    CheckBlockEnd(Reader);
    // Replaces what kontaktFlags derived from the contact, since Write puts this block behind it.
    HasFirma = firma;
}

// ---- TSyncFullBaustoff ---------------------------------------------------------------------

void TSyncFullBaustoff::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkBaustoff, Values);
}

TSyncFullBaustoff::TSyncFullBaustoff()
    : TSyncFullBaustoff(DataInfoOf<TSyncFullBaustoff>())
{
}

TSyncFullBaustoff::TSyncFullBaustoff(TDataInfo *DataInfos)
    : TSyncFullRubrikKontakt(DataInfos)
{
}

// The supplier is an own text field, separate from the contact's firm. The class has no dates,
// trade or flags, so the stamp list is empty and the base's defaults do for the rest.
TSyncFullRubrikKontakt::Layout TSyncFullBaustoff::layout()
{
    // Own fields: 0 Name, 1 Menge, 2 Einheit, 3 Lieferant, 4 Lieferschein, 5 Einbauort,
    // 6 Probekoerper, 7 Sonstiges.
    Layout l = withKontakt({ { { Kind::Text, &Name }, { Kind::Text, &Menge },
                                 { Kind::Text, &Einheit }, { Kind::Text, &Lieferant },
                                 { Kind::Text, &Lieferschein }, { Kind::Text, &Einbauort },
                                 { Kind::Text, &Probekoerper }, { Kind::Text, &Sonstiges } },
        {},
        { { "name", 0 }, { "menge", 1 }, { "einheit", 2 }, { "lieferant", 3 },
            { "lieferschein", 4 }, { "einbauort", 5 }, { "probe", 6 }, { "sonstiges", 7 } },
        { 0, 1, 2, 3, 4, 5, 6, 7 }, {} });
    // The contact's firm goes into EingebautDurch as field 8 and its name becomes 9. Columns are
    // paired by index, so 7 may stand before 6, and field 6 can be called probe in the app and
    // otherwise here.
    l.host = { { "Baustoff", 0 }, { "Menge", 1 }, { "Einheit", 2 }, { "Lieferer", 3 },
        { "LieferscheinNr", 4 }, { "Einbauort", 5 },
        { "EingebautDurch", kontaktField(l, Kontakt_Firma) },
        { "Ansprechpartner", kontaktField(l, Kontakt_Name) }, { "Sonstiges", 7 },
        { "Probekörper", 6 } };
    return l;
}

std::vector<const QString *> TSyncFullBaustoff::hostKontakt() const
{
    // The two contact fields that have a host column in this class; either of them being filled
    // makes a contact.
    return { &Kontakt_Name, &Kontakt_Firma };
}

} // namespace synchronisation
