/*
 * Checks how the main window ties the design and project trees to page tabs, last-used list, link
 * dialog and ribbon. Input comes through commands, key presses, mouse clicks and drag events;
 * results are read from nodes, rows, tabs and the scripted dialog log. Two rules run through the
 * tests: a design and a fill linked to it are never open together, and LoadStructureTree replaces
 * the nodes, so older pointers must be looked up again. Modal dialogs block their caller, so their
 * steps are queued with a single-shot timer before the dialog is shown.
 */
#include "db/DatabaseHandler.h"
#include "checklists/model/CheckListNode.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/SampleData.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/texts/Language.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/CheckListEditPage.h"
#include "checklists/ui/CheckListFillPage.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/HelpBrevand.h"
#include "checklists/ui/InfoForm.h"
#include "checklists/ui/LastUses.h"
#include "checklists/ui/LinkForm.h"
#include "checklists/ui/ListOptionsForm.h"
#include "checklists/ui/MainForm.h"
#include "checklists/ui/UiTexts.h"
#include "platform/widgets/CalloutPopup.h"
#include "platform/widgets/Ribbon.h"
#include "tests/checklists/ui/MainWindowFixture.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDragMoveEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

using namespace checklists;
using platform::dialogs::TDialogCall;
using platform::dialogs::TDialogResult;
using platform::dialogs::TMessageKind;

namespace {

// A main window on a new database: the samples folder with one sample list, designs "Abnahme"
// and "Übergabe" with a folder "Vorlagen"; projects "Neubau" (with a folder "Bau", a linked
// fill "Begehung" and a copied fill "Kopie" of "Abnahme") and "Altbau"; a folder "Ablage".
class MainFormPagesTest : public uitest::MainWindowTest
{
protected:
    void populate() override
    {
        TStruktureItemNode *design
            = form->TmplRoot()->CreateItem(stkList, csItem, QStringLiteral("Abnahme"), {}, 0);
        form->TmplRoot()->CreateItem(stkList, csItem, QStringLiteral("Übergabe"), {}, 0);
        form->TmplRoot()->CreateItem(stkFolder, csItem, QStringLiteral("Vorlagen"), {}, 0);
        TStruktureItemNode *project
            = form->ProjRoot()->CreateItem(stkProject, csItem, QStringLiteral("Neubau"), {}, 0);
        project->CreateItem(stkFolder, csItem, QStringLiteral("Bau"), {}, 0);
        // Both fills belong to "Abnahme" and none to "Übergabe", so tests that need a design free
        // of conflicts with open fills use "Übergabe".
        project->CreateItem(
            stkFill, csLink, QStringLiteral("Begehung"), design->GuID(), design->ID());
        project->CreateItem(stkFill, csCopy, QStringLiteral("Kopie"), design->GuID(), design->ID());
        form->ProjRoot()->CreateItem(stkProject, csItem, QStringLiteral("Altbau"), {}, 0);
        form->ProjRoot()->CreateItem(stkFolder, csItem, QStringLiteral("Ablage"), {}, 0);
    }
};

// The tree commands per mode and node: "v" visible and enabled, "d" visible but disabled,
// "-" hidden (and disabled for the ones the rules hide that way), "e"/"x" enabled/disabled
// where only the enabled state is ruled.
TEST_F(MainFormPagesTest, TreeButtonsFollowTheSelectedNode)
{
    struct Case
    {
        // The captions "#samples" and "#sample" in the table stand for the samples folder and its
        // first list, which the loop looks up by position instead of by name.
        const char *name;
        QString node; // empty: the root of the mode
        bool design;
        // Nine codes in the order in which the loop passes them to check. A folder inside a
        // project, for example, hides project creation and offers fills, while a folder outside
        // projects does the reverse.
        const char *open, *openTemplate, *rename, *del, *folder, *project, *list, *fill, *clone;
    };
    // In the order: open, open template, rename, delete, folder, project, list, fill, clone.
    const Case cases[] = {
        { "project root", {}, false, "x", "d", "x", "x", "e", "v", "-", "-", "-" },
        { "project", "Neubau", false, "x", "d", "e", "e", "e", "-", "-", "v", "-" },
        { "folder in a project", "Bau", false, "x", "d", "e", "e", "e", "-", "-", "v", "-" },
        { "folder outside projects", "Ablage", false, "x", "d", "e", "e", "e", "v", "-", "-", "-" },
        { "linked fill", "Begehung", false, "e", "v", "e", "e", "x", "-", "-", "v", "-" },
        { "design root", {}, true, "x", "-", "x", "x", "e", "-", "d", "-", "d" },
        { "design", "Abnahme", true, "e", "-", "e", "e", "x", "-", "d", "-", "v" },
        { "design folder", "Vorlagen", true, "x", "-", "e", "e", "e", "-", "d", "-", "d" },
        { "samples folder", "#samples", true, "x", "-", "x", "e", "x", "-", "-", "-", "d" },
        { "sample list", "#sample", true, "x", "-", "x", "e", "x", "-", "-", "-", "v" },
    };
    // Any code other than "v", "d" and "-" ends in the last branch, where "e" expects an enabled
    // button and everything else a disabled one. Visibility is not looked at there.
    const auto check = [&](const char *name, const char *expected, const char *caseName) {
        platform::widgets::RibbonItem *i = item(name);
        const QString e = QString::fromLatin1(expected);
        if (e == QLatin1String("v")) {
            EXPECT_TRUE(i->Visible() && i->Enabled()) << caseName << " " << name;
        } else if (e == QLatin1String("d")) {
            EXPECT_TRUE(i->Visible() && !i->Enabled()) << caseName << " " << name;
        } else if (e == QLatin1String("-")) {
            EXPECT_FALSE(i->Visible()) << caseName << " " << name;
        } else {
            EXPECT_EQ(i->Enabled(), e == QLatin1String("e")) << caseName << " " << name;
        }
    };
    for (const Case &c : cases) {
        // Stays null for the two root cases. With no node focused, the selected node has to be the
        // root of the tree that is shown.
        TStruktureItemNode *n = nullptr;
        if (c.node == QLatin1String("#samples"))
            n = samplesFolder();
        else if (c.node == QLatin1String("#sample"))
            n = static_cast<TStruktureItemNode *>(samplesFolder()->Items(0));
        else if (!c.node.isEmpty())
            n = node(c.node);
        // 0 shows the design tree and 1 the project tree. The mode is set before the node, because
        // the selected node is taken from the tree of the current mode.
        form->ToggleTree(c.design ? 0 : 1, nullptr);
        (c.design ? form->TmplTree() : form->ProjTree())->SetFocusedNode(n);
        // Called directly, so the checks do not depend on whether the change of focus has already
        // refreshed the ribbon.
        form->UpdateTreeButtons();
        EXPECT_EQ(form->GetSelectedStructureNode(),
            n ? n : (c.design ? form->TmplRoot() : form->ProjRoot()))
            << c.name;
        check("StrukturOpenButton", c.open, c.name);
        check("StrukturOpenTemplateButton", c.openTemplate, c.name);
        check("StrukturRenameButton", c.rename, c.name);
        check("StrukturDeleteButton", c.del, c.name);
        check("StrukturCreateFolderButton", c.folder, c.name);
        check("StrukturCreateProjButton", c.project, c.name);
        check("StrukturCreateListButton", c.list, c.name);
        check("StrukturCreateFillButton", c.fill, c.name);
        check("StrukturCloneButton", c.clone, c.name);
    }

    // The open-template caption says "show" while a linked fill of the list is open.
    form->OpenStrukture(node(QStringLiteral("Begehung")), false, QString(), 0);
    select(node(QStringLiteral("Begehung")));
    EXPECT_EQ(item("StrukturOpenTemplateButton")->Caption(),
        ProgramText(TextId::ShowTemplateButtonCaption));
}

// Asks DragTo for each pair and compares three things: the returned mode, the node's parent in the
// tree and the [ParentID] stored in its row. A refused move must leave both the tree and the row
// as they were.
TEST_F(MainFormPagesTest, DragRulesAndMoves)
{
    struct Case
    {
        const char *name;
        QString dragged, target;
        bool moves;
    };
    const Case cases[] = {
        { "project into a folder outside projects", "Altbau", "Ablage", true },
        { "project into another project", "Neubau", "Altbau", false },
        { "project into a folder inside a project", "Altbau", "Bau", false },
        { "fill within its project", "Kopie", "Bau", true },
        { "fill into another project", "Begehung", "Altbau", false },
        { "folder inside a project out of it", "Bau", "Ablage", false },
        { "onto its own parent", "Begehung", "Neubau", false },
        { "onto a list", "Ablage", "Kopie", false },
        { "into itself", "Ablage", "Ablage", false },
        { "design into a folder", "Übergabe", "Vorlagen", true },
        { "design into the samples folder", "Abnahme", "#samples", false },
        { "sample list out of the samples folder", "#sample", "Vorlagen", false },
    };
    for (const Case &c : cases) {
        // Moves of earlier cases are stored and stay: after the first case "Altbau" lies in
        // "Ablage", and later "Kopie" lies in "Bau". The rebuild makes every case start from the
        // rows and not from leftovers in the tree.
        form->LoadStructureTree();
        const auto find = [&](const QString &name) {
            if (name == QLatin1String("#samples"))
                return samplesFolder();
            if (name == QLatin1String("#sample"))
                return static_cast<TStruktureItemNode *>(samplesFolder()->Items(0));
            return node(name);
        };
        TStruktureItemNode *dragged = find(c.dragged);
        TStruktureItemNode *target = find(c.target);
        ASSERT_TRUE(dragged && target) << c.name;
        // The old parent, under which a refused node must still hang.
        TTreeListNode *from = dragged->Parent();
        TCheckListItemTree *tree
            = dragged->ParentTree() == stListTree ? form->TmplTree() : form->ProjTree();
        const int64_t id = dragged->ID();
        const QString parentBefore
            = ChecklistDatabase
                  ->CalcSQL(QStringLiteral("SELECT [ParentID] FROM [Strukture] WHERE [ID]=:p1"),
                      { qlonglong(id) })
                  .toString();
        // ndiNone means refused; any other mode counts as a move that was carried out.
        const TcxNodeDragInfoState mode = tree->DragTo(dragged, target, TCheckListDropPosition {});
        EXPECT_EQ(mode != ndiNone, c.moves) << c.name;
        // The cast gives both branches of the conditional the same pointer type.
        EXPECT_EQ(dragged->Parent(), c.moves ? static_cast<TTreeListNode *>(target) : from)
            << c.name;
        const QString parentAfter
            = ChecklistDatabase
                  ->CalcSQL(QStringLiteral("SELECT [ParentID] FROM [Strukture] WHERE [ID]=:p1"),
                      { qlonglong(id) })
                  .toString();
        if (c.moves) {
            // After a move the row points to the target's ID and the moved node has the focus.
            EXPECT_EQ(parentAfter, QString::number(target->ID())) << c.name;
            EXPECT_EQ(tree->FocusedNode(), dragged) << c.name;
        } else {
            EXPECT_EQ(parentAfter, parentBefore) << c.name;
        }
    }
}

TEST_F(MainFormPagesTest, ADropThatClashesMovesTheNodeBack)
{
    // Puts a second "Kopie" into "Bau", so that the project's own "Kopie" meets its name there.
    TStruktureItemNode *bau = node(QStringLiteral("Bau"));
    bau->CreateItem(stkFill, csCopy, QStringLiteral("Kopie"),
        node(QStringLiteral("Abnahme"))->GuID(), node(QStringLiteral("Abnahme"))->ID());
    form->LoadStructureTree();
    TStruktureItemNode *copy = nullptr;
    // Two nodes now share the caption, so the parent decides which of them is meant.
    for (TStruktureItemNode *n : form->NodeHash())
        if (n->Text() == QLatin1String("Kopie")
            && n->ParentNode()->Text() == QLatin1String("Neubau"))
            copy = n;
    ASSERT_NE(copy, nullptr);
    TStruktureItemNode *project = copy->ParentNode();
    dialogs->ClearCalls();
    // The drag rules allow a fill into a folder of its project, so the mode is not ndiNone. The
    // clash turns up only when the move is carried out, and the node then returns to its old
    // parent.
    EXPECT_NE(form->ProjTree()->DragTo(copy, node(QStringLiteral("Bau")), {}), ndiNone);
    EXPECT_EQ(copy->Parent(), project);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].text, StruktureExistsText(stkFill));
    EXPECT_EQ(messages()[0].kind, TMessageKind::Error);
    // The row has to agree with the tree: a node that went back but left the folder's ID in
    // [ParentID] would turn up in the folder after the next rebuild.
    EXPECT_EQ(ChecklistDatabase
                  ->CalcSQL(QStringLiteral("SELECT [ParentID] FROM [Strukture] WHERE [ID]=:p1"),
                      { qlonglong(copy->ID()) })
                  .toLongLong(),
        project->ID());
}

