// The app side of the diary: the device meta tree of one book of an app database of version
// 29 with 10,000 daily reports, each with three rubric rows (weather, daily output, large
// equipment), a client contact and two pictures (one of the weather rubric, one of its row),
// built by the app storage's LoadMetaRoot on an open copy, beside a plain program that
// prepares the same statements once on its own SQLite connection, binds them per parent in
// the same order and reads every column of every row. And the cascade delete of 2,000 of
// those reports on a version-30 copy (one transaction each) beside the same DELETE statements
// run directly, one transaction per report. The tables carry an index on their parent column.

#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncMetaLiteContext.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/diary/SyncSQLiteTaskHandler.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"
#include "tests/sync/diary/VarnokAppDatabases.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// With a contact, three rubric rows and two pictures for each report, this comes to 70,000 rows in
// a book.
constexpr int Reports = 10000;
// Must stay at or below Reports, as the query that picks the reports would otherwise return fewer
// than this.
constexpr int DeletedReports = 2000;

// Holds one prepared INSERT and runs it many times: bind with the chained calls, then call run.
// The statement belongs to this object, so it has to be destroyed before its connection is closed.
class Inserter
{
public:
    Inserter(sqlite3 *Db, const char *Sql)
        : FDb(Db)
    {
        sqlite3_prepare_v2(FDb, Sql, -1, &FStmt, nullptr);
    }
    ~Inserter() { sqlite3_finalize(FStmt); }
    // The UTF-8 bytes are a local that is gone when the call returns, so SQLITE_TRANSIENT is
    // needed to make SQLite take its own copy before the step.
    Inserter &text(int I, const QString &Value)
    {
        const QByteArray bytes = Value.toUtf8();
        sqlite3_bind_text(FStmt, I, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Inserter &number(int I, qint64 Value)
    {
        sqlite3_bind_int64(FStmt, I, Value);
        return *this;
    }
    // The reset makes the statement ready for the next row but keeps the bound values. A parameter
    // that is not bound again would carry over from the row before.
    void run()
    {
        sqlite3_step(FStmt);
        sqlite3_reset(FStmt);
    }

private:
    sqlite3 *FDb;
    sqlite3_stmt *FStmt = nullptr;
};

QString guid()
{
    return GuIDToText(NewGuID());
}

// Stored as text and used for both change stamps of every row, through the parameter ?3 that
// appears twice in each INSERT.
const QString Stamp = QStringLiteral("2021-06-07 08:09:10");

// An app database of a version with one book of Reports reports.
struct AppBook
{
    // Builds the whole database before any clock runs. The tables and the book are created through
    // the test helper, its connection is closed, and the rows are written through a plain SQLite
    // connection that is closed in turn before the storage is made for the same path.
    explicit AppBook(int Version)
        : year(2022)
    {
        RegisterVarnokDataInfos();
        // The path is static and so shared: a second AppBook points it at its own directory.
        TAppContext::TempPath = temp.path();
        CreateAppDatabase(dbs, Version);
        const qint64 book = dbs.AddAppBook();
        // The helper's connection is given up here, before the plain one opens the same file for
        // writing.
        dbs.AppContext().FDatabase->Close();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(dbs.AppPath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // Without this, each of the 70,000 inserts would be a transaction of its own and the fill
        // would take far longer.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        {
            // The block ends before the connection is closed, which finalizes the six statements
            // first; sqlite3_close refuses to close a connection that still has open ones.
            Inserter persons(db, "INSERT INTO kontakte (rowid, guID, myChanged, pcChanged, type, firma) "
                                 "VALUES (?1, ?2, ?3, ?3, 2, 'Bauherr AG')");
            // Parameter ?1 fills four columns, so report 7 has rowid 7, client contact 7, sort 7
            // and number 7. The raw deletes rely on the contact and the report sharing one id.
            Inserter reports(db, "INSERT INTO berichte (rowid, guID, parentID, bauherr, myChanged, "
                                 "pcChanged, sort, nummer, datum, von, bis, closed) VALUES (?1, ?2, ?4, "
                                 "?1, ?3, ?3, ?1, ?1, '2021-01-01', '07:00', '16:00', 0)");
            // The rowid is set to the report's number so that a picture can name this row in
            // dataID. The two rubrics after it need no known rowid and let SQLite assign one.
            Inserter weather(db, "INSERT INTO witterung (rowid, guID, parentID, myChanged, pcChanged, "
                                 "sort, zeit) VALUES (?1, ?2, ?1, ?3, ?3, 0, '2021-01-01 07:45:00')");
            Inserter output(db, "INSERT INTO tagesleistung (guID, parentID, myChanged, pcChanged, "
                                "sort, baumassnahme) VALUES (?2, ?1, ?3, ?3, 0, 'Mauern')");
            Inserter equipment(db, "INSERT INTO grossgeraete (guID, parentID, myChanged, pcChanged, "
                                   "sort, einsatz) VALUES (?2, ?1, ?3, ?3, 0, 'Kran')");
            Inserter pictures(db, "INSERT INTO bilder (guID, parentID, rubrikID, dataID, myChanged, "
                                  "pcChanged, sort, name, pfad) VALUES (?2, ?1, 1, ?4, ?3, ?3, 0, 'Bild', ?5)");
            // Counting starts at 1 because a dataID of 0 stands for the rubric as a whole and must
            // not also be the id of a row.
            for (int r = 1; r <= Reports; ++r) {
                persons.number(1, r).text(2, guid()).text(3, Stamp).run();
                reports.number(1, r).text(2, guid()).text(3, Stamp).number(4, book).run();
                weather.number(1, r).text(2, guid()).text(3, Stamp).run();
                output.number(1, r).text(2, guid()).text(3, Stamp).run();
                equipment.number(1, r).text(2, guid()).text(3, Stamp).run();
                // For report 7 this adds r7a.jpg to the weather rubric itself, with dataID 0, and
                // the next statement adds r7b.jpg to weather row 7.
                pictures.number(1, r).text(2, guid()).text(3, Stamp).number(4, 0)
                    .text(5, QStringLiteral("r%1a.jpg").arg(r)).run();
                pictures.number(1, r).text(2, guid()).text(3, Stamp).number(4, r)
                    .text(5, QStringLiteral("r%1b.jpg").arg(r)).run();
            }
        }
        // The parent lookups of every table, as the app keeps them.
        for (const char *index :
            { "CREATE INDEX ix_berichte ON berichte (parentID)",
                "CREATE INDEX ix_bilder ON bilder (parentID, rubrikID)",
                "CREATE INDEX ix_witterung ON witterung (parentID)",
                "CREATE INDEX ix_begehung ON begehung (parentID)",
                "CREATE INDEX ix_anwesende ON anwesende (parentID)",
                "CREATE INDEX ix_tagesleistung ON tagesleistung (parentID)",
                "CREATE INDEX ix_bautenstand ON bautenstand (parentID)",
                "CREATE INDEX ix_abnahmen ON abnahmen (parentID)",
                "CREATE INDEX ix_abweichungen ON abweichungen (parentID)",
                "CREATE INDEX ix_maengel ON maengel (parentID)",
                "CREATE INDEX ix_weisungen ON weisungen (parentID)",
                "CREATE INDEX ix_plaene ON plaene (parentID)",
                "CREATE INDEX ix_baustoffe ON baustoffe (parentID)",
                "CREATE INDEX ix_grossgeraete ON grossgeraete (parentID)",
                "CREATE INDEX ix_sonstiges ON sonstiges (parentID)",
                "CREATE INDEX ix_projektbeteiligte ON projektbeteiligte (parentID)",
                "CREATE INDEX ix_extfiles ON extfiles (parentID)",
                "CREATE INDEX ix_kontakte ON kontakte (parentID)" })
            sqlite3_exec(db, index, nullptr, nullptr, nullptr);
        // The indexes were created after the rows and inside the same transaction, so each is
        // built once over the full table instead of being updated with every insert.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        storage = std::make_unique<TSyncSQLiteStorageVK>(
            std::make_unique<TSyncHddIOHandler>(dbs.AppPath(), QStringLiteral("Backup")),
            syncBackup, false);
    }
    // The storage's context on the given file, as a run has it open.
    TSyncLiteContextVK &open(const QString &Path)
    {
        // The context belongs to the storage and is reused, so a database left open by an earlier
        // call is closed before the next path is opened. Initialise comes last, when the file is
        // open and its path is set.
        TSyncLiteContextVK &context = *storage->LiteContext();
        if (context.FDatabase->IsOpen())
            context.FDatabase->Close();
        context.FDatabase->Open(Path);
        context.FDatabasePath = Path;
        context.Initialise();
        return context;
    }

    // Members are destroyed from the bottom up: the storage goes first, then the databases, and
    // the temporary directory, which removes its files, only after both.
    YearScope year;
    QTemporaryDir temp;
    VarnokTestDatabases dbs;
    std::unique_ptr<TSyncSQLiteStorageVK> storage;
};

// Built on the first call and then shared by the two reading benchmarks. Neither changes its rows,
// so they see the same data in either order.
AppBook &metaBook()
{
    static AppBook b(29);
    return b;
}

// Opening the database is done once, ahead of the loop, and is not timed. Each round builds a
// complete tree under a new root and also frees it, since the root goes out of scope inside the
// loop.
void BM_AppMetaTree(benchmark::State &State)
{
    AppBook &b = metaBook();
    b.open(b.dbs.AppPath());
    for (auto _ : State) {
        std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(b.storage.get()));
        b.storage->LoadMetaRoot(root.get());
        benchmark::DoNotOptimize(root.get());
    }
}

