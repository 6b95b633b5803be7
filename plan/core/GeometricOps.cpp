/*
 * Computes the editor's plane geometry: distances, angles, rotations, offsets, line crossings,
 * polygon measures, arcs and pixel hit tests. Everything works on its arguments alone, so the
 * calls need no order. A few helpers carry the rest: RotatePoint turns points, PointAlongLine
 * steps along a line, and LineNormalForm feeds both LineIntersection and the projection, while
 * circle and arc centres come from crossing two lines. Sums run in double and are narrowed to
 * float when stored in a point, so changing where that narrowing happens changes results in the
 * last digits.
 */
#include "plan/core/GeometricOps.h"

#include "platform/canvas/Canvas.h"
#include "platform/rtl/MathUtils.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace plan {

using platform::rtl::Round;

namespace {

constexpr double Pi = 3.141592653589793;

// Adds a single turn, which is enough because the callers pass one atan2 angle or the difference
// of two, so the value stays above -360. For example, -90 becomes 270.
double foldDegrees(double v)
{
    return v < 0 ? 360 - std::fabs(v) : v;
}

TMyPoint xy(double x, double y)
{
    TMyPoint p;
    p.X = float(x);
    p.Y = float(y);
    return p;
}

// Midpoint as the plan code computes it: half the distance along the line.
TMyPoint midpoint(const TMyPoint &a, const TMyPoint &b)
{
    // PointDistance returns a float and the step along the line is made in floats too, so the
    // result can differ in the last bits from averaging the coordinates.
    return PointAlongLine(a, b, PointDistance(a, b) / 2);
}

} // namespace

float PointDistance(const TMyPoint &a, const TMyPoint &b)
{
    return float(Distance(a.X, a.Y, b.X, b.Y));
}

float SPointDistance(const TMySPoint &a, const TMySPoint &b)
{
    return float(Distance(a.X, a.Y, b.X, b.Y));
}

