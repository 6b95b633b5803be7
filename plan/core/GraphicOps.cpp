/*
 * Draws the plan editor's marks, cursors, dimensions, rotated labels and gradients on a canvas,
 * and holds a few colour and angle helpers. Plan points are rounded to pixels here, and the shapes
 * then go out as canvas calls, with rotations and perpendiculars taken from the geometry
 * functions. The canvas's pen, brush and font are the shared state: some routines draw with
 * whatever is set, others set their own and leave it behind, so the order of calls matters to the
 * caller.
 */
#include "plan/core/GraphicOps.h"

#include "plan/core/GeometricOps.h"
#include "platform/canvas/Bitmap.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/MathUtils.h"

#include <cmath>

namespace plan {

using namespace platform::canvas;
using platform::rtl::Round;

namespace {

constexpr double Pi = 3.141592653589793;

int rnd(double v)
{
    return PixelCoordinate(v);
}

TPoint px(const TMyPoint &p)
{
    return MyPointToPoint(p);
}

TMyPoint at(double x, double y)
{
    TMyPoint p;
    p.X = float(x);
    p.Y = float(y);
    return p;
}

// Clips in double before rounding, so the pixel conversion gets the clipped ends and not the
// original ones. A segment wholly outside the band draws nothing.
void line(TCanvas &canvas, const TMyPoint &a, const TMyPoint &b)
{
    double x1 = a.X, y1 = a.Y, x2 = b.X, y2 = b.Y;
    if (!ClipSegmentToBand(x1, y1, x2, y2, PixelBand(canvas.ImageSize())))
        return;
    DrawLine(canvas, rnd(x1), rnd(y1), rnd(x2), rnd(y2));
}

} // namespace

int FontSizeAt96Dpi(int size)
{
    // At 120 pixels per inch a size of 10 becomes 10 * 96 / 120 = 8.
    return platform::rtl::MulDiv(size, 96, ScreenPixelsPerInch());
}

TColor InvertColor(TColor color)
{
    // The mask removes the top byte, which the complement would otherwise fill: 0x0000FF becomes
    // 0xFFFF00.
    return ~ColorToRGB(color) & 0xFFFFFF;
}

// Expects channels from 0 to 1 and returns all three results in that range too. Greys leave with
// hue and saturation 0, before any division by the channel spread. Orange (1, 0.5, 0) gives
// lightness 0.5, saturation 1 and hue 0.5 / 6, about 0.083.
void RgbToHls(double r, double g, double b, double &h, double &l, double &s)
{
    h = 0;
    s = 0;
    if (std::fabs(2 * r - 1) < 1e-8 && std::fabs(2 * g - 1) < 1e-8 && std::fabs(2 * b - 1) < 1e-8) {
        l = 0.5;
        return;
    }
    const double mx = std::max({ r, g, b }), mn = std::min({ r, g, b });
    l = (mx + mn) / 2;
    if (mx == mn)
        return;
    const double d = mx - mn;
    s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    // The strongest channel picks the third of the hue circle and the other two place the hue
    // within it, counted in sixths of a turn.
    if (r == mx)
        h = (g - b) / d;
    else if (g == mx)
        h = 2 + (b - r) / d;
    else
        h = 4 + (r - g) / d;
    h /= 6;
    // Pure red therefore gets hue 1, which keeps it apart from the 0 of greys.
    if (h <= 0)
        h += 1; // red sits at the top of the hue circle
    h = std::clamp(h, 0.0, 1.0);
    s = std::clamp(s, 0.0, 1.0);
    l = std::clamp(l, 0.0, 1.0);
}

double ColorLightness(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    double h, l, s;
    RgbToHls(GetRValue(rgb) / 255.0, GetGValue(rgb) / 255.0, GetBValue(rgb) / 255.0, h, l, s);
    return l;
}

void SetCanvasPen(TCanvas &canvas, TColor color, int width, TPenStyle style)
{
    canvas.Pen().Style = style;
    canvas.Pen().Color = color;
    canvas.Pen().Width = width;
}

void SetCanvasBrush(TCanvas &canvas, TColor color, TBrushStyle style)
{
    canvas.Brush().Color = color;
    canvas.Brush().Style = style;
}

int FoldAngle360(int angle)
{
    // 360 itself is kept: 725 becomes 5 but 720 becomes 360, so the result runs from 0 to 360 with
    // both ends included.
    while (angle < 0)
        angle += 360;
    while (angle > 360)
        angle -= 360;
    return angle;
}

void TextOutRotated(TCanvas &canvas, int x, int y, const QString &text, int angle)
{
    const int previous = canvas.Font().Escapement;
    // Escapement counts tenths of a degree, counterclockwise, which is opposite to the sense of
    // RotatePoint. It is put back after drawing, whereas the clear brush stays set.
    canvas.Font().Escapement = angle * 10;
    canvas.Brush().Style = TBrushStyle::bsClear;
    canvas.TextOut(x, y, text);
    canvas.Font().Escapement = previous;
}

void TextOutRotatedReadable(TCanvas &canvas, int x, int y, const QString &text, int angle)
{
    const int a = FoldAngle360(angle);
    // Text between these angles would stand on its head, so it is turned by another 180 degrees
    // and started from the opposite corner, which keeps it on the same area. At angle 180 from
    // (100,100), with width 50 and height 10, the new start is (50,90).
    if (a > 90 && a < 270) {
        const int w = canvas.TextWidth(text), h = canvas.TextHeight(text);
        double ax, ay;
        // The angle is negated because RotatePoint turns clockwise on the screen and text turns
        // counterclockwise.
        RotatePoint(x + w, y + h, x, y, -a, ax, ay);
        TextOutRotated(canvas, rnd(ax), rnd(ay), text, 180 + a);
        return;
    }
    TextOutRotated(canvas, x, y, text, a);
}

void DrawLine(TCanvas &canvas, int x1, int y1, int x2, int y2)
{
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y2);
}

