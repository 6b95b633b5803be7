// Attendees and distribution list of 2017 minutes: the five kinds host -> app -> host and
// app -> host -> app, the name split of the host save, the distribution list's few columns,
// the sort on both sides, the record stream and the failures.
#include "VarnokTalkDatabases.h"
#include "VarnokTestDatabases.h"
#include "VarnokTestStream.h"

#include "db/DatabaseValues.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullTalk.h"
#include "sync/diary/SyncFullTalkPers.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace synchronisation;
using namespace varnoktest;
using platform::rtl::EncodeDateTime;

namespace {

// The parent minutes of the attendees; each test saves them first so that the references know the
// parent row.
const QUuid TalkGuid { QStringLiteral("{0C6B2E55-21F3-4C4B-8C77-3D1F0B5E7101}") };
// Shared by all five kinds. In the app they even lie in one table under the same minutes, so there
// the type column and the row ID in the references tell them apart.
const QUuid PersGuid { QStringLiteral("{0C6B2E55-21F3-4C4B-8C77-3D1F0B5E7102}") };
// A whole second without milliseconds, given to both edit columns of an app row and to the host's
// LastChange.
const TDateTime Stamp = EncodeDateTime(2022, 3, 4, 10, 11, 12, 0);

// Ties together the four things that differ between kinds: the key in the references, the host
// table, the app's type number and the class.
struct Kind
{
    std::int32_t type;
    const char *table;
    // On the app side all kinds lie in the kontakte table, and this value in its type column
    // separates them.
    int appType;
    std::function<std::unique_ptr<TSyncFullTalkPers>()> make;
};

// Turns a class into a factory with one common signature; the pointer to T converts to the base
// pointer when std::function returns it.
template <class T> std::function<std::unique_ptr<TSyncFullTalkPers>()> maker()
{
    return [] { return std::make_unique<T>(); };
}

const Kind Kinds[] = {
    { vkTalkHerr, "ProtokollAnwesendeBauherr", -10, maker<TSyncFullTalkHerr>() },
    { vkTalkLeit, "ProtokollAnwesendeBauleitung", -11, maker<TSyncFullTalkLeit>() },
    { vkTalkFirm, "ProtokollAnwesendeFirmen", -12, maker<TSyncFullTalkFirm>() },
    { vkTalkMore, "ProtokollAnwesendeWeitere", -13, maker<TSyncFullTalkMore>() },
    { vkTalkMail, "ProtokollVerteiler", -14, maker<TSyncFullTalkMail>() },
};

// The distribution list has only name and mail besides its head columns, so inserted values and
// expected rows branch on this test.
bool isMail(const Kind &K)
{
    return K.type == vkTalkMail;
}

class TalkPers : public testing::TestWithParam<TalkSide>
{
protected:
    TalkScope s { GetParam() };

