// The diary's meta items and comparison rows: books with their fixed groups, reports with their
// rubric groups and display texts, minutes and form reports, and the sort root that renumbers
// a book's reports by the report sort option.
#include "VarnokTestDatabases.h"
#include "VarnokTestStream.h"

#include "platform/rtl/RegionalSettings.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncTreeVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/storages/SyncSortList.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// German short formats for the display texts, restored afterwards.
struct GermanFormats
{
    // The settings in force are copied whole into old, and only the two short patterns change in a
    // second copy. Separators and month names therefore stay as they were, and the destructor can
    // put back the exact earlier state.
    GermanFormats()
        : old(platform::rtl::RegionalSettings())
    {
        platform::rtl::TFormatSettings fs = old;
        fs.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
        fs.ShortTimeFormat = QStringLiteral("hh:nn");
        platform::rtl::SetRegionalSettings(fs);
    }
    ~GermanFormats() { platform::rtl::SetRegionalSettings(old); }
    platform::rtl::TFormatSettings old;
};

// Sets the ground most tests here stand on: the data infos must be registered before
// TDataInfo::Get is asked for a type, and German is chosen because some expected texts, such as
// "<Keine Firma>", are German. Nothing is undone at the end, so a test that switches the language
// sets it back itself.
struct Registry
{
    Registry()
    {
        RegisterVarnokDataInfos();
        SetLanguage(SyncLanguageGerman);
    }
};

// Builds a book with ID 7 and the name "Haus". Opened is the in-use number, while RepoAuto and
// TalkAuto switch automatic numbering for reports and minutes, whose prefixes are "B " and "P ".
// The result is a raw pointer: with a null Parent the caller has to own it, as the tests do with a
// unique_ptr.
TSyncMetaBook *newBook(TSyncMetaItem *Parent, std::int32_t Type, std::int32_t Opened,
    std::int32_t RepoAuto = 1, std::int32_t TalkAuto = 1)
{
    return new TSyncMetaBook(TDataInfo::Get(Type), false, Parent, 7, 0, NewGuID(),
        QStringLiteral("Haus"), 12, 3, RepoAuto, QStringLiteral("B "), QString(), 4, 2, TalkAuto,
        QStringLiteral("P "), QString(), Opened, false);
}

// Lists the types of the direct children only, in their order, so comparing the result with a list
// checks the sequence of the groups as well as their presence.
QList<std::int32_t> childTypes(const TSyncMetaItem *Item)
{
    QList<std::int32_t> types;
    for (int i = 0; i < Item->ItemCount(); ++i)
        types << Item->Items(i)->TypeID();
    return types;
}

} // namespace

TEST(SyncMetaVK, BookOpenedByInUse)
{
    Registry registry;
    const struct
    {
        std::int32_t InUse;
        bool Opened;
        std::int32_t OpenedID;
    } cases[] = { { 0, false, 0 }, { -1, false, 0 }, { 1, true, 1 }, { 3, true, 3 } };
    // Only a positive in-use number counts as opened, and it then becomes the OpenedID. Both 0 and
    // -1 mean closed and give OpenedID 0.
    for (const auto &c : cases) {
        std::unique_ptr<TSyncMetaBook> book(newBook(nullptr, vkBook, c.InUse));
        EXPECT_EQ(book->Opened(), c.Opened) << c.InUse;
        EXPECT_EQ(book->IsBookOpenedElsewhere(), c.Opened) << c.InUse;
        EXPECT_EQ(book->OpenedID(), c.OpenedID) << c.InUse;
    }
    std::unique_ptr<TSyncMetaBook> book(newBook(nullptr, vkBook, 0));
    EXPECT_EQ(book->DisplayText(), QStringLiteral("Haus"));
    // The project number goes in front of the name in the display text, while GetText(true) still
    // gives the bare name. Rename takes the two parts in the same order, number first and name
    // second.
    book->SetProjektNummer(QStringLiteral("P-17"));
    EXPECT_EQ(book->DisplayText(), QStringLiteral("P-17 Haus"));
    EXPECT_EQ(book->GetText(true), QStringLiteral("Haus"));
    book->Rename({ QStringLiteral("P-18"), QStringLiteral("Halle") });
    EXPECT_EQ(book->DisplayText(), QStringLiteral("P-18 Halle"));
}

