/*
 * Builds the SQL texts for reading the diary tables and hands out the prepared statements by type
 * number. The constructor does all the choosing: app version and host year decide which texts
 * exist and which columns they read, and each text goes through prepare() into one map. After
 * that, the getters only look up an entry, reset it and bind new values through bound(). Where an
 * older database has no such column, the text selects a constant in its place, so readers can go
 * by column position.
 */
#include "sync/diary/SyncMetaLiteContext.h"

#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/diary/SyncDataContextVK.h"

#include <QRegularExpression>
#include <QString>

#include <climits>

namespace synchronisation {

namespace {

// The key of the report-files statement: no data type.
constexpr std::int32_t ReportFilesQuery = -10107;

// The app version the variants are chosen by: an unknown version counts as newer than every
// version a variant names.
int effectiveVersion(std::int32_t Version)
{
    // INT_MAX passes every "from version n" test but fails an upper bound, so for -1 the book
    // filter of versions 18 to 21 is left out.
    return Version < 0 ? INT_MAX : Version;
}

// The highest ?n of a statement text (the loader's texts bind by number only).
int parameterCount(const QString &Sql)
{
    // Static, so the pattern is compiled once and not for each statement.
    static const QRegularExpression param(QStringLiteral("\\?(\\d+)"));
    int count = 0;
    // Takes the highest number, not the number of matches: a text that uses ?1 twice gives 1, and
    // one without parameters, such as the book statement, gives 0.
    for (auto it = param.globalMatch(Sql); it.hasNext();)
        count = std::max(count, it.next().captured(1).toInt());
    return count;
}

// The two statement beginnings differ only in the sixth column: the table's own sort, or a
// constant 0 that keeps position 5 filled.
struct Heads
{
    QString sorted;
    QString unsorted;
};

Heads headsOf(int Version)
{
    // The column is read from version 20 on only; below that a 0 holds its place, so the later
    // positions don't move.
    const QString state = Version >= 20 ? QStringLiteral("IFNULL(dataState, 0) AS dataState")
                                        : QStringLiteral("0 AS dataState");
    const QString head = QStringLiteral("SELECT rowid, ") + state
        + QStringLiteral(", guID, myChanged, pcChanged, ");
    return { head + QStringLiteral("sort"), head + QStringLiteral("0 AS sort") };
}

// Joins its arguments into the text unescaped, so they must be SQL fragments fixed in the code;
// the parent comes in through ?1. For example "[witterung]", "[zeit]", "[sort]" ends in "sort,
// [zeit] FROM [witterung] WHERE parentID=?1 ORDER BY [sort]".
QString childSql(const Heads &Head, const char *Table, const char *Columns, const char *Order)
{
    QString sql = Head.sorted;
    if (*Columns)
        sql += QStringLiteral(", ") + QLatin1String(Columns);
    sql += QStringLiteral(" FROM ") + QLatin1String(Table) + QStringLiteral(" WHERE parentID=?1");
    // With an empty Order the row order is left to SQLite.
    if (*Order)
        sql += QStringLiteral(" ORDER BY ") + QLatin1String(Order);
    return sql;
}

// The books, each joined with its book-text row: 25 columns, 26 from version 21, 28 from 26.
QString bookSql(int V)
{
    // Each version test adds either the real columns or the same number of constants, so positions
    // 0 to 24 mean the same in every version. The optional columns must stay at the end:
    // lastcapssync is 25, the two profile columns are 26 and 27.
    QStringList c;
    c << (V >= 22 ? QStringLiteral("a.type") : QStringLiteral("0"));
    c << QStringLiteral("a.rowid") << QStringLiteral("a.guID") << QStringLiteral("a.name");
    c << (V >= 8 ? QStringLiteral("a.projNum") : QStringLiteral("''"));
    c << QStringLiteral("a.numNext");
    if (V >= 8)
        c << QStringLiteral("a.myChangedName") << QStringLiteral("a.pcChangedName")
          << QStringLiteral("a.myChangedNum") << QStringLiteral("a.pcChangedNum");
    else
        c << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("0")
          << QStringLiteral("0");
    c << QStringLiteral("b.myChanged") << QStringLiteral("b.pcChanged");
    c << (V >= 16 ? QStringLiteral("a.serverID") : QStringLiteral("0"));
    c << (V >= 20 ? QStringLiteral("IFNULL(a.dataState, 0)") : QStringLiteral("0"));
    c << QStringLiteral("a.numNext") << QStringLiteral("a.numAnz") << QStringLiteral("a.numAuto")
      << QStringLiteral("a.numPre") << QStringLiteral("a.numSuf");
    if (V >= 17)
        c << QStringLiteral("a.talkNumNext") << QStringLiteral("a.talkNumAnz")
          << QStringLiteral("a.talkNumAuto") << QStringLiteral("a.talkNumPre")
          << QStringLiteral("a.talkNumSuf");
    else
        c << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("0")
          << QStringLiteral("''") << QStringLiteral("''");
    c << QStringLiteral("b.rowid");
    if (V >= 21)
        c << QStringLiteral("a.lastcapssync");
    if (V >= 26)
        c << QStringLiteral("a.DesktopProfilGuID") << QStringLiteral("a.DesktopProfilName");
    // The outer join keeps a book that has no bauvorhaben row; its b columns are then NULL.
    QString sql = QStringLiteral("SELECT ") + c.join(QStringLiteral(", "))
        + QStringLiteral(" FROM diarys AS a LEFT OUTER JOIN bauvorhaben AS b ON b.parentID = "
                         "a.rowid");
    // NULL needs its own test, since NULL=0 is not true in SQL. From version 22 on nothing is
    // filtered and the type is delivered in column 0 instead.
    if (V >= 18 && V <= 21)
        sql += QStringLiteral(" WHERE ((a.type=0) OR (a.type is NULL))");
    sql += V >= 8 ? QStringLiteral(" ORDER BY a.name, a.projNum") : QStringLiteral(" ORDER BY a.name");
    return sql;
}

QString reportSql(int V)
{
    // Four columns in either case, so these stay at 13 to 16 and dataState at 17.
    const QString edits = V >= 8
        ? QStringLiteral("myChangedNum, pcChangedNum, myChangedErf, pcChangedErf")
        : QStringLiteral("0 AS myChangedNum, 0 AS pcChangedNum, 0 AS myChangedErf, 0 AS "
                         "pcChangedErf");
    const QString state = V >= 20 ? QStringLiteral("IFNULL(dataState, 0) AS dataState")
                                  : QStringLiteral("0 AS dataState");
    const QString where = V >= 18
        ? QStringLiteral("(parentID=?1) AND ((type=0) OR (type is NULL))")
        : QStringLiteral("parentID=?1");
    return QStringLiteral("SELECT rowid, guId, myChanged, pcChanged, sort, nummer, datum, von, "
                          "bis, closed, bauherr, bauleiter, sige, ")
        + edits + QStringLiteral(", ") + state + QStringLiteral(" FROM berichte WHERE ") + where
        + QStringLiteral(" ORDER BY sort, rowid");
}

} // namespace

TSyncMetaLiteContext::TSyncMetaLiteContext(TSyncLiteContextVK *LiteContext)
    : FLiteContext(LiteContext)
{
    // The context is dereferenced at once, so it must not be null; it is only borrowed and not
    // deleted here.
    TSQLite3Database &db = *FLiteContext->FDatabase;
    const int v = effectiveVersion(FLiteContext->FDatabaseVersion);
    // Must run before the book statement is prepared: from version 21 on its text names
    // a.lastcapssync, and SQLite resolves column names while preparing.
    if (v >= 21 && !db.ColumnExits(QStringLiteral("diarys"), QStringLiteral("lastcapssync")))
        db.Execute(QStringLiteral("ALTER TABLE [diarys] ADD COLUMN [lastcapssync] DATETIME"));

    const bool y2015 = TAppContext::MinYear(2015);
    const bool y2017 = TAppContext::MinYear(2017);
    const Heads head = headsOf(v);

    // A failing prepare leaves the members to their destructors.
    prepare(10001, bookSql(v));
    prepare(10100, reportSql(v));
    // Here ?1 is the contact's own rowid, so the ParentID given to GetQuery selects a single row.
    prepare(10102, head.unsorted + QStringLiteral(" FROM [kontakte] WHERE [rowid]=?1"));
    prepare(10111, childSql(head, "[witterung]", "[zeit]", "[sort]"));
    prepare(10112, childSql(head, "[begehung]", "[als]", "[sort]"));
    prepare(10113, childSql(head, "[anwesende]", "[firma]", "[sort]"));
    prepare(10114, childSql(head, "[tagesleistung]", "[baumassnahme]", "[sort]"));
    // '[Text]' in single quotes is a string literal, so column 6 holds that same text for every
    // row and no table column is read.
    prepare(10115, childSql(head, "[bautenstand]", "'[Text]'", ""));
    prepare(10116, childSql(head, "[abnahmen]", "[leistung]", "[sort]"));
    prepare(10117, childSql(head, "[abweichungen]", "[taetigkeit]", "[sort]"));
    prepare(10118, childSql(head, "[maengel]", "[mangel], [nummer]", "[sort]"));
    prepare(10119, childSql(head, "[weisungen]", "[weisung]", "[sort]"));
    prepare(10120, childSql(head, "[plaene]", "[name]", "[sort]"));
    prepare(10121, childSql(head, "[baustoffe]", "[name]", "[sort]"));
    prepare(10122, childSql(head, "[grossgeraete]", "[einsatz]", "[sort]"));
    prepare(10123, childSql(head, "[sonstiges]", "'[Text]'", ""));
    // In a lower version the type gets no map entry, and GetQuery answers nullptr for it.
    if (v >= 29)
        prepare(10125, childSql(head, "[projektbeteiligte]", "[als]", "[sort]"));
    if (v >= 22) {
        prepare(10401,
            childSql(head, "[vhb411_berichte]", "[nummer], [tag], [tagtext], [abgeschlossen]",
                "[sort]"));
        prepare(10402, childSql(head, "[vhb411_content]", "NULL", "[sort]"));
    }
    if (v >= 15) {
        // With a ParentID of 0 the second condition is true for every row left, so the rubric is
        // ignored: parent 0, rubric 5, book 3 gives all files of book 3 whose parentID is 0 or
        // NULL. With parent 12 only rubric 5 is returned. It needs the GetQuery form with three
        // values.
        prepare(10107,
            head.sorted
                + QStringLiteral(", name, rubrikID, parentID FROM extfiles WHERE IFNULL(parentID, "
                                 "0)=?1 AND ((rubrikID=?2) OR (IFNULL(parentID, 0)=0)) AND "
                                 "bookID=?3 ORDER BY name"));
        // A report's files in one statement instead of one per rubric group; a plain parentID
        // comparison, so that an index on it serves.
        prepare(ReportFilesQuery,
            head.sorted
                + QStringLiteral(", name, rubrikID, parentID FROM extfiles WHERE parentID=?1 AND "
                                 "bookID=?2 ORDER BY name"),
            false);
    }
    // The host year picks the table family. On a host of 2017 or later with an app version below
    // 17, neither family is prepared.
    if (!y2017) {
        prepare(10201, childSql(head, "protokolle", "nummer, name, datum", "[sort], rowid"));
        prepare(10202, childSql(head, "protokolldetails", "nummer", "[sort]"));
    } else if (v >= 17) {
        // The constant 0 keeps column 8 present below version 21.
        prepare(10210,
            childSql(head, "talk2017", v >= 21 ? "nummer, datum, [closed]" : "nummer, datum, 0",
                "[sort], rowid"));
        prepare(10211, childSql(head, "talkdata2017", "nummer", "[sort]"));
        const std::int32_t types[] = { 10213, 10214, 10215, 10216 };
        // The contact type is written into the text and not bound, so ?1 remains the parent: i=0
        // pairs 10213 with type -10, i=3 pairs 10216 with -13.
        for (int i = 0; i < 4; ++i)
            prepare(types[i],
                head.unsorted
                    + QStringLiteral(", [firma], [name], [vorname], [parentID] FROM [kontakte] "
                                     "WHERE [type]=%1 AND [parentID]=?1 ORDER BY [firma], [name], "
                                     "[vorname]")
                          .arg(-10 - i));
        // The mail address takes the position that firma has in the four statements before, so the
        // layout stays at four own columns.
        prepare(10217,
            head.unsorted
                + QStringLiteral(", [mail], [name], [vorname], [parentID] FROM [kontakte] WHERE "
                                 "[type]=-14 AND [parentID]=?1 ORDER BY [name], [vorname]"));
    }
    if (y2015 && v >= 6) {
        prepare(10310, childSql(head, "[mangel_plan]", "[bezeichnung]", "[bezeichnung]"));
        prepare(10311, childSql(head, "[mangel_verfolgung]", "[nummer], [mangel]", "[nummer], [sort]"));
        prepare(10312,
            childSql(head, "[mangel_marker]", "[text], [file], [mtype]", "[text], [file], [sort]"));
    }
    // Before 2015 the contact list has no parent condition and no parameter, so GetQuery returns
    // the same full list for whatever ParentID is passed. The later variants filter by parent and
    // add parentID as column 9.
    if (!y2015) {
        if (v >= 17)
            prepare(10098,
                head.unsorted
                    + QStringLiteral(", [firma], [name], [vorname] FROM [kontakte] WHERE [type]=1 "
                                     "ORDER BY [firma], [name], [vorname]"));
        else
            prepare(10098,
                head.unsorted
                    + QStringLiteral(", [firma], [name], '' FROM [kontakte] WHERE [type]=1 ORDER "
                                     "BY [firma], [name]"));
    } else if (v >= 17) {
        prepare(10098,
            head.unsorted
                + QStringLiteral(", [firma], [name], [vorname], [parentID] FROM [kontakte] WHERE "
                                 "[type]=1 AND [parentID]=?1 ORDER BY [firma], [name], [vorname]"));
    } else if (v >= 6) {
        // The empty string stands in for vorname, which keeps parentID at column 9.
        prepare(10098,
            head.unsorted
                + QStringLiteral(", [firma], [name], '', [parentID] FROM [kontakte] WHERE [type]=1 "
                                 "AND [parentID]=?1 ORDER BY [firma], [name]"));
    }
    QString pictures = head.sorted
        + QStringLiteral(", name FROM bilder WHERE parentID=?1 AND rubrikID=?2");
    // Without this condition the text has two parameters, and bound() drops the DatensatzID that
    // GetBilder passes.
    if (y2015 && v >= 4)
        pictures += QStringLiteral(" AND IfNull(dataID, 0)=?3");
    prepare(10108, pictures + QStringLiteral(" ORDER BY sort"));
}

TSyncMetaLiteContext::~TSyncMetaLiteContext() = default;

void TSyncMetaLiteContext::prepare(std::int32_t TypeID, const QString &Sql, bool Listed)
{
    Entry entry;
    // Prepared before the map is touched, so a statement that throws leaves no half-filled entry
    // behind.
    entry.Statement = FLiteContext->Prepare(Sql);
    entry.Params = parameterCount(Sql);
    // A second call with the same TypeID would replace the statement but list the type twice; the
    // branches that share 10098 exclude each other.
    FQueries[TypeID] = std::move(entry);
    // FOrder records the order of preparation, which the unordered map does not keep.
    if (Listed)
        FOrder.push_back(TypeID);
}

TSQLite3Statement *TSyncMetaLiteContext::bound(
    std::int32_t DataTypeID, std::initializer_list<std::int64_t> Values)
{
    const auto it = FQueries.find(DataTypeID);
    if (it == FQueries.end())
        return nullptr;
    TSQLite3Statement &statement = *it->second.Statement;
    // SQLite refuses to bind to a statement that is still being stepped, so the reset comes first.
    statement.Reset();
    // SQLite numbers its parameters from 1.
    int index = 1;
    for (std::int64_t value : Values) {
        // Surplus values are skipped, because binding past the last parameter is an error in
        // SQLite: three values for a text with only ?1 bind just the first.
        if (index > it->second.Params)
            break;
        statement.BindInt64(index++, value);
    }
    // The statement stays owned by the map; callers must not delete it.
    return &statement;
}

TSQLite3Statement *TSyncMetaLiteContext::GetQuery(std::int32_t DataTypeID, std::int64_t ParentID)
{
    return bound(DataTypeID, { ParentID });
}

TSQLite3Statement *TSyncMetaLiteContext::GetQuery(std::int32_t DataTypeID,
    std::int64_t ParentID, std::int32_t RubrikID, std::int32_t BookID)
{
    // The order of the values is the parameter numbering, so it must match ?1, ?2 and ?3 in the
    // text.
    return bound(DataTypeID, { ParentID, RubrikID, BookID });
}

TSQLite3Statement *TSyncMetaLiteContext::GetReportFiles(std::int64_t ReportID, std::int32_t BookID)
{
    return bound(ReportFilesQuery, { ReportID, BookID });
}

TSQLite3Statement *TSyncMetaLiteContext::GetBilder(
    std::int64_t ParentID, std::int32_t RubrikID, std::int64_t DatensatzID)
{
    // 10108 is prepared for every version and year, so this never returns nullptr.
    return bound(10108, { ParentID, RubrikID, DatensatzID });
}

platform::rtl::TDateTime TSyncMetaLiteContext::GetEdit(
    const TSQLite3Statement &Query, int FieldIndex)
{
    return Query.ColumnAsStamp(FieldIndex);
}

QString TSyncMetaLiteContext::GetSQL(std::int32_t DataTypeID) const
{
    // Also finds the report-files statement by its negative key, although DataTypes() does not
    // list it.
    const auto it = FQueries.find(DataTypeID);
    return it == FQueries.end() ? QString() : it->second.Statement->CommandText();
}

} // namespace synchronisation
