/*
 * Turns schema requests into the SQL dialect of the connected engine and hands each statement to
 * ExecSQL. Column text comes from typeText and is completed by FieldDefinition, which AddField
 * puts into its ALTER TABLE. Catalogue lookups read name lists from FConnection under FLockObject,
 * and the existence checks search those lists ignoring ASCII case. Creating, altering and renaming
 * tables and adding fields go through such a check first; dropping, indexing and views go straight
 * to the engine, whose refusal arrives as an exception from ExecSQL.
 */
#include "db/DatabaseHandler.h"

#include <cctype>

namespace db {

namespace {

// The length test comes first, so b[i] stays in range in the loop. "Kunden" and "KUNDEN" match,
// while "Ä" and "ä" do not, since characters from 128 up are compared unchanged.
bool sameName(const QString &a, const QString &b)
{
    // ASCII letters only, as the engines' catalogues compare.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a[i];
        QChar y = b[i];
        // std::tolower is defined for unsigned char values and EOF, so the test also keeps larger
        // UTF-16 units away from it.
        if (x.unicode() < 128)
            x = QChar(QLatin1Char(char(std::tolower(x.unicode()))));
        if (y.unicode() < 128)
            y = QChar(QLatin1Char(char(std::tolower(y.unicode()))));
        if (x != y)
            return false;
    }
    return true;
}

// Walks the list up to the first match; an empty list gives false.
bool containsName(const QStringList &names, const QString &name)
{
    for (const QString &n : names)
        if (sameName(n, name))
            return true;
    return false;
}

// The engine's type text of a column; empty when the engine has none. withTail is cleared
// for types that take no default, NOT NULL or check after them.
QString typeText(TDatabaseEngine engine, TFieldType type, int32_t size, bool notNull,
    TDatabaseTextFormat textFormat, bool &withTail)
{
    // Set before any branch returns, so a branch has to touch it just when nothing may follow its
    // type.
    withTail = true;
    // Used by the string types alone, and there not by SQLite: a size of 50 gives " VARCHAR (50)"
    // on MySQL and plain " TEXT" on SQLite. For the other types the size has no effect.
    const QString sz = QString::number(size);
    const bool sqlite = engine == deSQLite;
    // Each type text begins with a blank because FieldDefinition appends it directly to the quoted
    // column name. A new type or engine has to keep that blank, or name and type run together on
    // engines that would otherwise read them apart.
    switch (type) {
    case ftString:
    case ftWideString:
        switch (engine) {
        case deAccess:
            return QStringLiteral(" Text (") + sz + QLatin1Char(')');
        case deSqlServer:
            return QStringLiteral(" [nvarchar] (") + sz + QLatin1Char(')');
        case deSQLite:
            return QStringLiteral(" TEXT");
        case deOracle:
            return QStringLiteral(" NVARCHAR2 (") + sz + QLatin1Char(')');
        case deMariaDB:
        case deMySQL:
            return QStringLiteral(" VARCHAR (") + sz + QLatin1Char(')');
        default:
            return QString();
        }
    case ftMemo:
    case ftWideMemo:
        switch (engine) {
        case deAccess:
            return QStringLiteral(" memo");
        case deSqlServer:
            return QStringLiteral(" nvarchar(MAX)");
        case deSQLite:
        case deMariaDB:
        case deMySQL:
            return QStringLiteral(" TEXT");
        case deOracle:
            // The one place where the text format matters: sfUnicode picks the national character
            // set type, any other format the plain one.
            return textFormat == sfUnicode ? QStringLiteral(" NCLOB") : QStringLiteral(" CLOB");
        default:
            return QString();
        }
    case ftFmtMemo:
    case ftFixedChar:
    case ftOraClob:
    case ftFixedWideChar:
        // Types that are mapped for SQLite alone return an empty text elsewhere, which
        // FieldDefinition turns into an exception.
        return sqlite ? QStringLiteral(" TEXT") : QString();
    case ftSmallint:
        switch (engine) {
        case deAccess:
            return QStringLiteral(" integer");
        case deSqlServer:
            return QStringLiteral(" [smallint]");
        case deSQLite:
            return QStringLiteral(" INTEGER");
        case deOracle:
            // Five digits hold the largest 16-bit value, 32767; the ten digits used for ftInteger
            // hold 2147483647 in the same way.
            return QStringLiteral(" NUMBER(5)");
        case deMariaDB:
        case deMySQL:
            return QStringLiteral(" SMALLINT");
        default:
            return QString();
        }
    case ftInteger:
        switch (engine) {
        case deAccess:
            return QStringLiteral(" Integer");
        case deSqlServer:
            return QStringLiteral(" [int]");
        case deSQLite:
        case deMariaDB:
        case deMySQL:
            return QStringLiteral(" INTEGER");
        case deOracle:
            return QStringLiteral(" NUMBER(10)");
        default:
            return QString();
        }
    case ftWord:
    case ftLargeint:
    case ftLongWord:
    case ftByte:
        return sqlite ? QStringLiteral(" INTEGER") : QString();
    case ftBoolean:
        switch (engine) {
        case deAccess:
            return QStringLiteral(" yesno");
        case deSqlServer:
            return QStringLiteral(" [bit]");
        case deSQLite:
            return QStringLiteral(" BOOLEAN");
        case deOracle:
            return QStringLiteral(" NUMBER(1)");
        case deMariaDB:
        case deMySQL:
            return QStringLiteral(" BIT");
        default:
            return QString();
        }
    case ftFloat:
        switch (engine) {
        case deAccess:
            return QStringLiteral(" float");
        case deSqlServer:
            return QStringLiteral(" [float]");
        case deSQLite:
            return QStringLiteral(" REAL");
        case deOracle:
            return QStringLiteral(" FLOAT(49)");
        case deMariaDB:
        case deMySQL:
            return QStringLiteral(" DOUBLE");
        default:
            return QString();
        }
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
        return sqlite ? QStringLiteral(" REAL") : QString();
    case ftDate:
    case ftTime:
    case ftDateTime:
        switch (engine) {
        case deAccess:
            return QStringLiteral(" datetime");
        case deSqlServer:
            return QStringLiteral(" [datetime]");
        case deSQLite:
            return QStringLiteral(" DATETIME");
        case deOracle:
            return QStringLiteral(" TIMESTAMP");
        case deMariaDB:
        case deMySQL:
            // MariaDB and MySQL get separate column types for date, time and both together. The
            // engines above store all three field types in one column type, so the distinction is
            // not visible in their tables.
            return type == ftDate
                ? QStringLiteral(" DATE")
                : (type == ftTime ? QStringLiteral(" TIME") : QStringLiteral(" DATETIME"));
        default:
            return QString();
        }
    case ftTimeStamp:
    case ftOraTimeStamp:
    case ftOraInterval:
    case ftTimeStampOffset:
        return sqlite ? QStringLiteral(" DATETIME") : QString();
    case ftBytes:
        if (engine == deSqlServer) {
            // SQL Server fills a rowversion column itself. Clearing the flag makes FieldDefinition
            // stop after the type, so NotNull, Default and CheckExpression have no effect on such
            // a column.
            withTail = false;
            return QStringLiteral(" [rowversion]");
        }
        return sqlite ? QStringLiteral(" BLOB") : QString();
    case ftAutoInc:
        switch (engine) {
        case deAccess:
            return QStringLiteral(" counter");
        case deSqlServer:
            // An identity column is NOT NULL in either case, and the words must appear once. With
            // notNull set, FieldDefinition appends them later; without it, they are part of the
            // type text here.
            return notNull ? QStringLiteral(" [int] IDENTITY (1, 1)")
                           : QStringLiteral(" [int] IDENTITY (1, 1) NOT NULL");
        case deMariaDB:
        case deMySQL:
            return QStringLiteral(" INT AUTO_INCREMENT");
        // SQLite and Oracle arrive here, so FieldDefinition throws for an ftAutoInc column on
        // these two.
        default:
            return QString();
        }
    case ftBlob:
        switch (engine) {
        case deAccess:
            return QStringLiteral(" longbinary");
        case deSqlServer:
            return QStringLiteral(" VARBINARY(MAX)");
        case deSQLite:
        case deOracle:
        case deMariaDB:
        case deMySQL:
            return QStringLiteral(" BLOB");
        default:
            return QString();
        }
    case ftVarBytes:
    case ftGraphic:
    case ftTypedBinary:
    case ftADT:
    case ftArray:
    case ftOraBlob:
    case ftVariant:
    case ftObject:
        return sqlite ? QStringLiteral(" BLOB") : QString();
    case ftGuid:
        switch (engine) {
        case deAccess:
            return QStringLiteral(" GUID");
        case deSqlServer:
            return QStringLiteral(" [uniqueidentifier]");
        case deSQLite:
            return QStringLiteral(" VARCHAR(38)");
        case deOracle:
            return QStringLiteral(" CHAR(38)");
        case deMariaDB:
        case deMySQL:
            return QStringLiteral(" VARCHAR (38)");
        default:
            return QString();
        }
    default:
        return QString();
    }
}

} // namespace

