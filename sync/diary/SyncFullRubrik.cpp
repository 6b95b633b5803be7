/*
 * Loads, saves, copies, clears and streams the entries of a daily report, with one shared
 * implementation for several record types. TSyncFullRubrik does the work, and each derived type
 * supplies a layout() that ties its fields to host columns, app columns and stream blocks; the
 * rubrik helpers then walk that layout. Loads and saves find the row through TSyncReferences, and
 * a save needs the report's id there, on the host the book's id as well. A type with data outside
 * the common blocks adds it through writeExtra and readExtra, as TSyncFullPlan does for its
 * author.
 */
#include "sync/diary/SyncFullRubrik.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "platform/rtl/DateTimeFormat.h"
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
#include "sync/diary/SyncRubrikFields.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

#include <typeinfo>

namespace synchronisation {

namespace {

using rubrik::referenceID;

bool english()
{
    return GetLanguage() == SyncLanguageEnglish;
}

} // namespace

// ---- TSyncFullRubrik -----------------------------------------------------------------------

void TSyncFullRubrik::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    // A context of another type makes this reference cast throw std::bad_cast before anything is
    // changed.
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // Clearing waits until the row is located, so a failed lookup keeps the old content while a
    // failed query leaves the object empty.
    Clear();
    const Layout fields = layout();
    // typeid(*this) names the concrete derived class, so the select belongs to that type and its
    // layout rather than to the shared base.
    const rubrik::RowSelect &select
        = rubrik::hostRowSelect(typeid(*this), context, fields, context.FSelectHeadSorted, table);
    const QString &sql = select.sql;
    db::TDatabaseQuery *query = database->OpenSQL(sql, { qint64(id) });
    try {
        if (query->Eof())
            throw ELoadException(QStringLiteral("No result on: ") + sql);
        // The head occupies columns 0 to 4 and the layout's fields follow from 5. A change to the
        // number of head columns has to be matched by the start index below.
        context.SetHead(*query, *this, 0);
        rubrik::readHost(*query, 5, fields, select.read);
        query->Close();
    } catch (...) {
        // The query is closed on the error path too, and the exception then travels on with its
        // original type.
        query->Close();
        throw;
    }
}

void TSyncFullRubrik::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    // Both parent ids are checked before any value is gathered, so a missing book or report stops
    // the save without touching the database. Zero and negative ids count as missing.
    const std::int64_t bookID = referenceID(References, vkBook);
    if (bookID <= 0)
        throw ERefsException(QStringLiteral("BookID"));
    const std::int64_t repoID = referenceID(References, vkRepo);
    if (repoID <= 0)
        throw ERefsException(QStringLiteral("RepoID"));
    db::TDatabaseValues values;
    AddHostHeadValues(context, values, repoID);
    rubrik::addHost(context, values, layout());
    saveHostRow(context, References, values, bookID, repoID);
}

void TSyncFullRubrik::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        throw ERefsException(QStringLiteral("ID"));
    const Layout fields = layout();
    // The five head columns named here are positions 0 to 4, which is why readApp below starts at
    // 5.
    const rubrik::RowSelect &select = rubrik::appRowSelect(typeid(*this), Context, fields,
        QStringLiteral("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort]"), table);
    const QString &sql = select.sql;
    auto statement = Context.Prepare(sql);
    statement->BindInt64(1, id);
    // 100 is SQLITE_ROW; anything else means the statement delivered no row.
    if (statement->Step() != 100)
        throw ELoadException(QStringLiteral("No result on: ") + sql);
    readDeviceHead(*statement);
    rubrik::readApp(*statement, 5, fields, select.read);
    // Comes last because it works on the object as filled by the two reads above.
    CheckEdit(*this, editMy);
}

void TSyncFullRubrik::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    const std::int64_t repoID = referenceID(References, vkRepo);
    if (repoID <= 0)
        throw ERefsException(QStringLiteral("RepoID"));
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateDevice(Context, References, table, id);
    db::TDatabaseValues values;
    AddDeviceHeadValues(Context, table, values, exists, repoID);
    rubrik::addApp(Context, values, layout());
    // An id of 0 tells saveDeviceRow that there is no row yet, whatever LocateDevice may have left
    // in id.
    saveDeviceRow(Context, References, values, table, exists ? id : 0);
}

