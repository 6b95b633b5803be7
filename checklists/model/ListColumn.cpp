/*
 * Keeps a layout column's current values beside the stored ones, with an edit state for pending
 * inserts and removals, so that edits can be taken back or made lasting. Create and Clone hand the
 * new column to its layout, which owns it from then on and frees it. Changes of position take
 * effect when Update makes the layout sort again.
 */
#include "checklists/model/ListColumn.h"

#include "checklists/model/ListLayout.h"

namespace checklists {

bool TListColumnValues::Equals(const TListColumnValues &Other) const
{
    return ColumnType == Other.ColumnType && SizeUnit == Other.SizeUnit && Size == Other.Size
        && Group == Other.Group && Index == Other.Index && Align == Other.Align
        && Title == Other.Title && WantReturns == Other.WantReturns;
}

TListColumn::TListColumn(TListLayout *Layout, const QUuid &ValueID)
    : FLayout(Layout)
    , FValueID(ValueID)
{
}

TListColumn *TListColumn::Create(
    TListLayout *Layout, const QUuid &ValueID, const TListColumnValues &Values, bool AsNew)
{
    auto *column = new TListColumn(Layout, ValueID);
    column->FNow = Values;
    if (AsNew)
        column->FEditState = eaInsert;
    else
        column->FOld = Values;
    // Comes after the values are set, because the layout sorts by Index as soon as it takes the
    // column.
    Layout->addColumn(column);
    return column;
}

TListColumn *TListColumn::Clone(TListLayout *Layout) const
{
    auto *column = new TListColumn(Layout, FValueID);
    column->Apply(*this);
    Layout->addColumn(column);
    return column;
}

void TListColumn::Apply(const TListColumn &Other)
{
    FValueID = Other.FValueID;
    FSizeForPrint = Other.FSizeForPrint;
    FLeftForPrint = Other.FLeftForPrint;
    FSizeForPixel = Other.FSizeForPixel;
    FLeftForPixel = Other.FLeftForPixel;
    FEditState = Other.FEditState;
    FNow = Other.FNow;
    FOld = Other.FOld;
}

void TListColumn::Remove()
{
    if (FEditState == eaInsert)
        FLayout->deleteColumn(this); // frees this column
    else
        FEditState = eaRemove;
}

void TListColumn::Restore()
{
    // Edits made to the current values before the removal stay pending.
    if (FEditState == eaRemove)
        FEditState = eaNormal;
}

void TListColumn::Update()
{
    FLayout->SortColumns();
}

void TListColumn::Update(const TListColumnValues &Values)
{
    FNow = Values;
    Update();
}

bool TListColumn::IsChanged() const
{
    return FEditState == eaInsert || FEditState == eaRemove || !FNow.Equals(FOld);
}

void TListColumn::RevertChanges()
{
    // A new column has no stored values to return to; the layout's RevertChanges deletes it
    // instead.
    if (FEditState == eaInsert)
        return;
    FNow = FOld;
    FEditState = eaNormal;
}

void TListColumn::ApplyChanges()
{
    FOld = FNow;
    FEditState = eaNormal;
}

TCopyState TListColumn::CopyState() const
{
    return FLayout ? FLayout->CopyState() : csItem;
}

} // namespace checklists
