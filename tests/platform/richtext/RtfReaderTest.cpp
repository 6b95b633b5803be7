/*
 * Feeds RTF, mostly written out in the tests, to the reader and checks the document model that
 * results: tables, fields, styles, pictures, page settings and text. The helpers flatten a
 * document into a short string or a list of runs, so that one comparison covers structure and text
 * together. Several tests go on to write the model with RtfWriter and read it again, which shows
 * that what the reader stored is enough to reproduce the text. Others insert into a document that
 * already has content, where the cursor's surroundings must survive, or give damaged input and
 * expect an ERtfError.
 */
#include "ReferenceDocument.h"
#include "SampleDocument.h"
#include "tests/platform/pictures/MetafileSamples.h"

#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfToText.h"
#include "platform/richtext/RtfWriter.h"
#include "platform/richtext/TextWalk.h"

#include <gtest/gtest.h>

#include <QTextImageFormat>
#include <QTextTable>

using namespace platform::richtext;
using richtexttest::firstTable;

namespace {

// The paragraphs and tables of a story or cell as text, one line each, tables in
// brackets with their cells separated by '|' and rows by '/'.
QString outline(const std::vector<TextChild> &items)
{
    // Calls itself for the content of each table cell, so nested tables appear as brackets within
    // brackets. It expects every frame among the items to be a table.
    QStringList parts;
    for (const TextChild &item : items) {
        if (const QTextBlock *block = std::get_if<QTextBlock>(&item)) {
            parts << block->text();
            continue;
        }
        auto *table = qobject_cast<QTextTable *>(std::get<QTextFrame *>(item));
        QStringList rows;
        for (int r = 0; r < table->rows(); ++r) {
            QStringList cells;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                // cellAt() gives the same merged cell for each grid position it covers. Only the
                // position where the cell starts counts, so a merged cell is listed once, and a
                // row that is partly covered from above has fewer entries than the table has
                // columns.
                if (cell.row() == r && cell.column() == c)
                    cells << outline(textChildren(cell.begin()));
            }
            rows << cells.join(u'|');
        }
        parts << QStringLiteral("[") + rows.join(u'/') + QStringLiteral("]");
    }
    return parts.join(u';');
}

// Qt keeps a paragraph before and after a table in the root frame, which is why the expected
// strings of documents that open with a table start with ";".
QString outline(QTextDocument *document)
{
    return outline(textChildren(document->rootFrame()->begin()));
}

// One entry per run of equal character format; the tests below index into this list, so a run that
// is split or joined by mistake moves all later entries.
QList<QTextFragment> fragments(const QTextBlock &block)
{
    QList<QTextFragment> result;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        result << it.fragment();
    return result;
}

void read(RichDocument &document, const QByteArray &rtf)
{
    RtfReader::read(document, rtf);
}

} // namespace

TEST(RtfReader, NestedTablesAsWordWritesThem)
{
    // The outer row names its edges before its cells, while a nested row gets them afterwards in
    // \nesttableprops, so the reader has to hold nested cells until \nestrow. \nonesttables is
    // meant for readers without nested tables; if its \par were read, extra empty paragraphs would
    // turn up in the outline.
    RichDocument doc;
    read(doc, R"({\rtf1\ansi
\trowd\cellx3000\cellx6000
\pard\intbl\itap1 outer A\cell
\pard\intbl\itap2 inner 1\nestcell inner 2\nestcell
{\*\nesttableprops\trowd\cellx1000\cellx2000\nestrow}{\nonesttables\par}
\pard\intbl\itap2 inner 3\nestcell inner 4\nestcell
{\*\nesttableprops\trowd\cellx1500\cellx2000\nestrow}{\nonesttables\par}
\pard\intbl\itap1 \cell
\row
\pard after\par})");
    // The second outer cell reads ";[...];" because the nested table has an empty paragraph before
    // it and another, from the last \cell, after it.
    EXPECT_EQ(outline(doc.body()),
        QStringLiteral(";[outer A|;[inner 1|inner 2/inner 3|inner 4];];after"));
    QTextTable *outer = firstTable(doc.body());
    ASSERT_NE(outer, nullptr);
    const auto widths = outer->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 2);
    // The constraint is a column's width and not its edge: 6000 - 3000 = 3000 twips.
    EXPECT_EQ(pxToTwips(widths[1].rawValue()), 3000);
    // the rows of the nested table have different edges: 1000/1500/2000 make three columns
    QTextTable *inner = nullptr;
    for (QTextFrame *frame : outer->childFrames())
        inner = qobject_cast<QTextTable *>(frame);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->columns(), 3);
    // The first row ends its first cell at 1000 and covers one column; the second row ends its
    // first cell at 1500 and covers the columns up to 1000 and up to 1500, hence a span of two.
    EXPECT_EQ(inner->cellAt(0, 0).columnSpan(), 1);
    EXPECT_EQ(inner->cellAt(1, 0).columnSpan(), 2);
}