// The view's own drag-move and drop events, as the platform delivers them during a drag.
TEST_F(MainFormPagesTest, DropsDeliveredToTheViewMoveTheNodeOrMoveItBack)
{
    // A second "Begehung", this one in "Bau", makes the last drop of the test clash.
    TStruktureItemNode *bau = node(QStringLiteral("Bau"));
    bau->CreateItem(stkFill, csCopy, QStringLiteral("Begehung"),
        node(QStringLiteral("Abnahme"))->GuID(), node(QStringLiteral("Abnahme"))->ID());
    form->LoadStructureTree();
    TCheckListItemTree *tree = form->ProjTree();
    // The fills and "Bau" have a place in the view only when their project is expanded. The events
    // are processed so that the rows are laid out before nodes are turned into positions.
    tree->expand(tree->ListModel()->IndexOf(node(QStringLiteral("Neubau"))));
    QApplication::processEvents();
    // Follows the order of a real drag: begin, enter, move, then drop if the move was accepted or
    // leave if it was not. EndDragging comes in both cases to undo BeginDragging. Returns whether
    // the move was accepted, which says nothing yet about whether the node stayed at its target.
    const auto drop = [&](TStruktureItemNode *dragged, TStruktureItemNode *target) {
        EXPECT_TRUE(tree->BeginDragging(dragged));
        const QPoint pos = tree->visualRect(tree->ListModel()->IndexOf(target)).center();
        // Guards the position. Over a wrong row, the drag could be refused or accepted for reasons
        // the test does not mean.
        EXPECT_EQ(tree->NodeAt(pos), target);
        QMimeData mime;
        QDragEnterEvent enter(pos, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &enter);
        QDragMoveEvent move(pos, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &move);
        // Qt sends a drop only where the last move event was accepted, so the flag decides between
        // drop and leave here as well.
        const bool accepted = move.isAccepted();
        if (accepted) {
            QDropEvent dropped(QPointF(pos), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(tree->viewport(), &dropped);
        } else {
            QDragLeaveEvent leave;
            QApplication::sendEvent(tree->viewport(), &leave);
        }
        tree->EndDragging();
        return accepted;
    };
    // Fetched after the rebuild above. Two nodes are called "Begehung", hence the search by parent
    // further down.
    TStruktureItemNode *neubau = node(QStringLiteral("Neubau"));
    TStruktureItemNode *kopie = node(QStringLiteral("Kopie"));
    bau = node(QStringLiteral("Bau"));
    TStruktureItemNode *begehung = nullptr;
    for (TStruktureItemNode *n : form->NodeHash())
        if (n->Text() == QLatin1String("Begehung") && n->Parent() == neubau)
            begehung = n;
    ASSERT_NE(begehung, nullptr);

    // A project is not offered another project.
    EXPECT_FALSE(drop(neubau, node(QStringLiteral("Altbau"))));
    EXPECT_EQ(neubau->Parent(), form->ProjRoot());
    // A fill moves into a folder of its project, row included.
    EXPECT_TRUE(drop(kopie, bau));
    // Moving "Kopie" also removes it from the project's direct children, so only the fill
    // "Begehung" and the folder are left there for the last drop.
    EXPECT_EQ(kopie->Parent(), bau);
    EXPECT_EQ(ChecklistDatabase
                  ->CalcSQL(QStringLiteral("SELECT [ParentID] FROM [Strukture] WHERE [ID]=:p1"),
                      { qlonglong(kopie->ID()) })
                  .toLongLong(),
        bau->ID());
    EXPECT_EQ(tree->FocusedNode(), kopie);
    // A name that the folder has already: back to the old parent, with the clash text.
    dialogs->ClearCalls();
    // Accepted during the drag because the rules allow the folder as a target; the taken name is
    // noticed only at the drop itself.
    EXPECT_TRUE(drop(begehung, bau));
    EXPECT_EQ(begehung->Parent(), neubau);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].text, StruktureExistsText(stkFill));
    // The row is back at the project too, so a later rebuild shows the same place as the tree does
    // now.
    EXPECT_EQ(ChecklistDatabase
                  ->CalcSQL(QStringLiteral("SELECT [ParentID] FROM [Strukture] WHERE [ID]=:p1"),
                      { qlonglong(begehung->ID()) })
                  .toLongLong(),
        neubau->ID());
}

// After a rebuild each tree has its focused node again, also the one not shown.
TEST_F(MainFormPagesTest, ARebuildFocusesTheNodeOfEachTreeAgain)
{
    // Selecting a node also switches to its tree. After the two calls the project tree is shown
    // and the design tree is hidden, each with its own focused node.
    select(node(QStringLiteral("Übergabe")));
    select(node(QStringLiteral("Kopie")));
    // IDs are kept because the rebuild replaces the nodes; the focus can be compared only by what
    // survives it.
    const int64_t design = node(QStringLiteral("Übergabe"))->ID();
    const int64_t fill = node(QStringLiteral("Kopie"))->ID();
    form->LoadStructureTree();
    EXPECT_TRUE(form->TmplTree()->isHidden());
    auto *focusedDesign = dynamic_cast<TStruktureItemNode *>(form->TmplTree()->FocusedNode());
    auto *focusedFill = dynamic_cast<TStruktureItemNode *>(form->ProjTree()->FocusedNode());
    ASSERT_TRUE(focusedDesign && focusedFill);
    EXPECT_EQ(focusedDesign->ID(), design);
    EXPECT_EQ(focusedFill->ID(), fill);
}

