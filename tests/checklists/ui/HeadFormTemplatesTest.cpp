/*
 * Runs the template commands of the head form against a database table and checks what each leaves
 * behind. A typical test inserts rows, opens the form so that it reads them, queues the answers to
 * coming dialogs and name prompts, and then runs a ribbon command by its item name. Results are
 * compared between the table, the combo box and the recorded messages, because a command has to
 * keep the stored rows and the displayed list in step. The order matters: rows added after the
 * form is opened are not in its list, and answers must be queued before the command that asks for
 * them.
 */
#include "checklists/ui/HeadForm.h"
#include "checklists/ui/InputForm.h"
#include "checklists/ui/RichTextEdit.h"
#include "checklists/ui/TemplateItem.h"
#include "platform/dialogs/DialogService.h"
#include "platform/widgets/Ribbon.h"
#include "tests/checklists/model/RowTestFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace checklists;
using platform::dialogs::TDialogCall;
using platform::dialogs::TDialogResult;

namespace {

// Compared as a whole text. The form shows this same message for a blank name as for one already
// in use.
const QString NameTaken = QStringLiteral("Eine Vorlage mit diesem Namen existiert bereits.");

// The prompt callback captures the fixture and uses its queue and its record, so the form must not
// outlive them. As a member it would be destroyed after both, which is why TearDown resets it
// explicitly.
class TemplatesTest : public rowtest::RowTestBase
{
protected:
    void SetUp() override
    {
        RowTestBase::SetUp();
        dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
        // Installed before a form exists, so questions and messages are answered from the script
        // and recorded. The fixture keeps its own pointer to add answers and read the calls.
        platform::dialogs::SetDialogService(dialogs);
    }
    void TearDown() override
    {
        // The form goes first, while the dialog service and the base fixture it may still use are
        // in place.
        form.reset();
        platform::dialogs::SetDialogService(nullptr);
        RowTestBase::TearDown();
    }

    // A form whose name prompt answers from the queue (an empty optional cancels) and
    // records what it was offered.
    void openForm()
    {
        // Assigning over a live form would build the new one before destroying the old one, so a
        // test that reopens the form resets it first.
        form = std::make_unique<THeadForm>();
        form->SetNamePrompt([this](const QString &caption, QString &value) {
            // Recorded before the value is overwritten, so the entry shows what the form offered
            // and not what the test answered.
            prompts << caption + u'|' + value;
            // An exhausted queue cancels as well. The form repeats the prompt after a refused
            // name, so an unplanned extra prompt ends the command instead of looping.
            if (names.isEmpty() || !names.first().has_value()) {
                if (!names.isEmpty())
                    names.removeFirst();
                return false;
            }
            value = *names.takeFirst();
            return true;
        });
    }
    int64_t addRow(const QString &name, const QString &text = QStringLiteral("{\\rtf1 x}"))
    {
        return database().ExecSQL(
            QStringLiteral("INSERT INTO [Headers] ([Name], [Text]) VALUES (:p1, :p2)"),
            { name, text }, db::erInsertedID);
    }
    QStringList comboNames() const
    {
        return qobject_cast<platform::widgets::RibbonComboBox *>(
            form->RibbonMenu->FindItem(QStringLiteral("EditTemplates")))
            ->Items();
    }
    // Reads the table directly, past the form. IFNULL is needed because a NULL state compared with
    // 1 gives NULL, which would drop the row. Ordering by ID keeps insertion order, so a renamed
    // template stays in its place.
    QStringList liveNames()
    {
        QStringList result;
        db::TDatabaseQuery *q = database().OpenSQL(QStringLiteral(
            "SELECT [Name] FROM [Headers] WHERE IFNULL([State], 0) <> 1 ORDER BY [ID]"));
        for (q->First(); !q->Eof(); q->Next())
            result << q->Fields(0).AsString();
        q->Close();
        return result;
    }
    // Contains the text of every recorded call in order, questions included, so a comparison with
    // the full list also proves that nothing else was shown.
    QStringList messages() const
    {
        QStringList result;
        for (const TDialogCall &call : dialogs->Calls())
            result << call.text;
        return result;
    }

    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;
    std::unique_ptr<THeadForm> form;
    QList<std::optional<QString>> names;
    QStringList prompts;
};

} // namespace

