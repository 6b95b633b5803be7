#pragma once

#include "platform/canvas/Graphics.h"

#include <QList>
#include <QRegion>

namespace platform::canvas {

// How CombineRgn joins two regions.
enum class TRegionCombine : std::uint8_t { RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY };

// A set of pixels: the inside of a polygon or rectangle, a path, or a combination of them.
// A rectangle's right and bottom edges lie outside, and a polygon holds the pixels whose
// centres lie inside it under the fill mode. A value type; copies are cheap.
class TRegion
{
public:
    TRegion() = default;
    explicit TRegion(QRegion region)
        : FRegion(std::move(region))
    {
    }

    static TRegion CreateRectRgn(int left, int top, int right, int bottom);
    static TRegion CreatePolygonRgn(const QList<QPoint> &points, TFillMode mode);

    // This region becomes a combined with b (for RGN_COPY: a itself).
    void CombineRgn(const TRegion &a, const TRegion &b, TRegionCombine mode);
    bool PtInRegion(int x, int y) const { return FRegion.contains(QPoint(x, y)); }
    bool IsEmpty() const { return FRegion.isEmpty(); }
    // The smallest rectangle holding the region (right and bottom outside).
    TRect BoundingBox() const;
    void Offset(int dx, int dy) { FRegion.translate(dx, dy); }

    const QRegion &ToQRegion() const { return FRegion; }

private:
    QRegion FRegion;
};

} // namespace platform::canvas
