/*
 * Checks that page settings survive clearing, saving to and loading from the "PageSetup" member of
 * a JSON object, and comparison. The tests fill a TPageInfos by hand or from a literal parsed by
 * json(), then look at its fields or at the text of the saved root. Owner ties the calls together:
 * a page counts as set once Owner is not ldoNone, and Save() writes only for that same owner.
 */
#include "checklists/model/PageInfos.h"
#include "checklists/model/MetaJson.h"

#include <gtest/gtest.h>

using namespace checklists;

namespace {

MetaJson json(const char *text)
{
    return MetaJson::parse(QString::fromUtf8(text));
}

} // namespace

TEST(PageInfosTest, ClearedStateIsAnUnsetA4PortraitPage)
{
    TPageInfos page;
    EXPECT_EQ(page.Owner, ldoNone);
    EXPECT_FALSE(page.WasSet());
    EXPECT_EQ(page.PageHeight, 16838);
    EXPECT_EQ(page.PageWidth, 11906);
    EXPECT_FALSE(page.Landscape);
    EXPECT_EQ(page.MarginHeader, 720);
    EXPECT_EQ(page.MarginFooter, 720);
    EXPECT_EQ(page.BottomMargin, 510);
    EXPECT_EQ(page.RightMargin, 640);
    EXPECT_EQ(page.LeftMargin, 530);
    EXPECT_EQ(page.TopMargin, 410);
}

TEST(PageInfosTest, WritesPageSetupInItsKeyOrderAfterTheOtherMembers)
{
    TPageInfos page;
    page.Owner = ldoList;
    page.Landscape = true;
    // Height and width are swapped by hand here, and the saved text must hold exactly these
    // numbers, with Landscape written as 1.
    page.PageHeight = 11906;
    page.PageWidth = 16838;
    // The members already present have to stay in front, and the umlaut has to come out again as
    // an escape sequence.
    MetaJson root = json("{\"Color0\":12900827,\"Autor\":\"M\\u00FCller\"}");
    page.Save(root, ldoList);
    EXPECT_EQ(root.toText(),
        QStringLiteral("{\"Color0\":12900827,\"Autor\":\"M\\u00FCller\",\"PageSetup\":{"
                       "\"PageHeight\":11906,\"PageWidth\":16838,\"Landscape\":1,"
                       "\"MarginHeader\":720,\"MarginFooter\":720,\"BottomMargin\":510,"
                       "\"RightMargin\":640,\"LeftMargin\":530,\"TopMargin\":410}}"));

    TPageInfos read;
    // The owner comes from this call, since the JSON text carries none.
    read.Load(root, ldoFill);
    EXPECT_EQ(read.Owner, ldoFill);
    EXPECT_TRUE(read.Equals(page));
    EXPECT_TRUE(read.Landscape);
}

TEST(PageInfosTest, SettingsAreWrittenOnlyIntoTheNodeTheyBelongTo)
{
    TPageInfos page;
    MetaJson root = MetaJson::object();
    // Equal owners are not enough: ldoNone matches ldoNone here, yet nothing may be written.
    page.Save(root, ldoNone); // never set
    EXPECT_EQ(root.toText(), QStringLiteral("{}"));

    page.Load(json("{\"PageSetup\":{}}"), ldoList);
    page.Save(root, ldoFill);
    EXPECT_EQ(root.toText(), QStringLiteral("{}"));
    page.Save(root, ldoList);
    EXPECT_TRUE(root.contains(QStringLiteral("PageSetup")));
}

TEST(PageInfosTest, LoadingTakesDefaultsForMissingOrUnusableKeys)
{
    struct Case
    {
        const char *meta;
        bool set;
        int32_t pageHeight;
        bool landscape;
        int32_t leftMargin;
    };
    // Only the number 1 reads as landscape; 2 and true do not. A string, a fraction or
    // 99999999999, which exceeds int32_t, gives the default height 16838, while the negative
    // margin -5 is taken as it stands.
    const Case cases[] = {
        { "{\"Color0\":1}", false, 1, false, 1 },
        { "{\"PageSetup\":5}", false, 1, false, 1 },
        { "not json", false, 1, false, 1 },
        { "{\"PageSetup\":{}}", true, 16838, false, 530 },
        { "{\"PageSetup\":{\"Landscape\":2,\"LeftMargin\":100}}", true, 16838, false, 100 },
        { "{\"PageSetup\":{\"Landscape\":1,\"PageHeight\":\"9000\"}}", true, 16838, true, 530 },
        { "{\"PageSetup\":{\"Landscape\":true,\"PageHeight\":9000.5}}", true, 16838, false, 530 },
        { "{\"PageSetup\":{\"PageHeight\":99999999999,\"LeftMargin\":-5}}", true, 16838, false,
            -5 },
    };
    for (const Case &c : cases) {
        TPageInfos page;
        page.PageHeight = 1; // marks what a load without "PageSetup" leaves alone
        page.LeftMargin = 1;
        page.Load(json(c.meta), ldoFill);
        EXPECT_EQ(page.WasSet(), c.set) << c.meta;
        EXPECT_EQ(page.Owner, c.set ? ldoFill : ldoNone) << c.meta;
        EXPECT_EQ(page.PageHeight, c.pageHeight) << c.meta;
        EXPECT_EQ(page.Landscape, c.landscape) << c.meta;
        EXPECT_EQ(page.LeftMargin, c.leftMargin) << c.meta;
    }
}

TEST(PageInfosTest, EqualityComparesSetStateAndSizesButNotTheOwner)
{
    TPageInfos a;
    TPageInfos b;
    EXPECT_TRUE(a.Equals(b)); // both unset
    b.Owner = ldoList;
    EXPECT_FALSE(a.Equals(b)); // set against unset
    a.Owner = ldoFill;
    EXPECT_TRUE(a.Equals(b));
    b.TopMargin = 411;
    EXPECT_FALSE(a.Equals(b));

    // Apply() takes over the owner as well, although Equals() ignores it.
    a.Apply(b);
    EXPECT_EQ(a.Owner, ldoList);
    EXPECT_TRUE(a.Equals(b));
    a.Clear();
    EXPECT_FALSE(a.WasSet());
    EXPECT_EQ(a.TopMargin, 410);
}
