// The index "books.meta" of a diary's Dropbox folder: an index of every item kind put
// together by hand from the format's tables and read item by item, our writer's index read
// back to an equal tree under German and English settings, the counted form, the year gates,
// and the log captions of the readers.
#include "DropBoxFormatFixture.h"
#include "VarnokTestDatabases.h"

#include "platform/rtl/RegionalSettings.h"
#include "platform/rtl/Streams.h"
#include "sync/diary/DropBoxFormat.h"

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace dropboxtest;
using platform::rtl::TMemoryStream;
using varnoktest::YearScope;

namespace {

// Puts the given regional settings in force for its own lifetime and brings the former ones back
// when it goes out of scope, so a test that leaves early through an ASSERT does not pass its
// locale on to the next test.
struct Formats
{
    // The former settings are taken in the initializer list, before the body replaces them; in the
    // other order the destructor would only put back the new ones.
    explicit Formats(const platform::rtl::TFormatSettings &Settings)
        : old(platform::rtl::RegionalSettings())
    {
        platform::rtl::SetRegionalSettings(Settings);
    }
    ~Formats() { platform::rtl::SetRegionalSettings(old); }
    // A copy held by value, so it does not change when the settings in force are replaced.
    platform::rtl::TFormatSettings old;
};

// Owner of a bare root item. Parsing or building hangs the tree below it, so pointers got from
// find() or Items() hold only as long as this object.
struct Root
{
    Root()
        : item(TSyncMetaItem::CreateRoot(nullptr))
    {
    }
    std::unique_ptr<TSyncMetaItem> item;
};

// Four times that differ in hour and second, so a check tells which field of which block a value
// came from. S1 and S2 mostly stand in an item's head and S3 and S4 in the blocks that override
// it.
const TDateTime S1 = at(2022, 4, 3, 10, 0, 1);
const TDateTime S2 = at(2022, 4, 3, 11, 0, 2);
const TDateTime S3 = at(2022, 4, 3, 12, 0, 3);
const TDateTime S4 = at(2022, 4, 3, 13, 0, 4);

// Payload of a record or picture in the older layout: both times as f64 after the GUID, and a
// closing i64 after the text.
Bytes record2015(std::int32_t Sort, const QUuid &GuID, const QString &Text)
{
    return Bytes().i32(Sort).guid(GuID).f64(S1).f64(S2).str(Text).i64(0);
}

// The newer layout differs in two places: the times are written with stamp() and no i64 follows
// the text. A reader that mixes up the two loses its place inside the payload.
Bytes record2017(std::int32_t Sort, const QUuid &GuID, const QString &Text)
{
    return Bytes().i32(Sort).guid(GuID).stamp(S1).stamp(S2).str(Text);
}

// Plans, defects, their pictures and markers share this head. Here the times come before the GUID,
// unlike in the record layouts above.
Bytes mvItem(std::int32_t Sort, const QUuid &GuID, const QString &Text)
{
    return Bytes().i32(Sort).f64(S1).f64(S2).guid(GuID).str(Text);
}

// Payload of block 601000, which replaces the two times of the item that is open at that point. A
// zero means that side has no time.
Bytes stamps(TDateTime My, TDateTime Pc)
{
    return Bytes().stamp(My).stamp(Pc);
}

QUuid G(int N)
{
    return guidOf(N);
}

// One item of every kind the index knows, with the blocks no writer of ours makes.
QByteArray everyKind()
{
    Bytes b;
    // The block form starts with -42 where the counted form has its number of books, then the
    // version. After these eight bytes come tagged blocks only.
    b.i32(-42).f32(2015.0f);
    b.block(100000, Bytes().i32(3).guid(G(1)).str(QStringLiteral("Haus")).i64(0));
    b.block(100001, Bytes().i32(41));
    b.block(700006, Bytes().str(QStringLiteral("P-9")));
    // What 630001 holds depends on the item it stands in: four stamps in a book or a report, one
    // byte in minutes, an i32 in a marker.
    b.block(630001, Bytes().stamp(S1).stamp(S2).stamp(S3).stamp(S4));
    b.block(630002, stamps(S3, S4));
    // The head carries S1 and S2, but the 601000 block after it says S3 and S4, and those are what
    // the test expects of the report.
    b.block(200000,
        Bytes().i32(5).f64(S1).f64(S2).guid(G(2)).str(QStringLiteral("12"))
            .str(QStringLiteral("03.04.22")).str(QStringLiteral("07:30:00"))
            .str(QStringLiteral("16:00:00")).i32(1));
    b.block(601000, stamps(S3, S4));
    b.block(630001, Bytes().stamp(S1).stamp(0).stamp(S2).stamp(S3));
    // Three pairs of times, one pair each for Herr, Leit and Sige. The next block repeats the
    // pairs as stamps and wins: Herr goes from S1/S2 to S2/S3, Sige from S3/S4 to S4/0, and Leit
    // stays 0/0 and gets no item.
    b.block(230000, Bytes().f64(S1).f64(S2).f64(0).f64(0).f64(S3).f64(S4));
    b.block(231000, Bytes().stamp(S2).stamp(S3).stamp(0).stamp(0).stamp(S4).stamp(0));
    // A rubric block has no end block. It sends the records, pictures and files after it to that
    // rubric until the next 220000 or the end of the report.
    b.block(220000, Bytes().i32(1));
    b.block(400001, record2015(2, G(3), QStringLiteral("07:00"))).block(601000, stamps(S3, 0));
    // The record above is still open, so this picture becomes its child. The first 610000 closes
    // the picture, the second the record.
    b.block(500001, record2015(0, G(4), QStringLiteral("Foto"))).block(610000).block(610000);
    // The flat kinds 400000 and 500000 have no end block: the item is complete with its head, and
    // what follows is its sibling.
    b.block(400000, record2015(3, G(5), QStringLiteral("flat")));
    b.block(500000, record2015(4, G(6), QStringLiteral("flat picture")));
    b.block(220000, Bytes().i32(2));
    b.block(510000, Bytes().stamp(S1).stamp(S2).guid(G(7)).str(QStringLiteral("Plan.pdf"))).block(610000);
    b.block(220000, Bytes().i32(18));
    b.block(400001, record2015(1, G(8), QStringLiteral("Planer"))).block(610000);
    // No group belongs to number 15. The record after it must be read past and dropped, with a log
    // entry, without disturbing the end of the report.
    b.block(220000, Bytes().i32(15));
    b.block(400001, record2015(1, G(9), QStringLiteral("lost"))).block(610000);
    b.block(210000);
    b.block(300000,
        Bytes().i32(6).f64(S1).f64(S2).guid(G(10)).str(QStringLiteral("3"))
            .str(QStringLiteral("01.02.2014")));
    // Minutes of this kind have no closed flag in their head; the single byte of 630001 supplies
    // it.
    b.block(601000, stamps(S3, S4)).block(630001, Bytes().byte(1));
    // Inside minutes 400001 is flat and 400002 takes an end block, whereas inside a report 400001
    // is the one closed by 610000. The same holds for 500001 and 500002, so the reader must know
    // which item it is in.
    b.block(400001, record2015(1, G(11), QStringLiteral("flat item")));
    b.block(400002, record2015(2, G(12), QStringLiteral("item"))).block(601000, stamps(S4, 0)).block(610000);
    b.block(500001, record2015(3, G(13), QStringLiteral("flat picture")));
    b.block(500002, record2015(4, G(14), QStringLiteral("picture"))).block(610000);
    b.block(310000);
    b.block(300001,
        Bytes().i32(7).stamp(S1).stamp(S2).guid(G(15)).str(QStringLiteral("4"))
            .str(QStringLiteral("05.06.2021")));
    b.block(630001, Bytes().byte(1));
    b.block(400002, record2017(1, G(16), QStringLiteral("TOP 1")));
    // Nested in the open record G(16), so two end blocks follow. The next picture comes after both
    // and therefore belongs to the minutes themselves.
    b.block(500002, record2017(0, G(17), QStringLiteral("Foto"))).block(610000).block(610000);
    b.block(500002, record2017(2, G(18), QStringLiteral("Foto 2"))).block(610000);
    b.block(700011, record2017(0, G(19), QStringLiteral("Bauherr"))).block(610000);
    b.block(700015, record2017(1, G(20), QStringLiteral("Verteiler"))).block(610000);
    b.block(310000);
    // A contact's head has no sort number; its place among the contacts is used instead, 0 for
    // this one and 1 for the next.
    b.block(800000, Bytes().f64(S1).f64(S2).guid(G(21)).str(QStringLiteral("Bau: A")));
    b.block(601000, stamps(S3, S4)).block(810000);
    b.block(800000, Bytes().f64(S1).f64(S2).guid(G(22)).str(QStringLiteral("Bau: B"))).block(810000);
    b.block(900000);
    // The plan says sort 9, but as the first plan it must come out as 0. The defect below keeps
    // the 6 from its head.
    b.block(901000, mvItem(9, G(23), QStringLiteral("EG"))).block(601000, stamps(S3, 0)).block(911000);
    b.block(902000, mvItem(6, G(24), QStringLiteral("1 - Riss"))).block(601000, stamps(S3, S4));
    b.block(903000, mvItem(1, G(25), QStringLiteral("Riss.jpg"))).block(913000);
    b.block(904000, mvItem(2, G(26), QStringLiteral("M1")));
    b.block(601000, stamps(S4, 0)).block(630001, Bytes().i32(7)).block(914000);
    // This marker never gets its 914000: the end of the defect comes first. The item must not
    // appear in the tree, yet the blocks after it must still be read.
    b.block(904000, mvItem(3, G(27), QStringLiteral("M2"))).block(601000, stamps(S4, 0));
    b.block(912000).block(910000);
    b.block(110000);
    // A form book opens with a tag of its own but closes with the same 210000 and 110000 as a
    // diary book and its report.
    b.block(110001, Bytes().i32(1).guid(G(30)).str(QStringLiteral("Formulare")).i64(0));
    b.block(110002,
        Bytes().i32(1).guid(G(31)).stamp(S1).stamp(S2).str(QStringLiteral("Abnahme"))
            .stamp(at(2022, 3, 4)).str(QStringLiteral("10:15")).i32(1));
    b.block(110003, record2017(0, G(32), QStringLiteral("Zeile"))).block(610000);
    b.block(210000).block(110000);
    return b.b;
}

// Searches depth first, the given item included, and returns the first match or null. A null
// result is also how the tests prove that an item was dropped, so each GUID number stands for one
// item in an index.
TSyncMetaItem *find(TSyncMetaItem *Item, const QUuid &GuID)
{
    if (Item->GuID() == GuID)
        return Item;
    for (int i = 0; i < Item->ItemCount(); ++i)
        if (TSyncMetaItem *found = find(Item->Items(i), GuID))
            return found;
    return nullptr;
}

// Each call has a fresh record cache, so nothing carries over from an earlier parse. Exceptions
// pass through to the caller, which the test of the newer version in the counted form relies on.
void parse(const QByteArray &Index, TSyncMetaItem *Root)
{
    TDropBoxRecordCache cache;
    TDropBoxFormats formats(cache, nullptr);
    TMemoryStream stream(Index);
    formats.ParseIndex(stream, Root);
}

} // namespace

