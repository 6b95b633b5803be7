#include "checklists/model/CheckListNode.h"
#include "checklists/model/ListColumn.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/texts/Language.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/CheckListBasePage.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/MainForm.h"
#include "checklists/ui/StruktureFindPanel.h"
#include "checklists/ui/WPLanguageControl.h"
#include "platform/richtext/PageSetupDialog.h"
#include "platform/widgets/Ribbon.h"
#include "tests/checklists/ui/MainWindowFixture.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QMap>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace checklists;

namespace {

// A main window with a project "Neubau" holding a folder "Bau" with the fill "Begehung Keller"
// and the fill "Kopie"; a project "Altbau"; a design "Abnahme".
class MainWindowItemsTest : public uitest::MainWindowTest
{
protected:
    void populate() override
    {
        TStruktureItemNode *design
            = form->TmplRoot()->CreateItem(stkList, csItem, QStringLiteral("Abnahme"), {}, 0);
        TStruktureItemNode *project
            = form->ProjRoot()->CreateItem(stkProject, csItem, QStringLiteral("Neubau"), {}, 0);
        TStruktureItemNode *folder
            = project->CreateItem(stkFolder, csItem, QStringLiteral("Bau"), {}, 0);
        folder->CreateItem(
            stkFill, csCopy, QStringLiteral("Begehung Keller"), design->GuID(), design->ID());
        project->CreateItem(stkFill, csCopy, QStringLiteral("Kopie"), design->GuID(), design->ID());
        form->ProjRoot()->CreateItem(stkProject, csItem, QStringLiteral("Altbau"), {}, 0);
    }

    // Whether the tree shows the node's row (no hidden row on the way up, every parent open).
    static bool shown(TCheckListItemTree *Tree, TTreeListNode *Node)
    {
        QModelIndex index = Tree->ListModel()->IndexOf(Node);
        if (!index.isValid() || Tree->isRowHidden(index.row(), index.parent()))
            return false;
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            if (Tree->isRowHidden(up.row(), up.parent()) || !Tree->isExpanded(up))
                return false;
        return true;
    }

    QSplitter *splitter() const
    {
        return form->findChild<QSplitter *>(QStringLiteral("MainSplitter"));
    }

    // Drags the splitter handle with the mouse to x (in the splitter's coordinates).
    void dragSplitterTo(int X)
    {
        QSplitterHandle *handle = splitter()->handle(1);
        const QPoint from = handle->rect().center();
        const QPoint global = handle->mapToGlobal(from);
        QMouseEvent press(
            QEvent::MouseButtonPress, from, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        const QPoint to = splitter()->mapToGlobal(QPoint(X, from.y()));
        QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(to), to, Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, handle->mapFromGlobal(to), to,
            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
        QApplication::processEvents();
    }

    // The colour in the middle of the splitter's hot zone.
    QColor hotZoneColour() const
    {
        QSplitterHandle *handle = splitter()->handle(1);
        return handle->grab().toImage().pixelColor(handle->width() / 2, handle->height() / 2);
    }

    QToolButton *ribbonButton(const char *name) const
    {
        return qobject_cast<QToolButton *>(form->RibbonMenu()->ItemWidget(item(name)));
    }

    TCheckListBasePage *openSample()
    {
        auto *sample = static_cast<TStruktureItemNode *>(samplesFolder()->Items(0));
        form->OpenStrukture(sample, false, QString(), 0);
        return form->ActivePage();
    }

    static TCheckListNode *firstOfType(TCheckListBasePage &Page, int Type)
    {
        for (TTreeListNode *n : Page.Tree()->Nodes().AllNodes())
            if (auto *entry = dynamic_cast<TCheckListNode *>(n); entry && entry->ItemType() == Type)
                return entry;
        return nullptr;
    }
};

// The find panel under the project tree keeps the matches, the folders and projects above
// them (opened to show them) and the root; the nodes' own open state and their rows stay as
// they were, and clearing the text brings every row back as it was. A reload filters again.
TEST_F(MainWindowItemsTest, FindPanelFiltersTheTreeByName)
{
    TCheckListItemTree *tree = form->ProjTree();
    StruktureFindPanel *panel = StruktureFindPanel::Of(tree);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->placeholderText(), QStringLiteral("Über Namen filtern..."));
    // The design tree's panel shows with its tree only.
    StruktureFindPanel *designPanel = StruktureFindPanel::Of(form->TmplTree());
    ASSERT_NE(designPanel, nullptr);
    EXPECT_FALSE(designPanel->isVisible());
    EXPECT_GT(panel->geometry().top(), tree->geometry().bottom() - 1) << "panel below the tree";

