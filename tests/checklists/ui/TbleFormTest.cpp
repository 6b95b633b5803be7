/*
 * Drives the layout dialog TTbleForm and its column page TColumnPage through their widgets and
 * checks the layouts, the database rows and the messages that result. Some tests call Prepare and
 * show the form without a modal loop; others queue their clicks on a zero timer first, because
 * Show and ShowLayoutDialog return only when the dialog closes. A scripted dialog service supplies
 * the answers to questions and records the message boxes, while NameAnswers fills in the name
 * prompt from a timer. The column page tests build a layout with storedLayout, let the page change
 * it in place and compare its text from describe.
 */
#include "tests/checklists/ui/PageTestFixture.h"

#include "checklists/model/ListLayoutList.h"
#include "checklists/ui/ColumnPage.h"
#include "checklists/ui/InputForm.h"
#include "checklists/ui/LayoutPreview.h"
#include "checklists/ui/LayoutTemplateItem.h"
#include "checklists/ui/TbleForm.h"
#include "platform/dialogs/DialogService.h"
#include "platform/richtext/RichDocument.h"
#include "platform/widgets/CalloutPopup.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

// Readable QStrings in failure messages.
inline void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

using namespace pagetest;
using platform::dialogs::TDialogCall;
using platform::dialogs::TDialogResult;

namespace {

// Answers the name prompt whenever it is open: the next text (accepted), or "<cancel>".
class NameAnswers : public QObject
{
public:
    // Create this before the click that opens the prompt: the click does not return until the
    // prompt closes, and the timer goes on firing in the prompt's own event loop. Leaving the
    // scope stops the answers.
    explicit NameAnswers(QStringList Answers)
        : FAnswers(std::move(Answers))
    {
        connect(&FTimer, &QTimer::timeout, this, &NameAnswers::poll);
        FTimer.start(5);
    }
    QStringList Headers;
    // True once all texts were used. A text left over means that the prompt opened fewer times
    // than the test expected.
    bool Done() const { return FAnswers.isEmpty(); }

private:
    void poll()
    {
        TInputForm *prompt = InputForm();
        if (!prompt->isVisible())
            return;
        // A prompt too many is cancelled, so the test goes on to its checks and does not hang. Its
        // header is not recorded.
        if (FAnswers.isEmpty()) {
            prompt->ButtonCancel()->click();
            return;
        }
        Headers << prompt->HeaderText()->text();
        // Taken off the list before the button is clicked, so a prompt that opens again after a
        // refused name gets the next text and not the same one.
        const QString answer = FAnswers.takeFirst();
        if (answer == QStringLiteral("<cancel>")) {
            prompt->ButtonCancel()->click();
            return;
        }
        prompt->TextEdit()->setText(answer);
        prompt->ButtonAccept()->click();
    }

    QStringList FAnswers;
    QTimer FTimer;
};

// Adds the dialog under test, its scripted message boxes and a watchdog for modal runs to the page
// fixture.
class TbleFormTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // Installed before the form is built, and kept here as well so that tests can add answers
        // and read the recorded calls.
        dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
        platform::dialogs::SetDialogService(dialogs);
        form = std::make_unique<TTbleForm>();
        // A modal run that a test failed to end is closed, so the failure shows. The time
        // counts from the moment the dialog runs, not from the set-up: a slow machine may
        // take seconds to build the design before the dialog opens.
        QObject::connect(&FWatchdog, &QTimer::timeout, [this] {
            // While another modal window lies on top, the form is not the active modal widget, so
            // the clock is invalidated and starts afresh afterwards. Forms shown without a modal
            // loop are not timed at all.
            const bool running =
                form && form->isVisible() && QApplication::activeModalWidget() == form.get();
            if (!running) {
                FModalFor.invalidate();
                return;
            }
            // The first tick that finds the dialog running starts the clock. With a tick every 500
            // ms, the dialog is closed at the first tick after more than 30 seconds.
            if (!FModalFor.isValid())
                FModalFor.start();
            else if (FModalFor.elapsed() > 30000) {
                ADD_FAILURE() << "the dialog was left open";
                // Rejecting ends the modal loop, so the blocked Show call returns to the test.
                form->reject();
            }
        });
        FWatchdog.start(500);
    }
    void TearDown() override
    {
        // The form goes first, while the dialog service and the page fixture's data are still
        // there. The watchdog tests the pointer, so a null form does it no harm.
        form.reset();
        platform::dialogs::SetDialogService(nullptr);
        PageTest::TearDown();
    }

    template <class T> T *child(const char *Name) const
    {
        T *widget = form->findChild<T *>(QLatin1String(Name));
        EXPECT_NE(widget, nullptr) << Name;
        return widget;
    }
    // The object name of the page in front: Tab1List with the two trees, or Tab2Edit with the
    // column page.
    QString page() const { return child<QStackedWidget>("Pages")->currentWidget()->objectName(); }
    QTreeWidget *layoutTree() const { return child<QTreeWidget>("TreeList"); }
    QTreeWidget *templateTree() const { return child<QTreeWidget>("TreeTmpl"); }
    // The texts of the message boxes shown since the last call.
    QStringList messages()
    {
        QStringList texts;
        for (const TDialogCall &call : dialogs->Calls()) {
            if (call.operation == TDialogCall::ShowMessage)
                texts << call.text;
        }
        // Clears every recorded call, including those that are not message boxes. A bare
        // messages() therefore drops what an earlier step left, so the next check sees only its
        // own texts.
        dialogs->ClearCalls();
        return texts;
    }
    void selectLayout(int Position)
    {
        // Position counts hidden lines too: a removed stored layout keeps its line, so the
        // positions of the others do not shift.
        form->ActivateTree(layoutTree(), layoutTree()->topLevelItem(Position));
    }
    void save(const char *Name)
    {
        // The picture is only stored for viewing; nothing is compared with it.
        form->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + QLatin1Char('/')
            + QLatin1String(Name));
    }
    // A new layout through "Neu" with one column of the kind, taken over with OK.
    void addLayout(const QString &Name, TListColumnType Kind)
    {
        // Has to exist before the click, which returns only after the name was given.
        NameAnswers answers({ Name });
        QTest::mouseClick(child<QPushButton>("ButtonEditCreate"), Qt::LeftButton);
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on and
        // reports further failures.
        ASSERT_EQ(page(), QStringLiteral("Tab2Edit"));
        form->ColumnPage()->InsertColumn(Kind);
        QTest::mouseClick(child<QPushButton>("ButtonAccept"), Qt::LeftButton);
        ASSERT_EQ(page(), QStringLiteral("Tab1List"));
    }

    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;
    std::unique_ptr<TTbleForm> form;
    QTimer FWatchdog;
    // Invalid as long as the form is not running as the active modal dialog.
    QElapsedTimer FModalFor;
};

} // namespace

