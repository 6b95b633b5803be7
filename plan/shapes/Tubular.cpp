/*
 * Turns a line of points with a width into a band of two parallel sides, and draws, exports, hit
 * tests and stores it. BuildTubularBand makes the sides O1 and O2 in view pixels, and in plan
 * metres on request; drawing, the creation preview and the click test of an unfilled band start
 * from it, while the export computes its own sides from the plan points. The free functions for
 * tracing, preview and export take a TBaseShape, so they are not tied to TTubular. TTubular's
 * storage methods add the width FBreite to the common part.
 */
#include "plan/shapes/Tubular.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/core/Outline.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/EscapeRoute.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeClassRecords.h"
#include "plan/shapes/ShapeCurves.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeErrorLog.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Region.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/RegionalSettings.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace plan {

namespace {

// These numbers are stored in plan files and must not change: 13002 carries the width, 13001
// closes the class's items with the shape ID.
enum : std::int32_t {
    idTubularEnd = 13001,
    idBreite = 13002,
};

constexpr platform::canvas::TColor clCentreLine = 0xC0C0C0;
// Counted in view pixels, like the click and the sides it is used with, so it does not grow or
// shrink with the zoom.
constexpr int clickTolerance = 8;

QPointF toPointF(const TMyPoint &p)
{
    return QPointF(p.X, p.Y);
}

TPoint roundedPixel(const TMyPoint &p)
{
    return TPoint(PixelCoordinate(p.X), PixelCoordinate(p.Y));
}

// The traced figures as (side, index) pairs: side 1 is O1, side 2 is O2.
using TFigure = QList<std::pair<int, qsizetype>>;

// Side 3 is the head (three points) after the first side.
QList<TFigure> traceOrder(qsizetype n1, qsizetype n2, bool closed, bool head)
{
    // An open band becomes one figure that runs along O1, crosses to O2 and comes back. With two
    // points a side it is O2[0], O1[0], O1[1], O2[1], O2[1], O2[0], which closes both ends. A
    // closed band becomes two separate rings. Without O2 there is nothing to trace, and n2 - 1
    // below would be no index.
    QList<TFigure> figures;
    if (n2 == 0)
        return figures;
    if (closed) {
        TFigure ring1, ring2;
        if (n1 > 0) {
            ring1.append({ 1, 0 });
            if (n1 > 1) {
                for (qsizetype i = 0; i < n1; ++i)
                    ring1.append({ 1, i });
                // With a head the ring ends on the head's points instead of going back to its own
                // first point.
                if (head)
                    for (qsizetype i = 0; i < 3; ++i)
                        ring1.append({ 3, i });
                else
                    ring1.append({ 1, 0 });
            }
        }
        // The second ring runs backwards, opposite to the first. Its start comes twice, which adds
        // no length: for three points the indexes are 2, 2, 1, 0, 2.
        ring2.append({ 2, n2 - 1 });
        if (n2 > 1) {
            for (qsizetype i = n2 - 1; i >= 0; --i)
                ring2.append({ 2, i });
            ring2.append({ 2, n2 - 1 });
        }
        figures.append(ring1);
        figures.append(ring2);
    } else {
        TFigure f;
        // Starting on O2 makes the first step the cap at the beginning; the later step to O2[n2 -
        // 1] makes the far end, from O1 or from the head.
        f.append({ 2, 0 });
        if (n1 > 1) {
            for (qsizetype i = 0; i < n1; ++i)
                f.append({ 1, i });
            if (head)
                for (qsizetype i = 0; i < 3; ++i)
                    f.append({ 3, i });
        }
        f.append({ 2, n2 - 1 });
        if (n2 > 1)
            for (qsizetype i = n2 - 1; i >= 0; --i)
                f.append({ 2, i });
        figures.append(f);
    }
    return figures;
}

// The last point must repeat the first exactly; one that merely comes near leaves the band open. A
// single point is not closed.
bool pointsClosed(const TArrMyPoint &APoints)
{
    return APoints.size() > 1 && APoints.first().X == APoints.last().X
        && APoints.first().Y == APoints.last().Y;
}

// AClose adds the first point again at the end, so three points give three segments instead of
// two.
void segmentsOf(platform::canvas::TCanvas &ACanvas, const TArrMyPoint &APoints, bool AClose)
{
    if (APoints.size() < 2)
        return;
    QList<QPointF> pixels;
    pixels.reserve(APoints.size() + 1);
    for (const TMyPoint &p : APoints)
        pixels.append(toPointF(p));
    if (AClose)
        pixels.append(pixels.first());
    DrawPixelPolyline(ACanvas, pixels, true);
}

void centreLine(platform::canvas::TCanvas &ACanvas, const QList<TPoint> &APixels)
{
    if (APixels.size() < 2)
        return;
    QList<QPointF> pixels;
    pixels.reserve(APixels.size());
    for (const TPoint &p : APixels)
        pixels.append(QPointF(p));
    DrawPixelPolyline(ACanvas, pixels, true);
}

} // namespace

