/*
 * Carries out the entry commands of a list page: inserting, editing, deleting, duplicating,
 * moving, hiding and styling entries. RunEntryCommand maps a command number to a method of a
 * short-lived TCheckListEntryCommands, which works directly on the page's tree, its head and foot
 * fields and its change flags. Where the user picks the place of a new entry, InsertPositions
 * lists the choices, the dialog hands one back as text, and CreateAtChosenPosition makes the node
 * there. Init then gives the node its kind and layout, and Renumber brings numbers and sort
 * positions up to date.
 */
#include "checklists/ui/CheckListEntryCommands.h"

#include "checklists/model/CheckListBildNode.h"
#include "checklists/model/CheckListItemNode.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/ValueHash.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/CheckListBasePage.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/ListDialogTexts.h"
#include "checklists/ui/RichTextEntryEditor.h"
#include "checklists/ui/TbleForm.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Exception.h"
#include "sync/utils/SyncUtiles.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUuid>

#include <stdexcept>

namespace checklists {

using platform::dialogs::DialogService;
using platform::dialogs::TMessageKind;
using synchronisation::AskYesNo;

namespace {

// The holder is returned by reference so that SetEntryEditor can replace its content. It starts
// empty, and editEntry does nothing as long as it is.
std::shared_ptr<IEntryEditor> &entryEditor()
{
    static std::shared_ptr<IEntryEditor> editor;
    return editor;
}

std::shared_ptr<IRichTextEditor> &installedRichTextEditor()
{
    static std::shared_ptr<IRichTextEditor> editor;
    return editor;
}

// An installed editor takes precedence. The standard one is made at the first call that finds none
// installed and is then kept, so installing a null pointer leads back to it.
std::shared_ptr<IRichTextEditor> richTextEditor()
{
    if (installedRichTextEditor())
        return installedRichTextEditor();
    static const auto standard = std::make_shared<TRichTextEntryEditor>();
    return standard;
}

bool isRichTextKind(int Kind)
{
    return Kind == citTextBlock || Kind == citPageHeader || Kind == citIntroText
        || Kind == citPageFooter || Kind == citClosureText;
}

// These are the rich text kinds without citTextBlock. The page keeps one field for each of them,
// so they are taken from TakeHeadFootEntry instead of being placed by choice.
bool isHeadFootKind(int Kind)
{
    return Kind == citPageHeader || Kind == citIntroText || Kind == citPageFooter
        || Kind == citClosureText;
}

struct ChoiceText
{
    TInsertChoice choice;
    TextId text;
};

// The table is read in both directions. Two choices with the same text could not be told apart on
// the way back, as the first match wins.
const ChoiceText ChoiceTexts[] = {
    { TInsertChoice::DocumentStart, TextId::InsertAtDocumentStart },
    { TInsertChoice::DocumentEnd, TextId::InsertAtDocumentEnd },
    { TInsertChoice::CategoryStart, TextId::InsertAtCategoryStart },
    { TInsertChoice::CategoryEnd, TextId::InsertAtCategoryEnd },
    { TInsertChoice::IntoCategory, TextId::InsertIntoCategory },
    { TInsertChoice::BeforeSelection, TextId::InsertBeforeSelection },
    { TInsertChoice::BehindSelection, TextId::InsertAfterSelection },
};

// A selected picture counts as its row.
TCheckListNode *skipPictures(TCheckListNode *Node)
{
    return Node ? Node->Skip(TCheckItemTypes { citImage }) : nullptr;
}

} // namespace

QString InsertChoiceText(TInsertChoice Choice)
{
    for (const ChoiceText &entry : ChoiceTexts) {
        if (entry.choice == Choice)
            return ProgramText(entry.text);
    }
    return QString();
}

// The text has to come from InsertChoiceText under the same program texts, because it is compared
// literally. A text that matches no choice raises an exception instead of picking some default
// place.
TInsertChoice InsertChoiceFromText(const QString &Text)
{
    for (const ChoiceText &entry : ChoiceTexts) {
        if (ProgramText(entry.text) == Text)
            return entry.choice;
    }
    throw platform::rtl::Exception(QStringLiteral("Unknown InsertAt-Value!"));
}

void SetEntryEditor(std::shared_ptr<IEntryEditor> Editor)
{
    entryEditor() = std::move(Editor);
}

void SetRichTextEditor(std::shared_ptr<IRichTextEditor> Editor)
{
    installedRichTextEditor() = std::move(Editor);
}

// The result tells whether Tag is a known command, not whether anything changed: the called method
// may still return early, for example on a locked list. Value is used by the commands 8 and 9
// alone.
bool RunEntryCommand(TCheckListBasePage &Page, int Tag, int Value)
{
    struct Insert
    {
        int tag;
        int kind;
    };
    // Kind 0 leaves it to Insert to choose a kind that suits the list and the selection.
    static const Insert inserts[] = { { 10, 0 }, { 11, citTableHeader }, { 12, citCategory },
        { 13, citEntry }, { 14, citImage }, { 15, citNote }, { 16, citTextBlock },
        { 100, citPageHeader }, { 101, citIntroText }, { 102, citClosureText },
        { 103, citPageFooter }, { 104, citPageBreak } };
    TCheckListEntryCommands commands(Page);
    for (const Insert &insert : inserts) {
        if (insert.tag == Tag) {
            commands.Insert(insert.kind);
            return true;
        }
    }
    switch (Tag) {
    case 6:
        commands.MoveSelectedDown();
        return true;
    case 7:
        commands.MoveSelectedUp();
        return true;
    case 8:
        commands.ApplySelectedIntent(Value);
        return true;
    case 9:
        commands.ApplySelectedHighlightBack(Value);
        return true;
    case 22:
        commands.Duplicate(0);
        return true;
    case 40:
        commands.ToggleHidden(0);
        return true;
    case 41:
        commands.ToggleHidden(citCategory);
        return true;
    default:
        return false;
    }
}

TCheckListEntryCommands::TCheckListEntryCommands(TCheckListBasePage &Page)
    : FPage(Page)
{
}

TTreeListNode *TCheckListEntryCommands::root() const
{
    return FPage.FTree->Nodes().Root();
}

void TCheckListEntryCommands::focus(TTreeListNode *Node)
{
    FPage.FTree->SetFocusedNode(Node);
}

// --- creating entries ---

TCheckListItemNode *TCheckListEntryCommands::createAtRoot(bool AtEnd)
{
    // A head or foot entry guides the place only while it lies directly under the root, since its
    // index is used as an index among the root's children.
    TTreeListNode *top = root();
    const auto onTop
        = [top](TTreeListNode *Node) { return Node && Node->Parent() == top ? Node : nullptr; };
    auto node = std::make_unique<TCheckListItemNode>();
    // The start of the list lies behind the intro text, else behind the page header, else at 0.
    // With the page header at 0 and the intro text at 1 the new node gets index 2.
    if (!AtEnd) {
        int index = 0;
        if (TTreeListNode *head = onTop(FPage.FFileHead))
            index = head->Index() + 1;
        else if (TTreeListNode *page = onTop(FPage.FPageHead))
            index = page->Index() + 1;
        return static_cast<TCheckListItemNode *>(top->InsertChild(index, std::move(node)));
    }
    // The order of this list matters: the first node found is the one the new entry goes in front
    // of. With extras node, closure text and page footer all present, the entry lands before the
    // extras node and so before all three.
    for (TTreeListNode *before :
        { onTop(FPage.FExtrasNode), onTop(FPage.FFileFoot), onTop(FPage.FPageFoot) }) {
        if (before)
            return static_cast<TCheckListItemNode *>(
                top->InsertChild(before->Index(), std::move(node)));
    }
    return static_cast<TCheckListItemNode *>(top->AddChild(std::move(node)));
}

// Position says where the node goes relative to Node: 0 and 1 are first and last among its
// siblings, 2 and 3 first and last among its children, 4 and 5 directly before and behind it. A
// null Node stands for the root. The result is not initialised yet; the caller has to call Init.
TCheckListItemNode *TCheckListEntryCommands::CreateEntryNode(TTreeListNode *Node, int Position)
{
    TTreeListNode *top = root();
    if (!Node)
        Node = top;
    // The root has no siblings, so before and behind it turn into first and last below it: 4
    // becomes 2 and 5 becomes 3. Without this the cases 4 and 5 would go through a null parent.
    if (Node == top && (Position == 4 || Position == 5))
        Position -= 2;
    // First and last among the siblings are the same as first and last child of the parent, so 0
    // and 1 are rewritten to 2 and 3. This also sends top-level places through createAtRoot, which
    // respects the head and foot entries.
    if (Position == 0 || Position == 1) {
        Node = Node->Parent() ? Node->Parent() : top;
        Position += 2;
    }
    auto node = std::make_unique<TCheckListItemNode>();
    switch (Position) {
    case 2:
        if (Node == top)
            return createAtRoot(false);
        return static_cast<TCheckListItemNode *>(Node->AddChildFirst(std::move(node)));
    case 3:
        if (Node == top)
            return createAtRoot(true);
        return static_cast<TCheckListItemNode *>(Node->AddChild(std::move(node)));
    case 4:
        return static_cast<TCheckListItemNode *>(
            Node->Parent()->InsertChild(Node->Index(), std::move(node)));
    case 5:
        return static_cast<TCheckListItemNode *>(
            Node->Parent()->InsertChild(Node->Index() + 1, std::move(node)));
    default:
        throw std::invalid_argument("insert position out of range");
    }
}

// Collects the places offered for a new entry of this kind, judged by the selection, and the index
// of the suggested one. The start and end of the document are offered in every case, so the list
// is never empty.
TInsertPositions TCheckListEntryCommands::InsertPositions(int Kind) const
{
    TInsertPositions result;
    TCheckListNode *selected = skipPictures(FPage.GetSelectedNode());
    const int type = selected ? selected->ItemType() : citNone;
    const bool isExtras = selected && selected == FPage.FExtrasNode;
    int categories = 0;
    int children = 0;
    // A selected note adds no places of its own and leaves the category count at 0, so only the
    // two document choices remain for it.
    if (type != citNone && type != citNote) {
        if (!isExtras) {
            categories = selected->CountParent(citCategory, true);
            if (TCheckListNode *category = selected->GetParent(citCategory, true))
                children = category->Count();
        }
        // Nothing is offered before a page header or intro text, and nothing behind a closure
        // text, page footer or the extras node, so the outer entries keep their places.
        if (type != citIntroText && type != citPageHeader)
            result.Choices << TInsertChoice::BeforeSelection;
        if (!isExtras && type != citClosureText && type != citPageFooter)
            result.Choices << TInsertChoice::BehindSelection;
    }
    // Categories nest two deep at most. With a count of 2 at the selection, a new category gets no
    // choice inside it while a row still does; with a count of 1 both do.
    const bool category
        = (Kind == citCategory && categories == 1) || (Kind != citCategory && categories > 0);
    if (category) {
        if (children == 0)
            result.Choices << TInsertChoice::IntoCategory;
        else
            result.Choices << TInsertChoice::CategoryStart << TInsertChoice::CategoryEnd;
    }
    result.Choices << TInsertChoice::DocumentStart << TInsertChoice::DocumentEnd;

    // Each branch names a choice that was added above under the same condition, so the search
    // below finds it. For a new row with a top-level row selected, the choices are before, behind,
    // start and end, and the preselected index is 1.
    TInsertChoice preselected = TInsertChoice::BehindSelection;
    if (type == citPageHeader || type == citIntroText)
        preselected = TInsertChoice::DocumentStart;
    else if (isExtras || type == citPageFooter || type == citClosureText)
        preselected = TInsertChoice::DocumentEnd;
    else if (category)
        preselected = children == 0 ? TInsertChoice::IntoCategory : TInsertChoice::CategoryEnd;
    else if (type == citNone || type == citNote)
        preselected = TInsertChoice::DocumentEnd;
    result.Preselected = int(result.Choices.indexOf(preselected));
    return result;
}

// The box holds nothing but the texts, so the caller passes the chosen text to
// CreateAtChosenPosition to get the place back.
void TCheckListEntryCommands::FillInsertPositions(QComboBox &Box, int Kind) const
{
    const TInsertPositions positions = InsertPositions(Kind);
    Box.clear();
    for (TInsertChoice choice : positions.Choices)
        Box.addItem(InsertChoiceText(choice));
    Box.setCurrentIndex(positions.Preselected);
}

TCheckListItemNode *TCheckListEntryCommands::CreateAtChosenPosition(
    const QString &Text, TCheckListNode *Selected)
{
    // Reading the text first means that an unknown one throws before any node has been made.
    const TInsertChoice choice = InsertChoiceFromText(Text);
    // Row and category are worked out again in the same way as in InsertPositions, so Selected
    // should be the selection for which the choices were offered. If one of them is null,
    // CreateEntryNode falls back to the root.
    TCheckListNode *row = skipPictures(Selected);
    TCheckListNode *category = row ? row->GetParent(citCategory, true) : nullptr;
    switch (choice) {
    case TInsertChoice::DocumentStart:
        return CreateEntryNode(nullptr, 2);
    case TInsertChoice::DocumentEnd:
        return CreateEntryNode(nullptr, 3);
    case TInsertChoice::CategoryStart:
        return CreateEntryNode(category, 2);
    // Both choices append at the end; in an empty category that is simply its first child.
    case TInsertChoice::CategoryEnd:
    case TInsertChoice::IntoCategory:
        return CreateEntryNode(category, 3);
    case TInsertChoice::BeforeSelection:
        return CreateEntryNode(row, 4);
    case TInsertChoice::BehindSelection:
        return CreateEntryNode(row, 5);
    }
    return nullptr;
}

// --- insert and edit ---

void TCheckListEntryCommands::Insert(int Kind)
{
    if (FPage.CopyState() == csLock)
        return;
    const int selectedType = FPage.GetSelectedType();
    const bool rowSelected
        = selectedType == citEntry || selectedType == citImage || selectedType == citNote;
    // In a filled list, kind 0 means a picture when a row, picture or note is selected, and a new
    // note otherwise. In a design it means a row as soon as something is selected, and a table
    // head when nothing is.
    if (Kind == 0) {
        if (FPage.FillID() > 0)
            Kind = rowSelected ? citImage : citNote;
        else
            Kind = FPage.GetSelectedNode() ? citEntry : citTableHeader;
    }
    switch (Kind) {
    // A picture needs a row or note to hang under, so without one the command does nothing.
    case citImage:
        if (rowSelected)
            InsertPictures();
        return;
    case citTableHeader:
        insertTableHead();
        return;
    case citPageBreak:
        insertPageBreak();
        return;
    default:
        if (isRichTextKind(Kind))
            editRichText(Kind, nullptr);
        else
            editEntry(Kind, nullptr, nullptr);
        return;
    }
}

// A page break is made without a dialog, so its place follows from the kind of the selected entry,
// and it goes to the end of the list when nothing is selected.
void TCheckListEntryCommands::insertPageBreak()
{
    TCheckListNode *selected = skipPictures(FPage.GetSelectedNode());
    TListLayout *layout = nullptr;
    TCheckListItemNode *node = nullptr;
    FPage.FTree->BeginUpdate();
    if (selected) {
        // The break takes over the layout of the selected entry; the default layout steps in when
        // there is none.
        layout = selected->Layout();
        int position = 4;
        // Behind a page header, intro text or table head, and before a page footer or closure
        // text, the break stays between the head and foot of the list. A selected category takes
        // it in as its last child.
        switch (selected->ItemType()) {
        case citPageHeader:
        case citIntroText:
        case citTableHeader:
            position = 5;
            break;
        case citPageFooter:
        case citClosureText:
            position = 4;
            break;
        case citCategory:
            position = 3;
            break;
        default:
            // After the last of its siblings, not below it: a row keeps no children but
            // its pictures.
            position = selected->GetNextSibling() ? 4 : 5;
            break;
        }
        node = CreateEntryNode(selected, position);
    } else {
        node = CreateEntryNode(nullptr, 3);
    }
    node->Init(
        &FPage.ListInfos(), citPageBreak, 0, layout ? layout : FPage.LayoutList()->DefaultLayout());
    FPage.Renumber(true, true);
    FPage.FTree->EndUpdate();
    focus(node);
    // Set outright, because Renumber raises the flag only if an entry reports changes.
    FPage.FHasItemChanges = true;
}

void TCheckListEntryCommands::insertTableHead()
{
    // The program's row-layout dialog offers the insert positions in teInsert.
    TTbleForm *layouts = LayoutForm();
    if (!layouts)
        return;
    QComboBox *positions = layouts->InsertAt();
    // The box belongs to the dialog, so it must be filled before the dialog opens; its current
    // text is read after the dialog has closed.
    FillInsertPositions(*positions, citTableHeader);
    if (!FPage.ShowLayoutDialog(false, teInsert, -1))
        return;
    TListLayout *layout = layouts->SelectedLayout();
    if (!layout)
        return;
    TCheckListNode *selected = FPage.GetSelectedNode();
    FPage.FTree->BeginUpdate();
    TCheckListItemNode *node = nullptr;
    // CreateAtChosenPosition throws on an unknown text. Without the EndUpdate in the handler, the
    // BeginUpdate above would stay unbalanced.
    try {
        node = CreateAtChosenPosition(positions->currentText(), selected);
        node->Init(&FPage.ListInfos(), citTableHeader, 0, layout);
        // The level is known only once the node hangs in the tree, so this has to follow the
        // insertion.
        node->SetHeaderLevel(node->Level());
        FPage.Renumber(true, true);
    } catch (...) {
        FPage.FTree->EndUpdate();
        throw;
    }
    FPage.FTree->EndUpdate();
    focus(node);
    FPage.FHasItemChanges = true;
}

// Kind 0 opens the selected entry itself; another kind looks for an entry of that kind from the
// selection upwards, for instance the category around a row. The editor is then chosen by the kind
// of the node found.
void TCheckListEntryCommands::Edit(int Kind, TListColumn *Column)
{
    TCheckListNode *selected = FPage.GetSelectedNode();
    if (!selected)
        return;
    TCheckListNode *node = Kind == 0 ? selected : selected->GetParent(TCheckItemType(Kind), true);
    if (!node)
        return;
    if (isRichTextKind(node->ItemType()))
        editRichText(node->ItemType(), node);
    else
        editEntry(node->ItemType(), node, Column);
}

void TCheckListEntryCommands::editEntry(int Kind, TCheckListNode *Node, TListColumn *Column)
{
    const std::shared_ptr<IEntryEditor> editor = entryEditor();
    // A new picture cannot be made here because it starts from a file; InsertPictures does that. A
    // node of another kind than the one asked for is refused as well.
    if (!editor || (Node && Node->ItemType() != Kind) || (!Node && Kind == citImage))
        return;
    // A row whose values may not change (a locked list, a design row of a linked list) still
    // opens, read-only, so its content can be read; nothing is applied afterwards. The node
    // the program makes for a fill's notes is no row and does not open.
    const bool readOnly = Node && !FPage.CanEditNode(Node, cleValue);
    if (readOnly && !Node->EditAndSave())
        return;
    TCheckListNode *selected = FPage.GetSelectedNode();
    TListLayoutList *layouts = FPage.LayoutList();
    TListLayout *layout = Node ? Node->Layout() : nullptr;
    // An existing entry brings its own layout. For a new one, categories and notes have fixed
    // layouts, other kinds follow the selected entry, and the default layout is the last resort.
    if (!layout) {
        if (Kind == citCategory)
            layout = layouts->HeaderLayout();
        else if (Kind == citNote)
            layout = layouts->ExtrasLayout();
        else if (selected)
            layout = selected->FindItemLayout(layouts);
        if (!layout)
            layout = layouts->DefaultLayout();
    }
    QStringList positions;
    int preselected = -1;
    // Only new entries that the user may place get a list of positions. A note goes below the
    // extras node, so its list stays empty and the preselected index stays -1.
    if (!Node && Kind != citNote) {
        const TInsertPositions choices = InsertPositions(Kind);
        for (TInsertChoice choice : choices.Choices)
            positions << InsertChoiceText(choice);
        preselected = choices.Preselected;
    }
    // The order of the two conditions matters: the dialog has to run first, so that a read-only
    // entry is shown before the method leaves without applying anything.
    if (!editor->Execute(Kind, FPage, layout, Column, Node, positions, preselected) || readOnly)
        return;

    TCheckListItemTree *tree = FPage.FTree;
    tree->BeginUpdate();
    try {
        if (Kind == citImage || Kind == citNote) {
            // Since new pictures were refused above, a missing node here means a new note. The
            // extras node that holds the notes is made when the first one needs it.
            if (!Node) {
                TCheckListItemNode *extras = FPage.FExtrasNode;
                if (!extras)
                    extras = FPage.CreateExtrasNode();
                auto *note = static_cast<TCheckListItemNode *>(
                    extras->AddChild(std::make_unique<TCheckListItemNode>()));
                note->Init(&FPage.ListInfos(), citNote, 0, layouts->ExtrasLayout());
                note->SetHeaderLevel(note->Level());
                // The sort position is the index below the extras node and counts from 0, while
                // the number shown counts from 1: the third note has position 2 and the number *3.
                note->SetSort(note->Index());
                note->SetNumber(QLatin1Char('*') + QString::number(note->Sort() + 1));
                extras->Expand(false);
                Node = note;
            }
            editor->Apply(*Node);
            FPage.FHasItemChanges = FPage.HasEntryChanges(Node);
        } else if (Node) {
            // The entry is redrawn and the change flag worked out again only when the editor
            // reports that it changed something.
            if (editor->Apply(*Node)) {
                FPage.FHasItemChanges = FPage.HasEntryChanges(Node);
                Node->Invalidate();
            }
        } else {
            TCheckListItemNode *created = CreateAtChosenPosition(editor->InsertAt(), selected);
            TListLayout *chosen = editor->SelectedLayout();
            // Init comes before Apply, so that the editor writes into an entry that already has
            // its kind and layout. The layout picked in the dialog wins over the one the dialog
            // was opened with.
            created->Init(&FPage.ListInfos(), TCheckItemType(Kind), 0, chosen ? chosen : layout);
            created->SetHeaderLevel(created->Level());
            editor->Apply(*created);
            // The new entry takes the intent of the nearest visible entry before it among its
            // siblings. Hidden ones are skipped, and the loop ends at the first visible one. As
            // this runs after Apply, it replaces an intent set there.
            for (TTreeListNode *previous = created->GetPrevSibling(); previous;
                 previous = previous->GetPrevSibling()) {
                if (!previous->Visible())
                    continue;
                if (auto *entry = dynamic_cast<TCheckListNode *>(previous))
                    created->SetIntent(entry->Intent());
                break;
            }
            // The flag for the new entry is raised here, through the check for changes.
            FPage.Renumber(true, true);
            Node = created;
        }
    } catch (...) {
        tree->EndUpdate();
        throw;
    }
    tree->EndUpdate();
    focus(Node);
    FPage.DoSelectionChanged();
}

// Returns the single entry of a head or foot kind, making it if the page has none. The two
// pointers select the page's field and its flag, so the code below serves all four kinds. Other
// kinds give null, which is why the caller checks the kind first.
TCheckListItemNode *TCheckListEntryCommands::TakeHeadFootEntry(int Kind)
{
    TCheckListItemNode **entry = nullptr;
    bool *has = nullptr;
    switch (Kind) {
    case citPageHeader:
        entry = &FPage.FPageHead;
        has = &FPage.FHasPageHead;
        break;
    case citIntroText:
        entry = &FPage.FFileHead;
        has = &FPage.FHasFileHead;
        break;
    case citPageFooter:
        entry = &FPage.FPageFoot;
        has = &FPage.FHasPageFoot;
        break;
    case citClosureText:
        entry = &FPage.FFileFoot;
        has = &FPage.FHasFileFoot;
        break;
    default:
        return nullptr;
    }
    // Delete keeps the pointer to the entry and clears just the flag, so a removed entry is still
    // found here until it is taken out of the tree.
    if (*entry) {
        // A deleted one comes back with its row.
        (*entry)->SetState(Normal);
        (*entry)->SetVisible(true);
        *has = true;
        return *entry;
    }
    TTreeListNode *top = root();
    const auto onTop
        = [top](TTreeListNode *Node) { return Node && Node->Parent() == top ? Node : nullptr; };
    // Under the root the order is page header, intro text, content, closure text, page footer.
    // With a page header at 0 the intro text goes to 1; with a page footer at 9 the closure text
    // takes 9 and moves the footer to 10.
    int index = 0;
    switch (Kind) {
    case citPageHeader:
        index = 0;
        break;
    case citIntroText:
        index = onTop(FPage.FPageHead) ? FPage.FPageHead->Index() + 1 : 0;
        break;
    case citPageFooter:
        index = top->Count();
        break;
    default:
        index = onTop(FPage.FPageFoot) ? FPage.FPageFoot->Index() : top->Count();
        break;
    }
    // The tree owns the node; the page's field merely points to it.
    auto *node = static_cast<TCheckListItemNode *>(
        top->InsertChild(index, std::make_unique<TCheckListItemNode>()));
    node->Init(&FPage.ListInfos(), TCheckItemType(Kind), 0, FPage.LayoutList()->DefaultLayout());
    *entry = node;
    *has = true;
    return node;
}

// Stores both forms of the text, of which the RTF is the one editRichText hands to the editor when
// the entry is opened again. The two checks run after both values are set, so that they compare
// the complete new content. The page's flag is raised if needed but not cleared here.
void TCheckListEntryCommands::StoreRichText(
    TCheckListNode &Node, const QString &Rtf, const QString &Html)
{
    Node.Texts().SetValue(QUuid(), Html);
    Node.SetValue(1, Rtf);
    Node.CheckItemChanged();
    Node.CheckDataChanged();
    FPage.Renumber(true, true);
    if (Node.IsChanged())
        FPage.FHasItemChanges = true;
}

void TCheckListEntryCommands::editRichText(int Kind, TCheckListNode *Node)
{
    const std::shared_ptr<IRichTextEditor> editor = richTextEditor();
    if (!editor)
        return;
    // Unlike editEntry, an entry whose value may not change does not open at all.
    if (Node && !FPage.CanEditNode(Node, cleValue))
        return;
    TCheckListNode *selected = FPage.GetSelectedNode();
    QStringList positions;
    int preselected = -1;
    // Only a new text block has a choice of place, since the head and foot kinds have fixed ones.
    if (!Node && Kind == citTextBlock) {
        const TInsertPositions choices = InsertPositions(Kind);
        for (TInsertChoice choice : choices.Choices)
            positions << InsertChoiceText(choice);
        preselected = choices.Preselected;
    }
    // Nothing has been created up to here, so cancelling leaves the tree as it was.
    if (!editor->Execute(Kind, FPage, Node ? Node->Texts(1) : QString(), positions, preselected))
        return;
    if (!Node) {
        TCheckListItemNode *created = isHeadFootKind(Kind)
            ? TakeHeadFootEntry(Kind)
            : CreateAtChosenPosition(editor->InsertAt(), selected);
        // A node from CreateAtChosenPosition has no kind yet. One from TakeHeadFootEntry was
        // initialised there or is an older one brought back, and must not be initialised again.
        if (created->ItemType() == citNone)
            created->Init(
                &FPage.ListInfos(), TCheckItemType(Kind), 0, FPage.LayoutList()->DefaultLayout());
        Node = created;
        focus(Node);
    }
    StoreRichText(*Node, editor->RtfValue(), editor->HtmlValue());
    FPage.DoSelectionChanged();
}

// --- pictures ---

void TCheckListEntryCommands::InsertPictures()
{
    TCheckListNode *row = FPage.GetSelectedNode();
    // With a picture selected, its parent row is used, so that the new pictures become its
    // siblings and not its children.
    if (row && row->ItemType() == citImage)
        row = dynamic_cast<TCheckListNode *>(row->Parent());
    if (!row)
        return;
    const QStringList files
        = DialogService()->ChooseOpenFiles(ProgramText(TextId::InsertBildButtonCaption), QString(),
            ListDialogText(ListDialogTextId::PictureFilesFilter));
    // The row is determined once before the loop, because each import moves the focus to the new
    // picture. The first failure ends the loop; pictures added before it stay.
    for (const QString &file : files) {
        if (!importPicture(file, row))
            break;
    }
}

// Puts a copy of the picture and a thumbnail into the temporary folder and then hangs a picture
// node below the row. The files come first, so a failure leaves the tree unchanged. The result
// tells the caller whether to go on with the next file.
bool TCheckListEntryCommands::importPicture(const QString &File, TCheckListNode *Row)
{
    const QFileInfo info(File);
    const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const QString extension = info.suffix().toLower();
    // Picture and thumbnail share one new unique name, so files with the same name from different
    // folders do not collide.
    const QString base = TempPath + QLatin1Char('/') + guid;
    // JPEG and PNG files are copied as they are, other formats are converted to PNG. From Plan.BMP
    // comes a file ending in _img.png with the display name Plan.png; Photo.JPG stays a JPEG and
    // keeps its name.
    const bool keep = extension == QLatin1String("jpg") || extension == QLatin1String("jpeg")
        || extension == QLatin1String("png");
    const QString picture
        = base + QStringLiteral("_img.") + (keep ? extension : QStringLiteral("png"));
    const QString icon = base + QStringLiteral("_ico.png");
    const QString name = keep ? info.fileName() : info.completeBaseName() + QStringLiteral(".png");
    try {
        if (keep) {
            // QFile::copy does not overwrite an existing file, so the target is removed first.
            QFile::remove(picture);
            QFile source(File);
            if (!source.copy(picture))
                throw platform::rtl::EReadError(source.errorString());
        } else {
            const QImage image = ReadPicture(File);
            if (image.isNull())
                throw platform::rtl::EReadError(
                    QStringLiteral("The picture \"%1\" cannot be read.").arg(File));
            if (!image.save(picture, "PNG"))
                throw platform::rtl::EWriteError(
                    QStringLiteral("\"%1\" cannot be written.").arg(picture));
        }
        SaveThumbnail(File, icon, 150);
    } catch (const std::exception &e) {
        // Whatever was written before the failure is removed again; for a file that does not exist
        // this has no effect.
        QFile::remove(picture);
        QFile::remove(icon);
        DialogService()->ShowMessage(
            ListDialogText(ListDialogTextId::PictureImportFailed)
                .arg(QDir::toNativeSeparators(File), QString::fromUtf8(e.what())),
            QString(), TMessageKind::Error);
        return false;
    }

    auto *node
        = static_cast<TCheckListBildNode *>(Row->AddChild(std::make_unique<TCheckListBildNode>()));
    node->Init(&FPage.ListInfos(), picture, icon, name, FPage.LayoutList()->ImagesLayout());
    node->SetHeaderLevel(node->Level());
    const TListLayout *layout = Row->Layout();
    // The new node is already counted, so the second picture of row 3 gets the number 3.2. Without
    // a number column in the row's layout, the whole list is numbered instead, keeping its sort
    // positions.
    if (layout && layout->HasColumn(lctNumbers))
        node->SetNumber(Row->Number() + QLatin1Char('.') + QString::number(Row->Count()));
    else
        FPage.Renumber(false, false);
    Row->Expand(false);
    focus(node);
    FPage.FHasItemChanges = true;
    FPage.DoSelectionChanged();
    return true;
}

// --- delete, duplicate ---

TCheckListNode *TCheckListEntryCommands::target(int Kind) const
{
    TCheckListNode *selected = FPage.GetSelectedNode();
    // Kind 0 means the selection itself, and no selection gives null. Another kind is searched
    // from the selection upwards, so a command for categories also works from a row inside one.
    if (!selected || Kind == 0)
        return selected;
    return selected->GetParent(TCheckItemType(Kind), true);
}

QString TCheckListEntryCommands::deleteQuestion(int Kind) const
{
    // The copy state csItem selects the wording for designs, every other state the one for filled
    // lists. Pictures, notes and the kinds in the default branch have a single wording.
    const bool design = FPage.CopyState() == csItem;
    switch (Kind) {
    case citCategory:
        return ProgramText(
            design ? TextId::AskDeleteCategoryDesign : TextId::AskDeleteCategoryFill);
    case citTableHeader:
        return ProgramText(
            design ? TextId::AskDeleteTableHeaderDesign : TextId::AskDeleteTableHeaderFill);
    case citPageHeader:
        return ProgramText(
            design ? TextId::AskDeletePageHeaderDesign : TextId::AskDeletePageHeaderFill);
    case citIntroText:
        return ProgramText(
            design ? TextId::AskDeleteIntroTextDesign : TextId::AskDeleteIntroTextFill);
    case citPageFooter:
        return ProgramText(
            design ? TextId::AskDeletePageFooterDesign : TextId::AskDeletePageFooterFill);
    case citClosureText:
        return ProgramText(
            design ? TextId::AskDeleteClosureTextDesign : TextId::AskDeleteClosureTextFill);
    case citImage:
        return ProgramText(TextId::AskDeletePicture);
    case citNote:
        return ProgramText(TextId::AskDeleteRow);
    default:
        return ProgramText(TextId::AskDeleteRowLinked);
    }
}

// Deleting only marks the entry: it stays in the tree as a tombstone until SaveEntries has written
// it. Unlike in Duplicate, kind 0 does nothing here.
void TCheckListEntryCommands::Delete(int Kind)
{
    if (Kind == 0 || FPage.CopyState() == csLock)
        return;
    TCheckListNode *node = target(Kind);
    if (!node || !FPage.CanEditNode(node, cleDelete))
        return;
    if (!AskYesNo(deleteQuestion(node->ItemType()), FPage.Caption()))
        return;
    node->SetState(Deleted);
    // Only the flags are cleared. The pointers stay, so that TakeHeadFootEntry can bring the entry
    // back.
    if (node == FPage.FPageHead)
        FPage.FHasPageHead = false;
    if (node == FPage.FFileHead)
        FPage.FHasFileHead = false;
    if (node == FPage.FPageFoot)
        FPage.FHasPageFoot = false;
    if (node == FPage.FFileFoot)
        FPage.FHasFileFoot = false;
    FPage.Renumber(true, true);
    // The old flag is kept in the expression, so a deletion cannot hide changes noted earlier.
    FPage.FHasItemChanges = FPage.FHasItemChanges || FPage.HasEntryChanges(node);
    FPage.DoSelectionChanged();
}

void TCheckListEntryCommands::Duplicate(int Kind)
{
    TCheckListNode *source = target(Kind);
    if (!source)
        return;
    const TCopyState state = FPage.CopyState();
    // Rows can be duplicated in the states csItem and csCopy, notes in every state except csLock;
    // no other kind can be duplicated.
    const bool allowed = (source->ItemType() == citEntry && (state == csItem || state == csCopy))
        || (source->ItemType() == citNote && state != csLock);
    if (!allowed)
        return;
    FPage.FTree->BeginUpdate();
    // Position 5 puts the copy directly behind its source, under the same parent.
    TCheckListItemNode *copy = CreateEntryNode(source, 5);
    copy->Init(*source);
    copy->SetHeaderLevel(copy->Level());
    FPage.Renumber(true, true);
    FPage.FTree->EndUpdate();
    focus(copy);
    FPage.FHasItemChanges = true;
    FPage.DoSelectionChanged();
}

// --- moving ---

namespace {

// The extras node may be null, in which case only the kind decides.
bool isFixedOrExtras(const TCheckListNode *Node, const TCheckListNode *Extras)
{
    return Node == Extras || isHeadFootKind(Node->ItemType());
}

} // namespace

bool TCheckListEntryCommands::CanMoveSelectedDown() const
{
    TCheckListNode *node = FPage.GetSelectedNode();
    if (!node || !FPage.CanEditNode(node, cleMove) || isFixedOrExtras(node, FPage.FExtrasNode))
        return false;
    TTreeListNode *next = node->GetNextSibling();
    if (!next)
        return false;
    // Inside a category every following sibling may be passed. Directly under the root, the extras
    // node, closure text and page footer have to stay behind the content, so the move stops in
    // front of them.
    if (node->Parent() != root())
        return true;
    const int type = GetCheckItemType(next);
    return type != citClosureText && type != citPageFooter && next != FPage.FExtrasNode;
}

bool TCheckListEntryCommands::CanMoveSelectedUp() const
{
    TCheckListNode *node = FPage.GetSelectedNode();
    if (!node || !FPage.CanEditNode(node, cleMove) || isFixedOrExtras(node, FPage.FExtrasNode))
        return false;
    TTreeListNode *previous = node->GetPrevSibling();
    if (!previous)
        return false;
    // The mirror of the check for moving down: directly under the root, an entry may not pass the
    // intro text or the page header.
    if (node->Parent() != root())
        return true;
    const int type = GetCheckItemType(previous);
    return type != citIntroText && type != citPageHeader;
}

void TCheckListEntryCommands::MoveSelectedDown()
{
    if (!CanMoveSelectedDown())
        return;
    TCheckListNode *node = FPage.GetSelectedNode();
    TTreeListNode *next = node->GetNextSibling();
    FPage.FTree->BeginUpdate();
    // tlamInsert puts the node in front of the target, so moving down means going before the
    // sibling after the next one. In A, B, C, moving A inserts it before C and gives B, A, C;
    // moving B finds nothing behind C and appends it.
    if (!next->GetNextSibling())
        node->MoveTo(node->Parent(), tlamAddChild);
    else
        node->MoveTo(next->GetNextSibling(), tlamInsert);
    FPage.Renumber(true, true);
    FPage.FTree->EndUpdate();
    focus(node);
    FPage.DoSelectionChanged();
}

void TCheckListEntryCommands::MoveSelectedUp()
{
    if (!CanMoveSelectedUp())
        return;
    TCheckListNode *node = FPage.GetSelectedNode();
    FPage.FTree->BeginUpdate();
    node->MoveTo(node->GetPrevSibling(), tlamInsert);
    FPage.Renumber(true, true);
    FPage.FTree->EndUpdate();
    focus(node);
    FPage.DoSelectionChanged();
}

// --- hide, highlight, indent, layout ---

void TCheckListEntryCommands::ToggleHidden(int Kind)
{
    TCheckListNode *node = target(Kind);
    if (!node || !FPage.CanEditNode(node, cleHide))
        return;
    const bool hide = !node->IsHiddenItem();
    node->SetIsHidden(hide);
    // A hidden entry stays visible while the page shows hidden ones. The count has to follow each
    // switch, because HasHidden is answered from it.
    if (hide) {
        node->SetVisible(FPage.FShowHidden);
        ++FPage.FHiddenCount;
    } else {
        node->SetVisible(true);
        if (FPage.FHiddenCount > 0)
            --FPage.FHiddenCount;
    }
    // No new sort positions are given out, so hiding an entry does not shift the stored order of
    // the others.
    FPage.Renumber(false, false);
    FPage.FHasItemChanges = FPage.HasEntryChanges(node);
    FPage.DoSelectionChanged();
}

void TCheckListEntryCommands::ApplySelectedHighlightBack(int32_t Value)
{
    TCheckListNode *node = FPage.GetSelectedNode();
    if (!node || !FPage.CanEditNode(node, cleValue))
        return;
    // The platform's default colour means no highlight.
    if (Value == 0x20000000)
        Value = TCheckListData::ColorNoneValue;
    node->SetHighlightBack(Value);
    // The flag is worked out anew instead of being set, so choosing a highlight the entry already
    // has need not count as a change.
    FPage.FHasItemChanges = FPage.HasEntryChanges(node);
    FPage.DoSelectionChanged();
}

void TCheckListEntryCommands::ApplySelectedIntent(int32_t Value)
{
    TCheckListNode *node = FPage.GetSelectedNode();
    if (!node || !FPage.CanEditNode(node, cleValue))
        return;
    node->SetIntent(Value);
    FPage.FHasItemChanges = FPage.HasEntryChanges(node);
    FPage.DoSelectionChanged();
}

namespace {

// Gives the layout to rows and table heads below the node and goes down into subcategories. Other
// kinds, such as text blocks and page breaks, keep theirs, and the children of a row are not
// visited.
void applyLayoutBelow(TTreeListNode *Node, TListLayout *Layout)
{
    for (int i = 0; i < Node->Count(); ++i) {
        auto *entry = dynamic_cast<TCheckListNode *>(Node->Items(i));
        if (!entry)
            continue;
        if (entry->ItemType() == citEntry || entry->ItemType() == citTableHeader) {
            // Setting the layout only where it differs leaves entries that already have it
            // untouched.
            if (entry->OwnLayout() != Layout)
                entry->SetLayout(Layout);
        } else if (entry->ItemType() == citCategory) {
            applyLayoutBelow(entry, Layout);
        }
    }
}

} // namespace

void TCheckListEntryCommands::ApplyLayout(TListLayout *Layout)
{
    TCheckListNode *node = FPage.GetSelectedNode();
    if (!node || !Layout || !FPage.CanEditNode(node, cleOther))
        return;
    switch (node->ItemType()) {
    case citCategory:
        // The question is asked for a category alone, since there one command changes many entries
        // at once.
        if (!AskYesNo(ProgramText(TextId::AskApplyLayoutToCategory), QString()))
            return;
        FPage.FTree->BeginUpdate();
        applyLayoutBelow(node, Layout);
        FPage.FTree->EndUpdate();
        break;
    case citEntry:
    case citTableHeader:
        if (node->OwnLayout() != Layout)
            node->SetLayout(Layout);
        break;
    default:
        return;
    }
    // The order has not changed, so the sort positions stay. The change flag depends on this
    // call's check, as nothing else in this method sets it.
    FPage.Renumber(false, true);
    FPage.DoSelectionChanged();
}

} // namespace checklists
