// The fire-brigade access curve: its geometry from the square, the legend, painting and hit
// tests over the items of the last drawing.
#include "plan/shapes/FireBrigadeAccessCurve.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/shapes/AnnotationSupport.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeCurves.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plan {

using platform::canvas::TBrushStyle;
using platform::canvas::TCanvas;
using platform::canvas::TColor;
using platform::canvas::TPenStyle;

namespace {

// The Bezier handle factor of a quarter circle.
constexpr double BezierK = 0.552284749831;
// The legend needs more than this radius; below the least one only the warning shows.
constexpr double LegendRadius = 6;
// At this radius the curve is 5.0 m wide, which leaves 0.2 m for the radius of the inner edge. A
// lower limit could bring that radius to zero or below. It corresponds to a leg of 19.2 m.
constexpr double LeastRadius = 5.2;

// A point or vector in doubles. The geometry is worked out in this type and narrowed to the float
// points of the items at the end.
struct V
{
    double x = 0, y = 0;
};

V operator+(V a, V b)
{
    return { a.x + b.x, a.y + b.y };
}
V operator*(V a, double k)
{
    return { a.x * k, a.y * k };
}
double distance(V a, V b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}
// The point at distance d from a towards b; a itself when both are equal.
V along(V a, V b, double d)
{
    // The negated test also catches NaN, so there is no division by a bad length. The distance d
    // is not limited to the segment: values above its length or below zero give points beyond its
    // ends, which addDimension relies on.
    const double len = distance(a, b);
    if (!(len > 0))
        return a;
    return { a.x + (b.x - a.x) * d / len, a.y + (b.y - a.y) * d / len };
}
// p turned about c by degrees (clockwise on the screen for positive angles).
V turned(V p, V c, double degrees)
{
    // With y pointing down, (1, 0) turned about the origin by 90 degrees becomes (0, 1).
    const double a = degrees * std::numbers::pi / 180;
    const double ca = std::cos(a), sa = std::sin(a);
    return { c.x + (p.x - c.x) * ca - (p.y - c.y) * sa, c.y + (p.x - c.x) * sa + (p.y - c.y) * ca };
}
TMySPoint sp(V p)
{
    TMySPoint s;
    s.X = float(p.x);
    s.Y = float(p.y);
    return s;
}
V vp(const TMyPoint &p)
{
    return { p.X, p.Y };
}
V vs(const TMySPoint &p)
{
    return { p.X, p.Y };
}

// The square's own frame: origin P0, x towards P1, y towards P3, in metres.
struct TSquareFrame
{
    // U and W are unit vectors, so x and y stay metres however the square is turned. With Origin
    // (10, 5), U (0, 1) and W (-1, 0), the point (3, 2) lands at (8, 8).
    V Origin, U, W;
    V operator()(double x, double y) const { return Origin + U * x + W * y; }
};

// Equal points give the zero vector, not NaN; every point of such a frame falls back along that
// axis onto the origin.
V unit(V from, V to)
{
    const double len = distance(from, to);
    if (!(len > 0))
        return {};
    return { (to.x - from.x) / len, (to.y - from.y) / len };
}

// The legend's texts, row by row: radius class and least width.
struct TLegendRow
{
    const char16_t *Radius;
    const char16_t *Width;
};
// Row 1 is the heading, and HighlightedRow counts from 1 in this order. The classes and widths
// repeat the limits in HighlightedRow and CurveWidth as text, so a change to one needs the others
// changed too.
constexpr TLegendRow LegendRows[8] = {
    { u"Kurvenradius in Meter", u"Mindestkurvenbreite in Meter" },
    { u"< 10,5 NICHT ZULÄSSIG", u"-" },
    { u"> 10,5 bis 12,0", u"5,0" },
    { u"> 12,0 bis 15,0", u"4,5" },
    { u"> 15,0 bis 20,0", u"4,0" },
    { u"> 20,0 bis 40,0", u"3,5" },
    { u"> 40,0 bis 70,0", u"3,2" },
    { u"> 70", u"3,0" },
};

QPointF pixelOf(const TPlanShapeHost &ACad, const TMySPoint &APoint)
{
    return ViewPixelD(ACad, APoint.X, APoint.Y);
}

TPoint roundedPixel(const QPointF &APoint)
{
    return TPoint(PixelCoordinate(APoint.x()), PixelCoordinate(APoint.y()));
}

} // namespace

