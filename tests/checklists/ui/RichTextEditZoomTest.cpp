#include "checklists/ui/RichTextEdit.h"
#include "platform/richtext/FlowLayout.h"
#include "platform/richtext/Hyphenator.h"
#include "platform/richtext/RichFormats.h"
#include "tests/checklists/ui/RichTextEditFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace checklists;
using namespace platform::richtext;

namespace {

const QString German = QStringLiteral(
    "Die Begehung der Baustelle ergab folgende Punkte, die bis zur naechsten Begehung zu "
    "erledigen sind: die Absturzsicherung am Treppenhaus fehlt, der Zugang zum Geruest ist "
    "nicht gesichert, die Baustelleneinrichtungsverordnung wird nicht beachtet, das Material "
    "liegt im Fluchtweg und die Beleuchtung der Kellerraeume ist unzureichend. Bitte melden "
    "Sie die Erledigung der Arbeitsschutzbestimmungen schriftlich an die Bauleitung zurueck.");
const QString English = QStringLiteral(
    "The inspection of the site found the following items, which are to be dealt with before "
    "the next inspection: the fall protection at the staircase is missing, the access to the "
    "scaffolding is not secured, characteristically the material lies in the escape route and "
    "the lighting of the basement rooms is insufficient. Please report the completion in "
    "writing to the site management, including the responsibilities of the subcontractors.");

constexpr int GermanId = 1031;
constexpr int EnglishId = 1033;

struct Line
{
    int start;
    int length;
    bool operator==(const Line &) const = default;
};

std::vector<std::vector<Line>> linesOf(const QTextDocument *document)
{
    std::vector<std::vector<Line>> blocks;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        std::vector<Line> lines;
        const QTextLayout *layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i)
            lines.push_back({ layout->lineAt(i).textStart(), layout->lineAt(i).textLength() });
        blocks.push_back(lines);
    }
    return blocks;
}

std::string describe(const std::vector<Line> &lines)
{
    std::string out;
    for (const Line &line : lines)
        out += std::to_string(line.start) + "+" + std::to_string(line.length) + " ";
    return out;
}

// The editor on screen with German and English paragraphs of various sizes, the first with
// a floating picture the text flows around on both sides.
class RichTextEditZoomTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (Hyphenator::instance()
                .points(QStringLiteral("Baustelleneinrichtungsverordnung"), GermanId)
                .isEmpty())
            GTEST_FAIL() << "the German hyphenation dictionary is missing";
        edit.resize(900, 700);
        edit.show();
        edit.setZoom(100);
        edit.setOnePageLimit(false);
        QTextCursor cursor(edit.document());
        editortest::insertRedPicture(edit, cursor, 403, 3000, 200);
        const struct
        {
            const QString &text;
            int language;
            int points;
            bool bold;
        } paragraphs[] = { { German, GermanId, 10, false }, { English, EnglishId, 11, false },
            { German, GermanId, 12, true }, { English, EnglishId, 9, false },
            { German.left(170), GermanId, 14, false } };
        bool first = true;
        for (const auto &p : paragraphs) {
            if (!first)
                cursor.insertBlock();
            first = false;
            QTextCharFormat format;
            format.setFont(QFont(QStringLiteral("Arial"), p.points, p.bold ? QFont::Bold : -1));
            format.setProperty(Prop::Language, p.language);
            cursor.insertText(p.text, format);
        }
        edit.document()->clearUndoRedoStacks();
        QCoreApplication::processEvents();
    }

    // The body laid out as print lays it out.
    std::vector<std::vector<Line>> printLines()
    {
        editortest::layOutForPrint(edit, copy, print);
        return linesOf(copy.get());
    }

    qreal zoom() const { return edit.zoom() / 100.0; }
    QPointF scroll() const
    {
        return QPointF(edit.horizontalScrollBar()->value(), edit.verticalScrollBar()->value());
    }

    QPoint pointOn(int position) const { return editortest::pointOnCharacter(edit, position); }

    // Scrolls the character at position into view.
    void showPosition(int position)
    {
        QTextCursor cursor(edit.document());
        cursor.setPosition(position);
        edit.setTextCursor(cursor);
        edit.ensureCursorVisible();
    }

    void mouse(QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, edit.viewport()->mapToGlobal(at), Qt::LeftButton, buttons, {});
        QApplication::sendEvent(edit.viewport(), &event);
    }

    TRichTextEdit edit;
    std::unique_ptr<QTextDocument> copy;
    FlowLayout print;
};

} // namespace

