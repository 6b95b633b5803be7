#include "platform/richtext/RtfModel.h"

#include "platform/richtext/RichDocument.h"

#include <QHashFunctions>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

namespace platform::richtext::rtfmodel {

namespace {

QString sanitized(const QString &text)
{
    QString out = text;
    for (QChar &ch : out) {
        const char16_t u = ch.unicode();
        if (u == u'\r' || u == u'\n' || u == 0x2029)
            ch = QChar::LineSeparator;
        else if (u == 0xFFFC || u == 0xFDD0 || u == 0xFDD1)
            ch = QChar::ReplacementCharacter;
    }
    return out;
}

void insertRuns(QTextCursor &cursor, const Paragraph &para)
{
    for (const Run &run : para.Runs) {
        if (!run.Image.isEmpty()) {
            QTextImageFormat image;
            image.merge(run.Format);
            image.setObjectType(QTextFormat::ImageObject);
            image.setName(run.Image);
            image.setWidth(twipsToPx(run.Width));
            image.setHeight(twipsToPx(run.Height));
            cursor.insertImage(image);
        } else if (!run.Text.isEmpty()) {
            cursor.insertText(sanitized(run.Text), run.Format);
        }
    }
}

// Right edges (relative to the row's left edge) of the cells of a row, strictly rising.
std::vector<int> rowEdges(const Row &row)
{
    std::vector<int> edges;
    int previous = 0;
    for (size_t i = 0; i < row.Cells.size(); ++i) {
        const bool given = i < row.Def.Cells.size() && row.Def.Cells[i].Right >= 0;
        int right = given ? row.Def.Cells[i].Right - row.Def.Left : previous + 1440;
        if (right <= previous)
            right = previous + 1; // keeps the cells in order
        edges.push_back(right);
        previous = right;
    }
    return edges;
}

struct Placement
{
    int Column = 0;
    int Span = 1;
};

} // namespace

std::vector<Part> splitIntoParts(const std::vector<std::vector<int>> &edgesPerRow)
{
    constexpr size_t GridFactor = 4;
    constexpr size_t GridSlack = 16;
    std::vector<Part> parts;
    std::vector<int> grid;
    size_t cells = 0;
    size_t begin = 0;
    for (size_t r = 0; r < edgesPerRow.size(); ++r) {
        const std::vector<int> &edges = edgesPerRow[r];
        std::vector<int> joined;
        joined.reserve(grid.size() + edges.size());
        std::set_union(
            grid.begin(), grid.end(), edges.begin(), edges.end(), std::back_inserter(joined));
        const size_t rows = r - begin + 1;
        const size_t need = rows * joined.size();
        if (r > begin && need > GridFactor * (cells + edges.size()) + GridSlack) {
            parts.push_back({ begin, r });
            begin = r;
            grid = edges;
            cells = edges.size();
            continue;
        }
        grid = std::move(joined);
        cells += edges.size();
    }
    parts.push_back({ begin, edgesPerRow.size() });
    return parts;
}

namespace {

class TableBuilder
{
public:
    TableBuilder(RichDocument &document, const Table &table)
        : FDocument(document)
        , FTable(table)
    {
    }

    void build(QTextCursor &cursor)
    {
        std::vector<std::vector<int>> edgesPerRow;
        edgesPerRow.reserve(FTable.Rows.size());
        for (const Row &row : FTable.Rows)
            edgesPerRow.push_back(rowEdges(row));
        const std::vector<Part> parts = splitIntoParts(edgesPerRow);
        for (size_t p = 0; p < parts.size(); ++p) {
            if (p > 0) {
                // the paragraph Qt leaves between the parts
                QTextBlockFormat join = cursor.blockFormat();
                join.setProperty(Prop::TableJoin, true);
                cursor.setBlockFormat(join);
            }
            buildPart(cursor, parts[p], edgesPerRow);
        }
    }

private:
    void buildPart(
        QTextCursor &cursor, const Part &part, const std::vector<std::vector<int>> &allEdges)
    {
        const std::vector<Row> &allRows = FTable.Rows;
        const std::vector<std::vector<int>> edgesPerRow(
            allEdges.begin() + part.Begin, allEdges.begin() + part.End);
        std::vector<int> grid;
        for (const std::vector<int> &edges : edgesPerRow)
            grid.insert(grid.end(), edges.begin(), edges.end());
        std::sort(grid.begin(), grid.end());
        grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
        if (grid.empty())
            grid.push_back(1440);
        FRows = &allRows[part.Begin];
        FRowCount = int(part.End - part.Begin);

        FPadding = rowPadding(FRows[0].Def);
        QTextTableFormat format = baseFormat(FRows[0].Def);
        int headerRows = 0;
        while (headerRows < FRowCount && FRows[headerRows].Def.Header)
            ++headerRows;
        format.setHeaderRowCount(headerRows);
        QList<QTextLength> widths;
        widths.reserve(qsizetype(grid.size()));
        int previous = 0;
        for (int edge : grid) {
            widths.append(QTextLength(QTextLength::FixedLength, twipsToPx(edge - previous)));
            previous = edge;
        }
        format.setColumnWidthConstraints(widths);
        format.setProperty(
            Prop::TableGridKey, int(qHashRange(grid.begin(), grid.end()) & 0x7fffffff));

        const int rows = FRowCount;
        const int columns = int(grid.size());

        // where each cell of each row lands in the grid
        std::vector<std::vector<Placement>> placements(rows);
        for (int r = 0; r < rows; ++r) {
            int column = 0;
            for (int edge : edgesPerRow[r]) {
                const int last
                    = int(std::lower_bound(grid.begin(), grid.end(), edge) - grid.begin());
                placements[r].push_back({ column, last - column + 1 });
                column = last + 1;
            }
        }
        QTextTable *table = hasVerticalMerges()
            ? insertByMerging(cursor, format, columns, placements)
            : insertFinalCells(cursor, format, columns, placements);
        // the paragraph Qt starts after the table
        cursor.setPosition(table->lastPosition() + 1);
    }

