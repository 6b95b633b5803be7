#include "db/SqliteBackend.h"

#include "db/DatabaseExceptions.h"
#include "db/SqliteInsert.h"

#include <sqlite3.h>

#include <cstring>

namespace db {

namespace {

// How many finished statements the backend keeps for reuse.
constexpr int MaxCachedStatements = 64;
// How long a statement waits for another connection's lock when asked to wait.
constexpr int LockWaitMilliseconds = 10000;
// The largest buffer for bound texts that a statement keeps between runs.
constexpr qsizetype MaxKeptTextBytes = qsizetype(1) << 20;

bool isBlank(const char *p)
{
    while (*p) {
        if (!std::strchr(" \t\r\n;", *p))
            return false;
        ++p;
    }
    return true;
}

bool contains(const QByteArray &haystack, const char *needle)
{
    return haystack.contains(needle);
}

} // namespace

char *AppendSqliteUtf8(char *out, QStringView text)
{
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        // Four ASCII units at a time.
        while (end - p >= 4) {
            uint64_t units;
            std::memcpy(&units, p, sizeof units);
            if (units & 0xFF80FF80FF80FF80ULL)
                break;
            out[0] = char(p[0]);
            out[1] = char(p[1]);
            out[2] = char(p[2]);
            out[3] = char(p[3]);
            out += 4;
            p += 4;
        }
        if (p == end)
            break;
        const char16_t unit = *p++;
        if (unit < 0x80) {
            *out++ = char(unit);
            continue;
        }
        if (unit < 0x800) {
            *out++ = char(0xC0 | (unit >> 6));
            *out++ = char(0x80 | (unit & 0x3F));
            continue;
        }
        char32_t code = unit;
        if (QChar::isSurrogate(unit)) {
            if (QChar::isHighSurrogate(unit) && p < end && QChar::isLowSurrogate(*p)) {
                code = QChar::surrogateToUcs4(unit, *p++);
                *out++ = char(0xF0 | (code >> 18));
                *out++ = char(0x80 | ((code >> 12) & 0x3F));
                *out++ = char(0x80 | ((code >> 6) & 0x3F));
                *out++ = char(0x80 | (code & 0x3F));
                continue;
            }
            *out++ = '?';
            continue;
        }
        *out++ = char(0xE0 | (code >> 12));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    }
    return out;
}

TFieldType SqliteDeclaredFieldType(const char *declaredType)
{
    if (!declaredType || !*declaredType)
        return ftUnknown;
    const QByteArray t = QByteArray(declaredType).toUpper();
    if (contains(t, "BOOL") || t == "BIT")
        return ftBoolean;
    if (contains(t, "DATETIME") || contains(t, "TIMESTAMP"))
        return ftDateTime;
    if (t.startsWith("DATE"))
        return ftDate;
    if (t.startsWith("TIME"))
        return ftTime;
    if (contains(t, "GUID") || contains(t, "UNIQUEIDENTIFIER"))
        return ftGuid;
    if (contains(t, "SMALLINT") || contains(t, "TINYINT"))
        return ftSmallint;
    if (contains(t, "INT"))
        return ftLargeint;
    if (contains(t, "CHAR"))
        return ftWideString;
    if (contains(t, "CLOB") || contains(t, "TEXT") || contains(t, "MEMO"))
        return ftWideMemo;
    if (contains(t, "BLOB") || contains(t, "BINARY"))
        return ftBlob;
    if (contains(t, "REAL") || contains(t, "FLOA") || contains(t, "DOUB"))
        return ftFloat;
    if (contains(t, "MONEY") || contains(t, "CURRENCY"))
        return ftCurrency;
    if (contains(t, "NUMERIC") || contains(t, "DECIMAL"))
        return ftFloat;
    return ftWideString;
}

// One statement of a TSqliteBackend. A text with several statements runs them one after the
// other; parameters and the result set belong to the first.
class TSqliteStatement final : public IBackendStatement
{
public:
    explicit TSqliteStatement(TSqliteBackend *backend)
        : FBackend(backend)
    {
    }
    ~TSqliteStatement() override
    {
        Unprepare();
        releaseParked();
    }

    void Prepare(const TStatementText &text) override
    {
        Unprepare();
        // The statement this object ran last is kept ready for the same text.
        if (FParked && SameText(FSql, text.Native)
            && sqlite3_db_handle(FParked) == FBackend->Handle()) {
            FStmt = FParked;
            FParked = nullptr;
            FStepped = false;
            return;
        }
        releaseParked();
        FDescription = {};
        FStmt = FBackend->AcquireStatement(text.Native, FRest, FDescription);
        FStepped = false;
        FSql = text.Native;
        FCacheable = FRest.isEmpty();
    }

