/*
 * Builds, draws, hit-tests and stores a polygon whose corners lie on an ellipse around a centre.
 * The first entry of Points is the centre and the entries after it are derived corners, so code
 * that walks the outline starts at index 1. Construct regenerates those corners from the centre,
 * pivot, radii, angle and side count, and keeps the last result for reuse while these inputs stay
 * the same. Both drawing methods call it before they read Points. The two save formats add the
 * radii and side count to what the base class writes, and loading only fills these fields, leaving
 * the corners to the next Construct.
 */
#include "plan/shapes/PolyAngle.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Region.h"
#include "platform/rtl/Exception.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace plan {

namespace {

// Ids under which the raw stream stores this class's values. SaveToRaw and LoadFromRaw must agree
// on them, so changing a number makes existing data unreadable.
enum : std::int32_t {
    idPolyAngleEnd = 17001,
    idRadiusX = 17002,
    idRadiusY = 17003,
    idSides = 17004,
};

// Block tags of the tagged file format; LoadFile picks the reader for each block by them.
enum : std::int32_t {
    tagShapeEnd = 1001,
    tagCommonStart = 10000,
    tagClassData = 10006,
};

// A radius read from outside that is not a number would make every vertex one: the
// field keeps what it held.
void takeFinite(double &ATarget, double AValue)
{
    // Infinities are refused as well as values that are not numbers.
    if (std::isfinite(AValue))
        ATarget = AValue;
}

TMyPoint pixelOf(const TPlanShapeHost &cad, const TMyPoint &p)
{
    return cad.DrawPointFromLogical(p);
}

// Copies the points into target's own storage, which keeps its capacity: the two lists
// never share one, so neither has to be copied apart when it is next written.
void copyPoints(const TArrMyPoint &source, TArrMyPoint &target)
{
    target.resize(source.size());
    std::copy(source.cbegin(), source.cend(), target.begin());
}

} // namespace

TPolyAngle::TPolyAngle(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FDetailSaveMode = 0;
    FCanDrawSolidFuellung = true;
}

TPolyAngle::~TPolyAngle() = default;

// The flags and tag of the centre count too, although they do not move a corner: a match makes
// Construct overwrite the whole list, centre included, and a stale flag would come back with it.
bool TPolyAngle::SameInputs(const TConstructInputs &A, const TConstructInputs &B)
{
    // Bit for bit, so that -0 and 0 count apart and NaN never matches.
    const auto samePoint = [](const TMyPoint &p, const TMyPoint &q) {
        return std::bit_cast<std::uint32_t>(p.X) == std::bit_cast<std::uint32_t>(q.X)
            && std::bit_cast<std::uint32_t>(p.Y) == std::bit_cast<std::uint32_t>(q.Y)
            && p.Selected == q.Selected && p.Moveable == q.Moveable && p.PTType == q.PTType
            && p.Tag == q.Tag
            && std::bit_cast<std::uint64_t>(p.bulge) == std::bit_cast<std::uint64_t>(q.bulge);
    };
    return samePoint(A.Centre, B.Centre) && samePoint(A.Pivot, B.Pivot)
        && std::bit_cast<std::uint64_t>(A.RadiusX) == std::bit_cast<std::uint64_t>(B.RadiusX)
        && std::bit_cast<std::uint64_t>(A.RadiusY) == std::bit_cast<std::uint64_t>(B.RadiusY)
        && std::bit_cast<std::uint32_t>(A.Angle) == std::bit_cast<std::uint32_t>(B.Angle)
        && A.Sides == B.Sides;
}

