/*
 * Builds an elliptical arc as a chain of cubic curves and draws, measures, hit-tests and stores
 * it. BuildArc sets the centre, two ray points and the radii; Construct turns the rays back into
 * angles, and AddArcBezierPoints appends the outline from index 3 of Points. Drawing, bounds and
 * hit test read that stored outline, so new radii or a new direction show in the curve only after
 * Construct has run again. The preview in DrawWhileCreating needs no outline and works from
 * centre, radii and rays.
 */
#include "plan/shapes/Arc.h"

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
#include <array>
#include <cmath>
#include <numbers>

namespace plan {

namespace {

// These numbers are the item ids in the plan file, so changing one makes that item of stored plans
// unreadable.
enum : std::int32_t {
    idArcEnd = 18001,
    idRadiusX = 18002,
    idRadiusY = 18003,
    idDrawAsPolyLine = 18004,
    idCounterClockWise = 18005,
    idDrawFromMittelpunkt = 18006,
};

// In view pixels, so the plan distance it covers shrinks as the view is zoomed in.
constexpr double hitDistance = 15;
// One start point and three points for each of at most four pieces of 90 degrees: 1 + 3 * 4.
constexpr int maxOutlinePoints = 13;
constexpr double degree = std::numbers::pi / 180;

// The visual angle d (degrees) as the parameter of the ellipse with radii rx and ry.
double ellipseParameter(double d, double rx, double ry)
{
    if (!std::isfinite(d))
        return d;
    // Whole turns are set aside and added back at the end, so 405 is worked out as 45 and still
    // comes back above 360. An arc that crosses 0 degrees needs this to keep its end above its
    // start.
    const double turns = std::floor(d / 360) * 360;
    d -= turns;
    // On the axes angle and parameter agree, and returning here keeps tan away from 90 and 270
    // degrees.
    if (d == 0 || d == 90 || d == 180 || d == 270)
        return d + turns;
    double f = ry == 0 ? d : std::atan(rx / ry * std::tan(d * degree)) / degree;
    // atan gives only -90 to 90, so the quadrant is restored by hand. With rx 2, ry 1 and d 135,
    // atan(-2) is about -63.4; adding 90 gives 26.6, and the step for angles above 90 makes it
    // 116.6.
    if (f < 0)
        f += 90;
    if (d > 270)
        f += 270;
    else if (d > 180)
        f += 180;
    else if (d > 90)
        f += 90;
    return f + turns;
}

struct TXY
{
    double X = 0;
    double Y = 0;
};

} // namespace

TArc::TArc(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FDetailSaveMode = 0;
    FCanDrawSolidFuellung = true;
}

void TArc::Create()
{
    TBaseShape::Create();
    if (FOwner->DefaultArcOptions.UseOptions)
        FDrawFromMittelPunkt = FOwner->DefaultArcOptions.DrawFromMittelpunkt;
}

void TArc::BuildArc(
    const TMyPoint &CenterPoint, double radX, double radY, double Arc1, double Arc2)
{
    // Both ray points lie at radX from the centre, so on an ellipse they need not touch the curve.
    // Only their direction counts, since Construct reads an angle from each. The angle is negated
    // because y runs down the screen.
    auto rayPoint = [&](double angle) {
        double x = 0, y = 0;
        RotatePoint(double(CenterPoint.X) + radX, CenterPoint.Y, CenterPoint.X, CenterPoint.Y,
            -angle, x, y);
        TMyPoint p;
        p.X = ToSingle(x);
        p.Y = ToSingle(y);
        p.Selected = true;
        p.Moveable = true;
        return p;
    };
    TMyPoint centre;
    centre.X = CenterPoint.X;
    centre.Y = CenterPoint.Y;
    centre.Selected = true;
    centre.Moveable = true;
    Points = TArrMyPoint { centre, rayPoint(Arc1), rayPoint(Arc2) };
    FRadiusX = radX;
    FRadiusY = radY;
    Construct();
}

void TArc::Construct()
{
    if (Points.size() <= 2)
        return;
    const double a1 = PointAngle(Points[0], Points[1]);
    const double a2 = PointAngle(Points[0], Points[2]);
    // Drops the old outline, so calling Construct again replaces it instead of adding a second
    // one.
    Points.resize(3);
    const double start = 360 - a1, e = 360 - a2;
    // The sweep runs counterclockwise from start to end: 300 to 30 gives 30 + 360 - 300 = 90.
    // Equal rays give 360, a full ellipse and not an empty arc.
    const double sweep = start >= e ? e + 360 - start : e - start;
    AddArcBezierPoints(Points[0].X, Points[0].Y, FRadiusX, FRadiusY, start, sweep);
    // The covered arc stays the same; only the order of its points is reversed, so it runs from
    // the end ray to the start ray. Swapping X and Y is enough because AddPoint was given the same
    // other values for each of them.
    if (!FCounterClockWise && Points.size() > 3) {
        for (qsizetype i = 3, j = Points.size() - 1; i < j; ++i, --j) {
            std::swap(Points[i].X, Points[j].X);
            std::swap(Points[i].Y, Points[j].Y);
        }
    }
}

void TArc::AddArcBezierPoints(
    double cx, double cy, double rx, double ry, double start, double sweep)
{
    double b = 0, u = 0;
    // With a radius that is not above 0, b and u stay 0, the loop below does not run and a single
    // point is added.
    if (rx > 0 && ry > 0) {
        b = start;
        u = start + sweep;
        if (sweep <= 0)
            std::swap(b, u);
    }
    // The rays give visual angles, but at() needs the parameter of the ellipse; on a circle the
    // two are the same.
    if (rx != ry) {
        b = ellipseParameter(b, rx, ry);
        u = ellipseParameter(u, rx, ry);
    }
    auto at = [&](double t) {
        return TXY { cx + std::cos(t * degree) * rx, cy - std::sin(t * degree) * ry };
    };
    std::array<TXY, maxOutlinePoints> list {};
    TXY p0 = at(b);
    list[0] = p0;
    int i = 1;
    // On a circle a sweep of 200 makes pieces of 90, 90 and 20, so 10 points. Inside the loop i is
    // 1, 4, 7 or 10, so i + 2 stays within the list, and a remainder left by rounding cannot start
    // a fifth piece.
    while (b < u && i + 1 < maxOutlinePoints) {
        const double h = b + std::min(90.0, u - b);
        const TXY p3 = at(h), q1 = at(b + (h - b) / 4), q3 = at(b + 3 * (h - b) / 4);
        TXY c2, c1;
        // The control points are solved so that the cubic passes through the true ellipse at a
        // quarter and three quarters of the piece. c2 comes first because c1 is worked out from
        // it.
        c2.X = (192 * q3.X + 24 * p0.X - 80 * p3.X - 64 * q1.X) / 72;
        c2.Y = (192 * q3.Y + 24 * p0.Y - 80 * p3.Y - 64 * q1.Y) / 72;
        c1.X = (64 * q1.X - 27 * p0.X - 9 * c2.X - p3.X) / 27;
        c1.Y = (64 * q1.Y - 27 * p0.Y - 9 * c2.Y - p3.Y) / 27;
        list[i] = c1;
        list[i + 1] = c2;
        list[i + 2] = p3;
        p0 = p3;
        b = h;
        i += 3;
    }
    for (int k = 0; k < i; ++k)
        AddPoint(ToSingle(list[k].X), ToSingle(list[k].Y), 0, false, false, 0, 0);
}

QList<QPointF> TArc::outlinePixels() const
{
    QList<QPointF> chain;
    if (Points.size() <= 3)
        return chain;
    const QPointF centre = ViewPixel(*FOwner, Points[0]);
    // Three copies of the centre make a cubic with both control points on its start, which is a
    // straight line to the first outline point. The three at the end draw the line back, and the
    // chain keeps its 1 + 3k length.
    if (FDrawFromMittelPunkt)
        chain << centre << centre << centre;
    chain << ShapeViewPixels(*FOwner, Points, 3);
    if (FDrawFromMittelPunkt)
        chain << centre << centre << centre;
    return chain;
}

void TArc::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool DoNotMove, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        SetShapeDrawPen(*this, ACanvas, AQuickDraw, APrint);
        // The frame and centre marks are switched off here because DrawShapeMarks draws them below
        // for both kinds of outline.
        if (FDrawAsPolyLine)
            TBaseShape::Draw(ACanvas, false, false, AQuickDraw, APrint, false, true);
        else
            DrawPixelBezier(ACanvas, outlinePixels(), !DoNotMove);
        DrawShapeMarks(*this, ACanvas, ADrawSelectedFrame, ADrawCenterPoint, AQuickDraw, APrint);
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TArc::DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode)
{
    if (FDrawAsPolyLine) {
        TBaseShape::DrawWhileCreating(ACanvas, ADrawMode);
        return;
    }
    if (!Points.isEmpty()) {
        FHilf1 = FHilf2 = Points[0];
        // At least as long as either radius, so the helper points lie on or beyond the curve along
        // each ray. Radii 2 and 1 give a reach of 4.
        const auto reach = float(FRadiusX + 2 * FRadiusY);
        if (Points.size() >= 2)
            FHilf1 = PointAlongLine(Points[0], Points[1], reach);
        if (Points.size() >= 3)
            FHilf2 = PointAlongLine(Points[0], Points[2], reach);
    }
    SetPenPropertiesSettings_SELECTED(ACanvas);
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    if (Points.isEmpty())
        return;
    const TPlanShapeHost &cad = *FOwner;
    const TMyPoint &c = Points[0];
    const QPointF tl = ViewPixelD(cad, double(c.X) - FRadiusX, double(c.Y) - FRadiusY);
    const QPointF rb = ViewPixelD(cad, double(c.X) + FRadiusX, double(c.Y) + FRadiusY);
    const QPointF tr(rb.x(), tl.y());
    const QPointF centre = ViewPixel(cad, c);
    if (!InPixelBand(ACanvas, { tl, rb, centre }))
        return;
    const int l = PixelCoordinate(tl.x()), t = PixelCoordinate(tl.y());
    const int r = PixelCoordinate(rb.x()), b = PixelCoordinate(rb.y());
    if (Points.size() == 1) {
        auto px = [](const QPointF &p) {
            return MyPoint(float(PixelCoordinate(p.x())), float(PixelCoordinate(p.y())));
        };
        ACanvas.Ellipse(l, t, r, b);
        const auto fs = platform::rtl::RegionalSettings();
        // Clamped before the cast, since 256 would otherwise wrap round to 0 decimals.
        const auto decimals = std::uint8_t(std::clamp(cad.Accuracy, 0, 255));
        DrawLengthDimension(ACanvas, px(tl), px(tr), 2 * FRadiusX, false, 25.0, decimals, fs);
        DrawLengthDimension(ACanvas, px(tr), px(rb), 2 * FRadiusY, false, 25.0, decimals, fs);
        return;
    }
    const TPoint h1 = MyPointToPoint(cad.DrawPointFromLogical(FHilf1));
    const TPoint h2 = MyPointToPoint(cad.DrawPointFromLogical(FHilf2));
    ACanvas.Arc(l, t, r, b, h1.x(), h1.y(), h2.x(), h2.y());
    const TPoint m(PixelCoordinate(centre.x()), PixelCoordinate(centre.y()));
    for (qsizetype i = 1; i < std::min<qsizetype>(Points.size(), 3); ++i) {
        const TPoint p = MyPointToPoint(cad.DrawPointFromLogical(Points[i]));
        ACanvas.MoveTo(m.x(), m.y());
        ACanvas.LineTo(p.x(), p.y());
    }
}

