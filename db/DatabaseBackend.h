#pragma once

#include "db/DatabaseLog.h"
#include "db/DatabaseTypes.h"
#include "db/ResultRows.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace db {

class TSqliteBackend;

// The engines below the handler. A backend is one connection; the handler serialises every
// call to it under its statement lock. Values cross this interface as plain QVariants:
// invalid (NULL), bool, qlonglong, double, QString, QByteArray and, for servers, QDateTime.
// Failures raise EDatabaseEngineException with the engine's code and message.

// One column of a result set.
struct TBackendColumn
{
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    // Table and column the value comes from, where the engine reports them.
    QString OriginTable;
    QString OriginColumn;
};

// A statement as the backend receives it: the text as written (with ":name" markers), the
// same text with every marker replaced by "?", and the marker names in text order.
struct TStatementText
{
    QString Original;
    QString Native;
    QStringList Markers;
};

// Finds the ":name" parameter markers of a statement, skipping quoted texts, quoted
// identifiers and comments; "::" stands for one colon. With backslashEscapes (MySQL and
// MariaDB) a backslash inside a quoted text keeps the next character inside it.
TStatementText ParseStatementText(const QString &sql, bool backslashEscapes = false);

// Code of an open failure that is worth one more attempt (a busy or dropped connection).
inline constexpr int RetryOpenErrorCode = 700;

// The values of one run of a statement, one per marker in text order. They belong to the
// caller and stay valid until the run is over.
using TBoundValues = std::vector<const QVariant *>;

class IBackendStatement
{
public:
    virtual ~IBackendStatement() = default;

    virtual void Prepare(const TStatementText &text) = 0;
    virtual void Unprepare() = 0;
    virtual bool Prepared() const = 0;
    // Runs the prepared statement with one value per marker, in text order. Afterwards the
    // result columns are known (none for a statement without result set) and rows can be
    // fetched.
    virtual void Execute(const TBoundValues &values) = 0;
    virtual int64_t RowsAffected() const = 0;
    virtual const QList<TBackendColumn> &Columns() const = 0;
    // Appends the next row's values (one per column) to rows; false at the end.
    virtual bool Fetch(TResultRows &rows) = 0;
    // Ends the current result set; the statement stays prepared.
    virtual void CloseCursor() = 0;
};

class IDatabaseBackend
{
public:
    virtual ~IDatabaseBackend() = default;

    // Connects with the handler's driver parameter lines (name=value).
    virtual void Open(const QStringList &params) = 0;
    virtual void Close() = 0;
    virtual bool Connected() const = 0;

    virtual std::unique_ptr<IBackendStatement> CreateStatement() = 0;

    virtual void StartTransaction() = 0;
    // Commit and Rollback without an open transaction do nothing.
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;

    // Schema information of the connected database.
    virtual QStringList TableNames(bool includeSystem) = 0;
    virtual QStringList FieldNames(const QString &table) = 0;
    virtual QStringList IndexNames(const QString &table) = 0;

    // Compacts or repairs an Access database file in place while no connection holds it.
    virtual void AccessMaintenance(const QString &filePath, const QString &password, bool repair)
        = 0;

    // The row id of the last insert when the engine can tell it without a statement
    // (SQLite); otherwise -1 and the handler asks with a statement.
    virtual int64_t DirectLastInsertId() const { return -1; }

    // The SQLite backend itself, for the handler's kept insert statement; else nullptr. Asked
    // on every insert, so it is a virtual call rather than a cast through the type's tree.
    virtual TSqliteBackend *AsSqlite() { return nullptr; }
};

// Creates the backend of an engine. Tests install their own factory (see RecordingBackend.h);
// an empty factory restores the built-in one.
using TBackendFactory = std::function<std::unique_ptr<IDatabaseBackend>(TDatabaseEngine)>;
void SetDatabaseBackendFactory(TBackendFactory factory);
std::unique_ptr<IDatabaseBackend> CreateDatabaseBackend(TDatabaseEngine engine);

// The value of the parameter line "name=value" (first match, name without case), or empty.
QString ParamValue(const QStringList &params, const QString &name);
bool HasParam(const QStringList &params, const QString &name);

} // namespace db
