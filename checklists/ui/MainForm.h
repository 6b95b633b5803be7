#pragma once

#include "checklists/model/StruktureNode.h"
#include "checklists/texts/Language.h"
#include "checklists/ui/SyncDllHandler.h"

#include <QColor>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QScreen;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;

namespace platform::widgets {
class Ribbon;
class RibbonGroup;
class RibbonItem;
} // namespace platform::widgets

namespace checklists {

enum class TextId : int;
class TCheckListBasePage;
class TCheckListEditPage;
class TCheckListFillPage;
class TCheckListItemTree;
class TdxScreenTipRepository;
class TInfoForm;
class TLinkForm;
class TTreeListNode;
class THelpBrevand;
class TStruktureItemNode;
class TTovarin;
class TListOptionsForm;
class TBildListForm;
class TWPLanguageControl;

// The checklist program's main window: a ribbon with the commands, on the left the project
// tree or the design tree, on the right the content pages with the start page (last-used
// list and first-steps page). Created once at start-up; owns both trees (and through them
// every structure node), the node dictionary and the open pages. Main thread only.
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // Rebuilds both trees from the database, keeping the focused node of each.
    void LoadStructureTree();
    // 0 design mode, 1 project mode, any other tag only refreshes the mode's captions.
    void ToggleTree(int Tag, platform::widgets::RibbonItem *Sender);
    TStruktureItemNode *FindTreeNode(int64_t ID) const;
    void UpdateStatusServerLabel();
    // Shows Msg as an error box captioned with the window's caption.
    void ApplyError(const std::exception &Ex, const QString &Msg);
    void OnTranslate(TTranslateType What);
    // The window moved to a screen of another density, or its screen's density changed:
    // every open design and fill page takes the new resolution.
    void FormBeforeMonitorDpiChanged(int OldDPI, int NewDPI);
    // The resolution the pages were last given.
    int ScreenDPI() const { return FScreenDPI; }
    // The rich-text components' language, set with the user-interface language.
    TWPLanguageControl *WPLanguageControl() const { return FWPLanguageControl; }

    bool HasChangedPages() const;
    // Every changed page saves itself; a failing page does not stop the others. False
    // when one failed, with its error in Error.
    bool SaveChangedPages(QString &Error);

    // --- structure trees ---
    // The node the tree commands act on: the link dialog's focused node while it shows,
    // else the focused node of the visible tree, else that tree's root. Never none.
    TStruktureItemNode *GetSelectedStructureNode() const;
    // Enables, shows and captions the tree commands for the selected node.
    void UpdateTreeButtons();
    // Whether dropping the dragged node below Target would move it out of, into or between
    // projects.
    bool IsDifferentProject(TStruktureItemNode *Target) const;
    // A structure tree as both trees and the link dialog use it.
    TCheckListItemTree *CreateTree(QWidget *Parent);
    bool IsTreeLoading() const { return FIsTreeLoading; }
    void SetTreeLoading(bool Value) { FIsTreeLoading = Value; }
    // Drag rules of a structure tree (begin, target test and drop mode, drop, end).
    bool TreeBeginDrag(TCheckListItemTree *Tree, TTreeListNode *Node);
    bool TreeDragOver(TCheckListItemTree *Tree, TTreeListNode *Target);
    void TreeDragDrop();
    void TreeEndDrag();
    // A double click in a structure tree: the samples message, else the open command.
    void TreeDblClick();

    // --- structure commands ---
    void CreateStrukture(TStruktureType Kind);
    void RenameStrukture(TStruktureItemNode *Node);
    void DeleteStrukture(TStruktureItemNode *Node);
    void CloneStrukture(TStruktureItemNode *Node);
    void OpenTemplate(TStruktureItemNode *Node);
    // Starts the updater with "SoftStart" or "MenuAufruf"; false when it is not installed.
    bool StartUpdater(const QString &Mode);

    // --- content pages ---
    void OpenStrukture(TStruktureItemNode *Node, bool WasCreated,
        const QString &AlternateHighlightMsg, int64_t ReferenceID);
    bool IsFillOfListOpened(int64_t ListID) const;
    // Whether any fill page of the design is open, linked or not.
    bool IsAnyFillOfListOpened(int64_t ListID) const;
    // Updates the ribbon for the active page.
    void ContentPagesChange();
    // Asks about unsaved changes of the page at Index and closes it; false when it stays.
    bool ContentPagesCanCloseEx(int Index);
    TCheckListBasePage *ActivePage() const;
    TCheckListEditPage *DesignPage(int64_t ListID) const { return FListTabs.value(ListID); }
    TCheckListFillPage *FillPage(int64_t FillID) const { return FFillTabs.value(FillID); }
    QTabWidget *ContentPages() const { return FContentPages; }
    // Updates the item states of the page's insert, delete, hide and edit menus.
    void UpdateEditMenus();
    // A new context menu of the active page with the list commands in their current state.
    QMenu *EditPopup();

    // The backup needs every list closed: with pages open, says so, switches to a mode that
    // shows them and answers true.
    bool RefuseBackupWhilePagesOpen();

    TLinkForm *LinkForm();
    TInfoForm *InfoForm();
    // The print and export window, made on first use.
    TTovarin *PrintForm();
    // The list options dialog and the picture list, made on first use.
    TListOptionsForm *ListOptionsForm();
    TBildListForm *PictureListForm();

    // The first-steps hint over the ribbon's add button.
    THelpBrevand *HelpHint() const { return FHelpHint; }

