// The block editor's rulers, file drops, clickable fields, colour galleries and document
// name, driven through the real window.
#include "checklists/texts/Language.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/EditorDrop.h"
#include "checklists/ui/EditorFieldClicks.h"
#include "checklists/ui/EditorRuler.h"
#include "checklists/ui/HeadForm.h"
#include "checklists/ui/RichTextEdit.h"
#include "platform/dialogs/DialogService.h"
#include "platform/richtext/RichFormats.h"
#include "platform/widgets/Ribbon.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextTable>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using namespace checklists;
using platform::dialogs::TDialogCall;
using platform::richtext::getAttr;
using platform::richtext::ParAttr;
using platform::widgets::RibbonButton;
using platform::widgets::RibbonColorGallery;
using Marker = TEditorRuler::Marker;

namespace {

constexpr qreal PxPerCm = 566.929 / 15.0; // at zoom 100

// Wraps to several lines, which lets a narrower text area show up as a higher line count. The
// umlauts are UTF-8 bytes, so it has to be read with QString::fromUtf8.
const char *const LongText
    = "Die Prüfung der Baustelle umfasst die Sicherheit der Gerüste, die Absperrungen, die "
      "Beschilderung und die Lagerung der Baustoffe. Jeder Mangel wird mit Bild und Frist "
      "festgehalten und dem Verantwortlichen zugestellt.";

// Holds the window under test and the scripted dialogs. Each test starts in German at zoom 100;
// the helpers read the form anew on each call, so they give the state after the last drag or
// command.
class HeadFormEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // German is set before the form is built, since tests compare undo tips and the caption
        // with German texts.
        SetLanguages(LanguageGerman, LanguageGerman);
        dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
        // Installed before the form exists, so that a dialog raised while it is built is recorded
        // instead of shown.
        platform::dialogs::SetDialogService(dialogs);
        form = std::make_unique<THeadForm>();
        form->resize(1000, 760);
        form->show();
        // A failure here ends SetUp, and googletest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // a fixed zoom, so that a centimetre is a known number of pixels
        setZoom(100);
    }
    // Sets the editor's zoom as the user does in the ribbon.
    void setZoom(int percent)
    {
        qobject_cast<platform::widgets::RibbonSpinEdit *>(
            form->RibbonMenu->FindItem(QStringLiteral("EditZoom")))
            ->UserSetValue(percent);
        // Lets the pending layout and ruler updates run before a test reads positions.
        QApplication::processEvents();
    }
    qreal firstLineWidth() const
    {
        // The width the layout gives the line, not that of the words in it, so it follows the
        // margins directly. Needs a first block that is laid out with at least one line.
        return edit()->document()->firstBlock().layout()->lineAt(0).width();
    }
    void TearDown() override
    {
        // The form goes first, so that whatever it does while closing still finds the scripted
        // service.
        form.reset();
        platform::dialogs::SetDialogService(nullptr);
    }

    TRichTextEdit *edit() const { return form->RichText; }
    bool rulerButtonDown() const
    {
        return qobject_cast<RibbonButton *>(
            form->RibbonMenu->FindItem(QStringLiteral("ButtonViewRuler")))
            ->Down();
    }
    void showRulers()
    {
        // The command toggles the rulers, so running it while they show would hide them.
        if (!rulerButtonDown())
            form->RunCommand(QStringLiteral("ButtonViewRuler"));
        QApplication::processEvents();
    }
    // Drags in a ruler from one point to another as the mouse does.
    static void drag(QWidget *ruler, QPoint from, QPoint to)
    {
        QTest::mousePress(ruler, Qt::LeftButton, {}, from);
        // The stop halfway gives the ruler a move with the button held before the one that reaches
        // the target. For a drag from x 100 to x 24 the moves go to 62 and then 24.
        QTest::mouseMove(ruler, (from + to) / 2);
        QTest::mouseMove(ruler, to);
        QTest::mouseRelease(ruler, Qt::LeftButton, {}, to);
    }
    // Drags the right margin two shown centimetres to the left at the editor's zoom: the
    // page's margin moves two centimetres, the text gets narrower and takes more lines.
    void dragRightMarginTwoCentimetres()
    {
        // Expects both side margins still at 1134 twips and the first block long enough to wrap
        // further, so a test has to call it before it drags the left margin. Its assertions end
        // only this helper, not the calling test.
        TEditorRuler *ruler = form->WPRulerH;
        const qreal scale = edit()->zoom() / 100.0;
        // At 50 % two centimetres are 38 pixels, at 150 % they are 113.
        const int shown = qRound(2 * PxPerCm * scale);
        const int linesBefore = firstBlockLines();
        const qreal widthBefore = firstLineWidth();
        const QPoint right = ruler->MarkerPoint(Marker::RightMargin);
        // Both ends of the drag must lie inside the ruler. At a high zoom the caller has to scroll
        // the page's right edge into view first.
        ASSERT_TRUE(ruler->rect().contains(right));
        ASSERT_TRUE(ruler->rect().contains(right - QPoint(shown, 0)));
        drag(ruler, right, right - QPoint(shown, 0));
        // A shown pixel is 15 twips divided by the scale: 30 at 50 %, 10 at 150 %. The tolerance
        // of 60 therefore allows two pixels at the smaller zoom.
        EXPECT_NEAR(setup().RightMargin, 1134 + 1134, 60);
        EXPECT_EQ(setup().LeftMargin, 1134);
        EXPECT_GT(firstBlockLines(), linesBefore);
        // the lines are laid out at 100 % whatever the zoom
        EXPECT_NEAR(firstLineWidth(), widthBefore - 2 * PxPerCm, 2);
        EXPECT_NEAR(ruler->MarkerPoint(Marker::RightMargin).x(), right.x() - shown, 1);
    }
    QString undoTip() const
    {
        // The footer of the button's tip names the step that undo would take back next, which lets
        // tests check how a change was labelled.
        return form->RibbonMenu->FindItem(QStringLiteral("ButtonUndo"))->ScreenTip().footer;
    }
    int firstBlockLines() const { return edit()->document()->firstBlock().layout()->lineCount(); }
    const platform::richtext::TPageSetup &setup() const
    {
        // A reference to the document's own page setup. Take a copy to compare a value across a
        // drag.
        return edit()->richDocument().pageSetup();
    }
    QList<TDialogCall> calls(TDialogCall::Operation operation) const
    {
        // The calls of one kind in the order they were made, since the test began or since the
        // last ClearCalls.
        QList<TDialogCall> found;
        for (const TDialogCall &call : dialogs->Calls()) {
            if (call.operation == operation)
                found << call;
        }
        return found;
    }

    // Shared with the global dialog service, so the fixture can read the calls the form causes.
    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;
    std::unique_ptr<THeadForm> form;
};

} // namespace