TEST(SyncMetaVK, StaticGroupsByYearAndBookType)
{
    Registry registry;
    // The year decides which groups exist: 10300 and 10010 are there from 2015 on and missing in
    // 2014. The book type matters too, since a vkBookVHB411 book has no 10003 under More even in a
    // later year.
    const struct
    {
        int Year;
        std::int32_t Type;
        QList<std::int32_t> Book;
        QList<std::int32_t> More;
    } cases[] = {
        { 2014, vkBook, { 10005, 10006, 10007 }, { 10003, 10008 } },
        { 2015, vkBook, { 10005, 10006, 10300, 10007 }, { 10003, 10010, 10008 } },
        { 2022, vkBook, { 10005, 10006, 10300, 10007 }, { 10003, 10010, 10008 } },
        { 2019, vkBookVHB411, { 10005, 10006, 10300, 10007 }, { 10010, 10008 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Year);
        YearScope year(c.Year);
        std::unique_ptr<TSyncMetaBook> book(newBook(nullptr, c.Type, 0));
        // The edit times are given before the groups exist and must still turn up on the text item
        // that AddStaticChilds creates.
        book->SetTextEdits(dateTime(2020, 1, 1, 1, 1, 1), 0);
        book->AddStaticChilds();
        // The second call must find the groups already there and add nothing, otherwise the lists
        // below would hold every type twice.
        book->AddStaticChilds();
        EXPECT_EQ(childTypes(book.get()), c.Book);
        EXPECT_EQ(childTypes(book->More()), c.More);
        if (c.Year >= 2015) {
            EXPECT_EQ(childTypes(book->MnglPlns()->Parent()), (QList<std::int32_t> { 10301, 10302 }));
        }
        if (c.Type == vkBook) {
            ASSERT_NE(book->TextItem(), nullptr);
            EXPECT_EQ(book->TextItem()->MyEditTime(), dateTime(2020, 1, 1, 1, 1, 1));
            EXPECT_EQ(book->TextItem()->PcEditTime(), 0);
        } else {
            EXPECT_EQ(book->TextItem(), nullptr);
        }
    }
}

TEST(SyncMetaVK, ReportTextsAndRubricGroups)
{
    Registry registry;
    GermanFormats formats;
    YearScope year(2016);
    const TDateTime day = dateTime(2021, 3, 4, 0, 0, 0);
    // 30 December 1899 is day zero of TDateTime, so this value is a pure time of day: 7:00 is
    // 7/24, about 0.29. That is why a date and a start time can simply be added to give the
    // SortDate.
    const TDateTime seven = dateTime(1899, 12, 30, 7, 0, 0);
    const TDateTime nine = dateTime(1899, 12, 30, 9, 30, 0);
    const struct
    {
        TDateTime Date;
        TDateTime From;
        TDateTime Till;
        QString Text;
    } cases[] = {
        { 0, 0, 0, QStringLiteral("B 1") },
        { day, seven, seven, QStringLiteral("B 1 (04.03.2021, 07:00)") },
        { day, seven, nine, QStringLiteral("B 1 (04.03.2021, 07:00 - 09:30)") },
        { day, 0, nine, QStringLiteral("B 1 (04.03.2021, 09:30)") },
        { day, 0, 0, QStringLiteral("B 1 (04.03.2021)") },
        { 0, seven, 0, QStringLiteral("B 1 (07:00)") },
    };
    // A zero part counts as missing and is left out together with its separator. Equal start and
    // end give one time instead of a span, and an end without a start stands alone: day, 0 and
    // 9:30 give "04.03.2021, 09:30". In that case SortDate is the bare day, because the end never
    // enters it.
    for (const auto &c : cases) {
        TSyncMetaRepo repo(nullptr, 5, 0, 0, 0, NewGuID(), QStringLiteral("B 1"), c.Date, c.From,
            c.Till, 0, 0);
        EXPECT_EQ(repo.DisplayText(), c.Text);
        EXPECT_EQ(repo.SortDate(), c.Date + c.From);
    }

    // The 1 near the end of the arguments is the lock that IsLocked reports; the reports in the
    // loop above pass 0 there.
    TSyncMetaRepo repo(nullptr, 5, 0, 0, 0, NewGuID(), QStringLiteral("B 1"), day, seven, nine, 1, 0);
    EXPECT_TRUE(repo.IsLocked());
    QList<std::int32_t> groups;
    for (std::int32_t t = 10150; t <= 10165; ++t)
        groups << t;
    EXPECT_EQ(childTypes(&repo), groups);
    EXPECT_EQ(childTypes(repo.AlgeItem()), QList<std::int32_t> { 10101 });
    for (int i = 0; i < repo.ItemCount(); ++i) {
        const TSyncMetaItem *group = repo.Items(i);
        // Groups 10150, 10151 and 10164 have no 10106 child, and the other thirteen of the sixteen
        // must have one.
        const bool files = group->TypeID() != 10150 && group->TypeID() != 10151
            && group->TypeID() != 10164;
        EXPECT_EQ(childTypes(group).contains(10106), files) << group->TypeID();
        // A group takes its GuID from the data info of its type, not from a fresh one, so the same
        // group has the same GuID in different reports.
        EXPECT_EQ(group->GuID(), TDataInfo::Get(group->TypeID())->OverrideGuID());
    }
    // The rubric number is not an offset into the group types: 18 leads to 10165, not to 10168. A
    // number without a group, such as 15, gives null, so callers have to check the result.
    EXPECT_EQ(GetRubrikRoot(&repo, 0), repo.AlgeItem());
    EXPECT_EQ(GetRubrikRoot(&repo, 18)->TypeID(), 10165);
    EXPECT_EQ(GetRubrikRoot(&repo, 15), nullptr);
}

// A report's text follows the regional settings of the moment it is made: the same values
// under other patterns, separators or month names give other texts.
TEST(SyncMetaVK, ReportTextsFollowTheRegionalSettings)
{
    Registry registry;
    // Used only for its destructor here: the loop replaces the settings in each case, and this
    // object brings back those from before the test.
    GermanFormats restore;
    YearScope year(2016);
    const TDateTime day = dateTime(2021, 3, 4, 0, 0, 0);
    const TDateTime seven = dateTime(1899, 12, 30, 7, 0, 0);
    const TDateTime nine = dateTime(1899, 12, 30, 9, 30, 0);
    const struct
    {
        const char *Date;
        const char *Time;
        QChar DateSeparator;
        QChar TimeSeparator;
        bool EnglishMonths;
        const char *Text;
    } cases[] = {
        { "dd.mm.yyyy", "hh:nn", u'.', u':', false, "B 1 (04.03.2021, 07:00 - 09:30)" },
        { "dd/mm/yyyy", "hh:nn", u'.', u':', false, "B 1 (04.03.2021, 07:00 - 09:30)" },
        { "dd/mm/yyyy", "hh:nn", u'-', u'.', false, "B 1 (04-03-2021, 07.00 - 09.30)" },
        { "dd/mm/yyyy", "hh:nn", u'-', u':', false, "B 1 (04-03-2021, 07:00 - 09:30)" },
        { "d. mmmm yyyy", "h:nn", u'.', u':', false, "B 1 (4. März 2021, 7:00 - 9:30)" },
        { "d. mmmm yyyy", "h:nn", u'.', u':', true, "B 1 (4. March 2021, 7:00 - 9:30)" },
        { "dd.mm.yyyy", "hh:nn", u'.', u':', false, "B 1 (04.03.2021, 07:00 - 09:30)" },
    };
    // Neighbouring cases differ in little, so that a text or pattern kept from the case before
    // would show. The slash stands for DateSeparator, so "dd/mm/yyyy" gives 04.03.2021 with a dot
    // and 04-03-2021 with a hyphen, and the fourth case changes nothing but the time separator.
    // The last case returns to the settings of the first.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        // The base settings supply the month names, März or March, and the patterns and separators
        // are then laid over them.
        platform::rtl::TFormatSettings fs
            = c.EnglishMonths ? platform::rtl::TFormatSettings::English() : platform::rtl::TFormatSettings::German();
        fs.ShortDateFormat = QLatin1String(c.Date);
        fs.ShortTimeFormat = QLatin1String(c.Time);
        fs.DateSeparator = c.DateSeparator;
        fs.TimeSeparator = c.TimeSeparator;
        platform::rtl::SetRegionalSettings(fs);
        // The second report is made under unchanged settings and must get the same text as the
        // first, whether or not anything was remembered in between.
        for (int twice = 0; twice < 2; ++twice) {
            TSyncMetaRepo repo(
                nullptr, 5, 0, 0, 0, NewGuID(), QStringLiteral("B 1"), day, seven, nine, 0, 0);
            EXPECT_EQ(repo.DisplayText(), QString::fromUtf8(c.Text));
        }
    }
}