void TArc::bounds(TMyPoint &ATopLeft, TMyPoint &ARightBottom) const
{
    if (Points.isEmpty()) {
        ATopLeft = TBaseShape::GetTopLeftWithoutPenOffset();
        ARightBottom = TBaseShape::GetRightBottomWithoutPenOffset();
        return;
    }
    if (Points.size() <= 3) {
        const TMyPoint &c = Points[0];
        ATopLeft = MyPoint(ToSingle(c.X - FRadiusX), ToSingle(c.Y - FRadiusY));
        ARightBottom = MyPoint(ToSingle(c.X + FRadiusX), ToSingle(c.Y + FRadiusY));
        return;
    }
    TFiniteBounds outline;
    // Starting at index 3 keeps the centre and the ray points out of the box. The control points
    // of the cubics do count, so the box can be slightly larger than the visible arc.
    outline.Take(Points, 3);
    if (!outline.Any()) {
        ATopLeft = TBaseShape::GetTopLeftWithoutPenOffset();
        ARightBottom = TBaseShape::GetRightBottomWithoutPenOffset();
        return;
    }
    ATopLeft = outline.TopLeft();
    ARightBottom = outline.RightBottom();
}

TMyPoint TArc::GetTopLeft() const
{
    return GetTopLeftWithoutPenOffset();
}

