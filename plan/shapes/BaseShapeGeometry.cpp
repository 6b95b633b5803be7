/*
 * Computes a shape's bounds, anchor points and length, answers whether a click hits it, and scales
 * or rotates its points. Nearly everything about size starts in boundsWithoutMargin; half the pen
 * width is then added on each side, and centre, edges and dimension are derived from that box. Hit
 * tests convert both the click and the shape to view pixels, so their tolerances do not depend on
 * the zoom. Transforms can read from a separate original shape, and the empirical scaling uses
 * this to try factors on a temporary copy until the measured size fits. Coordinates are calculated
 * as double and stored as Single, with infinity standing for out of range.
 */
#include "plan/shapes/BaseShape.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/Layer.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/Wall.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace plan {

namespace {

// A shape without a finite point keeps these bounds.
constexpr double emptyTopLeft = 100000;
// With no finite point the right edge stays left of the left edge: the width is -200000 before any
// pen margin. Code that needs a real extent can therefore test for a size above zero, as
// empiricScale does.
constexpr double emptyRightBottom = -100000;
// Hit tests compare pixels; far points saturate here instead of overflowing.
constexpr double pixelLimit = 134217728.0; // 2^27

bool isFinite(float x, float y)
{
    return std::isfinite(x) && std::isfinite(y);
}

// The rounded view pixel of a plan point; false for a point that is not finite, which
// therefore never hits.
bool viewPixel(const TPlanShapeHost &cad, float x, float y, TPoint &APixel)
{
    // Tested before and after the conversion, because a finite plan point can still overflow to
    // infinity once the view's zoom is applied.
    if (!isFinite(x, y))
        return false;
    const TMyPoint p = cad.DrawPointFromLogical(TMySPoint { x, y });
    if (!isFinite(p.X, p.Y))
        return false;
    // Clamped before rounding: converting a float that does not fit the integer type would be
    // undefined.
    APixel = RoundPoint(float(std::clamp(double(p.X), -pixelLimit, pixelLimit)),
        float(std::clamp(double(p.Y), -pixelLimit, pixelLimit)));
    return true;
}

double pixelDistance(const TPoint &a, const TPoint &b)
{
    return std::hypot(double(a.x()) - b.x(), double(a.y()) - b.y());
}

// A coordinate stored as Single: beyond its range it becomes infinite (and is then left out
// of bounds and hit tests) instead of an undefined conversion.
float toSingle(double value)
{
    // NaN fails both comparisons and is passed on as NaN, which isFinite rejects later just like
    // infinity.
    constexpr double maxSingle = std::numeric_limits<float>::max();
    if (value > maxSingle)
        return std::numeric_limits<float>::infinity();
    if (value < -maxSingle)
        return -std::numeric_limits<float>::infinity();
    return float(value);
}

TMyPoint boundPoint(double x, double y)
{
    TMyPoint p;
    p.X = toSingle(x);
    p.Y = toSingle(y);
    return p;
}

} // namespace

// The extremes of the points and help points. They start from the first finite point, so
// that plans in any unit and at any distance from the origin get their true bounds.
void TBaseShape::boundsWithoutMargin(TMyPoint &ATopLeft, TMyPoint &ARightBottom) const
{
    double left = emptyTopLeft, top = emptyTopLeft;
    double right = emptyRightBottom, bottom = emptyRightBottom;
    bool any = false;
    auto take = [&](float x, float y) {
        if (!isFinite(x, y))
            return;
        // The first finite point replaces all four start values. Taking minimum and maximum
        // against them instead would give a plan lying at 500000 a left edge of 100000.
        if (!any) {
            left = right = x;
            top = bottom = y;
            any = true;
            return;
        }
        left = std::min(left, double(x));
        right = std::max(right, double(x));
        top = std::min(top, double(y));
        bottom = std::max(bottom, double(y));
    };
    for (const TMyPoint &p : Points)
        take(p.X, p.Y);
    // Help points widen the bounds just like the outline's own points, so they must be up to date
    // before a size is read.
    for (const TMySPoint &p : HelpPoints)
        take(p.X, p.Y);
    ATopLeft = boundPoint(left, top);
    ARightBottom = boundPoint(right, bottom);
}

