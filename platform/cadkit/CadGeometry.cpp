/*
 * Applies affine transformations, grows boxes and flattens arcs, ellipses and splines into points.
 * Points are row vectors, so in a matrix product the left factor acts first. The curve functions
 * step evenly through angle or parameter and return an empty list for input they refuse, while a
 * bulged segment falls back to its chord. BulgeArcOf does the setup of such a segment once and
 * Sample then gives single points of it, so a caller can take just the ones it needs.
 */
#include "platform/cadkit/CadGeometry.h"

#include <algorithm>
#include <cmath>

namespace platform::cadkit {

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double DegPerRad = 180.0 / Pi;

TFPoint cross(const TFPoint &a, const TFPoint &b)
{
    return { a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X };
}

TFPoint normalized(const TFPoint &a)
{
    const double l = Length(a);
    // A zero vector comes back unchanged instead of being divided by zero.
    return l > 0 ? Scaled(a, 1 / l) : a;
}

} // namespace

void TFRect::Add(const TFPoint &p)
{
    // The first point replaces the default zeros; merged with them, a box of the single point (5,
    // 5, 5) would reach to the origin.
    if (Empty) {
        Left = Right = p.X;
        Top = Bottom = p.Y;
        ZMin = ZMax = p.Z;
        Empty = false;
        return;
    }
    Left = std::min(Left, p.X);
    Right = std::max(Right, p.X);
    Bottom = std::min(Bottom, p.Y);
    Top = std::max(Top, p.Y);
    ZMin = std::min(ZMin, p.Z);
    ZMax = std::max(ZMax, p.Z);
}

void TFRect::Add(const TFRect &r)
{
    // An empty box still holds zeros, which must not count as a corner.
    if (r.Empty)
        return;
    Add(TFPoint { r.Left, r.Bottom, r.ZMin });
    Add(TFPoint { r.Right, r.Top, r.ZMax });
}

TFPoint PtXMat(const TFPoint &p, const TFMatrix &m)
{
    return { p.X * m.EX.X + p.Y * m.EY.X + p.Z * m.EZ.X + m.E0.X,
        p.X * m.EX.Y + p.Y * m.EY.Y + p.Z * m.EZ.Y + m.E0.Y,
        p.X * m.EX.Z + p.Y * m.EY.Z + p.Z * m.EZ.Z + m.E0.Z };
}

TFPoint VecXMat(const TFPoint &v, const TFMatrix &m)
{
    return { v.X * m.EX.X + v.Y * m.EY.X + v.Z * m.EZ.X, v.X * m.EX.Y + v.Y * m.EY.Y + v.Z * m.EZ.Y,
        v.X * m.EX.Z + v.Y * m.EY.Z + v.Z * m.EZ.Z };
}

TFMatrix MatXMat(const TFMatrix &a, const TFMatrix &b)
{
    // The axes go through b as vectors; only the origin E0 takes up b's translation.
    return { VecXMat(a.EX, b), VecXMat(a.EY, b), VecXMat(a.EZ, b), PtXMat(a.E0, b) };
}

TFMatrix TranslateMatrix(const TFPoint &offset)
{
    TFMatrix m;
    m.E0 = offset;
    return m;
}

TFMatrix ScaleMatrix(const TFPoint &scale)
{
    TFMatrix m;
    m.EX = { scale.X, 0, 0 };
    m.EY = { 0, scale.Y, 0 };
    m.EZ = { 0, 0, scale.Z };
    return m;
}

TFMatrix RotateMatrix(double degrees)
{
    // Whole quarter turns exactly, so that a drawing turned by 90 degrees keeps its values.
    double c, s;
    const double q = degrees / 90.0;
    if (std::fabs(q - std::round(q)) < 1e-12) {
        static const double cs[4][2] = { { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 } };
        // fmod keeps llround within range for large angles, and adding 4 lifts negative turns: -90
        // degrees gives q = -1, k = 3, cosine 0 and sine -1.
        const long k = ((long(std::llround(std::fmod(q, 4.0))) % 4) + 4) % 4;
        c = cs[k][0];
        s = cs[k][1];
    } else {
        c = std::cos(degrees / DegPerRad);
        s = std::sin(degrees / DegPerRad);
    }
    TFMatrix m;
    m.EX = { c, s, 0 };
    m.EY = { -s, c, 0 };
    return m;
}

bool IsIdentityExtrusion(const TFPoint &e)
{
    // Only the direction counts, so (0, 0, 5) is the identity as well.
    return (e.X == 0 && e.Y == 0 && e.Z > 0) || Length(e) == 0;
}

