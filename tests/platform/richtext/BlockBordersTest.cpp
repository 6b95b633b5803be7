/*
 * Applies border and shading attributes to table cells and paragraphs and checks which edges
 * change. The tests describe a box with outerBox and innerLines, pass both to setBorderProperties
 * with a target and mode bits, and then read the formats back as short letter codes. Those codes
 * work because outer lines are single, 40 wide and red, while inner ones are dotted, 20 wide and
 * blue, so an edge tells which set it came from. Further tests read attributes back from a table,
 * clear rows, and follow borders and shading into RTF and into a rendered PDF page.
 */
#include "platform/richtext/BlockBorders.h"
#include "platform/richtext/Paginator.h"
#include "platform/richtext/PdfExport.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include "PdfTools.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QTextBlock>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace platform::richtext;

// GoogleTest finds PrintTo by argument-dependent lookup, so it must be in the namespace of
// QString. The macros open that namespace if Qt was built with one. With this, failed comparisons
// show readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

const QColor Red(200, 0, 0);
const QColor Blue(0, 0, 200);

// Outer edges: all four, single, 40 twips, red. Inner lines: both, dotted, 20, blue.
BorderAttributes outerBox(int flags = bfLeft | bfTop | bfRight | bfBottom)
{
    BorderAttributes a;
    // The flags alone select the edges. Type, width and colour are filled in for all four sides,
    // whichever flags are given.
    a.Flags = flags;
    for (int i = 0; i < 4; ++i) {
        a.Type[i] = btSingle;
        a.Width[i] = 40;
        a.Color[i] = Red;
    }
    return a;
}

BorderAttributes innerLines(int flags = ifVertical | ifHorizontal)
{
    BorderAttributes a;
    a.Flags = flags;
    // Inner lines have no slots of their own: the vertical line uses the left slot and the
    // horizontal one the top slot. The right and bottom slots stay unset.
    a.Type[int(Side::Left)] = a.Type[int(Side::Top)] = btDotted;
    a.Width[int(Side::Left)] = a.Width[int(Side::Top)] = 20;
    a.Color[int(Side::Left)] = a.Color[int(Side::Top)] = Blue;
    return a;
}

// Background, shading and spacing are left out, so a test that wants one of them has to add its
// bit.
const int AllModes = bamFlags | bamTypes | bamWidths | bamColors;

// One letter per side (left, top, right, bottom): O outer line, I inner line, - none.
QString edgeCode(const QTextFormat &format)
{
    QString code;
    // The order of the sides fixes the order of the letters: "OI-O" is an outer line on the left,
    // an inner one on top, none on the right and an outer one at the bottom.
    for (Side s : { Side::Left, Side::Top, Side::Right, Side::Bottom }) {
        const std::optional<BorderLine> line = border(format, s);
        if (!line)
            code += u'-';
        else if (line->Type == btSingle && line->Width == 40 && line->Color == Red)
            code += u'O';
        else if (line->Type == btDotted && line->Width == 20 && line->Color == Blue)
            code += u'I';
        else
            code += u'?';
    }
    return code;
}

// The edge codes of a table's cells, row by row, cells separated by blanks, rows by "|".
QString tableCodes(QTextTable *table)
{
    QStringList rows;
    for (int r = 0; r < table->rows(); ++r) {
        QStringList cells;
        // For a merged cell, cellAt returns the same cell at each position it covers, so its code
        // appears more than once.
        for (int c = 0; c < table->columns(); ++c)
            cells << edgeCode(table->cellAt(r, c).format());
        rows << cells.join(u' ');
    }
    return rows.join(u'|');
}

QTextTable *insertTable(QTextDocument *document, int rows, int columns)
{
    QTextCursor cursor(document);
    QTextTableFormat format;
    // Borders are collapsed and the table's own border is 0, so the edges come from the cell
    // formats alone.
    format.setBorderCollapse(true);
    format.setBorder(0);
    QTextTable *table = cursor.insertTable(rows, columns, format);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            table->cellAt(r, c).firstCursorPosition().insertText(
                QStringLiteral("Zelle %1.%2").arg(r + 1).arg(c + 1));
    }
    return table;
}

} // namespace

