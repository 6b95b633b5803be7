#pragma once

#include "checklists/model/CheckListNode.h"
#include "checklists/model/MetaJson.h"
#include "checklists/model/ValueRecord.h"

namespace db {
class TDatabaseValues;
}

namespace checklists {

class TOptionList;
class TValueIndex;

// A checklist row stored in table Checklists (every row type but pictures): sets itself up
// new or as a copy, reads itself from a record of the list page's row query with its column
// values and check states, and writes back only the parts that changed (sort, item, data),
// its values and option lists in table Values, its Meta and Bool JSON. All database work goes
// through ChecklistDatabase.
class TCheckListItemNode : public TCheckListNode
{
public:
    TCheckListItemNode() = default;

    // A new row of the type; the node must already hang at its place in the tree.
    void Init(TListInfos *ListInfos, TCheckItemType ItemType, int64_t ItemID, TListLayout *Layout);
    // A new row with the content of Original (a duplicated entry); copied values are new.
    void Init(const TCheckListNode &Original);

    bool GetIsChanged() const override;
    // Reads the current record of Query; for entries the column values are taken from
    // DataQuery through its record filter.
    void Load(
        db::TDatabaseQuery &Query, db::TDatabaseQuery *DataQuery, TListInfos *ListInfos) override;
    // The same, with the column values taken from an index of the list's value records
    // instead of filtering DataQuery.
    void Load(db::TDatabaseQuery &Query, const TValueIndex &Values, TListInfos *ListInfos);
    // A row read before it had its place (and before every layout of its list was read)
    // takes over what depends on them: its layout, position, header level and stored parent.
    // Called parents first, once the rows are in place.
    void TakePlace();
    void Save(platform::rtl::TDateTime Changed) override;

    // Reads the row's Meta JSON (an undefined value: none).
    void LoadMeta(const MetaJson &JsOn);
    // Adds the members to write; true when it added any.
    bool SaveMeta(MetaJson &JsOn) const;
    // The Meta text to store; empty when there is nothing to store.
    QString MetaText() const;

private:
    friend class TCheckListNode;
    // Everything of Load but the column values; answers whether they are to be read.
    bool loadRecord(db::TDatabaseQuery &Query, TListInfos *ListInfos);
    void finishLoad(db::TDatabaseQuery &Query);
    // The row's own layout from the list's layouts (categories and notes take theirs).
    void resolveLayout();
    // The record IDs whose values belong to this row (fill row and design row in a link).
    QList<int64_t> valueOwners() const;
    void loadValue(const TValueRecord &Record);
    void saveBools(db::TDatabaseValues &Values) const;
    void saveValueHash(TValueHash &Hash);
    void saveOptionLists();
    // In a linked fill: writes the record that keeps a list empty whose stored options were all
    // removed (Stored, Empty), or drops it once the list has options again.
    void saveEmptiedList(TOptionList &List, const QUuid &ValueID, bool Stored, bool Empty);
    bool isForeignRecord(int64_t OwnerFillID) const;
    // Inserts a Values record of this row for the column; answers its ID and owner.
    void insertValue(
        db::TDatabaseValues &Values, const QUuid &ValueID, int64_t &ID, int64_t &OwnerFillID);
};

// Column positions of the list page's row query.
namespace rowcol {
inline constexpr int ID = 0;
inline constexpr int UniqueID = 1;
inline constexpr int ParentID = 2;
inline constexpr int LayoutID = 3;
inline constexpr int ListID = 4;
inline constexpr int FillID = 5;
inline constexpr int ItemID = 6;
inline constexpr int Type = 7;
inline constexpr int Sort = 8;
inline constexpr int Text = 9;
inline constexpr int Base = 10;
inline constexpr int Note = 11;
inline constexpr int Bool = 12;
inline constexpr int Meta = 13;
inline constexpr int State = 14;
inline constexpr int Created = 15;
inline constexpr int ChangedItem = 16;
inline constexpr int ChangedData = 17;
inline constexpr int ChangedSort = 18;
inline constexpr int CopyState = 19;
inline constexpr int HighlightBack = 20;
inline constexpr int HighlightBase = 21;
inline constexpr int DesignNote = 24;
inline constexpr int FillState = 25;
} // namespace rowcol

} // namespace checklists
