#pragma once

#include "checklists/model/CheckListNode.h"

#include <QDialog>

#include <memory>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimeEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QWidget;

namespace platform::widgets {
class CalloutPopup;
class TcxButtonMemo;
} // namespace platform::widgets

namespace checklists {

class TBildForm;
class TCheckListBasePage;
class TListColumn;
class TListLayout;
class TListLayoutList;
class TOptionList;
class TTbleForm;

// One edit area of the entry editor: a borderless panel with the column title above the edit
// control. Owns panel, title, edit and, for option-list columns, the working copy of the
// row's option list.
class TEditGroup
{
public:
    TEditGroup(TListColumn *Column, QWidget *Parent);
    ~TEditGroup();
    TEditGroup(const TEditGroup &) = delete;
    TEditGroup &operator=(const TEditGroup &) = delete;

    TListColumn *Column() const { return FColumn; }
    // Moves the group to the column at the same position of another layout object.
    void SetColumn(TListColumn *Column);
    QWidget *Panel() const { return FPanel; }
    QLabel *Title() const { return FTitle; }

    QWidget *Edit = nullptr;
    std::unique_ptr<TOptionList> Data;

private:
    TListColumn *FColumn;
    QWidget *FPanel;
    QLabel *FTitle;
};

// The modal dialog in which the list pages create and edit categories, entries, notes, table
// headers and picture descriptions: one edit group per column of the row's layout, the
// layout choice, a page for the options of an option-list column, a page with the texts
// already used in the database, and the picture of a picture row. Writes into the row only in
// Apply; never into the database. One instance for the program.
class TBrevand : public QDialog
{
    Q_OBJECT
public:
    explicit TBrevand(QWidget *Parent = nullptr);
    ~TBrevand() override;

    // Prepares the dialog for Node, or for a new row of ItemType when Node is nullptr. Nothing
    // happens without a layout.
    void Init(TCheckItemType ItemType, TCheckListBasePage *Source, TListLayoutList *LayoutList,
        TListLayout *Layout, TCheckListNode *Node);
    // Writes the groups into Node; true when anything was written.
    bool Apply(TCheckListNode *Node);
    TListLayout *SelectedLayout() const { return FLayout; }

    // The row-layout dialog the layout button reads its changes from (not owned).
    void SetLayoutForm(TTbleForm *Form) { FLayoutForm = Form; }
    // The large picture view (not owned); without one a double click shows nothing.
    void SetBildForm(TBildForm *Form) { FBildForm = Form; }

    const std::vector<std::unique_ptr<TEditGroup>> &Edits() const { return FEdits; }
    int DialogHeight() const { return FDialogHeight; }
    int MajorHeight() const { return FMajorHeight; }
    int MinorHeight() const { return FMinorHeight; }
    QComboBox *InsertAt() const { return FInsertAt; }
    QWidget *InsertPanel() const { return FInsertPanel; }

    // The handlers as the form wires them; public for the list pages and tests.
    void MemoTextPropertiesButtonClick(int GroupIndex);
    void LayoutSelected();
    void LayoutButtonClick();
    void BildViewDblClick();

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void buildControls();
    QWidget *buildEditPage();
    QWidget *buildListPage();
    QWidget *buildTextPage();
    void translate();
    void setHeaderText();
    void buildGroups(TListLayout *Layout);
    bool rebindGroups(TListLayout *Layout);
    void clearGroups();
    TEditGroup *createMemoGroup(TListColumn *Column, int Top);
    TEditGroup *createListGroup(TListColumn *Column, int Top);
    TEditGroup *createDateGroup(TListColumn *Column, int Top);
    TEditGroup *createTimeGroup(TListColumn *Column, int Top);
    TEditGroup *addGroup(std::unique_ptr<TEditGroup> Group);
    void fillValues();
    void fillLayoutSelect(TListLayout *Layout);
    void setClientHeight(int Height);

