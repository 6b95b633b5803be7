/*
 * Puts rows with unrelated cell widths onto one shared column grid. Widths become running right
 * edges per row, the sorted distinct edges become the columns, and each cell is mapped to the run
 * of columns it covers. The steps after insertion depend on their order: formats go on single grid
 * cells, then cells are merged, and only then is content written.
 */
#include "platform/richtext/RowTable.h"

#include "platform/richtext/RichFormats.h"

#include <QTextCursor>
#include <QTextTable>

#include <algorithm>

namespace platform::richtext {

QTextTable *buildRowTable(
    QTextCursor &cursor, const std::vector<RowTableRow> &rows, QTextTableFormat format)
{
    if (rows.empty())
        return nullptr;
    // right edges of each row's cells, and the grid of them all
    std::vector<std::vector<int>> edgesPerRow(rows.size());
    std::vector<int> grid;
    for (size_t r = 0; r < rows.size(); ++r) {
        int edge = 0;
        for (const RowTableCell &cell : rows[r].Cells) {
            // Counting a width below 1 as 1 keeps the edges strictly rising, so each cell owns at
            // least one grid column.
            edge += qMax(1, cell.Width);
            edgesPerRow[r].push_back(edge);
        }
        // A row without cells still gets one edge, so the grid is never empty.
        if (edgesPerRow[r].empty())
            edgesPerRow[r].push_back(1440);
        grid.insert(grid.end(), edgesPerRow[r].begin(), edgesPerRow[r].end());
    }
    std::sort(grid.begin(), grid.end());
    grid.erase(std::unique(grid.begin(), grid.end()), grid.end());

    QList<QTextLength> widths;
    int previous = 0;
    for (int edge : grid) {
        widths.append(QTextLength(QTextLength::FixedLength, twipsToPx(edge - previous)));
        previous = edge;
    }
    format.setColumnWidthConstraints(widths);
    format.setProperty(Prop::TableGridKey, int(qHashRange(grid.begin(), grid.end()) & 0x7fffffff));
    int heading = 0;
    // Counting stops at the first ordinary row; a heading row further down is not included.
    while (heading < int(rows.size()) && rows[heading].Heading)
        ++heading;
    format.setHeaderRowCount(heading);

    const int rowCount = int(rows.size());
    const int columns = int(grid.size());
    QTextTable *table = cursor.insertTable(rowCount, columns, format);

    struct Placement
    {
        int Column;
        int Span;
    };
    std::vector<std::vector<Placement>> placements(rows.size());
    QTextTableCellFormat filler;
    filler.setProperty(Prop::CellFiller, true);
    for (int r = 0; r < rowCount; ++r) {
        int column = 0;
        for (int edge : edgesPerRow[r]) {
            // The edge is in the grid, so the search finds it exactly. With rows 1000+2000 and
            // 1500+1500 the grid is 1000, 1500, 3000; the first row's second cell ends at index 2
            // and gets column 1, span 2.
            const int last = int(std::lower_bound(grid.begin(), grid.end(), edge) - grid.begin());
            placements[r].push_back({ column, last - column + 1 });
            column = last + 1;
        }
        for (int c = column; c < columns; ++c)
            table->cellAt(r, c).setFormat(filler);
    }
    for (int r = 0; r < rowCount; ++r) {
        const RowTableRow &row = rows[r];
        for (size_t i = 0; i < row.Cells.size() && i < placements[r].size(); ++i) {
            QTextTableCellFormat cellFormat = row.Cells[i].Format;
            if (row.Keep)
                cellFormat.setProperty(Prop::RowKeep, true);
            if (row.KeepWithNext)
                cellFormat.setProperty(Prop::RowKeepWithNext, true);
            if (row.Height != 0)
                cellFormat.setProperty(Prop::RowHeight, row.Height);
            // The format goes on the cell's first grid column, the one that remains after merging.
            table->cellAt(r, placements[r][i].Column).setFormat(cellFormat);
        }
    }
    for (int r = 0; r < rowCount; ++r) {
        for (const Placement &p : placements[r]) {
            if (p.Span > 1)
                table->mergeCells(r, p.Column, 1, p.Span);
        }
    }
    // Cells are looked up again for each fill, because earlier content shifts the positions behind
    // it.
    for (int r = 0; r < rowCount; ++r) {
        const RowTableRow &row = rows[r];
        for (size_t i = 0; i < row.Cells.size() && i < placements[r].size(); ++i) {
            if (!row.Cells[i].Fill)
                continue;
            QTextCursor cellCursor
                = table->cellAt(r, placements[r][i].Column).firstCursorPosition();
            row.Cells[i].Fill(cellCursor);
        }
    }
    // From the last cell, the next block is the paragraph after the table.
    cursor = table->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
    return table;
}

} // namespace platform::richtext
