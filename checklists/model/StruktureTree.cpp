/*
 * Keeps an ordered tree in which each node owns its children through unique pointers, while parent
 * and list pointers only refer back. Insertion and removal funnel through InsertChild and Detach,
 * which keep the cached depth and list of the moved subtree current and tell the list's observer
 * before and after each change. Moving is a Detach followed by an insert, deleting a Detach whose
 * result is dropped. Subtree work runs on an explicit stack, so depth does not cost call stack.
 */
#include "checklists/model/StruktureTree.h"

#include <algorithm>

namespace checklists {

TTreeListNode::TTreeListNode() = default;

TTreeListNode::~TTreeListNode()
{
    // A subtree as deep as a list's rows can nest would overflow the stack if each node freed
    // its children itself: every node here gives its children to this loop before it goes.
    std::vector<std::unique_ptr<TTreeListNode>> pending = std::move(FChildren);
    while (!pending.empty()) {
        std::unique_ptr<TTreeListNode> node = std::move(pending.back());
        pending.pop_back();
        // The children move to the loop before their parent is freed, so the node's own destructor
        // finds an empty list and does not recurse. Their back pointers are cleared because the
        // parent goes first.
        for (auto &child : node->FChildren) {
            child->FParent = nullptr;
            child->FList = nullptr;
            pending.push_back(std::move(child));
        }
        node->FChildren.clear();
    }
}

TTreeList *TTreeListNode::TreeList() const
{
    return FList;
}

// A list's hidden root has depth 0 and so level -1, which puts its direct children at level 0. In
// a detached subtree the top node itself is level 0.
int TTreeListNode::Level() const
{
    return FList ? FDepth - 1 : FDepth;
}

int TTreeListNode::Index() const
{
    if (!FParent)
        return -1;
    // Siblings move by a few places at a time (an insert, a move): search outwards from where
    // the node was last found, so that walking a long flat list stays linear.
    const auto &siblings = FParent->FChildren;
    const int count = int(siblings.size());
    const int hint = std::clamp(FIndexHint, 0, std::max(count - 1, 0));
    // With 8 siblings and a hint of 5 the places tried are 5, 6, 4, 7, 3 and so on. One side may
    // run out while the other continues; the search ends once both are out of range.
    for (int distance = 0; distance < count; ++distance) {
        const int after = hint + distance;
        const int before = hint - distance;
        if (after >= count && before < 0)
            break;
        if (after < count && siblings[size_t(after)].get() == this) {
            FIndexHint = after;
            return after;
        }
        if (before >= 0 && siblings[size_t(before)].get() == this) {
            FIndexHint = before;
            return before;
        }
    }
    return -1;
}

// Out-of-range positions give null, which the sibling getters rely on: the first child asks for
// -1, the last for Count().
TTreeListNode *TTreeListNode::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FChildren[size_t(Index)].get();
}

TTreeListNode *TTreeListNode::GetFirstChild() const
{
    return FChildren.empty() ? nullptr : FChildren.front().get();
}

TTreeListNode *TTreeListNode::GetLastChild() const
{
    return FChildren.empty() ? nullptr : FChildren.back().get();
}

TTreeListNode *TTreeListNode::GetPrevSibling() const
{
    return FParent ? FParent->Items(Index() - 1) : nullptr;
}

TTreeListNode *TTreeListNode::GetNextSibling() const
{
    return FParent ? FParent->Items(Index() + 1) : nullptr;
}

// Next node in top-to-bottom order: the first child, else the next sibling of the nearest node
// upwards that has one. Null after the last node. The expanded and visible states play no part.
TTreeListNode *TTreeListNode::GetNext() const
{
    if (!FChildren.empty())
        return FChildren.front().get();
    for (const TTreeListNode *node = this; node; node = node->FParent) {
        if (TTreeListNode *sibling = node->GetNextSibling())
            return sibling;
    }
    return nullptr;
}

QVariant TTreeListNode::Values(int Column) const
{
    return Column >= 0 && Column < FValues.size() ? FValues[Column] : QVariant();
}

void TTreeListNode::SetValue(int Column, const QVariant &Value)
{
    if (Column < 0)
        return;
    // Setting column 3 on a node with one value first adds empty values for the columns between.
    // Unlike the setters below, this one notifies even when the value is unchanged.
    while (FValues.size() <= Column)
        FValues.append(QVariant());
    FValues[Column] = Value;
    changed();
}

void TTreeListNode::SetImageIndex(int Value)
{
    if (FImageIndex == Value)
        return;
    FImageIndex = Value;
    changed();
}

