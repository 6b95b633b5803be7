// The host's stamp form: UTC in the checklist database, local time in the records. The
// conversions keep the zone's offset between two of its changes; they must give what the
// platform's conversions give at every instant, across the changes and in years with odd
// offsets.

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "sync/storages/PellixRecordSide.h"
#include "sync/utils/SyncUtiles.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <string>

using namespace platform::rtl;
using namespace synchronisation;

namespace {

std::string text(TDateTime Value)
{
    return ToQDateTime(Value, QTimeZone::utc()).toString(Qt::ISODate).toStdString();
}

} // namespace

TEST(PellixStampForm, ConversionsAgreeWithThePlatformAtEveryInstant)
{
    ASSERT_EQ(QTimeZone::systemTimeZone().id(), QByteArray("Europe/Berlin"));
    struct Span
    {
        int fromYear, toYear;
        int stepMinutes;
    };
    // Years with summer time, the first summer time of 1916, 1945's double summer time, and
    // the far future by the zone's rule; each span walked forward and backward, so that the
    // kept span is left both ways.
    for (const Span span : { Span { 2023, 2026, 23 }, Span { 1915, 1917, 61 },
             Span { 1945, 1946, 13 }, Span { 2098, 2100, 59 } }) {
        SCOPED_TRACE(span.fromYear);
        const TDateTime from = EncodeDate(span.fromYear, 1, 1);
        const TDateTime to = EncodeDate(span.toYear, 1, 1);
        const TDateTime step = span.stepMinutes / 1440.0;
        int failures = 0;
        for (int direction : { 1, -1 }) {
            const int count = int((to - from) / step);
            for (int i = 0; i < count && failures < 5; ++i) {
                const TDateTime value
                    = TrimMilliseconds(direction > 0 ? from + i * step : to - (i + 1) * step);
                const TDateTime local = HostStampToLocal(value);
                if (local != TrimMilliseconds(UTCToLocal(value))) {
                    ++failures;
                    ADD_FAILURE() << "to local of " << text(value) << ": " << text(local)
                                  << ", platform " << text(UTCToLocal(value));
                }
                TDateTime expected = 0;
                try {
                    expected = TrimMilliseconds(LocalToUTC(value));
                } catch (const EConvertError &) {
                    // Skipped by the clock: the offset a day before.
                    expected = TrimMilliseconds(value - (UTCToLocal(value - 1) - (value - 1)));
                }
                const TDateTime utc = LocalToHostStamp(value);
                if (utc != expected) {
                    ++failures;
                    ADD_FAILURE() << "to UTC of " << text(value) << ": " << text(utc)
                                  << ", expected " << text(expected);
                }
                // An app stamp stays as it is unless the clock skipped it.
                const TDateTime device = DeviceStampToLocal(value);
                if (device != HostStampToLocal(expected)) {
                    ++failures;
                    ADD_FAILURE() << "app stamp " << text(value) << ": " << text(device)
                                  << ", expected " << text(HostStampToLocal(expected));
                }
            }
        }
    }
}

TEST(PellixStampForm, TheHoursOfTheClockChanges)
{
    const auto utc = [](int Month, int Day, int Hour, int Minute) {
        return EncodeDateTime(2024, Month, Day, Hour, Minute, 0, 0);
    };
    const struct
    {
        const char *name;
        TDateTime utc;
        TDateTime local;
        TDateTime back; // LocalToHostStamp(local)
    } cases[] = {
        { "summer time", utc(5, 3, 10, 20), utc(5, 3, 12, 20), utc(5, 3, 10, 20) },
        { "winter time", utc(1, 15, 10, 0), utc(1, 15, 11, 0), utc(1, 15, 10, 0) },
        // 27 October: 02:00-03:00 twice; both instants read as the same local time, which goes
        // back as the later one.
        { "first 02:30", utc(10, 27, 0, 30), utc(10, 27, 2, 30), utc(10, 27, 1, 30) },
        { "second 02:30", utc(10, 27, 1, 30), utc(10, 27, 2, 30), utc(10, 27, 1, 30) },
        { "03:00 after the change", utc(10, 27, 2, 0), utc(10, 27, 3, 0), utc(10, 27, 2, 0) },
        // 31 March: 02:00-03:00 skipped.
        { "01:59 before the change", utc(3, 31, 0, 59), utc(3, 31, 1, 59), utc(3, 31, 0, 59) },
        { "03:00 after the change", utc(3, 31, 1, 0), utc(3, 31, 3, 0), utc(3, 31, 1, 0) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(HostStampToLocal(c.utc)), text(c.local));
        EXPECT_EQ(text(LocalToHostStamp(c.local)), text(c.back));
        EXPECT_EQ(text(HostStampToLocal(LocalToHostStamp(c.local))), text(c.local));
    }
    // A skipped local time is taken with winter time's offset and reads back an hour later;
    // read from the app it is that later time at once.
    EXPECT_EQ(text(LocalToHostStamp(utc(3, 31, 2, 30))), text(utc(3, 31, 1, 30)));
    EXPECT_EQ(text(HostStampToLocal(utc(3, 31, 1, 30))), text(utc(3, 31, 3, 30)));
    EXPECT_EQ(text(DeviceStampToLocal(utc(3, 31, 2, 30))), text(utc(3, 31, 3, 30)));
    EXPECT_EQ(text(DeviceStampToLocal(utc(10, 27, 2, 30))), text(utc(10, 27, 2, 30)));
    // NULL stays NULL.
    EXPECT_EQ(HostStampToLocal(0), 0);
    EXPECT_EQ(LocalToHostStamp(0), 0);
    EXPECT_EQ(DeviceStampToLocal(0), 0);
}
