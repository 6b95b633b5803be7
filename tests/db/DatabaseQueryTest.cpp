/*
 * Checks how values travel through TDatabaseQuery to SQLite and back, and how date-times are
 * turned into text and parsed again. A setter or an INSERT puts a value in, SQLite stores or
 * echoes it, and the FieldAs readers fetch it, so both the stored form and the read value can be
 * compared. A query needs its command before its parameters and its parameters before it is opened
 * or executed, and it is closed when its results are done with. Tests on table T share the
 * SqliteTable fixture, the others build their own database, often with a chosen date or GUID
 * format. The UTC cases hold only where local time is one hour ahead of UTC in winter and two in
 * summer.
 */
#include "DbTestSupport.h"

#include "db/DatabaseHandler.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace db;
using platform::rtl::EncodeDateTime;
using platform::rtl::TDateTime;

namespace {

// Binds parameter :p0 of "SELECT :p0 IS NULL, typeof(:p0), :p0" with the setter and reads
// back what SQLite received.
struct Bound
{
    // Taken from SQLite's own IS NULL test, so it does not depend on how the readers under test
    // treat NULL.
    bool isNull;
    // The storage class named by SQLite's typeof: null, integer, real, text or blob.
    QString storage;
    QVariant value;
    // The parameter's type after the setter ran and before the query was opened.
    TFieldType paramType;
};

// The statement names :p0 three times but has a single parameter, index 0, so one setter call
// feeds all three columns. The types list fixes the parameter type along with the command; left
// empty, the setter decides.
Bound bindAndRead(TDatabaseHandler &h, const std::function<void(TDatabaseQuery &)> &set,
    const QList<TFieldType> &types = {})
{
    // With false the query stays out of the handler's pool, so this local object alone governs its
    // lifetime.
    TDatabaseQuery query(&h, false);
    query.SetCommand(QStringLiteral("SELECT :p0 IS NULL, typeof(:p0), :p0"), types);
    set(query);
    // Read before Open, so that it shows what the setter chose and nothing that opening might
    // change.
    const TFieldType type = query.Params(0).DataType;
    query.Open();
    // The default -1 differs from both 0 and 1, so a NULL in the first column could not pass as a
    // true IS NULL. The result is filled before Close, while the row can still be read.
    Bound b { query.FieldAsInt32(0, -1) == 1, query.FieldAsString(1, QString()),
        query.Fields(2).Value(), type };
    query.Close();
    return b;
}

// The last argument of the text and number setters tells whether an empty or zero value becomes
// NULL. For dates NULL is the default choice, and dates at or before the limit as well as NaN
// become NULL even when the argument is false.
TEST(DatabaseQueryTest, SettersWriteNullByTheirRules)
{
    dbtest::SqliteFixture f;
    const TDateTime nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *name;
        std::function<void(TDatabaseQuery &)> set;
        bool isNull;
        const char *storage;
        // Compared only when isNull is false; cases that expect NULL leave it empty.
        QVariant value;
    };
    // The date cases sit on both sides of the limit: -693594 becomes NULL, while -693593.5 is
    // written, because it means day -693593 with half a day counted forward, which is noon of
    // 0001-01-01. The unsigned case shows the 32-bit wrap: 4294967295 has all 32 bits set and
    // arrives as -1. The blob bytes are built with an explicit length, since a plain literal
    // starting with a zero byte would give an empty array.
    const Case cases[] = {
        { "empty text kept", [](auto &q) { q.SetParamString(0, QString(), false); }, false, "text",
            QStringLiteral("") },
        { "empty text as NULL", [](auto &q) { q.SetParamString(0, QString(), true); }, true, "null",
            {} },
        { "blank is no empty text", [](auto &q) { q.SetParamString(0, QStringLiteral(" "), true); },
            false, "text", QStringLiteral(" ") },
        { "int32 zero kept", [](auto &q) { q.SetParamInt32(0, 0, false); }, false, "integer",
            qlonglong(0) },
        { "int32 zero as NULL", [](auto &q) { q.SetParamInt32(0, 0, true); }, true, "null", {} },
        { "int64 full width", [](auto &q) { q.SetParamInt64(0, 5000000000LL, true); }, false,
            "integer", qlonglong(5000000000LL) },
        { "int64 zero as NULL", [](auto &q) { q.SetParamInt64(0, 0, true); }, true, "null", {} },
        { "date zero kept", [](auto &q) { q.SetParamDateTime(0, 0, false); }, false, "text",
            QStringLiteral("1899-12-30 00:00:00.000") },
        { "date zero as NULL (one argument)", [](auto &q) { q.SetParamDateTime(0, 0); }, true,
            "null", {} },
        { "0001-01-01 always NULL", [](auto &q) { q.SetParamDateTime(0, -693594, false); }, true,
            "null", {} },
        { "half a day after the limit written",
            [](auto &q) { q.SetParamDateTime(0, -693593.5, false); }, false, "text",
            FormatDatabaseTime(-693593.5) },
        { "NaN date is NULL", [nan](auto &q) { q.SetParamDateTime(0, nan, false); }, true, "null",
            {} },
        { "empty variant", [](auto &q) { q.SetParamVariant(0, QVariant()); }, true, "null", {} },
        { "null variant", [](auto &q) { q.SetParamVariant(0, VarNull()); }, true, "null", {} },
        { "old date variant", [](auto &q) { q.SetParamVariant(0, VarFromDateTime(-700000)); }, true,
            "null", {} },
        { "text variant", [](auto &q) { q.SetParamVariant(0, QStringLiteral("x")); }, false, "text",
            QStringLiteral("x") },
        { "bool variant", [](auto &q) { q.SetParamVariant(0, true); }, false, "integer",
            qlonglong(1) },
        { "double variant", [](auto &q) { q.SetParamVariant(0, 2.5); }, false, "real", 2.5 },
        { "unsigned 32-bit variant is written signed",
            [](auto &q) { q.SetParamVariant(0, QVariant(uint(4294967295u))); }, false, "integer",
            qlonglong(-1) },
        { "explicit NULL", [](auto &q) { q.SetParamNull(0); }, true, "null", {} },
        { "blob text is code page 1252 (ANSI)",
            [](auto &q) { q.SetParamBlobText(0, QStringLiteral("Ä"), true); }, false, "blob",
            QByteArray("\xC4") },
        { "blob text is code page 1252 (wide)",
            [](auto &q) { q.SetParamBlobText(0, QStringLiteral("Ä"), false); }, false, "blob",
            QByteArray("\xC4") },
        { "wide memo keeps every character",
            [](auto &q) { q.SetParamMemoText(0, QStringLiteral("ÄΩ"), false); }, false, "text",
            QStringLiteral("ÄΩ") },
        { "ANSI memo loses what 1252 cannot hold",
            [](auto &q) { q.SetParamMemoText(0, QStringLiteral("€Ω"), true); }, false, "text",
            QStringLiteral("€?") },
        { "blob bytes", [](auto &q) { q.SetParamBlobBytes(0, QByteArray("\0\1", 2)); }, false,
            "blob", QByteArray("\0\1", 2) },
    };
    for (const Case &c : cases) {
        // Each case gets a new query on the same handler, so no parameter type or value carries
        // over from the case before.
        const Bound b = bindAndRead(*f.handler, c.set);
        EXPECT_EQ(b.isNull, c.isNull) << c.name;
        EXPECT_EQ(b.storage, QLatin1String(c.storage)) << c.name;
        if (!c.isNull) {
            EXPECT_EQ(b.value, c.value) << c.name << ": " << b.value.toString().toStdString();
        }
    }
}

