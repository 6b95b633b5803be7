/*
 * Drives the dialog for a clashing project number and name with mouse and key events. SetUp()
 * chooses the German texts and installs a scripted dialog service that records messages, so no
 * test waits for a user. shown() then fills and shows a form, the test works its widgets, and
 * widgets, dialog result and recorded calls are compared with the expected values. Language and
 * dialog service are global state, so they have to be set before a form is built.
 */
#include "sync/ui/SyncProjForm.h"

#include "platform/dialogs/DialogService.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncLanguage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace synchronisation;
using platform::dialogs::TDialogCall;
using platform::dialogs::TMessageKind;
using platform::dialogs::TScriptedDialogService;

namespace {

class SyncProjFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TSyncAppData::SetDataType(syncVarnokData);
        InitializeLanguageUnit();
        // 1031 is the Windows language identifier for German, and 1033, used further down, the one
        // for English. The texts the tests expect depend on it.
        SetLanguage(1031);
        platform::dialogs::SetDialogService(dialogs);
    }
    void TearDown() override
    {
        platform::dialogs::SetDialogService(nullptr);
        InitializeLanguageUnit();
    }

    // The dialog as a caller shows it, with the message and both texts filled in.
    std::unique_ptr<TSyncProjForm> shown(const QString &number, const QString &name)
    {
        auto form = std::make_unique<TSyncProjForm>();
        form->SetCaptionText(QStringLiteral(
            "Ein Varnok mit der Projektnummer \"12\" und dem Namen \"Halle\" ist bereits im "
            "lokalen Datenbestand vorhanden und kann daher nicht übernommen werden.\rBitte "
            "benennen Sie das Varnok um."));
        form->EditProj->setText(number);
        form->EditName->setText(name);
        form->show();
        // Sizes and focus are read from the widgets afterwards, so the window has to be on screen.
        // A timeout is reported here, but the form is still returned.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    // Every label shows its whole text.
    static void expectNothingCut(TSyncProjForm &form)
    {
        for (QLabel *label : { form.Label1, form.Label2 })
            EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
        // The caption breaks into several lines, so what counts is the height it needs at its
        // present width.
        EXPECT_LE(form.LabelCaption->heightForWidth(form.LabelCaption->width()),
            form.LabelCaption->height());
        EXPECT_LE(form.Button1->sizeHint().width(), form.Button1->width());
    }

    // Shared between the global registration and the test, which reads Calls(). Each test gets a
    // new one, so calls can be counted exactly.
    std::shared_ptr<TScriptedDialogService> dialogs = std::make_shared<TScriptedDialogService>();
};

} // namespace

TEST_F(SyncProjFormTest, NameOfBlanksIsRefusedAndTheDialogStaysOpen)
{
    auto form = shown(QStringLiteral(" 12 "), QStringLiteral("   "));
    QTest::mouseClick(form->Button1, Qt::LeftButton);

    EXPECT_TRUE(form->isVisible());
    // A dialog that has not finished also has the result 0, which is Rejected, so it takes the
    // visibility check above to tell that it is still open.
    EXPECT_EQ(form->result(), int(QDialog::Rejected));
    EXPECT_EQ(form->EditName->text(), QString());
    // The number is trimmed and written back although the click was refused.
    EXPECT_EQ(form->EditProj->text(), QStringLiteral("12"));
    const QList<TDialogCall> calls = dialogs->Calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].operation, TDialogCall::ShowMessage);
    EXPECT_EQ(calls[0].kind, TMessageKind::Information);
    EXPECT_EQ(calls[0].text, QStringLiteral("Der Name darf nicht leer sein!"));

    // Typed in afterwards, the name is taken.
    QTest::keyClicks(form->EditName, QStringLiteral(" Halle Nord "));
    // The refused click left the field empty, so trimming now takes the typed outer blanks and
    // keeps the inner one.
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), int(QDialog::Accepted));
    EXPECT_EQ(form->EditName->text(), QStringLiteral("Halle Nord"));
}

