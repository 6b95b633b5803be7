/*
 * Runs contact records against a host database, where they are rows of Firmen, and an app
 * database, where they are rows of kontakte. A record is loaded through one context, copied with
 * Equalise, saved through the other context, and its edit stamps are then written by SaveEdit. The
 * year set by YearScope and the version given to CreateApp decide which columns exist, so each
 * test sets the year before any database or context is made. The TestReferences passed along hold
 * the row IDs of the side being read or written. The last tests look at the contact part shared by
 * other record types: its column lists, its link to a kontakte row, and its loading and copying.
 */
#include "VarnokTestDatabases.h"
#include "VarnokTestRecords.h"

#include "db/DatabaseHandler.h"
#include "db/RecordingBackend.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullKontakt.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// A record of any type that carries a contact, its optional columns chosen by the test.
class AnyContact : public TestRecord<TSyncFullDataAndKontakt>
{
public:
    // The type is looked up by number, so this one class can stand for rows as different as
    // vkLeistung, vkMangel and vkKontakt.
    AnyContact(std::int32_t Type, bool Mobile, bool Firma)
        : TestRecord(TDataInfo::Get(Type))
        , FMobile(Mobile)
        , FFirma(Firma)
    {
    }
    // Both answers steer which columns are written: a vkMangel with Mobile false gets no k_cel,
    // and a vkWeisung with Firma false gets no k_firma. A true answer does not force a column in:
    // vkWeisung has no k_cel even with Mobile true.
    bool KontaktHasMobile() const override { return FMobile; }
    bool KontaktHasFirma() const override { return FFirma; }

private:
    bool FMobile;
    bool FFirma;
};

// Reads the host's own stamp of a Firmen row. Milliseconds are cut off so that it can be compared
// for equality with the stamps of the app and of MyEdit().
platform::rtl::TDateTime hostStamp(VarnokTestDatabases &Dbs, qint64 ID)
{
    db::TDatabaseQuery *query = Dbs.BookData().OpenSQL(
        QStringLiteral("SELECT [LastChange] FROM [Firmen] WHERE [ID]=:p1"), { ID });
    const platform::rtl::TDateTime value = query->FieldAsDateTime(0, 0);
    query->Close();
    return TrimMilliseconds(value);
}

// Returns myChanged first and pcChanged second; callers unpack the pair in that order.
std::pair<platform::rtl::TDateTime, platform::rtl::TDateTime> appStamps(
    VarnokTestDatabases &Dbs, qint64 RowID)
{
    auto statement = Dbs.AppContext().Prepare(
        QStringLiteral("SELECT myChanged, pcChanged FROM kontakte WHERE rowid=?1"));
    statement->BindInt64(1, RowID);
    // 100 is SQLite's code for "a row is ready". EXPECT is used because ASSERT can't be used in a
    // function that returns a value.
    EXPECT_EQ(statement->Step(), 100);
    return { statement->ColumnAsStamp(0), statement->ColumnAsStamp(1) };
}