    TStruktureItemNode *bau = node(QStringLiteral("Bau"));
    ASSERT_FALSE(bau->Expanded());
    const char *const names[] = { "Neubau", "Bau", "Begehung Keller", "Kopie", "Altbau" };
    QMap<QString, bool> before;
    for (const char *name : names)
        before[QString::fromUtf8(name)] = shown(tree, node(QString::fromUtf8(name)));
    ASSERT_FALSE(shown(tree, node(QStringLiteral("Begehung Keller"))));
    panel->setFocus();
    QTest::keyClicks(panel, QStringLiteral("KELLER"));
    QApplication::processEvents();
    struct Case
    {
        const char *name;
        bool filtered;
    };
    const Case cases[] = { { "Neubau", true }, { "Bau", true }, { "Begehung Keller", true },
        { "Kopie", false }, { "Altbau", false } };
    for (const Case &c : cases)
        EXPECT_EQ(shown(tree, node(QString::fromUtf8(c.name))), c.filtered) << c.name;
    EXPECT_TRUE(shown(tree, form->ProjRoot()));
    form->findChild<QTabWidget *>(QStringLiteral("TreeTabs"))
        ->grab()
        .save(testsupport::artifactsDir(QStringLiteral("ui")) + "/tree-find-panel.png");
    // Opening "Bau" to show the match is not the user's doing.
    EXPECT_FALSE(bau->Expanded());
    EXPECT_EQ(form->FindTreeNode(bau->ID())->Expanded(), false);

    // A reload (a sync run) keeps the filter.
    form->LoadStructureTree();
    QApplication::processEvents();
    EXPECT_FALSE(shown(tree, node(QStringLiteral("Altbau"))));
    EXPECT_TRUE(shown(tree, node(QStringLiteral("Begehung Keller"))));
    EXPECT_FALSE(node(QStringLiteral("Bau"))->Expanded()) << "stored state after the reload";

    panel->clear();
    QApplication::processEvents();
    for (const char *name : names)
        EXPECT_EQ(shown(tree, node(QString::fromUtf8(name))), before[QString::fromUtf8(name)])
            << name << ": as before the filter";

