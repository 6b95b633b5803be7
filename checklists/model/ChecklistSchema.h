#pragma once

#include <QString>

#include <cstdint>

namespace db {
class TDatabaseHandler;
}

// The tables of the checklist database ("Data.db3") and of the archive files, the triggers
// that give new rows their GUID, and the key/value table DatabaseMeta.
namespace checklists {

// The State column of every content table. NULL reads as Normal; Deleted rows stay as
// tombstones so that the synchronisation learns of the deletion.
enum TDataState : uint8_t { Normal = 0, Deleted = 1, Hidden = 2 };

// How a filled-in list relates to its list design (the CopyState column; also the Type of a
// filled-in list's Strukture row). Rows of list designs, folders and projects are csItem.
enum TCopyState : uint8_t { csItem = 0, csLink = 1, csCopy = 2, csLock = 3 };

// Whether a filled-in list shows its design's rows with its own answers joined to them: a
// linked list, and a locked one, which is a linked list that cannot be changed.
inline bool ShowsDesignRows(TCopyState CopyState)
{
    return CopyState == csLink || CopyState == csLock;
}

// Creates every missing table of the checklist database: DatabaseMeta, Strukture, Checklists,
// Values, Images; on SQLite the four GUID triggers; Headers and Tables unless
// WithoutTemplates is set (archive files leave them out). Each statement runs by itself
// outside a transaction, so a failure leaves the tables made before it and a later call
// makes the rest; existing tables are never changed. Raises the database layer's error.
void CreateChecklistTables(db::TDatabaseHandler &Database, bool WithoutTemplates);

// Creates the indexes on [ItemID] of Checklists and Values that are missing; missing tables
// are skipped, and an index that cannot be made is left out with a log line. Opening the
// program's database calls it, so databases made before the indexes get them too.
void CreateChecklistIndexes(db::TDatabaseHandler &Database);

// The statement that creates the table DatabaseMeta when it is missing.
QString DatabaseMetaTableStatement();

// The value of the first DatabaseMeta row with that name; empty when there is none or its
// value is NULL. A missing table raises the database layer's error.
QString GetDatabaseMeta(db::TDatabaseHandler &Database, const QString &Name);
// Updates the first row with that name, or inserts one.
void SetDatabaseMeta(db::TDatabaseHandler &Database, const QString &Name, const QString &Value);

} // namespace checklists