TEST(RtfReader, RaggedRowsAndMergedCells)
{
    RichDocument doc;
    read(doc, R"({\rtf1
\trowd\cellx2000\cellx4000\cellx6000\pard\intbl a\cell b\cell c\cell\row
\trowd\cellx2000\pard\intbl short\cell\row
\trowd\clmgf\cellx2000\clmrg\cellx4000\clvmgf\cellx6000\pard\intbl wide\cell\cell down\cell\row
\trowd\cellx2000\cellx4000\clvmrg\cellx6000\pard\intbl d\cell e\cell\cell\row
})");
    QTextTable *table = firstTable(doc.body());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 4);
    EXPECT_EQ(table->columns(), 3);
    // A Qt table is a full rectangle, so the positions after the row's only cell need cells too.
    // They are marked as fillers to tell them from empty cells that the text itself contains.
    EXPECT_TRUE(table->cellAt(1, 1).format().boolProperty(Prop::CellFiller));
    EXPECT_TRUE(table->cellAt(1, 2).format().boolProperty(Prop::CellFiller));
    // \clmgf starts a merge to the right and \clmrg continues it; \clvmgf and \clvmrg do the same
    // downwards. "wide" thus covers the first two columns, and "down" covers the last column of
    // the third and fourth rows.
    EXPECT_EQ(table->cellAt(2, 0).columnSpan(), 2);
    EXPECT_EQ(table->cellAt(2, 2).rowSpan(), 2);
    // The short row shows as "short||", one cell with text and two fillers. The last row lists
    // only "d|e", as its third position belongs to "down" above.
    EXPECT_EQ(outline(doc.body()), QStringLiteral(";[a|b|c/short||/wide|down/d|e];"));

    // written and read again, the short row stays short and the merges stay
    RichDocument copy;
    // The fillers must not be written as real cells, or the short row would come back with three
    // cells and the comparison would find a difference.
    read(copy, RtfWriter::write(doc));
    EXPECT_TRUE(richtexttest::compareDocuments(doc, copy).isEmpty());
}

// Where the cells of rows without vertical merges land: text@column+span per cell, rows
// separated by '/', "~" for the filler after a short row.
TEST(RtfReader, CellsLandOnTheGridColumnsOfTheirEdges)
{
    struct Case
    {
        const char *name;
        const char *rows;
        const char *grid;
    };
    // In the second case the edges 2000, 3000 and 6000 of both rows make three columns: x ends at
    // 3000 and spans two, y spans one, s ends at 2000 and spans one, and the filler takes the
    // remaining two. In the third case \clmrg has no cell to continue: both columns up to 2000
    // stay single empty cells, and the text "o" appears nowhere in the grid.
    const Case cases[] = {
        { "horizontal merge",
            R"(\trowd\clmgf\clvertalc\cellx2000\clmrg\cellx4000\cellx6000\pard\intbl wide\cell\cell c\cell\row
\trowd\cellx2000\cellx4000\cellx6000\pard\intbl a\cell b\cell c\cell\row)",
            "wide@0+2|c@2+1/a@0+1|b@1+1|c@2+1" },
        { "short row and edges of its own",
            R"(\trowd\cellx3000\cellx6000\pard\intbl x\cell y\cell\row
\trowd\cellx2000\pard\intbl s\cell\row)",
            "x@0+2|y@2+1/s@0+1|~@1+2" },
        { "merge continuation without a first cell",
            R"(\trowd\clmrg\cellx2000\cellx4000\pard\intbl o\cell p\cell\row
\trowd\cellx1000\cellx2000\cellx4000\pard\intbl e\cell f\cell g\cell\row)",
            "@0+1|@1+1|p@2+1/e@0+1|f@1+1|g@2+1" },
        { "more cells than edges",
            R"(\trowd\cellx2000\pard\intbl one\cell two\cell\row
\trowd\cellx2000\cellx2500\pard\intbl u\cell v\cell\row)",
            "one@0+1|two@1+1|@2+1/u@0+1|v@1+1|~@2+1" },
    };
    for (const Case &c : cases) {
        RichDocument doc;
        read(doc, QByteArray("{\\rtf1\n") + c.rows + "\n\\pard after\\par}");
        QTextTable *table = firstTable(doc.body());
        ASSERT_NE(table, nullptr) << c.name;
        QStringList rows;
        for (int r = 0; r < table->rows(); ++r) {
            QStringList cells;
            for (int col = 0; col < table->columns(); ++col) {
                const QTextTableCell cell = table->cellAt(r, col);
                // Positions covered by a cell that starts elsewhere are left out, so the span
                // printed with each cell is the only trace of them.
                if (cell.row() != r || cell.column() != col)
                    continue;
                EXPECT_EQ(cell.rowSpan(), 1) << c.name;
                const bool filler = cell.format().boolProperty(Prop::CellFiller);
                cells << (filler ? QStringLiteral("~") : outline(textChildren(cell.begin())))
                        + QStringLiteral("@%1+%2").arg(col).arg(cell.columnSpan());
            }
            rows << cells.join(u'|');
        }
        EXPECT_EQ(rows.join(u'/').toStdString(), std::string(c.grid)) << c.name;
        // The last entry of the outline is the paragraph behind the table; had the table not ended
        // at \pard, "after" would be missing there or stand in a cell.
        EXPECT_EQ(outline(doc.body()).section(u';', -1), QStringLiteral("after")) << c.name;
    }
    // the first cell of a merge keeps its own format
    RichDocument doc;
    // \clvertalc stands at the \clmgf cell only, so the merged cell must take its format from
    // there and not from the \clmrg cell it absorbs.
    read(doc, QByteArray("{\\rtf1\n") + cases[0].rows + "}");
    EXPECT_EQ(firstTable(doc.body())->cellAt(0, 0).format().toTableCellFormat().verticalAlignment(),
        QTextCharFormat::AlignMiddle);

    // cells of equal spans keep their own formats, and cells of equal formats their own spans
    RichDocument spans;
    // Qt stores a cell's column span inside its format, so a format reused for another cell could
    // bring a wrong span along, and one reused by span could bring a wrong alignment. The rows
    // repeat the same alignments with other spans to tell these apart.
    read(spans, R"({\rtf1
\trowd\clvertalc\cellx2000\clvertalb\cellx4000\cellx5000\pard\intbl m\cell b\cell t\cell\row
\trowd\clvertalc\cellx1000\clvertalb\cellx3000\cellx5000\pard\intbl m\cell b\cell t\cell\row
\trowd\clvertalc\cellx3000\clvertalb\cellx5000\pard\intbl m\cell b\cell\row
})");
    QTextTable *table = firstTable(spans.body());
    ASSERT_NE(table, nullptr);
    // The rows end their cells at 2000/4000/5000, 1000/3000/5000 and 3000/5000. Together that
    // makes five edges, 1000 to 5000, and so five columns; the first cell covers two, one and
    // three of them in turn.
    ASSERT_EQ(table->columns(), 5);
    struct Expected
    {
        int row, column, span;
        QTextCharFormat::VerticalAlignment align;
    };
    const Expected expected[] = { { 0, 0, 2, QTextCharFormat::AlignMiddle },
        { 0, 2, 2, QTextCharFormat::AlignBottom }, { 0, 4, 1, QTextCharFormat::AlignNormal },
        { 1, 0, 1, QTextCharFormat::AlignMiddle }, { 1, 1, 2, QTextCharFormat::AlignBottom },
        { 1, 3, 2, QTextCharFormat::AlignNormal }, { 2, 0, 3, QTextCharFormat::AlignMiddle },
        { 2, 3, 2, QTextCharFormat::AlignBottom } };
    for (const Expected &e : expected) {
        const QTextTableCell cell = table->cellAt(e.row, e.column);
        // cellAt() also answers for a position in the middle of a cell, so this makes sure that
        // the cell starts at the column given.
        EXPECT_EQ(cell.column(), e.column) << e.row << "/" << e.column;
        EXPECT_EQ(cell.columnSpan(), e.span) << e.row << "/" << e.column;
        EXPECT_EQ(cell.format().toTableCellFormat().verticalAlignment(), e.align)
            << e.row << "/" << e.column;
    }
}

