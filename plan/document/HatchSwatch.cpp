#include "plan/core/GeometricOps.h"
#include "plan/document/HatchLibrary.h"
#include "plan/document/ZokCad.h"
#include "plan/document/ZokCadHourGlass.h"

#include <QList>

#include <algorithm>
#include <cmath>

// The pattern picker's swatches: a pattern drawn at a fixed size on a small bitmap.

namespace plan {

using platform::canvas::TCanvas;
using platform::canvas::TColor;
using platform::canvas::TRect;

namespace {

// A family needing more lines across the swatch, or more dash periods along a line, than
// this is drawn as nothing: its offsets or dashes are too small to show and would take
// practically forever (values read from a file can be 1e-9).
constexpr double MaxSwatchSteps = 20000;

// How far the line through a start point reaches when testing whether it crosses the area.
constexpr double LineReach = 100000;

struct PointF
{
    double X;
    double Y;
};

double SquaredDistance(const PointF &a, const PointF &b)
{
    return (a.X - b.X) * (a.X - b.X) + (a.Y - b.Y) * (a.Y - b.Y);
}

void DrawSegment(TCanvas &ACanvas, const PointF &a, const PointF &b)
{
    ACanvas.MoveTo(static_cast<int>(std::lround(a.X)), static_cast<int>(std::lround(a.Y)));
    ACanvas.LineTo(static_cast<int>(std::lround(b.X)), static_cast<int>(std::lround(b.Y)));
}

// A one-pixel frame in the colour, along the rectangle's inner edge.
void FrameRectangle(TCanvas &ACanvas, const TRect &r, TColor color)
{
    ACanvas.Brush().Color = color;
    ACanvas.Pen().Color = color;
    ACanvas.Pen().Width = 1;
    if (r.IsEmpty())
        return;
    ACanvas.Polyline({ QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Top),
        QPoint(r.Right - 1, r.Bottom - 1), QPoint(r.Left, r.Bottom - 1), QPoint(r.Left, r.Top) });
}

void DrawSwatchFrames(TCanvas &ACanvas, const TRect &ARect)
{
    FrameRectangle(ACanvas, TRect { 1, 1, ARect.Right - 1, ARect.Bottom - 1 }, 0x808080);
    FrameRectangle(ACanvas, ARect, 0);
}

// One family of a swatch: its lines through the start points C + (u - k dx, v + k dy).
class SwatchFamily
{
public:
    SwatchFamily(const TSchraffur &family, const PointF &origin, double g, const PointF &centre,
        const TRect &area)
        : FFamily(family)
        , FCentre(centre)
        , FArea(area)
    {
        FU = origin.X;
        FV = origin.Y;
        FDx = family.XOffset * g;
        FDy = family.YOffset * g;
        const double r = family.Angle * 0.017453292519943295;
        FDirX = std::cos(r);
        FDirY = std::sin(r);
        for (double value : family.LinienSegs) {
            const double length = std::abs(value * g);
            FPeriod += length;
            FSteps.append({ FDirX * length, FDirY * length });
        }
    }

    void Draw(TCanvas &ACanvas, double diagonal)
    {
        if (!(FPeriod > 0) || !std::isfinite(FPeriod))
            return;
        const double n = std::trunc(diagonal / 2 / FPeriod) + 3;
        // Distance between neighbouring lines, across them.
        const double across = std::abs(FDx * FDirY + FDy * FDirX);
        if (n > MaxSwatchSteps || (across > 0 && diagonal / across > MaxSwatchSteps))
            return;
        FPeriods = static_cast<int>(n);
        if (!(across > 1e-9)) {
            // All lines of the family coincide: the one line is drawn once.
            DrawLine(ACanvas, StartPoint(0));
            return;
        }
        for (int step : { 1, -1 }) {
            for (long k = step > 0 ? 0 : -1;; k += step) {
                const PointF s = StartPoint(k);
                DrawLine(ACanvas, s);
                if (!CrossesArea(s))
                    break;
            }
        }
    }

private:
    PointF StartPoint(long k) const
    {
        return { FCentre.X + FU - k * FDx, FCentre.Y + FV + k * FDy };
    }

    bool CrossesArea(const PointF &s) const
    {
        const TMyPoint a = MyPoint(static_cast<float>(s.X - FDirX * LineReach),
            static_cast<float>(s.Y - FDirY * LineReach));
        const TMyPoint b = MyPoint(static_cast<float>(s.X + FDirX * LineReach),
            static_cast<float>(s.Y + FDirY * LineReach));
        const float l = static_cast<float>(FArea.Left), t = static_cast<float>(FArea.Top);
        const float r = static_cast<float>(FArea.Right), bt = static_cast<float>(FArea.Bottom);
        return SegmentsCross(a, b, MyPoint(l, t), MyPoint(r, t))
            || SegmentsCross(a, b, MyPoint(r, t), MyPoint(r, bt))
            || SegmentsCross(a, b, MyPoint(r, bt), MyPoint(l, bt))
            || SegmentsCross(a, b, MyPoint(l, bt), MyPoint(l, t));
    }