// Turns the original start point afresh for each step, so rounding to pixels does not build up. A
// sweep of 90 in 3 steps visits 0, 30, 60 and 90 degrees, and the pass at 0 draws from the start
// to itself. A positive sweep runs clockwise on the screen.
void DrawArcPolyline(
    TCanvas &canvas, double x, double y, double cx, double cy, double sweep, int steps)
{
    if (steps < 1)
        return;
    const double step = sweep / steps;
    double angle = 0, lastX = x, lastY = y;
    for (int k = 0; k <= steps; ++k) {
        double nx, ny;
        RotatePoint(x, y, cx, cy, angle, nx, ny);
        DrawLine(canvas, rnd(lastX), rnd(lastY), rnd(nx), rnd(ny));
        lastX = nx;
        lastY = ny;
        angle += step;
    }
}

void DrawCross(TCanvas &canvas, const TPoint &p, int size)
{
    // Integer division, so sizes 4 and 5 both give arms of 2.
    const int a = size / 2;
    DrawLine(canvas, p.x() - a, p.y() - a, p.x() + a, p.y() + a);
    DrawLine(canvas, p.x() + a, p.y() - a, p.x() - a, p.y() + a);
}

// Made of lines, so the brush plays no part and the interior stays as it was. The path runs
// through Right and Bottom themselves.
void DrawRectFrame(TCanvas &canvas, const TRect &r)
{
    canvas.MoveTo(r.Left, r.Top);
    canvas.LineTo(r.Right, r.Top);
    canvas.LineTo(r.Right, r.Bottom);
    canvas.LineTo(r.Left, r.Bottom);
    canvas.LineTo(r.Left, r.Top);
}

void DrawRoundFrame(TCanvas &canvas, const TRect &r, int corner)
{
    canvas.Brush().Style = TBrushStyle::bsClear;
    canvas.RoundRect(r.Left, r.Top, r.Right, r.Bottom, corner, corner);
}

