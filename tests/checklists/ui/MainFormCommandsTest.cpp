/*
 * Drives the structure commands of a main window on a real database and checks tree nodes, rows,
 * pages and messages afterwards. A command blocks inside its modal dialog, so a timer started
 * beforehand answers from within that dialog's event loop: withPrompts for name prompts,
 * whileDialogShows for other windows. The second fixture lets a library run end at that same
 * moment, which changes rows and rebuilds both trees while the command waits. Nodes taken before a
 * rebuild are dead after it, so tests keep IDs or look captions up again. Case tables share one
 * database, so a case sees what earlier ones left.
 */
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/SampleData.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/texts/Language.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/CheckListEditPage.h"
#include "checklists/ui/CheckListFillPage.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/ColumnPage.h"
#include "checklists/ui/InputForm.h"
#include "checklists/ui/LinkForm.h"
#include "checklists/ui/MainForm.h"
#include "checklists/ui/SyncDllHandler.h"
#include "checklists/ui/TbleForm.h"
#include "checklists/ui/Tovarin.h"
#include "db/DatabaseHandler.h"
#include "platform/widgets/Ribbon.h"
#include "tests/checklists/ui/MainWindowFixture.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <deque>

// Readable QStrings in failure messages.
inline void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

using namespace checklists;
using platform::dialogs::TDialogCall;
using platform::dialogs::TDialogResult;
using platform::dialogs::TMessageKind;
using platform::widgets::RibbonItem;

namespace {

// What the user does at one name prompt: type a name and confirm, or cancel.
struct Prompt
{
    // Goes into the edit unchanged, blanks included, so a case can check what the command trims
    // and what it asks for again.
    QString typed;
    bool ok = true;
};
Prompt type(const QString &name)
{
    return { name, true };
}
// withPrompts writes this empty text into the edit before it rejects the prompt, so a command that
// used the text in spite of the cancel would show up in the rows.
const Prompt Cancel { QString(), false };

// A main window on a new database with a design "Abnahme", a project "Neubau" holding a
// linked fill "2024-05-02 Abnahme Haus" and a copied fill "Kopie", and an empty folder
// "Leer" in the project tree.
class MainFormCommandsTest : public uitest::MainWindowTest
{
protected:
    void populate() override
    {
        TStruktureItemNode *design
            = form->TmplRoot()->CreateItem(stkList, csItem, QStringLiteral("Abnahme"), {}, 0);
        TStruktureItemNode *project
            = form->ProjRoot()->CreateItem(stkProject, csItem, QStringLiteral("Neubau"), {}, 0);
        // Both fills name the design by GUID and ID; csLink and csCopy tell them apart, and the
        // delete test depends on that. The linked fill's caption contains the design's name, which
        // the rename test expects to be replaced.
        project->CreateItem(stkFill, csLink, QStringLiteral("2024-05-02 Abnahme Haus"),
            design->GuID(), design->ID());
        project->CreateItem(stkFill, csCopy, QStringLiteral("Kopie"), design->GuID(), design->ID());
        form->ProjRoot()->CreateItem(stkFolder, csItem, QStringLiteral("Leer"), {}, 0);
    }

    // Runs the action while the prompts are answered in order; the texts each prompt showed.
    QStringList withPrompts(std::deque<Prompt> prompts, const std::function<void()> &action)
    {
        // The action returns only after its last prompt is closed, so the answers have to come
        // from a timer that ticks inside the prompt's event loop. Give as many answers as the
        // action will ask for: with the queue empty the tick returns at once and an open prompt
        // would stay open for good.
        QStringList shown;
        QTimer timer;
        timer.setInterval(5);
        // The captures by reference hold because the timer is declared after the list and the
        // queue and is destroyed before them, which ends the connection.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            TInputForm *prompt = InputForm();
            if (!prompt->isVisible() || prompts.empty())
                return;
            // Read before the edit is overwritten, so this is what the command itself offered:
            // empty at first, for instance, and "leer" after a clash on "leer".
            shown << prompt->TextEdit()->text();
            const Prompt next = prompts.front();
            // Taken off the queue before the prompt closes. After a clash the same form is shown
            // again, and the next tick must find the next answer.
            prompts.pop_front();
            prompt->TextEdit()->setText(next.typed);
            if (next.ok)
                prompt->accept();
            else
                prompt->reject();
        });
        timer.start();
        action();
        timer.stop();
        // A leftover means that the action asked less often than the test expected, or did not ask
        // at all.
        EXPECT_TRUE(prompts.empty()) << "prompts left over";
        return shown;
    }
    QString value(const QString &sql, const QVariantList &params = {})
    {
        // A null result becomes the text NULL, so it can be told from an empty string in a
        // comparison.
        const QVariant v = ChecklistDatabase->CalcSQL(sql, params);
        return v.isNull() ? QStringLiteral("NULL") : v.toString();
    }
    // Live rows of Strukture as "Text:Type", sorted.
    QStringList liveRows()
    {
        // A NULL [State] counts as live here, as it does in expectHashMatchesRows. The inner query
        // sorts before the rows are joined with '|', the same character the result is split on, so
        // captions in these tests must not contain it. The empty folder comes out as "Leer:0".
        QStringList rows;
        const QString all = value(QStringLiteral(
            "SELECT group_concat([Text] || ':' || [Type], '|') FROM (SELECT [Text], [Type] FROM "
            "[Strukture] WHERE IFNULL([State], 0) <> 1 ORDER BY [Text])"));
        rows = all.split(QLatin1Char('|'));
        return rows;
    }
    // Checks that the hash holds exactly the live rows.
    void expectHashMatchesRows()
    {
        // Compares sizes: a node left behind after its row was tombstoned makes the hash one too
        // large, and a live row without a node makes it one too small.
        const int rows = value(
            QStringLiteral("SELECT COUNT(*) FROM [Strukture] WHERE IFNULL([State], 0) <> 1"))
                             .toInt();
        EXPECT_EQ(form->NodeHash().size(), rows);
    }
};

