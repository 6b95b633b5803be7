// The list options dialog on the pages of a design and its fills: what each copy state
// offers, which answers set the list-property change flag, "Show" with its question, and the
// colour conversions.
#include "tests/checklists/ui/PageTestFixture.h"

#include "checklists/ui/ListOptionsForm.h"
#include "platform/dialogs/DialogService.h"
#include "platform/richtext/RichDocument.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

// Lets googletest print a QString as readable text when a comparison fails. It is found through
// QString's own namespace, the global one, so it must stay outside the namespaces below.
inline void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

namespace pagetest {

namespace {

using platform::dialogs::TDialogResult;
using platform::dialogs::TScriptedDialogService;
using platform::rtl::EncodeDateTime;

// Clicks the page-format button and answers the page-format dialog with landscape.
void chooseLandscape(TListOptionsForm &Form)
{
    bool answered = false;
    // The click further down blocks in a modal dialog, so the answer is queued first and runs
    // inside that dialog's event loop.
    QTimer::singleShot(0, &Form, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->objectName(), QStringLiteral("PageSetupDlg"));
        dialog->findChild<QRadioButton *>(QStringLiteral("LandscapeButton"))->click();
        // Called by name, so the test needs no knowledge of the dialog's class beyond its object
        // name and its accept slot.
        QMetaObject::invokeMethod(dialog, "accept");
        answered = true;
    });
    Form.PageSetupButton->click();
    // Stays false if the queued step did not run or stopped at one of its assertions, so a dialog
    // that did not open is reported.
    EXPECT_TRUE(answered);
}

// Adds to the page fixture a dialog service that answers questions from a script, and one options
// form that is used for all pages of a test. Finding and opening the design are callbacks of the
// form, so a test can let the design disappear and can read in opened what would have been opened.
class ListOptionsTest : public PageTest
{
protected:
    void SetUp() override
    {
        // The base class comes first because the database and the fills used below are set up
        // there.
        PageTest::SetUp();
        dialogs = std::make_shared<TScriptedDialogService>();
        platform::dialogs::SetDialogService(dialogs);
        // Gives both fills a fixed stored date, 2 May 2024, so that the tests compare with a known
        // day and not with today's.
        for (TStruktureItemNode *fill : { FLinked, FCopied })
            database().ExecSQL(
                QStringLiteral("UPDATE [Strukture] SET [Meta] = :p1 WHERE [ID] = :p2"),
                { QStringLiteral("{\"Date\":\"2024-05-02 06:00:00.000Z\"}"),
                    QVariant(qlonglong(fill->ID())) });
        form = std::make_unique<TListOptionsForm>();
        // Knows just the one design. The flag is read at each call, so clearing designExists in
        // mid-test acts like a deleted design from then on.
        form->FindDesign = [this](int64_t ListID) {
            return ListID == FDesign->ID() && designExists ? FDesign : nullptr;
        };
        form->OpenDesign = [this](TStruktureItemNode *Design, const QString &Highlight) {
            opened << Design->Text() + QStringLiteral(" / ") + Highlight;
        };
    }
    void TearDown() override
    {
        // The form goes while the page fixture it works on still stands. The dialog service is
        // global and has to be taken out again for the tests that follow.
        form.reset();
        platform::dialogs::SetDialogService(nullptr);
        PageTest::TearDown();
    }

    // Shows the dialog for the page; Steps runs inside it and closes it.
    int show(TCheckListBasePage &Page, std::function<void()> Steps)
    {
        bool ran = false;
        // ShowListOptions does not return before the dialog is closed, so Steps is queued first.
        // Every Steps must therefore end with a click that closes the dialog.
        QTimer::singleShot(0, form.get(), [&] {
            ran = true;
            Steps();
        });
        const int result = form->ShowListOptions(Page);
        // The expectations inside Steps count only if Steps ran; without this check a dialog that
        // did not appear would pass.
        EXPECT_TRUE(ran);
        return result;
    }

