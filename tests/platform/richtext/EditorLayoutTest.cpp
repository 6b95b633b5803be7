#include "platform/richtext/EditorDocumentLayout.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace platform::richtext;

namespace {

QTextCharFormat textFormat(int points = 10)
{
    QTextCharFormat format;
    format.setFont(QFont(QStringLiteral("Arial"), points));
    return format;
}

// A document laid out by an editor's layout, as a view has it.
struct EditorFixture : ::testing::Test
{
    EditorFixture()
    {
        document.setDocumentMargin(10);
        layout = new EditorDocumentLayout(&document, {});
        document.setDocumentLayout(layout);
        layout->setTextWidth(600);
    }

    // Where each laid-out line of every block lies and which characters it holds.
    struct Line
    {
        int block;
        int start;
        int length;
        QPointF at;
        bool operator==(const Line &) const = default;
    };
    std::vector<Line> lines() const
    {
        std::vector<Line> out;
        for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
            const QTextLayout *l = b.layout();
            for (int i = 0; i < l->lineCount(); ++i) {
                const QTextLine line = l->lineAt(i);
                out.push_back({ b.blockNumber(), line.textStart(), line.textLength(),
                    l->position() + line.position() });
            }
        }
        return out;
    }

    QTextDocument document;
    EditorDocumentLayout *layout;
};

} // namespace

// Typing in a table cell lays out that table again and moves what follows it, to the same
// places a whole layout gives, without laying out the paragraphs before it again.
TEST_F(EditorFixture, ChangeInACellLaysOutOnlyItsTable)
{
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("Vor der Tabelle"), textFormat());
    cursor.insertBlock();
    QTextTable *table = cursor.insertTable(2, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("Alpha"), textFormat());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("Nach der Tabelle"), textFormat());
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("Ende"), textFormat());
    layout->documentSize();

    // a mark on the paragraph before the table: a whole layout would place it again
    const QTextBlock before = document.begin();
    const QPointF mark(-777, -777), placed = before.layout()->position();
    before.layout()->setPosition(mark);

    struct Edit
    {
        const char *name;
        std::function<void()> apply;
    };
    const QString longText = QStringLiteral(
        "Ein langer Vermerk in der Zelle, der ueber mehrere Zeilen laeuft und die Zeile der "
        "Tabelle hoeher macht als zuvor, damit alles darunter nach unten rueckt.");
    const std::vector<Edit> edits {
        { "longer text",
            [&] { table->cellAt(0, 1).firstCursorPosition().insertText(longText, textFormat()); } },
        { "new paragraph in a cell",
            [&] {
                QTextCursor c = table->cellAt(1, 0).firstCursorPosition();
                c.insertText(QStringLiteral("erste"), textFormat());
                c.insertBlock();
                c.insertText(QStringLiteral("zweite"), textFormat());
            } },
        { "new row", [&] { table->appendRows(1); } },
        { "shorter text",
            [&] {
                QTextCursor c = table->cellAt(0, 1).firstCursorPosition();
                c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                c.removeSelectedText();
            } },
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        const qreal heightBefore = layout->textHeight();
        edit.apply();
        const qreal height = layout->textHeight();
        EXPECT_EQ(before.layout()->position(), mark) << "the paragraph before was laid out again";
        before.layout()->setPosition(placed);
        const std::vector<Line> partial = lines();
        EXPECT_NE(height, heightBefore);

        // a whole layout puts everything where the partial one did
        layout->setTextWidth(601);
        layout->setTextWidth(600);
        EXPECT_EQ(lines(), partial);
        EXPECT_EQ(layout->textHeight(), height);
        before.layout()->setPosition(mark);
    }
}

// A selection across table cells shows the cells it takes as a block of whole cells, as a
// view of a table does, not as the run of text between its ends.
TEST_F(EditorFixture, SelectionAcrossCellsIsDrawnAsCells)
{
    QTextCursor cursor(&document);
    QTextTable *table = cursor.insertTable(2, 2);
    const QStringList texts { QStringLiteral("Alpha"), QStringLiteral("Beta"),
        QStringLiteral("Gamma"), QStringLiteral("Delta") };
    for (int i = 0; i < 4; ++i)
        table->cellAt(i / 2, i % 2).firstCursorPosition().insertText(texts[i], textFormat());

    // from the first cell down to the one below it: the left column
    QTextCursor selection = table->cellAt(0, 0).firstCursorPosition();
    selection.setPosition(table->cellAt(1, 0).lastPosition(), QTextCursor::KeepAnchor);
    ASSERT_TRUE(selection.hasComplexSelection());

    const QColor blue(0, 0, 255);
    QAbstractTextDocumentLayout::PaintContext context;
    QAbstractTextDocumentLayout::Selection selected;
    selected.cursor = selection;
    selected.format.setBackground(blue);
    selected.format.setForeground(Qt::white);
    context.selections.append(selected);
    QImage image(layout->documentSize().toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        layout->draw(&painter, context);
    }
    image.save(QDir(testsupport::artifactsDir(QStringLiteral("richtext")))
                   .filePath(QStringLiteral("cell-selection.png")));

    const auto blueIn = [&](const QRectF &area) {
        int count = 0;
        const QRect r = area.toAlignedRect().intersected(image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x)
                count += image.pixelColor(x, y) == blue;
        }
        return count;
    };
    const auto textOf = [&](int row, int column) {
        return layout->blockBoundingRect(
            document.findBlock(table->cellAt(row, column).firstPosition()));
    };
    // the right column's text is not selected, though it lies between the ends
    EXPECT_EQ(blueIn(textOf(0, 1)), 0);
    EXPECT_EQ(blueIn(textOf(1, 1)), 0);
    // the left column's cells are filled beyond their text, up to the column's end
    for (int row = 0; row < 2; ++row) {
        const QRectF text = textOf(row, 0);
        const QRectF right(text.left() + 150, text.top(), 100, text.height());
        EXPECT_GT(blueIn(right), 0.9 * right.width() * right.height()) << row;
    }
}
