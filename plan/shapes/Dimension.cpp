/*
 * Builds and draws a dimension line with its ticks, help lines and captions, and finds clicks on
 * it. The first two points form the base line, the third sets how far away and on which side the
 * dimension line runs, and each further point adds a measure point. BuildDimension derives
 * DimPoints from Points, sorts them along the line and draws every section, to the canvas or as
 * export items. It first stores canvas, print flag and export flag, which the drawing helpers
 * read, so those must run under it. IsClicked works on the DimPoints left by the last build.
 */
#include "plan/shapes/Dimension.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/shapes/AnnotationSupport.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeCurves.h"
#include "plan/shapes/ShapeErrorLog.h"
#include "plan/shapes/TextLayoutSupport.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace plan {

TDimension::TDimension(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
}

TDimension::~TDimension() = default;

// The base defaults come first, so that the host's dimension colour, if switched on, replaces the
// pen colour they set.
void TDimension::Create()
{
    TBaseShape::Create();
    FColorIndex = 0;
    if (FOwner->DefaultDimensionOptions.UseOptions)
        FPen.Color = FOwner->DefaultDimensionOptions.Color;
}

// Pairs a point on the dimension line (mp) with the point of the base line it belongs to (LP).
// Both are made anew from their coordinates alone.
void TDimension::AddMP(const TMyPoint &aMP, const TMyPoint &aLP)
{
    DimPoints.append(TDimensionMP { MyPoint(aMP.X, aMP.Y), MyPoint(aLP.X, aLP.Y) });
}

// Turns a paper size into plan metres for the current canvas and print flag, so it needs the
// FCanvas that BuildDimension sets.
double TDimension::metres(double AMillimetres) const
{
    return PaperMillimetresInMetres(*FOwner, AMillimetres, *FCanvas, FPrint);
}

// The one place where lines part ways: export takes plan coordinates, the canvas takes pixels.
void TDimension::line(const TMyPoint &a, const TMyPoint &b)
{
    if (FExport) {
        FOwner->ExportUtil.AddLinie(a.X, a.Y, b.X, b.Y);
        return;
    }
    const TPoint p = PixelOf(*FOwner, a);
    const TPoint q = PixelOf(*FOwner, b);
    FCanvas->MoveTo(p.x(), p.y());
    FCanvas->LineTo(q.x(), q.y());
}

// Measure points lie on one line, so sorting by distance from one of its ends gives their order
// along it. That end is the first point of the widest pair. For x = 4, 0, 3 the widest pair is 4
// and 0, the distances are 0, 4, 1, and the order becomes 4, 3, 0. The list must not be empty.
void TDimension::sortMeasurePoints()
{
    const qsizetype n = DimPoints.size();
    qsizetype start = 0;
    // Below any distance, so that even coinciding points yield a pair.
    double widest = -1;
    for (qsizetype i = 0; i < n; ++i) {
        for (qsizetype j = i + 1; j < n; ++j) {
            const double d = PointDistance(DimPoints[i].mp, DimPoints[j].mp);
            if (d > widest) {
                widest = d;
                start = i;
            }
        }
    }
    const TMyPoint origin = DimPoints[start].mp;
    QList<double> distance(n);
    for (qsizetype i = 0; i < n; ++i)
        distance[i] = PointDistance(origin, DimPoints[i].mp);
    QList<qsizetype> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Nearest first; of equal distances the later one in the list first.
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return distance[a] < distance[b] || (distance[a] == distance[b] && a > b);
    });
    QList<TDimensionMP> sorted;
    sorted.reserve(n);
    for (const qsizetype i : std::as_const(order))
        sorted.append(DimPoints[i]);
    DimPoints = sorted;
}

