// Further project participants of a report: host and app rows, the contact flag of a host
// row, sort values of new rows, parents of updated rows, and the record stream.
#include "VarnokTestDatabases.h"
#include "VarnokTestStream.h"

#include "platform/rtl/Streams.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullKontakt.h"
#include "sync/diary/SyncFullRepoBtlg.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// Puts a row straight into the host table under book 1, bypassing the record classes, and returns
// the new row's ID for the references. Sort lands in [Reihenfolge], which later saves under the
// same report count on from.
qint64 addHostParticipant(VarnokTestDatabases &Dbs, qint64 Repo, int Sort, const QString &Role,
    const QString &Name)
{
    db::TDatabaseValues v;
    v.Add(QStringLiteral("UniqueID"), GuIDToString(NewGuID()));
    v.AddDateTime(QStringLiteral("LastChange"), dateTime(2022, 5, 1, 9, 0, 0));
    v.Add(QStringLiteral("Reihenfolge"), Sort);
    v.Add(QStringLiteral("Funktion"), Role);
    v.Add(QStringLiteral("Name"), Name);
    v.Add(QStringLiteral("TagebuchID"), 1);
    v.Add(QStringLiteral("BerichtID"), Repo);
    return Dbs.BookData().Insert(QStringLiteral("WeitereProjektBeteiligte"), v, true);
}

TEST(VarnokRepoBtlg, HostRowsGiveTheContactFlagAndTravelBothWays)
{
    RegisterVarnokDataInfos();
    YearScope year(2022);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    dbs.CreateApp(29);
    // The contact flag follows from the name column alone: an empty name gives no contact, while a
    // single blank counts as one, so the name is not trimmed before the test.
    const struct
    {
        const char *name;
        bool contact;
    } cases[] = { { "", false }, { " ", true }, { "Statiker Meier", true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = addHostParticipant(
            dbs, 5, 1, QStringLiteral("Statik"), QString::fromUtf8(c.name));
        TestReferences refs;
        refs.ids = { { vkRepoBtlg, id }, { vkRepo, 5 }, { vkBook, 1 } };
        TSyncFullRepoBtlg p;
        p.SetGuID(NewGuID());
        p.Load(dbs.HostContext(), refs);
        EXPECT_EQ(p.HasKontakt, c.contact);
        EXPECT_EQ(p.GetDisplayText(), QStringLiteral("Statik"));
    }

    // Host -> app -> host.
    const qint64 id = addHostParticipant(dbs, 5, 3, QStringLiteral("Prüfer"), QStringLiteral("Max"));
    TestReferences hostRefs;
    hostRefs.ids = { { vkRepoBtlg, id }, { vkRepo, 5 }, { vkBook, 1 } };
    TSyncFullRepoBtlg fromHost;
    fromHost.SetGuID(NewGuID());
    fromHost.Load(dbs.HostContext(), hostRefs);
    TestReferences appRefs;
    // Report 7 exists as a number in the references alone; no berichte row is added for it here,
    // and parentID simply takes the value.
    appRefs.ids = { { vkRepo, 7 }, { vkBook, dbs.AddAppBook() } };
    for (int i = 0; i < 2; ++i) {
        TSyncFullRepoBtlg toApp;
        toApp.Equalise(&fromHost, TSyncItmChanges::All());
        toApp.SetGuID(NewGuID());
        // A row ID left from the first pass would name an existing row. With it gone, both passes
        // insert, which gives the sorts 1 and 2 expected below.
        appRefs.ids.remove(vkRepoBtlg);
        toApp.Save(dbs.AppContext(), appRefs);
    }
    // New rows sort one above the largest under the report.
    EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT als, kontakt_name, parentID, sort FROM "
                                         "projektbeteiligte ORDER BY rowid")),
        QStringList({ QStringLiteral("Prüfer|Max|7|1"), QStringLiteral("Prüfer|Max|7|2") }));
    TSyncFullRepoBtlg fromApp;
    // The app rows were saved under fresh GUIDs, so this GUID matches neither of them; the load
    // depends on the references instead.
    fromApp.SetGuID(fromHost.GuID());
    fromApp.Load(dbs.AppContext(), appRefs);
    EXPECT_EQ(fromApp.Als, QStringLiteral("Prüfer"));
    EXPECT_EQ(fromApp.Kontakt_Name, QStringLiteral("Max"));

    TestReferences newHost;
    newHost.ids = { { vkRepo, 5 }, { vkBook, 1 } };
    TSyncFullRepoBtlg toHost;
    toHost.Equalise(&fromApp, TSyncItmChanges::All());
    // Without a vkRepoBtlg reference the save inserts. Report 5 already holds rows with
    // [Reihenfolge] 1 and 3, so the new one gets 3 + 1 = 4. LocalID then names that row for the
    // queries below.
    toHost.Save(dbs.HostContext(), newHost);
    EXPECT_EQ(dbs.HostRows(QStringLiteral("SELECT [Funktion], [Name], [Reihenfolge], "
                                          "[BerichtID] FROM [WeitereProjektBeteiligte] WHERE "
                                          "[ID]=:p1"),
                  { qint64(toHost.LocalID) }),
        QStringList({ QStringLiteral("Prüfer|Max|4|5") }));

    // An update writes the parents only when the context applies them always.
    for (bool always : { false, true }) {
        // Moving the row to report 99 makes the outcomes distinguishable: a save that leaves the
        // parents alone keeps 99, one that applies them restores the 5 from newHost.
        dbs.BookData().ExecSQL(
            QStringLiteral("UPDATE [WeitereProjektBeteiligte] SET [BerichtID]=99 WHERE [ID]=:p1"),
            { qint64(toHost.LocalID) });
        dbs.HostContext().FAlwaysApplyParent = always;
        toHost.Save(dbs.HostContext(), newHost);
        EXPECT_EQ(dbs.HostRows(QStringLiteral("SELECT [BerichtID] FROM "
                                              "[WeitereProjektBeteiligte] WHERE [ID]=:p1"),
                      { qint64(toHost.LocalID) }),
            QStringList({ always ? QStringLiteral("5") : QStringLiteral("99") }));
    }
    // The last pass left the flag on in the shared context. With it off again, the next check
    // shows that even an update of a known row refuses missing parent references.
    dbs.HostContext().FAlwaysApplyParent = false;
    TestReferences none;
    EXPECT_THROW(toHost.Save(dbs.HostContext(), none), ERefsException);
    TSyncFullKontakt other;
    // The type of the source is checked even when the set of changes is empty.
    EXPECT_THROW(toHost.Equalise(&other, {}), ETypeException);
}

