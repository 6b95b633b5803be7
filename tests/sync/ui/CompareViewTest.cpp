/*
 * Drives a real TCompareView through its controls and checks what it reports. Tests add lines,
 * fill both sides with Apply, move the toggles by call, key or mouse, and then read Value,
 * SelectedSides, geometry or enabled states. Toggle position 0 chooses the local side and 1 the
 * other side. The fixture gives each test a fresh view and records the opening and closing of the
 * memo editor in memoEvents. Most expected numbers rest on the fixture's size and pixel density,
 * so changing either means recalculating them.
 */
#include "sync/ui/CompareView.h"
#include "platform/rtl/Exception.h"
#include "platform/widgets/ButtonMemo.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <functional>
#include <vector>

using namespace synchronisation;

namespace {

// A shown view of 800 x 500 pixels at 96 pixels per inch, as on the window's compare page.
class CompareViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With 230 pixels taken by the fixed columns, 570 remain for the two value columns, 285
        // each. The split tests calculate with these numbers.
        view.resize(800, 500);
        // Children of a view that was never shown report isVisible() as false, so the check that
        // an open memo hides the lines would pass without proving anything.
        view.show();
        // One entry is added per opening or closing, so a test can check both the order and the
        // number of notifications.
        view.SetOnMemo([this](QObject *Sender, bool Visible) {
            EXPECT_EQ(Sender, &view);
            memoEvents.push_back(Visible);
        });
    }

    // Gives null for an edit that is not a QLineEdit. Callers use the result unchecked, so pass
    // only edits of text, number or time lines.
    static QLineEdit *lineEdit(QWidget *Edit) { return qobject_cast<QLineEdit *>(Edit); }
    // The ellipsis button of a one-line text edit, as the user clicks it.
    static QToolButton *ellipsis(QWidget *Edit)
    {
        // The search takes in nested children and the first hit wins, so an edit must not hold
        // another tool button before its ellipsis.
        const QList<QToolButton *> buttons = Edit->findChildren<QToolButton *>();
        return buttons.isEmpty() ? nullptr : buttons.first();
    }
    static void typeInto(QWidget *Edit, const QString &Keys)
    {
        // setFocus() with its default reason does not make a QLineEdit select its text, so the
        // keys are inserted at the cursor instead of replacing the content.
        Edit->setFocus();
        QTest::keyClicks(Edit, Keys);
    }
    static QPoint inParent(QWidget *Widget, const QWidget *Ancestor)
    {
        return Widget->mapTo(Ancestor, QPoint(0, 0));
    }

    // At 96 pixels per inch the view's measures are unscaled, which lets the tests compare with
    // plain pixel numbers.
    TCompareView view { nullptr, 96 };
    // True for an opened memo editor, false for a closed one, in the order reported.
    std::vector<bool> memoEvents;
};

