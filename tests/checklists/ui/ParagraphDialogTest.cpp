/*
 * Tests the paragraph dialog in both directions: which values it shows for a paragraph's
 * attributes, and which attributes it writes back. Most tests prepare an Editor, run the real
 * dialog modally through runDialog, operate its widgets by object name from a callback, and then
 * read the paragraphs again. ValueMapping skips the widgets and calls applyParagraphValues on a
 * bare block format. The rule behind many of the checks is the difference between a value that was
 * never defined, which leaves the attribute alone, and one the user emptied, which deletes it.
 */
#include "checklists/ui/ParagraphDialog.h"
#include "checklists/ui/UnitEdit.h"
#include "platform/richtext/RichFormats.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using checklists::ParagraphValues;
using checklists::TParagraphDialog;
using checklists::UnitEdit;
using platform::richtext::getAttr;
using platform::richtext::ParAttr;
using platform::richtext::setAttr;

namespace {

// The entries of the SpacingType box by index, so their order must match the box: Standard is 0,
// Exactly is 5. An index of -1 means that no kind is chosen.
enum { Standard = 0, Single, Double, Multiple, AtLeast, Exactly };

// An editor with three paragraphs "Eins", "Zwei", "Drei" and the cursor in the first.
struct Editor
{
    QTextEdit edit;
    Editor()
    {
        edit.setPlainText(QStringLiteral("Eins\nZwei\nDrei"));
        edit.moveCursor(QTextCursor::Start);
    }
    // Counts paragraphs from 0. Past the last one Qt returns an invalid block, so n must stay
    // within 0 to 2 for this text.
    QTextBlock block(int n) const
    {
        QTextBlock b = edit.document()->begin();
        while (n-- > 0)
            b = b.next();
        return b;
    }
    void setFormat(int n, const std::function<void(QTextBlockFormat &)> &change)
    {
        // setBlockFormat replaces the whole format. Starting from the current one keeps the
        // attributes that change does not touch.
        QTextBlockFormat f = block(n).blockFormat();
        change(f);
        QTextCursor(block(n)).setBlockFormat(f);
    }
    std::optional<int> attr(int n, ParAttr a) const { return getAttr(block(n).blockFormat(), a); }
};

// Runs the dialog modally and acts on it once it shows; the dialog's result.
bool runDialog(TParagraphDialog &dialog, QTextEdit &edit, int language,
    const std::function<void(TParagraphDialog &)> &act)
{
    // The timer is set before Execute because Execute blocks while the dialog is open; the
    // callback then runs inside the dialog's own event loop. It captures act and dialog by
    // reference, which holds only as long as runDialog has not returned, so Execute must really
    // enter that loop.
    QTimer::singleShot(0, &dialog, [&] {
        act(dialog);
        // A callback that leaves the dialog open would block the test forever, so it is closed
        // here as cancelled. After a click on OK the dialog is already hidden and its result
        // stays.
        if (dialog.isVisible())
            dialog.reject();
    });
    return dialog.Execute(language, &edit, 1);
}

template <class T> T *child(QWidget &dialog, const char *name)
{
    T *w = dialog.findChild<T *>(QLatin1String(name));
    // An EXPECT, because the ASSERT macros of GoogleTest cannot be used in a function that returns
    // a value.
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void click(QWidget &dialog, const char *button)
{
    QTest::mouseClick(child<QPushButton>(dialog, button), Qt::LeftButton);
}

} // namespace

TEST(ParagraphDialog, OpensWithTheParagraphsLineSpacing)
{
    // One line spacing setting and what the dialog should show for it. Spacing is stored either as
    // LineHeight in percent or as SpaceBetween in twips, where a negative number means "exactly"
    // and a positive one "at least".
    struct Case
    {
        const char *name;
        std::optional<int> lineHeight, spaceBetween;
        int type;
        bool visible;
        bool defined;
        int twips;
        UnitEdit::Unit unit;
    };
    // Percent becomes twips at 240 per line: 150 gives 150 * 240 / 100 = 360. Single and Double
    // carry a defined value too, but their box stays hidden because the kind already says it. For
    // -300 the box shows 300, as the sign has moved into the kind Exactly.
    const Case cases[] = {
        { "height 100", 100, {}, Single, false, true, 240, UnitEdit::Multiple },
        { "height 150", 150, {}, Multiple, true, true, 360, UnitEdit::Multiple },
        { "height 200", 200, {}, Double, false, true, 480, UnitEdit::Multiple },
        { "exactly 300", {}, -300, Exactly, true, true, 300, UnitEdit::Pt },
        { "at least 280", {}, 280, AtLeast, true, true, 280, UnitEdit::Pt },
        // a paragraph without line spacing: Multiple with a hidden, undefined value
        { "none", {}, {}, Multiple, false, false, 0, UnitEdit::Multiple },
    };
    // One dialog serves every case, so a value left over from the case before would show up as a
    // failure.
    TParagraphDialog dialog;
    for (const Case &c : cases) {
        Editor editor;
        editor.setFormat(0, [&](QTextBlockFormat &f) {
            if (c.lineHeight)
                setAttr(f, ParAttr::LineHeight, *c.lineHeight);
            if (c.spaceBetween)
                setAttr(f, ParAttr::SpaceBetween, *c.spaceBetween);
        });
        runDialog(dialog, editor.edit, 1031, [&](TParagraphDialog &d) {
            auto *type = child<QComboBox>(d, "SpacingType");
            auto *between = child<UnitEdit>(d, "SpacingBetween");
            EXPECT_EQ(type->currentIndex(), c.type) << c.name;
            EXPECT_EQ(between->isVisible(), c.visible) << c.name;
            EXPECT_EQ(between->isDefined(), c.defined) << c.name;
            // The 0 in the "none" case is only a filler; an undefined box has no value to compare.
            if (c.defined) {
                EXPECT_EQ(between->value(), c.twips) << c.name;
            }
            EXPECT_EQ(between->unit(), c.unit) << c.name;
        });
    }
}

TEST(ParagraphDialog, ExactlyShowsPoints)
{
    Editor editor;
    editor.setFormat(0, [](QTextBlockFormat &f) { setAttr(f, ParAttr::SpaceBetween, -300); });
    TParagraphDialog dialog;
    runDialog(dialog, editor.edit, 1033, [](TParagraphDialog &d) {
        auto *between = child<UnitEdit>(d, "SpacingBetween");
        // 300 twips at 20 to the point are 15 points. The minus sign must not appear in the text,
        // and language 1033 is expected to show a decimal point.
        EXPECT_EQ(between->lineEdit()->text(), QStringLiteral("15.0"));
        EXPECT_EQ(between->unitBox()->currentText(), QStringLiteral("pt"));
    });
}

// The value mapping: dialog values in, attribute codes out.
TEST(ParagraphDialog, ValueMapping)
{
    using L = ParagraphValues::Length;
    // A step from values to attributes. Entries in before need a value, since the loop below
    // dereferences them; in after, an empty optional demands that the attribute is not set.
    struct Case
    {
        const char *name;
        std::function<void(ParagraphValues &)> values;
        // attribute codes before and after; nothing = not set
        std::vector<std::pair<ParAttr, std::optional<int>>> before, after;
    };
    // Builds the setter for a line spacing case. The inner lambda copies the arguments because it
    // runs long after this call has returned.
    const auto lineHeight = [](int type, L between, bool visible) {
        return [=](ParagraphValues &v) {
            v.SpacingType = type;
            v.Between = between;
            v.BetweenVisible = visible;
        };
    };
    // A length holds whether it is defined, its twips, and whether the user emptied it. Index 0 is
    // the left indent, 2 the first line and 3 the space before. For Multiple the twips turn back
    // into percent: 301 * 100 / 240 is 125.4 and is stored as 125. Setting LineHeight removes
    // SpaceBetween and the reverse, so the two never compete. Alignment index 4 becomes code 3,
    // while index 0 deletes the attribute and -1 leaves it.
    const Case cases[] = {
        { "defined length sets",
            [](ParagraphValues &v) {
                v.Lengths[0] = { true, 567, false };
            },
            { { ParAttr::IndentLeft, 100 } }, { { ParAttr::IndentLeft, 567 } } },
        { "emptied length deletes",
            [](ParagraphValues &v) {
                v.Lengths[2] = { false, 0, true };
            },
            { { ParAttr::IndentFirst, 300 } }, { { ParAttr::IndentFirst, {} } } },
        { "untouched undefined length leaves",
            [](ParagraphValues &v) {
                v.Lengths[3] = { false, 0, false };
            },
            { { ParAttr::SpaceBefore, 120 } }, { { ParAttr::SpaceBefore, 120 } } },
        { "hanging first line is written back as it is",
            [](ParagraphValues &v) {
                v.Lengths[2] = { true, -300, false };
            },
            {}, { { ParAttr::IndentFirst, -300 } } },
        { "single", lineHeight(Single, { true, 240, false }, false),
            { { ParAttr::SpaceBetween, 280 } },
            { { ParAttr::LineHeight, 100 }, { ParAttr::SpaceBetween, {} } } },
        { "double", lineHeight(Double, { true, 480, false }, false), {},
            { { ParAttr::LineHeight, 200 } } },
        { "multiple 1.5", lineHeight(Multiple, { true, 360, false }, true), {},
            { { ParAttr::LineHeight, 150 } } },
        { "multiple rounds", lineHeight(Multiple, { true, 301, false }, true), {},
            { { ParAttr::LineHeight, 125 } } },
        { "at least", lineHeight(AtLeast, { true, 280, false }, true),
            { { ParAttr::LineHeight, 150 } },
            { { ParAttr::SpaceBetween, 280 }, { ParAttr::LineHeight, {} } } },
        { "exactly", lineHeight(Exactly, { true, 300, false }, true), {},
            { { ParAttr::SpaceBetween, -300 } } },
        { "standard deletes both", lineHeight(Standard, { false, 0, false }, false),
            { { ParAttr::LineHeight, 150 } }, { { ParAttr::LineHeight, {} } } },
        { "no kind deletes both", lineHeight(-1, { false, 0, false }, false),
            { { ParAttr::SpaceBetween, -300 } }, { { ParAttr::SpaceBetween, {} } } },
        { "emptied visible value deletes both", lineHeight(Multiple, { false, 0, true }, true),
            { { ParAttr::LineHeight, 150 } }, { { ParAttr::LineHeight, {} } } },
        { "undefined visible value leaves", lineHeight(AtLeast, { false, 0, false }, true),
            { { ParAttr::SpaceBetween, 280 } }, { { ParAttr::SpaceBetween, 280 } } },
        // an undefined hidden Multiple never turns into a line height
        { "undefined hidden multiple leaves", lineHeight(Multiple, { false, 0, false }, false), {},
            { { ParAttr::LineHeight, {} }, { ParAttr::SpaceBetween, {} } } },
        { "alignment standard deletes", [](ParagraphValues &v) { v.Alignment = 0; },
            { { ParAttr::Alignment, 2 } }, { { ParAttr::Alignment, {} } } },
        { "alignment none leaves", [](ParagraphValues &v) { v.Alignment = -1; },
            { { ParAttr::Alignment, 2 } }, { { ParAttr::Alignment, 2 } } },
        { "alignment justified", [](ParagraphValues &v) { v.Alignment = 4; }, {},
            { { ParAttr::Alignment, 3 } } },
        { "outline body deletes", [](ParagraphValues &v) { v.OutlineLevel = 0; },
            { { ParAttr::NumberLevel, 3 } }, { { ParAttr::NumberLevel, {} } } },
        { "outline level", [](ParagraphValues &v) { v.OutlineLevel = 9; }, {},
            { { ParAttr::NumberLevel, 9 } } },
    };
    for (const Case &c : cases) {
        ParagraphValues values; // everything undefined or without a choice
        c.values(values);
        QTextBlockFormat format;
        for (const auto &[attr, value] : c.before)
            setAttr(format, attr, *value);
        applyParagraphValues(values, format);
        // Comparing optionals checks presence and value together, so an attribute that should be
        // gone fails even if it holds 0.
        for (const auto &[attr, value] : c.after)
            EXPECT_EQ(getAttr(format, attr), value) << c.name << " code " << int(attr);
    }
}

// Attribute codes in, dialog values out, and back: OK on an untouched dialog changes nothing.
TEST(ParagraphDialog, UntouchedOkKeepsEveryAttribute)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<ParAttr, int>> attrs;
    };
    // The first case has no line spacing, which the dialog shows as a hidden, undefined Multiple;
    // OK must not turn that into a line height. Lengths such as 283 twips, which is 14.15 points,
    // fail the exact comparison below if they come back rounded from the displayed text.
    const Case cases[] = {
        { "hanging indent, no line spacing",
            { { ParAttr::IndentLeft, 567 }, { ParAttr::IndentFirst, -283 } } },
        { "everything",
            { { ParAttr::IndentLeft, 1134 }, { ParAttr::IndentRight, 283 },
                { ParAttr::IndentFirst, 425 }, { ParAttr::SpaceBefore, 120 },
                { ParAttr::SpaceAfter, 240 }, { ParAttr::LineHeight, 150 },
                { ParAttr::Alignment, 3 }, { ParAttr::NumberLevel, 2 } } },
        { "exactly", { { ParAttr::SpaceBetween, -300 }, { ParAttr::Alignment, 1 } } },
        { "nothing", {} },
    };
    TParagraphDialog dialog;
    for (const Case &c : cases) {
        Editor editor;
        editor.setFormat(1, [&](QTextBlockFormat &f) {
            for (const auto &[attr, value] : c.attrs)
                setAttr(f, attr, value);
        });
        // A copy by value, so it keeps the old attributes when OK changes the paragraph.
        const QTextBlockFormat before = editor.block(1).blockFormat();
        QTextCursor cursor(editor.block(1));
        // The dialog works on the paragraph of the cursor, which has to move from the first
        // paragraph to the prepared one.
        editor.edit.setTextCursor(cursor);
        EXPECT_TRUE(runDialog(dialog, editor.edit, 1031, [](TParagraphDialog &d) {
            click(d, "ButtonOK");
        })) << c.name;
        for (ParAttr attr : { ParAttr::IndentLeft, ParAttr::IndentRight, ParAttr::IndentFirst,
                 ParAttr::SpaceBefore, ParAttr::SpaceAfter, ParAttr::LineHeight,
                 ParAttr::SpaceBetween, ParAttr::NumberLevel })
            EXPECT_EQ(editor.attr(1, attr), getAttr(before, attr)) << c.name << " " << int(attr);
        // alignment: the default left is written when none was set
        EXPECT_EQ(editor.attr(1, ParAttr::Alignment).value_or(0),
            getAttr(before, ParAttr::Alignment).value_or(0))
            << c.name;
    }
}

