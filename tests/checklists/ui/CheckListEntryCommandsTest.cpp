// The entry commands of the list pages on real SQLite files: insert positions, where new
// entries go, page breaks, head and foot entries, pictures, delete questions, moves,
// duplicates, hiding, highlighting and layouts.
#include "tests/checklists/ui/PageTestFixture.h"

#include "checklists/model/CheckListBildNode.h"
#include "checklists/model/CheckListItemNode.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/ValueHash.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/CheckListEntryCommands.h"
#include "checklists/ui/HeadForm.h"
#include "checklists/ui/RichTextEdit.h"
#include "checklists/ui/TbleForm.h"
#include "platform/dialogs/DialogService.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImageReader>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

// GoogleTest finds this overload by argument-dependent lookup, and QString lives in the global
// namespace, so the function has to stand outside pagetest. With it a failed comparison shows the
// string as quoted UTF-8 text instead of a container of single characters.
inline void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

namespace pagetest {

namespace {

using platform::dialogs::TDialogCall;
using platform::dialogs::TDialogResult;
using platform::dialogs::TScriptedDialogService;
using C = TInsertChoice;

// The rich-text editor as a user answers it: OK with the given texts.
class ScriptedRichTextEditor : public IRichTextEditor
{
public:
    // Returns true at once, which stands for OK, and logs the call as "kind new|edit count". An
    // empty Rtf is logged as "new", so a page header inserted for the first time gives "100 new
    // 0": kind 100, no text yet, no insert positions offered. The texts set by the test beforehand
    // are then read through the getters below.
    bool Execute(int Kind, TCheckListBasePage &, const QString &Rtf, const QStringList &Positions,
        int) override
    {
        Calls << QStringLiteral("%1 %2 %3")
                     .arg(Kind)
                     .arg(Rtf.isEmpty() ? "new" : "edit")
                     .arg(Positions.size());
        return true;
    }
    QString InsertAt() const override { return Position; }
    QString RtfValue() const override { return Rtf; }
    QString HtmlValue() const override { return Html; }

    QStringList Calls;
    QString Position;
    QString Rtf;
    QString Html;
};

// The entry editor as a user answers it: OK, the given position, the text into the node.
class ScriptedEntryEditor : public IEntryEditor
{
public:
    // Logs "kind new|edit preselection" and returns true for OK. A null Node means a new entry,
    // and a negative Preselected is written as "-". The position texts begin with a blank of their
    // own, so a logged preselection follows "new" after two blanks.
    bool Execute(int Kind, TCheckListBasePage &, TListLayout *, TListColumn *, TCheckListNode *Node,
        const QStringList &Positions, int Preselected) override
    {
        Calls << QStringLiteral("%1 %2 %3")
                     .arg(Kind)
                     .arg(Node ? "edit" : "new")
                     .arg(Preselected >= 0 ? Positions.value(Preselected) : QStringLiteral("-"));
        return true;
    }
    QString InsertAt() const override { return Position; }
    // Null stands for no layout chosen, so these tests see the placing and the text of an entry
    // without any layout change.
    TListLayout *SelectedLayout() const override { return nullptr; }
    // Writes the prepared text into the node it is given, for a new row as for an edited one, so
    // Text must be set before the command that opens the editor.
    bool Apply(TCheckListNode &Node) override
    {
        Node.SetText(Text);
        return true;
    }

    QStringList Calls;
    QString Position;
    QString Text;
};

// The dialog service and the two editors are process-wide hooks, not members of a page. Each test
// therefore gets a fresh scripted service, installs the editors it needs itself, and leaves none
// of them behind for the next test.
class EntryCommandsTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        dialogs = std::make_shared<TScriptedDialogService>();
        platform::dialogs::SetDialogService(dialogs);
    }
    // The hooks are cleared before the base class tears down its part. Clearing an editor that was
    // not set does no harm, so tests need not clean up after themselves, even when an ASSERT ends
    // them early.
    void TearDown() override
    {
        SetEntryEditor(nullptr);
        SetRichTextEditor(nullptr);
        platform::dialogs::SetDialogService(nullptr);
        PageTest::TearDown();
    }

    // Takes the first node of the kind in the order of AllNodes and returns null if there is none.
    // Where a list holds two of a kind, such as a second page break, only the first can be reached
    // this way.
    static TCheckListNode *ofType(TCheckListBasePage &Page, TCheckItemType Type)
    {
        for (TTreeListNode *node : Page.Tree()->Nodes().AllNodes()) {
            if (GetCheckItemType(node) == Type)
                return static_cast<TCheckListNode *>(node);
        }
        return nullptr;
    }

    // The top-level entries (or the children of Parent) by text, kind number for untitled.
    static QStringList children(TTreeListNode *Parent)
    {
        QStringList names;
        for (int i = 0; i < Parent->Count(); ++i) {
            auto *row = static_cast<TCheckListNode *>(Parent->Items(i));
            // Rich-text kinds give their number even when they have a text, so the expected lists
            // stay short and don't depend on wording. In the sample design 101 is the intro text,
            // 102 the table head, 202 a page break and 201 the closure text.
            names << (row->MainText().isEmpty() || IsRichTextItemType(row->ItemType())
                    ? QString::number(row->ItemType())
                    : row->MainText());
        }
        return names;
    }

    // The commands take the focused node as the selection, so this is how a test "clicks" an
    // entry. A null node clears the selection.
    static void select(TCheckListBasePage &Page, TTreeListNode *Node)
    {
        Page.Tree()->SetFocusedNode(Node);
    }

    // The same object that is installed as the global service: tests queue answers and paths on it
    // before a command and read the recorded calls from it afterwards.
    std::shared_ptr<TScriptedDialogService> dialogs;
};

} // namespace

