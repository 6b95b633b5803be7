// The checklist pages on real SQLite files: loading by copy state, numbering, what each copy
// state allows, drop modes, ticking by mouse, tombstones, list properties and screenshots.
#include "tests/checklists/ui/PageTestFixture.h"

#include "checklists/model/CheckListItemNode.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/MetaJson.h"
#include "checklists/model/OptionHash.h"
#include "checklists/ui/CheckListEntryCommands.h"
#include "checklists/ui/CheckListItemDelegate.h"
#include "checklists/ui/UiTexts.h"
#include "platform/dialogs/DialogService.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

namespace pagetest {

namespace {

// Shows the page and lets it lay its rows out.
void show(TCheckListBasePage &Page)
{
    // The view has to be visible before TreeResize can measure it at its real width. doItemsLayout
    // then forces the layout at once instead of waiting for Qt's delayed one, so the rectangles
    // that dataPoint and the screenshots read belong to the final row heights.
    Page.show();
    QCoreApplication::processEvents();
    Page.TreeResize();
    Page.Tree()->doItemsLayout();
    QCoreApplication::processEvents();
}

// The point of the viewport inside the node's data cell at X, Y of the cell.
QPoint dataPoint(TCheckListBasePage &Page, TTreeListNode *Node, int X, int Y)
{
    // Column 1 is the data cell; column 0, which IndexOf gives without a second argument, holds
    // the tree lines. The result is in viewport coordinates. For a row that is hidden or sits in a
    // folded parent, visualRect returns an empty rectangle at 0, 0, so the point would hit
    // whatever lies in the viewport's corner: the row must be visible first.
    const QRect cell = Page.Tree()->visualRect(Page.Tree()->ListModel()->IndexOf(Node, 1));
    return cell.topLeft() + QPoint(X, Y);
}

// Sends press and release straight to the viewport, because that is the widget whose coordinates
// dataPoint uses; sent to the tree itself, the point would be off by the header and frame. Both
// events are handled before this returns, so a test may check the outcome in its next line.
void click(TCheckListBasePage &Page, TTreeListNode *Node, int X, int Y)
{
    QTest::mouseClick(
        Page.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, dataPoint(Page, Node, X, Y));
}

// Finds the column of the row's own layout that carries the given value ID, so tests need not know
// column positions. The pointer is borrowed from the layout, which keeps ownership, and it ends
// with the page. A layout without that column gives nullptr.
TListColumn *columnOf(const TCheckListNode *Row, const QUuid &ValueID)
{
    for (const auto &column : *Row->Layout()) {
        if (column->ValueID() == ValueID)
            return column.get();
    }
    return nullptr;
}

} // namespace

// Pins down the sample design the other tests build on. Rohbau is a top-level category with Punkt
// 1 and Punkt 2, and Dach lies inside it with Punkt 3. Row numbers run on through the categories
// instead of starting again in each, so Punkt 3 is 3. Freitext uses a layout without numbers and
// shows "-".
TEST_F(PageTest, DesignLoadsEveryKindAndNumbersRowsOfNumberedLayouts)
{
    auto page = openDesign();
    EXPECT_FALSE(page->HasChanges());
    EXPECT_EQ(page->Caption(), QStringLiteral("Abnahme"));
    EXPECT_TRUE(page->HasFileHead());
    EXPECT_TRUE(page->HasFileFoot());
    EXPECT_FALSE(page->HasPageHead());
    // The extras node exists only to gather notes, so a design has none and callers must expect
    // nullptr.
    EXPECT_EQ(page->ExtrasNode(), nullptr);
    EXPECT_EQ(numbers(*page), QStringList({ "Punkt 1=1", "Punkt 2=2", "Punkt 3=3", "Freitext=-" }));
    EXPECT_EQ(page->TreeColor(), DesignTreeColor);
    EXPECT_EQ(entry(*page, "Rohbau")->HeaderLevel(), 0);
    EXPECT_EQ(entry(*page, "Dach")->HeaderLevel(), 1);
}

// Works in three rounds on the same fill: pictures and a hidden row are saved, then notes are
// added and saved, then everything is read back. Each round opens a new page, so what is checked
// has gone through the database and not just stayed in the nodes.
TEST_F(PageTest, FillNumbersPicturesNotesAndHiddenEntries)
{
    {
        auto page = openFill(FCopied);
        EXPECT_EQ(page->Caption(), QStringLiteral("Kopie (Neubau)"));
        addPicture(*page, entry(*page, "Punkt 2"), "a", 40, 30);
        addPicture(*page, entry(*page, "Punkt 2"), "b", 40, 30);
        addPicture(*page, entry(*page, "Freitext"), "c", 40, 30);
        entry(*page, "Punkt 1")->SetIsHidden(true);
        page->Renumber(true, true);
        page->Save();
    }
    // Notes are added as the entry editor will add them: under the extras node.
    {
        auto page = openFill(FCopied);
        EXPECT_EQ(page->HiddenCount(), 1);
        // Punkt 1 is hidden and takes no number, so Punkt 2 becomes 1 and its pictures 1.1 and
        // 1.2, and Punkt 3 becomes 2. Freitext has no number to build on, so its picture c gets
        // one of the "#" series instead.
        EXPECT_EQ(numbers(*page),
            QStringList(
                { "Punkt 1=-", "Punkt 2=1", "a=1.1", "b=1.2", "Punkt 3=2", "Freitext=-", "c=#1" }));
        TTreeList &nodes = page->Tree()->Nodes();
        for (const char *text : { "Notiz A", "Notiz B" }) {
            // AddChild takes over the new node and hands back a plain pointer, so the tree owns
            // the note and the test must not delete it. Init comes after adding and gives the note
            // its type and the extras layout before any text is set. The note hangs under the root
            // here; the next page to open gathers it under the extras node.
            auto *note = static_cast<TCheckListItemNode *>(
                nodes.Root()->AddChild(std::make_unique<TCheckListItemNode>()));
            note->Init(&page->ListInfos(), citNote, 0, page->LayoutList()->ExtrasLayout());
            note->SetText(QString::fromLatin1(text));
        }
        page->Save();
    }
    auto page = openFill(FCopied);
    ASSERT_NE(page->ExtrasNode(), nullptr);
    // Building the extras node and moving the notes under it happens while loading. It must not
    // count as an edit, or every fill with notes would ask to be saved right after opening.
    EXPECT_FALSE(page->HasEntryChanges(nullptr));
    EXPECT_FALSE(page->LayoutList()->HasChanged());
    EXPECT_EQ(page->ExtrasNode()->MainText(), UiText(UiTextId::ExtrasNodeCaption));
    EXPECT_EQ(page->ExtrasNode()->Count(), 2);
    // Before the closure text.
    EXPECT_EQ(page->ExtrasNode()->GetNextSibling(), page->FileFoot());
    // The first seven entries are the rows and pictures checked above, so the notes start at index
    // 7. They count in their own "*" series, apart from rows and pictures.
    EXPECT_EQ(numbers(*page).mid(7), QStringList({ "Notiz A=*1", "Notiz B=*2" }));
    // Showing hidden entries numbers the rows again at once: Punkt 1 gets its 1 back and Punkt 2
    // moves from 1 to 2.
    page->SetShowHidden(true);
    EXPECT_EQ(numbers(*page).mid(0, 2), QStringList({ "Punkt 1=1", "Punkt 2=2" }));
    // The extras node is never written.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Checklists] WHERE [FillID] = :p1 AND [Text] = :p2",
                  { QVariant(qlonglong(FCopied->ID())), UiText(UiTextId::ExtrasNodeCaption) }),
        0);
}

// Runs one table of rights over each copy state. Each case opens a page of its own, so a note
// added for one case cannot reach the next.
TEST_F(PageTest, EditingAndFocusFollowTheCopyState)
{
    struct Case
    {
        TCopyState State;
        const char *Entry;
        bool Value, Hide, Move, Delete, Other, Focus;
    };
    // In a linked fill a design row may be answered, hidden and focused, but not moved, deleted or
    // otherwise changed, and a category may only be hidden. A note belongs to the fill itself and
    // keeps its full rights. A locked fill allows no edit at all; its rows can still take the
    // focus, its categories cannot.
    const Case cases[] = {
        { csItem, "Punkt 1", true, true, true, true, true, true },
        { csItem, "Rohbau", true, true, true, true, true, true },
        { csCopy, "Rohbau", true, true, true, true, true, true },
        { csLink, "Punkt 1", true, true, false, false, false, true },
        { csLink, "Rohbau", false, true, false, false, false, false },
        { csLink, "note", true, true, true, true, true, true },
        { csLock, "Punkt 1", false, false, false, false, false, true },
        { csLock, "Rohbau", false, false, false, false, false, false },
    };
    for (const Case &c : cases) {
        // The locked cases have no node of their own and fall through to the copied fill; the lock
        // is put on further down, once the page is open.
        TStruktureItemNode *node = c.State == csItem ? FDesign
            : c.State == csLink                      ? FLinked
                                                     : FCopied;
        std::unique_ptr<TCheckListBasePage> page;
        if (c.State == csItem)
            page = openDesign();
        else
            page = openFill(node);
        // CanEditNode and CanFocusNode have to read the copy state when they are asked. A value
        // remembered from loading would still say csCopy here and the locked cases would fail.
        if (c.State == csLock)
            page->ListInfos().CopyState = csLock;
        TCheckListNode *target = nullptr;
        // "note" is a marker and not the text of an entry. The sample fills start without notes,
        // so one is added to the open page; it has no text, and entry() could not find it by one.
        if (QLatin1String(c.Entry) == QLatin1String("note")) {
            auto *note = static_cast<TCheckListItemNode *>(
                page->Tree()->Nodes().Root()->AddChild(std::make_unique<TCheckListItemNode>()));
            note->Init(&page->ListInfos(), citNote, 0, page->LayoutList()->ExtrasLayout());
            target = note;
        } else {
            target = entry(*page, QString::fromLatin1(c.Entry));
        }
        ASSERT_NE(target, nullptr) << c.Entry;
        // All cases share one test, so the label tells which state and entry a failure belongs to.
        // The state appears as its enum number.
        const QString label = QStringLiteral("state %1, %2").arg(c.State).arg(c.Entry);
        EXPECT_EQ(page->CanEditNode(target, cleValue), c.Value) << label.toStdString();
        EXPECT_EQ(page->CanEditNode(target, cleHide), c.Hide) << label.toStdString();
        EXPECT_EQ(page->CanEditNode(target, cleMove), c.Move) << label.toStdString();
        EXPECT_EQ(page->CanEditNode(target, cleDelete), c.Delete) << label.toStdString();
        EXPECT_EQ(page->CanEditNode(target, cleOther), c.Other) << label.toStdString();
        EXPECT_EQ(page->CanFocusNode(target), c.Focus) << label.toStdString();
    }
    // A page break can be moved and deleted, nothing else; the extras node allows nothing.
    auto design = openDesign();
    TCheckListNode *pageBreak = nullptr;
    // The item type is checked before the cast, because static_cast verifies nothing and the list
    // holds nodes of other kinds. There is no break, so with several page breaks the last one is
    // taken.
    for (TTreeListNode *node : design->Tree()->Nodes().AllNodes())
        if (GetCheckItemType(node) == citPageBreak)
            pageBreak = static_cast<TCheckListNode *>(node);
    ASSERT_NE(pageBreak, nullptr);
    EXPECT_FALSE(design->CanEditNode(pageBreak, cleValue));
    EXPECT_FALSE(design->CanEditNode(pageBreak, cleHide));
    EXPECT_TRUE(design->CanEditNode(pageBreak, cleMove));
    EXPECT_TRUE(design->CanEditNode(pageBreak, cleDelete));
}

