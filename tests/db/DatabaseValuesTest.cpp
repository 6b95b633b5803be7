/*
 * Checks how a TDatabaseValues list of column names and values becomes the INSERT and UPDATE
 * statements that TDatabaseHandler runs, and what reaches the database. Tests on the recording
 * fixture compare SQL text, bound values and error messages with scripted results. Tests on the
 * SQLite fixture write real rows and read them back through SQL functions such as typeof, quote
 * and hex, so that the stored type shows as well as the value. Two tests look at the list alone,
 * without a database. Each test that needs a database builds its own fixture, so none depends on
 * rows, pooled queries or scripts left by another.
 */
#include "DbTestSupport.h"

#include "db/DatabaseHandler.h"

#include "platform/rtl/DateTime.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace db;

namespace {

// The NULL entry stands between two real values on purpose: NULL is written into the SQL text and
// takes no parameter number. Sort is therefore the third column but the second parameter, :p1, and
// only two values are bound.
TDatabaseValues annaList()
{
    TDatabaseValues values;
    values.Add(QStringLiteral("Name"), QStringLiteral("Anna"));
    values.AddNull(QStringLiteral("Note"));
    values.Add(QStringLiteral("Sort"), 3);
    return values;
}

TEST(DatabaseValuesTest, InsertAndUpdateTextPerEngine)
{
    struct Case
    {
        // Selects the quoting of names: the expected texts use brackets for SQLite, SQL Server and
        // Access, backticks for MySQL and double quotes for Oracle. Placeholders and the literal
        // NULL are the same for all five.
        TDatabaseConfigType type;
        const char *insert;
        const char *update;
    };
    const Case cases[] = {
        { dctSqlite, "INSERT INTO [T] ([Name], [Note], [Sort]) VALUES (:p0, NULL, :p1)",
            "UPDATE [T] SET [Name]=:p0, [Note]= NULL, [Sort]=:p1 WHERE [ID]=:pID" },
        { dctSqlServer, "INSERT INTO [T] ([Name], [Note], [Sort]) VALUES (:p0, NULL, :p1)",
            "UPDATE [T] SET [Name]=:p0, [Note]= NULL, [Sort]=:p1 WHERE [ID]=:pID" },
        { dctAccessMdb, "INSERT INTO [T] ([Name], [Note], [Sort]) VALUES (:p0, NULL, :p1)",
            "UPDATE [T] SET [Name]=:p0, [Note]= NULL, [Sort]=:p1 WHERE [ID]=:pID" },
        { dctMySql, "INSERT INTO `T` (`Name`, `Note`, `Sort`) VALUES (:p0, NULL, :p1)",
            "UPDATE `T` SET `Name`=:p0, `Note`= NULL, `Sort`=:p1 WHERE `ID`=:pID" },
        { dctOracle, "INSERT INTO \"T\" (\"Name\", \"Note\", \"Sort\") VALUES (:p0, NULL, :p1)",
            "UPDATE \"T\" SET \"Name\"=:p0, \"Note\"= NULL, \"Sort\"=:p1 WHERE \"ID\"=:pID" },
    };
    for (const Case &c : cases) {
        dbtest::RecordingFixture f(c.type);
        // Makes the new ID available without a query. In this test SQLite relies on it alone,
        // while the other engines that return an ID get a scripted answer to their own SELECT
        // below.
        f.recording->SetDirectLastInsertId(41);
        TDatabaseValues values = annaList();
        if (c.type != dctOracle && c.type != dctSqlite) {
            const char *idSql
                = c.type == dctMySql ? "SELECT LAST_INSERT_ID()" : "SELECT @@IDENTITY";
            f.recording->OnScalar(QLatin1String(idSql), qlonglong(41));
        }
        // Oracle's insert ends in an exception, yet the INSERT itself must have been recorded
        // before it, because the check for two executed statements further down holds for Oracle
        // too.
        if (c.type == dctOracle) {
            EXPECT_THROW(
                f.handler->Insert(QStringLiteral("T"), values), EDatabaseNotSupportedException);
        } else {
            EXPECT_EQ(f.handler->Insert(QStringLiteral("T"), values), 41);
        }
        EXPECT_EQ(f.handler->Update(QStringLiteral("T"), values, 7), 1);
        const QList<TRecordedCall> calls = f.recording->Calls();
        QList<TRecordedCall> executes;
        // Drops the SELECT that fetches the new ID, so that exactly one INSERT and one UPDATE
        // remain, in that order, whichever way the engine supplies the ID.
        for (const TRecordedCall &call : calls)
            if (call.Kind == QLatin1String("Execute")
                && !call.Sql.startsWith(QLatin1String("SELECT")))
                executes.append(call);
        // An ASSERT, not an EXPECT, because the lines below index the list and would read past its
        // end if a statement were absent.
        ASSERT_EQ(executes.size(), 2) << int(c.type);
        EXPECT_EQ(executes[0].Sql, QLatin1String(c.insert));
        EXPECT_EQ(executes[0].Values, (QVariantList { QStringLiteral("Anna"), 3 }));
        EXPECT_EQ(executes[1].Sql, QLatin1String(c.update));
        // The row ID is bound last, after the column values, and as a 64-bit number although the
        // caller passes a plain 7.
        EXPECT_EQ(executes[1].Values, (QVariantList { QStringLiteral("Anna"), 3, qlonglong(7) }));
        // After a run the list knows the parameter name and index given to each entry, and the
        // debug text shows them in parentheses. Note has none because NULL was written into the
        // SQL.
        EXPECT_EQ(values.ToDebugString(),
            QStringLiteral("Name (p0; 0): Anna; Note: NULL; Sort (p1; 1): 3 (Int32)"));
    }
}

TEST(DatabaseValuesTest, InsertAndUpdateOnSqlite)
{
    dbtest::SqliteFixture f;
    TDatabaseHandler &h = *f.handler;
    h.ExecSQL(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT, Note TEXT, Sort "
                             "INTEGER, Stamp DATETIME, Flag BOOLEAN, Ratio REAL, Big INTEGER, "
                             "Data BLOB)"));
    TDatabaseValues values = annaList();
    values.AddDateTime(
        QStringLiteral("Stamp"), platform::rtl::EncodeDateTime(2024, 1, 2, 3, 4, 5, 6));
    values.Add(QStringLiteral("Flag"), true);
    values.Add(QStringLiteral("Ratio"), 2.5);
    values.Add(QStringLiteral("Big"), 5000000000LL);
    // With false the text is stored as one byte per character here: Ä must come back as C4, not as
    // the two UTF-8 bytes C3 84.
    values.AddBlobText(QStringLiteral("Data"), QStringLiteral("Ä"), false);
    // The last argument makes a missing ID an exception instead of a return value of 0. The table
    // is new, so the first row gets ID 1.
    const int64_t id = h.Insert(QStringLiteral("T"), values, true);
    EXPECT_EQ(id, 1);
    // Joining all columns into one string checks them in a single comparison. The ifnull around
    // Note is needed because || yields NULL as soon as one operand is NULL.
    EXPECT_EQ(h.CalcString(QStringLiteral("SELECT Name || '|' || ifnull(Note, 'null') || '|' || "
                                          "Sort || '|' || Stamp || '|' || Flag || '|' || Ratio || "
                                          "'|' || Big || '|' || hex(Data) FROM T")),
        QStringLiteral("Anna|null|3|2024-01-02 03:04:05.006|1|2.5|5000000000|C4"));

