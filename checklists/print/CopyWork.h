#pragma once

#include <QHash>
#include <QString>

#include <cstdint>

namespace db {
class TDatabaseHandler;
class TDatabaseQuery;
} // namespace db

namespace checklists {

// The structure query that the callers of TCopyWork::CopyTree open on the source: every row
// of Strukture, tombstones included, with the parent's UniqueID as 15th column.
extern const QString ArchiveStruktureQuery;

// Copies structure nodes with the rows, values and pictures of their lists from one checklist
// database to another, matching the rows of both sides by UniqueID. One copier serves one
// backup or restore run on one thread; both handlers stay the caller's. Checklists Type and
// Sort are exchanged on every copy, so a backup stores them exchanged and a restore puts them
// back. Database errors go to the caller unchanged.
class TCopyWork
{
public:
    // Notes where the target's rows end now: rows written later are not found by UniqueID.
    TCopyWork(
        db::TDatabaseHandler &TargetDatabase, db::TDatabaseHandler &SourceDatabase, bool IsRestore);
    ~TCopyWork();
    TCopyWork(const TCopyWork &) = delete;
    TCopyWork &operator=(const TCopyWork &) = delete;

    // Copies the Strukture row ID of TreeQuery (the open ArchiveStruktureQuery on the source).
    // SrcListID is the row's ListID, DesListID its target list (0 when it cannot be mapped).
    void CopyTree(
        db::TDatabaseQuery &TreeQuery, int64_t ID, int64_t &SrcListID, int64_t &DesListID);
    // The live rows and design values of one list design.
    void CopyList(int64_t SrcListID);
    // The live rows, values and pictures of one filled-in list.
    void CopyFill(int64_t SrcFillID, int64_t SrcListID, int64_t DesListID);

    // Target ID of a source Strukture / Checklists ID (0 when there is none). Fallback is the
    // GUID of a filled-in list's design, used when the ID itself cannot be mapped. A
    // Checklists row that is not copied (a sample list's row that a fill links to) is carried
    // into an archive by its GUID and found by that GUID on restore.
    int64_t MapTreeID(int64_t ID, const QString &Fallback = QString());
    int64_t MapItemID(int64_t ID);

    struct ItemRow;

private:
    // The ID/UniqueID pairs of one table on one side, looked up row by row through the
    // table's indexes when needed: an archive restored into a large database reads only
    // the rows it names. On the target only the rows that were there when the copier was made
    // count (IDs up to LastID), and the rows the copier noted itself.
    struct Snapshot
    {
        db::TDatabaseHandler *Database = nullptr;
        QString Table;
        int64_t LastID = 0;
        QHash<QString, int64_t> Noted; // UniqueID -> ID of rows the copier wrote and noted
    };
    static Snapshot openSnapshot(db::TDatabaseHandler &Database, const char *Table, bool Target);
    // The ID of the first row with that UniqueID; 0 for none or an empty UniqueID.
    static int64_t findTargetID(const Snapshot &Target, const QString &UniqueID);
    // The UniqueID of the row with that ID; empty for none.
    static QString guidOf(const Snapshot &Source, int64_t ID);
    int64_t mapID(
        int64_t ID, QHash<int64_t, int64_t> &Dict, const Snapshot &Source, const Snapshot &Target);
    int64_t findLinkedRow(const QString &UniqueID);
    int64_t carryLinkedRow(const QString &UniqueID);
    db::TDatabaseQuery *statement(db::TDatabaseQuery *&Slot, const QString &Sql);
    void clearList(int64_t TargetListID);
    void clearFill(int64_t TargetFillID);
    void copyItem(const ItemRow &Row);
    void copyValues(const QString &Where, const QVariantList &Parameters);
    void copyImages(int64_t SrcFillID);
    void executeUpsert(db::TDatabaseQuery *Insert, db::TDatabaseQuery *Update, int KeyIndex,
        int64_t FoundID, const QString &UniqueID, bool InsertWhenGone);

    bool FIsRestore;
    QHash<int64_t, int64_t> TreeDict;
    QHash<int64_t, int64_t> DataDict;
    db::TDatabaseHandler &SourceDatabase;
    db::TDatabaseHandler &TargetDatabase;
    db::TDatabaseQuery *InsertTree = nullptr;
    db::TDatabaseQuery *UpdateTree = nullptr;
    db::TDatabaseQuery *InsertItem = nullptr;
    db::TDatabaseQuery *UpdateItem = nullptr;
    db::TDatabaseQuery *InsertData = nullptr;
    db::TDatabaseQuery *UpdateData = nullptr;
    db::TDatabaseQuery *InsertBild = nullptr;
    db::TDatabaseQuery *UpdateBild = nullptr;
    Snapshot TargetTreeIDs, TargetItemIDs, TargetDataIDs, TargetBildIDs;
    // Values and pictures are never mapped by source ID: only these two source tables are
    // looked up.
    Snapshot SourceTreeIDs, SourceItemIDs;
    int64_t ListID = 0;
    int64_t FillID = 0;
};

} // namespace checklists