void DrawCadPlaceholder(TCanvas &canvas, const TRect &r)
{
    DrawRectFrame(canvas, r);
    // The corner brackets sit 10 pixels inside the frame with arms of 10, so smaller rectangles go
    // without them.
    if (r.Width() > 50 && r.Height() > 50) {
        auto bracket = [&canvas](int x1, int y1, int x2, int y2, int x3, int y3) {
            canvas.MoveTo(x1, y1);
            canvas.LineTo(x2, y2);
            canvas.LineTo(x3, y3);
        };
        const int l = r.Left, t = r.Top, rr = r.Right, b = r.Bottom;
        bracket(l + 20, t + 10, l + 10, t + 10, l + 10, t + 20);
        bracket(rr - 20, t + 10, rr - 10, t + 10, rr - 10, t + 20);
        bracket(rr - 20, b - 10, rr - 10, b - 10, rr - 10, b - 20);
        bracket(l + 20, b - 10, l + 10, b - 10, l + 10, b - 20);
    }
    canvas.Font().Name = QStringLiteral("Arial");
    canvas.Font().SetSize(20);
    // The label follows the pen colour the caller set. Font name, size and colour stay changed
    // afterwards.
    canvas.Font().Color = canvas.Pen().Color;
    canvas.TextRect(r, QStringLiteral("dxf/dwg"), tfCenter | tfSingleLine | tfVerticalCenter);
}

void DrawHandleBox(TCanvas &canvas, const TMyPoint &p)
{
    // The point is rounded once and the corners are whole offsets from it, so the box keeps its
    // size wherever the point falls between pixels. The pen is the caller's.
    const TPoint c = px(p);
    DrawRectFrame(canvas, Rect(c.x() - 2, c.y() - 2, c.x() + 2, c.y() + 2));
}

void DrawSnapCircle(TCanvas &canvas, const TMyPoint &p)
{
    // The pen is set before the handle box so that box and circle match. It stays set, and
    // DrawSnapCirclePlus relies on that for its plus sign.
    canvas.Pen().Color = clBlue;
    canvas.Pen().Width = 3;
    canvas.Brush().Style = TBrushStyle::bsClear;
    DrawHandleBox(canvas, p);
    const TPoint c = px(p);
    canvas.Ellipse(c.x() - 20, c.y() - 20, c.x() + 20, c.y() + 20);
}

void DrawSnapCirclePlus(TCanvas &canvas, const TMyPoint &p)
{
    DrawSnapCircle(canvas, p);
    const TPoint c = px(p);
    // The upper right corner of the square around the circle.
    const int cx = c.x() + 20, cy = c.y() - 20;
    DrawLine(canvas, cx - 5, cy, cx + 5, cy);
    DrawLine(canvas, cx, cy - 5, cx, cy + 5);
}

// Draws a stroke through b at right angles to a->b, reaching distance to both sides, so its full
// length is twice that. When a equals b both ends fall on b.
void DrawPerpendicularTick(TCanvas &canvas, const TMyPoint &a, const TMyPoint &b, double distance)
{
    TMyPoint q1, q2;
    PerpendicularPoint(a, b, distance, q1, true);
    PerpendicularPoint(a, b, distance, q2, false);
    SetCanvasPen(canvas, clBlue, 3, TPenStyle::psSolid);
    line(canvas, q1, q2);
}

void DrawDiamond(TCanvas &canvas, const TMyPoint &p)
{
    const TPoint c = px(p);
    const int x = c.x(), y = c.y();
    canvas.Polygon({ QPoint(x - 4, y), QPoint(x, y - 4), QPoint(x + 4, y), QPoint(x, y + 4),
        QPoint(x - 4, y) });
}

void DrawCircleAt(TCanvas &canvas, const TMyPoint &p, int radius)
{
    const TPoint c = px(p);
    canvas.Ellipse(c.x() - radius, c.y() - radius, c.x() + radius, c.y() + radius);
}

void DrawCenterMark(TCanvas &canvas, const TMyPoint &p)
{
    const TPoint c = px(p);
    const int x = c.x(), y = c.y();
    // The far side is one pixel longer, 9 against 8 and 6 against 5. Under the GDI rule that an
    // ellipse omits its right and bottom edge and a line its last pixel, the mark comes out even
    // around the centre.
    canvas.Ellipse(x - 8, y - 8, x + 9, y + 9);
    DrawLine(canvas, x - 5, y - 5, x + 6, y + 6);
    DrawLine(canvas, x + 5, y - 5, x - 6, y + 6);
}

