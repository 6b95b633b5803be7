// 50,000 rubric rows of a daily report (25,000 weather rows and 25,000 large-equipment rows)
// copied from a host book to an app database and back: once through the rubric records
// (Load from the host, Save to the app, Load from the app, Save onto the host row), and once
// with the same statements and bindings run directly. Host year 2022 with the 2019 extension,
// app database version 29.
//
// The other rubric classes (the entries with a contact, the single texts, and the two plain
// classes again) on the tests' rubric tables, with apps of version 29 and 19 (below 20 the
// contact is a linked kontakte row): the same round trip through the records, beside a replay
// of every statement those records ran, traced from the engine on both connections in an
// untimed pass and run again with its bound values on statements prepared once per text.

#include "VarnokRubricDatabases.h"
#include "VarnokTestDatabases.h"

#include "db/DatabaseBackend.h"
#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "db/SqliteBackend.h"
#include "platform/pictures/PictureComponent.h"
#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/PictureDllHandler.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncFull.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullBild.h"
#include "sync/diary/SyncFullRubrik.h"
#include "sync/diary/SyncFullSingleText.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace synchronisation;

namespace {

// Times copies of diary rubric rows from host to app and back, through the record classes and
// through bare statements. Sides builds small two-table databases; toApp and toHost pass one row
// through a record, and the raw variant binds the same values by hand. PictureSides adds a picture
// table for saving large JPEGs. For the other classes RubricSides builds its databases alike each
// time, so StatementTrace can note the statements of one untimed roundTrip and the replay can run
// them on a fresh build. App row IDs from the first direction feed the second.
constexpr int RowsPerClass = 25000;
constexpr int Year = 2022;
constexpr int Version = 29;
const QUuid BookGuID { QStringLiteral("{5B1D4E2A-7C3F-4A11-9E2D-0C6B7A8F9001}") };

// A reference table keyed by type ID, filled by the caller before a record's Load or Save. GUIDs
// are never resolved: GetGuID answers false with a null GUID, so only IDs can be had from it. The
// public ids hash is the whole state.
class References : public TSyncReferences
{
public:
    bool GetGuID(std::int32_t, QUuid &GuID, bool) override
    {
        GuID = QUuid();
        return false;
    }
    bool GetID(std::int32_t TypeID, std::int64_t &ID, bool) override
    {
        // A type not entered gives 0 and thus false, which tells a missing reference from a known
        // row, as SQLite's automatic IDs start at 1.
        ID = ids.value(TypeID, 0);
        return ID > 0;
    }
    bool SetID(std::int32_t TypeID, std::int64_t ID, bool) override
    {
        ids[TypeID] = ID;
        return true;
    }
    QHash<std::int32_t, std::int64_t> ids;
};

// A host of the year with one book file holding the two rubric tables, and an app database
// with the two app tables; the host rows are filled before the clock runs.
struct Sides
{
    // Indexed: the host GUID columns and the app parent and sort columns have an index, so the
    // lookups by GUID (host save) and for the next sort value (app insert) do not scan the table.
    Sides(const QString &Folder, bool Indexed, bool Filled = true)
    {
        // The year is process-wide state, not part of the contexts, so it is set along with the
        // registry value before anything is opened.
        TAppContext::YearVersion = Year;
        SetRegistryYearVersion(Year);
        RegisterVarnokDataInfos();
        const QString mainPath = QDir(Folder).filePath(QStringLiteral("Main.db3"));
        const QString bookPath = QDir(Folder).filePath(QStringLiteral("Book1.db3"));
        const QString appPath = QDir(Folder).filePath(QStringLiteral("AppData.db3"));
        // Iterations share one temporary folder, and a file left by the one before would make the
        // CREATE TABLE statements fail.
        for (const QString &path : { mainPath, bookPath, appPath })
            QFile::remove(path);
        {
            // These handlers live only in this block and are closed before the contexts below open
            // the same files.
            auto main = db::TDatabaseHandler::FromFile(db::dftSqlite, mainPath);
            main->ExecSQL(QStringLiteral(
                "CREATE TABLE [Tagebuch] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [UniqueID] "
                "TEXT, [Name] TEXT, [DateiName] TEXT, [SyncID] TEXT, [TagebuchName] TEXT, "
                "[LastChange] DATETIME)"));
            // :p1 stands twice, so the book's GUID fills both [UniqueID] and [SyncID] from one
            // value, and three values serve four columns. [DateiName] is the only place that tells
            // the host where the book file lies.
            main->ExecSQL(QStringLiteral("INSERT INTO [Tagebuch] ([UniqueID], [SyncID], [Name], "
                                         "[DateiName]) VALUES (:p1, :p1, :p2, :p3)"),
                { GuIDToString(BookGuID), QStringLiteral("Haus 1"), bookPath });
            auto book = db::TDatabaseHandler::FromFile(db::dftSqlite, bookPath);
            const QString head = QStringLiteral(
                "([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [UniqueID] TEXT, [LastChange] DATETIME, "
                "[Reihenfolge] INTEGER, [TagebuchID] INTEGER, [BerichtID] INTEGER, ");
            book->ExecSQL(QStringLiteral("CREATE TABLE [Witterung] ") + head
                + QStringLiteral("[Uhrzeit] DATETIME, [Bewoelkung] TEXT, [Niederschlag] TEXT, "
                                 "[Wind] TEXT, [Temperatur] TEXT, [Luftfeuchtigkeit] TEXT)"));
            book->ExecSQL(QStringLiteral("CREATE TABLE [Grossgeraete] ") + head
                + QStringLiteral("[Zugang] DATETIME, [Abgang] DATETIME, [Einsatz] TEXT, "
                                 "[Ausfalldauer] DATETIME, [Ausfallursache] TEXT)"));
            auto app = db::TDatabaseHandler::FromFile(db::dftSqlite, appPath);
            app->ExecSQL(QStringLiteral("CREATE TABLE [DatabaseMeta] ([name] TEXT, [value] TEXT)"));
            app->ExecSQL(QStringLiteral("INSERT INTO [DatabaseMeta] VALUES ('version', '29')"));
            // The app tables declare no key of their own; a row's ID is SQLite's implicit rowid,
            // which the statements below select and match by name.
            const QString appHead = QStringLiteral(
                "([guID] TEXT, [myChanged] TEXT, [pcChanged] TEXT, [sort] INTEGER, [parentID] "
                "INTEGER, [dataState] INTEGER, ");
            app->ExecSQL(QStringLiteral("CREATE TABLE [witterung] ") + appHead
                + QStringLiteral("[zeit] TEXT, [wolken] TEXT, [regen] TEXT, [wind] TEXT, "
                                 "[temperatur] TEXT, [luftfeuchte] TEXT)"));
            app->ExecSQL(QStringLiteral("CREATE TABLE [grossgeraete] ") + appHead
                + QStringLiteral("[einsatz] TEXT, [abgang] TEXT, [zugang] TEXT, [ausfall] TEXT, "
                                 "[ursache] TEXT)"));
            if (Indexed) {
                book->ExecSQL(
                    QStringLiteral("CREATE INDEX [WitterungGuID] ON [Witterung] ([UniqueID])"));
                book->ExecSQL(QStringLiteral(
                    "CREATE INDEX [GrossgeraeteGuID] ON [Grossgeraete] ([UniqueID])"));
                app->ExecSQL(QStringLiteral(
                    "CREATE INDEX [witterungParent] ON [witterung] ([parentID], [sort])"));
                app->ExecSQL(QStringLiteral(
                    "CREATE INDEX [grossgeraeteParent] ON [grossgeraete] ([parentID], [sort])"));
            }
        }
        FMain = db::TDatabaseHandler::FromFile(db::dftSqlite, mainPath);
        // The context gets a plain pointer, so FMain keeps ownership and has to outlive it.
        host = std::make_unique<TSyncDataContextVK>(FMain.get(), false);
        host->OpenBook(BookGuID);
        host->FHas2019Ex1 = true;
        app = std::make_unique<TSyncLiteContextVK>();
        app->FDatabase = std::make_unique<TSQLite3Database>();
        app->FDatabase->Open(appPath);
        app->FDatabasePath = appPath;
        app->Initialise();
        bookID = host->GetBookID(BookGuID);
        // The picture benchmarks pass false: they need the book and the folder but none of the
        // rubric rows.
        if (Filled)
            fillHost();
    }
    ~Sides()
    {
        // Both contexts go before the handler that the host context points to. Closing here also
        // frees the files for the removal in the next constructor.
        app.reset();
        host.reset();
        FMain.reset();
    }

