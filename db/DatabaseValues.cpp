/*
 * Keeps an ordered list of named, typed column values and writes it to a table by INSERT or
 * UPDATE. valuesStatement builds or reuses the SQL and numbers the non-null entries; this has to
 * come before binding, since the binding loops find parameters through Idx. Insert first offers
 * the list to sqliteInsert, which binds straight to SQLite, and falls back to poolInsert and a
 * pooled query. Update always binds through a query from GetQuery. Both hold FLockObject while
 * they use the cached statements and queries. A layout number, renewed when the list's names
 * change, saves comparing names again.
 */
#include "db/DatabaseValues.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/SqliteBackend.h"
#include "db/SqliteInsert.h"

#include "platform/rtl/Exception.h"

#include <QVarLengthArray>

#include <array>
#include <atomic>
#include <span>

namespace db {

using platform::rtl::TDateTime;

namespace {

// Gives out process-wide unique numbers, starting at 1, so equal layout numbers mean the same list
// with unchanged names. Relaxed order is enough, because only uniqueness matters and no other data
// is published with the number.
uint64_t newLayout()
{
    static std::atomic<uint64_t> last { 0 };
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

// ---- items ---------------------------------------------------------------------------------

void TDatabaseValues::TValueItem::Bind(TDatabaseQuery &Query, int Index) const
{
    // Binds by position. Each typed kind is converted to the type its setter takes, so an entry
    // whose variant holds another type is still bound as its VType says.
    switch (VType) {
    case dbvtText:
        Query.SetParamString(Index, Value.toString(), false);
        break;
    case dbvtInt32:
        Query.SetParamInt32(Index, Value.toInt(), false);
        break;
    case dbvtInt64:
        Query.SetParamInt64(Index, Value.toLongLong(), false);
        break;
    case dbvtDateTime:
        Query.SetParamDateTime(Index, VarToDateTime(Value), false);
        break;
    case dbvtNull:
        Query.SetParamNull(Index);
        break;
    // The plain and the Ansi kind share one call; the comparison with VType supplies the flag that
    // tells them apart.
    case dbvtBlob:
    case dbvtBlobAnsi:
        Query.SetParamBlobText(Index, Value.toString(), VType == dbvtBlobAnsi);
        break;
    case dbvtMemo:
    case dbvtMemoAnsi:
        Query.SetParamMemoText(Index, Value.toString(), VType == dbvtMemoAnsi);
        break;
    case dbvtBlobPath:
        Query.SetParamBlobPath(Index, Value.toString());
        break;
    case dbvtMemoPath:
        Query.SetParamMemoPath(Index, Value.toString());
        break;
    default:
        // Booleans, floats and free variants go in as they are.
        TDatabaseQuery::AssignVariant(Query.Params(Index), Value);
        break;
    }
}

void TDatabaseValues::TValueItem::Bind(TDatabaseQuery &Query, const QString &Name) const
{
    // The name is resolved once and the rest works by index, which lets poolInsert call bindNamed
    // directly with a known position.
    bindNamed(Query, Query.ParamIndex(Name));
}

// Writes type and value straight into the parameter for the plain kinds. Null, blob, memo and path
// entries have no short form here and go on to Bind.
void TDatabaseValues::TValueItem::bindNamed(TDatabaseQuery &Query, int index) const
{
    // A statement run again and again keeps its parameters' types: the values are
    // overwritten in place.
    TDatabaseParam &param = Query.Params(index);
    switch (VType) {
    case dbvtText:
        param.DataType = ftString;
        param.Value.setValue(Value.toString());
        break;
    case dbvtInt32:
        param.DataType = ftInteger;
        param.Value.setValue(Value.toInt());
        break;
    case dbvtInt64:
        param.DataType = ftLargeint;
        param.Value.setValue(qlonglong(Value.toLongLong()));
        break;
    case dbvtDateTime:
        // By name the date-time is written as it is, without the NULL rule.
        param.DataType = ftDateTime;
        param.Value.setValue(TVarDate { VarToDateTime(Value) });
        break;
    case dbvtBool:
    case dbvtSingle:
    case dbvtDouble:
    case dbvtAuto:
        TDatabaseQuery::AssignVariant(param, Value);
        break;
    default:
        Bind(Query, index);
        break;
    }
}

// Lends the list's own variant to the caller instead of copying it, provided its actual type is
// exactly the one VType promises. Otherwise it returns nullptr and leaves Param untouched: an
// Int32 entry that holds a LongLong is refused, and poolInsert then converts it through bindNamed.
// The pointer is good only while the entry exists and keeps its value.
const QVariant *TDatabaseValues::TValueItem::bindInPlace(TDatabaseParam &Param) const
{
    const int type = Value.typeId();
    switch (VType) {
    case dbvtText:
        if (type != QMetaType::QString)
            return nullptr;
        Param.DataType = ftString;
        return &Value;
    case dbvtInt32:
        if (type != QMetaType::Int)
            return nullptr;
        Param.DataType = ftInteger;
        return &Value;
    case dbvtInt64:
        if (type != QMetaType::LongLong)
            return nullptr;
        Param.DataType = ftLargeint;
        return &Value;
    case dbvtDateTime:
        if (type != qMetaTypeId<TVarDate>())
            return nullptr;
        // The variant is lent as a TVarDate, not in a storage form; poolInsert collects these
        // positions and converts them on its direct route.
        Param.DataType = ftDateTime;
        return &Value;
    case dbvtBool:
        if (type != QMetaType::Bool)
            return nullptr;
        Param.TakeType(ftBoolean);
        return &Value;
    case dbvtSingle:
        if (type != QMetaType::Float)
            return nullptr;
        Param.TakeType(ftSingle);
        return &Value;
    case dbvtDouble:
        if (type != QMetaType::Double)
            return nullptr;
        Param.TakeType(ftFloat);
        return &Value;
    // Null, free variant, blob, memo and path entries cannot be lent as they are.
    default:
        return nullptr;
    }
}

// ---- enumerator ----------------------------------------------------------------------------

bool TDatabaseValues::TItemEnumerator::MoveNext()
{
    // Looking one ahead keeps FBase on a valid entry: at the end of the list it stays on the last
    // one, and FCurrent keeps that pair.
    if (FBase + 1 >= FValues.Count())
        return false;
    ++FBase;
    FCurrent = TPair(FValues.Name(FBase), FValues.Item(FBase).Value);
    return true;
}

// ---- list ----------------------------------------------------------------------------------

TDatabaseValues::TDatabaseValues(bool AllowNull)
    : FLayout(newLayout())
    , FNullAllow(AllowNull)
{
}

// Position of a column, or -1 when the list lacks it. Names are compared with their case, so "Id"
// and "ID" are two columns.
int TDatabaseValues::indexOf(const QString &Field) const
{
    // No index means the list has not outgrown LinearLookupLimit since it was created or cleared.
    if (FIndex.isEmpty()) {
        for (int i = 0; i < int(FOrder.size()); ++i)
            if (FOrder.at(i) == Field)
                return i;
        return -1;
    }
    auto it = FIndex.constFind(Field);
    return it == FIndex.constEnd() ? -1 : *it;
}

// Returns the entry of a column and appends it when missing, so a name occurs once and keeps its
// first position. The entries are separate heap objects: the reference stays good while the list
// grows, until Clear.
TDatabaseValues::TValueItem &TDatabaseValues::findOrAdd(const QString &Field)
{
    const int count = int(FItemList.size());
    const int at = indexOf(Field);
    if (at >= 0) {
        // The hint moves to the entry after the match and wraps round at the end. In a list of
        // three, a match at 1 gives 2 and a match at 2 gives 0.
        FHint = at + 1 < count ? at + 1 : 0;
        return *FItemList[size_t(at)];
    }
    FHint = 0;
    // A new name makes the list differ from the one the cached statement was compared with, so the
    // names have to be compared again.
    FLayout = newLayout();
    FOrder.append(Field);
    FItemList.push_back(std::make_unique<TValueItem>());
    // A record's few columns are found faster by looking along them than by hashing; the
    // index is only built for long lists, and then kept up.
    if (!FIndex.isEmpty()) {
        // count was taken before the append and is therefore the position of the new entry.
        FIndex.insert(Field, count);
    } else if (count + 1 > LinearLookupLimit) {
        // The list has just passed the limit, so all names are indexed at once. The loop includes
        // count because the new name is already in FOrder.
        FIndex.reserve(count + 1);
        for (int i = 0; i <= count; ++i)
            FIndex.insert(FOrder.at(i), i);
    }
    return *FItemList.back();
}

void TDatabaseValues::set(const QString &Field, TValueType type, QVariant value)
{
    TValueItem &item = entry(Field);
    // Empty and null variants both become a NULL entry, whatever type was asked for, and are held
    // as VarNull so that later code meets one form only.
    if (VarIsEmptyOrNull(value)) {
        item.VType = dbvtNull;
        item.Value = VarNull();
        return;
    }
    item.VType = type;
    item.Value = std::move(value);
}

// Stores a value of a known C++ type, so unlike set it needs no test for null. The variant then
// holds exactly T, which is what the type checks in bindInPlace and sqliteInsert rely on.
template <typename T>
void TDatabaseValues::put(const QString &Field, TValueType type, const T &value)
{
    TValueItem &item = entry(Field);
    item.VType = type;
    // A list filled again with the same columns overwrites its values in place.
    item.Value.setValue(value);
}

void TDatabaseValues::Add(const QString &Field, const QString &Value)
{
    // An empty text stays a text, even though its QString may be null.
    put(Field, dbvtText, Value.isNull() ? QString(QLatin1String("")) : Value);
}

void TDatabaseValues::Add(const QString &Field, int Value)
{
    put(Field, dbvtInt32, Value);
}

void TDatabaseValues::Add(const QString &Field, long long Value)
{
    put(Field, dbvtInt64, qlonglong(Value));
}

void TDatabaseValues::Add(const QString &Field, float Value)
{
    // The float is held unwidened; sqliteInsert makes it a double only when binding.
    put(Field, dbvtSingle, Value);
}

void TDatabaseValues::Add(const QString &Field, double Value)
{
    put(Field, dbvtDouble, Value);
}

void TDatabaseValues::Add(const QString &Field, bool Value)
{
    put(Field, dbvtBool, Value);
}

void TDatabaseValues::AddDateTime(const QString &Field, TDateTime Value)
{
    // The wrapper keeps the value from passing for a float. The date is held as given;
    // sqliteInsert applies the lower limit when it binds.
    put(Field, dbvtDateTime, TVarDate { Value });
}

// A non-null entry of this kind sends the whole insert to poolInsert, since sqliteInsert takes no
// dbvtAuto entries.
void TDatabaseValues::AddVariant(const QString &Field, const QVariant &Value)
{
    set(Field, dbvtAuto, Value);
}

void TDatabaseValues::AddNull(const QString &Field)
{
    set(Field, dbvtNull, QVariant());
}

void TDatabaseValues::AddBlobText(const QString &Field, const QString &Value, bool TreatAsAnsi)
{
    // As in Add, a null QString becomes an empty text, so a blob without content is not turned
    // into NULL.
    put(Field, TreatAsAnsi ? dbvtBlobAnsi : dbvtBlob,
        Value.isNull() ? QString(QLatin1String("")) : Value);
}

void TDatabaseValues::AddMemoText(const QString &Field, const QString &Value, bool TreatAsAnsi)
{
    put(Field, TreatAsAnsi ? dbvtMemoAnsi : dbvtMemo,
        Value.isNull() ? QString(QLatin1String("")) : Value);
}

void TDatabaseValues::AddBlobPath(const QString &Field, const QString &FilePath)
{
    // Only the path is kept in the list; the file is not opened here.
    put(Field, dbvtBlobPath, FilePath);
}

void TDatabaseValues::AddMemoPath(const QString &Field, const QString &FilePath)
{
    put(Field, dbvtMemoPath, FilePath);
}

QVariant TDatabaseValues::Items(const QString &Key) const
{
    const int at = indexOf(Key);
    // An unknown column gives an invalid variant and a NULL column gives VarNull, so VarIsEmpty
    // and VarIsNull tell the two apart.
    return at < 0 ? QVariant() : FItemList[size_t(at)]->Value;
}

// The entry remains owned by the list and dies with Clear. Callers may change it in place:
// valuesStatement checks on each call which entries are NULL, so a switch to or from NULL is
// noticed.
TDatabaseValues::TValueItem *TDatabaseValues::Find(const QString &Field)
{
    const int at = indexOf(Field);
    return at < 0 ? nullptr : FItemList[size_t(at)].get();
}

void TDatabaseValues::Clear()
{
    FItemList.clear();
    FOrder.clear();
    FIndex.clear();
    FHint = 0;
    // Needed because the names are gone: with the old number, a refilled list could be mistaken
    // for the one a cached statement was built from.
    FLayout = newLayout();
}

// One line for error messages, such as "Name (p0; 0): Anna; Age (p1; 1): 42 (Int32)". Blob and
// memo entries show only their kind, so that large contents stay out of the message.
QString TDatabaseValues::ToDebugString() const
{
    QString text;
    for (int i = 0; i < Count(); ++i) {
        const TValueItem &item = Item(i);
        if (!text.isEmpty())
            text += QStringLiteral("; ");
        text += Name(i);
        if (!item.Par.isEmpty() || item.Idx >= 0) {
            text += QStringLiteral(" (");
            if (!item.Par.isEmpty())
                text += item.Par;
            if (!item.Par.isEmpty() && item.Idx >= 0)
                text += QStringLiteral("; ");
            if (item.Idx >= 0)
                text += QString::number(item.Idx);
            text += QLatin1Char(')');
        }
        text += QStringLiteral(": ");
        const char *suffix = "";
        switch (item.VType) {
        case dbvtNull:
            text += QStringLiteral("NULL");
            // The continue statements in this switch go on to the next entry of the outer loop and
            // so skip the value and suffix added below it.
            continue;
        case dbvtBlob:
            text += QStringLiteral("... (Blob)");
            continue;
        case dbvtMemo:
            text += QStringLiteral("... (Memo)");
            continue;
        case dbvtBlobAnsi:
            text += QStringLiteral("... (Ansi Blob)");
            continue;
        case dbvtMemoAnsi:
            text += QStringLiteral("... (Ansi Memo)");
            continue;
        case dbvtBlobPath:
            text += QStringLiteral("... (Blob Path)");
            continue;
        case dbvtMemoPath:
            text += QStringLiteral("... (Memo Path)");
            continue;
        case dbvtText: {
            const QString value = item.Value.toString();
            // Texts of up to 50 characters are shown whole. One of 51 is cut to 47 plus three
            // dots, which makes 50 again.
            text += value.size() <= 50 ? value : value.left(47) + QStringLiteral("...");
            continue;
        }
        case dbvtInt32:
            suffix = " (Int32)";
            break;
        case dbvtInt64:
            suffix = " (Int64)";
            break;
        case dbvtDateTime:
            suffix = " (DateTime)";
            break;
        case dbvtBool:
            suffix = " (Boolean)";
            break;
        case dbvtSingle:
            suffix = " (Single)";
            break;
        case dbvtDouble:
            suffix = " (Double)";
            break;
        case dbvtAuto:
            break;
        }
        try {
            text += VarToStr(item.Value);
        } catch (const platform::rtl::Exception &) {
            // The text is built while another error is being reported, so a value without a text
            // form must not raise one of its own.
            text += QLatin1Char('?');
        }
        text += QLatin1String(suffix);
    }
    return text;
}

// ---- insert and update ---------------------------------------------------------------------

namespace {

// Parameter position and name ("p" + position) of an entry; kept when the entry already has
// them from the last statement built from the list.
// "p0", "p1", ...: the usual positions share one text each, so a fresh list takes its names
// without building them again.
QString parameterName(int position)
{
    constexpr int Kept = 64;
    static const std::array<QString, Kept> names = [] {
        std::array<QString, Kept> all;
        for (int i = 0; i < Kept; ++i)
            all[size_t(i)] = QStringLiteral("p") + QString::number(i);
        return all;
    }();
    // Position 63 is the last one served from the table; "p64" and beyond are built on each call.
    if (position >= 0 && position < Kept)
        return names[size_t(position)];
    return QStringLiteral("p") + QString::number(position);
}

inline void setParameterName(TDatabaseValues::TValueItem &item, int position)
{
    // The name follows from the position alone, so a matching position means the name is right
    // too. An entry moves when one before it becomes NULL: p2 then turns into p1.
    if (item.Idx == position && !item.Par.isEmpty())
        return;
    item.Idx = position;
    item.Par = parameterName(position);
}

// Number of markers the list puts into a statement. NULL entries are written into the SQL as text
// and have none.
int countParameters(const TDatabaseValues &values)
{
    int count = 0;
    for (int i = 0; i < values.Count(); ++i)
        if (values.Item(i).VType != TDatabaseValues::dbvtNull)
            ++count;
    return count;
}

} // namespace

// Returns the INSERT or UPDATE text for the list and, as a side effect, numbers its non-null
// entries from 0. The cached text serves when table, condition, names and the pattern of NULLs all
// match. The reference leads into the cache, and a later call of the same kind may overwrite it,
// so callers copy the text.
const QString &TDatabaseHandler::valuesStatement(
    bool insert, const QString &TableName, TDatabaseValues &Values, const QString &WhereText)
{
    // One statement is remembered for inserts and one for updates, so alternating between the two
    // does not push either out.
    TValuesStatement &cache = insert ? FInsertText : FUpdateText;
    const TValuesStatement &known = cache;
    bool same = !known.Sql.isEmpty() && SameText(known.Table, TableName)
        && SameText(known.Where, WhereText) && known.Names.size() == Values.Count();
    // A list whose names did not change since they were compared needs no second look.
    const bool sameNames = same && known.Layout == Values.Layout();
    // The NULL pattern is compared even when the layout matches, because the layout covers names
    // only. If a later entry ends the loop, the numbers already given do no harm: the rebuild
    // below numbers from 0 again.
    for (int i = 0, counter = 0; same && i < Values.Count(); ++i) {
        TDatabaseValues::TValueItem &item = Values.Item(i);
        const bool isNull = item.VType == TDatabaseValues::dbvtNull;
        same = (sameNames || SameText(known.Names[i], Values.Name(i)))
            && known.Nulls[size_t(i)] == isNull;
        if (same && !isNull)
            setParameterName(item, counter++);
    }
    if (same) {
        // The names have proved equal, so this list can skip their comparison next time, even if
        // it is another list than the one the text was built from.
        cache.Layout = Values.Layout();
        return cache.Sql;
    }

    QString sql;
    QString columns;
    QString values;
    columns.reserve(Values.Count() * 20);
    values.reserve(Values.Count() * 6);
    int counter = 0;
    // With A=1, B=NULL and C=2, and leaving quotes aside, an insert collects the columns "A, B, C"
    // and the values ":p0, NULL, :p1". An update collects "A=:p0, B= NULL, C=:p1".
    for (int i = 0; i < Values.Count(); ++i) {
        if (i > 0) {
            columns += QLatin1String(", ");
            values += QLatin1String(", ");
        }
        appendQuotedIdentifier(columns, Values.Name(i));
        TDatabaseValues::TValueItem &item = Values.Item(i);
        if (item.VType == TDatabaseValues::dbvtNull) {
            columns += insert ? QLatin1String("") : QLatin1String("= NULL");
            values += QLatin1String("NULL");
            continue;
        }
        // The counter moves only for entries with a marker, so positions have no gaps and match
        // the order of the markers.
        setParameterName(item, counter++);
        if (!insert)
            columns += QLatin1String("=:") + item.Par;
        values += QLatin1Char(':');
        values += item.Par;
    }
    if (insert) {
        sql += QLatin1String("INSERT INTO ");
        appendQuotedIdentifier(sql, TableName);
        sql += QLatin1String(" (") + columns + QLatin1String(") VALUES (") + values
            + QLatin1Char(')');
    } else {
        sql += QLatin1String("UPDATE ");
        appendQuotedIdentifier(sql, TableName);
        sql += QLatin1String(" SET ") + columns + QLatin1String(" WHERE ") + WhereText;
    }
    cache.Table = TableName;
    cache.Where = WhereText;
    cache.Names.clear();
    cache.Nulls.clear();
    for (int i = 0; i < Values.Count(); ++i) {
        cache.Names.append(Values.Name(i));
        cache.Nulls.push_back(Values.Item(i).VType == TDatabaseValues::dbvtNull);
    }
    cache.Sql = sql;
    cache.Layout = Values.Layout();
    return cache.Sql;
}

// Runs the insert through a pooled query and returns the number of affected rows. The entries must
// carry the positions valuesStatement gave them for this very statement, since Idx is used as an
// index without a check.
int64_t TDatabaseHandler::poolInsert(const QString &Statement, TDatabaseValues &Values)
{
    TDatabaseQuery *query = insertQuery(Statement);
    try {
        // The statement names its parameters in the order of their positions. Values
        // that go to the engine as they are held are read from the list itself.
        const int count = query->ParamCount();
        // One slot per parameter. A slot stays nullptr when the value was written into the query's
        // own parameter instead of being lent by the list.
        QVarLengthArray<const QVariant *, 32> held(count, nullptr);
        QVarLengthArray<int, 32> dates;
        bool allHeld = true;
        for (int i = 0; i < Values.Count(); ++i) {
            const TDatabaseValues::TValueItem &item = Values.Item(i);
            if (item.VType == TDatabaseValues::dbvtNull)
                continue;
            TDatabaseParam &param = query->Params(item.Idx);
            held[item.Idx] = item.bindInPlace(param);
            if (!held[item.Idx]) {
                item.bindNamed(*query, item.Idx);
                allHeld = false;
            } else if (item.VType == TDatabaseValues::dbvtDateTime) {
                dates.append(item.Idx);
            }
        }
        // The span looks at the storage of held, so the date pointers replaced below are seen
        // through it. held must not be resized from here on.
        const std::span values(held.constData(), size_t(held.size()));
        // One value that is not held, or markers out of order, sends all of them through
        // executeOnceWith.
        if (allHeld && query->markersInOrder()) {
            // Every value is held by the list, and all but the date-times go to the
            // engine as they are; those take the engine's form here.
            std::vector<QVariant> &converted = query->FConverted;
            // The buffer belongs to the query and only grows here. It gets its full size before
            // pointers into it are taken, since a later resize could move the elements.
            if (converted.size() < size_t(count))
                converted.resize(size_t(count));
            for (const int index : dates) {
                converted[size_t(index)] = query->backendValue(ftDateTime, *held[index]);
                held[index] = &converted[size_t(index)];
            }
            return query->executeOnceReady(values);
        }
        return query->executeOnceWith(values);
    } catch (...) {
        // After a failure the query is unprepared and closed before the error goes on, so it is
        // not left with a half-run statement.
        query->Unprepare();
        query->Close();
        throw;
    }
}

// Binds and runs the insert directly on the SQLite connection. False means that nothing was run
// and the caller has to use poolInsert; true means that the statement ran and Affected holds its
// row count. The whole list is checked before the first value is bound, so a refusal leaves
// nothing half done.
bool TDatabaseHandler::sqliteInsert(
    const QString &Statement, const TDatabaseValues &Values, int64_t &Affected)
{
    // With debug logging on, the pool path writes its lines about the query it takes.
    if (FDatabaseType != deSQLite || LogEnabled(llDebug))
        return false;
    TSqliteBackend *sqlite = FConnection ? FConnection->AsSqlite() : nullptr;
    if (!sqlite || !sqlite->Connected())
        return false;
    // Only values the pool path hands to the engine as they are held (date-times converted
    // for the storage form) are taken here.
    int parameters = 0;
    // Sums the room for texts in UTF-16 units: two texts of 5 and 8 units and one date-time come
    // to 45.
    qsizetype textUnits = 0;
    for (int i = 0; i < Values.Count(); ++i) {
        const TDatabaseValues::TValueItem &item = Values.Item(i);
        const int type = item.Value.typeId();
        bool held = false;
        switch (item.VType) {
        case TDatabaseValues::dbvtNull:
            // A NULL is part of the SQL text, so it must not advance the parameter count.
            continue;
        case TDatabaseValues::dbvtText:
            held = type == QMetaType::QString;
            // The raw data may be read as a QString only once the type is known to match.
            if (held)
                textUnits += static_cast<const QString *>(item.Value.constData())->size();
            break;
        case TDatabaseValues::dbvtInt32:
            held = type == QMetaType::Int;
            break;
        case TDatabaseValues::dbvtInt64:
            held = type == QMetaType::LongLong;
            break;
        case TDatabaseValues::dbvtDateTime:
            held = type == qMetaTypeId<TVarDate>();
            // Room for "yyyy-mm-dd hh:nn:ss.zzz".
            textUnits += 32;
            break;
        case TDatabaseValues::dbvtBool:
            held = type == QMetaType::Bool;
            break;
        case TDatabaseValues::dbvtSingle:
            held = type == QMetaType::Float;
            break;
        case TDatabaseValues::dbvtDouble:
            held = type == QMetaType::Double;
            break;
        default:
            break;
        }
        // Positions have to run 0, 1, 2 in list order. An entry of another kind or type, or one
        // with a different number, turns the whole list down.
        if (!held || item.Idx != parameters)
            return false;
        ++parameters;
    }
    TSqliteInsertStatement &insert = sqlite->InsertStatement();
    if (!insert.Ready(Statement, parameters))
        return false;
    insert.ReserveTexts(textUnits);
    // The casts in this loop rest on the type checks of the first one. A kind admitted there needs
    // its case here as well, or its parameter would go unbound.
    for (int i = 0; i < Values.Count(); ++i) {
        const TDatabaseValues::TValueItem &item = Values.Item(i);
        const void *data = item.Value.constData();
        // SQLite counts parameters from 1, Idx from 0. For a NULL entry the number may be left
        // from an earlier statement, but the default branch does not use it.
        const int index = item.Idx + 1;
        switch (item.VType) {
        case TDatabaseValues::dbvtText:
            insert.BindText(index, *static_cast<const QString *>(data));
            break;
        case TDatabaseValues::dbvtInt32:
            insert.BindInt64(index, *static_cast<const int *>(data));
            break;
        case TDatabaseValues::dbvtInt64:
            insert.BindInt64(index, *static_cast<const qlonglong *>(data));
            break;
        case TDatabaseValues::dbvtBool:
            // SQLite has no Boolean storage class, so true and false are stored as 1 and 0.
            insert.BindInt64(index, *static_cast<const bool *>(data) ? 1 : 0);
            break;
        case TDatabaseValues::dbvtSingle:
            insert.BindDouble(index, double(*static_cast<const float *>(data)));
            break;
        case TDatabaseValues::dbvtDouble:
            insert.BindDouble(index, *static_cast<const double *>(data));
            break;
        case TDatabaseValues::dbvtDateTime: {
            // Days before year 1 are raised to the limit: -700000 is stored as -693594.
            const TDateTime d = StoredDateTime(static_cast<const TVarDate *>(data)->Value);
            // The form has to agree with what the pool path writes, or one column would hold a mix
            // of texts, shifted day numbers and plain day counts.
            switch (FDatabaseTimeFormat) {
            case dtfString:
                insert.BindText(index, FormatDatabaseTime(d));
                break;
            case dtfBinary:
                insert.BindDouble(index, d + JulianDayOfDateTimeZero);
                break;
            case dtfDateTime:
                insert.BindDouble(index, d);
                break;
            }
            break;
        }
        default:
            break;
        }
    }
    Affected = insert.Run();
    return true;
}

// Returns the ID of the new row. An empty list runs no statement and leaves the result at 0, which
// raises an exception if RaiseOnNoID is set.
int64_t TDatabaseHandler::Insert(
    const QString &TableName, TDatabaseValues &Values, bool RaiseOnNoID)
{
    logStatement("TDatabaseHandler.Insert", TableName);
    QString sql;
    int64_t result = 0;
    {
        // The lock also covers reading the last ID, so an insert by another thread through this
        // handler cannot come between the two.
        std::lock_guard guard(FLockObject);
        if (Values.Count() > 0) {
            // A copy: a log callback may insert with another list meanwhile.
            const QString statement = valuesStatement(true, TableName, Values, QString());
            int64_t affected = 0;
            if (!sqliteInsert(statement, Values, affected))
                affected = poolInsert(statement, Values);
            // No affected row is an error regardless of RaiseOnNoID, which concerns only the
            // missing ID.
            if (affected <= 0)
                throw EInsertException(QStringLiteral("Insert Failed: ") + statement);
            result = lastInsertIdUnlocked();
            // The text is saved because the message is put together after the lock has been
            // released.
            if (RaiseOnNoID && result <= 0)
                sql = statement;
        }
    }
    if (RaiseOnNoID && result <= 0)
        throw EInsertException(QStringLiteral("Insert didn't gave an ID! ") + sql
            + QStringLiteral("; Value: ") + Values.ToDebugString());
    return result;
}

// Returns the number of changed rows. Parameter holds the values for the markers in WhereText, in
// the order in which they stand there.
int32_t TDatabaseHandler::Update(const QString &TableName, TDatabaseValues &Values,
    const QString &WhereText, const QVariantList &Parameter, bool RaiseOnNonAffected)
{
    logStatement("TDatabaseHandler.Update", TableName);
    QString sql;
    int32_t result = 0;
    {
        std::lock_guard guard(FLockObject);
        if (Values.Count() > 0) {
            sql = valuesStatement(false, TableName, Values, WhereText);
            const int counter = countParameters(Values);
            // Binding by number makes each marker its own parameter. Those of the SET part come
            // first: with two non-null values and one condition value, the values take 0 and 1 and
            // the condition takes 2.
            TDatabaseQuery *query = GetQuery(sql, pbByNumber, true, false);
            try {
                for (int i = 0; i < Values.Count(); ++i) {
                    const TDatabaseValues::TValueItem &item = Values.Item(i);
                    if (item.VType != TDatabaseValues::dbvtNull)
                        item.Bind(*query, item.Idx);
                }
                for (int i = 0; i < Parameter.size(); ++i)
                    TDatabaseQuery::AssignVariant(query->Params(counter + i), Parameter[i]);
                query->Execute();
                // The count is read before the query is unprepared and closed.
                result = int32_t(query->RowsAffected());
                query->Unprepare();
                query->Close();
            } catch (...) {
                query->Unprepare();
                query->Close();
                throw;
            }
        }
    }
    // An empty list runs nothing and arrives here with 0, so it is reported like an update that
    // matched no row.
    if (RaiseOnNonAffected && result <= 0) {
        QStringList params;
        for (const QVariant &p : Parameter) {
            try {
                params.append(VarToStr(p));
            } catch (const platform::rtl::Exception &) {
                // A parameter without a text form must not replace the update error with a
                // conversion error.
                params.append(QStringLiteral("?"));
            }
        }
        throw EUpdateException(QStringLiteral("Update made no changes! ") + sql
            + QStringLiteral("; Where: ") + WhereText + QStringLiteral("; Param: ")
            + params.join(QStringLiteral(", ")) + QStringLiteral("; Value: ")
            + Values.ToDebugString());
    }
    return result;
}

int32_t TDatabaseHandler::Update(const QString &TableName, TDatabaseValues &Values,
    const QString &WhereText, bool RaiseOnNonAffected)
{
    // With no parameter values passed on, this form suits conditions that contain no markers.
    return Update(TableName, Values, WhereText, QVariantList(), RaiseOnNonAffected);
}

int32_t TDatabaseHandler::Update(const QString &TableName, TDatabaseValues &Values, int64_t ID,
    const QString &IDFieldName, bool RaiseOnNonAffected)
{
    // The name pID is never looked up: binding goes by number, and the ID takes the position after
    // the last column value. The cast selects the 64-bit QVariant constructor where int64_t is a
    // plain long.
    return Update(TableName, Values, QuoteIdentifier(IDFieldName) + QStringLiteral("=:pID"),
        QVariantList { QVariant(qlonglong(ID)) }, RaiseOnNonAffected);
}

int32_t TDatabaseHandler::Update(
    const QString &TableName, TDatabaseValues &Values, int64_t ID, bool RaiseOnNonAffected)
{
    return Update(TableName, Values, ID, QStringLiteral("ID"), RaiseOnNonAffected);
}

} // namespace db
