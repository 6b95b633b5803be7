/*
 * Builds the backup wizard and runs its save flow, from the choice of nodes to the finished
 * archive. Each show goes through Prepare, which resets the buttons and clones the main window's
 * two trees into the save tree; the check rules then keep every chosen filled-in list together
 * with the design it needs. Next checks the target path, turns the checked nodes into a plain walk
 * structure on the main thread and hands that to a worker thread. The worker writes the archive
 * and passes its progress and result back to the window through calls on the main thread. FWorker
 * is the shared sign of a running job: closing, Escape and the Cancel button all depend on it.
 */
#include "checklists/ui/ArchForm.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/AdminDialogTexts.h"
#include "db/BaseUtils.h"
#include "db/DatabaseHandler.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ini/IniFile.h"
#include "platform/rtl/NaturalCompare.h"
#include "platform/rtl/Paths.h"
#include "platform/threads/MainThread.h"
#include "sync/utils/SyncUtiles.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyle>
#include <QThread>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace checklists {

// The destructor clears this pointer when it refers to the form being destroyed, so
// ShowBackupWizard can rely on a null test to decide whether a new form is needed.
TArchForm *ArchForm = nullptr;

namespace {

// The parent owns the widget and deletes it, so callers keep plain pointers. The object name is
// set at creation because buildPages gives each widget a fixed name, apart from bare layout
// helpers.
template <class W> W *named(QWidget *parent, const char *name)
{
    auto *widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel *label(QWidget *parent, const char *name, bool bold = false)
{
    auto *result = named<QLabel>(parent, name);
    result->setWordWrap(true);
    if (bold) {
        QFont font = result->font();
        font.setBold(true);
        result->setFont(font);
    }
    return result;
}

// Uniform row heights let the view measure one row instead of all of them, which matters for large
// trees; it requires that no row is taller than the others.
QTreeView *checkTreeView(QWidget *parent, const char *name)
{
    auto *view = named<QTreeView>(parent, name);
    view->setHeaderHidden(true);
    view->setRootIsDecorated(true);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    return view;
}

QString caption()
{
    return ProgramText(TextId::ProgramTitle).trimmed();
}

void information(const QString &text)
{
    synchronisation::ShowMessageBox(text, caption(), 0);
}

// Top nodes: the project tree's first; below them by caption.
bool archNodeLess(const TTreeListNode *A, const TTreeListNode *B)
{
    // Looking at A alone is enough, since a sort compares siblings and B then has the same parent.
    // A is a top node when its parent is the root, that is, when that parent has no parent itself.
    if (!A->Parent() || !A->Parent()->Parent()) {
        const auto *a = dynamic_cast<const TStruktureItemNode *>(A);
        const auto *b = dynamic_cast<const TStruktureItemNode *>(B);
        if (a && b && a->ParentTree() != b->ParentTree())
            return a->ParentTree() == stProjTree;
    }
    // The comparison treats digit runs as numbers, so "List 2" comes before "List 10". Top nodes
    // of the same tree also end up here.
    return platform::rtl::StrCmpLogicalW(A->Texts(0), B->Texts(0)) < 0;
}

// Tests the descendants but not the node itself. An explicit stack replaces recursion, so deep
// nesting costs heap memory and not call stack. The search stops at the first disabled node.
bool anyDisabledBelow(const TCheckTree &Checks, const TTreeListNode *Node)
{
    std::vector<const TTreeListNode *> pending { Node };
    while (!pending.empty()) {
        const TTreeListNode *node = pending.back();
        pending.pop_back();
        for (int i = 0; i < node->Count(); ++i) {
            if (!Checks.Enabled(node->Items(i)))
                return true;
            pending.push_back(node->Items(i));
        }
    }
    return false;
}

// 1 stands for a running job and 2 for success; any other number gives the error icon. startSave
// passes 1, and SaveArchiv ends with 2 or 3.
QIcon statusIcon(int index)
{
    QStyle *style = QApplication::style();
    switch (index) {
    case 1:
        return style->standardIcon(QStyle::SP_BrowserReload);
    case 2:
        return style->standardIcon(QStyle::SP_DialogApplyButton);
    default:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    }
}

} // namespace

// Where backups go unless a folder is typed: the archive folder (which the program puts under
// the data folder when none is registered), else the choosers' folder; never the working
// folder.
QString TArchForm::archiveFolder()
{
    return ArchivePath.trimmed().isEmpty() ? platform::dialogs::ChooserFolder() : ArchivePath;
}

// A typed path without a folder of its own (or with a relative one) lies in the archive folder.
QString TArchForm::inArchiveFolder(const QString &Path)
{
    // An empty path stays empty, so callers can still tell that nothing was typed. With the
    // archive folder /data/arch, "sub/../b" becomes /data/arch/b, while an absolute path is
    // returned unchanged.
    if (Path.isEmpty() || QDir::isAbsolutePath(Path))
        return Path;
    return QDir::cleanPath(QDir(archiveFolder()).absoluteFilePath(Path));
}

TArchForm::TArchForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ArchForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(500, 480);
    // The widgets have to exist before the layout is loaded and before the first translation,
    // because both work on this form and OnTranslate uses its pages and buttons directly.
    buildPages();
    LoadFormLayout(this);
    FTranslateHandler = MakeTranslateHandler([this](TTranslateType What) { OnTranslate(What); });
    RegisterTranslateHandler(FTranslateHandler);
    if (GetFormLanguage() == 0)
        OnTranslate(langBoth);
}

