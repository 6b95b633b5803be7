#include "checklists/model/StruktureNode.h"

#include "db/DatabaseHandler.h"

#include "db/DatabaseQuery.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <memory>
#include <vector>

namespace checklists {

namespace {

// The rows of the tree query, read once: a node per row (loaded for the list tree; a node
// placed in a tree gets a copy for that tree) and the rows of each parent in the query's order.
struct StruktureRows
{
    std::vector<std::unique_ptr<TStruktureItemNode>> Rows;
    std::vector<char> Expanded;
    QHash<int64_t, std::vector<int>> ByParent;

    explicit StruktureRows(db::TDatabaseQuery &Query)
    {
        for (Query.First(); !Query.Eof(); Query.Next()) {
            auto row = std::make_unique<TStruktureItemNode>();
            row->Load(stListTree, Query);
            ByParent[row->ParentID()].push_back(int(Rows.size()));
            Expanded.push_back(Query.FieldAsInt32(13, 0) != 0);
            Rows.push_back(std::move(row));
        }
    }
};

TStruktureItemNode *addLoadedChild(
    TStruktureItemNode *Parent, const TStruktureItemNode &Row, TStruktureTree Tree)
{
    TStruktureItemNode *node = AddStruktureChild(Parent, false);
    node->Load(Tree, Row.Kind(), Row.CopyType(), Row.ItemEditTime(), Row.DataEditTime(),
        Row.MetaEditTime(), Row.Text(), Row.GuID(), Row.ListGuID(), Row.ID(), Row.ParentID(),
        Row.ListID(), Row.ProjID());
    return node;
}

// Loads the rows below Top in the order the query gave them, level below level; OnNode sees
// each node after the nodes below it. A row whose ID is among the IDs of the levels above
// (the roots' -1 and -2 included) would lead round in a circle: it is shown, but its
// children are not loaded again. Folders can nest as deep as devices let them, so the walk
// keeps its own stack.
void loadTree(const TStruktureNodeEvent &OnNode, TStruktureItemNode *Top, const StruktureRows &Rows,
    int64_t TopID, TStruktureTree Tree)
{
    if (!Top)
        return;
    // One node whose children are being loaded: Next is the child to go down into next.
    struct Level
    {
        TStruktureItemNode *Node;
        int64_t ID;
        int Next = 0;
        QList<TStruktureItemNode *> Expanded;
    };
    QSet<int64_t> path;
    std::vector<Level> stack;
    const auto enter = [&](TStruktureItemNode *Node, int64_t ID) {
        path.insert(ID);
        Level level { Node, ID, 0, {} };
        const auto found = Rows.ByParent.constFind(ID);
        if (found != Rows.ByParent.constEnd()) {
            for (int index : found.value()) {
                TStruktureItemNode *node = addLoadedChild(Node, *Rows.Rows[size_t(index)], Tree);
                if (Rows.Expanded[size_t(index)])
                    level.Expanded.append(node);
            }
        }
        stack.push_back(std::move(level));
    };
    enter(Top, TopID);
    while (!stack.empty()) {
        Level &level = stack.back();
        if (level.Next > 0) {
            // The child before Next is done with everything below it.
            auto *done = dynamic_cast<TStruktureItemNode *>(level.Node->Items(level.Next - 1));
            if (done && OnNode)
                OnNode(done);
        }
        TStruktureItemNode *child = nullptr;
        while (level.Next < level.Node->Count() && !child)
            child = dynamic_cast<TStruktureItemNode *>(level.Node->Items(level.Next++));
        if (child) {
            if (child->Kind() != stkList && child->Kind() != stkFill && !path.contains(child->ID()))
                enter(child, child->ID());
            continue;
        }
        for (TStruktureItemNode *node : std::as_const(level.Expanded)) {
            node->Expand(false);
            node->CheckImageIndex(true);
        }
        path.remove(level.ID);
        stack.pop_back();
    }
}

} // namespace

void LoadStruktureTrees(db::TDatabaseHandler &Database, TStruktureItemNode *ProjectRoot,
    TStruktureItemNode *ListRoot, const TStruktureNodeEvent &OnNode)
{
    db::TDatabaseQuery *query = Database.GetQuery(
        QStringLiteral(
            "SELECT a.[ID], a.[ParentID], a.[UniqueID], a.[Type], a.[State], a.[Created], "
            "a.[ChangedItem], a.[ChangedData], a.[ChangedMeta], a.[Text], a.[ListID], a.[ProjID], "
            "a.[ListGuID], a.[Expanded] FROM [Strukture] AS a WHERE IFNULL(a.[State], 0) <> 1 "
            "ORDER "
            "BY a.[Text]"),
        db::pbByName);
    const auto release = [query] {
        query->Close();
        query->Unprepare();
    };
    std::unique_ptr<StruktureRows> rows;
    try {
        // Read once in order: the rows come from the engine as they are read.
        query->SetForwardOnly(true);
        query->Open();
        rows = std::make_unique<StruktureRows>(*query);
    } catch (...) {
        release();
        throw;
    }
    release();
    if (ListRoot)
        loadTree(OnNode, ListRoot, *rows, -1, stListTree);
    if (ProjectRoot)
        loadTree(OnNode, ProjectRoot, *rows, -2, stProjTree);
}

void LoadStruktureChildren(const TStruktureNodeEvent &OnNode, TStruktureItemNode *Parent,
    db::TDatabaseQuery &Query, int64_t ParentID, TStruktureTree Tree)
{
    if (!Parent)
        return;
    const StruktureRows rows(Query);
    loadTree(OnNode, Parent, rows, ParentID, Tree);
}

void CloneStruktureNodes(
    TTreeListNode *Source, TTreeListNode *Target, const TStruktureCopyEvent &OnCopy)
{
    // A copy into the source's own subtree would never end.
    if (IsSelfOrAncestor(Source, Target))
        return;
    for (int i = 0; i < Source->Count(); ++i) {
        auto *child = dynamic_cast<TStruktureItemNode *>(Source->Items(i));
        if (!child)
            continue;
        TStruktureItemNode *copy = AddStruktureChild(Target, false);
        copy->Load(*child);
        CloneStruktureNodes(child, copy, OnCopy);
        if (OnCopy)
            OnCopy(child, copy);
    }
}

void CloneStruktureTrees(TTreeListNode *First, TTreeListNode *Second, TTreeListNode *Target,
    const TStruktureCopyEvent &OnCopy)
{
    CloneStruktureNodes(First, Target, OnCopy);
    CloneStruktureNodes(Second, Target, OnCopy);
}

TStruktureItemNode *FindStruktureNodeByGuid(const QString &GuID, const TTreeList &TreeList)
{
    for (TTreeListNode *node = TreeList.GetFirstNode(); node; node = node->GetNext()) {
        auto *item = dynamic_cast<TStruktureItemNode *>(node);
        if (item && item->GuID() == GuID)
            return item;
    }
    return nullptr;
}

TStruktureItemNode *FindChildNodeByGuid(const QString &GuID, TTreeListNode *Node, bool Deep)
{
    if (!Node)
        return nullptr;
    for (int i = 0; i < Node->Count(); ++i) {
        TTreeListNode *child = Node->Items(i);
        auto *item = dynamic_cast<TStruktureItemNode *>(child);
        if (item && item->GuID() == GuID)
            return item;
        if (Deep) {
            if (TStruktureItemNode *found = FindChildNodeByGuid(GuID, child, true))
                return found;
        }
    }
    return nullptr;
}

} // namespace checklists
