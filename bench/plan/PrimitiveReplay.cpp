/*
 * Records the drawing calls made on a canvas as a flat list of primitives and paints that list
 * again directly through a QPainter. Each recording override stores the call with the pen, brush
 * and fill mode of that moment, then passes it on to TCanvas, so the normal drawing still takes
 * place. Calls that have no primitive are only counted. The replay goes through the list in order
 * and carries the current point and an open path from one primitive to the next, so the list must
 * be replayed from its start and without gaps.
 */
#include "PrimitiveReplay.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

using platform::canvas::TBrushStyle;
using platform::canvas::TPenStyle;

namespace planbench {

// The returned reference points into the list and may dangle after the next append, so callers
// must finish filling in the primitive before they record another.
TPrimitive &TPrimitiveRecorder::add(TPrimitive::Kind what, QList<QPoint> points)
{
    TPrimitive p;
    p.What = what;
    p.Points = std::move(points);
    p.PenColor = platform::canvas::ToQColor(Pen().Color);
    p.PenWidth = Pen().Width;
    p.PenClear = Pen().Style == TPenStyle::psClear;
    // The broken styles are reduced to one flag, so the replay draws dots and dash-dots as plain
    // dashes too.
    switch (Pen().Style) {
    case TPenStyle::psDash:
    case TPenStyle::psDot:
    case TPenStyle::psDashDot:
    case TPenStyle::psDashDotDot:
    case TPenStyle::psAlternate:
        p.PenDashed = true;
        break;
    default:
        break;
    }
    p.BrushColor = platform::canvas::ToQColor(Brush().Color);
    p.BrushClear = Brush().Style == TBrushStyle::bsClear;
    p.OddEven = PolyFillMode() == platform::canvas::TFillMode::fmAlternate;
    FPrimitives.append(std::move(p));
    return FPrimitives.last();
}

void TPrimitiveRecorder::MoveTo(int x, int y)
{
    add(TPrimitive::MoveTo, { QPoint(x, y) });
    TCanvas::MoveTo(x, y);
}

void TPrimitiveRecorder::LineTo(int x, int y)
{
    add(TPrimitive::LineTo, { QPoint(x, y) });
    TCanvas::LineTo(x, y);
}

void TPrimitiveRecorder::Polyline(const QList<QPoint> &points)
{
    add(TPrimitive::Polyline, points);
    TCanvas::Polyline(points);
}

void TPrimitiveRecorder::PolylineTo(const QList<QPoint> &points)
{
    add(TPrimitive::PolylineTo, points);
    TCanvas::PolylineTo(points);
}

void TPrimitiveRecorder::Polygon(const QList<QPoint> &points)
{
    add(TPrimitive::Polygon, points);
    TCanvas::Polygon(points);
}

void TPrimitiveRecorder::PolyBezier(const QList<QPoint> &points)
{
    add(TPrimitive::PolyBezier, points);
    TCanvas::PolyBezier(points);
}

void TPrimitiveRecorder::PolyBezierTo(const QList<QPoint> &points)
{
    add(TPrimitive::PolyBezierTo, points);
    TCanvas::PolyBezierTo(points);
}

void TPrimitiveRecorder::Rectangle(int left, int top, int right, int bottom)
{
    add(TPrimitive::Rectangle, { QPoint(left, top), QPoint(right, bottom) });
    TCanvas::Rectangle(left, top, right, bottom);
}

void TPrimitiveRecorder::Ellipse(int left, int top, int right, int bottom)
{
    add(TPrimitive::Ellipse, { QPoint(left, top), QPoint(right, bottom) });
    TCanvas::Ellipse(left, top, right, bottom);
}

void TPrimitiveRecorder::FillRect(const platform::canvas::TRect &r)
{
    add(TPrimitive::FillRect, { QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom) });
    TCanvas::FillRect(r);
}

void TPrimitiveRecorder::TextOut(int x, int y, const QString &text)
{
    // The font and its measures are taken now, because the canvas font may be different by the
    // next call. The replay then need not measure text, which would add to its work.
    TPrimitive &p = add(TPrimitive::TextOut, { QPoint(x, y) });
    p.Text = text;
    p.Font = ToQFont();
    const QFontMetrics metrics(p.Font);
    p.Ascent = metrics.ascent();
    p.TextBox = QSize(metrics.horizontalAdvance(text), metrics.height());
    // Escapement counts tenths of a degree counter-clockwise, while QPainter turns clockwise for
    // positive angles: 900 becomes -90, text running upwards.
    p.Angle = -Font().Escapement / 10.0;
    p.TextColor = platform::canvas::ToQColor(Font().Color);
    TCanvas::TextOut(x, y, text);
}

