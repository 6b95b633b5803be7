/*
 * Converts optional integers and date-times between variants, texts and stream bytes. Each value
 * is a filled flag plus a number, and the number is 0 while the flag is off; comparison, equality
 * and the stream writers build on that. Variants and texts are checked before SetValue is reached,
 * so a failed conversion throws instead of leaving a half-converted value. Date-times have one
 * more rule, kept by SetValue: 0 and anything below it mean empty, which is how an empty date-time
 * survives a stream form that has no flag byte.
 */
#include "sync/core/Nullables.h"

#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/MathUtils.h"
#include "platform/rtl/RegionalSettings.h"
#include "sync/core/StreamPrimitives.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>

namespace synchronisation {

using platform::rtl::EConvertError;
using platform::rtl::TDateTime;
using platform::rtl::TStream;

namespace {

bool isNull(const QVariant &Value)
{
    return !Value.isValid() || Value.isNull();
}

// Orders empty before filled and yields -1, 0 or 1. With a empty and b filled at -5 the result is
// -1, although the stored 0 is greater than -5; the flags must therefore be compared before the
// numbers.
template <typename T> int compareFilled(bool aFilled, T a, bool bFilled, T b)
{
    if (aFilled != bFilled)
        return aFilled ? 1 : -1;
    if (!aFilled || a == b)
        return 0;
    return a < b ? -1 : 1;
}

} // namespace

// --- TNullableInteger ---

TNullableInteger::TNullableInteger(const QVariant &Value)
{
    if (isNull(Value))
        return;
    const auto fail = [&Value]() {
        return EConvertError(
            QStringLiteral("Could not convert variant '%1' into an integer").arg(Value.toString()));
    };
    // Through 64 bits (or a double) first, so that a value outside the 32-bit range raises
    // instead of wrapping into a plausible stored number.
    bool ok = false;
    std::int64_t wide = 0;
    switch (Value.typeId()) {
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = Value.toDouble();
        // The half-unit margins admit fractions that still round to a 32-bit value: 2147483647.4
        // passes and 2147483647.5 does not. Testing before Round also keeps NaN, infinities and
        // huge values away from the conversion to an integer.
        ok = std::isfinite(d) && d > double(INT32_MIN) - 0.5 && d < double(INT32_MAX) + 0.5;
        if (ok)
            wide = platform::rtl::Round(d);
        break;
    }
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong u = Value.toULongLong(&ok);
        // Checked while still unsigned. 18446744073709551615 would turn into -1 in the cast below
        // and then pass the common range check.
        ok = ok && u <= qulonglong(INT32_MAX);
        wide = std::int64_t(u);
        break;
    }
    // Other types, texts among them, go through Qt's own conversion; a text that is no number
    // clears ok and raises below.
    default:
        wide = Value.toLongLong(&ok);
        break;
    }
    if (!ok || wide < INT32_MIN || wide > INT32_MAX)
        throw fail();
    SetValue(std::int32_t(wide));
}

TNullableInteger TNullableInteger::Parse(const QString &Value)
{
    if (Value.isEmpty())
        return Empty();
    return TNullableInteger(platform::rtl::StrToInt(Value));
}

int TNullableInteger::Compare(const TNullableInteger &a, const TNullableInteger &b)
{
    return compareFilled(a.FIsFilled, a.FValue, b.FIsFilled, b.FValue);
}

void TNullableInteger::Clear()
{
    FIsFilled = false;
    FValue = 0;
}

QString TNullableInteger::ToString() const
{
    return FIsFilled ? QString::number(FValue) : QString();
}

QVariant TNullableInteger::ToVariant() const
{
    return FIsFilled ? QVariant(FValue) : QVariant();
}

// An empty operand makes the sum empty; it does not count as 0. The addition is done unsigned
// because signed overflow is undefined: 2147483647 + 1 gives -2147483648.
TNullableInteger operator+(const TNullableInteger &a, const TNullableInteger &b)
{
    if (!a.FIsFilled || !b.FIsFilled)
        return TNullableInteger();
    // Wraps like the 32-bit addition of the stored format.
    return TNullableInteger(std::int32_t(std::uint32_t(a.FValue) + std::uint32_t(b.FValue)));
}

