/*
 * Builds a sample report, splits it into pages and checks that pages, row heights and text survive
 * being written to RTF and exported to PDF. A RichDocument gets its page setup and content first,
 * a Paginator is then built on it, and PdfExport takes that paginator to write the files. The
 * results are read back through RtfReader or through the pdftools helpers and compared with the
 * original. The exported files stay in the artifacts directory, so old ones are removed before an
 * export.
 */
#include "platform/richtext/Paginator.h"
#include "platform/richtext/PdfExport.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include "PdfTools.h"
#include "SampleDocument.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

using namespace platform::richtext;

namespace {

// Rows that give the report exactly three pages on A4 with the list's default margins.
constexpr int ReportRows = 120;

TPageSetup listPage()
{
    // These margins belong to the expected page counts: changing one can move rows to another
    // page.
    TPageSetup setup; // A4 portrait
    setup.TopMargin = 410;
    setup.BottomMargin = 510;
    setup.LeftMargin = 530;
    setup.RightMargin = 640;
    setup.MarginHeader = 720;
    setup.MarginFooter = 720;
    return setup;
}

// Heights of the rows of the body's top-level tables as laid out at the page's text width,
// in layout pixels rounded to hundredths.
std::vector<qreal> rowHeights(const RichDocument &doc)
{
    // Measures a copy with its own layout, so that the document under test and its paginator are
    // left alone. The image callback refers to doc, which outlives the copy.
    QTextDocument copy;
    copy.setDocumentLayout(
        new PrintDocumentLayout(&copy, [&doc](const QString &name) { return doc.image(name); }));
    // QTextDocument has a margin by default, which would narrow the text and could change where
    // lines wrap.
    copy.setDocumentMargin(0);
    // The fragment does not carry the default font. Without this line, text that has no font of
    // its own would be measured in another one.
    copy.setDefaultFont(doc.body()->defaultFont());
    QTextCursor(&copy).insertFragment(QTextDocumentFragment(doc.body()));
    FlowLayout layout;
    layout.layout(&copy, doc.layoutWidth());
    std::vector<qreal> heights;
    for (const FlowLayout::Unit &unit : layout.units()) {
        // Units outside a table have a negative index. Rounding hides tiny floating-point
        // differences: 18.004 becomes qRound(1800.4) / 100 = 18.0, so the heights can later be
        // compared with !=.
        if (unit.table >= 0)
            heights.push_back(qRound((unit.bottom - unit.top) * 100) / 100.0);
    }
    return heights;
}

} // namespace

