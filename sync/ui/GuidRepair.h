#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// The repair of duplicate GUIDs: every row but one of each group of rows that share a GUID
// gets a new random GUID; no row is deleted. Names go into the statements only after they
// were found in the database's schema, quoted by the engine's rules; IDs are bound as 64-bit
// values. New GUIDs take the text form of the column's existing values (lower case without
// braces when there is nothing to go by). Rows without a GUID are left alone.
namespace db {
class TDatabaseHandler;
}

namespace synchronisation {

// The GUID column of the first registered data type (dummies left out) whose host table, or
// app table when AppTable, is Table; names compare without case and without the brackets that
// quote them, and the column comes without them. False when there is none.
bool FindTableDataInfo(const QString &Table, bool AppTable, QString &GuIDColumn);

// Gives the newest row of one duplicate group a new GUID per pass until no group is left;
// n - 1 passes for a group of n rows. Returns the number of rows changed. Raises the
// database layer's errors (rows changed before keep their new GUIDs), and ESyncException
// when a table or column is not in the schema or a pass changes no row.
std::int64_t FixDuplicatesInDatabase(
    db::TDatabaseHandler &Database, const QString &Table, const QString &GuIDColumn);
// Gives each row of Database whose GUID is also in the same table of one of Others a new
// GUID; Others are only read. Returns the number of rows changed.
std::int64_t FixDuplicatesAcrossDatabases(db::TDatabaseHandler &Database, const QString &Table,
    const QString &GuIDColumn, const QList<db::TDatabaseHandler *> &Others);
// "Es wurden <n> doppelte GUID bearbeitet." or "Es wurden keine doppelten GUID gefunden."
QString GuIDFixResultText(std::int64_t Count);

// The repair of every table with a "guID" column of an app-database file, on a connection of
// its own; the report text as it is shown.
QString FixGuIDFile(const QString &FilePath);

// The text form of a new GUID that matches Sample ("{...}" and upper case as Sample has them).
QString NewGuIDLike(const QString &Sample);

} // namespace synchronisation
