/*
 * Keeps check states and the enabled flag of tree nodes outside the nodes, spreads a change to
 * children and parents, and shows the result in a Qt tree view. A click enters through setData and
 * Click; change decides whether it is allowed, rollDown carries it to visible descendants and
 * rollUp recomputes the ancestors. Changes to single nodes are reported through OnChanged, which
 * the model turns into a repaint of the row. The view helpers copy visibility and expansion from
 * the nodes once and then follow the model's signals.
 */
#include "checklists/ui/ArchCheckTree.h"

#include "checklists/model/StruktureNode.h"
#include "checklists/ui/StruktureIcons.h"

#include <QTreeView>

#include <vector>

namespace checklists {

// ---- TCheckTree ----------------------------------------------------------------------------

Qt::CheckState TCheckTree::State(const TTreeListNode *Node) const
{
    return FStates.value(Node, Qt::Unchecked);
}

void TCheckTree::SetEnabled(const TTreeListNode *Node, bool Value)
{
    if (Enabled(Node) == Value)
        return;
    if (Value)
        FDisabled.remove(Node);
    else
        FDisabled.insert(Node, true);
    if (OnChanged)
        OnChanged(Node);
}

void TCheckTree::SetStateOnly(const TTreeListNode *Node, Qt::CheckState State)
{
    if (this->State(Node) == State)
        return;
    FStates.insert(Node, State);
    if (OnChanged)
        OnChanged(Node);
}

// Sends no OnChanged, so a view still showing these nodes has to be refreshed separately. The maps
// are keyed by node address: entries left behind after nodes are deleted could attach to new nodes
// at the same address.
void TCheckTree::Clear()
{
    FStates.clear();
    FDisabled.clear();
}

void TCheckTree::Click(TTreeListNode *Node)
{
    // A partially checked node becomes checked, like an unchecked one.
    const Qt::CheckState target = State(Node) == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    if (change(Node, target, true, false)) {
        rollDown(Node, target);
        rollUp(Node);
    }
}

// Bypasses the enabled flag and OnCheckChanging for Node alone; the spread to children and parents
// is asked as usual. PartiallyChecked is not passed down, since it describes a mix of children and
// is no state to give them.
void TCheckTree::Force(TTreeListNode *Node, Qt::CheckState State)
{
    if (change(Node, State, false, true)) {
        if (State != Qt::PartiallyChecked)
            rollDown(Node, State);
        rollUp(Node);
    }
}

bool TCheckTree::change(TTreeListNode *Node, Qt::CheckState State, bool FromClick, bool Force)
{
    // An unchanged state counts as no change, which also ends the walks in rollDown and rollUp
    // early.
    if (this->State(Node) == State)
        return false;
    if (!Force) {
        if (!Enabled(Node))
            return false;
        if (OnCheckChanging && !OnCheckChanging(Node, State, FromClick))
            return false;
    }
    SetStateOnly(Node, State);
    return true;
}

void TCheckTree::rollDown(TTreeListNode *Node, Qt::CheckState State)
{
    // Each child and then its subtree, in tree order; archives can nest folders deeper than
    // the call stack, so the walk keeps its own.
    struct Level
    {
        TTreeListNode *Node;
        int Next;
    };
    std::vector<Level> stack { { Node, 0 } };
    while (!stack.empty()) {
        Level &level = stack.back();
        if (level.Next >= level.Node->Count()) {
            stack.pop_back();
            continue;
        }
        // Next advances before the push below, which may reallocate the stack and leave level
        // dangling.
        TTreeListNode *child = level.Node->Items(level.Next++);
        // A child that is hidden, refuses or already has the state is not entered, so its subtree
        // keeps its states.
        if (child->Visible() && change(child, State, false, false))
            stack.push_back({ child, 0 });
    }
}

void TCheckTree::rollUp(TTreeListNode *Node)
{
    // The node without a parent is the root of the list and gets no state here; a hidden parent
    // also ends the climb.
    for (TTreeListNode *parent = Node->Parent(); parent && parent->Parent() && parent->Visible();
         parent = parent->Parent()) {
        int checked = 0, unchecked = 0, shown = 0;
        for (int i = 0; i < parent->Count(); ++i) {
            const TTreeListNode *child = parent->Items(i);
            if (!child->Visible())
                continue;
            ++shown;
            const Qt::CheckState state = State(child);
            checked += state == Qt::Checked;
            unchecked += state == Qt::Unchecked;
        }
        // Without this, 0 == 0 would make a parent with no visible children checked.
        if (shown == 0)
            return;
        // With three visible children, two checked and one unchecked give 2 and 1 against 3, so
        // partially checked. A partially checked child counts in neither sum and has the same
        // effect.
        const Qt::CheckState state = checked == shown ? Qt::Checked
            : unchecked == shown                      ? Qt::Unchecked
                                                      : Qt::PartiallyChecked;
        // A parent that keeps its state cannot alter the sums above it.
        if (!change(parent, state, false, false))
            return;
    }
}

bool TCheckTree::AnyChosenBelow(const TTreeListNode *Node, bool SkipFolders) const
{
    std::vector<const TTreeListNode *> pending { Node };
    while (!pending.empty()) {
        const TTreeListNode *node = pending.back();
        pending.pop_back();
        for (int i = 0; i < node->Count(); ++i) {
            const TTreeListNode *child = node->Items(i);
            if (!child->Visible())
                continue; // hidden nodes and what is below them are never chosen
            // With SkipFolders a folder's own mark is ignored, yet its contents are still
            // searched.
            const bool counts = !SkipFolders || StruktureNodeType(child) != stkFolder;
            if (counts && State(child) != Qt::Unchecked)
                return true;
            pending.push_back(child);
        }
    }
    return false;
}

// ---- TArchTreeModel ------------------------------------------------------------------------

TArchTreeModel::TArchTreeModel(TTreeList &List, TCheckTree &Checks, QObject *parent)
    : TTreeListModel(List, parent)
    , FChecks(Checks)
{
    FChecks.OnChanged = [this](const TTreeListNode *Node) { Refresh(Node); };
}

void TArchTreeModel::Refresh(const TTreeListNode *Node)
{
    if (IsUpdating())
        return;
    const QModelIndex first = IndexOf(Node, 0);
    if (first.isValid())
        emit dataChanged(first, IndexOf(Node, columnCount(first.parent()) - 1));
}

QVariant TArchTreeModel::data(const QModelIndex &index, int role) const
{
    const TTreeListNode *node = NodeAt(index);
    if (!node)
        return QVariant();
    const int column = index.column();
    const bool glyph = FGlyphColumns.contains(column);
    switch (role) {
    case Qt::DisplayRole:
        if (glyph) // two states: a mark or nothing
            return node->Values(column).toBool() ? QStringLiteral("\u25CF") : QString();
        return node->Texts(column);
    case Qt::DecorationRole:
        return column == 0 ? QVariant(StruktureIcon(node->ImageIndex())) : QVariant();
    case Qt::CheckStateRole:
        return column == 0 ? QVariant(FChecks.State(node)) : QVariant();
    case Qt::ToolTipRole:
        return OnGetCellHint ? QVariant(OnGetCellHint(node, column)) : QVariant();
    case Qt::TextAlignmentRole:
        return column == 0 ? QVariant() : QVariant(Qt::AlignCenter);
    default:
        return QVariant();
    }
}

Qt::ItemFlags TArchTreeModel::flags(const QModelIndex &index) const
{
    const TTreeListNode *node = NodeAt(index);
    if (!node)
        return Qt::NoItemFlags;
    // The two top nodes take no focus.
    Qt::ItemFlags result = node->Level() > 0 ? Qt::ItemIsSelectable : Qt::NoItemFlags;
    if (FChecks.Enabled(node))
        result |= Qt::ItemIsEnabled;
    if (index.column() == 0)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

bool TArchTreeModel::setData(const QModelIndex &index, const QVariant &, int role)
{
    TTreeListNode *node = NodeAt(index);
    if (role != Qt::CheckStateRole || !node || index.column() != 0)
        return false;
    // The passed value is ignored: Click derives the target from the stored state, and the repaint
    // comes through OnChanged.
    FChecks.Click(node);
    return true;
}

// ---- view helpers --------------------------------------------------------------------------

void ApplyTreeFlags(QTreeView *View, TTreeListModel *Model, TTreeListNode *Parent)
{
    // An archive's folders can nest deeper than the call stack: the walk keeps its own.
    std::vector<TTreeListNode *> pending { Parent };
    while (!pending.empty()) {
        TTreeListNode *node = pending.back();
        pending.pop_back();
        // Pushed last to first, so the first child is popped first.
        for (int i = node->Count() - 1; i >= 0; --i) {
            TTreeListNode *child = node->Items(i);
            const QModelIndex index = Model->IndexOf(child);
            View->setRowHidden(i, index.parent(), !child->Visible());
            View->setExpanded(index, child->Expanded() && child->Level() < MaxOpenViewLevels);
            pending.push_back(child);
        }
    }
}

void FollowTreeFlags(QTreeView *View, TTreeListModel *Model)
{
    // View is the context object, so the connections end with it. Unlike in ApplyTreeFlags,
    // expansion here has no depth limit.
    QObject::connect(Model, &TTreeListModel::VisibleChanged, View,
        [View](const QModelIndex &index, bool visible) {
            View->setRowHidden(index.row(), index.parent(), !visible);
        });
    QObject::connect(Model, &TTreeListModel::ExpandedChanged, View,
        [View](const QModelIndex &index, bool expanded) { View->setExpanded(index, expanded); });
    // The two top nodes stay open.
    QObject::connect(View, &QTreeView::collapsed, View, [View](const QModelIndex &index) {
        if (!index.parent().isValid())
            View->expand(index);
    });
}

} // namespace checklists
