/*
 * Drives a real, shown main window and checks what a user would see: mode switching, tree order
 * after a reload, the quick access bar, closing, and options read from the configuration file. The
 * fixture builds a window on an opened database before each test body, and its helpers find ribbon
 * items and child widgets by object name, so a renamed object breaks the tests that look it up.
 * The languages are set through a free function and outlive a single window, so tests that change
 * them end by setting German again.
 */
#include "checklists/ui/MainForm.h"

#include "db/DatabaseHandler.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/texts/ComponentTexts.h"
#include "checklists/texts/Language.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/OptsForm.h"
#include "platform/widgets/Ribbon.h"
#include "tests/checklists/ui/UiTestFixture.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLocale>
#include <QSplitter>
#include <QTabWidget>

using namespace checklists;
using platform::widgets::RibbonButton;

namespace {

// A main window on a new database in the test's data folder, German user interface.
class MainFormTest : public uitest::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Set before the window is built, so that its constructor already runs with German
        // selected.
        SetLanguages(LanguageGerman, LanguageGerman);
        // A fatal failure here leaves SetUp with form still null and the test body is not run;
        // TearDown copes, since resetting an empty pointer does nothing.
        ASSERT_TRUE(InitDataFolders(programDir()));
        OpenDatabase();
        // Must be read before the window is constructed, because the window replaces the default
        // locale.
        localeBefore = QLocale();
        form = std::make_unique<TMainForm>();
        form->show();
        // Delivers the pending show and layout events, so that tests read settled visibility and
        // splitter sizes.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        form.reset();
        UiTest::TearDown();
    }

    // Appends a node directly below the projects root; the order of calls is the order of
    // creation, which the sorting test relies on.
    TStruktureItemNode *addNode(TStruktureType kind, const QString &name)
    {
        TStruktureItemNode *node = form->ProjRoot()->CreateItem(kind, csItem, name, QString(), 0);
        return node;
    }
    // The cast gives null for an item of another kind, and the tests press the result unchecked,
    // so pass only names of ribbon buttons.
    RibbonButton *button(const char *name) const
    {
        return qobject_cast<RibbonButton *>(form->RibbonMenu()->FindItem(QLatin1String(name)));
    }
    QString treeTabCaption() const
    {
        return form->findChild<QTabWidget *>(QStringLiteral("TreeTabs"))->tabText(0);
    }
    int treeSideWidth() const
    {
        // The first splitter pane is the tree side; a folded pane has size 0.
        return form->findChild<QSplitter *>(QStringLiteral("MainSplitter"))->sizes().value(0);
    }

    std::unique_ptr<TMainForm> form;
    QLocale localeBefore;
};

// The German window switches the components' texts and the default locale (decimal commas in
// every number field) and gives both back when it goes, so later windows of the process see
// the locale they started with.
TEST_F(MainFormTest, ClosedWindowGivesBackTheComponentTextsAndTheLocale)
{
    EXPECT_TRUE(AreGermanComponentTextsApplied());
    EXPECT_EQ(QLocale().language(), QLocale::German);
    // Destroys the window in mid-test to observe what it restores; the later reset in TearDown
    // then finds nothing to delete.
    form.reset();
    EXPECT_FALSE(AreGermanComponentTextsApplied());
    EXPECT_EQ(QLocale(), localeBefore);
}

TEST_F(MainFormTest, ModeSwitchShowsOneTreeAndTheToggleOfTheShownModeFoldsTheTreeSide)
{
    EXPECT_TRUE(form->IsProjectMode());
    EXPECT_EQ(treeTabCaption(), QStringLiteral("Projektverwaltung"));
    EXPECT_TRUE(form->RibbonMenu()->FindItem(QStringLiteral("HideEntryButton"))->Visible());

    button("TemplateToggleButton")->Press();
    EXPECT_FALSE(form->IsProjectMode());
    // isHidden() tells the widget's own state regardless of its ancestors, so it shows which of
    // the two trees was switched off.
    EXPECT_TRUE(form->ProjTree()->isHidden());
    EXPECT_FALSE(form->TmplTree()->isHidden());
    EXPECT_EQ(treeTabCaption(), QStringLiteral("Entwurfsmodus"));
    EXPECT_FALSE(form->RibbonMenu()->FindItem(QStringLiteral("HideEntryButton"))->Visible());
    QApplication::processEvents();
    form->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + "/main-window-design.png");

    // The toggle of the mode already shown folds the tree side, and again unfolds it.
    EXPECT_GT(treeSideWidth(), 0);
    button("TemplateToggleButton")->Press();
    EXPECT_EQ(treeSideWidth(), 0);
    button("TemplateToggleButton")->Press();
    EXPECT_GT(treeSideWidth(), 0);

    button("ProjectsToggleButton")->Press();
    EXPECT_TRUE(form->IsProjectMode());
    EXPECT_FALSE(form->ProjTree()->isHidden());
    EXPECT_TRUE(form->TmplTree()->isHidden());

    // A language switch relabels the tree tab for the current mode and the roots.
    SetLanguages(LanguageEnglish, LanguageGerman);
    EXPECT_EQ(treeTabCaption(), QStringLiteral("Project-Management"));
    EXPECT_EQ(form->ProjRoot()->Text(), QStringLiteral("Projects"));
    EXPECT_EQ(form->TmplRoot()->Text(), QStringLiteral("Lists"));
    SetLanguages(LanguageGerman, LanguageGerman);
}

