/*
 * Opens the borders and shading dialog on small documents, operates its widgets, and checks what
 * ends up in the paragraph and cell formats. runDialog() queues a callback that acts once the
 * modal dialog is open; the callback finds widgets by object name, and OK or Apply writes to the
 * editor's document. The tests then read that document back with border(), borderFlags() and
 * shadingColor(). Several tests run one dialog repeatedly, so each Execute() has to read its
 * values from the editor anew.
 */
#include "checklists/ui/BordersDialog.h"
#include "checklists/ui/UnitEdit.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfWriter.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextTable>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using checklists::TBordersDialog;
using checklists::UnitEdit;
using namespace platform::richtext;

namespace {

using D = TBordersDialog;

// Execute() blocks in its own event loop, so the actions are queued beforehand with a zero timer
// and run once that loop starts. Returns the result of Execute(): true after OK, false after
// Cancel or the reject() below.
bool runDialog(TBordersDialog &dialog, QTextEdit &edit, int language,
    const std::function<void(TBordersDialog &)> &act)
{
    // Capturing by reference works because this function stays inside Execute() while the callback
    // runs.
    QTimer::singleShot(0, &dialog, [&] {
        act(dialog);
        // A callback that leaves the dialog open would block the test for good. After OK or Cancel
        // the dialog is no longer visible, and its result stays as it was.
        if (dialog.isVisible())
            dialog.reject();
    });
    // The last argument 1 asks for the Apply button; the final test passes 0 to open the dialog
    // without it.
    return dialog.Execute(language, &edit, 1);
}

// Searches all descendants by object name. T must be the widget's class or a base of it, so a
// custom widget such as PaintBox1 can be looked up as a plain QWidget. The name is printed when
// nothing is found.
template <class T> T *child(QWidget &dialog, const char *name)
{
    T *w = dialog.findChild<T *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void click(QWidget &dialog, const char *button)
{
    QTest::mouseClick(child<QPushButton>(dialog, button), Qt::LeftButton);
}

// Picks an item of a combo as the user does.
void choose(QWidget &dialog, const char *combo, int index)
{
    auto *box = child<QComboBox>(dialog, combo);
    box->setCurrentIndex(index);
    // Qt emits activated() for a choice made by the user, not for setCurrentIndex(), so the signal
    // is sent by hand.
    emit box->activated(index);
}

// A point of the picker that hits an edge.
QPoint edgePoint(int edge)
{
    // The points assume a picker of 183 by 183 pixels. Horizontal edges are hit near their left
    // end at x = 5, vertical ones near their top end at y = 5. The bottom edge is at y = 162, the
    // right one at x = 162, and both inner lines are at 91. Another picker size needs new numbers
    // here.
    const int w = 183, h = 183;
    switch (edge) {
    case D::eTop:
        return { 5, 20 };
    case D::eBottom:
        return { 5, h - 21 };
    case D::eInnerH:
        return { 5, (h - 1) / 2 };
    case D::eLeft:
        return { 20, 5 };
    case D::eRight:
        return { w - 21, 5 };
    // Stands for eInnerV. Only one edge at a time can be passed; a combination of bits would end
    // up here too.
    default:
        return { (w - 1) / 2, 5 };
    }
}

void clickEdge(QWidget &dialog, int edge)
{
    QTest::mouseClick(child<QWidget>(dialog, "PaintBox1"), Qt::LeftButton, {}, edgePoint(edge));
}

// An editor with one paragraph. The optional change is applied to its block format before a dialog
// sees it, and the cursor goes to the start without a selection, so the dialog works on this
// paragraph.
struct ParagraphEditor
{
    QTextEdit edit;
    ParagraphEditor(const std::function<void(QTextBlockFormat &)> &change = {})
    {
        edit.setPlainText(QStringLiteral("Ein Absatz mit Rahmen"));
        if (change) {
            QTextCursor c(edit.document());
            QTextBlockFormat f = c.blockFormat();
            change(f);
            c.setBlockFormat(f);
        }
        edit.moveCursor(QTextCursor::Start);
    }
    // Reads the format from the document on each call. Call it after the dialog has run; an
    // earlier copy does not follow later changes.
    QTextBlockFormat format() const { return edit.document()->begin().blockFormat(); }
};

} // namespace

TEST(BordersDialog, OutsideATableOnlyOuterEdges)
{
    ParagraphEditor editor;
    TBordersDialog dialog;
    runDialog(dialog, editor.edit, 1031, [](TBordersDialog &d) {
        EXPECT_EQ(d.target(), BorderTarget::Paragraph);
        EXPECT_FALSE(d.hasInnerH());
        EXPECT_FALSE(d.hasInnerV());
        EXPECT_TRUE(child<QSpinBox>(d, "Spacing")->isHidden());
        EXPECT_FALSE(child<QWidget>(d, "ApplyWhere")->isVisible());
        EXPECT_EQ(child<QLabel>(d, "ApplyTo")->text(), QStringLiteral("Für: Absatz"));
        EXPECT_EQ(child<QStackedWidget>(d, "Pages")->currentIndex(), 0); // info page
        // Without a table there are no lines between cells, so clicks on the inner edges are
        // ignored and the selection stays 0.
        clickEdge(d, D::eInnerH);
        clickEdge(d, D::eInnerV);
        EXPECT_EQ(d.selectedEdges(), 0);
        clickEdge(d, D::eTop);
        clickEdge(d, D::eLeft);
        EXPECT_EQ(d.selectedEdges(), D::eTop | D::eLeft);
        EXPECT_EQ(child<QStackedWidget>(d, "Pages")->currentIndex(), 1);
        clickEdge(d, D::eLeft); // a second click deselects
        EXPECT_EQ(d.selectedEdges(), D::eTop);
        // neither section ticked: nothing to apply
        EXPECT_FALSE(child<QPushButton>(d, "ButtonOK")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(d, "ButtonApply")->isEnabled());
        d.setSelectedEdges(0);
    });
}

// Attribute codes in, dialog values out.
TEST(BordersDialog, ShowsTheEdgesValues)
{
    struct Case
    {
        // line goes into the paragraph's top edge; the four numbers are what the widgets must then
        // show. Widths count twentieths of a point, as typing 12 points gives 240 in a later test.
        BorderLine line;
        int typeIndex, widthIndex, width, colorIndex;
    };
    // Colour entries start at index 4, so 4 + 20 means the palette entry with offset 20. The width
    // 250 is not among the listed widths and selects entry 10, "+", while the width box still
    // shows the exact value.
    const Case cases[] = {
        { { btSingle, 30, Qt::black }, 1, 1, 30, 4 },
        { { btDotted, 60, QColor(0x4F82BD) }, 5, 3, 60, 4 + 20 },
        { { btDoubleWide, 250, QColor(0xC0514D) }, 2, 10, 250, 4 + 45 },
        // a colour outside the palette is found among the document's colours
        { { btDashed, 0, QColor(0x123456) }, 6, 0, 0, 55 },
    };
    TBordersDialog dialog;
    for (const Case &c : cases) {
        ParagraphEditor editor([&](QTextBlockFormat &f) { setBorder(f, Side::Top, c.line); });
        runDialog(dialog, editor.edit, 1033, [&](TBordersDialog &d) {
            // The widgets describe the selected edges, so the edge has to be selected before its
            // values can be read.
            d.setSelectedEdges(D::eTop);
            const int type = c.line.Type;
            EXPECT_EQ(child<QComboBox>(d, "BorderType")->currentIndex(), c.typeIndex) << type;
            EXPECT_EQ(child<QComboBox>(d, "WidthCombo")->currentIndex(), c.widthIndex) << type;
            EXPECT_EQ(child<UnitEdit>(d, "BorderWidth")->value(), c.width) << type;
            EXPECT_EQ(child<QComboBox>(d, "BorderColor")->currentIndex(), c.colorIndex) << type;
        });
    }
}

// Dialog values in, attribute codes out: each line type item on the top edge.
TEST(BordersDialog, LineTypeItemsWriteTheirCodes)
{
    struct Case
    {
        int index;
        int code; // -1: the edge is off
    };
    // The position in the combo is not the code that is stored, hence the explicit pairs. Item 0
    // removes the line.
    const Case cases[] = { { 0, -1 }, { 1, btSingle }, { 2, btDoubleWide }, { 3, btShadow },
        { 4, btDouble }, { 5, btDotted }, { 6, btDashed } };
    TBordersDialog dialog;
    for (const Case &c : cases) {
        // Starts with a line that differs from most of the items. Only the type is chosen in the
        // dialog, so the width 40 has to survive.
        ParagraphEditor editor([](QTextBlockFormat &f) {
            setBorder(f, Side::Top, { btDouble, 40, Qt::red });
        });
        EXPECT_TRUE(runDialog(dialog, editor.edit, 1031, [&](TBordersDialog &d) {
            d.setSelectedEdges(D::eTop);
            choose(d, "BorderType", c.index);
            // Choosing a type ticks the section by itself; without the tick OK would have nothing
            // to apply.
            EXPECT_TRUE(child<QCheckBox>(d, "ApplyBorders")->isChecked());
            // width and colour only for a line
            EXPECT_EQ(child<QComboBox>(d, "WidthCombo")->isEnabled(), c.index != 0);
            click(d, "ButtonOK");
        }));
        const std::optional<BorderLine> top = border(editor.format(), Side::Top);
        if (c.code < 0) {
            EXPECT_FALSE(top) << c.index;
        } else {
            ASSERT_TRUE(top) << c.index;
            EXPECT_EQ(top->Type, c.code);
            EXPECT_EQ(top->Width, 40); // kept
        }
        // The left edge was not selected and must not receive a line.
        EXPECT_FALSE(border(editor.format(), Side::Left)) << c.index;
    }
}

TEST(BordersDialog, MixedWidthsShowQuestionMarkAndAChoiceSetsBoth)
{
    ParagraphEditor editor([](QTextBlockFormat &f) {
        // Two sides with the same type but different widths and colours: equal values are shown,
        // differing ones appear as "?".
        setBorder(f, Side::Left, { btSingle, 20, Qt::black });
        setBorder(f, Side::Right, { btSingle, 60, Qt::red });
    });
    TBordersDialog dialog;
    EXPECT_TRUE(runDialog(dialog, editor.edit, 1031, [](TBordersDialog &d) {
        d.setSelectedEdges(D::eLeft | D::eRight);
        auto *widths = child<QComboBox>(d, "WidthCombo");
        EXPECT_EQ(widths->currentIndex(), 11);
        EXPECT_EQ(widths->currentText(), QStringLiteral("?"));
        EXPECT_FALSE(child<UnitEdit>(d, "BorderWidth")->isDefined());
        EXPECT_EQ(child<QComboBox>(d, "BorderColor")->currentIndex(), 0); // "?"
        EXPECT_EQ(child<QComboBox>(d, "BorderType")->currentIndex(), 1); // both single
        // Entry 4 is the width 80. Choosing it turns the undefined width into a common one for
        // both selected edges.
        choose(d, "WidthCombo", 4);
        EXPECT_EQ(child<UnitEdit>(d, "BorderWidth")->value(), 80);
        click(d, "ButtonOK");
    }));
    EXPECT_EQ(border(editor.format(), Side::Left)->Width, 80);
    EXPECT_EQ(border(editor.format(), Side::Right)->Width, 80);
    // The colour was left at "?", and an undefined value must not be written: red stays red on the
    // right side.
    EXPECT_EQ(border(editor.format(), Side::Right)->Color, QColor(Qt::red)); // colour was mixed
}

TEST(BordersDialog, WidthBoxInPointsFollowsTheCombo)
{
    ParagraphEditor editor([](QTextBlockFormat &f) { setBorder(f, Side::Top, BorderLine()); });
    TBordersDialog dialog;
    runDialog(dialog, editor.edit, 1033, [](TBordersDialog &d) {
        d.setSelectedEdges(D::eTop);
        auto *width = child<UnitEdit>(d, "BorderWidth");
        width->lineEdit()->clear();
        // Typed key by key, as a user would. 12 points times 20 are 240, which is not a listed
        // width, so the combo goes to "+".
        QTest::keyClicks(width->lineEdit(), QStringLiteral("12"));
        EXPECT_EQ(width->value(), 240);
        EXPECT_EQ(child<QComboBox>(d, "WidthCombo")->currentIndex(), 10); // "+"
        // outer() holds the dialog's working values. They change at once, before OK or Apply
        // writes anything to the document.
        EXPECT_EQ(d.outer().Width[int(Side::Top)], 240);
    });
}

TEST(BordersDialog, BackgroundColourAndShading)
{
    ParagraphEditor editor([](QTextBlockFormat &f) { setShading(f, QColor(0xF79647), 40); });
    TBordersDialog dialog;
    runDialog(dialog, editor.edit, 1031, [](TBordersDialog &d) {
        auto *colors = child<QComboBox>(d, "ShadingColor");
        auto *value = child<QSpinBox>(d, "ShadingValue");
        // The colour is found at offset 40 of the palette. The 40 in the next check is the shading
        // percentage and has nothing to do with that offset.
        EXPECT_EQ(colors->currentIndex(), 4 + 40);
        EXPECT_EQ(value->value(), 40);
        EXPECT_TRUE(value->isEnabled());
        // "Keine": background gone, box disabled
        choose(d, "ShadingColor", 2);
        EXPECT_FALSE(value->isEnabled());
        EXPECT_FALSE(d.outer().Background);
        EXPECT_FALSE(d.outer().ShadingValue);
        EXPECT_TRUE(child<QCheckBox>(d, "ApplyBackground")->isChecked());
        // Apply and not OK: the dialog stays open and runDialog() rejects it, yet the change has
        // to remain in the document.
        click(d, "ButtonApply");
    });
    EXPECT_FALSE(shadingColor(editor.format()).isValid());
    // The property itself must be gone; a brush with an invalid or transparent colour would not
    // do.
    EXPECT_FALSE(editor.format().hasProperty(QTextFormat::BackgroundBrush));

    // a custom colour equal to a palette colour selects that swatch; separators and "?" fall back
    runDialog(dialog, editor.edit, 1031, [](TBordersDialog &d) {
        auto *colors = child<QComboBox>(d, "ShadingColor");
        auto *value = child<QSpinBox>(d, "ShadingValue");
        // This run starts from the paragraph just cleared, so the combo opens at "Keine".
        EXPECT_EQ(colors->currentIndex(), 2);
        EXPECT_FALSE(value->isEnabled());
        // Replaces the colour chooser that entry 1 would open, so no second modal window appears.
        // An invalid QColor stands for cancelling it.
        d.setColorPicker([](const QColor &) { return QColor(0x4F82BD); });
        choose(d, "ShadingColor", 1);
        EXPECT_EQ(colors->currentIndex(), 4 + 20);
        EXPECT_EQ(value->value(), 100); // an undefined box becomes 100
        choose(d, "ShadingColor", 3);
        // Entries 3 and 0 are the separator and "?". Neither is a colour, so the combo returns to
        // the last valid one.
        EXPECT_EQ(colors->currentIndex(), 4 + 20);
        choose(d, "ShadingColor", 0);
        EXPECT_EQ(colors->currentIndex(), 4 + 20);
        d.setColorPicker([](const QColor &) { return QColor(); }); // cancelled
        choose(d, "ShadingColor", 1);
        EXPECT_EQ(colors->currentIndex(), 4 + 20);
        value->setValue(25);
        click(d, "ButtonOK");
    });
    EXPECT_EQ(shadingColor(editor.format()), QColor(0x4F82BD));
    EXPECT_EQ(shadingPercent(editor.format()), 25);
}

// Runs the dialog three times on the same 3 by 3 table. The later runs build on the borders set by
// the first, so their order matters.
TEST(BordersDialog, TableTargetsInnerLinesAndRowClearing)
{
    // Declared before the editor, so that it is destroyed after it: the editor shows the document
    // owned by doc.
    RichDocument doc;
    QTextEdit edit;
    edit.setDocument(doc.body());
    QTextCursor cursor(doc.body());
    QTextTableFormat tf;
    tf.setBorderCollapse(true);
    // The table itself gets no border, so the lines tested below come from the cell formats.
    tf.setBorder(0);
    QTextTable *table = cursor.insertTable(3, 3, tf);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            table->cellAt(r, c).firstCursorPosition().insertText(
                QStringLiteral("%1%2").arg(r).arg(c));
    // The cursor is in row 0, column 1 with nothing selected. This decides which row the Row
    // target of the last run refers to.
    edit.setTextCursor(table->cellAt(0, 1).firstCursorPosition());

    TBordersDialog dialog;
    // whole table: outer box, inner lines, a light shading
    runDialog(dialog, edit, 1031, [](TBordersDialog &d) {
        EXPECT_EQ(d.target(), BorderTarget::Cell); // no selection in a table
        EXPECT_TRUE(child<QWidget>(d, "ApplyWhere")->isVisible());
        EXPECT_FALSE(child<QSpinBox>(d, "Spacing")->isHidden());
        d.setTarget(BorderTarget::Table);
        EXPECT_EQ(child<QLabel>(d, "ApplyTo")->text(), QStringLiteral("Für: Tabelle"));
        EXPECT_TRUE(d.hasInnerH());
        EXPECT_TRUE(d.hasInnerV());
        click(d, "SelectOuter");
        click(d, "SelectInner");
        // The four outer and the two inner edges are six bits, together 63. The second button adds
        // to the selection of the first.
        EXPECT_EQ(d.selectedEdges(), 63);
        choose(d, "BorderType", 1);
        choose(d, "WidthCombo", 2);
        choose(d, "BorderColor", 4 + 15); // #1F507D
        choose(d, "ShadingColor", 4 + 44); // #FDEADA
        d.resize(580, 420);
        d.grab().save(QDir(testsupport::artifactsDir(QStringLiteral("ui")))
                          .filePath(QStringLiteral("BordersDialog.png")));
        click(d, "ButtonOK");
    });
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const QTextFormat f = table->cellAt(r, c).format();
            // For the Table target the inner lines also become edges of the cells, so even the
            // middle cell has all four sides.
            EXPECT_EQ(borderFlags(f), bfAll) << r << c;
            EXPECT_EQ(border(f, Side::Top)->Color, QColor(0x1F507D));
            EXPECT_EQ(border(f, Side::Top)->Width, 40);
            EXPECT_EQ(shadingColor(f), QColor(0xFDEADA));
        }
    }
    const QByteArray rtf = RtfWriter::write(doc);
    // The RTF control words for a cell's top border and for its background colour: the writer has
    // to carry both over from the cell formats.
    EXPECT_TRUE(rtf.contains("\\clbrdrt")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\\clcbpat")) << rtf.constData();

    // the column target offers only horizontal inner lines, the row only vertical ones
    runDialog(dialog, edit, 1031, [](TBordersDialog &d) {
        d.setTarget(BorderTarget::Column);
        EXPECT_TRUE(d.hasInnerH());
        EXPECT_FALSE(d.hasInnerV());
        // All six edges were chosen in the previous run. An edge that the current target does not
        // have must not stay selected.
        EXPECT_EQ(d.selectedEdges() & D::eInnerV, 0);
        d.setTarget(BorderTarget::Row);
        EXPECT_FALSE(d.hasInnerH());
        EXPECT_TRUE(d.hasInnerV());
        d.setTarget(BorderTarget::RowOdd);
        EXPECT_FALSE(d.hasInnerH() || d.hasInnerV());
    });

    // row target: its cells lose the lines between them before the new edges are set
    runDialog(dialog, edit, 1031, [](TBordersDialog &d) {
        d.setTarget(BorderTarget::Row);
        d.setSelectedEdges(D::eTop);
        choose(d, "BorderType", 5); // dotted top
        click(d, "ButtonOK");
    });
    for (int c = 0; c < 3; ++c) {
        const QTextFormat f = table->cellAt(0, c).format();
        EXPECT_EQ(border(f, Side::Top)->Type, btDotted) << c;
        // All sides were set before. The row's own ends at columns 0 and 2 keep their outer line,
        // while the lines between its cells go, since no inner line was selected. The bottom edge
        // was not selected either and stays.
        EXPECT_EQ(bool(border(f, Side::Left)), c == 0) << c;
        EXPECT_EQ(bool(border(f, Side::Right)), c == 2) << c;
        EXPECT_TRUE(border(f, Side::Bottom)) << c;
    }
    // the rows below are untouched
    EXPECT_EQ(borderFlags(table->cellAt(1, 1).format()), bfAll);
}

