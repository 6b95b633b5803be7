/*
 * Draws, hit-tests and exports a room polygon with one or two lines of text around its centre
 * point. Screen drawing, the preview during creation and the export all end up in DrawRoomLabels,
 * which sets the font, measures each line and passes it to labelLine for the canvas or the export
 * list. GetLabelRect repeats the same measurements for the hit test, so the two must change
 * together. The text takes its colour from the canvas pen, so the pen has to be set before labels
 * are drawn.
 */
#include "plan/shapes/DimensionRoom.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/shapes/AnnotationSupport.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeCurves.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeErrorLog.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/RegionalSettings.h"

#include <algorithm>
#include <cmath>

namespace plan {

TDimensionRoom::TDimensionRoom(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FCanDrawSolidFuellung = true;
}

// The base defaults are set first, so the fill set here wins over them. Without default font
// options the text size stays as it was, 3.0 on a new object.
void TDimensionRoom::Create()
{
    TBaseShape::Create();
    FSolidFuellung = true;
    const TDefaultFontOptions &options = FOwner->DefaultFontOptions;
    if (options.UseOptions) {
        FFont.Name = options.FontName;
        FTextSize = options.FontHeightMM;
    }
}

// The area is worked out from the polygon on each call and not stored. FSubLabel is left untouched
// while the area is shown, so switching the flag off brings the free text back.
QString TDimensionRoom::SecondLine() const
{
    if (FSubLabelArea)
        return AccuracyText(*FOwner, PolygonArea(Points)) + QStringLiteral(" m²");
    return FSubLabel;
}

// Returns the text size to two decimals, for example 3.456 as 3.46, and leaves FTextSize itself
// unrounded.
double TDimensionRoom::GetRoundedSize() const
{
    return RoundDecimalsHalfAway(FTextSize, 2);
}

// Sets the height afresh on each call, which matters because drawing a second line leaves the
// canvas font at the smaller size. The colour comes from the current pen, and style 0 removes
// styles such as bold left by earlier text.
void TDimensionRoom::setLabelFont(platform::canvas::TCanvas &ACanvas, bool APrint)
{
    ACanvas.Font().SetHeight(FOwner->GetFontSize(FTextSize, ACanvas, APrint));
    ACanvas.Font().Name = FFont.Name;
    ACanvas.Font().Style = 0;
    ACanvas.Font().Color = ACanvas.Pen().Color;
}

// Takes the top left corner in plan coordinates. The export gets them as they are, while the
// canvas needs them converted to pixels first. The font must be set beforehand, as both ways use
// the canvas font.
void TDimensionRoom::labelLine(platform::canvas::TCanvas &ACanvas, const QString &AText,
    double ALeftX, double ATopY, bool AExport)
{
    TPlanShapeHost &cad = *FOwner;
    if (AExport) {
        const platform::canvas::TTextMetric tm = ACanvas.GetTextMetrics();
        cad.ExportUtil.m_currTextMetric = tm;
        // The height passed on is the ascent without the leading: an ascent of 20 with internal
        // leading 4 and external leading 1 gives 15.
        cad.ExportUtil.AddFont(ALeftX, ATopY, ACanvas.Font().Name, ACanvas.Font().Color, AText, 0,
            tm.tmAscent - tm.tmInternalLeading - tm.tmExternalLeading);
        return;
    }
    const TPoint p = MyPointToPoint(cad.DrawPointFromLogical(MyPoint(float(ALeftX), float(ATopY))));
    ACanvas.TextOut(p.x(), p.y(), AText);
}

void TDimensionRoom::DrawRoomLabels(platform::canvas::TCanvas &ACanvas, bool APrint, bool AExport)
{
    TPlanShapeHost &cad = *FOwner;
    const TMyPoint c = GetCenterPoint();
    setLabelFont(ACanvas, APrint);
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    // Widths are measured with the font now set, then turned into plan units to centre the line: a
    // label 3 wide around X = 10 starts at 8.5. The height is taken as an absolute value because
    // font heights can be negative.
    const double w = cad.GetMeterFromPixel(ACanvas.TextWidth(FLabel));
    const double h = cad.GetMeterFromPixel(std::abs(ACanvas.Font().Height()));
    // The first line starts one text height above the centre and so ends on it; the second line
    // starts at the centre and runs downwards.
    labelLine(ACanvas, FLabel, c.X - w / 2, c.Y - h, AExport);
    const QString second = SecondLine();
    if (second.isEmpty())
        return;
    // Scaling keeps the sign of the height, so -20 becomes -14. It must come before the width is
    // measured, or the second line would be off centre.
    ACanvas.Font().SetHeight(int(std::lrint(ACanvas.Font().Height() / 100.0 * 70)));
    const double w2 = cad.GetMeterFromPixel(ACanvas.TextWidth(second));
    labelLine(ACanvas, second, c.X - w2 / 2, c.Y, AExport);
}

TMyRect TDimensionRoom::GetLabelRect(platform::canvas::TCanvas &ACanvas, bool APrint)
{
    TPlanShapeHost &cad = *FOwner;
    const TMyPoint c = GetCenterPoint();
    setLabelFont(ACanvas, APrint);
    const double w = cad.GetMeterFromPixel(ACanvas.TextWidth(FLabel));
    const double h = cad.GetMeterFromPixel(std::abs(ACanvas.Font().Height()));
    // The members are initialised in the order top, left, right, bottom.
    TMyRect r { c.Y - h, c.X - w / 2, c.X + w / 2, c.Y };
    const QString second = SecondLine();
    if (second.isEmpty())
        return r;
    ACanvas.Font().SetHeight(int(std::lrint(ACanvas.Font().Height() / 100.0 * 70)));
    const double h2 = cad.GetMeterFromPixel(std::abs(ACanvas.Font().Height()));
    const double w2 = cad.GetMeterFromPixel(ACanvas.TextWidth(second));
    // A second line without height leaves the rectangle to the first line alone.
    if (h2 > 0) {
        r.Bottom = c.Y + h2;
        r.Left = std::min(r.Left, c.X - w2 / 2);
        r.Right = std::max(r.Right, c.X + w2 / 2);
    }
    return r;
}

// The order matters: pen and brush first, then the selection pen over them, then the polygon, then
// the labels on top of the fill, and the selection marks last. Quick drawing sets the line width
// alone and leaves out labels and marks; printing leaves out the marks.
void TDimensionRoom::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        if (AQuickDraw) {
            ACanvas.Pen().Width = FOwner->GetLineWidth(GetLineWidth(), ACanvas, APrint);
        } else {
            SetPenPropertiesSettings(ACanvas, APrint);
            SetBrushPropertiesSettings(ACanvas, APrint);
        }
        const bool marks = !APrint && !AQuickDraw;
        if (marks && FSelected)
            SetPenPropertiesSettings_SELECTED(ACanvas);
        QList<QPointF> pixels = ShapeViewPixels(*FOwner, Points);
        if (FSolidFuellung) {
            ACanvas.SetPolyFillMode(platform::canvas::TFillMode::fmAlternate);
            if (FDrawBorder) {
                DrawPixelPolygon(ACanvas, pixels);
            } else {
                // A fill without outline: the pen takes the brush colour for the polygon only.
                const TColor penColor = ACanvas.Pen().Color;
                ACanvas.Pen().Color = ACanvas.Brush().Color;
                try {
                    DrawPixelPolygon(ACanvas, pixels);
                } catch (...) {
                    ACanvas.Pen().Color = penColor;
                    throw;
                }
                // The pen colour must be back before the labels are drawn, since they copy it;
                // otherwise the text would have the colour of the fill beneath it.
                ACanvas.Pen().Color = penColor;
            }
        } else if (FDrawBorder && !pixels.isEmpty()) {
            // A polyline does not close itself, so the first point is added again unless the
            // points already end where they began.
            if (!IsClosed())
                pixels.append(pixels.first());
            DrawPixelPolyline(ACanvas, pixels, true);
        }
        if (!AQuickDraw)
            DrawRoomLabels(ACanvas, APrint, false);
        if (marks && FSelected && ADrawSelectedFrame)
            DrawSelectedFrame(ACanvas);
        if (marks && FSelected && ADrawCenterPoint)
            DrawCenterPoint(ACanvas, false);
        if (marks)
            DrawSelectedPoints(ACanvas);
    } catch (const platform::rtl::Exception &E) {
        // The error is logged and goes no further, so the caller can carry on drawing. Exceptions
        // of other types still pass through.
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TDimensionRoom::DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t)
{
    SetPenPropertiesSettings_SELECTED(ACanvas);
    QList<QPointF> pixels = ShapeViewPixels(*FOwner, Points);
    if (FSolidFuellung) {
        DrawPixelPolygon(ACanvas, pixels);
    } else if (!pixels.isEmpty()) {
        pixels.append(pixels.first());
        DrawPixelPolyline(ACanvas, pixels, true);
    }
    DrawRoomLabels(ACanvas, false, false);
    const qsizetype n = Points.size();
    const auto fs = platform::rtl::RegionalSettings();
    // Clamping comes before the narrowing, which would otherwise wrap: 256 would turn into 0 and
    // -1 into 255.
    const auto decimals = std::uint8_t(std::clamp(FOwner->Accuracy, 0, 255));
    // A fresh list is needed because the one above may have the closing point appended; this one
    // has the same indices as Points.
    const QList<QPointF> px = ShapeViewPixels(*FOwner, Points);
    auto at = [&](qsizetype i) {
        return MyPoint(float(PixelCoordinate(px[i].x())), float(PixelCoordinate(px[i].y())));
    };
    // Shows the lengths of the newest edge and of the edge leading back to the first point.
    // Positions are in pixels, but the lengths are measured on the plan points.
    if (n >= 2) {
        if (InPixelBand(ACanvas, { px[n - 2], px[n - 1] }))
            DrawLengthDimension(ACanvas, at(n - 2), at(n - 1),
                PointDistance(Points[n - 2], Points[n - 1]), false, 25.0, decimals, fs);
        if (InPixelBand(ACanvas, { px[n - 1], px[0] }))
            DrawLengthDimension(ACanvas, at(n - 1), at(0), PointDistance(Points[n - 1], Points[0]),
                false, 25.0, decimals, fs);
    }
    // Three points are needed, as n - 3 would otherwise be a negative index.
    if (n >= 3 && InPixelBand(ACanvas, { px[n - 3], px[n - 2], px[n - 1] }))
        DrawAngleInfo(ACanvas, at(n - 3), at(n - 2), at(n - 1), fs);
    DrawSelectedPoints(ACanvas);
}

