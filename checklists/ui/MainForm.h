#pragma once

#include "checklists/texts/Language.h"
#include "checklists/ui/SyncDllHandler.h"

#include <QHash>
#include <QMainWindow>

#include <cstdint>

class QLabel;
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

class TCheckListItemTree;
class TdxScreenTipRepository;
class THelpBrevand;
class TStruktureItemNode;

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

    bool HasChangedPages() const;
    // Every changed page saves itself; a failing page does not stop the others. False
    // when one failed, with its error in Error.
    bool SaveChangedPages(QString &Error);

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
    void FormDestroy();
    void buildRibbon();
    void buildClient();
    void translateRibbon();
    TCheckListItemTree *CreateTree(QWidget *Parent);
    void OnSyncStateChange(TSyncState State);
    void ribbonItemClicked(platform::widgets::RibbonItem *Item);
    void TreeButtonClick(platform::widgets::RibbonItem *Item);
    void ExtrButtonClick(platform::widgets::RibbonItem *Item);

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

    bool FIsTreeLoading = false;
    bool FShown = false;
    TStruktureItemNode *FProjRoot = nullptr;
    TStruktureItemNode *FTmplRoot = nullptr;
    TCheckListItemTree *FProjTree = nullptr;
    TCheckListItemTree *FTmplTree = nullptr;
    QHash<int64_t, TStruktureItemNode *> FNodeHash;
    TTranslateHandler FTranslateHandler;
};

// The running program's main window, or none.
extern TMainForm *MainForm;

} // namespace checklists
