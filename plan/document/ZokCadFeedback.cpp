// What the editor draws over the plan while the user works: the hint panel, coordinate and
// cursor labels, the results of the measuring tools, the hover box of a note and the boxes
// of the keyboard input (their pixels kept for the moves after their drawing).
#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/document/KeptPixels.h"
#include "plan/document/ZokCad.h"
#include "plan/shapes/NoteObject.h"
#include "platform/canvas/ColorAdjustLuma.h"
#include "platform/rtl/RegionalSettings.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace plan {

using platform::canvas::clBlack;
using platform::canvas::clWhite;
using platform::canvas::Rect;
using platform::rtl::TFloatFormat;

namespace {

// Half away from zero to the decimals.
double roundHalfAway(double v, int decimals)
{
    // The decimals are held to 0 to 15. With 2 decimals 1.237 becomes 123.7, then 124, then 1.24;
    // with 0 decimals -2.5 becomes -3.
    const double f = std::pow(10.0, std::clamp(decimals, 0, 15));
    const double r = std::round(v * f) / f;
    // A value so large that scaling it overflows comes back unrounded instead of as infinity.
    return std::isfinite(r) ? r : v;
}

// One box of the keyboard input with the canvas's tools.
void drawInputBox(TCanvas &ACanvas, const TRect &r, const QString &AText)
{
    ACanvas.Rectangle(r);
    ACanvas.TextRect(r, AText, platform::canvas::tfLeft | platform::canvas::tfSingleLine);
}

// Compares by value for TKeyboardBoxPicture::Fits; a pen property that changes the drawing but is
// missing here would let outdated pixels through.
bool samePen(const platform::canvas::TPen &a, const platform::canvas::TPen &b)
{
    return a.Color == b.Color && a.Width == b.Width && a.Style == b.Style && a.Mode == b.Mode;
}

// The font's counterpart of samePen, with the resolution included because the same font comes out
// in another size at another one.
bool sameFont(const platform::canvas::TFont &a, const platform::canvas::TFont &b)
{
    return a.Name == b.Name && a.Color == b.Color && a.Style == b.Style
        && a.Escapement == b.Escapement && a.Height() == b.Height()
        && a.PixelsPerInch() == b.PixelsPerInch();
}

// Leaves the white brush and the black pen set, and covers what is beneath it, so a label's text
// has to be written after its box.
void whiteFramedBox(TCanvas &ACanvas, const TRect &r)
{
    SetCanvasBrush(ACanvas, clWhite, TBrushStyle::bsSolid);
    SetCanvasPen(ACanvas, clBlack, 1, TPenStyle::psSolid);
    ACanvas.Rectangle(r);
}

} // namespace

// A keyboard input box as its last drawing left it, with the text and the tools it was
// drawn with (the corner its frame leaves out shows what lies beneath).
class TKeyboardBoxPicture
{
public:
    QSize Size;
    QString Text;
    platform::canvas::TPen Pen;
    platform::canvas::TBrush Brush;
    platform::canvas::TFont Font;
    int PixelsPerInch = 0;
    TKeptPixels Kept;

    // The position is not part of the comparison, so a box that merely moves with the pointer
    // keeps its pixels; a change of text, size or tools makes the caller take them anew.
    bool Fits(const TCanvas &ACanvas, QSize ASize, const QString &AText) const
    {
        return Size == ASize && Text == AText && samePen(Pen, ACanvas.Pen())
            && Brush.Color == ACanvas.Brush().Color && Brush.Style == ACanvas.Brush().Style
            && sameFont(Font, ACanvas.Font()) && PixelsPerInch == ACanvas.PixelsPerInch();
    }
    // The box drawn one pixel in from the scratch's corner, so that its edge stays clear.
    void Take(const TCanvas &ACanvas, QSize ASize, const QString &AText)
    {
        // The fields are stored before Kept.Take, since the drawing function passed to it reads
        // them.
        Size = ASize;
        Text = AText;
        Pen = ACanvas.Pen();
        Brush = ACanvas.Brush();
        Font = ACanvas.Font();
        PixelsPerInch = ACanvas.PixelsPerInch();
        // Two extra pixels each way leave a margin of one on every side: a box of 40 by 12 gets a
        // scratch of 42 by 14 and is drawn from (1, 1) to (41, 13).
        Kept.Take(ASize + QSize(2, 2), PixelsPerInch, [this](TCanvas &AScratch) {
            AScratch.Pen() = Pen;
            AScratch.Brush() = Brush;
            AScratch.Font() = Font;
            drawInputBox(AScratch, Rect(1, 1, Size.width() + 1, Size.height() + 1), Text);
        });
    }
};

