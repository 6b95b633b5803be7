// The maps that answer a diary run's per-row look-ups: one table's map against a scripted
// table (appended, deleted and replaced rows, case-blind servers), the maps of both contexts
// against their databases asked directly over seeded edits, and whole runs over a backup
// folder with seeded mixes of new, changed, deleted and re-sorted reports and minutes on both
// sides, each compared row by row with the same run asking the databases directly.
#include "DiaryRunComparison.h"

#include "platform/dialogs/DialogService.h"
#include "sync/diary/SyncRunLookup.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/diary/VarnokRecordHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// A table as an ID-ordered map of GUID texts, counting what the map asks.
class ScriptedTable : public ISyncRunTableSource
{
public:
    // The map is ordered by ID, so its last key is the largest ID; an empty table answers 0.
    std::int64_t Last() override { return rows.empty() ? 0 : rows.rbegin()->first; }
    // A missing row answers false and leaves GuID untouched.
    bool GuIDOf(std::int64_t ID, QString &GuID) override
    {
        const auto it = rows.find(ID);
        if (it == rows.end())
            return false;
        GuID = it->second;
        return true;
    }
    // Strictly after the given ID, so passing the last known ID yields only appended rows. Each
    // row goes under parent 1 with ten times its ID as sort: row 7 has sort 70, which makes the
    // expected maxima easy to derive.
    void ReadAfter(std::int64_t After, TSyncRunTable &Table) override
    {
        ++reads;
        for (auto it = rows.upper_bound(After); it != rows.end(); ++it)
            Table.AddRow(it->first, it->second, 1, false, it->first * 10);
    }
    std::map<std::int64_t, QString> rows;
    // Counts ReadAfter calls only; Last and GuIDOf are not counted, so the test can tell a table
    // read from a cheap check.
    int reads = 0;
};

TEST(SyncRunTable, FollowsAppendedDeletedAndReplacedRows)
{
    ScriptedTable table;
    table.rows = { { 1, QStringLiteral("a") }, { 2, QStringLiteral("b") }, { 3, QStringLiteral("a") } };
    TSyncRunTable map;
    map.Refresh(table, false);
    // Two rows share "a": Find answers the smallest ID, IDs lists both in ascending order.
    EXPECT_EQ(map.Find(table, QStringLiteral("a")), 1);
    EXPECT_EQ(map.IDs(QStringLiteral("a")), QList<std::int64_t>({ 1, 3 }));
    EXPECT_EQ(map.Find(table, QStringLiteral("A")), 0) << "SQLite compares byte for byte";

    // The steps share one table and one map and build on each other, so their order matters. An id
    // of 0 means the GUID must not be found.
    struct Step
    {
        const char *what;
        std::function<void()> change;
        const char *guid;
        std::int64_t id;
    };
    const Step steps[] = {
        { "appended row", [&] { table.rows[4] = QStringLiteral("c"); }, "c", 4 },
        { "first of two deleted", [&] { table.rows.erase(1); }, "a", 3 },
        { "last row deleted, its ID given to a new row",
            [&] {
                // The last ID is 4 before and after, so the map can notice this change only by
                // asking for the GUID of row 4 again. Otherwise "d" would not be found.
                table.rows.erase(4);
                table.rows[4] = QStringLiteral("d");
            },
            "d", 4 },
        { "last rows deleted", [&] { table.rows.erase(4); table.rows.erase(3); }, "a", 0 },
        { "deleted row gone", [] {}, "c", 0 },
    };
    for (const Step &step : steps) {
        step.change();
        map.Refresh(table, false);
        EXPECT_EQ(map.Find(table, QString::fromLatin1(step.guid)), step.id) << step.what;
    }
    std::int64_t sort = 0;
    // Only row 2 is left by now, so the largest sort under parent 1 is 2 * 10 = 20.
    ASSERT_TRUE(map.MaxSort(1, sort));
    EXPECT_EQ(sort, 20);

    // Appended rows are read on their own; stale sorts read the table once when asked for.
    const int reads = table.reads;
    // The ID jumps from 2 to 7; the gap must not matter, and one read brings in the new row with
    // its sort of 70.
    table.rows[7] = QStringLiteral("e");
    map.Refresh(table, true);
    EXPECT_EQ(table.reads, reads + 1);
    ASSERT_TRUE(map.MaxSort(1, sort));
    EXPECT_EQ(sort, 70);
    // Staleness stays until a refresh asks for sorts: the refresh with false reads nothing, the
    // one with true reads once and clears the mark.
    map.MarkSortsStale();
    map.Refresh(table, false);
    EXPECT_EQ(table.reads, reads + 1) << "GUID look-ups need no fresh sorts";
    map.Refresh(table, true);
    EXPECT_EQ(table.reads, reads + 2);
    EXPECT_FALSE(map.SortsStale());
}