void TPrimitiveRecorder::BeginPath()
{
    add(TPrimitive::BeginPath);
    TCanvas::BeginPath();
}

void TPrimitiveRecorder::FillPath()
{
    add(TPrimitive::FillPath);
    TCanvas::FillPath();
}

void TPrimitiveRecorder::AbortPath()
{
    add(TPrimitive::AbortPath);
    TCanvas::AbortPath();
}

void TPrimitiveRecorder::SetPixel(int x, int y, platform::canvas::TColor color)
{
    // The pixel's colour replaces the pen colour that add stored, as the replay reads it from
    // PenColor.
    add(TPrimitive::SetPixel, { QPoint(x, y) }).PenColor = platform::canvas::ToQColor(color);
    TCanvas::SetPixel(x, y, color);
}

void TPrimitiveRecorder::TextRect(
    const platform::canvas::TRect &r, const QString &text, unsigned flags)
{
    // The canvas still draws this, but the list gets no entry. A count above zero therefore means
    // that a replay shows less than the canvas did.
    ++FUnreplayed;
    TCanvas::TextRect(r, text, flags);
}

void TPrimitiveRecorder::Arc(
    int left, int top, int right, int bottom, int x3, int y3, int x4, int y4)
{
    ++FUnreplayed;
    TCanvas::Arc(left, top, right, bottom, x3, y3, x4, y4);
}

void TPrimitiveRecorder::RoundRect(
    int left, int top, int right, int bottom, int cornerW, int cornerH)
{
    ++FUnreplayed;
    TCanvas::RoundRect(left, top, right, bottom, cornerW, cornerH);
}

void TPrimitiveRecorder::StrokePath()
{
    ++FUnreplayed;
    TCanvas::StrokePath();
}

void TPrimitiveRecorder::StrokeAndFillPath()
{
    ++FUnreplayed;
    TCanvas::StrokeAndFillPath();
}

void TPrimitiveRecorder::FillRgn(const platform::canvas::TRegion &region)
{
    ++FUnreplayed;
    TCanvas::FillRgn(region);
}