TMyPoint TBaseShape::GetTopLeftWithoutPenOffset() const
{
    TMyPoint tl, rb;
    boundsWithoutMargin(tl, rb);
    return tl;
}

TMyPoint TBaseShape::GetRightBottomWithoutPenOffset() const
{
    TMyPoint tl, rb;
    boundsWithoutMargin(tl, rb);
    return rb;
}

// The pen's width in plan metres. For a line width of 0.25 at ratio 100, b is 100 / 40 = 2.5 and
// the result is 0.25 / 0.025 * 2.5 / 1000 = 0.025 m. RatioForLineWidth fixes b at that same 2.5,
// whatever the plan's ratio is.
double TBaseShape::GetPenWidthOffset() const
{
    const double w = GetLineWidth();
    const double b = FOwner->RatioForLineWidth ? 2.5 : double(FOwner->Ratio()) / 40;
    // Millimetres of paper at 0.025 mm per point, scaled to metres of the plan.
    return w / 0.025 * b / 1000;
}

TMyPoint TBaseShape::GetTopLeft() const
{
    TMyPoint tl = GetTopLeftWithoutPenOffset();
    const double margin = GetPenWidthOffset();
    // Half the pen lies outside the outline on each side, so each corner moves out by half the
    // margin; a margin of zero leaves the bounds as they are.
    if (margin > 0)
        tl = boundPoint(tl.X - margin / 2, tl.Y - margin / 2);
    return tl;
}

TMyPoint TBaseShape::GetRightBottom() const
{
    TMyPoint rb = GetRightBottomWithoutPenOffset();
    const double margin = GetPenWidthOffset();
    if (margin > 0)
        rb = boundPoint(rb.X + margin / 2, rb.Y + margin / 2);
    return rb;
}

// Includes the pen: points spanning 4 m with a margin of 0.025 measure 4.025 m. The size therefore
// does not grow in exact proportion to a scale factor.
TMyPoint TBaseShape::GetDimension() const
{
    const TMyPoint tl = GetTopLeft();
    const TMyPoint rb = GetRightBottom();
    return boundPoint(double(rb.X) - tl.X, double(rb.Y) - tl.Y);
}

// A manual centre is returned as stored; otherwise it is the middle of the bounding box, not the
// centroid of the outline. The pen margin is equal on both sides and does not shift it.
TMyPoint TBaseShape::GetCenterPoint() const
{
    if (FCenterPointMode == cpmManual)
        return boundPoint(FCenterPoint.X, FCenterPoint.Y);
    const TMyPoint tl = GetTopLeft();
    const TMyPoint rb = GetRightBottom();
    return boundPoint((double(rb.X) - tl.X) / 2 + tl.X, (double(rb.Y) - tl.Y) / 2 + tl.Y);
}

// Stores the position only. GetCenterPoint keeps returning the middle of the bounds unless the
// mode is cpmManual, and the mode is not changed here.
void TBaseShape::SetCenterPoint(const TMyPoint &Value)
{
    FCenterPoint.X = Value.X;
    FCenterPoint.Y = Value.Y;
}

namespace {

// Numbers 1 to 7 run round the box from the top middle by way of the top right corner to the left
// middle, 9 is the centre, and any other number gives the top left corner. For a box from (0, 0)
// to (4, 2), 3 gives (4, 1), 5 gives (2, 2) and 6 gives (0, 2).
TMyPoint edgeOf(const TMyPoint &tl, const TMyPoint &rb, int edgeID)
{
    const double w2 = (double(rb.X) - tl.X) / 2;
    const double h2 = (double(rb.Y) - tl.Y) / 2;
    switch (edgeID) {
    case 1:
        return boundPoint(tl.X + w2, tl.Y);
    case 2:
        return boundPoint(rb.X, tl.Y);
    case 3:
        return boundPoint(rb.X, tl.Y + h2);
    case 4:
        return boundPoint(rb.X, rb.Y);
    case 5:
        return boundPoint(tl.X + w2, rb.Y);
    case 6:
        return boundPoint(tl.X, rb.Y);
    case 7:
        return boundPoint(tl.X, tl.Y + h2);
    case 9:
        return boundPoint(tl.X + w2, tl.Y + h2);
    default:
        return boundPoint(tl.X, tl.Y);
    }
}

} // namespace

