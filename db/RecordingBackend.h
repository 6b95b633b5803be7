#pragma once

#include "db/DatabaseBackend.h"

#include <QHash>

#include <memory>
#include <mutex>

namespace db {

// A backend without an engine: it logs the connection parameters, every statement with its
// bound values and every transaction call, and answers statements with scripted rows,
// metadata and errors. Used where no server can run (SQL Server, Access, Oracle) and to
// look at exactly what the handler sends.

struct TRecordedCall
{
    // "Open", "Close", "Prepare", "Execute", "StartTransaction", "Commit", "Rollback",
    // "Compact", "Repair". A script (FailOn) for one of the last five texts makes that call fail.
    QString Kind;
    // The statement as the handler wrote it (with its ":name" markers).
    QString Sql;
    // The values bound for an "Execute", one per marker.
    QVariantList Values;
};

struct TScriptedResult
{
    QList<TBackendColumn> Columns;
    QList<QVariantList> Rows;
    int64_t RowsAffected = 1;
    // When set, executing the statement raises EDatabaseEngineException with it.
    QString Error;
    int ErrorCode = 0;
    QStringList ErrorMessages;

    // A result set of text columns with the given rows.
    static TScriptedResult Table(const QStringList &columns, const QList<QVariantList> &rows);
};

// The shared script and log of recording backends; safe to use from several threads.
class TRecording
{
public:
    // The answer to every execution of exactly this statement text.
    void On(const QString &sql, TScriptedResult result);
    // The answers to the executions of this statement text in turn; the last one stays.
    void OnSequence(const QString &sql, QList<TScriptedResult> results);
    // One row with one column (named "Value", data type from the value) for the statement.
    void OnScalar(const QString &sql, const QVariant &value, TFieldType type = ftUnknown);
    void FailOn(
        const QString &sql, const QString &message, int code = 0, const QStringList &messages = {});
    // The next `times` connection attempts fail with the message and code.
    void FailOpen(int times, const QString &message, int code = 0);
    // Rows affected by statements without a script of their own.
    void SetDefaultRowsAffected(int64_t rows);
    // Schema the metadata calls report (names compare without case).
    void SetTables(const QStringList &tables);
    void SetFields(const QString &table, const QStringList &fields);
    void SetIndexes(const QString &table, const QStringList &indexes);
    // The value DirectLastInsertId reports (-1: the handler asks with a statement).
    void SetDirectLastInsertId(int64_t id);

    QStringList ConnectionParams() const;
    QList<TRecordedCall> Calls() const;
    // The SQL of every executed statement, in order.
    QStringList Executed() const;
    // The calls of the given kinds only, as "Kind" or "Kind: SQL".
    QStringList Trace() const;
    void ClearCalls();
    int OpenCount() const;

private:
    friend class TRecordingBackend;
    friend class TRecordingStatement;

    void record(TRecordedCall call);
    TScriptedResult resultFor(const QString &sql) const;

    mutable std::mutex FMutex;
    QHash<QString, TScriptedResult> FScripts;
    mutable QHash<QString, QList<TScriptedResult>> FSequences;
    int64_t FDefaultRowsAffected = 1;
    QStringList FTables;
    QHash<QString, QStringList> FFields;
    QHash<QString, QStringList> FIndexes;
    int FOpenFailures = 0;
    QString FOpenError;
    int FOpenErrorCode = 0;
    int64_t FDirectLastInsertId = -1;
    QStringList FConnectionParams;
    QList<TRecordedCall> FCalls;
    int FOpenCount = 0;
};

class TRecordingBackend final : public IDatabaseBackend
{
public:
    explicit TRecordingBackend(std::shared_ptr<TRecording> recording);

    void Open(const QStringList &params) override;
    void Close() override;
    bool Connected() const override { return FConnected; }
    std::unique_ptr<IBackendStatement> CreateStatement() override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return FInTransaction; }
    QStringList TableNames(bool includeSystem) override;
    QStringList FieldNames(const QString &table) override;
    QStringList IndexNames(const QString &table) override;
    void AccessMaintenance(const QString &filePath, const QString &password, bool repair) override;
    int64_t DirectLastInsertId() const override;

private:
    void transactionCall(const QString &kind);

    std::shared_ptr<TRecording> FRecording;
    bool FConnected = false;
    bool FInTransaction = false;
};

// While it lives, every handler gets a recording backend on the given recording.
class TRecordingBackendScope
{
public:
    explicit TRecordingBackendScope(std::shared_ptr<TRecording> recording);
    ~TRecordingBackendScope();
    TRecordingBackendScope(const TRecordingBackendScope &) = delete;
    TRecordingBackendScope &operator=(const TRecordingBackendScope &) = delete;
};

} // namespace db
