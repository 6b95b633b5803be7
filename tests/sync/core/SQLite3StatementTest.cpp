/*
 * Checks the SQLite wrapper against a real database file: binding and reading values, converting
 * date and GUID texts, and the behaviour of transactions, observers, blobs and closing. The
 * fixture opens a database in a temporary directory for each of its tests and creates the table v;
 * a check then stores a value there, or selects an SQL expression, and compares what the column
 * readers return. Stamp conversion is tested with hand-picked texts and with long repeatable
 * sweeps that compare the direct reading and binding with the way through strings. The tests of
 * closing keep statements and blob handlers beyond the connection, since their owners free them
 * later.
 */
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SQLite3Blob.h"
#include "sync/core/SQLite3Database.h"

#include "db/DatabaseTypes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "sync/utils/SyncUtiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <memory>
#include <optional>
#include <vector>

using namespace synchronisation;
using platform::rtl::EncodeDateTime;
using platform::rtl::TDateTime;
using platform::rtl::UTCToLocal;

namespace {

// Gives each test an open database of its own. A statement from prepare or valueOf belongs to the
// test body, so it is freed before the fixture takes the database down.
class SQLite3StatementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // against a database that was not opened.
        ASSERT_TRUE(dir.isValid());
        database.Open(dir.filePath(QStringLiteral("app.db3")));
        // Column x has no declared type, so SQLite applies no conversion on storing. With a
        // declared type such as TEXT, a bound integer would come back as text and the storage
        // class checks would say nothing about the bind.
        database.Execute(QStringLiteral("CREATE TABLE v (x)"));
    }
    std::unique_ptr<TSQLite3Statement> prepare(const QString &sql)
    {
        // Prepare hands over a raw pointer that the caller must free; wrapping it at once keeps it
        // from leaking when a later check raises.
        return std::unique_ptr<TSQLite3Statement>(database.Prepare(sql));
    }
    // Stores one value through Bind and answers its storage class and text.
    template <class BindFn> std::pair<TSQLite3Datatype, QString> roundTrip(BindFn bind)
    {
        // Emptying the table first makes the row inserted below the single one, so the SELECT
        // needs no condition to find it.
        database.Execute(QStringLiteral("DELETE FROM v"));
        auto insert = prepare(QStringLiteral("INSERT INTO v (x) VALUES (?1)"));
        bind(*insert);
        // An INSERT yields no rows, so one Step carries it out completely. The check is an EXPECT
        // because the ASSERT macros return without a value and cannot stand in a function that has
        // a result.
        EXPECT_EQ(insert->Step(), 101);
        auto select = prepare(QStringLiteral("SELECT x FROM v"));
        EXPECT_TRUE(select->NextRow());
        // Braces evaluate from left to right, so the type is asked before the text. The order
        // matters: SQLite leaves a column's type undefined once a read has converted the value.
        // The marker text tells NULL from an empty string.
        return { select->ColumnType(0), select->ColumnAsText(0, QStringLiteral("<null>")) };
    }
    // A statement positioned on one row whose column 0 holds the given SQL expression.
    std::unique_ptr<TSQLite3Statement> valueOf(const QString &expression)
    {
        // The expression is pasted in as it stands, so it may list several columns or bring its
        // own FROM, as in "SUM(x) FROM v".
        auto select = prepare(QStringLiteral("SELECT ") + expression);
        // The statement is returned still standing on its row; a further step or a reset would
        // take the column values away.
        EXPECT_TRUE(select->NextRow()) << expression.toStdString();
        return select;
    }

    // Declared before the database on purpose: members are destroyed in reverse order, so the
    // database goes first and the directory is removed with no connection left on its file.
    QTemporaryDir dir;
    TSQLite3Database database;
};

} // namespace