TMyPoint TBaseShape::GetEdge(int edgeID) const
{
    return edgeOf(GetTopLeft(), GetRightBottom(), edgeID);
}

TMyPoint TBaseShape::GetEdgeWithoutPenOffset(int edgeID) const
{
    return edgeOf(GetTopLeftWithoutPenOffset(), GetRightBottomWithoutPenOffset(), edgeID);
}

TMyPoint TBaseShape::GetClosestEdge(const TMyPoint &AToPoint) const
{
    // The candidates lie inside the bounds by a, half of a small font size converted from pixels
    // to metres, so the inset in the plan depends on the current view.
    auto &canvas = FOwner->GetCanvas();
    const double a
        = std::fabs(FOwner->GetMeterFromPixel(FOwner->GetFontSize(0.5, canvas, false)) / 2);
    const TMyPoint tl = GetTopLeft();
    const TMyPoint rb = GetRightBottom();
    const double l = tl.X + a, t = tl.Y + a, r = rb.X - a, b = rb.Y - a;
    const double mx = l + (r - l) / 2, my = t + (b - t) / 2;
    const TMyPoint candidates[]
        = { boundPoint(l, t), boundPoint(r, t), boundPoint(r, b), boundPoint(l, b),
              boundPoint(mx, t), boundPoint(r, my), boundPoint(mx, b), boundPoint(l, my) };
    // Corners come before side middles in the list and only a strictly smaller distance replaces
    // the best one, so a tie goes to the earlier candidate.
    TMyPoint best = candidates[0];
    double bestDistance = PointDistance(candidates[0], AToPoint);
    for (const TMyPoint &c : candidates) {
        const double d = PointDistance(c, AToPoint);
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

// Adds up the straight distances between neighbouring points: (0, 0), (3, 0), (3, 4) gives 3 + 4 =
// 7. The closing edge of FCloseLastPoints is not included, and an empty list or a single point
// gives 0.
double TBaseShape::GetLaenge() const
{
    double length = 0;
    for (int i = 1; i < Points.size(); ++i)
        length += double(PointDistance(Points[i - 1], Points[i]));
    return length;
}

// Compares the stored coordinates exactly, without a tolerance. A single point counts as closed,
// an empty list does not, and FCloseLastPoints plays no part.
bool TBaseShape::IsClosed() const
{
    return !Points.isEmpty() && Points.first().X == Points.last().X
        && Points.first().Y == Points.last().Y;
}

// ---- Hit tests ----

int TBaseShape::IsClickedPoint(const TMyPoint &LogicalClickPos, TBaseShape *&AChildShape)
{
    AChildShape = nullptr;
    TPoint click;
    if (!viewPixel(*FOwner, LogicalClickPos.X, LogicalClickPos.Y, click))
        return -1;
    // Returns the first moveable point less than 8 pixels from the click, in list order, even if a
    // later one is nearer. -1 means no hit, which also covers a click position that is not finite.
    for (int i = 0; i < Points.size(); ++i) {
        TPoint p;
        if (Points[i].Moveable && viewPixel(*FOwner, Points[i].X, Points[i].Y, p)
            && pixelDistance(p, click) < 8)
            return i;
    }
    return -1;
}

// Works whether or not the centre mark is displayed; the tolerance of 10 pixels is slightly wider
// than the one for points.
bool TBaseShape::IsOverCenterPoint(const TMyPoint &LogicalClickPos)
{
    const TMyPoint centre = GetCenterPoint();
    TPoint click, p;
    return viewPixel(*FOwner, LogicalClickPos.X, LogicalClickPos.Y, click)
        && viewPixel(*FOwner, centre.X, centre.Y, p) && pixelDistance(p, click) < 10;
}

bool TBaseShape::IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
    TBaseShape *&AClickedShape, int ASensitivity)
{
    AClickedShape = nullptr;
    if (Points.size() < 2)
        return false;
    TPoint click;
    if (!viewPixel(*FOwner, LogicalClickPos.X, LogicalClickPos.Y, click))
        return false;
    platform::canvas::TCanvas &canvas = ACanvas ? *ACanvas : FOwner->GetCanvas();
    for (int i = 1; i < Points.size(); ++i) {
        TPoint a, b;
        // Only the segments touching a point that is not finite are skipped; the rest of the
        // outline can still be hit.
        if (!viewPixel(*FOwner, Points[i - 1].X, Points[i - 1].Y, a)
            || !viewPixel(*FOwner, Points[i].X, Points[i].Y, b))
            continue;
        // The start point's bulge decides the test. Arcs use a fixed tolerance of 8 pixels while
        // straight segments use ASensitivity; a NaN bulge compares unequal to 0 and is then turned
        // down by isfinite.
        const double bulge = Points[i - 1].bulge;
        const bool hit = bulge != 0
            ? std::isfinite(bulge) && IsPointNearArc(canvas, a, b, click, bulge, 8)
            : IsPointNearLine(a, b, click, ASensitivity);
        if (hit) {
            AClickedShape = this;
            return true;
        }
    }
    // The closing edge is not in the point list, so it needs its own test; it is treated as
    // straight with a tolerance of 8 pixels.
    if (FCloseLastPoints) {
        TPoint a, b;
        if (viewPixel(*FOwner, Points.first().X, Points.first().Y, a)
            && viewPixel(*FOwner, Points.last().X, Points.last().Y, b)
            && IsPointNearLine(a, b, click, 8)) {
            AClickedShape = this;
            return true;
        }
    }
    return false;
}

// ---- Transforms ----

void TBaseShape::Scale(const TMyPoint &CP, double scaleFX, double scaleFY,
    const TBaseShape *AOriginalShape, platform::canvas::TCanvas *)
{
    // Reading from an original lets a caller apply a changing factor repeatedly without the
    // results building up; without one the shape scales its current points. Each coordinate keeps
    // its direction from CP: with CP.X = 2 and factor 2, x = 5 becomes 2 + 3 * 2 = 8.
    const TBaseShape &original = AOriginalShape ? *AOriginalShape : *this;
    const qsizetype count = std::min(Points.size(), original.Points.size());
    // The list detached once, not at every point; a shape scaled from itself reads each
    // coordinate before it writes it.
    TMyPoint *target = count > 0 ? Points.data() : nullptr;
    const TMyPoint *source = count > 0 ? original.Points.constData() : nullptr;
    for (qsizetype i = 0; i < count; ++i) {
        target[i].X = toSingle(CP.X + (double(source[i].X) - CP.X) * scaleFX);
        target[i].Y = toSingle(CP.Y + (double(source[i].Y) - CP.Y) * scaleFY);
    }
    FRefPt.X = toSingle(CP.X + (double(original.FRefPt.X) - CP.X) * scaleFX);
    FRefPt.Y = toSingle(CP.Y + (double(original.FRefPt.Y) - CP.Y) * scaleFY);
    FScaleTemp = TMySPoint { CP.X, CP.Y };
    // The reciprocals are kept, so factor 2 stores 0.5; a factor of 0 stores 1 to avoid a division
    // by zero.
    FScaleTempX = scaleFX != 0 ? 1 / scaleFX : 1;
    FScaleTempY = scaleFY != 0 ? 1 / scaleFY : 1;
}

void TBaseShape::Rotate(
    const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape, platform::canvas::TCanvas *)
{
    // A shape that may not rotate keeps its points, angle and temporary scale centre all
    // unchanged.
    if (!FCanRotate)
        return;
    const TBaseShape &original = AOriginalShape ? *AOriginalShape : *this;
    // A copy with fewer points leaves the remaining points where they are.
    const qsizetype count = std::min(Points.size(), original.Points.size());
    for (qsizetype i = 0; i < count; ++i) {
        double x = 0, y = 0;
        RotatePoint(original.Points[i].X, original.Points[i].Y, CP.X, CP.Y, Angle, x, y);
        Points[i].X = toSingle(x);
        Points[i].Y = toSingle(y);
    }
    // Based on the original's angle, matching the points above: Angle is the total turn from the
    // original, not an increment since the last call.
    FAngle = toSingle(original.FAngle + Angle);
    FScaleTemp = TMySPoint { CP.X, CP.Y };
}

// Finds the factor that brings the measured width or height to ANewSize. It tries the plain ratio
// first, then walks in steps of 5 percent until the target is passed, and finally halves the
// interval. This shape is not modified; 1 is returned when no factor can be determined.
double TBaseShape::empiricScale(double ANewSize, const TMyPoint &AScalePT, bool AHorizontal)
{
    std::unique_ptr<TBaseShape> work(FOwner->NewShape(FOwner->GetShapeType(this)));
    if (!work)
        return 1;
    auto sizeAt = [&](double s) {
        // Every trial starts from a fresh copy, so that neither points nor derived outlines carry
        // over from the factor tried before.
        work->Assign(this);
        work->Scale(AScalePT, AHorizontal ? s : 1, AHorizontal ? 1 : s, this, &FOwner->GetCanvas());
        // A stair's bounds take in its outlines, which follow the scaled width.
        if (auto *stair = dynamic_cast<TStair *>(work.get()))
            stair->RefreshHelpPoints();
        // A wall set's bounds follow its outline, which the scaling leaves as it was.
        if (auto *walls = dynamic_cast<TWallSet *>(work.get())) {
            if (AHorizontal) {
                TPolyPolygonArr pieces;
                walls->GetDrawPolyPolygonREAL(pieces, -1, false, true, true);
            } else {
                walls->RefreshHelpPoints();
            }
        }
        // A point scaled beyond the range of a Single leaves the bounds; the trial then
        // has no meaningful size.
        for (const TMyPoint &p : work->Points) {
            if (!isFinite(p.X, p.Y))
                return std::numeric_limits<double>::infinity();
        }
        const TMyPoint d = work->GetDimension();
        return double(AHorizontal ? d.X : d.Y);
    };
    const TMyPoint own = GetDimension();
    const double size = AHorizontal ? own.X : own.Y;
    // A shape without extent (or without a finite point) cannot be brought to a size by
    // scaling.
    if (!(size > 0) || !std::isfinite(size) || !std::isfinite(ANewSize))
        return 1;
    // The ratio is only a first guess because the pen margin does not scale. With points 4 m wide,
    // a margin of 0.1 and a target of 8.1, s0 = 8.1 / 4.1 = 1.976 measures only 8.002. One step up
    // gives 2.074 and 8.398, and halving then closes in on 2.
    const double s0 = ANewSize / size;
    const double w0 = sizeAt(s0);
    if (w0 == ANewSize || !std::isfinite(w0))
        return s0;

    double s1 = s0, w1 = w0;
    const double step = w0 < ANewSize ? 1.05 : 0.95;
    // The step count is capped because a shape whose measured size does not respond to the factor
    // would never pass the target.
    for (int i = 0; i < 1001; ++i) {
        s1 *= step;
        w1 = sizeAt(s1);
        if (!std::isfinite(w1))
            break;
        if (step > 1 ? w1 > ANewSize : w1 < ANewSize)
            break;
    }
    // The walk ran out of the Single range before enclosing the target, so the plain ratio is the
    // best answer left.
    if (!std::isfinite(w1))
        return s0;
    // The names refer to the measured size: lower is the factor that gave the smaller result,
    // which is s1 after a walk downwards.
    double lower = s0, upper = s1;
    if (w1 < w0)
        std::swap(lower, upper);
    double m = s0;
    // Ten halvings divide the last interval by 1024. If the walk stopped after one step, its width
    // of 5 percent shrinks to about 0.005 percent of s0.
    for (int i = 0; i < 10; ++i) {
        m = (lower + upper) / 2;
        const double w = sizeAt(m);
        if (!std::isfinite(w))
            break;
        if (w >= ANewSize)
            upper = m;
        if (w <= ANewSize)
            lower = m;
        if (std::fabs(w - ANewSize) < 1e-100)
            break;
    }
    return m;
}

double TBaseShape::Get_Empiric_ScaleX(double ANewWidth, const TMyPoint &AScalePT)
{
    return empiricScale(ANewWidth, AScalePT, true);
}

double TBaseShape::Get_Empiric_ScaleY(double ANewHeight, const TMyPoint &AScalePT)
{
    return empiricScale(ANewHeight, AScalePT, false);
}

// Only a list that IsClockwise rejects is reversed, so points already in that order keep their
// first point.
void TBaseShape::MakePoints_UZS()
{
    if (IsClockwise(Points))
        return;
    std::reverse(Points.begin(), Points.end());
}

} // namespace plan