TEST(DropBoxIndex, EveryItemKindReadsFromTheTables)
{
    registerDiary();
    YearScope year(2022);
    Root root;
    // Must exist before the parse, or the entry about rubric 15 checked further down would not be
    // caught.
    LogScope log;
    parse(everyKind(), root.item.get());
    // Both books share one group item below the root. The checks are fatal because the casts below
    // take the group's children by position.
    ASSERT_EQ(root.item->ItemCount(), 1);
    TSyncMetaItem *books = root.item->Items(0);
    EXPECT_EQ(books->TypeID(), vkMetaBooks);
    ASSERT_EQ(books->ItemCount(), 2);

    auto *book = dynamic_cast<TSyncMetaBook *>(books->Items(0));
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->GuID(), G(1));
    EXPECT_EQ(book->Sort(), 3);
    EXPECT_EQ(book->Name(), QStringLiteral("Haus"));
    EXPECT_EQ(book->ProjektNummer(), QStringLiteral("P-9"));
    EXPECT_EQ(book->RepoNumbering().LastNum, 41);
    EXPECT_TRUE(book->HasDataEx2());
    EXPECT_EQ(book->TextItem()->MyEditTime(), S3);
    EXPECT_EQ(book->TextItem()->PcEditTime(), S4);

    auto *report = dynamic_cast<TSyncMetaRepo *>(find(book, G(2)));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->Parent(), book->RepsRoot());
    EXPECT_EQ(report->Sort(), 5);
    EXPECT_EQ(report->SortName(), QStringLiteral("12"));
    EXPECT_EQ(report->Date(), at(2022, 4, 3)) << "dd.MM.yy is a date of this century";
    // A time without a date lies on day zero of TDateTime, 30 December 1899. 07:30 is therefore
    // the plain fraction 7.5 / 24 = 0.3125.
    EXPECT_EQ(report->From(), at(1899, 12, 30, 7, 30));
    EXPECT_EQ(report->Till(), at(1899, 12, 30, 16, 0));
    EXPECT_TRUE(report->Closed());
    EXPECT_EQ(report->MyEditTime(), S3) << "the stamps block overrides the head's values";
    EXPECT_EQ(report->PcEditTime(), S4);
    EXPECT_TRUE(report->HasDataEx1());
    // The report's 630001 block held S1, 0, S2, S3, and the four checks follow that order. The
    // zero in second place must give an empty value, not a date.
    EXPECT_EQ(report->MyNumEdit().GetValue(), S1);
    EXPECT_TRUE(report->PcNumEdit().IsEmpty());
    EXPECT_EQ(report->MyErfEdit().GetValue(), S2);
    EXPECT_EQ(report->TimeItem()->PcEditTime(), S3);
    // Persons: the stamps block overrides the dates block; no device stamp, no person.
    TSyncMetaItem *herr = childOfType(report->AlgeItem(), vkRepoHerr);
    ASSERT_NE(herr, nullptr);
    EXPECT_EQ(herr->MyEditTime(), S2);
    EXPECT_EQ(herr->PcEditTime(), S3);
    EXPECT_EQ(childOfType(report->AlgeItem(), vkRepoLeit), nullptr);
    TSyncMetaItem *sige = childOfType(report->AlgeItem(), vkRepoSige);
    ASSERT_NE(sige, nullptr);
    EXPECT_EQ(sige->MyEditTime(), S4);
    EXPECT_EQ(sige->PcEditTime(), 0);

    TSyncMetaItem *weather = GetRubrikRoot(report, 1);
    TSyncMetaItem *record = find(report, G(3));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Parent(), weather);
    EXPECT_EQ(record->TypeID(), vkWitterung);
    EXPECT_EQ(record->Sort(), 2);
    EXPECT_EQ(record->DisplayText(), QStringLiteral("07:00"));
    EXPECT_EQ(record->MyEditTime(), S3);
    EXPECT_EQ(record->PcEditTime(), 0);
    EXPECT_EQ(find(report, G(4))->Parent(), record);
    EXPECT_EQ(find(report, G(4))->TypeID(), vkBild);
    EXPECT_EQ(find(report, G(5))->Parent(), weather);
    EXPECT_EQ(find(report, G(5))->TypeID(), vkWitterung);
    EXPECT_EQ(find(report, G(5))->MyEditTime(), S1);
    EXPECT_EQ(find(report, G(6))->TypeID(), vkBild);
    TSyncMetaItem *file = find(report, G(7));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->TypeID(), vkRepoFile);
    // A file hangs one level deeper than a record: between it and the rubric there is a group
    // item.
    EXPECT_EQ(file->Parent()->Parent(), GetRubrikRoot(report, 2));
    EXPECT_EQ(file->DisplayText(), QStringLiteral("Plan.pdf"));
    TSyncMetaItem *planer = find(report, G(8));
    ASSERT_NE(planer, nullptr);
    EXPECT_EQ(planer->TypeID(), vkRepoBtlg);
    EXPECT_EQ(planer->Parent(), GetRubrikRoot(report, 18));
    EXPECT_EQ(find(root.item.get(), G(9)), nullptr) << "rubric 15 names no group";
    EXPECT_TRUE(log.Sink->Entries.join(u'\n').contains(QStringLiteral("rubric number 15")));

    auto *talk14 = dynamic_cast<TSyncMetaTalk *>(find(book, G(10)));
    ASSERT_NE(talk14, nullptr);
    EXPECT_EQ(talk14->TypeID(), vkTalk2014);
    EXPECT_EQ(talk14->Parent(), book->TlksRoot());
    EXPECT_EQ(talk14->SortName(), QStringLiteral("3"));
    EXPECT_EQ(talk14->DateText(), QStringLiteral("01.02.2014"));
    EXPECT_TRUE(talk14->Closed());
    EXPECT_EQ(talk14->MyEditTime(), S3);
    // Flat and closed items must both end up directly below the minutes. If a flat one were left
    // open, the item after it would become its child and the parent check would fail.
    const struct
    {
        int GuID;
        std::int32_t Type;
        std::int32_t Sort;
    } talkItems[] = { { 11, vkTalkItem, 1 }, { 12, vkTalkItem, 2 }, { 13, vkTalkBild, 3 },
        { 14, vkTalkBild, 4 } };
    for (const auto &t : talkItems) {
        TSyncMetaItem *item = find(talk14, G(t.GuID));
        ASSERT_NE(item, nullptr) << t.GuID;
        EXPECT_EQ(item->Parent(), talk14);
        EXPECT_EQ(item->TypeID(), t.Type);
        EXPECT_EQ(item->Sort(), t.Sort);
    }
    EXPECT_EQ(find(talk14, G(12))->MyEditTime(), S4);

    auto *talk17 = dynamic_cast<TSyncMetaTalk *>(find(book, G(15)));
    ASSERT_NE(talk17, nullptr);
    EXPECT_EQ(talk17->TypeID(), vkTalk2017);
    EXPECT_TRUE(talk17->Closed());
    // These minutes have no 601000 block, so the time from the head stays.
    EXPECT_EQ(talk17->MyEditTime(), S1);
    EXPECT_EQ(find(talk17, G(16))->Parent(), talk17->Dats());
    EXPECT_EQ(find(talk17, G(17))->Parent(), find(talk17, G(16)));
    EXPECT_EQ(find(talk17, G(18))->Parent(), talk17->Pics());
    EXPECT_EQ(find(talk17, G(18))->PcEditTime(), S2);
    EXPECT_EQ(find(talk17, G(19))->TypeID(), vkTalkHerr);
    // Persons and mail recipients have the same payload as a record; the block's tag alone decides
    // the type and the group they go to.
    EXPECT_EQ(find(talk17, G(19))->Parent()->TypeID(), vkMetaTalkDats + 2);
    EXPECT_EQ(find(talk17, G(20))->TypeID(), vkTalkMail);
    EXPECT_EQ(find(talk17, G(20))->Parent()->TypeID(), vkMetaTalkMail);

    // Contacts and plans take their position in the file as sort.
    ASSERT_EQ(book->Contacts()->ItemCount(), 2);
    EXPECT_EQ(book->Contacts()->Items(0)->GuID(), G(21));
    EXPECT_EQ(book->Contacts()->Items(0)->Sort(), 0);
    EXPECT_EQ(book->Contacts()->Items(0)->MyEditTime(), S3);
    EXPECT_EQ(book->Contacts()->Items(1)->Sort(), 1);
    ASSERT_EQ(book->MnglPlns()->ItemCount(), 1);
    EXPECT_EQ(book->MnglPlns()->Items(0)->Sort(), 0);
    EXPECT_EQ(book->MnglPlns()->Items(0)->DisplayText(), QStringLiteral("EG"));
    TSyncMetaItem *defect = find(book, G(24));
    ASSERT_NE(defect, nullptr);
    EXPECT_EQ(defect->Parent(), book->MnglItms());
    EXPECT_EQ(defect->Sort(), 6);
    EXPECT_EQ(find(defect, G(25))->TypeID(), vkMVBild);
    TSyncMetaItem *marker = find(defect, G(26));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->TypeID(), vkMVMarker);
    EXPECT_EQ(marker->Sort(), 2);
    EXPECT_EQ(marker->TagInt(), 7);
    EXPECT_EQ(marker->MyEditTime(), S4);
    EXPECT_EQ(marker->PcEditTime(), 0);
    EXPECT_EQ(find(root.item.get(), G(27)), nullptr) << "a marker without its end block";

    auto *forms = dynamic_cast<TSyncMetaBook *>(books->Items(1));
    ASSERT_NE(forms, nullptr);
    EXPECT_EQ(forms->TypeID(), vkBookVHB411);
    auto *form = dynamic_cast<TSyncMetaVHB411Repo *>(find(forms, G(31)));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Parent(), forms->RepsRoot());
    EXPECT_EQ(form->SortName(), QStringLiteral("Abnahme"));
    EXPECT_EQ(form->SortDate(), at(2022, 3, 4));
    // The form's time stays the text it was written as, unlike a report's From and Till, which are
    // parsed to values.
    EXPECT_EQ(form->Time(), QStringLiteral("10:15"));
    EXPECT_TRUE(form->Closed());
    EXPECT_EQ(find(form, G(32))->TypeID(), vkVHB411Data);
}

