/*
 * Sends filled diary records of five kinds between a host database and an app database and checks
 * what survives. The Classes table supplies a factory and a filler per kind, and the parametrised
 * tests save one record, load it into a fresh one, save that on the other side and compare the
 * resulting streams. The shared state is the pair of TestReferences: a save puts the new row's ID
 * there, and later loads and saves use it to find the same row, so the order of the steps matters.
 * The edge tests run on one fixed pair of versions and cover NULLs, sorts, stamps, failures and
 * fields that older versions do not know.
 */
#include "VarnokRubricDatabases.h"
#include "VarnokTestDatabases.h"

#include "db/DatabaseExceptions.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullRubrik.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace synchronisation;
using namespace varnoktest;
using platform::rtl::EncodeDateTime;

namespace {

// Each loading record gets this GUID first, because a load without one throws EGuIDException
// before it looks at the references.
const QUuid EntryGuID { QStringLiteral("{3F2504E0-4F89-41D3-9A0C-0305E82C3301}") };

// Times of day that a double holds exactly, so that values compare equal after the databases.
platform::rtl::TDateTime at(int Day, int Hour, int Minute)
{
    // As a fraction of a day a time is an exact double when its minutes since midnight divide by
    // 45: 07:30 is 450 minutes, and 450 / 1440 = 0.3125. A time such as 08:00, one third of a day,
    // would bring rounding into the comparisons.
    return EncodeDateTime(2021, 6, Day, Hour, Minute, 0, 0);
}

// One row of the table that lets a single test body run over record types that share only their
// base class.
struct RubricClass
{
    const char *name;
    // Returns a new, empty record on each call, so a test can load into an object that holds
    // nothing from an earlier step.
    std::function<std::unique_ptr<TSyncFullRubrik>()> create;
    // Gives every field a value of its own.
    std::function<void(TSyncFullRubrik &)> fill;
};

// A new kind needs only a row here to take part in both round trips. The name ends up in the
// failure trace, since all kinds run inside one test.
const RubricClass Classes[] = {
    { "Witterung", [] { return std::make_unique<TSyncFullWitterung>(); },
        [](TSyncFullRubrik &r) {
            // The cast is to a reference, so a filler paired with the wrong factory throws
            // std::bad_cast instead of quietly filling nothing.
            auto &w = dynamic_cast<TSyncFullWitterung &>(r);
            w.Zeit = TNullableDateTime(at(3, 7, 30));
            w.Wolken = QStringLiteral("bedeckt");
            w.Regen = QStringLiteral("Niesel");
            w.Wind = QStringLiteral("böig");
            w.Temperatur = QStringLiteral("12 °C");
            w.Luftfeuchte = QStringLiteral("80 %");
        } },
    { "Anwesend", [] { return std::make_unique<TSyncFullAnwesend>(); },
        [](TSyncFullRubrik &r) {
            auto &a = dynamic_cast<TSyncFullAnwesend &>(r);
            a.Firma = QStringLiteral("Bau GmbH");
            // Anzahl2 stays empty between two filled counts, so the trips also carry a missing
            // value. The counts that are set are not 0, because the host gives a 0 back as empty.
            a.Anzahl1 = TNullableInteger(3);
            a.Anzahl3 = TNullableInteger(5);
            a.Person1 = QStringLiteral("Maurer");
            a.Person2 = QStringLiteral("Helfer");
            a.Person3 = QStringLiteral("Poliere");
            a.Taetigkeit = QStringLiteral("Mauern");
            a.Sonstiges = QStringLiteral("Lange Notiz mit Ümlauten");
        } },
    { "Abnahme", [] { return std::make_unique<TSyncFullAbnahme>(); },
        [](TSyncFullRubrik &r) {
            auto &a = dynamic_cast<TSyncFullAbnahme &>(r);
            a.Firma = QStringLiteral("Dach KG");
            a.Leistung = QStringLiteral("Dachstuhl");
            a.AbgenommenVon = QStringLiteral("Meier");
            a.Bemerkungen = QStringLiteral("ohne Mängel");
            a.AbgenommenAm = TNullableDateTime(at(4, 9, 0));
            a.Gewerk = QStringLiteral("Zimmerer");
            // The flag says that the trade is known. Without it a save leaves the host's Gewerk
            // column alone, and the text above would not arrive.
            a.HasGewerk = true;
        } },
    { "Plan", [] { return std::make_unique<TSyncFullPlan>(); },
        [](TSyncFullRubrik &r) {
            auto &p = dynamic_cast<TSyncFullPlan &>(r);
            p.Name = QStringLiteral("Grundriss EG");
            p.Nummer = QStringLiteral("A-101");
            p.Index = QStringLiteral("c");
            p.Bauteil_Lage = QStringLiteral("Haus 1");
            p.EingangBei = QStringLiteral("Bauleitung");
            p.Bemerkungen = QStringLiteral("Vorabzug");
            p.Stand = TNullableDateTime(at(1, 0, 0));
            p.EingangAm = TNullableDateTime(at(2, 9, 0));
            p.Ersteller = QStringLiteral("Architekt");
            // Works for the author as HasGewerk does for the trade: text and flag must be set
            // together.
            p.HasErsteller = true;
        } },
    { "Grossgeraet", [] { return std::make_unique<TSyncFullGrossgeraet>(); },
        [](TSyncFullRubrik &r) {
            auto &g = dynamic_cast<TSyncFullGrossgeraet &>(r);
            g.Einsatz = QStringLiteral("Kran");
            g.Ausfallursache = QStringLiteral("Sturm");
            g.Abgang = TNullableDateTime(at(5, 18, 0));
            g.Zugang = TNullableDateTime(at(5, 6, 0));
            // A duration held as a time without a date: 2:15 is 135 of 1440 minutes, exactly
            // 0.09375 of a day.
            g.Ausfalldauer = TNullableDateTime(platform::rtl::EncodeTime(2, 15, 0, 0));
        } },
};

// The record as its stream: every field in one comparable value.
std::string streamOf(TSyncFullRubrik &Record)
{
    // Each record is written with the same 2015.0 layout, so two results differ only where the
    // records do. Hex text keeps a failed comparison printable.
    platform::rtl::TMemoryStream stream;
    Record.Write(nullptr, stream, 2015.0f);
    return stream.Data().toHex().toStdString();
}

// Builds the starting record of a round trip; GUID, sort and edit times are common to all kinds
// and are set after the filler has run.
std::unique_ptr<TSyncFullRubrik> filled(const RubricClass &Class)
{
    auto record = Class.create();
    Class.fill(*record);
    record->SetGuID(EntryGuID);
    // The first new row under a report gets sort 1 whatever the record says, so the original
    // already carries the sort it will come back with.
    record->SetSort(1);
    record->FMyEdit = at(7, 12, 0);
    record->FPcEdit = TNullableDateTime(record->FMyEdit);
    return record;
}

// The fields a host of this year and extension keeps; the rest are unknown and empty.
void maskForHost(TSyncFullRubrik &Record, int Year, bool Ex)
{
    // Changes the record in place, so it must run after the original was saved with all its
    // fields. Flag and text are cleared together because a load from such a host leaves both
    // unset.
    if (!Ex && Record.HasGewerk) {
        Record.HasGewerk = false;
        Record.Gewerk.clear();
    }
    // The pointer cast gives null for the other kinds, which skips them. The bound is exclusive: a
    // 2015 host loses the author, a 2016 host keeps it.
    if (auto *plan = dynamic_cast<TSyncFullPlan *>(&Record); plan && Year < 2016) {
        plan->HasErsteller = false;
        plan->Ersteller.clear();
    }
}

// GoogleTest builds a new fixture for each test and parameter, so no rows or references carry over
// from one pair of versions to the next.
class RubricSides : public testing::TestWithParam<RubricSide>
{
protected:
    // Must stay the first member: the references below bind to its parts, and members are
    // initialised in the order of their declaration.
    RubricScope scope { GetParam() };
    VarnokTestDatabases &dbs = scope.dbs;
    TestReferences &host = scope.host;
    TestReferences &app = scope.app;
};

// Host -> app -> host: every field the host keeps comes back; fields the app lacks leave the
// host's columns as they were.
TEST_P(RubricSides, HostToAppToHost)
{
    const RubricSide side = GetParam();
    for (const RubricClass &rubric : Classes) {
        SCOPED_TRACE(rubric.name);
        auto original = filled(rubric);
        // Creates the host row and leaves its ID in the host references; the load that follows
        // would throw ERefsException without it.
        original->Save(dbs.HostContext(), host);

        // Starts from a blank record with only the GUID, so a field that the load misses shows up
        // as a difference.
        auto fromHost = rubric.create();
        fromHost->SetGuID(EntryGuID);
        fromHost->Load(dbs.HostContext(), host);
        fromHost->Save(dbs.AppContext(), app);

        auto fromApp = rubric.create();
        fromApp->SetGuID(EntryGuID);
        fromApp->Load(dbs.AppContext(), app);
        // The host references still hold the row's ID, so this updates the row saved first and
        // does not add a second one.
        fromApp->Save(dbs.HostContext(), host);

        auto back = rubric.create();
        back->SetGuID(EntryGuID);
        back->Load(dbs.HostContext(), host);
        // The mask goes on the expectation, not on the loaded record: a host that returned a trade
        // or author it should not know would then fail the comparison.
        maskForHost(*original, side.year, side.ex);
        EXPECT_EQ(streamOf(*back), streamOf(*original));
    }
}

// App -> host -> app: the app row ends as it started.
TEST_P(RubricSides, AppToHostToApp)
{
    for (const RubricClass &rubric : Classes) {
        SCOPED_TRACE(rubric.name);
        // The filled record is only needed for this save, and the row ID stays behind in the app
        // references.
        filled(rubric)->Save(dbs.AppContext(), app);
        auto first = rubric.create();
        first->SetGuID(EntryGuID);
        first->Load(dbs.AppContext(), app);
        first->Save(dbs.HostContext(), host);

        auto fromHost = rubric.create();
        fromHost->SetGuID(EntryGuID);
        fromHost->Load(dbs.HostContext(), host);
        fromHost->Save(dbs.AppContext(), app);

        // The comparison below is with the first load, not with the filled record. That load
        // already shows what this app version keeps, so no mask is needed here.
        auto back = rubric.create();
        back->SetGuID(EntryGuID);
        back->Load(dbs.AppContext(), app);
        EXPECT_EQ(streamOf(*back), streamOf(*first));
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, RubricSides,
    testing::ValuesIn(RubricSideCases),
    [](const testing::TestParamInfo<RubricSide> &Info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique: year 2022 with the extension and app 29 gives Host2022ExApp29.
        return "Host" + std::to_string(Info.param.year) + (Info.param.ex ? "Ex" : "") + "App"
            + std::to_string(Info.param.app);
    });

class RubricEdges : public testing::Test
{
protected:
    // Year 2022 with the extension and app version 29. Tests that need an older app lower the
    // version on the context themselves.
    RubricScope scope { RubricSide { 2022, true, 29 } };
    VarnokTestDatabases &dbs = scope.dbs;
    TestReferences &host = scope.host;
    TestReferences &app = scope.app;
};

TEST_F(RubricEdges, WeatherShowsItsTimeOrThatItHasNone)
{
    // The language is state shared by the whole process. It is put back at the end, and a failed
    // EXPECT does not stop the test before that line.
    const int language = GetLanguage();
    TSyncFullWitterung weather;
    weather.SetGuID(EntryGuID);
    weather.Save(dbs.HostContext(), host);
    TSyncFullWitterung loaded;
    loaded.SetGuID(EntryGuID);
    loaded.Load(dbs.HostContext(), host);
    EXPECT_TRUE(loaded.Zeit.IsEmpty());
    // The display text is built at each call in the current language, so the same loaded record
    // answers in English here and in German, locale 1031, below.
    SetLanguage(SyncLanguageEnglish);
    EXPECT_EQ(loaded.GetDisplayText(), QStringLiteral("<no time set>"));
    SetLanguage(1031);
    EXPECT_EQ(loaded.GetDisplayText(), QStringLiteral("<Keine Zeitangabe>"));
    loaded.Zeit = TNullableDateTime(at(3, 7, 30));
    EXPECT_EQ(loaded.GetDisplayText(), QStringLiteral("07:30"));
    SetLanguage(language);
}

// Head counts: 0 is no count on the host but a count in the app; an empty count is NULL on
// both sides; the host's remarks are a BLOB of UTF-16 text.
TEST_F(RubricEdges, HeadCountsAndRemarks)
{
    TSyncFullAnwesend staff;
    staff.SetGuID(EntryGuID);
    staff.Anzahl1 = TNullableInteger(0);
    staff.Anzahl3 = TNullableInteger(5);
    staff.Sonstiges = QStringLiteral("Ä");
    staff.Save(dbs.HostContext(), host);
    staff.Save(dbs.AppContext(), app);
    // HostRows joins a row's columns with a bar and shows NULL as <NULL>. The 0 is really stored;
    // it is the load further down that turns it into an empty count.
    EXPECT_EQ(dbs.HostRows(QStringLiteral("SELECT [P1_Nr], [P2_Nr], [P3_Nr], typeof([Sonstiges]) "
                                          "FROM [Baustellenbesetzung]")),
        QStringList { QStringLiteral("0|<NULL>|5|blob") });
    EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT anzahl1, anzahl2, anzahl3 FROM anwesende")),
        QStringList { QStringLiteral("0|<NULL>|5") });

    TSyncFullAnwesend fromHost;
    fromHost.SetGuID(EntryGuID);
    fromHost.Load(dbs.HostContext(), host);
    EXPECT_TRUE(fromHost.Anzahl1.IsEmpty());
    EXPECT_TRUE(fromHost.Anzahl2.IsEmpty());
    EXPECT_EQ(fromHost.Anzahl3, TNullableInteger(5));
    EXPECT_EQ(fromHost.Sonstiges, QStringLiteral("Ä"));

    TSyncFullAnwesend fromApp;
    fromApp.SetGuID(EntryGuID);
    fromApp.Load(dbs.AppContext(), app);
    EXPECT_EQ(fromApp.Anzahl1, TNullableInteger(0));
    EXPECT_TRUE(fromApp.Anzahl2.IsEmpty());
}

TEST_F(RubricEdges, AppStampsAndSortOfNewRows)
{
    // Two new entries under the report: sorts 1 and 2 on both sides, whatever their own sort.
    for (int i = 0; i < 2; ++i) {
        TSyncFullGrossgeraet entry;
        entry.SetGuID(QUuid::createUuid());
        entry.SetSort(40 + i);
        // The copies take the new row's ID. Saving through the shared references would make the
        // second entry update the first entry's row.
        TestReferences h = host;
        TestReferences a = app;
        entry.Save(dbs.HostContext(), h);
        entry.Save(dbs.AppContext(), a);
        // The references in h now hold the row's ID, so this save is an update. Sort 99 must not
        // reach the table, which the check for 1 and 2 below proves.
        if (i == 1) {
            // An existing row keeps its place.
            entry.SetSort(99);
            entry.Save(dbs.HostContext(), h);
        }
    }
    // The second argument needs its extra parentheses, because the macro would split the braced
    // list at its comma.
    EXPECT_EQ(dbs.HostRows(QStringLiteral("SELECT [Reihenfolge] FROM [Grossgeraete] ORDER BY [ID]")),
        (QStringList { QStringLiteral("1"), QStringLiteral("2") }));
    EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT sort FROM grossgeraete ORDER BY rowid")),
        (QStringList { QStringLiteral("1"), QStringLiteral("2") }));

