#include "checklists/model/StruktureTree.h"

#include <algorithm>

namespace checklists {

TTreeListNode::TTreeListNode() = default;

TTreeListNode::~TTreeListNode() = default;

TTreeList *TTreeListNode::TreeList() const
{
    const TTreeListNode *top = this;
    while (top->FParent)
        top = top->FParent;
    return top->FOwnerList;
}

int TTreeListNode::Level() const
{
    int level = 0;
    const TTreeListNode *top = this;
    while (top->FParent) {
        top = top->FParent;
        ++level;
    }
    return top->FOwnerList ? level - 1 : level;
}

int TTreeListNode::Index() const
{
    if (!FParent)
        return -1;
    const auto &siblings = FParent->FChildren;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this)
            return int(i);
    }
    return -1;
}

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

void TTreeListNode::Expand(bool Recurse)
{
    SetExpanded(true);
    if (Recurse) {
        for (auto &child : FChildren)
            child->Expand(true);
    }
}

void TTreeListNode::Collapse(bool Recurse)
{
    SetExpanded(false);
    if (Recurse) {
        for (auto &child : FChildren)
            child->Collapse(true);
    }
}

void TTreeListNode::SetVisible(bool Value)
{
    if (FVisible == Value)
        return;
    FVisible = Value;
    changed();
}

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
    Index = std::clamp(Index, 0, Count());
    ITreeListObserver *observer = TreeList() ? TreeList()->Observer() : nullptr;
    if (observer)
        observer->NodeAboutToBeInserted(this, Index);
    TTreeListNode *added = Node.get();
    added->FParent = this;
    FChildren.insert(FChildren.begin() + Index, std::move(Node));
    if (observer)
        observer->NodeInserted(this, Index);
    return added;
}

std::unique_ptr<TTreeListNode> TTreeListNode::Detach()
{
    if (!FParent)
        return {};
    TTreeListNode *parent = FParent;
    const int index = Index();
    ITreeListObserver *observer = TreeList() ? TreeList()->Observer() : nullptr;
    if (observer)
        observer->NodeAboutToBeRemoved(parent, index);
    std::unique_ptr<TTreeListNode> self = std::move(parent->FChildren[size_t(index)]);
    parent->FChildren.erase(parent->FChildren.begin() + index);
    FParent = nullptr;
    if (observer)
        observer->NodeRemoved(parent, index);
    return self;
}

void TTreeListNode::SortChildren(
    const std::function<bool(const TTreeListNode *, const TTreeListNode *)> &Less, bool Recurse)
{
    if (FChildren.size() > 1) {
        std::stable_sort(FChildren.begin(), FChildren.end(),
            [&](const std::unique_ptr<TTreeListNode> &a, const std::unique_ptr<TTreeListNode> &b) {
                return Less(a.get(), b.get());
            });
        if (ITreeListObserver *observer = TreeList() ? TreeList()->Observer() : nullptr)
            observer->ChildrenReordered(this);
    }
    if (Recurse) {
        for (const auto &child : FChildren)
            child->SortChildren(Less, true);
    }
}

bool TTreeListNode::MoveTo(TTreeListNode *Relative, TTreeListAttachMode Mode)
{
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
        target->InsertChild(Relative->Index(), std::move(self));
        break;
    }
    return true;
}

void TTreeListNode::DeleteChildren()
{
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
    FRoot->FOwnerList = this;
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
    if (!Relative) {
        Relative = TreeList.Root();
        if (Mode == tlamAdd || Mode == tlamInsert)
            Mode = tlamAddChild;
        else if (Mode == tlamAddFirst)
            Mode = tlamAddChildFirst;
    }
    TTreeListNode *parent
        = (Mode == tlamAddChild || Mode == tlamAddChildFirst) ? Relative : Relative->Parent();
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
