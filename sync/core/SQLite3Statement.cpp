/*
 * Runs one prepared SQLite statement from parameters to column values, converting dates, GUIDs,
 * numbers, text and blobs on the way. The usual path is to construct, bind by 1-based index or by
 * name, step, read columns by 0-based index, and reset before binding again. Binding and reading
 * get the engine handle through handle(), or follow a call that did, so a statement detached from
 * its connection raises instead of using a finalised handle. Construction and destruction trade
 * prepared handles with the connection's cache. Date text is written with the regional time
 * separator and read back by character position.
 */
#include "sync/core/SQLite3Statement.h"

#include "sync/core/DecimalDigits.h"
#include "sync/core/GuidParse.h"
#include "sync/core/SQLite3Blob.h"
#include "sync/core/SQLite3Database.h"

#include "db/DatabaseTypes.h"
#include "db/SqliteBackend.h"
#include "platform/rtl/Exception.h"
#include "sync/utils/SyncUtiles.h"

#include <sqlite3.h>

#include <cmath>

using platform::rtl::EConvertError;
using platform::rtl::TDateTime;

namespace synchronisation {

namespace {

[[noreturn]] void raiseNotConnected()
{
    throw ESQLite3Error(QStringLiteral("SQLite3 error: database is not connected."));
}

// The day number of 0001-01-01, which some apps store for "no date".
constexpr double FirstDayNumber = -693593;

// Taken from the regional settings at each call. The text readers fetch digits by position, so a
// one-character separator other than a colon still reads back.
QChar timeSeparator()
{
    return db::RegionalFormat().TimeSeparator;
}

// The sign counts as one of the digits: -5 padded to 4 gives "00-5".
void appendNumber(QString &text, int value, int digits)
{
    text += QString::number(value).rightJustified(digits, QLatin1Char('0'));
}

[[noreturn]] void raiseBadDateTime(QStringView text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

// The number in Count characters from the 1-based position Pos; a non-digit raises.
int digitsAt(QStringView text, int pos, int count)
{
    // The caller has matched the text length to the form, so the range lies inside the text. In
    // "2024-03-05", position 6 and count 2 read "03" and give 3.
    int value = 0;
    for (int i = pos - 1; i < pos - 1 + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            raiseBadDateTime(text);
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Milliseconds are passed as 0, so a fraction in the text never reaches the value. Fields that
// form no date or time raise with the whole text in the message.
TDateTime encodeOrRaise(QStringView text, int y, int m, int d, int h, int n, int s)
{
    TDateTime value = 0;
    if (!platform::rtl::TryEncodeDateTime(y, m, d, h, n, s, 0, value))
        raiseBadDateTime(text);
    return value;
}

// The number in the two or four ASCII digits at Text, or -1 for a non-digit.
int twoDigits(const char *text)
{
    // The subtraction is unsigned, so a character below '0' wraps to a huge number and the single
    // test against 9 catches both sides.
    const unsigned high = unsigned(text[0]) - '0';
    const unsigned low = unsigned(text[1]) - '0';
    return high > 9 || low > 9 ? -1 : int(high * 10 + low);
}

// The month indexes the table, so it must already be known to lie in 1 to 12. February has 29 days
// in 2000 and 28 in 1900.
int daysInMonth(int year, int month)
{
    static constexpr int days[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// The day number (days since 1899-12-30) of a valid date of the years 1 to 9999.
int dayNumber(int year, int month, int day)
{
    // Days since 1970-01-01 counted in 400-year eras from March, so the leap day ends a year.
    const int y = month <= 2 ? year - 1 : year;
    // January and February count to the year before, so 1970-01-01 has y = 1969, era 4 and
    // yearOfEra 369.
    const int era = y / 400; // y is 0 or more
    const int yearOfEra = y - era * 400;
    // The month term gives the days before a month counted from March: April is month 1, (153 + 2)
    // / 5 = 31, and May is month 2, (306 + 2) / 5 = 61.
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    // For 2000-03-01 the era is 5 and dayOfEra is 0, so the result is 5 * 146097 - 719468 + 25569
    // = 36586.
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    constexpr int daysTo1970 = 719468; // from 0000-03-01
    constexpr int daysFrom1899 = 25569; // 1899-12-30 to 1970-01-01
    // Dates before 1899-12-30 come out negative: 0001-01-01 has dayOfEra 306 and gives 306 -
    // 719468 + 25569 = -693593, the value of FirstDayNumber.
    return era * 146097 + dayOfEra - daysTo1970 + daysFrom1899;
}

} // namespace

// Reads the 19-byte form "yyyy-mm-dd hh:nn:ss" straight from the engine's bytes, without a QString
// and without raising. On false, Value is untouched and the caller can turn to the general reader.
bool SQLite3StampTextToDateTime(const char *Text, qsizetype Size, TDateTime &Value)
{
    if (Size != 19)
        return false;
    // A separator outside ASCII may start a multi-byte character: the text is then shorter.
    for (const int pos : { 4, 7, 10, 13, 16 })
        if (static_cast<unsigned char>(Text[pos]) >= 0x80)
            return false;
    // A pair with a non-digit becomes -1, which the range tests below refuse together with numbers
    // out of range.
    const int century = twoDigits(Text);
    const int yearOfCentury = twoDigits(Text + 2);
    const int month = twoDigits(Text + 5);
    const int day = twoDigits(Text + 8);
    const int hour = twoDigits(Text + 11);
    const int minute = twoDigits(Text + 14);
    const int second = twoDigits(Text + 17);
    if (century < 0 || yearOfCentury < 0 || day < 1 || hour < 0 || hour >= 24 || minute < 0
        || minute >= 60 || second < 0 || second >= 60 || month < 1 || month > 12)
        return false;
    // The month was checked above, so daysInMonth stays inside its table. Year 0 is refused
    // because dayNumber works from year 1.
    const int year = century * 100 + yearOfCentury;
    if (year < 1 || day > daysInMonth(year, month))
        return false;
    const int date = dayNumber(year, month, day);
    // Before the day number 0 the encoded value is negative, which trims to 0 (so does the
    // year-1 placeholder). From it on, the encoded value is already a whole second and trims to
    // itself: the same sum as the encoder's, so the same double.
    if (date < 0) {
        Value = 0;
        return true;
    }
    constexpr double msPerDay = 86400000;
    // Summing whole milliseconds first leaves one division: 12:00:00 is 43200000 ms, or 0.5 of a
    // day, so 2000-03-01 12:00:00 gives 36586.5.
    const std::int64_t ms = ((std::int64_t(hour) * 60 + minute) * 60 + second) * 1000;
    Value = double(date) + double(ms) / msPerDay;
    return true;
}

namespace {

// Six fields of at most ten digits and their separators.
constexpr int StampTextRoom = 6 * 10 + 5;

// Writes a stamp's text of fields that are none below zero in place (every stamp a run binds
// passes here); returns the end.
char16_t *putStampText(char16_t *Out, int Y, int M, int D, int H, int N, int S, char16_t Sep)
{
    // The widths are minimums that the buffer does not rely on: StampTextRoom leaves ten digits
    // for each field, enough for any non-negative int.
    char16_t *end = PutDecimalDigits(Out, Y, 4);
    *end++ = u'-';
    end = PutDecimalDigits(end, M, 2);
    *end++ = u'-';
    end = PutDecimalDigits(end, D, 2);
    *end++ = u' ';
    end = PutDecimalDigits(end, H, 2);
    *end++ = Sep;
    end = PutDecimalDigits(end, N, 2);
    *end++ = Sep;
    return PutDecimalDigits(end, S, 2);
}

} // namespace

// Gives "yyyy-mm-dd hh:nn:ss" and drops the milliseconds. The date and time texts below are cut
// from this one.
QString SQLite3DateTimeText(TDateTime Value)
{
    int y, m, d, h, n, s, ms;
    platform::rtl::DecodeDateTime(Value, y, m, d, h, n, s, ms);
    const QChar sep = timeSeparator();
    // putStampText takes no negative field, so such a value is built through appendNumber, which
    // pads the signed number.
    if (y < 0 || m < 0 || d < 0 || h < 0 || n < 0 || s < 0) {
        QString text;
        appendNumber(text, y, 4);
        text += QLatin1Char('-');
        appendNumber(text, m, 2);
        text += QLatin1Char('-');
        appendNumber(text, d, 2);
        text += QLatin1Char(' ');
        appendNumber(text, h, 2);
        text += sep;
        appendNumber(text, n, 2);
        text += sep;
        appendNumber(text, s, 2);
        return text;
    }
    char16_t text[StampTextRoom];
    const char16_t *end = putStampText(text, y, m, d, h, n, s, sep.unicode());
    return QString(reinterpret_cast<const QChar *>(text), end - text);
}

QString SQLite3DateText(TDateTime Value)
{
    // Ten characters are the date part as long as the year has four digits.
    return SQLite3DateTimeText(Value).left(10);
}

QString SQLite3TimeText(TDateTime Value)
{
    // Index 10 holds the space, so the time starts at 11.
    return SQLite3DateTimeText(Value).mid(11);
}

// The length alone picks the form. A length that fits none gives NullValue, while a fitting length
// with bad digits or an impossible date raises EConvertError.
TDateTime SQLite3TextToDateTime(QStringView Text, TDateTime NullValue)
{
    const qsizetype length = Text.size();
    switch (length) {
    case 8:
    case 9: {
        // A time without a date is placed on 2000-01-01, so "14:30:00" gives 14:30 of that day and
        // not a bare fraction. The ninth character marks UTC, which is turned into local time.
        TDateTime value = encodeOrRaise(
            Text, 2000, 1, 1, digitsAt(Text, 1, 2), digitsAt(Text, 4, 2), digitsAt(Text, 7, 2));
        return length == 9 ? platform::rtl::UTCToLocal(value) : value;
    }
    case 10:
    case 11: {
        // The year-1 placeholder is compared before any parsing and stands for no date, so it is
        // never encoded or shifted to local time.
        if (Text == QLatin1String("0001-01-01") || Text == QLatin1String("0001-01-01Z"))
            return NullValue;
        TDateTime value = encodeOrRaise(
            Text, digitsAt(Text, 1, 4), digitsAt(Text, 6, 2), digitsAt(Text, 9, 2), 0, 0, 0);
        return length == 11 ? platform::rtl::UTCToLocal(value) : value;
    }
    case 19:
    case 20:
    case 23:
    case 24: {
        if (Text == QLatin1String("0001-01-01 00:00:00")
            || Text == QLatin1String("0001-01-01 00:00:00Z"))
            return NullValue;
        // Only the first 19 characters are read. In the 23 and 24 character forms the fraction
        // after the seconds is left out.
        TDateTime value
            = encodeOrRaise(Text, digitsAt(Text, 1, 4), digitsAt(Text, 6, 2), digitsAt(Text, 9, 2),
                digitsAt(Text, 12, 2), digitsAt(Text, 15, 2), digitsAt(Text, 18, 2));
        // Only the 20-character form is converted; the 24-character one is read as it stands.
        return length == 20 ? platform::rtl::UTCToLocal(value) : value;
    }
    default:
        return NullValue;
    }
}

// Takes a kept handle of the same text or prepares a new one. The tail pointer passed to the
// engine is null, so only the first statement of the text is compiled.
TSQLite3Statement::TSQLite3Statement(TSQLite3Database *OwnerDatabase, const QString &SQL)
    : FCommandText(SQL)
    , FOwnerDatabase(OwnerDatabase)
{
    OwnerDatabase->CheckConnected();
    sqlite3_stmt *handle = OwnerDatabase->takeKept(SQL);
    if (!handle) {
        // The connection counts schema changes while the engine prepares a text. If the count
        // moves between here and the test below, this very statement changes the schema and is not
        // marked for keeping.
        const std::uint64_t generation = OwnerDatabase->FSchemaGeneration;
        const QByteArray utf8 = SQL.toUtf8();
        const int rc = sqlite3_prepare_v2(
            OwnerDatabase->Handle(), utf8.constData(), int(utf8.size()), &handle, nullptr);
        if (rc != SQLITE_OK) {
            // CheckResult raises, and the destructor does not run for a constructor that raised,
            // so the handle is released first. Finalising a null handle does nothing.
            sqlite3_finalize(handle);
            OwnerDatabase->CheckResult(rc);
        }
        FKeepable = generation == OwnerDatabase->FSchemaGeneration;
    }
    FHandle = handle;
    // Registered last, so a constructor that raised leaves no pointer to a dead object in the
    // connection's list.
    OwnerDatabase->FStatementList.append(this);
}

// After detach() both pointers are null and nothing is left to do. Otherwise the handle goes
// either to the cache or to the engine's finalise. keep() clears the bindings, which matters
// because bound text points into FTextBuffers, and those are freed right after this body.
TSQLite3Statement::~TSQLite3Statement()
{
    if (FOwnerDatabase) {
        FOwnerDatabase->FStatementList.removeOne(this);
        // The connection keeps the prepared statement for the next one of the same text.
        if (FHandle && FKeepable && FOwnerDatabase->keep(FCommandText, FHandle))
            FHandle = nullptr;
    }
    if (FHandle)
        sqlite3_finalize(FHandle);
}

// Called from the connection's side. The object stays alive for its owner, but from here on
// handle() raises.
void TSQLite3Statement::detach()
{
    if (FHandle)
        sqlite3_finalize(FHandle);
    FHandle = nullptr;
    FOwnerDatabase = nullptr;
}

// The gate for engine calls. Methods that use FHandle directly have first called a method that
// passes through here.
sqlite3_stmt *TSQLite3Statement::handle() const
{
    if (!FHandle)
        raiseNotConnected();
    return FHandle;
}

// The owner can be used without a test: the code passed in comes from an engine call made with
// handle(), which would have raised on a detached statement.
void TSQLite3Statement::check(int Code) const
{
    if (Code != SQLITE_OK)
        FOwnerDatabase->CheckResult(Code);
}

// Returns the engine's code unchecked: SQLITE_ROW, SQLITE_DONE or an error. No exception is raised
// for a failed step, so the caller must look at the code.
int TSQLite3Statement::Step()
{
    return sqlite3_step(handle());
}

// False covers both the end of the rows and a failed step. A caller that must tell them apart uses
// Step().
bool TSQLite3Statement::NextRow()
{
    return Step() == SQLITE_ROW;
}

// The engine resets the statement in any case and answers with the error of the last step, so
// false speaks of that step. Bindings survive, and the engine refuses new ones on a stepped
// statement until it is reset.
bool TSQLite3Statement::Reset()
{
    return sqlite3_reset(handle()) == SQLITE_OK;
}

int TSQLite3Statement::StepAndReset()
{
    // The step's code is saved first because it is the answer; the reset would only repeat its
    // error.
    const int rc = Step();
    Reset();
    return rc;
}

void TSQLite3Statement::ClearBindings()
{
    check(sqlite3_clear_bindings(handle()));
}

// With NullOnZero a 0 is stored as NULL, so a reader gets it back through its NullValue argument.
void TSQLite3Statement::BindInt32(int ParamIndex, std::int32_t Value, bool NullOnZero)
{
    if (NullOnZero && Value == 0)
        BindNull(ParamIndex);
    else
        check(sqlite3_bind_int(handle(), ParamIndex, Value));
}

void TSQLite3Statement::BindInt64(int ParamIndex, std::int64_t Value, bool NullOnZero)
{
    if (NullOnZero && Value == 0)
        BindNull(ParamIndex);
    else
        check(sqlite3_bind_int64(handle(), ParamIndex, Value));
}

void TSQLite3Statement::BindDouble(int ParamIndex, double Value)
{
    check(sqlite3_bind_double(handle(), ParamIndex, Value));
}

void TSQLite3Statement::BindBool(int ParamIndex, bool Value)
{
    // Stored as exactly 1 or 0; ColumnAsBool takes no number but 1 as true.
    check(sqlite3_bind_int(handle(), ParamIndex, Value ? 1 : 0));
}

void TSQLite3Statement::BindText(int ParamIndex, const QString &Value)
{
    // Null and empty strings are both stored as NULL, so a column written here does not tell them
    // apart.
    if (Value.isEmpty()) {
        BindNull(ParamIndex);
        return;
    }
    sqlite3_stmt *h = handle();
    QByteArray utf8 = Value.toUtf8();
    // SQLITE_STATIC means the engine keeps the pointer and makes no copy, so the bytes must
    // outlive the binding.
    const int rc
        = sqlite3_bind_text(h, ParamIndex, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    // Must come before the buffers are touched: a failed bind raises here, so a bad index never
    // sizes the list and the bytes of an earlier binding are not released.
    check(rc);
    // Bound: the engine refers to these bytes until the parameter is bound again.
    if (size_t(ParamIndex) >= FTextBuffers.size())
        FTextBuffers.resize(size_t(ParamIndex) + 1);
    // Moving a QByteArray hands over its heap block, so the address given to the engine stays
    // valid. Slots follow the 1-based index: parameter 3 needs a list of 4, and slot 0 stays
    // empty.
    FTextBuffers[size_t(ParamIndex)] = std::move(utf8);
}

// Stored in lower case without braces, the same form as the text overload gives, so that both
// match in a plain text comparison. A null QUuid is stored as its zeros, not as NULL.
void TSQLite3Statement::BindGuID(int ParamIndex, const QUuid &Value)
{
    BindText(ParamIndex, Value.toString(QUuid::WithoutBraces).toLower());
}

void TSQLite3Statement::BindGuID(int ParamIndex, const QString &Value)
{
    // Drops the first and last characters of a braced GUID. The rest is not checked for being a
    // GUID, and an empty text becomes NULL in BindText.
    if (Value.startsWith(QLatin1Char('{')))
        BindText(ParamIndex, Value.mid(1, Value.size() - 2).toLower());
    else
        BindText(ParamIndex, Value.toLower());
}

void TSQLite3Statement::BindNull(int ParamIndex)
{
    check(sqlite3_bind_null(handle(), ParamIndex));
}

void TSQLite3Statement::BindBlob(int ParamIndex, const QByteArray &Data)
{
    if (Data.isEmpty())
        BindNull(ParamIndex);
    else
        BindBlob(ParamIndex, Data.constData(), int(Data.size()));
}

void TSQLite3Statement::BindBlob(int ParamIndex, const void *Data, int Size)
{
    // SQLITE_TRANSIENT makes the engine copy the data during the call, so the caller may free it
    // at once.
    check(sqlite3_bind_blob(handle(), ParamIndex, Data, Size, SQLITE_TRANSIENT));
}

// Stores Size zero bytes without building them in memory; the content can then be written in
// pieces through a blob handle opened for writing.
void TSQLite3Statement::BindZeroBlob(int ParamIndex, int Size)
{
    check(sqlite3_bind_zeroblob(handle(), ParamIndex, Size));
}

void TSQLite3Statement::BindDateTime(int ParamIndex, TDateTime Value, TSQLite3DateForm Form)
{
    // The number form keeps the fraction of a second, which the text form drops.
    if (Form == sqliteDateFloat) {
        BindDouble(ParamIndex, Value);
        return;
    }
    int y, m, d, h, n, s, ms;
    platform::rtl::DecodeDateTime(Value, y, m, d, h, n, s, ms);
    if (y < 0 || m < 0 || d < 0 || h < 0 || n < 0 || s < 0) {
        BindText(ParamIndex, SQLite3DateTimeText(Value));
        return;
    }
    // The text as SQLite3DateTimeText makes it, bound from its UTF-8 bytes straight away: the
    // engine takes its own copy.
    char16_t text[StampTextRoom];
    const char16_t *end = putStampText(text, y, m, d, h, n, s, timeSeparator().unicode());
    // A UTF-16 unit takes at most three bytes in UTF-8, so a time separator outside ASCII fits
    // too.
    char utf8[StampTextRoom * 3];
    const char *utf8End = db::AppendSqliteUtf8(utf8, QStringView(text, end - text));
    check(sqlite3_bind_text(handle(), ParamIndex, utf8, int(utf8End - utf8), SQLITE_TRANSIENT));
}

void TSQLite3Statement::BindDateTimeOrNull(int ParamIndex, TDateTime Value, TSQLite3DateForm Form)
{
    // Compares with exactly 0, the value that stands for no date; midnight of 1899-12-30 is
    // therefore stored as NULL as well.
    if (Value == 0)
        BindNull(ParamIndex);
    else
        BindDateTime(ParamIndex, Value, Form);
}

void TSQLite3Statement::BindDate(int ParamIndex, TDateTime Value, TSQLite3DateForm Form)
{
    if (Form == sqliteDateFloat)
        BindDouble(ParamIndex, Value);
    else
        BindText(ParamIndex, SQLite3DateText(Value));
}

void TSQLite3Statement::BindTime(int ParamIndex, TDateTime Value, TSQLite3DateForm Form)
{
    if (Form == sqliteDateFloat)
        BindDouble(ParamIndex, Value);
    else
        BindText(ParamIndex, SQLite3TimeText(Value));
}

// Picks the binding from the type the variant holds. Empty values and dates are settled first,
// since the switch has no case for them.
void TSQLite3Statement::Bind(int ParamIndex, const QVariant &Value)
{
    if (db::VarIsEmptyOrNull(Value)) {
        BindNull(ParamIndex);
        return;
    }
    if (db::VarIsDate(Value)) {
        BindDateTime(ParamIndex, db::VarToDateTime(Value), sqliteDateText);
        return;
    }
    switch (Value.typeId()) {
    case QMetaType::Bool:
        BindBool(ParamIndex, Value.toBool());
        break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        BindInt32(ParamIndex, Value.toInt(), false);
        break;
    // A long word is stored in its 32-bit form, as the apps write and read such columns
    // (colours, flags): 4294967295 is stored as -1.
    case QMetaType::UInt:
        BindInt32(ParamIndex, std::int32_t(Value.toUInt()), false);
        break;
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        BindInt64(ParamIndex, Value.toLongLong(), false);
        break;
    case QMetaType::Float:
    case QMetaType::Double:
        BindDouble(ParamIndex, Value.toDouble());
        break;
    case QMetaType::QString:
        BindText(ParamIndex, Value.toString());
        break;
    default:
        break;
    }
}

// The name includes its prefix, as in ":id" or "@id". An unknown name gives 0, which is no valid
// index, so the engine refuses the bind that follows and check() raises.
int TSQLite3Statement::ParamIndexOf(const QString &ParamName) const
{
    return sqlite3_bind_parameter_index(handle(), ParamName.toUtf8().constData());
}

// The overloads by name look up the index at each call and pass on to the overload by index, so
// the same rules for zero, empty and null values hold.
void TSQLite3Statement::BindInt32(const QString &ParamName, std::int32_t Value, bool NullOnZero)
{
    BindInt32(ParamIndexOf(ParamName), Value, NullOnZero);
}

void TSQLite3Statement::BindInt64(const QString &ParamName, std::int64_t Value, bool NullOnZero)
{
    BindInt64(ParamIndexOf(ParamName), Value, NullOnZero);
}

void TSQLite3Statement::BindDouble(const QString &ParamName, double Value)
{
    BindDouble(ParamIndexOf(ParamName), Value);
}

void TSQLite3Statement::BindBool(const QString &ParamName, bool Value)
{
    BindBool(ParamIndexOf(ParamName), Value);
}

void TSQLite3Statement::BindText(const QString &ParamName, const QString &Value)
{
    BindText(ParamIndexOf(ParamName), Value);
}

void TSQLite3Statement::BindString(const QString &ParamName, const QString &Value)
{
    BindText(ParamIndexOf(ParamName), Value);
}

void TSQLite3Statement::BindGuID(const QString &ParamName, const QUuid &Value)
{
    BindGuID(ParamIndexOf(ParamName), Value);
}

// Goes to the text overload of BindGuID, so braces are stripped and letters lowered here too.
void TSQLite3Statement::BindGuIDText(const QString &ParamName, const QString &Value)
{
    BindGuID(ParamIndexOf(ParamName), Value);
}

void TSQLite3Statement::BindNull(const QString &ParamName)
{
    BindNull(ParamIndexOf(ParamName));
}

void TSQLite3Statement::BindBlob(const QString &ParamName, const QByteArray &Data)
{
    BindBlob(ParamIndexOf(ParamName), Data);
}

void TSQLite3Statement::BindZeroBlob(const QString &ParamName, int Size)
{
    BindZeroBlob(ParamIndexOf(ParamName), Size);
}

void TSQLite3Statement::BindDateTime(
    const QString &ParamName, TDateTime Value, TSQLite3DateForm Form)
{
    BindDateTime(ParamIndexOf(ParamName), Value, Form);
}

void TSQLite3Statement::BindDateTimeOrNull(
    const QString &ParamName, TDateTime Value, TSQLite3DateForm Form)
{
    BindDateTimeOrNull(ParamIndexOf(ParamName), Value, Form);
}

void TSQLite3Statement::BindDate(const QString &ParamName, TDateTime Value, TSQLite3DateForm Form)
{
    BindDate(ParamIndexOf(ParamName), Value, Form);
}

void TSQLite3Statement::BindTime(const QString &ParamName, TDateTime Value, TSQLite3DateForm Form)
{
    BindTime(ParamIndexOf(ParamName), Value, Form);
}

void TSQLite3Statement::Bind(const QString &ParamName, const QVariant &Value)
{
    Bind(ParamIndexOf(ParamName), Value);
}

int TSQLite3Statement::ColumnCount() const
{
    return sqlite3_column_count(handle());
}

QString TSQLite3Statement::ColumnName(int ColumnIndex) const
{
    return QString::fromUtf8(sqlite3_column_name(handle(), ColumnIndex));
}

// Gives the table behind the result column, not an alias. For an expression the engine has no
// table and the result is an empty string.
QString TSQLite3Statement::ColumnTableName(int ColumnIndex) const
{
    return QString::fromUtf8(sqlite3_column_table_name(handle(), ColumnIndex));
}

// Ask before reading the value: the type is no longer defined once the engine has converted the
// column. The cast relies on the enum using the engine's numbers 1 to 5.
TSQLite3Datatype TSQLite3Statement::ColumnType(int ColumnIndex) const
{
    const int type = sqlite3_column_type(handle(), ColumnIndex);
    return type >= 1 && type <= 5 ? TSQLite3Datatype(type) : sqliteUnknown;
}

bool TSQLite3Statement::ColumnIsNull(int ColumnIndex) const
{
    return sqlite3_column_type(handle(), ColumnIndex) == SQLITE_NULL;
}

// For text this counts UTF-8 bytes, not characters. A number is turned into text first and
// measured in that form.
int TSQLite3Statement::ColumnByteCount(int ColumnIndex) const
{
    return sqlite3_column_bytes(handle(), ColumnIndex);
}

std::int32_t TSQLite3Statement::ColumnAsInt32(int ColumnIndex, std::int32_t NullValue) const
{
    if (ColumnIsNull(ColumnIndex))
        return NullValue;
    // ColumnIsNull has already passed through handle(), so FHandle is set. A stored integer beyond
    // 32 bits keeps its low 32 bits: 4294967295 reads as -1.
    return sqlite3_column_int(FHandle, ColumnIndex);
}

std::int64_t TSQLite3Statement::ColumnAsInt64(int ColumnIndex, std::int64_t NullValue) const
{
    if (ColumnIsNull(ColumnIndex))
        return NullValue;
    return sqlite3_column_int64(FHandle, ColumnIndex);
}

double TSQLite3Statement::ColumnAsDouble(int ColumnIndex, double NullValue) const
{
    if (ColumnIsNull(ColumnIndex))
        return NullValue;
    return sqlite3_column_double(FHandle, ColumnIndex);
}

bool TSQLite3Statement::ColumnAsBool(int ColumnIndex, bool NullValue) const
{
    if (ColumnIsNull(ColumnIndex))
        return NullValue;
    return sqlite3_column_int64(FHandle, ColumnIndex) == 1;
}

QString TSQLite3Statement::ColumnAsText(int ColumnIndex, const QString &NullValue) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(handle(), ColumnIndex));
    // The engine gives no text for NULL (and for an out-of-memory error, which reads as NULL).
    if (!text)
        return sqlite3_column_type(FHandle, ColumnIndex) == SQLITE_NULL ? NullValue : QString();
    // The size is asked after the text, so it is the length of the UTF-8 form just produced.
    // Passing it keeps text with embedded zero characters whole.
    return QString::fromUtf8(text, sqlite3_column_bytes(FHandle, ColumnIndex));
}

// Accepts the text and 16-byte blob forms. NULL, numbers, empty text and blobs of another size
// give NullValue, while other text goes to the strict reader.
QUuid TSQLite3Statement::ColumnAsGuID(int ColumnIndex, const QUuid &NullValue) const
{
    switch (ColumnType(ColumnIndex)) {
    case sqliteText: {
        // Most GUIDs are stored in a canonical form, read in place; anything else takes the
        // strict reader with its checks and errors.
        QUuid id;
        if (const auto *bytes
            = reinterpret_cast<const char *>(sqlite3_column_text(FHandle, ColumnIndex));
            bytes
            && ParseCanonicalGuid(
                QUtf8StringView(bytes, sqlite3_column_bytes(FHandle, ColumnIndex)), id))
            return id;
        const QString text = ColumnAsText(ColumnIndex);
        if (text.isEmpty())
            return NullValue;
        // "#" and a decimal number stand for a placeholder GUID with the number in its first
        // field: "#12" gives 0000000c-0000-0000-0000-000000000000. A number that is missing or
        // does not fit an int gives NullValue.
        if (text.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const int number = text.mid(1).toInt(&ok);
            if (!ok)
                return NullValue;
            QUuid placeholder;
            placeholder.data1 = uint(number);
            return placeholder;
        }
        return db::TextToGuidStrict(text);
    }
    case sqliteBlob:
        if (sqlite3_column_bytes(FHandle, ColumnIndex) != 16)
            return NullValue;
        return db::GuidFromWindowsBytes(ColumnAsBlobBytes(ColumnIndex));
    default:
        return NullValue;
    }
}

// Text comes back exactly as stored, while a blob comes back braced and in upper case. Callers
// comparing the two must bring them to one form; BindGuID does so when binding.
QString TSQLite3Statement::ColumnAsGuIDString(int ColumnIndex, const QString &NullValue) const
{
    switch (ColumnType(ColumnIndex)) {
    case sqliteText:
        return ColumnAsText(ColumnIndex);
    case sqliteBlob:
        // A blob that is no GUID gives no text rather than the text of a GUID nobody stored.
        if (sqlite3_column_bytes(FHandle, ColumnIndex) != 16)
            return NullValue;
        return db::GuidToBracedUpper(db::GuidFromWindowsBytes(ColumnAsBlobBytes(ColumnIndex)));
    default:
        return NullValue;
    }
}

// Reads both forms that BindDateTime writes. Columns of other types give NullValue.
TDateTime TSQLite3Statement::ColumnAsDateTime(int ColumnIndex, TDateTime NullValue) const
{
    switch (ColumnType(ColumnIndex)) {
    case sqliteFloat: {
        const double value = sqlite3_column_double(FHandle, ColumnIndex);
        // The tolerance is about 6.9e-7 of a day, or 0.06 seconds, enough to absorb rounding in
        // the stored placeholder. The answer is 0 here, not NullValue.
        if (std::fabs(value - FirstDayNumber) <= 1e-12 * std::fabs(FirstDayNumber))
            return 0;
        return value;
    }
    case sqliteText: {
        // Every readable form is short ASCII: widened on the stack, a meta tree's stamps need
        // no text copy each.
        const auto *bytes = sqlite3_column_text(FHandle, ColumnIndex);
        const int size = sqlite3_column_bytes(FHandle, ColumnIndex);
        char16_t wide[24];
        // 24 characters are the longest readable form, so longer text goes through a QString.
        if (!bytes || size > 24)
            return SQLite3TextToDateTime(ColumnAsText(ColumnIndex), NullValue);
        for (int i = 0; i < size; ++i) {
            // With a multi-byte character the byte count is not the character count, and the
            // reader picks its form by characters, so the text is decoded first.
            if (bytes[i] >= 0x80)
                return SQLite3TextToDateTime(ColumnAsText(ColumnIndex), NullValue);
            wide[i] = char16_t(bytes[i]);
        }
        return SQLite3TextToDateTime(QStringView(wide, size), NullValue);
    }
    default:
        return NullValue;
    }
}

// Gives the moment in whole seconds, with 0 for no date. Plain 19-byte stamps take the fast
// reader; what it refuses goes through the general one, which may convert from UTC or raise, and
// is trimmed afterwards.
TDateTime TSQLite3Statement::ColumnAsStamp(int ColumnIndex) const
{
    if (ColumnType(ColumnIndex) == sqliteText) {
        const auto *bytes
            = reinterpret_cast<const char *>(sqlite3_column_text(FHandle, ColumnIndex));
        TDateTime value = 0;
        if (bytes
            && SQLite3StampTextToDateTime(bytes, sqlite3_column_bytes(FHandle, ColumnIndex), value))
            return value;
    }
    return TrimMilliseconds(ColumnAsDateTime(ColumnIndex, 0));
}

// The caller receives a new object on each call and has to free it.
TSQLite3BlobStream *TSQLite3Statement::ColumnAsBlob(int ColumnIndex) const
{
    return new TSQLite3BlobStream(*this, ColumnIndex);
}

// Makes a copy that stays valid after the next step or reset. NULL and an empty blob both give an
// empty array.
QByteArray TSQLite3Statement::ColumnAsBlobBytes(int ColumnIndex) const
{
    const void *data = sqlite3_column_blob(handle(), ColumnIndex);
    const int size = sqlite3_column_bytes(FHandle, ColumnIndex);
    if (!data || size <= 0)
        return QByteArray();
    return QByteArray(static_cast<const char *>(data), size);
}

// Points into the engine's memory: it is valid only until the next step, reset or finalise, or
// until the column is read in another type. It is null for NULL and for an empty blob.
const void *TSQLite3Statement::ColumnAsBlobRef(int ColumnIndex) const
{
    return sqlite3_column_blob(handle(), ColumnIndex);
}

} // namespace synchronisation