TEST(RtfReader, RaggedTableCostsInProportionToItsCells)
{
    // 800 rows, each with its own three cell edges: one grid for all would be 800 x 2,400
    // cells; the table is built in parts instead, each with a small grid
    const int rows = 800;
    RichDocument doc;
    // The second argument chooses rows with edges of their own; with false, as further down, all
    // rows share their edges.
    read(doc, sampledoc::tableRtf(rows, true));
    int gridCells = 0, builtRows = 0, parts = 0;
    QStringList firstColumn;
    // The parts are separate tables next to each other in the root frame. Their rows are gathered
    // in document order, so an index into firstColumn is the row number in the RTF.
    for (QTextFrame *frame : doc.body()->rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        ASSERT_NE(table, nullptr);
        ++parts;
        gridCells += table->rows() * table->columns();
        builtRows += table->rows();
        for (int r = 0; r < table->rows(); ++r)
            firstColumn << table->cellAt(r, 0).firstCursorPosition().block().text();
    }
    EXPECT_EQ(builtRows, rows);
    EXPECT_GT(parts, 1);
    // The bound is 5 * 800 * 3 = 12,000 grid cells, where a single grid of 2,400 columns would
    // have 1,920,000.
    EXPECT_LE(gridCells, 5 * rows * 3) << "grid cells for " << rows * 3 << " cells";
    // Nine rows are sampled, 0 to 776. A row that was lost, doubled or moved between parts would
    // shift the numbers found after it.
    for (int r = 0; r < rows; r += 97)
        EXPECT_EQ(firstColumn.value(r), QStringLiteral("%1a").arg(r));

    // the parts lie flush and are written back as one table with every row's own edges
    const QByteArray written = RtfWriter::write(doc);
    EXPECT_TRUE(written.contains("\\cellx1500\\"));
    EXPECT_TRUE(written.contains("\\cellx5598\\") && written.contains("\\cellx9799\n"))
        << "edges of the last row";
    // One \row for each row read: joining the parts again neither drops nor repeats rows where
    // they meet.
    EXPECT_EQ(written.count("\\row"), rows);
    const qsizetype lastRow = written.lastIndexOf("\\row");
    // The text is cut before the last \row because a paragraph may well follow the end of the
    // table; between earlier rows it would split the table in two.
    EXPECT_FALSE(written.left(lastRow).contains("\\row\n\\pard")) << "no paragraph between rows";
    RichDocument copy;
    read(copy, written);
    EXPECT_TRUE(richtexttest::compareDocuments(doc, copy).isEmpty());

    // a regular table stays one table
    RichDocument regular;
    read(regular, sampledoc::tableRtf(rows, false));
    // Splitting depends on the edges and not on the number of rows: 800 rows with the same edges
    // stay in one frame.
    ASSERT_EQ(regular.body()->rootFrame()->childFrames().size(), 1);
    EXPECT_EQ(firstTable(regular.body())->columns(), 3);
}