// Every case starts at the project root and goes through the ribbon button. Created nodes stay for
// the later cases, so the names in the table must not meet by accident. The name check ignores
// case, since "leer" clashes with the fixture's folder "Leer".
TEST_F(MainFormCommandsTest, CreatingAFolderOrProjectAsksAgainWithTheTypedNameAfterAClash)
{
    struct Case
    {
        const char *name;
        const char *button;
        std::deque<Prompt> prompts;
        QStringList expectedShown; // texts the prompts showed
        QString created; // caption of the new node, or empty
        // Counts messages of kind Error. A blank name adds none: the prompt simply comes back.
        int clashMessages;
    };
    // What is stored is trimmed, what is shown again is not: " Pläne " becomes a node "Pläne",
    // while "   " reappears in the next prompt with its three blanks.
    const Case cases[] = {
        { "folder", "StrukturCreateFolderButton", { type(QStringLiteral(" Pläne ")) }, { "" },
            QStringLiteral("Pläne"), 0 },
        { "folder clash then other name", "StrukturCreateFolderButton",
            { type(QStringLiteral("leer")), type(QStringLiteral("Leer 2")) }, { "", "leer" },
            QStringLiteral("Leer 2"), 1 },
        { "project clash then cancel", "StrukturCreateProjButton",
            { type(QStringLiteral("Neubau")), Cancel }, { "", "Neubau" }, QString(), 1 },
        { "cancelled", "StrukturCreateProjButton", { Cancel }, { "" }, QString(), 0 },
        // A name of blanks alone is no name: asked again with the blanks shown.
        { "blank folder name then a name", "StrukturCreateFolderButton",
            { type(QStringLiteral("   ")), type(QStringLiteral("Akten")) }, { "", "   " },
            QStringLiteral("Akten"), 0 },
        { "blank project name then cancel", "StrukturCreateProjButton",
            { type(QStringLiteral(" \t ")), Cancel }, { "", " \t " }, QString(), 0 },
    };
    for (const Case &c : cases) {
        select(form->ProjRoot());
        // Taken anew for each case, because the nodes created by earlier cases are live rows too.
        // A cancelled case has to leave exactly this list.
        const QStringList before = liveRows();
        dialogs->ClearCalls();
        const QStringList shown = withPrompts(c.prompts, [&] {
            auto *button = item(c.button);
            // A failed ASSERT leaves this lambda only. The answers then stay in the queue, and
            // withPrompts reports them as left over.
            ASSERT_TRUE(button->Enabled()) << c.name;
            button->Click(button);
        });
        EXPECT_EQ(shown, c.expectedShown) << c.name;
        int clashes = 0;
        for (const TDialogCall &call : messages())
            if (call.kind == TMessageKind::Error)
                ++clashes;
        EXPECT_EQ(clashes, c.clashMessages) << c.name;
        if (c.created.isEmpty()) {
            EXPECT_EQ(liveRows(), before) << c.name;
        } else {
            TStruktureItemNode *created = node(c.created);
            ASSERT_NE(created, nullptr) << c.name;
            EXPECT_EQ(form->ProjTree()->FocusedNode(), created) << c.name;
            EXPECT_EQ(value(QStringLiteral("SELECT [Text] FROM [Strukture] WHERE [ID]=:p1"),
                          { qlonglong(created->ID()) }),
                c.created)
                << c.name;
        }
        expectHashMatchesRows();
    }
}

