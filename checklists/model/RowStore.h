#pragma once

#include "checklists/model/ChecklistSchema.h"
#include "checklists/model/ValueRecord.h"

#include "platform/rtl/DateTime.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace db {
class TDatabaseHandler;
class TDatabaseQuery;
} // namespace db

namespace checklists {

class TCheckListNode;
class TListInfos;
class TTreeList;
class TTreeListNode;

// The Values records of one list, read once from the value query and grouped by the row
// (ItemID) they belong to, so that each row finds its values without filtering the query.
class TValueIndex
{
public:
    // Reads every record of the open query, in the query's order.
    void Load(db::TDatabaseQuery &Query);
    void Clear();
    int Count() const { return int(FRecords.size()); }
    // The records of FirstID and, when not 0, of SecondID, in the query's order.
    std::vector<const TValueRecord *> Records(int64_t FirstID, int64_t SecondID = 0) const;

private:
    std::vector<TValueRecord> FRecords;
    QHash<int64_t, std::vector<int>> FByItem;
};

// The row query of a list page (:p1 the list design's ID, :p2 the fill's ID, 0 for a
// design): the columns ID, UniqueID, ParentID, LayoutID, ListID, FillID, ItemID, Type, Sort,
// Text, Base, Note, Bool, Meta, State, Created, ChangedItem, ChangedData, ChangedSort,
// CopyState, HighlightBackColor, then base colour, tree key, tree parent key, design note and
// fill state. A linked fill reads its design's rows joined to its own, a copied fill its own
// rows by the fill ID alone (they outlive the design); tombstones are left out.
QString ChecklistRowQuery(TCopyState CopyState);
// The value query (:p1 list design ID, :p2 fill ID): the columns ID, UniqueID, ValueID,
// ItemID, ListID, FillID, State, CopyState, Type, Data, Sort, Meta and a sort key that puts
// the design's values before the fill's; ordered by that key, Sort and ID. A linked fill reads
// its design's values and its own, any other list only its own.
QString ChecklistValueQuery(TCopyState CopyState);
// The picture query (:p1 list design ID, :p2 fill ID) in the positions TCheckListBildNode
// reads, then the tree parent key.
QString ChecklistImageQuery(TCopyState CopyState = csItem);

// Loads and saves the rows of one open list design or fill the way its list page does:
// layouts, rows, values and pictures into a tree list (a linked fill with its own notes);
// saving in one transaction with the layouts first, then every changed row, then the
// tombstones of deleted rows with everything below them, children first. Uses
// ChecklistDatabase. Owns nothing: the rows belong to the tree, the layouts to the list
// settings.
class TRowStore
{
public:
    TRowStore(TTreeList &Tree, TListInfos &ListInfos);

    // Clears the tree and reads the list. A list without layouts gets none here.
    void Load();
    // Writes everything that changed with the UTC stamp Changed; rolls back and raises on a
    // failure (the rows then keep their flags).
    void Save(platform::rtl::TDateTime Changed);
    // Every checklist row of the tree in display order.
    QList<TCheckListNode *> Rows() const;

private:
    // The tombstones of Row and every row below it, children first.
    void writeTombstone(
        db::TDatabaseHandler &Database, TCheckListNode *Row, platform::rtl::TDateTime Changed);
    void writeRowTombstone(
        db::TDatabaseHandler &Database, TCheckListNode *Row, platform::rtl::TDateTime Changed);

    TTreeList &FTree;
    TListInfos &FListInfos;
};

} // namespace checklists
