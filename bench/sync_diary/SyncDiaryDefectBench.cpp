// The defect tracking of one book: 10,000 tracked defects with two markers and a picture each
// copied from the host book to an app database and back onto the host rows, once through the
// records (host Load, app Save; app Load, host Save with the record's GUID look-up) and once
// with the same statements and bindings run directly. Host year 2022 with the 2019
// extension, app database version 29. Pictures as rows: the app row names its file, the host
// save leaves the picture's file and preview alone (the storages move the files themselves).
//
// And 500 plans of the plan editor converted to the device format through the diary's plan
// conversion (the library's adapter, bound as at the library's start) beside the plan
// control's own load and app-mode save.

#include "../../tests/plan/files/PlanFileFixture.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncFull.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullBild.h"
#include "sync/diary/SyncFullMV.h"
#include "sync/diary/SyncPlanConverter.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/library/PlanConverterAdapter.h"
#include "sync/utils/SyncUtiles.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace synchronisation;

namespace {

// Each defect brings two markers and one picture, so a host book holds 40,000 rows: 10,000
// defects, 20,000 markers and 10,000 pictures.
constexpr int Defects = 10000;
constexpr int Year = 2022;
const QUuid BookGuID { QStringLiteral("{5B1D4E2A-7C3F-4A11-9E2D-0C6B7A8F9001}") };

// A small table of the current row ID per record type, one instance for each side. The benchmark
// sets the book once and the defect anew for each step, so that markers and pictures find the
// defect they belong to.
class References : public TSyncReferences
{
public:
    // GUIDs are not kept here: the answer is a null GUID and false, whatever the type.
    bool GetGuID(std::int32_t, QUuid &GuID, bool) override
    {
        GuID = QUuid();
        return false;
    }
    // A type that was never set yields 0 and false. That works as "none" because the row IDs
    // stored here start at 1.
    bool GetID(std::int32_t TypeID, std::int64_t &ID, bool) override
    {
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

// The key of a host row and its GUID. The ID stays 0 until the insert has returned the real one.
struct Row
{
    std::int64_t id = 0;
    QUuid guid;
};

// A host with one book file holding the defect tracking tables and the picture table, an app
// database with the app's tables; indexes on the host GUID columns and the app's parent and
// sort. The host rows are written before the clock runs.
struct Sides
{
    // Builds both sides from nothing: the files and tables first, then the two contexts on them,
    // and last the host rows. fillHost needs the opened book and its ID, so it cannot move further
    // up.
    explicit Sides(const QString &Folder)
    {
        // The year is static state of the application, so it is set before the host context is
        // created.
        TAppContext::YearVersion = Year;
        SetRegistryYearVersion(Year);
        RegisterVarnokDataInfos();
        const QString mainPath = QDir(Folder).filePath(QStringLiteral("Main.db3"));
        const QString bookPath = QDir(Folder).filePath(QStringLiteral("Book1.db3"));
        const QString appPath = QDir(Folder).filePath(QStringLiteral("AppData.db3"));
        // The benchmarks build a new Sides in the same folder for each iteration. With the files
        // of the iteration before still there, CREATE TABLE would fail on the existing tables.
        for (const QString &path : { mainPath, bookPath, appPath })
            QFile::remove(path);
        {
            // The three handlers in this block serve only the creation of the tables. They are
            // released at its end, before the contexts open the same files.
            auto main = db::TDatabaseHandler::FromFile(db::dftSqlite, mainPath);
            main->ExecSQL(QStringLiteral(
                "CREATE TABLE [Tagebuch] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [UniqueID] "
                "TEXT, [Name] TEXT, [DateiName] TEXT, [SyncID] TEXT, [TagebuchName] TEXT, "
                "[LastChange] DATETIME)"));
            // :p1 appears twice, so UniqueID and SyncID both receive the book's GUID. DateiName
            // takes the full path of the book file.
            main->ExecSQL(QStringLiteral("INSERT INTO [Tagebuch] ([UniqueID], [SyncID], [Name], "
                                         "[DateiName]) VALUES (:p1, :p1, :p2, :p3)"),
                { GuIDToString(BookGuID), QStringLiteral("Haus 1"), bookPath });
            auto book = db::TDatabaseHandler::FromFile(db::dftSqlite, bookPath);
            book->ExecSQL(QStringLiteral(
                "CREATE TABLE [Mangel_Erfassung] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, "
                "[UniqueID] TEXT, [LastChange] DATETIME, [Reihenfolge] INTEGER, [TagebuchID] "
                "INTEGER, [PlanID] INTEGER, [Nummer] INTEGER, [Mangel] TEXT, [Verursacher_Firma] "
                "TEXT, [Verursacher_Branche] TEXT, [Verursacher_Ansprechpartner] TEXT, "
                "[Verursacher_Telefon] TEXT, [Verursacher_Fax] TEXT, [Verursacher_Funk] TEXT, "
                "[Verursacher_EMail] TEXT, [Verursacher_Plz] TEXT, [Verursacher_Ort] TEXT, "
                "[Verursacher_Strasse] TEXT, [Frist] DATETIME, [Status] TEXT, [KontrolliertAm] "
                "DATETIME, [KontrolliertVon] TEXT, [Bemerkung] BLOB, [Erfassungsdatum] DATETIME, "
                "[Gebaude] TEXT, [Geschoss] TEXT, [Raum] TEXT)"));
            book->ExecSQL(QStringLiteral(
                "CREATE TABLE [Mangel_Plan] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [UniqueID] "
                "TEXT, [LastChange] DATETIME, [Reihenfolge] INTEGER, [TagebuchID] INTEGER, "
                "[Bezeichnung] TEXT, [PlanData] BLOB)"));
            book->ExecSQL(QStringLiteral(
                "CREATE TABLE [Mangel_Marker] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, "
                "[MarkerName] TEXT, [LastChange] DATETIME, [TagebuchID] INTEGER, [MangelID] "
                "INTEGER, [PlanID] INTEGER, [MarkerTyp] INTEGER, [MarkerLeft] REAL, [MarkerTop] "
                "REAL, [MarkerBreite] REAL, [MarkerHoehe] REAL, [MarkerAngle] REAL, "
                "[MarkerText] TEXT, [MarkerDateiName] TEXT, [TextColor] INTEGER, [TextPosition] "
                "INTEGER, [TextLeft] REAL, [TextTop] REAL, [TextSize] REAL)"));
            book->ExecSQL(QStringLiteral(
                "CREATE TABLE [RubrikBilder] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [Guid] "
                "TEXT, [LastChange] DATETIME, [Reihenfolge] INTEGER, [Caption] TEXT, [Pfad] "
                "TEXT, [Beschreibung] BLOB, [RubrikID] INTEGER, [Fotos] BLOB, [Vorschaubild] "
                "BLOB, [DS_ID] INTEGER, [Bilddatum] DATETIME, [TagebuchID] INTEGER, [BerichtID] "
                "INTEGER, [ProtokollID] INTEGER)"));
            // The way back finds its host rows by GUID. Without these indexes each look-up would
            // read through up to 20,000 rows, and the scans would outweigh the copying that is to
            // be measured.
            for (const char *index : { "CREATE INDEX [a] ON [Mangel_Erfassung] ([UniqueID])",
                     "CREATE INDEX [b] ON [Mangel_Marker] ([MarkerName])",
                     "CREATE INDEX [c] ON [RubrikBilder] ([Guid])" })
                book->ExecSQL(QString::fromLatin1(index));
            auto app = db::TDatabaseHandler::FromFile(db::dftSqlite, appPath);
            app->ExecSQL(QStringLiteral("CREATE TABLE [DatabaseMeta] ([name] TEXT, [value] TEXT)"));
            app->ExecSQL(QStringLiteral("INSERT INTO [DatabaseMeta] VALUES ('version', '29')"));
            // The columns shared by the three app tables. The text opens the parenthesis and ends
            // in a comma, so each table has to append at least one column and the closing
            // parenthesis.
            const QString head = QStringLiteral("([guID] TEXT, [myChanged] TEXT, [pcChanged] "
                                                "TEXT, [sort] INTEGER, [parentID] INTEGER, "
                                                "[dataState] INTEGER, ");
            app->ExecSQL(QStringLiteral("CREATE TABLE [mangel_verfolgung] ") + head
                + QStringLiteral("[nummer] INTEGER, [mangel] TEXT, [frist] TEXT, [behoben] TEXT, "
                                 "[kontrolleam] TEXT, [kontrollevon] TEXT, [bemerkung] TEXT, "
                                 "[planGuID] TEXT, [planID] INTEGER, [kontakt_firma] TEXT, "
                                 "[kontakt_name] TEXT, [kontakt_mail] TEXT, [kontakt_tel] TEXT, "
                                 "[kontakt_cel] TEXT, [kontakt_fax] TEXT, [kontakt_plz] TEXT, "
                                 "[kontakt_ort] TEXT, [kontakt_str] TEXT, [kontakt_branche] "
                                 "TEXT, [kontakt_vorname] TEXT, [gewerk] TEXT, "
                                 "[erfassungsdatum] TEXT, [gebaude] TEXT, [geschoss] TEXT, "
                                 "[raum] TEXT)"));
            app->ExecSQL(QStringLiteral("CREATE TABLE [mangel_marker] ") + head
                + QStringLiteral("[mtype] INTEGER, [x] REAL, [y] REAL, [param1] REAL, [param2] "
                                 "REAL, [angle] REAL, [text] TEXT, [file] TEXT, [textcolor] "
                                 "INTEGER, [textposition] INTEGER, [textx] REAL, [texty] REAL, "
                                 "[textsize] REAL)"));
            app->ExecSQL(QStringLiteral("CREATE TABLE [bilder] ") + head
                + QStringLiteral("[size] INTEGER, [name] TEXT, [pfad] TEXT, [beschreibung] TEXT, "
                                 "[extern] INTEGER, [dataID] INTEGER, [rubrikID] INTEGER, "
                                 "[taken] TEXT)"));
            // The next sort number is the MAX of sort under one parent. All defects and all
            // pictures share the book as parent, so without the index each insert would take
            // longer than the one before.
            for (const char *index :
                { "CREATE INDEX [a] ON [mangel_verfolgung] ([parentID], [sort])",
                    "CREATE INDEX [b] ON [mangel_marker] ([parentID], [sort])",
                    "CREATE INDEX [c] ON [bilder] ([parentID], [sort])" })
                app->ExecSQL(QString::fromLatin1(index));
        }
        FMain = db::TDatabaseHandler::FromFile(db::dftSqlite, mainPath);
        host = std::make_unique<TSyncDataContextVK>(FMain.get(), false);
        // Opening the book comes before the calls below that work on it: the look-up of its ID
        // and, in fillHost, the inserts through Data().
        host->OpenBook(BookGuID);
        host->FHas2019Ex1 = true;
        app = std::make_unique<TSyncLiteContextVK>();
        app->FDatabase = std::make_unique<TSQLite3Database>();
        app->FDatabase->Open(appPath);
        app->FDatabasePath = appPath;
        app->Initialise();
        bookID = host->GetBookID(BookGuID);
        // The app database has no table of books here. 1 is merely the parent ID under which the
        // defects and pictures are filed.
        appBook = 1;
        fillHost();
    }
    // The host context was given a plain pointer to FMain, so the handler must outlive it and goes
    // last. Releasing all three also lets go of the files before the next iteration deletes them.
    ~Sides()
    {
        app.reset();
        host.reset();
        FMain.reset();
    }

    // Writes the host rows defect by defect and notes ID and GUID of each. The defect has to be
    // inserted before its markers and its picture, because both store its new ID.
    void fillHost()
    {
        db::TDatabaseHandler &book = *host->Data();
        // The picture is 4096 equal bytes and no real image; only its size and the cost of reading
        // it matter here.
        const QByteArray photo(4096, 'p');
        // One transaction around all 40,000 inserts; otherwise SQLite would commit each of them on
        // its own.
        book.BeginTransaction();
        for (int i = 0; i < Defects; ++i) {
            // Stamps one second apart: i = 0 gives 45000.0, i = 9999 about 45000.1157. The
            // defect's markers and picture share its stamp.
            const double stamp = 45000.0 + i / 86400.0;
            db::TDatabaseValues d;
            // The GUID is needed for the values below, the ID is known only after the insert;
            // until then it is 0.
            defects.push_back({ 0, NewGuID() });
            d.Add(QStringLiteral("UniqueID"), GuIDToString(defects.back().guid));
            d.AddDateTime(QStringLiteral("LastChange"), stamp);
            d.Add(QStringLiteral("Reihenfolge"), static_cast<long long>(i + 1));
            d.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
            // No plan: Mangel_Plan stays empty, so a join on this ID finds no row.
            d.Add(QStringLiteral("PlanID"), 0);
            d.Add(QStringLiteral("Nummer"), i + 1);
            d.Add(QStringLiteral("Mangel"), QStringLiteral("Riss in der Wand %1").arg(i));
            d.Add(QStringLiteral("Verursacher_Firma"), QStringLiteral("Putz GmbH"));
            d.Add(QStringLiteral("Verursacher_Branche"), QStringLiteral("Putz"));
            d.Add(QStringLiteral("Verursacher_Ansprechpartner"), QStringLiteral("Muster, Max"));
            d.Add(QStringLiteral("Verursacher_Telefon"), QStringLiteral("0301"));
            d.Add(QStringLiteral("Verursacher_EMail"), QStringLiteral("max@putz.example"));
            d.Add(QStringLiteral("Verursacher_Ort"), QStringLiteral("Berlin"));
            // The deadlines repeat every 50 defects: i = 49 gives 45149.0, i = 50 is back at
            // 45100.0.
            d.AddDateTime(QStringLiteral("Frist"), 45100.0 + i % 50);
            d.Add(QStringLiteral("Status"), QStringLiteral("offen"));
            d.Add(QStringLiteral("KontrolliertVon"), QStringLiteral("Meier"));
            d.AddBlobText(QStringLiteral("Bemerkung"), QStringLiteral("beobachten"), false);
            d.AddDateTime(QStringLiteral("Erfassungsdatum"), 45000.0 + i % 50);
            d.Add(QStringLiteral("Gebaude"), QStringLiteral("Haus 1"));
            d.Add(QStringLiteral("Geschoss"), QStringLiteral("EG"));
            d.Add(QStringLiteral("Raum"), QStringLiteral("0.%1").arg(i % 40));
            defects.back().id = book.Insert(QStringLiteral("[Mangel_Erfassung]"), d, true);
            // The markers are appended in pairs, so marker k of defect i stands at 2 * i + k;
            // those of defect 3 are at 6 and 7. Both benchmarks compute the index this way.
            for (int k = 0; k < 2; ++k) {
                db::TDatabaseValues m;
                markers.push_back({ 0, NewGuID() });
                m.Add(QStringLiteral("MarkerName"), GuIDToString(markers.back().guid));
                m.AddDateTime(QStringLiteral("LastChange"), stamp);
                m.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
                m.Add(QStringLiteral("MangelID"), static_cast<long long>(defects.back().id));
                m.Add(QStringLiteral("PlanID"), 0);
                m.Add(QStringLiteral("MarkerTyp"), 1 + k);
                m.Add(QStringLiteral("MarkerLeft"), 1.5 + i);
                m.Add(QStringLiteral("MarkerTop"), 2.25 + k);
                m.Add(QStringLiteral("MarkerBreite"), 0.5);
                m.Add(QStringLiteral("MarkerHoehe"), 0.75);
                m.Add(QStringLiteral("MarkerAngle"), 45.0);
                m.Add(QStringLiteral("MarkerText"), QStringLiteral("M%1").arg(i));
                m.Add(QStringLiteral("MarkerDateiName"), QString());
                m.Add(QStringLiteral("TextColor"), 255);
                m.Add(QStringLiteral("TextPosition"), 2);
                m.Add(QStringLiteral("TextLeft"), 1.25);
                m.Add(QStringLiteral("TextTop"), 3.5);
                m.Add(QStringLiteral("TextSize"), 12.0);
                markers.back().id = book.Insert(QStringLiteral("[Mangel_Marker]"), m, true);
            }
            db::TDatabaseValues b;
            pictures.push_back({ 0, NewGuID() });
            b.Add(QStringLiteral("Guid"), GuIDToString(pictures.back().guid));
            b.AddDateTime(QStringLiteral("LastChange"), stamp);
            b.Add(QStringLiteral("Reihenfolge"), 1);
            b.Add(QStringLiteral("Caption"), QStringLiteral("riss%1.jpg").arg(i));
            b.Add(QStringLiteral("Pfad"), QStringLiteral("riss%1.jpg").arg(i));
            b.AddMemoText(QStringLiteral("Beschreibung"), QStringLiteral("Riss"), false);
            b.Add(QStringLiteral("RubrikID"), 50);
            b.AddVariant(QStringLiteral("Fotos"), photo);
            // The picture names its defect here, while a marker does so in MangelID.
            b.Add(QStringLiteral("DS_ID"), static_cast<long long>(defects.back().id));
            b.Add(QStringLiteral("TagebuchID"), static_cast<long long>(bookID));
            b.Add(QStringLiteral("BerichtID"), 0);
            pictures.back().id = book.Insert(QStringLiteral("[RubrikBilder]"), b, true);
        }
        book.CommitTransaction();
    }

    // Declared ahead of host, which works on this handler through a plain pointer; the destructor
    // releases the two in the opposite order.
    std::unique_ptr<db::TDatabaseHandler> FMain;
    std::unique_ptr<TSyncDataContextVK> host;
    std::unique_ptr<TSyncLiteContextVK> app;
    std::int64_t bookID = 0;
    std::int64_t appBook = 0;
    // Filled side by side in fillHost: defects[i] belongs with pictures[i] and with markers[2 * i]
    // and markers[2 * i + 1]. The order must not change, as the benchmarks match the rows by index
    // alone.
    std::vector<Row> defects;
    std::vector<Row> markers;
    std::vector<Row> pictures;
};

// ---- Through the records -----------------------------------------------------------------

template <class Record>
std::int64_t toApp(Sides &S, References &Host, References &App, const Row &R)
{
    // Host to app: Load reads the host row named by LocalID, Save writes the app row. The app
    // row's ID is then in OtherID and is handed back, since the way back needs it to find the row
    // again.
    Record record;
    record.SetGuID(R.guid);
    record.LocalID = R.id;
    record.Load(*S.host, Host);
    record.Save(*S.app, App);
    return record.OtherID;
}

template <class Record>
void toHost(Sides &S, References &Host, References &App, std::int64_t AppID, const QUuid &GuID)
{
    // App to host: Load reads the app row named by OtherID. LocalID is not set, so the host Save
    // has only the GUID to find the existing row by.
    Record record;
    record.SetGuID(GuID);
    record.OtherID = AppID;
    record.Load(*S.app, App);
    record.Save(*S.host, Host);
}

// Copies the whole book to the app database and then back onto the same host rows, using one
// record object per row and direction. BM_DefectsRaw goes through the rows in the same order,
// which makes the two figures comparable.
void BM_DefectsThroughTheRecords(benchmark::State &State)
{
    QTemporaryDir dir;
    for (auto _ : State) {
        // Building the databases takes 40,000 inserts of its own and is kept off the clock.
        State.PauseTiming();
        Sides sides(dir.path());
        State.ResumeTiming();
        db::TDatabaseHandler &book = *sides.host->Data();
        // Each database gets one transaction around both directions, so the time holds one commit
        // per side and not one per row.
        book.BeginTransaction();
        sides.app->FDatabase->BeginTransaction();
        References host;
        References app;
        // Each side has its own ID for the book. Both are set once here and stay valid for the
        // whole run, unlike the defect's ID.
        host.ids[vkBook] = sides.bookID;
        app.ids[vkBook] = sides.appBook;
        // The host save leaves the picture's file alone; the app row names its file.
        host.FIgnoreFile = true;
        std::vector<std::int64_t> defects, markers, pictures;
        for (int i = 0; i < Defects; ++i) {
            defects.push_back(toApp<TSyncFullMVMangel>(sides, host, app, sides.defects[i]));
            // From here on this defect is the current one on both sides. It must be set before the
            // markers and the picture are copied, or they would be attached to the defect before.
            host.ids[vkMVMangel] = sides.defects[i].id;
            app.ids[vkMVMangel] = defects.back();
            for (int k = 0; k < 2; ++k)
                markers.push_back(
                    toApp<TSyncFullMVMarker>(sides, host, app, sides.markers[2 * i + k]));
            pictures.push_back(toApp<TSyncFullMVBild>(sides, host, app, sides.pictures[i]));
        }
        // The way back starts only when the app database holds all rows. The first loop left the
        // last defect as the current one, so the references are set again for each defect.
        for (int i = 0; i < Defects; ++i) {
            host.ids[vkMVMangel] = sides.defects[i].id;
            app.ids[vkMVMangel] = defects[i];
            toHost<TSyncFullMVMangel>(sides, host, app, defects[i], sides.defects[i].guid);
            for (int k = 0; k < 2; ++k)
                toHost<TSyncFullMVMarker>(
                    sides, host, app, markers[2 * i + k], sides.markers[2 * i + k].guid);
            toHost<TSyncFullMVBild>(sides, host, app, pictures[i], sides.pictures[i].guid);
        }
        sides.app->FDatabase->Commit();
        book.CommitTransaction();
    }
}
// The number of iterations is fixed because each one first builds both databases. CPU time is
// taken for the whole process, so work on other threads would count as well.
BENCHMARK(BM_DefectsThroughTheRecords)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// ---- The same statements run directly ----------------------------------------------------

using Statement = std::unique_ptr<TSQLite3Statement>;

// Helpers for the prepared statements on the app database. The database is only referenced and has
// to outlive this object.
struct Raw
{
    explicit Raw(TSQLite3Database &Db)
        : db(Db)
    {
    }
    // The returned statement is owned by the caller through the unique_ptr.
    Statement prepare(const char *Sql) { return Statement(db.Prepare(QString::fromUtf8(Sql))); }
    // The sort number behind the last row of a parent. Without rows MAX yields NULL, which SQLite
    // reads as the integer 0, so the first row gets 1; after rows 1 and 2 the result is 3. The
    // reset frees the statement for the next parent.
    std::int64_t nextSort(TSQLite3Statement &Sort, std::int64_t Parent)
    {
        Sort.BindInt64(1, Parent);
        Sort.Step();
        const std::int64_t next = Sort.ColumnAsInt64(0) + 1;
        Sort.Reset();
        return next;
    }
    // Runs an insert whose parameters are already bound and returns the new row's ID. SQLite keeps
    // bindings across a reset, so a parameter that is not bound again would carry the value of the
    // row before.
    std::int64_t insert(TSQLite3Statement &Insert)
    {
        Insert.Step();
        Insert.Reset();
        return db.LastInsertRowID();
    }
    TSQLite3Database &db;
};

// The lower bound for the record benchmark: values go straight from the result columns to the
// bindings, with no record in between. Statements, columns and indexes have to be kept in step by
// hand, since everything is addressed by position.
void BM_DefectsRaw(benchmark::State &State)
{
    QTemporaryDir dir;
    for (auto _ : State) {
        State.PauseTiming();
        Sides sides(dir.path());
        State.ResumeTiming();
        db::TDatabaseHandler &book = *sides.host->Data();
        TSQLite3Database &appDb = *sides.app->FDatabase;
        book.BeginTransaction();
        appDb.BeginTransaction();
        // Declared after sides, as are the statements below, so they are destroyed first, while
        // the app database is still open.
        Raw raw(appDb);
        // Result columns count from 0: number 5, defect text 6, company 7, up to the room at 26.
        // LastChange is selected twice because the host keeps one stamp where the app row has two,
        // myChanged and pcChanged.
        const QString defectSelect = QStringLiteral(
            "SELECT a.[ID], a.[UniqueID], a.[LastChange], a.[LastChange], a.[Reihenfolge], "
            "a.Nummer, a.Mangel, a.Verursacher_Firma, a.Verursacher_Branche, "
            "a.Verursacher_Ansprechpartner, a.Verursacher_Telefon, a.Verursacher_Fax, "
            "a.Verursacher_Funk, a.Verursacher_EMail, a.Verursacher_Plz, a.Verursacher_Ort, "
            "a.Verursacher_Strasse, a.Frist, a.Status, a.KontrolliertAm, a.KontrolliertVon, "
            "a.Bemerkung, b.[UniqueID], a.[Erfassungsdatum], a.[Gebaude], a.[Geschoss], "
            "a.[Raum] FROM [Mangel_Erfassung] AS a LEFT OUTER JOIN Mangel_Plan AS b ON "
            "b.[ID]=a.[PlanID] WHERE a.[ID]=:p1");
        // Markers have no sort column in the host. The constant 0 holds its place at index 4, so
        // the columns of their own begin at 5, as in the other two selects.
        const QString markerSelect = QStringLiteral(
            "SELECT [ID], [MarkerName], [LastChange], [LastChange], 0 AS Reihenfolge, "
            "[MarkerTyp], [MarkerLeft], [MarkerTop], [MarkerBreite], [MarkerHoehe], "
            "[MarkerAngle], [MarkerText], [MarkerDateiName], [TextColor], [TextPosition], "
            "[TextLeft], [TextTop], [TextSize] FROM [Mangel_Marker] WHERE [ID]=:p1");
        const QString pictureSelect = QStringLiteral(
            "SELECT [ID], [Guid], [LastChange], [LastChange], [Reihenfolge], Caption, Pfad, "
            "Beschreibung, RubrikID, Fotos, DS_ID, Bilddatum FROM [RubrikBilder] WHERE "
            "[ID]=:p1");
        // The app statements are prepared once per iteration and reused for all rows; only their
        // parameters change.
        Statement defectSort = raw.prepare(
            "SELECT MAX([Sort]) FROM [mangel_verfolgung] WHERE parentID=?1");
        Statement markerSort = raw.prepare("SELECT MAX([Sort]) FROM [mangel_marker] WHERE parentID=?1");
        Statement pictureSort = raw.prepare("SELECT MAX([Sort]) FROM [bilder] WHERE parentID=?1");
        // Parameters count from 1 while result columns count from 0. The contact starts with the
        // name at ?6, not with the company as in the host select, so the numbers of the two
        // statements do not run in parallel.
        Statement defectInsert = raw.prepare(
            "INSERT INTO [mangel_verfolgung] (myChanged, pcChanged, sort, parentID, guID, "
            "kontakt_name, kontakt_vorname, kontakt_branche, kontakt_firma, kontakt_mail, "
            "kontakt_tel, kontakt_cel, kontakt_fax, kontakt_plz, kontakt_ort, kontakt_str, "
            "nummer, mangel, frist, behoben, kontrolleam, kontrollevon, bemerkung, planGuID, "
            "planID, erfassungsdatum, gebaude, geschoss, raum) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
            "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, "
            "?24, ?25, ?26, ?27, ?28, ?29)");
        Statement markerInsert = raw.prepare(
            "INSERT INTO [mangel_marker] (myChanged, pcChanged, sort, parentID, guID, mtype, x, "
            "y, param1, param2, angle, text, file, textcolor, textposition, textx, texty, "
            "textsize) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
            "?15, ?16, ?17, ?18)");
        Statement pictureInsert = raw.prepare(
            "INSERT INTO [bilder] (myChanged, pcChanged, sort, parentID, guID, name, pfad, size, "
            "extern, beschreibung, dataID, rubrikID) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
            "?10, ?11, ?12)");
        // The app tables declare no key of their own, so rows are addressed by SQLite's rowid. The
        // constant 0 takes up index 14; removing it would shift the trade from 15 to 14 and all
        // columns after it.
        Statement defectRead = raw.prepare(
            "SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], kontakt_firma, "
            "kontakt_name, kontakt_mail, kontakt_tel, kontakt_cel, kontakt_fax, kontakt_plz, "
            "kontakt_ort, kontakt_str, 0, kontakt_branche, kontakt_vorname, [nummer], [mangel], "
            "[frist], [behoben], [kontrolleam], [kontrollevon], [bemerkung], [planGuID], "
            "[gewerk], [erfassungsdatum], [gebaude], [geschoss], [raum] FROM "
            "[mangel_verfolgung] WHERE [rowid]=?1");
        Statement markerRead = raw.prepare(
            "SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], [mtype], [x], [y], "
            "[param1], [param2], [angle], [text], [file], [textcolor], [textposition], [textx], "
            "[texty], [textsize] FROM [mangel_marker] WHERE [rowid]=?1");
        Statement pictureRead = raw.prepare(
            "SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], [size], [name], [pfad], "
            "[beschreibung], [dataID], [rubrikID], [taken] FROM [bilder] WHERE [rowid]=?1");
        // Leads from a picture's dataID, the rowid of the app defect, to that defect's GUID.
        Statement ownerGuID = raw.prepare("SELECT [GuID] FROM [mangel_verfolgung] WHERE [rowid]=?1");

        std::vector<std::int64_t> defects, markers, pictures;
        for (int i = 0; i < Defects; ++i) {
            const std::int64_t defectID = sides.defects[i].id;
            {
                // The row is read directly from the returned query, which is closed here but not
                // deleted. All its values have to be bound before Close.
                db::TDatabaseQuery *q = book.OpenSQL(defectSelect, { qint64(defectID) });
                TSQLite3Statement &s = *defectInsert;
                const platform::rtl::TDateTime my = q->FieldAsDateTime(2, 0);
                s.BindDateTime(1, my);
                s.BindDateTime(2, q->FieldAsDateTime(3, 0));
                s.BindInt64(3, raw.nextSort(*defectSort, sides.appBook));
                s.BindInt64(4, sides.appBook);
                // The host rows are written with GuIDToString and the app rows with GuIDToText, so
                // the GUID is parsed and written anew instead of being copied as text.
                s.BindText(5, GuIDToText(TextToGuID(q->FieldAsString(1, QString()))));
                // The host has one column for the contact person. "Muster, Max" goes whole into
                // kontakt_name and the first name stays NULL, so the way back needs kontakt_name
                // alone.
                s.BindText(6, q->FieldAsString(9, QString()));
                s.BindNull(7);
                s.BindText(8, q->FieldAsString(8, QString()));
                s.BindText(9, q->FieldAsString(7, QString()));
                s.BindText(10, q->FieldAsString(13, QString()));
                s.BindText(11, q->FieldAsString(10, QString()));
                // The order crosses here: the host select has Fax at 11 and Funk at 12, while the
                // insert expects kontakt_cel at ?12 and kontakt_fax at ?13.
                s.BindText(12, q->FieldAsString(12, QString()));
                s.BindText(13, q->FieldAsString(11, QString()));
                s.BindText(14, q->FieldAsString(14, QString()));
                s.BindText(15, q->FieldAsString(15, QString()));
                s.BindText(16, q->FieldAsString(16, QString()));
                s.BindInt32(17, q->FieldAsInt32(5, 0));
                s.BindText(18, q->FieldAsString(6, QString()));
                s.BindDateTime(19, q->FieldAsDateTime(17, 0));
                s.BindText(20, q->FieldAsString(18, QString()));
                s.BindDateTime(21, q->FieldAsDateTime(19, 0));
                s.BindText(22, q->FieldAsString(20, QString()));
                s.BindText(23, q->FieldAsString(21, QString()));
                // None of the defects has a plan, so the plan's GUID stays blank and its ID
                // becomes -1. The joined plan GUID at index 22 is therefore not read.
                s.BindText(24, QString());
                s.BindInt32(25, -1);
                s.BindDateTime(26, q->FieldAsDateTime(23, 0));
                s.BindText(27, q->FieldAsString(24, QString()));
                s.BindText(28, q->FieldAsString(25, QString()));
                s.BindText(29, q->FieldAsString(26, QString()));
                q->Close();
                defects.push_back(raw.insert(s));
            }
            for (int k = 0; k < 2; ++k) {
                db::TDatabaseQuery *q
                    = book.OpenSQL(markerSelect, { qint64(sides.markers[2 * i + k].id) });
                TSQLite3Statement &s = *markerInsert;
                s.BindDateTime(1, q->FieldAsDateTime(2, 0));
                s.BindDateTime(2, q->FieldAsDateTime(3, 0));
                // Markers hang under their app defect, so their sort numbers start again at 1 for
                // each defect and end at 2.
                s.BindInt64(3, raw.nextSort(*markerSort, defects.back()));
                s.BindInt64(4, defects.back());
                s.BindText(5, GuIDToText(TextToGuID(q->FieldAsString(1, QString()))));
                s.BindInt32(6, q->FieldAsInt32(5, 0));
                // The five measures lie side by side in both statements, one index apart: c = 0
                // takes MarkerLeft from 6 to ?7 for x, c = 4 takes MarkerAngle from 10 to ?11.
                for (int c = 0; c < 5; ++c)
                    s.BindDouble(7 + c, q->FieldAsDouble(6 + c, 0));
                s.BindText(12, q->FieldAsString(11, QString()));
                s.BindText(13, q->FieldAsString(12, QString()));
                s.BindInt32(14, q->FieldAsInt32(13, 0));
                s.BindInt32(15, q->FieldAsInt32(14, 0));
                // The same for the text's place and size: TextLeft, TextTop and TextSize move from
                // 15 to 17 into ?16 to ?18.
                for (int c = 0; c < 3; ++c)
                    s.BindDouble(16 + c, q->FieldAsDouble(15 + c, 0));
                q->Close();
                markers.push_back(raw.insert(s));
            }
            {
                db::TDatabaseQuery *q = book.OpenSQL(pictureSelect, { qint64(sides.pictures[i].id) });
                TSQLite3Statement &s = *pictureInsert;
                // The picture's bytes are read although only their count is stored, so that the
                // cost of fetching the blob is part of the measurement.
                const QByteArray photo = q->FieldAsBlob(9);
                benchmark::DoNotOptimize(photo.size());
                const std::int64_t owner = q->FieldAsInt64(10, 0);
                s.BindDateTime(1, q->FieldAsDateTime(2, 0));
                s.BindDateTime(2, q->FieldAsDateTime(3, 0));
                // Pictures are filed under the book and not under their defect, which is noted in
                // dataID instead. Their sort numbers thus run on from 1 to 10,000.
                s.BindInt64(3, raw.nextSort(*pictureSort, sides.appBook));
                s.BindInt64(4, sides.appBook);
                const QString guid = GuIDToText(TextToGuID(q->FieldAsString(1, QString())));
                s.BindText(5, guid);
                s.BindText(6, q->FieldAsString(5, QString()));
                // The app names the file after the picture's GUID and takes only the extension
                // from the host's name, such as riss5.jpg.
                s.BindText(7, guid + FileExtensionOf(q->FieldAsString(6, QString())));
                s.BindInt64(8, photo.size());
                s.BindBool(9, false);
                s.BindText(10, q->FieldAsString(7, QString()));
                s.BindInt64(11, defects.back());
                s.BindInt32(12, 10000);
                q->Close();
                // Run for its cost alone: the GUID of the owning defect is looked up and dropped,
                // as the app row gets its owner from defects.back().
                benchmark::DoNotOptimize(book.CalcString(
                    QStringLiteral("SELECT [UniqueID] FROM [Mangel_Erfassung] WHERE [ID]=:p1"),
                    { qint64(owner) }));
                pictures.push_back(raw.insert(s));
            }
        }
        // These look-ups compare the GUID as text, so the parameter must be written by
        // GuIDToString, the form in which fillHost stored it.
        const QString lookupDefect
            = QStringLiteral("SELECT [ID] FROM [Mangel_Erfassung] WHERE [UniqueID] = :pGuID");
        const QString lookupMarker
            = QStringLiteral("SELECT [ID] FROM [Mangel_Marker] WHERE [MarkerName] = :pGuID");
        const QString lookupPicture
            = QStringLiteral("SELECT [ID] FROM [RubrikBilder] WHERE [Guid] = :pGuID");
        // The way back, again defect by defect: read the app row by its rowid, find the host row
        // by GUID, update it by ID.
        for (int i = 0; i < Defects; ++i) {
            {
                TSQLite3Statement &s = *defectRead;
                s.BindInt64(1, defects[i]);
                s.Step();
                const QUuid guid = TextToGuID(s.ColumnAsText(1));
                // An unknown GUID would give 0, and since the keys start at 1 the update below
                // would then change no row.
                const std::int64_t id = book.CalcInt64(lookupDefect, 0, { GuIDToString(guid) });
                db::TDatabaseValues v;
                v.Add(QStringLiteral("UniqueID"), GuIDToString(guid));
                v.AddDateTime(QStringLiteral("LastChange"), s.ColumnAsDateTime(2, 0));
                v.Add(QStringLiteral("Nummer"), s.ColumnAsInt32(17));
                v.Add(QStringLiteral("Mangel"), s.ColumnAsText(18));
                v.Add(QStringLiteral("Verursacher_Firma"), s.ColumnAsText(5));
                v.Add(QStringLiteral("Verursacher_Branche"), s.ColumnAsText(15));
                v.Add(QStringLiteral("Verursacher_Ansprechpartner"), s.ColumnAsText(6));
                // The app select lists the mail at 7, then phone, mobile and fax at 8, 9 and 10.
                // The indexes here follow the names, not the order of the calls.
                v.Add(QStringLiteral("Verursacher_Telefon"), s.ColumnAsText(8));
                v.Add(QStringLiteral("Verursacher_Fax"), s.ColumnAsText(10));
                v.Add(QStringLiteral("Verursacher_Funk"), s.ColumnAsText(9));
                v.Add(QStringLiteral("Verursacher_EMail"), s.ColumnAsText(7));
                v.Add(QStringLiteral("Verursacher_Plz"), s.ColumnAsText(11));
                v.Add(QStringLiteral("Verursacher_Ort"), s.ColumnAsText(12));
                v.Add(QStringLiteral("Verursacher_Strasse"), s.ColumnAsText(13));
                v.AddDateTime(QStringLiteral("Frist"), s.ColumnAsDateTime(19, 0));
                v.Add(QStringLiteral("Status"), s.ColumnAsText(20));
                v.AddDateTime(QStringLiteral("KontrolliertAm"), s.ColumnAsDateTime(21, 0));
                v.Add(QStringLiteral("KontrolliertVon"), s.ColumnAsText(22));
                v.AddBlobText(QStringLiteral("Bemerkung"), s.ColumnAsText(23), false);
                v.AddDateTime(QStringLiteral("Erfassungsdatum"), s.ColumnAsDateTime(26, 0));
                v.Add(QStringLiteral("Gebaude"), s.ColumnAsText(27));
                v.Add(QStringLiteral("Geschoss"), s.ColumnAsText(28));
                v.Add(QStringLiteral("Raum"), s.ColumnAsText(29));
                // Matches the -1 stored in the app row: in the host a missing plan is written as
                // 0.
                v.Add(QStringLiteral("PlanID"), 0);
                // Only after the last column has been read, because a reset takes the current row
                // away. It also makes the statement ready for the next rowid.
                s.Reset();
                book.Update(QStringLiteral("[Mangel_Erfassung]"), v, QStringLiteral("[ID]=:pID"),
                    QVariantList { QVariant(qint64(id)) }, true);
            }
            for (int k = 0; k < 2; ++k) {
                TSQLite3Statement &s = *markerRead;
                s.BindInt64(1, markers[2 * i + k]);
                s.Step();
                const QUuid guid = TextToGuID(s.ColumnAsText(1));
                const std::int64_t id = book.CalcInt64(lookupMarker, 0, { GuIDToString(guid) });
                db::TDatabaseValues v;
                v.AddDateTime(QStringLiteral("LastChange"), s.ColumnAsDateTime(2, 0));
                v.Add(QStringLiteral("MarkerTyp"), s.ColumnAsInt32(5));
                const char *columns[] = { "MarkerLeft", "MarkerTop", "MarkerBreite", "MarkerHoehe",
                    "MarkerAngle" };
                // The names stand in the order of the app columns, so c = 0 puts x into MarkerLeft
                // and c = 4 puts angle into MarkerAngle.
                for (int c = 0; c < 5; ++c)
                    v.Add(QLatin1String(columns[c]), s.ColumnAsDouble(6 + c));
                v.Add(QStringLiteral("MarkerText"), s.ColumnAsText(11));
                v.Add(QStringLiteral("MarkerDateiName"), s.ColumnAsText(12));
                v.Add(QStringLiteral("TextColor"), s.ColumnAsInt32(13));
                v.Add(QStringLiteral("TextPosition"), s.ColumnAsInt32(14));
                v.Add(QStringLiteral("TextLeft"), s.ColumnAsDouble(15));
                v.Add(QStringLiteral("TextTop"), s.ColumnAsDouble(16));
                v.Add(QStringLiteral("TextSize"), s.ColumnAsDouble(17));
                s.Reset();
                // A marker takes over the plan of its defect, which costs one more query per
                // marker. The defect was updated just before, so the result here is 0.
                v.Add(QStringLiteral("PlanID"),
                    static_cast<long long>(book.CalcInt64(
                        QStringLiteral("SELECT PlanID FROM Mangel_Erfassung WHERE [ID]=:pID"), 0,
                        { qint64(sides.defects[i].id) })));
                v.Add(QStringLiteral("TagebuchID"), static_cast<long long>(sides.bookID));
                // The parent is the defect's ID in the host. The marker's parentID in the app
                // database is a rowid there and would mean nothing in the book.
                v.Add(QStringLiteral("MangelID"), static_cast<long long>(sides.defects[i].id));
                book.Update(QStringLiteral("[Mangel_Marker]"), v, QStringLiteral("[ID]=:pID"),
                    QVariantList { QVariant(qint64(id)) }, true);
            }
            {
                TSQLite3Statement &s = *pictureRead;
                s.BindInt64(1, pictures[i]);
                s.Step();
                const QUuid guid = TextToGuID(s.ColumnAsText(1));
                // Column 9 is dataID. The owner's GUID is fetched for the cost of the query only;
                // DS_ID below comes from the noted host row.
                ownerGuID->BindInt64(1, s.ColumnAsInt64(9));
                ownerGuID->Step();
                benchmark::DoNotOptimize(ownerGuID->ColumnAsText(0));
                ownerGuID->Reset();
                const std::int64_t id = book.CalcInt64(lookupPicture, 0, { GuIDToString(guid) });
                // Pfad, Fotos and Vorschaubild are not among the values, so the update leaves what
                // the host row holds in them.
                db::TDatabaseValues v;
                v.Add(QStringLiteral("Guid"), GuIDToString(guid));
                v.AddDateTime(QStringLiteral("LastChange"), s.ColumnAsDateTime(2, 0));
                v.AddMemoText(QStringLiteral("Beschreibung"), s.ColumnAsText(8), false);
                v.Add(QStringLiteral("Caption"), s.ColumnAsText(6));
                v.Add(QStringLiteral("DS_ID"), static_cast<long long>(sides.defects[i].id));
                s.Reset();
                book.Update(QStringLiteral("[RubrikBilder]"), v, QStringLiteral("[ID]=:pID"),
                    QVariantList { QVariant(qint64(id)) }, true);
            }
        }
        // Committed in the same order as in the record benchmark, so both carry the same cost at
        // the end.
        appDb.Commit();
        book.CommitTransaction();
    }
}
// The settings must stay equal to those of BM_DefectsThroughTheRecords, or the two times can no
// longer be set against each other.
BENCHMARK(BM_DefectsRaw)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// ---- Plan conversion ------------------------------------------------------------------------

constexpr int Plans = 500;

// One sample plan with several kinds of shapes, drawn and saved on the first call. The bytes are
// kept, so both plan benchmarks convert exactly the same file; the fixture that drew it is gone
// when the function returns.
QByteArray planFile()
{
    static const QByteArray bytes = [] {
        plantest::ConverterFixture fixture;
        plantest::fillPlan(*fixture.cad, 60);
        plantest::addBasicShapes(*fixture.cad, 5, 5);
        plantest::addAnnotationShapes(*fixture.cad);
        plantest::addWallShapes(*fixture.cad);
        plantest::addGroupShapes(*fixture.cad);
        return plantest::planFileBytes(*fixture.cad);
    }();
    return bytes;
}

// Sends each plan as a record through the bound converter. What it takes beyond
// BM_PlansThroughThePlanControl is the share of the record and the adapter.
void BM_PlansThroughTheConverter(benchmark::State &State)
{
    const QByteArray source = planFile();
    // Not used by name; what it contributes lies in its construction and destruction, so it has to
    // live until the loop has ended.
    plantest::ConverterFixture quiet;
    // The binding is shared state outside this function. It is made once before the loop and taken
    // back after it, so that later benchmarks do not run with it.
    BindLibraryPlanConverter(syncVarnokData, Year);
    std::int64_t bytes = 0;
    for (auto _ : State) {
        for (int i = 0; i < Plans; ++i) {
            TSyncFullMVPlan plan;
            plan.SetGuID(NewGuID());
            plan.FileType = 1;
            // The plan takes ownership of its content stream, so each plan gets a new one made
            // from the source bytes.
            plan.SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(source));
            // Adding up the sizes, together with DoNotOptimize at the end, keeps the results in
            // use.
            bytes += DevicePlanContent(plan).size();
        }
    }
    SetSyncPlanConverter(nullptr);
    // The size of one source file, not of the converted output.
    State.counters["plan_bytes"] = double(source.size());
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_PlansThroughTheConverter)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The same source and the same number of plans without record and adapter: only loading the file
// and writing the device format.
void BM_PlansThroughThePlanControl(benchmark::State &State)
{
    const QByteArray source = planFile();
    plantest::ConverterFixture quiet;
    std::int64_t bytes = 0;
    for (auto _ : State) {
        for (int i = 0; i < Plans; ++i) {
            // A new control for each plan, so no shapes of the plan before are left in it and its
            // construction is part of the time.
            plan::TZokCad cad(&platform::canvas::ConverterScreenDensity());
            platform::rtl::TMemoryStream in(source);
            cad.LoadFromStream(in);
            platform::rtl::TMemoryStream out;
            cad.SaveTagFile(out, plan::TTaggedOptions { 1.0f, true });
            bytes += out.Size();
        }
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_PlansThroughThePlanControl)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace

// The plans' texts need the GUI application for their fonts.
int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    // Takes the benchmark library's own options out of argc and argv, so what remains for the
    // check below is unknown.
    benchmark::Initialize(&argc, argv);
    // A mistyped option ends the program with code 1 before any benchmark has run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
