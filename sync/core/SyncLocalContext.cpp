#include "sync/core/SyncLocalContext.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseLog.h"
#include "sync/core/SyncTypes.h"
#include "sync/texts/SyncLanguage.h"

namespace synchronisation {

namespace {

constexpr int batchRecords = 500;
constexpr auto batchTime = std::chrono::milliseconds(250);

// A batch pays where each transaction syncs a file of its own; a database server keeps its
// per-record transactions.
bool batchesRecords(const db::TDatabaseHandler &Database)
{
    return Database.DatabaseType() == db::deSQLite;
}

} // namespace

TSyncLocalContext::~TSyncLocalContext()
{
    dropBatch();
    ClearAllQueryCaches();
    if (FOwnsMainDatabase)
        delete FMain;
    FMain = nullptr;
}

void TSyncLocalContext::startBatch()
{
    FMain->BeginTransaction();
    FBatchOpen = true;
    FBatchRecords = 0;
    FBatchStart = std::chrono::steady_clock::now();
    joinSecond();
}

void TSyncLocalContext::joinSecond()
{
    if (!FBatchOpen || !FBatchSecond || FSecondJoined || !batchesRecords(*FBatchSecond)
        || FBatchSecond->IsInTransaction())
        return;
    FBatchSecond->BeginTransaction();
    FSecondJoined = true;
}

void TSyncLocalContext::commitSecond()
{
    if (!FSecondJoined)
        return;
    FSecondJoined = false;
    try {
        // A transaction the engine ended on its own took the file's rows with it.
        if (!FBatchSecond->IsInTransaction())
            throw EFatalException(SyncText(sErrLocalSave), QString());
        FBatchSecond->CommitTransaction();
    } catch (...) {
        try {
            if (FBatchSecond->IsInTransaction())
                FBatchSecond->RollbackTransaction();
        } catch (...) {
        }
        dropBatch();
        throw EFatalException(
            SyncText(sErrLocalSave), QStringLiteral("TSyncLocalContext.commitBatch(..)"));
    }
}

void TSyncLocalContext::dropBatch() noexcept
{
    if (!FBatchOpen)
        return;
    FBatchOpen = false;
    try {
        if (FMain->IsInTransaction())
            FMain->RollbackTransaction();
    } catch (...) {
    }
    if (!FSecondJoined)
        return;
    FSecondJoined = false;
    try {
        if (FBatchSecond->IsInTransaction())
            FBatchSecond->RollbackTransaction();
    } catch (...) {
    }
}

void TSyncLocalContext::SetBatchSecond(db::TDatabaseHandler *Database)
{
    if (Database == FBatchSecond)
        return;
    // The old file's rows are on the disk before it goes; a new one joins an open batch.
    try {
        commitSecond();
    } catch (...) {
        FBatchSecond = Database;
        throw;
    }
    FBatchSecond = Database;
    joinSecond();
}

bool TSyncLocalContext::BatchHolds(const db::TDatabaseHandler *Database) const
{
    return FSecondJoined && Database && Database == FBatchSecond;
}

bool TSyncLocalContext::RunBatchLost() const
{
    return FBatchOpen
        && (!FMain->IsInTransaction() || (FSecondJoined && !FBatchSecond->IsInTransaction()));
}

void TSyncLocalContext::BeginRunBatch()
{
    if (FBatchOpen || !FMain || !batchesRecords(*FMain) || FMain->IsInTransaction())
        return;
    startBatch();
}

void TSyncLocalContext::EndRunBatch()
{
    if (FBatchOpen)
        commitBatch(false);
}

void TSyncLocalContext::commitBatch(bool Reopen)
{
    // The second file goes first: when it cannot commit (or lost its rows), the main
    // database's part of the batch is taken back with it, so that no main row stands without
    // the rows it names there. A main commit failing after it leaves rows in the second file
    // that no main row names, as a second file without a batch does.
    commitSecond();
    try {
        FMain->CommitTransaction();
    } catch (...) {
        dropBatch();
        throw EFatalException(
            SyncText(sErrLocalSave), QStringLiteral("TSyncLocalContext.commitBatch(..)"));
    }
    FBatchOpen = false;
    if (Reopen)
        startBatch();
}

void TSyncLocalContext::BeginRecord()
{
    if (FBatchOpen)
        FMain->ExecSQL(QStringLiteral("SAVEPOINT sync_record"));
    else
        FMain->BeginTransaction();
}

void TSyncLocalContext::CommitRecord()
{
    if (!FBatchOpen) {
        FMain->CommitTransaction();
        return;
    }
    FMain->ExecSQL(QStringLiteral("RELEASE SAVEPOINT sync_record"));
}

void TSyncLocalContext::RecordSaved()
{
    if (FBatchOpen
        && (++FBatchRecords >= batchRecords
            || std::chrono::steady_clock::now() - FBatchStart >= batchTime))
        commitBatch(true);
}

void TSyncLocalContext::RollbackRecord()
{
    if (!FBatchOpen) {
        FMain->RollbackTransaction();
        return;
    }
    try {
        FMain->ExecSQL(QStringLiteral("ROLLBACK TO SAVEPOINT sync_record"));
        FMain->ExecSQL(QStringLiteral("RELEASE SAVEPOINT sync_record"));
    } catch (...) {
        // The engine ended the whole transaction on its own (a full disk, a lost file).
        dropBatch();
        throw EFatalException(
            SyncText(sErrLocalSave), QStringLiteral("TSyncLocalContext.RollbackRecord(..)"));
    }
}

} // namespace synchronisation