    std::unique_ptr<TListOptionsForm> form;
    std::shared_ptr<TScriptedDialogService> dialogs;
    QStringList opened;
    bool designExists = true;
};

} // namespace

TEST_F(ListOptionsTest, TheChangeFlagFollowsTheCopyState)
{
    struct Case
    {
        const char *name;
        TStruktureItemNode *list; // null: the design
        std::function<void(TListOptionsForm &)> steps;
        bool changed;
        bool withoutDate = false;
    };
    const auto accept = [](TListOptionsForm &Form) { Form.ButtonAccept->click(); };
    const auto pageFormat = [](TListOptionsForm &Form) {
        chooseLandscape(Form);
        Form.ButtonAccept->click();
    };
    // Any day other than the stored 2 May 2024 will do; it also differs from today's date, which a
    // fill without a date shows.
    const auto laterDate = [](TListOptionsForm &Form) {
        Form.DateEdit->setDate(QDate(2024, 6, 1));
        Form.ButtonAccept->click();
    };
    const auto otherColour = [](TListOptionsForm &Form) {
        Form.Color1Edit->Choose(0x0000FF);
        Form.ButtonAccept->click();
    };
    // Touching a colour is not a change in itself. The flag depends on whether the value at OK
    // differs from the old one, so going there and back must leave it clear.
    const auto colourBack = [](TListOptionsForm &Form) {
        const int32_t old = Form.Color2Edit->Value();
        Form.Color2Edit->Choose(0x00FF00);
        Form.Color2Edit->Choose(old);
        Form.ButtonAccept->click();
    };
    // There is no row with a colour change on a linked fill, because its colour fields are
    // disabled. The two rows without a date stand last, since they clear the stored date of the
    // linked fill for good.
    const Case cases[] = {
        { "design, nothing", nullptr, accept, false },
        { "design, page format only", nullptr, pageFormat, true },
        { "design, colour", nullptr, otherColour, true },
        { "design, colour back to its old value", nullptr, colourBack, false },
        { "linked, nothing", FLinked, accept, false },
        { "linked, date only", FLinked, laterDate, true },
        { "linked, page format", FLinked, pageFormat, true },
        { "copied, nothing", FCopied, accept, false },
        { "copied, date", FCopied, laterDate, true },
        { "copied, colour", FCopied, otherColour, true },
        { "copied, colour back", FCopied, colourBack, false },
        // A fill without a stored date shows today's; OK alone changes nothing.
        { "linked without a date, nothing", FLinked, accept, false, true },
        { "linked without a date, other day", FLinked, laterDate, true, true },
    };
    for (const Case &c : cases) {
        // Has to happen before the page is opened, because the page takes its date from the
        // database at that point.
        if (c.withoutDate)
            database().ExecSQL(
                QStringLiteral("UPDATE [Strukture] SET [Meta] = NULL WHERE [ID] = :p1"),
                { QVariant(qlonglong(c.list->ID())) });
        // Each case opens its own page and does not save it, so the change flag starts clear and
        // no case affects the next.
        std::unique_ptr<TCheckListBasePage> page;
        if (c.list)
            page = openFill(c.list);
        else
            page = openDesign();
        const platform::rtl::TDateTime date = page->ListInfos().FillDate;
        EXPECT_EQ(show(*page, [&] { c.steps(*form); }), QDialog::Accepted) << c.name;
        EXPECT_EQ(page->HasMetaChanges(), c.changed) << c.name;
        if (!c.changed && c.list) {
            // Matters most for the fill without a date: today's date in the field is a suggestion,
            // and OK alone must not write it into the list's data.
            EXPECT_EQ(page->ListInfos().FillDate, date) << c.name;
        }
    }
}

