#include "checklists/ui/RichTextEdit.h"
#include "platform/richtext/RichFormats.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"
#include "tests/platform/richtext/FloatSamples.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace checklists;
using namespace platform::richtext;

namespace {

// The editor on screen with a paragraph of text that starts with a red picture.
class RichTextEditFloatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        edit.resize(900, 700);
        edit.show();
        fill();
    }

    // The paragraph with the picture at its start, alone in the editor.
    void fill()
    {
        edit.clear();
        QImage red(120, 90, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QString name = edit.richDocument().addImage(red);
        QTextCursor cursor(edit.document());
        RichDocument::insertImage(cursor, name, pxToTwips(120), pxToTwips(90));
        cursor.insertText(QStringLiteral(
            "Die Begehung der Baustelle ergab folgende Punkte, die bis zur naechsten Begehung "
            "zu erledigen sind: die Absturzsicherung am Treppenhaus fehlt, der Zugang zum "
            "Geruest ist nicht gesichert und das Material liegt im Fluchtweg."));
        edit.document()->clearUndoRedoStacks();
        QCoreApplication::processEvents();
    }

    void selectPictureCharacter()
    {
        QTextCursor cursor(edit.document());
        cursor.setPosition(1, QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
    }

    ObjectPlacement placement() const
    {
        QTextCursor cursor(edit.document());
        cursor.setPosition(1);
        return objectPlacement(cursor.charFormat());
    }

    QSizeF pictureSize() const
    {
        QTextCursor cursor(edit.document());
        cursor.setPosition(1);
        const QTextImageFormat format = cursor.charFormat().toImageFormat();
        return { format.width(), format.height() };
    }

    TRichTextEdit edit;
};

} // namespace

// The commands do nothing without a selected picture; with one, each sets its placement as
// one undo step, and the query gives the command back.
TEST_F(RichTextEditFloatTest, CommandsSetThePlacementOfTheSelectedPicture)
{
    QTextCursor cursor(edit.document());
    cursor.setPosition(10);
    edit.setTextCursor(cursor);
    EXPECT_EQ(edit.selectedPicture(), -1);
    EXPECT_EQ(edit.selectedPictureMode(), 0);
    EXPECT_FALSE(edit.applyImageMode(402));
    EXPECT_FALSE(edit.document()->isUndoAvailable());

    selectPictureCharacter();
    EXPECT_EQ(edit.selectedPictureMode(), 401);
    for (int command : { 402, 403, 404, 405, 406, 401 }) {
        ASSERT_TRUE(edit.applyImageMode(command)) << command;
        EXPECT_EQ(edit.selectedPictureMode(), command) << command;
        EXPECT_EQ(commandForPlacement(placement()), command);
        EXPECT_EQ(edit.pictureRect(0).isEmpty(), command == 401) << command;
    }
    // 406 toggles behind and in front of the text
    ASSERT_TRUE(edit.applyImageMode(406));
    EXPECT_TRUE(edit.selectedPictureBehind());
    ASSERT_TRUE(edit.applyImageMode(406));
    EXPECT_FALSE(edit.selectedPictureBehind());
    // one step each: undo goes back to the placement before
    edit.undoStep();
    EXPECT_TRUE(placement().Behind);
    EXPECT_FALSE(edit.applyImageMode(399));
}

// A picture that starts to float stays where it was shown, and the placement reaches the
// stored RTF.
TEST_F(RichTextEditFloatTest, FloatingPictureStaysWhereItWasAndIsStored)
{
    selectPictureCharacter();
    ASSERT_TRUE(edit.applyImageMode(403));
    const QRectF rect = edit.pictureRect(0);
    ASSERT_FALSE(rect.isEmpty());
    EXPECT_NEAR(rect.width(), 120, 1);
    // where the line showed it (the picture sits on the line's base)
    EXPECT_LE(qAbs(placement().Left), 30);
    EXPECT_LE(qAbs(placement().Top), 90);
    RichDocument back;
    RtfReader::read(back, RtfWriter::write(edit.richDocument()));
    QTextCursor cursor(back.body());
    cursor.setPosition(1);
    EXPECT_EQ(objectPlacement(cursor.charFormat()), placement());
}

