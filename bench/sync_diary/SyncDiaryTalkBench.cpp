// 2,000 minutes of 2017 with five items each copied from a year-2022 host to an app database
// of version 29 and back onto the same host rows: once through the minutes records (host
// Load, app Save, app Load, host Save), and once with the same statements and bindings,
// each prepared once, run directly on the same handlers. Both runs use indexes on the host
// GUID columns and the app parent columns, as the record's look-ups otherwise scan tables.

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullTalk.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"
#include "tests/sync/diary/VarnokTalkDatabases.h"
#include "tests/sync/diary/VarnokTestDatabases.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace synchronisation;
using varnoktest::TalkScope;
using varnoktest::TestReferences;

namespace {

// The two counts fix the workload and also the check in copied, which expects Minutes * ItemsEach
// = 10,000 items. Changing either one here keeps both in step.
constexpr int Minutes = 2000;
constexpr int ItemsEach = 5;
constexpr platform::rtl::TDateTime Stamp = 45000.5;

// The two vectors run in parallel: items[m] holds the rows that belong to minutes[m], in the order
// they were inserted. Both runs index them by the same m, so an entry must be pushed to both for
// each record, even if its item list were empty.
struct Rows
{
    // Row ids in the main database, used as the key of the first load.
    std::vector<std::int64_t> minutes;
    // Row ids in the book database, a different file of ids from those of the minutes.
    std::vector<std::vector<std::int64_t>> items;
};

// The host's minutes and items, written before the clock runs.
Rows fillHost(TalkScope &S)
{
    // The minutes live in the main database and their items in the book's database, so an item's
    // ProtokollID points across two handlers and each needs its own index and transaction.
    db::TDatabaseHandler &main = S.dbs.Main();
    db::TDatabaseHandler &book = *S.Host().Data();
    main.ExecSQL(QStringLiteral("CREATE INDEX [TalkGuID] ON [BesprechungsProtokoll] ([UniqueID])"));
    book.ExecSQL(QStringLiteral(
        "CREATE INDEX [TalkItemGuID] ON [ProtokollBesprechungsDetails] ([UniqueID])"));
    book.ExecSQL(QStringLiteral(
        "CREATE INDEX [TalkItemParent] ON [ProtokollBesprechungsDetails] ([ProtokollID])"));
    // The pair of parent and sort also serves the query for the highest sort under one parent,
    // which runs before each insert: SQLite can take the maximum from the end of that parent's
    // range in the index instead of visiting all its rows.
    for (const char *sql : { "CREATE INDEX [talkParent] ON [talk2017] ([parentID], [sort])",
             "CREATE INDEX [talkItemParent] ON [talkdata2017] ([parentID], [sort])" }) {
        auto statement = S.App().Prepare(QLatin1String(sql));
        statement->Step();
    }
    Rows rows;
    // One transaction for each database spans the whole fill, 2,000 inserts in main and 10,000 in
    // book. Both are committed before the function returns, so begin can later open new ones on
    // the same handlers.
    main.BeginTransaction();
    book.BeginTransaction();
    for (int m = 0; m < Minutes; ++m) {
        db::TDatabaseValues v;
        v.Add(QStringLiteral("TagebuchID"), static_cast<long long>(S.bookID));
        v.Add(QStringLiteral("UniqueID"), GuIDToString(NewGuID()));
        // Each record gets its own second: the first is stamped at noon and the last, m = 1999, 33
        // minutes and 19 seconds later. The items below take the stamp of their minutes.
        v.AddDateTime(QStringLiteral("LastChange"), Stamp + m / 86400.0);
        v.Add(QStringLiteral("Reihenfolge"), m + 1);
        v.Add(QStringLiteral("ProtokollNummer"), QStringLiteral("BP-%1").arg(m + 1));
        v.Add(QStringLiteral("Bezeichnung"), QStringLiteral("Baubesprechung %1").arg(m));
        v.AddDateTime(QStringLiteral("Datum"), Stamp + m);
        v.AddBlobText(QStringLiteral("Bauvorhaben"), QStringLiteral("Neubau Halle Süd"), false);
        v.AddBlobText(QStringLiteral("AbschliessendeNotitz"),
            QStringLiteral("Nächster Termin in zwei Wochen, Protokoll an alle."), false);
        v.Add(QStringLiteral("Ersteller"), QStringLiteral("Maier"));
        v.Add(QStringLiteral("Ort"), QStringLiteral("Baucontainer"));
        v.Add(QStringLiteral("Abgeschlossen"), false);
        // Stamp already carries half a day, so for m = 0 the start is 45000.875, which is 21:00,
        // and the end is 45001.0, the midnight that follows.
        v.AddDateTime(QStringLiteral("Beginn"), Stamp + m + 0.375);
        v.AddDateTime(QStringLiteral("Ende"), Stamp + m + 0.5);
        // The returned id is needed at once as the parent of the items, and later as the key by
        // which both runs load this row.
        const std::int64_t id = main.Insert(QStringLiteral("BesprechungsProtokoll"), v, true);
        rows.minutes.push_back(id);
        std::vector<std::int64_t> items;
        for (int i = 0; i < ItemsEach; ++i) {
            db::TDatabaseValues d;
            d.Add(QStringLiteral("ProtokollID"), static_cast<long long>(id));
            d.Add(QStringLiteral("UniqueID"), GuIDToString(NewGuID()));
            d.AddDateTime(QStringLiteral("LastChange"), Stamp + m / 86400.0);
            // Positions count from 1 and so do the numbers beside them: the items of the first
            // minutes are 1.1 to 1.5, those of the last 2000.1 to 2000.5.
            d.Add(QStringLiteral("Reihenfolge"), i + 1);
            d.Add(QStringLiteral("Nummer"), QStringLiteral("%1.%2").arg(m + 1).arg(i + 1));
            d.Add(QStringLiteral("Frist"), QStringLiteral("KW %1").arg(i + 10));
            d.AddBlobText(QStringLiteral("BesprochenMit"), QStringLiteral("Bauherr, Architekt"), false);
            d.AddBlobText(QStringLiteral("Inhalt"),
                QStringLiteral("Die Bewehrung der Decke über dem Erdgeschoss wird abgenommen."),
                false);
            d.AddBlobText(QStringLiteral("Stand"), QStringLiteral("in Arbeit"), false);
            // Items 0, 2 and 4 are done and 1 and 3 are open, so both values of the flag take the
            // round trip.
            d.Add(QStringLiteral("Erledigt"), i % 2 == 0);
            items.push_back(book.Insert(QStringLiteral("ProtokollBesprechungsDetails"), d, true));
        }
        // This runs once for each id pushed to rows.minutes, which keeps the two vectors aligned.
        rows.items.push_back(std::move(items));
    }
    book.CommitTransaction();
    main.CommitTransaction();
    return rows;
}

// Opens one transaction on each of the three databases a run writes to or reads from. Both runs
// call it after the clock has resumed, so its cost is in both figures. It must be paired with
// commit on the same scope.
void begin(TalkScope &S)
{
    S.dbs.Main().BeginTransaction();
    S.Host().Data()->BeginTransaction();
    S.App().FDatabase->BeginTransaction();
}

// Ends the three transactions in the reverse order of begin. It is called before the clock is
// paused, so the cost of writing the changes out is part of what is measured.
void commit(TalkScope &S)
{
    S.App().FDatabase->Commit();
    S.Host().Data()->CommitTransaction();
    S.dbs.Main().CommitTransaction();
}

// Every item reached the app and came back onto its host row.
bool copied(TalkScope &S)
{
    // The host held 10,000 stamped items before the run, so an item saved back as a new stamped
    // row would push its count above that of the app and fail the comparison. If the app query
    // returns nothing, value(0) is an empty string and the result is false.
    const QStringList app = S.dbs.AppRows(QStringLiteral("SELECT COUNT(*) FROM talkdata2017"));
    const QStringList host = S.BookRows(QStringLiteral(
        "SELECT COUNT(*) FROM [ProtokollBesprechungsDetails] WHERE [LastChange] IS NOT NULL"));
    return app.value(0) == QString::number(Minutes * ItemsEach) && host == app;
}

// Each iteration makes two full passes: the first loads every host record and saves it to the app,
// collecting the new app rows, and the second loads those rows and saves them to the host. The
// records look up their rows through the references passed to Load and Save, so what is put into
// ids before each call decides which row is read or written.
void BM_MinutesThroughTheRecords(benchmark::State &State)
{
    varnoktest::YearScope year(2022);
    for (auto _ : State) {
        // Each iteration needs new databases, because the first pass inserts into the app tables:
        // on used ones the count in copied would be 20,000 after the second round. Building and
        // filling them stays off the clock.
        State.PauseTiming();
        TalkScope s({ 2022, false, 29 });
        const Rows rows = fillHost(s);
        State.ResumeTiming();
        begin(s);
        std::vector<std::int64_t> appMinutes;
        std::vector<std::vector<std::int64_t>> appItems;
        for (int m = 0; m < Minutes; ++m) {
            // The host side names both the book and the row to load. The app side names only the
            // book, since the minutes have no row there until Save has run.
            TestReferences host;
            host.ids[vkBook] = s.bookID;
            host.ids[vkTalk2017] = rows.minutes[size_t(m)];
            TestReferences app;
            app.ids[vkBook] = s.appBook;
            TSyncFullTalk2017 talk;
            talk.SetGuID(NewGuID());
            talk.Load(s.Host(), host);
            talk.Save(s.App(), app);
            // After the save to the app, OtherID is the app row. It is kept because the second
            // pass has no other way to name the row it wants to load.
            appMinutes.push_back(talk.OtherID);
            std::vector<std::int64_t> items;
            for (std::int64_t id : rows.items[size_t(m)]) {
                // The entry is overwritten for each item, while the book and the minutes stay as
                // they were set above.
                host.ids[vkTalkItem2017] = id;
                TSyncFullTalkItem2017 item;
                item.SetGuID(NewGuID());
                item.Load(s.Host(), host);
                // Each record's references carry no row of its own type yet.
                app.ids.remove(vkTalkItem2017);
                // The same app references go through the save of the minutes and then through
                // those of its items, so the minutes must be saved first. The loop itself sets
                // nothing but the book in them.
                item.Save(s.App(), app);
                items.push_back(item.OtherID);
            }
            appItems.push_back(std::move(items));
        }
        // The way back starts only when the first pass is complete. Nothing is carried over but
        // the app row ids, so every value written to the host has been read from the app tables.
        for (int m = 0; m < Minutes; ++m) {
            TestReferences host;
            host.ids[vkBook] = s.bookID;
            TestReferences app;
            app.ids[vkBook] = s.appBook;
            app.ids[vkTalk2017] = appMinutes[size_t(m)];
            TSyncFullTalk2017 talk;
            talk.SetGuID(NewGuID());
            talk.Load(s.App(), app);
            talk.Save(s.Host(), host);
            // The storage's references know the minutes' host row.
            host.ids[vkTalk2017] = talk.LocalID;
            for (std::int64_t row : appItems[size_t(m)]) {
                // Only the item's entry changes from one turn to the next; the entry for the
                // minutes was set before the loop and still names the parent.
                app.ids[vkTalkItem2017] = row;
                TSyncFullTalkItem2017 item;
                item.SetGuID(NewGuID());
                item.Load(s.App(), app);
                item.Save(s.Host(), host);
            }
        }
        commit(s);
        State.PauseTiming();
        // The check runs with the clock stopped. A wrong count reports an error in place of a
        // time, and the break is needed because SkipWithError does not leave the loop by itself.
        if (!copied(s)) {
            State.SkipWithError("the items were not all copied");
            break;
        }
        State.ResumeTiming();
    }
}
// A fixed count stops the library from choosing its own number of rounds, each of which would
// build and fill a new set of databases.
BENCHMARK(BM_MinutesThroughTheRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

// The records' statements and bindings, each prepared once.
void BM_MinutesRaw(benchmark::State &State)
{
    varnoktest::YearScope year(2022);
    for (auto _ : State) {
        State.PauseTiming();
        TalkScope s({ 2022, false, 29 });
        const Rows rows = fillHost(s);
        State.ResumeTiming();
        begin(s);
        // These are the handlers on which begin has just opened the transactions, so all the
        // statements below run inside them.
        db::TDatabaseHandler &main = s.dbs.Main();
        db::TDatabaseHandler &book = *s.Host().Data();
        TSQLite3Database &app = *s.App().FDatabase;
        // The shared head of the SELECT supplies columns 0 to 4, which SetHead reads from offset
        // 0. The record's own columns therefore start at 5 in both load queries, and a change to
        // the head would shift every index used below.
        const QString head = s.Host().FSelectHeadSorted;
        db::TDatabaseQuery *talkLoad = main.Prepare(head
            + QStringLiteral("  ProtokollNummer, Bezeichnung, Datum, Bauvorhaben,  "
                             "AbschliessendeNotitz, Ersteller, Ort, Abgeschlossen, Beginn, Ende "
                             "FROM [BesprechungsProtokoll] WHERE [ID]=:p1"));
        db::TDatabaseQuery *itemLoad = book.Prepare(head
            + QStringLiteral("  Nummer, Frist, BesprochenMit,  Inhalt, Stand, Erledigt FROM "
                             "[ProtokollBesprechungsDetails] WHERE [ID]=:p1"));
        // The app statements are declared after s and so are destroyed before it, while the app
        // database they were prepared on still exists. The same holds when the break below leaves
        // the loop.
        auto talkSort = std::unique_ptr<TSQLite3Statement>(
            app.Prepare(QStringLiteral("SELECT MAX([Sort]) FROM [talk2017] WHERE parentID=?1")));
        auto itemSort = std::unique_ptr<TSQLite3Statement>(app.Prepare(
            QStringLiteral("SELECT MAX([Sort]) FROM [talkdata2017] WHERE parentID=?1")));
        // The placeholders are numbered in the order of the column list, and the bind calls below
        // follow that order from 1 to 17. The app's statements count parameters from 1, the host's
        // queries from 0.
        auto talkInsert = std::unique_ptr<TSQLite3Statement>(app.Prepare(QStringLiteral(
            "INSERT INTO [talk2017] (myChanged, pcChanged, sort, parentID, guID, myChangedNum, "
            "pcChangedNum, nummer, datum, ersteller, vorhaben, notizen, ort, closed, bezeichnung, "
            "von, bis) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
            "?16, ?17)")));
        auto itemInsert = std::unique_ptr<TSQLite3Statement>(app.Prepare(QStringLiteral(
            "INSERT INTO [talkdata2017] (myChanged, pcChanged, sort, parentID, guID, nummer, "
            "frist, besprochen, inhalt, stand, erledigt) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
            "?9, ?10, ?11)")));
        // IFNULL turns a missing closed flag into 0, so it reads as not closed. The positions in
        // this list are the column indexes used in the second pass, with nummer at 5 and bis at
        // 14.
        auto talkRead = std::unique_ptr<TSQLite3Statement>(app.Prepare(QStringLiteral(
            "SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], [nummer], [datum], "
            "[vorhaben], [ersteller], [notizen], [ort], IFNULL([closed], 0), [bezeichnung], "
            "[von], [bis] FROM [talk2017] WHERE [rowid]=?1")));
        // Here erledigt stands before stand, at columns 9 and 10, whereas the insert above takes
        // stand first. The reads in the second pass follow this list, not the insert.
        auto itemRead = std::unique_ptr<TSQLite3Statement>(app.Prepare(QStringLiteral(
            "SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], [nummer], [frist], "
            "[besprochen], [inhalt], [erledigt], [stand] FROM [talkdata2017] WHERE [rowid]=?1")));
        db::TDatabaseQuery *talkFind = main.Prepare(
            QStringLiteral("SELECT [ID] FROM [BesprechungsProtokoll] WHERE [UniqueID] = :pGuID"));
        db::TDatabaseQuery *itemFind = book.Prepare(QStringLiteral(
            "SELECT [ID] FROM [ProtokollBesprechungsDetails] WHERE [UniqueID] = :pGuID"));
        // The row id follows eleven values, p0 to p10, and so is parameter 11. The closed flag is
        // not in the SET list, so the host row keeps the value it had.
        db::TDatabaseQuery *talkUpdate = main.Prepare(QStringLiteral(
            "UPDATE [BesprechungsProtokoll] SET [UniqueID]=:p0, [LastChange]=:p1, "
            "[ProtokollNummer]=:p2, [Datum]=:p3, [Bauvorhaben]=:p4, [AbschliessendeNotitz]=:p5, "
            "[Ersteller]=:p6, [Ort]=:p7, [Bezeichnung]=:p8, [Beginn]=:p9, [Ende]=:p10 WHERE "
            "[ID]=:pID"));
        // The first two values are the other way round from the minutes' update: the stamp is
        // parameter 0 and the GUID parameter 1. The row id is parameter 8.
        db::TDatabaseQuery *itemUpdate = book.Prepare(QStringLiteral(
            "UPDATE [ProtokollBesprechungsDetails] SET [LastChange]=:p0, [UniqueID]=:p1, "
            "[Nummer]=:p2, [Frist]=:p3, [BesprochenMit]=:p4, [Inhalt]=:p5, [Stand]=:p6, "
            "[Erledigt]=:p7 WHERE [ID]=:pID"));

        // Gives the sort value that follows the highest one under a parent: with 4 as the maximum
        // the result is 5. MAX over no rows still returns one row, holding NULL, so there is a row
        // to read for a parent without children too. The reset comes after the value is read and
        // lets the statement be bound again for the next parent.
        auto nextSort = [](TSQLite3Statement &Sort, std::int64_t Parent) {
            Sort.BindInt64(1, Parent);
            Sort.Step();
            const std::int64_t next = Sort.ColumnAsInt64(0) + 1;
            Sort.Reset();
            return next;
        };
        std::vector<std::int64_t> appMinutes;
        std::vector<std::vector<std::int64_t>> appItems;
        // First pass, from the host to the app. The query is bound, opened, read and closed for
        // each record, and the insert is bound afresh, so no value is left over from the record
        // before.
        for (int m = 0; m < Minutes; ++m) {
            talkLoad->SetParamInt64(0, rows.minutes[size_t(m)]);
            talkLoad->Open();
            TSyncFullTalk2017 talk;
            s.Host().SetHead(*talkLoad, talk, 0);
            talk.Nummer = talkLoad->FieldAsString(5, QString());
            talk.Bezeichnung = talkLoad->FieldAsString(6, QString());
            talk.Datum = TNullableDateTime(talkLoad->FieldAsDateTime(7, 0));
            talk.Vorhaben = talkLoad->FieldAsString(8, QString());
            talk.Abschluss = talkLoad->FieldAsString(9, QString());
            talk.HasAbschlussRtf = IsRtfText(talk.Abschluss);
            talk.Ersteller = talkLoad->FieldAsString(10, QString());
            talk.Ort = talkLoad->FieldAsString(11, QString());
            talk.Abgeschlossen = talkLoad->FieldAsInt32(12, 0) == 1;
            talk.Von = talkLoad->FieldAsDateTime(13, 0);
            talk.Bis = talkLoad->FieldAsDateTime(14, 0);
            talkLoad->Close();
            talkInsert->BindDateTime(1, talk.FMyEdit);
            talkInsert->BindDateTime(2, talk.FPcEdit.GetValue());
            // The sort query runs to its end and is reset before the insert is stepped, so the new
            // row is not yet counted in the maximum.
            talkInsert->BindInt64(3, nextSort(*talkSort, s.appBook));
            talkInsert->BindInt64(4, s.appBook);
            talkInsert->BindText(5, GuIDToText(talk.GuID()));
            // Parameters 6 and 7 are myChangedNum and pcChangedNum, both written as 0.
            talkInsert->BindDateTime(6, 0);
            talkInsert->BindDateTime(7, 0);
            talkInsert->BindText(8, talk.Nummer);
            talkInsert->BindDateTime(9, talk.Datum.GetValue());
            talkInsert->BindText(10, talk.Ersteller);
            talkInsert->BindText(11, talk.Vorhaben);
            talkInsert->BindText(12, talk.Abschluss);
            talkInsert->BindText(13, talk.Ort);
            talkInsert->BindBool(14, talk.Abgeschlossen);
            talkInsert->BindText(15, talk.Bezeichnung);
            talkInsert->BindDateTime(16, talk.Von);
            talkInsert->BindDateTime(17, talk.Bis);
            talkInsert->StepAndReset();
            // The id must be taken before the items are inserted, because each insert on this
            // connection replaces the value. It is the parent of the items and the key for the
            // second pass.
            const std::int64_t appTalk = app.LastInsertRowID();
            appMinutes.push_back(appTalk);
            std::vector<std::int64_t> items;
            for (std::int64_t id : rows.items[size_t(m)]) {
                itemLoad->SetParamInt64(0, id);
                itemLoad->Open();
                TSyncFullTalkItem2017 item;
                s.Host().SetHead(*itemLoad, item, 0);
                item.Nummer = itemLoad->FieldAsString(5, QString());
                item.Frist = itemLoad->FieldAsString(6, QString());
                item.Besprochen = itemLoad->FieldAsString(7, QString());
                item.Inhalt = itemLoad->FieldAsString(8, QString());
                item.Stand = itemLoad->FieldAsString(9, QString());
                item.HasBesprochenRtf = IsRtfText(item.Besprochen);
                item.HasInhaltRtf = IsRtfText(item.Inhalt);
                item.HasStandRtf = IsRtfText(item.Stand);
                item.Erledigt = itemLoad->FieldAsBool(10, false);
                itemLoad->Close();
                itemInsert->BindDateTime(1, item.FMyEdit);
                itemInsert->BindDateTime(2, item.FPcEdit.GetValue());
                // The parent is now the app row of the minutes, so the sort values are counted
                // separately within each of them.
                itemInsert->BindInt64(3, nextSort(*itemSort, appTalk));
                itemInsert->BindInt64(4, appTalk);
                itemInsert->BindText(5, GuIDToText(item.GuID()));
                itemInsert->BindText(6, item.Nummer);
                itemInsert->BindText(7, item.Frist);
                itemInsert->BindText(8, item.Besprochen);
                itemInsert->BindText(9, item.Inhalt);
                itemInsert->BindText(10, item.Stand);
                itemInsert->BindBool(11, item.Erledigt);
                itemInsert->StepAndReset();
                items.push_back(app.LastInsertRowID());
            }
            appItems.push_back(std::move(items));
        }
        // Second pass, from the app to the host. The record is read by its app row, its host row
        // is found by GUID, and that row is updated.
        for (int m = 0; m < Minutes; ++m) {
            talkRead->BindInt64(1, appMinutes[size_t(m)]);
            talkRead->Step();
            TSyncFullTalk2017 talk;
            // This GUID came from the host row in the first pass, which is why the look-up below
            // finds the same row again. Columns 3 and 4, the other stamp and the sort, are
            // selected but not read.
            talk.SetGuID(TextToGuID(talkRead->ColumnAsText(1)));
            talk.FMyEdit = talkRead->ColumnAsStamp(2);
            talk.Nummer = talkRead->ColumnAsText(5);
            talk.Datum = TNullableDateTime(talkRead->ColumnAsDateTime(6, 0));
            talk.Vorhaben = talkRead->ColumnAsText(7);
            talk.Ersteller = talkRead->ColumnAsText(8);
            talk.Abschluss = talkRead->ColumnAsText(9);
            talk.Ort = talkRead->ColumnAsText(10);
            talk.Abgeschlossen = talkRead->ColumnAsInt32(11) != 0;
            talk.Bezeichnung = talkRead->ColumnAsText(12);
            talk.Von = talkRead->ColumnAsDateTime(13, 0);
            talk.Bis = talkRead->ColumnAsDateTime(14, 0);
            // All columns have been taken over by now; after the reset the row can no longer be
            // read.
            talkRead->Reset();
            talkFind->SetParamString(0, GuIDToString(talk.GuID()));
            talkFind->Open();
            const std::int64_t id = talkFind->FieldAsInt64(0, 0);
            talkFind->Close();
            // The GUID is written back as well as used for the look-up, so the indexed column is
            // part of each update.
            talkUpdate->SetParamString(0, GuIDToString(talk.GuID()));
            talkUpdate->SetParamDateTime(1, talk.FMyEdit);
            talkUpdate->SetParamString(2, talk.Nummer);
            talkUpdate->SetParamDateTime(3, talk.Datum.GetValue());
            // The two long texts go in as blob text, the same form in which fillHost stored them.
            talkUpdate->SetParamBlobText(4, talk.Vorhaben, false);
            talkUpdate->SetParamBlobText(5, talk.Abschluss, false);
            talkUpdate->SetParamString(6, talk.Ersteller);
            talkUpdate->SetParamString(7, talk.Ort);
            talkUpdate->SetParamString(8, talk.Bezeichnung);
            talkUpdate->SetParamDateTime(9, talk.Von);
            talkUpdate->SetParamDateTime(10, talk.Bis);
            talkUpdate->SetParamInt64(11, id);
            talkUpdate->Execute();
            for (std::int64_t row : appItems[size_t(m)]) {
                itemRead->BindInt64(1, row);
                itemRead->Step();
                TSyncFullTalkItem2017 item;
                item.SetGuID(TextToGuID(itemRead->ColumnAsText(1)));
                item.FMyEdit = itemRead->ColumnAsStamp(2);
                item.Nummer = itemRead->ColumnAsText(5);
                item.Frist = itemRead->ColumnAsText(6);
                item.Besprochen = itemRead->ColumnAsText(7);
                item.Inhalt = itemRead->ColumnAsText(8);
                item.Erledigt = itemRead->ColumnAsInt32(9) != 0;
                item.Stand = itemRead->ColumnAsText(10);
                itemRead->Reset();
                // The items are looked up in the book's database, each by its own GUID and without
                // reference to the minutes above.
                itemFind->SetParamString(0, GuIDToString(item.GuID()));
                itemFind->Open();
                const std::int64_t itemID = itemFind->FieldAsInt64(0, 0);
                itemFind->Close();
                itemUpdate->SetParamDateTime(0, item.FMyEdit);
                itemUpdate->SetParamString(1, GuIDToString(item.GuID()));
                itemUpdate->SetParamString(2, item.Nummer);
                itemUpdate->SetParamString(3, item.Frist);
                itemUpdate->SetParamBlobText(4, item.Besprochen, false);
                itemUpdate->SetParamBlobText(5, item.Inhalt, false);
                itemUpdate->SetParamBlobText(6, item.Stand, false);
                itemUpdate->SetParamVariant(7, QVariant(item.Erledigt));
                itemUpdate->SetParamInt64(8, itemID);
                itemUpdate->Execute();
            }
        }
        commit(s);
        State.PauseTiming();
        if (!copied(s)) {
            State.SkipWithError("the items were not all copied");
            break;
        }
        State.ResumeTiming();
    }
}
// The unit and the number of rounds match the run through the records, so the two figures can be
// set side by side.
BENCHMARK(BM_MinutesRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
