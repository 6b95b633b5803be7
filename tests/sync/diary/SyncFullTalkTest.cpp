// Meeting minutes and their items of both generations between host rows and app rows: every
// class host -> app -> host and app -> host -> app, the closing state, title and time span by
// host year and app version, the rich-text copies, the minutes sort list and the failures.
#include "VarnokTalkDatabases.h"
#include "VarnokTestDatabases.h"

#include "db/DatabaseValues.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullTalk.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/storages/SyncSortList.h"
#include "sync/utils/SyncUtiles.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace synchronisation;
using namespace varnoktest;
using platform::rtl::EncodeDateTime;
using platform::rtl::TDateTime;

namespace {

// The sample carries markup, a font table and a closing \par, so converting it to plain text can
// leave white space after "Alles erledigt". Expectations on converted text therefore trim first,
// with trimmed() on records and trim() in SQL.
const QString Rtf = QStringLiteral("{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Arial;}}\\f0 Alles "
                                   "erledigt\\par}");
const QUuid Guid { QStringLiteral("{6A0C2E55-21F3-4C4B-8C77-3D1F0B5E7001}") };
const QUuid ItemGuid { QStringLiteral("{6A0C2E55-21F3-4C4B-8C77-3D1F0B5E7002}") };
// The stamp differs from the other dates in day and time, Day is midnight, and From and To lie on
// that same day at 9:00 and 11:30. A value written to the wrong date column therefore shows up in
// a comparison.
const TDateTime Stamp = EncodeDateTime(2022, 3, 4, 10, 11, 12, 0);
const TDateTime Day = EncodeDateTime(2022, 3, 1, 0, 0, 0, 0);
const TDateTime From = EncodeDateTime(2022, 3, 1, 9, 0, 0, 0);
const TDateTime To = EncodeDateTime(2022, 3, 1, 11, 30, 0, 0);

// A date as the app database stores it.
QString text(TDateTime Value)
{
    // A TDateTime counts days from 1899-12-30, with the time as a fraction. From is 44621.375,
    // which gives 3855286800 seconds and the text 2022-03-01 09:00:00. The added half second
    // rounds to the nearest second, since plain truncation could turn a value slightly below
    // 9:00:00 into 8:59:59. A zero date becomes 1899-12-30 00:00:00, which the tests use for unset
    // stamps.
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0))
        .addSecs(qint64(Value * 86400.0 + 0.5))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// ---- 2017 minutes ---------------------------------------------------------------------------

class Talk2017 : public testing::TestWithParam<TalkSide>
{
protected:
    TalkScope s { GetParam() };
    // Host year and app version decide which columns the tests may touch. The host has a time span
    // from 2022 on. The app has a closing state from 21, a title from 23 and a time span from 29.
    const int year = GetParam().year;
    const int app = GetParam().app;

    // Inserts one host row with every field the tests compare and returns its ID. The caller must
    // enter that ID in s.host.ids before a record can load the row. Closed takes effect only on a
    // host that keeps the closing state.
    qint64 hostMinutes(bool Closed)
    {
        db::TDatabaseValues v;
        v.Add(QStringLiteral("TagebuchID"), static_cast<long long>(s.bookID));
        v.Add(QStringLiteral("UniqueID"), GuIDToString(Guid));
        v.AddDateTime(QStringLiteral("LastChange"), Stamp);
        v.Add(QStringLiteral("Reihenfolge"), 3);
        v.Add(QStringLiteral("ProtokollNummer"), QStringLiteral("BP-07"));
        v.Add(QStringLiteral("Bezeichnung"), QStringLiteral("Rohbau"));
        v.AddDateTime(QStringLiteral("Datum"), Day);
        v.AddBlobText(QStringLiteral("Bauvorhaben"), QStringLiteral("Halle Süd"), false);
        v.AddBlobText(QStringLiteral("AbschliessendeNotitz"), Rtf, false);
        v.Add(QStringLiteral("Ersteller"), QStringLiteral("Maier"));
        v.Add(QStringLiteral("Ort"), QStringLiteral("Baucontainer"));
        // The year alone does not tell whether the column exists, because 2018 hosts come with and
        // without it. The host context's flag decides, so the insert names the column only where
        // it can be written.
        if (s.Host().FTalksCloseable)
            v.Add(QStringLiteral("Abgeschlossen"), Closed);
        if (year >= 2022) {
            v.AddDateTime(QStringLiteral("Beginn"), From);
            v.AddDateTime(QStringLiteral("Ende"), To);
        }
        return s.AddMain(v);
    }

    // Returns each row as one string with its columns joined by bars. Callers cut it by position:
    // sections 0 to 3 are GUID, book, number and title, and section 4 is the date. Changing the
    // column order here breaks those cuts.
    QStringList hostRow(qint64 ID)
    {
        return s.dbs.MainRows(QStringLiteral("SELECT [UniqueID], [TagebuchID], [ProtokollNummer], "
                                             "[Bezeichnung], [Datum], [Bauvorhaben], "
                                             "[AbschliessendeNotitz], [Ersteller], [Ort] FROM "
                                             "[BesprechungsProtokoll] WHERE [ID]=:p1"),
            { ID });
    }
    // The column name is pasted into the statement because SQL parameters can stand only for
    // values, while the ID is bound. A NULL comes back as the text <NULL> and an absent row as an
    // empty string, so the two can be told apart.
    QString hostValue(qint64 ID, const char *Column)
    {
        const QStringList rows = s.dbs.MainRows(QStringLiteral("SELECT [%1] FROM "
                                                               "[BesprechungsProtokoll] WHERE "
                                                               "[ID]=:p1")
                                                    .arg(QLatin1String(Column)),
            { ID });
        return rows.value(0);
    }
    // The app counterpart looks the row up by rowid, which is the number that Save leaves in
    // s.app.ids. The placeholder is ?1 here, against :p1 on the host.
    QString appValue(qint64 Row, const char *Column)
    {
        return s.dbs
            .AppRows(QStringLiteral("SELECT [%1] FROM talk2017 WHERE rowid=?1")
                         .arg(QLatin1String(Column)),
                { Row })
            .value(0);
    }
};

