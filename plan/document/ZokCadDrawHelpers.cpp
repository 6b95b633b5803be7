/*
 * Helps with drawing on a canvas and with exporting tubular shapes. Bulged segments are drawn as a
 * row of straight lines, with coordinates converted to pixels point by point. Info labels are
 * white text on grey boxes, either stacked below a point or centred on it.
 */
#include "plan/core/GraphicOps.h"
#include "plan/document/ZokCad.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/Tubular.h"

#include <cmath>

namespace plan {

void TZokCad::LineToWithBulge(
    platform::canvas::TCanvas &ACanvas, double X1, double Y1, double X2, double Y2, double ABulge)
{
    for (const QPointF &p : BulgeSegmentTargets(*this, X1, Y1, X2, Y2, ABulge)) {
        // A point that is not finite has no pixel; the line goes on from the next one.
        if (std::isfinite(p.x()) && std::isfinite(p.y()))
            ACanvas.LineTo(PixelCoordinate(p.x()), PixelCoordinate(p.y()));
    }
}

// Without a shape the export list is emptied. The namespace prefix is needed, since the plain name
// would find this method again.
void TZokCad::ExportTubularObj(TBaseShape *AShape)
{
    if (AShape)
        plan::ExportTubularObj(*this, *AShape);
    else
        ExportUtil.ClearItems();
}

// Mode 0 stacks both texts downwards from (X, Y); mode 1 centres the first on that point and
// ignores the second. Other modes draw nothing.
void TZokCad::DrawInfoLabel(const QString &AText1, const QString &AText2,
    platform::canvas::TCanvas &ACanvas, int X, int Y, int AMode)
{
    if (AMode != 0 && AMode != 1)
        return;
    auto &font = ACanvas.Font();
    font.Name = QStringLiteral("Arial");
    font.SetSize(FontSizeAt96Dpi(8));
    font.Style = 0;
    font.Color = platform::canvas::clWhite;
    auto box = [&ACanvas](const TRect &r) {
        // The brush is set to clear after filling, so the text that follows paints no background.
        SetCanvasBrush(ACanvas, platform::canvas::clGray, TBrushStyle::bsSolid);
        ACanvas.FillRect(r);
        ACanvas.Brush().Style = TBrushStyle::bsClear;
    };
    if (AMode == 0) {
        int top = Y;
        for (const QString &text : { AText1, AText2 }) {
            const QSize size = ACanvas.TextExtent(text);
            // A text of 40 by 12 at (100, 50) fills 100 to 150 and 50 to 67; the second box starts
            // at 67.
            const TRect r
                = platform::canvas::Rect(X, top, X + size.width() + 10, top + size.height() + 5);
            box(r);
            ACanvas.TextOut(r.Left + 5, r.Top + 2, text);
            top = r.Bottom;
        }
        return;
    }
    const QSize size = ACanvas.TextExtent(AText1);
    const int halfWidth = (size.width() + 5) / 2;
    const int halfHeight = size.height() / 2;
    box(platform::canvas::Rect(X - halfWidth, Y - halfHeight, X + halfWidth, Y + halfHeight));
    ACanvas.TextOut(X - size.width() / 2, Y - halfHeight, AText1);
}

} // namespace plan
