/*
 * Keeps option lists by value id and tracks unsaved edits to them. Each item and list holds old
 * and current values side by side: IsChanged and HasChanged compare them, RevertChanges copies old
 * over current, and ApplyChanges does the reverse. Records arrive through LoadItem, which creates
 * a list on the first record of an id and extends it afterwards. Lists own their items, and every
 * item points back to its list, so an item moved or copied elsewhere has to be bound to its new
 * list.
 */
#include "checklists/model/OptionHash.h"

#include "checklists/model/ScaleMeasurement.h"
#include "sync/utils/SyncUtiles.h"

#include "platform/rtl/Exception.h"

#include <algorithm>

#include <vector>

namespace checklists {

// --- TOptionItem ---

TOptionItem::TOptionItem(
    TOptionList *List, const QString &Value, int32_t Group, int32_t Index, const QUuid &GuID)
    : FList(List)
    , FEditState(eaInsert)
    , FValueOld(Value)
    , FValueNow(Value)
    , FGroupOld(Group)
    , FGroupNow(Group)
    , FIndexOld(Index)
    , FIndexNow(Index)
    , FGuID(GuID)
{
}

// A loaded option starts with old and current values equal and no pending edit, unlike one made by
// the other constructor, which is a pending insert.
TOptionItem::TOptionItem(TOptionList *List, const TValueRecord &Record)
    : FList(List)
    , FEditState(eaNormal)
    , FValueOld(Record.Data)
    , FValueNow(Record.Data)
    , FIndexOld(Record.Sort)
    , FIndexNow(Record.Sort)
    , FID(Record.ID)
    , FGuID(Record.UniqueID)
    , FOwnerFillID(Record.FillID)
{
}

QUuid TOptionItem::ValueID() const
{
    return FList ? FList->ValueID() : QUuid();
}

bool TOptionItem::IsChanged() const
{
    // An option without a database ID counts as changed even when none of its values were edited.
    return FID < 1 || FEditState == eaInsert || FEditState == eaRemove || FIndexNow != FIndexOld
        || FGroupNow != FGroupOld || FValueNow != FValueOld;
}

void TOptionItem::RevertChanges()
{
    FIndexNow = FIndexOld;
    FValueNow = FValueOld;
    FGroupNow = FGroupOld;
    // Also cancels a pending removal. An option with no ID still reports itself as changed, since
    // IsChanged tests that first.
    FEditState = eaNormal;
}

void TOptionItem::ApplyChanges()
{
    FIndexOld = FIndexNow;
    FValueOld = FValueNow;
    FGroupOld = FGroupNow;
    FEditState = eaNormal;
}

// Takes over everything but the owning list and FOffset, so the item stays in the list it belongs
// to.
void TOptionItem::Apply(const TOptionItem &Other)
{
    FHeight = Other.FHeight;
    FEditState = Other.FEditState;
    FValueOld = Other.FValueOld;
    FValueNow = Other.FValueNow;
    FGroupOld = Other.FGroupOld;
    FGroupNow = Other.FGroupNow;
    FIndexOld = Other.FIndexOld;
    FIndexNow = Other.FIndexNow;
    FGuID = Other.FGuID;
    FID = Other.FID;
    FOwnerFillID = Other.FOwnerFillID;
}

std::unique_ptr<TOptionItem> TOptionItem::Clone(TOptionList *List, bool AsNew) const
{
    auto item = std::make_unique<TOptionItem>(List, FValueNow, FGroupNow, FIndexNow, FGuID);
    item->Apply(*this);
    // A new copy gets its own identity and no fill owner, and is a pending insert; otherwise it
    // keeps the source's ids and edit state.
    if (AsNew) {
        item->FEditState = eaInsert;
        item->FGuID = synchronisation::NewGuID();
        item->FID = 0;
        item->FOwnerFillID = 0;
    }
    return item;
}

void TOptionItem::ToTextRect(QRect &BoundRect, const TScaleMeasurement &Scale, bool IsMeasure) const
{
    if (IsMeasure) {
        InflateRect(BoundRect, -Scale.Scale20, -Scale.Scale01, -Scale.BorderSize - Scale.Scale02,
            -Scale.BorderSize);
    } else {
        InflateRect(BoundRect, -Scale.Scale20, -(FOffset + Scale.Scale01),
            -Scale.BorderSize - Scale.Scale02, -Scale.BorderSize);
        // QRect::setHeight keeps the top and moves the bottom, so FHeight decides the lower edge
        // here, whatever inset was passed above. FOffset and FHeight must therefore be set before
        // a call with IsMeasure false.
        BoundRect.setHeight(FHeight);
    }
}

// --- TOptionList ---

TOptionList::TOptionList(const QUuid &ValueID, TListBoolType ListType)
    : FListTypeOld(ListType)
    , FListTypeNow(ListType)
    , FValueID(ValueID)
{
}

TOptionList::TOptionList(const QUuid &ValueID, TListColumnType ValueIS, const TValueRecord &Record)
    : TOptionList(ValueID, ColumnTypeToBoolType(ValueIS))
{
    Add(std::make_unique<TOptionItem>(this, Record));
}

TOptionItem *TOptionList::Add(std::unique_ptr<TOptionItem> Item)
{
    Item->FList = this;
    FItems.push_back(std::move(Item));
    // The pointer stays good when the list grows, because the items themselves do not move. It
    // ends with Delete, with Apply, or with ApplyChanges if the item is marked as removed.
    return FItems.back().get();
}

void TOptionList::Delete(TOptionItem *Item)
{
    std::erase_if(FItems, [Item](const auto &item) { return item.get() == Item; });
}

void TOptionList::Sort()
{
    // Add only appends, so order by index depends on this call. Options with the same index keep
    // their present order.
    std::stable_sort(FItems.begin(), FItems.end(),
        [](const auto &a, const auto &b) { return a->Index() < b->Index(); });
}

TOptionItem *TOptionList::GetOptionByY(int32_t Y) const
{
    if (Y < FOffset)
        return nullptr;
    for (const auto &item : FItems) {
        // Takes the first item whose lower edge reaches Y, which needs the items in order from top
        // to bottom. With offsets 10 and 30 and heights of 20, Y 30 gives the first, 31 the second
        // and 51 none.
        if (item->Offset() + item->Height() >= Y)
            return item.get();
    }
    return nullptr;
}

QString TOptionList::ToString() const
{
    QString text;
    const QChar sign = FListTypeNow == btRadio ? QChar(RadioSign) : QChar(CheckSign);
    for (const auto &item : FItems) {
        if (item->EditState() == eaRemove)
            continue;
        text += QChar(u'\r');
        text += sign;
        text += QChar(u' ');
        text += item->Value();
    }
    // Every line was started with a carriage return; this drops the first one. An empty list gives
    // an empty string.
    return text.mid(1);
}

bool TOptionList::HasChanged() const
{
    if (FListTypeNow != FListTypeOld)
        return true;
    return std::any_of(
        FItems.begin(), FItems.end(), [](const auto &item) { return item->IsChanged(); });
}

void TOptionList::RevertChanges()
{
    FListTypeNow = FListTypeOld;
    for (const auto &item : FItems)
        item->RevertChanges();
}

void TOptionList::ApplyChanges()
{
    FListTypeOld = FListTypeNow;
    // Must run before the items apply their changes: that resets the edit state to eaNormal, and
    // the removed options would stay in the list.
    std::erase_if(FItems, [](const auto &item) { return item->EditState() == eaRemove; });
    for (const auto &item : FItems)
        item->ApplyChanges();
}

void TOptionList::Apply(const TOptionList &Other, bool AsNew)
{
    // Applying a list to itself would clear the very items that are to be copied.
    if (&Other == this)
        return;
    FListTypeOld = Other.FListTypeOld;
    FListTypeNow = Other.FListTypeNow;
    FHeight = Other.FHeight;
    FOffset = Other.FOffset;
    FItems.clear();
    for (const auto &item : Other.FItems)
        Add(item->Clone(this, AsNew));
}

std::unique_ptr<TOptionList> TOptionList::Clone(bool AsNew) const
{
    auto list = std::make_unique<TOptionList>(FValueID, FListTypeNow);
    // The constructor set both list types to the current one; this brings the old one back, so a
    // pending change of type survives the copy.
    list->Apply(*this, AsNew);
    return list;
}

// --- TOptionHash ---

void TOptionHash::LoadItem(
    const TValueRecord &Record, TListColumnType ValueIS, const QUuid &ValueID)
{
    if (TOptionList *list = Find(ValueID)) {
        // A linked fill that changed a design's option list stores the whole list as records
        // of its own (read after the design's): they take the design's options' place.
        if (Record.FillID != 0) {
            // Collected first because Delete changes the list being walked. With design options A
            // and B, the fill's first record C removes both, and its next record D finds none left
            // and is just added, giving C and D.
            std::vector<TOptionItem *> design;
            for (const auto &option : *list) {
                if (option->OwnerFillID() == 0)
                    design.push_back(option.get());
            }
            for (TOptionItem *option : design)
                list->Delete(option);
        }
        list->Add(std::make_unique<TOptionItem>(list, Record));
    } else
        put(ValueID, std::make_unique<TOptionList>(ValueID, ValueIS, Record));
}

void TOptionHash::LoadItem(
    const db::TDatabaseQuery &Query, TListColumnType ValueIS, const QUuid &ValueID)
{
    LoadItem(TValueRecord::FromQuery(Query), ValueIS, ValueID);
}

// Asking for an unknown id stores an empty list for it; use Find to look without adding.
TOptionList *TOptionHash::GetValue(const QUuid &ValueID)
{
    if (TOptionList *list = Find(ValueID))
        return list;
    return put(ValueID, std::make_unique<TOptionList>(ValueID, btNone));
}

void TOptionHash::SetValue(const QUuid &ValueID, std::unique_ptr<TOptionList> Value)
{
    put(ValueID, std::move(Value));
}

// Copies the lists as new ones, with fresh option ids, under the same value ids. A duplicate
// throws part way through, and the lists copied before it remain.
void TOptionHash::CopyFrom(const TOptionHash &Other)
{
    for (const auto &[id, list] : Other.FValues) {
        if (Find(id))
            throw platform::rtl::EArgumentException(QStringLiteral("Duplicates not allowed"));
        put(id, list->Clone(true));
    }
}

// Unlike CopyFrom, keeps the ids and pending edits of every option, so the copy reports the same
// changes.
std::unique_ptr<TOptionHash> TOptionHash::Clone() const
{
    auto hash = std::make_unique<TOptionHash>();
    for (const auto &[id, list] : FValues)
        hash->put(id, list->Clone(false));
    return hash;
}

} // namespace checklists