TEST(BlockBorders, CellTargets)
{
    struct Case
    {
        BorderTarget target;
        const char *codes; // 3 x 3 table, cursor in the middle cell
    };
    // With the table as target, the corner (0, 0) is OOII: outer line left and top, inner line
    // right and bottom. The middle cell touches no outer edge and is IIII. A row or column target
    // is a box of its own, so the row's middle cell is IOIO, with inner lines at its sides and
    // outer ones above and below.
    const Case cases[] = {
        { BorderTarget::Table, "OOII IOII IOOI|OIII IIII IIOI|OIIO IIIO IIOO" },
        { BorderTarget::Cell, "---- ---- ----|---- OOOO ----|---- ---- ----" },
        { BorderTarget::Row, "---- ---- ----|OOIO IOIO IOOO|---- ---- ----" },
        { BorderTarget::Column, "---- OOOI ----|---- OIOI ----|---- OIOO ----" },
        { BorderTarget::RowFirst, "OOIO IOIO IOOO|---- ---- ----|---- ---- ----" },
        { BorderTarget::RowLast, "---- ---- ----|---- ---- ----|OOIO IOIO IOOO" },
        { BorderTarget::RowOdd, "OOIO IOIO IOOO|---- ---- ----|OOIO IOIO IOOO" },
        { BorderTarget::RowEven, "---- ---- ----|OOIO IOIO IOOO|---- ---- ----" },
    };
    for (const Case &c : cases) {
        QTextDocument document;
        QTextTable *table = insertTable(&document, 3, 3);
        // The cursor's row matters for Row, but not for RowFirst, RowLast, RowOdd and RowEven. Odd
        // and even count from one, so RowOdd takes the rows with index 0 and 2 and boxes each
        // separately.
        QTextCursor cursor = table->cellAt(1, 1).firstCursorPosition();
        setBorderProperties(cursor, innerLines(), outerBox(), c.target, AllModes);
        EXPECT_EQ(tableCodes(table), QString::fromLatin1(c.codes)) << int(c.target);
    }
}

