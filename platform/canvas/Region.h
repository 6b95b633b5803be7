#pragma once

#include "platform/canvas/Graphics.h"

#include <QList>
#include <QPolygon>
#include <QRegion>

#include <memory>

namespace platform::canvas {

// How CombineRgn joins two regions.
enum class TRegionCombine : std::uint8_t { RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY };

// A set of pixels: the inside of a polygon or rectangle, a path, or a combination of them.
// A rectangle's right and bottom edges lie outside, and a polygon holds the pixels whose
// centres lie inside it under the fill mode (a centre exactly on an edge belongs to the
// pixels right of and below the edge).
//
// Polygons are kept as their outlines and combinations as the pair they combine, so a
// region of any size costs what its outline costs: PtInRegion is exact and takes time by
// the number of edges, and the pixels are only worked out row by row for a rectangle that
// asks for them (the canvas: its image). A value type; copies share the outlines.
class TRegion
{
public:
    TRegion() = default;
    explicit TRegion(QRegion region);

    static TRegion CreateRectRgn(int left, int top, int right, int bottom);
    static TRegion CreatePolygonRgn(const QList<QPoint> &points, TFillMode mode);

    // This region becomes a combined with b (for RGN_COPY: a itself).
    void CombineRgn(const TRegion &a, const TRegion &b, TRegionCombine mode);
    bool PtInRegion(int x, int y) const;
    bool IsEmpty() const;
    // The smallest rectangle holding the region (right and bottom outside).
    TRect BoundingBox() const;
    void Offset(int dx, int dy);

    // The region's pixels that lie in within.
    QRegion ToQRegion(const QRect &within) const;

    struct Node;

private:
    std::shared_ptr<const Node> FNode;
};

} // namespace platform::canvas
