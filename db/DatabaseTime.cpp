/*
 * Converts between TDateTime values and database time texts. Writing gives one fixed 23-character
 * form, plus a Z for UTC. ParseDatabaseTime picks the form by the length of the text alone and
 * hands lengths it does not know to the regional parser. A limit value stands for NULL and is
 * written as the first moment of year 1, so writer and reader must agree on that text.
 */
#include "db/DatabaseQuery.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"

#include <QStringList>

namespace db {

using platform::rtl::TDateTime;

namespace {

int field(const QString &text, int position, int length)
{
    // Positions count from 1.
    return platform::rtl::StrToInt(text.mid(position - 1, length));
}

QString pad(int value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

// The regional (German) form: "d.m.yyyy", "d.m.yyyy h:n[:s]", "h:n[:s]"; false when the text
// is none of these.
bool tryParseRegional(const QString &text, TDateTime &value)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2)
        return false;
    TDateTime date = 0;
    TDateTime time = 0;
    int next = 0;
    if (parts[0].contains(QLatin1Char('.'))) {
        const QStringList d = parts[0].split(QLatin1Char('.'));
        if (d.size() < 2 || d.size() > 3)
            return false;
        bool ok1 = false;
        bool ok2 = false;
        bool ok3 = true;
        const int day = d[0].toInt(&ok1);
        const int month = d[1].toInt(&ok2);
        int year = platform::rtl::ToQDate(platform::rtl::Date()).year();
        // Both "5.3" and "5.3." keep the current year. Years of one or two digits are completed:
        // 49 becomes 2049, 50 becomes 1950.
        if (d.size() == 3 && !d[2].isEmpty()) {
            year = d[2].toInt(&ok3);
            if (ok3 && d[2].size() <= 2)
                year += year < 50 ? 2000 : 1900;
        }
        if (!ok1 || !ok2 || !ok3 || !platform::rtl::TryEncodeDate(year, month, day, date))
            return false;
        next = 1;
    }
    if (next < parts.size()) {
        const QStringList t = parts[next].split(QLatin1Char(':'));
        if (t.size() < 2 || t.size() > 3)
            return false;
        bool ok1 = false;
        bool ok2 = false;
        bool ok3 = true;
        const int hour = t[0].toInt(&ok1);
        const int minute = t[1].toInt(&ok2);
        int second = 0;
        if (t.size() == 3)
            second = t[2].toInt(&ok3);
        if (!ok1 || !ok2 || !ok3 || !platform::rtl::TryEncodeTime(hour, minute, second, 0, time))
            return false;
        ++next;
    }
    // Rejects leftover parts, such as a date after the time: "10:30 5.3.2024" arrives here with
    // next at 1 of 2.
    if (next != parts.size())
        return false;
    // Before day zero the fraction still counts forward within the day, so its sign must follow
    // the date: date -1 with time 0.25 (06:00) gives -1.25, not -0.75.
    value = date + (date < 0 ? -time : time);
    return true;
}

// The text form of the NULL limit MinDateTimeValue, and the day that text names.
const QString LimitDateText = QStringLiteral("0001-01-01 00:00:00.000");
constexpr TDateTime FirstDayOfYearOne = MinDateTimeValue + 1;

} // namespace

TDateTime ToUtcTime(TDateTime Value)
{
    return platform::rtl::LocalToUTC(Value);
}

QString FormatDatabaseTime(TDateTime Value)
{
    // The limit day and everything before it, which have no four-digit year, are written as
    // the limit.
    if (!(Value > MinDateTimeValue))
        return LimitDateText;
    int year, month, day, hour, minute, second, msec;
    platform::rtl::DecodeDateTime(Value, year, month, day, hour, minute, second, msec);
    QString text;
    // 17 digits and 6 separators make 23 characters, a length ParseDatabaseTime reads as date and
    // time with milliseconds.
    text.reserve(23);
    text += pad(year, 4);
    text += QLatin1Char('-');
    text += pad(month, 2);
    text += QLatin1Char('-');
    text += pad(day, 2);
    text += QLatin1Char(' ');
    text += pad(hour, 2);
    text += QLatin1Char(':');
    text += pad(minute, 2);
    text += QLatin1Char(':');
    text += pad(second, 2);
    text += QLatin1Char('.');
    text += pad(msec, 3);
    return text;
}

QString ToUtcTimeText(TDateTime Value)
{
    // The Z makes 24 characters, which ParseDatabaseTime takes as UTC and turns back into local
    // time.
    return FormatDatabaseTime(ToUtcTime(Value)) + QLatin1Char('Z');
}

TDateTime ParseDatabaseTime(const QString &Text, TDateTime Default, bool StripMilliSeconds)
{
    const int length = int(Text.size());
    TDateTime value = 0;
    // Separators are not looked at in the fixed forms, so a T between date and time works like a
    // space. Default is returned only when the regional parser fails, as it does for an empty
    // text.
    switch (length) {
    case 8:
    case 9:
        value = platform::rtl::EncodeDate(2000, 1, 1)
            + platform::rtl::EncodeTime(field(Text, 1, 2), field(Text, 4, 2), field(Text, 7, 2), 0);
        break;
    case 10:
    case 11:
        value = platform::rtl::EncodeDate(field(Text, 1, 4), field(Text, 6, 2), field(Text, 9, 2));
        break;
    case 19:
    case 20:
    case 23:
    case 24: {
        // In "2024-03-05 07:08:09.010" the milliseconds start at position 21 and give 10.
        const int msec = (length >= 23 && !StripMilliSeconds) ? field(Text, 21, 3) : 0;
        value = platform::rtl::EncodeDateTime(field(Text, 1, 4), field(Text, 6, 2),
            field(Text, 9, 2), field(Text, 12, 2), field(Text, 15, 2), field(Text, 18, 2), msec);
        break;
    }
    default:
        if (!tryParseRegional(Text, value))
            return Default;
        return value;
    }
    // The limit is written as the first moment of year 1 (see FormatDatabaseTime).
    if ((length == 10 || length == 19 || length == 23) && value == FirstDayOfYearOne)
        return MinDateTimeValue;
    // Each of these lengths is a plain form plus one character, which counts as the UTC mark
    // without being read.
    if (length == 9 || length == 11 || length == 20 || length == 24)
        value = platform::rtl::UTCToLocal(value);
    return value;
}

} // namespace db
