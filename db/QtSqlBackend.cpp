/*
 * Runs database connections, statements, transactions and metadata lookups on top of Qt SQL, with
 * the MySQL driver for MySQL and MariaDB and ODBC for the other engines. Open turns the parameter
 * lines into connection settings or an ODBC string and must succeed before CreateStatement hands
 * the connection to a statement object. A statement then goes through Prepare, Execute and
 * repeated Fetch calls until Fetch returns false. One transaction flag is shared by opening,
 * closing and the transaction calls. Driver errors found on these paths go through one helper that
 * raises EDatabaseEngineException.
 */
#include "db/QtSqlBackend.h"

#include "db/DatabaseExceptions.h"

#include <QAtomicInteger>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

namespace db {

namespace {

// Atomic so that backends created in different threads get distinct names. Qt keeps its
// connections in one registry by name, and adding a name twice would replace the earlier
// connection.
QAtomicInteger<quint64> connectionCounter;

// MySQL client errors after which one more connection attempt is worth it: the server went
// away or the connection was lost while connecting.
bool isRetryableMySqlError(int code)
{
    return code == 2006 || code == 2013;
}

// Converts a Qt error into the engine exception. It never returns, so callers can use it as the
// last statement of a failure branch.
[[noreturn]] void raise(const QSqlError &error, TDatabaseEngine engine)
{
    bool ok = false;
    int code = error.nativeErrorCode().toInt(&ok);
    // An empty or non-numeric native code is reported as 0.
    if (!ok)
        code = 0;
    // The mapping is limited to the MySQL engines because the same numbers can mean something else
    // in another engine. Only the code changes, while the text and messages stay those of the
    // driver.
    if ((engine == deMySQL || engine == deMariaDB) && isRetryableMySqlError(code))
        code = RetryOpenErrorCode;
    // Each non-empty line of the database text becomes one message, so "a\n\nb" gives two. When
    // only the driver has a text, the list stays empty and that text becomes the exception's
    // message below.
    QStringList messages;
    if (!error.databaseText().isEmpty())
        messages = error.databaseText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString text = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    throw EDatabaseEngineException(text, code, messages);
}

// Puts a value in braces when it holds a reserved or control character, and doubles each closing
// brace so that the value cannot end early. For example, a;b}c becomes {a;b}}c}, while abc is
// returned unchanged.
QString odbcValue(const QString &value)
{
    static const QString reserved = QStringLiteral(";{}=[](),?*!@ \t");
    bool needsBraces = false;
    for (QChar c : value)
        if (reserved.contains(c) || c.unicode() < 32) {
            needsBraces = true;
            break;
        }
    if (!needsBraces)
        return value;
    QString escaped = value;
    escaped.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

// Appends one "key=value;" group to the connection string. A blank key adds nothing, and the value
// is escaped by odbcValue.
void appendPair(QString &out, const QString &key, const QString &value)
{
    const QString k = key.trimmed();
    if (k.isEmpty())
        return;
    // Unlike a value, the key is written without braces, so a character that would end it or start
    // another attribute is refused instead of escaped.
    for (QChar c : k)
        if (c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}')
            || c == QLatin1Char('=') || c.unicode() < 32)
            throw EDatabaseEngineException(
                QStringLiteral("Invalid ODBC attribute name in the connection parameters"));
    out += k + QLatin1Char('=') + odbcValue(value) + QLatin1Char(';');
}

// The "k=v;k=v" list of an advanced-options line; a value in quotes keeps its quotes.
void appendAdvanced(QString &out, const QString &list)
{
    // Each item is split at its first equals sign, so A=b=c gives the key A and the value b=c.
    // Items without an equals sign, or with nothing before it, are dropped.
    for (const QString &item : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        appendPair(out, item.left(eq), item.mid(eq + 1));
    }
}

} // namespace

// Maps by the kind and width of the value type; unsigned types share the case of their signed
// counterparts.
TFieldType FieldTypeOfMetaType(int metaTypeId)
{
    switch (metaTypeId) {
    case QMetaType::Bool:
        return ftBoolean;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return ftSmallint;
    case QMetaType::Int:
    case QMetaType::UInt:
        return ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    // Long has 32 or 64 bits depending on the platform, so it takes the wider field type.
    case QMetaType::Long:
    case QMetaType::ULong:
        return ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float:
        return ftFloat;
    case QMetaType::QByteArray:
        return ftBlob;
    case QMetaType::QDateTime:
        return ftDateTime;
    case QMetaType::QDate:
        return ftDate;
    case QMetaType::QTime:
        return ftTime;
    case QMetaType::QUuid:
        return ftGuid;
    // Strings and every type id not listed above are treated as text.
    default:
        return ftWideString;
    }
}

// Walks the "Name=Value" lines in order and translates known names into ODBC attributes. For SQL
// Server, the lines Server=host,1433 and Database=a b give
// DRIVER={FreeTDS};SERVER=host;PORT=1433;DATABASE={a b}; as the result. Lines without a name or an
// equals sign are skipped.
QString BuildOdbcConnectionString(TDatabaseEngine engine, const QStringList &params)
{
    QString out;
    const bool access = engine == deAccess;
    // The driver name always goes in braces, as ODBC managers expect it.
    out += QStringLiteral("DRIVER={")
        + QString::fromLatin1(access ? AccessOdbcDriver : SqlServerOdbcDriver)
        + QStringLiteral("};");
    bool advancedDone = false;
    for (const QString &line : params) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString name = line.left(eq);
        const QString value = line.mid(eq + 1);
        const QString key = name.toLower();
        // Open applies the login timeout as a connect option. These three names must be stopped
        // here, since the last branch would otherwise pass them on as ODBC attributes.
        if (key == QLatin1String("driverid") || key == QLatin1String("logintimeout")
            || key == QLatin1String("lockingmode"))
            continue;
        // Only the first line of this name is expanded into separate pairs.
        if (key == QLatin1String("odbcadvanced") && !advancedDone) {
            advancedDone = true;
            appendAdvanced(out, value);
        } else if (key == QLatin1String("user_name")) {
            appendPair(out, QStringLiteral("UID"), value);
        } else if (key == QLatin1String("password")) {
            appendPair(out, QStringLiteral("PWD"), value);
        } else if (key == QLatin1String("database")) {
            // The Access driver expects the path of the database file in DBQ, whereas SQL Server
            // takes a database name.
            appendPair(out, access ? QStringLiteral("DBQ") : QStringLiteral("DATABASE"), value);
        } else if (key == QLatin1String("server") && !access) {
            // The part after the last comma is the port. A comma in first position does not count,
            // so such a value goes whole into SERVER, where it is put in braces.
            const qsizetype comma = value.lastIndexOf(QLatin1Char(','));
            if (comma > 0) {
                appendPair(out, QStringLiteral("SERVER"), value.left(comma));
                appendPair(out, QStringLiteral("PORT"), value.mid(comma + 1));
            } else {
                appendPair(out, QStringLiteral("SERVER"), value);
            }
        } else if (key == QLatin1String("applicationname")) {
            appendPair(out, QStringLiteral("APP"), value);
        } else if (key == QLatin1String("osauthent")) {
            appendPair(out, QStringLiteral("Trusted_Connection"), value);
        } else if (key == QLatin1String("stringformat")) {
            // Any other format, and any format for Access, adds no attribute; the line is still
            // consumed here.
            if (!access && value.compare(QLatin1String("Unicode"), Qt::CaseInsensitive) == 0)
                appendPair(out, QStringLiteral("ClientCharset"), QStringLiteral("UTF-8"));
        } else if (key == QLatin1String("encrypt")) {
            appendPair(out, QStringLiteral("Encryption"), QStringLiteral("require"));
        } else {
            // Other parameters keep the spelling they came with, because the lower-case key serves
            // only for comparison. appendPair still checks the name and escapes the value.
            appendPair(out, name, value);
        }
    }
    return out;
}

