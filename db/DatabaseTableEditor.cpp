/*
 * Builds the SQL for one table from queued columns and constraints and runs it through the
 * handler. A column is kept as a TFieldInfo with its own SQL fragment, while table-wide
 * constraints gather as text in FConstraints. Execute joins both into CREATE TABLE or, in alter
 * mode, adds the missing columns one by one. Constraints refer to columns by zero-based position
 * in FFields, so the columns must be added first. A column's KeyType records its key role and
 * blocks a second one.
 */
#include "db/DatabaseTableEditor.h"

#include "db/DatabaseExceptions.h"
#include "db/DatabaseHandler.h"

namespace db {

namespace {

const QString alterModeMessage
    = QStringLiteral("Einer Existierenden Tabelle kann dieser Constraint nicht angefügt werden.");
const QString primaryKeyTwiceMessage
    = QStringLiteral("Es wurde Bereits ein Primärschlüssel angefügt.");
const QString emptyIndexListMessage
    = QStringLiteral("Die Anzahl der FieldIndizes darf nich Null sein.");

} // namespace

// Asks the handler once, here, so Handler must not be null and the mode stays as found until
// Execute creates the table.
TDatabaseTableEditor::TDatabaseTableEditor(TDatabaseHandler *Handler, const QString &TableName)
    : TDatabaseTableEditor(Handler, TableName, !Handler->TableExists(TableName))
{
}

// An existing table counts as having its primary key already, without a look at the database.
TDatabaseTableEditor::TDatabaseTableEditor(
    TDatabaseHandler *Handler, const QString &TableName, bool CreateTable)
    : FHandler(Handler)
    , FHasPrimaryKey(!CreateTable)
    , FCreateTable(CreateTable)
    , FTableName(TableName)
{
}

// Keeps the separate parts beside the finished SQL because AddForeignKey builds the definition
// again from them. After the call the new column has the index FieldCount() - 1.
void TDatabaseTableEditor::AddField(TFieldType FieldType, const QString &FieldName,
    int32_t FieldSize, bool NotNull, const QString &Default, const QString &CheckExpression)
{
    auto info = std::make_unique<TFieldInfo>();
    info->FieldName = FieldName;
    info->FieldType = FieldType;
    info->FieldSize = FieldSize;
    info->NotNull = NotNull;
    info->Default = Default;
    info->CheckExpression = CheckExpression;
    info->SQL = FHandler->FieldDefinition(
        FieldName, FieldType, FieldSize, NotNull, Default, CheckExpression);
    FFields.push_back(std::move(info));
}

// The alter branch of Execute does not read FConstraints, so a table-wide constraint accepted in
// that mode would be dropped silently.
void TDatabaseTableEditor::checkCreateMode() const
{
    if (!FCreateTable)
        throw EDatabaseHandlerException(alterModeMessage);
}

// Throws unless the index names an added column with no key role yet. SingleForeign asks for the
// further check that a foreign key inside a column definition needs in alter mode.
void TDatabaseTableEditor::checkFieldIndex(int FieldIndex, bool SingleForeign) const
{
    if (FieldIndex < 0 || FieldIndex >= int(FFields.size()))
        throw EInvalidOperation(QStringLiteral("Ein Feld mit dem Index %1 wurde noch nicht "
                                               "hinzugefügt.")
                                    .arg(FieldIndex));
    const TFieldInfo &field = *FFields[size_t(FieldIndex)];
    if (field.KeyType != dktNone)
        throw EDatabaseHandlerException(
            QStringLiteral("Ein Feld mit dem Index %1 kann kein Constraint zugewieden werden.")
                .arg(FieldIndex));
    // ADD puts the default into rows the table may already hold, and a value other than NULL would
    // need a matching row in the foreign table. On a nullable column an empty default or " null "
    // passes, while "0" throws.
    if (SingleForeign && !FCreateTable) {
        const QString def = field.Default.trimmed();
        if (field.NotNull
            || !(def.isEmpty() || def.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0))
            throw EDatabaseHandlerException(QStringLiteral(
                "Das Feld darf Kein NOT NULL oder einen Dafault anders als NULL haben"));
    }
}

// Indexes are not checked here, so callers run checkFieldIndex on the whole list first. Names
// follow the order of the list, not of the columns: {2, 0} puts column 2 first.
QString TDatabaseTableEditor::quotedNames(const QList<int> &FieldIndizes) const
{
    QStringList names;
    for (int index : FieldIndizes)
        names.append(FHandler->QuoteIdentifier(FFields[size_t(index)]->FieldName));
    return names.join(QLatin1Char(','));
}

QString TDatabaseTableEditor::foreignClauses(TForeignAction OnUpdate, TForeignAction OnDelete) const
{
    QString sql;
    if (OnUpdate == dfaCascade) {
        // Only the cascade is left out for Oracle, with a log entry; the foreign key itself is
        // still created.
        if (FHandler->DatabaseType() == deOracle)
            FHandler->AddLog(QStringLiteral("\"CASCADE\" for \"ON UPDATE\" is not Supported in "
                                            "Oracle"),
                llNormal);
        else
            sql += QStringLiteral(" ON UPDATE CASCADE");
    } else if (OnUpdate == dfaSetNull) {
        sql += QStringLiteral(" ON UPDATE SET NULL");
    }
    if (OnDelete == dfaCascade)
        sql += QStringLiteral(" ON DELETE CASCADE");
    else if (OnDelete == dfaSetNull)
        sql += QStringLiteral(" ON DELETE SET NULL");
    return sql;
}

void TDatabaseTableEditor::AddForeignKey(
    int FieldIndex, const QString &ForeignTable, TForeignAction OnUpdate, TForeignAction OnDelete)
{
    AddForeignKey(FieldIndex, ForeignTable, QString(), OnUpdate, OnDelete);
}

void TDatabaseTableEditor::AddForeignKey(int FieldIndex, const QString &ForeignTable,
    const QString &ForeignField, TForeignAction OnUpdate, TForeignAction OnDelete)
{
    checkFieldIndex(FieldIndex, true);
    TFieldInfo &field = *FFields[size_t(FieldIndex)];
    field.KeyType = dktForeignSingle;
    // Starts from the stored parts and later replaces the old fragment, so the reference travels
    // inside the column definition. That makes it usable in alter mode too, but there it reaches
    // only columns that Execute adds.
    QString sql = FHandler->FieldDefinition(field.FieldName, field.FieldType, field.FieldSize,
        field.NotNull, field.Default, field.CheckExpression);
    const TDatabaseEngine engine = FHandler->DatabaseType();
    if (engine == deMariaDB || engine == deMySQL)
        sql += QStringLiteral(" FOREIGN KEY");
    sql += QStringLiteral(" REFERENCES ") + FHandler->QuoteIdentifier(ForeignTable);
    if (!ForeignField.isEmpty())
        sql += QStringLiteral(" (") + FHandler->QuoteIdentifier(ForeignField) + QLatin1Char(')');
    sql += foreignClauses(OnUpdate, OnDelete);
    field.SQL = sql;
}

QString TDatabaseTableEditor::CreateStatement() const
{
    QStringList columns;
    for (const auto &field : FFields)
        columns.append(field->SQL);
    QString sql = QStringLiteral("CREATE TABLE ") + FHandler->QuoteIdentifier(FTableName)
        + QStringLiteral(" (") + columns.join(QStringLiteral(", "));
    // Constraints come after all columns, whatever the order of the calls: columns a and b with
    // one constraint c give (a, b, c).
    for (const QString &constraint : FConstraints)
        sql += QStringLiteral(", ") + constraint;
    return sql + QLatin1Char(')');
}

bool TDatabaseTableEditor::Execute()
{
    if (FFields.empty())
        return false;
    if (!FCreateTable) {
        if (!FHandler->TableExists(FTableName))
            return true;
        // Compares by name only, so a column that is already there is skipped even if its type or
        // default differs. Each missing column gets its own ALTER TABLE; a repeated call therefore
        // takes up just those still absent.
        for (const auto &field : FFields)
            if (!FHandler->FieldExists(FTableName, field->FieldName))
                FHandler->ExecSQL(QStringLiteral("ALTER TABLE ")
                    + FHandler->QuoteIdentifier(FTableName) + QStringLiteral(" ADD ") + field->SQL);
        return true;
    }
    // The table may have appeared since the constructor looked, so the handler is asked again. The
    // editor then stays in create mode.
    if (FHandler->TableExists(FTableName))
        return false;
    FHandler->ExecSQL(CreateStatement());
    // From now on added columns go out as ALTER TABLE on the next Execute, and checkCreateMode
    // refuses table-wide constraints.
    FCreateTable = false;
    return true;
}

// ---- creator -------------------------------------------------------------------------------

TDatabaseTableCreator::TDatabaseTableCreator(TDatabaseHandler *Handler, const QString &TableName)
    : TDatabaseTableEditor(Handler, TableName)
{
}

TDatabaseTableCreator::TDatabaseTableCreator(
    TDatabaseHandler *Handler, const QString &TableName, bool CreateTable)
    : TDatabaseTableEditor(Handler, TableName, CreateTable)
{
}

// Writes the column's SQL for each engine instead of calling FieldDefinition, since the
// auto-increment syntax differs; FieldType stays ftUnknown. The column takes up an index in
// FFields like the others, but its KeyType keeps it out of further key constraints.
void TDatabaseTableCreator::AddPrimaryKeyField(const QString &FieldName, bool ForceAutoInc)
{
    checkCreateMode();
    if (FHasPrimaryKey)
        throw EDatabaseHandlerException(primaryKeyTwiceMessage);
    FHasPrimaryKey = true;
    auto info = std::make_unique<TFieldInfo>();
    info->FieldName = FieldName;
    info->FieldType = ftUnknown;
    info->NotNull = true;
    info->KeyType = ForceAutoInc ? dktPrimaryAutoInc : dktPrimaryStandard;
    const QChar bracketOpen = QLatin1Char('[');
    const QChar bracketClose = QLatin1Char(']');
    const QChar dquote = QLatin1Char('"');
    const QChar backquote = QLatin1Char('`');
    switch (FHandler->DatabaseType()) {
    case deAccess:
        info->SQL = FHandler->QuoteWith(FieldName, bracketOpen, bracketClose)
            + (ForceAutoInc ? QStringLiteral(" AUTOINCREMENT PRIMARY KEY NOT NULL")
                            : QStringLiteral(" INTEGER PRIMARY KEY NOT NULL"));
        break;
    case deSqlServer:
        info->SQL = FHandler->QuoteWith(FieldName, bracketOpen, bracketClose)
            + (ForceAutoInc ? QStringLiteral(" int IDENTITY(1,1) PRIMARY KEY NOT NULL")
                            : QStringLiteral(" int PRIMARY KEY NOT NULL"));
        break;
    // SQLite accepts AUTOINCREMENT only on a column declared INTEGER PRIMARY KEY, so the type must
    // stay exactly this.
    case deSQLite:
        info->SQL = FHandler->QuoteWith(FieldName, bracketOpen, bracketClose)
            + (ForceAutoInc ? QStringLiteral(" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT")
                            : QStringLiteral(" INTEGER NOT NULL PRIMARY KEY"));
        break;
    case deOracle:
        info->SQL = FHandler->QuoteWith(FieldName, dquote, dquote)
            + (ForceAutoInc ? QStringLiteral(" NUMBER GENERATED ALWAYS AS IDENTITY(START "
                                             "with 1 INCREMENT by 1) PRIMARY KEY")
                            : QStringLiteral(" NUMBER(10) PRIMARY KEY"));
        break;
    case deMariaDB:
    case deMySQL: {
        // The key goes into FConstraints instead of the column here. MySQL requires an
        // AUTO_INCREMENT column to be a key, so the two pieces belong together.
        const QString name = FHandler->QuoteWith(FieldName, backquote, backquote);
        info->SQL = name
            + (ForceAutoInc ? QStringLiteral(" INT UNSIGNED AUTO_INCREMENT")
                            : QStringLiteral(" INT UNSIGNED"));
        FConstraints.append(QStringLiteral("PRIMARY KEY (") + name + QLatin1Char(')'));
        break;
    }
    default:
        break;
    }
    FFields.push_back(std::move(info));
}

void TDatabaseTableCreator::AddUniqueField(TFieldType FieldType, const QString &FieldName,
    int32_t FieldSize, bool NotNull, const QString &Default)
{
    // Must run before AddField, or a refused call would leave a plain column behind.
    checkCreateMode();
    AddField(FieldType, FieldName, FieldSize, NotNull, Default, QString());
    TFieldInfo &field = *FFields.back();
    field.SQL += QStringLiteral(" UNIQUE");
    // Without this mark AddForeignKey would accept the column and rebuild its SQL, losing the
    // UNIQUE just appended.
    field.KeyType = dktUniqueSingle;
}

void TDatabaseTableCreator::AddPrimaryKey(const QList<int> &FieldIndizes)
{
    checkCreateMode();
    if (FHasPrimaryKey)
        throw EDatabaseHandlerException(primaryKeyTwiceMessage);
    if (FieldIndizes.isEmpty())
        throw EDatabaseHandlerException(emptyIndexListMessage);
    // Two passes, so that a bad index changes nothing: with three columns, {0, 5} throws at 5
    // while column 0 is still dktNone.
    for (int index : FieldIndizes)
        checkFieldIndex(index, false);
    for (int index : FieldIndizes)
        FFields[size_t(index)]->KeyType = dktPrimaryMulti;
    FHasPrimaryKey = true;
    FConstraints.append(
        QStringLiteral("PRIMARY KEY (") + quotedNames(FieldIndizes) + QLatin1Char(')'));
}

void TDatabaseTableCreator::AddUnique(const QList<int> &FieldIndizes)
{
    checkCreateMode();
    if (FieldIndizes.isEmpty())
        throw EDatabaseHandlerException(emptyIndexListMessage);
    for (int index : FieldIndizes)
        checkFieldIndex(index, false);
    for (int index : FieldIndizes)
        FFields[size_t(index)]->KeyType = dktUniqueMulti;
    FConstraints.append(QStringLiteral("UNIQUE (") + quotedNames(FieldIndizes) + QLatin1Char(')'));
}

void TDatabaseTableCreator::AddForeignKey(const QList<int> &FieldIndizes,
    const QString &ForeignTable, const QStringList &ForeignFields, TForeignAction OnUpdate,
    TForeignAction OnDelete)
{
    checkCreateMode();
    if (FieldIndizes.isEmpty())
        throw EDatabaseHandlerException(emptyIndexListMessage);
    // Columns pair up by position, so the lists must be equally long. This also guarantees that
    // ForeignFields.first() below has an element.
    if (FieldIndizes.size() != ForeignFields.size())
        throw EDatabaseHandlerException(
            QStringLiteral("Die Anzahl der FieldIndizes und ForeignFields müssen übereinstimmen."));
    // A single column carries the reference in its own definition, and nothing goes into
    // FConstraints.
    if (FieldIndizes.size() == 1) {
        TDatabaseTableEditor::AddForeignKey(
            FieldIndizes.first(), ForeignTable, ForeignFields.first(), OnUpdate, OnDelete);
        return;
    }
    for (int index : FieldIndizes)
        checkFieldIndex(index, false);
    for (int index : FieldIndizes)
        FFields[size_t(index)]->KeyType = dktForeignMulti;
    QStringList foreign;
    for (const QString &name : ForeignFields)
        foreign.append(FHandler->QuoteIdentifier(name));
    FConstraints.append(QStringLiteral("FOREIGN KEY (") + quotedNames(FieldIndizes)
        + QStringLiteral(") REFERENCES ") + FHandler->QuoteIdentifier(ForeignTable)
        + QStringLiteral(" (") + foreign.join(QLatin1Char(',')) + QLatin1Char(')')
        + foreignClauses(OnUpdate, OnDelete));
}

// Expression goes in as given, without quoting, so it must already suit the engine. An empty one
// returns before the mode check and does not throw in alter mode. No column is marked, so checked
// columns can still take a key.
void TDatabaseTableCreator::AddCheck(const QString &Expression)
{
    if (Expression.isEmpty())
        return;
    checkCreateMode();
    if (FHandler->DatabaseType() == deMariaDB)
        FConstraints.append(QStringLiteral("CONSTRAINT CHECK (") + Expression + QLatin1Char(')'));
    else
        FConstraints.append(QStringLiteral("CHECK (") + Expression + QLatin1Char(')'));
}

} // namespace db
