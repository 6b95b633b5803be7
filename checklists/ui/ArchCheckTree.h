#pragma once

#include "checklists/ui/CheckListItemTree.h"

#include <QHash>

#include <functional>

class QTreeView;

namespace checklists {

// Check boxes over the nodes of a tree list (every node but the hidden root has one): a
// change rolls down to the children and up to the parents. Each node whose state is about to
// change by a click or by rolling asks OnCheckChanging first; a refused node keeps its state
// and the rolling stops there. A disabled node never changes except by Force. No widgets: the
// backup assistant's rules are tested on this class alone.
class TCheckTree
{
public:
    using TCheckChanging
        = std::function<bool(TTreeListNode *Node, Qt::CheckState NewState, bool FromClick)>;

    Qt::CheckState State(const TTreeListNode *Node) const;
    bool Enabled(const TTreeListNode *Node) const { return !FDisabled.contains(Node); }
    void SetEnabled(const TTreeListNode *Node, bool Value);
    // A click on the node's check box: checked becomes unchecked, anything else checked.
    void Click(TTreeListNode *Node);
    // Sets the state without asking the node (a rule or the loader sets it), then rolls.
    void Force(TTreeListNode *Node, Qt::CheckState State);
    // Sets the state of this node only, asking nobody and rolling nowhere.
    void SetStateOnly(const TTreeListNode *Node, Qt::CheckState State);
    // Whether the node or a visible node below it is checked or grey.
    bool AnyChosenBelow(const TTreeListNode *Node, bool SkipFolders) const;
    void Clear();

    TCheckChanging OnCheckChanging;
    // A node's state or enabled flag changed.
    std::function<void(const TTreeListNode *)> OnChanged;

private:
    bool change(TTreeListNode *Node, Qt::CheckState State, bool FromClick, bool Force);
    void rollDown(TTreeListNode *Node, Qt::CheckState State);
    void rollUp(TTreeListNode *Node);

    QHash<const TTreeListNode *, Qt::CheckState> FStates;
    QHash<const TTreeListNode *, bool> FDisabled;
};

// The item model of the assistant's trees: the tree list's text columns, the structure icons
// in the first column, the check boxes of a TCheckTree, Boolean glyph columns and hints.
class TArchTreeModel : public TTreeListModel
{
    Q_OBJECT
public:
    TArchTreeModel(TTreeList &List, TCheckTree &Checks, QObject *parent = nullptr);

    // Columns shown as a two-state glyph of a Boolean value.
    void SetGlyphColumns(QList<int> Columns) { FGlyphColumns = std::move(Columns); }
    // The tool tip of a cell; none when unset.
    std::function<QString(const TTreeListNode *, int Column)> OnGetCellHint;
    // Repaints a node's row.
    void Refresh(const TTreeListNode *Node);

    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    TCheckTree &FChecks;
    QList<int> FGlyphColumns;
};

// The view lays out its open rows with one nested call per level: rows deeper than this are
// shown closed (their nodes keep the flag, a click opens them), so that the folders of an
// archive, however deep they nest, cannot exhaust the stack.
constexpr int MaxOpenViewLevels = 2000;

// Keeps the view's hidden rows and expanded nodes in step with the tree list's flags; the
// top nodes cannot be collapsed.
void FollowTreeFlags(QTreeView *View, TTreeListModel *Model);
// Applies every node's visible and expanded flag to the view (expanded down to
// MaxOpenViewLevels).
void ApplyTreeFlags(QTreeView *View, TTreeListModel *Model, TTreeListNode *Parent);

} // namespace checklists