double Distance(double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1, dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

// atan covers only -90 to 90, so the quadrant is restored afterwards. From (0,0) to (-1,-1) atan
// gives 45, and dx < 0 makes it 225; to (1,-1) it gives -45, which is lifted to 315. A level line
// starts at 0 and becomes 180 when it runs left.
double LineAngle(double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1, dy = y2 - y1;
    double angle;
    if (dy == 0)
        angle = 0;
    else if (dx != 0)
        angle = std::atan(dy / dx) * 180 / Pi;
    else
        angle = dy > 0 ? 90 : 270;
    if (dx < 0)
        angle += 180;
    if (angle < 0)
        angle += 360;
    return angle;
}

double PointAngle(const TMyPoint &a, const TMyPoint &b)
{
    return foldDegrees(std::atan2(double(b.Y) - a.Y, double(b.X) - a.X) * 180 / Pi);
}

double AngleBetweenLines(const TMyPoint &a, const TMyPoint &b, const TMyPoint &c, const TMyPoint &d)
{
    const double first = std::atan2(double(b.Y) - a.Y, double(b.X) - a.X);
    const double second = std::atan2(double(d.Y) - c.Y, double(d.X) - c.X);
    // The raw difference can fall outside a half turn: directions of -170 and 170 give -340, which
    // folds to 20.
    return foldDegrees((first - second) * 180 / Pi);
}

// The coordinates arrive by value, so a caller may pass the same variables as input and output.
// With Y pointing down, 90 degrees about the origin takes (1,0) to (0,1).
void RotatePoint(double x, double y, double cx, double cy, double angle, double &rx, double &ry)
{
    const double r = angle * 0.017453292519943295;
    const double c = std::cos(r), s = std::sin(r);
    rx = cx + (x - cx) * c - (y - cy) * s;
    ry = cy + (x - cx) * s + (y - cy) * c;
}

void RotateCoords(double x, double y, double cx, double cy, double angle, double &rx, double &ry)
{
    RotatePoint(x, y, cx, cy, angle, rx, ry);
}

TMyPoint PointAtAngle(const TMyPoint &p, double distance, double angle, bool forward)
{
    double x, y;
    // Steps along X first and then turns that point about p. With p at the origin, distance 10 and
    // angle 90, forward gives (0,10) and backward (0,-10).
    RotatePoint(forward ? p.X + distance : p.X - distance, p.Y, p.X, p.Y, angle, x, y);
    TMyPoint result = p;
    result.X = float(x);
    result.Y = float(y);
    return result;
}

TMyPoint PointAtAngleDelta(
    const TMyPoint &p, double distance, double angle, bool forward, double &dx, double &dy)
{
    const TMyPoint result = PointAtAngle(p, distance, angle, forward);
    dx = double(result.X) - p.X;
    dy = double(result.Y) - p.Y;
    return result;
}

namespace {

// The float steps shared by both point kinds.
void alongLine(float ax, float ay, float bx, float by, float distance, float &x, float &y)
{
    const float dx = float(double(bx) - ax);
    const float dy = float(double(by) - ay);
    // Equal points would make the division below 0/0, so the start point is returned instead.
    if (dx == 0 && dy == 0) {
        x = ax;
        y = ay;
        return;
    }
    // The fraction is deliberately unbounded: from (0,0) to (10,0), distance 30 gives f = 3 and
    // distance -5 gives f = -0.5. It is narrowed to float before use, as are both products.
    const float f = float(distance / Distance(ax, ay, bx, by));
    x = float(double(ax) + float(double(f) * dx));
    y = float(double(ay) + float(double(f) * dy));
}

} // namespace

TMyPoint PointAlongLine(const TMyPoint &a, const TMyPoint &b, float distance)
{
    if (a.X == b.X && a.Y == b.Y)
        return a;
    TMyPoint result;
    alongLine(a.X, a.Y, b.X, b.Y, distance, result.X, result.Y);
    return result;
}

TMySPoint SPointAlongLine(const TMySPoint &a, const TMySPoint &b, float distance)
{
    TMySPoint result;
    alongLine(a.X, a.Y, b.X, b.Y, distance, result.X, result.Y);
    return result;
}

// Turns the direction a->b a quarter at b to get a helper point t, then walks from b towards t, so
// the length of a->b does not affect the distance. For a rightward line of direction (1,0), right
// gives t below b, at (0,1) from it. When a equals b, t falls on b and the result is b.
void PerpendicularPoint(
    const TMyPoint &a, const TMyPoint &b, double distance, TMyPoint &result, bool right)
{
    const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
    const TMyPoint t = right ? xy(b.X - dy, b.Y + dx) : xy(b.X + dy, b.Y - dx);
    result = PointAlongLine(b, t, float(distance));
}

bool IsFartherThan(const TMyPoint &ref, const TMyPoint &a, const TMyPoint &b, double margin)
{
    // Equality counts, so with margin 0 two points equally far from ref give true.
    return PointDistance(ref, a) >= PointDistance(ref, b) + margin;
}

// Shifts both ends along the same normal, taken from an angle folded to at most 180. Folding
// reverses the normal for lines running up the screen, and AdjustOffsetSide swaps the side for the
// others, so the two must stay in step. For a line straight down, side -1 is adjusted to 0, f
// becomes -distance, and X grows, which is left of that direction.
void OffsetLine(double x1, double y1, double x2, double y2, double distance, int side, double &ox1,
    double &oy1, double &ox2, double &oy2)
{
    double a = LineAngle(x1, y1, x2, y2);
    // Exactly 180 must not be folded: such a line has y1 == y2, so AdjustOffsetSide has already
    // swapped its side, and folding as well would put the result on the opposite side.
    if (a > 180)
        a -= 180;
    const double r = a * Pi / 180;
    const double f = side != 0 ? distance : -distance;
    ox1 = x1 - f * std::sin(r);
    oy1 = y1 + f * std::cos(r);
    ox2 = x2 - f * std::sin(r);
    oy2 = y2 + f * std::cos(r);
}

int AdjustOffsetSide(int side, double x1, double y1, double x2, double y2)
{
    Q_UNUSED(x1);
    Q_UNUSED(x2);
    // Level lines count with the downward ones. Values other than 0 and -1 pass through unchanged,
    // and OffsetLine treats them like -1.
    if (y2 - y1 >= 0) {
        if (side == 0)
            return -1;
        if (side == -1)
            return 0;
    }
    return side;
}

// Divides the direction by its length and uses its normal as (a, b), with c found by putting point
// 1 into the equation. From (3,0) to (3,10) the raw result is -1, 0, -3.
void LineNormalForm(double x1, double y1, double x2, double y2, double &a, double &b, double &c)
{
    double dx = x2 - x1, dy = y2 - y1;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len != 0) {
        dx /= len;
        dy /= len;
    } else {
        dx = 0;
        dy = 0;
    }
    a = -dy;
    b = dx;
    c = y1 * dx - x1 * dy;
    // Fixing the sign makes both directions of a line give the same coefficients: the -1, 0, -3
    // above becomes 1, 0, 3, which reads x = 3.
    if (a < 0 || (a == 0 && b < 0)) {
        a = -a;
        b = -b;
        c = -c;
    }
}

