/*
 * Moves checklist records between their fields and either of two databases with one set of steps.
 * The public overloads for the host's and the app's context only wrap that context in a PellixSide
 * and hand over to a side-neutral method. Loading and full saving are left to the derived records,
 * while the updates of stamps and parent are done here. The stamps travel as one array of six
 * through editStamps and setEditStamps. SaveNode, and SaveEdit on the app's side, address the row
 * by ID, so the ID of that side must be filled beforehand.
 */
#include "sync/storages/SyncFullDataPX.h"

#include "db/DatabaseQuery.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncTreeData.h"
#include "sync/storages/PellixRecordSide.h"
#include "sync/utils/SyncUtiles.h"

namespace synchronisation {

QString PellixGuIDText(const QString &Text)
{
    return NormaliseGuIDText(Text, true);
}

TSyncFullDataPX::TSyncFullDataPX(std::int32_t TypeID)
    : TSyncFullData(TDataInfo::Get(TypeID))
{
}

// Parameters count from 0 in this overload and from 1 in the SQLite one: the stamp at index 4 goes
// to parameter 4 here and to ?5 there.
void TSyncFullDataPX::BindEditStamps(db::TDatabaseQuery &Query)
{
    const TStamps stamps = editStamps();
    for (int i = 0; i < 6; ++i)
        Query.SetParamDateTime(i, TrimMilliseconds(stamps[size_t(i)]), true);
}

void TSyncFullDataPX::BindEditStamps(TSQLite3Statement &Statement)
{
    const TStamps stamps = editStamps();
    for (int i = 0; i < 6; ++i)
        Statement.BindDateTimeOrNull(i + 1, TrimMilliseconds(stamps[size_t(i)]));
}

// References of another type than TSyncMetaRefs, a missing tree row and a row that was not moved
// all lead to the parent GUID held by the record.
QString TSyncFullDataPX::GetParentGuID(TSyncReferences &References) const
{
    const auto *refs = dynamic_cast<const TSyncMetaRefs *>(&References);
    const TSyncTreeData *row = refs ? refs->TreeItem() : nullptr;
    if (!row || row->ItemMove() == syncOnNone)
        return FParentGuID;
    // The walk starts above the row itself and skips levels without data info as well as dummies,
    // since the GUID returned is used to look up a parent row. If no level qualifies, the record's
    // own parent GUID is used.
    for (const TSyncTreeData *up = row->Parent(); up; up = up->Parent()) {
        const TDataInfo *info = up->DataInfo();
        if (info && !info->IsDummy())
            return GuIDToText(up->GuID(), true);
    }
    return FParentGuID;
}

void TSyncFullDataPX::SaveNodeAndOrEdit(TSyncLocalContext &Context, TSyncReferences &,
    std::int32_t BothID, std::int32_t EditID, std::int32_t NodeID, std::int64_t RowID,
    std::int64_t ParentID)
{
    saveNodeAndOrEdit(*PellixSide::of(Context), BothID, EditID, NodeID, RowID, ParentID);
}

void TSyncFullDataPX::SaveNodeAndOrEdit(TSyncOtherContext &Context, TSyncReferences &,
    std::int32_t BothID, std::int32_t EditID, std::int32_t NodeID, std::int64_t RowID,
    std::int64_t ParentID)
{
    saveNodeAndOrEdit(*PellixSide::of(Context), BothID, EditID, NodeID, RowID, ParentID);
}

void TSyncFullDataPX::Load(TSyncLocalContext &Context, TSyncReferences &References)
{
    load(*PellixSide::of(Context), References);
}

void TSyncFullDataPX::Save(TSyncLocalContext &Context, TSyncReferences &References)
{
    save(*PellixSide::of(Context), References);
}

void TSyncFullDataPX::SaveEdit(TSyncLocalContext &Context, TSyncReferences &References)
{
    saveEdit(*PellixSide::of(Context), References);
}

void TSyncFullDataPX::SaveNode(TSyncLocalContext &Context, TSyncReferences &References)
{
    saveNode(*PellixSide::of(Context), References);
}

void TSyncFullDataPX::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    load(*PellixSide::of(Context), References);
}

void TSyncFullDataPX::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    save(*PellixSide::of(Context), References);
}

void TSyncFullDataPX::SaveEdit(TSyncOtherContext &Context, TSyncReferences &References)
{
    saveEdit(*PellixSide::of(Context), References);
}

void TSyncFullDataPX::SaveNode(TSyncOtherContext &Context, TSyncReferences &References)
{
    saveNode(*PellixSide::of(Context), References);
}

void TSyncFullDataPX::Clear()
{
    TSyncFullData::Clear();
    FParentGuID.clear();
}

// Relies on the order My, Pc, My, Pc, My, Pc: index 0 is copied to 1, 2 to 3 and 4 to 5.
void TSyncFullDataPX::mirrorStamps()
{
    TStamps stamps = editStamps();
    for (size_t i = 0; i < 6; i += 2)
        stamps[i + 1] = stamps[i];
    setEditStamps(stamps);
}

