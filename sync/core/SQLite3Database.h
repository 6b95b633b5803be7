#pragma once

#include "platform/rtl/Exception.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// The SQLite connection of the app databases and synchronisation files. Statements and blob
// handlers prepared on a connection are owned by whoever created them; the connection only
// knows them, and closing it finalises them and detaches them, so that every later use raises
// "SQLite3 error: database is not connected." and freeing them stays the owner's job.
// A statement freed while its connection is open leaves its prepared engine statement with the
// connection (reset, bindings cleared); the next statement of the same text takes it up
// instead of parsing the text again. Like the statement list, that cache is the connection's:
// used by one thread at a time.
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

    // The prepared statements the connection keeps for texts run again (for tests).
    int KeptStatementCount() const { return FKeptCount; }
    // Schema changes prepared on the connection since it was made.
    std::uint64_t SchemaGeneration() const { return FSchemaGeneration; }

    // Raises "SQLite3 error: database is not connected." when closed.
    void CheckConnected() const;
    // Raises "SQLite3 error: <engine message>" for a non-zero code.
    void CheckResult(int Code) const;

private:
    friend class TSQLite3Statement;
    friend class TSQLite3BlobHandler;

    // At most this many kept statements in all, and per text (two cursors of one text at a
    // time are common, more are rare).
    static constexpr int MaxKept = 256;
    static constexpr int MaxKeptPerText = 4;
    // A kept statement of the text, else nullptr. A schema change prepared on this
    // connection since the statements were kept finalises them all: preparing the text again
    // then fails (or not) where a statement made for the call would. (A change made by
    // another connection is found by the engine at the next step, by kept and new
    // statements alike.)
    sqlite3_stmt *takeKept(const QString &SQL);
    // Keeps a statement for its text, reset and without bindings; false (nothing done) when
    // the connection is closed or the cache is full.
    bool keep(const QString &SQL, sqlite3_stmt *Statement);
    void finalizeKept();
    // Drops the kept statements when the schema changed since they were kept.
    void checkSchemaGeneration();
    // The engine's authorizer: counts the schema changes prepared on the connection.
    static int watchSchema(
        void *Database, int Action, const char *, const char *, const char *, const char *);

    sqlite3 *FHandle = nullptr;
    QList<TSQLite3Statement *> FStatementList;
    QList<TSQLite3BlobHandler *> FBlobHandlerList;
    bool FTransactionOpen = false;
    QList<std::pair<int, TSQLite3ConnectionEvent>> FObservers;
    QHash<QString, QList<sqlite3_stmt *>> FKept;
    int FKeptCount = 0;
    // Schema changes prepared on the connection, and their count when the kept statements
    // were last checked.
    std::uint64_t FSchemaGeneration = 0;
    std::uint64_t FKeptGeneration = 0;
    int FNextObserverId = 1;
};

// The engine is linked at build time: loading binds nothing and always succeeds, freeing
// does nothing.
bool LoadSQLite3Library();
void FreeSQLite3Library();
bool SQLite3Available();

} // namespace synchronisation
