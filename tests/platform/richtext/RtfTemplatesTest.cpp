// The rich-text templates of the sample lists (intro text, closing texts 1 to 4, text
// block) as stored RTF: read without loss into the model, into plain text and into HTML.

#include "ReferenceDocument.h"

#include "platform/richtext/HtmlWriter.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfToText.h"
#include "platform/richtext/RtfWriter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTextImageFormat>
#include <QTextTable>

using namespace platform::richtext;
using richtexttest::firstTable;

namespace {

// Returns an empty array if the file cannot be opened, so callers notice a missing fixture through
// their own checks. RICHTEXT_FIXTURES has to be a string literal, because it is joined with the
// slash at compile time.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(RICHTEXT_FIXTURES "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Takes the format of the first run in the cell's first block. That block must hold text or a
// picture, since an empty block has no fragment to read from.
QTextCharFormat firstRunFormat(const QTextTableCell &cell)
{
    QTextBlock block = cell.firstCursorPosition().block();
    return block.begin().fragment().charFormat();
}

// Has to stay above the templates array: both are initialised at run time in order of definition,
// and the array's entries append this string.
const QString Signatures = QStringLiteral(
    "____________________\r\n(Ort/Datum/Zeit)\t____________________\r\n(Unterschrift "
    "Brandschutzwart)\t"
    "____________________\r\n(Ort/Datum/Zeit)\t____________________\r\n(Unterschrift Prüfer)\r\n");

struct Template
{
    const char *file;
    // Expected both from the stored RTF and from what RtfWriter makes of it after reading.
    QString text;
};

// Line breaks and tabs are part of the expected text. The intro text begins with a tab because its
// first cell holds only the logo, and pictures give no text.
const Template templates[] = {
    { "intro.rtf",
        QStringLiteral(
            "\tObjektbegehung\tTurnus: 1/4 jährlich\r\nCheckliste - Baulicher Brandschutz\r\n"
            "Musterobjekt, Musterstraße, 12345 Musterstadt\r\nDatum:\tBereich:\tPrüfer:\r\n") },
    { "closing1.rtf", QStringLiteral("Mängel abgestellt:\r\n\r\n") + Signatures },
    { "closing2.rtf",
        QStringLiteral(
            "*1 - SächsBO / Sächs Vstätt VO / Sächs BeBauR\r\n\r\nMängel abgestellt:\r\n\r\n")
            + Signatures },
    { "closing3.rtf",
        QStringLiteral(
            "Protokoll am:\t____________________\r\nWiedervorlage am:\t____________________\r\n"
            "weitergeben an:\t____________________\r\n\r\nMängel abgestellt:\r\n\r\n")
            + Signatures },
    { "closing4.rtf", QStringLiteral("\r\n") + Signatures },
    { "textblock.rtf", QStringLiteral("\r\nWenn ja:") },
};

} // namespace

TEST(RtfTemplates, PlainTextOfEveryTemplate)
{
    for (const Template &t : templates) {
        const QByteArray rtf = fixture(t.file);
        // Stops the whole test at a missing fixture, so the templates after it are not checked in
        // that run.
        ASSERT_FALSE(rtf.isEmpty()) << t.file;
        EXPECT_EQ(RtfToText(rtf), t.text) << t.file;
    }
}

TEST(RtfTemplates, EveryTemplateReadsAndWritesBackUnchanged)
{
    for (const Template &t : templates) {
        RichDocument doc;
        RtfReader::read(doc, fixture(t.file));
        RichDocument copy;
        RtfReader::read(copy, RtfWriter::write(doc));
        const QStringList differences = richtexttest::compareDocuments(doc, copy);
        EXPECT_TRUE(differences.isEmpty())
            << t.file << ": " << differences.join(u'\n').toStdString();
        // Text lost in the first read would be missing from both documents and pass the comparison
        // above; the fixed expected text catches that.
        EXPECT_EQ(RtfToText(RtfWriter::write(doc)), t.text) << t.file;
    }
}

