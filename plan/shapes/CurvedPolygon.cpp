#include "plan/shapes/CurvedPolygon.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/Polygon.h"
#include "plan/shapes/ShapeClassRecords.h"
#include "plan/shapes/ShapeCurves.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/Exception.h"


namespace plan {

namespace {

constexpr std::int32_t idCurvedPolygonEnd = 110002;

} // namespace

TCurvedPolygon::TCurvedPolygon(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
}

void TCurvedPolygon::Construct()
{
    BuildCurvedPoints(Points, DPoints);
    Iterate(2);
}

void TCurvedPolygon::Iterate(int n)
{
    for (int pass = 0; pass < n; ++pass) {
        TArrMyPoint source(DPoints.size());
        for (qsizetype i = 0; i < DPoints.size(); ++i) {
            source[i].X = DPoints[i].X;
            source[i].Y = DPoints[i].Y;
        }
        BuildCurvedPoints(source, DPoints);
    }
}

void TCurvedPolygon::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        SetShapeDrawPen(*this, ACanvas, AQuickDraw, APrint);
        if (!AQuickDraw)
            SetBrushPropertiesSettings(ACanvas, APrint);
        DrawPixelPolygon(ACanvas, ShapeViewPixels(*FOwner, DPoints));
        DrawShapeMarks(*this, ACanvas, ADrawSelectedFrame, ADrawCenterPoint, AQuickDraw, APrint);
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TCurvedPolygon::DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t)
{
    SetPenPropertiesSettings_SELECTED(ACanvas);
    SetBrushPropertiesSettings(ACanvas, false);
    DrawCreatingOutline(ACanvas, ShapeViewPixels(*FOwner, DPoints));
}

void TCurvedPolygon::bounds(TMyPoint &ATopLeft, TMyPoint &ARightBottom) const
{
    TFiniteBounds outline;
    outline.Take(DPoints);
    ATopLeft = outline.Any() ? outline.TopLeft() : MyPoint(100000, 100000);
    ARightBottom = outline.Any() ? outline.RightBottom() : MyPoint(-100000, -100000);
}

TMyPoint TCurvedPolygon::GetTopLeftWithoutPenOffset() const
{
    TMyPoint tl, rb;
    bounds(tl, rb);
    return tl;
}

TMyPoint TCurvedPolygon::GetRightBottomWithoutPenOffset() const
{
    TMyPoint tl, rb;
    bounds(tl, rb);
    return rb;
}

bool TCurvedPolygon::IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *,
    TBaseShape *&AClickedShape, int ASensitivity)
{
    AClickedShape = IsInPixelPolygon(ShapeViewPixels(*FOwner, DPoints),
                        ViewPixel(*FOwner, LogicalClickPos), ASensitivity)
        ? this
        : nullptr;
    return AClickedShape != nullptr;
}

void TCurvedPolygon::Scale(const TMyPoint &CP, double scaleFX, double scaleFY,
    const TBaseShape *AOriginalShape, platform::canvas::TCanvas *ACanvas)
{
    TBaseShape::Scale(CP, scaleFX, scaleFY, AOriginalShape, ACanvas);
    Construct();
}

void TCurvedPolygon::Rotate(const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape,
    platform::canvas::TCanvas *ACanvas)
{
    TBaseShape::Rotate(CP, Angle, AOriginalShape, ACanvas);
    Construct();
}

void TCurvedPolygon::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    if (const auto *other = dynamic_cast<const TCurvedPolygon *>(AShape))
        DPoints = other->DPoints;
}

void TCurvedPolygon::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    SaveShapeRecordWithEnd(*this, AFileStream, ShapeID, APtsSaveMode, APtsCount, idCurvedPolygonEnd);
}

void TCurvedPolygon::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
}

} // namespace plan
