#include "platform/canvas/PixelLine.h"

#include <algorithm>

namespace platform::canvas {

namespace {

// Exact wide products: the step count and the shorter length each reach 2^32.
__extension__ typedef __int128 Wide;

// Lines up to this long on both axes are worked out in 64 bits (wide division is slow).
constexpr std::int64_t narrowLimit = std::int64_t(1) << 30;

template <typename T> T floorDiv(T a, T b)
{
    T q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

template <typename T> T ceilDiv(T a, T b)
{
    return -floorDiv(-a, b);
}

// The steps whose shorter-axis offset lies in qLo..qHi, for n steps and a shorter length m.
template <typename T> std::pair<T, T> minorRange(T n, T m, T qLo, T qHi)
{
    return { ceilDiv<T>(2 * n * qLo - n, 2 * m), floorDiv<T>(2 * n * (qHi + 1) - n - 1, 2 * m) };
}

std::int64_t clampStep(Wide v)
{
    return std::int64_t(std::clamp<Wide>(v, -1, Wide(1) << 40));
}

} // namespace

TPixelLine::TPixelLine(QPoint from, QPoint to)
    : FFrom(from)
{
    const std::int64_t dx = std::int64_t(to.x()) - from.x();
    const std::int64_t dy = std::int64_t(to.y()) - from.y();
    const std::int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    FXMajor = adx >= ady;
    FSteps = std::max(adx, ady);
    FMinor = std::min(adx, ady);
    FMajorStep = (FXMajor ? dx : dy) < 0 ? -1 : 1;
    FMinorStep = (FXMajor ? dy : dx) < 0 ? -1 : 1;
}

TPixelLine::Cursor TPixelLine::cursorAt(std::int64_t k) const
{
    std::int64_t q, remainder;
    if (FSteps < narrowLimit && k < narrowLimit) {
        const std::int64_t twoN = 2 * FSteps, num = 2 * k * FMinor + FSteps;
        q = num / twoN;
        remainder = num % twoN;
    } else {
        const Wide twoN = Wide(2) * FSteps, num = Wide(2) * k * FMinor + FSteps;
        q = std::int64_t(num / twoN);
        remainder = std::int64_t(num % twoN);
    }
    const std::int64_t major = (FXMajor ? FFrom.x() : FFrom.y()) + FMajorStep * k;
    const std::int64_t minor = (FXMajor ? FFrom.y() : FFrom.x()) + FMinorStep * q;
    const QPoint p = FXMajor ? QPoint(int(major), int(minor)) : QPoint(int(minor), int(major));
    return Cursor { p, remainder };
}

QPoint TPixelLine::Pixel(std::int64_t k) const
{
    return cursorAt(k).Point;
}

std::pair<std::int64_t, std::int64_t> TPixelLine::StepsWithin(const QRect &r) const
{
    if (FSteps == 0 || r.isEmpty())
        return { 0, -1 };
    const std::int64_t majorFrom = FXMajor ? FFrom.x() : FFrom.y();
    const std::int64_t minorFrom = FXMajor ? FFrom.y() : FFrom.x();
    const std::int64_t majorLo = FXMajor ? r.left() : r.top();
    const std::int64_t majorHi = FXMajor ? r.right() : r.bottom();
    const std::int64_t minorLo = FXMajor ? r.top() : r.left();
    const std::int64_t minorHi = FXMajor ? r.bottom() : r.right();

    Wide first = 0, last = FSteps - 1;
    // Along the longer axis the pixel moves one per step.
    if (FMajorStep > 0) {
        first = std::max<Wide>(first, majorLo - majorFrom);
        last = std::min<Wide>(last, majorHi - majorFrom);
    } else {
        first = std::max<Wide>(first, majorFrom - majorHi);
        last = std::min<Wide>(last, majorFrom - majorLo);
    }
    // Along the shorter axis it moves by q(k) = floor((2 k minor + n) / 2n), which never falls.
    const Wide qLo = FMinorStep > 0 ? minorLo - minorFrom : minorFrom - minorHi;
    const Wide qHi = FMinorStep > 0 ? minorHi - minorFrom : minorFrom - minorLo;
    if (FMinor == 0) {
        if (qLo > 0 || qHi < 0)
            return { 0, -1 };
    } else if (FSteps < narrowLimit && qLo > -narrowLimit && qHi < narrowLimit) {
        const auto [lo, hi]
            = minorRange<std::int64_t>(FSteps, FMinor, std::int64_t(qLo), std::int64_t(qHi));
        first = std::max<Wide>(first, lo);
        last = std::min<Wide>(last, hi);
    } else {
        const auto [lo, hi] = minorRange<Wide>(FSteps, FMinor, qLo, qHi);
        first = std::max(first, lo);
        last = std::min(last, hi);
    }
    if (first > last)
        return { 0, -1 };
    return { clampStep(first), clampStep(last) };
}

} // namespace platform::canvas