// Host -> app -> host for one year and app version: the values arrive on each side in the
// columns of that side, and from 2016 on both sides end with the stamps agreed.
void roundTrip(int Year, int AppVersion)
{
    // Adds the year and version to every failure message below, since the same checks run for many
    // combinations.
    SCOPED_TRACE(testing::Message() << "year " << Year << ", app version " << AppVersion);
    YearScope year(Year);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    dbs.CreateApp(AppVersion);
    const qint64 book = dbs.AddAppBook();
    const qint64 hostID = dbs.AddHostKontakt(QStringLiteral("Firma"), QStringLiteral("Zwei"),
        QStringLiteral("Muster"), QStringLiteral("Max"), QStringLiteral("Elektro"));
    const std::int32_t bookID = dbs.HostContext().GetBookID(BookGuID);

    // The same book has a different ID on each side, so host and app need separate references:
    // here vkBook is the host's book ID, in appRefs it is the app's book rowid.
    TestReferences hostRefs;
    hostRefs.ids = { { vkKontakt, hostID }, { vkBook, bookID } };
    TSyncFullKontakt fromHost;
    fromHost.SetGuID(NewGuID()); // the comparison tree's GUID of the row
    fromHost.Load(dbs.HostContext(), hostRefs);
    // The host keeps the company in two columns; loading joins them with a space, "Firma" and
    // "Zwei" giving "Firma Zwei".
    EXPECT_EQ(fromHost.Kontakt_Firma, QStringLiteral("Firma Zwei"));
    EXPECT_EQ(fromHost.Kontakt_Branche, Year >= 2015 ? QStringLiteral("Elektro") : QString());
    // A 2014 load leaves the record with a null GUID, even though one was set before. It has to be
    // set again, because Equalise hands it on and it ends up in the app row.
    if (Year == 2014) {
        EXPECT_TRUE(fromHost.GuID().isNull());
        fromHost.SetGuID(NewGuID()); // the comparison tree's GUID of the row
    }
    // Edit stamps come from the host from 2016 on; for earlier years the record reports 0.
    if (Year >= 2016)
        EXPECT_GT(fromHost.MyEdit(), 0);
    else
        EXPECT_EQ(fromHost.MyEdit(), 0);

    // Copy to the app: save, agree the stamps, write them.
    TestReferences appRefs;
    appRefs.ids = { { vkBook, book } };
    TSyncFullKontakt toApp;
    toApp.Equalise(&fromHost, {});
    toApp.Save(dbs.AppContext(), appRefs);
    // The steps below address the app row by this ID, so there is no point in going on without it.
    // ASSERT leaves roundTrip alone, and the caller's loop goes on with the next combination.
    ASSERT_GT(toApp.OtherID, 0);
    toApp.ApplyPcEdit();
    toApp.SaveEdit(dbs.AppContext(), appRefs);
    // The column list grows with the version, as a SELECT naming a missing column would fail. The
    // expected text must grow in the same order.
    QString columns = QStringLiteral("guID, firma, name, type, parentID");
    if (AppVersion >= 6)
        columns += QStringLiteral(", branche");
    if (AppVersion >= 17)
        columns += QStringLiteral(", vorname");
    // For 2016 and version 17 this gives GUID|Firma Zwei|Muster|1|book|Elektro|Max. For version 5
    // it is GUID|Firma Zwei|Muster, Max|1|<NULL>: without a vorname column both names share one
    // field, and the owner stays null.
    QString expected = GuIDToText(fromHost.GuID()) + QStringLiteral("|Firma Zwei|")
        + (AppVersion >= 17 ? QStringLiteral("Muster") : QStringLiteral("Muster, Max"))
        + QStringLiteral("|1|")
        + (AppVersion >= 6 ? QString::number(book) : QStringLiteral("<NULL>"));
    // An empty trade, as loaded from a 2014 host, is stored as NULL and not as an empty string.
    if (AppVersion >= 6)
        expected += Year >= 2015 ? QStringLiteral("|Elektro") : QStringLiteral("|<NULL>");
    if (AppVersion >= 17)
        expected += QStringLiteral("|Max");
    EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM kontakte")),
        QStringList({ expected }));

    // An edit in the app, copied back to the host.
    dbs.AppEdit(
        QStringLiteral("kontakte"), toApp.OtherID, QStringLiteral("tel"), QStringLiteral("999"));
    TestReferences appBack;
    appBack.ids = { { vkKontakt, toApp.OtherID }, { vkBook, book } };
    TSyncFullKontakt fromApp;
    fromApp.SetGuID(toApp.GuID());
    fromApp.Load(dbs.AppContext(), appBack);
    EXPECT_EQ(fromApp.Kontakt_Tel, QStringLiteral("999"));
    // The flag tells a later Save whether the first name is already apart. Below version 17 it is
    // false, and Save to the host must split "Muster, Max" itself; the host row expected below is
    // the same either way.
    EXPECT_EQ(fromApp.HasSeparateName, AppVersion >= 17);
    TSyncFullKontakt toHost;
    toHost.Equalise(&fromApp, {});
    // hostRefs still names the contact, so Save updates that row instead of adding one, and
    // LocalID stays the old ID.
    toHost.Save(dbs.HostContext(), hostRefs);
    EXPECT_EQ(toHost.LocalID, hostID);
    // The app record takes over the stamp that the host save produced. Writing it to the app makes
    // LastChange, myChanged and pcChanged equal, which is checked below for 2016. The host must be
    // saved first, or there would be no new stamp to take.
    fromApp.ApplyEdit(&toHost);
    fromApp.SaveEdit(dbs.AppContext(), appBack);

    QString hostColumns = QStringLiteral("[Firma], [Firma2], [Name], [Vorname], [Telefon]");
    // The joined company name is not split again on the way back: it lands whole in Firma, and
    // Firma2 becomes empty.
    QString hostExpected = QStringLiteral("Firma Zwei||Muster|Max|999");
    // Branche and UniqueID are compared from 2015 on. Version 5 can't carry the trade, so the copy
    // back leaves Branche empty, which shows as two bars in a row.
    if (Year >= 2015) {
        hostColumns += QStringLiteral(", [Branche], [UniqueID]");
        hostExpected += (AppVersion >= 6 ? QStringLiteral("|Elektro|") : QStringLiteral("||"))
            + GuIDToString(fromHost.GuID());
    }
    EXPECT_EQ(
        dbs.HostRows(QStringLiteral("SELECT ") + hostColumns + QStringLiteral(" FROM [Firmen]")),
        QStringList({ hostExpected }));
    if (Year >= 2016) {
        const auto [my, pc] = appStamps(dbs, toApp.OtherID);
        const platform::rtl::TDateTime host = hostStamp(dbs, hostID);
        EXPECT_GT(host, 0);
        EXPECT_EQ(host, my);
        EXPECT_EQ(host, pc);
        // A later host edit moves the host's stamp past the agreed one.
        dbs.HostEdit(
            QStringLiteral("Firmen"), hostID, QStringLiteral("Telefon"), QStringLiteral("111"));
        // Greater or equal, because stamps are compared in whole seconds and the edit may fall in
        // the same second as the save.
        EXPECT_GE(hostStamp(dbs, hostID), pc);
        TSyncFullKontakt edited;
        edited.SetGuID(fromHost.GuID());
        edited.Load(dbs.HostContext(), hostRefs);
        EXPECT_EQ(edited.Kontakt_Tel, QStringLiteral("111"));
        EXPECT_EQ(edited.MyEdit(), hostStamp(dbs, hostID));
    }
}