TFMatrix OcsToWcsMatrix(const TFPoint &extrusion)
{
    if (IsIdentityExtrusion(extrusion))
        return {};
    const TFPoint az = normalized(extrusion);
    // Close to the Z axis the cross product with world Z would nearly vanish, so world Y is used
    // there. For (0, 0, -1) this gives the X axis (-1, 0, 0) and the Y axis (0, 1, 0), a mirrored
    // drawing.
    const TFPoint ax = std::fabs(az.X) < 1.0 / 64 && std::fabs(az.Y) < 1.0 / 64
        ? normalized(cross({ 0, 1, 0 }, az))
        : normalized(cross({ 0, 0, 1 }, az));
    const TFPoint ay = normalized(cross(az, ax));
    return { ax, ay, az, { 0, 0, 0 } };
}

TFRect TransformRect(const TFRect &r, const TFMatrix &m)
{
    TFRect out;
    if (r.Empty)
        return out;
    // Bits 0, 1 and 2 of i pick the X, Y and Z side: i = 5 is Right, Bottom, ZMax. Under a
    // rotation any corner can become an extreme, so two opposite ones are not enough.
    for (int i = 0; i < 8; ++i)
        out.Add(PtXMat(
            { i & 1 ? r.Right : r.Left, i & 2 ? r.Top : r.Bottom, i & 4 ? r.ZMax : r.ZMin }, m));
    return out;
}

TFPoint Add(const TFPoint &a, const TFPoint &b)
{
    return { a.X + b.X, a.Y + b.Y, a.Z + b.Z };
}

TFPoint Sub(const TFPoint &a, const TFPoint &b)
{
    return { a.X - b.X, a.Y - b.Y, a.Z - b.Z };
}

TFPoint Scaled(const TFPoint &a, double f)
{
    return { a.X * f, a.Y * f, a.Z * f };
}

double Length(const TFPoint &a)
{
    return std::sqrt(a.X * a.X + a.Y * a.Y + a.Z * a.Z);
}

bool IsFinite(const TFPoint &p)
{
    return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
}

std::vector<TFPoint> ArcPoints(const TFPoint &centre, double radius, double startDeg, double endDeg)
{
    std::vector<TFPoint> out;
    if (!std::isfinite(startDeg) || !std::isfinite(endDeg) || !std::isfinite(radius))
        return out;
    startDeg = std::fmod(startDeg, 360.0);
    endDeg = std::fmod(endDeg, 360.0);
    double sweep = endDeg - startDeg;
    // From 350 to 10 degrees the difference -340 becomes 20, giving 4 steps and 5 points. 0 to 360
    // reduces to a difference of 0 and becomes a full circle.
    if (sweep <= 0)
        sweep += 360;
    const int steps = std::max(1, int(std::ceil(sweep / 5.0)));
    out.reserve(std::size_t(steps) + 1);
    for (int i = 0; i <= steps; ++i) {
        const double a = (startDeg + sweep * i / steps) / DegPerRad;
        out.push_back(
            { centre.X + radius * std::cos(a), centre.Y + radius * std::sin(a), centre.Z });
    }
    return out;
}

TBulgeArc BulgeArcOf(const TFPoint &a, const TFPoint &b, double bulge)
{
    TBulgeArc arc;
    const double chord = std::hypot(b.X - a.X, b.Y - a.Y);
    // Both the bulge and the chord are divisors below.
    if (!std::isfinite(bulge) || std::fabs(bulge) < 1e-12 || chord < 1e-12)
        return arc;
    // The included angle is 4 atan(bulge), counterclockwise for a positive bulge; the centre
    // lies on the chord's left normal at (chord / 2) (1 - bulge^2) / (2 bulge).
    arc.Straight = false;
    // From (0, 0) to (2, 0) with bulge 1, Theta is pi, the radius 1 and the offset 0, so the
    // centre is (1, 0) and the arc runs below the chord through (1, -1). Beyond a bulge of 1 the
    // offset changes sign and the centre crosses the chord.
    arc.Theta = 4 * std::atan(bulge);
    arc.Radius = chord / 2 * (1 + bulge * bulge) / (2 * std::fabs(bulge));
    const double offset = chord / 2 * (1 - bulge * bulge) / (2 * bulge);
    const double ux = -(b.Y - a.Y) / chord, uy = (b.X - a.X) / chord;
    arc.Cx = (a.X + b.X) / 2 + ux * offset;
    arc.Cy = (a.Y + b.Y) / 2 + uy * offset;
    arc.Start = std::atan2(a.Y - arc.Cy, a.X - arc.Cx);
    arc.Steps = std::max(1, int(std::ceil(std::fabs(arc.Theta) * DegPerRad / 5.0)));
    return arc;
}

