#include "platform/richtext/FlowLayout.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace platform::richtext;

// The content of each cell lands in that cell: paragraphs, a nested table and a cell
// spanning both columns, all laid out in one walk over the table.
TEST(TableCellLayout, EachCellHoldsItsOwnContent)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextTable *table = cursor.insertTable(2, 2);
    table->mergeCells(1, 0, 1, 2);
    QTextCursor first = table->cellAt(0, 0).firstCursorPosition();
    first.insertText(QStringLiteral("eins"));
    first.insertBlock();
    first.insertText(QStringLiteral("zwei"));
    QTextCursor second = table->cellAt(0, 1).firstCursorPosition();
    QTextTable *inner = second.insertTable(1, 2);
    inner->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("innen"));
    table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("breit"));

    FlowLayout layout;
    layout.layout(&document, 600);
    const std::vector<FlowLayout::Element> elements = layout.structure();

    // the outer table's cells and what each holds directly
    int outer = -1;
    for (int i = 0; i < int(elements.size()) && outer < 0; ++i) {
        if (elements[i].Type == "Table")
            outer = i;
    }
    ASSERT_GE(outer, 0);
    std::vector<int> cells;
    for (int i = 0; i < int(elements.size()); ++i) {
        const int parent = elements[i].Parent;
        if (elements[i].Type == "TD" && parent >= 0 && elements[parent].Parent == outer)
            cells.push_back(i);
    }
    ASSERT_EQ(cells.size(), 3u);
    QStringList held;
    for (int cell : cells) {
        QStringList parts;
        for (const FlowLayout::Element &element : elements) {
            if (element.Parent == cell) {
                parts << QString::fromLatin1(element.Type);
                EXPECT_TRUE(
                    elements[cell].Rect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(element.Rect))
                    << element.Type.constData() << " outside its cell";
            }
        }
        held << parts.join(QLatin1Char(','));
    }
    // the nested table sits between the empty paragraphs Qt keeps around it
    EXPECT_EQ(held.join(QLatin1Char('|')).toStdString(), "P,P|P,Table,P|P");
    EXPECT_GT(elements[cells[2]].Rect.width(), elements[cells[0]].Rect.width() * 1.5);
}
