/*
 * Sends six kinds of diary entry with a contact through the host database, the app database and
 * the record stream, and checks what survives. A table of factories and fillers supplies the
 * records: filled() gives a complete one to save, fresh() an almost empty one to load into. The
 * parameterised tests chain Save and Load across both sides of a RubricScope and compare records
 * by the bytes that Write produces. Because a side may lack some columns, takeKontakt first cuts
 * the expected record down to what can come back. The single tests at the end fix rules for joined
 * names, linked contact rows, columns per class and flags.
 */
#include "VarnokRubricDatabases.h"
#include "VarnokTestDatabases.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullRubrik.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace synchronisation;
using namespace varnoktest;
using platform::rtl::EncodeDateTime;

namespace {

// Shared by filled and fresh, so that a differing GUID cannot make two compared streams unequal.
const QUuid EntryGuID { QStringLiteral("{3F2504E0-4F89-41D3-9A0C-0305E82C3302}") };

// Times of day that a double holds exactly.
platform::rtl::TDateTime at(int Day, int Hour)
{
    // Hours divisible by 3 are exact: 6 is 0.25 of a day and 18 is 0.75. Hour 8 would be a third
    // of a day, which a double can only approximate, and the byte comparison of streams leaves no
    // room for rounding.
    return EncodeDateTime(2021, 6, Day, Hour, 0, 0, 0);
}

// Fills the contact with the name already joined, and raises the flags by hand because assigning
// the texts does not. A test that wants a flag off has to clear it after this call.
void fillKontakt(TSyncFullRubrikKontakt &r)
{
    r.Kontakt_Firma = QStringLiteral("Bau GmbH");
    r.Kontakt_Name = QStringLiteral("Muster, Max");
    r.Kontakt_Mail = QStringLiteral("max@bau.example");
    r.Kontakt_Tel = QStringLiteral("0301");
    r.Kontakt_Cel = QStringLiteral("0171");
    r.Kontakt_Fax = QStringLiteral("0302");
    r.Kontakt_Plz = QStringLiteral("10115");
    r.Kontakt_Ort = QStringLiteral("Berlin");
    r.Kontakt_Str = QStringLiteral("Weg 1");
    r.HasKontakt = true;
    r.HasMobile = true;
    r.HasFirma = true;
}

struct KontaktClass
{
    const char *name;
    // Gives a new record on every call, so nothing carries over from one step of a chain to the
    // next.
    std::function<std::unique_ptr<TSyncFullRubrikKontakt>()> create;
    // Sets the fields of the one class that create makes. The cast by reference throws
    // std::bad_cast if the two lambdas of an entry do not belong together.
    std::function<void(TSyncFullRubrikKontakt &)> fill;
};

const KontaktClass Classes[] = {
    { "Begehung", [] { return std::make_unique<TSyncFullBegehung>(); },
        [](TSyncFullRubrikKontakt &r) { dynamic_cast<TSyncFullBegehung &>(r).Als = "Statiker"; } },
    { "Leistung", [] { return std::make_unique<TSyncFullLeistung>(); },
        [](TSyncFullRubrikKontakt &r) {
            auto &l = dynamic_cast<TSyncFullLeistung &>(r);
            l.Baumassnahme = QStringLiteral("Estrich");
            l.Von = TNullableDateTime(at(3, 6));
            l.Bis = TNullableDateTime(at(3, 18));
            l.Gewerk = QStringLiteral("Estrichleger");
            // The flag says that the trade is known at all. A host without that column gives it
            // back as false, which is why takeKontakt clears flag and text together.
            l.HasGewerk = true;
        } },
    { "Abweichung", [] { return std::make_unique<TSyncFullAbweichung>(); },
        [](TSyncFullRubrikKontakt &r) {
            auto &a = dynamic_cast<TSyncFullAbweichung &>(r);
            a.Art = QStringLiteral("Maß");
            a.Taetigkeit = QStringLiteral("Schalung");
            a.Ursache = QStringLiteral("Plan");
            a.Gewerk = QStringLiteral("Betonbau");
            a.HasGewerk = true;
        } },
    { "Mangel", [] { return std::make_unique<TSyncFullMangel>(); },
        [](TSyncFullRubrikKontakt &r) {
            auto &m = dynamic_cast<TSyncFullMangel &>(r);
            m.Nummer = QStringLiteral("M-7");
            m.Mangel = QStringLiteral("Riss");
            m.Behoben = QStringLiteral("nein");
            m.KontrolleVon = QStringLiteral("Meier");
            m.Bemerkung = QStringLiteral("beobachten");
            m.Frist = TNullableDateTime(at(9, 12));
            m.KontrolleAm = TNullableDateTime(at(10, 6));
            m.Gewerk = QStringLiteral("Putz");
            m.HasGewerk = true;
            m.Gebaude = QStringLiteral("Haus 1");
            m.Geschoss = QStringLiteral("EG");
            m.Raum = QStringLiteral("0.12");
            // Covers building, storey and room as a group; without it a save leaves the stored
            // values alone.
            m.HasDataEx2 = true;
        } },
    { "Weisung", [] { return std::make_unique<TSyncFullWeisung>(); },
        [](TSyncFullRubrikKontakt &r) {
            auto &w = dynamic_cast<TSyncFullWeisung &>(r);
            w.Weisung = QStringLiteral("Gerüst sichern");
            w.Kontrolle = QStringLiteral("erledigt");
            w.KontrolleVon = QStringLiteral("Meier");
            w.Bemerkung = QStringLiteral("sofort");
            // Date and time are two separate fields here: Datum is a day at midnight, Zeit a time
            // of day without a date.
            w.Datum = TNullableDateTime(at(4, 0));
            w.Zeit = TNullableDateTime(platform::rtl::EncodeTime(6, 0, 0, 0));
            w.KontrolleAm = TNullableDateTime(at(5, 12));
        } },
    { "Baustoff", [] { return std::make_unique<TSyncFullBaustoff>(); },
        [](TSyncFullRubrikKontakt &r) {
            auto &b = dynamic_cast<TSyncFullBaustoff &>(r);
            b.Name = QStringLiteral("Beton C25/30");
            b.Menge = QStringLiteral("12");
            b.Einheit = QStringLiteral("m³");
            b.Lieferant = QStringLiteral("Werk Nord");
            b.Lieferschein = QStringLiteral("LS-1");
            b.Einbauort = QStringLiteral("Decke");
            b.Probekoerper = QStringLiteral("3 Würfel");
            b.Sonstiges = QStringLiteral("-");
        } },
};

// Turns a record into hex text, so that one comparison covers everything Write emits and a failure
// prints readable bytes. A field that Write leaves out is not compared.
std::string streamOf(TSyncFullRubrikKontakt &Record)
{
    platform::rtl::TMemoryStream stream;
    Record.Write(nullptr, stream, 2015.0f);
    return stream.Data().toHex().toStdString();
}

// Adds the shared contact, GUID, sort and stamps to the class's own fields. FPcEdit copies FMyEdit
// and so has to be set after it.
std::unique_ptr<TSyncFullRubrikKontakt> filled(const KontaktClass &Class)
{
    auto record = Class.create();
    Class.fill(*record);
    fillKontakt(*record);
    record->SetGuID(EntryGuID);
    record->SetSort(1);
    record->FMyEdit = at(7, 12);
    record->FPcEdit = TNullableDateTime(record->FMyEdit);
    return record;
}

// Carries nothing but the GUID, so any text or raised flag found after a load came from the
// database.
std::unique_ptr<TSyncFullRubrikKontakt> fresh(const KontaktClass &Class)
{
    auto record = Class.create();
    record->SetGuID(EntryGuID);
    return record;
}

// Expected: the own fields of Own with the contact and flags of Kontakt, trade and building
// data only where the host keeps them.
void takeKontakt(TSyncFullRubrikKontakt &Own, const TSyncFullRubrikKontakt &Kontakt, bool Ex)
{
    // The flags are copied separately from the contact, because they too show up in the compared
    // stream.
    Own.AssignKontakt(Kontakt);
    Own.HasMobile = Kontakt.HasMobile;
    Own.HasFirma = Kontakt.HasFirma;
    if (!Ex) {
        Own.HasGewerk = false;
        Own.Gewerk.clear();
        // Own can be any of the classes, so this cast yields null for all but a defect, and the
        // others skip the building data.
        if (auto *m = dynamic_cast<TSyncFullMangel *>(&Own)) {
            m->HasDataEx2 = false;
            m->Gebaude.clear();
            m->Geschoss.clear();
            m->Raum.clear();
        }
    }
}

// Every test instance gets its own pair of databases for one host and app version. Within an
// instance the loop over Classes shares them.
class KontaktSides : public testing::TestWithParam<RubricSide>
{
protected:
    // Must stay the first member: the references below bind to parts of it, and members are
    // initialised in the order of their declaration.
    RubricScope scope { GetParam() };
    VarnokTestDatabases &dbs = scope.dbs;
    TestReferences &host = scope.host;
    TestReferences &app = scope.app;
};

TEST_P(KontaktSides, HostToAppToHost)
{
    const RubricSide side = GetParam();
    for (const KontaktClass &rubric : Classes) {
        SCOPED_TRACE(rubric.name);
        auto original = filled(rubric);
        original->Save(dbs.HostContext(), host);
        auto fromHost = fresh(rubric);
        fromHost->Load(dbs.HostContext(), host);
        // Checked directly, because takeKontakt next copies the loaded contact into the expected
        // record, after which the stream comparison could not reveal a lost one.
        EXPECT_TRUE(fromHost->HasKontakt);
        // The host holds every own field it has a column for.
        takeKontakt(*original, *fromHost, side.ex);
        EXPECT_EQ(streamOf(*fromHost), streamOf(*original));

        // From here on nothing more may be lost: whatever the first host save kept must come
        // through the app and a second host save byte for byte, with no allowance made.
        fromHost->Save(dbs.AppContext(), app);
        auto fromApp = fresh(rubric);
        fromApp->Load(dbs.AppContext(), app);
        fromApp->Save(dbs.HostContext(), host);
        auto back = fresh(rubric);
        back->Load(dbs.HostContext(), host);
        EXPECT_EQ(streamOf(*back), streamOf(*fromHost));
    }
}

TEST_P(KontaktSides, AppToHostToApp)
{
    for (const KontaktClass &rubric : Classes) {
        SCOPED_TRACE(rubric.name);
        // The saved record is thrown away. The baseline is what the app itself returns, so columns
        // missing in that app version do not count as a loss.
        filled(rubric)->Save(dbs.AppContext(), app);
        auto first = fresh(rubric);
        first->Load(dbs.AppContext(), app);
        EXPECT_TRUE(first->HasKontakt);
        first->Save(dbs.HostContext(), host);
        auto fromHost = fresh(rubric);
        fromHost->Load(dbs.HostContext(), host);
        // This goes back over the app row saved at the start, and the record from an older host
        // may not know trade or building data.
        fromHost->Save(dbs.AppContext(), app);
        auto back = fresh(rubric);
        back->Load(dbs.AppContext(), app);
        // The contact is what the host kept of it; the own fields are the app's.
        takeKontakt(*first, *back, true);
        EXPECT_EQ(streamOf(*back), streamOf(*first));
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, KontaktSides, testing::ValuesIn(RubricSideCases),
    [](const testing::TestParamInfo<RubricSide> &Info) {
        // Builds the test name from the side, for example Host2022ExApp29. GoogleTest accepts
        // letters, digits and underscores here and needs every name to be unique, so no two cases
        // may share all three values.
        return "Host" + std::to_string(Info.param.year) + (Info.param.ex ? "Ex" : "") + "App"
            + std::to_string(Info.param.app);
    });

// A name kept in two parts reaches the host's one name column whole, as it reaches the app.
TEST(VarnokRubrikKontakt, SeparateNameIsJoinedOnBothSides)
{
    RubricScope scope({ 2022, true, 29 });
    TSyncFullLeistung entry;
    entry.SetGuID(EntryGuID);
    entry.Kontakt_Name = QStringLiteral("Muster");
    entry.Kontakt_VorName = QStringLiteral("Max");
    // Tells the save that the name is in two parts; they are joined as name, comma and first name.
    entry.HasSeparateName = true;
    entry.HasKontakt = true;
    entry.Save(scope.dbs.HostContext(), scope.host);
    entry.Save(scope.dbs.AppContext(), scope.app);
    EXPECT_EQ(scope.dbs.HostRows(QStringLiteral("SELECT [Ansprechpartner] FROM [Tagesleistung]")),
        QStringList { QStringLiteral("Muster, Max") });
    // Even though this app version has a first name column, the whole name goes into kontakt_name
    // and kontakt_vorname stays NULL.
    EXPECT_EQ(scope.dbs.AppRows(
                  QStringLiteral("SELECT kontakt_name, kontakt_vorname FROM tagesleistung")),
        QStringList { QStringLiteral("Muster, Max|<NULL>") });
    TSyncFullLeistung loaded;
    loaded.SetGuID(EntryGuID);
    loaded.Load(scope.dbs.HostContext(), scope.host);
    // The host returned the name in one piece, and JoinedName must pass it through without adding
    // a second comma.
    EXPECT_EQ(loaded.JoinedName(), QStringLiteral("Muster, Max"));
}

// Below app version 20 the contact is a linked kontakte row: a missing link gives no contact,
// a save without contact writes -1 and no row, and the entry keeps its own row's head.
TEST(VarnokRubrikKontakt, LinkedContactRowsBelowVersion20)
{
    // Version 19 is the last one before the contact moved into the entry's own columns.
    RubricScope scope({ 2022, true, 19 });
    auto &app = scope.dbs.AppContext();
    TSyncFullBegehung bare;
    bare.SetGuID(EntryGuID);
    bare.Als = QStringLiteral("Gast");
    bare.Save(app, scope.app);
    EXPECT_EQ(scope.dbs.AppRows(QStringLiteral("SELECT personID FROM begehung")),
        QStringList { QStringLiteral("-1") });
    EXPECT_TRUE(scope.dbs.AppRows(QStringLiteral("SELECT rowid FROM kontakte")).isEmpty());

    for (const char *link : { "0", "999" }) {
        SCOPED_TRACE(link);
        // There is no WHERE clause, which works because bare is still the single entry. Neither 0
        // nor 999 names a kontakte row, as the table is empty at this point.
        auto set = app.Prepare(QStringLiteral("UPDATE begehung SET personID=") + link);
        set->Step();
        TSyncFullBegehung loaded;
        loaded.SetGuID(EntryGuID);
        loaded.Load(app, scope.app);
        EXPECT_FALSE(loaded.HasKontakt);
        EXPECT_EQ(loaded.Als, QStringLiteral("Gast"));
    }

    TSyncFullBegehung person;
    person.SetGuID(QUuid::createUuid());
    person.FMyEdit = at(1, 6);
    fillKontakt(person);
    TestReferences refs = scope.app;
    // The copied references may still name the row of bare. Without that ID the save adds a second
    // entry instead of overwriting the first.
    refs.ids.remove(vkBegehung);
    person.Save(app, refs);
    // The contact row gets other stamps than the entry's row.
    auto stamp = app.Prepare(QStringLiteral(
        "UPDATE kontakte SET guID='00000000-0000-0000-0000-00000000abcd', myChanged=NULL"));
    stamp->Step();
    TSyncFullBegehung loaded;
    loaded.SetGuID(person.GuID());
    // Names the second entry's row directly, so the load does not fall back on the first one.
    loaded.OtherID = person.OtherID;
    loaded.Load(app, refs);
    EXPECT_EQ(loaded.GuID(), person.GuID());
    EXPECT_EQ(loaded.FMyEdit, at(1, 6));
    // The second entry follows bare, which took 1. GUID and stamp above are the entry's own as
    // well, although the linked contact row now carries different ones.
    EXPECT_EQ(loaded.Sort(), 2);
    EXPECT_EQ(loaded.Kontakt_Ort, QStringLiteral("Berlin"));
    EXPECT_TRUE(loaded.HasKontakt);
}

TEST(VarnokRubrikKontakt, AppContactColumnsPerClass)
{
    RubricScope scope({ 2022, true, 29 });
    TSyncFullWeisung order;
    order.SetGuID(EntryGuID);
    fillKontakt(order);
    // The company text stays filled while the flag is off. For this class the app row then gets
    // the name alone, with company and phone NULL.
    order.HasFirma = false;
    order.Save(scope.dbs.AppContext(), scope.app);
    TSyncFullBaustoff material;
    material.SetGuID(EntryGuID);
    fillKontakt(material);
    // This class stores name, company and mail. Phone and mobile stay NULL although both texts are
    // filled and HasMobile is set.
    material.Save(scope.dbs.AppContext(), scope.app);
    EXPECT_EQ(scope.dbs.AppRows(QStringLiteral("SELECT kontakt_name, kontakt_firma, kontakt_tel "
                                               "FROM weisungen")),
        QStringList { QStringLiteral("Muster, Max|<NULL>|<NULL>") });
    EXPECT_EQ(scope.dbs.AppRows(QStringLiteral("SELECT kontakt_name, kontakt_firma, kontakt_mail, "
                                               "kontakt_tel, kontakt_cel FROM baustoffe")),
        QStringList { QStringLiteral("Muster, Max|Bau GmbH|max@bau.example|<NULL>|<NULL>") });
}

// Streams: the contact block only with a contact; the flags the blocks set.
TEST(VarnokRubrikKontakt, StreamsSetTheFlags)
{
    // Writes From, rewinds and reads the same bytes into To. To may be reused, in which case Read
    // also has to reset flags left from an earlier pass.
    auto roundTrip = [](TSyncFullRubrikKontakt &From, TSyncFullRubrikKontakt &To) {
        platform::rtl::TMemoryStream stream;
        From.Write(nullptr, stream, 2015.0f);
        stream.SetPosition(0);
        To.Read(nullptr, stream);
        return stream.Data().toHex();
    };
    TSyncFullAbweichung bare;
    bare.Art = QStringLiteral("x");
    TSyncFullAbweichung readBare;
    EXPECT_FALSE(roundTrip(bare, readBare).contains("60760900")); // 620000
    EXPECT_FALSE(readBare.HasKontakt);

    TSyncFullAbweichung withCel;
    fillKontakt(withCel);
    TSyncFullAbweichung readCel;
    roundTrip(withCel, readCel);
    EXPECT_TRUE(readCel.HasMobile);
    EXPECT_EQ(readCel.Kontakt_Cel, QStringLiteral("0171"));
    // HasMobile of the writer stays true and readCel still has it set from the first pass. The
    // flag must drop all the same, because it follows from the mobile number being empty.
    withCel.Kontakt_Cel.clear();
    roundTrip(withCel, readCel);
    EXPECT_FALSE(readCel.HasMobile);

    TSyncFullWeisung order;
    fillKontakt(order);
    // The company text is still written, so a reader that judged by the text would wrongly raise
    // the flag.
    order.HasFirma = false;
    TSyncFullWeisung readOrder;
    roundTrip(order, readOrder);
    // The flag block comes after the contact and says what the writer knew.
    EXPECT_FALSE(readOrder.HasFirma);

    TSyncFullMangel defect;
    defect.Gebaude = QStringLiteral("Haus 2");
    defect.HasDataEx2 = true;
    TSyncFullMangel readDefect;
    roundTrip(defect, readDefect);
    EXPECT_TRUE(readDefect.HasDataEx2);
    EXPECT_EQ(readDefect.Gebaude, QStringLiteral("Haus 2"));
}

// A defect that does not know building, storey and room leaves the host's as they were.
TEST(VarnokRubrikKontakt, DefectWithoutBuildingDataKeepsTheHosts)
{
    RubricScope scope({ 2022, true, 29 });
    TSyncFullMangel defect;
    defect.SetGuID(EntryGuID);
    defect.Gebaude = QStringLiteral("Haus 1");
    defect.HasDataEx2 = true;
    defect.Save(scope.dbs.HostContext(), scope.host);
    TSyncFullMangel unknown;
    unknown.SetGuID(EntryGuID);
    unknown.Nummer = QStringLiteral("M-1");
    // The references lead to the row saved before, so this is an update. HasDataEx2 is off, which
    // keeps the empty Gebaude out of it while Nummer is written: the one row ends as M-1 with Haus
    // 1.
    unknown.Save(scope.dbs.HostContext(), scope.host);
    EXPECT_EQ(scope.dbs.HostRows(QStringLiteral("SELECT [Nummer], [Gebaude] FROM [Mangel]")),
        QStringList { QStringLiteral("M-1|Haus 1") });
}

} // namespace
