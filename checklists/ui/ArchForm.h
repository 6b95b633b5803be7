#pragma once

#include "checklists/model/StruktureNode.h"
#include "checklists/print/ArchiveRun.h"
#include "checklists/texts/Language.h"
#include "checklists/ui/ArchCheckTree.h"

#include <QDialog>

#include <map>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QThread;
class QTreeView;

namespace checklists {

// Marks of a node of the restore tree, compared with the program database (one byte).
enum TNodeStat : uint8_t {
    nsNew = 1, // no live row with the node's UniqueID
    nsExist = 2, // a live row exists
    nsMoved = 4, // ... below another parent
    nsNamed = 8, // ... with another caption
    nsSame = 16, // not a folder: same data edit time
    nsNewer = 32, // not a folder: the archive's is later
    nsOlder = 64 // not a folder: the archive's is earlier
};
using TNodeStats = uint8_t;

// Bookkeeping of one node of the assistant's trees: the filled-in lists that require a list
// design, whether the user checked the design by hand, and the node's restore marks.
class TListDict
{
public:
    TListDict(TTreeListNode *Node, TNodeStats Stats)
        : State(Stats)
        , FNode(Node)
    {
    }
    TTreeListNode *Node() const { return FNode; }
    QList<TTreeListNode *> &Requires() { return FRequires; }

    bool ExplizitCheck = false;
    TNodeStats State = 0;

private:
    TTreeListNode *FNode;
    QList<TTreeListNode *> FRequires;
};

// The status text of a restore node's marks, in the form language.
QString NodeStatusText(TNodeStats Stats);

// The backup assistant: a modal wizard that writes chosen structure nodes with their lists
// into an archive file, or reads an archive back into the program database. The copying runs
// on a worker thread while the window shows its progress page; the nodes to copy are
// collected on the main thread before the worker starts, and the worker reaches the window
// only through blocking calls on the main thread. Created once; each show rebuilds the
// trees from the main window's trees.
class TArchForm : public QDialog
{
    Q_OBJECT
public:
    explicit TArchForm(QWidget *parent = nullptr);
    ~TArchForm() override;

    // Rebuilds both flows from the main window's two trees (their root nodes) and shows the
    // start page. ShowModal then runs the window modally.
    void Prepare(TStruktureItemNode *ProjRoot, TStruktureItemNode *TmplRoot);
    int ShowModal();
    // Set after a successful restore: the caller reloads its structure trees.
    bool LocalUpdates() const { return FLocalUpdates; }
    // Whether a worker (tree loading or a run) is active.
    bool IsWorking() const { return FWorker != nullptr; }

    void ButtonStartSaveClick();
    void ButtonStartLoadClick();
    void ButtonNextClick();
    void ButtonPrevClick();
    void ButtonCancelClick();
    void SavePathEditPropertiesButtonClick();
    void LoadPathEditPropertiesButtonClick();
    void OpenArchivPathClick();

    TTreeList &SaveNodes() { return FSaveNodes; }
    TTreeList &LoadNodes() { return FLoadNodes; }
    TCheckTree &SaveChecks() { return FSaveChecks; }
    TCheckTree &LoadChecks() { return FLoadChecks; }
    TListDict *SaveList(int64_t ID) const;
    TListDict *LoadList(int64_t ID) const;
    // The hint of a restore tree cell (the value index of its column).
    QString LoadDataTreeGetCellHint(const TTreeListNode *Node, int Column) const;

    QLabel *HeaderText;
    QStackedWidget *PagesCleantArea;
    QWidget *Tab1Start;
    QWidget *Tab2Save;
    QWidget *Tab3Load;
    QWidget *TabProgress;
    QPushButton *ButtonStartSave;
    QPushButton *ButtonStartLoad;
    QPushButton *OpenArchivPath;
    QLineEdit *SavePathEdit;
    QLineEdit *LoadPathEdit;
    QTreeView *SaveDataTree;
    QTreeView *LoadDataTree;
    QProgressBar *LoadDataLoading;
    QProgressBar *ProgressBar;
    QLabel *StatusIcon;
    QLabel *StatusText;
    QPushButton *ButtonPrev;
    QPushButton *ButtonNext;
    QPushButton *ButtonCancel;

    TStruktureItemNode *SaveDataRoot = nullptr;
    TStruktureItemNode *SaveListRoot = nullptr;
    TStruktureItemNode *LoadDataRoot = nullptr;
    TStruktureItemNode *LoadListRoot = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct ArchiveRows;

    static QString archiveFolder();
    static QString inArchiveFolder(const QString &Path);
    // The archive to restore as typed; a bare or relative name lies in the archive folder.
    QString typedLoadPath() const;

    void buildPages();
    void OnTranslate(TTranslateType What);
    void showPage(QWidget *Page);
    void setStatus(int Icon, const QString &Text);
    void endRun(int Icon, const QString &Text);
    void startWorker(std::function<void()> Work);
    bool SaveDataTreeNodeCheckChanging(TTreeListNode *Node, Qt::CheckState State, bool FromClick);
    bool LoadDataTreeNodeCheckChanging(TTreeListNode *Node, Qt::CheckState State, bool FromClick);
    void rebuildSaveTree();
    std::vector<TArchiveWalkNode> collectWalk(TStruktureItemNode *ListRoot,
        TStruktureItemNode *DataRoot, const TCheckTree &Checks, bool Restore) const;
    void startSave();
    void SaveArchiv(const QString &Path, const std::vector<TArchiveWalkNode> &Walk);
    void LoadArchivFile();
    void LoadArchivMeta(const QString &Path, ArchiveRows &Rows);
    void buildLoadTree(const ArchiveRows &Rows);
    void showMovedNode(TStruktureItemNode *Node, const QString &LocalParentGuID);
    void startLoad();
    void LoadArchiv(const QString &Path, const std::vector<TArchiveWalkNode> &Walk);
    void sortTree(TTreeList &Nodes);

    QString FilePath;
    bool FLocalUpdates = false;
    int CurrentModalResult = QDialog::Rejected;
    std::map<int64_t, std::unique_ptr<TListDict>> FSaveLists;
    std::map<int64_t, std::unique_ptr<TListDict>> FLoadLists;
    QHash<const TTreeListNode *, bool> FDisplayNodes;

    TStruktureItemNode *FProjRoot = nullptr;
    TStruktureItemNode *FTmplRoot = nullptr;
    TTreeList FSaveNodes;
    TTreeList FLoadNodes;
    TCheckTree FSaveChecks;
    TCheckTree FLoadChecks;
    TArchTreeModel *FSaveModel = nullptr;
    TArchTreeModel *FLoadModel = nullptr;
    QThread *FWorker = nullptr;
    TTranslateHandler FTranslateHandler;
};

// The assistant of the running program, or none.
extern TArchForm *ArchForm;

// Shows the backup assistant modally over the main window's two trees (creating it on first
// use when the start-up made none). True when a restore changed the program database: the
// caller then reloads its structure trees.
bool ShowBackupWizard(QWidget *Parent, TStruktureItemNode *ProjRoot, TStruktureItemNode *TmplRoot);

} // namespace checklists