    // Writes 25,000 rows per class in one transaction. Entry i of the ID and GUID vectors belongs
    // to row i, and the copy loops rely on that match.
    void fillHost()
    {
        db::TDatabaseHandler &book = *host->Data();
        book.BeginTransaction();
        for (int i = 0; i < RowsPerClass; ++i) {
            // One second per row: row 60 is stamped one minute after row 0.
            const double stamp = 45000.0 + i / 86400.0;
            db::TDatabaseValues w;
            weatherGuIDs.push_back(NewGuID());
            w.Add(QStringLiteral("UniqueID"), GuIDToString(weatherGuIDs.back()));
            w.AddDateTime(QStringLiteral("LastChange"), stamp);
            w.Add(QStringLiteral("Reihenfolge"), static_cast<long long>(i + 1));
            w.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
            w.Add(QStringLiteral("BerichtID"), static_cast<long long>(RepoID));
            // Runs through 40 values from 0.25 to 0.64 of a day, 06:00 to 15:21:36, and then
            // starts over.
            w.AddDateTime(QStringLiteral("Uhrzeit"), 0.25 + (i % 40) / 100.0);
            w.Add(QStringLiteral("Bewoelkung"), QStringLiteral("bewölkt"));
            w.Add(QStringLiteral("Niederschlag"), QStringLiteral("Nieselregen"));
            w.Add(QStringLiteral("Wind"), QStringLiteral("3 Bft"));
            w.Add(QStringLiteral("Temperatur"), QStringLiteral("%1 °C").arg(i % 30));
            w.Add(QStringLiteral("Luftfeuchtigkeit"), QStringLiteral("70 %"));
            weather.push_back(book.Insert(QStringLiteral("[Witterung]"), w, true));
            db::TDatabaseValues g;
            equipmentGuIDs.push_back(NewGuID());
            g.Add(QStringLiteral("UniqueID"), GuIDToString(equipmentGuIDs.back()));
            g.AddDateTime(QStringLiteral("LastChange"), stamp);
            g.Add(QStringLiteral("Reihenfolge"), static_cast<long long>(i + 1));
            g.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
            g.Add(QStringLiteral("BerichtID"), static_cast<long long>(RepoID));
            g.AddDateTime(QStringLiteral("Zugang"), 45000.0 + i % 300);
            g.AddDateTime(QStringLiteral("Abgang"), 45010.0 + i % 300);
            g.Add(QStringLiteral("Einsatz"), QStringLiteral("Turmdrehkran %1").arg(i));
            g.AddDateTime(QStringLiteral("Ausfalldauer"), 0.125);
            g.Add(QStringLiteral("Ausfallursache"), QStringLiteral("Sturm"));
            equipment.push_back(book.Insert(QStringLiteral("[Grossgeraete]"), g, true));
        }
        book.CommitTransaction();
    }