TEST(VarnokKontakt, RoundTripsBetweenHostAndApp)
{
    RegisterVarnokDataInfos();
    // The versions sit on both sides of two steps: 5 and 6 around branche and parentID, 16 and 17
    // around vorname. With three years this makes twelve round trips.
    for (int year : { 2014, 2015, 2016 })
        for (int version : { 5, 6, 16, 17 })
            roundTrip(year, version);
}

TEST(VarnokKontakt, DeviceStampsGoToTheirOwnColumns)
{
    YearScope year(2016);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    dbs.CreateApp(17);
    TestReferences refs;
    refs.ids = { { vkBook, dbs.AddAppBook() } };
    TSyncFullKontakt k;
    k.SetGuID(NewGuID());
    k.HasKontakt = true;
    k.Kontakt_Name = QStringLiteral("N");
    k.Save(dbs.AppContext(), refs);
    // Two different values, so that swapped columns would show. Half and quarter days are exact in
    // binary and fall on whole seconds, so plain equality holds after storing.
    const platform::rtl::TDateTime my = 45000.5;
    const platform::rtl::TDateTime pc = 44000.25;
    // The stamps are set by hand instead of through ApplyPcEdit, which would make them agree and
    // hide a mix-up.
    k.FMyEdit = my;
    k.FPcEdit = TNullableDateTime(pc);
    k.SaveEdit(dbs.AppContext(), refs);
    const auto [myChanged, pcChanged] = appStamps(dbs, k.OtherID);
    EXPECT_EQ(myChanged, my);
    EXPECT_EQ(pcChanged, pc);
}