    TDatabaseValues change;
    change.Add(QStringLiteral("Name"), QStringLiteral("Berta"));
    change.AddNull(QStringLiteral("Sort"));
    // A condition written by the caller uses its own names, :w and :id, next to the generated :p0
    // of the SET part. Their values follow in the order of the condition. The table name and
    // columns come from the list as before.
    EXPECT_EQ(h.Update(QStringLiteral("T"), change, QStringLiteral("[Name]=:w AND [ID]=:id"),
                  { QStringLiteral("Anna"), qlonglong(id) }, true),
        1);
    EXPECT_EQ(h.CalcString(QStringLiteral("SELECT Name || ifnull(Sort, '-') FROM T")),
        QStringLiteral("Berta-"));
    // No row has ID 99. Without the last argument that is only a result of 0; with it, the same
    // call throws and the message carries the statement, the condition, its parameter and the
    // list.
    EXPECT_EQ(h.Update(QStringLiteral("T"), change, 99), 0);
    try {
        h.Update(QStringLiteral("T"), change, 99, true);
        ADD_FAILURE() << "no exception";
    } catch (const EUpdateException &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Update made no changes! UPDATE [T] SET [Name]=:p0, [Sort]= NULL "
                           "WHERE [ID]=:pID; Where: [ID]=:pID; Param: 99; Value: Name (p0; "
                           "0): Berta; Sort: NULL"));
    }
    // All entries NULL: no parameters at all.
    TDatabaseValues nulls;
    nulls.AddNull(QStringLiteral("Name"));
    nulls.AddNull(QStringLiteral("Note"));
    // The new row gets ID 2. The count below is 1 because the first row is named Berta by now, so
    // only this one has a NULL name.
    EXPECT_EQ(h.Insert(QStringLiteral("T"), nulls), 2);
    EXPECT_EQ(h.CalcInt32(QStringLiteral("SELECT count(*) FROM T WHERE Name IS NULL"), -1), 1);
}