TEST_F(EntryCommandsTest, InsertPositionsFollowTheSelectionAndTheNewKind)
{
    auto design = openDesign();
    auto fill = openFill(FCopied);
    // An empty category at the top.
    TCheckListEntryCommands commands(*design);
    // Position 4 means before the given node, so the new node stands on the top level in front of
    // "Freitext". It is turned into a category by hand and gets no children, which is the one
    // state that offers IntoCategory in place of the start and end of the category.
    auto *empty = commands.CreateEntryNode(entry(*design, "Freitext"), 4);
    empty->Init(&design->ListInfos(), citCategory, 0, design->LayoutList()->HeaderLayout());
    empty->SetText(QStringLiteral("Leer"));
    TCheckListBildNode *picture = addPicture(*fill, entry(*fill, "Punkt 1"), "p", 40, 30);
    TCheckListEntryCommands fillCommands(*fill);
    select(*fill, fill->Tree()->Nodes().Root());

    // One selection and new kind with the choices expected for it, in order. The selection is a
    // function, so the node is looked up only when its case runs; kind is the kind of the entry to
    // insert, not that of the selected one.
    struct Case
    {
        const char *name;
        TCheckListBasePage *page;
        std::function<TTreeListNode *()> selection;
        int kind;
        QList<C> choices;
        C preselected;
    };
    // The choices for a selection that lies in a filled category or is one itself. The order
    // counts, because it is the order of the lines in the combo box and the preselection is an
    // index into it.
    const QList<C> aroundInCategory = { C::BeforeSelection, C::BehindSelection, C::CategoryStart,
        C::CategoryEnd, C::DocumentStart, C::DocumentEnd };
    const QList<C> around
        = { C::BeforeSelection, C::BehindSelection, C::DocumentStart, C::DocumentEnd };
    const Case cases[] = {
        { "nothing", design.get(), [] { return nullptr; }, 3, { C::DocumentStart, C::DocumentEnd },
            C::DocumentEnd },
        { "table head", design.get(), [&] { return ofType(*design, citTableHeader); }, 3, around,
            C::BehindSelection },
        { "intro text", design.get(), [&] { return ofType(*design, citIntroText); }, 3,
            { C::BehindSelection, C::DocumentStart, C::DocumentEnd }, C::DocumentStart },
        { "closure text", design.get(), [&] { return ofType(*design, citClosureText); }, 3,
            { C::BeforeSelection, C::DocumentStart, C::DocumentEnd }, C::DocumentEnd },
        { "category, row", design.get(), [&] { return entry(*design, "Rohbau"); }, 3,
            aroundInCategory, C::CategoryEnd },
        { "category, category", design.get(), [&] { return entry(*design, "Rohbau"); }, 2,
            aroundInCategory, C::CategoryEnd },
        { "row, row", design.get(), [&] { return entry(*design, "Punkt 1"); }, 3, aroundInCategory,
            C::CategoryEnd },
        { "second level, row", design.get(), [&] { return entry(*design, "Punkt 3"); }, 3,
            aroundInCategory, C::CategoryEnd },
        // A category goes into a category only from the first level.
        { "second level, category", design.get(), [&] { return entry(*design, "Punkt 3"); }, 2,
            around, C::BehindSelection },
        { "empty category", design.get(), [&] { return entry(*design, "Leer"); }, 3,
            { C::BeforeSelection, C::BehindSelection, C::IntoCategory, C::DocumentStart,
                C::DocumentEnd },
            C::IntoCategory },
        { "top-level row", design.get(), [&] { return entry(*design, "Freitext"); }, 3, around,
            C::BehindSelection },
        { "page break", design.get(), [&] { return ofType(*design, citPageBreak); }, 2, around,
            C::BehindSelection },
        { "picture counts as its row", fill.get(), [&] { return picture; }, 3, aroundInCategory,
            C::CategoryEnd },
    };
    for (const Case &c : cases) {
        TCheckListBasePage &page = *c.page;
        page.Tree()->SetFocusedNode(c.selection());
        // A new command object per case is enough, since the answer depends on the page, its
        // focused node and the kind passed in.
        const TInsertPositions positions = TCheckListEntryCommands(page).InsertPositions(c.kind);
        EXPECT_EQ(positions.Choices, c.choices) << c.name;
        // The expected index is worked out from the list: CategoryEnd is the fourth of
        // aroundInCategory and gives 3, BehindSelection is the second of around and gives 1. A
        // preselection missing from the case's own list would give -1.
        EXPECT_EQ(positions.Preselected, c.choices.indexOf(c.preselected)) << c.name;
    }

    // The box shows the texts and the preselection.
    select(*design, entry(*design, "Rohbau"));
    QComboBox box;
    // "Rohbau" is a filled category, so all six lines appear and the fourth, the end of the
    // category, is current. The leading blank belongs to each text and has to be matched exactly.
    commands.FillInsertPositions(box, citEntry);
    EXPECT_EQ(box.count(), 6);
    EXPECT_EQ(box.itemText(0), QStringLiteral(" Vor der Auswahl einfügen"));
    EXPECT_EQ(box.currentText(), QStringLiteral(" Am Ende der Rubrik einfügen"));
    // The text is turned back into a choice without regard to what a box offers: IntoCategory is
    // not among the six lines above and is still recognised.
    EXPECT_EQ(InsertChoiceFromText(QStringLiteral(" In die Rubrik einfügen")), C::IntoCategory);
    // A text that is only part of a known one is refused with an exception instead of falling back
    // to a default place. ADD_FAILURE catches the case where the call returns normally.
    try {
        InsertChoiceFromText(QStringLiteral("Am Ende"));
        ADD_FAILURE() << "no exception";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Unknown InsertAt-Value!");
    }
}

// Covers the numeric positions of CreateEntryNode. The intro text at index 0 and the closure text
// at index 5 frame the top level, and a new node must land between them whichever position is
// asked for.
TEST_F(EntryCommandsTest, NewEntriesOnTheRootKeepHeadsFirstAndFootsLast)
{
    auto design = openDesign();
    TCheckListEntryCommands commands(*design);
    TTreeListNode *root = design->Tree()->Nodes().Root();
    const QStringList before = children(root);
    // The expected indexes below are counted from this list, so the test stops here if the sample
    // data differs.
    ASSERT_EQ(before, QStringList({ "101", "102", "Rohbau", "Freitext", "202", "201" }));
    // The numbers work relative to the given node: 0 and 1 are first and last among its siblings,
    // 2 and 3 first and last among its children, 4 and 5 directly before and after it. A null node
    // stands for the root.
    struct Case
    {
        const char *name;
        std::function<TTreeListNode *()> node;
        int position;
        int index; // where the new node lands among its siblings
        std::function<TTreeListNode *()> parent;
    };
    const auto top = [root] { return root; };
    const auto rohbau = [&] { return static_cast<TTreeListNode *>(entry(*design, "Rohbau")); };
    // On the top level the first free place is index 1, behind the intro text, and the last is 5,
    // where the new node pushes the closure text to 6. Before and after the root mean the same two
    // places, as the root has no siblings. Inside "Rohbau" with its three children no such frame
    // applies, so first is 0 and last is 3.
    const Case cases[] = {
        { "start of the root", [] { return nullptr; }, 2, 1, top },
        { "end of the root", [] { return nullptr; }, 3, 5, top },
        { "before the root", top, 4, 1, top },
        { "after the root", top, 5, 5, top },
        { "first beside a top-level row", [&] { return entry(*design, "Freitext"); }, 0, 1, top },
        { "last beside a top-level row", [&] { return entry(*design, "Freitext"); }, 1, 5, top },
        { "first beside a row in a category", [&] { return entry(*design, "Punkt 2"); }, 0, 0,
            rohbau },
        { "last beside a row in a category", [&] { return entry(*design, "Punkt 2"); }, 1, 3,
            rohbau },
        { "into a category first", rohbau, 2, 0, rohbau },
        { "into a category last", rohbau, 3, 3, rohbau },
        { "before a row", [&] { return entry(*design, "Punkt 2"); }, 4, 1, rohbau },
        { "after a row", [&] { return entry(*design, "Punkt 2"); }, 5, 2, rohbau },
    };
    for (const Case &c : cases) {
        TCheckListItemNode *created = commands.CreateEntryNode(c.node(), c.position);
        EXPECT_EQ(created->Parent(), c.parent()) << c.name;
        EXPECT_EQ(created->Index(), c.index) << c.name;
        // The node is removed again so that each case counts from the same six top-level entries
        // and three children.
        created->Delete();
    }

    // A fill's notes stay last: the end of the root is before the extras node.
    auto fill = openFill(FCopied);
    auto editor = std::make_shared<ScriptedEntryEditor>();
    SetEntryEditor(editor);
    editor->Text = QStringLiteral("Notiz");
    // Inserting the first note is what gives the fill its extras node, which the check below needs
    // as the last child of the root.
    TCheckListEntryCommands(*fill).Insert(citNote);
    ASSERT_NE(fill->ExtrasNode(), nullptr);
    TCheckListItemNode *end = TCheckListEntryCommands(*fill).CreateEntryNode(nullptr, 3);
    EXPECT_EQ(end->GetNextSibling(), fill->ExtrasNode());
}