// The parts of a ragged table each take the table settings of their own first row.
TEST(RtfReader, EachPartOfARaggedTableHasTheSettingsOfItsFirstRow)
{
    // Builds 40 rows whose edges all differ, so the table has to be split. Row 3, for instance,
    // has \trleft200 and the edges 1703 and 4206. Each first cell holds its row number, by which a
    // part later tells which row it begins with.
    QByteArray rtf = "{\\rtf1\n";
    for (int r = 0; r < 40; ++r) {
        // every other row indented by 200 twips and centred, its edges moved along
        const int left = r % 2 ? 200 : 0;
        rtf += "\\trowd" + QByteArray(r % 2 ? "\\trqc" : "") + "\\trleft" + QByteArray::number(left)
            + "\\cellx" + QByteArray::number(left + 1500 + r) + "\\cellx"
            + QByteArray::number(left + 4000 + 2 * r) + "\\pard\\intbl " + QByteArray::number(r)
            + "\\cell x\\cell\\row\n";
    }
    rtf += "}";
    RichDocument doc;
    read(doc, rtf);
    int parts = 0;
    for (QTextFrame *frame : doc.body()->rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        ASSERT_NE(table, nullptr);
        ++parts;
        bool ok = false;
        const int first = table->cellAt(0, 0).firstCursorPosition().block().text().toInt(&ok);
        // Without this check a cell whose text is no number would count as row 0 and be compared
        // with the settings of the wrong row.
        ASSERT_TRUE(ok);
        const QTextTableFormat format = table->format();
        // Odd rows are centred and indented by 200 twips, even ones are neither. A part that took
        // over the settings of the whole table's first row would fail as soon as it began with an
        // odd row.
        EXPECT_EQ(format.alignment(), first % 2 ? Qt::AlignHCenter : Qt::AlignLeft) << first;
        EXPECT_EQ(pxToTwips(format.leftMargin()), first % 2 ? 200 : 0) << first;
    }
    // With a single part the loop above would only have looked at row 0.
    EXPECT_GT(parts, 2);
}

TEST(RtfReader, MalformedTextFailsWithAClearError)
{
    struct Case
    {
        const char *name;
        QByteArray rtf;
    };
    // The cases cover the header, the nesting of groups, hex digits, binary lengths and the depth
    // of tables. \bin99999 claims more bytes than are left, and the 5000 braces are balanced, so
    // that only their depth can be the reason for the error.
    const Case cases[] = {
        { "empty", "" },
        { "not RTF", "Hello" },
        { "RTF word missing", "{\\ansi text}" },
        { "truncated group", "{\\rtf1 abc" },
        { "unclosed inner group", "{\\rtf1 {\\b abc}" },
        { "bad hex", "{\\rtf1 \\'g1}" },
        { "truncated hex", "{\\rtf1 \\'4" },
        { "truncated control word", "{\\rtf1 \\" },
        { "bad picture data", "{\\rtf1 {\\pict\\pngblip 89zz}}" },
        { "binary longer than the text", "{\\rtf1 \\bin99999 ab}" },
        { "negative binary length", "{\\rtf1 \\bin-5 ab}" },
        { "tables nested too deeply", "{\\rtf1 \\pard\\intbl\\itap100 x\\cell}" },
        { "groups nested too deeply",
            "{\\rtf1 " + QByteArray(5000, '{') + QByteArray(5000, '}') + "}" },
        // a second header or footer skips the group it stands in: in the outermost group
        // nothing is left to read the next bytes into
        { "second header in the outermost group", "{\\rtf\\header\\header}\xE6" },
        { "second footer in the outermost group", "{\\rtf1\\footer\\footer}x}" },
    };
    for (const Case &c : cases) {
        RichDocument doc;
        try {
            read(doc, c.rtf);
            // Reached only when read() returned normally. An exception of another type is not
            // caught here and fails the test through the framework.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ERtfError &e) {
            EXPECT_FALSE(e.Message().isEmpty()) << c.name;
        }
    }
}

TEST(RtfReader, UnknownWordsAndDestinationsAreSkipped)
{
    RichDocument doc;
    // Shows the difference between an unknown word and an ignorable destination: \foo, \baz and
    // \qux12 are dropped but the text after them stays, while a group opened with \* is skipped
    // with everything nested in it. \info is skipped as well although it has no \*. What is left
    // is a, d, e and f.
    read(doc,
        R"({\rtf1\foo a{\*\bar b {c}}{\baz d}\qux12 e{\*\generator x;}{\info{\author me}}\unknownword-5 f})");
    EXPECT_EQ(outline(doc.body()), QStringLiteral("adef"));
}

