/*
 * Moves the fields of rubric records between objects, the host database, the app's SQLite database
 * and binary streams, all driven by a Layout of fields and columns. The select builders append the
 * columns a side has and note their indexes in Read; readHost and readApp walk the same list,
 * which keeps result columns and fields aligned. The known flags tell which gated fields hold a
 * value from their side, and they decide what addHost and addApp write and what equalise copies.
 * Row selects are cached per thread, so a cache hit has to repeat the effects on the flags that
 * building the text has.
 */
#include "sync/diary/SyncRubrikFields.h"

#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncDataContext.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullDataVK.h"

#include "db/DatabaseHandler.h"

#include <QHash>

#include <deque>

namespace synchronisation::rubrik {

namespace {

// F.value is an untyped pointer, so this and the two accessors below are valid only for a field of
// the matching kind. Callers switch on the kind first; the stamp functions instead rely on
// Fields.stamps listing date fields only.
QString &text(const Field &F)
{
    return *static_cast<QString *>(F.value);
}

TNullableDateTime &date(const Field &F)
{
    return *static_cast<TNullableDateTime *>(F.value);
}

TNullableInteger &count(const Field &F)
{
    return *static_cast<TNullableInteger *>(F.value);
}

// Empties the value only; the known flag is left to the caller.
void clearValue(const Field &F)
{
    switch (F.kind) {
    case Kind::Text:
        text(F).clear();
        break;
    case Kind::Date:
        date(F).Clear();
        break;
    case Kind::Count:
        count(F).Clear();
        break;
    }
}

// A column's name as the values lists take it; the names are the layouts' literals, so the
// text is made once per thread for each.
const QString &columnName(const char *Name)
{
    // The key is the literal's address, not its characters. A later insertion may move the
    // entries, so the returned reference is for use before the next call, as addHost and addApp
    // do.
    thread_local QHash<const void *, QString> names;
    auto found = names.constFind(Name);
    if (found == names.constEnd())
        found = names.insert(Name, QString::fromUtf8(Name));
    return found.value();
}

// Which of the gated columns the side has, as bits.
unsigned hostGates(TSyncDataContextVK &Context)
{
    // The bits are part of the cache key: a host with both columns gives 3, one with only the 2016
    // gate gives 2. A new host gate needs its own bit here, or two hosts with different columns
    // would share one select text.
    return (hostGate(Context, Gate::Host2019Ex) ? 1u : 0u)
        | (hostGate(Context, Gate::Host2016) ? 2u : 0u);
}

unsigned appGates(TSyncOtherContext &Context)
{
    return (appGate(Context, Gate::App11) ? 1u : 0u) | (appGate(Context, Gate::App22) ? 2u : 0u);
}

struct CachedSelect
{
    // Purpose -1 marks host row selects and -2 app row selects, which keeps them apart although
    // their gate bits overlap. Purposes passed to cachedText must differ from both.
    const std::type_info *type = nullptr;
    int purpose = 0;
    unsigned gates = 0;
    QString head;
    QString table;
    RowSelect select;
};

// The texts built on this thread. A run touches a few classes only; the list starts again
// when it grows past them, between two calls (no reference of an earlier call is in use).
CachedSelect *findSelect(const std::type_info &Class, int Purpose, unsigned Gates,
    const QString &Head, const QString &Table, bool &Found)
{
    // A deque leaves existing entries in place when one is added, so pointers into it last until
    // the list is cleared.
    thread_local std::deque<CachedSelect> selects;
    for (CachedSelect &entry : selects)
        if (entry.type == &Class && entry.purpose == Purpose && entry.gates == Gates
            && entry.table == Table && entry.head == Head) {
            Found = true;
            return &entry;
        }
    // With 64 entries held, the next new key empties the list first. A select reference from an
    // earlier call is therefore not to be kept across a call that may add one.
    if (selects.size() >= 64)
        selects.clear();
    CachedSelect &entry = selects.emplace_back();
    entry.type = &Class;
    entry.purpose = Purpose;
    entry.gates = Gates;
    entry.head = Head;
    entry.table = Table;
    // The new entry has its key but no text yet; the caller fills in select when Found is false.
    Found = false;
    return &entry;
}

} // namespace

// A reference that is not found comes back as 0, so callers can't tell it from a stored 0.
std::int64_t referenceID(TSyncReferences &References, std::int32_t Type)
{
    std::int64_t id = 0;
    if (!References.GetID(Type, id, false))
        return 0;
    return id;
}

bool hostGate(TSyncDataContextVK &Context, Gate Which)
{
    // The 2019 gate is a property of this context, the 2016 gate one of the whole application. Any
    // other gate, the app gates included, counts as present on the host.
    switch (Which) {
    case Gate::Host2019Ex:
        return Context.FHas2019Ex1;
    case Gate::Host2016:
        return TAppContext::MinYear(2016);
    default:
        return true;
    }
}

bool appGate(TSyncOtherContext &Context, Gate Which)
{
    // Any gate but the two app gates counts as present, so a host gate on an app column has no
    // effect.
    switch (Which) {
    case Gate::App11:
        return Context.MinVers(11, false);
    case Gate::App22:
        return Context.MinVers(22, false);
    default:
        return true;
    }
}

// Each column is added with a leading comma, so the result continues a column list. With three
// host columns of which the second is gated away, Read becomes 0, 2.
QString hostSelect(TSyncDataContextVK &Context, const Layout &Fields, std::vector<int> &Read)
{
    QString sql;
    Read.clear();
    for (std::size_t i = 0; i < Fields.host.size(); ++i) {
        const Column &column = Fields.host[i];
        const Field &field = Fields.fields[column.field];
        const bool present = hostGate(Context, column.gate);
        // Set before the column is skipped, so that an absent column marks its field unknown.
        // Ungated columns leave the flag alone, and the value itself isn't cleared here.
        if (field.known && column.gate != Gate::Always)
            *field.known = present;
        if (!present)
            continue;
        sql += QStringLiteral(", [") + QString::fromUtf8(column.name) + QLatin1Char(']');
        Read.push_back(int(i));
    }
    return sql;
}

void readHost(
    db::TDatabaseQuery &Query, int First, const Layout &Fields, const std::vector<int> &Read)
{
    // First is the result index of the first layout column, behind those the caller selected
    // itself. With First 3 and Read 0, 2, result column 3 fills the field of host column 0 and
    // result column 4 that of host column 2.
    int index = First;
    for (int i : Read) {
        const Field &field = Fields.fields[Fields.host[i].field];
        switch (field.kind) {
        case Kind::Text:
            text(field) = Query.FieldAsString(index, QString());
            break;
        case Kind::Date:
            date(field) = TNullableDateTime(Query.FieldAsDateTime(index, 0));
            break;
        case Kind::Count: {
            // A head count of 0 is no count on the host.
            const std::int32_t value = Query.FieldAsInt32(index, 0);
            count(field) = value == 0 ? TNullableInteger() : TNullableInteger(value);
            break;
        }
        }
        ++index;
    }
}

void addHost(TSyncDataContextVK &Context, db::TDatabaseValues &Values, const Layout &Fields,
    int NameField, const QString &Name)
{
    for (const Column &column : Fields.host) {
        const Field &field = Fields.fields[column.field];
        // A column the host lacks, or whose field is unknown, gets no entry at all, not even a
        // null, so an update built from the list leaves the stored value alone.
        if (!hostGate(Context, column.gate) || (field.known && !*field.known))
            continue;
        const QString &name = columnName(column.name);
        switch (field.kind) {
        case Kind::Text: {
            // Name replaces the text of the field with index NameField; an index that no column
            // uses, such as -1, leaves every text as the object has it.
            const QString &value = column.field == NameField ? Name : text(field);
            if (column.blob)
                Values.AddBlobText(name, value, false);
            else
                Values.Add(name, value);
            break;
        }
        case Kind::Date:
            if (date(field).IsEmpty())
                Values.AddNull(name);
            else
                Values.AddDateTime(name, date(field).GetValue());
            break;
        case Kind::Count:
            if (count(field).IsEmpty())
                Values.AddNull(name);
            else
                Values.Add(name, static_cast<int>(count(field).GetValue()));
            break;
        }
    }
}

QString appSelect(TSyncOtherContext &Context, const Layout &Fields, std::vector<int> &Read)
{
    QString sql;
    Read.clear();
    for (std::size_t i = 0; i < Fields.app.size(); ++i) {
        const Column &column = Fields.app[i];
        const Field &field = Fields.fields[column.field];
        // A column the app lacks also clears its value, so nothing from an earlier read stays
        // behind. For present columns the flag is set only by readApp, once there is a row to
        // read.
        if (!appGate(Context, column.gate)) {
            if (field.known)
                *field.known = false;
            clearValue(field);
            continue;
        }
        sql += QStringLiteral(", [") + QString::fromUtf8(column.name) + QLatin1Char(']');
        Read.push_back(int(i));
    }
    return sql;
}

const RowSelect &hostRowSelect(const std::type_info &Class, TSyncDataContextVK &Context,
    const Layout &Fields, const QString &Head, const QString &Table)
{
    bool found = false;
    CachedSelect *entry = findSelect(Class, -1, hostGates(Context), Head, Table, found);
    if (!found) {
        // mid(1) drops the leading comma: ", [A], [B]" becomes " [A], [B]". Head therefore ends
        // before the first column, unlike the head given to appRowSelect.
        entry->select.sql = Head + hostSelect(Context, Fields, entry->select.read).mid(1)
            + QStringLiteral(" FROM ") + Table + QStringLiteral(" WHERE [ID]=:p1");
        return entry->select;
    }
    // The cached text and read list are shared by all objects of the class, but the flags belong
    // to this object, so a hit has to set them as hostSelect would.
    for (const Column &column : Fields.host) {
        const Field &field = Fields.fields[column.field];
        if (field.known && column.gate != Gate::Always)
            *field.known = hostGate(Context, column.gate);
    }
    return entry->select;
}

const RowSelect &appRowSelect(const std::type_info &Class, TSyncOtherContext &Context,
    const Layout &Fields, const QString &Head, const QString &Table)
{
    bool found = false;
    CachedSelect *entry = findSelect(Class, -2, appGates(Context), Head, Table, found);
    if (!found) {
        // The leading comma stays here, so Head must already end with a column of its own; readApp
        // is then given a First that counts it.
        entry->select.sql = Head + appSelect(Context, Fields, entry->select.read)
            + QStringLiteral(" FROM ") + Table + QStringLiteral(" WHERE [rowid]=?1");
        return entry->select;
    }
    // Repeats for this object what appSelect does for absent columns, since a cache hit skips that
    // call.
    for (const Column &column : Fields.app) {
        if (appGate(Context, column.gate))
            continue;
        const Field &field = Fields.fields[column.field];
        if (field.known)
            *field.known = false;
        clearValue(field);
    }
    return entry->select;
}

// Make runs only on a miss, so whatever changes its text must show in Class, Purpose, Key, Head or
// Table. Make must not use the cached selects itself, as a nested miss could clear the list that
// entry points into.
const QString &cachedText(const std::type_info &Class, int Purpose, unsigned Key,
    const QString &Head, const QString &Table, const std::function<QString()> &Make)
{
    bool found = false;
    CachedSelect *entry = findSelect(Class, Purpose, Key, Head, Table, found);
    if (!found)
        entry->select.sql = Make();
    return entry->select.sql;
}

const QString &hostUpdateWhere(const db::TDatabaseHandler &Database)
{
    thread_local int engine = -1;
    thread_local QString where;
    // Identifier quoting depends on the database type, so the text is made again when the type
    // differs from the last call's on this thread. The caller binds :pID.
    if (engine != int(Database.DatabaseType())) {
        where = Database.QuoteIdentifier(QStringLiteral("ID")) + QStringLiteral("=:pID");
        engine = int(Database.DatabaseType());
    }
    return where;
}

void readApp(
    TSQLite3Statement &Statement, int First, const Layout &Fields, const std::vector<int> &Read)
{
    int index = First;
    for (int i : Read) {
        const Column &column = Fields.app[i];
        const Field &field = Fields.fields[column.field];
        // A gated column in Read was present in the select, so its field is now known, which lets
        // addApp write it and equalise copy it.
        if (field.known && column.gate != Gate::Always)
            *field.known = true;
        switch (field.kind) {
        case Kind::Text:
            text(field) = Statement.ColumnAsText(index);
            break;
        case Kind::Date:
            date(field) = TNullableDateTime(Statement.ColumnAsDateTime(index, 0));
            break;
        case Kind::Count:
            // Every integer is a count in the app, 0 included.
            count(field) = Statement.ColumnIsNull(index)
                ? TNullableInteger()
                : TNullableInteger(Statement.ColumnAsInt32(index));
            break;
        }
        ++index;
    }
}

void addApp(TSyncOtherContext &Context, db::TDatabaseValues &Values, const Layout &Fields)
{
    for (const Column &column : Fields.app) {
        const Field &field = Fields.fields[column.field];
        // As on the host, unknown fields and absent columns get no entry in the list.
        if (!appGate(Context, column.gate) || (field.known && !*field.known))
            continue;
        const QString &name = columnName(column.name);
        switch (field.kind) {
        case Kind::Text:
            Values.Add(name, text(field));
            break;
        case Kind::Date:
            Values.AddDateTime(name, date(field).GetValue());
            break;
        case Kind::Count:
            if (count(field).IsEmpty())
                Values.AddNull(name);
            else
                Values.Add(name, static_cast<int>(count(field).GetValue()));
            break;
        }
    }
}

void equalise(const Layout &To, const Layout &From)
{
    // Fields are paired by index and to.known is used whenever from.known exists, so both layouts
    // must describe the same class. Fields from ownCount on are not copied.
    for (std::size_t i = 0; i < To.ownCount(); ++i) {
        const Field &to = To.fields[i];
        const Field &from = From.fields[i];
        // A field the source's side did not know stays as it is.
        if (from.known) {
            if (!*from.known)
                continue;
            *to.known = true;
        }
        switch (to.kind) {
        case Kind::Text:
            text(to) = text(from);
            break;
        case Kind::Date:
            date(to) = date(from);
            break;
        case Kind::Count:
            count(to) = count(from);
            break;
        }
    }
}

void clear(const Layout &Fields)
{
    for (std::size_t i = 0; i < Fields.ownCount(); ++i) {
        // Once cleared, a gated field is left out by addHost and addApp until a read or equalise
        // makes it known again.
        if (Fields.fields[i].known)
            *Fields.fields[i].known = false;
        clearValue(Fields.fields[i]);
    }
}

void writeBlock(TSyncBinaryWriter &Writer, const Layout &Fields)
{
    Writer.AddBlock(vkTagRubrikFields);
    // Neither kinds nor known flags are written, so the order and kinds in Fields.block are the
    // format itself. A change there has to suit readBlock, and also read2014, which walks the same
    // list.
    for (int index : Fields.block) {
        const Field &field = Fields.fields[index];
        switch (field.kind) {
        case Kind::Text:
            Writer.WriteString(text(field));
            break;
        case Kind::Date:
            Writer.WriteNullableDateTime(date(field));
            break;
        case Kind::Count:
            Writer.WriteNullableInt32(count(field));
            break;
        }
    }
}

void writeStamps(TSyncBinaryWriter &Writer, const Layout &Fields)
{
    // Without stamps even the block's tag is left out, so a reader can't count on finding this
    // block.
    if (Fields.stamps.empty())
        return;
    Writer.AddBlock(vkTagRubrikStamps);
    for (int index : Fields.stamps)
        Writer.WriteNullableTimeStamp(date(Fields.fields[index]));
}

void readBlock(TSyncBinaryReader &Reader, const Layout &Fields)
{
    // The whole block is read before any field changes.
    const std::size_t size = Fields.fields.size();
    // Sized for all fields, so the layout's field indexes serve directly as positions; entries
    // outside the block stay unused.
    std::vector<QString> texts(size);
    std::vector<TNullableDateTime> dates(size);
    std::vector<TNullableInteger> counts(size);
    for (int index : Fields.block) {
        switch (Fields.fields[index].kind) {
        case Kind::Text:
            texts[index] = Reader.ReadString();
            break;
        case Kind::Date:
            dates[index] = Reader.ReadNullableDateTime();
            break;
        case Kind::Count:
            counts[index] = Reader.ReadNullableInt32();
            break;
        }
    }
    // Checked before anything is assigned, so a block that fails here leaves the object as it was.
    // The known flags are not changed by reading.
    TSyncFullDataVK::CheckBlockEnd(Reader);
    for (int index : Fields.block) {
        const Field &field = Fields.fields[index];
        switch (field.kind) {
        case Kind::Text:
            text(field) = std::move(texts[index]);
            break;
        case Kind::Date:
            date(field) = dates[index];
            break;
        case Kind::Count:
            count(field) = counts[index];
            break;
        }
    }
}

void readStamps(TSyncBinaryReader &Reader, const Layout &Fields)
{
    // Stamps are buffered in the order of Fields.stamps: with indexes 4, 7 the first one read goes
    // to field 4 and the second to field 7, after the end check.
    std::vector<TNullableDateTime> stamps(Fields.stamps.size());
    for (TNullableDateTime &stamp : stamps)
        stamp = Reader.ReadNullableTimeStamp();
    TSyncFullDataVK::CheckBlockEnd(Reader);
    for (std::size_t i = 0; i < stamps.size(); ++i)
        date(Fields.fields[Fields.stamps[i]]) = stamps[i];
}

void read2014(platform::rtl::TStream &Stream, const Layout &Fields)
{
    // This format has the values in block order without a tag or an end check here. Each field is
    // set as soon as it is read, with no buffering as in readBlock.
    const TStreamSource source(Stream);
    for (int index : Fields.block) {
        const Field &field = Fields.fields[index];
        switch (field.kind) {
        case Kind::Text:
            text(field) = StreamReadString(source);
            break;
        case Kind::Date:
            date(field) = StreamReadNullableDateTime(source);
            break;
        case Kind::Count:
            count(field) = StreamReadNullableInteger(source);
            break;
        }
    }
}

} // namespace synchronisation::rubrik