// Runs each case through the file: insert, save, close, open again, compare. This shows that the
// sort position of the break is stored and not just right in the tree on screen.
TEST_F(EntryCommandsTest, PageBreaksGoBesideTheSelectionAndLoadAgain)
{
    struct Case
    {
        const char *selected;
        QString parent; // "" for the root
        QString after; // the sibling before the break
    };
    const Case cases[] = {
        { "Punkt 1", "Rohbau", "" }, // not the last: before it
        { "Punkt 3", "Dach", "Punkt 3" }, // the last of its siblings: after it
        { "Dach", "Dach", "Punkt 3" }, // a category: its last child
        { "Freitext", "", "101" }, // not the last: before it, after the category
    };
    // The cases share one database, so each has to remove its own page break at the end or the
    // next would find two.
    for (const Case &c : cases) {
        {
            // The block ends the life of the first page before the list is opened again, so what
            // is checked below was read from the file.
            auto design = openDesign();
            select(*design, entry(*design, c.selected));
            TCheckListEntryCommands(*design).Insert(citPageBreak);
            EXPECT_TRUE(design->HasItemChanges()) << c.selected;
            design->Save();
        }
        auto design = openDesign();
        TTreeListNode *parent = QString(c.parent).isEmpty()
            ? design->Tree()->Nodes().Root()
            : static_cast<TTreeListNode *>(entry(*design, c.parent));
        QStringList names = children(parent);
        // The sample design already has a page break at the end of the root, but indexOf takes the
        // first one. For "Freitext" the root reads 101, 102, Rohbau, 202, Freitext, 202, 201, so
        // index is 3, which is the new break.
        const int index = int(names.indexOf(QStringLiteral("202")));
        ASSERT_GE(index, 0) << c.selected << ": " << names.join(',').toStdString();
        // An empty value means the break stands before the selected entry, so the sibling behind
        // it is compared: for "Punkt 1" the break is at 0 and the entry at 1.
        if (QString(c.after).isEmpty()) {
            EXPECT_EQ(names.value(index + 1), QString::fromUtf8(c.selected)) << c.selected;
        } else if (QString(c.after) == QLatin1String("101")) {
            // Here "101" only marks the top-level case and is not compared as a neighbour; what
            // counts is that "Freitext" follows the break.
            EXPECT_EQ(names.value(index + 1), QStringLiteral("Freitext")) << c.selected;
        } else {
            // For "Punkt 3" and for "Dach" the break ends up as the last child of "Dach", so the
            // sibling in front of it is compared.
            EXPECT_EQ(names.value(index - 1), c.after) << c.selected;
        }
        // Take it out again for the next case.
        TCheckListNode *pageBreak = static_cast<TCheckListNode *>(parent->Items(index));
        // Marks the node directly instead of calling the delete command, which would ask a
        // question. The row goes with the save that follows.
        pageBreak->SetState(Deleted);
        design->Renumber(true, true);
        design->Save();
    }

    // Without a selection it goes to the end, before the closure text.
    auto design = openDesign();
    // The end of the list is again the place before the closure text. The new break joins the
    // existing one, which gives two 202 in a row.
    select(*design, nullptr);
    TCheckListEntryCommands(*design).Insert(citPageBreak);
    EXPECT_EQ(children(design->Tree()->Nodes().Root()),
        QStringList({ "101", "102", "Rohbau", "Freitext", "202", "202", "201" }));
}

