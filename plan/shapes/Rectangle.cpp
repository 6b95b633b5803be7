/*
 * Draws, previews, hit-tests, exports and stores a shape of four corners. Draw itself paints the
 * outline only; the fill setting decides whether an export item is made and which hit test is
 * used. The preview and the export wait for exactly four points, while Draw takes whatever points
 * there are. Each call works from the current Points, with no pixels kept between calls.
 */
#include "plan/shapes/Rectangle.h"

#include "plan/core/GraphicOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeClassRecords.h"
#include "plan/shapes/ShapeCurves.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/RegionalSettings.h"

#include <algorithm>

namespace plan {

namespace {

constexpr std::int32_t idRectangleEnd = 16001;

} // namespace

TRectangle::TRectangle(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FDetailSaveMode = 1;
    FCloseLastPoints = true;
    FCanDrawSolidFuellung = true;
}

void TRectangle::Create()
{
    TBaseShape::Create();
    Handle_Default_BS_Properties();
}

void TRectangle::CreateExportItems()
{
    // The list belongs to the owner's export tool, not to this shape. It is cleared before the
    // checks, so an unfilled rectangle leaves it empty instead of holding earlier items.
    TExportUtils &exportList = ExportUtilOf(*FOwner);
    exportList.ClearItems();
    if (!FSolidFuellung || Points.size() != 4)
        return;
    exportList.AddFillPoly(Points[0].X, Points[0].Y, Points[1].X, Points[1].Y, Points[2].X,
        Points[2].Y, Points[3].X, Points[3].Y, GetBrushColor());
}

void TRectangle::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        SetShapeDrawPen(*this, ACanvas, AQuickDraw, APrint);
        // Set after the pen and before the polygon call, which would otherwise fill the inside
        // with the current brush.
        ACanvas.Brush().Style = TBrushStyle::bsClear;
        const QList<QPointF> pixels = ShapeViewPixels(*FOwner, Points);
        DrawPixelPolygon(ACanvas, pixels);
        // Corner boxes are an aid for editing, so they are left out of prints and quick draws.
        if (FSelected && !AQuickDraw && !APrint) {
            for (const QPointF &p : pixels) {
                // Each corner is checked alone: one far outside the canvas loses its box while the
                // others keep theirs.
                if (InPixelBand(ACanvas, { p }))
                    DrawHandleBox(ACanvas,
                        MyPoint(float(PixelCoordinate(p.x())), float(PixelCoordinate(p.y()))));
            }
        }
        DrawShapeMarks(*this, ACanvas, ADrawSelectedFrame, ADrawCenterPoint, AQuickDraw, APrint);
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TRectangle::DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t)
{
    SetPenPropertiesSettings_SELECTED(ACanvas);
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    // With any other number of points only the selected points are drawn.
    if (Points.size() == 4) {
        QList<QPointF> edges = ShapeViewPixels(*FOwner, Points);
        edges.append(edges.first());
        DrawPixelPolyline(ACanvas, edges, true);
        // The measurements come from the top-left and right-bottom points, not from the corner
        // list. With (1, 2) and (5, 4), the label from a to b shows 4 and the one from b to c
        // shows 2.
        const TMyPoint tl = GetTopLeft(), rb = GetRightBottom();
        const QPointF a = ViewPixel(*FOwner, tl), b = ViewPixel(*FOwner, MyPoint(rb.X, tl.Y));
        const QPointF c = ViewPixel(*FOwner, rb);
        const auto fs = platform::rtl::RegionalSettings();
        // Clamped because the cast to eight bits would wrap an Accuracy of 256 to 0.
        const auto decimals = std::uint8_t(std::clamp(FOwner->Accuracy, 0, 255));
        auto px = [](const QPointF &p) {
            return MyPoint(float(PixelCoordinate(p.x())), float(PixelCoordinate(p.y())));
        };
        // One test covers both labels, so they appear together or not at all.
        if (InPixelBand(ACanvas, { a, b, c })) {
            DrawLengthDimension(
                ACanvas, px(a), px(b), double(rb.X) - tl.X, false, 25.0, decimals, fs);
            DrawLengthDimension(
                ACanvas, px(b), px(c), double(rb.Y) - tl.Y, false, 25.0, decimals, fs);
        }
    }
    DrawSelectedPoints(ACanvas);
}

bool TRectangle::IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
    TBaseShape *&AClickedShape, int ASensitivity)
{
    // The base test honours ASensitivity; the region test for filled rectangles below does not use
    // it.
    if (!FSolidFuellung)
        return TBaseShape::IsClicked(LogicalClickPos, ACanvas, AClickedShape, ASensitivity);
    AClickedShape = IsInShapeRegion(*this, ACanvas, LogicalClickPos) ? this : nullptr;
    return AClickedShape != nullptr;
}

void TRectangle::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    SaveShapeRecordWithEnd(*this, AFileStream, ShapeID, APtsSaveMode, APtsCount, idRectangleEnd);
}

void TRectangle::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
}

} // namespace plan