// Solves the two normal forms by Cramer's rule. The line y = 2 gives (0, 1, 2) and x = 3 gives (1,
// 0, 3), so det is -1 and the crossing (3, 2).
void LineIntersection(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
    double y4, double &x, double &y, bool &parallel)
{
    x = x2;
    y = y2;
    parallel = false;
    // Must come before the determinant test, which would report these lines as parallel.
    if (x1 == x2 && x2 == x3 && x3 == x4) {
        x = x1;
        y = y3;
        return;
    }
    double a1, b1, c1, a2, b2, c2;
    LineNormalForm(x1, y1, x2, y2, a1, b1, c1);
    LineNormalForm(x3, y3, x4, y4, a2, b2, c2);
    const double det = a1 * b2 - a2 * b1;
    // Both normals have length 1, so det is the sine of the angle between the lines, and 1e-4 is
    // about 0.006 degrees whatever the lengths of the segments. A line of two equal points has
    // zero coefficients and lands here as well.
    if (std::fabs(det) < 1e-4) {
        parallel = true;
        return;
    }
    x = (b2 * c1 - b1 * c2) / det;
    y = (a1 * c2 - a2 * c1) / det;
}

int OrientationSign(double ax, double ay, double bx, double by, double cx, double cy)
{
    // Cross product of a->b and a->c. For a = (0,0), b = (10,0), c = (0,5) it is 50, so +1 means c
    // lies to the right of a->b on the screen. Zero is compared exactly, with no tolerance.
    const double v = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

bool SegmentsIntersect(
    double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy)
{
    // The ends of each segment must lie on different sides of the other's line. An end on the line
    // gives 0, which differs from 1 or -1 and so counts as touching; collinear segments give 0
    // twice and stop here, as does a segment of zero length.
    if (OrientationSign(ax, ay, bx, by, cx, cy) == OrientationSign(ax, ay, bx, by, dx, dy))
        return false;
    return OrientationSign(cx, cy, dx, dy, ax, ay) != OrientationSign(cx, cy, dx, dy, bx, by);
}

bool SegmentsCross(const TMyPoint &a, const TMyPoint &b, const TMyPoint &c, const TMyPoint &d)
{
    return SegmentsIntersect(a.X, a.Y, b.X, b.Y, c.X, c.Y, d.X, d.Y);
}

bool SegmentIntersection(const TMyPoint &a, const TMyPoint &b, const TMyPoint &c, const TMyPoint &d,
    double &x, double &y)
{
    return SegmentIntersectionXY(a.X, a.Y, b.X, b.Y, c.X, c.Y, d.X, d.Y, x, y);
}

bool SegmentIntersectionXY(double ax, double ay, double bx, double by, double cx, double cy,
    double dx, double dy, double &x, double &y)
{
    x = 0;
    y = 0;
    if (!SegmentsIntersect(ax, ay, bx, by, cx, cy, dx, dy))
        return false;
    // LineIntersection writes its fallback point even for parallel lines, so it gets separate
    // variables and x, y keep their zeros when false is returned. Segments that cross at an
    // extremely flat angle also end that way.
    double ix, iy;
    bool parallel;
    LineIntersection(ax, ay, bx, by, cx, cy, dx, dy, ix, iy, parallel);
    if (parallel)
        return false;
    x = ix;
    y = iy;
    return true;
}

void ProjectPointOnLine(
    double x1, double y1, double x2, double y2, double px, double py, double &x, double &y)
{
    double a, b, c;
    LineNormalForm(x1, y1, x2, y2, a, b, c);
    const double n = a * a + b * b;
    if (n == 0) {
        // No direction to project along: the line is just that point.
        x = x1;
        y = y1;
        return;
    }
    // The foot is not limited to the stretch between the two points: for (0,2) to (10,2), the
    // point (30,7) projects to (30,2).
    x = (a * c + b * b * px - a * b * py) / n;
    y = (b * c + a * a * py - a * b * px) / n;
}

namespace {

// Twice the signed area, summed edge by edge, with the modulo closing the last edge back to the
// first point. The square (0,0), (10,0), (10,10), (0,10) gives 200; walking it the other way gives
// -200. A repeated closing point adds nothing.
double shoelace(const TArrMyPoint &points)
{
    double sum = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const TMyPoint &p = points[i];
        const TMyPoint &q = points[(i + 1) % points.size()];
        sum += (double(p.X) - q.X) * (double(p.Y) + q.Y);
    }
    // Invalid coordinates end up as a sum of 0, so both callers see such a polygon as degenerate.
    return std::isnan(sum) ? 0 : sum;
}

} // namespace

