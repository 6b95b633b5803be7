#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QComboBox;

namespace checklists {

class TCheckListBasePage;
class TCheckListItemNode;
class TCheckListNode;
class TListColumn;
class TListLayout;
class TTreeListNode;

// Where a new entry goes, as the insert-position box offers it.
enum class TInsertChoice {
    DocumentStart,
    DocumentEnd,
    CategoryStart,
    CategoryEnd,
    IntoCategory,
    BeforeSelection,
    BehindSelection
};

// The choices the box offers for a new entry and the one preselected (an index into
// Choices).
struct TInsertPositions
{
    QList<TInsertChoice> Choices;
    int Preselected = -1;
};

// The box text of a choice in the form language.
QString InsertChoiceText(TInsertChoice Choice);
// The choice of a box text; raises an exception "Unknown InsertAt-Value!" for any other.
TInsertChoice InsertChoiceFromText(const QString &Text);

// The entry editor for categories, rows, notes and pictures, as the commands open it. Its
// owner installs it with SetEntryEditor; without one these entries are not edited.
class IEntryEditor
{
public:
    virtual ~IEntryEditor() = default;
    // Shows the editor modally for the kind and the node (none for a new entry) with the
    // layout and column; the insert-position box is shown only when Positions has choices.
    // True on OK.
    virtual bool Execute(int Kind, TCheckListBasePage &Page, TListLayout *Layout,
        TListColumn *Column, TCheckListNode *Node, const QStringList &Positions, int Preselected)
        = 0;
    // The text of the insert-position box and the layout chosen, after Execute.
    virtual QString InsertAt() const = 0;
    virtual TListLayout *SelectedLayout() const = 0;
    // Writes the editor's values into the node; true when it changed.
    virtual bool Apply(TCheckListNode &Node) = 0;
};

// The rich-text editor for text blocks, headers and footers, as the commands open it.
class IRichTextEditor
{
public:
    virtual ~IRichTextEditor() = default;
    // Shows the editor over the page for the kind with the text (RTF; empty for a new
    // entry); the insert-position box only when Positions has choices. True on OK.
    virtual bool Execute(int Kind, TCheckListBasePage &Page, const QString &Rtf,
        const QStringList &Positions, int Preselected)
        = 0;
    virtual QString InsertAt() const = 0;
    virtual QString RtfValue() const = 0;
    virtual QString HtmlValue() const = 0;
};

void SetEntryEditor(std::shared_ptr<IEntryEditor> Editor);
// Without one set, the program's rich-text block editor is used.
void SetRichTextEditor(std::shared_ptr<IRichTextEditor> Editor);

// The main window's list-editing command of a ribbon tag on the page: 6 and 7 move, 8 the
// indent and 9 the highlight (Value), 10 to 16 and 100 to 104 insert, 22 duplicates, 40 and
// 41 hide. False for any other tag.
bool RunEntryCommand(TCheckListBasePage &Page, int Tag, int Value = 0);

// The commands of a list page that change its entries: insert at a chosen place, edit, add
// pictures, delete, duplicate, move, hide, highlight, indent and give entries a layout. They
// work on the page's tree in memory and set its change flags; the page's Save writes them.
// A command whose permission check fails does nothing. Main thread only.
class TCheckListEntryCommands
{
public:
    explicit TCheckListEntryCommands(TCheckListBasePage &Page);

    // A new entry node relative to Node (the root when null) at one of the six positions:
    // 0 first and 1 last child of the node's parent, 2 first and 3 last child of the node,
    // 4 before and 5 after the node. On the root, the beginning is after the introductory
    // text (else the page header) and the end before the extras node (else the closure text,
    // else the page footer).
    TCheckListItemNode *CreateEntryNode(TTreeListNode *Node, int Position);
    // The insert choices for a new entry of Kind relative to the selection.
    TInsertPositions InsertPositions(int Kind) const;
    void FillInsertPositions(QComboBox &Box, int Kind) const;
    TCheckListItemNode *CreateAtChosenPosition(const QString &Text, TCheckListNode *Selected);

    // Kind 0: the default for the selection.
    void Insert(int Kind);
    void Edit(int Kind, TListColumn *Column);
    void Delete(int Kind);
    void Duplicate(int Kind);
    bool CanMoveSelectedUp() const;
    bool CanMoveSelectedDown() const;
    void MoveSelectedUp();
    void MoveSelectedDown();
    void ToggleHidden(int Kind);
    void ApplySelectedHighlightBack(int32_t Value);
    void ApplySelectedIntent(int32_t Value);
    void ApplyLayout(TListLayout *Layout);
    // Adds the pictures the user chooses under the selected row.
    void InsertPictures();

    // The page's head or foot entry of the kind (100, 101, 200, 201): the existing one (a
    // deleted one taken back), else a new one at its fixed place.
    TCheckListItemNode *TakeHeadFootEntry(int Kind);
    // Stores an edited rich text in the entry (RTF as its text, HTML as its value).
    void StoreRichText(TCheckListNode &Node, const QString &Rtf, const QString &Html);

private:
    TTreeListNode *root() const;
    // The entry a command of Kind works on: the selected one, or its nearest parent of Kind.
    TCheckListNode *target(int Kind) const;
    TCheckListItemNode *createAtRoot(bool AtEnd);
    void insertPageBreak();
    // A new table head with the layout and place chosen in the row-layout dialog.
    void insertTableHead();
    void editEntry(int Kind, TCheckListNode *Node, TListColumn *Column);
    void editRichText(int Kind, TCheckListNode *Node);
    bool importPicture(const QString &File, TCheckListNode *Row);
    QString deleteQuestion(int Kind) const;
    void focus(TTreeListNode *Node);

    TCheckListBasePage &FPage;
};

} // namespace checklists