TEST(DatabaseValuesTest, EmptyListsRunNothing)
{
    dbtest::RecordingFixture f(dctSqlite);
    TDatabaseValues empty;
    EXPECT_EQ(f.handler->Insert(QStringLiteral("T"), empty), 0);
    EXPECT_EQ(f.handler->Update(QStringLiteral("T"), empty, 5), 0);
    // An empty list is answered with 0 before anything is sent, so not even the query for the new
    // ID may appear in the recording.
    EXPECT_TRUE(f.recording->Executed().isEmpty());
    try {
        f.handler->Insert(QStringLiteral("T"), empty, true);
        ADD_FAILURE() << "no exception";
    } catch (const EInsertException &e) {
        // No statement was built, so the place of the SQL between the exclamation mark and the
        // semicolon stays empty, and so does the part after Value. The comparison is exact,
        // spelling and blanks included.
        EXPECT_EQ(e.Message(), QStringLiteral("Insert didn't gave an ID! ; Value: "));
    }
    try {
        f.handler->Update(QStringLiteral("T"), empty, 5, true);
        ADD_FAILURE() << "no exception";
    } catch (const EUpdateException &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Update made no changes! ; Where: [ID]=:pID; Param: "
                           "5; Value: "));
    }
}

TEST(DatabaseValuesTest, InsertFailuresSayWhatWasSent)
{
    dbtest::RecordingFixture f(dctSqlite);
    TDatabaseValues values;
    values.Add(QStringLiteral("Name"), QStringLiteral("x"));
    const QString sql = QStringLiteral("INSERT INTO [T] ([Name]) VALUES (:p0)");
    TScriptedResult none;
    // An INSERT that reports no affected row throws even though the caller did not ask for an ID
    // to be required. This message holds only the SQL, not the values.
    none.RowsAffected = 0;
    f.recording->On(sql, none);
    try {
        f.handler->Insert(QStringLiteral("T"), values);
        ADD_FAILURE() << "no exception";
    } catch (const EInsertException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Insert Failed: ") + sql);
    }
    // Scripts the same statement again with a default result, which gets past the row check. The
    // insert then fails one step later, because a last row ID of 0 counts as no ID.
    f.recording->On(sql, TScriptedResult());
    f.recording->OnScalar(QStringLiteral("SELECT last_insert_rowid()"), qlonglong(0));
    try {
        f.handler->Insert(QStringLiteral("T"), values, true);
        ADD_FAILURE() << "no exception";
    } catch (const EInsertException &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Insert didn't gave an ID! ") + sql
                + QStringLiteral("; Value: Name (p0; 0): x"));
    }
}

TEST(DatabaseValuesTest, AMissingBlobFileFailsAtBindingAndFreesEverything)
{
    dbtest::SqliteFixture f;
    f.handler->ExecSQL(QStringLiteral("CREATE TABLE B (ID INTEGER PRIMARY KEY, Data BLOB)"));
    TDatabaseValues values;
    // Adding the path does not touch the file: this line stands outside the expected exception, so
    // the missing file must first be noticed while Insert binds its parameters.
    values.AddBlobPath(QStringLiteral("Data"), f.dir.filePath(QStringLiteral("missing.bin")));
    EXPECT_ANY_THROW(f.handler->Insert(QStringLiteral("B"), values));
    EXPECT_EQ(f.handler->CalcInt32(QStringLiteral("SELECT count(*) FROM B"), -1), 0);
    // Writes from a second thread after the failed insert. An exception leaving the thread
    // function would end the whole test program, so a failure here does not show as an ordinary
    // failed check. The join has to come before the pool is emptied, so that the other thread has
    // finished with its query.
    std::thread other(
        [&] { f.handler->ExecSQL(QStringLiteral("INSERT INTO B (Data) VALUES (1)")); });
    other.join();
    f.handler->CleanQueryPool();
    EXPECT_EQ(f.handler->QueryPoolCount(), 0);
}

