#include "platform/canvas/Region.h"

#include <QPolygon>

namespace platform::canvas {

TRegion TRegion::CreateRectRgn(int left, int top, int right, int bottom)
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    return TRegion(QRegion(QRect(left, top, right - left, bottom - top)));
}

TRegion TRegion::CreatePolygonRgn(const QList<QPoint> &points, TFillMode mode)
{
    if (points.size() < 3)
        return TRegion();
    return TRegion(QRegion(
        QPolygon(points), mode == TFillMode::fmWinding ? Qt::WindingFill : Qt::OddEvenFill));
}

void TRegion::CombineRgn(const TRegion &a, const TRegion &b, TRegionCombine mode)
{
    switch (mode) {
    case TRegionCombine::RGN_AND:
        FRegion = a.FRegion.intersected(b.FRegion);
        break;
    case TRegionCombine::RGN_OR:
        FRegion = a.FRegion.united(b.FRegion);
        break;
    case TRegionCombine::RGN_XOR:
        FRegion = a.FRegion.xored(b.FRegion);
        break;
    case TRegionCombine::RGN_DIFF:
        FRegion = a.FRegion.subtracted(b.FRegion);
        break;
    case TRegionCombine::RGN_COPY:
        FRegion = a.FRegion;
        break;
    }
}

TRect TRegion::BoundingBox() const
{
    const QRect r = FRegion.boundingRect();
    if (r.isEmpty())
        return TRect {};
    return TRect { r.left(), r.top(), r.left() + r.width(), r.top() + r.height() };
}

} // namespace platform::canvas