// A side counts as chosen throughout only if the toggles that offer a choice agree and the chosen
// edits are unchanged. Anything else sums up to compMixed.
TEST_F(CompareViewTest, SelectedSidesSumUpTheTogglesAndTheEditsOfTheChosenSide)
{
    struct Case
    {
        const char *name;
        // Some setups hold a reference to twoTexts, so that lambda has to outlive the table.
        std::function<void(TCompareView &)> setup;
        TCompareSide expected;
    };
    // Builds two editable lines of different kinds, so that their toggles can agree or differ.
    // Apply runs before the toggles are set, and neither step counts as an edit.
    const auto twoTexts = [](TCompareView &View, int First, int Second) {
        TCompareLine *a = View.AddText(QStringLiteral("Titel"), false);
        a->Apply(QStringLiteral("lokal"), QStringLiteral("extern"));
        a->SetTogglePosition(First);
        TCompareLine *b = View.AddNum(QStringLiteral("Nummer"), false);
        b->Apply(4, 5);
        b->SetTogglePosition(Second);
    };
    // Having no lines gives compMixed, while having only lines without a choice gives
    // compAllOther. The first two cases keep these apart.
    const Case cases[] = {
        { "no lines", [](TCompareView &) {}, compMixed },
        { "only read-only lines and pictures",
            [](TCompareView &View) {
                View.AddText(QStringLiteral("a"), false)->SetReadOnly(true);
                View.AddPic(QStringLiteral("b"), false, 100);
            },
            compAllOther },
        { "every toggle local", [&](TCompareView &View) { twoTexts(View, 0, 0); }, compAllLocal },
        { "every toggle other", [&](TCompareView &View) { twoTexts(View, 1, 1); }, compAllOther },
        { "toggles on both sides", [&](TCompareView &View) { twoTexts(View, 0, 1); }, compMixed },
        { "an edit on the chosen side",
            [&](TCompareView &View) {
                twoTexts(View, 0, 0);
                // Both toggles still stand at local, but the typed digit means the number is no
                // longer the stored local one, so compAllLocal would be wrong.
                typeInto(View.GetLine(1)->LocalEdit(), QStringLiteral("7"));
            },
            compMixed },
        { "the side not chosen changed (never consulted)",
            [&](TCompareView &View) {
                twoTexts(View, 0, 0);
                // The other edit is disabled here and takes no keys, so its text is set by call.
                lineEdit(View.GetLine(0)->OtherEdit())->setText(QStringLiteral("anders"));
            },
            compAllLocal },
        { "a read-only line between local lines",
            [&](TCompareView &View) {
                twoTexts(View, 0, 0);
                TCompareLine *fixed = View.AddText(QStringLiteral("fest"), false);
                fixed->SetReadOnly(true);
                // Position 1 would turn the result into compMixed if the read-only line were
                // counted.
                fixed->SetTogglePosition(1);
            },
            compAllLocal },
    };
    for (const Case &c : cases) {
        // Without this the lines of earlier cases would stay in the view and take part in the sum.
        view.ClearLines();
        c.setup(view);
        EXPECT_EQ(view.SelectedSides(), c.expected) << c.name;
    }
}

// Choosing a side works by enabling its edit and disabling the opposite one, and Value reads from
// the chosen edit.
TEST_F(CompareViewTest, OnlyTheChosenSideCanBeEditedAndGivesTheValue)
{
    TCompareLine *line = view.AddText(QStringLiteral("Titel"), false);
    line->Apply(QStringLiteral("lokal"), QStringLiteral("extern"));
    // A new line starts at the local side without any call to SetTogglePosition.
    EXPECT_TRUE(line->LocalEdit()->isEnabled());
    EXPECT_FALSE(line->OtherEdit()->isEnabled());

    // Keys into the greyed side change nothing.
    QTest::keyClicks(line->OtherEdit(), QStringLiteral("xyz"));
    EXPECT_FALSE(line->OtherChanged());
    EXPECT_EQ(line->Value().toString(), QStringLiteral("lokal"));

    // The toggle moved with the keyboard, then the other side edited.
    line->Toggle()->setFocus();
    // The slider runs from 0 to 1, so one step right reaches the other side. The edits must follow
    // the slider itself, not just calls to SetTogglePosition.
    QTest::keyClick(line->Toggle(), Qt::Key_Right);
    EXPECT_EQ(line->TogglePosition(), 1);
    EXPECT_FALSE(line->LocalEdit()->isEnabled());
    EXPECT_TRUE(line->OtherEdit()->isEnabled());
    // Moves the cursor behind "extern", so that the next key is appended and gives "extern!".
    QTest::keyClick(line->OtherEdit(), Qt::Key_End);
    typeInto(line->OtherEdit(), QStringLiteral("!"));
    EXPECT_TRUE(line->OtherChanged());
    EXPECT_EQ(line->Value().toString(), QStringLiteral("extern!"));
    // The only toggle stands at the other side, but that side was edited, so the result is not
    // compAllOther.
    EXPECT_EQ(view.SelectedSides(), compMixed);

    // Back to the local side with the mouse, at the toggle's left end.
    QTest::mouseClick(line->Toggle(), Qt::LeftButton, {}, QPoint(2, line->Toggle()->height() / 2));
    EXPECT_EQ(line->TogglePosition(), 0);
    EXPECT_EQ(line->Value().toString(), QStringLiteral("lokal"));
}

