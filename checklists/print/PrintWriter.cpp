// UpdateView's half of TPrintContext: writes the collected body into the document.

#include "checklists/print/PrintContext.h"
#include "checklists/print/PrintModel.h"
#include "platform/richtext/RichFormats.h"
#include "platform/richtext/RowTable.h"
#include "platform/richtext/RtfReader.h"

#include <QTextCursor>
#include <QTextTable>

namespace checklists {

using namespace platform::richtext;

namespace {

// An empty paragraph Qt keeps next to a table that is no text of its own.
void markStructural(QTextCursor &Cursor)
{
    // Starts from the paragraph's present format, so the mark is added and the other settings
    // stay; markSeparator instead replaces the whole format.
    QTextBlockFormat format = Cursor.blockFormat();
    format.setProperty(Prop::TableJoin, true);
    Cursor.setBlockFormat(format);
}

// The paragraph that keeps two tables apart: a line of one twip without spacing, so it takes
// no room that matters.
void markSeparator(QTextCursor &Cursor)
{
    QTextBlockFormat format;
    format.setProperty(Prop::ExplicitParagraph, true);
    setAttr(format, ParAttr::SpaceBefore, 0);
    setAttr(format, ParAttr::SpaceAfter, 0);
    // The minus sign makes this a fixed line height, so -1 is the one-twip line.
    setAttr(format, ParAttr::SpaceBetween, -1);
    Cursor.setBlockFormat(format);
}

// Shared by the row tables and the option table inside a cell. Qt's own defaults would draw a
// border and leave space between cells, so each is set to zero here; lines then come only from the
// cell formats.
QTextTableFormat plainTableFormat()
{
    QTextTableFormat format;
    format.setBorder(0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    format.setBorderCollapse(true);
    format.setCellPadding(0);
    format.setCellSpacing(0);
    format.setMargin(0);
    return format;
}

// Keeps the text in one paragraph, so the block format set by the caller covers all its lines; a
// plain line feed would make Qt start a new block. "\r\n" has to be replaced first, or it would
// count as two breaks: "A\r\nB\rC" becomes three lines with two separators.
void insertPlainText(QTextCursor &Cursor, const QString &Text)
{
    QString text = Text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    Cursor.insertText(text);
}

} // namespace

// Walks FBody in order with one cursor and decides before each item what becomes of the paragraph
// the cursor stands in: reuse it, mark it, or start a new one. The spacer flag carries that
// knowledge from a table to the item after it.
void TPrintContext::writeBody()
{
    QTextDocument *body = FPageEdit.body();
    QTextCursor cursor(body);
    // whether the cursor's empty paragraph is the spacer after a table
    bool spacer = false;
    for (const auto &item : FBody) {
        // A block's length includes its end mark, so 1 means an empty paragraph.
        const bool emptyBlock = cursor.block().length() == 1;
        if (item->Tab) {
            if (item->Tab->Rows.empty())
                continue;
            const Row &first = item->Tab->Rows.front();
            // True at the start of an empty body or right after a table without a spacer. A spacer
            // is left unmarked, since it is a wanted gap.
            if (emptyBlock && !spacer) {
                // A table that starts a page or repeats heading rows stays a table of its
                // own: joined to the table before, other readers would carry on that table
                // mid-page and repeat no heading.
                if (first.NewPage || first.Heading)
                    markSeparator(cursor);
                else
                    markStructural(cursor);
            }
            // The steps below count on the cursor coming back in the paragraph after the table.
            writeTable(cursor, *item->Tab);
            spacer = item->Tab->SpacerAfter;
            if (spacer) {
                QTextBlockFormat format;
                format.setProperty(Prop::ExplicitParagraph, true);
                cursor.setBlockFormat(format);
            }
            continue;
        }
        // An empty paragraph that is no spacer is reused, so no blank line appears before the
        // text. The default formats keep the previous paragraph's settings from carrying over.
        if (!emptyBlock || spacer)
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        spacer = false;
        // The stored text may span several paragraphs and moves the cursor on, while the page
        // break belongs to the first one. A second cursor sets it, so the writing position stays
        // at the end.
        const int start = cursor.position();
        RtfReader::insertStored(FPageEdit, cursor, item->Rtf);
        if (item->NewPage) {
            QTextCursor first(body);
            first.setPosition(start);
            QTextBlockFormat format = first.blockFormat();
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            first.setBlockFormat(format);
        }
    }
    // A last table without a spacer leaves an empty paragraph behind it. With nothing in FBody the
    // document's only paragraph stays unmarked.
    if (cursor.block().length() == 1 && !spacer && !FBody.empty())
        markStructural(cursor);
}

// Settles the box of each cell here (width, borders, shading, page break) and leaves its content
// to writeCell through a callback; buildRowTable receives both together.
void TPrintContext::writeTable(QTextCursor &Cursor, const Table &Table)
{
    std::vector<RowTableRow> rows;
    rows.reserve(Table.Rows.size());
    for (const Row &row : Table.Rows) {
        RowTableRow out;
        out.Heading = row.Heading;
        out.KeepWithNext = row.KeepWithNext;
        if (const TParagraphStyle *style
            = row.Style.isEmpty() ? nullptr : FPageEdit.style(row.Style))
            out.Keep = style->BlockFormat.nonBreakableLines();
        // Negative stands for a fixed height, 0 for none: a BoxMaxHeight of 600 is passed on as
        // -600.
        out.Height = row.BoxMaxHeight > 0 ? -row.BoxMaxHeight : 0;
        for (size_t i = 0; i < row.Cells.size(); ++i) {
            const Cell &cell = row.Cells[i];
            RowTableCell outCell;
            outCell.Width = cell.Width;
            const TParagraphStyle *style
                = cell.Style.isEmpty() ? nullptr : FPageEdit.style(cell.Style);
            // A copy of the style's format, so the settings below override it for this cell
            // without changing the style.
            QTextTableCellFormat format = style ? style->CellFormat : QTextTableCellFormat();
            if (cell.BorderFlags)
                setBorderFlags(format, *cell.BorderFlags, BorderLine { btSingle, 10, Qt::black });
            // The cell's own colour wins, then the style's shading, then the row's colour. A row
            // colour therefore shows only in cells whose style brings no shading.
            if (cell.BackColor)
                setShading(format, *cell.BackColor);
            else if (row.BackColor && !shadingColor(format).isValid())
                setShading(format, *row.BackColor);
            if (!cell.BackgroundPicture.isEmpty()) {
                format.setProperty(Prop::CellBackgroundImage, cell.BackgroundPicture);
                format.setProperty(Prop::CellBackgroundMode, 144);
            }
            if (cell.NewPage || (i == 0 && row.NewPage))
                format.setProperty(
                    QTextFormat::PageBreakPolicy, int(QTextFormat::PageBreak_AlwaysBefore));
            outCell.Format = format;
            // Row settings are folded into a copy, because writeCell sees only the cell. The row's
            // page break goes to the first cell alone, and its text colour only to cells without
            // one.
            Cell filled = cell;
            if (i == 0 && row.NewPage)
                filled.NewPage = true;
            if (!filled.TextColor && row.TextColor)
                filled.TextColor = row.TextColor;
            // The cell is captured by value, as the loop's locals are gone when the callback runs;
            // this context must still exist then.
            outCell.Fill = [this, filled](QTextCursor &cursor) { writeCell(cursor, filled); };
            out.Cells.push_back(std::move(outCell));
        }
        rows.push_back(std::move(out));
    }
    buildRowTable(Cursor, rows, plainTableFormat());
}

// Builds the paragraph format from the style first and the cell's own settings after it, so the
// cell wins. Both formats are set at the cursor before the content goes in, and some kinds derive
// further paragraphs from them.
void TPrintContext::writeCell(QTextCursor &Cursor, const Cell &Cell) const
{
    const TParagraphStyle *style = Cell.Style.isEmpty() ? nullptr : FPageEdit.style(Cell.Style);
    QTextBlockFormat block = style ? style->BlockFormat : QTextBlockFormat();
    // The name is stored even if the lookup found no such style.
    if (!Cell.Style.isEmpty())
        setStyleName(block, Cell.Style);
    if (Cell.Alignment)
        setAttr(block, ParAttr::Alignment, *Cell.Alignment);
    if (Cell.KeepWithNext)
        block.setProperty(Prop::KeepWithNext, true);
    if (Cell.Protected)
        block.setProperty(Prop::Protected, true);
    if (Cell.NewPage)
        block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (Cell.BoxMaxHeight > 0)
        setAttr(block, ParAttr::SpaceBetween, -Cell.BoxMaxHeight);
    QTextCharFormat text = style ? style->CharFormat : QTextCharFormat();
    if (Cell.TextColor)
        text.setForeground(*Cell.TextColor);
    // a cell's own format is the character format of its first paragraph mark: only the
    // text takes the style's character format
    Cursor.setBlockFormat(block);
    Cursor.setCharFormat(text);

    switch (Cell.Kind) {
    case Cell::Empty:
        break;
    case Cell::Text:
        insertPlainText(Cursor, Cell.Value);
        break;
    case Cell::Rtf:
        RtfReader::insertStored(FPageEdit, Cursor, Cell.Value);
        break;
    case Cell::CheckPicture:
    case Cell::Picture:
        RichDocument::insertImage(Cursor, Cell.PictureName, Cell.PictureWidth, Cell.PictureHeight);
        break;
    case Cell::Thumbnail: {
        RichDocument::insertImage(Cursor, Cell.PictureName, Cell.PictureWidth, Cell.PictureHeight);
        // The gap below the picture copies the cell's paragraph format, so the page break must be
        // cleared, or the gap would move to another page than its picture. Its height is fixed at
        // FCellSpace.
        QTextBlockFormat gap = block;
        gap.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
        setAttr(gap, ParAttr::SpaceBefore, 0);
        setAttr(gap, ParAttr::SpaceAfter, 0);
        setAttr(gap, ParAttr::SpaceBetween, -FCellSpace);
        Cursor.insertBlock(gap, text);
        break;
    }
    case Cell::Options: {
        // The nested table leaves the cell's first paragraph empty in front of it. The mark is
        // added to the format set above, which keeps a page break there.
        markStructural(Cursor);
        QTextTableFormat format = plainTableFormat();
        format.setLeftMargin(twipsToPx(ListHOffs));
        format.setColumnWidthConstraints({ QTextLength(QTextLength::PercentageLength, 100) });
        QTextTable *table = Cursor.insertTable(int(Cell.OptionLines.size()), 1, format);
        QTextBlockFormat option = block;
        // The cell's first paragraph already carries any page break; copied on, it would start a
        // new page at each option.
        option.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
        setAttr(option, ParAttr::IndentLeft, FOptionsIndentLeft);
        setAttr(option, ParAttr::IndentFirst, FOptionsIndentFirst);
        // the cell's spacing belongs to the cell, not to each of its option lines
        setAttr(option, ParAttr::SpaceBefore, 0);
        setAttr(option, ParAttr::SpaceAfter, 0);
        for (int r = 0; r < int(Cell.OptionLines.size()); ++r) {
            const TPrintOption &line = Cell.OptionLines[size_t(r)];
            QTextCursor cell = table->cellAt(r, 0).firstCursorPosition();
            cell.setBlockFormat(option);
            cell.setCharFormat(text);
            RichDocument::insertImage(cell, line.Picture, line.Size, line.Size);
            // The format is passed again so the words take the cell's text format, not the one of
            // the picture just inserted.
            cell.insertText(line.Text, text);
        }
        // the paragraph Qt keeps after the table takes no room
        Cursor = table->lastCursorPosition();
        // From the end of the last table cell, the next block is the paragraph behind the table,
        // where the caller's cursor is left.
        Cursor.movePosition(QTextCursor::NextBlock);
        QTextBlockFormat after = option;
        setAttr(after, ParAttr::SpaceBefore, 0);
        setAttr(after, ParAttr::SpaceAfter, 0);
        setAttr(after, ParAttr::SpaceBetween, -1);
        Cursor.setBlockFormat(after);
        break;
    }
    }
}

} // namespace checklists
