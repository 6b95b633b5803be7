#pragma once

#include <array>
#include <vector>

namespace platform::cadkit {

// A drawing point or vector in drawing units.
struct TFPoint
{
    double X = 0;
    double Y = 0;
    double Z = 0;
};

// An affine transformation in row form: a point p becomes p.X*EX + p.Y*EY + p.Z*EZ + E0.
struct TFMatrix
{
    TFPoint EX { 1, 0, 0 };
    TFPoint EY { 0, 1, 0 };
    TFPoint EZ { 0, 0, 1 };
    TFPoint E0 { 0, 0, 0 };
};

// An axis-parallel box in drawing coordinates (Y grows upwards: Top is the largest Y).
// Empty until a point is added.
struct TFRect
{
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    double ZMin = 0, ZMax = 0;
    bool Empty = true;

    void Add(const TFPoint &p);
    void Add(const TFRect &r);
    double Width() const { return Empty ? 0 : Right - Left; }
    double Height() const { return Empty ? 0 : Top - Bottom; }
};

TFPoint PtXMat(const TFPoint &p, const TFMatrix &m);
// The transformation of a vector (no translation).
TFPoint VecXMat(const TFPoint &v, const TFMatrix &m);
// a then b: PtXMat(p, MatXMat(a, b)) == PtXMat(PtXMat(p, a), b).
TFMatrix MatXMat(const TFMatrix &a, const TFMatrix &b);
TFMatrix TranslateMatrix(const TFPoint &offset);
TFMatrix ScaleMatrix(const TFPoint &scale);
// Counterclockwise about the Z axis, degrees.
TFMatrix RotateMatrix(double degrees);
// From an object coordinate system to world coordinates by the arbitrary-axis rule; the
// identity for the extrusion (0, 0, 1) and for a zero vector.
TFMatrix OcsToWcsMatrix(const TFPoint &extrusion);
bool IsIdentityExtrusion(const TFPoint &extrusion);
// The box of the image of r under m (its eight corners transformed).
TFRect TransformRect(const TFRect &r, const TFMatrix &m);

TFPoint Add(const TFPoint &a, const TFPoint &b);
TFPoint Sub(const TFPoint &a, const TFPoint &b);
TFPoint Scaled(const TFPoint &a, double f);
double Length(const TFPoint &a);
bool IsFinite(const TFPoint &p);

// Points along a circular arc about centre from startDeg counterclockwise to endDeg (an end
// not above the start goes round once more), at most 5 degrees apart, both ends included.
std::vector<TFPoint> ArcPoints(
    const TFPoint &centre, double radius, double startDeg, double endDeg);
// The arc of a polyline segment from a to b with a bulge: its centre, radius, start angle and
// included angle (radians), flattened into Steps parts; Straight when the segment is drawn as
// its chord (a bulge that is not finite or nearly zero, a chord nearly zero).
struct TBulgeArc
{
    bool Straight = true;
    double Cx = 0, Cy = 0, Radius = 0, Start = 0, Theta = 0;
    int Steps = 1;
    // Sample i of Steps (i from 1 to Steps - 1 lie inside the arc).
    TFPoint Sample(const TFPoint &a, const TFPoint &b, int i) const;
};
TBulgeArc BulgeArcOf(const TFPoint &a, const TFPoint &b, double bulge);
// The arc of a polyline segment from a to b with the given bulge, without a, with b.
void AppendBulgeSegment(
    std::vector<TFPoint> &out, const TFPoint &a, const TFPoint &b, double bulge);
// Points along an ellipse about centre with the major-axis end majorAxis (relative to the
// centre) and the minor/major ratio, between the two parameters (radians).
std::vector<TFPoint> EllipsePoints(const TFPoint &centre, const TFPoint &majorAxis, double ratio,
    double startParam, double endParam);
// Points along a (possibly rational) B-spline; empty when the knots do not fit the degree
// and the control points. perSpan points are taken per knot span.
std::vector<TFPoint> SplinePoints(int degree, const std::vector<double> &knots,
    const std::vector<TFPoint> &controls, const std::vector<double> &weights, int perSpan = 8);

} // namespace platform::cadkit
