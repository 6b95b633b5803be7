#pragma once

#include "checklists/model/GuidHash.h"
#include "checklists/model/ListTypes.h"
#include "checklists/model/ValueRecord.h"

#include <QRect>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace db {
class TDatabaseQuery;
}

namespace checklists {

class TOptionList;
struct TScaleMeasurement;

// One choice of an option-list column in one row: its current and stored text, group and
// position, its edit state and the ID of its Values record (0 until stored). Owned by its list.
class TOptionItem
{
public:
    // A new option (eaInsert, ID 0); not added to the list.
    TOptionItem(
        TOptionList *List, const QString &Value, int32_t Group, int32_t Index, const QUuid &GuID);
    // An option read from a Values record (eaNormal); not added to the list.
    TOptionItem(TOptionList *List, const TValueRecord &Record);

    // No record yet, inserted, removed, or index, group or text differ from the stored ones.
    bool IsChanged() const;
    void RevertChanges();
    void ApplyChanges();
    // Copies height, edit state, texts, groups, indices, GUID, ID and owner (not the list
    // and not the offset).
    void Apply(const TOptionItem &Other);
    // An equal option of List; AsNew gives it eaInsert, a new GUID and no record.
    std::unique_ptr<TOptionItem> Clone(TOptionList *List, bool AsNew) const;
    // Narrows a cell rectangle to the option's text area (while measuring or painting).
    void ToTextRect(QRect &BoundRect, const TScaleMeasurement &Scale, bool IsMeasure) const;

    TOptionList *List() const { return FList; }
    QUuid ValueID() const;
    int32_t Height() const { return FHeight; }
    void SetHeight(int32_t Value) { FHeight = Value; }
    int32_t Offset() const { return FOffset; }
    void SetOffset(int32_t Value) { FOffset = Value; }
    TEditAction EditState() const { return FEditState; }
    void SetEditState(TEditAction Value) { FEditState = Value; }
    const QString &Value() const { return FValueNow; }
    void SetValue(const QString &Value) { FValueNow = Value; }
    const QString &StoredValue() const { return FValueOld; }
    int32_t Group() const { return FGroupNow; }
    void SetGroup(int32_t Value) { FGroupNow = Value; }
    int32_t Index() const { return FIndexNow; }
    void SetIndex(int32_t Value) { FIndexNow = Value; }
    int32_t StoredIndex() const { return FIndexOld; }
    int64_t ID() const { return FID; }
    void SetID(int64_t Value) { FID = Value; }
    const QUuid &GuID() const { return FGuID; }
    void SetGuID(const QUuid &Value) { FGuID = Value; }
    // FillID of the list that owns the option's record (0: the list design).
    int64_t OwnerFillID() const { return FOwnerFillID; }
    void SetOwnerFillID(int64_t Value) { FOwnerFillID = Value; }

private:
    friend class TOptionList;
    TOptionList *FList;
    int32_t FHeight = 0;
    int32_t FOffset = 0;
    TEditAction FEditState = eaInsert;
    QString FValueOld;
    QString FValueNow;
    int32_t FGroupOld = 0;
    int32_t FGroupNow = 0;
    int32_t FIndexOld = 0;
    int32_t FIndexNow = 0;
    int64_t FID = 0;
    QUuid FGuID;
    int64_t FOwnerFillID = 0;
};

// The options of one option-list column in one row, with the list's kind (radio buttons or
// check boxes) and its measured height and offset. Owns its options.
class TOptionList
{
public:
    using TItems = std::vector<std::unique_ptr<TOptionItem>>;

    TOptionList(const QUuid &ValueID, TListBoolType ListType);
    // A list of the kind of ValueIS holding the option read from Record.
    TOptionList(const QUuid &ValueID, TListColumnType ValueIS, const TValueRecord &Record);

    // Takes the option over and appends it; answers it.
    TOptionItem *Add(std::unique_ptr<TOptionItem> Item);
    // Takes the option out of the list and frees it.
    void Delete(TOptionItem *Item);
    // Orders the options by their current Index (stable).
    void Sort();
    int Count() const { return int(FItems.size()); }
    TOptionItem *Items(int Index) const { return FItems.at(size_t(Index)).get(); }
    TItems::const_iterator begin() const { return FItems.begin(); }
    TItems::const_iterator end() const { return FItems.end(); }

    // The first option whose bottom is at or beyond Y; none above the list's offset.
    TOptionItem *GetOptionByY(int32_t Y) const;
    // The options not pending removal, one per line (carriage returns), each after a circle
    // (radio) or a box sign and a space.
    QString ToString() const;
    bool HasChanged() const;
    void RevertChanges();
    // Options pending removal leave the list; the others apply.
    void ApplyChanges();
    // Takes kinds, height and offset of Other and clones of its options; keeps the value GUID.
    void Apply(const TOptionList &Other, bool AsNew);
    std::unique_ptr<TOptionList> Clone(bool AsNew) const;

    TListBoolType ListType() const { return FListTypeNow; }
    void SetListType(TListBoolType Value) { FListTypeNow = Value; }
    TListBoolType StoredListType() const { return FListTypeOld; }
    int32_t Height() const { return FHeight; }
    void SetHeight(int32_t Value) { FHeight = Value; }
    int32_t Offset() const { return FOffset; }
    void SetOffset(int32_t Value) { FOffset = Value; }
    const QUuid &ValueID() const { return FValueID; }

private:
    TItems FItems;
    TListBoolType FListTypeOld;
    TListBoolType FListTypeNow;
    int32_t FHeight = 0;
    int32_t FOffset = 0;
    QUuid FValueID;
};

// The option lists of one row by column GUID.
class TOptionHash : public TGuidHash<TOptionList>
{
public:
    // Appends the option of the record to the column's list (without sorting), or adds a new
    // list made from the record.
    void LoadItem(const TValueRecord &Record, TListColumnType ValueIS, const QUuid &ValueID);
    void LoadItem(const db::TDatabaseQuery &Query, TListColumnType ValueIS, const QUuid &ValueID);
    // The column's list; a missing one is added as an empty btNone list.
    TOptionList *GetValue(const QUuid &ValueID);
    // Puts the list under the GUID; a list already there is freed.
    void SetValue(const QUuid &ValueID, std::unique_ptr<TOptionList> Value);
    // Adds a new-made clone of every list of Other; a GUID already present raises
    // platform::rtl::EArgumentException.
    void CopyFrom(const TOptionHash &Other);
    // An exact copy (IDs, edit states, stored values).
    std::unique_ptr<TOptionHash> Clone() const;
};

// The circle and box signs of ToString.
inline constexpr char16_t RadioSign = u'\u25EF';
inline constexpr char16_t CheckSign = u'\u2610';

} // namespace checklists