// Keys and double clicks of the trees.
TEST_F(MainFormPagesTest, TreeGestures)
{
    // A double click on a sample list gives the samples message and opens nothing.
    auto *sample = static_cast<TStruktureItemNode *>(samplesFolder()->Items(0));
    // The row needs a place in the view before it can be clicked, so its folder is expanded and
    // pending layout work is done first.
    samplesFolder()->SetExpanded(true);
    select(sample);
    QApplication::processEvents();
    dialogs->ClearCalls();
    const QPoint at
        = form->TmplTree()->visualRect(form->TmplTree()->ListModel()->IndexOf(sample)).center();
    // Item views receive their mouse events on the viewport, and visualRect gives its coordinates
    // relative to it.
    QTest::mouseDClick(form->TmplTree()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].text, ProgramText(TextId::MsgSampleDataReadOnly));
    EXPECT_EQ(form->DesignPage(sample->ID()), nullptr);

    // Enter opens the focused list; Delete (released) runs the delete command.
    select(node(QStringLiteral("Übergabe")));
    // The key goes straight to the tree and acts on its focused node, which select has just set.
    QTest::keyClick(form->TmplTree(), Qt::Key_Return);
    EXPECT_NE(form->DesignPage(node(QStringLiteral("Übergabe"))->ID()), nullptr);
    select(node(QStringLiteral("Vorlagen")));
    const int64_t folder = node(QStringLiteral("Vorlagen"))->ID();
    // keyClick sends press and release, and the command hangs on the release. "Vorlagen" is an
    // empty folder, so it is deleted without a question to answer.
    QTest::keyClick(form->TmplTree(), Qt::Key_Delete);
    EXPECT_EQ(form->FindTreeNode(folder), nullptr);

    // Expanding a folder stores it in its row.
    TStruktureItemNode *neubau = node(QStringLiteral("Neubau"));
    select(neubau);
    form->ProjTree()->expand(form->ProjTree()->ListModel()->IndexOf(neubau));
    // Expanding goes through the view and not through the node, so this checks that the view's own
    // signal writes [Expanded] to the row at once: 1 here and 0 after the collapse below.
    EXPECT_EQ(ChecklistDatabase
                  ->CalcSQL(QStringLiteral("SELECT [Expanded] FROM [Strukture] WHERE [ID]=:p1"),
                      { qlonglong(neubau->ID()) })
                  .toInt(),
        1);
    form->ProjTree()->collapse(form->ProjTree()->ListModel()->IndexOf(neubau));
    EXPECT_EQ(ChecklistDatabase
                  ->CalcSQL(QStringLiteral("SELECT [Expanded] FROM [Strukture] WHERE [ID]=:p1"),
                      { qlonglong(neubau->ID()) })
                  .toInt(),
        0);
    // The root stays open.
    form->ProjTree()->collapse(form->ProjTree()->ListModel()->IndexOf(form->ProjRoot()));
    EXPECT_TRUE(
        form->ProjTree()->isExpanded(form->ProjTree()->ListModel()->IndexOf(form->ProjRoot())));
}

TEST_F(MainFormPagesTest, OpeningRefusingAndClosingPages)
{
    QTabWidget *pages = form->ContentPages();
    // With the start page active no list command is enabled.
    EXPECT_EQ(form->ActivePage(), nullptr);
    for (const char *name : { "EditSaveButton", "EditPrintButton", "InsertMainButton_Spl",
             "DeleteMainButton", "HideMainButton", "EditMainButton", "ButtonListOptions" })
        EXPECT_FALSE(item(name)->Enabled()) << name;

    TStruktureItemNode *design = node(QStringLiteral("Abnahme"));
    TStruktureItemNode *linked = node(QStringLiteral("Begehung"));
    TStruktureItemNode *copied = node(QStringLiteral("Kopie"));

    // A design opens in design mode and appears in the last-used list.
    form->OpenStrukture(design, false, QString(), 0);
    // Pages are looked up by the ID of their list, with separate lookups for designs and fills;
    // null means that no such page is open.
    TCheckListEditPage *designPage = form->DesignPage(design->ID());
    ASSERT_NE(designPage, nullptr);
    EXPECT_EQ(form->ActivePage(), designPage);
    EXPECT_FALSE(form->IsProjectMode());
    EXPECT_TRUE(item("EditPrintButton")->Enabled());
    EXPECT_TRUE(item("InsertMainButton_Spl")->Enabled());
    // Printing and inserting are available on the fresh page, saving is not until the page has
    // changes.
    EXPECT_FALSE(item("EditSaveButton")->Enabled());
    EXPECT_EQ(form->LastUsedList()->topLevelItemCount(), 1);
    // Opening it again only activates it.
    const int count = pages->count();
    form->OpenStrukture(design, false, QString(), 0);
    EXPECT_EQ(pages->count(), count);

    // The linked fill is refused with a question; Yes goes to the design page.
    form->ToggleTree(1, nullptr);
    // The design's page is still open but belongs to the other mode, and no fill is open yet, so
    // there is no active page.
    EXPECT_EQ(form->ActivePage(), nullptr);
    dialogs->ClearCalls();
    // The answer is queued before the call, since OpenStrukture asks its question before it
    // returns.
    dialogs->AddAnswer(TDialogResult::Yes);
    form->OpenStrukture(linked, false, QString(), 0);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].text, ProgramText(TextId::AskSwitchToDraft));
    // The fill stayed closed, and Yes switched back to design mode and to the page already open.
    EXPECT_EQ(form->FillPage(linked->ID()), nullptr);
    EXPECT_EQ(form->ActivePage(), designPage);
    EXPECT_FALSE(form->IsProjectMode());

    // The copied fill opens beside the design, in project mode; the design's tab is hidden.
    form->OpenStrukture(copied, false, QString(), 0);
    // A copied fill is not bound by the rule that keeps a design and its linked fills apart, so
    // both pages may exist at once.
    TCheckListFillPage *copyPage = form->FillPage(copied->ID());
    ASSERT_NE(copyPage, nullptr);
    EXPECT_TRUE(form->IsProjectMode());
    // Tabs of the other mode are hidden, not closed, so indexes in the tab widget still count
    // them.
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(designPage)));
    EXPECT_TRUE(pages->isTabVisible(pages->indexOf(copyPage)));
    // Back to design mode activates the design page again.
    form->ToggleTree(0, nullptr);
    EXPECT_EQ(form->ActivePage(), designPage);

    // Closing the design with changes: Cancel keeps it, No closes it unsaved.
    designPage->SetMetaChanges(true);
    // Brings the ribbon up to date with the page's new state, after which the save button has to
    // be enabled.
    form->ContentPagesChange();
    EXPECT_TRUE(item("EditSaveButton")->Enabled());
    dialogs->ClearCalls();
    // Cancel makes the close function return false and leaves page and changes in place, so the
    // same question can be asked once more below.
    dialogs->AddAnswer(TDialogResult::Cancel);
    EXPECT_FALSE(form->ContentPagesCanCloseEx(pages->indexOf(designPage)));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].text, ProgramText(TextId::AskSaveListChanges));
    // The question proposes No as its default answer, not Yes.
    EXPECT_EQ(messages()[0].defaultButton, TDialogResult::No);
    dialogs->AddAnswer(TDialogResult::No);
    EXPECT_TRUE(form->ContentPagesCanCloseEx(pages->indexOf(designPage)));
    EXPECT_EQ(form->DesignPage(design->ID()), nullptr);

    // Now the linked fill opens; then the design is refused with the information.
    form->OpenStrukture(linked, false, QString(), 0);
    ASSERT_NE(form->FillPage(linked->ID()), nullptr);
    // The other direction of the rule: with the linked fill open, the design is refused, this time
    // with a plain message instead of a question.
    EXPECT_TRUE(form->IsFillOfListOpened(design->ID()));
    dialogs->ClearCalls();
    form->OpenStrukture(design, false, QString(), 0);
    EXPECT_EQ(form->DesignPage(design->ID()), nullptr);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].text, ProgramText(TextId::MsgLinkedListsOpen));
    EXPECT_EQ(messages()[0].kind, TMessageKind::Information);
    // With a message the node is shown with a hint instead.
    dialogs->ClearCalls();
    // The command starts from the linked fill and ends at its design: design mode is shown and the
    // design has the focus, but its page stays closed.
    form->OpenTemplate(linked);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_FALSE(form->IsProjectMode());
    EXPECT_EQ(form->TmplTree()->FocusedNode(), design);
    EXPECT_EQ(form->HelpHint()->TextView()->text(), QStringLiteral("List von Abnahme"));

    // A last-used row of a node that is gone is dropped when opened.
    QTreeWidget *lastUsed = form->LastUsedList();
    const int rows = lastUsed->topLevelItemCount();
    // Changes the row directly in the database, so window and last-used list do not know yet that
    // the fill is gone.
    ChecklistDatabase->ExecSQL(QStringLiteral("UPDATE [Strukture] SET [State]=1 WHERE [ID]=:p1"),
        { qlonglong(copied->ID()) });
    // Closes the page before the reload, which would otherwise deal with the page of the vanished
    // fill itself.
    form->ContentPagesCanCloseEx(pages->indexOf(form->FillPage(copied->ID())));
    form->LoadStructureTree();
    // Activating the row removes it while the loop runs; the number of rows is read again on each
    // pass, so the loop stays inside the list.
    for (int i = 0; i < lastUsed->topLevelItemCount(); ++i)
        if (lastUsed->topLevelItem(i)->text(2).contains(QStringLiteral("Kopie")))
            emit lastUsed->itemActivated(lastUsed->topLevelItem(i), 2);
    EXPECT_EQ(lastUsed->topLevelItemCount(), rows - 1);
}

