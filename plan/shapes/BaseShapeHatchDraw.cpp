#include "plan/shapes/BaseShape.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Region.h"

#include <algorithm>
#include <cmath>
#include <limits>

// A shape's hatch: line families walked across the shape's bounds and cut by its region,
// or diagonal colour stripes.

namespace plan {

using platform::canvas::TCanvas;
using platform::canvas::TRegion;

namespace {

// A family needing more lines across the bounds than this, or more dash steps in all, is
// drawn as nothing and logged: its offsets or dashes are too small for its shape (values
// read from a file can be 1e-9) and drawing it would take practically forever.
constexpr double MaxHatchLines = 100000;
constexpr double MaxHatchDashSteps = 20000000;

// How far the line through a start point reaches when testing whether it crosses the bounds.
constexpr double LineReach = 100000;

constexpr double degToRad = 0.017453292519943295;

// The shape's bounds with pen margin, their centre and diagonal.
struct HatchBounds
{
    double Left, Top, Right, Bottom, Cx, Cy, D;
};

// Puts the clip back to the shape's container region (or none) and forgets any path when
// the hatch is left, also by an exception: a later shape must not stay cut to this one.
class ClipGuard
{
public:
    ClipGuard(TCanvas &ACanvas, const TRegion *AContainer)
        : FCanvas(ACanvas)
        , FContainer(AContainer)
    {
    }
    ~ClipGuard()
    {
        if (FCanvas.InPath())
            FCanvas.AbortPath();
        FCanvas.SelectClipRgn(FContainer);
    }
    ClipGuard(const ClipGuard &) = delete;
    ClipGuard &operator=(const ClipGuard &) = delete;

private:
    TCanvas &FCanvas;
    const TRegion *FContainer;
};

// The pixel rectangle outside of which nothing of the hatch can show: the clip's box on the
// canvas's image, one pixel wider for the dots.
QRectF visibleBox(const TCanvas &ACanvas, const TRegion &AClip)
{
    const platform::canvas::TRect box = AClip.BoundingBox();
    QRectF r(QPointF(box.Left - 1, box.Top - 1), QPointF(box.Right + 1, box.Bottom + 1));
    const QSize size = ACanvas.ImageSize();
    if (!size.isEmpty())
        r = r.intersected(QRectF(-1, -1, size.width() + 2, size.height() + 2));
    return r;
}

// One line family of the hatch, walked in plan metres and drawn in pixels.
class LineFamilyWalk
{
public:
    LineFamilyWalk(const TPlanShapeHost &ACad, TCanvas &ACanvas, const QRectF &AVisible,
        const TSchraffur &AFamily, const TSchraffur &AFirst, double AShapeAngle,
        const HatchBounds &ABounds)
        : FCad(ACad)
        , FCanvas(ACanvas)
        , FVisible(AVisible)
        , FFamily(AFamily)
        , FB(ABounds)
    {
        FRotate = AFamily.RotateWithShape ? AShapeAngle : 0;
        const double direction = AFamily.Angle + FRotate;
        FDirX = std::cos(direction * degToRad);
        FDirY = std::sin(direction * degToRad);
        FDx0 = (double(AFamily.InsP.X) - AFirst.InsP.X) * AFamily.Scale;
        FDy0 = (double(AFamily.InsP.Y) - AFirst.InsP.Y) * AFamily.Scale;
        FStepX = -AFamily.XOffset * AFamily.Scale;
        FStepY = AFamily.YOffset * AFamily.Scale;
        for (double dash : AFamily.LinienSegs)
            FPeriod += std::abs(dash * AFamily.Scale);
        FPixelsPerMeter = ACad.GetPixelFromMeter(1);
    }

