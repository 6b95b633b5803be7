// A copied fill of 10,000 checklist rows with 5 values each and 200 pictures, copied from a
// checklist database into an empty app database: once through the records (load on the host,
// save on the app, each picture's file written to Images/), and once by a plain sqlite3
// program that runs the same statements with the same bindings in the same order.

#include "tests/sync/storages/PellixTestDatabases.h"

#include "db/DatabaseTypes.h"
#include "checklists/model/ChecklistSchema.h"
#include "platform/rtl/DateTime.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/storages/SyncPellixStatements.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/utils/SyncUtiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>

using namespace synchronisation;

namespace {

constexpr int Rows = 10000;
constexpr int ValuesPerRow = 5;
constexpr int Pictures = 200;

QString newGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The host database, made once: schema, a folder, a project, a copied fill and its rows.
pellixtest::PellixTestDatabases &databases()
{
    // The lambda runs on the first call alone, so both benchmarks copy from the same host, and its
    // filling is not timed.
    static pellixtest::PellixTestDatabases *d = [] {
        auto *made = new pellixtest::PellixTestDatabases;
        made->CreateBareHost();
        db::TDatabaseHandler &h = made->Host();
        const QVariant stamp
            = db::VarFromDateTime(platform::rtl::EncodeDateTime(2024, 5, 2, 10, 20, 1, 0));
        h.BeginTransaction();
        // Seven values fill ten columns: :p7 is used four times, so the changed stamps are equal.
        // The parent -2 given to the folder is the value rawCopy() writes where the app has no
        // parent.
        const QString tree = QStringLiteral(
            "INSERT INTO [Strukture] ([UniqueID], [ParentID], [ProjID], [Type], [Text], [Created], "
            "[ChangedItem], [ChangedItemServer], [ChangedData], [ChangedDataServer]) VALUES (:p1, "
            ":p2, :p3, :p4, :p5, :p6, :p7, :p7, :p7, :p7)");
        const qint64 folder = h.ExecSQL(tree,
            { newGuid(), -2, QVariant(), QVariant(), QStringLiteral("Ordner"), stamp, stamp },
            db::erInsertedID);
        const qint64 project = h.ExecSQL(tree,
            { newGuid(), folder, QVariant(), 1, QStringLiteral("Projekt"), stamp, stamp },
            db::erInsertedID);
        const qint64 fill = h.ExecSQL(tree,
            { newGuid(), project, project, 4, QStringLiteral("Prüfung"), stamp, stamp },
            db::erInsertedID);
        for (int i = 0; i < Rows; ++i) {
            const qint64 row = h.ExecSQL(
                QStringLiteral("INSERT INTO [Checklists] ([UniqueID], [ParentID], [FillID], "
                               "[CopyState], [Type], [Sort], [Text], [Created], [ChangedItem], "
                               "[ChangedItemServer], [ChangedData], [ChangedDataServer]) VALUES "
                               "(:p1, 0, :p2, 2, 3, :p3, :p4, :p5, :p5, :p5, :p5, :p5)"),
                { newGuid(), fill, i, QStringLiteral("Prüfpunkt %1").arg(i), stamp },
                db::erInsertedID);
            // Value 3 of row 7 gets the text 7,3; v is also its sort position.
            for (int v = 0; v < ValuesPerRow; ++v)
                h.ExecSQL(QStringLiteral("INSERT INTO [Values] ([UniqueID], [ItemID], [FillID], "
                                         "[ValueID], [CopyState], [Type], [Data], [Sort]) VALUES "
                                         "(:p1, :p2, :p3, :p4, 2, 1, :p5, :p6)"),
                    { newGuid(), row, fill, newGuid(), QStringLiteral("%1,%2").arg(i).arg(v), v });
        }
        h.CommitTransaction();
        // The indexes come after the mass insert, which would otherwise have to maintain them row
        // by row.
        checklists::CreateChecklistIndexes(h);
        const QByteArray jpeg = pellixtest::PellixTestDatabases::Jpeg(64, 48, 1);
        for (int i = 0; i < Pictures; ++i)
            made->AddHostPicture(i + 1, jpeg, QStringLiteral("Foto%1.jpg").arg(i));
        return made;
    }();
    return *d;
}

// Both ways write the app database without waiting for the disk after each row, so that the
// figures compare the work of the two programs rather than the disk of a shared machine.
const char *const AppPragmas = "PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;";

// Gives each run a new app database and an empty Images directory, so neither benchmark meets rows
// or files left by the one before.
void freshApp(pellixtest::PellixTestDatabases &d)
{
    d.CreateApp();
    d.App().Execute(QString::fromLatin1(AppPragmas));
    // The values of a row are found by their row, as in the host database.
    d.App().Execute(QStringLiteral("CREATE INDEX IX_Values_ItemID ON [Values] ([ItemID])"));
    QDir images(d.ImagesPath());
    for (const QString &file : images.entryList(QDir::Files))
        images.remove(file);
}

void BM_RecordsHostToApp(benchmark::State &state)
{
    auto &d = databases();
    const auto refs = d.Records(true);
    for (auto _ : state) {
        state.PauseTiming();
        freshApp(d);
        state.ResumeTiming();
        benchmark::DoNotOptimize(d.Copy(d, true, refs));
    }
    state.counters["records"] = double(refs.size());
}

// The plain program: one prepared statement per statement ID, bound by number.
class Raw
{
public:
    Raw(const QString &HostPath, const QString &AppPath)
    {
        // Both files are opened without SQLITE_OPEN_CREATE and so must exist; freshApp() has made
        // the app's before.
        sqlite3_open_v2(HostPath.toUtf8().constData(), &FHost, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_open_v2(AppPath.toUtf8().constData(), &FApp, SQLITE_OPEN_READWRITE, nullptr);
        // Neither setting is stored in the database file, so this connection has to make them
        // itself.
        sqlite3_exec(FApp, AppPragmas, nullptr, nullptr, nullptr);
    }
    ~Raw()
    {
        // sqlite3_close() refuses a connection with open statements, so these are finalised first.
        for (sqlite3_stmt *s : std::as_const(FStatements))
            sqlite3_finalize(s);
        sqlite3_close(FHost);
        sqlite3_close(FApp);
    }

    // The last flag asks for the host's or the app's text of a statement, so one ID can serve both
    // databases.
    sqlite3_stmt *host(std::int32_t ID, db::TDatabaseAction Action)
    {
        return statement(FHost, ID, Action, false);
    }
    sqlite3_stmt *app(std::int32_t ID, db::TDatabaseAction Action)
    {
        return statement(FApp, ID, Action, true);
    }
    // The app's ID for a GUID text through a select (0 for none or an empty GUID).
    qint64 appID(std::int32_t SelectID, const QByteArray &GuID)
    {
        if (GuID.isEmpty())
            return 0;
        sqlite3_stmt *s = app(SelectID, db::dbaSelect);
        text(s, 1, GuID);
        const qint64 id = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
        sqlite3_reset(s);
        return id;
    }
    static void text(sqlite3_stmt *s, int n, const QByteArray &Value)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once; callers pass temporaries such as
        // column() results, which are gone by the time the statement runs. Empty text becomes
        // NULL.
        if (Value.isEmpty())
            sqlite3_bind_null(s, n);
        else
            sqlite3_bind_text(s, n, Value.constData(), int(Value.size()), SQLITE_TRANSIENT);
    }
    static void int64(sqlite3_stmt *s, int n, qint64 Value, bool NullOnZero)
    {
        // With NullOnZero an ID of 0, which is what appID() returns for none, is stored as NULL;
        // without it the 0 is written.
        if (NullOnZero && Value == 0)
            sqlite3_bind_null(s, n);
        else
            sqlite3_bind_int64(s, n, Value);
    }
    // A host date column as the app's local-time text.
    static void stamp(sqlite3_stmt *To, int n, sqlite3_stmt *From, int Column)
    {
        if (sqlite3_column_type(From, Column) == SQLITE_NULL) {
            sqlite3_bind_null(To, n);
            return;
        }
        const QString text
            = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(From, Column)));
        // The first 19 characters reach to the seconds: yyyy-MM-ddThh:mm:ss.zzz becomes yyyy-MM-dd
        // hh:mm:ss. The text is cut, not converted between time zones.
        Raw::text(To, n, text.left(19).replace(QLatin1Char('T'), QLatin1Char(' ')).toUtf8());
    }
    static QByteArray column(sqlite3_stmt *s, int c)
    {
        // The bytes are copied, so the result outlives the next step or reset. A NULL column gives
        // an empty array, which text() binds as NULL again.
        return QByteArray(
            reinterpret_cast<const char *>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c));
    }
    static void done(sqlite3_stmt *s)
    {
        // For statements that return no rows: SQLITE_DONE is the one good result, and the reset
        // readies the statement for its next use.
        if (sqlite3_step(s) != SQLITE_DONE)
            throw std::runtime_error("step failed");
        sqlite3_reset(s);
    }
    void exec(const char *Sql) { sqlite3_exec(FApp, Sql, nullptr, nullptr, nullptr); }
    sqlite3 *appHandle() const { return FApp; }

