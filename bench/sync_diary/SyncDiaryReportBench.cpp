// 10,000 daily reports with time part and three persons saved to and loaded from an app
// database: once through the diary's report record (TSyncFullRepo::Save and Load), and once
// with the same statements and bindings run directly.

#include "ReportValues.h"
#include "db/DatabaseHandler.h"
#include "db/DatabaseValues.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace synchronisation;

namespace {

// Both benchmarks use this count, so a reported time covers all the reports of one iteration,
// table creation included. A result of 500 ms would mean 0.05 ms per report for its save and load
// together.
constexpr int Reports = 10000;
constexpr int Version = 29;

// Holds one ID per type in memory. The callers make a new instance for each report, so an ID set
// while handling one report can't be picked up by the next.
class References : public TSyncReferences
{
public:
    // Reports every GUID as not found and clears the output, so a caller can't go on using an old
    // value.
    bool GetGuID(std::int32_t, QUuid &GuID, bool) override
    {
        GuID = QUuid();
        return false;
    }
    bool GetID(std::int32_t TypeID, std::int64_t &ID, bool) override
    {
        // A type that was never set yields 0, and anything not above 0 counts as not found. ID is
        // overwritten even then.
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

// Creates the tables through one connection, then opens the same file through a second one held by
// the returned context. The caller owns the context, and with it the database.
std::unique_ptr<TSyncLiteContextVK> appDatabase(const QString &Path)
{
    // Every iteration reuses the same path. With the old file still there, the CREATE TABLE
    // statements would fail on existing tables. In the first iteration there is nothing to remove,
    // and the result is ignored.
    QFile::remove(Path);
    {
        // The inner block destroys this handler before the context opens the file.
        auto app = db::TDatabaseHandler::FromFile(db::dftSqlite, Path);
        app->ExecSQL(QStringLiteral("CREATE TABLE [DatabaseMeta] ([name] TEXT, [value] TEXT)"));
        app->ExecSQL(QStringLiteral("INSERT INTO [DatabaseMeta] VALUES ('version', '29')"));
        // No column is declared as primary key, so rows are identified by SQLite's implicit rowid,
        // which the raw statements select and link by.
        app->ExecSQL(QStringLiteral("CREATE TABLE [berichte] ([guID] TEXT, [parentID] INTEGER, "
                                    "[bauherr] INTEGER, [bauleiter] INTEGER, [sige] INTEGER, "
                                    "[myChanged] TEXT, [pcChanged] TEXT, [sort] INTEGER, "
                                    "[nummer] TEXT, [datum] TEXT, [von] TEXT, [bis] TEXT, "
                                    "[ersteller] TEXT, [closed] INTEGER, [myChangedNum] TEXT, "
                                    "[pcChangedNum] TEXT, [myChangedErf] TEXT, [pcChangedErf] "
                                    "TEXT, [dataState] INTEGER, [bezeichnung] TEXT)"));
        app->ExecSQL(QStringLiteral(
            "CREATE TABLE [kontakte] ([guID] TEXT, [myChanged] TEXT, [pcChanged] TEXT, "
            "[parentID] INTEGER, [type] INTEGER, [firma] TEXT, [name] TEXT, [mail] TEXT, [tel] "
            "TEXT, [cel] TEXT, [fax] TEXT, [plz] TEXT, [ort] TEXT, [str] TEXT, [branche] TEXT, "
            "[vorname] TEXT, [dataState] INTEGER)"));
    }
    auto context = std::make_unique<TSyncLiteContextVK>();
    context->FDatabase = std::make_unique<TSQLite3Database>();
    context->FDatabase->Open(Path);
    context->FDatabasePath = Path;
    context->Initialise();
    return context;
}

void fill(TSyncFullRepo &Repo, int I)
{
    // The last argument grows by 1/86400 per report, from 45000 for report 0 to about 45000.1157
    // for report 9999, so no two reports share a value. The divisor must stay a floating-point
    // number: integer division would give 0 for all of them.
    fillReport(Repo, I, 45000.0 + I / 86400.0);
}

void BM_ReportsThroughTheRecord(benchmark::State &State)
{
    RegisterVarnokDataInfos();
    QTemporaryDir dir;
    for (auto _ : State) {
        auto context = appDatabase(dir.filePath(QStringLiteral("app.db3")));
        // One transaction spans saves and loads. Without it SQLite would commit after every
        // writing statement, and disk syncs would swamp the cost being measured. The loads see the
        // uncommitted rows because they use the same connection.
        context->FDatabase->BeginTransaction();
        std::vector<std::int64_t> ids;
        for (int i = 0; i < Reports; ++i) {
            TSyncFullRepo repo;
            fill(repo, i);
            References refs;
            // The raw variant binds the same value 1 as parentID.
            refs.ids[vkBook] = 1;
            repo.Save(*context, refs);
            ids.push_back(repo.OtherID);
        }
        for (std::int64_t id : ids) {
            TSyncFullRepo repo;
            // This GUID is new and matches no saved report. The row to load is given by the ID in
            // refs.
            repo.SetGuID(NewGuID());
            References refs;
            refs.ids[vkBook] = 1;
            refs.ids[vkRepo] = id;
            repo.Load(*context, refs);
            // Uses the loaded name, so the compiler can't drop the work as having no effect.
            benchmark::DoNotOptimize(repo.Sige().Kontakt_Name);
        }
        context->FDatabase->Commit();
    }
}
BENCHMARK(BM_ReportsThroughTheRecord)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same statements with the same bindings, prepared once and run directly.
void BM_ReportsRaw(benchmark::State &State)
{
    RegisterVarnokDataInfos();
    QTemporaryDir dir;
    for (auto _ : State) {
        auto context = appDatabase(dir.filePath(QStringLiteral("app.db3")));
        TSQLite3Database &db = *context->FDatabase;
        db.BeginTransaction();
        // The statements are declared after the context and so are destroyed before it, while
        // their database still exists. All reports share parent 1, so with the table as created
        // this query visits every earlier report, and its cost grows with each insert.
        auto sort = std::unique_ptr<TSQLite3Statement>(db.Prepare(
            QStringLiteral("SELECT MAX([Sort]) FROM [berichte] WHERE parentID=?1")));
        auto insert = std::unique_ptr<TSQLite3Statement>(db.Prepare(QStringLiteral(
            "INSERT INTO [berichte] (myChanged, pcChanged, sort, parentID, guID, nummer, "
            "myChangedNum, pcChangedNum, closed, ersteller, datum, von, bis, myChangedErf, "
            "pcChangedErf, bezeichnung) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
            "?12, ?13, ?14, ?15, ?16)")));
        auto link = std::unique_ptr<TSQLite3Statement>(
            db.Prepare(QStringLiteral("SELECT [bauherr] FROM [berichte] WHERE rowid=?1")));
        auto count = std::unique_ptr<TSQLite3Statement>(db.Prepare(
            QStringLiteral("SELECT COUNT(rowid) FROM  [kontakte] WHERE rowid=?1")));
        auto person = std::unique_ptr<TSQLite3Statement>(db.Prepare(QStringLiteral(
            "INSERT INTO [kontakte] (guID, myChanged, pcChanged, name, vorname, branche, firma, "
            "mail, tel, cel, fax, plz, ort, str, parentID, type) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
            "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)")));
        auto update = std::unique_ptr<TSQLite3Statement>(db.Prepare(QStringLiteral(
            "UPDATE [berichte] SET bauherr=?1, bauleiter=?2, sige=?3 WHERE rowid=?4")));
        std::vector<std::int64_t> ids;
        for (int i = 0; i < Reports; ++i) {
            TSyncFullRepo repo;
            fill(repo, i);
            sort->BindInt64(1, 1);
            sort->Step();
            // On the empty table MAX gives NULL, which SQLite reads as integer 0, so the first
            // report gets sort 1 and the second 2. Parameters count from 1, result columns from 0.
            const std::int64_t next = sort->ColumnAsInt64(0) + 1;
            // SQLite refuses new bindings on a statement that has been stepped but not reset.
            sort->Reset();
            insert->BindDateTime(1, repo.FMyEdit);
            insert->BindDateTime(2, repo.FPcEdit.GetValue());
            insert->BindInt64(3, next);
            insert->BindInt64(4, 1);
            insert->BindText(5, GuIDToText(repo.GuID()));
            insert->BindText(6, repo.Nummer);
            insert->BindDateTime(7, repo.MyNumEdit.GetValue());
            insert->BindDateTime(8, repo.PcNumEdit.GetValue());
            insert->BindInt64(9, repo.Closed);
            insert->BindText(10, repo.Time().Ersteller);
            insert->BindDateTime(11, repo.Time().Datum.GetValue());
            insert->BindDateTime(12, repo.Time().Von.GetValue());
            insert->BindDateTime(13, repo.Time().Bis.GetValue());
            insert->BindDateTime(14, repo.Time().FMyEdit);
            insert->BindDateTime(15, repo.Time().FPcEdit.GetValue());
            insert->BindText(16, repo.Bezeichnung);
            insert->StepAndReset();
            // Must be read before the persons are inserted, since each of those inserts replaces
            // the last rowid.
            const std::int64_t id = db.LastInsertRowID();
            std::int64_t persons[3];
            int n = 0;
            // The order fixes the slots in persons: bauherr, bauleiter, sige. The casts give the
            // list a single element type.
            for (TSyncFullRepoPers *p : { static_cast<TSyncFullRepoPers *>(&repo.Herr()),
                     static_cast<TSyncFullRepoPers *>(&repo.Leit()),
                     static_cast<TSyncFullRepoPers *>(&repo.Sige()) }) {
                // The results of this query and the next are discarded; they run only so that
                // their cost is counted.
                link->BindInt64(1, id);
                link->Step();
                link->Reset();
                // SQLite assigns rowids from 1 upwards here, so -1 finds no contact.
                count->BindInt64(1, -1);
                count->Step();
                count->Reset();
                person->BindText(1, GuIDToText(p->GuID()));
                person->BindDateTime(2, p->FMyEdit);
                person->BindDateTime(3, p->FPcEdit.GetValue());
                person->BindText(4, p->Kontakt_Name);
                // Bindings survive a reset, so every parameter is set again for each person.
                person->BindNull(5);
                person->BindText(6, p->Kontakt_Branche);
                person->BindText(7, p->Kontakt_Firma);
                person->BindText(8, p->Kontakt_Mail);
                person->BindText(9, p->Kontakt_Tel);
                person->BindText(10, p->Kontakt_Cel);
                person->BindText(11, p->Kontakt_Fax);
                person->BindText(12, p->Kontakt_Plz);
                person->BindText(13, p->Kontakt_Ort);
                person->BindText(14, p->Kontakt_Str);
                person->BindInt64(15, id);
                person->BindInt64(16, 0);
                person->StepAndReset();
                persons[n++] = db.LastInsertRowID();
            }
            // The links come last because each contact needs the report's rowid as parentID, and
            // the report needs the contacts' rowids. The first report links contacts 1, 2 and 3,
            // the second 4, 5 and 6.
            update->BindInt64(1, persons[0]);
            update->BindInt64(2, persons[1]);
            update->BindInt64(3, persons[2]);
            update->BindInt64(4, id);
            update->StepAndReset();
            ids.push_back(id);
        }
        // The reads below go by position, counted from 0: nummer is 6, bauherr 10, ersteller 13.
        // Changing the column list shifts them.
        auto report = std::unique_ptr<TSQLite3Statement>(db.Prepare(QStringLiteral(
            "SELECT rowid, guID, myChanged, pcChanged, sort, parentID, nummer, datum, von, bis, "
            "bauherr, bauleiter, sige, ersteller, closed, myChangedNum, pcChangedNum, "
            "myChangedErf, pcChangedErf, bezeichnung FROM [berichte] WHERE [rowid]=?1")));
        // The constant 0 takes position 4, which puts firma at 5 and name at 6.
        auto contact = std::unique_ptr<TSQLite3Statement>(db.Prepare(QStringLiteral(
            "SELECT rowid, guID, myChanged, pcChanged, 0, firma, name, mail, tel, cel, fax, plz, "
            "ort, str, type, branche, vorname FROM kontakte WHERE rowid=?1")));
        for (std::int64_t id : ids) {
            TSyncFullRepo repo;
            report->BindInt64(1, id);
            report->Step();
            repo.Nummer = report->ColumnAsText(6);
            repo.Time().Ersteller = report->ColumnAsText(13);
            repo.Time().Datum = TNullableDateTime(report->ColumnAsDateTime(7, 0));
            repo.FMyEdit = report->ColumnAsStamp(2);
            repo.MyNumEdit = TNullableDateTime(report->ColumnAsStamp(15));
            repo.Time().FMyEdit = report->ColumnAsStamp(17);
            // The links are copied out before the reset, after which the row can no longer be
            // read.
            const std::int64_t links[3]
                = { report->ColumnAsInt64(10), report->ColumnAsInt64(11), report->ColumnAsInt64(12) };
            report->Reset();
            for (std::int64_t l : links) {
                contact->BindInt64(1, l);
                contact->Step();
                repo.Sige().Kontakt_Name = contact->ColumnAsText(6);
                repo.Sige().Kontakt_Firma = contact->ColumnAsText(5);
                repo.Sige().FMyEdit = contact->ColumnAsStamp(2);
                contact->Reset();
            }
            benchmark::DoNotOptimize(repo.Sige().Kontakt_Name);
        }
        db.Commit();
    }
}
// Unit and iteration count match the other benchmark, so the two results compare directly.
BENCHMARK(BM_ReportsRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