TEST_F(SyncProjFormTest, NumberOfBlanksIsTrimmedToEmptyAndAccepted)
{
    auto form = shown(QStringLiteral("    "), QStringLiteral("Halle "));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(form->result(), int(QDialog::Accepted));
    EXPECT_EQ(form->EditProj->text(), QString());
    EXPECT_EQ(form->EditName->text(), QStringLiteral("Halle"));
    EXPECT_TRUE(dialogs->Calls().isEmpty());
}

TEST_F(SyncProjFormTest, LayoutNamesAndTabOrder)
{
    auto form = shown(QStringLiteral("12"), QStringLiteral("Halle"));
    EXPECT_EQ(form->size(), QSize(494, 237));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    for (const char *name : { "Panel1", "LabelCaption", "Label1", "EditProj", "Label2", "EditName",
             "Panel2", "Button1" })
        EXPECT_NE(form->findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(form->Panel1->height(), 78);
    EXPECT_EQ(form->Panel1->y(), 0);
    EXPECT_EQ(form->Panel2->height(), 36);
    // QRect::bottom() and right() name the last pixel inside, hence the - 1: a panel flush with
    // the lower edge of the 237 high form ends at 236.
    EXPECT_EQ(form->Panel2->geometry().bottom(), form->height() - 1);
    EXPECT_EQ(form->Button1->width(), 124);
    EXPECT_EQ(form->Button1->geometry().right(), form->Panel2->width() - 1 - 4);
    EXPECT_EQ(form->EditProj->x(), 20);
    // With a margin of 20 on both sides the field runs from 20 to 494 - 1 - 20 = 473.
    EXPECT_EQ(form->EditProj->geometry().right(), form->width() - 1 - 20);
    EXPECT_LT(form->EditProj->y(), form->EditName->y());
    EXPECT_EQ(form->windowTitle(), SyncText(sWindowCaption));
    EXPECT_FALSE(form->windowTitle().isEmpty());

    // The name comes first when tabbing, then the number, then the button.
    form->EditName->setFocus();
    // The tab order runs against the layout, where the number stands above the name.
    EXPECT_EQ(form->EditName->nextInFocusChain(), form->EditProj);
    QTest::keyClick(form->EditName, Qt::Key_Tab);
    EXPECT_TRUE(form->EditProj->hasFocus());
    QTest::keyClick(form->EditProj, Qt::Key_Tab);
    EXPECT_TRUE(form->Button1->hasFocus());
}

TEST_F(SyncProjFormTest, TextsFollowTheLanguageAndFitInGermanAndEnglish)
{
    auto form = shown(QStringLiteral("12"), QStringLiteral("Halle"));
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Projektnummer:"));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Varnokname:"));
    // The carriage return given in shown() arrives in the label as a line feed.
    EXPECT_TRUE(form->LabelCaption->text().endsWith(
        QStringLiteral("werden.\nBitte benennen Sie das Varnok um.")));
    expectNothingCut(*form);
    form->grab().save(
        testsupport::artifactsDir(QStringLiteral("sync")) + QStringLiteral("/SyncProjForm_de.png"));

    SetLanguage(1033);
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Project number:"));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Varnok name:"));
    EXPECT_EQ(form->windowTitle(), SyncText(sWindowCaption));
    // Labels and title have followed the language in the open form. The caption is the caller's
    // text, so the test hands it over again in English.
    form->SetCaptionText(QStringLiteral(
        "A Varnok with the project number „12“ and the name „Halle“ already exists in the local "
        "data pool, so that it can't be applied.\rPlease rename the Varnok."));
    expectNothingCut(*form);
    form->grab().save(
        testsupport::artifactsDir(QStringLiteral("sync")) + QStringLiteral("/SyncProjForm_en.png"));

    form->EditName->clear();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_EQ(dialogs->Calls().size(), 1);
    EXPECT_EQ(dialogs->Calls()[0].text, QStringLiteral("The name cannot be empty!"));
    EXPECT_TRUE(form->isVisible());
}