TEST(RtfReader, FieldsBecomeFieldRuns)
{
    RichDocument doc;
    // The bars keep the fields apart as runs. The instructions come in different shapes: bare,
    // with a quoted name and a switch, and spread over inner groups, where MERGEFIELD and its name
    // have to be put together first. NUMPAGES has no \fldrslt and still shows "1".
    read(doc,
        R"({\rtf1 {\field{\*\fldinst PAGE}{\fldrslt 4}}|{\field{\*\fldinst NUMPAGES }}|)"
        R"({\field{\*\fldinst DOCVARIABLE "LISTDATE" \* MERGEFORMAT}{\fldrslt{\b 24.12.2023}}}|)"
        R"({\field{\*\fldinst { MERGEFIELD }{OBJECTNAME}}{\fldrslt Musterobjekt}}|)"
        R"({\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt link}}})");
    const QList<QTextFragment> runs = fragments(doc.body()->begin());
    struct Expected
    {
        QString text;
        FieldKind kind;
        QString name;
    };
    const Expected expected[] = {
        { "4", FieldKind::PageNumber, {} },
        { "|", FieldKind::None, {} },
        { "1", FieldKind::PageCount, {} },
        { "|", FieldKind::None, {} },
        { "24.12.2023", FieldKind::Variable, "LISTDATE" },
        { "|", FieldKind::None, {} },
        { "Musterobjekt", FieldKind::TextObject, "OBJECTNAME" },
        { "|", FieldKind::None, {} },
        // a hyperlink, no field of the document
        { "link", FieldKind::None, {} },
    };
    // Must be fatal, since the loop and the checks after it index the runs without testing the
    // size.
    ASSERT_EQ(runs.size(), std::size(expected)) << outline(doc.body()).toStdString();
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(runs[i].text(), expected[i].text) << i;
        EXPECT_EQ(fieldKind(runs[i].charFormat()), expected[i].kind) << i;
        EXPECT_EQ(fieldName(runs[i].charFormat()), expected[i].name) << i;
    }
    // The bold comes from a group inside \fldrslt, so the run of a field takes the formatting of
    // its result.
    EXPECT_EQ(runs[4].charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(runs[8].charFormat().anchorHref(), QStringLiteral("http://x"));
}

TEST(RtfReader, UnicodeSkipsCountFallbackCharacters)
{
    RichDocument doc;
    read(doc, R"({\rtf1 \u8364?\'80{\uc2\u937\'3f\'3fZ}\u-10179?\u-8704?\uc0\u228 x})");
    EXPECT_EQ(doc.body()->toPlainText(), QStringLiteral("€€ΩZ😀äx"));
}