TEST(SyncRunTable, CaseBlindKeysIgnoreCaseAndTrailingBlanks)
{
    ScriptedTable table;
    table.rows = { { 5, QStringLiteral("{ABC-1}  ") }, { 6, QStringLiteral("abc-1") } };
    TSyncRunTable blind(true);
    blind.Refresh(table, false);
    // Case and the two stored trailing blanks are ignored, but braces still count: "{abc-1}" finds
    // row 5, while "ABC-1" finds row 6.
    EXPECT_EQ(blind.Find(table, QStringLiteral("{abc-1}")), 5);
    EXPECT_EQ(blind.Find(table, QStringLiteral("ABC-1")), 6);
    TSyncRunTable exact(false);
    exact.Refresh(table, false);
    // The exact map compares the stored text with its trailing blanks, so the same GUID without
    // them is not found.
    EXPECT_EQ(exact.Find(table, QStringLiteral("{ABC-1}")), 0);
    EXPECT_EQ(exact.Find(table, QStringLiteral("abc-1")), 6);
}

// ---- the contexts' maps --------------------------------------------------------------------

// Appended, deleted and replaced rows (a new row in the place of the last one) of the host's
// and the app's report table, as a run's records make them; after each edit the maps of both
// contexts answer some GUIDs as the databases asked directly answer them.
TEST(SyncRunLookup, SeededTableEditsAnswerAsTheDatabasesAskedDirectly)
{
    DiaryComparison c;
    TDataInfo *info = varnok::InfoOf(vkRepo);
    TSyncDataContextVK &host = c.dbs.HostContext();
    TSyncLiteContextVK &app = c.dbs.AppContext();
    // One Begin and one End span all 600 steps, so the maps must follow every edit without being
    // started anew in between.
    host.RunLookups().Begin();
    app.RunLookups().Begin();
    // Strings are bound as text and anything else as a 64-bit integer. A null value would arrive
    // as 0, which is why insertApp binds its sort itself.
    const auto execApp = [&](const QString &Sql, const QVariantList &Values = {}) {
        auto statement = app.Prepare(Sql);
        for (int i = 0; i < Values.size(); ++i) {
            if (Values[i].typeId() == QMetaType::QString)
                statement->BindText(i + 1, Values[i].toString());
            else
                statement->BindInt64(i + 1, Values[i].toLongLong());
        }
        statement->StepAndReset();
    };
    // An empty table gives 0, and no row has that rowid here, so a delete or update of the last
    // row then changes nothing.
    const auto appLast = [&] {
        auto statement
            = app.Prepare(QStringLiteral("SELECT IFNULL(MAX(rowid), 0) FROM [berichte]"));
        statement->Step();
        return statement->ColumnAsInt64(0, 0);
    };
    const auto hostLast = [&] {
        return c.dbs.Main().CalcInt64(
            QStringLiteral("SELECT IFNULL(MAX([ID]), 0) FROM [Baubericht]"), 0);
    };
    std::mt19937 random(75);
    const auto pick = [&random](int N) { return int(random() % unsigned(N)); };
    // Callers draw N from 30 values, so the same GUID is often added twice and duplicates are part
    // of the test. N = 7 ends in 000000000007.
    const auto guid = [](int N) {
        return QUuid(
            QStringLiteral("{7d000000-0005-4000-8000-%1}").arg(N, 12, 10, QLatin1Char('0')));
    };
    const TDatabaseInfo &hostTable = *info->LocalDatabase();
    // Both counters take only answers above 0 on both sides, since two zeros would also compare as
    // equal.
    int found = 0;
    int sorted = 0;
    for (int step = 0; step < 600; ++step) {
        const QUuid added = guid(pick(30));
        // Reports under three parents on the app, some without a sort.
        const QVariantList appValues = [&]() -> QVariantList {
            // One GUID in four is stored in the host's form, so the app's look-up has to find both
            // forms. One sort in five is null.
            const qint64 parent = 1 + pick(3);
            return { pick(4) == 0 ? GuIDToString(added) : GuIDToText(added), parent,
                pick(5) == 0 ? QVariant() : QVariant(qint64(pick(50))) };
        }();
        const auto insertApp = [&] {
            auto statement = app.Prepare(QStringLiteral(
                "INSERT INTO [berichte] ([guID], [parentID], [sort]) VALUES (?1, ?2, ?3)"));
            statement->BindText(1, appValues[0].toString());
            statement->BindInt64(2, appValues[1].toLongLong());
            if (appValues[2].isNull())
                statement->BindNull(3);
            else
                statement->BindInt64(3, appValues[2].toLongLong());
            statement->StepAndReset();
        };
        // Draws 0 and 1 append, so the tables grow on balance against the deletes; 7 edits nothing
        // and lets the maps answer again over an unchanged table. Edits at the end of a table (2,
        // 3 and 5) are not reported to the contexts, so the maps must notice them on their own.
        switch (pick(8)) {
        case 0:
        case 1:
            insertApp();
            c.addHostReport(added, pick(50), QStringLiteral("B"), 1);
            break;
        case 2:
            // The last row replaced: the app gives the new row the same rowid.
            execApp(QStringLiteral("DELETE FROM [berichte] WHERE rowid=?1"), { qint64(appLast()) });
            insertApp();
            c.dbs.Main().ExecSQL(
                QStringLiteral("DELETE FROM [Baubericht] WHERE [ID]=:p1"), { qint64(hostLast()) });
            c.addHostReport(added, pick(50), QStringLiteral("B"), 1);
            break;
        case 5:
            // The last row takes another GUID.
            execApp(QStringLiteral("UPDATE [berichte] SET [guID]=?1 WHERE rowid=?2"),
                { GuIDToText(added), qint64(appLast()) });
            // Last ID and sort stay as they were; only asking for the GUID of the last row reveals
            // the change.
            c.dbs.Main().ExecSQL(QStringLiteral("UPDATE [Baubericht] SET [UniqueID]=:p1 WHERE "
                                                "[ID]=:p2"),
                { GuIDToString(added), qint64(hostLast()) });
            break;
        case 6: {
            // A row located for an update gets another sort, as a run's record writes it.
            const qint64 sort = pick(60);
            // At least 1 goes into pick, because an empty table would make it divide by 0. The
            // drawn rowid may belong to a deleted row, and the update then changes nothing.
            execApp(QStringLiteral("UPDATE [berichte] SET [sort]=?1 WHERE rowid=?2"),
                { sort, qint64(1 + pick(int(std::max<qint64>(1, appLast())))) });
            // A changed sort shows neither in the last ID nor in its GUID, so the writer has to
            // report it; without this call MaxSort could answer from the old sorts.
            app.RowsMayChange(QStringLiteral("berichte"));
            c.dbs.Main().ExecSQL(
                QStringLiteral("UPDATE [Baubericht] SET [Reihenfolge]=:p1 WHERE [ID]=:p2"),
                { sort, qint64(1 + pick(int(std::max<qint64>(1, hostLast())))) });
            host.RowsMayChange(hostTable);
            break;
        }
        case 3:
            execApp(QStringLiteral("DELETE FROM [berichte] WHERE rowid=?1"), { qint64(appLast()) });
            c.dbs.Main().ExecSQL(
                QStringLiteral("DELETE FROM [Baubericht] WHERE [ID]=:p1"), { qint64(hostLast()) });
            break;
        case 4: {
            // Drawn apart from the GUID to be added, so it may be anywhere in the table, in
            // several rows or in none. On the app both text forms are deleted.
            const QUuid gone = guid(pick(30));
            execApp(QStringLiteral("DELETE FROM [berichte] WHERE [guID] IN (?1, ?2)"),
                { GuIDToText(gone), GuIDToString(gone) });
            c.dbs.Main().ExecSQL(QStringLiteral("DELETE FROM [Baubericht] WHERE [UniqueID]=:p1"),
                { GuIDToString(gone) });
            // Rows deleted inside the table: the sorts they held are for the owner to report.
            app.RowsMayChange(QStringLiteral("berichte"));
            host.RowsMayChange(hostTable);
            break;
        }
        default:
            break;
        }
        for (int ask = 0; ask < 3; ++ask) {
            const QUuid asked = guid(pick(30));
            const std::int64_t hostMapped = host.GetID(info, asked);
            const std::int64_t appMapped = app.GetID(info, asked);
            // The same calls now go to the databases. The maps are back on before the first
            // ASSERT, because a failing ASSERT leaves the test at once and would otherwise keep
            // them off for the tests that follow.
            SetSyncRunLookupsEnabled(false);
            const std::int64_t hostPlain = host.GetID(info, asked);
            const std::int64_t appPlain = app.GetID(info, asked);
            SetSyncRunLookupsEnabled(true);
            ASSERT_EQ(hostMapped, hostPlain) << "host, step " << step << " ask " << ask;
            ASSERT_EQ(appMapped, appPlain) << "app, step " << step << " ask " << ask;
            found += hostPlain > 0 && appPlain > 0;
        }
        // The largest sorts under each parent, from the maps and from the tables.
        for (qint64 parent = 1; parent <= 3; ++parent) {
            const std::int64_t hostMapped = host.MaxSort(hostTable, parent);
            std::int64_t appMapped = 0;
            ASSERT_TRUE(app.MaxSort(QStringLiteral("berichte"), parent, appMapped));
            SetSyncRunLookupsEnabled(false);
            const std::int64_t hostPlain = host.MaxSort(hostTable, parent);
            SetSyncRunLookupsEnabled(true);
            // The app's answer is checked against a query of the test's own. IFNULL makes a parent
            // without rows, or with null sorts only, count as 0, and the map must answer the same.
            auto plain = app.Prepare(QStringLiteral(
                "SELECT IFNULL(MAX([sort]), 0) FROM [berichte] WHERE [parentID]=?1"));
            plain->BindInt64(1, parent);
            plain->Step();
            ASSERT_EQ(hostMapped, hostPlain) << "host sort, step " << step << " parent " << parent;
            ASSERT_EQ(appMapped, plain->ColumnAsInt64(0, 0))
                << "app sort, step " << step << " parent " << parent;
            sorted += hostPlain > 0 && appMapped > 0;
        }
    }
    // The edits must leave rows to find, or the comparison shows nothing.
    EXPECT_GT(found, 300);
    EXPECT_GT(sorted, 300);
    host.RunLookups().End();
    app.RunLookups().End();
}

