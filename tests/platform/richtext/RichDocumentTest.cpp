/*
 * Checks a rich-text document and the helpers that store its attributes in Qt's formats. Each test
 * builds its own document or format, changes it through the helpers, and reads it back through the
 * helpers and through Qt's own getters, so that the stored value and what Qt draws are held to
 * agree. Fields, styles and pictures are tested on a whole document with its body, header and
 * footer, while borders, shading and paragraph attributes need no document. Lengths go in as twips
 * and show up in Qt as pixels, at 15 twips to the pixel.
 */
#include "ReferenceDocument.h"

#include "platform/richtext/RichDocument.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTextBlock>
#include <QTextTable>

using namespace platform::richtext;

namespace {

// Qt joins neighbouring text of equal character format into one fragment, so the number of entries
// depends on where the format changes and not on how many insertions were made.
QList<QTextFragment> fragments(const QTextBlock &block)
{
    QList<QTextFragment> result;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        result << it.fragment();
    return result;
}

} // namespace

TEST(RichDocument, FieldsShowTheirValuePerPage)
{
    RichDocument doc;
    doc.setVariable(QStringLiteral("LISTDATE"), QStringLiteral("24.12.2023"));
    QTextCursor cursor(doc.footer());
    cursor.insertText(QStringLiteral("Seite "));
    RichDocument::insertField(cursor, FieldKind::PageNumber, QStringLiteral("<Seitennummer>"));
    cursor.insertText(QStringLiteral(" von "));
    RichDocument::insertField(cursor, FieldKind::PageCount, QStringLiteral("<Seitenanzahl>"));
    cursor.insertText(QStringLiteral(" "));
    RichDocument::insertField(
        cursor, FieldKind::Variable, QStringLiteral("?"), QStringLiteral("LISTDATE"));
    RichDocument::insertField(
        cursor, FieldKind::Variable, QStringLiteral("<none>"), QStringLiteral("MISSING"));
    RichDocument::insertTextObject(
        cursor, QStringLiteral("OBJECTNAME"), QStringLiteral("Musterobjekt"));
    cursor.insertText(QStringLiteral(" end"));

    // The runs are 0 "Seite ", 1 page number, 2 " von ", 3 page count, 4 the blank, 5 LISTDATE, 6
    // MISSING, 7 the text object and 8 " end". Runs 5 and 6 touch and are of the same kind; they
    // stay apart because the name is part of the format.
    const QList<QTextFragment> runs = fragments(doc.footer()->begin());
    ASSERT_EQ(runs.size(), 9);
    // The text is worked out anew on each call, with the document captured by reference, so the
    // same lambda sees the event that is set further down.
    auto shown = [&](int i, int page, int count) {
        return doc.fieldText(runs[i].charFormat(), runs[i].text(), page, count);
    };
    // Called with page 2 of 3, run 1 must give the page and run 3 the count; two different numbers
    // show that they are not mixed up.
    EXPECT_EQ(shown(1, 2, 3), QStringLiteral("2"));
    EXPECT_EQ(shown(3, 2, 3), QStringLiteral("3"));
    EXPECT_EQ(shown(5, 1, 1), QStringLiteral("24.12.2023"));
    EXPECT_EQ(shown(6, 1, 1), QStringLiteral("<none>"))
        << "an unknown variable keeps its placeholder";
    EXPECT_EQ(shown(7, 1, 1), QStringLiteral("Musterobjekt"))
        << "without an event the display text stays";
    EXPECT_EQ(fieldKind(runs[8].charFormat()), FieldKind::None)
        << "text typed after a field is plain";

    // The handler gets the object's name and its display text and returns what to show. Handing
    // the text back for other names leaves those objects as they are.
    doc.setTextObjectEvent([](const QString &name, const QString &text) {
        return name == QStringLiteral("OBJECTNAME") ? QStringLiteral("Sampleoject") : text;
    });
    EXPECT_EQ(shown(7, 1, 1), QStringLiteral("Sampleoject"));
    // The event changes only what is shown; the name stored in the run is still the one given at
    // insertion.
    EXPECT_EQ(fieldName(runs[7].charFormat()), QStringLiteral("OBJECTNAME"));
}