// Drops the old corners, gathers the inputs, then either copies the kept list back or builds a new
// one. An empty list is treated as a default centre point, so Points holds at least one entry
// afterwards.
void TPolyAngle::Construct()
{
    TConstructInputs inputs;
    inputs.Centre = Points.isEmpty() ? TMyPoint() : std::as_const(Points).first();
    // The vertices turn about the middle of the shape that holds the centre alone. The
    // list keeps its storage: shapes are constructed on every paint.
    Points.resize(1);
    Points.first() = inputs.Centre;
    inputs.Pivot = GetEdge(9);
    inputs.RadiusX = FRadiusX;
    inputs.RadiusY = FRadiusY;
    inputs.Angle = FAngle;
    inputs.Sides = FSides;
    if (FConstructed && SameInputs(inputs, FConstructedFrom)) {
        copyPoints(FConstructedPoints, Points);
        return;
    }
    // Cleared before building and set again only after both the inputs and the points are stored,
    // so an exception in between cannot leave a mismatched pair that looks valid.
    FConstructed = false;
    build(inputs);
    FConstructedFrom = inputs;
    copyPoints(Points, FConstructedPoints);
    FConstructed = true;
}

// Appends the corners to Points, which must hold just the centre on entry. With 4 sides, radii 2
// and 1 and the centre at 0,0, the corners before turning are (2,0), (0,1), (-2,0), (0,-1) and
// (2,0) again.
void TPolyAngle::build(const TConstructInputs &AInputs)
{
    const TMyPoint centre = AInputs.Centre;
    // The loaders store the side count unchecked, so it is bounded here; FSides itself keeps its
    // value. Zero or less leaves the centre alone, and nothing is outlined.
    const int sides = std::min(AInputs.Sides, MaxPolyAngleSides);
    if (sides <= 0)
        return;
    const TMyPoint pivot = AInputs.Pivot;
    // The centre, one corner for each side, and the repeated first corner that closes the outline.
    Points.reserve(sides + 2);
    for (int k = 0; k <= sides; ++k) {
        const double a = 2 * std::numbers::pi * k / sides;
        double x = 0, y = 0;
        RotatePoint(centre.X + AInputs.RadiusX * std::cos(a),
            centre.Y + AInputs.RadiusY * std::sin(a), pivot.X, pivot.Y, AInputs.Angle, x, y);
        TMyPoint vertex;
        vertex.X = ToSingle(x);
        vertex.Y = ToSingle(y);
        Points.append(vertex);
    }
}

// Turns the corners into pixel points for a filled or outlined polygon. Points must not be empty,
// because the reserve below subtracts the centre from the count.
void TPolyAngle::vertexPixels(
    const platform::canvas::TCanvas &ACanvas, QList<TPoint> &AOutline) const
{
    QSize area = ACanvas.ImageSize();
    // A canvas without an image size falls back to the control's client size, so the band still
    // has an extent.
    if (area.isEmpty())
        area = QSize(FOwner->Width(), FOwner->Height());
    TPixelScratch pixels;
    pixels->reserve(Points.size() - 1);
    for (qsizetype i = 1; i < Points.size(); ++i) {
        const TMyPoint p = pixelOf(*FOwner, Points[i]);
        pixels->append(QPointF(p.X, p.Y));
    }
    PixelPolygonInto(*pixels, PixelBand(area), AOutline);
}

// Selection marks are left out when printing and in quick drawing. A platform exception raised
// while drawing is logged with this shape and goes no further, so the caller can carry on with
// other shapes.
void TPolyAngle::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        Construct();
        // Quick drawing sets just the pen width and leaves the other pen attributes as the canvas
        // has them.
        if (AQuickDraw)
            ACanvas.Pen().Width = FOwner->GetLineWidth(GetLineWidth(), ACanvas, APrint);
        else
            SetPenPropertiesSettings(ACanvas, APrint);
        ACanvas.Brush().Style = TBrushStyle::bsClear;
        const bool marks = !APrint && !AQuickDraw;
        // Has to follow the normal pen setup, which would otherwise replace the selection pen.
        if (marks && FSelected)
            SetPenPropertiesSettings_SELECTED(ACanvas);
        if (Points.size() > 1) {
            TPointScratch outline;
            vertexPixels(ACanvas, *outline);
            if (!outline->isEmpty())
                ACanvas.Polygon(*outline);
        }
        if (marks && FSelected && ADrawSelectedFrame)
            DrawSelectedFrame(ACanvas);
        if (marks && FSelected && ADrawCenterPoint)
            DrawCenterPoint(ACanvas, false);
        if (marks)
            DrawSelectedPoints(ACanvas);
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