void TSyncFullDataPX::bindStamps(PellixStatement &Statement) const
{
    const TStamps stamps = editStamps();
    for (int i = 0; i < 6; ++i)
        Statement.stamp(i + 1, stamps[size_t(i)]);
}

// Expects the six stamps in adjacent columns in binding order; with FirstColumn 8 it reads columns
// 8 to 13. The fields are set only after the last read, so an exception on the way leaves the old
// stamps whole.
void TSyncFullDataPX::readStamps(const PellixStatement &Statement, int FirstColumn)
{
    TStamps stamps;
    for (int i = 0; i < 6; ++i)
        stamps[size_t(i)] = Statement.readStamp(FirstColumn + i);
    setEditStamps(stamps);
}

void TSyncFullDataPX::saveEdit(PellixSide &Side, TSyncReferences &)
{
    // The host keeps its own stamps; only the device takes over the stamps of a run.
    if (Side.isHost())
        return;
    // With a base of 3201 this is statement 3202, the same ID that the picture record passes to
    // saveNodeAndOrEdit as its stamps-only update.
    saveDeviceStamps(Side, partialUpdateBase() + 1);
}

void TSyncFullDataPX::saveDeviceStamps(PellixSide &Side, std::int32_t EditID)
{
    ensureRowID(Side, QStringLiteral("SaveEdit"));
    auto statement = Side.query(EditID, db::dbaUpdate);
    bindStamps(*statement);
    statement->int64(7, OtherID);
    executeOrRaise(*statement, QStringLiteral("No SQLITE_DONE on: "));
}

void TSyncFullDataPX::saveNode(PellixSide &Side, TSyncReferences &References)
{
    ensureRowID(Side, QStringLiteral("SaveNode"));
    const std::int64_t rowID = Side.rowID(LocalID, OtherID);
    // The lookup is told to raise if it fails, and it runs before the update is prepared, so a
    // parent GUID without a row on this side leaves the stored parent unchanged.
    const std::int64_t parentID = Side.queryID(parentSelectID(), GetParentGuID(References),
        tag() + QStringLiteral("->Parent @ SaveNode(..)"), true);
    auto statement = Side.query(partialUpdateBase() + 2, db::dbaUpdate);
    statement->int64(1, parentID);
    statement->int64(2, rowID);
    executeOrRaise(*statement, QStringLiteral("No SQLITE_DONE on: "));
}

// The three statements number their parameters differently. Both changes: stamps 1 to 6, parent 7,
// row 8. Stamps only: stamps 1 to 6, row 7. Parent only: parent 1, row 2. A change to one of the
// statements must be matched in its branch here.
void TSyncFullDataPX::saveNodeAndOrEdit(PellixSide &Side, std::int32_t BothID, std::int32_t EditID,
    std::int32_t NodeID, std::int64_t RowID, std::int64_t ParentID)
{
    const bool edit = FSaveMode.Contains(syncItm_EditChange);
    const bool node = FSaveMode.Contains(syncItm_NodeChange);
    if (!edit && !node)
        return;
    std::unique_ptr<PellixStatement> statement;
    if (edit && node) {
        statement = Side.query(BothID, db::dbaUpdate);
        bindStamps(*statement);
        statement->int64(7, ParentID);
        statement->int64(8, RowID);
    } else if (edit) {
        statement = Side.query(EditID, db::dbaUpdate);
        bindStamps(*statement);
        statement->int64(7, RowID);
    } else {
        statement = Side.query(NodeID, db::dbaUpdate);
        statement->int64(1, ParentID);
        statement->int64(2, RowID);
    }
    // The class name only for the error text: demangling it costs more than the update.
    if (!statement->execute())
        throw ESaveException(ClassNameOf(typeid(*this)) + QStringLiteral(".SaveNodeAndOrEdit(")
            + Side.sideName() + QStringLiteral("): No SQLITE_DONE on: ") + statement->sql());
}

// An ID below 1 means that the record has no known row on this side. Raising here keeps the update
// from running with an ID that matches nothing.
void TSyncFullDataPX::ensureRowID(PellixSide &Side, const QString &Operation) const
{
    // Copies, because rowID picks one of two variables by side and this method is const.
    std::int64_t local = LocalID, other = OtherID;
    if (Side.rowID(local, other) < 1)
        throw ESaveException(ClassNameOf(typeid(*this)) + Operation
            + (Side.isHost() ? QStringLiteral("(..) LocalID not avaiable.")
                             : QStringLiteral("(..) OtherID not avaiable.")));
}

void TSyncFullDataPX::markSaved(PellixSide &Side)
{
    if (Side.isHost())
        FWasSavedLocal = true;
    else
        FWasSavedOther = true;
}

// Stamp and parent changes are left out on purpose of the result: they alone can go through
// saveNodeAndOrEdit. A file change counts only if the caller asks for it.
bool TSyncFullDataPX::needsFullWrite(bool WithFile) const
{
    return FSaveMode.Contains(syncItm_DataChange) || FSaveMode.Contains(syncItm_ItemChange)
        || FSaveMode.Contains(syncItm_MetaChange)
        || (WithFile && FSaveMode.Contains(syncItm_FileChange));
}

} // namespace synchronisation
