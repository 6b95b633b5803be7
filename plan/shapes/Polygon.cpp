/*
 * Draws, previews, hit-tests and stores a closed outline through the shape's points. Painting and
 * clicking both turn Points into view pixels afresh on each call, so a change to the points needs
 * no further step here. Pen and brush are set on the canvas before the outline goes out, because
 * the pixel helpers get only the canvas and the points. The creation preview adds measurements of
 * the newest edges on top of the outline.
 */
#include "plan/shapes/Polygon.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeClassRecords.h"
#include "plan/shapes/ShapeCurves.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeErrorLog.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/RegionalSettings.h"

#include <algorithm>

namespace plan {

namespace {

constexpr std::int32_t idPolygonEnd = 12001;

// The dimension helpers take TMyPoint, so the result holds pixels, not plan units.
TMyPoint pixelPoint(const QPointF &p)
{
    return MyPoint(float(PixelCoordinate(p.x())), float(PixelCoordinate(p.y())));
}

} // namespace

void DrawCreatingOutline(platform::canvas::TCanvas &ACanvas, const QList<QPointF> &APixels)
{
    ACanvas.Pen().Mode = platform::canvas::TPenMode::pmNotXor;
    DrawPixelPolygon(ACanvas, APixels);
    // The pen mode is left at copy, not at what the caller had. Without this step the closing
    // outline would be drawn in not-xor as well.
    ACanvas.Pen().Mode = platform::canvas::TPenMode::pmCopy;
    if (!APixels.isEmpty()) {
        // A polyline does not close itself, so the first point is repeated at the end; three
        // corners give a line through four points.
        QList<QPointF> closed = APixels;
        closed.append(APixels.first());
        DrawPixelPolyline(ACanvas, closed, true);
    }
}

TPolygon::TPolygon(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FDetailSaveMode = 1;
}

void TPolygon::Create()
{
    TBaseShape::Create();
    Handle_Default_BS_Properties();
}

void TPolygon::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        SetShapeDrawPen(*this, ACanvas, AQuickDraw, APrint);
        // A quick draw keeps the brush that is already on the canvas.
        if (!AQuickDraw)
            SetBrushPropertiesSettings(ACanvas, APrint);
        // Under the alternate rule, an area that a self-crossing outline encloses twice stays
        // unfilled.
        ACanvas.SetPolyFillMode(platform::canvas::TFillMode::fmAlternate);
        DrawPixelPolygon(ACanvas, ShapeViewPixels(*FOwner, Points));
        DrawShapeMarks(*this, ACanvas, ADrawSelectedFrame, ADrawCenterPoint, AQuickDraw, APrint);
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TPolygon::DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t)
{
    SetPenPropertiesSettings_SELECTED(ACanvas);
    SetBrushPropertiesSettings(ACanvas, false);
    const QList<QPointF> pixels = ShapeViewPixels(*FOwner, Points);
    DrawCreatingOutline(ACanvas, pixels);
    const qsizetype n = Points.size();
    const auto fs = platform::rtl::RegionalSettings();
    // Clamped before the cast, which would otherwise wrap: an Accuracy of 256 would become 0, and
    // -1 would become 255.
    const auto decimals = std::uint8_t(std::clamp(FOwner->Accuracy, 0, 255));
    // Positions come from the pixels, but the printed lengths from Points, so zooming does not
    // alter them. With exactly two points the last edge and the closing edge are the same segment,
    // measured once in each direction.
    if (n >= 2) {
        if (InPixelBand(ACanvas, { pixels[n - 2], pixels[n - 1] }))
            DrawLengthDimension(ACanvas, pixelPoint(pixels[n - 2]), pixelPoint(pixels[n - 1]),
                PointDistance(Points[n - 2], Points[n - 1]), false, 25.0, decimals, fs);
        if (InPixelBand(ACanvas, { pixels[n - 1], pixels[0] }))
            DrawLengthDimension(ACanvas, pixelPoint(pixels[n - 1]), pixelPoint(pixels[0]),
                PointDistance(Points[n - 1], Points[0]), false, 25.0, decimals, fs);
    }
    // The middle argument, the second-last point, is the vertex of the angle, so three points are
    // needed.
    if (n >= 3 && InPixelBand(ACanvas, { pixels[n - 3], pixels[n - 2], pixels[n - 1] }))
        DrawAngleInfo(ACanvas, pixelPoint(pixels[n - 3]), pixelPoint(pixels[n - 2]),
            pixelPoint(pixels[n - 1]), fs);
    DrawSelectedPoints(ACanvas);
}

bool TPolygon::IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *,
    TBaseShape *&AClickedShape, int ASensitivity)
{
    AClickedShape = nullptr;
    if (IsInPixelPolygon(ShapeViewPixels(*FOwner, Points), ViewPixel(*FOwner, LogicalClickPos),
            ASensitivity))
        AClickedShape = this;
    return AClickedShape != nullptr;
}

void TPolygon::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    SaveShapeRecordWithEnd(*this, AFileStream, ShapeID, APtsSaveMode, APtsCount, idPolygonEnd);
}

void TPolygon::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
}

} // namespace plan