// The structure menu opens only over a node's cell, with the commands the node allows.
TEST_F(MainFormPagesTest, StructureMenuOnlyOverANode)
{
    TCheckListItemTree *tree = form->ProjTree();
    TStruktureItemNode *project = node(QStringLiteral("Neubau"));
    form->ToggleTree(1, nullptr);
    QApplication::processEvents();
    // The menu runs its own event loop inside the emitted signal, so the reader is queued first.
    // It collects the captions of the enabled actions and closes the menu, which lets the emit
    // return.
    const auto menuAt = [&](const QPoint &pos) {
        QStringList shown;
        QTimer::singleShot(0, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *action : menu->actions())
                    if (action->isEnabled())
                        shown << action->text();
                menu->close();
            }
        });
        emit tree->customContextMenuRequested(pos);
        return shown;
    };
    const QPoint onProject = tree->visualRect(tree->ListModel()->IndexOf(project)).center();
    const QStringList shown = menuAt(onProject);
    // Asking for the menu also focuses the row under the pointer, so the commands in it act on the
    // node that was clicked.
    EXPECT_EQ(tree->FocusedNode(), project);
    // Agrees with the ribbon's rules for a project: a fill can be created in it, but a project
    // itself cannot be opened.
    EXPECT_TRUE(shown.contains(item("StrukturCreateFillButton")->Caption()))
        << shown.join(", ").toStdString();
    EXPECT_FALSE(shown.contains(item("StrukturOpenButton")->Caption()));
    // Below the last row there is no menu.
    EXPECT_TRUE(menuAt(QPoint(5, tree->viewport()->height() - 5)).isEmpty());
}

// The last-used list: Delete drops the row and saves the list.
TEST_F(MainFormPagesTest, DeleteInTheLastUsedListDropsTheRow)
{
    // The two lists are a copied fill and its design, which may be opened one after the other
    // without a refusal.
    form->OpenStrukture(node(QStringLiteral("Kopie")), false, QString(), 0);
    form->OpenStrukture(node(QStringLiteral("Abnahme")), false, QString(), 0);
    QTreeWidget *list = form->LastUsedList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    list->setCurrentItem(list->topLevelItem(0));
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->topLevelItemCount(), 1);
    // Fills a second widget from what was stored. One row there shows that the deletion was saved
    // and not just made in the visible list.
    QTreeWidget reloaded;
    reloaded.setColumnCount(3);
    LoadLastUsed(&reloaded, form->NodeHash());
    EXPECT_EQ(reloaded.topLevelItemCount(), 1);
}

// The insert menu and the page's context menu follow the copy state of the active page.
TEST_F(MainFormPagesTest, InsertMenuFollowsTheCopyState)
{
    struct Case
    {
        const char *name;
        QString node;
        bool headerItems; // head and foot items, page break, table head, category, row, text
        // Notes belong to filling: both kinds of fill offer them, a design does not.
        bool note;
        bool indent;
    };
    // A copied fill can be edited like a design and takes notes as well. A linked fill shows its
    // design's rows, so of the items checked here it offers the note only and no indenting.
    const Case cases[] = {
        { "design", "Abnahme", true, false, true },
        { "copied fill", "Kopie", true, true, true },
        { "linked fill", "Begehung", false, true, false },
    };
    for (const Case &c : cases) {
        form->OpenStrukture(node(c.node), false, QString(), 0);
        ASSERT_NE(form->ActivePage(), nullptr) << c.name;
        // Refreshes the ribbon's edit menus for the page that has just become active, before their
        // visibility is read.
        form->UpdateEditMenus();
        for (const char *name : { "InsertHeadFootMenu", "InsertPageBreakButton",
                 "InsertTableButton", "InsertHeadButton", "InsertItemButton", "InsertRichButton" })
            EXPECT_EQ(item(name)->Visible(), c.headerItems) << c.name << " " << name;
        EXPECT_EQ(item("InsertNoteButton")->Visible(), c.note) << c.name;
        // A new list has none of the head and foot texts yet.
        if (c.headerItems) {
            EXPECT_TRUE(item("InsertFileHeadButton")->Enabled()) << c.name;
        }
        // The popup is handed over as a new menu, and the pointer frees it at the end of each
        // case.
        std::unique_ptr<QMenu> popup(form->EditPopup());
        QAction *indent = popup->findChild<QAction *>(QStringLiteral("EditPopupIndent"));
        ASSERT_NE(indent, nullptr) << c.name;
        EXPECT_EQ(indent->isEnabled(), c.indent) << c.name;
        // The context menu's insert menu offers what the ribbon shows.
        QStringList offered;
        // The insert menu inside the popup is found by the caption it shares with the ribbon's
        // insert button; the captions below it are then compared with what the ribbon shows.
        for (QAction *action : popup->actions())
            if (action->menu() && action->text() == item("InsertMainButton_Spl")->Caption())
                for (QAction *sub : action->menu()->actions())
                    offered << sub->text();
        EXPECT_EQ(offered.contains(item("InsertNoteButton")->Caption()), c.note) << c.name;
        EXPECT_EQ(offered.contains(item("InsertItemButton")->Caption()), c.headerItems) << c.name;
        EXPECT_EQ(offered.contains(item("InsertPageBreakButton")->Caption()), c.headerItems)
            << c.name;
        // Close the page again (the linked fill and the design exclude each other).
        form->ContentPagesCanCloseEx(form->ContentPages()->indexOf(form->ActivePage()));
    }
}

// The layout selection lists the list's layouts and marks the selected row's one.
TEST_F(MainFormPagesTest, LayoutSelectionFollowsTheSelectedRow)
{
    // The call opens a sample list although a double click or Enter in the tree does not: that
    // refusal belongs to the open command and not to OpenStrukture. The sample serves here because
    // it has both entries and categories.
    auto *sample = static_cast<TStruktureItemNode *>(samplesFolder()->Items(0));
    form->OpenStrukture(sample, false, QString(), 0);
    TCheckListBasePage *page = form->ActivePage();
    ASSERT_NE(page, nullptr);
    TCheckListNode *row = nullptr;
    TCheckListNode *category = nullptr;
    // Nodes that are not checklist rows fail the cast and are passed over. The first entry and the
    // first category are kept.
    for (TTreeListNode *n : page->Tree()->Nodes().AllNodes()) {
        auto *entry = dynamic_cast<TCheckListNode *>(n);
        if (entry && entry->ItemType() == citEntry && !row)
            row = entry;
        if (entry && entry->ItemType() == citCategory && !category)
            category = entry;
    }
    ASSERT_TRUE(row && category);
    auto *layouts = qobject_cast<platform::widgets::RibbonComboBox *>(item("ListLayoutSelect"));
    page->Tree()->SetFocusedNode(row);
    // Brings the ribbon in line with the focused row. The combo box holds display names, so its
    // selected text is compared with the name of the row's layout.
    form->ContentPagesChange();
    ASSERT_FALSE(layouts->Items().isEmpty());
    ASSERT_GE(layouts->ItemIndex(), 0);
    EXPECT_EQ(layouts->Items().at(layouts->ItemIndex()), row->Layout()->DisplayName());
    EXPECT_TRUE(layouts->Enabled());
    EXPECT_TRUE(item("ButtonEditLayout")->Visible());
    EXPECT_EQ(item("EditEntryButton")->Visible(), true);
    // A category: no layout to choose, the entry items of the menus hidden.
    page->Tree()->SetFocusedNode(category);
    form->ContentPagesChange();
    EXPECT_FALSE(layouts->Enabled());
    // An index of -1 means that nothing is selected, so no layout of an earlier row remains on
    // display for a category.
    EXPECT_EQ(layouts->ItemIndex(), -1);
    EXPECT_FALSE(item("EditEntryButton")->Visible());
    EXPECT_TRUE(item("EditHeadButton")->Visible());
    EXPECT_FALSE(item("DeleteEntryButton")->Visible());
}

