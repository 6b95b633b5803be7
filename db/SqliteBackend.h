#pragma once

#include "db/DatabaseBackend.h"

#include <QHash>
#include <QStringView>

#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class TSqliteInsertStatement;

// The columns of a prepared statement's result as last read, with the count of SQLite's
// preparations of it again (after a schema change) at that time. Not valid when nothing was
// read. The columns without a declared type take their type from each run's first row.
struct TSqliteColumnDescription
{
    QList<TBackendColumn> Columns;
    std::vector<int> RowTyped;
    int Reprepared = 0;
    bool Valid = false;
};

// SQLite directly on the system's libsqlite3. Understands the parameter lines "Database"
// (a file path or ":memory:"), "Password" (must be empty: encrypted files are not supported),
// "Synchronous", "LockingMode", "ForeignKeys" and "UpdateOptions.LockWait". Prepared
// statements that a query gives back are kept for the next query with the same text.
// Connections are opened without the engine's own lock: whoever uses a backend keeps other
// threads off it (the handler does so with its statement lock).
class TSqliteBackend final : public IDatabaseBackend
{
public:
    TSqliteBackend();
    ~TSqliteBackend() override;

    void Open(const QStringList &params) override;
    void Close() override;
    bool Connected() const override { return FDb != nullptr; }
    std::unique_ptr<IBackendStatement> CreateStatement() override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;
    QStringList TableNames(bool includeSystem) override;
    QStringList FieldNames(const QString &table) override;
    QStringList IndexNames(const QString &table) override;
    void AccessMaintenance(const QString &filePath, const QString &password, bool repair) override;
    int64_t DirectLastInsertId() const override;
    TSqliteBackend *AsSqlite() override { return this; }

    sqlite3 *Handle() const { return FDb; }

    // Statement cache used by the statements of this backend. rest receives the text after
    // the first statement (empty when there is nothing but blanks); description receives the
    // columns a kept statement was last seen with, and goes back into the cache with it.
    sqlite3_stmt *AcquireStatement(
        const QString &sql, QByteArray &rest, TSqliteColumnDescription &description);
    void ReleaseStatement(const QString &sql, sqlite3_stmt *stmt, bool cacheable,
        TSqliteColumnDescription description);
    [[noreturn]] void Fail(int rc, const QString &context = QString()) const;
    // The statement kept for rows inserted one after the other; finalized when the
    // connection closes.
    TSqliteInsertStatement &InsertStatement();

private:
    void execPlain(const char *sql);
    QStringList singleColumn(const char *sql, const QString &argument);
    void clearCache();

    sqlite3 *FDb = nullptr;
    struct TCachedStatement
    {
        sqlite3_stmt *Stmt;
        TSqliteColumnDescription Description;
    };
    QHash<QString, std::vector<TCachedStatement>> FCache;
    int FCached = 0;
    std::unique_ptr<TSqliteInsertStatement> FInsert;
};

// Writes the UTF-8 form of a text (at most 3 bytes per UTF-16 unit) as QString::toUtf8 does,
// a surrogate without its partner as '?'; returns the end.
char *AppendSqliteUtf8(char *out, QStringView text);

// The column type a SQLite column reports for its declared type.
TFieldType SqliteDeclaredFieldType(const char *declaredType);

} // namespace db