TFPoint TBulgeArc::Sample(const TFPoint &a, const TFPoint &b, int i) const
{
    // A negative Theta makes the samples run clockwise.
    const double t = Start + Theta * i / Steps;
    return { Cx + Radius * std::cos(t), Cy + Radius * std::sin(t), a.Z + (b.Z - a.Z) * i / Steps };
}

void AppendBulgeSegment(std::vector<TFPoint> &out, const TFPoint &a, const TFPoint &b, double bulge)
{
    const TBulgeArc arc = BulgeArcOf(a, b, bulge);
    for (int i = 1; !arc.Straight && i < arc.Steps; ++i)
        out.push_back(arc.Sample(a, b, i));
    // b is added as given, not computed, so the next segment starts exactly where this one ends.
    out.push_back(b);
}

std::vector<TFPoint> EllipsePoints(const TFPoint &centre, const TFPoint &majorAxis, double ratio,
    double startParam, double endParam)
{
    std::vector<TFPoint> out;
    if (!std::isfinite(startParam) || !std::isfinite(endParam) || !std::isfinite(ratio))
        return out;
    // The major axis turned a quarter counterclockwise in the XY plane and scaled by the ratio.
    const TFPoint minor { -majorAxis.Y * ratio, majorAxis.X * ratio, 0 };
    double sweep = std::fmod(endParam - startParam, 2 * Pi);
    // Equal parameters, or 0 to 2 pi, leave a remainder of 0 and mean the whole ellipse.
    if (sweep <= 1e-12)
        sweep += 2 * Pi;
    const int steps = std::max(1, int(std::ceil(sweep * DegPerRad / 5.0)));
    out.reserve(std::size_t(steps) + 1);
    for (int i = 0; i <= steps; ++i) {
        const double t = startParam + sweep * i / steps;
        out.push_back(Add(centre, Add(Scaled(majorAxis, std::cos(t)), Scaled(minor, std::sin(t)))));
    }
    return out;
}

std::vector<TFPoint> SplinePoints(int degree, const std::vector<double> &knots,
    const std::vector<TFPoint> &controls, const std::vector<double> &weights, int perSpan)
{
    std::vector<TFPoint> out;
    const std::size_t n = controls.size();
    // eval indexes knots and controls without checks and relies on these counts: a cubic with 4
    // control points needs 8 knots.
    if (degree < 1 || degree > 11 || n < std::size_t(degree) + 1
        || knots.size() != n + std::size_t(degree) + 1)
        return out;
    for (std::size_t i = 0; i < knots.size(); ++i)
        if (!std::isfinite(knots[i]) || (i > 0 && knots[i] < knots[i - 1]))
            return out;
    // Weights of any other count are ignored and the curve is treated as unweighted.
    const bool rational = weights.size() == n;
    const std::size_t p = std::size_t(degree);
    std::vector<TFPoint> d(p + 1);
    std::vector<double> w(p + 1);
    // De Boor's algorithm on points multiplied by their weights; the weights are blended alongside
    // and divided out at the end.
    auto eval = [&](std::size_t span, double u) {
        for (std::size_t j = 0; j <= p; ++j) {
            const double wj = rational ? weights[span - p + j] : 1.0;
            d[j] = Scaled(controls[span - p + j], wj);
            w[j] = wj;
        }
        // j runs downwards because d[j] needs d[j - 1] from the previous round, which an upward
        // loop would already have overwritten.
        for (std::size_t r = 1; r <= p; ++r)
            for (std::size_t j = p; j >= r; --j) {
                const std::size_t i = span - p + j;
                const double den = knots[i + p + 1 - r] - knots[i];
                const double a = den > 0 ? (u - knots[i]) / den : 0;
                d[j] = Add(Scaled(d[j - 1], 1 - a), Scaled(d[j], a));
                w[j] = w[j - 1] * (1 - a) + w[j] * a;
            }
        return w[p] != 0 ? Scaled(d[p], 1 / w[p]) : d[p];
    };
    for (std::size_t span = p; span < n; ++span) {
        const double u0 = knots[span], u1 = knots[span + 1];
        // Repeated knots make spans of no length, which hold no points.
        if (u1 <= u0)
            continue;
        // A later span starts where the previous one ended, so its first point is left out: two
        // spans of 8 give 17 points.
        for (int k = out.empty() ? 0 : 1; k <= perSpan; ++k)
            out.push_back(eval(span, u0 + (u1 - u0) * k / perSpan));
    }
    return out;
}

} // namespace platform::cadkit
