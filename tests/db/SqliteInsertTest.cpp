// Inserts on SQLite run through a statement kept ready for the last list layout; with debug
// logging on they run through the query pool. Every case here runs both ways on files of
// their own and expects the same ids, errors and stored values.

#include "DbTestSupport.h"

#include "db/DatabaseExceptions.h"
#include "db/DatabaseHandler.h"
#include "db/SqliteBackend.h"
#include "db/SqliteInsert.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <limits>

using namespace db;

namespace {

// What one run did: a line per step, in order.
using TSteps = std::function<void(dbtest::SqliteFixture &, QStringList &)>;

// Turns an exception into a line that names its kind, so both runs must fail in the same way and
// not merely both fail. The general platform exception is tried after the two specific types,
// which would otherwise risk losing their prefix and error code.
QString failure(const std::exception &e)
{
    if (const auto *insert = dynamic_cast<const EInsertException *>(&e))
        return QStringLiteral("insert error: ") + insert->Message();
    if (const auto *engine = dynamic_cast<const EDatabaseEngineException *>(&e))
        return QStringLiteral("engine error %1: %2")
            .arg(engine->ErrorCode())
            .arg(engine->Message());
    if (const auto *other = dynamic_cast<const platform::rtl::Exception *>(&e))
        return QStringLiteral("error: ") + other->Message();
    return QStringLiteral("std error: ") + QString::fromUtf8(e.what());
}

// Records the new id or the failure as one line and carries on, so a rejected row does not end the
// steps. The list is left to the caller: its entries remain, and adding a name again replaces that
// value.
void insert(TDatabaseHandler &h, const QString &table, TDatabaseValues &values, QStringList &out)
{
    try {
        out << QStringLiteral("id %1").arg(h.Insert(table, values, true));
    } catch (const std::exception &e) {
        out << failure(e);
    }
}

// Success adds no line, so a statement that unexpectedly fails shows up as an extra one.
void exec(TDatabaseHandler &h, const QString &sql, QStringList &out)
{
    try {
        h.ExecSQL(sql);
    } catch (const std::exception &e) {
        out << failure(e);
    }
}

// Every row of a table, each value with its storage class.
QString dump(TDatabaseHandler &h, const QString &table)
{
    // Builds one expression per column, giving for example integer:1 text:'t1' for a row. quote()
    // turns NULL into the word NULL; a bare NULL would make the whole concatenation NULL.
    QStringList parts;
    for (const QString &column : h.GetFieldNames(table))
        parts << QStringLiteral("typeof(\"%1\") || ':' || quote(\"%1\")").arg(column);
    // Both placeholders are filled in a single call, so a percent sign in a column name is not
    // taken for a placeholder. The inner query sorts by rowid before the rows are joined.
    return h.CalcString(QStringLiteral("SELECT group_concat(r, ' | ') FROM (SELECT %1 AS r FROM "
                                       "\"%2\" ORDER BY rowid)")
                            .arg(parts.join(QStringLiteral(" || ' ' || ")), table));
}

// Runs the steps through the kept statement and through the pool on two fresh files;
// returns the first run's lines after checking that the second gave the same.
QStringList runBothWays(const TSteps &steps, TDatabaseTimeFormat format = dtfString)
{
    // The two fixtures differ only in log level, which is what selects the way the inserts take.
    dbtest::SqliteFixture fast(format, guiString, llNone);
    dbtest::SqliteFixture pooled(format, guiString, llDebug);
    QStringList fastLines;
    QStringList pooledLines;
    steps(fast, fastLines);
    steps(pooled, pooledLines);
    // A difference is reported but does not stop the test: the first run's lines are still
    // returned and checked by the caller.
    EXPECT_EQ(fastLines, pooledLines);
    return fastLines;
}

// 400000 characters of two UTF-8 bytes each, 800000 bytes in one text.
const QString big(400000, QChar(0xE4));
// Surrogates without their partner, alone, between and at the end, and one pair.
const QString lone = QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y") + QChar(0xDC00)
    + QChar(0xDC00) + QChar(0xD83D) + QChar(0xDE00) + QChar(0xD800);

} // namespace

