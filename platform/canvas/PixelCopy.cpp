#include "platform/canvas/PixelCopy.h"

#include <algorithm>
#include <cstring>
#include <tuple>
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
    if (within.isEmpty())
        return;
    std::vector<QRect> boxes;
    boxes.reserve(std::size_t(ABoxes.size()));
    for (const QRect &box : ABoxes) {
        const QRect r = box.intersected(within);
        if (!r.isEmpty())
            boxes.push_back(r);
    }
    const auto before = [](const QRect &a, const QRect &b) {
        return std::tuple(a.top(), a.left(), a.bottom(), a.right())
            < std::tuple(b.top(), b.left(), b.bottom(), b.right());
    };
    std::sort(boxes.begin(), boxes.end(), before);
    boxes.erase(std::unique(boxes.begin(), boxes.end()), boxes.end());
    for (const QRect &r : boxes)
        CopyPixelRect(ATarget, ASource, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

} // namespace platform::canvas