    void Unprepare() override
    {
        if (FStmt) {
            if (FReleaseTexts)
                releaseTexts();
            rewind();
            if (FCacheable) {
                FParked = FStmt;
            } else {
                FBackend->ReleaseStatement(FSql, FStmt, false, {});
            }
            FStmt = nullptr;
        }
        FColumns.clear();
        FPendingRow = false;
    }

    bool Prepared() const override { return FStmt != nullptr; }

    void Execute(const TBoundValues &values) override
    {
        if (!FStmt)
            throw EDatabaseEngineException(QStringLiteral("The statement is not prepared"));
        rewind();
        const int parameters = sqlite3_bind_parameter_count(FStmt);
        // Parameters without a value of their own are NULL, not what the last run bound.
        if (int(values.size()) < parameters)
            sqlite3_clear_bindings(FStmt);
        FColumns.clear();
        FPendingRow = false;
        FRowsAffected = 0;
        const int count = std::min<int>(parameters, int(values.size()));
        reserveTexts(values, count);
        for (int i = 0; i < count; ++i)
            bind(i + 1, *values[size_t(i)]);
        const int rc = step();
        // A large text buffer is not kept for the next run (nor left bound meanwhile).
        if (FTextSpace > MaxKeptTextBytes) {
            if (rc != SQLITE_ROW)
                releaseTexts();
            else
                FReleaseTexts = true;
        }
        if (rc == SQLITE_ROW) {
            FPendingRow = true;
            readColumns();
        } else if (rc == SQLITE_DONE) {
            if (sqlite3_column_count(FStmt) > 0)
                readColumns();
            else
                FRowsAffected = sqlite3_changes64(FBackend->Handle());
            rewind();
            if (!FRest.isEmpty())
                runRest();
        } else {
            rewind();
            FBackend->Fail(rc);
        }
    }

    int64_t RowsAffected() const override { return FRowsAffected; }
    const QList<TBackendColumn> &Columns() const override { return FColumns; }

    bool Fetch(TResultRows &rows) override
    {
        if (!FStmt || FColumns.isEmpty())
            return false;
        if (!FPendingRow) {
            const int rc = step();
            if (rc == SQLITE_DONE)
                return false;
            if (rc != SQLITE_ROW) {
                rewind();
                FBackend->Fail(rc);
            }
        }
        FPendingRow = false;
        const int n = FColumns.size();
        for (int i = 0; i < n; ++i)
            appendValue(rows, sqlite3_column_value(FStmt, i));
        return true;
    }

    void CloseCursor() override
    {
        if (FStmt)
            rewind();
        FPendingRow = false;
        if (FReleaseTexts)
            releaseTexts();
    }

private:
    // Makes room for the UTF-8 forms of the texts among the first count values, so that they
    // are converted into one buffer that lives until the statement runs again.
    void reserveTexts(const TBoundValues &values, int count)
    {
        qsizetype space = 0;
        for (int i = 0; i < count; ++i)
            if (values[size_t(i)]->typeId() == QMetaType::QString)
                space += 3 * static_cast<const QString *>(values[size_t(i)]->constData())->size();
        if (space > FTextSpace) {
            FTexts = std::make_unique<char[]>(size_t(space));
            FTextSpace = space;
        }
        FTextEnd = FTexts.get();
    }

    // Frees the text buffer; the statement forgets the texts bound from it.
    void releaseTexts()
    {
        if (FStmt) {
            rewind();
            sqlite3_clear_bindings(FStmt);
        }
        FTexts.reset();
        FTextSpace = 0;
        FTextEnd = nullptr;
        FReleaseTexts = false;
    }

    int step()
    {
        FStepped = true;
        return sqlite3_step(FStmt);
    }

    // Makes a statement that ran ready to be bound and run again; one that did not run since
    // it was last made ready is left alone.
    void rewind()
    {
        if (FStepped) {
            sqlite3_reset(FStmt);
            FStepped = false;
        }
    }