// Qt looks for ":name" placeholders in a prepared text once more, and it knows single quotes
// only, without MySQL's backslash escapes. The text the MySQL server gets means the same but
// gives that scan nothing to find: inside a quoted text, an escaped quote becomes a doubled
// one and a colon before a letter or digit ends the text, which goes on in an adjacent one
// (the server joins adjacent texts).
static QString mySqlTextForQt(const QString &native)
{
    // Copies the text in one pass, switching between plain text, backtick names and quoted texts.
    // For example, 'it\'s 10:30' becomes 'it''s 10:' '30', which the server joins back to the same
    // value.
    QString out;
    out.reserve(native.size() + 8);
    const qsizetype n = native.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = native[i];
        // A backtick name is copied whole, so quotes inside it do not start a text. Without a
        // closing backtick the rest of the statement is copied.
        if (c == QLatin1Char('`')) {
            const qsizetype end = native.indexOf(QLatin1Char('`'), i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            out += QStringView(native).mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c != QLatin1Char('\'') && c != QLatin1Char('"')) {
            out += c;
            ++i;
            continue;
        }
        const QChar quote = c;
        out += quote;
        ++i;
        while (i < n) {
            const QChar d = native[i];
            // Both characters of an escape are consumed together. Otherwise, in 'a\\' the second
            // backslash would seem to escape the closing quote, and the scan would run past the
            // end of the text.
            if (d == QLatin1Char('\\') && i + 1 < n) {
                if (native[i + 1] == quote) {
                    out += quote;
                    out += quote;
                } else {
                    out += d;
                    out += native[i + 1];
                }
                i += 2;
            } else if (d == quote) {
                out += quote;
                ++i;
                // Two quotes in a row stand for one quote inside the text, so scanning goes on; a
                // single one ends the text.
                if (i < n && native[i] == quote) {
                    out += quote;
                    ++i;
                    continue;
                }
                break;
            } else if (d == QLatin1Char(':') && i + 1 < n
                && (native[i + 1].isLetterOrNumber() || native[i + 1] == QLatin1Char('_'))) {
                // Only the colon is consumed here. The character after it is handled by the next
                // round, already inside the newly opened text.
                out += d;
                out += quote;
                out += QLatin1Char(' ');
                out += quote;
                ++i;
            } else {
                out += d;
                ++i;
            }
        }
    }
    return out;
}