// The same list with the lowest date is sent both ways. Insert stores it as a day number, while
// Update of that very row replaces it with NULL, so the two paths treat the limit differently and
// must not be merged without regard to this.
TEST(DatabaseValuesTest, DateTimesAtTheLimitAreInsertedButUpdatedAsNull)
{
    dbtest::SqliteFixture f(dtfDateTime);
    f.handler->ExecSQL(QStringLiteral("CREATE TABLE D (ID INTEGER PRIMARY KEY, V DATETIME)"));
    TDatabaseValues values;
    values.AddDateTime(QStringLiteral("V"), MinDateTimeValue);
    const int64_t id = f.handler->Insert(QStringLiteral("D"), values);
    EXPECT_EQ(f.handler->CalcInt32(QStringLiteral("SELECT V FROM D"), 0), -693594);
    f.handler->Update(QStringLiteral("D"), values, id);
    EXPECT_TRUE(VarIsNull(f.handler->CalcSQL(QStringLiteral("SELECT V FROM D"))));
}

// One list refilled row after row, its value changing kind from row to row: most values go
// to the statement straight from the list, the others through its parameters.
TEST(DatabaseValuesTest, AListRefilledForEveryRowWritesEachRowsOwnValue)
{
    struct Form
    {
        TDatabaseTimeFormat format;
        const char *stamp;
    };
    const Form forms[] = {
        { dtfString, "text:'2024-03-31 02:30:00.000'" },
        { dtfBinary, "real:2460400.60416667" },
    };
    for (const Form &form : forms) {
        dbtest::SqliteFixture f(form.format);
        TDatabaseHandler &h = *f.handler;
        // V has no declared type, so SQLite applies no conversion on storing and typeof reports
        // the kind of value that was really bound.
        h.ExecSQL(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, N INTEGER, V)"));
        TDatabaseValues values;
        // The order matters, since each entry overwrites the one before: a blob follows NULL, an
        // empty text follows the blob, and a number comes last. A type or value left over from the
        // row before would show up in the result.
        const std::function<void()> fills[] = {
            [&] { values.Add(QStringLiteral("V"), QStringLiteral("text")); },
            [&] { values.Add(QStringLiteral("V"), 7); },
            [&] { values.Add(QStringLiteral("V"), 5000000000LL); },
            [&] { values.Add(QStringLiteral("V"), 2.5); },
            [&] { values.Add(QStringLiteral("V"), 1.5f); },
            [&] { values.Add(QStringLiteral("V"), true); },
            [&] {
                // On a machine set to Central European time this hour is skipped by the change to
                // summer time. A conversion through local time would shift the stored value away
                // from 02:30.
                values.AddDateTime(
                    QStringLiteral("V"), platform::rtl::EncodeDateTime(2024, 3, 31, 2, 30, 0, 0));
            },
            [&] { values.AddVariant(QStringLiteral("V"), QVariant(QStringLiteral("auto"))); },
            [&] { values.AddNull(QStringLiteral("V")); },
            [&] { values.AddBlobText(QStringLiteral("V"), QStringLiteral("Ä"), false); },
            [&] { values.Add(QStringLiteral("V"), QString()); },
            [&] { values.Add(QStringLiteral("V"), 8); },
        };
        int n = 0;
        for (const auto &fill : fills) {
            // Both names stay in the list and only their values are replaced, so the statement
            // text is the same from row to row, except in row 9, where V is written as NULL. The
            // table starts empty, so the returned ID equals n.
            values.Add(QStringLiteral("N"), ++n);
            fill();
            EXPECT_EQ(h.Insert(QStringLiteral("T"), values), n);
        }
        const QString expected = QStringLiteral("1 text:'text'|2 integer:7|3 integer:5000000000|"
                                                "4 real:2.5|5 real:1.5|6 integer:1|7 ")
            + QLatin1String(form.stamp)
            + QStringLiteral("|8 text:'auto'|9 null:NULL|10 blob:X'C4'|11 text:''|"
                             "12 integer:8");
        // Reals are rounded to eight decimals, and adding 0 turns the text back into a number
        // without trailing zeros: 2.5 becomes 2.50000000 and then 2.5 again. The other types go
        // through quote, which shows text in quotes and a blob as X'C4'. The inner ORDER BY gives
        // group_concat its row order.
        EXPECT_EQ(
            h.CalcString(
                 QStringLiteral(
                     "SELECT group_concat(N || ' ' || typeof(V) || ':' || "
                     "CASE WHEN typeof(V) = 'real' THEN printf('%.8f', V) + 0 ELSE quote(V) END, "
                     "'|') FROM (SELECT N, V FROM T ORDER BY ID)"))
                .toStdString(),
            expected.toStdString())
            << int(form.format);
    }
}

