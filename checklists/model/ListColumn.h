#pragma once

#include "checklists/model/ChecklistSchema.h"
#include "checklists/model/ListTypes.h"

#include <QRect>
#include <QString>
#include <QUuid>

#include <cstdint>

namespace checklists {

class TCheckListNode;
class TColumnLineList;
class TListLayout;
struct TScaleMeasurement;

// The stored and editable values of a layout column.
struct TListColumnValues
{
    TListColumnType ColumnType = lctText;
    TListColumnSize SizeUnit = lcsAutomatic;
    int32_t Size = 0; // mm for lcsMillimeter, percent for lcsPercent, unused for automatic
    int32_t Group = 0; // selection group of a check-box column
    int32_t Index = -1; // position in the layout, 0-based
    TAlignment Align = taLeftJustify;
    QString Title;
    bool WantReturns = true; // the entry editor accepts line breaks; not stored

    // lctText, automatic, Size 0, Index -1, Group 0, left, no title, WantReturns true.
    void Clear() { *this = TListColumnValues(); }
    // All eight fields equal (the title case-sensitively).
    bool Equals(const TListColumnValues &Other) const;
    void Apply(const TListColumnValues &Other) { *this = Other; }
};

// One column of a row layout: its current and stored values, its pending edit and the
// widths and left edges of the last screen and print measuring. Owned by its layout.
// The value GUID is the key under which rows keep this column's data; columns whose data is
// part of the row itself carry the empty GUID.
class TListColumn
{
public:
    // A new column of Layout, which takes it over and sorts its columns. AsNew: eaInsert with
    // Values as current and cleared stored values; else eaNormal with both from Values.
    static TListColumn *Create(
        TListLayout *Layout, const QUuid &ValueID, const TListColumnValues &Values, bool AsNew);
    // A column of another layout with all values, sizes, lefts and the edit state of this one.
    TListColumn *Clone(TListLayout *Layout) const;
    // Copies value GUID, sizes, lefts, edit state, current and stored values.
    void Apply(const TListColumn &Other);

    // A column added since the last save leaves its layout and is freed (the pointer is gone
    // afterwards); any other is marked eaRemove.
    void Remove();
    // eaRemove returns to eaNormal.
    void Restore();
    // (Takes Values as current values,) then the layout sorts its columns.
    void Update();
    void Update(const TListColumnValues &Values);
    bool ValueEquals(const TListColumn &Other) const { return FNow.Equals(Other.FNow); }
    bool IsChanged() const;
    // Unless eaInsert: current values := stored values, eaNormal.
    void RevertChanges();
    // Stored values := current values, eaNormal.
    void ApplyChanges();

    bool IsBoolColumn() const { return IsBoolColumnType(FNow.ColumnType); }
    bool IsListColumn() const { return IsListColumnType(FNow.ColumnType); }
    bool IsEditColumn() const { return IsEditColumnType(FNow.ColumnType); }
    bool IsTextColumn() const { return IsTextColumnType(FNow.ColumnType); }

    TEditAction EditState() const { return FEditState; }
    TListLayout *Layout() const { return FLayout; }
    const TListColumnValues &Values() const { return FNow; }
    const TListColumnValues &StoredValues() const { return FOld; }
    const QUuid &ValueID() const { return FValueID; }
    // The layout's copy state; csItem without a layout.
    TCopyState CopyState() const;

    TListColumnType ColumnType() const { return FNow.ColumnType; }
    void SetColumnType(TListColumnType Value) { FNow.ColumnType = Value; }
    TListColumnSize SizeUnit() const { return FNow.SizeUnit; }
    void SetSizeUnit(TListColumnSize Value) { FNow.SizeUnit = Value; }
    int32_t Size() const { return FNow.Size; }
    void SetSize(int32_t Value) { FNow.Size = Value; }
    int32_t Group() const { return FNow.Group; }
    void SetGroup(int32_t Value) { FNow.Group = Value; }
    TAlignment Align() const { return FNow.Align; }
    void SetAlign(TAlignment Value) { FNow.Align = Value; }
    const QString &Title() const { return FNow.Title; }
    void SetTitle(const QString &Value) { FNow.Title = Value; }
    int32_t Index() const { return FNow.Index; }
    void SetIndex(int32_t Value) { FNow.Index = Value; }
    bool WantReturns() const { return FNow.WantReturns; }

    // Measuring results: widths and left edges in twips (print) and pixels (screen).
    int32_t SizeForPrint() const { return FSizeForPrint; }
    int32_t LeftForPrint() const { return FLeftForPrint; }
    int32_t SizeForPixel() const { return FSizeForPixel; }
    int32_t LeftForPixel() const { return FLeftForPixel; }
    bool IsVisibleForPrint() const { return FEditState != eaRemove && FSizeForPrint > 0; }
    bool IsVisibleForPixel() const { return FEditState != eaRemove && FSizeForPixel > 0; }

    // The column's width for the target (0 for automatic and removed columns); stored too.
    int32_t CalculateSize(TListColumnCalc Calc, int32_t TotalSize, int32_t DPI);
    // An automatic column that is not pending removal takes AutoSizes as its width.
    bool ApplyAutoSize(TListColumnCalc Calc, int32_t AutoSizes);
    // Places the column at LastLeft (snapped to LineList when given) and answers the next
    // column's left edge.
    int32_t CalculateLeft(TListColumnCalc Calc, int32_t LastLeft, TColumnLineList *LineList);

    // Screen geometry of the column's cell in a row whose value area is ClientRect. ForMesure
    // is true while a row's height is measured and false while it is painted; Node is that
    // row (nullptr: no table header, no bottom border).
    QRect FrameBounds(const TScaleMeasurement &Scale, const QRect &ClientRect, bool ForMesure,
        const TCheckListNode *Node) const;
    QRect OuterBounds(const TScaleMeasurement &Scale, const QRect &ClientRect, bool ForMesure,
        const TCheckListNode *Node) const;
    QRect InnerBounds(const TScaleMeasurement &Scale, const QRect &ClientRect, bool ForMesure,
        const TCheckListNode *Node) const;
    void ToOuterBounds(const TScaleMeasurement &Scale, QRect &FrameBounds, bool ForMesure,
        const TCheckListNode *Node) const;
    void ToInnerBounds(const TScaleMeasurement &Scale, QRect &OuterBounds, bool ForMesure,
        const TCheckListNode *Node) const;
    int32_t OuterHeight(
        const TScaleMeasurement &Scale, int32_t InnerHeight, const TCheckListNode *Node) const;

private:
    friend class TListLayout;
    TListColumn(TListLayout *Layout, const QUuid &ValueID);

    int32_t &sizeFor(TListColumnCalc Calc)
    {
        return Calc == calcPrint ? FSizeForPrint : FSizeForPixel;
    }
    int32_t &leftFor(TListColumnCalc Calc)
    {
        return Calc == calcPrint ? FLeftForPrint : FLeftForPixel;
    }

    TEditAction FEditState = eaNormal;
    TListLayout *FLayout;
    TListColumnValues FNow;
    TListColumnValues FOld;
    int32_t FSizeForPrint = 0;
    int32_t FLeftForPrint = 0;
    int32_t FSizeForPixel = 0;
    int32_t FLeftForPixel = 0;
    QUuid FValueID;
};

} // namespace checklists
