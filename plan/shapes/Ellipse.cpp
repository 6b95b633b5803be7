/*
 * Keeps a circle or ellipse as a centre, two radii and an angle, and turns them into a closed
 * Bezier outline for drawing, measuring and hit tests. Construct derives the outline and is the
 * link between the two forms: after a change to the radii, the angle or the centre, the outline is
 * stale until it runs. Draw, the preview, Scale and Rotate call it themselves, while the measuring
 * methods and IsClicked use the points as they find them. Both file formats add just the radii to
 * the common data.
 */
#include "plan/shapes/Ellipse.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeClassRecords.h"
#include "plan/shapes/ShapeCurves.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/RegionalSettings.h"

#include <algorithm>
#include <cmath>

namespace plan {

namespace {

// Stored in plan files, so these values must not change. The end item closes the class items
// although its number is the lowest.
enum : std::int32_t {
    idEllipseEnd = 15001,
    idRadiusX = 15002,
    idRadiusY = 15003,
};

// Half the circle constant, held as Single.
constexpr float handleFactor = 0.27614236f;

// Within this many pixels of the outline a click hits.
constexpr double hitDistance = 15;

} // namespace

TEllipse::TEllipse(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FDetailSaveMode = 0;
    FCanDrawSolidFuellung = true;
}

void TEllipse::Construct()
{
    const TMyPoint centre = Points.isEmpty() ? TMyPoint() : Points.first();
    // Drops the old outline but keeps the centre, so repeated calls do not pile up points.
    Points = TArrMyPoint { centre };
    const double cx = centre.X, cy = centre.Y, rx = FRadiusX, ry = FRadiusY;
    // Handle lengths for quarter arcs, about 0.552 of each radius. With ry = 1, f is 0.552, so the
    // first handle stands 0.552 from the right-hand extreme in Y.
    const double f = 2 * ry * double(handleFactor), h = 2 * rx * double(handleFactor);
    // Four segments share their end points, which makes 4 * 3 + 1 = 13 points. The last repeats
    // the first to close the curve.
    const double outline[13][2] = { { cx + rx, cy }, { cx + rx, cy - f }, { cx + h, cy - ry },
        { cx, cy - ry }, { cx - h, cy - ry }, { cx - rx, cy - f }, { cx - rx, cy },
        { cx - rx, cy + f }, { cx - h, cy + ry }, { cx, cy + ry }, { cx + h, cy + ry },
        { cx + rx, cy + f }, { cx + rx, cy } };
    Points.reserve(14);
    for (const auto &p : outline) {
        double x = 0, y = 0;
        // The angle is worked into the points here, so users of the outline must not turn it
        // again.
        RotatePoint(p[0], p[1], cx, cy, FAngle, x, y);
        TMyPoint point;
        point.X = ToSingle(x);
        point.Y = ToSingle(y);
        Points.append(point);
    }
}

void TEllipse::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        Construct();
        SetShapeDrawPen(*this, ACanvas, AQuickDraw, APrint);
        ACanvas.Brush().Style = TBrushStyle::bsClear;
        // The 1 skips the centre in Points[0], which is not part of the curve.
        DrawPixelBezier(ACanvas, ShapeViewPixels(*FOwner, Points, 1), true);
        DrawShapeMarks(*this, ACanvas, ADrawSelectedFrame, ADrawCenterPoint, AQuickDraw, APrint);
    } catch (const platform::rtl::Exception &E) {
        // The failure is logged and not passed on, so drawing can go on with the next shape.
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TEllipse::DrawWhileCreating(platform::canvas::TCanvas &ACanvas)
{
    Construct();
    SetPenPropertiesSettings_SELECTED(ACanvas);
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    const TPlanShapeHost &cad = *FOwner;
    const TMyPoint tl = GetTopLeft(), rb = GetRightBottom();
    const QPointF centre = ViewPixel(cad, Points.first());
    const QPointF a = ViewPixel(cad, tl), b = ViewPixel(cad, MyPoint(rb.X, tl.Y));
    const QPointF c = ViewPixel(cad, rb);
    // The integer pixel calls below run only when the centre and both corners pass this test. The
    // selected points are drawn regardless.
    if (InPixelBand(ACanvas, { centre, a, c })) {
        auto px = [](const QPointF &p) {
            return MyPoint(float(PixelCoordinate(p.x())), float(PixelCoordinate(p.y())));
        };
        DrawHandleBox(ACanvas, px(centre));
        ACanvas.Ellipse(PixelCoordinate(a.x()), PixelCoordinate(a.y()), PixelCoordinate(c.x()),
            PixelCoordinate(c.y()));
        const auto fs = platform::rtl::RegionalSettings();
        // Limits the value before it is narrowed to a byte: 256 would otherwise wrap to 0, and
        // here becomes 255.
        const auto decimals = std::uint8_t(std::clamp(cad.Accuracy, 0, 255));
        // The width is labelled along the top edge from a to b, the height down the right edge
        // from b to c.
        DrawLengthDimension(ACanvas, px(a), px(b), double(rb.X) - tl.X, false, 25.0, decimals, fs);
        DrawLengthDimension(ACanvas, px(b), px(c), double(rb.Y) - tl.Y, false, 25.0, decimals, fs);
    }
    DrawSelectedPoints(ACanvas);
}

TMyPoint TEllipse::GetCurveTopLeft() const
{
    // The sampler works on both corners at once, so each getter passes a pair and returns one of
    // them.
    TMyPoint tl(MyPoint(-1, -1)), rb(MyPoint(-100000, -100000));
    if (Points.size() >= 2)
        SampleBezierBounds(Points, 1, tl, rb);
    return tl;
}

TMyPoint TEllipse::GetCurveRightBottom() const
{
    TMyPoint tl(MyPoint(-1, -1)), rb(MyPoint(-100000, -100000));
    if (Points.size() >= 2)
        SampleBezierBounds(Points, 1, tl, rb);
    return rb;
}

TMyPoint TEllipse::GetDimension() const
{
    // Measures the outline and not the radii, so the angle counts: radii 2 and 1 after a quarter
    // turn give about 2 by 4.
    const TMyPoint tl = GetCurveTopLeft(), rb = GetCurveRightBottom();
    return MyPoint(ToSingle(double(rb.X) - tl.X), ToSingle(double(rb.Y) - tl.Y));
}

bool TEllipse::IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
    TBaseShape *&AClickedShape, int)
{
    AClickedShape = nullptr;
    // For an unfilled shape the click is converted to view pixels, so the tolerance stays the same
    // on screen at every zoom.
    const bool hit = FSolidFuellung
        ? IsInShapeRegion(*this, ACanvas, LogicalClickPos)
        : IsNearPixelBezier(ShapeViewPixels(*FOwner, Points, 1),
              ViewPixel(*FOwner, LogicalClickPos), hitDistance);
    if (hit)
        AClickedShape = this;
    return hit;
}