TEST_F(TbleFormTest, TheWizardWantsALayoutAndANameThatNoOtherListHas)
{
    // The other list that the name "begehung" has to clash with, although it is written in lower
    // case.
    FListRoot->CreateItem(stkList, csItem, QStringLiteral("Begehung"), QString(), 0);
    struct Case
    {
        const char *name;
        bool ownList; // the page's wizard for the existing list "Abnahme"
        bool accepted;
        const char *message;
    };
    const Case cases[] = {
        { "", true, false, "Der Name f\u00FCr die neue Liste darf nicht leer sein." },
        { "   ", false, false, "Der Name f\u00FCr die neue Liste darf nicht leer sein." },
        { "begehung", true, false, "Ein Liste mit diesem Namen existiert bereits." },
        { "Abnahme", false, false, "Ein Liste mit diesem Namen existiert bereits." },
        { " Abnahme ", true, true, nullptr },
        { "Neue Liste", false, true, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TListInfos infos;
        // The ID tells the form which list is its own: "Abnahme" is refused with ID 0, yet "
        // Abnahme " is accepted for FDesign, which already bears that name once the blanks are
        // trimmed.
        infos.ListID = c.ownList ? FDesign->ID() : 0;
        infos.ListName = c.ownList ? QStringLiteral("Abnahme") : QString();
        form->Prepare(infos, -1, teWizzard, false);
        form->show();
        EXPECT_TRUE(child<QWidget>("CreateListNameGroup")->isVisible());
        EXPECT_EQ(child<QLineEdit>("ListNameEdit")->text(), infos.ListName);
        // The first OK comes before a layout exists. It is refused with the layout message alone,
        // whatever the name, and the dialog stays open for the steps below.
        QTest::mouseClick(child<QPushButton>("ButtonAccept"), Qt::LeftButton);
        EXPECT_EQ(messages(),
            QStringList({ QStringLiteral("Bitte f\u00FCgen Sie mindestens ein Zeilenlayout zur "
                                         "Liste hinzu.\n(Die globalen Zeilenlayouts geh\u00F6ren "
                                         "nicht zur Liste)") }));
        EXPECT_TRUE(form->isVisible());
        addLayout(QStringLiteral("Standard"), lctText);
        // The name is set only after the layout was added, so the second OK can fail on nothing
        // but the name.
        child<QLineEdit>("ListNameEdit")->setText(QString::fromUtf8(c.name));
        QTest::mouseClick(child<QPushButton>("ButtonAccept"), Qt::LeftButton);
        EXPECT_EQ(form->result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(
            messages(), c.message ? QStringList({ QString::fromUtf8(c.message) }) : QStringList());
        // The same form serves all cases, and Prepare sets it up again for the next one.
        form->hide();
    }
}

TEST_F(TbleFormTest, ShowWritesTheTypedNameIntoTheListSettings)
{
    TListInfos infos;
    // Queued before Show because Show blocks: the timer fires inside the modal loop, and the last
    // click ends it.
    QTimer::singleShot(0, form.get(), [this] {
        save("layout-editor-wizard.png");
        child<QLineEdit>("ListNameEdit")->setText(QStringLiteral("Rohbauabnahme"));
        addLayout(QStringLiteral("Standard"), lctEdit);
        save("layout-editor-wizard-filled.png");
        QTest::mouseClick(child<QPushButton>("ButtonAccept"), Qt::LeftButton);
    });
    EXPECT_TRUE(form->Show(infos, -1, teWizzard, false));
    // infos started without a name, so the text can only have come from the edit field by way of
    // the dialog.
    EXPECT_EQ(infos.ListName, QStringLiteral("Rohbauabnahme"));
    ASSERT_EQ(infos.LayoutList()->Count(), 1);
    TListLayout *layout = infos.LayoutList()->GetItem(0);
    EXPECT_EQ(layout->DisplayName(), QStringLiteral("Standard"));
    ASSERT_EQ(layout->ColumnCount(), 1);
    EXPECT_EQ(layout->GetColumn(0)->ColumnType(), lctEdit);
    EXPECT_TRUE(form->HasChanges());
}

TEST_F(TbleFormTest, NamesAreTrimmedAndMatchWithOnlyAToZFoldedRemovedLayoutsCounting)
{
    auto design = openDesign();
    form->Prepare(design->ListInfos(), 1, teNormal, false);
    form->show();
    EXPECT_EQ(child<QLabel>("EditHeaderText")->text(), QStringLiteral("Zeilenlayouts verwalten"));
    EXPECT_FALSE(child<QPushButton>("ButtonAccept")->isVisible());
    EXPECT_EQ(child<QPushButton>("ButtonCancel")->text(), QStringLiteral("Schlie\u00DFen"));
    EXPECT_EQ(form->SelectedLayout(), design->LayoutList()->GetItem(1));

    // The stored layout "Ohne Nummer" is removed: its hidden line still holds the name.
    dialogs->AddAnswer(TDialogResult::Yes);
    // Code 4 deletes the selected layout after a question, which the scripted Yes answers. Further
    // down, 5 copies the selected layout and 3 renames it.
    form->ButtonEditClick(4);
    // A stored layout is only marked. It stays in the list at its position, which is why the
    // counts below still include it, and the selection moves to the remaining live layout.
    EXPECT_EQ(design->LayoutList()->GetItem(1)->EditState(), eaRemove);
    EXPECT_TRUE(layoutTree()->topLevelItem(1)->isHidden());
    EXPECT_EQ(form->SelectedLayout(), design->LayoutList()->GetItem(0));
    messages();

    {
        // The first name clashes with the hidden "Ohne Nummer", the second is empty after
        // trimming, the third is accepted. Each refusal opens the prompt again, hence three
        // headers and two messages.
        NameAnswers answers({ QStringLiteral("OHNE nummer"), QStringLiteral("  "),
            QStringLiteral("  \u00C4nderung  ") });
        QTest::mouseClick(child<QPushButton>("ButtonEditCreate"), Qt::LeftButton);
        EXPECT_EQ(answers.Headers, QStringList(3, QStringLiteral("Name des neuen Zeilenlayout")));
    }
    EXPECT_EQ(messages(),
        QStringList({ QStringLiteral("Eine Layout mit diesem Namen existiert bereits."),
            QStringLiteral("Der Name f\u00FCr das Layout darf nicht leer sein.") }));
    ASSERT_EQ(page(), QStringLiteral("Tab2Edit"));
    // The label has lost only the trailing blanks of the typed text; the leading ones go when the
    // layout takes its name, as the check of DisplayName below shows.
    EXPECT_EQ(child<QLabel>("LayoutNameLabel")->text(), QStringLiteral("  \u00C4nderung"));
    form->ColumnPage()->InsertColumn(lctMain);
    QTest::mouseClick(child<QPushButton>("ButtonAccept"), Qt::LeftButton);
    // Two stored layouts, one of them marked as removed, and the new one.
    ASSERT_EQ(design->LayoutList()->Count(), 3);
    EXPECT_EQ(form->SelectedLayout()->DisplayName(), QStringLiteral("\u00C4nderung"));

    // Only A to Z fold: "\u00C4NDERUNG" is taken, "\u00E4nderung" is another name.
    {
        NameAnswers answers({ QStringLiteral("\u00C4NDERUNG"), QStringLiteral("\u00E4nderung") });
        form->ButtonEditClick(5);
        EXPECT_TRUE(answers.Done());
    }
    EXPECT_EQ(messages(),
        QStringList({ QStringLiteral("Eine Layout mit diesem Namen existiert bereits.") }));
    ASSERT_EQ(design->LayoutList()->Count(), 4);
    EXPECT_EQ(design->LayoutList()->GetItem(3)->DisplayName(), QStringLiteral("\u00E4nderung"));
    // The copy differs from its source in name only; the column description is the same text.
    EXPECT_EQ(
        design->LayoutList()->GetItem(3)->MetaText(), design->LayoutList()->GetItem(2)->MetaText());

    // Renaming skips the layout's own line.
    {
        // The copy made above is still the selected line, so item 3 gets the new name and not the
        // layout it was copied from.
        NameAnswers answers({ QStringLiteral("\u00C4nderung 2") });
        form->ButtonEditClick(3);
    }
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(layoutTree()->topLevelItem(3)->text(0), QStringLiteral("\u00C4nderung 2"));
    EXPECT_EQ(design->LayoutList()->GetItem(3)->DisplayName(), QStringLiteral("\u00C4nderung 2"));
    EXPECT_TRUE(form->HasChanges());
    EXPECT_TRUE(design->HasChanges());
}

TEST_F(TbleFormTest, TheLastLiveLayoutCannotBeDeletedOutsideTheWizard)
{
    auto design = openDesign();
    form->Prepare(design->ListInfos(), 1, teNormal, false);
    // Removing layout 1 first leaves layout 0 as the only live one, although the list still holds
    // two entries.
    dialogs->AddAnswer(TDialogResult::Yes);
    form->ButtonEditClick(4);
    messages();
    selectLayout(0);
    // No answer is scripted here: the refusal comes as a message in place of the question.
    form->ButtonEditClick(4);
    EXPECT_EQ(messages(),
        QStringList({ QStringLiteral("Das ausgew\u00E4hlte Layout kann nicht gel\u00F6scht werden, "
                                     "da mindestens ein Layout vorhanden sein muss.") }));
    EXPECT_EQ(design->LayoutList()->GetItem(0)->EditState(), eaNormal);
    EXPECT_FALSE(layoutTree()->topLevelItem(0)->isHidden());

    // In the wizard every layout may go; a layout never stored leaves the list at once.
    TListInfos infos;
    // The fresh settings contain no stored layouts, so those added below exist only in this list.
    form->Prepare(infos, -1, teWizzard, false);
    form->show();
    addLayout(QStringLiteral("Eins"), lctMain);
    addLayout(QStringLiteral("Zwei"), lctMain);
    dialogs->AddAnswer(TDialogResult::No);
    // Adding a layout also selects it, so both deletions aim at "Zwei".
    form->ButtonEditClick(4);
    EXPECT_EQ(infos.LayoutList()->Count(), 2) << "No keeps the layout";
    dialogs->AddAnswer(TDialogResult::Yes);
    form->ButtonEditClick(4);
    // Unlike the stored layout above, which was kept and marked, this one leaves both the list and
    // the tree, so neither holds a hidden entry for it.
    EXPECT_EQ(infos.LayoutList()->Count(), 1);
    EXPECT_EQ(layoutTree()->topLevelItemCount(), 1);
    dialogs->AddAnswer(TDialogResult::Yes);
    selectLayout(0);
    form->ButtonEditClick(4);
    EXPECT_EQ(layoutTree()->topLevelItemCount(), infos.LayoutList()->Count());
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(TbleFormTest, AGlobalLayoutIsStoredAtOnceAndTakenBackIntoAList)
{
    auto design = openDesign();
    form->Prepare(design->ListInfos(), 0, teNormal, false);
    form->show();
    // The column description as text. It is compared three times: in the new table row, in the
    // layout taken back and after reopening.
    const QString meta = design->LayoutList()->GetItem(0)->MetaText();
    {
        NameAnswers answers({ QStringLiteral("  Mein Layout ") });
        QTest::mouseClick(child<QToolButton>("ButtonListToTmpl"), Qt::LeftButton);
        EXPECT_EQ(answers.Headers,
            QStringList({ QStringLiteral("Name des neuen globalem Zeilenlayout") }));
    }
    // The row must hold the trimmed name, no State and a GUID in lower case without braces: 32 hex
    // digits and 4 hyphens make the length of 36.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Tables] WHERE [Name] = 'Mein Layout' "
                                   "AND [State] IS NULL AND [Text] = :p1 AND [UniqueID] = "
                                   "lower([UniqueID]) AND length([UniqueID]) = 36"),
                  { meta }),
        1);
    EXPECT_EQ(templateTree()->currentItem()->text(0), QStringLiteral("Mein Layout"));
    EXPECT_FALSE(form->HasChanges()) << "the list's layouts did not change";

    // Another dialog reads the row; taking it back asks again for a name already used.
    form = std::make_unique<TTbleForm>();
    form->Prepare(design->ListInfos(), 0, teNormal, false);
    form->show();
    QTreeWidgetItem *line = nullptr;
    // Searched by name, because the tree may hold other global layouts whose number and order the
    // test does not know.
    for (int i = 0; i < templateTree()->topLevelItemCount(); ++i) {
        if (templateTree()->topLevelItem(i)->text(0) == QStringLiteral("Mein Layout"))
            line = templateTree()->topLevelItem(i);
    }
    ASSERT_NE(line, nullptr);
    form->ActivateTree(templateTree(), line);
    // The two transfer buttons follow the active tree: with a global layout selected only the way
    // into the list is open.
    EXPECT_TRUE(child<QToolButton>("ButtonTmplToList")->isEnabled());
    EXPECT_FALSE(child<QToolButton>("ButtonListToTmpl")->isEnabled());
    {
        // "standard" clashes with the list's layout "Standard" despite the case, so the prompt
        // opens a second time.
        NameAnswers answers({ QStringLiteral("standard"), QStringLiteral("Aus Vorlage") });
        QTest::keyClick(templateTree(), Qt::Key_Return);
        EXPECT_TRUE(answers.Done());
    }
    EXPECT_EQ(messages(),
        QStringList({ QStringLiteral("Eine Layout mit diesem Namen existiert bereits.") }));
    ASSERT_EQ(design->LayoutList()->Count(), 3);
    TListLayout *taken = design->LayoutList()->GetItem(2);
    EXPECT_EQ(taken->DisplayName(), QStringLiteral("Aus Vorlage"));
    EXPECT_EQ(taken->MetaText(), meta);
    EXPECT_EQ(form->SelectedLayout(), taken);
    EXPECT_TRUE(form->HasChanges());
    save("layout-editor-list.png");

    design->Save();
    // A second design read from the database shows that the layout was really written and not just
    // kept in memory.
    auto reopened = openDesign();
    ASSERT_EQ(reopened->LayoutList()->Count(), 3);
    EXPECT_EQ(reopened->LayoutList()->GetItem(2)->MetaText(), meta);
}