void TTreeListNode::SetExpanded(bool Value)
{
    if (FExpanded == Value)
        return;
    FExpanded = Value;
    changed();
}

namespace {

// Calls Visit on Top and, with Recurse, on every node below it, parents before children,
// without recursion.
template <typename Node, typename Visit> void forSubtree(Node *Top, bool Recurse, Visit &&visit)
{
    std::vector<Node *> pending { Top };
    while (!pending.empty()) {
        Node *node = pending.back();
        pending.pop_back();
        visit(node);
        if (!Recurse)
            continue;
        // Pushed last to first, so the first child is popped next. The children are read after the
        // visit, so a visit may reorder them, as SortChildren does.
        for (int i = node->Count() - 1; i >= 0; --i)
            pending.push_back(node->Items(i));
    }
}

} // namespace

void TTreeListNode::Expand(bool Recurse)
{
    forSubtree(this, Recurse, [](TTreeListNode *node) { node->SetExpanded(true); });
}

void TTreeListNode::Collapse(bool Recurse)
{
    forSubtree(this, Recurse, [](TTreeListNode *node) { node->SetExpanded(false); });
}

void TTreeListNode::SetVisible(bool Value)
{
    if (FVisible == Value)
        return;
    FVisible = Value;
    changed();
}

// Refreshes cached depth and list for the whole subtree after its top got or lost a parent.
// Parents must come before children, since each node derives both values from its parent.
void TTreeListNode::takePlace()
{
    forSubtree(this, true, [](TTreeListNode *node) {
        const TTreeListNode *parent = node->FParent;
        node->FDepth = parent ? parent->FDepth + 1 : 0;
        node->FList = parent ? parent->FList : node->FOwnerList;
    });
}

// Nodes outside a list, or in a list with no observer, change silently.
void TTreeListNode::changed()
{
    if (TTreeList *list = TreeList(); list && list->Observer())
        list->Observer()->NodeChanged(this);
}

TTreeListNode *TTreeListNode::AddChild(std::unique_ptr<TTreeListNode> Node)
{
    return InsertChild(Count(), std::move(Node));
}

TTreeListNode *TTreeListNode::AddChildFirst(std::unique_ptr<TTreeListNode> Node)
{
    return InsertChild(0, std::move(Node));
}

TTreeListNode *TTreeListNode::InsertChild(int Index, std::unique_ptr<TTreeListNode> Node)
{
    if (!Node)
        return nullptr;
    if (Node->FParent)
        Node = Node->Detach();
    // Positions outside the range are pulled in: with 4 children, -3 becomes 0 and 9 becomes 4,
    // which appends.
    Index = std::clamp(Index, 0, Count());
    ITreeListObserver *observer = TreeList() ? TreeList()->Observer() : nullptr;
    if (observer)
        observer->NodeAboutToBeInserted(this, Index);
    TTreeListNode *added = Node.get();
    added->FParent = this;
    added->FIndexHint = Index;
    FChildren.insert(FChildren.begin() + Index, std::move(Node));
    // Must run before NodeInserted, so that the observer finds the right level and list on the new
    // nodes.
    added->takePlace();
    if (observer)
        observer->NodeInserted(this, Index);
    return added;
}

// Takes the node with its subtree out of its parent and hands ownership to the caller; dropping
// the result frees the subtree. A node without a parent stays as it is and gives null.
std::unique_ptr<TTreeListNode> TTreeListNode::Detach()
{
    if (!FParent)
        return {};
    TTreeListNode *parent = FParent;
    const int index = Index();
    // Index and observer are fetched while the node is still attached; takePlace below clears its
    // list pointer.
    ITreeListObserver *observer = TreeList() ? TreeList()->Observer() : nullptr;
    if (observer)
        observer->NodeAboutToBeRemoved(parent, index);
    std::unique_ptr<TTreeListNode> self = std::move(parent->FChildren[size_t(index)]);
    parent->FChildren.erase(parent->FChildren.begin() + index);
    FParent = nullptr;
    takePlace();
    if (observer)
        observer->NodeRemoved(parent, index);
    return self;
}

