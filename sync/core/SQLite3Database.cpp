/*
 * Runs one SQLite connection and looks after what depends on it: live statements, blob handlers,
 * observers and a stock of compiled statements for reuse. Open announces the connection to the
 * observers; Close tells them, rolls back, detaches dependants and only then closes the engine
 * handle. Compiled statements enter the stock through keep and leave through takeKept, and both
 * empty it first if watchSchema has counted a schema change since. Engine errors are turned into
 * ESQLite3Error with SQLite's message, and the transaction methods guard their order with a flag.
 */
#include "sync/core/SQLite3Database.h"

#include "sync/core/SQLite3Blob.h"
#include "sync/core/SQLite3Statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <memory>

namespace synchronisation {

namespace {

[[noreturn]] void raiseNotConnected()
{
    throw ESQLite3Error(QStringLiteral("SQLite3 error: database is not connected."));
}

} // namespace

TSQLite3Database::TSQLite3Database() = default;

TSQLite3Database::~TSQLite3Database()
{
    try {
        // Close rethrows only after all its cleanup is done, so swallowing the exception loses the
        // error and leaks nothing.
        Close();
    } catch (...) {
        // An observer that raises while the connection goes away changes nothing.
    }
}

void TSQLite3Database::Open(const QString &FileName)
{
    // Drops any earlier connection first, so opening again detaches its statements and blob
    // handlers; an error from a closing observer stops the opening.
    Close();
    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open(FileName.toUtf8().constData(), &handle);
    // SQLite usually supplies a handle even when opening fails, and it must be closed. The message
    // is copied before that because its text belongs to the handle. Closing a null handle does
    // nothing.
    if (rc != SQLITE_OK) {
        const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle))
                                       : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(handle);
        throw ESQLite3Error(QStringLiteral("SQLite3 error: %1").arg(message));
    }
    FHandle = handle;
    // SQLite calls the authorizer while it compiles a statement. It is installed before the
    // observers run, so schema changes they make are counted too.
    sqlite3_set_authorizer(FHandle, &TSQLite3Database::watchSchema, this);
    // Iterates over a copy, so an observer may add or remove observers during the call.
    const auto observers = FObservers;
    for (const auto &observer : observers)
        observer.second(this, sqliteConnectionOpened);
}

void TSQLite3Database::Close()
{
    if (!FHandle)
        return;
    // Every observer hears of the close, and the connection closes, whatever an observer
    // raises: a statement left attached would point at the freed engine handle. The first
    // observer error is raised once the connection is gone.
    std::exception_ptr observerError;
    const auto observers = FObservers;
    for (const auto &observer : observers) {
        try {
            observer.second(this, sqliteConnectionClosing);
        } catch (...) {
            if (!observerError)
                observerError = std::current_exception();
        }
    }
    // Run directly and with its result ignored: Rollback() would throw on an error and leave the
    // connection half closed.
    if (FTransactionOpen) {
        sqlite3_exec(FHandle, "ROLLBACK;", nullptr, nullptr, nullptr);
        FTransactionOpen = false;
    }
    // Finalise before closing the engine handle; the owners free the objects themselves.
    while (!FStatementList.isEmpty())
        FStatementList.takeLast()->detach();
    while (!FBlobHandlerList.isEmpty())
        FBlobHandlerList.takeLast()->detach();
    // Must come before sqlite3_close, which answers SQLITE_BUSY and keeps the connection open
    // while prepared statements or blob handles remain. It follows the detaching, so that anything
    // put into the stock up to then is finalised too.
    finalizeKept();
    sqlite3_close(FHandle);
    FHandle = nullptr;
    if (observerError)
        std::rethrow_exception(observerError);
}

void TSQLite3Database::CheckConnected() const
{
    if (!FHandle)
        raiseNotConnected();
}

// Accepts SQLITE_OK alone, so step results such as SQLITE_ROW and SQLITE_DONE must not be passed
// in. The text is the connection's latest error and matches Code only if no other engine call came
// between.
void TSQLite3Database::CheckResult(int Code) const
{
    if (Code == SQLITE_OK)
        return;
    const QString message = FHandle ? QString::fromUtf8(sqlite3_errmsg(FHandle))
                                    : QString::fromUtf8(sqlite3_errstr(Code));
    throw ESQLite3Error(QStringLiteral("SQLite3 error: %1").arg(message));
}

void TSQLite3Database::Execute(const QString &SQL)
{
    CheckConnected();
    // sqlite3_exec works through all statements in the text, separated by semicolons, and stops at
    // the first error. Without a callback, result rows are dropped.
    CheckResult(sqlite3_exec(FHandle, SQL.toUtf8().constData(), nullptr, nullptr, nullptr));
}

