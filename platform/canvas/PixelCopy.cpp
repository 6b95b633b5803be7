#include "platform/canvas/PixelCopy.h"

#include <algorithm>
#include <cstdint>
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
    // The boxes copied so far, by a hash of their corners (open addressing, at most half
    // full): a repeated box is found in a step or two.
    std::size_t capacity = 16;
    while (capacity < 2 * std::size_t(ABoxes.size()))
        capacity *= 2;
    std::vector<QRect> seen(capacity);
    std::vector<bool> used(capacity, false);
    for (const QRect &box : ABoxes) {
        const QRect r = box.intersected(within);
        if (r.isEmpty())
            continue;
        std::uint64_t h = (std::uint64_t(std::uint32_t(r.left())) << 32 | std::uint32_t(r.top()))
            * 0x9E3779B97F4A7C15ull;
        h ^= (std::uint64_t(std::uint32_t(r.right())) << 32 | std::uint32_t(r.bottom()))
            * 0xC2B2AE3D27D4EB4Full;
        std::size_t slot = std::size_t(h >> 20) & (capacity - 1);
        bool repeated = false;
        while (used[slot]) {
            if (seen[slot] == r) {
                repeated = true;
                break;
            }
            slot = (slot + 1) & (capacity - 1);
        }
        if (repeated)
            continue;
        used[slot] = true;
        seen[slot] = r;
        CopyPixelRect(ATarget, ASource, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    }
}

} // namespace platform::canvas
