// Where a ragged table is split into parts of their own grids: a row starts a new part only
// when the part's grid with it would exceed 4 x (its real cells) + 16 grid cells.

#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfModel.h"
#include "platform/richtext/RtfReader.h"

#include <gtest/gtest.h>

#include <QTextTable>

using namespace platform::richtext;

namespace {

// `sameRows` rows of one cell ending at 1000 twips, then one row of four cells whose edges
// are all new. With m = sameRows the last row makes a grid of (m + 1) x 5 cells against a
// limit of 4 x (m + 4) + 16, so the grid exceeds the limit by m - 27 cells.
std::vector<std::vector<int>> edgesOf(int sameRows)
{
    std::vector<std::vector<int>> edges(sameRows, std::vector<int> { 1000 });
    edges.push_back({ 2000, 3000, 4000, 5000 });
    return edges;
}

QByteArray rtfOf(const std::vector<std::vector<int>> &edgesPerRow)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n";
    int row = 0;
    for (const std::vector<int> &edges : edgesPerRow) {
        rtf += "\\trowd";
        for (int edge : edges)
            rtf += "\\cellx" + QByteArray::number(edge);
        rtf += "\\pard\\intbl";
        for (size_t cell = 0; cell < edges.size(); ++cell)
            rtf += " r" + QByteArray::number(row) + "c" + QByteArray::number(cell) + "\\cell";
        rtf += "\\row\n";
        ++row;
    }
    rtf += "\\pard after\\par}";
    return rtf;
}

struct Case
{
    int sameRows;
    int excess; // grid cells beyond the limit when the last row joins
    size_t parts;
};

const Case cases[] = {
    { 26, -1, 1 }, // one cell under the limit
    { 27, 0, 1 }, // exactly at the limit: still one grid
    { 28, 1, 2 }, // one cell over: the last row starts a part of its own
};

} // namespace

TEST(RaggedTableSplit, PartsStartOnlyPastTheGridLimit)
{
    for (const Case &c : cases) {
        const std::vector<std::vector<int>> edges = edgesOf(c.sameRows);
        const size_t rows = edges.size();
        ASSERT_EQ(int(rows) * 5 - (4 * (c.sameRows + 4) + 16), c.excess) << c.sameRows;
        const std::vector<rtfmodel::Part> parts = rtfmodel::splitIntoParts(edges);
        ASSERT_EQ(parts.size(), c.parts) << "excess " << c.excess;
        EXPECT_EQ(parts.front().Begin, 0u);
        EXPECT_EQ(parts.back().End, rows);
        if (c.parts == 2) {
            EXPECT_EQ(parts[0].End, rows - 1) << "excess " << c.excess;
            EXPECT_EQ(parts[1].Begin, rows - 1) << "excess " << c.excess;
        }
    }
}

TEST(RaggedTableSplit, TheReaderBuildsOneQtTablePerPart)
{
    for (const Case &c : cases) {
        const std::vector<std::vector<int>> edges = edgesOf(c.sameRows);
        RichDocument doc;
        RtfReader::read(doc, rtfOf(edges));
        std::vector<QTextTable *> tables;
        for (QTextFrame *frame : doc.body()->rootFrame()->childFrames()) {
            auto *table = qobject_cast<QTextTable *>(frame);
            ASSERT_NE(table, nullptr) << "excess " << c.excess;
            tables.push_back(table);
        }
        ASSERT_EQ(tables.size(), c.parts) << "excess " << c.excess;
        // the last row's four cells stand in the last part's last row, in their order
        QTextTable *last = tables.back();
        const int lastRow = last->rows() - 1;
        QStringList texts;
        for (int column = 0; column < last->columns(); ++column) {
            const QTextTableCell cell = last->cellAt(lastRow, column);
            if (cell.column() == column && cell.row() == lastRow)
                texts << cell.firstCursorPosition().block().text();
        }
        const QString r = QString::number(c.sameRows);
        EXPECT_EQ(texts.mid(0, 4),
            QStringList({ "r" + r + "c0", "r" + r + "c1", "r" + r + "c2", "r" + r + "c3" }))
            << "excess " << c.excess;
        EXPECT_EQ(last->rows(), c.parts == 1 ? c.sameRows + 1 : 1) << "excess " << c.excess;
    }
}
