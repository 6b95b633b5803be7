#pragma once

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/core/SyncTypes.h"

#include <QString>

#include <cstdint>
#include <memory>

// The one-row reads the defect tracking and the form reports share.
namespace synchronisation::varnok {

// Opens the host query of one row by its ID, runs Read on it and closes it on every path;
// no row raises ELoadException with the statement.
template <class Read>
void ReadHostRow(db::TDatabaseHandler &Database, const QString &Sql, std::int64_t ID, Read read)
{
    db::TDatabaseQuery *query = Database.OpenSQL(Sql, { qint64(ID) });
    try {
        if (query->Eof())
            throw ELoadException(QStringLiteral("No result on: ") + Sql);
        read(*query);
        query->Close();
    } catch (...) {
        query->Close();
        throw;
    }
}

// Prepares the device statement of one row (its rowid as ?1) and steps it once; no row
// raises ELoadException with the statement.
inline std::unique_ptr<TSQLite3Statement> StepDeviceRow(
    TSyncOtherContext &Context, const QString &Sql, std::int64_t RowID)
{
    auto statement = Context.Prepare(Sql);
    statement->BindInt64(1, RowID);
    if (statement->Step() != 100)
        throw ELoadException(QStringLiteral("No result on: ") + Sql);
    return statement;
}

} // namespace synchronisation::varnok
