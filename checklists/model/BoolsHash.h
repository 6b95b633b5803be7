#pragma once

#include "checklists/model/ChecklistSchema.h"
#include "checklists/model/GuidHash.h"
#include "checklists/model/ListTypes.h"

#include <QUuid>

#include <memory>

namespace checklists {

class TCheckListNode;

// The check state of one check-box column in one row. Check states have no record of their
// own: a row keeps all of them in its Bool column.
class TBoolsItem
{
public:
    TBoolsItem(TCheckListNode *Node, const QUuid &ValueID, bool Value, TEditAction State);

    // Removed, or current differs from stored, or a new item that is ticked (an unticked new
    // item leaves the stored Bool column as it is).
    bool IsChanged() const;
    void RevertChanges();
    void ApplyChanges();

    TCheckListNode *Node() const { return FNode; }
    TEditAction EditState() const { return FEditState; }
    void SetEditState(TEditAction Value) { FEditState = Value; }
    bool Value() const { return FValueNow; }
    void SetValue(bool Value) { FValueNow = Value; }
    bool StoredValue() const { return FValueOld; }
    const QUuid &ValueID() const { return FValueID; }
    TCopyState CopyState() const;

private:
    TCheckListNode *FNode;
    TEditAction FEditState;
    bool FValueOld;
    bool FValueNow;
    QUuid FValueID;
};

// The check states of one row by column GUID.
class TBoolsHash : public TGuidHash<TBoolsItem>
{
public:
    explicit TBoolsHash(TCheckListNode *Node)
        : FNode(Node)
    {
    }

    // The current state; false when the GUID has no item (nothing is added).
    bool GetValue(const QUuid &ValueID) const;
    // An existing item takes the state; otherwise a new item (eaInsert) is added.
    void SetValue(const QUuid &ValueID, bool Value);
    // Number of items whose current state is true.
    int TrueCount() const;
    // A new item with the current state of every item of Other, replacing one already there.
    void CopyFrom(const TBoolsHash &Other);
    // An exact copy for the same row.
    std::unique_ptr<TBoolsHash> Clone() const;

    // The Bool column text: a JSON array of the GUID texts of the ticked, not removed items,
    // in hash order; empty (NULL) when no item is ticked. Removed ticked items alone give an
    // empty array.
    QString ToJsonText() const;
    // Ticks every GUID of a Bool column text (a JSON array of GUID texts). Anything that is
    // not such an array leaves the hash as it is; an element that is no GUID text is skipped
    // (logged).
    void LoadJsonText(const QString &Text);

    TCheckListNode *Node() const { return FNode; }

private:
    TCheckListNode *FNode;
};

} // namespace checklists