    // myChanged NULL: the current time without milliseconds.
    const qint64 row = dbs.AppRows(QStringLiteral("SELECT max(rowid) FROM grossgeraete"))
                           .value(0)
                           .toLongLong();
    dbs.AppEdit(QStringLiteral("grossgeraete"), row, QStringLiteral("einsatz"), QStringLiteral("x"));
    auto set = dbs.AppContext().Prepare(QStringLiteral("UPDATE grossgeraete SET myChanged=NULL"));
    set->Step();
    TSyncFullGrossgeraet loaded;
    loaded.SetGuID(EntryGuID);
    // The shared app references never learned this row, since the saves above used copies; OtherID
    // leads the load to it instead.
    loaded.OtherID = row;
    // The loaded stamp is cut to whole seconds, so the lower bound must be cut too. With a clock
    // at 10:00:00.700 the load may give 10:00:00.000, which lies before the uncut time.
    const platform::rtl::TDateTime before = TrimMilliseconds(platform::rtl::Now());
    loaded.Load(dbs.AppContext(), app);
    EXPECT_GE(loaded.FMyEdit, before);
    // Trimming a value that has no milliseconds changes nothing, so equality proves that they are
    // gone.
    EXPECT_EQ(loaded.FMyEdit, TrimMilliseconds(loaded.FMyEdit));

}