void TSQLite3Database::Execute(const QString &SQL, const QVariantList &Parameters)
{
    if (Parameters.isEmpty()) {
        Execute(SQL);
        return;
    }
    CheckConnected();
    std::unique_ptr<TSQLite3Statement> statement(Prepare(SQL));
    // SQLite numbers parameters from 1, so Parameters[0] is bound to ?1.
    for (int i = 0; i < Parameters.size(); ++i)
        statement->Bind(i + 1, Parameters[i]);
    // One step completes a statement that returns no rows; for a query it fetches the first row,
    // which is discarded. Row and done are both successes here, which is why CheckResult is not
    // used. On failure the message is read before the statement is freed.
    const int rc = statement->Step();
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw ESQLite3Error(
            QStringLiteral("SQLite3 error: %1").arg(QString::fromUtf8(sqlite3_errmsg(FHandle))));
}

// The caller owns the result and must delete it; Close on the database only detaches it.
TSQLite3Statement *TSQLite3Database::Prepare(const QString &SQL)
{
    return new TSQLite3Statement(this, SQL);
}

// Called by SQLite with the database given in Open. It only counts, because an authorizer must not
// change the connection that is calling it; the outdated statements are finalised later by
// checkSchemaGeneration. Returning SQLITE_OK in every case permits the action, so nothing is
// blocked. Counting happens at compile time, so a schema statement that is prepared but not run
// also empties the stock.
int TSQLite3Database::watchSchema(
    void *Database, int Action, const char *, const char *, const char *, const char *)
{
    switch (Action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
    // Attaching or detaching a database can change which table an unqualified name means.
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        ++static_cast<TSQLite3Database *>(Database)->FSchemaGeneration;
        break;
    default:
        break;
    }
    return SQLITE_OK;
}

// Brings the stock up to date on its next use. Several schema changes in between cost one
// clearing, since only the difference of the counters matters.
void TSQLite3Database::checkSchemaGeneration()
{
    if (FKeptGeneration == FSchemaGeneration)
        return;
    finalizeKept();
    FKeptGeneration = FSchemaGeneration;
}

// Hands out a kept statement for exactly this text, or null when there is none; ownership passes
// to the caller. Expired ones are finalised on the way: with a usable and then an expired
// statement in the list, the last is finalised, the first returned, and FKeptCount falls by 2.
sqlite3_stmt *TSQLite3Database::takeKept(const QString &SQL)
{
    checkSchemaGeneration();
    const auto found = FKept.find(SQL);
    if (found == FKept.end())
        return nullptr;
    sqlite3_stmt *statement = nullptr;
    while (!statement && !found->isEmpty()) {
        statement = found->takeLast();
        --FKeptCount;
        if (sqlite3_expired(statement)) {
            sqlite3_finalize(statement);
            statement = nullptr;
        }
    }
    // Removes the emptied entry, so the map does not fill up with texts that have no statement.
    if (found->isEmpty())
        FKept.erase(found);
    return statement;
}

// True means the stock now owns Statement. False leaves it, not reset, with the caller, who still
// has to finalise it.
bool TSQLite3Database::keep(const QString &SQL, sqlite3_stmt *Statement)
{
    if (!FHandle || FKeptCount >= MaxKept)
        return false;
    // A pragma's answer may be made when it is prepared (the columns of a table): it is
    // prepared anew each time.
    if (SQL.trimmed().startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive))
        return false;
    // Must precede the lookup below: clearing the stock empties FKept and would leave the
    // reference kept dangling.
    checkSchemaGeneration();
    QList<sqlite3_stmt *> &kept = FKept[SQL];
    if (kept.size() >= MaxKeptPerText)
        return false;
    // Resetting ends the run and lets go of its read lock, but leaves bound values in place, so
    // they are cleared separately; otherwise the next user could inherit them. The reset's result
    // is ignored because it repeats the error of the last step.
    sqlite3_reset(Statement);
    sqlite3_clear_bindings(Statement);
    kept.append(Statement);
    ++FKeptCount;
    return true;
}

void TSQLite3Database::finalizeKept()
{
    for (const QList<sqlite3_stmt *> &kept : std::as_const(FKept))
        for (sqlite3_stmt *statement : kept)
            sqlite3_finalize(statement);
    FKept.clear();
    FKeptCount = 0;
}

std::int64_t TSQLite3Database::LastInsertRowID() const
{
    CheckConnected();
    return sqlite3_last_insert_rowid(FHandle);
}

int TSQLite3Database::LastRowsAffected() const
{
    CheckConnected();
    return sqlite3_changes(FHandle);
}