// Builds name, type, default, NOT NULL and check in that order. On SQL Server a string field Name
// of size 50 with NotNull and the default 'x' becomes [Name] [nvarchar] (50) DEFAULT 'x' NOT NULL.
// Default and CheckExpression are inserted as finished SQL, so a text default brings its own
// quotes.
QString TDatabaseHandler::FieldDefinition(const QString &FieldName, TFieldType FieldType,
    int32_t FieldSize, bool NotNull, const QString &Default, const QString &CheckExpression) const
{
    bool withTail = true;
    const QString type
        = typeText(FDatabaseType, FieldType, FieldSize, NotNull, FDatabaseTextFormat, withTail);
    // An empty type is how typeText reports a pair of engine and field type it has no mapping for.
    // Throwing here means that callers never get a column without a type, and the message carries
    // the number of the field type.
    if (type.isEmpty())
        throw EDatabaseHandlerException(
            QStringLiteral("TDatabaseHandler\r\nUnbekannter Feldtyp für \"") + FieldName
            + QStringLiteral("\" Datatype=") + QString::number(int(FieldType)));
    QString sql = QuoteIdentifier(FieldName) + type;
    if (!withTail)
        return sql;
    // The default has to stay ahead of NOT NULL and CHECK: Oracle accepts it only before the
    // inline constraints.
    if (!Default.isEmpty())
        sql += QStringLiteral(" DEFAULT ") + Default;
    if (NotNull)
        sql += QStringLiteral(" NOT NULL");
    if (!CheckExpression.isEmpty())
        sql += QStringLiteral(" CHECK (") + CheckExpression + QLatin1Char(')');
    return sql;
}

