#include "db/DatabaseHandler.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/SampleData.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/texts/Language.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/CheckListEditPage.h"
#include "checklists/ui/CheckListFillPage.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/InputForm.h"
#include "checklists/ui/LinkForm.h"
#include "checklists/ui/MainForm.h"
#include "platform/widgets/Ribbon.h"
#include "tests/checklists/ui/MainWindowFixture.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <deque>

using namespace checklists;
using platform::dialogs::TDialogCall;
using platform::dialogs::TDialogResult;
using platform::dialogs::TMessageKind;

namespace {

// What the user does at one name prompt: type a name and confirm, or cancel.
struct Prompt
{
    QString typed;
    bool ok = true;
};
Prompt type(const QString &name)
{
    return { name, true };
}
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
        project->CreateItem(stkFill, csLink, QStringLiteral("2024-05-02 Abnahme Haus"),
            design->GuID(), design->ID());
        project->CreateItem(stkFill, csCopy, QStringLiteral("Kopie"), design->GuID(), design->ID());
        form->ProjRoot()->CreateItem(stkFolder, csItem, QStringLiteral("Leer"), {}, 0);
    }

    // Runs the action while the prompts are answered in order; the texts each prompt showed.
    QStringList withPrompts(std::deque<Prompt> prompts, const std::function<void()> &action)
    {
        QStringList shown;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            TInputForm *prompt = InputForm();
            if (!prompt->isVisible() || prompts.empty())
                return;
            shown << prompt->TextEdit()->text();
            const Prompt next = prompts.front();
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
        EXPECT_TRUE(prompts.empty()) << "prompts left over";
        return shown;
    }
    QString value(const QString &sql, const QVariantList &params = {})
    {
        const QVariant v = ChecklistDatabase->CalcSQL(sql, params);
        return v.isNull() ? QStringLiteral("NULL") : v.toString();
    }
    // Live rows of Strukture as "Text:Type", sorted.
    QStringList liveRows()
    {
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
        const int rows = value(
            QStringLiteral("SELECT COUNT(*) FROM [Strukture] WHERE IFNULL([State], 0) <> 1"))
                             .toInt();
        EXPECT_EQ(form->NodeHash().size(), rows);
    }
};

TEST_F(MainFormCommandsTest, CreatingAFolderOrProjectAsksAgainWithTheTypedNameAfterAClash)
{
    struct Case
    {
        const char *name;
        const char *button;
        std::deque<Prompt> prompts;
        QStringList expectedShown; // texts the prompts showed
        QString created; // caption of the new node, or empty
        int clashMessages;
    };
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
        const QStringList before = liveRows();
        dialogs->ClearCalls();
        const QStringList shown = withPrompts(c.prompts, [&] {
            auto *button = item(c.button);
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
    linked->Rename(QStringLiteral("2024-05-02 ABNAHME Haus"));
    form->OpenStrukture(linked, false, QString(), 0);
    TCheckListFillPage *page = form->FillPage(linked->ID());
    ASSERT_NE(page, nullptr);

    // A clash asks again; cancelling then changes nothing, fills included.
    form->TmplRoot()->CreateItem(stkList, csItem, QStringLiteral("Übergabe"), {}, 0);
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
    EXPECT_EQ(messages()[0].kind, TMessageKind::Information);
    EXPECT_EQ(messages()[0].text, StruktureExistsText(stkList));
    EXPECT_EQ(design->Text(), QStringLiteral("Abnahme"));
    EXPECT_EQ(linked->Text(), QStringLiteral("2024-05-02 ABNAHME Haus"));

    // Blanks alone are asked again; the caption stays meanwhile.
    shown = withPrompts(
        { type(QStringLiteral("   ")), Cancel }, [&] { form->RenameStrukture(design); });
    EXPECT_EQ(shown, (QStringList { "Abnahme", "   " }));
    EXPECT_EQ(design->Text(), QStringLiteral("Abnahme"));

    withPrompts({ type(QStringLiteral(" Begehung ")) }, [&] { form->RenameStrukture(design); });
    EXPECT_EQ(design->Text(), QStringLiteral("Begehung"));
    EXPECT_EQ(linked->Text(), QStringLiteral("2024-05-02 Begehung Haus"));
    EXPECT_EQ(copied->Text(), QStringLiteral("Kopie"));
    EXPECT_EQ(value(QStringLiteral("SELECT [Text] FROM [Strukture] WHERE [ID]=:p1"),
                  { qlonglong(linked->ID()) }),
        QStringLiteral("2024-05-02 Begehung Haus"));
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
    form->LoadStructureTree();
    form->OpenStrukture(node(QStringLiteral("Kopie")), false, QString(), 0);
    Q_UNUSED(folder)

    struct Case
    {
        const char *name;
        QString node;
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
    form->DeleteStrukture(form->FindTreeNode(designID));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].text, ProgramText(TextId::AskDeleteList));
    EXPECT_EQ(state(designID), QStringLiteral("1"));
    EXPECT_EQ(state(linkedID), QStringLiteral("1"));
    EXPECT_EQ(state(copiedID), QStringLiteral("0"));
    EXPECT_EQ(form->FindTreeNode(linkedID), nullptr);
    EXPECT_NE(form->FindTreeNode(copiedID), nullptr);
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
    const QStringList shown
        = withPrompts({ type(QStringLiteral("Abnahme")), type(QStringLiteral("Meine Liste")) },
            [&] { item("StrukturCloneButton")->Click(item("StrukturCloneButton")); });
    EXPECT_EQ(shown, (QStringList { sample->Text(), "Abnahme" }));
    TStruktureItemNode *copy = node(QStringLiteral("Meine Liste"));
    ASSERT_NE(copy, nullptr);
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

} // namespace