// At every zoom each paragraph breaks its lines where print breaks them, hyphenated words
// and the text beside the floating picture included, and no line runs past the right
// margin as the view shows it.
TEST_F(RichTextEditZoomTest, LinesBreakAsInPrintAtEveryZoom)
{
    const std::vector<std::vector<Line>> printed = printLines();
    ASSERT_EQ(printed.size(), 5u);
    int hyphenated = 0;
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const QTextLayout *layout = block.layout();
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const int end = layout->lineAt(i).textStart() + layout->lineAt(i).textLength();
            hyphenated
                += end > 0 && end < text.size() && text[end - 1].isLetter() && text[end].isLetter();
        }
    }
    EXPECT_GE(hyphenated, 1) << "no word is split at a line end";

    const qreal rightEdge = edit.document()->documentMargin() + edit.richDocument().layoutWidth();
    for (int percent : { 50, 75, 150, 200, 300 }) {
        edit.setZoom(percent);
        QCoreApplication::processEvents();
        const std::vector<std::vector<Line>> shown = linesOf(edit.document());
        ASSERT_EQ(shown.size(), printed.size());
        for (size_t b = 0; b < shown.size(); ++b)
            EXPECT_EQ(shown[b], printed[b])
                << percent << " % paragraph " << b << ": shown " << describe(shown[b]) << "printed "
                << describe(printed[b]);
        // the text's right edge as drawn stays inside the margin
        for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
            const QTextLayout *layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const qreal right
                    = layout->position().x() + layout->lineAt(i).naturalTextRect().right();
                EXPECT_LE(right * zoom(), rightEdge * zoom() + 0.5)
                    << percent << " % block " << block.blockNumber() << " line " << i;
            }
        }
        // the picture is where print has it, zoomed
        ASSERT_EQ(print.floats().size(), 1u);
        const qreal margin = edit.document()->documentMargin();
        const QRectF expected = print.floats()[0].Rect.translated(margin, margin);
        const QRectF picture = edit.pictureRect(0).translated(scroll());
        EXPECT_NEAR(picture.left(), expected.left() * zoom(), 0.01) << percent;
        EXPECT_NEAR(picture.top(), expected.top() * zoom(), 0.01) << percent;
        EXPECT_NEAR(picture.width(), expected.width() * zoom(), 0.01) << percent;
        // the height of the text is that of print
        EXPECT_EQ(edit.contentHeightTwips(), pxToTwips(print.height())) << percent;
    }
}

// At 200 % a click on a character, in the picture's paragraph and further down, puts the
// cursor before it, and the cursor is shown where the character is drawn.
TEST_F(RichTextEditZoomTest, ClickAtTwoHundredPercentLandsOnTheCharacter)
{
    edit.setZoom(200);
    QCoreApplication::processEvents();
    const QString text = edit.document()->toPlainText();
    const int targets[] = { int(text.indexOf(QStringLiteral("Absturzsicherung"))) + 3,
        int(text.indexOf(QStringLiteral("Fluchtweg"))) + 5,
        int(text.indexOf(QStringLiteral("scaffolding"))) + 2,
        int(text.lastIndexOf(QStringLiteral("subcontractors"))) + 7,
        int(text.lastIndexOf(QStringLiteral("Treppenhaus"))) + 1 };
    for (int target : targets) {
        ASSERT_GT(target, 10);
        showPosition(target);
        const QPoint at = pointOn(target);
        ASSERT_TRUE(edit.viewport()->rect().contains(at)) << target;
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(edit.textCursor().position(), target);
        EXPECT_FALSE(edit.textCursor().hasSelection());
        // the cursor rectangle: at the character's left edge, on its line, as high as the
        // line shown at 200 %
        const QTextBlock block = edit.document()->findBlock(target);
        const QTextLine line = block.layout()->lineForTextPosition(target - block.position());
        const QRect cursor = edit.cursorRect();
        EXPECT_NEAR(cursor.left(),
            (block.layout()->position().x() + line.cursorToX(target - block.position())) * zoom()
                - scroll().x(),
            1)
            << target;
        EXPECT_NEAR(cursor.height(), line.height() * zoom(), 1) << target;
        EXPECT_NEAR(cursor.center().y(), at.y(), 1) << target;
    }
}