TEST_F(MainFormCommandsTest, RenamingADesignCarriesTheNameIntoItsFillsAndTheirPages)
{
    TStruktureItemNode *design = node(QStringLiteral("Abnahme"));
    TStruktureItemNode *linked = node(QStringLiteral("2024-05-02 Abnahme Haus"));
    // The design's name stands in the caption in upper case. Renaming "Abnahme" to "Begehung" must
    // still turn "2024-05-02 ABNAHME Haus" into "2024-05-02 Begehung Haus", so the search for the
    // old name ignores case and leaves the date and the rest alone.
    linked->Rename(QStringLiteral("2024-05-02 ABNAHME Haus"));
    form->OpenStrukture(linked, false, QString(), 0);
    TCheckListFillPage *page = form->FillPage(linked->ID());
    ASSERT_NE(page, nullptr);

    // A clash asks again; cancelling then changes nothing, fills included.
    form->TmplRoot()->CreateItem(stkList, csItem, QStringLiteral("Übergabe"), {}, 0);
    // Replaces the nodes, so design and linked have to be looked up again. The open page must have
    // been handed the new node as well, which is checked below.
    form->LoadStructureTree();
    design = node(QStringLiteral("Abnahme"));
    linked = node(QStringLiteral("2024-05-02 ABNAHME Haus"));
    TStruktureItemNode *copied = node(QStringLiteral("Kopie"));
    EXPECT_EQ(page->StruktureNode(), linked);
    select(design);
    dialogs->ClearCalls();
    QStringList shown = withPrompts(
        { type(QStringLiteral("Übergabe")), Cancel }, [&] { form->RenameStrukture(design); });
    EXPECT_EQ(shown, (QStringList { "Abnahme", "Übergabe" }));
    ASSERT_EQ(messages().size(), 1);
    // Renaming reports a clash as Information, where creating a folder or project reports it as an
    // Error.
    EXPECT_EQ(messages()[0].kind, TMessageKind::Information);
    EXPECT_EQ(messages()[0].text, StruktureExistsText(stkList));
    EXPECT_EQ(design->Text(), QStringLiteral("Abnahme"));
    EXPECT_EQ(linked->Text(), QStringLiteral("2024-05-02 ABNAHME Haus"));

    // Blanks alone are asked again; the caption stays meanwhile.
    shown = withPrompts(
        { type(QStringLiteral("   ")), Cancel }, [&] { form->RenameStrukture(design); });
    EXPECT_EQ(shown, (QStringList { "Abnahme", "   " }));
    EXPECT_EQ(design->Text(), QStringLiteral("Abnahme"));

    // The blanks around the name are trimmed, as they are when a node is created.
    withPrompts({ type(QStringLiteral(" Begehung ")) }, [&] { form->RenameStrukture(design); });
    EXPECT_EQ(design->Text(), QStringLiteral("Begehung"));
    EXPECT_EQ(linked->Text(), QStringLiteral("2024-05-02 Begehung Haus"));
    // The copied fill's caption does not contain the old name, so the rename has nothing to
    // replace in it.
    EXPECT_EQ(copied->Text(), QStringLiteral("Kopie"));
    EXPECT_EQ(value(QStringLiteral("SELECT [Text] FROM [Strukture] WHERE [ID]=:p1"),
                  { qlonglong(linked->ID()) }),
        QStringLiteral("2024-05-02 Begehung Haus"));
    // The page was open all along and has to take over both names without being opened again. Its
    // tab shows the fill's caption followed by the project's caption in parentheses.
    EXPECT_EQ(page->ListInfos().ListName, QStringLiteral("Begehung"));
    EXPECT_EQ(page->ListInfos().FillName, QStringLiteral("2024-05-02 Begehung Haus"));
    EXPECT_EQ(form->ContentPages()->tabText(form->ContentPages()->indexOf(page)),
        QStringLiteral("2024-05-02 Begehung Haus (Neubau)"));
}