TEST_F(MainFormPagesTest, APageWhoseSaveFailsAtWindowCloseKeepsTheWindowOpen)
{
    form->OpenStrukture(node(QStringLiteral("Kopie")), false, QString(), 0);
    TCheckListBasePage *page = form->ActivePage();
    ASSERT_NE(page, nullptr);
    page->SetMetaChanges(true);
    // The trigger makes any update of [Strukture] fail, which the page's save needs. Its text
    // "disk full" has to reach the user as part of the error message.
    ChecklistDatabase->ExecSQL(QStringLiteral(
        "CREATE TRIGGER fail_save BEFORE UPDATE ON [Strukture] BEGIN SELECT RAISE(ABORT, "
        "'disk full'); END"));
    dialogs->ClearCalls();
    dialogs->AddAnswer(TDialogResult::Yes);
    // close() returns false when the window refuses its close event. The window asks first, tries
    // to save after the Yes and has to stay open when that fails.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(messages().size(), 2);
    EXPECT_EQ(messages()[0].text, ProgramText(TextId::AskSaveOnExit));
    EXPECT_EQ(messages()[1].kind, TMessageKind::Error);
    EXPECT_TRUE(messages()[1].text.contains(QStringLiteral("disk full")))
        << messages()[1].text.toStdString();
    // The page still counts as changed, so nothing is given up and the next attempt asks and saves
    // again.
    EXPECT_TRUE(page->HasChanges());

    // Once the save works the window closes.
    ChecklistDatabase->ExecSQL(QStringLiteral("DROP TRIGGER fail_save"));
    // The question comes a second time because the changes are still unsaved, so it needs its own
    // answer.
    dialogs->AddAnswer(TDialogResult::Yes);
    EXPECT_TRUE(form->close());
}

TEST_F(MainFormPagesTest, LinkDialogNamesTheListAndKeepsTheModeAcrossALanguageSwitch)
{
    TLinkForm *link = form->LinkForm();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    TStruktureItemNode *project = node(QStringLiteral("Neubau"));
    bool result = true;
    // Queued before ShowModal, which blocks until the dialog closes, so these steps run inside the
    // dialog's event loop. The references they capture stay valid for that time.
    QTimer::singleShot(0, link, [&] {
        const auto pick = [&](const QString &name) {
            for (TTreeListNode *n : link->Tree()->Nodes().AllNodes())
                if (n->Texts(0) == name)
                    link->Tree()->SetFocusedNode(n);
        };
        // Nothing is picked yet, and a fill needs a design, so OK is off.
        EXPECT_FALSE(link->ButtonAccept()->isEnabled());
        pick(QStringLiteral("Abnahme"));
        EXPECT_EQ(link->LinkName(), today + QStringLiteral(" Abnahme"));
        EXPECT_TRUE(link->ButtonAccept()->isEnabled());
        link->LinkNameEdit()->setText(link->LinkName() + QStringLiteral(" Haus"));
        pick(QStringLiteral("Übergabe"));
        // Picking another design swaps only the design's name within the text: "<date> Abnahme
        // Haus" becomes "<date> Übergabe Haus", and the part typed by hand survives.
        EXPECT_EQ(link->LinkName(), today + QStringLiteral(" Übergabe Haus"));
        // A folder disables OK and leaves the name.
        pick(QStringLiteral("Vorlagen"));
        EXPECT_FALSE(link->ButtonAccept()->isEnabled());
        EXPECT_EQ(link->LinkName(), today + QStringLiteral(" Übergabe Haus"));
        // The mode survives a language switch.
        link->LinkTypeEdit()->setCurrentIndex(1);
        SetLanguages(LanguageEnglish, LanguageEnglish);
        EXPECT_EQ(link->LinkTypeEdit()->currentIndex(), 1);
        EXPECT_EQ(link->LinkTypeEdit()->currentText(),
            QStringLiteral(" Copy (changes to the draft do not affect copies)"));
        SetLanguages(LanguageGerman, LanguageGerman);
        EXPECT_EQ(link->LinkTypeEdit()->currentIndex(), 1);
        // A name taken in the project is refused and the dialog stays.
        pick(QStringLiteral("Abnahme"));
        // The project has a fill "Begehung"; the name typed differs only in case and is still
        // refused. The project's ID given to ShowModal tells the dialog where to look for taken
        // names.
        link->LinkNameEdit()->setText(QStringLiteral("begehung"));
        dialogs->ClearCalls();
        link->ButtonAcceptClick();
        EXPECT_TRUE(link->isVisible());
        ASSERT_EQ(messages().size(), 1);
        EXPECT_EQ(messages()[0].text, ProgramText(TextId::MsgListExistsInFolder));
        // A free name lets the second press of OK close the dialog, and ShowModal returns.
        link->LinkNameEdit()->setText(QStringLiteral("Begehung 2"));
        link->resize(500, 480);
        link->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + "/link-dialog.png");
        link->ButtonAcceptClick();
    });
    result = link->ShowModal(true, project->ID());
    EXPECT_TRUE(result);
    // Selection, mode and name can still be read after the dialog is closed; the caller takes its
    // data from them.
    ASSERT_NE(link->Selected(), nullptr);
    EXPECT_EQ(link->Selected()->Text(), QStringLiteral("Abnahme"));
    EXPECT_EQ(link->LinkMode(), csCopy);
    EXPECT_EQ(link->LinkName(), QStringLiteral("Begehung 2"));

    // The command creates the fill from the dialog's choice and opens it.
    form->ToggleTree(1, nullptr);
    // Sets the place for the new fill: the create command puts it under the node selected in the
    // project tree.
    form->ProjTree()->SetFocusedNode(project);
    // Queued again, because CreateStrukture shows the same dialog itself and returns only when it
    // is closed.
    QTimer::singleShot(0, link, [&] {
        for (TTreeListNode *n : link->Tree()->Nodes().AllNodes()) {
            if (n->Texts(0) == QStringLiteral("Übergabe"))
                link->Tree()->SetFocusedNode(n);
        }
        // Index 0 is the link mode, which the copy type of the created fill confirms below.
        link->LinkTypeEdit()->setCurrentIndex(0);
        EXPECT_TRUE(link->ButtonAccept()->isEnabled());
        // The name starts afresh with each showing: neither " Haus" nor "Begehung 2" is left from
        // the first one.
        EXPECT_EQ(link->LinkName(), today + QStringLiteral(" Übergabe"));
        link->ButtonAcceptClick();
        EXPECT_FALSE(link->isVisible());
    });
    dialogs->ClearCalls();
    form->CreateStrukture(stkFill);
    // No message may come; one that does is printed with its text, which says more than a wrong
    // count.
    for (const TDialogCall &call : messages())
        ADD_FAILURE() << call.text.toStdString();
    TStruktureItemNode *fill = node(today + QStringLiteral(" Übergabe"));
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->Parent(), project);
    EXPECT_EQ(fill->CopyType(), csLink);
    // The fill is tied to the design through the ID in the main tree, although it was picked from
    // the dialog's own tree.
    EXPECT_EQ(fill->ListID(), node(QStringLiteral("Übergabe"))->ID());
    EXPECT_NE(form->FillPage(fill->ID()), nullptr);
}

// While the link dialog shows, the structure commands act on its tree, and opening a node
// closes it with the close result.
TEST_F(MainFormPagesTest, LinkDialogTakesOverTheSelectedNodeAndClosesWhenANodeOpens)
{
    TLinkForm *link = form->LinkForm();
    int result = -1;
    QTimer::singleShot(0, link, [&] {
        // Before anything is focused in the dialog, the selected node is the dialog's root and no
        // longer a node of the main window's trees.
        EXPECT_EQ(form->GetSelectedStructureNode(), link->Root());
        TStruktureItemNode *copy = nullptr;
        for (TTreeListNode *n : link->Tree()->Nodes().AllNodes())
            if (n->Texts(0) == QStringLiteral("Übergabe"))
                copy = dynamic_cast<TStruktureItemNode *>(n);
        ASSERT_NE(copy, nullptr);
        // The dialog's tree has nodes of its own, so this is a different object from the design
        // tree's node with the same caption.
        link->Tree()->SetFocusedNode(copy);
        EXPECT_EQ(form->GetSelectedStructureNode(), copy);
        // The open command on the dialog's node.
        form->UpdateTreeButtons();
        ASSERT_TRUE(item("StrukturOpenButton")->Enabled());
        // Opening from here has to do two things: open the design's page in the main window and
        // end the dialog.
        item("StrukturOpenButton")->Click(item("StrukturOpenButton"));
    });
    // False, because no design was accepted for a fill. The dialog's result tells in addition that
    // it was closed by the opening of a node.
    EXPECT_FALSE(link->ShowModal(true, node(QStringLiteral("Neubau"))->ID()));
    result = link->result();
    EXPECT_EQ(result, TLinkForm::ResultClose);
    TCheckListEditPage *page = form->DesignPage(node(QStringLiteral("Übergabe"))->ID());
    ASSERT_NE(page, nullptr);
    // The page holds the design tree's node, not the dialog's copy that the dialog's next
    // showing frees.
    EXPECT_EQ(page->StruktureNode(), node(QStringLiteral("Übergabe")));
    // Shows the dialog once more and cancels it, so its tree is built anew. A page that still held
    // one of the old copies would then use a dead node in Save.
    QTimer::singleShot(0, link, [link] { link->reject(); });
    link->ShowModal(true, node(QStringLiteral("Neubau"))->ID());
    page->SetMetaChanges(true);
    page->Save();
    EXPECT_FALSE(page->HasChanges());
    EXPECT_EQ(page->StruktureNode(), node(QStringLiteral("Übergabe")));
}