// One statement on a Qt connection. A statement without parameters runs as plain text, which
// every engine accepts (some statements cannot be prepared on the server).
class TQtSqlStatement final : public IBackendStatement
{
public:
    TQtSqlStatement(const QSqlDatabase &db, TDatabaseEngine engine)
        : FQuery(db)
        , FEngine(engine)
    {
        // Fetch only ever moves to the next row, so the driver need not keep earlier ones. The
        // mode has to be set before the query runs.
        FQuery.setForwardOnly(true);
    }

    // The marker list selects the path. With markers the text is prepared now and errors are
    // raised here; without markers it is only stored, and errors appear in Execute. Unprepare
    // comes first, so a failed call leaves the statement unprepared.
    void Prepare(const TStatementText &text) override
    {
        Unprepare();
        FDirect = text.Markers.isEmpty();
        FText = !FDirect && (FEngine == deMariaDB || FEngine == deMySQL)
            ? mySqlTextForQt(text.Native)
            : text.Native;
        if (!FDirect && !FQuery.prepare(FText))
            raise(FQuery.lastError(), FEngine);
        FPrepared = true;
    }

    void Unprepare() override
    {
        FQuery.finish();
        FPrepared = false;
        FColumns.clear();
    }

    bool Prepared() const override { return FPrepared; }

    // Runs the prepared or plain text and then reads the column descriptions that Fetch depends
    // on. Old columns are cleared first, so a failed execution does not leave those of the
    // previous result.
    void Execute(const TBoundValues &values) override
    {
        if (!FPrepared)
            throw EDatabaseEngineException(QStringLiteral("The statement is not prepared"));
        FColumns.clear();
        bool ok;
        if (FDirect) {
            ok = FQuery.exec(FText);
        } else {
            // Values are bound by position, so they must come in the order of the markers.
            for (size_t i = 0; i < values.size(); ++i)
                FQuery.bindValue(int(i), toQt(*values[i]));
            ok = FQuery.exec();
        }
        if (!ok)
            raise(FQuery.lastError(), FEngine);
        // A statement that returns rows reports 0 affected rows; the driver is asked only for the
        // others.
        FRowsAffected = FQuery.isSelect() ? 0 : FQuery.numRowsAffected();
        if (FQuery.isSelect()) {
            const QSqlRecord record = FQuery.record();
            for (int i = 0; i < record.count(); ++i) {
                const QSqlField field = record.field(i);
                TBackendColumn c;
                c.Name = field.name();
                c.DataType = FieldTypeOfMetaType(field.metaType().id());
                // A length that the driver does not know comes as a non-positive number and is
                // stored as 0.
                c.Size = field.length() > 0 ? field.length() : 0;
                c.OriginTable = field.tableName();
                c.OriginColumn = field.name();
                FColumns.append(std::move(c));
            }
        }
    }