bool IsClockwise(const TArrMyPoint &points)
{
    if (points.isEmpty())
        return false;
    return shoelace(points) >= 0;
}

double PolygonArea(const TArrMyPoint &points)
{
    if (points.isEmpty())
        return 0;
    const double area = std::fabs(shoelace(points)) / 2;
    // From 2^52 / 1e5 on, every double is already a whole number of 1e-5 units (and an
    // infinite area stays infinite).
    if (!(area * 1e5 < 4503599627370496.0))
        return area;
    return double(Round(area * 1e5)) / 1e5;
}

// Crosses the perpendicular bisectors of a-b and a-c. For (0,0), (10,0), (0,10) these are x = 5
// and y = 5, so the centre is (5,5).
TMyPoint CircumCenter(const TMyPoint &a, const TMyPoint &b, const TMyPoint &c)
{
    TMyPoint result = xy(a.X, a.Y);
    const double dAB = PointDistance(a, b) / 2.0;
    const double dAC = PointDistance(a, c) / 2.0;
    // The negated comparison also catches NaN. Since these are half distances, points up to 2e-5
    // apart count as one.
    if (!(dAB > 1e-5) || !(dAC > 1e-5))
        return result;
    const TMyPoint m1 = PointAlongLine(a, b, float(dAB));
    const TMyPoint m2 = PointAlongLine(a, c, float(dAC));
    // Perpendicular bisectors: the far point turned a quarter both ways about the midpoint.
    double x, y;
    RotatePoint(b.X, b.Y, m1.X, m1.Y, 90, x, y);
    const TMyPoint b1 = xy(x, y);
    RotatePoint(b.X, b.Y, m1.X, m1.Y, -90, x, y);
    const TMyPoint b2 = xy(x, y);
    RotatePoint(c.X, c.Y, m2.X, m2.Y, 90, x, y);
    const TMyPoint c1 = xy(x, y);
    RotatePoint(c.X, c.Y, m2.X, m2.Y, -90, x, y);
    const TMyPoint c2 = xy(x, y);
    bool parallel;
    LineIntersection(b1.X, b1.Y, b2.X, b2.Y, c1.X, c1.Y, c2.X, c2.Y, x, y, parallel);
    if (!parallel)
        result = xy(x, y);
    return result;
}