    // No report row with this ID exists in these databases; the rubric rows just carry it in
    // [BerichtID]. The picture SQL further down has the 7 written out and must change with it.
    static constexpr std::int64_t RepoID = 7;
    static constexpr std::int64_t AppRepoID = 1;
    std::unique_ptr<db::TDatabaseHandler> FMain;
    std::unique_ptr<TSyncDataContextVK> host;
    std::unique_ptr<TSyncLiteContextVK> app;
    std::int64_t bookID = 0;
    std::vector<std::int64_t> weather;
    std::vector<std::int64_t> equipment;
    std::vector<QUuid> weatherGuIDs;
    std::vector<QUuid> equipmentGuIDs;
};

// Loads a host row into a record, saves it to the app and returns the app row's ID from OtherID.
// The app references carry no entry for Type, so GetID answers false there and the save has no
// existing row to go onto; toHost needs the returned ID.
template <class Record>
std::int64_t toApp(Sides &S, std::int32_t Type, std::int64_t HostID, const QUuid &GuID)
{
    // The records are located by GUID and ID, as the status pass hands them over.
    Record record;
    record.SetGuID(GuID);
    References host;
    host.ids[vkBook] = S.bookID;
    host.ids[vkRepo] = Sides::RepoID;
    host.ids[Type] = HostID;
    record.Load(*S.host, host);
    References app;
    app.ids[vkRepo] = Sides::AppRepoID;
    record.Save(*S.app, app);
    return record.OtherID;
}

// The way back of toApp. Here both reference sets name a row for Type: AppID is read, and the host
// row it came from is written over, so the host tables do not grow.
template <class Record>
void toHost(Sides &S, std::int32_t Type, std::int64_t AppID, std::int64_t HostID, const QUuid &GuID)
{
    Record record;
    record.SetGuID(GuID);
    References app;
    app.ids[vkRepo] = Sides::AppRepoID;
    app.ids[Type] = AppID;
    record.Load(*S.app, app);
    References host;
    host.ids[vkBook] = S.bookID;
    host.ids[vkRepo] = Sides::RepoID;
    host.ids[Type] = HostID;
    record.Save(*S.host, host);
}

void BM_RubricsThroughTheRecords(benchmark::State &State)
{
    QTemporaryDir dir;
    for (auto _ : State) {
        State.PauseTiming();
        Sides sides(dir.path(), State.range(0) != 0);
        // The clock covers both transactions, the copies, the commits and the closing of the
        // databases at the end of the loop body, but not their building and filling.
        State.ResumeTiming();
        db::TDatabaseHandler &book = *sides.host->Data();
        book.BeginTransaction();
        sides.app->FDatabase->BeginTransaction();
        std::vector<std::int64_t> weather, equipment;
        weather.reserve(RowsPerClass);
        equipment.reserve(RowsPerClass);
        // All rows go to the app before the first one returns, so the way back reads from full
        // tables. The app IDs are kept in row order to find each row again.
        for (int i = 0; i < RowsPerClass; ++i) {
            weather.push_back(toApp<TSyncFullWitterung>(
                sides, vkWitterung, sides.weather[i], sides.weatherGuIDs[i]));
            equipment.push_back(toApp<TSyncFullGrossgeraet>(
                sides, vkGrossgeraet, sides.equipment[i], sides.equipmentGuIDs[i]));
        }
        for (int i = 0; i < RowsPerClass; ++i) {
            toHost<TSyncFullWitterung>(
                sides, vkWitterung, weather[i], sides.weather[i], sides.weatherGuIDs[i]);
            toHost<TSyncFullGrossgeraet>(
                sides, vkGrossgeraet, equipment[i], sides.equipment[i], sides.equipmentGuIDs[i]);
        }
        sides.app->FDatabase->Commit();
        book.CommitTransaction();
    }
}
// Process CPU time counts the threads of the whole process and not just the benchmark's own, while
// the wall clock is the main figure.
BENCHMARK(BM_RubricsThroughTheRecords)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
// Without indexes a host lookup by GUID scans the table: 25,000 lookups over 25,000 rows come to
// 625 million row visits per class, so one iteration here does far more work than one with Arg 1.
BENCHMARK(BM_RubricsThroughTheRecords)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The statements the records run for the two classes, prepared once (app) or kept as text
// for the host handler, with the same bindings.
struct Raw
{
    // The first three texts run on the host through the handler, the last three statements on the
    // app. The objects below are built by position, so the member order must not change without
    // them.
    QString hostSelect;
    QString hostLookup;
    QString hostUpdate;
    std::unique_ptr<TSQLite3Statement> sort;
    std::unique_ptr<TSQLite3Statement> insert;
    std::unique_ptr<TSQLite3Statement> select;
};

void BM_RubricsRaw(benchmark::State &State)
{
    QTemporaryDir dir;
    for (auto _ : State) {
        State.PauseTiming();
        Sides sides(dir.path(), State.range(0) != 0);
        State.ResumeTiming();
        db::TDatabaseHandler &book = *sides.host->Data();
        TSQLite3Database &db = *sides.app->FDatabase;
        book.BeginTransaction();
        db.BeginTransaction();
        // The results end up in objects declared after sides, and so are finalised before the app
        // connection closes.
        auto prepare = [&db](const char *Sql) {
            return std::unique_ptr<TSQLite3Statement>(db.Prepare(QString::fromUtf8(Sql)));
        };
        // The class's own columns start at 5 in both SELECTs, after ID, GUID, two stamps and sort,
        // so the loops read the texts at 6 to 10. In the app INSERT they start at ?6, behind the
        // stamps, sort, parent and GUID.
        Raw w { QStringLiteral("SELECT [ID], [UniqueID], [LastChange], [LastChange], "
                               "[Reihenfolge], [Uhrzeit], [Bewoelkung], [Niederschlag], [Wind], "
                               "[Temperatur], [Luftfeuchtigkeit] FROM [Witterung] WHERE [ID]=:p1"),
            QStringLiteral("SELECT [ID] FROM [Witterung] WHERE [UniqueID] = :pGuID"),
            QStringLiteral("UPDATE [Witterung] SET [UniqueID]=:p1, [LastChange]=:p2, "
                           "[Uhrzeit]=:p3, [Bewoelkung]=:p4, [Niederschlag]=:p5, [Wind]=:p6, "
                           "[Temperatur]=:p7, [Luftfeuchtigkeit]=:p8 WHERE [ID]=:pID"),
            prepare("SELECT MAX([Sort]) FROM [witterung] WHERE parentID=?1"),
            prepare("INSERT INTO [witterung] (myChanged, pcChanged, sort, parentID, guID, zeit, "
                    "wolken, regen, wind, temperatur, luftfeuchte) VALUES (?1, ?2, ?3, ?4, ?5, "
                    "?6, ?7, ?8, ?9, ?10, ?11)"),
            prepare("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], [zeit], [wolken], "
                    "[regen], [wind], [temperatur], [luftfeuchte] FROM [witterung] WHERE "
                    "[rowid]=?1") };
        // The two sides order their columns differently: the host has Zugang, Abgang, Einsatz, the
        // app einsatz, abgang, zugang. The copies below therefore name each field and do not loop.
        Raw g { QStringLiteral("SELECT [ID], [UniqueID], [LastChange], [LastChange], "
                               "[Reihenfolge], [Zugang], [Abgang], [Einsatz], [Ausfalldauer], "
                               "[Ausfallursache] FROM [Grossgeraete] WHERE [ID]=:p1"),
            QStringLiteral("SELECT [ID] FROM [Grossgeraete] WHERE [UniqueID] = :pGuID"),
            QStringLiteral("UPDATE [Grossgeraete] SET [UniqueID]=:p1, [LastChange]=:p2, "
                           "[Zugang]=:p3, [Abgang]=:p4, [Einsatz]=:p5, [Ausfalldauer]=:p6, "
                           "[Ausfallursache]=:p7 WHERE [ID]=:pID"),
            prepare("SELECT MAX([Sort]) FROM [grossgeraete] WHERE parentID=?1"),
            prepare("INSERT INTO [grossgeraete] (myChanged, pcChanged, sort, parentID, guID, "
                    "einsatz, abgang, zugang, ausfall, ursache) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                    "?7, ?8, ?9, ?10)"),
            prepare("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], [einsatz], "
                    "[abgang], [zugang], [ausfall], [ursache] FROM [grossgeraete] WHERE "
                    "[rowid]=?1") };
        // The next sort value under the report: NULL from an empty table counts as 0 and gives 1.
        // The value is read before Reset, which ends the row and lets the statement be bound
        // again.
        auto nextSort = [](TSQLite3Statement &Sort) {
            Sort.BindInt64(1, Sides::AppRepoID);
            Sort.Step();
            const std::int64_t next = Sort.ColumnAsInt64(0) + 1;
            Sort.Reset();
            return next;
        };
        std::vector<std::int64_t> weather, equipment;
        weather.reserve(RowsPerClass);
        equipment.reserve(RowsPerClass);
        for (int i = 0; i < RowsPerClass; ++i) {
            {
                db::TDatabaseQuery *q = book.OpenSQL(w.hostSelect, { qint64(sides.weather[i]) });
                const QString guid = q->FieldAsString(1, QString());
                const double my = q->FieldAsDateTime(2, 0);
                const double zeit = q->FieldAsDateTime(5, 0);
                QString text[5];
                for (int c = 0; c < 5; ++c)
                    text[c] = q->FieldAsString(6 + c, QString());
                q->Close();
                const std::int64_t sort = nextSort(*w.sort);
                w.insert->BindDateTime(1, my);
                // A row new to the app starts with equal myChanged and pcChanged, both the host's
                // change stamp.
                w.insert->BindDateTime(2, my);
                w.insert->BindInt64(3, sort);
                w.insert->BindInt64(4, Sides::AppRepoID);
                // The host stores GUIDs as GuIDToString writes them, the app as GuIDToText does,
                // so the text is parsed and written again. The way back does the reverse.
                w.insert->BindText(5, GuIDToText(TextToGuID(guid)));
                w.insert->BindDateTime(6, zeit);
                for (int c = 0; c < 5; ++c)
                    w.insert->BindText(7 + c, text[c]);
                w.insert->StepAndReset();
                weather.push_back(db.LastInsertRowID());
            }
            {
                db::TDatabaseQuery *q = book.OpenSQL(g.hostSelect, { qint64(sides.equipment[i]) });
                const QString guid = q->FieldAsString(1, QString());
                const double my = q->FieldAsDateTime(2, 0);
                const double zugang = q->FieldAsDateTime(5, 0);
                const double abgang = q->FieldAsDateTime(6, 0);
                const QString einsatz = q->FieldAsString(7, QString());
                const double dauer = q->FieldAsDateTime(8, 0);
                const QString ursache = q->FieldAsString(9, QString());
                q->Close();
                const std::int64_t sort = nextSort(*g.sort);
                g.insert->BindDateTime(1, my);
                g.insert->BindDateTime(2, my);
                g.insert->BindInt64(3, sort);
                g.insert->BindInt64(4, Sides::AppRepoID);
                g.insert->BindText(5, GuIDToText(TextToGuID(guid)));
                g.insert->BindText(6, einsatz);
                g.insert->BindDateTime(7, abgang);
                g.insert->BindDateTime(8, zugang);
                g.insert->BindDateTime(9, dauer);
                g.insert->BindText(10, ursache);
                g.insert->StepAndReset();
                equipment.push_back(db.LastInsertRowID());
            }
        }
        for (int i = 0; i < RowsPerClass; ++i) {
            {
                TSQLite3Statement &s = *w.select;
                s.BindInt64(1, weather[i]);
                s.Step();
                // Order of the host UPDATE: GUID, stamp, time, the five texts, then the row ID for
                // :pID at the end, since the handler gets the values as a list without names.
                QVariantList values { GuIDToString(TextToGuID(s.ColumnAsText(1))),
                    QVariant(s.ColumnAsDateTime(2, 0)), QVariant(s.ColumnAsDateTime(5, 0)) };
                for (int c = 0; c < 5; ++c)
                    values << s.ColumnAsText(6 + c);
                values << qint64(sides.weather[i]);
                s.Reset();
                // The answer is not used, as the row ID is known. The lookup stands for the one by
                // GUID in the record's save, and it is the part that scans the table in the Arg 0
                // run.
                book.CalcInt64(w.hostLookup, 0, { values[0] });
                book.ExecSQL(w.hostUpdate, values);
            }
            {
                TSQLite3Statement &s = *g.select;
                s.BindInt64(1, equipment[i]);
                s.Step();
                // App columns 7, 6 and 5 are zugang, abgang and einsatz, turned round into the
                // host's order of :p3 to :p5.
                const QVariantList values { GuIDToString(TextToGuID(s.ColumnAsText(1))),
                    QVariant(s.ColumnAsDateTime(2, 0)), QVariant(s.ColumnAsDateTime(7, 0)),
                    QVariant(s.ColumnAsDateTime(6, 0)), s.ColumnAsText(5),
                    QVariant(s.ColumnAsDateTime(8, 0)), s.ColumnAsText(9),
                    qint64(sides.equipment[i]) };
                s.Reset();
                book.CalcInt64(g.hostLookup, 0, { values[0] });
                book.ExecSQL(g.hostUpdate, values);
            }
        }
        db.Commit();
        book.CommitTransaction();
    }
}
BENCHMARK(BM_RubricsRaw)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_RubricsRaw)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// 200 JPEGs of about 3 MB saved as new rubric pictures of the report on the host: once through
// the picture record (TSyncFullBild::Save), and once with the picture component's calls
// (orientation, preview) and the insert alone.
constexpr int Pictures = 200;

