/*
 * Paints the page frame, titles, paper information, print watermarks and the editor's markers onto
 * the canvas it is given. Frame, title, snap marker and wall preview are placed through
 * DrawPointFromLogical, while the paper caption, paper information and container banner sit at
 * fixed offsets from the ruler. Each drawing method sets the pen, brush or font values it needs
 * and does not put the old ones back, so a caller must not rely on the canvas state afterwards.
 * Text is measured only once its font is set, because positions are derived from the measured
 * size.
 */
#include "plan/document/ZokCad.h"

#include "plan/core/GraphicOps.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/MathUtils.h"
#include "platform/rtl/RegionalSettings.h"

#include <cmath>

namespace plan {

using platform::canvas::TBrushStyle;
using platform::canvas::TCanvas;
using platform::canvas::TPenStyle;

// The page decorations and the editor's markers, drawn on the view or a printed page.

void TZokCad::DrawFrame(TCanvas &ACanvas, bool)
{
    // Plan point (0,0) is the page's upper left corner. It is rounded once and the bars are built
    // from whole-pixel offsets, so they share the same outer edges.
    const TMyPoint origin = DrawPointFromLogical(MyPoint(0, 0));
    const int ox = int(platform::rtl::Round(origin.X));
    const int oy = int(platform::rtl::Round(origin.Y));
    const auto P = [this](double mm) { return GetPixelFromMilimeter(mm); };
    const int pw = P(FPageWidth);
    const int ph = P(FPageHeight);
    ACanvas.Brush().Style = TBrushStyle::bsSolid;
    ACanvas.Brush().Color = FrameSettings.BackGroundColor;
    // A side with no width is skipped. Top and bottom bars run the full page width and side bars
    // the full height, so they overlap in the corners, which shows no seam as they share one
    // colour.
    if (FrameSettings.FrameTopMM > 0)
        ACanvas.FillRect(platform::canvas::Rect(ox, oy, ox + pw, oy + P(FrameSettings.FrameTopMM)));
    if (FrameSettings.FrameRightMM > 0)
        ACanvas.FillRect(
            platform::canvas::Rect(ox + pw - P(FrameSettings.FrameRightMM), oy, ox + pw, oy + ph));
    if (FrameSettings.FrameLeftMM > 0)
        ACanvas.FillRect(
            platform::canvas::Rect(ox, oy, ox + P(FrameSettings.FrameLeftMM), oy + ph));
    if (FrameSettings.FrameBottomMM > 0)
        ACanvas.FillRect(
            platform::canvas::Rect(ox, oy + ph - P(FrameSettings.FrameBottomMM), ox + pw, oy + ph));
}

void TZokCad::DrawTitle(TCanvas &ACanvas, bool APrint)
{
    const TMyPoint origin = DrawPointFromLogical(MyPoint(0, 0));
    const int ox = int(platform::rtl::Round(origin.X));
    const int oy = int(platform::rtl::Round(origin.Y));
    const auto P = [this](double mm) { return GetPixelFromMilimeter(mm); };
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    ACanvas.Font().Name = TitleSettings.Font.Name;
    ACanvas.Font().Color = TitleSettings.Font.Color;
    ACanvas.Font().Style = TitleSettings.Font.Style;
    ACanvas.Font().SetHeight(GetFontSize(TitleSettings.HeightMM, ACanvas, APrint));

    const platform::canvas::TRect &loc = TitleSettings.Location;
    int left = ox + P(loc.Left);
    int top = oy + P(loc.Top);
    int right = ox + P(loc.Right);
    int bottom = oy + P(loc.Bottom);
    // In page width mode the box spans the page and ends at the lower edge of the top frame. Only
    // its top still comes from the stored location.
    if (TitleSettings.LocationMode == tlmPageWidth) {
        left = ox;
        right = ox + P(FPageWidth);
        bottom = oy + P(FrameSettings.FrameTopMM);
    }
    const QString &text = TitleSettings.Text;
    const int tw = ACanvas.TextWidth(text);
    const int th = ACanvas.TextHeight(text);
    int x = left;
    // A box from 100 to 500 and a text 120 wide give x = 100 + 280 / 2 = 240. A text wider than
    // the box makes the difference negative and sticks out on both sides.
    if (TitleSettings.HAlignment == taCenter)
        x = left + (right - left - tw) / 2;
    else if (TitleSettings.HAlignment == taRightJustify)
        x = right - tw;
    int y = top;
    if (TitleSettings.VAlignment == taAlignBottom)
        y = bottom - th;
    else if (TitleSettings.VAlignment == taVerticalCenter)
        y = top + (bottom - top - th) / 2;
    ACanvas.TextOut(x, y, text);
}

void TZokCad::DrawPaperTitle(TCanvas &ACanvas)
{
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    ACanvas.Font().Name = QStringLiteral("Arial");
    ACanvas.Font().Style = 0;
    ACanvas.Font().SetSize(7);
    ACanvas.Font().Color = GetWorkspaceContrastColor();
    // Half the text height is subtracted, so the line is centred on the offset and does not start
    // there.
    ACanvas.TextOut(
        RulerOffset + 10, RulerOffset + 10 - ACanvas.TextHeight(DocumentTitle) / 2, DocumentTitle);
}

QString TZokCad::PaperFormatName() const
{
    // Page formats without a case of their own share the letter C.
    switch (GetCurrentPageFormat()) {
    case A0:
        return QStringLiteral("A0");
    case A1:
        return QStringLiteral("A1");
    case A2:
        return QStringLiteral("A2");
    case A3:
        return QStringLiteral("A3");
    case A4:
        return QStringLiteral("A4");
    case psLetter:
        return QStringLiteral("LT");
    case ps40x50:
        return QStringLiteral("40x50");
    case ps40x60:
        return QStringLiteral("40x60");
    case ps40x80:
        return QStringLiteral("40x80");
    case ps50x60:
        return QStringLiteral("50x60");
    case ps60x80:
        return QStringLiteral("60x80");
    default:
        return QStringLiteral("C");
    }
}

void TZokCad::DrawPaperInfo(TCanvas &ACanvas)
{
    const int L = RulerOffset + 10;
    // The sheet symbol starts 10 lower when the document title is shown, which leaves room for
    // that line above it.
    const int T = RulerOffset + (ShowTitleOnDocument ? 20 : 10);
    int D;
    int C;
    // The symbol keeps the page's proportions with its longer side at 50. A page of 297 by 210
    // gives a height of 210 * 50 / 297, rounded to 35. The short side is at least 10, so a very
    // long page still shows a sheet, and the inner maximum prevents a division by zero.
    if (FPageWidth >= FPageHeight) {
        D = 50;
        C = std::max(10, int(platform::rtl::Round(FPageHeight * 50.0 / std::max(FPageWidth, 1))));
    } else {
        C = 50;
        D = std::max(10, int(platform::rtl::Round(FPageWidth * 50.0 / std::max(FPageHeight, 1))));
    }
    const TColor ink = GetWorkspaceContrastColor();
    ACanvas.Pen().Color = ink;
    ACanvas.Pen().Width = 1;
    ACanvas.Pen().Style = TPenStyle::psSolid;
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    // The outline cuts the upper right corner by 8 and repeats the first point at the end, because
    // a polyline does not close itself.
    ACanvas.Polyline({ QPoint(L, T), QPoint(L + D - 8, T), QPoint(L + D, T + 8),
        QPoint(L + D, T + C), QPoint(L, T + C), QPoint(L, T) });

    ACanvas.Font().Name = QStringLiteral("Arial");
    ACanvas.Font().Color = ink;
    ACanvas.Font().Style = platform::canvas::fsBold;
    ACanvas.Font().SetSize(FontSizeAt96Dpi(18));
    // Measured while the large bold font is active; after the change to the small font below, the
    // scale line could no longer be placed under the format name.
    const int capitalHeight = ACanvas.TextHeight(QStringLiteral("A"));
    const QString format = PaperFormatName();
    ACanvas.TextOut(L + (D - ACanvas.TextWidth(format)) / 2, T - 2, format);

    ACanvas.Font().Style = 0;
    ACanvas.Font().SetSize(FontSizeAt96Dpi(7));
    // The ratio is written without decimals, so 100 reads 1:100.
    const QString scale = QStringLiteral("1:")
        + platform::rtl::FloatToStrF(
            FRatio, platform::rtl::TFloatFormat::ffFixed, 4, 0, platform::rtl::RegionalSettings());
    ACanvas.TextOut(L + (D - ACanvas.TextWidth(scale)) / 2, T + capitalHeight - 6, scale);

    // Plan X runs to the right and plan Y downwards.
    const int ax = L + D + 4;
    const int ay = T + C / 2;
    ACanvas.Polyline(
        { QPoint(ax, ay - 10), QPoint(ax + 21, ay), QPoint(ax, ay + 10), QPoint(ax, ay - 10) });
    ACanvas.TextOut(ax + 23, ay - ACanvas.TextHeight(QStringLiteral("x")) / 2, QStringLiteral("x"));
    const int bx = L + D / 2;
    const int by = T + C + 4;
    ACanvas.Polyline(
        { QPoint(bx - 10, by), QPoint(bx, by + 21), QPoint(bx + 10, by), QPoint(bx - 10, by) });
    ACanvas.TextOut(bx - ACanvas.TextWidth(QStringLiteral("y")) / 2, by + 22, QStringLiteral("y"));
}

void TZokCad::DrawContainerModeBanner(TCanvas &ACanvas, bool AHot)
{
    ACanvas.Brush().Style = TBrushStyle::bsSolid;
    // The hot state changes only the fill; border and text stay black.
    ACanvas.Brush().Color = AHot ? TColor(0x0AC0F5) : RulerColor;
    ACanvas.Pen().Color = platform::canvas::clBlack;
    ACanvas.Pen().Width = 1;
    ACanvas.Pen().Style = TPenStyle::psSolid;
    ACanvas.Rectangle(RulerOffset + 10, RulerOffset + 10, RulerOffset + 280, RulerOffset + 40);
    ACanvas.Font().Name = QStringLiteral("Arial");
    ACanvas.Font().SetSize(FontSizeAt96Dpi(9));
    ACanvas.Font().Style = 0;
    ACanvas.Font().Color = platform::canvas::clBlack;
    ACanvas.TextOut(
        RulerOffset + 20, RulerOffset + 17, GetLangText(QStringLiteral("contfinish"), QString()));
}

void TZokCad::DrawPrintWatermarks(TCanvas &ACanvas, double APageWidth, double APageHeight)
{
    ACanvas.Font().Name = QStringLiteral("Arial");
    ACanvas.Font().Style = 0;
    ACanvas.Font().Color = 0xC0C0C0;
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    if (!PrintWatermarkDiag.isEmpty()) {
        // The smallest size at which the text spans the page, found by halving the range:
        // text width grows with the size.
        int size = 5;
        ACanvas.Font().SetSize(3000);
        if (ACanvas.TextWidth(PrintWatermarkDiag) > APageWidth) {
            int lo = 1;
            int hi = 3000;
            // Sizes from hi upwards are known to be too wide and sizes below lo to fit. The middle
            // rounds down and is thus less than hi, so the range shrinks on each pass until both
            // meet at the first size that is too wide. If the text outgrows the page from size 120
            // on, the loop ends at 120.
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                ACanvas.Font().SetSize(mid);
                if (ACanvas.TextWidth(PrintWatermarkDiag) > APageWidth)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            size = std::max(lo, 10);
        }
        // The last size tried in the search need not be the one chosen, so it is set again before
        // the height is measured and the text drawn.
        ACanvas.Font().SetSize(size);
        const int y = int(
            platform::rtl::Round(APageHeight / 2 - ACanvas.TextHeight(QStringLiteral("A")) / 2.0));
        ACanvas.TextOut(0, y, PrintWatermarkDiag);
    }
    if (!PrintWatermarkLeft.isEmpty()) {
        ACanvas.Font().Color = platform::canvas::clBlack;
        ACanvas.Font().SetSize(10);
        // Twice the width of a W in the 10 point font serves as the distance from both the left
        // and the top edge. The size must therefore be set first.
        const int w = 2 * ACanvas.TextWidth(QStringLiteral("W"));
        TextOutRotated(ACanvas, w, w, PrintWatermarkLeft, -90);
    }
}

void TZokCad::DrawSnapMarker(TCanvas &ACanvas, const TMyPoint &APoint, bool ACircle)
{
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    ACanvas.Pen().Color = 0x0000FF;
    ACanvas.Pen().Width = 1;
    ACanvas.Pen().Style = TPenStyle::psSolid;
    // Only the position goes through the view's mapping. The arms and the circle have fixed sizes
    // on the canvas, so the marker looks equally large at any zoom.
    const TMyPoint p = DrawPointFromLogical(APoint);
    DrawCross(ACanvas, TPoint(int(platform::rtl::Round(p.X)), int(platform::rtl::Round(p.Y))), 10);
    if (ACircle)
        DrawCircleAt(ACanvas, p, 9);
}

// Draws two parallel lines across the wall's direction, half a wall thickness before and behind
// ATo. Each reaches 100 plan units to both sides. From (0,0) to (5,0) with a thickness of 0.3 they
// stand at x = 4.85 and x = 5.15.
void TZokCad::DrawWallPreview(TCanvas &ACanvas, const TMyPoint &AFrom, const TMyPoint &ATo)
{
    const double t = GetDefaultWallThickness();
    const double dx = ATo.X - AFrom.X;
    const double dy = ATo.Y - AFrom.Y;
    const double L = std::hypot(dx, dy);
    // Without a length there is no direction, and the divisions below would be by zero. The
    // negated test also turns away a length that is not a number.
    if (!(L > 0))
        return;
    const double ux = dx / L;
    const double uy = dy / L;
    ACanvas.Pen().Color = 0xFF0000;
    ACanvas.Pen().Width = 3;
    ACanvas.Pen().Style = TPenStyle::psSolid;
    for (const double d : { L - t / 2, L + t / 2 }) {
        const double ax = AFrom.X + ux * d;
        const double ay = AFrom.Y + uy * d;
        // Swapping the components of the unit direction and negating one turns it by a right
        // angle, which gives the direction of the cross lines.
        const TMyPoint p1 = DrawPointFromLogical(MyPoint(ax - uy * 100, ay + ux * 100));
        const TMyPoint p2 = DrawPointFromLogical(MyPoint(ax + uy * 100, ay - ux * 100));
        ACanvas.MoveTo(int(p1.X), int(p1.Y));
        ACanvas.LineTo(int(p2.X), int(p2.Y));
    }
}

} // namespace plan