void DrawRotateMarkIcon(TCanvas &canvas, const TMyPoint &p)
{
    const TPoint c = px(p);
    const int x = c.x(), y = c.y();
    // All strokes lie from 0 to 10 pixels right of and below the point, in the pen the caller has
    // set.
    DrawLine(canvas, x, y + 7, x + 6, y + 7);
    DrawLine(canvas, x + 7, y, x + 7, y + 6);
    DrawLine(canvas, x + 5, y + 7, x + 7, y + 5);
    DrawLine(canvas, x + 2, y + 5, x + 2, y + 10);
    DrawLine(canvas, x + 1, y + 6, x + 1, y + 9);
    DrawLine(canvas, x + 5, y + 2, x + 10, y + 2);
    DrawLine(canvas, x + 6, y + 1, x + 9, y + 1);
}

// Here p is the upper left corner of a 16 pixel mark, not its centre. Two nested rectangles, one
// pixel apart, thicken an outline: around the whole mark when framed, around each small square
// otherwise.
void DrawTwoSquareMark(TCanvas &canvas, const TMyPoint &p, bool framed, bool hot)
{
    const TPoint c = px(p);
    const int x = c.x(), y = c.y();
    // The low byte of a colour is red, so the hot fill 0x0080FF is orange.
    const TColor fill = hot ? TColor(0x0080FF) : TColor(0xE0E0E0);
    constexpr TColor squares = 0x858585;
    SetCanvasBrush(canvas, fill, TBrushStyle::bsSolid);
    canvas.FillRect(Rect(x, y, x + 16, y + 16));
    canvas.Pen().Color = clBlack;
    if (framed) {
        canvas.Rectangle(x, y, x + 16, y + 16);
        canvas.Rectangle(x + 1, y + 1, x + 15, y + 15);
        // The brush changes only after the frame, because Rectangle also fills its inside. The
        // squares are filled last and cover the frame at two corners.
        canvas.Brush().Color = squares;
        canvas.FillRect(Rect(x, y, x + 7, y + 7));
        canvas.FillRect(Rect(x + 9, y + 9, x + 16, y + 16));
    } else {
        canvas.Brush().Color = squares;
        canvas.Rectangle(x, y, x + 7, y + 7);
        canvas.Rectangle(x + 1, y + 1, x + 6, y + 6);
        canvas.Rectangle(x + 9, y + 9, x + 16, y + 16);
        canvas.Rectangle(x + 10, y + 10, x + 15, y + 15);
    }
}

namespace {

// Moves p by distance along the direction angle h (measured from the vertical), with the
// signs taken from where q lies.
TMyPoint moveFromVertical(const TMyPoint &p, const TMyPoint &q, double h, double distance)
{
    // The angle carries no direction, so the signs choose the quadrant. From (0,0) towards (3,4)
    // the angle is atan(0.75), with sine 0.6 and cosine 0.8, and distance 5 lands on (3,4). Equal
    // coordinates count as positive.
    const double sx = p.X > q.X ? -1 : 1, sy = p.Y > q.Y ? -1 : 1;
    return at(p.X + sx * std::sin(h) * distance, p.Y + sy * std::cos(h) * distance);
}

double fromVertical(const TMyPoint &p, const TMyPoint &q, double level)
{
    // A level line would divide by zero, so the caller supplies the quarter turn to use.
    if (p.Y == q.Y)
        return level;
    return std::fabs(std::atan((double(p.X) - q.X) / (double(p.Y) - q.Y)));
}

} // namespace

TMyPoint ArrowBasePoint(const TMyPoint &p, const TMyPoint &q, double distance)
{
    // The quarter turn is the float value here and the double one in ArrowWingPoints. On a level
    // line this shifts Y by only about 4e-6 at distance 100.
    return moveFromVertical(p, q, fromVertical(p, q, double(1.5707964f)), distance);
}