namespace {

// The pens the canvas makes: one pixel wide lines without their end pixel, wide solid lines
// with round ends and corners, broken lines with flat ends (their pattern Qt's dashes).
void applyPen(QPainter &painter, const TPrimitive &p)
{
    if (p.PenClear) {
        painter.setPen(Qt::NoPen);
        return;
    }
    // Widths 0 and 1 both become Qt's width 0, a cosmetic pen that stays one pixel wide under any
    // transform; a width of 3 is kept as it is.
    const bool cosmetic = p.PenWidth <= 1;
    QPen pen(p.PenColor, cosmetic ? 0 : p.PenWidth);
    if (p.PenDashed) {
        pen.setStyle(Qt::DashLine);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
    } else if (cosmetic) {
        pen.setCapStyle(Qt::FlatCap);
    } else {
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    painter.setPen(pen);
}

void applyBrush(QPainter &painter, const TPrimitive &p)
{
    if (p.BrushClear)
        painter.setBrush(Qt::NoBrush);
    else
        painter.setBrush(p.BrushColor);
}

// Each curve takes two control points and an end point, beginning at index first. Seven points
// with first = 1 give two curves, at i = 1 and i = 4; an eighth point would be left over and
// ignored.
void addCurves(QPainterPath &path, const QList<QPoint> &points, qsizetype first)
{
    for (qsizetype i = first; i + 2 < points.size(); i += 3)
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
}

} // namespace

void ReplayPrimitives(QPainter &painter, const QList<TPrimitive> &primitives)
{
    // The current point, where LineTo, PolylineTo and PolyBezierTo begin outside a path. Moves,
    // lines and curves update it; polygons, boxes, pixels and text leave it alone.
    QPoint at;
    bool inPath = false;
    QPainterPath path;
    for (const TPrimitive &p : primitives) {
        const QList<QPoint> &pts = p.Points;
        switch (p.What) {
        case TPrimitive::MoveTo:
            at = pts[0];
            if (inPath)
                path.moveTo(at);
            break;
        case TPrimitive::LineTo:
            // Inside a path the primitives only add to its geometry, and nothing is painted until
            // FillPath.
            if (inPath) {
                path.lineTo(pts[0]);
            } else {
                applyPen(painter, p);
                painter.drawLine(at, pts[0]);
            }
            at = pts[0];
            break;
        case TPrimitive::Polyline:
        case TPrimitive::PolylineTo:
            if (pts.isEmpty())
                break;
            if (inPath) {
                // Polyline starts a new piece at its first point, while PolylineTo goes on from
                // where the path stands.
                if (p.What == TPrimitive::Polyline)
                    path.moveTo(pts[0]);
                for (const QPoint &q : pts)
                    path.lineTo(q);
            } else {
                applyPen(painter, p);
                // drawPolyline joins only the listed points, so the stretch from the current point
                // to the first of them is drawn separately.
                if (p.What == TPrimitive::PolylineTo)
                    painter.drawLine(at, pts[0]);
                painter.drawPolyline(pts.constData(), int(pts.size()));
            }
            at = pts.last();
            break;
        case TPrimitive::Polygon:
            if (inPath) {
                path.addPolygon(QPolygon(pts));
                // addPolygon leaves the outline open, so it is closed here; otherwise later lines
                // would continue from its last corner.
                path.closeSubpath();
            } else {
                applyPen(painter, p);
                applyBrush(painter, p);
                painter.drawPolygon(pts.constData(), int(pts.size()),
                    p.OddEven ? Qt::OddEvenFill : Qt::WindingFill);
            }
            break;
        case TPrimitive::PolyBezier:
        case TPrimitive::PolyBezierTo: {
            if (pts.isEmpty())
                break;
            // PolyBezier's first point is its start, so its control points begin at index 1.
            // PolyBezierTo starts at the current point, and all its points belong to curves.
            QPainterPath curve(p.What == TPrimitive::PolyBezier ? QPointF(pts[0]) : QPointF(at));
            addCurves(curve, pts, p.What == TPrimitive::PolyBezier ? 1 : 0);
            if (inPath) {
                path.addPath(curve);
            } else {
                applyPen(painter, p);
                // drawPath also fills, so a brush left over from an earlier primitive would paint
                // the area under the curve.
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(curve);
            }
            at = pts.last();
            break;
        }
        case TPrimitive::Rectangle:
        case TPrimitive::Ellipse: {
            // The recorded right and bottom are exclusive but QRect's second corner is inclusive,
            // hence the one taken off: 10 to 20 gives a box 10 wide, not 11.
            const QRect box(pts[0], pts[1] - QPoint(1, 1));
            applyPen(painter, p);
            applyBrush(painter, p);
            if (p.What == TPrimitive::Rectangle)
                painter.drawRect(box);
            else
                painter.drawEllipse(box);
            break;
        }
        case TPrimitive::SetPixel:
            painter.fillRect(QRect(pts[0], QSize(1, 1)), p.PenColor);
            break;
        case TPrimitive::FillRect:
            if (!p.BrushClear)
                painter.fillRect(QRect(pts[0], pts[1] - QPoint(1, 1)), p.BrushColor);
            break;
        case TPrimitive::TextOut:
            if (inPath) {
                QPainterPath text;
                // The recorded point is the top left of the text, while addText wants the
                // baseline, which lies one ascent lower.
                text.addText(0, p.Ascent, p.Font, p.Text);
                QTransform turn;
                // QTransform applies the last added step first, so the text is turned about its
                // own origin and then moved to its place. In the other order it would swing around
                // the canvas origin.
                turn.translate(pts[0].x(), pts[0].y());
                turn.rotate(p.Angle);
                path.addPath(turn.map(text));
            } else {
                painter.translate(pts[0]);
                painter.rotate(p.Angle);
                // A brush that isn't clear paints the text's background, turned along with the
                // text as the transform is already set.
                if (!p.BrushClear)
                    painter.fillRect(QRect(QPoint(0, 0), p.TextBox), p.BrushColor);
                painter.setFont(p.Font);
                painter.setPen(p.TextColor);
                painter.drawText(QPoint(0, p.Ascent), p.Text);
                // This goes back to the identity, not to the transform the caller had, so the
                // painter has to come without one of its own.
                painter.resetTransform();
            }
            break;
        case TPrimitive::BeginPath:
            inPath = true;
            path.clear();
            break;
        case TPrimitive::FillPath:
            inPath = false;
            // Only the area is filled. The path is emptied afterwards, so none of it gets into the
            // next one.
            painter.setPen(Qt::NoPen);
            applyBrush(painter, p);
            painter.drawPath(path);
            path.clear();
            break;
        case TPrimitive::AbortPath:
            inPath = false;
            path.clear();
            break;
        }
    }
}

} // namespace planbench
