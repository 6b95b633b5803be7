#include "platform/richtext/PageView.h"
#include "platform/richtext/Paginator.h"
#include "platform/richtext/RichDocument.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace platform::richtext;

namespace {

// A small page: 320 x 320 layout pixels of text area, 40 pixels of margin all round.
TPageSetup smallPage()
{
    TPageSetup setup;
    setup.PageWidth = setup.PageHeight = 6000;
    setup.TopMargin = setup.BottomMargin = setup.LeftMargin = setup.RightMargin = 600;
    return setup;
}

QTextCharFormat plainText()
{
    QTextCharFormat format;
    format.setFont(QFont(QStringLiteral("Arial"), 10));
    return format;
}

// Appends a paragraph of one line.
void addLine(QTextCursor &cursor, const QString &text, bool breakAfter = false)
{
    if (!cursor.atStart())
        cursor.insertBlock();
    QTextBlockFormat block;
    if (breakAfter)
        block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysAfter);
    cursor.setBlockFormat(block);
    cursor.insertText(text, plainText());
}

// Appends a paragraph that carries a red picture of 150 x 120 layout pixels, placed as
// given, before its text.
void addPicture(RichDocument &doc, QTextCursor &cursor, const ObjectPlacement &placement)
{
    QImage red(150, 120, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString name = doc.addImage(red);
    cursor.insertBlock();
    cursor.setBlockFormat(QTextBlockFormat());
    RichDocument::insertImage(cursor, name, pxToTwips(150), pxToTwips(120));
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    setObjectPlacement(format, placement);
    cursor.mergeCharFormat(format);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("Bild der Baustelle"), plainText());
}

struct Red
{
    int pixels = 0;
    QRect box;
};

Red redOf(const QImage &page)
{
    Red red;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
                ++red.pixels;
                red.box |= QRect(x, y, 1, 1);
            }
        }
    }
    return red;
}

std::vector<Red> redOfPages(RichDocument &doc, const QString &artifact)
{
    Paginator paginator(doc);
    std::vector<Red> pages;
    const QDir dir(testsupport::artifactsDir(QStringLiteral("richtext")));
    for (int p = 0; p < paginator.PageCount(); ++p) {
        const QImage page = paginator.RenderPage(p, 96);
        page.save(dir.filePath(QStringLiteral("%1-%2.png").arg(artifact).arg(p + 1)));
        pages.push_back(redOf(page));
    }
    return pages;
}

// About 17 lines fill most of a small page's 320 pixels: the paragraph of the picture
// that follows them starts less than its 120 pixels above the page's foot.
void buildCrossing(RichDocument &doc, ObjectWrap wrap)
{
    doc.setPageSetup(smallPage());
    QTextCursor cursor(doc.body());
    for (int i = 1; i <= 17; ++i)
        addLine(cursor, QStringLiteral("Zeile %1 der Begehung").arg(i));
    ObjectPlacement placement;
    placement.Wrap = wrap;
    placement.Left = pxToTwips(100);
    addPicture(doc, cursor, placement);
    for (int i = 1; i <= 5; ++i)
        addLine(cursor, QStringLiteral("Nachtrag %1").arg(i));
}

} // namespace

// A picture anchored to a paragraph near the foot of a page, too tall for what is left of
// it, is shown whole at the top of the next page instead of cut by the page break.
TEST(FloatPageTest, PictureCrossingAPageBreakMovesToTheNextPage)
{
    for (const ObjectWrap wrap : { ObjectWrap::Both, ObjectWrap::TopBottom, ObjectWrap::Through }) {
        SCOPED_TRACE(int(wrap));
        RichDocument doc;
        buildCrossing(doc, wrap);
        const std::vector<Red> pages = redOfPages(doc, QStringLiteral("float-page-break"));
        ASSERT_GE(pages.size(), 2u);
        EXPECT_EQ(pages[0].pixels, 0) << "the picture is cut at the foot of page 1";
        EXPECT_NEAR(pages[1].pixels, 150 * 120, 150 + 120);
        // at the top of the body of page 2, where the margins put it
        EXPECT_NEAR(pages[1].box.top(), 40, 1);
        EXPECT_NEAR(pages[1].box.left(), 40 + 100, 1);
        for (size_t p = 2; p < pages.size(); ++p)
            EXPECT_EQ(pages[p].pixels, 0);
    }
}

// A picture anchored to the page lies on the page its paragraph starts on, at its offsets
// from that page's text area, also when page breaks make pages end early.
TEST(FloatPageTest, PageAnchoredPictureLiesOnItsRealPage)
{
    struct Case
    {
        int breaks; // pages ended early by a page break before the picture's paragraph
        int page; // the page the picture shows on (0-based)
    };
    for (const Case c : { Case { 0, 0 }, Case { 1, 1 }, Case { 2, 2 } }) {
        SCOPED_TRACE(c.breaks);
        RichDocument doc;
        doc.setPageSetup(smallPage());
        QTextCursor cursor(doc.body());
        for (int i = 0; i < c.breaks; ++i)
            addLine(cursor, QStringLiteral("Kurze Seite %1").arg(i + 1), true);
        addLine(cursor, QStringLiteral("Text vor dem Bild"));
        ObjectPlacement placement;
        placement.Wrap = ObjectWrap::Both;
        placement.PageAnchor = true;
        placement.Left = pxToTwips(60);
        placement.Top = pxToTwips(100);
        addPicture(doc, cursor, placement);

        const std::vector<Red> pages = redOfPages(doc, QStringLiteral("float-page-anchor"));
        ASSERT_EQ(int(pages.size()), c.breaks + 1);
        for (int p = 0; p < int(pages.size()); ++p) {
            if (p != c.page) {
                EXPECT_EQ(pages[p].pixels, 0) << "page " << p + 1;
                continue;
            }
            EXPECT_NEAR(pages[p].pixels, 150 * 120, 150 + 120);
            EXPECT_NEAR(pages[p].box.top(), 40 + 100, 1);
            EXPECT_NEAR(pages[p].box.left(), 40 + 60, 1);
        }
    }
}

// The page view shows the picture where print puts it: whole, on the second page.
TEST(FloatPageTest, PageViewShowsThePictureOnItsPage)
{
    RichDocument doc;
    buildCrossing(doc, ObjectWrap::Both);
    Paginator paginator(doc);
    PageView view;
    view.resize(500, 900);
    view.SetZoomMode(PageView::ZoomNone);
    view.SetPaginator(&paginator);
    view.Refresh();
    ASSERT_GE(view.pageCount(), 2);
    const QImage shown = view.widget()->grab().toImage();
    shown.save(QDir(testsupport::artifactsDir(QStringLiteral("richtext")))
                   .filePath(QStringLiteral("float-page-view.png")));
    EXPECT_EQ(redOf(shown.copy(view.pageRect(0))).pixels, 0);
    const Red second = redOf(shown.copy(view.pageRect(1)));
    EXPECT_NEAR(second.pixels, 150 * 120, 150 + 120);
    EXPECT_NEAR(second.box.top(), 40, 2);
}