// Stores extreme and ordinary values of each kind under the three date formats, in an untyped and
// a typed table. The two ways are compared with each other first, then parts of the untyped table
// with literal text.
TEST(SqliteInsertTest, EveryValueKindIsStoredAsThroughThePool)
{
    struct Row
    {
        QString text;
        int int32;
        long long int64;
        bool flag;
        float single;
        double number;
        platform::rtl::TDateTime date;
    };
    // The rows pair the limits of int and long long with texts that are hard to convert: an empty
    // one, unpaired surrogates, a very long one and one with quotes.
    const Row rows[] = {
        { QStringLiteral("Grüße ✓ 😀"), -7, 1LL << 40, true, 1.5f, 0.1, 45000.25 },
        { QLatin1String(""), std::numeric_limits<int>::min(), std::numeric_limits<long long>::max(),
            false, 3.3f, -1e300, MinDateTimeValue - 5 },
        { lone, 0, std::numeric_limits<long long>::min(), true, -0.0f, 1.0 / 3, MinDateTimeValue },
        { big, 1, 0, false, 1e30f, 2.5, 45000.123456789 },
        { QStringLiteral("a'b\"c"), 2, -1, true, 0.1f, 0, 2958465.5 },
    };
    for (const TDatabaseTimeFormat format : { dtfString, dtfBinary, dtfDateTime }) {
        SCOPED_TRACE(int(format));
        const QStringList lines = runBothWays(
            [&rows](dbtest::SqliteFixture &f, QStringList &out) {
                TDatabaseHandler &h = *f.handler;
                // Columns without a declared type keep what was bound as it was bound;
                // typed ones show the engine's conversions.
                h.ExecSQL(QStringLiteral(
                    "CREATE TABLE Plain (ID INTEGER PRIMARY KEY, A, B, C, D, E, F, G, H)"));
                h.ExecSQL(QStringLiteral(
                    "CREATE TABLE Typed (ID INTEGER PRIMARY KEY, A VARCHAR(20), B INTEGER, "
                    "C BIGINT, D BOOLEAN, E REAL, F DOUBLE, G DATETIME, H MEMO)"));
                TDatabaseValues values;
                h.BeginTransaction();
                for (const Row &row : rows) {
                    // The table alternates with every insert while the column list stays the same,
                    // so a statement prepared for one table must not be used for the other.
                    for (const char *table : { "Plain", "Typed" }) {
                        values.Add(QStringLiteral("A"), row.text);
                        values.Add(QStringLiteral("B"), row.int32);
                        values.Add(QStringLiteral("C"), row.int64);
                        values.Add(QStringLiteral("D"), row.flag);
                        values.Add(QStringLiteral("E"), row.single);
                        values.Add(QStringLiteral("F"), row.number);
                        values.AddDateTime(QStringLiteral("G"), row.date);
                        values.AddNull(QStringLiteral("H"));
                        insert(h, QLatin1String(table), values, out);
                    }
                }
                h.CommitTransaction();
                out << dump(h, QStringLiteral("Plain")) << dump(h, QStringLiteral("Typed"));
            },
            format);
        // Five rows into two tables give 10 id lines, then come the two dumps: index 10 is Plain
        // and 11 is Typed.
        ASSERT_EQ(lines.size(), 12);
        // A few values spelled out, so that both ways being wrong alike shows too.
        const QString plain = lines[10];
        EXPECT_TRUE(plain.startsWith(QStringLiteral(
            "integer:1 text:'Grüße ✓ 😀' integer:-7 integer:1099511627776 integer:1 real:1.5 "
            "real:0.1 ")))
            << plain.toStdString();
        EXPECT_TRUE(plain.contains(QStringLiteral("text:'x?y??😀?' integer:0 "
                                                  "integer:-9223372036854775808 integer:1")))
            << plain.left(400).toStdString();
        // The first row's date, 45000.25, is 2023-03-15 plus a quarter of a day, 06:00. The binary
        // format stores the Julian day, 45000.25 + 2415018.5 = 2460018.75.
        const QString expectedDate = format == dtfString
            ? QStringLiteral("text:'2023-03-15 06:00:00")
            : format == dtfBinary ? QStringLiteral("real:2460018.75")
                                  : QStringLiteral("real:45000.25");
        // The character after the date must be a space or a point, so a longer number such as
        // 45000.256 does not pass; the point allows a fraction of a second after the text form.
        // The message is cut because the dump holds the very long text.
        EXPECT_TRUE(plain.contains(expectedDate + QLatin1Char(' '))
            || plain.contains(expectedDate + QLatin1Char('.')))
            << plain.left(400).toStdString();
        EXPECT_TRUE(plain.contains(QStringLiteral("null:NULL")));
    }
}