TFireBrigadeAccessCurve::TFireBrigadeAccessCurve(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FKeepRatio = true;
}

TFireBrigadeAccessCurve::~TFireBrigadeAccessCurve()
{
    FDrawItems.clear();
}

void TFireBrigadeAccessCurve::Create()
{
    FDrawItems.clear();
    TBaseShape::Create();
    // Set again after the base class's Create, so that it holds whatever that call leaves in the
    // field.
    FKeepRatio = true;
}

bool TFireBrigadeAccessCurve::GetKeepRatio() const
{
    return true;
}

void TFireBrigadeAccessCurve::SetKeepRatio(bool)
{
    FKeepRatio = true;
}

// The draw items are not taken over here; they are derived from the points, and the next Draw
// builds them.
void TFireBrigadeAccessCurve::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
}

// Upper limits belong to the narrower radius class: 12 gives 5.0 and 12.1 gives 4.5. Radii below
// 10.5 get 5.0 as well, although the legend marks them as not permitted, so the curve can still be
// drawn.
double TFireBrigadeAccessCurve::CurveWidth(double r)
{
    if (r <= 12)
        return 5.0;
    if (r <= 15)
        return 4.5;
    if (r <= 20)
        return 4.0;
    if (r <= 40)
        return 3.5;
    if (r <= 70)
        return 3.2;
    return 3.0;
}

// The result is the 1-based row of LegendRows, whose first row is the heading; hence the smallest
// class is 2. A radius of 13 gives row 4, the one with width 4,5.
int TFireBrigadeAccessCurve::HighlightedRow(double r)
{
    if (r < 10.5)
        return 2;
    if (r > 10.5 && r <= 12)
        return 3;
    if (r > 12 && r <= 15)
        return 4;
    if (r > 15 && r <= 20)
        return 5;
    if (r > 20 && r <= 40)
        return 6;
    if (r > 40 && r <= 70)
        return 7;
    if (r > 70)
        return 8;
    return 0; // exactly 10.5, or not a number
}

int TFireBrigadeAccessCurve::LabelFontHeight() const
{
    // Scales the pixels of half a metre to 96 per inch: 40 pixels at 192 per inch become 20.
    const double pixels = FOwner->GetPixelFromMeter(0.5) * 96.0 / FOwner->PixelsPerInch();
    // Written as a negation so that NaN also ends here with height 1.
    if (!(pixels >= 1))
        return 1;
    // The limit is applied while the value is still a double, because converting one beyond the
    // range of int is undefined.
    return int(std::min(std::trunc(pixels), double(MaxAccessCurveLabelHeight)));
}

// Fewer than two points or an angle that is not finite give 180. The test for a finite value comes
// before the rounding, since lrint has no defined result for NaN or infinity.
int TFireBrigadeAccessCurve::TableAngle() const
{
    if (Points.size() < 2)
        return 180;
    const double a = LineAngle(Points[1].X, Points[1].Y, Points[0].X, Points[0].Y);
    return std::isfinite(a) ? int(std::lrint(180 - a)) : 180;
}

// --- item builders ---

void TFireBrigadeAccessCurve::appendItem(std::int8_t AMode, const TMySPoint &A, const TMySPoint &B,
    const TMySPoint &C, const TMySPoint &D)
{
    TDrawItem item;
    item.P1 = A;
    item.P2 = B;
    item.P3 = C;
    item.P4 = D;
    item.ItemMode = AMode;
    // Corners that a kind of item does not use stay default points, so readers must go by ItemMode
    // before they take P3 or P4.
    FDrawItems.append(item);
}