TMyPoint TArc::GetRightBottom() const
{
    return GetRightBottomWithoutPenOffset();
}

TMyPoint TArc::GetTopLeftWithoutPenOffset() const
{
    TMyPoint tl, rb;
    bounds(tl, rb);
    return tl;
}

TMyPoint TArc::GetRightBottomWithoutPenOffset() const
{
    TMyPoint tl, rb;
    bounds(tl, rb);
    return rb;
}

bool TArc::IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
    TBaseShape *&AClickedShape, int)
{
    AClickedShape = nullptr;
    bool hit = false;
    if (FSolidFuellung) {
        hit = IsInShapeRegion(*this, ACanvas, LogicalClickPos);
    } else if (FDrawAsPolyLine) {
        // The path of a polyline holds its points.
        const QPointF click = ViewPixel(*FOwner, LogicalClickPos);
        // Distances are taken in whole pixels and the limit is exclusive: an offset of 9 by 12 is
        // exactly 15 and misses, while 9 by 11 hits.
        for (const QPointF &p : ShapeViewPixels(*FOwner, Points))
            hit = hit || (IsFinitePixel(p) && IsFinitePixel(click)
                             && std::hypot(PixelCoordinate(p.x()) - PixelCoordinate(click.x()),
                                    PixelCoordinate(p.y()) - PixelCoordinate(click.y()))
                                 < hitDistance);
    } else {
        hit = IsNearPixelBezier(outlinePixels(), ViewPixel(*FOwner, LogicalClickPos), hitDistance);
    }
    if (hit)
        AClickedShape = this;
    return hit;
}

