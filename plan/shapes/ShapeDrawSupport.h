#pragma once

#include "plan/core/ExportUtils.h"
#include "plan/core/MyPoint.h"

#include <QList>
#include <QPointF>

namespace platform::canvas {
class TCanvas;
}

namespace plan {

class TPlanShapeHost;

// What the shapes' drawing reads of the control's paint state, and the pixel helpers that
// keep far, huge and non-finite outlines drawable. No state of its own beyond the control's.

// The host's answer, taken from its last paint's count of selected top-level shapes (at most
// 100): only then do shapes show their length labels and the names under their frames.
bool CanDrawSelectionDetails(const TPlanShapeHost &ACad);
// How many shapes the dynamic group spans: the selected top-level shapes.
int DynamicGroupObjectCount(const TPlanShapeHost &ACad);
// The editor's snapped mouse point in plan metres (the length label follows it while a vertex
// is being moved).
TMyPoint SnapPoint(const TPlanShapeHost &ACad);
// The list the CAD export reads after a shape has added its primitives.
TExportUtils &ExportUtilOf(TPlanShapeHost &ACad);

// A list lent from a per-thread pool for the length of one drawing call, so that drawing
// many small outlines does not allocate a list for each. It starts empty and goes back
// emptied with its capacity; loans may nest, each one is a list of its own. Made for pixels
// (QPointF) and rounded pixels (TPoint) only.
template <typename T>
class TScratchList
{
public:
    TScratchList();
    ~TScratchList();
    TScratchList(const TScratchList &) = delete;
    TScratchList &operator=(const TScratchList &) = delete;
    QList<T> &operator*() { return *FList; }
    QList<T> *operator->() { return FList; }

private:
    QList<T> *FList;
};
extern template class TScratchList<QPointF>;
extern template class TScratchList<TPoint>;
using TPixelScratch = TScratchList<QPointF>;
using TPointScratch = TScratchList<TPoint>;

// The view pixel of a plan point, not rounded (DrawPointFromLogical).
QPointF ViewPixel(const TPlanShapeHost &ACad, const TMyPoint &APoint);
// The same in double precision throughout, for points computed in metres.
QPointF ViewPixelD(const TPlanShapeHost &ACad, double AX, double AY);

// The pixels to which LineToWithBulge draws its line-to calls for the segment from (X1, Y1)
// to (X2, Y2) in plan metres: the truncated end pixel for a straight segment, else the arc's
// 22 points (its start, 20 steps, its end). A bulge that is not finite draws straight.
QList<QPointF> BulgeSegmentTargets(
    const TPlanShapeHost &ACad, double X1, double Y1, double X2, double Y2, double ABulge);

// Whether every point is finite and lies in the band around the canvas, so that it can be
// handed to the canvas as it is.
bool InPixelBand(const platform::canvas::TCanvas &ACanvas, const QList<QPointF> &APoints);
// The polyline through the pixel points, from a move to the first one (AMoveFirst) or on
// from the canvas's pen position: PolylineTo through all of them. Points off the band or not
// finite are clipped away: strokes then break into runs, a recorded path keeps one figure
// whose inside is the same within the band.
void DrawPixelPolyline(
    platform::canvas::TCanvas &ACanvas, const QList<QPointF> &APoints, bool AMoveFirst);
// A filled polygon in the canvas's pen and brush, clipped to the band.
void DrawPixelPolygon(platform::canvas::TCanvas &ACanvas, const QList<QPointF> &APoints);

} // namespace plan