// Only the presence of a caption is checked, not its order or how often it was logged. A reader
// that is renamed or no longer reached shows up here even when the tree is still right.
TEST(DropBoxIndex, EveryReaderLogsItsCaption)
{
    registerDiary();
    YearScope year(2022);
    Root root;
    LogScope log;
    parse(everyKind(), root.item.get());
    const QStringList expected = {
        "ReadBook_2015", "ReadBook_2015 -> BINTAG_DATA_EX1", "ReadBook_2015 -> BINTAG_DATA_EX2",
        "ReadBook_VHB411", "ReadRepo_2015", "ReadRepo_2015 -> BINTAG_DATA_EX1",
        "ReadRepo_2015 -> BINTAG_STAMPS", "ReadRepo_2015 -> BINTAG_BAUHLSDATES",
        "ReadRepo_2015 -> BINTAG_BAUHLSSTAMPS", "ReadRepo_2015 -> BINTAG_RUBRIK: 1",
        "ReadRepo_2015 -> BINTAG_RUBRIK: 18", "ReadRepo_2015 -> BINTAG_RECORD_A",
        "ReadRepo_2015 -> BINTAG_IMAGE_A", "ReadRecord_2015(Repo)", "ReadImage_2015(Repo)",
        "ReadFile_2015", "ReadTalk_2015", "ReadTalk_2015 -> BINTAG_STAMPS",
        "ReadTalk_2015 -> BINTAG_RECORD", "ReadTalk_2015 -> BINTAG_IMAGE",
        "ReadRecord_2015(Talk)", "ReadImage_2015(Talk)", "ReadTalk_2017", "ReadRecord_2017",
        "ReadImage_2017", "ReadTalk_Pers", "ReadRepo_VHB411", "ReadData_VHB411",
        "ReadContact_2015", "ReadMVPlan_2015", "ReadMVItem_2015", "ReadMVBild_2015",
        "ReadMVMarker_2015",
    };
    for (const QString &caption : expected)
        EXPECT_TRUE(log.Sink->Captions.contains(QStringLiteral("TSyncDropBoxStorage.") + caption))
            << caption.toStdString();
}