// ---- whole runs --------------------------------------------------------------------------

// The maps switched on or off, and the run's information boxes answered.
struct LookupSwitch
{
    explicit LookupSwitch(bool Enabled)
    {
        SetSyncRunLookupsEnabled(Enabled);
        platform::dialogs::SetDialogService(dialogs);
    }
    // Switches the maps on whatever the state was before, so two of these must not be nested.
    ~LookupSwitch()
    {
        platform::dialogs::SetDialogService(nullptr);
        SetSyncRunLookupsEnabled(true);
    }
    // Member initialisers run before the constructor's body, so the service exists when it is
    // handed over. The pointer is kept so that the run can read the recorded calls afterwards.
    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs
        = std::make_shared<platform::dialogs::TScriptedDialogService>();
};

// Seed and Kind are written in hex, N in decimal: seed 3, kind 2, N 1005 give
// {7c000003-0002-4000-8000-000000001005}. Equal arguments give equal GUIDs, so both runs of a seed
// can be compared row by row.
QUuid guidOf(int Seed, int Kind, int N)
{
    return QUuid(QStringLiteral("{%1-%2-4000-8000-%3}")
                     .arg(0x7c000000 + Seed, 8, 16, QLatin1Char('0'))
                     .arg(Kind, 4, 16, QLatin1Char('0'))
                     .arg(N, 12, 10, QLatin1Char('0')));
}

