/*
 * Checks the schema statements the database handler writes for each kind of engine, and the
 * conditions under which it refuses to write them. Nearly all tests use a recording fixture: the
 * handler is built for one configuration type, the calls are made, and the texts collected in the
 * recording are compared character for character, spaces and quoting included. Table editors
 * gather columns and constraints first and send them only on Execute; columns are addressed by the
 * index of their adding. The last test runs against a real SQLite database instead, where the
 * answers come from the actual schema.
 */
#include "DbTestSupport.h"

#include "db/DatabaseHandler.h"

#include <gtest/gtest.h>

using namespace db;

namespace {

TEST(TableEditorTest, ColumnDefinitionsPerEngine)
{
    // One column per row. The row gives the arguments of FieldDefinition and the exact text
    // expected, so a new type or engine needs only a new row.
    struct Case
    {
        TDatabaseConfigType type;
        TFieldType fieldType;
        const char *name;
        // A size of 0 does not mean that the text has no length: a GUID on SQLite is still
        // VARCHAR(38). In the other direction, SQLite drops a given size, so a string of 255 is
        // plain TEXT.
        int size;
        bool notNull;
        const char *defaultValue;
        const char *check;
        const char *sql;
    };
    // Some types overrule the arguments. An SQL Server identity column says NOT NULL whether
    // notNull is false or true, and the rowversion row passes NOT NULL, a default and a check, yet
    // expects none of them in the text. Elsewhere the default comes before NOT NULL, as in
    // "DEFAULT 0 NOT NULL".
    const Case cases[] = {
        { dctSqlServer, ftString, "Name", 255, false, "", "", "[Name] [nvarchar] (255)" },
        { dctSqlite, ftString, "Name", 255, false, "", "", "[Name] TEXT" },
        { dctMySql, ftWideString, "Name", 40, false, "", "", "`Name` VARCHAR (40)" },
        { dctOracle, ftString, "Name", 40, false, "", "", "\"Name\" NVARCHAR2 (40)" },
        { dctAccessMdb, ftString, "Name", 40, false, "", "", "[Name] Text (40)" },
        { dctSqlite, ftInteger, "State", 0, true, "0", "", "[State] INTEGER DEFAULT 0 NOT NULL" },
        { dctSqlite, ftLargeint, "Big", 0, false, "", "Big > 0", "[Big] INTEGER CHECK (Big > 0)" },
        { dctSqlServer, ftAutoInc, "ID", 0, false, "", "", "[ID] [int] IDENTITY (1, 1) NOT NULL" },
        { dctSqlServer, ftAutoInc, "ID", 0, true, "", "", "[ID] [int] IDENTITY (1, 1) NOT NULL" },
        { dctSqlServer, ftBytes, "RV", 0, true, "1", "RV > 0", "[RV] [rowversion]" },
        { dctOracle, ftWideMemo, "Text", 0, false, "", "", "\"Text\" NCLOB" },
        { dctMySql, ftDate, "Day", 0, false, "", "", "`Day` DATE" },
        { dctMySql, ftTime, "At", 0, false, "", "", "`At` TIME" },
        { dctMySql, ftBoolean, "Flag", 0, true, "0", "", "`Flag` BIT DEFAULT 0 NOT NULL" },
        { dctSqlServer, ftGuid, "G", 0, false, "", "", "[G] [uniqueidentifier]" },
        { dctSqlite, ftGuid, "G", 0, false, "", "", "[G] VARCHAR(38)" },
        { dctAccessAccdb, ftBlob, "B", 0, false, "", "", "[B] longbinary" },
        { dctSqlServer, ftBlob, "B", 0, false, "", "", "[B] VARBINARY(MAX)" },
        { dctSqlite, ftFloat, "R", 0, false, "", "", "[R] REAL" },
        { dctOracle, ftFloat, "R", 0, false, "", "", "\"R\" FLOAT(49)" },
    };
    for (const Case &c : cases) {
        // The configuration type is given when the fixture is built, so every row needs a fixture
        // of its own.
        dbtest::RecordingFixture f(c.type);
        EXPECT_EQ(f.handler->FieldDefinition(QLatin1String(c.name), c.fieldType, c.size, c.notNull,
                      QLatin1String(c.defaultValue), QLatin1String(c.check)),
            QLatin1String(c.sql))
            << c.sql;
    }
    dbtest::RecordingFixture f(dctSqlServer);
    // SQL Server gets no definition for ftLargeint, although the SQLite row above maps the same
    // type to INTEGER. The message is compared as a whole, line break and type number included, so
    // renumbering the field types would fail here as well.
    try {
        f.handler->FieldDefinition(QStringLiteral("Big"), ftLargeint, 0, false, {}, {});
        ADD_FAILURE() << "no exception";
    } catch (const EDatabaseHandlerException &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("TDatabaseHandler\r\nUnbekannter Feldtyp für \"Big\" Datatype=25"));
    }
}

