// Daily reports with their time part and persons: host and app rows in both directions, the
// record stream against the test's own encoder and decoder, and the closed flag per path.
#include "VarnokTestDatabases.h"
#include "VarnokTestStream.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace varnoktest;

namespace {

const TDateTime ReportStamp = dateTime(2021, 6, 1, 8, 0, 0);
const TDateTime Day = dateTime(2021, 6, 1, 0, 0, 0);
// 1899-12-30 is day zero of a TDateTime, so From and To are pure times of day: 07:30 is 7.5 / 24 =
// 0.3125. Day is the reverse, a date at midnight.
const TDateTime From = dateTime(1899, 12, 30, 7, 30, 0);
const TDateTime To = dateTime(1899, 12, 30, 16, 15, 0);
const QUuid RepoGuID(QStringLiteral("{7A1B2C3D-4E5F-6071-8293-A4B5C6D7E801}"));

// Builds a complete host report without the record classes: the [Baubericht] row goes into the
// main database, its persons into the book database. Closed is stored unchecked, so a caller can
// plant a value that loading has to correct. Returns the report's row ID.
qint64 addHostReport(VarnokTestDatabases &Dbs, int Closed)
{
    db::TDatabaseValues values;
    values.Add(QStringLiteral("TagebuchID"), 1);
    values.Add(QStringLiteral("UniqueID"), GuIDToString(RepoGuID));
    values.AddDateTime(QStringLiteral("LastChange"), ReportStamp);
    values.Add(QStringLiteral("Reihenfolge"), 1);
    values.AddDateTime(QStringLiteral("Datum"), Day);
    values.AddDateTime(QStringLiteral("ZeitVon"), From);
    values.AddDateTime(QStringLiteral("ZeitBis"), To);
    values.Add(QStringLiteral("BerichtNummer"), QStringLiteral("BT-001"));
    values.Add(QStringLiteral("Ersteller"), QStringLiteral("Meier"));
    values.Add(QStringLiteral("Abgeschlossen"), Closed);
    // The column is filled for host years from 2022 on, matching the HasBezeichnung check after
    // loading.
    if (Dbs.Year() >= 2022)
        values.Add(QStringLiteral("Bezeichnung"), QStringLiteral("Rohbau"));
    const qint64 id = Dbs.Main().Insert(QStringLiteral("Baubericht"), values, true);
    // Two client rows: the one with the smaller ID is the report's.
    const std::pair<const char *, const char *> persons[]
        = { { "Bauherr", "Herr A" }, { "Bauherr", "Herr B" }, { "Bauleiter", "Leit" },
              { "Sige", "Sige" } };
    for (const auto &[table, name] : persons) {
        db::TDatabaseValues p;
        // Column names start with the table's own name, so the row for "Bauleiter" fills
        // Bauleiter_Name, Bauleiter_Firma and Bauleiter_Ort.
        const QString prefix = QLatin1String(table) + QLatin1Char('_');
        p.Add(QStringLiteral("TagebuchID"), 1);
        // The person rows point to the report by its row ID, so the report has to be inserted
        // before them.
        p.Add(QStringLiteral("BerichtID"), id);
        p.AddDateTime(QStringLiteral("LastChange"), ReportStamp);
        p.Add(prefix + QStringLiteral("Name"), QString::fromUtf8(name));
        p.Add(prefix + QStringLiteral("Firma"), QStringLiteral("Firma ") + QLatin1String(table));
        p.Add(prefix + QStringLiteral("Ort"), QStringLiteral("Ulm"));
        if (Dbs.Year() >= 2015)
            p.Add(QStringLiteral("UniqueID"), GuIDToString(NewGuID()));
        Dbs.BookData().Insert(QLatin1String(table), p, true);
    }
    return id;
}

// One pairing of a host year with an app version; together they decide which columns exist on
// either side of the round trip.
struct Combination
{
    int year;
    int app;
};

// The pairs straddle the limits tested below: app 7 against 8 for the separate stamps, year 2015
// against 2016 for the host's, and 2021 against 2022 for Bezeichnung. The pair 2015 and 8 has an
// app that keeps the stamps with a host that does not.
const Combination Combinations[] = { { 2014, 7 }, { 2015, 8 }, { 2016, 16 }, { 2017, 17 },
    { 2018, 18 }, { 2021, 28 }, { 2022, 29 } };

// Takes one report from the host to a new app row, edits it there with plain SQL and saves it back
// over the host row it came from. After each save the tables are read directly, so a mistake made
// alike by Load and Save cannot cancel itself out.
void hostAppHost(const Combination &C)
{
    SCOPED_TRACE(testing::Message() << "year " << C.year << ", app version " << C.app);
    YearScope year(C.year);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    dbs.CreateApp(C.app);
    // The 2 is neither open nor closed; it shows that loading from the host turns such a value
    // into 0.
    const qint64 hostID = addHostReport(dbs, 2);
    const qint64 appBook = dbs.AddAppBook();

    TestReferences hostRefs;
    hostRefs.ids = { { vkRepo, hostID }, { vkBook, 1 } };
    TSyncFullRepo fromHost;
    fromHost.SetGuID(RepoGuID);
    fromHost.Load(dbs.HostContext(), hostRefs);
    EXPECT_EQ(fromHost.GetDisplayText(), QStringLiteral("BT-001"));
    EXPECT_EQ(fromHost.Closed, 0); // 2 is not a closed flag
    EXPECT_EQ(fromHost.Time().Ersteller, QStringLiteral("Meier"));
    EXPECT_EQ(fromHost.Time().Datum.GetValue(), Day);
    EXPECT_EQ(fromHost.HasNumEdit, C.year >= 2016);
    EXPECT_EQ(fromHost.Time().HasEdits, C.year >= 2016);
    // Herr A was inserted before Herr B and so has the smaller ID.
    EXPECT_EQ(fromHost.Herr().Kontakt_Name, QStringLiteral("Herr A"));
    EXPECT_TRUE(fromHost.HasHerr() && fromHost.HasLeit() && fromHost.HasSige());
    EXPECT_EQ(fromHost.HasBezeichnung, C.year >= 2022);

    TestReferences appRefs;
    // With no vkRepo reference the save creates a new berichte row; its rowid comes back in
    // OtherID.
    appRefs.ids = { { vkBook, appBook } };
    TSyncFullRepo toApp;
    toApp.Equalise(&fromHost, TSyncItmChanges::All());
    toApp.Save(dbs.AppContext(), appRefs);
    // A fatal check, because the expected rows below are built from this rowid. It leaves this
    // function only, so the caller still goes on to the next pair.
    ASSERT_GT(toApp.OtherID, 0);
    const QString rowid = QString::number(toApp.OtherID);
    // The persons' kontakte rows hang under the report, which links them.
    EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT name, parentID, type FROM kontakte ORDER BY "
                                         "rowid")),
        QStringList({ QStringLiteral("Herr A|") + rowid + QStringLiteral("|0"),
            QStringLiteral("Leit|") + rowid + QStringLiteral("|0"),
            QStringLiteral("Sige|") + rowid + QStringLiteral("|0") }));
    // The persons were stored in the order client, manager, Sige, so their kontakte rowids 1, 2
    // and 3 appear as the links. The final 1 is the sort of the first report in the book.
    EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT nummer, closed, ersteller, parentID, bauherr, "
                                         "bauleiter, sige, sort FROM berichte")),
        QStringList({ QStringLiteral("BT-001|0|Meier|") + QString::number(appBook)
            + QStringLiteral("|1|2|3|1") }));

    // The stamps can be compared only where both sides keep them: the host from 2016 and the app
    // from version 8.
    if (C.year >= 2016 && C.app >= 8) {
        // Each stamp pair of the app equals the host column it came from.
        auto stamps = [&](const QString &Sql) {
            QStringList all;
            auto statement = dbs.AppContext().Prepare(Sql);
            while (statement->Step() == 100)
                for (int i = 0; i < statement->ColumnCount(); ++i)
                    all << QString::number(statement->ColumnAsStamp(i), 'f', 6);
            return all;
        };
        const QString host = QString::number(ReportStamp, 'f', 6);
        EXPECT_EQ(stamps(QStringLiteral("SELECT myChanged, pcChanged, myChangedNum, "
                                        "pcChangedNum, myChangedErf, pcChangedErf FROM berichte")),
            QStringList(6, host));
        // Three persons with two stamps each also make six values.
        EXPECT_EQ(stamps(QStringLiteral("SELECT myChanged, pcChanged FROM kontakte")),
            QStringList(6, host));
    }

    // App edit, back to the host.
    const TDateTime later = TrimMilliseconds(platform::rtl::Now());
    if (C.app >= 8) {
        auto edit = dbs.AppContext().Prepare(
            QStringLiteral("UPDATE berichte SET myChangedErf=?1 WHERE rowid=?2"));
        // Only the stamp of the time part moves; myChanged and myChangedNum keep the report's old
        // value. That is what lets the last check tell which of them reached [LastChange].
        edit->BindDateTime(1, later);
        edit->BindInt64(2, toApp.OtherID);
        edit->StepAndReset();
        auto person = dbs.AppContext().Prepare(
            QStringLiteral("UPDATE kontakte SET name='Leit 2', myChanged=?1 WHERE name='Leit'"));
        person->BindDateTime(1, later);
        person->StepAndReset();
    }
    {
        // These fields change in every version, and no stamp is touched, so the expected
        // [LastChange] still comes from the edit above alone.
        auto edit = dbs.AppContext().Prepare(QStringLiteral(
            "UPDATE berichte SET nummer='BT-002', ersteller='Huber', closed=1 WHERE rowid=?1"));
        edit->BindInt64(1, toApp.OtherID);
        edit->StepAndReset();
    }
    TestReferences appBack;
    appBack.ids = { { vkRepo, toApp.OtherID }, { vkBook, appBook } };
    TSyncFullRepo fromApp;
    fromApp.SetGuID(RepoGuID);
    fromApp.Load(dbs.AppContext(), appBack);
    EXPECT_EQ(fromApp.Sige().Kontakt_Name, QStringLiteral("Sige"));
    EXPECT_EQ(fromApp.HasNumEdit, C.app >= 8);
    TSyncFullRepo toHost;
    toHost.Equalise(&fromApp, TSyncItmChanges::All());
    // hostRefs still names the original report, so this is an update: LocalID must equal hostID,
    // and the query must find a single row with its [UniqueID] intact.
    toHost.Save(dbs.HostContext(), hostRefs);
    EXPECT_EQ(toHost.LocalID, hostID);
    EXPECT_EQ(dbs.MainRows(QStringLiteral("SELECT [BerichtNummer], [Ersteller], [Abgeschlossen], "
                                          "[UniqueID] FROM [Baubericht]")),
        QStringList({ QStringLiteral("BT-002|Huber|1|") + GuIDToString(RepoGuID) }));
    // Saving the client must neither add a third row nor touch the second one.
    EXPECT_EQ(dbs.HostRows(QStringLiteral("SELECT [Bauherr_Name] FROM [Bauherr] ORDER BY [ID]")),
        QStringList({ QStringLiteral("Herr A"), QStringLiteral("Herr B") }));
    // Below version 8 the person was not edited above, so there is no new name to look for.
    if (C.app >= 8) {
        EXPECT_EQ(dbs.HostRows(QStringLiteral("SELECT [Bauleiter_Name] FROM [Bauleiter]")),
            QStringList({ QStringLiteral("Leit 2") }));
    }
    if (C.year >= 2016 && C.app >= 8) {
        // Each host column equals that part's app stamp: the report's [LastChange] the time
        // part's, the person's its kontakte row's.
        auto hostStamp = [&](db::TDatabaseHandler &Db, const QString &Sql) {
            // The value is read before the query is closed, and the query belongs to the handler
            // passed in: the report's stamp lies in the main database, the person's in the book
            // database.
            db::TDatabaseQuery *query = Db.OpenSQL(Sql);
            const TDateTime value = TrimMilliseconds(query->FieldAsDateTime(0, 0));
            query->Close();
            return value;
        };
        EXPECT_EQ(hostStamp(dbs.Main(), QStringLiteral("SELECT [LastChange] FROM [Baubericht]")),
            later);
        EXPECT_EQ(hostStamp(dbs.BookData(), QStringLiteral("SELECT [LastChange] FROM [Bauleiter]")),
            later);
    }
}