bool TDimensionRoom::IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
    TBaseShape *&AClickedShape, int ASensitivity)
{
    AClickedShape = nullptr;
    if (!IsDrawable(LogicalClickPos))
        return false;
    TPlanShapeHost &cad = *FOwner;
    bool hit = false;
    if (FSolidFuellung) {
        // Fewer than three points enclose no area. A filled room is hit through its polygon alone,
        // so a label reaching beyond it does not count.
        hit = Points.size() >= 3
            && IsInPixelPolygon(ShapeViewPixels(cad, Points), ViewPixel(cad, LogicalClickPos), 0);
    } else {
        // The outline is tried first; the label rectangle is measured when that misses, on the
        // host's canvas if the caller gave none.
        hit = TBaseShape::IsClicked(LogicalClickPos, ACanvas, AClickedShape, ASensitivity);
        if (!hit) {
            platform::canvas::TCanvas &canvas = ACanvas ? *ACanvas : cad.GetCanvas();
            const TMyRect r = GetLabelRect(canvas, false);
            const TPoint a = PixelOf(cad, MyPoint(float(r.Left), float(r.Top)));
            const TPoint b = PixelOf(cad, MyPoint(float(r.Right), float(r.Bottom)));
            const TPoint click = PixelOf(cad, LogicalClickPos);
            // Left and top edges count as inside, right and bottom edges do not: with edges at 100
            // and 150, pixels 100 to 149 hit.
            hit = click.x() >= a.x() && click.x() < b.x() && click.y() >= a.y()
                && click.y() < b.y();
        }
    }
    // Sets the result for both branches, replacing anything the base test stored there.
    AClickedShape = hit ? this : nullptr;
    return hit;
}

void TDimensionRoom::CreateExportItems()
{
    TBaseShape::CreateExportItems();
    TExportUtils &list = FOwner->ExportUtil;
    // Clearing after the base call means the list holds just what is added below.
    list.ClearItems();
    if (!Points.isEmpty()) {
        list.AddMultiPoly(GetBrushColor());
        for (const TMyPoint &p : std::as_const(Points))
            list.AddLastMultiPolyPoint(p.X, p.Y);
        // Repeats the first point to close the ring, so A, B, C is exported as A, B, C, A.
        list.AddLastMultiPolyPoint(Points.first().X, Points.first().Y);
    }
    DrawRoomLabels(FOwner->GetCanvas(), false, true);
}

} // namespace plan
