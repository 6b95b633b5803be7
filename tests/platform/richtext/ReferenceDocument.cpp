/*
 * Builds one richly formatted sample document and compares two documents in detail, so a test can
 * check what a conversion keeps and what it loses. buildReferenceDocument sets the page, variables
 * and styles, stores the pictures, and then passes a single body cursor by reference through the
 * helpers, each adding content where the previous one stopped. compareDocuments walks two
 * documents in parallel and recurses from paragraphs into tables, their cells and nested tables.
 * It collects a line of text for each difference instead of stopping at the first, and a path
 * shared by the comparing methods says where the difference is.
 */
#include "ReferenceDocument.h"

#include "platform/richtext/TextWalk.h"

#include <QBuffer>
#include <QPainter>
#include <QTextImageFormat>
#include <QTextTable>

using namespace platform::richtext;

namespace richtexttest {

namespace {

// Encodes in memory by letting QBuffer write straight into the byte array. The array is declared
// before the buffer because the buffer keeps a pointer to it and has to be destroyed first.
QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Draws a gradient: red grows with x, green with y, and blue stays at 128. The integer division
// stays just below 255; at width 24 the last column gets 23 * 255 / 24 = 244. The content depends
// on the size alone, so equal sizes give equal pixels.
QImage sampleImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
    }
    return image;
}

// Builds a character format inline by running the setters in list order on an empty format, so a
// later setter wins over an earlier one for the same property. Generic lambdas work here because
// std::function fixes their argument to QTextCharFormat.
QTextCharFormat chars(std::initializer_list<std::function<void(QTextCharFormat &)>> setters)
{
    QTextCharFormat f;
    for (const auto &set : setters)
        set(f);
    return f;
}

// Inserts at the start of the cell, so text already there ends up behind the new text. The format
// is passed explicitly, so by default the text gets an empty character format and not whatever
// applies at the cursor.
void fillCell(QTextTable *table, int row, int column, const QString &text,
    const QTextCharFormat &format = QTextCharFormat())
{
    QTextCursor cursor = table->cellAt(row, column).firstCursorPosition();
    cursor.insertText(text, format);
}

QTextTableCellFormat cellWithBorders(const BorderLine &line)
{
    QTextTableCellFormat f;
    for (Side side : { Side::Left, Side::Top, Side::Right, Side::Bottom })
        setBorder(f, side, line);
    return f;
}

// Defines the styles that buildParagraphs and buildTable later apply by name, so this has to run
// before them and the names must match exactly. The comparison goes through styles by index, which
// makes the order of definition matter too.
void buildStyles(RichDocument &document)
{
    TParagraphStyle head;
    head.Name = QStringLiteral("head_table");
    setAttr(head.BlockFormat, ParAttr::Alignment, 1);
    setAttr(head.BlockFormat, ParAttr::IndentLeft, 0);
    setAttr(head.BlockFormat, ParAttr::IndentRight, 0);
    head.CharFormat.setFontWeight(QFont::Bold);
    head.CharFormat.setForeground(QColor(0x20, 0x30, 0x40));
    head.CellFormat = cellWithBorders(BorderLine());
    head.CellFormat.setTopPadding(twipsToPx(113));
    head.CellFormat.setBottomPadding(twipsToPx(113));
    head.CellFormat.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    setShading(head.CellFormat, QColor(0xC4, 0xD9, 0xDB));
    document.defineStyle(head);

    TParagraphStyle indent;
    indent.Name = QStringLiteral("item_intent1");
    // The sum gives a left indent of 396 against 113 on the right, so the two sides cannot be
    // swapped without a difference showing.
    setAttr(indent.BlockFormat, ParAttr::IndentLeft, 113 + 283);
    setAttr(indent.BlockFormat, ParAttr::IndentRight, 113);
    setAttr(indent.BlockFormat, ParAttr::SpaceBefore, 113);
    setAttr(indent.BlockFormat, ParAttr::SpaceAfter, 113);
    indent.BlockFormat.setNonBreakableLines(true);
    document.defineStyle(indent);

    TParagraphStyle pageBreak;
    pageBreak.Name = QStringLiteral("page_break");
    // An explicit 0 is still a stored property. Style formats are compared by their whole property
    // maps, so a style that loses this entry is reported even though the padding would read as 0
    // either way.
    pageBreak.CellFormat.setLeftPadding(0);
    document.defineStyle(pageBreak);
}

