#pragma once

#include <QString>

#include <cstdint>
#include <memory>

struct sqlite3_stmt;

namespace db {

class TSqliteBackend;

// One INSERT statement of a TSqliteBackend kept ready for rows inserted one after the other:
// values are bound straight from their typed form, the statement runs and is reset at once.
// A statement for another text goes back to the backend's cache. Not guarded: the handler's
// statement lock keeps other threads off the connection.
class TSqliteInsertStatement
{
public:
    explicit TSqliteInsertStatement(TSqliteBackend &backend);
    ~TSqliteInsertStatement();
    TSqliteInsertStatement(const TSqliteInsertStatement &) = delete;
    TSqliteInsertStatement &operator=(const TSqliteInsertStatement &) = delete;

    // Makes the statement for sql ready. False when it cannot serve it: the text does not
    // compile (the caller's own path then reports the engine's error) or does not have
    // exactly the markers ":p0" .. ":p<parameters - 1>" in this order.
    bool Ready(const QString &sql, int parameters);

    // Room for the UTF-8 forms of texts of up to utf16Units units in all, bound next.
    void ReserveTexts(qsizetype utf16Units);
    // Binds by position (from 1); raise the engine's error.
    void BindText(int index, const QString &text);
    void BindInt64(int index, int64_t value);
    void BindDouble(int index, double value);
    // Runs the statement once and resets it; returns the rows it changed. Raises the
    // engine's error.
    int64_t Run();

private:
    void drop();
    void check(int rc) const;

    TSqliteBackend &FBackend;
    sqlite3_stmt *FStmt = nullptr;
    // The caller's text, and the engine's one that keys the backend's cache.
    QString FSql;
    QString FNative;
    int FParameters = 0;
    // The texts bound to FStmt, one after the other: FTextSpace bytes, used up to FTextEnd.
    std::unique_ptr<char[]> FTexts;
    qsizetype FTextSpace = 0;
    char *FTextEnd = nullptr;
};

} // namespace db