    void bind(int index, const QVariant &v)
    {
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            rc = sqlite3_bind_null(FStmt, index);
            break;
        case QMetaType::Bool:
            rc = sqlite3_bind_int(FStmt, index, *static_cast<const bool *>(v.constData()) ? 1 : 0);
            break;
        case QMetaType::Int:
            rc = sqlite3_bind_int64(FStmt, index, *static_cast<const int *>(v.constData()));
            break;
        case QMetaType::LongLong:
            rc = sqlite3_bind_int64(FStmt, index, *static_cast<const qlonglong *>(v.constData()));
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(FStmt, index, *static_cast<const double *>(v.constData()));
            break;
        case QMetaType::Float:
            rc = sqlite3_bind_double(FStmt, index, v.toDouble());
            break;
        case QMetaType::QString: {
            // SQLite keeps its texts in UTF-8, and Qt converts many times faster than the
            // engine would. The bytes stay in FTexts until the statement runs again; an empty
            // text is bound from a literal, as a null pointer would bind NULL.
            const QString &text = *static_cast<const QString *>(v.constData());
            if (text.isEmpty()) {
                rc = sqlite3_bind_text(FStmt, index, "", 0, SQLITE_STATIC);
                break;
            }
            char *begin = FTextEnd;
            FTextEnd = AppendSqliteUtf8(begin, text);
            rc = sqlite3_bind_text(FStmt, index, begin, int(FTextEnd - begin), SQLITE_STATIC);
            break;
        }
        case QMetaType::QByteArray: {
            const auto *b = static_cast<const QByteArray *>(v.constData());
            rc = sqlite3_bind_blob64(
                FStmt, index, b->constData(), sqlite3_uint64(b->size()), SQLITE_STATIC);
            break;
        }
        default:
            if (VarIsInteger(v)) {
                rc = sqlite3_bind_int64(FStmt, index, v.toLongLong());
            } else {
                const QString text = v.toString();
                rc = sqlite3_bind_text16(
                    FStmt, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
            }
            break;
        }
        if (rc != SQLITE_OK)
            FBackend->Fail(rc);
    }

    // The description of the result's columns is read once per prepared statement. SQLite
    // prepares a statement again when the schema changed under it, and the columns may differ
    // then: the count of such preparations tells whether the kept description still holds.
    // A column without a declared type takes the type of the first row's value, which the
    // next run may not share: its type is taken again on every run.
    void readColumns()
    {
        const int reprepared = sqlite3_stmt_status(FStmt, SQLITE_STMTSTATUS_REPREPARE, 0);
        if (FDescription.Valid && FDescription.Reprepared == reprepared) {
            FColumns = FDescription.Columns;
            for (const int i : FDescription.RowTyped)
                FColumns[i].DataType = rowFieldType(i);
            return;
        }
        std::vector<int> rowTyped;
        const int n = sqlite3_column_count(FStmt);
        FColumns.reserve(n);
        for (int i = 0; i < n; ++i) {
            TBackendColumn c;
            c.Name = QString::fromUtf8(sqlite3_column_name(FStmt, i));
            c.DataType = SqliteDeclaredFieldType(sqlite3_column_decltype(FStmt, i));
            if (c.DataType == ftUnknown) {
                rowTyped.push_back(i);
                c.DataType = rowFieldType(i);
            }
            if (const char *table = sqlite3_column_table_name(FStmt, i))
                c.OriginTable = QString::fromUtf8(table);
            if (const char *origin = sqlite3_column_origin_name(FStmt, i))
                c.OriginColumn = QString::fromUtf8(origin);
            FColumns.append(std::move(c));
        }
        FDescription = { FColumns, std::move(rowTyped), reprepared, true };
    }

    // The type of an undeclared column: that of the current row's value, text without a row.
    TFieldType rowFieldType(int i) const
    {
        if (!FPendingRow)
            return ftWideString;
        switch (sqlite3_column_type(FStmt, i)) {
        case SQLITE_INTEGER:
            return ftLargeint;
        case SQLITE_FLOAT:
            return ftFloat;
        case SQLITE_BLOB:
            return ftBlob;
        default:
            return ftWideString;
        }
    }