TEST_F(HeadFormEditorTest, ViewRulerShowsBothRulersAndIsKeptBetweenUses)
{
    // Looked up by object name, which proves that both rulers are children of the form under these
    // names.
    auto *rulerH = form->findChild<TEditorRuler *>(QStringLiteral("WPRulerH"));
    auto *rulerV = form->findChild<TEditorRuler *>(QStringLiteral("WPRulerV"));
    ASSERT_TRUE(rulerH && rulerV);
    EXPECT_FALSE(rulerButtonDown());
    EXPECT_FALSE(rulerH->isVisible());
    EXPECT_FALSE(rulerV->isVisible());

    form->RunCommand(QStringLiteral("ButtonViewRuler"));
    EXPECT_TRUE(rulerButtonDown());
    EXPECT_TRUE(rulerH->isVisible());
    EXPECT_TRUE(rulerV->isVisible());
    // the ruler stands over the edit, the vertical one beside it
    EXPECT_LE(rulerH->geometry().bottom(), edit()->geometry().top());
    EXPECT_LE(rulerV->geometry().right(), edit()->geometry().left());

    // the next use of the window (new text, shown again) keeps the rulers
    form->hide();
    // Shows the same form object with another type and value, so the rulers' state has to survive
    // both setters and the hiding in between.
    form->SetHeadType(201);
    form->SetValue(QStringLiteral("Neuer Text"));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_TRUE(rulerH->isVisible());
    EXPECT_TRUE(rulerV->isVisible());

    // The same command again hides both rulers, as it toggles.
    form->RunCommand(QStringLiteral("ButtonViewRuler"));
    EXPECT_FALSE(rulerH->isVisible());
    EXPECT_FALSE(rulerV->isVisible());
}

TEST_F(HeadFormEditorTest, DraggingMarginsChangesThePageAndCanBeUndone)
{
    showRulers();
    // at half size the whole page's height shows in the vertical ruler
    setZoom(50);
    // a text long enough that a narrower page certainly takes more lines
    form->SetValue(QString::fromUtf8(LongText).repeated(5));
    TEditorRuler *rulerH = form->WPRulerH;
    TEditorRuler *rulerV = form->WPRulerV;
    const int linesBefore = firstBlockLines();
    const qreal widthBefore = firstLineWidth();
    // Halved for zoom 50: one centimetre is 19 pixels, which the ruler turns back into 570 twips
    // against the expected 567.
    const auto cm = [](qreal n) { return qRound(n * PxPerCm / 2); };
    // The vertical drags need the bottom marker inside the ruler; a press outside it would not hit
    // the marker.
    ASSERT_LT(rulerV->MarkerPoint(Marker::BottomMargin).y(), rulerV->height());

    // the right margin 2 cm to the left
    dragRightMarginTwoCentimetres();
    EXPECT_EQ(undoTip(), QStringLiteral("Seitenränder"));

    // the left margin 1 cm to the right
    const QPoint left = rulerH->MarkerPoint(Marker::LeftMargin);
    // The marker is read only after the right margin has moved, so the drag starts where the ruler
    // draws it now.
    drag(rulerH, left, left + QPoint(cm(1), 0));
    EXPECT_NEAR(setup().LeftMargin, 1134 + 567, 60);

    // the bottom margin 3 cm up, the top margin 1 cm down
    const QPoint bottom = rulerV->MarkerPoint(Marker::BottomMargin);
    drag(rulerV, bottom, bottom - QPoint(0, cm(3)));
    // Three centimetres are 57 pixels at this zoom, or 1710 twips against the expected 1701, well
    // within the 60 allowed.
    EXPECT_NEAR(setup().BottomMargin, 1134 + 3 * 567, 60);
    const QPoint top = rulerV->MarkerPoint(Marker::TopMargin);
    drag(rulerV, top, top + QPoint(0, cm(1)));
    EXPECT_NEAR(setup().TopMargin, 1134 + 567, 60);

    // each drag is one step of the editor's undo
    for (int i = 0; i < 4; ++i)
        form->RunCommand(QStringLiteral("ButtonUndo"));
    // Four drags and four undo steps lead back to the default page. Had a drag left a step for
    // each mouse move, margins would still differ here.
    EXPECT_EQ(setup(), platform::richtext::TPageSetup());
    EXPECT_EQ(firstBlockLines(), linesBefore);
    EXPECT_NEAR(firstLineWidth(), widthBefore, 0.5);
    // Redo starts with the oldest of the undone drags, the right margin: 1134 + 1134 = 2268.
    form->RunCommand(QStringLiteral("ButtonRedo"));
    EXPECT_NEAR(setup().RightMargin, 2268, 60);

    // a margin is never dragged beyond the page or over the other margin
    const QPoint rightNow = rulerH->MarkerPoint(Marker::RightMargin);
    // The target lies far left of the page and of the left margin. The ruler has to stop so that
    // at least 567 twips, one centimetre, of text width remain.
    drag(rulerH, rightNow, QPoint(-2000, rightNow.y()));
    EXPECT_GE(setup().textWidth(), 567);
    EXPECT_GE(setup().RightMargin, 0);
}