// The second click is the counter-check: it lands on a row and moves the focus, which proves that
// clicks reach the tree and that the category really refused the first one. Dragging is off for
// the whole view, in line with a linked fill's rows not being movable.
TEST_F(PageTest, LinkedListRefusesFocusByMouseOnCategories)
{
    auto page = openFill(FLinked);
    show(*page);
    TCheckListNode *category = entry(*page, "Rohbau");
    TCheckListNode *row = entry(*page, "Punkt 1");
    click(*page, category, 30, 5);
    EXPECT_NE(page->Tree()->FocusedNode(), category);
    click(*page, row, 30, 5);
    EXPECT_EQ(page->Tree()->FocusedNode(), row);
    EXPECT_FALSE(page->Tree()->dragEnabled());
}

// Walks a table of dragged entry, target and half of the target row through the page's drag
// methods without a mouse, then makes one real drop and checks it after saving and reopening.
TEST_F(PageTest, DropModesKeepCategoriesTwoDeepAndPicturesAmongSiblings)
{
    auto page = openFill(FCopied);
    TTreeList &nodes = page->Tree()->Nodes();
    // A second top-level category without sub-categories.
    auto *other = static_cast<TCheckListItemNode *>(
        nodes.Root()->InsertChild(0, std::make_unique<TCheckListItemNode>()));
    // Ausbau is put at the very top and stays empty. It is the category that may still go inside
    // another one, while Rohbau, which holds Dach, may not.
    other->Init(&page->ListInfos(), citCategory, 0, page->LayoutList()->HeaderLayout());
    other->SetText(QStringLiteral("Ausbau"));
    TCheckListBildNode *picture = addPicture(*page, entry(*page, "Punkt 1"), "p", 20, 20);
    addPicture(*page, entry(*page, "Punkt 1"), "q", 20, 20);
    addPicture(*page, entry(*page, "Punkt 2"), "r", 20, 20);
    // Closing Dach has to come after opening the rest. The table needs one open and one closed
    // category: the lower half of open Rohbau takes a row as a child, the lower half of closed
    // Dach puts it behind the category.
    nodes.Root()->Expand(true);
    entry(*page, "Dach")->Collapse(false);

    struct Case
    {
        const char *Dragged;
        const char *Target;
        TCheckListDropPosition Half;
        TcxNodeDragInfoState Mode;
    };
    // Two levels of categories are the limit. Ausbau may land after Punkt 1, because it then lies
    // in Rohbau on the second level. After Punkt 3 it would lie in Dach on a third level, so the
    // answer is ndiNone.
    const Case cases[] = {
        // A category without sub-categories: into or beside a top-level one, beside (not into)
        // a category inside a category.
        { "Ausbau", "Rohbau", dmUpperHalf, ndiInsertBefore },
        { "Ausbau", "Rohbau", dmLowerHalf, ndiAddChild },
        { "Ausbau", "Dach", dmUpperHalf, ndiInsertBefore },
        { "Ausbau", "Dach", dmLowerHalf, ndiInsertAfter },
        { "Ausbau", "Punkt 3", dmLowerHalf, ndiNone },
        { "Ausbau", "Punkt 1", dmLowerHalf, ndiInsertAfter },
        // A category holding a sub-category: beside top-level rows only.
        { "Rohbau", "Ausbau", dmUpperHalf, ndiNone },
        { "Rohbau", "Ausbau", dmLowerHalf, ndiNone },
        { "Rohbau", "Freitext", dmUpperHalf, ndiInsertBefore },
        { "Rohbau", "Punkt 3", dmUpperHalf, ndiNone },
        // Rows: beside rows, into open categories, after closed ones.
        { "Freitext", "Punkt 1", dmUpperHalf, ndiInsertBefore },
        { "Freitext", "Rohbau", dmLowerHalf, ndiAddChild },
        { "Freitext", "Dach", dmLowerHalf, ndiInsertAfter },
        { "Punkt 1", "Punkt 1", dmLowerHalf, ndiNone },
        // Nothing inside the dragged subtree.
        { "Rohbau", "Punkt 1", dmLowerHalf, ndiNone },
        // Pictures only among their siblings.
        { "p", "q", dmLowerHalf, ndiInsertAfter },
        { "p", "r", dmUpperHalf, ndiNone },
        { "p", "Punkt 2", dmUpperHalf, ndiNone },
    };
    for (const Case &c : cases) {
        TCheckListNode *dragged = entry(*page, QString::fromLatin1(c.Dragged));
        TCheckListNode *target = entry(*page, QString::fromLatin1(c.Target));
        ASSERT_TRUE(dragged && target) << c.Dragged << " " << c.Target;
        // The page remembers the dragged node between TreeBeginDragNode and TreeEndDrag. Each case
        // therefore has to close its drag before the next one starts, or its target would be
        // judged against the wrong node.
        ASSERT_TRUE(page->TreeBeginDragNode(dragged));
        // The calls keep the order of a real drag: TreeDragOver first decides whether the target
        // is acceptable at all, and only then is TreeGetDropMode asked where the node would go. An
        // entry over itself counts as no drop.
        const TcxNodeDragInfoState mode = dragged == target || !page->TreeDragOver(target)
            ? ndiNone
            : page->TreeGetDropMode(target, c.Half);
        EXPECT_EQ(mode, c.Mode) << c.Dragged << " onto " << c.Target << " half " << c.Half;
        page->TreeEndDrag();
    }
    // Head and foot entries and the extras node are never dragged; nothing goes onto the
    // introductory text.
    EXPECT_FALSE(page->TreeBeginDragNode(page->FileHead()));
    EXPECT_FALSE(page->TreeBeginDragNode(page->FileFoot()));
    ASSERT_TRUE(page->TreeBeginDragNode(entry(*page, "Freitext")));
    EXPECT_FALSE(page->TreeDragOver(page->FileHead()));
    page->TreeEndDrag();

    // A real drop moves, renumbers and is saved.
    ASSERT_EQ(page->Tree()->DragTo(picture, entry(*page, "q"), dmLowerHalf), ndiInsertAfter);
    EXPECT_EQ(numbers(*page).mid(0, 3), QStringList({ "Punkt 1=1", "q=1.1", "p=1.2" }));
    EXPECT_TRUE(page->HasChanges());
    page->Save();
    auto reopened = openFill(FCopied);
    EXPECT_EQ(numbers(*reopened).mid(0, 3), QStringList({ "Punkt 1=1", "q=1.1", "p=1.2" }));
}

// Drives each kind of tick field with mouse clicks on one row, saves, and reads the same fields
// from a new page. The check for a single stored row at the end shows that the untouched rows stay
// without ticks in the database.
TEST_F(PageTest, ClicksTickOptionsAndCheckBoxesAndSurviveReopening)
{
    const int fillID = int(FCopied->ID());
    {
        auto page = openFill(FCopied);
        show(*page);
        TCheckListNode *row = entry(*page, "Punkt 1");
        TListColumn *radio = columnOf(row, FColumns.Radio);
        TListColumn *check = columnOf(row, FColumns.Check);
        TListColumn *no = columnOf(row, FColumns.No);
        TListColumn *yes = columnOf(row, FColumns.Yes);
        // A missing column would be nullptr and is used for its position just below, so the test
        // has to stop here instead of crashing.
        ASSERT_TRUE(radio && check && no && yes);
        TOptionList *radios = row->GetList(FColumns.Radio, lctRadioList);
        TOptionList *checks = row->GetList(FColumns.Check, lctCheckList);
        // Gives the middle of an option's line, measured from the top of the row's cell, as click
        // expects it. An option at offset 20 with a height of 16 is hit at 28.
        const auto optionY = [](TOptionList *List, int Index) {
            TOptionItem *option = List->Items(Index);
            return option->Offset() + option->Height() / 2;
        };
        // LeftForPixel counts from the left edge of the data cell, so left edge plus half the
        // width is the column's centre in click's coordinates. A column that starts at 200 and is
        // 60 wide is clicked at 230.
        const int radioX = radio->LeftForPixel() + radio->SizeForPixel() / 2;
        const int checkX = check->LeftForPixel() + check->SizeForPixel() / 2;
        // An option's tick is stored in the row's Bools under the option's own ID, not under the
        // column's ID. Plain check boxes are different: they are looked up by the column's value
        // ID, as the Yes and No checks below do.
        const auto ticked = [row](TOptionList *List, int Index) {
            return row->Bools().GetValue(List->Items(Index)->GuID());
        };

        click(*page, row, radioX, optionY(radios, 0));
        EXPECT_TRUE(ticked(radios, 0));
        // Ticking the second radio option must clear the first, so both are checked: a list that
        // only added the new tick would pass the second check alone.
        click(*page, row, radioX, optionY(radios, 1));
        EXPECT_FALSE(ticked(radios, 0));
        EXPECT_TRUE(ticked(radios, 1));
        // Clicking the ticked radio option clears the list; again ticks it.
        click(*page, row, radioX, optionY(radios, 1));
        EXPECT_FALSE(ticked(radios, 0) || ticked(radios, 1));
        click(*page, row, radioX, optionY(radios, 1));
        EXPECT_TRUE(ticked(radios, 1));
        // Check lists flip each option on its own.
        click(*page, row, checkX, optionY(checks, 0));
        // The second option must not clear the first. That is the difference from the radio list,
        // which got the same pair of clicks.
        click(*page, row, checkX, optionY(checks, 1));
        EXPECT_TRUE(ticked(checks, 0) && ticked(checks, 1));
        // Check boxes of one group act as radio buttons.
        const int y = row->LineHeight() / 2;
        // No is ticked first and Yes second, so the false value of No below proves that the second
        // click cleared it and not that it was never set.
        click(*page, row, no->LeftForPixel() + no->SizeForPixel() / 2, y);
        click(*page, row, yes->LeftForPixel() + yes->SizeForPixel() / 2, y);
        EXPECT_TRUE(row->Bools().GetValue(FColumns.Yes));
        EXPECT_FALSE(row->Bools().GetValue(FColumns.No));
        EXPECT_TRUE(page->HasChanges());
        // The screenshot is only kept for looking at; nothing compares it. It is taken before
        // saving, with all ticks still unsaved.
        page->grab().save(
            testsupport::artifactsDir(QStringLiteral("ui")) + "/fill-page-ticked.png");
        page->Save();
        EXPECT_FALSE(page->HasChanges());
    }
    auto page = openFill(FCopied);
    // The row and option pointers from the first block went with their page, so everything is
    // looked up again in the new one. Only the IDs in FColumns hold across pages.
    TCheckListNode *row = entry(*page, "Punkt 1");
    TOptionList *radios = row->GetList(FColumns.Radio, lctRadioList);
    EXPECT_FALSE(row->Bools().GetValue(radios->Items(0)->GuID()));
    EXPECT_TRUE(row->Bools().GetValue(radios->Items(1)->GuID()));
    EXPECT_TRUE(row->Bools().GetValue(FColumns.Yes));
    EXPECT_FALSE(row->Bools().GetValue(FColumns.No));
    // Just Punkt 1 was ticked, so exactly one row of the fill may carry a [Bool] value. A save
    // that wrote empty tick data for the other rows would raise the count.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Checklists] WHERE [FillID] = :p1 AND [Bool] IS NOT NULL",
                  { fillID }),
        1);
}