TEST(VarnokRepoRows, HostToAppToHostInEveryYearAndAppVersion)
{
    RegisterVarnokDataInfos();
    // All pairs run in one test; the trace set in hostAppHost names the pair in a failure message.
    for (const Combination &c : Combinations)
        hostAppHost(c);
}

TEST(VarnokRepoRows, DeviceKeepsClosedAndEmptyPersonsAreNotWritten)
{
    RegisterVarnokDataInfos();
    YearScope year(2018);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    dbs.CreateApp(18);
    const qint64 appBook = dbs.AddAppBook();
    TSyncFullRepo repo;
    repo.SetGuID(RepoGuID);
    repo.Nummer = QStringLiteral("7");
    // The app stores and reloads this 2 unchanged, unlike a load from the host, which makes it 0.
    // The value is corrected when Equalise copies the record.
    repo.Closed = 2;
    repo.Leit().Kontakt_Name = QStringLiteral("Leit");
    // The manager is the one person with a contact. The report therefore gets one kontakte row,
    // whose rowid 1 becomes the bauleiter link, while bauherr stays NULL.
    repo.Leit().HasKontakt = true;
    TestReferences refs;
    refs.ids = { { vkBook, appBook } };
    repo.Save(dbs.AppContext(), refs);
    EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT name FROM kontakte")),
        QStringList({ QStringLiteral("Leit") }));
    EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT closed, bauherr, bauleiter FROM berichte")),
        QStringList({ QStringLiteral("2|<NULL>|1") }));
    // The load needs the rowid that the save has just assigned.
    refs.ids[vkRepo] = repo.OtherID;
    TSyncFullRepo loaded;
    loaded.SetGuID(RepoGuID);
    loaded.Load(dbs.AppContext(), refs);
    EXPECT_EQ(loaded.Closed, 2); // as stored
    EXPECT_FALSE(loaded.HasHerr());
    TSyncFullRepo copy;
    copy.Equalise(&loaded, TSyncItmChanges::All());
    EXPECT_EQ(copy.Closed, 0);

    // On the host an empty client gets no row either.
    TestReferences hostRefs;
    // There is no vkRepo reference, so the copy becomes a new report on the host.
    hostRefs.ids = { { vkBook, 1 } };
    copy.Save(dbs.HostContext(), hostRefs);
    EXPECT_EQ(dbs.HostRows(QStringLiteral("SELECT COUNT(*) FROM [Bauherr]")),
        QStringList({ QStringLiteral("0") }));
    EXPECT_EQ(dbs.HostRows(QStringLiteral("SELECT [Bauleiter_Name] FROM [Bauleiter]")),
        QStringList({ QStringLiteral("Leit") }));
}

