/*
 * Checks how a document is divided into pages and what each page shows. Most tests fill the body
 * through a cursor, build a Paginator, export it to PDF and search the text read back from each
 * page; others look at the body rectangle, a rendered image or a printed file. The content must be
 * in place before the Paginator is built, and a test that changes the document afterwards calls
 * Layout(). Expected page numbers rest on a small page of about 12 lines, and limits are loose
 * where the font's line height decides.
 */
#include "platform/richtext/Paginator.h"
#include "platform/richtext/PdfExport.h"

#include "PdfTools.h"

#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace platform::richtext;

namespace {

// A small page (about 12 lines of 10 pt text in the body) so that tests need little content.
TPageSetup smallPage()
{
    // Sizes are in twips, 20 to the point. The margins leave a body of 5000 by 4000 twips, which
    // is 250 by 200 points.
    TPageSetup setup;
    setup.PageWidth = 6000;
    setup.PageHeight = 5000;
    setup.TopMargin = 500;
    setup.BottomMargin = 500;
    setup.LeftMargin = 500;
    setup.RightMargin = 500;
    return setup;
}

// Googletest builds a new fixture for every test, so each starts with an empty document on the
// small page and a temporary directory of its own.
struct PaginatorTest : ::testing::Test
{
    PaginatorTest() { doc.setPageSetup(smallPage()); }

    // Each call gives a new cursor at the start of the body, so a test that adds several
    // paragraphs has to keep one cursor.
    QTextCursor body() { return QTextCursor(doc.body()); }

    // Appends a paragraph at the cursor. The format is passed on even when it is the default one,
    // so a page break or other setting of the paragraph before is not inherited.
    void addParagraph(QTextCursor &cursor, const QString &text,
        const QTextBlockFormat &format = QTextBlockFormat())
    {
        // An untouched document already has one empty paragraph. The first text goes into it, as
        // inserting a block there would leave an empty line at the top of page one.
        if (!cursor.atStart() || !cursor.block().text().isEmpty())
            cursor.insertBlock(format);
        else
            cursor.setBlockFormat(format);
        cursor.insertText(text);
    }

    // The text pdftotext finds on each page of the exported document.
    QStringList pageTexts(Paginator &paginator)
    {
        // Each call overwrites the same file, so only the returned texts remain valid after a
        // second export.
        const QString file = dir.filePath(QStringLiteral("pages.pdf"));
        PdfExport::ExportPdf(paginator, file, PdfOptions());
        QStringList pages;
        for (int page = 1; page <= paginator.PageCount(); ++page)
            pages << pdftools::text(file, page);
        // EXPECT rather than ASSERT, because the fatal form cannot be used in a function that
        // returns a value.
        EXPECT_EQ(pdftools::pages(file), paginator.PageCount());
        return pages;
    }

    // Gives the number of the first page that contains the text, counted from 1, or 0 if none
    // does. The match is on substrings: "Long1" is also found in "Long10", so callers search for
    // names that are not the beginning of another one.
    static int pageOf(const QStringList &pages, const QString &text)
    {
        for (int i = 0; i < pages.size(); ++i) {
            if (pages[i].contains(text))
                return i + 1;
        }
        return 0;
    }

    QTextTable *table(QTextCursor &cursor, int rows, int linesPerRow, int headingRows = 1)
    {
        QTextTableFormat format;
        format.setBorder(0);
        format.setBorderCollapse(true);
        format.setCellSpacing(0);
        format.setHeaderRowCount(headingRows);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        QTextTable *t = cursor.insertTable(rows + headingRows, 2, format);
        for (int h = 0; h < headingRows; ++h) {
            t->cellAt(h, 0).firstCursorPosition().insertText(QStringLiteral("Kopf%1").arg(h));
            t->cellAt(h, 1).firstCursorPosition().insertText(QStringLiteral("Spalte"));
        }
        for (int r = 0; r < rows; ++r) {
            QStringList lines;
            for (int l = 0; l < linesPerRow; ++l)
                lines << QStringLiteral("R%1L%2").arg(r).arg(l);
            // Line separators keep the lines in one paragraph, so the height of a row comes from
            // line breaks and not from several blocks.
            t->cellAt(r + headingRows, 0)
                .firstCursorPosition()
                .insertText(lines.join(QChar::LineSeparator));
            QTextTableCell cell = t->cellAt(r + headingRows, 1);
            // Starts from the format the cell has, so that setting the borders keeps its other
            // properties.
            QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            setBorderFlags(cellFormat, bfAll);
            cell.setFormat(cellFormat);
        }
        return t;
    }