// The loader's statements run directly: the book list, each book's reports, each report's
// person, the statement of every rubric type and the pictures of each rubric group and of each
// row, in the order the tree reads them; every column of every row read.
__attribute__((noinline)) std::int64_t rawSelects(
    const QString &Path, const std::vector<std::pair<std::int32_t, QString>> &Sql)
{
    // The connection is opened, the statements are prepared and everything is closed again within
    // the timed call, so these costs are part of each round.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(Path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Keeps every statement for the clean-up at the end. The pointers below are second names for
    // some of them and own nothing.
    std::vector<std::pair<std::int32_t, sqlite3_stmt *>> statements;
    sqlite3_stmt *books = nullptr;
    sqlite3_stmt *reports = nullptr;
    sqlite3_stmt *person = nullptr;
    sqlite3_stmt *pictures = nullptr;
    // The position in this list decides the rubric number, the first being 1, so the input must
    // deliver the rubric types in the order of those numbers.
    std::vector<sqlite3_stmt *> rubrics;
    for (const auto &[type, text] : Sql) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, text.toUtf8().constData(), -1, &s, nullptr);
        statements.push_back({ type, s });
        if (type == vkBook)
            books = s;
        else if (type == vkRepo)
            reports = s;
        else if (type == vkRepoHerr)
            person = s;
        else if (type == vkBild)
            pictures = s;
        else if (type >= vkWitterung && type <= vkSonstige)
            rubrics.push_back(s);
    }
    std::int64_t sum = 0;
    // Text is turned into a QString and its length is added, while other values are added as
    // integers, with NULL counting as 0. The sum makes each read count towards a result that the
    // caller keeps.
    const auto readRow = [&sum](sqlite3_stmt *s) {
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            if (sqlite3_column_type(s, c) == SQLITE_TEXT)
                sum += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)),
                    sqlite3_column_bytes(s, c)).size();
            else
                sum += sqlite3_column_int64(s, c);
        }
    };
    // Reads the pictures of one rubric group when row is 0, or of one rubric row otherwise. The
    // reset comes first because SQLite does not accept new bindings on a statement that is still
    // part-way through its rows.
    const auto picturesOf = [&](std::int64_t parent, int rubric, std::int64_t row) {
        sqlite3_reset(pictures);
        sqlite3_bind_int64(pictures, 1, parent);
        sqlite3_bind_int64(pictures, 2, rubric);
        sqlite3_bind_int64(pictures, 3, row);
        while (sqlite3_step(pictures) == SQLITE_ROW)
            readRow(pictures);
    };
    sqlite3_reset(books);
    while (sqlite3_step(books) == SQLITE_ROW) {
        readRow(books);
        sqlite3_reset(reports);
        // The reports are selected by column 1 of the book row, whereas for reports and rubric
        // rows column 0 is the key passed down.
        sqlite3_bind_int64(reports, 1, sqlite3_column_int64(books, 1));
        while (sqlite3_step(reports) == SQLITE_ROW) {
            readRow(reports);
            const std::int64_t report = sqlite3_column_int64(reports, 0);
            sqlite3_reset(person);
            // Column 10 of the report row is the key of its contact, so the report must still be
            // on its current row when this is read.
            sqlite3_bind_int64(person, 1, sqlite3_column_int64(reports, 10));
            while (sqlite3_step(person) == SQLITE_ROW)
                readRow(person);
            // The number goes up for every rubric statement, with or without rows. For report 7
            // the weather statement is rubric 1: its row 7 leads to the query (7, 1, 7), which
            // finds r7b.jpg, and the group query (7, 1, 0) then finds r7a.jpg.
            int rubric = 1;
            for (sqlite3_stmt *s : rubrics) {
                sqlite3_reset(s);
                sqlite3_bind_int64(s, 1, report);
                while (sqlite3_step(s) == SQLITE_ROW) {
                    readRow(s);
                    picturesOf(report, rubric, sqlite3_column_int64(s, 0));
                }
                picturesOf(report, rubric, 0);
                ++rubric;
            }
            // The report's own pictures group (rubric 14) and the participants' rubric.
            picturesOf(report, 14, 0);
            picturesOf(report, 15, 0);
        }
    }
    // Goes through the full list, so statements that matched none of the types above are finalized
    // too, as the close that follows requires.
    for (auto &[type, s] : statements)
        sqlite3_finalize(s);
    sqlite3_close(db);
    return sum;
}