TEST_F(ListOptionsTest, EachCopyStateShowsWhatItMayChange)
{
    // The expected texts in the first two parts are English, so the language is set before the
    // pages and the dialog show them.
    SetLanguages(LanguageEnglish, LanguageEnglish);
    auto design = openDesign();
    show(*design, [&] {
        EXPECT_FALSE(form->FillDateGroup->isVisible());
        EXPECT_TRUE(form->Color0Edit->isEnabled());
        EXPECT_FALSE(form->TemplateGroup->isVisible());
        EXPECT_EQ(form->HeaderText->text(), QStringLiteral("Properties of the list:\nAbnahme"));
        EXPECT_EQ(form->PageSetupButton->text(), QStringLiteral("A4 Portrait"));
        form->grab().save(
            testsupport::artifactsDir(QStringLiteral("ui")) + "/list-options-design.png");
        // Each part ends with Cancel, so looking at the dialog leaves the page as it was.
        form->ButtonCancel->click();
    });

    auto linked = openFill(FLinked);
    show(*linked, [&] {
        EXPECT_TRUE(form->FillDateGroup->isVisible());
        EXPECT_TRUE(form->DateEdit->isEnabled());
        EXPECT_EQ(form->DateEdit->date(), QDate(2024, 5, 2));
        // The colours are closed to a linked fill, but its date and page format are not; the
        // change flag test above alters both.
        EXPECT_FALSE(form->Color0Edit->isEnabled());
        EXPECT_TRUE(form->TemplateGroup->isVisible());
        EXPECT_EQ(form->TemplateHeaderLabel->text(), QStringLiteral("Linked list"));
        EXPECT_EQ(form->TemplateValueLabel->text(), QStringLiteral("Abnahme"));
        form->grab().save(
            testsupport::artifactsDir(QStringLiteral("ui")) + "/list-options-linked.png");
        form->ButtonCancel->click();
    });
    // Back to German for the copied fill, which checks the header in the other language and leaves
    // the usual setting for later tests.
    SetLanguages(LanguageGerman, LanguageGerman);
    auto copied = openFill(FCopied);
    show(*copied, [&] {
        EXPECT_TRUE(form->Color0Edit->isEnabled());
        EXPECT_EQ(form->TemplateHeaderLabel->text(), QStringLiteral("Ursprüngliche Liste"));
        form->ButtonCancel->click();
    });

    // A fill whose design is gone shows no design group.
    designExists = false;
    // Same page and same form as before. The design is looked up at each showing, so the group
    // disappears without reopening the page.
    show(*copied, [&] {
        EXPECT_FALSE(form->TemplateGroup->isVisible());
        form->ButtonCancel->click();
    });
}

TEST_F(ListOptionsTest, CancelKeepsEverything)
{
    auto copied = openFill(FCopied);
    // A reference into the page, so the checks after each dialog read the current values and not a
    // copy.
    TListInfos &infos = copied->ListInfos();
    const platform::rtl::TDateTime date = infos.FillDate;
    const int32_t colour = infos.Header1BackColor;
    EXPECT_EQ(show(*copied,
                  [&] {
                      chooseLandscape(*form);
                      // The page-format dialog was accepted and its button already shows the new
                      // format, yet it must not reach the page until the outer dialog is accepted
                      // as well.
                      EXPECT_EQ(form->PageSetupButton->text(), QStringLiteral("A4 Querformat"));
                      form->DateEdit->setDate(QDate(2025, 1, 1));
                      form->Color1Edit->Choose(0xFF);
                      form->ButtonCancel->click();
                  }),
        QDialog::Rejected);
    // Date, colour and page format were all altered in the dialog, so each is checked for its old
    // value along with the change flag.
    EXPECT_EQ(infos.FillDate, date);
    EXPECT_EQ(infos.Header1BackColor, colour);
    EXPECT_FALSE(infos.PageInfos().Landscape);
    EXPECT_FALSE(copied->HasMetaChanges());

    // Accepted, the page format belongs to the fill and is saved with it.
    show(*copied, [&] {
        chooseLandscape(*form);
        form->ButtonAccept->click();
    });
    EXPECT_TRUE(infos.PageInfos().Landscape);
    // With the change the format is marked as the fill's own, which keeps it apart from the
    // design's format.
    EXPECT_EQ(infos.PageInfos().Owner, ldoFill);
    // The format is read back through a newly opened page to show that it was stored. The design,
    // opened afterwards, must still be in portrait.
    copied->Save();
    auto reopened = openFill(FCopied);
    EXPECT_TRUE(reopened->ListInfos().PageInfos().Landscape);
    auto design = openDesign();
    EXPECT_FALSE(design->ListInfos().PageInfos().Landscape);
}

