#include "platform/richtext/FlowLayout.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichFormats.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace platform::richtext;

namespace {

const QString CellText = QStringLiteral(
    "Die Absturzsicherung am Treppenhaus fehlt, der Zugang zum Geruest ist nicht gesichert, "
    "das Material liegt im Fluchtweg und die Beleuchtung der Kellerraeume ist unzureichend.");

// A table of two columns; the first cell's paragraph starts with a picture of 80 x 60
// layout pixels placed by a picture command, the second cell holds the same text plain.
struct CellFloat
{
    explicit CellFloat(int command, int left = 0)
    {
        QImage blue(80, 60, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        const QString name = doc.addImage(blue);
        QTextCursor cursor(doc.body());
        table = cursor.insertTable(1, 2);
        QTextCursor cell = table->cellAt(0, 0).firstCursorPosition();
        RichDocument::insertImage(cell, name, pxToTwips(80), pxToTwips(60));
        cell.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        ObjectPlacement placement = placementForCommand(ObjectPlacement(), command);
        placement.Left = left;
        setObjectPlacement(format, placement);
        cell.mergeCharFormat(format);
        cell.movePosition(QTextCursor::EndOfBlock);
        cell.insertText(CellText);
        table->cellAt(0, 1).firstCursorPosition().insertText(CellText);
        copy.reset(doc.body()->clone());
        copy->setDocumentMargin(0);
        copy->setDocumentLayout(new PrintDocumentLayout(
            copy.get(), [this](const QString &image) { return doc.image(image); }));
        flow.layout(copy.get(), 600);
        floats = flow.allFloats();
    }

    // The lines of a cell's first paragraph, in layout coordinates.
    std::vector<QRectF> lines(int column) const
    {
        QTextTable *laid = qobject_cast<QTextTable *>(copy->rootFrame()->childFrames().first());
        const QTextBlock block = copy->findBlock(laid->cellAt(0, column).firstPosition());
        const QTextLayout *layout = block.layout();
        std::vector<QRectF> out;
        for (int i = 0; i < layout->lineCount(); ++i) {
            if (layout->lineAt(i).textLength() > 1)
                out.push_back(layout->lineAt(i).naturalTextRect().translated(layout->position()));
        }
        return out;
    }

    QRectF cellRect(int column) const
    {
        std::vector<QRectF> cells;
        for (const FlowLayout::Element &e : flow.structure()) {
            if (e.Type == "TD")
                cells.push_back(e.Rect);
        }
        return cells.at(size_t(column));
    }

    RichDocument doc;
    QTextTable *table = nullptr;
    std::unique_ptr<QTextDocument> copy;
    FlowLayout flow;
    std::vector<FlowLayout::Float> floats;
};

} // namespace

// The text of a cell flows around a picture floating in that cell, as top-level text does
// around its pictures; the cell beside it is not affected, and the cell grows to hold the
// picture.
TEST(CellFloatLayout, CellTextWrapsAroundItsOwnPicture)
{
    struct Case
    {
        int command;
        int left; // twips
        bool textBeside;
    };
    const Case cases[]
        = { { 402, 0, true }, { 403, 1200, true }, { 404, 0, false }, { 405, 600, true } };
    for (const Case &c : cases) {
        CellFloat fixture(c.command, c.left);
        ASSERT_EQ(fixture.floats.size(), 1u) << c.command;
        EXPECT_TRUE(fixture.flow.floats().empty()) << "a cell's picture is not the page's";
        const QRectF picture = fixture.floats[0].Rect;
        const QRectF cell = fixture.cellRect(0);
        EXPECT_TRUE(cell.adjusted(-1, -1, 1, 1).contains(picture))
            << "command " << c.command << " picture outside its cell";
        // placed from the cell's content edge
        EXPECT_GE(picture.left() - cell.left(), twipsToPx(c.left)) << c.command;
        EXPECT_LE(picture.left() - cell.left(), twipsToPx(c.left) + 10) << c.command;
        int beside = 0;
        for (const QRectF &line : fixture.lines(0)) {
            EXPECT_FALSE(line.adjusted(0.5, 1, 0, -1).intersects(picture))
                << "command " << c.command << " a line crosses the picture";
            if (line.top() < picture.bottom())
                ++beside;
        }
        EXPECT_EQ(beside > 0, c.textBeside) << "command " << c.command;
        // the second cell's text starts at its top, at its full width
        const QRectF plain = fixture.lines(1).front();
        EXPECT_LE(plain.top(), fixture.cellRect(1).top() + 10) << c.command;
        EXPECT_GT(plain.width(), fixture.cellRect(1).width() - 60) << c.command;
        EXPECT_GE(cell.bottom() + 0.5, picture.bottom()) << c.command;
    }
}

// The picture is part of the cell's structure (for tagged PDF) and is drawn in the cell.
TEST(CellFloatLayout, PictureIsAFigureOfItsCellAndIsDrawn)
{
    CellFloat fixture(402, 300);
    const std::vector<FlowLayout::Element> elements = fixture.flow.structure();
    int figure = -1;
    for (int i = 0; i < int(elements.size()); ++i) {
        if (elements[i].Type == "Figure")
            figure = i;
    }
    ASSERT_GE(figure, 0);
    const int paragraph = elements[figure].Parent;
    ASSERT_GE(paragraph, 0);
    EXPECT_EQ(elements[elements[paragraph].Parent].Type, "TD");
    EXPECT_EQ(elements[figure].Rect, fixture.floats[0].Rect);

    QImage page(640, int(fixture.flow.height()) + 10, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    fixture.flow.drawBand(&painter, QPointF(), 0, fixture.flow.height());
    painter.end();
    const QPoint centre = fixture.floats[0].Rect.center().toPoint();
    EXPECT_EQ(page.pixelColor(centre), QColor(Qt::blue));
}