TEST(VarnokRepoRows, EmptyDateIsZeroThroughTheReportButNullThroughTheTimePart)
{
    RegisterVarnokDataInfos();
    YearScope year(2018);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    TSyncFullRepo repo;
    repo.SetGuID(RepoGuID);
    TestReferences refs;
    refs.ids = { { vkBook, 1 } };
    // Datum was not set. Saved through the whole report it is written as a value, so IS NULL gives
    // 0.
    repo.Save(dbs.HostContext(), refs);
    EXPECT_EQ(dbs.MainRows(QStringLiteral("SELECT [Datum] IS NULL FROM [Baubericht]")),
        QStringList({ QStringLiteral("0") }));
    // The time part writes into the same [Baubericht] row, and there an empty date becomes NULL.
    // The order of the two saves matters: this one overwrites the value checked above.
    repo.Time().Save(dbs.HostContext(), refs);
    EXPECT_EQ(dbs.MainRows(QStringLiteral("SELECT [Datum] IS NULL, [ZeitVon] IS NULL FROM "
                                          "[Baubericht]")),
        QStringList({ QStringLiteral("1|1") }));
    TestReferences none;
    EXPECT_THROW(repo.Time().Save(dbs.HostContext(), none), ERefsException);
}

// ---- record stream -------------------------------------------------------------------------