// The SQL text is taken from the loader itself, type by type and in its own order, so the plain
// program follows a change of the loader's statements without being edited. This happens before
// the loop and is not timed.
void BM_AppRawSelects(benchmark::State &State)
{
    AppBook &b = metaBook();
    std::vector<std::pair<std::int32_t, QString>> sql;
    {
        TSyncMetaLiteContext loader(&b.open(b.dbs.AppPath()));
        for (std::int32_t type : loader.DataTypes())
            sql.push_back({ type, loader.GetSQL(type) });
    }
    for (auto _ : State)
        benchmark::DoNotOptimize(rawSelects(b.dbs.AppPath(), sql));
}

// A separate database of the newer version, shared by the two delete benchmarks. Both work on
// copies, so this file keeps all its reports.
AppBook &deleteBook()
{
    static AppBook b(30);
    return b;
}

// Returns the first Count reports by rowid with their GUIDs. The fixed order gives both delete
// benchmarks the same reports, 1 to 2,000. The function uses a connection of its own, which ends
// with the call.
std::vector<std::pair<std::int64_t, QUuid>> reportsOf(const QString &Path, int Count)
{
    TSQLite3Database db;
    db.Open(Path);
    std::unique_ptr<TSQLite3Statement> s(
        db.Prepare(QStringLiteral("SELECT rowid, guID FROM berichte ORDER BY rowid LIMIT ?1")));
    s->BindInt32(1, Count);
    std::vector<std::pair<std::int64_t, QUuid>> rows;
    while (s->NextRow())
        rows.push_back({ s->ColumnAsInt64(0), s->ColumnAsGuID(1) });
    return rows;
}