TEST_F(TbleFormTest, GlobalLayoutsAreSortedOrdinallyRenamedAndDeleted)
{
    for (const char *name : { "beta", "Beta", "alpha", "\u00C4rger" }) {
        database().ExecSQL(QStringLiteral("INSERT INTO [Tables] ([Name], [Text]) VALUES (:p1, '')"),
            { QString::fromUtf8(name) });
    }
    // A row with State 1 counts as deleted and must not appear in the list.
    database().ExecSQL(QStringLiteral(
        "INSERT INTO [Tables] ([Name], [Text], [State]) VALUES ('geloescht', '', 1)"));
    // The rows were inserted after SetUp had built the form, so the list is read here.
    form->LoadGlobalLayouts(true);
    QStringList names;
    for (const auto &item : form->GlobalList())
        names << item->Name();
    const QStringList expected = { QStringLiteral("Beta"), QStringLiteral("alpha"),
        QStringLiteral("beta"), QString::fromUtf8("\u00C4rger") };
    QStringList own;
    for (const QString &name : names) {
        // Other rows of the table are left out of the comparison, but the deleted name is let
        // through on purpose: if it were loaded, it would break the match below.
        if (expected.contains(name) || name == QStringLiteral("geloescht"))
            own << name;
    }
    EXPECT_EQ(own, expected);

    TListInfos infos;
    form->Prepare(infos, -1, teWizzard, false);
    // The tree shows the lines in the order of GlobalList, so an index found in the names also
    // serves as line position.
    const int alpha = int(names.indexOf(QStringLiteral("alpha")));
    form->ActivateTree(templateTree(), templateTree()->topLevelItem(alpha));
    {
        // "BETA" is refused because names clash regardless of case, even though "beta" and "Beta",
        // inserted directly by SQL, stand side by side.
        NameAnswers answers({ QStringLiteral("BETA"), QStringLiteral("Anfang") });
        form->ButtonEditClick(3);
        EXPECT_TRUE(answers.Done());
    }
    EXPECT_EQ(messages(),
        QStringList(
            { QStringLiteral("Eine globales Zeilenlayout mit diesem Namen existiert bereits.") }));
    EXPECT_EQ(value(QStringLiteral("SELECT [Name] FROM [Tables] WHERE [Name] LIKE 'Anf%'")),
        QStringLiteral("Anfang"));
    EXPECT_EQ(templateTree()->currentItem()->text(0), QStringLiteral("Anfang"));

    // The captions follow a change of the form language while the dialog exists.
    ChangeFormLanguage(LanguageEnglish);
    EXPECT_EQ(templateTree()->headerItem()->text(0), QStringLiteral("Global row-layouts"));
    EXPECT_EQ(
        child<QPushButton>("ButtonEditCreate")->toolTip(), QStringLiteral("Add a new row-layout"));
    // The language is switched back, so that the rest of the test and the tests after it find the
    // German texts again.
    ChangeFormLanguage(LanguageGerman);
    EXPECT_EQ(templateTree()->headerItem()->text(0), QStringLiteral("Globale Zeilenlayouts"));

    dialogs->AddAnswer(TDialogResult::Yes);
    QTest::keyClick(templateTree(), Qt::Key_Delete);
    // No row with the name is left, not even one marked by State, whereas a stored layout of a
    // list is only marked until the list is saved.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Tables] WHERE [Name] = 'Anfang'")), 0);
    for (const auto &item : form->GlobalList())
        EXPECT_NE(item->Name(), QStringLiteral("Anfang"));
}