// Rounds after the conversion, so that Accuracy counts decimals of the unit shown. At an Accuracy
// of 2, 1.237 metres read 1.24 m, with the decimal sign of the regional settings.
QString TZokCad::MeasureLengthText(double AMeters) const
{
    const auto fs = platform::rtl::RegionalSettings();
    if (MeasureUnit == 1) {
        return platform::rtl::FloatToStr(roundHalfAway(GetMilimeterFromMeter(AMeters), Accuracy), fs)
            + QStringLiteral(" mm");
    }
    return platform::rtl::FloatToStr(roundHalfAway(AMeters, Accuracy), fs) + QStringLiteral(" m");
}

// Paints from back to front: the two gradients, the heading, the message cut to a single line, and
// the frame last. The font, pen and clear brush stay set on the canvas.
void TZokCad::DrawDisplayMessage(TCanvas &ACanvas)
{
    // The back image gives the width when there is one, else the image of the canvas drawn on.
    const QSize size = FBackImage.isNull() ? ACanvas.ImageSize() : FBackImage.size();
    const int left = RulerOffset + 5;
    const int top = RulerOffset + 5;
    const int right = size.width() - (RulerOffset + 10);
    const int bottom = 80;

    DrawGradient(ACanvas, Rect(left, top, right, top + 20),
        platform::canvas::ColorAdjustLuma(RulerColor, 60),
        platform::canvas::ColorAdjustLuma(RulerColor, 10), false);
    DrawGradient(ACanvas, Rect(left, top + 20, right, bottom), RulerColor,
        platform::canvas::ColorAdjustLuma(RulerColor, 30), false);

    SetCanvasPen(ACanvas, clBlack, 1, TPenStyle::psSolid);
    auto &font = ACanvas.Font();
    font.Name = QStringLiteral("Verdana");
    font.SetSize(FontSizeAt96Dpi(10));
    font.Style = 0;
    font.Color = clBlack;
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    ACanvas.TextOut(left + 10, top + 2, GetLangText(QStringLiteral("hinweise"), QString()));

    // The smaller size has to be set before the loop below, which measures with the current font.
    font.SetSize(FontSizeAt96Dpi(8));
    // As many characters as fit, then a mark that the message goes on.
    const int room = right - left - 50;
    QString shown;
    qsizetype i = 0;
    // The width is tested before a character is added, so the last one may pass the limit a
    // little; the 50 pixels taken off room leave space for that and for the mark. In a view too
    // narrow for any text only the mark is shown.
    while (i < DisplayMessage.size() && ACanvas.TextWidth(shown) < room)
        shown += DisplayMessage.at(i++);
    if (i < DisplayMessage.size())
        shown += QStringLiteral("[...]");
    ACanvas.TextOut(left + 10, top + 20, shown);

    font.Name = QStringLiteral("Arial");
    // The brush is still clear here, so the rectangle adds the outline without painting over the
    // text.
    ACanvas.Rectangle(left, top, right, bottom);
}

void TZokCad::DrawCoordinateLabel(TCanvas &ACanvas, int X, int Y, const TMyPoint &P)
{
    const auto fs = platform::rtl::RegionalSettings();
    auto number = [&fs](double v) {
        return platform::rtl::FloatToStrF(v, TFloatFormat::ffFixed, 4, 2, fs);
    };
    ACanvas.TextOut(X, Y, QStringLiteral("X :") + number(P.X) + QStringLiteral(" Y :") + number(P.Y));
}

