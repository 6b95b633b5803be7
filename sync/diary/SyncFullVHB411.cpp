/*
 * Carries form reports and their content rows between host database, device database and binary
 * stream. TSyncFullVHB411Repo is the report below a book, TSyncFullVHB411Data a content row below
 * a report, so a report has to be stored and referenced before its content. Both classes list
 * their fields through a helper that returns pointers in a fixed order, and the column lists and
 * the stream layout depend on that order. Content values may be RTF on the host: the class keeps a
 * copy beside the working text, so the text can become plain while the host still gets its
 * formatting back.
 */
#include "sync/diary/SyncFullVHB411.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncDataContext.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullMVRows.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/diary/VarnokRecordHelpers.h"
#include "sync/utils/SyncUtiles.h"

#include <cmath>

namespace synchronisation {

namespace {

using varnok::ReferenceOf;

// An ID of 0 or below counts as no reference, so callers get a usable parent ID or an
// ERefsException.
std::int64_t needBook(TSyncReferences &References)
{
    const std::int64_t book = ReferenceOf(References, vkBookVHB411);
    if (book <= 0)
        throw ERefsException(QStringLiteral("VHB411BookID"));
    return book;
}

// Used by the content rows, whose parent on both sides is the report.
std::int64_t needRepo(TSyncReferences &References)
{
    const std::int64_t repo = ReferenceOf(References, vkVHB411Repo);
    if (repo <= 0)
        throw ERefsException(QStringLiteral("VHB411RepoID"));
    return repo;
}

// Runs parallel to repoDeviceColumns and texts(), matched by position alone. Index 4, for example,
// is Wetter on the host, bewoelkung on the device and Bewoelkung in the object. A new text needs
// an entry at the same index in all three.
const char *const repoHostColumns[] = { "Auftraggeber", "Bearbeiter", "Bauvorhaben1",
    "Bauvorhaben4", "Wetter", "Wetter2", "Witterung_Temperatur_Min", "Witterung_Temperatur_Max",
    "DatumUnterschrift", "Bauherr", "Bauleitung" };
const char *const repoDeviceColumns[] = { "auftraggeber", "bearbeiter", "bauvorhaben1",
    "bauvorhaben4", "bewoelkung", "niederschlag", "temperaturmin", "temperaturmax",
    "datumunterschrift", "bauherr", "bauleiter" };

} // namespace

// ---- TSyncFullVHB411Repo -------------------------------------------------------------------

void TSyncFullVHB411Repo::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkVHB411Repo, Values);
}

TSyncFullVHB411Repo::TSyncFullVHB411Repo()
    : TSyncRubrikRow(DataInfoOf<TSyncFullVHB411Repo>())
{
}

// The pointers lead into this object, so the list must not outlive it. Write and Read also use
// this order, so moving an entry changes the stream format as well as the column mapping.
std::vector<QString *> TSyncFullVHB411Repo::texts()
{
    return { &Auftraggeber, &Bearbeiter, &Bauvorhaben1, &Bauvorhaben4, &Bewoelkung,
        &Niederschlag, &TemperaturMin, &TemperaturMax, &DatumUnterschrift, &Bauherr, &Bauleiter };
}

void TSyncFullVHB411Repo::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    TAppContext::EnsureMinYear(2017);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // Columns 0 to 4 belong to the head, 5 to 8 are the four fields named here, and the eleven
    // texts follow as 9 to 19.
    QString sql = context.FSelectHeadSorted
        + QStringLiteral(" [Abgeschlossen], [BerichtNummer], [Datum], [Datum2]");
    for (const char *column : repoHostColumns)
        sql += QStringLiteral(", [") + QLatin1String(column) + QLatin1Char(']');
    sql += QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE [ID]=:p1");
    Clear();
    varnok::ReadHostRow(*database, sql, id, [&](db::TDatabaseQuery &query) {
        context.SetHead(query, *this, 0);
        Closed = query.FieldAsInt32(5, 0);
        Nummer = query.FieldAsString(6, QString());
        // A missing date is read as 0, which StampOf turns into an empty Tag.
        Tag = varnok::StampOf(query.FieldAsDateTime(7, 0));
        TagText = query.FieldAsString(8, QString());
        int column = 9;
        for (QString *text : texts())
            *text = query.FieldAsString(column++, QString());
    });
}