// The header and footer are separate text documents with their own cursors, so nothing here moves
// the body cursor. The logo is the name of a picture already stored in the document, not its
// bytes.
void buildHeaderAndFooter(RichDocument &document, const QString &logo)
{
    QTextCursor header(document.header());
    QTextCharFormat title;
    title.setFontWeight(QFont::Bold);
    title.setFontPointSize(14);
    header.insertText(QStringLiteral("Objektbegehung "), title);
    // Resets the cursor's current format; otherwise the bold 14 pt of the title would be carried
    // on to what is inserted next.
    header.setCharFormat(QTextCharFormat());
    RichDocument::insertTextObject(
        header, QStringLiteral("PROJECTNAME"), QStringLiteral("<Projekt-Name>"));
    header.insertText(QStringLiteral(" "));
    RichDocument::insertImage(header, logo, 2506, 490);

    QTextCursor footer(document.footer());
    QTextBlockFormat right;
    setAttr(right, ParAttr::Alignment, 2);
    footer.setBlockFormat(right);
    footer.insertText(QStringLiteral("Seite "));
    RichDocument::insertField(footer, FieldKind::PageNumber, QStringLiteral("1"));
    footer.insertText(QStringLiteral(" von "));
    RichDocument::insertField(footer, FieldKind::PageCount, QStringLiteral("3"));
}

// Gives neighbouring pieces of text different character formats. Qt treats adjacent text with an
// identical format as one fragment, so two pieces with equal formats would merge and no longer
// count as separate runs.
void buildRuns(QTextCursor &cursor)
{
    cursor.insertText(QStringLiteral("Plain, "));
    cursor.insertText(
        QStringLiteral("bold, "), chars({ [](auto &f) { f.setFontWeight(QFont::Bold); } }));
    cursor.insertText(
        QStringLiteral("italic, "), chars({ [](auto &f) { f.setFontItalic(true); } }));
    cursor.insertText(
        QStringLiteral("underlined, "), chars({ [](auto &f) { f.setFontUnderline(true); } }));
    cursor.insertText(
        QStringLiteral("struck, "), chars({ [](auto &f) { f.setFontStrikeOut(true); } }));
    cursor.insertText(QStringLiteral("red on yellow, "), chars({ [](auto &f) {
        f.setForeground(QColor(Qt::red));
        f.setBackground(QColor(Qt::yellow));
    } }));
    cursor.insertText(QStringLiteral("Times 12, "), chars({ [](auto &f) {
        f.setFontFamilies({ QStringLiteral("Times New Roman") });
        f.setFontPointSize(12);
    } }));
    cursor.insertText(QStringLiteral("x"),
        chars({ [](auto &f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); } }));
    cursor.insertText(QStringLiteral("2"),
        chars({ [](auto &f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); } }));
    // Mixes characters that are awkward to write: umlauts, symbols, an emoji that takes two UTF-16
    // units, a tab, a no-break space, and the braces and backslash that are syntax in RTF. The
    // line separator breaks the line but stays in the same block, so the paragraph count does not
    // change. The explicit empty format ends the superscript of the preceding "2".
    cursor.insertText(QStringLiteral(" ÄÖÜäöüß€ – Ω≤→ 😀\tTab") + QChar(QChar::LineSeparator)
            + QStringLiteral("second line") + QChar(QChar::Nbsp)
            + QStringLiteral("{braces} \\backslash ?"),
        QTextCharFormat());
    cursor.insertText(QStringLiteral(" date "));
    // The visible text and the field name are separate values: the run shows "<Listen-Datum>",
    // while LISTDATE is the name of a variable that buildReferenceDocument sets. The comparison
    // checks both.
    RichDocument::insertField(
        cursor, FieldKind::Variable, QStringLiteral("<Listen-Datum>"), QStringLiteral("LISTDATE"));
    cursor.insertText(QStringLiteral(" object "));
    RichDocument::insertTextObject(
        cursor, QStringLiteral("OBJECTNAME"), QStringLiteral("Musterobjekt"));
}