// Follows one page header through insert, delete and insert again, once without and once with a
// save in between. Before the save the node is revived, after it a new one is made; in both cases
// the list must end up with one valid header.
TEST_F(EntryCommandsTest, ADeletedPageHeaderComesBackWithItsRow)
{
    auto editor = std::make_shared<ScriptedRichTextEditor>();
    SetRichTextEditor(editor);
    const auto headers = [this] {
        // Counts the header rows of the design whatever their state, so a second row written
        // beside a deleted one would show up as 2.
        return count("SELECT COUNT(*) FROM [Checklists] WHERE [ListID] = :p1 AND [Type] = 100",
            { QVariant(qlonglong(FDesign->ID())) });
    };
    auto design = openDesign();
    TCheckListEntryCommands commands(*design);
    editor->Rtf = QStringLiteral("{\\rtf1 Kopf eins\\par}");
    editor->Html = QStringLiteral("<p>Kopf eins</p>");
    commands.Insert(citPageHeader);
    TCheckListNode *head = design->PageHead();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->Index(), 0);
    // The RTF is kept as text 1 and the HTML under the null id, so one entry carries both forms of
    // the same content.
    EXPECT_EQ(head->Texts(1), editor->Rtf);
    EXPECT_EQ(head->Texts().GetValue(QUuid()).toString(), editor->Html);
    design->Save();
    EXPECT_EQ(headers(), 1);

    dialogs->AddAnswer(TDialogResult::Yes);
    select(*design, head);
    // Until the save the deleted header only leaves the view: the node stays in the tree as
    // invisible, and HasPageHead no longer counts it. That is why the pointer head can still be
    // used below.
    design->Delete(citPageHeader);
    EXPECT_FALSE(design->HasPageHead());
    EXPECT_FALSE(head->Visible());
    editor->Rtf = QStringLiteral("{\\rtf1 Kopf zwei\\par}");
    commands.Insert(citPageHeader);
    // The same node returns with the new text, visible and in the normal state. Its existing row
    // is updated on save, so the count stays at 1.
    EXPECT_EQ(design->PageHead(), head);
    EXPECT_TRUE(design->HasPageHead());
    EXPECT_TRUE(head->Visible());
    EXPECT_EQ(head->ItemState(), Normal);
    design->Save();
    EXPECT_EQ(headers(), 1);
    // A null State counts as 0, so only rows with State 1 are left out and the text read is that
    // of the valid header.
    EXPECT_EQ(value("SELECT [Text] FROM [Checklists] WHERE [ListID] = :p1 AND [Type] = 100 AND "
                    "IFNULL([State], 0) <> 1",
                  { QVariant(qlonglong(FDesign->ID())) }),
        editor->Rtf);

    // Deleted and saved: a new header is a new row at the top.
    select(*design, head);
    dialogs->AddAnswer(TDialogResult::Yes);
    design->Delete(citPageHeader);
    design->Save();
    EXPECT_EQ(design->PageHead(), nullptr);
    commands.Insert(citPageHeader);
    design->Save();
    // After a saved deletion the condition on State matters: whether or not the old row is still
    // in the table, exactly one valid header may be there.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Checklists] WHERE [ListID] = :p1 AND [Type] = 100 "
                    "AND IFNULL([State], 0) <> 1",
                  { QVariant(qlonglong(FDesign->ID())) }),
        1);

    // Footers: the page footer last, the closure text before it.
    commands.Insert(citPageFooter);
    // The closure text is in the design from the start and the page footer is added after it, yet
    // the order has to be 201, 200: the footer goes behind everything else.
    QStringList top = children(design->Tree()->Nodes().Root());
    EXPECT_EQ(top.mid(top.size() - 2), QStringList({ "201", "200" }));
    EXPECT_EQ(editor->Calls.first(), QStringLiteral("100 new 0"));
}

// Runs each case twice, first with No and then with Yes, and checks the question, its caption and
// default button, and that only Yes changes anything.
TEST_F(EntryCommandsTest, DeleteAsksPerKindAndList)
{
    // design chooses between the design and the copied fill, since the same kind is asked about in
    // different words in each. kind is the argument of Delete and may name a parent of the
    // selected entry instead of the entry itself.
    struct Case
    {
        const char *name;
        bool design;
        std::function<TCheckListNode *(TCheckListBasePage &)> selection;
        int kind;
        QString question; // empty: nothing asked
    };
    // Both helpers return a function that searches a page passed in later, because the pages are
    // opened anew inside the loop. The inner function keeps just the pointer, which is fine for
    // string literals.
    const auto named = [](const char *Text) {
        return [Text](TCheckListBasePage &Page) { return entry(Page, QString::fromUtf8(Text)); };
    };
    const auto typed = [](TCheckItemType Type) {
        return [Type](TCheckListBasePage &Page) { return ofType(Page, Type); };
    };
    // Three of the texts are written out and so pin the wording, with \r\r as the blank line
    // between paragraphs. The others are compared through their text id, which checks that the
    // right question is chosen.
    const Case cases[] = {
        { "design category", true, named("Rohbau"), citCategory,
            "Wollen Sie diese Rubrik wirklich löschen?\r\rAlle enthaltenen Einträge und deren "
            "Verknüpfungen in Projekten werden ebenfalls gelöscht.\r\rNach dem Speichern kann "
            "dies nicht rückgängig gemacht werden." },
        { "fill category", false, named("Rohbau"), citCategory,
            "Wollen Sie diese Rubrik wirklich löschen?\r\rAlle enthaltenen Einträge werden "
            "ebenfalls gelöscht.\r\rNach dem Speichern kann dies nicht rückgängig gemacht "
            "werden." },
        { "category of a row", true, named("Punkt 3"), citCategory,
            ProgramText(TextId::AskDeleteCategoryDesign) },
        { "design table head", true, typed(citTableHeader), citTableHeader,
            ProgramText(TextId::AskDeleteTableHeaderDesign) },
        { "fill table head", false, typed(citTableHeader), citTableHeader,
            ProgramText(TextId::AskDeleteTableHeaderFill) },
        { "design intro", true, typed(citIntroText), citIntroText,
            ProgramText(TextId::AskDeleteIntroTextDesign) },
        { "fill closure", false, typed(citClosureText), citClosureText,
            ProgramText(TextId::AskDeleteClosureTextFill) },
        { "design row", true, named("Punkt 1"), citEntry,
            "Wollen Sie diese Zeile wirklich löschen?\r\rDie Zeile wird auch aus den "
            "Verknüpfungen in Projekten gelöscht.\r\rNach dem Speichern kann dies nicht "
            "rückgängig gemacht werden." },
        { "fill row", false, named("Punkt 1"), citEntry, ProgramText(TextId::AskDeleteRowLinked) },
        { "page break", true, typed(citPageBreak), citPageBreak,
            ProgramText(TextId::AskDeleteRowLinked) },
        { "picture", false, named("bild"), citImage, ProgramText(TextId::AskDeletePicture) },
        { "kind 0", true, named("Punkt 1"), 0, "" },
    };
    for (const Case &c : cases) {
        for (const TDialogResult answer : { TDialogResult::No, TDialogResult::Yes }) {
            // Every run opens its own page and none of them saves, so a deletion confirmed with
            // Yes is gone before the next case.
            std::unique_ptr<TCheckListBasePage> page;
            if (c.design)
                page = openDesign();
            else
                page = openFill(FCopied);
            if (!c.design)
                addPicture(*page, entry(*page, "Punkt 2"), "bild", 40, 30);
            page->Renumber(true, false);
            TCheckListNode *node = c.selection(*page);
            ASSERT_NE(node, nullptr) << c.name;
            select(*page, node);
            dialogs->ClearCalls();
            dialogs->SetDefaultAnswer(answer);
            page->Delete(c.kind);
            const QList<TDialogCall> calls = dialogs->Calls();
            // Kind 0 names nothing to delete. Even with Yes as the default answer no question
            // appears and the entry stays as it was.
            if (c.question.isEmpty()) {
                EXPECT_TRUE(calls.isEmpty()) << c.name;
                EXPECT_EQ(node->ItemState(), Normal) << c.name;
                continue;
            }
            ASSERT_EQ(calls.size(), 1) << c.name;
            EXPECT_EQ(calls[0].text, c.question) << c.name;
            EXPECT_EQ(calls[0].caption, page->Caption()) << c.name;
            EXPECT_EQ(calls[0].defaultButton, TDialogResult::No) << c.name;
            // The node that should be deleted is the nearest one of the asked kind, counted from
            // the selection itself. For "Punkt 3" with citCategory this is its category "Dach";
            // for "Punkt 1" with citEntry it is the row itself.
            TCheckListNode *target = c.kind ? node->GetParent(TCheckItemType(c.kind), true) : node;
            const bool deleted = answer == TDialogResult::Yes;
            EXPECT_EQ(target->ItemState() == Deleted, deleted) << c.name;
            // A deleted entry disappears from the view straight away, while the page merely
            // records a change until it is saved.
            EXPECT_EQ(target->Visible(), !deleted) << c.name;
            EXPECT_EQ(page->HasItemChanges(), deleted) << c.name;
        }
    }

    // A linked fill deletes no design row, a locked one nothing at all: no question.
    auto linked = openFill(FLinked);
    // The fill takes its rows from the design, so the command stops before asking, and an empty
    // call list is the whole proof.
    select(*linked, entry(*linked, "Punkt 1"));
    dialogs->ClearCalls();
    linked->Delete(citEntry);
    EXPECT_TRUE(dialogs->Calls().isEmpty());
}