TEST(BlockBorders, SelectionOfCellsAndSpans)
{
    QTextDocument document;
    QTextTable *table = insertTable(&document, 3, 3);
    table->mergeCells(0, 1, 1, 2); // cell (0,1) spans two columns
    QTextCursor cursor = table->cellAt(0, 1).firstCursorPosition();
    // Anchor and position lie in different cells, so the cursor selects a rectangle of cells: rows
    // 0 and 1, columns 1 and 2. Column 0 and the last row must stay without lines.
    cursor.setPosition(
        table->cellAt(1, 2).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    setBorderProperties(
        cursor, innerLines(ifHorizontal), outerBox(), BorderTarget::Selection, AllModes);
    // the spanning cell (shown twice) takes the outer top, left and right; the inner vertical
    // line is off, so the two lower cells have none between them
    EXPECT_EQ(tableCodes(table), QStringLiteral("---- OOOI OOOI|---- OI-O -IOO|---- ---- ----"));
}

TEST(BlockBorders, ParagraphsGetOneBox)
{
    struct Case
    {
        int innerFlags;
        const char *codes; // per paragraph
    };
    // The line between two paragraphs is stored as the bottom edge of the upper one. The lower one
    // gets no top edge, so the line exists once: OOOI is followed by O-OI.
    const Case cases[] = {
        { 0, "OOO- O-O- O-OO" }, // without inner lines: one box around all three
        { ifHorizontal, "OOOI O-OI O-OO" }, // with them: a line below each but the last
    };
    for (const Case &c : cases) {
        QTextDocument document;
        QTextCursor cursor(&document);
        cursor.insertText(QStringLiteral("Eins\nZwei\nDrei"));
        // The selection starts after the "E" of "Eins" and ends before the last letter of "Drei":
        // there are 15 characters with the final separator, so the end is position 13. Partly
        // selected paragraphs must still be bordered as a whole.
        cursor.setPosition(1);
        cursor.setPosition(document.characterCount() - 2, QTextCursor::KeepAnchor);
        setBorderProperties(
            cursor, innerLines(c.innerFlags), outerBox(), BorderTarget::Selection, AllModes);
        QStringList codes;
        for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
            codes << edgeCode(b.blockFormat());
        EXPECT_EQ(codes.join(u' '), QString::fromLatin1(c.codes)) << c.innerFlags;
    }
}

TEST(BlockBorders, ModeBitsDecideWhatChanges)
{
    // The steps below build on each other: each starts from the border the previous one left, so
    // their order matters.
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("Absatz"));
    QTextBlockFormat start;
    setBorder(start, Side::Left, { btDouble, 60, Qt::green });
    cursor.setBlockFormat(start);

    // Reads the format anew at each call. blockFormat() returns a copy, and one taken earlier
    // would not show later changes.
    const auto left = [&] { return border(cursor.block().blockFormat(), Side::Left); };
    const auto top = [&] { return border(cursor.block().blockFormat(), Side::Top); };

    // widths alone: the left edge (on) gets the width, the top edge (off) stays off
    setBorderProperties(cursor, {}, outerBox(), BorderTarget::Paragraph, bamWidths);
    ASSERT_TRUE(left());
    // Width 60 became 40, while the double line and the green stayed, although outerBox also
    // carries a type and a colour.
    EXPECT_EQ(*left(), (BorderLine { btDouble, 40, Qt::green }));
    EXPECT_FALSE(top());

    // colours alone
    setBorderProperties(cursor, {}, outerBox(), BorderTarget::Paragraph, bamColors);
    EXPECT_EQ(*left(), (BorderLine { btDouble, 40, Red }));

    // switches: left off, top on with the default line where no type is given
    BorderAttributes switches;
    // Only the flags are set here. The missing left flag switches that edge off, and the top edge
    // has no type to take over.
    switches.Flags = bfTop;
    setBorderProperties(cursor, {}, switches, BorderTarget::Paragraph, bamFlags);
    EXPECT_FALSE(left());
    ASSERT_TRUE(top());
    EXPECT_EQ(*top(), BorderLine());

    // type -1 (the "none" item) switches an edge off
    BorderAttributes none = outerBox(bfTop);
    // The top flag is still set, but the type of -1 outweighs it.
    none.Type[int(Side::Top)] = -1;
    setBorderProperties(cursor, {}, none, BorderTarget::Paragraph, AllModes);
    EXPECT_FALSE(top());

    // spacing alone writes nothing
    const QTextBlockFormat before = cursor.block().blockFormat();
    setBorderProperties(cursor, {}, outerBox(), BorderTarget::Paragraph, bamSpacing);
    EXPECT_EQ(cursor.block().blockFormat(), before);
}

TEST(BlockBorders, BackgroundAndShading)
{
    QTextDocument document;
    QTextTable *table = insertTable(&document, 2, 2);
    QTextCursor cursor = table->cellAt(0, 0).firstCursorPosition();
    BorderAttributes outer;
    outer.Background = QColor(0x4F, 0x82, 0xBD);
    outer.ShadingValue = 50;
    // The inner attributes are empty and no border bits are given, so this call is about the fill
    // of the cursor's row alone.
    setBorderProperties(cursor, {}, outer, BorderTarget::Row, bamBackground | bamShading);
    for (int c = 0; c < 2; ++c) {
        const QTextFormat f = table->cellAt(0, c).format();
        // The base colour and the percentage are kept beside the mixed brush colour. That is why
        // the percentage can be changed later without losing the original colour.
        EXPECT_EQ(shadingColor(f), QColor(0x4F, 0x82, 0xBD));
        EXPECT_EQ(shadingPercent(f), 50);
        EXPECT_EQ(f.background().color(), mixShading(QColor(0x4F, 0x82, 0xBD), 50));
        EXPECT_FALSE(shadingColor(table->cellAt(1, c).format()).isValid());
    }
    // shading alone changes the percentage of a background that is there
    outer.ShadingValue = 20;
    // outer still holds the background colour, but without its mode bit only the percentage
    // counts. The neighbouring cell keeps its 50.
    setBorderProperties(cursor, {}, outer, BorderTarget::Cell, bamShading);
    EXPECT_EQ(shadingPercent(table->cellAt(0, 0).format()), 20);
    EXPECT_EQ(shadingPercent(table->cellAt(0, 1).format()), 50);
    // no background colour with the background bit removes it
    setBorderProperties(cursor, {}, BorderAttributes(), BorderTarget::Table, bamBackground);
    EXPECT_FALSE(shadingColor(table->cellAt(0, 0).format()).isValid());
    // The property itself has to be gone; a brush left behind with another colour would not do.
    EXPECT_FALSE(table->cellAt(0, 1).format().hasProperty(QTextFormat::BackgroundBrush));
}