TEST(DropBoxIndex, BeforeTheYear2015ContactsAndDefectTrackingArePassedOver)
{
    registerDiary();
    // The index is the same as before and still says 2015.0, so it is the year set here that shuts
    // these blocks out, not the version in the file.
    YearScope year(2014);
    Root root;
    parse(everyKind(), root.item.get());
    TSyncMetaItem *books = root.item->Items(0);
    auto *book = dynamic_cast<TSyncMetaBook *>(books->Items(0));
    ASSERT_NE(book, nullptr);
    // 7 is the file in rubric 2, 21 and 22 are the contacts, 23 to 26 the plan and the defect with
    // its picture and marker. 27 is not listed because it is missing in any year.
    for (int guid : { 7, 21, 22, 23, 24, 25, 26 })
        EXPECT_EQ(find(root.item.get(), G(guid)), nullptr) << guid;
    // The rest of the book after those blocks is there.
    EXPECT_NE(find(book, G(2)), nullptr);
    EXPECT_NE(find(book, G(15)), nullptr);
    // This row stands in the form book, past the whole passed-over section, so finding it shows
    // that the reader picked up again at the right block.
    EXPECT_NE(find(root.item.get(), G(32)), nullptr);
}

TEST(DropBoxIndex, OurIndexReadsBackToAnEqualTree)
{
    registerDiary();
    const struct
    {
        int Year;
        const char *Locale;
    } cases[] = { { 2014, "de" }, { 2016, "en" }, { 2022, "de" }, { 2022, "en" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.Year).arg(QLatin1String(c.Locale)).toStdString());
        YearScope year(c.Year);
        // Stays in force to the end of the round, so the index is written and read back under the
        // same separators.
        Formats formats(QLatin1String(c.Locale) == QLatin1String("de")
                ? platform::rtl::TFormatSettings::German()
                : platform::rtl::TFormatSettings::English());
        Root source;
        TreeOptions options;
        options.Books = 2;
        buildTree(source.item.get(), options);
        TDropBoxRecordCache cache;
        TDropBoxFormats writer(cache, nullptr);
        const QByteArray index = writer.WriteIndex(source.item.get());
        // The date text goes through the locale's separator.
        const QByteArray dateText = QLatin1String(c.Locale) == QLatin1String("de") ? "01.01.21" : "01/01/21";
        EXPECT_TRUE(index.contains(dateText));
        Root target;
        parse(index, target.item.get());
        const QStringList expected = dump(source.item.get());
        const QStringList actual = dump(target.item.get());
        EXPECT_EQ(actual.size(), expected.size());
        // Only the first difference is reported, since one missing line shifts all that follow.
        // The bound is the shorter list because the size check above does not stop the test.
        for (qsizetype i = 0; i < std::min(actual.size(), expected.size()); ++i) {
            if (actual[i] != expected[i]) {
                ADD_FAILURE() << "first difference at line " << i << "\n  written: "
                              << expected[i].toStdString() << "\n  read:    "
                              << actual[i].toStdString();
                break;
            }
        }
        // Rubric 18 keeps its records.
        bool btlg = false;
        // Two equal dumps would also pass if neither had such a record, so one line starting with
        // this number is asked for explicitly.
        for (const QString &line : actual)
            btlg = btlg || line.trimmed().startsWith(QStringLiteral("10125 "));
        EXPECT_TRUE(btlg);
    }
}