    // The table format of a part up to its grid and header rows. The parts of one table
    // mostly start with rows of equal values, so it is made once for each.
    const QTextTableFormat &baseFormat(const RowDef &def)
    {
        const std::array<int, 7> key = { def.Spacing, FPadding[0], FPadding[1], FPadding[2],
            FPadding[3], def.Left, def.Align };
        if (FBase && key == FBaseKey)
            return *FBase;
        QTextTableFormat format;
        format.setBorder(0);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
        format.setBorderCollapse(true);
        format.setCellPadding(0);
        format.setCellSpacing(def.Spacing > 0 ? twipsToPx(def.Spacing) : 0);
        // cells stand apart only when the text asks for space between them
        format.setBorderCollapse(def.Spacing <= 0);
        if (FPadding[0] == FPadding[1] && FPadding[1] == FPadding[2] && FPadding[2] == FPadding[3])
            format.setCellPadding(twipsToPx(FPadding[0]));
        format.setMargin(0);
        format.setLeftMargin(twipsToPx(def.Left));
        static const Qt::Alignment aligns[] = { Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight };
        format.setAlignment(aligns[qBound(0, def.Align, 2)]);
        FBase = format;
        FBaseKey = key;
        return *FBase;
    }

    bool hasVerticalMerges() const
    {
        for (int r = 0; r < FRowCount; ++r)
            for (const CellDef &def : FRows[r].Def.Cells)
                if (def.VMerge != mkNone)
                    return true;
        return false;
    }

    static QTextTableCellFormat fillerFormat()
    {
        QTextTableCellFormat filler;
        filler.setProperty(Prop::CellFiller, true);
        return filler;
    }

    // A grid cell for every column of every row, merged afterwards as the rows ask.
    QTextTable *insertByMerging(QTextCursor &cursor, const QTextTableFormat &format, int columns,
        const std::vector<std::vector<Placement>> &placements)
    {
        const int rows = FRowCount;
        QTextTable *table = cursor.insertTable(rows, columns, format);
        const QTextTableCellFormat filler = fillerFormat();
        for (int r = 0; r < rows; ++r) {
            const int end = placements[r].empty()
                ? 0
                : placements[r].back().Column + placements[r].back().Span;
            for (int c = end; c < columns; ++c)
                table->cellAt(r, c).setFormat(filler);
        }
        for (int r = 0; r < rows; ++r) {
            const Row &row = FRows[r];
            for (size_t i = 0; i < placements[r].size(); ++i)
                table->cellAt(r, placements[r][i].Column).setFormat(cellFormat(row, i));
        }
        applyMerges(table, placements);
        for (int r = 0; r < rows; ++r) {
            const Row &row = FRows[r];
            for (size_t i = 0; i < placements[r].size(); ++i) {
                if (isMergedAway(row, i))
                    continue;
                QTextCursor cellCursor
                    = table->cellAt(r, placements[r][i].Column).firstCursorPosition();
                buildItems(FDocument, cellCursor, row.Cells[i].Items, true, true, true);
            }
        }
        return table;
    }