// The last-used list is written after the page is open: a settings file that cannot be
// written costs the list's entry, not the page.
TEST_F(MainFormPagesTest, ASettingsFileThatCannotBeWrittenDoesNotStopTheOpen)
{
    // A directory at the path of the settings file makes writing that file fail without relying on
    // access rights.
    QFile::remove(ConfigFile);
    ASSERT_TRUE(QDir().mkpath(ConfigFile));
    TStruktureItemNode *design = node(QStringLiteral("Übergabe"));
    form->OpenStrukture(design, false, QString(), 0);
    TCheckListEditPage *page = form->DesignPage(design->ID());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(form->ActivePage(), page);
    // The directory goes again, or it would stay in the way of whatever writes the settings next.
    EXPECT_TRUE(QDir(ConfigFile).removeRecursively());
}

// The link dialog's tree shows copies: it offers neither drag and drop nor the structure
// menu, and a structure command while it shows acts on the design tree's node.
TEST_F(MainFormPagesTest, LinkDialogOffersNoCommandThatChangesItsCopies)
{
    TLinkForm *link = form->LinkForm();
    // Kept because the design's node is gone by the time the result is checked.
    const int64_t id = node(QStringLiteral("Übergabe"))->ID();
    QTimer::singleShot(0, link, [&] {
        TCheckListItemTree *tree = link->Tree();
        EXPECT_FALSE(tree->dragEnabled());
        EXPECT_FALSE(tree->acceptDrops());
        EXPECT_EQ(tree->contextMenuPolicy(), Qt::NoContextMenu);
        TStruktureItemNode *copy = nullptr;
        for (TTreeListNode *n : tree->Nodes().AllNodes())
            if (n->Texts(0) == QStringLiteral("Übergabe"))
                copy = dynamic_cast<TStruktureItemNode *>(n);
        ASSERT_NE(copy, nullptr);
        // Even when asked directly, the window refuses to start a drag in the dialog's tree, so
        // the rule does not rest on the view's settings alone.
        EXPECT_FALSE(form->TreeBeginDrag(tree, copy));
        tree->SetFocusedNode(copy);
        form->UpdateTreeButtons();
        // Deleting a design asks a question; this Yes answers it while the dialog is still
        // showing.
        dialogs->AddAnswer(TDialogResult::Yes);
        // The focused node is a copy, so the command has to go from it to the design tree's own
        // node. The dialog stays open afterwards and is rejected to end ShowModal.
        item("StrukturDeleteButton")->Click(item("StrukturDeleteButton"));
        link->reject();
    });
    link->ShowModal(true, node(QStringLiteral("Neubau"))->ID());
    // Checked in three places: the lookup by ID, the lookup by caption and the design tree itself.
    // A command that had removed only the dialog's copy would fail here.
    EXPECT_EQ(form->FindTreeNode(id), nullptr);
    EXPECT_EQ(node(QStringLiteral("Übergabe")), nullptr);
    for (TTreeListNode *n : form->TmplTree()->Nodes().AllNodes())
        EXPECT_NE(n->Texts(0), QStringLiteral("Übergabe"));
}

// Enter in a structure tree runs the open command, with its refusals.
TEST_F(MainFormPagesTest, EnterOpensThroughTheOpenCommand)
{
    struct Case
    {
        const char *name;
        TStruktureItemNode *node;
        bool opens;
    };
    // The linked fill belongs to "Abnahme" and not to the design opened before it, so both pages
    // can be open and no case is refused because of another. The nodes are taken once, as the loop
    // does not rebuild the trees.
    const Case cases[] = {
        { "sample list", static_cast<TStruktureItemNode *>(samplesFolder()->Items(0)), false },
        { "design", node(QStringLiteral("Übergabe")), true },
        { "linked fill", node(QStringLiteral("Begehung")), true },
    };
    for (const Case &c : cases) {
        select(c.node);
        TCheckListItemTree *tree
            = c.node->ParentTree() == stListTree ? form->TmplTree() : form->ProjTree();
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Return);
        // Designs and fills have separate page lookups, so the kind of the node decides which one
        // is asked.
        const bool open = c.node->Kind() == stkList ? form->DesignPage(c.node->ID()) != nullptr
                                                    : form->FillPage(c.node->ID()) != nullptr;
        EXPECT_EQ(open, c.opens) << c.name;
    }
}

// A reload that does not find an open page's list again closes the page; unsaved changes
// are asked for while the list's row is still live, and when it is gone the user is told
// which list's changes were lost. A page kept open holds no node.
TEST_F(MainFormPagesTest, ReloadClosesPagesWhoseListIsGone)
{
    struct Case
    {
        const char *name;
        QString fill;
        QString tombstone; // the row that goes: the fill itself or its project
        bool changed;
        TDialogResult answer; // None: no question expected
        bool staysOpen;
        QString lost; // the list the warning names; empty: no warning
    };
    // What counts is whether the fill's own row is still live. With the project removed, the fill
    // has left the tree but its row can still be saved to, so the user is asked. With the fill
    // itself removed there is nothing to save to, and a changed page ends in a warning.
    const Case cases[] = {
        { "removed fill, unchanged", "Kopie", "Kopie", false, TDialogResult::None, false, {} },
        { "removed fill, changed: nowhere to save", "Begehung", "Begehung", true,
            TDialogResult::None, false, "Begehung" },
        { "project removed, changed, No", "Kopie", "Neubau", true, TDialogResult::No, false, {} },
        { "project removed, changed, Cancel", "Begehung", "Neubau", true, TDialogResult::Cancel,
            true, {} },
    };
    for (const Case &c : cases) {
        // Revives the rows that earlier cases tombstoned, so each case starts with the full tree.
        ChecklistDatabase->ExecSQL(QStringLiteral("UPDATE [Strukture] SET [State] = 0"));
        form->LoadStructureTree();
        TStruktureItemNode *fill = node(c.fill);
        ASSERT_NE(fill, nullptr) << c.name;
        const int64_t id = fill->ID();
        form->OpenStrukture(fill, false, QString(), 0);
        TCheckListFillPage *page = form->FillPage(id);
        ASSERT_NE(page, nullptr) << c.name;
        page->SetMetaChanges(c.changed);
        // Done behind the window's back, as another program writing to the database would do it.
        // The window notices only in the reload below.
        ChecklistDatabase->ExecSQL(
            QStringLiteral("UPDATE [Strukture] SET [State] = 1 WHERE [ID] = :p1"),
            { qlonglong(node(c.tombstone)->ID()) });
        dialogs->ClearCalls();
        // An answer is queued only where a question is expected; an unexpected one shows up in the
        // message count further down.
        if (c.answer != TDialogResult::None)
            dialogs->AddAnswer(c.answer);
        form->LoadStructureTree();
        QList<TDialogCall> calls = messages();
        if (!c.lost.isEmpty()) {
            // The warning is the last message. It is taken off the list, so what remains is either
            // one question or nothing.
            ASSERT_FALSE(calls.isEmpty()) << c.name;
            EXPECT_EQ(calls.last().kind, TMessageKind::Warning) << c.name;
            EXPECT_EQ(calls.last().text,
                QString(ProgramText(TextId::MsgListRemovedChangesLost))
                    .replace(QStringLiteral("%s"), c.lost))
                << c.name;
            calls.removeLast();
        }
        if (c.answer == TDialogResult::None) {
            EXPECT_TRUE(calls.isEmpty()) << c.name;
        } else {
            ASSERT_EQ(calls.size(), 1) << c.name;
            EXPECT_EQ(calls[0].text, ProgramText(TextId::AskSaveFillChanges)) << c.name;
        }
        EXPECT_EQ(form->FillPage(id) != nullptr, c.staysOpen) << c.name;
        if (c.staysOpen) {
            // The nodes were replaced and this fill has none any more, so the page must hold null
            // and not a dead pointer.
            EXPECT_EQ(page->StruktureNode(), nullptr) << c.name;
            // It saves by its IDs.
            page->Save();
            EXPECT_FALSE(page->HasChanges()) << c.name;
            // The save has cleared the changes, so closing asks nothing. The final check then
            // holds for the page that stayed open too.
            form->ContentPagesCanCloseEx(form->ContentPages()->indexOf(page));
        }
        EXPECT_EQ(form->FillPage(id), nullptr) << c.name;
    }
    // A changed design page whose design is gone: the warning names the design.
    ChecklistDatabase->ExecSQL(QStringLiteral("UPDATE [Strukture] SET [State] = 0"));
    form->LoadStructureTree();
    TStruktureItemNode *design = node(QStringLiteral("Übergabe"));
    const int64_t designID = design->ID();
    form->OpenStrukture(design, false, QString(), 0);
    ASSERT_NE(form->DesignPage(designID), nullptr);
    // A design page follows the same rule as a fill page: its own row is gone, so there is a
    // warning and no question.
    form->DesignPage(designID)->SetMetaChanges(true);
    ChecklistDatabase->ExecSQL(
        QStringLiteral("UPDATE [Strukture] SET [State] = 1 WHERE [ID] = :p1"),
        { qlonglong(designID) });
    dialogs->ClearCalls();
    form->LoadStructureTree();
    EXPECT_EQ(form->DesignPage(designID), nullptr);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].text,
        QString(ProgramText(TextId::MsgListRemovedChangesLost))
            .replace(QStringLiteral("%s"), QStringLiteral("Übergabe")));

    // A page whose list is found again takes the new node.
    ChecklistDatabase->ExecSQL(QStringLiteral("UPDATE [Strukture] SET [State] = 0"));
    form->LoadStructureTree();
    form->OpenStrukture(node(QStringLiteral("Kopie")), false, QString(), 0);
    const int64_t id = node(QStringLiteral("Kopie"))->ID();
    // The fill is still live here, so the page survives the reload and must point to the node
    // built by it.
    form->LoadStructureTree();
    ASSERT_NE(form->FillPage(id), nullptr);
    EXPECT_EQ(form->FillPage(id)->StruktureNode(), node(QStringLiteral("Kopie")));
}

