#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The run's progress as the library window shows it: a tree of steps (column 0 the row's
// own image, column 1 the text, column 2 the state image; images index the window's image
// list) and a bar with maximum, position and text. Only the main thread touches them; the
// run hands every change over to it. A node owns its children; the tree owns its root.
namespace synchronisation {

class TSyncProgressNode
{
public:
    TSyncProgressNode(TSyncProgressNode *Parent, std::int32_t ImageIndex, const QString &Text,
        std::int32_t StateIndex);

    TSyncProgressNode *AddChild(
        std::int32_t ImageIndex, const QString &Text, std::int32_t StateIndex);
    // A child placed before the others (the failure message of a row).
    TSyncProgressNode *InsertFirstChild(
        std::int32_t ImageIndex, const QString &Text, std::int32_t StateIndex);

    TSyncProgressNode *Parent() const { return FParent; }
    int Count() const { return int(FChildren.size()); }
    TSyncProgressNode *Child(int Index) const { return FChildren.at(Index).get(); }
    std::int32_t ImageIndex() const { return FImageIndex; }
    const QString &Text() const { return FText; }
    std::int32_t StateIndex() const { return FStateIndex; }
    void SetStateIndex(std::int32_t Value) { FStateIndex = Value; }
    // The owner's marker (the run keeps the row a node belongs to).
    const void *Tag() const { return FTag; }
    void SetTag(const void *Value) { FTag = Value; }
    bool MadeVisible() const { return FMadeVisible; }
    void MakeVisible() { FMadeVisible = true; }

private:
    TSyncProgressNode *FParent;
    std::int32_t FImageIndex;
    QString FText;
    std::int32_t FStateIndex;
    bool FMadeVisible = false;
    const void *FTag = nullptr;
    std::vector<std::unique_ptr<TSyncProgressNode>> FChildren;
};

class TSyncProgressTree
{
public:
    TSyncProgressTree();
    TSyncProgressNode *Root() const { return FRoot.get(); }
    void Clear();
    // Every node below the root in display order, with its depth (1 for the root's children).
    std::vector<std::pair<TSyncProgressNode *, int>> Flatten() const;

private:
    std::unique_ptr<TSyncProgressNode> FRoot;
};

struct TSyncProgressBar
{
    std::int32_t Max = 0;
    std::int32_t Position = 0;
    QString Text;
};

} // namespace synchronisation
