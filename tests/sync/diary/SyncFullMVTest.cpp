/*
 * Checks how plan, defect and marker records travel between a host database, an app database and
 * byte streams. Small builders make filled records under fixed GUIDs; a test saves one through a
 * side's context and TestReferences, loads it into a fresh record and compares the two by their
 * written bytes. A side is a host year, an extension flag and an app version, and the
 * parameterised tests repeat both round trips over a table of them. Plan, defect and marker are
 * saved in that order, since a defect looks up its plan and a marker needs its defect's ID. The
 * later tests read and write streams without a database.
 */
#include "VarnokDefectDatabases.h"
#include "VarnokTestDatabases.h"
#include "VarnokTestStream.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/RegionalSettings.h"
#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullMV.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace synchronisation;
using namespace varnoktest;
using platform::rtl::EncodeDateTime;

namespace {

// Fixed values, because some tests spell these GUIDs out as literals, such as the stored UniqueID
// forms and the expected device path. A change here has to be made there too.
const QUuid PlanGuID { QStringLiteral("{6A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C01}") };
const QUuid DefectGuID { QStringLiteral("{6A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C02}") };
const QUuid MarkerGuID { QStringLiteral("{6A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C03}") };
// The literal takes its length from the array, so the zero byte does not end it: 17 characters
// plus 3 control bytes make 20. Code that treated the content as text would lose the tail and fail
// the comparison.
const QByteArray PlanBytes = QByteArrayLiteral("plan file content\x00\x01\x02");

// Times count in days, so hour 12 adds exactly 0.5 to the date; one day later is one more.
platform::rtl::TDateTime at(int Day, int Hour)
{
    return EncodeDateTime(2021, 6, Day, Hour, 0, 0, 0);
}

// Compares all written fields of a record at once; hex keeps a mismatch readable in the test
// output. A plan's file content is not among the fields written, which is why plan tests also
// compare contentOf.
template <class T> std::string streamOf(T &Record)
{
    platform::rtl::TMemoryStream stream;
    Record.Write(nullptr, stream, 2015.0f);
    return stream.Data().toHex().toStdString();
}

// Sets the GUID and nothing else, so whatever a test finds in the record after Load was put there
// by the load and not by a builder.
template <class T> std::unique_ptr<T> fresh(const QUuid &GuID)
{
    auto record = std::make_unique<T>();
    record->SetGuID(GuID);
    return record;
}

// Both stamps get the same noon. The builders use different days (plan 1, defect 2, marker 4), so
// a stamp taken from the wrong kind of record shows up in the stream comparison.
void stamps(TSyncFullDataVK &R, int Day)
{
    R.FMyEdit = at(Day, 12);
    R.FPcEdit = TNullableDateTime(R.FMyEdit);
}

// The file type decides the device extension: 1 gives .cad, 2 .jpg and 3 .png. The record takes
// ownership of a new stream over PlanBytes, so no two plans share a read position.
std::unique_ptr<TSyncFullMVPlan> plan(std::uint8_t FileType)
{
    auto p = fresh<TSyncFullMVPlan>(PlanGuID);
    stamps(*p, 1);
    p->Bezeichnung = QStringLiteral("Erdgeschoss");
    p->FileType = FileType;
    p->SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(PlanBytes));
    return p;
}

// A plan without content and one with an empty stream both give an empty array, so this cannot
// tell them apart.
QByteArray contentOf(const TSyncFullData &R)
{
    if (!R.FileContent())
        return {};
    // Rewinds first, since an earlier read or save may have left the stream elsewhere. The record
    // is const, but the position of its stream still moves and ends behind the last byte.
    R.FileContent()->SetPosition(0);
    return R.FileContent()->ReadBytes(R.FileContent()->Size());
}

// Gives each field a value of its own, so two swapped fields cannot cancel out. Trade and RTF
// remark stay unset here; tests that need them add both the value and its flag.
std::unique_ptr<TSyncFullMVMangel> defect()
{
    auto d = fresh<TSyncFullMVMangel>(DefectGuID);
    stamps(*d, 2);
    d->Nummer = 17;
    d->Mangel = QStringLiteral("Riss in der Wand");
    d->Status = QStringLiteral("offen");
    d->KontrolleVon = QStringLiteral("Meier");
    d->Bemerkung = QStringLiteral("beobachten");
    d->Frist = TNullableDateTime(at(9, 12));
    d->KontrolleAm = TNullableDateTime(at(10, 6));
    d->PlanGuID = PlanGuID;
    // This flag, not the GUID, decides whether a host save touches PlanID: true with a null GUID
    // writes 0, false leaves the row's value as it was.
    d->HasPlanGuID = true;
    d->Kontakt_Firma = QStringLiteral("Putz GmbH");
    d->Kontakt_Branche = QStringLiteral("Putz");
    d->Kontakt_Name = QStringLiteral("Muster, Max");
    d->Kontakt_Tel = QStringLiteral("0301");
    d->Kontakt_Fax = QStringLiteral("0302");
    d->Kontakt_Cel = QStringLiteral("0171");
    d->Kontakt_Mail = QStringLiteral("max@putz.example");
    d->Kontakt_Plz = QStringLiteral("10115");
    d->Kontakt_Ort = QStringLiteral("Berlin");
    d->Kontakt_Str = QStringLiteral("Weg 1");
    d->HasKontakt = true;
    d->HasDataEx2 = true;
    d->Erfassungsdatum = TNullableDateTime(at(3, 8));
    d->Gebaude = QStringLiteral("Haus 1");
    d->Geschoss = QStringLiteral("EG");
    d->Raum = QStringLiteral("0.12");
    return d;
}

// The fractions used (1.5, 2.25, 0.5, 0.75, 1.25, 3.5) are exact in binary, so the tests may
// compare the doubles with plain equality.
std::unique_ptr<TSyncFullMVMarker> marker(std::int32_t Type = 1)
{
    auto m = fresh<TSyncFullMVMarker>(MarkerGuID);
    stamps(*m, 4);
    m->MarkerType = Type;
    m->X = 1.5;
    m->Y = 2.25;
    m->Param1 = 0.5;
    m->Param2 = 0.75;
    m->Angle = 45;
    m->Text = QStringLiteral("M17");
    m->Datei = QStringLiteral("riss.jpg");
    // Covers the five text values that follow. With the flag off, the stream leaves their whole
    // block out.
    m->HasDataEx1 = true;
    m->TextColor = 255;
    m->TextPosition = 2;
    m->TextX = 1.25;
    m->TextY = 3.5;
    m->TextSize = 12;
    return m;
}

