/*
 * Moves one tree row between a record object and either database of a sync. A load reads the row
 * by GUID and, if it carries only a list ID, fetches the list's GUID with a second query. A save
 * finds the row and its parent on the target side, then either hands a partial change to
 * saveNodeAndOrEdit or writes the row with a single insert or update. References are held as GUIDs
 * and turned into row IDs only while saving, because the IDs differ between databases.
 */
#include "sync/storages/SyncFullTreeItem.h"

#include "sync/storages/PellixRecordSide.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/utils/SyncUtiles.h"

namespace synchronisation {

TSyncFullTreeItem::TSyncFullTreeItem(std::int32_t TypeID)
    : TSyncFullDataPX(TypeID)
{
}

void TSyncFullTreeItem::ApplyPcEdit()
{
    mirrorStamps();
}

void TSyncFullTreeItem::ApplyEdit(TSyncFullData *Source)
{
    auto *source = dynamic_cast<TSyncFullTreeItem *>(Source);
    if (!source)
        RaiseTypeMismatch(Source);
    setEditStamps(source->editStamps());
}

void TSyncFullTreeItem::Equalise(TSyncFullData *Source, TSyncItmChanges)
{
    auto *source = dynamic_cast<TSyncFullTreeItem *>(Source);
    if (!source)
        RaiseTypeMismatch(Source);
    EqualiseData(Source);
    FCreateTime = source->FCreateTime;
    FProjectGuID = source->FProjectGuID;
    FParentGuID = source->FParentGuID;
    FListGuID = source->FListGuID;
    FTreeType = source->FTreeType;
    FState = source->FState;
    FText = source->FText;
    FMeta = source->FMeta;
}

void TSyncFullTreeItem::Clear()
{
    TSyncFullDataPX::Clear();
    FListGuID.clear();
    FProjectGuID.clear();
    FCreateTime = 0;
    setEditStamps({});
    FTreeType = 0;
    FState = 0;
    FText.clear();
    FMeta.clear();
}

TSyncFullDataPX::TStamps TSyncFullTreeItem::editStamps() const
{
    // Slots 4 and 5 hold the meta pair here, where a list item keeps its sort pair. setEditStamps
    // must use the same order.
    return { FMyItemEdit, FPcItemEdit, FMyDataEdit, FPcDataEdit, FMyMetaEdit, FPcMetaEdit };
}

void TSyncFullTreeItem::setEditStamps(const TStamps &Stamps)
{
    FMyItemEdit = Stamps[0];
    FPcItemEdit = Stamps[1];
    FMyDataEdit = Stamps[2];
    FPcDataEdit = Stamps[3];
    FMyMetaEdit = Stamps[4];
    FPcMetaEdit = Stamps[5];
}

void TSyncFullTreeItem::load(PellixSide &Side, TSyncReferences &)
{
    // Declared outside the block because the lookup below needs it after the row statement is
    // closed.
    std::int64_t listID = 0;
    {
        auto row = Side.query(1002, db::dbaSelect);
        row->text(1, GuIDToText(FGuID));
        openRowOrRaise(*row);
        Side.rowID(LocalID, OtherID) = row->readInt64(0);
        FGuID = TextToGuID(row->readText(1));
        FProjectGuID = PellixGuIDText(row->readText(2));
        FListGuID = PellixGuIDText(row->readText(3));
        FParentGuID = PellixGuIDText(row->readText(4));
        FState = row->readInt32(5);
        FTreeType = row->readInt32(6);
        FText = row->readText(7);
        FMeta = row->readText(8);
        // Six stamps from column 9 reach to 14, so the creation time is column 15.
        readStamps(*row, 9);
        FCreateTime = row->readStamp(15);
        listID = row->readInt64(16);
        row->close();
    }
    if (Side.isHost() && !Side.clientMode())
        ApplyPcEdit();
    // Older rows name their list only by ID.
    if (FListGuID.isEmpty() && listID > 0) {
        auto list = Side.query(1001, db::dbaSelect);
        list->int64(1, listID);
        const bool found = list->openRow();
        FListGuID = found ? PellixGuIDText(list->readText(0)) : QString();
        list->close();
        // Only tree type 3 cannot do without its list; for other types a missing list leaves
        // FListGuID empty and the load succeeds.
        if (!found && FTreeType == 3)
            throw ELoadException(QStringLiteral("No result on: ") + list->sql());
    }
}

void TSyncFullTreeItem::save(PellixSide &Side, TSyncReferences &References)
{
    std::int64_t &rowID = Side.rowID(LocalID, OtherID);
    // A known ID is reused; otherwise the GUID is looked up, and a result of 0 or less means the
    // row will be inserted.
    if (rowID <= 0)
        rowID = Side.queryID(1000, GuIDToText(FGuID), tag(), false);
    std::int64_t parentID
        = Side.queryID(1000, GetParentGuID(References), QStringLiteral("TreeItem->Parent"), true);
    // Rows without a parent row get a negative marker: -1 for the two template types, -2 for the
    // rest. Without FDataInfo the type is taken as 0.
    if (parentID <= 0) {
        const std::int32_t type = FDataInfo ? FDataInfo->TypeID() : 0;
        parentID = (type == pxFolderTemplates || type == pxListTemplate) ? -1 : -2;
    }
    const bool exists = rowID > 0;
    // The partial path needs an existing row, so a new one is written in full whatever has
    // changed.
    if (exists && !needsFullWrite(false)) {
        saveNodeAndOrEdit(Side, 1201, 1202, 1203, rowID, parentID);
        return;
    }
    auto statement = exists ? Side.query(1301, db::dbaUpdate) : Side.query(1101, db::dbaInsert);
    bindStamps(*statement);
    statement->int32(7, FState, true);
    statement->text(8, FText);
    statement->text(9, FMeta);
    statement->int32(10, FTreeType, true);
    statement->int64(11, parentID);
    // The host's update writes the references only in the form it was first built in.
    const bool full
        = !exists || !Side.isHost() || statement->sql().contains(QLatin1String("[Created]"));
    // Both forms share parameters 1 to 11. The full form adds 12 to 15 and ends with the row ID
    // or, for an insert, the GUID at 16; the short form has the row ID at 12.
    if (full) {
        const std::int64_t listID
            = Side.queryID(1000, FListGuID, QStringLiteral("TreeItem->List"), FTreeType == 3);
        const std::int64_t projectID
            = Side.queryID(1000, FProjectGuID, QStringLiteral("TreeItem->Project"), true);
        statement->stamp(12, FCreateTime);
        statement->int64(13, projectID, true);
        statement->int64(14, listID, true);
        // The list is stored by GUID as well as by ID, which spares a later load the second query.
        statement->text(15, FListGuID);
        if (exists)
            statement->int64(16, rowID);
        else
            statement->text(16, GuIDToText(FGuID));
    } else {
        statement->int64(12, rowID);
    }
    executeOrRaise(*statement, Side.noChangeText());
    // rowID refers to the record's own ID field, so the new ID stays with the record for later
    // saves.
    if (!exists)
        rowID = Side.lastInsertID();
    markSaved(Side);
}

} // namespace synchronisation