    // selection-list page
    void showListEditor(TEditGroup *Group);
    void setListMarks(bool Radio);
    QList<QTreeWidgetItem *> visibleListLines() const;
    void updateListButtons();
    void listInsert();
    void listRemove();
    void listMove(bool Up);
    void listTypeEditChange(int Index);
    void listBack();

    // text-selection page
    void showTextLookup(TEditGroup *Group);
    void updateApplyButton();
    void filterTree(const QString &Filter);
    void buttonTextTabClick(bool Apply);

    bool FIsInitialising = false;
    bool FTextReadonly = false;
    bool FEditReadonly = false;
    int FDialogHeight = 0;
    int FMajorHeight = 120;
    int FMinorHeight = 100;
    std::vector<std::unique_ptr<TEditGroup>> FEdits;
    TCheckItemType FItemType = citNone;
    TCheckListBasePage *FSource = nullptr;
    TListLayoutList *FLayoutList = nullptr;
    int32_t FLayoutUpdateID = 0;
    // The copy state the fields were made for: it decides which of them are read-only.
    int FGroupsCopyState = -1;
    // Column count and the position of each group's column when the groups were built.
    int FLayoutColumnCount = 0;
    std::vector<int> FGroupPositions;
    std::vector<TListColumnType> FGroupTypes;
    TListLayout *FLayout = nullptr;
    TCheckListNode *FNode = nullptr;
    TEditGroup *FEdit = nullptr;
    TOptionList *FList = nullptr;
    QString FFileName;
    QImage FPicture;
    TTbleForm *FLayoutForm = nullptr;
    TBildForm *FBildForm = nullptr;

    QStackedWidget *FPages = nullptr;
    QWidget *FTabEdit = nullptr;
    QWidget *FTabList = nullptr;
    QWidget *FTabText = nullptr;
    QLabel *FEditHeaderText = nullptr;
    QScrollArea *FClientArea = nullptr;
    QWidget *FClientContent = nullptr;
    QVBoxLayout *FClientLayout = nullptr;
    QLabel *FBildView = nullptr;
    QWidget *FLayoutGroup = nullptr;
    QLabel *FLayoutLabel = nullptr;
    QComboBox *FLayoutSelect = nullptr;
    QToolButton *FLayoutButton = nullptr;
    QWidget *FInsertPanel = nullptr;
    QLabel *FInsertLabel = nullptr;
    QComboBox *FInsertAt = nullptr;
    QPushButton *FButtonAccept = nullptr;
    QPushButton *FButtonCancel = nullptr;
    // selection-list page
    QLabel *FListHeaderText = nullptr;
    QLabel *FListNameLabel = nullptr;
    QTreeWidget *FListTree = nullptr;
    QLabel *FListTypeLabel = nullptr;
    QComboBox *FListTypeEdit = nullptr;
    QToolButton *FButtonListInsert = nullptr;
    QToolButton *FButtonListRemove = nullptr;
    QToolButton *FButtonListUp = nullptr;
    QToolButton *FButtonListDown = nullptr;
    QPushButton *FButtonListBack = nullptr;
    QWidget *FWarnPanel = nullptr;
    QLabel *FWarnText = nullptr;
    platform::widgets::CalloutPopup *FListWarnPopup = nullptr;
    bool FListRadioMarks = false;
    // text-selection page
    QLabel *FTextHeaderText = nullptr;
    QLabel *FLabelTextCaption = nullptr;
    QTreeWidget *FTree = nullptr;
    QLineEdit *FTreeFilter = nullptr;
    QPushButton *FButtonApply = nullptr;
    QPushButton *FButtonTextBack = nullptr;
};

// The lock and list glyphs of the entry editor's memo buttons (14 x 14).
QIcon ReadonlyIcon();
QIcon EditListIcon();
// The options of a list as a list group's memo shows them, one per line.
QString ListMemoText(const TOptionList &List);

// The program's entry editor; nullptr outside a program run.
extern TBrevand *Brevand;

} // namespace checklists
