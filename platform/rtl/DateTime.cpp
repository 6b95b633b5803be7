#include "platform/rtl/DateTime.h"

#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cmath>

namespace platform::rtl {

namespace {

// 0001-01-01 and 9999-12-31 as day numbers.
constexpr std::int64_t MinDay = -693593;
constexpr std::int64_t MaxDay = 2958465;

const QDate &baseDate()
{
    static const QDate base(1899, 12, 30);
    return base;
}

struct DayAndTime
{
    std::int64_t day; // days since 1899-12-30, may be negative
    std::int64_t msec; // milliseconds into that day, 0 .. MSecsPerDay - 1
};

// Splits a value into its day and its time of day, rounded to the millisecond.
DayAndTime split(TDateTime value)
{
    // The bounds leave a day of room on each side of the supported dates.
    if (!std::isfinite(value) || value < double(MinDay - 1) || value > double(MaxDay + 2))
        throw EConvertError(QStringLiteral("Invalid date-time value %1").arg(value, 0, 'g', 17));
    const std::int64_t total = std::llround(value * double(MSecsPerDay));
    const std::int64_t day = total / MSecsPerDay; // towards zero: the integer part is the day
    const std::int64_t rest = total % MSecsPerDay;
    return { day, rest < 0 ? -rest : rest };
}

TDateTime join(std::int64_t day, std::int64_t msec)
{
    const double time = double(msec) / double(MSecsPerDay);
    return day >= 0 ? double(day) + time : double(day) - time;
}

// Milliseconds since 1970-01-01 for the wall-clock fields of a value.
std::int64_t toEpochMs(TDateTime value)
{
    return DateTimeToMilliseconds(value) - std::int64_t(UnixDateDelta) * MSecsPerDay;
}

TDateTime fromEpochMs(std::int64_t ms)
{
    return MillisecondsToDateTime(ms + std::int64_t(UnixDateDelta) * MSecsPerDay);
}

// The zone's offset from UTC in seconds at a UTC instant.
int offsetAt(const QTimeZone &zone, std::int64_t utcMs)
{
    return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, QTimeZone::utc()));
}

// The UTC instant of a wall-clock time (milliseconds since 1970) in a zone. The offsets in
// force around the time cover every offset it can have; each one that maps back onto itself
// is a real reading. A time that occurs twice is read as standard time: the latest reading
// the zone does not mark as daylight time, or else the latest reading. A time skipped by a
// daylight-saving change has no reading (exists false) and is read with the offset in force
// before the change, which puts it as far past the change as it was into it.
std::int64_t wallToUtc(const QTimeZone &zone, std::int64_t wall, bool &exists)
{
    exists = false;
    bool foundStandard = false;
    std::int64_t utc = 0;
    for (const std::int64_t probe : { wall - MSecsPerDay, wall, wall + MSecsPerDay }) {
        const int offset = offsetAt(zone, probe);
        const std::int64_t candidate = wall - std::int64_t(offset) * 1000;
        if (offsetAt(zone, candidate) != offset)
            continue;
        const bool standard
            = !zone.isDaylightTime(QDateTime::fromMSecsSinceEpoch(candidate, QTimeZone::utc()));
        if (!exists || (standard && !foundStandard)
            || (standard == foundStandard && candidate > utc)) {
            utc = candidate;
            foundStandard = standard;
        }
        exists = true;
    }
    if (!exists)
        utc = wall - std::int64_t(offsetAt(zone, wall - MSecsPerDay)) * 1000;
    return utc;
}

// The value's wall-clock fields in a zone (local time when zone is null), read by the rules
// of wallToUtc so that the choice never depends on Qt's or the C library's state.
QDateTime toZonedDateTime(TDateTime value, const QTimeZone *zone)
{
    bool exists = false;
    if (zone) {
        return QDateTime::fromMSecsSinceEpoch(wallToUtc(*zone, toEpochMs(value), exists), *zone);
    }
    return QDateTime::fromMSecsSinceEpoch(
        wallToUtc(QTimeZone::systemTimeZone(), toEpochMs(value), exists), Qt::LocalTime);
}

[[noreturn]] void throwInvalidDate()
{
    throw EConvertError(QStringLiteral("Invalid argument to date encode"));
}

[[noreturn]] void throwInvalidTime()
{
    throw EConvertError(QStringLiteral("Invalid argument to time encode"));
}

} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime &value)
{
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    value = double(baseDate().daysTo(QDate(year, month, day)));
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &value)
{
    if (hour < 0 || hour >= HoursPerDay || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0
        || msec >= 1000)
        return false;
    value
        = double(((std::int64_t(hour) * 60 + min) * 60 + sec) * 1000 + msec) / double(MSecsPerDay);
    return true;
}

bool TryEncodeDateTime(
    int year, int month, int day, int hour, int min, int sec, int msec, TDateTime &value)
{
    TDateTime date = 0;
    TDateTime time = 0;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, min, sec, msec, time))
        return false;
    value = date >= 0 ? date + time : date - time;
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime value = 0;
    if (!TryEncodeDate(year, month, day, value))
        throwInvalidDate();
    return value;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime value = 0;
    if (!TryEncodeTime(hour, min, sec, msec, value))
        throwInvalidTime();
    return value;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    TDateTime date = EncodeDate(year, month, day);
    TDateTime time = EncodeTime(hour, min, sec, msec);
    return date >= 0 ? date + time : date - time;
}

