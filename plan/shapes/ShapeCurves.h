#pragma once

#include "plan/core/MyPoint.h"

#include <QList>
#include <QPointF>

#include <memory>

namespace platform::canvas {
class TCanvas;
}

namespace plan {

class TBaseShape;
class TPlanShapeHost;

// The outlines of the plain shapes in view pixels: Bezier chains, polygons and the steps
// that every shape's drawing shares. Curves that reach far off the canvas, or hold points
// that are not finite, are drawn and hit-tested as their clipped flattened polyline, so that
// any plan at any zoom draws in bounded time.

// The flatness (pixels) of every flattened curve: hit tests answer the same on every run.
constexpr double CurveFlatness = 0.25;

// The view pixels of the points from AFrom on, not rounded.
QList<QPointF> ShapeViewPixels(const TPlanShapeHost &ACad, const TArrMyPoint &APoints, qsizetype AFrom = 0);

// A chain of cubic segments (3n + 1 pixel points, a trailing remainder ignored): a move to
// the first point and one PolyBezier, or (AMoveFirst false) PolyBezierTo from the canvas's
// pen position through the points after the first.
void DrawPixelBezier(platform::canvas::TCanvas &ACanvas, const QList<QPointF> &APoints,
    bool AMoveFirst);

// The points of the chain flattened at CurveFlatness, the first point included; pieces
// wholly outside AKeep (when given) keep only their end points.
QList<QPointF> FlattenPixelBezier(const QList<QPointF> &APoints, const QRectF *AKeep = nullptr);
// Whether a point of the flattened chain lies closer than ADistance (strictly) to AClick.
bool IsNearPixelBezier(const QList<QPointF> &APoints, const QPointF &AClick, double ADistance);

// The hit test of a filled outline: with fewer than three points near a segment (no closing
// one) within ASensitivity, else inside under the alternate fill rule.
bool IsInPixelPolygon(const QList<QPointF> &APoints, const QPointF &AClick, int ASensitivity);

// The pen of the drawing: only the width in quick mode, else the shape's pen, replaced by the
// selection pen for a selected shape on the screen.
void SetShapeDrawPen(TBaseShape &AShape, platform::canvas::TCanvas &ACanvas, bool AQuickDraw,
    bool APrint);
// After the outline, on the screen outside quick mode: frame and centre point of a selected
// shape as asked, then the marks of the selected points.
void DrawShapeMarks(TBaseShape &AShape, platform::canvas::TCanvas &ACanvas,
    bool ADrawSelectedFrame, bool ADrawCenterPoint, bool AQuickDraw, bool APrint);
// Whether the click lies inside the shape's region (screen colours); false for a click that
// is not finite.
bool IsInShapeRegion(TBaseShape &AShape, platform::canvas::TCanvas *ACanvas,
    const TMyPoint &AClick);

// The extremes of the finite points given to it; points that are not finite are left out.
class TFiniteBounds
{
public:
    void Take(float x, float y);
    void Take(const TArrMyPoint &APoints, qsizetype AFrom = 0);
    bool Any() const { return FAny; }
    TMyPoint TopLeft() const { return MyPoint(FLeft, FTop); }
    TMyPoint RightBottom() const { return MyPoint(FRight, FBottom); }

private:
    bool FAny = false;
    float FLeft = 0, FTop = 0, FRight = 0, FBottom = 0;
};

// The bounds of the cubic chain that starts at index AFirst (control points AFirst + 3s to
// AFirst + 3s + 3 for every whole segment s), sampled at 1 to 100 percent of each segment
// and starting from point AFirst. Points that are not finite are left out; without a finite
// point the bounds are (-1, -1) and (-100000, -100000).
void SampleBezierBounds(const TArrMyPoint &APoints, qsizetype AFirst, TMyPoint &ATopLeft,
    TMyPoint &ARightBottom);

// Whether the pixel point is finite.
bool IsFinitePixel(const QPointF &APoint);

} // namespace plan
