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

// A point and an edge relative to the clipping boundary's origin.
struct LocalPoint
{
    double x, y;
};
struct LocalEdge
{
    LocalPoint a, b;
};

// Even-odd test; a point on an edge (within tolerance) counts as inside.
bool insideBoundary(const QList<LocalEdge> &edges, double x, double y, double tolerance)
{
    bool inside = false;
    for (const LocalEdge &e : edges) {
        const double x1 = e.a.x, y1 = e.a.y, x2 = e.b.x, y2 = e.b.y;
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
    // Everything is worked out relative to the boundary's first point, in double: plans on
    // survey grids lie millions of metres from the origin, where the float coordinates of
    // the items leave no room for the crossings' precision, and the result must not depend
    // on where the figure lies. The tolerance follows the figure's own size.
    const double originX = aUmrandung.isEmpty() ? 0.0 : double(aUmrandung.first().X);
    const double originY = aUmrandung.isEmpty() ? 0.0 : double(aUmrandung.first().Y);
    const auto local = [&](const TMyExPoint &p) {
        return LocalPoint { double(p.X) - originX, double(p.Y) - originY };
    };
    QList<LocalEdge> edges;
    for (qsizetype i = 1; i < aUmrandung.size(); ++i)
        edges.append({ local(aUmrandung[i]), local(aUmrandung[i - 1]) });
    if (!aUmrandung.isEmpty())
        edges.append({ local(aUmrandung.last()), local(aUmrandung.first()) });
    double extent = 1.0;
    for (const LocalEdge &e : std::as_const(edges))
        extent = std::max({ extent, std::fabs(e.a.x), std::fabs(e.a.y) });

    QList<exportclip::TwoPoint> clipped;
    for (const TExportItem &item : std::as_const(ExportItems)) {
        if (item.ItemType != epLine)
            continue;
        const LocalPoint p1 = local(item.P1), p2 = local(item.P2);
        // Crossings computed from different edges may differ by a few units in the last place.
        const double tolerance = 1e-6
            * std::max(
                { extent, std::fabs(p1.x), std::fabs(p1.y), std::fabs(p2.x), std::fabs(p2.y) });

        struct Hit
        {
            double x, y, dist;
        };
        QList<Hit> hits;
        for (const LocalEdge &e : std::as_const(edges)) {
            double x, y;
            if (SegmentIntersectionXY(p1.x, p1.y, p2.x, p2.y, e.a.x, e.a.y, e.b.x, e.b.y, x, y))
                hits.append(Hit { x, y, Distance(p1.x, p1.y, x, y) });
        }
        std::stable_sort(
            hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.dist < b.dist; });
        // Pieces from the start over every crossing to the end; each one that lies inside
        // (judged by its middle) is kept. Where the line passes a corner of the boundary both
        // edges report one crossing.
        QList<LocalPoint> cuts;
        cuts << p1;
        double lastDist = -1;
        for (const Hit &hit : std::as_const(hits)) {
            if (lastDist >= 0 && hit.dist - lastDist <= tolerance)
                continue;
            cuts << LocalPoint { hit.x, hit.y };
            lastDist = hit.dist;
        }
        cuts << p2;
        for (qsizetype k = 0; k + 1 < cuts.size(); ++k) {
            const LocalPoint &a = cuts[k], &b = cuts[k + 1];
            if (Distance(a.x, a.y, b.x, b.y) <= tolerance)
                continue;
            if (!insideBoundary(edges, (a.x + b.x) / 2, (a.y + b.y) / 2, tolerance))
                continue;
            // The line's own ends stay exactly as they were.
            const TMyExPoint from = k == 0 ? item.P1 : ex(a.x + originX, a.y + originY);
            const TMyExPoint to = k + 2 == cuts.size() ? item.P2 : ex(b.x + originX, b.y + originY);
            clipped.append(exportclip::TwoPoint { from, to });
        }
    }
    ExportItems.clear();
    for (const exportclip::TwoPoint &piece : std::as_const(clipped))
        AddLinie(piece.m.X, piece.m.Y, piece.n.X, piece.n.Y);
}

} // namespace plan
