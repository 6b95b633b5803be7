/*
 * Sets, reads and clears border edges and shading on the paragraphs or table cells a text cursor
 * points at. A write turns the target into rectangles of cells or a run of paragraphs and picks,
 * for each edge, the outer attributes, the inner ones or none; one shared routine then changes
 * that edge in a copy of the format, which is put back whole. Reading takes the outer edges of a
 * range from its first and last cell. No state is kept between calls.
 */
#include "platform/richtext/BlockBorders.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <QTextTableCell>

#include <vector>

namespace platform::richtext {

namespace {

// The source arrays below are filled left, top, right, bottom and indexed with int(Side), so their
// order has to match the Side values.
const Side AllSides[] = { Side::Left, Side::Top, Side::Right, Side::Bottom };
// Where one edge of a cell or paragraph takes its values from: an outer edge, an inner
// line, or nowhere (the edge is left alone).
struct EdgeSource
{
    const BorderAttributes *attributes = nullptr;
    Side side = Side::Left; // entry of the attribute arrays
    int onBit = 0; // bit of attributes->Flags that switches the edge on
};

// Changes one edge in the caller's copy of a format. The side written and the side read can
// differ: a cell's right edge may take the Left entry of an inner line.
void applyEdge(QTextFormat &format, Side side, const EdgeSource &source, int mode)
{
    if (!source.attributes)
        return;
    const BorderAttributes &a = *source.attributes;
    const int i = int(source.side);
    const std::optional<BorderLine> existing = border(format, side);
    // The switch comes first, so an edge whose bit is off is cleared whatever type, width or
    // colour comes with it.
    if ((mode & bamFlags) && a.Flags && !(*a.Flags & source.onBit)) {
        clearBorder(format, side);
        return;
    }
    // without switching edges on, only edges that are on change
    if (!(mode & bamFlags) && !existing)
        return;
    // With bamFlags but no Flags value the on/off state stays, so a type or width cannot switch an
    // edge on.
    if ((mode & bamFlags) && !a.Flags && !existing)
        return;
    // Starting from the existing line keeps what mode or the attributes leave out: with bamWidths
    // alone, type and colour stay as they were.
    BorderLine line = existing.value_or(BorderLine());
    if ((mode & bamTypes) && a.Type[i]) {
        if (*a.Type[i] < 0 || *a.Type[i] == btNone) {
            clearBorder(format, side);
            return;
        }
        line.Type = *a.Type[i];
    }
    if ((mode & bamWidths) && a.Width[i])
        line.Width = qMax(0, *a.Width[i]);
    if ((mode & bamColors) && a.Color[i] && a.Color[i]->isValid())
        line.Color = *a.Color[i];
    setBorder(format, side, line);
}

// A new colour without a percentage keeps the format's present one, and a percentage alone changes
// nothing where no colour is set. With bamBackground, a missing or invalid colour removes the
// shading even if a percentage is given.
void applyShading(QTextFormat &format, const BorderAttributes &outer, int mode)
{
    if (mode & bamBackground) {
        if (outer.Background && outer.Background->isValid())
            setShading(format, *outer.Background,
                (mode & bamShading) && outer.ShadingValue ? *outer.ShadingValue
                                                          : shadingPercent(format));
        else
            clearShading(format);
    } else if ((mode & bamShading) && outer.ShadingValue && shadingColor(format).isValid()) {
        setShading(format, shadingColor(format), *outer.ShadingValue);
    }
}

// A rectangle of grid cells that gets the outer edges around it.
struct CellRange
{
    int firstRow, lastRow, firstColumn, lastColumn;
};

void applyToRange(QTextTable *table, const CellRange &range, const BorderAttributes &inner,
    const BorderAttributes &outer, int mode)
{
    // An inner line is written on both cells that share it, as the right edge of one and the left
    // edge of the next, from this same entry.
    const EdgeSource vertical { &inner, Side::Left, ifVertical };
    const EdgeSource horizontal { &inner, Side::Top, ifHorizontal };
    for (int r = range.firstRow; r <= range.lastRow; ++r) {
        for (int c = range.firstColumn; c <= range.lastColumn; ++c) {
            QTextTableCell cell = table->cellAt(r, c);
            // A spanning cell is returned for each grid position it covers; only its top left one
            // counts, or later positions would overwrite its edges. A cell that begins outside the
            // range is left alone.
            if (!cell.isValid() || cell.row() != r || cell.column() != c)
                continue; // covered by a spanning cell
            // Far edges are judged by where the span ends: in columns 0 to 2, a cell at column 1
            // spanning two ends at 1 + 2 - 1 = 2 and gets the outer right edge.
            const int lastRow = r + cell.rowSpan() - 1;
            const int lastColumn = c + cell.columnSpan() - 1;
            QTextTableCellFormat format = cell.format().toTableCellFormat();
            const EdgeSource sources[4] = {
                c == range.firstColumn ? EdgeSource { &outer, Side::Left, bfLeft } : vertical,
                r == range.firstRow ? EdgeSource { &outer, Side::Top, bfTop } : horizontal,
                lastColumn >= range.lastColumn ? EdgeSource { &outer, Side::Right, bfRight }
                                               : vertical,
                lastRow >= range.lastRow ? EdgeSource { &outer, Side::Bottom, bfBottom }
                                         : horizontal,
            };
            for (Side s : AllSides)
                applyEdge(format, s, sources[int(s)], mode);
            applyShading(format, outer, mode);
            cell.setFormat(format);
        }
    }
}

// The cells of a target in the cursor's current table, as ranges.
std::vector<CellRange> cellRanges(const QTextCursor &cursor, QTextTable *table, BorderTarget target)
{
    const QTextTableCell cell = table->cellAt(cursor);
    const int rows = table->rows();
    const int columns = table->columns();
    const int row = cell.isValid() ? cell.row() : 0;
    const int column = cell.isValid() ? cell.column() : 0;
    std::vector<CellRange> ranges;
    switch (target) {
    case BorderTarget::Selection: {
        // Start and end follow the text, not the grid: from row 0, column 2 to row 1, column 0 the
        // end cell lies further left. Smallest start and largest end give rows 0 to 1, columns 0
        // to 2. Both cells must be valid, which setBorderProperties checks beforehand.
        const QTextTableCell first = table->cellAt(cursor.selectionStart());
        const QTextTableCell last = table->cellAt(cursor.selectionEnd());
        ranges.push_back({ qMin(first.row(), last.row()),
            qMax(first.row() + first.rowSpan(), last.row() + last.rowSpan()) - 1,
            qMin(first.column(), last.column()),
            qMax(first.column() + first.columnSpan(), last.column() + last.columnSpan()) - 1 });
        break;
    }
    case BorderTarget::Paragraph:
        break;
    case BorderTarget::Cell:
        ranges.push_back({ row, row + cell.rowSpan() - 1, column, column + cell.columnSpan() - 1 });
        break;
    case BorderTarget::Column:
        ranges.push_back({ 0, rows - 1, column, column });
        break;
    case BorderTarget::Row:
        ranges.push_back({ row, row, 0, columns - 1 });
        break;
    case BorderTarget::Table:
        ranges.push_back({ 0, rows - 1, 0, columns - 1 });
        break;
    case BorderTarget::RowFirst:
        ranges.push_back({ 0, 0, 0, columns - 1 });
        break;
    case BorderTarget::RowLast:
        ranges.push_back({ rows - 1, rows - 1, 0, columns - 1 });
        break;
    case BorderTarget::RowOdd:
    case BorderTarget::RowEven:
        // Each row is a range of its own, so no inner horizontal line is used. With five rows
        // RowOdd takes indexes 0, 2 and 4, RowEven 1 and 3.
        for (int r = target == BorderTarget::RowOdd ? 0 : 1; r < rows; r += 2)
            ranges.push_back({ r, r, 0, columns - 1 });
        break;
    }
    return ranges;
}

// True when the selection starts and ends in cells of the table.
bool selectionInCells(const QTextCursor &cursor, QTextTable *table)
{
    return cursor.hasSelection() && table->cellAt(cursor.selectionStart()).isValid()
        && table->cellAt(cursor.selectionEnd()).isValid();
}

// The paragraphs of the selection, or the current one.
std::vector<QTextBlock> targetBlocks(const QTextCursor &cursor)
{
    QTextDocument *document = cursor.document();
    // Without a selection both ends are the cursor position, which gives one paragraph. A
    // selection ending at the very start of a paragraph still includes it.
    QTextBlock block = document->findBlock(cursor.selectionStart());
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    std::vector<QTextBlock> blocks;
    for (; block.isValid(); block = block.next()) {
        blocks.push_back(block);
        if (block == last)
            break;
    }
    return blocks;
}

void applyToParagraphs(
    QTextCursor &cursor, const BorderAttributes &inner, const BorderAttributes &outer, int mode)
{
    const std::vector<QTextBlock> blocks = targetBlocks(cursor);
    const EdgeSource between { &inner, Side::Top, ifHorizontal };
    const EdgeSource none;
    for (size_t n = 0; n < blocks.size(); ++n) {
        QTextBlockFormat format = blocks[n].blockFormat();
        // a line between two paragraphs is drawn once, as the upper one's bottom edge
        const EdgeSource sources[4] = {
            { &outer, Side::Left, bfLeft },
            n == 0 ? EdgeSource { &outer, Side::Top, bfTop } : none,
            { &outer, Side::Right, bfRight },
            n + 1 == blocks.size() ? EdgeSource { &outer, Side::Bottom, bfBottom } : between,
        };
        // An old top edge here would double the line above it. Of three paragraphs, the first gets
        // the outer top edge, the first and second the inner line at their bottom, the third the
        // outer bottom edge.
        if (n > 0 && (mode & bamFlags))
            clearBorder(format, Side::Top);
        for (Side s : AllSides)
            applyEdge(format, s, sources[int(s)], mode);
        applyShading(format, outer, mode);
        QTextCursor c(blocks[n]);
        c.setBlockFormat(format);
    }
}

} // namespace

BorderAttributes readBorderAttributes(const QTextFormat &format)
{
    BorderAttributes a;
    // Has to be filled here: mergeLastCellEdges dereferences it without a test.
    a.Flags = borderFlags(format);
    for (Side s : AllSides) {
        const int i = int(s);
        // A missing property leaves the entry unset, meaning "leave alone" when applied; reading
        // it anyway would give a zero.
        if (format.hasProperty(Prop::BorderTypeBase + i))
            a.Type[i] = format.intProperty(Prop::BorderTypeBase + i);
        if (format.hasProperty(Prop::BorderWidthBase + i))
            a.Width[i] = format.intProperty(Prop::BorderWidthBase + i);
        if (format.hasProperty(Prop::BorderColorBase + i))
            a.Color[i] = format.colorProperty(Prop::BorderColorBase + i);
    }
    if (const QColor color = shadingColor(format); color.isValid()) {
        a.Background = color;
        a.ShadingValue = shadingPercent(format);
    }
    return a;
}

void mergeLastCellEdges(BorderAttributes &attributes, const QTextFormat &lastCell)
{
    const BorderAttributes last = readBorderAttributes(lastCell);
    int flags = attributes.Flags.value_or(0) & ~(bfRight | bfBottom);
    flags |= *last.Flags & (bfRight | bfBottom);
    attributes.Flags = flags;
    for (Side s : { Side::Right, Side::Bottom }) {
        const int i = int(s);
        // Unset entries are copied too, so no right or bottom value of the first cell survives.
        attributes.Type[i] = last.Type[i];
        attributes.Width[i] = last.Width[i];
        attributes.Color[i] = last.Color[i];
    }
}

bool loadTargetAttributes(const QTextCursor &cursor, BorderTarget target, BorderAttributes &outer,
    BorderAttributes &inner)
{
    // Outside a table each target, even a column or row set, falls through to the cursor's
    // paragraph below. The inner attributes are written just for a whole table or a selection
    // within cells.
    QTextTable *table = cursor.currentTable();
    if (table && target != BorderTarget::Paragraph && target != BorderTarget::Cell) {
        const auto cellFormat = [](const QTextTableCell &cell) { return cell.format(); };
        switch (target) {
        case BorderTarget::Table: {
            const QTextTableCell last = table->cellAt(table->rows() - 1, table->columns() - 1);
            outer = readBorderAttributes(cellFormat(table->cellAt(0, 0)));
            mergeLastCellEdges(outer, cellFormat(last));
            // In a table of several rows and columns the last cell's left and top edges lie
            // between cells, so they supply the Left and Top entries that applyToRange uses for
            // inner lines.
            inner = readBorderAttributes(cellFormat(last));
            return true;
        }
        case BorderTarget::Row: {
            const int row = table->cellAt(cursor).row();
            outer = readBorderAttributes(cellFormat(table->cellAt(row, 0)));
            mergeLastCellEdges(outer, cellFormat(table->cellAt(row, table->columns() - 1)));
            return true;
        }
        case BorderTarget::Selection:
            if (selectionInCells(cursor, table)) {
                const QTextTableCell last = table->cellAt(cursor.selectionEnd());
                outer = readBorderAttributes(cellFormat(table->cellAt(cursor.selectionStart())));
                mergeLastCellEdges(outer, cellFormat(last));
                inner = readBorderAttributes(cellFormat(last));
                return true;
            }
            break;
        default:
            return false;
        }
    }
    if (table && target == BorderTarget::Cell) {
        outer = readBorderAttributes(table->cellAt(cursor).format());
        return true;
    }
    // Reads the one paragraph at the cursor's position, however many are selected.
    outer = readBorderAttributes(cursor.block().blockFormat());
    return true;
}

void setBorderProperties(QTextCursor &cursor, const BorderAttributes &inner,
    const BorderAttributes &outer, BorderTarget target, int mode)
{
    // bamSpacing alone ends here, before an edit block is opened.
    if (!(mode & (bamFlags | bamTypes | bamWidths | bamColors | bamBackground | bamShading)))
        return;
    cursor.beginEditBlock();
    QTextTable *table = cursor.currentTable();
    // Without a table, row and cell targets go to the paragraphs as well.
    const bool cells = table
        && (target == BorderTarget::Selection ? selectionInCells(cursor, table)
                                              : target != BorderTarget::Paragraph);
    if (cells) {
        for (const CellRange &range : cellRanges(cursor, table, target))
            applyToRange(table, range, inner, outer, mode);
    } else {
        applyToParagraphs(cursor, inner, outer, mode);
    }
    cursor.endEditBlock();
}

void clearRowBorders(QTextCursor &cursor, BorderTarget target)
{
    QTextTable *table = cursor.currentTable();
    if (!table || (target != BorderTarget::Row && target != BorderTarget::Table))
        return;
    const int row = table->cellAt(cursor).row();
    const int first = target == BorderTarget::Row ? row : 0;
    const int last = target == BorderTarget::Row ? row : table->rows() - 1;
    cursor.beginEditBlock();
    for (int r = first; r <= last; ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            QTextTableCell cell = table->cellAt(r, c);
            // A cell spanning several rows is handled once, at its first row.
            if (cell.row() != r || cell.column() != c)
                continue;
            // Shading and other properties travel along in the copy and go back unchanged.
            QTextTableCellFormat format = cell.format().toTableCellFormat();
            for (Side s : AllSides)
                clearBorder(format, s);
            cell.setFormat(format);
        }
    }
    cursor.endEditBlock();
}

} // namespace platform::richtext