// Appends to List without clearing it, so a caller can collect names from several calls; entries
// already there remain.
void TDatabaseHandler::GetTableNames(QStringList &List, bool IncludeSysTables)
{
    std::lock_guard guard(FLockObject);
    if (!FConnection)
        throw EDatabaseEngineException(QStringLiteral("The database is not connected"));
    for (QString name : FConnection->TableNames(IncludeSysTables)) {
        // name is a copy, so the list being walked stays untouched. Without the removal, a name
        // delivered in double quotes would be longer than the bare one and TableExists would miss
        // it.
        name.remove(QLatin1Char('"'));
        List.append(name);
    }
}

// Starts from an empty list, so the result holds the names of this call alone.
QStringList TDatabaseHandler::GetTableNames(bool IncludeSysTables)
{
    QStringList list;
    GetTableNames(list, IncludeSysTables);
    return list;
}

// System tables are included, so their names count as taken for CreateTable and RenameTable too.
// The name is compared as given, neither trimmed nor unquoted: " Kunden" has seven characters and
// does not match "Kunden".
bool TDatabaseHandler::TableExists(const QString &TableName)
{
    return containsName(GetTableNames(true), TableName);
}

// Appends like GetTableNames, but leaves the names as the connection delivers them. TableName goes
// to the connection unquoted.
void TDatabaseHandler::GetFieldNames(QStringList &List, const QString &TableName)
{
    std::lock_guard guard(FLockObject);
    if (!FConnection)
        throw EDatabaseEngineException(QStringLiteral("The database is not connected"));
    List.append(FConnection->FieldNames(TableName));
}