    // A value read through its column's value object takes the connection's mutex once, not
    // once per reading call. Such an unprotected value object is safe to read here: the
    // handler's statement lock keeps every other thread off this connection meanwhile.
    static void appendValue(TResultRows &rows, sqlite3_value *value)
    {
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            rows.AppendInteger(sqlite3_value_int64(value));
            break;
        case SQLITE_FLOAT:
            rows.AppendFloat(sqlite3_value_double(value));
            break;
        case SQLITE_TEXT: {
            const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
            rows.AppendText(text, sqlite3_value_bytes(value));
            break;
        }
        case SQLITE_BLOB: {
            const void *data = sqlite3_value_blob(value);
            rows.AppendBytes(data, sqlite3_value_bytes(value));
            break;
        }
        default:
            rows.AppendNull();
            break;
        }
    }

    void runRest()
    {
        QByteArray rest = FRest;
        const char *p = rest.constData();
        while (p && !isBlank(p)) {
            sqlite3_stmt *stmt = nullptr;
            const char *tail = nullptr;
            int rc = sqlite3_prepare_v2(FBackend->Handle(), p, -1, &stmt, &tail);
            if (rc != SQLITE_OK)
                FBackend->Fail(rc);
            if (stmt) {
                do {
                    rc = sqlite3_step(stmt);
                } while (rc == SQLITE_ROW);
                FRowsAffected = sqlite3_changes64(FBackend->Handle());
                sqlite3_finalize(stmt);
                if (rc != SQLITE_DONE)
                    FBackend->Fail(rc);
            }
            p = tail;
        }
    }

    void releaseParked()
    {
        if (FParked) {
            FBackend->ReleaseStatement(FSql, FParked, true, std::move(FDescription));
            FParked = nullptr;
            FDescription = {};
        }
    }

    TSqliteBackend *FBackend;
    sqlite3_stmt *FStmt = nullptr;
    // FStmt ran since it was last reset.
    bool FStepped = false;
    // The texts bound to FStmt, one after the other: FTextSpace bytes, used up to FTextEnd.
    std::unique_ptr<char[]> FTexts;
    qsizetype FTextSpace = 0;
    char *FTextEnd = nullptr;
    // The buffer is too large to keep: freed when the cursor closes.
    bool FReleaseTexts = false;
    // A statement unprepared by this object, kept for running the same text again.
    sqlite3_stmt *FParked = nullptr;
    QString FSql;
    QByteArray FRest;
    bool FCacheable = false;
    QList<TBackendColumn> FColumns;
    // The columns of FStmt (or FParked), as read when it last described them.
    TSqliteColumnDescription FDescription;
    bool FPendingRow = false;
    int64_t FRowsAffected = 0;
};

TSqliteBackend::TSqliteBackend() = default;

TSqliteBackend::~TSqliteBackend()
{
    Close();
}

void TSqliteBackend::Fail(int rc, const QString &context) const
{
    QString message
        = FDb ? QString::fromUtf8(sqlite3_errmsg(FDb)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!context.isEmpty())
        message = context + QStringLiteral(": ") + message;
    const int code = (rc & 0xff) == SQLITE_BUSY ? RetryOpenErrorCode : rc;
    throw EDatabaseEngineException(message, code);
}

void TSqliteBackend::Open(const QStringList &params)
{
    Close();
    if (!ParamValue(params, QStringLiteral("Password")).isEmpty())
        throw EDatabaseEngineException(
            QStringLiteral("Encrypted SQLite databases are not supported on this system."));
    const QString path = ParamValue(params, QStringLiteral("Database"));
    // The handler's statement lock already keeps every use of a connection to one thread at a
    // time: the engine's own lock around each call would only be taken a second time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message
            = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw EDatabaseEngineException(QStringLiteral("%1: %2").arg(message, path),
            (rc & 0xff) == SQLITE_BUSY ? RetryOpenErrorCode : rc);
    }
    FDb = db;
    sqlite3_extended_result_codes(FDb, 1);
    try {
        if (ParamValue(params, QStringLiteral("UpdateOptions.LockWait"))
                .compare(QLatin1String("True"), Qt::CaseInsensitive)
            == 0)
            sqlite3_busy_timeout(FDb, LockWaitMilliseconds);
        const QString sync = ParamValue(params, QStringLiteral("Synchronous")).toUpper();
        if (sync == QLatin1String("OFF") || sync == QLatin1String("NORMAL")
            || sync == QLatin1String("FULL"))
            execPlain(QByteArray("PRAGMA synchronous=" + sync.toLatin1()).constData());
        const QString locking = ParamValue(params, QStringLiteral("LockingMode")).toUpper();
        if (locking == QLatin1String("NORMAL") || locking == QLatin1String("EXCLUSIVE"))
            execPlain(QByteArray("PRAGMA locking_mode=" + locking.toLatin1()).constData());
        const QString fk = ParamValue(params, QStringLiteral("ForeignKeys"));
        if (fk.compare(QLatin1String("On"), Qt::CaseInsensitive) == 0)
            execPlain("PRAGMA foreign_keys=ON");
        else if (fk.compare(QLatin1String("Off"), Qt::CaseInsensitive) == 0)
            execPlain("PRAGMA foreign_keys=OFF");
        // Reading the schema makes a file that is no database fail here, not later.
        execPlain("SELECT count(*) FROM sqlite_master");
    } catch (...) {
        Close();
        throw;
    }
}

void TSqliteBackend::Close()
{
    if (!FDb)
        return;
    FInsert.reset();
    clearCache();
    // Statements still prepared by queries keep the handle alive until they are finalized.
    sqlite3_close_v2(FDb);
    FDb = nullptr;
}

