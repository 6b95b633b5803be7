#pragma once

#include "checklists/model/ChecklistSchema.h"
#include "checklists/model/GuidHash.h"
#include "checklists/model/ListTypes.h"
#include "checklists/model/ValueRecord.h"

#include <QUuid>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace db {
class TDatabaseQuery;
}

namespace checklists {

class TCheckListNode;

// The value of one column in one row (a text, a date-time or a number) with its stored value,
// edit state and the ID of its Values record (0 until stored). Remembers which list owns that
// record, so that a filled-in list never writes over a record of its list design.
class TValueItem
{
public:
    // A new value (eaInsert) with Value as current and stored value.
    TValueItem(TCheckListNode *Node, const QUuid &ValueID, const QVariant &Value);
    // A value read from a Values record.
    TValueItem(TCheckListNode *Node, const QUuid &ValueID, TListColumnType ValueIS,
        const TValueRecord &Record);

    // Reads the record, unless this value already has a record and the record belongs to the
    // list design (a fill's own value wins). Dates and times are read from their UTC text; a
    // malformed one reads as empty (logged).
    void LoadData(const TValueRecord &Record, TListColumnType ValueIS);
    // A column's value: no record yet, inserted, removed, or current differs from stored. The
    // row's own entry (empty GUID) is stored in the row, not in Values, so only its value
    // counts.
    bool IsChanged() const;
    void RevertChanges();
    void ApplyChanges();

    TCheckListNode *Node() const { return FNode; }
    TEditAction EditState() const { return FEditState; }
    void SetEditState(TEditAction Value) { FEditState = Value; }
    const QVariant &Value() const { return FValueNow; }
    void SetValue(const QVariant &Value) { FValueNow = Value; }
    const QVariant &StoredValue() const { return FValueOld; }
    const QUuid &ValueID() const { return FValueID; }
    int64_t ID() const { return FID; }
    void SetID(int64_t Value) { FID = Value; }
    int64_t OwnerFillID() const { return FOwnerFillID; }
    void SetOwnerFillID(int64_t Value) { FOwnerFillID = Value; }
    // The copy state of the row's list.
    TCopyState CopyState() const;

private:
    TCheckListNode *FNode;
    TEditAction FEditState = eaInsert;
    QVariant FValueOld;
    QVariant FValueNow;
    QUuid FValueID;
    int64_t FID = 0;
    int64_t FOwnerFillID = 0;
};

// The values of one row by column GUID.
class TValueHash : public TGuidHash<TValueItem>
{
public:
    explicit TValueHash(TCheckListNode *Node)
        : FNode(Node)
    {
    }

    // An existing item reads the record (LoadData); otherwise a new item is read from it.
    void LoadItem(const TValueRecord &Record, TListColumnType ValueIS, const QUuid &ValueID);
    void LoadItem(const db::TDatabaseQuery &Query, TListColumnType ValueIS, const QUuid &ValueID);
    // A copy of the current value; Null when the GUID has no item.
    QVariant GetValue(const QUuid &ValueID) const;
    // An existing item takes the value (its edit state stays); otherwise a new item is added.
    void SetValue(const QUuid &ValueID, const QVariant &Value);
    // A new item with the current value of every item of Other, replacing one already there.
    void CopyFrom(const TValueHash &Other);
    // An exact copy for the same row (IDs, owners, edit states, stored values).
    std::unique_ptr<TValueHash> Clone() const;

    TCheckListNode *Node() const { return FNode; }

private:
    TCheckListNode *FNode;
};

} // namespace checklists