// One list is reused while columns B and C switch between null and several kinds. Nothing is
// spelled out here: the test rests on both ways giving the same ids and the same dump.
TEST(SqliteInsertTest, AListWhoseNullsAndKindsChangeBetweenRows)
{
    runBothWays([](dbtest::SqliteFixture &f, QStringList &out) {
        TDatabaseHandler &h = *f.handler;
        h.ExecSQL(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, A, B, C)"));
        TDatabaseValues values;
        const QString a = QStringLiteral("A");
        const QString b = QStringLiteral("B");
        const QString c = QStringLiteral("C");
        // Twelve rows run through the six patterns twice, so each one also follows a row of
        // another pattern.
        for (int n = 0; n < 12; ++n) {
            values.Add(a, QStringLiteral("row %1").arg(n));
            switch (n % 6) {
            case 0:
                values.Add(b, n);
                values.AddNull(c);
                break;
            case 1:
                values.AddNull(b);
                values.Add(c, QStringLiteral("c%1").arg(n));
                break;
            case 2:
                values.Add(b, QStringLiteral("text %1").arg(n));
                values.AddDateTime(c, 45000 + n);
                break;
            case 3:
                // Kinds the kept statement leaves to the pool, between ones it takes.
                values.AddBlobText(b, QStringLiteral("blob %1").arg(n), false);
                values.AddVariant(c, QVariant(n * 1.5));
                break;
            case 4:
                values.Add(b, n * 0.25);
                values.Add(c, n % 2 == 0);
                break;
            case 5:
                values.AddMemoText(b, QStringLiteral("memo %1").arg(n), true);
                // The shift puts the value beyond 32 bits: row 5 stores 42949672960.
                values.Add(c, static_cast<long long>(n) << 33);
                break;
            }
            insert(h, QStringLiteral("T"), values, out);
        }
        // Entries added later and the list refilled in another order.
        values.Add(QStringLiteral("ID"), 100);
        insert(h, QStringLiteral("T"), values, out);
        values.Clear();
        // After Clear the list starts with C and leaves B out, so a statement kept for the earlier
        // order would put values into the wrong columns.
        values.Add(c, 1);
        values.Add(a, QStringLiteral("other order"));
        insert(h, QStringLiteral("T"), values, out);
        out << dump(h, QStringLiteral("T"));
    });
}

