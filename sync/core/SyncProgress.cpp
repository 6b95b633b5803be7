/*
 * Stores the progress steps as a tree in which each node is allocated on its own, so a node's
 * address stays valid while siblings are added or inserted before it. Callers can therefore keep
 * node pointers until the tree is cleared or destroyed.
 */
#include "sync/core/SyncProgress.h"

namespace synchronisation {

TSyncProgressNode::TSyncProgressNode(TSyncProgressNode *Parent, std::int32_t ImageIndex,
    const QString &Text, std::int32_t StateIndex)
    : FParent(Parent)
    , FImageIndex(ImageIndex)
    , FText(Text)
    , FStateIndex(StateIndex)
{
}

TSyncProgressNode *TSyncProgressNode::AddChild(
    std::int32_t ImageIndex, const QString &Text, std::int32_t StateIndex)
{
    FChildren.push_back(std::make_unique<TSyncProgressNode>(this, ImageIndex, Text, StateIndex));
    return FChildren.back().get();
}

TSyncProgressNode *TSyncProgressNode::InsertFirstChild(
    std::int32_t ImageIndex, const QString &Text, std::int32_t StateIndex)
{
    FChildren.insert(
        FChildren.begin(), std::make_unique<TSyncProgressNode>(this, ImageIndex, Text, StateIndex));
    return FChildren.front().get();
}

TSyncProgressTree::TSyncProgressTree()
{
    Clear();
}

void TSyncProgressTree::Clear()
{
    // Replacing the root frees all nodes below it, so pointers kept from before must be dropped. A
    // root exists again at once.
    FRoot = std::make_unique<TSyncProgressNode>(nullptr, -1, QString(), -1);
}

std::vector<std::pair<TSyncProgressNode *, int>> TSyncProgressTree::Flatten() const
{
    std::vector<std::pair<TSyncProgressNode *, int>> out;
    std::vector<std::pair<TSyncProgressNode *, int>> stack;
    // Children are pushed last to first so that the first is popped first. A with child A1,
    // followed by B, gives A at 1, A1 at 2, B at 1.
    for (int i = FRoot->Count() - 1; i >= 0; --i)
        stack.emplace_back(FRoot->Child(i), 1);
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        out.emplace_back(node, depth);
        for (int i = node->Count() - 1; i >= 0; --i)
            stack.emplace_back(node->Child(i), depth + 1);
    }
    return out;
}

} // namespace synchronisation