// Comparing both fields is enough because Clear and the default constructor leave FValue at 0, so
// two empty values match.
bool operator==(const TNullableInteger &a, const TNullableInteger &b)
{
    return a.FIsFilled == b.FIsFilled && a.FValue == b.FValue;
}

// --- TNullableDateTime ---

TNullableDateTime::TNullableDateTime(const QVariant &Value)
{
    if (isNull(Value))
        return;
    // Texts must be caught here, before the numeric fallback: a text such as "45000" is then
    // refused by Parse for lacking three date parts, while the number 45000 is taken as a
    // date-time value.
    switch (Value.typeId()) {
    case QMetaType::QDateTime:
        SetValue(platform::rtl::FromQDateTime(Value.toDateTime()));
        return;
    case QMetaType::QDate:
        SetValue(platform::rtl::FromQDate(Value.toDate()));
        return;
    case QMetaType::QString:
        *this = Parse(Value.toString());
        return;
    default:
        break;
    }
    bool ok = false;
    const double value = Value.toDouble(&ok);
    if (!ok)
        throw EConvertError(
            QStringLiteral("Could not convert variant '%1' into a date").arg(Value.toString()));
    SetValue(value);
}

TNullableDateTime TNullableDateTime::Parse(const QString &Value)
{
    if (Value.isEmpty())
        return Empty();
    const platform::rtl::TFormatSettings settings = platform::rtl::RegionalSettings();
    // Day, month and year in the order of the short date pattern, with its separators.
    const QString pattern = settings.ShortDateFormat.toLower();
    // Pairs each letter's first position in the pattern with its kind (0 day, 1 month, 2 year).
    // Sorting by position gives the order of the fields: "dd.mm.yyyy" has positions 0, 3, 6 and
    // kinds 0, 1, 2, while "yyyy-mm-dd" sorts into kinds 2, 1, 0.
    std::array<std::pair<qsizetype, int>, 3> order = { { { pattern.indexOf(QLatin1Char('d')), 0 },
        { pattern.indexOf(QLatin1Char('m')), 1 }, { pattern.indexOf(QLatin1Char('y')), 2 } } };
    std::sort(order.begin(), order.end());
    // Escaped because a separator such as "." would otherwise match any character in the
    // expression.
    const QString date = QRegularExpression::escape(QString(settings.DateSeparator));
    const QString time = QRegularExpression::escape(QString(settings.TimeSeparator));
    // Three number groups, then optionally hours and minutes, then optionally seconds. The groups
    // accept one to four digits at first, since which of them is the year depends on the pattern;
    // the loop below checks the lengths.
    const QRegularExpression form(
        QStringLiteral(R"(^\s*(\d{1,4})%1(\d{1,4})%1(\d{1,4}))"
                       R"((?:\s+(\d{1,2})%2(\d{1,2})(?:%2(\d{1,2}))?)?\s*$)")
            .arg(date, time));
    const QRegularExpressionMatch match = form.match(Value);
    int parts[3] = {};
    bool shaped = match.hasMatch();
    for (int i = 0; shaped && i < 3; ++i) {
        const QString digits = match.captured(i + 1);
        const int kind = order[i].second;
        // Day and month take up to two digits, the year four.
        shaped = kind == 2 ? digits.size() == 4 : digits.size() <= 2;
        // Filed by kind and not by place in the text, so parts holds day, month, year whatever the
        // pattern's order is.
        parts[kind] = digits.toInt();
    }
    TDateTime value = 0;
    // Groups that did not take part in the match are empty and convert to 0, so a date alone means
    // midnight. With the German pattern "05.03.2024 14:30" is encoded from 2024, 3, 5, 14, 30, 0.
    // The shape is tested first, so incomplete parts never reach the encoder.
    if (!shaped
        || !platform::rtl::TryEncodeDateTime(parts[2], parts[1], parts[0],
            match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), 0,
            value))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(Value));
    return TNullableDateTime(value);
}