// Fills a list with one of each special entry, saves it, and checks in a new page both the nodes
// and the painted pixels. The first half only prepares data; what counts is read from the reopened
// page.
TEST_F(PageTest, FillPageShowsPicturesNotesHiddenAndHighlightedEntries)
{
    {
        auto page = openFill(FCopied);
        addPicture(*page, entry(*page, "Punkt 2"), "Riss im Sturz", 60, 45);
        addPicture(*page, entry(*page, "Freitext"), "Detail", 45, 60);
        entry(*page, "Punkt 3")->SetIsHidden(true);
        // Stored colours keep red in the lowest byte. 0x80FFFF therefore means red 0xFF, green
        // 0xFF and blue 0x80, a light yellow, and the pixel check further down looks for
        // QColor(0xFF, 0xFF, 0x80). Read as the usual RGB it would be a light cyan.
        entry(*page, "Punkt 1")->SetHighlightBack(0x80FFFF);
        entry(*page, "Punkt 1")
            ->Edits()
            .SetValue(FColumns.Action, QStringLiteral("Nachbessern bis KW 24"));
        auto *note = static_cast<TCheckListItemNode *>(
            page->Tree()->Nodes().Root()->AddChild(std::make_unique<TCheckListItemNode>()));
        note->Init(&page->ListInfos(), citNote, 0, page->LayoutList()->ExtrasLayout());
        note->SetText(QStringLiteral("Notiz"));
        // A note has one answer text and no column it belongs to, so the value is filed under the
        // null QUuid. Reading it back needs the same null key.
        note->Edits().SetValue(QUuid(), QStringLiteral("Zugang zum Dach nur mit Sicherung"));
        page->Save();
    }
    auto page = openFill(FCopied);
    page->SetShowHidden(true);
    show(*page);
    // The focus goes to Punkt 2, which keeps any focus painting away from Punkt 1, whose pixels
    // are counted below.
    page->Tree()->SetFocusedNode(entry(*page, "Punkt 2"));
    QCoreApplication::processEvents();
    page->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + "/fill-page.png");
    EXPECT_EQ(numbers(*page),
        QStringList({ "Punkt 1=1", "Punkt 2=2", "Riss im Sturz=2.1", "Punkt 3=3", "Freitext=-",
            "Detail=#1", "Notiz=*1" }));
    // What came back: pictures under their rows, the note under the remarks node, the hidden
    // row shown as asked, the answer and the highlight of the first row.
    EXPECT_EQ(entry(*page, "Riss im Sturz")->Parent(), entry(*page, "Punkt 2"));
    EXPECT_EQ(entry(*page, "Detail")->Parent(), entry(*page, "Freitext"));
    ASSERT_NE(page->ExtrasNode(), nullptr);
    EXPECT_EQ(entry(*page, "Notiz")->Parent(), page->ExtrasNode());
    EXPECT_TRUE(entry(*page, "Punkt 3")->IsHiddenItem());
    // Being hidden and being visible are separate things: Punkt 3 keeps its hidden mark and still
    // counts in HiddenCount while the page shows hidden entries.
    EXPECT_TRUE(entry(*page, "Punkt 3")->Visible());
    EXPECT_EQ(page->HiddenCount(), 1);
    EXPECT_EQ(entry(*page, "Punkt 1")->Edits().GetValue(FColumns.Action).toString(),
        QStringLiteral("Nachbessern bis KW 24"));
    // The viewport is grabbed, not the page, because visualRect gives viewport coordinates. That
    // way the rectangle can be used directly as pixel positions in the image.
    const QImage shot = page->Tree()->viewport()->grab().toImage();
    const QRect row
        = page->Tree()->visualRect(page->Tree()->ListModel()->IndexOf(entry(*page, "Punkt 1"), 1));
    // Counts matching pixels along the middle line of the data cell. Text and column lines cover
    // part of it, so more than a quarter is asked for and not all: a cell 800 wide needs over 200
    // pixels.
    int highlighted = 0;
    for (int x = row.left(); x <= row.right(); ++x)
        if (shot.pixelColor(x, row.center().y()) == QColor(0xFF, 0xFF, 0x80))
            ++highlighted;
    EXPECT_GT(highlighted, row.width() / 4) << "the highlight colour fills the row";
    // Hidden again, the row leaves the view and the numbering.
    page->SetShowHidden(false);
    // entry() still finds Punkt 3, because hiding only takes the node out of the view and not out
    // of the tree. Its number falls back to "-" without a save.
    EXPECT_FALSE(entry(*page, "Punkt 3")->Visible());
    EXPECT_EQ(entry(*page, "Punkt 3")->Number(), QStringLiteral("-"));
}

// Checks the two kinds of page where a tick field is shown but must not react. HasChanges is
// checked as well as the tick, since a click that changed nothing visible could still mark the
// page for saving.
TEST_F(PageTest, ClicksChangeNothingInDesignsAndLockedFills)
{
    auto design = openDesign();
    show(*design);
    TCheckListNode *row = entry(*design, "Punkt 1");
    TListColumn *yes = columnOf(row, FColumns.Yes);
    click(*design, row, yes->LeftForPixel() + 3, row->LineHeight() / 2);
    EXPECT_FALSE(row->Bools().GetValue(FColumns.Yes));
    EXPECT_FALSE(design->HasChanges());
    design->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + "/design-page.png");

    auto locked = openFill(FCopied);
    // The fill is loaded as a copy and locked afterwards, so the click handler has to look at the
    // copy state at the time of the click.
    locked->ListInfos().CopyState = csLock;
    show(*locked);
    row = entry(*locked, "Punkt 1");
    yes = columnOf(row, FColumns.Yes);
    // Calls the page's click handler directly with a position inside the cell, the same measure
    // the click helper takes. The refusal must therefore lie in the page and not in the view that
    // forwards the mouse.
    locked->TreeClick(row, yes->LeftForPixel() + 3, row->LineHeight() / 2);
    EXPECT_FALSE(row->Bools().GetValue(FColumns.Yes));
    EXPECT_FALSE(locked->HasChanges());
}

// Deletes a row and a category in the design and follows the effect into the linked fill. The
// order counts: the fill must own a row that refers to Punkt 1 before the design deletes it, and
// the IDs must be read while the texts are still there to search by.
TEST_F(PageTest, DeletedEntriesLeaveTombstonesAndTheirLinkedRows)
{
    const QVariant designID = QVariant(qlonglong(FDesign->ID()));
    // The linked fill answers row 1, so that it has a row of its own that refers to it.
    {
        auto page = openFill(FLinked);
        show(*page);
        TCheckListNode *row = entry(*page, "Punkt 1");
        TListColumn *yes = columnOf(row, FColumns.Yes);
        click(*page, row, yes->LeftForPixel() + 3, row->LineHeight() / 2);
        page->Save();
    }
    // count() returns the first field of the result as a number, so it serves here to fetch an ID.
    // Rows of the design have no FillID or 0; without that condition a fill's row with the same
    // text could be found instead.
    const int64_t rowID
        = count("SELECT [ID] FROM [Checklists] WHERE [ListID] = :p1 AND [Text] = 'Punkt 1' AND "
                "IFNULL([FillID], 0) = 0",
            { designID });
    // The linked fill's row refers to its design row through [ItemID]. One such row must exist
    // now, or the later check for two tombstones would have nothing to find.
    ASSERT_EQ(count("SELECT COUNT(*) FROM [Checklists] WHERE [ItemID] = :p1 AND [CopyState] = 1",
                  { QVariant(qlonglong(rowID)) }),
        1);
    const int64_t valuesBefore = count(
        "SELECT COUNT(*) FROM [Values] WHERE [ItemID] = :p1", { QVariant(qlonglong(rowID)) });
    // The later check asks that no live value is left. With no values to begin with it would pass
    // without proving anything.
    ASSERT_GT(valuesBefore, 0);
    {
        auto page = openDesign();
        // SetState only marks the nodes. They stay in the tree until Save has written the
        // deletion, which is why entry() finds nothing only after the save.
        entry(*page, "Punkt 1")->SetState(Deleted);
        entry(*page, "Dach")->SetState(Deleted);
        page->Renumber(true, true);
        EXPECT_TRUE(page->HasChanges());
        page->Save();
        EXPECT_EQ(entry(*page, "Punkt 1"), nullptr);
    }
    // The design row and the linked fill's row are tombstones.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Checklists] WHERE ([ID] = :p1 OR [ItemID] = :p1) AND "
                    "[State] = 1 AND [Text] IS NULL AND [Sort] IS NULL AND [ParentID] IS NULL",
                  { QVariant(qlonglong(rowID)) }),
        2);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM [Values] WHERE [ItemID] = :p1 AND IFNULL([State], 0) <> 1",
            { QVariant(qlonglong(rowID)) }),
        0);
    // The deleted category's row is gone after reopening, in the design and in both fills.
    auto design = openDesign();
    // Punkt 3 was not marked itself; it goes because it lies inside Dach. With Punkt 1 gone too,
    // Punkt 2 moves up to number 1.
    EXPECT_EQ(entry(*design, "Dach"), nullptr);
    EXPECT_EQ(entry(*design, "Punkt 3"), nullptr);
    EXPECT_EQ(numbers(*design), QStringList({ "Punkt 2=1", "Freitext=-" }));
    auto linked = openFill(FLinked);
    EXPECT_EQ(entry(*linked, "Punkt 3"), nullptr);
    EXPECT_EQ(entry(*linked, "Punkt 1"), nullptr);
}