// An empty AText stands for the name of the current operation mode. The label sits 18 pixels below
// Y, and the pen is left in copy mode for whatever is drawn next.
void TZokCad::DrawCursorLabel(TCanvas &ACanvas, int X, int Y, const QString &AText)
{
    const QString text = AText.isEmpty() ? OperationModeToString(FOperationMode) : AText;
    // With a clear brush the plan stays visible between the letters.
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    auto &font = ACanvas.Font();
    font.Name = QStringLiteral("Arial");
    font.SetSize(FontSizeAt96Dpi(7));
    font.Style = 0;
    font.Color = FLayer7Color;
    ACanvas.TextOut(X, Y + 18, text);
    ACanvas.Pen().Mode = platform::canvas::TPenMode::pmCopy;
}

namespace {

TPoint toPixel(const TMyPoint &p)
{
    // DrawPointFromLogical saturates at a Single's range; the canvas takes ints.
    constexpr double limit = MaxPixelCoordinate;
    // Clamped before rounding, because converting a value beyond the integer's range gives no
    // defined result.
    return TPoint(int(std::lround(std::clamp(double(p.X), -limit, limit))),
        int(std::lround(std::clamp(double(p.Y), -limit, limit))));
}

} // namespace

// Measures along the picked points with the current snap point as the last one, so the open
// segment follows the pointer. Line and marks come first and the labels last, so that the white
// boxes lie on top.
void TZokCad::DrawMeasureLine(TCanvas &ACanvas)
{
    // The size of the marks comes from a font size and is turned into metres, because the marks
    // are built in plan coordinates; abs is needed as a font height can be negative.
    const double t = GetMeterFromPixel(std::abs(GetFontSize(5, ACanvas, false)));
    TArrMyPoint pts;
    for (const TMySPoint &p : std::as_const(SelectPoints))
        pts.append(MyPoint(p.X, p.Y));
    pts.append(FSnapPt);
    const qsizetype n = pts.size();
    // The end marks below read the second and the last but one point, so they need at least two.
    if (n < 2)
        return;
    auto pixel = [this](const TMyPoint &p) { return toPixel(DrawPointFromLogical(p)); };
    QList<TPoint> px;
    for (const TMyPoint &p : std::as_const(pts))
        px.append(pixel(p));

    SetCanvasPen(ACanvas, clBlack, 1, TPenStyle::psSolid);
    ACanvas.Polyline(px);
    auto line = [&](const TMyPoint &a, const TMyPoint &b) {
        const TPoint pa = pixel(a);
        const TPoint pb = pixel(b);
        ACanvas.MoveTo(pa.x(), pa.y());
        ACanvas.LineTo(pb.x(), pb.y());
    };
    // End marks across the first and the last segment.
    auto endMark = [&](const TMyPoint &from, const TMyPoint &at) {
        // The two calls differ only in the side flag, so the mark reaches t to either side of the
        // end point.
        TMyPoint r1;
        TMyPoint r2;
        PerpendicularPoint(from, at, t, r1, true);
        PerpendicularPoint(from, at, t, r2, false);
        line(r1, r2);
    };
    // Each mark takes its direction from the neighbouring point, so the first one looks back from
    // the second point.
    endMark(pts.at(1), pts.at(0));
    endMark(pts.at(n - 2), pts.at(n - 1));
    // Corner marks across the inner angles.
    for (qsizetype i = 1; i + 1 < n; ++i) {
        const TMyPoint &V = pts.at(i);
        const TMyPoint &A = pts.at(i - 1);
        const TMyPoint &B = pts.at(i + 1);
        const double alpha = AngleBetweenLines(V, A, V, B);
        const TMyPoint towardsA = PointAlongLine(V, A, float(t / 3));
        const TMyPoint towardsB = PointAlongLine(V, B, float(t / 3));
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // The two turns add up to 180 degrees: at a right angle the point towards A turns by 135
        // and the point towards B by 45.
        RotatePoint(towardsA.X, towardsA.Y, V.X, V.Y, 180 - alpha / 2, x1, y1);
        RotatePoint(towardsB.X, towardsB.Y, V.X, V.Y, alpha / 2, x2, y2);
        line(MyPoint(toSingle(x1), toSingle(y1)), MyPoint(toSingle(x2), toSingle(y2)));
    }

    // Length labels on the segments, the total below the last one.
    double total = 0;
    for (qsizetype k = 1; k < n; ++k) {
        const double L = PointDistance(pts.at(k - 1), pts.at(k));
        // Sums the unrounded lengths, so the total shown can differ in its last decimal from the
        // sum of the rounded labels.
        total += L;
        const QString text = MeasureLengthText(L);
        const QSize ts = ACanvas.TextExtent(text);
        const int mx = (px.at(k - 1).x() + px.at(k).x()) / 2;
        const int my = (px.at(k - 1).y() + px.at(k).y()) / 2;
        // Centred on the segment's middle in pixels. A text of 40 by 12 around (100, 50) gets a
        // box from (75, 42) to (125, 58) and is written at (80, 44).
        const TRect box = Rect(mx - (ts.width() / 2 + 5), my - (ts.height() / 2 + 2),
            mx + (ts.width() / 2 + 5), my + (ts.height() / 2 + 2));
        whiteFramedBox(ACanvas, box);
        ACanvas.TextOut(box.Left + 5, box.Top + 2, text);
        // With a single segment the total would repeat its label, so it needs three points.
        if (k == n - 1 && n >= 3) {
            const QString sum = QStringLiteral("Gesamt ") + MeasureLengthText(total);
            const QSize ss = ACanvas.TextExtent(sum);
            // Starts at the lower edge of the last label: in the example of a text 12 high and a
            // label from 42 to 58, the total's box runs from 58 to 78.
            const TRect below = Rect(mx - (ss.width() / 2 + 5), box.Top + ts.height() + 4,
                mx + (ss.width() / 2 + 5), box.Bottom + ts.height() + 8);
            whiteFramedBox(ACanvas, below);
            ACanvas.TextOut(below.Left + 5, below.Top + 2, sum);
        }
    }
}