// The same three additions (key, column, check) must end in a single CREATE TABLE per engine.
// MySQL differs in its layout: the key column carries no key clause, and PRIMARY KEY follows after
// the columns, ahead of the check.
TEST(TableEditorTest, CreateTableTextPerEngine)
{
    struct Case
    {
        TDatabaseConfigType type;
        const char *sql;
    };
    const Case cases[] = {
        { dctSqlite,
            "CREATE TABLE [T] ([ID] INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, [Name] "
            "TEXT, CHECK (Name <> ''))" },
        { dctSqlServer,
            "CREATE TABLE [T] ([ID] int IDENTITY(1,1) PRIMARY KEY NOT NULL, [Name] "
            "[nvarchar] (50), CHECK (Name <> ''))" },
        { dctMySql,
            "CREATE TABLE `T` (`ID` INT UNSIGNED AUTO_INCREMENT, `Name` VARCHAR (50), "
            "PRIMARY KEY (`ID`), CHECK (Name <> ''))" },
        { dctOracle,
            "CREATE TABLE \"T\" (\"ID\" NUMBER GENERATED ALWAYS AS IDENTITY(START with 1 "
            "INCREMENT by 1) PRIMARY KEY, \"Name\" NVARCHAR2 (50), CHECK (Name <> ''))" },
        { dctAccessMdb,
            "CREATE TABLE [T] ([ID] AUTOINCREMENT PRIMARY KEY NOT NULL, [Name] Text "
            "(50), CHECK (Name <> ''))" },
    };
    for (const Case &c : cases) {
        dbtest::RecordingFixture f(c.type);
        auto creator = f.handler->CreateTable(QStringLiteral("T"));
        // Create mode holds while the table is being described and ends with Execute, as the check
        // at the end of the loop shows.
        EXPECT_TRUE(creator->CreateMode());
        creator->AddPrimaryKeyField(QStringLiteral("ID"), true);
        creator->AddField(ftString, QStringLiteral("Name"), 50);
        creator->AddCheck(QStringLiteral("Name <> ''"));
        EXPECT_TRUE(creator->Execute());
        // Comparing with a list of one text also proves that nothing else was sent, before or
        // after it.
        EXPECT_EQ(f.recording->Executed(), QStringList { QLatin1String(c.sql) }) << c.sql;
        EXPECT_FALSE(creator->CreateMode());
    }
    dbtest::RecordingFixture f(dctSqlite);
    auto plain = f.handler->CreateTable(QStringLiteral("P"));
    plain->AddPrimaryKeyField(QStringLiteral("ID"), false);
    // The column's text is complete as soon as the field is added; Execute isn't needed to read
    // it. Without the auto-increment flag only AUTOINCREMENT is missing compared to the SQLite row
    // above.
    EXPECT_EQ(plain->Field(0).SQL, QStringLiteral("[ID] INTEGER NOT NULL PRIMARY KEY"));
}