    QTemporaryDir dir;
    RichDocument doc;
};

} // namespace

TEST_F(PaginatorTest, EmptyDocumentHasOnePage)
{
    Paginator paginator(doc);
    EXPECT_EQ(paginator.PageCount(), 1);
    EXPECT_EQ(pageTexts(paginator).size(), 1);
}

TEST_F(PaginatorTest, PageBreaksBeforeAndAfterParagraphs)
{
    QTextCursor cursor = body();
    QTextBlockFormat before;
    before.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    QTextBlockFormat after;
    after.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysAfter);
    // Alpha stays on page 1, Beta's break before it opens page 2, Gamma follows there, and the
    // break after Gamma sends Delta to page 3. Delta itself carries no break.
    addParagraph(cursor, QStringLiteral("Alpha"));
    addParagraph(cursor, QStringLiteral("Beta"), before);
    addParagraph(cursor, QStringLiteral("Gamma"), after);
    addParagraph(cursor, QStringLiteral("Delta"));
    Paginator paginator(doc);
    const QStringList pages = pageTexts(paginator);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pageOf(pages, QStringLiteral("Alpha")), 1);
    EXPECT_EQ(pageOf(pages, QStringLiteral("Beta")), 2);
    EXPECT_EQ(pageOf(pages, QStringLiteral("Gamma")), 2);
    EXPECT_EQ(pageOf(pages, QStringLiteral("Delta")), 3);
}

TEST_F(PaginatorTest, RowsStayWholeAndHeadingRowsRepeat)
{
    QTextCursor cursor = body();
    // Twelve rows of three lines make 36 lines, which at about 12 lines a page need at least three
    // pages even before the two heading rows are repeated.
    table(cursor, 12, 3, 2);
    Paginator paginator(doc);
    const QStringList pages = pageTexts(paginator);
    ASSERT_GE(pages.size(), 3);
    for (int r = 0; r < 12; ++r) {
        SCOPED_TRACE(r);
        const int page = pageOf(pages, QStringLiteral("R%1L0").arg(r));
        // Must hold before going on, since page - 1 is used as an index below.
        ASSERT_GT(page, 0);
        // All lines of a row on the row's page, and on no other.
        for (int l = 0; l < 3; ++l) {
            const QString line = QStringLiteral("R%1L%2").arg(r).arg(l);
            EXPECT_TRUE(pages[page - 1].contains(line));
            for (int other = 0; other < pages.size(); ++other) {
                if (other != page - 1) {
                    EXPECT_FALSE(pages[other].contains(line)) << "also on page " << other + 1;
                }
            }
        }
    }
    for (int page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(page + 1);
        EXPECT_EQ(pages[page].count(QStringLiteral("Kopf0")), 1);
        EXPECT_EQ(pages[page].count(QStringLiteral("Kopf1")), 1);
        // The headings and the "Spalte" cells contain no capital R, so the first R on a page
        // belongs to a body row. On a page with headings but no rows indexOf would give -1, and
        // the check would fail as well.
        EXPECT_LT(
            pages[page].indexOf(QStringLiteral("Kopf1")), pages[page].indexOf(QStringLiteral("R")));
    }
}