// Noise keeps the JPEG near 3 MB; 1 MB more or less does not change what is measured.
QByteArray noiseJpeg()
{
    // 2100 by 1600 gives 3.36 million pixels of random colour, which JPEG can hardly shrink. The
    // fixed seed yields the same pixels on every call, so both picture benchmarks work on the same
    // content.
    QImage image(2100, 1600, QImage::Format_RGB32);
    QRandomGenerator random(71);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The top byte is set to 0xFF, as Format_RGB32 expects for its unused alpha part.
        for (int x = 0; x < image.width(); ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

struct PictureSides
{
    // Takes Sides with indexes and without rubric rows, then sets the process-wide temp path,
    // preview size and picture component, and adds the picture table to the book file. The preview
    // size 200 has to equal the one passed to GetScaledPicture below, or the two picture
    // benchmarks would do different work.
    explicit PictureSides(const QString &Folder)
        : sides(Folder, true, false)
    {
        TAppContext::TempPath = Folder + QLatin1Char('/');
        TAppContext::ThumbSize = 200;
        LoadPictureDll(platform::pictures::BuiltInPictureComponent());
        sides.host->Data()->ExecSQL(QStringLiteral(
            "CREATE TABLE [RubrikBilder] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [Guid] TEXT, "
            "[LastChange] DATETIME, [Reihenfolge] INTEGER, [Caption] TEXT, [Pfad] TEXT, "
            "[Beschreibung] TEXT, [RubrikID] INTEGER, [Fotos] BLOB, [Vorschaubild] BLOB, "
            "[TagebuchID] INTEGER, [BerichtID] INTEGER, [ProtokollID] INTEGER, [DS_ID] INTEGER, "
            "[Bilddatum] DATETIME)"));
    }
    Sides sides;
};

void BM_PicturesThroughTheRecord(benchmark::State &State)
{
    QTemporaryDir dir;
    const QByteArray jpeg = noiseJpeg();
    State.counters["jpeg_bytes"] = double(jpeg.size());
    for (auto _ : State) {
        State.PauseTiming();
        PictureSides sides(dir.path());
        State.ResumeTiming();
        for (int i = 0; i < Pictures; ++i) {
            TSyncFullBild bild;
            bild.SetGuID(NewGuID());
            bild.FMyEdit = 45000.0 + i / 86400.0;
            bild.Name = QStringLiteral("Foto%1.jpg").arg(i);
            bild.Text = QStringLiteral("Bewehrung Achse %1").arg(i);
            bild.SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(jpeg));
            References refs;
            refs.ids[vkBook] = sides.sides.bookID;
            refs.ids[vkRepo] = Sides::RepoID;
            refs.ids[vkGroupRepoRubrics] = 1;
            bild.Save(*sides.sides.host, refs);
        }
    }
}
BENCHMARK(BM_PicturesThroughTheRecord)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_PicturesComponentAndInserts(benchmark::State &State)
{
    QTemporaryDir dir;
    const QByteArray jpeg = noiseJpeg();
    State.counters["jpeg_bytes"] = double(jpeg.size());
    for (auto _ : State) {
        State.PauseTiming();
        PictureSides sides(dir.path());
        State.ResumeTiming();
        db::TDatabaseHandler &book = *sides.sides.host->Data();
        const QString picture = dir.filePath(QStringLiteral("picture.jpg"));
        const QString preview = dir.filePath(QStringLiteral("preview.jpg"));
        for (int i = 0; i < Pictures; ++i) {
            {
                // The inner block closes the file, so its bytes are written out when the next
                // calls open it by name.
                QFile file(picture);
                file.open(QIODevice::WriteOnly | QIODevice::Truncate);
                file.write(jpeg);
            }
            // First the orientation, then the preview, so that the preview is made from the
            // picture as already turned.
            FixExifOrientation(picture);
            GetScaledPicture(picture, preview, 200);
            const QString guid = GuIDToString(NewGuID());
            book.CalcInt64(QStringLiteral("SELECT [ID] FROM [RubrikBilder] WHERE [Guid] = :pGuID"),
                0, { guid });
            // The literals 1 and 7 must agree with the values added below for [RubrikID] and
            // [BerichtID]; otherwise MAX would find no row and each picture would get sort value
            // 1.
            const std::int64_t sort = book.CalcInt64(
                QStringLiteral("SELECT MAX([Reihenfolge]) FROM [RubrikBilder] WHERE [RubrikID]=1 "
                               "AND [BerichtID]=7"),
                0);
            db::TDatabaseValues values;
            values.Add(QStringLiteral("Guid"), guid);
            values.AddDateTime(QStringLiteral("LastChange"), 45000.0 + i / 86400.0);
            // Preview and picture are given as paths, so neither file may be overwritten until
            // Insert has run; the next round reuses both names.
            values.AddBlobPath(QStringLiteral("Vorschaubild"), preview);
            values.AddBlobPath(QStringLiteral("Fotos"), picture);
            values.Add(QStringLiteral("Pfad"), QStringLiteral("Foto%1.jpg").arg(i));
            values.AddMemoText(
                QStringLiteral("Beschreibung"), QStringLiteral("Bewehrung Achse %1").arg(i), false);
            values.Add(QStringLiteral("Caption"), QStringLiteral("Foto%1.jpg").arg(i));
            values.Add(QStringLiteral("DS_ID"), 0LL);
            values.Add(QStringLiteral("RubrikID"), 1);
            values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(sides.sides.bookID));
            values.Add(QStringLiteral("BerichtID"), static_cast<long long>(Sides::RepoID));
            values.Add(QStringLiteral("Reihenfolge"), static_cast<long long>(sort + 1));
            book.Insert(QStringLiteral("[RubrikBilder]"), values, true);
        }
    }
}
BENCHMARK(BM_PicturesComponentAndInserts)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// ---- The other rubric classes, beside a replay of their statements ----------------------