// Inserts after the pool lost or lent out the query of the last insert, and after the list
// was refilled with other names.
TEST(DatabaseValuesTest, InsertsTakeAFreeQueryForTheirStatement)
{
    dbtest::SqliteFixture f;
    TDatabaseHandler &h = *f.handler;
    h.ExecSQL(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, A TEXT, B INTEGER)"));
    TDatabaseValues values;
    values.Add(QStringLiteral("A"), QStringLiteral("one"));
    EXPECT_EQ(h.Insert(QStringLiteral("T"), values), 1);
    // Removes the query that the last insert used. The list is then filled and inserted again and
    // must not rely on that query still being there.
    h.CleanQueryPool();
    EXPECT_EQ(h.QueryPoolCount(), 0);
    values.Add(QStringLiteral("A"), QStringLiteral("two"));
    EXPECT_EQ(h.Insert(QStringLiteral("T"), values), 2);

    // The idle insert query serves a select that stays open meanwhile.
    TDatabaseQuery *open = h.OpenSQL(QStringLiteral("SELECT A FROM T ORDER BY ID"));
    // Clear is needed to change the columns. Adding B alone would leave A in the list, and the row
    // would get both.
    values.Clear();
    values.Add(QStringLiteral("B"), 3);
    EXPECT_EQ(h.Insert(QStringLiteral("T"), values), 3);
    values.Clear();
    values.Add(QStringLiteral("A"), QStringLiteral("four"));
    EXPECT_EQ(h.Insert(QStringLiteral("T"), values), 4);
    // The select was opened when the table held two rows, and two inserts have run since. It must
    // still stand on its first row and move on to the second, which fails if an insert took over
    // its query.
    ASSERT_TRUE(open->HasMoreRows());
    EXPECT_EQ(open->FieldAsString(0, QString()), QStringLiteral("one"));
    open->Next();
    EXPECT_EQ(open->FieldAsString(0, QString()), QStringLiteral("two"));
    open->Close();
    EXPECT_EQ(h.CalcString(QStringLiteral("SELECT group_concat(ifnull(A, B), ',') FROM "
                                          "(SELECT A, B FROM T ORDER BY ID)")),
        QStringLiteral("one,two,3,four"));
}

TEST(DatabaseValuesTest, EntriesReplaceTheirValueAndNullRules)
{
    TDatabaseValues values;
    values.Add(QStringLiteral("A"), 1);
    values.Add(QStringLiteral("A"), QStringLiteral("text"));
    // Names differ by case, so "a" is an entry of its own beside "A". The second Add of "A"
    // replaces both value and type. Six calls therefore leave five entries.
    values.Add(QStringLiteral("a"), 2);
    // An invalid QVariant and an explicit Null both become a NULL entry, while a null QString
    // stays text. Whoever wants NULL for a string has to call AddNull.
    values.AddVariant(QStringLiteral("Empty"), QVariant());
    values.SetItems(QStringLiteral("Null"), VarNull());
    values.Add(QStringLiteral("Blank"), QString());
    EXPECT_EQ(values.Count(), 5);
    EXPECT_EQ(values.Find(QStringLiteral("A"))->VType, TDatabaseValues::dbvtText);
    EXPECT_EQ(values.Items(QStringLiteral("A")), QVariant(QStringLiteral("text")));
    EXPECT_EQ(values.Find(QStringLiteral("Empty"))->VType, TDatabaseValues::dbvtNull);
    EXPECT_EQ(values.Find(QStringLiteral("Null"))->VType, TDatabaseValues::dbvtNull);
    EXPECT_TRUE(VarIsNull(values.Items(QStringLiteral("Null"))));
    // An absent name gives Empty, not Null, so a caller can tell a missing entry from one that
    // holds NULL.
    EXPECT_TRUE(VarIsEmpty(values.Items(QStringLiteral("Missing"))));
    EXPECT_EQ(values.Find(QStringLiteral("Blank"))->VType, TDatabaseValues::dbvtText);

    QStringList names;
    auto e = values.GetEnumerator();
    // MoveNext has to be called before the first Current. The names come back in the order they
    // were first added, and replacing the value of "A" did not move it.
    while (e.MoveNext())
        names.append(e.Current().first);
    EXPECT_EQ(names,
        (QStringList { QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("Empty"),
            QStringLiteral("Null"), QStringLiteral("Blank") }));
    values.Clear();
    EXPECT_EQ(values.Count(), 0);
}

