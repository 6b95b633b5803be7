/*
 * Imitates a database engine: it logs what callers send and answers from scripts set beforehand,
 * without running any SQL. One TRecording object holds the scripts, the settings and the log
 * behind a single mutex, and backends and statements share it by shared pointer. Executing a
 * statement logs the call, looks up a result by the statement's original text and keeps a copy,
 * which fetching then walks row by row. A scope object installs the factory that hands out these
 * backends, so it must exist before they are requested.
 */
#include "db/RecordingBackend.h"

#include "db/DatabaseExceptions.h"
#include "db/QtSqlBackend.h"

namespace db {

TScriptedResult TScriptedResult::Table(const QStringList &columns, const QList<QVariantList> &rows)
{
    TScriptedResult result;
    for (const QString &name : columns) {
        TBackendColumn column;
        column.Name = name;
        column.DataType = ftWideString;
        result.Columns.append(column);
    }
    result.Rows = rows;
    // Replaces the default of 1, since a result set changes no rows.
    result.RowsAffected = 0;
    return result;
}

void TRecording::On(const QString &sql, TScriptedResult result)
{
    std::lock_guard guard(FMutex);
    // A later script for the same text replaces the earlier one. A non-empty sequence for that
    // text takes precedence in resultFor.
    FScripts.insert(sql, std::move(result));
}

void TRecording::OnSequence(const QString &sql, QList<TScriptedResult> results)
{
    std::lock_guard guard(FMutex);
    FSequences.insert(sql, std::move(results));
}

// Builds the result without holding the mutex, because On locks it and a std::mutex cannot be
// locked twice by one thread. With ftUnknown the type follows the value, so an int gives
// ftInteger.
void TRecording::OnScalar(const QString &sql, const QVariant &value, TFieldType type)
{
    TScriptedResult r;
    TBackendColumn c;
    c.Name = QStringLiteral("Value");
    c.DataType = type != ftUnknown ? type : FieldTypeOfMetaType(value.typeId());
    r.Columns.append(c);
    r.Rows.append(QVariantList { value });
    r.RowsAffected = 0;
    On(sql, std::move(r));
}

// The message is what marks the result as a failure: the code that runs a script tests only
// whether Error is empty, so the message must not be.
void TRecording::FailOn(
    const QString &sql, const QString &message, int code, const QStringList &messages)
{
    TScriptedResult r;
    r.Error = message;
    r.ErrorCode = code;
    r.ErrorMessages = messages;
    On(sql, std::move(r));
}

void TRecording::FailOpen(int times, const QString &message, int code)
{
    std::lock_guard guard(FMutex);
    // Sets the remaining number of failures and does not add to an earlier one.
    FOpenFailures = times;
    FOpenError = message;
    FOpenErrorCode = code;
}

void TRecording::SetDefaultRowsAffected(int64_t rows)
{
    std::lock_guard guard(FMutex);
    FDefaultRowsAffected = rows;
}

void TRecording::SetTables(const QStringList &tables)
{
    std::lock_guard guard(FMutex);
    FTables = tables;
}

void TRecording::SetFields(const QString &table, const QStringList &fields)
{
    std::lock_guard guard(FMutex);
    // Table names are stored in lower case, and FieldNames and IndexNames convert theirs the same
    // way.
    FFields.insert(table.toLower(), fields);
}

void TRecording::SetIndexes(const QString &table, const QStringList &indexes)
{
    std::lock_guard guard(FMutex);
    FIndexes.insert(table.toLower(), indexes);
}

void TRecording::SetDirectLastInsertId(int64_t id)
{
    std::lock_guard guard(FMutex);
    FDirectLastInsertId = id;
}

QStringList TRecording::ConnectionParams() const
{
    std::lock_guard guard(FMutex);
    return FConnectionParams;
}

QList<TRecordedCall> TRecording::Calls() const
{
    std::lock_guard guard(FMutex);
    // Returns a copy made under the lock, so the caller can inspect it while other threads go on
    // logging.
    return FCalls;
}

QStringList TRecording::Executed() const
{
    std::lock_guard guard(FMutex);
    QStringList result;
    for (const TRecordedCall &call : FCalls)
        if (call.Kind == QLatin1String("Execute"))
            result.append(call.Sql);
    return result;
}

QStringList TRecording::Trace() const
{
    std::lock_guard guard(FMutex);
    QStringList result;
    for (const TRecordedCall &call : FCalls) {
        if (call.Kind == QLatin1String("Prepare"))
            continue;
        // An entry without SQL shows only its kind, such as "Open"; others look like "Execute:
        // SELECT 1". Compact and Repair carry the file path in the same field.
        result.append(call.Sql.isEmpty() ? call.Kind : call.Kind + QStringLiteral(": ") + call.Sql);
    }
    return result;
}

// Empties only the log; scripts, remaining open failures and the open count stay.
void TRecording::ClearCalls()
{
    std::lock_guard guard(FMutex);
    FCalls.clear();
}

int TRecording::OpenCount() const
{
    std::lock_guard guard(FMutex);
    return FOpenCount;
}

// Takes the mutex itself, so it must not be called by code that already holds it.
void TRecording::record(TRecordedCall call)
{
    std::lock_guard guard(FMutex);
    FCalls.append(std::move(call));
}

// Looks for a sequence first, then a fixed script, and finally falls back to an empty success with
// the default row count. The text must match exactly, including case and spaces.
TScriptedResult TRecording::resultFor(const QString &sql) const
{
    std::lock_guard guard(FMutex);
    if (auto turn = FSequences.find(sql); turn != FSequences.end() && !turn->isEmpty())
        return turn->size() > 1 ? turn->takeFirst() : turn->first();
    auto it = FScripts.constFind(sql);
    if (it != FScripts.constEnd())
        return *it;
    TScriptedResult r;
    r.RowsAffected = FDefaultRowsAffected;
    return r;
}

// A statement of the recording backend.
class TRecordingStatement final : public IBackendStatement
{
public:
    explicit TRecordingStatement(std::shared_ptr<TRecording> recording)
        : FRecording(std::move(recording))
    {
    }

