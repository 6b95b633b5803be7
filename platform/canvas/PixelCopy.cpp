#include "platform/canvas/PixelCopy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::canvas {

namespace {

// A run of at least N and at most 2 N pixels as two overlapping copies of N pixels, each of
// a fixed size, which the compiler inlines.
template <int N>
inline void copyOverlapping(std::uint32_t *ATo, const std::uint32_t *AFrom, int ACount)
{
    std::memcpy(ATo, AFrom, N * 4);
    std::memcpy(ATo + ACount - N, AFrom + ACount - N, N * 4);
}

// One row's run of pixels: short runs (most are the few pixels across a line) inlined, the
// rest by memcpy.
inline void copyPixels(std::uint32_t *ATo, const std::uint32_t *AFrom, int ACount)
{
    if (ACount >= 32)
        std::memcpy(ATo, AFrom, std::size_t(ACount) * 4);
    else if (ACount >= 16)
        copyOverlapping<16>(ATo, AFrom, ACount);
    else if (ACount >= 8)
        copyOverlapping<8>(ATo, AFrom, ACount);
    else if (ACount >= 4)
        copyOverlapping<4>(ATo, AFrom, ACount);
    else if (ACount >= 2)
        copyOverlapping<2>(ATo, AFrom, ACount);
    else
        *ATo = *AFrom;
}

// A box of rows on both images: columns Left to End (exclusive), rows Top to Bottom
// (inclusive).
struct Box
{
    int Left, End, Top, Bottom;
};

// Boxes at most this many pixels wide and at least twice as tall are copied as columns.
constexpr int narrowColumn = 4;

// The rows of a box at most narrowColumn wide, from the rows at its top.
void copyColumn(
    uchar *ATo, const uchar *AFrom, qsizetype AToStride, qsizetype AFromStride, const Box &ABox)
{
    auto *to = reinterpret_cast<std::uint32_t *>(ATo) + ABox.Left;
    auto *from = reinterpret_cast<const std::uint32_t *>(AFrom) + ABox.Left;
    const int width = ABox.End - ABox.Left;
    const qsizetype toStep = AToStride / 4, fromStep = AFromStride / 4;
    for (int y = ABox.Top; y <= ABox.Bottom; ++y, to += toStep, from += fromStep) {
        if (width >= 2)
            copyOverlapping<2>(to, from, width);
        else
            *to = *from;
    }
}

} // namespace

void CopyPixelRect(QImage &ATarget, const QImage &ASource, int x0, int y0, int x1, int y1)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min({ x1, ATarget.width(), ASource.width() });
    y1 = std::min({ y1, ATarget.height(), ASource.height() });
    if (x1 <= x0 || y1 <= y0)
        return;
    const std::size_t bytes = std::size_t(x1 - x0) * 4;
    const qsizetype targetStride = ATarget.bytesPerLine();
    const qsizetype sourceStride = ASource.bytesPerLine();
    uchar *to = ATarget.bits() + y0 * targetStride + std::ptrdiff_t(x0) * 4;
    const uchar *from = ASource.constBits() + y0 * sourceStride + std::ptrdiff_t(x0) * 4;
    for (int y = y0; y < y1; ++y, to += targetStride, from += sourceStride)
        std::memcpy(to, from, bytes);
}

void CopyPixelRect(QImage &ATarget, const QImage &ASource, const QRect &AFrom, QPoint ATo)
{
    const QPoint shift = ATo - AFrom.topLeft();
    const QRect r
        = AFrom.intersected(ASource.rect()).intersected(ATarget.rect().translated(-shift));
    if (r.isEmpty())
        return;
    const std::size_t bytes = std::size_t(r.width()) * 4;
    const qsizetype targetStride = ATarget.bytesPerLine();
    const qsizetype sourceStride = ASource.bytesPerLine();
    uchar *to = ATarget.bits() + (r.top() + shift.y()) * targetStride
        + std::ptrdiff_t(r.left() + shift.x()) * 4;
    const uchar *from = ASource.constBits() + r.top() * sourceStride + std::ptrdiff_t(r.left()) * 4;
    for (int y = r.top(); y <= r.bottom(); ++y, to += targetStride, from += sourceStride)
        std::memcpy(to, from, bytes);
}