TEST(DropBoxIndex, TheGeneralGroupIsCarriedByTheReportAndAnEmptyIndexHasOnlyTheBooksGroup)
{
    registerDiary();
    YearScope year(2022);
    Root source;
    TreeOptions options;
    options.Everything = false;
    options.ReportsPerBook = 1;
    buildTree(source.item.get(), options);
    TDropBoxRecordCache cache;
    TDropBoxFormats formats(cache, nullptr);
    const QByteArray index = formats.WriteIndex(source.item.get());
    // No rubric block 0 and no block of the persons or the time record of their own.
    EXPECT_FALSE(index.contains(Bytes().i32(220000).i32(4).i32(0).b));
    // A block is its tag, its payload size and the payload. The 48 bytes are the three pairs of
    // times, 6 x 8, so the persons are written as part of the report even in a small tree.
    EXPECT_TRUE(index.contains(Bytes().i32(230000).i32(48).b));
    EXPECT_TRUE(index.contains(Bytes().i32(231000).b));

    Root empty;
    // Just the eight bytes of the header. The reader still makes the books group, and writing that
    // tree gives back the same eight bytes.
    parse(Bytes().i32(-42).f32(2015.0f).b, empty.item.get());
    ASSERT_EQ(empty.item->ItemCount(), 1);
    EXPECT_EQ(empty.item->Items(0)->TypeID(), vkMetaBooks);
    EXPECT_EQ(empty.item->Items(0)->ItemCount(), 0);
    EXPECT_EQ(formats.WriteIndex(empty.item.get()), Bytes().i32(-42).f32(2015.0f).b);
}