    void Prepare(const TStatementText &text) override
    {
        FText = text;
        FPrepared = true;
        // Logs the original text, which is also the key for the script lookup, not the text
        // converted for an engine.
        FRecording->record({ QStringLiteral("Prepare"), text.Original, {} });
    }
    void Unprepare() override
    {
        FPrepared = false;
        FResult = TScriptedResult();
    }
    bool Prepared() const override { return FPrepared; }

    void Execute(const TBoundValues &values) override
    {
        QVariantList bound;
        for (const QVariant *value : values)
            bound.append(*value);
        // Fills up missing values so that the log has one per marker: three markers with one bound
        // value give two empty entries after it.
        while (bound.size() < FText.Markers.size())
            bound.append(QVariant());
        // Logged before the lookup, so a statement scripted to fail appears in the log too.
        FRecording->record({ QStringLiteral("Execute"), FText.Original, bound });
        FResult = FRecording->resultFor(FText.Original);
        // Each execution starts again at the first row.
        FRow = 0;
        if (!FResult.Error.isEmpty())
            throw EDatabaseEngineException(FResult.Error, FResult.ErrorCode, FResult.ErrorMessages);
    }

    int64_t RowsAffected() const override { return FResult.RowsAffected; }
    const QList<TBackendColumn> &Columns() const override { return FResult.Columns; }

    bool Fetch(TResultRows &rows) override
    {
        if (FRow >= FResult.Rows.size())
            return false;
        const QVariantList &values = FResult.Rows[FRow++];
        // Follows the column list, not the row: a row with one value under two columns gets an
        // empty second cell, and surplus values are ignored.
        for (int i = 0; i < FResult.Columns.size(); ++i)
            rows.AppendVariant(i < values.size() ? values[i] : QVariant());
        return true;
    }

