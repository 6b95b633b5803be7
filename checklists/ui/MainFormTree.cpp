// The main window's structure trees: the selected node, the tree commands' states, the tree
// events (expand state, hints, keys, double click, context menu) and the drag rules.

#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/CheckListEditPage.h"
#include "checklists/ui/CheckListFillPage.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/LinkForm.h"
#include "checklists/ui/MainForm.h"
#include "checklists/ui/StruktureFindPanel.h"
#include "checklists/ui/TbleForm.h"
#include "platform/dialogs/DialogService.h"
#include "platform/widgets/Ribbon.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QToolTip>

namespace checklists {

using platform::widgets::RibbonItem;

namespace {

// Gives null for a null node, for a node of another type and for one of kind stkNone, which is the
// kind the roots have. Callers can therefore treat a root as no selection.
TStruktureItemNode *asStrukture(TTreeListNode *Node)
{
    auto *node = dynamic_cast<TStruktureItemNode *>(Node);
    return node && node->Kind() != stkNone ? node : nullptr;
}

// Forwards the events of a structure tree that its own handlers do not cover.
class StruktureTreeEvents : public QObject
{
public:
    // The tree becomes the QObject parent, so the filter is deleted together with the tree it
    // watches.
    StruktureTreeEvents(TMainForm *Form, TCheckListItemTree *Tree)
        : QObject(Tree)
        , FForm(Form)
        , FTree(Tree)
    {
    }

protected:
    // Installed on both the tree and its viewport: keys arrive at the tree, mouse events at the
    // viewport, hence the tests on watched. Returning true ends the event, and the view's own
    // handling does not see it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // The states are refreshed first, so that Enabled answers for the node selected now.
            // The key is used up even when the command is disabled.
            if (watched == FTree && isMainTree() && key == Qt::Key_Delete) {
                FForm->UpdateTreeButtons();
                if (RibbonItem *del
                    = FForm->RibbonMenu()->FindItem(QStringLiteral("StrukturDeleteButton"));
                    del && del->Enabled())
                    del->Click(del);
                return true;
            }
            break;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // The tree's own focused node is tested besides the command's state, because
            // UpdateTreeButtons judges the node of whichever tree GetSelectedStructureNode picks.
            if (watched == FTree && isMainTree()
                && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                // Through the open command, with its refusals and the window's error guard.
                FForm->UpdateTreeButtons();
                if (RibbonItem *open
                    = FForm->RibbonMenu()->FindItem(QStringLiteral("StrukturOpenButton"));
                    open && open->Enabled() && asStrukture(FTree->FocusedNode()))
                    open->Click(open);
                return true;
            }
            break;
        }
        case QEvent::ToolTip: {
            // An empty hint hides a tip still showing from another row. StruktureNodeHint
            // separates its lines with a carriage return, which becomes a line feed for the
            // tooltip.
            auto *help = static_cast<QHelpEvent *>(event);
            const QString hint = StruktureNodeHint(asStrukture(FTree->NodeAt(help->pos())));
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(),
                    QString(hint).replace(QLatin1Char('\r'), QLatin1Char('\n')), FTree->viewport());
            return true;
        }
        case QEvent::MouseButtonDblClick:
            if (watched == FTree->viewport() && isMainTree()) {
                // The focus has to move first: TreeDblClick takes no node and asks
                // GetSelectedStructureNode for it.
                FTree->SetFocusedNode(
                    FTree->NodeAt(static_cast<QMouseEvent *>(event)->position().toPoint()));
                FForm->TreeDblClick();
                return true;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The link dialog's tree has gestures of its own.
    bool isMainTree() const { return FTree == FForm->ProjTree() || FTree == FForm->TmplTree(); }

    TMainForm *FForm;
    TCheckListItemTree *FTree;
};

} // namespace

// Only lists and fills outside the samples folder have a hint; an empty result means none. It has
// two parts joined by a carriage return: the node's text, then the last-edit prefix with date and
// time in the short format of the default locale.
QString StruktureNodeHint(const TStruktureItemNode *Node)
{
    if (!Node || (Node->Kind() != stkList && Node->Kind() != stkFill))
        return QString();
    if (IsSamplesFolderNode(Node->Parent()))
        return QString();
    return Node->Text() + QLatin1Char('\r') + ProgramText(TextId::LastEditPrefix)
        + QLocale().toString(
            platform::rtl::ToQDateTime(Node->ShowEditTime()), QLocale::ShortFormat);
}