TEST_F(TemplatesTest, LoadListsOnlyLiveTemplates)
{
    addRow(QStringLiteral("Kopf A"));
    const int64_t gone = addRow(QStringLiteral("Kopf B"));
    addRow(QStringLiteral("Kopf C"));
    ASSERT_EQ(DeleteTemplateRow(database(), gone), 1);
    openForm();
    EXPECT_EQ(comboNames(), (QStringList { "Kopf A", "Kopf C" }));
    // SelectTemplate only reports the current choice and is null until ChooseTemplate has made
    // one; the commands that need a template depend on that.
    EXPECT_EQ(form->SelectTemplate(), nullptr);
    EXPECT_FALSE(form->RibbonMenu->FindItem(QStringLiteral("ButtonTemplateApply"))->Enabled());
    form->ChooseTemplate(QStringLiteral("Kopf C"));
    ASSERT_NE(form->SelectTemplate(), nullptr);
    EXPECT_EQ(form->SelectTemplate()->FName, QStringLiteral("Kopf C"));
    for (const char *name : { "ButtonTemplateEdit", "ButtonTemplateUpdate", "ButtonTemplateApply" })
        EXPECT_TRUE(form->RibbonMenu->FindItem(QLatin1String(name))->Enabled()) << name;
}

TEST_F(TemplatesTest, NamesCompareExactlyIgnoringCase)
{
    addRow(QStringLiteral("50 x Vorlage"));
    addRow(QStringLiteral("Kopf"));
    const int64_t deleted = addRow(QStringLiteral("Alt"));
    DeleteTemplateRow(database(), deleted);
    struct Case
    {
        const char *name;
        int64_t id;
        int count;
    };
    // As a LIKE pattern "50%_Vorlage" would match "50 x Vorlage", with "%" taking " x" and "_" the
    // second space, and "Kop_" would match "Kopf". Counts of 0 show that the name is compared
    // literally.
    const Case cases[] = {
        { "50%_Vorlage", 0, 0 }, // "%" and "_" are no wildcards
        { "50 x Vorlage", 0, 1 }, { "KOPF", 0, 1 }, // ASCII case is ignored
        { "kopf", 0, 1 }, { "Kop_", 0, 0 }, { "Kop%", 0, 0 },
        { "Alt", 0, 0 }, // a deleted template's name is free again
    };
    for (const Case &c : cases) {
        EXPECT_EQ(database().CalcInt32(TemplateNameCountStatement(database()), 0,
                      { QString::fromUtf8(c.name), QVariant(qlonglong(c.id)) }),
            c.count)
            << c.name;
    }
}