    // Moves the start point by whole periods to where it is nearest the centre, so that the
    // walks of n periods either way cover the area while keeping the dash phase.
    PointF NearCentre(PointF s) const
    {
        if (std::abs(FFamily.XOffset) < 0.000001)
            return s;
        const PointF ahead { s.X + FDirX * FPeriod, s.Y + FDirY * FPeriod };
        const PointF behind { s.X - FDirX * FPeriod, s.Y - FDirY * FPeriod };
        const double sign
            = SquaredDistance(ahead, FCentre) < SquaredDistance(behind, FCentre) ? 1.0 : -1.0;
        double best = SquaredDistance(s, FCentre);
        for (;;) {
            const PointF next { s.X + sign * FDirX * FPeriod, s.Y + sign * FDirY * FPeriod };
            const double d = SquaredDistance(next, FCentre);
            // The squared distance along a line is strictly convex, so this ends.
            if (d > best)
                return s;
            best = d;
            s = next;
        }
    }

    void DrawLine(TCanvas &ACanvas, PointF s) const
    {
        s = NearCentre(s);
        const qsizetype count = FFamily.LinienSegs.size();
        for (int direction : { 1, -1 }) {
            PointF current = s;
            for (int period = 0; period <= FPeriods; ++period) {
                for (qsizetype j = 0; j < count; ++j) {
                    const qsizetype i = direction > 0 ? j : count - 1 - j;
                    const double value = FFamily.LinienSegs[i];
                    const PointF next { current.X + direction * FSteps[i].X,
                        current.Y + direction * FSteps[i].Y };
                    if (value > 0)
                        DrawSegment(ACanvas, current, next);
                    else if (value == 0)
                        DrawSegment(ACanvas, current, { current.X + 1, current.Y + 1 });
                    current = next;
                }
            }
        }
    }

    const TSchraffur &FFamily;
    PointF FCentre;
    TRect FArea;
    double FU = 0, FV = 0, FDx = 0, FDy = 0, FDirX = 1, FDirY = 0;
    double FPeriod = 0;
    int FPeriods = 0;
    QList<PointF> FSteps;
};

} // namespace

void TZokCad::LoadDefaultSchraffLibrary()
{
    const THourGlass busy(*this);
    FillDefaultSchraffLibrary(*this);
}

void TZokCad::DrawSchraffurToCanvas(
    const TArrSchraffur &ASchraffur, TCanvas &ACanvas, const TRect &ARect)
{
    if (ASchraffur.isEmpty())
        return;
    ACanvas.Pen().Color = 0x626262;
    ACanvas.Pen().Width = 1;
    const double l = ARect.Left, t = ARect.Top, r = ARect.Right, b = ARect.Bottom;
    const TRect area { ARect.Left, ARect.Top, 2 * ARect.Right, 2 * ARect.Bottom };
    const PointF centre { static_cast<float>(r + l / 2), static_cast<float>(b + t / 2) };
    const double diagonal = PointDistance(MyPoint(static_cast<float>(l), static_cast<float>(t)),
        MyPoint(static_cast<float>(2 * r), static_cast<float>(2 * b)));
    // Pixels per pattern unit: the first family's dash period becomes 32 pixels long.
    double firstPeriod = 0;
    for (double value : ASchraffur.first().LinienSegs)
        firstPeriod += std::abs(value);
    double g = 32;
    if (firstPeriod > 0)
        g = std::clamp(32 / firstPeriod, 5.0, 50.0);
    const TMyPoint &firstOrigin = ASchraffur.first().InsP;
    for (const TSchraffur &family : ASchraffur) {
        const PointF origin { (family.InsP.X - firstOrigin.X) * g,
            (family.InsP.Y - firstOrigin.Y) * g };
        SwatchFamily(family, origin, g, centre, area).Draw(ACanvas, diagonal);
    }
    DrawSwatchFrames(ACanvas, ARect);
}

void TZokCad::DrawCOLDIAGSchraffurToCanvas(TCanvas &ACanvas, const TRect &ARect)
{
    ACanvas.Pen().Color = 0x000091;
    ACanvas.Pen().Width = 4;
    ACanvas.Brush().Color = 0xFFFFFF;
    ACanvas.FillRect(TRect { ARect.Left + 1, ARect.Top + 1, ARect.Right - 1, ARect.Bottom - 1 });
    const int h = ARect.Bottom - ARect.Top;
    const int w = ARect.Right - ARect.Left;
    if (h > 0 && w > 0) {
        for (int x = ARect.Left - h; x < ARect.Right + h; x += 10) {
            ACanvas.MoveTo(x, ARect.Bottom);
            ACanvas.LineTo(x + h, ARect.Top);
        }
    }
    DrawSwatchFrames(ACanvas, ARect);
}

} // namespace plan