// Builds a structure tree, adds it to the parent's layout if there is one, and wires its events.
// The placeholder of the find panel is read in the language current at this call.
TCheckListItemTree *TMainForm::CreateTree(QWidget *Parent)
{
    auto *tree = new TCheckListItemTree(Parent);
    if (Parent->layout())
        Parent->layout()->addWidget(tree);
    // The top level gets no expand control, which fits the rule in setupStruktureTree that roots
    // stay open.
    tree->setRootIsDecorated(false);
    tree->setIconSize(QSize(16, 16));
    tree->setFrameShape(QFrame::NoFrame);
    tree->header()->hide();
    tree->setTextElideMode(Qt::ElideRight);
    // A double click opens the node through TreeDblClick, so it must not expand it too.
    tree->setExpandsOnDoubleClick(false);
    tree->setDragEnabled(true);
    tree->setAcceptDrops(true);
    tree->setDropIndicatorShown(true);
    // Without this policy the view does not send customContextMenuRequested, on which the tree's
    // menu depends.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    setupStruktureTree(tree);
    auto *findPanel = new StruktureFindPanel(tree);
    findPanel->setPlaceholderText(ProgramText(TextId::TreeFindPanelInfo));
    return tree;
}

// Connects one tree to the form's handlers. The tree needs its model by now: setting a model later
// would replace the selection model and lose the connection to it.
void TMainForm::setupStruktureTree(TCheckListItemTree *Tree)
{
    auto *events = new StruktureTreeEvents(this, Tree);
    Tree->installEventFilter(events);
    Tree->viewport()->installEventFilter(events);
    connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this] { UpdateTreeButtons(); });
    // The user's expanding and collapsing in the view reaches the node and its row.
    connect(Tree, &QTreeView::expanded, this, [this, Tree](const QModelIndex &Index) {
        // TreeExpandedChanged passes errors on, and Qt does not support exceptions leaving a slot,
        // so the call runs inside runGuarded.
        runGuarded([&] { TreeExpandedChanged(Tree, Tree->ListModel()->NodeAt(Index), true); });
    });
    connect(Tree, &QTreeView::collapsed, this, [this, Tree](const QModelIndex &Index) {
        // Roots stay open.
        if (!Index.parent().isValid()) {
            // This sends the expanded signal again, which does nothing for a root: asStrukture
            // returns null for it in TreeExpandedChanged.
            Tree->expand(Index);
            return;
        }
        runGuarded([&] { TreeExpandedChanged(Tree, Tree->ListModel()->NodeAt(Index), false); });
    });
    connect(Tree, &QWidget::customContextMenuRequested, this, [this, Tree](const QPoint &Pos) {
        const QModelIndex index = Tree->indexAt(Pos);
        // indexAt also answers for the indentation beside a cell, so the position is checked
        // against the cell itself.
        if (!index.isValid() || !Tree->visualRect(index).contains(Pos))
            return;
        // A right click on the node that is already current causes no currentChanged, so the
        // states are refreshed explicitly before the menu copies them.
        Tree->SetFocusedNode(Tree->ListModel()->NodeAt(index));
        UpdateTreeButtons();
        QMenu menu(Tree);
        menu.setObjectName(QStringLiteral("StrukturePopup"));
        for (const char *name :
            { "StrukturOpenButton", "StrukturOpenTemplateButton", "StrukturCreateFolderButton",
                "StrukturCreateProjButton", "StrukturCreateListButton", "StrukturCreateFillButton",
                "StrukturCloneButton", "StrukturRenameButton", "StrukturDeleteButton" }) {
            // Each entry mirrors its ribbon item: a hidden item is left out, a disabled one
            // appears greyed. Choosing it clicks the item, so the menu has no command code of its
            // own.
            RibbonItem *item = FRibbon->FindItem(QLatin1String(name));
            if (!item || !item->Visible())
                continue;
            QAction *action = menu.addAction(item->Icon(), item->Caption());
            action->setEnabled(item->Enabled());
            connect(action, &QAction::triggered, this, [item] { item->Click(item); });
        }
        // For a scroll area the signal's position is relative to the viewport, so the viewport
        // does the mapping.
        menu.exec(Tree->viewport()->mapToGlobal(Pos));
    });
    Tree->OnBeginDragNode = [this, Tree](TTreeListNode *Node) { return TreeBeginDrag(Tree, Node); };
    Tree->OnDragOver = [this, Tree](TTreeListNode *Target) { return TreeDragOver(Tree, Target); };
    Tree->OnGetDropMode = [this, Tree](TTreeListNode *Target, TCheckListDropPosition) {
        // The position before or after a row is ignored: an accepted drop makes the node a child
        // of the target, and TreeEndDrag sorts the children anyway.
        return TreeDragOver(Tree, Target) ? ndiAddChild : ndiNone;
    };
    // The drop has to be handled before the end of the drag, because TreeEndDrag reads the target
    // and the failure flags that TreeDragDrop sets.
    Tree->OnDragDrop = [this] { TreeDragDrop(); };
    Tree->OnEndDrag = [this] { TreeEndDrag(); };
}