TEST_F(TemplatesTest, CreateAsksAgainForTakenOrEmptyNames)
{
    addRow(QStringLiteral("50 x Vorlage"));
    openForm();
    form->SetValue(QStringLiteral("{\\rtf1\\ansi Neuer Kopf}"));
    // The first name differs from the stored one only in case, the second is blank once trimmed,
    // and the third is accepted and stored without its outer spaces.
    names = { QStringLiteral("50 X VORLAGE"), QStringLiteral("   "),
        QStringLiteral(" 50%_Vorlage ") };
    form->RunCommand(QStringLiteral("ButtonTemplateNew"));
    EXPECT_EQ(messages(), (QStringList { NameTaken, NameTaken }));
    // Each repeated prompt offers the refused input exactly as typed, blanks included, so the user
    // can correct it.
    EXPECT_EQ(prompts,
        (QStringList {
            "Vorlage erstellen|", "Vorlage erstellen|50 X VORLAGE", "Vorlage erstellen|   " }));
    EXPECT_EQ(liveNames(), (QStringList { "50 x Vorlage", "50%_Vorlage" }));
    EXPECT_EQ(comboNames(), (QStringList { "50 x Vorlage", "50%_Vorlage" }));
    ASSERT_NE(form->SelectTemplate(), nullptr);
    // A new template becomes both the selected and the active one, since the editor already holds
    // its text.
    EXPECT_EQ(form->SelectTemplate(), form->ActiveTemplate());
    EXPECT_GT(form->SelectTemplate()->FID, 0);
    EXPECT_TRUE(form->SelectTemplate()->FText.contains(QLatin1String("Neuer Kopf")));
    const QString guid = database().CalcString(
        QStringLiteral("SELECT [UniqueID] FROM [Headers] WHERE [Name] = :p1"),
        { QStringLiteral("50%_Vorlage") });
    // 36 characters are 32 hex digits and four hyphens, so the identifier is stored without
    // braces.
    EXPECT_EQ(guid.size(), 36);
    EXPECT_EQ(guid, guid.toLower());

    // Cancel abandons the command
    names = { std::nullopt };
    form->RunCommand(QStringLiteral("ButtonTemplateNew"));
    EXPECT_EQ(liveNames().size(), 2);
}

// The name check has to leave out the template's own row. Otherwise "KOPF" would collide with the
// "Kopf" being renamed, just as "FUSS" collides with "Fuss".
TEST_F(TemplatesTest, RenameToOwnNameOrOtherCase)
{
    addRow(QStringLiteral("Kopf"));
    addRow(QStringLiteral("Fuss"));
    openForm();
    form->ChooseTemplate(QStringLiteral("Kopf"));
    // another template's name in other case is refused, its own name in other case is fine
    names = { QStringLiteral("FUSS"), QStringLiteral("KOPF") };
    form->RunCommand(QStringLiteral("ButtonTemplateRename"));
    EXPECT_EQ(messages(), QStringList { NameTaken });
    EXPECT_EQ(prompts.first(), QStringLiteral("Vorlage erstellen|Kopf"));
    EXPECT_EQ(liveNames(), (QStringList { "KOPF", "Fuss" }));
    EXPECT_EQ(comboNames(), (QStringList { "KOPF", "Fuss" }));
    EXPECT_EQ(form->SelectTemplate()->FName, QStringLiteral("KOPF"));
}

TEST_F(TemplatesTest, DeleteLeavesATombstone)
{
    const int64_t id = addRow(QStringLiteral("Kopf"));
    addRow(QStringLiteral("Fuss"));
    openForm();
    form->ChooseTemplate(QStringLiteral("Kopf"));
    dialogs->AddAnswer(TDialogResult::No);
    form->RunCommand(QStringLiteral("ButtonTemplateDelete"));
    EXPECT_EQ(liveNames().size(), 2);
    dialogs->AddAnswer(TDialogResult::Yes);
    form->RunCommand(QStringLiteral("ButtonTemplateDelete"));
    // With No as the default button, a hasty Enter does not delete.
    EXPECT_EQ(dialogs->Calls().last().defaultButton, TDialogResult::No);
    EXPECT_EQ(liveNames(), QStringList { "Fuss" });
    EXPECT_EQ(comboNames(), QStringList { "Fuss" });
    EXPECT_EQ(form->SelectTemplate(), nullptr);
    // The row itself must remain, with its state set and both name and text cleared. If any of
    // these conditions failed, the query would find no row.
    EXPECT_EQ(
        database().CalcInt32(
            QStringLiteral("SELECT [State] FROM [Headers] WHERE [ID] = :p1 AND [Name] IS NULL "
                           "AND [Text] IS NULL"),
            -1, { QVariant(qlonglong(id)) }),
        1);
    // the next start does not list it
    form.reset();
    openForm();
    EXPECT_EQ(comboNames(), QStringList { "Fuss" });
}