TEST_F(MainFormCommandsTest, DeleteRefusalsAndQuestions)
{
    TStruktureItemNode *project = node(QStringLiteral("Neubau"));
    TStruktureItemNode *folder
        = project->CreateItem(stkFolder, csItem, QStringLiteral("Bau"), {}, 0);
    TStruktureItemNode *outer
        = form->ProjRoot()->CreateItem(stkFolder, csItem, QStringLiteral("Außen"), {}, 0);
    outer->CreateItem(stkProject, csItem, QStringLiteral("Innen"), {}, 0);
    // From here on the pointers taken above are stale, and the loop finds its nodes by caption.
    form->LoadStructureTree();
    // This one page stays open through the loop. It blocks deleting the fill itself, the project
    // around it and the design it was made from, although the fill is only a copy of that design.
    form->OpenStrukture(node(QStringLiteral("Kopie")), false, QString(), 0);
    Q_UNUSED(folder)

    struct Case
    {
        const char *name;
        QString node;
        // TextId::Count stands for no message at all; the kind of such a case is then not
        // compared.
        TextId message; // refusal or question
        TMessageKind kind;
        bool deleted;
    };
    const Case cases[] = {
        { "folder with a project", "Außen", TextId::MsgCannotDeleteFolder,
            TMessageKind::Information, false },
        { "project with an open fill", "Neubau", TextId::MsgCannotDeleteElement,
            TMessageKind::Information, false },
        { "open fill", "Kopie", TextId::MsgCannotDeleteElement, TMessageKind::Information, false },
        { "design of an open copied fill", "Abnahme", TextId::MsgCannotDeleteElement,
            TMessageKind::Information, false },
        { "empty folder: no question", "Leer", TextId::Count, TMessageKind::None, true },
        { "empty folder in a project", "Bau", TextId::Count, TMessageKind::None, true },
    };
    for (const Case &c : cases) {
        TStruktureItemNode *target = node(c.node);
        ASSERT_NE(target, nullptr) << c.name;
        // Kept because a successful delete takes the node out of the tree. Afterwards node and row
        // can be asked for by ID only.
        const int64_t id = target->ID();
        dialogs->ClearCalls();
        form->DeleteStrukture(target);
        const QList<TDialogCall> calls = messages();
        if (c.message == TextId::Count) {
            EXPECT_TRUE(calls.isEmpty()) << c.name;
        } else {
            ASSERT_EQ(calls.size(), 1) << c.name;
            EXPECT_EQ(calls[0].text, ProgramText(c.message)) << c.name;
            EXPECT_EQ(calls[0].kind, c.kind) << c.name;
            EXPECT_EQ(calls[0].caption, form->windowTitle()) << c.name;
        }
        EXPECT_EQ(form->FindTreeNode(id) == nullptr, c.deleted) << c.name;
        // Deleting a folder leaves its row in the table with [State] 1, so the query finds a row
        // in either outcome.
        EXPECT_EQ(value(QStringLiteral("SELECT IFNULL([State], 0) FROM [Strukture] WHERE [ID]=:p1"),
                      { qlonglong(id) }),
            c.deleted ? QStringLiteral("1") : QStringLiteral("0"))
            << c.name;
        expectHashMatchesRows();
    }
}

TEST_F(MainFormCommandsTest, DeletingADesignTombstonesItsLinkedFillsAndKeepsCopiedOnes)
{
    TStruktureItemNode *design = node(QStringLiteral("Abnahme"));
    const int64_t designID = design->ID();
    const int64_t linkedID = node(QStringLiteral("2024-05-02 Abnahme Haus"))->ID();
    const int64_t copiedID = node(QStringLiteral("Kopie"))->ID();
    const auto state = [&](int64_t id) {
        return value(QStringLiteral("SELECT IFNULL([State], 0) FROM [Strukture] WHERE [ID]=:p1"),
            { qlonglong(id) });
    };

    // A failure inside the transaction changes nothing.
    ChecklistDatabase->ExecSQL(QStringLiteral(
        "CREATE TRIGGER fail_tombstone BEFORE UPDATE ON [Strukture] WHEN NEW.[State] = 1 AND "
        "OLD.[Type] = 2 BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    // The trigger aborts the update of the row of type 2, the design, and lets the fill's row
    // pass. Both rows still at 0 afterwards therefore show that the updates stand or fall
    // together, whichever of them runs first.
    dialogs->AddAnswer(TDialogResult::Yes);
    form->DeleteStrukture(design);
    EXPECT_EQ(state(designID), QStringLiteral("0"));
    EXPECT_EQ(state(linkedID), QStringLiteral("0"));
    EXPECT_NE(form->FindTreeNode(designID), nullptr);
    EXPECT_NE(form->FindTreeNode(linkedID), nullptr);
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_EQ(messages().last().kind, TMessageKind::Error);

    ChecklistDatabase->ExecSQL(QStringLiteral("DROP TRIGGER fail_tombstone"));
    dialogs->ClearCalls();
    dialogs->AddAnswer(TDialogResult::Yes);
    // Looked up by ID, so that the second attempt does not rely on the pointer from before the
    // failed one.
    form->DeleteStrukture(form->FindTreeNode(designID));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].text, ProgramText(TextId::AskDeleteList));
    EXPECT_EQ(state(designID), QStringLiteral("1"));
    EXPECT_EQ(state(linkedID), QStringLiteral("1"));
    EXPECT_EQ(state(copiedID), QStringLiteral("0"));
    EXPECT_EQ(form->FindTreeNode(linkedID), nullptr);
    EXPECT_NE(form->FindTreeNode(copiedID), nullptr);
    // The project held two fills. The linked one went with its design and the copied one stays,
    // which leaves one child.
    EXPECT_EQ(node(QStringLiteral("Neubau"))->Count(), 1);
    expectHashMatchesRows();
}