TEST(DatabaseValuesTest, DebugTextPerValueType)
{
    TDatabaseValues values;
    values.Add(QStringLiteral("Long"), QString(60, QLatin1Char('x')));
    values.AddBlobPath(QStringLiteral("Path"), QStringLiteral("/secret/file"));
    values.AddBlobText(QStringLiteral("Blob"), QStringLiteral("b"), true);
    values.AddMemoText(QStringLiteral("Memo"), QStringLiteral("m"), false);
    values.Add(QStringLiteral("Ratio"), 2.5);
    values.Add(QStringLiteral("Single"), 0.5f);
    values.Add(QStringLiteral("Flag"), true);
    values.Add(QStringLiteral("Big"), 5000000000LL);
    values.AddDateTime(
        QStringLiteral("When"), platform::rtl::EncodeDateTime(2024, 1, 2, 3, 4, 5, 0));
    values.AddVariant(QStringLiteral("Any"), 7);
    // Long text is cut to 50 characters: 47 of the 60 are kept and three dots follow. Paths, blobs
    // and memos show only dots, so their content does not get into messages. Numbers use a decimal
    // comma and dates are written day first. No parameter names appear because the list was never
    // sent.
    EXPECT_EQ(values.ToDebugString(),
        QString(QStringLiteral("Long: ") + QString(47, QLatin1Char('x'))
            + QStringLiteral("...; Path: ... (Blob Path); Blob: ... (Ansi Blob); Memo: "
                             "... (Memo); Ratio: 2,5 (Double); Single: 0,5 (Single); "
                             "Flag: True (Boolean); Big: 5000000000 (Int64); When: "
                             "02.01.2024 03:04:05 (DateTime); Any: 7")));
}

} // namespace