TEST(BordersDialog, CancelAfterApplyKeepsTheApplied)
{
    ParagraphEditor editor;
    TBordersDialog dialog;
    const bool ok = runDialog(dialog, editor.edit, 1033, [](TBordersDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral(" Borders and Shading"));
        d.setSelectedEdges(D::eBottom);
        choose(d, "BorderType", 1);
        click(d, "ButtonApply");
        // Cancel ends the dialog but does not take back what Apply has written; it only makes
        // Execute() return false.
        click(d, "ButtonCancel");
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(border(editor.format(), Side::Bottom));
    // Without an editor Execute() must return false at once. No callback is queued here, so an
    // opened dialog would block the test.
    EXPECT_FALSE(dialog.Execute(1033, nullptr, 1));
}

// Follows the editor's cursor and the highlight that the dialog adds to its extra selections. The
// cell texts are row and column, so "12" is row 1, column 2, and one string tells where the cursor
// or the mark is.
TEST(BordersDialog, MoveButtonsAndTargetHighlight)
{
    QTextEdit edit;
    QTextCursor cursor(edit.document());
    QTextTable *first = cursor.insertTable(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            first->cellAt(r, c).firstCursorPosition().insertText(
                QStringLiteral("%1%2").arg(r).arg(c));
    // Places a second table behind the first, with text between them that keeps the two apart.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("zwischen"));
    QTextTable *second = cursor.insertTable(1, 1);
    second->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("zweite"));
    edit.setTextCursor(first->cellAt(1, 1).firstCursorPosition());
    // a mark of the editor's own survives the call
    QTextEdit::ExtraSelection own;
    own.cursor = QTextCursor(edit.document());
    own.cursor.movePosition(QTextCursor::End);
    own.format.setUnderlineStyle(QTextCharFormat::DotLine);
    edit.setExtraSelections({ own });

    // Reads the cell the cursor is in. The cursor must be inside a table, since currentTable() is
    // null elsewhere.
    const auto cellText = [&edit] {
        QTextCursor c = edit.textCursor();
        return c.currentTable()->cellAt(c).firstCursorPosition().block().text();
    };
    // the highlight: the text the added mark covers
    const auto marked = [&edit] {
        // The editor's own mark comes first and the dialog's is added behind it. Fewer than two
        // marks therefore mean that nothing is highlighted.
        const QList<QTextEdit::ExtraSelection> marks = edit.extraSelections();
        return marks.size() < 2 ? QString() : marks.last().cursor.selectedText();
    };
    const auto visible = [](TBordersDialog &d, const char *name) {
        // isHidden() reads the widget's own flag, so the answer does not depend on whether its
        // parents are on screen.
        return !d.findChild<QWidget *>(QLatin1String(name))->isHidden();
    };
    TBordersDialog dialog;
    runDialog(dialog, edit, 1031, [&](TBordersDialog &d) {
        // Cell: both pairs of move buttons, the cell marked
        EXPECT_EQ(d.target(), BorderTarget::Cell);
        EXPECT_TRUE(visible(d, "ButtonColPrev") && visible(d, "ButtonColNext"));
        EXPECT_TRUE(visible(d, "ButtonRowPrev") && visible(d, "ButtonRowNext"));
        EXPECT_EQ(marked(), QStringLiteral("11"));
        QTest::mouseClick(d.findChild<QWidget *>(QStringLiteral("ButtonColNext")), Qt::LeftButton);
        EXPECT_EQ(cellText(), QStringLiteral("12"));
        EXPECT_EQ(marked(), QStringLiteral("12"));
        QTest::mouseClick(d.findChild<QWidget *>(QStringLiteral("ButtonColNext")), Qt::LeftButton);
        EXPECT_EQ(cellText(), QStringLiteral("12")); // no column beyond the last
        QTest::mouseClick(d.findChild<QWidget *>(QStringLiteral("ButtonRowPrev")), Qt::LeftButton);
        // From row 1, column 2 one row up: the column is kept.
        EXPECT_EQ(cellText(), QStringLiteral("02"));
        // with Ctrl the cursor moves, the target is not read anew
        QTest::mouseClick(d.findChild<QWidget *>(QStringLiteral("ButtonRowNext")), Qt::LeftButton,
            Qt::ControlModifier);
        EXPECT_EQ(cellText(), QStringLiteral("12"));
        // The cursor has moved on to row 1, but the mark still shows the cell the dialog last
        // read.
        EXPECT_EQ(marked(), QStringLiteral("02"));

        // Row: only row buttons, the row marked
        d.setTarget(BorderTarget::Row);
        EXPECT_FALSE(visible(d, "ButtonColPrev"));
        EXPECT_TRUE(visible(d, "ButtonRowNext"));
        // Changing the target reads the cursor again, so row 1 is marked, where Ctrl had moved it.
        // Only start and end are compared, as the text of a selection over several cells also
        // holds separators.
        EXPECT_TRUE(marked().startsWith(QStringLiteral("10")));
        EXPECT_TRUE(marked().endsWith(QStringLiteral("12")));
        // Column: only column buttons, the cell marked
        d.setTarget(BorderTarget::Column);
        EXPECT_TRUE(visible(d, "ButtonColNext"));
        EXPECT_FALSE(visible(d, "ButtonRowNext"));
        EXPECT_EQ(marked(), QStringLiteral("12"));
        // Table: row buttons move between tables, the table marked
        d.setTarget(BorderTarget::Table);
        // The mark runs from the first cell to the last, wherever in the table the cursor is.
        EXPECT_TRUE(marked().startsWith(QStringLiteral("00")));
        EXPECT_TRUE(marked().endsWith(QStringLiteral("22")));
        QTest::mouseClick(d.findChild<QWidget *>(QStringLiteral("ButtonRowNext")), Qt::LeftButton);
        EXPECT_EQ(cellText(), QStringLiteral("zweite"));
        EXPECT_EQ(marked(), QStringLiteral("zweite"));
        // row sets leave the table mark as it was
        d.setTarget(BorderTarget::RowOdd);
        EXPECT_EQ(marked(), QStringLiteral("zweite"));
        EXPECT_FALSE(visible(d, "ButtonRowNext"));
    });
    // After closing, the dialog's highlight is removed and the editor's own mark is back alone.
    ASSERT_EQ(edit.extraSelections().size(), 1);
    EXPECT_EQ(edit.extraSelections().first().format.underlineStyle(), QTextCharFormat::DotLine);

    // without the Apply button there are no move buttons
    edit.setTextCursor(first->cellAt(0, 0).firstCursorPosition());
    // Written out here because runDialog() passes 1 for the Apply button. The cursor is in a cell,
    // where the move buttons would otherwise be offered.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_FALSE(visible(dialog, "ButtonColNext"));
        EXPECT_FALSE(visible(dialog, "ButtonRowNext"));
        dialog.reject();
    });
    dialog.Execute(1031, &edit, 0);
}