TEST_F(CompareViewTest, ReadOnlyLinesKeepTheLocalValueAndTheirMiddlePosition)
{
    TCompareLine *plain = view.AddText(QStringLiteral("Titel"), false);
    plain->Apply(QStringLiteral("a"), QStringLiteral("b"));
    TCompareLine *fixed = view.AddNum(QStringLiteral("Nummer"), false);
    fixed->Apply(12, 13);
    fixed->SetReadOnly(true);
    // A read-only line's toggle has three positions, 0 to 2, which makes 1 the middle. An editable
    // line has just 0 and 1.
    EXPECT_EQ(fixed->Toggle()->maximum(), 2);
    EXPECT_FALSE(fixed->Toggle()->isEnabled());
    EXPECT_TRUE(lineEdit(fixed->LocalEdit())->isReadOnly());
    // Read-only is set on the edits themselves. Both stay enabled, unlike in an editable line,
    // where the side not chosen is greyed.
    EXPECT_TRUE(fixed->LocalEdit()->isEnabled());
    EXPECT_TRUE(fixed->OtherEdit()->isEnabled());
    EXPECT_EQ(fixed->LocalEdit()->palette().color(QPalette::Base),
        view.palette().color(QPalette::ToolTipBase));

    for (int position : { 0, 1, 2 }) {
        fixed->SetTogglePosition(position);
        // The toggle has no say in a read-only line: the value stays 12 and never becomes 13.
        EXPECT_EQ(fixed->Value(), QVariant(12)) << position;
    }

    // The loop left the read-only line at 2, so the buttons have to bring it back to the middle,
    // while the editable line goes to the side of the button.
    QTest::mouseClick(view.ToggleAllButton(0), Qt::LeftButton);
    EXPECT_EQ(plain->TogglePosition(), 0);
    EXPECT_EQ(fixed->TogglePosition(), 1);
    QTest::mouseClick(view.ToggleAllButton(1), Qt::LeftButton);
    EXPECT_EQ(plain->TogglePosition(), 1);
    EXPECT_EQ(fixed->TogglePosition(), 1);
    // compMixed names no side to move to, so the toggles stay where the last button put them.
    view.ToggleAll(compMixed);
    EXPECT_EQ(plain->TogglePosition(), 1);

    // Back to editable: two positions and the normal background again.
    fixed->SetReadOnly(false);
    EXPECT_EQ(fixed->Toggle()->maximum(), 1);
    EXPECT_TRUE(fixed->Toggle()->isEnabled());
    EXPECT_EQ(
        fixed->LocalEdit()->palette().color(QPalette::Base), view.palette().color(QPalette::Base));
}

TEST_F(CompareViewTest, LinesStandThirtyOnePixelsApartBelowTheHeads)
{
    for (int i = 0; i < 3; ++i)
        view.AddText(QStringLiteral("Feld %1").arg(i), i == 2);
    // The controls are children of separate column widgets, so the positions below are relative to
    // a column and not to the view.
    const QWidget *captions = view.GetLine(0)->CaptionLabel()->parentWidget();
    const QWidget *edits = view.GetLine(0)->LocalEdit()->parentWidget();
    const QWidget *toggles = view.GetLine(0)->Toggle()->parentWidget();
    for (int i = 0; i < 3; ++i) {
        TCompareLine *line = view.GetLine(i);
        // Below the column's flat frame.
        EXPECT_EQ(line->CaptionLabel()->y() - captions->contentsRect().top(), 44 + 31 * i) << i;
        EXPECT_EQ(line->CaptionLabel()->height(), 21) << i;
        // The edits' tops come to 10, 41 and 72. The captions sit 34 pixels lower within their own
        // column, at 44, 75 and 106.
        EXPECT_EQ(line->LocalEdit()->y(), 10 + 31 * i) << i;
        EXPECT_EQ(line->OtherEdit()->y(), 10 + 31 * i) << i;
        EXPECT_EQ(line->Toggle()->y(), 10 + 31 * i) << i;
        // The last line was added indented, which moves its local edit 15 pixels to the right.
        EXPECT_EQ(line->LocalEdit()->x(), i == 2 ? 20 : 5) << i;
        EXPECT_EQ(line->CaptionLabel()->parentWidget(), captions);
        EXPECT_EQ(line->LocalEdit()->parentWidget(), edits);
        EXPECT_EQ(line->Toggle()->parentWidget(), toggles);
    }
    // A memo without a height fills the rest of its column, 5 pixels above the bottom.
    TCompareLine *memo = view.AddMemo(QStringLiteral("Text"), false, 0);
    EXPECT_EQ(memo->LocalEdit()->y(), 3 * 31 + 10);
    // QRect::bottom() is the last row inside the rectangle, hence the 1 added before comparing
    // with a height.
    EXPECT_EQ(memo->LocalEdit()->geometry().bottom() + 1, edits->height() - 5);
    TCompareLine *picture = view.AddPic(QStringLiteral("Bild"), false, 120);
    // isVisibleTo tells whether the toggle itself is hidden. Pictures offer no choice between
    // sides.
    EXPECT_FALSE(picture->Toggle()->isVisibleTo(&view));
    EXPECT_EQ(picture->LocalEdit()->height(), 120);
}

