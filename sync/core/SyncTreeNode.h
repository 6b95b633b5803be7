#pragma once

#include "sync/core/SyncMetaPool.h"

#include <QList>
#include <QString>

#include <array>

// The comparison tree's model-side node: what the library's window shows for one row
// (three column texts, images, visibility, the has-children mark). The rows write into their
// node; an observer (the window's item model) is told of every change. A node owns its
// children; the row that made a node owns it, except the root node, which the window owns.
namespace synchronisation {

class TSyncTreeNode;
class TSyncTreeData;

class ISyncTreeNodeObserver
{
public:
    virtual ~ISyncTreeNodeObserver() = default;
    virtual void NodeAdded(TSyncTreeNode *Node) = 0;
    virtual void NodeChanged(TSyncTreeNode *Node) = 0;
    // Called before the node leaves its parent and is freed.
    virtual void NodeRemoving(TSyncTreeNode *Node) = 0;
};

class TSyncTreeNode
{
public:
    ZOK_SYNC_POOLED(SyncTreeNodePool)

    // A root node; its children tell Observer (which may be empty) of their changes.
    explicit TSyncTreeNode(ISyncTreeNodeObserver *Observer = nullptr);
    ~TSyncTreeNode();
    TSyncTreeNode(const TSyncTreeNode &) = delete;
    TSyncTreeNode &operator=(const TSyncTreeNode &) = delete;

    TSyncTreeNode *AddChild();
    TSyncTreeNode *Parent() const { return FParent; }
    const QList<TSyncTreeNode *> &Children() const { return FChildren; }
    int Count() const { return int(FChildren.size()); }
    int VisibleCount() const;
    // The level below the root: 0 for the root's own children.
    int Level() const;

    QString Text(int Column) const;
    void SetText(int Column, const QString &Value);
    // Takes over a text made for the node, without a copy.
    void SetText(int Column, QString &&Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    int StateIndex() const { return FStateIndex; }
    void SetStateIndex(int Value);
    int OverlayIndex() const { return FOverlayIndex; }
    void SetOverlayIndex(int Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool Value);
    // The mark that says the node has children even while none are loaded.
    bool HasChildrenMark() const { return FHasChildren; }
    void SetHasChildrenMark(bool Value);
    TSyncTreeData *Data() const { return FData; }
    void SetData(TSyncTreeData *Value) { FData = Value; }

private:
    TSyncTreeNode(TSyncTreeNode *Parent, ISyncTreeNodeObserver *Observer);
    void changed();

    TSyncTreeNode *FParent = nullptr;
    ISyncTreeNodeObserver *FObserver = nullptr;
    QList<TSyncTreeNode *> FChildren;
    std::array<QString, 3> FTexts;
    int FImageIndex = -1;
    int FStateIndex = -1;
    int FOverlayIndex = -1;
    bool FVisible = true;
    bool FEnabled = true;
    bool FExpanded = false;
    bool FHasChildren = false;
    TSyncTreeData *FData = nullptr;
};

} // namespace synchronisation