// Day 5 and hour 9 give "2022-03-05 09:00:00". The callers keep the day between 1 and 28.
QString stamp(int Day, int Hour = 8)
{
    return QStringLiteral("2022-03-%1 %2:00:00")
        .arg(Day, 2, 10, QLatin1Char('0'))
        .arg(Hour, 2, 10, QLatin1Char('0'));
}

// One seeded mix: what each side holds before the first run, the edits of both sides between
// the runs, and the rows of both sides after each run (stamps left out: the runs write the
// time they ran).
class Mix
{
public:
    // All random choices come from FRandom, and no draw depends on what a run answered. Two
    // objects with one seed therefore make the same rows and edits with and without maps; a draw
    // that depended on a result would break the comparison.
    Mix(int Seed, bool Maps)
        : FSeed(Seed)
        , FRandom(std::uint32_t(Seed))
        , FMaps(Maps)
    {
    }

    QStringList run()
    {
        // Declared before the databases and so destroyed after them: the setting and the dialog
        // service hold until the comparison is gone.
        const LookupSwitch maps(FMaps);
        DiaryComparison c;
        // The shared fixture's minutes table has the head columns only.
        c.dbs.Main().ExecSQL(QStringLiteral("DROP TABLE [Besprechungsprotokoll]"));
        // SQLite ignores case in table names, so this takes the place of the table just dropped.
        c.dbs.Main().ExecSQL(QStringLiteral(
            "CREATE TABLE [BesprechungsProtokoll] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, "
            "[TagebuchID] INTEGER, [UniqueID] TEXT, [LastChange] DATETIME, [Reihenfolge] INTEGER, "
            "[ProtokollNummer] TEXT, [Datum] DATETIME, [Bauvorhaben] BLOB, [AnwesendBauleitung] "
            "TEXT, [AnwesendBauherr] TEXT, [AnwesendFirmen] TEXT, [WeitereAnwesende] BLOB, "
            "[AbschliessendeNotitz] BLOB, [Verteiler] BLOB, [Bemerkung] TEXT, [Bezeichnung] TEXT, "
            "[Ersteller] TEXT, [Ort] TEXT, [Abgeschlossen] BOOLEAN, [Beginn] DATETIME, [Ende] "
            "DATETIME)"));
        c.dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
        const qint64 book = c.dbs.AddAppBook();
        fill(c, book, 0);
        QStringList out;
        runBook(c, out);
        c.reopenApp();
        edit(c);
        // Numbers start at 1000 here, so they cannot meet those of the first fill, which makes at
        // most 27 rows of a kind. Filling after the edits leaves the new rows unedited.
        fill(c, book, 1000);
        runBook(c, out);
        // Dialog texts join the result, so a box shown in only one of the two runs counts as a
        // difference.
        for (const platform::dialogs::TDialogCall &call : maps.dialogs->Calls())
            out << QStringLiteral("dialog ") + call.text;
        return out;
    }

private:
    // Below must be at least 1. chance(25) is true for the draws 0 to 24 of 100.
    int pick(int Below) { return std::uniform_int_distribution<int>(0, Below - 1)(FRandom); }
    bool chance(int Percent) { return pick(100) < Percent; }