    platform::widgets::Ribbon *RibbonMenu() const { return FRibbon; }
    TCheckListItemTree *ProjTree() const { return FProjTree; }
    TCheckListItemTree *TmplTree() const { return FTmplTree; }
    TStruktureItemNode *ProjRoot() const { return FProjRoot; }
    TStruktureItemNode *TmplRoot() const { return FTmplRoot; }
    const QHash<int64_t, TStruktureItemNode *> &NodeHash() const { return FNodeHash; }
    QTreeWidget *LastUsedList() const { return FLastUsedList; }
    bool IsProjectMode() const;

signals:
    // The window was closed (the start-up routine's message loop ends).
    void Closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void loadFirstSteps();
    void FormDestroy();
    void buildRibbon();
    void buildClient();
    void translateRibbon();
    void OnSyncStateChange(TSyncState State);
    void ribbonItemClicked(platform::widgets::RibbonItem *Item);
    void TreeButtonClick(platform::widgets::RibbonItem *Item);
    void ExtrButtonClick(platform::widgets::RibbonItem *Item);
    void HelpButtonClick(platform::widgets::RibbonItem *Item);
    // Shows the print window with the page as its source.
    void PrintPage(TCheckListBasePage *Page);
    // The row-layout dialog over the page's layouts (Edit: the selected entry's one).
    void ManageLayouts(TCheckListBasePage *Page, bool Edit);
    void EditButtonClick(platform::widgets::RibbonItem *Item);
    // Gives the selected entries the layout at Index of the layout box.
    void ApplyLayoutAt(TCheckListBasePage *Page, int Index);
    void setupStruktureTree(TCheckListItemTree *Tree);
    void TreeExpandedChanged(TCheckListItemTree *Tree, TTreeListNode *Node, bool Expanded);
    void ShowNodeHint(TStruktureItemNode *Node, bool DesignMode, const QString &Message);
    void StartHelpProgram(const QString &File, TextId Missing);
    void OpenHelpDocument(const QString &File, TextId Missing);
    void OpenLastUsed(int Row);
    void closePage(TCheckListBasePage *Page);
    // Closes the pages whose list a reload did not find again (a sync run or another program
    // removed it); unsaved changes are asked for first while the list's row is still live.
    void closePagesWithoutNode();
    // The main tree's node of a node of any structure tree (the link dialog's copies
    // included), looked up by ID; a root maps to the main root of its kind.
    TStruktureItemNode *mainTreeNode(TStruktureItemNode *Node) const;
    void dropNodeFromHash(TStruktureItemNode *Node);
    void showTabsOfMode(bool ProjectMode);
    void runGuarded(const std::function<void()> &Action);
    // Follows the density of the screen the window is on.
    void watchScreen(QScreen *Screen);
    void screenDensityChanged(int DPI);
    // The user opened or closed the tree side with the splitter.
    void MainSplitterMoved();
    // The edit and delete main buttons run their own command, without a drop-down arrow.
    void showPlainMainButtons();
    // The layout header names what the layout items act on: category, table head or row.
    void updateLayoutHeader();

    platform::widgets::Ribbon *FRibbon = nullptr;
    TdxScreenTipRepository *FScreenTips = nullptr;
    QWidget *FEditQuickAccessBar = nullptr;
    QTabWidget *FTreeTabs = nullptr;
    platform::widgets::RibbonGroup *FMenuTree = nullptr;
    QWidget *FPanelTree = nullptr;
    QSplitter *FMainSplitter = nullptr;
    QTabWidget *FContentPages = nullptr;
    QWidget *FStartPage = nullptr;
    QLabel *FLastUsedHead = nullptr;
    QTreeWidget *FLastUsedList = nullptr;
    QTextBrowser *FFirstSteps = nullptr;
    QLabel *FStatusEdition = nullptr;
    QLabel *FStatusVersion = nullptr;
    THelpBrevand *FHelpHint = nullptr;

    TWPLanguageControl *FWPLanguageControl = nullptr;
    QColor FHighlightColor;
    int FScreenDPI = 96;
    QMetaObject::Connection FScreenDensityConnection;
    bool FTreeSideClosed = false;
    bool FIsTreeLoading = false;
    bool FShown = false;
    QUrl FFirstStepsPage;
    // Pages without node are being closed, or wait for the open dialog to close.
    bool FClosingPages = false;
    bool FClosePending = false;
    TStruktureItemNode *FProjRoot = nullptr;
    TStruktureItemNode *FTmplRoot = nullptr;
    TCheckListItemTree *FProjTree = nullptr;
    TCheckListItemTree *FTmplTree = nullptr;
    QHash<int64_t, TStruktureItemNode *> FNodeHash;
    QList<QAction *> FTreeTabButtons;
    QHash<int64_t, TCheckListEditPage *> FListTabs;
    QHash<int64_t, TCheckListFillPage *> FFillTabs;
    QPointer<TCheckListBasePage> FListSelected;
    QPointer<TCheckListBasePage> FFillSelected;
    TLinkForm *FLinkForm = nullptr;
    TInfoForm *FInfoForm = nullptr;
    TTovarin *FTovarin = nullptr;
    TListOptionsForm *FListOptionsForm = nullptr;
    TBildListForm *FBildListForm = nullptr;
    // Drag state of a structure tree.
    TCheckListItemTree *FDragTree = nullptr;
    TStruktureItemNode *FDragNode = nullptr;
    TStruktureItemNode *FDragFrom = nullptr;
    TStruktureItemNode *FDragProj = nullptr;
    TStruktureItemNode *FDropNode = nullptr;
    bool FDragReverse = false;
    bool FDragExists = false;
    TTranslateHandler FTranslateHandler;
};

// The hint of a structure tree's cell: caption and last edit of a list outside the samples
// folder; empty for any other node.
QString StruktureNodeHint(const TStruktureItemNode *Node);

// The running program's main window, or none.
extern TMainForm *MainForm;

} // namespace checklists