// One bound value as the engine's expanded text shows it.
struct TracedValue
{
    // Says which of the other members counts: integer, real or bytes, the last for text and blobs
    // alike. The default SQLITE_NULL leaves the three unused.
    int type = SQLITE_NULL;
    std::int64_t integer = 0;
    double real = 0;
    QByteArray bytes;
};

// One run of a statement: which connection, the text as prepared, the values by index.
struct TracedRun
{
    // 0 is the host and 1 the app. The replay uses it directly as an index into its arrays of
    // connections and prepared statements.
    int side = 0;
    QByteArray sql;
    // In order of appearance, so the index may jump, and a parameter used twice in the text has
    // two entries with the same value.
    std::vector<std::pair<int, TracedValue>> values;
};

// Bytes from 0x80 up count too, so a name with UTF-8 letters is not cut short. The cast is needed
// where char is signed: 0xC3 would be -61 and fail the comparison.
bool isIdentifierChar(char C)
{
    return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_'
        || (static_cast<unsigned char>(C) >= 0x80);
}

// Reads the literal the engine put in place of a parameter.
TracedValue readLiteral(const char *&E)
{
    // E is moved past the literal, so the caller goes on right behind it. The first characters
    // choose the kind; NULL leaves the type at its default.
    TracedValue value;
    if (std::strncmp(E, "NULL", 4) == 0) {
        E += 4;
    } else if (*E == '\'') {
        value.type = SQLITE_TEXT;
        for (++E; *E; ++E) {
            // A doubled quote stands for one quote in the text: 'It''s' gives It's. A single one
            // ends the literal and is passed by the step after the loop.
            if (*E == '\'') {
                if (E[1] != '\'')
                    break;
                ++E;
            }
            value.bytes.append(*E);
        }
        ++E;
    } else if ((*E == 'x' || *E == 'X') && E[1] == '\'') {
        value.type = SQLITE_BLOB;
        const char *start = E + 2;
        E = std::strchr(start, '\'');
        value.bytes = QByteArray::fromHex(QByteArray(start, int(E - start)));
        ++E;
    } else if (std::strncmp(E, "zeroblob(", 9) == 0) {
        value.type = SQLITE_BLOB;
        char *end = nullptr;
        // zeroblob(3) becomes three zero bytes; end stops at the closing bracket, which is then
        // passed.
        value.bytes = QByteArray(int(std::strtol(E + 9, &end, 10)), '\0');
        E = end + 1;
    } else {
        const char *start = E;
        bool real = false;
        while (*E == '-' || *E == '+' || *E == '.' || *E == 'e' || *E == 'E'
            || (*E >= '0' && *E <= '9')) {
            // A dot or an exponent makes it a float: 45000.25 is one, 7 stays an integer. Binding
            // with the wrong kind could change how the value is stored.
            real = real || *E == '.' || *E == 'e' || *E == 'E';
            ++E;
        }
        const QByteArray text(start, int(E - start));
        value.type = real ? SQLITE_FLOAT : SQLITE_INTEGER;
        if (real)
            value.real = text.toDouble();
        else
            value.integer = text.toLongLong();
    }
    return value;
}

// The values of a running statement: its text and the expanded text walked side by side.
TracedRun traceRun(int Side, sqlite3_stmt *Statement)
{
    // The two texts are equal except where a parameter stands, so both pointers move together, and
    // at a parameter t skips its name while readLiteral moves e over the value. For WHERE [ID]=?1
    // beside WHERE [ID]=5 this yields index 1 with integer 5.
    TracedRun run;
    run.side = Side;
    const char *t = sqlite3_sql(Statement);
    run.sql = QByteArray(t);
    char *expanded = sqlite3_expanded_sql(Statement);
    const char *e = expanded;
    char quote = 0;
    int last = 0;
    while (*t && *e) {
        const char c = *t;
        // Inside a string, a quoted name or brackets, a question mark or colon is plain text. A
        // doubled quote closes and opens again at once, which comes to the same.
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if (c == '[') {
            quote = ']';
        } else if (c == '?' || ((c == ':' || c == '@' || c == '$') && isIdentifierChar(t[1]))) {
            const char *start = t++;
            while (isIdentifierChar(*t))
                ++t;
            int index = 0;
            // A number after the question mark is the index; a bare one takes the highest index so
            // far plus one, as SQLite counts. Named parameters are looked up with their prefix:
            // :p1 is asked for with the colon.
            if (c == '?')
                index = t - start > 1 ? std::atoi(start + 1) : last + 1;
            else
                index = sqlite3_bind_parameter_index(
                    Statement, QByteArray(start, int(t - start)).constData());
            last = std::max(last, index);
            run.values.emplace_back(index, readLiteral(e));
            continue;
        }
        ++t;
        ++e;
    }
    // The expanded text comes from SQLite's allocator and belongs to the caller; t still belongs
    // to the statement.
    sqlite3_free(expanded);
    return run;
}