// Blends neighbouring control points repeatedly, four to three to two to one. At 50 percent the
// values 0, 0, 10, 10 give 0, 5, 10, then 2.5, 7.5, then 5. The percentage is not clamped, so
// values outside 0 to 100 extrapolate.
TMySPoint BezierPoint(
    float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3, float percent)
{
    const double t = double(percent) / 100;
    auto lerp = [t](float u, float v) { return u == v ? u : float(u + t * (double(v) - u)); };
    const float qx0 = lerp(x0, x1), qy0 = lerp(y0, y1);
    const float qx1 = lerp(x1, x2), qy1 = lerp(y1, y2);
    const float qx2 = lerp(x2, x3), qy2 = lerp(y2, y3);
    const float rx0 = lerp(qx0, qx1), ry0 = lerp(qy0, qy1);
    const float rx1 = lerp(qx1, qx2), ry1 = lerp(qy1, qy2);
    return TMySPoint { lerp(rx0, rx1), lerp(ry0, ry1) };
}

// Target is replaced before the source points are read, so the two must be different arrays.
void BuildCurvedPoints(const TArrMyPoint &source, TArrMyPoint &target)
{
    const qsizetype n = source.size();
    if (n < 3) {
        target = TArrMyPoint(n);
        for (qsizetype i = 0; i < n; ++i) {
            target[i].X = source[i].X;
            target[i].Y = source[i].Y;
        }
        return;
    }
    target = TArrMyPoint(2 * n - 1);
    // A slot is empty until something is stored in it; (0, 0) is a real plan point.
    QList<bool> filled(2 * n - 1, false);
    // Neighbouring corners share a slot: 2c + 1 of one corner is 2c - 1 of the next. The second
    // value stored there is averaged with the first.
    auto store = [&](qsizetype slot, const TMyPoint &p) {
        target[slot] = filled[slot] ? midpoint(target[slot], p) : p;
        filled[slot] = true;
    };
    for (qsizetype c = 1; c <= n - 2; ++c) {
        const TMyPoint &a = source[c - 1];
        const TMyPoint &b = source[c];
        const TMyPoint &cc = source[c + 1];
        const TMyPoint m = midpoint(a, cc);
        // The corner is pulled halfway towards the middle of its neighbours. For (0,0), (10,10),
        // (20,0), m is (10,0) and q is (10,5), and slots 1 to 3 become (5,2.5), (10,5), (15,2.5).
        const TMyPoint q = midpoint(m, b);
        store(2 * c - 1, midpoint(a, q));
        store(2 * c, q);
        store(2 * c + 1, midpoint(q, cc));
    }
    // The loop fills slots 1 to 2n - 3, so the two ends are set here and keep their source points.
    target[0] = source[0];
    target[2 * n - 2] = source[n - 1];
}

// The bulge is the height of the arc over half the chord. That height is marked off from the
// chord's middle to find s, the middle of the arc; the centre is where the line m-s meets the
// perpendicular bisector of s and point 1. For (0,0) to (10,0) with bulge 1, s is (5,-5), the
// centre (5,0) and the radius 5.
void ArcFromBulge(
    double x1, double y1, double x2, double y2, double bulge, TMyPoint &centre, double &radius)
{
    radius = 0;
    const TMyPoint m = xy((x1 + x2) / 2, (y1 + y2) / 2);
    if (bulge == 0)
        return;
    double rx, ry;
    RotatePoint(x2, y2, m.X, m.Y, bulge > 0 ? -90 : 90, rx, ry);
    const TMyPoint r = xy(rx, ry);
    const TMyPoint s = PointAlongLine(m, r, float(std::fabs(PointDistance(m, r) * bulge)));
    const TMyPoint n = xy((double(s.X) + x1) / 2, (double(s.Y) + y1) / 2);
    double tx, ty;
    RotatePoint(s.X, s.Y, n.X, n.Y, -90, tx, ty);
    double cx, cy;
    bool parallel;
    LineIntersection(n.X, n.Y, tx, ty, m.X, m.Y, s.X, s.Y, cx, cy, parallel);
    // Bulges below about 1e-4 end here too, as the two lines are then nearly parallel. The centre
    // is left unwritten and the radius stays 0, so callers must test the radius first.
    if (parallel)
        return;
    centre.X = float(cx);
    centre.Y = float(cy);
    radius = Distance(cx, cy, x1, y1);
}