QStringList TDatabaseHandler::GetFieldNames(const QString &TableName)
{
    QStringList list;
    GetFieldNames(list, TableName);
    return list;
}

// Reads the field list anew on each call; for many checks on one table, fetching GetFieldNames
// once saves the repeated lookups.
bool TDatabaseHandler::FieldExists(const QString &TableName, const QString &FieldName)
{
    return containsName(GetFieldNames(TableName), FieldName);
}

void TDatabaseHandler::GetIndexNames(QStringList &List, const QString &TableName)
{
    std::lock_guard guard(FLockObject);
    if (!FConnection)
        throw EDatabaseEngineException(QStringLiteral("The database is not connected"));
    List.append(FConnection->IndexNames(TableName));
}

QStringList TDatabaseHandler::GetIndexNames(const QString &TableName)
{
    QStringList list;
    GetIndexNames(list, TableName);
    return list;
}

// Looks among the indexes of the given table, so an index of the same name on another table is not
// what this asks for.
bool TDatabaseHandler::IndexExists(const QString &TableName, const QString &IndexName)
{
    return containsName(GetIndexNames(TableName), IndexName);
}

// Makes no existence check of its own; callers that accept a missing table ask TableExists first.
void TDatabaseHandler::DeleteTable(const QString &TableName)
{
    AddLog(QStringLiteral("TDatabaseHandler.DeleteTable: ") + TableName, llNormal);
    ExecSQL(QStringLiteral("DROP TABLE ") + QuoteIdentifier(TableName));
}

// Both names must be bare. They are quoted with QuoteWith, which does not recognise quotes already
// present and would make them part of the name, unlike QuoteIdentifier.
void TDatabaseHandler::RenameTable(const QString &TableNameOld, const QString &TableNameNew)
{
    AddLog(QStringLiteral("TDatabaseHandler.RenameTable: ") + TableNameOld + QStringLiteral(" => ")
            + TableNameNew,
        llNormal);
    const QString oldName = TableNameOld.trimmed();
    const QString newName = TableNameNew.trimmed();
    // Names differing just in ASCII case count as equal, so renaming "Kunden" to "KUNDEN" sends no
    // statement. Without this return the next check would find the table itself and report the
    // target as taken.
    if (sameName(oldName, newName))
        return;
    if (TableExists(TableNameNew))
        throw EDatabaseHandlerException(
            QStringLiteral("TDatabaseHandler.RenameTable: Zieltabelle \"") + TableNameNew
            + QStringLiteral("\" ist bereits vorhanden."));
    const QChar backquote = QLatin1Char('`');
    const QChar dquote = QLatin1Char('"');
    // Chooses by the configured type, which has several values for one engine, such as the two for
    // Access, rather than by FDatabaseType as DeleteIndex does.
    switch (FConfig.DatabaseType) {
    case dctAccessAccdb:
    case dctAccessMdb:
        // The Access branch copies the rows into a new table and then drops the old one. The order
        // matters: if the copy fails, ExecSQL throws and the original table is still there.
        ExecSQL(QStringLiteral("SELECT * INTO ") + bracketName(newName) + QStringLiteral(" FROM ")
            + bracketName(oldName));
        ExecSQL(QStringLiteral("DROP TABLE ") + bracketName(oldName));
        break;
    case dctSqlServer:
    case dctSqlServerNoMaintenance:
        // T-SQL accepts a procedure call without EXEC as long as it is the first statement of its
        // batch, so nothing may be put in front of it.
        ExecSQL(QStringLiteral("sp_rename ") + bracketName(oldName) + QStringLiteral(", ")
            + bracketName(newName));
        break;
    case dctSqlite:
        ExecSQL(QStringLiteral("ALTER TABLE ") + bracketName(oldName)
            + QStringLiteral(" RENAME TO ") + bracketName(newName));
        break;
    case dctMySql:
    case dctMySqlShrinkable:
        ExecSQL(QStringLiteral("ALTER TABLE ") + QuoteWith(oldName, backquote, backquote)
            + QStringLiteral(" RENAME TO ") + QuoteWith(newName, backquote, backquote));
        break;
    case dctOracle:
        ExecSQL(QStringLiteral("ALTER TABLE ") + QuoteWith(oldName, dquote, dquote)
            + QStringLiteral(" RENAME TO ") + QuoteWith(newName, dquote, dquote));
        break;
    default:
        break;
    }
}