QString freshCopy(AppBook &B)
{
    // The name is the same every time, and QFile::copy does not overwrite an existing file, so the
    // old copy has to be removed first.
    const QString copy = B.temp.filePath(QStringLiteral("work.db3"));
    QFile::remove(copy);
    QFile::copy(B.dbs.AppPath(), copy);
    return copy;
}

// The items are made once and used again in each round, which works because every round starts
// from a copy that still holds all the reports. Copying and opening are kept off the clock, so the
// time covers the DeleteRepo calls.
void BM_AppCascadeDelete(benchmark::State &State)
{
    AppBook &b = deleteBook();
    const auto reports = reportsOf(b.dbs.AppPath(), DeletedReports);
    std::vector<std::unique_ptr<TSyncMetaItem>> items;
    for (const auto &[id, guid] : reports)
        items.emplace_back(TSyncMetaItem::CreateItem(nullptr, vkRepo, id, 0, 0, 0, guid, QString()));
    for (auto _ : State) {
        State.PauseTiming();
        b.open(freshCopy(b));
        b.storage->AcceptDatabase();
        State.ResumeTiming();
        for (const auto &item : items)
            b.storage->DeleteRepo(item.get());
    }
    // Lets go of the working copy, whose path the next benchmark replaces with a new file.
    b.storage->LiteContext()->FDatabase->Close();
}