// Covers both ways a picture gets into the temporary folder: a format that is not kept is
// converted to PNG, a JPEG is copied as it is.
TEST_F(EntryCommandsTest, PicturesAreCopiedOrConvertedWithThumbnails)
{
    auto fill = openFill(FCopied);
    TCheckListNode *row = entry(*fill, "Punkt 1");
    select(*fill, row);
    const QString jpeg = writePicture("quelle.png", 400, 300, Qt::red);
    // One source picture is written out twice more. The upper-case extension is there to show that
    // the entry keeps the name as chosen while the temporary file gets a lower-case one.
    QImage(jpeg).save(DataPath + "/Foto.JPEG", "JPEG");
    QImage(jpeg).save(DataPath + "/x.bmp", "BMP");
    // Answers the file dialog with both files at once; they have to arrive under the row in this
    // order.
    dialogs->AddPaths({ DataPath + "/x.bmp", DataPath + "/Foto.JPEG" });
    TCheckListEntryCommands(*fill).Insert(citImage);

    ASSERT_EQ(row->Count(), 2);
    auto *bmp = static_cast<TCheckListBildNode *>(row->Items(0));
    auto *photo = static_cast<TCheckListBildNode *>(row->Items(1));
    // The name follows the conversion, so x.bmp is listed as x.png. The format is read from the
    // file's content as well, because a changed extension alone would not prove a conversion.
    EXPECT_EQ(bmp->FileName(), QStringLiteral("x.png"));
    EXPECT_TRUE(bmp->FileTempPath().endsWith("_img.png"));
    EXPECT_EQ(QImageReader(bmp->FileTempPath()).format(), QByteArray("png"));
    EXPECT_EQ(photo->FileName(), QStringLiteral("Foto.JPEG"));
    EXPECT_TRUE(photo->FileTempPath().endsWith("_img.jpeg"));
    QFile original(DataPath + "/Foto.JPEG");
    QFile copy(photo->FileTempPath());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    // Compares byte for byte: saving the JPEG again would cost quality and drop the data stored
    // beside the picture.
    EXPECT_EQ(copy.readAll(), original.readAll());
    for (TCheckListBildNode *picture : { bmp, photo }) {
        // The part before the first underscore is the id shared by the picture file and its icon
        // file. Parsing and writing it again must give the same text; a name that is no id would
        // become the null id and fail.
        const QString guid = QFileInfo(picture->FileTempPath()).fileName().section('_', 0, 0);
        EXPECT_EQ(guid, QUuid(guid).toString(QUuid::WithoutBraces).toLower());
        EXPECT_EQ(picture->IconTempPath(), TempPath + '/' + guid + "_ico.png");
        EXPECT_TRUE(picture->HasIcon());
        // The source is 400 by 300, so a width of 150 shows that the icon was really scaled down.
        EXPECT_EQ(picture->Icon().width(), 150);
    }
    EXPECT_EQ(fill->Tree()->FocusedNode(), photo);
    // Pictures are numbered below their row, so for a row with number 1 the second picture would
    // be 1.2. The last picture added also takes the focus.
    EXPECT_EQ(photo->Number(), row->Number() + ".2");
    EXPECT_TRUE(fill->HasItemChanges());
    const QList<TDialogCall> calls = dialogs->Calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].operation, TDialogCall::ChooseOpenFiles);

    fill->Save();
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Images] WHERE [FillID] = :p1 AND [Name] IN ('x.png', "
                    "'Foto.JPEG')",
                  { QVariant(qlonglong(FCopied->ID())) }),
        2);
}

// The import takes the files in order and stops at the first that cannot be read. What came before
// it stays, what comes after it is not tried, and the user gets one message.
TEST_F(EntryCommandsTest, AnUnreadablePictureStopsTheImportAndKeepsTheEarlierOnes)
{
    auto fill = openFill(FCopied);
    TCheckListNode *row = entry(*fill, "Punkt 2");
    select(*fill, row);
    writePicture("gut.png", 40, 30, Qt::blue);
    QFile broken(DataPath + "/kaputt.jpg");
    // The extension promises a JPEG but the content is plain text, so the file can be opened and
    // copied and only fails when it is decoded.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("kein Bild");
    broken.close();
    // The good picture is listed again at the end. If the import went on after the error, the row
    // would have two pictures instead of one, and the missing file would bring a second message.
    dialogs->AddPaths({ TempPath + "/gut.png", DataPath + "/kaputt.jpg", DataPath + "/fehlt.png",
        TempPath + "/gut.png" });
    // Taken after gut.png was written there, so only files made by the import count as new.
    const QStringList tempBefore = QDir(TempPath).entryList(QDir::Files);
    TCheckListEntryCommands(*fill).Insert(citImage);

    ASSERT_EQ(row->Count(), 1);
    EXPECT_EQ(
        static_cast<TCheckListBildNode *>(row->Items(0))->FileName(), QStringLiteral("gut.png"));
    const QList<TDialogCall> calls = dialogs->Calls();
    // The first call is the file dialog and the second the error, which names the file that
    // failed.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].operation, TDialogCall::ShowMessage);
    EXPECT_EQ(calls[1].kind, platform::dialogs::TMessageKind::Error);
    EXPECT_TRUE(calls[1].text.contains("kaputt.jpg")) << calls[1].text.toStdString();
    // The copy of the broken file is not left behind: only the good picture's two files.
    EXPECT_EQ(QDir(TempPath).entryList(QDir::Files).size(), tempBefore.size() + 2);

    // A missing file reports the same way.
    select(*fill, row);
    dialogs->ClearCalls();
    dialogs->AddPaths({ DataPath + "/fehlt.png" });
    TCheckListEntryCommands(*fill).Insert(citImage);
    EXPECT_EQ(row->Count(), 1);
    ASSERT_EQ(dialogs->Calls().size(), 2);
    EXPECT_TRUE(dialogs->Calls()[1].text.contains("fehlt.png"));

    // Pictures go only under rows, pictures and notes.
    select(*fill, entry(*fill, "Rohbau"));
    dialogs->ClearCalls();
    // On a category the command ends before the file dialog, so not even the choice of files is
    // offered.
    TCheckListEntryCommands(*fill).Insert(citImage);
    EXPECT_TRUE(dialogs->Calls().isEmpty());
}

