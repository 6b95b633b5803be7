/*
 * Checks the tree list model by building, attaching, moving and sorting nodes and by listening to
 * its notices. Trees start from a small helper that hands each new node to its parent, and their
 * shape can be read back as flat text in top-to-bottom order, such as "a1@1" for a node one level
 * below the top. Notices are kept as short strings, so one list comparison covers their kind,
 * order, parent and index. Each test builds its own tree and shares no state with the others.
 */
#include "checklists/model/StruktureTree.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace checklists;

namespace {

// Records what a view would hear.
class RecordingObserver : public ITreeListObserver
{
public:
    void NodeAboutToBeInserted(TTreeListNode *Parent, int Index) override
    {
        calls << QStringLiteral("+? %1 %2").arg(name(Parent)).arg(Index);
    }
    void NodeInserted(TTreeListNode *Parent, int Index) override
    {
        // The name is read back through the parent, which shows that the node already sits at
        // Index when the notice arrives.
        calls << QStringLiteral("+ %1 %2 %3")
                     .arg(name(Parent))
                     .arg(Index)
                     .arg(name(Parent->Items(Index)));
    }
    void NodeAboutToBeRemoved(TTreeListNode *Parent, int Index) override
    {
        // Looks the child up by index, so the notice has to come while the node is still in place;
        // NodeRemoved logs the bare index instead.
        calls << QStringLiteral("-? %1 %2 %3")
                     .arg(name(Parent))
                     .arg(Index)
                     .arg(name(Parent->Items(Index)));
    }
    void NodeRemoved(TTreeListNode *Parent, int Index) override
    {
        calls << QStringLiteral("- %1 %2").arg(name(Parent)).arg(Index);
    }
    void NodeChanged(TTreeListNode *Node) override { calls << QStringLiteral("~ ") + name(Node); }
    void ChildrenReordered(TTreeListNode *Parent) override
    {
        calls << QStringLiteral("sorted ") + name(Parent);
    }

    static QString name(const TTreeListNode *node)
    {
        // A node without a parent prints as "root", so a loose node would look the same in the
        // record.
        if (!node)
            return QStringLiteral("null");
        return node->Parent() ? node->Texts(0) : QStringLiteral("root");
    }