TEST(VarnokKontakt, HostCompaniesJoinAndNamesSplit)
{
    YearScope year(2016);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    const std::int32_t bookID = dbs.HostContext().GetBookID(BookGuID);
    struct LoadCase
    {
        const char *firma, *firma2, *joined;
    };
    // The space goes between two filled parts only; with one part empty the other stands alone,
    // without a stray blank.
    for (const LoadCase &c :
        { LoadCase { "A", "B", "A B" }, LoadCase { "", "B", "B" }, LoadCase { "A", "", "A" } }) {
        const qint64 id = dbs.AddHostKontakt(QLatin1String(c.firma), QLatin1String(c.firma2),
            QStringLiteral("N"), QStringLiteral("V"));
        TestReferences refs;
        refs.ids = { { vkKontakt, id } };
        TSyncFullKontakt k;
        k.SetGuID(NewGuID());
        k.Load(dbs.HostContext(), refs);
        EXPECT_EQ(k.Kontakt_Firma, QLatin1String(c.joined)) << c.firma << "+" << c.firma2;
        EXPECT_TRUE(k.HasSeparateName);
        EXPECT_EQ(k.GetDisplayText(), QLatin1String(c.joined) + QStringLiteral(": N, V"));
    }
    struct SaveCase
    {
        const char *name, *hostName, *hostFirst;
    };
    // The name is split at the first comma and both parts are trimmed. "Muster, Max, Moritz" gives
    // "Muster" and "Max, Moritz"; without a comma everything goes to Name and Vorname stays empty.
    for (const SaveCase &c : { SaveCase { " Muster , Max ", "Muster", "Max" },
             SaveCase { " Muster Max ", "Muster Max", "" },
             SaveCase { "Muster, Max, Moritz", "Muster", "Max, Moritz" } }) {
        TestReferences refs;
        // No vkKontakt is given, so Save inserts a new row; the book ID given here ends up in
        // TagebuchID.
        refs.ids = { { vkBookVHB411, bookID } };
        TSyncFullKontakt k;
        k.SetGuID(NewGuID());
        k.HasKontakt = true;
        k.Kontakt_Name = QLatin1String(c.name);
        k.Save(dbs.HostContext(), refs);
        EXPECT_EQ(
            dbs.HostRows(QStringLiteral("SELECT [Name], [Vorname], [TagebuchID] FROM [Firmen] "
                                        "WHERE [ID]=:p1"),
                { qint64(k.LocalID) }),
            QStringList({ QLatin1String(c.hostName) + QLatin1Char('|') + QLatin1String(c.hostFirst)
                + QLatin1Char('|') + QString::number(bookID) }))
            << c.name;
        // Save puts the new row's ID into the references, so records saved later can refer to it.
        // Both stamps are equal straight after a host save.
        EXPECT_EQ(refs.ids.value(vkKontakt), k.LocalID);
        EXPECT_EQ(k.PcEdit().GetValue(), k.MyEdit());
    }
    TestReferences none;
    TSyncFullKontakt k;
    k.SetGuID(NewGuID());
    EXPECT_THROW(k.Save(dbs.HostContext(), none), ERefsException);
    EXPECT_THROW(k.Load(dbs.HostContext(), none), ERefsException);
    // GUID and references are both missing here, and the GUID exception comes first: Load checks
    // the GUID before it looks for the row.
    TSyncFullKontakt noGuID;
    EXPECT_THROW(noGuID.Load(dbs.HostContext(), none), EGuIDException);
}

TEST(VarnokKontakt, Year2014HostReadsTheTradeOnlyWhereItExists)
{
    YearScope year(2014);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    const qint64 id
        = dbs.AddHostKontakt(QStringLiteral("A"), QString(), QStringLiteral("N"), QString());
    TestReferences refs;
    refs.ids = { { vkKontakt, id } };
    TSyncFullKontakt k;
    k.SetGuID(NewGuID());
    k.Load(dbs.HostContext(), refs);
    EXPECT_TRUE(k.Kontakt_Branche.isEmpty());
    EXPECT_EQ(k.Kontakt_Firma, QStringLiteral("A"));
    // The column is added between two loads of the same record. The second load must find it, so
    // whether Branche can be read depends on the table itself and not on the year alone.
    dbs.Main().ExecSQL(QStringLiteral("ALTER TABLE [Firmen] ADD [Branche] TEXT"));
    dbs.Main().ExecSQL(QStringLiteral("UPDATE [Firmen] SET [Branche]='Bau'"));
    // The 2014 load before this one left the GUID null, and Load refuses a record without one.
    k.SetGuID(NewGuID());
    k.Load(dbs.HostContext(), refs);
    EXPECT_EQ(k.Kontakt_Branche, QStringLiteral("Bau"));
}