void buildParagraphs(RichDocument &document, QTextCursor &cursor)
{
    // Puts many paragraph attributes into one block. Left and right indent, space before and
    // after, and the top and bottom borders all get different values, so a mix-up between the two
    // members of a pair becomes visible.
    QTextBlockFormat formatted;
    setAttr(formatted, ParAttr::Alignment, 2);
    setAttr(formatted, ParAttr::IndentLeft, 567);
    setAttr(formatted, ParAttr::IndentRight, 283);
    setAttr(formatted, ParAttr::IndentFirst, -283);
    setAttr(formatted, ParAttr::SpaceBefore, 113);
    setAttr(formatted, ParAttr::SpaceAfter, 57);
    setAttr(formatted, ParAttr::LineHeight, 150);
    setAttr(formatted, ParAttr::NumberLevel, 2);
    // Tab positions are stored in pixels, hence the conversion from twips. Four tab types are
    // used; the delimiter tab also carries the character it aligns on, here a comma.
    formatted.setTabPositions({ QTextOption::Tab(twipsToPx(1134), QTextOption::LeftTab),
        QTextOption::Tab(twipsToPx(3000), QTextOption::CenterTab),
        QTextOption::Tab(twipsToPx(4000), QTextOption::DelimiterTab, u','),
        QTextOption::Tab(twipsToPx(5000), QTextOption::RightTab) });
    formatted.setNonBreakableLines(true);
    formatted.setProperty(Prop::KeepWithNext, true);
    setBorder(formatted, Side::Top, BorderLine { btSingle, 15, QColor(Qt::blue) });
    setBorder(formatted, Side::Bottom, BorderLine { btDouble, 30, QColor(Qt::darkGreen) });
    setShading(formatted, QColor(0xE1, 0xEC, 0xEE), 40);
    cursor.insertBlock(formatted);
    cursor.insertText(QStringLiteral("Formatted paragraph\twith tabs"));

    // Passing an empty block format matters: insertBlock without an argument copies the current
    // one, and the styled paragraph would then inherit the borders, tabs and shading from above.
    // The block has to exist before the style is applied to it.
    cursor.insertBlock(QTextBlockFormat());
    document.applyStyle(cursor, QStringLiteral("item_intent1"));
    cursor.insertText(QStringLiteral("Styled paragraph"));

    QTextBlockFormat exact;
    setAttr(exact, ParAttr::Alignment, 3);
    // The sign selects the kind of line spacing and the amount is in twips, 20 to the point: -300
    // means exactly 15 pt, while the 280 below means at least 14 pt.
    setAttr(exact, ParAttr::SpaceBetween, -300);
    cursor.insertBlock(exact);
    cursor.insertText(QStringLiteral("Justified with exactly 15 pt lines; "));
    QTextBlockFormat atLeast;
    setAttr(atLeast, ParAttr::SpaceBetween, 280);
    cursor.insertBlock(atLeast);
    cursor.insertText(QStringLiteral("At least 14 pt."));
}

// Builds a table of 6 rows and 3 columns in which the rows show different features: headings,
// borders, nesting, pictures and merged cells. The png and jpeg arguments are names of stored
// pictures. The cursor is changed for the caller and ends in the block after the table.
void buildTable(
    RichDocument &document, QTextCursor &cursor, const QString &png, const QString &jpeg)
{
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellPadding(0);
    format.setCellSpacing(0);
    format.setHeaderRowCount(1);
    format.setLeftMargin(twipsToPx(227));
    format.setColumnWidthConstraints({ QTextLength(QTextLength::FixedLength, twipsToPx(1000)),
        QTextLength(QTextLength::FixedLength, twipsToPx(3000)),
        QTextLength(QTextLength::FixedLength, twipsToPx(2000)) });
    // Without an argument the new block takes over the current block format, so the paragraph in
    // front of the table repeats the line spacing of the text before it.
    cursor.insertBlock();
    QTextTable *table = cursor.insertTable(6, 3, format);

    // heading row, repeated on every page
    for (int c = 0; c < 3; ++c) {
        QTextTableCell cell = table->cellAt(0, c);
        document.applyStyle(cell, QStringLiteral("head_table"));
        fillCell(table, 0, c, QStringList { "Nr", "Kriterium", "Bemerkung" }[c]);
    }

    // per-side borders of every kind, shading with a percentage, padding, alignment
    QTextTableCellFormat sides;
    // Each side has its own type, width and colour, so borders that get swapped or collapsed into
    // one show up as differences.
    setBorder(sides, Side::Left, BorderLine { btDouble, 20, QColor(Qt::red) });
    setBorder(sides, Side::Top, BorderLine { btDotted, 10, QColor(Qt::black) });
    setBorder(sides, Side::Right, BorderLine { btDashed, 40, QColor(0x12, 0x34, 0x56) });
    setBorder(sides, Side::Bottom, BorderLine { btDoubleWide, 60, QColor(Qt::black) });
    setShading(sides, QColor(0xF7, 0x96, 0x47), 50);
    sides.setLeftPadding(twipsToPx(57));
    sides.setRightPadding(twipsToPx(113));
    sides.setVerticalAlignment(QTextCharFormat::AlignBottom);
    // Row properties live in the cell formats, so the three cells of row 1 all carry the same
    // values. Change them together, or the row no longer has one consistent description.
    sides.setProperty(Prop::RowKeep, true);
    sides.setProperty(Prop::RowKeepWithNext, true);
    sides.setProperty(Prop::RowHeight, -400);
    table->cellAt(1, 0).setFormat(sides);
    fillCell(table, 1, 0, QStringLiteral("1"));
    QTextTableCellFormat shadow = cellWithBorders(BorderLine { btShadow, 10, QColor(Qt::black) });
    shadow.setProperty(Prop::RowKeep, true);
    shadow.setProperty(Prop::RowKeepWithNext, true);
    shadow.setProperty(Prop::RowHeight, -400);
    table->cellAt(1, 1).setFormat(shadow);
    fillCell(table, 1, 1, QStringLiteral("Sind die Feuerschutztüren geschlossen?"));
    // The last position lies behind the text just filled in, so the new block becomes a second
    // paragraph. Starting from the first position would put it in front of the question.
    QTextCursor two = table->cellAt(1, 1).lastCursorPosition();
    two.insertBlock();
    two.insertText(QStringLiteral("Second paragraph in a cell"));
    QTextTableCellFormat plainRow;
    plainRow.setProperty(Prop::RowKeep, true);
    plainRow.setProperty(Prop::RowKeepWithNext, true);
    plainRow.setProperty(Prop::RowHeight, -400);
    table->cellAt(1, 2).setFormat(plainRow);

    // a nested table in a cell
    QTextCursor nestedAt = table->cellAt(2, 1).firstCursorPosition();
    QTextTableFormat nestedFormat;
    nestedFormat.setBorder(0);
    // The two columns add up to 1500 + 1400 = 2900 twips, which fits the 3000 of the column that
    // holds the nested table.
    nestedFormat.setColumnWidthConstraints({ QTextLength(QTextLength::FixedLength, twipsToPx(1500)),
        QTextLength(QTextLength::FixedLength, twipsToPx(1400)) });
    QTextTable *nested = nestedAt.insertTable(2, 2, nestedFormat);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            nested->cellAt(r, c).setFormat(
                cellWithBorders(BorderLine { btSingle, 10, QColor(Qt::gray) }));
            // The text names the grid position, so row 1, column 0 reads "n10" and a misplaced
            // cell can be recognised from its content.
            fillCell(nested, r, c, QStringLiteral("n%1%2").arg(r).arg(c));
        }
    }
    // a table nested one level deeper still
    QTextCursor deeper = nested->cellAt(1, 1).lastCursorPosition();
    // The extra block keeps "n11" as a paragraph of its own, and the third table follows it inside
    // the same cell.
    deeper.insertBlock();
    QTextTable *third = deeper.insertTable(1, 1, nestedFormat);
    fillCell(third, 0, 0, QStringLiteral("third level"));
    fillCell(table, 2, 0, QStringLiteral("2"));

    // pictures in cells and a background picture
    QTextCursor pictures = table->cellAt(3, 1).firstCursorPosition();
    RichDocument::insertImage(pictures, png, 1440, 720);
    pictures.insertText(QStringLiteral(" and "));
    RichDocument::insertImage(pictures, jpeg, 480, 480);
    QTextTableCellFormat background;
    // The format holds just the picture's name, the same one used for the run in the neighbouring
    // cell and for the header logo. The bytes are stored once in the document and looked up by
    // that name.
    background.setProperty(Prop::CellBackgroundImage, png);
    background.setProperty(Prop::CellBackgroundMode, 144);
    table->cellAt(3, 2).setFormat(background);

    // merged cells: across two columns and down two rows
    table->mergeCells(4, 0, 1, 2);
    fillCell(table, 4, 0, QStringLiteral("spans two columns"));
    table->mergeCells(4, 2, 2, 1);
    fillCell(table, 4, 2, QStringLiteral("spans two rows"));
    fillCell(table, 5, 0, QStringLiteral("last row"));

    // Steps out of the table: the last position is still inside a cell, and the next block is the
    // first one behind the table. Without this move the caller would format and fill that cell
    // instead of a body paragraph.
    cursor = table->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
}