// At 150 % a drag of two shown centimetres in the ruler moves the margin two centimetres of
// the page, as at 100 %; the text keeps inside the new margin as the view shows it.
TEST_F(HeadFormEditorTest, DraggingMarginsAtOneHundredFiftyPercent)
{
    showRulers();
    setZoom(150);
    ASSERT_EQ(edit()->zoom(), 150);
    form->SetValue(QString::fromUtf8(LongText).repeated(5));
    TEditorRuler *rulerH = form->WPRulerH;
    const qreal widthBefore = firstLineWidth();
    // One centimetre is 57 pixels at zoom 150, which come back as 570 twips.
    const auto cm = [](qreal n) { return qRound(n * PxPerCm * 1.5); };

    // the page's right edge in view, the right margin 2 cm to the left
    edit()->horizontalScrollBar()->setValue(edit()->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    dragRightMarginTwoCentimetres();

    edit()->horizontalScrollBar()->setValue(0);
    QApplication::processEvents();
    const QPoint left = rulerH->MarkerPoint(Marker::LeftMargin);
    ASSERT_TRUE(rulerH->rect().contains(left));
    drag(rulerH, left, left + QPoint(cm(1), 0));
    EXPECT_NEAR(setup().LeftMargin, 1134 + 567, 60);
    // Two centimetres from the right and one from the left take about 113 pixels off the line.
    // Lines are measured at 100 %, so the zoom does not enter here.
    EXPECT_NEAR(firstLineWidth(), widthBefore - 3 * PxPerCm, 3);

    // every line ends inside the right margin as drawn
    const qreal textRight = (edit()->document()->documentMargin()
                                + platform::richtext::twipsToPx(setup().textWidth()))
        * 1.5;
    const QTextLayout *layout = edit()->document()->firstBlock().layout();
    for (int i = 0; i < layout->lineCount(); ++i)
        EXPECT_LE((layout->position().x() + layout->lineAt(i).naturalTextRect().right()) * 1.5,
            textRight + 0.5)
            << "line " << i;
}

TEST_F(HeadFormEditorTest, DraggingIndentsChangesTheParagraph)
{
    showRulers();
    form->SetValue(QString::fromUtf8(LongText) + QStringLiteral("\nZweiter Absatz"));
    // The indent markers belong to the paragraph at the cursor, so the cursor has to be in the
    // first one.
    edit()->moveCursor(QTextCursor::Start);
    TEditorRuler *ruler = form->WPRulerH;
    const int linesBefore = firstBlockLines();
    const int cm = qRound(PxPerCm);

    const QPoint leftIndent = ruler->MarkerPoint(Marker::LeftIndent);
    drag(ruler, leftIndent, leftIndent + QPoint(2 * cm, 0));
    // A copy of the format as it is after this drag; later drags do not change it, so the next
    // checks fetch the format again.
    const QTextBlockFormat first = edit()->document()->firstBlock().blockFormat();
    // Two centimetres are 76 pixels here, or 1140 twips against 1134. A missing attribute counts
    // as 0.
    EXPECT_NEAR(getAttr(first, ParAttr::IndentLeft).value_or(0), 1134, 30);
    EXPECT_GT(firstBlockLines(), linesBefore);
    // the first line moved along with the paragraph
    EXPECT_NEAR(ruler->MarkerPoint(Marker::FirstIndent).x(), leftIndent.x() + 2 * cm, 1);

    // IndentFirst counts from the left indent, not from the margin. With the left indent at 2 cm,
    // one more centimetre gives 567 and not 3 * 567.
    const QPoint firstIndent = ruler->MarkerPoint(Marker::FirstIndent);
    drag(ruler, firstIndent, firstIndent + QPoint(cm, 0));
    EXPECT_NEAR(
        getAttr(edit()->document()->firstBlock().blockFormat(), ParAttr::IndentFirst).value_or(0),
        567, 30);

    const QPoint rightIndent = ruler->MarkerPoint(Marker::RightIndent);
    // The right indent grows towards the left: 114 pixels make 1710 twips against the expected
    // 1701.
    drag(ruler, rightIndent, rightIndent - QPoint(3 * cm, 0));
    EXPECT_NEAR(
        getAttr(edit()->document()->firstBlock().blockFormat(), ParAttr::IndentRight).value_or(0),
        3 * 567, 30);

    EXPECT_EQ(undoTip(), QStringLiteral("Einzug"));
    // only the paragraph at the cursor changed
    const QTextBlockFormat second = edit()->document()->lastBlock().blockFormat();
    EXPECT_EQ(getAttr(second, ParAttr::IndentLeft).value_or(0), 0);
    EXPECT_EQ(getAttr(second, ParAttr::IndentRight).value_or(0), 0);

    // three steps back leave the paragraph as it was
    for (int i = 0; i < 3; ++i)
        form->RunCommand(QStringLiteral("ButtonUndo"));
    EXPECT_EQ(
        getAttr(edit()->document()->firstBlock().blockFormat(), ParAttr::IndentLeft).value_or(0),
        0);
    EXPECT_EQ(firstBlockLines(), linesBefore);
}

TEST_F(HeadFormEditorTest, InATableCellTheIndentsCountFromTheCell)
{
    showRulers();
    form->SetValue(QString());
    // Inserts a table without asking for its size; the test relies on at least three columns of
    // equal width.
    form->RunCommand(QStringLiteral("ButtonInsertTable"));
    const QList<QTextFrame *> frames = edit()->document()->rootFrame()->childFrames();
    ASSERT_EQ(frames.size(), 1);
    auto *table = qobject_cast<QTextTable *>(frames[0]);
    ASSERT_TRUE(table);
    TEditorRuler *ruler = form->WPRulerH;
    // The page's text edges, read while they still serve as reference for the cells. 17 cm are
    // about 642 pixels, so a third is 214.
    const int textLeft = ruler->MarkerPoint(Marker::LeftMargin).x();
    const int textRight = ruler->MarkerPoint(Marker::RightMargin).x();
    // the middle one of three equal columns
    edit()->setTextCursor(table->cellAt(0, 1).firstCursorPosition());
    const QPoint left = ruler->MarkerPoint(Marker::LeftIndent);
    const QPoint right = ruler->MarkerPoint(Marker::RightIndent);
    const int third = (textRight - textLeft) / 3;
    // The tolerance of 8 pixels leaves room for the cell's border and padding.
    EXPECT_NEAR(left.x(), textLeft + third, 8);
    EXPECT_NEAR(right.x(), textLeft + 2 * third, 8);
    EXPECT_LT(left.x(), right.x());

    // the cell's paragraph takes an indent of one centimetre from the cell's edge
    const int cm = qRound(PxPerCm);
    drag(ruler, left, left + QPoint(cm, 0));
    const QTextBlock block = table->cellAt(0, 1).firstCursorPosition().block();
    EXPECT_NEAR(getAttr(block.blockFormat(), ParAttr::IndentLeft).value_or(0), 567, 30);
    // The neighbouring cell must stay without an indent, since the drag applies to the cursor's
    // paragraph only.
    EXPECT_EQ(getAttr(table->cellAt(0, 0).firstCursorPosition().block().blockFormat(),
                  ParAttr::IndentLeft)
                  .value_or(0),
        0);
    // the columns share the width anew, so the cell itself may move a little
    EXPECT_GT(ruler->MarkerPoint(Marker::LeftIndent).x(), left.x() + cm / 2);
    // The line's x counts from its own block, so a shift of the column does not affect it: one
    // centimetre is 37.8 pixels.
    EXPECT_NEAR(block.layout()->lineAt(0).x(), PxPerCm, 1);
}

TEST_F(HeadFormEditorTest, ClickAddsATabStopAndDraggingItOffRemovesIt)
{
    showRulers();
    form->SetValue(QStringLiteral("Name\tWert"));
    TEditorRuler *ruler = form->WPRulerH;
    const QTextBlock block = edit()->document()->firstBlock();
    // Position 5 is the "W" after "Name" and the tab. Its x before the click shows later that the
    // new stop moved the text and not a default stop that happened to match.
    const qreal tabXBefore = block.layout()->lineAt(0).cursorToX(5);

    QTest::mouseClick(ruler, Qt::LeftButton, {}, ruler->PointAtTwips(3 * 567));
    QList<QTextOption::Tab> tabs = edit()->document()->firstBlock().blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_EQ(tabs[0].type, QTextOption::LeftTab);
    EXPECT_EQ(undoTip(), QStringLiteral("Tabulatoren"));
    // Qt keeps tab positions in pixels, so they are converted before the comparison with 3 * 567 =
    // 1701 twips.
    EXPECT_NEAR(platform::richtext::pxToTwips(tabs[0].position), 3 * 567, 30);
    // the text after the tab now starts at the stop
    const qreal tabX = edit()->document()->firstBlock().layout()->lineAt(0).cursorToX(5);
    EXPECT_NE(tabX, tabXBefore);
    EXPECT_NEAR(tabX, 3 * PxPerCm, 3);

    // a second one, then the first dragged within the ruler to 5 cm
    QTest::mouseClick(ruler, Qt::LeftButton, {}, ruler->PointAtTwips(8 * 567));
    // The target is 7 pixels lower but still on the ruler, so the stop moves instead of being
    // removed.
    drag(ruler, ruler->MarkerPoint(Marker::Tab, 0), ruler->PointAtTwips(5 * 567) + QPoint(0, 7));
    tabs = edit()->document()->firstBlock().blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 2);
    // The list stays sorted by position: the moved stop at 5 cm comes before the one at 8 cm.
    EXPECT_NEAR(platform::richtext::pxToTwips(tabs[0].position), 5 * 567, 30);
    EXPECT_NEAR(platform::richtext::pxToTwips(tabs[1].position), 8 * 567, 30);

    // dragged off the ruler, a stop is gone
    const QPoint stop = ruler->MarkerPoint(Marker::Tab, 1);
    // Index 1 is the stop at 8 cm. Letting go 40 pixels past the ruler's height takes it away, and
    // the one at 5 cm must stay.
    drag(ruler, stop, stop + QPoint(0, ruler->height() + 40));
    tabs = edit()->document()->firstBlock().blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_NEAR(platform::richtext::pxToTwips(tabs[0].position), 5 * 567, 30);
}