    // Moves past the last row, so later fetches return false until the next Execute.
    void CloseCursor() override { FRow = FResult.Rows.size(); }

private:
    std::shared_ptr<TRecording> FRecording;
    TStatementText FText;
    bool FPrepared = false;
    TScriptedResult FResult;
    qsizetype FRow = 0;
};

TRecordingBackend::TRecordingBackend(std::shared_ptr<TRecording> recording)
    : FRecording(std::move(recording))
{
}

void TRecordingBackend::Open(const QStringList &params)
{
    {
        // One lock covers the parameters, count, log entry and failure decision. The entry is
        // appended directly because record would lock the same mutex again. A failing attempt is
        // logged and counted too: after FailOpen(2, ...) two attempts raise and the third
        // connects.
        std::lock_guard guard(FRecording->FMutex);
        FRecording->FConnectionParams = params;
        ++FRecording->FOpenCount;
        FRecording->FCalls.append({ QStringLiteral("Open"), QString(), {} });
        if (FRecording->FOpenFailures > 0) {
            --FRecording->FOpenFailures;
            throw EDatabaseEngineException(FRecording->FOpenError, FRecording->FOpenErrorCode);
        }
    }
    FConnected = true;
}

void TRecordingBackend::Close()
{
    // Only a connected backend logs the call, so closing twice leaves one entry.
    if (FConnected)
        FRecording->record({ QStringLiteral("Close"), QString(), {} });
    FConnected = false;
    FInTransaction = false;
}

std::unique_ptr<IBackendStatement> TRecordingBackend::CreateStatement()
{
    // The statement shares ownership of the recording and does not refer to the backend, so it can
    // outlive it.
    return std::make_unique<TRecordingStatement>(FRecording);
}

void TRecordingBackend::transactionCall(const QString &kind)
{
    FRecording->record({ kind, QString(), {} });
    // A script for the text "StartTransaction", "Commit" or "Rollback" makes the call fail;
    // the engine's transaction state then stays as it was.
    const TScriptedResult r = FRecording->resultFor(kind);
    if (!r.Error.isEmpty())
        throw EDatabaseEngineException(r.Error, r.ErrorCode, r.ErrorMessages);
}

void TRecordingBackend::StartTransaction()
{
    transactionCall(QStringLiteral("StartTransaction"));
    FInTransaction = true;
}

void TRecordingBackend::Commit()
{
    transactionCall(QStringLiteral("Commit"));
    FInTransaction = false;
}

void TRecordingBackend::Rollback()
{
    transactionCall(QStringLiteral("Rollback"));
    FInTransaction = false;
}

QStringList TRecordingBackend::TableNames(bool)
{
    std::lock_guard guard(FRecording->FMutex);
    return FRecording->FTables;
}

QStringList TRecordingBackend::FieldNames(const QString &table)
{
    std::lock_guard guard(FRecording->FMutex);
    // A table that was never set gives an empty list, not an error.
    return FRecording->FFields.value(table.toLower());
}

QStringList TRecordingBackend::IndexNames(const QString &table)
{
    std::lock_guard guard(FRecording->FMutex);
    return FRecording->FIndexes.value(table.toLower());
}

void TRecordingBackend::AccessMaintenance(const QString &filePath, const QString &, bool repair)
{
    const QString kind = repair ? QStringLiteral("Repair") : QStringLiteral("Compact");
    // The path goes into the log, but the script is looked up by kind alone, so it applies to
    // every file. The password is not recorded.
    FRecording->record({ kind, filePath, {} });
    // A script for the text "Compact" or "Repair" can make the service fail.
    const TScriptedResult r = FRecording->resultFor(kind);
    if (!r.Error.isEmpty())
        throw EDatabaseEngineException(r.Error, r.ErrorCode, r.ErrorMessages);
}

int64_t TRecordingBackend::DirectLastInsertId() const
{
    std::lock_guard guard(FRecording->FMutex);
    return FRecording->FDirectLastInsertId;
}

TRecordingBackendScope::TRecordingBackendScope(std::shared_ptr<TRecording> recording)
{
    // The factory holds its own shared pointer, which keeps the recording alive while it is
    // installed. Every engine gets the same kind of backend, and all of them write to this one
    // log.
    SetDatabaseBackendFactory(
        [recording](TDatabaseEngine) { return std::make_unique<TRecordingBackend>(recording); });
}

TRecordingBackendScope::~TRecordingBackendScope()
{
    // Installs an empty factory and does not bring back a previous one, so ending an inner scope
    // also ends the effect of an outer one.
    SetDatabaseBackendFactory({});
}

} // namespace db