    form->ToggleTree(0, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(designPanel->isVisible());

    SetLanguages(LanguageEnglish, LanguageEnglish);
    EXPECT_EQ(designPanel->placeholderText(), QStringLiteral("Filter by Name..."));
    EXPECT_EQ(panel->placeholderText(), QStringLiteral("Filter by Name..."));
}

// The rich-text language control follows the user-interface language with its code, its
// words for line spacing and alignment, and the language of the components' dialogs; it is
// the program's rich-text localisation while the window lives.
TEST_F(MainWindowItemsTest, RichTextLanguageControlFollowsTheInterfaceLanguage)
{
    TWPLanguageControl *control
        = form->findChild<TWPLanguageControl *>(QStringLiteral("WPLanguageControl"));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(RichTextLocalisation(), control);
    struct Case
    {
        int language;
        const char *code;
        QStringList spacing;
        QStringList alignment;
        int dialog;
        const char *dialogTitle;
    };
    const Case cases[] = {
        { LanguageGerman, "DE", { "Mehrfach", "Mindestens", "Genau" },
            { "Links", "Zentriert", "Rechts", "Blocksatz" }, 1031, "Seite einrichten" },
        { LanguageEnglish, "EN", { "Multiple", "At least", "Exact" },
            { "Left", "Center", "Right", "Justified" }, 1033, "Page Setup" },
        { LanguageGerman, "DE", { "Mehrfach", "Mindestens", "Genau" },
            { "Links", "Zentriert", "Rechts", "Blocksatz" }, 1031, "Seite einrichten" },
    };
    for (const Case &c : cases) {
        SetLanguages(c.language, c.language);
        EXPECT_EQ(control->Language(), QString::fromLatin1(c.code));
        EXPECT_EQ(control->LineSpacingWords(), c.spacing) << c.code;
        EXPECT_EQ(control->AlignmentWords(), c.alignment) << c.code;
        EXPECT_EQ(RichTextDialogLanguage(), c.dialog);
        // The page-setup dialog the list options and the print window open.
        platform::richtext::PageSetupDialog dialog(
            platform::richtext::TPageSetup(), RichTextDialogLanguage(), form.get());
        EXPECT_TRUE(dialog.windowTitle().contains(QString::fromUtf8(c.dialogTitle)))
            << dialog.windowTitle().toStdString();
    }
    form.reset();
    EXPECT_EQ(RichTextLocalisation(), nullptr);
}

// A change of the screen's density reaches every open page, and pages opened later are made
// with the new density.
TEST_F(MainWindowItemsTest, AScreenDensityChangeReachesEveryOpenPage)
{
    TCheckListBasePage *design = openSample();
    ASSERT_NE(design, nullptr);
    form->OpenStrukture(node(QStringLiteral("Kopie")), false, QString(), 0);
    TCheckListBasePage *fill = form->ActivePage();
    ASSERT_NE(fill, nullptr);
    ASSERT_NE(fill, design);
    EXPECT_EQ(design->Scale().DPI, 96);
    // The columns are given in millimetres: their width on the screen follows the density.
    const auto columnWidth = [design] {
        for (TTreeListNode *n : design->Tree()->Nodes().AllNodes())
            if (auto *row = dynamic_cast<TCheckListNode *>(n);
                row && row->ItemType() == citEntry && row->Layout())
                for (const auto &column : *row->Layout())
                    if (column->SizeUnit() == lcsMillimeter && column->SizeForPixel() > 10)
                        return column->SizeForPixel();
        return 0;
    };
    const int width96 = columnWidth();
    ASSERT_GT(width96, 0);
    QScreen *screen = form->screen();
    ASSERT_NE(screen, nullptr);
    emit screen->logicalDotsPerInchChanged(144.0);
    for (TCheckListBasePage *page : { design, fill }) {
        EXPECT_EQ(page->Scale().DPI, 144);
        // One indentation step is 5 mm on the screen.
        EXPECT_EQ(page->Scale().IntentSize, int(144 * 5 / 25.4));
    }
    EXPECT_GT(columnWidth(), width96 * 14 / 10);
    form->OpenStrukture(node(QStringLiteral("Begehung Keller")), false, QString(), 0);
    EXPECT_EQ(form->ActivePage()->Scale().DPI, 144);
    emit screen->logicalDotsPerInchChanged(96.0);
    EXPECT_EQ(design->Scale().DPI, 96);
    EXPECT_EQ(form->ScreenDPI(), 96);
}

// Closing and opening the tree side with the splitter updates the tree commands, and the
// splitter's hot zone shows the highlight colour while the side is closed.
TEST_F(MainWindowItemsTest, TheSplitterUpdatesTheTreeButtonsAndShowsWhenTheTreeSideIsClosed)
{
    select(node(QStringLiteral("Neubau")));
    const QColor window = splitter()->handle(1)->palette().color(QPalette::Window);
    const QColor highlight = form->palette().color(QPalette::Highlight);
    ASSERT_NE(window, highlight);
    EXPECT_EQ(hotZoneColour(), window);
    platform::widgets::RibbonItem *del = item("StrukturDeleteButton");
    ASSERT_TRUE(del->Enabled());
    struct Step
    {
        const char *name;
        int x;
        bool closed;
    };
    const Step steps[] = { { "close", 0, true }, { "open", 289, false } };
    for (const Step &step : steps) {
        // A stale state that only an update of the tree commands puts right.
        del->SetEnabled(false);
        dragSplitterTo(step.x);
        EXPECT_EQ(splitter()->sizes().value(0) == 0, step.closed) << step.name;
        EXPECT_TRUE(del->Enabled()) << step.name;
        EXPECT_EQ(hotZoneColour(), step.closed ? highlight : window) << step.name;
        if (step.closed)
            form->grab().save(
                testsupport::artifactsDir(QStringLiteral("ui")) + "/main-tree-side-closed.png");
    }
}

// With a list page active the edit and delete main buttons are plain buttons that run their
// own command; the layout header names what the layout items act on.
TEST_F(MainWindowItemsTest, PlainEditAndDeleteButtonsAndTheLayoutHeader)
{
    TCheckListBasePage *page = openSample();
    ASSERT_NE(page, nullptr);
    for (const char *name : { "EditMainButton", "DeleteMainButton" }) {
        QToolButton *button = ribbonButton(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->menu(), nullptr) << name;
        EXPECT_NE(button->popupMode(), QToolButton::MenuButtonPopup) << name;
    }
    struct Case
    {
        int type;
        const char *caption;
    };
    const Case cases[] = { { citCategory, "Ausgewählte Rubrik" },
        { citTableHeader, "Ausgewählter Tabellenkopf" }, { citEntry, "Ausgewählte Zeile" } };
    QToolButton *header = ribbonButton("HeaderLayoutEdits");
    ASSERT_NE(header, nullptr);
    for (const Case &c : cases) {
        TCheckListNode *entry = firstOfType(*page, c.type);
        ASSERT_NE(entry, nullptr) << c.caption;
        page->Tree()->SetFocusedNode(entry);
        form->ContentPagesChange();
        EXPECT_EQ(item("HeaderLayoutEdits")->Caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(header->text(), QString::fromUtf8(c.caption));
    }
    form->RibbonMenu()->grab().save(
        testsupport::artifactsDir(QStringLiteral("ui")) + "/ribbon-list-page.png");
    SetLanguages(LanguageEnglish, LanguageEnglish);
    EXPECT_EQ(item("HeaderLayoutEdits")->Caption(), QStringLiteral("Selected row"));

    // A click on the plain delete button deletes the selected row (after its question).
    page->Tree()->SetFocusedNode(firstOfType(*page, citEntry));
    form->ContentPagesChange();
    ASSERT_TRUE(item("DeleteMainButton")->Enabled());
    ASSERT_FALSE(page->HasChanges());
    dialogs->SetDefaultAnswer(platform::dialogs::TDialogResult::Yes);
    QTest::mouseClick(ribbonButton("DeleteMainButton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(page->HasChanges());
}

} // namespace
