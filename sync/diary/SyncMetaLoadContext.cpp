#include "sync/diary/SyncMetaLoadContext.h"

#include "db/DatabaseBackend.h"
#include "db/DatabaseFilter.h"
#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseTypes.h"
#include "db/ResultRows.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "sync/core/AppContext.h"
#include "sync/core/CachePrefetch.h"
#include "sync/core/GuidParse.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

namespace synchronisation {

namespace {

const QVariant NoValue;

// One equality of a filter: a column and the whole number it must hold.
struct Equality
{
    int Column = 0;
    std::int64_t Value = 0;
};

// The whole number a value holds, as the filter's comparison of a column with a number reads
// it; false for NULL and for values that are no whole number.
bool wholeNumberOf(const QVariant &Value, std::int64_t &Number)
{
    if (db::VarIsEmptyOrNull(Value))
        return false;
    switch (Value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        Number = Value.toLongLong();
        return true;
    default:
        break;
    }
    bool ok = false;
    const double d = Value.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15)
        return false;
    Number = std::int64_t(d);
    return true;
}

// A GUID in the braced form the host writes ("{8-4-4-4-12}"), from its UTF-16 text or from the
// UTF-8 bytes the engine delivered; false for any other text, which TextToGuID reads then.
bool bracedGuid(const char16_t *C, qsizetype Size, QUuid &Out)
{
    return Size == 38 && ParseCanonicalGuid(QStringView(C, Size), Out);
}
bool bracedGuid(const char *C, qsizetype Size, QUuid &Out)
{
    return Size == 38 && ParseCanonicalGuid(QUtf8StringView(C, Size), Out);
}

// The days from 1899-12-30 to a day of the proleptic Gregorian calendar from year 1 on.
std::int64_t daysFromBase(unsigned Year, unsigned Month, unsigned Day)
{
    // Days from 1970-01-01 by whole eras of 400 years, counted from March.
    const unsigned y = Year - (Month <= 2 ? 1 : 0);
    const unsigned era = y / 400;
    const unsigned yoe = y - era * 400;
    const unsigned doy = (153 * (Month > 2 ? Month - 3 : Month + 9) + 2) / 5 + Day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return std::int64_t(era) * 146097 + std::int64_t(doe) - 719468 + 25569;
}

// TryEncodeDateTime of the fields year, month, day, hour, minute and second (none negative),
// without going through the calendar classes: the same value, or false where it fails.
bool encodeDateTime(const int (&Fields)[6], platform::rtl::TDateTime &Out)
{
    const unsigned year = unsigned(Fields[0]);
    const unsigned month = unsigned(Fields[1]);
    const unsigned day = unsigned(Fields[2]);
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr unsigned monthDays[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > monthDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return false;
    if (Fields[3] >= 24 || Fields[4] >= 60 || Fields[5] >= 60)
        return false;
    const double date = double(daysFromBase(year, month, day));
    const double time = double(((std::int64_t(Fields[3]) * 60 + Fields[4]) * 60 + Fields[5]) * 1000)
        / double(platform::rtl::MSecsPerDay);
    Out = date >= 0 ? date + time : date - time;
    return true;
}

// The value the database layer gives for the fields of a stamp or date text; false where they
// are no moment of the calendar.
bool timeOfFields(const int (&Fields)[6], platform::rtl::TDateTime &Out)
{
    platform::rtl::TDateTime value = 0;
    if (!encodeDateTime(Fields, value))
        return false;
    // The first moment of year 1 is the written form of the lower limit.
    if (value == db::MinDateTimeValue + 1)
        value = db::MinDateTimeValue;
    Out = value;
    return true;
}

// A stamp or date in the text form SQLite keeps ("yyyy-mm-dd hh:nn:ss"), from its UTF-16 text,
// read to the value the database layer gives for it; false for any other text, which the
// database layer reads then.
bool canonicalTimeText(const char16_t *C, qsizetype Size, platform::rtl::TDateTime &Out)
{
    if (Size != 19 || C[4] != u'-' || C[7] != u'-' || C[10] != u' ' || C[13] != u':'
        || C[16] != u':')
        return false;
    // The positions of the digits: four of the year, then two each of month, day, hour, minute
    // and second.
    static constexpr std::uint8_t at[14] = { 0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18 };
    unsigned d[14];
    bool digits = true;
    for (int i = 0; i < 14; ++i) {
        d[i] = unsigned(C[at[i]]) - unsigned(u'0');
        digits = digits && d[i] <= 9;
    }
    if (!digits)
        return false;
    const int fields[6] = { int(d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3]), int(d[4] * 10 + d[5]),
        int(d[6] * 10 + d[7]), int(d[8] * 10 + d[9]), int(d[10] * 10 + d[11]),
        int(d[12] * 10 + d[13]) };
    return timeOfFields(fields, Out);
}

// Eight characters of a text form as little-endian bytes, and the bytes where it has no digit.
constexpr std::uint64_t bytesOf(const char (&Form)[9])
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= std::uint64_t(std::uint8_t(Form[i])) << (8 * i);
    return v;
}
constexpr std::uint64_t separatorsOf(const char (&Form)[9])
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= std::uint64_t(Form[i] == '0' ? 0 : 0xFF) << (8 * i);
    return v;
}

// The same from the UTF-8 bytes the engine delivered, as in the rows of a book: tens of
// thousands of these. Three words of eight bytes ("yyyy-mm-", "dd hh:nn" and "hh:nn:ss") are
// compared with the form at once: the bytes that match give the digits' values and zero at
// the separators, and no other byte of ASCII or of a longer UTF-8 sequence does.
bool canonicalTimeText(const char *C, qsizetype Size, platform::rtl::TDateTime &Out)
{
    if (Size != 19)
        return false;
    static constexpr std::uint64_t forms[3]
        = { bytesOf("0000-00-"), bytesOf("00 00:00"), bytesOf("00:00:00") };
    static constexpr std::uint64_t separators[3]
        = { separatorsOf("0000-00-"), separatorsOf("00 00:00"), separatorsOf("00:00:00") };
    static constexpr int offsets[3] = { 0, 8, 11 };
    std::uint64_t words[3];
    for (int w = 0; w < 3; ++w) {
        std::uint64_t v;
        std::memcpy(&v, C + offsets[w], sizeof v);
        v = qFromLittleEndian(v) ^ forms[w];
        // Every byte 0 to 9, and 0 where a separator stands.
        constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0;
        if (((v | (v + 0x0606060606060606)) & high) != 0 || (v & separators[w]) != 0)
            return false;
        words[w] = v;
    }
    const auto digit = [&words](int W, int I) { return int((words[W] >> (8 * I)) & 0xFF); };
    const int fields[6] = { digit(0, 0) * 1000 + digit(0, 1) * 100 + digit(0, 2) * 10 + digit(0, 3),
        digit(0, 5) * 10 + digit(0, 6), digit(1, 0) * 10 + digit(1, 1),
        digit(1, 3) * 10 + digit(1, 4), digit(1, 6) * 10 + digit(1, 7),
        digit(2, 6) * 10 + digit(2, 7) };
    return timeOfFields(fields, Out);
}