TEST(VarnokKontakt, HostSelectBindsTheRowID)
{
    YearScope year(2014);
    auto recording = std::make_shared<db::TRecording>();
    db::TRecordingBackendScope scope(recording);
    // The scripted schema answers the questions about tables and fields. Firmen is given no
    // Branche, which is why the expected SELECT has '' in that place.
    recording->SetTables({ QStringLiteral("Tagebuch"), QStringLiteral("Firmen") });
    recording->SetFields(QStringLiteral("Tagebuch"), { QStringLiteral("SyncID") });
    recording->SetFields(QStringLiteral("Firmen"), { QStringLiteral("ID") });
    // The scripted result is tied to this text, so a change to the columns or their order in the
    // host SELECT must be made here too.
    const QString sql = QStringLiteral(
        "SELECT [Firma], [Firma2], [Name], [Vorname], [EMail], [Telefon], [Funk], [Fax], [PLZ], "
        "[Ort], [Strasse], '' AS [Branche], [ID] FROM [Firmen] WHERE [ID]=:p1");
    // Twelve texts x0 to x11 and then the ID, in SELECT order. Strasse is the eleventh column, so
    // Kontakt_Str must come out as x10.
    QVariantList row;
    for (int i = 0; i < 12; ++i)
        row << QStringLiteral("x%1").arg(i);
    row << 77;
    QStringList names;
    for (int i = 0; i < 13; ++i)
        names << QStringLiteral("c%1").arg(i);
    recording->On(sql, db::TScriptedResult::Table(names, { row }));
    QTemporaryDir dir;
    auto main
        = db::TDatabaseHandler::FromFile(db::dftAccess, dir.filePath(QStringLiteral("Main.mdb")));
    TSyncDataContextVK context(main.get(), false);
    TestReferences refs;
    refs.ids = { { vkKontakt, 77 } };
    TSyncFullKontakt k;
    k.SetGuID(NewGuID());
    k.Load(context, refs);
    EXPECT_EQ(k.LocalID, 77);
    EXPECT_EQ(k.Kontakt_Str, QStringLiteral("x10"));
    bool found = false;
    // Looks for the executed SELECT and checks that the ID travels as a bound value, not as part
    // of the SQL text.
    for (const db::TRecordedCall &call : recording->Calls())
        if (call.Kind == QLatin1String("Execute")
            && call.Sql.startsWith(QStringLiteral("SELECT [Firma]"))) {
            found = true;
            EXPECT_EQ(call.Values, QVariantList({ qint64(77) }));
        }
    EXPECT_TRUE(found) << recording->Trace().join(QLatin1Char('\n')).toStdString();
}