    // Nothing for a family without a period; false when the family exceeds the limits (it is
    // then not drawn at all).
    bool Draw()
    {
        if (!(FPeriod > 0))
            return true;
        if (!std::isfinite(FPeriod) || !std::isfinite(FStepX) || !std::isfinite(FStepY)
            || !std::isfinite(FDx0) || !std::isfinite(FDy0))
            return false;
        FRepeats = std::trunc(FB.D / FPeriod) + 1;
        // The step from line to line as the start points take it: turned with the shape
        // when the family turns with it, like the lines' direction.
        double stepX = FStepX, stepY = FStepY;
        if (FFamily.RotateWithShape) {
            double rx = 0, ry = 0;
            RotatePoint(FB.Cx + FStepX, FB.Cy + FStepY, FB.Cx, FB.Cy, FRotate, rx, ry);
            stepX = rx - FB.Cx;
            stepY = ry - FB.Cy;
        }
        const double across = std::abs(-stepX * FDirY + stepY * FDirX);
        // Lines whose step runs along them all lie on the first one.
        const bool oneLine = !(across > 1e-9 * std::hypot(stepX, stepY));
        const double lines = oneLine ? 1 : FB.D / across + 2;
        const double steps = lines * 2 * (FRepeats + 1) * double(FFamily.LinienSegs.size());
        if (!(lines <= MaxHatchLines) || !(steps <= MaxHatchDashSteps))
            return false;
        if (oneLine) {
            drawLine(startPoint(0));
            return true;
        }
        const long maxRun = long(lines) + 2;
        for (int direction : { 1, -1 }) {
            for (long k = direction > 0 ? 0 : -1; std::abs(k) <= maxRun; k += direction) {
                const QPointF s = startPoint(k);
                drawLine(s);
                if (!crossesBounds(s))
                    break;
            }
        }
        return true;
    }

private:
    QPointF startPoint(long k) const
    {
        double x = FB.Cx + FDx0 + double(k) * FStepX;
        double y = FB.Cy + FDy0 + double(k) * FStepY;
        if (FFamily.RotateWithShape) {
            double rx = 0, ry = 0;
            RotatePoint(x, y, FB.Cx, FB.Cy, FRotate, rx, ry);
            x = rx;
            y = ry;
        }
        return QPointF(x, y);
    }

    bool crossesBounds(const QPointF &s) const
    {
        const auto point = [](double x, double y) { return MyPoint(float(x), float(y)); };
        const TMyPoint a = point(s.x() - FDirX * LineReach, s.y() - FDirY * LineReach);
        const TMyPoint b = point(s.x() + FDirX * LineReach, s.y() + FDirY * LineReach);
        const TMyPoint tl = point(FB.Left, FB.Top), tr = point(FB.Right, FB.Top);
        const TMyPoint br = point(FB.Right, FB.Bottom), bl = point(FB.Left, FB.Bottom);
        return SegmentsCross(a, b, tl, tr) || SegmentsCross(a, b, tr, br)
            || SegmentsCross(a, b, br, bl) || SegmentsCross(a, b, bl, tl);
    }

    // Moves the start by whole periods to where it lies nearest the centre, so that the dash
    // pattern stays in phase from line to line while the walks start near the middle.
    QPointF nearCentre(const QPointF &s) const
    {
        if (std::abs(FFamily.XOffset) < 0.000001)
            return s;
        const double t = (FB.Cx - s.x()) * FDirX + (FB.Cy - s.y()) * FDirY;
        const double m = std::floor(std::abs(t) / FPeriod + 0.5);
        const double shift = (t > 0 ? m : -m) * FPeriod;
        return QPointF(s.x() + shift * FDirX, s.y() + shift * FDirY);
    }

    void drawDash(const QPointF &a, const QPointF &b, double dash)
    {
        if (dash < 0)
            return;
        const QPointF end = dash > 0 ? b : a;
        // Dashes that cannot reach the visible box are cut away by the clip anyway.
        if (std::max(a.x(), end.x()) < FVisible.left()
            || std::min(a.x(), end.x()) > FVisible.right()
            || std::max(a.y(), end.y()) < FVisible.top()
            || std::min(a.y(), end.y()) > FVisible.bottom())
            return;
        const int x1 = PixelCoordinate(a.x()), y1 = PixelCoordinate(a.y());
        FCanvas.MoveTo(x1, y1);
        if (dash > 0)
            FCanvas.LineTo(PixelCoordinate(b.x()), PixelCoordinate(b.y()));
        else
            FCanvas.LineTo(x1 + 1, y1 + 1);
    }

