#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

// The widget-free tree list that holds structure nodes and checklist rows: nodes with column
// values, an image index, expanded and visible flags, owned by their parent; a tree list owns
// a hidden root whose children are the top-level nodes. A view (a Qt item model) follows the
// changes through an observer.
namespace checklists {

class TTreeList;

// Where AddTreeNode puts a new node relative to an existing one.
enum TTreeListAttachMode {
    tlamAdd, // after the last sibling of the relative node
    tlamAddFirst, // before the first sibling of the relative node
    tlamAddChild, // as last child of the relative node
    tlamAddChildFirst, // as first child of the relative node
    tlamInsert // right before the relative node
};

// One node of a tree list. The parent owns its children; deleting a node deletes its
// subtree. Subclasses add their own data. Lists can nest rows as deep as devices let them:
// a node knows its depth and its tree list without walking up, and freeing a subtree keeps
// its own stack.
class TTreeListNode
{
public:
    TTreeListNode();
    virtual ~TTreeListNode();
    TTreeListNode(const TTreeListNode &) = delete;
    TTreeListNode &operator=(const TTreeListNode &) = delete;

    // The tree list the node hangs in; none for a node that is not (yet) in one.
    TTreeList *TreeList() const;
    TTreeListNode *Parent() const { return FParent; }
    // Children of the tree list's hidden root are at level 0; the hidden root is at -1.
    int Level() const;
    // Position among the parent's children; -1 without parent.
    int Index() const;
    int Count() const { return int(FChildren.size()); }
    bool HasChildren() const { return !FChildren.empty(); }
    // Null when the index is out of range.
    TTreeListNode *Items(int Index) const;
    TTreeListNode *GetFirstChild() const;
    TTreeListNode *GetLastChild() const;
    TTreeListNode *GetPrevSibling() const;
    TTreeListNode *GetNextSibling() const;
    // The next node in top-to-bottom order over all nodes, expanded or not; null after the
    // last one.
    TTreeListNode *GetNext() const;

    // Column values; a column that was never set reads as an invalid variant.
    QVariant Values(int Column) const;
    void SetValue(int Column, const QVariant &Value);
    QString Texts(int Column) const { return Values(Column).toString(); }

    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool Value);
    // Expands or collapses the node, and with Recurse every node below it.
    void Expand(bool Recurse);
    void Collapse(bool Recurse);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);

    // Takes the node as last (first, or Index-th) child and returns it.
    TTreeListNode *AddChild(std::unique_ptr<TTreeListNode> Node);
    TTreeListNode *AddChildFirst(std::unique_ptr<TTreeListNode> Node);
    TTreeListNode *InsertChild(int Index, std::unique_ptr<TTreeListNode> Node);
    // Takes the node out of its parent without freeing it.
    std::unique_ptr<TTreeListNode> Detach();
    // Moves the node relative to another node of the same or another tree list; a move below
    // the node itself is refused (returns false).
    bool MoveTo(TTreeListNode *Relative, TTreeListAttachMode Mode);
    void DeleteChildren();
    // Orders the children (and with Recurse every node's children below) by Less, keeping
    // the order of equal nodes.
    void SortChildren(const std::function<bool(const TTreeListNode *, const TTreeListNode *)> &Less,
        bool Recurse);
    // Takes the node out of its parent and frees it; nothing may use the node afterwards.
    void Delete();

private:
    friend class TTreeList;
    void changed();
    // Depth and tree list of the node and of every node below it, after a move.
    void takePlace();

    TTreeList *FOwnerList = nullptr; // set on a tree list's hidden root only
    TTreeListNode *FParent = nullptr;
    std::vector<std::unique_ptr<TTreeListNode>> FChildren;
    TTreeList *FList = nullptr; // the tree list of the topmost node above
    int FDepth = 0; // steps to the topmost node above
    mutable int FIndexHint = 0; // where the node was last found among its siblings
    QList<QVariant> FValues;
    int FImageIndex = -1;
    bool FExpanded = false;
    bool FVisible = true;
};

// Told of every change to the nodes of a tree list, so that a view can follow. Positions are
// those among the parent's children.
class ITreeListObserver
{
public:
    virtual ~ITreeListObserver() = default;
    virtual void NodeAboutToBeInserted(TTreeListNode *Parent, int Index) = 0;
    virtual void NodeInserted(TTreeListNode *Parent, int Index) = 0;
    virtual void NodeAboutToBeRemoved(TTreeListNode *Parent, int Index) = 0;
    virtual void NodeRemoved(TTreeListNode *Parent, int Index) = 0;
    // A value, the image, the expanded or the visible flag changed.
    virtual void NodeChanged(TTreeListNode *Node) = 0;
    // The children of Parent were put in a new order.
    virtual void ChildrenReordered(TTreeListNode *Parent) = 0;
};

// A tree list: owns the hidden root and through it every node.
class TTreeList
{
public:
    TTreeList();
    ~TTreeList();
    TTreeList(const TTreeList &) = delete;
    TTreeList &operator=(const TTreeList &) = delete;

    TTreeListNode *Root() const { return FRoot.get(); }
    // The first top-level node; null when the list is empty.
    TTreeListNode *GetFirstNode() const { return FRoot->GetFirstChild(); }
    // Every node in top-to-bottom order (the hidden root left out).
    QList<TTreeListNode *> AllNodes() const;
    void Clear() { FRoot->DeleteChildren(); }

    // Not owned; null for none.
    ITreeListObserver *Observer() const { return FObserver; }
    void SetObserver(ITreeListObserver *Observer) { FObserver = Observer; }

private:
    std::unique_ptr<TTreeListNode> FRoot;
    ITreeListObserver *FObserver = nullptr;
};

// Adds Node relative to Relative (TreeList's hidden root when Relative is null) and returns
// it.
TTreeListNode *AddTreeNode(TTreeList &TreeList, std::unique_ptr<TTreeListNode> Node,
    TTreeListNode *Relative, TTreeListAttachMode Mode);

// True when A is B or one of B's parents; also true when A or B is null.
bool IsSelfOrAncestor(const TTreeListNode *A, const TTreeListNode *B);

} // namespace checklists