    // The app holds a GUID in its own form, sometimes in the host's.
    QString appForm(const QUuid &GuID) { return chance(25) ? GuIDToString(GuID) : GuIDToText(GuID); }

    void addHostTalk(DiaryComparison &C, const QUuid &GuID, int Sort, int N)
    {
        InsertRow(C.dbs.Main(), QStringLiteral("BesprechungsProtokoll"),
            { { "TagebuchID", 1 }, { "UniqueID", GuIDToString(GuID) },
                { "LastChange", stamp(1 + N % 28) }, { "Reihenfolge", Sort },
                { "ProtokollNummer", QStringLiteral("P %1").arg(N) },
                { "Datum", stamp(1 + N % 28, 0) }, { "Bezeichnung", QStringLiteral("Runde") },
                { "Ersteller", QStringLiteral("Schulze") }, { "Ort", QStringLiteral("Container") },
                { "Abgeschlossen", 0 }, { "Beginn", stamp(1 + N % 28) },
                { "Ende", stamp(1 + N % 28, 10) } });
        FTalks << GuID;
    }
    void addAppTalk(DiaryComparison &C, qint64 Book, const QUuid &GuID, int Sort, int N)
    {
        // For minutes held by both sides the stamps differ on purpose. In the first fill the app's
        // are a day later: N = 3 gives day 4 on the host and 5 here. In the second the host's are
        // later: N = 1005 gives day 26 there and 8 here.
        AddAppRow(C.dbs, QStringLiteral("talk2017"),
            { { "guID", appForm(GuID) }, { "myChanged", stamp(2 + N % 27) },
                { "myChangedNum", stamp(2 + N % 27) }, { "sort", Sort }, { "parentID", Book },
                { "nummer", QStringLiteral("A %1").arg(N) }, { "datum", stamp(2 + N % 27, 0) },
                { "ersteller", QStringLiteral("Wagner") }, { "ort", QStringLiteral("Halle") },
                { "closed", 0 }, { "bezeichnung", QStringLiteral("Abnahme") },
                { "von", stamp(2 + N % 27) }, { "bis", stamp(2 + N % 27, 9) } });
        FTalks << GuID;
    }
    void addAppReport(DiaryComparison &C, qint64 Book, const QUuid &GuID, int Sort, int N)
    {
        AddAppRow(C.dbs, QStringLiteral("berichte"),
            { { "guID", appForm(GuID) }, { "parentID", Book }, { "myChanged", stamp(2 + N % 27) },
                { "myChangedErf", stamp(2 + N % 27) }, { "myChangedNum", stamp(2 + N % 27) },
                { "sort", Sort }, { "nummer", QStringLiteral("N %1").arg(N) },
                { "datum", stamp(2 + N % 27, 0) }, { "ersteller", QStringLiteral("Wagner") },
                { "closed", 0 } });
        FReports << GuID;
    }