// Rows of different widths in one table, as the print builder writes them.
void buildRaggedTable(QTextCursor &cursor)
{
    // A QTextTable is a full grid, so a shorter row has to be imitated. Here the first row stands
    // for a width of 2000 twips and the second for 2000 + 2000 = 4000.
    QTextTableFormat format;
    format.setBorder(0);
    format.setColumnWidthConstraints({ QTextLength(QTextLength::FixedLength, twipsToPx(2000)),
        QTextLength(QTextLength::FixedLength, twipsToPx(2000)) });
    cursor.insertBlock();
    QTextTable *table = cursor.insertTable(2, 2, format);
    fillCell(table, 0, 0, QStringLiteral("narrow row"));
    QTextTableCellFormat filler;
    // Marks the cell as padding for the grid and not as real content. The comparison checks the
    // flag, so a filler that turns into an ordinary empty cell is reported.
    filler.setProperty(Prop::CellFiller, true);
    table->cellAt(0, 1).setFormat(filler);
    fillCell(table, 1, 0, QStringLiteral("wide"));
    fillCell(table, 1, 1, QStringLiteral("row"));
    cursor = table->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
}

} // namespace

// Equal sizes give equal pictures, so tests can call this again to get the expected content. The
// default 24 by 12 is not square, which makes swapped width and height noticeable.
QByteArray pngBytes(int width, int height)
{
    return encode(sampleImage(width, height), "PNG");
}

QByteArray jpegBytes(int width, int height)
{
    return encode(sampleImage(width, height), "JPG");
}