TEST(ParagraphDialog, AtLeastAfterSingleProposes14Points)
{
    Editor editor;
    editor.setFormat(0, [](QTextBlockFormat &f) { setAttr(f, ParAttr::LineHeight, 100); });
    TParagraphDialog dialog;
    runDialog(dialog, editor.edit, 1033, [](TParagraphDialog &d) {
        auto *type = child<QComboBox>(d, "SpacingType");
        type->setCurrentIndex(AtLeast);
        // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the
        // user. The signal is sent by hand so that the dialog reacts as it would to a click.
        emit type->activated(AtLeast);
        auto *between = child<UnitEdit>(d, "SpacingBetween");
        EXPECT_TRUE(between->isVisible());
        EXPECT_EQ(between->unit(), UnitEdit::Pt);
        // The proposal is 14 points * 20 = 280 twips, not the 240 of the single line spacing shown
        // before.
        EXPECT_EQ(between->value(), 280);
        EXPECT_EQ(between->lineEdit()->text(), QStringLiteral("14.0"));
        click(d, "ButtonOK");
    });
    // SpaceBetween is positive for "at least", and the old LineHeight of 100 has to go with the
    // change of kind.
    EXPECT_EQ(editor.attr(0, ParAttr::SpaceBetween), 280);
    EXPECT_FALSE(editor.attr(0, ParAttr::LineHeight));
}