TEST(AcceptanceDocument, RtfWrittenAndReadLaysOutTheSame)
{
    // the acceptance document and the benchmark's 2,000-row report: same pages, same rows
    struct Case
    {
        int rows;
        int pages;
        bool listPage;
    };
    // The short report uses the list's margins and the long one the default page setup, so both
    // page counts depend on the setup as well as on the rows.
    const Case cases[] = { { ReportRows, 3, true }, { 2000, 49, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        RichDocument doc;
        if (c.listPage)
            doc.setPageSetup(listPage());
        sampledoc::buildReport(doc, c.rows);
        Paginator pages(doc);
        EXPECT_EQ(pages.PageCount(), c.pages);

        // standard words for what the layout uses, so that other readers see it too: the
        // size after every \plain, the table's cell padding
        const QByteArray rtf = RtfWriter::write(doc);
        // The second pattern contains the first, so equal counts mean that each \plain is directly
        // followed by its size. \fs counts half points: 20 is 10 pt.
        EXPECT_EQ(rtf.count("\\plain"), rtf.count("\\plain\\fs20"));
        EXPECT_TRUE(rtf.contains("\\trpaddl30\\trpaddt30\\trpaddr30\\trpaddb30"));
        RichDocument reread;
        RtfReader::read(reread, rtf);
        Paginator rereadPages(reread);
        EXPECT_EQ(rereadPages.PageCount(), c.pages);
        const std::vector<qreal> before = rowHeights(doc), after = rowHeights(reread);
        // One more than the data rows because of the heading row: 121 and 2001. Rows of a nested
        // table are not counted separately.
        ASSERT_EQ(before.size(), size_t(c.rows + 1));
        // Has to stop the test on a mismatch, since the loop below uses one index for both
        // vectors.
        ASSERT_EQ(after.size(), before.size());
        int differing = 0;
        for (size_t r = 0; r < before.size(); ++r) {
            // The counter goes up for each differing row, but only the first five are reported one
            // by one; the total is checked after the loop.
            if (before[r] != after[r] && ++differing <= 5)
                ADD_FAILURE() << "row " << r << ": " << before[r] << " px, read back " << after[r];
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(AcceptanceDocument, ThreePageReportExportsToEveryFormat)
{
    RichDocument doc;
    doc.setPageSetup(listPage());
    sampledoc::buildReport(doc, ReportRows);
    Paginator paginator(doc);
    // The page loop and the expected "von 3" texts below rest on this number.
    ASSERT_EQ(paginator.PageCount(), 3);

    const QDir dir(testsupport::artifactsDir(QStringLiteral("richtext")));
    struct Case
    {
        ExportFormat format;
        const char *file;
        // Null for plain PDF, which skips the check of the metadata.
        const char *conformance;
    };
    const Case cases[] = {
        { ExportFormat::Pdf, "report.pdf", nullptr },
        { ExportFormat::PdfA, "report-pdfa.pdf", "A" },
        { ExportFormat::PdfB, "report-pdfb.pdf", "B" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = dir.filePath(QString::fromLatin1(c.file));
        // Without this, a file from an earlier run would satisfy the check for existence even if
        // the export wrote nothing.
        QFile::remove(file);
        PdfExport::ExportDocument(paginator, file, c.format, QStringLiteral("Prüfbericht"));
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_EQ(pdftools::pages(file), 3);
        EXPECT_TRUE(pdftools::allFontsEmbedded(file))
            << pdftools::fonts(file).join('\n').toStdString();
        const QString meta = pdftools::info(file, true);
        if (c.conformance) {
            EXPECT_TRUE(
                meta.contains(QStringLiteral("pdfaid:conformance=\"%1\"").arg(c.conformance)))
                << meta.toStdString();
        }
        if (c.format == ExportFormat::PdfA) {
            // tables, rows and cells are tagged as such; every stream ends with a line end
            QFile pdf(file);
            ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
            const QByteArray bytes = pdf.readAll();
            // "endstream" is also found inside "\nendstream", so the counts agree only if a line
            // feed precedes each one.
            EXPECT_EQ(bytes.count("\nendstream"), bytes.count("endstream"));
            EXPECT_EQ(bytes.count("/S /Table"), 2) << "the report table and the nested one";
            // 120 data rows, the heading row and the 3 rows of the nested table give 124.
            EXPECT_EQ(bytes.count("/S /TR"), ReportRows + 1 + 3);
            EXPECT_EQ(bytes.count("/S /TH"), 4);
            // 120 rows of 4 cells plus 3 nested cells give 483. The 4 heading cells are tagged TH
            // and counted above.
            EXPECT_EQ(bytes.count("/S /TD"), ReportRows * 4 + 3);
            // A lower bound: 1 + 120 / 20 = 7 figures.
            EXPECT_GE(bytes.count("/S /Figure"), 1 + ReportRows / 20);
        }
        const QString info = pdftools::info(file);
        // Works in both directions: the other two formats must not be marked as tagged.
        EXPECT_EQ(info.contains(QRegularExpression(QStringLiteral("Tagged:\\s+yes"))),
            c.format == ExportFormat::PdfA)
            << info.toStdString();
        for (int page = 1; page <= 3; ++page) {
            SCOPED_TRACE(page);
            const QString text = pdftools::text(file, page);
            EXPECT_TRUE(text.contains(QStringLiteral("Seite %1 von 3").arg(page)))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Prüfpunkt")));
            // The heading row has to be repeated on each page. The pattern allows any white space
            // because text extraction may space the columns differently.
            EXPECT_TRUE(text.contains(
                QRegularExpression(QStringLiteral("Nr\\.\\s+Prüfpunkt\\s+Ergebnis\\s+Bemerkung"))))
                << "heading row missing";
            EXPECT_TRUE(text.contains(QStringLiteral("Prüfbericht Neubau Kita Süd")));
            EXPECT_TRUE(text.contains(QStringLiteral("Datum: 24.12.2023")));
        }
    }

    // The RTF file reads back into a document that paginates the same way.
    const QString rtf = dir.filePath(QStringLiteral("report.rtf"));
    QFile::remove(rtf);
    PdfExport::ExportDocument(paginator, rtf, ExportFormat::Rtf);
    QFile rtfFile(rtf);
    ASSERT_TRUE(rtfFile.open(QIODevice::ReadOnly));
    const QByteArray rtfBytes = rtfFile.readAll();
    EXPECT_TRUE(rtfBytes.startsWith("{\\rtf1"));
    RichDocument reread;
    RtfReader::read(reread, rtfBytes);
    // The handler is program code and cannot come from the RTF, so it is taken over from the
    // original before the paginator is built.
    reread.setTextObjectEvent(doc.textObjectEvent());
    Paginator rereadPages(reread);
    EXPECT_EQ(rereadPages.PageCount(), 3);
    const QString rereadPdf = dir.filePath(QStringLiteral("report-from-rtf.pdf"));
    PdfExport::ExportDocument(rereadPages, rereadPdf, ExportFormat::Pdf);
    EXPECT_TRUE(pdftools::text(rereadPdf, 2).contains(QStringLiteral("Seite 2 von 3")));

    // Page 1 as a picture for a person to look at.
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    // Renders pages 1 to 2 of the plain PDF exported in the loop above. The tool appends the page
    // number and the extension to the given prefix, which gives report-page-1.png.
    pdftools::run(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-png"), QStringLiteral("-f"),
            QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("2"), pdf,
            dir.filePath(QStringLiteral("report-page")) });
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("report-page-1.png"))));
}
