/*
 * Copies one checklist row, with its column values, between a record object and either database of
 * a sync. The public calls for a local and for an other context both build a PellixSide and
 * forward to the same private methods. A load reads the row first and then, for item type 3, its
 * values; a save finds the row on the target side, turns the stored GUIDs into that side's row IDs
 * and writes row and values. The IDs found are cached in the record and dropped at the start of
 * each save. FGuIDChanged carries the result of a linked-row lookup on to save and saveEdit.
 */
#include "sync/storages/SyncFullListItem.h"

#include "sync/storages/PellixRecordSide.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/utils/SyncUtiles.h"

#include <QHash>

namespace synchronisation {

namespace {

// The copy state of a row of a linked fill, which refers to the design row it fills.
constexpr std::int32_t csLink = 1;

} // namespace

TSyncFullListItem::TSyncFullListItem(std::int32_t TypeID)
    : TSyncFullDataPX(TypeID)
{
}

platform::rtl::TDateTime TSyncFullListItem::GetMyEditTime() const
{
    // Rows of type 1 are dated by their item stamp, all other types by their data stamp, so a new
    // data stamp on a type 1 row does not move its edit time. GetPcEditTime has to make the same
    // choice, or the two times would not be comparable.
    return FItemType == 1 ? FMyItemEdit : FMyDataEdit;
}

platform::rtl::TDateTime TSyncFullListItem::GetPcEditTime() const
{
    return FItemType == 1 ? FPcItemEdit : FPcDataEdit;
}

QString TSyncFullListItem::GetDisplayText() const
{
    QString caption;
    // The caption is used only when the call returns true; otherwise the row falls through to its
    // own text.
    if (GetSpecialRowText(FItemType, caption))
        return caption;
    // Type 5 rows are shown by their note, the rest by their text, with 30 as the limit passed for
    // shortening.
    return ShortenText(FItemType == 5 ? FNote : FText, 30);
}

void TSyncFullListItem::ApplyPcEdit()
{
    mirrorStamps();
}

void TSyncFullListItem::ApplyEdit(TSyncFullData *Source)
{
    auto *source = dynamic_cast<TSyncFullListItem *>(Source);
    // source is dereferenced right after this check, so the code relies on RaiseTypeMismatch not
    // returning.
    if (!source)
        RaiseTypeMismatch(Source);
    setEditStamps(source->editStamps());
}

void TSyncFullListItem::Equalise(TSyncFullData *Source, TSyncItmChanges)
{
    auto *source = dynamic_cast<TSyncFullListItem *>(Source);
    if (!source)
        RaiseTypeMismatch(Source);
    EqualiseData(Source);
    FCreateTime = source->FCreateTime;
    FParentGuID = source->FParentGuID;
    FLayoutGuID = source->FLayoutGuID;
    FItemGuID = source->FItemGuID;
    FListGuID = source->FListGuID;
    FFillGuID = source->FFillGuID;
    FItemType = source->FItemType;
    FCopyState = source->FCopyState;
    FState = source->FState;
    FBool = source->FBool;
    FNote = source->FNote;
    FText = source->FText;
    FBase = source->FBase;
    FMeta = source->FMeta;
    FHighlightBackColor = source->FHighlightBackColor;
    // The whole value list is replaced by a copy, so later changes to one record's values do not
    // reach the other. FListID, FFillID and FItemID are not copied: row IDs belong to one
    // database, and save looks them up again from the GUIDs.
    CopyValues(*source);
}

void TSyncFullListItem::Clear()
{
    TSyncFullDataPX::Clear();
    FValues.clear();
    FItemGuID.clear();
    FListGuID.clear();
    FFillGuID.clear();
    FLayoutGuID.clear();
    FCreateTime = 0;
    setEditStamps({});
    FItemType = 0;
    FState = 0;
    FCopyState = 0;
    FHighlightBackColor = 0;
    FBool.clear();
    FNote.clear();
    FText.clear();
    FBase.clear();
    FMeta.clear();
    // The cached IDs keep their old numbers; resetting this flag is what makes the next
    // resolveReferences look them up again.
    FReferencesResolved = false;
}

void TSyncFullListItem::CopyValues(const TSyncFullListItem &Source)
{
    FValues = Source.FValues;
}

void TSyncFullListItem::LoadValues(TSyncLocalContext &Context, std::int64_t RowID)
{
    // The side object is a temporary that lives to the end of this statement, so loadValues must
    // not keep a reference to it.
    loadValues(*PellixSide::of(Context), RowID);
}

void TSyncFullListItem::LoadValues(TSyncOtherContext &Context, std::int64_t RowID)
{
    loadValues(*PellixSide::of(Context), RowID);
}

void TSyncFullListItem::SaveValues(
    TSyncLocalContext &Context, std::int64_t RowID, std::int64_t ListID, std::int64_t FillID)
{
    // No transaction is begun here. Marking, writing and removing the values form one unit only
    // when the caller has opened a transaction, as save does.
    saveValues(*PellixSide::of(Context), RowID, ListID, FillID);
}

void TSyncFullListItem::SaveValues(
    TSyncOtherContext &Context, std::int64_t RowID, std::int64_t ListID, std::int64_t FillID)
{
    saveValues(*PellixSide::of(Context), RowID, ListID, FillID);
}

void TSyncFullListItem::ResolveReferences(TSyncLocalContext &Context)
{
    resolveReferences(*PellixSide::of(Context));
}

void TSyncFullListItem::ResolveReferences(TSyncOtherContext &Context)
{
    resolveReferences(*PellixSide::of(Context));
}

TSyncFullDataPX::TStamps TSyncFullListItem::editStamps() const
{
    // The order is a contract with setEditStamps: item, data and sort pairs, the My stamp before
    // the Pc stamp. Changing it in one of the two methods alone would move stamps into the wrong
    // fields.
    return { FMyItemEdit, FPcItemEdit, FMyDataEdit, FPcDataEdit, FMySortEdit, FPcSortEdit };
}

void TSyncFullListItem::setEditStamps(const TStamps &Stamps)
{
    FMyItemEdit = Stamps[0];
    FPcItemEdit = Stamps[1];
    FMyDataEdit = Stamps[2];
    FPcDataEdit = Stamps[3];
    FMySortEdit = Stamps[4];
    FPcSortEdit = Stamps[5];
}

void TSyncFullListItem::load(PellixSide &Side, TSyncReferences &)
{
    // A reference to LocalID or OtherID, as the side decides, so the assignment below stores the
    // ID for that database.
    std::int64_t &rowID = Side.rowID(LocalID, OtherID);
    {
        // Parameters are numbered from 1 and result columns from 0. The block ends the use of this
        // statement before the values are queried.
        auto row = Side.query(2002, db::dbaSelect);
        row->text(1, GuIDToText(FGuID));
        openRowOrRaise(*row);
        rowID = row->readInt64(0);
        FGuID = TextToGuID(row->readText(1));
        FParentGuID = PellixGuIDText(row->readText(2));
        FLayoutGuID = PellixGuIDText(row->readText(3));
        FItemGuID = PellixGuIDText(row->readText(4));
        FListGuID = PellixGuIDText(row->readText(5));
        FFillGuID = PellixGuIDText(row->readText(6));
        FState = row->readInt32(7);
        FCopyState = row->readInt32(8);
        FItemType = row->readInt32(9);
        FSort = row->readInt64(10);
        // The six stamps take columns 11 to 16, which is why the creation time follows at 17.
        readStamps(*row, 11);
        FCreateTime = row->readStamp(17);
        FBool = row->readText(18);
        FNote = row->readText(19);
        FText = row->readText(20);
        FBase = row->readText(21);
        FMeta = row->readText(22);
        FHighlightBackColor = row->readInt32(23);
        row->close();
    }
    // This has to come after readStamps, since it works on the stamps just read.
    if (Side.isHost() && !Side.clientMode())
        ApplyPcEdit();
    // Only type 3 rows own values. The other types clear the list, so a record that is loaded
    // again does not keep the values of an earlier row.
    if (FItemType == 3)
        loadValues(Side, rowID);
    else
        FValues.clear();
}

void TSyncFullListItem::loadValues(PellixSide &Side, std::int64_t RowID)
{
    // Clearing comes before the ID check, so a row ID of 0 or less leaves an empty list and not
    // the old one.
    FValues.clear();
    if (RowID <= 0)
        return;
    auto rows = Side.query(2501, db::dbaSelect);
    rows->int64(1, RowID);
    for (bool more = rows->openRow(); more; more = rows->nextRow()) {
        TValueItem value;
        value.UniqueID = TextToGuID(rows->readText(1));
        value.ValueID = TextToGuID(rows->readText(2));
        value.State = rows->readInt32(3);
        value.CopyState = rows->readInt32(4);
        value.Sort = rows->readInt32(5);
        value.ValueType = rows->readInt32(6);
        value.Data = rows->readText(7);
        value.Meta = rows->readText(8);
        FValues.push_back(std::move(value));
    }
    rows->close();
}

void TSyncFullListItem::resolveReferences(PellixSide &Side)
{
    // One set of lookups serves a whole save, however often this is called. The flag is set last,
    // so a lookup that throws leaves the references unresolved and the next call starts over.
    if (FReferencesResolved)
        return;
    // The copy state decides the last argument of each lookup. With FCopyState 1 it is true for
    // list, fill and item; with 0 only for the list; with 2 or 3 only for the fill; from 4 on for
    // none.
    FListID = Side.queryID(1000, FListGuID, QStringLiteral("ListItem->List"), FCopyState <= csLink);
    FFillID = Side.queryID(
        1000, FFillGuID, QStringLiteral("ListItem->Fill"), FCopyState >= 1 && FCopyState <= 3);
    FItemID = Side.queryID(2000, FItemGuID, QStringLiteral("ListItem->Item"), FCopyState == csLink);
    FReferencesResolved = true;
}

std::int64_t TSyncFullListItem::findLinkedRow(PellixSide &Side)
{
    // The fill ID and the item ID are the search key below, so they must be resolved first.
    resolveReferences(Side);
    auto row = Side.query(2001, db::dbaSelect);
    row->int64(1, FFillID);
    row->int64(2, FItemID);
    if (!row->openRow()) {
        row->close();
        // A result of 0 makes save treat the row as new, because it tests for an ID below 1.
        return 0;
    }
    const std::int64_t id = row->readInt64(0);
    const QUuid guid = TextToGuID(row->readText(1));
    row->close();
    // The host's row keeps its identity: a record from the device takes the host row's GUID
    // (the device learns it through SaveEdit), a record from the host gives the device row
    // its GUID when it is saved there.
    FGuIDChanged = guid != FGuID;
    if (FGuIDChanged && Side.isHost())
        FGuID = guid;
    return id;
}

void TSyncFullListItem::save(PellixSide &Side, TSyncReferences &References)
{
    // IDs cached for one database mean nothing in the other, so each save starts with fresh
    // lookups.
    FReferencesResolved = false;
    std::int64_t &rowID = Side.rowID(LocalID, OtherID);
    // The lookups go inside the row's transaction: one lock of the database for the row
    // instead of one per lookup. A failed lookup rolls back a transaction that wrote nothing.
    // Only an existing row without a full write goes without a transaction of its own.
    const bool fullWrite = needsFullWrite(false);
    // A partial write needs an existing row. If findRow leaves the ID below 1, control falls
    // through to the transaction below and the row is inserted in full.
    if (!fullWrite) {
        findRow(Side, rowID);
        if (rowID >= 1) {
            saveNodeAndOrEdit(Side, 2201, 2202, 2203, rowID, parentRowID(Side, References));
            return;
        }
    }
    Side.beginTransaction();
    try {
        // Without a full write the search has already been made above and found nothing, so it is
        // not repeated.
        if (fullWrite)
            findRow(Side, rowID);
        const bool isNew = rowID < 1;
        const std::int64_t parentID = parentRowID(Side, References);
        const std::int64_t layoutID
            = Side.queryID(2000, FLayoutGuID, QStringLiteral("ListItem->Layout"), false);
        // On the device full is true in any case, so this only moves the lookups ahead of the main
        // statement; the call further down then returns at once.
        if (!Side.isHost())
            resolveReferences(Side);
        auto statement = isNew ? Side.query(2101, db::dbaInsert) : Side.query(2301, db::dbaUpdate);
        const bool full
            = isNew || !Side.isHost() || statement->sql().contains(QLatin1String("[Created]"));
        // Type 3 needs the list and fill IDs for its values even when the row statement itself
        // does not write them.
        if (full || FItemType == 3)
            resolveReferences(Side);
        // The stamps fill parameters 1 to 6, so the row's own fields start at 7.
        bindStamps(*statement);
        statement->int32(7, FHighlightBackColor, true);
        statement->int32(8, FCopyState);
        statement->int32(9, FState, true);
        statement->text(10, FBool);
        statement->text(11, FNote);
        statement->text(12, FText);
        statement->text(13, FBase);
        statement->text(14, FMeta);
        statement->int32(15, FItemType);
        statement->int64(16, FSort);
        statement->int64(17, parentID);
        statement->int64(18, layoutID, true);
        // The parameter numbers must follow the form of the SQL. The full form takes creation time
        // and references at 19 to 22 and its last parameter at 23, the GUID for an insert or the
        // row ID for an update; the short form has the row ID at 19.
        if (full) {
            statement->stamp(19, FCreateTime);
            statement->int64(20, FItemID, true);
            statement->int64(21, FListID, true);
            statement->int64(22, FFillID, true);
            if (isNew)
                statement->text(23, GuIDToText(FGuID));
            else
                statement->int64(23, rowID);
        } else {
            statement->int64(19, rowID);
        }
        executeOrRaise(*statement, Side.noChangeText());
        // The new ID must be read before saveValues inserts value rows, which would replace the
        // last insert ID.
        if (isNew)
            rowID = Side.lastInsertID();
        // An existing device row still carries its old GUID here, as the update above writes none.
        // An inserted row already got the right one as parameter 23.
        if (!isNew && !Side.isHost() && FGuIDChanged) {
            auto takeOver = Side.query(2204, db::dbaUpdate);
            bindStamps(*takeOver);
            takeOver->text(7, GuIDToText(FGuID));
            takeOver->int64(8, rowID);
            executeOrRaise(*takeOver, Side.noChangeText());
        }
        if (FItemType == 3)
            saveValues(Side, rowID, FListID, FFillID);
        Side.commit();
    } catch (...) {
        Side.rollback();
        throw;
    }
    // Reached only after the commit, so a row that was rolled back is not marked as saved.
    markSaved(Side);
}

void TSyncFullListItem::findRow(PellixSide &Side, std::int64_t &RowID)
{
    // A known ID is kept without any lookup.
    if (RowID >= 1)
        return;
    // Type 5 rows are found by their own GUID even in the linked state; other linked rows go
    // through findLinkedRow, which may change FGuID on the host.
    if (FCopyState != csLink || FItemType == 5)
        RowID = Side.queryID(2000, GuIDToText(FGuID), tag(), false);
    else
        RowID = findLinkedRow(Side);
}

std::int64_t TSyncFullListItem::parentRowID(PellixSide &Side, TSyncReferences &References)
{
    // Types 5 and 1 get fixed values without a lookup, so their parent GUID is not consulted.
    if (FItemType == 5)
        return -1;
    if (FItemType == 1)
        return 0;
    return Side.queryID(2000, GetParentGuID(References), QStringLiteral("ListItem->Parent"), true);
}

void TSyncFullListItem::saveValues(
    PellixSide &Side, std::int64_t RowID, std::int64_t ListID, std::int64_t FillID)
{
    if (RowID <= 0)
        return;
    // Maps each stored value's GUID to its row ID. If two stored rows share a GUID the later one
    // wins, and the other is not updated by the loop below.
    QHash<QUuid, std::int64_t> stored;
    {
        auto rows = Side.query(2500, db::dbaSelect);
        rows->int64(1, RowID);
        for (bool more = rows->openRow(); more; more = rows->nextRow())
            stored.insert(TextToGuID(rows->readText(1)), rows->readInt64(0));
        rows->close();
    }
    {
        // Marking must come before the writes and removal after them. With A and B stored and B
        // and C in the record, B is updated, C is inserted and A, still marked, is deleted. An
        // empty record list therefore removes all stored values.
        auto mark = Side.query(2801, db::dbaUpdate);
        mark->int64(1, RowID);
        mark->execute();
    }
    for (const TValueItem &value : FValues) {
        const auto found = stored.constFind(value.UniqueID);
        // A null GUID identifies no particular value, so such a value is inserted even if a stored
        // row has a null GUID too.
        const bool update = found != stored.constEnd() && !value.UniqueID.isNull();
        auto statement = update ? Side.query(2701, db::dbaUpdate) : Side.query(2601, db::dbaInsert);
        statement->text(1, GuIDToText(value.UniqueID, true));
        statement->text(2, GuIDToText(value.ValueID, true));
        statement->int64(3, RowID);
        statement->int64(4, ListID, true);
        statement->int64(5, FillID, true);
        statement->int32(6, value.State);
        statement->int32(7, value.CopyState);
        statement->int32(8, value.ValueType);
        statement->int32(9, value.Sort);
        statement->text(10, value.Data);
        statement->text(11, value.Meta);
        // Only the update has a twelfth parameter, the ID of the value row to change.
        if (update)
            statement->int64(12, *found);
        executeOrRaise(*statement, Side.noChangeText());
    }
    auto remove = Side.query(2802, db::dbaRemove);
    remove->int64(1, RowID);
    remove->execute();
}

void TSyncFullListItem::saveEdit(PellixSide &Side, TSyncReferences &References)
{
    // The base version is enough unless a device row has to change its GUID.
    if (Side.isHost() || !FGuIDChanged) {
        TSyncFullDataPX::saveEdit(Side, References);
        return;
    }
    // The host gave a linked row its own GUID: the device row takes it over.
    ensureRowID(Side, QStringLiteral("SaveEdit"));
    // Stamps and GUID go out in one statement, so the device row cannot end up with only one of
    // them.
    auto statement = Side.query(2204, db::dbaUpdate);
    bindStamps(*statement);
    statement->text(7, GuIDToText(FGuID));
    // Only the device side gets this far, so OtherID is the row's ID here.
    statement->int64(8, OtherID);
    executeOrRaise(*statement, QStringLiteral("No SQLITE_DONE on: "));
}

} // namespace synchronisation
