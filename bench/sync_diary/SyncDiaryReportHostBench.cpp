// 10,000 daily reports with time part and three persons saved to and loaded from a host book
// database of the year 2022 (reports in the main database, persons in the book file): once
// through the diary's report record (TSyncFullRepo::Save and Load), and once with the same
// statements and bindings prepared once and run directly.

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"
#include "tests/sync/diary/VarnokTestDatabases.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace synchronisation;

namespace {

constexpr int Reports = 10000;
constexpr int Year = 2022;

void fill(TSyncFullRepo &Repo, int I)
{
    Repo.SetGuID(NewGuID());
    Repo.FMyEdit = TrimMilliseconds(45000.0 + I / 86400.0);
    Repo.FPcEdit = TNullableDateTime(Repo.FMyEdit);
    Repo.Nummer = QStringLiteral("BT-%1").arg(I);
    Repo.HasNumEdit = true;
    Repo.MyNumEdit = TNullableDateTime(Repo.FMyEdit);
    Repo.HasBezeichnung = true;
    Repo.Bezeichnung = QStringLiteral("Rohbau");
    TSyncFullRepoTime &t = Repo.Time();
    t.Datum = TNullableDateTime(45000.0 + I);
    t.Von = TNullableDateTime(0.3);
    t.Bis = TNullableDateTime(0.7);
    t.Ersteller = QStringLiteral("Meier");
    t.HasEdits = true;
    t.FMyEdit = Repo.FMyEdit;
    for (TSyncFullRepoPers *p : { static_cast<TSyncFullRepoPers *>(&Repo.Herr()),
             static_cast<TSyncFullRepoPers *>(&Repo.Leit()),
             static_cast<TSyncFullRepoPers *>(&Repo.Sige()) }) {
        p->SetGuID(NewGuID());
        p->FMyEdit = Repo.FMyEdit;
        p->Kontakt_Name = QStringLiteral("Person %1").arg(I);
        p->Kontakt_Firma = QStringLiteral("Firma");
        p->Kontakt_Ort = QStringLiteral("Ulm");
        p->HasKontakt = true;
    }
}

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
        db::TDatabaseQuery *sort = main.Prepare(
            QStringLiteral("SELECT MAX([Reihenfolge]) FROM [Baubericht] WHERE [TagebuchID]=:p1"));
        db::TDatabaseQuery *insert = main.Prepare(QStringLiteral(
            "INSERT INTO [Baubericht] ([UniqueID], [LastChange], [Reihenfolge], [Datum], "
            "[ZeitVon], [ZeitBis], [Ersteller], [BerichtNummer], [Abgeschlossen], [Bezeichnung], "
            "[Art], [TagebuchID]) VALUES (:p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, :p10, "
            ":p11, :p12)"));
        struct PersonStatements
        {
            db::TDatabaseQuery *find;
            db::TDatabaseQuery *insert;
            db::TDatabaseQuery *load;
        };
        std::vector<PersonStatements> persons;
        for (const char *table : { "Bauherr", "Bauleiter", "Sige" }) {
            const QString t = QLatin1String(table);
            const QString p = t + QLatin1Char('_');
            PersonStatements s;
            s.find = data.Prepare(
                QStringLiteral("SELECT [ID] FROM ") + t + QStringLiteral(" WHERE BerichtID=:p1"));
            s.insert = data.Prepare(QStringLiteral("INSERT INTO [") + t
                + QStringLiteral("] ([LastChange], [") + p + QStringLiteral("Name], [") + p
                + QStringLiteral("Firma], [") + p + QStringLiteral("Strasse], [") + p
                + QStringLiteral("Ort], [") + p + QStringLiteral("PLZ], [") + p
                + QStringLiteral("Telefon], [") + p + QStringLiteral("Fax], [") + p
                + QStringLiteral("EMail], [") + p
                + QStringLiteral("Funk], [TagebuchID], [BerichtID]) VALUES (:p1, :p2, :p3, :p4, "
                                 ":p5, :p6, :p7, :p8, :p9, :p10, :p11, :p12)"));
            s.load = data.Prepare(QStringLiteral("SELECT [LastChange], [LastChange], ") + p
                + QStringLiteral("Name,  ") + p + QStringLiteral("Firma, ") + p
                + QStringLiteral("Strasse, ") + p + QStringLiteral("Ort,  ") + p
                + QStringLiteral("PLZ, ") + p + QStringLiteral("Telefon, ") + p
                + QStringLiteral("Fax,  ") + p + QStringLiteral("EMail, ") + p
                + QStringLiteral("Funk, [ID], [UniqueID] FROM ") + t
                + QStringLiteral(" WHERE [BerichtID]=:p1 ORDER BY [ID] ASC LIMIT 1"));
            persons.push_back(s);
        }
        std::vector<std::int64_t> ids;
        for (int i = 0; i < Reports; ++i) {
            TSyncFullRepo repo;
            fill(repo, i);
            sort->SetParamInt64(0, book);
            sort->Open();
            const std::int64_t next = 1 + (sort->Eof() ? 0 : sort->FieldAsInt64(0, 0));
            sort->Close();
            const TSyncFullRepoTime &t = repo.Time();
            insert->SetParamString(0, GuIDToString(repo.GuID()));
            insert->SetParamDateTime(1, t.FMyEdit);
            insert->SetParamInt64(2, next);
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
            const std::int64_t id = main.LastInsertID();
            std::vector<TSyncFullRepoPers *> people = personsOf(repo);
            for (int n = 0; n < 3; ++n) {
                const TSyncFullRepoPers &p = *people[n];
                PersonStatements &s = persons[n];
                s.find->SetParamInt64(0, id);
                s.find->Open();
                benchmark::DoNotOptimize(s.find->Eof());
                s.find->Close();
                s.insert->SetParamDateTime(0, p.FMyEdit);
                const QString *columns[] = { &p.Kontakt_Name, &p.Kontakt_Firma, &p.Kontakt_Str,
                    &p.Kontakt_Ort, &p.Kontakt_Plz, &p.Kontakt_Tel, &p.Kontakt_Fax,
                    &p.Kontakt_Mail, &p.Kontakt_Cel };
                for (int c = 0; c < 9; ++c)
                    s.insert->SetParamString(1 + c, *columns[c]);
                s.insert->SetParamInt64(10, book);
                s.insert->SetParamInt64(11, id);
                s.insert->Execute();
                benchmark::DoNotOptimize(data.LastInsertID());
            }
            ids.push_back(id);
        }
        db::TDatabaseQuery *report = main.Prepare(QStringLiteral(
            "SELECT [ID], [UniqueID], [LastChange], [LastChange], [Reihenfolge],  [Datum], "
            "[ZeitVon], [ZeitBis],  [BerichtNummer],  [Ersteller], [Abgeschlossen], "
            "[Bezeichnung] FROM [Baubericht] WHERE [ID]=:p1"));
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
                if (!load->Eof()) {
                    p.FMyEdit = load->FieldAsDateTime(0, 0);
                    QString *columns[] = { &p.Kontakt_Name, &p.Kontakt_Firma, &p.Kontakt_Str,
                        &p.Kontakt_Ort, &p.Kontakt_Plz, &p.Kontakt_Tel, &p.Kontakt_Fax,
                        &p.Kontakt_Mail, &p.Kontakt_Cel };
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

} // namespace
BENCHMARK_MAIN();