TEST(VarnokKontakt, AttendeesAndReportPersonsKeepTheirOwners)
{
    YearScope year(2017);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    dbs.CreateApp(17);
    const qint64 book = dbs.AddAppBook();
    struct Case
    {
        std::int32_t type;
        int appType;
    };
    // Attendees are told apart in kontakte by a negative type. The mail type writes just name and
    // mail, so its phone number stays NULL, while vkTalkLeit keeps it.
    for (const Case &c : { Case { vkTalkLeit, -11 }, Case { vkTalkMail, -14 } }) {
        TestReferences refs;
        // The test inserts no talk row with rowid 500; the number is simply stored as parentID.
        refs.ids = { { vkBook, book }, { vkTalk2017, 500 } };
        TSyncFullKontakt k(TDataInfo::Get(c.type));
        k.SetGuID(NewGuID());
        k.HasKontakt = true;
        k.Kontakt_Name = QStringLiteral("Leiter");
        k.Kontakt_Mail = QStringLiteral("l@x.de");
        k.Kontakt_Tel = QStringLiteral("not for the list");
        k.Save(dbs.AppContext(), refs);
        // The app finds the distribution list (and the other attendees) by owner and type.
        EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT name, mail, tel FROM kontakte WHERE "
                                             "parentID=?1 AND type=?2"),
                      { 500, c.appType }),
            QStringList(
                { c.type == vkTalkMail ? QStringLiteral("Leiter|l@x.de|<NULL>")
                                       : QStringLiteral("Leiter|l@x.de|not for the list") }));
        // Without the talk there is no owner to store, and Save throws rather than writing a row
        // nobody could find.
        TestReferences noTalk;
        noTalk.ids = { { vkBook, book } };
        TSyncFullKontakt orphan(TDataInfo::Get(c.type));
        orphan.SetGuID(NewGuID());
        EXPECT_THROW(orphan.Save(dbs.AppContext(), noTalk), ERefsException);
    }
    dbs.CreateApp(16);
    TestReferences refs;
    refs.ids = { { vkTalk2017, 500 } };
    TSyncFullKontakt old(TDataInfo::Get(vkTalkHerr));
    old.SetGuID(NewGuID());
    EXPECT_ANY_THROW(old.Save(dbs.AppContext(), refs));

    // A report person: its report row points to the new kontakte row, and loading finds it
    // through the report.
    dbs.CreateApp(17);
    const qint64 book2 = dbs.AddAppBook();
    db::TDatabaseValues report;
    report.Add(QStringLiteral("guID"), GuIDToText(NewGuID()));
    const qint64 repo = dbs.AppContext().Insert(report, QStringLiteral("berichte"), true);
    TestReferences repoRefs;
    repoRefs.ids = { { vkBook, book2 }, { vkRepo, repo } };
    TSyncFullKontakt person(TDataInfo::Get(vkRepoLeit));
    person.HasKontakt = true;
    person.HasSeparateName = true;
    person.Kontakt_Name = QStringLiteral("Bau");
    person.Kontakt_VorName = QStringLiteral("Leiter");
    person.Save(dbs.AppContext(), repoRefs);
    EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT bauleiter FROM berichte")),
        QStringList({ QString::number(person.OtherID) }));
    // Report persons keep the joined name even at version 17 and have vorname NULL. Their parentID
    // is the negative book rowid, whereas ordinary contacts carry the positive one.
    EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT name, vorname, type, parentID FROM kontakte")),
        QStringList({ QStringLiteral("Bau, Leiter|<NULL>|0|") + QString::number(-book2) }));
    TSyncFullKontakt back(TDataInfo::Get(vkRepoLeit));
    // Just the report is given: Load follows berichte.bauleiter to the person's row.
    TestReferences loadRefs;
    loadRefs.ids = { { vkRepo, repo } };
    back.Load(dbs.AppContext(), loadRefs);
    EXPECT_EQ(back.OtherID, person.OtherID);
    EXPECT_EQ(back.Kontakt_Name, QStringLiteral("Bau, Leiter"));
    EXPECT_GT(back.MyEdit(), 0); // a row without stamp counts as edited now
    TestReferences noRepo;
    EXPECT_THROW(back.Load(dbs.AppContext(), noRepo), ERefsException);
}

TEST(VarnokKontakt, RubricRowsLinkTheirPersonRow)
{
    YearScope year(2016);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    dbs.CreateApp(17);
    // A minimal rubric table: LinkKontakt needs the link column to read the row's present link.
    dbs.AppContext().FDatabase->Execute(
        QStringLiteral("CREATE TABLE tagesleistung (guID TEXT, kontakt INTEGER)"));
    auto insertRow = [&](qint64 link) {
        db::TDatabaseValues v;
        v.Add(QStringLiteral("kontakt"), static_cast<long long>(link));
        return dbs.AppContext().Insert(v, QStringLiteral("tagesleistung"), true);
    };
    db::TDatabaseValues person;
    person.Add(QStringLiteral("name"), QStringLiteral("alt"));
    const qint64 existing = dbs.AppContext().Insert(person, QStringLiteral("kontakte"), true);

    // Without a contact: the link stays on a row that still exists, else -1; nothing written.
    struct Case
    {
        qint64 link, expected;
    };
    // 999 has no row in kontakte, so the dead link is replaced by -1. The outcome is placed in
    // values, for the caller to write with the rest of its row.
    for (const Case &c : { Case { existing, existing }, Case { 999, -1 } }) {
        const qint64 row = insertRow(c.link);
        AnyContact r(vkLeistung, false, true);
        db::TDatabaseValues values;
        r.LinkKontakt(dbs.AppContext(), values, QStringLiteral("tagesleistung"),
            QStringLiteral("kontakt"), 3, row);
        EXPECT_EQ(values.Items(QStringLiteral("kontakt")).toLongLong(), c.expected);
    }
    EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT COUNT(*) FROM kontakte")),
        QStringList({ QStringLiteral("1") }));

    // With a contact and no link: a new kontakte row owned by the negative book rowid.
    const qint64 row = insertRow(-1);
    // Mobile is false, so the cel value set below must not reach the new row.
    AnyContact r(vkLeistung, false, true);
    r.SetGuID(NewGuID());
    r.HasKontakt = true;
    r.Kontakt_Name = QStringLiteral("Polier");
    r.Kontakt_Cel = QStringLiteral("left out");
    r.Kontakt_Tel = QStringLiteral("0711");
    db::TDatabaseValues values;
    r.LinkKontakt(dbs.AppContext(), values, QStringLiteral("tagesleistung"),
        QStringLiteral("kontakt"), 3, row);
    // The argument 3 is the book rowid and comes back as parentID -3. The new row carries the GUID
    // of the rubric record itself.
    const qint64 link = values.Items(QStringLiteral("kontakt")).toLongLong();
    EXPECT_GT(link, existing);
    EXPECT_EQ(
        dbs.AppRows(QStringLiteral("SELECT name, vorname, tel, cel, parentID, type, guID FROM "
                                   "kontakte WHERE rowid=?1"),
            { link }),
        QStringList({ QStringLiteral("Polier|<NULL>|0711|<NULL>|-3|0|") + GuIDToText(r.GuID()) }));
}

} // namespace