// Alternates between two tables whose columns A and B are declared in opposite order, though both
// lists add A first. A value bound by table position instead of by name would land in the wrong
// column.
TEST(SqliteInsertTest, TwoTablesTakenInTurnKeepTheirOwnRowsAndIds)
{
    const QStringList lines = runBothWays([](dbtest::SqliteFixture &f, QStringList &out) {
        TDatabaseHandler &h = *f.handler;
        h.ExecSQL(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, A TEXT, B INTEGER)"));
        h.ExecSQL(QStringLiteral("CREATE TABLE U (ID INTEGER PRIMARY KEY, B INTEGER, A TEXT)"));
        // Starts U at 10, so its ids continue at 11 and cannot be mistaken for those of T.
        h.ExecSQL(QStringLiteral("INSERT INTO U (ID) VALUES (10)"));
        TDatabaseValues t;
        TDatabaseValues u;
        for (int n = 1; n <= 4; ++n) {
            t.Add(QStringLiteral("A"), QStringLiteral("t%1").arg(n));
            t.Add(QStringLiteral("B"), n);
            insert(h, QStringLiteral("T"), t, out);
            u.Add(QStringLiteral("A"), QStringLiteral("u%1").arg(n));
            u.Add(QStringLiteral("B"), -n);
            insert(h, QStringLiteral("U"), u, out);
        }
        out << dump(h, QStringLiteral("T")) << dump(h, QStringLiteral("U"));
    });
    // The ids alternate between the tables: T gives 1 and 2 while U gives 11 and 12.
    EXPECT_EQ(lines.mid(0, 4),
        (QStringList { QStringLiteral("id 1"), QStringLiteral("id 11"), QStringLiteral("id 2"),
            QStringLiteral("id 12") }));
    EXPECT_EQ(lines[8].toStdString(),
        "integer:1 text:'t1' integer:1 | integer:2 text:'t2' integer:2 | integer:3 text:'t3' "
        "integer:3 | integer:4 text:'t4' integer:4");
    // Row 10 is the one inserted directly, with neither B nor A set.
    EXPECT_EQ(lines[9].toStdString(),
        "integer:10 null:NULL null:NULL | integer:11 integer:-1 text:'u1' | integer:12 "
        "integer:-2 text:'u2' | integer:13 integer:-3 text:'u3' | integer:14 integer:-4 "
        "text:'u4'");
}

// Sends rows that break a constraint or are dropped by a trigger through one transaction. The good
// rows before, between and after them must be kept.
TEST(SqliteInsertTest, FailedRowsLeaveTheTransactionUsable)
{
    const QStringList lines = runBothWays([](dbtest::SqliteFixture &f, QStringList &out) {
        TDatabaseHandler &h = *f.handler;
        h.ExecSQL(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, A TEXT UNIQUE, "
                                 "B INTEGER NOT NULL CHECK (B < 100))"));
        // A row the trigger drops: nothing is inserted.
        h.ExecSQL(QStringLiteral("CREATE TRIGGER Skip BEFORE INSERT ON T WHEN NEW.B = 42 "
                                 "BEGIN SELECT RAISE(IGNORE); END"));
        TDatabaseValues values;
        h.BeginTransaction();
        struct Case
        {
            const char *a;
            int b;
        };
        // In order: stored, duplicate A, B not below 100, dropped by the trigger, stored. The last
        // one gets id 2, as the failures in between use up no id.
        for (const Case c : { Case { "one", 1 }, Case { "one", 2 }, Case { "two", 100 },
                 Case { "three", 42 }, Case { "four", 4 } }) {
            values.Add(QStringLiteral("A"), QLatin1String(c.a));
            values.Add(QStringLiteral("B"), c.b);
            insert(h, QStringLiteral("T"), values, out);
        }
        values.Add(QStringLiteral("A"), QStringLiteral("five"));
        values.AddNull(QStringLiteral("B"));
        insert(h, QStringLiteral("T"), values, out);
        // Only B is replaced; A still holds "five" from the failed attempt, and the row stored as
        // id 3 shows that a failure leaves the list intact.
        values.Add(QStringLiteral("B"), 5);
        insert(h, QStringLiteral("T"), values, out);
        // A failed insert must not roll back or end the surrounding transaction, or the commit
        // below would lose the rows already stored.
        out << (h.IsInTransaction() ? QStringLiteral("in transaction") : QStringLiteral("ended"));
        h.CommitTransaction();
        out << dump(h, QStringLiteral("T"));
    });
    // The codes are SQLite's extended ones. Their low byte is 19, the general constraint error,
    // and the rest names the constraint: 2067 = 8 * 256 + 19 for UNIQUE.
    EXPECT_EQ(lines,
        (QStringList { QStringLiteral("id 1"),
            QStringLiteral("engine error 2067: UNIQUE constraint failed: T.A"),
            QStringLiteral("engine error 275: CHECK constraint failed: B < 100"),
            QStringLiteral("insert error: Insert Failed: INSERT INTO [T] ([A], [B]) VALUES "
                           "(:p0, :p1)"),
            QStringLiteral("id 2"),
            QStringLiteral("engine error 1299: NOT NULL constraint failed: T.B"),
            QStringLiteral("id 3"), QStringLiteral("in transaction"),
            QStringLiteral("integer:1 text:'one' integer:1 | integer:2 text:'four' integer:4 | "
                           "integer:3 text:'five' integer:5") }));
}

