/*
 * Converts plan points to view pixels and draws polylines and polygons from them, while giving
 * other shape code narrow access to the host's state. Points stay unrounded until the drawing
 * step, which first checks whether they all lie in the canvas's pixel band. If so they are rounded
 * and drawn directly; if not they are clipped to the band. The rounded lists come from a pool per
 * thread, so repeated drawing reuses their memory.
 */
#include "plan/shapes/ShapeDrawSupport.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/BaseShape.h"
#include "plan/shapes/PlanShapeHost.h"
#include "platform/canvas/Canvas.h"

#include <cmath>
#include <memory>
#include <vector>

namespace plan {

namespace {

// A pixel coordinate truncated towards zero, saturated as PixelCoordinate.
double truncPixel(double value)
{
    // Only NaN differs from itself; it becomes 0 because the comparisons below would let it
    // through.
    if (!(value == value))
        return 0;
    constexpr double limit = MaxPixelCoordinate;
    return std::trunc(value < -limit ? -limit : (value > limit ? limit : value));
}

bool isFinite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

void roundInto(const QList<QPointF> &points, QList<QPoint> &result)
{
    result.reserve(points.size());
    for (const QPointF &p : points)
        result.append(QPoint(PixelCoordinate(p.x()), PixelCoordinate(p.y())));
}

// Lists larger than this go back to the heap rather than to the pool.
constexpr qsizetype scratchKeepLimit = 1 << 16;

template <typename T>
std::vector<std::unique_ptr<QList<T>>> &scratchPool()
{
    // One pool per thread and element type, so borrowing and returning need no lock.
    thread_local std::vector<std::unique_ptr<QList<T>>> pool;
    return pool;
}

template <typename T>
QList<T> *borrowScratch()
{
    auto &pool = scratchPool<T>();
    if (pool.empty())
        return new QList<T>();
    // The list leaves the pool while it is borrowed, so nested scratch lists never share one.
    // Until returnScratch takes it back, the borrower holds the only pointer.
    QList<T> *list = pool.back().release();
    pool.pop_back();
    return list;
}

template <typename T>
void returnScratch(QList<T> *list)
{
    std::unique_ptr<QList<T>> owned(list);
    // Returning here lets the unique_ptr free the oversized list, so one huge outline does not
    // hold its memory for the life of the thread. Smaller lists are cleared but keep their
    // capacity for the next borrower.
    if (owned->capacity() > scratchKeepLimit)
        return;
    owned->clear();
    scratchPool<T>().push_back(std::move(owned));
}

} // namespace

template <typename T>
TScratchList<T>::TScratchList()
    : FList(borrowScratch<T>())
{
}

template <typename T>
TScratchList<T>::~TScratchList()
{
    returnScratch(FList);
}

// The constructor and destructor templates are defined only in this source, so another element
// type needs its own instantiation here.
template class TScratchList<QPointF>;
template class TScratchList<TPoint>;

bool CanDrawSelectionDetails(const TPlanShapeHost &ACad)
{
    return ACad.CanDrawSelectionDetails();
}

int DynamicGroupObjectCount(const TPlanShapeHost &ACad)
{
    int count = 0;
    for (const TBaseShape *shape : ACad.Shapes)
        count += shape && shape->Selected() ? 1 : 0;
    return count;
}

TMyPoint SnapPoint(const TPlanShapeHost &ACad)
{
    return ACad.FSnapPt;
}

TExportUtils &ExportUtilOf(TPlanShapeHost &ACad)
{
    return ACad.ExportUtil;
}

QPointF ViewPixel(const TPlanShapeHost &ACad, const TMyPoint &APoint)
{
    const TMyPoint p = ACad.DrawPointFromLogical(APoint);
    return QPointF(p.X, p.Y);
}

// Takes the coordinates as doubles and applies the view offset itself, without first narrowing
// them to a TMyPoint as ViewPixel requires.
QPointF ViewPixelD(const TPlanShapeHost &ACad, double AX, double AY)
{
    return QPointF(ACad.GetPixelFromMeter(AX) - ACad.TopLeft().x() + ACad.RulerOffset,
        ACad.GetPixelFromMeter(AY) - ACad.TopLeft().y() + ACad.RulerOffset);
}

QList<QPointF> BulgeSegmentTargets(
    const TPlanShapeHost &ACad, double X1, double Y1, double X2, double Y2, double ABulge)
{
    const TMyPoint p1 = MyPoint(float(X1), float(Y1));
    const TMyPoint p2 = MyPoint(float(X2), float(Y2));
    const QPointF a = ViewPixel(ACad, p1);
    const QPointF b = ViewPixel(ACad, p2);
    const QPointF end(truncPixel(b.x()), truncPixel(b.y()));
    // A bulge this small is drawn as a straight segment with the end as its single target. An end
    // that is not finite is passed on unrounded, so that the drawing step can still recognise it.
    if (!std::isfinite(ABulge) || std::abs(ABulge) < 0.002 || !isFinite(a) || !isFinite(b))
        return { isFinite(b) ? end : b };
    const QPointF start(truncPixel(a.x()), truncPixel(a.y()));
    // An arc whose ends nearly coincide on the screen becomes one step: from (10, 10) to (11, 11)
    // both differences are 1, below 2. Only the ends are compared, so the size of the bulge plays
    // no part.
    if (std::abs(start.x() - end.x()) < 2 && std::abs(start.y() - end.y()) < 2)
        return { end };
    TArrMyPoint arc;
    BulgeToPolyline(p1, p2, ABulge, 20, arc);
    QList<QPointF> targets;
    targets.reserve(arc.size());
    for (const TMyPoint &p : arc)
        targets.append(ViewPixel(ACad, p));
    return targets;
}

bool InPixelBand(const platform::canvas::TCanvas &ACanvas, const QList<QPointF> &APoints)
{
    const QRectF band = PixelBand(ACanvas.ImageSize());
    for (const QPointF &p : APoints) {
        // One point outside sends the whole list to clipping. An empty list counts as inside, so
        // callers must handle it themselves.
        if (!isFinite(p) || !band.contains(p))
            return false;
    }
    return true;
}

void DrawPixelPolyline(
    platform::canvas::TCanvas &ACanvas, const QList<QPointF> &APoints, bool AMoveFirst)
{
    if (APoints.isEmpty())
        return;
    if (InPixelBand(ACanvas, APoints)) {
        TPointScratch points;
        roundInto(APoints, *points);
        // Without the move, the line continues from the pen's present position to the first point.
        if (AMoveFirst)
            ACanvas.MoveTo(points->first().x(), points->first().y());
        ACanvas.PolylineTo(*points);
        return;
    }
    const QRectF band = PixelBand(ACanvas.ImageSize());
    if (ACanvas.InPath()) {
        // A fill or region needs one closed figure; clipped as a polygon its inside within
        // the band stays the same.
        const QList<TPoint> polygon = PixelPolygon(APoints, band);
        if (polygon.isEmpty())
            return;
        if (AMoveFirst)
            ACanvas.MoveTo(polygon.first().x(), polygon.first().y());
        ACanvas.PolylineTo(polygon);
        return;
    }
    // Clipping can break the line into several runs, so each needs its own move; joining them
    // would draw lines across the gaps. The first point is dropped because the move already
    // reached it.
    for (const QList<TPoint> &run : PixelPolylines(APoints, band)) {
        ACanvas.MoveTo(run.first().x(), run.first().y());
        ACanvas.PolylineTo(run.mid(1));
    }
}

void DrawPixelPolygon(platform::canvas::TCanvas &ACanvas, const QList<QPointF> &APoints)
{
    TPointScratch polygon;
    if (InPixelBand(ACanvas, APoints))
        roundInto(APoints, *polygon);
    else
        PixelPolygonInto(APoints, PixelBand(ACanvas.ImageSize()), *polygon);
    // Clipping may leave nothing of the outline, and a single point makes no edge.
    if (polygon->size() >= 2)
        ACanvas.Polygon(*polygon);
}

} // namespace plan