// Each case binds one value and names the storage class and text expected from roundTrip. A
// failure reports the case name, and the other cases still run.
TEST_F(SQLite3StatementTest, BindsFollowTheirNullRules)
{
    using S = TSQLite3Statement;
    struct Case
    {
        const char *name;
        std::function<void(S &)> bind;
        TSQLite3Datatype type;
        const char *text;
    };
    // The last argument of BindInt32 and BindInt64 turns a zero into NULL and leaves other values
    // alone: 0 with true is NULL, 0 with false is the integer 0, and 1 << 40 with true is stored
    // unchanged. BindDateTime drops the 600 milliseconds instead of rounding up to second 5. An
    // unsigned 32-bit value wraps to its signed form, 4000000000 - 4294967296 = -294967296, while
    // the same kind of number given as a 64-bit value keeps its sign.
    const Case cases[] = {
        { "BindText empty", [](S &s) { s.BindText(1, QString()); }, sqliteNull, "<null>" },
        { "BindString empty", [](S &s) { s.BindString(1, QStringLiteral("")); }, sqliteNull,
            "<null>" },
        { "BindGuID empty text", [](S &s) { s.BindGuID(1, QString()); }, sqliteNull, "<null>" },
        { "BindGuID empty GUID", [](S &s) { s.BindGuID(1, QUuid()); }, sqliteText,
            "00000000-0000-0000-0000-000000000000" },
        { "BindBool false", [](S &s) { s.BindBool(1, false); }, sqliteInteger, "0" },
        { "BindBool true", [](S &s) { s.BindBool(1, true); }, sqliteInteger, "1" },
        { "BindInt32 0 null", [](S &s) { s.BindInt32(1, 0, true); }, sqliteNull, "<null>" },
        { "BindInt32 0", [](S &s) { s.BindInt32(1, 0, false); }, sqliteInteger, "0" },
        { "BindInt64 0 null", [](S &s) { s.BindInt64(1, 0, true); }, sqliteNull, "<null>" },
        { "BindInt64 big", [](S &s) { s.BindInt64(1, 1LL << 40, true); }, sqliteInteger,
            "1099511627776" },
        { "BindBlob empty", [](S &s) { s.BindBlob(1, QByteArray()); }, sqliteNull, "<null>" },
        { "BindZeroBlob", [](S &s) { s.BindZeroBlob(1, 3); }, sqliteBlob, "\0\0\0" },
        { "BindDateTimeOrNull 0", [](S &s) { s.BindDateTimeOrNull(1, 0); }, sqliteNull, "<null>" },
        { "BindDateTime", [](S &s) { s.BindDateTime(1, EncodeDateTime(2024, 3, 9, 7, 5, 4, 600)); },
            sqliteText, "2024-03-09 07:05:04" },
        { "BindDate", [](S &s) { s.BindDate(1, EncodeDateTime(2024, 3, 9, 7, 5, 4, 0)); },
            sqliteText, "2024-03-09" },
        { "BindTime", [](S &s) { s.BindTime(1, EncodeDateTime(2024, 3, 9, 7, 5, 4, 0)); },
            sqliteText, "07:05:04" },
        { "BindDateTime float", [](S &s) { s.BindDateTime(1, 45000.5, sqliteDateFloat); },
            sqliteFloat, "45000.5" },
        { "Bind null", [](S &s) { s.Bind(1, db::VarNull()); }, sqliteNull, "<null>" },
        { "Bind date",
            [](S &s) { s.Bind(1, db::VarFromDateTime(EncodeDateTime(2001, 2, 3, 4, 5, 6, 0))); },
            sqliteText, "2001-02-03 04:05:06" },
        { "Bind bool", [](S &s) { s.Bind(1, QVariant(true)); }, sqliteInteger, "1" },
        { "Bind text", [](S &s) { s.Bind(1, QVariant(QStringLiteral("ä'x"))); }, sqliteText,
            "ä'x" },
        // A long word is stored in the 32-bit form that the apps' readers expect.
        { "Bind long word", [](S &s) { s.Bind(1, QVariant(uint(4000000000u))); }, sqliteInteger,
            "-294967296" },
        { "Bind long word max", [](S &s) { s.Bind(1, QVariant(uint(4294967295u))); }, sqliteInteger,
            "-1" },
        { "Bind 64-bit", [](S &s) { s.Bind(1, QVariant(qlonglong(4294967295LL))); }, sqliteInteger,
            "4294967295" },
        { "Bind double", [](S &s) { s.Bind(1, QVariant(1.25)); }, sqliteFloat, "1.25" },
    };
    for (const Case &c : cases) {
        const auto [type, text] = roundTrip(c.bind);
        EXPECT_EQ(type, c.type) << c.name;
        // The blob case consists of NUL bytes, at which a conversion with length -1 would stop, so
        // its length of 3 is given. Another blob case would have to be three bytes long or bring
        // its own length.
        EXPECT_EQ(text, QString::fromUtf8(c.text, c.type == sqliteBlob ? 3 : -1)) << c.name;
    }
}