// The order of steps matters: clearing comes first, styles must exist before they are applied, and
// pictures must be stored before the header and table can refer to them by the returned names.
void buildReferenceDocument(RichDocument &document)
{
    document.clear();
    TPageSetup page;
    // Width and height are given as already turned, wider than high, in addition to the landscape
    // flag. In twips they are 297 by 210 mm. The six margins below all differ, so none can stand
    // in for another unnoticed.
    page.PageWidth = 16838;
    page.PageHeight = 11906;
    page.Landscape = true;
    page.MarginHeader = 720;
    page.MarginFooter = 700;
    page.BottomMargin = 510;
    page.RightMargin = 640;
    page.LeftMargin = 530;
    page.TopMargin = 410;
    document.setPageSetup(page);
    // The value contains an umlaut and braces, so variable values need the same encoding and
    // escaping as body text.
    document.setVariable(QStringLiteral("PROJECTNAME"), QStringLiteral("Neubau Süd {1}"));
    document.setVariable(QStringLiteral("FILLNAME"), QStringLiteral("Begehung März"));
    document.setVariable(QStringLiteral("LISTNAME"), QStringLiteral("Baulicher Brandschutz"));
    document.setVariable(QStringLiteral("LISTDATE"), QStringLiteral("24.12.2023"));
    buildStyles(document);

    const QString png = document.addImage(pngBytes());
    const QString jpeg = document.addImage(jpegBytes());
    buildHeaderAndFooter(document, png);

    QTextCursor cursor(document.body());
    buildRuns(cursor);
    buildParagraphs(document, cursor);
    buildTable(document, cursor, png, jpeg);

    QTextBlockFormat newPage;
    newPage.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    // Works on the block behind the table, where buildTable left the cursor, and replaces its
    // whole block format. No additional paragraph is inserted for the break.
    cursor.setBlockFormat(newPage);
    cursor.insertText(QStringLiteral("After the page break"));
    buildRaggedTable(cursor);
    QTextCharFormat small;
    small.setFontPointSize(6);
    // Formats the paragraph behind the second table, which has no text. The size belongs to the
    // paragraph mark and not to a run, and the comparison checks it separately.
    cursor.setBlockCharFormat(small);
}

namespace {

// Walks both documents side by side and gathers the differences. It keeps references, so both
// documents must outlive it. The list of differences is not cleared between runs, so use a new
// object for each comparison; a second run would append to the first result.
class Comparer
{
public:
    Comparer(const RichDocument &expected, const RichDocument &actual)
        : FExpected(expected)
        , FActual(actual)
    {
    }

    // Checks the document-wide settings first and then the three texts. The first checks run while
    // the path is still empty, so their messages start with a bare colon, as in ": style count:
    // expected [3], got [2]".
    QStringList run()
    {
        const TPageSetup &a = FExpected.pageSetup();
        const TPageSetup &b = FActual.pageSetup();
        // The whole setup is compared, but the message shows just the page size. Two equal sizes
        // in a message therefore mean that another member differs, such as a margin.
        check(a == b, QStringLiteral("page setup"),
            QStringLiteral("%1x%2").arg(a.PageWidth).arg(a.PageHeight),
            QStringLiteral("%1x%2").arg(b.PageWidth).arg(b.PageHeight));
        check(FExpected.variables() == FActual.variables(), QStringLiteral("variables"),
            QStringList(FExpected.variables().keys()).join(u','),
            QStringList(FActual.variables().keys()).join(u','));
        check(FExpected.styles().size() == FActual.styles().size(), QStringLiteral("style count"),
            QString::number(FExpected.styles().size()), QString::number(FActual.styles().size()));
        // Pairs styles by index up to the shorter list, so a missing style is reported by the
        // count and, if it is not the last, also by the names that shift.
        for (int i = 0; i < qMin(FExpected.styles().size(), FActual.styles().size()); ++i) {
            const TParagraphStyle &x = FExpected.styles()[i];
            const TParagraphStyle &y = FActual.styles()[i];
            check(x.Name == y.Name, QStringLiteral("style name"), x.Name, y.Name);
            // Compares the exact property maps, so an attribute that is absent and one set to 0
            // count as different here, unlike in blockFormat. The message leaves both values empty
            // and just names the style.
            check(x.BlockFormat.properties() == y.BlockFormat.properties(),
                QStringLiteral("style block format ") + x.Name, {}, {});
            check(x.CharFormat.properties() == y.CharFormat.properties(),
                QStringLiteral("style char format ") + x.Name, {}, {});
            check(x.CellFormat.properties() == y.CellFormat.properties(),
                QStringLiteral("style cell format ") + x.Name, {}, {});
        }
        story(QStringLiteral("body"), FExpected.body(), FActual.body());
        story(QStringLiteral("header"), FExpected.header(), FActual.header());
        story(QStringLiteral("footer"), FExpected.footer(), FActual.footer());
        return FDifferences;
    }

private:
    void check(bool same, const QString &what, const QString &expected, const QString &actual)
    {
        if (!same)
            FDifferences << QStringLiteral("%1: %2: expected [%3], got [%4]")
                                .arg(FPath, what, expected, actual);
    }

