// How the rows of a list page lay out their texts: long words wrap instead of being cut, and
// the indentation goes to the column it was measured on.
#include "tests/checklists/ui/PageTestFixture.h"

#include "checklists/model/ListColumn.h"
#include "checklists/model/ListLayout.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>

#include <utility>

namespace pagetest {

namespace {

// Wide enough for every fixed column of the test layout and some room for the automatic one.
void showPage(TCheckListBasePage &Page)
{
    Page.resize(1300, 700);
    Page.show();
    QCoreApplication::processEvents();
    Page.TreeResize();
    Page.Tree()->doItemsLayout();
    QCoreApplication::processEvents();
}

// Measures the row again and lets the view lay it out.
void relayout(TCheckListBasePage &Page, TCheckListNode *Row)
{
    Row->Invalidate();
    Page.TreeRepaint();
    Page.Tree()->RelayoutRows();
    QCoreApplication::processEvents();
}

// The row's data cell in the viewport.
QRect dataCell(TCheckListBasePage &Page, TTreeListNode *Row)
{
    return Page.Tree()->visualRect(Page.Tree()->ListModel()->IndexOf(Row, 1));
}

// Where the main column writes its text inside the row's data cell.
QRect mainTextArea(TCheckListBasePage &Page, TCheckListNode *Row)
{
    TListColumn *main = Row->Layout()->GetMainColumn();
    QRect area = main->FrameBounds(Page.Scale(), dataCell(Page, Row), false, Row);
    main->ToOuterBounds(Page.Scale(), area, false, Row);
    main->ToInnerBounds(Page.Scale(), area, false, Row);
    return area;
}

bool dark(const QImage &Image, int X, int Y)
{
    return qGray(Image.pixel(X, Y)) < 128;
}

// The first and last pixel rows of Area that hold dark (text) pixels; (-1, -1) for none.
std::pair<int, int> textExtent(const QImage &Image, const QRect &Area)
{
    std::pair<int, int> extent(-1, -1);
    for (int y = Area.top(); y <= Area.bottom(); ++y) {
        bool any = false;
        for (int x = Area.left(); x <= Area.right() && !any; ++x)
            any = dark(Image, x, y);
        if (any) {
            if (extent.first < 0)
                extent.first = y;
            extent.second = y;
        }
    }
    return extent;
}

// The left-most column of Area with a dark pixel, or -1.
int firstDarkColumn(const QImage &Image, const QRect &Area)
{
    for (int x = Area.left(); x <= Area.right(); ++x)
        for (int y = Area.top(); y <= Area.bottom(); ++y)
            if (dark(Image, x, y))
                return x;
    return -1;
}

} // namespace

// A word longer than its column breaks inside the word: the row is measured with every line
// of it, and painted with the same lines, none cut off at the column's edge.
TEST_F(PageTest, AWordLongerThanItsColumnWrapsInsteadOfBeingCut)
{
    auto page = openDesign();
    showPage(*page);
    TCheckListNode *row = entry(*page, QStringLiteral("Punkt 1"));
    ASSERT_NE(row, nullptr);
    const QFontMetrics metrics(page->Tree()->font());
    const int oneLine = row->LineHeight();
    const int lineHeight = metrics.height();
    const QRect area = mainTextArea(*page, row);
    const QString word = QStringLiteral("Baustelleneinrichtungsplanungsunterlagenverzeichnis");
    // At least four times as wide as the column: three lines or more however the column's
    // margins are counted.
    const QString longWord = word.repeated(
        std::max(2, 4 * area.width() / std::max(1, metrics.horizontalAdvance(word)) + 1));
    ASSERT_GT(metrics.horizontalAdvance(longWord), 4 * area.width());
    struct Case
    {
        const char *name;
        QString text;
        int lines; // at least
    };
    const Case cases[] = {
        { "a short word", QStringLiteral("Fundament"), 1 },
        { "one long word", longWord, 3 },
        { "a long word after a short one", QStringLiteral("Prüfen: ") + longWord, 3 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        row->SetText(c.text);
        relayout(*page, row);
        const QRect cell = dataCell(*page, row);
        // Measured with every line, and the view gives the row that height.
        EXPECT_GE(row->LineHeight(), oneLine + (c.lines - 1) * lineHeight - 2);
        EXPECT_GE(cell.height(), row->LineHeight());
        // Painted with the lines it was measured with: the text reaches down over the lines
        // and stays inside the row.
        const QImage image = page->Tree()->viewport()->grab().toImage();
        const auto [top, bottom]
            = textExtent(image, mainTextArea(*page, row).adjusted(1, 1, -1, -1));
        ASSERT_GE(top, 0);
        EXPECT_GE(bottom - top + 1, (c.lines - 1) * lineHeight + metrics.ascent() / 2);
        EXPECT_LE(bottom, cell.bottom());
        if (c.lines > 1)
            image.copy(cell).save(testsupport::artifactsDir(QStringLiteral("ui"))
                + QStringLiteral("/row-long-word.png"));
    }
}

// The indentation goes to the column the row's height was measured with: the main column of a
// row moves right by the indent steps, and a table head, measured without indentation, is
// painted without it.
TEST_F(PageTest, IndentationIsPaintedOnTheColumnItWasMeasuredOn)
{
    auto page = openDesign();
    showPage(*page);
    TCheckListNode *tableHead = nullptr;
    for (TTreeListNode *n : page->Tree()->Nodes().AllNodes())
        if (auto *e = dynamic_cast<TCheckListNode *>(n); e && e->ItemType() == citTableHeader)
            tableHead = e;
    ASSERT_NE(tableHead, nullptr);
    TCheckListNode *row = entry(*page, QStringLiteral("Punkt 1"));
    ASSERT_NE(row, nullptr);
    const int step = page->Scale().IntentSize;
    ASSERT_GT(step, 4);
    struct Case
    {
        const char *name;
        TCheckListNode *node;
        bool moves;
    };
    const Case cases[] = { { "row", row, true }, { "table head", tableHead, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.node->SetIntent(0);
        relayout(*page, c.node);
        const int height = c.node->LineHeight();
        QImage image = page->Tree()->viewport()->grab().toImage();
        const QRect area = mainTextArea(*page, c.node).adjusted(1, 1, -1, -1);
        const int plain = firstDarkColumn(image, area);
        ASSERT_GE(plain, 0);
        c.node->SetIntent(2);
        relayout(*page, c.node);
        image = page->Tree()->viewport()->grab().toImage();
        const int indented
            = firstDarkColumn(image, mainTextArea(*page, c.node).adjusted(1, 1, -1, -1));
        if (c.moves) {
            EXPECT_GE(indented, plain + 2 * step - 2);
        } else {
            EXPECT_EQ(indented, plain);
            EXPECT_EQ(c.node->LineHeight(), height);
        }
    }
}

} // namespace pagetest