TEST_F(PaginatorTest, RowMarkedForNewPageStartsOneWithItsHeading)
{
    QTextCursor cursor = body();
    QTextTable *t = table(cursor, 4, 1);
    // With one heading row, table row 3 is body row 2, the one holding "R2L0". The break is set on
    // a paragraph in the cell but is expected to move the whole row.
    QTextCursor cell = t->cellAt(3, 0).firstCursorPosition();
    QTextBlockFormat format = cell.blockFormat();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cell.setBlockFormat(format);
    Paginator paginator(doc);
    const QStringList pages = pageTexts(paginator);
    // Five short rows would fit on one page, so the second page can only come from the mark.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pageOf(pages, QStringLiteral("R1L0")), 1);
    EXPECT_EQ(pageOf(pages, QStringLiteral("R2L0")), 2);
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Kopf0")));
}

TEST_F(PaginatorTest, KeepWithNextAndParagraphLinesAcrossBreaks)
{
    // How many one-line paragraphs the first page holds.
    int fit = 0;
    {
        RichDocument probe;
        probe.setPageSetup(smallPage());
        QTextCursor cursor(probe.body());
        // Sixty paragraphs are far more than the page of about 12 lines holds, so its first page
        // is certainly full.
        for (int i = 0; i < 60; ++i)
            addParagraph(cursor, QStringLiteral("Fill%1").arg(i));
        Paginator paginator(probe);
        const QStringList pages = pageTexts(paginator);
        fit = int(pages.value(0).count(QRegularExpression(QStringLiteral("Fill\\d+"))));
        // Keeps the counts derived from fit, such as fit - 3, well above zero.
        ASSERT_GT(fit, 6);
    }
    // Fill all but two lines, then a heading kept with a 3-line paragraph that no longer fits.
    QTextCursor cursor = body();
    // If 12 lines fit, this writes Fill0 to Fill9 and leaves two lines free. Heading would take
    // one and P1 the other, leaving P1 alone on the page, so the paragraph moves on and Heading
    // has to go with it.
    for (int i = 0; i < fit - 2; ++i)
        addParagraph(cursor, QStringLiteral("Fill%1").arg(i));
    QTextBlockFormat keep;
    keep.setProperty(Prop::KeepWithNext, true);
    addParagraph(cursor, QStringLiteral("Heading"), keep);
    addParagraph(cursor, QStringLiteral("P1\u2028P2\u2028P3"));
    // Then a long paragraph that must not leave a single line on either page.
    QStringList lines;
    // More lines than a whole page holds, so the paragraph has to be split somewhere.
    for (int i = 0; i < fit + 3; ++i)
        lines << QStringLiteral("Long%1").arg(i);
    addParagraph(cursor, lines.join(QChar::LineSeparator));
    Paginator paginator(doc);
    const QStringList pages = pageTexts(paginator);
    EXPECT_EQ(pageOf(pages, QStringLiteral("Fill%1").arg(fit - 3)), 1);
    EXPECT_EQ(pageOf(pages, QStringLiteral("Heading")), 2);
    EXPECT_EQ(pageOf(pages, QStringLiteral("P1")), 2);
    EXPECT_EQ(pageOf(pages, QStringLiteral("P3")), 2);
    for (int page = 0; page < pages.size(); ++page) {
        const int count = pages[page].count(QRegularExpression(QStringLiteral("Long\\d+")));
        // A page with none of these lines is fine; exactly one would mean that a line was left
        // alone.
        EXPECT_NE(count, 1) << "single line of the paragraph on page " << page + 1;
    }
    // The last line must show up too, so that a paragraph cut short does not pass.
    EXPECT_GT(pageOf(pages, QStringLiteral("Long%1").arg(fit + 2)), 0);
}