// The visible link dialog comes first, then the design tree, then the project tree. With no usable
// focused node the root of that tree is returned, so callers get a node to ask about instead of
// null once the roots exist.
TStruktureItemNode *TMainForm::GetSelectedStructureNode() const
{
    if (FLinkForm && FLinkForm->isVisible()) {
        if (TStruktureItemNode *node = asStrukture(FLinkForm->Tree()->FocusedNode()))
            return node;
        return FLinkForm->Root();
    }
    // isHidden is true only for a widget hidden explicitly, so the choice does not change while
    // the window itself is not on screen.
    if (!FTmplTree->isHidden()) {
        if (TStruktureItemNode *node = asStrukture(FTmplTree->FocusedNode()))
            return node;
        return FTmplRoot;
    }
    if (TStruktureItemNode *node = asStrukture(FProjTree->FocusedNode()))
        return node;
    return FProjRoot;
}

// Derives the state of the tree commands from the selected node and the mode. The context menu and
// the keys read these states, so they call this first.
void TMainForm::UpdateTreeButtons()
{
    // CreateTree connects the signals before its result can be stored, so a call may come while
    // the ribbon or a tree is not there yet.
    if (!FRibbon || !FProjTree || !FTmplTree)
        return;
    const auto item = [this](const char *name) { return FRibbon->FindItem(QLatin1String(name)); };
    const auto set = [](RibbonItem *i, bool visible, bool enabled) {
        i->SetVisible(visible);
        i->SetEnabled(enabled);
    };
    TStruktureItemNode *s = GetSelectedStructureNode();
    const TStruktureType kind = s->Kind();
    const bool isRoot = kind == stkNone;
    const bool isList = kind == stkList || kind == stkFill;
    const bool inSamples = IsSamplesFolderNode(s->Parent());

    RibbonItem *del = item("StrukturDeleteButton");
    RibbonItem *rename = item("StrukturRenameButton");
    RibbonItem *folder = item("StrukturCreateFolderButton");
    RibbonItem *open = item("StrukturOpenButton");
    RibbonItem *clone = item("StrukturCloneButton");
    RibbonItem *openTemplate = item("StrukturOpenTemplateButton");
    RibbonItem *createList = item("StrukturCreateListButton");
    RibbonItem *createProj = item("StrukturCreateProjButton");
    RibbonItem *insertList = item("StrukturCreateFillButton");

    del->SetEnabled(!isRoot);
    rename->SetEnabled(!isRoot);
    folder->SetEnabled(!isList);
    open->SetEnabled(isList && !inSamples);
    clone->SetVisible(kind == stkList);

    // While the link dialog shows, its design nodes are the ones selected, so the design rules
    // apply even in project mode.
    if (IsProjectMode() && !(FLinkForm && FLinkForm->isVisible())) {
        const bool canOpen = kind == stkFill && s->ListID() > 0;
        set(openTemplate, true, canOpen);
        // A linked fill that is already open gets the show caption instead of the open one. With
        // ListID 0 canOpen is false, so the command is disabled and keeps the open caption.
        const bool shows = canOpen && s->CopyType() == csLink && IsFillOfListOpened(s->ListID());
        SetBarItemTexts(openTemplate,
            ProgramText(shows ? TextId::ShowTemplateButtonCaption
                              : TextId::StrukturOpenTemplateButtonCaption),
            ProgramText(
                shows ? TextId::ShowTemplateButtonHint : TextId::StrukturOpenTemplateButtonHint),
            QString());
        set(createList, false, false);
        // GetParent with true can return the node itself, so a selected project counts as inside.
        // Projects can thus be created only outside a project, and lists inserted only inside one.
        const bool inProject = s->GetParent(stkProject, true) != nullptr;
        set(createProj, !inProject, !inProject);
        set(insertList, inProject, inProject);
        set(clone, false, false);
    } else {
        set(openTemplate, false, false);
        set(createProj, false, false);
        set(insertList, false, false);
        // Covers the samples folder itself and its direct children, where nothing may be created
        // or renamed.
        const bool samples = s->IsSamplesFolder() || inSamples;
        if (samples) {
            set(createList, false, false);
            folder->SetEnabled(false);
            rename->SetEnabled(false);
        } else {
            // Design lists are created by the row-layout wizard.
            set(createList, true, HasLayoutForm());
        }
        set(clone, true, kind == stkList);
    }
    // The tree tab's own buttons follow their commands.
    const bool projectMode = IsProjectMode();
    // The order must match the indexes in FTreeTabButtons. Slots 0 and 4 change with the mode:
    // fill or list at 0, template or clone at 4.
    const RibbonItem *forwards[7] = { projectMode ? insertList : createList, createProj, folder,
        open, projectMode ? openTemplate : clone, rename, del };
    for (int i = 0; i < 7; ++i) {
        if (QAction *action = FTreeTabButtons.value(i))
            action->setEnabled(forwards[i]->Enabled());
    }
}