// Dragging a floating picture with the mouse changes its offset as one undo step; the
// corner handle resizes it with its proportions; Delete removes it, undo brings it back.
TEST_F(RichTextEditFloatTest, MouseMovesResizesAndDeletesAFloatingPicture)
{
    selectPictureCharacter();
    ASSERT_TRUE(edit.applyImageMode(402));
    const ObjectPlacement before = placement();
    QRectF rect = edit.pictureRect(0);
    QWidget *view = edit.viewport();
    const QPoint grab = rect.center().toPoint();
    QTest::mousePress(view, Qt::LeftButton, {}, grab);
    EXPECT_EQ(edit.selectedPicture(), 0);
    QTest::mouseMove(view, grab + QPoint(20, 10));
    QTest::mouseMove(view, grab + QPoint(60, 45));
    QTest::mouseRelease(view, Qt::LeftButton, {}, grab + QPoint(60, 45));
    const ObjectPlacement moved = placement();
    EXPECT_EQ(moved.Wrap, ObjectWrap::Largest);
    EXPECT_NEAR(moved.Left - before.Left, pxToTwips(60), 20);
    EXPECT_NEAR(moved.Top - before.Top, pxToTwips(45), 20);
    EXPECT_NEAR(edit.pictureRect(0).left() - rect.left(), 60, 1);
    EXPECT_TRUE(edit.grab().save(QDir(testsupport::artifactsDir(QStringLiteral("richtext")))
                                     .filePath(QStringLiteral("editor-floating-picture.png"))));

    edit.undoStep();
    EXPECT_EQ(placement(), before);
    edit.redoStep();
    EXPECT_EQ(placement(), moved);

    // resize by the corner handle: the width follows the mouse, the height keeps the
    // proportions
    rect = edit.pictureRect(0);
    QTest::mouseClick(view, Qt::LeftButton, {}, rect.center().toPoint());
    const QPoint corner = (rect.bottomRight() - QPointF(3, 3)).toPoint();
    QTest::mousePress(view, Qt::LeftButton, {}, corner);
    QTest::mouseMove(view, corner + QPoint(60, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, corner + QPoint(60, 0));
    const QSizeF size = pictureSize();
    EXPECT_NEAR(size.width(), 180, 2);
    EXPECT_NEAR(size.height(), 135, 2);
    EXPECT_EQ(placement(), moved);

    // a click elsewhere selects no picture; Delete on a selected one removes it
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() - 20, view->height() - 20));
    EXPECT_EQ(edit.selectedPicture(), -1);
    QTest::mouseClick(view, Qt::LeftButton, {}, edit.pictureRect(0).center().toPoint());
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_FALSE(edit.document()->toPlainText().contains(QChar::ObjectReplacementCharacter));
    EXPECT_TRUE(edit.document()->toPlainText().startsWith(QStringLiteral("Die Begehung")));
    edit.undoStep();
    EXPECT_TRUE(edit.document()->toPlainText().startsWith(QChar::ObjectReplacementCharacter));
}