void TFireBrigadeAccessCurve::AddLine(const TMySPoint &A, const TMySPoint &B)
{
    appendItem(TDrawItem::imLine, A, B);
}

void TFireBrigadeAccessCurve::AddDottedLine(const TMySPoint &A, const TMySPoint &B)
{
    appendItem(TDrawItem::imDottedLine, A, B);
}

void TFireBrigadeAccessCurve::AddText(
    const TMySPoint &APos, const QString &AText, int AAngle, TColor AColor)
{
    TMySPoint colour;
    // The colour travels in a coordinate. A float holds whole numbers up to 2^24 exactly, so the
    // 24 bits kept by the mask survive and Draw gets them back by rounding.
    colour.X = float(AColor & 0xFFFFFF);
    appendItem(TDrawItem::imText, APos, colour);
    // Text and angle go into the item just appended, so nothing may be added in between.
    FDrawItems.last().Text = AText;
    FDrawItems.last().Angle = AAngle;
}

void TFireBrigadeAccessCurve::AddBezier(
    const TMySPoint &A, const TMySPoint &B, const TMySPoint &C, const TMySPoint &D)
{
    appendItem(TDrawItem::imBezier, A, B, C, D);
}

void TFireBrigadeAccessCurve::AddEllipse(const TMySPoint &A, const TMySPoint &B)
{
    appendItem(TDrawItem::imEllipse, A, B);
}

void TFireBrigadeAccessCurve::AddTriangle(const TMySPoint &A, const TMySPoint &B, const TMySPoint &C)
{
    appendItem(TDrawItem::imTriangle, A, B, C);
}

void TFireBrigadeAccessCurve::AddQuad(
    const TMySPoint &A, const TMySPoint &B, const TMySPoint &C, const TMySPoint &D)
{
    appendItem(TDrawItem::imQuad, A, B, C, D);
}

// --- building ---

void TFireBrigadeAccessCurve::addDimension(TCanvas &ACanvas, const TMySPoint &AP,
    const TMySPoint &BP, int ASide, double AOffset, const QString &AText)
{
    const V A = vs(AP), B = vs(BP);
    const double o = AOffset;
    const double d = distance(A, B);
    // E1 and E2 are A and B moved by the offset at right angles to AB. The opposite signs bring
    // both to the same side: for A (0, 0), B (3, 0), side 1 and offset 2 they are (0, 2) and (3,
    // 2).
    const V E1 = turned(along(A, B, o), A, ASide * 90.0);
    const V E2 = turned(along(B, A, o), B, -ASide * 90.0);
    // The extension lines run from the measured points to 0.3 m past the dimension line.
    AddLine(AP, sp(along(A, E1, o + 0.3)));
    AddLine(BP, sp(along(B, E2, o + 0.3)));
    // Each end is measured from the opposite one, so the line overhangs by 0.3 m on both sides: a
    // 3 m dimension gets a line of 3.6 m.
    AddLine(sp(along(E2, E1, d + 0.3)), sp(along(E1, E2, d + 0.3)));
    // The slanted tick at E1: points 0.15 m on either side of it on the dimension line, turned
    // about E1 by -45 degrees. The next line does the same at E2.
    AddLine(sp(turned(along(E2, E1, d + 0.15), E1, -45)), sp(turned(along(E1, E2, 0.15), E1, -45)));
    AddLine(sp(turned(along(E2, E1, 0.15), E2, -45)), sp(turned(along(E1, E2, d + 0.15), E2, -45)));
    // The width is measured in pixels with the font now set on the canvas and turned into metres,
    // so the result holds for this view alone. Text wider than the dimension makes the start
    // offset negative, and it stays centred.
    const double tw = FOwner->GetMeterFromPixel(ACanvas.TextWidth(AText));
    const double angle = 180 - LineAngle(E2.x, E2.y, E1.x, E1.y);
    AddText(sp(along(E1, E2, (d - tw) / 2)), AText,
        std::isfinite(angle) ? int(std::lrint(angle)) : 0, ACanvas.Pen().Color);
}