// Equal nodes keep their order. Less must be a strict ordering, false for equal nodes, as the
// standard sort demands. The observer hears once per level with at least two children, after that
// level is sorted, even if nothing moved.
void TTreeListNode::SortChildren(
    const std::function<bool(const TTreeListNode *, const TTreeListNode *)> &Less, bool Recurse)
{
    forSubtree(this, Recurse, [&Less](TTreeListNode *node) {
        auto &children = node->FChildren;
        if (children.size() <= 1)
            return;
        std::stable_sort(children.begin(), children.end(),
            [&](const std::unique_ptr<TTreeListNode> &a, const std::unique_ptr<TTreeListNode> &b) {
                return Less(a.get(), b.get());
            });
        if (ITreeListObserver *observer = node->TreeList() ? node->TreeList()->Observer() : nullptr)
            observer->ChildrenReordered(node);
    });
}

bool TTreeListNode::MoveTo(TTreeListNode *Relative, TTreeListAttachMode Mode)
{
    // All refusals come before the Detach, so a false result leaves the tree untouched. Moving a
    // node next to itself or into its own subtree is refused, as it would cut the subtree off from
    // the tree.
    if (!Relative || !FParent || IsSelfOrAncestor(this, Relative))
        return false;
    const bool asChild = Mode == tlamAddChild || Mode == tlamAddChildFirst;
    TTreeListNode *target = asChild ? Relative : Relative->FParent;
    if (!target)
        return false;
    std::unique_ptr<TTreeListNode> self = Detach();
    switch (Mode) {
    case tlamAdd:
    case tlamAddChild:
        target->AddChild(std::move(self));
        break;
    case tlamAddFirst:
    case tlamAddChildFirst:
        target->AddChildFirst(std::move(self));
        break;
    case tlamInsert:
        // The index is read after the Detach because removal can shift it. Moving A before C in A,
        // B, C: C is now at 1, giving B, A, C; the old index 2 would put A behind C.
        target->InsertChild(Relative->Index(), std::move(self));
        break;
    }
    return true;
}

void TTreeListNode::DeleteChildren()
{
    // Going from the back spares shifting the remaining siblings. Each child leaves through
    // Detach, so the observer hears of each one.
    while (!FChildren.empty())
        FChildren.back()->Delete();
}

void TTreeListNode::Delete()
{
    // Detach hands back the owning pointer, which frees the node when it goes.
    std::unique_ptr<TTreeListNode> self = Detach();
}

TTreeList::TTreeList()
    : FRoot(std::make_unique<TTreeListNode>())
{
    // The owner pointer marks this node as a list's root: takePlace reads the list from it where
    // there is no parent, and the nodes below inherit it.
    FRoot->FOwnerList = this;
    FRoot->FList = this;
}

TTreeList::~TTreeList()
{
    // No view may hear of the nodes that go with the list.
    FObserver = nullptr;
}

QList<TTreeListNode *> TTreeList::AllNodes() const
{
    QList<TTreeListNode *> nodes;
    for (TTreeListNode *node = GetFirstNode(); node; node = node->GetNext())
        nodes.append(node);
    return nodes;
}

TTreeListNode *AddTreeNode(TTreeList &TreeList, std::unique_ptr<TTreeListNode> Node,
    TTreeListNode *Relative, TTreeListAttachMode Mode)
{
    // Without a relative node the new one goes directly below the root, first or last according to
    // the mode; an insert then counts as an append.
    if (!Relative) {
        Relative = TreeList.Root();
        if (Mode == tlamAdd || Mode == tlamInsert)
            Mode = tlamAddChild;
        else if (Mode == tlamAddFirst)
            Mode = tlamAddChildFirst;
    }
    TTreeListNode *parent
        = (Mode == tlamAddChild || Mode == tlamAddChildFirst) ? Relative : Relative->Parent();
    // A relative node without a parent, such as the root itself, has no siblings, so the sibling
    // modes fall back to the root's children and tlamInsert uses position 0.
    if (!parent)
        parent = TreeList.Root();
    switch (Mode) {
    case tlamAdd:
    case tlamAddChild:
        return parent->AddChild(std::move(Node));
    case tlamAddFirst:
    case tlamAddChildFirst:
        return parent->AddChildFirst(std::move(Node));
    case tlamInsert:
        return parent->InsertChild(Relative->Parent() ? Relative->Index() : 0, std::move(Node));
    }
    return nullptr;
}

// Walks from B upwards looking for A. A null on either side counts as true, so callers that use
// the answer to refuse a move refuse that too.
bool IsSelfOrAncestor(const TTreeListNode *A, const TTreeListNode *B)
{
    if (!A || !B)
        return true;
    for (const TTreeListNode *node = B; node; node = node->Parent()) {
        if (node == A)
            return true;
    }
    return false;
}

} // namespace checklists
