// The boxes the paginator gives the PDF tagger for a report whose table runs over many pages:
// every part of the text is found on the pages it shows on, in the order the tagger walks them.

#include "platform/richtext/Paginator.h"

#include "SampleDocument.h"

#include <QTextCursor>

#include <gtest/gtest.h>

#include <map>

using namespace platform::richtext;

namespace {

struct PageStructureTest : ::testing::Test
{
    PageStructureTest()
    {
        // the report with its introduction, picture, table of heading row and 150 rows, and
        // closing text
        sampledoc::buildReport(doc, 150);
    }

    int elementOfType(const TagStructure &tags, const QByteArray &type) const
    {
        for (size_t e = 0; e < tags.Elements.size(); ++e) {
            if (tags.Elements[e].Type == type)
                return int(e);
        }
        return -1;
    }

    RichDocument doc;
};

TEST_F(PageStructureTest, BoxesRunPageByPageAndInReadingOrderWithinAPage)
{
    Paginator paginator(doc);
    const TagStructure tags = paginator.Structure();
    ASSERT_GT(paginator.PageCount(), 3);
    ASSERT_FALSE(tags.Boxes.empty());
    for (size_t i = 1; i < tags.Boxes.size(); ++i) {
        const TagBox &before = tags.Boxes[i - 1], &box = tags.Boxes[i];
        EXPECT_TRUE(
            before.Page < box.Page || (before.Page == box.Page && before.Element < box.Element))
            << "box " << i << ": element " << box.Element << " on page " << box.Page
            << " after element " << before.Element << " on page " << before.Page;
    }
    EXPECT_EQ(tags.Boxes.front().Page, 0);
    EXPECT_EQ(tags.Boxes.back().Page, paginator.PageCount() - 1);
}

TEST_F(PageStructureTest, EveryPartShowsInsideTheBodyOfThePagesItIsOn)
{
    Paginator paginator(doc);
    const TagStructure tags = paginator.Structure();
    const QRectF body = paginator.bodyRect().adjusted(-1, -1, 1, 1);
    std::map<int, int> boxesOf;
    for (const TagBox &box : tags.Boxes) {
        ++boxesOf[box.Element];
        EXPECT_TRUE(body.contains(box.Rect))
            << "element " << box.Element << " (" << tags.Elements[box.Element].Type.constData()
            << ") on page " << box.Page << " leaves the body";
    }
    for (size_t e = 0; e < tags.Elements.size(); ++e) {
        const QByteArray &type = tags.Elements[e].Type;
        EXPECT_GE(boxesOf[int(e)], 1)
            << "element " << e << " (" << type.constData() << ") shows on no page";
        // rows are never split, so each row lies on exactly one page
        if (type == "TR") {
            EXPECT_EQ(boxesOf[int(e)], 1) << "row element " << e;
        }
    }
}

TEST_F(PageStructureTest, TheTableShowsOnEveryPageItContinuesOnBelowItsRepeatedHeading)
{
    Paginator paginator(doc);
    const TagStructure tags = paginator.Structure();
    const int table = elementOfType(tags, "Table");
    ASSERT_GE(table, 0);
    std::vector<const TagBox *> tableBoxes;
    std::map<int, const TagBox *> firstRowOnPage;
    for (const TagBox &box : tags.Boxes) {
        if (box.Element == table)
            tableBoxes.push_back(&box);
        if (tags.Elements[box.Element].Type == "TR" && tags.Elements[box.Element].Parent == table
            && !firstRowOnPage.count(box.Page))
            firstRowOnPage[box.Page] = &box;
    }
    // the introduction and the closing text share pages with the table: it is on all of them
    ASSERT_EQ(int(tableBoxes.size()), paginator.PageCount());
    for (int p = 0; p < paginator.PageCount(); ++p)
        EXPECT_EQ(tableBoxes[p]->Page, p);

    // On the pages after the first, the heading row is drawn again above the body's rows but
    // is no part of the structure: the first row there starts below it.
    const qreal bodyTop = paginator.bodyRect().top();
    ASSERT_TRUE(firstRowOnPage.count(0));
    const TagBox *heading = firstRowOnPage[0];
    for (int p = 1; p < paginator.PageCount(); ++p) {
        ASSERT_TRUE(firstRowOnPage.count(p)) << "page " << p;
        EXPECT_NEAR(firstRowOnPage[p]->Rect.top(), bodyTop + heading->Rect.height(), 1)
            << "page " << p;
        EXPECT_NEAR(tableBoxes[p]->Rect.top(), firstRowOnPage[p]->Rect.top(), 1) << "page " << p;
    }
}

} // namespace