    int64_t RowsAffected() const override { return FRowsAffected; }
    const QList<TBackendColumn> &Columns() const override { return FColumns; }

    bool Fetch(TResultRows &rows) override
    {
        // The driver's next() returns false both at the end of the rows and on a failure, so the
        // last error decides between a normal end and an exception. Without columns the query is
        // not advanced at all.
        if (FColumns.isEmpty() || !FQuery.next()) {
            if (FQuery.lastError().isValid())
                raise(FQuery.lastError(), FEngine);
            return false;
        }
        // Appends exactly one cell per column, in column order. A database null becomes an invalid
        // QVariant instead of the typed null the driver would return.
        for (int i = 0; i < FColumns.size(); ++i)
            rows.AppendVariant(FQuery.isNull(i) ? QVariant() : FQuery.value(i));
        return true;
    }

    // Releases the result but keeps the prepared state and columns, so Execute can run again
    // without a new Prepare.
    void CloseCursor() override { FQuery.finish(); }

private:
    static QVariant toQt(const QVariant &value)
    {
        // A null is bound with a string type, because an empty QVariant carries no type for the
        // driver.
        if (VarIsEmptyOrNull(value))
            return QVariant(QMetaType::fromType<QString>());
        return value;
    }

    QSqlQuery FQuery;
    TDatabaseEngine FEngine;
    QString FText;
    bool FDirect = true;
    bool FPrepared = false;
    QList<TBackendColumn> FColumns;
    int64_t FRowsAffected = 0;
};

// Only reserves a unique name; the Qt connection is registered by the first Open.
TQtSqlBackend::TQtSqlBackend(TDatabaseEngine engine)
    : FEngine(engine)
    , FConnectionName(QStringLiteral("zokdb-%1").arg(++connectionCounter))
{
}

TQtSqlBackend::~TQtSqlBackend()
{
    Close();
    // The member's handle must be released before removeDatabase, which expects no remaining users
    // of the connection. For the same reason, statements created here should be destroyed before
    // the backend.
    FDb = QSqlDatabase();
    if (QSqlDatabase::contains(FConnectionName))
        QSqlDatabase::removeDatabase(FConnectionName);
}

