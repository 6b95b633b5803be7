/*
 * Keeps the tick state of a row's check-box columns by column GUID and converts it to and from the
 * JSON text of the Bool column. Items hold a stored and a current value plus an edit state;
 * SetValue moves the current value, ApplyChanges makes it the stored one and RevertChanges goes
 * back. Writing the text skips items marked eaRemove, and loading goes through SetValue, so a GUID
 * that repeats in the text ends up as one item.
 */
#include "checklists/model/BoolsHash.h"

#include "checklists/model/CheckListNode.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/MetaJson.h"
#include "checklists/model/ValueRecord.h"
#include "sync/utils/SyncUtiles.h"

#include "platform/rtl/Exception.h"

#include <algorithm>

namespace checklists {

// --- TBoolsItem ---

TBoolsItem::TBoolsItem(TCheckListNode *Node, const QUuid &ValueID, bool Value, TEditAction State)
    : FNode(Node)
    , FEditState(State)
    , FValueOld(Value)
    , FValueNow(Value)
    , FValueID(ValueID)
{
}

bool TBoolsItem::IsChanged() const
{
    // A new item starts with old and new value equal, so a ticked one would pass as unchanged
    // without the eaInsert test.
    return FEditState == eaRemove || FValueNow != FValueOld
        || (FEditState == eaInsert && FValueNow);
}

void TBoolsItem::RevertChanges()
{
    FEditState = eaNormal;
    FValueNow = FValueOld;
}

void TBoolsItem::ApplyChanges()
{
    FEditState = eaNormal;
    FValueOld = FValueNow;
}

TCopyState TBoolsItem::CopyState() const
{
    return FNode && FNode->ListInfos() ? FNode->ListInfos()->CopyState : csItem;
}

// --- TBoolsHash ---

bool TBoolsHash::GetValue(const QUuid &ValueID) const
{
    const TBoolsItem *item = Find(ValueID);
    return item && item->Value();
}

void TBoolsHash::SetValue(const QUuid &ValueID, bool Value)
{
    if (TBoolsItem *item = Find(ValueID))
        item->SetValue(Value);
    else
        put(ValueID, std::make_unique<TBoolsItem>(FNode, ValueID, Value, eaInsert));
}

int TBoolsHash::TrueCount() const
{
    return int(std::count_if(
        FValues.begin(), FValues.end(), [](const auto &entry) { return entry.second->Value(); }));
}

void TBoolsHash::CopyFrom(const TBoolsHash &Other)
{
    // Items come in as eaInsert whatever their state in Other, and entries whose GUID is missing
    // in Other stay.
    for (const auto &[id, item] : Other)
        put(id, std::make_unique<TBoolsItem>(FNode, id, item->Value(), eaInsert));
}

std::unique_ptr<TBoolsHash> TBoolsHash::Clone() const
{
    auto hash = std::make_unique<TBoolsHash>(FNode);
    // Copying the item keeps its stored value and edit state, which building a new one would
    // reset.
    for (const auto &[id, item] : FValues)
        hash->put(id, std::make_unique<TBoolsItem>(*item));
    return hash;
}

QString TBoolsHash::ToJsonText() const
{
    if (TrueCount() == 0)
        return QString();
    MetaJson array = MetaJson::array();
    for (const auto &[id, item] : FValues) {
        if (item->Value() && item->EditState() != eaRemove)
            array.append(MetaJson(synchronisation::GuIDToText(id)));
    }
    return array.toText();
}

void TBoolsHash::LoadJsonText(const QString &Text)
{
    if (Text.isEmpty() || !Text.startsWith(u'['))
        return;
    const MetaJson json = MetaJson::parse(Text);
    if (!json.isArray())
        return;
    for (int i = 0; i < json.count(); ++i) {
        const MetaJson &element = json.at(i);
        try {
            if (!element.isString())
                throw platform::rtl::EConvertError(QStringLiteral("no text"));
            // A GUID not yet in the hash becomes a ticked eaInsert item, so IsChanged is true for
            // it at first.
            SetValue(synchronisation::TextToGuID(element.toString()), true);
        } catch (const platform::rtl::EConvertError &) {
            logContentProblem(
                QStringLiteral("Bool: element %1 of %2 is no GUID text, skipped").arg(i).arg(Text));
        }
    }
}

} // namespace checklists