TEST_F(RubricEdges, FailuresOfLoadsAndSaves)
{
    TSyncFullPlan plan;
    // The failures build on each other. First the GUID is missing, then the GUID is there but the
    // references hold no row ID for the plan.
    EXPECT_THROW(plan.Load(dbs.HostContext(), host), EGuIDException);
    plan.SetGuID(EntryGuID);
    EXPECT_THROW(plan.Load(dbs.HostContext(), host), ERefsException);
    // Knows the book but not the report, which is too little for a new row on either side.
    TestReferences noReport;
    noReport.ids[vkBook] = 1;
    EXPECT_THROW(plan.Save(dbs.HostContext(), noReport), ERefsException);
    EXPECT_THROW(plan.Save(dbs.AppContext(), noReport), ERefsException);
    plan.Save(dbs.HostContext(), host);
    // The row goes away meanwhile: the update fails, the load finds nothing.
    dbs.BookData().ExecSQL(QStringLiteral("DELETE FROM [Plan]"));
    // The earlier save left the row's ID in the references, so this is an update that hits no row.
    // The load fails with ELoadException and no longer with ERefsException, because an ID is now
    // known.
    EXPECT_THROW(plan.Save(dbs.HostContext(), host), db::EUpdateException);
    EXPECT_THROW(plan.Load(dbs.HostContext(), host), ELoadException);
    TSyncFullAbnahme approval;
    EXPECT_THROW(plan.Equalise(&approval, {}), ETypeException);
}