    // Both arguments must have the same type and be convertible through QVariant to readable text.
    // That is why callers cast sizes and Qt enums to int. Colours arrive as unsigned numbers and
    // are printed in decimal: opaque red, 0xFFFF0000, appears as 4294901760.
    template <typename T> void same(const T &x, const T &y, const QString &what)
    {
        check(x == y, what, QVariant::fromValue(x).toString(), QVariant::fromValue(y).toString());
    }

    void story(const QString &name, QTextDocument *x, QTextDocument *y)
    {
        FPath = name;
        children(textChildren(x->rootFrame()->begin()), textChildren(y->rootFrame()->begin()));
    }

    // Compares paragraphs and tables pairwise by position, and calls itself again through table
    // for the contents of cells. The path grows on the way down, for example "body/3 cell 1,0/0
    // run "1"". One extra paragraph shifts the pairs after it, so read the count message first, as
    // it precedes the follow-on differences.
    void children(const std::vector<TextChild> &x, const std::vector<TextChild> &y)
    {
        same(int(x.size()), int(y.size()), QStringLiteral("number of paragraphs and tables"));
        const QString path = FPath;
        for (size_t i = 0; i < qMin(x.size(), y.size()); ++i) {
            FPath = path + QStringLiteral("/%1").arg(i);
            const QTextBlock *bx = std::get_if<QTextBlock>(&x[i]);
            const QTextBlock *by = std::get_if<QTextBlock>(&y[i]);
            if (bx && by) {
                block(*bx, *by);
            } else if (!bx && !by) {
                auto *tx = qobject_cast<QTextTable *>(std::get<QTextFrame *>(x[i]));
                auto *ty = qobject_cast<QTextTable *>(std::get<QTextFrame *>(y[i]));
                if (tx && ty)
                    table(tx, ty);
            } else {
                check(false, QStringLiteral("kind"), bx ? "paragraph" : "table",
                    by ? "paragraph" : "table");
            }
        }
        // Restores the path for the caller, which may go on reporting about the enclosing cell or
        // text.
        FPath = path;
    }

    // Reads paragraph attributes with 0 as the fallback, so a missing attribute equals one
    // explicitly set to 0. An "attribute" message gives the numeric value of the ParAttr member.
    void blockFormat(const QTextBlockFormat &x, const QTextBlockFormat &y)
    {
        static const ParAttr attrs[] = { ParAttr::IndentLeft, ParAttr::IndentRight,
            ParAttr::IndentFirst, ParAttr::SpaceBefore, ParAttr::SpaceAfter, ParAttr::LineHeight,
            ParAttr::SpaceBetween, ParAttr::NumberLevel, ParAttr::ShadingValue };
        for (ParAttr attr : attrs)
            same(getAttr(x, attr).value_or(0), getAttr(y, attr).value_or(0),
                QStringLiteral("attribute %1").arg(int(attr)));
        same(getAttr(x, ParAttr::Alignment).value_or(0), getAttr(y, ParAttr::Alignment).value_or(0),
            QStringLiteral("alignment"));
        same(x.tabPositions().size(), y.tabPositions().size(), QStringLiteral("tab count"));
        for (int i = 0; i < qMin(x.tabPositions().size(), y.tabPositions().size()); ++i) {
            // Pixels are converted back to twips, so messages show the units used when building,
            // such as 1134 for the first tab.
            same(pxToTwips(x.tabPositions()[i].position), pxToTwips(y.tabPositions()[i].position),
                QStringLiteral("tab position"));
            same(int(x.tabPositions()[i].type), int(y.tabPositions()[i].type),
                QStringLiteral("tab type"));
        }
        same(x.nonBreakableLines(), y.nonBreakableLines(), QStringLiteral("keep together"));
        same(x.boolProperty(Prop::KeepWithNext), y.boolProperty(Prop::KeepWithNext),
            QStringLiteral("keep with next"));
        same(int(x.pageBreakPolicy()), int(y.pageBreakPolicy()), QStringLiteral("page break"));
        same(styleName(x), styleName(y), QStringLiteral("style"));
        borders(x, y);
    }

    // Takes the common base class, so paragraphs and table cells share it. The loop relies on the
    // Side members having the values 0 to 3. Type, width and colour are compared just when both
    // sides have the border; otherwise the presence message stands alone.
    void borders(const QTextFormat &x, const QTextFormat &y)
    {
        for (int side = 0; side < 4; ++side) {
            const auto bx = border(x, static_cast<Side>(side));
            const auto by = border(y, static_cast<Side>(side));
            same(bool(bx), bool(by), QStringLiteral("border %1 present").arg(side));
            if (bx && by) {
                same(bx->Type, by->Type, QStringLiteral("border %1 type").arg(side));
                same(bx->Width, by->Width, QStringLiteral("border %1 width").arg(side));
                same(
                    bx->Color.rgb(), by->Color.rgb(), QStringLiteral("border %1 colour").arg(side));
            }
        }
        // An invalid colour becomes 0, which cannot be confused with black: rgb() gives an opaque
        // value, so black is 0xFF000000.
        same(shadingColor(x).isValid() ? shadingColor(x).rgb() : 0u,
            shadingColor(y).isValid() ? shadingColor(y).rgb() : 0u,
            QStringLiteral("shading colour"));
        same(shadingPercent(x), shadingPercent(y), QStringLiteral("shading percent"));
    }