    void drawLine(const QPointF &start)
    {
        const QPointF s = nearCentre(start);
        const QPointF origin = ViewPixelD(FCad, s.x(), s.y());
        if (!std::isfinite(origin.x()) || !std::isfinite(origin.y()))
            return;
        // Only the periods that reach the visible box are walked: the others are cut away by
        // the clip anyway. Positions along the line are whole periods from the start, so the
        // dashes keep their phase.
        double tMin = 0, tMax = 0;
        if (!visibleSpan(origin, tMin, tMax))
            return;
        const qsizetype count = FFamily.LinienSegs.size();
        QList<QPointF> steps;
        steps.reserve(count);
        double period = 0;
        for (double dash : FFamily.LinienSegs) {
            const double length = std::abs(dash * FFamily.Scale) * FPixelsPerMeter;
            period += length;
            steps.append(QPointF(FDirX * length, FDirY * length));
        }
        if (!(period > 0))
            return;
        const double repeats = FRepeats + 1;
        for (int direction : { 1, -1 }) {
            // Periods r of this walk cover direction x [r, r + 1] periods along the line.
            const double from = direction > 0 ? tMin : -tMax;
            const double to = direction > 0 ? tMax : -tMin;
            const double first = std::max(0.0, std::floor(from / period));
            const double last = std::min(repeats - 1, std::floor(to / period));
            QPointF current = origin + direction * first * period * QPointF(FDirX, FDirY);
            for (double r = first; r <= last; ++r) {
                for (qsizetype j = 0; j < count; ++j) {
                    const qsizetype i = direction > 0 ? j : count - 1 - j;
                    const QPointF next = current + direction * steps[i];
                    drawDash(current, next, FFamily.LinienSegs[i]);
                    current = next;
                }
            }
        }
    }

    // The stretch of the line through the pixel origin (as distances along it) that lies in
    // the visible box; false when the line misses the box.
    bool visibleSpan(const QPointF &AOrigin, double &ATMin, double &ATMax) const
    {
        constexpr double margin = 2;
        ATMin = -std::numeric_limits<double>::infinity();
        ATMax = std::numeric_limits<double>::infinity();
        const auto clip = [&](double start, double direction, double low, double high) {
            if (direction == 0)
                return start >= low && start <= high;
            double t1 = (low - start) / direction, t2 = (high - start) / direction;
            if (t1 > t2)
                std::swap(t1, t2);
            ATMin = std::max(ATMin, t1);
            ATMax = std::min(ATMax, t2);
            return ATMin <= ATMax;
        };
        return clip(AOrigin.x(), FDirX, FVisible.left() - margin, FVisible.right() + margin)
            && clip(AOrigin.y(), FDirY, FVisible.top() - margin, FVisible.bottom() + margin);
    }