TEST(BlockBorders, LoadTargetReadsFirstAndLastCell)
{
    QTextDocument document;
    QTextTable *table = insertTable(&document, 2, 3);
    QTextCursor cursor = table->cellAt(0, 0).firstCursorPosition();
    // first cell: left and top red; last cell: right blue 60, bottom none
    QTextTableCellFormat first = table->cellAt(0, 0).format().toTableCellFormat();
    setBorder(first, Side::Left, { btSingle, 40, Red });
    setBorder(first, Side::Top, { btSingle, 40, Red });
    setBorder(first, Side::Bottom, { btSingle, 40, Red });
    setShading(first, Blue, 30);
    table->cellAt(0, 0).setFormat(first);
    QTextTableCellFormat last = table->cellAt(1, 2).format().toTableCellFormat();
    setBorder(last, Side::Right, { btDashed, 60, Blue });
    setBorder(last, Side::Left, { btDotted, 20, Blue });
    table->cellAt(1, 2).setFormat(last);

    BorderAttributes outer, inner;
    ASSERT_TRUE(loadTargetAttributes(cursor, BorderTarget::Table, outer, inner));
    // Left and top come from the first cell, right and bottom from the last. The first cell has a
    // bottom line but the last has none, so bfBottom is missing.
    EXPECT_EQ(*outer.Flags, bfLeft | bfTop | bfRight); // the first cell's bottom is not taken
    EXPECT_EQ(outer.Type[int(Side::Right)], btDashed);
    EXPECT_EQ(outer.Width[int(Side::Right)], 60);
    EXPECT_FALSE(outer.Type[int(Side::Bottom)]);
    EXPECT_EQ(outer.Background, Blue);
    EXPECT_EQ(outer.ShadingValue, 30);
    // Taken from the left edge of the last cell, which lies inside the table and therefore stands
    // for the vertical inner lines.
    EXPECT_EQ(inner.Type[int(Side::Left)], btDotted);

    // columns and row sets are not read
    BorderAttributes untouched = outerBox();
    EXPECT_FALSE(loadTargetAttributes(cursor, BorderTarget::Column, untouched, inner));
    EXPECT_EQ(untouched, outerBox());
    // the cell target reads the cell alone
    ASSERT_TRUE(loadTargetAttributes(cursor, BorderTarget::Cell, outer, inner));
    // The previous result is replaced, not added to: bfRight is gone because cell (0, 0) has no
    // right line, and its own bottom line now counts.
    EXPECT_EQ(*outer.Flags, bfLeft | bfTop | bfBottom);
}

TEST(BlockBorders, ClearRowBordersBeforeRowTargets)
{
    QTextDocument document;
    QTextTable *table = insertTable(&document, 2, 2);
    QTextCursor cursor = table->cellAt(0, 0).firstCursorPosition();
    // Gives OOII IOOI in the first row and OIIO IIOO in the second.
    setBorderProperties(cursor, innerLines(), outerBox(), BorderTarget::Table, AllModes);
    // Clears the cursor's row and nothing else. The second row keeps the inner line on its top
    // edge, although it was shared with the cleared row.
    clearRowBorders(cursor, BorderTarget::Row);
    EXPECT_EQ(tableCodes(table), QStringLiteral("---- ----|OIIO IIOO"));
    clearRowBorders(cursor, BorderTarget::Cell); // not a row target
    EXPECT_EQ(tableCodes(table), QStringLiteral("---- ----|OIIO IIOO"));
    clearRowBorders(cursor, BorderTarget::Table);
    EXPECT_EQ(tableCodes(table), QStringLiteral("---- ----|---- ----"));
}

