#pragma once

// What the RTF reader collects before it builds QTextDocument content: RTF writes tables
// row by row with the row's definition before (top level) or after (nested) its cells,
// so the reader gathers them here and builds the Qt tables once they are complete.

#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextListFormat>
#include <QTextTableCellFormat>

#include <memory>
#include <optional>
#include <vector>

class QTextCursor;

namespace platform::richtext {

class RichDocument;

namespace rtfmodel {

struct Run
{
    QString Text;
    QTextCharFormat Format;
    QString Image; // resource name of a picture run (Text is empty then)
    int Width = 0; // picture size, twips
    int Height = 0;
};

struct Paragraph
{
    QTextBlockFormat Format;
    QTextCharFormat MarkFormat; // format of the paragraph mark
    std::vector<Run> Runs;
    // a list item: the list's format (consecutive items of equal formats form one list)
    std::optional<QTextListFormat> List;
    int MarkerChars = 0; // characters at the start of Runs that show the item's marker
};

struct Table;

struct Item
{
    std::unique_ptr<Paragraph> Para;
    std::unique_ptr<Table> Tab;
};

struct Cell
{
    std::vector<Item> Items;
};

enum MergeKind { mkNone = 0, mkFirst = 1, mkContinue = 2 };

struct CellDef
{
    QTextTableCellFormat Format;
    int Right = -1; // right edge, twips (\cellx)
    int VMerge = mkNone;
    int HMerge = mkNone;
};

struct RowDef
{
    int Left = 0; // \trleft
    int Height = 0; // \trrh
    int Spacing = -1; // space between cells, twips; -1 when not given
    int Padding[4] = { -1, -1, -1, -1 }; // default cell padding per side, twips; -1: not given
    int Gap = -1; // \trgaph: left and right padding for texts without \trpadd
    int Align = 0; // 0 left, 1 centre, 2 right
    bool Header = false;
    bool Keep = false;
    bool KeepNext = false;
    std::vector<CellDef> Cells;
    CellDef Pending; // attributes of the next \cellx
};

struct Row
{
    Row() = default;
    Row(Row &&) noexcept = default;
    Row &operator=(Row &&) noexcept = default;

    std::vector<Cell> Cells;
    RowDef Def;
};

struct Table
{
    std::vector<Row> Rows;
};

// Rows of one table, [Begin, End), that share one Qt table grid.
struct Part
{
    size_t Begin;
    size_t End;
};

// A Qt table has a cell for every row and every column of its grid, and the grid has a
// column between each two cell edges of any row. Rows with other edges each (as tables
// that other programs write often have) would make rows x edges cells, so such a table is
// split into parts: a row starts a new part when the part's grid with it would have more
// than 4 x (the part's real cells) + 16 cells. The work stays in proportion to the text; a
// regular table is one part. edgesPerRow holds each row's right cell edges, rising.
std::vector<Part> splitIntoParts(const std::vector<std::vector<int>> &edgesPerRow);

// Builds the collected items at the cursor. With `continueBlock` the first paragraph
// goes into the cursor's block (taking its paragraph format when `takeFormat`); with
// `inCell` that block opens a table cell, whose format its paragraph mark holds.
void buildItems(RichDocument &document, QTextCursor &cursor, const std::vector<Item> &items,
    bool continueBlock, bool takeFormat, bool inCell = false);

} // namespace rtfmodel
} // namespace platform::richtext