TEST(VarnokRepoBtlg, StreamBlocks)
{
    RegisterVarnokDataInfos();
    TSyncFullRepoBtlg p;
    p.SetGuID(NewGuID());
    p.FMyEdit = dateTime(2022, 5, 1, 9, 0, 0);
    p.Als = QStringLiteral("Statik");
    p.Kontakt_Name = QStringLiteral("Meier");
    p.HasKontakt = true;
    platform::rtl::TMemoryStream stream;
    p.Write(nullptr, stream, 2015.0f);
    QList<std::int32_t> tags;
    for (const Block &b : decode(stream.Data())) {
        tags << b.tag;
        // The payload must be exactly one encoded string, the role, with nothing before or after
        // it.
        if (b.tag == 630000) {
            EXPECT_EQ(b.payload, Bytes().str(QStringLiteral("Statik")).b);
        }
    }
    // The tags are compared in stream order, which is not numeric: 630000 precedes 620000, and
    // 610000 closes the record.
    EXPECT_EQ(tags, QList<std::int32_t>({ 600000, 601000, 630000, 620000, 610000 }));
    platform::rtl::TMemoryStream in(stream.Data());
    TSyncFullRepoBtlg back;
    back.Read(nullptr, in);
    EXPECT_EQ(back.GuID(), p.GuID());
    EXPECT_EQ(back.Als, QStringLiteral("Statik"));
    EXPECT_EQ(back.Kontakt_Name, QStringLiteral("Meier"));
    EXPECT_EQ(back.FMyEdit, p.FMyEdit);
}

} // namespace