namespace {

TEST(VarnokKontakt, AppColumnsPerTypeAndVersion)
{
    YearScope year(2017);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    struct Case
    {
        std::int32_t type;
        int version;
        bool mobile, firma;
        const char *columns;
    };
    // The prefix k_ is used by types that keep the contact in their own row and dropped by those
    // stored in kontakte. From version 17 a vorname column is written even when the names stay
    // joined, then as NULL. Order counts too, since the joined text is compared: vkLeistung has
    // k_cel before k_firma.
    const Case cases[] = {
        { vkRepoHerr, 17, true, true,
            "name=N, "
            "V|vorname=<NULL>|branche=B|firma=F|mail=M|tel=T|cel=C|fax=X|plz=P|ort=O|str=S" },
        { vkRepoHerr, 5, true, true,
            "name=N, V|firma=F|mail=M|tel=T|cel=C|fax=X|plz=P|ort=O|str=S" },
        { vkBegehung, 20, true, true,
            "k_name=N, "
            "V|k_vorname=<NULL>|k_firma=F|k_mail=M|k_tel=T|k_cel=C|k_fax=X|k_plz=P|k_ort=O|k_str="
            "S" },
        { vkLeistung, 20, true, true,
            "k_name=N, V|k_vorname=<NULL>|k_cel=C|k_firma=F|k_mail=M|k_tel=T|k_fax=X" },
        { vkMangel, 16, false, true, "k_name=N, V|k_firma=F|k_mail=M|k_tel=T|k_fax=X" },
        { vkWeisung, 20, true, true, "k_name=N, V|k_vorname=<NULL>|k_firma=F" },
        { vkWeisung, 20, true, false, "k_name=N, V|k_vorname=<NULL>" },
        { vkBaustoff, 20, true, true, "k_name=N, V|k_vorname=<NULL>|k_firma=F|k_mail=M" },
        { vkTalkFirm, 17, true, true,
            "name=N|vorname=V|firma=F|mail=M|tel=T|cel=C|fax=X|plz=P|ort=O|str=S" },
        { vkTalkMail, 17, true, true, "name=N|vorname=V|mail=M" },
        { vkMVMangel, 20, true, true,
            "k_name=N, "
            "V|k_vorname=<NULL>|k_branche=B|k_firma=F|k_mail=M|k_tel=T|k_cel=C|k_fax=X|k_plz=P|k_"
            "ort=O|k_str=S" },
        { vkKontakt, 17, true, true,
            "name=N|vorname=V|branche=B|firma=F|mail=M|tel=T|cel=C|fax=X|plz=P|ort=O|str=S" },
        { vkKontakt, 16, true, true,
            "name=N, V|branche=B|firma=F|mail=M|tel=T|cel=C|fax=X|plz=P|ort=O|str=S" },
        { vkKontakt, 5, true, true,
            "name=N, V|firma=F|mail=M|tel=T|cel=C|fax=X|plz=P|ort=O|str=S" },
    };
    for (const Case &c : cases) {
        dbs.CreateApp(c.version);
        AnyContact k(c.type, c.mobile, c.firma);
        k.HasKontakt = true;
        k.HasSeparateName = true;
        // Each field gets its own letter, so a value in the wrong column shows up; Fax is X
        // because F is the company.
        k.Kontakt_Name = QStringLiteral("N");
        k.Kontakt_VorName = QStringLiteral("V");
        k.Kontakt_Firma = QStringLiteral("F");
        k.Kontakt_Mail = QStringLiteral("M");
        k.Kontakt_Tel = QStringLiteral("T");
        k.Kontakt_Cel = QStringLiteral("C");
        k.Kontakt_Fax = QStringLiteral("X");
        k.Kontakt_Plz = QStringLiteral("P");
        k.Kontakt_Ort = QStringLiteral("O");
        k.Kontakt_Str = QStringLiteral("S");
        k.Kontakt_Branche = QStringLiteral("B");
        db::TDatabaseValues values;
        k.AddKontaktValues(dbs.AppContext(), values, QStringLiteral("k_"));
        QStringList columns;
        for (int i = 0; i < values.Count(); ++i) {
            const QVariant v = values.Items(values.Name(i));
            // Writing <NULL> keeps a column that is set to null apart from one that is left out.
            columns << values.Name(i) + QLatin1Char('=')
                    + (v.isNull() ? QStringLiteral("<NULL>") : v.toString());
        }
        EXPECT_EQ(columns.join(QLatin1Char('|')), QLatin1String(c.columns))
            << c.type << " at version " << c.version;
    }
}

TEST(VarnokKontakt, LoadKontaktReadsTheColumnsOfTheAppVersion)
{
    YearScope year(2017);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    for (int version : { 5, 6, 17 }) {
        SCOPED_TRACE(version);
        dbs.CreateApp(version);
        const QUuid guid = NewGuID();
        // The row is inserted by plain SQL, so loading is tested without relying on Save. Optional
        // columns are added to names and values together to keep the two lists in step.
        QString sql = QStringLiteral(
            "INSERT INTO kontakte (guID, myChanged, pcChanged, firma, name, str, type");
        QString args = QStringLiteral("?1, '2021-03-04 05:06:07', NULL, 'F', 'N', 'S', 1");
        if (version >= 6) {
            sql += QStringLiteral(", branche");
            args += QStringLiteral(", 'B'");
        }
        if (version >= 17) {
            sql += QStringLiteral(", vorname");
            args += QStringLiteral(", 'V'");
        }
        dbs.AppContext().FDatabase->Execute(
            sql + QStringLiteral(") VALUES (") + args + QLatin1Char(')'), { GuIDToText(guid) });
        AnyContact k(vkLeistung, true, true);
        // Neither 0 nor 99 is a stored rowid: LoadKontakt answers false and leaves HasKontakt
        // unset. The single row in the fresh table has rowid 1.
        EXPECT_FALSE(k.LoadKontakt(dbs.AppContext(), 0));
        EXPECT_FALSE(k.LoadKontakt(dbs.AppContext(), 99));
        EXPECT_FALSE(k.HasKontakt);
        ASSERT_TRUE(k.LoadKontakt(dbs.AppContext(), 1));
        EXPECT_EQ(k.OtherID, 1);
        EXPECT_EQ(k.GuID(), guid);
        EXPECT_GT(k.MyEdit(), 0);
        // A NULL pcChanged becomes an empty value, not a zero date.
        EXPECT_TRUE(k.PcEdit().IsEmpty());
        EXPECT_EQ(k.Kontakt_Firma, QStringLiteral("F"));
        EXPECT_EQ(k.Kontakt_Str, QStringLiteral("S"));
        EXPECT_EQ(k.Kontakt_Branche, version >= 6 ? QStringLiteral("B") : QString());
        EXPECT_EQ(k.HasSeparateName, version >= 17);
        EXPECT_EQ(k.Kontakt_VorName, version >= 17 ? QStringLiteral("V") : QString());
        // The copy of every field and flag.
        AnyContact copy(vkLeistung, true, true);
        copy.AssignKontakt(k);
        EXPECT_EQ(copy.JoinedName(), k.JoinedName());
        EXPECT_EQ(copy.Kontakt_Branche, k.Kontakt_Branche);
        EXPECT_TRUE(copy.HasKontakt);
        // Clear must reset the flag as well as the texts, since HasKontakt decides whether a
        // contact is written at all.
        copy.Clear();
        EXPECT_FALSE(copy.HasKontakt);
        EXPECT_TRUE(copy.Kontakt_Firma.isEmpty());
    }
}

} // namespace