// Draws the outline as open polylines, which the repeated last corner closes, then the handles and
// two dimensions. Unlike Draw, it lets exceptions through to the caller.
void TPolyAngle::DrawWhileCreating(platform::canvas::TCanvas &ACanvas)
{
    Construct();
    SetPenPropertiesSettings_SELECTED(ACanvas);
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    if (Points.size() < 2)
        return;
    const TPlanShapeHost &cad = *FOwner;
    QList<QPointF> pixels;
    for (qsizetype i = 1; i < Points.size(); ++i) {
        const TMyPoint p = pixelOf(cad, Points[i]);
        pixels.append(QPointF(p.X, p.Y));
    }
    const QRectF band = PixelBand(ACanvas.ImageSize());
    for (const QList<TPoint> &run : PixelPolylines(pixels, band)) {
        ACanvas.MoveTo(run.first().x(), run.first().y());
        for (qsizetype i = 1; i < run.size(); ++i)
            ACanvas.LineTo(run[i].x(), run[i].y());
    }
    if (FSelected) {
        // Corners outside the band get no handle box.
        for (const QPointF &p : std::as_const(pixels)) {
            if (band.contains(p))
                DrawHandleBox(ACanvas, MyPoint(float(p.x()), float(p.y())));
        }
    }
    // Clamped before narrowing to eight bits; an accuracy of -1 would otherwise become 255.
    const std::uint8_t decimals = std::uint8_t(std::clamp(cad.Accuracy, 0, 15));
    const TMyPoint tl = GetTopLeft();
    const TMyPoint rb = GetRightBottom();
    // The end points are converted to pixels, but the measured value stays in plan units: the
    // width of the shape's bounds, shown along their top edge.
    DrawLengthDimension(ACanvas, pixelOf(cad, tl), pixelOf(cad, MyPoint(rb.X, tl.Y)),
        double(rb.X) - tl.X, false, 25.0, decimals);
    // Measures the last side, from the corner before the closing one to the closing one. For the
    // 4-sided example in build, unturned, that is (0,-1) to (2,0), about 2.24.
    if (Points.size() >= 3) {
        const TMyPoint &a = Points[Points.size() - 2];
        const TMyPoint &b = Points.last();
        DrawLengthDimension(
            ACanvas, pixelOf(cad, a), pixelOf(cad, b), PointDistance(a, b), false, 25.0, decimals);
    }
}

// Without a solid fill the base class decides. With one, the click is tested against the shape's
// region, so a hit inside counts and ASensitivity plays no part.
bool TPolyAngle::IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
    TBaseShape *&AClickedShape, int ASensitivity)
{
    if (!FSolidFuellung)
        return TBaseShape::IsClicked(LogicalClickPos, ACanvas, AClickedShape, ASensitivity);
    AClickedShape = nullptr;
    // Checked before the conversion to integer pixels, which has no meaningful result for such a
    // position.
    if (!std::isfinite(LogicalClickPos.X) || !std::isfinite(LogicalClickPos.Y))
        return false;
    platform::canvas::TCanvas &canvas = ACanvas ? *ACanvas : FOwner->GetCanvas();
    const std::unique_ptr<platform::canvas::TRegion> region = GetRegionOfShape(canvas, false);
    const TPoint click = MyPointToPoint(pixelOf(*FOwner, LogicalClickPos));
    if (region && region->PtInRegion(click.x(), click.y()))
        AClickedShape = this;
    return AClickedShape != nullptr;
}