// Every statement started on the connections while it is attached (trigger programs aside).
class StatementTrace
{
public:
    // Handle is remembered with its side, because the callback gets only the statement and has to
    // find the connection through it. SQLite keeps the pointer to this object, so it must stay in
    // place until Detach.
    void Attach(sqlite3 *Handle, int Side)
    {
        FSides[Handle] = Side;
        sqlite3_trace_v2(Handle, SQLITE_TRACE_STMT, &StatementTrace::onStatement, this);
    }
    void Detach()
    {
        for (const auto &[handle, side] : FSides)
            sqlite3_trace_v2(handle, 0, nullptr, nullptr);
        FSides.clear();
    }
    std::vector<TracedRun> runs;

private:
    static int onStatement(unsigned, void *Context, void *Statement, void *Text)
    {
        auto *trace = static_cast<StatementTrace *>(Context);
        // SQLite announces a statement of a trigger with a text that starts with two dashes. These
        // are left out, as the trigger fires by itself when its statement is replayed.
        if (std::strncmp(static_cast<const char *>(Text), "--", 2) == 0)
            return 0;
        auto *statement = static_cast<sqlite3_stmt *>(Statement);
        // The event comes as the statement starts, when its values are already bound, so they can
        // be read here.
        trace->runs.push_back(traceRun(trace->FSides[sqlite3_db_handle(statement)], statement));
        return 0;
    }
    std::map<sqlite3 *, int> FSides;
};

// The rubric classes of one case and the app version they run against.
struct RubricCase
{
    const char *name;
    int appVersion;
    // With true each row gets a report of its own, with false the rows of the case share one
    // report.
    bool singleTexts;
    // Factories and host tables run in step: entry c of both belongs to class c.
    std::vector<std::function<std::unique_ptr<TSyncFullData>()>> records;
    std::vector<const char *> hostTables;
    int rowsPerClass;
};

// Wraps the making of an R, so that the cases can hold different record classes in one list and
// each copy starts with a new record.
template <class R> std::function<std::unique_ptr<TSyncFullData>()> make()
{
    return [] { return std::make_unique<R>(); };
}

const std::vector<RubricCase> &rubricCases()
{
    // The position in this list is the benchmark argument. Being static, the list lives to the end
    // of the program, so RubricSides can keep a reference to its case. The rows come to 24,000 for
    // a contacts case, 20,000 for the single texts and 25,000 for a plain one.
    static const std::vector<RubricCase> cases = {
        { "contacts app 29", 29, false,
            { make<TSyncFullBegehung>(), make<TSyncFullLeistung>(), make<TSyncFullAbweichung>(),
                make<TSyncFullMangel>(), make<TSyncFullWeisung>(), make<TSyncFullBaustoff>() },
            { "Beteiligte", "Tagesleistung", "Abweichungen", "Mangel", "Weisungen", "Baustoffe" },
            4000 },
        { "contacts app 19", 19, false,
            { make<TSyncFullBegehung>(), make<TSyncFullLeistung>(), make<TSyncFullAbweichung>(),
                make<TSyncFullMangel>(), make<TSyncFullWeisung>(), make<TSyncFullBaustoff>() },
            { "Beteiligte", "Tagesleistung", "Abweichungen", "Mangel", "Weisungen", "Baustoffe" },
            4000 },
        { "single texts app 29", 29, true,
            { make<TSyncFullBautenstand>(), make<TSyncFullSonstige>() },
            { "Bautenstand", "Sonstige" }, 10000 },
        { "plain app 29", 29, false, { make<TSyncFullWitterung>(), make<TSyncFullGrossgeraet>() },
            { "Witterung", "Grossgeraete" }, 12500 },
        { "plain app 19", 19, false, { make<TSyncFullWitterung>(), make<TSyncFullGrossgeraet>() },
            { "Witterung", "Grossgeraete" }, 12500 },
    };
    return cases;
}

const varnoktest::RubricTable &rubricTable(const char *Host)
{
    for (const varnoktest::RubricTable &table : varnoktest::RubricTables)
        if (std::strcmp(table.host, Host) == 0)
            return table;
    std::abort();
}

// The GUID of row I of class C, the same in every build of the databases.
QUuid rowGuID(int C, int I)
{
    // The class goes into the first field, the row into the last four bytes, high byte first: row
    // 258 ends in 00000102. The traced statements carry these GUIDs, so random ones would find no
    // row in the next build.
    return QUuid(0x7a000000u + uint(C), 0x1c1c, 0x4d43, 0x9d, 0x55, 0x3c, 0x1f, uchar(I >> 24),
        uchar(I >> 16), uchar(I >> 8), uchar(I));
}