// What the host keeps of a defect: no trade, the building data with the 2019 extension only.
void asHostKeepsIt(TSyncFullMVMangel &D, bool Ex)
{
    // Turns the record that was saved into the one a host load should give. Call it after the
    // save: trimmed earlier, the record would no longer prove that the host drops these values.
    D.HasGewerk = false;
    D.Gewerk.clear();
    if (!Ex) {
        D.HasDataEx2 = false;
        D.Erfassungsdatum.Clear();
        D.Gebaude.clear();
        D.Geschoss.clear();
        D.Raum.clear();
    }
}

// The order is host year, extension flag, app version. The cases sit on both sides of the limits
// the tests use: years before and from 2021 for marker text, app 11/12 for the plan GUID, 19/20
// for the contact's place, 21/22 for the building data. The last one pairs a host without the
// extension with a much later app.
const DefectSide SideCases[] = { { 2015, false, 6 }, { 2016, false, 11 }, { 2016, false, 12 },
    { 2017, false, 17 }, { 2019, false, 19 }, { 2019, true, 20 }, { 2020, true, 21 },
    { 2021, true, 22 }, { 2021, true, 26 }, { 2021, true, 27 }, { 2022, true, 31 },
    { 2019, false, 29 } };

// googletest builds a new fixture for each test and parameter, so no case sees rows or IDs left by
// another.
class DefectSides : public testing::TestWithParam<DefectSide>
{
protected:
    // Has to be declared before the references below: members are initialised in declaration
    // order, and these bind to parts of scope.
    DefectScope scope { GetParam() };
    VarnokTestDatabases &dbs = scope.dbs;
    TestReferences &host = scope.host;
    TestReferences &app = scope.app;
};

// host -> app -> host: each record comes back onto its host row as the host first gave it.
TEST_P(DefectSides, HostToAppToHost)
{
    // The three blocks share the databases and depend on their order. The defect's host save looks
    // up the plan saved in the first block, and the marker's save needs the defect ID that the
    // second block left in the references.
    const DefectSide side = GetParam();
    {
        SCOPED_TRACE("plan");
        plan(2)->Save(dbs.HostContext(), host);
        auto fromHost = fresh<TSyncFullMVPlan>(PlanGuID);
        fromHost->Load(dbs.HostContext(), host);
        EXPECT_EQ(fromHost->FileType, 1); // the host keeps no file type
        EXPECT_EQ(contentOf(*fromHost), PlanBytes);
        auto expected = plan(1);
        // The builder sets no sort, while the loaded row may carry one. Copying it keeps the byte
        // comparison to the other fields, so the sort itself is not checked here.
        expected->SetSort(fromHost->Sort());
        EXPECT_EQ(streamOf(*fromHost), streamOf(*expected));
        fromHost->Save(dbs.AppContext(), app);
        auto fromApp = fresh<TSyncFullMVPlan>(PlanGuID);
        fromApp->Load(dbs.AppContext(), app);
        // The type went in as 2 and came back from the host as 1, so the device name ends in .cad
        // and not in .jpg.
        EXPECT_EQ(fromApp->DeviceFileName(), GuIDToText(PlanGuID) + QStringLiteral(".cad"));
        // The device storage fetches the file beside the row.
        fromApp->SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(PlanBytes));
        // The content has to be attached by now: a host save of a plan without content raises
        // EFileException unless the references' FIgnoreFile is set.
        fromApp->Save(dbs.HostContext(), host);
        auto back = fresh<TSyncFullMVPlan>(PlanGuID);
        back->Load(dbs.HostContext(), host);
        EXPECT_EQ(streamOf(*back), streamOf(*fromHost));
        EXPECT_EQ(contentOf(*back), PlanBytes);
    }
    {
        SCOPED_TRACE("defect");
        auto original = defect();
        original->Save(dbs.HostContext(), host);
        auto fromHost = fresh<TSyncFullMVMangel>(DefectGuID);
        fromHost->Load(dbs.HostContext(), host);
        // Only now is the original cut down; the save above was given the complete defect, so the
        // comparison shows what the host really dropped.
        asHostKeepsIt(*original, side.ex);
        original->SetSort(fromHost->Sort());
        EXPECT_EQ(streamOf(*fromHost), streamOf(*original));
        fromHost->Save(dbs.AppContext(), app);
        auto fromApp = fresh<TSyncFullMVMangel>(DefectGuID);
        fromApp->Load(dbs.AppContext(), app);
        // Holds for every version in the table, also below 20, where the load fetches the contact
        // from a linked row.
        EXPECT_TRUE(fromApp->HasKontakt);
        fromApp->Save(dbs.HostContext(), host);
        auto back = fresh<TSyncFullMVMangel>(DefectGuID);
        back->Load(dbs.HostContext(), host);
        EXPECT_EQ(streamOf(*back), streamOf(*fromHost));
    }
    {
        SCOPED_TRACE("marker");
        auto original = marker();
        original->Save(dbs.HostContext(), host);
        auto fromHost = fresh<TSyncFullMVMarker>(MarkerGuID);
        fromHost->Load(dbs.HostContext(), host);
        // Hosts before 2021 keep no text values. The flag and all five values are reset together
        // to match what a load from such a host leaves in a fresh record.
        if (side.year < 2021) {
            original->HasDataEx1 = false;
            original->TextColor = original->TextPosition = 0;
            original->TextX = original->TextY = original->TextSize = 0;
        }
        EXPECT_EQ(streamOf(*fromHost), streamOf(*original));
        fromHost->Save(dbs.AppContext(), app);
        auto fromApp = fresh<TSyncFullMVMarker>(MarkerGuID);
        fromApp->Load(dbs.AppContext(), app);
        fromApp->Save(dbs.HostContext(), host);
        auto back = fresh<TSyncFullMVMarker>(MarkerGuID);
        back->Load(dbs.HostContext(), host);
        EXPECT_EQ(streamOf(*back), streamOf(*fromHost));
    }
    // Each record was saved to the host twice, first from the builder and then from the app. One
    // row per table proves that the second save updated the first one's row and did not insert
    // another.
    EXPECT_EQ(dbs.HostRows(QStringLiteral("SELECT COUNT(*) FROM Mangel_Plan")).join(','), "1");
    EXPECT_EQ(dbs.HostRows(QStringLiteral("SELECT COUNT(*) FROM Mangel_Erfassung")).join(','), "1");
    EXPECT_EQ(dbs.HostRows(QStringLiteral("SELECT COUNT(*) FROM Mangel_Marker")).join(','), "1");
}