TEST(RtfTemplates, IntroTextKeepsTableRulesPictureAndFormats)
{
    RichDocument doc;
    RtfReader::read(doc, fixture("intro.rtf"));
    QTextTable *table = firstTable(doc.body());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 4);

    // every cell has black one-pixel rules on all four sides
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // cellAt() returns the same cell for each grid position a merged cell covers, so only
            // the position where the cell starts is checked. In the second row, which is one cell
            // across, that is column 0.
            if (cell.row() != r || cell.column() != c)
                continue;
            EXPECT_EQ(borderFlags(cell.format()), int(bfAll)) << r << "," << c;
            const auto line = border(cell.format(), Side::Top);
            // The line is dereferenced below, so a missing border must end the test here.
            ASSERT_TRUE(line);
            // Widths are in twips: at 96 dpi a pixel is 1440 / 96 = 15 twips.
            EXPECT_EQ(line->Width, 15);
            EXPECT_EQ(line->Color, QColor(Qt::black));
        }
    }

    // row 1: logo, bold title, interval line right-aligned in 7 pt
    const QTextCharFormat logo = firstRunFormat(table->cellAt(0, 0));
    ASSERT_TRUE(logo.isImageFormat());
    const QTextImageFormat image = logo.toImageFormat();
    // The stored picture keeps its own pixel size, while the size it is shown at is set separately
    // in the format. At 15 twips to the pixel, 2506 twips are about 167.07 pixels; rounding to 167
    // would come back as 2505, so the format has to keep the fraction.
    EXPECT_EQ(doc.image(image.name()).size(), QSize(349, 69));
    EXPECT_EQ(pxToTwips(image.width()), 2506);
    EXPECT_EQ(pxToTwips(image.height()), 490);
    const QTextTableCell title = table->cellAt(0, 1);
    EXPECT_EQ(title.firstCursorPosition().block().text(), QStringLiteral("Objektbegehung"));
    EXPECT_EQ(firstRunFormat(title).fontWeight(), QFont::Bold);
    const QTextTableCell interval = table->cellAt(0, table->columns() - 1);
    EXPECT_EQ(
        interval.firstCursorPosition().block().text(), QStringLiteral("Turnus: 1/4 jährlich"));
    EXPECT_EQ(firstRunFormat(interval).fontPointSize(), 7);
    EXPECT_EQ(getAttr(interval.firstCursorPosition().block().blockFormat(), ParAttr::Alignment), 2);
    // A run without a font family of its own falls back to the document's default font, so either
    // way of carrying Arial passes.
    EXPECT_EQ(
        firstRunFormat(interval).fontFamilies().toStringList().value(0, doc.defaultFont().family()),
        QStringLiteral("Arial"));

    // row 2 is one cell across the table, row 4 three labels
    EXPECT_EQ(table->cellAt(1, 0).columnSpan(), table->columns());
    EXPECT_EQ(firstRunFormat(table->cellAt(1, 0)).fontWeight(), QFont::Bold);
    QStringList labels;
    for (int c = 0; c < table->columns(); ++c) {
        // A position covered by a cell that starts further left reports that cell's column, so
        // each label is collected once.
        if (table->cellAt(3, c).column() == c)
            labels << table->cellAt(3, c).firstCursorPosition().block().text();
    }
    EXPECT_EQ(labels, (QStringList { "Datum:", "Bereich:", "Prüfer:" }));
}

TEST(RtfTemplates, SubjectAndIntervalAreReplacedInTheStoredText)
{
    // the sample lists fill the intro template by plain replacements in its RTF text
    QString rtf = QString::fromLatin1(fixture("intro.rtf"));
    rtf.replace(
        QStringLiteral("Baulicher Brandschutz"), QStringLiteral("Fluchtwege"), Qt::CaseInsensitive);
    // The search runs over RTF source, where the umlaut is a hex escape whose digits may be in
    // either case. Without this check, a remove() that matched nothing would show up only later as
    // a wrong cell text.
    ASSERT_TRUE(rtf.contains(QStringLiteral("Turnus: 1/4 j\\'E4hrlich"), Qt::CaseInsensitive));
    rtf.remove(QStringLiteral("Turnus: 1/4 j\\'E4hrlich"), Qt::CaseInsensitive);
    RichDocument doc;
    RtfReader::read(doc, rtf.toLatin1());
    QTextTable *table = firstTable(doc.body());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->cellAt(1, 0).firstCursorPosition().block().text(),
        QStringLiteral("Checkliste - Fluchtwege"));
    // Only the text goes; the cell itself must remain as the last one in its row, now empty.
    EXPECT_EQ(
        table->cellAt(0, table->columns() - 1).firstCursorPosition().block().text(), QString());
}

TEST(RtfTemplates, HtmlFormCarriesTheSameText)
{
    RichDocument doc;
    RtfReader::read(doc, fixture("intro.rtf"));
    const QString html = HtmlWriter::writeBody(doc);
    // Characters above ASCII are expected as decimal references: ä is U+00E4, which is 228, and ß
    // is U+00DF, which is 223.
    EXPECT_TRUE(html.contains(QStringLiteral("Turnus: 1/4 j&#228;hrlich")));
    EXPECT_TRUE(html.contains(QStringLiteral("Musterstra&#223;e")));
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"data:image/png;base64,")));
    // Counts bare row tags, one for each of the four table rows; a tag with attributes would not
    // match.
    EXPECT_EQ(html.count(QStringLiteral("<tr>")), 4);
}