// Checks first what the two CanMove questions allow, then that the moves keep to it. An entry
// changes places only with its siblings and never leaves its category, and the intro and closure
// texts hold their ends of the list.
TEST_F(EntryCommandsTest, MovesStayInsideTheirPlace)
{
    auto design = openDesign();
    TCheckListEntryCommands commands(*design);
    struct Case
    {
        std::function<TCheckListNode *()> node;
        const char *name;
        bool up;
        bool down;
    };
    // Being first or last is not the whole rule: the table head has a sibling above it and the
    // page break one below it, but these are the intro and the closure text, which must not be
    // passed.
    const Case cases[] = {
        { [&] { return ofType(*design, citTableHeader); }, "after the intro text", false, true },
        { [&] { return ofType(*design, citIntroText); }, "intro text", false, false },
        { [&] { return entry(*design, "Rohbau"); }, "category", true, true },
        { [&] { return entry(*design, "Punkt 1"); }, "first in a category", false, true },
        { [&] { return entry(*design, "Dach"); }, "last in a category", true, false },
        { [&] { return entry(*design, "Punkt 3"); }, "only child", false, false },
        { [&] { return ofType(*design, citPageBreak); }, "before the closure text", true, false },
        { [&] { return ofType(*design, citClosureText); }, "closure text", false, false },
    };
    for (const Case &c : cases) {
        select(*design, c.node());
        EXPECT_EQ(commands.CanMoveSelectedUp(), c.up) << c.name;
        EXPECT_EQ(commands.CanMoveSelectedDown(), c.down) << c.name;
    }

    TTreeListNode *rohbau = entry(*design, "Rohbau");
    TCheckListNode *first = entry(*design, "Punkt 1");
    select(*design, first);
    commands.MoveSelectedDown();
    EXPECT_EQ(children(rohbau), QStringList({ "Punkt 2", "Punkt 1", "Dach" }));
    // Two steps take "Punkt 1" from index 0 to 2, past the category "Dach" as a whole and not into
    // it.
    commands.MoveSelectedDown();
    EXPECT_EQ(children(rohbau), QStringList({ "Punkt 2", "Dach", "Punkt 1" }));
    EXPECT_EQ(design->Tree()->FocusedNode(), first);
    EXPECT_TRUE(design->HasItemChanges());
    // Had this call done anything, the step up that follows would not bring back the order Punkt
    // 2, Punkt 1, Dach.
    commands.MoveSelectedDown(); // refused: the last child
    commands.MoveSelectedUp();
    EXPECT_EQ(children(rohbau), QStringList({ "Punkt 2", "Punkt 1", "Dach" }));
    design->Save();
    // A second page reads the list from the file, so the new order must have been stored with the
    // save.
    auto reopened = openDesign();
    EXPECT_EQ(children(entry(*reopened, "Rohbau")), QStringList({ "Punkt 2", "Punkt 1", "Dach" }));

    // A linked fill moves nothing.
    auto linked = openFill(FLinked);
    select(*linked, entry(*linked, "Punkt 1"));
    EXPECT_FALSE(TCheckListEntryCommands(*linked).CanMoveSelectedDown());
}

// Goes through the commands that change existing rows on one design, saves once and checks the
// results together on a second page. The steps build on each other: the duplicate made first stays
// in the list for all that follow.
TEST_F(EntryCommandsTest, DuplicateHideHighlightIndentAndLayout)
{
    auto design = openDesign();
    TCheckListEntryCommands commands(*design);
    TCheckListNode *row = entry(*design, "Punkt 2");
    select(*design, row);
    // Kind 0 means the selected row itself. The copy goes directly behind it and takes the focus,
    // and the numbers move up: "Punkt 3" goes from 3 to 4, while "Freitext" has no number before
    // or after.
    commands.Duplicate(0);
    TTreeListNode *copy = row->GetNextSibling();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<TCheckListNode *>(copy)->MainText(), QStringLiteral("Punkt 2"));
    EXPECT_EQ(design->Tree()->FocusedNode(), copy);
    EXPECT_EQ(numbers(*design),
        QStringList({ "Punkt 1=1", "Punkt 2=2", "Punkt 2=3", "Punkt 3=4", "Freitext=-" }));

    // Hiding: gone while hidden entries are not shown, counted, and back again.
    select(*design, row);
    commands.ToggleHidden(0);
    EXPECT_TRUE(row->IsHiddenItem());
    EXPECT_FALSE(row->Visible());
    EXPECT_EQ(design->HiddenCount(), 1);
    select(*design, entry(*design, "Punkt 1"));
    commands.ToggleHidden(citCategory); // the row's category
    EXPECT_TRUE(entry(*design, "Rohbau")->IsHiddenItem());
    // Hiding the category adds one for itself and none for the rows inside it: the row hidden
    // before and "Rohbau" make 2.
    EXPECT_EQ(design->HiddenCount(), 2);
    commands.ToggleHidden(citCategory);
    // Showing the category again leaves the row's own mark alone, so "Punkt 2" is still hidden and
    // counted.
    EXPECT_EQ(design->HiddenCount(), 1);

    select(*design, entry(*design, "Punkt 1"));
    // The value is one above the highest that is kept, so it is cut to 0x1FFFFFFF; a value inside
    // the range goes in unchanged.
    commands.ApplySelectedHighlightBack(0x20000000);
    EXPECT_EQ(entry(*design, "Punkt 1")->HighlightBack(), 0x1FFFFFFF);
    commands.ApplySelectedHighlightBack(0x00FF00);
    EXPECT_EQ(entry(*design, "Punkt 1")->HighlightBack(), 0x00FF00);
    commands.ApplySelectedIntent(2);
    EXPECT_EQ(entry(*design, "Punkt 1")->Intent(), 2);

    // A layout for the whole category only after Yes.
    TListLayout *plain = design->LayoutList()->GetItem(1);
    ASSERT_EQ(plain->DisplayName(), QStringLiteral("Ohne Nummer"));
    select(*design, entry(*design, "Rohbau"));
    dialogs->AddAnswer(TDialogResult::No);
    commands.ApplyLayout(plain);
    // After No the rows in the category keep their layout. "Punkt 3" is the one to look at, as it
    // lies a level deeper.
    EXPECT_NE(entry(*design, "Punkt 3")->OwnLayout(), plain);
    dialogs->AddAnswer(TDialogResult::Yes);
    commands.ApplyLayout(plain);
    EXPECT_EQ(entry(*design, "Punkt 1")->OwnLayout(), plain);
    EXPECT_EQ(entry(*design, "Punkt 3")->OwnLayout(), plain);
    // The layout reaches the rows at every level shown here, but the category between them keeps
    // the header layout, which is meant for categories and not for rows.
    EXPECT_EQ(entry(*design, "Dach")->OwnLayout(), design->LayoutList()->HeaderLayout());
    EXPECT_EQ(dialogs->Calls().last().text, ProgramText(TextId::AskApplyLayoutToCategory));
    design->Save();
    auto reopened = openDesign();
    EXPECT_EQ(
        entry(*reopened, "Punkt 3")->OwnLayout()->DisplayName(), QStringLiteral("Ohne Nummer"));
    EXPECT_EQ(entry(*reopened, "Punkt 1")->Intent(), 2);
    EXPECT_EQ(entry(*reopened, "Punkt 1")->HighlightBack(), 0x00FF00);
    EXPECT_TRUE(entry(*reopened, "Punkt 2")->IsHiddenItem());

    // Rows are duplicated in designs and copies only; a linked fill refuses.
    auto linked = openFill(FLinked);
    select(*linked, entry(*linked, "Punkt 1"));
    TCheckListEntryCommands(*linked).Duplicate(0);
    // The neighbour is still "Punkt 2", so no copy was put in between.
    EXPECT_EQ(entry(*linked, "Punkt 1")->GetNextSibling(), entry(*linked, "Punkt 2"));
    EXPECT_FALSE(linked->HasChanges());
}