void TQtSqlBackend::Open(const QStringList &params)
{
    Close();
    const bool mysql = FEngine == deMySQL || FEngine == deMariaDB;
    // The named connection is registered once and reused by later calls, which overwrite its
    // settings below.
    if (!FDb.isValid())
        FDb = QSqlDatabase::addDatabase(
            mysql ? QStringLiteral("QMYSQL") : QStringLiteral("QODBC"), FConnectionName);
    if (!FDb.isValid())
        throw EDatabaseEngineException(
            QStringLiteral("The database driver for this connection is not installed."));
    const QString timeout = ParamValue(params, QStringLiteral("LoginTimeout"));
    if (mysql) {
        FDb.setHostName(ParamValue(params, QStringLiteral("Server")));
        bool ok = false;
        const int port = ParamValue(params, QStringLiteral("Port")).toInt(&ok);
        // Port -1 leaves the choice to the driver's default; it is used when the parameter is
        // missing or not a number.
        FDb.setPort(ok ? port : -1);
        FDb.setUserName(ParamValue(params, QStringLiteral("User_Name")));
        FDb.setPassword(ParamValue(params, QStringLiteral("Password")));
        FDb.setDatabaseName(ParamValue(params, QStringLiteral("Database")));
        // With no timeout, the empty string also clears an option left by an earlier Open.
        FDb.setConnectOptions(
            timeout.isEmpty() ? QString() : QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=") + timeout);
    } else {
        // The ODBC driver accepts a whole connection string in place of a database name, so user
        // and password travel inside it and are not set separately.
        FDb.setDatabaseName(BuildOdbcConnectionString(FEngine, params));
        FDb.setConnectOptions(
            timeout.isEmpty() ? QString() : QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=") + timeout);
    }
    if (!FDb.open())
        raise(FDb.lastError(), FEngine);
    FInTransaction = false;
}

// Closes the connection but leaves it registered for another Open; the destructor removes it. The
// transaction flag is cleared even when nothing was open.
void TQtSqlBackend::Close()
{
    if (FDb.isValid() && FDb.isOpen())
        FDb.close();
    FInTransaction = false;
}

bool TQtSqlBackend::Connected() const
{
    return FDb.isValid() && FDb.isOpen();
}

std::unique_ptr<IBackendStatement> TQtSqlBackend::CreateStatement()
{
    if (!Connected())
        throw EDatabaseEngineException(QStringLiteral("The database is not connected"));
    return std::make_unique<TQtSqlStatement>(FDb, FEngine);
}

void TQtSqlBackend::StartTransaction()
{
    if (!FDb.transaction())
        raise(FDb.lastError(), FEngine);
    // Set only after the driver has accepted the call, so a failed start leaves no transaction to
    // commit or roll back.
    FInTransaction = true;
}

void TQtSqlBackend::Commit()
{
    if (!FInTransaction)
        return;
    // Cleared before the driver call, so after a failed commit the backend no longer counts as
    // being in a transaction.
    FInTransaction = false;
    if (!FDb.commit())
        raise(FDb.lastError(), FEngine);
}

void TQtSqlBackend::Rollback()
{
    if (!FInTransaction)
        return;
    FInTransaction = false;
    if (!FDb.rollback())
        raise(FDb.lastError(), FEngine);
}

// Runs a metadata query and returns the first column of each row as text. Names are passed as
// bound values, so they need no quoting in the SQL.
QStringList TQtSqlBackend::column(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(FDb);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        raise(q.lastError(), FEngine);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        raise(q.lastError(), FEngine);
    QStringList result;
    while (q.next())
        result.append(q.value(0).toString());
    return result;
}

QStringList TQtSqlBackend::TableNames(bool includeSystem)
{
    if (FEngine == deMySQL || FEngine == deMariaDB) {
        // The query covers views as well as tables, limited to the current database. With no
        // database selected, DATABASE() is null and no name matches.
        QStringList names
            = column(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                                    "table_schema = DATABASE() ORDER BY table_name"),
                {});
        if (includeSystem)
            names += FDb.tables(QSql::SystemTables);
        return names;
    }
    // Combining two enumerators gives an integer, hence the cast back to the enum type.
    QSql::TableType types = QSql::TableType(QSql::Tables | QSql::Views);
    if (includeSystem)
        types = QSql::AllTables;
    return FDb.tables(types);
}

QStringList TQtSqlBackend::FieldNames(const QString &table)
{
    if (FEngine == deMySQL || FEngine == deMariaDB)
        return column(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                     "table_schema = DATABASE() AND table_name = ? "
                                     "ORDER BY ordinal_position"),
            { table });
    // ODBC reads the columns through the driver's catalog call, not through a statement.
    const QSqlRecord record = FDb.record(table);
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names.append(record.fieldName(i));
    return names;
}

QStringList TQtSqlBackend::IndexNames(const QString &table)
{
    // This view has one row per indexed column, so without DISTINCT an index over two columns
    // would be listed twice.
    if (FEngine == deMySQL || FEngine == deMariaDB)
        return column(
            QStringLiteral("SELECT DISTINCT index_name FROM information_schema.statistics "
                           "WHERE table_schema = DATABASE() AND table_name = ?"),
            { table });
    // SQL Server also lists a table without a clustered index as a row with a null name, which the
    // condition leaves out.
    if (FEngine == deSqlServer)
        return column(QStringLiteral("SELECT name FROM sys.indexes WHERE object_id = OBJECT_ID(?) "
                                     "AND name IS NOT NULL"),
            { table });
    // For the remaining engines only the primary index is reported, and a table without a named
    // one gives an empty list.
    const QSqlIndex primary = FDb.primaryIndex(table);
    return primary.name().isEmpty() ? QStringList() : QStringList { primary.name() };
}

// Raises in both cases; the flag only selects the message, and the path and password are not used.
void TQtSqlBackend::AccessMaintenance(const QString &, const QString &, bool repair)
{
    throw EDatabaseEngineException(repair
            ? QStringLiteral("Repairing Access databases is not available on this system.")
            : QStringLiteral("Compacting Access databases is not available on this system."));
}

} // namespace db