void TSyncFullRubrik::Equalise(TSyncFullData *Source, TSyncItmChanges)
{
    auto *source = dynamic_cast<TSyncFullRubrik *>(Source);
    // The cast alone would accept any entry type, for example a plan for a weather entry. The
    // exact type comparison ensures that both layouts list the same fields in the same order
    // before they are copied across.
    if (!source || typeid(*source) != typeid(*this))
        RaiseTypeMismatch(Source);
    EqualiseData(Source);
    rubrik::equalise(layout(), source->layout());
}

// layout() is virtual and points at members of the derived class, so this must not be called from
// the base constructor, where those members do not exist yet.
void TSyncFullRubrik::Clear()
{
    TSyncFullDataVK::Clear();
    rubrik::clear(layout());
}

void TSyncFullRubrik::Read_2014(TSyncDataContextVK *, platform::rtl::TStream &Stream)
{
    readHead2014(Stream);
    rubrik::read2014(Stream, layout());
    // For types that carry a trade, this read ends with the trade absent: flag and text are both
    // reset, so a value from earlier use of the object cannot survive.
    if (writesGewerk()) {
        HasGewerk = false;
        Gewerk.clear();
    }
}

// The blocks go out as head, fields, stamps, extra data and end mark. writesGewerk() decides
// whether the head includes the trade, and Read asks the same method, so both sides have to agree
// on it.
void TSyncFullRubrik::Write(TSyncDataContextVK *, TSyncBinaryWriter &Writer)
{
    WriteHead(Writer, writesGewerk());
    const Layout fields = layout();
    rubrik::writeBlock(Writer, fields);
    rubrik::writeStamps(Writer, fields);
    writeExtra(Writer);
    Writer.AddBlock(vkTagEnd);
}

void TSyncFullRubrik::Read(TSyncDataContextVK *, TSyncBinaryReader &Reader)
{
    // Reset before the loop, so that a stream without a trade does not leave the flag set from
    // earlier content.
    if (writesGewerk())
        HasGewerk = false;
    const Layout fields = layout();
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        // The head's blocks are offered first; only those that ReadHead declines are matched
        // against the tags below.
        if (ReadHead(Reader))
            continue;
        // A stamps block goes to readStamps only if the layout lists stamps. With an empty list
        // the same tag falls through to readExtra, which is how TSyncFullPlan receives its author.
        // The result of readExtra is ignored, so unknown blocks are skipped.
        if (tag == vkTagRubrikFields)
            rubrik::readBlock(Reader, fields);
        else if (tag == vkTagRubrikStamps && !fields.stamps.empty())
            rubrik::readStamps(Reader, fields);
        else
            readExtra(Reader);
    }
}

// ---- TSyncFullWitterung --------------------------------------------------------------------

void TSyncFullWitterung::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkWitterung, Values);
}

TSyncFullWitterung::TSyncFullWitterung()
    : TSyncFullWitterung(DataInfoOf<TSyncFullWitterung>())
{
}

// Takes the type data from outside, so that a derived class can pass its own instead of that of
// TSyncFullWitterung.
TSyncFullWitterung::TSyncFullWitterung(TDataInfo *DataInfos)
    : TSyncFullRubrik(DataInfos)
{
}

TSyncFullRubrik::Layout TSyncFullWitterung::layout()
{
    // The five lists are the fields, the host columns, the app columns, the fields of the common
    // block and the fields of the stamps block. Numbers are indexes into the first list:
    // "Bewoelkung" and "wolken" both carry 1 and so reach Wolken. Inserting a field in the middle
    // shifts every later index in all the other lists.
    return { { { Kind::Date, &Zeit }, { Kind::Text, &Wolken }, { Kind::Text, &Regen },
                 { Kind::Text, &Wind }, { Kind::Text, &Temperatur }, { Kind::Text, &Luftfeuchte } },
        { { "Uhrzeit", 0 }, { "Bewoelkung", 1 }, { "Niederschlag", 2 }, { "Wind", 3 },
            { "Temperatur", 4 }, { "Luftfeuchtigkeit", 5 } },
        { { "zeit", 0 }, { "wolken", 1 }, { "regen", 2 }, { "wind", 3 }, { "temperatur", 4 },
            { "luftfeuchte", 5 } },
        { 0, 1, 2, 3, 4, 5 }, { 0 } };
}

QString TSyncFullWitterung::GetDisplayText() const
{
    // Without a time a placeholder in the current language is shown. In the format below nn means
    // minutes, so five past two in the afternoon gives 14:05.
    if (Zeit.IsEmpty())
        return english() ? QStringLiteral("<no time set>") : QStringLiteral("<Keine Zeitangabe>");
    return platform::rtl::FormatDateTime(QStringLiteral("hh:nn"), Zeit.GetValue(), SyncFormatSettings());
}