TEST_F(PaginatorTest, FieldsShowEachPagesValuesAndLeaveTheDocumentAlone)
{
    QTextCursor header(doc.header());
    header.insertText(QStringLiteral("Projekt "));
    RichDocument::insertTextObject(
        header, QStringLiteral("PROJECTNAME"), QStringLiteral("<Projekt-Name>"));
    header.insertText(QStringLiteral(" / "));
    RichDocument::insertTextObject(
        header, QStringLiteral("OBJECTNAME"), QStringLiteral("Musterobjekt"));
    QTextCursor footer(doc.footer());
    footer.insertText(QStringLiteral("Seite "));
    // The "#" is only the display text stored in the document; the pages are expected to show the
    // real number in its place.
    RichDocument::insertField(footer, FieldKind::PageNumber, QStringLiteral("#"));
    footer.insertText(QStringLiteral(" von "));
    RichDocument::insertField(footer, FieldKind::PageCount, QStringLiteral("#"));
    footer.insertText(QStringLiteral(" am "));
    RichDocument::insertField(
        footer, FieldKind::Variable, QStringLiteral("<Datum>"), QStringLiteral("LISTDATE"));
    doc.setVariable(QStringLiteral("LISTDATE"), QStringLiteral("2023/12/24"));
    // Replaces the text of one object by name and hands the others back unchanged.
    doc.setTextObjectEvent([](const QString &name, const QString &text) {
        return name == QLatin1String("PROJECTNAME") ? QStringLiteral("Kita") : text;
    });
    QTextCursor cursor = body();
    addParagraph(cursor, QStringLiteral("Bauvorhaben "));
    RichDocument::insertTextObject(
        cursor, QStringLiteral("PROJECTNAME"), QStringLiteral("<Projekt-Name>"));
    QTextBlockFormat before;
    before.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    addParagraph(cursor, QStringLiteral("Zweite Seite"), before);
    // Taken before the Paginator exists, to show at the end that filling in the fields did not
    // change the document itself.
    const QString bodyBefore = doc.body()->toPlainText();
    const QString footerBefore = doc.footer()->toPlainText();

    Paginator paginator(doc);
    const QStringList pages = pageTexts(paginator);
    ASSERT_EQ(pages.size(), 2);
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const QString &text = pages[page - 1];
        EXPECT_TRUE(text.contains(QStringLiteral("Seite %1 von 2 am 2023/12/24").arg(page)))
            << text.toStdString();
        // An object the event leaves alone keeps its display text.
        EXPECT_TRUE(text.contains(QStringLiteral("Projekt Kita / Musterobjekt")));
    }
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Bauvorhaben Kita")));
    EXPECT_EQ(doc.body()->toPlainText(), bodyBefore);
    EXPECT_EQ(doc.footer()->toPlainText(), footerBefore);
}

TEST_F(PaginatorTest, HeaderAndFooterPlacement)
{
    QTextCursor(doc.header()).insertText(QStringLiteral("Kopfzeile"));
    QTextCursor(doc.footer()).insertText(QStringLiteral("Fußzeile"));
    // addParagraph takes its cursor by non-const reference. Dereferencing the temporary pointer
    // gives such a cursor, which lives until the end of the statement.
    addParagraph(*std::make_unique<QTextCursor>(doc.body()), QStringLiteral("Text"));
    TPageSetup setup = smallPage();
    setup.MarginHeader = 200;
    setup.MarginFooter = 200;
    setup.TopMargin = 1000;
    setup.BottomMargin = 1000;
    doc.setPageSetup(setup);
    Paginator paginator(doc);

    // Inside the margins: the header starts at the top margin and pushes the body down.
    const QRectF inside = paginator.bodyRect();
    // A header line needs more than 100 twips (5 points), so the body must start clearly below the
    // top margin of 1000. The footer does the same at the other end, where the limit is 5000 -
    // 1000 - 100 = 3900.
    EXPECT_GT(inside.top(), 1000 + 100);
    EXPECT_LT(inside.bottom(), setup.PageHeight - 1000 - 100);
    EXPECT_EQ(inside.left(), 500);
    EXPECT_EQ(inside.width(), setup.textWidth());

    // In the margins: a short header at 200 twips leaves the body at its margins.
    paginator.setHeaderFooterInPageMargins(true);
    const QRectF margins = paginator.bodyRect();
    // From 200 to the margin at 1000 there are 800 twips, or 40 points, enough for one line. The
    // body therefore gets exactly the area between its margins.
    EXPECT_DOUBLE_EQ(margins.top(), 1000);
    EXPECT_DOUBLE_EQ(margins.bottom(), setup.PageHeight - 1000);
}