TEST_F(ListOptionsTest, ShowAsksAboutChangesAndOpensTheDesign)
{
    struct Case
    {
        const char *name;
        TStruktureItemNode *list;
        bool changeDate;
        TDialogResult answer; // None: no question expected
        int result;
        bool changed;
    };
    // A third copy state, made here on the same design by GUID and ID: its date cannot be edited,
    // but the design can still be opened from it.
    TStruktureItemNode *locked = FProject->CreateItem(
        stkFill, csLock, QStringLiteral("Gesperrt"), FDesign->GuID(), FDesign->ID());
    // The result is 14 if the changes were taken over or there were none, and 13 if they were
    // refused. The design is opened in all four rows, also after No.
    const Case cases[] = {
        { "linked, date, Yes", FLinked, true, TDialogResult::Yes, 14, true },
        { "linked, date, No", FLinked, true, TDialogResult::No, 13, false },
        { "copied, nothing changed", FCopied, false, TDialogResult::None, 14, false },
        { "locked", locked, false, TDialogResult::None, 14, false },
    };
    for (const Case &c : cases) {
        auto page = openFill(c.list);
        const platform::rtl::TDateTime date = page->ListInfos().FillDate;
        // Service and list of opened designs are shared by all rows, so both are emptied before
        // the next one.
        dialogs->ClearCalls();
        opened.clear();
        // An answer is queued just for the rows that expect a question; the number of calls is
        // checked below, so an unexpected question fails the row.
        if (c.answer != TDialogResult::None)
            dialogs->AddAnswer(c.answer);
        const int result = show(*page, [&] {
            if (c.list == locked) {
                EXPECT_FALSE(form->DateEdit->isEnabled()) << c.name;
                EXPECT_TRUE(form->TemplateOpenButton->isVisible()) << c.name;
            }
            if (c.changeDate)
                form->DateEdit->setDate(QDate(2024, 7, 1));
            form->TemplateOpenButton->click();
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(dialogs->Calls().size(), c.answer == TDialogResult::None ? 0 : 1) << c.name;
        if (c.answer != TDialogResult::None) {
            EXPECT_EQ(dialogs->Calls()[0].text,
                QStringLiteral("Sollen die Änderungen übernommen werden?"));
        }
        EXPECT_EQ(page->HasMetaChanges(), c.changed) << c.name;
        // After No the date must be the old one, although the field showed 1 July when the button
        // was clicked.
        EXPECT_EQ(page->ListInfos().FillDate != date, c.changed) << c.name;
        // The second half is the highlight text handed to OpenDesign. It names the fill the
        // request came from, so the callback must get both the design and that name.
        EXPECT_EQ(opened,
            QStringList(
                { QStringLiteral("Abnahme / List von ") + page->ListInfos().DisplayName() }))
            << c.name;
    }
}

TEST(ListOptionsColours, StoredColoursAreBlueGreenRed)
{
    // The lowest byte is red: 0x00C4D9DB gives red DB, green D9 and blue C4. Back again that is
    // 0xC4 * 65536 + 0xD9 * 256 + 0xDB = 12900827.
    const QColor colour = ColorFromStored(0x00C4D9DB);
    EXPECT_EQ(colour, QColor(0xDB, 0xD9, 0xC4));
    EXPECT_EQ(StoredFromColor(colour), 12900827);
    // Three different bytes show the swap clearly: red 12 moves to the low end and blue 56 to the
    // high end, giving 0x563412.
    EXPECT_EQ(StoredFromColor(QColor(0x12, 0x34, 0x56)), 0x563412);
}

} // namespace pagetest