// The diary's databases with the rubric tables of a 2022 host with the 2019 extension and an
// app of the case's version, the host rows filled; built alike every time.
struct RubricSides
{
    explicit RubricSides(const RubricCase &Case)
        : rubric(Case)
    {
        // The order of the steps is part of the result: equal steps give equal row IDs, and the
        // replay binds IDs that were recorded on another build.
        dbs.CreateHost();
        dbs.CreateApp(Case.appVersion);
        varnoktest::CreateHostRubrics(dbs, true);
        varnoktest::CreateAppRubrics(dbs, Case.appVersion);
        hostBook = dbs.HostContext().GetBookID(varnoktest::BookGuID);
        appBook = dbs.AddAppBook();
        db::TDatabaseHandler &book = dbs.BookData();
        TSyncLiteContextVK &app = dbs.AppContext();
        for (const varnoktest::RubricTable &table : varnoktest::RubricTables) {
            book.ExecSQL(QStringLiteral("CREATE INDEX [%1GuID] ON [%1] ([UniqueID])")
                             .arg(QLatin1String(table.host)));
            book.ExecSQL(QStringLiteral("CREATE INDEX [%1Report] ON [%1] ([BerichtID])")
                             .arg(QLatin1String(table.host)));
            app.FDatabase->Execute(
                QStringLiteral("CREATE INDEX [%1Parent] ON [%1] ([parentID], [sort])")
                    .arg(QLatin1String(table.app)));
        }
        book.BeginTransaction();
        app.FDatabase->BeginTransaction();
        // A single text has a report to itself, so 10,000 rows need 10,000 app reports; otherwise
        // one report is enough.
        const int reports = Case.singleTexts ? Case.rowsPerClass : 1;
        for (int r = 0; r < reports; ++r) {
            db::TDatabaseValues values;
            // 99 lies outside the class numbers in use, which end at 5, so the reports share no
            // GUID with a rubric row.
            values.Add(QStringLiteral("guID"), GuIDToText(rowGuID(99, r)));
            values.Add(QStringLiteral("parentID"), static_cast<long long>(appBook));
            appReports.push_back(app.Insert(values, QStringLiteral("berichte"), true));
        }
        hostIDs.resize(Case.hostTables.size());
        for (std::size_t c = 0; c < Case.hostTables.size(); ++c) {
            const varnoktest::RubricTable &table = rubricTable(Case.hostTables[c]);
            QStringList columns = QString::fromUtf8(table.hostColumns).split(QStringLiteral(", "));
            // An empty list is skipped, since splitting it would yield one column with an empty
            // name.
            for (const char *more : { table.host2016, table.hostEx })
                if (*more)
                    columns += QString::fromUtf8(more).split(QStringLiteral(", "));
            for (int i = 0; i < Case.rowsPerClass; ++i) {
                db::TDatabaseValues values;
                values.Add(QStringLiteral("UniqueID"), GuIDToString(rowGuID(int(c), i)));
                values.AddDateTime(QStringLiteral("LastChange"), 45000.0 + i / 86400.0);
                values.Add(QStringLiteral("Reihenfolge"), static_cast<long long>(i + 1));
                values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(hostBook));
                // Report IDs are i + 1 or 7; copy builds its host references by the same rule.
                values.Add(QStringLiteral("BerichtID"),
                    static_cast<long long>(Case.singleTexts ? i + 1 : Sides::RepoID));
                for (const QString &column : columns) {
                    // Takes a definition apart: [Uhrzeit] DATETIME gives the name Uhrzeit, with
                    // both brackets cut off, and the type DATETIME, which picks the kind of value
                    // below.
                    const QString name = column.section(QLatin1Char(' '), 0, 0).mid(1).chopped(1);
                    const QString type = column.section(QLatin1Char(' '), 1, 1);
                    if (type == QLatin1String("DATETIME"))
                        values.AddDateTime(name, 45000.25 + i % 300);
                    else if (type == QLatin1String("INTEGER"))
                        values.Add(name, static_cast<long long>(i % 50));
                    else if (type == QLatin1String("BLOB"))
                        values.AddBlobText(
                            name, QStringLiteral("Stand der Arbeiten %1").arg(i), false);
                    else
                        values.Add(name, QStringLiteral("%1 %2").arg(name).arg(i));
                }
                hostIDs[c].push_back(book.Insert(
                    QStringLiteral("[%1]").arg(QLatin1String(table.host)), values, true));
            }
        }
        app.FDatabase->Commit();
        book.CommitTransaction();
    }

    sqlite3 *hostHandle() { return dbs.BookData().Connection()->AsSqlite()->Handle(); }
    sqlite3 *appHandle() { return dbs.AppContext().FDatabase->Handle(); }

    // Every row host -> app, then every row app -> host onto its host row, in one
    // transaction on each side.
    void roundTrip()
    {
        db::TDatabaseHandler &book = dbs.BookData();
        TSyncLiteContextVK &app = dbs.AppContext();
        book.BeginTransaction();
        app.FDatabase->BeginTransaction();
        // Attached after both transactions have begun and detached before the commits, so the
        // trace holds neither; the replays set their own transactions around the recorded
        // statements.
        if (trace)
            for (auto [handle, side] : { std::pair(hostHandle(), 0), std::pair(appHandle(), 1) })
                trace->Attach(handle, side);
        const std::size_t classes = rubric.records.size();
        std::vector<std::vector<std::int64_t>> appIDs(classes);
        for (int i = 0; i < rubric.rowsPerClass; ++i)
            for (std::size_t c = 0; c < classes; ++c)
                appIDs[c].push_back(copy(c, i, true, 0));
        for (int i = 0; i < rubric.rowsPerClass; ++i)
            for (std::size_t c = 0; c < classes; ++c)
                copy(c, i, false, appIDs[c][size_t(i)]);
        if (trace)
            trace->Detach();
        app.FDatabase->Commit();
        book.CommitTransaction();
    }

    // Does one row in one direction. Only on the way back do the app references name a row of the
    // record's type; on the way out the save has none, and the new app row's ID is returned.
    std::int64_t copy(std::size_t C, int I, bool ToApp, std::int64_t AppID)
    {
        const std::unique_ptr<TSyncFullData> record = rubric.records[C]();
        const std::int32_t type = record->DataInfo()->TypeID();
        record->SetGuID(rowGuID(int(C), I));
        varnoktest::TestReferences host;
        host.ids[vkBook] = hostBook;
        host.ids[vkRepo] = rubric.singleTexts ? I + 1 : Sides::RepoID;
        host.ids[type] = hostIDs[C][size_t(I)];
        varnoktest::TestReferences app;
        app.ids[vkBook] = appBook;
        app.ids[vkRepo] = appReports[rubric.singleTexts ? size_t(I) : 0];
        if (ToApp) {
            record->Load(dbs.HostContext(), host);
            record->Save(dbs.AppContext(), app);
            return record->OtherID;
        }
        app.ids[type] = AppID;
        record->Load(dbs.AppContext(), app);
        record->Save(dbs.HostContext(), host);
        return 0;
    }

    const RubricCase &rubric;
    // Declared ahead of dbs, so the year is set before the databases are made and stays until they
    // are gone.
    varnoktest::YearScope year { 2022 };
    varnoktest::VarnokTestDatabases dbs;
    std::int64_t hostBook = 0;
    std::int64_t appBook = 0;
    std::vector<std::int64_t> appReports;
    std::vector<std::vector<std::int64_t>> hostIDs;
    // Not owned. Null unless the replay benchmark sets it for its recording pass, and roundTrip
    // then skips the tracing.
    StatementTrace *trace = nullptr;
};

void BM_RubricClassesThroughTheRecords(benchmark::State &State)
{
    const RubricCase &rubric = rubricCases()[size_t(State.range(0))];
    State.SetLabel(rubric.name);
    for (auto _ : State) {
        State.PauseTiming();
        RubricSides sides(rubric);
        State.ResumeTiming();
        sides.roundTrip();
    }
}

// A host text of the engine with its "?" markers named again (":r1", ":r2", ...), as the
// database handler takes them, and the values in their order.
struct HandlerRun
{
    QString sql;
    QVariantList values;
    bool select = false;
};

// Turns an engine text back into one the handler accepts. Markers are numbered in order of
// appearance and the values sorted by index, so with bare markers the third value belongs to :r3.
// [A]=? AND [B]=? becomes [A]=:r1 AND [B]=:r2.
HandlerRun handlerRun(const TracedRun &Run)
{
    HandlerRun run;
    const QString native = QString::fromUtf8(Run.sql);
    int marker = 0;
    QChar quote;
    for (const QChar c : native) {
        // Quoted parts are copied unchanged, so a question mark within a name or string gets no
        // number.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
        } else if (c == QLatin1Char('?')) {
            run.sql += QStringLiteral(":r%1").arg(++marker);
            continue;
        }
        run.sql += c;
    }
    std::vector<std::pair<int, TracedValue>> values = Run.values;
    std::sort(values.begin(), values.end(),
        [](const auto &A, const auto &B) { return A.first < B.first; });
    for (const auto &[index, value] : values) {
        switch (value.type) {
        case SQLITE_INTEGER:
            run.values << QVariant(qint64(value.integer));
            break;
        case SQLITE_FLOAT:
            run.values << QVariant(value.real);
            break;
        case SQLITE_TEXT:
            run.values << QVariant(QString::fromUtf8(value.bytes));
            break;
        case SQLITE_BLOB:
            run.values << QVariant(value.bytes);
            break;
        default:
            // An empty QVariant keeps the place of a NULL; leaving it out would shift the later
            // values by one.
            run.values << QVariant();
            break;
        }
    }
    run.select = native.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
    return run;
}