QByteArray written(TSyncFullDataVK &Record)
{
    platform::rtl::TMemoryStream stream;
    // Uses the same stream version as the other writing tests, so the bytes are in the tagged
    // block layout that decode splits.
    Record.Write(nullptr, stream, 2015.0f);
    return stream.Data();
}

// HasKontakt is set by hand because filling the text fields does not raise it. My and Pc are
// separate, so that swapped stamps show up in the stream.
void fillPerson(TSyncFullRepoPers &P, const char *Name, TDateTime My, TDateTime Pc)
{
    P.SetGuID(NewGuID());
    P.Kontakt_Name = QString::fromUtf8(Name);
    P.Kontakt_Firma = QStringLiteral("F");
    P.HasKontakt = true;
    P.FMyEdit = My;
    P.FPcEdit = TNullableDateTime(Pc);
}

TEST(VarnokRepoStream, BlocksAndThreeDifferentPersonStamps)
{
    RegisterVarnokDataInfos();
    TSyncFullRepo repo;
    repo.SetGuID(RepoGuID);
    repo.FMyEdit = ReportStamp;
    repo.Nummer = QStringLiteral("BT-9");
    repo.Closed = 1;
    repo.Time().Datum = TNullableDateTime(Day);
    repo.Time().Ersteller = QStringLiteral("Meier");
    repo.HasBezeichnung = true;
    repo.Bezeichnung = QStringLiteral("Rohbau");
    // Month and hour identify every stamp: January, February and March stand for the three
    // persons, 01:00 for FMyEdit and 02:00 for FPcEdit. A stamp written for the wrong person or in
    // the wrong order changes the bytes.
    fillPerson(repo.Herr(), "H", dateTime(2021, 1, 1, 1, 0, 0), dateTime(2021, 1, 1, 2, 0, 0));
    fillPerson(repo.Leit(), "L", dateTime(2021, 2, 1, 1, 0, 0), dateTime(2021, 2, 1, 2, 0, 0));
    fillPerson(repo.Sige(), "S", dateTime(2021, 3, 1, 1, 0, 0), dateTime(2021, 3, 1, 2, 0, 0));
    const QByteArray bytes = written(repo);
    QList<std::int32_t> tags;
    QByteArray stamps;
    for (const Block &b : decode(bytes)) {
        tags << b.tag;
        if (b.tag == 621000)
            stamps = b.payload;
    }
    // The order is part of the check and is not numeric: 630002 follows the 700001 to 700003
    // group, and 621000 comes just before the closing 610000.
    EXPECT_EQ(tags,
        QList<std::int32_t>({ 600000, 601000, 630000, 630001, 630003, 700001, 700002, 700003,
            630002, 621000, 610000 }));
    Bytes expected;
    // The payload goes person by person, with FMyEdit before FPcEdit, so it holds six stamps in a
    // row.
    for (int m : { 1, 2, 3 })
        expected.stamp(dateTime(2021, m, 1, 1, 0, 0)).stamp(dateTime(2021, m, 1, 2, 0, 0));
    EXPECT_EQ(stamps, expected.b);

    TSyncFullRepo back;
    platform::rtl::TMemoryStream stream(bytes);
    back.Read(nullptr, stream);
    EXPECT_EQ(back.Nummer, QStringLiteral("BT-9"));
    EXPECT_EQ(back.Closed, 1);
    EXPECT_EQ(back.Bezeichnung, QStringLiteral("Rohbau"));
    EXPECT_EQ(back.Time().Datum.GetValue(), Day);
    // Von was left unset and must come back empty, not as midnight.
    EXPECT_TRUE(back.Time().Von.IsEmpty());
    EXPECT_EQ(back.Herr().Kontakt_Name, QStringLiteral("H"));
    EXPECT_EQ(back.Leit().FMyEdit, dateTime(2021, 2, 1, 1, 0, 0));
    EXPECT_EQ(back.Sige().FPcEdit.GetValue(), dateTime(2021, 3, 1, 2, 0, 0));

    // Reads every proper prefix of the record, from no bytes to one byte short. A cut may end in a
    // normal return or in the platform's exception; any other exception type fails the test. What
    // was read so far is not checked.
    for (int n = 0; n < bytes.size(); ++n) {
        TSyncFullRepo cut;
        platform::rtl::TMemoryStream part(bytes.left(n));
        try {
            cut.Read(nullptr, part);
        } catch (const platform::rtl::Exception &) {
        }
    }
}