void ArrowWingPoints(const TMyPoint &p, const TMyPoint &q, float angle, double length,
    TMyPoint &wing1, TMyPoint &wing2)
{
    // The wings lie to both sides of the direction towards q. With p = (0,0), q = (0,10), an angle
    // of 8 degrees and length 15, they are at about (-2.1, 14.9) and (2.1, 14.9).
    const double h = fromVertical(p, q, Pi / 2);
    wing1 = moveFromVertical(p, q, h - angle, length);
    wing2 = moveFromVertical(p, q, h + angle, length);
}

// The point of the arrow is moved from tip towards from by offset, rounded to whole pixels, and
// the wings open towards from. So offset should stay below the distance between the two, or the
// head turns round. The half angle is in degrees, and the caller's pen and brush draw it.
void DrawArrowHead(TCanvas &canvas, const TMyPoint &tip, const TMyPoint &from, double offset,
    double halfAngle, std::uint8_t length)
{
    const TMyPoint base = ArrowBasePoint(tip, from, double(Round(offset)));
    TMyPoint w1, w2;
    ArrowWingPoints(base, from, float(halfAngle * Pi / 180), length, w1, w2);
    canvas.Polygon({ px(base), px(w1), px(w2) });
}

// The base is centred on the middle of p1-p2 and reaches size to both sides; the apex is one base
// end turned about that middle. For (0,0) to (100,0), size 5 and one quarter turn, the base runs
// from (45,0) to (55,0) and the apex is (50,-5). Three turns give the other side, while an even
// number puts the apex on the base line.
void DrawSideTriangle(
    TCanvas &canvas, const TPoint &p1, const TPoint &p2, int size, int quarterTurns)
{
    const TMyPoint a = PointToMyPoint(p1), b = PointToMyPoint(p2);
    const TMyPoint m = PointAlongLine(a, b, PointDistance(a, b) / 2);
    const TMyPoint c1 = PointAlongLine(m, a, float(size));
    const TMyPoint c2 = PointAlongLine(m, b, float(size));
    double x, y;
    RotatePoint(c1.X, c1.Y, m.X, m.Y, quarterTurns * 90.0, x, y);
    canvas.Polygon({ px(c1), px(c2), px(at(x, y)) });
}

void DrawFillCursor(TCanvas &canvas, const TMyPoint &p)
{
    const TPoint c = px(p);
    const int x = c.x(), y = c.y();
    // The four strokes take the caller's pen colour and leave a gap around the point. The width
    // stays at 3 afterwards.
    canvas.Pen().Width = 3;
    DrawLine(canvas, x - 2, y - 2, x - 10, y - 10);
    DrawLine(canvas, x + 2, y - 2, x + 10, y - 10);
    DrawLine(canvas, x + 2, y + 2, x + 10, y + 10);
    DrawLine(canvas, x - 2, y + 2, x - 10, y + 10);
}

void DrawFillCursorColor(TCanvas &canvas, const TMyPoint &p, TColor color)
{
    // The strokes come first, in the pen colour found on the canvas; the thin black pen set next
    // is for the swatch alone.
    DrawFillCursor(canvas, p);
    SetCanvasBrush(canvas, color, TBrushStyle::bsSolid);
    canvas.Pen().Color = clBlack;
    canvas.Pen().Width = 1;
    const TPoint c = px(p);
    canvas.Rectangle(c.x() + 12, c.y() + 2, c.x() + 22, c.y() + 12);
}

