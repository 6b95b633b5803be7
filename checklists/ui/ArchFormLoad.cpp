// The restoring flow of the backup assistant: the archive's tree compared with the program
// database, its check rules, and the run that copies the chosen nodes back.
#include "checklists/ui/ArchForm.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/print/CopyWork.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/AdminDialogTexts.h"
#include "db/BaseUtils.h"
#include "db/DatabaseHandler.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Paths.h"
#include "platform/threads/MainThread.h"
#include "sync/utils/SyncUtiles.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTreeView>

namespace checklists {

namespace {

QString caption()
{
    return ProgramText(TextId::ProgramTitle).trimmed();
}

bool has(TNodeStats Stats, TNodeStat Stat)
{
    return (Stats & Stat) != 0;
}

// Closes a pooled query when it goes out of scope.
struct QueryCloser
{
    db::TDatabaseQuery *Query;
    ~QueryCloser()
    {
        if (Query)
            Query->Close();
    }
};

} // namespace

// Tests the marks in a fixed order: for a node with nsExist the date marks come first, and a
// folder, which gets none, ends at NodeExists. With neither nsExist nor nsNew set, the text is
// empty.
QString NodeStatusText(TNodeStats Stats)
{
    if (has(Stats, nsExist)) {
        if (has(Stats, nsSame))
            return AdminText("NodeSame");
        if (has(Stats, nsNewer))
            return AdminText("NodeNewer");
        if (has(Stats, nsOlder))
            return AdminText("NodeOlder");
        return AdminText("NodeExists");
    }
    return has(Stats, nsNew) ? AdminText("NodeNew") : QString();
}

// What the worker reads: the archive's live structure rows and, by UniqueID, the program
// database's rows to compare them with.
struct TArchForm::ArchiveRows
{
    struct Row
    {
        int64_t ID = 0, ParentID = 0, ListID = 0, ProjID = 0;
        int32_t Type = 0;
        QString GuID, ListGuID, Text, ParentGuID;
        platform::rtl::TDateTime Item = 0, Data = 0, Meta = 0;
    };
    struct Local
    {
        // False when the program database holds the row as a tombstone. buildLoadTree then treats
        // the node as if the row were absent and marks it nsNew.
        bool Live = false;
        QString ParentGuID;
        QString Text;
        platform::rtl::TDateTime Data = 0;
    };
    // buildLoadTree keeps pointers to these rows, so the vector must not grow or be reordered
    // while the tree is being built.
    std::vector<Row> Archive;
    // Keyed by UniqueID. The first row found for a key stays, and rows without a key are left out
    // because nothing could be matched to them.
    QHash<QString, Local> LocalRows;
    // The text of a refused file, shown when the tree is built.
    QString Refused;
};

QString TArchForm::LoadDataTreeGetCellHint(const TTreeListNode *Node, int Column) const
{
    if (!Node->Parent() || !Node->Parent()->Parent())
        return QString(); // top nodes
    // Nodes in FDisplayNodes were added by showMovedNode and stand for no archive row, so LoadList
    // is not asked about them. They count as plain nsExist and get neither the moved nor the
    // renamed hint.
    const TListDict *dict = FDisplayNodes.contains(Node)
        ? nullptr
        : LoadList(static_cast<const TStruktureItemNode *>(Node)->ID());
    const TNodeStats stats = dict ? dict->State : TNodeStats(nsExist);
    switch (Column) {
    case 3:
        return has(stats, nsMoved) ? AdminText("HintMoved") : QString();
    case 4:
        // A renamed node shows the program's name in column 0. The archive's name waits in column
        // 5, which buildLoadTree fills, and is put into the hint here.
        return has(stats, nsNamed) ? AdminText("HintRenamed").arg(Node->Texts(5)) : QString();
    case 1:
        return Node->Texts(1);
    case 0:
        return Node->Texts(0);
    default:
        return QString();
    }
}

QString TArchForm::typedLoadPath() const
{
    return inArchiveFolder(LoadPathEdit->text().trimmed());
}

// Opens the restore page. A path that already names a file is read at once, and LoadArchivFile
// takes over the buttons; otherwise the page starts with an empty tree and no way forward.
void TArchForm::ButtonStartLoadClick()
{
    ButtonNext->show();
    ButtonPrev->show();
    ButtonPrev->setEnabled(true);
    ButtonNext->setEnabled(false);
    if (!typedLoadPath().isEmpty() && QFileInfo(typedLoadPath()).isFile()) {
        LoadArchivFile();
        return;
    }
    // The dictionaries, checks and display marks refer to nodes, so they are emptied together with
    // the nodes and the two root pointers are reset. Leaving one of them filled would keep
    // pointers to nodes that are gone.
    FLoadModel->BeginUpdate();
    FLoadLists.clear();
    FLoadChecks.Clear();
    FDisplayNodes.clear();
    FLoadNodes.Clear();
    LoadDataRoot = LoadListRoot = nullptr;
    FLoadModel->EndUpdate();
    showPage(Tab3Load);
}

void TArchForm::LoadPathEditPropertiesButtonClick()
{
    const QString text = typedLoadPath();
    // The dialog's start is built in steps: the archive folder if it exists, replaced by the typed
    // folder if that one exists, then the typed file name joined on. A typed name in a missing
    // folder is therefore offered in the archive folder.
    QString start = QFileInfo(archiveFolder()).isDir() ? archiveFolder() : QString();
    if (!text.isEmpty()) {
        const QString folder = platform::rtl::ExtractFileDir(text);
        if (db::IsValidPathText(folder) && QFileInfo(folder).isDir())
            start = folder;
        const QString file = platform::rtl::ExtractFileName(text);
        start = start.isEmpty() ? file : platform::rtl::JoinPath(start, file);
    }
    const QString chosen
        = platform::dialogs::DialogService()->ChooseOpenFile(QString(), start, ArchiveFilter, 1);
    if (!chosen.isEmpty() && QFileInfo(chosen).isFile()) {
        LoadPathEdit->setText(chosen);
        LoadArchivFile();
    }
}

// Locks the page, reads the file on a worker and builds the tree back on the main thread.
// LoadArchivMeta lets no exception out, so the step that unlocks the controls is reached for an
// unreadable file too.
void TArchForm::LoadArchivFile()
{
    FilePath = typedLoadPath();
    LoadPathEdit->setText(FilePath);
    for (QWidget *control :
        std::initializer_list<QWidget *> { LoadPathEdit, ButtonPrev, ButtonNext, ButtonCancel })
        control->setEnabled(false);
    LoadDataLoading->show();
    // The tree takes no input and no repaint until it is built on the main thread.
    LoadDataTree->setEnabled(false);
    showPage(Tab3Load);
    // The worker gets its own copy of the path and so needs neither the edit field nor FilePath,
    // which belong to the main thread.
    const QString path = FilePath;
    startWorker([this, path] {
        // Shared ownership keeps the rows alive until the main thread's step has built the tree
        // from them, however the two threads are timed.
        auto rows = std::make_shared<ArchiveRows>();
        LoadArchivMeta(path, *rows);
        platform::threads::RunOnMainThread([this, rows] {
            buildLoadTree(*rows);
            for (QWidget *control : std::initializer_list<QWidget *> {
                     LoadPathEdit, ButtonPrev, ButtonNext, ButtonCancel, LoadDataTree })
                control->setEnabled(true);
            LoadDataLoading->hide();
            showPage(Tab3Load);
            // The message comes last, so the page is already unlocked and shows its empty tree
            // when the refusal appears.
            if (!rows->Refused.isEmpty())
                synchronisation::ShowMessageBox(rows->Refused, caption(), 0);
        });
    });
}

// Runs on the worker thread and touches no widget; its result goes into Rows alone. Both databases
// are read with the same query, so the column numbers mean the same in both loops.
void TArchForm::LoadArchivMeta(const QString &Path, ArchiveRows &Rows)
{
    try {
        auto archive = OpenArchive(Path);
        try {
            CheckArchiveFile(*archive);
        } catch (const platform::rtl::EConvertError &) {
            // A version that is no number fails the run itself, with the general text.
        }
        {
            // The inner block closes the archive's query before the program database is asked. The
            // archive was opened first and so outlives its query.
            db::TDatabaseQuery *q = archive->OpenSQL(ArchiveStruktureQuery);
            QueryCloser closer { q };
            for (; !q->Eof(); q->Next()) {
                if (q->FieldAsInt32(4, 0) == 1)
                    continue; // tombstones are not offered
                ArchiveRows::Row row;
                row.ID = q->FieldAsInt64(0, 0);
                row.ParentID = q->FieldAsInt64(1, 0);
                row.GuID = q->FieldAsString(2, QString());
                row.Type = q->FieldAsInt32(3, 0);
                row.Item = q->FieldAsDateTime(6, 0);
                row.Data = q->FieldAsDateTime(7, 0);
                row.Meta = q->FieldAsDateTime(8, 0);
                row.Text = q->FieldAsString(9, QString());
                row.ListID = q->FieldAsInt64(10, 0);
                row.ProjID = q->FieldAsInt64(11, 0);
                row.ListGuID = q->FieldAsString(12, QString());
                row.ParentGuID = q->FieldAsString(14, QString());
                Rows.Archive.push_back(row);
            }
        }
        db::TDatabaseQuery *q = ChecklistDatabase->OpenSQL(ArchiveStruktureQuery);
        QueryCloser closer { q };
        for (; !q->Eof(); q->Next()) {
            const QString guid = q->FieldAsString(2, QString());
            // With duplicate keys the first row wins, whether it is live or a tombstone.
            if (guid.isEmpty() || Rows.LocalRows.contains(guid))
                continue;
            ArchiveRows::Local local;
            // Unlike the archive's tombstones, those of the program database are kept, marked as
            // not live. The comparison can then tell that the node has to be restored as new.
            local.Live = q->FieldAsInt32(4, 0) != 1;
            local.Data = q->FieldAsDateTime(7, 0);
            local.Text = q->FieldAsString(9, QString());
            local.ParentGuID = q->FieldAsString(14, QString());
            Rows.LocalRows.insert(guid, local);
        }
    } catch (const EArchFileError &e) {
        // A refused file offers nothing: rows already read are dropped, and buildLoadTree skips
        // loading when Refused has a text.
        Rows.Archive.clear();
        Rows.Refused = e.Message();
    } catch (...) {
        // A file that cannot be read gives an empty or partial tree.
    }
}

// Works in phases whose order matters: index the rows by parent, load both trees, move the nodes
// the program keeps elsewhere, sort, expand, and set the first checks at the end. Must run on the
// main thread.
void TArchForm::buildLoadTree(const ArchiveRows &Rows)
{
    FLoadModel->BeginUpdate();
    FLoadLists.clear();
    FLoadChecks.Clear();
    FDisplayNodes.clear();
    FLoadNodes.Clear();
    LoadDataRoot = AddStruktureChild(FLoadNodes.Root(), false);
    LoadDataRoot->Load(stProjTree);
    LoadListRoot = AddStruktureChild(FLoadNodes.Root(), false);
    LoadListRoot->Load(stListTree);
    if (FProjRoot)
        LoadDataRoot->SetValue(0, FProjRoot->Text());
    if (FTmplRoot)
        LoadListRoot->SetValue(0, FTmplRoot->Text());

    QHash<int64_t, QList<const ArchiveRows::Row *>> children;
    for (const auto &row : Rows.Archive)
        children[row.ParentID].append(&row);
    // Rows with equal text keep the archive's order, because the sort is stable.
    for (auto &level : children) {
        std::stable_sort(level.begin(), level.end(),
            [](const auto *a, const auto *b) { return a->Text < b->Text; });
    }

    // Moves are collected and done after both trees are loaded. A target folder may not be loaded
    // yet when its node is finished, and moving nodes during the walk would change the child lists
    // that finish inspects.
    QList<std::pair<TStruktureItemNode *, QString>> moved;
    QList<TTreeListNode *> preChecked;
    QSet<int64_t> placed;
    // The marks of a node that depend on its children, once they are all loaded.
    const auto finish = [&](TStruktureItemNode *node, const ArchiveRows::Row *row) {
        TStruktureType kind;
        TCopyState copy;
        SplitStruktureType(row->Type, kind, copy);
        TNodeStats stats = 0;
        const auto local = Rows.LocalRows.constFind(row->GuID);
        // A row missing from the program database and one that is deleted there are handled alike:
        // both make the node new, without moved, renamed or date marks.
        if (local == Rows.LocalRows.constEnd() || !local->Live) {
            stats = nsNew;
        } else {
            stats = nsExist;
            if (row->ParentGuID != local->ParentGuID) {
                stats |= nsMoved;
                moved.append({ node, local->ParentGuID });
            }
            if (row->Text != local->Text) {
                // The program's name stays visible, so the user recognises the node; the archive's
                // name is kept in column 5 for the hint.
                node->SetValue(5, row->Text);
                node->SetValue(0, local->Text);
                stats |= nsNamed;
            }
            // Compares the data dates from the archive's side: 45010 in the archive against 45000
            // here gives nsNewer, the reverse nsOlder, equal dates nsSame. Folders are left out
            // and keep nsExist without a date mark.
            if (kind != stkFolder) {
                stats |= row->Data > local->Data ? nsNewer
                    : row->Data < local->Data    ? nsOlder
                                                 : nsSame;
            }
        }
        FLoadLists[row->ID] = std::make_unique<TListDict>(node, stats);
        bool anyVisible = false;
        // Children are finished before their parent, so hiding works upwards: if folder A holds
        // just the empty folder B, B is hidden first, and A then finds no visible child.
        for (int i = 0; i < node->Count() && !anyVisible; ++i)
            anyVisible = node->Items(i)->Visible();
        // Lists and fills that are new or newer are remembered for checking. The checks themselves
        // wait until the tree has its final shape.
        if (kind == stkFolder && !anyVisible)
            node->SetVisible(false);
        else if (kind != stkFolder && (has(stats, nsNew) || has(stats, nsNewer)))
            preChecked.append(node);
        node->SetValue(1, NodeStatusText(stats));
        node->SetValue(3, has(stats, nsMoved));
        node->SetValue(4, has(stats, nsNamed));
    };
    // Loads the rows below ParentID, each node finished after its children. An archive's
    // folders can nest deeper than the call stack, so the walk keeps its own stack.
    const auto load = [&](TStruktureItemNode *Top, int64_t ParentID, TStruktureTree Tree) {
        // One open node of the walk: its child rows and the index of the next one to load. Row is
        // null for the top node, which has no archive row and is therefore not finished.
        struct Level
        {
            TStruktureItemNode *Node;
            const ArchiveRows::Row *Row;
            QList<const ArchiveRows::Row *> Rows;
            qsizetype Next;
        };
        std::vector<Level> stack;
        stack.push_back({ Top, nullptr, children.value(ParentID), 0 });
        while (!stack.empty()) {
            // This reference points into the stack's storage. The push_back at the end of the loop
            // may move that storage, so level must not be used after it.
            Level &level = stack.back();
            if (level.Next == level.Rows.size()) {
                if (level.Row)
                    finish(level.Node, level.Row);
                stack.pop_back();
                continue;
            }
            // Next is advanced before the row is examined, so a skipped row is not met again at
            // this level.
            const ArchiveRows::Row *row = level.Rows.at(level.Next++);
            if (placed.contains(row->ID))
                continue; // a damaged archive whose rows form a ring
            placed.insert(row->ID);
            TStruktureType kind;
            TCopyState copy;
            SplitStruktureType(row->Type, kind, copy);
            TStruktureItemNode *node = AddStruktureChild(level.Node, false);
            node->Load(Tree, kind, copy, row->Item, row->Data, row->Meta, row->Text, row->GuID,
                row->ListGuID, row->ID, row->ParentID, row->ListID, row->ProjID);
            stack.push_back({ node, row, children.value(row->ID), 0 });
        }
    };
    if (Rows.Refused.isEmpty()) {
        // Rows with parent -1 are the top of the list tree, those with -2 the top of the project
        // tree. A row whose parent was not loaded, such as the child of a tombstone, is not
        // reached and does not appear.
        load(LoadListRoot, -1, stListTree);
        load(LoadDataRoot, -2, stProjTree);
    }

    for (const auto &[node, localParent] : moved)
        showMovedNode(node, localParent);
    // Sorting follows the moves, so moved nodes and added folders are put in order too.
    sortTree(FLoadNodes);
    for (TTreeListNode *node = FLoadNodes.GetFirstNode(); node; node = node->GetNext())
        node->SetExpanded(true);
    FLoadModel->EndUpdate();
    for (TTreeListNode *node : preChecked) {
        // Folders may have been hidden by the loading and the moves; a node that is not visible by
        // now is not chosen for the user.
        if (node->Visible())
            FLoadChecks.Force(node, Qt::Checked);
    }
    ApplyTreeFlags(LoadDataTree, FLoadModel, FLoadNodes.Root());
}

// Shows Node where the program database keeps it. The path to the local parent is followed below
// top by UniqueID and missing steps are added: for the local path A/B and an archive holding just
// A, A is reused, B is added, and Node goes below B. An empty parent ID puts Node directly below
// top.
void TArchForm::showMovedNode(TStruktureItemNode *Node, const QString &LocalParentGuID)
{
    const bool project = Node->ParentTree() == stProjTree;
    TStruktureItemNode *mainRoot = project ? FProjRoot : FTmplRoot;
    TStruktureItemNode *top = project ? LoadDataRoot : LoadListRoot;
    if (!mainRoot || !mainRoot->TreeList())
        return;
    QList<TStruktureItemNode *> path;
    if (!LocalParentGuID.isEmpty()) {
        TStruktureItemNode *local = FindStruktureNodeByGuid(LocalParentGuID, *mainRoot->TreeList());
        if (!local)
            return; // stays where the archive has it
        // The climb goes from the parent to the root, so each step is put in front; the path then
        // reads from the top down.
        for (TStruktureItemNode *step = local; step && step != mainRoot; step = step->ParentNode())
            path.prepend(step);
    }
    // Taken before the move, because afterwards Node's parent is the new one and the folder it
    // left could not be found from it.
    TTreeListNode *archiveParent = Node->Parent();
    TStruktureItemNode *current = top;
    for (TStruktureItemNode *step : path) {
        TStruktureItemNode *next = FindChildNodeByGuid(step->GuID(), current, false);
        if (!next) {
            next = AddStruktureChild(current, false);
            next->Load(*step);
            next->SetValue(1, NodeStatusText(nsExist));
            // Marks the node as a mere signpost without an archive row, which the hints and the
            // check handler treat separately.
            FDisplayNodes.insert(next, true);
        }
        current = next;
    }
    // A node cannot be moved below itself or one of its own descendants; in that case it stays
    // where the archive has it.
    if (IsSelfOrAncestor(Node, current))
        return;
    Node->MoveTo(current, tlamAddChild);
    // Folders the move left empty disappear.
    for (TTreeListNode *up = archiveParent; up && up->Parent(); up = up->Parent()) {
        // The climb ends at the first parent that is no folder or still has a visible child, since
        // everything above that one still has something to show.
        if (StruktureNodeType(up) != stkFolder)
            break;
        bool anyVisible = false;
        for (int i = 0; i < up->Count() && !anyVisible; ++i)
            anyVisible = up->Items(i)->Visible();
        if (anyVisible)
            break;
        up->SetVisible(false);
    }
}

// Returns whether Node may take the new state, and keeps lists and their fills consistent: a
// checked fill pulls in the list it belongs to.
bool TArchForm::LoadDataTreeNodeCheckChanging(
    TTreeListNode *Node, Qt::CheckState State, bool FromClick)
{
    auto *node = dynamic_cast<TStruktureItemNode *>(Node);
    if (!node)
        return false;
    const bool display = FDisplayNodes.contains(Node);
    TListDict *own = display ? nullptr : LoadList(node->ID());
    const TNodeStats stats = own ? own->State : 0;
    // Nodes the program already has, folders as well as lists and fills of the same or a later
    // date, change by a direct click alone. A state that arrives in another way leaves them as
    // they are, so current data is not overwritten by accident.
    const bool clickOnly = node->Kind() == stkFolder ? (!own || has(stats, nsExist))
                                                     : (has(stats, nsOlder) || has(stats, nsSame));
    if (clickOnly && !FromClick && node->Kind() != stkNone)
        return false;
    // Remembers whether the list was chosen for its own sake; this decides below whether it stays
    // checked when its last fill is unchecked.
    if (node->Kind() == stkList && own && State != Qt::PartiallyChecked)
        own->ExplizitCheck = State == Qt::Checked;
    if (node->Kind() == stkFill && !display) {
        // Requires works as a count of the fills that need the list. Checking F1 forces the list
        // on and locks it, and F2 is added to the same entry. Unchecking F1 changes nothing yet;
        // unchecking F2 empties Requires, unlocks the list and, if ExplizitCheck is false,
        // unchecks it.
        TListDict *list = LoadList(node->ListID());
        if (list && list->Node() != Node) {
            if (State == Qt::Unchecked) {
                if (list->Requires().removeAll(node) > 0 && list->Requires().isEmpty()) {
                    FLoadChecks.SetEnabled(list->Node(), true);
                    if (!list->ExplizitCheck)
                        FLoadChecks.Force(list->Node(), Qt::Unchecked);
                }
            } else if (!has(list->State, nsOlder) && !has(list->State, nsSame)
                && !list->Requires().contains(node)) {
                if (list->Requires().isEmpty()) {
                    FLoadChecks.Force(list->Node(), Qt::Checked);
                    FLoadChecks.SetEnabled(list->Node(), false);
                }
                list->Requires().append(node);
            }
        }
    }
    return true;
}

void TArchForm::startLoad()
{
    if (!FLoadChecks.AnyChosenBelow(FLoadNodes.Root(), true)) {
        synchronisation::ShowMessageBox(
            ProgramText(TextId::MsgRestoreNothingSelected), caption(), 0);
        return;
    }
    // The field is read again, and the file tested again, because either may have changed since
    // the tree was built.
    const QString path = typedLoadPath();
    if (!QFileInfo(path).isFile()) {
        synchronisation::ShowMessageBox(ProgramText(TextId::MsgRestoreFileMissing), caption(), 0);
        return;
    }
    FilePath = path;
    setStatus(1, AdminText("StatusReading"));
    // Equal bounds make the bar a busy indicator, as the length of the run is not known.
    ProgressBar->setRange(0, 0);
    ButtonPrev->setEnabled(false);
    ButtonNext->setEnabled(false);
    showPage(TabProgress);
    // The choice is copied out of the tree on the main thread, so the worker needs no access to
    // nodes or checks while it restores.
    auto walk = collectWalk(LoadListRoot, LoadDataRoot, FLoadChecks, true);
    startWorker([this, path, walk = std::move(walk)] { LoadArchiv(path, walk); });
}

// Runs on the worker thread. An outcome is carried in failure: empty means success, and widgets
// are reached through the main thread alone.
void TArchForm::LoadArchiv(const QString &Path, const std::vector<TArchiveWalkNode> &Walk)
{
    using platform::threads::RunOnMainThread;
    const QString reading = AdminText("StatusReading");
    QString failure;
    try {
        // Committed inside: success is reported only once the data is in the database.
        RestoreArchive(*ChecklistDatabase, Path, Walk, [&](const QString &Caption) {
            // This step captures Caption and reading by reference, so it relies on RunOnMainThread
            // returning after the text is set.
            RunOnMainThread([&] { StatusText->setText(reading + QStringLiteral(": ") + Caption); });
        });
    } catch (const EArchFileError &e) {
        failure = e.Message();
    } catch (...) {
        failure = ProgramText(TextId::MsgRestoreFailed);
    }
    if (!failure.isEmpty()) {
        RunOnMainThread([this, failure] { endRun(3, failure); });
        return;
    }
    RunOnMainThread([this, Path] {
        endRun(2, ProgramText(TextId::MsgRestoreFinished));
        LoadPathEdit->setText(Path);
        // Set after a successful restore alone; a failed run returns earlier and leaves the dialog
        // result and FLocalUpdates untouched.
        CurrentModalResult = QDialog::Accepted;
        FLocalUpdates = true;
    });
}

} // namespace checklists