void TFireBrigadeAccessCurve::addCell(TCanvas &ACanvas, const TMySPoint &AP, const TMySPoint &BP,
    const TMySPoint &CP, const TMySPoint &DP, const QString &AText, const TCellStyle &AStyle)
{
    // The font must be complete before the text is measured, since height and bold change its
    // size. It stays set on the canvas after the call.
    ACanvas.Font().Color = AStyle.Color;
    ACanvas.Font().SetHeight(LabelFontHeight());
    ACanvas.Font().Style = AStyle.Bold ? platform::canvas::fsBold : 0;
    const double tw = FOwner->GetMeterFromPixel(ACanvas.TextWidth(AText));
    const double th = FOwner->GetMeterFromPixel(ACanvas.TextHeight(AText));
    const V A = vs(AP), B = vs(BP), D = vs(DP);
    // Centres the text down the side AD. In a cell 8 m wide and 1 m high, a text of 2 by 0.5 m
    // begins 0.25 m down and 3 m across.
    const V down = along(A, D, (distance(A, D) - th) / 2);
    // Across AD: its direction turned by -90 degrees.
    const V across = turned(along(A, D, 1), A, -90);
    const V pos = along(down, down + V { across.x - A.x, across.y - A.y }, (distance(A, B) - tw) / 2);
    if (AStyle.Frame) {
        AddLine(AP, BP);
        AddLine(BP, CP);
        AddLine(CP, DP);
        AddLine(DP, AP);
    }
    TColor textColor = AStyle.Color;
    if (AStyle.Highlight) {
        // Items are painted in list order, so the filled quad must come before the text, which it
        // would otherwise cover.
        AddQuad(AP, BP, CP, DP);
        // The quad is filled with the pen colour, so the text takes the inverse of its own to stay
        // readable: black 0 becomes white 0xFFFFFF.
        textColor = ~AStyle.Color & 0xFFFFFF;
    }
    AddText(sp(pos), AText, TableAngle(), textColor);
}