TEST_F(CompareViewTest, TheFixedColumnsFollowThePixelDensity)
{
    EXPECT_EQ(view.ClientOffset(), 230);
    TCompareView dense(nullptr, 144);
    // 230 * 144 / 96 = 345.
    EXPECT_EQ(dense.ClientOffset(), 345);
    dense.resize(1200, 400);
    dense.show();
    dense.BalanceSizes();
    // 855 pixels are shared by two columns, and the integer division drops the half pixel, leaving
    // 427.
    EXPECT_EQ(dense.LocalColumn()->width(), (1200 - 345) / 2);
}

TEST_F(CompareViewTest, TheDraggedSplitKeepsItsShareWhenTheWindowWidens)
{
    view.AddText(QStringLiteral("Titel"), false);
    view.BalanceSizes();
    // The drag below is measured from this width of 285, so the test stops here if it is wrong.
    ASSERT_EQ(view.LocalColumn()->width(), (800 - 230) / 2);

    // Dragged to three quarters of the room of the two value columns.
    QWidget *splitter = view.findChild<QWidget *>(QStringLiteral("Splitter"));
    ASSERT_TRUE(splitter);
    // 570 * 3 / 4 gives 427 in integers, so the grip is dragged 142 pixels to the right.
    const int target = (800 - 230) * 3 / 4;
    const QPoint grip(5, 100);
    QTest::mousePress(splitter, Qt::LeftButton, {}, grip);
    // Built by hand so that the move carries the left button as held down, which is what makes it
    // a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(target - 285, 0)),
        QPointF(splitter->mapToGlobal(grip + QPoint(target - 285, 0))), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(splitter, &move);
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, grip + QPoint(target - 285, 0));
    EXPECT_EQ(view.LocalColumn()->width(), target);

    view.resize(1030, 500);
    // The share kept is 427 of 570, slightly under three quarters. Of 800 pixels that is about
    // 599.3 instead of 600, hence the tolerance.
    EXPECT_NEAR(view.LocalColumn()->width(), (1030 - 230) * 0.75, 1.0);
    EXPECT_EQ(view.LocalColumn()->x(), 170);

    // Even again, also after the next resize.
    view.BalanceSizes();
    // BalanceSizes has to replace the remembered share as well, or this resize would bring back
    // the dragged split.
    view.resize(900, 500);
    EXPECT_EQ(view.LocalColumn()->width(), (900 - 230) / 2);

    // Never narrower than 40 pixels.
    QTest::mousePress(splitter, Qt::LeftButton, {}, grip);
    // 600 pixels to the left of a 335 pixel column would give a negative width, so the lower limit
    // has to apply.
    QMouseEvent far(QEvent::MouseMove, QPointF(grip - QPoint(600, 0)),
        QPointF(splitter->mapToGlobal(grip - QPoint(600, 0))), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(splitter, &far);
    QTest::mouseRelease(splitter, Qt::LeftButton);
    EXPECT_EQ(view.LocalColumn()->width(), 40);
}

