// The host meta tree of one book of the year 2022 with 10,000 daily reports, each with three
// rubric rows (weather, daily output, large equipment), a client person and two pictures (one
// of the weather rubric, one of its row): the host storage's LoadMeta of the root with all
// contents, beside a plain program that runs the same SELECTs once on its own SQLite
// connections and reads every column of every row.

#include "db/DatabaseHandler.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncLocalStorageVK.h"
#include "sync/diary/SyncMetaLoadContext.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/register/DorvHandler.h"
#include "sync/utils/SyncUtiles.h"
#include "tests/sync/diary/VarnokMetaDatabases.h"
#include "tests/sync/diary/VarnokTestDatabases.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// Reports get the IDs 1 to this number, and the loops that insert rows, the weather rows and the
// row pictures all use the same number as their key.
constexpr int Reports = 10000;

// One connection to a database file holding one transaction for all its inserts: a second
// connection writing beside it would find the file locked.
class Connection
{
public:
    explicit Connection(const QString &Path)
    {
        // Without SQLITE_OPEN_CREATE the file has to exist already; the databases are made before
        // any Connection is.
        sqlite3_open_v2(Path.toUtf8().constData(), &FDb, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr);
    }
    ~Connection()
    {
        // The commit has to come before the close, since SQLite rolls back a transaction that is
        // still open when its connection closes. Each Inserter must be gone by then too:
        // sqlite3_close refuses a connection that has unfinalized statements. Declaring the
        // Inserters after the Connection in the same block ensures this, as they are destroyed
        // first.
        sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(FDb);
    }
    sqlite3 *db() const { return FDb; }

private:
    sqlite3 *FDb = nullptr;
};

