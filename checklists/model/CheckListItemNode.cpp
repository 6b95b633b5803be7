/*
 * Turns one record of the row query, with its column values, into a checklist row in memory and
 * writes changes back by part. Both Load overloads run loadRecord, feed an entry's value records
 * through loadValue and end in finishLoad, which marks everything as unchanged. Save divides its
 * work into sort, item and data, each with its own change flag, and writes the row before its
 * values because they refer to its ID. In a list that shows a design, saveValueHash and
 * saveOptionLists update or delete a value record only when its owner fill equals listFillID();
 * otherwise the fill gets a record of its own.
 */
#include "checklists/model/CheckListItemNode.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "checklists/model/BoolsHash.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/OptionHash.h"
#include "checklists/model/RowStore.h"
#include "checklists/model/ValueHash.h"
#include "sync/utils/SyncUtiles.h"

#include "platform/rtl/Exception.h"

#include <algorithm>

namespace checklists {

namespace {

// The table name needs its brackets because VALUES is an SQL keyword. The one parameter is the ID
// of the value record.
const QString DeleteValueStatement = QStringLiteral("DELETE FROM [Values] WHERE [ID]=:p1");
// The deepest indentation a row keeps; 100 steps of 5 mm are far wider than any page.
constexpr int64_t MaxIntent = 100;

} // namespace

// Builds an entry purely in memory, without a query or list infos. Its two option lists are stored
// under the fixed preview IDs, so they can be found by the same keys on every call.
std::unique_ptr<TCheckListNode> TCheckListNode::CreatePreview()
{
    auto row = std::make_unique<TCheckListItemNode>();
    row->FIsPreview = true;
    row->FItemType = citEntry;
    const auto sampleList = [](const QUuid &ValueID, TListBoolType Type) {
        auto list = std::make_unique<TOptionList>(ValueID, Type);
        const QString texts[]
            = { QStringLiteral("Lorem"), QStringLiteral("Ipsum"), QStringLiteral("Dolor") };
        // The item takes the list's raw address. That address stays good when the unique_ptr is
        // moved later, because only the pointer moves and not the list object.
        for (int i = 0; i < 3; ++i)
            list->Add(std::make_unique<TOptionItem>(list.get(), texts[i], 0, i, QUuid()));
        return list;
    };
    row->FLists->SetValue(PreviewRadioListID, sampleList(PreviewRadioListID, btRadio));
    row->FLists->SetValue(PreviewCheckListID, sampleList(PreviewCheckListID, btCheck));
    return row;
}

// --- set-up ---

void TCheckListItemNode::Init(
    TListInfos *ListInfos, TCheckItemType ItemType, int64_t ItemID, TListLayout *Layout)
{
    beginInit(ListInfos, ItemType);
    FItemID = ItemID;
    const TCopyState copyState = ListInfos ? ListInfos->CopyState : csItem;
    // The text is edited in rich text rows and in lists of copy state csItem; other rows edit the
    // note. A row without list infos counts as csItem.
    FEditMode = IsRichTextItemType(ItemType) || copyState == csItem ? emText : emNote;
    FLayout = Layout;
    endInit();
}

// Makes the copy with item ID 0, so it is not tied to the design row that Original may show. The
// layout and type must be set by the other Init before the content is copied in.
void TCheckListItemNode::Init(const TCheckListNode &Original)
{
    Init(Original.ListInfos(), Original.ItemType(), 0, Original.Layout());
    FNow.Apply(Original.CurrentData());
    // A rich text row has its text as value 1; loadRecord fills the same place from the Text
    // column.
    if (IsRichTextItemType(FItemType))
        SetValue(1, Original.Values(1));
    FLists->CopyFrom(Original.Lists());
    FTexts->CopyFrom(Original.Texts());
    FEdits->CopyFrom(Original.Edits());
    FBools->CopyFrom(Original.Bools());
}

// A row deleted before it ever got a record has nothing to store and reports no change, whatever
// its flags say. With a record (FThisID above 0) the three flags decide.
bool TCheckListItemNode::GetIsChanged() const
{
    if (!FEditAndSave || (FThisID <= 0 && FNow.ItemState == Deleted))
        return false;
    return FIsChangedSort || FIsChangedItem || FIsChangedData;
}

// --- loading ---

bool TCheckListItemNode::loadRecord(db::TDatabaseQuery &Query, TListInfos *ListInfos)
{
    FListInfos = ListInfos;
    const bool linked = ListInfos && ShowsDesignRows(ListInfos->CopyState);
    const int columns = Query.FieldCount();
    FThisID = Query.FieldAsInt64(rowcol::ID, 0);
    // A position past the end of the query gives the default, so shorter queries can be read too:
    // with 24 columns, FillState at 25 reads as 0. FThisID is set before the first call because it
    // is passed along with each read.
    const auto intAt = [&](int Position, int32_t Default) {
        return Position < columns
            ? readContentInt32(Query, Position, Default, "Checklists", FThisID)
            : Default;
    };

    FItemGuID = Query.FieldAsString(rowcol::UniqueID, QString());
    FNow.LayoutID = FOld.LayoutID = Query.FieldAsInt64(rowcol::LayoutID, 0);
    FItemID = Query.FieldAsInt64(rowcol::ItemID, 0);
    FItemType = TCheckItemType(uint8_t(intAt(rowcol::Type, 0)));
    const int32_t state = intAt(rowcol::State, 0);
    // Stored states 0 to 2 are taken as they are; any other number, such as 7 or -1, reads as
    // Normal.
    FNow.ItemState = FOld.ItemState = state >= 0 && state <= 2 ? TDataState(state) : Normal;
    FCreated = readRowDate(Query, rowcol::Created, 0);
    FChangedItem = readRowDate(Query, rowcol::ChangedItem, 0);
    // FCreated is passed in here, so the creation time has to be read before this line.
    FChangedData = readRowDate(Query, rowcol::ChangedData, FCreated);
    FChangedSort = readRowDate(Query, rowcol::ChangedSort, 0);

    // In a list that shows design rows, whether the row is hidden comes from the fill's state and
    // not from the State column, which is used in all other lists.
    FOld.IsHidden = linked ? intAt(rowcol::FillState, 0) == Hidden : FOld.ItemState == Hidden;
    FNow.IsHidden = FOld.IsHidden;
    FEditMode = IsRichTextItemType(FItemType) || !ListInfos || ListInfos->CopyState == csItem
        ? emText
        : emNote;

    const int32_t none = TCheckListData::ColorNoneValue;
    const bool hasBase
        = rowcol::HighlightBase < columns && !Query.FieldIsNull(rowcol::HighlightBase);
    FOld.HighlightBase = FNow.HighlightBase = hasBase ? intAt(rowcol::HighlightBase, none) : none;
    // A row without a colour of its own shows the base colour. With both columns NULL the result
    // is ColorNoneValue; with only HighlightBack NULL it is the base.
    FOld.HighlightBack = Query.FieldIsNull(rowcol::HighlightBack)
        ? FOld.HighlightBase
        : intAt(rowcol::HighlightBack, none);
    FNow.HighlightText = ContrastTextColor(FOld.HighlightBack);
    FNow.HighlightBack = FOld.HighlightBack;

    FOld.Text = FNow.Text = Query.FieldAsString(rowcol::Text, QString());
    // The row's own Base and Note are stored in the row: loaded, they are unchanged.
    FTexts->SetValue(QUuid(), Query.FieldAsString(rowcol::Base, QString()));
    QString note = Query.FieldAsString(rowcol::Note, QString());
    // An empty note in a fill falls back to the design's note. It is marked as unchanged below, so
    // showing it does not by itself cause a save.
    if (note.isEmpty() && linked && rowcol::DesignNote < columns)
        note = Query.FieldAsString(rowcol::DesignNote, QString());
    FEdits->SetValue(QUuid(), note);
    FTexts->Find(QUuid())->ApplyChanges();
    FEdits->Find(QUuid())->ApplyChanges();

    // FOld keeps the stored position while FNow takes the one that follows from the row's place. A
    // difference between them does not count as a change, since finishLoad clears the sort flag.
    FOld.Sort = intAt(rowcol::Sort, 0);
    FNow.Sort = DefaultSort();
    if (IsRichTextItemType(FItemType))
        SetValue(1, FOld.Text);

    // Needs the list infos, item type and layout ID read above.
    resolveLayout();

    const QString meta = Query.FieldAsString(rowcol::Meta, QString());
    LoadMeta(meta.isEmpty() ? MetaJson() : MetaJson::parse(meta));
    return FItemType == citEntry;
}

// Must run after the last value was loaded: it declares the loaded content unchanged and drops
// whatever the setters did to the change flags on the way. A value loaded later would look like an
// edit by the user.
void TCheckListItemNode::finishLoad(db::TDatabaseQuery &Query)
{
    if (FItemType == citEntry) {
        FBools->LoadJsonText(Query.FieldAsString(rowcol::Bool, QString()));
        FLists->ApplyChanges();
        FTexts->ApplyChanges();
        FEdits->ApplyChanges();
        FBools->ApplyChanges();
    }
    SetHeaderLevel(Level());
    FParentIDOld = ParentID();
    FIsChangedSort = false;
    FIsChangedItem = false;
    FIsChangedData = false;
}

void TCheckListItemNode::resolveLayout()
{
    const TListLayoutList *layouts = FListInfos ? FListInfos->LayoutList() : nullptr;
    FLayout = nullptr;
    if (layouts) {
        if (FItemType == citCategory)
            FLayout = layouts->HeaderLayout();
        else if (FItemType == citNote)
            FLayout = layouts->ExtrasLayout();
        else if (!layouts->TryGetValue(FNow.LayoutID, FLayout))
            FLayout = layouts->DefaultLayout();
    }
}

// Repeats the steps of loading that depend on the tree and the layout list. Level() looks at the
// row's place, so the rows above must be in theirs already.
void TCheckListItemNode::TakePlace()
{
    resolveLayout();
    FNow.Sort = DefaultSort();
    SetHeaderLevel(Level());
    FParentIDOld = ParentID();
}

// The row's own record comes first and the design's last; the index overload of Load relies on
// this order. Fill row 70 showing design row 12 gives {70, 12}, the same design row not yet filled
// gives {12}, and a row with neither ID gives an empty list.
QList<int64_t> TCheckListItemNode::valueOwners() const
{
    if (FItemID > 0 && FThisID > 0 && FListInfos && ShowsDesignRows(FListInfos->CopyState))
        return { FThisID, FItemID };
    if (FThisID > 0)
        return { FThisID };
    if (FItemID > 0)
        return { FItemID };
    return {};
}

void TCheckListItemNode::loadValue(const TValueRecord &Record)
{
    const TListColumnType kind = IntToListColumnType(Record.Type);
    QUuid valueID;
    // One unreadable GUID costs only that value: the record is logged and skipped, and the rest of
    // the row still loads. Other exceptions pass through.
    try {
        valueID = synchronisation::TextToGuID(Record.ValueIDText);
    } catch (const platform::rtl::EConvertError &) {
        logContentProblem(QStringLiteral("Values %1: ValueID \"%2\" is no GUID, skipped")
                              .arg(Record.ID)
                              .arg(Record.ValueIDText));
        return;
    }
    // Whatever is neither a list kind nor an edit kind ends up in FTexts.
    if (IsListColumnType(kind))
        FLists->LoadItem(Record, kind, valueID);
    else if (IsEditColumnType(kind))
        FEdits->LoadItem(Record, kind, valueID);
    else
        FTexts->LoadItem(Record, kind, valueID);
}

void TCheckListItemNode::Load(
    db::TDatabaseQuery &Query, db::TDatabaseQuery *DataQuery, TListInfos *ListInfos)
{
    // loadRecord stands first in the condition so that it also runs when DataQuery is null.
    if (loadRecord(Query, ListInfos) && DataQuery) {
        const QList<int64_t> owners = valueOwners();
        if (!owners.isEmpty()) {
            QStringList terms;
            for (int64_t owner : owners)
                terms << QStringLiteral("ItemID=") + QString::number(owner);
            // For owners 70 and 12 the filter reads "ItemID=70 OR ItemID=12". The caller's query
            // is changed here, so filtering is switched off again on both the normal and the
            // failing way out; otherwise its next user would see only this row's values.
            DataQuery->SetFilter(terms.join(QStringLiteral(" OR ")));
            DataQuery->SetFiltered(true);
            try {
                for (DataQuery->First(); !DataQuery->Eof(); DataQuery->Next())
                    loadValue(TValueRecord::FromQuery(*DataQuery));
            } catch (...) {
                DataQuery->SetFiltered(false);
                throw;
            }
            DataQuery->SetFiltered(false);
        }
    }
    finishLoad(Query);
}

void TCheckListItemNode::Load(
    db::TDatabaseQuery &Query, const TValueIndex &Values, TListInfos *ListInfos)
{
    if (loadRecord(Query, ListInfos)) {
        const QList<int64_t> owners = valueOwners();
        if (!owners.isEmpty()) {
            // With a single owner, 0 is passed in place of the design's ID.
            for (const TValueRecord *record :
                Values.Records(owners.first(), owners.size() > 1 ? owners.last() : 0))
                loadValue(*record);
        }
    }
    finishLoad(Query);
}

// --- Meta JSON ---

void TCheckListItemNode::LoadMeta(const MetaJson &JsOn)
{
    // An Intent that is missing or no integer leaves the indentation at 0.
    const MetaJson &intent = JsOn.value(QStringLiteral("Intent"));
    FOld.Intent = 0;
    if (intent.isInteger()) {
        // The indentation moves a cell's left edge by this many steps: a level no row can
        // show is read as the deepest one.
        const int64_t level = intent.toInt64();
        // 250 becomes 100 and -3 becomes 0, both logged. FOld and FNow get the same value, so the
        // correction is not a change; the stored Meta stays until the item part is next saved.
        FOld.Intent = int32_t(std::clamp<int64_t>(level, 0, MaxIntent));
        if (FOld.Intent != level)
            logContentProblem(QStringLiteral("Checklists %1: Intent %2 read as %3")
                                  .arg(FThisID)
                                  .arg(level)
                                  .arg(FOld.Intent));
    }
    FNow.Intent = FOld.Intent;
    const MetaJson &options = JsOn.value(QStringLiteral("Options"));
    if (!options.isArray())
        return;
    const int64_t type = JsOn.value(QStringLiteral("OptionsType")).toInt64(0);
    // A missing type reads as 0, and one outside btNone to btCheck gives btNone.
    auto list = std::make_unique<TOptionList>(
        QUuid(), type >= btNone && type <= btCheck ? TListBoolType(type) : btNone);
    for (int i = 0; i < options.count(); ++i)
        list->Add(std::make_unique<TOptionItem>(
            list.get(), options.at(i).toString(), 0, i, synchronisation::NewGuID()));
    // The list is kept under the null GUID, apart from the lists of the layout's columns.
    FLists->SetValue(QUuid(), std::move(list));
}

bool TCheckListItemNode::SaveMeta(MetaJson &JsOn) const
{
    // An indentation of 0 is the default when reading, so it is not written; MetaText then returns
    // empty text instead of an empty JSON object.
    if (FNow.Intent <= 0)
        return false;
    JsOn.insert(QStringLiteral("Intent"), MetaJson(FNow.Intent));
    return true;
}

QString TCheckListItemNode::MetaText() const
{
    MetaJson json = MetaJson::object();
    return SaveMeta(json) ? json.toText() : QString();
}

// --- saving ---

bool TCheckListItemNode::isForeignRecord(int64_t OwnerFillID) const
{
    // In fill 5, a value with owner fill 0 is foreign and one with owner fill 5 is the list's own.
    return OwnerFillID != listFillID();
}

void TCheckListItemNode::saveBools(db::TDatabaseValues &Values) const
{
    // Without a change the column is left out of the statement, so an update keeps the stored
    // check states.
    if (FBools->HasChanged(false))
        addTextOrNull(Values, QStringLiteral("Bool"), FBools->ToJsonText());
}

// Adds the columns that tie the record to this list, fill and row; the caller has already put in
// type and data. FThisID must be a real record ID by now, which Save ensures by inserting the row
// first.
void TCheckListItemNode::insertValue(
    db::TDatabaseValues &Values, const QUuid &ValueID, int64_t &ID, int64_t &OwnerFillID)
{
    Values.Add(QStringLiteral("CopyState"), int(FListInfos ? FListInfos->CopyState : csItem));
    Values.Add(QStringLiteral("ListID"), qlonglong(FListInfos ? FListInfos->ListID : 0));
    Values.Add(QStringLiteral("FillID"), qlonglong(listFillID()));
    Values.Add(QStringLiteral("ItemID"), qlonglong(FThisID));
    Values.Add(QStringLiteral("ValueID"), synchronisation::GuIDToText(ValueID));
    ID = rowDatabase().Insert(QStringLiteral("Values"), Values, false);
    OwnerFillID = listFillID();
}

void TCheckListItemNode::saveValueHash(TValueHash &Hash)
{
    TListLayout *layout = Layout();
    if (!layout || !Hash.HasChanged(false))
        return;
    db::TDatabaseHandler &db = rowDatabase();
    db::TDatabaseValues values(true);
    for (const auto &[valueID, item] : Hash) {
        // The null GUID stands for the row's own Base or Note, which Save writes into the row's
        // record.
        if (valueID.isNull())
            continue;
        // A record of another list (the design of a linked fill) is never changed here: the
        // fill writes a record of its own.
        const bool own = item->ID() > 0 && !isForeignRecord(item->OwnerFillID());
        // The column has left the layout. The row's own value goes with it, while a foreign one is
        // merely skipped.
        if (!layout->HasValueID(valueID)) {
            if (own)
                db.ExecSQL(DeleteValueStatement, { QVariant(qlonglong(item->ID())) });
            continue;
        }
        // A removed value has three cases: an own record is deleted, a foreign one is covered by
        // an empty record, and one without a record needs no database work.
        if (item->EditState() == eaRemove) {
            if (own) {
                db.ExecSQL(DeleteValueStatement, { QVariant(qlonglong(item->ID())) });
            } else if (item->ID() > 0) {
                // The design's value stays; an empty record of the fill's own hides it.
                values.Clear();
                values.Add(QStringLiteral("Type"), ListColumnTypeToInt(layout->GetType(valueID)));
                values.AddNull(QStringLiteral("Data"));
                int64_t id = 0, owner = 0;
                insertValue(values, valueID, id, owner);
                item->SetID(id);
                item->SetOwnerFillID(owner);
                item->SetValue(db::VarNull());
            }
            continue;
        }
        if (!item->IsChanged())
            continue;
        const TListColumnType type = layout->GetType(valueID);
        values.Clear();
        values.Add(QStringLiteral("Type"), ListColumnTypeToInt(type));
        // Date and time are stored as UTC text. An empty value has no moment to convert and is
        // stored as NULL.
        if (type == lctDate || type == lctTime) {
            if (db::VarIsEmptyOrNull(item->Value()))
                values.AddNull(QStringLiteral("Data"));
            else
                values.Add(
                    QStringLiteral("Data"), db::ToUtcTimeText(db::VarToDateTime(item->Value())));
        } else {
            values.Add(QStringLiteral("Data"), db::VarToStr(item->Value()));
        }
        if (own) {
            db.Update(QStringLiteral("Values"), values, item->ID(), false);
        } else {
            int64_t id = 0, owner = 0;
            insertValue(values, valueID, id, owner);
            // From here the item stands for the new record, so the next change updates it instead
            // of inserting a second one.
            item->SetID(id);
            item->SetOwnerFillID(owner);
        }
    }
}

void TCheckListItemNode::saveOptionLists()
{
    TListLayout *layout = Layout();
    if (!layout || !FLists->HasChanged(false))
        return;
    db::TDatabaseHandler &db = rowDatabase();
    db::TDatabaseValues values(true);
    for (const auto &[valueID, list] : *FLists) {
        const bool inLayout = layout->HasValueID(valueID);
        // Lists outside the layout go on even when unchanged, because their own records still have
        // to be deleted.
        if (inLayout && !list->HasChanged())
            continue;
        // A fill that changes an option list of its design takes the whole list over as
        // records of its own, which replace the design's when loading; the design's records
        // stay as they are.
        bool takeOver = false;
        // These flags need a full pass of their own, since one foreign option decides how all the
        // others are written. Design option 12 plus a new option gives takeOver and stored true
        // and empty false. A list without any options counts as empty but not as stored.
        bool stored = false;
        bool empty = true;
        for (const auto &option : *list) {
            if (option->ID() > 0 && isForeignRecord(option->OwnerFillID()))
                takeOver = true;
            stored = stored || option->ID() > 0;
            empty = empty && option->EditState() == eaRemove;
        }
        for (const auto &option : *list) {
            const bool own = option->ID() > 0 && !isForeignRecord(option->OwnerFillID());
            // A removed design option needs no deletion: if one of three is removed, the other two
            // are copied into the fill, and those copies replace all three when loading.
            if (!inLayout || option->EditState() == eaRemove) {
                if (own)
                    db.ExecSQL(DeleteValueStatement, { QVariant(qlonglong(option->ID())) });
                continue;
            }
            if (option->ID() > 0 && !own && !takeOver)
                continue;
            values.Clear();
            values.Add(QStringLiteral("Type"), list->ListType() == btRadio ? 4 : 3);
            values.Add(QStringLiteral("Data"), option->Value());
            values.Add(QStringLiteral("Sort"), option->Index());
            if (own) {
                db.Update(QStringLiteral("Values"), values, option->ID(), false);
            } else {
                // The fill's copy of a design option is a record of its own, with a GUID of
                // its own.
                if (option->ID() > 0)
                    option->SetGuID(synchronisation::NewGuID());
                // The GUID is written only on insertion; an update leaves the stored one alone.
                values.Add(QStringLiteral("UniqueID"), synchronisation::GuIDToText(option->GuID()));
                int64_t id = 0, owner = 0;
                insertValue(values, valueID, id, owner);
                option->SetID(id);
                option->SetOwnerFillID(owner);
            }
        }
        // stored still describes the options as they were before the loop above gave them IDs, so
        // options added and removed without a save leave no empty record behind.
        if (inLayout && FListInfos && FListInfos->CopyState == csLink)
            saveEmptiedList(*list, valueID, stored, empty);
    }
}

void TCheckListItemNode::saveEmptiedList(
    TOptionList &List, const QUuid &ValueID, bool Stored, bool Empty)
{
    // Without options of its own the fill would show its design's options again after loading:
    // a record without text of the fill's own keeps the list empty until it gets options again.
    if (Empty && Stored && List.EmptyRecordID() == 0) {
        db::TDatabaseValues values(true);
        values.Add(QStringLiteral("Type"), List.ListType() == btRadio ? 4 : 3);
        values.AddNull(QStringLiteral("Data"));
        values.Add(QStringLiteral("Sort"), 0);
        values.Add(
            QStringLiteral("UniqueID"), synchronisation::GuIDToText(synchronisation::NewGuID()));
        int64_t id = 0, owner = 0;
        insertValue(values, ValueID, id, owner);
        List.SetEmptyRecordID(id);
    } else if (!Empty && List.EmptyRecordID() > 0) {
        rowDatabase().ExecSQL(DeleteValueStatement, { QVariant(qlonglong(List.EmptyRecordID())) });
        List.SetEmptyRecordID(0);
    }
}

void TCheckListItemNode::Save(platform::rtl::TDateTime Changed)
{
    // A row without a record is inserted even if no flag is set, unless it is a design row that
    // the fill has not touched.
    const bool isNew = FThisID <= 0;
    // A design row that a linked fill shows gets a record of the fill's own only for a change
    // of the fill; the rows below it link to the design's row (ParentID).
    if ((!isNew || IsUnwrittenDesignRow()) && !FIsChangedSort && !FIsChangedItem
        && !FIsChangedData)
        return;
    // The parent goes first so that its record exists before this row is written beneath it.
    if (TCheckListNode *parent = parentRow(); parent && parent->EditAndSave())
        parent->Save(Changed);

    // A new record needs all columns, so it takes all three parts whatever the flags say.
    const bool sortPart = isNew || FIsChangedSort;
    const bool itemPart = isNew || FIsChangedItem;
    const bool dataPart = isNew || FIsChangedData;
    const bool entry = FItemType == citEntry;
    db::TDatabaseHandler &db = rowDatabase();
    // Taken before the first change to the row's fields, so that the catch block can put back what
    // was set in memory, such as FThisID, when a later statement fails.
    const auto restore = SavePoint();
    try {
        db::TDatabaseValues values(true);
        if (sortPart)
            addSortPart(values, Changed);
        QString text;
        if (itemPart) {
            addHiddenState(values);
            // A row that only fell back to a layout gets that layout's key now, before the column
            // is added, so the record names the layout actually shown.
            if (FNow.LayoutID < 1 && FLayout)
                FNow.LayoutID = FLayout->HashKey();
            addRowDate(values, QStringLiteral("ChangedItem"), Changed);
            values.Add(QStringLiteral("LayoutID"), qlonglong(FNow.LayoutID));
            // Kept in a variable because FOld.Text takes over exactly this text once everything is
            // written.
            text = itemText();
            values.Add(QStringLiteral("Text"), text);
            values.Add(QStringLiteral("Base"), GetText(QUuid(), lctText));
            addTextOrNull(values, QStringLiteral("Meta"), MetaText());
        }
        if (dataPart) {
            addRowDate(values, QStringLiteral("ChangedData"), Changed);
            values.Add(QStringLiteral("Note"), GetText(QUuid(), lctEdit));
            addHighlight(values);
            if (entry)
                saveBools(values);
        }
        if (isNew) {
            // A linked row filled for the first time has no creation time of its own yet.
            if (FCreated <= 0)
                FCreated = Changed;
            addNewRecordColumns(values);
            values.Add(QStringLiteral("ItemID"), qlonglong(FItemID));
            values.Add(QStringLiteral("Type"), int(FItemType));
            addRowDate(values, QStringLiteral("Created"), FCreated);
            FThisID = db.Insert(QStringLiteral("Checklists"), values, true);
        } else {
            // The values hold only the columns of the changed parts, so the others keep their
            // stored content.
            db.Update(QStringLiteral("Checklists"), values, FThisID, true);
        }
        // Runs after the row's insertion because each value record stores FThisID. Edit values
        // belong to the data part, option lists and texts to the item part.
        if (entry) {
            if (dataPart)
                saveValueHash(*FEdits);
            if (itemPart) {
                saveOptionLists();
                saveValueHash(*FTexts);
            }
        }

        // The new state counts as stored only after all statements went through. Moving this up
        // would clear change flags for content that a failing statement never wrote.
        if (sortPart)
            takeOverSortPart(Changed);
        if (itemPart) {
            FOld.LayoutID = FNow.LayoutID;
            FOld.Intent = FNow.Intent;
            FOld.Text = text;
            FOld.IsHidden = FNow.IsHidden;
            FOld.ItemState = FNow.ItemState;
            FLists->ApplyChanges();
            FTexts->ApplyChanges();
            FChangedItem = Changed;
            FIsChangedItem = false;
        }
        if (dataPart) {
            FOld.HighlightBack = FNow.HighlightBack;
            FOld.HighlightText = FNow.HighlightText;
            FEdits->ApplyChanges();
            FBools->ApplyChanges();
            FChangedData = Changed;
            FIsChangedData = false;
        }
    } catch (...) {
        // The row is put back first and the exception then passed on, so the caller still learns
        // of the failure.
        restore();
        throw;
    }
}

} // namespace checklists