TEST(RichDocument, AttributeCodesMapToFormats)
{
    struct Case
    {
        ParAttr attr;
        int value;
    };
    // Line spacing appears with both signs and alignment with each value from 0 to 3, because a
    // mapping onto Qt's properties could lose a sign or take 0 for "not set".
    const Case cases[] = {
        { ParAttr::IndentLeft, 567 },
        { ParAttr::IndentRight, 283 },
        { ParAttr::IndentFirst, -283 },
        { ParAttr::SpaceBefore, 113 },
        { ParAttr::SpaceAfter, 57 },
        { ParAttr::LineHeight, 110 },
        { ParAttr::SpaceBetween, -300 },
        { ParAttr::SpaceBetween, 280 },
        { ParAttr::Alignment, 0 },
        { ParAttr::Alignment, 1 },
        { ParAttr::Alignment, 2 },
        { ParAttr::Alignment, 3 },
        { ParAttr::NumberLevel, 9 },
        { ParAttr::ShadingValue, 40 },
        { ParAttr::BorderFlags, 15 },
        { ParAttr::BorderFlags, 5 },
        { ParAttr::BorderTypeL, btDotted },
        { ParAttr::BorderWidthB, 60 },
    };
    for (const Case &c : cases) {
        QTextBlockFormat format;
        // Left and bottom borders exist before the attribute under test is set, so the rows for
        // the left border type and the bottom border width change a line that is already there.
        setAttr(format, ParAttr::BorderFlags, bfLeft | bfBottom);
        setAttr(format, c.attr, c.value);
        EXPECT_EQ(getAttr(format, c.attr), c.value) << int(c.attr) << " = " << c.value;
        delAttr(format, c.attr);
        // Deleting must leave no value at all. Comparing with 0 would not do, since 0 is a real
        // alignment and has its own row above.
        EXPECT_FALSE(getAttr(format, c.attr).has_value()) << int(c.attr);
    }

    // line height and line spacing share Qt's property: setting one replaces the other,
    // deleting one leaves the other alone
    QTextBlockFormat lines;
    setAttr(lines, ParAttr::LineHeight, 150);
    setAttr(lines, ParAttr::SpaceBetween, 280);
    EXPECT_FALSE(getAttr(lines, ParAttr::LineHeight));
    delAttr(lines, ParAttr::LineHeight);
    EXPECT_EQ(getAttr(lines, ParAttr::SpaceBetween), 280);
    // The positive spacing of 280 is held as Qt's minimum height. The type must still be that
    // after the line height was deleted, which shows that the deletion looked at the type and did
    // not just clear the shared property.
    EXPECT_EQ(lines.lineHeightType(), int(QTextBlockFormat::MinimumHeight));

    QTextBlockFormat aligned;
    setAttr(aligned, ParAttr::Alignment, 1);
    EXPECT_EQ(aligned.alignment(), Qt::AlignHCenter);
    // A format without an alignment reports none, although Qt's alignment() would answer with a
    // default.
    EXPECT_FALSE(getAttr(QTextBlockFormat(), ParAttr::Alignment));
}

TEST(RichDocument, CellBordersAreAlsoQtsOwn)
{
    QTextTableCellFormat cell;
    // One line is given for all four sides. Its 30 twips become 30 / 15 = 2.0 pixels in Qt's own
    // border property, which is what the next checks compare.
    setBorderFlags(cell, bfAll, BorderLine { btDashed, 30, QColor(Qt::red) });
    EXPECT_EQ(borderFlags(cell), int(bfAll));
    EXPECT_DOUBLE_EQ(cell.leftBorder(), 2.0);
    EXPECT_EQ(cell.leftBorderStyle(), QTextFrameFormat::BorderStyle_Dashed);
    EXPECT_EQ(cell.leftBorderBrush().color(), QColor(Qt::red));

    // Called without a line, this only switches sides: left goes out and loses its width and style
    // in Qt, while top and bottom stay with the line they had.
    setBorderFlags(cell, bfTop | bfBottom);
    EXPECT_EQ(borderFlags(cell), bfTop | bfBottom);
    EXPECT_DOUBLE_EQ(cell.leftBorder(), 0.0);
    EXPECT_EQ(cell.leftBorderStyle(), QTextFrameFormat::BorderStyle_None);
    EXPECT_EQ(border(cell, Side::Top)->Width, 30) << "sides that stay keep their line";

    setBorder(cell, Side::Top, BorderLine { btNone, 10, QColor(Qt::black) });
    EXPECT_EQ(borderFlags(cell), int(bfBottom)) << "a line of kind none switches the side off";

    // a paragraph format keeps borders in our own properties only
    QTextBlockFormat para;
    // A default line is enough to switch the side on, so the flag appears although no table cell
    // property of Qt's is written.
    setBorder(para, Side::Left, BorderLine());
    EXPECT_FALSE(para.hasProperty(QTextFormat::TableCellLeftBorder));
    EXPECT_EQ(borderFlags(para), int(bfLeft));
}