// With one point or none just HalfWidth is set and the outlines stay empty, which callers have to
// allow for. The pixel sides are computed from view pixels and so depend on the current view; the
// metre sides are left empty unless asked for.
TTubularBand BuildTubularBand(
    const TPlanShapeHost &ACad, const TArrMyPoint &APoints, double ABreite, bool AWithMetres)
{
    TTubularBand band;
    // Half the width in whole pixels: 0.2 m at 100 pixels per metre gives 10. A narrow band in a
    // small view can round to 0, and both sides then lie on the centre line.
    band.HalfWidth = PixelCoordinate(std::nearbyint(ACad.GetPixelFromMeter(ABreite / 2)));
    if (APoints.size() <= 1)
        return band;
    TArrMyPoint pixelPoints;
    for (const TMyPoint &p : APoints) {
        const TPoint px = MyPointToPoint(ACad.DrawPointFromLogical(p));
        // A point on the same pixel as the one before is dropped, since a segment without length
        // has no direction to run parallel to. Kept drops the same points, so metre and pixel
        // outlines start from equally many.
        if (!band.Pixels.isEmpty() && band.Pixels.last() == px)
            continue;
        band.Pixels.append(px);
        band.Kept.append(p);
        pixelPoints.append(MyPoint(float(px.x()), float(px.y())));
    }
    const TArrDouble widths(pixelPoints.size(), double(band.HalfWidth));
    CalcParallelOutline(pixelPoints, widths, band.PixelO1, band.PixelO2, true);
    if (AWithMetres) {
        const TArrDouble metreWidths(band.Kept.size(), ABreite / 2);
        CalcParallelOutline(band.Kept, metreWidths, band.MetreO1, band.MetreO2, true);
    }
    return band;
}

// Three points a side give six lines either way: two per side plus two end caps when open, three
// per side when closed. A side of fewer than two points is left out, and the caps need both sides.
void ExportBandLines(TExportUtils &AExport, const TArrMyPoint &O1, const TArrMyPoint &O2, bool AClosed)
{
    for (const TArrMyPoint *side : { &O1, &O2 }) {
        if (side->size() < 2)
            continue;
        for (qsizetype i = 1; i < side->size(); ++i)
            AExport.AddLinie((*side)[i - 1].X, (*side)[i - 1].Y, (*side)[i].X, (*side)[i].Y);
        if (AClosed)
            AExport.AddLinie(side->last().X, side->last().Y, side->first().X, side->first().Y);
    }
    if (!AClosed && O1.size() > 1 && O2.size() > 1) {
        AExport.AddLinie(O2.last().X, O2.last().Y, O1.last().X, O1.last().Y);
        AExport.AddLinie(O2.first().X, O2.first().Y, O1.first().X, O1.first().Y);
    }
}