    const TPlanShapeHost &FCad;
    TCanvas &FCanvas;
    QRectF FVisible;
    const TSchraffur &FFamily;
    HatchBounds FB;
    double FRotate = 0;
    double FDirX = 1, FDirY = 0;
    double FDx0 = 0, FDy0 = 0, FStepX = 0, FStepY = 0;
    double FPeriod = 0;
    double FRepeats = 0;
    double FPixelsPerMeter = 1;
};

// A stored colour value as a colour; values that are no colour draw black.
TColor storedColor(double AValue)
{
    if (!std::isfinite(AValue) || std::abs(AValue) > double(std::numeric_limits<TColor>::max()))
        return 0;
    return TColor(std::trunc(AValue));
}

} // namespace

void TBaseShape::DrawSchraffur(TCanvas &ACanvas, bool APrint, const TRegion *AParentHRGN)
{
    if (!FPreCalcVisible || Schraffur.isEmpty())
        return;
    const ClipGuard guard(ACanvas, FContainerRegion);
    SetPenPropertiesSettings(ACanvas, APrint);
    TRegion region = *GetRegionOfShape(ACanvas, APrint);
    if (AParentHRGN) {
        TRegion combined;
        combined.CombineRgn(region, *AParentHRGN, platform::canvas::TRegionCombine::RGN_AND);
        region = combined;
    }
    if (FOwner->FINPDFPRINTINGMODE) {
        // A PDF canvas takes the clip only after something has been drawn.
        ACanvas.MoveTo(0, 0);
        ACanvas.LineTo(0, 0);
    }
    TRegion clip = region;
    if (FContainerRegion)
        clip.CombineRgn(region, *FContainerRegion, platform::canvas::TRegionCombine::RGN_AND);
    ACanvas.SelectClipRgn(&clip);

    const TMyPoint tl = GetTopLeft(), rb = GetRightBottom();
    if (!IsDrawable(tl) || !IsDrawable(rb))
        return;
    HatchBounds bounds { tl.X, tl.Y, rb.X, rb.Y, 0, 0, 0 };
    bounds.Cx = (bounds.Left + bounds.Right) / 2;
    bounds.Cy = (bounds.Top + bounds.Bottom) / 2;
    bounds.D = std::hypot(bounds.Right - bounds.Left, bounds.Bottom - bounds.Top);
    const QRectF visible = visibleBox(ACanvas, clip);
    if (clip.IsEmpty() || visible.isEmpty())
        return;

    for (qsizetype i = 0; i < Schraffur.size(); ++i) {
        const TSchraffur &family = Schraffur[i];
        bool drawn = true;
        if (family.XOffset == ColorDiagMarker) {
            drawn = drawColorStripes(
                ACanvas, family, bounds.Left, bounds.Top, bounds.Right, bounds.Bottom);
        } else {
            drawn = LineFamilyWalk(
                *FOwner, ACanvas, visible, family, Schraffur.first(), FAngle, bounds)
                        .Draw();
        }
        if (!drawn) {
            FOwner->LogFile().Log(
                QStringLiteral("Hatch family %1 of object %2 not drawn: its spacing or dashes are "
                               "too small for its bounds")
                    .arg(i)
                    .arg(FGUID));
        }
    }
}

bool TBaseShape::drawColorStripes(TCanvas &ACanvas, const TSchraffur &AFamily, double ALeft,
    double ATop, double ARight, double ABottom)
{
    const double w = AFamily.YOffset * 0.2;
    if (!(w > 0.002))
        return true;
    const double d = std::max(ARight - ALeft, ABottom - ATop) / 2;
    const double stripes = (ABottom - ATop + 2 * d) / w;
    if (!(stripes <= MaxHatchLines))
        return false;
    const qsizetype classes = AFamily.LinienSegs.size() + 2;
    const double angle = AFamily.Angle + (AFamily.RotateWithShape ? double(FAngle) : 0);
    const double cx = (ALeft + ARight) / 2, cy = (ATop + ABottom) / 2;
    ACanvas.Pen().Width = 0;
    const auto corner = [&](double x, double y) {
        double rx = 0, ry = 0;
        RotatePoint(x, y, cx, cy, angle, rx, ry);
        return ViewPixelD(*FOwner, rx, ry);
    };
    double y = ATop - d;
    while (y < ABottom + d) {
        for (qsizetype c = 0; c < classes; ++c, y += w) {
            if (c == 1 && !FSolidFuellung)
                continue;
            const TColor color = c == 0 ? GetDrawColor()
                : c == 1                ? GetBrushColor()
                                        : storedColor(AFamily.LinienSegs[c - 2]);
            ACanvas.Pen().Color = color;
            ACanvas.Brush().Color = color;
            ACanvas.Brush().Style = TBrushStyle::bsSolid;
            DrawPixelPolygon(ACanvas,
                { corner(ALeft - d, y), corner(ARight + d, y), corner(ARight + d, y + w),
                    corner(ALeft - d, y + w) });
        }
    }
    return true;
}

} // namespace plan
