#pragma once

#include <QString>

namespace db {
class TDatabaseHandler;
}

namespace synchronisation {

// The server usage the legend shows for a client/server host: the database's size, " / " and
// its size limit when it has one, then the server label in brackets, noting a SQL Server
// whose picture table keeps its pictures as file streams.
QString SyncServerUsageText(db::TDatabaseHandler &Database);

} // namespace synchronisation