// A floating picture dragged or resized past the margins stops at them, for each wrap and
// anchor; what is stored keeps it inside the text area.
TEST_F(RichTextEditFloatTest, DragAndResizeStopAtTheMargins)
{
    const struct
    {
        const char *name;
        int command; // the picture's mode
        QPoint by; // how far the mouse goes
        bool resize;
    } cases[] = {
        { "one side, far right", 402, QPoint(3000, 0), false },
        { "both sides, far right and down", 403, QPoint(3000, 3000), false },
        { "page anchor, far right", 405, QPoint(3000, 20), false },
        { "through, far left and up", 406, QPoint(-3000, -3000), false },
        { "top and bottom, far left", 404, QPoint(-3000, 10), false },
        { "resized far right", 402, QPoint(3000, 0), true },
    };
    for (const auto &c : cases) {
        fill();
        selectPictureCharacter();
        ASSERT_TRUE(edit.applyImageMode(c.command)) << c.name;
        // a start a little inside the text area
        const QRectF before = edit.pictureRect(0);
        QWidget *view = edit.viewport();
        QTest::mouseClick(view, Qt::LeftButton, {}, before.center().toPoint());
        const QPoint grab = c.resize ? (before.bottomRight() - QPointF(3, 3)).toPoint()
                                     : before.center().toPoint();
        QTest::mousePress(view, Qt::LeftButton, {}, grab);
        QTest::mouseMove(view, grab + c.by / 2);
        QTest::mouseMove(view, grab + c.by);
        QTest::mouseRelease(view, Qt::LeftButton, {}, grab + c.by);

        const qreal margin = edit.document()->documentMargin();
        const QRectF area(margin, margin, edit.lineWrapColumnOrWidth(),
            twipsToPx(edit.richDocument().pageSetup().textHeight()));
        const QRectF rect = edit.pictureRect(0).translated(
            edit.horizontalScrollBar()->value(), edit.verticalScrollBar()->value());
        ASSERT_FALSE(rect.isEmpty()) << c.name;
        EXPECT_GE(rect.left(), area.left() - 1) << c.name;
        EXPECT_LE(rect.right(), area.right() + 1) << c.name;
        EXPECT_GE(rect.top(), area.top() - 1) << c.name;
        EXPECT_LE(rect.bottom(), area.bottom() + 1) << c.name;
        const ObjectPlacement stored = placement();
        EXPECT_GE(stored.Left, -15) << c.name;
        EXPECT_LE(stored.Left + pxToTwips(pictureSize().width()),
            edit.richDocument().pageSetup().textWidth() + 15)
            << c.name;
        if (c.resize) {
            // it grew up to the right margin
            EXPECT_GT(pictureSize().width(), 120) << c.name;
            EXPECT_NEAR(rect.right(), area.right(), 2) << c.name;
        } else if (c.by.x() > 0) {
            EXPECT_NEAR(rect.right(), area.right(), 2) << c.name;
        } else {
            EXPECT_NEAR(rect.left(), area.left(), 2) << c.name;
        }
    }
}

// The closure text's signature table below a line that carries a floating picture: the
// editor shows the table below the picture, not under it.
TEST_F(RichTextEditFloatTest, ATableAfterAFloatingPictureStartsBelowIt)
{
    edit.clearContent();
    QTextCursor cursor(edit.document());
    RtfReader::insertStored(
        edit.richDocument(), cursor, QString::fromLatin1(floatsample::ClosureText));
    cursor.setPosition(0);
    cursor.movePosition(QTextCursor::EndOfBlock);
    const int position = floatsample::insertRedPicture(
        edit.richDocument(), cursor, floatsample::placed(403, 4000, 0));
    QCoreApplication::processEvents();

    const QRectF picture = edit.pictureRect(position);
    ASSERT_FALSE(picture.isEmpty());
    QTextTable *table = nullptr;
    for (QTextFrame *frame : edit.document()->rootFrame()->childFrames())
        table = table ? table : qobject_cast<QTextTable *>(frame);
    ASSERT_TRUE(table);
    const QRectF cell = edit.document()->documentLayout()->blockBoundingRect(
        table->cellAt(0, 0).firstCursorPosition().block());
    EXPECT_GE(cell.top() - edit.verticalScrollBar()->value(), picture.bottom())
        << cell.top() << " vs " << picture.bottom();
    EXPECT_TRUE(edit.grab().save(QDir(testsupport::artifactsDir(QStringLiteral("richtext")))
                                     .filePath(QStringLiteral("float-table-editor.png"))));
}

// A picture behind the text lets the text show on it; in front, it covers the text.
TEST_F(RichTextEditFloatTest, BehindAndInFrontOfTheText)
{
    selectPictureCharacter();
    ASSERT_TRUE(edit.applyImageMode(406));
    ASSERT_TRUE(edit.selectedPictureBehind());
    auto darkOnPicture = [this] {
        // without the selection's frame and handle
        QTest::keyClick(&edit, Qt::Key_Escape);
        const QRect rect = edit.pictureRect(0).toRect().adjusted(2, 2, -2, -2);
        const QImage shot = edit.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int dark = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if (qGray(shot.pixel(x, y)) < 60)
                    ++dark;
            }
        }
        return dark;
    };
    EXPECT_GT(darkOnPicture(), 30);
    selectPictureCharacter();
    ASSERT_TRUE(edit.applyImageMode(406));
    ASSERT_FALSE(edit.selectedPictureBehind());
    EXPECT_EQ(darkOnPicture(), 0);
}