void ExportTubularObj(TPlanShapeHost &ACad, TBaseShape &AShape)
{
    TExportUtils &ex = ExportUtilOf(ACad);
    // Cleared before the checks, so an invisible or too short shape leaves no items of an earlier
    // export behind.
    ex.ClearItems();
    if (!AShape.FPreCalcVisible || AShape.Points.size() < 2)
        return;
    TArrMyPoint kept;
    for (const TMyPoint &p : AShape.Points) {
        // Only exact repeats are dropped here, not points that share a pixel as in
        // BuildTubularBand, so the exported shape does not depend on the zoom.
        if (!kept.isEmpty() && kept.last().X == p.X && kept.last().Y == p.Y)
            continue;
        kept.append(p);
    }
    // This width stays for a shape that is neither of the two types below.
    double w = 0.1;
    if (const auto *tube = dynamic_cast<const TTubular *>(&AShape))
        w = tube->FBreite;
    else if (const auto *route = dynamic_cast<const TEscapeRoute *>(&AShape))
        w = route->FBreite;
    const TArrDouble widths(kept.size(), w / 2);
    TArrMyPoint o1, o2;
    CalcParallelOutline(kept, widths, o1, o2, true);
    ExportBandLines(ex, o1, o2, AShape.IsClosed());
    // A side of fewer than two points gives no polygon at all, not an empty one.
    if (AShape.FSolidFuellung && o1.size() > 1 && o2.size() > 1) {
        ex.AddMultiPoly(AShape.GetBrushColor());
        for (const TMyPoint &p : o1)
            ex.AddLastMultiPolyPoint(p.X, p.Y);
        // Going back along O2 makes the polygon a ring round the band: with two points a side the
        // order is O1[0], O1[1], O2[1], O2[0] and O1[0] again. Running O2 forwards would make it
        // cross itself.
        for (qsizetype i = o2.size() - 1; i >= 0; --i)
            ex.AddLastMultiPolyPoint(o2[i].X, o2[i].Y);
        ex.AddLastMultiPolyPoint(o1.first().X, o1.first().Y);
    }
}

TTubular::TTubular(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FDetailSaveMode = 1;
    FCanDrawSolidFuellung = true;
}

void TTubular::Create()
{
    TBaseShape::Create();
    // In plan metres; BuildTubularBand converts half of it to pixels.
    FBreite = 0.2;
    FDetailSaveMode = 1;
    FCanDrawSolidFuellung = true;
}

void TTubular::CreateExportItems()
{
    ExportTubularObj(*FOwner, *this);
}

// With AHelpPoints set, the metre outlines must be as long as the pixel ones, since one index
// reads both; Draw compares the sizes first. Help points are added to those already there, and a
// corner traced twice is added twice: an open band with two points a side adds six. Head points
// add none, and a head counts only with exactly three points.
void TraceTubularBand(platform::canvas::TCanvas &ACanvas, TBaseShape &AShape,
    const TTubularBand &ABand, const TArrMyPoint *AHeadPixels, bool AHelpPoints)
{
    const bool closed = pointsClosed(AShape.Points);
    const bool head = AHeadPixels && AHeadPixels->size() == 3;
    for (const TFigure &f : traceOrder(ABand.PixelO1.size(), ABand.PixelO2.size(), closed, head)) {
        QList<QPointF> pixels;
        pixels.reserve(f.size());
        for (const auto &[side, i] : f) {
            if (side == 3) {
                pixels.append(toPointF((*AHeadPixels)[i]));
                continue;
            }
            pixels.append(toPointF(side == 1 ? ABand.PixelO1[i] : ABand.PixelO2[i]));
            if (AHelpPoints) {
                const TMyPoint &m = side == 1 ? ABand.MetreO1[i] : ABand.MetreO2[i];
                AShape.AddHelpPoint(m.X, m.Y);
            }
        }
        DrawPixelPolyline(ACanvas, pixels, true);
    }
}