// The flag follows these three methods and Close; a BEGIN passed as text to Execute does not set
// it. It is set after the statement succeeds, so a failed BEGIN leaves the object ready for
// another try.
void TSQLite3Database::BeginTransaction()
{
    if (FTransactionOpen)
        throw ESQLite3Error(QStringLiteral("Transaction is already opened."));
    Execute(QStringLiteral("BEGIN TRANSACTION;"));
    FTransactionOpen = true;
}

void TSQLite3Database::Commit()
{
    if (!FTransactionOpen)
        throw ESQLite3Error(QStringLiteral("No transaction is open"));
    Execute(QStringLiteral("COMMIT;"));
    // Not reached when COMMIT raises, for instance because the database is busy; the transaction
    // then still counts as open and can be committed again or rolled back.
    FTransactionOpen = false;
}

void TSQLite3Database::Rollback()
{
    if (!FTransactionOpen)
        throw ESQLite3Error(QStringLiteral("No transaction is open"));
    Execute(QStringLiteral("ROLLBACK;"));
    FTransactionOpen = false;
}

bool TSQLite3Database::TableExists(const QString &TableName)
{
    std::unique_ptr<TSQLite3Statement> statement(Prepare(QStringLiteral(
        "SELECT COUNT(name) FROM sqlite_master WHERE type='table' AND name LIKE ?1")));
    statement->BindText(1, TableName);
    // COUNT returns one row even when nothing matches, so the number decides and not the presence
    // of a row. LIKE ignores the case of ASCII letters.
    return statement->NextRow() && statement->ColumnAsInt64(0, 0) > 0;
}

bool TSQLite3Database::ColumnExits(const QString &TableName, const QString &ColumnName)
{
    if (TableName.isEmpty() || ColumnName.isEmpty())
        return false;
    std::unique_ptr<TSQLite3Statement> statement(
        Prepare(QStringLiteral("PRAGMA table_info(") + TableName + QStringLiteral(");")));
    const QString wanted = ColumnName.toLower();
    // table_info returns one row per column with the name in field 1. An unknown table gives no
    // rows and so false.
    while (statement->NextRow()) {
        if (statement->ColumnAsText(1).toLower() == wanted)
            return true;
    }
    return false;
}

QStringList TSQLite3Database::GetTableNames(bool IncludeSystem, bool IncludeTemp)
{
    QStringList names;
    // A closed connection gives an empty list here, where most other calls raise.
    if (!FHandle)
        return names;
    const QString sequence = QStringLiteral("sqlite_sequence");
    bool hasSequence = false;
    const auto collect = [&](const QString &sql) {
        std::unique_ptr<TSQLite3Statement> statement(Prepare(sql));
        while (statement->NextRow()) {
            const QString name = statement->ColumnAsText(0);
            // Held back from the ordinary names, because SQLite lists its sequence table among the
            // user's tables; it is added again only with the system names.
            if (name == sequence)
                hasSequence = true;
            else
                names.append(name);
        }
    };
    collect(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
    if (IncludeTemp) {
        collect(
            QStringLiteral("SELECT name FROM sqlite_temp_master WHERE type='table' ORDER BY name"));
        // Joins two lists that were sorted separately. It runs before the system names are added,
        // so those stay at the end.
        std::sort(names.begin(), names.end());
    }
    if (IncludeSystem) {
        if (hasSequence)
            names.append(sequence);
        // Added by hand because the schema tables do not list themselves.
        names.append(QStringLiteral("sqlite_master"));
        names.append(QStringLiteral("sqlite_temp_master"));
    }
    return names;
}

// The caller owns the handler and deletes it; closing the database first is allowed and leaves it
// detached.
TSQLite3BlobHandler *TSQLite3Database::BlobOpen(
    const QString &Table, const QString &Column, std::int64_t RowID, bool WriteAccess)
{
    return new TSQLite3BlobHandler(this, Table, Column, RowID, WriteAccess);
}

int TSQLite3Database::AddObserver(const TSQLite3ConnectionEvent &Observer)
{
    // Ids count upwards and are not given out again after a removal, so a stale id cannot remove a
    // newer observer.
    const int id = FNextObserverId++;
    FObservers.append({ id, Observer });
    return id;
}

void TSQLite3Database::RemObserver(int Id)
{
    FObservers.removeIf([Id](const auto &entry) { return entry.first == Id; });
}

// The engine's functions are called directly in this code, so there is no library to load or free
// and these calls have nothing to do.
bool LoadSQLite3Library()
{
    return true;
}

void FreeSQLite3Library() { }

bool SQLite3Available()
{
    return true;
}

} // namespace synchronisation
