/*
 * Holds one tree of display nodes and passes its changes on to an observer. AddChild hands the
 * node's own observer pointer to the child, so a whole tree reports to the pointer given to its
 * root, and the setters here end in changed(), which does nothing without an observer. They
 * compare first, so writing the same value again is silent. Deleting a node takes its subtree with
 * it, and the observer must still be alive then.
 */
#include "sync/core/SyncTreeNode.h"

#include <utility>

namespace synchronisation {

TSyncTreeNode::TSyncTreeNode(ISyncTreeNodeObserver *Observer)
    : FObserver(Observer)
{
}

TSyncTreeNode::TSyncTreeNode(TSyncTreeNode *Parent, ISyncTreeNodeObserver *Observer)
    : FParent(Parent)
    , FObserver(Observer)
{
}

TSyncTreeNode::~TSyncTreeNode()
{
    // A child's destructor takes the child out of FChildren, which is what shortens this list and
    // ends the loop.
    while (!FChildren.isEmpty())
        delete FChildren.last();
    if (FParent) {
        if (FObserver)
            FObserver->NodeRemoving(this);
        // Children go from the last one (above, and as their rows are freed), so searching
        // from the end finds them at once; from the front, freeing a node of many thousand
        // children took a scan per child.
        const qsizetype at = FParent->FChildren.lastIndexOf(this);
        if (at >= 0)
            FParent->FChildren.removeAt(at);
    }
}

TSyncTreeNode *TSyncTreeNode::AddChild()
{
    auto *child = new TSyncTreeNode(this, FObserver);
    // Listed before NodeAdded goes out, so the observer already finds the child among its parent's
    // Children().
    FChildren.append(child);
    if (FObserver)
        FObserver->NodeAdded(child);
    return child;
}

int TSyncTreeNode::VisibleCount() const
{
    int count = 0;
    for (const TSyncTreeNode *child : FChildren)
        count += child->FVisible ? 1 : 0;
    return count;
}

int TSyncTreeNode::Level() const
{
    // Starting at -1 gives the root -1, its children 0 and their children 1.
    int level = -1;
    for (const TSyncTreeNode *node = FParent; node; node = node->FParent)
        ++level;
    return level;
}

QString TSyncTreeNode::Text(int Column) const
{
    return Column >= 0 && Column < int(FTexts.size()) ? FTexts[Column] : QString();
}

void TSyncTreeNode::changed()
{
    if (FObserver)
        FObserver->NodeChanged(this);
}

void TSyncTreeNode::SetText(int Column, const QString &Value)
{
    SetText(Column, QString(Value));
}

void TSyncTreeNode::SetText(int Column, QString &&Value)
{
    // Columns outside 0 to 2 are ignored here, as Text() answers them with an empty string.
    if (Column < 0 || Column >= int(FTexts.size()) || FTexts[Column] == Value)
        return;
    FTexts[Column] = std::move(Value);
    changed();
}

#define ZOK_NODE_SETTER(Name, Field, Type)                                                         \
    void TSyncTreeNode::Name(Type Value)                                                           \
    {                                                                                              \
        if (Field == Value)                                                                        \
            return;                                                                                \
        Field = Value;                                                                             \
        changed();                                                                                 \
    }

ZOK_NODE_SETTER(SetImageIndex, FImageIndex, int)
ZOK_NODE_SETTER(SetStateIndex, FStateIndex, int)
ZOK_NODE_SETTER(SetOverlayIndex, FOverlayIndex, int)
ZOK_NODE_SETTER(SetVisible, FVisible, bool)
ZOK_NODE_SETTER(SetEnabled, FEnabled, bool)
ZOK_NODE_SETTER(SetExpanded, FExpanded, bool)
ZOK_NODE_SETTER(SetHasChildrenMark, FHasChildren, bool)

#undef ZOK_NODE_SETTER

} // namespace synchronisation