// Plants a [Meta] text with members the page does not know, changes settings through a page, and
// compares the JSON after saving. Foreign members must survive, settings equal to their default
// must disappear, and the date must reach the name as well.
TEST_F(PageTest, FillMetaKeepsForeignMembersAndRenamesByDate)
{
    // The record is changed before the page opens, because the page reads its settings while
    // loading.
    database().ExecSQL(QStringLiteral("UPDATE [Strukture] SET [Meta] = :p1 WHERE [ID] = :p2"),
        { QStringLiteral("{\"Autor\":\"M\\u00FCller\",\"Area\":\"Nord\",\"NumStrategie\":0,"
                         "\"Date\":\"2024-05-02 08:00:00.000Z\",\"Color0\":255}"),
            QVariant(qlonglong(FLinked->ID())) });
    auto page = openFill(FLinked);
    // Color0 arrives as the first header colour. Putting the default back below must remove the
    // member from the JSON, not write the default value into it.
    EXPECT_EQ(page->ListInfos().Header0BackColor, 255);
    page->ListInfos().Header0BackColor = DefaultHeader0Color;
    page->SetFillDate(platform::rtl::EncodeDateTime(2024, 6, 11, 9, 30, 0, 0));
    // The colour above is assigned as a plain field, which tells the page nothing. The flag has to
    // be set by hand so that Save writes the settings.
    page->SetMetaChanges(true);
    page->Save();
    EXPECT_FALSE(page->HasChanges());
    EXPECT_EQ(value("SELECT [Text] FROM [Strukture] WHERE [ID] = :p1",
                  { QVariant(qlonglong(FLinked->ID())) }),
        QStringLiteral("2024-06-11 Begehung"));
    // The new name has to reach three places: the database record, the structure node in memory
    // and the page's caption. A caption built from an old copy of the name would differ here.
    EXPECT_EQ(FLinked->Text(), QStringLiteral("2024-06-11 Begehung"));
    EXPECT_EQ(page->Caption(), QStringLiteral("2024-06-11 Begehung (Neubau)"));
    const MetaJson meta = MetaJson::parse(value(
        "SELECT [Meta] FROM [Strukture] WHERE [ID] = :p1", { QVariant(qlonglong(FLinked->ID())) }));
    EXPECT_EQ(meta.value("Autor").toString(), QStringLiteral("M\u00FCller"));
    EXPECT_EQ(meta.value("Area").toString(), QStringLiteral("Nord"));
    EXPECT_TRUE(meta.contains("NumStrategie"));
    EXPECT_FALSE(meta.contains("Color0"));
    EXPECT_FALSE(meta.contains("Color1"));
    EXPECT_FALSE(meta.contains("Color2"));
    // 09:30 summer time in Berlin.
    EXPECT_EQ(meta.value("Date").toString(), QStringLiteral("2024-06-11 07:30:00.000Z"));
    // value() gives an SQL NULL as the text "NULL". The check for a different text therefore means
    // that the change stamp has been set.
    EXPECT_NE(value("SELECT [ChangedMeta] FROM [Strukture] WHERE [ID] = :p1",
                  { QVariant(qlonglong(FLinked->ID())) }),
        QStringLiteral("NULL"));

    // A name without the date keeps its name; a design writes no date.
    auto copied = openFill(FCopied);
    // Kopie has no date in its name to replace, so the new date must leave the name as it is.
    copied->SetFillDate(platform::rtl::EncodeDateTime(2024, 7, 1, 9, 0, 0, 0));
    copied->SetMetaChanges(true);
    copied->Save();
    EXPECT_EQ(FCopied->Text(), QStringLiteral("Kopie"));
    auto design = openDesign();
    design->ListInfos().Header1BackColor = 0x00FF00;
    design->SetMetaChanges(true);
    design->Save();
    const MetaJson designMeta = MetaJson::parse(value(
        "SELECT [Meta] FROM [Strukture] WHERE [ID] = :p1", { QVariant(qlonglong(FDesign->ID())) }));
    EXPECT_FALSE(designMeta.contains("Date"));
    // Only the second header colour differs from its default, so only Color1 is written. Color0 is
    // missing because it still has its default, and Date because designs have none.
    EXPECT_EQ(designMeta.value("Color1").toInt64(), 0x00FF00);
    EXPECT_FALSE(designMeta.contains("Color0"));
}

// Lets the last part of a save fail and checks that nothing of the earlier parts remains, neither
// in the tables nor in the page's state. The same page must then be able to save the same changes
// once the cause is gone.
TEST_F(PageTest, AFailedStructureUpdateTakesTheEntriesBackAndCanBeSavedAgain)
{
    const QVariant fill = QVariant(qlonglong(FCopied->ID()));
    auto page = openFill(FCopied);
    addPicture(*page, entry(*page, "Punkt 1"), "neu", 40, 30);
    entry(*page, "Punkt 2")->SetState(Deleted);
    page->Renumber(true, true);
    page->SetMetaChanges(true);
    // The trigger aborts any UPDATE on [Strukture], while writes to [Images] and [Checklists]
    // still succeed. The save therefore breaks after entries could already have been written,
    // which is the case that needs taking back.
    database().ExecSQL(QStringLiteral("CREATE TRIGGER [StopStrukture] BEFORE UPDATE ON [Strukture] "
                                      "BEGIN SELECT RAISE(ABORT, 'kaputt'); END"));
    EXPECT_ANY_THROW(page->Save());
    // The page must still know that it is unsaved, and Punkt 2 must still be in the tree. Had the
    // failed save dropped the node or the flag, the second save would have nothing left to delete.
    EXPECT_TRUE(page->HasChanges());
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Images] WHERE [FillID] = :p1", { fill }), 0);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM [Checklists] WHERE [FillID] = :p1 AND [State] = 1", { fill }),
        0);
    ASSERT_NE(entry(*page, "Punkt 2"), nullptr);

    database().ExecSQL(QStringLiteral("DROP TRIGGER [StopStrukture]"));
    page->Save();
    EXPECT_FALSE(page->HasChanges());
    // One picture and one tombstone, as if the first attempt had not happened. A picture left from
    // it would make two here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Images] WHERE [FillID] = :p1", { fill }), 1);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM [Checklists] WHERE [FillID] = :p1 AND [State] = 1", { fill }),
        1);
    EXPECT_EQ(entry(*page, "Punkt 2"), nullptr);
    auto reopened = openFill(FCopied);
    // Punkt 2 is deleted, so Punkt 3 moves up to 2. The new picture takes 1.1 from its row.
    EXPECT_EQ(numbers(*reopened).mid(0, 3), QStringList({ "Punkt 1=1", "neu=1.1", "Punkt 3=2" }));
}

// Saves one good picture and then overwrites its [Icon] with data no image reader can use. The
// page must still open, keep the entry as a picture node and paint it.
TEST_F(PageTest, ADamagedThumbnailOpensAsARowWithoutPicture)
{
    {
        auto page = openFill(FCopied);
        addPicture(*page, entry(*page, "Punkt 1"), "bild", 40, 30);
        page->Save();
    }
    struct Case
    {
        const char *Name;
        QByteArray Icon;
    };
    QByteArray emptyPng;
    {
        QBuffer buffer(&emptyPng);
        buffer.open(QIODevice::WriteOnly);
        QImage(0, 0, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    // The second case passes its length, because its data contains zero bytes. Without the 24 the
    // constructor would stop at the first of them and keep only 8 bytes.
    const Case cases[] = {
        { "no PNG", QByteArray("GIF89a-broken") },
        { "cut PNG", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\0\0\0\0\0", 24) },
        { "empty", QByteArray() },
    };
    for (const Case &c : cases) {
        database().ExecSQL(QStringLiteral("UPDATE [Images] SET [Icon] = :p1 WHERE [FillID] = :p2"),
            { c.Icon, QVariant(qlonglong(FCopied->ID())) });
        auto page = openFill(FCopied);
        show(*page);
        auto *picture = dynamic_cast<TCheckListBildNode *>(entry(*page, "bild"));
        ASSERT_NE(picture, nullptr) << c.Name;
        EXPECT_FALSE(picture->HasIcon()) << c.Name;
        // The 21 passed in is the ordinary row height. Without a usable thumbnail it comes back
        // unchanged, so the row neither collapses to 0 nor grows.
        EXPECT_EQ(page->NodeHeight(picture, 21), 21) << c.Name;
        // The image is thrown away. Grabbing makes the page paint itself, so a paint step that
        // cannot cope with a missing thumbnail would show up here.
        page->grab();
    }
}

// The height is the larger of the ordinary row height and the thumbnail's height after it has been
// fitted to the picture column. With 21 as the ordinary height, a 40 by 30 picture gives 30, and a
// 40 by 8 one stays at 21.
TEST_F(PageTest, PictureRowsTakeTheirThumbnailsHeight)
{
    auto page = openFill(FCopied);
    show(*page);
    TCheckListBildNode *small = addPicture(*page, entry(*page, "Punkt 1"), "klein", 40, 30);
    EXPECT_EQ(page->NodeHeight(small, 21), 30);
    TCheckListBildNode *flat = addPicture(*page, entry(*page, "Punkt 1"), "flach", 40, 8);
    EXPECT_EQ(page->NodeHeight(flat, 21), 21);
    const int column = page->LayoutList()->ImagesLayout()->GetColumn(1)->SizeForPixel();
    ASSERT_GT(column, 0);
    // Twice as wide as its column, the picture is scaled down by half, and its 100 pixels of
    // height become 50. With a column of 120 that is 240 by 100 shrunk to 120 by 50.
    TCheckListBildNode *wide = addPicture(*page, entry(*page, "Punkt 1"), "breit", column * 2, 100);
    EXPECT_EQ(page->NodeHeight(wide, 21), 50);
}

TEST_F(PageTest, ANewDesignWritesItsFirstTableHeadAndShowsNoChanges)
{
    // FDesign is pointed at a new, empty list, and openDesign then opens that one instead of the
    // sample. It goes on to receive rows of its own during opening.
    FDesign = FListRoot->CreateItem(stkList, csItem, QStringLiteral("Neu"), QString(), 0);
    auto page = openDesign(true);
    EXPECT_FALSE(page->HasChanges());
    // Without layouts the list gets the sample layout, written at once.
    ASSERT_EQ(page->LayoutList()->Count(), 1);
    EXPECT_EQ(page->LayoutList()->GetItem(0)->DisplayName(), QStringLiteral("Muster-Layout"));
    // Save is not called anywhere in this test, so both rows must have been written while the page
    // opened. That is also why the page reports no changes.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Checklists] WHERE [ListID] = :p1 AND [Type] = 102",
                  { QVariant(qlonglong(FDesign->ID())) }),
        1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Checklists] WHERE [ListID] = :p1 AND [Type] = 1",
                  { QVariant(qlonglong(FDesign->ID())) }),
        1);
    auto reopened = openDesign();
    ASSERT_NE(reopened->Tree()->Nodes().GetFirstNode(), nullptr);
    EXPECT_EQ(GetCheckItemType(reopened->Tree()->Nodes().GetFirstNode()), citTableHeader);
}