void DrawPipetteCursor(TCanvas &canvas, const TMyPoint &p, TColor color)
{
    const TPoint c = px(p);
    const int x = c.x(), y = c.y();
    canvas.Pen().Color = clBlack;
    canvas.Pen().Width = 1;
    SetCanvasBrush(canvas, color, TBrushStyle::bsSolid);
    canvas.MoveTo(x + 2, y - 5);
    // Offsets from the point, listed as the pen travels. The outline is made of lines and so is
    // not filled; the colour shows in the small box drawn at the end.
    const int outline[][2] = { { 12, -15 }, { 12, -18 }, { 15, -18 }, { 18, -21 }, { 21, -18 },
        { 18, -15 }, { 18, -12 }, { 14, -12 }, { 4, -2 }, { 1, -2 }, { 1, -5 } };
    for (const auto &o : outline)
        canvas.LineTo(x + o[0], y + o[1]);
    DrawLine(canvas, x + 14, y - 12, x + 11, y - 15);
    canvas.Rectangle(x + 14, y - 3, x + 24, y + 7);
}

void DrawAngleInfo(TCanvas &canvas, const TMyPoint &a, const TMyPoint &b, const TMyPoint &c,
    const platform::rtl::TFormatSettings &fs)
{
    // The difference can be the outer angle. With b at the origin, a at (10,0) and c at (0,10), it
    // is 180 - (-90) = 270, so 360 - 270 = 90 is shown and the arc's ends are swapped to run from
    // c to a.
    const float angle = float(AngleBetweenLines(a, b, c, b));
    const double d = PointAngle(c, b);
    const TMyPoint qa = PointAlongLine(b, a, 30);
    const TMyPoint qc = PointAlongLine(b, c, 30);
    // Screen directions grow clockwise and text angles counterclockwise, hence the subtraction.
    // For d = 45 the first result is 135, over 90, so 315 is used and the label reads left to
    // right.
    double textAngle = 180 - d;
    if (textAngle > 90)
        textAngle = 360 - d;
    SetCanvasPen(canvas, clRed, 1, TPenStyle::psSolid);
    canvas.Font().SetSize(7);
    canvas.Font().Color = clRed;
    double shown;
    TMyPoint from, to;
    if (angle >= 1 && angle <= 180) {
        shown = angle;
        from = qa;
        to = qc;
    } else if (angle > 180 && angle <= 359) {
        shown = 360 - double(angle);
        from = qc;
        to = qa;
    } else {
        // Angles under 1 degree or over 359 get neither arc nor label, though the pen and font
        // have already been changed.
        return;
    }
    const TPoint f = px(from), t = px(to);
    canvas.Arc(rnd(b.X - 35.0), rnd(b.Y - 35.0), rnd(b.X + 35.0), rnd(b.Y + 35.0), f.x(), f.y(),
        t.x(), t.y());
    const QString label
        = platform::rtl::FloatToStrF(shown, platform::rtl::TFloatFormat::ffNumber, 4, 2, fs)
        + QStringLiteral(" \u00B0");
    const TPoint pb = px(b);
    TextOutRotated(canvas, pb.x(), pb.y(), label, rnd(textAngle));
}