int TNullableDateTime::Compare(const TNullableDateTime &a, const TNullableDateTime &b)
{
    return compareFilled(a.FIsFilled, a.FValue, b.FIsFilled, b.FValue);
}

void TNullableDateTime::Clear()
{
    FIsFilled = false;
    FValue = 0;
}

// The single gate for every stored date-time. Resetting FValue for a rejected value keeps the
// equality test true between values that became empty in different ways.
void TNullableDateTime::SetValue(TDateTime Value)
{
    FIsFilled = Value > 0;
    FValue = FIsFilled ? Value : 0;
}

QString TNullableDateTime::DateToString() const
{
    return FIsFilled ? platform::rtl::DateToStr(FValue, platform::rtl::RegionalSettings())
                     : QString();
}

QString TNullableDateTime::TimeToString() const
{
    return FIsFilled ? platform::rtl::TimeToStr(FValue, platform::rtl::RegionalSettings())
                     : QString();
}

QString TNullableDateTime::ToString() const
{
    return FIsFilled ? platform::rtl::DateTimeToStr(FValue, platform::rtl::RegionalSettings())
                     : QString();
}

QString TNullableDateTime::Format(const QString &Pattern, const QString &OnEmpty) const
{
    return FIsFilled
        ? platform::rtl::FormatDateTime(Pattern, FValue, platform::rtl::RegionalSettings())
        : OnEmpty;
}

QVariant TNullableDateTime::ToVariant() const
{
    return FIsFilled ? QVariant(platform::rtl::ToQDateTime(FValue)) : QVariant();
}

bool operator==(const TNullableDateTime &a, const TNullableDateTime &b)
{
    return a.FIsFilled == b.FIsFilled && a.FValue == b.FValue;
}

// --- stream forms ---

std::int64_t StreamWriteNullableInteger(TStream &Stream, const TNullableInteger &Value)
{
    // Sized for the filled form; an empty value uses the first byte only, and count keeps the
    // other four, which are not set, out of the stream.
    unsigned char bytes[5];
    const int count = NullableIntegerBytes(Value, bytes);
    Stream.WriteBuffer(bytes, count);
    return count;
}

// The flag byte is looked at before anything is taken, since an empty value occupies one byte and
// the next four belong to whatever follows. Any flag other than 0 counts as filled. When the five
// bytes cannot be had at once, the element readers below start again at the flag, which relies on
// a failed Take leaving the position where it was.
TNullableInteger StreamReadNullableInteger(TStreamSource Source)
{
    // Straight from memory when all the bytes it needs are there.
    if (const char *bytes = Source.Look(1)) {
        if (bytes[0] == 0) {
            Source.Take(1);
            return TNullableInteger();
        }
        if ((bytes = Source.Take(5)))
            return TNullableInteger(qFromLittleEndian<std::int32_t>(bytes + 1));
    }
    if (StreamReadByte(Source) == 0)
        return TNullableInteger();
    return TNullableInteger(StreamReadInt32(Source));
}

std::int64_t StreamWriteNullableDateTime(TStream &Stream, const TNullableDateTime &Value)
{
    // GetValue turns an empty value into 0, and the reader's constructor turns that 0 back into
    // empty.
    return StreamWriteDouble(Stream, Value.GetValue());
}

TNullableDateTime StreamReadNullableDateTime(TStreamSource Source)
{
    return TNullableDateTime(StreamReadDouble(Source));
}

std::int64_t StreamWriteNullableTimeStamp(TStream &Stream, const TNullableDateTime &Value)
{
    return StreamWriteTimeStamp(Stream, Value.GetValue(), true);
}

TNullableDateTime StreamReadNullableTimeStamp(TStreamSource Source)
{
    return TNullableDateTime(StreamReadTimeStamp(Source));
}

} // namespace synchronisation