    // Resolves the font a run really uses: the first family in its list, or the default of its own
    // document. A run that names the default font explicitly therefore equals one that leaves it
    // out.
    QString family(const RichDocument &doc, const QTextCharFormat &f) const
    {
        const QStringList families = f.fontFamilies().toStringList();
        return families.isEmpty() ? doc.defaultFont().family() : families.first();
    }

    qreal size(const RichDocument &doc, const QTextCharFormat &f) const
    {
        return f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize()
                                                         : doc.defaultFont().pointSizeF();
    }

    // Compares what the character format amounts to and not its raw properties, with font and size
    // resolved against the document each side belongs to. Weights are reduced to bold or not, so
    // DemiBold and Bold count as equal.
    void charFormat(const QTextCharFormat &x, const QTextCharFormat &y)
    {
        same(family(FExpected, x), family(FActual, y), QStringLiteral("font"));
        same(size(FExpected, x), size(FActual, y), QStringLiteral("size"));
        same(x.fontWeight() >= QFont::DemiBold, y.fontWeight() >= QFont::DemiBold,
            QStringLiteral("bold"));
        same(x.fontItalic(), y.fontItalic(), QStringLiteral("italic"));
        same(x.fontUnderline(), y.fontUnderline(), QStringLiteral("underline"));
        same(x.fontStrikeOut(), y.fontStrikeOut(), QStringLiteral("strike"));
        auto brush = [](const QTextCharFormat &f, int property) {
            // An unset brush becomes 0 and an opaque colour does not, so text explicitly coloured
            // black differs from text without a colour.
            return f.hasProperty(property) ? f.brushProperty(property).color().rgb() : 0u;
        };
        same(brush(x, QTextFormat::ForegroundBrush), brush(y, QTextFormat::ForegroundBrush),
            QStringLiteral("colour"));
        same(brush(x, QTextFormat::BackgroundBrush), brush(y, QTextFormat::BackgroundBrush),
            QStringLiteral("highlight"));
        same(int(x.verticalAlignment()), int(y.verticalAlignment()),
            QStringLiteral("vertical alignment"));
        same(int(fieldKind(x)), int(fieldKind(y)), QStringLiteral("field kind"));
        same(fieldName(x), fieldName(y), QStringLiteral("field name"));
    }

    // Compares the full text before the runs, so a text error is reported even if the runs are
    // split differently. A fragment is a stretch with one character format, so a stray property on
    // part of a run shows up as a different run count.
    void block(const QTextBlock &x, const QTextBlock &y)
    {
        same(x.text(), y.text(), QStringLiteral("text"));
        blockFormat(x.blockFormat(), y.blockFormat());
        same(size(FExpected, x.charFormat()), size(FActual, y.charFormat()),
            QStringLiteral("paragraph mark size"));
        std::vector<QTextFragment> fx, fy;
        for (auto it = x.begin(); !it.atEnd(); ++it)
            fx.push_back(it.fragment());
        for (auto it = y.begin(); !it.atEnd(); ++it)
            fy.push_back(it.fragment());
        same(int(fx.size()), int(fy.size()), QStringLiteral("run count of \"%1\"").arg(x.text()));
        for (size_t i = 0; i < qMin(fx.size(), fy.size()); ++i) {
            const QString path = FPath;
            FPath += QStringLiteral(" run \"%1\"").arg(fx[i].text());
            same(fx[i].text(), fy[i].text(), QStringLiteral("run text"));
            charFormat(fx[i].charFormat(), fy[i].charFormat());
            // One side being a picture is enough to enter, so a picture replaced by something else
            // is examined too. Picture names may differ between the documents; what has to match
            // is the stored, encoded bytes, so a picture compressed again counts as changed.
            if (fx[i].charFormat().isImageFormat() || fy[i].charFormat().isImageFormat()) {
                const QTextImageFormat ix = fx[i].charFormat().toImageFormat();
                const QTextImageFormat iy = fy[i].charFormat().toImageFormat();
                check(FExpected.imageData(ix.name()) == FActual.imageData(iy.name()),
                    QStringLiteral("picture bytes"), ix.name(), iy.name());
                same(pxToTwips(ix.width()), pxToTwips(iy.width()), QStringLiteral("picture width"));
                same(pxToTwips(ix.height()), pxToTwips(iy.height()),
                    QStringLiteral("picture height"));
            }
            FPath = path;
        }
    }

