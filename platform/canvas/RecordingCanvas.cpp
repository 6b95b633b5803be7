/*
 * Keeps a list of the drawing calls made on a canvas while still drawing them into a picture of
 * its own. Each drawing override first hands its name and integer arguments to one shared helper,
 * which adds the current pen, brush and font values, and then passes the original arguments to the
 * base canvas. Recording comes first, so an entry holds the state the call started with. The list
 * can then be read filtered by name or as one line of text per call.
 */
#include "platform/canvas/RecordingCanvas.h"

#include "platform/canvas/Bitmap.h"

#include <algorithm>
#include <cmath>

namespace platform::canvas {

TRecordingCanvas::TRecordingCanvas(int width, int height)
    : FPicture(width, height, QImage::Format_RGB32)
{
    // A QImage made from a size has uninitialised pixels, so it is filled before anything is drawn
    // on it.
    FPicture.fill(Qt::white);
    // Done in the body because the base class is constructed before FPicture exists. It receives
    // the member's address, not a copy.
    SetImage(&FPicture);
}

void TRecordingCanvas::record(const QString &name, QList<int> args, const QString &text)
{
    Call call;
    call.Name = name;
    call.Args = std::move(args);
    call.Text = text;
    // Pen and brush are stored whole, but the font only as colour, height and escapement; a change
    // of font name or style does not show in an entry. The colour is stored as set, so a system
    // colour stays unresolved.
    call.Pen = Pen();
    call.Brush = Brush();
    call.FontColor = Font().Color;
    call.FontHeight = Font().Height();
    call.Escapement = Font().Escapement;
    FCalls.append(std::move(call));
}

// Puts x and y in turn: (1,2), (3,4) becomes 1, 2, 3, 4. An empty list gives no arguments.
QList<int> TRecordingCanvas::flatten(const QList<QPoint> &points)
{
    QList<int> args;
    args.reserve(points.size() * 2);
    for (const QPoint &p : points)
        args << p.x() << p.y();
    return args;
}

// Returns copies in call order. The whole name must match, including case, so "Polyline" does not
// find "PolylineTo".
QList<TRecordingCanvas::Call> TRecordingCanvas::CallsNamed(const QString &name) const
{
    QList<Call> result;
    for (const Call &call : FCalls) {
        if (call.Name == name)
            result.append(call);
    }
    return result;
}

// Gives, for example, TextOut(10,20,'ab') or BeginPath(). Pen, brush and font values are left out;
// read them from the entries themselves.
QStringList TRecordingCanvas::Lines() const
{
    QStringList lines;
    for (const Call &call : FCalls) {
        QStringList args;
        for (int a : call.Args)
            args << QString::number(a);
        // Tests for null, not empty: an empty but non-null text still prints as ''.
        if (!call.Text.isNull())
            args << QLatin1Char('\'') + call.Text + QLatin1Char('\'');
        lines << call.Name + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return lines;
}

void TRecordingCanvas::MoveTo(int x, int y)
{
    record(QStringLiteral("MoveTo"), { x, y });
    TCanvas::MoveTo(x, y);
}

void TRecordingCanvas::LineTo(int x, int y)
{
    record(QStringLiteral("LineTo"), { x, y });
    TCanvas::LineTo(x, y);
}

void TRecordingCanvas::PolylineTo(const QList<QPoint> &points)
{
    record(QStringLiteral("PolylineTo"), flatten(points));
    TCanvas::PolylineTo(points);
}

void TRecordingCanvas::Polyline(const QList<QPoint> &points)
{
    record(QStringLiteral("Polyline"), flatten(points));
    TCanvas::Polyline(points);
}

void TRecordingCanvas::Polygon(const QList<QPoint> &points)
{
    record(QStringLiteral("Polygon"), flatten(points));
    TCanvas::Polygon(points);
}

void TRecordingCanvas::PolyBezier(const QList<QPoint> &points)
{
    record(QStringLiteral("PolyBezier"), flatten(points));
    TCanvas::PolyBezier(points);
}

void TRecordingCanvas::PolyBezierTo(const QList<QPoint> &points)
{
    record(QStringLiteral("PolyBezierTo"), flatten(points));
    TCanvas::PolyBezierTo(points);
}

void TRecordingCanvas::SetPixel(int x, int y, TColor color)
{
    // The colour is recorded as the signed number passed in, so clWindow ($FF000005) appears as
    // -16777211.
    record(QStringLiteral("SetPixel"), { x, y, color });
    TCanvas::SetPixel(x, y, color);
}

void TRecordingCanvas::Rectangle(int left, int top, int right, int bottom)
{
    record(QStringLiteral("Rectangle"), { left, top, right, bottom });
    TCanvas::Rectangle(left, top, right, bottom);
}

void TRecordingCanvas::Ellipse(int left, int top, int right, int bottom)
{
    record(QStringLiteral("Ellipse"), { left, top, right, bottom });
    TCanvas::Ellipse(left, top, right, bottom);
}

void TRecordingCanvas::RoundRect(int left, int top, int right, int bottom, int cornerW, int cornerH)
{
    record(QStringLiteral("RoundRect"), { left, top, right, bottom, cornerW, cornerH });
    TCanvas::RoundRect(left, top, right, bottom, cornerW, cornerH);
}

void TRecordingCanvas::Arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4)
{
    record(QStringLiteral("Arc"), { left, top, right, bottom, x3, y3, x4, y4 });
    TCanvas::Arc(left, top, right, bottom, x3, y3, x4, y4);
}

void TRecordingCanvas::FillRect(const TRect &r)
{
    record(QStringLiteral("FillRect"), { r.Left, r.Top, r.Right, r.Bottom });
    TCanvas::FillRect(r);
}

void TRecordingCanvas::TextOut(int x, int y, const QString &text)
{
    record(QStringLiteral("TextOut"), { x, y }, text);
    TCanvas::TextOut(x, y, text);
}

void TRecordingCanvas::TextRect(const TRect &r, const QString &text, unsigned flags)
{
    // The cast is needed because a braced int list rejects an unsigned variable; flags with the
    // high bit set appear negative.
    record(QStringLiteral("TextRect"), { r.Left, r.Top, r.Right, r.Bottom, int(flags) }, text);
    TCanvas::TextRect(r, text, flags);
}

void TRecordingCanvas::BeginPath()
{
    // Path calls carry no arguments, so a path's content shows only in the entries around them.
    record(QStringLiteral("BeginPath"), {});
    TCanvas::BeginPath();
}

void TRecordingCanvas::EndPath()
{
    record(QStringLiteral("EndPath"), {});
    TCanvas::EndPath();
}

void TRecordingCanvas::CloseFigure()
{
    record(QStringLiteral("CloseFigure"), {});
    TCanvas::CloseFigure();
}

void TRecordingCanvas::FillPath()
{
    record(QStringLiteral("FillPath"), {});
    TCanvas::FillPath();
}

void TRecordingCanvas::StrokePath()
{
    record(QStringLiteral("StrokePath"), {});
    TCanvas::StrokePath();
}

void TRecordingCanvas::StrokeAndFillPath()
{
    record(QStringLiteral("StrokeAndFillPath"), {});
    TCanvas::StrokeAndFillPath();
}

void TRecordingCanvas::AbortPath()
{
    record(QStringLiteral("AbortPath"), {});
    TCanvas::AbortPath();
}

void TRecordingCanvas::SelectClipRgn(const TRegion *region)
{
    // Only the bounding box is recorded, so regions of different shape with equal boxes look
    // alike. A null region is recorded as 0,0,0,0, while the base call still receives the null
    // pointer.
    const TRect box = region ? region->BoundingBox() : TRect {};
    record(QStringLiteral("SelectClipRgn"), { box.Left, box.Top, box.Right, box.Bottom });
    TCanvas::SelectClipRgn(region);
}

void TRecordingCanvas::FillRgn(const TRegion &region)
{
    const TRect box = region.BoundingBox();
    record(QStringLiteral("FillRgn"), { box.Left, box.Top, box.Right, box.Bottom });
    TCanvas::FillRgn(region);
}

void TRecordingCanvas::FlattenPath()
{
    record(QStringLiteral("FlattenPath"), {});
    TCanvas::FlattenPath();
}

void TRecordingCanvas::BitBlt(
    int x, int y, int width, int height, const TCanvas &source, int sx, int sy, TCopyMode mode)
{
    record(QStringLiteral("BitBlt"), { x, y, width, height, sx, sy, int(mode) });
    TCanvas::BitBlt(x, y, width, height, source, sx, sy, mode);
}

void TRecordingCanvas::Draw(int x, int y, const TBitmap &bitmap)
{
    // With no target rectangle to record, the bitmap's size stands beside the position.
    record(QStringLiteral("Draw"), { x, y, bitmap.Width(), bitmap.Height() });
    TCanvas::Draw(x, y, bitmap);
}

void TRecordingCanvas::StretchDraw(const TRect &r, const TBitmap &bitmap)
{
    record(QStringLiteral("StretchDraw"), { r.Left, r.Top, r.Right, r.Bottom });
    TCanvas::StretchDraw(r, bitmap);
}

void TRecordingCanvas::StretchDrawPicture(const TRect &r, const QImage &picture)
{
    record(QStringLiteral("StretchDrawPicture"), { r.Left, r.Top, r.Right, r.Bottom });
    TCanvas::StretchDrawPicture(r, picture);
}

void TRecordingCanvas::PlgBlt(
    const QPointF &d0, const QPointF &d1, const QPointF &d3, const QImage &picture, bool smooth)
{
    // Rounds halves away from zero (2.5 to 3, -2.5 to -3). Converting a NaN, an infinity or an
    // out-of-range double to int is undefined, hence the zero and the clamp.
    const auto px = [](double v) {
        return std::isfinite(v) ? int(std::clamp(std::round(v), -2147483647.0, 2147483647.0)) : 0;
    };
    record(QStringLiteral("PlgBlt"),
        { px(d0.x()), px(d0.y()), px(d1.x()), px(d1.y()), px(d3.x()), px(d3.y()), picture.width(),
            picture.height(), smooth ? 1 : 0 });
    // The base call gets the unrounded corners; rounding affects the record alone.
    TCanvas::PlgBlt(d0, d1, d3, picture, smooth);
}

} // namespace platform::canvas
