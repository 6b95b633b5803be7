#include "checklists/ui/RichTextEdit.h"
#include "platform/richtext/FlowLayout.h"
#include "platform/richtext/Hyphenator.h"
#include "platform/richtext/RichFormats.h"
#include "tests/checklists/ui/RichTextEditFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <set>

using namespace checklists;
using namespace platform::richtext;

namespace {

const QString Report = QStringLiteral(
    "Die Begehung der Baustelle ergab folgende Punkte, die bis zur naechsten Begehung zu "
    "erledigen sind: die Absturzsicherung am Treppenhaus fehlt, der Zugang zum Geruest ist "
    "nicht gesichert, das Material liegt im Fluchtweg und die Beleuchtung der Kellerraeume "
    "ist unzureichend. Bitte melden Sie die Erledigung schriftlich an die Bauleitung zurueck. "
    "Die Begehung der Baustelle ergab folgende Punkte, die bis zur naechsten Begehung zu "
    "erledigen sind: die Absturzsicherung am Treppenhaus fehlt.");

// One line of a block as the words on it and where it lies relative to the text's
// top-left.
struct Line
{
    int start;
    int length;
    QPointF at;
};

std::vector<Line> linesOf(const QTextBlock &block, const QPointF &origin)
{
    std::vector<Line> lines;
    const QTextLayout *layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        lines.push_back(
            { line.textStart(), line.textLength(), layout->position() - origin + line.position() });
    }
    return lines;
}

// The editor on screen at 100 % with a paragraph that starts with a red picture of
// 150 x 120 layout pixels.
class RichTextEditFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        edit.resize(900, 700);
        edit.show();
        edit.setZoom(100);
    }

    // The picture placed by a picture command at offsets (twips), then the text.
    void build(int command, int left = 0, int top = 0, const QString &text = Report)
    {
        QTextCursor cursor(edit.document());
        editortest::insertRedPicture(edit, cursor, command, left, top);
        QTextCharFormat plain;
        plain.setFont(QFont(QStringLiteral("Arial"), 10));
        cursor.insertText(text, plain);
        edit.document()->clearUndoRedoStacks();
        QCoreApplication::processEvents();
    }

    // The body laid out for print: the lines of its first block relative to the text.
    std::vector<Line> printLines()
    {
        editortest::layOutForPrint(edit, copy, print);
        return linesOf(copy->begin(), QPointF());
    }

    // The editor's lines relative to the text's top-left; they are laid out at 100 % at
    // every zoom.
    std::vector<Line> editorLines() const
    {
        const qreal margin = edit.document()->documentMargin();
        return linesOf(edit.document()->begin(), QPointF(margin, margin));
    }

    QPoint pointOn(int position) const { return editortest::pointOnCharacter(edit, position); }

    TRichTextEdit edit;
    std::unique_ptr<QTextDocument> copy;
    FlowLayout print;
};

} // namespace