namespace {

// A design page that records the entry commands the gestures call.
class RecordingPage : public TCheckListEditPage
{
public:
    using TCheckListEditPage::TCheckListEditPage;
    // Writes down the call instead of opening an editor, which would wait for a user. The kind and
    // the title of the column are kept, with "-" for a call without a column.
    void Edit(int Kind, TListColumn *Column) override
    {
        Calls << QStringLiteral("Edit %1 %2").arg(Kind).arg(Column ? Column->Title() : "-");
    }
    void Delete(int Kind) override { Calls << QStringLiteral("Delete %1").arg(Kind); }
    QStringList Calls;
};

} // namespace

TEST_F(PageTest, EnterDotAndDoubleClickCallEditAndDelete)
{
    // The page is made directly, since openDesign builds the plain page type and its commands
    // would really run.
    RecordingPage page(96, nullptr, FDesign, false, FDesign->ID(), 0);
    page.resize(1000, 700);
    show(page);
    TCheckListNode *row = entry(page, "Punkt 2");
    page.Tree()->SetFocusedNode(row);
    page.Tree()->setFocus();
    // Return and the dot go to the focused row. Delete only records here, so Punkt 2 is still in
    // the tree for the double click that follows.
    QTest::keyClick(page.Tree(), Qt::Key_Return);
    QTest::keyClick(page.Tree(), Qt::Key_Period);
    TListColumn *source = columnOf(row, FColumns.Basis);
    QTest::mouseDClick(page.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
        dataPoint(page, row, source->LeftForPixel() + 4, 5));
    TCheckListNode *category = entry(page, "Rohbau");
    QTest::mouseDClick(
        page.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, dataPoint(page, category, 40, 10));
    // The four entries follow the gestures in order. The keys name no column, the double click
    // inside a column passes that column, titled Quelle, and the double click on the category
    // passes none. Rows come with kind 3 and the category with kind 2.
    EXPECT_EQ(page.Calls, QStringList({ "Edit 3 -", "Delete 3", "Edit 3 Quelle", "Edit 2 -" }));
}

// Checks the fixed sizes of the page at 96 dpi first, then follows a hidden entry through saving,
// reopening and showing it again.
TEST_F(PageTest, MeasuresAt96DpiAndHidesEntriesUntilShown)
{
    auto page = openDesign();
    show(*page);
    EXPECT_EQ(page->Scale().IntentSize, 18);
    EXPECT_EQ(page->Scale().BorderSize, 1);
    EXPECT_EQ(page->Scale().CheckSize, 12);
    EXPECT_EQ(page->Tree()->header()->sectionSize(0), 80);
    TCheckListNode *row = entry(*page, "Punkt 2");
    row->SetIsHidden(true);
    page->Save();
    auto reopened = openDesign();
    show(*reopened);
    row = entry(*reopened, "Punkt 2");
    EXPECT_TRUE(reopened->HasHidden());
    EXPECT_FALSE(row->Visible());
    // isRowHidden wants the position within the parent and the parent's index. The node's own
    // Visible flag and the view's hidden row are kept in two places and have to agree, so both are
    // checked.
    EXPECT_TRUE(reopened->Tree()->isRowHidden(
        row->Index(), reopened->Tree()->ListModel()->IndexOf(row->Parent())));
    EXPECT_EQ(
        numbers(*reopened), QStringList({ "Punkt 1=1", "Punkt 2=-", "Punkt 3=2", "Freitext=-" }));
    reopened->SetShowHidden(true);
    // The same node is asked again: SetShowHidden changes the open page in place, and pointers to
    // its nodes stay valid.
    EXPECT_FALSE(reopened->Tree()->isRowHidden(
        row->Index(), reopened->Tree()->ListModel()->IndexOf(row->Parent())));
    EXPECT_EQ(row->Number(), QStringLiteral("2"));
}

// Removes a layout that an entry still uses and adds another one. Both go through the layout list,
// not through the page, so the page has to hear of them to set its change flag.
TEST_F(PageTest, LayoutEditsSetTheChangeFlagAndRemovedLayoutsFallBackToTheDefault)
{
    auto page = openDesign();
    int selectionChanges = 0;
    QObject::connect(
        page.get(), &TCheckListBasePage::SelectionChanged, [&] { ++selectionChanges; });
    TListLayoutList *layouts = page->LayoutList();
    TListLayout *unnumbered = entry(*page, "Freitext")->OwnLayout();
    // Freitext must start on a layout other than the default. Otherwise falling back to the
    // default would change nothing and the next check would prove nothing.
    ASSERT_NE(unnumbered, layouts->DefaultLayout());
    layouts->Remove(unnumbered);
    EXPECT_EQ(entry(*page, "Freitext")->OwnLayout(), layouts->DefaultLayout());
    EXPECT_TRUE(page->HasChanges());
    // Exactly one signal is expected for the removal; sending one for each entry moved to the
    // default could give more.
    EXPECT_EQ(selectionChanges, 1);
    page->Save();
    EXPECT_FALSE(page->HasChanges());

    // Insert takes ownership of the layout and returns its position. The layout is made without a
    // unique ID of its own choosing, and after Insert it must have one.
    const int index = layouts->Insert(std::make_unique<TListLayout>(
        &page->ListInfos(), QStringLiteral("d"), QStringLiteral("Neu")));
    EXPECT_TRUE(page->HasChanges());
    EXPECT_FALSE(layouts->GetItem(index)->UniqueID().isEmpty());
    page->Save();
    auto reopened = openDesign();
    // The sample has two layouts: one was removed and one added, so two are stored again. Freitext
    // stays on the default; the new layout does not draw it back.
    EXPECT_EQ(reopened->LayoutList()->Count(), 2);
    EXPECT_EQ(entry(*reopened, "Freitext")->OwnLayout(), reopened->LayoutList()->DefaultLayout());
}

// Replaces the layout dialog with a function that plays the wizard: it checks how it was called,
// inserts a layout and reports success. The list must then use that layout instead of the built-in
// sample.
TEST_F(PageTest, AListWithoutLayoutsAsksTheWizardFirst)
{
    FDesign = FListRoot->CreateItem(stkList, csItem, QStringLiteral("Leer"), QString(), 0);
    int calls = 0;
    SetLayoutDialog(
        [&](TListInfos &Infos, int SelectIndex, TTableEditMode Mode, bool Edit, bool &HasChanges) {
            ++calls;
            // With no layout in the list there is nothing to select, hence -1.
            EXPECT_EQ(SelectIndex, -1);
            EXPECT_EQ(Mode, teWizzard);
            EXPECT_FALSE(Edit);
            auto layout = std::make_unique<TListLayout>(
                &Infos, QStringLiteral("d"), QStringLiteral("Vom Assistenten"));
            layout->Init();
            // The list takes the layout over, so the dialog hands its result back through Infos
            // and not through a return value. The returned true stands for a confirmed dialog.
            Infos.LayoutList()->Insert(std::move(layout));
            HasChanges = true;
            return true;
        });
    auto page = openDesign(true);
    // The dialog function is shared by the program and refers to local variables of this test. It
    // has to be taken out before they go, or a later page would call into them.
    SetLayoutDialog(nullptr);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(page->LayoutList()->Count(), 1);
    EXPECT_EQ(page->LayoutList()->GetItem(0)->DisplayName(), QStringLiteral("Vom Assistenten"));
    auto *head = dynamic_cast<TCheckListNode *>(page->Tree()->Nodes().GetFirstNode());
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->OwnLayout(), page->LayoutList()->GetItem(0));
    // The wizard reported changes, yet the page is unchanged, because a new list writes its first
    // layout and table head while it opens.
    EXPECT_FALSE(page->HasChanges());
}

// Saves a new note and a new picture below it in one go, then checks that the pair is found again
// under the extras node. A linked fill has few rows of its own, so the note is read together with
// rows that come from the design.
TEST_F(PageTest, ALinkedFillsNoteWithAPictureSurvivesReopening)
{
    {
        auto page = openFill(FLinked);
        auto *note = static_cast<TCheckListItemNode *>(
            page->Tree()->Nodes().Root()->AddChild(std::make_unique<TCheckListItemNode>()));
        note->Init(&page->ListInfos(), citNote, 0, page->LayoutList()->ExtrasLayout());
        note->SetText(QStringLiteral("Notiz"));
        note->Edits().SetValue(QUuid(), QStringLiteral("Dachrinne lose"));
        addPicture(*page, note, "Rinne", 40, 30);
        page->Save();
        // Both entries are new, so the note has no ID until this save. The note must be written
        // before its picture, which needs that ID as [ParentID]; the ID is therefore read from the
        // node after the save.
        EXPECT_EQ(value("SELECT [ParentID] FROM [Images] WHERE [FillID] = :p1",
                      { QVariant(qlonglong(FLinked->ID())) }),
            QString::number(note->ThisItemID()));
    }
    auto page = openFill(FLinked);
    ASSERT_NE(page->ExtrasNode(), nullptr);
    ASSERT_EQ(page->ExtrasNode()->Count(), 1);
    auto *note = dynamic_cast<TCheckListNode *>(page->ExtrasNode()->GetFirstChild());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->ItemType(), citNote);
    EXPECT_EQ(note->Edits().GetValue(QUuid()).toString(), QStringLiteral("Dachrinne lose"));
    ASSERT_EQ(note->Count(), 1);
    EXPECT_EQ(GetCheckItemType(note->GetFirstChild()), citImage);
    // The sample's four rows come first, so index 4 is the note. Its picture extends the note's
    // number, which makes *1.1.
    EXPECT_EQ(numbers(*page).mid(4), QStringList({ "Notiz=*1", "Rinne=*1.1" }));
    EXPECT_FALSE(page->HasEntryChanges(nullptr));
    // The design sees nothing of it.
    auto design = openDesign();
    EXPECT_EQ(entry(*design, "Notiz"), nullptr);
}