// ---- TSyncFullAnwesend ---------------------------------------------------------------------

void TSyncFullAnwesend::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkAnwesend, Values);
}

TSyncFullAnwesend::TSyncFullAnwesend()
    : TSyncFullAnwesend(DataInfoOf<TSyncFullAnwesend>())
{
}

TSyncFullAnwesend::TSyncFullAnwesend(TDataInfo *DataInfos)
    : TSyncFullRubrik(DataInfos)
{
}

// Each head count stands directly before its group of persons, at 1 and 2, 3 and 4, 5 and 6. There
// is no date field, so the stamps list is empty and no field goes into a stamps block.
TSyncFullRubrik::Layout TSyncFullAnwesend::layout()
{
    // Fields: 0 Firma, 1 Anzahl1, 2 Person1, 3 Anzahl2, 4 Person2, 5 Anzahl3, 6 Person3,
    // 7 Taetigkeit, 8 Sonstiges.
    return { { { Kind::Text, &Firma }, { Kind::Count, &Anzahl1 }, { Kind::Text, &Person1 },
                 { Kind::Count, &Anzahl2 }, { Kind::Text, &Person2 }, { Kind::Count, &Anzahl3 },
                 { Kind::Text, &Person3 }, { Kind::Text, &Taetigkeit },
                 { Kind::Text, &Sonstiges } },
        { { "Firma", 0 }, { "P1_Nr", 1 }, { "Personen1", 2 }, { "P2_Nr", 3 }, { "Personen2", 4 },
            { "P3_Nr", 5 }, { "Personen3", 6 }, { "Taetigkeit", 7 },
            { "Sonstiges", 8, Gate::Always, true } },
        { { "firma", 0 }, { "anzahl1", 1 }, { "person1", 2 }, { "anzahl2", 3 }, { "person2", 4 },
            { "anzahl3", 5 }, { "person3", 6 }, { "taetigkeit", 7 }, { "sonstiges", 8 } },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8 }, {} };
}

QString TSyncFullAnwesend::GetDisplayText() const
{
    return Firma;
}

// ---- TSyncFullAbnahme ----------------------------------------------------------------------

void TSyncFullAbnahme::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkAbnahme, Values);
}

TSyncFullAbnahme::TSyncFullAbnahme()
    : TSyncFullAbnahme(DataInfoOf<TSyncFullAbnahme>())
{
}

TSyncFullAbnahme::TSyncFullAbnahme(TDataInfo *DataInfos)
    : TSyncFullRubrik(DataInfos)
{
}

// The host list starts with Leistung, field 1, and Firma, field 0, follows: column order is free
// because the index makes the link. The trade, field 5, has HasGewerk as its presence flag and
// gated columns on both sides. It is absent from the block list 0 to 4, so the common block does
// not carry it.
TSyncFullRubrik::Layout TSyncFullAbnahme::layout()
{
    // Fields: 0 Firma, 1 Leistung, 2 AbgenommenVon, 3 AbgenommenAm, 4 Bemerkungen, 5 the trade.
    return { { { Kind::Text, &Firma }, { Kind::Text, &Leistung }, { Kind::Text, &AbgenommenVon },
                 { Kind::Date, &AbgenommenAm }, { Kind::Text, &Bemerkungen },
                 { Kind::Text, &Gewerk, &HasGewerk } },
        { { "Leistung", 1 }, { "Firma", 0 }, { "AbgenommenVon", 2 }, { "Abnahmedatum", 3 },
            { "Bemerkungen", 4 }, { "Gewerk", 5, Gate::Host2019Ex } },
        { { "gewerk", 5, Gate::App22 }, { "firma", 0 }, { "leistung", 1 },
            { "abgenommenvon", 2 }, { "abgenommenam", 3 }, { "bemerkungen", 4 } },
        { 0, 1, 2, 3, 4 }, { 3 } };
}

QString TSyncFullAbnahme::GetDisplayText() const
{
    return Leistung;
}

// ---- TSyncFullPlan -------------------------------------------------------------------------

void TSyncFullPlan::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkPlan, Values);
}

TSyncFullPlan::TSyncFullPlan()
    : TSyncFullPlan(DataInfoOf<TSyncFullPlan>())
{
}