TEST(RichDocument, BorderWidthWithoutABorderWaitsForIt)
{
    // a width given to a side before its border is kept and used by the border
    QTextBlockFormat para;
    setAttr(para, ParAttr::BorderWidthL, 45);
    EXPECT_EQ(getAttr(para, ParAttr::BorderWidthL), 45);
    // A width alone is not a border: the side still counts as off until it gets a type or a flag.
    EXPECT_EQ(borderFlags(para), 0);
    // Setting the type switches the left side on, and the new line takes the 45 that was waiting
    // instead of the default width.
    setAttr(para, ParAttr::BorderTypeL, btDouble);
    ASSERT_TRUE(border(para, Side::Left));
    EXPECT_EQ(border(para, Side::Left)->Width, 45);
    EXPECT_EQ(border(para, Side::Left)->Type, int(btDouble));

    QTextTableCellFormat cell;
    setAttr(cell, ParAttr::BorderWidthT, 60);
    // Both sides are switched on by the same call, but only the top had a width waiting. Top gets
    // 60 twips, which is 4 pixels, and left gets the width of a default BorderLine.
    setAttr(cell, ParAttr::BorderFlags, bfTop | bfLeft);
    EXPECT_EQ(border(cell, Side::Top)->Width, 60);
    EXPECT_EQ(border(cell, Side::Left)->Width, BorderLine().Width);
    EXPECT_DOUBLE_EQ(cell.topBorder(), twipsToPx(60));

    // deleting the width leaves the attribute unset (the border draws with the default
    // width) instead of storing a width of 0
    delAttr(cell, ParAttr::BorderWidthT);
    EXPECT_FALSE(getAttr(cell, ParAttr::BorderWidthT));
    ASSERT_TRUE(border(cell, Side::Top));
    EXPECT_EQ(border(cell, Side::Top)->Width, BorderLine().Width);
    EXPECT_DOUBLE_EQ(cell.topBorder(), twipsToPx(BorderLine().Width));
    // Only the width was deleted. The side stays on and keeps the single line it got when the
    // flags switched it on without naming a type.
    EXPECT_EQ(getAttr(cell, ParAttr::BorderTypeT), int(btSingle));
}

TEST(RichDocument, ShadingMixesTowardsWhite)
{
    // The percentage is the share of the colour, the rest is white. Half of black gives 0.5 * 0 +
    // 0.5 * 255 = 127.5 in each channel, rounded up to 128.
    EXPECT_EQ(mixShading(QColor(0, 0, 0), 50), QColor(128, 128, 128));
    EXPECT_EQ(mixShading(QColor(200, 100, 0), 100), QColor(200, 100, 0));
    EXPECT_EQ(mixShading(QColor(200, 100, 0), 0), QColor(255, 255, 255));
    QTextTableCellFormat cell;
    // Colour and percentage are stored unmixed so that both can be read back, and only the
    // background is mixed: red and green become 0.8 * 255 = 204, blue stays at 255.
    setShading(cell, QColor(0, 0, 255), 20);
    EXPECT_EQ(shadingColor(cell), QColor(0, 0, 255));
    EXPECT_EQ(shadingPercent(cell), 20);
    EXPECT_EQ(cell.background().color(), QColor(204, 204, 255));
    clearShading(cell);
    EXPECT_FALSE(shadingColor(cell).isValid());
    // Clearing takes the brush away rather than painting white, so a cell without shading is
    // transparent.
    EXPECT_EQ(cell.background().style(), Qt::NoBrush);
}