TEST(RtfReader, DocumentPropertiesHeaderFooterAndVariables)
{
    RichDocument doc;
    TPageSetup setup;
    // The document starts with a margin and a variable of its own, because reading treats them
    // differently: a setting not named in the text stays, while the variables are replaced as a
    // whole.
    setup.LeftMargin = 999;
    doc.setPageSetup(setup);
    doc.setVariable(QStringLiteral("OLD"), QStringLiteral("gone"));
    read(doc, R"({\rtf1{\*\docvar {PROJECTNAME}{Neubau \'dcberlingen}}{\*\docvar {EMPTY}{}}
\paperw16838\paperh11906\landscape\margr700\headery600
{\headerl left pages}{\header Kopf\par}{\footerf first page}{\footer Fu\'df\par}Body})");
    const TPageSetup &page = doc.pageSetup();
    EXPECT_EQ(page.PageWidth, 16838);
    EXPECT_EQ(page.PageHeight, 11906);
    EXPECT_TRUE(page.Landscape);
    EXPECT_EQ(page.RightMargin, 700);
    EXPECT_EQ(page.MarginHeader, 600);
    EXPECT_EQ(page.LeftMargin, 999) << "a margin the text does not name stays";
    // Only \header and \footer are taken; the texts of \headerl and \footerf show up neither here
    // nor in the body. The closing \par leaves no empty paragraph behind "Kopf".
    EXPECT_EQ(outline(doc.header()), QStringLiteral("Kopf"));
    EXPECT_EQ(outline(doc.footer()), QStringLiteral("Fuß"));
    EXPECT_EQ(outline(doc.body()), QStringLiteral("Body"));
    EXPECT_EQ(doc.variables().size(), 2);
    EXPECT_EQ(doc.variable(QStringLiteral("PROJECTNAME")), QStringLiteral("Neubau Überlingen"));
    // A variable with an empty value still exists, which asking for its text alone could not show.
    EXPECT_TRUE(doc.hasVariable(QStringLiteral("EMPTY")));
    EXPECT_FALSE(doc.hasVariable(QStringLiteral("OLD")));
}

TEST(RtfReader, StyleSheetAsWordWritesIt)
{
    RichDocument doc;
    read(doc, R"({\rtf1{\fonttbl{\f0\fswiss Arial;}{\f1\froman Times New Roman{\*\falt Times};}}
{\stylesheet{\ql \li0\ri0\widctlpar\f0\fs24\lang1031 \snext0 Normal;}
{\s1\qc\sb240\keepn\b\f1\fs28 \sbasedon0 \snext0 heading 1;}{\*\cs10 \additive Default Paragraph Font;}}
\pard\plain\s1\qc\sb240\keepn\b\f1\fs28 Title\par\pard\plain\f0\fs24 Text\par})");
    // Two of the three entries count: the \cs10 entry is a character style and does not become a
    // paragraph style.
    ASSERT_EQ(doc.styles().size(), 2);
    EXPECT_EQ(doc.styles()[0].Name, QStringLiteral("Normal"));
    const TParagraphStyle *heading = doc.style(QStringLiteral("heading 1"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(getAttr(heading->BlockFormat, ParAttr::Alignment), 1);
    EXPECT_EQ(getAttr(heading->BlockFormat, ParAttr::SpaceBefore), 240);
    EXPECT_TRUE(heading->BlockFormat.boolProperty(Prop::KeepWithNext));
    EXPECT_EQ(heading->CharFormat.fontWeight(), QFont::Bold);
    // \fs counts half points, so \fs28 is 14 pt.
    EXPECT_EQ(heading->CharFormat.fontPointSize(), 14);
    // The name ends before the nested \falt group, and neither the alternative name nor the
    // semicolon becomes part of it.
    EXPECT_EQ(heading->CharFormat.fontFamilies().toStringList(), QStringList { "Times New Roman" });
    const QTextBlock title = doc.body()->begin();
    EXPECT_EQ(styleName(title.blockFormat()), QStringLiteral("heading 1"));
    // A paragraph without \s has no style name, even though the sheet has a style "Normal" with
    // number 0.
    EXPECT_EQ(styleName(title.next().blockFormat()), QString());
    EXPECT_EQ(fragments(title.next()).first().charFormat().fontPointSize(), 12);
}

TEST(RtfReader, CharacterDefaultsFollowTheText)
{
    // without \fs the size is 12 pt, without \f the font is the \deff font
    RichDocument doc;
    read(doc,
        R"({\rtf1\deff1{\fonttbl{\f0 Arial;}{\f1 Courier New;}}{\colortbl;\red255\green0\blue0;}plain {\f0\fs20\cf1 arial}{\cf0 auto}})");
    const QList<QTextFragment> runs = fragments(doc.body()->begin());
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].charFormat().fontFamilies().toStringList(), QStringList { "Courier New" });
    EXPECT_EQ(runs[0].charFormat().fontPointSize(), 12);
    EXPECT_EQ(runs[1].charFormat().fontFamilies().toStringList(), QStringList { "Arial" });
    EXPECT_EQ(runs[1].charFormat().fontPointSize(), 10);
    // \cf1 is the entry after the first semicolon of the colour table; the empty entry before it,
    // number 0, stands for the automatic colour.
    EXPECT_EQ(runs[1].charFormat().foreground().color(), QColor(Qt::red));
    // The automatic colour is stored as no colour at all, not as black.
    EXPECT_FALSE(runs[2].charFormat().hasProperty(QTextFormat::ForegroundBrush));
}

TEST(RtfReader, PicturesPngJpegAndOthers)
{
    const QByteArray png = richtexttest::pngBytes(30, 10);
    const QByteArray jpeg = richtexttest::jpegBytes(8, 8);
    // The first picture comes twice, as Word writes it: the copy in \shppict is read and the one
    // in \nonshppict is skipped, or two objects would follow "a". The JPEG is given as raw bytes
    // after \bin, where braces and backslashes are data and only the length tells where the
    // picture ends. The last two pictures cannot be used and leave no trace in the text.
    const QByteArray rtf
        = "{\\rtf1 "
          "a{\\*\\shppict{\\pict\\pngblip\\picw30\\pich10\\picwgoal900\\pichgoal300\\picscalex50 "
        + png.toHex() + "}}{\\nonshppict{\\pict\\wmetafile8 0102}}b{\\pict\\jpegblip\\bin"
        + QByteArray::number(jpeg.size()) + " " + jpeg
        + "}c{\\pict\\wmetafile8 0102}d{\\pict\\pngblip 00ff}e}";
    RichDocument doc;
    read(doc, rtf);
    EXPECT_EQ(doc.body()->toPlainText(), QStringLiteral("a\uFFFCb\uFFFCcde"));
    const QList<QTextFragment> runs = fragments(doc.body()->begin());
    ASSERT_GE(runs.size(), 4);
    const QTextImageFormat first = runs[1].charFormat().toImageFormat();
    // The bytes are kept as they came and not encoded anew.
    EXPECT_EQ(doc.imageData(first.name()), png);
    // The goal width of 900 twips is scaled by 50 percent to 450; the height has no scale and
    // stays 300.
    EXPECT_EQ(pxToTwips(first.width()), 450);
    EXPECT_EQ(pxToTwips(first.height()), 300);
    const QTextImageFormat second = runs[3].charFormat().toImageFormat();
    EXPECT_EQ(doc.imageData(second.name()), jpeg);
    // A pixel counts as 15 twips, 1440 / 96, so 8 pixels give 120 twips.
    EXPECT_EQ(pxToTwips(second.width()), 8 * 15)
        << "without a goal size the picture's pixels count";
}

TEST(RtfReader, MetafilesAreDrawnAtTheirShownSize)
{
    const QByteArray emf = metafilesamples::redRectangleEmf();
    const QByteArray wmf = metafilesamples::redRectangleWmf(false);
    // Four metafiles: an EMF with a goal size, a WMF with only \picw and \pich, an EMF cut short
    // by 20 bytes and a WMF without any size. The first two become pictures, the others are left
    // out without an error.
    const QByteArray rtf
        = "{\\rtf1 a{\\pict\\emfblip\\picw5292\\pich2646\\picwgoal1440\\pichgoal720 " + emf.toHex()
        + "}b{\\pict\\wmetafile8\\picw5292\\pich2646 " + wmf.toHex()
        + "}c{\\pict\\emfblip\\picwgoal1440\\pichgoal720 " + emf.left(emf.size() - 20).toHex()
        + "}d{\\pict\\wmetafile8 " + wmf.toHex() + "}e}";
    RichDocument doc;
    read(doc, rtf);
    EXPECT_EQ(doc.body()->toPlainText(), QStringLiteral("a\uFFFCb\uFFFCcde"))
        << "a damaged metafile and one without a size are left out";
    const QList<QTextFragment> runs = fragments(doc.body()->begin());
    ASSERT_GE(runs.size(), 4);
    // The WMF has no goal size, so its own counts, given in hundredths of a millimetre: 5292 *
    // 1440 / 2540 is about 3000 twips, and 2646 gives 1500.
    const struct
    {
        const char *name;
        QTextImageFormat format;
        int width, height; // twips
    } cases[] = {
        { "EMF with a goal size", runs[1].charFormat().toImageFormat(), 1440, 720 },
        { "WMF at its own size", runs[3].charFormat().toImageFormat(), 3000, 1500 },
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(c.format.isValid()) << c.name;
        EXPECT_EQ(pxToTwips(c.format.width()), c.width) << c.name;
        EXPECT_EQ(pxToTwips(c.format.height()), c.height) << c.name;
        const QImage image = doc.image(c.format.name());
        ASSERT_FALSE(image.isNull()) << c.name;
        // The image has two pixels for each pixel shown: 1440 twips are 96 pixels at 15 twips
        // each, and the image is 192 wide.
        EXPECT_EQ(image.size(), QSize(c.width * 2 / 15, c.height * 2 / 15)) << c.name;
        const QRgb middle = image.pixel(image.width() / 2, image.height() / 2);
        EXPECT_EQ(qRed(middle), 255) << c.name;
        EXPECT_EQ(qGreen(middle) + qBlue(middle), 0) << c.name;
        // Outside the rectangle the image stays transparent, so the drawing did not get a painted
        // background.
        EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0) << c.name;
    }

    // written back as pictures: read again, both keep their size
    RichDocument copy;
    read(copy, RtfWriter::write(doc));
    EXPECT_EQ(copy.body()->toPlainText(), doc.body()->toPlainText());
    const QList<QTextFragment> again = fragments(copy.body()->begin());
    ASSERT_GE(again.size(), 4);
    EXPECT_EQ(pxToTwips(again[3].charFormat().toImageFormat().width()), 3000);
    // The 192 x 96 pixels match those drawn at the first reading, so the doubled resolution
    // survives as well as the shown size.
    EXPECT_EQ(copy.image(again[1].charFormat().toImageFormat().name()).size(), QSize(192, 96));
}