// For P0 (0,0), P1 (4,0), P2 (1,2) and P3 (3,5), the distance l is 2 and the measure points are
// (4,2), (0,2) and (3,2). Sorted, they give two sections of 1 and 3. P3 supplies only its foot on
// the base line; its own distance does not count.
void TDimension::BuildDimension(platform::canvas::TCanvas &ACanvas, bool APrint, bool AExport)
{
    FCanvas = &ACanvas;
    FPrint = APrint;
    FExport = AExport;
    DimPoints.clear();
    HelpPoints.clear();
    if (Points.size() >= 3) {
        const TMyPoint &p0 = Points[0];
        const TMyPoint &p1 = Points[1];
        const TMyPoint &p2 = Points[2];
        // Coinciding base points give no direction to project on, so nothing is drawn and
        // DimPoints stays empty.
        if (PointDistance(p0, p1) == 0)
            return;
        auto foot = [&](const TMyPoint &p) {
            double x = 0, y = 0;
            ProjectPointOnLine(p0.X, p0.Y, p1.X, p1.Y, p.X, p.Y, x, y);
            return MyPoint(float(x), float(y));
        };
        const double l = PointDistance(foot(p2), p2);
        TMyPoint q0, q1;
        PerpendicularPoint(p0, p1, l, q0, false);
        PerpendicularPoint(p0, p1, l, q1, true);
        // Of the two candidates at P1, the one nearer to P2 is on the wanted side.
        const bool side = PointDistance(q1, p2) > PointDistance(q0, p2);
        AddMP(side ? q0 : q1, p1);
        TMyPoint q;
        // Seen from P1 to P0 the sides are swapped, so the flag is the opposite of the one that
        // won at P1, and both points land on the same side.
        PerpendicularPoint(p1, p0, l, q, side);
        AddMP(q, p0);
        const TMyPoint atP0 = q;
        for (qsizetype k = 3; k < Points.size(); ++k) {
            const TMyPoint fk = foot(Points[k]);
            // A foot on P0 gives no direction of its own: it takes the base line's, and its
            // measure point is the one of P0 on the dimension line.
            if (fk.X == p0.X && fk.Y == p0.Y) {
                AddMP(atP0, fk);
                continue;
            }
            // The direction from P0 to the foot reverses when the foot lies beyond P0, so the side
            // is chosen afresh for each point.
            PerpendicularPoint(p0, fk, l, q0, false);
            PerpendicularPoint(p0, fk, l, q1, true);
            AddMP(PointDistance(q1, p2) > PointDistance(q0, p2) ? q0 : q1, fk);
        }
        sortMeasurePoints();
        for (const TDimensionMP &m : std::as_const(DimPoints)) {
            AddHelpPoint(m.mp.X, m.mp.Y);
            AddHelpPoint(m.LP.X, m.LP.Y);
        }
    }
    const qsizetype n = DimPoints.size();
    // Three or more points give at least two measure points, so this is reached with fewer. Two
    // points show just the base line, and only on a canvas.
    if (n < 2) {
        if (Points.size() == 2 && !AExport)
            line(Points[0], Points[1]);
        return;
    }
    line(DimPoints.first().mp, DimPoints.last().mp);
    for (int i = 0; i < n; ++i) {
        DrawMeasurePoint(i, FUeberstand, FLaenge, FLaenge2, FHelpLineDist, i == 0 || i == n - 1);
        DrawSectionCaption(i);
    }
}

// Lengths are paper millimetres. The short line crosses the dimension line towards and away from
// LP, and the tick is the same direction turned by 45 degrees about the measure point.
void TDimension::DrawMeasurePoint(int i, double AUeberstand, double ALaenge, double ALaenge2,
    double AHelpLineDist, bool AIsFirstOrLast)
{
    const TDimensionMP &m = DimPoints.at(i);
    const double extension = metres(ALaenge);
    line(PointAlongLine(m.mp, m.LP, float(extension)),
        PointAlongLine(m.mp, m.LP, float(-extension)));
    if (AIsFirstOrLast) {
        const double overhang = metres(AUeberstand);
        const TMyPoint &first = DimPoints.first().mp;
        const TMyPoint &last = DimPoints.last().mp;
        if (i == 0)
            line(PointAlongLine(first, last, float(-overhang)), first);
        if (i == DimPoints.size() - 1)
            line(PointAlongLine(last, first, float(-overhang)), last);
    }
    const double tick = metres(ALaenge2);
    line(TurnedPoint(PointAlongLine(m.mp, m.LP, float(tick)), m.mp, 45),
        TurnedPoint(PointAlongLine(m.mp, m.LP, float(-tick)), m.mp, 45));
    // A distance of -1 switches the help line off. Otherwise it stops that far short of LP: with 2
    // m between the points and a gap of 0.5 m it is 1.5 m long. A gap larger than the distance
    // gives length 0 instead of a line in the opposite direction.
    if (AHelpLineDist != -1) {
        const double reach
            = std::max(double(PointDistance(m.mp, m.LP)) - metres(AHelpLineDist), 0.0);
        line(PointAlongLine(m.mp, m.LP, float(reach)), m.mp);
    }
}