void TTubular::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        if (AQuickDraw)
            ACanvas.Pen().Width = FOwner->GetLineWidth(GetLineWidth(), ACanvas, APrint);
        else
            SetPenPropertiesSettings(ACanvas, APrint);
        const TTubularBand band = BuildTubularBand(*FOwner, Points, FBreite, true);
        // Emptied before the return below, so a shape whose band has become empty keeps no old
        // help points.
        HelpPoints.clear();
        const bool helpPoints = band.MetreO1.size() == band.PixelO1.size()
            && band.MetreO2.size() == band.PixelO2.size();
        if (!APrint && FSelected) {
            // Quick drawing keeps the pen colour the canvas already has. The centre line comes
            // before the selected pen is set, because that pen is meant for the outline.
            if (!AQuickDraw)
                SetCanvasPen(ACanvas, clCentreLine, 1, platform::canvas::TPenStyle::psSolid);
            centreLine(ACanvas, band.Pixels);
        }
        if (!APrint && !AQuickDraw && FSelected)
            SetPenPropertiesSettings_SELECTED(ACanvas);
        if (band.PixelO2.isEmpty())
            return;
        TraceTubularBand(ACanvas, *this, band, nullptr, helpPoints);
        DrawShapeMarks(*this, ACanvas, ADrawSelectedFrame, ADrawCenterPoint, AQuickDraw, APrint);
        // While a vertex is moved, the lengths appear at the snap point, even for a shape that is
        // not selected; otherwise a selected shape shows them at its last point.
        const bool moveVertex = FOwner->OperationMode() == omMoveVertex;
        if (ADrawSelectedFrame && !APrint && (FSelected || moveVertex) && !Points.isEmpty())
            DrawLaengenInfo(ACanvas, moveVertex ? SnapPoint(*FOwner) : Points.last(), APrint);
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

// Works in layers: centre line, angle and length figures, outline, then cross lines between
// matching corners. The pen is set again between layers, so moving a step can change its look. The
// figures cover the last corner and the last segment, not the whole band.
void DrawTubularPreview(platform::canvas::TCanvas &ACanvas, TBaseShape &AShape,
    const TTubularBand &band, const TArrMyPoint *AHeadPixels)
{
    TPlanShapeHost &cad = *AShape.Owner();
    const TArrMyPoint &o1 = band.PixelO1, &o2 = band.PixelO2;
    SetCanvasPen(ACanvas, clCentreLine, 1, platform::canvas::TPenStyle::psSolid);
    ACanvas.Brush().Style = platform::canvas::TBrushStyle::bsClear;
    centreLine(ACanvas, band.Pixels);
    const auto fs = platform::rtl::RegionalSettings();
    const qsizetype n = band.Pixels.size();
    if (n > 2) {
        const auto px = [&](qsizetype i) {
            return MyPoint(float(band.Pixels[i].x()), float(band.Pixels[i].y()));
        };
        // Both lines end at point n - 2, so a is the angle between the last two segments at their
        // common corner. Above 180 the figure goes on the O1 side, otherwise on O2.
        const double a = AngleBetweenLines(px(n - 3), px(n - 2), px(n - 1), px(n - 2));
        const TArrMyPoint &side = a > 180 ? o1 : o2;
        // n counts centre line pixels, not side points, so the side's own size is checked before
        // its last three points are read.
        if (side.size() >= 3
            && InPixelBand(ACanvas,
                { toPointF(side[side.size() - 3]), toPointF(side[side.size() - 2]),
                    toPointF(side.last()) }))
            DrawAngleInfo(ACanvas, side[side.size() - 3], side[side.size() - 2], side.last(), fs);
    }
    // Without the clamp the cast would wrap round: 256 would become 0 and -1 would become 255.
    const auto decimals = std::uint8_t(std::clamp(cad.Accuracy, 0, 255));
    const auto dimension = [&](const TArrMyPoint &side, bool otherSide) {
        if (side.size() < 2)
            return;
        const TMyPoint &a = side[side.size() - 2], &b = side.last();
        if (!InPixelBand(ACanvas, { toPointF(a), toPointF(b) }))
            return;
        // This is the length of the side, not of the centre line; the two sides can differ at a
        // bend, so each gets its own figure.
        DrawLengthDimension(ACanvas, a, b, cad.GetMeterFromPixel(PointDistance(a, b)),
            otherSide, 25.0, decimals, fs);
    };
    dimension(o1, false);
    dimension(o2, true);
    AShape.SetPenPropertiesSettings_SELECTED(ACanvas);
    ACanvas.Brush().Style = platform::canvas::TBrushStyle::bsClear;
    const bool closed = pointsClosed(AShape.Points);
    // The head continues O1 as one open line, so O1 gets no closing segment then.
    if (AHeadPixels && AHeadPixels->size() == 3 && o1.size() > 1)
        segmentsOf(ACanvas, o1 + *AHeadPixels, false);
    else
        segmentsOf(ACanvas, o1, closed);
    segmentsOf(ACanvas, o2, closed);
    if (!closed && o1.size() > 1 && o2.size() > 1) {
        DrawPixelPolyline(ACanvas, { toPointF(o2.first()), toPointF(o1.first()) }, true);
        DrawPixelPolyline(ACanvas, { toPointF(o2.last()), toPointF(o1.last()) }, true);
    }
    SetCanvasPen(ACanvas, clCentreLine, 1, platform::canvas::TPenStyle::psSolid);
    // Corner j of one side is paired with corner j of the other, which needs sides of equal
    // length; otherwise no cross lines are drawn.
    if (o2.size() > 1 && o2.size() == o1.size())
        for (qsizetype j = 0; j < o2.size(); ++j)
            DrawPixelPolyline(ACanvas, { toPointF(o2[j]), toPointF(o1[j]) }, true);
}

