/*
 * Checks the two diary records that hold a single text per report, which may be RTF on the host
 * but is plain in the app. The main test follows one text from the host through RTF removal to the
 * app, through a stream, and back to the host, and shows which form each save writes. The other
 * tests cover finding rows by their report, assigning GUIDs and reading an older stream layout.
 * The order of steps matters, since each save leaves row IDs in the references that later steps
 * use.
 */
#include "VarnokRubricDatabases.h"
#include "VarnokTestDatabases.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullSingleText.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// The leading blanks and the capital RTF1 are deliberate parts of the sample: detection has to
// accept both, and the host must get them back unchanged.
const QString Rtf = QStringLiteral("  {\\RTF1\\ansi\\deff0 {\\fonttbl {\\f0 Arial;}}\\f0 Decke "
                                   "betoniert\\par}");

QByteArray streamOf(TSyncFullSingleText &Record)
{
    platform::rtl::TMemoryStream stream;
    Record.Write(nullptr, stream, 2015.0f);
    return stream.Data();
}

// Searches the raw bytes for the tag in the machine's own byte order. A match could also fall
// inside other data, so the tests only use it to prove that a block is absent.
bool hasBlock(const QByteArray &Stream, std::int32_t Tag)
{
    return Stream.contains(QByteArray(reinterpret_cast<const char *>(&Tag), 4));
}

class SingleText : public testing::TestWithParam<RubricSide>
{
protected:
    RubricScope scope { GetParam() };
    VarnokTestDatabases &dbs = scope.dbs;
    TestReferences &host = scope.host;
    TestReferences &app = scope.app;
};

// Host RTF reaches the app as plain text, the record keeps the RTF for the stream and the
// host; back from the app the host gets the plain text.
TEST_P(SingleText, RtfToTheAppAndBack)
{
    // Both kinds run in the same databases; each one has its own table on either side.
    for (const bool miscellaneous : { false, true }) {
        SCOPED_TRACE(miscellaneous ? "Sonstige" : "Bautenstand");
        // The return type is spelled out because the two branches return pointers to different
        // classes, from which no common type would be deduced.
        auto make = [&]() -> std::unique_ptr<TSyncFullSingleText> {
            if (miscellaneous)
                return std::make_unique<TSyncFullSonstige>();
            return std::make_unique<TSyncFullBautenstand>();
        };
        const QString hostTable = miscellaneous ? QStringLiteral("[Sonstige]")
                                                : QStringLiteral("[Bautenstand]");
        const QString hostColumn = miscellaneous ? QStringLiteral("[Sonst]")
                                                 : QStringLiteral("[BautStand]");
        auto original = make();
        original->Value = Rtf;
        original->FMyEdit = platform::rtl::EncodeDateTime(2021, 6, 1, 12, 0, 0, 0);
        // No GUID was set. The save gives the record one, which the loads below take over from it.
        original->Save(dbs.HostContext(), host);

        auto fromHost = make();
        fromHost->SetGuID(original->GuID());
        fromHost->Load(dbs.HostContext(), host);
        EXPECT_TRUE(fromHost->HasValueRtf);
        EXPECT_TRUE(fromHost->ContainsRtf());
        // Splits the loaded text: Value becomes plain and ValueRtf keeps the source. The
        // conversion may leave blanks around the text, hence the trimming in the comparisons.
        fromHost->RemoveRtfIfNeeded(true);
        EXPECT_EQ(fromHost->Value.trimmed(), QStringLiteral("Decke betoniert"));
        EXPECT_EQ(fromHost->ValueRtf, Rtf);
        fromHost->Save(dbs.AppContext(), app);
        EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT trim(value) FROM ")
                      + QString::fromLatin1(miscellaneous ? "sonstiges" : "bautenstand")),
            QStringList { QStringLiteral("Decke betoniert") });

        // The stream carries both forms and brings the RTF back to a host.
        platform::rtl::TMemoryStream stream;
        fromHost->Write(nullptr, stream, 2015.0f);
        // Writing leaves the position at the end, so it must go back to 0 before the same stream
        // is read.
        stream.SetPosition(0);
        auto fromStream = make();
        fromStream->Read(nullptr, stream);
        EXPECT_EQ(fromStream->Value, fromHost->Value);
        EXPECT_EQ(fromStream->ValueRtf, Rtf);
        // Value is plain by now, yet the host receives the RTF: with HasValueRtf set, a host save
        // writes ValueRtf.
        fromStream->Save(dbs.HostContext(), host);
        EXPECT_EQ(dbs.HostRows(QStringLiteral("SELECT ") + hostColumn + QStringLiteral(" FROM ")
                      + hostTable),
            QStringList { Rtf });

        // From the app the RTF form is gone: the host's RTF becomes the plain text.
        auto fromApp = make();
        // No GUID is set here; unlike the rubric records, this load finds its row through the
        // references alone.
        fromApp->Load(dbs.AppContext(), app);
        EXPECT_FALSE(fromApp->HasValueRtf);
        EXPECT_FALSE(hasBlock(streamOf(*fromApp), vkTagSingleTextRtf));
        // HasValueRtf is false, so the plain Value overwrites the formatted text in the host's
        // row. The row itself and its GUID stay, as the final check shows.
        fromApp->Save(dbs.HostContext(), host);
        EXPECT_EQ(dbs.HostRows(QStringLiteral("SELECT trim(") + hostColumn
                      + QStringLiteral(") FROM ") + hostTable),
            QStringList { QStringLiteral("Decke betoniert") });
        auto back = make();
        back->SetGuID(original->GuID());
        back->Load(dbs.HostContext(), host);
        EXPECT_FALSE(back->HasValueRtf);
        EXPECT_EQ(back->GuID(), original->GuID());
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, SingleText,
    testing::Values(RubricSide { 2015, false, 4 }, RubricSide { 2019, false, 19 },
        RubricSide { 2022, true, 29 }),
    [](const testing::TestParamInfo<RubricSide> &Info) {
        // The extension flag is left out of the name, which stays unique as long as no two entries
        // share both year and app version.
        return "Host" + std::to_string(Info.param.year) + "App" + std::to_string(Info.param.app);
    });

