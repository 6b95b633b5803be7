#include "plan/core/ExportUtils.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "platform/rtl/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace plan {

namespace {

TMyExPoint ex(double x, double y)
{
    return TMyExPoint { float(x), float(y) };
}

TMyPoint toMyPoint(float x, float y)
{
    TMyPoint p;
    p.X = x;
    p.Y = y;
    return p;
}

// Even-odd test; a point on an edge (within tolerance) counts as inside.
bool insideBoundary(const QList<TwoPoint> &edges, double x, double y, double tolerance)
{
    bool inside = false;
    for (const TwoPoint &e : edges) {
        const double x1 = e.m.X, y1 = e.m.Y, x2 = e.n.X, y2 = e.n.Y;
        const double dx = x2 - x1, dy = y2 - y1;
        const double len2 = dx * dx + dy * dy;
        if (len2 > 0) {
            const double t = std::clamp(((x - x1) * dx + (y - y1) * dy) / len2, 0.0, 1.0);
            if (Distance(x, y, x1 + t * dx, y1 + t * dy) <= tolerance)
                return true;
        }
        if ((y1 > y) != (y2 > y)) {
            const double cx = x1 + (y - y1) * dx / dy;
            if (x < cx)
                inside = !inside;
        }
    }
    return inside;
}

} // namespace

void TExportUtils::AddLinie(float ax, float ay, float bx, float by)
{
    TExportItem item;
    item.ItemType = epLine;
    item.P1 = TMyExPoint { ax, ay };
    item.P2 = TMyExPoint { bx, by };
    ExportItems.append(item);
}

void TExportUtils::AddCircle(float ax, float ay, float r)
{
    TExportItem item;
    item.ItemType = epCircle;
    item.P1 = TMyExPoint { ax, ay };
    item.Radius = r;
    ExportItems.append(item);
}

void TExportUtils::AddFont(double x1, double y1, const QString &fontName,
    platform::canvas::TColor fontColor, const QString &text, double angle, double fontHeight)
{
    TExportItem item;
    item.ItemType = epText;
    item.P1 = ex(x1, y1);
    item.FFontName = fontName;
    item.FColor = fontColor;
    item.FText = text;
    item.Angle = angle;
    item.FFontHeight = fontHeight;
    ExportItems.append(item);
}

void TExportUtils::AddFillPoly(double x1, double y1, double x2, double y2, double x3, double y3,
    double x4, double y4, platform::canvas::TColor color)
{
    TExportItem item;
    item.ItemType = epFillPoly;
    item.P1 = ex(x1, y1);
    item.P2 = ex(x2, y2);
    item.P3 = ex(x3, y3);
    item.P4 = ex(x4, y4);
    item.FColor = color;
    ExportItems.append(item);
}

void TExportUtils::AddMultiPoly(platform::canvas::TColor color)
{
    TExportItem item;
    item.ItemType = epMultiFillPoly;
    item.FColor = color;
    ExportItems.append(item);
}

void TExportUtils::AddLastMultiPolyPoint(float ax, float ay)
{
    if (ExportItems.isEmpty() || ExportItems.last().ItemType != epMultiFillPoly)
        return;
    ExportItems.last().MultiPoints.append(TMyExPoint { ax, ay });
}

void TExportUtils::AddArc(double x1, double y1, double xc, double yc, double winkel, int steps)
{
    if (steps < 1)
        return;
    const double step = winkel / steps;
    double angle = 0;
    TMyExPoint last = ex(x1, y1);
    for (int k = 0; k <= steps; ++k) {
        double x, y;
        RotatePoint(x1, y1, xc, yc, angle, x, y);
        const TMyExPoint next = ex(x, y);
        AddLinie(last.X, last.Y, next.X, next.Y);
        last = next;
        angle += step;
    }
}

void TExportUtils::AddTriangle(float ax, float ay, float bx, float by, double arrowOffset,
    double arrowAngle, double arrowLength)
{
    const TMyPoint a = toMyPoint(ax, ay);
    const TMyPoint tip
        = ArrowBasePoint(toMyPoint(bx, by), a, double(platform::rtl::Round(arrowOffset)));
    TMyPoint w1, w2;
    ArrowWingPoints(
        tip, a, float(arrowAngle * 3.141592653589793 / 180), float(arrowLength), w1, w2);
    AddLinie(tip.X, tip.Y, w1.X, w1.Y);
    AddLinie(w1.X, w1.Y, w2.X, w2.Y);
    AddLinie(w2.X, w2.Y, tip.X, tip.Y);
}

void TExportUtils::PatternGridSchnittfläche(const tExpPointArray &aUmrandung)
{
    QList<TwoPoint> edges;
    for (qsizetype i = 1; i < aUmrandung.size(); ++i)
        edges.append(TwoPoint { aUmrandung[i], aUmrandung[i - 1] });
    if (!aUmrandung.isEmpty())
        edges.append(TwoPoint { aUmrandung.last(), aUmrandung.first() });

    QList<TwoPoint> clipped;
    for (const TExportItem &item : std::as_const(ExportItems)) {
        if (item.ItemType != epLine)
            continue;
        const TMyPoint p1 = toMyPoint(item.P1.X, item.P1.Y);
        const TMyPoint p2 = toMyPoint(item.P2.X, item.P2.Y);
        // Float coordinates of crossings computed from different edges may differ by a few
        // units in the last place.
        const double tolerance = 1e-6
            * std::max({ 1.0, std::fabs(double(p1.X)), std::fabs(double(p1.Y)),
                std::fabs(double(p2.X)), std::fabs(double(p2.Y)) });

        QList<TMySPInfo> hits;
        for (const TwoPoint &e : std::as_const(edges)) {
            double x, y;
            if (SegmentIntersectionXY(p1.X, p1.Y, p2.X, p2.Y, e.m.X, e.m.Y, e.n.X, e.n.Y, x, y)) {
                TMySPInfo hit;
                hit.x = float(x);
                hit.y = float(y);
                hit.dist = PointDistance(p1, toMyPoint(hit.x, hit.y));
                hits.append(hit);
            }
        }
        std::stable_sort(hits.begin(), hits.end(),
            [](const TMySPInfo &a, const TMySPInfo &b) { return a.dist < b.dist; });
        // Where the line passes a corner of the boundary both edges report one crossing.
        QList<TMySPInfo> stops;
        for (const TMySPInfo &hit : std::as_const(hits)) {
            if (!stops.isEmpty() && hit.dist - stops.last().dist <= tolerance)
                continue;
            TMySPInfo stop = hit;
            stop.id = std::int32_t(stops.size());
            stops.append(stop);
        }
        // Pieces from the start over every crossing to the end; each one that lies inside
        // (judged by its middle) is kept.
        QList<TMyExPoint> cuts;
        cuts << item.P1;
        for (const TMySPInfo &stop : std::as_const(stops))
            cuts << TMyExPoint { stop.x, stop.y };
        cuts << item.P2;
        for (qsizetype k = 0; k + 1 < cuts.size(); ++k) {
            const TMyExPoint &a = cuts[k], &b = cuts[k + 1];
            if (Distance(a.X, a.Y, b.X, b.Y) <= tolerance)
                continue;
            const double mx = (double(a.X) + b.X) / 2, my = (double(a.Y) + b.Y) / 2;
            if (insideBoundary(edges, mx, my, tolerance))
                clipped.append(TwoPoint { a, b });
        }
    }
    ExportItems.clear();
    for (const TwoPoint &piece : std::as_const(clipped))
        AddLinie(piece.m.X, piece.m.Y, piece.n.X, piece.n.Y);
}

} // namespace plan
