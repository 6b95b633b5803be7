#pragma once

// Walking a QTextDocument in reading order: the paragraphs and frames (tables) directly
// inside a frame or a table cell.

#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>

#include <variant>
#include <vector>

namespace platform::richtext {

using TextChild = std::variant<QTextBlock, QTextFrame *>;

inline std::vector<TextChild> textChildren(QTextFrame::iterator it)
{
    std::vector<TextChild> result;
    for (; !it.atEnd(); ++it) {
        if (QTextFrame *frame = it.currentFrame())
            result.emplace_back(frame);
        else if (it.currentBlock().isValid())
            result.emplace_back(it.currentBlock());
    }
    return result;
}

// True when the paragraph is the first one of a table cell: its paragraph mark is the
// cell's own format.
inline bool startsCell(const QTextBlock &block)
{
    QTextCursor cursor(block);
    const QTextTable *table = cursor.currentTable();
    return table && table->cellAt(cursor).firstCursorPosition().block() == block;
}

} // namespace platform::richtext