TEST(RichDocument, StylesAppliedToParagraphsAndCells)
{
    RichDocument doc;
    TParagraphStyle head;
    head.Name = QStringLiteral("head_table");
    setAttr(head.BlockFormat, ParAttr::Alignment, 1);
    head.CharFormat.setFontWeight(QFont::Bold);
    setBorderFlags(head.CellFormat, bfAll);
    doc.defineStyle(head);
    // The copy keeps the name, and a style defined again under the same name takes the place of
    // the first. The list must still hold one entry, and the alignment read below must be 2, not
    // 1.
    TParagraphStyle replaced = head;
    setAttr(replaced.BlockFormat, ParAttr::Alignment, 2);
    doc.defineStyle(replaced);
    ASSERT_EQ(doc.styles().size(), 1);

    QTextCursor cursor(doc.body());
    // Applied before there is any text, the style must also reach the cursor's character format;
    // otherwise the words typed next would not be bold.
    doc.applyStyle(cursor, QStringLiteral("head_table"));
    cursor.insertText(QStringLiteral("typed after"));
    EXPECT_EQ(styleName(cursor.blockFormat()), QStringLiteral("head_table"));
    EXPECT_EQ(getAttr(cursor.blockFormat(), ParAttr::Alignment), 2);
    EXPECT_EQ(fragments(cursor.block()).first().charFormat().fontWeight(), QFont::Bold);

    // A fresh block format keeps the head_table paragraph format from being carried on into the
    // paragraph where the table goes.
    cursor.insertBlock(QTextBlockFormat());
    QTextTable *table = cursor.insertTable(1, 1);
    QTextTableCell cell = table->cellAt(0, 0);
    cell.firstCursorPosition().insertText(QStringLiteral("cell text"));
    // Applied to a cell, one style works on three levels: the borders go to the cell format, the
    // name and paragraph format to the blocks inside, and the bold weight to text that is already
    // there.
    doc.applyStyle(cell, QStringLiteral("head_table"));
    EXPECT_EQ(borderFlags(table->cellAt(0, 0).format()), int(bfAll));
    const QTextBlock inCell = table->cellAt(0, 0).firstCursorPosition().block();
    EXPECT_EQ(styleName(inCell.blockFormat()), QStringLiteral("head_table"));
    EXPECT_EQ(fragments(inCell).first().charFormat().fontWeight(), QFont::Bold);

    QTextCursor other(doc.body());
    // A style that is not defined has no formats to apply, but its name is still recorded on the
    // paragraph.
    doc.applyStyle(other, QStringLiteral("not defined"));
    EXPECT_EQ(styleName(other.blockFormat()), QStringLiteral("not defined"));
}