private:
    sqlite3_stmt *statement(sqlite3 *Db, std::int32_t ID, db::TDatabaseAction Action, bool Device)
    {
        // ID, action and side share one number, distinct as long as the action is 0 to 3: ID 1002
        // takes 8016 to 8023, ID 1003 starts at 8024.
        const int key = ID * 8 + int(Action) * 2 + (Device ? 1 : 0);
        sqlite3_stmt *&s = FStatements[key];
        if (!s) {
            const QByteArray sql = PellixStatementText(ID, Action, Device, false).toUtf8();
            if (sqlite3_prepare_v2(Db, sql.constData(), -1, &s, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(Db));
        } else {
            // A cached statement is rewound but keeps its bindings, so callers bind its parameters
            // anew. Asking for the same statement again also ends a read still under way on it, so
            // a row held in load must be used up before load is fetched once more.
            sqlite3_reset(s);
        }
        return s;
    }

    sqlite3 *FHost = nullptr;
    sqlite3 *FApp = nullptr;
    QHash<int, sqlite3_stmt *> FStatements;
};

// The steps of the records for the copied fill's structure rows, rows and pictures.
void rawCopy(Raw &r, const QList<pellixtest::PellixTestDatabases::RecordRef> &Refs,
    const QString &ImagesPath)
{
    // Parents are looked up in the app by GUID, so their refs have to come earlier in Refs to be
    // found. Column numbers count from 0 and parameters from 1.
    for (const auto &ref : Refs) {
        const QByteArray guid = GuIDToText(ref.GuID).toUtf8();
        if (ref.TypeID < pxListItemTemplate) {
            sqlite3_stmt *load = r.host(1002, db::dbaSelect);
            Raw::text(load, 1, guid);
            sqlite3_step(load);
            // The result is not used; the lookup runs because the records do it too, as do the
            // other bare appID() calls below.
            r.appID(1000, guid);
            const qint64 parent = r.appID(1000, Raw::column(load, 4));
            sqlite3_stmt *save = r.app(1101, db::dbaInsert);
            // Integer division pairs the parameters: 1 and 2 take column 9, 3 and 4 column 11, 5
            // and 6 column 13.
            for (int i = 0; i < 6; ++i)
                Raw::stamp(save, i + 1, load, 9 + (i / 2) * 2);
            Raw::int64(save, 7, sqlite3_column_int64(load, 5), true);
            Raw::text(save, 8, Raw::column(load, 7));
            Raw::text(save, 9, Raw::column(load, 8));
            Raw::int64(save, 10, sqlite3_column_int64(load, 6), true);
            // 0 means the app has no such parent, and the row then goes under -2.
            Raw::int64(save, 11, parent > 0 ? parent : -2, false);
            const qint64 list = r.appID(1000, Raw::column(load, 3));
            const qint64 project = r.appID(1000, Raw::column(load, 2));
            Raw::stamp(save, 12, load, 15);
            Raw::int64(save, 13, project, true);
            Raw::int64(save, 14, list, true);
            // The GUID text is kept beside the app's own ID bound to parameter 14.
            Raw::text(save, 15, Raw::column(load, 3));
            Raw::text(save, 16, guid);
            Raw::done(save);
            sqlite3_reset(load);
        } else if (ref.TypeID == pxListItemProject) {
            sqlite3_stmt *load = r.host(2002, db::dbaSelect);
            Raw::text(load, 1, guid);
            sqlite3_step(load);
            const qint64 hostRow = sqlite3_column_int64(load, 0);
            sqlite3_stmt *values = r.host(2501, db::dbaSelect);
            // The values are found by the host's row ID, not by the GUID. The statement is bound
            // here but first stepped after the row is saved.
            Raw::int64(values, 1, hostRow, false);
            r.appID(2000, guid);
            const qint64 parent = r.appID(2000, Raw::column(load, 2));
            const qint64 layout = r.appID(2000, Raw::column(load, 3));
            const qint64 list = r.appID(1000, Raw::column(load, 5));
            const qint64 fill = r.appID(1000, Raw::column(load, 6));
            const qint64 item = r.appID(2000, Raw::column(load, 4));
            sqlite3_stmt *save = r.app(2101, db::dbaInsert);
            for (int i = 0; i < 6; ++i)
                Raw::stamp(save, i + 1, load, 11 + (i / 2) * 2);
            Raw::int64(save, 7, sqlite3_column_int64(load, 23), true);
            Raw::int64(save, 8, sqlite3_column_int64(load, 8), false);
            Raw::int64(save, 9, sqlite3_column_int64(load, 7), true);
            for (int i = 0; i < 5; ++i)
                Raw::text(save, 10 + i, Raw::column(load, 18 + i));
            Raw::int64(save, 15, sqlite3_column_int64(load, 9), false);
            Raw::int64(save, 16, sqlite3_column_int64(load, 10), false);
            // Without a parent the row keeps 0 here, whereas layout, item, list and fill become
            // NULL.
            Raw::int64(save, 17, parent, false);
            Raw::int64(save, 18, layout, true);
            Raw::stamp(save, 19, load, 17);
            Raw::int64(save, 20, item, true);
            Raw::int64(save, 21, list, true);
            Raw::int64(save, 22, fill, true);
            Raw::text(save, 23, guid);
            // The row and its values are committed as one; the other two branches leave their
            // insert to SQLite's own transaction.
            r.exec("BEGIN");
            Raw::done(save);
            // Has to be read before the values are inserted, because those inserts change the last
            // rowid.
            const qint64 row = sqlite3_last_insert_rowid(r.appHandle());
            sqlite3_stmt *existing = r.app(2500, db::dbaSelect);
            Raw::int64(existing, 1, row, false);
            // The rows are stepped through without use, to do the same reading as the records.
            while (sqlite3_step(existing) == SQLITE_ROW) { }
            sqlite3_reset(existing);
            sqlite3_stmt *mark = r.app(2801, db::dbaUpdate);
            Raw::int64(mark, 1, row, false);
            Raw::done(mark);
            while (sqlite3_step(values) == SQLITE_ROW) {
                // The same statement serves each value: fetching it rewinds it, and its 11
                // parameters are bound afresh.
                sqlite3_stmt *value = r.app(2601, db::dbaInsert);
                Raw::text(value, 1, Raw::column(values, 1));
                Raw::text(value, 2, Raw::column(values, 2));
                Raw::int64(value, 3, row, false);
                Raw::int64(value, 4, list, true);
                Raw::int64(value, 5, fill, true);
                Raw::int64(value, 6, sqlite3_column_int64(values, 3), false);
                Raw::int64(value, 7, sqlite3_column_int64(values, 4), false);
                // Columns 5 and 6 cross over here: parameter 8 takes column 6 and parameter 9
                // column 5.
                Raw::int64(value, 8, sqlite3_column_int64(values, 6), false);
                Raw::int64(value, 9, sqlite3_column_int64(values, 5), false);
                Raw::text(value, 10, Raw::column(values, 7));
                Raw::text(value, 11, Raw::column(values, 8));
                Raw::done(value);
            }
            sqlite3_stmt *remove = r.app(2802, db::dbaRemove);
            Raw::int64(remove, 1, row, false);
            Raw::done(remove);
            r.exec("COMMIT");
            sqlite3_reset(values);
            sqlite3_reset(load);
        } else {
            sqlite3_stmt *load = r.host(3001, db::dbaSelect);
            Raw::text(load, 1, guid);
            sqlite3_step(load);
            sqlite3_stmt *name = r.app(3301, db::dbaSelect);
            Raw::text(name, 1, guid);
            sqlite3_step(name);
            sqlite3_reset(name);
            // The file is named by GUID and keeps the suffix: Foto7.jpg is written as the GUID
            // followed by .jpg.
            const QString suffix = QFileInfo(QString::fromUtf8(Raw::column(load, 16))).suffix();
            const QByteArray deviceName = guid + '.' + suffix.toUtf8();
            QFile file(QDir(ImagesPath).filePath(QString::fromUtf8(deviceName)));
            file.open(QIODevice::WriteOnly);
            // The blob pointer belongs to load and stays valid until its next step or reset, so
            // the picture is written without a copy in between.
            file.write(static_cast<const char *>(sqlite3_column_blob(load, 19)),
                sqlite3_column_bytes(load, 19));
            file.close();
            r.appID(3000, guid);
            // A picture's parent is a checklist row, found through the same select the rows use
            // for their own GUIDs.
            const qint64 parent = r.appID(2000, Raw::column(load, 2));
            sqlite3_stmt *save = r.app(3102, db::dbaInsert);
            // Here the pairs start at column 8: parameters 1 to 6 take 8, 8, 10, 10, 12, 12.
            for (int i = 0; i < 6; ++i)
                Raw::stamp(save, i + 1, load, 8 + (i / 2) * 2);
            Raw::int64(save, 7, sqlite3_column_int64(load, 18), true);
            Raw::int64(save, 8, sqlite3_column_int64(load, 6), false);
            Raw::int64(save, 9, sqlite3_column_int64(load, 5), true);
            Raw::text(save, 10, Raw::column(load, 16));
            Raw::text(save, 11, Raw::column(load, 17));
            Raw::int64(save, 12, sqlite3_column_int64(load, 7), false);
            Raw::int64(save, 13, parent, false);
            const qint64 list = r.appID(1000, Raw::column(load, 3));
            const qint64 fill = r.appID(1000, Raw::column(load, 4));
            Raw::stamp(save, 14, load, 14);
            Raw::stamp(save, 15, load, 15);
            Raw::int64(save, 16, list, true);
            Raw::int64(save, 17, fill, true);
            // Stores the name the file has on disk, while parameter 10 carries column 16 of the
            // host as it is.
            Raw::text(save, 18, deviceName);
            Raw::text(save, 19, guid);
            Raw::done(save);
            sqlite3_reset(load);
        }
    }
}

void BM_RawSqliteHostToApp(benchmark::State &state)
{
    auto &d = databases();
    const auto refs = d.Records(true);
    for (auto _ : state) {
        state.PauseTiming();
        freshApp(d);
        {
            // The connections are opened and closed with the clock stopped, but statements are
            // prepared on first use inside rawCopy() and so are timed.
            Raw r(d.HostPath(), d.AppPath());
            state.ResumeTiming();
            rawCopy(r, refs, d.ImagesPath());
            state.PauseTiming();
        }
        // The clock has to run again when the iteration ends. By now Raw has closed its
        // connections, ahead of the next freshApp().
        state.ResumeTiming();
    }
    state.counters["records"] = double(refs.size());
}

// Run with --benchmark_enable_random_interleaving=true so that the two alternate and the
// machine's load meets both alike.
BENCHMARK(BM_RecordsHostToApp)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
// One iteration is a whole copy; the two repetitions give the interleaving something to alternate.
BENCHMARK(BM_RawSqliteHostToApp)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);

} // namespace

int main(int argc, char **argv)
{
    // Both variables are set before QApplication is built: it picks its platform plugin then, and
    // offscreen needs no display. The fixed time zone makes local times independent of the
    // machine's setting.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Europe/Berlin");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