// Deletes a picture and a category in a copied fill and checks the single fields left behind. The
// fill owns its rows here, so no design is involved.
TEST_F(PageTest, ADeletedPictureAndCategoryLeaveTombstonesAndNoForeignValuesAreTouched)
{
    const QVariant fill = QVariant(qlonglong(FCopied->ID()));
    int64_t pictureID = 0;
    {
        auto page = openFill(FCopied);
        addPicture(*page, entry(*page, "Punkt 1"), "weg", 40, 30);
        page->Save();
        pictureID = count("SELECT [ID] FROM [Images] WHERE [FillID] = :p1", { fill });
    }
    ASSERT_GT(pictureID, 0);
    // A Values record of a row whose ID equals the picture's (the tables count apart).
    database().ExecSQL(QStringLiteral("INSERT INTO [Values] ([ItemID], [ListID], [FillID], "
                                      "[ValueID], [Type], [Data]) VALUES (:p1, 999, 999, "
                                      "'0a000001-0000-4000-8000-0000000000ff', 6, 'fremd')"),
        { QVariant(qlonglong(pictureID)) });
    // The IDs are read before deleting, because a tombstone has no text to search by. dachID is
    // the category and roofID is Punkt 3, the row inside it.
    const int64_t dachID
        = count("SELECT [ID] FROM [Checklists] WHERE [FillID] = :p1 AND [Text] = 'Dach'", { fill });
    const int64_t roofID = count(
        "SELECT [ID] FROM [Checklists] WHERE [FillID] = :p1 AND [Text] = 'Punkt 3'", { fill });
    {
        auto page = openFill(FCopied);
        entry(*page, "weg")->SetState(Deleted);
        entry(*page, "Dach")->SetState(Deleted);
        page->Renumber(true, true);
        page->Save();
    }
    const auto image = record(QStringLiteral("Images"), pictureID);
    EXPECT_EQ(image["State"], QStringLiteral("1"));
    // A deleted picture keeps its record but loses its content, the thumbnail included.
    // [ChangedFile] is the exception: it must be set, so the change of the file remains recorded.
    for (const char *column :
        { "Sort", "Name", "Text", "File", "Icon", "HighlightBackColor", "CreatedFile" })
        EXPECT_EQ(image[QString::fromLatin1(column)], QStringLiteral("NULL")) << column;
    EXPECT_NE(image["ChangedFile"], QStringLiteral("NULL"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Values] WHERE [ItemID] = :p1 AND [Data] = 'fremd'",
                  { QVariant(qlonglong(pictureID)) }),
        1);
    // The category and the row inside it are tombstones; the row's values are gone.
    for (const int64_t id : { dachID, roofID }) {
        EXPECT_EQ(
            value("SELECT [State] FROM [Checklists] WHERE [ID] = :p1", { QVariant(qlonglong(id)) }),
            QStringLiteral("1"));
        EXPECT_EQ(count("SELECT COUNT(*) FROM [Values] WHERE [ItemID] = :p1",
                      { QVariant(qlonglong(id)) }),
            0);
    }
    auto page = openFill(FCopied);
    EXPECT_EQ(entry(*page, "Punkt 3"), nullptr);
    EXPECT_EQ(entry(*page, "weg"), nullptr);
}

// Every row's tree line runs across its line cell; below an expanded node with children the
// line cell starts the children's line, which their indent carries on.
TEST_F(PageTest, TreeLinesRunAcrossTheLineCellAndDownToExpandedChildren)
{
    auto page = openDesign();
    show(*page);
    TCheckListItemTree &tree = *page->Tree();
    // The focused row paints an arrow into the line cell, which would cover pixels of the line
    // being counted.
    tree.SetFocusedNode(nullptr);
    const QColor line(0x80, 0x80, 0x80);
    struct Case
    {
        const char *Text;
        bool Expanded;
        bool LineDown;
    };
    // The order matters: Rohbau is expanded first, because Punkt 1 and Dach lie inside it and have
    // no rectangle while it is closed. Dach has a child too, but stays closed and therefore must
    // show no line going down.
    for (const Case &c : { Case { "Rohbau", true, true }, Case { "Punkt 1", false, false },
             Case { "Dach", false, false } }) {
        SCOPED_TRACE(c.Text);
        const QModelIndex index = tree.ListModel()->IndexOf(entry(*page, c.Text));
        tree.setExpanded(index, c.Expanded);
        QCoreApplication::processEvents();
        const QImage image = tree.viewport()->grab().toImage();
        const QRect cell = tree.visualRect(index);
        ASSERT_GT(cell.width(), tree.indentation());
        const int middle = cell.top() + cell.height() / 2;
        // Counts the pixels in the line's grey along a path, starting at At and moving on by Step.
        // At is passed by value, so it can be advanced freely.
        const auto dots = [&](QPoint At, QPoint Step, int Count) {
            int found = 0;
            for (int i = 0; i < Count; ++i, At += Step)
                found += image.pixelColor(At) == line ? 1 : 0;
            return found;
        };
        // The line is dotted, so about every second pixel is grey. For a cell 80 wide at least 39
        // are asked for; the one less leaves room for where the dots begin.
        EXPECT_GE(dots({ cell.left(), middle }, { 1, 0 }, cell.width()), cell.width() / 2 - 1);
        // The children's line runs half an indent to the right of the cell's left edge. The same x
        // is used for the child's row below, which is how a line that jumps sideways would be
        // noticed.
        const int x = cell.left() + tree.indentation() / 2;
        const int below = cell.bottom() - middle;
        // The two checks work as a pair. Where a line is expected, at least about half of the
        // pixels below the middle must be grey; where none is expected, there must not be a single
        // one.
        EXPECT_EQ(dots({ x, middle + 1 }, { 0, 1 }, below) >= below / 2 - 1, c.LineDown);
        EXPECT_EQ(dots({ x, middle + 1 }, { 0, 1 }, below) > 0, c.LineDown);
        if (c.LineDown) {
            // The first child's indent carries the line on at the same place.
            const QRect child = tree.visualRect(tree.ListModel()->index(0, 0, index));
            // Only the upper half of the child's row is searched, and half of that is dots, so a
            // quarter of the height less one is enough. For a row 40 high that is 9 of 20 pixels.
            EXPECT_GE(
                dots({ x, child.top() }, { 0, 1 }, child.height() / 2), child.height() / 4 - 1);
        }
    }
    // The focused row shows the arrow and no focus frame over the row: the row's edges look
    // as they do while no row has the focus.
    tree.expandAll();
    // The comparison picture is taken with the tree holding the keyboard focus but no node
    // focused. The only difference from the second picture is then the focused row itself.
    tree.setFocus();
    QCoreApplication::processEvents();
    const QImage unfocused = tree.viewport()->grab().toImage();
    tree.SetFocusedNode(entry(*page, "Punkt 2"));
    QCoreApplication::processEvents();
    const QImage image = tree.viewport()->grab().toImage();
    const QRect cell = tree.visualRect(tree.ListModel()->IndexOf(entry(*page, "Punkt 2")));
    const int middle = cell.top() + cell.height() / 2;
    // The arrow's tip is expected near the right edge of the line cell, at half height. The
    // corners checked next must keep the tree's colour, which a focus frame would paint over.
    EXPECT_EQ(image.pixelColor(cell.right() - 2, middle), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(cell.left() + 2, cell.top() + 2), StoredColor(DesignTreeColor));
    EXPECT_EQ(image.pixelColor(1, cell.top() + 1), StoredColor(DesignTreeColor));
    for (const QPoint &at :
        { QPoint(cell.left() + 2, cell.top() + 2), QPoint(tree.viewport()->width() - 2, middle),
            QPoint(1, cell.top() + 1), QPoint(tree.viewport()->width() - 2, cell.top()),
            QPoint(tree.viewport()->width() - 2, cell.bottom()) })
        EXPECT_EQ(image.pixelColor(at), unfocused.pixelColor(at)) << at.x() << "," << at.y();
    page->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + "/tree-lines.png");
}

// In the tab control a page takes its tree's colour while shown and the window colour while
// hidden: a design's light blue comes back with its tab.
TEST_F(PageTest, PagesTakeTheTreeColourWhileShownAndTheWindowColourWhileHidden)
{
    // ToStoredColor turns the palette's colour into the number format the page uses, so both can
    // be compared as int. StoredColor goes the other way for the comparison with the palette
    // below.
    const int window = ToStoredColor(QApplication::palette().color(QPalette::Window));
    // If the window colour happened to equal the tree colour, a page that never changed colour
    // would pass.
    ASSERT_NE(window, DesignTreeColor);
    QTabWidget tabs;
    // The tab control takes ownership of the pages added to it, so the smart pointers have to let
    // go; otherwise each page would be deleted twice.
    TCheckListBasePage *design = openDesign().release();
    TCheckListBasePage *fill = openFill(FCopied).release();
    tabs.addTab(design, QStringLiteral("Abnahme"));
    tabs.addTab(fill, QStringLiteral("Kopie"));
    tabs.resize(1000, 700);
    tabs.show();
    QCoreApplication::processEvents();
    struct Step
    {
        int Current;
        int DesignColor;
        int FillColor;
    };
    // The third step repeats the first to show that the design's colour comes back. The fill's own
    // colour is the window colour, so its value is the same in each step. TreeColor stays put
    // throughout and only PageColor follows the tab.
    for (const Step &step : { Step { 0, DesignTreeColor, window }, Step { 1, window, window },
             Step { 0, DesignTreeColor, window } }) {
        SCOPED_TRACE(step.Current);
        tabs.setCurrentIndex(step.Current);
        QCoreApplication::processEvents();
        EXPECT_EQ(design->PageColor(), step.DesignColor);
        EXPECT_EQ(design->palette().color(QPalette::Window), StoredColor(step.DesignColor));
        EXPECT_EQ(fill->PageColor(), step.FillColor);
        EXPECT_EQ(design->TreeColor(), DesignTreeColor);
    }
}

} // namespace pagetest

namespace pagetest {

// Rows are measured at the width the viewport has once the scroll bar is settled: up front when
// the rows cannot fit (the bar is sure to come), and at the full width when the rows were
// folded before the page was shown.
TEST_F(PageTest, RowsAreMeasuredAtTheWidthTheViewportKeeps)
{
    // The first page is tall enough to show every row without a scroll bar. It serves only to
    // measure the rows and the frame from which the sizes of the two cases are worked out.
    auto page = openDesign();
    page->resize(600, 2000);
    show(*page);
    TCheckListItemTree &tree = *page->Tree();
    ASSERT_FALSE(tree.verticalScrollBar()->isVisible());
    EXPECT_EQ(page->Scale().ClientBounds.width(), tree.viewport()->width());
    // Only the root's children are added up, since these are the rows left when everything is
    // folded.
    int topLevel = 0;
    for (int row = 0; row < tree.model()->rowCount(); ++row)
        topLevel += tree.visualRect(tree.model()->index(row, 1)).height();
    // The least height a row can have: one line of text and a small margin. The real rows may be
    // taller.
    const int lowest = QFontMetrics(tree.font()).height() + 4;
    int shown = 0;
    // indexBelow walks through the rows that are visible, children included, so shown counts the
    // unfolded list.
    for (QModelIndex at = tree.model()->index(0, 0); at.isValid(); at = tree.indexBelow(at))
        ++shown;
    // What the page needs besides the viewport, such as the header. Adding it to the wanted
    // viewport height gives the page height that leads to it.
    const int frame = page->height() - tree.viewport()->height();
    // Folded, the top rows fit; unfolded, more rows than fit at the least row height.
    const int height = topLevel + 4;
    // The overflow must be certain from the least height alone, because that is all there is to go
    // by before the rows are measured. With 12 rows of 20, 240 has to exceed the height.
    ASSERT_GT(shown * lowest, height) << "the sample list is too short for the case";

    struct Case
    {
        const char *Name;
        bool Fold;
        bool Bar;
    };
    for (const Case &c :
        { Case { "rows overflow", false, true }, Case { "folded", true, false } }) {
        SCOPED_TRACE(c.Name);
        auto shortPage = openDesign();
        shortPage->resize(600, height + frame);
        // Measured while hidden, before the rows are laid out: the bar is expected.
        shortPage->Tree()->resize(shortPage->size());
        shortPage->TreeResize();
        EXPECT_LT(shortPage->Scale().ClientBounds.width(), shortPage->Tree()->viewport()->width());
        // Folding happens after measuring and before showing. The expected bar then does not come,
        // and the width set aside for it has to be given back.
        if (c.Fold)
            shortPage->Tree()->collapseAll();
        shortPage->show();
        QCoreApplication::processEvents();
        TCheckListItemTree &shortTree = *shortPage->Tree();
        EXPECT_EQ(shortTree.verticalScrollBar()->isVisible(), c.Bar);
        EXPECT_EQ(shortPage->Scale().ClientBounds.width(), shortTree.viewport()->width());
        // The data column's cells end where the viewport ends.
        const QModelIndex first = shortTree.model()->index(0, 1);
        // QRect::right() is the last pixel inside, left plus width minus 1, so a cell that ends
        // with the viewport ends at its width minus 1.
        EXPECT_EQ(shortTree.visualRect(first).right(), shortTree.viewport()->width() - 1);
    }
}

} // namespace pagetest