TEST(RtfReader, PageBreaks)
{
    RichDocument doc;
    // \page ends the paragraph and marks the next one: "two" gets a break, and the \page after it
    // marks the empty paragraph that the following \par closes. \pagebb marks its own paragraph,
    // and \pard clears it again for "four".
    read(doc, R"({\rtf1 one\page two\par\page\par\pard\pagebb three\par\pard four})");
    EXPECT_EQ(outline(doc.body()), QStringLiteral("one;two;;three;four"));
    QList<bool> breaks;
    for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next())
        breaks << bool(b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    EXPECT_EQ(breaks, (QList<bool> { false, true, true, true, false }));
}

TEST(RtfReader, InsertContinuesTheCursorsParagraph)
{
    RichDocument doc;
    QTextCursor cursor(doc.body());
    cursor.insertText(QStringLiteral("abcd"));
    // The cursor stands between "ab" and "cd", so both ends of the inserted text meet existing
    // text.
    cursor.setPosition(2);
    RtfReader::insert(doc, cursor,
        R"({\rtf1{\stylesheet{\s1\qc Mine;}}{\*\docvar {X}{Y}}\paperw100 X\par\pard\s1 Y})");
    // The first inserted paragraph continues "ab", and the last one takes in the rest, "cd".
    EXPECT_EQ(outline(doc.body()), QStringLiteral("abX;Ycd"));
    // Variables and page settings of inserted text are dropped, as they would change the whole
    // document; its styles are added, since the inserted paragraphs refer to them by name.
    EXPECT_FALSE(doc.hasVariable(QStringLiteral("X")));
    EXPECT_EQ(doc.pageSetup().PageWidth, TPageSetup().PageWidth);
    EXPECT_NE(doc.style(QStringLiteral("Mine")), nullptr);

    // into an empty table cell: no paragraph mark is added after the text
    RichDocument cellDoc;
    QTextCursor at(cellDoc.body());
    QTextTable *table = at.insertTable(1, 1);
    QTextTableCellFormat cellFormat;
    setShading(cellFormat, QColor(Qt::yellow));
    table->cellAt(0, 0).setFormat(cellFormat);
    QTextCursor inCell = table->cellAt(0, 0).firstCursorPosition();
    // A closing \par would normally start another paragraph; in the cell this would leave an empty
    // line under "Head".
    RtfReader::insert(cellDoc, inCell, R"({\rtf1 {\b Head}\par})");
    EXPECT_EQ(outline(cellDoc.body()), QStringLiteral(";[Head];"));
    EXPECT_EQ(shadingColor(table->cellAt(0, 0).format()), QColor(Qt::yellow))
        << "the cell keeps its format";
}

