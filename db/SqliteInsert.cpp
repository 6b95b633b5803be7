#include "db/SqliteInsert.h"

#include "db/DatabaseBackend.h"
#include "db/DatabaseExceptions.h"
#include "db/DatabaseTypes.h"
#include "db/SqliteBackend.h"

#include <sqlite3.h>

namespace db {

namespace {

// The largest buffer for bound texts that is kept between rows.
constexpr qsizetype MaxKeptTextBytes = qsizetype(1) << 20;

} // namespace

TSqliteInsertStatement::TSqliteInsertStatement(TSqliteBackend &backend)
    : FBackend(backend)
{
}

TSqliteInsertStatement::~TSqliteInsertStatement()
{
    drop();
}

void TSqliteInsertStatement::drop()
{
    if (FStmt) {
        // Cached statements hold no bindings: the texts they point to go away.
        FBackend.ReleaseStatement(FNative, FStmt, true, {});
        FStmt = nullptr;
    }
    FSql.clear();
    FNative.clear();
    FParameters = 0;
}

bool TSqliteInsertStatement::Ready(const QString &sql, int parameters)
{
    if (FStmt && parameters == FParameters && SameText(FSql, sql)
        && sqlite3_db_handle(FStmt) == FBackend.Handle())
        return true;
    drop();
    const TStatementText text = ParseStatementText(sql);
    if (text.Markers.size() != parameters)
        return false;
    for (int i = 0; i < parameters; ++i)
        if (text.Markers[i] != QStringLiteral("p") + QString::number(i))
            return false;
    QByteArray rest;
    // An insert has no result columns to describe.
    TSqliteColumnDescription noColumns;
    sqlite3_stmt *stmt = nullptr;
    try {
        stmt = FBackend.AcquireStatement(text.Native, rest, noColumns);
    } catch (const EDatabaseEngineException &) {
        return false;
    }
    if (!rest.isEmpty() || sqlite3_bind_parameter_count(stmt) != parameters) {
        FBackend.ReleaseStatement(text.Native, stmt, false, {});
        return false;
    }
    FStmt = stmt;
    FSql = sql;
    FNative = text.Native;
    FParameters = parameters;
    return true;
}

void TSqliteInsertStatement::ReserveTexts(qsizetype utf16Units)
{
    const qsizetype space = 3 * utf16Units;
    if (space > FTextSpace) {
        FTexts = std::make_unique<char[]>(size_t(space));
        FTextSpace = space;
    }
    FTextEnd = FTexts.get();
}

void TSqliteInsertStatement::check(int rc) const
{
    if (rc != SQLITE_OK)
        FBackend.Fail(rc);
}

void TSqliteInsertStatement::BindText(int index, const QString &text)
{
    // An empty text is bound from a literal, as a null pointer would bind NULL.
    if (text.isEmpty()) {
        check(sqlite3_bind_text(FStmt, index, "", 0, SQLITE_STATIC));
        return;
    }
    if (FTextEnd && FTexts.get() + FTextSpace - FTextEnd >= 3 * text.size()) {
        char *begin = FTextEnd;
        FTextEnd = AppendSqliteUtf8(begin, text);
        check(sqlite3_bind_text(FStmt, index, begin, int(FTextEnd - begin), SQLITE_STATIC));
        return;
    }
    // Not reserved for: the engine takes a copy.
    auto bytes = std::make_unique<char[]>(size_t(3 * text.size()));
    const char *end = AppendSqliteUtf8(bytes.get(), text);
    check(sqlite3_bind_text(FStmt, index, bytes.get(), int(end - bytes.get()), SQLITE_TRANSIENT));
}

void TSqliteInsertStatement::BindInt64(int index, int64_t value)
{
    check(sqlite3_bind_int64(FStmt, index, value));
}

void TSqliteInsertStatement::BindDouble(int index, double value)
{
    check(sqlite3_bind_double(FStmt, index, value));
}

int64_t TSqliteInsertStatement::Run()
{
    const int rc = sqlite3_step(FStmt);
    int64_t affected = 0;
    if (rc == SQLITE_DONE && sqlite3_column_count(FStmt) == 0)
        affected = sqlite3_changes64(FBackend.Handle());
    sqlite3_reset(FStmt);
    // A large text buffer is not kept for the next row (nor left bound meanwhile).
    if (FTextSpace > MaxKeptTextBytes) {
        sqlite3_clear_bindings(FStmt);
        FTexts.reset();
        FTextSpace = 0;
        FTextEnd = nullptr;
    }
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        FBackend.Fail(rc);
    return affected;
}

} // namespace db