    // Without vertical merges every merge covers cells of one row, so the table can be made
    // with the cells that stay and their spans from the start: the same table as merging
    // would give, without making and removing a cell for every column of every row. Qt lays
    // the cells out in the order they come, each at the next free place of a grid as wide as
    // the table format's column count.
    QTextTable *insertFinalCells(QTextCursor &cursor, const QTextTableFormat &format, int columns,
        const std::vector<std::vector<Placement>> &placements)
    {
        struct FinalCell
        {
            std::optional<QTextTableCellFormat> Format; // none: as Qt makes a cell
            int Span = 1;
            const Cell *Content = nullptr;
        };
        std::vector<FinalCell> cells;
        size_t expected = 0;
        for (const std::vector<Placement> &row : placements)
            expected += row.size() + 1;
        cells.reserve(expected);
        const QTextTableCellFormat filler = fillerFormat();
        for (int r = 0; r < FRowCount; ++r) {
            const Row &row = FRows[r];
            const size_t defined = row.Def.Cells.size();
            bool afterHead = false; // the previous cell takes in the \clmrg cells after it
            int end = 0;
            for (size_t i = 0; i < placements[r].size(); ++i) {
                const Placement &place = placements[r][i];
                end = place.Column + place.Span;
                const bool continues = i < defined && row.Def.Cells[i].HMerge == mkContinue;
                if (continues && afterHead) {
                    cells.back().Span += place.Span;
                    continue;
                }
                afterHead = i < defined && !continues;
                cells.push_back({ cellFormat(row, i), place.Span,
                    isMergedAway(row, i) ? nullptr : &row.Cells[i] });
                if (!afterHead) {
                    // a cell that merges nothing keeps one grid cell per column
                    cells.back().Span = 1;
                    for (int k = 1; k < place.Span; ++k)
                        cells.push_back({});
                }
            }
            if (end < columns)
                cells.push_back({ filler, columns - end });
        }

        // Qt works out the grid when it is first asked for it; until then the cells are set
        // up in one row of a plain table, and the table gets its format with the real column
        // count last.
        cursor.beginEditBlock();
        QTextTable *table = cursor.insertTable(1, int(cells.size()), FPlainTable);
        QTextCursor cellCursor(cursor);
        const int first = table->firstPosition();
        for (size_t i = 0; i < cells.size(); ++i) {
            if (!cells[i].Format)
                continue;
            // the character format of a cell's first block is the cell's own format
            cellCursor.setPosition(first + int(i));
            cellCursor.setBlockCharFormat(withSpan(*cells[i].Format, cells[i].Span));
        }
        QTextTableFormat grid = format;
        grid.setColumns(columns);
        table->setFrameFormat(grid);
        // the cells' texts from the last cell back, so that each cell still starts where
        // the table put it
        for (size_t i = cells.size(); i-- > 0;) {
            if (!cells[i].Content)
                continue;
            cellCursor.setPosition(first + int(i));
            buildItems(FDocument, cellCursor, cells[i].Content->Items, true, true, true);
        }
        cursor.endEditBlock();
        return table;
    }

    // A cell format with a column span. Cells of equal formats and spans share one: setting
    // the span on a copy of its own copies all the format's properties.
    const QTextTableCellFormat &withSpan(const QTextTableCellFormat &format, int span)
    {
        if (span <= 1)
            return format;
        for (const SpanFormat &known : FSpanFormats) {
            if (known.Span == span && known.Base == format)
                return known.Result;
        }
        if (FSpanFormats.size() >= 32)
            FSpanFormats.clear();
        QTextTableCellFormat result = format;
        result.setTableCellColumnSpan(span);
        FSpanFormats.push_back({ format, span, result });
        return FSpanFormats.back().Result;
    }

    static bool isMergedAway(const Row &row, size_t i)
    {
        if (i >= row.Def.Cells.size())
            return false;
        const CellDef &def = row.Def.Cells[i];
        return def.HMerge == mkContinue || def.VMerge == mkContinue;
    }

    // Default cell padding of a row per side in twips (left, top, right, bottom).
    static std::array<int, 4> rowPadding(const RowDef &def)
    {
        std::array<int, 4> padding {};
        for (int side = 0; side < 4; ++side) {
            padding[side] = def.Padding[side] >= 0 ? def.Padding[side]
                : side % 2 == 0 && def.Gap >= 0    ? def.Gap
                                                   : 0;
        }
        return padding;
    }

    QTextTableCellFormat cellFormat(const Row &row, size_t i) const
    {
        QTextTableCellFormat format;
        if (i < row.Def.Cells.size())
            format = row.Def.Cells[i].Format;
        if (FPadding[0] != FPadding[1] || FPadding[1] != FPadding[2]
            || FPadding[2] != FPadding[3]) {
            // sides of different padding: each cell gets them unless it has its own
            static const int ids[]
                = { QTextFormat::TableCellLeftPadding, QTextFormat::TableCellTopPadding,
                      QTextFormat::TableCellRightPadding, QTextFormat::TableCellBottomPadding };
            for (int side = 0; side < 4; ++side) {
                if (!format.hasProperty(ids[side]))
                    format.setProperty(ids[side], twipsToPx(FPadding[side]));
            }
        }
        if (row.Def.Keep)
            format.setProperty(Prop::RowKeep, true);
        if (row.Def.KeepNext)
            format.setProperty(Prop::RowKeepWithNext, true);
        if (row.Def.Height != 0)
            format.setProperty(Prop::RowHeight, row.Def.Height);
        return format;
    }