// The rubric groups carry the names of the language of the moment the report is made.
TEST(SyncMetaVK, RubricGroupNamesFollowTheLanguage)
{
    Registry registry;
    YearScope year(2016);
    QStringList names[2];
    // The rounds run German, English, German, English. The first two record the names, and the
    // last two must give the same lists again, which fails if names from the other language were
    // kept.
    for (int round = 0; round < 4; ++round) {
        const bool english = round % 2 == 1;
        SetLanguage(english ? SyncLanguageEnglish : SyncLanguageGerman);
        TSyncMetaRepo repo(nullptr, 5, 0, 0, 0, NewGuID(), QStringLiteral("B 1"), 0, 0, 0, 0, 0);
        QStringList texts;
        for (int i = 0; i < repo.ItemCount(); ++i) {
            const TSyncMetaItem *group = repo.Items(i);
            EXPECT_EQ(group->DisplayText(), TDataInfo::Get(group->TypeID())->DisplayText());
            texts << group->DisplayText();
        }
        if (round < 2)
            names[english ? 1 : 0] = texts;
        else
            EXPECT_EQ(texts, names[english ? 1 : 0]);
    }
    SetLanguage(SyncLanguageGerman);
    // Without a difference between the two languages the comparisons above would prove nothing.
    EXPECT_NE(names[0], names[1]);
}