void DrawLengthDimension(TCanvas &canvas, const TMyPoint &a, const TMyPoint &b, double value,
    bool otherSide, double offset, std::uint8_t decimals, const platform::rtl::TFormatSettings &fs)
{
    SetCanvasPen(canvas, 0x66584D, 1, TPenStyle::psSolid);
    SetCanvasBrush(canvas, 0x66584D, TBrushStyle::bsSolid);
    canvas.Font().SetSize(7);
    canvas.Font().Color = 0x9B8979;
    // With 2 decimals the scale is 100, so 3.14159 becomes 314.159, then 314, then 3.14. The value
    // is the caller's and need not match the drawn length.
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale; // halves away from zero
    const QString label = platform::rtl::FloatToStr(rounded, fs) + QStringLiteral(" m");
    const int w = canvas.TextWidth(label);
    const float len = PointDistance(a, b);

    // The side of a->b is the opposite side of b->a.
    auto across = [&](bool atA, double distance) {
        TMyPoint r;
        if (atA)
            PerpendicularPoint(b, a, distance, r, !otherSide);
        else
            PerpendicularPoint(a, b, distance, r, otherSide);
        return r;
    };
    const TMyPoint a0 = across(true, offset), a10 = across(true, offset + 10),
                   a20 = across(true, offset + 20);
    const TMyPoint b0 = across(false, offset), b10 = across(false, offset + 10),
                   b20 = across(false, offset + 20);
    line(canvas, a, a20);
    line(canvas, b, b20);
    line(canvas, a10, b10);
    auto slash = [&](const TMyPoint &p0, const TMyPoint &p10, const TMyPoint &p20) {
        double x1, y1, x2, y2;
        // Turning both neighbours by 45 degrees about the dimension point gives a slanted stroke
        // 20 long, centred on it.
        RotatePoint(p0.X, p0.Y, p10.X, p10.Y, 45, x1, y1);
        RotatePoint(p20.X, p20.Y, p10.X, p10.Y, 45, x2, y2);
        line(canvas, at(x1, y1), at(x2, y2));
    };
    slash(a0, a10, a20);
    slash(b0, b10, b20);
    // The second point only gives the direction. It lies 10 towards the other end, so the head
    // opens inwards and points outwards, with its tip on the extension line.
    DrawArrowHead(canvas, a10, PointAlongLine(a10, b10, 10), 0, 8, 15);
    DrawArrowHead(canvas, b10, PointAlongLine(b10, a10, 10), 0, 8, 15);

    const double v = LineAngle(a.X, a.Y, b.X, b.Y);
    int textAngle = rnd(360 - v);
    double start = len / 2.0 - w / 2.0;
    if (textAngle > 90 && textAngle < 270) {
        textAngle = rnd(540 - v);
        start = len / 2.0 + w / 2.0;
    }
    double tx, ty;
    // Lays the start off along X and turns it by v about a10, which works because the dimension
    // line is parallel to a->b.
    RotatePoint(a10.X + start, a10.Y, a10.X, a10.Y, v, tx, ty);
    TextOutRotated(canvas, rnd(tx), rnd(ty), label, textAngle);
}

void CopyCanvasToBitmap(TCanvas &canvas, const TRect &r, TBitmap &bitmap)
{
    // Resized only when the size differs, so repeated copies of equal rectangles keep the bitmap
    // as it is.
    if (bitmap.Width() != r.Width() || bitmap.Height() != r.Height())
        bitmap.SetSize(r.Width(), r.Height());
    bitmap.Canvas().BitBlt(0, 0, r.Width(), r.Height(), canvas, r.Left, r.Top);
}

void DrawBitmapToRect(TCanvas &canvas, const TRect &r, TBitmap &bitmap)
{
    // The reverse of CopyCanvasToBitmap: the same rectangle puts the copied pixels back in place.
    // BitBlt does not scale, so the bitmap should have the size of r.
    canvas.BitBlt(r.Left, r.Top, r.Width(), r.Height(), bitmap.Canvas(), 0, 0);
}

// Vertical refers to the lines, so the colour then changes from left to right. The channels are
// taken directly from the two colour values, and the pen keeps its width but ends with the last
// colour.
void DrawGradient(TCanvas &canvas, const TRect &r, TColor colorFrom, TColor colorTo, bool vertical)
{
    const int count = vertical ? r.Width() : r.Height();
    if (count <= 0)
        return;
    double channel[3] = { double(GetRValue(colorFrom)), double(GetGValue(colorFrom)),
        double(GetBValue(colorFrom)) };
    const double target[3]
        = { double(GetRValue(colorTo)), double(GetGValue(colorTo)), double(GetBValue(colorTo)) };
    double step[3];
    for (int i = 0; i < 3; ++i)
        step[i] = (target[i] - channel[i]) / std::max(count - 1, 1);
    for (int k = 0; k < count; ++k) {
        // The channels are kept as doubles and rounded only for the pen, so steps smaller than 1
        // still add up.
        canvas.Pen().Color = FromRgb(rnd(channel[0]), rnd(channel[1]), rnd(channel[2]));
        if (vertical)
            DrawLine(canvas, r.Left + k, r.Top, r.Left + k, r.Bottom);
        else
            DrawLine(canvas, r.Left, r.Top + k, r.Right, r.Top + k);
        for (int i = 0; i < 3; ++i)
            channel[i] += step[i];
    }
}

} // namespace plan