void TEllipse::Scale(const TMyPoint &CP, double scaleFX, double scaleFY,
    const TBaseShape *AOriginalShape, platform::canvas::TCanvas *ACanvas)
{
    TBaseShape::Scale(CP, scaleFX, scaleFY, AOriginalShape, ACanvas);
    // Starts from the original's radii when one is given, so repeated steps of one drag do not
    // multiply up. A radius of 2 with factor -1.5 becomes 3.
    if (const auto *original = dynamic_cast<const TEllipse *>(AOriginalShape ? AOriginalShape : this)) {
        FRadiusX = std::fabs(original->FRadiusX * scaleFX);
        FRadiusY = std::fabs(original->FRadiusY * scaleFY);
    }
    Construct();
}

void TEllipse::Rotate(const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape,
    platform::canvas::TCanvas *ACanvas)
{
    TBaseShape::Rotate(CP, Angle, AOriginalShape, ACanvas);
    // Replaces whatever the base did to points 1 to 13; only the centre and FAngle carry over.
    Construct();
}

void TEllipse::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    if (const auto *other = dynamic_cast<const TEllipse *>(AShape)) {
        FRadiusX = other->FRadiusX;
        FRadiusY = other->FRadiusY;
    }
}

void TEllipse::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idRadiusX, TRawVariant(FRadiusX));
    WriteRawValue(AFileStream, idRadiusY, TRawVariant(FRadiusY));
    WriteRawValue(AFileStream, idEllipseEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TEllipse::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    ReadClassItems(AFileStream, ShapeID, idEllipseEnd, [this](std::int32_t id, const TRawVariant &v) {
        if (id == idRadiusX)
            TakeFiniteValue(FRadiusX, RawItemDouble(id, v));
        else if (id == idRadiusY)
            TakeFiniteValue(FRadiusY, RawItemDouble(id, v));
    });
    // A radius stored as negative describes the same ellipse, so the sign is dropped to keep the
    // rule that Scale also follows.
    FRadiusX = std::fabs(FRadiusX);
    FRadiusY = std::fabs(FRadiusY);
}

void TEllipse::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    SaveFileWithClassBlock(*this, AFile, ShapeTag, [&] {
        // Two doubles without ids, X before Y; LoadFile depends on this order.
        AFile.WriteDouble(FRadiusX);
        AFile.WriteDouble(FRadiusY);
    });
}

void TEllipse::LoadFile(TTaggedReader &AFile)
{
    LoadFileWithClassBlock(*this, AFile, [&] {
        TakeFiniteValue(FRadiusX, AFile.ReadDouble());
        TakeFiniteValue(FRadiusY, AFile.ReadDouble());
    });
}

} // namespace plan