TEST_F(CompareViewTest, TheMemoEditorEditsTheChosenSidesText)
{
    TCompareLine *title = view.AddText(QStringLiteral("Titel"), false);
    title->Apply(QStringLiteral("kurz"), QStringLiteral("anders"));
    TCompareLine *text = view.AddMemo(QStringLiteral("Text"), false, 80);
    text->Apply(QStringLiteral("eins"), QStringLiteral("zwei"));

    // The one-line field: no line breaks, the field's length, taken over into the local edit.
    ASSERT_TRUE(ellipsis(title->LocalEdit()));
    QTest::mouseClick(ellipsis(title->LocalEdit()), Qt::LeftButton);
    ASSERT_TRUE(view.IsMemoOpen());
    EXPECT_EQ(memoEvents, std::vector<bool>({ true }));
    // The open editor takes the place of the lines, which stay hidden until it closes.
    EXPECT_FALSE(view.GetLine(0)->LocalEdit()->isVisible());
    EXPECT_EQ(view.Memo()->Text(), QStringLiteral("kurz"));
    EXPECT_TRUE(view.MemoSveButton()->isEnabled());
    QTest::keyClick(view.Memo()->Memo(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(view.Memo()->Memo(), Qt::Key_Return);
    QTest::keyClicks(view.Memo()->Memo(), QString(300, QLatin1Char('x')));
    // "kurz" has 4 characters, so 251 of the 300 typed ones fit and the rest are dropped. Return
    // adds nothing, or the count of x below would be one less.
    EXPECT_EQ(view.Memo()->Text().size(), 255);
    EXPECT_FALSE(view.Memo()->Text().contains(QLatin1Char('\n')));
    QTest::mouseClick(view.MemoSveButton(), Qt::LeftButton);
    EXPECT_FALSE(view.IsMemoOpen());
    EXPECT_EQ(memoEvents, std::vector<bool>({ true, false }));
    EXPECT_EQ(title->Value().toString(), QStringLiteral("kurz") + QString(251, QLatin1Char('x')));
    // Text taken over from the editor counts as an edit, just like typing into the field.
    EXPECT_TRUE(title->LocalChanged());

    // The memo field toggled to the other side: line breaks taken, written into the other edit.
    text->SetTogglePosition(1);
    auto *otherMemo = qobject_cast<platform::widgets::TcxButtonMemo *>(text->OtherEdit());
    ASSERT_TRUE(otherMemo);
    QTest::mouseClick(otherMemo->Button(0), Qt::LeftButton);
    ASSERT_TRUE(view.IsMemoOpen());
    QTest::keyClick(view.Memo()->Memo(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(view.Memo()->Memo(), Qt::Key_Return);
    QTest::keyClicks(view.Memo()->Memo(), QStringLiteral("drei"));
    QTest::mouseClick(view.MemoSveButton(), Qt::LeftButton);
    EXPECT_EQ(text->Value().toString(), QStringLiteral("zwei\ndrei"));
    // Saving wrote to the other edit only, because the toggle chose that side.
    EXPECT_FALSE(text->LocalChanged());

    // Cancelled: nothing taken over.
    QTest::mouseClick(otherMemo->Button(0), Qt::LeftButton);
    QTest::keyClicks(view.Memo()->Memo(), QStringLiteral("vier"));
    QTest::mouseClick(view.MemoAbrButton(), Qt::LeftButton);
    EXPECT_EQ(text->Value().toString(), QStringLiteral("zwei\ndrei"));

    // A read-only field shows its text and takes nothing.
    title->SetReadOnly(true);
    // Both edits of a read-only line stay enabled, so the other side's button works too, and the
    // editor shows the text of the edit it belongs to.
    QTest::mouseClick(ellipsis(title->OtherEdit()), Qt::LeftButton);
    ASSERT_TRUE(view.IsMemoOpen());
    EXPECT_EQ(view.Memo()->Text(), QStringLiteral("anders"));
    EXPECT_FALSE(view.MemoSveButton()->isEnabled());
    EXPECT_TRUE(view.Memo()->ReadOnly());
    QTest::mouseClick(view.MemoAbrButton(), Qt::LeftButton);
    // Four openings, two saved and two cancelled, with one true and one false each.
    EXPECT_EQ(memoEvents.size(), 8u);
}

TEST_F(CompareViewTest, ClearingTheLinesClosesTheMemoAndFreesEveryControl)
{
    TCompareLine *title = view.AddText(QStringLiteral("Titel"), false);
    view.AddMemo(QStringLiteral("Text"), true, 0);
    view.AddPic(QStringLiteral("Bild"), false, 50);
    QTest::mouseClick(ellipsis(title->LocalEdit()), Qt::LeftButton);
    ASSERT_TRUE(view.IsMemoOpen());

    // From here on title points to a deleted line and must not be used.
    view.ClearLines();
    EXPECT_FALSE(view.IsMemoOpen());
    // Closing through ClearLines is reported just like closing with a button.
    EXPECT_EQ(memoEvents, std::vector<bool>({ true, false }));
    EXPECT_EQ(view.LineCount(), 0);
    // findChildren would still list controls waiting for deleteLater, so these checks need the
    // controls to be gone when ClearLines returns.
    EXPECT_TRUE(view.findChildren<QSlider *>().isEmpty());
    EXPECT_TRUE(view.findChildren<QLineEdit *>().isEmpty());
    EXPECT_TRUE(view.findChildren<QTextEdit *>().isEmpty());
    EXPECT_EQ(view.findChildren<platform::widgets::TcxButtonMemo *>().size(), 1); // the editor's
    EXPECT_THROW(view.GetLine(0), platform::rtl::EArgumentOutOfRangeException);

    // New lines start at the top again.
    TCompareLine *again = view.AddText(QStringLiteral("Neu"), false);
    EXPECT_EQ(
        again->CaptionLabel()->y() - again->CaptionLabel()->parentWidget()->contentsRect().top(),
        44);
    EXPECT_EQ(again->LocalEdit()->y(), 10);
    EXPECT_EQ(view.GetLine(0), again);
    // With one line, 0 is the only valid index. Both neighbours throw instead of giving null.
    EXPECT_THROW(view.GetLine(-1), platform::rtl::EArgumentOutOfRangeException);
    EXPECT_THROW(view.GetLine(1), platform::rtl::EArgumentOutOfRangeException);
}

TEST_F(CompareViewTest, EachKindReadsBackWhatWasPutInUntilEdited)
{
    struct Case
    {
        TCompareType kind;
        QVariant local, other;
    };
    // Formatted text is compared as the whole string, so an unedited line has to return what was
    // put in and not RTF written anew from its document.
    const QString rtf = QStringLiteral("{\\rtf1\\ansi Fett {\\b gedruckt}\\par}");
    const Case cases[] = {
        { compText, QStringLiteral("Ä Titel"), QString() },
        { compMemo, QStringLiteral("Zeile 1\nZeile 2"), QStringLiteral("x") },
        { compRich, rtf, QStringLiteral("nur Text") },
        { compDate, QDate(2022, 3, 4), QVariant() },
        { compTime, QTime(7, 5), QVariant() },
        { compNum, 123456789, QVariant() },
    };
    for (const Case &c : cases) {
        view.ClearLines();
        TCompareLine *line = view.AddLine(QStringLiteral("Feld"), c.kind, false, 60);
        line->Apply(c.local, c.other);
        // Apply fills the edits, but that must not mark them as changed.
        EXPECT_FALSE(line->LocalChanged()) << c.kind;
        EXPECT_FALSE(line->OtherChanged()) << c.kind;
        EXPECT_EQ(line->Value(), c.local) << c.kind;
        line->SetTogglePosition(1);
        // Whether a value is null is compared first, so a missing value cannot come back as a
        // made-up date, time or number.
        EXPECT_EQ(line->Value().isNull(), c.other.isNull()) << c.kind;
        if (!c.other.isNull()) {
            EXPECT_EQ(line->Value(), c.other) << c.kind;
        }
    }

    // Typed edits of the kinds with their own rules.
    view.ClearLines();
    TCompareLine *number = view.AddNum(QStringLiteral("Nummer"), false);
    number->Apply(QVariant(), QVariant());
    typeInto(number->LocalEdit(), QStringLiteral("12a34567890123"));
    // The letter is refused and typing stops after nine digits, so "12a34567890123" leaves
    // 123456789.
    EXPECT_EQ(lineEdit(number->LocalEdit())->text(), QStringLiteral("123456789"));
    EXPECT_EQ(number->Value(), QVariant(123456789));
    // The limit of nine digits holds for typing only. This number has ten and still fits a 32-bit
    // int.
    number->Apply(1234567890, 5); // longer numbers put in stay whole
    EXPECT_EQ(number->Value(), QVariant(1234567890));
    EXPECT_FALSE(number->LocalChanged());

    TCompareLine *time = view.AddTime(QStringLiteral("Beginn"), false);
    time->Apply(QTime(9, 30), QVariant());
    lineEdit(time->LocalEdit())->clear();
    // An emptied time is null, not midnight, and counts as a change.
    EXPECT_TRUE(time->Value().isNull());
    EXPECT_TRUE(time->LocalChanged());
    typeInto(time->LocalEdit(), QStringLiteral("25:99"));
    // At least one of the five keys has to be refused, as 25:99 is no time of day.
    EXPECT_TRUE(lineEdit(time->LocalEdit())->text().size() < 5);

    TCompareLine *rich = view.AddRich(QStringLiteral("Text"), false, 80);
    rich->Apply(rtf, QVariant());
    auto *richEdit = qobject_cast<QTextEdit *>(rich->LocalEdit());
    ASSERT_TRUE(richEdit);
    EXPECT_EQ(richEdit->toPlainText(), QStringLiteral("Fett gedruckt"));
    richEdit->moveCursor(QTextCursor::End);
    typeInto(richEdit, QStringLiteral(" neu"));
    EXPECT_TRUE(rich->LocalChanged());
    // After an edit the RTF is generated from the document, so only its beginning and the new text
    // are checked, not the exact string.
    EXPECT_TRUE(rich->Value().toString().startsWith(QStringLiteral("{\\rtf")));
    EXPECT_TRUE(rich->Value().toString().contains(QStringLiteral(" neu")));

    TCompareLine *date = view.AddDate(QStringLiteral("Datum"), false);
    date->Apply(QVariant(), QDate(2021, 1, 2));
    EXPECT_TRUE(date->Value().isNull());
    // A QDateEdit cannot hold a null date, so an empty one has to be shown as blank text. The
    // trimming allows for spaces used for that.
    EXPECT_EQ(qobject_cast<QDateEdit *>(date->LocalEdit())->text().trimmed(), QString());
}

TEST_F(CompareViewTest, DisablingTheViewDisablesEveryLineUntilEnabledAgain)
{
    TCompareLine *title = view.AddText(QStringLiteral("Titel"), false);
    TCompareLine *picture = view.AddPic(QStringLiteral("Bild"), false, 40);
    view.setEnabled(false);
    EXPECT_FALSE(title->Enabled());
    EXPECT_FALSE(picture->Enabled());
    EXPECT_FALSE(title->Toggle()->isEnabled());
    EXPECT_FALSE(view.ToggleAllButton(0)->isEnabled());
    // A line added now takes the view's state.
    TCompareLine *later = view.AddDate(QStringLiteral("Datum"), false);
    EXPECT_FALSE(later->Enabled());

    view.setEnabled(true);
    // The second of these lines was added while the view was disabled, so it has never been
    // enabled before.
    for (TCompareLine *line : { title, later }) {
        EXPECT_TRUE(line->Enabled());
        EXPECT_TRUE(line->Toggle()->isEnabled());
        EXPECT_TRUE(line->LocalEdit()->isEnabled());
        // Enabling the view must not enable everything: the side not chosen stays greyed.
        EXPECT_FALSE(line->OtherEdit()->isEnabled());
    }
    // Without a choice between sides, neither picture is greyed.
    EXPECT_TRUE(picture->LocalEdit()->isEnabled());
    EXPECT_TRUE(picture->OtherEdit()->isEnabled());
    picture->SetReadOnly(true);
    // A read-only picture is disabled, whereas text and number edits stay enabled and only refuse
    // input.
    EXPECT_FALSE(picture->LocalEdit()->isEnabled());
    EXPECT_TRUE(view.ToggleAllButton(1)->isEnabled());
}

TEST_F(CompareViewTest, PictureOfAFilledView)
{
    view.AddText(QStringLiteral("Name"), false)
        ->Apply(QStringLiteral("Müller GmbH"), QStringLiteral("Müller GmbH & Co. KG"));
    view.AddDate(QStringLiteral("Datum"), false)->Apply(QDate(2022, 5, 3), QDate(2022, 5, 4));
    view.AddTime(QStringLiteral("Beginn"), true)->Apply(QTime(8, 0), QVariant());
    TCompareLine *number = view.AddNum(QStringLiteral("Nummer"), false);
    number->Apply(17, 17);
    number->SetReadOnly(true);
    view.AddMemo(QStringLiteral("Bemerkung"), false, 60)
        ->Apply(QStringLiteral("Gerüst steht.\nAbnahme morgen."), QStringLiteral("Gerüst steht."));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(90, 140, 200));
    view.AddPic(QStringLiteral("Bild"), false, 100)->Apply(picture, picture);
    view.GetLine(1)->SetTogglePosition(1);
    view.BalanceSizes();
    const QImage shown = view.grab().toImage();
    // The image is measured in device pixels, so this holds at a device pixel ratio of 1.
    EXPECT_EQ(shown.size(), QSize(800, 500));
    // The caption column shows its colour.
    EXPECT_EQ(shown.pixelColor(80, 400), QColor(255, 220, 168));
    // The image is kept for looking at, and the test's result does not depend on saving it.
    shown.save(
        testsupport::artifactsDir(QStringLiteral("sync")) + QStringLiteral("/compare-view.png"));
}

} // namespace