    // Compares the table's own settings first, then the grid up to the smaller number of rows and
    // columns, so a size difference does not hide differences in the shared part.
    void table(QTextTable *x, QTextTable *y)
    {
        const QTextTableFormat fx = x->format();
        const QTextTableFormat fy = y->format();
        same(x->rows(), y->rows(), QStringLiteral("rows"));
        same(x->columns(), y->columns(), QStringLiteral("columns"));
        same(fx.headerRowCount(), fy.headerRowCount(), QStringLiteral("heading rows"));
        same(
            pxToTwips(fx.leftMargin()), pxToTwips(fy.leftMargin()), QStringLiteral("table indent"));
        same(pxToTwips(fx.cellSpacing()), pxToTwips(fy.cellSpacing()),
            QStringLiteral("cell spacing"));
        const auto wx = fx.columnWidthConstraints();
        const auto wy = fy.columnWidthConstraints();
        for (int c = 0; c < qMin(x->columns(), y->columns()); ++c)
            same(pxToTwips(wx.value(c).rawValue()), pxToTwips(wy.value(c).rawValue()),
                QStringLiteral("column %1 width").arg(c));
        const QString path = FPath;
        for (int r = 0; r < qMin(x->rows(), y->rows()); ++r) {
            for (int c = 0; c < qMin(x->columns(), y->columns()); ++c) {
                FPath = path + QStringLiteral(" cell %1,%2").arg(r).arg(c);
                const QTextTableCell cx = x->cellAt(r, c);
                const QTextTableCell cy = y->cellAt(r, c);
                same(cx.row(), cy.row(), QStringLiteral("cell row"));
                same(cx.column(), cy.column(), QStringLiteral("cell column"));
                same(cx.rowSpan(), cy.rowSpan(), QStringLiteral("row span"));
                same(cx.columnSpan(), cy.columnSpan(), QStringLiteral("column span"));
                // cellAt returns the covering cell for a position inside a merged area: (4,1) in
                // the reference table yields the cell at (4,0). Origin and spans are compared at
                // every position, but format and contents just at the origin, or a merged cell
                // would be reported several times.
                if (cx.row() != r || cx.column() != c)
                    continue;
                cellFormat(cx.format().toTableCellFormat(), cy.format().toTableCellFormat());
                children(textChildren(cx.begin()), textChildren(cy.begin()));
            }
        }
        FPath = path;
    }

    // Covers the cell's own format together with the row properties stored in it, so a wrong row
    // height is reported for every affected cell of the row.
    void cellFormat(const QTextTableCellFormat &x, const QTextTableCellFormat &y)
    {
        borders(x, y);
        same(
            pxToTwips(x.leftPadding()), pxToTwips(y.leftPadding()), QStringLiteral("left padding"));
        same(pxToTwips(x.topPadding()), pxToTwips(y.topPadding()), QStringLiteral("top padding"));
        same(pxToTwips(x.rightPadding()), pxToTwips(y.rightPadding()),
            QStringLiteral("right padding"));
        same(pxToTwips(x.bottomPadding()), pxToTwips(y.bottomPadding()),
            QStringLiteral("bottom padding"));
        same(int(x.verticalAlignment()), int(y.verticalAlignment()),
            QStringLiteral("vertical alignment"));
        same(x.boolProperty(Prop::RowKeep), y.boolProperty(Prop::RowKeep),
            QStringLiteral("row keep"));
        same(x.boolProperty(Prop::RowKeepWithNext), y.boolProperty(Prop::RowKeepWithNext),
            QStringLiteral("row keep with next"));
        same(x.intProperty(Prop::RowHeight), y.intProperty(Prop::RowHeight),
            QStringLiteral("row height"));
        same(x.boolProperty(Prop::CellFiller), y.boolProperty(Prop::CellFiller),
            QStringLiteral("filler"));
        same(x.intProperty(Prop::CellBackgroundMode), y.intProperty(Prop::CellBackgroundMode),
            QStringLiteral("background mode"));
        check(FExpected.imageData(x.stringProperty(Prop::CellBackgroundImage))
                == FActual.imageData(y.stringProperty(Prop::CellBackgroundImage)),
            QStringLiteral("background picture"), x.stringProperty(Prop::CellBackgroundImage),
            y.stringProperty(Prop::CellBackgroundImage));
    }

    const RichDocument &FExpected;
    const RichDocument &FActual;
    // The place currently being compared, put in front of each message. story sets it; children,
    // table and block extend it and restore it before they return, and a new method that descends
    // further must do the same.
    QString FPath;
    QStringList FDifferences;
};

} // namespace

// Uses a fresh Comparer for every call, so no path or message is left over. The order of the
// arguments does not affect what is compared, but it decides which value is labelled expected and
// whose run texts appear in the path.
QStringList compareDocuments(const RichDocument &expected, const RichDocument &actual)
{
    return Comparer(expected, actual).run();
}

// Looks at direct children of the root frame and skips frames that are not tables. Nested tables
// belong to their outer table's frame and are not found, so the reference document yields the
// table with 6 rows.
QTextTable *firstTable(QTextDocument *document)
{
    for (QTextFrame *frame : document->rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            return table;
    }
    return nullptr;
}

} // namespace richtexttest