TEST_F(HeadFormEditorTest, RulersFollowZoomAndScrolling)
{
    showRulers();
    TEditorRuler *ruler = form->WPRulerH;
    // The distance between the two margin markers does not depend on the scroll position, so it
    // shows the zoom alone: 17 cm, about 642 pixels at 100 % and twice that at 200 %.
    const int width100
        = ruler->MarkerPoint(Marker::RightMargin).x() - ruler->MarkerPoint(Marker::LeftMargin).x();
    auto *zoom = qobject_cast<platform::widgets::RibbonSpinEdit *>(
        form->RibbonMenu->FindItem(QStringLiteral("EditZoom")));
    zoom->UserSetValue(200);
    QApplication::processEvents();
    const int width200
        = ruler->MarkerPoint(Marker::RightMargin).x() - ruler->MarkerPoint(Marker::LeftMargin).x();
    EXPECT_NEAR(width200, 2 * width100, 2);
    EXPECT_NEAR(width100, 17 * PxPerCm, 2);

    // at 200 % the page is wider than the view: scrolling moves the ruler's marks along
    QScrollBar *bar = edit()->horizontalScrollBar();
    // Without a scroll range setValue would have no effect, and the next check would fail for the
    // wrong reason.
    ASSERT_GT(bar->maximum(), 0);
    const int left = ruler->MarkerPoint(Marker::LeftMargin).x();
    bar->setValue(100);
    // The bar counts in pixels, so the marker moves by exactly 100 and needs no tolerance.
    EXPECT_EQ(ruler->MarkerPoint(Marker::LeftMargin).x(), left - 100);
    // Read at the top of the document; the text set next is long enough to give the view a
    // vertical range of more than 100.
    const int topBefore = form->WPRulerV->MarkerPoint(Marker::TopMargin).y();
    form->SetValue(QString::fromUtf8(LongText).repeated(40));
    QScrollBar *vertical = edit()->verticalScrollBar();
    ASSERT_GT(vertical->maximum(), 100);
    vertical->setValue(100);
    EXPECT_EQ(form->WPRulerV->MarkerPoint(Marker::TopMargin).y(), topBefore - 100);
}

