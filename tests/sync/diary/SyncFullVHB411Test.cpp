/*
 * Saves a report record and its content record to a host and an app database, loads them back, and
 * compares the results through the bytes each record writes to a stream. The parameterised tests
 * make the round trip in both directions for several host and app versions; the fixed-version ones
 * look at updates and at RTF text next to its plain form. The stream tests work without a database
 * and check block order, field order and the refusal of an old layout. Where both records are
 * saved to one side, the report goes first, because a content save has to find its report there.
 * The last test lists saves and loads that must be refused.
 */
#include "VarnokDefectDatabases.h"
#include "VarnokTestDatabases.h"
#include "VarnokTestStream.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullVHB411.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace synchronisation;
using namespace varnoktest;
using platform::rtl::EncodeDateTime;

namespace {

// Records of one type share a GUID throughout, so a load finds what an earlier save stored, and a
// second save to the same side meets the existing row.
const QUuid RepoGuID { QStringLiteral("{7B1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C01}") };
const QUuid DataGuID { QStringLiteral("{7B1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C02}") };
const QString Rtf = QStringLiteral("{\\rtf1\\ansi Firma {\\b Bau}\\par}");

// Builds a moment in June 2021: at(2, 15) is 2 June 2021, 15:00, a Wednesday, which matches the
// "Mittwoch" set in report().
platform::rtl::TDateTime at(int Day, int Hour)
{
    return EncodeDateTime(2021, 6, Day, Hour, 0, 0, 0);
}

// Passes 2015.0f as the layout number, the same value the hand-built stream in BlocksAndReading
// starts with. The first argument stays null, so no database context is needed here.
QByteArray bytesOf(TSyncFullDataVK &Record)
{
    platform::rtl::TMemoryStream stream;
    Record.Write(nullptr, stream, 2015.0f);
    return stream.Data();
}

// Hex text makes a failed comparison readable. Two records count as equal when their written bytes
// match; a member that Write leaves out is not compared.
std::string streamOf(TSyncFullDataVK &Record)
{
    return bytesOf(Record).toHex().toStdString();
}

// Sets nothing but the GUID, so whatever else a record holds after a Load came from that Load and
// not from the record that was saved.
template <class T> std::unique_ptr<T> fresh(const QUuid &GuID)
{
    auto record = std::make_unique<T>();
    record->SetGuID(GuID);
    return record;
}

std::unique_ptr<TSyncFullVHB411Repo> report()
{
    auto r = fresh<TSyncFullVHB411Repo>(RepoGuID);
    r->FMyEdit = at(1, 12);
    r->FPcEdit = TNullableDateTime(r->FMyEdit);
    r->Closed = 1;
    r->Nummer = QStringLiteral("FB-007");
    r->Tag = TNullableDateTime(at(2, 0));
    r->TagText = QStringLiteral("Mittwoch");
    int i = 0;
    // Numbers the texts "Wert 1 ä" to "Wert 11 ä" in list order. BlocksAndReading reads them back
    // in that order, so moving an entry here breaks that test, and two swapped fields show up as a
    // mismatch. The umlaut also exercises the text encoding.
    for (QString *text : { &r->Auftraggeber, &r->Bearbeiter, &r->Bauvorhaben1, &r->Bauvorhaben4,
             &r->Bewoelkung, &r->Niederschlag, &r->TemperaturMin, &r->TemperaturMax,
             &r->DatumUnterschrift, &r->Bauherr, &r->Bauleiter })
        *text = QStringLiteral("Wert %1 ä").arg(++i);
    return r;
}

// With RTF, Value1 and Value1Rtf hold the same RTF text and the flag is set; without it, Value1 is
// plain and the copy is empty. Value2 and Value3 are plain in both cases.
std::unique_ptr<TSyncFullVHB411Data> content(bool WithRtf)
{
    auto d = fresh<TSyncFullVHB411Data>(DataGuID);
    d->FMyEdit = at(1, 13);
    d->FPcEdit = TNullableDateTime(d->FMyEdit);
    d->Value1 = WithRtf ? Rtf : QStringLiteral("Bau GmbH");
    d->Value1Rtf = WithRtf ? Rtf : QString();
    d->HasValue1Rtf = WithRtf;
    d->Value2 = QStringLiteral("3 Maurer");
    d->Value3 = QStringLiteral("Rohbau 40 %");
    return d;
}

const DefectSide FormSides[] = { { 2017, false, 22 }, { 2018, false, 25 }, { 2019, true, 22 },
    { 2021, true, 27 }, { 2022, true, 29 }, { 2022, true, 31 } };

class FormSidesTest : public testing::TestWithParam<DefectSide>
{
protected:
    // Must stay the first member: members are initialised in declaration order, and the references
    // below point into this scope.
    DefectScope scope { GetParam() };
    VarnokTestDatabases &dbs = scope.dbs;
    TestReferences &host = scope.host;
    TestReferences &app = scope.app;
};

TEST_P(FormSidesTest, HostToAppToHost)
{
    auto r = report();
    r->Save(dbs.HostContext(), host);
    auto fromHost = fresh<TSyncFullVHB411Repo>(RepoGuID);
    fromHost->Load(dbs.HostContext(), host);
    // Takes over the sort value the load produced, so that the comparison covers the other data
    // and does not depend on which sort value the record received.
    r->SetSort(fromHost->Sort());
    EXPECT_EQ(streamOf(*fromHost), streamOf(*r));
    EXPECT_EQ(dbs.MainRows(QStringLiteral("SELECT Art, BerichtNummer FROM Baubericht")),
        QStringList { QStringLiteral("1|FB-007") });
    fromHost->Save(dbs.AppContext(), app);
    auto fromApp = fresh<TSyncFullVHB411Repo>(RepoGuID);
    fromApp->Load(dbs.AppContext(), app);
    // The host already holds this GUID from the first save, so this save runs against an existing
    // row.
    fromApp->Save(dbs.HostContext(), host);
    auto back = fresh<TSyncFullVHB411Repo>(RepoGuID);
    back->Load(dbs.HostContext(), host);
    EXPECT_EQ(streamOf(*back), streamOf(*fromHost));

    // The report is on both sides by now, which the content saves below rely on.
    auto d = content(true);
    d->Save(dbs.HostContext(), host);
    auto dataHost = fresh<TSyncFullVHB411Data>(DataGuID);
    dataHost->Load(dbs.HostContext(), host);
    d->SetSort(dataHost->Sort());
    EXPECT_EQ(streamOf(*dataHost), streamOf(*d));
    dataHost->Save(dbs.AppContext(), app);
    auto dataApp = fresh<TSyncFullVHB411Data>(DataGuID);
    dataApp->Load(dbs.AppContext(), app);
    EXPECT_FALSE(dataApp->HasValue1Rtf); // the device has no RTF copies
    dataApp->Save(dbs.HostContext(), host);
    auto dataBack = fresh<TSyncFullVHB411Data>(DataGuID);
    dataBack->Load(dbs.HostContext(), host);
    // RemoveRtfIfNeeded is not called in this test. Although dataApp carries no RTF copy, the
    // reloaded host record must match dataHost byte for byte, its copy block included.
    EXPECT_EQ(streamOf(*dataBack), streamOf(*dataHost));
}

TEST_P(FormSidesTest, AppToHostToApp)
{
    report()->Save(dbs.AppContext(), app);
    auto fromApp = fresh<TSyncFullVHB411Repo>(RepoGuID);
    fromApp->Load(dbs.AppContext(), app);
    fromApp->Save(dbs.HostContext(), host);
    auto fromHost = fresh<TSyncFullVHB411Repo>(RepoGuID);
    fromHost->Load(dbs.HostContext(), host);
    fromHost->Save(dbs.AppContext(), app);
    auto back = fresh<TSyncFullVHB411Repo>(RepoGuID);
    back->Load(dbs.AppContext(), app);
    // Compares with the first load from the app, not with report() itself: the question is whether
    // the way through the host changes what the app side returned.
    EXPECT_EQ(streamOf(*back), streamOf(*fromApp));

    content(false)->Save(dbs.AppContext(), app);
    auto dataApp = fresh<TSyncFullVHB411Data>(DataGuID);
    dataApp->Load(dbs.AppContext(), app);
    dataApp->Save(dbs.HostContext(), host);
    auto dataHost = fresh<TSyncFullVHB411Data>(DataGuID);
    dataHost->Load(dbs.HostContext(), host);
    dataHost->Save(dbs.AppContext(), app);
    auto dataBack = fresh<TSyncFullVHB411Data>(DataGuID);
    dataBack->Load(dbs.AppContext(), app);
    EXPECT_EQ(streamOf(*dataBack), streamOf(*dataApp));
    // One content record makes one host row, although it carries three values.
    EXPECT_EQ(dbs.HostRows(QStringLiteral("SELECT COUNT(*) FROM Inhalt411")),
        QStringList { QStringLiteral("1") });
}

INSTANTIATE_TEST_SUITE_P(Versions, FormSidesTest, testing::ValuesIn(FormSides),
    [](const testing::TestParamInfo<DefectSide> &Info) {
        // { 2017, false, 22 } becomes "Host2017App22" and { 2022, true, 31 } becomes
        // "Host2022ExApp31". GoogleTest needs distinct names, so no two entries of FormSides may
        // agree in all three values.
        return "Host" + std::to_string(Info.param.year) + (Info.param.ex ? "Ex" : "") + "App"
            + std::to_string(Info.param.app);
    });

class FormTest : public testing::Test
{
protected:
    DefectScope scope { DefectSide { 2022, true, 29 } };
    VarnokTestDatabases &dbs = scope.dbs;
    TestReferences &host = scope.host;
    TestReferences &app = scope.app;
};

// A number changed on the device does not reach an existing host row; a day with a time of
// day reaches the host as the day alone, the device keeps the time.
TEST_F(FormTest, NumberStaysOnUpdateAndTheHostKeepsTheDayOnly)
{
    auto r = report();
    r->Tag = TNullableDateTime(at(2, 15));
    // Both sides get the same record first, so the host save at the end meets an existing row.
    r->Save(dbs.HostContext(), host);
    r->Save(dbs.AppContext(), app);
    auto onHost = fresh<TSyncFullVHB411Repo>(RepoGuID);
    onHost->Load(dbs.HostContext(), host);
    EXPECT_EQ(onHost->Tag.GetValue(), at(2, 0));
    auto onApp = fresh<TSyncFullVHB411Repo>(RepoGuID);
    onApp->Load(dbs.AppContext(), app);
    EXPECT_EQ(onApp->Tag.GetValue(), at(2, 15));
    onApp->Nummer = QStringLiteral("FB-999");
    onApp->Save(dbs.HostContext(), host);
    EXPECT_EQ(dbs.MainRows(QStringLiteral("SELECT BerichtNummer FROM Baubericht")),
        QStringList { QStringLiteral("FB-007") });
}

// RTF in the host reaches an RTF-less device as plain text, the record's stream carries the
// copy in 630101 and its host save writes the copy back; a row read from the device has no
// copy, so its host save writes the device's plain text.
TEST_F(FormTest, RtfCopiesSurviveThePlainConversion)
{
    report()->Save(dbs.HostContext(), host);
    report()->Save(dbs.AppContext(), app);
    content(true)->Save(dbs.HostContext(), host);
    auto loaded = fresh<TSyncFullVHB411Data>(DataGuID);
    loaded->Load(dbs.HostContext(), host);
    ASSERT_TRUE(loaded->HasValue1Rtf);
    // Has to follow the Load, which fills the copy. The conversion changes Value1 alone and leaves
    // Value1Rtf as it was.
    loaded->RemoveRtfIfNeeded(true);
    EXPECT_EQ(loaded->Value1.trimmed(), QStringLiteral("Firma Bau"));
    EXPECT_EQ(loaded->Value1Rtf, Rtf);
    const QByteArray bytes = bytesOf(*loaded);
    EXPECT_EQ(PayloadReader { decodeRecord(bytes).payload(630101) }.str(), Rtf);
    // No GUID or field is set on this record; what it holds comes from the stream.
    TSyncFullVHB411Data read;
    platform::rtl::TMemoryStream in(bytes);
    read.Read(nullptr, in);
    EXPECT_TRUE(read.HasValue1Rtf);
    EXPECT_EQ(read.Value1Rtf, Rtf);
    loaded->Save(dbs.AppContext(), app);
    EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT trim(value1) FROM vhb411_content")),
        QStringList { QStringLiteral("Firma Bau") });
    read.Save(dbs.HostContext(), host);
    auto again = fresh<TSyncFullVHB411Data>(DataGuID);
    again->Load(dbs.HostContext(), host);
    EXPECT_EQ(again->Value1, Rtf);
    auto fromApp = fresh<TSyncFullVHB411Data>(DataGuID);
    fromApp->Load(dbs.AppContext(), app);
    // Comes last because it replaces the host's RTF with plain text; the check on "again" needs
    // the RTF still in place.
    fromApp->Save(dbs.HostContext(), host);
    auto plain = fresh<TSyncFullVHB411Data>(DataGuID);
    plain->Load(dbs.HostContext(), host);
    EXPECT_EQ(plain->Value1.trimmed(), QStringLiteral("Firma Bau"));
    EXPECT_FALSE(plain->HasValue1Rtf);
}