// Beside a floating picture the editor puts the same words on each line, at the same
// places, as print does, and no line crosses the picture.
TEST_F(RichTextEditFlowTest, TextBesideAFloatingPictureLiesAsInPrint)
{
    struct Case
    {
        int command;
        int left;
    };
    const Case cases[] = { { 402, 0 }, { 403, 3000 }, { 404, 1500 }, { 402, 6000 } };
    for (const Case &c : cases) {
        edit.clearContent();
        build(c.command, c.left);
        const std::vector<Line> shown = editorLines();
        const std::vector<Line> printed = printLines();
        ASSERT_EQ(shown.size(), printed.size()) << "command " << c.command;
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].start, printed[i].start) << "command " << c.command << " line " << i;
            EXPECT_EQ(shown[i].length, printed[i].length)
                << "command " << c.command << " line " << i;
            EXPECT_NEAR(shown[i].at.x(), printed[i].at.x(), 0.01) << c.command << " line " << i;
            EXPECT_NEAR(shown[i].at.y(), printed[i].at.y(), 0.01) << c.command << " line " << i;
        }
        // the picture is where print has it, and the text keeps clear of it
        const QRectF picture = edit.pictureRect(0).translated(
            edit.horizontalScrollBar()->value(), edit.verticalScrollBar()->value());
        ASSERT_EQ(print.floats().size(), 1u);
        const qreal margin = edit.document()->documentMargin();
        EXPECT_EQ(picture.translated(-margin, -margin), print.floats()[0].Rect) << c.command;
        const QTextLayout *layout = edit.document()->begin().layout();
        int beside = 0;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (line.textLength() <= 1)
                continue;
            QRectF text = line.naturalTextRect().translated(layout->position());
            text.setLeft(text.left() + 0.5); // the picture's character takes no room
            EXPECT_FALSE(text.adjusted(0, 1, 0, -1).intersects(picture))
                << "command " << c.command << " line " << i;
            if (text.top() < picture.bottom())
                ++beside;
        }
        // 404 leaves the picture's side empty; the others put text beside it
        EXPECT_EQ(beside > 1, c.command != 404) << "command " << c.command;
    }
}

// Zoom scales what is shown (the picture and its place), never the layout: the lines keep
// their words and places, the text its height.
TEST_F(RichTextEditFlowTest, ZoomScalesTheViewNotTheLayout)
{
    build(403, 3000);
    const QRectF natural = edit.pictureRect(0);
    const int height = edit.contentHeightTwips();
    const std::vector<Line> lines = editorLines();
    edit.setZoom(200);
    const qreal margin = edit.document()->documentMargin();
    EXPECT_EQ(edit.pictureRect(0),
        QRectF((natural.topLeft() - QPointF(margin, margin)) * 2 + QPointF(margin, margin) * 2,
            natural.size() * 2));
    EXPECT_EQ(edit.contentHeightTwips(), height);
    const std::vector<Line> zoomed = editorLines();
    ASSERT_EQ(zoomed.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(zoomed[i].start, lines[i].start) << "line " << i;
        EXPECT_EQ(zoomed[i].length, lines[i].length) << "line " << i;
        EXPECT_EQ(zoomed[i].at, lines[i].at) << "line " << i;
    }
}

// A click beside the picture puts the cursor on the character under the mouse; Shift+arrows
// select from there, and up and down go to the line shown above and below, not to the
// text on the picture's other side.
TEST_F(RichTextEditFlowTest, ClicksAndArrowsBesideAPictureLandOnTheShownCharacters)
{
    build(403, 3000);
    const QString text = edit.document()->toPlainText();
    const QRectF picture = edit.pictureRect(0);
    const int word = int(text.indexOf(QStringLiteral("Baustelle")));
    const QPoint on = pointOn(word + 2);
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, on);
    EXPECT_EQ(edit.textCursor().position(), word + 2);

    // a word on the picture's right: the click lands there
    const QTextLayout *layout = edit.document()->begin().layout();
    int rightPiece = -1;
    for (int i = 0; i < layout->lineCount() && rightPiece < 0; ++i) {
        const QTextLine line = layout->lineAt(i);
        if (line.x() + layout->position().x() > picture.right() && line.textLength() > 8)
            rightPiece = i;
    }
    ASSERT_GE(rightPiece, 1) << "no text right of the picture";
    const QTextLine right = layout->lineAt(rightPiece);
    const int target = right.textStart() + 3;
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, pointOn(target));
    EXPECT_EQ(edit.textCursor().position(), target);
    QTest::keyClick(&edit, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&edit, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(edit.textCursor().selectedText(), text.mid(target, 2));

    // down from the right piece: the right piece of the next row
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, pointOn(target));
    const QRect from = edit.cursorRect();
    QTest::keyClick(&edit, Qt::Key_Down, Qt::ShiftModifier);
    const QRect to = edit.cursorRect();
    EXPECT_GT(to.top(), from.top());
    EXPECT_NEAR(to.left(), from.left(), 12);
    EXPECT_GT(to.left(), picture.right());
    EXPECT_EQ(edit.textCursor().anchor(), target);
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.textCursor().position(), target);
    EXPECT_FALSE(edit.textCursor().hasSelection());
    // up from the first row leaves the cursor where it is
    QTest::keyClick(&edit, Qt::Key_Up);
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.cursorRect().top(), edit.cursorRect(QTextCursor(edit.document())).top());
}