// The first point ends one leg, the second is the vertex and the third gives the direction of the
// other leg; later points are ignored. The snap point counts as the last of them, so the drawing
// grows with the picks, and with two points just the first leg appears.
void TZokCad::DrawMeasureAngle(TCanvas &ACanvas)
{
    TArrMyPoint pts;
    for (const TMySPoint &p : std::as_const(SelectPoints))
        pts.append(MyPoint(p.X, p.Y));
    pts.append(FSnapPt);
    if (pts.size() < 2)
        return;
    auto pixel = [this](const TMyPoint &p) { return toPixel(DrawPointFromLogical(p)); };
    auto line = [&](const TMyPoint &a, const TMyPoint &b) {
        const TPoint pa = pixel(a);
        const TPoint pb = pixel(b);
        ACanvas.MoveTo(pa.x(), pa.y());
        ACanvas.LineTo(pb.x(), pb.y());
    };
    const TMyPoint A = pts.at(0);
    const TMyPoint V = pts.at(1);
    DrawSnapMarker(ACanvas, A, false);
    SetCanvasPen(ACanvas, clBlack, 1, TPenStyle::psSolid);
    line(A, V);
    if (pts.size() < 3)
        return;

    const TMyPoint C = pts.at(2);
    const double va = PointDistance(V, A);
    // The grey line goes all the way to the third point; the black one over it is as long as the
    // first leg, so that both legs look equal.
    ACanvas.Pen().Color = 0xC0C0C0;
    line(V, C);
    const TMyPoint onLeg = PointAlongLine(V, C, float(va));
    ACanvas.Pen().Color = clBlack;
    line(V, onLeg);
    DrawSnapMarker(ACanvas, onLeg, false);

    // The radius is held to the first leg's length, so that the arc does not run past a short leg.
    const double r = std::min(GetMeterFromPixel(std::abs(GetFontSize(10, ACanvas, false))), va);
    SetCanvasPen(ACanvas, clBlack, 1, TPenStyle::psSolid);
    const TPoint pv = pixel(V);
    const int rp = roundPixel(GetPixelFromMeter(r));
    // Both points lie on the legs at the arc's radius and tell Arc where to begin and end.
    const TPoint from = pixel(PointAlongLine(V, A, float(r)));
    const TPoint to = pixel(PointAlongLine(V, C, float(r)));
    ACanvas.Arc(pv.x() - rp, pv.y() - rp, pv.x() + rp, pv.y() + rp, from.x(), from.y(), to.x(),
        to.y());

    const double alpha = AngleBetweenLines(A, V, C, V);
    const QString text = platform::rtl::FloatToStr(
                             roundHalfAway(alpha, Accuracy), platform::rtl::RegionalSettings())
        + QStringLiteral(" °");
    // The label goes halfway between vertex and arc: the point on the first leg is turned back by
    // half the angle, by 30 degrees for an angle of 60.
    const TMyPoint half = PointAlongLine(V, A, float(r / 2));
    double bx = 0;
    double by = 0;
    RotatePoint(half.X, half.Y, V.X, V.Y, -alpha / 2, bx, by);
    const TMyPoint bisector = MyPoint(toSingle(bx), toSingle(by));
    DrawSnapMarker(ACanvas, bisector, false);
    const TPoint c = pixel(bisector);
    const QSize ts = ACanvas.TextExtent(text);
    const TRect box = Rect(c.x() - ts.width() / 2 - 5, c.y() - ts.height() / 2 - 2,
        c.x() + ts.width() / 2 + 5, c.y() + ts.height() / 2 + 2);
    // Drawn after the marker at the same spot, so the box covers its middle and the text stays
    // readable.
    whiteFramedBox(ACanvas, box);
    ACanvas.TextOut(box.Left + 5, box.Top + 2, text);
}

