#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Builds the checklist meta tree of either side: the two structure trees (list templates and
// projects) with their folders, list designs and fills, and below lists and fills their rows
// and pictures. The host and the app share the tables and the statements' columns; the app's
// structure rows add the server stamps, which the host does not keep.
namespace synchronisation {

class PellixSide;
class PellixStatement;
class TSyncMetaItem;

// True for a storage's own root item, below which a load builds the whole tree.
bool IsStorageRoot(const TSyncMetaItem *Item);

// Ex with the error being handled as its inner exception; for use inside a catch block.
template <class E> E WithInnerException(E Ex)
{
    Ex.SetInnerException(std::current_exception());
    return Ex;
}

class TSyncMetaLoaderPX
{
public:
    // LoadOnDemand leaves the rows of lists and fills for later.
    TSyncMetaLoaderPX(PellixSide &Side, bool LoadOnDemand);

    // Below the storage's root: the template root (ID -1) and the project root (ID -2), each
    // with everything below it.
    void LoadRoot(TSyncMetaItem *Parent);
    // Below any other item that was left for later; nothing when it already has children.
    void LoadItem(TSyncMetaItem *Parent);

    // The row text of the meta tree: the bracketed caption of a special row, else the text
    // shortened to 30 characters.
    static QString ListRowText(std::int32_t ItemType, const QString &Text);

private:
    void loadStructure(TSyncMetaItem *Node);
    void loadChildren(TSyncMetaItem *Item);
    void walkChildren(TSyncMetaItem *Item);
    void loadListRows(TSyncMetaItem *Parent, std::int32_t TypeID, std::int64_t ParentRowID);
    void loadListOf(TSyncMetaItem *Item, bool Design, bool Groups, std::int32_t RowType);
    // The item of the current row of Rows, added to Parent when one is given.
    TSyncMetaItem *createRowItem(
        TSyncMetaItem *Parent, std::int32_t ItemTypeID, const PellixStatement &Rows);
    // A fill row's pictures: from one query over the current fill's pictures, made at the
    // first row that asks; rows outside a fill's load ask on their own.
    void loadRowPictures(TSyncMetaItem *Row);

    // The items of one kind of the current list or fill, read with one statement at the first
    // call and handed to their parents as the walk reaches them; a list's rows or a fill's
    // rows or pictures would otherwise take one query per parent row, each a scan of the
    // whole table.
    struct ParkedItem
    {
        // The order of the rows below one parent: [Sort] with NULL first, then [ID].
        bool SortIsNull = false;
        std::int64_t Sort = 0;
        std::int64_t RowID = 0;
        std::unique_ptr<TSyncMetaItem> Item;
    };
    struct Parked
    {
        bool Loaded = false;
        std::unordered_map<std::int64_t, std::vector<ParkedItem>> ByParent;
    };
    // Gives Parent the parked items whose parent row is ParentRowID (column 10 of Statement),
    // by sort number when Sorted, else in the statement's order.
    void takeParked(Parked &Items, std::int32_t Statement, std::int32_t ItemTypeID,
        TSyncMetaItem *Parent, std::int64_t ParentRowID, bool Sorted);
    PellixSide &FSide;
    bool FLoadOnDemand;
    bool FInTemplates = false;
    bool FInProjects = false;
    std::int64_t FListID = 0;
    std::int32_t FListType = 0;
    // The current list's or fill's rows and the fill's pictures not yet given to their
    // parents.
    Parked FListRows;
    Parked FPictures;
    // The structure rows this load has made items of: a damaged database may hold a row that
    // is its own parent, a ring of parents or a row with a root's ID, and each row becomes
    // one item only.
    std::unordered_set<std::int64_t> FStructureRows;
};

} // namespace synchronisation