// A list created just now opens with the first-steps hint.
TEST_F(MainFormPagesTest, ANewListStartsTheFirstStepsHint)
{
    EXPECT_EQ(form->HelpHint()->Stage(), 0);
    // The second argument says that the list was created just now; the same call with false,
    // further down, starts no hint. Stage 0 means that no hint is running.
    form->OpenStrukture(node(QStringLiteral("Übergabe")), true, QString(), 0);
    EXPECT_EQ(form->HelpHint()->Stage(), 1);
    // The balloon shows the first step's text.
    EXPECT_EQ(form->HelpHint()->TextView()->text(),
        UiText(UiTextId::FirstStepsHint).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    bool shown = false;
    // The window may own several popups, and one visible among them is enough.
    for (auto *popup : form->findChildren<platform::widgets::CalloutPopup *>())
        shown = shown || popup->IsPopupVisible();
    EXPECT_TRUE(shown);
    form->HelpHint()->HideHint();
    // An existing list opens without it.
    form->OpenStrukture(node(QStringLiteral("Abnahme")), false, QString(), 0);
    EXPECT_EQ(form->HelpHint()->Stage(), 0);
}

TEST_F(MainFormPagesTest, BackupIsRefusedWhileListsAreOpenAndLeadsToThem)
{
    // Returns false when nothing is in the way: without open pages there is neither a refusal nor
    // a message.
    EXPECT_FALSE(form->RefuseBackupWhilePagesOpen());
    EXPECT_TRUE(messages().isEmpty());
    TStruktureItemNode *design = node(QStringLiteral("Übergabe"));
    form->OpenStrukture(design, false, QString(), 0);
    // In project mode the tab of the open design is hidden, so the refusal would be hard to
    // understand without being led to the page.
    form->ToggleTree(1, nullptr);
    QTabWidget *pages = form->ContentPages();
    TCheckListEditPage *page = form->DesignPage(design->ID());
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(page)));
    item("DatenSicherungButton")->Click(item("DatenSicherungButton"));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].text, ProgramText(TextId::MsgCloseListsBeforeBackup));
    EXPECT_EQ(messages()[0].kind, TMessageKind::Information);
    // Besides the message, the refused command switches to the mode of the open page and makes
    // that page active.
    EXPECT_FALSE(form->IsProjectMode());
    EXPECT_TRUE(pages->isTabVisible(pages->indexOf(page)));
    EXPECT_EQ(form->ActivePage(), page);
}

TEST_F(MainFormPagesTest, HelpTabStartsProgramsAndOpensDocumentsByArgumentList)
{
    // Returns the whole log and not just messages, since starting a program or opening a document
    // is recorded there as well. It is cleared first, so the result belongs to this click alone.
    const auto click = [&](const char *name) {
        dialogs->ClearCalls();
        item(name)->Click(item(name));
        return dialogs->Calls();
    };
    // Missing programs and documents give their warnings; a missing updater is silent.
    struct Missing
    {
        const char *button;
        TextId warning;
    };
    for (const Missing &m : { Missing { "SupportModulButton", TextId::MsgSupportModuleMissing },
             Missing { "HelpdockButton", TextId::MsgHelpdockMissing },
             Missing { "BestellungButton", TextId::MsgOrderFormMissing },
             Missing { "ManualButton", TextId::MsgManualMissing } }) {
        const QList<TDialogCall> calls = click(m.button);
        ASSERT_EQ(calls.size(), 1) << m.button;
        EXPECT_EQ(calls[0].text, ProgramText(m.warning)) << m.button;
        EXPECT_EQ(calls[0].kind, TMessageKind::Warning) << m.button;
    }
    // The missing updater gives no message from the ribbon; its failure shows in StartUpdater,
    // which returns false.
    EXPECT_TRUE(click("UpdateToolButton").isEmpty());
    EXPECT_FALSE(form->StartUpdater(QStringLiteral("MenuAufruf")));

    // Present: started with an argument list, never through a shell.
    UpdatePath = dataDir() + QStringLiteral("/Update");
    QDir().mkpath(UpdatePath);
    // Empty files are enough, as the commands only need to find them: the scripted service records
    // the start instead of running anything.
    for (const QString &file : { QDir(UpdatePath).filePath(QStringLiteral("ZokUpdate")),
             QDir(ProgramPath).filePath(QStringLiteral("Helpdock.exe")),
             QDir(DataPath).filePath(QStringLiteral("Hilfe/HB_Pellix.pdf")) }) {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QList<TDialogCall> calls = click("UpdateToolButton");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].operation, TDialogCall::StartProgram);
    EXPECT_EQ(calls[0].text, QDir(UpdatePath).filePath(QStringLiteral("ZokUpdate")));
    // The updater is given this program's own path, the word for the menu as the origin of the
    // call, and the current language.
    EXPECT_EQ(calls[0].args,
        (QStringList { QCoreApplication::applicationFilePath(), "MenuAufruf", "German" }));
    SetLanguages(LanguageEnglish, LanguageEnglish);
    // The language is read at the time of the click, so a switch shows in the next start without a
    // new window.
    EXPECT_EQ(click("UpdateToolButton")[0].args.last(), QStringLiteral("English"));
    SetLanguages(LanguageGerman, LanguageGerman);
    calls = click("HelpdockButton");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].operation, TDialogCall::StartProgram);
    // This program is started without arguments, unlike the updater.
    EXPECT_TRUE(calls[0].args.isEmpty());
    calls = click("ManualButton");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].operation, TDialogCall::OpenDocument);
    EXPECT_TRUE(calls[0].text.endsWith(QStringLiteral("Hilfe/HB_Pellix.pdf")));
    // These buttons lead to web addresses and not to files, so there is no missing case for them.
    // Only the scheme is compared.
    for (const char *web : { "UpdateNewsButton", "SupportAnfrageButton", "IdeenBoerseButton",
             "ProduktInfosButton", "OnlineHelpButton" }) {
        calls = click(web);
        ASSERT_EQ(calls.size(), 1) << web;
        EXPECT_EQ(calls[0].operation, TDialogCall::OpenDocument) << web;
        EXPECT_TRUE(calls[0].text.startsWith(QStringLiteral("https://"))) << web;
    }
}