TEST(SyncMetaVK, MinutesFormReportsAndCompanies)
{
    Registry registry;
    GermanFormats formats;
    {
        // The year picks the kind of minutes when the last argument is 0: 2016 gives vkTalk2014
        // without groups, 2017 gives vkTalk2017 with seven. The date value passed here is 0, so
        // the SortDate expected below has to come from the text "04.03.2021".
        YearScope year(2016);
        TSyncMetaTalk talk(nullptr, 1, 0, 0, 0, NewGuID(), QStringLiteral("P 1"),
            QStringLiteral("04.03.2021"), 0, 0, 0);
        EXPECT_EQ(talk.TypeID(), vkTalk2014);
        EXPECT_EQ(talk.ItemCount(), 0);
        EXPECT_EQ(talk.DisplayText(), QStringLiteral("P 1 (04.03.2021)"));
        EXPECT_EQ(talk.SortDate(), dateTime(2021, 3, 4, 0, 0, 0));
    }
    {
        YearScope year(2017);
        TSyncMetaTalk talk(nullptr, 1, 0, 0, 0, NewGuID(), QStringLiteral("P 2"), QString(), 1,
            dateTime(2020, 1, 1, 0, 0, 0), 0);
        EXPECT_EQ(talk.TypeID(), vkTalk2017);
        EXPECT_EQ(childTypes(&talk),
            (QList<std::int32_t> { 10221, 10222, 10223, 10224, 10225, 10226, 10227 }));
        // Only the date text is shown in brackets. It is empty here, so the date value of 1
        // January 2020 does not appear.
        EXPECT_EQ(talk.DisplayText(), QStringLiteral("P 2"));
        EXPECT_TRUE(talk.IsLocked());
        // A type given outright that is no type of minutes, here 10100, makes the constructor
        // throw.
        EXPECT_THROW(TSyncMetaTalk(nullptr, 1, 0, 0, 0, NewGuID(), QString(), QString(), 0, 0,
                         10100),
            platform::rtl::Exception);
    }
    // An empty name is replaced by "?" in both the sort name and the display text, and the time
    // text loses its outer blanks before it goes into the brackets.
    TSyncMetaVHB411Repo blank(nullptr, 1, 0, NewGuID(), 0, 0, QString(), 0, QStringLiteral(" 8 Uhr "), 0);
    EXPECT_EQ(blank.SortName(), QStringLiteral("?"));
    EXPECT_EQ(blank.DisplayText(), QStringLiteral("? (8 Uhr)"));
    TSyncMetaVHB411Repo dated(nullptr, 1, 0, NewGuID(), 0, 0, QStringLiteral("F 1"),
        dateTime(2021, 3, 4, 0, 0, 0), QString(), 1);
    EXPECT_EQ(dated.DisplayText(), QStringLiteral("F 1 (04.03.2021)"));

    // A missing company gets a placeholder in the current language, but a missing person gets
    // none: the colon and the blank after it stay at the end of the text.
    EXPECT_EQ(CompanyText(QString(), QString(), QStringLiteral("Maier"), QStringLiteral("Eva")),
        QStringLiteral("<Keine Firma>: Maier, Eva"));
    EXPECT_EQ(CompanyText(QStringLiteral("Bau"), QStringLiteral("GmbH"), QString(), QString()),
        QStringLiteral("Bau GmbH: "));
}