// Throws when the table is already there. The caller owns the returned object; the last argument
// true distinguishes a new table from the existing one AlterTable passes on.
std::unique_ptr<TDatabaseTableCreator> TDatabaseHandler::CreateTable(const QString &TableName)
{
    if (TableExists(TableName))
        throw EDatabaseHandlerException(QStringLiteral("TDatabaseHandler.CreateTable: Tabelle \"")
            + TableName + QStringLiteral("\" ist bereits vorhanden."));
    return std::unique_ptr<TDatabaseTableCreator>(new TDatabaseTableCreator(this, TableName, true));
}

// The counterpart of CreateTable: here the table must exist. The same class does the work, but the
// caller gets it as a TDatabaseTableEditor.
std::unique_ptr<TDatabaseTableEditor> TDatabaseHandler::AlterTable(const QString &TableName)
{
    if (!TableExists(TableName))
        throw EDatabaseHandlerException(QStringLiteral("TDatabaseHandler.AlterTable: Tabelle \"")
            + TableName + QStringLiteral("\" ist nicht vorhanden."));
    // The object is later deleted through the TDatabaseTableEditor pointer, which requires a
    // virtual destructor in that class.
    return std::unique_ptr<TDatabaseTableEditor>(new TDatabaseTableCreator(this, TableName, false));
}