TEST(TableEditorTest, ConstraintsOfTheCreator)
{
    dbtest::RecordingFixture f(dctMySql, llNormal);
    // The five columns get the indexes 0 to 4 in the order of these calls; everything below refers
    // to them by index.
    auto c = f.handler->CreateTable(QStringLiteral("T"));
    c->AddField(ftInteger, QStringLiteral("a"));
    c->AddField(ftInteger, QStringLiteral("b"));
    c->AddField(ftInteger, QStringLiteral("c"));
    c->AddField(ftInteger, QStringLiteral("d"));
    c->AddField(ftInteger, QStringLiteral("e"));
    // The order of the indexes is the order in the constraint, not the order of the columns: 2, 0
    // gives c before a.
    c->AddUnique(QList<int> { 2, 0 });
    EXPECT_EQ(c->Constraints().last(), QStringLiteral("UNIQUE (`c`,`a`)"));
    try {
        // With five columns, 5 is the first index past the end. This is reported as
        // EInvalidOperation, whereas the refusals below use EDatabaseHandlerException.
        c->AddUnique(5);
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidOperation &e) {
        EXPECT_EQ(
            e.Message(), QStringLiteral("Ein Feld mit dem Index 5 wurde noch nicht hinzugefügt."));
    }
    try {
        // Column 0 does exist, so this is a different refusal from the one for a missing index,
        // with its own message and exception type.
        c->AddPrimaryKey(0);
        ADD_FAILURE() << "no exception";
    } catch (const EDatabaseHandlerException &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Ein Feld mit dem Index 0 kann kein Constraint zugewieden werden."));
    }
    EXPECT_THROW(c->AddUnique(QList<int> {}), EDatabaseHandlerException);
    // Two columns against one referenced name: the two lists must be of equal length. The call
    // below repeats the same columns with two names and must succeed, so a refused call may not
    // leave them marked as used.
    EXPECT_THROW(c->AddForeignKey(QList<int> { 1, 3 }, QStringLiteral("R"), { QStringLiteral("x") },
                     dfaCascade, dfaSetNull),
        EDatabaseHandlerException);
    c->AddForeignKey(QList<int> { 1, 3 }, QStringLiteral("R"),
        { QStringLiteral("x"), QStringLiteral("y") }, dfaCascade, dfaSetNull);
    EXPECT_EQ(c->Constraints().last(),
        QStringLiteral("FOREIGN KEY (`b`,`d`) REFERENCES `R` (`x`,`y`) "
                       "ON UPDATE CASCADE ON DELETE SET NULL"));
    // A foreign key over one column goes into that column's own text instead of the constraint
    // list, so the count must stay the same. The undefined update action leaves out the ON UPDATE
    // part altogether.
    const int constraints = c->Constraints().size();
    c->AddForeignKey(
        QList<int> { 4 }, QStringLiteral("R"), { QStringLiteral("z") }, dfaUndefined, dfaCascade);
    EXPECT_EQ(c->Constraints().size(), constraints);
    EXPECT_EQ(c->Field(4).SQL,
        QStringLiteral("`e` INTEGER FOREIGN KEY REFERENCES `R` (`z`) ON DELETE CASCADE"));
    EXPECT_THROW(c->AddPrimaryKey(QList<int> {}), EDatabaseHandlerException);
}

// Both ways of setting a primary key share one guard: after AddPrimaryKeyField, neither a second
// key column nor a key over an existing column is accepted.
TEST(TableEditorTest, PrimaryKeysOnlyOnce)
{
    dbtest::RecordingFixture f(dctSqlite);
    auto c = f.handler->CreateTable(QStringLiteral("T"));
    c->AddPrimaryKeyField(QStringLiteral("ID"), true);
    const QString twice = QStringLiteral("Es wurde Bereits ein Primärschlüssel angefügt.");
    // Two lambdas have two different types, and a braced list in a range-for needs a single one,
    // hence the std::function wrappers.
    for (auto add :
        { std::function<void()>([&] { c->AddPrimaryKeyField(QStringLiteral("X"), false); }),
            std::function<void()>([&] { c->AddPrimaryKey(0); }) }) {
        try {
            add();
            ADD_FAILURE() << "no exception";
        } catch (const EDatabaseHandlerException &e) {
            EXPECT_EQ(e.Message(), twice);
        }
    }
    // An editor without columns runs nothing, constraints or not.
    auto empty = f.handler->CreateTable(QStringLiteral("E"));
    // The check alone must not lead to a CREATE TABLE without columns: Execute returns false and
    // sends nothing.
    empty->AddCheck(QStringLiteral("1 = 1"));
    EXPECT_FALSE(empty->Execute());
    EXPECT_TRUE(f.recording->Executed().isEmpty());
}

TEST(TableEditorTest, OracleCannotCascadeUpdates)
{
    // The update action is dropped with a log entry rather than an exception, and the delete
    // action stays. Without a referenced column the text names only the table.
    dbtest::RecordingFixture f(dctOracle, llNormal);
    auto c = f.handler->CreateTable(QStringLiteral("T"));
    c->AddField(ftInteger, QStringLiteral("R"));
    c->AddForeignKey(0, QStringLiteral("O"), dfaCascade, dfaCascade);
    EXPECT_EQ(
        c->Field(0).SQL, QStringLiteral("\"R\" NUMBER(10) REFERENCES \"O\" ON DELETE CASCADE"));
    EXPECT_EQ(f.log,
        QStringList { QStringLiteral("\"CASCADE\" for \"ON UPDATE\" is not Supported in Oracle") });
}