void CopyPixelBoxes(
    QImage &ATarget, const QImage &ASource, const QList<QRect> &ABoxes, const QRect &AWithin)
{
    const QRect within = AWithin.intersected(ATarget.rect()).intersected(ASource.rect());
    if (within.isEmpty() || ABoxes.isEmpty())
        return;
    if (ABoxes.size() == 1) {
        const QRect r = ABoxes.front().intersected(within);
        if (!r.isEmpty())
            CopyPixelRect(ATarget, ASource, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
        return;
    }
    // Each row copies the runs of the boxes' union: pixels under several boxes (the
    // overlapping pieces along a line, a mark restored and drawn again) go once, and touching
    // spans in one copy. Taken by their left ends, the boxes extend each row's open run or
    // end it (it is copied then) and start the next.
    const int left = within.left();
    const int withinEnd = within.right() + 1, withinBottom = within.bottom();
    std::vector<Box> clipped;
    clipped.reserve(std::size_t(ABoxes.size()));
    // Narrow boxes down many rows (vertical lines') go as columns: their rows would each be
    // a run of their own, and the few pixels they share with other boxes are copied twice,
    // which leaves them the same.
    std::vector<Box> columns;
    // The boxes by their left ends, sorted by counting them per column.
    std::vector<int> firstOfColumn(std::size_t(within.width()) + 1, 0);
    for (const QRect &box : ABoxes) {
        // Normalized as the rectangle's intersection takes it: a box of negative size covers
        // the pixels between its two corners.
        int x0 = box.left(), x1 = box.right(), y0 = box.top(), y1 = box.bottom();
        if (x1 < x0 - 1) {
            const int l = x1 + 1;
            x1 = x0 - 1;
            x0 = l;
        }
        if (y1 < y0 - 1) {
            const int t = y1 + 1;
            y1 = y0 - 1;
            y0 = t;
        }
        const Box b { std::max(x0, left), std::min(x1 + 1, withinEnd), std::max(y0, within.top()),
            std::min(y1, withinBottom) };
        if (b.Left >= b.End || b.Top > b.Bottom)
            continue;
        if (b.End - b.Left <= narrowColumn && b.Bottom - b.Top >= 2 * narrowColumn) {
            columns.push_back(b);
            continue;
        }
        clipped.push_back(b);
        ++firstOfColumn[std::size_t(b.Left - left) + 1];
    }
    if (clipped.empty() && columns.empty())
        return;
    const qsizetype targetStride = ATarget.bytesPerLine();
    const qsizetype sourceStride = ASource.bytesPerLine();
    uchar *const to = ATarget.bits();
    const uchar *const from = ASource.constBits();
    for (const Box &b : columns)
        copyColumn(
            to + b.Top * targetStride, from + b.Top * sourceStride, targetStride, sourceStride, b);
    if (clipped.empty())
        return;
    for (std::size_t i = 1; i < firstOfColumn.size(); ++i)
        firstOfColumn[i] += firstOfColumn[i - 1];
    std::vector<Box> boxes(clipped.size());
    for (const Box &b : clipped)
        boxes[std::size_t(firstOfColumn[std::size_t(b.Left - left)]++)] = b;

    const int top = within.top();
    struct Run
    {
        int Left = 0, End = -1; // End < 0: no open run
    };
    std::vector<Run> runs(std::size_t(within.height()));
    const auto copyRun = [&](int y, const Run &run) {
        copyPixels(reinterpret_cast<std::uint32_t *>(to + y * targetStride) + run.Left,
            reinterpret_cast<const std::uint32_t *>(from + y * sourceStride) + run.Left,
            run.End - run.Left);
    };
    for (const Box &b : boxes) {
        // The box's ends held apart from the runs it updates.
        const int boxLeft = b.Left, boxEnd = b.End;
        Run *const first = runs.data() + (b.Top - top);
        Run *const last = runs.data() + (b.Bottom - top);
        for (Run *run = first; run <= last; ++run) {
            if (boxLeft <= run->End) {
                run->End = std::max(run->End, boxEnd);
                continue;
            }
            if (run->End >= 0)
                copyRun(top + int(run - runs.data()), *run);
            *run = { boxLeft, boxEnd };
        }
    }
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (runs[i].End >= 0)
            copyRun(top + int(i), runs[i]);
}

} // namespace platform::canvas