// A table pasted into a document that is laid out as it changes (as in an editor) gets its
// grid, and undo and redo take it out and back.
TEST(RtfReader, ATableInsertedIntoALaidOutDocumentKeepsItsGridThroughUndo)
{
    RichDocument doc;
    QTextDocument *body = doc.body();
    body->setUndoRedoEnabled(true);
    // Asking for the layout creates it, and from here on every change is laid out as it happens,
    // also while the table is still being built.
    body->documentLayout();
    QTextCursor cursor(body);
    cursor.insertText(QStringLiteral("before"));
    RtfReader::insert(doc, cursor, R"({\rtf1
\trowd\clmgf\cellx2000\clmrg\cellx4000\cellx6000\pard\intbl wide\cell\cell c\cell\row
\trowd\cellx1000\cellx6000\pard\intbl a\cell b\cell\row
})");
    const QString inserted = QStringLiteral("before;[wide|c/a|b];");
    ASSERT_EQ(outline(body), inserted);
    QTextTable *table = firstTable(body);
    ASSERT_NE(table, nullptr);
    // The edges 2000/4000/6000 and 1000/6000 together give four columns. "wide" ends at 4000 and
    // covers the first three, "b" runs from 1000 to 6000 and covers the last three.
    EXPECT_EQ(table->columns(), 4);
    EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 3);
    EXPECT_EQ(table->cellAt(1, 1).columnSpan(), 3);
    // The number of undo steps is left open. The loop stops at "before", because that text was
    // typed with undo enabled and would be taken back next.
    while (body->isUndoAvailable() && outline(body) != QStringLiteral("before"))
        body->undo();
    EXPECT_EQ(outline(body), QStringLiteral("before"));
    while (body->isRedoAvailable())
        body->redo();
    EXPECT_EQ(outline(body), inserted);
    // The table is looked up again, because undo took the one found earlier out of the document.
    table = firstTable(body);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 3);
}

TEST(RtfReader, FailedInsertRegistersNoPictures)
{
    RichDocument doc;
    const QString kept = doc.addImage(richtexttest::pngBytes(4, 4));
    QTextCursor cursor(doc.body());
    cursor.insertText(QStringLiteral("text"));
    const QByteArray png = richtexttest::pngBytes(5, 5).toHex();
    // Both pictures are complete and come before the unclosed group, so they have been read by the
    // time the error is found; a failed insert has to take them back along with the text.
    const QByteArray damaged
        = "{\\rtf1 a{\\pict\\pngblip " + png + "}b{\\pict\\pngblip " + png + "} {\\b unclosed";
    EXPECT_THROW(RtfReader::insert(doc, cursor, damaged), ERtfError);
    EXPECT_EQ(doc.imageNames(), QStringList { kept });
    EXPECT_EQ(doc.body()->toPlainText(), QStringLiteral("text"));
    // the names the damaged text used resolve to nothing
    for (int i = 1; i <= 3; ++i) {
        const QString name = QStringLiteral("richimage%1").arg(i);
        if (name != kept) {
            EXPECT_TRUE(doc.image(name).isNull()) << name.toStdString();
        }
    }
    EXPECT_FALSE(doc.image(kept).isNull());
}

TEST(RtfReader, TextTheModelCannotHoldIsMadeSafe)
{
    // line ends and object characters given as \u must not split paragraphs or fake objects
    RichDocument doc;
    read(doc, R"({\rtf1 a\u10?b\u8233?c\u-4?d})");
    EXPECT_EQ(doc.body()->blockCount(), 1);
    EXPECT_EQ(doc.body()->begin().text(), QStringLiteral("a\u2028b\u2028c\uFFFDd"));
}

TEST(RtfReader, TextSurvivesReadingAndWriting)
{
    // what a text shows stays the same through the model, also around tables that open a
    // story or a cell (where Qt keeps a paragraph of its own)
    const char *const texts[] = {
        R"({\rtf1\trowd\cellx1000\pard\intbl a\cell\row})",
        R"({\rtf1\par\trowd\cellx1000\pard\intbl a\cell\row\pard b\par})",
        R"({\rtf1 x\par\trowd\cellx1000\pard\intbl a\cell\row\trowd\cellx500\pard\intbl b\cell\row})",
        R"({\rtf1\trowd\cellx3000\pard\intbl\itap2 n\nestcell{\*\nesttableprops\trowd\cellx1000\nestrow}{\nonesttables\par}\pard\intbl\itap1\cell\row})",
        R"({\rtf1\trowd\cellx3000\pard\intbl\par\pard\intbl\itap2 n\nestcell{\*\nesttableprops\trowd\cellx1000\nestrow}{\nonesttables\par}\pard\intbl\itap1 t\cell\row})",
        R"({\rtf1 a\tab b\line c\par\par d})",
    };
    for (const char *text : texts) {
        RichDocument doc;
        read(doc, text);
        const QByteArray written = RtfWriter::write(doc);
        // Both sides go through the same conversion to plain text, so the RTF may be written
        // differently as long as the text it shows, with its paragraphs, is the same. An extra
        // empty paragraph from the model around a table would show up here.
        EXPECT_EQ(RtfToText(written), RtfToText(QByteArrayView(text))) << text << "\n"
                                                                       << written.toStdString();
    }
}