// A setter that writes NULL has no value to derive a type from. SetParamInt32 then uses ftInteger
// if the command gave no type and keeps ftLargeint if it did, whereas an empty variant replaces
// even a given type.
TEST(DatabaseQueryTest, NullKeepsATypeGivenByTheCommand)
{
    dbtest::SqliteFixture f;
    EXPECT_EQ(
        bindAndRead(*f.handler, [](auto &q) { q.SetParamInt32(0, 0, true); }).paramType, ftInteger);
    EXPECT_EQ(bindAndRead(*f.handler, [](auto &q) { q.SetParamInt32(0, 0, true); }, { ftLargeint })
                  .paramType,
        ftLargeint);
    // An empty variant makes the parameter an integer even when it was typed as text.
    EXPECT_EQ(
        bindAndRead(*f.handler, [](auto &q) { q.SetParamVariant(0, QVariant()); }, { ftString })
            .paramType,
        ftInteger);
}

// The same three bytes are bound once as a blob and once as memo text, which separates plain
// copying from decoding. Failures to open the file surface from the setter itself, before the
// query is opened.
TEST(DatabaseQueryTest, FileSettersReadTheWholeFileOrRaise)
{
    dbtest::SqliteFixture f;
    const QString path = f.dir.filePath(QStringLiteral("content.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The byte E4 on its own is not valid UTF-8, so the memo check passes only if the file is
    // decoded with a single-byte code page, where it is the letter ä.
    file.write(QByteArray("ab\xE4", 3));
    file.close();
    EXPECT_EQ(bindAndRead(*f.handler, [&](auto &q) { q.SetParamBlobPath(0, path); }).value,
        QVariant(QByteArray("ab\xE4", 3)));
    EXPECT_EQ(bindAndRead(*f.handler, [&](auto &q) { q.SetParamMemoPath(0, path); }).value,
        QVariant(QStringLiteral("abä")));
    // The stream is handed over right after writing, without being moved back to its start, and
    // still all three bytes must be bound.
    platform::rtl::TMemoryStream stream;
    stream.WriteBuffer("xyz", 3);
    EXPECT_EQ(bindAndRead(*f.handler, [&](auto &q) { q.SetParamBlobStream(0, stream); }).value,
        QVariant(QByteArray("xyz")));
    // Built by hand instead of through bindAndRead, because the setters are expected to raise and
    // the query is never opened.
    TDatabaseQuery query(f.handler.get(), false);
    query.SetSQL(QStringLiteral("SELECT :p0"));
    EXPECT_THROW(query.SetParamBlobPath(0, f.dir.filePath(QStringLiteral("missing"))),
        platform::rtl::EStreamError);
    // The statement has one parameter, so 0 is the last valid index and 1 must raise instead of
    // adding a parameter.
    EXPECT_THROW(query.SetParamString(1, QStringLiteral("x")), EDatabaseEngineException);
}

TEST(DatabaseQueryTest, GuidIsStoredLowerCaseWithoutBracesOnSqlite)
{
    dbtest::SqliteFixture f;
    // Given in upper case with braces, so the expected text proves that both are normalised on the
    // way to the database.
    const QUuid id = QUuid::fromString(QStringLiteral("{1B4E28BA-2FA1-11D2-883F-0016D3CCA427}"));
    EXPECT_EQ(bindAndRead(*f.handler, [&](auto &q) { q.SetParamGuID(0, id); }).value,
        QVariant(QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427")));
}

// Gives each test its own database with table T. The tests address columns of SELECT * by
// position: ID 0, Sort 1, Flag 2, Word 3, G 4, B 5, D 6, R 7, N 8. Changing the column order
// breaks those indexes.
class SqliteTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        f.handler->ExecSQL(QStringLiteral(
            "CREATE TABLE T (ID INTEGER PRIMARY KEY, Sort TEXT, Flag INTEGER, Word TEXT, G "
            "VARCHAR(38), B BLOB, D DATETIME, R REAL, N INTEGER)"));
    }
    // Leaves T with exactly one row and returns an open query on it. The argument is raw SQL for
    // nine values in column order, so texts must bring their own quotes and NULL is written bare.
    // The caller closes the query before asking for the next row.
    TDatabaseQuery *row(const QString &values)
    {
        f.handler->ExecSQL(QStringLiteral("DELETE FROM T"));
        f.handler->ExecSQL(QStringLiteral("INSERT INTO T (ID, Sort, Flag, Word, G, B, D, R, N) "
                                          "VALUES (")
            + values + QLatin1Char(')'));
        return f.handler->OpenSQL(QStringLiteral("SELECT * FROM T"));
    }
    dbtest::SqliteFixture f;
};

TEST_F(SqliteTable, ReadersGiveTheDefaultForNullAndWrapFailures)
{
    // Column N (8) is NULL and serves the default checks, Sort holds a text that starts like a
    // number, and Flag and Word hold two different spellings of true.
    TDatabaseQuery *q = row(QStringLiteral("1, '12x', 2, 'True', "
                                           "'1b4e28ba-2fa1-11d2-883f-0016d3cca427', NULL, NULL, "
                                           "NULL, NULL"));
    EXPECT_EQ(q->FieldAsString(8, QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_EQ(q->FieldAsInt32(8, 7), 7);
    EXPECT_EQ(q->FieldAsInt64(8, -3), -3);
    EXPECT_EQ(q->FieldAsDouble(8, 1.5), 1.5);
    // The blob reader takes no default: NULL comes back as empty bytes, and only FieldIsNull tells
    // the two apart.
    EXPECT_TRUE(q->FieldAsBlob(5).isEmpty());
    EXPECT_TRUE(q->FieldIsNull(5));
    EXPECT_FALSE(q->FieldIsNull(0));
    // The value is 2, so true means non-zero and not just 1.
    EXPECT_TRUE(q->FieldAsBool(2, false));
    EXPECT_TRUE(q->FieldAsBool(3, false));
    // Caught by hand because the contents matter: the message must name the reader and the column,
    // and the original conversion error must be kept as the inner exception.
    try {
        q->FieldAsInt32(1, 0);
        ADD_FAILURE() << "12x read as an integer";
    } catch (const EFieldException &e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("TDatabaseQuery.FieldAsInt32(Sort, ..) -> ")))
            << e.what();
        EXPECT_TRUE(e.InnerException() != nullptr);
    }
    // A text of no fixed length is read in the regional form, and its default wins.
    EXPECT_EQ(q->FieldAsDateTime(1, 7), 7);
    EXPECT_THROW(q->FieldAsString(42, QString()), EDatabaseEngineException);
    // EXPECT_THROW also accepts derived types, so the call is repeated to rule out
    // EFieldException. That handler stands first, so that the empty one below cannot swallow the
    // case it is meant to report.
    try {
        q->FieldAsString(42, QString());
    } catch (const EFieldException &) {
        ADD_FAILURE() << "a missing column is not a field read failure";
    } catch (const EDatabaseEngineException &) {
    }
    q->Close();
}

// Braces and letter case make no difference to the reader. Empty text counts as no value and gives
// the fallback like NULL, while a text that is no GUID raises instead of quietly giving the
// fallback.
TEST_F(SqliteTable, GuidReadsAlikeInEveryTextForm)
{
    const QUuid expected
        = QUuid::fromString(QStringLiteral("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}"));
    // Newly created, so a reader that returned the fallback by mistake could not match the
    // expected GUID.
    const QUuid fallback = QUuid::createUuid();
    struct Case
    {
        // A complete SQL literal with its quotes, because it is pasted into the VALUES list and
        // NULL must stay unquoted.
        const char *stored;
        QUuid result;
    };
    const Case cases[] = {
        { "'1b4e28ba-2fa1-11d2-883f-0016d3cca427'", expected },
        { "'{1B4E28BA-2FA1-11D2-883F-0016D3CCA427}'", expected },
        { "''", fallback },
        { "NULL", fallback },
    };
    for (const Case &c : cases) {
        TDatabaseQuery *q = row(QStringLiteral("1, NULL, NULL, NULL, %1, NULL, NULL, NULL, NULL")
                                    .arg(QLatin1String(c.stored)));
        EXPECT_EQ(q->FieldAsGuID(4, fallback), c.result) << c.stored;
        q->Close();
    }
    TDatabaseQuery *q
        = row(QStringLiteral("1, NULL, NULL, NULL, 'no guid', NULL, NULL, NULL, NULL"));
    EXPECT_THROW(q->FieldAsGuID(4), EFieldException);
    q->Close();
}

// For each handler format, checks the raw stored value first and then that reading restores the
// date-time. The formats are text, a Julian day number, and the plain TDateTime number; the last
// two differ by 2415018.5, the Julian day of TDateTime zero.
TEST(DatabaseQueryTest, DateTimesRoundTripInAllThreeSqliteForms)
{
    const TDateTime value = EncodeDateTime(2024, 3, 5, 7, 8, 9, 10);
    struct Case
    {
        TDatabaseTimeFormat format;
        const char *storage;
        QVariant stored;
    };
    const Case cases[] = {
        { dtfString, "text", QStringLiteral("2024-03-05 07:08:09.010") },
        { dtfBinary, "real", value + 2415018.5 },
        { dtfDateTime, "real", value },
    };
    for (const Case &c : cases) {
        dbtest::SqliteFixture f(c.format);
        // V is declared DATETIME, while W has no type, so SQLite applies no conversion to W and
        // typeof(W) reports the storage class just as it was bound.
        f.handler->ExecSQL(
            QStringLiteral("CREATE TABLE D (ID INTEGER PRIMARY KEY, V DATETIME, W)"));
        // The name :p1 appears twice but is one parameter, so a single setter call at index 0
        // fills both columns.
        TDatabaseQuery *ins
            = f.handler->GetQuery(QStringLiteral("INSERT INTO D (V, W) VALUES (:p1, :p1)"), true);
        ins->SetParamDateTime(0, value, false);
        ins->Execute();
        ins->Close();
        TDatabaseQuery *q = f.handler->OpenSQL(QStringLiteral("SELECT typeof(W), W, V, W FROM D"));
        EXPECT_EQ(q->FieldAsString(0, QString()), QLatin1String(c.storage)) << c.format;
        // Numbers are compared with a tolerance because adding 2415018.5 costs fractional
        // precision; the text form must match exactly.
        if (c.stored.typeId() == QMetaType::Double)
            EXPECT_NEAR(q->Fields(1).Value().toDouble(), c.stored.toDouble(), 1e-9) << c.format;
        else
            EXPECT_EQ(q->Fields(1).Value(), c.stored) << c.format;
        // Read back through the declared DATETIME column and through the untyped one.
        EXPECT_NEAR(q->FieldAsDateTime(2, 0), value, 1e-8) << c.format;
        // One millisecond is about 1.16e-8 of a day, so a tolerance of 1e-8 still notices a result
        // that is off by a whole millisecond.
        EXPECT_NEAR(q->FieldAsDateTime(3, 0), value, 1e-8) << c.format;
        q->Close();
    }
}

// A bare number does not say which form it has, so the handler's format decides. Both numbers mean
// noon of 2000-01-01: 2451545.0 as a Julian day, less 2415018.5, is 36526.5, which the second
// block reads directly.
TEST(DatabaseQueryTest, NumericDateTimesFollowTheHandlersFormat)
{
    const TDateTime noon = EncodeDateTime(2000, 1, 1, 12, 0, 0, 0);
    {
        dbtest::SqliteFixture f(dtfBinary);
        TDatabaseQuery *q = f.handler->OpenSQL(QStringLiteral("SELECT 2451545.0"));
        EXPECT_NEAR(q->FieldAsDateTime(0, 0), noon, 1e-9);
        q->Close();
    }
    {
        dbtest::SqliteFixture f(dtfDateTime);
        TDatabaseQuery *q = f.handler->OpenSQL(QStringLiteral("SELECT 36526.5"));
        EXPECT_NEAR(q->FieldAsDateTime(0, 0), noon, 1e-9);
        q->Close();
    }
}

// The GUID is put straight into the parameter's Value with the type ftGuid, bypassing
// SetParamGuID, so it must be converted to the handler's format when the statement runs. Reading
// must give the same GUID in either form.
TEST(DatabaseQueryTest, GuidFormatDecidesHowGuidParametersAreStored)
{
    const QUuid id = QUuid::fromString(QStringLiteral("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}"));
    for (TDatabaseGUIDFormat format : { guiString, guiBinary }) {
        dbtest::SqliteFixture f(dtfString, format);
        f.handler->ExecSQL(QStringLiteral("CREATE TABLE G (V GUID)"));
        TDatabaseQuery *ins = f.handler->GetQuery(
            QStringLiteral("INSERT INTO G (V) VALUES (:p1)"), QList<TFieldType> { ftGuid }, true);
        ins->Params(0).Value = id;
        ins->Execute();
        ins->Close();
        TDatabaseQuery *q = f.handler->OpenSQL(QStringLiteral("SELECT typeof(V), V FROM G"));
        EXPECT_EQ(q->FieldAsString(0, QString()),
            format == guiBinary ? QStringLiteral("blob") : QStringLiteral("text"));
        EXPECT_EQ(q->FieldAsGuID(1), id) << format;
        if (format == guiBinary) {
            // In the binary form the first three groups are stored with their lowest byte first,
            // so 1b4e28ba becomes ba284e1b, 2fa1 becomes a12f and 11d2 becomes d211. The last
            // eight bytes keep their written order.
            EXPECT_EQ(q->FieldAsBlob(1).toHex(), QByteArray("ba284e1ba12fd211883f0016d3cca427"));
        }
        q->Close();
    }
}

// The NULL limit and everything before it have no four-digit year: the limit itself is written
// in the limit form too, never as the calendar's year 0.
TEST(FormatDatabaseTimeTest, TheLimitAndEarlierDaysAreWrittenAsTheLimitForm)
{
    // The noon case guards the sign rule for negative values: adding 0.5 to the limit moves the
    // whole part on to the next day, and the fraction then adds twelve hours to it, giving noon of
    // 0001-01-01.
    const struct
    {
        const char *name;
        platform::rtl::TDateTime value;
        const char *text;
    } cases[] = {
        { "the limit", MinDateTimeValue, "0001-01-01 00:00:00.000" },
        { "a year before the limit", MinDateTimeValue - 365, "0001-01-01 00:00:00.000" },
        { "the first day of year one", MinDateTimeValue + 1, "0001-01-01 00:00:00.000" },
        // Before 1899-12-30 the fraction is the time counted forward from the day.
        { "noon of the first day", MinDateTimeValue + 0.5, "0001-01-01 12:00:00.000" },
        { "a modern stamp", platform::rtl::EncodeDateTime(2024, 3, 9, 7, 5, 4, 600),
            "2024-03-09 07:05:04.600" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatDatabaseTime(c.value), QLatin1String(c.text)) << c.name;
}

// The length of the text selects the form: 8 characters for a time, 10 for a date, 19 for both, 23
// with milliseconds, and one more for a closing Z that marks UTC. Other lengths go to the
// free-form reading, and only there does an unreadable text give the fallback.
TEST(ParseDatabaseTimeTest, ReadsEachFixedLengthAndFallsBackOnlyForFreeForm)
{
    const TDateTime fallback = 12345;
    // Converted by the library instead of being written out, since 23:59:59.999 UTC falls on the
    // next local day.
    const TDateTime utcEnd
        = platform::rtl::UTCToLocal(EncodeDateTime(2024, 1, 31, 23, 59, 59, 999));
    struct Case
    {
        const char *text;
        // Drops the milliseconds; the matching case therefore expects 999 ms less, written as a
        // fraction of a day.
        bool strip;
        TDateTime expected;
    };
    // A trailing Z shifts the result to local time by the offset valid on that date: 10:00 in July
    // becomes 12:00, but midnight in January becomes 01:00. A time without a date is placed on
    // 2000-01-01, a winter day, so 12:30:00Z gives 13:30.
    const Case cases[] = {
        { "2024-01-31 23:59:59.999Z", false, utcEnd },
        { "2024-01-31 23:59:59.999Z", true, utcEnd - 999.0 / 86400000.0 },
        { "2024-01-31 23:59:59.999", false, EncodeDateTime(2024, 1, 31, 23, 59, 59, 999) },
        { "2024-01-31 23:59:59", false, EncodeDateTime(2024, 1, 31, 23, 59, 59, 0) },
        { "2024-07-01 10:00:00Z", false, EncodeDateTime(2024, 7, 1, 12, 0, 0, 0) },
        { "2024-01-31", false, EncodeDateTime(2024, 1, 31, 0, 0, 0, 0) },
        { "2024-01-31Z", false, EncodeDateTime(2024, 1, 31, 1, 0, 0, 0) },
        { "12:30:00", false, EncodeDateTime(2000, 1, 1, 12, 30, 0, 0) },
        { "12:30:00Z", false, EncodeDateTime(2000, 1, 1, 13, 30, 0, 0) },
        { "gestern", false, fallback },
        { "", false, fallback },
        { "5.3.2024 7:08", false, EncodeDateTime(2024, 3, 5, 7, 8, 0, 0) },
    };
    for (const Case &c : cases)
        EXPECT_NEAR(ParseDatabaseTime(QLatin1String(c.text), fallback, c.strip), c.expected, 1e-9)
            << c.text << (c.strip ? " (strip)" : "");

    // These have the length of a fixed form but not its content. For example, 31.01.2024 has 10
    // characters like 2024-01-31, so it is held to that form and raises, even though 5.3.2024 7:08
    // is accepted as free form.
    for (const char *bad : { "31.01.2024", "2024-13-01", "2024-01-01 25:00:00", "ab:cd:ef" })
        EXPECT_THROW(
            ParseDatabaseTime(QLatin1String(bad), fallback, false), platform::rtl::EConvertError)
            << bad;
}

TEST(ParseDatabaseTimeTest, UtcTextRoundTripsAndRefusesSkippedLocalTimes)
{
    EXPECT_EQ(ToUtcTimeText(EncodeDateTime(2024, 3, 5, 8, 8, 9, 10)),
        QStringLiteral("2024-03-05 07:08:09.010Z"));
    // On this night the clock goes back and 02:30 occurs twice, as 00:30 and as 01:30 UTC. The
    // later one, in winter time, is chosen.
    EXPECT_EQ(ToUtcTimeText(EncodeDateTime(2024, 10, 27, 2, 30, 0, 0)),
        QStringLiteral("2024-10-27 01:30:00.000Z"));
    // On this night the clock jumps from 02:00 to 03:00, so 02:30 has no UTC counterpart and must
    // raise instead of being moved.
    EXPECT_THROW(
        ToUtcTimeText(EncodeDateTime(2024, 3, 31, 2, 30, 0, 0)), platform::rtl::EConvertError);
    const TDateTime local = EncodeDateTime(2024, 8, 1, 23, 59, 58, 7);
    EXPECT_NEAR(ParseDatabaseTime(ToUtcTimeText(local)), local, 1e-9);
}

// One open query is filtered repeatedly, so each new filter must replace the previous one and take
// effect without reopening.
TEST_F(SqliteTable, FilterShowsOnlyMatchingRows)
{
    // N is ten times the ID except in row 3, where it is NULL. That row shows the three-valued
    // logic: neither N <> 10 nor NOT (N >= 20) may select it, only N IS NULL does.
    for (int i = 1; i <= 6; ++i)
        f.handler->ExecSQL(
            QStringLiteral("INSERT INTO T (ID, Flag, Word, N) VALUES (:p1, :p2, :p3, :p4)"),
            { i, i % 2, QStringLiteral("w%1").arg(i), i == 3 ? QVariant() : QVariant(i * 10) });
    TDatabaseQuery *q
        = f.handler->OpenSQL(QStringLiteral("SELECT ID, Flag, Word, N FROM T ORDER BY ID"));
    // Starts at First each time, because the previous pass left the cursor behind the last row.
    auto ids = [q] {
        QList<int> result;
        for (q->First(); q->HasMoreRows(); q->Next())
            result.append(q->FieldAsInt32(0, 0));
        return result;
    };
    struct Case
    {
        const char *filter;
        QList<int> ids;
    };
    // Field names match regardless of case, as flag shows, and a filter without any match gives an
    // empty result, not an error.
    const Case cases[] = {
        { "Flag=1", { 1, 3, 5 } },
        { "flag = 0 AND N > 30", { 4, 6 } },
        { "Word='w2' OR Word = 'w5'", { 2, 5 } },
        { "N IS NULL", { 3 } },
        { "NOT (N >= 20)", { 1 } },
        { "N <> 10", { 2, 4, 5, 6 } },
        { "ID=7", {} },
    };
    q->SetFiltered(true);
    for (const Case &c : cases) {
        q->SetFilter(QLatin1String(c.filter));
        EXPECT_EQ(ids(), c.ids) << c.filter;
    }
    q->SetFiltered(false);
    EXPECT_EQ(ids().size(), 6);
    q->SetFiltered(true);
    // An unknown column is reported by SetFilter itself, not later when the rows are walked.
    EXPECT_THROW(q->SetFilter(QStringLiteral("Nope=1")), EDatabaseEngineException);
    q->Close();
}

TEST_F(SqliteTable, EditAndPostWriteOnlyTheChangedColumnKeyedByTheWhereField)
{
    f.handler->ExecSQL(
        QStringLiteral("INSERT INTO T (ID, Word, N) VALUES (1, 'a', 1), (2, 'b', 2)"));
    TDatabaseQuery *q = f.handler->OpenSQL(QStringLiteral("SELECT ID, Word, N FROM T ORDER BY ID"));
    // Moves to the second row, so that an update with a missing or wrong key would show up as a
    // change to the first.
    q->Next();
    // Every column is locked and taken out of the update first. What is opened up again afterwards
    // is then all that Post may use: ID to find the row, N to be written.
    for (int i = 0; i < q->FieldCount(); ++i) {
        q->Fields(i).SetProviderFlags(0);
        q->Fields(i).SetReadOnly(true);
    }
    q->Fields(0).SetProviderFlags(pfInWhere);
    q->Fields(2).SetReadOnly(false);
    q->Fields(2).SetProviderFlags(pfInUpdate);
    q->Edit();
    EXPECT_THROW(q->Fields(1).SetAsString(QStringLiteral("x")), EDatabaseEngineException);
    q->Fields(2).SetValue(99);
    q->Post();
    EXPECT_EQ(q->FieldAsInt32(2, 0), 99);
    q->Close();
    // Read through a separate statement after closing, so it shows what reached the table: a1 is
    // untouched and b2 has become b99.
    EXPECT_EQ(f.handler->CalcString(QStringLiteral("SELECT group_concat(Word || N, ',') FROM "
                                                   "(SELECT * FROM T ORDER BY ID)")),
        QStringLiteral("a1,b99"));
}

// The constructor's second argument decides whether the query is counted in the handler's pool; a
// pooled one leaves the count again when it is deleted.
TEST(DatabaseQueryTest, QueryOutsideThePoolAndItsCloseTime)
{
    dbtest::SqliteFixture f;
    const int before = f.handler->QueryPoolCount();
    {
        auto query = std::make_unique<TDatabaseQuery>(f.handler.get(), false);
        // Until the first Close the time is MaxDateTimeValue, later than any real closing time, so
        // a query never closed cannot look like one closed long ago.
        EXPECT_EQ(query->LastCloseTime(), MaxDateTimeValue);
        EXPECT_EQ(f.handler->QueryPoolCount(), before);
        query->Close();
        EXPECT_LT(query->LastCloseTime(), MaxDateTimeValue);
        // One second as a fraction of a day.
        EXPECT_NEAR(query->LastCloseTime(), platform::rtl::Now(), 1.0 / 86400);
    }
    EXPECT_EQ(f.handler->QueryPoolCount(), before);
    auto pooled = new TDatabaseQuery(f.handler.get(), true);
    EXPECT_EQ(f.handler->QueryPoolCount(), before + 1);
    delete pooled;
    EXPECT_EQ(f.handler->QueryPoolCount(), before);
}

} // namespace

namespace {

// What a reader gave: its value as text, or "raises" when it raised a field read failure.
template <typename Read> QString outcome(Read read)
{
    // Both handlers give the same word on purpose: the query's readers wrap a failure in
    // EFieldException while a field's own conversion raises the bare error, and the two count as
    // equal. Since results are compared as text, 5 and 5.0 are equal too.
    try {
        return QVariant::fromValue(read()).toString();
    } catch (const EFieldException &) {
        return QStringLiteral("raises");
    } catch (const platform::rtl::Exception &) {
        return QStringLiteral("raises");
    }
}

} // namespace

// The readers by position take numbers and texts straight from the rows. Every value must
// read as the field's own conversions read it: NULL as the default, a number of a text column
// as a date-time text, a value out of a 32-bit reader's range as a failure, and the value of
// an edited row as edited.
TEST(DatabaseQueryTest, ReadersByPositionAgreeWithTheFieldConversions)
{
    dbtest::SqliteFixture f(dtfBinary);
    TDatabaseHandler &h = *f.handler;
    h.ExecSQL(QStringLiteral("CREATE TABLE R (ID INTEGER PRIMARY KEY, I INTEGER, S SMALLINT, "
                             "F REAL, T TEXT, D DATETIME, X)"));
    // Row 2 holds numbers beyond 32 bits and an empty text, row 3 is NULL apart from its key, and
    // row 4 holds zeros, whole numbers in REAL and DATETIME columns, and a number stored as text.
    h.ExecSQL(QStringLiteral("INSERT INTO R VALUES (1, 5, 3, 2.5, 'abc', 2460400.5, 'x'), "
                             "(2, 5000000000, 5000000000, -1.5, '', 45000, 7), "
                             "(3, NULL, NULL, NULL, NULL, NULL, NULL), "
                             "(4, 0, 0, 3, '45000.5', 2460400, 2.75)"));
    TDatabaseQuery *q = h.OpenSQL(QStringLiteral("SELECT I, S, F, T, D, X FROM R ORDER BY ID"));
    ASSERT_EQ(q->Fields(5).DataType(), ftWideString);
    const QString def = QStringLiteral("dflt");
    int row = 0;
    for (; q->HasMoreRows(); q->Next()) {
        ++row;
        for (int c = 0; c < q->FieldCount(); ++c) {
            const TDatabaseField &field = q->Fields(c);
            const QString where
                = QStringLiteral("row %1 column %2").arg(row).arg(field.FieldName());
            // Builds the expected outcome from the field itself: the default for NULL, otherwise
            // the field's conversion, with a raise turned into text like that of the reader.
            auto general = [&](auto read, auto dflt) {
                return outcome([&] { return field.IsNull() ? dflt : read(); });
            };
            EXPECT_EQ(outcome([&] { return q->FieldAsString(c, def); }),
                general([&] { return field.AsString(); }, def))
                << where.toStdString();
            // Here, and for dates and booleans below, the reference is the overload taking a name
            // or a field, not a direct field conversion.
            EXPECT_EQ(outcome([&] { return q->FieldAsInt32(c, -7); }), outcome([&] {
                return q->FieldAsInt32(field.FieldName(), -7);
            })) << where.toStdString();
            EXPECT_EQ(outcome([&] { return q->FieldAsInt64(c, -7); }),
                general([&] { return field.AsLargeInt(); }, int64_t(-7)))
                << where.toStdString();
            EXPECT_EQ(outcome([&] { return q->FieldAsDouble(c, -7.5); }),
                general([&] { return field.AsFloat(); }, -7.5))
                << where.toStdString();
            EXPECT_EQ(outcome([&] { return q->FieldAsDateTime(c, -7.5); }), outcome([&] {
                return q->FieldAsDateTime(field, -7.5);
            })) << where.toStdString();
            EXPECT_EQ(outcome([&] { return q->FieldAsBool(c, true); }), outcome([&] {
                return q->FieldAsBool(field, true);
            })) << where.toStdString();
        }
        // Agreement alone would not notice two readers that are wrong in the same way, so selected
        // values are also checked against constants.
        switch (row) {
        case 1:
            EXPECT_EQ(q->FieldAsInt64(0, 0), 5);
            EXPECT_EQ(q->FieldAsInt32(1, 0), 3);
            EXPECT_EQ(q->FieldAsDouble(2, 0), 2.5);
            EXPECT_EQ(q->FieldAsString(3, def), QStringLiteral("abc"));
            EXPECT_EQ(q->FieldAsDateTime(4, 0), 2460400.5 - JulianDayOfDateTimeZero);
            EXPECT_TRUE(q->FieldAsBool(0, false));
            break;
        case 2:
            EXPECT_EQ(q->FieldAsInt64(0, 0), 5000000000LL);
            EXPECT_THROW(q->FieldAsInt32(0, 0), EFieldException);
            // The same 5000000000 raises in the SMALLINT column and reads as true in the INTEGER
            // column, so a boolean read follows the range of the column's type.
            EXPECT_THROW(q->FieldAsBool(1, false), EFieldException);
            EXPECT_TRUE(q->FieldAsBool(0, false));
            // An empty text is a value, so the default is not used, unlike for the NULL in row 3.
            EXPECT_EQ(q->FieldAsString(3, def), QString());
            // A number in a text column is read as a date-time text (of no fixed length).
            EXPECT_EQ(q->FieldAsDateTime(5, -1), -1);
            break;
        case 3:
            EXPECT_EQ(q->FieldAsString(3, def), def);
            EXPECT_EQ(q->FieldAsInt32(0, -2), -2);
            EXPECT_EQ(q->FieldAsDateTime(4, -3), -3);
            EXPECT_TRUE(q->FieldAsBool(0, true));
            break;
        case 4:
            // A stored zero is false even though the default is true; the default stands in for
            // NULL only.
            EXPECT_FALSE(q->FieldAsBool(0, true));
            EXPECT_EQ(q->FieldAsDouble(0, -1), 0);
            EXPECT_EQ(q->FieldAsInt64(2, 0), 3);
            break;
        }
    }
    // Without this check a result with no rows would skip the loop and pass.
    EXPECT_EQ(row, 4);

    // An edited row reads as edited.
    q->First();
    // A reader that took its value straight from the fetched row would miss the pending edit, and
    // after Cancel it must return the stored 5 again.
    q->Edit();
    q->Fields(0).SetValue(42);
    q->Fields(3).SetValue(QStringLiteral("edited"));
    EXPECT_EQ(q->FieldAsInt64(0, 0), 42);
    EXPECT_EQ(q->FieldAsString(3, def), QStringLiteral("edited"));
    q->Cancel();
    EXPECT_EQ(q->FieldAsInt64(0, 0), 5);
    q->Close();
}

// A stored integer from 2^31 up to 2^32-1 is no 32-bit value: reading it by position raises
// like the field's own conversion instead of giving the wrapped negative number.
TEST(DatabaseQueryTest, Int32ReaderByPositionRaisesJustOutsideItsRange)
{
    dbtest::SqliteFixture f(dtfBinary);
    TDatabaseHandler &h = *f.handler;
    h.ExecSQL(QStringLiteral("CREATE TABLE N (ID INTEGER PRIMARY KEY, V INTEGER)"));
    // The values lie next to both limits and where cutting to 32 bits would look plausible:
    // 4294967295 would turn into -1, -4294967295 into 1, and -2147483649 into 2147483647.
    const struct
    {
        int64_t stored;
        bool raises;
    } cases[] = {
        { 2147483647LL, false },
        { -2147483648LL, false },
        { 2147483648LL, true },
        { 3000000000LL, true },
        { 4294967295LL, true },
        { -2147483649LL, true },
        { -4294967295LL, true },
    };
    for (const auto &c : cases) {
        // Emptied before each insert, so the query returns just the current case's value.
        h.ExecSQL(QStringLiteral("DELETE FROM N"));
        h.ExecSQL(QStringLiteral("INSERT INTO N (V) VALUES (:p1)"), { qlonglong(c.stored) });
        TDatabaseQuery *q = h.OpenSQL(QStringLiteral("SELECT V FROM N"));
        ASSERT_TRUE(q->HasMoreRows());
        if (c.raises)
            EXPECT_THROW(q->FieldAsInt32(0, -7), EFieldException) << c.stored;
        else
            EXPECT_EQ(q->FieldAsInt32(0, -7), int32_t(c.stored));
        q->Close();
    }
}