// app -> host -> app: each record comes back onto its app row as the app first gave it, less
// what the host does not keep.
TEST_P(DefectSides, AppToHostToApp)
{
    const DefectSide side = GetParam();
    {
        SCOPED_TRACE("plan");
        plan(3)->Save(dbs.AppContext(), app);
        auto fromApp = fresh<TSyncFullMVPlan>(PlanGuID);
        fromApp->Load(dbs.AppContext(), app);
        // Type 3 survives the app's own row, hence .png; the type is lost only on the way through
        // the host further down.
        EXPECT_EQ(fromApp->DeviceFileName(), GuIDToText(PlanGuID) + QStringLiteral(".png"));
        // The app load does not bring the file itself, and the host save below needs it.
        fromApp->SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(PlanBytes));
        fromApp->Save(dbs.HostContext(), host);
        auto fromHost = fresh<TSyncFullMVPlan>(PlanGuID);
        fromHost->Load(dbs.HostContext(), host);
        fromHost->Save(dbs.AppContext(), app);
        auto back = fresh<TSyncFullMVPlan>(PlanGuID);
        back->Load(dbs.AppContext(), app);
        fromApp->FileType = 1; // a round trip through the host makes it a plan file
        EXPECT_EQ(streamOf(*back), streamOf(*fromApp));
    }
    {
        SCOPED_TRACE("defect");
        // The original is never compared directly. An older app drops some of its fields, so the
        // first load from the app serves as the reference for the second.
        auto original = defect();
        original->Gewerk = QStringLiteral("Putzarbeiten");
        original->HasGewerk = true;
        original->Save(dbs.AppContext(), app);
        auto fromApp = fresh<TSyncFullMVMangel>(DefectGuID);
        fromApp->Load(dbs.AppContext(), app);
        // Version 11 gives false and 12 gives true. The flag tells the host save whether the plan
        // GUID is known at all or just empty.
        EXPECT_EQ(fromApp->HasPlanGuID, side.app >= 12);
        // Version 21 gives false and 22 gives true, whatever the builder had set.
        EXPECT_EQ(fromApp->HasDataEx2, side.app >= 22);
        fromApp->Save(dbs.HostContext(), host);
        auto fromHost = fresh<TSyncFullMVMangel>(DefectGuID);
        fromHost->Load(dbs.HostContext(), host);
        fromHost->Save(dbs.AppContext(), app);
        auto back = fresh<TSyncFullMVMangel>(DefectGuID);
        back->Load(dbs.AppContext(), app);
        // The update leaves what the host did not give (trade, building data) as it was.
        EXPECT_EQ(streamOf(*back), streamOf(*fromApp));
    }
    // Markers are exercised from app version 6 on; 6 itself, the lowest version in the table,
    // takes part.
    if (side.app >= 6) {
        SCOPED_TRACE("marker");
        marker()->Save(dbs.AppContext(), app);
        auto fromApp = fresh<TSyncFullMVMarker>(MarkerGuID);
        fromApp->Load(dbs.AppContext(), app);
        fromApp->Save(dbs.HostContext(), host);
        auto fromHost = fresh<TSyncFullMVMarker>(MarkerGuID);
        fromHost->Load(dbs.HostContext(), host);
        fromHost->Save(dbs.AppContext(), app);
        auto back = fresh<TSyncFullMVMarker>(MarkerGuID);
        back->Load(dbs.AppContext(), app);
        EXPECT_EQ(streamOf(*back), streamOf(*fromApp));
    }
}

// googletest wants unique names built from letters, digits and underscores, so every row of the
// table must differ in at least one of the three values.
INSTANTIATE_TEST_SUITE_P(Versions, DefectSides, testing::ValuesIn(SideCases),
    [](const testing::TestParamInfo<DefectSide> &Info) {
        // { 2019, true, 20 } becomes Host2019ExApp20, and { 2019, false, 19 } becomes
        // Host2019App19.
        return "Host" + std::to_string(Info.param.year) + (Info.param.ex ? "Ex" : "") + "App"
            + std::to_string(Info.param.app);
    });

// Runs on one fixed side that lies above the year and version limits tested elsewhere, so that
// those limits do not get in the way of the rule under test.
class DefectTest : public testing::Test
{
protected:
    DefectScope scope { DefectSide { 2022, true, 29 } };
    VarnokTestDatabases &dbs = scope.dbs;
    TestReferences &host = scope.host;
    TestReferences &app = scope.app;

    // Joins the rows with a semicolon; the columns inside a row are already joined with a bar, as
    // in "0|{...}". A query for one value gives just that value, and a query without rows gives an
    // empty string.
    QString hostValue(const QString &Sql) { return dbs.HostRows(Sql).join(QLatin1Char(';')); }
};

// Below app version 20 a defect's contact lives in a kontakte row of its own; the defect keeps
// the head of its own row (GUID, stamps and sort), only the contact comes from the linked row,
// which is written also for a defect without contact.
TEST(DefectBelowApp20, KeepsItsOwnHeadAndLinksAContactRow)
{
    DefectScope scope({ 2019, false, 19 });
    auto original = defect();
    // Starts at 0, so the nonzero sort found in the row later cannot have come from this record.
    original->SetSort(0);
    original->Save(scope.dbs.AppContext(), scope.app);
    // The first save left its row ID in the references. Without it the second defect gets a row of
    // its own, which the two rows expected below confirm.
    scope.app.ids.remove(vkMVMangel);
    auto second = fresh<TSyncFullMVMangel>(QUuid::createUuid());
    stamps(*second, 5);
    second->Save(scope.dbs.AppContext(), scope.app);
    // The inner join would lose a defect without a linked contact row. Two result rows therefore
    // prove that the second defect, which has no contact, got one too, with NULL for firm and
    // name. The parentID is the negated book ID.
    EXPECT_EQ(scope.dbs.AppRows(QStringLiteral(
                  "SELECT k.parentID, k.type, k.firma, k.name FROM mangel_verfolgung m JOIN "
                  "kontakte k ON k.rowid = m.ansprechpartnerID ORDER BY m.rowid")),
        (QStringList { QStringLiteral("-%1|0|Putz GmbH|Muster, Max").arg(scope.appBook),
            QStringLiteral("-%1|0|<NULL>|<NULL>").arg(scope.appBook) }));
    const qint64 row = scope.dbs.AppRows(QStringLiteral(
        "SELECT rowid FROM mangel_verfolgung WHERE guID = '%1'").arg(GuIDToText(DefectGuID)))
                           .value(0)
                           .toLongLong();
    // The app edits the defect: its own row's stamp changes, the contact row's does not.
    scope.dbs.AppEdit(QStringLiteral("mangel_verfolgung"), row, QStringLiteral("mangel"),
        QStringLiteral("Riss, größer"));
    // Reads stamp and sort straight from the defect's row after the edit, so that the load is
    // measured against the table and not against the saved record.
    auto own = scope.dbs.AppContext().Prepare(
        QStringLiteral("SELECT myChanged, sort FROM mangel_verfolgung WHERE rowid=?1"));
    own->BindInt64(1, row);
    // 100 is SQLite's code for "a row is ready"; the columns may be read only after it.
    ASSERT_EQ(own->Step(), 100);
    const platform::rtl::TDateTime edited = own->ColumnAsDateTime(0, 0);
    const std::int64_t sort = own->ColumnAsInt64(1);
    // Ends this read before the load runs its own statements on the same database.
    own.reset();
    // With a sort of 0 the later comparison would prove nothing, since a fresh record could hold 0
    // as well.
    ASSERT_NE(sort, 0);
    auto loaded = fresh<TSyncFullMVMangel>(DefectGuID);
    // The references now hold the ID of the second defect, so the record has to name its own row.
    loaded->OtherID = row;
    loaded->Load(scope.dbs.AppContext(), scope.app);
    EXPECT_EQ(loaded->GuID(), DefectGuID);
    EXPECT_EQ(loaded->OtherID, row);
    // The edit changed only the defect's own stamp. Had the load taken its head from the contact
    // row, the old stamp would appear here.
    EXPECT_EQ(loaded->FMyEdit, edited);
    EXPECT_EQ(loaded->Sort(), sort);
    EXPECT_EQ(loaded->Kontakt_Firma, QStringLiteral("Putz GmbH"));
    EXPECT_EQ(loaded->Mangel, QStringLiteral("Riss, größer"));
}