TEST_F(PaginatorTest, RowTallerThanThePageIsCutAcrossPages)
{
    QTextCursor cursor = body();
    // A single row of 40 lines and no heading. At about 12 lines a page it takes four pages, and
    // the limits allow one more or less for other line heights.
    table(cursor, 1, 40, 0);
    Paginator paginator(doc);
    const int count = paginator.PageCount();
    EXPECT_GE(count, 3);
    EXPECT_LE(count, 5);
    const QStringList pages = pageTexts(paginator);
    EXPECT_EQ(pageOf(pages, QStringLiteral("R0L0")), 1);
    EXPECT_EQ(pageOf(pages, QStringLiteral("R0L39")), count);
}

TEST_F(PaginatorTest, PreviewPrintAndLandscape)
{
    QTextCursor cursor = body();
    table(cursor, 20, 2);
    Paginator paginator(doc);
    const int count = paginator.PageCount();
    ASSERT_GE(count, 2);

    const QImage preview = paginator.RenderPage(0, 96);
    // At 96 dots per inch a pixel is 1440 / 96 = 15 twips, so the page becomes 400 by 333 pixels.
    EXPECT_EQ(preview.size(), QSize(qRound(6000 / 15.0), qRound(5000 / 15.0)));
    // Counts dark pixels, which shows that the table was drawn and the page is not just blank
    // paper of the right size.
    int dark = 0;
    for (int y = 0; y < preview.height(); ++y) {
        for (int x = 0; x < preview.width(); ++x)
            dark += qGray(preview.pixel(x, y)) < 128;
    }
    EXPECT_GT(dark, 100);
    EXPECT_EQ(paginator.RenderPage(1).size(), preview.size());

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    paginator.Print(printer);
    EXPECT_EQ(pdftools::pages(dir.filePath(QStringLiteral("printed.pdf"))), count);

    QPrinter range(QPrinter::HighResolution);
    range.setOutputFormat(QPrinter::PdfFormat);
    range.setOutputFileName(dir.filePath(QStringLiteral("range.pdf")));
    range.setPrintRange(QPrinter::PageRange);
    // The numbers count only because the print range was set to PageRange above. Page 2 lies
    // inside the table, so its text must contain the repeated heading.
    range.setFromTo(2, 2);
    paginator.Print(range);
    EXPECT_EQ(pdftools::pages(dir.filePath(QStringLiteral("range.pdf"))), 1);
    EXPECT_TRUE(pdftools::text(dir.filePath(QStringLiteral("range.pdf")))
                    .contains(QStringLiteral("Kopf0")));

    TPageSetup landscape;
    landscape.PageWidth = 16838;
    landscape.PageHeight = 11906;
    landscape.Landscape = true;
    doc.setPageSetup(landscape);
    // The Paginator was built for the small page; the new page setup is applied by laying out
    // again.
    paginator.Layout();
    EXPECT_EQ(paginator.pageLayout().orientation(), QPageLayout::Landscape);
    const QString file = dir.filePath(QStringLiteral("landscape.pdf"));
    PdfExport::ExportPdf(paginator, file, PdfOptions());
    // 16838 twips are 841.9 points and 11906 are 595.3. The pattern accepts a width that starts
    // with 841 or 842.
    EXPECT_TRUE(pdftools::info(file).contains(
        QRegularExpression(QStringLiteral("Page size:\\s+84[12][.\\d]* x 595"))))
        << pdftools::info(file).toStdString();
}

