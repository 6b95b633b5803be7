// One book of a year-2022 host with 2,000 daily reports and an app database of version 31 in a
// backup folder: the diary's whole run (both storages loaded, the book chosen, the run made by
// the product switch) moving every report to the app, and moving every report of the app to
// the host; each beside a plain program that copies the app database out of the folder and
// back, reads the same rows, inserts them on the other side and writes the edit stamps back
// to the source, with one prepared statement per kind inside one transaction. Setting up the
// databases is not timed. The run works on a thread of its own: CPU times are of the whole
// process.

#include "tests/sync/diary/DiaryRunComparison.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>

using namespace synchronisation;
using namespace varnoktest;

namespace {

constexpr int Reports = 2000;
const char *const Stamp = "2022-03-01 08:00:00";

// One prepared statement run for many rows inside one transaction.
class Batch
{
public:
    Batch(sqlite3 *Db, const char *Sql)
        : FDb(Db)
    {
        sqlite3_prepare_v2(FDb, Sql, -1, &FStmt, nullptr);
    }
    ~Batch() { sqlite3_finalize(FStmt); }
    Batch &text(int I, const QByteArray &Value)
    {
        sqlite3_bind_text(FStmt, I, Value.constData(), int(Value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Batch &number(int I, qint64 Value)
    {
        sqlite3_bind_int64(FStmt, I, Value);
        return *this;
    }
    Batch &real(int I, double Value)
    {
        sqlite3_bind_double(FStmt, I, Value);
        return *this;
    }
    void run()
    {
        sqlite3_step(FStmt);
        sqlite3_reset(FStmt);
    }

private:
    sqlite3 *FDb;
    sqlite3_stmt *FStmt = nullptr;
};

sqlite3 *open(const QString &Path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(Path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
        nullptr);
    return db;
}

QByteArray guidText(int I, bool Upper)
{
    const QUuid guid(QStringLiteral("{7b000000-0000-4000-8000-%1}").arg(I, 12, 10, QLatin1Char('0')));
    return (Upper ? GuIDToString(guid) : GuIDToText(guid)).toUtf8();
}

// The host's reports of book 1, written as the diary program writes them.
void fillHost(DiaryComparison &C)
{
    C.dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
    C.dbs.Main().ExecSQL(QStringLiteral("BEGIN"));
    for (int i = 0; i < Reports; ++i)
        C.addHostReport(QUuid(QString::fromLatin1(guidText(i, true))), i,
            QStringLiteral("B %1").arg(i + 1), 1 + i % 28);
    C.dbs.Main().ExecSQL(QStringLiteral("COMMIT"));
}

// The app's book and its reports; the host has the book without reports.
void fillApp(DiaryComparison &C)
{
    C.dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
    const qint64 book = C.dbs.AddAppBook();
    sqlite3 *app = open(C.dbs.AppPath());
    sqlite3_exec(app, "BEGIN", nullptr, nullptr, nullptr);
    {
        Batch insert(app,
            "INSERT INTO [berichte] ([guID], [parentID], [myChanged], [pcChanged], [sort], "
            "[nummer], [datum], [ersteller], [closed]) VALUES (?1, ?2, ?3, NULL, ?4, ?5, ?3, "
            "'Schulze', 0)");
        for (int i = 0; i < Reports; ++i)
            insert.text(1, guidText(i, false))
                .number(2, book)
                .text(3, Stamp)
                .number(4, i + 1)
                .text(5, QByteArray("B ") + QByteArray::number(i + 1))
                .run();
    }
    sqlite3_exec(app, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(app);
}

void diaryRun(benchmark::State &State, void (*Fill)(DiaryComparison &))
{
    for (auto _ : State) {
        State.PauseTiming();
        auto c = std::make_unique<DiaryComparison>();
        Fill(*c);
        State.ResumeTiming();
        c->load();
        c->autoSelect(c->bookRow(QStringLiteral("Haus 1")));
        c->run();
        State.PauseTiming();
        const QStringList moved = Fill == fillHost
            ? c->appRows(QStringLiteral("SELECT COUNT(*) FROM [berichte]"))
            : c->dbs.MainRows(QStringLiteral("SELECT COUNT(*) FROM [Baubericht]"));
        if (moved.value(0).toInt() != Reports) {
            const std::string why = "moved " + moved.value(0).toStdString() + ": "
                + c->report().join(QLatin1Char('|')).left(400).toStdString();
            State.SkipWithError(why.c_str());
            break;
        }
        c.reset();
        State.ResumeTiming();
    }
}

void BM_DiaryRunToApp(benchmark::State &State)
{
    diaryRun(State, fillHost);
}

void BM_DiaryRunToHost(benchmark::State &State)
{
    diaryRun(State, fillApp);
}

// The app database out of the folder and back, as the backup folder's handler copies it.
QString copyOut(DiaryComparison &C)
{
    const QString work = QDir(C.temp.path()).filePath(QStringLiteral("raw.db3"));
    QFile::remove(work);
    QFile::copy(C.dbs.AppPath(), work);
    return work;
}

void copyBack(DiaryComparison &C, const QString &Work)
{
    QFile::remove(C.dbs.AppPath());
    QFile::copy(Work, C.dbs.AppPath());
}

// Both sides for one plain transfer: the app database copied out of the folder, both
// databases open inside a transaction; the end commits, closes and copies the app back.
struct RawSides
{
    explicit RawSides(DiaryComparison &C)
        : c(C)
        , work(copyOut(C))
        , main(open(C.dbs.MainPath()))
        , app(open(work))
    {
        sqlite3_exec(main, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(app, "BEGIN", nullptr, nullptr, nullptr);
    }
    ~RawSides()
    {
        sqlite3_exec(app, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(main, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(app);
        sqlite3_close(main);
        copyBack(c, work);
    }
    DiaryComparison &c;
    QString work;
    sqlite3 *main;
    sqlite3 *app;
};

QByteArray columnText(sqlite3_stmt *Select, int I)
{
    return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(Select, I)),
        sqlite3_column_bytes(Select, I));
}

__attribute__((noinline)) int rawToApp(DiaryComparison &C)
{
    int moved = 0;
    {
        RawSides sides(C);
        sqlite3 *main = sides.main;
        sqlite3 *app = sides.app;
        Batch book(app, "INSERT INTO [diarys] ([guID], [name], [myChanged], [pcChanged]) VALUES "
                        "(?1, 'Haus 1', ?2, ?2)");
        book.text(1, GuIDToText(BookGuID).toUtf8()).text(2, Stamp).run();
        const qint64 bookRow = sqlite3_last_insert_rowid(app);
        Batch insert(app,
            "INSERT INTO [berichte] ([guID], [parentID], [myChanged], [pcChanged], [sort], "
            "[nummer], [datum], [ersteller]) VALUES (?1, ?2, ?3, ?3, ?4, ?5, ?6, ?7)");
        Batch stamp(main, "UPDATE [Baubericht] SET [LastChange]=?1 WHERE [ID]=?2");
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(main,
            "SELECT [ID], [UniqueID], [LastChange], [Reihenfolge], [Datum], [BerichtNummer], "
            "[Ersteller] FROM [Baubericht] WHERE [TagebuchID]=1 ORDER BY [Reihenfolge]",
            -1, &select, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            const auto column = [select](int I) { return columnText(select, I); };
            insert.text(1, column(1).toLower().mid(1, 36))
                .number(2, bookRow)
                .text(3, Stamp)
                .number(4, sqlite3_column_int64(select, 3) + 1)
                .text(5, column(5))
                .text(6, column(4))
                .text(7, column(6))
                .run();
            stamp.real(1, sqlite3_column_double(select, 2)).number(2, sqlite3_column_int64(select, 0)).run();
            ++moved;
        }
        sqlite3_finalize(select);
    }
    return moved;
}

__attribute__((noinline)) int rawToHost(DiaryComparison &C)
{
    int moved = 0;
    {
        RawSides sides(C);
        sqlite3 *main = sides.main;
        sqlite3 *app = sides.app;
        Batch insert(main,
            "INSERT INTO [Baubericht] ([TagebuchID], [UniqueID], [LastChange], [Reihenfolge], "
            "[Datum], [BerichtNummer], [Ersteller]) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6)");
        Batch stamp(app, "UPDATE [berichte] SET [pcChanged]=?1 WHERE rowid=?2");
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(app,
            "SELECT rowid, [guID], [myChanged], [sort], [datum], [nummer], [ersteller] FROM "
            "[berichte] ORDER BY [sort]",
            -1, &select, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            const auto column = [select](int I) { return columnText(select, I); };
            insert.text(1, "{" + column(1).toUpper() + "}")
                .text(2, column(2))
                .number(3, sqlite3_column_int64(select, 3) - 1)
                .text(4, column(4))
                .text(5, column(5))
                .text(6, column(6))
                .run();
            stamp.text(1, column(2)).number(2, sqlite3_column_int64(select, 0)).run();
            ++moved;
        }
        sqlite3_finalize(select);
    }
    return moved;
}

void rawRun(benchmark::State &State, void (*Fill)(DiaryComparison &), int (*Raw)(DiaryComparison &))
{
    for (auto _ : State) {
        State.PauseTiming();
        auto c = std::make_unique<DiaryComparison>();
        Fill(*c);
        State.ResumeTiming();
        const int moved = Raw(*c);
        State.PauseTiming();
        if (moved != Reports) {
            State.SkipWithError("not every report moved");
            break;
        }
        c.reset();
        State.ResumeTiming();
    }
}

void BM_RawToApp(benchmark::State &State)
{
    rawRun(State, fillHost, rawToApp);
}

void BM_RawToHost(benchmark::State &State)
{
    rawRun(State, fillApp, rawToHost);
}

BENCHMARK(BM_DiaryRunToApp)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RawToApp)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_DiaryRunToHost)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RawToHost)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

BENCHMARK_MAIN();