// Lays the section flat by turning it about one end, places the text there and turns that position
// back. The last measure point starts no section.
void TDimension::DrawSectionCaption(int i)
{
    if (i >= DimPoints.size() - 1)
        return;
    TPlanShapeHost &cad = *FOwner;
    platform::canvas::TCanvas &canvas = *FCanvas;
    const TMyPoint a = DimPoints[i].mp;
    const TMyPoint b = DimPoints[i + 1].mp;
    const double length = PointDistance(a, b);
    QString text = FCaption;
    // Lengths under a metre are shown in centimetres: 0.75 becomes 75. Without automatic captions,
    // every section shows FCaption.
    if (FAutoCaption)
        text = AccuracyText(cad, length >= 1 ? length : length * 100);
    double c = LineAngle(a.X, a.Y, b.X, b.Y);
    int t = int(std::lrint(180 - c));
    // Half a turn keeps the text from standing on its head: c = 0 gives 180, then 360; c = 300
    // gives -120, then 60.
    if (t < -60 || (t > 60 && t <= 180))
        t += 180;
    // The font must be complete before the text is measured, since width and height decide the
    // position below.
    canvas.Font().SetHeight(
        TextDrawingFontHeight(FFontSizeMM, cad.Zoom(), canvas.Font().PixelsPerInch()));
    canvas.Font().Name = QStringLiteral("Arial");
    canvas.Font().Style = 0;
    canvas.Font().Color = canvas.Pen().Color;
    const int tw = canvas.TextWidth(text);

    const TMyPoint r1 = TurnedPoint(b, a, -c);
    const TMyPoint r2 = TurnedPoint(a, b, 180 - c);
    TMyPoint s, e;
    bool centred = false;
    if (PointDistance(r2, a) > PointDistance(r1, a)) {
        s = a;
        e = r1;
        centred = t > 90 && t < 120;
    } else {
        s = b;
        e = r2;
        // The end was turned by 180 - c, so turning by c + 180 later completes a full circle and
        // restores the direction.
        c += 180;
    }
    // Takes the half turn back: c = 250 gives -70, then 110, and here -70 again.
    if (centred)
        t -= 180;
    const double L = PointDistance(s, e);
    const double mw = cad.GetMeterFromPixel(tw);
    // With L = 4, a text 1 wide starts at 1.5. For a text height of 0.3, t1 lies at 1.2, and the
    // quarter turn about t0 puts it 0.3 beside the line at 1.5. A text wider than its section
    // starts before s.
    const TMyPoint t0 = PointAlongLine(s, e, float((L - mw) / 2));
    const double mh = cad.GetMeterFromPixel(canvas.TextHeight(QStringLiteral("A")));
    const double d = centred ? L / 2 : (L - mw) / 2 - mh;
    const TMyPoint t1 = PointAlongLine(s, e, float(d));
    const TMyPoint t2 = centred ? t1 : TurnedPoint(t1, t0, 90);
    const TMyPoint at = TurnedPoint(t2, s, c);
    canvas.Brush().Style = TBrushStyle::bsClear;
    if (FExport) {
        cad.ExportUtil.m_currTextMetric = canvas.GetTextMetrics();
        cad.ExportUtil.AddFont(at.X, at.Y, canvas.Font().Name, canvas.Font().Color, text, t, 0);
        return;
    }
    const TPoint p = PixelOf(cad, at);
    TextOutRotated(canvas, p.x(), p.y(), text, t);
}

void TDimension::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        SetShapeDrawPen(*this, ACanvas, AQuickDraw, APrint);
        const bool marks = !APrint && !AQuickDraw && FSelected;
        if (marks && Points.size() >= 2) {
            DrawCross(ACanvas, PixelOf(*FOwner, Points[0]), 16);
            DrawCross(ACanvas, PixelOf(*FOwner, Points[1]), 16);
        }
        // Marked points are shown even when the shape itself is not selected, but not in print.
        if (!APrint) {
            for (const TMyPoint &p : std::as_const(Points)) {
                if (!p.Selected)
                    continue;
                const TPoint q = PixelOf(*FOwner, p);
                ACanvas.Rectangle(q.x() - 2, q.y() - 2, q.x() + 3, q.y() + 3);
            }
        }
        BuildDimension(ACanvas, APrint, false);
        if (marks && ADrawSelectedFrame)
            DrawSelectedFrame(ACanvas);
        if (marks && ADrawCenterPoint)
            DrawCenterPoint(ACanvas, false);
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TDimension::DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t)
{
    SetPenPropertiesSettings_SELECTED(ACanvas);
    BuildDimension(ACanvas, false, false);
}

// The host's canvas is still needed here, to convert paper sizes and to measure the captions.
void TDimension::CreateExportItems()
{
    FOwner->ExportUtil.ClearItems();
    BuildDimension(FOwner->GetCanvas(), false, true);
}

bool TDimension::IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
    TBaseShape *&AClickedShape, int ASensitivity)
{
    AClickedShape = nullptr;
    if (!IsDrawable(LogicalClickPos))
        return false;
    TPlanShapeHost &cad = *FOwner;
    const TPoint click = PixelOf(cad, LogicalClickPos);
    bool hit = false;
    // Until a build has produced measure points, the line between the last and the first point
    // stands in for the dimension line.
    if (DimPoints.size() < 2) {
        if (Points.size() < 2)
            return false;
        hit = IsPointNearLine(
            PixelOf(cad, Points.last()), PixelOf(cad, Points[0]), click, ASensitivity);
    } else {
        hit = IsPointNearLine(PixelOf(cad, DimPoints.last().mp), PixelOf(cad, DimPoints.first().mp),
            click, ASensitivity);
        if (!hit && FHelpLineDist != -1) {
            platform::canvas::TCanvas &canvas = ACanvas ? *ACanvas : cad.GetCanvas();
            const double gap = PaperMillimetresInMetres(cad, FHelpLineDist, canvas, false);
            for (const TDimensionMP &m : std::as_const(DimPoints)) {
                // The same reach as in DrawMeasurePoint, so the clickable stretch matches the help
                // line on screen; change both together.
                const double reach = std::max(double(PointDistance(m.mp, m.LP)) - gap, 0.0);
                if (IsPointNearLine(PixelOf(cad, PointAlongLine(m.mp, m.LP, float(reach))),
                        PixelOf(cad, m.mp), click, ASensitivity)) {
                    hit = true;
                    break;
                }
            }
        }
    }
    if (hit)
        AClickedShape = this;
    return hit;
}

} // namespace plan