    // The minutes on both sides; their host ID.
    qint64 minutes()
    {
        // Must run before a test copies the references: the two saves put the minutes' row IDs
        // into s.host and s.app, and the copies made for each kind inherit them as the parent.
        TSyncFullTalk2017 talk;
        talk.SetGuID(TalkGuid);
        talk.Save(s.Host(), s.host);
        talk.Save(s.App(), s.app);
        return s.host.ids.value(vkTalk2017);
    }
    QString hostColumns(const Kind &K) const
    {
        // The order of the columns fixes the order of the parts in the expected strings below.
        // Both lists begin with the same four head columns.
        return isMail(K) ? QStringLiteral("[ProtokollID], [UniqueID], [LastChange], [Reihenfolge], "
                                          "[Vorname], [Nachname], [EMail]")
                         : QStringLiteral("[ProtokollID], [UniqueID], [LastChange], [Reihenfolge], "
                                          "[Firma], [Vorname], [Nachname], [EMail], [Telefon], "
                                          "[Funk], [Fax], [PLZ], [Ort], [Strasse]");
    }
    // Reads the whole table without a filter. That works because each kind has its own host table
    // and a test puts one row into it.
    QStringList hostRows(const Kind &K)
    {
        return s.BookRows(QStringLiteral("SELECT ") + hostColumns(K) + QStringLiteral(" FROM ")
            + QLatin1String(K.table));
    }
};

// Holds neither sort nor edit times; the app round trip adds the two times to the query itself.
const char *const AppColumns = "guID, parentID, type, firma, name, vorname, mail, tel, cel, fax, "
                               "plz, ort, str";

TEST_P(TalkPers, HostToAppToHost)
{
    const qint64 talk = minutes();
    for (const Kind &k : Kinds) {
        SCOPED_TRACE(k.table);
        // The row is inserted column by column and not through Save, so that a mistake made alike
        // in Save and Load cannot cancel itself out.
        db::TDatabaseValues v;
        v.Add(QStringLiteral("ProtokollID"), static_cast<long long>(talk));
        // The host stores the GUID as GuIDToString gives it, while the app's column is compared
        // with GuIDToText.
        v.Add(QStringLiteral("UniqueID"), GuIDToString(PersGuid));
        v.AddDateTime(QStringLiteral("LastChange"), Stamp);
        // Not the 1 that a first new row would get, so a save that renumbered the row would show
        // up in the comparison at the end.
        v.Add(QStringLiteral("Reihenfolge"), 2);
        v.Add(QStringLiteral("Vorname"), QStringLiteral("Max"));
        v.Add(QStringLiteral("Nachname"), QStringLiteral("Müller"));
        v.Add(QStringLiteral("EMail"), QStringLiteral("mm@bau.de"));
        if (!isMail(k)) {
            v.Add(QStringLiteral("Firma"), QStringLiteral("Bau GmbH"));
            v.Add(QStringLiteral("Telefon"), QStringLiteral("0711 1"));
            v.Add(QStringLiteral("Funk"), QStringLiteral("0171 2"));
            v.Add(QStringLiteral("Fax"), QStringLiteral("0711 3"));
            v.Add(QStringLiteral("PLZ"), QStringLiteral("70173"));
            v.Add(QStringLiteral("Ort"), QStringLiteral("Stuttgart"));
            v.Add(QStringLiteral("Strasse"), QStringLiteral("Hauptstr. 1"));
        }
        // Fresh copies for each kind: they know the minutes, but not the rows that the other kinds
        // have added.
        TestReferences host = s.host;
        TestReferences app = s.app;
        host.ids[k.type] = s.AddBook(QLatin1String(k.table), v);
        const QStringList original = hostRows(k);

        auto fromHost = k.make();
        fromHost->SetGuID(PersGuid);
        fromHost->Load(s.Host(), host);
        EXPECT_TRUE(fromHost->HasKontakt);
        EXPECT_TRUE(fromHost->HasSeparateName);
        EXPECT_EQ(fromHost->Sort(), 2);
        // The text is company, colon, surname, first name. The list has no company, so a
        // placeholder takes its place.
        EXPECT_EQ(fromHost->GetDisplayText(),
            isMail(k) ? QStringLiteral("<Keine Firma>: Müller, Max")
                      : QStringLiteral("Bau GmbH: Müller, Max"));
        fromHost->Save(s.App(), app);
        // The save inserted the row and noted its ID under the kind's key, which lets the query
        // pick this one row from the shared table.
        const qint64 row = app.ids.value(k.type);
        EXPECT_EQ(s.dbs.AppRows(QStringLiteral("SELECT ") + QLatin1String(AppColumns)
                          + QStringLiteral(" FROM kontakte WHERE rowid=?1"),
                      { row }),
            QStringList { GuIDToText(PersGuid)
                + QStringLiteral("|%1|%2|").arg(app.ids.value(vkTalk2017)).arg(k.appType)
                + (isMail(k) ? QStringLiteral("<NULL>|Müller|Max|mm@bau.de|<NULL>|<NULL>|<NULL>|"
                                              "<NULL>|<NULL>|<NULL>")
                             : QStringLiteral("Bau GmbH|Müller|Max|mm@bau.de|0711 1|0171 2|0711 "
                                              "3|70173|Stuttgart|Hauptstr. 1")) });

        // Back from the app onto the same host row: every column as it was.
        auto fromApp = k.make();
        fromApp->SetGuID(PersGuid);
        fromApp->Load(s.App(), app);
        // A load from the app yields sort 0, yet the host row must still show 2 afterwards:
        // updating an existing row does not touch its place.
        EXPECT_EQ(fromApp->Sort(), 0);
        fromApp->Save(s.Host(), host);
        // Compares all the listed columns, including LastChange and Reihenfolge, so the trip
        // through the app must lose nothing.
        EXPECT_EQ(hostRows(k), original);
    }
}

TEST_P(TalkPers, AppToHostToApp)
{
    const qint64 talk = minutes();
    const qint64 appTalk = s.app.ids.value(vkTalk2017);
    for (const Kind &k : Kinds) {
        SCOPED_TRACE(k.table);
        db::TDatabaseValues v;
        v.Add(QStringLiteral("guID"), GuIDToText(PersGuid));
        v.AddDateTime(QStringLiteral("myChanged"), Stamp);
        v.AddDateTime(QStringLiteral("pcChanged"), Stamp);
        v.Add(QStringLiteral("parentID"), static_cast<long long>(appTalk));
        v.Add(QStringLiteral("type"), k.appType);
        v.Add(QStringLiteral("name"), QStringLiteral("Schulz"));
        v.Add(QStringLiteral("vorname"), QStringLiteral("Eva"));
        v.Add(QStringLiteral("mail"), QStringLiteral("es@bau.de"));
        if (!isMail(k)) {
            // Each value carries its own column name, for instance x-tel in tel, so two swapped
            // columns cannot go unnoticed.
            for (const char *c : { "firma", "tel", "cel", "fax", "plz", "ort", "str" })
                v.Add(QLatin1String(c), QStringLiteral("x-") + QLatin1String(c));
        }
        TestReferences host = s.host;
        TestReferences app = s.app;
        app.ids[k.type] = s.AddApp(QStringLiteral("kontakte"), v);
        const QString sql = QStringLiteral("SELECT ") + QLatin1String(AppColumns)
            + QStringLiteral(", myChanged, pcChanged FROM kontakte WHERE rowid=?1");
        // Taken before any save and with both edit times, which the last check expects back
        // unchanged.
        const QStringList before = s.dbs.AppRows(sql, { qint64(app.ids.value(k.type)) });

        auto fromApp = k.make();
        fromApp->SetGuID(PersGuid);
        fromApp->Load(s.App(), app);
        // The host references know the minutes but no attendee row, so this inserts one and notes
        // its ID for the load below.
        fromApp->Save(s.Host(), host);
        const QStringList rows = hostRows(k);
        // ASSERT ends the test here, since rows[0] below must not be read from an empty list.
        ASSERT_EQ(rows.size(), 1);
        EXPECT_TRUE(rows[0].startsWith(
            QStringLiteral("%1|").arg(talk) + GuIDToString(PersGuid) + QLatin1Char('|')));
        // Start and end are checked apart, which leaves out LastChange in between. The leading 1
        // is the sort of the first row under the minutes.
        EXPECT_TRUE(rows[0].endsWith(isMail(k)
                ? QStringLiteral("|1|Eva|Schulz|es@bau.de")
                : QStringLiteral("|1|x-firma|Eva|Schulz|es@bau.de|x-tel|x-cel|x-fax|x-plz|x-ort|"
                                 "x-str")))
            << rows[0].toStdString();

        auto fromHost = k.make();
        fromHost->SetGuID(PersGuid);
        fromHost->Load(s.Host(), host);
        // A record loaded from the host does not know its app row, so it takes over the ID that
        // the app load had left in the other record.
        fromHost->OtherID = fromApp->OtherID;
        fromHost->Save(s.App(), app);
        EXPECT_EQ(s.dbs.AppRows(sql, { qint64(app.ids.value(k.type)) }), before);
    }
}

// The first pair holds the lowest versions that attendees accept: host year 2017, and app database
// 17 for a new row.
INSTANTIATE_TEST_SUITE_P(Sides, TalkPers,
    testing::Values(TalkSide { 2017, false, 17 }, TalkSide { 2019, false, 20 },
        TalkSide { 2022, false, 29 }),
    [](const testing::TestParamInfo<TalkSide> &Info) { return TalkSideName(Info.param); });

// A name without a separate first name is split at its first comma on the host; new rows
// follow the minutes' highest sort; the distribution list never gets company or address.
TEST(VarnokTalkPers, HostSaveSplitsTheNameAndKeepsTheListShort)
{
    TalkScope s({ 2022, false, 29 });
    TSyncFullTalk2017 talk;
    talk.SetGuID(TalkGuid);
    talk.Save(s.Host(), s.host);
    struct Case
    {
        const char *name;
        const char *surname;
        const char *first;
    };
    // Blanks around both parts are cut, as in the second case. A further comma stays in the first
    // name, so the fourth case gives von Berg and then Anna, Dr. A missing part is stored as empty
    // text, not as NULL.
    const Case cases[] = {
        { "Müller, Max", "Müller", "Max" },
        { "  Müller ,  Max Peter ", "Müller", "Max Peter" },
        { "Müller", "Müller", "" },
        { "von Berg, Anna, Dr.", "von Berg", "Anna, Dr." },
        { ", Max", "", "Max" },
    };
    QStringList expected;
    int sort = 0;
    for (const Case &c : cases) {
        TSyncFullTalkMail mail;
        mail.SetGuID(QUuid::createUuid());
        mail.HasKontakt = true;
        mail.HasSeparateName = false;
        mail.Kontakt_Name = QString::fromUtf8(c.name);
        mail.Kontakt_Mail = QStringLiteral("a@b.de");
        // These three fields have no place in the list, so the save has to pass over them and
        // still succeed.
        mail.Kontakt_Firma = QStringLiteral("nie");
        mail.Kontakt_Tel = QStringLiteral("nie");
        mail.Kontakt_Branche = QStringLiteral("nie");
        // A new copy per pass, so that each entry is inserted. With shared references the second
        // one would update the first one's row.
        TestReferences refs = s.host;
        mail.Save(s.Host(), refs);
        // The counter rises with each insert and gives sorts 1 to 5. Both name parts go into one
        // call of arg, so text from the first cannot be taken for a place marker.
        expected << QStringLiteral("%1|%2|%3|a@b.de")
                        .arg(++sort)
                        .arg(QString::fromUtf8(c.surname), QString::fromUtf8(c.first));
    }
    EXPECT_EQ(s.BookRows(QStringLiteral("SELECT [Reihenfolge], [Nachname], [Vorname], [EMail] FROM "
                                        "[ProtokollVerteiler] ORDER BY [ID]")),
        expected);

    // With a separate first name both parts go as they are.
    TSyncFullTalkFirm firm;
    // The five list entries do not push this row to sort 6: it gets 1, as the attendee tables are
    // numbered separately.
    firm.SetGuID(PersGuid);
    firm.HasKontakt = true;
    firm.HasSeparateName = true;
    // The comma belongs to the surname here. With HasSeparateName set the save must not split it
    // into Weber and jun.
    firm.Kontakt_Name = QStringLiteral("Weber, jun.");
    firm.Kontakt_VorName = QStringLiteral("Jan");
    firm.Kontakt_Firma = QStringLiteral("Dach AG");
    firm.Save(s.Host(), s.host);
    EXPECT_EQ(s.BookRows(QStringLiteral("SELECT [Reihenfolge], [Nachname], [Vorname], [Firma] FROM "
                                        "[ProtokollAnwesendeFirmen]")),
        QStringList { QStringLiteral("1|Weber, jun.|Jan|Dach AG") });
}

// The stream: no head block, the contact block under the type's tag, the stamps in 621000,
// the two-part name in 620001; any attendee tag fills any attendee record.
TEST(VarnokTalkPers, StreamBlocks)
{
    TSyncFullTalkFirm firm;
    firm.SetGuID(PersGuid);
    firm.FMyEdit = Stamp;
    firm.HasKontakt = true;
    firm.HasSeparateName = true;
    firm.Kontakt_Firma = QStringLiteral("Bau");
    firm.Kontakt_Name = QStringLiteral("Muster");
    firm.Kontakt_VorName = QStringLiteral("Max");
    firm.Kontakt_Mail = QStringLiteral("m@b.de");
    platform::rtl::TMemoryStream stream;
    firm.Write(nullptr, stream, 2015.0f);
    const Decoded d = decodeRecord(stream.Data());
    // The order of the tags is checked as well as their presence; 610000 closes the record.
    EXPECT_EQ(d.tags(), (QList<std::int32_t> { 700013, 621000, 620001, 610000 }));
    Bytes contact;
    // The payload is the GUID, the two edit times and ten texts. The second time is 0 because
    // FPcEdit was never set, and the second text is the joined name, Muster, Max.
    contact.str(GuIDToText(PersGuid)).f64(Stamp).f64(0);
    for (const char *value : { "Bau", "Muster, Max", "m@b.de", "", "", "", "", "", "", "" })
        contact.str(QString::fromUtf8(value));
    EXPECT_EQ(d.payload(700013), contact.b);
    EXPECT_EQ(d.payload(621000), (Bytes().stamp(Stamp).stamp(0).b));
    // The joined form alone would not tell which part is the first name, so both parts follow in a
    // block of their own.
    EXPECT_EQ(d.payload(620001), (Bytes().str(QStringLiteral("Muster")).str(QStringLiteral("Max")).b));

    // Read into a record of another attendee type.
    stream.SetPosition(0);
    // The tag in the stream belongs to the company attendees. The record takes the contents but
    // keeps its own type, as the check of TypeID shows.
    TSyncFullTalkHerr herr;
    herr.Read(nullptr, stream);
    EXPECT_EQ(herr.GuID(), PersGuid);
    EXPECT_EQ(herr.FMyEdit, Stamp);
    EXPECT_EQ(herr.Kontakt_Firma, QStringLiteral("Bau"));
    EXPECT_TRUE(herr.HasSeparateName);
    // The contact block holds Muster, Max, but the name must end up as Muster alone: the two-part
    // block has the last word.
    EXPECT_EQ(herr.Kontakt_Name, QStringLiteral("Muster"));
    EXPECT_EQ(herr.Kontakt_VorName, QStringLiteral("Max"));
    EXPECT_EQ(herr.DataInfo()->TypeID(), vkTalkHerr);

    // Without a contact only the stamps and the end.
    TSyncFullTalkMail empty;
    platform::rtl::TMemoryStream none;
    // HasKontakt is false, so no contact block is written, and without it no name block either.
    empty.Write(nullptr, none, 2015.0f);
    EXPECT_EQ(decodeRecord(none.Data()).tags(), (QList<std::int32_t> { 621000, 610000 }));
}

TEST(VarnokTalkPers, Failures)
{
    {
        // The braces limit this older pair of databases to the version checks; a newer pair
        // follows for the rest.
        TalkScope s({ 2016, false, 16 });
        TSyncFullTalkLeit leit;
        leit.SetGuID(PersGuid);
        // Both IDs are made up. They are there so that a missing reference cannot be the reason
        // for the failure, which leaves the year.
        s.host.ids[vkTalk2017] = 1;
        s.host.ids[vkTalkLeit] = 1;
        for (const bool save : { false, true }) {
            // Written as try and catch because the message is checked too; ADD_FAILURE is reached
            // only if nothing was thrown.
            try {
                if (save)
                    leit.Save(s.Host(), s.host);
                else
                    leit.Load(s.Host(), s.host);
                ADD_FAILURE() << "no year failure";
            } catch (const EYearException &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Jahres-Version darf minimal 2017 sein!"));
            }
        }
        // A new attendee row needs app database 17.
        TSyncFullTalkLeit app;
        app.SetGuID(PersGuid);
        // Only the minutes are referenced and no attendee row, so the save takes the path of a new
        // row, which app database 16 refuses.
        s.app.ids[vkTalk2017] = 1;
        EXPECT_THROW(app.Save(s.App(), s.app), EMinAppVersionException);
    }
    TalkScope s({ 2022, false, 29 });
    TSyncFullTalkMore more;
    more.SetGuID(PersGuid);
    try {
        // The versions now suffice, but the references hold no minutes. The message names the
        // missing link, TalkID, on the host and on the app alike.
        more.Save(s.Host(), s.host);
        ADD_FAILURE() << "saved without minutes";
    } catch (const ERefsException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TalkID"));
    }
    try {
        more.Save(s.App(), s.app);
        ADD_FAILURE() << "saved without minutes";
    } catch (const ERefsException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TalkID"));
    }
    try {
        // A load misses the attendee's own row ID and therefore reports ID, not TalkID.
        more.Load(s.Host(), s.host);
        ADD_FAILURE() << "loaded without a row";
    } catch (const ERefsException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ID"));
    }
    // An ID without a row gets past the check of the references and fails in the search. The
    // minutes are still not set here, so a load needs only the attendee's own ID.
    s.host.ids[vkTalkMore] = 42;
    EXPECT_THROW(more.Load(s.Host(), s.host), ELoadException);
}

} // namespace