// One prepared insert run for many rows; a row that does not go in stops the benchmark, so
// that the book is never smaller than it claims.
class Inserter
{
public:
    // The statement is prepared once and belongs to this object; the connection is only borrowed
    // and must outlive it.
    Inserter(const Connection &Db, const char *Sql)
        : FDb(Db.db())
    {
        if (sqlite3_prepare_v2(FDb, Sql, -1, &FStmt, nullptr) != SQLITE_OK)
            fail();
    }
    ~Inserter() { sqlite3_finalize(FStmt); }
    Inserter &text(int I, const QString &Value)
    {
        const QByteArray bytes = Value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because the array
        // is destroyed on return, before run() steps the statement.
        sqlite3_bind_text(FStmt, I, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Inserter &number(int I, qint64 Value)
    {
        sqlite3_bind_int64(FStmt, I, Value);
        return *this;
    }
    void run()
    {
        if (sqlite3_step(FStmt) != SQLITE_DONE)
            fail();
        // The reset makes the statement ready for the next row but keeps its bindings, so a
        // parameter not bound again carries the previous row's value.
        sqlite3_reset(FStmt);
    }

private:
    [[noreturn]] void fail() const
    {
        // The message is read from the connection, which holds the text of its latest error, for a
        // failed prepare as for a failed step. The abort runs no destructors, so the open
        // transaction is not committed.
        std::fprintf(stderr, "fixture insert failed: %s\n", sqlite3_errmsg(FDb));
        std::abort();
    }

    sqlite3 *FDb = nullptr;
    sqlite3_stmt *FStmt = nullptr;
};

QString guid()
{
    return GuIDToString(NewGuID());
}

const QString Stamp = QStringLiteral("2021-06-07 08:09:10");

// No project numbers.
class NoRegister : public TDorvHandler
{
public:
    QString GetProjektNummer(const QUuid &) override { return QString(); }
    TErstelltesElement ProjektAnlegen(const QUuid &, const QString &, const QString &, int32_t) override
    {
        return {};
    }
};

struct Book
{
    // The tables come first, then the rows through separate connections, and last the SQL texts,
    // which need the host context of the finished databases.
    Book()
        : year(2022)
    {
        RegisterVarnokDataInfos();
        db.CreateHost();
        AddMetaTables(db);
        SetVarnokDataContext(&db.HostContext());
        TSyncFullBook::SetRegister(&projects);
        db.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
        {
            // The block ends the transaction and closes the connection before anything below reads
            // the reports.
            const Connection main(db.MainPath());
            // ?1 is used twice, so a report's ID and its place in the order are the same number:
            // report 7 has ID 7, Reihenfolge 7 and the number "B 7".
            Inserter reports(main,
                "INSERT INTO [Baubericht] ([ID], [TagebuchID], [UniqueID], [LastChange], "
                "[Reihenfolge], [BerichtNummer], [Datum], [ZeitVon], [ZeitBis], [Abgeschlossen]) "
                "VALUES (?1, 1, ?2, ?3, ?1, ?4, '2021-01-01 00:00:00', '1899-12-30 07:00:00', "
                "'1899-12-30 16:00:00', 0)");
            for (int r = 1; r <= Reports; ++r)
                reports.number(1, r).text(2, guid()).text(3, Stamp).text(4, QStringLiteral("B %1").arg(r)).run();
        }
        const QString book = db.BookPath(1);
        {
            const Connection file(book);
            // Here ?1 is both the row's own ID and its report, so weather row 7 belongs to report
            // 7. The row pictures and walkContext rely on this equality.
            Inserter weather(file,
                "INSERT INTO [Witterung] ([ID], [TagebuchID], [BerichtID], [UniqueID], "
                "[LastChange], [Reihenfolge], [Uhrzeit]) VALUES (?1, 1, ?1, ?2, ?3, 0, "
                "'1899-12-30 07:45:00')");
            Inserter output(file,
                "INSERT INTO [Tagesleistung] ([TagebuchID], [BerichtID], [UniqueID], "
                "[LastChange], [Reihenfolge], [Baumassnahme]) VALUES (1, ?1, ?2, ?3, 0, 'Mauern')");
            Inserter machines(file,
                "INSERT INTO [Grossgeraete] ([TagebuchID], [BerichtID], [UniqueID], "
                "[LastChange], [Reihenfolge], [Einsatz]) VALUES (1, ?1, ?2, ?3, 0, 'Kran')");
            Inserter client(file,
                "INSERT INTO [Bauherr] ([TagebuchID], [BerichtID], [UniqueID], [LastChange]) "
                "VALUES (1, ?1, ?2, ?3)");
            // DS_ID tells the two pictures of a report apart: 0 for the one of the rubric as a
            // whole, the weather row's ID for the one of that row. Both have RubrikID 1.
            Inserter pictures(file,
                "INSERT INTO [RubrikBilder] ([TagebuchID], [BerichtID], [RubrikID], [DS_ID], "
                "[Guid], [LastChange], [Reihenfolge], [Caption]) VALUES (1, ?1, 1, ?2, ?3, ?4, "
                "0, 'Bild')");
            for (int r = 1; r <= Reports; ++r) {
                weather.number(1, r).text(2, guid()).text(3, Stamp).run();
                output.number(1, r).text(2, guid()).text(3, Stamp).run();
                machines.number(1, r).text(2, guid()).text(3, Stamp).run();
                client.number(1, r).text(2, guid()).text(3, Stamp).run();
                pictures.number(1, r).number(2, 0).text(3, guid()).text(4, Stamp).run();
                pictures.number(1, r).number(2, r).text(3, guid()).text(4, Stamp).run();
            }
        }
        TSyncMetaLoadContext context(&db.HostContext(), 1);
        for (std::int32_t type : context.DataTypes()) {
            // The flag picks the connection for rawSelects: these three types are read from the
            // main database, the others from the book's own file.
            const bool main = type == vkRepo || type == vkVHB411Repo || type == vkTalk2017;
            statements.push_back({ main, context.GetSQL(type) });
        }
        // The book list as the storage reads it.
        statements.push_back({ true,
            QStringLiteral("SELECT a.[Art], a.ID, a.[SyncID], a.TagebuchName, a.InUse, "
                           "a.[UniqueID], a.BerichtNummerLastNummer, a.BerichtNummerStellen, "
                           "a.BerichtNummerAutomatisch, a.BerichtNummerTextDavor, "
                           "a.BerichtNummerTextDanach , a.ProtokollNummerLastNummer, "
                           "a.ProtokollNummerStellen, a.ProtokollNummerAutomatisch, "
                           "a.ProtokollNummerTextDavor, a.ProtokollNummerTextDanach , "
                           "a.[LastChange], a.[LastChangeNummernvergabe], "
                           "a.[LastChangeBeschreibung] FROM Tagebuch AS a ORDER BY a.ID") });
    }
    // This body runs before the members are destroyed, so the global register and data context are
    // cleared while the objects they point to still exist.
    ~Book()
    {
        TSyncFullBook::SetRegister(nullptr);
        SetVarnokDataContext(nullptr);
    }

    // Declared first, the year is set before the databases are constructed and is released after
    // they are destroyed.
    YearScope year;
    NoRegister projects;
    VarnokTestDatabases db;
    std::vector<std::pair<bool, QString>> statements;
};

Book &book()
{
    // Built on the first call and shared by all benchmarks of the process, so whichever runs first
    // builds the databases, outside its timed loop.
    static Book b;
    return b;
}

std::int64_t countItems(const TSyncMetaItem *Item)
{
    // The item itself counts, so a root without children gives 1.
    std::int64_t n = 1;
    for (int i = 0; i < Item->ItemCount(); ++i)
        n += countItems(Item->Items(i));
    return n;
}

// The caller owns the returned root. Kept out of line, the load remains a function of its own.
__attribute__((noinline)) TSyncMetaItem *loadTree(TSyncLocalStorageVK &Storage)
{
    TSyncMetaItem *root = TSyncMetaItem::CreateRoot(&Storage);
    Storage.LoadMeta(false, root);
    return root;
}

// The tree's destruction is not timed: the plain program builds nothing to free.
void BM_HostMetaTree(benchmark::State &State)
{
    // Called for its effect: the data context and the register are set before the storage is made.
    book();
    TSyncLocalStorageVK storage;
    std::int64_t items = 0;
    for (auto _ : State) {
        std::unique_ptr<TSyncMetaItem> root(loadTree(storage));
        State.PauseTiming();
        items = countItems(root.get());
        // Freed here while the clock is stopped; left to the end of the loop body, the tree would
        // be destroyed after ResumeTiming and be counted.
        root.reset();
        State.ResumeTiming();
    }
    State.counters["items"] = double(items);
}

// Every column of every row: numbers as numbers, texts as QString.
__attribute__((noinline)) std::int64_t rawSelects(
    const std::vector<std::pair<bool, QString>> &Statements, const QString &Main,
    const QString &BookFile)
{
    sqlite3 *main = nullptr;
    sqlite3 *bookDb = nullptr;
    // SQLITE_OPEN_NOMUTEX drops SQLite's locking per connection, which is allowed because one
    // thread alone uses each of the two. Opening and closing them is part of the timed work.
    sqlite3_open_v2(Main.toUtf8().constData(), &main, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_open_v2(BookFile.toUtf8().constData(), &bookDb, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    std::int64_t sum = 0;
    for (const auto &[onMain, sql] : Statements) {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(onMain ? main : bookDb, text.constData(), -1, &stmt, nullptr) != SQLITE_OK)
            continue;
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                // SQLite stores a type per value, not per column, so it is asked for every row.
                // NULL and blob values add nothing to the sum.
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    sum += sqlite3_column_int64(stmt, c);
                    break;
                case SQLITE_FLOAT:
                    sum += std::int64_t(sqlite3_column_double(stmt, c));
                    break;
                case SQLITE_TEXT: {
                    // The pointer from SQLite is valid only until the next step, and fromUtf8
                    // makes a copy. The sum then grows by the length in UTF-16 units: "Kran" adds
                    // 4.
                    const QString value = QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                        sqlite3_column_bytes(stmt, c));
                    sum += value.size();
                    break;
                }
                default:
                    break;
                }
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(bookDb);
    sqlite3_close(main);
    return sum;
}

void BM_RawSelects(benchmark::State &State)
{
    Book &b = book();
    for (auto _ : State)
        benchmark::DoNotOptimize(rawSelects(b.statements, b.db.MainPath(), b.db.BookPath(1)));
}

// The load context alone: its queries read once, then every report's rows selected as the
// tree's loading selects them (persons, the rubric types, the pictures of each rubric group and
// of each weather row), each column of each selected row read; no items are made.
__attribute__((noinline)) std::int64_t walkContext(TSyncDataContextVK &Host)
{
    // A new context for each call, so that every iteration reads the queries again.
    TSyncMetaLoadContext context(&Host, 1);
    std::int64_t sum = 0;
    // Reads from the current row to the end and accepts a null pointer as no rows. Texts add their
    // length, other values their whole number, or 0 where they do not convert.
    const auto readAll = [&sum](TSyncMetaRows *Rows) {
        for (; Rows && !Rows->Eof(); Rows->Next()) {
            for (int c = 0; c < Rows->FieldCount(); ++c) {
                const QVariant &v = Rows->Value(c);
                sum += v.typeId() == QMetaType::QString ? v.toString().size() : v.toLongLong();
            }
        }
    };
    const std::int32_t perReport[] = { vkRepoHerr, vkRepoLeit, vkRepoSige, vkWitterung,
        vkBegehung, vkAnwesend, vkLeistung, vkBautenstand, vkAbnahme, vkAbweichung, vkMangel,
        vkWeisung, vkPlan, vkBaustoff, vkGrossgeraet, vkSonstige, vkRepoBtlg };
    TSyncMetaRows *reports = context.GetQuery(vkRepo, QString());
    std::vector<std::int64_t> ids;
    // The IDs are collected first, so the walk over the reports is finished before the selections
    // per report begin.
    for (; !reports->Eof(); reports->Next())
        ids.push_back(reports->FieldAsInt64(0, 0));
    for (std::int64_t id : ids) {
        for (std::int32_t type : perReport)
            readAll(context.GetQueryWhere(type, { { "BerichtID", id } }));
        // With the 17 types above, these 16 rubric numbers and the one weather row below, each
        // report costs 34 selections, 340,000 for the 10,000 reports.
        for (std::int32_t rubric = 0; rubric <= 15; ++rubric)
            readAll(context.GetBilder(id, rubric, 0));
        // The last argument is the weather row, which has the same ID as its report in this
        // fixture.
        readAll(context.GetBilder(id, 1, id));
    }
    return sum;
}

void BM_LoadContextWalk(benchmark::State &State)
{
    Book &b = book();
    // The book is opened before the loop, so this call is not in the measured time.
    b.db.HostContext().OpenBook(1);
    for (auto _ : State)
        benchmark::DoNotOptimize(walkContext(b.db.HostContext()));
}

BENCHMARK(BM_HostMetaTree)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadContextWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawSelects)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
