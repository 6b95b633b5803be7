/*
 * Draws and hit-tests shape outlines held as view pixels, and provides the bounds, pen and
 * selection marks that go with them. A Bezier chain inside the canvas's pixel band goes to the
 * canvas as curves; otherwise it is flattened by recursive halving and drawn as a polyline. Hit
 * tests flatten the same way, but keep detail only around the click. Drawing and hit testing round
 * points through the same pixel conversion, so a click is compared with the outline as drawn. A
 * shape's drawing sets the pen before its outline and draws the marks after it.
 */
#include "plan/shapes/ShapeCurves.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/BaseShape.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Region.h"

#include <QPolygonF>

#include <cmath>

namespace plan {

namespace {

// Far enough for any curve that reaches into a small area: each level halves the pieces.
constexpr int maxFlattenDepth = 48;
// Flattened points lie at most this far apart (pixels), so that a hit test against them
// finds a long, nearly straight curve along its whole length.
constexpr double maxFlatStep = 4;

QPointF mid(const QPointF &a, const QPointF &b)
{
    return QPointF((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
}

// The cross product of the chord and the vector from a to p, divided by the chord's length, gives
// the distance to the endless line through a and b. A closed curve has a chord of length zero, so
// the distance to a is taken instead of dividing by zero.
double distanceToChord(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len = std::hypot(dx, dy);
    if (len == 0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    return std::fabs((p.x() - a.x()) * dy - (p.y() - a.y()) * dx) / len;
}

// A cubic never leaves the convex hull of its four control points, so this box holds the whole
// piece without evaluating the curve.
QRectF hullBox(const QPointF &p0, const QPointF &p1, const QPointF &p2, const QPointF &p3)
{
    const double l = std::min({ p0.x(), p1.x(), p2.x(), p3.x() });
    const double r = std::max({ p0.x(), p1.x(), p2.x(), p3.x() });
    const double t = std::min({ p0.y(), p1.y(), p2.y(), p3.y() });
    const double b = std::max({ p0.y(), p1.y(), p2.y(), p3.y() });
    return QRectF(QPointF(l, t), QPointF(r, b));
}

// Touching edges count as overlap. QRectF::intersects would reject a box without width or height,
// which is what a vertical or horizontal straight piece has.
bool overlaps(const QRectF &a, const QRectF &b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom()
        && b.top() <= a.bottom();
}

// Appends the cubic's flattened points after p0, its end point last.
void flattenCubic(const QPointF &p0, const QPointF &p1, const QPointF &p2, const QPointF &p3,
    int depth, const QRectF *keep, QList<QPointF> &out)
{
    const bool finite
        = IsFinitePixel(p0) && IsFinitePixel(p1) && IsFinitePixel(p2) && IsFinitePixel(p3);
    // The control polygon is never shorter than the curve.
    const double hullLength = std::hypot(p1.x() - p0.x(), p1.y() - p0.y())
        + std::hypot(p2.x() - p1.x(), p2.y() - p1.y()) + std::hypot(p3.x() - p2.x(), p3.y() - p2.y());
    // Flatness alone would leave a straight curve as one long step, so the length is limited too.
    // With control points at x = 0, 4, 8 and 12 on one line, the lengths go 12, 6, 3, and the
    // points 3, 6, 9 and 12 are appended.
    const bool flat = distanceToChord(p1, p0, p3) <= CurveFlatness
        && distanceToChord(p2, p0, p3) <= CurveFlatness && hullLength <= maxFlatStep;
    // Every way of stopping still appends p3, so the next piece starts where this one ends and the
    // polyline has no gap. Halving points that are not finite would never make them flat, so they
    // stop at once.
    if (!finite || depth >= maxFlattenDepth || flat
        || (keep && !overlaps(hullBox(p0, p1, p2, p3), *keep))) {
        out.append(p3);
        return;
    }
    // De Casteljau's split at the middle: the two halves together trace exactly the same curve and
    // share the point m. The first half goes first, which keeps the points in curve order.
    const QPointF a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
    const QPointF d = mid(a, b), e = mid(b, c);
    const QPointF m = mid(d, e);
    flattenCubic(p0, a, d, m, depth + 1, keep, out);
    flattenCubic(m, e, c, p3, depth + 1, keep, out);
}

// The pixel a path records: whole pixels where the canvas can hold them.
QPointF pathPixel(const QPointF &p)
{
    constexpr double limit = MaxPixelCoordinate;
    if (IsFinitePixel(p) && std::fabs(p.x()) <= limit && std::fabs(p.y()) <= limit)
        return QPointF(PixelCoordinate(p.x()), PixelCoordinate(p.y()));
    return p;
}

TPoint toPoint(const QPointF &p)
{
    return TPoint(PixelCoordinate(p.x()), PixelCoordinate(p.y()));
}

} // namespace

bool IsFinitePixel(const QPointF &APoint)
{
    return std::isfinite(APoint.x()) && std::isfinite(APoint.y());
}

QList<QPointF> ShapeViewPixels(const TPlanShapeHost &ACad, const TArrMyPoint &APoints, qsizetype AFrom)
{
    QList<QPointF> pixels;
    pixels.reserve(std::max<qsizetype>(0, APoints.size() - AFrom));
    for (qsizetype i = std::max<qsizetype>(0, AFrom); i < APoints.size(); ++i)
        pixels.append(ViewPixel(ACad, APoints[i]));
    return pixels;
}

void DrawPixelBezier(
    platform::canvas::TCanvas &ACanvas, const QList<QPointF> &APoints, bool AMoveFirst)
{
    // Rounds down to whole segments: 9 points give 8 / 3 * 3 + 1 = 7, that is two segments with
    // two points dropped. Between one and three points leave just the first.
    const qsizetype count = APoints.isEmpty() ? 0 : (APoints.size() - 1) / 3 * 3 + 1;
    if (count == 0)
        return;
    const QList<QPointF> chain = APoints.mid(0, count);
    if (InPixelBand(ACanvas, chain)) {
        QList<TPoint> pixels;
        pixels.reserve(count);
        for (const QPointF &p : chain)
            pixels.append(toPoint(p));
        if (AMoveFirst) {
            ACanvas.MoveTo(pixels.first().x(), pixels.first().y());
            ACanvas.PolyBezier(pixels);
        } else {
            // The pen already stands at the chain's first point, so only the points after it are
            // passed on. A chain of one point leaves nothing to draw.
            pixels.removeFirst();
            if (!pixels.isEmpty())
                ACanvas.PolyBezierTo(pixels);
        }
        return;
    }
    // Pieces outside the band shrink to their end points, which keeps the number of points small
    // for a curve far larger than the canvas.
    const QRectF band = PixelBand(ACanvas.ImageSize());
    DrawPixelPolyline(ACanvas, FlattenPixelBezier(chain, &band), AMoveFirst);
}

QList<QPointF> FlattenPixelBezier(const QList<QPointF> &APoints, const QRectF *AKeep)
{
    QList<QPointF> out;
    if (APoints.isEmpty())
        return out;
    QList<QPointF> chain;
    chain.reserve(APoints.size());
    // Rounding the control points before flattening makes the polyline follow the curve that the
    // canvas gets in whole pixels.
    for (const QPointF &p : APoints)
        chain.append(pathPixel(p));
    out.append(chain.first());
    for (qsizetype i = 0; i + 3 < chain.size(); i += 3)
        flattenCubic(chain[i], chain[i + 1], chain[i + 2], chain[i + 3], 0, AKeep, out);
    return out;
}

bool IsNearPixelBezier(const QList<QPointF> &APoints, const QPointF &AClick, double ADistance)
{
    if (!IsFinitePixel(AClick))
        return false;
    const QPointF click = pathPixel(AClick);
    // The square reaches ADistance to each side of the click. A piece whose hull box misses it has
    // no point close enough, so reducing it to its end point cannot change the answer.
    const QRectF keep(click.x() - ADistance, click.y() - ADistance, 2 * ADistance, 2 * ADistance);
    for (const QPointF &p : FlattenPixelBezier(APoints, &keep)) {
        if (IsFinitePixel(p) && std::hypot(p.x() - click.x(), p.y() - click.y()) < ADistance)
            return true;
    }
    return false;
}

bool IsInPixelPolygon(const QList<QPointF> &APoints, const QPointF &AClick, int ASensitivity)
{
    if (!IsFinitePixel(AClick))
        return false;
    const TPoint click = toPoint(AClick);
    if (APoints.size() < 3) {
        for (qsizetype i = 1; i < APoints.size(); ++i) {
            if (IsFinitePixel(APoints[i - 1]) && IsFinitePixel(APoints[i])
                && IsPointNearLine(toPoint(APoints[i - 1]), toPoint(APoints[i]), click,
                    ASensitivity))
                return true;
        }
        return false;
    }
    QPolygonF polygon;
    polygon.reserve(APoints.size());
    for (const QPointF &p : APoints) {
        if (IsFinitePixel(p))
            polygon.append(pathPixel(p));
    }
    // Points that are not finite were left out above, so the count is checked again: four points
    // with two of them dropped enclose nothing. containsPoint closes the outline itself.
    return polygon.size() >= 3 && polygon.containsPoint(QPointF(click), Qt::OddEvenFill);
}

void TFiniteBounds::Take(float x, float y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    // The first finite point sets all four sides; starting from the zeros of the fields would
    // wrongly pull the origin into the bounds.
    if (!FAny) {
        FLeft = FRight = x;
        FTop = FBottom = y;
        FAny = true;
        return;
    }
    FLeft = std::min(FLeft, x);
    FRight = std::max(FRight, x);
    FTop = std::min(FTop, y);
    FBottom = std::max(FBottom, y);
}

void TFiniteBounds::Take(const TArrMyPoint &APoints, qsizetype AFrom)
{
    for (qsizetype i = std::max<qsizetype>(AFrom, 0); i < APoints.size(); ++i)
        Take(APoints[i].X, APoints[i].Y);
}

void SampleBezierBounds(
    const TArrMyPoint &APoints, qsizetype AFirst, TMyPoint &ATopLeft, TMyPoint &ARightBottom)
{
    TFiniteBounds bounds;
    if (AFirst >= 0 && AFirst < APoints.size())
        bounds.Take(APoints[AFirst].X, APoints[AFirst].Y);
    // Neighbouring segments share a point, hence the step of 3: seven points from index 0 give
    // segments at 0 and 3. Sampling starts at 1 percent because the start is the previous
    // segment's end or the point taken above. A negative AFirst takes no points.
    for (qsizetype s = AFirst; s >= 0 && s + 3 < APoints.size(); s += 3) {
        const TMyPoint &a = APoints[s], &b = APoints[s + 1], &c = APoints[s + 2],
                       &d = APoints[s + 3];
        for (int percent = 1; percent <= 100; ++percent) {
            const TMySPoint p = BezierPoint(a.X, a.Y, b.X, b.Y, c.X, c.Y, d.X, d.Y, float(percent));
            bounds.Take(p.X, p.Y);
        }
    }
    ATopLeft = bounds.Any() ? bounds.TopLeft() : MyPoint(-1, -1);
    ARightBottom = bounds.Any() ? bounds.RightBottom() : MyPoint(-100000, -100000);
}

void SetShapeDrawPen(
    TBaseShape &AShape, platform::canvas::TCanvas &ACanvas, bool AQuickDraw, bool APrint)
{
    if (AQuickDraw) {
        ACanvas.Pen().Width
            = AShape.Owner()->GetLineWidth(AShape.GetLineWidth(), ACanvas, APrint);
        return;
    }
    AShape.SetPenPropertiesSettings(ACanvas, APrint);
    // This must follow the ordinary pen settings, or they would overwrite the selection's.
    if (!APrint && AShape.Selected())
        AShape.SetPenPropertiesSettings_SELECTED(ACanvas);
}

void DrawShapeMarks(TBaseShape &AShape, platform::canvas::TCanvas &ACanvas,
    bool ADrawSelectedFrame, bool ADrawCenterPoint, bool AQuickDraw, bool APrint)
{
    if (AQuickDraw || APrint)
        return;
    if (AShape.Selected() && ADrawSelectedFrame)
        AShape.DrawSelectedFrame(ACanvas);
    if (AShape.Selected() && ADrawCenterPoint)
        AShape.DrawCenterPoint(ACanvas, false);
    // Not tied to Selected(), unlike the frame and the centre point, so this call is made for
    // every shape drawn on the screen outside quick mode.
    AShape.DrawSelectedPoints(ACanvas);
}

bool IsInShapeRegion(TBaseShape &AShape, platform::canvas::TCanvas *ACanvas, const TMyPoint &AClick)
{
    if (!std::isfinite(AClick.X) || !std::isfinite(AClick.Y))
        return false;
    platform::canvas::TCanvas &canvas = ACanvas ? *ACanvas : AShape.Owner()->GetCanvas();
    const std::unique_ptr<platform::canvas::TRegion> region = AShape.GetRegionOfShape(canvas, false);
    // The region is in view pixels, so the logical click goes through the host's view transform
    // first. A shape that returns no region is not hit.
    const TPoint click = MyPointToPoint(AShape.Owner()->DrawPointFromLogical(AClick));
    return region && region->PtInRegion(click.x(), click.y());
}

} // namespace plan