TEST_F(MainFormCommandsTest, DuplicatingASampleListPutsTheCopyBesideTheSamplesFolder)
{
    TStruktureItemNode *samples = nullptr;
    for (TStruktureItemNode *n : form->NodeHash())
        if (n->IsSamplesFolder())
            samples = n;
    ASSERT_NE(samples, nullptr);
    ASSERT_TRUE(samples->HasChildren());
    auto *sample = static_cast<TStruktureItemNode *>(samples->Items(0));
    select(sample);
    // The first prompt offers the sample's own caption. "Abnahme" is already a design at the level
    // where the copy goes, so the command asks again with that name shown and then takes "Meine
    // Liste".
    const QStringList shown
        = withPrompts({ type(QStringLiteral("Abnahme")), type(QStringLiteral("Meine Liste")) },
            [&] { item("StrukturCloneButton")->Click(item("StrukturCloneButton")); });
    EXPECT_EQ(shown, (QStringList { sample->Text(), "Abnahme" }));
    TStruktureItemNode *copy = node(QStringLiteral("Meine Liste"));
    ASSERT_NE(copy, nullptr);
    // The copy does not stay in the samples folder but lands one level up, beside that folder.
    EXPECT_EQ(copy->Parent(), samples->Parent());
    EXPECT_EQ(copy->Kind(), stkList);
    EXPECT_EQ(form->TmplTree()->FocusedNode(), copy);
    // The copy has the sample's rows.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM [Checklists] WHERE [ListID]=:p1"),
                  { qlonglong(copy->ID()) }),
        value(QStringLiteral("SELECT COUNT(*) FROM [Checklists] WHERE [ListID]=:p1"),
            { qlonglong(sample->ID()) }));
    // Not opened.
    EXPECT_EQ(form->DesignPage(copy->ID()), nullptr);
    expectHashMatchesRows();
}

// A scripted dialog service whose next question or message first runs a hook: what happens
// while the real box's event loop runs.
class NoticeDialogs : public platform::dialogs::TScriptedDialogService
{
public:
    // Empty again once it has run, which tests use to tell whether a dialog came at all.
    std::function<void()> onDialog;

    TDialogResult Ask(const QString &text, const QString &caption,
        const QList<TDialogResult> &buttons, TDialogResult defaultButton,
        TMessageKind kind) override
    {
        // Emptied before it is called, so a message raised by the hook itself goes straight to the
        // base class instead of starting the hook a second time.
        if (auto hook = std::exchange(onDialog, {}))
            hook();
        return TScriptedDialogService::Ask(text, caption, buttons, defaultButton, kind);
    }
    void ShowMessage(const QString &text, const QString &caption, TMessageKind kind) override
    {
        if (auto hook = std::exchange(onDialog, {}))
            hook();
        TScriptedDialogService::ShowMessage(text, caption, kind);
    }
};

// The window started with a library whose runs end while a command's dialog is open: the
// library's finished notice reaches the window inside the dialog's event loop and rebuilds
// both trees, which frees every node the command held.
class ModalCommandsUnderARunTest : public MainFormCommandsTest
{
protected:
    void beforeWindow() override
    {
        // notices and dialogs point to the same object: tests set answers and hooks through the
        // first and clear the log through the second.
        notices = std::make_shared<NoticeDialogs>();
        dialogs = notices;
        platform::dialogs::SetDialogService(notices);
        SyncDllHandler::LoadSyncLibrary(uitest::fakeLibrary("complete"));
        uitest::fakeLog().initialiseResult = 1;
        // The create-list command shows its wizard through the global TbleForm. The fixture owns
        // the form behind it and must keep it alive as long as the window.
        layouts = std::make_unique<TTbleForm>();
        TbleForm = layouts.get();
    }
    void populate() override
    {
        MainFormCommandsTest::populate();
        form->TmplRoot()->CreateItem(stkList, csItem, QStringLiteral("Übergabe"), {}, 0);
        form->TmplRoot()->CreateItem(stkFolder, csItem, QStringLiteral("Entwürfe"), {}, 0);
        form->ProjRoot()->CreateItem(stkFolder, csItem, QStringLiteral("Ablage"), {}, 0);
    }
    void TearDown() override
    {
        // The window goes first, while the wizard and the library it works with still exist. The
        // global pointer is cleared before the form behind it is destroyed, and the base class
        // cleans up last.
        form.reset();
        TbleForm = nullptr;
        layouts.reset();
        SyncDllHandler::CleanUp();
        MainFormCommandsTest::TearDown();
    }

    // A run of the library ends: it wrote a project of its own and tombstoned the row with
    // the caption Gone (if any); its finished notice comes from the library's thread.
    void runEnds(const QString &gone)
    {
        // The rows are written before the notice is raised, since the rebuild reads them; the
        // other way round the trees could miss the new project. The row appears in liveRows as
        // "Baustelle Nord:1".
        ChecklistDatabase->ExecSQL(QStringLiteral(
            "INSERT INTO Strukture ([ParentID], [Type], [Text], [State]) VALUES (-2, 1, "
            "'Baustelle Nord', 0)"));
        if (!gone.isEmpty())
            ChecklistDatabase->ExecSQL(
                QStringLiteral("UPDATE [Strukture] SET [State] = 1 WHERE [Text] = :p1"), { gone });
        const FakeRaiseStateProc raise = uitest::fakeRaiseState("complete");
        ASSERT_NE(raise, nullptr);
        raise(syncFinished);
        // The notice must have been handled when this wait is over, because the new row gets its
        // node only in a rebuild. A failed ASSERT leaves only runEnds, so the caller still goes on
        // to answer the dialog.
        ASSERT_TRUE(uitest::waitFor([] { return uitest::fakeLog().threadDone.load(); }, 5000));
        ASSERT_NE(node(QStringLiteral("Baustelle Nord")), nullptr) << "the trees were not rebuilt";
    }