void BulgeToPolyline(
    const TMyPoint &p1, const TMyPoint &p2, double bulge, int steps, TArrMyPoint &points)
{
    if (steps < 1)
        return;
    if (bulge == 0) {
        points << p1 << p2;
        return;
    }
    const double mx = (double(p1.X) + p2.X) / 2, my = (double(p1.Y) + p2.Y) / 2;
    // Centre offset as a multiple of half the chord. For (0,0) to (10,0) with bulge 0.5, e is
    // 0.75, the centre is (5,3.75), the arc's middle (5,-2.5) and the radius 6.25.
    const double e = (1 - bulge * bulge) / 2 / bulge;
    const double cx = mx + e * (p1.Y - my), cy = my - e * (p1.X - mx);
    const double middleX = mx - bulge * (p1.Y - my), middleY = my + bulge * (p1.X - mx);
    const double r = Distance(cx, cy, middleX, middleY);
    auto angleOf = [&](const TMyPoint &p) {
        const double a = std::atan2(p.Y - cy, p.X - cx);
        return a < 0 ? a + 2 * Pi : a;
    };
    double start = angleOf(p1), end = angleOf(p2);
    // Both angles lie within one turn from 0, so one is shifted to make the angle rise for a
    // positive bulge and fall for a negative one; otherwise the complementary arc would be drawn.
    if (bulge > 0 && end < start)
        start -= 2 * Pi;
    if (bulge < 0 && start < end)
        end -= 2 * Pi;
    points << p1;
    for (int k = 1; k <= steps; ++k) {
        const double a = start - k * (start - end) / steps;
        points << xy(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    points << p2;
}

bool IsPointNearLine(const TPoint &p1, const TPoint &p2, const TPoint &p, int tolerance)
{
    const int m = std::max<int>(2, int(Round(tolerance / 2.0)));
    const int minX = std::min(p1.x(), p2.x()), maxX = std::max(p1.x(), p2.x());
    const int minY = std::min(p1.y(), p2.y()), maxY = std::max(p1.y(), p2.y());
    // Rectangles leave out their right and bottom edge.
    auto inside = [&](int l, int t, int r, int b) {
        return p.x() >= l && p.x() < r && p.y() >= t && p.y() < b;
    };
    // Upright and level lines are widened across their direction only. With tolerance 5, (10,0) to
    // (10,20) accepts x from 5 to 14 and y from 0 to 19. Two equal points leave an empty rectangle
    // and give no hit.
    if (p1.x() == p2.x())
        return inside(minX - tolerance, minY, maxX + tolerance, maxY);
    if (p1.y() == p2.y())
        return inside(minX, minY - tolerance, maxX, maxY + tolerance);
    if (!inside(minX - m, minY - m, maxX + m, maxY + m))
        return false;
    const double dx = double(p2.x()) - p1.x(), dy = double(p2.y()) - p1.y();
    // Measuring along the shorter extent keeps the slope within 1. The tolerance is therefore
    // vertical or horizontal, not perpendicular: at 45 degrees, 5 pixels reach about 3.5 from the
    // line.
    if (std::fabs(dy) < std::fabs(dx)) {
        const double y = dy / dx * (p.x() - p1.x()) + p1.y();
        return y - tolerance <= p.y() && p.y() <= y + tolerance;
    }
    const double x = dx / dy * (p.y() - p1.y()) + p1.x();
    return x - tolerance <= p.x() && p.x() <= x + tolerance;
}

bool IsPointNearArc(platform::canvas::TCanvas &canvas, const TPoint &p1, const TPoint &p2,
    const TPoint &p, double bulge, int tolerance)
{
    // The arc is the one the canvas draws in the pixel-rounded square around the circle,
    // counterclockwise on the screen from the ray through its first point to the ray
    // through its second, and the test runs over the points of that arc flattened so finely
    // that neighbouring points lie less than a pixel (and less than half the tolerance)
    // apart. It is worked out here rather than through the canvas's path, so that only the
    // part of the arc near the point is flattened: a far zoom gives huge radii.
    Q_UNUSED(canvas);
    TMyPoint centre;
    double r;
    ArcFromBulge(p1.x(), p1.y(), p2.x(), p2.y(), bulge, centre, r);
    // The radius is tested first because the centre is written only together with it.
    if (!(r > 1) || !std::isfinite(r) || !IsDrawable(centre) || tolerance <= 0)
        return false;
    const double left = PixelCoordinate(centre.X - r), top = PixelCoordinate(centre.Y - r);
    const double right = PixelCoordinate(centre.X + r), bottom = PixelCoordinate(centre.Y + r);
    const double a = (right - left) / 2, b = (bottom - top) / 2;
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    if (!(a > 0) || !(b > 0))
        return false;
    // Y is negated so that angles grow counterclockwise on the screen, and the division by the
    // half axes handles a box that rounding left not quite square.
    const auto angleOf
        = [&](double x, double y) { return std::atan2(-(y - cy) / b, (x - cx) / a); };
    const TPoint &from = bulge < 0 ? p1 : p2, &to = bulge < 0 ? p2 : p1;
    const double start = angleOf(from.x(), from.y());
    double sweep = angleOf(to.x(), to.y()) - start;
    while (sweep <= 0)
        sweep += 2 * Pi;

    const double t = tolerance;
    const double px = p.x(), py = p.y();
    const auto near = [&](double angle) {
        return Distance(cx + a * std::cos(angle), cy - b * std::sin(angle), px, py) < t;
    };
    if (near(start) || near(start + sweep))
        return true;
    const double d = Distance(cx, cy, px, py);
    const double small = std::min(a, b), large = std::max(a, b);
    // Points of the ellipse lie between small and large away from its centre, so p is rejected
    // when its tolerance circle misses that ring, with one pixel to spare.
    if (d + t < small - 1 || d - t > large + 1)
        return false;
    // The angles whose points can come within the tolerance of the point.
    double window = Pi;
    // Seen from the centre, the circle around p spans asin(t / d) to each side; the additions are
    // slack. With d and small at 1000 and t = 5 the window is about 0.0097 radians. Close to the
    // centre the whole turn is searched.
    if (t + 2 < d)
        window = std::min(Pi, std::asin((t + 2) / d) * 1.1 + 2 / small);
    double at = angleOf(px, py);
    while (at < start)
        at += 2 * Pi;
    const double gap = std::min(1.0, t / 4);
    // An angle just before start was raised by a full turn above, so the copy one turn back is
    // needed to reach the beginning of the arc.
    for (const double centreAngle : { at - 2 * Pi, at }) {
        const double lo = std::max(start, centreAngle - window);
        const double hi = std::min(start + sweep, centreAngle + window);
        if (lo > hi)
            continue;
        // Arc length over gap: a span of 0.0194 at radius 1000 with gap 1 gives 20 steps. The
        // lower limit avoids dividing by zero when lo equals hi, and the upper one bounds the
        // work.
        const double steps = std::clamp(std::ceil((hi - lo) * large / gap), 1.0, 65536.0);
        for (int k = 0; k <= int(steps); ++k) {
            if (near(lo + (hi - lo) * k / steps))
                return true;
        }
    }
    return false;
}

void SplitText(const QString &text, const QString &separator, QStringList *list)
{
    if (!list || text.isEmpty())
        return;
    if (separator.size() >= text.size() || separator.isEmpty()) {
        list->append(text);
        return;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0)
            break;
        // Adjacent separators give empty parts, and a final separator gives an empty last part:
        // "a;;b;" split at ";" becomes "a", "", "b", "".
        list->append(text.mid(from, at - from));
        from = at + separator.size();
    }
    list->append(text.mid(from));
}

} // namespace plan