void TSyncFullVHB411Repo::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    TAppContext::EnsureMinYear(2017);
    // Fetched first, so a missing book stops the save before a row is located or written.
    const std::int64_t bookID = needBook(References);
    db::TDatabaseValues values;
    AddHostHeadValues(context, values, bookID);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateHost(context, References, database, table, id);
    values.Add(QStringLiteral("Abgeschlossen"), Closed);
    // The host column holds whole days: 45000.75 is stored as 45000, which cuts the time of day.
    // An empty Tag becomes NULL instead of day 0.
    if (Tag.IsEmpty())
        values.AddNull(QStringLiteral("Datum"));
    else
        values.AddDateTime(QStringLiteral("Datum"), std::floor(Tag.GetValue()));
    values.Add(QStringLiteral("Datum2"), TagText);
    std::size_t i = 0;
    for (QString *text : texts()) {
        const QString column = QLatin1String(repoHostColumns[i++]);
        // The comparison is by address, not by content: it picks out the Bauvorhaben1 field
        // itself, the one text here that goes in as blob text.
        if (text == &Bauvorhaben1)
            values.AddBlobText(column, *text, false);
        else
            values.Add(column, *text);
    }
    // An existing row is moved to the given book when the context demands it; otherwise its parent
    // column stays untouched.
    if (exists) {
        if (context.FAlwaysApplyParent)
            values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
        // The number is the host's: an update leaves it.
        database->Update(table, values,
            database->QuoteIdentifier(QStringLiteral("ID")) + QStringLiteral("=:pID"),
            QVariantList { QVariant(qint64(id)) }, true);
    } else {
        // The report table is shared with other kinds of report, and [Art] 1 marks the row as a
        // form report.
        values.Add(QStringLiteral("Art"), 1);
        values.Add(QStringLiteral("BerichtNummer"), Nummer);
        values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
        id = database->Insert(table, values, true);
        // Makes the new ID known under the report type, where needRepo looks it up when content
        // rows are saved with the same references.
        References.SetID(vkVHB411Repo, id, false);
        LocalID = id;
    }
    // Both stamps are equal after the save, because the row now holds this state.
    FPcEdit = TNullableDateTime(FMyEdit);
    FWasSavedLocal = true;
}

void TSyncFullVHB411Repo::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    Context.EnsureMinVers(22);
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // The positions match the host select: head 0 to 4, own fields 5 to 8, texts from 9 on. The
    // device names differ, so the two lists are kept apart.
    QString sql = QStringLiteral("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], "
                                 "[abgeschlossen], [nummer], [tag], [tagtext]");
    for (const char *column : repoDeviceColumns)
        sql += QStringLiteral(", [") + QLatin1String(column) + QLatin1Char(']');
    sql += QStringLiteral(" FROM [vhb411_berichte] WHERE [rowid]=?1");
    auto statement = varnok::StepDeviceRow(Context, sql, id);
    // Reads columns 0 to 4 of the row. The lines below then overwrite each field this class
    // declares, so none of them keeps an older value.
    readDeviceHead(*statement);
    Closed = statement->ColumnAsInt32(5);
    Nummer = statement->ColumnAsText(6);
    Tag = TNullableDateTime(statement->ColumnAsDateTime(7, 0));
    TagText = statement->ColumnAsText(8);
    int column = 9;
    for (QString *text : texts())
        *text = statement->ColumnAsText(column++);
    CheckEdit(*this, editMy);
}

void TSyncFullVHB411Repo::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    Context.EnsureMinVers(22);
    // The book is the parent of the report on the device too, and a missing one stops the save
    // before the row is located.
    const std::int64_t bookID = needBook(References);
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateDevice(Context, References, table, id);
    db::TDatabaseValues values;
    AddDeviceHeadValues(Context, table, values, exists, bookID);
    values.Add(QStringLiteral("abgeschlossen"), Closed);
    values.Add(QStringLiteral("nummer"), Nummer);
    values.AddDateTime(QStringLiteral("tag"), Tag.GetValue());
    values.Add(QStringLiteral("tagtext"), TagText);
    std::size_t i = 0;
    // Pairs each text with its device column by position, as the device Load does.
    for (QString *text : texts())
        values.Add(QLatin1String(repoDeviceColumns[i++]), *text);
    // Passes 0 for a row that was not found, so the ID is used for an existing row alone.
    saveDeviceRow(Context, References, values, table, exists ? id : 0);
}

void TSyncFullVHB411Repo::Equalise(TSyncFullData *Source, TSyncItmChanges)
{
    auto *source = dynamic_cast<TSyncFullVHB411Repo *>(Source);
    // RaiseTypeMismatch must not return, since the lines below use source without another check.
    if (!source)
        RaiseTypeMismatch(Source);
    EqualiseData(Source);
    Closed = source->Closed;
    Nummer = source->Nummer;
    Tag = source->Tag;
    TagText = source->TagText;
    // Both lists come from the same function, so they have equal length and equal order, and index
    // i means the same field in each.
    const std::vector<QString *> from = source->texts();
    const std::vector<QString *> to = texts();
    for (std::size_t i = 0; i < to.size(); ++i)
        *to[i] = *from[i];
}