// The wait pumps events and does not block on the thread, because the worker needs the main thread
// to run its calls, including the one that clears FWorker. A plain wait here could leave both
// threads waiting for each other.
TArchForm::~TArchForm()
{
    // A worker hands its end to this window; let it finish first.
    while (FWorker)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    SaveFormLayout(this);
    UnregisterTranslateHandler(FTranslateHandler);
    if (ArchForm == this)
        ArchForm = nullptr;
    // The models were created without a parent, so nothing else deletes them. They refer to the
    // node lists and check trees, which are members and are destroyed after this body, so the
    // models have to go first.
    delete FSaveModel;
    delete FLoadModel;
}

// Creates the four pages and the footer first, then attaches the models and check rules to the
// finished views, and connects the signals last. No handler can therefore run while a widget or
// model it uses is still unset.
void TArchForm::buildPages()
{
    auto *layout = new QVBoxLayout(this);
    HeaderText = label(this, "HeaderText", true);
    layout->addWidget(HeaderText);
    PagesCleantArea = named<QStackedWidget>(this, "PagesCleantArea");
    layout->addWidget(PagesCleantArea, 1);

    Tab1Start = named<QWidget>(PagesCleantArea, "Tab1Start");
    auto *start = new QVBoxLayout(Tab1Start);
    start->addWidget(label(Tab1Start, "DialogText"));
    start->addWidget(label(Tab1Start, "StartTitleLabel", true));
    for (const auto &[group, button, info] :
        { std::tuple { "RadioSaveGroup", "ButtonStartSave", "RadioInfoSave" },
            std::tuple { "RadioLoadGroup", "ButtonStartLoad", "RadioInfoLoad" } }) {
        auto *box = named<QWidget>(Tab1Start, group);
        auto *row = new QHBoxLayout(box);
        auto *push = named<QPushButton>(box, button);
        push->setMinimumWidth(120);
        row->addWidget(push);
        row->addWidget(label(box, info), 1);
        start->addWidget(box);
        // The loop builds both start rows alike; the button name decides which member receives the
        // pointer.
        if (QLatin1String(button) == QLatin1String("ButtonStartSave"))
            ButtonStartSave = push;
        else
            ButtonStartLoad = push;
    }
    start->addStretch(1);
    OpenArchivPath = named<QPushButton>(Tab1Start, "OpenArchivPath");
    OpenArchivPath->setFlat(true);
    OpenArchivPath->setCursor(Qt::PointingHandCursor);
    OpenArchivPath->setStyleSheet(
        QStringLiteral("QPushButton { color: palette(link); text-decoration: underline; border: "
                       "none; }"));
    start->addWidget(OpenArchivPath, 0, Qt::AlignLeft);
    PagesCleantArea->addWidget(Tab1Start);

    Tab2Save = named<QWidget>(PagesCleantArea, "Tab2Save");
    auto *save = new QVBoxLayout(Tab2Save);
    save->addWidget(label(Tab2Save, "SavePathTitle", true));
    SavePathEdit = named<QLineEdit>(Tab2Save, "SavePathEdit");
    QAction *saveButton = SavePathEdit->addAction(
        style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    save->addWidget(SavePathEdit);
    save->addWidget(label(Tab2Save, "SaveDataTitle", true));
    SaveDataTree = checkTreeView(Tab2Save, "SaveDataTree");
    save->addWidget(SaveDataTree, 1);
    PagesCleantArea->addWidget(Tab2Save);

    Tab3Load = named<QWidget>(PagesCleantArea, "Tab3Load");
    auto *load = new QVBoxLayout(Tab3Load);
    load->addWidget(label(Tab3Load, "LoadPathTitle", true));
    LoadPathEdit = named<QLineEdit>(Tab3Load, "LoadPathEdit");
    // The path can't be typed here; it changes through the folder button or from code, such as
    // Prepare and the end of a successful save.
    LoadPathEdit->setReadOnly(true);
    QAction *loadButton = LoadPathEdit->addAction(
        style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    load->addWidget(LoadPathEdit);
    load->addWidget(label(Tab3Load, "LoadDataTitle", true));
    LoadDataTree = checkTreeView(Tab3Load, "LoadDataTree");
    load->addWidget(LoadDataTree, 1);
    LoadDataLoading = named<QProgressBar>(Tab3Load, "LoadDataLoading");
    // A range of 0 to 0 makes Qt draw a moving busy bar without a percentage. startSave uses the
    // same setting for the run, and endRun returns to 0 to 1.
    LoadDataLoading->setRange(0, 0);
    LoadDataLoading->setTextVisible(false);
    LoadDataLoading->hide();
    load->addWidget(LoadDataLoading);
    PagesCleantArea->addWidget(Tab3Load);

    TabProgress = named<QWidget>(PagesCleantArea, "TabProgress");
    auto *progress = new QVBoxLayout(TabProgress);
    progress->addWidget(label(TabProgress, "StatusTitle", true));
    ProgressBar = named<QProgressBar>(TabProgress, "ProgressBar");
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, 1);
    progress->addWidget(ProgressBar);
    auto *status = new QHBoxLayout;
    StatusIcon = named<QLabel>(TabProgress, "StatusIcon");
    StatusIcon->setFixedSize(32, 32);
    StatusText = label(TabProgress, "StatusText");
    status->addWidget(StatusIcon, 0, Qt::AlignTop);
    status->addWidget(StatusText, 1);
    progress->addLayout(status);
    progress->addStretch(1);
    PagesCleantArea->addWidget(TabProgress);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    ButtonPrev = named<QPushButton>(this, "ButtonPrev");
    ButtonNext = named<QPushButton>(this, "ButtonNext");
    ButtonNext->setDefault(true);
    ButtonCancel = named<QPushButton>(this, "ButtonCancel");
    footer->addWidget(ButtonPrev);
    footer->addWidget(ButtonNext);
    footer->addWidget(ButtonCancel);
    layout->addLayout(footer);

    FSaveModel = new TArchTreeModel(FSaveNodes, FSaveChecks);
    SaveDataTree->setModel(FSaveModel);
    FollowTreeFlags(SaveDataTree, FSaveModel);
    // The check tree asks this before it changes a node by a click or by rolling, and a false
    // answer leaves the node as it was. Force and SetStateOnly don't ask, which the rules behind
    // this call depend on.
    FSaveChecks.OnCheckChanging
        = [this](TTreeListNode *Node, Qt::CheckState State, bool FromClick) {
              return SaveDataTreeNodeCheckChanging(Node, State, FromClick);
          };
    FLoadModel = new TArchTreeModel(FLoadNodes, FLoadChecks);
    FLoadModel->SetColumnCount(6);
    FLoadModel->SetGlyphColumns({ 3, 4 });
    FLoadModel->OnGetCellHint = [this](const TTreeListNode *Node, int Column) {
        return LoadDataTreeGetCellHint(Node, Column);
    };
    LoadDataTree->setModel(FLoadModel);
    FollowTreeFlags(LoadDataTree, FLoadModel);
    // Of the six columns, 2 and 5 carry values that are not shown. Column 0 takes the free width,
    // column 1 has a fixed 130 pixels, and the glyph columns 3 and 4 have 20 each.
    LoadDataTree->setColumnHidden(2, true);
    LoadDataTree->setColumnHidden(5, true);
    // Turned off so that the last column doesn't claim the free width as well, which is meant for
    // column 0.
    LoadDataTree->header()->setStretchLastSection(false);
    LoadDataTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (const auto &[column, width] : { std::pair { 1, 130 }, { 3, 20 }, { 4, 20 } }) {
        LoadDataTree->header()->setSectionResizeMode(column, QHeaderView::Fixed);
        LoadDataTree->setColumnWidth(column, width);
    }
    LoadDataTree->header()->setMinimumSectionSize(20);
    LoadDataTree->setTextElideMode(Qt::ElideRight);
    FLoadChecks.OnCheckChanging
        = [this](TTreeListNode *Node, Qt::CheckState State, bool FromClick) {
              return LoadDataTreeNodeCheckChanging(Node, State, FromClick);
          };

    connect(ButtonStartSave, &QPushButton::clicked, this, [this] { ButtonStartSaveClick(); });
    connect(ButtonStartLoad, &QPushButton::clicked, this, [this] { ButtonStartLoadClick(); });
    connect(ButtonNext, &QPushButton::clicked, this, [this] { ButtonNextClick(); });
    connect(ButtonPrev, &QPushButton::clicked, this, [this] { ButtonPrevClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    connect(OpenArchivPath, &QPushButton::clicked, this, [this] { OpenArchivPathClick(); });
    connect(saveButton, &QAction::triggered, this, [this] { SavePathEditPropertiesButtonClick(); });
    connect(loadButton, &QAction::triggered, this, [this] { LoadPathEditPropertiesButtonClick(); });
    // Characters that no file name may hold are refused as they are typed.
    connect(SavePathEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        QString cleaned = text;
        cleaned.remove(QRegularExpression(QStringLiteral("[\"*<>?|]")));
        if (cleaned != text) {
            QApplication::beep();
            // The cursor is read before setText, which would move it to the end. It moves back by
            // the number of removed characters: typing "*" after the "a" of "ab" gives "a*b" with
            // the cursor at 2, and the cleaned "ab" gets it at 1. The later qMax keeps the
            // position from going below 0. Since setText doesn't emit textEdited, this handler
            // isn't entered again.
            const int cursor = SavePathEdit->cursorPosition() - int(text.size() - cleaned.size());
            SavePathEdit->setText(cleaned);
            SavePathEdit->setCursorPosition(qMax(0, cursor));
        }
        // Unlike the characters above, other faults in the path are not removed while typing; the
        // tool tip reports them, and startSave repeats the same test before it writes.
        SavePathEdit->setToolTip(db::IsValidPathText(cleaned)
                ? QString()
                : ProgramText(TextId::MsgArchivePathInvalidChars));
    });
}

void TArchForm::OnTranslate(TTranslateType What)
{
    // A change of the data language alone leaves the window's own texts as they are.
    if (What == langData)
        return;
    setWindowTitle(caption());
    ApplyAdminTexts(this);
    // After a finished run the button reads as a close button, so that caption is set again once
    // the general texts have been applied.
    if (!IsWorking() && PagesCleantArea->currentWidget() == TabProgress)
        ButtonCancel->setText(AdminText("ButtonClose"));
}

void TArchForm::closeEvent(QCloseEvent *event)
{
    // The footer button is the only way out, and not while a worker runs.
    if (IsWorking())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TArchForm::keyPressEvent(QKeyEvent *event)
{
    // Escape takes the same path as the Cancel button, since QDialog's own handling would reject
    // the dialog even during a run. Once the button is disabled, the key is swallowed.
    if (event->key() == Qt::Key_Escape) {
        if (ButtonCancel->isEnabled())
            ButtonCancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Returns null for an unknown ID and also for a list inside a hidden folder, as rebuildSaveTree
// drops those entries. The map keeps ownership, so the pointer is valid until the next rebuild.
TListDict *TArchForm::SaveList(int64_t ID) const
{
    const auto found = FSaveLists.find(ID);
    return found == FSaveLists.end() ? nullptr : found->second.get();
}

TListDict *TArchForm::LoadList(int64_t ID) const
{
    const auto found = FLoadLists.find(ID);
    return found == FLoadLists.end() ? nullptr : found->second.get();
}

void TArchForm::showPage(QWidget *Page)
{
    PagesCleantArea->setCurrentWidget(Page);
}

void TArchForm::sortTree(TTreeList &Nodes)
{
    Nodes.Root()->SortChildren(archNodeLess, true);
}

// Has to run before each ShowModal, because the form is reused and still holds the buttons, result
// and choices of its previous use. Both root nodes are kept as plain pointers and must outlive
// their use here.
void TArchForm::Prepare(TStruktureItemNode *ProjRoot, TStruktureItemNode *TmplRoot)
{
    FProjRoot = ProjRoot;
    FTmplRoot = TmplRoot;
    // Reset on each show, so LocalUpdates speaks for the current use of the wizard and not for an
    // earlier restore.
    FLocalUpdates = false;
    if (!ArchivePath.trimmed().isEmpty()) {
        QDir().mkpath(ArchivePath);
        OpenArchivPath->show();
    } else {
        OpenArchivPath->hide();
    }
    ButtonPrev->hide();
    ButtonNext->hide();
    ButtonPrev->setEnabled(true);
    ButtonNext->setEnabled(true);
    ButtonCancel->setEnabled(true);
    ButtonCancel->setText(AdminText("ButtonCancel"));
    CurrentModalResult = QDialog::Rejected;
    rebuildSaveTree();
    // A path that still names a file is kept. Otherwise the archive noted by the last successful
    // save is offered, provided that its file still exists; failing that, the field keeps its
    // text.
    if (LoadPathEdit->text().isEmpty() || !QFileInfo(LoadPathEdit->text()).isFile()) {
        if (!ConfigFile.isEmpty() && QFileInfo::exists(ConfigFile)) {
            const QString last
                = platform::ini::TIniFile(ConfigFile)
                      .ReadString(QStringLiteral("Archive"), QStringLiteral("Last"), QString());
            if (!last.isEmpty() && QFileInfo(last).isFile())
                LoadPathEdit->setText(last);
        }
    }
    showPage(Tab1Start);
}

int TArchForm::ShowModal()
{
    return exec();
}

// Clones both trees afresh and discards all previous check marks. If either source root is null,
// the save tree stays empty and both root pointers stay null.
void TArchForm::rebuildSaveTree()
{
    FSaveModel->BeginUpdate();
    // The list entries and the check states hold raw node pointers, so they are cleared before the
    // nodes themselves.
    FSaveLists.clear();
    FSaveChecks.Clear();
    FSaveNodes.Clear();
    SaveDataRoot = SaveListRoot = nullptr;
    if (FProjRoot && FTmplRoot) {
        CloneStruktureTrees(FProjRoot->TreeList()->Root(), FTmplRoot->TreeList()->Root(),
            FSaveNodes.Root(), [this](TStruktureItemNode *Source, TStruktureItemNode *Copy) {
                // A folder with no visible child is hidden. This reads the children's flags, so a
                // node has to be handled after its children: with folder A holding just an empty
                // folder B, B is hidden first and then A as well.
                bool anyVisible = false;
                for (int i = 0; i < Copy->Count() && !anyVisible; ++i)
                    anyVisible = Copy->Items(i)->Visible();
                if (Copy->Kind() != stkFolder || (anyVisible && !Copy->IsSamplesFolder())) {
                    // Each list design gets a bookkeeping entry under its ID, through which the
                    // filled-in lists find it. The marks are 0 because they describe restore
                    // nodes.
                    if (Copy->Kind() == stkList)
                        FSaveLists[Copy->ID()] = std::make_unique<TListDict>(Copy, 0);
                    Copy->SetExpanded(Source->Expanded());
                } else {
                    Copy->SetVisible(false);
                }
                if (Copy->Parent() == FSaveNodes.Root()) {
                    if (Copy->ParentTree() == stListTree)
                        SaveListRoot = Copy;
                    else
                        SaveDataRoot = Copy;
                    Copy->SetExpanded(true);
                }
            });
    }
    // Lists inside a hidden folder (the samples) are never chosen, nor locked by a fill.
    for (auto it = FSaveLists.begin(); it != FSaveLists.end();) {
        // Hiding a folder doesn't change the flags of the nodes inside it, so the list's own flag
        // isn't enough and the whole chain of parents is tested.
        bool hidden = false;
        for (const TTreeListNode *up = it->second->Node(); up && !hidden; up = up->Parent())
            hidden = !up->Visible();
        // erase returns the next valid iterator; advancing the erased one would be undefined.
        it = hidden ? FSaveLists.erase(it) : std::next(it);
    }
    sortTree(FSaveNodes);
    FSaveModel->EndUpdate();
    // Expansion and hidden rows are kept by the view, so the flags are applied after the nodes are
    // complete, sorted and announced by EndUpdate.
    ApplyTreeFlags(SaveDataTree, FSaveModel, FSaveNodes.Root());
}

// Keeps a list design checked and locked for as long as at least one filled-in list that uses it
// is chosen. With fills F1 and F2 of design L, checking F1 checks and disables L, and checking F2
// just adds it to Requires. Unchecking F1 leaves F2, so L stays locked; unchecking F2 empties
// Requires and unlocks L. Returning false refuses the change.
bool TArchForm::SaveDataTreeNodeCheckChanging(
    TTreeListNode *Node, Qt::CheckState State, bool /*FromClick*/)
{
    auto *node = dynamic_cast<TStruktureItemNode *>(Node);
    if (!node)
        return true;
    switch (node->Kind()) {
    case stkList:
        // A locked design refuses to be unchecked, and ExplizitCheck is left alone while the lock
        // lasts.
        if (!FSaveChecks.Enabled(node))
            return State != Qt::Unchecked;
        // Records a choice made by a click or rolled down from a folder. Force doesn't come
        // through here, so a design checked only because a fill needs it keeps ExplizitCheck
        // false. Grey is no clear choice and is ignored.
        if (TListDict *dict = SaveList(node->ID()); dict && State != Qt::PartiallyChecked)
            dict->ExplizitCheck = State == Qt::Checked;
        return true;
    case stkFill: {
        TListDict *list = SaveList(node->ListID());
        // Without an entry for its design, for example because that lies in a hidden folder, the
        // fill can change freely.
        if (!list)
            return true;
        if (State == Qt::Unchecked) {
            if (list->Requires().removeAll(node) > 0 && list->Requires().isEmpty()) {
                // The design has to be enabled before it is forced to unchecked. Force rolls up to
                // the parent folders, and a folder refuses to be unchecked while a disabled node
                // lies below it. A design that the user had checked as well stays checked.
                FSaveChecks.SetEnabled(list->Node(), true);
                if (!list->ExplizitCheck)
                    FSaveChecks.Force(list->Node(), Qt::Unchecked);
            }
        } else if (!list->Requires().contains(node)) {
            // Tested before the append, so locking happens just for the first fill; later ones
            // find the design already locked.
            if (list->Requires().isEmpty()) {
                FSaveChecks.SetEnabled(list->Node(), false);
                FSaveChecks.Force(list->Node(), Qt::Checked);
            }
            list->Requires().append(node);
        }
        return true;
    }
    case stkFolder:
        // A folder holding a locked list design stays chosen.
        return State != Qt::Unchecked || !anyDisabledBelow(FSaveChecks, node);
    default:
        return true;
    }
}

// Turns the checked nodes into a tree of plain values that a worker can read without touching
// nodes or widgets. The list root comes before the data root, and a root with nothing chosen below
// it is left out. Siblings keep their tree order, although the stack handles the last one first.
std::vector<TArchiveWalkNode> TArchForm::collectWalk(TStruktureItemNode *ListRoot,
    TStruktureItemNode *DataRoot, const TCheckTree &Checks, bool Restore) const
{
    std::vector<const TTreeListNode *> roots;
    for (const TStruktureItemNode *root : { ListRoot, DataRoot }) {
        if (root && Checks.AnyChosenBelow(root, true))
            roots.push_back(root);
    }
    // The vector gets its final size before pointers to its elements are taken. Growing it later
    // would move the elements and leave the pointers in pending dangling.
    std::vector<TArchiveWalkNode> walk(roots.size());
    // Each tree node with the walk node it fills; trees can nest deeper than the call stack.
    std::vector<std::pair<const TTreeListNode *, TArchiveWalkNode *>> pending;
    for (size_t i = 0; i < roots.size(); ++i)
        pending.emplace_back(roots[i], &walk[i]);
    while (!pending.empty()) {
        const auto [node, target] = pending.back();
        pending.pop_back();
        // The cast can't give null: the roots already have this type, and children of another type
        // are filtered out before they are pushed.
        const auto *item = dynamic_cast<const TStruktureItemNode *>(node);
        target->ID = item->ID();
        target->Kind = item->Kind();
        target->Text = item->Text();
        target->Display = FDisplayNodes.contains(node);
        std::vector<const TTreeListNode *> chosen;
        for (int i = 0; i < node->Count(); ++i) {
            const TTreeListNode *child = node->Items(i);
            if (!dynamic_cast<const TStruktureItemNode *>(child) || !child->Visible())
                continue;
            // Grey nodes count as chosen, so the folders leading to a checked node are kept. For a
            // restore, an unchecked node is also taken when something below it is chosen, so that
            // its descendants keep their place in the walk.
            if (Checks.State(child) != Qt::Unchecked
                || (Restore && Checks.AnyChosenBelow(child, true)))
                chosen.push_back(child);
        }
        // Resized once, before the addresses of the children are stored, for the same reason as
        // the vector of roots.
        target->Children.resize(chosen.size());
        for (size_t i = 0; i < chosen.size(); ++i)
            pending.emplace_back(chosen[i], &target->Children[i]);
    }
    return walk;
}

void TArchForm::setStatus(int Icon, const QString &Text)
{
    StatusIcon->setPixmap(statusIcon(Icon).pixmap(32, 32));
    // The number is kept next to the picture, since it can't be read back from a pixmap.
    StatusIcon->setProperty("statusIcon", Icon);
    StatusText->setText(Text);
}

// Ends the busy state of the progress page. With the range back at 0 to 1, status 2 fills the bar
// and any other status leaves it empty. It changes widgets, so it has to run on the main thread.
void TArchForm::endRun(int Icon, const QString &Text)
{
    setStatus(Icon, Text);
    ButtonCancel->setText(AdminText("ButtonClose"));
    ButtonCancel->setEnabled(true);
    ProgressBar->setRange(0, 1);
    ProgressBar->setValue(Icon == 2 ? 1 : 0);
}

// Call this on the main thread and not while another worker runs, because FWorker can hold just
// one. The work is moved into the thread's function and lives as long as that does.
void TArchForm::startWorker(std::function<void()> Work)
{
    FWorker = QThread::create([this, Work = std::move(Work)] {
        try {
            Work();
        } catch (...) {
            // Each run reports its own errors; nothing may leave the thread.
        }
        // Clearing the pointer on the main thread means that the handlers testing IsWorking there
        // need no lock.
        platform::threads::RunOnMainThread([this] { FWorker = nullptr; }, true);
    });
    // The connection keeps its own pointer to the thread, so the object is still deleted after
    // FWorker has been cleared.
    connect(FWorker, &QThread::finished, FWorker, &QObject::deleteLater);
    FWorker->start();
}

void TArchForm::ButtonStartSaveClick()
{
    ButtonPrev->show();
    ButtonNext->show();
    ButtonPrev->setEnabled(true);
    ButtonNext->setEnabled(true);
    // Each entry to the save page proposes a new name and replaces an earlier path. The time runs
    // from year to second, so names with the same prefix sort by age.
    const QString name = AdminText("BackupNamePrefix")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))
        + ArchiveExtension;
    SavePathEdit->setText(platform::rtl::JoinPath(archiveFolder(), name));
    showPage(Tab2Save);
}

void TArchForm::ButtonPrevClick()
{
    if (PagesCleantArea->currentWidget() != Tab2Save
        && PagesCleantArea->currentWidget() != Tab3Load)
        return;
    // The start page has its own two buttons, so the footer's are hidden; ButtonStartSaveClick
    // shows and enables them again.
    ButtonPrev->hide();
    ButtonNext->hide();
    ButtonPrev->setEnabled(false);
    showPage(Tab1Start);
}

void TArchForm::ButtonNextClick()
{
    if (PagesCleantArea->currentWidget() == Tab2Save)
        startSave();
    else if (PagesCleantArea->currentWidget() == Tab3Load)
        startLoad();
}

void TArchForm::ButtonCancelClick()
{
    if (IsWorking()) {
        // The run has no point at which it could stop; it always goes to its end.
        ButtonCancel->setEnabled(false);
        return;
    }
    done(CurrentModalResult);
}

void TArchForm::OpenArchivPathClick()
{
    const QString folder = ArchivePath.trimmed();
    if (!folder.isEmpty())
        platform::dialogs::DialogService()->OpenDocument(QUrl::fromLocalFile(folder).toString());
}

void TArchForm::SavePathEditPropertiesButtonClick()
{
    QString folder;
    QString file;
    const QString text = inArchiveFolder(SavePathEdit->text().trimmed());
    if (!text.isEmpty()) {
        folder = platform::rtl::ExtractFileDir(text);
        file = platform::rtl::ExtractFileName(text);
        // The question comes up just for a valid folder that doesn't exist yet. If the user
        // declines, the dialog opens in the archive folder instead, with the typed file name kept.
        if (!folder.isEmpty() && db::IsValidPathText(folder) && !QFileInfo::exists(folder)
            && synchronisation::AskYesNo(ProgramText(TextId::AskCreateFolder), caption()))
            QDir().mkpath(folder);
    }
    // Falls back from the typed folder to the archive folder and then to no folder, so the dialog
    // is never given a starting folder that doesn't exist.
    QString start = QFileInfo(folder).isDir() ? folder
        : QFileInfo(archiveFolder()).isDir()  ? archiveFolder()
                                              : QString();
    if (!file.isEmpty())
        start = start.isEmpty() ? file : platform::rtl::JoinPath(start, file);
    const QString chosen
        = platform::dialogs::DialogService()->ChooseSaveFile(QString(), start, ArchiveFilter, 1);
    if (chosen.isEmpty())
        return;
    // The dialog's default extension.
    SavePathEdit->setText(
        QFileInfo(chosen).suffix().isEmpty() ? chosen + ArchiveExtension : chosen);
}

// Runs the checks from cheap to final; each failure returns with the save page still open and
// nothing written. Only after the last question does the window switch to its progress page.
void TArchForm::startSave()
{
    if (!FSaveChecks.AnyChosenBelow(FSaveNodes.Root(), true)) {
        information(ProgramText(TextId::MsgArchiveNothingSelected));
        return;
    }
    const QString typed = SavePathEdit->text().trimmed();
    if (typed.isEmpty()) {
        information(ProgramText(TextId::MsgArchiveInvalidPath));
        return;
    }
    if (!db::IsValidPathText(typed)) {
        information(ProgramText(TextId::MsgArchivePathInvalidChars));
        return;
    }
    const QString path = inArchiveFolder(typed);
    // The full path is written back, so the user sees where a bare file name will end up, also
    // when the overwrite question is declined.
    SavePathEdit->setText(path);
    if (QFileInfo::exists(path)) {
        if (!synchronisation::AskYesNo(ProgramText(TextId::AskOverwriteArchive), caption()))
            return;
    } else {
        // Needed just for a new file, as the folder of an existing one is already there.
        QDir().mkpath(QFileInfo(path).absolutePath());
    }
    FilePath = path;
    setStatus(1, AdminText("StatusWriting"));
    ProgressBar->setRange(0, 0);
    ButtonPrev->setEnabled(false);
    ButtonNext->setEnabled(false);
    showPage(TabProgress);
    // The chosen nodes are collected here, on the main thread: the worker reads no widget.
    auto walk = collectWalk(SaveListRoot, SaveDataRoot, FSaveChecks, false);
    // Path and walk are held by value in the closure, so the references SaveArchiv receives stay
    // valid for the whole run.
    startWorker([this, path, walk = std::move(walk)] { SaveArchiv(path, walk); });
}

// Runs on the worker thread, so each access to a widget goes through RunOnMainThread. No exception
// leaves it from the writing step: an error becomes the failure status, and the success part is
// skipped.
void TArchForm::SaveArchiv(const QString &Path, const std::vector<TArchiveWalkNode> &Walk)
{
    using platform::threads::RunOnMainThread;
    const QString writing = AdminText("StatusWriting");
    try {
        WriteArchive(*ChecklistDatabase, Path, Walk, [&](const QString &Caption) {
            // The caption and prefix are captured by reference, which holds because the call
            // blocks until the main thread has set the text.
            RunOnMainThread([&] { StatusText->setText(writing + QStringLiteral(": ") + Caption); });
        });
        // Written only now that the new archive has replaced the old one.
        platform::ini::TIniFile(ConfigFile)
            .WriteString(QStringLiteral("Archive"), QStringLiteral("Last"), Path);
    } catch (...) {
        RunOnMainThread([this] { endRun(3, ProgramText(TextId::MsgArchiveFailed)); });
        return;
    }
    RunOnMainThread([this, Path] {
        // The last page says where the file went.
        endRun(2,
            ProgramText(TextId::MsgArchiveFinished) + QLatin1Char('\n')
                + QDir::toNativeSeparators(QFileInfo(Path).absoluteFilePath()));
        // Offers the new archive for restoring straight away; Prepare keeps this path on the next
        // show as long as the file exists.
        LoadPathEdit->setText(Path);
    });
}

// The form is kept after closing and used again by the next call. The result comes from
// LocalUpdates and not from the dialog's return code, so closing the window after a successful
// restore still tells the caller to reload.
bool ShowBackupWizard(QWidget *Parent, TStruktureItemNode *ProjRoot, TStruktureItemNode *TmplRoot)
{
    if (!ArchForm)
        ArchForm = new TArchForm(Parent);
    ArchForm->Prepare(ProjRoot, TmplRoot);
    ArchForm->ShowModal();
    return ArchForm->LocalUpdates();
}

} // namespace checklists
