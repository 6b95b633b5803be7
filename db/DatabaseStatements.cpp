/*
 * Runs SQL for the handler and reads back rows, counts, ids and single values. GetQuery lends out
 * queries from FQueryPool, openWithParameters binds and opens them, and the Calc methods read the
 * first field and close them again; ExecSQL works with a local query instead. FLockObject guards
 * pool and connection, and methods holding it call others that take it again, so it must be a lock
 * the same thread can enter repeatedly. The last part only builds text: engine-dependent SQL
 * fragments and quoted identifiers.
 */
#include "db/DatabaseHandler.h"

#include <algorithm>

namespace db {

using platform::rtl::TDateTime;

namespace {

const QLatin1String logQuote("\"");

} // namespace

// ---- log -------------------------------------------------------------------------------------

void TDatabaseHandler::logStatement(const char *operation, const QString &command)
{
    // The level is tested first so that no text is built while statement logging is off. The entry
    // holds the command, not the parameter values.
    if (LogEnabled(llSQL))
        AddLog(QLatin1String(operation) + QLatin1Char(' ') + logQuote + command + logQuote, llSQL);
}

// Writes at the same level as logStatement, so a log that shows the error also shows the statement
// it belongs to.
void TDatabaseHandler::logFailure(const std::exception &e)
{
    if (!LogEnabled(llSQL))
        return;
    // The library's own exceptions carry their message as a QString, which is used directly; for
    // any other the cast gives null and what() is read as UTF-8.
    const auto *ex = dynamic_cast<const platform::rtl::Exception *>(&e);
    AddLog(QStringLiteral(" -> ") + (ex ? ex->Message() : QString::fromUtf8(e.what())), llSQL);
}

// ---- pool --------------------------------------------------------------------------------

bool TDatabaseHandler::isIdle(const TDatabaseQuery *Query) const
{
    // Each condition keeps a query away from GetQuery: it has been handed out, it still has an
    // open result, or it holds a prepared statement that Prepare made for a caller to keep.
    return !Query->FReserved && !Query->Active() && !Query->Prepared();
}

// Only takes the pointer out of the handler's lists and does not delete the query. It takes no
// lock, so the caller has to see to that.
void TDatabaseHandler::removeFromPool(TDatabaseQuery *Query)
{
    // Without this, insertQuery would look at a query that has left the pool and may no longer
    // exist.
    if (FInsertQuery == Query)
        FInsertQuery = nullptr;
    // A query that is not in the pool is simply not found, and the call changes nothing.
    auto it = std::find(FQueryPool.begin(), FQueryPool.end(), Query);
    if (it != FQueryPool.end())
        FQueryPool.erase(it);
}

// Counts the whole pool, including queries that are reserved, open or prepared.
int TDatabaseHandler::QueryPoolCount() const
{
    std::lock_guard guard(FLockObject);
    return int(FQueryPool.size());
}

// Searches in two passes: first for an idle query with the same command and bind mode, then for
// any idle one to be given the new command. Only if both fail is a query created. The result is
// reserved, so no other call gets it until isIdle accepts it again.
TDatabaseQuery *TDatabaseHandler::GetQuery(
    const QString &Command, TParamBindMode ParamBindMode, bool MacrosSupport, bool EscapeSupport)
{
    std::lock_guard guard(FLockObject);
    const TDateTime now = PoolClockNow();
    // The strict comparison with a shrinking bound finds the query closed longest ago. With close
    // times 5, 3 and 4 the bound goes to 5, then 3, and the second query wins; on equal times the
    // earlier pool entry stays.
    TDateTime bound = MaxDateTimeValue - 1;
    TDatabaseQuery *candidate = nullptr;
    for (TDatabaseQuery *q : FQueryPool) {
        if (isIdle(q) && q->FBindMode == ParamBindMode && SameText(q->SQL(), Command)
            && q->LastCloseTime() < bound) {
            candidate = q;
            bound = q->LastCloseTime();
        }
    }
    if (candidate) {
        candidate->SetLastCloseTime(now);
        return reserveSameCommand(candidate, MacrosSupport, EscapeSupport);
    }
    auto logDecision = [&](const char *ending) {
        if (LogEnabled(llDebug))
            AddLog(QStringLiteral("TDatabaseHandler.GetQuery ") + logQuote + Command + logQuote
                    + QLatin1String(ending),
                llDebug);
    };
    // Reached only without a candidate, so bound still has its starting value and this pass sees
    // all idle queries.
    for (TDatabaseQuery *q : FQueryPool) {
        if (isIdle(q) && q->LastCloseTime() < bound) {
            candidate = q;
            bound = q->LastCloseTime();
        }
    }
    if (candidate) {
        logDecision(" -> reuse existing");
    } else {
        logDecision(" -> reuse new");
        // The second argument true asks for a pooled query; ExecSQL passes false for one outside
        // the pool.
        candidate = new TDatabaseQuery(this, true);
    }
    candidate->SetUnprepareOnClose(false);
    // Types and values left from the previous command must not reach the new one, which may have
    // other parameters.
    candidate->FParams.clear();
    candidate->SetResourceOptions(MacrosSupport, EscapeSupport);
    candidate->FBindMode = ParamBindMode;
    candidate->SetLastCloseTime(now);
    candidate->SetSQL(Command);
    // After a close the query must not remain prepared, or isIdle would reject it from then on and
    // the pool would grow with each call. Prepare switches this off again for its own queries.
    candidate->SetUnprepareOnClose(true);
    candidate->FForwardOnly = false;
    // Set last, so an idle query is not left reserved with nobody to close it when SetSQL throws.
    candidate->FReserved = true;
    return candidate;
}

// Relies on the caller having checked idleness, command and bind mode under the lock. Since these
// match, command and parameters stay in place, and just the options and flags are set again.
TDatabaseQuery *TDatabaseHandler::reserveSameCommand(
    TDatabaseQuery *Query, bool MacrosSupport, bool EscapeSupport)
{
    if (LogEnabled(llDebug))
        AddLog(QStringLiteral("TDatabaseHandler.GetQuery ") + logQuote + Query->SQL() + logQuote
                + QLatin1String(" -> reuse same command"),
            llDebug);
    Query->SetResourceOptions(MacrosSupport, EscapeSupport);
    Query->FForwardOnly = false;
    Query->FReserved = true;
    return Query;
}

// Expects the caller to hold FLockObject, because FInsertQuery is read before GetQuery takes the
// lock.
TDatabaseQuery *TDatabaseHandler::insertQuery(const QString &Command)
{
    // Rows inserted one after the other take the query of the last insert again without
    // looking through the pool (or reading the clock: a reserved query's close time counts
    // only once it is closed again).
    TDatabaseQuery *query = FInsertQuery;
    // The fixed options true and false equal those passed to GetQuery below, so both ways give a
    // query with the same settings.
    if (query && isIdle(query) && query->FBindMode == pbByName && SameText(query->SQL(), Command))
        return reserveSameCommand(query, true, false);
    FInsertQuery = GetQuery(Command, pbByName, true, false);
    return FInsertQuery;
}

// Types are assigned by position from 0, also when the parameters bind by name.
TDatabaseQuery *TDatabaseHandler::GetQuery(const QString &Command,
    const QList<TFieldType> &ParamTypes, TParamBindMode ParamBindMode, bool MacrosSupport,
    bool EscapeSupport)
{
    std::lock_guard guard(FLockObject);
    TDatabaseQuery *query = GetQuery(Command, ParamBindMode, MacrosSupport, EscapeSupport);
    try {
        for (int i = 0; i < ParamTypes.size(); ++i)
            query->Params(i).DataType = ParamTypes[i];
    } catch (...) {
        // The caller never receives this pointer, so the query has to be closed here or it would
        // stay reserved.
        query->Close();
        throw;
    }
    return query;
}

// true stands for pbByName and false for pbByNumber, here and in the other overloads with this
// flag.
TDatabaseQuery *TDatabaseHandler::GetQuery(const QString &Command,
    const QList<TFieldType> &ParamTypes, bool ParamBindMyName, bool MacrosSupport,
    bool EscapeSupport)
{
    return GetQuery(
        Command, ParamTypes, ParamBindMyName ? pbByName : pbByNumber, MacrosSupport, EscapeSupport);
}

TDatabaseQuery *TDatabaseHandler::GetQuery(
    const QString &Command, bool ParamBindMyName, bool MacrosSupport, bool EscapeSupport)
{
    return GetQuery(Command, ParamBindMyName ? pbByName : pbByNumber, MacrosSupport, EscapeSupport);
}

// Deletes idle queries only, so pointers still held by callers with a reserved, open or prepared
// query stay valid.
void TDatabaseHandler::CleanQueryPool()
{
    std::lock_guard guard(FLockObject);
    // Going backwards, an entry that leaves the pool during the delete shifts only entries already
    // visited. Testing before decrementing keeps the unsigned index from wrapping: size 3 visits
    // 2, 1, 0, and an empty pool visits nothing.
    for (size_t i = FQueryPool.size(); i-- > 0;) {
        TDatabaseQuery *q = FQueryPool[i];
        if (!q->Active() && !q->Prepared() && !q->FReserved)
            delete q;
    }
}

// ---- statements --------------------------------------------------------------------------

TDatabaseQuery *TDatabaseHandler::Prepare(
    const QString &Command, const QList<TFieldType> &ParamTypes, TParamBindMode ParamBindMode)
{
    logStatement("TDatabaseHandler.Prepare", Command);
    std::lock_guard guard(FLockObject);
    TDatabaseQuery *query = nullptr;
    try {
        query = GetQuery(Command, ParamBindMode, true, false);
        // Reverses the setting made by GetQuery, so the statement stays prepared when the caller
        // closes the query and can be opened again. While it is prepared, isIdle keeps it out of
        // reuse.
        query->SetUnprepareOnClose(false);
        // The types must be known before Prepare, which hands the statement to the engine.
        for (int i = 0; i < ParamTypes.size(); ++i)
            query->Params(i).DataType = ParamTypes[i];
        query->Prepare();
        return query;
    } catch (const std::exception &e) {
        logFailure(e);
        // Deleted rather than closed, because with unprepare-on-close off it might stay prepared
        // and block its place in the pool. If GetQuery itself threw, the pointer is null and
        // delete does nothing.
        delete query;
        throw;
    }
}

TDatabaseQuery *TDatabaseHandler::Prepare(const QString &Command, TParamBindMode ParamBindMode)
{
    return Prepare(Command, QList<TFieldType>(), ParamBindMode);
}

TDatabaseQuery *TDatabaseHandler::Prepare(
    const QString &Command, const QList<TFieldType> &ParamTypes, bool ParamBindMyName)
{
    return Prepare(Command, ParamTypes, ParamBindMyName ? pbByName : pbByNumber);
}

TDatabaseQuery *TDatabaseHandler::Prepare(const QString &Command, bool ParamBindMyName)
{
    return Prepare(Command, QList<TFieldType>(), ParamBindMyName ? pbByName : pbByNumber);
}

void TDatabaseHandler::bindParameter(TDatabaseQuery &Query, int Index, const QVariant &Value)
{
    // Statement values bind by the same rules as a variant parameter.
    Query.SetParamVariant(Index, Value);
}

// Gives back an open query that the caller must close. On failure it closes and logs by itself,
// which is why the Calc methods call it outside their own try blocks; inside, the error would be
// logged twice.
TDatabaseQuery *TDatabaseHandler::openWithParameters(
    const QString &Command, const QVariantList &Parameters, bool ParamsByNumber)
{
    TDatabaseQuery *query = nullptr;
    try {
        // The flag decides how the placeholders are matched; the values themselves are assigned by
        // index from 0 in both modes.
        query = GetQuery(Command, ParamsByNumber ? pbByNumber : pbByName, true, false);
        for (int i = 0; i < Parameters.size(); ++i)
            bindParameter(*query, i, Parameters[i]);
        query->Open();
        return query;
    } catch (const std::exception &e) {
        // Still null when GetQuery was the call that failed.
        if (query)
            query->Close();
        logFailure(e);
        throw;
    }
}

TDatabaseQuery *TDatabaseHandler::OpenSQL(const QString &Command)
{
    return OpenSQL(Command, QVariantList(), true);
}

TDatabaseQuery *TDatabaseHandler::OpenSQL(
    const QString &Command, const QVariantList &Parameters, bool ParamsByNumber)
{
    // Logged before waiting for the lock. The lock ends with this call, while the open query goes
    // on to the caller and stays out of reuse until it is closed.
    logStatement("TDatabaseHandler.OpenSQL", Command);
    std::lock_guard guard(FLockObject);
    return openWithParameters(Command, Parameters, ParamsByNumber);
}

int64_t TDatabaseHandler::ExecSQL(const QString &Command, TExecuteReturn ReturnValue)
{
    return ExecSQL(Command, QVariantList(), ReturnValue);
}

// Returns the number of affected rows, or the new id for erInsertedID. Being a local object, the
// query is destroyed on every way out, including an exception.
int64_t TDatabaseHandler::ExecSQL(
    const QString &Command, const QVariantList &Parameters, TExecuteReturn ReturnValue)
{
    logStatement("TDatabaseHandler.ExecSQL", Command);
    std::lock_guard guard(FLockObject);
    try {
        // Direct execution on the connection: a query of its own, outside the pool, with
        // the values bound by position.
        TDatabaseQuery query(this, false);
        query.SetSQL(Command);
        for (int i = 0; i < Parameters.size(); ++i)
            bindParameter(query, i, Parameters[i]);
        query.Execute();
        // Kept in a variable because the query is unprepared before the method returns.
        const int64_t affected = query.RowsAffected();
        // Finishes the statement before lastInsertIdUnlocked may start another on the same
        // connection.
        query.Unprepare();
        // Still under the lock taken above, so no other thread can insert through this handler
        // between the statement and the question for its id.
        if (ReturnValue == erInsertedID)
            return lastInsertIdUnlocked();
        return affected;
    } catch (const std::exception &e) {
        logFailure(e);
        throw;
    }
}

// Needs the lock held by the caller. The value is copied out before the query is closed.
QVariant TDatabaseHandler::calcScalar(
    const QString &Command, const QVariantList &Parameters, bool ParamsByNumber)
{
    TDatabaseQuery *query = openWithParameters(Command, Parameters, ParamsByNumber);
    QVariant value;
    try {
        // Without a row the result remains an invalid QVariant, while a row whose value is empty
        // or null gives VarNull(), so a caller can tell the two apart.
        if (!query->Eof() && query->FieldCount() > 0) {
            value = query->Fields(0).Value();
            if (VarIsEmptyOrNull(value))
                value = VarNull();
        }
    } catch (const std::exception &e) {
        query->Close();
        logFailure(e);
        throw;
    }
    query->Close();
    return value;
}

QString TDatabaseHandler::CalcString(const QString &Command)
{
    return CalcString(Command, QVariantList(), true);
}

QString TDatabaseHandler::CalcString(
    const QString &Command, const QVariantList &Parameters, bool ParamsByNumber)
{
    logStatement("TDatabaseHandler.CalcString", Command);
    std::lock_guard guard(FLockObject);
    TDatabaseQuery *query = openWithParameters(Command, Parameters, ParamsByNumber);
    try {
        // No row gives a null QString, which is also the fallback passed for the field. The text
        // is read before Close, as the row is gone afterwards.
        const QString result = query->Eof() ? QString() : query->FieldAsString(0, QString());
        query->Close();
        return result;
    } catch (const std::exception &e) {
        query->Close();
        logFailure(e);
        throw;
    }
}

// OnNullValue stands in for a missing row as well as for NULL. SELECT MAX(ID) on an empty table
// yields one row with NULL, a WHERE that matches nothing yields no row, and both return
// OnNullValue.
int32_t TDatabaseHandler::CalcInt32(const QString &Command, int32_t OnNullValue)
{
    return CalcInt32(Command, OnNullValue, QVariantList(), true);
}

int32_t TDatabaseHandler::CalcInt32(const QString &Command, int32_t OnNullValue,
    const QVariantList &Parameters, bool ParamsByNumber)
{
    logStatement("TDatabaseHandler.CalcInt32", Command);
    std::lock_guard guard(FLockObject);
    TDatabaseQuery *query = openWithParameters(Command, Parameters, ParamsByNumber);
    try {
        const int32_t result = query->Eof() ? OnNullValue : query->FieldAsInt32(0, OnNullValue);
        query->Close();
        return result;
    } catch (const std::exception &e) {
        query->Close();
        logFailure(e);
        throw;
    }
}

// For ids and sums that can pass 2147483647; the handling of missing rows and NULL is that of
// CalcInt32.
int64_t TDatabaseHandler::CalcInt64(const QString &Command, int64_t OnNullValue)
{
    return CalcInt64(Command, OnNullValue, QVariantList(), true);
}

int64_t TDatabaseHandler::CalcInt64(const QString &Command, int64_t OnNullValue,
    const QVariantList &Parameters, bool ParamsByNumber)
{
    logStatement("TDatabaseHandler.CalcInt64", Command);
    std::lock_guard guard(FLockObject);
    TDatabaseQuery *query = openWithParameters(Command, Parameters, ParamsByNumber);
    try {
        const int64_t result = query->Eof() ? OnNullValue : query->FieldAsInt64(0, OnNullValue);
        query->Close();
        return result;
    } catch (const std::exception &e) {
        query->Close();
        logFailure(e);
        throw;
    }
}

QVariant TDatabaseHandler::CalcSQL(const QString &Command)
{
    return CalcSQL(Command, QVariantList(), true);
}

QVariant TDatabaseHandler::CalcSQL(
    const QString &Command, const QVariantList &Parameters, bool ParamsByNumber)
{
    // These calls appear in the log under "Scalar", not under the method's name.
    logStatement("TDatabaseHandler.Scalar", Command);
    std::lock_guard guard(FLockObject);
    // Opening logs its own failure.
    return calcScalar(Command, Parameters, ParamsByNumber);
}

QVariant TDatabaseHandler::CalcSQL(const QVariant &OnNullValue, const QString &Command)
{
    return CalcSQL(OnNullValue, Command, QVariantList(), true);
}

// OnNullValue comes first to keep this overload apart from the one taking command and parameters.
// Logging, locking and closing are done by the inner CalcSQL.
QVariant TDatabaseHandler::CalcSQL(const QVariant &OnNullValue, const QString &Command,
    const QVariantList &Parameters, bool ParamsByNumber)
{
    const QVariant value = CalcSQL(Command, Parameters, ParamsByNumber);
    if (VarEqualsEmpty(value))
        return OnNullValue;
    return value;
}

// The caller must hold FLockObject from the insert up to here, otherwise another thread's insert
// could supply the id. Oracle is not among the cases and throws.
int64_t TDatabaseHandler::lastInsertIdUnlocked()
{
    QString sql;
    switch (FDatabaseType) {
    case deAccess:
    case deSqlServer:
        // @@IDENTITY belongs to the session, so it has to be read on the connection that did the
        // insert.
        sql = QStringLiteral("SELECT @@IDENTITY");
        break;
    case deSQLite: {
        // SQLite tells the value without a statement; it is the one the statement
        // "SELECT last_insert_rowid()" would read.
        const int64_t direct = FConnection->DirectLastInsertId();
        // A negative value means that no direct answer is available, and the statement is used
        // instead; 0 is accepted as an answer.
        if (direct >= 0)
            return direct;
        sql = QStringLiteral("SELECT last_insert_rowid()");
        break;
    }
    case deMariaDB:
    case deMySQL:
        sql = QStringLiteral("SELECT LAST_INSERT_ID()");
        break;
    default:
        throw EDatabaseNotSupportedException(QStringLiteral("GetLastID"));
    }
    TDatabaseQuery *query = GetQuery(sql, pbByNumber, true, false);
    try {
        query->Open();
        const int64_t id = query->Eof() ? 0 : query->FieldAsInt64(0, 0);
        query->Close();
        return id;
    } catch (...) {
        // Closes without logging, since ExecSQL logs whatever passes through its own handler.
        query->Close();
        throw;
    }
}

// Reports the last insert made on the connection, whichever thread made it; to get the id of one's
// own row, ExecSQL with erInsertedID does both under one lock.
int64_t TDatabaseHandler::LastInsertID()
{
    std::lock_guard guard(FLockObject);
    return lastInsertIdUnlocked();
}

TDateTime TDatabaseHandler::SystemTime()
{
    QString sql;
    switch (FDatabaseType) {
    case deSqlServer:
        sql = QStringLiteral("SELECT CURRENT_TIMESTAMP");
        break;
    case deSQLite:
        // SQLite's 'now' is UTC, and 'localtime' shifts it to the local zone. The answer is text
        // in the form YYYY-MM-DD HH:MM:SS, which is why strings are parsed below.
        sql = QStringLiteral("SELECT datetime('now', 'localtime')");
        break;
    case deOracle:
        sql = QStringLiteral("SELECT SYSDATE");
        break;
    case deAccess:
    case deMariaDB:
    case deMySQL:
        sql = QStringLiteral("SELECT Now()");
        break;
    default:
        throw EDatabaseNotSupportedException(QStringLiteral("GetSystemTime"));
    }
    const QVariant value = CalcSQL(sql);
    if (value.typeId() == QMetaType::QString)
        return ParseDatabaseTime(value.toString(), 0, false);
    return VarToDateTime(value);
}

// ---- engine fragments --------------------------------------------------------------------

QString TDatabaseHandler::GetRowLimitedStatement(
    const QString &SelectStatement, int RowLimitCount) const
{
    // Relies on the order of TDatabaseEngine: engines after deSqlServer get LIMIT at the end, the
    // others TOP behind the SELECT. A new enum value has to be placed accordingly.
    if (FDatabaseType > deSqlServer)
        return SelectStatement + QStringLiteral(" LIMIT ") + QString::number(RowLimitCount);
    // Takes the first "select" in any case. With a limit of 10, "select Name from T" becomes
    // "SELECT TOP 10 Name from T": the six letters are replaced and the rest, with its leading
    // blank, is kept.
    const qsizetype at = SelectStatement.indexOf(QLatin1String("select"), 0, Qt::CaseInsensitive);
    // Text without a SELECT comes back unchanged and therefore without a limit.
    if (at < 0)
        return SelectStatement;
    return SelectStatement.left(at) + QStringLiteral("SELECT TOP ") + QString::number(RowLimitCount)
        + SelectStatement.mid(at + 6);
}

QString TDatabaseHandler::GetIfCommand(const QString &ConditionExpression,
    const QString &TrueExpression, const QString &FalseExpression) const
{
    const QString &c = ConditionExpression;
    const QString &t = TrueExpression;
    const QString &f = FalseExpression;
    // All three texts go into one arg call, so a "%1" inside an inserted expression is not
    // replaced again, as it would be with chained calls.
    switch (FDatabaseType) {
    case deAccess:
        return QStringLiteral("IIf(%1, %2, %3)").arg(c, t, f);
    case deSqlServer:
        // In T-SQL this IF is a statement with two blocks, so the branches are statements here,
        // whereas the other forms yield a value inside an expression.
        return QStringLiteral("IF %1 BEGIN %2 END ELSE BEGIN %3 END").arg(c, t, f);
    case deMariaDB:
    case deMySQL:
        return QStringLiteral("IF(%1, %2, %3)").arg(c, t, f);
    default:
        return QStringLiteral("CASE WHEN %1 THEN %2 ELSE %3 END").arg(c, t, f);
    }
}

QString TDatabaseHandler::GetIfNullCommand(
    const QString &ExpressionOne, const QString &ExpressionTwo) const
{
    switch (FDatabaseType) {
    case deAccess:
        // IsNull in Access only tests, so the value is chosen by IIf and the first expression
        // appears twice: Price and 0 give IIf(IsNull(Price), 0, Price).
        return QStringLiteral("IIf(IsNull(%1), %2, %1)").arg(ExpressionOne, ExpressionTwo);
    case deSqlServer:
        return QStringLiteral("ISNULL(%1, %2)").arg(ExpressionOne, ExpressionTwo);
    case deOracle:
        return QStringLiteral("NVL(%1, %2)").arg(ExpressionOne, ExpressionTwo);
    default:
        return QStringLiteral("IFNULL(%1, %2)").arg(ExpressionOne, ExpressionTwo);
    }
}

// Gives a complete SELECT statement, not an expression to embed. An engine without a case gets an
// empty string, where SystemTime throws.
QString TDatabaseHandler::GetCurrentDateTimeCommand() const
{
    switch (FDatabaseType) {
    case deSqlServer:
    case deOracle:
        return QStringLiteral("SELECT CURRENT_TIMESTAMP");
    case deSQLite:
        return QStringLiteral("SELECT datetime('now')");
    case deAccess:
    case deMariaDB:
    case deMySQL:
        return QStringLiteral("SELECT Now()");
    default:
        return QString();
    }
}

// Appends to out, so longer SQL can be built in one buffer. name must not be a view into out,
// whose storage can move as it grows.
void TDatabaseHandler::appendQuotedWith(
    QString &out, QStringView name, QChar open, QChar close) const
{
    // SQLite cannot escape "]" inside square brackets; such a name goes in double quotes.
    if (FDatabaseType == deSQLite && open == QLatin1Char('[') && name.contains(QLatin1Char(']'))) {
        // Both quotes change here, so the doubling below already works with the new closing quote:
        // a]b becomes "a]b" on SQLite.
        open = close = QLatin1Char('"');
    }
    out += open;
    if (!name.contains(close)) {
        out += name;
    } else {
        // Only the closing quote is doubled, as it alone could end the name early: a]b becomes
        // [a]]b] on SQL Server, and an inner [ stays single.
        for (QChar c : name) {
            if (c == close)
                out += close;
            out += c;
        }
    }
    out += close;
}

// Takes the name literally, without trimming or looking for quotes: on SQL Server [A] turns into
// [[A]]], a table whose name includes the brackets.
QString TDatabaseHandler::QuoteWith(const QString &Name, QChar Open, QChar Close) const
{
    QString out;
    appendQuotedWith(out, Name, Open, Close);
    return out;
}

// On SQLite the result can come in double quotes instead, when the name contains a closing
// bracket.
QString TDatabaseHandler::bracketName(const QString &Name) const
{
    return QuoteWith(Name, QLatin1Char('['), QLatin1Char(']'));
}

namespace {

// True when text is one identifier in the given quotes with every closing quote inside it
// doubled.
bool isQuotedIdentifier(QStringView text, QChar open, QChar close)
{
    // The size test also protects front() and back() from an empty text.
    if (text.size() < 2 || text.front() != open || text.back() != close)
        return false;
    const qsizetype end = text.size() - 1;
    for (qsizetype i = 1; i < end; ++i) {
        // A closing quote inside must be followed by a second one before the end. [a]]b] passes,
        // while [a].[b] fails at the first bracket because a dot follows.
        if (text[i] == close) {
            if (i + 1 < end && text[i + 1] == close)
                ++i;
            else
                return false;
        }
    }
    return true;
}

} // namespace

// Quotes a bare name and leaves one that is already quoted alone, so applying it twice does no
// harm. A qualified name such as [a].[b] counts as one bare name and is quoted whole, so its parts
// have to be passed separately.
void TDatabaseHandler::appendQuotedIdentifier(QString &out, const QString &Identifier) const
{
    QChar open = QLatin1Char('[');
    QChar close = QLatin1Char(']');
    if (FDatabaseType == deOracle) {
        open = close = QLatin1Char('"');
    } else if (FDatabaseType == deMariaDB || FDatabaseType == deMySQL) {
        open = close = QLatin1Char('`');
    }
    const QStringView trimmed = QStringView(Identifier).trimmed();
    // Has to come before the general test below, which would pass [a]]b] on unchanged. Here the
    // doubled bracket is reduced to give a]b, and appendQuotedWith writes "a]b".
    if (FDatabaseType == deSQLite && trimmed.size() > 2
        && trimmed.mid(1, trimmed.size() - 2).contains(close)
        && isQuotedIdentifier(trimmed, open, close)) {
        // SQLite ends a bracketed name at the first "]": the name it stands for goes into
        // double quotes instead.
        const QString name = trimmed.mid(1, trimmed.size() - 2)
                                 .toString()
                                 .replace(QStringLiteral("]]"), QStringLiteral("]"));
        appendQuotedWith(out, name, open, close);
        return;
    }
    // SQLite callers may also hand in names in double quotes, the form the branch above produces,
    // so these are accepted as finished too.
    if (isQuotedIdentifier(trimmed, open, close)
        || (FDatabaseType == deSQLite
            && isQuotedIdentifier(trimmed, QLatin1Char('"'), QLatin1Char('"')))) {
        out += trimmed;
        return;
    }
    appendQuotedWith(out, trimmed, open, close);
}

QString TDatabaseHandler::QuoteIdentifier(const QString &Identifier) const
{
    QString out;
    // Two more characters cover the quotes; just names with doubled quotes inside need further
    // growth.
    out.reserve(Identifier.size() + 2);
    appendQuotedIdentifier(out, Identifier);
    return out;
}

} // namespace db
