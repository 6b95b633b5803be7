#include "platform/canvas/PixelCopy.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::canvas {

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
    std::vector<QRect> boxes;
    boxes.reserve(std::size_t(ABoxes.size()));
    for (const QRect &box : ABoxes) {
        const QRect r = box.intersected(within);
        if (!r.isEmpty())
            boxes.push_back(r);
    }
    std::sort(boxes.begin(), boxes.end(),
        [](const QRect &a, const QRect &b) { return a.left() < b.left(); });
    const int top = within.top();
    struct Run
    {
        int Left = 0, End = 0; // End == Left: no open run
    };
    std::vector<Run> runs(std::size_t(within.height()));
    const qsizetype targetStride = ATarget.bytesPerLine();
    const qsizetype sourceStride = ASource.bytesPerLine();
    uchar *const to = ATarget.bits();
    const uchar *const from = ASource.constBits();
    const auto copyRun = [&](int y, const Run &run) {
        std::memcpy(to + y * targetStride + std::ptrdiff_t(run.Left) * 4,
            from + y * sourceStride + std::ptrdiff_t(run.Left) * 4,
            std::size_t(run.End - run.Left) * 4);
    };
    for (const QRect &r : boxes) {
        const int left = r.left(), end = r.right() + 1;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            Run &run = runs[std::size_t(y - top)];
            if (left <= run.End && run.End > run.Left) {
                run.End = std::max(run.End, end);
                continue;
            }
            if (run.End > run.Left)
                copyRun(y, run);
            run = { left, end };
        }
    }
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (runs[i].End > runs[i].Left)
            copyRun(top + int(i), runs[i]);
}

} // namespace platform::canvas