// Radii are taken from the original shape, so repeated calls during one operation do not compound:
// from an original radius of 2, factors 1.5 and then 2 give 3 and then 4, not 6. Without an
// original the shape's own radii are scaled, and successive calls do multiply. The corners follow
// at the next Construct.
void TPolyAngle::Scale(const TMyPoint &CP, double scaleFX, double scaleFY,
    const TBaseShape *AOriginalShape, platform::canvas::TCanvas *ACanvas)
{
    TBaseShape::Scale(CP, scaleFX, scaleFY, AOriginalShape, ACanvas);
    const auto *original = dynamic_cast<const TPolyAngle *>(AOriginalShape ? AOriginalShape : this);
    // With an original of another class the base part has been scaled already, but the radii stay
    // as they are.
    if (!original)
        return;
    FRadiusX = original->FRadiusX * scaleFX;
    FRadiusY = original->FRadiusY * scaleFY;
}

// Rebuilds the corners at once from the centre and angle as the base call leaves them, instead of
// waiting for the next paint.
void TPolyAngle::Rotate(const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape,
    platform::canvas::TCanvas *ACanvas)
{
    TBaseShape::Rotate(CP, Angle, AOriginalShape, ACanvas);
    Construct();
}

// A source of another class passes on only what the base class takes from it. The kept corners
// need no reset, since Construct compares its inputs before reusing them.
void TPolyAngle::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    if (const auto *other = dynamic_cast<const TPolyAngle *>(AShape)) {
        FRadiusX = other->FRadiusX;
        FRadiusY = other->FRadiusY;
        FSides = other->FSides;
    }
}

void TPolyAngle::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idRadiusX, TRawVariant(FRadiusX));
    WriteRawValue(AFileStream, idRadiusY, TRawVariant(FRadiusY));
    WriteRawValue(AFileStream, idSides, TRawVariant(std::int32_t(FSides)));
    // Must come last: LoadFromRaw stops at this marker, and the shape id in it tells this shape's
    // end from another's.
    WriteRawValue(AFileStream, idPolyAngleEnd, TRawVariant(std::int32_t(ShapeID)));
}

// Values may come in any order after the base part, because each carries its id; unknown ids are
// skipped. Reading ends at the matching end marker or at the end of the stream.
void TPolyAngle::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    TAdditionalValues &additional = AdditionalValues();
    while (!IsStreamEnd(AFileStream)) {
        std::int32_t id = -1;
        TRawVariant value;
        ReadRawValue(AFileStream, id, value, additional);
        // The empty test comes before the value is read as an integer. A marker with a different
        // shape id does not end the loop.
        if (id == idPolyAngleEnd && value.VType() != varEmpty && value.AsInteger() == ShapeID)
            break;
        double real = 0;
        switch (id) {
        case idRadiusX:
        case idRadiusY:
            AssignRawDouble(id, real, id, value);
            takeFinite(id == idRadiusX ? FRadiusX : FRadiusY, real);
            break;
        case idSides:
            AssignRawInteger(id, FSides, id, value);
            break;
        default:
            break;
        }
    }
}

void TPolyAngle::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    AFile.AddBlock(ShapeTag);
    SaveBaseFile(AFile, true);
    AFile.AddBlock(tagClassData);
    // These three values have no ids of their own, so LoadFile must read them in this same order
    // and with the same types.
    AFile.WriteDouble(FRadiusX);
    AFile.WriteDouble(FRadiusY);
    AFile.WriteInt32(FSides);
    AFile.AddBlock(tagShapeEnd);
}

// Dispatches on block tags until the end tag or until no block is left; blocks with other tags are
// passed over.
void TPolyAngle::LoadFile(TTaggedReader &AFile)
{
    while (AFile.NextBlock()) {
        const std::int32_t tag = AFile.BlockTag();
        if (tag == tagShapeEnd)
            break;
        if (tag == tagCommonStart) {
            LoadBaseFile(AFile);
        } else if (tag == tagClassData) {
            // The value is consumed from the file even when takeFinite rejects it, so the reads
            // after it stay aligned.
            takeFinite(FRadiusX, AFile.ReadDouble());
            takeFinite(FRadiusY, AFile.ReadDouble());
            FSides = AFile.ReadInt32();
        }
    }
}

} // namespace plan
