// A daily report made in the app, with its time part and three persons, goes to the host and
// comes back into a new app database: every column as it was, the stamps by their rule.
#include "VarnokTestDatabases.h"
#include "VarnokTestStream.h"

#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// The app row, both loads and the expected [UniqueID] on the host use this one GUID, so it ties
// the three databases of a run together.
const QUuid RepoGuID(QStringLiteral("{3D2C1B0A-5F4E-4071-8293-A4B5C6D7E802}"));
// Three different stamps, so that the checks at the end can tell which one came back: Made for the
// report and its persons, NumberEdit for the number part and TimeEdit, the latest, for the time
// part.
const TDateTime Made = dateTime(2021, 7, 2, 9, 10, 11);
const TDateTime NumberEdit = dateTime(2021, 7, 3, 10, 11, 12);
const TDateTime TimeEdit = dateTime(2021, 7, 4, 11, 12, 13);

// The report as the app keeps it, its persons by name, each column as text.
const QString ReportRow = QStringLiteral(
    "SELECT b.guID, b.sort, b.nummer, b.datum, b.von, b.bis, b.ersteller, b.closed, h.name, "
    "h.firma, h.ort, l.name, l.mail, s.name, s.tel FROM berichte b LEFT JOIN kontakte h ON "
    "h.rowid=b.bauherr LEFT JOIN kontakte l ON l.rowid=b.bauleiter LEFT JOIN kontakte s ON "
    "s.rowid=b.sige");

// Adds one kontakte row and returns its rowid. Column names the one further field this person
// gets, so the three persons fill ort, mail and tel, each of which ReportRow reads from a
// different join.
qint64 addAppPerson(VarnokTestDatabases &Dbs, const QString &Name, const char *Column,
    const QString &Value, int Version)
{
    db::TDatabaseValues values;
    values.Add(QStringLiteral("guID"), GuIDToText(NewGuID()));
    values.AddDateTime(QStringLiteral("myChanged"), Made);
    values.AddDateTime(QStringLiteral("pcChanged"), Made);
    values.Add(QStringLiteral("type"), 0);
    values.Add(QStringLiteral("name"), Name);
    values.Add(QStringLiteral("firma"), QStringLiteral("Firma ") + Name);
    values.Add(QLatin1String(Column), Value);
    // SQLite refuses an insert that names a column the table does not have, so vorname is named
    // from version 17 on.
    if (Version >= 17)
        values.Add(QStringLiteral("vorname"), QString());
    return Dbs.AppContext().Insert(values, QStringLiteral("kontakte"), true);
}

// The report made in the app: its rowid.
qint64 addAppReport(VarnokTestDatabases &Dbs, qint64 Book, int Version)
{
    // The persons go in first because the report row stores their rowids in bauherr, bauleiter and
    // sige, and ReportRow joins on these.
    const qint64 herr
        = addAppPerson(Dbs, QStringLiteral("Bauherr"), "ort", QStringLiteral("Ulm"), Version);
    const qint64 leit
        = addAppPerson(Dbs, QStringLiteral("Leiter"), "mail", QStringLiteral("l@bau.de"), Version);
    const qint64 sige
        = addAppPerson(Dbs, QStringLiteral("Sicher"), "tel", QStringLiteral("0711 5"), Version);
    db::TDatabaseValues values;
    values.Add(QStringLiteral("guID"), GuIDToText(RepoGuID));
    values.Add(QStringLiteral("parentID"), static_cast<long long>(Book));
    values.Add(QStringLiteral("bauherr"), static_cast<long long>(herr));
    values.Add(QStringLiteral("bauleiter"), static_cast<long long>(leit));
    values.Add(QStringLiteral("sige"), static_cast<long long>(sige));
    values.AddDateTime(QStringLiteral("myChanged"), Made);
    values.AddDateTime(QStringLiteral("pcChanged"), Made);
    values.Add(QStringLiteral("sort"), 1);
    values.Add(QStringLiteral("nummer"), QStringLiteral("BT-017"));
    values.AddDateTime(QStringLiteral("datum"), dateTime(2021, 7, 2, 0, 0, 0));
    // Times of day sit on 30 December 1899, day zero of TDateTime, so that the value is the
    // fraction of a day alone: 6:45 is 6.75 / 24 = 0.28125.
    values.AddDateTime(QStringLiteral("von"), dateTime(1899, 12, 30, 6, 45, 0));
    values.AddDateTime(QStringLiteral("bis"), dateTime(1899, 12, 30, 17, 0, 0));
    values.Add(QStringLiteral("ersteller"), QStringLiteral("Schulze"));
    values.Add(QStringLiteral("closed"), 1);
    // The number and time parts have stamp pairs of their own from version 8. They differ from
    // Made, so a mix-up between the parts shows.
    if (Version >= 8) {
        values.AddDateTime(QStringLiteral("myChangedNum"), NumberEdit);
        values.AddDateTime(QStringLiteral("pcChangedNum"), NumberEdit);
        values.AddDateTime(QStringLiteral("myChangedErf"), TimeEdit);
        values.AddDateTime(QStringLiteral("pcChangedErf"), TimeEdit);
    }
    if (Version >= 29)
        values.Add(QStringLiteral("bezeichnung"), QStringLiteral("Dach"));
    return Dbs.AppContext().Insert(values, QStringLiteral("berichte"), true);
}

