/*
 * Rewrites statement texts so that named markers become plain "?" placeholders, creates the
 * backend object for an engine and looks up values in name=value lines. A text is first sought in
 * a cache kept per thread and scanned only when it is not there, so parsing takes no lock.
 * Creating a backend asks an installed factory first, under the mutex shared with its setter, and
 * otherwise chooses by engine. An engine that cannot be reached still gets an object, whose Open
 * raises, so the caller meets a described failure instead of a null pointer.
 */
#include "db/DatabaseBackend.h"

#include "db/DatabaseExceptions.h"
#include "db/QtSqlBackend.h"
#include "db/SqliteBackend.h"

#include <QHash>

#include <mutex>

namespace db {

namespace {

// Letters and digits count in the Unicode sense, so ":größe" is one marker, while a dot, a hyphen
// or a space ends the name.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Skips a quoted section that starts at pos (the opening character) and returns the position
// after its closing character; a doubled closing character stays inside, and with
// backslashEscapes so does any character after a backslash.
qsizetype skipQuoted(const QString &sql, qsizetype pos, QChar close, bool backslashEscapes)
{
    const qsizetype n = sql.size();
    qsizetype i = pos + 1;
    while (i < n) {
        if (backslashEscapes && sql[i] == QLatin1Char('\\')) {
            i += 2;
            continue;
        }
        if (sql[i] == close) {
            // Two closing characters in a row stand for one inside the section: for 'it''s' with
            // pos 0 the pair at 3 and 4 is stepped over and the result is 7, the length of the
            // text.
            if (i + 1 < n && sql[i + 1] == close) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    // An unterminated section reaches to the end of the text. Returning n rather than i matters
    // when a trailing backslash has moved i past the end.
    return n;
}

// Engine that no library of this system can reach.
class TUnavailableBackend final : public IDatabaseBackend
{
public:
    explicit TUnavailableBackend(QString name)
        : FName(std::move(name))
    {
    }

    void Open(const QStringList &) override { fail(); }
    // Close and the two state queries answer as for a connection that was never opened; the other
    // overrides raise.
    void Close() override { }
    bool Connected() const override { return false; }
    std::unique_ptr<IBackendStatement> CreateStatement() override { fail(); }
    void StartTransaction() override { fail(); }
    void Commit() override { fail(); }
    void Rollback() override { fail(); }
    bool InTransaction() const override { return false; }
    QStringList TableNames(bool) override { fail(); }
    QStringList FieldNames(const QString &) override { fail(); }
    QStringList IndexNames(const QString &) override { fail(); }
    void AccessMaintenance(const QString &, const QString &, bool) override { fail(); }

private:
    // Being noreturn lets overrides with a result type call it without a return statement of their
    // own.
    [[noreturn]] void fail() const
    {
        throw EDatabaseEngineException(
            QStringLiteral("The %1 database engine is not available on this system.").arg(FName));
    }
    QString FName;
};

std::mutex factoryMutex;
TBackendFactory customFactory;

} // namespace

namespace {

// Copies the text from left to right and replaces only markers outside quotes and comments: "a =
// :x AND b = ?2" becomes "a = ? AND b = ?" with the markers "x" and "?2". A name used twice is
// listed twice, because values are bound by position.
TStatementText parseStatementText(const QString &sql, bool backslashEscapes)
{
    TStatementText result;
    result.Original = sql;
    QString &out = result.Native;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')
            || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            // MySQL reads a backslash as an escape inside string literals, not in names.
            const bool escapes = backslashEscapes && c != QLatin1Char('`') && c != QLatin1Char('[');
            const qsizetype end = skipQuoted(sql, i, close, escapes);
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? n : end;
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('?') && i + 1 < n && sql[i + 1].isDigit()) {
            // A numbered marker "?N": named by its number, it takes the N-th parameter.
            qsizetype end = i + 1;
            while (end < n && sql[end].isDigit())
                ++end;
            result.Markers.append(sql.mid(i, end - i));
            out += QLatin1Char('?');
            i = end;
        } else if (c == QLatin1Char(':')) {
            if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
                out += QLatin1Char(':');
                i += 2;
            } else if (i + 1 < n && isNameChar(sql[i + 1])) {
                qsizetype end = i + 1;
                while (end < n && isNameChar(sql[end]))
                    ++end;
                result.Markers.append(sql.mid(i + 1, end - i - 1));
                out += QLatin1Char('?');
                i = end;
            } else {
                out += c;
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return result;
}

// Texts parsed on this thread, for each escape rule. Statements are run with a few texts
// again and again; past the limit the cache starts over rather than growing without end.
constexpr qsizetype ParsedTextLimit = 256;
thread_local QHash<QString, TStatementText> parsedTexts[2];

} // namespace

TStatementText ParseStatementText(const QString &sql, bool backslashEscapes)
{
    // The same text can have different markers under the two escape rules, so each rule has its
    // own map.
    QHash<QString, TStatementText> &parsed = parsedTexts[backslashEscapes ? 1 : 0];
    auto it = parsed.constFind(sql);
    if (it != parsed.constEnd())
        return *it;
    TStatementText result = parseStatementText(sql, backslashEscapes);
    if (parsed.size() >= ParsedTextLimit)
        parsed.clear();
    parsed.insert(sql, result);
    return result;
}

void SetDatabaseBackendFactory(TBackendFactory factory)
{
    std::lock_guard guard(factoryMutex);
    customFactory = std::move(factory);
}

std::unique_ptr<IDatabaseBackend> CreateDatabaseBackend(TDatabaseEngine engine)
{
    {
        // The lock is held while the factory runs, so a factory must not call back into this
        // function or the setter; std::mutex cannot be locked twice by one thread.
        std::lock_guard guard(factoryMutex);
        if (customFactory)
            return customFactory(engine);
    }
    switch (engine) {
    case deSQLite:
        return std::make_unique<TSqliteBackend>();
    case deAccess:
    case deSqlServer:
    case deMariaDB:
    case deMySQL:
        return std::make_unique<TQtSqlBackend>(engine);
    case deOracle:
        return std::make_unique<TUnavailableBackend>(QStringLiteral("Oracle"));
    default:
        return std::make_unique<TUnavailableBackend>(QStringLiteral("requested"));
    }
}

QString ParamValue(const QStringList &params, const QString &name)
{
    for (const QString &line : params) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without "=" or with nothing before it is passed over. The value starts after the
        // first "=", so "a=b=c" gives "b=c" for "a".
        if (eq > 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

// Tells a parameter present with an empty value from a missing one, which ParamValue cannot.
bool HasParam(const QStringList &params, const QString &name)
{
    for (const QString &line : params) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace db