// One set of minutes passes through four records: fromHost reads the host row, toApp takes it over
// and writes the app row, fromApp reads that row after an edit and writes the host, and again
// reads the final host row. Each step checks the record as well as the stored row, so a failure
// points to the side that lost a value.
TEST_P(Talk2017, HostToAppToHost)
{
    const bool closeable = s.Host().FTalksCloseable;
    const qint64 id = hostMinutes(true);
    // Load finds its row through this ID table and not by the GUID alone. Without the entry it
    // throws ERefsException with the message "ID".
    s.host.ids[vkTalk2017] = id;
    TSyncFullTalk2017 fromHost;
    fromHost.SetGuID(Guid);
    fromHost.Load(s.Host(), s.host);
    EXPECT_EQ(fromHost.GuID(), Guid);
    EXPECT_EQ(fromHost.Sort(), 3);
    EXPECT_EQ(fromHost.FMyEdit, Stamp);
    EXPECT_EQ(fromHost.Nummer, QStringLiteral("BP-07"));
    EXPECT_EQ(fromHost.GetDisplayText(), QStringLiteral("BP-07"));
    EXPECT_TRUE(fromHost.HasBezeichnung);
    EXPECT_EQ(fromHost.Bezeichnung, QStringLiteral("Rohbau"));
    EXPECT_EQ(fromHost.Datum.GetValue(), Day);
    EXPECT_EQ(fromHost.Vorhaben, QStringLiteral("Halle Süd"));
    EXPECT_TRUE(fromHost.HasAbschlussRtf);
    EXPECT_EQ(fromHost.AbschlussRtf, Rtf);
    // The row was stored as closed only if the host keeps the state, so the other hosts must
    // report the minutes as open.
    EXPECT_EQ(fromHost.Abgeschlossen, closeable);
    EXPECT_EQ(fromHost.HasVonBis, year >= 2022);
    // On a host before 2022 the record reports no span and its times stay 0, which marks "unknown"
    // together with HasVonBis.
    EXPECT_EQ(fromHost.Von, year >= 2022 ? From : 0);
    EXPECT_FALSE(fromHost.IsChanged);

    TSyncFullTalk2017 toApp;
    toApp.Equalise(&fromHost, {});
    // Loading leaves IsChanged false, taking over a differing record sets it, and saving clears it
    // again.
    EXPECT_TRUE(toApp.IsChanged);
    // The conversion has to come before the app save, because the app row is expected to hold
    // plain text. It changes Abschluss only; the RTF copy stays in AbschlussRtf for a later host
    // save.
    toApp.RemoveRtfIfNeeded(true);
    EXPECT_EQ(toApp.Abschluss.trimmed(), QStringLiteral("Alles erledigt"));
    EXPECT_EQ(toApp.AbschlussRtf, Rtf);
    toApp.Save(s.App(), s.app);
    EXPECT_FALSE(toApp.IsChanged);
    // Save enters the ID of the row it wrote in s.app.ids. A lookup without an entry gives 0, so
    // the assertion stops the test before later queries run on a row that does not exist.
    const qint64 row = s.app.ids.value(vkTalk2017);
    ASSERT_GT(row, 0);
    EXPECT_EQ(s.dbs.AppRows(QStringLiteral("SELECT guID, parentID, nummer, datum, vorhaben, "
                                           "ersteller, trim(notizen), ort, myChanged FROM "
                                           "talk2017")),
        QStringList { GuIDToText(Guid) + QStringLiteral("|%1|BP-07|").arg(s.appBook) + text(Day)
            + QStringLiteral("|Halle Süd|Maier|Alles erledigt|Baucontainer|") + text(Stamp) });
    if (app >= 21) {
        // A host without the closing state still gives a definite 0 in the app, not NULL, because
        // the record was loaded as open.
        EXPECT_EQ(appValue(row, "closed"), closeable ? QStringLiteral("1") : QStringLiteral("0"));
    }
    if (app >= 23) {
        EXPECT_EQ(appValue(row, "bezeichnung"), QStringLiteral("Rohbau"));
    }
    if (app >= 29) {
        // Unlike the closing state, an unknown span is not written as a default: for a host before
        // 2022 the app column stays NULL.
        EXPECT_EQ(appValue(row, "von"), year >= 2022 ? text(From) : QStringLiteral("<NULL>"));
    }

    // The app writes a new note and opens the minutes.
    s.dbs.AppEdit(QStringLiteral("talk2017"), row, QStringLiteral("notizen"), QStringLiteral("Nachtrag"));
    if (app >= 21)
        s.dbs.AppEdit(QStringLiteral("talk2017"), row, QStringLiteral("closed"), 0);
    TSyncFullTalk2017 fromApp;
    fromApp.SetGuID(Guid);
    fromApp.Load(s.App(), s.app);
    EXPECT_EQ(fromApp.Abschluss, QStringLiteral("Nachtrag"));
    // The app row holds only plain text, so a record loaded from it has no RTF copy. That is why
    // the following host save replaces the RTF note with "Nachtrag".
    EXPECT_FALSE(fromApp.HasAbschlussRtf);
    EXPECT_FALSE(fromApp.Abgeschlossen);
    EXPECT_EQ(fromApp.HasBezeichnung, app >= 23);
    EXPECT_EQ(fromApp.HasVonBis, app >= 29);
    fromApp.Save(s.Host(), s.host);
    // The date is taken from the row itself, so this comparison leaves it open, and the reload
    // below checks it. "Rohbau" is expected for every app version: from 23 on the app brings the
    // title back, and before that the save leaves the host's title alone.
    EXPECT_EQ(hostRow(id),
        QStringList { GuIDToString(Guid) + QStringLiteral("|%1|BP-07|Rohbau|").arg(s.bookID)
            + hostRow(id).value(0).section(QLatin1Char('|'), 4, 4)
            + QStringLiteral("|Halle Süd|Nachtrag|Maier|Baucontainer") });
    // Minutes open in the app leave a closed host row closed.
    if (closeable) {
        EXPECT_EQ(hostValue(id, "Abgeschlossen"), QStringLiteral("1"));
    }
    TSyncFullTalk2017 again;
    again.SetGuID(Guid);
    again.Load(s.Host(), s.host);
    // The host takes over the stamp the app row delivered, so the record loaded from the app is
    // the measure here and not the constant.
    EXPECT_EQ(again.FMyEdit, fromApp.FMyEdit);
    EXPECT_EQ(again.Datum.GetValue(), Day);
    EXPECT_EQ(again.Bezeichnung, QStringLiteral("Rohbau"));
    // Host dates come back within a second.
    EXPECT_NEAR(again.Von, year >= 2022 ? From : 0, 1e-5);
    // A tolerance of 1e-5 days is 0.864 seconds. With a 2022 host and app 28 the app record has no
    // span at all, yet the host must still hold From and To, so this also shows that a save
    // without a known span leaves Beginn and Ende untouched.
    EXPECT_NEAR(again.Bis, year >= 2022 ? To : 0, 1e-5);
}

// Starts from an app row, lets the host insert its own row from it, then writes the host's version
// back. Whatever the host cannot store must either survive in the app row or come back with a
// defined default.
TEST_P(Talk2017, AppToHostToApp)
{
    const bool closeable = s.Host().FTalksCloseable;
    db::TDatabaseValues v;
    v.Add(QStringLiteral("guID"), GuIDToText(Guid));
    v.Add(QStringLiteral("parentID"), static_cast<long long>(s.appBook));
    v.Add(QStringLiteral("sort"), 2);
    v.AddDateTime(QStringLiteral("myChanged"), Stamp);
    v.AddDateTime(QStringLiteral("pcChanged"), Stamp);
    v.Add(QStringLiteral("nummer"), QStringLiteral("BP-01"));
    v.AddDateTime(QStringLiteral("datum"), Day);
    v.Add(QStringLiteral("vorhaben"), QStringLiteral("Halle"));
    v.Add(QStringLiteral("ersteller"), QStringLiteral("Kunz"));
    v.Add(QStringLiteral("notizen"), QStringLiteral("Termin halten"));
    v.Add(QStringLiteral("ort"), QStringLiteral("Büro"));
    // Each of these columns exists only from the named app version on, so the insert must not
    // mention it for older ones.
    if (app >= 21)
        v.Add(QStringLiteral("closed"), 1);
    if (app >= 23)
        v.Add(QStringLiteral("bezeichnung"), QStringLiteral("Dach"));
    if (app >= 29) {
        v.AddDateTime(QStringLiteral("von"), From);
        v.AddDateTime(QStringLiteral("bis"), To);
    }
    const qint64 row = s.AddApp(QStringLiteral("talk2017"), v);
    s.app.ids[vkTalk2017] = row;
    // The column list grows with the app version and is tested from the newest down. App 28, for
    // example, falls through the check for 29 and gets closed and bezeichnung, but not von and
    // bis.
    const QString content = QStringLiteral("SELECT guID, parentID, sort, nummer, datum, vorhaben, "
                                           "ersteller, notizen, ort%1 FROM talk2017")
                                .arg(app >= 29       ? QStringLiteral(", closed, bezeichnung, von, bis")
                                        : app >= 23 ? QStringLiteral(", closed, bezeichnung")
                                        : app >= 21 ? QStringLiteral(", closed")
                                                    : QString());
    // The query has no condition, so the later comparison covers the whole table. A save that
    // inserted a second row instead of updating the first would fail it too.
    const QStringList before = s.dbs.AppRows(content);

    TSyncFullTalk2017 fromApp;
    fromApp.SetGuID(Guid);
    fromApp.Load(s.App(), s.app);
    fromApp.Save(s.Host(), s.host);
    const qint64 id = s.host.ids.value(vkTalk2017);
    ASSERT_GT(id, 0);
    // Sections 0 to 3 stop before the date. An app below 23 knows no title, so the new host row
    // must keep NULL there and not an empty text.
    EXPECT_EQ(hostRow(id).value(0).section(QLatin1Char('|'), 0, 3),
        GuIDToString(Guid) + QStringLiteral("|%1|BP-01|").arg(s.bookID)
            + (app >= 23 ? QStringLiteral("Dach") : QStringLiteral("<NULL>")));
    // The inserted host row stands at position 1, although the app row came with sort 2.
    EXPECT_EQ(hostValue(id, "Reihenfolge"), QStringLiteral("1"));
    EXPECT_EQ(hostValue(id, "AbschliessendeNotitz"), QStringLiteral("Termin halten"));
    // Minutes closed in the app close the host row where the host keeps the state.
    if (closeable) {
        // An app below 21 has no state to hand over. The new row then keeps NULL, which is
        // different from an explicit 0 and is read as open further down.
        EXPECT_EQ(hostValue(id, "Abgeschlossen"),
            app >= 21 ? QStringLiteral("1") : QStringLiteral("<NULL>"));
    }
    if (year >= 2022) {
        // The comparison runs both ways: Beginn must be NULL for app 28 and must be filled for app
        // 29.
        EXPECT_EQ(hostValue(id, "Beginn") == QStringLiteral("<NULL>"), app < 29);
    }

    TSyncFullTalk2017 fromHost;
    fromHost.SetGuID(Guid);
    fromHost.Load(s.Host(), s.host);
    EXPECT_EQ(fromHost.Abgeschlossen, closeable && app >= 21);
    TSyncFullTalk2017 toApp;
    toApp.Equalise(&fromHost, {});
    // This record was filled from the host, so the ID of the app row it belongs to is set by hand
    // before the save.
    toApp.OtherID = row;
    toApp.Save(s.App(), s.app);
    // The row returns unchanged if the host can store the closing state or the app has none. The
    // pair 2018 without the column and app 21 takes the other branch: the app row was closed with
    // 1, the host could not keep that, and the save writes 0.
    if (closeable || app < 21) {
        EXPECT_EQ(s.dbs.AppRows(content), before);
    } else {
        // A host without the state brings the minutes back open.
        EXPECT_EQ(appValue(row, "closed"), QStringLiteral("0"));
    }
    // A 2021 host with app 29 loads a record without a span, and saving it must not clear the von
    // that the app already had.
    if (year < 2022 && app >= 29) {
        EXPECT_EQ(appValue(row, "von"), text(From)) << "the app keeps its span";
    }
}