// Tells whether a drop on the target would take the dragged node out of its project. Two nodes
// outside any project count as the same. A list from one project over a folder of another gives
// true; a project dragged to a folder outside any project gives false, since it is itself
// FDragProj.
bool TMainForm::IsDifferentProject(TStruktureItemNode *Target) const
{
    TStruktureItemNode *project = Target ? Target->GetParent(stkProject, true) : nullptr;
    if (project == FDragProj)
        return false;
    return !(FDragNode && FDragNode == FDragProj && !project);
}

void TMainForm::TreeExpandedChanged(TCheckListItemTree *Tree, TTreeListNode *Node, bool Expanded)
{
    TStruktureItemNode *node = asStrukture(Node);
    // The flag is set while a tree loads and also during the mirroring below, so expand signals
    // caused by code are neither saved nor mirrored again.
    if (FIsTreeLoading || !node)
        return;
    // The node follows the view; the mirror node follows without echoing back.
    FIsTreeLoading = true;
    const auto mirror = [Expanded](TStruktureItemNode *Other) {
        Other->SetExpanded(Expanded);
        Other->CheckImageIndex(Expanded);
    };
    try {
        node->SetExpanded(Expanded);
        // Only the node the user touched is saved; its mirror merely changes its display.
        node->SaveExpanded(Expanded);
        // The link dialog's nodes mirror those of the design tree. Both sides are found by ID:
        // a reload while the dialog shows frees the nodes its copies were made from.
        if (Tree != FProjTree && Tree != FTmplTree) {
            if (TStruktureItemNode *original = FNodeHash.value(node->ID()))
                mirror(original);
        } else if (FLinkForm) {
            for (TTreeListNode *copy : FLinkForm->Tree()->Nodes().AllNodes()) {
                auto *c = dynamic_cast<TStruktureItemNode *>(copy);
                if (c && c->Kind() != stkNone && c->ID() == node->ID())
                    mirror(c);
            }
        }
    } catch (...) {
        // If the flag stayed set after an error, later expand events would all be ignored.
        FIsTreeLoading = false;
        throw;
    }
    FIsTreeLoading = false;
}

void TMainForm::TreeDblClick()
{
    TStruktureItemNode *node = GetSelectedStructureNode();
    // UpdateTreeButtons disables opening inside the samples folder, so the reason is shown here
    // instead.
    if (IsSamplesFolderNode(node->Parent())) {
        platform::dialogs::DialogService()->ShowMessage(ProgramText(TextId::MsgSampleDataReadOnly),
            windowTitle(), platform::dialogs::TMessageKind::Information);
        return;
    }
    if (RibbonItem *open = FRibbon->FindItem(QStringLiteral("StrukturOpenButton")))
        open->Click(open);
}