void TSyncFullVHB411Repo::Clear()
{
    // The head fields are reset by the base class, the fields declared here by the lines below.
    TSyncFullDataVK::Clear();
    Closed = 0;
    Nummer.clear();
    Tag.Clear();
    TagText.clear();
    for (QString *text : texts())
        text->clear();
}

// The block holds bare values without names or a count, so Read has to take them in exactly this
// order and with the same types.
void TSyncFullVHB411Repo::Write(TSyncDataContextVK *, TSyncBinaryWriter &Writer)
{
    WriteHead(Writer, false);
    Writer.AddBlock(vkTagVHB411Fields);
    Writer.WriteInt32(Closed);
    Writer.WriteString(Nummer);
    Writer.WriteNullableTimeStamp(Tag);
    Writer.WriteString(TagText);
    for (QString *text : texts())
        Writer.WriteString(*text);
    Writer.AddBlock(vkTagEnd);
}

// Blocks are recognised by tag, so head and field block may come in either order. The end tag
// stops the loop, and without a field block the fields keep what they held before.
void TSyncFullVHB411Repo::Read(TSyncDataContextVK *, TSyncBinaryReader &Reader)
{
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        // The head blocks are offered to the base first; a true result means the block is used up.
        if (ReadHead(Reader))
            continue;
        if (tag == vkTagVHB411Fields) {
            Closed = Reader.ReadInt32();
            Nummer = Reader.ReadString();
            Tag = Reader.ReadNullableTimeStamp();
            TagText = Reader.ReadString();
            for (QString *text : texts())
                *text = Reader.ReadString();
            // Checks that the values read match the length of the block, which catches a writer
            // with a different field list.
            CheckBlockEnd(Reader);
        }
    }
}

// ---- TSyncFullVHB411Data -------------------------------------------------------------------

void TSyncFullVHB411Data::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkVHB411Data, Values);
}

TSyncFullVHB411Data::TSyncFullVHB411Data()
    : TSyncRubrikRow(DataInfoOf<TSyncFullVHB411Data>())
{
}

// Each entry ties a working text to its RTF copy and its flag. The position doubles as the offset
// of the RTF block tag in Write and Read, so the order is part of the stream format.
std::vector<TSyncFullVHB411Data::Value> TSyncFullVHB411Data::values()
{
    return { { &Value1, &Value1Rtf, &HasValue1Rtf }, { &Value2, &Value2Rtf, &HasValue2Rtf },
        { &Value3, &Value3Rtf, &HasValue3Rtf } };
}

// Drops copies and flags together and leaves the working texts alone, so no flag can point to an
// empty copy.
void TSyncFullVHB411Data::clearRtf()
{
    for (const Value &value : values()) {
        value.rtf->clear();
        *value.hasRtf = false;
    }
}

void TSyncFullVHB411Data::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    TAppContext::EnsureMinYear(2017);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    const QString sql = context.FSelectHeadSorted
        + QStringLiteral(" [Firma], [Arbeitskraft], [Arbeitsfortschritt] FROM ") + table
        + QStringLiteral(" WHERE [ID]=:p1");
    // Needed before the loop below, which sets a copy for RTF values and leaves it untouched for
    // plain ones.
    Clear();
    varnok::ReadHostRow(*database, sql, id, [&](db::TDatabaseQuery &query) {
        context.SetHead(query, *this, 0);
        int column = 5;
        // Takes columns 5 to 7. An RTF value is held twice, as working text and as copy, so that
        // ConvertRtfToPlain can replace the first without losing the second.
        for (const Value &value : values()) {
            *value.text = query.FieldAsString(column++, QString());
            *value.hasRtf = IsRtfText(*value.text);
            if (*value.hasRtf)
                *value.rtf = *value.text;
        }
    });
}

void TSyncFullVHB411Data::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    TAppContext::EnsureMinYear(2017);
    // Both IDs are required here: the report is the parent of the row, and the book is handed on
    // to saveHostRow with it.
    const std::int64_t bookID = needBook(References);
    const std::int64_t repoID = needRepo(References);
    db::TDatabaseValues values;
    AddHostHeadValues(context, values, repoID);
    const char *const columns[] = { "Firma", "Arbeitskraft", "Arbeitsfortschritt" };
    int i = 0;
    // While the flag is set, the RTF copy is written and not the working text. A value converted
    // to plain text for the device therefore returns to the host with its formatting, and a
    // changed text reaches the host once the flag is off.
    for (const Value &value : this->values())
        values.AddBlobText(
            QLatin1String(columns[i++]), *value.hasRtf ? *value.rtf : *value.text, false);
    saveHostRow(context, References, values, bookID, repoID);
}

