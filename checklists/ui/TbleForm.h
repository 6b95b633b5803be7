#pragma once

#include "checklists/texts/Language.h"
#include "checklists/ui/CheckListBasePage.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace platform::widgets {
class CalloutPopup;
}

namespace checklists {

class TCheckListNode;
class TColumnPage;
class TLayoutPreview;
class TPrintContext;
class TListInfos;
class TListLayout;
class TListLayoutList;
class TLayoutTemplateItem;

// The modal dialog in which the user manages the row layouts of one list: creates,
// duplicates, renames and deletes them, edits their columns (on the column page), and
// exchanges them with the global row layouts of table Tables. Changes go straight into the
// list's layout list; global layouts are written at once. Serves the main window (teNormal),
// the list pages inserting a table header (teInsert), the entry editor choosing a layout
// (teSelect) and the creation of a new list (teWizzard). One instance for the program.
class TTbleForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTbleForm(QWidget *Parent = nullptr);
    ~TTbleForm() override;

    // Runs the dialog for the list; SelectIndex is the position of the layout to select (-1
    // none); Edit opens that layout's column page at once and closes the dialog when the page
    // is left. True when closed with OK. In teWizzard the typed name goes into ListName.
    bool Show(TListInfos &ListInfos, int SelectIndex, TTableEditMode Mode, bool Edit);
    // The first steps of Show without running the dialog (Show = Prepare + exec + Finish).
    void Prepare(TListInfos &ListInfos, int SelectIndex, TTableEditMode Mode, bool Edit);
    bool HasChanges() const { return FHasChanges; }
    // The layout on the focused visible line of the layout tree; nullptr when none.
    TListLayout *SelectedLayout() const;
    TListLayoutList *LayoutList() const { return FLayoutList; }
    // Reads the global row layouts again (also after the sample layouts were restored).
    void LoadGlobalLayouts(bool UpdateSelection);
    const std::vector<std::unique_ptr<TLayoutTemplateItem>> &GlobalList() const
    {
        return FGlobalList;
    }
    void RefreshPreview();

    // Makes this dialog the one the list pages open (SetLayoutDialog); the destructor takes
    // it back.
    void InstallAsLayoutDialog();

    // Commands as the buttons and menus run them (Tag as on the buttons).
    void ButtonEditClick(int Tag);
    void ButtonAcceptClick();
    void ButtonCancelClick();
    void SaveLayoutAsTemplate();
    void AddTemplateToList();
    // Makes the tree active with the line (may be nullptr) selected and focused.
    void ActivateTree(QTreeWidget *Tree, QTreeWidgetItem *Line);
    TColumnPage *ColumnPage() const { return FColumnPage; }
    TLayoutPreview *Preview() const { return FPreview; }
    // The insert position box of teInsert, filled and read by the page.
    QComboBox *InsertAt() const { return FInsertAt; }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void buildControls();
    void retranslate();
    void preparePage(QWidget *Page);
    void updateLayoutButtons();
    void updateEditMenu();
    QTreeWidgetItem *activeLine() const;
    TListLayout *activeLayout() const;
    TLayoutTemplateItem *activeTemplate() const;
    QTreeWidgetItem *addLayoutLine(TListLayout *Layout);
    void fillLayoutTree();
    void fillTemplateTree(TLayoutTemplateItem *Select);
    bool askLayoutName(QTreeWidget *Tree, QString &Name, const QString &Prompt, int Skip);
    void renameTemplate();
    void deleteTemplate();
    void deleteLayout();
    void treeAction(QTreeWidget *Tree);
    void showMessage(const QString &Text, const QString &Caption);

    TTableEditMode FDialogMode = teNormal;
    bool FInsertLayoutMode = false;
    bool FHasChanges = false;
    bool FEventLock = false;
    bool FEditMode = false;
    bool FInstalled = false;
    TTranslateHandler FTranslate;
    std::vector<std::unique_ptr<TLayoutTemplateItem>> FGlobalList;
    TListInfos *FListInfos = nullptr;
    TListLayoutList *FLayoutList = nullptr;
    std::unique_ptr<TListLayout> FLayoutEdit;
    TListLayout *FLayoutItem = nullptr;
    QTreeWidget *FActiveTree = nullptr;

    QLabel *FEditHeaderText = nullptr;
    QStackedWidget *FPages = nullptr;
    QWidget *FTab1List = nullptr;
    TColumnPage *FColumnPage = nullptr;
    QWidget *FTabXHelp = nullptr;
    QWidget *FCreateListNameGroup = nullptr;
    QLabel *FListNameLabel = nullptr;
    QLineEdit *FListNameEdit = nullptr;
    QLabel *FCreateListLayoutsLabel = nullptr;
    QTreeWidget *FTreeList = nullptr;
    QPushButton *FButtonEditCreate = nullptr;
    QToolButton *FButtonEdit = nullptr;
    QSplitter *FListSplitter = nullptr;
    QToolButton *FButtonTmplToList = nullptr;
    QToolButton *FButtonListToTmpl = nullptr;
    QTreeWidget *FTreeTmpl = nullptr;
    QToolButton *FButtonTmpl = nullptr;
    QMenu *FEditPopup = nullptr;
    QAction *FButtonEditRename = nullptr;
    QAction *FButtonEditDelete = nullptr;
    QAction *FButtonEditClone = nullptr;
    QWidget *FInsertPanel = nullptr;
    QLabel *FInsertLabel = nullptr;
    QComboBox *FInsertAt = nullptr;
    QPushButton *FButtonAccept = nullptr;
    QPushButton *FButtonCancel = nullptr;
    QSplitter *FPreviewSplitter = nullptr;
    TLayoutPreview *FPreview = nullptr;
    std::unique_ptr<TPrintContext> FPreviewContext;
    std::unique_ptr<TCheckListNode> FPreviewNode;
    QWidget *FWarnPanel = nullptr;
    QLabel *FWarnText = nullptr;
    platform::widgets::CalloutPopup *FListWarnPopup = nullptr;
};

// The program's row-layout editor; nullptr outside a program run and until it is first
// needed (LayoutForm()).
extern TTbleForm *TbleForm;
// The row-layout editor: TbleForm, made first through the maker the program's start set
// when there is none yet; nullptr without either.
TTbleForm *LayoutForm();
// Whether LayoutForm() gives an editor.
bool HasLayoutForm();
void SetLayoutFormMaker(std::function<TTbleForm *()> Maker);

} // namespace checklists