TEST_F(MainFormTest, RebuildSortsNaturallyAndKeepsTheFocusedNode)
{
    // Created in an order unlike the expected one; a plain text comparison would also put "Liste
    // 10" before "Liste 2".
    addNode(stkList, QStringLiteral("Liste 10"));
    addNode(stkList, QStringLiteral("Liste 2"));
    addNode(stkFolder, QStringLiteral("Zeta"));
    TStruktureItemNode *project = addNode(stkProject, QStringLiteral("Alpha"));
    form->ProjTree()->SetFocusedNode(project);
    // The node is remembered by ID, not by pointer, so the checks after the reload do not depend
    // on the old object surviving.
    const int64_t focused = project->ID();

    form->LoadStructureTree();
    QStringList order;
    for (int i = 0; i < form->ProjRoot()->Count(); ++i)
        order << form->ProjRoot()->Items(i)->Texts(0);
    // Kind outranks name: the folder "Zeta" comes before both lists, though by name alone it would
    // be last. Within the lists, 2 sorts before 10 as a number.
    EXPECT_EQ(order, (QStringList { "Alpha", "Zeta", "Liste 2", "Liste 10" }));
    // The view shows the same order.
    QAbstractItemModel *model = form->ProjTree()->model();
    const QModelIndex root = model->index(0, 0, {});
    ASSERT_EQ(model->rowCount(root), 4);
    EXPECT_EQ(model->index(2, 0, root).data().toString(), QStringLiteral("Liste 2"));
    EXPECT_TRUE(form->ProjTree()->isExpanded(root));

    auto *now = dynamic_cast<TStruktureItemNode *>(form->ProjTree()->FocusedNode());
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->ID(), focused);
    EXPECT_EQ(form->FindTreeNode(focused), now);
}

TEST_F(MainFormTest, MinimisedRibbonShowsTheQuickAccessBar)
{
    QWidget *quick = form->findChild<QWidget *>(QStringLiteral("EditQuickAccessBar"));
    ASSERT_NE(quick, nullptr);
    EXPECT_FALSE(quick->isVisible());
    form->RibbonMenu()->SetMinimized(true);
    EXPECT_TRUE(quick->isVisible());
    form->RibbonMenu()->SetMinimized(false);
    EXPECT_FALSE(quick->isVisible());
}

TEST_F(MainFormTest, ClosingWithoutOpenPagesClosesAtOnce)
{
    bool closed = false;
    QObject::connect(form.get(), &TMainForm::Closed, [&] { closed = true; });
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(closed);
    // No dialog was recorded, so closing asked the user nothing.
    EXPECT_TRUE(dialogs->Calls().isEmpty());
}

TEST_F(MainFormTest, OptionsReadTheGeneralKeysWithTheirDefaults)
{
    struct Case
    {
        const char *file; // empty: no Configs.ini
        int form;
        int data;
        bool spell;
        bool autoCorrect;
        bool update;
    };
    const Case cases[] = {
        { "", LanguageGerman, LanguageGerman, true, false, true },
        { "[General]\nLanguageForm=1\nLanguageData=1\nSpellCheck=0\nAutoCorrect=1\nUpdateOnStart="
          "0\n",
            LanguageEnglish, LanguageEnglish, false, true, false },
        // Any index other than 0 is English.
        { "[General]\nLanguageForm=7\n", LanguageEnglish, LanguageGerman, true, false, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Removes the file of the previous case, so its keys cannot leak into this one.
        QFile::remove(ConfigFile);
        if (*c.file) {
            // Scoped to this block, so the destructor flushes and closes the file before the
            // options are loaded.
            QFile file(ConfigFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.file);
        }
        TOptsForm options;
        options.LoadOptions();
        // Carries the loaded languages over to the global settings read below, while the check
        // boxes are read from the form itself. In the last case only LanguageForm is present, so
        // the form becomes English and the other four values stay at their defaults.
        options.ApplyOptions();
        EXPECT_EQ(GetFormLanguage(), c.form);
        EXPECT_EQ(IsDataLanguageGerman(), c.data == LanguageGerman);
        EXPECT_EQ(options.CheckBoxSpellCheck->isChecked(), c.spell);
        EXPECT_EQ(options.CheckBoxAutoCorrect->isChecked(), c.autoCorrect);
        EXPECT_EQ(options.StartupUpdate->isChecked(), c.update);
    }
    SetLanguages(LanguageGerman, LanguageGerman);
}

} // namespace