// A word too long for the end of a line is split where the text's language allows it; the
// hyphen is drawn, the stored text keeps the word whole.
TEST_F(RichTextEditFlowTest, LongWordsAreHyphenatedAtLineEndsInTheTextsLanguage)
{
    if (Hyphenator::instance()
            .points(QStringLiteral("Baustelleneinrichtungsverordnung"), 1031)
            .isEmpty())
        GTEST_FAIL() << "the German hyphenation dictionary is missing";
    const QString text = QStringLiteral(
        "Bitte beachten Sie bei der Begehung der Baustelle die "
        "Baustelleneinrichtungsverordnung und die Arbeitsschutzbestimmungen sowie die "
        "Unfallverhuetungsvorschriften der Berufsgenossenschaft in der Fassung vom Januar.");
    QTextCursor cursor(edit.document());
    QTextBlockFormat narrow;
    narrow.setRightMargin(330);
    cursor.setBlockFormat(narrow);
    cursor.insertText(text);
    QCoreApplication::processEvents();

    // the characters on each line, by hit tests on the lines' ends
    const QTextBlock block = edit.document()->begin();
    const QTextLayout *layout = block.layout();
    int split = 0;
    for (int i = 0; i + 1 < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int last = line.textStart() + line.textLength() - 1;
        if (!text[last].isLetter() || !text[last + 1].isLetter())
            continue;
        ++split;
        // the last character before the split and the first after it lie on two lines
        EXPECT_EQ(edit.cursorForPosition(pointOn(last)).position(), last);
        EXPECT_EQ(edit.cursorForPosition(pointOn(last + 1)).position(), last + 1);
        EXPECT_GT(pointOn(last + 1).y(), pointOn(last).y());
        // split where German allows it
        qsizetype start = last;
        while (start > 0 && text[start - 1].isLetter())
            --start;
        qsizetype end = last + 1;
        while (end < text.size() && text[end].isLetter())
            ++end;
        const QString word = text.mid(start, end - start);
        EXPECT_TRUE(Hyphenator::instance().points(word, 1031).contains(int(last + 1 - start)))
            << word.toStdString();
    }
    EXPECT_GE(split, 1);
    EXPECT_EQ(edit.document()->toPlainText(), text);
    EXPECT_FALSE(edit.document()->toPlainText().contains(u'-'));
    const QString file = QDir(testsupport::artifactsDir(QStringLiteral("richtext")))
                             .filePath(QStringLiteral("editor-hyphenated-paragraph.png"));
    const QImage shot = edit.viewport()->grab().toImage();
    EXPECT_TRUE(shot.save(file));

    // the hyphen is drawn: dark pixels right of the first split line's text
    const QImage rgb = shot.convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i + 1 < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int last = line.textStart() + line.textLength() - 1;
        if (!text[last].isLetter() || !text[last + 1].isLetter())
            continue;
        const QPointF end = layout->position() + QPointF(line.cursorToX(last + 1), line.y());
        int dark = 0;
        for (int y = int(end.y() + line.ascent() * 0.3); y < int(end.y() + line.ascent()); ++y) {
            for (int x = int(end.x()); x < int(end.x()) + 8; ++x) {
                if (qGray(rgb.pixel(x, y)) < 128)
                    ++dark;
            }
        }
        EXPECT_GT(dark, 0) << "no hyphen after line " << i;
        break;
    }
}