// Texts are stored in lower case without braces, whichever overload binds them, and the readers
// accept several spellings plus the 16-byte form.
TEST_F(SQLite3StatementTest, GuidTextFormsReadBackAsOneGuid)
{
    const QUuid id(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    const auto [type, stored] = roundTrip([](TSQLite3Statement &s) {
        s.BindGuID(1, QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    });
    EXPECT_EQ(type, sqliteText);
    EXPECT_EQ(stored, QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    EXPECT_EQ(roundTrip([&](TSQLite3Statement &s) { s.BindGuID(1, id); }).second, stored);

    // Differs from each GUID expected from a successful read, so a result equal to it shows that
    // the reader took its default.
    const QUuid fallback(QStringLiteral("{99999999-9999-9999-9999-999999999999}"));
    struct Case
    {
        const char *expression;
        QUuid expected;
    };
    // A text of # and a number reads as a GUID with that number in data1 and zeros elsewhere, so
    // '#42' must equal this value.
    QUuid placeholder;
    placeholder.data1 = 42;
    // Of a blob exactly 16 bytes are accepted: FF 19 96 6F at the start becomes 6F9619FF, and the
    // same blob one byte shorter gives the default. The integer 12 and '#x' give the default as
    // well.
    const Case cases[] = {
        { "'6f9619ff-8b86-d011-b42d-00c04fc964ff'", id },
        { "'6F9619FF-8B86-D011-B42D-00C04FC964FF'", id },
        { "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}'", id },
        { "'#42'", placeholder },
        { "'#x'", fallback },
        { "''", fallback },
        { "NULL", fallback },
        { "12", fallback },
        // 16 bytes in memory order: first three groups little-endian.
        { "x'FF19966F868B11D0B42D00C04FC964FF'", id },
        { "x'FF19966F868B11D0B42D00C04FC964'", fallback },
    };
    for (const Case &c : cases) {
        auto s = valueOf(QString::fromUtf8(c.expression));
        EXPECT_EQ(s->ColumnAsGuID(0, fallback), c.expected) << c.expression;
    }
    // Other text that is no GUID raises instead of giving the default, unlike '#x' above. Callers
    // therefore cannot count on the default for damaged text.
    EXPECT_THROW(
        valueOf(QStringLiteral("'not-a-guid'"))->ColumnAsGuID(0), platform::rtl::EConvertError);
    // A GUID read from a blob is formatted in upper case with braces, unlike the form BindGuID
    // stores, so the two strings must not be compared directly.
    EXPECT_EQ(valueOf(QStringLiteral("x'FF19966F868B11D0B42D00C04FC964FF'"))->ColumnAsGuIDString(0),
        QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    EXPECT_EQ(valueOf(QStringLiteral("x'FF19966F868B11D0B42D00C04FC964'"))
                  ->ColumnAsGuIDString(0, QStringLiteral("-")),
        QStringLiteral("-"));
    // Text is passed through unchecked here: the call that formats a blob does not test whether a
    // text is a GUID.
    EXPECT_EQ(valueOf(QStringLiteral("'abc'"))->ColumnAsGuIDString(0), QStringLiteral("abc"));
}

// The length of the text decides how it is read: 8 characters are a time, 10 a date, 19 a stamp,
// and one more for each when a Z marks it as UTC. Lengths without a form, such as 16 or 5, give
// the default.
TEST_F(SQLite3StatementTest, DateTimeTextIsReadByItsLength)
{
    // No case expects this value from a real conversion, so it can come back only as the default.
    const TDateTime none = 12345.25;
    const TDateTime stamp = EncodeDateTime(2024, 7, 1, 13, 14, 15, 0);
    // One stamp lies in July and the next in January, so in a zone with daylight saving time the
    // UTC cases cover both offsets.
    const TDateTime winter = EncodeDateTime(2024, 1, 2, 0, 0, 0, 0);
    // A date without a time means midnight, so the UTC form of it can land on the previous day in
    // zones west of Greenwich.
    const TDateTime time = EncodeDateTime(2000, 1, 1, 13, 14, 15, 0);
    struct Case
    {
        const char *text;
        TDateTime expected;
    };
    const Case cases[] = {
        { "13:14:15", time },
        { "13:14:15Z", UTCToLocal(time) },
        { "2024-01-02", winter },
        { "2024-01-02Z", UTCToLocal(winter) },
        { "0001-01-01", none },
        { "0001-01-01Z", none },
        { "2024-07-01 13:14:15", stamp },
        { "2024-07-01 13:14:15Z", UTCToLocal(stamp) },
        { "2024-07-01 13:14:15.987", stamp },
        // The 24-character form is read as it stands, without a zone conversion.
        { "2024-07-01 13:14:15.987Z", stamp },
        { "0001-01-01 00:00:00", none },
        { "0001-01-01 00:00:00Z", none },
        // Only the exact placeholders count: a year-1 text with a fraction is a date.
        { "0001-01-01 00:00:00.000", EncodeDateTime(1, 1, 1, 0, 0, 0, 0) },
        { "2024-07-01 13:14", none },
        { "", none },
        { "13:14", none },
    };
    for (const Case &c : cases) {
        auto s = valueOf(QStringLiteral("'%1'").arg(QString::fromUtf8(c.text)));
        EXPECT_DOUBLE_EQ(s->ColumnAsDateTime(0, none), c.expected) << c.text;
    }
    // A letter beyond ASCII where a digit belongs is no number either.
    for (const char *bad : { "2024-13-01", "20x4-01-01", "2024-02-30 10:00:00", "25:00:00",
             "2024-01-01 10:00:0\xc3\xa4" }) {
        // These texts have a length that is recognised but contents that are not valid, and that
        // raises instead of giving the default. The last one counts 19 characters although its
        // UTF-8 form has 20 bytes.
        EXPECT_THROW(
            valueOf(QStringLiteral("'%1'").arg(QString::fromUtf8(bad)))->ColumnAsDateTime(0, none),
            platform::rtl::EConvertError)
            << bad;
    }
    // Day number 0 is 1899-12-30, which puts 0001-01-01 at -693593. As a float this placeholder
    // day reads as 0, not as the default passed in, which the text placeholder returns.
    EXPECT_DOUBLE_EQ(valueOf(QStringLiteral("-693593.0"))->ColumnAsDateTime(0, none), 0);
    EXPECT_DOUBLE_EQ(valueOf(QStringLiteral("45000.5"))->ColumnAsDateTime(0, none), 45000.5);
    // An integer is not taken as a day number, though the same value as a float would be; it gives
    // the default like NULL.
    EXPECT_DOUBLE_EQ(valueOf(QStringLiteral("45000"))->ColumnAsDateTime(0, none), none);
    EXPECT_DOUBLE_EQ(valueOf(QStringLiteral("NULL"))->ColumnAsDateTime(0, none), none);
}

namespace {

// What a stamp text gave before it was read straight from the engine's bytes: converted by its
// length, then trimmed to whole seconds; nothing for a text that raises.
std::optional<TDateTime> convertedStamp(const QByteArray &text)
{
    try {
        // The default of 0 makes a placeholder or a text of unknown length come out as 0. Only a
        // text that raises is left without a value.
        return TrimMilliseconds(SQLite3TextToDateTime(QString::fromUtf8(text), 0));
    } catch (const platform::rtl::EConvertError &) {
        return std::nullopt;
    }
}

// The second rounding a meta tree's loader gave every stamp it read.
TDateTime roundedToSeconds(TDateTime value)
{
    // Written as a negated comparison so that a NaN gives 0 too, along with zero and negative
    // values.
    if (!(value > 0))
        return 0;
    // The day is split off first and the rest rounded in seconds: 45000.5 leaves 0.5, which is
    // 43200 seconds, and gives 45000.5 again. A fraction that rounds up to 86400 seconds moves to
    // the next day.
    const double days = std::floor(value);
    return days + double(std::llround((value - days) * 86400.0)) / 86400.0;
}

QByteArray stampText(int y, int m, int d, int h, int n, int s)
{
    // The fixed widths keep the leading zeros, so year 1 becomes 0001 and a year up to 9999 always
    // gives 19 characters.
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, n, s).toLatin1();
}

} // namespace

// The direct reader may refuse a text by returning false, but a text it accepts must give exactly
// the value of the converting way, and it must not accept one that raises there. The split
// literals keep a hex escape from swallowing the digit that follows it.
TEST(SQLite3StampTextTest, StraightReadingGivesTheConvertedValueBitForBit)
{
    // Odd forms: invalid dates and times, the placeholder, days before the day number 0,
    // separators of every kind, other lengths, letters and bytes beyond ASCII.
    const char *const texts[] = { "2024-07-01 13:14:15", "0001-01-01 00:00:00",
        "0001-01-01 00:00:01", "1899-12-29 23:59:59", "1899-12-30 00:00:00", "1899-12-30 00:00:01",
        "1900-02-28 23:59:59", "1900-02-29 00:00:00", "2000-02-29 12:00:00", "2023-02-29 12:00:00",
        "2024-02-29 23:59:59", "9999-12-31 23:59:59", "0000-01-01 00:00:00", "2024-00-10 10:00:00",
        "2024-13-01 10:00:00", "2024-04-31 10:00:00", "2024-01-00 10:00:00", "2024-01-01 24:00:00",
        "2024-01-01 23:60:00", "2024-01-01 23:59:60", "2024x07y01T13.14.15", "2024/07/01 13-14-15",
        "20x4-07-01 13:14:15", "2024-07-01 13:14:1x", " 2024-07-01 13:14:1", "2024-07-01 13:14:15Z",
        "2024-07-01 13:14:15.999", "2024-07-01 13:14", "-024-07-01 13:14:15", "2024-07-01 13:14:+5",
        "2024\xc3\xa4"
        "0-01 13:14:15",
        "2024-07-01\xc3\xa4"
        "13:14:1",
        "2024-07-01 13:14:\xc3\xa4",
        "2024\xff"
        "07-01 13:14:15",
        "2024-07-01 13:14:\xff"
        "5" };
    for (const char *text : texts) {
        // The texts with a letter beyond ASCII are built to be 19 bytes long although they have 18
        // characters, so a reader that looks at the byte count alone would take them for stamps.
        const QByteArray bytes(text);
        const std::optional<TDateTime> expected = convertedStamp(bytes);
        TDateTime value = -1;
        const bool read = SQLite3StampTextToDateTime(bytes.constData(), bytes.size(), value);
        // A refusal is no failure at this point, so the value is compared only after the reader
        // has said that it read one.
        if (read) {
            ASSERT_TRUE(expected.has_value()) << text;
            EXPECT_EQ(value, *expected) << text; // compared with ==: bit for bit
        }
        // A text the straight reading leaves goes the converting way (in ColumnAsStamp).
        if (bytes.size() == 19 && expected && *expected > 0 && bytes.at(4) == '-'
            && bytes.at(13) == ':') {
            // Refusing is allowed for texts whose converted value is not above 0, such as
            // 1899-12-29 23:59:59, and for other separators. The length is tested first in the
            // condition, which keeps the two byte accesses within the text.
            EXPECT_TRUE(read) << "the stored form is read straight: " << text;
        }
    }
    // Every day of the years around today's stamps and every 97th day of the others, at a
    // second that walks through the day; the whole-second value needs no second rounding.
    const QDate first(1, 1, 1);
    const QDate last(9999, 12, 31);
    int count = 0;
    // The daily range runs from 1890 to 2109 and so includes day number 0 as well as 1900 and
    // 2100, which are no leap years.
    for (QDate date = first; date <= last;
         date = date.addDays(date.year() >= 1890 && date.year() < 2110 ? 1 : 97)) {
        // Each following day moves on by 7919 seconds, a little over two hours, modulo the length
        // of a day. As 7919 shares no factor with 86400, the seconds do not repeat early, and
        // every run tests the same ones.
        const int second = int((date.toJulianDay() * 7919) % 86400);
        // Midnight and the last second of the day are tried on each date, beside the one that
        // moves.
        for (const int s : { 0, second, 86399 }) {
            const QByteArray bytes
                = stampText(date.year(), date.month(), date.day(), s / 3600, s / 60 % 60, s % 60);
            TDateTime value = -1;
            ASSERT_TRUE(SQLite3StampTextToDateTime(bytes.constData(), bytes.size(), value))
                << bytes.constData();
            const std::optional<TDateTime> expected = convertedStamp(bytes);
            ASSERT_TRUE(expected.has_value()) << bytes.constData();
            ASSERT_EQ(value, *expected) << bytes.constData();
            // For days before day number 0 roundedToSeconds gives 0, so this also requires that
            // such stamps were read as 0.
            ASSERT_EQ(roundedToSeconds(value), value) << bytes.constData();
            ++count;
        }
    }
    // The daily years alone bring about 241,000 stamps, three for each date. The bound catches a
    // date loop that ends too soon and would otherwise pass after checking little.
    EXPECT_GT(count, 200000);
}

// Trimming must already give the value that rounding to seconds would give; otherwise a stamp
// could change when it is rounded again.
TEST(SQLite3StampTextTest, TrimmedStampsNeedNoSecondRounding)
{
    // Doubles as the host's engine gives them, with fractions of every kind, up to the last
    // day of the year 9999.
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    for (int i = 0; i < 200000; ++i) {
        // Unsigned arithmetic wraps at 64 bits by definition, so the fixed start gives the same
        // sequence on every platform.
        state = state * 6364136223846793005u + 1442695040888963407u;
        // Dropping 11 bits leaves 53, as many as a double holds exactly. Divided by 2^53 they give
        // a number from 0 to just below 1, and so a day number below 2958466, the day after
        // 9999-12-31.
        const double value = double(state >> 11) / double(1ull << 53) * 2958466.0;
        const TDateTime trimmed = TrimMilliseconds(value);
        ASSERT_EQ(roundedToSeconds(trimmed), trimmed) << value;
    }
    // Here 45000.999999 lies less than a tenth of a second before midnight, where a carry into the
    // next day would show. For -3.5 the rounding gives 0, so the trimmed value has to be 0 too.
    for (const double value : { 0.0, 1e-9, 0.5, 45000.999999, 2958465.99999999, -3.5 }) {
        EXPECT_EQ(roundedToSeconds(TrimMilliseconds(value)), TrimMilliseconds(value)) << value;
    }
}

TEST_F(SQLite3StatementTest, StampsReadToWholeSecondsAsTheConvertedOnes)
{
    // The stored form, the other text forms (the converting way), a day number, NULL, a
    // blob and an invalid text.
    const char *const expressions[] = { "'2024-07-01 13:14:15'", "'2024-07-01 13:14:15Z'",
        "'2024-07-01 13:14:15.987'", "'13:14:15'", "'2024-01-02'", "'0001-01-01 00:00:00'",
        "'1899-12-29 10:00:00'", "'2024x07x01 13x14x15'", "45000.123456789", "-693593.0", "NULL",
        "x'32303234'", "''" };
    for (const char *expression : expressions) {
        auto s = valueOf(QString::fromLatin1(expression));
        // Both readers work on the same row of the same statement, so the difference between them
        // can come only from the conversion.
        EXPECT_EQ(s->ColumnAsStamp(0), TrimMilliseconds(s->ColumnAsDateTime(0, 0))) << expression;
    }
    // An invalid stamp must raise in ColumnAsStamp as it does in ColumnAsDateTime; it must not
    // turn into 0, which would look like a missing stamp.
    for (const char *bad : { "'2024-02-30 10:00:00'", "'2024-01-01 10:00:0\xc3\xa4'" }) {
        auto s = valueOf(QString::fromUtf8(bad));
        EXPECT_THROW(s->ColumnAsStamp(0), platform::rtl::EConvertError) << bad;
    }
}

TEST_F(SQLite3StatementTest, StampTextsHaveTheirLeadingZerosAndReadBack)
{
    struct Case
    {
        int y, m, d, h, n, s;
        const char *text;
    };
    // Years below 1000 need padding to four digits, as in 0999, and 1899-12-30 has day number 0,
    // which leaves a value made of the time alone.
    const Case cases[] = {
        { 2024, 7, 1, 13, 14, 15, "2024-07-01 13:14:15" },
        { 1, 1, 1, 0, 0, 0, "0001-01-01 00:00:00" },
        { 999, 12, 31, 23, 59, 59, "0999-12-31 23:59:59" },
        { 1899, 12, 30, 9, 5, 1, "1899-12-30 09:05:01" },
        { 9999, 12, 31, 0, 0, 9, "9999-12-31 00:00:09" },
    };
    for (const Case &c : cases) {
        const TDateTime value = EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, 0);
        EXPECT_EQ(SQLite3DateTimeText(value), QString::fromLatin1(c.text)) << c.text;
        // The date is the first 10 characters of the full text and the time starts at position 11,
        // after the space, so one expected text serves all three functions.
        EXPECT_EQ(SQLite3DateText(value), QString::fromLatin1(c.text).left(10)) << c.text;
        EXPECT_EQ(SQLite3TimeText(value), QString::fromLatin1(c.text).mid(11)) << c.text;
        auto s = valueOf(QStringLiteral("'%1'").arg(SQLite3DateTimeText(value)));
        // The year 1 case is the placeholder text, which reads back as the default and not as its
        // own day number.
        if (c.y > 1) {
            EXPECT_DOUBLE_EQ(s->ColumnAsDateTime(0, 0), value) << c.text;
        }
    }
}

TEST_F(SQLite3StatementTest, BoundStampsStoreTheTextOfTheirTextForm)
{
    // Stamps bound as text against the text of SQLite3DateTimeText bound as before (or its
    // error for a day out of range): random days from before the year 1 to past 9999 at
    // random fractions of the day, and the awkward ones (the placeholder day, midnight, the last
    // millisecond of a day, rounding up into the next day, days before the day number 0).
    std::vector<TDateTime> values
        = { 0.0, -693593.0, -693594.5, 45000.0, 45000.99999999, 45000.999994, 45000.999995, -0.5,
              -1.25, -700000.75, 2958465.999999, 2958466.5, 1e-9, -1e-9, 36525.5 };
    // A fixed start makes the random days the same in each run, so a failing pair can be found
    // again.
    std::uint64_t state = 0x2545f4914f6cdd1du;
    for (int i = 0; i < 600; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The upper 24 bits modulo 3800000, less 720000, give days from -720000 to 3079999, which
        // passes both 0001-01-01 at -693593 and 9999-12-31 at 2958465.
        const double day = double(std::int64_t(state >> 40) % 3800000) - 720000.0;
        state = state * 6364136223846793005u + 1442695040888963407u;
        const double fraction = double(state >> 11) / double(1ull << 53);
        // Every third value is a whole day. For a negative day the fraction is subtracted, so
        // cutting off the fraction still gives that day: -5 and 0.25 become -5.25, not -4.75.
        values.push_back(i % 3 == 0 ? day : day + (day < 0 ? -fraction : fraction));
    }
    // Two stamps in one statement, each bound again and again: each parameter keeps bytes of
    // its own.
    auto insert = prepare(QStringLiteral("INSERT INTO v (x) VALUES (?1), (?2)"));
    // Comparing the type and the hex form shows a difference in storage class or in single bytes
    // that a comparison of texts could hide. The order by rowid keeps the first stamp before the
    // second.
    auto select = prepare(QStringLiteral("SELECT typeof(x), hex(x) FROM v ORDER BY rowid"));
    for (size_t i = 0; i < values.size(); ++i) {
        const TDateTime first = values[i];
        // There are 615 values and 7 shares no factor with that number, so each value also serves
        // once as the second stamp, mostly beside a different one.
        const TDateTime second = values[(i * 7 + 3) % values.size()];
        const auto stored = [&](const auto &Bind) {
            database.Execute(QStringLiteral("DELETE FROM v"));
            try {
                Bind(1, first);
                Bind(2, second);
            } catch (const platform::rtl::Exception &e) {
                // An error in either bind comes before Step, so no row is stored. The message
                // becomes the result, and both ways of binding must then raise the same error.
                insert->Reset();
                return QStringLiteral("raises ") + e.Message();
            }
            EXPECT_EQ(insert->Step(), 101);
            // SQLite refuses to bind to a statement that has been stepped and not reset, so the
            // next round depends on this.
            insert->Reset();
            QString text;
            while (select->NextRow())
                text += select->ColumnAsText(0, QString()) + QLatin1Char(' ')
                    + select->ColumnAsText(1, QString()) + QLatin1Char(';');
            // Puts the SELECT back to its start; the next call reads the newly inserted rows
            // through the same statement.
            select->Reset();
            return text;
        };
        // The expected text is made by SQLite3DateTimeText and bound as a string; the same pair of
        // values then goes through BindDateTime.
        const QString expected
            = stored([&](int I, TDateTime V) { insert->BindText(I, SQLite3DateTimeText(V)); });
        const QString bound = stored([&](int I, TDateTime V) { insert->BindDateTime(I, V); });
        ASSERT_EQ(bound.toStdString(), expected.toStdString())
            << std::setprecision(17) << first << " " << second;
    }
}

TEST_F(SQLite3StatementTest, ReadersGiveTheirNullValue)
{
    // One row with each kind of value, so that the readers can be tried by column number: NULL,
    // integers, text, a blob and a float.
    auto s = valueOf(QStringLiteral("NULL, 2, 1, 'x', x'0102', 7.5"));
    EXPECT_EQ(s->ColumnCount(), 6);
    EXPECT_TRUE(s->ColumnIsNull(0));
    EXPECT_EQ(s->ColumnAsInt32(0, -3), -3);
    EXPECT_EQ(s->ColumnAsInt64(0, -4), -4);
    EXPECT_EQ(s->ColumnAsDouble(0, 2.5), 2.5);
    EXPECT_TRUE(s->ColumnAsBool(0, true));
    EXPECT_EQ(s->ColumnAsText(0, QStringLiteral("n")), QStringLiteral("n"));
    // Only 1 is true.
    EXPECT_FALSE(s->ColumnAsBool(1, true));
    EXPECT_TRUE(s->ColumnAsBool(2, false));
    EXPECT_EQ(s->ColumnAsBlobBytes(4), QByteArray("\x01\x02", 2));
    EXPECT_EQ(s->ColumnByteCount(4), 2);
    // ColumnAsBlob hands over a stream that the caller owns. Asking it for 4 bytes of a 2-byte
    // blob gives 2, a short read and not an error.
    std::unique_ptr<TSQLite3BlobStream> stream(s->ColumnAsBlob(4));
    char bytes[4] = {};
    EXPECT_EQ(stream->Read(bytes, 4), 2);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(s->ColumnType(5), sqliteFloat);
    EXPECT_TRUE(s->ColumnAsBlobBytes(0).isEmpty());
}

TEST_F(SQLite3StatementTest, NamedBindsAndUnknownNames)
{
    auto s = prepare(QStringLiteral("SELECT :a, :b"));
    // The name is given with its colon, as it stands in the SQL text.
    s->BindInt32(QStringLiteral(":a"), 5);
    s->BindText(QStringLiteral(":b"), QStringLiteral("t"));
    ASSERT_TRUE(s->NextRow());
    EXPECT_EQ(s->ColumnAsInt32(0), 5);
    EXPECT_EQ(s->ColumnAsText(1), QStringLiteral("t"));
    // The statement stands on a row, and SQLite would refuse any bind until it is reset. Without
    // this the failure below could come from that and not from the unknown name.
    s->Reset();
    try {
        s->BindInt32(QStringLiteral(":c"), 1);
        FAIL() << "no exception";
    } catch (const ESQLite3Error &e) {
        // Only the prefix is compared, as the wrapper puts it before its message.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("SQLite3 error: "))) << e.what();
    }
    // The statement has two parameters, so index 3 is out of range and must raise instead of being
    // ignored.
    EXPECT_THROW(s->BindInt32(3, 1), ESQLite3Error);
}

TEST_F(SQLite3StatementTest, ExecuteWithoutParametersRunsSeveralStatements)
{
    // With an empty parameter list all statements in the text run, not just the first. The sum 1 +
    // 2 + 3 = 6 below shows that each of the three rows arrived.
    database.Execute(QStringLiteral("INSERT INTO v VALUES (1); INSERT INTO v VALUES (2);"), {});
    database.Execute(QStringLiteral("INSERT INTO v VALUES (?1)"), { QVariant(3) });
    EXPECT_EQ(valueOf(QStringLiteral("SUM(x) FROM v"))->ColumnAsInt32(0), 6);
    try {
        database.Execute(QStringLiteral("INSERT INTO missing VALUES (1)"));
        FAIL() << "no exception";
    } catch (const ESQLite3Error &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("SQLite3 error: no such table: missing"));
    }
}

TEST_F(SQLite3StatementTest, SchemaQuestions)
{
    database.Execute(
        QStringLiteral("CREATE TABLE Items (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT); "
                       "INSERT INTO Items (Name) VALUES ('a'); CREATE TEMP TABLE Scratch (y)"));
    // Table names are found regardless of case and are matched like a LIKE pattern: the underscore
    // in It_ms stands for one character. The whole name has to match, so Item is not found.
    EXPECT_TRUE(database.TableExists(QStringLiteral("items")));
    EXPECT_TRUE(database.TableExists(QStringLiteral("It_ms")));
    EXPECT_FALSE(database.TableExists(QStringLiteral("Item")));
    EXPECT_TRUE(database.ColumnExits(QStringLiteral("Items"), QStringLiteral("NAME")));
    EXPECT_FALSE(database.ColumnExits(QStringLiteral("Items"), QStringLiteral("Nam")));
    EXPECT_FALSE(database.ColumnExits(QString(), QStringLiteral("Name")));
    EXPECT_EQ(database.GetTableNames(false, false),
        QStringList({ QStringLiteral("Items"), QStringLiteral("v") }));
    // The lists are compared in order: user and temporary tables sorted together, then the
    // engine's own. The table sqlite_sequence exists because Items uses AUTOINCREMENT.
    EXPECT_EQ(database.GetTableNames(true, true),
        QStringList({ QStringLiteral("Items"), QStringLiteral("Scratch"), QStringLiteral("v"),
            QStringLiteral("sqlite_sequence"), QStringLiteral("sqlite_master"),
            QStringLiteral("sqlite_temp_master") }));
    // A database that was never opened answers with an empty list here and does not raise.
    TSQLite3Database closed;
    EXPECT_TRUE(closed.GetTableNames(true, true).isEmpty());
}

TEST_F(SQLite3StatementTest, TransactionsAndTheirMisuse)
{
    // Transactions do not nest. The second call raises but leaves the first transaction open,
    // which the insert and the rollback after it rely on.
    database.BeginTransaction();
    try {
        database.BeginTransaction();
        FAIL() << "no exception";
    } catch (const ESQLite3Error &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Transaction is already opened."));
    }
    database.Execute(QStringLiteral("INSERT INTO v VALUES (1)"));
    database.Rollback();
    EXPECT_EQ(valueOf(QStringLiteral("COUNT(*) FROM v"))->ColumnAsInt32(0), 0);
    try {
        database.Commit();
        FAIL() << "no exception";
    } catch (const ESQLite3Error &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No transaction is open"));
    }
    // Closing rolls an open transaction back.
    database.BeginTransaction();
    database.Execute(QStringLiteral("INSERT INTO v VALUES (1)"));
    database.Close();
    EXPECT_FALSE(database.InTransaction());
    // Opening the same file again shows what really reached the disk: the row inserted before
    // Close must be gone.
    database.Open(dir.filePath(QStringLiteral("app.db3")));
    EXPECT_EQ(valueOf(QStringLiteral("COUNT(*) FROM v"))->ColumnAsInt32(0), 0);
}

TEST_F(SQLite3StatementTest, ObserversHearOpenAndClose)
{
    QList<int> heard;
    // The fixture has already opened the database, so the first state heard comes from Close.
    const int id = database.AddObserver(
        [&](TSQLite3Database *, TSQLite3ConnectionState state) { heard.append(state); });
    database.Close();
    database.Open(dir.filePath(QStringLiteral("app.db3")));
    // The callback holds the local list by reference, while the database outlives the test body.
    // Removing it also keeps the last Close out of the list.
    database.RemObserver(id);
    database.Close();
    EXPECT_EQ(heard, QList<int>({ 2, 1 }));
}

// An observer that raises while the connection closes neither keeps the connection open nor
// leaves a statement pointing at the freed engine handle; its error comes after the close.
TEST_F(SQLite3StatementTest, ARaisingObserverStillDetachesEveryStatement)
{
    auto statement = prepare(QStringLiteral("SELECT x FROM v"));
    QList<int> heard;
    database.AddObserver([](TSQLite3Database *, TSQLite3ConnectionState state) {
        if (state == sqliteConnectionClosing)
            throw platform::rtl::EConvertError(QStringLiteral("observer"));
    });
    // Registered after the observer that raises, so its entry in the list shows that the remaining
    // observers are still told.
    database.AddObserver(
        [&](TSQLite3Database *, TSQLite3ConnectionState state) { heard.append(state); });
    try {
        database.Close();
        // Records the failure without leaving the test, so the state after closing is checked in
        // any case.
        ADD_FAILURE() << "the observer's error was lost";
    } catch (const platform::rtl::EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("observer"));
    }
    EXPECT_EQ(heard, QList<int>({ sqliteConnectionClosing }));
    EXPECT_FALSE(database.IsOpen());
    EXPECT_EQ(statement->OwnerDatabase(), nullptr);
    // The statement object still exists but has lost its connection; using it must raise and not
    // reach the closed engine.
    EXPECT_THROW(statement->Step(), ESQLite3Error);
    statement.reset();
}