// The statements the cascade runs for a report of version 30, run directly.
void BM_AppRawDeletes(benchmark::State &State)
{
    AppBook &b = deleteBook();
    const auto reports = reportsOf(b.dbs.AppPath(), DeletedReports);
    // The order matters: rubric number r belongs to tables[r - 1], from witterung as 1 to
    // sonstiges as 13.
    const char *tables[] = { "witterung", "begehung", "anwesende", "tagesleistung", "bautenstand",
        "abnahmen", "abweichungen", "maengel", "weisungen", "plaene", "baustoffe",
        "grossgeraete", "sonstiges" };
    for (auto _ : State) {
        State.PauseTiming();
        const QString path = freshCopy(b);
        State.ResumeTiming();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        for (const auto &[id, guid] : reports) {
            // The id is put into the SQL as text, so sqlite3_exec parses each statement anew
            // instead of reusing a prepared one.
            const QByteArray n = QByteArray::number(qlonglong(id));
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            // Rubric 14 has pictures but no table of its own, so the test for 13 also keeps the
            // index inside the array. Together with the four statements after the loop, a report
            // takes 14 + 13 + 4 = 31 deletes.
            for (int rubric = 1; rubric <= 14; ++rubric) {
                sqlite3_exec(db, ("DELETE FROM bilder WHERE rubrikID=" + QByteArray::number(rubric)
                                     + " AND parentID=" + n).constData(),
                    nullptr, nullptr, nullptr);
                if (rubric <= 13)
                    sqlite3_exec(db, (QByteArray("DELETE FROM ") + tables[rubric - 1]
                                         + " WHERE parentID=" + n).constData(),
                        nullptr, nullptr, nullptr);
            }
            sqlite3_exec(db, ("DELETE FROM extfiles WHERE parentID=" + n).constData(), nullptr, nullptr, nullptr);
            sqlite3_exec(db, ("DELETE FROM projektbeteiligte WHERE parentID=" + n).constData(), nullptr, nullptr, nullptr);
            // The report's id can be used for the contact because AppBook gives both the same
            // rowid.
            sqlite3_exec(db, ("DELETE FROM kontakte WHERE rowID=" + n).constData(), nullptr, nullptr, nullptr);
            // The report itself goes last, after the rows that point to it, and all within one
            // transaction.
            sqlite3_exec(db, ("DELETE FROM berichte WHERE rowID=" + n).constData(), nullptr, nullptr, nullptr);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
    }
}

// The benchmarks run in the order they are registered, so the version-30 database is not built
// until the two reading runs are over.
BENCHMARK(BM_AppMetaTree)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AppRawSelects)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AppCascadeDelete)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AppRawDeletes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