TEST(TableEditorTest, AlterModeAddsOnlyMissingColumnsAndRefusesTableConstraints)
{
    dbtest::RecordingFixture f(dctSqlite);
    // The recording answers schema questions from these lists. Their case differs from the names
    // used below on purpose: "t" must be found as "T", and "NAME" as "Name".
    f.recording->SetTables({ QStringLiteral("t") });
    f.recording->SetFields(QStringLiteral("T"), { QStringLiteral("ID"), QStringLiteral("NAME") });
    try {
        f.handler->CreateTable(QStringLiteral("T"));
        ADD_FAILURE() << "no exception";
    } catch (const EDatabaseHandlerException &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("TDatabaseHandler.CreateTable: Tabelle \"T\" ist "
                           "bereits vorhanden."));
    }
    try {
        f.handler->AlterTable(QStringLiteral("Missing"));
        ADD_FAILURE() << "no exception";
    } catch (const EDatabaseHandlerException &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("TDatabaseHandler.AlterTable: Tabelle \"Missing\" ist "
                           "nicht vorhanden."));
    }
    auto editor = f.handler->AlterTable(QStringLiteral("T"));
    EXPECT_FALSE(editor->CreateMode());
    // No key was added through this editor, yet it reports one from the start for an existing
    // table.
    EXPECT_TRUE(editor->HasPrimaryKey());
    // The column is already there as "NAME", so Execute sends nothing for it, but it still takes
    // index 0. That makes Ref 1, Strict 2 and Zero 3 in the calls below.
    editor->AddField(ftString, QStringLiteral("Name"), 20);
    editor->AddField(ftInteger, QStringLiteral("Ref"), 0, false, QStringLiteral("NULL"));
    editor->AddField(ftInteger, QStringLiteral("Strict"), 0, true);
    editor->AddField(ftInteger, QStringLiteral("Zero"), 0, false, QStringLiteral("0"));
    // Ref may take the reference because it is nullable and its default is NULL.
    editor->AddForeignKey(1, QStringLiteral("O"), dfaUndefined, dfaSetNull);
    const QString notNull
        = QStringLiteral("Das Feld darf Kein NOT NULL oder einen Dafault anders als NULL haben");
    // Index 2 fails because of NOT NULL, index 3 because its default is 0; both give the same
    // message.
    for (int index : { 2, 3 }) {
        try {
            editor->AddForeignKey(index, QStringLiteral("O"), dfaUndefined, dfaUndefined);
            ADD_FAILURE() << "no exception for " << index;
        } catch (const EDatabaseHandlerException &e) {
            EXPECT_EQ(e.Message(), notNull);
        }
    }
    // AlterTable's result is cast down to reach the table constraints. The static_cast is valid
    // only as long as the object really is a TDatabaseTableCreator; the pointer doesn't own it,
    // the editor does.
    auto *creator = static_cast<TDatabaseTableCreator *>(editor.get());
    EXPECT_THROW(creator->AddUnique(0), EDatabaseHandlerException);
    // An empty check is ignored instead of refused: no exception here, and no trace of it in the
    // statements below.
    EXPECT_NO_THROW(creator->AddCheck(QString()));
    EXPECT_TRUE(editor->Execute());
    // One ALTER TABLE per new column, in the order of adding. The refused foreign keys left Strict
    // and Zero unchanged.
    EXPECT_EQ(f.recording->Executed(),
        (QStringList { QStringLiteral("ALTER TABLE [T] ADD [Ref] INTEGER DEFAULT NULL "
                                      "REFERENCES [O] ON DELETE SET NULL"),
            QStringLiteral("ALTER TABLE [T] ADD [Strict] INTEGER NOT NULL"),
            QStringLiteral("ALTER TABLE [T] ADD [Zero] INTEGER DEFAULT 0") }));
}