TEST_F(SQLite3StatementTest, BlobHandlerReadsAndWrites)
{
    // SQLite's incremental blob access cannot change a blob's size, so the four bytes have to be
    // there before the handler is opened.
    database.Execute(QStringLiteral("INSERT INTO v (rowid, x) VALUES (5, zeroblob(4))"));
    std::unique_ptr<TSQLite3BlobHandler> blob(
        database.BlobOpen(QStringLiteral("v"), QStringLiteral("x"), 5, true));
    EXPECT_EQ(blob->Bytes(), 4);
    // Writes 2 bytes from offset 1, so the blob becomes 0, a, b, 0; the bytes on either side must
    // stay as they were.
    blob->Write("ab", 2, 1);
    char out[4] = {};
    blob->Read(out, 4, 0);
    EXPECT_EQ(QByteArray(out, 4), QByteArray("\0ab\0", 4));
    // Four bytes from offset 2 would end at 6, beyond the 4 bytes of the blob. That raises and
    // gives no short read, unlike the blob stream of a column.
    EXPECT_THROW(blob->Read(out, 4, 2), ESQLite3Error);
    EXPECT_THROW(
        database.BlobOpen(QStringLiteral("v"), QStringLiteral("x"), 99, false), ESQLite3Error);
}

TEST_F(SQLite3StatementTest, ClosingDetachesStatementsTheirOwnersStillFree)
{
    auto statement = prepare(QStringLiteral("SELECT x FROM v"));
    std::unique_ptr<TSQLite3BlobHandler> blob;
    database.Execute(QStringLiteral("INSERT INTO v (rowid, x) VALUES (1, x'00')"));
    blob.reset(database.BlobOpen(QStringLiteral("v"), QStringLiteral("x"), 1, false));
    // Closes while a statement and a blob handler are still held. Close has to detach both,
    // because their owners go on holding pointers to them.
    database.Close();
    EXPECT_EQ(statement->OwnerDatabase(), nullptr);
    const QString notConnected = QStringLiteral("SQLite3 error: database is not connected.");
    // Calls on the detached objects and on the closed database must all give the same message, so
    // callers can treat a lost connection in one way.
    for (const auto &use : std::initializer_list<std::function<void()>> {
             [&] { statement->Step(); }, [&] { statement->Reset(); },
             [&] { statement->BindInt32(1, 1); }, [&] { statement->ColumnAsText(0); },
             [&] { blob->Bytes(); }, [&] { prepare(QStringLiteral("SELECT 1")); },
             [&] { database.Execute(QStringLiteral("SELECT 1")); },
             [&] { database.LastInsertRowID(); } }) {
        try {
            use();
            // Does not end the test, so the remaining calls are still tried when one fails to
            // raise.
            ADD_FAILURE() << "no exception";
        } catch (const ESQLite3Error &e) {
            EXPECT_EQ(e.Message(), notConnected);
        }
    }
    // Freed by their owners after the connection went.
    statement.reset();
    blob.reset();
}