TEST_F(TbleFormTest, CancelOnTheListPageKeepsAnAddedLayoutAndReportsChanges)
{
    auto design = openDesign();
    // Makes the design's ShowLayoutDialog run this form, so the clicks queued on it below reach
    // the dialog that opens.
    form->InstallAsLayoutDialog();
    QTimer::singleShot(0, form.get(), [this] {
        addLayout(QStringLiteral("Zusatz"), lctCheckList);
        QTest::mouseClick(child<QPushButton>("ButtonCancel"), Qt::LeftButton);
    });
    // False reports the Cancel, yet the layout stays: the OK on the column page, pressed within
    // addLayout, had already put it into the list.
    EXPECT_FALSE(design->ShowLayoutDialog(false, teNormal, -1));
    EXPECT_TRUE(form->HasChanges());
    ASSERT_EQ(design->LayoutList()->Count(), 3);
    EXPECT_EQ(design->LayoutList()->GetItem(2)->DisplayName(), QStringLiteral("Zusatz"));
    EXPECT_TRUE(design->HasChanges());
}

TEST_F(TbleFormTest, EditModeOpensTheColumnPageAndItsOkClosesTheDialog)
{
    auto design = openDesign();
    form->InstallAsLayoutDialog();
    QTimer::singleShot(0, form.get(), [this] {
        EXPECT_EQ(page(), QStringLiteral("Tab2Edit"));
        EXPECT_EQ(
            child<QLabel>("EditHeaderText")->text(), QStringLiteral("Zeilenlayout bearbeiten"));
        form->ColumnPage()->FocusLine(1);
        auto *title = child<QLineEdit>("TitleEdit");
        title->selectAll();
        QTest::keyClicks(title, QStringLiteral("Pruefpunkt"));
        save("layout-editor-columns.png");
        QTest::mouseClick(child<QPushButton>("ButtonAccept"), Qt::LeftButton);
    });
    // True opens the dialog directly on the column page of layout 0. OK there ends the run,
    // whereas after "Neu" the same button leads back to the list page.
    EXPECT_TRUE(design->ShowLayoutDialog(true, teNormal, 0));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(
        design->LayoutList()->GetItem(0)->GetColumn(1)->Title(), QStringLiteral("Pruefpunkt"));
    EXPECT_TRUE(form->HasChanges());
}

