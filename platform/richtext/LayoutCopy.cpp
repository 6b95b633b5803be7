#include "platform/richtext/LayoutCopy.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>

#include <vector>

namespace platform::richtext {

namespace {

// True when every frame below root is a table with at least one cell.
bool onlyTables(const QTextFrame *frame)
{
    const QList<QTextFrame *> children = frame->childFrames();
    for (const QTextFrame *child : children) {
        const auto *table = qobject_cast<const QTextTable *>(child);
        if (!table || table->rows() < 1 || table->columns() < 1 || !onlyTables(child))
            return false;
    }
    return true;
}

// True when the walk below gives what the fragment gives: no lists or other block groups,
// no cell spanning rows or columns, no frame but tables.
bool walkable(const QTextDocument *source)
{
    const QList<QTextFormat> formats = source->allFormats();
    for (const QTextFormat &format : formats) {
        if (format.isListFormat() || (format.isBlockFormat() && format.objectIndex() != -1))
            return false;
        if (format.isCharFormat()
            && (format.intProperty(QTextFormat::TableCellRowSpan) > 1
                || format.intProperty(QTextFormat::TableCellColumnSpan) > 1))
            return false;
    }
    return onlyTables(source->rootFrame());
}

// True when a paragraph mark in a table has no format but that of the table's cells, as the
// marks of a new table have.
bool isPlainTableMark(const QTextCharFormat &format)
{
    return format.propertyCount() == 2 && format.objectIndex() != -1
        && format.objectType() == QTextFormat::TableCellObject;
}

// Copies paragraphs and tables in one walk over the source, writing through one cursor.
// A paragraph that the target already holds (the first of the document, of a cell, the one
// after a table) takes the source's formats; every other one is inserted with them.
class Walk
{
public:
    Walk(const QTextDocument *source, QTextDocument *target)
        : FSource(source)
        , FCursor(target)
    {
    }

    void run()
    {
        FCursor.beginEditBlock();
        FHeld = Held::DocumentStart;
        const QTextFrame *root = FSource->rootFrame();
        for (QTextFrame::iterator it = root->begin(); !it.atEnd(); ++it)
            place(it);
        FCursor.endEditBlock();
    }

private:
    // Which paragraph of the target the next source paragraph goes into.
    enum class Held {
        None, // none: insert one
        DocumentStart, // the document's first
        CellStart, // the first of a cell, whose paragraph mark is the cell's
        AfterTable, // the one after a table
    };

    void place(const QTextFrame::iterator &it)
    {
        if (const auto *table = qobject_cast<const QTextTable *>(it.currentFrame())) {
            copyTable(table);
            FHeld = Held::AfterTable;
            return;
        }
        copyBlock(it.currentBlock());
        FHeld = Held::None;
    }

    void copyBlock(const QTextBlock &block)
    {
        switch (FHeld) {
        case Held::None:
            FCursor.insertBlock(block.blockFormat(), block.charFormat());
            break;
        case Held::DocumentStart:
            // An empty first paragraph keeps the target's formats, as with the fragment.
            if (block.length() > 1) {
                FCursor.setBlockFormat(block.blockFormat());
                FCursor.setBlockCharFormat(block.charFormat());
            }
            break;
        case Held::CellStart:
        case Held::AfterTable:
            // The table gave these paragraphs plain formats and a mark of the table's own:
            // change only what differs, setting a format costs more than comparing it.
            if (block.blockFormat() != QTextBlockFormat())
                FCursor.setBlockFormat(block.blockFormat());
            if (!isPlainTableMark(block.charFormat()))
                FCursor.setBlockCharFormat(block.charFormat());
            break;
        }
        bool text = false;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            FCursor.insertText(fragment.text(), fragment.charFormat());
            text = true;
        }
        if (text && block.userState() != -1)
            FCursor.block().setUserState(block.userState());
    }

    void copyTable(const QTextTable *table)
    {
        const int rows = table->rows(), columns = table->columns();
        QTextTable *copy = FCursor.insertTable(rows, columns, table->format());
        // where each cell of the source starts, in the order the walk meets them
        std::vector<int> starts;
        starts.reserve(size_t(rows) * size_t(columns));
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c)
                starts.push_back(table->cellAt(r, c).firstPosition());
        }
        // The cursor stands in the first cell. Text only goes in at its end, so the next
        // cell starts just past the cell mark after it.
        size_t k = 0;
        FHeld = Held::CellStart;
        for (QTextFrame::iterator it = table->begin(); !it.atEnd(); ++it) {
            const int at = it.currentFrame() ? it.currentFrame()->firstPosition()
                                             : it.currentBlock().position();
            size_t cell = k;
            while (cell + 1 < starts.size() && at >= starts[cell + 1])
                ++cell;
            if (cell != k) {
                FCursor.setPosition(FCursor.position() + int(cell - k));
                k = cell;
                FHeld = Held::CellStart;
            }
            place(it);
        }
        FCursor.setPosition(copy->lastPosition() + 1);
    }

    const QTextDocument *FSource;
    QTextCursor FCursor;
    Held FHeld = Held::None;
};

} // namespace

void copyContentThroughFragment(const QTextDocument *source, QTextDocument *target)
{
    QTextCursor(target).insertFragment(QTextDocumentFragment(source));
}

void copyContent(const QTextDocument *source, QTextDocument *target)
{
    if (!walkable(source)) {
        copyContentThroughFragment(source, target);
        return;
    }
    Walk(source, target).run();
}

} // namespace platform::richtext