// A copy for the other side keeps what the comparison reads of the item.
TEST(SyncMetaVK, CopiesCarryTheItemsState)
{
    Registry registry;
    YearScope year(2017);
    std::unique_ptr<TSyncMetaBook> book(newBook(nullptr, vkBook, 3));
    book->SetProjektNummer(QStringLiteral("P-1"));
    book->SetTextEdits(dateTime(2020, 2, 3, 4, 5, 6), dateTime(2020, 2, 3, 4, 5, 7));
    book->SetHasDataEx2(true);
    std::unique_ptr<TSyncMetaItem> copy(book->CreateCopy(nullptr));
    auto *bookCopy = dynamic_cast<TSyncMetaBook *>(copy.get());
    ASSERT_NE(bookCopy, nullptr);
    // The copy starts with ID 0 instead of the book's 7, while the state checked below is carried
    // over.
    EXPECT_EQ(bookCopy->ID(), 0);
    EXPECT_EQ(bookCopy->OpenedID(), 3);
    EXPECT_EQ(bookCopy->ProjektNummer(), QStringLiteral("P-1"));
    EXPECT_EQ(bookCopy->DisplayText(), QStringLiteral("P-1 Haus"));
    EXPECT_EQ(bookCopy->MyTextEdit().GetValue(), dateTime(2020, 2, 3, 4, 5, 6));
    EXPECT_EQ(bookCopy->RepoNumbering().Prefix, QStringLiteral("B "));
    // CompareNames answers in two ways: the return value stays true even for differing names, and
    // renamed tells of the difference. For a book the flag decides whether the project number
    // counts, so "P-1 Haus" against "P-2 Haus" is renamed with true and not with false. The last
    // call also shows that renamed is set back to false, not just left alone.
    bool renamed = false;
    EXPECT_TRUE(book->CompareNames(bookCopy, true, renamed));
    EXPECT_FALSE(renamed);
    bookCopy->Rename({ QStringLiteral("P-2"), QStringLiteral("Haus") });
    EXPECT_TRUE(book->CompareNames(bookCopy, true, renamed));
    EXPECT_TRUE(renamed);
    EXPECT_TRUE(book->CompareNames(bookCopy, false, renamed));
    EXPECT_FALSE(renamed);

    TSyncMetaRepo repo(nullptr, 5, 2, dateTime(2020, 1, 1, 1, 1, 1), 0, NewGuID(),
        QStringLiteral("B 1"), dateTime(2021, 3, 4, 0, 0, 0), 0, 0, 1, 0);
    repo.SetTimeEdits(dateTime(2020, 5, 5, 5, 5, 5), 0);
    repo.SetHasDataEx1(true);
    std::unique_ptr<TSyncMetaItem> repoCopy(repo.CreateCopy(nullptr));
    auto *r = dynamic_cast<TSyncMetaRepo *>(repoCopy.get());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->IsLocked());
    EXPECT_EQ(r->Sort(), 2);
    EXPECT_EQ(r->MyErfEdit().GetValue(), dateTime(2020, 5, 5, 5, 5, 5));
    // The edit times set on the report must reach the copy in two places, its own MyErfEdit and
    // its time item.
    EXPECT_EQ(r->TimeItem()->MyEditTime(), dateTime(2020, 5, 5, 5, 5, 5));
    r->Rename({ QStringLiteral("B 9") });
    EXPECT_TRUE(repo.CompareNames(r, false, renamed));
    EXPECT_TRUE(renamed);
}