    // New reports and minutes on both sides, some of them on both with other contents.
    void fill(DiaryComparison &C, qint64 Book, int First)
    {
        const int host = 8 + pick(20);
        const int app = 8 + pick(20);
        for (int i = 0; i < host; ++i) {
            const QUuid guid = guidOf(FSeed, 1, First + i);
            C.addHostReport(guid, pick(40), QStringLiteral("B %1").arg(First + i), 1 + pick(28));
            // A report put on both sides enters the list twice, once here and once in
            // addAppReport, so edit may change it twice.
            FReports << guid;
            if (chance(15))
                addAppReport(C, Book, guid, 1 + pick(40), First + i);
        }
        for (int i = 0; i < app; ++i)
            addAppReport(C, Book, guidOf(FSeed, 2, First + i), 1 + pick(40), First + i);
        for (int i = 0, n = 2 + pick(6); i < n; ++i) {
            const QUuid guid = guidOf(FSeed, 3, First + i);
            addHostTalk(C, guid, pick(10), First + i);
            if (chance(20))
                addAppTalk(C, Book, guid, 1 + pick(10), First + i);
        }
        for (int i = 0, n = 2 + pick(6); i < n; ++i)
            addAppTalk(C, Book, guidOf(FSeed, 4, First + i), 1 + pick(10), First + i);
    }

    static void appDelete(DiaryComparison &C, const char *Table, const QUuid &GuID)
    {
        // The app's rows hold a GUID in either form, so both are bound. The table name is put into
        // the text because SQL cannot bind names.
        auto statement = C.dbs.AppContext().Prepare(
            QStringLiteral("DELETE FROM [%1] WHERE [guID] IN (?1, ?2)").arg(QLatin1String(Table)));
        statement->BindText(1, GuIDToText(GuID));
        statement->BindText(2, GuIDToString(GuID));
        statement->StepAndReset();
    }