TSyncFullPlan::TSyncFullPlan(TDataInfo *DataInfos)
    : TSyncFullRubrik(DataInfos)
{
}

// Field 8, the author, is left out of the block list 0 to 7 and travels through writeExtra and
// readExtra. The stamps list must stay empty although Stand and EingangAm are dates, because the
// author's block uses the stamps tag and Read would otherwise hand it to readStamps.
TSyncFullRubrik::Layout TSyncFullPlan::layout()
{
    // Fields: 0 Name, 1 Nummer, 2 Index, 3 Stand, 4 Bauteil_Lage, 5 EingangAm, 6 EingangBei,
    // 7 Bemerkungen, 8 Ersteller (its own block).
    return { { { Kind::Text, &Name }, { Kind::Text, &Nummer }, { Kind::Text, &Index },
                 { Kind::Date, &Stand }, { Kind::Text, &Bauteil_Lage },
                 { Kind::Date, &EingangAm }, { Kind::Text, &EingangBei },
                 { Kind::Text, &Bemerkungen }, { Kind::Text, &Ersteller, &HasErsteller } },
        { { "Bezeichnung", 0 }, { "PlanNr", 1 }, { "Index", 2 }, { "Planstand", 3 },
            { "Datum", 5 }, { "Bauteil_Lage", 4 }, { "EingegangenBei", 6 }, { "Bemerkungen", 7 },
            { "Ersteller", 8, Gate::Host2016 } },
        { { "name", 0 }, { "nummer", 1 }, { "index", 2 }, { "stand", 3 }, { "lage", 4 },
            { "eingang", 5 }, { "bei", 6 }, { "bemerkungen", 7 },
            { "ersteller", 8, Gate::App11 } },
        { 0, 1, 2, 3, 4, 5, 6, 7 }, {} };
}

void TSyncFullPlan::writeExtra(TSyncBinaryWriter &Writer)
{
    // No block is written for an unknown author, while a known but empty one still gets its block;
    // the reader can thus tell the two apart.
    if (!HasErsteller)
        return;
    Writer.AddBlock(vkTagRubrikStamps);
    Writer.WriteString(Ersteller);
}

bool TSyncFullPlan::readExtra(TSyncBinaryReader &Reader)
{
    // False means that the block is not this type's own, and nothing has been read from it.
    if (Reader.BlockTag() != vkTagRubrikStamps)
        return false;
    // Author and flag are set only after the end check, so a malformed block changes neither.
    QString author = Reader.ReadString();
    CheckBlockEnd(Reader);
    Ersteller = std::move(author);
    HasErsteller = true;
    return true;
}

QString TSyncFullPlan::GetDisplayText() const
{
    return Name;
}

// ---- TSyncFullGrossgeraet ------------------------------------------------------------------

void TSyncFullGrossgeraet::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkGrossgeraet, Values);
}

TSyncFullGrossgeraet::TSyncFullGrossgeraet()
    : TSyncFullGrossgeraet(DataInfoOf<TSyncFullGrossgeraet>())
{
}

TSyncFullGrossgeraet::TSyncFullGrossgeraet(TDataInfo *DataInfos)
    : TSyncFullRubrik(DataInfos)
{
}

// Ausfalldauer is kept as a date field like Abgang and Zugang, so all three, fields 1 to 3, are in
// the stamps list. The host columns begin with Zugang, field 2, and the app columns follow the
// field order, with the shorter names "ausfall" and "ursache" for fields 3 and 4.
TSyncFullRubrik::Layout TSyncFullGrossgeraet::layout()
{
    // Fields: 0 Einsatz, 1 Abgang, 2 Zugang, 3 Ausfalldauer, 4 Ausfallursache.
    return { { { Kind::Text, &Einsatz }, { Kind::Date, &Abgang }, { Kind::Date, &Zugang },
                 { Kind::Date, &Ausfalldauer }, { Kind::Text, &Ausfallursache } },
        { { "Zugang", 2 }, { "Abgang", 1 }, { "Einsatz", 0 }, { "Ausfalldauer", 3 },
            { "Ausfallursache", 4 } },
        { { "einsatz", 0 }, { "abgang", 1 }, { "zugang", 2 }, { "ausfall", 3 },
            { "ursache", 4 } },
        { 0, 1, 2, 3, 4 }, { 1, 2, 3 } };
}

QString TSyncFullGrossgeraet::GetDisplayText() const
{
    return Einsatz;
}

} // namespace synchronisation