void TArc::Scale(const TMyPoint &CP, double scaleFX, double scaleFY,
    const TBaseShape *AOriginalShape, platform::canvas::TCanvas *ACanvas)
{
    TBaseShape::Scale(CP, scaleFX, scaleFY, AOriginalShape, ACanvas);
}

void TArc::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    if (const auto *other = dynamic_cast<const TArc *>(AShape)) {
        FRadiusX = other->FRadiusX;
        FRadiusY = other->FRadiusY;
        FDrawAsPolyLine = other->FDrawAsPolyLine;
        FCounterClockWise = other->FCounterClockWise;
        FDrawFromMittelPunkt = other->FDrawFromMittelPunkt;
    }
}

void TArc::Dump_Error(QStringList *ALines) const
{
    TBaseShape::Dump_Error(ALines);
}

void TArc::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idRadiusX, TRawVariant(FRadiusX));
    WriteRawValue(AFileStream, idRadiusY, TRawVariant(FRadiusY));
    WriteRawValue(AFileStream, idDrawAsPolyLine, TRawVariant(FDrawAsPolyLine));
    WriteRawValue(AFileStream, idCounterClockWise, TRawVariant(FCounterClockWise));
    WriteRawValue(AFileStream, idDrawFromMittelpunkt, TRawVariant(FDrawFromMittelPunkt));
    WriteRawValue(AFileStream, idArcEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TArc::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    // Items are matched by id, so their order does not matter, and an item that is absent leaves
    // its member unchanged.
    ReadClassItems(AFileStream, ShapeID, idArcEnd, [this](std::int32_t id, const TRawVariant &v) {
        switch (id) {
        case idRadiusX:
            TakeFiniteValue(FRadiusX, RawItemDouble(id, v));
            break;
        case idRadiusY:
            TakeFiniteValue(FRadiusY, RawItemDouble(id, v));
            break;
        case idDrawAsPolyLine:
            AssignRawBoolean(id, FDrawAsPolyLine, id, v);
            break;
        case idCounterClockWise:
            AssignRawBoolean(id, FCounterClockWise, id, v);
            break;
        case idDrawFromMittelpunkt:
            AssignRawBoolean(id, FDrawFromMittelPunkt, id, v);
            break;
        default:
            break;
        }
    });
}

void TArc::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    SaveFileWithClassBlock(*this, AFile, ShapeTag, [&] {
        // No ids are passed for these values, so LoadFile must read them in this same order.
        AFile.WriteBool(FDrawAsPolyLine);
        AFile.WriteDouble(FRadiusX);
        AFile.WriteDouble(FRadiusY);
        AFile.WriteBool(FCounterClockWise);
    });
}

void TArc::LoadFile(TTaggedReader &AFile)
{
    LoadFileWithClassBlock(*this, AFile, [&] {
        FDrawAsPolyLine = AFile.ReadBool();
        TakeFiniteValue(FRadiusX, AFile.ReadDouble());
        TakeFiniteValue(FRadiusY, AFile.ReadDouble());
        FCounterClockWise = AFile.ReadBool();
    });
}

} // namespace plan
