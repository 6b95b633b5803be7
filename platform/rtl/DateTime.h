#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <cstdint>

namespace platform::rtl {

// A point in time as days since 1899-12-30 00:00 (the fraction is the time of day),
// the form in which dates are stored and exchanged throughout the product.
// Values before 1899-12-30 are negative: the integer part is still the day and the
// fraction, taken by its absolute value, the time of day (-1.25 is 1899-12-29 06:00).
using TDateTime = double;

inline constexpr int HoursPerDay = 24;
inline constexpr int MinsPerDay = 24 * 60;
inline constexpr int SecsPerDay = 24 * 60 * 60;
inline constexpr std::int64_t MSecsPerDay = 24LL * 60 * 60 * 1000;
// Days from 1899-12-30 to 1970-01-01.
inline constexpr int UnixDateDelta = 25569;

// Dates run from 0001-01-01 to 9999-12-31; anything else raises EConvertError.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime &value);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &value);
bool TryEncodeDateTime(
    int year, int month, int day, int hour, int min, int sec, int msec, TDateTime &value);

// The fields of a value, rounded to the nearest millisecond. A value outside the
// representable range raises EConvertError.
void DecodeDate(TDateTime value, int &year, int &month, int &day);
void DecodeTime(TDateTime value, int &hour, int &min, int &sec, int &msec);
void DecodeDateTime(
    TDateTime value, int &year, int &month, int &day, int &hour, int &min, int &sec, int &msec);

// Conversion to and from Qt. ToQDateTime reads the value as a calendar date and time
// without a zone and gives it in local time (or in the given zone); a time skipped by a
// daylight-saving change comes out that far past the change (02:30 -> 03:30), a time that
// occurs twice as standard time. FromQDateTime takes the date-time's own wall-clock
// fields. An invalid QDateTime gives 0.
QDateTime ToQDateTime(TDateTime value);
QDateTime ToQDateTime(TDateTime value, const QTimeZone &zone);
TDateTime FromQDateTime(const QDateTime &value);
QDate ToQDate(TDateTime value);
QTime ToQTime(TDateTime value);
TDateTime FromQDate(const QDate &value);
TDateTime FromQTime(const QTime &value);

// The current local date-time, date, time, and the current UTC date-time.
TDateTime Now();
TDateTime Date();
TDateTime Time();
TDateTime NowUTC();

// Conversion between local wall-clock time (system time zone) and UTC. A local time
// that does not exist (skipped by a daylight-saving change) raises EConvertError;
// a local time that occurs twice is read as standard time (the later occurrence).
TDateTime LocalToUTC(TDateTime value);
TDateTime UTCToLocal(TDateTime value);

// The date part (midnight of the same day) and the time part (time of day on day 0).
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

// Arithmetic on the time line; negative values are handled by their day and time.
TDateTime IncDay(TDateTime value, std::int64_t days = 1);
TDateTime IncHour(TDateTime value, std::int64_t hours = 1);
TDateTime IncMinute(TDateTime value, std::int64_t minutes = 1);
TDateTime IncSecond(TDateTime value, std::int64_t seconds = 1);
TDateTime IncMilliSecond(TDateTime value, std::int64_t msecs = 1);

// Whole units between two values (always >= 0, partial units are dropped).
std::int64_t MilliSecondsBetween(TDateTime a, TDateTime b);
std::int64_t SecondsBetween(TDateTime a, TDateTime b);
std::int64_t DaysBetween(TDateTime a, TDateTime b);

// Comparison to the millisecond: -1, 0 or 1.
int CompareDateTime(TDateTime a, TDateTime b);
bool SameDateTime(TDateTime a, TDateTime b);
bool SameDate(TDateTime a, TDateTime b);

// Milliseconds on a linear time line with 0 at 1899-12-30 00:00, and back.
std::int64_t DateTimeToMilliseconds(TDateTime value);
TDateTime MillisecondsToDateTime(std::int64_t msecs);

// Seconds since 1970-01-01 00:00 (no zone applied), and back.
std::int64_t DateTimeToUnix(TDateTime value);
TDateTime UnixToDateTime(std::int64_t seconds);

} // namespace platform::rtl