// Shows the text of the first note below the pointer and, if there are more, a last line with
// their number. The box is measured in one pass over the lines and written in a second, so the
// font must stay the same between them.
void TZokCad::DrawNoteHoverBox(const TNoteObject &ANote, TCanvas &ACanvas, int X, int Y)
{
    if (ANote.Notes.isEmpty())
        return;
    constexpr TColor ink = 0x395E1A;
    SetCanvasBrush(ACanvas, 0xEBFAED, TBrushStyle::bsSolid);
    SetCanvasPen(ACanvas, ink, 1, TPenStyle::psSolid);
    ACanvas.Font().Color = ink;
    ACanvas.Font().SetSize(10);

    QString text = ANote.Notes.first().Notiz;
    // The pair goes first: replacing single carriage returns before it would turn one line break
    // into two and add an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // With three notes the added line reads "[...2 weitere...]".
    if (ANote.Notes.size() > 1) {
        lines.append(QStringLiteral("[...") + QString::number(ANote.Notes.size() - 1)
            + QStringLiteral(" weitere...]"));
    }
    int widest = 0;
    int height = 0;
    for (const QString &l : std::as_const(lines)) {
        const QSize s = ACanvas.TextExtent(l);
        widest = std::max(widest, s.width());
        height += s.height();
    }
    // Five pixels of margin at the left, the right and the bottom; the text starts right at the
    // top edge.
    const TRect box = Rect(X - 5, Y + 20, X + widest + 5, Y + 20 + height + 5);
    ACanvas.FillRect(box);
    int y = Y + 20;
    for (const QString &l : std::as_const(lines)) {
        ACanvas.TextOut(X, y, l);
        y += ACanvas.TextHeight(l);
    }
    // The brush changes once the background is filled, since the shadow's FillRect calls paint
    // with the current one.
    SetCanvasBrush(ACanvas, ink, TBrushStyle::bsSolid);
    DrawRectFrame(ACanvas, box);
    // The shadow along the bottom and the right side.
    ACanvas.FillRect(Rect(box.Left + 3, box.Bottom, box.Right + 3, box.Bottom + 3));
    // Both strips are 3 pixels wide and start 3 pixels in, which makes the box seem raised; they
    // overlap in the lower right corner.
    ACanvas.FillRect(Rect(box.Right, box.Top + 3, box.Right + 3, box.Bottom + 3));
}

