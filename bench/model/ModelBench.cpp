// Loading one list of 5,000 rows with 20,000 values the way its list page does (the row query
// and the value query, layouts, row objects in a tree, values handed to the rows), beside a
// plain read of the same two queries: once through the database layer, reading every column,
// and once on plain sqlite3 statements.
#include "db/DatabaseHandler.h"
#include "checklists/model/CheckListNode.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/RowStore.h"
#include "checklists/texts/Language.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

using namespace checklists;

namespace {

// Builds a temporary checklist database once and then times three ways of reading the same list
// from it. All three call fixture() before their loop, which fills the database outside the timed
// part and sets the global DataPath and ChecklistDatabase that the plain reads rely on. The page
// load goes through TRowStore into a tree, while the two plain reads run the same row and value
// queries and only add up text lengths. That makes the plain reads a base to set the page load
// against. main() finalises the database before the static fixture and its temporary folder go
// away.
constexpr int Categories = 100;
// Has to divide evenly by Categories, because the fixture creates Entries / Categories = 49
// entries for each category and a remainder would be dropped.
constexpr int Entries = 4900;
constexpr int ValuesPerEntry = 4;
// The number of entries that get a second option value, which brings the total up to 20,000.
constexpr int ExtraOptions = 400;

// The ValIDs ending in 2 to 5 are the ValueIDs of the value rows inserted below, with the same
// type numbers, and the one ending in 1 appears in the Bool column of ticked entries. Changing an
// ID or type here means changing it there too. The umlaut is written as a JSON escape, so the text
// stays plain ASCII and fromLatin1 can read it.
const char *const LayoutMeta
    = "{\"Columns\":["
      "{\"ValID\":\"00000000-0000-0000-0000-000000000000\",\"Type\":1,\"Unit\":3,\"Size\":6,"
      "\"Group\":0,\"Title\":\"Nr\",\"Align\":3},"
      "{\"ValID\":\"00000000-0000-0000-0000-000000000000\",\"Type\":5,\"Unit\":3,\"Size\":60,"
      "\"Group\":0,\"Title\":\"Kriterium\",\"Align\":1},"
      "{\"ValID\":\"0b000000-0000-4000-8000-000000000001\",\"Type\":7,\"Unit\":3,\"Size\":12,"
      "\"Group\":0,\"Title\":\"Ja\",\"Align\":3},"
      "{\"ValID\":\"0b000000-0000-4000-8000-000000000002\",\"Type\":6,\"Unit\":3,\"Size\":20,"
      "\"Group\":0,\"Title\":\"Quelle\",\"Align\":1},"
      "{\"ValID\":\"0b000000-0000-4000-8000-000000000003\",\"Type\":8,\"Unit\":1,\"Size\":0,"
      "\"Group\":0,\"Title\":\"Ma\\u00DFnahme\",\"Align\":1},"
      "{\"ValID\":\"0b000000-0000-4000-8000-000000000004\",\"Type\":9,\"Unit\":3,\"Size\":20,"
      "\"Group\":0,\"Title\":\"Datum\",\"Align\":3},"
      "{\"ValID\":\"0b000000-0000-4000-8000-000000000005\",\"Type\":4,\"Unit\":3,\"Size\":25,"
      "\"Group\":0,\"Title\":\"Bewertung\",\"Align\":1}]}";

// A checklist database with one list design of 5,000 rows and 20,000 values, made once.
struct Fixture
{
    QTemporaryDir dir;
    int64_t listID = 0;