// Repeats the same insert while the connection and the table change underneath it. A statement
// prepared earlier must not outlive its connection or write by an old column layout.
TEST(SqliteInsertTest, ReconnectingAndSchemaChangesBetweenRows)
{
    const QStringList lines = runBothWays([](dbtest::SqliteFixture &f, QStringList &out) {
        TDatabaseHandler &h = *f.handler;
        h.ExecSQL(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, A TEXT, B INTEGER)"));
        TDatabaseValues values;
        auto row = [&](const char *a, int b) {
            values.Add(QStringLiteral("A"), QLatin1String(a));
            values.Add(QStringLiteral("B"), b);
            insert(h, QStringLiteral("T"), values, out);
        };
        row("before close", 1);
        // SQLite statements belong to their connection, so the kept one cannot be used beyond this
        // point. The next row must fail with a plain error, and the one after reopening gets id 2.
        h.SetConnected(false);
        row("while closed", 2);
        h.SetConnected(true);
        row("reopened", 3);
        // No failure line is expected here. SQLite refuses to drop a table while a statement on
        // the connection is still running, so the kept one must be reset after each insert.
        exec(h, QStringLiteral("DROP TABLE T"), out);
        row("dropped", 4);
        // The same columns in another order, with one more in front.
        exec(h,
            QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, X TEXT DEFAULT 'x', "
                           "B TEXT, A TEXT)"),
            out);
        // The insert text is the same as for the dropped table, yet A and B now sit in other
        // positions. Ids start again at 1.
        row("created again", 5);
        // The default also shows in the row stored before, so both rows end with 7 in the dump.
        exec(h, QStringLiteral("ALTER TABLE T ADD COLUMN C INTEGER DEFAULT 7"), out);
        row("column added", 6);
        exec(h, QStringLiteral("ALTER TABLE T DROP COLUMN B"), out);
        // The insert still names B and has to fail, so the dump holds two rows.
        row("column dropped", 7);
        out << dump(h, QStringLiteral("T"));
    });
    // Seven insert lines and the dump; the schema statements add none because they succeed.
    EXPECT_EQ(lines,
        (QStringList { QStringLiteral("id 1"),
            QStringLiteral("engine error 0: The database is not connected"), QStringLiteral("id 2"),
            QStringLiteral("engine error 1: no such table: T"), QStringLiteral("id 1"),
            QStringLiteral("id 2"), QStringLiteral("engine error 1: table T has no column named B"),
            QStringLiteral("integer:1 text:'x' text:'created again' integer:7 | integer:2 "
                           "text:'x' text:'column added' integer:7") }));
}