// AKind chooses the prompts, and a kind without a case shows empty ones. Until KeyInpX is set, the
// typed text goes into a single box; after that the first box holds KeyInpX and the second takes
// the typing until KeyInpY is set too.
void TZokCad::DrawKeyboardInput(TCanvas &ACanvas, int AKind)
{
    const int x = KeybInpPos.x();
    const int y = KeybInpPos.y();
    QString placeholder1;
    QString placeholder2;
    switch (AKind) {
    case 1:
        placeholder1 = GetLangText(QStringLiteral("xglob"), QString());
        placeholder2 = GetLangText(QStringLiteral("yglob"), QString());
        break;
    case 2:
        placeholder1 = GetLangText(QStringLiteral("xlok"), QString());
        placeholder2 = GetLangText(QStringLiteral("ylok"), QString());
        break;
    case 3:
        placeholder1 = GetLangText(QStringLiteral("distanz"), QString());
        placeholder2 = GetLangText(QStringLiteral("winkel"), QString());
        break;
    case 5:
        placeholder1 = GetLangText(QStringLiteral("laenge"), QString());
        placeholder2 = placeholder1;
        break;
    // Only the first prompt is set here, so an empty second box would show no text.
    case 6:
        placeholder1 = GetLangText(QStringLiteral("distanz"), QString());
        break;
    default:
        break;
    }
    SetCanvasPen(ACanvas, clBlack, 1, TPenStyle::psSolid);
    ACanvas.Font().Color = clWhite;
    // A box goes as its kept pixels where they stand for its drawing (its text and tools
    // those of the last drawing of that box), else it is drawn (and kept for the next time).
    const bool plain = TakesKeptPixels(ACanvas);
    auto box = [&](int AIndex, const TRect &r, const QString &text, const QString &placeholder) {
        // A prompt stands on grey and entered text on silver, so the user can tell them apart.
        const bool empty = text.isEmpty();
        SetCanvasBrush(ACanvas, empty ? platform::canvas::clGray : platform::canvas::clSilver,
            TBrushStyle::bsSolid);
        const QString &shown = empty ? placeholder : text;
        const QRect area = r.ToQRect();
        if (!plain || area.isEmpty()) {
            drawInputBox(ACanvas, r, shown);
            return;
        }
        // Each box has a picture of its own; with a shared one the two would replace each other's
        // pixels at every drawing.
        std::shared_ptr<TKeyboardBoxPicture> &kept = FKeyboardBoxPictures[AIndex];
        if (!kept)
            kept = std::make_shared<TKeyboardBoxPicture>();
        // Fits and Take read the canvas's current tools, so the pen, font colour and brush have to
        // be set before this.
        if (!kept->Fits(ACanvas, area.size(), shown))
            kept->Take(ACanvas, area.size(), shown);
        // A frame cut by the image's edge may leave out other pixels than a whole one.
        const QPoint offset = area.topLeft() - QPoint(1, 1);
        // The offset takes back the picture's margin of one pixel: a box at (100, 142) is placed
        // from (99, 141).
        const QRect target = kept->Kept.Box().translated(offset);
        if (kept->Kept.Empty() || !ACanvas.Image()->rect().contains(target)
            || !ClipHoldsBox(ACanvas, target))
            drawInputBox(ACanvas, r, shown);
        else
            kept->Kept.DrawOn(ACanvas, offset);
    };
    // The boxes touch each other, 40 by 12 pixels each and 42 below the input position.
    const TRect box1 = Rect(x, y + 42, x + 40, y + 54);
    const TRect box2 = Rect(x + 40, y + 42, x + 80, y + 54);
    if (!KeyInpX.isEmpty()) {
        box(0, box1, KeyInpX, placeholder1);
        box(1, box2, KeyInpY.isEmpty() ? CurrKeyInp : KeyInpY, placeholder2);
    } else {
        box(0, box1, CurrKeyInp, placeholder1);
    }
}

} // namespace plan