TEST(FormStreams, BlocksAndReading)
{
    auto r = report();
    const Decoded repo = decodeRecord(bytesOf(*r));
    EXPECT_EQ(repo.tags(), (QList<std::int32_t> { 600000, 601000, 630000, 610000 }));
    PayloadReader fields { repo.payload(630000) };
    EXPECT_EQ(fields.i32(), 1);
    EXPECT_EQ(fields.str(), QStringLiteral("FB-007"));
    EXPECT_EQ(fields.stamp(), at(2, 0));
    EXPECT_EQ(fields.str(), QStringLiteral("Mittwoch"));
    for (int i = 1; i <= 11; ++i)
        EXPECT_EQ(fields.str(), QStringLiteral("Wert %1 ä").arg(i));
    // Reaching the end shows that the block holds no further bytes after the eleven texts.
    EXPECT_TRUE(fields.atEnd());

    auto d = content(true);
    // Gives values 1 and 3 a copy but not value 2. The expected tags are therefore 630101 and
    // 630103 without 630102: the last digit is the value's number, and a value without a copy
    // writes no block.
    d->Value3Rtf = QStringLiteral("{\\rtf1 drei}");
    d->HasValue3Rtf = true;
    const Decoded data = decodeRecord(bytesOf(*d));
    EXPECT_EQ(data.tags(), (QList<std::int32_t> { 600000, 601000, 630000, 630101, 630103, 610000 }));
    PayloadReader values { data.payload(630000) };
    EXPECT_EQ(values.str(), Rtf);
    EXPECT_EQ(values.str(), QStringLiteral("3 Maurer"));
    EXPECT_EQ(values.str(), QStringLiteral("Rohbau 40 %"));
    EXPECT_TRUE(values.atEnd());
    EXPECT_EQ(PayloadReader { data.payload(630103) }.str(), QStringLiteral("{\\rtf1 drei}"));

    // Without 601000 the stamps of 600000 stay.
    Bytes b;
    // Reuses the payloads of the record written above, so the expected stamp and number are those
    // from report().
    b.f32(2015.0f).block(600000, repo.payload(600000)).block(630000, repo.payload(630000));
    b.block(610000, {});
    TSyncFullVHB411Repo read;
    platform::rtl::TMemoryStream in(b.b);
    read.Read(nullptr, in);
    EXPECT_EQ(read.FMyEdit, at(1, 12));
    EXPECT_EQ(read.Nummer, QStringLiteral("FB-007"));

    // Here d still has its two RTF copies, so the optional blocks are among the bytes handed over.
    for (TSyncFullDataVK *record : std::initializer_list<TSyncFullDataVK *> { r.get(), d.get() }) {
        const QByteArray bytes = bytesOf(*record);
        ReadEveryCut(bytes, record->DataInfo()->TypeID());
    }
}