// The same for a value that is a text; false for every other value.
bool canonicalTimeText(const QVariant &Value, platform::rtl::TDateTime &Out)
{
    if (Value.typeId() != QMetaType::QString)
        return false;
    const auto *text = static_cast<const QString *>(Value.constData());
    return canonicalTimeText(
        reinterpret_cast<const char16_t *>(text->constData()), text->size(), Out);
}

// The same for a GUID.
bool bracedGuid(const QVariant &Value, QUuid &Out)
{
    if (Value.typeId() != QMetaType::QString)
        return false;
    const auto *text = static_cast<const QString *>(Value.constData());
    return bracedGuid(reinterpret_cast<const char16_t *>(text->constData()), text->size(), Out);
}

// The values of up to three filter columns.
struct GroupKey
{
    std::int64_t Values[3] = { 0, 0, 0 };
    auto operator<=>(const GroupKey &) const = default;
};

// Rows with their keys, by key and within a key by row. The rows come in row order, and the
// first values of a book's parents mostly lie close together: placing the rows by their first
// value keeps their order, and only keys of several columns are sorted within that value.
void sortByKey(std::vector<std::pair<GroupKey, int>> &Keyed, bool OneColumn)
{
    if (Keyed.size() < 2)
        return;
    const auto [low, high] = std::minmax_element(Keyed.begin(), Keyed.end(),
        [](const auto &A, const auto &B) { return A.first.Values[0] < B.first.Values[0]; });
    const std::int64_t base = low->first.Values[0];
    const std::uint64_t span = std::uint64_t(high->first.Values[0]) - std::uint64_t(base);
    if (span >= 4 * Keyed.size() + 64) {
        std::sort(Keyed.begin(), Keyed.end());
        return;
    }
    // First where the rows of the first value base + v begin; once they are placed, where they end.
    std::vector<int> ends(size_t(span) + 1, 0);
    for (const auto &k : Keyed)
        ++ends[size_t(std::uint64_t(k.first.Values[0]) - std::uint64_t(base))];
    int sum = 0;
    for (int &e : ends) {
        const int count = e;
        e = sum;
        sum += count;
    }
    std::vector<std::pair<GroupKey, int>> placed(Keyed.size());
    for (const auto &k : Keyed)
        placed[size_t(ends[size_t(std::uint64_t(k.first.Values[0]) - std::uint64_t(base))]++)] = k;
    if (!OneColumn) {
        int begin = 0;
        for (const int end : ends) {
            if (end - begin > 1)
                std::sort(placed.begin() + begin, placed.begin() + end);
            begin = end;
        }
    }
    Keyed.swap(placed);
}

// The rows of one bulk query grouped by the values of up to three columns: the groups in the
// order of their keys, the rows of each group one after another in row order. A parent's rows
// are found through the groups of its first value; the parents of a book are mostly numbered
// without large gaps and asked in the order of their numbers, so that the look-ups of a load
// walk the groups from front to back instead of jumping about a table much larger than the
// caches. Rows whose columns hold no whole number belong to no group.
struct GroupIndex
{
    struct Group
    {
        GroupKey Key;
        int Start = 0;
        int Count = 0;
    };

    // The filter's column positions (16 bits each) this index is made for.
    std::uint64_t Columns = 0;
    std::vector<Group> Groups;
    std::vector<int> GroupRows;
    // The groups whose first value is Low + i are Groups[First[i]] up to Groups[First[i + 1]];
    // empty when the first values lie too far apart (the groups are then searched whole).
    std::int64_t Low = 0;
    std::vector<int> First;

    template <class KeyOfRow>
    void build(std::uint64_t ColumnSet, bool OneColumn, int Rows, KeyOfRow &&KeyOf)
    {
        Columns = ColumnSet;
        std::vector<std::pair<GroupKey, int>> keyed;
        keyed.reserve(size_t(Rows));
        GroupKey key;
        for (int row = 0; row < Rows; ++row) {
            if (KeyOf(row, key))
                keyed.emplace_back(key, row);
        }
        sortByKey(keyed, OneColumn);
        GroupRows.resize(keyed.size());
        for (size_t i = 0; i < keyed.size(); ++i) {
            if (Groups.empty() || !(Groups.back().Key == keyed[i].first))
                Groups.push_back({ keyed[i].first, int(i), 0 });
            ++Groups.back().Count;
            GroupRows[i] = keyed[i].second;
        }
        if (Groups.empty())
            return;
        const std::int64_t low = Groups.front().Key.Values[0];
        const std::uint64_t span = std::uint64_t(Groups.back().Key.Values[0]) - std::uint64_t(low);
        if (span >= 4 * Groups.size() + 64)
            return;
        Low = low;
        First.resize(size_t(span) + 2);
        size_t g = 0;
        for (size_t i = 0; i < First.size(); ++i) {
            while (g < Groups.size()
                && std::uint64_t(Groups[g].Key.Values[0]) - std::uint64_t(low) < i)
                ++g;
            First[i] = int(g);
        }
    }

    // The rows of the key's group; Next is set to the group after it, or where a group of
    // the key would stand (Groups.size() when none lies there): the group a load asks next.
    TSyncMetaRows::TRowSpan find(const GroupKey &Key, size_t &Next) const
    {
        size_t begin = 0;
        size_t end = Groups.size();
        Next = end;
        if (!First.empty()) {
            const std::uint64_t at = std::uint64_t(Key.Values[0]) - std::uint64_t(Low);
            if (Key.Values[0] < Low || at >= First.size() - 1)
                return {};
            begin = size_t(First[size_t(at)]);
            end = size_t(First[size_t(at) + 1]);
        }
        const auto hit = std::lower_bound(Groups.begin() + std::ptrdiff_t(begin),
            Groups.begin() + std::ptrdiff_t(end), Key,
            [](const Group &G, const GroupKey &K) { return G.Key < K; });
        Next = size_t(hit - Groups.begin());
        if (hit == Groups.begin() + std::ptrdiff_t(end) || !(hit->Key == Key))
            return {};
        ++Next;
        return { GroupRows.data() + hit->Start, hit->Count };
    }

    // Calls Row for the first rows of a group (none past the last group).
    template <class F> void firstRowsOf(size_t At, F &&Row) const
    {
        if (At >= Groups.size())
            return;
        const Group &g = Groups[At];
        for (int i = 0; i < g.Count && i < 4; ++i)
            Row(GroupRows[size_t(g.Start + i)]);
    }
};

} // namespace

// The rows one bulk query gave, read once, with the groups of rows by filter columns.
struct TSyncMetaRows::Query
{
    db::TDatabaseQuery *Db = nullptr;
    QString Sql;
    // Prepared, not run yet: the rows are read on first use, with these date columns.
    bool Pending = false;
    std::vector<int> PendingDates;
    int Columns = 0;
    int Rows = 0;
    // The rows as the database query read them: a value is taken from there when it is first
    // asked for, and most stamps and GUIDs are read straight from their bytes, never as values.
    // nullptr when every value is taken at once.
    const db::TResultRows *Stored = nullptr;
    // The values taken, one after the other as they were asked for: a tree's load asks for few
    // of them, in nearly the order of the rows. A deque, so that a value handed out stays
    // where it is while more are taken.
    std::deque<QVariant> Values;
    // Row-major: the position in Values of the value of row * Columns + column, or -1 while it
    // is not taken; empty while no value is taken.
    std::vector<std::int32_t> Slots;
    // The database layer's date-time reading of the columns read as stamps or dates, row-major
    // over those columns alone.
    std::vector<platform::rtl::TDateTime> Times;
    std::vector<bool> TimeColumn;
    // The positions of the columns read as stamps or dates, and each column's place among them
    // (-1 for the others).
    std::vector<int> TimeColumns;
    std::vector<int> TimePlace;
    // Columns whose texts the database layer reads with its date-time text parser.
    std::vector<bool> TimeText;
    bool SameStamps = false;
    std::vector<bool> ReadOnly;
    QStringList Names;
    // One index per column set a selection asked for. An index's rows stay where they are
    // when the list grows: the sets handed out point into them.
    std::vector<GroupIndex> Groups;
    TSyncMetaRows Cursor;
    // Column positions of the names the typed selection asked, by the name's address.
    std::vector<std::pair<const char *, int>> NamedColumns;