// One list inserted row after row while the table, the NULL entries and the texts change,
// another user runs the same INSERT meanwhile and a row fails halfway through the
// transaction: every row keeps its own values.
TEST(DatabaseValuesTest, RowsInsertedOneAfterTheOtherKeepTheirOwnValues)
{
    // The debug log level matters: the reuse check below reads the last log line.
    dbtest::SqliteFixture f(dtfBinary, guiString, llDebug);
    TDatabaseHandler &h = *f.handler;
    // Both tables have the same columns, so only the table name tells their INSERT texts apart. A
    // is UNIQUE so that a repeated text can make one row fail.
    for (const char *table : { "T", "U" })
        h.ExecSQL(QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY, A TEXT UNIQUE, "
                                 "B INTEGER, C TEXT, D DATETIME)")
                      .arg(QLatin1String(table)));
    // Room for the UTF-8 form of this text is more than a statement keeps between runs.
    const QString big(400000, QChar(0xE4));
    // Surrogates without their partner, alone, between and at the end.
    const QString lone = QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y") + QChar(0xDC00)
        + QChar(0xDC00) + QChar(0xD83D) + QChar(0xDE00) + QChar(0xD800);
    struct Row
    {
        const char *table;
        QString a;
        QVariant b;
        QString c;
        bool fails;
    };
    // Row 3 has a NULL, so its statement differs from the others. Row 4 repeats the unique text of
    // row 1 and must fail. Rows 6 and 8 send an empty and a null string for C, and both are
    // expected back as empty text.
    const Row rows[] = {
        { "T", QStringLiteral("eins"), 1, QStringLiteral("Grüße ✓ 😀"), false },
        { "U", QStringLiteral("zwei"), 2, QLatin1String(""), false },
        { "T", QStringLiteral("drei"), QVariant(), QStringLiteral("c3"), false },
        { "T", QStringLiteral("eins"), 4, QStringLiteral("dup"), true },
        { "T", QStringLiteral("vier"), 5, big, false },
        { "T", QString(), 6, QLatin1String(""), false },
        { "U", lone, 7, QStringLiteral("klein"), false },
        { "T", QStringLiteral("fünf"), 8, QString(), false },
    };
    TDatabaseValues values;
    TDatabaseQuery *other = nullptr;
    h.BeginTransaction();
    int n = 0;
    for (const Row &row : rows) {
        ++n;
        values.Add(QStringLiteral("A"), row.a);
        if (row.b.isValid())
            values.Add(QStringLiteral("B"), row.b.toInt());
        else
            values.AddNull(QStringLiteral("B"));
        values.Add(QStringLiteral("C"), row.c);
        // Each row has its own day number, 45001 for row 1 up to 45008 for row 8, so a date kept
        // from another row would be noticed.
        values.AddDateTime(QStringLiteral("D"), 45000 + n);
        if (row.fails)
            EXPECT_THROW(h.Insert(QLatin1String(row.table), values), EDatabaseEngineException);
        else
            EXPECT_GT(h.Insert(QLatin1String(row.table), values), 0) << n;
        if (n == 1) {
            // The same INSERT, run by another user of the pool with its own values: it gets
            // the query of the last insert and keeps it while other rows are inserted.
            other = h.GetQuery(
                QStringLiteral("INSERT INTO [T] ([A], [B], [C], [D]) VALUES (:p0, :p1, :p2, :p3)"),
                true);
            // Proves that the pool handed out the very query of row 1, without which the rest
            // would not test a shared query. The check must directly follow GetQuery, because the
            // next logged call would change the last line.
            ASSERT_TRUE(f.log.last().endsWith(QStringLiteral(" -> reuse same command")))
                << f.log.last().toStdString();
            other->SetParamString(0, QStringLiteral("fremd"));
            other->SetParamInt32(1, 99);
            other->SetParamString(2, QStringLiteral("fremd-c"));
            other->SetParamDateTime(3, 40000);
            other->Execute();
        }
        if (n == 3) {
            // Closed with its values still set, it is the free query for the next insert.
            other->Close();
        }
    }
    h.CommitTransaction();

    // Subtracting 2415018.5, the Julian day of day number 0, turns the stored real back into the
    // number passed in, such as 45001.0. Long texts are reduced to their length to keep the
    // expected string readable. The arg call replaces only %1, as the percent sign in '%.1f' is
    // not followed by a digit.
    const QString rowsText = QStringLiteral(
        "SELECT group_concat(A || ':' || ifnull(B, 'null') || ':' || CASE WHEN length(C) > 100 "
        "THEN 'length ' || length(C) ELSE quote(C) END || ':' || typeof(D) || ' ' || "
        "printf('%.1f', D - 2415018.5), '|') FROM (SELECT * FROM %1 ORDER BY ID)");
    // The foreign row stands second because it was inserted right after row 1. Row 4 is absent,
    // and its failure has not undone the rows before it in the transaction.
    EXPECT_EQ(h.CalcString(rowsText.arg(QLatin1String("T"))),
        QStringLiteral("eins:1:'Grüße ✓ 😀':real 45001.0|fremd:99:'fremd-c':real 40000.0|"
                       "drei:null:'c3':real 45003.0|vier:5:length 400000:real 45005.0|"
                       ":6:'':real 45006.0|fünf:8:'':real 45008.0"));
    EXPECT_EQ(h.CalcString(rowsText.arg(QLatin1String("U"))),
        QStringLiteral("zwei:2:'':real 45002.0|") + QString::fromUtf8(lone.toUtf8())
            + QStringLiteral(":7:'klein':real 45007.0"));
    EXPECT_EQ(h.CalcInt32(QStringLiteral("SELECT count(*) FROM T WHERE A = '' AND C = ''"), -1), 1);
    // The length alone would not reveal wrong characters, so the big text is compared in full.
    EXPECT_EQ(h.CalcString(QStringLiteral("SELECT C FROM T WHERE B = 5")), big);
}