TEST(VarnokRepoStream, ReadsTheYear2014Layout)
{
    RegisterVarnokDataInfos();
    // One person in this layout is a GUID, two doubles and nine strings, of which the second is
    // the name. The fields have no tags or lengths around them, so one string too few would shift
    // everything that follows.
    auto person = [](Bytes &B, const char *Name) {
        B.str(NewGuID().toString(QUuid::WithoutBraces)).f64(ReportStamp).f64(0);
        for (int i = 0; i < 9; ++i)
            B.str(i == 1 ? QString::fromUtf8(Name) : QString());
    };
    Bytes b;
    // A 2014 stream is one flat run of fields behind the version number, not a list of tagged
    // blocks, so the order of these calls is the format itself. The doubles -1 and 0 stand for
    // missing dates: PcEdit and Von must both read as empty.
    b.f32(2014.0f)
        .str(RepoGuID.toString(QUuid::WithoutBraces))
        .i32(4)
        .f64(ReportStamp)
        .f64(-1)
        .str(QStringLiteral("12"))
        .f64(Day)
        .f64(0)
        .f64(To)
        .str(QStringLiteral("Meier"))
        .i32(5);
    person(b, "H");
    person(b, "L");
    person(b, "S");
    TSyncFullRepo repo;
    // Set beforehand to show that Read clears the flag when the layout has no such field, and does
    // not merely leave the default.
    repo.HasBezeichnung = true;
    platform::rtl::TMemoryStream stream(b.b);
    repo.Read(nullptr, stream);
    EXPECT_EQ(repo.GuID(), RepoGuID);
    EXPECT_EQ(repo.Nummer, QStringLiteral("12"));
    EXPECT_EQ(repo.Closed, 0);
    EXPECT_TRUE(repo.PcEdit().IsEmpty());
    EXPECT_TRUE(repo.Time().Von.IsEmpty());
    EXPECT_EQ(repo.Time().Bis.GetValue(), To);
    // The manager is the second of three persons, so a correct name here also proves that the
    // first one was read to its exact end.
    EXPECT_EQ(repo.Leit().Kontakt_Name, QStringLiteral("L"));
    EXPECT_FALSE(repo.HasBezeichnung || repo.Time().HasEdits);
}

} // namespace
