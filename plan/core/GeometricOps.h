#pragma once

#include "plan/core/MyPoint.h"

#include <QStringList>

namespace platform::canvas {
class TCanvas;
}

namespace plan {

// Plain 2D geometry of the plan editor. Inputs held as float are computed in double; point
// results are stored back as float. X grows to the right and Y downwards, and a positive
// angle (degrees) turns +X towards +Y, which is clockwise on the screen; left and right are
// as seen on the screen. None of these functions keeps state or raises.

float PointDistance(const TMyPoint &a, const TMyPoint &b);
float SPointDistance(const TMySPoint &a, const TMySPoint &b);
double Distance(double x1, double y1, double x2, double y2);

// Direction from point 1 to point 2 in 0..360: right 0, down 90, left 180, up 270; equal
// points 0.
double LineAngle(double x1, double y1, double x2, double y2);
// Direction from a to b by atan2, folded into 0..360.
double PointAngle(const TMyPoint &a, const TMyPoint &b);
// Direction a->b minus direction c->d, folded into 0..360; (A, B, C, B) is the angle at B.
double AngleBetweenLines(
    const TMyPoint &a, const TMyPoint &b, const TMyPoint &c, const TMyPoint &d);

// (x, y) turned about (cx, cy) by angle degrees.
void RotatePoint(double x, double y, double cx, double cy, double angle, double &rx, double &ry);
void RotateCoords(double x, double y, double cx, double cy, double angle, double &rx, double &ry);

// A copy of p moved by distance in the direction of angle (backwards when not forward).
TMyPoint PointAtAngle(const TMyPoint &p, double distance, double angle, bool forward);
// The same, and the move actually made after rounding to float.
TMyPoint PointAtAngleDelta(
    const TMyPoint &p, double distance, double angle, bool forward, double &dx, double &dy);

// The point distance from a towards b (beyond b or behind a for larger or negative
// distances); a itself when a and b are equal.
TMyPoint PointAlongLine(const TMyPoint &a, const TMyPoint &b, float distance);
TMySPoint SPointAlongLine(const TMySPoint &a, const TMySPoint &b, float distance);
// The point distance from b across a->b, on its right or left.
void PerpendicularPoint(
    const TMyPoint &a, const TMyPoint &b, double distance, TMyPoint &result, bool right);
bool IsFartherThan(const TMyPoint &ref, const TMyPoint &a, const TMyPoint &b, double margin);

// The segment moved parallel by distance; pass the side through AdjustOffsetSide: -1 gives
// the left side of the direction, 0 the right side.
void OffsetLine(double x1, double y1, double x2, double y2, double distance, int side, double &ox1,
    double &oy1, double &ox2, double &oy2);
int AdjustOffsetSide(int side, double x1, double y1, double x2, double y2);

// The line as A*x + B*y = C with (A, B) a unit vector, A > 0 or A = 0 and B >= 0; equal
// points give zeros.
void LineNormalForm(double x1, double y1, double x2, double y2, double &a, double &b, double &c);
// Crossing of two infinite lines. Parallel lines (within 1e-4, or a line of two equal
// points) set parallel and give (x2, y2); two vertical lines on one X give (x1, y3).
void LineIntersection(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
    double y4, double &x, double &y, bool &parallel);
int OrientationSign(double ax, double ay, double bx, double by, double cx, double cy);
// Segments that cross or touch (an end on the other segment); collinear ones never do.
bool SegmentsIntersect(
    double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy);
bool SegmentsCross(const TMyPoint &a, const TMyPoint &b, const TMyPoint &c, const TMyPoint &d);
// True and the crossing when the segments intersect and their lines are not parallel;
// otherwise False and (0, 0).
bool SegmentIntersection(const TMyPoint &a, const TMyPoint &b, const TMyPoint &c, const TMyPoint &d,
    double &x, double &y);
bool SegmentIntersectionXY(double ax, double ay, double bx, double by, double cx, double cy,
    double dx, double dy, double &x, double &y);
// Foot of the perpendicular from (px, py); a line of two equal points gives that point.
void ProjectPointOnLine(
    double x1, double y1, double x2, double y2, double px, double py, double &x, double &y);

// Clockwise on the screen (and degenerate polygons); False for none.
bool IsClockwise(const TArrMyPoint &points);
// Area rounded to 5 decimals.
double PolygonArea(const TArrMyPoint &points);
// Centre of the circle through three points; a when two of them coincide or all are
// collinear.
TMyPoint CircumCenter(const TMyPoint &a, const TMyPoint &b, const TMyPoint &c);

TMySPoint BezierPoint(
    float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3, float percent);
// One smoothing pass of a curved polygon: n points become 2n - 1.
void BuildCurvedPoints(const TArrMyPoint &source, TArrMyPoint &target);

// Centre and radius of the arc with that bulge over the chord; radius 0 for bulge 0.
void ArcFromBulge(
    double x1, double y1, double x2, double y2, double bulge, TMyPoint &centre, double &radius);
// Appends p1, the steps points of the arc (the last on p2) and p2. A bulge of 0 appends p1
// and p2 only; fewer than one step appends nothing.
void BulgeToPolyline(
    const TMyPoint &p1, const TMyPoint &p2, double bulge, int steps, TArrMyPoint &points);

// Hit tests in pixels.
bool IsPointNearLine(const TPoint &p1, const TPoint &p2, const TPoint &p, int tolerance);
// Flattens the arc as a path on the canvas (which keeps no path afterwards).
bool IsPointNearArc(platform::canvas::TCanvas &canvas, const TPoint &p1, const TPoint &p2,
    const TPoint &p, double bulge, int tolerance);

// Appends the parts of text between separators to list; a separator not shorter than the
// text (an empty one included) adds the text whole.
void SplitText(const QString &text, const QString &separator, QStringList *list);

} // namespace plan
