/*
 * Rounds doubles to 64-bit integers, scales ints and compares doubles with a tolerance. The
 * rounding functions first compute an integral double and then pass it through toInt64, the one
 * place that checks the range and throws.
 */
#include "platform/rtl/MathUtils.h"

#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::rtl {

namespace {

// 2^63: the first double that no longer fits into a signed 64-bit integer.
constexpr double Int64Limit = 9223372036854775808.0;

std::int64_t toInt64(double integral, double original)
{
    // The negated test also catches NaN, which fails both comparisons. -2^63 itself fits, 2^63
    // does not.
    if (!(integral >= -Int64Limit && integral < Int64Limit))
        throw EConvertError(QStringLiteral("Floating point value %1 is out of the integer range")
                                .arg(original, 0, 'g', 17));
    return static_cast<std::int64_t>(integral);
}

} // namespace

std::int64_t Round(double value)
{
    double result = std::floor(value);
    const double diff = value - result; // exact for every finite double
    // 2.5 has floor 2, which is even, and stays; 3.5 has floor 3 and moves up to 4.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(result, 2.0) != 0.0))
        result += 1.0;
    return toInt64(result, value);
}

std::int64_t Trunc(double value)
{
    return toInt64(std::trunc(value), value);
}

double Frac(double value)
{
    // There is no range check here; an infinity gives NaN.
    return value - std::trunc(value);
}

std::int64_t Floor(double value)
{
    return toInt64(std::floor(value), value);
}

std::int64_t Ceil(double value)
{
    return toInt64(std::ceil(value), value);
}

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t product = std::int64_t(a) * b;
    std::int64_t quotient = product / c;
    const std::int64_t remainder = product % c;
    // Half away from zero: |remainder| * 2 >= |c| moves one step away from zero.
    const std::int64_t absRemainder = remainder < 0 ? -remainder : remainder;
    const std::int64_t absDivisor = c < 0 ? -std::int64_t(c) : std::int64_t(c);
    // The signs come from the operands because the quotient may be 0: -1 * 1 / 2 gives -1.
    if (absRemainder * 2 >= absDivisor)
        quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    if (quotient < std::numeric_limits<int>::min() || quotient > std::numeric_limits<int>::max())
        return -1;
    return int(quotient);
}

bool SameValue(double a, double b, double epsilon)
{
    if (epsilon == 0)
        epsilon = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    // The equality test covers equal infinities, whose difference is NaN.
    return a == b || std::fabs(a - b) <= epsilon;
}

} // namespace platform::rtl
