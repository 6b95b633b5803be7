/*
 * Copies nodes of Strukture, with their Checklists rows, Values and Images, from a source database
 * to a target, updating rows that share a UniqueID and inserting the rest. For a node new to the
 * target, CopyTree must run before CopyList or CopyFill: the inserted row lies past the snapshot
 * and is found only through TreeDict. Those two set ListID and FillID, which the row, value and
 * picture copiers write into the records. Checklists rows go first, parents before children, since
 * each copied row enters DataDict, from which MapItemID resolves the links of later rows, values
 * and pictures.
 */
#include "checklists/print/CopyWork.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/SampleData.h"
#include "checklists/model/StruktureNode.h"

#include <QSet>

#include <vector>

namespace checklists {

// CopyTree reads these columns by position (0 is ID, 3 Type, 10 ListID, 12 ListGuID, 15 Meta), so
// a new column can only go at the end. The LEFT JOIN keeps nodes that have no parent row.
const QString ArchiveStruktureQuery = QStringLiteral(
    "SELECT a.[ID], a.[ParentID], a.[UniqueID], a.[Type], a.[State], a.[Created], "
    "a.[ChangedItem], a.[ChangedData], a.[ChangedMeta], a.[Text], a.[ListID], a.[ProjID], "
    "a.[ListGuID], a.[Expanded] , b.[UniqueID], a.[Meta] FROM [Strukture] AS a LEFT JOIN "
    "[Strukture] AS b ON a.[ParentID] = b.[ID] ORDER BY a.[Text]");

namespace {

using db::TDatabaseQuery;

// On some platforms int64_t is long, from which a QVariant cannot be built without ambiguity; the
// cast settles the overload.
QVariant int64Value(int64_t value)
{
    return QVariant(qlonglong(value));
}

// Closes a pooled query when it goes out of scope.
struct QueryCloser
{
    // May be null, in which case nothing is closed. Closing in the destructor also covers an
    // exception thrown inside a reading loop.
    TDatabaseQuery *Query;
    ~QueryCloser()
    {
        if (Query)
            Query->Close();
    }
};

// Parameter binding by the column rules.
void bindTime(TDatabaseQuery &q, int index, const TDatabaseQuery &src, int column)
{
    q.SetParamDateTime(index, src.FieldAsDateTime(column, 0), true); // zero to NULL
}
// NULL and 0 both end up as NULL. Used for State, which the queries here read through IFNULL, so
// the two mean the same to them.
void bindIntZeroNull(TDatabaseQuery &q, int index, const TDatabaseQuery &src, int column)
{
    q.SetParamInt32(index, src.FieldAsInt32(column, 0), true);
}
// Stored unchanged: a NULL stays NULL, any number (0 included) is kept.
void bindIntAsIs(TDatabaseQuery &q, int index, const TDatabaseQuery &src, int column)
{
    if (src.FieldIsNull(column))
        q.SetParamNull(index);
    else
        q.SetParamInt32(index, src.FieldAsInt32(column, 0));
}
void bindTextEmptyNull(TDatabaseQuery &q, int index, const TDatabaseQuery &src, int column)
{
    q.SetParamString(index, src.FieldAsString(column, QString()), true);
}
void bindBlobKeepNull(TDatabaseQuery &q, int index, const TDatabaseQuery &src, int column)
{
    if (src.FieldIsNull(column))
        q.SetParamNull(index);
    else
        q.SetParamBlobBytes(index, src.FieldAsBlob(column));
}

// Names count from 1 while the SetParam calls count from 0: a count of 3 gives ":p1, :p2, :p3",
// bound at indexes 0, 1 and 2.
QString placeholders(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << QStringLiteral(":p%1").arg(i);
    return list.join(QStringLiteral(", "));
}

// UniqueID comes after the listed columns, so its index equals columns.size(): with the 12
// TreeColumns it is :p13, bound at index 12.
QString insertText(const char *table, const QStringList &columns)
{
    return QStringLiteral("INSERT INTO [%1] ([%2], [UniqueID]) VALUES (%3)")
        .arg(QLatin1String(table), columns.join(QStringLiteral("], [")),
            placeholders(int(columns.size()) + 1));
}

// Numbers the columns as insertText does and puts the ID where the insert has the UniqueID. The
// same binding code can therefore fill either statement, and only the last parameter differs. An
// update leaves the UniqueID of the row alone.
QString updateText(const char *table, const QStringList &columns)
{
    QStringList sets;
    for (int i = 0; i < columns.size(); ++i)
        sets << QStringLiteral("[%1] = :p%2").arg(columns.at(i)).arg(i + 1);
    return QStringLiteral("UPDATE [%1] SET %2 WHERE [ID] = :p%3")
        .arg(QLatin1String(table), sets.join(QStringLiteral(", ")))
        .arg(columns.size() + 1);
}

// A name's position in these lists is the parameter index used where the row is bound: here ListID
// is 8 and ParentID 11. Moving a name without its binding would write values into the wrong
// columns.
const QStringList TreeColumns
    = { QStringLiteral("Created"), QStringLiteral("ChangedItem"), QStringLiteral("ChangedData"),
          QStringLiteral("ChangedMeta"), QStringLiteral("Type"), QStringLiteral("State"),
          QStringLiteral("Text"), QStringLiteral("Meta"), QStringLiteral("ListID"),
          QStringLiteral("ProjID"), QStringLiteral("ListGuID"), QStringLiteral("ParentID") };
// Nineteen columns, so the key is at index 19. Type is index 4 and Sort index 5, which copyItem
// fills crosswise.
const QStringList ItemColumns = { QStringLiteral("Created"), QStringLiteral("ChangedItem"),
    QStringLiteral("ChangedData"), QStringLiteral("ChangedSort"), QStringLiteral("Type"),
    QStringLiteral("Sort"), QStringLiteral("State"), QStringLiteral("CopyState"),
    QStringLiteral("Bool"), QStringLiteral("Note"), QStringLiteral("Text"), QStringLiteral("Base"),
    QStringLiteral("Meta"), QStringLiteral("HighlightBackColor"), QStringLiteral("ItemID"),
    QStringLiteral("ListID"), QStringLiteral("FillID"), QStringLiteral("LayoutID"),
    QStringLiteral("ParentID") };
const QStringList DataColumns = { QStringLiteral("Type"), QStringLiteral("Sort"),
    QStringLiteral("CopyState"), QStringLiteral("State"), QStringLiteral("Data"),
    QStringLiteral("Meta"), QStringLiteral("ItemID"), QStringLiteral("ListID"),
    QStringLiteral("FillID"), QStringLiteral("ValueID") };
// The five times stand first and in the order of the SELECT in copyImages, which binds them in a
// loop. The key is at index 16.
const QStringList BildColumns = { QStringLiteral("CreatedFile"), QStringLiteral("ChangedFile"),
    QStringLiteral("CreatedData"), QStringLiteral("ChangedData"), QStringLiteral("ChangedSort"),
    QStringLiteral("Sort"), QStringLiteral("CopyState"), QStringLiteral("State"),
    QStringLiteral("Name"), QStringLiteral("Text"), QStringLiteral("File"), QStringLiteral("Icon"),
    QStringLiteral("HighlightBackColor"), QStringLiteral("ListID"), QStringLiteral("FillID"),
    QStringLiteral("ParentID") };

// The source columns of a Checklists row, in the order ItemRow reads them.
const QString ItemSelect = QStringLiteral(
    "SELECT [ID], [UniqueID], [ParentID], [ItemID], [LayoutID], [State], [CopyState], [Created], "
    "[ChangedItem], [ChangedData], [ChangedSort], [Type], [Sort], [Bool], [Note], [Text], "
    "[Base], [Meta], [HighlightBackColor] FROM [Checklists] ");

// Blank text counts as no GUID too, and the zero GUID is recognised with or without braces.
// Callers then give up the link, as such a value identifies no particular row.
bool isNullGuid(const QString &guid)
{
    const QString text = guid.trimmed();
    return text.isEmpty() || text == QLatin1String("00000000-0000-0000-0000-000000000000")
        || text == QLatin1String("{00000000-0000-0000-0000-000000000000}");
}

} // namespace

// One source row of Checklists, read before copying so that a list's rows can be copied
// parents first.
struct TCopyWork::ItemRow
{
    int64_t ID = 0;
    QString UniqueID;
    int64_t ParentID = 0;
    int64_t ItemID = 0;
    int64_t LayoutID = 0;
    // Variants keep NULL apart from 0 between readItems and copyItem; a null variant stands for
    // NULL. The times and texts need no such care, because copyItem binds 0 and empty text as
    // NULL.
    QVariant State, CopyState, Type, Sort, HighlightBackColor;
    platform::rtl::TDateTime Created = 0, ChangedItem = 0, ChangedData = 0, ChangedSort = 0;
    QString Bool, Note, Text, Base, Meta;
};

TCopyWork::TCopyWork(
    db::TDatabaseHandler &TargetDatabase, db::TDatabaseHandler &SourceDatabase, bool IsRestore)
    : FIsRestore(IsRestore)
    , SourceDatabase(SourceDatabase)
    , TargetDatabase(TargetDatabase)
{
    TreeDict = { { 0, 0 }, { -1, -1 } };
    DataDict = { { 0, 0 }, { -1, -1 } };
    TargetTreeIDs = openSnapshot(TargetDatabase, "Strukture", true);
    TargetItemIDs = openSnapshot(TargetDatabase, "Checklists", true);
    TargetDataIDs = openSnapshot(TargetDatabase, "Values", true);
    TargetBildIDs = openSnapshot(TargetDatabase, "Images", true);
    // LastID stays 0 for the source tables: guidOf looks rows up by ID alone and does not use it.
    SourceTreeIDs = openSnapshot(SourceDatabase, "Strukture", false);
    SourceItemIDs = openSnapshot(SourceDatabase, "Checklists", false);
}

TCopyWork::~TCopyWork()
{
    // Slots are filled on first use, so those of a kind of row that was never copied are still
    // null. Each statement has its own try, so that a failure on one does not keep the others from
    // being released and no exception leaves the destructor.
    for (TDatabaseQuery *q : { InsertTree, UpdateTree, InsertItem, UpdateItem, InsertData,
             UpdateData, InsertBild, UpdateBild }) {
        if (!q)
            continue;
        try {
            q->Close();
            q->Unprepare();
        } catch (...) {
            // Releasing a statement of a broken connection: nothing left to do.
        }
    }
}

TCopyWork::Snapshot TCopyWork::openSnapshot(
    db::TDatabaseHandler &Database, const char *Table, bool Target)
{
    Snapshot snapshot;
    snapshot.Database = &Database;
    snapshot.Table = QLatin1String(Table);
    // Row IDs only grow: the rows there now are those up to the highest ID.
    if (Target)
        snapshot.LastID = Database.CalcInt64(
            QStringLiteral("SELECT MAX([ID]) FROM [%1]").arg(snapshot.Table), 0);
    return snapshot;
}

// Queries the target at the moment of the call: a row deleted since the copier was made is not
// found, but one merely marked with State 1 is, and gets reused. Among duplicates the lowest ID
// wins. With LastID 40, a row written as 41 fails the limit and is found only if it is in Noted.
int64_t TCopyWork::findTargetID(const Snapshot &Target, const QString &UniqueID)
{
    if (UniqueID.isEmpty())
        return 0;
    const int64_t found = Target.Database->CalcInt64(
        QStringLiteral("SELECT MIN([ID]) FROM [%1] WHERE [UniqueID] = :p1 AND [ID] <= :p2")
            .arg(Target.Table),
        0, { UniqueID, int64Value(Target.LastID) });
    return found > 0 ? found : Target.Noted.value(UniqueID, 0);
}

QString TCopyWork::guidOf(const Snapshot &Source, int64_t ID)
{
    return Source.Database->CalcString(
        QStringLiteral("SELECT [UniqueID] FROM [%1] WHERE [ID] = :p1").arg(Source.Table),
        { int64Value(ID) });
}

// Goes from source ID to UniqueID to target ID: source row 17 with a UniqueID that target row 5
// also has gives 5, which is remembered in Dict. A miss gives 0 and is not remembered, because the
// row may still be copied later in the run and enter Dict then.
int64_t TCopyWork::mapID(
    int64_t ID, QHash<int64_t, int64_t> &Dict, const Snapshot &Source, const Snapshot &Target)
{
    // Zero and negative IDs are not looked up but pass through, so -1 stays -1 in the target.
    if (ID <= 0)
        return ID;
    const auto found = Dict.constFind(ID);
    if (found != Dict.constEnd())
        return found.value();
    const int64_t result = findTargetID(Target, guidOf(Source, ID));
    if (result > 0) {
        Dict.insert(ID, result);
        return result;
    }
    return 0;
}

int64_t TCopyWork::MapTreeID(int64_t ID, const QString &Fallback)
{
    int64_t result = mapID(ID, TreeDict, SourceTreeIDs, TargetTreeIDs);
    // With a Fallback, an ID of 0 or -1 goes on to the GUID lookup as well. What that lookup finds
    // is not put into TreeDict, so a later call for the same ID without a Fallback can still
    // return 0; CopyFill takes DesListID for that case.
    if (result > 0 || Fallback.isEmpty())
        return result;
    // Reached only on a restore into the database held by ChecklistDatabase; other targets are
    // searched as they stand. It has to come before the lookup below, so that a list written here
    // can be found.
    if (FIsRestore && &TargetDatabase == ChecklistDatabase.get())
        ResetSampleList(Fallback);
    if (isNullGuid(Fallback))
        return 0;
    // The list may have been written in this run (a rebuilt sample list), after the snapshot.
    return TargetDatabase.CalcInt64(
        QStringLiteral("SELECT [ID] FROM [Strukture] WHERE [UniqueID] = :p1"), 0, { Fallback });
}

// On a backup this may write to the target, since an unmapped link inserts a carried row. It
// should be called only for links that are really going to be stored.
int64_t TCopyWork::MapItemID(int64_t ID)
{
    const int64_t result = mapID(ID, DataDict, SourceItemIDs, TargetItemIDs);
    if (result > 0 || ID <= 0)
        return result;
    // A link into rows that are not copied: most often a fill of a sample list, whose rows
    // stay with the sample list that archives never hold. The link is kept by the row's GUID.
    const QString guid = guidOf(SourceItemIDs, ID);
    if (isNullGuid(guid))
        return 0;
    const int64_t linked = FIsRestore ? findLinkedRow(guid) : carryLinkedRow(guid);
    if (linked > 0)
        DataDict.insert(ID, linked);
    return linked;
}

int64_t TCopyWork::findLinkedRow(const QString &UniqueID)
{
    // Every database holds the sample lists, under IDs of its own; a restore may also have
    // rebuilt the list in this run, after the snapshot was read.
    return TargetDatabase.CalcInt64(
        QStringLiteral("SELECT [ID] FROM [Checklists] WHERE [UniqueID] = :p1"), 0, { UniqueID });
}

int64_t TCopyWork::carryLinkedRow(const QString &UniqueID)
{
    // The archive carries the linked row as a deleted row that belongs to no list: no
    // restore copies it, but each restore finds the row with that GUID in its database.
    // Archives written before links were carried simply lack these rows.
    const int64_t id = TargetDatabase.ExecSQL(
        QStringLiteral("INSERT INTO [Checklists] ([UniqueID], [State]) VALUES (:p1, 1)"),
        { UniqueID }, db::erInsertedID);
    // The new ID lies past LastID, so findTargetID would miss the row without this note. If the
    // source row is itself copied later in the run, copyItem finds the carried row here and
    // updates it, where it would otherwise insert a second one with the same GUID.
    TargetItemIDs.Noted.insert(UniqueID, id);
    return id;
}

// Sql matters only on the first call for a Slot; after that the prepared query is returned
// whatever the text, so a slot must keep to one statement. The query is shared by all rows, so
// each use has to bind its parameters anew.
TDatabaseQuery *TCopyWork::statement(TDatabaseQuery *&Slot, const QString &Sql)
{
    if (!Slot)
        Slot = TargetDatabase.Prepare(Sql);
    return Slot;
}

// Runs Update on FoundID, or Insert with the source UniqueID when there is no target row.
// A row that was in the target's snapshot but has since been deleted (values cleared before
// the copy) is inserted, so its data is not lost. The statement's last parameter is the key.
void TCopyWork::executeUpsert(TDatabaseQuery *Insert, TDatabaseQuery *Update, int KeyIndex,
    int64_t FoundID, const QString &UniqueID, bool InsertWhenGone)
{
    // With InsertWhenGone either statement may run, so the caller must have bound the other
    // parameters of both. Without it, only the one that FoundID selects needs them.
    if (FoundID > 0) {
        Update->SetParamInt64(KeyIndex, FoundID);
        Update->Execute();
        if (Update->RowsAffected() > 0 || !InsertWhenGone)
            return;
    }
    Insert->SetParamString(KeyIndex, UniqueID, true);
    Insert->Execute();
}

void TCopyWork::CopyTree(
    TDatabaseQuery &TreeQuery, int64_t ID, int64_t &SrcListID, int64_t &DesListID)
{
    // Starts from the top each time, because the query is ordered by Text and the wanted ID may
    // lie before the current position. The query is left on the row found, from which everything
    // below is read.
    TreeQuery.First();
    while (!TreeQuery.Eof() && TreeQuery.FieldAsInt64(0, 0) != ID)
        TreeQuery.Next();
    if (TreeQuery.Eof())
        throw db::EDatabaseHandlerException(
            QStringLiteral("Strukture row %1 not found in the source.").arg(ID));

    TStruktureType kind;
    TCopyState copyState;
    SplitStruktureType(TreeQuery.FieldAsInt32(3, 0), kind, copyState);
    SrcListID = TreeQuery.FieldAsInt64(10, 0);
    // Only a stkFill node offers its ListGuID as a Fallback; for other kinds an unmapped list
    // gives 0.
    DesListID = MapTreeID(
        SrcListID, kind == stkFill ? TreeQuery.FieldAsString(12, QString()) : QString());

    const QString uniqueID = TreeQuery.FieldAsString(2, QString());
    const int64_t found = findTargetID(TargetTreeIDs, uniqueID);
    // Old content is cleared before the node's rows are copied. Rows the source still has are
    // brought back by the later updates, and those it lacks stay marked as deleted.
    if (found > 0) {
        if (kind == stkList)
            clearList(found);
        else if (kind == stkFill)
            clearFill(found);
    }

    TDatabaseQuery *q = found > 0 ? statement(UpdateTree, updateText("Strukture", TreeColumns))
                                  : statement(InsertTree, insertText("Strukture", TreeColumns));
    bindTime(*q, 0, TreeQuery, 5);
    bindTime(*q, 1, TreeQuery, 6);
    bindTime(*q, 2, TreeQuery, 7);
    bindTime(*q, 3, TreeQuery, 8);
    // The stored Type is written whole, not the kind split off above, so that both parts survive
    // the copy.
    bindIntAsIs(*q, 4, TreeQuery, 3);
    bindIntZeroNull(*q, 5, TreeQuery, 4);
    bindTextEmptyNull(*q, 6, TreeQuery, 9);
    bindTextEmptyNull(*q, 7, TreeQuery, 15);
    q->SetParamInt64(8, DesListID, true);
    q->SetParamInt64(9, MapTreeID(TreeQuery.FieldAsInt64(11, 0)), true);
    bindTextEmptyNull(*q, 10, TreeQuery, 12);
    // Parent nodes must be copied before their children. A parent new to the target is known only
    // through TreeDict, and without that entry the child would be stored with parent 0.
    q->SetParamInt64(11, MapTreeID(TreeQuery.FieldAsInt64(1, 0)));
    if (found > 0) {
        q->SetParamInt64(12, found);
        q->Execute();
        TreeDict.insert(ID, found);
    } else {
        q->SetParamString(12, uniqueID, true);
        q->Execute();
        // Read directly after Execute, before another insert can change it.
        TreeDict.insert(ID, TargetDatabase.LastInsertID());
    }
}

// Deletes only the values of the design itself (FillID 0 or NULL). The Checklists rows are emptied
// and marked but stay in place, so links to their IDs hold and copyItem can find them by UniqueID.
// The CopyState test is the one CopyList reads by, so rows it would not write again are not
// blanked.
void TCopyWork::clearList(int64_t TargetListID)
{
    TargetDatabase.ExecSQL(QStringLiteral("DELETE FROM [Values] WHERE [ListID] = :p1 AND "
                                          "IFNULL([FillID], 0) = 0"),
        { int64Value(TargetListID) });
    TargetDatabase.ExecSQL(
        QStringLiteral("UPDATE [Checklists] SET [State] = 1, [HighlightBackColor] = NULL, [Text] "
                       "= NULL, [Base] = NULL, [Note] = NULL, [Bool] = NULL WHERE [ListID] = :p1 "
                       "AND IFNULL([CopyState], 0) = 0"),
        { int64Value(TargetListID) });
}

// Pictures and rows are emptied and marked, not deleted. copyImages depends on that: it passes
// InsertWhenGone as false, so a picture it has found must still be there to update.
void TCopyWork::clearFill(int64_t TargetFillID)
{
    const QVariantList id { int64Value(TargetFillID) };
    TargetDatabase.ExecSQL(QStringLiteral("DELETE FROM [Values] WHERE [FillID] = :p1"), id);
    TargetDatabase.ExecSQL(
        QStringLiteral("UPDATE [Images] SET [State] = 1, [HighlightBackColor] = NULL, [Name] = "
                       "NULL, [Text] = NULL, [File] = NULL, [Icon] = NULL WHERE [FillID] = :p1"),
        id);
    TargetDatabase.ExecSQL(
        QStringLiteral("UPDATE [Checklists] SET [State] = 1, [HighlightBackColor] = NULL, [Text] "
                       "= NULL, [Base] = NULL, [Note] = NULL, [Bool] = NULL WHERE [FillID] = :p1"),
        id);
}

// Links are mapped while the parameters are bound, so the parent should have been copied already.
// Otherwise a restore would store 0 for a parent new to the target, and a backup would first carry
// it as a deleted row.
void TCopyWork::copyItem(const ItemRow &Row)
{
    const int64_t found = findTargetID(TargetItemIDs, Row.UniqueID);
    TDatabaseQuery *q = found > 0 ? statement(UpdateItem, updateText("Checklists", ItemColumns))
                                  : statement(InsertItem, insertText("Checklists", ItemColumns));
    const auto setTime = [&](int index, platform::rtl::TDateTime value) {
        q->SetParamDateTime(index, value, true);
    };
    const auto setAsIs = [&](int index, const QVariant &value) {
        if (value.isNull())
            q->SetParamNull(index);
        else
            q->SetParamInt32(index, value.toInt());
    };
    setTime(0, Row.Created);
    setTime(1, Row.ChangedItem);
    setTime(2, Row.ChangedData);
    setTime(3, Row.ChangedSort);
    // Type 3 and Sort 7 in the source become Type 7 and Sort 3 in the target; copying back from
    // there gives 3 and 7 again.
    setAsIs(4, Row.Sort); // Type and Sort change places on every copy
    setAsIs(5, Row.Type);
    q->SetParamInt32(6, Row.State.toInt(), true);
    setAsIs(7, Row.CopyState);
    q->SetParamString(8, Row.Bool, true);
    q->SetParamString(9, Row.Note, true);
    q->SetParamString(10, Row.Text, true);
    q->SetParamString(11, Row.Base, true);
    q->SetParamString(12, Row.Meta, true);
    setAsIs(13, Row.HighlightBackColor);
    q->SetParamInt64(14, Row.ItemID > 0 ? MapItemID(Row.ItemID) : Row.ItemID);
    // Both are target IDs already, set by CopyList or CopyFill, and need no mapping.
    q->SetParamInt64(15, ListID);
    q->SetParamInt64(16, FillID);
    q->SetParamInt64(17, MapItemID(Row.LayoutID));
    q->SetParamInt64(18, MapItemID(Row.ParentID));
    if (found > 0) {
        q->SetParamInt64(19, found);
        q->Execute();
        DataDict.insert(Row.ID, found);
    } else {
        q->SetParamString(19, Row.UniqueID, true);
        q->Execute();
        // MapItemID may have inserted a carried row during binding, but that was before Execute,
        // so the last ID is this row's. Children, values and pictures find a newly inserted row
        // through this entry.
        DataDict.insert(Row.ID, TargetDatabase.LastInsertID());
    }
}

namespace {

// Reads everything into memory and closes the query before the caller starts to write. Where
// follows ItemSelect and may include an ORDER BY; the column numbers below are positions in that
// select.
std::vector<TCopyWork::ItemRow> readItems(
    db::TDatabaseHandler &Database, const QString &Where, const QVariantList &Parameters)
{
    std::vector<TCopyWork::ItemRow> rows;
    TDatabaseQuery *q = Database.OpenSQL(ItemSelect + Where, Parameters);
    QueryCloser closer { q };
    const auto variant = [q](int column) {
        return q->FieldIsNull(column) ? QVariant() : QVariant(q->FieldAsInt32(column, 0));
    };
    for (; !q->Eof(); q->Next()) {
        TCopyWork::ItemRow row;
        row.ID = q->FieldAsInt64(0, 0);
        row.UniqueID = q->FieldAsString(1, QString());
        row.ParentID = q->FieldAsInt64(2, 0);
        row.ItemID = q->FieldAsInt64(3, 0);
        row.LayoutID = q->FieldAsInt64(4, 0);
        row.State = variant(5);
        row.CopyState = variant(6);
        row.Created = q->FieldAsDateTime(7, 0);
        row.ChangedItem = q->FieldAsDateTime(8, 0);
        row.ChangedData = q->FieldAsDateTime(9, 0);
        row.ChangedSort = q->FieldAsDateTime(10, 0);
        row.Type = variant(11);
        row.Sort = variant(12);
        row.Bool = q->FieldAsString(13, QString());
        row.Note = q->FieldAsString(14, QString());
        row.Text = q->FieldAsString(15, QString());
        row.Base = q->FieldAsString(16, QString());
        row.Meta = q->FieldAsString(17, QString());
        row.HighlightBackColor = variant(18);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The rows in copying order: those below ParentID 0 in their order, then the children of
// each of them level by level, so a parent is always copied before its children. With
// KeepStrays the rows whose parent is not among them follow, each chain of them from its top
// row down. Lists can nest rows as deep as devices let them, so the walk keeps its own stack.
// Raises when rows form a cycle (a row that is its own ancestor): such a list cannot be
// copied without losing the rows of the cycle.
std::vector<const TCopyWork::ItemRow *> parentsFirst(
    const std::vector<TCopyWork::ItemRow> &rows, bool KeepStrays)
{
    // The maps and the result hold pointers into rows, so the caller must keep rows alive and
    // unchanged while it uses the order.
    QHash<int64_t, QList<const TCopyWork::ItemRow *>> children;
    QHash<int64_t, const TCopyWork::ItemRow *> byID;
    children.reserve(qsizetype(rows.size()));
    byID.reserve(qsizetype(rows.size()));
    for (const auto &row : rows) {
        children[row.ParentID].append(&row);
        byID.insert(row.ID, &row);
    }
    std::vector<const TCopyWork::ItemRow *> ordered;
    ordered.reserve(rows.size());
    QSet<int64_t> placed;
    placed.reserve(qsizetype(rows.size()));

    // One sibling group: its rows are ordered[First, End); Next is the first row whose
    // children are still to be placed.
    struct Group
    {
        size_t Next, End;
    };
    std::vector<Group> stack;
    // Appends the children of Parent as one block and pushes that block as a group. For a row
    // without children the group is empty and is popped on the next turn.
    const auto placeChildren = [&](int64_t Parent) {
        const size_t first = ordered.size();
        const auto level = children.constFind(Parent);
        if (level != children.constEnd()) {
            for (const auto *row : *level) {
                if (!placed.contains(row->ID)) {
                    placed.insert(row->ID);
                    ordered.push_back(row);
                }
            }
        }
        stack.push_back({ first, ordered.size() });
    };
    // Siblings stay together, but the descendants of one come before the children of the next.
    // With rows 1 and 2 below 0, 3 below 2, 4 below 1 and 5 below 4, the order is 1, 2, 4, 5, 3.
    const auto placeBelow = [&](int64_t Parent) {
        placeChildren(Parent);
        while (!stack.empty()) {
            Group &group = stack.back();
            if (group.Next == group.End) {
                stack.pop_back();
                continue;
            }
            // Next is advanced before the call, because the push inside it can move the stack's
            // storage and leave the group reference dangling.
            const int64_t id = ordered[group.Next++]->ID;
            placeChildren(id);
        }
    };

    placeBelow(0);
    // Rows placed so far descend from 0; the rest are strays. They are walked even without
    // KeepStrays, so that a cycle raises in CopyList too and its rows are not just dropped.
    const size_t reached = ordered.size();
    for (const auto &row : rows) {
        if (placed.contains(row.ID))
            continue;
        // Climb to the top of this row's chain of unplaced rows.
        QSet<int64_t> chain;
        // Take row 7 with parent 5, and 5 with a parent 3 that is not among the rows: the climb
        // goes from 7 to 5 and stops there, then 5 is placed and 7 below it. A row that is its own
        // parent is already in the chain and raises at once.
        const TCopyWork::ItemRow *top = &row;
        for (;;) {
            chain.insert(top->ID);
            const TCopyWork::ItemRow *parent = byID.value(top->ParentID, nullptr);
            if (!parent || placed.contains(parent->ID))
                break;
            if (chain.contains(parent->ID))
                throw db::EDatabaseHandlerException(
                    QStringLiteral("Row %1 of the checklist rows is its own ancestor: the "
                                   "rows form a cycle and cannot be copied.")
                        .arg(parent->ID));
            top = parent;
        }
        placed.insert(top->ID);
        ordered.push_back(top);
        placeBelow(top->ID);
    }
    // Cuts off the strays, for instance a live row whose parent was filtered out as deleted.
    if (!KeepStrays)
        ordered.resize(reached);
    return ordered;
}

} // namespace

void TCopyWork::CopyList(int64_t SrcListID)
{
    // copyItem and copyValues take both IDs from the object, so they are set first. FillID must be
    // reset, as an earlier CopyFill may have left its own there.
    ListID = MapTreeID(SrcListID);
    FillID = 0;
    const auto rows = readItems(SourceDatabase,
        QStringLiteral("WHERE [ListID] = :p1 AND IFNULL([State], 0) <> 1 AND IFNULL([CopyState], "
                       "0) = 0 ORDER BY [Sort]"),
        { int64Value(SrcListID) });
    for (const ItemRow *row : parentsFirst(rows, false))
        copyItem(*row);
    // Runs after the rows, so that the ItemID of each value can be resolved from DataDict.
    copyValues(QStringLiteral("WHERE [ListID] = :p1 AND IFNULL([FillID], 0) = 0"),
        { int64Value(SrcListID) });
}

void TCopyWork::CopyFill(int64_t SrcFillID, int64_t SrcListID, int64_t DesListID)
{
    ListID = MapTreeID(SrcListID);
    FillID = MapTreeID(SrcFillID);
    // The design of a fill may have no mapping by ID. DesListID, which CopyTree can find through
    // the design's GUID, then takes its place.
    if (ListID <= 0)
        ListID = DesListID;
    // Parents before children here too: a row moved below a later category would otherwise
    // lose its parent in the copy.
    const auto rows = readItems(SourceDatabase,
        QStringLiteral("WHERE [ListID] = :p1 AND [FillID] = :p2 AND IFNULL([State], 0) <> 1"),
        { int64Value(SrcListID), int64Value(SrcFillID) });
    // Strays are kept here, because a fill's row may hang below a row that was not read; MapItemID
    // then resolves that parent by its GUID.
    for (const ItemRow *row : parentsFirst(rows, true))
        copyItem(*row);
    copyValues(QStringLiteral("WHERE [ListID] = :p1 AND [FillID] = :p2"),
        { int64Value(SrcListID), int64Value(SrcFillID) });
    copyImages(SrcFillID);
}

void TCopyWork::copyValues(const QString &Where, const QVariantList &Parameters)
{
    // Values are read whatever their State, unlike rows and pictures, and the State is copied with
    // them.
    TDatabaseQuery *src = SourceDatabase.OpenSQL(
        QStringLiteral("SELECT [UniqueID], [Type], [Sort], [CopyState], [State], [Data], [Meta], "
                       "[ItemID], [ValueID] FROM [Values] ")
            + Where,
        Parameters);
    QueryCloser closer { src };
    TDatabaseQuery *insert = statement(InsertData, insertText("Values", DataColumns));
    TDatabaseQuery *update = statement(UpdateData, updateText("Values", DataColumns));
    for (; !src->Eof(); src->Next()) {
        const QString uniqueID = src->FieldAsString(0, QString());
        const int64_t itemID = src->FieldAsInt64(7, 0);
        // Both statements are bound because executeUpsert may turn to the insert when the update
        // touches no row. The second pass maps the same itemID again, which DataDict answers if
        // the first pass found a target.
        for (TDatabaseQuery *q : { insert, update }) {
            bindIntAsIs(*q, 0, *src, 1);
            bindIntAsIs(*q, 1, *src, 2);
            bindIntAsIs(*q, 2, *src, 3);
            bindIntZeroNull(*q, 3, *src, 4);
            bindTextEmptyNull(*q, 4, *src, 5);
            bindTextEmptyNull(*q, 5, *src, 6);
            q->SetParamInt64(6, itemID > 0 ? MapItemID(itemID) : itemID);
            q->SetParamInt64(7, ListID);
            q->SetParamInt64(8, FillID);
            // ValueID is copied as text and goes through no ID mapping.
            q->SetParamString(9, src->FieldAsString(8, QString()));
        }
        executeUpsert(insert, update, 10, findTargetID(TargetDataIDs, uniqueID), uniqueID, true);
    }
}

void TCopyWork::copyImages(int64_t SrcFillID)
{
    TDatabaseQuery *src = SourceDatabase.OpenSQL(
        QStringLiteral("SELECT [UniqueID], [CreatedFile], [ChangedFile], [CreatedData], "
                       "[ChangedData], [ChangedSort], [Sort], [CopyState], [State], [Name], "
                       "[Text], [File], [Icon], [HighlightBackColor], [ParentID] FROM [Images] "
                       "WHERE [FillID] = :p1 AND IFNULL([State], 0) <> 1 ORDER BY [Sort]"),
        { int64Value(SrcFillID) });
    QueryCloser closer { src };
    TDatabaseQuery *insert = statement(InsertBild, insertText("Images", BildColumns));
    TDatabaseQuery *update = statement(UpdateBild, updateText("Images", BildColumns));
    for (; !src->Eof(); src->Next()) {
        const QString uniqueID = src->FieldAsString(0, QString());
        const int64_t found = findTargetID(TargetBildIDs, uniqueID);
        TDatabaseQuery *q = found > 0 ? update : insert;
        // Source columns 1 to 5 go to parameters 0 to 4, from CreatedFile to ChangedSort.
        for (int i = 0; i < 5; ++i)
            bindTime(*q, i, *src, 1 + i);
        bindIntAsIs(*q, 5, *src, 6);
        bindIntAsIs(*q, 6, *src, 7);
        bindIntZeroNull(*q, 7, *src, 8);
        bindTextEmptyNull(*q, 8, *src, 9);
        bindTextEmptyNull(*q, 9, *src, 10);
        bindBlobKeepNull(*q, 10, *src, 11);
        bindBlobKeepNull(*q, 11, *src, 12);
        bindIntAsIs(*q, 12, *src, 13);
        q->SetParamInt64(13, ListID);
        q->SetParamInt64(14, FillID);
        // ParentID of a picture refers to a Checklists row, not to another picture, so the rows
        // have to be copied before.
        q->SetParamInt64(15, MapItemID(src->FieldAsInt64(14, 0)));
        // Only the statement chosen above has its parameters bound, so falling back to the insert
        // must stay off.
        executeUpsert(insert, update, 16, found, uniqueID, false);
    }
}

} // namespace checklists
