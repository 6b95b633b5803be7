#pragma once

#include <QTextTableCellFormat>
#include <QTextTableFormat>

#include <functional>
#include <vector>

class QTextCursor;
class QTextTable;

namespace platform::richtext {

// One cell of a RowTable row: its width, its cell format and what writes its content.
struct RowTableCell
{
    int Width = 0; // twips
    QTextTableCellFormat Format;
    // Writes the content; the cursor stands in the cell's first (empty) paragraph.
    std::function<void(QTextCursor &cursor)> Fill;
};

struct RowTableRow
{
    std::vector<RowTableCell> Cells;
    bool Heading = false; // repeated on every page; counts only in the table's leading rows
    bool Keep = false; // the row is not split
    bool KeepWithNext = false; // no page break between this row and the next
    int Height = 0; // twips: > 0 at least, < 0 exactly, 0 as high as the content
};

// Builds rows whose cells have widths of their own (a one-cell title over rows of several
// layouts) as one Qt table: the grid is the union of every row's cell edges, each cell
// spans the grid columns it covers and the grid columns right of a short row are fillers.
// The table is inserted at the cursor, which afterwards stands in the paragraph after it.
QTextTable *buildRowTable(
    QTextCursor &cursor, const std::vector<RowTableRow> &rows, QTextTableFormat format);

} // namespace platform::richtext
