/*
 * Pins how a TDateTime, a count of days from 1899-12-30 with the time of day as its fraction,
 * converts to calendar fields, Qt date-times, UTC and Unix seconds. The tables state their cases
 * as Fields, and encode and decode carry them to and from the value under test. Values below zero
 * get cases of their own because their fraction still counts forward from midnight. Tests that
 * expect particular zone offsets call useBerlinTime first, since those results depend on the zone
 * of the process.
 */
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace platform::rtl;

namespace {

// An aggregate in the argument order of EncodeDateTime, so that the tables can write a date-time
// as a plain brace list.
struct Fields
{
    int year, month, day, hour, min, sec, msec;
};

bool operator==(const Fields &a, const Fields &b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour
        && a.min == b.min && a.sec == b.sec && a.msec == b.msec;
}

// Lets a failed expectation print a readable date. It has to stay in the namespace of Fields,
// where argument-dependent lookup from inside gtest finds it.
std::ostream &operator<<(std::ostream &os, const Fields &f)
{
    return os << f.year << '-' << f.month << '-' << f.day << ' ' << f.hour << ':' << f.min << ':'
              << f.sec << '.' << f.msec;
}

Fields decode(TDateTime v)
{
    Fields f {};
    DecodeDateTime(v, f.year, f.month, f.day, f.hour, f.min, f.sec, f.msec);
    return f;
}

TDateTime encode(const Fields &f)
{
    return EncodeDateTime(f.year, f.month, f.day, f.hour, f.min, f.sec, f.msec);
}

// The zone cases below are Berlin's; the test command sets it, a bare run gets it here.
void useBerlinTime()
{
    // The C library takes up a changed TZ with tzset, so the call must follow qputenv.
    if (qgetenv("TZ") != "Europe/Berlin") {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    // An ASSERT macro returns from the function it stands in, which is why this helper returns
    // void.
    ASSERT_EQ(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Berlin"));
}

} // namespace

// Below zero the whole part names the day and the fraction is added to it: -1.25 is 29 December
// plus a quarter day, 06:00. Subtracting 1.25 days from 30 December would give 28 December 18:00,
// which is stored as -2.75.
TEST(DateTime, EncodeAndDecodeAgree)
{
    struct Case
    {
        Fields fields;
        TDateTime value;
    };
    // The last two rows are the ends of the range, years 1 and 9999. 02:30 on 2024-03-31 encodes
    // like any other time although Berlin clocks skip it, because encoding knows no zone.
    const Case cases[] = {
        { { 1899, 12, 30, 0, 0, 0, 0 }, 0.0 },
        { { 1899, 12, 30, 6, 0, 0, 0 }, 0.25 },
        { { 1899, 12, 31, 12, 0, 0, 0 }, 1.5 },
        { { 1899, 12, 29, 0, 0, 0, 0 }, -1.0 },
        { { 1899, 12, 29, 6, 0, 0, 0 }, -1.25 }, // the fraction is the time even below zero
        { { 1899, 12, 28, 18, 0, 0, 0 }, -2.75 },
        { { 1900, 1, 1, 0, 0, 0, 0 }, 2.0 },
        { { 1970, 1, 1, 0, 0, 0, 0 }, 25569.0 },
        { { 2000, 2, 29, 0, 0, 0, 0 }, 36585.0 },
        { { 2024, 3, 31, 2, 30, 0, 0 }, 45382.0 + 2.5 / 24 },
        { { 1, 1, 1, 0, 0, 0, 0 }, -693593.0 },
        { { 9999, 12, 31, 23, 59, 59, 999 }, 2958465.0 + 86399999.0 / 86400000.0 },
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(encode(c.fields), c.value) << c.fields;
        EXPECT_EQ(decode(c.value), c.fields) << c.value;
    }
}

TEST(DateTime, ImpossibleDatesAndTimesRaise)
{
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2024, 13, 1), EConvertError);
    EXPECT_THROW(EncodeDate(2024, 4, 31), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeDate(10000, 1, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
    EXPECT_THROW(EncodeTime(-1, 0, 0, 0), EConvertError);
    // A failed Try call must leave the target as it was, so the 7 has to survive.
    TDateTime v = 7;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
    EXPECT_EQ(v, 7);
    int y, m, d;
    // A value far beyond year 9999 has to raise instead of giving meaningless fields.
    EXPECT_THROW(DecodeDate(1e300, y, m, d), EConvertError);
}

// Rounding comes before the split into date and time. The first value lies 0.4 ms before the end
// of day 1, so the carry has to reach the date and, here, the year.
TEST(DateTime, DecodeRoundsToTheNearestMillisecond)
{
    // 23:59:59.9996 rounds up into the next day.
    const TDateTime almostMidnight = 1.0 + (86400000.0 - 0.4) / 86400000.0;
    EXPECT_EQ(decode(almostMidnight), (Fields { 1900, 1, 1, 0, 0, 0, 0 }));
    const TDateTime t = EncodeTime(13, 14, 15, 999);
    EXPECT_EQ(decode(t), (Fields { 1899, 12, 30, 13, 14, 15, 999 }));
}

TEST(DateTime, QDateTimeRoundTripIsWallClock)
{
    // 45592.1041666667 is 02:30 on 2024-10-27, an hour that Berlin clocks show twice. The literal
    // is not a whole number of milliseconds, hence SameDateTime instead of an exact comparison.
    for (const TDateTime v : { 0.0, -1.25, 45382.5, 45592.1041666667, 2.0000115740740743,
             EncodeDateTime(1, 6, 15, 12, 34, 56, 789), EncodeDateTime(1890, 1, 15, 12, 0, 0, 0),
             EncodeDateTime(9999, 12, 31, 23, 59, 59, 999) }) {
        const QDateTime qdt = ToQDateTime(v);
        EXPECT_EQ(qdt.timeSpec(), Qt::LocalTime);
        EXPECT_TRUE(SameDateTime(FromQDateTime(qdt), v)) << v;
    }
    EXPECT_EQ(ToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::LocalTime));

    // A UTC date-time gives its own fields, not the local ones.
    const QDateTime utc(QDate(2024, 7, 1), QTime(12, 0), QTimeZone::utc());
    EXPECT_DOUBLE_EQ(FromQDateTime(utc), EncodeDateTime(2024, 7, 1, 12, 0, 0, 0));
    EXPECT_EQ(ToQDateTime(EncodeDateTime(2024, 7, 1, 12, 0, 0, 0), QTimeZone::utc()), utc);
    // An invalid QDateTime maps to 0.0, the same value as midnight on 1899-12-30.
    EXPECT_EQ(FromQDateTime(QDateTime()), 0.0);
    EXPECT_EQ(ToQDate(45382.75), QDate(2024, 3, 31));
    EXPECT_EQ(ToQTime(45382.75), QTime(18, 0));
}

TEST(DateTime, LocalAndUtcFollowTheSystemZone)
{
    useBerlinTime();
    struct Case
    {
        Fields local;
        Fields utc;
    };
    // Each row must hold in both directions. For the doubled hour this works only with the
    // standard-time reading, 02:30 to 01:30 UTC, as LocalToUTC settles on that one.
    const Case cases[] = {
        { { 2024, 1, 15, 12, 0, 0, 0 }, { 2024, 1, 15, 11, 0, 0, 0 } }, // CET
        { { 2024, 7, 15, 12, 0, 0, 0 }, { 2024, 7, 15, 10, 0, 0, 0 } }, // CEST
        { { 2024, 3, 31, 1, 59, 59, 999 }, { 2024, 3, 31, 0, 59, 59, 999 } }, // just before the gap
        { { 2024, 3, 31, 3, 0, 0, 0 }, { 2024, 3, 31, 1, 0, 0, 0 } }, // just after the gap
        { { 2024, 10, 27, 2, 30, 0, 0 }, { 2024, 10, 27, 1, 30, 0, 0 } }, // twice: standard time
        { { 2024, 10, 27, 1, 59, 0, 0 }, { 2024, 10, 26, 23, 59, 0, 0 } },
        { { 2024, 10, 27, 3, 0, 0, 0 }, { 2024, 10, 27, 2, 0, 0, 0 } },
        { { 2024, 1, 1, 0, 30, 0, 0 }, { 2023, 12, 31, 23, 30, 0, 0 } }, // across the year
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decode(LocalToUTC(encode(c.local))), c.utc) << c.local;
        EXPECT_EQ(decode(UTCToLocal(encode(c.utc))), c.local) << c.utc;
    }
    // The first 02:30 of the overlap (00:30 UTC) comes back as that wall-clock time too.
    EXPECT_EQ(decode(UTCToLocal(EncodeDateTime(2024, 10, 27, 0, 30, 0, 0))),
        (Fields { 2024, 10, 27, 2, 30, 0, 0 }));
}