namespace pagetest {

// A locked fill is a linked fill that cannot be changed: it shows its design's rows with its
// own answers, starts no layout wizard and writes nothing when it opens.
TEST_F(PageTest, ALockedFillShowsItsDesignAndWritesNothingOnOpen)
{
    // The locked fill gets the design's GUID and ID as a linked one would. Here the state belongs
    // to the structure node, so the page already loads as locked, unlike the tests that lock an
    // open page.
    TStruktureItemNode *locked = FProject->CreateItem(
        stkFill, csLock, QStringLiteral("Gesperrt"), FDesign->GuID(), FDesign->ID());
    ASSERT_EQ(locked->CopyType(), csLock);
    // The design's row as a linked fill shows it.
    auto linked = openFill(FLinked);
    const int64_t rowID = entry(*linked, "Punkt 1")->ListItemID();
    // The linked page is closed before the snapshot, so that it can have no part in what the
    // comparison sees.
    linked.reset();
    int wizard = 0;
    // Counts its calls and answers like a cancelled dialog. It also keeps a real dialog from
    // opening should the page ask after all.
    SetLayoutDialog([&](TListInfos &, int, TTableEditMode, bool, bool &) {
        ++wizard;
        return false;
    });
    // Row count together with the highest ID also shows a row that was added and removed by
    // exchange: the count alone would stay the same, but the ID would rise. IFNULL keeps the text
    // from turning NULL on an empty table.
    const auto snapshot = [&] {
        return value(QStringLiteral("SELECT COUNT(*) || '/' || IFNULL(MAX([ID]), 0) FROM "
                                    "[Checklists]"))
            + QLatin1Char(' ') + value(QStringLiteral("SELECT COUNT(*) FROM [Values]"));
    };
    const QString before = snapshot();
    auto page = openFill(locked);
    SetLayoutDialog(nullptr);
    EXPECT_EQ(wizard, 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(page->HasChanges());
    EXPECT_EQ(page->LayoutList()->Count(), 2);
    ASSERT_NE(entry(*page, "Punkt 1"), nullptr);
    EXPECT_EQ(entry(*page, "Punkt 1")->ListItemID(), rowID);
    EXPECT_NE(entry(*page, "Punkt 3"), nullptr);
    EXPECT_NE(entry(*page, "Freitext"), nullptr);
    // The sample layout is what an empty list gets on opening. A locked fill has no layouts of its
    // own in the database and could be taken for one, so its name must not turn up.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Checklists] WHERE [Text] = :p1"),
                  { QStringLiteral("Muster-Layout") }),
        0);
    // Nothing may change there.
    EXPECT_FALSE(page->CanEditNode(entry(*page, "Punkt 1"), cleValue));
}

// A row inside a hidden or deleted category is hidden with it and takes no number, on the
// page as in the print; a save that removes rows numbers the rest again.
TEST_F(PageTest, RowsOfHiddenOrDeletedCategoriesTakeNoNumber)
{
    struct Case
    {
        const char *name;
        const char *category;
        bool deleted; // else hidden
        bool save;
        QStringList expected;
    };
    // Rohbau contains all three numbered rows, so hiding or deleting it leaves none. Dach contains
    // only Punkt 3, so 1 and 2 stay. Before a save the rows of a deleted category are still listed
    // with "-"; after it Punkt 3 has left the list altogether.
    const Case cases[] = {
        { "hidden category", "Rohbau", false, false,
            { "Punkt 1=-", "Punkt 2=-", "Punkt 3=-", "Freitext=-" } },
        { "hidden sub-category", "Dach", false, false,
            { "Punkt 1=1", "Punkt 2=2", "Punkt 3=-", "Freitext=-" } },
        { "deleted category", "Rohbau", true, false,
            { "Punkt 1=-", "Punkt 2=-", "Punkt 3=-", "Freitext=-" } },
        { "deleted sub-category, saved", "Dach", true, true,
            { "Punkt 1=1", "Punkt 2=2", "Freitext=-" } },
    };
    for (const Case &c : cases) {
        auto page = openFill(FCopied);
        TCheckListNode *category = entry(*page, QString::fromLatin1(c.category));
        ASSERT_NE(category, nullptr) << c.name;
        if (c.deleted) {
            category->SetState(Deleted);
        } else {
            // As the hide command does while hidden entries are not shown.
            category->SetIsHidden(true);
            category->SetVisible(false);
        }
        // The state was set directly on the node, so the numbers have to be worked out anew here.
        // In the saved case the removal follows, and the result has to hold after that too.
        page->Renumber(false, false);
        if (c.save) {
            page->Save();
            EXPECT_EQ(entry(*page, "Punkt 3"), nullptr) << c.name;
        }
        EXPECT_EQ(numbers(*page), c.expected) << c.name;
    }
}

// The fill's "Miscellaneous / Remarks" node is never saved: rows and categories go beside
// it, never into it; its notes still move among themselves.
TEST_F(PageTest, NothingButNotesDropsIntoTheRemarksNode)
{
    {
        auto page = openFill(FCopied);
        for (const char *text : { "Notiz A", "Notiz B" }) {
            auto *note = static_cast<TCheckListItemNode *>(
                page->Tree()->Nodes().Root()->AddChild(std::make_unique<TCheckListItemNode>()));
            note->Init(&page->ListInfos(), citNote, 0, page->LayoutList()->ExtrasLayout());
            note->SetText(QString::fromLatin1(text));
        }
        page->Save();
    }
    auto page = openFill(FCopied);
    ASSERT_NE(page->ExtrasNode(), nullptr);
    // The node is opened on purpose. An open category takes a row dropped on its lower half as a
    // child, so only with the node open does ndiInsertAfter show that it is treated differently.
    page->ExtrasNode()->Expand(false);
    const QString extras = page->ExtrasNode()->MainText();
    struct Case
    {
        const char *Dragged;
        QString Target;
        TCheckListDropPosition Half;
        TcxNodeDragInfoState Mode;
    };
    // Freitext is turned away from both sides: on the node itself it goes before or after, and on
    // a note inside the node it gets ndiNone, because landing there would make it a child of the
    // node.
    const Case cases[] = {
        { "Freitext", extras, dmLowerHalf, ndiInsertAfter },
        { "Freitext", extras, dmUpperHalf, ndiInsertBefore },
        { "Dach", extras, dmLowerHalf, ndiInsertAfter },
        { "Notiz A", "Notiz B", dmLowerHalf, ndiInsertAfter },
        { "Freitext", "Notiz A", dmLowerHalf, ndiNone },
    };
    for (const Case &c : cases) {
        TCheckListNode *dragged = entry(*page, QString::fromLatin1(c.Dragged));
        TCheckListNode *target = entry(*page, c.Target);
        ASSERT_TRUE(dragged && target) << c.Dragged << " " << c.Target.toStdString();
        ASSERT_TRUE(page->TreeBeginDragNode(dragged));
        const TcxNodeDragInfoState mode
            = page->TreeDragOver(target) ? page->TreeGetDropMode(target, c.Half) : ndiNone;
        EXPECT_EQ(mode, c.Mode) << c.Dragged << " onto " << c.Target.toStdString();
        page->TreeEndDrag();
    }
    // A row dropped beside the node is saved where it lies.
    ASSERT_EQ(page->Tree()->DragTo(entry(*page, "Freitext"), page->ExtrasNode(), dmLowerHalf),
        ndiInsertAfter);
    EXPECT_EQ(entry(*page, "Freitext")->Parent(), page->Tree()->Nodes().Root());
}

// A fill whose stored date a device wrote malformed opens without a date; the rest of its
// settings still load.
TEST_F(PageTest, AMalformedFillDateIsIgnored)
{
    // Three kinds of bad input: a plain word, a text in date form with numbers out of range, and
    // an empty string. The colour next to each date shows that the rest of the JSON is still read.
    const char *dates[] = { "gestern", "2024-13-45 99:99:99", "" };
    for (const char *date : dates) {
        database().ExecSQL(QStringLiteral("UPDATE [Strukture] SET [Meta] = :p1 WHERE [ID] = :p2"),
            { QStringLiteral("{\"Date\":\"%1\",\"Color0\":255}").arg(QLatin1String(date)),
                QVariant(qlonglong(FLinked->ID())) });
        // Declared outside the assertion, because ASSERT_NO_THROW runs its statement in a block of
        // its own and a page declared there would be gone straight after.
        std::unique_ptr<TCheckListFillPage> page;
        ASSERT_NO_THROW(page = openFill(FLinked)) << date;
        // 0 stands for no date. The page must also stay unchanged, so that opening alone does not
        // ask to overwrite what is stored.
        EXPECT_EQ(page->ListInfos().FillDate, 0) << date;
        EXPECT_EQ(page->ListInfos().Header0BackColor, 255) << date;
        EXPECT_NE(entry(*page, "Punkt 1"), nullptr) << date;
        EXPECT_FALSE(page->HasChanges()) << date;
    }
}