TEST(FormStreams, No2014Layout)
{
    Bytes b;
    b.f32(2014.0f).i32(0);
    const struct
    {
        // A factory for each case lets the loop create the concrete type while holding it through
        // the base class.
        std::function<std::unique_ptr<TSyncFullDataVK>()> make;
        const char *message;
    } cases[] = {
        { [] { return std::make_unique<TSyncFullVHB411Repo>(); }, "TSyncFullVHB411Repo.Read_2014(..)" },
        { [] { return std::make_unique<TSyncFullVHB411Data>(); }, "TSyncFullVHB411Data.Read_2014(..)" },
    };
    for (const auto &c : cases) {
        // A new stream for each case starts at the beginning of the shared bytes again.
        platform::rtl::TMemoryStream in(b.b);
        try {
            c.make()->Read(nullptr, in);
            // ADD_FAILURE records the error and lets the loop go on to the next type, where FAIL
            // would leave the test.
            ADD_FAILURE() << "read a 2014 layout";
        } catch (const platform::rtl::ENotSupportedException &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
        }
    }
}

TEST(FormGates, YearsVersionsAndReferences)
{
    // Each case gives a name, the versions of both sides, the action and the expected text. The
    // 2016 content load has no stored row, yet the year message is expected, so the year check
    // must come before the row lookup. The two content saves run without a stored report and must
    // fail on the report reference; the last case loads a report that was not saved.
    CheckGates({
        { "report host save 2016", { 2016, false, 29 },
            [](DefectScope &s) { report()->Save(s.dbs.HostContext(), s.host); },
            "Jahres-Version darf minimal 2017 sein!" },
        { "content host load 2016", { 2016, false, 29 },
            [](DefectScope &s) { content(false)->Load(s.dbs.HostContext(), s.host); },
            "Jahres-Version darf minimal 2017 sein!" },
        { "report app save 21", { 2022, true, 21 },
            [](DefectScope &s) { report()->Save(s.dbs.AppContext(), s.app); }, "" },
        { "content app load 21", { 2022, true, 21 },
            [](DefectScope &s) { content(false)->Load(s.dbs.AppContext(), s.app); }, "" },
        { "report without form book", { 2022, true, 29 },
            [](DefectScope &s) {
                // Without this entry the report save cannot resolve the book it belongs to. Host
                // and app keep separate reference sets, so the app case below removes its own
                // entry.
                s.host.ids.remove(vkBookVHB411);
                report()->Save(s.dbs.HostContext(), s.host);
            },
            "VHB411BookID" },
        { "report app save without form book", { 2022, true, 29 },
            [](DefectScope &s) {
                s.app.ids.remove(vkBookVHB411);
                report()->Save(s.dbs.AppContext(), s.app);
            },
            "VHB411BookID" },
        { "content without report", { 2022, true, 29 },
            [](DefectScope &s) { content(false)->Save(s.dbs.HostContext(), s.host); },
            "VHB411RepoID" },
        { "content app save without report", { 2022, true, 29 },
            [](DefectScope &s) { content(false)->Save(s.dbs.AppContext(), s.app); },
            "VHB411RepoID" },
        { "report load without row", { 2022, true, 29 },
            [](DefectScope &s) { report()->Load(s.dbs.HostContext(), s.host); }, "ID" },
    });
}

} // namespace
