#pragma once

#include "checklists/model/ChecklistSchema.h"
#include "checklists/model/StruktureTree.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

#include <QString>

#include <bitset>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace db {
class TDatabaseHandler;
class TDatabaseQuery;
} // namespace db

// Structure nodes: the folders, projects, list designs and filled-in lists of the two content
// trees, each mirroring one row of the table Strukture, and the operations that create,
// rename, move and remove them together with their rows.
namespace checklists {

// Kind of a structure node (one byte).
enum TStruktureType : uint8_t {
    stkFolder = 0,
    stkProject = 1,
    stkList = 4, // list design
    stkFill = 5, // filled-in list
    stkNone = 99 // root of a tree, or no structure node at all
};

// A set of node kinds.
class TStruktureTypes
{
public:
    TStruktureTypes() = default;
    TStruktureTypes(std::initializer_list<TStruktureType> Kinds)
    {
        for (auto kind : Kinds)
            FBits.set(kind);
    }
    bool Contains(TStruktureType Kind) const { return FBits.test(Kind); }
    void Include(TStruktureType Kind) { FBits.set(Kind); }

private:
    std::bitset<128> FBits;
};

// The two content trees.
enum TStruktureTree : uint8_t { stProjTree = 0, stListTree = 1 };

// The GUID of the built-in samples folder.
inline const QString SamplesFolderGuID = QStringLiteral("fe3ec7d7-be15-44dd-95e8-1185937cd0da");

// A name that is already taken; the windows show StruktureExistsText instead of the message.
class EStruktureExists : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

class TStruktureItemNode;
using TStruktureNodeEvent = std::function<void(TStruktureItemNode *Node)>;
using TStruktureCopyEvent
    = std::function<void(TStruktureItemNode *Source, TStruktureItemNode *Copy)>;

// One node of a content tree: a row of Strukture, or one of the two roots (IDs -1 for the list
// tree, -2 for the project tree), which have no row. The name is the first column of the tree
// list. Everything a node does to the database goes through ChecklistDatabase.
class TStruktureItemNode : public TTreeListNode
{
public:
    TStruktureItemNode() = default;

    // Makes the node the root of a tree, named in the current form language.
    void Load(TStruktureTree ItemTree);
    // Fills the node from the current row of the tree query of LoadStruktureTrees.
    void Load(TStruktureTree ItemTree, const db::TDatabaseQuery &Query);
    // Takes every value of From and remembers From as the original.
    void Load(const TStruktureItemNode &From);
    void Load(TStruktureTree ItemTree, TStruktureType Kind, TCopyState CopyState,
        platform::rtl::TDateTime ItemTime, platform::rtl::TDateTime DataTime,
        platform::rtl::TDateTime MetaTime, const QString &Name, const QString &GuID,
        const QString &ListGuID, int64_t ID, int64_t ParentID, int64_t ListID, int64_t ProjID);

    // Creates a child of this node in the database and in the tree and returns it. A list
    // design with a positive ListID and a filled-in list with csCopy get a copy of that
    // design's rows and values. Raises db::EInvalidOperation when this node cannot hold Kind
    // or a copied filled-in list has no ListID, EStruktureExists when the name is taken, and
    // the database's error (nothing written, no node added).
    TStruktureItemNode *CreateItem(TStruktureType Kind, TCopyState CopyState, const QString &Text,
        const QString &ListGuID, int64_t ListID);

    // The node's data or meta change time becomes Value; with SaveToDatabase the row's
    // ChangedData or ChangedMeta too (a missing row is no error).
    void SetDataEditTime(platform::rtl::TDateTime Value, bool SaveToDatabase);
    void SetMetaEditTime(platform::rtl::TDateTime Value, bool SaveToDatabase);
    // Adjusts the folder image and stores the state in the row's Expanded.
    void SaveExpanded(bool Value);
    // Gives the row a new parent (no name check); the caller moves the node in the tree.
    // Raises when the row is gone.
    void Move(TStruktureItemNode *NewParent);
    // Renames row and node; EStruktureExists when the name is taken, the database's error
    // when the row is gone. The same name (letter case counts) does nothing.
    void Rename(const QString &Name);
    // Removes the children (always for good), then the node with everything that belongs to
    // it; ShouldDelete false leaves the node's row as a tombstone. A list design takes its
    // linked and locked fills' rows along and leaves their structure rows as tombstones (the
    // caller drops their nodes); copied fills keep their rows. True when the node was
    // removed: it is freed then and must not be used any more. False when children remain or
    // the node has no row.
    bool Remove(bool ShouldDelete);

    bool Supports(TStruktureType Kind) const;
    // Whether this node's kind or that of any node below it is in Types.
    bool Contains(const TStruktureTypes &Types) const;
    // Folder images follow the expanded state (1/2, samples folder 9/10).
    void CheckImageIndex(bool Expanded);
    // The first node of that kind upwards (from this node with IncludeSelf, else from its
    // parent); the walk ends at the first node that is no structure node.
    TStruktureItemNode *GetParent(TStruktureType Kind, bool IncludeSelf) const;
    int64_t GetParentID(TStruktureType Kind, bool IncludeSelf) const;