TEST_F(TbleFormTest, InSelectModeADoubleClickChoosesTheLayout)
{
    auto design = openDesign();
    QTimer::singleShot(0, form.get(), [this] {
        EXPECT_EQ(child<QLabel>("EditHeaderText")->text(),
            QStringLiteral("W\u00E4hlen Sie das Zeilenlayout f\u00FCr den neuen Tabellenkopf"));
        QTreeWidget *tree = layoutTree();
        // The line's rectangle is usable only after the window is on screen and the tree has been
        // laid out.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        const QRect cell = tree->visualItemRect(tree->topLevelItem(1));
        // The view takes a double click only on the line it saw pressed.
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
    });
    EXPECT_TRUE(form->Show(design->ListInfos(), 0, teSelect, false));
    EXPECT_EQ(form->SelectedLayout(), design->LayoutList()->GetItem(1));
    // Choosing a layout is not an edit, so the list is not marked as changed.
    EXPECT_FALSE(form->HasChanges());
}

// --- the column page ---

namespace {

// Short form of a stored column for storedLayout; a removed one gets no place in the numbering.
struct ColumnSpec
{
    TListColumnType type;
    const char *title;
    bool removed;
};

// One text per column: kind, title, index, size and unit, "G" for a value GUID, "+" new,
// "-" removed.
QString describe(const TListLayout &Layout)
{
    // Indexed by the value of TListColumnType, so the letters must stand in the order of that
    // enumeration, and a new kind needs its letter here. The string for units follows its own
    // enumeration in the same way.
    static const char *const kinds = "NBCRMTbEDZ";
    static const char *const units = "apm";
    QStringList parts;
    for (const auto &column : Layout) {
        // Example: "C Neue Spalte 2 10a G +" is a check list column with index 2 and size 10 in
        // automatic width, which has a value GUID and was newly inserted. The arguments are filled
        // in one after another, so a title must not contain a place marker such as %3.
        parts << QStringLiteral("%1 %2 %3 %4%5%6%7")
                     .arg(QLatin1Char(kinds[column->ColumnType()]))
                     .arg(column->Title())
                     .arg(column->Index())
                     .arg(column->Size())
                     .arg(QLatin1Char(units[column->SizeUnit()]))
                     .arg(column->ValueID().isNull() ? QString() : QStringLiteral(" G"))
                     .arg(column->EditState() == eaInsert      ? QStringLiteral(" +")
                             : column->EditState() == eaRemove ? QStringLiteral(" -")
                                                               : QString());
    }
    return parts.join(QStringLiteral(" | "));
}

std::unique_ptr<TListLayout> storedLayout(std::initializer_list<ColumnSpec> Columns)
{
    // As the page leaves them: live columns numbered from 0, removed ones at -1 in front.
    auto layout = std::make_unique<TListLayout>(nullptr, QString(), QStringLiteral("L"));
    int index = 0;
    for (const ColumnSpec &wanted : Columns) {
        TListColumnValues values;
        values.ColumnType = wanted.type;
        values.Title = QString::fromUtf8(wanted.title);
        values.Size = 20;
        values.SizeUnit = lcsMillimeter;
        // For a live "Text" and a removed "Alt" this gives 0 and -1; the removed column uses up no
        // number, so the live ones stay gapless.
        values.Index = wanted.removed ? -1 : index++;
        // Main text and numbers columns carry the empty GUID; every other kind gets a random one,
        // which describe shows as G.
        const QUuid id
            = wanted.type == lctMain || wanted.type == lctNumbers ? QUuid() : QUuid::createUuid();
        // The last argument makes it count as a stored column, not an inserted one, so describe
        // adds no plus sign.
        TListColumn *column = TListColumn::Create(layout.get(), id, values, false);
        if (wanted.removed)
            column->Remove();
    }
    // Sorting by index brings the removed columns with -1 to the front. Positions given to
    // GetColumn and FocusLine count them as well.
    layout->SortColumns();
    return layout;
}

} // namespace