// With the fields A and B, SQL Server gets CREATE VIEW [V] ([A],[B]) AS followed by Select, which
// is inserted unchanged.
void TDatabaseHandler::CreateView(
    const QString &ViewName, const QString &Select, const QStringList &FieldNames)
{
    QString sql = QStringLiteral("CREATE VIEW ") + QuoteIdentifier(ViewName);
    // An empty list must leave out the parentheses as well; the view then takes its column names
    // from the SELECT.
    if (!FieldNames.isEmpty()) {
        QStringList names;
        for (const QString &name : FieldNames)
            names.append(QuoteIdentifier(name));
        sql += QStringLiteral(" (") + names.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    sql += QStringLiteral(" AS ") + Select;
    ExecSQL(sql);
}

void TDatabaseHandler::DeleteView(const QString &ViewName)
{
    ExecSQL(QStringLiteral("DROP VIEW ") + QuoteIdentifier(ViewName));
}

// Returns true when the field was added and false when the name was already there. An existing
// field is not compared with the requested type or size, so false does not mean that the
// definitions agree.
bool TDatabaseHandler::AddField(const QString &TableName, const QString &FieldName,
    TFieldType FieldType, int32_t FieldSize, bool NotNull, const QString &Default,
    const QString &CheckExpression)
{
    if (FieldExists(TableName, FieldName)) {
        AddLog(QStringLiteral("TDatabaseHandler.AddField: ") + TableName + QLatin1Char('.')
                + FieldName + QStringLiteral(" : Feld ist bereits vorhanden"),
            llDebug);
        return false;
    }
    AddLog(QStringLiteral("TDatabaseHandler.AddField: ") + TableName + QLatin1Char('.') + FieldName,
        llDebug);
    // FieldDefinition is evaluated before ExecSQL runs, so an unmapped type throws with the table
    // unchanged. SQL Server refuses a NOT NULL column without a default once the table has rows.
    ExecSQL(QStringLiteral("ALTER TABLE ") + QuoteIdentifier(TableName) + QStringLiteral(" ADD ")
        + FieldDefinition(FieldName, FieldType, FieldSize, NotNull, Default, CheckExpression));
    return true;
}

// Same operation with name and type swapped; the type of the second argument selects the overload.
bool TDatabaseHandler::AddField(const QString &TableName, TFieldType FieldType,
    const QString &FieldName, int32_t FieldSize, bool NotNull, const QString &Default,
    const QString &CheckExpression)
{
    return AddField(TableName, FieldName, FieldType, FieldSize, NotNull, Default, CheckExpression);
}

// The order of FieldNames becomes the column order of the index, which decides the searches it can
// serve. Each name is quoted by itself before joining, so a comma inside a name does not split it.
void TDatabaseHandler::AddIndex(const QString &TableName, const QString &IndexName,
    const QStringList &FieldNames, bool IsUnique)
{
    QStringList names;
    for (const QString &name : FieldNames)
        names.append(QuoteIdentifier(name));
    const QString list = names.join(QLatin1Char(','));
    // Brings its own leading blank, giving "CREATE  UNIQUE INDEX" or "CREATE  INDEX"; the doubled
    // blank means nothing to SQL.
    const QString unique = IsUnique ? QStringLiteral(" UNIQUE") : QString();
    // dctSqlServerNoMaintenance takes the general form below. The index is the same kind, since
    // SQL Server creates a nonclustered one when the word is left out.
    if (FConfig.DatabaseType == dctSqlServer)
        ExecSQL(QStringLiteral("CREATE ") + unique + QStringLiteral(" NONCLUSTERED INDEX ")
            + bracketName(IndexName) + QStringLiteral(" ON ") + bracketName(TableName)
            + QStringLiteral(" (") + list + QLatin1Char(')'));
    else
        ExecSQL(QStringLiteral("CREATE ") + unique + QStringLiteral(" INDEX ")
            + QuoteIdentifier(IndexName) + QStringLiteral(" ON ") + QuoteIdentifier(TableName)
            + QStringLiteral(" (") + list + QLatin1Char(')'));
}

void TDatabaseHandler::AddIndex(
    const QString &TableName, const QString &IndexName, const QString &FieldName, bool IsUnique)
{
    AddIndex(TableName, IndexName, QStringList { FieldName }, IsUnique);
}

// Expects bare names like RenameTable, because they are quoted without looking for existing
// quotes.
void TDatabaseHandler::DeleteIndex(const QString &TableName, const QString &IndexName)
{
    const QChar backquote = QLatin1Char('`');
    const QChar dquote = QLatin1Char('"');
    switch (FDatabaseType) {
    case deAccess:
        ExecSQL(QStringLiteral("DROP INDEX ") + bracketName(IndexName) + QStringLiteral(" ON ")
            + bracketName(TableName));
        break;
    // SQL Server gets the table in front of the index, as in DROP INDEX [Kunden].[IX_Name].
    case deSqlServer:
        ExecSQL(QStringLiteral("DROP INDEX ") + bracketName(TableName) + QLatin1Char('.')
            + bracketName(IndexName));
        break;
    // SQLite, like Oracle below, finds an index by its name without the table, so TableName is not
    // used in these two branches.
    case deSQLite:
        ExecSQL(QStringLiteral("DROP INDEX ") + bracketName(IndexName));
        break;
    case deOracle:
        ExecSQL(QStringLiteral("DROP INDEX ") + QuoteWith(IndexName, dquote, dquote));
        break;
    case deMariaDB:
    case deMySQL:
        ExecSQL(QStringLiteral("DROP INDEX ") + QuoteWith(IndexName, backquote, backquote)
            + QStringLiteral(" ON ") + QuoteWith(TableName, backquote, backquote));
        break;
    default:
        break;
    }
}

} // namespace db