TEST_F(MainFormPagesTest, AboutBoxAndTreeScreenshots)
{
    TInfoForm *info = form->InfoForm();
    // The about box is modal and blocks the click below, so its checks are queued first; without
    // the accept the click would not return.
    QTimer::singleShot(0, info, [&] {
        EXPECT_EQ(info->windowTitle(), ProgramText(TextId::ProgramTitle).trimmed());
        info->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + "/about-box.png");
        info->accept();
    });
    item("UeberButton")->Click(item("UeberButton"));

    node(QStringLiteral("Neubau"))->SetExpanded(true);
    select(node(QStringLiteral("Begehung")));
    // Lets the views lay themselves out and paint before the window is captured.
    QApplication::processEvents();
    form->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + "/tree-project-mode.png");
    select(node(QStringLiteral("Abnahme")));
    samplesFolder()->SetExpanded(true);
    QApplication::processEvents();
    form->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + "/tree-design-mode.png");
    form->OpenStrukture(
        static_cast<TStruktureItemNode *>(samplesFolder()->Items(0)), false, QString(), 0);
    QApplication::processEvents();
    form->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + "/main-window-page.png");
    // The hint of a list names its last edit.
    EXPECT_TRUE(StruktureNodeHint(node(QStringLiteral("Abnahme")))
                    .startsWith(QStringLiteral("Abnahme\rZuletzt bearbeitet: ")));
    // A folder has no last edit to name, so its hint is empty.
    EXPECT_TRUE(StruktureNodeHint(node(QStringLiteral("Vorlagen"))).isEmpty());
}

} // namespace

namespace {

// Opens Target by one of the user's routes; Other is the page already open.
using OpenRoute = std::function<void(MainFormPagesTest &, TStruktureItemNode *Target)>;

} // namespace

// A design page and a page of a fill linked to it never show together, whichever route the
// user takes to the second one: the open command, Enter or a double click in the tree (also
// with the tree filtered by the find panel), the last-used list, the link dialog, the fill's
// open-template command, the list options' way to the design, and any of these after a sync
// run reloaded the trees. A fill filled while its design changes rows would save into rows
// the design no longer has.
TEST_F(MainFormPagesTest, NoRouteOpensADesignTogetherWithALinkedFillOfIt)
{
    // The nodes are replaced in the passes with a reload, so the IDs are kept to find the pages
    // and the pointers are fetched anew.
    TStruktureItemNode *design = node(QStringLiteral("Abnahme"));
    TStruktureItemNode *linked = node(QStringLiteral("Begehung"));
    const int64_t designID = design->ID();
    const int64_t linkedID = linked->ID();
    // A refused route may ask whether to go to the other page. No keeps things as they are, so the
    // page opened first has to be the one still open.
    dialogs->SetDefaultAnswer(TDialogResult::No);
    // Goes from the last tab down to 1, since closing a tab shifts the ones after it; index 0 is
    // the start page and stays.
    const auto closeAll = [&] {
        for (int i = form->ContentPages()->count() - 1; i > 0; --i)
            form->ContentPagesCanCloseEx(i);
    };
    // Both pages once, so that both stand in the last-used list.
    for (TStruktureItemNode *n : { design, linked }) {
        // Closed again before the next one opens, as the two pages exclude each other.
        form->OpenStrukture(n, false, QString(), 0);
        closeAll();
    }
    const auto openCommand = [this](const char *name) {
        // The button's name is captured by value, because the returned route is used long after
        // this call. A hidden or disabled button is not pressed: a user could not press it either.
        return [this, name](MainFormPagesTest &, TStruktureItemNode *Target) {
            select(Target);
            form->UpdateTreeButtons();
            platform::widgets::RibbonItem *command = item(name);
            if (command->Enabled() && command->Visible())
                command->Click(command);
        };
    };
    const OpenRoute enterKey = [this](MainFormPagesTest &, TStruktureItemNode *Target) {
        select(Target);
        TCheckListItemTree *tree
            = Target->ParentTree() == stListTree ? form->TmplTree() : form->ProjTree();
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Return);
    };
    const OpenRoute filteredEnter = [this](MainFormPagesTest &, TStruktureItemNode *Target) {
        select(Target);
        TCheckListItemTree *tree
            = Target->ParentTree() == stListTree ? form->TmplTree() : form->ProjTree();
        // The find panel sits beside the tree under the same parent widget.
        auto *panel = tree->parentWidget()->findChild<QLineEdit *>(QStringLiteral("FindPanel"));
        ASSERT_NE(panel, nullptr);
        QTest::keyClicks(panel, Target->Text());
        // Focused again after typing, since filtering may have changed the focused row. The panel
        // is cleared at the end so that the next route meets the full tree.
        tree->SetFocusedNode(Target);
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Return);
        panel->clear();
    };
    const OpenRoute doubleClick = [this](MainFormPagesTest &, TStruktureItemNode *Target) {
        select(Target);
        TCheckListItemTree *tree
            = Target->ParentTree() == stListTree ? form->TmplTree() : form->ProjTree();
        // The rectangle is taken after select has switched to the tree of the target, so the click
        // lands on a visible row.
        const QRect cell = tree->visualRect(tree->ListModel()->IndexOf(Target));
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
    };
    const OpenRoute lastUsed = [this](MainFormPagesTest &, TStruktureItemNode *Target) {
        QTreeWidget *list = form->LastUsedList();
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (LastUsedID(list, row) == Target->ID())
                emit list->itemActivated(list->topLevelItem(row), 0);
    };
    const OpenRoute linkDialog = [this](MainFormPagesTest &, TStruktureItemNode *Target) {
        if (Target->Kind() != stkList)
            return; // the dialog shows designs only
        TLinkForm *link = form->LinkForm();
        QTimer::singleShot(0, link, [&] {
            for (TTreeListNode *n : link->Tree()->Nodes().AllNodes())
                if (n->Texts(0) == Target->Text())
                    link->Tree()->SetFocusedNode(n);
            form->UpdateTreeButtons();
            item("StrukturOpenButton")->Click(item("StrukturOpenButton"));
            // A refused open leaves the dialog showing, and ShowModal would then never return.
            // When the page did open, the dialog has closed itself.
            if (link->isVisible())
                link->reject();
        });
        link->ShowModal(true, node(QStringLiteral("Neubau"))->ID());
    };
    // linked is captured by reference, because the loop replaces it after a reload; a copy would
    // still point to the freed node.
    const OpenRoute openTemplate
        = [this, &linked](MainFormPagesTest &, TStruktureItemNode *Target) {
              if (Target->Kind() != stkList)
                  return; // the fill's way to its design
              select(linked);
              platform::widgets::RibbonItem *command = item("StrukturOpenTemplateButton");
              if (command->Enabled())
                  command->Click(command);
          };
    // This way leads to designs only, so with a fill as the target the route does nothing, as the
    // link dialog and open-template routes do.
    const OpenRoute listOptions = [this](MainFormPagesTest &, TStruktureItemNode *Target) {
        if (Target->Kind() == stkList)
            form->ListOptionsForm()->OpenDesign(Target, QStringLiteral("Liste von Abnahme"));
    };
    struct Route
    {
        const char *name;
        OpenRoute open;
    };
    const Route routes[] = {
        { "open command", openCommand("StrukturOpenButton") },
        { "Enter", enterKey },
        { "Enter in the filtered tree", filteredEnter },
        { "double click", doubleClick },
        { "last-used list", lastUsed },
        { "link dialog", linkDialog },
        { "open template", openTemplate },
        { "list options", listOptions },
    };
    // Two states of the tree, two orders and eight routes make 32 passes, each starting with all
    // pages closed.
    for (const bool afterReload : { false, true }) {
        for (const bool designFirst : { true, false }) {
            for (const Route &route : routes) {
                const std::string name = std::string(route.name)
                    + (designFirst ? ", design first" : ", fill first")
                    + (afterReload ? ", after a sync reload" : "");
                SCOPED_TRACE(name);
                closeAll();
                form->OpenStrukture(designFirst ? design : linked, false, QString(), 0);
                ASSERT_NE(designFirst
                        ? static_cast<TCheckListBasePage *>(form->DesignPage(designID))
                        : form->FillPage(linkedID),
                    nullptr);
                // The page opened above stays open through the rebuild and gets new nodes, so this
                // shows that the rule does not depend on the old pointers.
                if (afterReload) {
                    form->LoadStructureTree();
                    design = node(QStringLiteral("Abnahme"));
                    linked = node(QStringLiteral("Begehung"));
                }
                // The route is handed the partner of the page already open. Events are processed
                // afterwards, so that a page opened with a delay is counted too.
                route.open(*this, designFirst ? linked : design);
                QApplication::processEvents();
                // One page may be open, both may not. The check below makes sure that it is the
                // first one and that no route closed it to make room.
                EXPECT_FALSE(form->DesignPage(designID) && form->FillPage(linkedID));
                // The page opened first is still there.
                EXPECT_TRUE(designFirst ? form->DesignPage(designID) != nullptr
                                        : form->FillPage(linkedID) != nullptr);
            }
        }
    }
    // The routes do open the second list once the first page is closed.
    closeAll();
    // The counter-check: with the conflicting page closed, two of the routes do open their target.
    // Without it the loop would also pass if the routes did nothing at all.
    enterKey(*this, linked);
    EXPECT_NE(form->FillPage(linkedID), nullptr);
    closeAll();
    linkDialog(*this, design);
    EXPECT_NE(form->DesignPage(designID), nullptr);
}