TEST_F(TemplatesTest, DeleteOfAVanishedRowKeepsTheItem)
{
    const int64_t id = addRow(QStringLiteral("Kopf"));
    openForm();
    // Removed behind the form's back after the list was read, so the item is still on offer but
    // the delete finds no row to mark.
    database().ExecSQL(
        QStringLiteral("DELETE FROM [Headers] WHERE [ID] = :p1"), { QVariant(qlonglong(id)) });
    form->ChooseTemplate(QStringLiteral("Kopf"));
    dialogs->AddAnswer(TDialogResult::Yes);
    form->RunCommand(QStringLiteral("ButtonTemplateDelete"));
    EXPECT_EQ(comboNames(), QStringList { "Kopf" });
}

// Choosing a template does not make it active; applying or saving it does. While the selected
// template is not the active one, saving would overwrite a text the user may not have seen, so the
// form asks first.
TEST_F(TemplatesTest, SaveAsksOnlyForAnotherTemplate)
{
    addRow(QStringLiteral("Kopf"), QStringLiteral("{\\rtf1\\ansi Alt}"));
    addRow(QStringLiteral("Fuss"), QStringLiteral("{\\rtf1\\ansi Fuss}"));
    openForm();
    form->ChooseTemplate(QStringLiteral("Kopf"));
    // an empty editor is refused
    form->SetValue(QString());
    form->RunCommand(QStringLiteral("ButtonTemplateUpdate"));
    EXPECT_EQ(messages(), QStringList { "Das Textfeldes enth\u00e4lt keinen Inhalt." });
    dialogs->ClearCalls();
    // not the active template: asked, No keeps it
    form->SetValue(QStringLiteral("{\\rtf1\\ansi Neu}"));
    dialogs->AddAnswer(TDialogResult::No);
    form->RunCommand(QStringLiteral("ButtonTemplateUpdate"));
    ASSERT_EQ(dialogs->Calls().size(), 1);
    EXPECT_EQ(dialogs->Calls()[0].operation, TDialogCall::Ask);
    EXPECT_TRUE(liveNames().contains(QStringLiteral("Kopf")));
    EXPECT_TRUE(database()
                    .CalcString(QStringLiteral("SELECT [Text] FROM [Headers] WHERE [Name]='Kopf'"))
                    .contains(QLatin1String("Alt")));
    dialogs->AddAnswer(TDialogResult::Yes);
    form->RunCommand(QStringLiteral("ButtonTemplateUpdate"));
    EXPECT_TRUE(database()
                    .CalcString(QStringLiteral("SELECT [Text] FROM [Headers] WHERE [Name]='Kopf'"))
                    .contains(QLatin1String("Neu")));
    EXPECT_EQ(form->ActiveTemplate(), form->SelectTemplate());
    // now it is the active one: saved without a question
    dialogs->ClearCalls();
    // The cursor stands at the start after SetValue, so typing "er " before "Neu" gives "er Neu".
    QTest::keyClicks(form->RichText, QStringLiteral("er "));
    form->RunCommand(QStringLiteral("ButtonTemplateUpdate"));
    EXPECT_TRUE(dialogs->Calls().isEmpty());
    EXPECT_TRUE(database()
                    .CalcString(QStringLiteral("SELECT [Text] FROM [Headers] WHERE [Name]='Kopf'"))
                    .contains(QLatin1String("er Neu")));
}