TEST_F(PaginatorTest, PlainFramesFlowWithTheText)
{
    QTextCursor cursor = body();
    addParagraph(cursor, QStringLiteral("Before"));
    QTextFrameFormat frame;
    frame.setTopMargin(6);
    frame.setPadding(4);
    cursor.insertFrame(frame);
    // insertFrame moved the cursor into the new frame, so this text lands inside it. The move to
    // the end then leads out again.
    cursor.insertText(QStringLiteral("Inside"));
    cursor.movePosition(QTextCursor::End);
    addParagraph(cursor, QStringLiteral("After"));
    Paginator paginator(doc);
    const QStringList pages = pageTexts(paginator);
    ASSERT_EQ(pages.size(), 1);
    // One line each, in document order.
    QStringList lines = pages[0].split(u'\n', Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.trimmed();
    // Lines of blanks are not skipped by the split and become empty only through trimming.
    // Removing them also takes out empty paragraphs, such as the one addParagraph leaves after the
    // frame.
    lines.removeAll(QString());
    EXPECT_EQ(lines,
        QStringList(
            { QStringLiteral("Before"), QStringLiteral("Inside"), QStringLiteral("After") }));
}

TEST_F(PaginatorTest, CellPicturesAndShadingAreDrawn)
{
    QImage red(20, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The document stores the image and returns its name; the cell format refers to the picture by
    // that name.
    const QString picture = doc.addImage(red);
    QTextCursor cursor = body();
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellSpacing(0);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QTextTable *t = cursor.insertTable(1, 2, format);
    QTextTableCellFormat pictureCell = t->cellAt(0, 0).format().toTableCellFormat();
    pictureCell.setProperty(Prop::CellBackgroundImage, picture);
    pictureCell.setProperty(Prop::RowHeight, 900); // at least 900 twips
    t->cellAt(0, 0).setFormat(pictureCell);
    QTextTableCellFormat shaded = t->cellAt(0, 1).format().toTableCellFormat();
    setShading(shaded, QColor(0, 0, 255), 50);
    t->cellAt(0, 1).setFormat(shaded);

    Paginator paginator(doc);
    const QImage page = paginator.RenderPage(0, 144);
    const QRectF body = paginator.bodyRect();
    // 144 dots per inch make one pixel 10 twips.
    const qreal scale = 144.0 / 1440;
    // The table starts below the body's first (empty) paragraph; sample the middle of the row.
    const QRectF row(body.left(), body.top(), body.width(), 1500);
    const auto pixelAt = [&](qreal xTwips, qreal yTwips) {
        return page.pixelColor(qRound(xTwips * scale), qRound(yTwips * scale));
    };
    bool sawPicture = false, sawShading = false;
    // The exact top of the row is not assumed: a strip of 1500 twips is sampled every 30 twips, or
    // 3 pixels. A row of at least 900 twips is hit many times.
    for (qreal y = row.top(); y < row.bottom(); y += 30) {
        // A quarter and three quarters of the width are the middles of the two columns, away from
        // the cell edges.
        const QColor left = pixelAt(row.left() + row.width() / 4, y);
        const QColor right = pixelAt(row.left() + row.width() * 3 / 4, y);
        sawPicture |= left.red() > 200 && left.green() < 60 && left.blue() < 60;
        // The shading must match the computed colour exactly, while the picture is only tested for
        // being mostly red.
        sawShading |= right == mixShading(QColor(0, 0, 255), 50);
    }
    EXPECT_TRUE(sawPicture);
    EXPECT_TRUE(sawShading);
}

TEST_F(PaginatorTest, RowHeightsCanBeIgnored)
{
    // Twenty rows of three lines each, every row given an exact height of 100 twips.
    QTextCursor cursor = body();
    QTextTable *t = table(cursor, 20, 3, 0);
    for (int r = 0; r < 20; ++r) {
        QTextTableCell cell = t->cellAt(r, 0);
        QTextTableCellFormat format = cell.format().toTableCellFormat();
        // A negative height means an exact one, where a positive one is a minimum. Twenty rows of
        // 100 twips need 2000 of the body's 4000, so everything fits on one page although three
        // lines are taller than 100 twips.
        format.setProperty(Prop::RowHeight, -100);
        cell.setFormat(format);
    }
    Paginator paginator(doc);
    EXPECT_EQ(paginator.PageCount(), 1);
    // Now the text decides: 60 lines at about 12 a page come to about five pages. No call of
    // Layout() is needed after this setter.
    paginator.setRowHeightsHonoured(false);
    EXPECT_GE(paginator.PageCount(), 4);
    const QStringList pages = pageTexts(paginator);
    // The very last line has to be on the last page, so no rows are lost and no empty page
    // follows.
    EXPECT_EQ(pageOf(pages, QStringLiteral("R19L2")), pages.size());
}