// The gap runs from 02:00 inclusive up to 03:00 exclusive. LocalToUTC refuses it, while
// ToQDateTime moves the time forward, with or without an explicit zone.
TEST(DateTime, LocalTimeInTheSpringGapRaises)
{
    useBerlinTime();
    for (const Fields &f : { Fields { 2024, 3, 31, 2, 30, 0, 0 },
             Fields { 2024, 3, 31, 2, 0, 0, 0 }, Fields { 2024, 3, 31, 2, 59, 59, 999 } })
        EXPECT_THROW(LocalToUTC(encode(f)), EConvertError) << f;

    // As a Qt date-time the skipped time is still a valid one, an hour later in summer time.
    const QDateTime gap = ToQDateTime(EncodeDateTime(2024, 3, 31, 2, 30, 0, 0));
    ASSERT_TRUE(gap.isValid());
    EXPECT_EQ(gap.time(), QTime(3, 30));
    EXPECT_EQ(gap.offsetFromUtc(), 7200);
    const QDateTime twice = ToQDateTime(EncodeDateTime(2024, 10, 27, 2, 30, 0, 0));
    // One hour from UTC is standard time, so the doubled hour is read here as it is in LocalToUTC.
    EXPECT_EQ(twice.offsetFromUtc(), 3600);
    const QDateTime zoned = ToQDateTime(
        EncodeDateTime(2024, 3, 31, 2, 30, 0, 0), QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    ASSERT_TRUE(zoned.isValid());
    EXPECT_EQ(zoned.time(), QTime(3, 30));
}

// Plain addition on the number fails around zero: 01:00 is 0.0417, and minus two hours gives
// -0.0417, which reads as 01:00 on the same day again. The functions must therefore step along
// real time and encode the result anew.
TEST(DateTime, ArithmeticCrossesZeroOnTheTimeLine)
{
    // 1899-12-30 01:00 minus two hours is 1899-12-29 23:00, i.e. -1.958333...
    const TDateTime v = IncHour(EncodeTime(1, 0, 0, 0), -2);
    EXPECT_EQ(decode(v), (Fields { 1899, 12, 29, 23, 0, 0, 0 }));
    EXPECT_NEAR(v, -1 - 23.0 / 24, 1e-12);
    EXPECT_EQ(decode(IncSecond(-1.25, 3600)), (Fields { 1899, 12, 29, 7, 0, 0, 0 }));
    EXPECT_EQ(decode(IncMilliSecond(-0.0, -1)), (Fields { 1899, 12, 29, 23, 59, 59, 999 }));
    EXPECT_EQ(decode(IncDay(-1.25, 2)), (Fields { 1899, 12, 31, 6, 0, 0, 0 }));
    // From 29 December 06:00 to 30 December 06:00 is one day, although the two numbers differ by
    // 1.5.
    EXPECT_EQ(SecondsBetween(-1.25, 0.25), 86400);
    EXPECT_EQ(DaysBetween(-1.25, 0.25), 1);
    EXPECT_EQ(MilliSecondsBetween(EncodeTime(0, 0, 1, 0), 0), 1000);
    EXPECT_DOUBLE_EQ(DateOf(-1.25), -1.0);
    EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
    EXPECT_DOUBLE_EQ(DateOf(45382.75), 45382.0);
    EXPECT_EQ(CompareDateTime(-1.25, -1.5), -1); // 06:00 before 12:00 on the same day
    EXPECT_EQ(CompareDateTime(-1.5, -1.25), 1);
    // Both values have the whole part -1 and so share 29 December; 1.25 lies on 31 December.
    EXPECT_TRUE(SameDate(-1.25, -1.75));
    EXPECT_FALSE(SameDate(-1.25, 1.25));
}

TEST(DateTime, UnixSecondsAndNow)
{
    EXPECT_EQ(DateTimeToUnix(25569.0), 0);
    EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2024, 1, 1, 0, 0, 0, 0)), 1704067200);
    // Half a second before the epoch gives -1, not 0.
    EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1969, 12, 31, 23, 59, 59, 500)), -1);
    EXPECT_DOUBLE_EQ(UnixToDateTime(1704067200), EncodeDate(2024, 1, 1));
    // NowUTC and Now differ by the zone offset of this moment.
    const TDateTime local = Now();
    const TDateTime utc = NowUTC();
    // The two clock readings happen one after the other, so up to five seconds between them are
    // tolerated.
    EXPECT_LT(
        std::abs(double(DateTimeToMilliseconds(UTCToLocal(utc)) - DateTimeToMilliseconds(local))),
        5000.0);
}
