/*
 * Drives a memo with buttons through key and mouse events sent to its inner editor and its
 * buttons, and watches ButtonClick, whose argument is the index of the clicked button. The tests
 * follow the button list from its built-in entry to loaded ones, then the ways to click: the
 * mouse, or Ctrl+Enter in the text for the default button. The last test covers the line break
 * rule, which holds for typed, pasted and assigned text alike.
 */
#include "platform/widgets/ButtonMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace platform::widgets;

namespace {

// Describes a captioned button for LoadButtons; fields not set here keep the defaults of
// TEditButton.
TEditButton textButton(const QString &Caption, bool Default = false)
{
    TEditButton button;
    button.Kind = TEditButton::TextButton;
    button.Caption = Caption;
    button.Default = Default;
    return button;
}

} // namespace

TEST(ButtonMemo, MadeInCodeItHasOneEllipsisButtonThatIsTheDefault)
{
    TcxButtonMemo memo;
    ASSERT_EQ(memo.ButtonCount(), 1);
    EXPECT_EQ(memo.ButtonInfo(0).Kind, TEditButton::Ellipsis);
    EXPECT_EQ(memo.Button(0)->text(), QStringLiteral("..."));
    EXPECT_EQ(memo.DefaultButton(), 0);
    // The built-in button does not count as loaded, even though ButtonCount() is already 1.
    EXPECT_FALSE(memo.AreButtonsLoaded());

    QSignalSpy clicks(&memo, &TcxButtonMemo::ButtonClick);
    QTest::mouseClick(memo.Button(0), Qt::LeftButton);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 0);
}

TEST(ButtonMemo, StoredButtonsReplaceTheDefaultOnceAndAddAfterwards)
{
    TcxButtonMemo memo;
    memo.LoadButtons({ textButton(QStringLiteral("A")), textButton(QStringLiteral("B"), true) });
    ASSERT_EQ(memo.ButtonCount(), 2);
    EXPECT_EQ(memo.Button(0)->text(), QStringLiteral("A"));
    EXPECT_EQ(memo.Button(1)->text(), QStringLiteral("B"));
    EXPECT_EQ(memo.DefaultButton(), 1);
    EXPECT_TRUE(memo.AreButtonsLoaded());

    // The first load replaced the built-in button and left 2; this one appends, so C gets index 2
    // and the count becomes 2 + 1 = 3.
    memo.LoadButtons({ textButton(QStringLiteral("C")) });
    ASSERT_EQ(memo.ButtonCount(), 3);
    EXPECT_EQ(memo.Button(2)->text(), QStringLiteral("C"));

    QSignalSpy clicks(&memo, &TcxButtonMemo::ButtonClick);
    QTest::mouseClick(memo.Button(1), Qt::LeftButton);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 1);
}

TEST(ButtonMemo, CtrlEnterClicksTheDefaultButtonButNotADisabledOne)
{
    TcxButtonMemo memo;
    memo.show();
    QSignalSpy clicks(&memo, &TcxButtonMemo::ButtonClick);
    QTest::keyClick(memo.Memo(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 0);
    EXPECT_EQ(memo.Text(), QString()) << "the click key types nothing";

    // A copy of the description, so the change takes effect through SetButton; after it neither
    // the key nor the mouse raises the count above 1.
    TEditButton disabled = memo.ButtonInfo(0);
    disabled.Enabled = false;
    memo.SetButton(0, disabled);
    QTest::keyClick(memo.Memo(), Qt::Key_Return, Qt::ControlModifier);
    QTest::mouseClick(memo.Button(0), Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(ButtonMemo, WithoutWantReturnsNoLineBreakGetsInAndEnterReachesTheDialog)
{
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *memo = new TcxButtonMemo(&dialog);
    auto *button = new QPushButton(QStringLiteral("Default"), &dialog);
    button->setDefault(true);
    layout->addWidget(memo);
    layout->addWidget(button);
    QSignalSpy pressed(button, &QPushButton::clicked);
    dialog.show();

    memo->SetWantReturns(false);
    QTest::keyClicks(memo->Memo(), QStringLiteral("eins"));
    QTest::keyClick(memo->Memo(), Qt::Key_Return);
    // The keypad's Enter is a key code of its own beside Key_Return; both must pass, which makes
    // the 2 clicks counted below.
    QTest::keyClick(memo->Memo(), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClicks(memo->Memo(), QStringLiteral("zwei"));
    EXPECT_EQ(memo->Text(), QStringLiteral("einszwei"));
    EXPECT_EQ(pressed.count(), 2) << "Enter goes on to the dialog's default button";

    // The pair \r\n counts as one break and becomes one blank, not two; the blank before "drei" is
    // the clipboard's own and stays.
    QApplication::clipboard()->setText(QStringLiteral(" drei\r\nvier\nf\u00FCnf"));
    memo->Memo()->paste();
    EXPECT_EQ(memo->Text(), QStringLiteral("einszwei drei vier f\u00FCnf"));
    memo->SetText(QStringLiteral("a\nb"));
    EXPECT_EQ(memo->Text(), QStringLiteral("a b"));

    memo->SetWantReturns(true);
    // Clears the "a b" left from above, so the result shows just what is typed now.
    memo->SetText(QString());
    QTest::keyClicks(memo->Memo(), QStringLiteral("a"));
    QTest::keyClick(memo->Memo(), Qt::Key_Return);
    QTest::keyClicks(memo->Memo(), QStringLiteral("b"));
    EXPECT_EQ(memo->Text(), QStringLiteral("a\nb"));
    // With returns wanted the memo keeps Enter for itself, so the dialog's button stays at its 2
    // earlier clicks.
    EXPECT_EQ(pressed.count(), 2);
}