namespace {

// Files to drop: a picture, RTF text with an ANSI letter, a file the editor refuses and
// a damaged RTF file.
struct DropFiles
{
    // Removes the folder and the files with the struct, so the struct has to outlive every drop
    // that reads them.
    QTemporaryDir dir;
    QString png, wide, rtf, text, damaged;

    DropFiles()
    {
        const QDir root(dir.path());
        png = root.filePath(QStringLiteral("bild.png"));
        QImage small(40, 20, QImage::Format_RGB32);
        small.fill(Qt::red);
        small.save(png);
        // The capital suffix checks that file names are matched without regard to case. At 2000
        // pixels, or 30000 twips, the picture is far wider than the text.
        wide = root.filePath(QStringLiteral("breit.PNG"));
        QImage large(2000, 100, QImage::Format_RGB32);
        large.fill(Qt::blue);
        large.save(wide, "PNG");
        // The escape \'df is the letter ß in code page 1252, so a correct reader yields "Große ".
        rtf = write(QStringLiteral("text.rtf"), "{\\rtf1\\ansi\\ansicpg1252 Gro\\'dfe }");
        text = write(QStringLiteral("notiz.txt"), "Notiz");
        // Opens two groups and closes neither.
        damaged = write(QStringLiteral("kaputt.rtf"), "{\\rtf1 {\\b offen");
    }
    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString path = QDir(dir.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file is closed when the function returns, so its bytes are on disk before anyone
        // opens the path.
        return path;
    }
};

// The caller keeps the returned data alive until the drop is done, because drop events hold only a
// pointer to it.
std::unique_ptr<QMimeData> filesData(const QStringList &paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    // file managers put the paths as text beside the list
    data->setText(paths.join(u'\n'));
    return data;
}

struct DropResult
{
    // Whether the enter event was accepted, that is, whether a user would see a drop cursor.
    bool enterAccepted = false;
    bool dropAccepted = false;
};

// Drags the data over the viewport point and drops it there as the window system does.
DropResult dropAt(QWidget *viewport, const QPoint &pos, const QMimeData *data)
{
    DropResult result;
    // The enter has to come first: QApplication passes the following move and drop on to the
    // widget that accepted it.
    QDragEnterEvent enter(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    result.enterAccepted = enter.isAccepted();
    QDragMoveEvent move(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    result.dropAccepted = drop.isAccepted();
    return result;
}

} // namespace

TEST_F(HeadFormEditorTest, DroppedPictureAndRtfLandWhereTheyAreDropped)
{
    DropFiles files;
    form->SetValue(QStringLiteral("Anfang Ende"));
    QTextCursor at(edit()->document());
    at.setPosition(7); // before "Ende"
    // One pixel to the right of the boundary is still nearer to position 7 than to 8, so the drop
    // lands before the "E".
    const QPoint pos = edit()->cursorRect(at).center() + QPoint(1, 0);

    auto picture = filesData({ files.png });
    const DropResult pictureDrop = dropAt(edit()->viewport(), pos, picture.get());
    EXPECT_TRUE(pictureDrop.enterAccepted);
    EXPECT_TRUE(pictureDrop.dropAccepted);
    QTextCursor check(edit()->document());
    // A cursor reports the format of the character before it, so position 8 describes the picture
    // that now stands at index 7.
    check.setPosition(8);
    ASSERT_TRUE(check.charFormat().isImageFormat());
    const QTextImageFormat image = check.charFormat().toImageFormat();
    // The document stores the picture in its own size, under the name the image format refers to.
    EXPECT_EQ(edit()->richDocument().image(image.name()).size(), QSize(40, 20));
    // A picture counts as one character in the text, U+FFFC.
    EXPECT_EQ(edit()->toPlainText(), QStringLiteral("Anfang \ufffcEnde"));

    // the RTF's text goes where it is dropped, its ANSI letters decoded
    QTextCursor before(edit()->document());
    before.setPosition(0);
    const QPoint start = edit()->cursorRect(before).center() + QPoint(1, 0);
    auto rtf = filesData({ files.rtf });
    EXPECT_TRUE(dropAt(edit()->viewport(), start, rtf.get()).dropAccepted);
    EXPECT_EQ(edit()->toPlainText(), QStringLiteral("Gro\u00dfe Anfang \ufffcEnde"));

    // each drop is one step to take back
    form->RunCommand(QStringLiteral("ButtonUndo"));
    EXPECT_EQ(edit()->toPlainText(), QStringLiteral("Anfang \ufffcEnde"));
    form->RunCommand(QStringLiteral("ButtonUndo"));
    EXPECT_EQ(edit()->toPlainText(), QStringLiteral("Anfang Ende"));
    // Successful drops stay silent.
    EXPECT_TRUE(calls(TDialogCall::ShowMessage).isEmpty());
}

TEST_F(HeadFormEditorTest, DroppedPicturesFitTheTextWidth)
{
    DropFiles files;
    form->SetValue(QString());
    auto data = filesData({ files.wide });
    EXPECT_TRUE(dropAt(edit()->viewport(), QPoint(5, 5), data.get()).dropAccepted);
    QTextCursor check(edit()->document());
    check.setPosition(1);
    ASSERT_TRUE(check.charFormat().isImageFormat());
    const QTextImageFormat image = check.charFormat().toImageFormat();
    // The picture is reduced to the text width, and its height keeps the proportion of 2000 to
    // 100, a twentieth of the width.
    EXPECT_NEAR(platform::richtext::pxToTwips(image.width()), setup().textWidth(), 2);
    EXPECT_NEAR(platform::richtext::pxToTwips(image.height()), setup().textWidth() / 20, 2);

    // picture data (from a browser, another program) is taken too
    auto pictureData = std::make_unique<QMimeData>();
    QImage green(30, 30, QImage::Format_RGB32);
    green.fill(Qt::green);
    pictureData->setImageData(green);
    EXPECT_TRUE(dropAt(edit()->viewport(), QPoint(5, 5), pictureData.get()).dropAccepted);
    EXPECT_EQ(edit()->richDocument().imageNames().size(), 2);
}

TEST_F(HeadFormEditorTest, ADropThatOverflowsThePageIsTakenBackAsTypingIs)
{
    DropFiles files;
    const QString tall = QDir(files.dir.path()).filePath(QStringLiteral("hoch.png"));
    // 3000 pixels are 45000 twips, more than a page holds. The picture is only 100 pixels wide, so
    // fitting it to the text width does not reduce its height.
    QImage picture(100, 3000, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(tall));
    form->SetValue(QStringLiteral("Anfang Ende"));
    auto data = filesData({ tall });
    // The result is left unchecked, because only the unchanged document counts and not whether the
    // drop event was accepted.
    dropAt(edit()->viewport(), edit()->cursorRect().center(), data.get());
    EXPECT_EQ(edit()->toPlainText(), QStringLiteral("Anfang Ende"));
    EXPECT_LE(edit()->contentHeightTwips(), setup().textHeight());
}

TEST_F(HeadFormEditorTest, RefusedAndDamagedFilesChangeNothing)
{
    DropFiles files;
    form->SetValue(QStringLiteral("Anfang Ende"));
    // Taken before any drop, so each case is compared with the same untouched state: the RTF, the
    // plain text and the number of undo steps.
    const QString rtfBefore = form->GetRTFValue();
    const int stepsBefore = edit()->document()->availableUndoSteps();
    const QPoint pos = edit()->cursorRect().center();

    struct Case
    {
        const char *what;
        QStringList paths;
        bool accepted; // the drag shows a drop cursor
    };
    // One file of a refused type turns the whole drag away. A damaged or missing file shows up
    // only on reading, after the drag was accepted, and then none of the files is inserted, not
    // even the good picture beside it.
    const Case cases[] = {
        { "text file", { files.text }, false },
        { "picture with a text file", { files.png, files.text }, false },
        { "damaged RTF", { files.damaged }, true },
        { "picture with a damaged RTF", { files.png, files.damaged }, true },
        { "missing picture", { QDir(files.dir.path()).filePath(QStringLiteral("fehlt.png")) },
            true },
    };
    for (const Case &c : cases) {
        // Forgets the messages of the case before, so the count belongs to this case alone.
        dialogs->ClearCalls();
        auto data = filesData(c.paths);
        const DropResult result = dropAt(edit()->viewport(), pos, data.get());
        EXPECT_EQ(result.enterAccepted, c.accepted) << c.what;
        EXPECT_EQ(form->GetRTFValue(), rtfBefore) << c.what;
        EXPECT_EQ(edit()->toPlainText(), QStringLiteral("Anfang Ende")) << c.what;
        EXPECT_EQ(edit()->document()->availableUndoSteps(), stepsBefore) << c.what;
        // what was taken but cannot be read is reported
        const QList<TDialogCall> messages = calls(TDialogCall::ShowMessage);
        // Exactly one message for the whole drop, also with two files. A refused drag needs none,
        // as the cursor has already shown it.
        EXPECT_EQ(messages.size(), c.accepted ? 1 : 0) << c.what;
        if (!messages.isEmpty()) {
            EXPECT_EQ(messages[0].kind, platform::dialogs::TMessageKind::Error) << c.what;
        }
    }

    // plain text dragged in stays the edit's own business
    QMimeData plain;
    plain.setText(QStringLiteral("Mitte "));
    QTextCursor at(edit()->document());
    at.setPosition(7);
    EXPECT_TRUE(dropAt(edit()->viewport(), edit()->cursorRect(at).center(), &plain).dropAccepted);
    EXPECT_EQ(edit()->toPlainText(), QStringLiteral("Anfang Mitte Ende"));
}

TEST_F(HeadFormEditorTest, ClickOnHyperlinkOpensItAndOnFieldSelectsIt)
{
    // Builds "Siehe Hilfeseite und Programm Liste <Listen-Name>", with the web link at 6, the
    // program link at 21 and the field at 36. The tests find these places by the first H, P and <.
    form->SetHeadType(100);
    form->SetValue(QStringLiteral("Siehe "));
    QTextCursor cursor(edit()->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.org/hilfe"));
    link.setForeground(Qt::blue);
    cursor.insertText(QStringLiteral("Hilfeseite"), link);
    // An explicit empty format ends the link; otherwise the inserted words would take over the
    // anchor.
    cursor.insertText(QStringLiteral(" und "), QTextCharFormat());
    QTextCharFormat local;
    local.setAnchor(true);
    local.setAnchorHref(QStringLiteral("file:///usr/bin/xterm"));
    cursor.insertText(QStringLiteral("Programm"), local);
    cursor.insertText(QStringLiteral(" Liste "), QTextCharFormat());
    // The command inserts the field at the editor's own cursor, which is not the one that wrote
    // the text.
    edit()->setTextCursor(cursor);
    form->RunCommand(QStringLiteral("ButtonInsertFillName"));
    const QString text = edit()->toPlainText();
    ASSERT_EQ(text, QStringLiteral("Siehe Hilfeseite und Programm Liste <Listen-Name>"));

    // Asks the edit for the character's place at each call, so it stays right after the zoom
    // changes. The 2 pixels put the click just past the position's left edge.
    const auto pointAt = [&](int position) {
        QTextCursor c(edit()->document());
        c.setPosition(position);
        return edit()->cursorRect(c).center() + QPoint(2, 0);
    };
    QTest::mouseClick(edit()->viewport(), Qt::LeftButton, {}, pointAt(int(text.indexOf(u'H')) + 3));
    QList<TDialogCall> opened = calls(TDialogCall::OpenDocument);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].text, QStringLiteral("https://example.org/hilfe"));

    // a link to a program on this computer is not followed
    QTest::mouseClick(edit()->viewport(), Qt::LeftButton, {}, pointAt(int(text.indexOf(u'P')) + 3));
    // Calls add up over the test, so an unchanged count of 1 means that this click opened nothing.
    EXPECT_EQ(calls(TDialogCall::OpenDocument).size(), 1);
    // nor is plain text a link
    QTest::mouseClick(edit()->viewport(), Qt::LeftButton, {}, pointAt(1));
    EXPECT_EQ(calls(TDialogCall::OpenDocument).size(), 1);

    // a click into the placeholder selects all of it
    QTest::mouseClick(edit()->viewport(), Qt::LeftButton, {}, pointAt(int(text.indexOf(u'<')) + 4));
    // The click falls inside the field at position 40, yet the selection covers all 13 characters
    // from 36 on.
    EXPECT_EQ(edit()->textCursor().selectedText(), QStringLiteral("<Listen-Name>"));
    EXPECT_EQ(platform::richtext::fieldKind(edit()->textCursor().charFormat()),
        platform::richtext::FieldKind::TextObject);

    // at 200 % the clicks find the characters where the zoom shows them
    setZoom(200);
    ASSERT_EQ(edit()->zoom(), 200);
    // A click in plain text drops the field's selection and sets the cursor at the clicked
    // position.
    QTest::mouseClick(edit()->viewport(), Qt::LeftButton, {}, pointAt(1));
    EXPECT_FALSE(edit()->textCursor().hasSelection());
    EXPECT_EQ(edit()->textCursor().position(), 1);
    QTest::mouseClick(edit()->viewport(), Qt::LeftButton, {}, pointAt(int(text.indexOf(u'<')) + 9));
    EXPECT_EQ(edit()->textCursor().selectedText(), QStringLiteral("<Listen-Name>"));
    QTest::mouseClick(edit()->viewport(), Qt::LeftButton, {}, pointAt(int(text.indexOf(u'H')) + 7));
    // The web link opened once at 100 % and once at 200 %.
    EXPECT_EQ(calls(TDialogCall::OpenDocument).size(), 2);
}

// Needs no window, as the decision is a static function on the address. It goes by the scheme:
// http, https and mailto pass, a bare path has none, and https without a host is refused too.
TEST(EditorFieldClicks, OnlyWebAndMailAddressesAreOpened)
{
    struct Case
    {
        const char *url;
        bool opened;
    };
    const Case cases[] = {
        { "https://example.org/a?b=c", true },
        { "http://example.org", true },
        { "mailto:pruefer@example.org", true },
        { "file:///etc/passwd", false },
        { "/usr/bin/xterm", false },
        { "javascript:alert(1)", false },
        { "smb://server/share", false },
        { "https://", false },
        { "", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TEditorFieldClicks::MayOpen(QString::fromUtf8(c.url)), c.opened) << c.url;
}

namespace {

// The glyph's pixels: what is drawn above the colour bar.
int glyphPixels(const QImage &icon)
{
    int count = 0;
    for (int y = 0; y < 13; ++y) {
        for (int x = 0; x < icon.width(); ++x)
            count += icon.pixelColor(x, y).alpha() > 0 ? 1 : 0;
    }
    return count;
}

} // namespace

TEST_F(HeadFormEditorTest, ColourGalleriesColourTheSelectionAndShowTheColourAsABar)
{
    form->SetValue(QStringLiteral("rot und gelb"));
    struct Case
    {
        const char *gallery;
        QColor color;
    };
    // The block colour comes last because its pass appends a paragraph, which would change the
    // text for the others.
    const Case cases[] = {
        { "EditTextColor", QColor(Qt::red) },
        { "EditBackColor", QColor(Qt::yellow) },
        { "EditBlockColor", QColor(0x99, 0xcc, 0xff) },
    };
    for (const Case &c : cases) {
        QTextCursor select(edit()->document());
        select.setPosition(0);
        // Selects "rot", characters 0 to 2. Position 2 then lies in the coloured word and position
        // 9 in "gelb".
        select.setPosition(3, QTextCursor::KeepAnchor);
        edit()->setTextCursor(select);
        auto *gallery = qobject_cast<RibbonColorGallery *>(
            form->RibbonMenu->FindItem(QLatin1String(c.gallery)));
        ASSERT_TRUE(gallery) << c.gallery;
        gallery->UserSetColor(c.color);

        QTextCursor red(edit()->document());
        red.setPosition(2);
        QTextCursor plain(edit()->document());
        plain.setPosition(9);
        if (QLatin1String(c.gallery) == QLatin1String("EditTextColor")) {
            EXPECT_EQ(red.charFormat().foreground().color(), c.color);
            // Looks for the property itself, not a colour, so that even a default colour written
            // to the unselected text would be noticed.
            EXPECT_FALSE(plain.charFormat().hasProperty(QTextFormat::ForegroundBrush));
        } else if (QLatin1String(c.gallery) == QLatin1String("EditBackColor")) {
            EXPECT_EQ(red.charFormat().background().color(), c.color);
            EXPECT_FALSE(plain.charFormat().hasProperty(QTextFormat::BackgroundBrush));
        } else {
            // Shading belongs to the whole paragraph, so it is read from the block format and
            // there is no unselected part to compare.
            EXPECT_EQ(platform::richtext::shadingColor(red.blockFormat()), c.color);
        }

        // the gallery's icon: its glyph over a bar of the colour at left 1, top 13
        auto *button = qobject_cast<QToolButton *>(form->RibbonMenu->ItemWidget(gallery));
        ASSERT_TRUE(button) << c.gallery;
        const QImage icon = button->icon().pixmap(16, 16).toImage();
        // Opposite corners of the bar, which covers columns 1 to 14 and rows 13 to 15. Columns 0
        // and 15 beside it stay transparent.
        EXPECT_EQ(icon.pixelColor(1, 13).rgb(), c.color.rgb()) << c.gallery;
        EXPECT_EQ(icon.pixelColor(14, 15).rgb(), c.color.rgb()) << c.gallery;
        EXPECT_EQ(icon.pixelColor(0, 14).alpha(), 0) << c.gallery;
        EXPECT_EQ(icon.pixelColor(15, 14).alpha(), 0) << c.gallery;
        EXPECT_GT(glyphPixels(icon), 10) << c.gallery << ": no glyph";

        // the cursor in uncoloured text: no bar
        QTextCursor away(edit()->document());
        // characterCount includes the closing paragraph mark, so the last valid position is one
        // less: 12 for these 12 letters and spaces.
        away.setPosition(edit()->document()->characterCount() - 1);
        if (QLatin1String(c.gallery) == QLatin1String("EditBlockColor")) {
            QTextCursor end(edit()->document());
            end.movePosition(QTextCursor::End);
            // The only paragraph is shaded, so no uncoloured place exists in it; a new one with an
            // empty block format provides it.
            end.insertBlock(QTextBlockFormat());
            away = end;
        }
        edit()->setTextCursor(away);
        // An invalid colour is how the gallery says that the text at the cursor has none.
        EXPECT_FALSE(gallery->Color().isValid()) << c.gallery;
        const QImage none = button->icon().pixmap(16, 16).toImage();
        EXPECT_EQ(none.pixelColor(5, 14).alpha(), 0) << c.gallery;
        // and back in the coloured text, the bar again
        QTextCursor back(edit()->document());
        back.setPosition(2);
        edit()->setTextCursor(back);
        EXPECT_EQ(button->icon().pixmap(16, 16).toImage().pixelColor(5, 14).rgb(), c.color.rgb())
            << c.gallery;
    }
}

TEST_F(HeadFormEditorTest, RibbonShowsTheProgramTitleAsDocumentName)
{
    auto *label = form->RibbonMenu->findChild<QLabel *>(QStringLiteral("RibbonDocumentName"));
    ASSERT_TRUE(label);
    const QString german = ProgramText(TextId::ProgramTitle).trimmed();
    EXPECT_FALSE(german.isEmpty());
    EXPECT_EQ(form->RibbonMenu->DocumentName(), german);
    EXPECT_EQ(label->text(), german);
    EXPECT_TRUE(label->isVisible());
    // the window shows its caption apart from the name
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Textblock bearbeiten"));
    // The name has to follow a change of language while the window is open. Nothing needs
    // restoring, as SetUp sets German again for each test.
    SetLanguages(LanguageEnglish, LanguageEnglish);
    EXPECT_EQ(form->RibbonMenu->DocumentName(), ProgramText(TextId::ProgramTitle).trimmed());
}

TEST_F(HeadFormEditorTest, ScreenshotsWithRulersAndColourGallery)
{
    showRulers();
    form->SetHeadType(101);
    form->SetValue(QString::fromUtf8(LongText) + QStringLiteral("\nPosition\tMenge\tPreis"));
    edit()->moveCursor(QTextCursor::Start);
    TEditorRuler *ruler = form->WPRulerH;
    const int cm = qRound(PxPerCm);
    const QPoint leftIndent = ruler->MarkerPoint(Marker::LeftIndent);
    // The indent goes to the first paragraph, where the cursor is. The tab stops set next belong
    // to the last one, with the three columns.
    drag(ruler, leftIndent, leftIndent + QPoint(cm, 0));
    edit()->moveCursor(QTextCursor::End);
    QTest::mouseClick(ruler, Qt::LeftButton, {}, ruler->PointAtTwips(4 * 567));
    QTest::mouseClick(ruler, Qt::LeftButton, {}, ruler->PointAtTwips(9 * 567));
    const QPoint right = ruler->MarkerPoint(Marker::RightMargin);
    drag(ruler, right, right - QPoint(cm, 0));
    // coloured words, so that the galleries show their bars
    QTextCursor words(edit()->document());
    words.movePosition(QTextCursor::End);
    // From the end back to the start of the paragraph and then to the word's end with the anchor
    // kept: this selects "Position".
    words.movePosition(QTextCursor::StartOfBlock);
    words.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    edit()->setTextCursor(words);
    qobject_cast<RibbonColorGallery *>(form->RibbonMenu->FindItem(QStringLiteral("EditTextColor")))
        ->UserSetColor(QColor(0xc0, 0x00, 0x00));
    qobject_cast<RibbonColorGallery *>(form->RibbonMenu->FindItem(QStringLiteral("EditBackColor")))
        ->UserSetColor(QColor(Qt::yellow));
    QApplication::processEvents();
    const QString dir = testsupport::artifactsDir(QStringLiteral("ui"));
    EXPECT_TRUE(form->grab().save(QDir(dir).filePath(QStringLiteral("head-form-rulers.png"))));

    // the text colour gallery open over the window
    form->RibbonMenu->SetActiveTab(
        form->RibbonMenu->findChild<platform::widgets::RibbonTab *>(QStringLiteral("TabFont")));
    QApplication::processEvents();
    auto *gallery = form->RibbonMenu->FindItem(QStringLiteral("EditTextColor"));
    auto *button = qobject_cast<QToolButton *>(form->RibbonMenu->ItemWidget(gallery));
    ASSERT_TRUE(button && button->menu());
    QMenu *menu = button->menu();
    // In the form's coordinates, because the menu is later painted into a picture of the form.
    const QPoint below = button->mapTo(form.get(), QPoint(0, button->height()));
    // popup returns at once, whereas exec would block the test until the menu closes.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    QApplication::processEvents();
    ASSERT_TRUE(menu->isVisible());
    QImage shot = form->grab().toImage();
    QPainter painter(&shot);
    // The menu is a window of its own and missing from the form's grab, so it is drawn in where
    // the screen shows it.
    painter.drawPixmap(below, menu->grab());
    // Painting has to end before the image is saved.
    painter.end();
    menu->hide();
    EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("head-form-colour-gallery.png"))));
}