// Approvals from app 21 and plans from app 10 do not know trade and author: the host keeps
// its own, an equalised record keeps its own, and the plan's stream has no author block.
TEST_F(RubricEdges, UnknownTradeAndAuthorLeaveTheOtherSide)
{
    TSyncFullAbnahme approval;
    approval.SetGuID(EntryGuID);
    approval.Gewerk = QStringLiteral("Maler");
    approval.HasGewerk = true;
    approval.Save(dbs.HostContext(), host);
    approval.Save(dbs.AppContext(), app);
    // Lowers only the version the context reports, after the row was written. The load then goes
    // by the version and leaves the trade out, although the row was saved with one.
    dbs.AppContext().FDatabaseVersion = 21;
    TSyncFullAbnahme old;
    old.SetGuID(EntryGuID);
    old.Load(dbs.AppContext(), app);
    EXPECT_FALSE(old.HasGewerk);
    // HasGewerk is false, so the update passes over the column; writing the empty text would wipe
    // out the stored trade.
    old.Save(dbs.HostContext(), host);
    EXPECT_EQ(dbs.HostRows(QStringLiteral("SELECT [Gewerk] FROM [Abnahmen]")),
        QStringList { QStringLiteral("Maler") });

    TSyncFullPlan plan;
    plan.SetGuID(EntryGuID);
    plan.Save(dbs.AppContext(), app);
    dbs.AppContext().FDatabaseVersion = 10;
    TSyncFullPlan loaded;
    loaded.SetGuID(EntryGuID);
    // A leftover value, to show that a load which does not know the author clears the old text as
    // well as the flag.
    loaded.Ersteller = QStringLiteral("alt");
    loaded.Load(dbs.AppContext(), app);
    EXPECT_FALSE(loaded.HasErsteller);
    EXPECT_TRUE(loaded.Ersteller.isEmpty());
    // The hex is the block's tag as a little-endian 32-bit integer: f1 9c 09 00 is 0x00099CF1, or
    // 630001.
    EXPECT_FALSE(QString::fromStdString(streamOf(loaded)).contains(QStringLiteral("f19c0900")));
    TSyncFullPlan authored;
    authored.Ersteller = QStringLiteral("Architekt");
    authored.HasErsteller = true;
    authored.Equalise(&loaded, {});
    EXPECT_EQ(authored.Ersteller, QStringLiteral("Architekt"));
    EXPECT_TRUE(authored.HasErsteller);
}

} // namespace