TEST(TableEditorTest, RenameStatementsPerSettingsType)
{
    struct Case
    {
        TDatabaseConfigType type;
        QStringList statements;
    };
    // The new name holds a closing bracket to test the quoting. In square brackets it is doubled,
    // giving [N]]ew]; SQLite has no such escape inside brackets, so its name goes into double
    // quotes. Access has no rename here and copies the table, then drops the old one, in that
    // order.
    const Case cases[] = {
        { dctAccessMdb, { "SELECT * INTO [N]]ew] FROM [Old]", "DROP TABLE [Old]" } },
        { dctSqlServer, { "sp_rename [Old], [N]]ew]" } },
        { dctSqlServerNoMaintenance, { "sp_rename [Old], [N]]ew]" } },
        { dctSqlite, { "ALTER TABLE [Old] RENAME TO \"N]ew\"" } },
        { dctMySql, { "ALTER TABLE `Old` RENAME TO `N]ew`" } },
        { dctOracle, { "ALTER TABLE \"Old\" RENAME TO \"N]ew\"" } },
    };
    for (const Case &c : cases) {
        dbtest::RecordingFixture f(c.type);
        f.recording->SetTables({ QStringLiteral("Old"), QStringLiteral("Other") });
        // The blanks around the old name must be trimmed, or they would show up in the quoted
        // text.
        f.handler->RenameTable(QStringLiteral(" Old "), QStringLiteral("N]ew"));
        EXPECT_EQ(f.recording->Executed(), c.statements) << int(c.type);
        // Clears the recorded rename, so that the empty list expected below speaks only for the
        // next two calls.
        f.recording->ClearCalls();
        // A new name that differs only in case counts as the same table: no statement and no
        // exception. "other" below matches the existing "Other" by the same rule and is refused
        // before anything is sent.
        f.handler->RenameTable(QStringLiteral("Old"), QStringLiteral("OLD"));
        EXPECT_THROW(f.handler->RenameTable(QStringLiteral("Old"), QStringLiteral("other")),
            EDatabaseHandlerException);
        EXPECT_TRUE(f.recording->Executed().isEmpty());
    }
}

TEST(TableEditorTest, IndexViewAndDropStatementsPerEngine)
{
    struct Case
    {
        TDatabaseConfigType type;
        QStringList statements;
    };
    // The two blanks after CREATE belong to the expected text, with or without UNIQUE. Dropping an
    // index takes three forms: the table as prefix on SQL Server, ON with the table for Access and
    // MySQL, and the index name alone on SQLite and Oracle. NONCLUSTERED appears only for
    // dctSqlServer, not for its variant without maintenance.
    const Case cases[] = {
        { dctSqlServer,
            { "CREATE  UNIQUE NONCLUSTERED INDEX [IX] ON [T] ([A],[B])", "DROP INDEX [T].[IX]",
                "CREATE VIEW [V] ([X],[Y]) AS SELECT 1, 2", "DROP VIEW [V]", "DROP TABLE [T]" } },
        { dctSqlServerNoMaintenance,
            { "CREATE  UNIQUE INDEX [IX] ON [T] ([A],[B])", "DROP INDEX [T].[IX]",
                "CREATE VIEW [V] ([X],[Y]) AS SELECT 1, 2", "DROP VIEW [V]", "DROP TABLE [T]" } },
        { dctSqlite,
            { "CREATE  UNIQUE INDEX [IX] ON [T] ([A],[B])", "DROP INDEX [IX]",
                "CREATE VIEW [V] ([X],[Y]) AS SELECT 1, 2", "DROP VIEW [V]", "DROP TABLE [T]" } },
        { dctAccessAccdb,
            { "CREATE  UNIQUE INDEX [IX] ON [T] ([A],[B])", "DROP INDEX [IX] ON [T]",
                "CREATE VIEW [V] ([X],[Y]) AS SELECT 1, 2", "DROP VIEW [V]", "DROP TABLE [T]" } },
        { dctMySql,
            { "CREATE  UNIQUE INDEX `IX` ON `T` (`A`,`B`)", "DROP INDEX `IX` ON `T`",
                "CREATE VIEW `V` (`X`,`Y`) AS SELECT 1, 2", "DROP VIEW `V`", "DROP TABLE `T`" } },
        { dctOracle,
            { "CREATE  UNIQUE INDEX \"IX\" ON \"T\" (\"A\",\"B\")", "DROP INDEX \"IX\"",
                "CREATE VIEW \"V\" (\"X\",\"Y\") AS SELECT 1, 2", "DROP VIEW \"V\"",
                "DROP TABLE \"T\"" } },
    };
    for (const Case &c : cases) {
        dbtest::RecordingFixture f(c.type);
        TDatabaseHandler &h = *f.handler;
        // The order of these calls is the order of the statements in the rows above.
        h.AddIndex(QStringLiteral("T"), QStringLiteral("IX"),
            { QStringLiteral("A"), QStringLiteral("B") }, true);
        h.DeleteIndex(QStringLiteral("T"), QStringLiteral("IX"));
        h.CreateView(QStringLiteral("V"), QStringLiteral("SELECT 1, 2"),
            { QStringLiteral("X"), QStringLiteral("Y") });
        h.DeleteView(QStringLiteral("V"));
        h.DeleteTable(QStringLiteral("T"));
        EXPECT_EQ(f.recording->Executed(), c.statements) << int(c.type);
    }
    dbtest::RecordingFixture f(dctSqlite);
    // The shorter forms: one column name instead of a list, not unique by default, and a view
    // without column names gets no parentheses.
    f.handler->AddIndex(QStringLiteral("T"), QStringLiteral("IX"), QStringLiteral("A"));
    f.handler->CreateView(QStringLiteral("V"), QStringLiteral("SELECT 1"));
    EXPECT_EQ(f.recording->Executed(),
        (QStringList { QStringLiteral("CREATE  INDEX [IX] ON [T] ([A])"),
            QStringLiteral("CREATE VIEW [V] AS SELECT 1") }));
}