// SetValue leaves the editor unmodified, while a typed key marks it modified. Only then would
// applying a template lose the user's work, so only then is there a question.
TEST_F(TemplatesTest, InsertAsksOnlyWhenModified)
{
    addRow(QStringLiteral("Kopf"), QStringLiteral("{\\rtf1\\ansi Aus der Vorlage}"));
    openForm();
    form->ChooseTemplate(QStringLiteral("Kopf"));
    form->SetValue(QStringLiteral("{\\rtf1\\ansi Geladen}"));
    form->RunCommand(QStringLiteral("ButtonTemplateApply"));
    EXPECT_TRUE(dialogs->Calls().isEmpty());
    EXPECT_EQ(form->RichText->toPlainText(), QStringLiteral("Aus der Vorlage"));
    EXPECT_EQ(form->ActiveTemplate(), form->SelectTemplate());

    form->SetValue(QStringLiteral("{\\rtf1\\ansi Geladen}"));
    QTest::keyClicks(form->RichText, QStringLiteral("x"));
    dialogs->AddAnswer(TDialogResult::No);
    form->RunCommand(QStringLiteral("ButtonTemplateApply"));
    EXPECT_EQ(dialogs->Calls().size(), 1);
    EXPECT_EQ(form->RichText->toPlainText(), QStringLiteral("xGeladen"));
    // Answering No left the text modified, so the same command asks a second time.
    dialogs->AddAnswer(TDialogResult::Yes);
    form->RunCommand(QStringLiteral("ButtonTemplateApply"));
    EXPECT_EQ(form->RichText->toPlainText(), QStringLiteral("Aus der Vorlage"));
}

TEST_F(TemplatesTest, DatabaseErrorsAreShownAndChangeNothing)
{
    addRow(QStringLiteral("Kopf"));
    openForm();
    form->SetValue(QStringLiteral("{\\rtf1\\ansi Text}"));
    form->ChooseTemplate(QStringLiteral("Kopf"));
    // the name check passes; the write then fails
    database().ExecSQL(QStringLiteral("CREATE TRIGGER NoWrites BEFORE INSERT ON [Headers] BEGIN "
                                      "SELECT RAISE(ABORT, 'gesperrt'); END"));
    // Created after the row and the form, because the insert trigger would refuse the test's own
    // row too. RAISE(ABORT) fails the statement and passes its text on as the error message.
    database().ExecSQL(QStringLiteral("CREATE TRIGGER NoUpdates BEFORE UPDATE ON [Headers] BEGIN "
                                      "SELECT RAISE(ABORT, 'gesperrt'); END"));
    names = { QStringLiteral("Neu") };
    form->RunCommand(QStringLiteral("ButtonTemplateNew"));
    EXPECT_EQ(comboNames(), QStringList { "Kopf" });
    ASSERT_FALSE(dialogs->Calls().isEmpty());
    EXPECT_EQ(dialogs->Calls().last().kind, platform::dialogs::TMessageKind::Error);
    EXPECT_TRUE(dialogs->Calls().last().text.contains(QLatin1String("gesperrt")));

    form->ChooseTemplate(QStringLiteral("Kopf"));
    names = { QStringLiteral("Umbenannt") };
    form->RunCommand(QStringLiteral("ButtonTemplateRename"));
    // The item in memory may take the new name only once the write has succeeded, or the list
    // would show a name the table does not have.
    EXPECT_EQ(form->SelectTemplate()->FName, QStringLiteral("Kopf"));
    EXPECT_EQ(comboNames(), QStringList { "Kopf" });
    EXPECT_EQ(liveNames(), QStringList { "Kopf" });
}

TEST_F(TemplatesTest, CreateThroughTheProgramsNamePrompt)
{
    form = std::make_unique<THeadForm>();
    form->SetValue(QStringLiteral("{\\rtf1\\ansi Kopf}"));
    QString offered;
    // No prompt callback is set here, so RunCommand opens the real input form and does not return
    // until it closes. The timer must therefore be queued beforehand; it fires in the prompt's
    // event loop, fills in the name and accepts.
    QTimer::singleShot(0, [&] {
        TInputForm *prompt = InputForm();
        offered = prompt->HeaderText()->text();
        prompt->TextEdit()->setText(QStringLiteral("  Mein Kopf  "));
        QTest::mouseClick(prompt->ButtonAccept(), Qt::LeftButton);
    });
    form->RunCommand(QStringLiteral("ButtonTemplateNew"));
    EXPECT_EQ(offered, QStringLiteral("Vorlage erstellen"));
    EXPECT_EQ(liveNames(), QStringList { "Mein Kopf" });
}
