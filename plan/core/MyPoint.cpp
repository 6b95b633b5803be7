/*
 * Turns points held as double-precision pixels into integer pixel lists for a canvas, and converts
 * between the plan's small point records. PixelBand gives the area to clip to. Open lines go
 * segment by segment through ClipSegmentToBand and are gathered into runs by PixelPolylines, while
 * PixelPolygonInto clips an outline as a whole so that it stays closed. Clipping comes before
 * rounding because PixelCoordinate saturates X and Y separately, which would bend a line whose
 * ends lie far out. No state is kept between calls.
 */
#include "plan/core/MyPoint.h"

#include "platform/rtl/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace plan {

using platform::rtl::Round;

bool IsDrawable(const TMyPoint &p)
{
    return std::isfinite(p.X) && std::isfinite(p.Y);
}

QRectF PixelBand(const QSize &canvasSize)
{
    // A margin wide enough for any pen and mark drawn beside the view.
    constexpr double margin = 1 << 16;
    // An 800 x 600 canvas gives x from -65536 to 66336 and y from -65536 to 66136; a negative size
    // counts as zero.
    return QRectF(-margin, -margin, std::max(0, canvasSize.width()) + 2 * margin,
        std::max(0, canvasSize.height()) + 2 * margin);
}

bool ClipSegmentToBand(double &x1, double &y1, double &x2, double &y2, const QRectF &band)
{
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return false;
    // Liang-Barsky: the parameter range of the segment inside each pair of band edges.
    const double dx = x2 - x1, dy = y2 - y1;
    double t0 = 0, t1 = 1;
    // Narrows t0..t1 by one band edge. p < 0 means the segment enters across that edge, p > 0 that
    // it leaves. From x1 = -20 to x2 = 20 with the left edge at -10, p = -40 and q = -10, so t0
    // becomes 0.25 and x1 ends up at -10.
    const auto edge = [&](double p, double q) {
        // Parallel to this edge: there is no crossing to divide for, only the question of which
        // side the segment lies on.
        if (p == 0)
            return q >= 0;
        const double t = q / p;
        if (p < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        return t0 <= t1;
    };
    if (!edge(-dx, x1 - band.left()) || !edge(dx, band.right() - x1) || !edge(-dy, y1 - band.top())
        || !edge(dy, band.bottom() - y1))
        return false;
    // Two finite ends can be so far apart that their difference overflows, and then no clipped end
    // can be calculated.
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return false;
    const double sx = x1, sy = y1;
    // An end that needs no clipping keeps its exact value, so PixelPolylines finds the same pixel
    // again when the next segment starts there.
    if (t1 < 1) {
        x2 = sx + t1 * dx;
        y2 = sy + t1 * dy;
    }
    if (t0 > 0) {
        x1 = sx + t0 * dx;
        y1 = sy + t0 * dy;
    }
    return true;
}

QList<QList<TPoint>> PixelPolylines(const QList<QPointF> &points, const QRectF &band)
{
    QList<QList<TPoint>> runs;
    QList<TPoint> run;
    // Closes the current run. It may be called repeatedly, since an empty run adds nothing.
    const auto finish = [&] {
        if (run.size() > 1)
            runs.append(run);
        run.clear();
    };
    for (qsizetype i = 1; i < points.size(); ++i) {
        double x1 = points[i - 1].x(), y1 = points[i - 1].y();
        double x2 = points[i].x(), y2 = points[i].y();
        const bool endsInside = band.contains(points[i]);
        if (!ClipSegmentToBand(x1, y1, x2, y2, band)) {
            finish();
            continue;
        }
        const TPoint from(PixelCoordinate(x1), PixelCoordinate(y1));
        // Continue the run only if the previous point was really inside; otherwise the line left
        // the band and came back, and joining would draw a stretch that is not there.
        if (run.isEmpty() || run.last() != from || !band.contains(points[i - 1])) {
            finish();
            run.append(from);
        }
        run.append(TPoint(PixelCoordinate(x2), PixelCoordinate(y2)));
        if (!endsInside)
            finish();
    }
    finish();
    return runs;
}

QList<TPoint> PixelPolygon(const QList<QPointF> &points, const QRectF &band)
{
    QList<TPoint> result;
    PixelPolygonInto(points, band, result);
    return result;
}

void PixelPolygonInto(const QList<QPointF> &points, const QRectF &band, QList<TPoint> &result)
{
    // Most polygons lie wholly inside the band: then no edge cuts anything and the
    // clipping below would hand the points back unchanged.
    const auto insideBand = [&](const QPointF &p) {
        return std::isfinite(p.x()) && std::isfinite(p.y()) && p.x() >= band.left()
            && p.x() <= band.right() && p.y() >= band.top() && p.y() <= band.bottom();
    };
    // An empty list also passes this test and leaves result as it was.
    if (std::all_of(points.cbegin(), points.cend(), insideBand)) {
        result.reserve(result.size() + points.size());
        for (const QPointF &p : points)
            result.append(TPoint(PixelCoordinate(p.x()), PixelCoordinate(p.y())));
        return;
    }

    // Sutherland-Hodgman against the four band edges, in double precision.
    QList<QPointF> poly;
    poly.reserve(points.size());
    // The neighbours of a dropped point become joined directly.
    for (const QPointF &p : points) {
        if (std::isfinite(p.x()) && std::isfinite(p.y()))
            poly.append(p);
    }
    struct Edge
    {
        bool vertical;
        double at;
        bool keepAbove; // keep coordinates >= at
    };
    const Edge edges[] = { { true, band.left(), true }, { true, band.right(), false },
        { false, band.top(), true }, { false, band.bottom(), false } };
    for (const Edge &e : edges) {
        if (poly.isEmpty())
            break;
        const auto value = [&](const QPointF &p) { return e.vertical ? p.x() : p.y(); };
        const auto inside
            = [&](const QPointF &p) { return e.keepAbove ? value(p) >= e.at : value(p) <= e.at; };
        // Called only with one point inside and the other outside, so the divisor is never zero.
        // The coordinate across the edge is set to e.at itself rather than interpolated.
        const auto cross = [&](const QPointF &a, const QPointF &b) {
            const double t = (e.at - value(a)) / (value(b) - value(a));
            return e.vertical ? QPointF(e.at, a.y() + t * (b.y() - a.y()))
                              : QPointF(a.x() + t * (b.x() - a.x()), e.at);
        };
        QList<QPointF> next;
        next.reserve(poly.size() + 1);
        for (qsizetype i = 0; i < poly.size(); ++i) {
            // The first point's predecessor is the last one, so the closing edge is clipped too
            // without the start being repeated.
            const QPointF &cur = poly[i], &prev = poly[i == 0 ? poly.size() - 1 : i - 1];
            if (inside(cur)) {
                if (!inside(prev))
                    next.append(cross(prev, cur));
                next.append(cur);
            } else if (inside(prev)) {
                next.append(cross(prev, cur));
            }
        }
        poly = next;
    }
    result.reserve(result.size() + poly.size());
    for (const QPointF &p : std::as_const(poly))
        result.append(TPoint(PixelCoordinate(p.x()), PixelCoordinate(p.y())));
}

TMyPoint PointToMyPoint(const TPoint &p)
{
    // Moveable stays false here, unlike in MyPoint. Float holds whole numbers exactly only up to
    // 2^24, so 16777217 becomes 16777216.
    TMyPoint result;
    result.X = float(p.x());
    result.Y = float(p.y());
    return result;
}

// Selected, PTType, Tag and bulge are lost, so going back through MyPointFromSPoint gives a
// straight, moveable point.
TMySPoint MyPointToSPoint(const TMyPoint &p)
{
    return TMySPoint { p.X, p.Y };
}

TMyPoint MyPointFromSPoint(const TMySPoint &p)
{
    return MyPoint(p.X, p.Y);
}

TMyPoint MyPoint(float x, float y)
{
    TMyPoint result;
    result.X = x;
    result.Y = y;
    result.Moveable = true;
    return result;
}

TMySPoint MySPoint(float x, float y)
{
    return TMySPoint { x, y };
}

TScaleInfoEntry ScaleInfoEntry(double centerX, double centerY, double xDiff, double yDiff)
{
    return TScaleInfoEntry { centerX, centerY, xDiff, yDiff };
}

TScaleInfoEntry ScaleInfoEntryFromPoint(const TMyPoint &p)
{
    return TScaleInfoEntry { p.X, p.Y, 0, 0 };
}

} // namespace plan