    Fixture()
    {
        SetLanguages(LanguageGerman, LanguageGerman);
        // Both paths are set, and the data folder created, before OpenDatabase() runs.
        // BM_PlainReadSqlite() later finds the database file through the same DataPath.
        ProgramPath = dir.filePath(QStringLiteral("Program")) + QLatin1Char('/');
        DataPath = dir.filePath(QStringLiteral("Daten"));
        QDir().mkpath(DataPath);
        OpenDatabase();
        db::TDatabaseHandler &h = *ChecklistDatabase;
        listID = h.ExecSQL(QStringLiteral("INSERT INTO [Strukture] ([Type], [Text], [ParentID]) "
                                          "VALUES (2, 'Bench', -1)"),
            db::erInsertedID);
        const QVariant list = QVariant(qlonglong(listID));
        // One transaction covers the 25,001 inserts that follow (a layout, 5,000 rows, 20,000
        // values). Without it SQLite would commit each insert on its own, which is far slower.
        h.BeginTransaction();
        const int64_t layout = h.ExecSQL(
            QStringLiteral("INSERT INTO [Checklists] ([ListID], [FillID], [Type], [Text], [Meta], "
                           "[CopyState], [ParentID]) VALUES (:p1, 0, 1, 'Standard', :p2, 0, 0)"),
            { list, QString::fromLatin1(LayoutMeta) }, db::erInsertedID);
        // Serves categories and entries alike, so both parameter lists must keep the order :p1 to
        // :p10. Categories pass 0 as parent and layout; entries pass the IDs returned by the
        // earlier inserts.
        const QString row = QStringLiteral(
            "INSERT INTO [Checklists] ([ListID], [FillID], [Type], [Text], [Base], [Note], "
            "[Bool], [Meta], [ParentID], [LayoutID], [Sort], [CopyState], [Created], "
            "[ChangedItem], [ChangedData], [ChangedSort]) VALUES (:p1, 0, :p2, :p3, :p4, :p5, "
            ":p6, :p7, :p8, :p9, :p10, 0, '2024-01-01 10:00:00.000', "
            "'2024-01-01 10:00:00.000', '2024-01-01 10:00:00.000', '2024-01-01 10:00:00.000')");
        const QString value = QStringLiteral(
            "INSERT INTO [Values] ([ItemID], [ListID], [FillID], [ValueID], [Type], [Data], "
            "[Sort], [CopyState]) VALUES (:p1, :p2, 0, :p3, :p4, :p5, :p6, 0)");
        int64_t category = 0;
        int entry = 0;
        int options = 0;
        const int perCategory = Entries / Categories;
        for (int c = 0; c < Categories; ++c) {
            // Inserted ahead of its entries because they need the new ID as their ParentID.
            category = h.ExecSQL(row,
                { list, int(citCategory), QStringLiteral("Rubrik %1").arg(c), QString(), QString(),
                    QVariant(), QVariant(), qlonglong(0), qlonglong(0), c },
                db::erInsertedID);
            // e restarts in each category and becomes the sort position, while entry counts on
            // over the whole list. Category 2 with e = 3 gives entry 2 * 49 + 3 = 101, stored with
            // Sort 3.
            for (int e = 0; e < perCategory; ++e, ++entry) {
                // Odd entries are ticked. For even ones the empty string is turned into an empty
                // QVariant in the insert below, so no empty text is passed for Bool.
                const QString ticked = entry % 2
                    ? QStringLiteral("[\"0b000000-0000-4000-8000-000000000001\"]")
                    : QString();
                // Every fifth entry, 980 in all, carries a small JSON text, so a load meets rows
                // with and without Meta.
                const QVariant meta
                    = entry % 5 ? QVariant() : QVariant(QStringLiteral("{\"Intent\":1}"));
                const int64_t id = h.ExecSQL(row,
                    { list, int(citEntry),
                        QStringLiteral("Pr\u00FCfpunkt %1 mit etwas Text").arg(entry),
                        QStringLiteral("DIN %1").arg(entry), QStringLiteral("Notiz %1").arg(entry),
                        ticked.isEmpty() ? QVariant() : QVariant(ticked), meta, qlonglong(category),
                        qlonglong(layout), e },
                    db::erInsertedID);
                const QVariant item = QVariant(qlonglong(id));
                h.ExecSQL(value,
                    { item, list, QStringLiteral("0b000000-0000-4000-8000-000000000002"), 6,
                        QStringLiteral("Quelle %1").arg(entry), 0 });
                h.ExecSQL(value,
                    { item, list, QStringLiteral("0b000000-0000-4000-8000-000000000003"), 8,
                        QStringLiteral("Ma\u00DFnahme %1").arg(entry), 0 });
                h.ExecSQL(value,
                    { item, list, QStringLiteral("0b000000-0000-4000-8000-000000000004"), 9,
                        QStringLiteral("2024-06-03 08:00:00.000Z"), 0 });
                // Entries 0 to 399 get two options and raise the counter by one each; from entry
                // 400 on the counter stands at 400, so each gets one and adds nothing.
                const int count = options < ExtraOptions ? 2 : 1;
                for (int o = 0; o < count; ++o)
                    h.ExecSQL(value,
                        { item, list, QStringLiteral("0b000000-0000-4000-8000-000000000005"), 4,
                            QStringLiteral("Option %1").arg(o), o });
                options += count - 1;
            }
        }
        // The separate connection in BM_PlainReadSqlite() can see only committed rows.
        h.CommitTransaction();
        // Checks the sum at compile time: 4,900 * 3 single values + 4,900 first options + 400
        // second ones = 20,000. Changing a constant without the others stops the build.
        static_assert(Entries * (ValuesPerEntry - 1) + Entries + ExtraOptions == 20000);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Each round starts from new list infos and an empty tree, so no round profits from rows loaded
// before. Freeing the two is kept out of the measured time.
void BM_ListPageLoad(benchmark::State &state)
{
    Fixture &f = fixture();
    int rows = 0;
    for (auto _ : state) {
        auto infos = std::make_unique<TListInfos>();
        infos->ListID = f.listID;
        auto tree = std::make_unique<TTreeList>();
        TRowStore store(*tree, *infos);
        store.Load();
        // Read while the tree still exists; it counts only the rows directly below the root, not
        // all rows of the list.
        rows = tree->Root()->Count();
        state.PauseTiming();
        tree.reset();
        infos.reset();
        state.ResumeTiming();
    }
    state.counters["top rows"] = rows;
}

void BM_PlainReadDatabaseLayer(benchmark::State &state)
{
    Fixture &f = fixture();
    db::TDatabaseHandler &h = *ChecklistDatabase;
    // The list ID and 0, the FillID that the fixture gave every row and value.
    const QVariantList params { QVariant(qlonglong(f.listID)), QVariant(qlonglong(0)) };
    for (auto _ : state) {
        int64_t sum = 0;
        db::TDatabaseQuery *q = h.OpenSQL(ChecklistRowQuery(csItem), params);
        for (; !q->Eof(); q->Next()) {
            // Fetches every column as text, and the summed lengths go to DoNotOptimize() so that
            // the reads have a result that is used.
            for (int c = 0; c < q->FieldCount(); ++c)
                sum += q->FieldAsString(c, QString()).size();
        }
        q->Close();
        q = h.OpenSQL(ChecklistValueQuery(csItem), params);
        for (; !q->Eof(); q->Next()) {
            for (int c = 0; c < q->FieldCount(); ++c)
                sum += q->FieldAsString(c, QString()).size();
        }
        q->Close();
        benchmark::DoNotOptimize(sum);
    }
}

void BM_PlainReadSqlite(benchmark::State &state)
{
    Fixture &f = fixture();
    sqlite3 *db = nullptr;
    // A second, read-only connection, opened and closed outside the loop. Preparing the statements
    // stays inside it, as part of each read.
    sqlite3_open_v2(QDir(DataPath).filePath(QStringLiteral("Data.db3")).toUtf8().constData(), &db,
        SQLITE_OPEN_READONLY, nullptr);
    const auto readAll = [&](const QString &sql, int64_t &sum) {
        QString text = sql;
        // Numbered parameters pin each value to a fixed index for the bind calls below. With
        // names, the index would follow the order in which they first appear in the query.
        text.replace(QStringLiteral(":p1"), QStringLiteral("?1"))
            .replace(QStringLiteral(":p2"), QStringLiteral("?2"));
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, text.toUtf8().constData(), -1, &stmt, nullptr);
        sqlite3_bind_int64(stmt, 1, f.listID);
        sqlite3_bind_int64(stmt, 2, 0);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                // Null for an SQL NULL, which then counts as length 0. The pointer holds only
                // until the next step, so the text is copied into a QString at once. The byte
                // count is halved because UTF-16 units take two bytes: "DIN 7" has 10 bytes and
                // gives 5.
                const auto *chars = sqlite3_column_text16(stmt, c);
                sum += chars ? QString(reinterpret_cast<const QChar *>(chars),
                           sqlite3_column_bytes16(stmt, c) / 2)
                                   .size()
                             : 0;
            }
        }
        // Needed on every pass, also because sqlite3_close() refuses to close a connection that
        // still has open statements.
        sqlite3_finalize(stmt);
    };
    for (auto _ : state) {
        int64_t sum = 0;
        readAll(ChecklistRowQuery(csItem), sum);
        readAll(ChecklistValueQuery(csItem), sum);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_close(db);
}

BENCHMARK(BM_ListPageLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadDatabaseLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadSqlite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QApplication, which picks its platform plugin while it is
    // constructed. With this one the benchmark needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Called here rather than left to program exit, since the static fixture removes the folder
    // with the database file once main() has returned.
    FinalizeChecklistDatabase();
    return 0;
}