void DecodeDate(TDateTime value, int &year, int &month, int &day)
{
    const QDate date = ToQDate(value);
    year = date.year();
    month = date.month();
    day = date.day();
}

void DecodeTime(TDateTime value, int &hour, int &min, int &sec, int &msec)
{
    std::int64_t ms = split(value).msec;
    msec = int(ms % 1000);
    ms /= 1000;
    sec = int(ms % 60);
    ms /= 60;
    min = int(ms % 60);
    hour = int(ms / 60);
}

void DecodeDateTime(
    TDateTime value, int &year, int &month, int &day, int &hour, int &min, int &sec, int &msec)
{
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
}

QDate ToQDate(TDateTime value)
{
    return baseDate().addDays(split(value).day);
}

QTime ToQTime(TDateTime value)
{
    return QTime::fromMSecsSinceStartOfDay(int(split(value).msec));
}

TDateTime FromQDate(const QDate &value)
{
    if (!value.isValid())
        return 0;
    return double(baseDate().daysTo(value));
}

TDateTime FromQTime(const QTime &value)
{
    if (!value.isValid())
        return 0;
    return double(value.msecsSinceStartOfDay()) / double(MSecsPerDay);
}

QDateTime ToQDateTime(TDateTime value)
{
    return toZonedDateTime(value, nullptr);
}

QDateTime ToQDateTime(TDateTime value, const QTimeZone &zone)
{
    return toZonedDateTime(value, &zone);
}

TDateTime FromQDateTime(const QDateTime &value)
{
    if (!value.isValid())
        return 0;
    return join(baseDate().daysTo(value.date()), value.time().msecsSinceStartOfDay());
}

TDateTime Now()
{
    return FromQDateTime(QDateTime::currentDateTime());
}

TDateTime Date()
{
    return FromQDate(QDate::currentDate());
}

TDateTime Time()
{
    return FromQTime(QTime::currentTime());
}

TDateTime NowUTC()
{
    return FromQDateTime(QDateTime::currentDateTimeUtc());
}

TDateTime LocalToUTC(TDateTime value)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    bool exists = false;
    const std::int64_t utc = wallToUtc(zone, toEpochMs(value), exists);
    if (!exists)
        throw EConvertError(QStringLiteral("The local time %1 does not exist in the time zone %2")
                                .arg(ToQDateTime(value, QTimeZone::utc()).toString(Qt::ISODate),
                                    QString::fromUtf8(zone.id())));
    return fromEpochMs(utc);
}

TDateTime UTCToLocal(TDateTime value)
{
    const std::int64_t utc = toEpochMs(value);
    const int offset = offsetAt(QTimeZone::systemTimeZone(), utc);
    return fromEpochMs(utc + std::int64_t(offset) * 1000);
}

TDateTime DateOf(TDateTime value)
{
    return double(split(value).day);
}

TDateTime TimeOf(TDateTime value)
{
    return double(split(value).msec) / double(MSecsPerDay);
}

std::int64_t DateTimeToMilliseconds(TDateTime value)
{
    const DayAndTime parts = split(value);
    return parts.day * MSecsPerDay + parts.msec;
}

TDateTime MillisecondsToDateTime(std::int64_t msecs)
{
    std::int64_t day = msecs / MSecsPerDay;
    std::int64_t rest = msecs % MSecsPerDay;
    if (rest < 0) {
        rest += MSecsPerDay;
        --day;
    }
    return join(day, rest);
}

TDateTime IncMilliSecond(TDateTime value, std::int64_t msecs)
{
    return MillisecondsToDateTime(DateTimeToMilliseconds(value) + msecs);
}

TDateTime IncSecond(TDateTime value, std::int64_t seconds)
{
    return IncMilliSecond(value, seconds * 1000);
}

TDateTime IncMinute(TDateTime value, std::int64_t minutes)
{
    return IncMilliSecond(value, minutes * 60000);
}

TDateTime IncHour(TDateTime value, std::int64_t hours)
{
    return IncMilliSecond(value, hours * 3600000);
}

TDateTime IncDay(TDateTime value, std::int64_t days)
{
    return IncMilliSecond(value, days * MSecsPerDay);
}

std::int64_t MilliSecondsBetween(TDateTime a, TDateTime b)
{
    const std::int64_t diff = DateTimeToMilliseconds(a) - DateTimeToMilliseconds(b);
    return diff < 0 ? -diff : diff;
}

std::int64_t SecondsBetween(TDateTime a, TDateTime b)
{
    return MilliSecondsBetween(a, b) / 1000;
}

std::int64_t DaysBetween(TDateTime a, TDateTime b)
{
    return MilliSecondsBetween(a, b) / MSecsPerDay;
}

int CompareDateTime(TDateTime a, TDateTime b)
{
    const std::int64_t ma = DateTimeToMilliseconds(a);
    const std::int64_t mb = DateTimeToMilliseconds(b);
    return ma < mb ? -1 : (ma > mb ? 1 : 0);
}

bool SameDateTime(TDateTime a, TDateTime b)
{
    return CompareDateTime(a, b) == 0;
}

bool SameDate(TDateTime a, TDateTime b)
{
    return split(a).day == split(b).day;
}

std::int64_t DateTimeToUnix(TDateTime value)
{
    const std::int64_t ms = toEpochMs(value);
    // Whole seconds, rounded down so that times before 1970 stay on their second.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

TDateTime UnixToDateTime(std::int64_t seconds)
{
    return fromEpochMs(seconds * 1000);
}

} // namespace platform::rtl
