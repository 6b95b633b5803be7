/*
 * Creates new items in table Strukture and, where asked, copies the rows of a list design for
 * them. CreateItem checks the request, inserts the item's row and lets copyListRows do the copying
 * in the same transaction; the tree node is added after the commit. The copy goes through the
 * temporary table COPY_Mapping, which pairs each source row's ID with the GUID of its copy, since
 * the new IDs are not known before the insert. Rows are copied with their old references first and
 * re-pointed to the copies afterwards, and the values follow last because they need the copied
 * rows' IDs.
 */
#include "checklists/model/StruktureNode.h"
#include "checklists/model/StruktureSupport.h"

#include "db/DatabaseExceptions.h"
#include "db/DatabaseHandler.h"

#include "sync/utils/SyncUtiles.h"

#include <vector>

namespace checklists {

using platform::rtl::TDateTime;

namespace {

// The copy of a list's rows: the column list and the select up to the source's ParentID, and
// the columns after LayoutID up to the copy state.
const QString CopyInsertHead = QStringLiteral(
    "INSERT INTO [Checklists] ( [UniqueID], [ParentID], [ListID], [FillID], [ItemID], "
    "[LayoutID], [Type], [Sort], [Text], [Base], [Note], [Bool], [Meta], [HighlightBackColor], "
    "[State], [Created], [ChangedItem], [ChangedData], [ChangedSort], [CopyState]) SELECT "
    "m.[CopyUniqueID], ");
// Head and tail leave a gap for ParentID, ListID, FillID and ItemID, and the caller appends the
// copy state and the FROM part. Parameters are bound in the order new ID, Created, ChangedData,
// source list, for :p1 to :p4.
const QString CopyInsertTail = QStringLiteral(
    "s.[LayoutID], s.[Type], s.[Sort], s.[Text], s.[Base], s.[Note], s.[Bool], s.[Meta], "
    "s.[HighlightBackColor], s.[State], :p2, s.[ChangedItem], :p3, s.[ChangedSort], ");

// CreateItem treats this text like an empty list GUID and leaves the column out.
const QString EmptyGuidText = QStringLiteral("00000000-0000-0000-0000-000000000000");

QVariant int64Value(int64_t value)
{
    return QVariant::fromValue<qlonglong>(value);
}

// The Meta object a new filled-in list starts with.
QString newFillMeta(TDateTime localNow)
{
    // Takes the local time, because ToUtcTimeText does the conversion to UTC.
    return QStringLiteral("{\"Autor\":\"\",\"Area\":\"\",\"Date\":\"%1\"}")
        .arg(db::ToUtcTimeText(localNow));
}

// One row of the temporary table per row of the design: its ID and the GUID its copy gets.
void fillCopyMapping(db::TDatabaseHandler &database, int64_t listId)
{
    // The IDs are collected and the query is closed before the first insert, so no read is open
    // while the mapping is written. Rows with State 1 get a mapping too; the copying statements
    // leave them out later.
    std::vector<int64_t> sourceIds;
    db::TDatabaseQuery *rows = database.OpenSQL(
        QStringLiteral("SELECT [ID] FROM [Checklists]  WHERE [ListID]=:p1 AND IFNULL([FillID], "
                       "0)=:p2"),
        { int64Value(listId), 0 });
    try {
        for (; !rows->Eof(); rows->Next())
            sourceIds.push_back(rows->FieldAsInt64(0, 0));
        rows->Close();
    } catch (...) {
        rows->Close();
        throw;
    }

    db::TDatabaseQuery *insert = database.Prepare(
        QStringLiteral("INSERT INTO [COPY_Mapping] ([SourceID], [CopyUniqueID]) VALUES(:p1, :p2)"));
    try {
        for (int64_t id : sourceIds) {
            insert->SetParamInt64(0, id);
            // The copy's GUID is fixed here, before the copy exists, so that the copy can be found
            // by its UniqueID afterwards.
            insert->SetParamString(1, synchronisation::GuIDToText(synchronisation::NewGuID()));
            insert->Execute();
        }
        insert->Close();
        insert->Unprepare();
    } catch (...) {
        insert->Close();
        insert->Unprepare();
        throw;
    }
}

// Copies the design's values, those with FillID 0 or NULL, to the list and fill given. It must run
// after the rows were copied, because each value is attached to the copied row's ID.
void copyValues(db::TDatabaseHandler &database, int64_t listId, int64_t fillId,
    TCopyState copyState, int64_t sourceListId)
{
    // Example: source row 12 is mapped to GUID G and its copy got ID 90 with UniqueID G, so a
    // value with ItemID 12 is written with ItemID 90. Values of rows with State 1 are shut out by
    // the NOT EXISTS part, since those rows have no copy and the outer joins would yield a NULL
    // ItemID.
    database.ExecSQL(
        QStringLiteral(
            "INSERT INTO [Values] ( [ItemID], [ListID], [FillID], [ValueID], [Type], [Sort], "
            "[Data], [Meta], [State], [CopyState]) SELECT n.[ID], :p1, :p2, s.[ValueID], "
            "s.[Type], s.[Sort], s.[Data], s.[Meta], s.[State], :p3 FROM [Values] AS s LEFT "
            "OUTER JOIN [COPY_Mapping] AS m ON m.[SourceID] = s.[ItemID] LEFT OUTER JOIN "
            "[Checklists] AS n ON n.[UniqueID] = m.[CopyUniqueID] WHERE s.[ListID] = :p4  AND "
            "IFNULL(s.[FillID], 0) = :p5 AND IFNULL(s.[State], 0) <> 1 AND NOT EXISTS (SELECT 1 "
            "FROM [Checklists] AS r WHERE r.[ID] = s.[ItemID] AND r.[State] = 1)"),
        { int64Value(listId), int64Value(fillId), int(copyState), int64Value(sourceListId), 0 });
}

// Copies a design into another design. ItemID carries the source ID for a while: if row 10 is the
// parent of row 11 and their copies are 50 and 51, copy 51 starts with ParentID 10, finds copy 50
// by its ItemID 10 and gets ParentID 50. That step also clears ItemID on the rows it re-points, so
// the layouts must be resolved through COPY_Mapping instead.
void copyIntoListDesign(db::TDatabaseHandler &database, int64_t newId, int64_t listId,
    TCopyState copyState, TDateTime nowUtc)
{
    const QVariant now = db::VarFromDateTime(nowUtc);
    database.ExecSQL(CopyInsertHead + QStringLiteral("s.[ParentID], :p1, 0, s.[ID], ")
            + CopyInsertTail
            + QStringLiteral("0 FROM [Checklists] AS s LEFT OUTER JOIN [COPY_Mapping] AS m ON "
                             "m.[SourceID] = s.[ID]WHERE s.[ListID] = :p4 AND IFNULL(s.[FillID], "
                             "0) = 0 AND IFNULL(s.[State], 0) <> 1"),
        { int64Value(newId), now, now, int64Value(listId) });
    // Nested rows point to their copied parent ...
    database.ExecSQL(
        QStringLiteral(
            "UPDATE [Checklists] SET [ParentID] = source.[ID], [ItemID] = 0 FROM (SELECT [ID], "
            "[ListID], [ItemID]  FROM [Checklists] WHERE [ListID] = :p1) AS source WHERE "
            "source.[ListID] = [Checklists].[ListID] AND source.[ItemID] = "
            "[Checklists].[ParentID] "),
        { int64Value(newId) });
    // ... and every row to its copied layout row.
    database.ExecSQL(
        QStringLiteral(
            "UPDATE [Checklists] SET [LayoutID] = source.NewID, [ItemID] = 0 FROM (SELECT "
            "m.[SourceID] AS OldID, n.[ID] AS NewID       FROM [COPY_Mapping] AS m       LEFT "
            "OUTER JOIN [Checklists] AS n       ON n.[UniqueID] = m.[CopyUniqueID]) AS source "
            "WHERE ([Checklists].[ListID] = :p1) AND ([Checklists].[LayoutID] = source.OldID)"),
        { int64Value(newId) });
    // The source IDs in ItemID were only needed for the re-pointing; rows of a list design
    // refer to no design row.
    database.ExecSQL(QStringLiteral("UPDATE [Checklists] SET [ItemID] = 0 WHERE [ListID] = :p1 "
                                    "AND [ItemID] <> 0"),
        { int64Value(newId) });
    // The new list takes the place of the source as ListID, and fill 0 marks the values as
    // belonging to the design.
    copyValues(database, newId, 0, copyState, listId);
}

// Copies a design into a filled-in list. ListID stays that of the design, and the new item's ID
// goes into FillID. Unlike in a copied design, ItemID is kept, so each copied row still names the
// design row it came from.
void copyIntoFill(db::TDatabaseHandler &database, int64_t newId, int64_t listId,
    TCopyState copyState, TDateTime nowUtc)
{
    const QVariant now = db::VarFromDateTime(nowUtc);
    // Only design rows, with CopyState 0, are read. The copies get 2, so a later copy of the same
    // design does not pick them up although they share its ListID.
    database.ExecSQL(CopyInsertHead + QStringLiteral("s.[ParentID], s.[ListID], :p1, s.[ID], ")
            + CopyInsertTail
            + QStringLiteral("2 FROM [Checklists] AS s LEFT OUTER JOIN [COPY_Mapping] AS m ON "
                             "m.[SourceID] = s.[ID]WHERE s.[ListID] = :p4 AND [CopyState] = 0 "
                             "AND IFNULL(s.[State], 0) <> 1"),
        { int64Value(newId), now, now, int64Value(listId) });
    database.ExecSQL(
        QStringLiteral(
            "UPDATE [Checklists] SET [ParentID] = source.[ID] FROM (SELECT [ID], [FillID], "
            "[ItemID]  FROM [Checklists] WHERE [FillID] = :p1) AS source WHERE source.[FillID] "
            "= [Checklists].[FillID] AND source.[ItemID] = [Checklists].[ParentID] "),
        { int64Value(newId) });
    // Works through ItemID like the parent step above, which is possible because nothing has
    // cleared that column here.
    database.ExecSQL(
        QStringLiteral(
            "UPDATE [Checklists] SET [LayoutID] = source.[ID] FROM (SELECT [ID], [FillID], "
            "[ItemID]  FROM [Checklists] WHERE [FillID] = :p1) AS source WHERE source.[FillID] "
            "= [Checklists].[FillID] AND source.[ItemID] = [Checklists].[LayoutID] "),
        { int64Value(newId) });
    copyValues(database, listId, newId, copyState, listId);
}

} // namespace

// Adds an item of the given kind below this node and gives its tree node. ListID is the design a
// fill belongs to; for a list, a value above 0 names the design to copy. Checks raise before
// anything is written.
TStruktureItemNode *TStruktureItemNode::CreateItem(TStruktureType Kind, TCopyState CopyState,
    const QString &Text, const QString &ListGuID, int64_t ListID)
{
    if (!Supports(Kind))
        throw db::EInvalidOperation(QStringLiteral("This node doesn't support this item-type!"));
    // Copied fills take over the design's rows. Other fills are stored with just their ListID and
    // copy nothing.
    const bool copyFill = Kind == stkFill && CopyState == csCopy;
    if (copyFill && ListID <= 0)
        throw db::EInvalidOperation(QStringLiteral("ListID must be applyed!"));
    const bool copying = copyFill || (Kind == stkList && ListID > 0);

    // ID 0 stands for an item not stored yet, so the check leaves no existing row out.
    CheckStruktureNameUnique(Kind, Text, FID, 0);

    const QString guid = synchronisation::GuIDToText(synchronisation::NewGuID());
    TDateTime now = 0;
    const TDateTime nowUtc = struktureNowUtc(&now);
    const bool folder = Kind == stkFolder;

    db::TDatabaseValues values;
    values.AddDateTime(QStringLiteral("Created"), nowUtc);
    values.AddDateTime(QStringLiteral("ChangedItem"), nowUtc);
    // Folders have no data or meta times; their node gets 0 for both below.
    if (!folder) {
        values.AddDateTime(QStringLiteral("ChangedData"), nowUtc);
        values.AddDateTime(QStringLiteral("ChangedMeta"), nowUtc);
    }
    values.Add(QStringLiteral("ParentID"), static_cast<long long>(FID));
    values.Add(QStringLiteral("UniqueID"), guid);
    if (!ListGuID.isEmpty() && ListGuID != EmptyGuidText)
        values.Add(QStringLiteral("ListGuID"), ListGuID);
    int64_t projId = 0;
    // A list's row gets neither ProjID nor ListID. For other kinds the project is searched from
    // this node upwards, this node included.
    if (Kind != stkList) {
        if (const int64_t id = GetParentID(stkProject, true); id > 0) {
            projId = id;
            values.Add(QStringLiteral("ProjID"), static_cast<long long>(id));
        }
        if (ListID > 0)
            values.Add(QStringLiteral("ListID"), static_cast<long long>(ListID));
    }
    values.Add(QStringLiteral("Type"), struktureTypeValue(Kind, CopyState));
    if (Kind == stkFill)
        values.Add(QStringLiteral("Meta"), newFillMeta(now));
    values.Add(QStringLiteral("Text"), Text);

    db::TDatabaseHandler &database = struktureDatabase();
    int64_t newId = 0;
    database.BeginTransaction();
    try {
        // The item's row comes first, because its ID is needed as the ListID or FillID of the
        // copied rows.
        newId = database.Insert(QStringLiteral("Strukture"), values, true);
        if (copying)
            copyListRows(database, Kind, newId, ListID, CopyState, nowUtc);
        database.CommitTransaction();
    } catch (...) {
        rollbackQuietly(database);
        throw;
    }

    // Reached only after the commit, so a failed creation leaves no node in the tree.
    TStruktureItemNode *node = AddStruktureChild(this, false);
    node->Load(FTree, Kind, CopyState, nowUtc, folder ? 0 : nowUtc, folder ? 0 : nowUtc, Text, guid,
        ListGuID, newId, FID, folder ? 0 : ListID, projId);
    return node;
}

// Needs the caller's transaction, which undoes a half-finished copy. COPY_Mapping exists only
// during this call.
void TStruktureItemNode::copyListRows(db::TDatabaseHandler &Database, TStruktureType Kind,
    int64_t NewID, int64_t ListID, TCopyState CopyState, TDateTime NowUTC)
{
    Database.ExecSQL(QStringLiteral(
        "CREATE TEMPORARY TABLE [COPY_Mapping] ([SourceID] INTEGER, [CopyUniqueID] TEXT)"));
    try {
        fillCopyMapping(Database, ListID);
        if (Kind == stkList)
            copyIntoListDesign(Database, NewID, ListID, CopyState, NowUTC);
        else
            copyIntoFill(Database, NewID, ListID, CopyState, NowUTC);
    } catch (...) {
        try {
            Database.ExecSQL(QStringLiteral("DROP TABLE [COPY_Mapping]"));
        } catch (...) {
            // The copy's own error is the one to report.
        }
        throw;
    }
    // Dropped on success as well as on failure, because a temporary table outlives the transaction
    // and would block the next CREATE on this connection.
    Database.ExecSQL(QStringLiteral("DROP TABLE [COPY_Mapping]"));
}

} // namespace checklists
