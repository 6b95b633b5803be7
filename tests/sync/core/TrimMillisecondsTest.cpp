// Cutting stamps to whole seconds: the result against floor and llround taken the long way,
// for the stamps a comparison meets and for the values at the edges of the rounding.
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace synchronisation;

namespace {

double trimmedByLibrary(double Value)
{
    if (!(Value >= 0))
        return 0;
    constexpr long long msPerDay = 86400000;
    double days = std::floor(Value);
    long long msOfDay = std::llround((Value - days) * msPerDay);
    if (msOfDay >= msPerDay) {
        days += 1;
        msOfDay -= msPerDay;
    }
    return days + double(msOfDay - msOfDay % 1000) / msPerDay;
}

void expectSame(double Value)
{
    const double got = TrimMilliseconds(Value);
    const double want = trimmedByLibrary(Value);
    // Stamps are compared with ==.
    EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want)))
        << std::hexfloat << Value << " gives " << got << ", expected " << want;
}

} // namespace

TEST(TrimMillisecondsTest, EdgesOfTheRounding)
{
    constexpr double ms = 1.0 / 86400000.0;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = { 0.0, -0.0, -1.0, -ms, std::nan(""), inf, -inf,
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
        4503599627370496.0, 4503599627370495.5, 4503599627370497.0, 9.3e18, 1e300,
        45352.0, 45352.5, 45352.5 + 0.5 * ms, 45352.5 + 1.5 * ms, 45352.5 + 999.5 * ms,
        45353.0 - 0.5 * ms, 45353.0 - 0.49 * ms, 45353.0 - 0.51 * ms, 1.0 - 0.5 * ms,
        0.5 * ms, 0.4999 * ms };
    // Neighbours of every value, one and two steps either way.
    const std::size_t count = values.size();
    for (std::size_t i = 0; i < count; ++i) {
        double down = values[i], up = values[i];
        for (int step = 0; step < 2; ++step) {
            down = std::nextafter(down, -inf);
            up = std::nextafter(up, inf);
            values.push_back(down);
            values.push_back(up);
        }
    }
    // Half a millisecond past every millisecond of a day's first and last seconds, and their
    // neighbours: where rounding half away from zero and rounding to even part.
    for (int k = 0; k < 2000; ++k) {
        const double at = 45352.0 + (k < 1000 ? k : 86399000 + (k - 1000)) * ms + 0.5 * ms;
        values.push_back(at);
        values.push_back(std::nextafter(at, -inf));
        values.push_back(std::nextafter(at, inf));
    }
    for (double value : values)
        expectSame(value);
}

TEST(TrimMillisecondsTest, RandomStampsOfRealDates)
{
    std::mt19937_64 random(20261219);
    std::uniform_real_distribution<double> stamps(0.0, 80000.0);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 200000; ++i)
        expectSame(stamps(random));
    // Any double at all, by its bits.
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t b = bits(random);
        double value;
        static_assert(sizeof value == sizeof b);
        std::memcpy(&value, &b, sizeof value);
        expectSame(value);
    }
}