TEST_F(EntryCommandsTest, TheEntryEditorPlacesNewRowsAndNotes)
{
    auto editor = std::make_shared<ScriptedEntryEditor>();
    SetEntryEditor(editor);
    auto fill = openFill(FCopied);
    TCheckListEntryCommands commands(*fill);
    TCheckListBildNode *picture = addPicture(*fill, entry(*fill, "Punkt 2"), "p", 40, 30);
    // A picture stands for the row it belongs to: "before the selection" then means before "Punkt
    // 2", not before the picture inside that row.
    select(*fill, picture);
    editor->Position = InsertChoiceText(C::BeforeSelection);
    editor->Text = QStringLiteral("Neu");
    commands.Insert(citEntry);
    EXPECT_EQ(
        children(entry(*fill, "Rohbau")), QStringList({ "Punkt 1", "Neu", "Punkt 2", "Dach" }));
    // Logs what the box offered, not what was chosen: the end of the category was preselected,
    // while the scripted answer asked for the place before the selection.
    EXPECT_EQ(editor->Calls.last(), QStringLiteral("3 new  Am Ende der Rubrik einfügen"));

    // Notes go under the extras node, numbered by their sort position; with a category
    // selected a fill's default is a note.
    select(*fill, entry(*fill, "Rohbau"));
    editor->Text = QStringLiteral("Erste");
    // Kind 0 leaves the choice of kind to the command. The editor's position still says before the
    // selection at this point, but notes have their fixed place and follow one another under the
    // extras node.
    commands.Insert(0);
    editor->Text = QStringLiteral("Zweite");
    commands.Insert(citNote);
    TCheckListNode *extras = fill->ExtrasNode();
    ASSERT_NE(extras, nullptr);
    EXPECT_EQ(children(extras), QStringList({ "Erste", "Zweite" }));
    EXPECT_EQ(static_cast<TCheckListNode *>(extras->Items(1))->Number(), QStringLiteral("*2"));
    // Kind 5 is the note. The "-" shows that no place was preselected for it.
    EXPECT_EQ(editor->Calls.last(), QStringLiteral("5 new -"));
    fill->Save();
    auto reopened = openFill(FCopied);
    EXPECT_EQ(children(reopened->ExtrasNode()), QStringList({ "Erste", "Zweite" }));
    EXPECT_EQ(
        children(entry(*reopened, "Rohbau")), QStringList({ "Punkt 1", "Neu", "Punkt 2", "Dach" }));

    // Without an editor nothing opens and nothing changes.
    SetEntryEditor(nullptr);
    // Both ways into the editor are tried, editing a row and inserting one, on a page that has
    // just been loaded and so has no changes of its own.
    select(*reopened, entry(*reopened, "Punkt 1"));
    reopened->Edit(0, nullptr);
    TCheckListEntryCommands(*reopened).Insert(citEntry);
    EXPECT_FALSE(reopened->HasChanges());
}

