#include "checklists/model/StruktureNode.h"

#include "checklists/db/DatabaseHandler.h"

#include <QList>
#include <QSet>

namespace checklists {

void LoadStruktureTrees(db::TDatabaseHandler &Database, TStruktureItemNode *ProjectRoot,
    TStruktureItemNode *ListRoot, const TStruktureNodeEvent &OnNode)
{
    db::TDatabaseQuery *query = Database.OpenSQL(QStringLiteral(
        "SELECT a.[ID], a.[ParentID], a.[UniqueID], a.[Type], a.[State], a.[Created], "
        "a.[ChangedItem], a.[ChangedData], a.[ChangedMeta], a.[Text], a.[ListID], a.[ProjID], "
        "a.[ListGuID], a.[Expanded] FROM [Strukture] AS a WHERE IFNULL(a.[State], 0) <> 1 ORDER "
        "BY a.[Text]"));
    const auto release = [query] {
        query->Close();
        query->Unprepare();
    };
    try {
        if (ListRoot)
            LoadStruktureChildren(OnNode, ListRoot, *query, -1, stListTree);
        if (ProjectRoot)
            LoadStruktureChildren(OnNode, ProjectRoot, *query, -2, stProjTree);
    } catch (...) {
        release();
        throw;
    }
    release();
}

namespace {

// Path holds the IDs of the levels above: a row whose ID is among them (the roots' -1 and -2
// included) would lead round in a circle, so it is shown but its children are not loaded
// again.
void loadChildren(const TStruktureNodeEvent &OnNode, TStruktureItemNode *Parent,
    db::TDatabaseQuery &Query, int64_t ParentID, TStruktureTree Tree, QSet<int64_t> &Path)
{
    if (!Parent)
        return;
    QList<TStruktureItemNode *> expanded;
    for (Query.First(); !Query.Eof(); Query.Next()) {
        if (Query.FieldAsInt64(1, 0) != ParentID)
            continue;
        TStruktureItemNode *node = AddStruktureChild(Parent, false);
        node->Load(Tree, Query);
        if (Query.FieldAsInt32(13, 0) != 0)
            expanded.append(node);
    }
    // The rows of the query are taken; the cursor is free for the levels below.
    for (int i = 0; i < Parent->Count(); ++i) {
        auto *child = dynamic_cast<TStruktureItemNode *>(Parent->Items(i));
        if (!child)
            continue;
        if (child->Kind() != stkList && child->Kind() != stkFill && !Path.contains(child->ID())) {
            Path.insert(child->ID());
            loadChildren(OnNode, child, Query, child->ID(), Tree, Path);
            Path.remove(child->ID());
        }
        if (OnNode)
            OnNode(child);
    }
    for (TStruktureItemNode *node : std::as_const(expanded)) {
        node->Expand(false);
        node->CheckImageIndex(true);
    }
}

} // namespace

void LoadStruktureChildren(const TStruktureNodeEvent &OnNode, TStruktureItemNode *Parent,
    db::TDatabaseQuery &Query, int64_t ParentID, TStruktureTree Tree)
{
    QSet<int64_t> path { ParentID };
    loadChildren(OnNode, Parent, Query, ParentID, Tree, path);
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