    QStringList calls;
};

TTreeListNode *add(TTreeListNode *parent, const QString &text)
{
    auto node = std::make_unique<TTreeListNode>();
    // Set before the node joins the tree, so an observer finds the name in place and hears no
    // separate change. The parent then owns the node; callers get a plain pointer.
    node->SetValue(0, text);
    return parent->AddChild(std::move(node));
}

QStringList order(const TTreeList &tree)
{
    QStringList names;
    for (TTreeListNode *node : tree.AllNodes())
        names << node->Texts(0) + QLatin1Char('@') + QString::number(node->Level());
    return names;
}

TEST(StruktureTreeTest, NodesHangInTopToBottomOrder)
{
    TTreeList tree;
    TTreeListNode *a = add(tree.Root(), QStringLiteral("a"));
    TTreeListNode *a1 = add(a, QStringLiteral("a1"));
    add(a1, QStringLiteral("a1x"));
    add(a, QStringLiteral("a2"));
    TTreeListNode *b = add(tree.Root(), QStringLiteral("b"));

    EXPECT_EQ(order(tree), QStringList({ "a@0", "a1@1", "a1x@2", "a2@1", "b@0" }));
    // The root sits at level -1, which puts its direct children at level 0.
    EXPECT_EQ(tree.Root()->Level(), -1);
    EXPECT_EQ(tree.GetFirstNode(), a);
    EXPECT_EQ(a1->TreeList(), &tree);
    EXPECT_EQ(b->Index(), 1);
    // The next sibling skips a's subtree, while b, the last node of the tree, has no successor.
    EXPECT_EQ(a->GetNextSibling(), b);
    EXPECT_EQ(b->GetPrevSibling(), a);
    EXPECT_EQ(b->GetNext(), nullptr);
    EXPECT_EQ(a->Items(5), nullptr);
    EXPECT_EQ(a->Items(-1), nullptr);

    // Values, image and flags.
    EXPECT_FALSE(b->Values(3).isValid());
    b->SetValue(2, 42);
    EXPECT_EQ(b->Values(2).toInt(), 42);
    EXPECT_EQ(b->ImageIndex(), -1);
    EXPECT_TRUE(b->Visible());
    // The argument decides whether the subtree follows: true opens a1 as well, false closes a
    // alone.
    a->Expand(true);
    EXPECT_TRUE(a1->Expanded());
    a->Collapse(false);
    EXPECT_FALSE(a->Expanded());
    EXPECT_TRUE(a1->Expanded());

    // A node outside any tree list.
    TTreeListNode loose;
    EXPECT_EQ(loose.TreeList(), nullptr);
    // A loose node reports level 0 like a top-level one, so tell them apart by tree list or index.
    EXPECT_EQ(loose.Level(), 0);
    EXPECT_EQ(loose.Index(), -1);
}

TEST(StruktureTreeTest, AttachModesAndMoves)
{
    TTreeList tree;
    TTreeListNode *a = add(tree.Root(), QStringLiteral("a"));
    TTreeListNode *b = add(tree.Root(), QStringLiteral("b"));
    const auto node = [](const char *text) {
        auto n = std::make_unique<TTreeListNode>();
        n->SetValue(0, QString::fromLatin1(text));
        return n;
    };
    // The fourth argument says how to read the third: as the parent in the two child modes,
    // otherwise as a sibling. tlamInsert goes directly before that sibling, tlamAddFirst and
    // tlamAdd to the two ends of its level, and tlamAdd without a relative appends at the top
    // level.
    AddTreeNode(tree, node("b-last"), b, tlamAddChild);
    AddTreeNode(tree, node("b-first"), b, tlamAddChildFirst);
    AddTreeNode(tree, node("before-b"), b, tlamInsert);
    AddTreeNode(tree, node("top-first"), a, tlamAddFirst);
    AddTreeNode(tree, node("top-last"), a, tlamAdd);
    AddTreeNode(tree, node("no-relative"), nullptr, tlamAdd);
    EXPECT_EQ(order(tree),
        QStringList({ "top-first@0", "a@0", "before-b@0", "b@0", "b-first@1", "b-last@1",
            "top-last@0", "no-relative@0" }));

    // Moving a node below itself is refused; elsewhere it takes its subtree along.
    EXPECT_FALSE(b->MoveTo(b->GetFirstChild(), tlamAddChild));
    EXPECT_FALSE(b->MoveTo(b, tlamInsert));
    EXPECT_TRUE(b->MoveTo(a, tlamAddChild));
    EXPECT_EQ(order(tree),
        QStringList({ "top-first@0", "a@0", "b@1", "b-first@2", "b-last@2", "before-b@0",
            "top-last@0", "no-relative@0" }));
    TTreeList other;
    add(other.Root(), QStringLiteral("x"));
    EXPECT_TRUE(b->MoveTo(other.GetFirstNode(), tlamInsert));
    EXPECT_EQ(b->TreeList(), &other);
    EXPECT_EQ(order(other), QStringList({ "b@0", "b-first@1", "b-last@1", "x@0" }));

    // Deleting frees the subtree; Clear empties the list.
    b->Delete();
    EXPECT_EQ(order(other), QStringList({ "x@0" }));
    tree.Clear();
    EXPECT_TRUE(tree.AllNodes().isEmpty());
}

TEST(StruktureTreeTest, ObserverHearsEveryChange)
{
    TTreeList tree;
    RecordingObserver observer;
    tree.SetObserver(&observer);
    TTreeListNode *a = add(tree.Root(), QStringLiteral("a"));
    TTreeListNode *b = add(a, QStringLiteral("b"));
    b->SetImageIndex(4);
    b->SetImageIndex(4); // no change, no notice
    b->SetExpanded(true);
    b->SetVisible(false);
    b->MoveTo(a, tlamAdd);
    b->Delete();
    // The three "~ b" stand for image, expansion and visibility. The move is heard as a complete
    // removal from a, then a complete insertion at index 1 of the root.
    EXPECT_EQ(observer.calls,
        QStringList({ "+? root 0", "+ root 0 a", "+? a 0", "+ a 0 b", "~ b", "~ b", "~ b",
            "-? a 0 b", "- a 0", "+? root 1", "+ root 1 b", "-? root 1 b", "- root 1" }));
}

TEST(StruktureTreeTest, SortingKeepsEqualNodesInOrderAndIsReported)
{
    TTreeList tree;
    TTreeListNode *a = add(tree.Root(), QStringLiteral("a"));
    for (const char *name : { "c", "b1", "d", "b2" })
        add(a, QString::fromLatin1(name));
    // Attached once the nodes exist, so that their insertions stay out of the record.
    RecordingObserver observer;
    tree.SetObserver(&observer);
    // Compare by first letter only, so b1 and b2 are equal and keep their order.
    tree.Root()->SortChildren(
        [](const TTreeListNode *x, const TTreeListNode *y) {
            // Each text compared needs at least one character. With a strict less-than neither b1
            // nor b2 comes before the other, which makes them equal.
            return x->Texts(0)[0] < y->Texts(0)[0];
        },
        true);
    QStringList names;
    for (int i = 0; i < a->Count(); ++i)
        names << a->Items(i)->Texts(0);
    EXPECT_EQ(names, QStringList({ "b1", "b2", "c", "d" }));
    // The sort starts at the root, but its single child cannot change places and gives no entry.
    EXPECT_EQ(observer.calls, QStringList({ "sorted a" }));
}

TEST(StruktureTreeTest, SelfOrAncestor)
{
    TTreeList tree;
    TTreeListNode *a = add(tree.Root(), QStringLiteral("a"));
    TTreeListNode *b = add(a, QStringLiteral("b"));
    TTreeListNode *c = add(tree.Root(), QStringLiteral("c"));
    // A null pointer on either side counts as true, and so does a node paired with itself. A child
    // is no ancestor of its parent (b, a), nor is a node from another branch (c, b).
    const struct
    {
        const TTreeListNode *first;
        const TTreeListNode *second;
        bool result;
    } cases[] = {
        { a, a, true },
        { a, b, true },
        { b, a, false },
        { c, b, false },
        { nullptr, a, true },
        { a, nullptr, true },
        { tree.Root(), b, true },
    };
    int n = 0;
    for (const auto &c : cases)
        EXPECT_EQ(IsSelfOrAncestor(c.first, c.second), c.result) << "case " << n++;
}

} // namespace