namespace {

// A book with three reports bound on the local side of a comparison tree.
struct SortFixture
{
    explicit SortFixture(std::int32_t AutoNum)
    {
        // The row types have to be known before BindChilds makes rows for the meta items.
        RegisterVarnokTreeRows();
        metaRoot.reset(TSyncMetaItem::CreateDummy(nullptr, 1, 0, 0));
        TSyncMetaItem *books = TSyncMetaItem::CreateDummy(metaRoot.get(), vkMetaBooks, 0, 0);
        book = newBook(books, vkBook, 0, AutoNum, AutoNum);
        book->AddStaticChilds();
        // Names, dates and sorts chosen so that the three orders differ.
        const struct
        {
            const char *Name;
            TDateTime Date;
        } reports[] = { { "B 2", dateTime(2021, 1, 3, 0, 0, 0) },
            { "B 10", dateTime(2021, 1, 1, 0, 0, 0) }, { "B 1", dateTime(2021, 1, 2, 0, 0, 0) } };
        int sort = 0;
        for (const auto &r : reports) {
            items << new TSyncMetaRepo(book->RepsRoot(), sort + 1, sort, 0, 0, NewGuID(),
                QLatin1String(r.Name), r.Date, 0, 0, 0, 0);
            // Minutes of the same names and dates, numbered "P n".
            talks << new TSyncMetaTalk(book->TlksRoot(), sort + 1, sort, 0, 0, NewGuID(),
                QString::fromLatin1(r.Name).replace(QLatin1Char('B'), QLatin1Char('P')), QString(), 0,
                r.Date, 0);
            ++sort;
        }
        tree = std::make_unique<TSyncTreeRoot>(nullptr);
        // The root is tied to the tree by hand, and BindChilds then handles what lies below it.
        // Only the local side is bound, so no row has a server item.
        metaRoot->SetTreeData(tree.get());
        tree->BindChilds(metaRoot.get(), syncSideLocal, false);
    }
    ~SortFixture()
    {
        // The order matters: the meta items let go of their rows and the root of the tree while
        // both still exist, then the tree goes, and the meta items last.
        metaRoot->UnBindChilds();
        metaRoot->SetTreeData(nullptr);
        tree.reset();
        metaRoot.reset();
    }
    TSyncTreeSortRoot *sortRoot(bool Talks = false) const
    {
        return dynamic_cast<TSyncTreeSortRoot *>(
            (Talks ? book->TlksRoot() : book->RepsRoot())->TreeData());
    }
    // Reads the outcome of a sort from the Sort numbers, not from positions in a list. It sorts a
    // copy, so items and talks keep the order of creation that other tests index into.
    QStringList order(bool Talks = false) const
    {
        QList<TSyncMetaItem *> sorted = Talks ? talks : items;
        std::sort(sorted.begin(), sorted.end(),
            [](TSyncMetaItem *a, TSyncMetaItem *b) { return a->Sort() < b->Sort(); });
        QStringList names;
        for (TSyncMetaItem *item : sorted)
            names << static_cast<TSyncMetaSortItem *>(item)->SortName();
        return names;
    }