void TSyncFullVHB411Data::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    Context.EnsureMinVers(22);
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        throw ERefsException(QStringLiteral("ID"));
    const QString sql = QStringLiteral("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], "
                                       "[value1], [value2], [value3] FROM [vhb411_content] WHERE "
                                       "[rowid]=?1");
    auto statement = varnok::StepDeviceRow(Context, sql, id);
    readDeviceHead(*statement);
    int column = 5;
    for (const Value &value : values())
        *value.text = statement->ColumnAsText(column++);
    // The device holds no RTF copies. Copies left from an earlier host load would otherwise win
    // over the texts just read when the object is saved to the host.
    clearRtf();
    CheckEdit(*this, editMy);
}

void TSyncFullVHB411Data::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    Context.EnsureMinVers(22);
    // The device row hangs below the report alone, so no book is asked for here, unlike in the
    // host Save.
    const std::int64_t repoID = needRepo(References);
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateDevice(Context, References, table, id);
    db::TDatabaseValues values;
    AddDeviceHeadValues(Context, table, values, exists, repoID);
    // The values as they are now; the device never gets the RTF copies.
    values.Add(QStringLiteral("value1"), Value1);
    values.Add(QStringLiteral("value2"), Value2);
    values.Add(QStringLiteral("value3"), Value3);
    // As with the report, 0 stands for a row that was not found.
    saveDeviceRow(Context, References, values, table, exists ? id : 0);
}

void TSyncFullVHB411Data::Equalise(TSyncFullData *Source, TSyncItmChanges)
{
    auto *source = dynamic_cast<TSyncFullVHB411Data *>(Source);
    if (!source)
        RaiseTypeMismatch(Source);
    EqualiseData(Source);
    const std::vector<Value> from = source->values();
    const std::vector<Value> to = values();
    // Copies flag, RTF and text as a set; a text taken over without its flag would change what the
    // host Save writes.
    for (std::size_t i = 0; i < to.size(); ++i) {
        *to[i].hasRtf = *from[i].hasRtf;
        *to[i].rtf = *from[i].rtf;
        *to[i].text = *from[i].text;
    }
}

void TSyncFullVHB411Data::Clear()
{
    TSyncFullDataVK::Clear();
    for (const Value &value : values())
        value.text->clear();
    clearRtf();
}

// Works on the texts that are RTF at this moment, so plain values pass through unchanged. The
// flags stay set, which keeps the host Save on the RTF copies.
void TSyncFullVHB411Data::ConvertRtfToPlain()
{
    for (const Value &value : values())
        if (IsRtfText(*value.text))
            *value.text = RtfToPlainText(*value.text);
}

// Looks at the working texts, not at the flags, so a row can hold RTF copies and still report
// false after a conversion.
bool TSyncFullVHB411Data::ContainsRtf() const
{
    return IsRtfText(Value1) || IsRtfText(Value2) || IsRtfText(Value3);
}

void TSyncFullVHB411Data::Write(TSyncDataContextVK *, TSyncBinaryWriter &Writer)
{
    WriteHead(Writer, false);
    Writer.AddBlock(vkTagVHB411Fields);
    for (const Value &value : values())
        Writer.WriteString(*value.text);
    // Each copy gets a block of its own, and a value without a copy gets none. The absent block is
    // how Read learns that there is no RTF.
    std::int32_t tag = vkTagVHB411Value1Rtf;
    for (const Value &value : values()) {
        if (*value.hasRtf) {
            Writer.AddBlock(tag);
            Writer.WriteString(*value.rtf);
        }
        // Advances for values without a copy too, so a tag stays bound to its value. If the third
        // value alone has RTF, one block is written, with tag 630103.
        ++tag;
    }
    Writer.AddBlock(vkTagEnd);
}

void TSyncFullVHB411Data::Read(TSyncDataContextVK *, TSyncBinaryReader &Reader)
{
    // Runs before the loop because the stream has no block for a missing copy; an old flag would
    // otherwise survive the reading.
    clearRtf();
    const std::vector<Value> fields = values();
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        if (ReadHead(Reader))
            continue;
        if (tag == vkTagVHB411Fields) {
            for (const Value &value : fields)
                *value.text = Reader.ReadString();
            CheckBlockEnd(Reader);
        } else if (tag >= vkTagVHB411Value1Rtf && tag <= vkTagVHB411Value3Rtf) {
            // The distance from the first RTF tag is the index: 630102 - 630101 = 1 selects
            // Value2. This relies on the three tags being consecutive, and the range check above
            // keeps the index within 0 to 2.
            const Value &value = fields[std::size_t(tag - vkTagVHB411Value1Rtf)];
            *value.rtf = Reader.ReadString();
            // The flag is set after this check, once the copy has been read in full.
            CheckBlockEnd(Reader);
            *value.hasRtf = true;
        }
    }
}

} // namespace synchronisation