// The text's own language decides the dictionary; the editor's language serves text that
// names none.
TEST_F(RichTextEditFlowTest, TheLanguageChoosesTheDictionary)
{
    const QString word = QStringLiteral("characteristically");
    const QString text = QStringLiteral("The report describes the site ") + word;
    QTextCursor cursor(edit.document());
    cursor.insertText(text);
    const int start = int(text.indexOf(word));
    // where the line splits the long word, over a range of paragraph widths
    auto splits = [&] {
        std::set<int> at;
        for (int margin = 340; margin < 520; margin += 4) {
            QTextBlockFormat narrow;
            narrow.setRightMargin(margin);
            QTextCursor(edit.document()).setBlockFormat(narrow);
            const QTextLayout *layout = edit.document()->begin().layout();
            edit.cursorRect(); // lays the text out
            for (int i = 0; i + 1 < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const int end = line.textStart() + line.textLength();
                if (end > start && end < start + word.size())
                    at.insert(end - start);
            }
        }
        return at;
    };
    auto allowed = [&](int language) {
        const QList<int> points = Hyphenator::instance().points(word, language);
        return std::set<int>(points.begin(), points.end());
    };
    edit.setHyphenationLanguage(1033);
    const std::set<int> english = splits();
    edit.setHyphenationLanguage(1031);
    const std::set<int> german = splits();
    EXPECT_GE(english.size(), 2u);
    EXPECT_NE(english, german);
    for (const auto &[found, language] : { std::pair(english, 1033), std::pair(german, 1031) }) {
        for (int at : found)
            EXPECT_TRUE(allowed(language).count(at)) << "split after " << at << " in " << language;
    }
    // the text says English: the editor's German does not count
    QTextCursor all(edit.document());
    all.select(QTextCursor::Document);
    QTextCharFormat language;
    language.setProperty(Prop::Language, 1033);
    all.mergeCharFormat(language);
    EXPECT_EQ(splits(), english);
}

// Typing into a long document lays out only what changed, and ends where a whole new
// layout ends: every line of every paragraph in the same place.
TEST_F(RichTextEditFlowTest, TypingIntoALongDocumentKeepsTheLayoutWhole)
{
    edit.setOnePageLimit(false);
    QTextCursor cursor(edit.document());
    cursor.beginEditBlock();
    for (int i = 0; i < 1100; ++i) {
        cursor.insertText(QStringLiteral("%1 %2").arg(i).arg(Report.left(200 + i % 150)));
        cursor.insertBlock();
    }
    cursor.endEditBlock();
    QCoreApplication::processEvents();
    ASSERT_GT(edit.contentHeightTwips(), 50 * edit.richDocument().pageSetup().textHeight());

    QTextCursor middle(edit.document()->findBlockByNumber(200));
    middle.movePosition(QTextCursor::EndOfWord);
    edit.setTextCursor(middle);
    const int start = edit.textCursor().position();
    QString typed;
    for (int i = 0; i < 2000; ++i)
        typed += i % 9 == 8 ? u' ' : QChar(u'a' + i % 26);
    QTest::keyClicks(&edit, typed);
    EXPECT_EQ(edit.document()->toPlainText().mid(start, typed.size()), typed);
    EXPECT_EQ(edit.textCursor().position(), start + typed.size());

    // where each paragraph lies now, against a layout from scratch
    auto places = [this] {
        std::vector<std::pair<QPointF, int>> out;
        for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next())
            out.emplace_back(b.layout()->position(), b.layout()->lineCount());
        return out;
    };
    const auto typedPlaces = places();
    const QRect cursorAfterTyping = edit.cursorRect();
    edit.setZoom(150);
    edit.setZoom(100);
    const auto fresh = places();
    ASSERT_EQ(typedPlaces.size(), fresh.size());
    for (size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_EQ(typedPlaces[i].second, fresh[i].second) << "block " << i;
        EXPECT_NEAR(typedPlaces[i].first.y(), fresh[i].first.y(), 0.01) << "block " << i;
    }
    EXPECT_EQ(edit.cursorRect(), cursorAfterTyping);
}