    int namedColumn(const char *Name)
    {
        for (const auto &[name, index] : NamedColumns) {
            if (name == Name)
                return index;
        }
        const int index = column(QLatin1StringView(Name));
        NamedColumns.emplace_back(Name, index);
        return index;
    }

    // The same, raising when the query has no such column.
    int checkedColumn(const char *Name)
    {
        const int c = namedColumn(Name);
        if (c < 0)
            throw ESyncException(QStringLiteral("TSyncMetaLoadContext: no column ")
                + QLatin1String(Name) + QStringLiteral(" in ") + Sql);
        return c;
    }

    // The cursor on rows of a typed selection, rewound.
    TSyncMetaRows *selected(TSyncMetaRows::TRowSpan Rows)
    {
        Cursor.FFilter.clear();
        Cursor.select(Rows, true, 0);
        Cursor.First();
        return &Cursor;
    }

    int column(QStringView Name) const
    {
        for (int i = 0; i < Names.size(); ++i) {
            if (QStringView(Names[i]).compare(Name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    int column(QLatin1StringView Name) const
    {
        for (int i = 0; i < Names.size(); ++i) {
            if (QStringView(Names[i]).compare(Name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    size_t cellOf(int Row, int Column) const
    {
        return size_t(Row) * size_t(Columns) + size_t(Column);
    }
    // The place in Times of a stamp or date of a row.
    platform::rtl::TDateTime &timeOf(int Row, int Column)
    {
        return Times[size_t(Row) * TimeColumns.size() + size_t(TimePlace[size_t(Column)])];
    }
    platform::rtl::TDateTime timeOf(int Row, int Column) const
    {
        return Times[size_t(Row) * TimeColumns.size() + size_t(TimePlace[size_t(Column)])];
    }
    // Where the values' positions are, made when the first value is taken.
    std::int32_t &slotOf(size_t Cell)
    {
        if (Slots.empty())
            Slots.assign(size_t(Rows) * size_t(Columns), -1);
        return Slots[Cell];
    }
    // Where a value not taken yet lies in the stored rows: the server stamp column of a row read
    // with shared stamps holds the edit column's value.
    int storedColumn(int Column) const { return Column == 3 && SameStamps ? 2 : Column; }
    // The stored kind of a value not taken yet; rkVariant once it is taken.
    db::TResultRows::TKind pendingKind(int Row, int Column) const
    {
        if (!Stored || (!Slots.empty() && Slots[cellOf(Row, Column)] >= 0))
            return db::TResultRows::rkVariant;
        return Stored->Kind(Row, storedColumn(Column));
    }
    // The UTF-8 bytes of a value whose pending kind is rkText.
    QByteArrayView pendingText(int Row, int Column) const
    {
        return Stored->TextBytes(Row, storedColumn(Column));
    }
    // The rows are read long after they were fetched, with a tree's items made between: the
    // cells of a row two rows (or groups) ahead and the texts of the next one, whose cells
    // are there by then, are asked for early, so that the walk does not wait for memory. The
    // texts are those of the head and the first content columns.
    void prefetchTexts(int Row) const
    {
        for (int column = 1; column < Columns && column <= 6; ++column) {
            if (Stored->Kind(Row, column) == db::TResultRows::rkText)
                PrefetchForRead(Stored->TextBytes(Row, column).data());
        }
    }
    void prefetchCells(int Row) const
    {
        // Four cells to a cache line.
        for (int column = 0; column < Columns; column += 4)
            PrefetchForRead(Stored->CellAddress(Row, column));
        PrefetchForRead(Stored->CellAddress(Row, Columns - 1));
    }
    void prefetchWalk(int Row) const
    {
        if (!Stored)
            return;
        if (Row + 4 < Rows)
            prefetchCells(Row + 4);
        if (Row + 2 < Rows)
            prefetchTexts(Row + 2);
    }
    // The same for the groups a load asks next, by the group itself two groups ahead.
    void prefetchGroups(const GroupIndex &Index, size_t Next) const
    {
        if (!Stored)
            return;
        if (Next + 2 < Index.Groups.size())
            PrefetchForRead(&Index.Groups[Next + 2]);
        Index.firstRowsOf(Next + 1, [this](int Row) { prefetchCells(Row); });
        Index.firstRowsOf(Next, [this](int Row) { prefetchTexts(Row); });
    }

    // The place of a cell's value, made empty when the value is not taken yet.
    QVariant &place(size_t Cell)
    {
        std::int32_t &slot = slotOf(Cell);
        if (slot < 0) {
            Values.emplace_back();
            slot = std::int32_t(Values.size() - 1);
        }
        return Values[size_t(slot)];
    }
    const QVariant &value(int Row, int Column)
    {
        std::int32_t &slot = slotOf(cellOf(Row, Column));
        if (slot < 0) {
            Values.push_back(Stored->Value(Row, storedColumn(Column)));
            slot = std::int32_t(Values.size() - 1);
        }
        return Values[size_t(slot)];
    }
    bool isNull(int Row, int Column)
    {
        switch (pendingKind(Row, Column)) {
        case db::TResultRows::rkNull:
            return true;
        case db::TResultRows::rkVariant:
            return db::VarIsEmptyOrNull(value(Row, Column));
        default:
            return false;
        }
    }
    // The whole number a value holds, as wholeNumberOf reads it.
    bool wholeNumberAt(int Row, int Column, std::int64_t &Number)
    {
        if (pendingKind(Row, Column) == db::TResultRows::rkInteger) {
            Number = Stored->Integer(Row, storedColumn(Column));
            return true;
        }
        return wholeNumberOf(value(Row, Column), Number);
    }
    // The GUID of a column as TextToGuID reads its text.
    static QUuid guidOf(const TSyncMetaRows &Rows, int Index)
    {
        Query *q = Rows.FQuery;
        const int row = Rows.currentRow();
        QUuid guid;
        if (q && row >= 0 && Index >= 0 && Index < q->Columns) {
            if (q->pendingKind(row, Index) == db::TResultRows::rkText) {
                const QByteArrayView bytes = q->pendingText(row, Index);
                if (bracedGuid(bytes.data(), bytes.size(), guid))
                    return guid;
            } else if (bracedGuid(q->value(row, Index), guid)) {
                return guid;
            }
        }
        return TextToGuID(Rows.FieldAsString(Index, QString()));
    }

    // Takes every value of the current row of the database query. With ShareStamps the server
    // stamp column takes the value read for the edit column: in the host's heads it is the
    // edit column once more. A row read again after a write-back reads both.
    void readRow(int Row, bool ShareStamps)
    {
        for (int i = 0; i < Columns; ++i) {
            const size_t cell = cellOf(Row, i);
            if (i == 3 && SameStamps && ShareStamps) {
                place(cell) = place(cell - 1);
                timeOf(Row, 3) = timeOf(Row, 2);
                continue;
            }
            QVariant &taken = place(cell);
            taken = Db->Fields(i).Value();
            if (!TimeColumn[size_t(i)])
                continue;
            platform::rtl::TDateTime &time = timeOf(Row, i);
            if (i == 3 && SameStamps)
                time = timeOf(Row, 2);
            else if (!TimeText[size_t(i)] || !canonicalTimeText(taken, time))
                time = Db->FieldAsDateTime(i, 0);
        }
    }

    // The stamps and dates of the current row of the database query, its values left in the
    // stored rows (read with shared stamps).
    void readStoredTimes(int Row)
    {
        for (const int i : TimeColumns) {
            platform::rtl::TDateTime &time = timeOf(Row, i);
            if (i == 3 && SameStamps) {
                time = timeOf(Row, 2);
                continue;
            }
            if (TimeText[size_t(i)]) {
                // Numbers, NULLs and bytes are no text: the database layer reads them.
                const db::TResultRows::TKind kind = Stored->Kind(Row, i);
                if (kind == db::TResultRows::rkText) {
                    const QByteArrayView bytes = Stored->TextBytes(Row, i);
                    if (canonicalTimeText(bytes.data(), bytes.size(), time))
                        continue;
                } else if (kind == db::TResultRows::rkVariant
                    && canonicalTimeText(value(Row, i), time)) {
                    continue;
                }
            }
            time = Db->FieldAsDateTime(i, 0);
        }
    }

    void readAll(const std::vector<int> &DateColumns)
    {
        Columns = Db->FieldCount();
        TimeColumn.assign(size_t(Columns), false);
        TimeText.assign(size_t(Columns), false);
        ReadOnly.assign(size_t(Columns), false);
        for (int i = 0; i < Columns; ++i) {
            const db::TDatabaseField &field = Db->Fields(i);
            Names << field.FieldName();
            ReadOnly[size_t(i)] = field.ReadOnly();
            const db::TFieldType type = field.DataType();
            const bool timeType = type == db::ftDate || type == db::ftTime || type == db::ftDateTime
                || type == db::ftTimeStamp;
            TimeColumn[size_t(i)] = i == 2 || i == 3 || timeType;
            TimeText[size_t(i)] = timeType || type == db::ftString || type == db::ftBlob
                || type == db::ftMemo || type == db::ftWideString || type == db::ftWideMemo;
        }
        for (int c : DateColumns) {
            if (c >= 0 && c < Columns)
                TimeColumn[size_t(c)] = true;
        }
        TimeColumns.clear();
        TimePlace.assign(size_t(Columns), -1);
        for (int i = 0; i < Columns; ++i) {
            if (TimeColumn[size_t(i)]) {
                TimePlace[size_t(i)] = int(TimeColumns.size());
                TimeColumns.push_back(i);
            }
        }
        SameStamps = Columns > 3 && !Names[2].isEmpty()
            && Names[2].compare(Names[3], Qt::CaseInsensitive) == 0
            && Db->Fields(2).DataType() == Db->Fields(3).DataType()
            && Db->Fields(2).OriginTable() == Db->Fields(3).OriginTable()
            && Db->Fields(2).Origin() == Db->Fields(3).Origin();
        Rows = Db->RecordCount();
        Values.clear();
        Slots.clear();
        Times.assign(size_t(Rows) * TimeColumns.size(), 0);
        // The rows the query walks are its stored rows in order when it walks all of them.
        if (!Db->ForwardOnly() && Db->ResultRows().RowCount() == Rows
            && Db->ResultRows().ColumnCount() == Columns)
            Stored = &Db->ResultRows();
        int row = 0;
        for (Db->First(); !Db->Eof() && row < Rows; Db->Next()) {
            if (Stored)
                readStoredTimes(row++);
            else
                readRow(row++, true);
        }
        Rows = row;
        if (!Slots.empty())
            Slots.resize(size_t(Rows) * size_t(Columns));
        Times.resize(size_t(Rows) * TimeColumns.size());
        Cursor.FQuery = this;
        Cursor.select({}, false, Rows);
    }

    // Runs a prepared query and reads its rows. A query that fails is closed and stays without
    // rows. Apart from the look-ups that check for it.
    [[gnu::noinline, gnu::cold]] void readPending()
    {
        Pending = false;
        try {
            Db->Open();
            readAll(PendingDates);
        } catch (...) {
            Db->Close();
            Db = nullptr;
            throw;
        }
    }

    // The rows whose columns hold the values (at most three columns), grouped on first use of
    // the column set: the rows of each group lie one after another in GroupRows.
    TSyncMetaRows::TRowSpan rowsWith(const Equality *Filter, size_t Count)
    {
        // Most rubric tables of a book are empty; their parents ask all the same.
        if (Rows == 0)
            return {};
        std::uint64_t columns = Count;
        for (size_t i = 0; i < Count; ++i)
            columns = (columns << 16) | std::uint64_t(Filter[i].Column + 1);
        GroupIndex *index = nullptr;
        for (GroupIndex &g : Groups) {
            if (g.Columns == columns) {
                index = &g;
                break;
            }
        }
        if (!index) {
            Groups.emplace_back();
            index = &Groups.back();
            index->build(columns, Count == 1, Rows, [&](int Row, GroupKey &Key) {
                for (size_t i = 0; i < Count; ++i) {
                    if (!wholeNumberAt(Row, Filter[i].Column, Key.Values[i]))
                        return false;
                }
                return true;
            });
        }
        GroupKey key;
        for (size_t i = 0; i < Count; ++i)
            key.Values[i] = Filter[i].Value;
        size_t next = 0;
        const TSyncMetaRows::TRowSpan rows = index->find(key, next);
        prefetchGroups(*index, next);
        return rows;
    }

    // A filter of equalities with whole numbers, joined by AND; false for any other filter.
    bool parseEqualities(const QString &Filter, std::vector<Equality> &Out) const
    {
        Out.clear();
        const QChar *text = Filter.constData();
        const qsizetype n = Filter.size();
        qsizetype i = 0;
        const auto skipSpaces = [&]() {
            qsizetype from = i;
            while (i < n && text[i].isSpace())
                ++i;
            return i > from;
        };
        for (;;) {
            skipSpaces();
            const bool bracket = i < n && text[i] == QLatin1Char('[');
            if (bracket)
                ++i;
            const qsizetype nameStart = i;
            while (i < n && (text[i].isLetterOrNumber() || text[i] == QLatin1Char('_')))
                ++i;
            if (i == nameStart || text[nameStart].isDigit())
                return false;
            const QStringView name(text + nameStart, i - nameStart);
            if (bracket) {
                if (i >= n || text[i] != QLatin1Char(']'))
                    return false;
                ++i;
            }
            skipSpaces();
            if (i >= n || text[i] != QLatin1Char('='))
                return false;
            ++i;
            skipSpaces();
            bool negative = false;
            if (i < n && text[i] == QLatin1Char('-')) {
                negative = true;
                ++i;
            }
            const qsizetype digitsStart = i;
            std::int64_t value = 0;
            while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
                value = value * 10 + (text[i].unicode() - '0');
                ++i;
            }
            if (i == digitsStart || i - digitsStart > 15)
                return false;
            const int c = column(name);
            if (c < 0)
                return false; // the database layer's filter raises for it
            if (Out.size() == 3)
                return false;
            Out.push_back({ c, negative ? -value : value });
            const bool spaced = skipSpaces();
            if (i == n)
                return true;
            if (!spaced || n - i < 4
                || QStringView(text + i, 3).compare(QLatin1String("AND"), Qt::CaseInsensitive) != 0
                || !text[i + 3].isSpace())
                return false;
            i += 3;
        }
    }

    // Any other filter: the database layer's filter expression over the rows read.
    void evaluate(const QString &Filter, std::vector<int> &Out)
    {
        const auto expression = db::TFilterExpression::Compile(
            Filter, [this](const QString &Name) { return column(Name); });
        Out.clear();
        for (int row = 0; row < Rows; ++row) {
            if (expression->Matches(
                    [&](int c) { return c >= 0 && c < Columns ? value(row, c) : QVariant(); }))
                Out.push_back(row);
        }
    }
};

int TSyncMetaRows::FieldCount() const
{
    return FQuery ? FQuery->Columns : 0;
}

const QString &TSyncMetaRows::SQL() const
{
    static const QString none;
    return FQuery ? FQuery->Sql : none;
}

const QVariant &TSyncMetaRows::Value(int Index) const
{
    const int row = currentRow();
    if (row < 0 || Index < 0 || Index >= FQuery->Columns)
        return NoValue;
    return FQuery->value(row, Index);
}

bool TSyncMetaRows::FieldIsNull(int Index) const
{
    const int row = currentRow();
    if (row < 0 || Index < 0 || Index >= FQuery->Columns)
        return true;
    return FQuery->isNull(row, Index);
}

QString TSyncMetaRows::FieldAsString(int Index, const QString &Default) const
{
    // A text not taken yet is the text its value would hold.
    const int row = currentRow();
    if (row >= 0 && Index >= 0 && Index < FQuery->Columns
        && FQuery->pendingKind(row, Index) == db::TResultRows::rkText)
        return FQuery->Stored->Text(row, FQuery->storedColumn(Index));
    const QVariant &v = Value(Index);
    if (db::VarIsEmptyOrNull(v))
        return Default;
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QByteArray:
        return platform::rtl::Cp1252ToString(v.toByteArray());
    case QMetaType::QUuid:
        return db::GuidToBracedUpper(v.toUuid());
    default:
        return db::VarToStr(v);
    }
}

std::int64_t TSyncMetaRows::FieldAsInt64(int Index, std::int64_t Default) const
{
    const int row = currentRow();
    if (row >= 0 && Index >= 0 && Index < FQuery->Columns
        && FQuery->pendingKind(row, Index) == db::TResultRows::rkInteger)
        return FQuery->Stored->Integer(row, FQuery->storedColumn(Index));
    const QVariant &v = Value(Index);
    if (db::VarIsEmptyOrNull(v))
        return Default;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (ok)
        return n;
    const double d = v.toDouble(&ok);
    return ok ? std::int64_t(d) : Default;
}

std::int32_t TSyncMetaRows::FieldAsInteger(int Index, std::int32_t Default) const
{
    return std::int32_t(FieldAsInt64(Index, Default));
}

bool TSyncMetaRows::FieldAsBool(int Index, bool Default) const
{
    const QVariant &v = Value(Index);
    if (db::VarIsEmptyOrNull(v))
        return Default;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return FieldAsInt64(Index, Default ? 1 : 0) != 0;
}

platform::rtl::TDateTime TSyncMetaRows::FieldAsDateTime(
    int Index, platform::rtl::TDateTime Default) const
{
    const int row = currentRow();
    if (row < 0 || Index < 0 || Index >= FQuery->Columns)
        return Default;
    if (FQuery->isNull(row, Index))
        return Default;
    if (FQuery->TimeColumn[size_t(Index)])
        return FQuery->timeOf(row, Index);
    return db::VarToDateTime(FQuery->value(row, Index));
}

// ---- the load context ----------------------------------------------------------------------

TSyncMetaLoadContext::TSyncMetaLoadContext(
    TSyncDataContextVK *DataContext, std::int64_t BookID, bool ReadVHB411Reports)
    : FDataContext(DataContext)
{
    const std::int32_t year = TAppContext::YearVersion;
    FIsVersion2015Plus = year >= 2015;
    FIsVersion2016Plus = year >= 2016;
    FIsVersion2017Plus = year >= 2017;
    FIsVersion2022Plus = year >= 2022;
    try {
        openAll(BookID, ReadVHB411Reports);
        indexTypes();
    } catch (...) {
        closeAll();
        throw;
    }
}

TSyncMetaLoadContext::~TSyncMetaLoadContext()
{
    closeAll();
}

void TSyncMetaLoadContext::closeAll() noexcept
{
    for (std::int32_t type : FOrder) {
        auto hit = FDataQuerys.find(type);
        if (hit == FDataQuerys.end() || !hit->second->Db)
            continue;
        db::TDatabaseQuery *query = hit->second->Db;
        try {
            query->SetFiltered(false);
            query->SetFilter(QString());
            query->Close();
        } catch (...) {
        }
        hit->second->Db = nullptr;
    }
    FByType.clear();
    FDataQuerys.clear();
    FOrder.clear();
}

void TSyncMetaLoadContext::open(std::int32_t TypeID, bool OnBook, const QString &Sql, bool Deferred)
{
    db::TDatabaseHandler *database = OnBook ? FDataContext->Data() : FDataContext->FMain;
    if (!database)
        throw ESyncException(QStringLiteral("TSyncMetaLoadContext: no database for ") + Sql);
    // Dates and times of the content columns as the storage reads them.
    std::vector<int> dates;
    switch (TypeID) {
    case vkRepo:
        dates = { 6, 7, 8 };
        break;
    case vkWitterung:
    case vkVHB411Repo:
    case vkTalk2014:
    case vkTalk2017:
        dates = { 6 };
        break;
    default:
        break;
    }
    auto query = std::make_unique<TSyncMetaRows::Query>();
    query->Sql = Sql;
    // SQLite checks a statement's tables and columns when it prepares it; the other engines
    // run a statement without parameters directly and check it only then.
    if (Deferred && database->Connection() && database->Connection()->AsSqlite()) {
        query->Db = database->Prepare(Sql, db::pbByNumber);
        // Given back to the pool unprepared when it closes, as an opened query is.
        query->Db->SetUnprepareOnClose(true);
        query->Pending = true;
        query->PendingDates = std::move(dates);
    } else {
        query->Db = database->OpenSQL(Sql);
        try {
            query->readAll(dates);
        } catch (...) {
            query->Db->Close();
            throw;
        }
    }
    FOrder.push_back(TypeID);
    FDataQuerys[TypeID] = std::move(query);
}

void TSyncMetaLoadContext::openAll(std::int64_t BookID, bool ReadVHB411Reports)
{
    const TSyncDataContextVK &c = *FDataContext;
    const QString srv = c.FServerEditFieldName;
    const QString &sorted = c.FSelectHeadSorted;
    const QString &single = c.FSelectHeadSingle;
    const QString &joined = c.FSelectHeadJoined;
    QString f;
    QString fj;
    QString fs = QStringLiteral(" ORDER BY [Reihenfolge]");
    if (BookID >= 1) {
        f = QStringLiteral(" WHERE [TagebuchID]=") + QString::number(BookID);
        fj = QStringLiteral(" WHERE a.[TagebuchID]=") + QString::number(BookID);
        fs = f + fs;
    }
    constexpr bool M = false;
    constexpr bool B = true;

    if (BookID < 1) {
        if (FIsVersion2016Plus)
            open(vkBook, M,
                QStringLiteral("SELECT [ID], [SyncID], [LastChange], ") + srv
                    + QStringLiteral(", 0, [TagebuchName], [InUse], [UniqueID], "
                                     " [BerichtNummerLastNummer], [LastChangeNummernvergabe], "
                                     "[LastChangeBeschreibung] FROM [Tagebuch]"));
        else
            open(vkBook, M,
                QStringLiteral("SELECT [ID], [SyncID], 0, 0, 0, [TagebuchName], [InUse], "
                               "[UniqueID],  [BerichtNummerLastNummer], 0, 0  FROM [Tagebuch]"));
    }
    open(vkRepo, M,
        sorted
            + QStringLiteral(" BerichtNummer, Datum, ZeitVon, ZeitBis, Abgeschlossen, [TagebuchID] "
                             " FROM [Baubericht]")
            + f + QStringLiteral(" ORDER BY Datum, ZeitVon, Reihenfolge, ID"));
    const struct
    {
        std::int32_t Type;
        const char *Table;
    } persons[]
        = { { vkRepoHerr, "Bauherr" }, { vkRepoLeit, "Bauleiter" }, { vkRepoSige, "Sige" } };
    for (const auto &p : persons)
        open(p.Type, B,
            QStringLiteral("SELECT [ID], [LastChange], ") + srv + QStringLiteral(", BerichtID")
                + (FIsVersion2015Plus ? QStringLiteral(", [UniqueID]") : QString())
                + QStringLiteral(" FROM ") + QLatin1String(p.Table) + f);
    const struct
    {
        std::int32_t Type;
        bool Sorted;
        const char *Columns;
    } rubrics[] = {
        { vkWitterung, true, " [BerichtID], [Uhrzeit] FROM [Witterung] " },
        { vkBegehung, true, " [BerichtID], [Beruf] FROM [Beteiligte] " },
        { vkAnwesend, true, " [BerichtID], [Firma] FROM [BaustellenBesetzung] " },
        { vkLeistung, true, " [BerichtID], [Baumassnahme] FROM [Tagesleistung] " },
        { vkBautenstand, false, " [BerichtID], '[Text]' FROM [Bautenstand] " },
        { vkAbnahme, true, " [BerichtID], [Leistung] FROM [Abnahmen] " },
        { vkAbweichung, true, " [BerichtID], [Taetigkeit] FROM [Abweichungen] " },
        { vkMangel, true, " [BerichtID], [Mangel],[Nummer] FROM [Mangel] " },
        { vkWeisung, true, " [BerichtID], [Weisung] FROM [Weisungen] " },
        { vkPlan, true, " [BerichtID], [Bezeichnung] FROM [Plan] " },
        { vkBaustoff, true, " [BerichtID], [Baustoff] FROM [Baustoffe] " },
        { vkGrossgeraet, true, " [BerichtID], [Einsatz] FROM [Grossgeraete] " },
        { vkSonstige, false, " [BerichtID], '[Text]' FROM [Sonstige] " },
    };
    for (const auto &r : rubrics)
        open(r.Type, B,
            (r.Sorted ? sorted : single) + QLatin1String(r.Columns) + (r.Sorted ? fs : f));
    if (FIsVersion2022Plus)
        open(vkRepoBtlg, B,
            sorted + QStringLiteral(" [BerichtID], [Funktion] FROM [WeitereProjektBeteiligte] ")
                + fs);
    if (FIsVersion2016Plus)
        open(vkRepoFile, B,
            single
                + QStringLiteral(" [DokumentName], [BerichtID], [RubrikID], [TagebuchID], [Pfad] "
                                 "FROM [ExterneDokumente] ")
                + f + QStringLiteral(" ORDER BY [DokumentName]"));
    else if (FIsVersion2015Plus)
        open(vkRepoFile, B,
            QStringLiteral("SELECT [ID], [UniqueID], 0 as LastChange, 0, 0, [DokumentName], "
                           "[BerichtID], [RubrikID], [TagebuchID], [Pfad] FROM [ExterneDokumente] ")
                + f + QStringLiteral(" ORDER BY [DokumentName]"));
    if (c.FHasVHB411) {
        open(vkVHB411Repo, M,
            sorted
                + QStringLiteral(" [BerichtNummer], [Datum], [Datum2], [Abgeschlossen] FROM "
                                 "[Baubericht] ")
                + f,
            !ReadVHB411Reports);
        open(vkVHB411Data, B, sorted + QStringLiteral(" '', [BerichtID] FROM [Inhalt411] ") + f);
    }
    if (FIsVersion2017Plus) {
        open(vkTalk2017, M,
            sorted
                + (c.FTalksCloseable
                        ? QStringLiteral(" ProtokollNummer, Datum, [TagebuchID], [Abgeschlossen]")
                        : QStringLiteral(" ProtokollNummer, Datum, [TagebuchID], 0"))
                + QStringLiteral(" FROM Besprechungsprotokoll") + f
                + QStringLiteral(" ORDER BY Reihenfolge, ID"));
        open(vkTalkItem2017, B,
            sorted
                + QStringLiteral(" Nummer, ProtokollID FROM ProtokollBesprechungsDetails  ORDER "
                                 "BY ProtokollID, Reihenfolge, ID"));
        open(vkTalkBild2017, B,
            QStringLiteral("SELECT [ID], [Guid], [LastChange], ") + srv
                + QStringLiteral(", [Reihenfolge], Caption, ProtokollID, DS_ID FROM "
                                 "BesprechungsprotokollBilder  ORDER BY ProtokollID, Reihenfolge, "
                                 "ID"));
        const char *attendees[] = { "ProtokollAnwesendeBauherr", "ProtokollAnwesendeBauleitung",
            "ProtokollAnwesendeFirmen", "ProtokollAnwesendeWeitere" };
        for (int i = 0; i < 4; ++i)
            open(vkTalkHerr + i, B,
                sorted + QStringLiteral(" [Firma], [Nachname], [Vorname], [ProtokollID] FROM ")
                    + QLatin1String(attendees[i])
                    + QStringLiteral(" ORDER BY [Reihenfolge], [Firma], [Nachname], [Vorname]"));
        open(vkTalkMail, B,
            sorted
                + QStringLiteral(" [EMail], [Nachname], [Vorname], [ProtokollID] FROM "
                                 "ProtokollVerteiler ORDER BY [Reihenfolge], [Nachname], "
                                 "[Vorname]"));
    } else {
        open(vkTalk2014, M,
            sorted
                + QStringLiteral(" ProtokollNummer, Datum, Bemerkung, [TagebuchID] FROM "
                                 "Besprechungsprotokoll")
                + f + QStringLiteral(" ORDER BY Reihenfolge, ID"));
        open(vkTalkItem, B,
            sorted
                + QStringLiteral(" Nummer, ProtokollID FROM BesprechungsprotokollDaten  ORDER BY "
                                 "ProtokollID, Reihenfolge, ID"));
        open(vkTalkBild, B,
            QStringLiteral("SELECT [ID], [Guid], [LastChange], ") + srv
                + QStringLiteral(", [Reihenfolge], Caption, ProtokollID FROM "
                                 "BesprechungsprotokollBilder  ORDER BY ProtokollID, Reihenfolge, "
                                 "ID"));
    }
    if (FIsVersion2015Plus) {
        open(vkMVPlan, B,
            sorted + QStringLiteral(" [Bezeichnung], [TagebuchID] FROM Mangel_Plan") + f
                + QStringLiteral(" ORDER BY [Bezeichnung], [ID]"));
        open(vkMVMangel, B,
            joined
                + QStringLiteral(" a.[Nummer], a.[Mangel], a.[TagebuchID], b.[UniqueID] FROM "
                                 "Mangel_Erfassung AS a LEFT OUTER JOIN Mangel_Plan AS b  ON "
                                 "b.[ID] = a.[PlanID] ")
                + fj + QStringLiteral(" ORDER BY a.[Nummer], a.[ID]"));
        open(vkMVMarker, B,
            QStringLiteral("SELECT [ID], [MarkerName], [LastChange], ") + srv
                + QStringLiteral(", 0, [MarkerDateiName], [MarkerText], [MangelID], [MarkerTyp] "
                                 "FROM Mangel_Marker")
                + f + QStringLiteral(" ORDER BY [MarkerLeft], [MarkerTop]"));
        db::TDatabaseHandler *book = c.Data() ? c.Data() : c.FMain;
        open(vkBild, B,
            QStringLiteral("SELECT [ID], [Guid], [LastChange], ") + srv
                + QStringLiteral(", [Reihenfolge], [Caption], [BerichtID], [RubrikID], ")
                + book->GetIfNullCommand(QStringLiteral("[DS_ID]"), QStringLiteral("0"))
                + QStringLiteral(" AS DS_ID FROM RubrikBilder") + f
                + QStringLiteral(" ORDER BY BerichtID, RubrikID, DS_ID, Reihenfolge ASC, ID"));
    } else {
        open(vkBild, B,
            QStringLiteral("SELECT [ID], [Guid], [LastChange], ") + srv
                + QStringLiteral(", [Reihenfolge], [Caption], [BerichtID], [RubrikID], 0 FROM "
                                 "RubrikBilder")
                + f + QStringLiteral(" ORDER BY BerichtID, RubrikID, Reihenfolge ASC, ID"));
    }
    if (FIsVersion2016Plus)
        open(vkKontakt, B,
            single
                + QStringLiteral(" [Firma], [Firma2], [Name], [Vorname], [TagebuchID] FROM Firmen")
                + f + QStringLiteral(" ORDER BY Firma, Firma2, Vorname, Name"));
    else if (FIsVersion2015Plus)
        open(vkKontakt, B,
            QStringLiteral("SELECT [ID], [UniqueID], 0, 0, 0, [Firma], [Firma2], [Name], "
                           "[Vorname], [TagebuchID] FROM Firmen")
                + f + QStringLiteral(" ORDER BY Firma, Firma2, Vorname, Name"));
}

void TSyncMetaLoadContext::indexTypes()
{
    FByType.clear();
    if (FOrder.empty())
        return;
    const auto [low, high] = std::minmax_element(FOrder.begin(), FOrder.end());
    FTypeBase = *low;
    FByType.assign(size_t(*high - *low) + 1, nullptr);
    for (const auto &[type, query] : FDataQuerys)
        FByType[size_t(type - FTypeBase)] = query.get();
}

// Asked for many times per report: inline, with the one query read on first use apart.
inline TSyncMetaRows::Query *TSyncMetaLoadContext::readQuery(std::int32_t TypeID) const
{
    TSyncMetaRows::Query *query = queryOf(TypeID);
    if (query && query->Pending) [[unlikely]]
        query->readPending();
    return query;
}

bool TSyncMetaLoadContext::HasRows(std::int32_t DataTypeID) const
{
    const TSyncMetaRows::Query *query = readQuery(DataTypeID);
    return query && query->Rows > 0;
}

QString TSyncMetaLoadContext::GetSQL(std::int32_t DataTypeID) const
{
    const TSyncMetaRows::Query *query = queryOf(DataTypeID);
    return query ? query->Sql : QString();
}

QList<std::int32_t> TSyncMetaLoadContext::DataTypes() const
{
    return QList<std::int32_t>(FOrder.begin(), FOrder.end());
}

TSyncMetaRows *TSyncMetaLoadContext::GetQuery(std::int32_t DataTypeID)
{
    return GetQuery(DataTypeID, QString());
}

TSyncMetaRows *TSyncMetaLoadContext::GetQuery(std::int32_t DataTypeID, const QString &Filter)
{
    TSyncMetaRows::Query *query = readQuery(DataTypeID);
    if (!query)
        return nullptr;
    TSyncMetaRows &rows = query->Cursor;
    rows.select({}, false, query->Rows);
    rows.FFilter.clear();
    if (!Filter.trimmed().isEmpty()) {
        std::vector<Equality> equalities;
        if (query->parseEqualities(Filter, equalities)) {
            rows.select(query->rowsWith(equalities.data(), equalities.size()), true, 0);
        } else {
            query->evaluate(Filter, rows.FOwnRows);
            rows.select({ rows.FOwnRows.data(), int(rows.FOwnRows.size()) }, true, 0);
        }
        rows.FFilter = Filter;
    }
    rows.First();
    return &rows;
}

TSyncMetaRows *TSyncMetaLoadContext::GetQueryWhere(
    std::int32_t DataTypeID, std::initializer_list<TEqual> Equal)
{
    TSyncMetaRows::Query *query = readQuery(DataTypeID);
    if (!query)
        return nullptr;
    if (Equal.size() > 3)
        throw ESyncException(
            QStringLiteral("TSyncMetaLoadContext: more than three columns in ") + query->Sql);
    Equality equalities[3];
    size_t count = 0;
    for (const TEqual &e : Equal)
        equalities[count++] = { query->checkedColumn(e.Column), e.Value };
    return query->selected(query->rowsWith(equalities, count));
}

// A report's pictures whose rubric and row hold whole numbers, by rubric, row and position.
struct TSyncMetaLoadContext::ReportPictures
{
    struct Picture
    {
        std::int64_t Rubrik = 0;
        std::int64_t Row = 0;
        int Position = 0;
        auto operator<=>(const Picture &) const = default;
    };
    // The positions of the columns BerichtID, RubrikID and (from 2015) DS_ID.
    int Columns[3] = { -1, -1, -1 };
    int ColumnCount = 0;
    bool Loaded = false;
    std::int64_t Report = 0;
    std::vector<Picture> Pictures;
    std::vector<int> Positions;

    void load(TSyncMetaRows::Query &Query, std::int64_t BerichtID)
    {
        Loaded = true;
        Report = BerichtID;
        Pictures.clear();
        const Equality byReport { Columns[0], BerichtID };
        const TSyncMetaRows::TRowSpan rows = Query.rowsWith(&byReport, 1);
        for (int i = 0; i < rows.Size; ++i) {
            Picture p;
            p.Position = rows.Data[i];
            if (!Query.wholeNumberAt(p.Position, Columns[1], p.Rubrik))
                continue;
            if (ColumnCount == 3 && !Query.wholeNumberAt(p.Position, Columns[2], p.Row))
                continue;
            Pictures.push_back(p);
        }
        std::sort(Pictures.begin(), Pictures.end());
        Positions.resize(Pictures.size());
        for (size_t i = 0; i < Pictures.size(); ++i)
            Positions[i] = Pictures[i].Position;
    }

    TSyncMetaRows::TRowSpan find(std::int64_t Rubrik, std::int64_t Row) const
    {
        const auto before = [](const Picture &P, const std::pair<std::int64_t, std::int64_t> &K) {
            return std::pair(P.Rubrik, P.Row) < K;
        };
        const auto key = std::pair(Rubrik, Row);
        auto hit = std::lower_bound(Pictures.begin(), Pictures.end(), key, before);
        auto end = hit;
        while (end != Pictures.end() && end->Rubrik == Rubrik && end->Row == Row)
            ++end;
        const auto at = hit - Pictures.begin();
        return { Positions.data() + at, int(end - hit) };
    }
};

TSyncMetaRows *TSyncMetaLoadContext::GetBilder(
    std::int64_t BerichtID, std::int32_t RubrikID, std::int64_t DatensatzID)
{
    // "[BerichtID]=b AND [RubrikID]=r", from 2015 "... AND [DS_ID]=d" (0 for none).
    TSyncMetaRows::Query *query = readQuery(vkBild);
    if (!query)
        return nullptr;
    if (!FPictures) {
        auto pictures = std::make_unique<ReportPictures>();
        static const char *const names[] = { "BerichtID", "RubrikID", "DS_ID" };
        pictures->ColumnCount = FIsVersion2015Plus ? 3 : 2;
        for (int i = 0; i < pictures->ColumnCount; ++i)
            pictures->Columns[i] = query->checkedColumn(names[i]);
        FPictures = std::move(pictures);
    }
    if (!FPictures->Loaded || FPictures->Report != BerichtID)
        FPictures->load(*query, BerichtID);
    const std::int64_t row = FIsVersion2015Plus && DatensatzID > 0 ? DatensatzID : 0;
    return query->selected(FPictures->find(RubrikID, row));
}

// ---- head readers --------------------------------------------------------------------------

template <class F> void TSyncMetaLoadContext::onDatabaseRow(TSyncMetaRows &Rows, F &&Repair)
{
    TSyncMetaRows::Query &q = *Rows.FQuery;
    const int row = Rows.currentRow();
    db::TDatabaseQuery &query = *q.Db;
    // The database query walks every row unfiltered; the row to repair is found by its ID
    // (column 0), which is unique in every bulk query.
    query.SetFilter(QStringLiteral("[") + q.Names.value(0) + QStringLiteral("]=")
        + QString::number(Rows.FieldAsInt64(0, 0)));
    query.SetFiltered(true);
    struct Unfilter
    {
        db::TDatabaseQuery &Query;
        ~Unfilter()
        {
            try {
                Query.SetFiltered(false);
                Query.SetFilter(QString());
            } catch (...) {
            }
        }
    } unfilter { query };
    if (query.Eof())
        throw ESyncException(QStringLiteral("TSyncMetaLoadContext: row not found: ") + q.Sql);
    Repair(query);
    q.readRow(row, false);
    for (int i = 0; i < q.Columns; ++i)
        q.ReadOnly[size_t(i)] = query.Fields(i).ReadOnly();
}

platform::rtl::TDateTime TSyncMetaLoadContext::GetTime(
    TSyncMetaRows &Rows, int FieldIndex, platform::rtl::TDateTime FallBack)
{
    const platform::rtl::TDateTime value
        = Rows.FieldIsNull(FieldIndex) ? FallBack : Rows.FieldAsDateTime(FieldIndex, FallBack);
    return TrimMilliseconds(value);
}

platform::rtl::TDateTime TSyncMetaLoadContext::GetEdit(
    TSyncMetaRows &Rows, int FieldIndex, int IDFieldIndex, platform::rtl::TDateTime FallBack)
{
    platform::rtl::TDateTime stamp = 0;
    if (FieldIndex >= 0 && !Rows.FieldIsNull(FieldIndex))
        stamp = TrimMilliseconds(Rows.FieldAsDateTime(FieldIndex, 0));
    if (stamp != 0)
        return stamp;
    onDatabaseRow(Rows, [&](db::TDatabaseQuery &Query) {
        stamp = FDataContext->GetEdit(Query, FieldIndex, IDFieldIndex, FallBack);
    });
    return stamp;
}

QUuid TSyncMetaLoadContext::GetGuID(TSyncMetaRows &Rows, int FieldIndex, int IDFieldIndex)
{
    QUuid guid;
    if (FieldIndex >= 0)
        guid = TSyncMetaRows::Query::guidOf(Rows, FieldIndex);
    if (!guid.isNull() || IDFieldIndex < 1)
        return guid;
    onDatabaseRow(Rows, [&](db::TDatabaseQuery &Query) {
        guid = FDataContext->GetGuID(Query, FieldIndex, IDFieldIndex);
    });
    return guid;
}

void TSyncMetaLoadContext::GetInfo(TSyncMetaRows &Rows, QUuid &GuID,
    platform::rtl::TDateTime &ItmEdit, platform::rtl::TDateTime &SrvEdit, int GuIDIndex,
    int ItmEditIndex, int SrvEditIndex, int IDIndex, platform::rtl::TDateTime EditFallBack)
{
    const TSyncMetaRows::Query &q = *Rows.FQuery;
    // A selection's rows were asked for ahead when it was made.
    if (!Rows.FFiltered)
        q.prefetchWalk(Rows.currentRow());
    GuID = GuIDIndex < 0 ? QUuid() : TSyncMetaRows::Query::guidOf(Rows, GuIDIndex);
    // A NULL stamp reads as 0, which trimming keeps.
    ItmEdit = ItmEditIndex >= 0 ? TrimMilliseconds(Rows.FieldAsDateTime(ItmEditIndex, 0)) : 0;
    const bool repairGuID = GuID.isNull() && GuIDIndex >= 0 && GuIDIndex < q.Columns
        && !q.ReadOnly[size_t(GuIDIndex)];
    const bool repairEdit = ItmEdit == 0 && ItmEditIndex >= 0 && ItmEditIndex < q.Columns
        && !q.ReadOnly[size_t(ItmEditIndex)];
    if (!repairGuID && !repairEdit) {
        SrvEdit = ItmEdit;
        return;
    }
    onDatabaseRow(Rows, [&](db::TDatabaseQuery &Query) {
        FDataContext->GetInfo(Query, GuID, ItmEdit, SrvEdit, GuIDIndex, ItmEditIndex, SrvEditIndex,
            IDIndex, EditFallBack);
    });
}

} // namespace synchronisation
