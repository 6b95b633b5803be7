#pragma once

#include "sync/core/SyncDataContext.h"

#include <chrono>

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

    // A run writes its records into one transaction on the host database that it commits
    // every few hundred records or a quarter second, and at its end: one record's rollback
    // takes back that record alone (a savepoint each). Without a run batch (and on a
    // database server, only SQLite files batch) each record is a transaction of its own. A failing
    // commit of the batch, or a record's rollback that finds the batch gone, raises
    // EFatalException: the records before it are then not on the host, and the run must not go on
    // as if they were.
    void BeginRunBatch();
    void EndRunBatch();
    bool InRunBatch() const { return FBatchOpen; }
    // True when the engine ended an open batch on its own, on the main database or on the
    // second one.
    bool RunBatchLost() const;
    // True when Database is the second file of an open batch (see SetBatchSecond).
    bool BatchHolds(const db::TDatabaseHandler *Database) const;
    void BeginRecord();
    void CommitRecord();
    void RollbackRecord();
    // After each record the run saved on the host: commits the batch when it is due.
    void RecordSaved();

    // Bracketed column that holds a row's server-side edit stamp in the host tables.
    QString FServerEditFieldName;
    bool FClientMode = false;
    bool FOwnsMainDatabase = false;
    db::TDatabaseHandler *FMain = nullptr;

protected:
    // A second SQLite file that the run writes beside the main database (a book's own file)
    // joins the batch: it is committed just before the main database (when it cannot commit,
    // the main database's part is taken back too), and before it is replaced or closed
    // (nullptr). A commit that fails raises as the main database's does.
    void SetBatchSecond(db::TDatabaseHandler *Database);
    // Rolls back an open batch, raising nothing.
    void dropBatch() noexcept;

private:
    void startBatch();
    void commitBatch(bool Reopen);
    void joinSecond();
    void commitSecond();

    db::TDatabaseHandler *FBatchSecond = nullptr;
    bool FSecondJoined = false;
    bool FBatchOpen = false;
    int FBatchRecords = 0;
    std::chrono::steady_clock::time_point FBatchStart;
};

} // namespace synchronisation