// Turns the four points into a list of items in metres, which Draw paints in list order and
// IsClicked searches. Another number of points leaves the list empty, so nothing is painted or
// hit. The canvas is needed for its pen colour and for measuring texts, and its font is changed.
void TFireBrigadeAccessCurve::BuildDrawItems(TCanvas &ACanvas)
{
    FDrawItems.clear();
    if (Points.size() != 4)
        return;
    const V P0 = vp(Points[0]), P1 = vp(Points[1]), P2 = vp(Points[2]), P3 = vp(Points[3]);
    const TColor penColor = ACanvas.Pen().Color;
    // The dimension texts are measured with this plain font, so they must be added before the
    // legend, whose cells change the font.
    ACanvas.Font().SetHeight(LabelFontHeight());
    ACanvas.Font().Style = 0;

    AddLine(sp(P0), sp(P1));
    AddLine(sp(P1), sp(P2));
    AddLine(sp(P2), sp(P3));
    AddLine(sp(P3), sp(P0));
    // The first side once more: IsClicked starts at item 1 and leaves out item 0, so without this
    // line a click on P0-P1 would not be tested against the square's side.
    AddLine(sp(P0), sp(P1));

    // The points are Singles: the leg is taken to a tenth of a millimetre, so that a square
    // of 24.5 m gives the radius 10.5 exactly and not a Single's rounding beside it.
    const double L = std::round(distance(P0, P1) * 1e4) / 1e4;
    // What remains of the leg after the 11 m transition and the 3 m straight end: 30 m gives a
    // radius of 16 and thus a width of 4.0.
    const double r = L - 11 - 3;
    // The negated form sends NaN here as well, ahead of everything that needs a usable radius.
    if (!(r >= LeastRadius)) {
        // A quarter circle from P1 to P3 about P2; the handles point from both ends towards P0.
        AddBezier(sp(P1), sp(along(P1, P0, BezierK * distance(P1, P0))),
            sp(along(P3, P0, BezierK * distance(P3, P0))), sp(P3));
        // The warning needs a side of at least 4 m; a smaller square shows the arc alone.
        if (distance(P0, P1) >= 4)
            addCell(ACanvas, sp(P0), sp(P1), sp(P2), sp(P3), QStringLiteral("Kurvenradius zu klein"),
                { penColor, false, false, false });
        return;
    }
    const double w = CurveWidth(r);
    // From here on the geometry is written in the square's frame, so one set of coordinates serves
    // every position and rotation.
    const TSquareFrame f { P0, unit(P0, P1), unit(P0, P3) };
    const auto at = [&](double x, double y) { return sp(f(x, y)); };

    // The first leg, along P0-P1, and the second, along P0-P3.
    AddLine(at(r, 0), at(L, 0));
    // The outer edge lies on the side of the square. The road is 3 m wide over the last 3 m, then
    // its inner edge slants to width w at the start of the curve. With L = 24.5 the transition
    // runs from 10.5 to 21.5.
    AddLine(at(L, 0), at(L, 3));
    AddLine(at(L, 3), at(L - 3, 3));
    AddLine(at(L - 3, 3), at(r, w));
    // Dotted lines mark where the curve meets the transition and where the transition meets the
    // straight end. IsClicked does not test them.
    AddDottedLine(at(r, 0), at(r, w));
    AddDottedLine(at(L - 3, 3), at(L - 3, 0));
    // The second leg is the first with x and y exchanged.
    AddLine(at(0, r), at(0, L));
    AddLine(at(0, L), at(3, L));
    AddLine(at(3, L), at(3, L - 3));
    AddLine(at(3, L - 3), at(w, r));
    AddDottedLine(at(w, r), at(0, r));
    AddDottedLine(at(3, L - 3), at(0, L - 3));

    // The outer and the inner edge: quarter circles about M from (r, r - rho) to (r - rho, r).
    for (const double rho : { r, r - w }) {
        // The handles grow with the radius. For r = 10.5 and w = 5 the inner edge has radius 5.5
        // and goes from (10.5, 5) to (5, 10.5), exactly where the slanted edges of both legs end.
        const double k = BezierK * rho;
        AddBezier(at(r, r - rho), at(r - k, r - rho), at(r - rho, r - k), at(r - rho, r));
    }

    const QString m = QStringLiteral(" m");
    const QString transition = QStringLiteral("Übergangsbereich ≥");
    // The road widths are dimensioned 2 m into the straight end and the transition. The 11 m
    // dimensions use side -1, which puts them 1 m outside the square when P1 lies in +x and P3 in
    // +y from P0.
    addDimension(ACanvas, at(0, L - 3), at(3, L - 3), 1, 2,
        QStringLiteral("≥") + AccuracyText(*FOwner, 3) + m);
    addDimension(ACanvas, at(0, r), at(w, r), 1, 2, QStringLiteral("≥") + AccuracyText(*FOwner, w) + m);
    addDimension(ACanvas, at(0, L - 3), at(0, r), -1, 1, transition + AccuracyText(*FOwner, 11) + m);
    addDimension(ACanvas, at(r, 0), at(L - 3, 0), -1, 1, transition + AccuracyText(*FOwner, 11) + m);

    // The radius with its centre, arrowhead and value.
    const V M = f(r, r);
    // The point where the diagonal towards P0 meets the outer edge. P0 itself is r times the root
    // of 2 away from M, so the radius line ends short of the corner.
    const V A = along(M, P0, r);
    AddLine(sp(M), sp(A));
    AddEllipse(sp({ M.x - 0.1, M.y - 0.1 }), sp({ M.x + 0.1, M.y + 0.1 }));
    // The arrowhead has its tip on the outer edge; its other corners lie 0.3 m back towards M,
    // turned by 20 degrees to either side.
    const V base = along(A, M, 0.3);
    AddTriangle(sp(A), sp(turned(base, A, 20)), sp(turned(base, A, -20)));
    AddText(sp({ M.x, M.y + 0.5 }), QStringLiteral("r=") + AccuracyText(*FOwner, r) + QStringLiteral("m"),
        TableAngle(), penColor);

    // The legend takes 16 by 8 m in the corner at P2. At r = 6 the leg is 20 m, so it would begin
    // 4 m from the side P0-P3.
    if (!(r > LegendRadius))
        return;
    AddLine(at(L - 16, L - 8), at(L, L - 8));
    AddLine(at(L - 16, L - 8), at(L - 16, L));
    AddLine(at(L - 8, L - 8), at(L - 8, L));
    const int highlighted = HighlightedRow(r);
    for (int column = 0; column < 2; ++column) {
        const double x0 = column == 0 ? L - 16 : L - 8;
        const double x1 = x0 + 8;
        for (int j = 1; j <= 8; ++j) {
            // Rows are 1 m high: row 1 runs from L - 8 to L - 7, and row 8 ends at L, on the side
            // of the square.
            const double top = L - 9 + j, bottom = L - 8 + j;
            const TLegendRow &row = LegendRows[j - 1];
            const QString text = QString::fromUtf16(column == 0 ? row.Radius : row.Width);
            // Every cell is framed, the heading is bold, and both columns of the highlighted row
            // are filled. At a radius of exactly 10.5 the row number is 0 and no cell matches.
            addCell(ACanvas, at(x0, top), at(x1, top), at(x1, bottom), at(x0, bottom), text,
                { penColor, true, j == 1, j == highlighted });
        }
    }
}