    // Changed, re-sorted and deleted rows of both sides, a day after the first run.
    void edit(DiaryComparison &C)
    {
        for (const QUuid &guid : FReports) {
            // Draws 6 to 9 leave the report as it is, so unchanged rows stay among the edited
            // ones.
            const int what = pick(10);
            if (what == 0)
                C.hostEdit(guid, QStringLiteral("Ersteller"), QStringLiteral("Meier"));
            else if (what == 1)
                C.appEdit(guid, QStringLiteral("ersteller"), QStringLiteral("Lang"));
            else if (what == 2)
                C.hostEdit(guid, QStringLiteral("Reihenfolge"), QString::number(pick(60)));
            else if (what == 3)
                C.appEdit(guid, QStringLiteral("sort"), QString::number(1 + pick(60)));
            else if (what == 4)
                appDelete(C, "berichte", guid);
            else if (what == 5) {
                // Both sides get another number, "H" and "A", so the run has to settle the two.
                C.hostEdit(guid, QStringLiteral("BerichtNummer"), QStringLiteral("H"));
                C.appEdit(guid, QStringLiteral("nummer"), QStringLiteral("A"), 2);
            }
        }
        for (const QUuid &guid : FTalks) {
            // 0 re-sorts on the host, 1 deletes on the app, 2 to 5 change nothing. The new host
            // stamp is one day ahead of now, which puts it after the times written by the first
            // run. A GUID the table does not hold matches no row.
            const int what = pick(6);
            if (what == 0)
                C.dbs.Main().ExecSQL(QStringLiteral("UPDATE [BesprechungsProtokoll] SET "
                                                    "[Reihenfolge]=:p1, [LastChange]=:p2 WHERE "
                                                    "[UniqueID]=:p3"),
                    { pick(30), db::VarFromDateTime(TrimMilliseconds(platform::rtl::Now()) + 1),
                        GuIDToString(guid) });
            else if (what == 1)
                appDelete(C, "talk2017", guid);
        }
    }

    void runBook(DiaryComparison &C, QStringList &Out)
    {
        C.load();
        TSyncTreeData *book = C.bookRow(QStringLiteral("Haus 1"));
        // A missing book leaves just one line, and would do so with and without maps; the size
        // check in the test keeps two such runs from passing as equal.
        if (!book) {
            Out << QStringLiteral("no book");
            return;
        }
        C.autoSelect(book);
        C.progress.Clear();
        QStringList events;
        for (const int state : C.run())
            events << QString::number(state);
        // The states become one line in the order they came, so an extra, absent or swapped state
        // shows as a difference.
        Out << QStringLiteral("events ") + events.join(QLatin1Char(','));
        Out << C.report().filter(QStringLiteral("Fehler"));
        // The first column is a fixed label by which the test filters the lines. IDs are part of
        // each row, so a run with maps must also create and reuse rows in the same order, not just
        // end with the same contents.
        Out << C.dbs.MainRows(QStringLiteral(
            "SELECT 'host report', [ID], [UniqueID], [TagebuchID], [Reihenfolge], [BerichtNummer], "
            "[Ersteller] FROM [Baubericht] ORDER BY [ID]"));
        Out << C.dbs.MainRows(QStringLiteral(
            "SELECT 'host minutes', [ID], [UniqueID], [TagebuchID], [Reihenfolge], "
            "[ProtokollNummer], [Ersteller] FROM [BesprechungsProtokoll] ORDER BY [ID]"));
        Out << C.appRows(QStringLiteral("SELECT 'app report', rowid, [guID], [parentID], [sort], "
                                        "[nummer], [ersteller] FROM [berichte] ORDER BY rowid"));
        Out << C.appRows(QStringLiteral("SELECT 'app minutes', rowid, [guID], [parentID], [sort], "
                                        "[nummer], [ersteller] FROM [talk2017] ORDER BY rowid"));
        C.reopenApp();
    }

    int FSeed;
    std::mt19937 FRandom;
    bool FMaps;
    QList<QUuid> FReports;
    QList<QUuid> FTalks;
};

TEST(SyncRunLookup, SeededMixesEndAsTheRunsWithoutMapsEnd)
{
    for (int seed = 1; seed <= 8; ++seed) {
        const QStringList plain = Mix(seed, false).run();
        const QStringList mapped = Mix(seed, true).run();
        // Guards against empty runs that would agree without having compared anything.
        ASSERT_GT(plain.size(), 40) << "seed " << seed;
        EXPECT_TRUE(plain.filter(QStringLiteral("host report")).size() > 20) << "seed " << seed;
        if (mapped == plain)
            continue;
        // Goes to the longer list's end; value answers an empty string past the end of the shorter
        // one, so an absent line is reported as a difference. Only the first one is shown, since
        // later lines often differ as a result of it.
        for (qsizetype i = 0; i < std::max(plain.size(), mapped.size()); ++i)
            if (plain.value(i) != mapped.value(i)) {
                ADD_FAILURE() << "seed " << seed << " line " << i << ": without maps '"
                              << plain.value(i).toStdString() << "', with maps '"
                              << mapped.value(i).toStdString() << "'";
                break;
            }
    }
}

} // namespace