// Uses the real rich-text window instead of the scripted one, so the insert box, typing and both
// buttons take part.
TEST_F(EntryCommandsTest, TextBlocksAndHeadsGoThroughTheRichTextEditor)
{
    auto design = openDesign();
    design->show();
    select(*design, entry(*design, "Freitext"));
    // The editor as the user answers it: its insert box, a text, OK.
    QStringList seen;
    // Has to be called before the command, because the command does not return until the window is
    // closed. The timer fires inside the window's own event loop, fills it in and presses a
    // button. Position and Text are string literals, so keeping the bare pointers is fine.
    const auto answer = [&](const char *Position, const char *Text, bool Accept) {
        QTimer::singleShot(0, design.get(), [&seen, Position, Text, Accept] {
            auto *form = qobject_cast<THeadForm *>(QApplication::activeModalWidget());
            // Leaves only this function if another window or none is active; the test itself goes
            // on after it.
            ASSERT_NE(form, nullptr);
            // Notes the preselected place before it is changed, or "-" if the window shows no
            // insert box.
            seen << (form->InsertPanel->isVisible() ? form->InsertAt->currentText()
                                                    : QStringLiteral("-"));
            if (Position)
                form->InsertAt->setCurrentText(QString::fromUtf8(Position));
            // The cursor goes to the end first so that the keys add to an existing text and don't
            // land in front of it.
            form->RichText->moveCursor(QTextCursor::End);
            QTest::keyClicks(form->RichText, QString::fromUtf8(Text));
            (Accept ? form->ButtonAccept : form->ButtonCancel)->click();
        });
    };
    answer(" Vor der Auswahl einfügen", "Hinweis", true);
    TCheckListEntryCommands(*design).Insert(citTextBlock);
    // For a row on the top level the place behind it is preselected. The answer then picked the
    // place before it, which is where the block is found below.
    EXPECT_EQ(seen.last(), QStringLiteral(" Hinter der Auswahl einfügen"));
    TCheckListNode *block = ofType(*design, citTextBlock);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetNextSibling(), entry(*design, "Freitext"));
    EXPECT_TRUE(block->Texts(1).startsWith(QLatin1String("{\\rtf")));
    EXPECT_TRUE(block->Texts(1).contains(QLatin1String("Hinweis")));
    EXPECT_TRUE(block->Texts().GetValue(QUuid()).toString().contains(QLatin1String("Hinweis")));
    EXPECT_EQ(design->Tree()->FocusedNode(), block);

    // Editing shows no insert box; Cancel changes nothing.
    const QString stored = block->Texts(1);
    answer(nullptr, " mehr", false);
    design->Edit(0, nullptr);
    // The typed text was thrown away with Cancel, so the stored RTF must be the same as before,
    // character for character.
    EXPECT_EQ(seen.last(), QStringLiteral("-"));
    EXPECT_EQ(block->Texts(1), stored);

    // A page header has its fixed place and no insert box.
    answer(nullptr, "Kopf", true);
    TCheckListEntryCommands(*design).Insert(citPageHeader);
    EXPECT_EQ(seen.last(), QStringLiteral("-"));
    ASSERT_NE(design->PageHead(), nullptr);
    EXPECT_EQ(design->PageHead()->Index(), 0);
    design->Save();
    // Type 6 is the text block and 100 the page header, one row each.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Checklists] WHERE [ListID] = :p1 AND [Type] IN (6, 100)",
                  { QVariant(qlonglong(FDesign->ID())) }),
        2);
}

// Sends the tags of the ribbon buttons through RunEntryCommand and looks at the effect of each, so
// a tag tied to the wrong command shows up here.
TEST_F(EntryCommandsTest, RibbonTagsReachTheirCommands)
{
    auto design = openDesign();
    struct Case
    {
        int tag;
        int value;
        const char *selected;
        std::function<bool()> done;
    };
    // All cases run on the same design, so their order matters: tag 6 moves "Punkt 1" down to
    // index 1 and tag 7 brings it back to 0. Tag 41 hides the category of the selected row, tag 40
    // the selected entry itself.
    const Case cases[] = {
        { 6, 0, "Punkt 1", [&] { return entry(*design, "Punkt 1")->Index() == 1; } },
        { 7, 0, "Punkt 1", [&] { return entry(*design, "Punkt 1")->Index() == 0; } },
        { 8, 3, "Punkt 2", [&] { return entry(*design, "Punkt 2")->Intent() == 3; } },
        { 9, 0xFF, "Punkt 2", [&] { return entry(*design, "Punkt 2")->HighlightBack() == 0xFF; } },
        { 22, 0, "Punkt 3",
            [&] {
                return children(entry(*design, "Dach")) == QStringList({ "Punkt 3", "Punkt 3" });
            } },
        { 41, 0, "Punkt 3", [&] { return entry(*design, "Dach")->IsHiddenItem(); } },
        { 40, 0, "Freitext", [&] { return entry(*design, "Freitext")->IsHiddenItem(); } },
        { 104, 0, "Freitext",
            [&] {
                return GetCheckItemType(entry(*design, "Freitext")->GetPrevSibling())
                    == citPageBreak;
            } },
    };
    for (const Case &c : cases) {
        select(*design, entry(*design, c.selected));
        EXPECT_TRUE(RunEntryCommand(*design, c.tag, c.value)) << c.tag;
        EXPECT_TRUE(c.done()) << c.tag;
    }
    // False tells the caller that the tag is not an entry command.
    EXPECT_FALSE(RunEntryCommand(*design, 1));
    EXPECT_FALSE(RunEntryCommand(*design, 49));
}

TEST_F(EntryCommandsTest, ATableHeadTakesTheLayoutAndPlaceChosenInTheRowLayoutDialog)
{
    // The form is owned here, while the global pointer only refers to it. The tree of layouts and
    // the insert box are worked through the real controls.
    auto form = std::make_unique<TTbleForm>();
    TbleForm = form.get();
    form->InstallAsLayoutDialog();
    auto design = openDesign();
    select(*design, entry(*design, "Rohbau"));
    const QStringList before = children(design->Tree()->Nodes().Root());
    TListLayout *chosen = nullptr;
    // Set up before the insert for the same reason as with any modal window: the command waits in
    // the dialog's event loop, and the timer acts from there.
    QTimer::singleShot(0, form.get(), [&] {
        QComboBox *positions = form->InsertAt();
        // The end of the document is chosen although a category is selected, so a head that
        // ignored the box would end up in or beside "Rohbau" and not at the end of the root.
        positions->setCurrentIndex(positions->findText(InsertChoiceText(C::DocumentEnd)));
        auto *layouts = form->findChild<QTreeWidget *>(QStringLiteral("TreeList"));
        form->ActivateTree(layouts, layouts->topLevelItem(layouts->topLevelItemCount() - 1));
        // Read before the click on the button closes the dialog, to be compared with the layout of
        // the finished node.
        chosen = form->SelectedLayout();
        QTest::mouseClick(
            form->findChild<QPushButton *>(QStringLiteral("ButtonAccept")), Qt::LeftButton);
    });
    TCheckListEntryCommands(*design).Insert(citTableHeader);
    // A null here means the answer never got as far as choosing a layout, so the checks below
    // would have no basis.
    ASSERT_NE(chosen, nullptr);
    const QStringList after = children(design->Tree()->Nodes().Root());
    ASSERT_EQ(after.size(), before.size() + 1);
    // The inserted head takes the focus, which is how the test finds it among the heads of the
    // list.
    auto *head = static_cast<TCheckListNode *>(design->Tree()->FocusedNode());
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->ItemType(), citTableHeader);
    EXPECT_EQ(head->Layout(), chosen);
    EXPECT_TRUE(design->HasChanges());

    // Cancelled, nothing is inserted.
    QTimer::singleShot(0, form.get(), [&] {
        QTest::mouseClick(
            form->findChild<QPushButton *>(QStringLiteral("ButtonCancel")), Qt::LeftButton);
    });
    TCheckListEntryCommands(*design).Insert(citTableHeader);
    // Compared with the list after the first insert, so one more head from the cancelled dialog
    // would be noticed.
    EXPECT_EQ(children(design->Tree()->Nodes().Root()), after);
    // Cleared while the form is still alive, since the form is destroyed when the test ends and
    // the global pointer would then refer to freed memory.
    TbleForm = nullptr;
}

} // namespace pagetest