    bool IsSamplesFolder() const { return FIsSamplesFolder; }
    TStruktureItemNode *OriginalNode() const { return FOriginal; }
    TStruktureTree ParentTree() const { return FTree; }
    TStruktureType Kind() const { return FType; }
    TCopyState CopyType() const { return FCopy; }
    platform::rtl::TDateTime ItemEditTime() const { return FItemEdit; }
    platform::rtl::TDateTime DataEditTime() const { return FDataEdit; }
    platform::rtl::TDateTime MetaEditTime() const { return FMetaEdit; }
    platform::rtl::TDateTime ShowEditTime() const { return FShowEdit; }
    const QString &GuID() const { return FGuID; }
    const QString &ListGuID() const { return FListGuID; }
    int64_t ParentID() const { return FParentID; }
    int64_t ID() const { return FID; }
    int64_t ListID() const { return FListID; }
    int64_t ProjID() const { return FProjID; }
    // The parent when it is a structure node, else none.
    TStruktureItemNode *ParentNode() const;
    QString ParentGuID() const;
    QString Text() const { return Texts(0); }

private:
    void setEditTime(platform::rtl::TDateTime &Field, const QString &Column,
        platform::rtl::TDateTime Value, bool SaveToDatabase);
    void copyListRows(db::TDatabaseHandler &Database, TStruktureType Kind, int64_t NewID,
        int64_t ListID, TCopyState CopyState, platform::rtl::TDateTime NowUTC);
    bool removeRows(db::TDatabaseHandler &Database, bool ShouldDelete);

    TStruktureItemNode *FOriginal = nullptr;
    TStruktureTree FTree = stProjTree;
    TStruktureType FType = stkNone;
    TCopyState FCopy = csItem;
    platform::rtl::TDateTime FItemEdit = 0;
    platform::rtl::TDateTime FDataEdit = 0;
    platform::rtl::TDateTime FMetaEdit = 0;
    platform::rtl::TDateTime FShowEdit = 0;
    QString FGuID;
    QString FListGuID;
    int64_t FParentID = 0;
    int64_t FID = 0;
    int64_t FListID = 0;
    int64_t FProjID = 0;
    bool FIsSamplesFolder = false;
};

// A new, empty structure node added to Parent's tree list as its last (or first) child.
TStruktureItemNode *AddStruktureChild(TTreeListNode *Parent, bool AtFirst);

// Loads the live rows of Strukture under the two roots (either may be null), ordered by name;
// OnNode sees every node after the nodes below it.
void LoadStruktureTrees(db::TDatabaseHandler &Database, TStruktureItemNode *ProjectRoot,
    TStruktureItemNode *ListRoot, const TStruktureNodeEvent &OnNode);
// Loads the children of one node from the open tree query, and theirs below them.
void LoadStruktureChildren(const TStruktureNodeEvent &OnNode, TStruktureItemNode *Parent,
    db::TDatabaseQuery &Query, int64_t ParentID, TStruktureTree Tree);

// Copies every node below Source under Target; OnCopy sees each source with its copy after
// the copy's children.
void CloneStruktureNodes(
    TTreeListNode *Source, TTreeListNode *Target, const TStruktureCopyEvent &OnCopy);
void CloneStruktureTrees(TTreeListNode *First, TTreeListNode *Second, TTreeListNode *Target,
    const TStruktureCopyEvent &OnCopy);

// The first structure node of the tree list, top to bottom, with exactly that GUID text.
TStruktureItemNode *FindStruktureNodeByGuid(const QString &GuID, const TTreeList &TreeList);
// The first child of Node with that GUID; with Deep each child's subtree is searched right
// after the child.
TStruktureItemNode *FindChildNodeByGuid(const QString &GuID, TTreeListNode *Node, bool Deep);

// The order of a sorted structure tree: folders and projects before list designs and
// filled-in lists, then the names in natural order ("Liste 2" before "Liste 10"), letter case
// ignored. Nodes that are not structure nodes count as equal.
bool StruktureNodeLess(const TTreeListNode *A, const TTreeListNode *B);
// Sorts every level below Root by StruktureNodeLess.
void SortStruktureTree(TTreeListNode *Root);

// Kind and copy state of a Strukture Type value.
void SplitStruktureType(int32_t Type, TStruktureType &Kind, TCopyState &CopyState);
// The Strukture Type value written for a kind and copy state.
int32_t struktureTypeValue(TStruktureType Kind, TCopyState CopyState);
// The kind of a structure node; stkNone for any other node and for none.
TStruktureType StruktureNodeType(const TTreeListNode *Node);
bool IsSamplesFolderNode(const TTreeListNode *Node);

// Raises EStruktureExists when Name is taken for a node of that kind (folders and filled-in
// lists under the same parent, projects and list designs anywhere), leaving out the row ID
// and tombstones. Letter case counts only outside A to Z; "%" and "_" are plain characters.
void CheckStruktureNameUnique(
    TStruktureType Kind, const QString &Name, int64_t ParentID, int64_t ID);
// The message the windows show for a taken name, in the current form language.
QString StruktureExistsText(TStruktureType Kind);

// "yyyy-mm-dd".
QString DateToIsoText(platform::rtl::TDateTime Date);

} // namespace checklists