// Puts the columns of all rows into one flat list, row after row. Six decimals of a day are about
// 0.09 seconds, fine enough to tell whole seconds apart and coarse enough to hide rounding of the
// double.
QStringList stamps(VarnokTestDatabases &Dbs, const QString &Sql)
{
    QStringList all;
    auto statement = Dbs.AppContext().Prepare(Sql);
    // 100 is SQLITE_ROW; any other result, the end of the rows or an error, ends the loop.
    while (statement->Step() == 100)
        for (int i = 0; i < statement->ColumnCount(); ++i)
            all << QString::number(statement->ColumnAsStamp(i), 'f', 6);
    return all;
}

} // namespace

TEST(VarnokRepoRows, AppToHostToAppOnItsOwn)
{
    RegisterVarnokDataInfos();
    struct Combination
    {
        int year;
        int app;
    };
    // The pairs stand on both sides of the limits used here: app 7 and 8 for the part stamps, 16
    // and 17 for vorname, 28 and 29 for bezeichnung, and host 2015 and 2016 for the stamp check.
    const Combination combinations[] = { { 2014, 7 }, { 2015, 8 }, { 2016, 16 }, { 2017, 17 },
        { 2018, 18 }, { 2021, 28 }, { 2022, 29 } };
    for (const Combination &c : combinations) {
        SCOPED_TRACE(testing::Message() << "year " << c.year << ", app version " << c.app);
        YearScope year(c.year);
        VarnokTestDatabases dbs;
        dbs.CreateHost();
        dbs.CreateApp(c.app);
        const qint64 appBook = dbs.AddAppBook();
        const qint64 appID = addAppReport(dbs, appBook, c.app);
        // Must be read before the second CreateApp below, after which the app context no longer
        // shows this row. It is the expected value of the whole trip.
        const QStringList made = dbs.AppRows(ReportRow);
        ASSERT_EQ(made.size(), 1);
        const QStringList madeBezeichnung = c.app >= 29
            ? dbs.AppRows(QStringLiteral("SELECT bezeichnung FROM berichte"))
            : QStringList();

        TestReferences appRefs;
        // References give, for each kind of record, its row number in the database about to be
        // used. A load needs the report's own row and its book's.
        appRefs.ids = { { vkRepo, appID }, { vkBook, appBook } };
        TSyncFullRepo fromApp;
        fromApp.SetGuID(RepoGuID);
        fromApp.Load(dbs.AppContext(), appRefs);
        TSyncFullRepo toHost;
        // toHost gets no GUID by SetGuID; the [UniqueID] check below shows that Equalise brought
        // it over with the fields.
        toHost.Equalise(&fromApp, TSyncItmChanges::All());
        TestReferences hostRefs;
        // No vkRepo entry here, as the report has no host row yet. Save makes one and leaves its
        // number in LocalID.
        hostRefs.ids = { { vkBook, 1 } };
        toHost.Save(dbs.HostContext(), hostRefs);
        // Stops the test here, because LocalID is the reference by which the report is loaded back
        // from the host.
        ASSERT_GT(toHost.LocalID, 0);
        EXPECT_EQ(dbs.MainRows(QStringLiteral("SELECT [BerichtNummer], [Ersteller], "
                                              "[Abgeschlossen], [UniqueID] FROM [Baubericht]")),
            QStringList { QStringLiteral("BT-017|Schulze|1|") + GuIDToString(RepoGuID) });

        // Into an app database of its own, as a new row.
        dbs.CreateApp(c.app);
        const qint64 newBook = dbs.AddAppBook();
        TestReferences backRefs;
        backRefs.ids = { { vkRepo, toHost.LocalID }, { vkBook, 1 } };
        TSyncFullRepo fromHost;
        fromHost.SetGuID(RepoGuID);
        fromHost.Load(dbs.HostContext(), backRefs);
        TSyncFullRepo toApp;
        toApp.Equalise(&fromHost, TSyncItmChanges::All());
        TestReferences newRefs;
        // The book's rowid comes from the new app database; the one of the first database means
        // nothing here. A save to the app leaves its row number in OtherID, not LocalID.
        newRefs.ids = { { vkBook, newBook } };
        toApp.Save(dbs.AppContext(), newRefs);
        ASSERT_GT(toApp.OtherID, 0);

        // ReportRow shows the persons by their values and not by rowid, so the rows are equal even
        // if the contacts were stored in another order.
        EXPECT_EQ(dbs.AppRows(ReportRow), made);
        if (c.app >= 29) {
            EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT bezeichnung FROM berichte")),
                c.year >= 2022 ? madeBezeichnung : QStringList { QStringLiteral("<NULL>") });
        }
        if (c.year >= 2016 && c.app >= 8) {
            // The host keeps one stamp for the report, the one of the part saved last (the
            // time part's); every pair of the report and each person's pair come back as the
            // host columns they came from.
            db::TDatabaseQuery *query
                = dbs.Main().OpenSQL(QStringLiteral("SELECT [LastChange] FROM [Baubericht]"));
            const TDateTime reportStamp = TrimMilliseconds(query->FieldAsDateTime(0, 0));
            query->Close();
            EXPECT_EQ(reportStamp, TimeEdit);
            // One report row with six stamp columns gives the six expected entries.
            EXPECT_EQ(stamps(dbs,
                          QStringLiteral("SELECT myChanged, pcChanged, myChangedNum, "
                                         "pcChangedNum, myChangedErf, pcChangedErf FROM "
                                         "berichte")),
                QStringList(6, QString::number(reportStamp, 'f', 6)));
            // Three persons with two stamps each give six entries again. They still hold Made, so
            // the later stamp of the report has not spread to its contacts.
            EXPECT_EQ(stamps(dbs, QStringLiteral("SELECT myChanged, pcChanged FROM kontakte")),
                QStringList(6, QString::number(Made, 'f', 6)));
        }
    }
}