TEST(SqliteInsertTest, ALockedFileFailsWithTheRetryCodeAndLaterRowsGoIn)
{
    const QStringList lines = runBothWays([](dbtest::SqliteFixture &f, QStringList &out) {
        TDatabaseHandler &h = *f.handler;
        h.ExecSQL(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, A TEXT)"));
        TDatabaseValues values;
        values.Add(QStringLiteral("A"), QStringLiteral("first"));
        insert(h, QStringLiteral("T"), values, out);
        // The handler waits for the lock for seconds: a short wait does here.
        auto *backend = dynamic_cast<TSqliteBackend *>(h.Connection());
        // A failed assert returns from this lambda only; the comparison of the lines below still
        // runs.
        ASSERT_NE(backend, nullptr);
        // The timeout is in milliseconds and applies to this connection alone.
        sqlite3_busy_timeout(backend->Handle(), 50);
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(f.path().toUtf8().constData(), &other), SQLITE_OK);
        // Takes the write lock at once without changing anything, so the handler's next insert
        // finds the file locked.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        values.Add(QStringLiteral("A"), QStringLiteral("locked"));
        insert(h, QStringLiteral("T"), values, out);
        // The lock has to be released before the next insert, which is expected to succeed.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        values.Add(QStringLiteral("A"), QStringLiteral("after"));
        insert(h, QStringLiteral("T"), values, out);
        out << dump(h, QStringLiteral("T"));
    });
    // The locked row fails with RetryOpenErrorCode and SQLite's own message. It leaves no trace:
    // "after" gets id 2.
    EXPECT_EQ(lines,
        (QStringList { QStringLiteral("id 1"),
            QStringLiteral("engine error %1: database is locked").arg(RetryOpenErrorCode),
            QStringLiteral("id 2"),
            QStringLiteral("integer:1 text:'first' | integer:2 text:'after'") }));
}

// The kept statement's text buffer is sized for three UTF-8 bytes per UTF-16 unit. A text
// longer than what was reserved is copied by the engine instead; "€" takes three bytes, so a
// check at two bytes per unit would write past the buffer (the address sanitizer build
// reports it) and bind a cut text.
TEST(SqliteInsertBufferTest, ATextBeyondTheReservedRoomIsCopiedWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TSqliteBackend backend;
    backend.Open({ QStringLiteral("Database=") + dir.filePath(QStringLiteral("euro.db3")) });
    sqlite3_exec(backend.Handle(), "CREATE TABLE t (a, b)", nullptr, nullptr, nullptr);
    TSqliteInsertStatement &insert = backend.InsertStatement();
    ASSERT_TRUE(insert.Ready(QStringLiteral("INSERT INTO t (a, b) VALUES (:p0, :p1)"), 2));
    // Twelve signs take 36 bytes and ten take 30, against the 30 bytes reserved for 10 units.
    // Counted at two bytes per unit, twelve signs would come to 24 and seem to fit.
    const QString twelve(12, QChar(0x20AC));
    const QString ten(10, QChar(0x20AC));
    // Both orders are needed: the long text meets an unused buffer in the first round, and one
    // filled exactly to its end by the short text in the second.
    for (const auto &[first, second] : { std::pair { twelve, ten }, std::pair { ten, twelve } }) {
        // Room is reserved anew for every row, before its texts are bound.
        insert.ReserveTexts(10);
        insert.BindText(1, first);
        insert.BindText(2, second);
        // Both rounds expect 1, so the result is not the new rowid, which would be 2 in the
        // second.
        EXPECT_EQ(insert.Run(), 1);
    }
    // Reads back through a plain SQLite statement, so the check does not depend on the project's
    // own reading code.
    sqlite3_stmt *read = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(
                  backend.Handle(), "SELECT a, b FROM t ORDER BY rowid", -1, &read, nullptr),
        SQLITE_OK);
    QStringList rows;
    // The text pointers are valid only until the next step, so each value is converted to a
    // QString at once.
    while (sqlite3_step(read) == SQLITE_ROW)
        rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(read, 0)))
                + QLatin1Char('|')
                + QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(read, 1)));
    // Finalized before the backend closes, since SQLite does not fully close a connection that
    // still has statements.
    sqlite3_finalize(read);
    EXPECT_EQ(
        rows, QStringList({ twelve + QLatin1Char('|') + ten, ten + QLatin1Char('|') + twelve }));
    backend.Close();
}