TEST(ParagraphDialog, EmptiedFirstLineAndUntouchedBoxesOverSelection)
{
    Editor editor;
    editor.setFormat(0, [](QTextBlockFormat &f) {
        setAttr(f, ParAttr::IndentFirst, 300);
        setAttr(f, ParAttr::Alignment, 1);
        setAttr(f, ParAttr::SpaceBefore, 100);
    });
    editor.setFormat(1, [](QTextBlockFormat &f) {
        setAttr(f, ParAttr::IndentFirst, 500);
        setAttr(f, ParAttr::Alignment, 2);
        setAttr(f, ParAttr::SpaceBefore, 200);
    });
    QTextCursor selection(editor.edit.document());
    selection.setPosition(1);
    // The selection runs from position 1 in "Eins" to position 7 in "Zwei", which starts at 5.
    // Both paragraphs are only partly selected, yet paragraph formats apply to them as a whole.
    selection.setPosition(editor.block(1).position() + 2, QTextCursor::KeepAnchor);
    editor.edit.setTextCursor(selection);
    TParagraphDialog dialog;
    const bool ok = runDialog(dialog, editor.edit, 1031, [](TParagraphDialog &d) {
        // mixed values: no alignment chosen, undefined boxes
        EXPECT_EQ(child<QComboBox>(d, "Alignment")->currentIndex(), -1);
        // Neither paragraph has line spacing. Over this selection no kind is chosen, whereas the
        // single paragraph of the "none" case above shows Multiple.
        EXPECT_EQ(child<QComboBox>(d, "SpacingType")->currentIndex(), -1);
        auto *first = child<UnitEdit>(d, "FirstIndent");
        EXPECT_FALSE(first->isDefined());
        // the user types a value and empties the box again
        QTest::keyClicks(first->lineEdit(), QStringLiteral("1"));
        EXPECT_TRUE(first->isDefined());
        QTest::keyClick(first->lineEdit(), Qt::Key_Backspace);
        // The box is as empty as it was at the start, but now by the user's hand. That is why
        // Apply deletes IndentFirst from both paragraphs, while the untouched SpacingBefore box
        // leaves their 100 and 200 as they are.
        EXPECT_TRUE(first->userEmptied());
        click(d, "ButtonApply");
        EXPECT_TRUE(d.isVisible()); // Apply keeps the dialog open
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_FALSE(ok); // Escape cancels, what Apply did stays
    for (int n : { 0, 1 })
        EXPECT_FALSE(editor.attr(n, ParAttr::IndentFirst)) << n;
    EXPECT_EQ(editor.attr(0, ParAttr::Alignment), 1);
    EXPECT_EQ(editor.attr(1, ParAttr::Alignment), 2);
    EXPECT_EQ(editor.attr(0, ParAttr::SpaceBefore), 100);
    EXPECT_EQ(editor.attr(1, ParAttr::SpaceBefore), 200);
    EXPECT_FALSE(editor.attr(2, ParAttr::Alignment)); // not selected
}

TEST(ParagraphDialog, PreviewAndUnitsFollow)
{
    Editor editor;
    TParagraphDialog dialog;
    runDialog(dialog, editor.edit, 1031, [](TParagraphDialog &d) {
        auto *left = child<UnitEdit>(d, "LeftIndent");
        QTest::keyClicks(left->lineEdit(), QStringLiteral("2"));
        // the preview's middle paragraph takes the value at once, the others stay
        const QTextBlock middle = d.preview()->document()->begin().next();
        // The typed 2 counts as centimetres: at 567 twips each that makes 1134.
        EXPECT_EQ(getAttr(middle.blockFormat(), ParAttr::IndentLeft), 1134);
        EXPECT_FALSE(getAttr(d.preview()->document()->begin().blockFormat(), ParAttr::IndentLeft));
        // switching one indent box's unit switches the other two
        emit left->unitBox()->activated(UnitEdit::Pt);
        EXPECT_EQ(child<UnitEdit>(d, "RightIndent")->unit(), UnitEdit::Pt);
        EXPECT_EQ(child<UnitEdit>(d, "FirstIndent")->unit(), UnitEdit::Pt);
        EXPECT_EQ(child<UnitEdit>(d, "SpacingBefore")->unit(), UnitEdit::Pt);
        auto *before = child<UnitEdit>(d, "SpacingBefore");
        // The distances before and after the paragraph switch units together, apart from the three
        // indents. Emitting activated stands for the user's choice, with the unit's enum value as
        // the index.
        emit before->unitBox()->activated(UnitEdit::Cm);
        EXPECT_EQ(child<UnitEdit>(d, "SpacingAfter")->unit(), UnitEdit::Cm);
        // the line spacing in lines does not follow a length unit
        EXPECT_EQ(child<UnitEdit>(d, "SpacingBetween")->unit(), UnitEdit::Multiple);
        EXPECT_EQ(d.windowTitle(), QStringLiteral(" Absatzformat"));
        d.resize(560, 520);
        // The screenshot is for looking at; the result of save is not checked, so it does not
        // decide the test.
        d.grab().save(QDir(testsupport::artifactsDir(QStringLiteral("ui")))
                          .filePath(QStringLiteral("ParagraphDialog.png")));
    });
}

TEST(ParagraphDialog, NoEditorReturnsAtOnce)
{
    TParagraphDialog dialog;
    // Execute is called directly, not through runDialog: without an editor it returns false before
    // any event loop could run a callback.
    EXPECT_FALSE(dialog.Execute(1031, nullptr, 1));
    EXPECT_FALSE(dialog.isVisible());
}
