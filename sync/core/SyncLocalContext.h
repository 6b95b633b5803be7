#pragma once

#include "sync/core/SyncDataContext.h"

namespace db {
class TDatabaseHandler;
}

namespace synchronisation {

// Base of the host product contexts: statements on the host program's database. The product
// context sets the fields in its constructor; the main database is freed with the context
// only when FOwnsMainDatabase is set.
class TSyncLocalContext : public TSyncDataContextT<db::TDatabaseQuery>
{
public:
    TSyncLocalContext() = default;
    // Frees the cached queries before the database they run on.
    ~TSyncLocalContext() override;

    // Bracketed column that holds a row's server-side edit stamp in the host tables.
    QString FServerEditFieldName;
    bool FClientMode = false;
    bool FOwnsMainDatabase = false;
    db::TDatabaseHandler *FMain = nullptr;
};

} // namespace synchronisation
