#pragma once

#include "platform/rtl/Exception.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <functional>

struct sqlite3;

// The SQLite connection of the app databases and synchronisation files. Statements and blob
// handlers prepared on a connection are owned by whoever created them; the connection only
// knows them, and closing it finalises them and detaches them, so that every later use raises
// "SQLite3 error: database is not connected." and freeing them stays the owner's job.
namespace synchronisation {

class TSQLite3Statement;
class TSQLite3BlobHandler;

// Every engine error that the layer checks.
class ESQLite3Error : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

enum TSQLite3ConnectionState : std::uint8_t {
    sqliteConnectionOpened = 1,
    sqliteConnectionClosing = 2
};

class TSQLite3Database;
using TSQLite3ConnectionEvent
    = std::function<void(TSQLite3Database *Database, TSQLite3ConnectionState State)>;

class TSQLite3Database
{
public:
    TSQLite3Database();
    ~TSQLite3Database();
    TSQLite3Database(const TSQLite3Database &) = delete;
    TSQLite3Database &operator=(const TSQLite3Database &) = delete;

    sqlite3 *Handle() const { return FHandle; }
    bool IsOpen() const { return FHandle != nullptr; }
    bool InTransaction() const { return FTransactionOpen; }

    // Closes first; opens (creating the file when missing); raises ESQLite3Error on failure.
    void Open(const QString &FileName);
    // Tells the observers, rolls back an open transaction, finalises and detaches every
    // statement and blob handler, then closes the engine handle. An observer's error does not
    // stop the close; the first one is raised after it.
    void Close();

    // One or more statements without parameters.
    void Execute(const QString &SQL);
    // One statement with Parameters bound at ?1..?n; one step.
    void Execute(const QString &SQL, const QVariantList &Parameters);
    // A new prepared statement, owned by the caller.
    TSQLite3Statement *Prepare(const QString &SQL);

    std::int64_t LastInsertRowID() const;
    int LastRowsAffected() const;

    void BeginTransaction();
    void Commit();
    void Rollback();

    // The name is matched with LIKE (ASCII case does not matter; "_" and "%" are wildcards).
    bool TableExists(const QString &TableName);
    // Compares the column name without case. The table name comes from code only.
    bool ColumnExits(const QString &TableName, const QString &ColumnName);
    QStringList GetTableNames(bool IncludeSystem, bool IncludeTemp);

    TSQLite3BlobHandler *BlobOpen(
        const QString &Table, const QString &Column, std::int64_t RowID, bool WriteAccess);

    // Observers run in the order added, on the thread that opens or closes; the answer is the
    // id that RemObserver takes.
    int AddObserver(const TSQLite3ConnectionEvent &Observer);
    void RemObserver(int Id);

    // Raises "SQLite3 error: database is not connected." when closed.
    void CheckConnected() const;
    // Raises "SQLite3 error: <engine message>" for a non-zero code.
    void CheckResult(int Code) const;

private:
    friend class TSQLite3Statement;
    friend class TSQLite3BlobHandler;

    sqlite3 *FHandle = nullptr;
    QList<TSQLite3Statement *> FStatementList;
    QList<TSQLite3BlobHandler *> FBlobHandlerList;
    bool FTransactionOpen = false;
    QList<std::pair<int, TSQLite3ConnectionEvent>> FObservers;
    int FNextObserverId = 1;
};

// The engine is linked at build time: loading binds nothing and always succeeds, freeing
// does nothing.
bool LoadSQLite3Library();
void FreeSQLite3Library();
bool SQLite3Available();

} // namespace synchronisation