// The counted form has no tags, sizes or end marks: a count stands before each list and the fields
// follow each other directly. One field too many or too few would shift everything after it.
TEST(DropBoxIndex, TheCountedFormByteByByte)
{
    registerDiary();
    YearScope year(2014);
    Bytes b;
    // One book of version 2014.0. The 99 is not checked itself, but a reader that left out this
    // i64 would take part of it for the number of reports.
    b.i32(1).f32(2014.0f).i32(4).guid(G(1)).str(QStringLiteral("Altbau")).i64(99);
    b.i32(1); // reports
    // Here the date has a four-digit year and the times have no seconds, unlike the texts of the
    // block form; both lengths must parse.
    b.i32(2).f64(S1).f64(S2).guid(G(2)).str(QStringLiteral("7")).str(QStringLiteral("03.04.2014"))
        .str(QStringLiteral("07:30")).str(QStringLiteral("16:00")).i32(1);
    // A report always has fourteen rubric places, in order. An empty one is a single 0 byte; a
    // used one is a 1 followed by the counted records and then the counted pictures.
    for (int position = 1; position <= 14; ++position) {
        if (position != 1 && position != 14) {
            b.byte(0);
            continue;
        }
        b.byte(1);
        if (position == 1) {
            b.i32(1).i32(5).guid(G(3)).f64(S1).f64(S2).str(QStringLiteral("Regen")).i64(0);
        } else {
            // A used place without records still states its count of zero, or the picture count
            // would be read in its stead.
            b.i32(0);
        }
        // The GUID number follows the position: 4 + 1 = 5 and 4 + 14 = 18, clear of the other
        // numbers in this index.
        b.i32(1).i32(6).guid(G(4 + position)).f64(S3).f64(0).str(QStringLiteral("Foto")).i64(0);
    }
    b.i32(1); // minutes
    b.i32(8).f64(S1).f64(S2).guid(G(20)).str(QStringLiteral("2")).str(QStringLiteral("01.02.2014"));
    // The first 1 is the count of items, the second the item's sort. The pictures follow with a
    // count of their own.
    b.i32(1).i32(1).guid(G(21)).f64(S1).f64(0).str(QStringLiteral("TOP")).i64(0);
    b.i32(1).i32(2).guid(G(22)).f64(S2).f64(0).str(QStringLiteral("Bild")).i64(0);
    Root root;
    parse(b.b, root.item.get());
    TSyncMetaItem *books = root.item->Items(0);
    ASSERT_EQ(books->ItemCount(), 1);
    auto *book = dynamic_cast<TSyncMetaBook *>(books->Items(0));
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->Name(), QStringLiteral("Altbau"));
    EXPECT_EQ(book->Sort(), 4);
    auto *report = dynamic_cast<TSyncMetaRepo *>(find(book, G(2)));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->Date(), at(2014, 4, 3));
    EXPECT_EQ(report->From(), at(1899, 12, 30, 7, 30));
    EXPECT_TRUE(report->Closed());
    EXPECT_EQ(find(report, G(3))->Parent(), GetRubrikRoot(report, 1));
    EXPECT_EQ(find(report, G(3))->TypeID(), vkWitterung);
    // In this form the picture is a sibling of the record, not its child, as the two lists stand
    // side by side.
    EXPECT_EQ(find(report, G(5))->Parent(), GetRubrikRoot(report, 1));
    EXPECT_EQ(find(report, G(5))->TypeID(), vkBild);
    // Landing in rubric 14 shows that the twelve empty places between were each taken as one byte.
    EXPECT_EQ(find(report, G(18))->Parent(), GetRubrikRoot(report, 14));
    auto *talk = dynamic_cast<TSyncMetaTalk *>(find(book, G(20)));
    ASSERT_NE(talk, nullptr);
    EXPECT_EQ(talk->TypeID(), vkTalk2014);
    EXPECT_EQ(find(talk, G(21))->TypeID(), vkTalkItem);
    EXPECT_EQ(find(talk, G(22))->TypeID(), vkTalkBild);

    // A book entry of version 2015.0 or later has no counted layout to read.
    Root later;
    const QByteArray newer = Bytes().i32(1).f32(2015.0f).i32(4).guid(G(1)).str(QStringLiteral("x")).i64(0).i32(0).i32(0).b;
    EXPECT_THROW(parse(newer, later.item.get()), EDropBoxFormatException);
    // The error comes before anything is added: not even the books group is there, which an empty
    // index does create.
    EXPECT_EQ(later.item->ItemCount(), 0);
}