TEST(BlockBorders, BordersAndShadingReachRtfAndPdf)
{
    RichDocument doc;
    QTextCursor cursor(doc.body());
    cursor.insertText(QStringLiteral("Eingerahmter Absatz"));
    BorderAttributes box = outerBox();
    box.Background = QColor(0xF7, 0x96, 0x47);
    box.ShadingValue = 100;
    setBorderProperties(
        cursor, {}, box, BorderTarget::Paragraph, AllModes | bamBackground | bamShading);
    cursor.movePosition(QTextCursor::End);
    // An explicit empty format is needed: insertBlock() without one would carry the box and
    // shading on to the next paragraph.
    cursor.insertBlock(QTextBlockFormat());
    QTextTableFormat tf;
    tf.setBorderCollapse(true);
    tf.setBorder(0);
    QTextTable *table = cursor.insertTable(2, 2, tf);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("Kopf"));
    QTextCursor inTable = table->cellAt(0, 0).firstCursorPosition();
    BorderAttributes cells = outerBox();
    cells.Background = QColor(0x1F, 0x50, 0x7D);
    cells.ShadingValue = 40;
    // The cells get 40 percent shading, against 100 percent for the paragraph, so the two fills
    // can be told apart in the picture.
    setBorderProperties(inTable, innerLines(), cells, BorderTarget::RowFirst,
        AllModes | bamBackground | bamShading);

    const QByteArray rtf = RtfWriter::write(doc);
    EXPECT_TRUE(rtf.contains("\\brdrt")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\\clbrdrl")) << rtf.constData();
    // \clshdng counts hundredths of a percent, so 40 percent is written as 4000.
    EXPECT_TRUE(rtf.contains("\\clshdng4000")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\\brdrdot")) << rtf.constData();
    // read back, the attributes are the same
    RichDocument back;
    RtfReader::read(back, rtf);
    EXPECT_EQ(edgeCode(back.body()->begin().blockFormat()), QStringLiteral("OOOO"));
    EXPECT_EQ(shadingColor(back.body()->begin().blockFormat()), QColor(0xF7, 0x96, 0x47));

    const QString dir = testsupport::artifactsDir(QStringLiteral("richtext"));
    const QString file = QDir(dir).filePath(QStringLiteral("block-borders.pdf"));
    Paginator paginator(doc);
    PdfExport::ExportDocument(paginator, file, ExportFormat::Pdf);
    // At 72 dpi one pixel is one point, so a line of 40 twips is 2 pixels wide.
    pdftools::run(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-f"),
            QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), file,
            QDir(dir).filePath(QStringLiteral("block-borders")) });
    const QImage page(QDir(dir).filePath(QStringLiteral("block-borders-1.png")));
    // Stops here if nothing was rendered; otherwise the loops would find no pixels and the colour
    // counts would hide the real cause.
    ASSERT_FALSE(page.isNull());
    // the page shows the orange paragraph shading, the red border and the shaded first row
    int orange = 0, red = 0, blueShade = 0;
    // The expected colour comes from the same mixing function that the test above compares with
    // the cell's brush.
    const QColor rowShade = mixShading(QColor(0x1F, 0x50, 0x7D), 40);
    // The upper third is enough, since the short paragraph and the table stand at the top of the
    // page.
    for (int y = 0; y < page.height() / 3; ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor p = page.pixelColor(x, y);
            const auto near = [&p](const QColor &c) {
                // Allows a difference of up to 11 per channel, so that small deviations from
                // rendering still count as the colour.
                return qAbs(p.red() - c.red()) < 12 && qAbs(p.green() - c.green()) < 12
                    && qAbs(p.blue() - c.blue()) < 12;
            };
            // The bool adds 1 for a match and 0 otherwise.
            orange += near(QColor(0xF7, 0x96, 0x47));
            red += near(Red);
            blueShade += near(rowShade);
        }
    }
    // Lower bounds rather than exact counts, because the number of pixels depends on fonts and on
    // the smoothing of edges.
    EXPECT_GT(orange, 200);
    EXPECT_GT(red, 100);
    EXPECT_GT(blueShade, 200);
}
