// 10,000 daily reports with time part and three persons saved to and loaded from a host book
// database of the year 2022 (reports in the main database, persons in the book file): once
// through the diary's report record (TSyncFullRepo::Save and Load), and once with the same
// statements and bindings prepared once and run directly.

#include "ReportValues.h"
#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"
#include "tests/sync/diary/VarnokTestDatabases.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace synchronisation;

namespace {

// Saves 10,000 generated reports with three persons each and loads them back, in three ways:
// through TSyncFullRepo, through prepared queries of the database handlers, and on plain SQLite
// connections to the same files. The last two share the SQL texts and helpers below, whose column
// and table orders have to match one another. In each variant the save loop collects the new
// report IDs and the load loop runs over them, within one transaction per database file. Each
// iteration builds its databases inside the timed loop and ends with a row count of [Sige].
constexpr int Reports = 10000;
constexpr int Year = 2022;

void fill(TSyncFullRepo &Repo, int I)
{
    fillReport(Repo, I, TrimMilliseconds(45000.0 + I / 86400.0));
}

// MAX without GROUP BY returns one row even when the diary has no report yet; its value is then
// NULL, which the callers read as 0 before they add 1.
const QString SortSql
    = QStringLiteral("SELECT MAX([Reihenfolge]) FROM [Baubericht] WHERE [TagebuchID]=:p1");
// The parameter numbers tie this text to the binding code: the handler's SetParam calls count from
// 0, so :p1 is index 0 and :p12 is index 11, while the SQLite Bind calls count from 1. A column
// added in the middle shifts both.
const QString ReportInsertSql = QStringLiteral(
    "INSERT INTO [Baubericht] ([UniqueID], [LastChange], [Reihenfolge], [Datum], [ZeitVon], "
    "[ZeitBis], [Ersteller], [BerichtNummer], [Abgeschlossen], [Bezeichnung], [Art], "
    "[TagebuchID]) VALUES (:p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, :p10, :p11, :p12)");
// The loaders read by position: 0 is the ID, 1 the GUID, 2 the change stamp, 5 to 7 the date and
// times, 8 to 11 the rest. The second [LastChange] and [Reihenfolge] are not read, but they hold
// their places so that the date stays at 5.
const QString ReportLoadSql = QStringLiteral(
    "SELECT [ID], [UniqueID], [LastChange], [LastChange], [Reihenfolge],  [Datum], [ZeitVon], "
    "[ZeitBis],  [BerichtNummer],  [Ersteller], [Abgeschlossen], [Bezeichnung] FROM "
    "[Baubericht] WHERE [ID]=:p1");
// Same order as personsOf: the save and load loops use one index n for the table's statements and
// for the person, so a swap here would store one person in another's table.
const char *const PersonTables[] = { "Bauherr", "Bauleiter", "Sige" };

QString personFindSql(const QString &Table)
{
    return QStringLiteral("SELECT [ID] FROM ") + Table + QStringLiteral(" WHERE BerichtID=:p1");
}

// Each contact column carries the table name as prefix, so Bauherr gives [Bauherr_Name],
// [Bauherr_Firma] and so on. The nine columns must keep the order of contactOf: they take :p2 to
// :p10, between the stamp at :p1 and the two IDs at :p11 and :p12.
QString personInsertSql(const QString &Table)
{
    QString sql = QStringLiteral("INSERT INTO [") + Table + QStringLiteral("] ([LastChange]");
    for (const char *column :
        { "Name", "Firma", "Strasse", "Ort", "PLZ", "Telefon", "Fax", "EMail", "Funk" })
        sql += QStringLiteral(", [") + Table + QLatin1Char('_') + QLatin1String(column)
            + QLatin1Char(']');
    return sql
        + QStringLiteral(", [TagebuchID], [BerichtID]) VALUES (:p1, :p2, :p3, :p4, :p5, :p6, "
                         ":p7, :p8, :p9, :p10, :p11, :p12)");
}

// Positions 0 and 1 both hold the stamp, 2 to 10 the nine contact fields in contactOf order, 11
// the row ID and 12 the GUID. If a report had more than one row in the table, the one with the
// lowest ID would be taken.
QString personLoadSql(const QString &Table)
{
    const QString p = Table + QLatin1Char('_');
    return QStringLiteral("SELECT [LastChange], [LastChange], ") + p + QStringLiteral("Name,  ")
        + p + QStringLiteral("Firma, ") + p + QStringLiteral("Strasse, ") + p
        + QStringLiteral("Ort,  ") + p + QStringLiteral("PLZ, ") + p + QStringLiteral("Telefon, ")
        + p + QStringLiteral("Fax,  ") + p + QStringLiteral("EMail, ") + p
        + QStringLiteral("Funk, [ID], [UniqueID] FROM ") + Table
        + QStringLiteral(" WHERE [BerichtID]=:p1 ORDER BY [ID] ASC LIMIT 1");
}

// The pointers lead into P itself, so the same list serves to read the fields for binding and to
// write them when loading; they hold only as long as P does.
std::vector<QString *> contactOf(TSyncFullRepoPers &P)
{
    return { &P.Kontakt_Name, &P.Kontakt_Firma, &P.Kontakt_Str, &P.Kontakt_Ort, &P.Kontakt_Plz,
        &P.Kontakt_Tel, &P.Kontakt_Fax, &P.Kontakt_Mail, &P.Kontakt_Cel };
}

// Index 0, 1, 2 stands for Bauherr, Bauleiter, Sige, in step with PersonTables. The pointers must
// not outlive Repo.
std::vector<TSyncFullRepoPers *> personsOf(TSyncFullRepo &Repo)
{
    return { &Repo.Herr(), &Repo.Leit(), &Repo.Sige() };
}

void BM_HostReportsThroughTheRecord(benchmark::State &State)
{
    varnoktest::YearScope year(Year);
    for (auto _ : State) {
        varnoktest::VarnokTestDatabases fixture;
        fixture.CreateHost();
        TSyncDataContextVK &context = fixture.HostContext();
        const std::int64_t book = context.GetBookID(varnoktest::BookGuID);
        // Reports go to the main database and persons to the book file, so each needs a
        // transaction of its own; without one, SQLite commits after each writing statement.
        fixture.Main().BeginTransaction();
        fixture.BookData().BeginTransaction();
        std::vector<std::int64_t> ids;
        for (int i = 0; i < Reports; ++i) {
            TSyncFullRepo repo;
            fill(repo, i);
            varnoktest::TestReferences refs;
            refs.ids[vkBook] = book;
            repo.Save(context, refs);
            ids.push_back(repo.LocalID);
        }
        for (std::int64_t id : ids) {
            TSyncFullRepo repo;
            repo.SetGuID(NewGuID());
            varnoktest::TestReferences refs;
            refs.ids[vkBook] = book;
            refs.ids[vkRepo] = id;
            repo.Load(context, refs);
            benchmark::DoNotOptimize(repo.Sige().Kontakt_Name);
        }
        fixture.BookData().CommitTransaction();
        fixture.Main().CommitTransaction();
        // The count is compared as text, here with the string 10000. One person table stands for
        // the three, and a shortfall marks the run as failed.
        if (fixture.HostRows(QStringLiteral("SELECT COUNT(*) FROM [Sige]")).value(0)
            != QString::number(Reports))
            State.SkipWithError("the persons were not all saved");
    }
}
BENCHMARK(BM_HostReportsThroughTheRecord)->Unit(benchmark::kMillisecond)->Iterations(3);

// The record's statements with its bindings, each prepared once on the same handlers.
void BM_HostReportsRaw(benchmark::State &State)
{
    varnoktest::YearScope year(Year);
    for (auto _ : State) {
        varnoktest::VarnokTestDatabases fixture;
        fixture.CreateHost();
        TSyncDataContextVK &context = fixture.HostContext();
        const std::int64_t book = context.GetBookID(varnoktest::BookGuID);
        db::TDatabaseHandler &main = fixture.Main();
        db::TDatabaseHandler &data = fixture.BookData();
        main.BeginTransaction();
        data.BeginTransaction();
        db::TDatabaseQuery *sort = main.Prepare(SortSql);
        db::TDatabaseQuery *insert = main.Prepare(ReportInsertSql);
        struct PersonStatements
        {
            db::TDatabaseQuery *find;
            db::TDatabaseQuery *insert;
            db::TDatabaseQuery *load;
        };
        std::vector<PersonStatements> persons;
        for (const char *table : PersonTables) {
            const QString t = QLatin1String(table);
            // The initialiser order has to follow the members find, insert, load, as the three
            // pointers have the same type and a swap would compile.
            persons.push_back(PersonStatements { data.Prepare(personFindSql(t)),
                data.Prepare(personInsertSql(t)), data.Prepare(personLoadSql(t)) });
        }
        std::vector<std::int64_t> ids;
        for (int i = 0; i < Reports; ++i) {
            TSyncFullRepo repo;
            fill(repo, i);
            sort->SetParamInt64(0, book);
            sort->Open();
            // The first report finds MAX as NULL, read as the default 0, and gets 1; the next one
            // sees that uncommitted row on the same connection and gets 2.
            const std::int64_t next = 1 + (sort->Eof() ? 0 : sort->FieldAsInt64(0, 0));
            sort->Close();
            const TSyncFullRepoTime &t = repo.Time();
            insert->SetParamString(0, GuIDToString(repo.GuID()));
            insert->SetParamDateTime(1, t.FMyEdit);
            insert->SetParamInt64(2, next);
            // Only the day is stored in [Datum]: 45000.75 becomes 45000. Begin and end go to
            // [ZeitVon] and [ZeitBis].
            insert->SetParamDateTime(3, std::floor(t.Datum.GetValue()));
            insert->SetParamDateTime(4, t.Von.GetValue());
            insert->SetParamDateTime(5, t.Bis.GetValue());
            insert->SetParamString(6, t.Ersteller);
            insert->SetParamString(7, repo.Nummer);
            insert->SetParamInt32(8, repo.Closed);
            insert->SetParamString(9, repo.Bezeichnung);
            insert->SetParamInt32(10, 0);
            insert->SetParamInt64(11, book);
            insert->Execute();
            // Read before anything else is inserted into the main database. The ID is the only
            // link from the person rows, which lie in another file, back to their report.
            const std::int64_t id = main.LastInsertID();
            std::vector<TSyncFullRepoPers *> people = personsOf(repo);
            for (int n = 0; n < 3; ++n) {
                TSyncFullRepoPers &p = *people[n];
                PersonStatements &s = persons[n];
                // A lookup for a report just created finds no person; it runs because it is one of
                // the record's statements, and its result only goes to DoNotOptimize.
                s.find->SetParamInt64(0, id);
                s.find->Open();
                benchmark::DoNotOptimize(s.find->Eof());
                s.find->Close();
                s.insert->SetParamDateTime(0, p.FMyEdit);
                const std::vector<QString *> columns = contactOf(p);
                for (int c = 0; c < 9; ++c)
                    s.insert->SetParamString(1 + c, *columns[c]);
                s.insert->SetParamInt64(10, book);
                s.insert->SetParamInt64(11, id);
                s.insert->Execute();
                benchmark::DoNotOptimize(data.LastInsertID());
            }
            ids.push_back(id);
        }
        db::TDatabaseQuery *report = main.Prepare(ReportLoadSql);
        for (std::int64_t id : ids) {
            TSyncFullRepo repo;
            report->SetParamInt64(0, id);
            report->Open();
            repo.LocalID = report->FieldAsInt64(0, 0);
            repo.SetGuID(TextToGuID(report->FieldAsString(1, QString())));
            repo.FMyEdit = report->FieldAsDateTime(2, 0);
            repo.Time().Datum = TNullableDateTime(report->FieldAsDateTime(5, 0));
            repo.Time().Von = TNullableDateTime(report->FieldAsDateTime(6, 0));
            repo.Time().Bis = TNullableDateTime(report->FieldAsDateTime(7, 0));
            repo.Nummer = report->FieldAsString(8, QString());
            repo.Time().Ersteller = report->FieldAsString(9, QString());
            repo.Closed = report->FieldAsInt32(10, 0);
            repo.Bezeichnung = report->FieldAsString(11, QString());
            report->Close();
            std::vector<TSyncFullRepoPers *> people = personsOf(repo);
            for (int n = 0; n < 3; ++n) {
                TSyncFullRepoPers &p = *people[n];
                db::TDatabaseQuery *load = persons[n].load;
                load->SetParamInt64(0, id);
                load->Open();
                // A report without a row in this table leaves the person as constructed.
                if (!load->Eof()) {
                    p.FMyEdit = load->FieldAsDateTime(0, 0);
                    const std::vector<QString *> columns = contactOf(p);
                    for (int c = 0; c < 9; ++c)
                        *columns[c] = load->FieldAsString(2 + c, QString());
                    p.LocalID = load->FieldAsInt64(11, 0);
                    p.SetGuID(TextToGuID(load->FieldAsString(12, QString())));
                }
                load->Close();
            }
            benchmark::DoNotOptimize(repo.Sige().Kontakt_Name);
        }
        data.CommitTransaction();
        main.CommitTransaction();
        if (fixture.HostRows(QStringLiteral("SELECT COUNT(*) FROM [Sige]")).value(0)
            != QString::number(Reports))
            State.SkipWithError("the persons were not all saved");
    }
}
BENCHMARK(BM_HostReportsRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same statements and bindings on the same two files, each prepared once on a plain
// SQLite connection of its own: what the statements cost without the database handler.
void BM_HostReportsDirectOnSQLite(benchmark::State &State)
{
    varnoktest::YearScope year(Year);
    for (auto _ : State) {
        varnoktest::VarnokTestDatabases fixture;
        fixture.CreateHost();
        const std::int64_t book = fixture.HostContext().GetBookID(varnoktest::BookGuID);
        // Declared outside the block so that the count can be checked after the statements and
        // both connections are gone.
        std::int64_t saved = 0;
        {
            // Second connections to files that the fixture's handlers use as well. A write
            // transaction left open on the fixture's side would lock these out, so none may be
            // pending here.
            TSQLite3Database main;
            main.Open(fixture.MainPath());
            TSQLite3Database data;
            data.Open(fixture.BookPath(1));
            main.BeginTransaction();
            data.BeginTransaction();
            using Statement = std::unique_ptr<TSQLite3Statement>;
            // The statements are declared after the connections and so are finalised before them,
            // as SQLite wants statements gone before their connection closes.
            Statement sort(main.Prepare(SortSql));
            Statement insert(main.Prepare(ReportInsertSql));
            Statement report(main.Prepare(ReportLoadSql));
            struct PersonStatements
            {
                Statement find;
                Statement insert;
                Statement load;
            };
            std::vector<PersonStatements> persons;
            for (const char *table : PersonTables) {
                const QString t = QLatin1String(table);
                persons.push_back(PersonStatements { Statement(data.Prepare(personFindSql(t))),
                    Statement(data.Prepare(personInsertSql(t))),
                    Statement(data.Prepare(personLoadSql(t))) });
            }
            std::vector<std::int64_t> ids;
            for (int i = 0; i < Reports; ++i) {
                TSyncFullRepo repo;
                fill(repo, i);
                sort->BindInt64(1, book);
                sort->Step();
                // On the first report MAX is NULL, which SQLite hands out as integer 0, so next is
                // 1. No row test is needed, as this aggregate gives one row in any case.
                const std::int64_t next = 1 + sort->ColumnAsInt64(0);
                // Without the reset the next bind would be refused, since SQLite takes no new
                // values on a statement that has been stepped and not reset.
                sort->Reset();
                const TSyncFullRepoTime &t = repo.Time();
                insert->BindText(1, GuIDToString(repo.GuID()));
                insert->BindDateTime(2, t.FMyEdit);
                insert->BindInt64(3, next);
                insert->BindDateTime(4, std::floor(t.Datum.GetValue()));
                insert->BindDateTime(5, t.Von.GetValue());
                insert->BindDateTime(6, t.Bis.GetValue());
                insert->BindText(7, t.Ersteller);
                insert->BindText(8, repo.Nummer);
                insert->BindInt32(9, repo.Closed);
                insert->BindText(10, repo.Bezeichnung);
                insert->BindInt32(11, 0);
                insert->BindInt64(12, book);
                insert->StepAndReset();
                const std::int64_t id = main.LastInsertRowID();
                std::vector<TSyncFullRepoPers *> people = personsOf(repo);
                for (int n = 0; n < 3; ++n) {
                    TSyncFullRepoPers &p = *people[n];
                    PersonStatements &s = persons[n];
                    s.find->BindInt64(1, id);
                    benchmark::DoNotOptimize(s.find->Step());
                    s.find->Reset();
                    s.insert->BindDateTime(1, p.FMyEdit);
                    const std::vector<QString *> columns = contactOf(p);
                    for (int c = 0; c < 9; ++c)
                        s.insert->BindText(2 + c, *columns[c]);
                    s.insert->BindInt64(11, book);
                    s.insert->BindInt64(12, id);
                    s.insert->StepAndReset();
                    benchmark::DoNotOptimize(data.LastInsertRowID());
                }
                ids.push_back(id);
            }
            for (std::int64_t id : ids) {
                TSyncFullRepo repo;
                report->BindInt64(1, id);
                report->Step();
                repo.LocalID = report->ColumnAsInt64(0);
                repo.SetGuID(TextToGuID(report->ColumnAsText(1)));
                repo.FMyEdit = report->ColumnAsDateTime(2, 0);
                repo.Time().Datum = TNullableDateTime(report->ColumnAsDateTime(5, 0));
                repo.Time().Von = TNullableDateTime(report->ColumnAsDateTime(6, 0));
                repo.Time().Bis = TNullableDateTime(report->ColumnAsDateTime(7, 0));
                repo.Nummer = report->ColumnAsText(8);
                repo.Time().Ersteller = report->ColumnAsText(9);
                repo.Closed = std::int32_t(report->ColumnAsInt64(10));
                repo.Bezeichnung = report->ColumnAsText(11);
                report->Reset();
                std::vector<TSyncFullRepoPers *> people = personsOf(repo);
                for (int n = 0; n < 3; ++n) {
                    TSyncFullRepoPers &p = *people[n];
                    TSQLite3Statement &load = *persons[n].load;
                    load.BindInt64(1, id);
                    // 100 is the value of SQLITE_ROW; any other result leaves the person as
                    // constructed.
                    if (load.Step() == 100) {
                        p.FMyEdit = load.ColumnAsDateTime(0, 0);
                        const std::vector<QString *> columns = contactOf(p);
                        for (int c = 0; c < 9; ++c)
                            *columns[c] = load.ColumnAsText(2 + c);
                        p.LocalID = load.ColumnAsInt64(11);
                        p.SetGuID(TextToGuID(load.ColumnAsText(12)));
                    }
                    load.Reset();
                }
                benchmark::DoNotOptimize(repo.Sige().Kontakt_Name);
            }
            data.Commit();
            main.Commit();
            Statement count(data.Prepare(QStringLiteral("SELECT COUNT(*) FROM [Sige]")));
            count->Step();
            saved = count->ColumnAsInt64(0);
        }
        if (saved != Reports)
            State.SkipWithError("the persons were not all saved");
    }
}
BENCHMARK(BM_HostReportsDirectOnSQLite)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
BENCHMARK_MAIN();