void TTubular::DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t)
{
    if (Points.size() <= 1)
        return;
    DrawTubularPreview(ACanvas, *this, BuildTubularBand(*FOwner, Points, FBreite, false), nullptr);
    DrawLaengenInfo(ACanvas, Points.last(), false);
}

// A filled band is tested by its region, an unfilled one only along its two sides: with a half
// width of 20 pixels, a click on the centre line of a straight band is farther off than the
// tolerance of 8 and misses. The end caps are not tested. AClickedShape is null on a miss.
bool TTubular::IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
    TBaseShape *&AClickedShape, int)
{
    AClickedShape = nullptr;
    if (!IsDrawable(LogicalClickPos))
        return false;
    const TPoint click = MyPointToPoint(FOwner->DrawPointFromLogical(LogicalClickPos));
    bool hit = false;
    if (FSolidFuellung) {
        hit = IsInShapeRegion(*this, ACanvas, LogicalClickPos);
    } else if (Points.size() > 1) {
        const TTubularBand band = BuildTubularBand(*FOwner, Points, FBreite, false);
        for (const TArrMyPoint *side : { &band.PixelO1, &band.PixelO2 }) {
            for (qsizetype i = 1; i < side->size() && !hit; ++i)
                hit = IsPointNearLine(
                    roundedPixel((*side)[i - 1]), roundedPixel((*side)[i]), click, clickTolerance);
        }
    }
    if (hit)
        AClickedShape = this;
    return hit;
}

// A shape of another type passes on only the common part, and the width stays.
void TTubular::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    if (const auto *other = dynamic_cast<const TTubular *>(AShape); other && other != this)
        FBreite = other->FBreite;
}

void TTubular::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    // The point arguments go through unchanged, because the points cannot be worked out again from
    // the width.
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idBreite, TRawVariant(FBreite));
    WriteRawValue(AFileStream, idTubularEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TTubular::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    ReadClassItems(AFileStream, ShapeID, idTubularEnd, [&](std::int32_t id, const TRawVariant &v) {
        // Without item 13002 the width is not touched here; other ids are ignored.
        if (id == idBreite)
            TakeFiniteValue(FBreite, RawItemDouble(id, v));
    });
}

void TTubular::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    // The class block holds a single double without an id, so LoadFile must read exactly that.
    SaveFileWithClassBlock(*this, AFile, ShapeTag, [&] { AFile.WriteDouble(FBreite); });
}

void TTubular::LoadFile(TTaggedReader &AFile)
{
    LoadFileWithClassBlock(*this, AFile, [&] {
        const double v = AFile.ReadDouble();
        TakeFiniteValue(FBreite, v);
    });
}

} // namespace plan