TEST(RichDocument, PicturesKeepTheirBytes)
{
    RichDocument doc;
    const QByteArray png = richtexttest::pngBytes(10, 5);
    const QByteArray jpeg = richtexttest::jpegBytes();
    // Without a name of its own the picture gets one from the document, so the returned string has
    // to be kept to find it again. A name that is passed in comes back unchanged, as with "photo".
    const QString p = doc.addImage(png);
    const QString j = doc.addImage(jpeg, QStringLiteral("photo"));
    EXPECT_EQ(doc.imageData(p), png);
    EXPECT_EQ(j, QStringLiteral("photo"));
    EXPECT_EQ(doc.imageData(j), jpeg);
    EXPECT_EQ(doc.image(p).size(), QSize(10, 5));
    EXPECT_FALSE(doc.header()->resource(QTextDocument::ImageResource, QUrl(p)).isNull())
        << "registered for the header and footer too";

    // A BMP is encoded in memory to get bytes that are neither PNG nor JPEG. It is expected to be
    // converted, whereas the PNG and the JPEG above come back byte for byte.
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    QImage(3, 3, QImage::Format_RGB32).save(&buffer, "BMP");
    const QString b = doc.addImage(bmp);
    EXPECT_TRUE(doc.imageData(b).startsWith("\x89PNG")) << "other formats are kept as PNG";

    // Bytes that do not decode give an empty name and add nothing, so the list below has three
    // entries, in the order in which they were added.
    EXPECT_EQ(doc.addImage(QByteArray("not a picture")), QString());
    EXPECT_EQ(doc.imageNames(), (QStringList { p, j, b }));

    // pictures that reach the text through Qt's own resources have bytes too
    doc.body()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("qt-image")),
        QImage(7, 4, QImage::Format_RGB32));
    // One resource is a decoded image, the other raw bytes. The image has to be encoded on
    // request, so only its size is compared; the bytes must come back untouched.
    doc.body()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("qt-bytes")), jpeg);
    EXPECT_EQ(QImage::fromData(doc.imageData(QStringLiteral("qt-image"))).size(), QSize(7, 4));
    EXPECT_EQ(doc.imageData(QStringLiteral("qt-bytes")), jpeg);
    EXPECT_TRUE(doc.imageData(QStringLiteral("no-such-picture")).isEmpty());

    doc.removeImage(j);
    EXPECT_EQ(doc.imageNames(), (QStringList { p, b }));
    // After removal both ways to the picture are shut: the bytes and the decoded image have to be
    // gone, not just the name in the list.
    EXPECT_TRUE(doc.imageData(j).isEmpty());
    EXPECT_TRUE(doc.image(j).isNull());
    doc.clear();
    EXPECT_TRUE(doc.imageNames().isEmpty());
}

TEST(RichDocument, TrailingSpacesAndEmptiness)
{
    RichDocument doc;
    EXPECT_TRUE(doc.isEmpty());
    QTextCursor cursor(doc.body());
    cursor.insertText(QStringLiteral("text \t"));
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("  "));
    cursor.insertBlock();
    EXPECT_FALSE(doc.isEmpty());
    // Before this call the body holds three paragraphs: "text" with a blank and a tab, two blanks,
    // and an empty one. Trimming takes the white space and also the paragraphs that are left
    // empty, so only "text" remains.
    doc.removeTrailingSpaces();
    EXPECT_EQ(doc.body()->toPlainText(), QStringLiteral("text"));

    // a table at the end keeps its cells
    QTextCursor end(doc.body());
    end.movePosition(QTextCursor::End);
    QTextTable *table = end.insertTable(1, 1);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("x  "));
    // Trimming works backwards from the end of the body and must stop at the table. The two blanks
    // after x sit at the end of a cell, not of the document, and stay.
    doc.removeTrailingSpaces();
    EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("x  "));
}

TEST(RichDocument, PageSetupSetsTheLayoutWidth)
{
    RichDocument doc;
    // The default page leaves 11906 - 2268 = 9638 twips between its margins.
    EXPECT_EQ(doc.pageSetup().textWidth(), 11906 - 2 * 1134);
    TPageSetup landscape;
    landscape.PageWidth = 16838;
    landscape.PageHeight = 11906;
    // The flag does not swap the sides: width and height are already given as they lie on the
    // page, and the width below is worked out from PageWidth as set.
    landscape.Landscape = true;
    landscape.LeftMargin = 530;
    landscape.RightMargin = 640;
    doc.setPageSetup(landscape);
    const qreal width = twipsToPx(16838 - 530 - 640);
    EXPECT_DOUBLE_EQ(doc.layoutWidth(), width);
    // Header and footer wrap at the same width as the body, so a change of the page must reach all
    // three documents.
    for (QTextDocument *block : { doc.body(), doc.header(), doc.footer() })
        EXPECT_DOUBLE_EQ(block->textWidth(), width);
    doc.clear();
    EXPECT_EQ(doc.pageSetup(), landscape) << "clearing the content keeps the page";
    // 283 twips are 18.87 pixels. Rounding to whole pixels on the way would give 19 * 15 = 285, so
    // the pixel value has to keep its fraction.
    EXPECT_EQ(pxToTwips(twipsToPx(283)), 283);
}