    // Runs Action; the first time the dialog shows, the run ends inside it, then Answer
    // closes the dialog as the user would.
    void whileDialogShows(const std::function<QWidget *()> &dialog,
        const std::function<void()> &answer, const QString &gone,
        const std::function<void()> &action)
    {
        bool done = false;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // Asked again on every tick, as the dialog may not exist or be visible yet when the
            // timer starts.
            QWidget *shown = dialog();
            if (done || !shown || !shown->isVisible())
                return;
            // Set before runEnds, which waits for the library's thread. The timer may tick again
            // during that wait while the same dialog is still visible, and the run must not end
            // twice.
            done = true;
            runEnds(gone);
            answer();
            // A dialog the answer did not close would keep the test waiting.
            if (auto *open = qobject_cast<QDialog *>(shown); open && open->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                open->reject();
            }
        });
        timer.start();
        action();
        timer.stop();
        EXPECT_TRUE(done) << "the dialog did not show";
    }

    QStringList sorted(QStringList rows)
    {
        // Puts both sides of a comparison into the same order. The rows read come in the
        // database's order, while the expected list has new rows appended at its end.
        rows.removeAll(QString());
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    std::shared_ptr<NoticeDialogs> notices;
    std::unique_ptr<TTbleForm> layouts;
};

// A command may not carry a node across its dialog: it has to find its row again afterwards or
// give up. Where the run removed that row, the table expects no change from the command. Among
// those cases only creating a fill from a removed design reports a failure; the others end without
// one.
TEST_F(ModalCommandsUnderARunTest, EachCommandActsOnTheRightRowWhenARunEndsInsideItsDialog)
{
    enum Dialog { NamePrompt, LinkDialog, ListWizard, Question };
    struct Case
    {
        const char *name;
        QString selected; // caption; empty: the project tree's root
        const char *button;
        Dialog dialog;
        QString typed; // the name typed, or the design picked in the link dialog
        QString gone; // the row the run tombstones
        QStringList added; // live rows the command adds, "Text:Type"
        QStringList removed; // live rows the command tombstones
        QString parent; // the new or changed node's parent ("": a root; none: no node)
        TextId message; // the one message shown (Count: none)
    };
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString none = QStringLiteral("<none>");
    // The digit after the colon is the [Type] the command stores: 0 folder, 1 project, 2 list, 3
    // linked fill, 4 copied fill. The order of the cases matters, since after "rename a project"
    // there is no "Neubau" left to select.
    const Case cases[] = {
        { "folder in a project", "Neubau", "StrukturCreateFolderButton", NamePrompt, "Bau", {},
            { "Bau:0" }, {}, "Neubau", TextId::Count },
        { "project in a folder", "Leer", "StrukturCreateProjButton", NamePrompt, "Halle", {},
            { "Halle:1" }, {}, "Leer", TextId::Count },
        { "folder where the run removed the parent", "Ablage", "StrukturCreateFolderButton",
            NamePrompt, "Bau", "Ablage", {}, {}, none, TextId::Count },
        { "list in a design folder", "Entwürfe", "StrukturCreateListButton", ListWizard, "Rohbau",
            {}, { "Rohbau:2" }, {}, "Entwürfe", TextId::Count },
        { "fill in a project", "Kopie", "StrukturCreateFillButton", LinkDialog, "Abnahme", {},
            { today + " Abnahme:3" }, {}, "Neubau", TextId::Count },
        { "fill of a design the run removed", "Neubau", "StrukturCreateFillButton", LinkDialog,
            "Übergabe", "Übergabe", {}, {}, none, TextId::MsgCreateListFailed },
        { "rename a project", "Neubau", "StrukturRenameButton", NamePrompt, "Neubau Ost", {},
            { "Neubau Ost:1" }, { "Neubau:1" }, "", TextId::Count },
        { "rename a node the run removed", "Ablage", "StrukturRenameButton", NamePrompt, "Voll",
            "Ablage", {}, {}, none, TextId::Count },
        { "duplicate a design", "Abnahme", "StrukturCloneButton", NamePrompt, "Abnahme 2", {},
            { "Abnahme 2:2" }, {}, "", TextId::Count },
        // A deleted fill's row does not come back with the next case's reset.
        { "delete a fill", "Kopie", "StrukturDeleteButton", Question, {}, {}, {}, { "Kopie:4" },
            none, TextId::AskDeleteFill },
        { "delete a fill the run removed", "2024-05-02 Abnahme Haus", "StrukturDeleteButton",
            Question, {}, "2024-05-02 Abnahme Haus", {}, {}, none, TextId::AskDeleteFill },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChecklistDatabase->ExecSQL(
            QStringLiteral("DELETE FROM [Strukture] WHERE [Text] = 'Baustelle Nord'"));
        // Brings back what earlier runs tombstoned: "Ablage" is removed in two cases and must be
        // live at the start of both. Rows that earlier commands added stay, so the expected list
        // is built from what is live now.
        ChecklistDatabase->ExecSQL(QStringLiteral("UPDATE [Strukture] SET [State] = 0"));
        form->LoadStructureTree();
        TStruktureItemNode *target = c.selected.isEmpty() ? form->ProjRoot() : node(c.selected);
        ASSERT_NE(target, nullptr);
        select(target);
        QStringList expected = liveRows();
        // The run adds its own project in every case, so that row is always expected on top of the
        // command's. A row the run removes is taken out again with its type looked up, "Ablage"
        // for example as "Ablage:0".
        expected << c.added << QStringLiteral("Baustelle Nord:1");
        for (const QString &row : c.removed)
            expected.removeOne(row);
        if (!c.gone.isEmpty())
            expected.removeOne(c.gone + QLatin1Char(':')
                + value(QStringLiteral("SELECT [Type] FROM [Strukture] WHERE [Text] = :p1"),
                    { c.gone }));
        dialogs->ClearCalls();

        RibbonItem *button = item(c.button);
        ASSERT_TRUE(button->Enabled());
        const auto click = [&] { button->Click(button); };
        switch (c.dialog) {
        case NamePrompt:
            whileDialogShows([] { return InputForm(); },
                [&] {
                    InputForm()->TextEdit()->setText(c.typed);
                    InputForm()->accept();
                },
                c.gone, click);
            break;
        case LinkDialog: {
            TLinkForm *link = form->LinkForm();
            // The dialog is fetched before the command starts, but its nodes are picked in the
            // answer, after the run has rebuilt the trees.
            whileDialogShows([link] { return link; },
                [&] {
                    for (TTreeListNode *n : link->Tree()->Nodes().AllNodes())
                        if (n->Texts(0) == c.typed)
                            link->Tree()->SetFocusedNode(n);
                    // If this fails the dialog stays open, and whileDialogShows reports that and
                    // rejects it.
                    ASSERT_TRUE(link->ButtonAccept()->isEnabled());
                    link->ButtonAcceptClick();
                },
                c.gone, click);
            break;
        }
        case ListWizard:
            whileDialogShows([this] { return layouts.get(); },
                [&] {
                    layouts->findChild<QLineEdit *>(QStringLiteral("ListNameEdit"))
                        ->setText(c.typed);
                    // A first layout, named at its own prompt.
                    withPrompts({ type(QStringLiteral("Standard")) }, [&] {
                        // The click returns only when the layout's name prompt is closed, so it is
                        // the action of a withPrompts nested inside the wizard's event loop.
                        QTest::mouseClick(
                            layouts->findChild<QPushButton *>(QStringLiteral("ButtonEditCreate")),
                            Qt::LeftButton);
                    });
                    layouts->ColumnPage()->InsertColumn(lctText);
                    auto *accept
                        = layouts->findChild<QPushButton *>(QStringLiteral("ButtonAccept"));
                    QTest::mouseClick(accept, Qt::LeftButton);
                    QTest::mouseClick(accept, Qt::LeftButton);
                },
                c.gone, click);
            break;
        case Question:
            // A scripted question has no window to poll for. The hook takes the place of
            // whileDialogShows and ends the run before the queued Yes is handed back.
            notices->AddAnswer(TDialogResult::Yes);
            notices->onDialog = [&] { runEnds(c.gone); };
            click();
            EXPECT_FALSE(notices->onDialog) << "no question";
            break;
        }

        EXPECT_EQ(sorted(liveRows()).join(QLatin1Char('|')).toStdString(),
            sorted(expected).join(QLatin1Char('|')).toStdString());
        expectHashMatchesRows();
        const QList<TDialogCall> calls = messages();
        if (c.message == TextId::Count) {
            for (const TDialogCall &call : calls)
                ADD_FAILURE() << "message: " << call.text.toStdString();
        } else {
            ASSERT_EQ(calls.size(), 1);
            EXPECT_EQ(calls[0].text, ProgramText(c.message));
        }
        if (c.parent != none) {
            // "Bau:0" gives the caption "Bau". Cases that add nothing have none as their parent
            // and do not get here.
            const QString caption = c.added.value(0).section(QLatin1Char(':'), 0, 0);
            TStruktureItemNode *changed = node(caption);
            EXPECT_NE(changed, nullptr) << caption.toStdString();
            auto *parent
                = changed ? dynamic_cast<TStruktureItemNode *>(changed->Parent()) : nullptr;
            if (parent) {
                // A root has the kind stkNone and is compared as an empty name, as the table
                // writes it.
                EXPECT_EQ(parent->Kind() == stkNone ? QString() : parent->Text(), c.parent);
                TCheckListItemTree *tree
                    = changed->ParentTree() == stListTree ? form->TmplTree() : form->ProjTree();
                EXPECT_EQ(tree->FocusedNode(), changed);
            }
        }
        // A page the command opened goes before the next case.
        while (form->ContentPages()->count() > 1)
            form->ContentPagesCanCloseEx(form->ContentPages()->count() - 1);
    }
}