// --- drawing and hits ---

void TFireBrigadeAccessCurve::Draw(TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        SetShapeDrawPen(*this, ACanvas, AQuickDraw, APrint);
        ACanvas.Brush().Style = TBrushStyle::bsClear;
        // Built anew in each Draw, because label sizes and text positions depend on the view. The
        // items stay afterwards for IsClicked.
        BuildDrawItems(ACanvas);
        for (const TDrawItem &item : std::as_const(FDrawItems)) {
            // Set back for each item, as a dotted line before it leaves the pen dotted.
            ACanvas.Pen().Style = TPenStyle::psSolid;
            const QPointF p1 = pixelOf(*FOwner, item.P1);
            // For a text, P2 holds the colour, so p2 is no position there and that case does not
            // use it.
            const QPointF p2 = pixelOf(*FOwner, item.P2);
            switch (item.ItemMode) {
            case TDrawItem::imLine:
                DrawPixelPolyline(ACanvas, { p1, p2 }, true);
                break;
            case TDrawItem::imDottedLine:
                ACanvas.Pen().Style = TPenStyle::psDot;
                DrawPixelPolyline(ACanvas, { p1, p2 }, true);
                break;
            case TDrawItem::imText:
                if (InPixelBand(ACanvas, { p1 })) {
                    // Undoes the packing in AddText.
                    ACanvas.Font().Color = TColor(std::lrint(item.P2.X));
                    TextOutRotated(ACanvas, PixelCoordinate(p1.x()), PixelCoordinate(p1.y()),
                        item.Text, item.Angle);
                }
                break;
            case TDrawItem::imBezier:
                DrawPixelBezier(
                    ACanvas, { p1, p2, pixelOf(*FOwner, item.P3), pixelOf(*FOwner, item.P4) }, true);
                break;
            case TDrawItem::imEllipse:
                if (InPixelBand(ACanvas, { p1, p2 })) {
                    // The brush is kept clear between items; filled items switch it to solid in
                    // the pen colour and restore the style afterwards.
                    const TBrushStyle style = ACanvas.Brush().Style;
                    SetCanvasBrush(ACanvas, ACanvas.Pen().Color, TBrushStyle::bsSolid);
                    ACanvas.Ellipse(PixelCoordinate(p1.x()), PixelCoordinate(p1.y()),
                        PixelCoordinate(p2.x()), PixelCoordinate(p2.y()));
                    ACanvas.Brush().Style = style;
                }
                break;
            case TDrawItem::imTriangle:
            case TDrawItem::imQuad: {
                QList<QPointF> corners { p1, p2, pixelOf(*FOwner, item.P3) };
                // A triangle's P4 is just a default point and must not become a corner.
                if (item.ItemMode == TDrawItem::imQuad)
                    corners.append(pixelOf(*FOwner, item.P4));
                const TBrushStyle style = ACanvas.Brush().Style;
                SetCanvasBrush(ACanvas, ACanvas.Pen().Color, TBrushStyle::bsSolid);
                DrawPixelPolygon(ACanvas, corners);
                ACanvas.Brush().Style = style;
                break;
            }
            default:
                break;
            }
        }
        // The last item may have been dotted, and the selection marks need a solid pen.
        ACanvas.Pen().Style = TPenStyle::psSolid;
        DrawShapeMarks(*this, ACanvas, ADrawSelectedFrame, ADrawCenterPoint, AQuickDraw, APrint);
    } catch (const platform::rtl::Exception &E) {
        // The error is logged and not passed on. Items built before it stay in the list and can
        // still be hit.
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

// As this goes through Draw, it also builds the items, and nothing appears while FPreCalcVisible
// is false.
void TFireBrigadeAccessCurve::DrawWhileCreating(TCanvas &ACanvas, std::uint8_t)
{
    SetPenPropertiesSettings_SELECTED(ACanvas);
    Draw(ACanvas, false, false, false, false, false, false);
}

// Tests the items in list order and stops at the first hit; AClickedShape is written only then.
// The items are in metres and are converted with the present view, so a change of view since the
// last Draw moves them along. Dotted lines, texts, the centre dot and the arrowhead do not count
// as hits.
bool TFireBrigadeAccessCurve::IsClicked(
    const TMyPoint &LogicalClickPos, TCanvas *, TBaseShape *&AClickedShape, int ASensitivity)
{
    const QPointF click = ViewPixel(*FOwner, LogicalClickPos);
    // Must come before the rounding to whole pixels, since a coordinate that is not finite has no
    // pixel.
    if (!IsFinitePixel(click))
        return false;
    const TPoint clickPixel = roundedPixel(click);
    // Starts at 1 and so passes over the first P0-P1 line, which BuildDrawItems adds a second
    // time.
    for (qsizetype i = 1; i < FDrawItems.size(); ++i) {
        const TDrawItem &item = FDrawItems[i];
        bool hit = false;
        switch (item.ItemMode) {
        case TDrawItem::imLine:
            hit = IsPointNearLine(roundedPixel(pixelOf(*FOwner, item.P1)),
                roundedPixel(pixelOf(*FOwner, item.P2)), clickPixel, ASensitivity);
            break;
        case TDrawItem::imBezier:
            hit = IsNearPixelBezier({ pixelOf(*FOwner, item.P1), pixelOf(*FOwner, item.P2),
                                        pixelOf(*FOwner, item.P3), pixelOf(*FOwner, item.P4) },
                click, 10);
            break;
        // Quads come from highlighted legend cells, so a click inside that row selects the shape,
        // while in other rows the click must be near a line or curve.
        case TDrawItem::imQuad:
            hit = IsInPixelPolygon({ pixelOf(*FOwner, item.P1), pixelOf(*FOwner, item.P2),
                                       pixelOf(*FOwner, item.P3), pixelOf(*FOwner, item.P4) },
                click, 0);
            break;
        default:
            break;
        }
        if (hit) {
            AClickedShape = this;
            return true;
        }
    }
    return false;
}

} // namespace plan