// The app versions lie on both sides of the limits 21, 23 and 29. The two 2022 pairs differ only
// in app 28 against 29, so a difference between them comes from the time span. A new limit in the
// record classes needs a pair on each side of it here.
INSTANTIATE_TEST_SUITE_P(Sides, Talk2017,
    testing::Values(TalkSide { 2017, false, 17 }, TalkSide { 2018, false, 21 },
        TalkSide { 2018, true, 22 }, TalkSide { 2019, false, 23 }, TalkSide { 2020, false, 20 },
        TalkSide { 2021, false, 29 }, TalkSide { 2022, false, 28 }, TalkSide { 2022, false, 29 }),
    [](const testing::TestParamInfo<TalkSide> &Info) { return TalkSideName(Info.param); });

// Hosts that do not keep the closing state load every record open and never write the
// column, even where the table has one; a host that keeps it is only ever closed.
TEST(VarnokTalk2017, ClosingStateByHost)
{
    struct Case
    {
        TalkSide side;
        // Passed to TalkScope to give the table columns that the host year does not bring by
        // itself, such as Abgeschlossen in 2017.
        bool extra;
        int stored;
        // The state put into the record between Load and Save, independent of what was loaded.
        bool record;
        bool loaded;
        // The expected column after the save, as text because the query helper returns strings.
        const char *after;
    };
    // Two rows show the one-way rule on a 2019 host: stored 1 with an open record stays 1, while
    // stored 0 with a closed record becomes 1. On the 2017 host the same closed record leaves a
    // stored 0 at 0, because that host does not keep the state even though the column is there.
    const Case cases[] = {
        { { 2017, false, 17 }, true, 1, true, false, "1" },
        { { 2017, false, 17 }, true, 0, true, false, "0" },
        { { 2018, false, 21 }, true, 1, false, true, "1" }, // 2018 with the column is closeable
        { { 2019, false, 21 }, false, 1, false, true, "1" },
        { { 2019, false, 21 }, false, 0, true, false, "1" },
        { { 2019, false, 21 }, false, 0, false, false, "0" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(TalkSideName(c.side) + " stored " + std::to_string(c.stored));
        // Each case gets its own databases, so the unconditional query at the end of the loop sees
        // just the one row inserted here.
        TalkScope s(c.side, c.extra);
        db::TDatabaseValues v;
        v.Add(QStringLiteral("TagebuchID"), static_cast<long long>(s.bookID));
        v.Add(QStringLiteral("UniqueID"), GuIDToString(Guid));
        v.Add(QStringLiteral("Abgeschlossen"), c.stored);
        const qint64 id = s.AddMain(v);
        s.host.ids[vkTalk2017] = id;
        TSyncFullTalk2017 record;
        record.SetGuID(Guid);
        record.Load(s.Host(), s.host);
        EXPECT_EQ(record.Abgeschlossen, c.loaded);
        // Overwriting the loaded state separates the two checks. Otherwise Save could only ever be
        // tested with the value that Load had just read.
        record.Abgeschlossen = c.record;
        record.Save(s.Host(), s.host);
        EXPECT_EQ(s.dbs.MainRows(QStringLiteral("SELECT [Abgeschlossen] FROM "
                                                "[BesprechungsProtokoll]")),
            QStringList { QLatin1String(c.after) });
    }
    // A 2018 host without the column reads and writes the minutes without it.
    TalkScope s({ 2018, false, 21 });
    // The same side was closeable in the table above, where the column had been added. The flag
    // therefore follows the actual table for 2018 and not the year alone.
    EXPECT_FALSE(s.Host().FTalksCloseable);
    TSyncFullTalk2017 record;
    record.SetGuID(Guid);
    // The record says closed, which the host has no place for. Save must pass over it without an
    // error, and the later Load into this same object must reset it to open and not leave the old
    // value standing.
    record.Abgeschlossen = true;
    record.Save(s.Host(), s.host);
    record.SetGuID(Guid);
    record.Load(s.Host(), s.host);
    EXPECT_FALSE(record.Abgeschlossen);
}

// An app database of version 21 or 22 has the closing state but no title: the title stays
// unknown and a host save leaves the host's title; a 2021 host neither reads nor writes
// the time span, whatever the record holds.
TEST(VarnokTalk2017, TitleAndSpanOnlyWhereBothSidesKeepThem)
{
    for (const int app : { 21, 22 }) {
        SCOPED_TRACE(app);
        TalkScope s({ 2019, false, app });
        db::TDatabaseValues v;
        v.Add(QStringLiteral("TagebuchID"), static_cast<long long>(s.bookID));
        v.Add(QStringLiteral("UniqueID"), GuIDToString(Guid));
        v.Add(QStringLiteral("Bezeichnung"), QStringLiteral("Rohbau"));
        s.host.ids[vkTalk2017] = s.AddMain(v);
        TSyncFullTalk2017 fromHost;
        fromHost.SetGuID(Guid);
        fromHost.Load(s.Host(), s.host);
        // A record loaded from one side can be saved to the other directly. Equalise is needed
        // only to merge into a second record.
        fromHost.Save(s.App(), s.app);
        TSyncFullTalk2017 fromApp;
        fromApp.SetGuID(Guid);
        fromApp.Load(s.App(), s.app);
        EXPECT_FALSE(fromApp.HasBezeichnung);
        TSyncFullTalk2017 toHost;
        toHost.Equalise(&fromApp, {});
        // Equalise carries over the knowledge that the title is unknown, not just the empty text.
        EXPECT_FALSE(toHost.HasBezeichnung);
        // A foreign title behind a false flag shows that Save goes by HasBezeichnung. If it
        // checked for a non-empty text instead, "fremd" would overwrite "Rohbau".
        toHost.Bezeichnung = QStringLiteral("fremd");
        toHost.Save(s.Host(), s.host);
        EXPECT_EQ(s.dbs.MainRows(QStringLiteral("SELECT [Bezeichnung] FROM [BesprechungsProtokoll]")),
            QStringList { QStringLiteral("Rohbau") });
    }

    // The second argument gives the 2021 table the columns Beginn and Ende, so the result depends
    // on the host year and not on whether the columns exist.
    TalkScope s({ 2021, false, 29 }, true);
    db::TDatabaseValues v;
    v.Add(QStringLiteral("TagebuchID"), static_cast<long long>(s.bookID));
    v.Add(QStringLiteral("UniqueID"), GuIDToString(Guid));
    v.AddDateTime(QStringLiteral("Beginn"), From);
    s.host.ids[vkTalk2017] = s.AddMain(v);
    TSyncFullTalk2017 record;
    record.SetGuID(Guid);
    record.Load(s.Host(), s.host);
    EXPECT_FALSE(record.HasVonBis);
    EXPECT_EQ(record.Von, 0);
    const QString span = QStringLiteral("SELECT [Beginn], [Ende] FROM [BesprechungsProtokoll]");
    const QStringList before = s.dbs.MainRows(span);
    // Here the flag is set by hand to the opposite of what Load found. Save still has to leave
    // both columns alone, so on a 2021 host the year outweighs the flag.
    record.HasVonBis = true;
    record.Von = To;
    record.Bis = To;
    record.Save(s.Host(), s.host);
    EXPECT_EQ(s.dbs.MainRows(span), before);
    // Ende was never filled and must still be NULL. The check also fails on an empty result, which
    // the comparison of two equal lists alone would let through.
    EXPECT_TRUE(before.value(0).endsWith(QStringLiteral("|<NULL>")));
}

// With FSaveOnlyName the app row gets, besides its head values, only the number and its two
// stamps.
TEST(VarnokTalk2017, SaveOnlyNameWritesTheNumberAndItsStamps)
{
    TalkScope s({ 2022, false, 29 });
    TSyncFullTalk2017 record;
    record.SetGuID(Guid);
    record.FMyEdit = Stamp;
    record.Nummer = QStringLiteral("BP-01");
    record.Ersteller = QStringLiteral("Kunz");
    record.Abgeschlossen = true;
    record.HasBezeichnung = true;
    record.Bezeichnung = QStringLiteral("Dach");
    // A full save comes first, so that the restricted save has an existing row whose other values
    // it can be seen to keep.
    record.Save(s.App(), s.app);
    const QString sql = QStringLiteral("SELECT nummer, myChangedNum, pcChangedNum, ersteller, "
                                       "closed, bezeichnung, vorhaben FROM talk2017");
    // The two number stamps were never set in the record, and the app stores them as the zero date
    // 1899-12-30 00:00:00 and not as NULL. The empty Vorhaben, by contrast, is stored as NULL.
    EXPECT_EQ(s.dbs.AppRows(sql),
        QStringList { QStringLiteral("BP-01|") + text(0) + QLatin1Char('|') + text(0)
            + QStringLiteral("|Kunz|1|Dach|<NULL>") });

    record.Nummer = QStringLiteral("BP-02");
    record.MyNumEdit = TNullableDateTime(Stamp);
    record.PcNumEdit = TNullableDateTime(Stamp);
    record.Ersteller = QStringLiteral("Maier");
    record.Abgeschlossen = false;
    record.Bezeichnung = QStringLiteral("Keller");
    record.Vorhaben = QStringLiteral("neu");
    // The switch belongs to the app context and not to the record, so it affects each save made
    // through that context until it is reset. In the expected row only BP-02 and the two stamps
    // are new; Maier, the open state, Keller and the new Vorhaben do not arrive.
    s.App().FSaveOnlyName = true;
    record.Save(s.App(), s.app);
    s.App().FSaveOnlyName = false;
    EXPECT_EQ(s.dbs.AppRows(sql),
        QStringList { QStringLiteral("BP-02|") + text(Stamp) + QLatin1Char('|') + text(Stamp)
            + QStringLiteral("|Kunz|1|Dach|<NULL>") });
}

// Minutes that the host's sort list holds take its number and sort on both sides; the item
// learns the host ID.
TEST(VarnokTalk2017, NumberAndSortComeFromTheSortList)
{
    TalkScope s({ 2022, false, 29 });
    // The list takes ownership of the item, and the returned pointer is only for watching and
    // changing it. It stays usable as long as the list in s keeps the item. The entry is matched
    // by its GUID, which is the one given to the record below.
    TSyncSortItem *item = s.Host().FTalkSortList->Add(std::make_unique<TSyncSortItem>(
        0, 0, 5, 3, 0, Guid, QStringLiteral("BP-03"), Stamp));
    TSyncFullTalk2017 record;
    record.SetGuID(Guid);
    record.Nummer = QStringLiteral("alt");
    // Number and sort are deliberately different from the list entry. Save corrects both in the
    // record itself and not only in the row, so callers see BP-03 and 5 afterwards.
    record.SetSort(1);
    record.Save(s.Host(), s.host);
    const qint64 id = s.host.ids.value(vkTalk2017);
    EXPECT_EQ(record.Nummer, QStringLiteral("BP-03"));
    EXPECT_EQ(record.Sort(), 5);
    EXPECT_EQ(s.dbs.MainRows(QStringLiteral("SELECT [ProtokollNummer] FROM [BesprechungsProtokoll]")),
        QStringList { QStringLiteral("BP-03") });
    // The save reports back to the list: the entry is marked as saved locally and carries the ID
    // of the new host row.
    EXPECT_TRUE(item->FWasSavedOnLocal);
    EXPECT_EQ(item->FLocal_ID, id);

    // On the app side through the global host context's list.
    item->FCurText = QStringLiteral("BP-04");
    // Changing the entry after the first save shows that the list is consulted again at each save
    // and that no earlier number is reused.
    item->FSort = 6;
    TSyncFullTalk2017 other;
    other.SetGuID(Guid);
    other.Nummer = QStringLiteral("alt");
    other.Save(s.App(), s.app);
    EXPECT_EQ(other.Nummer, QStringLiteral("BP-04"));
    EXPECT_EQ(other.Sort(), 6);
    EXPECT_EQ(s.dbs.AppRows(QStringLiteral("SELECT nummer FROM talk2017")),
        QStringList { QStringLiteral("BP-04") });

    // Minutes the list does not hold keep their own.
    TSyncFullTalk2017 free;
    // A fresh random GUID cannot match the one entry in the list, so nothing may replace BP-09.
    free.SetGuID(QUuid::createUuid());
    free.Nummer = QStringLiteral("BP-09");
    free.Save(s.Host(), s.host);
    EXPECT_EQ(free.Nummer, QStringLiteral("BP-09"));
}

// ---- 2017 items -----------------------------------------------------------------------------

class TalkItem2017 : public testing::TestWithParam<TalkSide>
{
protected:
    TalkScope s { GetParam() };
    // Creates empty minutes on both sides so that items have a parent. Saving fills s.host.ids and
    // s.app.ids, and an item save without that entry throws ERefsException with "TalkID". Tests
    // must call this before they store items; the result is the parent's host ID.
    qint64 minutes()
    {
        TSyncFullTalk2017 talk;
        talk.SetGuID(Guid);
        talk.Save(s.Host(), s.host);
        talk.Save(s.App(), s.app);
        return s.host.ids.value(vkTalk2017);
    }
    // Items are read through BookRows while the minutes are read through MainRows, because the two
    // tables lie in different host databases.
    QStringList hostItems()
    {
        return s.BookRows(QStringLiteral("SELECT [ProtokollID], [UniqueID], [Reihenfolge], "
                                         "[Nummer], [Frist], [BesprochenMit], [Inhalt], [Stand], "
                                         "[Erledigt] FROM [ProtokollBesprechungsDetails]"));
    }
};

// Host RTF reaches the app as plain text; the record keeps the copies for the stream and the
// host. Back from the app the host gets the app's plain texts.
TEST_P(TalkItem2017, HostToAppToHost)
{
    const qint64 talk = minutes();
    const QUuid guid = ItemGuid;
    db::TDatabaseValues v;
    v.Add(QStringLiteral("ProtokollID"), static_cast<long long>(talk));
    v.Add(QStringLiteral("UniqueID"), GuIDToString(guid));
    v.AddDateTime(QStringLiteral("LastChange"), Stamp);
    v.Add(QStringLiteral("Reihenfolge"), 4);
    v.Add(QStringLiteral("Nummer"), QStringLiteral("1.2"));
    v.Add(QStringLiteral("Frist"), QStringLiteral("KW 12"));
    v.AddBlobText(QStringLiteral("BesprochenMit"), QStringLiteral("Bauherr"), false);
    v.AddBlobText(QStringLiteral("Inhalt"), Rtf, false);
    v.AddBlobText(QStringLiteral("Stand"), QStringLiteral("offen"), false);
    v.Add(QStringLiteral("Erledigt"), true);
    s.host.ids[vkTalkItem2017] = s.AddBook(QStringLiteral("ProtokollBesprechungsDetails"), v);
    // Taken before any save, this holds the RTF content and position 4. The later comparison
    // therefore shows that the converted record restores the RTF and also that updating an
    // existing row does not renumber it.
    const QStringList original = hostItems();

    TSyncFullTalkItem2017 fromHost;
    fromHost.SetGuID(ItemGuid);
    fromHost.Load(s.Host(), s.host);
    // The flags are kept per field. Only Inhalt was stored as RTF, so only that field may have a
    // copy.
    EXPECT_FALSE(fromHost.HasBesprochenRtf);
    EXPECT_TRUE(fromHost.HasInhaltRtf);
    EXPECT_FALSE(fromHost.HasStandRtf);
    EXPECT_TRUE(fromHost.ContainsRtf());
    EXPECT_EQ(fromHost.GetDisplayText(), QStringLiteral("1.2"));
    TSyncFullTalkItem2017 toApp;
    toApp.Equalise(&fromHost, {});
    toApp.RemoveRtfIfNeeded(true);
    EXPECT_EQ(toApp.Inhalt.trimmed(), QStringLiteral("Alles erledigt"));
    EXPECT_EQ(toApp.InhaltRtf, Rtf);
    // ContainsRtf looks at the texts meant for display. It is false after the conversion although
    // InhaltRtf still holds the markup.
    EXPECT_FALSE(toApp.ContainsRtf());
    toApp.Save(s.App(), s.app);
    // The new app row gets sort 1 and not the host's 4, and its parent is the app's row for the
    // minutes, not the host ID.
    EXPECT_EQ(s.dbs.AppRows(QStringLiteral("SELECT guID, parentID, sort, nummer, frist, "
                                           "besprochen, trim(inhalt), stand, erledigt FROM "
                                           "talkdata2017")),
        QStringList { GuIDToText(guid) + QStringLiteral("|%1|1|1.2|KW 12|Bauherr|Alles "
                                                        "erledigt|offen|1")
                                             .arg(s.app.ids.value(vkTalk2017)) });

    // The converted record still puts the RTF on the host.
    toApp.Save(s.Host(), s.host);
    EXPECT_EQ(hostItems(), original);

    // From the app the copies are gone: the host gets the app's texts.
    const qint64 row = s.app.ids.value(vkTalkItem2017);
    // Only stand is edited, so the content the host receives next is the app's unchanged plain
    // text. With no RTF copy in the loaded record, the markup in Inhalt is replaced for good.
    s.dbs.AppEdit(QStringLiteral("talkdata2017"), row, QStringLiteral("stand"), QStringLiteral("zu"));
    TSyncFullTalkItem2017 fromApp;
    fromApp.SetGuID(ItemGuid);
    fromApp.Load(s.App(), s.app);
    EXPECT_FALSE(fromApp.HasInhaltRtf);
    fromApp.Save(s.Host(), s.host);
    EXPECT_EQ(s.BookRows(QStringLiteral("SELECT trim([Inhalt]), [Stand], [Erledigt] FROM "
                                        "[ProtokollBesprechungsDetails]")),
        QStringList { QStringLiteral("Alles erledigt|zu|1") });
}

TEST_P(TalkItem2017, AppToHostToApp)
{
    // Called for the parent IDs it leaves in both ID tables; the returned host ID is not needed
    // here.
    minutes();
    db::TDatabaseValues v;
    v.Add(QStringLiteral("guID"), GuIDToText(ItemGuid));
    v.Add(QStringLiteral("parentID"), static_cast<long long>(s.app.ids.value(vkTalk2017)));
    v.Add(QStringLiteral("sort"), 7);
    v.AddDateTime(QStringLiteral("myChanged"), Stamp);
    v.AddDateTime(QStringLiteral("pcChanged"), Stamp);
    v.Add(QStringLiteral("nummer"), QStringLiteral("3"));
    v.Add(QStringLiteral("frist"), QStringLiteral("sofort"));
    v.Add(QStringLiteral("besprochen"), QStringLiteral("Firma Bau"));
    v.Add(QStringLiteral("inhalt"), QStringLiteral("Gerüst prüfen"));
    v.Add(QStringLiteral("stand"), QString());
    v.Add(QStringLiteral("erledigt"), 0);
    s.app.ids[vkTalkItem2017] = s.AddApp(QStringLiteral("talkdata2017"), v);
    const QString content = QStringLiteral("SELECT guID, parentID, sort, myChanged, pcChanged, "
                                           "nummer, frist, besprochen, inhalt, stand, erledigt "
                                           "FROM talkdata2017");
    const QStringList before = s.dbs.AppRows(content);
    TSyncFullTalkItem2017 fromApp;
    fromApp.SetGuID(ItemGuid);
    fromApp.Load(s.App(), s.app);
    fromApp.Save(s.Host(), s.host);
    // The new host item is numbered 1 despite sort 7 in the app. The empty Stand has to arrive as
    // empty text: nothing stands between the two bars, where a NULL would read <NULL>.
    EXPECT_EQ(hostItems(),
        QStringList { QStringLiteral("%1|").arg(s.host.ids.value(vkTalk2017)) + GuIDToString(ItemGuid)
            + QStringLiteral("|1|3|sofort|Firma Bau|Gerüst prüfen||0") });
    TSyncFullTalkItem2017 fromHost;
    fromHost.SetGuID(ItemGuid);
    fromHost.Load(s.Host(), s.host);
    fromHost.OtherID = fromApp.OtherID;
    // The host row stands at position 1, so the app's own 7 is set again before the whole row,
    // stamps included, is compared with its first state.
    fromHost.SetSort(7);
    fromHost.Save(s.App(), s.app);
    EXPECT_EQ(s.dbs.AppRows(content), before);
}

// None of the item columns tested here depends on host year or app version, so three pairs spread
// over the range are enough and the fixture needs no version checks.
INSTANTIATE_TEST_SUITE_P(Sides, TalkItem2017,
    testing::Values(TalkSide { 2017, false, 17 }, TalkSide { 2019, false, 23 },
        TalkSide { 2022, false, 29 }),
    [](const testing::TestParamInfo<TalkSide> &Info) { return TalkSideName(Info.param); });

// Converted for an app that cannot show RTF, minutes and items keep their RTF copies; the
// copies travel through the record stream and reach the host again.
TEST(VarnokTalk2017, RtfCopiesSurviveThePlainConversionAndTheStream)
{
    TalkScope s({ 2022, false, 29 });
    TSyncFullTalk2017 talk;
    talk.SetGuID(Guid);
    // For the minutes the flag and the copy are filled by hand. The item below gets only RTF in
    // its texts, and its flags have to come from loading the saved row. The minutes are saved
    // first because the item needs their host ID.
    talk.HasAbschlussRtf = true;
    talk.AbschlussRtf = Rtf;
    talk.Abschluss = Rtf;
    talk.Save(s.Host(), s.host);
    TSyncFullTalkItem2017 item;
    item.SetGuID(ItemGuid);
    item.Besprochen = Rtf;
    item.Inhalt = QStringLiteral("plain");
    item.Stand = Rtf;
    item.Save(s.Host(), s.host);

    TSyncFullTalk2017 talkLoaded;
    talkLoaded.SetGuID(Guid);
    talkLoaded.Load(s.Host(), s.host);
    TSyncFullTalkItem2017 itemLoaded;
    itemLoaded.SetGuID(ItemGuid);
    itemLoaded.Load(s.Host(), s.host);
    // The casts give the list one element type, so both records run through the same base class
    // interface.
    for (TSyncFullDataVK *record : { static_cast<TSyncFullDataVK *>(&talkLoaded),
             static_cast<TSyncFullDataVK *>(&itemLoaded) }) {
        record->RemoveRtfIfNeeded(true);
        EXPECT_FALSE(record->ContainsRtf());
    }
    EXPECT_EQ(itemLoaded.Besprochen.trimmed(), QStringLiteral("Alles erledigt"));
    // A field that was plain already stays as it is and gets no copy. Otherwise a later host save
    // would take a needless copy for the original.
    EXPECT_EQ(itemLoaded.Inhalt, QStringLiteral("plain"));
    EXPECT_FALSE(itemLoaded.HasInhaltRtf);

    platform::rtl::TMemoryStream talkStream;
    talkLoaded.Write(nullptr, talkStream, 2015.0f);
    platform::rtl::TMemoryStream itemStream;
    itemLoaded.Write(nullptr, itemStream, 2015.0f);
    // Writing leaves each stream positioned behind its data. Without going back to 0 the reads
    // would start at the end.
    talkStream.SetPosition(0);
    itemStream.SetPosition(0);
    // Reading goes into new records, so texts, copies and flags can have come only from the
    // stream.
    TSyncFullTalk2017 talkRead;
    talkRead.Read(nullptr, talkStream);
    TSyncFullTalkItem2017 itemRead;
    itemRead.Read(nullptr, itemStream);
    EXPECT_EQ(talkRead.Abschluss.trimmed(), QStringLiteral("Alles erledigt"));
    EXPECT_EQ(talkRead.AbschlussRtf, Rtf);
    EXPECT_TRUE(itemRead.HasBesprochenRtf && itemRead.HasStandRtf && !itemRead.HasInhaltRtf);

    // The host rows get the RTF again; the app gets the plain texts.
    s.Host().Data()->ExecSQL(QStringLiteral("UPDATE [ProtokollBesprechungsDetails] SET "
                                            "[BesprochenMit]=NULL, [Stand]=NULL"));
    s.dbs.Main().ExecSQL(
        QStringLiteral("UPDATE [BesprechungsProtokoll] SET [AbschliessendeNotitz]=NULL"));
    talkRead.Save(s.Host(), s.host);
    itemRead.Save(s.Host(), s.host);
    EXPECT_EQ(s.dbs.MainRows(QStringLiteral("SELECT [AbschliessendeNotitz] FROM "
                                            "[BesprechungsProtokoll]")),
        QStringList { Rtf });
    EXPECT_EQ(s.BookRows(QStringLiteral("SELECT [BesprochenMit], [Inhalt], [Stand] FROM "
                                        "[ProtokollBesprechungsDetails]")),
        QStringList { Rtf + QStringLiteral("|plain|") + Rtf });
    // These minutes have no app row yet, so they must be saved before the item, whose save looks
    // up their app ID. The same records that gave the host RTF give the app the plain texts.
    talkRead.Save(s.App(), s.app);
    itemRead.Save(s.App(), s.app);
    EXPECT_EQ(s.dbs.AppRows(QStringLiteral("SELECT trim(notizen) FROM talk2017")),
        QStringList { QStringLiteral("Alles erledigt") });
    EXPECT_EQ(s.dbs.AppRows(QStringLiteral("SELECT trim(besprochen), inhalt FROM talkdata2017")),
        QStringList { QStringLiteral("Alles erledigt|plain") });
}

// ---- 2014 minutes and items -----------------------------------------------------------------

class Talk2014 : public testing::TestWithParam<TalkSide>
{
protected:
    TalkScope s { GetParam() };
    const int year = GetParam().year;
    const int app = GetParam().app;
    // The state text of an item exists from host 2016 and from app 12 on. The two limits are
    // independent, so either side may know the state without the other.
    const bool hostState = year >= 2016;
    const bool appState = app >= 12;
};

TEST_P(Talk2014, HostToAppToHost)
{
    db::TDatabaseValues m;
    m.Add(QStringLiteral("TagebuchID"), static_cast<long long>(s.bookID));
    m.Add(QStringLiteral("UniqueID"), GuIDToString(Guid));
    m.AddDateTime(QStringLiteral("LastChange"), Stamp);
    m.Add(QStringLiteral("Reihenfolge"), 2);
    m.Add(QStringLiteral("ProtokollNummer"), 12);
    m.AddDateTime(QStringLiteral("Datum"), Day);
    m.AddBlobText(QStringLiteral("Bauvorhaben"), QStringLiteral("Halle"), false);
    m.Add(QStringLiteral("AnwesendBauleitung"), QStringLiteral("Maier"));
    m.Add(QStringLiteral("AnwesendBauherr"), QStringLiteral("Kunz"));
    m.Add(QStringLiteral("AnwesendFirmen"), QStringLiteral("Bau GmbH"));
    m.AddBlobText(QStringLiteral("WeitereAnwesende"), QStringLiteral("Statiker"), false);
    m.AddBlobText(QStringLiteral("AbschliessendeNotitz"), QStringLiteral("Ende 12 Uhr"), false);
    m.AddBlobText(QStringLiteral("Verteiler"), QStringLiteral("alle"), false);
    // Bemerkung on the host corresponds to name in the app. The item has similar pairs:
    // BesprochenMit goes to firma and Frist to datum.
    m.Add(QStringLiteral("Bemerkung"), QStringLiteral("Baubesprechung"));
    const qint64 id = s.AddMain(m);
    s.host.ids[vkTalk2014] = id;
    const QString minutesSql = QStringLiteral(
        "SELECT [UniqueID], [TagebuchID], [Reihenfolge], [ProtokollNummer], [Datum], "
        "[Bauvorhaben], [AnwesendBauleitung], [AnwesendBauherr], [AnwesendFirmen], "
        "[WeitereAnwesende], [AbschliessendeNotitz], [Verteiler], [Bemerkung] FROM "
        "[BesprechungsProtokoll]");
    const QStringList minutesBefore = s.dbs.MainRows(minutesSql);

    db::TDatabaseValues i;
    i.Add(QStringLiteral("ProtokollID"), static_cast<long long>(id));
    i.Add(QStringLiteral("UniqueID"), GuIDToString(ItemGuid));
    i.AddDateTime(QStringLiteral("LastChange"), Stamp);
    i.Add(QStringLiteral("Reihenfolge"), 1);
    i.AddBlobText(QStringLiteral("BesprochenMit"), QStringLiteral("Bau GmbH"), false);
    i.AddBlobText(QStringLiteral("Inhalt"), QStringLiteral("Bewehrung abnehmen"), false);
    i.Add(QStringLiteral("Frist"), QStringLiteral("Freitag"));
    i.Add(QStringLiteral("Nummer"), QStringLiteral("1"));
    i.Add(QStringLiteral("Erledigt"), true);
    if (hostState)
        i.AddBlobText(QStringLiteral("Stand"), QStringLiteral("in Arbeit"), false);
    // Items of this generation are stored under their own key and look for their parent under
    // vkTalk2014, not vkTalk2017.
    s.host.ids[vkTalkItem] = s.AddBook(QStringLiteral("BesprechungsProtokollDaten"), i);
    const QString itemSql = QStringLiteral("SELECT [ProtokollID], [UniqueID], [Reihenfolge], "
                                           "[BesprochenMit], [Inhalt], [Frist], [Nummer], "
                                           "[Erledigt]%1 FROM [BesprechungsProtokollDaten]")
                                .arg(hostState ? QStringLiteral(", [Stand]") : QString());
    const QStringList itemBefore = s.BookRows(itemSql);

    TSyncFullTalk2014 talk;
    talk.SetGuID(Guid);
    talk.Load(s.Host(), s.host);
    EXPECT_EQ(talk.GetDisplayText(), QStringLiteral("12"));
    EXPECT_EQ(talk.Datum.GetValue(), Day);
    talk.Save(s.App(), s.app);
    // As a new row, the app's minutes get sort 1, although the host row stands at 2.
    EXPECT_EQ(s.dbs.AppRows(QStringLiteral("SELECT guID, parentID, sort, nummer, name, datum, "
                                           "vorhaben, bauleiter, bauherr, firmen, wanwesende, "
                                           "notizen, verteiler FROM protokolle")),
        QStringList { GuIDToText(Guid) + QStringLiteral("|%1|1|12|Baubesprechung|").arg(s.appBook)
            + text(Day) + QStringLiteral("|Halle|Maier|Kunz|Bau GmbH|Statiker|Ende 12 Uhr|alle") });
    TSyncFullTalkItem item;
    item.SetGuID(ItemGuid);
    item.Load(s.Host(), s.host);
    EXPECT_EQ(item.HasStand, hostState);
    item.Save(s.App(), s.app);
    // If the app has the column but the host is older than 2016, the state stays NULL, so
    // "unknown" is not turned into an empty text.
    EXPECT_EQ(s.dbs.AppRows(QStringLiteral("SELECT parentID, nummer, datum, firma, inhalt, "
                                           "erledigt%1 FROM protokolldetails")
                                .arg(appState ? QStringLiteral(", status") : QString())),
        QStringList { QStringLiteral("%1|1|Freitag|Bau GmbH|Bewehrung abnehmen|1")
                              .arg(s.app.ids.value(vkTalk2014))
            + (appState ? (hostState ? QStringLiteral("|in Arbeit") : QStringLiteral("|<NULL>"))
                        : QString()) });

    // Back unchanged, the host rows stay as they were (the stamps included).
    TSyncFullTalk2014 talkBack;
    talkBack.SetGuID(Guid);
    talkBack.Load(s.App(), s.app);
    talkBack.Save(s.Host(), s.host);
    // The compared columns include Reihenfolge, so the app's sort of 1 must not replace the host's
    // 2 when the existing row is updated.
    EXPECT_EQ(s.dbs.MainRows(minutesSql), minutesBefore);
    TSyncFullTalkItem itemBack;
    itemBack.SetGuID(ItemGuid);
    itemBack.Load(s.App(), s.app);
    // HasStand tells whether the side loaded from keeps the state, not whether a text is there.
    // With host 2015 and app 12 the column is NULL, yet the flag is true. With host 2016 and app
    // 11 it is false, and the save leaves "in Arbeit" in place.
    EXPECT_EQ(itemBack.HasStand, appState);
    itemBack.Save(s.Host(), s.host);
    EXPECT_EQ(s.BookRows(itemSql), itemBefore) << "an app without the state leaves the host's";
}

TEST_P(Talk2014, AppToHostToApp)
{
    db::TDatabaseValues m;
    m.Add(QStringLiteral("guID"), GuIDToText(Guid));
    m.Add(QStringLiteral("parentID"), static_cast<long long>(s.appBook));
    m.Add(QStringLiteral("sort"), 1);
    m.AddDateTime(QStringLiteral("myChanged"), Stamp);
    m.AddDateTime(QStringLiteral("pcChanged"), Stamp);
    m.Add(QStringLiteral("nummer"), 3);
    m.Add(QStringLiteral("name"), QStringLiteral("Jour fixe"));
    m.AddDateTime(QStringLiteral("datum"), Day);
    // Each column receives its own name as part of the value, for example "Text wanwesende", so
    // two swapped columns would show up in the comparison.
    for (const char *c : { "vorhaben", "bauleiter", "bauherr", "firmen", "wanwesende", "notizen",
             "verteiler" })
        m.Add(QLatin1String(c), QStringLiteral("Text ") + QLatin1String(c));
    s.app.ids[vkTalk2014] = s.AddApp(QStringLiteral("protokolle"), m);
    db::TDatabaseValues i;
    i.Add(QStringLiteral("guID"), GuIDToText(ItemGuid));
    i.Add(QStringLiteral("parentID"), static_cast<long long>(s.app.ids.value(vkTalk2014)));
    i.Add(QStringLiteral("sort"), 1);
    i.AddDateTime(QStringLiteral("myChanged"), Stamp);
    i.AddDateTime(QStringLiteral("pcChanged"), Stamp);
    i.Add(QStringLiteral("nummer"), QStringLiteral("2"));
    i.Add(QStringLiteral("datum"), QStringLiteral("bald"));
    i.Add(QStringLiteral("firma"), QStringLiteral("Maler"));
    i.Add(QStringLiteral("inhalt"), QStringLiteral("Anstrich"));
    i.Add(QStringLiteral("erledigt"), 0);
    if (appState)
        i.Add(QStringLiteral("status"), QStringLiteral("geplant"));
    s.app.ids[vkTalkItem] = s.AddApp(QStringLiteral("protokolldetails"), i);
    // Selecting all columns makes the final comparison cover row IDs, sort and stamps too, without
    // a list for each app version.
    const QString minutesSql = QStringLiteral("SELECT * FROM protokolle");
    const QString itemSql = QStringLiteral("SELECT * FROM protokolldetails");
    const QStringList minutesBefore = s.dbs.AppRows(minutesSql);
    const QStringList itemBefore = s.dbs.AppRows(itemSql);

    TSyncFullTalk2014 talk;
    talk.SetGuID(Guid);
    talk.Load(s.App(), s.app);
    // The minutes go to the host before the item, because the item save needs the host ID that
    // this save enters in s.host.ids.
    talk.Save(s.Host(), s.host);
    TSyncFullTalkItem item;
    item.SetGuID(ItemGuid);
    item.Load(s.App(), s.app);
    item.Save(s.Host(), s.host);
    EXPECT_EQ(s.dbs.MainRows(QStringLiteral("SELECT [ProtokollNummer], [Bemerkung], "
                                            "[WeitereAnwesende] FROM [BesprechungsProtokoll]")),
        QStringList { QStringLiteral("3|Jour fixe|Text wanwesende") });
    // With host 2016 and app 11 the Stand column exists but nothing is known for it, so the new
    // row shows NULL.
    EXPECT_EQ(s.BookRows(QStringLiteral("SELECT [Nummer], [Frist], [BesprochenMit], [Inhalt]%1 "
                                        "FROM [BesprechungsProtokollDaten]")
                             .arg(hostState ? QStringLiteral(", [Stand]") : QString())),
        QStringList { QStringLiteral("2|bald|Maler|Anstrich")
            + (hostState ? (appState ? QStringLiteral("|geplant") : QStringLiteral("|<NULL>"))
                         : QString()) });

    TSyncFullTalk2014 talkBack;
    talkBack.SetGuID(Guid);
    talkBack.Load(s.Host(), s.host);
    // Each host record takes the link from the record first loaded from the app, so that the save
    // goes to the app row it started from.
    talkBack.OtherID = talk.OtherID;
    talkBack.Save(s.App(), s.app);
    TSyncFullTalkItem itemBack;
    itemBack.SetGuID(ItemGuid);
    itemBack.Load(s.Host(), s.host);
    itemBack.OtherID = item.OtherID;
    itemBack.Save(s.App(), s.app);
    EXPECT_EQ(s.dbs.AppRows(minutesSql), minutesBefore);
    // Only host 2015 with app 12 takes the second branch, where the app keeps a state the host
    // cannot store. There the test checks that "geplant" is still in the row after the record
    // without a state was saved.
    if (hostState || !appState)
        EXPECT_EQ(s.dbs.AppRows(itemSql), itemBefore);
    else
        EXPECT_EQ(s.dbs.AppRows(QStringLiteral("SELECT status FROM protokolldetails")),
            QStringList { QStringLiteral("geplant") })
            << "a host without the state leaves the app's";
}

// The four pairs cover each combination of the state text: neither side with 2014 and app 5, only
// the app with 2015 and 12, only the host with 2016 and 11, and both with 2016 and 16.
INSTANTIATE_TEST_SUITE_P(Sides, Talk2014,
    testing::Values(TalkSide { 2014, false, 5 }, TalkSide { 2015, false, 12 },
        TalkSide { 2016, false, 11 }, TalkSide { 2016, false, 16 }),
    [](const testing::TestParamInfo<TalkSide> &Info) { return TalkSideName(Info.param); });

// 2014 minutes load from a 2017 host but are not written there.
TEST(VarnokTalk2014, ReadFromLaterHostsButNotWritten)
{
    TalkScope s({ 2017, false, 17 });
    db::TDatabaseValues m;
    m.Add(QStringLiteral("TagebuchID"), static_cast<long long>(s.bookID));
    m.Add(QStringLiteral("UniqueID"), GuIDToString(Guid));
    m.Add(QStringLiteral("ProtokollNummer"), QStringLiteral("4"));
    m.Add(QStringLiteral("Bemerkung"), QStringLiteral("alt"));
    s.host.ids[vkTalk2014] = s.AddMain(m);
    TSyncFullTalk2014 talk;
    talk.SetGuID(Guid);
    talk.Load(s.Host(), s.host);
    EXPECT_EQ(talk.Nummer, 4);
    EXPECT_EQ(talk.Name, QStringLiteral("alt"));
    talk.Name = QStringLiteral("neu");
    // The exception is caught by hand because its message is checked too. Reaching the line after
    // Save counts as a failure, and the query below makes sure that the refused save changed
    // nothing.
    try {
        talk.Save(s.Host(), s.host);
        ADD_FAILURE() << "saved on a 2017 host";
    } catch (const EYearException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Jahres-Version darf maximal 2016 sein!"));
    }
    EXPECT_EQ(s.dbs.MainRows(QStringLiteral("SELECT [Bemerkung] FROM [BesprechungsProtokoll]")),
        QStringList { QStringLiteral("alt") });
}

// ---- failures -------------------------------------------------------------------------------

TEST(VarnokTalk, FailuresNameWhatIsMissing)
{
    using Step = std::function<void(TalkScope &)>;
    struct Case
    {
        const char *name;
        TalkSide side;
        Step step;
        // Names the expected exception class: "year" for EYearException, "app" for
        // EMinAppVersionException, "refs" for ERefsException and "load" for ELoadException.
        const char *kind;
        // Compared in full for "year" and "refs" and only as a beginning for "load". The "app"
        // cases leave it null, and their handler must not read it.
        const char *message;
    };
    const Case cases[] = {
        { "2017 minutes on a 2016 host", { 2016, false, 17 },
            [](TalkScope &s) {
                TSyncFullTalk2017 r;
                r.Save(s.Host(), s.host);
            },
            "year", "Jahres-Version darf minimal 2017 sein!" },
        { "2017 minutes loaded from a 2016 host", { 2016, false, 17 },
            [](TalkScope &s) {
                TSyncFullTalk2017 r;
                r.SetGuID(Guid);
                // No row ID has been entered either, yet the year is what must be reported. Load
                // therefore checks the host year before it looks up the row.
                r.Load(s.Host(), s.host);
            },
            "year", "Jahres-Version darf minimal 2017 sein!" },
        { "2017 item on a 2016 host", { 2016, false, 17 },
            [](TalkScope &s) {
                TSyncFullTalkItem2017 r;
                // The parent minutes are absent as well, so this case also fixes the order in
                // Save: the year check comes before the search for "TalkID".
                r.Save(s.Host(), s.host);
            },
            "year", "Jahres-Version darf minimal 2017 sein!" },
        { "2014 item on a 2017 host", { 2017, false, 17 },
            [](TalkScope &s) {
                TSyncFullTalkItem r;
                // A parent ID is entered so that the host year is the only thing left to fail.
                s.host.ids[vkTalk2014] = 1;
                r.Save(s.Host(), s.host);
            },
            "year", "Jahres-Version darf maximal 2016 sein!" },
        { "2017 minutes in app 16", { 2017, false, 16 },
            [](TalkScope &s) {
                TSyncFullTalk2017 r;
                r.Save(s.App(), s.app);
            },
            "app", nullptr },
        { "2017 item loaded from app 16", { 2017, false, 16 },
            [](TalkScope &s) {
                TSyncFullTalkItem2017 r;
                s.app.ids[vkTalkItem2017] = 1;
                r.SetGuID(ItemGuid);
                r.Load(s.App(), s.app);
            },
            "app", nullptr },
        { "2017 minutes without a book", { 2022, false, 29 },
            [](TalkScope &s) {
                TSyncFullTalk2017 r;
                // TalkScope prepares the book's ID, and clearing the table takes it away again.
                // The host version is fine here, so the lookup of the parent book is what fails.
                s.host.ids.clear();
                r.Save(s.Host(), s.host);
            },
            "refs", "BookID" },
        { "2014 minutes on a book of form 411", { 2016, false, 16 },
            [](TalkScope &s) {
                TSyncFullTalk2014 r;
                s.app.ids.clear();
                // A book is present, but under the key of another book type. Minutes of 2014 do
                // not accept it as their parent and report the same "BookID" as with no book at
                // all.
                s.app.ids[vkBookVHB411] = s.appBook;
                r.Save(s.App(), s.app);
            },
            "refs", "BookID" },
        { "2017 item without minutes", { 2022, false, 29 },
            [](TalkScope &s) {
                TSyncFullTalkItem2017 r;
                r.Save(s.App(), s.app);
            },
            "refs", "TalkID" },
        { "2014 item without minutes", { 2016, false, 16 },
            [](TalkScope &s) {
                TSyncFullTalkItem r;
                r.Save(s.Host(), s.host);
            },
            "refs", "TalkID" },
        { "2017 minutes without a row", { 2022, false, 29 },
            [](TalkScope &s) {
                TSyncFullTalk2017 r;
                r.SetGuID(Guid);
                r.Load(s.Host(), s.host);
            },
            "refs", "ID" },
        { "2014 item without an app row", { 2016, false, 16 },
            [](TalkScope &s) {
                TSyncFullTalkItem r;
                r.SetGuID(ItemGuid);
                r.Load(s.App(), s.app);
            },
            "refs", "ID" },
        { "2017 minutes whose host row is gone", { 2022, false, 29 },
            [](TalkScope &s) {
                TSyncFullTalk2017 r;
                // The ID table has an entry, so the reference check passes, but no row 99 exists.
                // This separates an unknown reference, reported as "ID", from a row that has
                // vanished, which surfaces as a load error.
                s.host.ids[vkTalk2017] = 99;
                r.SetGuID(Guid);
                r.Load(s.Host(), s.host);
            },
            "load", "No result on: " },
        { "2014 minutes whose app row is gone", { 2016, false, 16 },
            [](TalkScope &s) {
                TSyncFullTalk2014 r;
                s.app.ids[vkTalk2014] = 99;
                r.SetGuID(Guid);
                r.Load(s.App(), s.app);
            },
            "load", "No result on: " },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Steps clear and fake entries in the ID tables, so each case works on a scope of its own.
        TalkScope s(c.side);
        // Comparing the kind in each handler reports a wrong class by name. An exception of a type
        // not listed here leaves the loop and fails the test, and the remaining cases then do not
        // run.
        try {
            c.step(s);
            ADD_FAILURE() << "no failure";
        } catch (const EMinAppVersionException &) {
            EXPECT_STREQ(c.kind, "app");
        } catch (const EYearException &e) {
            EXPECT_STREQ(c.kind, "year");
            EXPECT_EQ(e.Message(), QLatin1String(c.message));
        } catch (const ERefsException &e) {
            EXPECT_STREQ(c.kind, "refs");
            EXPECT_EQ(e.Message(), QLatin1String(c.message));
        } catch (const ELoadException &e) {
            EXPECT_STREQ(c.kind, "load");
            EXPECT_TRUE(e.Message().startsWith(QLatin1String(c.message))) << e.Message().toStdString();
        }
    }

    // A record of another class is refused.
    TSyncFullTalk2017 minutes;
    TSyncFullTalk2014 old;
    TSyncFullTalkItem2017 item;
    // The argument is accepted at compile time for each record class, so the mismatch shows only
    // at run time. Minutes of 2014 and 2017 count as different types, just as items and minutes
    // do.
    EXPECT_THROW(minutes.Equalise(&old, {}), ETypeException);
    EXPECT_THROW(item.Equalise(&minutes, {}), ETypeException);
    EXPECT_THROW(old.Equalise(&item, {}), ETypeException);
}

} // namespace
