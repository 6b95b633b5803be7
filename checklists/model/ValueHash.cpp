/*
 * Holds the values of one row together with their stored state, so that edits can be told from
 * what was loaded. LoadItem fills the hash from records: the first record for a GUID creates an
 * item, later ones go through LoadData, which decides whether they win. SetValue touches only the
 * current value; IsChanged compares it with the stored one, and ApplyChanges or RevertChanges
 * bring the two back together.
 */
#include "checklists/model/ValueHash.h"

#include "db/DatabaseQuery.h"
#include "db/DatabaseTypes.h"
#include "checklists/model/CheckListNode.h"
#include "checklists/model/ListInfos.h"

#include "platform/rtl/Exception.h"

#include <limits>

namespace checklists {

namespace {

// Values compare as the editor sees them: NULL and the empty text are equal, everything else
// by type and content.
bool isBlank(const QVariant &Value)
{
    return db::VarIsEmptyOrNull(Value)
        || (Value.typeId() == QMetaType::QString && Value.toString().isEmpty());
}

// Blankness is settled before types are compared: Null against "" is equal, Null against "a" is
// not, and only two filled values reach the comparison by content.
bool sameValue(const QVariant &A, const QVariant &B)
{
    const bool emptyA = isBlank(A);
    const bool emptyB = isBlank(B);
    if (emptyA || emptyB)
        return emptyA == emptyB;
    return A == B;
}

// The date-time of a date or time value; an empty or malformed text (it may come from a
// device) reads as empty.
QVariant dateValue(const TValueRecord &Record)
{
    if (Record.Data.trimmed().isEmpty())
        return db::VarNull();
    // The lowest double marks failure, because 0 could be a real date-time. Both ways to fail, the
    // returned default and the exception, end in this one value.
    constexpr double failed = std::numeric_limits<double>::lowest();
    double value = failed;
    try {
        value = db::ParseDatabaseTime(Record.Data, failed, true);
    } catch (const platform::rtl::Exception &) {
        value = failed;
    }
    if (value == failed) {
        logContentProblem(QStringLiteral("Values %1: \"%2\" is no date-time, read as empty")
                              .arg(Record.ID)
                              .arg(Record.Data));
        return db::VarNull();
    }
    return db::VarFromDateTime(value);
}

} // namespace

// --- TValueItem ---

TValueItem::TValueItem(TCheckListNode *Node, const QUuid &ValueID, const QVariant &Value)
    : FNode(Node)
    , FEditState(eaInsert)
    , FValueOld(Value)
    , FValueNow(Value)
    , FValueID(ValueID)
{
}

// FID is still 0 here, so the early return in LoadData cannot apply and the record is taken, which
// also moves the state from eaInsert to eaNormal.
TValueItem::TValueItem(
    TCheckListNode *Node, const QUuid &ValueID, TListColumnType ValueIS, const TValueRecord &Record)
    : FNode(Node)
    , FValueOld(QString())
    , FValueNow(QString())
    , FValueID(ValueID)
{
    LoadData(Record, ValueIS);
}

void TValueItem::LoadData(const TValueRecord &Record, TListColumnType ValueIS)
{
    // A fill's record wins in either order: design record 3 is replaced when fill record 9
    // follows, while design record 3 arriving after 9 stops here.
    if (FID > 0 && Record.FillID == 0)
        return;
    QVariant value = Record.Data;
    if (ValueIS == lctDate || ValueIS == lctTime)
        value = dateValue(Record);
    FValueOld = value;
    FValueNow = value;
    FID = Record.ID;
    FOwnerFillID = Record.FillID;
    FEditState = eaNormal;
}

bool TValueItem::IsChanged() const
{
    if (FEditState == eaRemove)
        return true;
    if (!FValueID.isNull() && (FID <= 0 || FEditState == eaInsert))
        return true;
    return !sameValue(FValueNow, FValueOld);
}

void TValueItem::RevertChanges()
{
    FEditState = eaNormal;
    FValueNow = FValueOld;
}

// The record ID is left alone, so a column value whose ID is not above 0 still counts as changed
// until SetID gives it one.
void TValueItem::ApplyChanges()
{
    FEditState = eaNormal;
    FValueOld = FValueNow;
}

TCopyState TValueItem::CopyState() const
{
    return FNode && FNode->ListInfos() ? FNode->ListInfos()->CopyState : csItem;
}

// --- TValueHash ---

void TValueHash::LoadItem(const TValueRecord &Record, TListColumnType ValueIS, const QUuid &ValueID)
{
    if (TValueItem *item = Find(ValueID))
        item->LoadData(Record, ValueIS);
    else
        put(ValueID, std::make_unique<TValueItem>(FNode, ValueID, ValueIS, Record));
}

void TValueHash::LoadItem(
    const db::TDatabaseQuery &Query, TListColumnType ValueIS, const QUuid &ValueID)
{
    LoadItem(TValueRecord::FromQuery(Query), ValueIS, ValueID);
}

QVariant TValueHash::GetValue(const QUuid &ValueID) const
{
    const TValueItem *item = Find(ValueID);
    return item ? item->Value() : db::VarNull();
}

void TValueHash::SetValue(const QUuid &ValueID, const QVariant &Value)
{
    if (TValueItem *item = Find(ValueID))
        item->SetValue(Value);
    else
        put(ValueID, std::make_unique<TValueItem>(FNode, ValueID, Value));
}

// The new items start without record ID and as eaInsert, so they never point at the records of
// Other.
void TValueHash::CopyFrom(const TValueHash &Other)
{
    for (const auto &[id, item] : Other)
        put(id, std::make_unique<TValueItem>(FNode, id, item->Value()));
}

std::unique_ptr<TValueHash> TValueHash::Clone() const
{
    auto hash = std::make_unique<TValueHash>(FNode);
    for (const auto &[id, item] : FValues)
        hash->put(id, std::make_unique<TValueItem>(*item));
    return hash;
}

} // namespace checklists