TEST(VarnokSingleText, RowsAreFoundThroughTheReport)
{
    RubricScope scope({ 2022, true, 29 });
    TSyncFullBautenstand first;
    first.Value = QStringLiteral("eins");
    first.FMyEdit = platform::rtl::EncodeDateTime(2021, 6, 1, 12, 0, 0, 0);
    first.Save(scope.dbs.HostContext(), scope.host);
    first.Save(scope.dbs.AppContext(), scope.app);
    // Remembers GUID and stamp as the first save wrote them, to compare after the second save.
    const QStringList hostHead
        = scope.dbs.HostRows(QStringLiteral("SELECT [UniqueID], [LastChange] FROM [Bautenstand]"));
    const QStringList appHead
        = scope.dbs.AppRows(QStringLiteral("SELECT guID FROM bautenstand"));

    // Another GUID, no edit time: the report's rows are updated and keep GUID and stamp.
    TSyncFullBautenstand second;
    second.SetGuID(QUuid::createUuid());
    second.Value = QStringLiteral("zwei");
    TestReferences host = scope.host;
    TestReferences app = scope.app;
    // Without the row IDs the save can only go by the report. The removal is done on copies, so
    // the scope's references keep theirs.
    host.ids.remove(vkBautenstand);
    app.ids.remove(vkBautenstand);
    second.Save(scope.dbs.HostContext(), host);
    second.Save(scope.dbs.AppContext(), app);
    EXPECT_EQ(scope.dbs.HostRows(QStringLiteral("SELECT [UniqueID], [LastChange] FROM [Bautenstand]")),
        hostHead);
    EXPECT_EQ(scope.dbs.AppRows(QStringLiteral("SELECT guID FROM bautenstand")), appHead);
    // Exactly one row with the new text proves that the save updated the existing row; an insert
    // would have left eins beside zwei.
    EXPECT_EQ(scope.dbs.AppRows(QStringLiteral("SELECT value FROM bautenstand")),
        QStringList { QStringLiteral("zwei") });

    // A report without a row on the app side.
    TestReferences none;
    // The report ID is given, so the references suffice and the load gets as far as searching; it
    // finds no row and throws ELoadException.
    none.ids[vkRepo] = 999;
    TSyncFullBautenstand missing;
    EXPECT_THROW(missing.Load(scope.dbs.AppContext(), none), ELoadException);
}