void TSqliteBackend::clearCache()
{
    for (auto &list : FCache)
        for (const TCachedStatement &cached : list)
            sqlite3_finalize(cached.Stmt);
    FCache.clear();
    FCached = 0;
}

sqlite3_stmt *TSqliteBackend::AcquireStatement(
    const QString &sql, QByteArray &rest, TSqliteColumnDescription &description)
{
    if (!FDb)
        throw EDatabaseEngineException(QStringLiteral("The database is not connected"));
    auto it = FCache.find(sql);
    if (it != FCache.end() && !it->empty()) {
        TCachedStatement &cached = it->back();
        sqlite3_stmt *stmt = cached.Stmt;
        description = std::move(cached.Description);
        it->pop_back();
        --FCached;
        rest.clear();
        return stmt;
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const char *t = nullptr;
    const int rc = sqlite3_prepare_v3(
        FDb, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &t);
    if (rc != SQLITE_OK)
        Fail(rc);
    if (!stmt)
        throw EDatabaseEngineException(QStringLiteral("The statement is empty"));
    // A text with more than one statement is not cached (its rest is run separately). The
    // rest is copied while the text it points into still lives.
    rest = (t && !isBlank(t)) ? QByteArray(t) : QByteArray();
    return stmt;
}

void TSqliteBackend::ReleaseStatement(
    const QString &sql, sqlite3_stmt *stmt, bool cacheable, TSqliteColumnDescription description)
{
    // Only statements that hold the whole text can stand in for it later.
    if (!cacheable || !FDb || sqlite3_db_handle(stmt) != FDb || FCached >= MaxCachedStatements) {
        sqlite3_finalize(stmt);
        return;
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    FCache[sql].push_back({ stmt, std::move(description) });
    ++FCached;
}

TSqliteInsertStatement &TSqliteBackend::InsertStatement()
{
    if (!FInsert)
        FInsert = std::make_unique<TSqliteInsertStatement>(*this);
    return *FInsert;
}

std::unique_ptr<IBackendStatement> TSqliteBackend::CreateStatement()
{
    return std::make_unique<TSqliteStatement>(this);
}

void TSqliteBackend::execPlain(const char *sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(FDb, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : QString();
        sqlite3_free(error);
        throw EDatabaseEngineException(
            message, (rc & 0xff) == SQLITE_BUSY ? RetryOpenErrorCode : rc);
    }
}

void TSqliteBackend::StartTransaction()
{
    execPlain("BEGIN IMMEDIATE");
}

void TSqliteBackend::Commit()
{
    if (InTransaction())
        execPlain("COMMIT");
}

void TSqliteBackend::Rollback()
{
    if (InTransaction())
        execPlain("ROLLBACK");
}

bool TSqliteBackend::InTransaction() const
{
    return FDb && sqlite3_get_autocommit(FDb) == 0;
}

QStringList TSqliteBackend::singleColumn(const char *sql, const QString &argument)
{
    if (!FDb)
        throw EDatabaseEngineException(QStringLiteral("The database is not connected"));
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(FDb, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        Fail(rc);
    const QByteArray arg = argument.toUtf8();
    if (sqlite3_bind_parameter_count(stmt) > 0)
        sqlite3_bind_text(stmt, 1, arg.constData(), int(arg.size()), SQLITE_STATIC);
    QStringList result;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        result.append(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        Fail(rc);
    return result;
}

QStringList TSqliteBackend::TableNames(bool includeSystem)
{
    QStringList names = singleColumn("SELECT name FROM sqlite_master WHERE type IN "
                                     "('table','view') ORDER BY name",
        QString());
    if (includeSystem) {
        names.append(QStringLiteral("sqlite_master"));
        return names;
    }
    names.removeIf([](const QString &name) {
        return name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
    });
    return names;
}

QStringList TSqliteBackend::FieldNames(const QString &table)
{
    return singleColumn("SELECT name FROM pragma_table_info(?) ORDER BY cid", table);
}

QStringList TSqliteBackend::IndexNames(const QString &table)
{
    return singleColumn("SELECT name FROM pragma_index_list(?) ORDER BY seq", table);
}

void TSqliteBackend::AccessMaintenance(const QString &, const QString &, bool)
{
    throw EDatabaseEngineException(
        QStringLiteral("Access maintenance is not available for SQLite databases."));
}

int64_t TSqliteBackend::DirectLastInsertId() const
{
    return FDb ? sqlite3_last_insert_rowid(FDb) : 0;
}

} // namespace db