TEST_F(DefectTest, PlanLookupTakesBothGuidFormsAndRefusesAnUnknownPlan)
{
    // The expected message is written out in German below, so the language must be set before the
    // save raises it.
    SetLanguage(SyncLanguageGerman);
    plan(1)->Save(dbs.HostContext(), host);
    // The first two forms differ only in braces and letter case and name the same GUID; the third
    // ends in FF instead of 01 and so matches no plan.
    const struct
    {
        const char *stored;
        bool found;
    } cases[] = {
        { "{6A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C01}", true },
        { "6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c01", true },
        { "{6A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3CFF}", false },
    };
    // Read once: the loop rewrites only the row's UniqueID, and its ID stays the same.
    const QString planID = hostValue(QStringLiteral("SELECT ID FROM Mangel_Plan"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        // Changes the stored GUID of the single plan row. The defect keeps asking for PlanGuID, so
        // each pass tests the lookup against another stored form.
        dbs.BookData().ExecSQL(QStringLiteral("UPDATE Mangel_Plan SET UniqueID=:p1"),
            { QString::fromLatin1(c.stored) });
        dbs.BookData().ExecSQL(QStringLiteral("DELETE FROM Mangel_Erfassung"));
        // The row has just been deleted, so its ID must go as well; otherwise the next save would
        // aim at a row that no longer exists.
        host.ids.remove(vkMVMangel);
        auto d = defect();
        if (c.found) {
            d->Save(dbs.HostContext(), host);
            EXPECT_EQ(hostValue(QStringLiteral("SELECT PlanID FROM Mangel_Erfassung")), planID);
        } else {
            // Caught by hand because the message matters too, which EXPECT_THROW would not show.
            try {
                d->Save(dbs.HostContext(), host);
                ADD_FAILURE() << "saved without its plan";
            } catch (const ETextException &e) {
                EXPECT_EQ(e.Message(), SyncText(sErrLinkedPlanNotFound));
                EXPECT_EQ(e.Message(), QStringLiteral("Der verknüpfte Plan konnte nicht gefunden werden."));
            }
            // The refused save must leave nothing behind, not even a defect row without its plan.
            EXPECT_EQ(hostValue(QStringLiteral("SELECT COUNT(*) FROM Mangel_Erfassung")), "0");
        }
    }
}

// An empty plan GUID known to its source gives PlanID 0; a defect from an app below 12 (no
// plan GUID known) leaves the PlanID of its host row alone.
TEST_F(DefectTest, PlanIDByWhatTheSourceKnows)
{
    plan(1)->Save(dbs.HostContext(), host);
    auto d = defect();
    d->Save(dbs.HostContext(), host);
    const QString planID = hostValue(QStringLiteral("SELECT PlanID FROM Mangel_Erfassung"));
    // Makes the next check meaningful: if the plan had not been linked, an untouched PlanID and
    // one reset to 0 would look alike.
    ASSERT_NE(planID, "0");
    d->HasPlanGuID = false;
    d->PlanGuID = QUuid();
    d->Save(dbs.HostContext(), host);
    EXPECT_EQ(hostValue(QStringLiteral("SELECT PlanID FROM Mangel_Erfassung")), planID);
    // No lookup either: no plan row is needed.
    dbs.BookData().ExecSQL(QStringLiteral("DELETE FROM Mangel_Plan"));
    // The GUID is still null, but now it counts as known, so the save writes 0. Nothing but the
    // flag differs from the save before.
    d->HasPlanGuID = true;
    d->Save(dbs.HostContext(), host);
    EXPECT_EQ(hostValue(QStringLiteral("SELECT PlanID FROM Mangel_Erfassung")), "0");
}

// A marker takes its defect's PlanID when it is saved; moving the defect moves the marker
// with its next save only.
TEST_F(DefectTest, MarkerTakesThePlanOfItsDefectAtItsSave)
{
    auto first = plan(1);
    first->Save(dbs.HostContext(), host);
    const QString firstID = hostValue(QStringLiteral("SELECT ID FROM Mangel_Plan"));
    auto d = defect();
    // Known but null: the defect is saved with PlanID 0, which the marker then copies.
    d->HasPlanGuID = true;
    d->PlanGuID = QUuid();
    d->Save(dbs.HostContext(), host);
    auto m = marker();
    m->Save(dbs.HostContext(), host);
    EXPECT_EQ(hostValue(QStringLiteral("SELECT PlanID, MarkerName FROM Mangel_Marker")),
        QStringLiteral("0|") + GuIDToString(MarkerGuID));
    d->PlanGuID = PlanGuID;
    d->Save(dbs.HostContext(), host);
    // Still 0 although the defect has moved: a defect's save does not touch its markers' rows.
    EXPECT_EQ(hostValue(QStringLiteral("SELECT PlanID FROM Mangel_Marker")), "0");
    m->Save(dbs.HostContext(), host);
    EXPECT_EQ(hostValue(QStringLiteral("SELECT PlanID FROM Mangel_Marker")), firstID);
}

// With the references' ignore-files flag a plan save writes name and head only.
TEST_F(DefectTest, IgnoredFilesKeepTheHostsPlanData)
{
    plan(1)->Save(dbs.HostContext(), host);
    auto renamed = plan(1);
    renamed->Bezeichnung = QStringLiteral("OG");
    // With no content attached, the old bytes found by the load below can only be those the first
    // save stored.
    renamed->SetFileContent(nullptr);
    host.FIgnoreFile = true;
    renamed->Save(dbs.HostContext(), host);
    auto loaded = fresh<TSyncFullMVPlan>(PlanGuID);
    loaded->Load(dbs.HostContext(), host);
    EXPECT_EQ(loaded->Bezeichnung, QStringLiteral("OG"));
    EXPECT_EQ(contentOf(*loaded), PlanBytes);
    // Without the flag a plan must bring its file. Missing content and an empty stream are both
    // refused with EFileException, so neither can wipe the stored plan.
    host.FIgnoreFile = false;
    EXPECT_THROW(renamed->Save(dbs.HostContext(), host), EFileException);
    renamed->SetFileContent(std::make_unique<platform::rtl::TMemoryStream>());
    EXPECT_THROW(renamed->Save(dbs.HostContext(), host), EFileException);
}

// Each plan save writes a temporary file of its own and removes it on every path: a file of
// the fixed name another run may be using stays as it is.
TEST_F(DefectTest, PlanSavesUseATemporaryFileOfTheirOwn)
{
    const QString temp = QDir(dbs.Folder()).filePath(QStringLiteral("Temp"));
    QDir().mkpath(temp);
    // TempPath is static and so shared by the whole test program; the old value is put back before
    // the results are checked.
    const QString old = TAppContext::TempPath;
    TAppContext::TempPath = temp + QLatin1Char('/');
    // Stands for the file of another run: it has the fixed name and known content, so both an
    // overwrite and a removal would be noticed.
    QFile other(QDir(temp).filePath(QStringLiteral("SyncPlan")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("another run's plan");
    other.close();
    plan(1)->Save(dbs.HostContext(), host);
    // A failing save (its row is gone) leaves no file either.
    auto missing = plan(1);
    // Points the save at a row that does not exist, so it has to fail and clean up on the error
    // path.
    missing->LocalID = 999;
    EXPECT_ANY_THROW(missing->Save(dbs.HostContext(), host));
    TAppContext::TempPath = old;
    // Just the planted file may remain. Anything else would be a leftover of the successful or of
    // the failing save.
    EXPECT_EQ(QDir(temp).entryList(QDir::Files), QStringList { QStringLiteral("SyncPlan") });
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("another run's plan"));
    auto loaded = fresh<TSyncFullMVPlan>(PlanGuID);
    loaded->Load(dbs.HostContext(), host);
    EXPECT_EQ(contentOf(*loaded), PlanBytes);
}

// Each entry gives a name, a side, an action and the text expected of its refusal. The setup meets
// the other conditions, so that just the one named is violated.
TEST(DefectGates, YearsVersionsAndReferences)
{
    CheckGates({
        { "plan host save 2014", { 2014, false, 29 },
            [](DefectScope &s) { plan(1)->Save(s.dbs.HostContext(), s.host); },
            "Jahres-Version darf minimal 2015 sein!" },
        { "defect host load 2014", { 2014, false, 29 },
            [](DefectScope &s) { defect()->Load(s.dbs.HostContext(), s.host); },
            "Jahres-Version darf minimal 2015 sein!" },
        { "defect host save 2014", { 2014, false, 29 },
            [](DefectScope &s) { defect()->Save(s.dbs.HostContext(), s.host); },
            "Jahres-Version darf minimal 2015 sein!" },
        { "marker host save 2014", { 2014, false, 29 },
            [](DefectScope &s) { marker()->Save(s.dbs.HostContext(), s.host); },
            "Jahres-Version darf minimal 2015 sein!" },
        { "type 3 marker host save 2020", { 2020, true, 29 },
            [](DefectScope &s) {
                // Gives the marker a defect ID, since without one the save would be refused for
                // MvMaID before the year rule could show. The app entry for type 3 does the same.
                s.host.ids[vkMVMangel] = 1;
                marker(3)->Save(s.dbs.HostContext(), s.host);
            },
            "Jahres-Version darf minimal 2021 sein!" },
        { "defect app save 5", { 2022, true, 5 },
            [](DefectScope &s) { defect()->Save(s.dbs.AppContext(), s.app); }, "" },
        { "plan app save 5", { 2022, true, 5 },
            [](DefectScope &s) { plan(1)->Save(s.dbs.AppContext(), s.app); }, "" },
        { "type 3 marker app save 26", { 2022, true, 26 },
            [](DefectScope &s) {
                s.app.ids[vkMVMangel] = 1;
                marker(3)->Save(s.dbs.AppContext(), s.app);
            },
            "" },
        { "plan without book", { 2022, true, 29 },
            [](DefectScope &s) {
                // Drops every ID from the references, including the book's, and the plan save has
                // to name the one it misses.
                s.host.ids.clear();
                plan(1)->Save(s.dbs.HostContext(), s.host);
            },
            "BookID" },
        { "marker without defect", { 2022, true, 29 },
            [](DefectScope &s) { marker()->Save(s.dbs.AppContext(), s.app); }, "MvMaID" },
        { "marker host save without defect", { 2022, true, 29 },
            [](DefectScope &s) { marker()->Save(s.dbs.HostContext(), s.host); }, "MvMaID" },
        { "defect load without row ID", { 2022, true, 29 },
            [](DefectScope &s) { defect()->Load(s.dbs.HostContext(), s.host); }, "ID" },
    },
        [](DefectScope &s) {
            // Checks the app's marker table by itself: no refused action may leave a marker row
            // there.
            EXPECT_EQ(s.dbs.AppRows(QStringLiteral("SELECT COUNT(*) FROM mangel_marker")),
                QStringList { QStringLiteral("0") });
        });
}

// A year-2020 host has no text values: the load ignores them; a marker of type 3 there fails
// after its row was read.
TEST(DefectMarker, HostBelow2021IgnoresTextValuesAndRefusesType3)
{
    DefectScope scope({ 2020, true, 29 });
    // The ID alone satisfies the marker's save; no defect row is needed for this test.
    scope.host.ids[vkMVMangel] = 1;
    // The record still has HasDataEx1 set. A year-2020 host accepts a type 1 marker in spite of it
    // and keeps no text values.
    marker()->Save(scope.dbs.HostContext(), scope.host);
    auto loaded = fresh<TSyncFullMVMarker>(MarkerGuID);
    loaded->Load(scope.dbs.HostContext(), scope.host);
    EXPECT_FALSE(loaded->HasDataEx1);
    EXPECT_EQ(loaded->TextColor, 0);
    EXPECT_EQ(loaded->TextSize, 0);
    // Set by SQL because a save of a type 3 marker to this host would itself be refused.
    scope.dbs.BookData().ExecSQL(QStringLiteral("UPDATE Mangel_Marker SET MarkerTyp=3"));
    auto type3 = fresh<TSyncFullMVMarker>(MarkerGuID);
    EXPECT_THROW(type3->Load(scope.dbs.HostContext(), scope.host), EYearException);
    // The year check comes after the fields are filled, so a record whose load raised is no longer
    // blank: type and text already hold the row's values.
    EXPECT_EQ(type3->MarkerType, 3);
    EXPECT_EQ(type3->Text, QStringLiteral("M17"));
}

TEST(DefectPlanFiles, DeviceFileNameByFileType)
{
    // Types 0 and 9 show the fallback: whatever is not 2 or 3 gets .cad. The path uses the GUID in
    // lower case without braces.
    const struct
    {
        std::uint8_t type;
        const char *extension;
    } cases[] = { { 0, ".cad" }, { 1, ".cad" }, { 2, ".jpg" }, { 3, ".png" }, { 9, ".cad" } };
    for (const auto &c : cases) {
        auto p = plan(c.type);
        EXPECT_EQ(p->DeviceFilePath(),
            QStringLiteral("/Plaene/6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c01")
                + QLatin1String(c.extension));
    }
}

TEST(DefectPlanFiles, IsAppFormatFileReadsTheMagicAndKeepsThePosition)
{
    // Ten bytes decide the answer. Further bytes behind them do no harm, one differing byte gives
    // false, and fewer than ten (9, 1 or 0) raise a read error instead of answering false.
    const struct
    {
        const char *hex;
        bool device;
        bool raises;
    } cases[] = {
        { "ea03000003 00bb4b4201", true, false },
        { "ea03000003 00bb4b4201 0a0b0c", true, false },
        { "ea03000003 00ba4b4201", false, false },
        { "00000000000000000000", false, false },
        { "ea03000003 00bb4b42", false, true },
        { "ea", false, true },
        { "", false, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hex);
        TSyncFullMVPlan p;
        const QByteArray bytes = QByteArray::fromHex(QByteArray(c.hex).replace(' ', ""));
        p.SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(bytes));
        // Starts in the middle, for example at 5 of 10 or 4 of 9 bytes, so a rewind to the start
        // or a stop behind the magic would be noticed.
        p.FileContent()->SetPosition(bytes.size() / 2);
        if (c.raises)
            EXPECT_THROW(p.IsAppFormatFile(), platform::rtl::EReadError);
        else
            EXPECT_EQ(p.IsAppFormatFile(), c.device);
        // Checked after the raising cases too: the position has to be restored even when the read
        // fails.
        EXPECT_EQ(p.FileContent()->Position(), bytes.size() / 2);
    }
    // No content at all is not an error, unlike an empty stream.
    EXPECT_FALSE(TSyncFullMVPlan().IsAppFormatFile());
}

TEST(DefectDisplay, Texts)
{
    platform::rtl::TFormatSettings german = platform::rtl::TFormatSettings::German();
    // The settings are shared by the whole process, so the old ones are kept and restored once the
    // marker texts, the only ones here with decimals, are done.
    const platform::rtl::TFormatSettings old = platform::rtl::RegionalSettings();
    platform::rtl::SetRegionalSettings(german);
    auto m = marker();
    EXPECT_EQ(m->GetDisplayText(), QStringLiteral("1,5, 2,25: M17"));
    m->Text.clear();
    // A third has no finite decimal form; the display stops at 15 significant digits. With the
    // text empty, the colon goes as well.
    m->X = 1.0 / 3;
    EXPECT_EQ(m->GetDisplayText(), QStringLiteral("0,333333333333333, 2,25"));
    platform::rtl::SetRegionalSettings(old);
    auto d = defect();
    EXPECT_EQ(d->GetDisplayText(), QStringLiteral("17: Riss in der Wand"));
    d->Mangel.clear();
    EXPECT_EQ(d->GetDisplayText(), QStringLiteral("17"));
    EXPECT_EQ(plan(1)->GetDisplayText(), QStringLiteral("Erdgeschoss"));
}

// ---- Record streams --------------------------------------------------------------------------

QByteArray bytesOf(TSyncFullDataVK &Record)
{
    // The raw bytes of the stream. Taking the base class lets records held only as TSyncFullDataVK
    // be written too.
    platform::rtl::TMemoryStream stream;
    Record.Write(nullptr, stream, 2015.0f);
    return stream.Data();
}

TEST(DefectStreams, BlocksAsTheFormatLaysThemOut)
{
    auto d = defect();
    // Adds the optional remark copy and trade, so that the stream contains all nine blocks of a
    // defect.
    d->HasBemerkungRtf = true;
    d->BemerkungRtf = QStringLiteral("{\\rtf1 beobachten}");
    d->HasGewerk = true;
    d->Gewerk = QStringLiteral("Putz");
    const Decoded defectStream = decodeRecord(bytesOf(*d));
    // The list is compared in order, so the sequence of the blocks is part of the format: 630101
    // stands before 630001, and the contact before the extension.
    EXPECT_EQ(defectStream.tags(),
        (QList<std::int32_t> { 600000, 601000, 602000, 630000, 630101, 630001, 620000, 630002,
            610000 }));
    // Each call reads the next field, so the order of these checks is the order in the stream, and
    // atEnd proves that nothing follows.
    PayloadReader fields { defectStream.payload(630000) };
    EXPECT_EQ(fields.i32(), 17);
    EXPECT_EQ(fields.str(), QStringLiteral("Riss in der Wand"));
    EXPECT_EQ(fields.f64(), at(9, 12));
    EXPECT_EQ(fields.str(), QStringLiteral("offen"));
    EXPECT_EQ(fields.f64(), at(10, 6));
    EXPECT_EQ(fields.str(), QStringLiteral("Meier"));
    EXPECT_EQ(fields.str(), QStringLiteral("beobachten"));
    EXPECT_EQ(fields.str(), QStringLiteral("6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c01"));
    EXPECT_TRUE(fields.atEnd());
    PayloadReader gewerk { defectStream.payload(602000) };
    EXPECT_TRUE(gewerk.boolean());
    EXPECT_EQ(gewerk.str(), QStringLiteral("Putz"));
    PayloadReader rtf { defectStream.payload(630101) };
    EXPECT_EQ(rtf.str(), d->BemerkungRtf);
    // Repeats the two dates, which 630000 already holds as plain doubles, in the stamp form. When
    // both blocks are present, a reader ends up with these.
    PayloadReader dates { defectStream.payload(630001) };
    EXPECT_EQ(dates.stamp(), at(9, 12));
    EXPECT_EQ(dates.stamp(), at(10, 6));
    EXPECT_TRUE(dates.atEnd());
    PayloadReader ex { defectStream.payload(630002) };
    EXPECT_TRUE(ex.boolean());
    EXPECT_EQ(ex.stamp(), at(3, 8));
    EXPECT_EQ(ex.str(), QStringLiteral("Haus 1"));
    EXPECT_EQ(ex.str(), QStringLiteral("EG"));
    EXPECT_EQ(ex.str(), QStringLiteral("0.12"));
    EXPECT_TRUE(ex.atEnd());
    PayloadReader kontakt { defectStream.payload(620000) };
    // The contact block opens with the defect's own GUID; the two doubles after it are only read
    // past to reach the firm.
    EXPECT_EQ(kontakt.str(), GuIDToText(DefectGuID));
    kontakt.f64();
    kontakt.f64();
    EXPECT_EQ(kontakt.str(), QStringLiteral("Putz GmbH"));
    EXPECT_EQ(kontakt.str(), QStringLiteral("Muster, Max"));

    // Without RTF, contact and extension: no 630101 and 620000, 630002 says false.
    auto bare = fresh<TSyncFullMVMangel>(DefectGuID);
    const Decoded bareStream = decodeRecord(bytesOf(*bare));
    EXPECT_EQ(bareStream.tags(),
        (QList<std::int32_t> { 600000, 601000, 602000, 630000, 630001, 630002, 610000 }));
    EXPECT_EQ(PayloadReader { bareStream.payload(630000) }.pos, 0);
    // Reads seven fields just to reach the eighth. An unset plan GUID is written as a full null
    // GUID in text form, not as an empty string.
    PayloadReader empty { bareStream.payload(630000) };
    empty.i32();
    empty.str();
    empty.f64();
    empty.str();
    empty.f64();
    empty.str();
    empty.str();
    EXPECT_EQ(empty.str(), QStringLiteral("00000000-0000-0000-0000-000000000000"));
    // The block stays even without the data and shrinks to one false byte; the 620000 block, by
    // contrast, is left out.
    EXPECT_EQ(bareStream.payload(630002), QByteArray(1, '\0'));

    auto m = marker();
    const Decoded markerStream = decodeRecord(bytesOf(*m));
    // Tags have a meaning per class: 630001 holds the text values of a marker but the dates of a
    // defect.
    EXPECT_EQ(markerStream.tags(), (QList<std::int32_t> { 600000, 601000, 630000, 630001, 610000 }));
    PayloadReader mf { markerStream.payload(630000) };
    EXPECT_EQ(mf.i32(), 1);
    for (double v : { 1.5, 2.25, 0.5, 0.75, 45.0 })
        EXPECT_EQ(mf.f64(), v);
    EXPECT_EQ(mf.str(), QStringLiteral("M17"));
    EXPECT_EQ(mf.str(), QStringLiteral("riss.jpg"));
    EXPECT_TRUE(mf.atEnd());
    // The stream gives position and size as doubles first, then colour and text position as
    // integers, which is not the order in which the builder sets them.
    PayloadReader mt { markerStream.payload(630001) };
    EXPECT_EQ(mt.f64(), 1.25);
    EXPECT_EQ(mt.f64(), 3.5);
    EXPECT_EQ(mt.f64(), 12.0);
    EXPECT_EQ(mt.i32(), 255);
    EXPECT_EQ(mt.i32(), 2);
    EXPECT_TRUE(mt.atEnd());
    m->HasDataEx1 = false;
    EXPECT_EQ(decodeRecord(bytesOf(*m)).tags(),
        (QList<std::int32_t> { 600000, 601000, 630000, 610000 }));

    auto p = plan(2);
    const Decoded planStream = decodeRecord(bytesOf(*p));
    EXPECT_EQ(planStream.tags(), (QList<std::int32_t> { 600000, 601000, 630000, 610000 }));
    PayloadReader pf { planStream.payload(630000) };
    // The file type takes a single byte and the name follows. With atEnd below, this shows that
    // the file content is not part of the block.
    EXPECT_EQ(pf.byte(), 2);
    EXPECT_EQ(pf.str(), QStringLiteral("Erdgeschoss"));
    EXPECT_TRUE(pf.atEnd());
}

// Every class reads its own stream back; a record read into a fresh one writes the same bytes.
TEST(DefectStreams, EveryClassReadsItsOwnStream)
{
    auto d = defect();
    d->HasBemerkungRtf = true;
    d->BemerkungRtf = QStringLiteral("{\\rtf1 beobachten}");
    // Functions instead of finished records, so that each pass builds and owns a new one; the
    // streams held by plans are not shared.
    const std::function<std::unique_ptr<TSyncFullDataVK>()> records[] = {
        [] { return std::unique_ptr<TSyncFullDataVK>(plan(3)); },
        [&] {
            auto copy = defect();
            copy->HasBemerkungRtf = true;
            copy->BemerkungRtf = d->BemerkungRtf;
            return std::unique_ptr<TSyncFullDataVK>(std::move(copy));
        },
        [] { return std::unique_ptr<TSyncFullDataVK>(marker(3)); },
    };
    for (const auto &make : records) {
        auto written = make();
        const QByteArray bytes = bytesOf(*written);
        // Builds the reading object from the type ID alone, so the test also covers that the ID
        // leads back to the right class.
        std::unique_ptr<TSyncFullDataVK> read(CreateVarnokFullData(written->DataInfo()->TypeID()));
        ASSERT_TRUE(read);
        platform::rtl::TMemoryStream in(bytes);
        read->Read(nullptr, in);
        EXPECT_EQ(bytesOf(*read).toHex().toStdString(), bytes.toHex().toStdString());
        // Every cut of the stream is read without a crash: either it raises or it stops.
        ReadEveryCut(bytes, written->DataInfo()->TypeID());
    }
}

// 630001 overrides the double dates of 630000; without it they stay. Without 620000 the
// contact the record had stays.
TEST(DefectStreams, DatesAndContactByTheBlocksPresent)
{
    auto d = defect();
    // 0.25 / 86400 is about 0.0000029 days. The stamp form is coarser and drops it, so the value
    // read back tells which of the two blocks supplied the date.
    d->Frist = TNullableDateTime(at(9, 12) + 0.25 / 86400); // a quarter second: only the double keeps it
    const Decoded full = decodeRecord(bytesOf(*d));
    // Puts a stream together from the version and the chosen blocks of the complete one, so the
    // cases differ only in which blocks are present.
    auto record = [&](std::initializer_list<std::int32_t> tags) {
        Bytes b;
        b.f32(2015.0f);
        for (std::int32_t tag : tags)
            b.block(tag, full.payload(tag));
        return b.b;
    };
    const struct
    {
        const char *name;
        QByteArray bytes;
        platform::rtl::TDateTime frist;
        bool kontaktBefore;
        const char *firma;
    } cases[] = {
        { "both date blocks", record({ 600000, 630000, 630001, 620000, 610000 }), at(9, 12),
            false, "Putz GmbH" },
        { "doubles only", record({ 600000, 630000, 610000 }), at(9, 12) + 0.25 / 86400, false, "" },
        { "no contact block, contact before", record({ 600000, 630000, 610000 }),
            at(9, 12) + 0.25 / 86400, true, "Alt GmbH" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TSyncFullMVMangel read;
        // Gives the record a contact before the read, to show that a stream without 620000 neither
        // clears nor replaces it.
        if (c.kontaktBefore) {
            read.Kontakt_Firma = QStringLiteral("Alt GmbH");
            read.HasKontakt = true;
        }
        platform::rtl::TMemoryStream in(c.bytes);
        read.Read(nullptr, in);
        EXPECT_DOUBLE_EQ(read.Frist.GetValue(), c.frist);
        EXPECT_EQ(read.Kontakt_Firma, QString::fromUtf8(c.firma));
        // A contact is expected exactly where the case names a firm, whether it came from the
        // stream or was there before.
        EXPECT_EQ(read.HasKontakt, *c.firma != 0);
        EXPECT_TRUE(read.HasPlanGuID);
        EXPECT_EQ(read.GuID(), DefectGuID);
    }
}

TEST(DefectStreams, Layouts2014)
{
    {
        Bytes b;
        // The 2014 layout has no block tags: the fields follow the version directly, and a
        // marker's stream begins with its type, without GUID or stamps.
        b.f32(2014.0f).i32(2).f64(1.5).f64(2.5).f64(3).f64(4).f64(90).str("T").str("a.jpg");
        TSyncFullMVMarker m;
        platform::rtl::TMemoryStream in(b.b);
        m.Read(nullptr, in);
        EXPECT_EQ(m.MarkerType, 2);
        EXPECT_EQ(m.X, 1.5);
        EXPECT_EQ(m.Angle, 90);
        EXPECT_EQ(m.Datei, QStringLiteral("a.jpg"));
        EXPECT_FALSE(m.HasDataEx1);
        // Stopping exactly at the end shows that every field was taken in its proper width; one
        // read too short or too long would miss it.
        EXPECT_EQ(in.Position(), in.Size());
    }
    {
        Bytes b;
        // Here the head comes first: GUID, sort and the two stamps. The second stamp is 0, which
        // reads back as an empty date.
        b.f32(2014.0f).str(GuIDToText(PlanGuID)).i32(3).f64(at(1, 12)).f64(0).byte(2).str("EG");
        TSyncFullMVPlan p;
        platform::rtl::TMemoryStream in(b.b);
        p.Read(nullptr, in);
        EXPECT_EQ(p.GuID(), PlanGuID);
        EXPECT_EQ(p.Sort(), 3);
        EXPECT_EQ(p.FileType, 2);
        EXPECT_EQ(p.Bezeichnung, QStringLiteral("EG"));
        EXPECT_TRUE(p.PcEdit().IsEmpty());
    }
    {
        Bytes b;
        b.f32(2014.0f).str(GuIDToText(DefectGuID)).i32(1).f64(at(2, 12)).f64(at(2, 12));
        b.i32(5).str("Riss").f64(at(9, 12)).str("offen").f64(0).str("Meier").str("Bem");
        b.str(GuIDToText(PlanGuID));
        // The contact brings a GUID and stamps of its own. They must be read past and must not
        // replace the defect's, which the checks on GuID and FMyEdit below confirm.
        b.str(GuIDToText(QUuid::createUuid())).f64(at(1, 1)).f64(at(1, 1));
        for (const char *s : { "Firma", "Name", "Mail", "Tel", "Cel", "Fax", "PLZ", "Ort", "Str" })
            b.str(s);
        TSyncFullMVMangel d;
        // Set beforehand to show that the read resets the trade flag, since this layout has no
        // trade.
        d.HasGewerk = true;
        d.Gewerk = QStringLiteral("x");
        platform::rtl::TMemoryStream in(b.b);
        d.Read(nullptr, in);
        EXPECT_EQ(d.GuID(), DefectGuID);
        EXPECT_EQ(d.FMyEdit, at(2, 12));
        EXPECT_EQ(d.Nummer, 5);
        EXPECT_EQ(d.Frist.GetValue(), at(9, 12));
        // The date was written as 0 and comes back as empty, not as the zero day.
        EXPECT_TRUE(d.KontrolleAm.IsEmpty());
        EXPECT_EQ(d.PlanGuID, PlanGuID);
        EXPECT_TRUE(d.HasPlanGuID);
        EXPECT_EQ(d.Kontakt_Str, QStringLiteral("Str"));
        EXPECT_TRUE(d.HasKontakt);
        EXPECT_FALSE(d.HasGewerk);
        EXPECT_FALSE(d.HasDataEx2);
        EXPECT_EQ(in.Position(), in.Size());
    }
}

// Equalise takes the other record's content; a defect counts as changed afterwards; text values
// and building data only when the source has them.
TEST(DefectEqualise, TakesContentByTheSourcesFlags)
{
    auto source = defect();
    // The building values stay in the source; only the flag says it has none, and Equalise has to
    // go by the flag.
    source->HasDataEx2 = false;
    TSyncFullMVMangel target;
    target.Gebaude = QStringLiteral("alt");
    target.HasDataEx2 = true;
    target.Equalise(source.get(), TSyncItmChanges());
    EXPECT_TRUE(target.IsChanged);
    EXPECT_EQ(target.Gebaude, QStringLiteral("alt"));
    EXPECT_EQ(target.Kontakt_Firma, QStringLiteral("Putz GmbH"));
    EXPECT_EQ(target.PlanGuID, PlanGuID);
    EXPECT_EQ(target.GuID(), DefectGuID);
    TSyncFullMVMarker m;
    auto other = marker();
    other->HasDataEx1 = false;
    m.TextSize = 7;
    m.Equalise(other.get(), TSyncItmChanges());
    EXPECT_EQ(m.TextSize, 7);
    EXPECT_EQ(m.Text, QStringLiteral("M17"));
    // The source is a defect and the target a marker: records of different classes are refused.
    EXPECT_ANY_THROW(m.Equalise(source.get(), TSyncItmChanges()));
    TSyncFullMVPlan p;
    // The temporary plan lives until the end of this statement, so the raw pointer stays valid for
    // the whole call.
    p.Equalise(plan(3).get(), TSyncItmChanges());
    EXPECT_EQ(p.FileType, 3);
    // The file type is taken over but not the content, although the source had some. Such a plan
    // needs its file attached before a host save.
    EXPECT_FALSE(p.FileContent());
}

// A remark in RTF reaches an RTF-less device as plain text, and the record keeps its RTF copy.
TEST(DefectRtf, PlainRemarkWithTheCopyKept)
{
    auto d = defect();
    d->Bemerkung = QStringLiteral("{\\rtf1\\ansi Riss {\\b breit}\\par}");
    d->BemerkungRtf = d->Bemerkung;
    d->HasBemerkungRtf = true;
    EXPECT_TRUE(d->ContainsRtf());
    d->RemoveRtfIfNeeded(true);
    // Looks at the remark and not at its copy: the copy still holds RTF here, yet the answer is
    // false.
    EXPECT_FALSE(d->ContainsRtf());
    // Trimmed, so whitespace left by the closing paragraph mark does not matter.
    EXPECT_EQ(d->Bemerkung.trimmed(), QStringLiteral("Riss breit"));
    const Decoded s = decodeRecord(bytesOf(*d));
    EXPECT_EQ(PayloadReader { s.payload(630101) }.str(), d->BemerkungRtf);
}

} // namespace