// Runs the recorded statements in their first order, host and app mixed, as later ones may need
// rows that earlier ones wrote. HostRuns has one entry per trace entry, so r indexes both.
void replayThroughHandler(
    RubricSides &Sides, const StatementTrace &Trace, const std::vector<HandlerRun> &HostRuns)
{
    db::TDatabaseHandler &book = Sides.dbs.BookData();
    TSQLite3Database &app = *Sides.dbs.AppContext().FDatabase;
    std::map<QByteArray, std::unique_ptr<TSQLite3Statement>> prepared;
    book.BeginTransaction();
    app.BeginTransaction();
    std::int64_t sink = 0;
    for (std::size_t r = 0; r < Trace.runs.size(); ++r) {
        const TracedRun &run = Trace.runs[r];
        if (run.side == 0) {
            const HandlerRun &host = HostRuns[r];
            if (!host.select) {
                sink += book.ExecSQL(host.sql, host.values);
                continue;
            }
            db::TDatabaseQuery *query = book.OpenSQL(host.sql, host.values);
            // The fields are fetched so that reading counts in the time; the lengths go into sink,
            // which keeps the compiler from dropping the work.
            for (; !query->Eof(); query->Next())
                for (int c = 0; c < query->FieldCount(); ++c)
                    sink += query->FieldAsString(c, QString()).size();
            query->Close();
            continue;
        }
        std::unique_ptr<TSQLite3Statement> &statement = prepared[run.sql];
        if (!statement)
            statement.reset(app.Prepare(QString::fromUtf8(run.sql)));
        statement->Reset();
        // Needed for NULLs: they are not bound below, so a value from the run before would
        // otherwise stay in place.
        statement->ClearBindings();
        for (const auto &[index, value] : run.values) {
            switch (value.type) {
            case SQLITE_INTEGER:
                statement->BindInt64(index, value.integer);
                break;
            case SQLITE_FLOAT:
                statement->BindDouble(index, value.real);
                break;
            case SQLITE_TEXT:
                statement->BindText(index, QString::fromUtf8(value.bytes));
                break;
            case SQLITE_BLOB:
                statement->BindBlob(index, value.bytes);
                break;
            default:
                break;
            }
        }
        while (statement->NextRow())
            for (int c = 0; c < statement->ColumnCount(); ++c)
                sink += statement->ColumnAsText(c).size();
    }
    prepared.clear();
    app.Commit();
    book.CommitTransaction();
    benchmark::DoNotOptimize(sink);
}

// The statements the records ran, run again on fresh databases with their bound values and
// their rows read. Arg 1 = 0: on the engine itself, each text prepared once on each side;
// 1: the host's through the database handler (as the raw program above runs them), the app's
// on statements of the app connection prepared once per text.
void BM_RubricClassesReplayed(benchmark::State &State)
{
    const RubricCase &rubric = rubricCases()[size_t(State.range(0))];
    State.SetLabel(rubric.name);
    // Outlives the loop, and has to: the replay on the engine binds text and blobs straight from
    // its runs.
    StatementTrace trace;
    {
        RubricSides sides(rubric);
        sides.trace = &trace;
        sides.roundTrip();
    }
    State.counters["statements"] = double(trace.runs.size());
    const bool throughHandler = State.range(1) != 0;
    std::vector<HandlerRun> hostRuns;
    // Converted ahead of the clock. App runs get an empty entry so that the positions match
    // trace.runs.
    if (throughHandler)
        for (const TracedRun &run : trace.runs)
            hostRuns.push_back(run.side == 0 ? handlerRun(run) : HandlerRun());
    for (auto _ : State) {
        if (throughHandler) {
            State.PauseTiming();
            RubricSides sides(rubric);
            State.ResumeTiming();
            replayThroughHandler(sides, trace, hostRuns);
            continue;
        }
        State.PauseTiming();
        RubricSides sides(rubric);
        State.ResumeTiming();
        sqlite3 *handles[] = { sides.hostHandle(), sides.appHandle() };
        // One map per side: a statement belongs to one connection, even where both sides use the
        // same text.
        std::map<QByteArray, sqlite3_stmt *> prepared[2];
        for (sqlite3 *handle : handles)
            sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
        std::int64_t sink = 0;
        for (const TracedRun &run : trace.runs) {
            // A new text gives a null pointer, which the prepare call fills in the map itself.
            sqlite3_stmt *&statement = prepared[run.side][run.sql];
            if (!statement)
                sqlite3_prepare_v2(handles[run.side], run.sql.constData(), int(run.sql.size()),
                    &statement, nullptr);
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
            for (const auto &[index, value] : run.values) {
                switch (value.type) {
                case SQLITE_INTEGER:
                    sqlite3_bind_int64(statement, index, value.integer);
                    break;
                case SQLITE_FLOAT:
                    sqlite3_bind_double(statement, index, value.real);
                    break;
                case SQLITE_TEXT:
                    // SQLITE_STATIC makes SQLite use the bytes without a copy. That holds because
                    // they lie in trace.runs, which stays unchanged until the statements are
                    // finalised.
                    sqlite3_bind_text(statement, index, value.bytes.constData(),
                        int(value.bytes.size()), SQLITE_STATIC);
                    break;
                case SQLITE_BLOB:
                    sqlite3_bind_blob(statement, index, value.bytes.constData(),
                        int(value.bytes.size()), SQLITE_STATIC);
                    break;
                default:
                    break;
                }
            }
            while (sqlite3_step(statement) == SQLITE_ROW) {
                for (int c = 0, n = sqlite3_column_count(statement); c < n; ++c) {
                    // Values are fetched by their stored kind and added up, so the reading is part
                    // of the time and its result is used.
                    switch (sqlite3_column_type(statement, c)) {
                    case SQLITE_INTEGER:
                        sink += sqlite3_column_int64(statement, c);
                        break;
                    case SQLITE_FLOAT:
                        sink += std::int64_t(sqlite3_column_double(statement, c));
                        break;
                    case SQLITE_TEXT:
                    case SQLITE_BLOB:
                        sink += QString::fromUtf8(
                            reinterpret_cast<const char *>(sqlite3_column_text(statement, c)),
                            sqlite3_column_bytes(statement, c))
                                    .size();
                        break;
                    default:
                        break;
                    }
                }
            }
        }
        for (sqlite3 *handle : handles)
            sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        // Finalised here, as the connections belong to sides, which is destroyed at the end of the
        // loop body, and statements have to be gone before their connection closes.
        for (auto &side : prepared)
            for (auto &[sql, statement] : side)
                sqlite3_finalize(statement);
        benchmark::DoNotOptimize(sink);
    }
}

// One run per case, so a case added to the list is measured without a change here.
void rubricClassArgs(benchmark::internal::Benchmark *B)
{
    for (int i = 0; i < int(rubricCases().size()); ++i)
        B->Arg(i);
}

void rubricReplayArgs(benchmark::internal::Benchmark *B)
{
    // Two runs per case, engine first and handler second: five cases make ten.
    for (int i = 0; i < int(rubricCases().size()); ++i)
        for (int handler : { 0, 1 })
            B->Args({ i, handler });
}

BENCHMARK(BM_RubricClassesThroughTheRecords)
    ->Apply(rubricClassArgs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_RubricClassesReplayed)
    ->Apply(rubricReplayArgs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
// Defines main, so it stands outside the unnamed namespace.
BENCHMARK_MAIN();
