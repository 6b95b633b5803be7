#include "sync/utils/CompactDateTime.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

using namespace synchronisation;
using platform::rtl::EncodeDate;
using platform::rtl::EncodeDateTime;
using platform::rtl::EncodeTime;

namespace {

TEST(CompactDateTimeTest, EachLengthHasItsForm)
{
    struct Case
    {
        const char *text;
        double expected;
    };
    const Case cases[] = {
        { "1430", EncodeTime(14, 30, 0, 0) },
        { "143015", EncodeTime(14, 30, 15, 0) },
        // Six digits are always a time of day, also when they look like a year and month.
        { "202301", EncodeTime(20, 23, 1, 0) },
        { "20230105", EncodeDate(2023, 1, 5) },
        { "202301051430", EncodeDateTime(2023, 1, 5, 14, 30, 0, 0) },
        { "20230105143059", EncodeDateTime(2023, 1, 5, 14, 30, 59, 0) },
        { "", -1 },
        { "2023011", -1 },
        { "2023010514", -1 },
        { "202301051430591", -1 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseCompactDateTime(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(CompactDateTimeTest, NonDigitsAndImpossibleValuesRaise)
{
    // "+1" and "$1" would pass a general integer conversion; only digits are a compact form.
    const char *const texts[] = { "14a0", "+130", "$F01", " 430", "-123", "20231305", "20230230",
        "202301052400", "20230105146000", "00000101", "2400", "235960" };
    for (const char *text : texts)
        EXPECT_THROW(ParseCompactDateTime(QString::fromLatin1(text)), platform::rtl::EConvertError)
            << text;
}

} // namespace
