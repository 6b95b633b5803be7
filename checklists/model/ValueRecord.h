#pragma once

#include <QString>
#include <QUuid>

#include <cstdint>

namespace db {
class TDatabaseQuery;
}

namespace checklists {

// One record of table Values as the list page's value query gives it (columns ID, UniqueID,
// ValueID, ItemID, ListID, FillID, State, CopyState, Type, Data, Sort, Meta, sort key). The
// option, value and check-state loaders read it; a list loader may read the query once into
// these records instead of filtering the query for every row.
struct TValueRecord
{
    int64_t ID = 0;
    QUuid UniqueID;
    QString ValueIDText; // the column GUID as stored
    int64_t ItemID = 0;
    int64_t ListID = 0;
    int64_t FillID = 0; // 0 for a value of the list design
    int32_t Type = 0; // stored column type, 1..10
    QString Data;
    int32_t Sort = 0;

    // The current record of a value query; NULL columns read as 0, empty text or the empty
    // GUID. A UniqueID that is no GUID text reads as the empty GUID (logged).
    static TValueRecord FromQuery(const db::TDatabaseQuery &Query);
};

// Column positions of the value query.
namespace valuecol {
inline constexpr int ID = 0;
inline constexpr int UniqueID = 1;
inline constexpr int ValueID = 2;
inline constexpr int ItemID = 3;
inline constexpr int ListID = 4;
inline constexpr int FillID = 5;
inline constexpr int State = 6;
inline constexpr int CopyState = 7;
inline constexpr int Type = 8;
inline constexpr int Data = 9;
inline constexpr int Sort = 10;
inline constexpr int Meta = 11;
} // namespace valuecol

// Writes a line about content that was skipped or read as empty (it may come from a device)
// to the program's log.
void logContentProblem(const QString &Text);
// Reads an integer column that devices also write: NULL, a text that is no number or a
// number outside 32 bits gives Default, the last two with a log line naming the table and ID.
int32_t readContentInt32(
    const db::TDatabaseQuery &Query, int Position, int32_t Default, const char *Table, int64_t ID);

} // namespace checklists
