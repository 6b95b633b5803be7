/*
 * Builds the two outlines that run beside a polyline at given widths, in two ways.
 * CalcParallelOutline and its S form share one template, which intersects the offset lines of
 * neighbouring segments and gives one point per corner. CalcOffsetOutline keeps both sides of each
 * segment in a record, trims consecutive records against each other and gives two points per
 * segment. In both, widths[i] belongs to the segment that ends at point i, and widths[0] serves
 * the start or the closing test. AdjustOffsetSide picks the side for each segment's direction
 * before the offset is taken.
 */
#include "plan/core/Outline.h"

#include "plan/core/GeometricOps.h"

#include <cmath>

namespace plan {

namespace {

struct Line
{
    double X1, Y1, X2, Y2;
};

// A list shorter than the points is allowed: the missing widths count as 0.
double widthAt(const TArrDouble &widths, qsizetype i)
{
    return i < widths.size() ? widths[i] : 0;
}

Line offsetLine(double x1, double y1, double x2, double y2, double width, int side)
{
    Line l;
    OffsetLine(x1, y1, x2, y2, width, side, l.X1, l.Y1, l.X2, l.Y2);
    return l;
}

// The join of two consecutive offset lines at the vertex (vx, vy). Lines on one exact
// vertical or horizontal meet at the vertex's height or abscissa. Other lines that count as
// parallel meet at the foot of the vertex on the first line, a point of the common offset
// line beside the vertex.
void joinLines(const Line &a, const Line &b, double vx, double vy, double &x, double &y)
{
    // The comparisons are exact. Two horizontals at Y = 2 with the vertex at (5, 3) meet at (5,
    // 2); with unequal widths, say at Y = 2 and Y = 3, they fall through to the parallel case
    // below.
    if (a.X1 == a.X2 && b.X1 == a.X2 && b.X1 == b.X2) {
        x = a.X1;
        y = vy;
        return;
    }
    if (a.Y1 == a.Y2 && b.Y1 == a.Y2 && b.Y1 == b.Y2) {
        x = vx;
        y = a.Y1;
        return;
    }
    bool parallel;
    LineIntersection(a.X1, a.Y1, a.X2, a.Y2, b.X1, b.Y1, b.X2, b.Y2, x, y, parallel);
    if (parallel)
        ProjectPointOnLine(a.X1, a.Y1, a.X2, a.Y2, vx, vy, x, y);
}

// One outline of CalcParallelOutline; side -1 is the left, 0 the right. Coordinates are
// handed in as doubles taken from the float points.
template <typename P>
void parallelOutline(const QList<P> &pts, const TArrDouble &widths, int baseSide, bool closed,
    bool closeOutline, QList<P> &outline)
{
    const qsizetype n = pts.size();
    QList<Line> lines;
    for (qsizetype k = 1; k < n; ++k) {
        const P &p = pts[k - 1], &q = pts[k];
        const int sideA = AdjustOffsetSide(-1, p.X, p.Y, q.X, q.Y);
        // The right outline takes the side the left one did not, so the two never fall on the same
        // side of a segment.
        const int side = baseSide == -1 ? sideA : (sideA == -1 ? 0 : -1);
        Line l;
        ExtendedOffsetLine(p.X, p.Y, q.X, q.Y, widthAt(widths, k), side, l.X1, l.Y1, l.X2, l.Y2);
        lines.append(l);
    }
    auto append = [&outline](double x, double y) {
        // Only X and Y are filled in; marks and bulge of the source points are not carried over.
        P p {};
        p.X = float(x);
        p.Y = float(y);
        outline.append(p);
    };
    auto sideOf
        = [&](const P &p, const P &q) { return AdjustOffsetSide(baseSide, p.X, p.Y, q.X, q.Y); };
    // A single segment has no corner to join, so its plain offset, at widths[0], is the whole
    // outline.
    if (lines.size() == 1) {
        const Line l = offsetLine(
            pts[0].X, pts[0].Y, pts[1].X, pts[1].Y, widthAt(widths, 0), sideOf(pts[0], pts[1]));
        append(l.X1, l.Y1);
        append(l.X2, l.Y2);
        return;
    }
    if (lines.size() < 2)
        return;
    // The open start comes from the plain offset, as the extended line begins elsewhere. A closed
    // square of 5 points gives 4 points with closeOutline, and 5 without it, this start being the
    // extra one.
    if (!(closed && closeOutline)) {
        const Line l = offsetLine(
            pts[0].X, pts[0].Y, pts[1].X, pts[1].Y, widthAt(widths, 0), sideOf(pts[0], pts[1]));
        append(l.X1, l.Y1);
    }
    double x, y;
    for (qsizetype k = 1; k < lines.size(); ++k) {
        joinLines(lines[k - 1], lines[k], pts[k].X, pts[k].Y, x, y);
        append(x, y);
    }
    if (closed) {
        joinLines(lines.last(), lines.first(), pts[0].X, pts[0].Y, x, y);
        append(x, y);
    } else {
        const P &p = pts[n - 2], &q = pts[n - 1];
        const Line l = offsetLine(p.X, p.Y, q.X, q.Y, widthAt(widths, n - 1), sideOf(p, q));
        append(l.X2, l.Y2);
    }
}

template <typename P>
void parallelOutlines(const QList<P> &points, const TArrDouble &widths, QList<P> &left,
    QList<P> &right, bool closeOutline)
{
    left.clear();
    right.clear();
    const qsizetype n = points.size();
    // Closed means exactly equal ends here, without tolerance. The outputs are cleared before
    // points is read, so neither may be the input list itself.
    const bool closed
        = n > 1 && points.first().X == points.last().X && points.first().Y == points.last().Y;
    parallelOutline(points, widths, -1, closed, closeOutline, left);
    parallelOutline(points, widths, 0, closed, closeOutline, right);
}

// Working record of one segment of CalcOffsetOutline.
struct Segment
{
    // A and B are the two sides. Joining moves the Start and End points, while the Ext points stay
    // as sideOf set them, so trimming one end does not shorten the reach at the other.
    TMySPoint AStart, AEnd, AExtStart, AExtEnd;
    TMySPoint BStart, BEnd, BExtStart, BExtEnd;
};

void sideOf(const TMySPoint &p, const TMySPoint &q, double width, int side, double factor,
    double scale, TMySPoint &start, TMySPoint &end, TMySPoint &extStart, TMySPoint &extEnd)
{
    // Scale 0 puts this side on the reference line itself.
    if (scale == 0) {
        start = p;
        end = q;
    } else {
        const Line l = offsetLine(p.X, p.Y, q.X, q.Y, scale * width, side);
        start = TMySPoint { float(l.X1), float(l.Y1) };
        end = TMySPoint { float(l.X2), float(l.Y2) };
    }
    const float len = SPointDistance(start, end);
    // Measured from the opposite end, so the line goes factor widths past its own: length 4, width
    // 0.3 and factor 1.1 give a reach of 4.33.
    const float reach = float(len + factor * width);
    extStart = SPointAlongLine(end, start, reach);
    extEnd = SPointAlongLine(start, end, reach);
}

bool crossing(
    const TMySPoint &a, const TMySPoint &b, const TMySPoint &c, const TMySPoint &d, TMySPoint &at)
{
    double x, y;
    if (!SegmentIntersectionXY(a.X, a.Y, b.X, b.Y, c.X, c.Y, d.X, d.Y, x, y))
        return false;
    at = TMySPoint { float(x), float(y) };
    return true;
}

// Trims one side of segments i and j against each other (the other side gives the caps).
void joinSide(TMySPoint &iStart, TMySPoint &iEnd, const TMySPoint &iExtStart,
    const TMySPoint &iExtEnd, const TMySPoint &iOtherEnd, TMySPoint &jStart, TMySPoint &jEnd,
    const TMySPoint &jExtStart, const TMySPoint &jExtEnd, const TMySPoint &jOtherStart)
{
    TMySPoint at;
    // First choice is a shared corner of the extended lines. Failing that, i is cut at j's start
    // cap, or else j at i's end cap; if nothing crosses, both keep their ends.
    if (crossing(iExtStart, iExtEnd, jExtStart, jExtEnd, at)) {
        iEnd = at;
        jStart = at;
        return;
    }
    if (crossing(iStart, iEnd, jStart, jOtherStart, at)) {
        iEnd = at;
        return;
    }
    if (crossing(jStart, jEnd, iEnd, iOtherEnd, at))
        jStart = at;
}

void joinSegments(Segment &i, Segment &j)
{
    // Side A goes first, and the caps used for side B then run to the A points as already trimmed,
    // so swapping the calls can change the result.
    joinSide(i.AStart, i.AEnd, i.AExtStart, i.AExtEnd, i.BEnd, j.AStart, j.AEnd, j.AExtStart,
        j.AExtEnd, j.BStart);
    joinSide(i.BStart, i.BEnd, i.BExtStart, i.BExtEnd, i.AEnd, j.BStart, j.BEnd, j.BExtStart,
        j.BExtEnd, j.AStart);
}

} // namespace

void ExtendedOffsetLine(double x1, double y1, double x2, double y2, double distance, int side,
    double &ex1, double &ey1, double &ex2, double &ey2)
{
    const Line l = offsetLine(x1, y1, x2, y2, distance, side);
    // A slope of 0 stands for both horizontal and nearly vertical lines, which avoids dividing by
    // a tiny X difference; y1 - y2 tells them apart below.
    const double m = std::fabs(l.X2 - l.X1) > 1e-6 ? (l.Y2 - l.Y1) / (l.X2 - l.X1) : 0;
    const double len
        = SPointDistance(TMySPoint { float(x1), float(y1) }, TMySPoint { float(x2), float(y2) });
    // The extension is len in X, not along the line. An offset line (0, 0)-(3, 4) with len 5 runs
    // from (-5, -6.67) to (8, 10.67).
    if (m != 0) {
        ex1 = l.X1 - len;
        ex2 = l.X2 + len;
        ey1 = (ex1 - l.X1) * m + l.Y1;
        ey2 = (ex2 - l.X2) * m + l.Y2;
    } else if (std::fabs(y1 - y2) <= 1e-6) {
        // Both Y values are copied from one number, as both X values are in the vertical case,
        // because joinLines compares them exactly.
        ex1 = l.X1 - len;
        ex2 = l.X1 + len;
        ey1 = l.Y1;
        ey2 = l.Y1;
    } else {
        ex1 = l.X1;
        ex2 = l.X1;
        ey1 = l.Y1 - len;
        ey2 = l.Y2 + len;
    }
}

// Only X and Y are read, so an arc segment is treated as its straight chord.
void CalcParallelOutline(const TArrMyPoint &points, const TArrDouble &widths,
    TArrMyPoint &leftOutline, TArrMyPoint &rightOutline, bool closeOutline)
{
    parallelOutlines(points, widths, leftOutline, rightOutline, closeOutline);
}

void CalcParallelOutlineS(const TArrMySPoint &points, const TArrDouble &widths,
    TArrMySPoint &leftOutline, TArrMySPoint &rightOutline, bool closeOutline)
{
    parallelOutlines(points, widths, leftOutline, rightOutline, closeOutline);
}

void CalcOffsetOutline(const TArrMySPoint &points, const TArrDouble &widths,
    TMakeParLinesInputMode mode, TArrMySPoint &sideA, TArrMySPoint &sideB)
{
    const qsizetype n = points.size();
    // Returns before the lists are cleared, so with no points sideA and sideB keep their contents.
    if (n == 0)
        return;
    // With widths[0] = 0.3 a gap below 0.15 counts as closed; with a width of 0 nothing does.
    const bool closed
        = n > 2 && SPointDistance(points.first(), points.last()) < widthAt(widths, 0) / 2;
    // Distance of each side from the reference line in widths, and its extension factor.
    double scaleA = 1, scaleB = 1, factor = 1.1;
    // The sides stand two widths apart in each mode. At width 0.2 they lie 0.2 to either side by
    // default, or on the line and 0.4 away. At a right angle the outer corner lies as far past the
    // segment end as the offset, 1 or 2 widths, within the reach of 1.1 or 5.2.
    if (mode == TMakeParLinesInputMode::imUpperLine) {
        scaleA = 0;
        scaleB = 2;
        factor = 5.2;
    } else if (mode == TMakeParLinesInputMode::imLowerLine) {
        scaleA = 2;
        scaleB = 0;
        factor = 5.2;
    }
    QList<Segment> segments;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const TMySPoint &p = points[i], &q = points[i + 1];
        const double w = widthAt(widths, i + 1);
        const int side = AdjustOffsetSide(-1, p.X, p.Y, q.X, q.Y);
        Segment s;
        sideOf(p, q, w, side, factor, scaleA, s.AStart, s.AEnd, s.AExtStart, s.AExtEnd);
        sideOf(
            p, q, w, side == -1 ? 0 : -1, factor, scaleB, s.BStart, s.BEnd, s.BExtStart, s.BExtEnd);
        segments.append(s);
    }
    if (segments.size() >= 2) {
        for (qsizetype i = 0; i + 1 < segments.size(); ++i)
            joinSegments(segments[i], segments[i + 1]);
        // Two segments are already joined with each other, so the closing join needs at least
        // three.
        if (closed && segments.size() > 2)
            joinSegments(segments.last(), segments.first());
    }
    sideA.clear();
    sideB.clear();
    // A joined corner appears twice, as the end of one segment and the start of the next: 4 points
    // give 6 per side.
    for (const Segment &s : segments) {
        sideA << s.AStart << s.AEnd;
        sideB << s.BStart << s.BEnd;
    }
}

} // namespace plan