// The column page alone, with the German texts loaded.
class ColumnPageTest : public ::testing::Test
{
protected:
    // The expected titles "Nr." and "Neue Spalte" and the text "Automatisch" are the German ones.
    void SetUp() override { SetLanguages(LanguageGerman, LanguageGerman); }
};

TEST_F(ColumnPageTest, InsertRules)
{
    struct Case
    {
        const char *name;
        std::initializer_list<ColumnSpec> columns;
        std::vector<TListColumnType> inserts;
        const char *expected;
        // Position in the layout with removed columns counted, or -1 for no focus. In the last
        // case it is 2, because "Alt" takes position 0 and "Text" position 1.
        int focused; // line focused afterwards
    };
    // In the first case the numbers column takes index 0, so "Text" moves from 0 to 1 and "Basis"
    // from 1 to 2. A column that comes back keeps its stored title and its size of 20 mm, while a
    // new one gets the default title and the size of its kind.
    const Case cases[] = {
        { "numbers go first, 6 mm, the others move back",
            { { lctMain, "Text", false }, { lctText, "Basis", false } }, { lctNumbers },
            "N Nr. 0 6m + | M Text 1 20m | T Basis 2 20m G", 0 },
        { "a second live numbers column is refused",
            { { lctNumbers, "Nr", false }, { lctMain, "Text", false } }, { lctNumbers },
            "N Nr 0 20m | M Text 1 20m", -1 },
        { "a removed numbers column comes back",
            { { lctNumbers, "Nr", true }, { lctMain, "Text", false } }, { lctNumbers },
            "N Nr 0 20m | M Text 1 20m", 0 },
        { "a text column without a main text becomes the main text",
            { { lctNumbers, "Nr", false } }, { lctText }, "N Nr 0 20m | M Neue Spalte 1 10a +", 1 },
        { "a removed main text comes back for a text column",
            { { lctMain, "Text", true }, { lctEdit, "Notiz", false } }, { lctText },
            "M Text 0 20m | E Notiz 1 20m G", 0 },
        { "first list column of its kind has the empty GUID, the second a new one",
            { { lctMain, "Text", false } }, { lctCheckList, lctCheckList },
            "M Text 0 20m | C Neue Spalte 1 10a + | C Neue Spalte 2 10a G +", 2 },
        { "check box 15 mm, editable text 10 automatic",
            { { lctMain, "Text", false }, { lctBool, "Ja", false } }, { lctBool, lctEdit },
            "M Text 0 20m | b Ja 1 20m G | b Neue Spalte 2 15m G + | E Neue Spalte 3 10a +", 3 },
        { "new columns go after the live ones, removed ones keep index -1",
            { { lctMain, "Text", false }, { lctText, "Alt", true } }, { lctEdit },
            "T Alt -1 20m G - | M Text 0 20m | E Neue Spalte 1 10a +", 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto layout = storedLayout(c.columns);
        TColumnPage page;
        // The page works on this layout itself and not on a copy, so the inserts can be read from
        // it directly afterwards.
        page.FillColumnTree(layout.get());
        for (TListColumnType kind : c.inserts)
            page.InsertColumn(kind);
        EXPECT_EQ(describe(*layout), QString::fromUtf8(c.expected));
        const TListColumn *focused = page.FocusedColumn();
        if (c.focused < 0) {
            EXPECT_EQ(focused, nullptr);
        } else {
            EXPECT_EQ(focused, layout->GetColumn(c.focused));
        }
    }
}

TEST_F(ColumnPageTest, RemovingMovingAndPropertiesChangeOnlyTheFocusedColumn)
{
    auto layout = storedLayout(
        { { lctMain, "Text", false }, { lctBool, "Ja", false }, { lctRadioList, "Wahl", false } });
    TColumnPage page;
    page.show();
    int previews = 0;
    page.SetPreviewHandler([&previews] { ++previews; });
    page.FillColumnTree(layout.get());
    auto *tree = page.findChild<QTreeWidget *>(QStringLiteral("ColsTree"));

    // A column inserted since opening is dropped; a stored one is hidden with index -1.
    page.InsertColumn(lctEdit);
    // Acts on the focused column, which is the one just inserted; the count falls back to the
    // three stored ones.
    page.RemoveColumn();
    EXPECT_EQ(layout->ColumnCount(), 3);
    page.FocusLine(1);
    QTest::keyClick(tree, Qt::Key_Delete);
    EXPECT_EQ(describe(*layout), QStringLiteral("b Ja -1 20m G - | M Text 0 20m | R Wahl 1 20m G"));
    EXPECT_TRUE(tree->topLevelItem(0)->isHidden());

    // Moving down at the last visible line does nothing; up swaps with the neighbour.
    page.FocusLine(2);
    // "Wahl" is already last, so the move down has no effect. The move up swaps it with "Text" and
    // the focus goes with it to position 1.
    page.MoveColumn(false);
    page.MoveColumn(true);
    EXPECT_EQ(describe(*layout), QStringLiteral("b Ja -1 20m G - | R Wahl 0 20m G | M Text 1 20m"));
    EXPECT_EQ(page.FocusedColumn(), layout->GetColumn(1));
    // The only line above is the hidden "Ja", which does not count as a neighbour, so the indexes
    // of live columns cannot mix with the -1 of removed ones.
    page.MoveColumn(true);
    EXPECT_EQ(page.FocusedColumn(), layout->GetColumn(1)) << "first visible line stays";

    // Units change how the number is read, never the number.
    page.SetUnit(lcsPercent);
    EXPECT_EQ(layout->GetColumn(1)->Size(), 20);
    EXPECT_EQ(layout->GetColumn(1)->SizeUnit(), lcsPercent);
    auto *size = page.findChild<QSpinBox *>(QStringLiteral("SizeEdit"));
    // The box shows a word in place of the number and cannot be edited, but the column keeps its
    // 20, which is there again after the return to millimetres.
    page.SetUnit(lcsAutomatic);
    EXPECT_EQ(size->text(), QStringLiteral("Automatisch"));
    EXPECT_TRUE(size->isReadOnly());
    EXPECT_EQ(layout->GetColumn(1)->Size(), 20);
    page.SetUnit(lcsMillimeter);
    EXPECT_EQ(size->value(), 20);

    // A stored list column switched to single choice warns; one inserted here does not.
    platform::widgets::CalloutPopup warning;
    warning.SetPopupControl(new QLabel(QStringLiteral("!")));
    page.SetWarnPopup(&warning);
    auto *kind = page.findChild<QComboBox *>(QStringLiteral("ListType"));
    EXPECT_EQ(kind->currentIndex(), 0);
    // Index 1 stands for the check list and 0 for single choice. Only the way to single choice
    // warns, so nothing appears yet.
    kind->setCurrentIndex(1);
    EXPECT_EQ(layout->GetColumn(1)->ColumnType(), lctCheckList);
    EXPECT_FALSE(warning.isVisible());
    // Taken just before the change, so the comparison proves that this switch itself refreshed the
    // preview.
    const int before = previews;
    kind->setCurrentIndex(0);
    EXPECT_EQ(layout->GetColumn(1)->ColumnType(), lctRadioList);
    EXPECT_TRUE(warning.isVisible());
    EXPECT_GT(previews, before);
    warning.hide();
    page.InsertColumn(lctCheckList);
    // The focused column is now the one inserted above, for which the same switch must stay
    // silent.
    kind->setCurrentIndex(0);
    EXPECT_EQ(page.FocusedColumn()->ColumnType(), lctRadioList);
    EXPECT_FALSE(warning.isVisible());

    // The help buttons open their callout and close it again.
    auto *help = page.findChild<QToolButton *>(QStringLiteral("ButtonHelpSize"));
    auto *callout
        = page.findChild<platform::widgets::CalloutPopup *>(QStringLiteral("SizeHelpPopup"));
    QTest::mouseClick(help, Qt::LeftButton);
    ASSERT_TRUE(callout->isVisible());
    EXPECT_TRUE(page.findChild<QLabel *>(QStringLiteral("HelpSizeText"))
                    ->text()
                    .startsWith(QStringLiteral("Die Breite der Spalte kann in drei Varianten")));
    callout->grab().save(
        testsupport::artifactsDir(QStringLiteral("ui")) + "/layout-editor-help.png");
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_FALSE(callout->isVisible());

    // Groups: the box shows 1 to 5, the column keeps 0 to 4.
    page.InsertColumn(lctBool);
    auto *group = page.findChild<QSpinBox *>(QStringLiteral("GroupEdit"));
    // A spin box reports only values that differ from the last one, so neighbouring entries must
    // not be equal. Shown 5 is stored as 4, 1 as 0 and 3 as 2.
    for (int shown : { 5, 1, 3 }) {
        group->setValue(shown);
        EXPECT_EQ(page.FocusedColumn()->Group(), shown - 1);
        EXPECT_EQ(page.HighlightGroup(), shown - 1);
    }
}

TEST_F(ColumnPageTest, ClickingIntoAnAutomaticWidthOpensTheUnitMenu)
{
    auto layout = storedLayout({ { lctMain, "Text", false } });
    TColumnPage page;
    page.show();
    page.FillColumnTree(layout.get());
    // An inserted text column starts with automatic width, the state in which the size box cannot
    // be edited.
    page.InsertColumn(lctEdit);
    auto *size = page.findChild<QSpinBox *>(QStringLiteral("SizeEdit"));
    auto *menu = page.findChild<QMenu *>(QStringLiteral("UnitsPopup"));
    EXPECT_EQ(size->text(), QStringLiteral("Automatisch"));
    page.activateWindow();
    // The reason tells the box that the focus came from a mouse click, without one having to be
    // simulated.
    size->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(menu->isVisible()) << "the move waits until the focus change is over";
    // The menu opens from the event loop and not inside setFocus, so the test has to let events
    // run, for 2 seconds at most.
    EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
    EXPECT_EQ(QApplication::focusWidget(),
        page.findChild<QToolButton *>(QStringLiteral("SizeUnitButton")));
    menu->hide();
}

TEST_F(TbleFormTest, ThePreviewPrintsTheTitleRowAndASampleRowOfTheLayoutInFocus)
{
    auto design = openDesign();
    form->Prepare(design->ListInfos(), 1, teNormal, false);
    form->show();
    // Reads the preview's document afresh on each call, so the same expression serves after every
    // change.
    const auto shown = [this] { return form->Preview()->Document().body()->toPlainText(); };
    // "Ohne Nummer": the main text and the editable column.
    EXPECT_TRUE(shown().contains(QStringLiteral("Ma\u00DFnahme")));
    EXPECT_TRUE(shown().contains(QStringLiteral("No sea takimata sanctus est.")));
    // This title belongs to layout 0 only, so its absence shows that the preview follows the
    // selected layout and not the first one.
    EXPECT_FALSE(shown().contains(QStringLiteral("Grundlage")));

    selectLayout(0);
    for (const char *title : { "Kriterium", "Grundlage", "Quelle", "Bewertung", "M\u00E4ngel" })
        EXPECT_TRUE(shown().contains(QString::fromUtf8(title))) << title;
    EXPECT_TRUE(shown().contains(QStringLiteral("At vero eos et accusam et justo.")));
    save("layout-editor-preview.png");

    // On the column page the working layout is shown, with its changes.
    form->ButtonEditClick(1);
    form->ColumnPage()->FocusLine(1);
    child<QLineEdit>("TitleEdit")->setText(QStringLiteral("Pruefkriterium"));
    EXPECT_TRUE(shown().contains(QStringLiteral("Pruefkriterium")));
    // The page edits a copy of the layout: the preview already shows the new title while the list
    // still holds the old one, and only OK would carry it over.
    EXPECT_EQ(design->LayoutList()->GetItem(0)->GetColumn(1)->Title(), QStringLiteral("Kriterium"));

    // Cancel drops the working layout and keeps the edited layout's line selected.
    form->ButtonCancelClick();
    EXPECT_EQ(form->SelectedLayout(), design->LayoutList()->GetItem(0));
    EXPECT_TRUE(shown().contains(QStringLiteral("Kriterium")));

    // Nothing in focus: an empty preview.
    form->ActivateTree(layoutTree(), nullptr);
    EXPECT_TRUE(shown().trimmed().isEmpty());
}

TEST_F(TbleFormTest, APageOpeningAListWithoutLayoutsKeepsTheListsOwnName)
{
    // Replaces the fixture's design, so openDesign below opens a list that has no layouts yet.
    FDesign = FListRoot->CreateItem(stkList, csItem, QStringLiteral("Leer"), QString(), 0);
    form->InstallAsLayoutDialog();
    QString shownName;
    // Queued before openDesign, because opening a list without layouts runs the wizard inside that
    // call, which returns only once the wizard is closed.
    QTimer::singleShot(0, form.get(), [this, &shownName] {
        shownName = child<QLineEdit>("ListNameEdit")->text();
        addLayout(QStringLiteral("Erstes"), lctMain);
        QTest::mouseClick(child<QPushButton>("ButtonAccept"), Qt::LeftButton);
    });
    // By the time this returns, the queued clicks have added the layout and pressed OK, so the
    // name and the layout can be checked.
    auto page = openDesign(true);
    EXPECT_EQ(shownName, QStringLiteral("Leer"));
    EXPECT_TRUE(messages().isEmpty()) << "the list's own name is no clash";
    ASSERT_EQ(page->LayoutList()->Count(), 1);
    EXPECT_EQ(page->LayoutList()->GetItem(0)->DisplayName(), QStringLiteral("Erstes"));
}