// A design row deleted and saved takes the linked fills' pictures of that row with it; a
// picture or row whose parent row is gone is not shown at the top of the list.
TEST_F(PageTest, DeletingADesignRowTombstonesTheLinkedFillsPicturesOfIt)
{
    {
        auto page = openFill(FLinked);
        addPicture(*page, entry(*page, "Punkt 1"), "Riss", 30, 20);
        page->Save();
    }
    const QString livePictures = QStringLiteral(
        "SELECT COUNT(*) FROM [Images] WHERE [FillID] = :p1 AND IFNULL([State], 0) <> 1");
    const QVariant fillID = QVariant(qlonglong(FLinked->ID()));
    ASSERT_EQ(count(livePictures, { fillID }), 1);
    // A picture whose row another program already removed.
    const int64_t gone = count("SELECT [ID] FROM [Checklists] WHERE [ListID] = :p1 AND [Text] = "
                               "'Punkt 2' AND IFNULL([FillID], 0) = 0",
        { QVariant(qlonglong(FDesign->ID())) });
    {
        auto page = openDesign();
        entry(*page, "Punkt 1")->SetState(Deleted);
        page->Renumber(true, true);
        page->Save();
    }
    EXPECT_EQ(count(livePictures, { fillID }), 0);
    // Punkt 2's design row tombstoned behind the program's back, a picture of the fill left.
    {
        auto page = openFill(FLinked);
        addPicture(*page, entry(*page, "Punkt 2"), "Fleck", 30, 20);
        page->Save();
    }
    // Only the design row is marked, so the picture Fleck keeps its live record. Loading has to
    // notice that its parent is gone and leave it out.
    database().ExecSQL(QStringLiteral("UPDATE [Checklists] SET [State] = 1 WHERE [ID] = :p1"),
        { QVariant(qlonglong(gone)) });
    auto linked = openFill(FLinked);
    EXPECT_EQ(entry(*linked, "Punkt 1"), nullptr);
    EXPECT_EQ(entry(*linked, "Riss"), nullptr);
    EXPECT_EQ(entry(*linked, "Fleck"), nullptr);
    // "#" numbers go to pictures without a numbered row. Fleck, moved to the top of the list
    // instead of being left out, would show up with one.
    for (const QString &number : numbers(*linked))
        EXPECT_FALSE(number.contains(QLatin1Char('#'))) << number.toStdString();
    EXPECT_EQ(numbers(*linked), QStringList({ "Punkt 3=1", "Freitext=-" }));
}

// A row taller than the view can be scrolled through: the view scrolls by pixels, so it can
// stand inside the row with the row's top above and its end below.
TEST_F(PageTest, ARowTallerThanTheViewCanBeScrolledThrough)
{
    auto page = openDesign();
    TCheckListNode *row = entry(*page, "Freitext");
    // 600 repeats of 15 characters make 9000, far more than a view 220 high can show at once. The
    // text is set before the page is shown, so the first measurement already includes it.
    row->SetText(QStringLiteral("Bauteil pr\u00FCfen ").repeated(600));
    page->resize(700, 220);
    show(*page);
    const QModelIndex index = page->Tree()->ListModel()->IndexOf(row, 1);
    const int viewHeight = page->Tree()->viewport()->height();
    // Without this height the two positions looked for below could not both occur.
    ASSERT_GT(page->Tree()->visualRect(index).height(), viewHeight * 2);
    QScrollBar *bar = page->Tree()->verticalScrollBar();
    bool inside = false;
    bool endSeen = false;
    for (int value = bar->minimum(); value <= bar->maximum(); ++value) {
        bar->setValue(value);
        const QRect rect = page->Tree()->visualRect(index);
        // With a view 150 high and a row 400 high, a top of -100 puts the bottom at 299, so the
        // view stands inside the row. A top of -300 puts it at 99 and the end is in sight.
        // Scrolling row by row would keep the top at 0 and reach neither.
        inside = inside || (rect.top() < 0 && rect.bottom() > viewHeight);
        endSeen = endSeen || (rect.top() < 0 && rect.bottom() >= 0 && rect.bottom() < viewHeight);
    }
    EXPECT_TRUE(inside);
    // Its end comes into view while its top is above.
    EXPECT_TRUE(endSeen);
}

// A linked fill shows its design's rows; moving over them, double-clicking the ones it may
// not edit, saving with one selected and numbering the rows again change none of them, so
// the fill writes no copy of a design row (above all not of the closure text, Type 201) and
// keeps its change stamp. A real answer or a new note writes that row and nothing else.
TEST_F(PageTest, ALinkedFillWritesNoCopyOfADesignRowItDidNotChange)
{
    // Runs a list of gestures, each on a freshly opened linked fill, and compares which rows the
    // save wrote. The helpers below take the page as a parameter, because every case opens its
    // own.
    const QVariant fillID = QVariant(qlonglong(FLinked->ID()));
    const auto ofType = [](TCheckListBasePage &Page, TCheckItemType Type) -> TCheckListNode * {
        for (TTreeListNode *node : Page.Tree()->Nodes().AllNodes()) {
            auto *row = dynamic_cast<TCheckListNode *>(node);
            // The cast skips nodes that are not checklist entries. The first entry of the wanted
            // type is returned, which suits types such as the closure text that appear once.
            if (row && row->ItemType() == Type)
                return row;
        }
        return nullptr;
    };
    const auto key = [](TCheckListBasePage &Page, Qt::Key Key, int Times = 1) {
        for (int i = 0; i < Times; ++i)
            QTest::keyClick(Page.Tree(), Key);
    };
    const auto doubleClick = [](TCheckListBasePage &Page, TTreeListNode *Node) {
        QTest::mouseDClick(Page.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
            dataPoint(Page, Node, 4, 4));
    };
    // The note command as the ribbon starts it, its editor answered with OK.
    struct NoteEditor : IEntryEditor
    {
        bool Execute(int, TCheckListBasePage &, TListLayout *, TListColumn *, TCheckListNode *,
            const QStringList &, int) override
        {
            return true;
        }
        QString InsertAt() const override { return QString(); }
        TListLayout *SelectedLayout() const override { return nullptr; }
        bool Apply(TCheckListNode &Node) override
        {
            Node.SetText(QStringLiteral("Notiz"));
            return true;
        }
    };
    struct Case
    {
        const char *Name;
        std::function<void(TCheckListBasePage &)> Gesture;
        const char *Written; // the texts of the fill's rows after the save, "NULL": none
        // Follows from Written unless a case sets it: a gesture that writes nothing should not ask
        // for saving either. It has to stand after Written, because members are initialised in
        // their order of declaration.
        bool AsksToSave = QLatin1String(Written) != QLatin1String("NULL");
    };
    const auto addNote = [](TCheckListBasePage &Page) {
        // The editor is set only for this one command and removed again, so that a double click in
        // another gesture cannot create a note through it.
        SetEntryEditor(std::make_shared<NoteEditor>());
        TCheckListEntryCommands(Page).Insert(citNote);
        SetEntryEditor(nullptr);
    };
    const std::vector<Case> cases = {
        { "click the closure text, then a row",
            [&](TCheckListBasePage &Page) {
                click(Page, ofType(Page, citClosureText), 4, 4);
                click(Page, entry(Page, "Punkt 1"), 4, 4);
            },
            "NULL" },
        { "double-click the closure and the introductory text, then arrow up",
            [&](TCheckListBasePage &Page) {
                doubleClick(Page, ofType(Page, citClosureText));
                key(Page, Qt::Key_Up);
                doubleClick(Page, ofType(Page, citIntroText));
                key(Page, Qt::Key_Down);
            },
            "NULL" },
        { "scroll through the list by keys and back",
            [&](TCheckListBasePage &Page) {
                Page.Tree()->SetFocusedNode(ofType(Page, citTableHeader));
                key(Page, Qt::Key_Down, 12);
                key(Page, Qt::Key_PageDown, 3);
                key(Page, Qt::Key_PageUp, 3);
                key(Page, Qt::Key_End);
                key(Page, Qt::Key_Home);
            },
            "NULL" },
        { "save with the closure text selected",
            [&](TCheckListBasePage &Page) { click(Page, ofType(Page, citClosureText), 4, 4); },
            "NULL" },
        { "answer a row, then pass the closure text",
            [&](TCheckListBasePage &Page) {
                TCheckListNode *row = entry(Page, "Punkt 1");
                TListColumn *yes = columnOf(row, FColumns.Yes);
                click(Page, row, yes->LeftForPixel() + yes->SizeForPixel() / 2,
                    row->LineHeight() / 2);
                // An ASSERT inside a lambda leaves only the lambda, so the checks after the
                // gesture still run. It needs the lambda to return void.
                ASSERT_TRUE(row->Bools().GetValue(FColumns.Yes));
                click(Page, ofType(Page, citClosureText), 4, 4);
                click(Page, entry(Page, "Punkt 2"), 4, 4);
            },
            "Punkt 1" },
        { "add a note with the closure text selected",
            [&](TCheckListBasePage &Page) {
                click(Page, ofType(Page, citClosureText), 4, 4);
                addNote(Page);
                click(Page, entry(Page, "Punkt 2"), 4, 4);
            },
            "Notiz" },
        // Deleting numbers the rows again, which sets every row's sort position anew.
        { "add a note and delete it by key",
            [&](TCheckListBasePage &Page) {
                addNote(Page);
                auto dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
                // Deleting asks for confirmation, and the scripted service answers Yes without a
                // window. The number of recorded calls then proves that the question was put
                // exactly once.
                dialogs->SetDefaultAnswer(platform::dialogs::TDialogResult::Yes);
                platform::dialogs::SetDialogService(dialogs);
                key(Page, Qt::Key_Period);
                platform::dialogs::SetDialogService(nullptr);
                ASSERT_EQ(dialogs->Calls().size(), 1);
                click(Page, ofType(Page, citClosureText), 4, 4);
                click(Page, entry(Page, "Punkt 2"), 4, 4);
            },
            "NULL", true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts with a fill that owns no rows and has no change stamp, so whatever is
        // found afterwards comes from its own gesture.
        database().ExecSQL(
            QStringLiteral("DELETE FROM [Checklists] WHERE [FillID] = :p1"), { fillID });
        database().ExecSQL(
            QStringLiteral("UPDATE [Strukture] SET [ChangedData] = NULL WHERE [ID] = :p1"),
            { fillID });
        auto page = openFill(FLinked);
        page->resize(1000, 260);
        show(*page);
        page->Tree()->setFocus();
        c.Gesture(*page);
        // Derived from Written and not from AsksToSave, because the deleted note asks to be saved
        // and still must leave no row and no stamp.
        const bool writes = QLatin1String(c.Written) != QLatin1String("NULL");
        EXPECT_EQ(page->HasChanges(), c.AsksToSave);
        page->Save();
        EXPECT_FALSE(page->HasChanges());
        EXPECT_EQ(count("SELECT COUNT(*) FROM [Checklists] WHERE [FillID] = :p1 AND [Type] = 201",
                      { fillID }),
            0);
        // GROUP_CONCAT over no rows is NULL, which value() returns as the text "NULL" used in the
        // table. With one written row it is that row's text alone, and any extra row with a text
        // would be appended after a comma.
        EXPECT_EQ(value("SELECT GROUP_CONCAT([Text]) FROM [Checklists] WHERE [FillID] = :p1",
                      { fillID })
                      .toStdString(),
            c.Written);
        EXPECT_EQ(count("SELECT COUNT(*) FROM [Strukture] WHERE [ID] = :p1 AND [ChangedData] IS "
                        "NOT NULL",
                      { fillID }),
            writes ? 1 : 0);
    }
}

} // namespace pagetest