// Returning false refuses the drag. The drag fields are filled only after all tests have passed,
// and TreeEndDrag clears them again.
bool TMainForm::TreeBeginDrag(TCheckListItemTree *Tree, TTreeListNode *Node)
{
    FDragReverse = false;
    FDragExists = false;
    FDropNode = nullptr;
    TStruktureItemNode *node = asStrukture(Node);
    // Only the main trees move rows: the link dialog shows copies.
    if (Tree != FProjTree && Tree != FTmplTree)
        return false;
    // Roots are already null here through asStrukture. A parent is required because a failed drop
    // moves the node back to it.
    if (!node || node->IsSamplesFolder() || IsSamplesFolderNode(node->Parent())
        || !node->ParentNode())
        return false;
    FDragTree = Tree;
    FDragNode = node;
    FDragFrom = node->ParentNode();
    FDragProj = node->GetParent(stkProject, true);
    return true;
}

bool TMainForm::TreeDragOver(TCheckListItemTree *Tree, TTreeListNode *Target)
{
    // A plain cast instead of asStrukture, because a root is a valid target: dropping there moves
    // the node to the top level.
    auto *target = dynamic_cast<TStruktureItemNode *>(Target);
    // The node must stay in its own tree and cannot go below itself.
    if (!FDragNode || !target || Tree != FDragTree
        || target->ParentTree() != FDragNode->ParentTree() || IsSelfOrAncestor(FDragNode, target))
        return false;
    if (target->Kind() == stkList || target->Kind() == stkFill || IsDifferentProject(target))
        return false;
    if (target->IsSamplesFolder() || IsSamplesFolderNode(target->Parent()))
        return false;
    if (target->GetParent(stkList, true))
        return false;
    // The node is already a child of its old parent, so a drop there would change nothing.
    return target != FDragFrom;
}

void TMainForm::TreeDragDrop()
{
    if (!FDragNode)
        return;
    // The tree has moved the node already; the row follows.
    FDropNode = FDragNode->ParentNode();
    if (!FDropNode)
        FDropNode = dynamic_cast<TStruktureItemNode *>(FDragNode->Parent());
    try {
        // The name is checked before Move, with the node's own ID passed along and 0 as the parent
        // ID if there is no parent node. On a clash the row is therefore not moved.
        CheckStruktureNameUnique(
            FDragNode->Kind(), FDragNode->Text(), FDropNode ? FDropNode->ID() : 0, FDragNode->ID());
        FDragNode->Move(FDropNode);
    } catch (const EStruktureExists &) {
        // Errors are only noted here; TreeEndDrag puts the node back. FDragExists additionally
        // asks for the message about the name.
        FDragReverse = true;
        FDragExists = true;
    } catch (...) {
        FDragReverse = true;
    }
}

// Finishes each drag, also one that ended without a drop: then neither branch applies, and only
// the focus is set and the fields are cleared.
void TMainForm::TreeEndDrag()
{
    if (!FDragNode)
        return;
    TStruktureItemNode *node = FDragNode;
    if (FDragReverse && FDragFrom) {
        // The node goes back before the message appears, so the tree is right while the box is
        // open. It is added as the last child, hence the sorting afterwards.
        node->MoveTo(FDragFrom, tlamAddChild);
        if (FDragExists)
            platform::dialogs::DialogService()->ShowMessage(StruktureExistsText(node->Kind()),
                windowTitle(), platform::dialogs::TMessageKind::Error);
        FDragFrom->SortChildren(StruktureNodeLess, false);
    } else if (FDropNode) {
        FDropNode->SortChildren(StruktureNodeLess, false);
    }
    if (FDragTree)
        FDragTree->SetFocusedNode(node);
    // A set FDragNode means that a drag is running, so the fields must not outlive it.
    FDragTree = nullptr;
    FDragProj = nullptr;
    FDragFrom = nullptr;
    FDragNode = nullptr;
    FDropNode = nullptr;
}

} // namespace checklists
