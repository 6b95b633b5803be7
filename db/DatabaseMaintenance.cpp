/*
 * Keeps the handler's transaction depth in step with the engine, and does the upkeep that differs
 * per engine: size, shrinking, repair and the list of connected computers. The begin and end
 * routines share a depth counter and a rollback-only mark under the handler's lock, and commit and
 * rollback are one routine with a different argument. The upkeep methods choose a statement by the
 * engine code or by the configured database type and send it through the handler's own ExecSQL,
 * OpenSQL or CalcInt64. Access files take another path: the connection is closed, the backend
 * works on the file, and the earlier connection state is restored.
 */
#include "db/BaseUtils.h"
#include "db/DatabaseHandler.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/MathUtils.h"

#include <QFileInfo>

#include <mutex>

namespace db {

// ---- transactions ----------------------------------------------------------------------------

namespace {

// The transaction methods call this right after taking the lock, so a handler without a connection
// throws before the depth or the rollback-only mark has changed.
void requireConnection(const IDatabaseBackend *connection)
{
    if (!connection)
        throw EDatabaseEngineException(QStringLiteral("The database is not connected"));
}

} // namespace

void TDatabaseHandler::BeginTransaction()
{
    // The connection is used by one thread at a time: another thread's statement may be
    // running on it.
    std::lock_guard guard(FLockObject);
    requireConnection(FConnection.get());
    // Real nesting needs both the engine's ability and the permission. Otherwise inner levels are
    // just counted: three begins start one engine transaction and leave the depth at 3.
    const bool nested = FSupportsMultipleTransaktions && FAllowMultipleTransaktions;
    // The depth follows the engine: it changes only after the engine call succeeded.
    if (FMultipleTransaktionsCount == 0) {
        FConnection->StartTransaction();
        // A mark left from an earlier transaction would turn this one's commit into a rollback.
        FRollbackOnly = false;
    } else if (nested) {
        FConnection->StartTransaction();
    }
    ++FMultipleTransaktionsCount;
}

// Without nesting, inner ends just lower the depth and the outermost end reaches the engine.
// Begin, Begin, Rollback, Commit goes: depth 2, then 1 with FRollbackOnly set, then the commit
// finds the mark, rolls back and throws.
void TDatabaseHandler::endTransaction(bool commit)
{
    std::lock_guard guard(FLockObject);
    requireConnection(FConnection.get());
    // The depth after this call. It stops at 0, so an end without a begin goes to the engine as an
    // outermost one instead of driving the counter negative.
    const int32_t depth = FMultipleTransaktionsCount > 0 ? FMultipleTransaktionsCount - 1 : 0;
    const bool nested = FSupportsMultipleTransaktions && FAllowMultipleTransaktions;
    if (depth != 0 && !nested) {
        if (!commit)
            FRollbackOnly = true;
        FMultipleTransaktionsCount = depth;
        return;
    }
    const bool giveUp = depth == 0 && FRollbackOnly;
    try {
        if (commit && !giveUp)
            FConnection->Commit();
        else
            FConnection->Rollback();
    } catch (...) {
        // A failed commit or rollback may leave the engine's transaction open (a busy
        // database) or end it (the engine rolled back on its own): keep the depth with it.
        if (depth == 0 && !FConnection->InTransaction()) {
            FMultipleTransaktionsCount = 0;
            FRollbackOnly = false;
        }
        throw;
    }
    FMultipleTransaktionsCount = depth;
    if (depth == 0)
        FRollbackOnly = false;
    // The rollback is complete and the depth is already 0 here. The exception tells the caller
    // that the commit stored nothing; another RollbackTransaction would reach the engine as a new
    // outermost end.
    if (commit && giveUp)
        // An inner level gave up: committing the rest would store half a change.
        throw EDatabaseHandlerException(
            QStringLiteral("TDatabaseHandler.CommitTransaction: Eine innere Transaktion wurde "
                           "zurückgesetzt, daher wurde die gesamte Transaktion zurückgesetzt."));
}

void TDatabaseHandler::CommitTransaction()
{
    endTransaction(true);
}

void TDatabaseHandler::RollbackTransaction()
{
    endTransaction(false);
}

// Asks the engine and not the counter, so a transaction the engine ended on its own counts as
// ended.
bool TDatabaseHandler::IsInTransaction() const
{
    std::lock_guard guard(FLockObject);
    return FConnection && FConnection->InTransaction();
}

// ---- size ----------------------------------------------------------------------------------

int64_t TDatabaseHandler::sqlServerSpaceUsed(const QString &column)
{
    // The procedure answers with texts that carry a unit, such as "12.50 MB"; the named column of
    // the first row is read.
    TDatabaseQuery *query = OpenSQL(QStringLiteral("sp_spaceused"));
    QString text;
    try {
        text = query->FieldByName(column).AsString();
        query->Close();
    } catch (...) {
        query->Close();
        throw;
    }
    QString number;
    // Digits and dots are kept: "12.50 MB" becomes "12.50", and times 1048576 that is 13107200
    // bytes. A text without digits or dots counts as 0, and so does one that is no number, such as
    // "1.2.3".
    for (QChar c : text) {
        if (c.isDigit())
            number += c;
        else if (c == QLatin1Char('.'))
            number += QLatin1Char('.');
    }
    if (number.isEmpty())
        number = QStringLiteral("0");
    bool ok = false;
    const double megabytes = number.toDouble(&ok);
    return ok ? platform::rtl::Round(megabytes * 1048576.0) : 0;
}

int64_t TDatabaseHandler::DatabaseSize()
{
    switch (FDatabaseType) {
    case deAccess:
    case deSQLite: {
        const QFileInfo info(FFilePath);
        // QFileInfo reports size 0 for a missing file, which would look like an empty database.
        if (!info.exists())
            throw platform::rtl::EOSError(
                QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(FFilePath), 2);
        return info.size();
    }
    case deSqlServer:
        return sqlServerSpaceUsed(QStringLiteral("database_size"));
    case deOracle:
        return CalcInt64(QStringLiteral("SELECT SUM(bytes) FROM dba_data_files"), 0);
    case deMariaDB:
    case deMySQL:
        return CalcInt64(
            QStringLiteral("SELECT sum(data_length + index_length) FROM "
                           "information_schema.TABLES WHERE table_schema = DATABASE()"),
            0);
    default:
        throw EDatabaseNotSupportedException(QStringLiteral("GetDatabaseSize"));
    }
}

// Oracle has no direct figure here, so the space taken by segments is subtracted from the size of
// the data files. Engines without a case answer 0, where DatabaseSize throws for an engine it does
// not know.
int64_t TDatabaseHandler::DatabaseSizeUnused()
{
    switch (FDatabaseType) {
    case deSqlServer:
        return sqlServerSpaceUsed(QStringLiteral("unallocated space"));
    case deOracle:
        return DatabaseSize() - CalcInt64(QStringLiteral("SELECT SUM(bytes) FROM dba_segments"), 0);
    case deMariaDB:
    case deMySQL:
        return CalcInt64(QStringLiteral("SELECT sum(data_free) FROM information_schema.TABLES "
                                        "WHERE table_schema = DATABASE()"),
            0);
    default:
        return 0;
    }
}

// ---- shrink and repair ---------------------------------------------------------------------

bool TDatabaseHandler::CanShrinkDatabase() const
{
    // Goes by the configured type, which is finer than the engine code: it tells
    // dctMySqlShrinkable from dctMySql.
    switch (FConfig.DatabaseType) {
    case dctAccessAccdb:
    case dctSqlServer:
    case dctAccessMdb:
    case dctSqlite:
    case dctMySqlShrinkable:
        return true;
    default:
        return false;
    }
}

bool TDatabaseHandler::CanRepairDatabase() const
{
    switch (FConfig.DatabaseType) {
    case dctAccessAccdb:
    case dctSqlServer:
    case dctAccessMdb:
        return true;
    default:
        return false;
    }
}

// Works on the closed file and reconnects just when the handler was connected before. FConnection
// is used after the disconnect, so SetConnected(false) must leave the object in place.
void TDatabaseHandler::accessMaintenance(bool repair)
{
    const bool wasConnected = Connected();
    SetConnected(false);
    try {
        FConnection->AccessMaintenance(FFilePath, FConfig.Password, repair);
    } catch (const std::exception &e) {
        // The service's error is the one to report; a failing reconnect only adds to the log.
        if (wasConnected) {
            try {
                SetConnected(true);
            } catch (const std::exception &reconnect) {
                logFailure(reconnect);
            }
        }
        // The inner handler has ended by now, so the bare throw passes on the maintenance error
        // and not the reconnect error.
        throw;
    }
    // Outside the try block: after successful maintenance a failing reconnect goes straight to the
    // caller.
    if (wasConnected)
        SetConnected(true);
}

void TDatabaseHandler::ShrinkDatabase()
{
    switch (FConfig.DatabaseType) {
    case dctAccessAccdb:
    case dctAccessMdb:
        accessMaintenance(false);
        break;
    case dctSqlServer:
        ExecSQL(QStringLiteral("DBCC SHRINKDATABASE (") + bracketName(FConfig.DatabaseName)
            + QLatin1Char(')'));
        break;
    case dctSqlite:
        // SQLite refuses VACUUM inside an open transaction.
        ExecSQL(QStringLiteral("VACUUM"));
        break;
    case dctMySql:
    case dctMySqlShrinkable: {
        QStringList names;
        for (const QString &table : GetTableNames(false))
            names.append(QuoteIdentifier(table));
        // Without tables the statement would end after its keyword and be a syntax error.
        if (!names.isEmpty())
            ExecSQL(QStringLiteral("OPTIMIZE TABLE ") + names.join(QLatin1Char(',')));
        break;
    }
    default:
        break;
    }
}

void TDatabaseHandler::RepairDatabase()
{
    switch (FConfig.DatabaseType) {
    case dctSqlServer: {
        const QString db = bracketName(FConfig.DatabaseName);
        // CHECKDB repairs need single-user mode, so the order matters: the first part throws other
        // sessions out and rolls back their open work, the last part lets them in again.
        ExecSQL(QStringLiteral("Alter Database ") + db
            + QStringLiteral(" SET SINGLE_USER WITH ROLLBACK IMMEDIATE; ")
            + QStringLiteral("DBCC CHECKDB (") + db + QStringLiteral(", repair_rebuild); ")
            + QStringLiteral("Alter Database ") + db + QStringLiteral(" SET MULTI_USER;"));
        break;
    }
    case dctAccessAccdb:
    case dctAccessMdb:
        accessMaintenance(true);
        break;
    default:
        break;
    }
}

// The file engines have no list of sessions, so they report just this computer. SQL Server lists
// the hosts whose sessions use this database under this application's name.
QStringList TDatabaseHandler::GetConnectedComputers()
{
    QStringList list;
    switch (FDatabaseType) {
    case deAccess:
    case deSQLite:
        list.append(ReadComputerName());
        break;
    case deSqlServer: {
        TDatabaseQuery *query = OpenSQL(QStringLiteral("sp_who2"));
        try {
            // The fields are looked up once, because a field reads the query's current row each
            // time it is asked. The lookup ignores case.
            TDatabaseField &db = query->FieldByName(QStringLiteral("dbname"));
            TDatabaseField &program = query->FieldByName(QStringLiteral("ProgramName"));
            TDatabaseField &host = query->FieldByName(QStringLiteral("hostname"));
            const QString application = FConfig.Options.ApplicationName.trimmed();
            while (!query->Eof()) {
                // The listing may pad its texts with blanks, hence the trimming before each
                // comparison. Two sessions from one host give one entry.
                if (db.AsString().trimmed().compare(FConfig.DatabaseName, Qt::CaseInsensitive) == 0
                    && program.AsString().trimmed().compare(application, Qt::CaseInsensitive)
                        == 0) {
                    const QString name = host.AsString().trimmed();
                    if (!list.contains(name))
                        list.append(name);
                }
                query->Next();
            }
            query->Close();
        } catch (...) {
            query->Close();
            throw;
        }
        break;
    }
    default:
        break;
    }
    return list;
}

} // namespace db