// At 50 % dragging the mouse from one character to another selects the text between.
TEST_F(RichTextEditZoomTest, DragSelectsAtFiftyPercent)
{
    edit.setZoom(50);
    QCoreApplication::processEvents();
    const QString text = edit.document()->toPlainText();
    const int from = int(text.indexOf(QStringLiteral("Zugang")));
    const int to = int(text.indexOf(QStringLiteral("scaffolding")));
    ASSERT_GT(to, from);
    const QPoint start = pointOn(from);
    const QPoint end = pointOn(to);
    mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
    mouse(QEvent::MouseMove, (start + end) / 2, Qt::LeftButton);
    mouse(QEvent::MouseMove, end, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, end, Qt::NoButton);
    const QTextCursor selection = edit.textCursor();
    EXPECT_EQ(selection.selectionStart(), from);
    EXPECT_EQ(selection.selectionEnd(), to);
}

// At 200 % dragging the floating picture by some pixels of the view moves it half as many
// layout pixels, and the view shows it where the mouse left it.
TEST_F(RichTextEditZoomTest, PictureMovesByTheZoomedDistance)
{
    edit.setZoom(200);
    QCoreApplication::processEvents();
    QTextCursor at(edit.document());
    at.setPosition(1);
    const ObjectPlacement before = objectPlacement(at.charFormat());
    const QRectF rect = edit.pictureRect(0);
    ASSERT_NEAR(rect.width(), 300, 1);
    const QPoint grab = rect.center().toPoint();
    const QPoint to = grab + QPoint(80, 40);
    mouse(QEvent::MouseButtonPress, grab, Qt::LeftButton);
    EXPECT_EQ(edit.selectedPicture(), 0);
    mouse(QEvent::MouseMove, to, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    at = QTextCursor(edit.document());
    at.setPosition(1);
    const ObjectPlacement moved = objectPlacement(at.charFormat());
    EXPECT_NEAR(moved.Left - before.Left, pxToTwips(40), 20);
    EXPECT_NEAR(moved.Top - before.Top, pxToTwips(20), 20);
    EXPECT_NEAR(edit.pictureRect(0).left() - rect.left(), 80, 1);
    EXPECT_NEAR(edit.pictureRect(0).top() - rect.top(), 40, 1);
}

// Moving the cursor through a long text at 300 % scrolls so that the cursor, as drawn,
// stays in view, also deep inside one long paragraph.
TEST_F(RichTextEditZoomTest, TheCursorStaysInViewAtLargeZooms)
{
    edit.setZoom(300);
    QCoreApplication::processEvents();
    const QRect view = edit.viewport()->rect();
    edit.setTextCursor(QTextCursor(edit.document()));
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(&edit, Qt::Key_Down);
        const QRect cursor = edit.cursorRect();
        ASSERT_TRUE(view.contains(cursor.topLeft()) && view.contains(cursor.bottomLeft()))
            << "line " << i << " cursor at " << cursor.y() << " in a view of " << view.height();
    }
    QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(edit.textCursor().position(), edit.document()->characterCount() - 1);
    const QRect last = edit.cursorRect();
    EXPECT_TRUE(view.contains(last.topLeft()) && view.contains(last.bottomLeft()))
        << last.y() << " in a view of " << view.height();
    // typing at the end keeps the cursor in view
    QTest::keyClicks(&edit, QStringLiteral(" Ende der Liste"));
    const QRect typed = edit.cursorRect();
    EXPECT_TRUE(view.contains(typed.topLeft()) && view.contains(typed.bottomLeft()));
}

// Screenshots at 50 % and 200 % to look at: the text drawn at the zoomed size (sharp glyphs,
// not a scaled picture), the lines as print breaks them.
TEST_F(RichTextEditZoomTest, ScreenshotsAtFiftyAndTwoHundredPercent)
{
    const QDir dir(testsupport::artifactsDir(QStringLiteral("ui")));
    for (int percent : { 50, 200 }) {
        edit.setZoom(percent);
        edit.verticalScrollBar()->setValue(0);
        edit.horizontalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        const QImage shot = edit.viewport()->grab().toImage();
        EXPECT_TRUE(shot.save(dir.filePath(QStringLiteral("editor-zoom-%1.png").arg(percent))));
    }
}