// Pages held across a question or a window of their own: a run that removes their list closes
// them, and the command that showed the question or window goes on without them.
TEST_F(ModalCommandsUnderARunTest, PagesHeldAcrossADialogSurviveARunThatRemovesTheirList)
{
    // The save question of a changed page whose list the run removes: the page is gone after
    // the question, and the user learns what was lost.
    TStruktureItemNode *copy = node(QStringLiteral("Kopie"));
    // The change mark set below makes closing ask a question. Yes asks for a save, but the row is
    // tombstoned before that answer comes back, so the page closes with a warning instead.
    form->OpenStrukture(copy, false, QString(), 0);
    TCheckListFillPage *page = form->FillPage(copy->ID());
    ASSERT_NE(page, nullptr);
    page->SetMetaChanges(true);
    notices->AddAnswer(TDialogResult::Yes);
    notices->onDialog = [&] { runEnds(QStringLiteral("Kopie")); };
    dialogs->ClearCalls();
    EXPECT_TRUE(form->ContentPagesCanCloseEx(form->ContentPages()->indexOf(page)));
    // One tab is left, the start page at index 0.
    EXPECT_EQ(form->ContentPages()->count(), 1);
    // The hook runs before the question is recorded: the warning comes first in the log.
    ASSERT_EQ(messages().size(), 2);
    EXPECT_EQ(messages()[1].text, ProgramText(TextId::AskSaveFillChanges));
    EXPECT_EQ(messages()[0].kind, TMessageKind::Warning);
    EXPECT_EQ(messages()[0].text,
        QString(ProgramText(TextId::MsgListRemovedChangesLost))
            .replace(QStringLiteral("%s"), QStringLiteral("Kopie")));

    // The switch-to-design question of a linked fill while the design's page is open, and
    // the run removes the design.
    ChecklistDatabase->ExecSQL(
        QStringLiteral("DELETE FROM [Strukture] WHERE [Text] = 'Baustelle Nord'"));
    ChecklistDatabase->ExecSQL(QStringLiteral("UPDATE [Strukture] SET [State] = 0"));
    form->LoadStructureTree();
    form->OpenStrukture(node(QStringLiteral("Abnahme")), false, QString(), 0);
    ASSERT_EQ(form->ContentPages()->count(), 2);
    notices->AddAnswer(TDialogResult::Yes);
    notices->onDialog = [&] { runEnds(QStringLiteral("Abnahme")); };
    dialogs->ClearCalls();
    form->OpenStrukture(node(QStringLiteral("2024-05-02 Abnahme Haus")), false, QString(), 0);
    EXPECT_FALSE(notices->onDialog) << "no question";
    EXPECT_EQ(form->ContentPages()->count(), 1);
    // Yes leads to the design's page, but that page went with its design. The command must cope
    // with this and end on the start page, with the fill not opened either.
    EXPECT_EQ(form->ContentPages()->currentIndex(), 0);

    // The print window of a page whose list the run removes: the page closes once the
    // window is closed.
    ChecklistDatabase->ExecSQL(
        QStringLiteral("DELETE FROM [Strukture] WHERE [Text] = 'Baustelle Nord'"));
    ChecklistDatabase->ExecSQL(QStringLiteral("UPDATE [Strukture] SET [State] = 0"));
    form->LoadStructureTree();
    copy = node(QStringLiteral("Kopie"));
    form->OpenStrukture(copy, false, QString(), 0);
    ASSERT_NE(form->FillPage(copy->ID()), nullptr);
    bool pageWhileShown = false;
    whileDialogShows([this] { return form->PrintForm(); },
        [&] {
            // Two tabs are the start page and the fill's page. The print window refers to the page
            // as its source, so the page has to outlast the window even though its list is gone.
            pageWhileShown = form->ContentPages()->count() == 2;
            form->PrintForm()->reject();
        },
        QStringLiteral("Kopie"), [&] { item("EditPrintButton")->Click(item("EditPrintButton")); });
    EXPECT_TRUE(pageWhileShown);
    // The page may close in a later event after the window is gone, so this waits instead of
    // checking at once. The window must not keep a pointer to the closed page as its source.
    EXPECT_TRUE(uitest::waitFor([this] { return form->ContentPages()->count() == 1; }, 5000));
    EXPECT_EQ(form->PrintForm()->Source(), nullptr);
}

} // namespace