    Registry registry;
    YearScope year { 2018 };
    std::unique_ptr<TSyncMetaItem> metaRoot;
    TSyncMetaBook *book = nullptr;
    QList<TSyncMetaItem *> items;
    QList<TSyncMetaItem *> talks;
    std::unique_ptr<TSyncTreeRoot> tree;
};

} // namespace

TEST(SyncMetaVK, SortRootSortsByTheReportSortOption)
{
    const int oldMode = SyncWindowOptions().AutoSort;
    // The reports are created as B 2, B 10, B 1, dated 3, 1 and 2 January. Mode 1 sorts by number,
    // but only with automatic numbering. Mode 2 sorts by date with or without it, giving B 10, B
    // 1, B 2. Mode 3 compares the names so that B 2 comes before B 10, and mode 0 leaves the order
    // of creation.
    const struct
    {
        std::int32_t Mode;
        std::int32_t AutoNum;
        QStringList Order;
    } cases[] = {
        { 1, 1, { "B 1", "B 2", "B 10" } },
        { 1, 0, { "B 2", "B 10", "B 1" } }, // without automatic numbering: unchanged
        { 2, 1, { "B 10", "B 1", "B 2" } },
        { 2, 0, { "B 10", "B 1", "B 2" } },
        { 3, 0, { "B 1", "B 2", "B 10" } }, // logical text order
        { 0, 1, { "B 2", "B 10", "B 1" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Mode * 10 + c.AutoNum);
        // Each case gets a new fixture, because ReSortChilds changes the Sort numbers and the
        // "unchanged" cases rely on starting from 0, 1, 2.
        SortFixture f(c.AutoNum);
        TSyncTreeSortRoot *root = f.sortRoot();
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->SortNums(), &f.book->RepoNumbering());
        // The option is set after the rows exist and just before ReSortChilds, which must go by
        // the value of that moment.
        SyncWindowOptions().AutoSort = c.Mode;
        root->ReSortChilds();
        EXPECT_EQ(root->SortList()->Count(), 3);
        EXPECT_EQ(f.order(), c.Order);
        // The minutes by their own numbering (automatic as the reports' here).
        TSyncTreeSortRoot *talks = f.sortRoot(true);
        ASSERT_NE(talks, nullptr);
        ASSERT_EQ(talks->SortNums(), &f.book->TalkNumbering());
        talks->ReSortChilds();
        // The minutes share the dates and numbers of the reports, so their expected order is the
        // same list with P in place of B.
        QStringList talkOrder = c.Order;
        talkOrder.replaceInStrings(QStringLiteral("B"), QStringLiteral("P"));
        EXPECT_EQ(f.order(true), talkOrder);
    }
    SyncWindowOptions().AutoSort = oldMode;
}

TEST(SyncMetaVK, BookRowsTellOpenedAndNames)
{
    SortFixture f(1);
    auto *row = dynamic_cast<TSyncTreeBook *>(f.book->TreeData());
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->IsBookRow());
    EXPECT_FALSE(row->IsAnyOpened());
    EXPECT_FALSE(row->IsServerBound());
    EXPECT_EQ(row->Name(), QStringLiteral("Haus"));
    EXPECT_EQ(row->RepoRoot(), f.sortRoot());
    EXPECT_NE(row->TalkRoot(), nullptr);
    // The search climbs from a report's row through its group to the book. Asking for one book
    // type gives null when the book above is of another, as with vkBookVHB411 here.
    EXPECT_EQ(FindAnyParentBook(f.items[0]->TreeData(), false), row);
    EXPECT_EQ(FindParentBook(f.items[0]->TreeData(), vkBookVHB411, false), nullptr);
    EXPECT_EQ(FindParentMetaBook(f.items[0], false), f.book);
    // Counts by type: the three minutes under the same book are not included.
    EXPECT_EQ(CountLocalItems(row, vkRepo), 3);
}
