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
    // The boxes' spans gathered row by row, so that each row copies the runs of their union:
    // pixels under several boxes (the overlapping pieces along a line, a mark restored and
    // drawn again) go once, and touching spans in one copy. The boxes sorted by their left
    // ends give every row its spans in that order (a counting sort by row keeps it).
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
    const int rows = within.height();
    std::vector<int> rowStart(std::size_t(rows) + 1, 0);
    std::size_t spanCount = 0;
    for (const QRect &r : boxes) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            ++rowStart[std::size_t(y - top) + 1];
        spanCount += std::size_t(r.height());
    }
    for (int y = 0; y < rows; ++y)
        rowStart[std::size_t(y) + 1] += rowStart[std::size_t(y)];
    struct Span
    {
        int Left, End;
    };
    std::vector<Span> spans(spanCount);
    std::vector<int> fill(rowStart.begin(), rowStart.end() - 1);
    for (const QRect &r : boxes)
        for (int y = r.top(); y <= r.bottom(); ++y)
            spans[std::size_t(fill[std::size_t(y - top)]++)] = { r.left(), r.right() + 1 };
    const qsizetype targetStride = ATarget.bytesPerLine();
    const qsizetype sourceStride = ASource.bytesPerLine();
    uchar *to = ATarget.bits() + top * targetStride;
    const uchar *from = ASource.constBits() + top * sourceStride;
    for (int y = 0; y < rows; ++y, to += targetStride, from += sourceStride) {
        const Span *const end = spans.data() + rowStart[std::size_t(y) + 1];
        for (const Span *s = spans.data() + rowStart[std::size_t(y)]; s < end;) {
            const int x0 = s->Left;
            int x1 = s->End;
            for (++s; s < end && s->Left <= x1; ++s)
                x1 = std::max(x1, s->End);
            std::memcpy(to + std::ptrdiff_t(x0) * 4, from + std::ptrdiff_t(x0) * 4,
                std::size_t(x1 - x0) * 4);
        }
    }
}

} // namespace platform::canvas