// Texts saved without a GUID get a GUID of their own on both sides: two reports never share
// one, so deleting one report's text by GUID cannot reach the other's.
TEST(VarnokSingleText, NewRowsWithoutGuidGetTheirOwn)
{
    RubricScope scope({ 2022, true, 29 });
    TestReferences otherReport = scope.app;
    // A second report under the same book, so that both texts are new rows with different parents.
    otherReport.ids[vkRepo] = AddAppReport(scope.dbs, scope.appBook);
    TestReferences otherHost = scope.host;
    otherHost.ids[vkRepo] = 8;
    // Goes over pointers, so that each save puts its row ID into the references of its own report.
    for (TestReferences *app : { &scope.app, &otherReport }) {
        TSyncFullSonstige text;
        text.Value = QStringLiteral("x");
        text.Save(scope.dbs.AppContext(), *app);
        EXPECT_FALSE(text.GuID().isNull());
    }
    for (TestReferences *host : { &scope.host, &otherHost }) {
        TSyncFullSonstige text;
        text.Value = QStringLiteral("x");
        text.Save(scope.dbs.HostContext(), *host);
        EXPECT_FALSE(text.GuID().isNull());
    }
    // DISTINCT would fold a shared GUID into one row, so two rows mean two different GUIDs.
    const QStringList appGuids
        = scope.dbs.AppRows(QStringLiteral("SELECT DISTINCT guID FROM sonstiges"));
    EXPECT_EQ(appGuids.size(), 2);
    EXPECT_FALSE(appGuids.contains(QStringLiteral("00000000-0000-0000-0000-000000000000")));
    EXPECT_EQ(scope.dbs.HostRows(QStringLiteral("SELECT DISTINCT [UniqueID] FROM [Sonstige]")).size(),
        2);
}

TEST(VarnokSingleText, PlainTextsAndOldStreams)
{
    TSyncFullBautenstand plain;
    plain.Value = QStringLiteral("nur Text");
    EXPECT_FALSE(plain.ContainsRtf());
    EXPECT_FALSE(hasBlock(streamOf(plain), vkTagSingleTextRtf));

    // The 2014 layout: head, then the text.
    platform::rtl::TMemoryStream stream;
    // The values must be written in the order in which Read takes them: layout number, GUID, an
    // integer, two edit times and the text. The 44000.5 is noon of day 44000.
    StreamWriteSingle(stream, 2014.0f);
    StreamWriteString(stream, QStringLiteral("b7d6ec55-0b75-a946-9b95-eec58b649bd4"));
    StreamWriteInt32(stream, 3);
    StreamWriteDouble(stream, 44000.5);
    // A time of 0 stands for no time, which the check on FPcEdit confirms.
    StreamWriteDouble(stream, 0);
    StreamWriteString(stream, QStringLiteral("alt"));
    stream.SetPosition(0);
    TSyncFullBautenstand old;
    // The record starts with RTF from an earlier use. This layout has no RTF block, so Read must
    // reset flag and text, or the next host save would write the old RTF.
    old.HasValueRtf = true;
    old.ValueRtf = Rtf;
    old.Read(nullptr, stream);
    EXPECT_EQ(old.Value, QStringLiteral("alt"));
    EXPECT_FALSE(old.HasValueRtf);
    EXPECT_TRUE(old.ValueRtf.isEmpty());
    EXPECT_TRUE(old.FPcEdit.IsEmpty());
}

} // namespace