    // Horizontal merges extend a cell over its \clmrg neighbours; vertical ones over the
    // \clvmrg cells below that start in the same column.
    void applyMerges(QTextTable *table, const std::vector<std::vector<Placement>> &placements)
    {
        const int rows = FRowCount;
        for (int r = 0; r < rows; ++r) {
            const Row &row = FRows[r];
            for (size_t i = 0; i < placements[r].size(); ++i) {
                if (i >= row.Def.Cells.size() || isMergedAway(row, i))
                    continue;
                int span = placements[r][i].Span;
                size_t j = i + 1;
                while (j < placements[r].size() && j < row.Def.Cells.size()
                    && row.Def.Cells[j].HMerge == mkContinue) {
                    span += placements[r][j].Span;
                    ++j;
                }
                int rowSpan = 1;
                if (row.Def.Cells[i].VMerge == mkFirst) {
                    while (r + rowSpan < rows
                        && continuesBelow(r + rowSpan, placements, placements[r][i].Column))
                        ++rowSpan;
                }
                if (span > 1 || rowSpan > 1)
                    table->mergeCells(r, placements[r][i].Column, rowSpan, span);
            }
        }
    }

    bool continuesBelow(
        int r, const std::vector<std::vector<Placement>> &placements, int column) const
    {
        const Row &row = FRows[r];
        for (size_t i = 0; i < placements[r].size(); ++i) {
            if (placements[r][i].Column == column)
                return i < row.Def.Cells.size() && row.Def.Cells[i].VMerge == mkContinue;
        }
        return false;
    }

    RichDocument &FDocument;
    const Table &FTable;
    const Row *FRows = nullptr; // the part being built
    int FRowCount = 0;
    std::array<int, 4> FPadding {}; // the part's default cell padding, twips
    std::optional<QTextTableFormat> FBase; // see baseFormat()
    std::array<int, 7> FBaseKey {};
    const QTextTableFormat FPlainTable; // see insertFinalCells()
    struct SpanFormat
    {
        QTextTableCellFormat Base;
        int Span;
        QTextTableCellFormat Result;
    };
    std::vector<SpanFormat> FSpanFormats; // see withSpan()
};

// Opens an edit on the cursor's document for its lifetime.
class EditBlock
{
public:
    explicit EditBlock(QTextCursor &cursor)
        : FCursor(cursor)
    {
        FCursor.beginEditBlock();
    }
    ~EditBlock() { FCursor.endEditBlock(); }
    EditBlock(const EditBlock &) = delete;
    EditBlock &operator=(const EditBlock &) = delete;

private:
    QTextCursor &FCursor;
};

} // namespace

void buildItems(RichDocument &document, QTextCursor &cursor, const std::vector<Item> &items,
    bool continueBlock, bool takeFormat, bool inCell)
{
    // One edit for all items: outside an edit Qt lays out the document again from its start
    // after each inserted paragraph, which makes a long text cost its length squared. Undo
    // then also takes back the whole insertion at once.
    EditBlock edit(cursor);
    bool useCurrent = continueBlock;
    QTextList *list = nullptr; // the list the previous paragraph is an item of
    for (size_t i = 0; i < items.size(); ++i) {
        const Item &item = items[i];
        if (item.Para) {
            if (useCurrent) {
                if (takeFormat) {
                    QTextBlockFormat format = item.Para->Format;
                    if (item.Para->Runs.empty())
                        format.setProperty(Prop::ExplicitParagraph, true);
                    cursor.setBlockFormat(format);
                    if (!inCell)
                        cursor.setBlockCharFormat(item.Para->MarkFormat);
                }
            } else {
                cursor.insertBlock(item.Para->Format, item.Para->MarkFormat);
            }
            useCurrent = false;
            takeFormat = true;
            if (!item.Para->List)
                list = nullptr;
            else if (list && list->format() == *item.Para->List)
                list->add(cursor.block());
            else
                list = cursor.createList(*item.Para->List);
            insertRuns(cursor, *item.Para);
        } else if (item.Tab && !item.Tab->Rows.empty()) {
            // Qt puts the table after the text before the cursor and starts a new
            // paragraph after it; a table at the start of a cell or story thus always
            // has an empty paragraph before it
            TableBuilder(document, *item.Tab).build(cursor);
            list = nullptr;
            useCurrent = true;
            takeFormat = true;
        }
    }
}

} // namespace platform::richtext::rtfmodel