TEST(TableEditorTest, SchemaQuestionsOnSqlite)
{
    dbtest::SqliteFixture f(dtfString, guiString, llDebug);
    TDatabaseHandler &h = *f.handler;
    h.ExecSQL(QStringLiteral("CREATE TABLE t (ID INTEGER PRIMARY KEY, Name TEXT)"));
    h.CreateView(QStringLiteral("V"), QStringLiteral("SELECT ID FROM t"));
    // The table was created as "t" and the view as "V"; both are found in the other case, and a
    // view counts as a table here.
    EXPECT_TRUE(h.TableExists(QStringLiteral("T")));
    EXPECT_TRUE(h.TableExists(QStringLiteral("v")));
    EXPECT_FALSE(h.TableExists(QStringLiteral("x")));
    EXPECT_TRUE(h.GetTableNames(true).contains(QStringLiteral("sqlite_master")));
    EXPECT_FALSE(h.GetTableNames(false).contains(QStringLiteral("sqlite_master")));
    EXPECT_TRUE(h.FieldExists(QStringLiteral("T"), QStringLiteral("NAME")));
    // Drops what the setup may have logged, so the comparison below sees only the entry of
    // AddField.
    f.log.clear();
    // Adding an existing column is no error: the call returns false and logs it. This overload
    // takes the name before the type, the one below the type before the name.
    EXPECT_FALSE(h.AddField(QStringLiteral("t"), QStringLiteral("name"), ftString, 20));
    EXPECT_EQ(f.log,
        QStringList { QStringLiteral("TDatabaseHandler.AddField: t.name : Feld ist "
                                     "bereits vorhanden") });
    // SQLite accepts a new NOT NULL column only with a default other than NULL, so the 0 is needed
    // here.
    EXPECT_TRUE(h.AddField(
        QStringLiteral("t"), ftInteger, QStringLiteral("Sort"), 0, true, QStringLiteral("0")));
    EXPECT_FALSE(h.AddField(QStringLiteral("t"), ftInteger, QStringLiteral("sort")));
    // The names come back as they were declared and in table order; a single Sort shows that the
    // refused "sort" added nothing.
    EXPECT_EQ(h.GetFieldNames(QStringLiteral("t")),
        (QStringList { QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Sort") }));
    h.AddIndex(QStringLiteral("t"), QStringLiteral("IX_Name"), QStringLiteral("Name"), true);
    EXPECT_TRUE(h.IndexExists(QStringLiteral("T"), QStringLiteral("ix_name")));
    h.DeleteIndex(QStringLiteral("t"), QStringLiteral("IX_Name"));
    EXPECT_FALSE(h.IndexExists(QStringLiteral("T"), QStringLiteral("ix_name")));
    // A name with a closing bracket works on SQLite, too.
    h.RenameTable(QStringLiteral("t"), QStringLiteral("a]b"));
    EXPECT_TRUE(h.TableExists(QStringLiteral("a]b")));
    // The fallback of -1 keeps a query without a result apart from the count of 0 expected for the
    // empty table.
    EXPECT_EQ(
        h.CalcInt32(
            QStringLiteral("SELECT count(*) FROM ") + h.QuoteIdentifier(QStringLiteral("a]b")), -1),
        0);
}

} // namespace
