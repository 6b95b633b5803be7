// The plan grid: its raster from the page origin or through its centre, the marker of the
// raster width, drawing clipped to the polygon, hits, export and both stored forms.
#include "plan/shapes/PatternGrid.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeClassRecords.h"
#include "plan/shapes/ShapeCurves.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeErrorLog.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RegionalSettings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plan {

using platform::canvas::TCanvas;
using platform::canvas::TRegion;

namespace {

// SaveToRaw writes these ids and LoadFromRaw matches on them, so a changed number leaves that
// value unread in plans already stored.
enum : std::int32_t {
    idShapeType = 3998,
    idGridStart = 30000,
    idGridEnd = 30001,
    idRasterX = 30002,
    idRasterY = 30003,
    idDrawLocal = 30004,
    idDrawBorder = 30005,
    idDrawMarker = 30006,
};

// In pixels. It applies to the raster lines and the closing edge, while the other edges use the
// caller's sensitivity.
constexpr int hitTolerance = 8;

QPoint roundedPixel(const TPlanShapeHost &ACad, double x, double y)
{
    const QPointF p = ViewPixelD(ACad, x, y);
    return QPoint(PixelCoordinate(p.x()), PixelCoordinate(p.y()));
}

// How many lines a run from AStart in steps of AStep adds until it passes AEnd (upwards) or
// falls below 0 (downwards), with room for rounding; infinite when the run would not end.
double runLength(double AStart, double AStep, double AEnd, bool AUp)
{
    const double span = AUp ? AEnd - AStart : AStart;
    if (!std::isfinite(span) || !std::isfinite(AStart))
        return HUGE_VAL;
    // An upper bound rather than the exact count: from 0 to 10 in steps of 2.5 it gives 4 + 2 = 6,
    // and addRun makes 5 lines (0, 2.5, 5, 7.5, 10). A negative span still counts 1, because
    // addRun adds its first line before it tests the limit.
    return span < 0 ? 1.0 : span / AStep + 2.0;
}

// A raster run as the drawing defines it: a line at AStart, then one per step until the
// value passes AEnd (upwards) or falls below 0 (downwards). AMax bounds the lines added, so
// a step that no longer moves the value cannot keep it going.
template <typename AddLine>
void addRun(double AStart, double AStep, double AEnd, bool AUp, double AMax, AddLine AAdd)
{
    double v = AStart;
    for (double n = 0; n < AMax; ++n) {
        AAdd(v);
        v = AUp ? v + AStep : v - AStep;
        if (AUp ? v > AEnd : v < 0)
            break;
    }
}

TMyLineDef lineDef(double x1, double y1, double x2, double y2)
{
    return TMyLineDef { ToSingle(x1), ToSingle(y1), ToSingle(x2), ToSingle(y2) };
}

// (x, y) turned about c by the angle whose cosine and sine are given.
void turnAbout(float &x, float &y, const TMyPoint &c, double cs, double sn)
{
    // Both differences are taken before x and y are overwritten, since the parameters are
    // references to the line's own fields.
    const double dx = double(x) - c.X, dy = double(y) - c.Y;
    const double rx = c.X + dx * cs - dy * sn;
    const double ry = c.Y + dx * sn + dy * cs;
    x = ToSingle(rx);
    y = ToSingle(ry);
}

TMyPoint turned(const TMyPoint &p, const TMyPoint &c, double angle)
{
    double x = 0, y = 0;
    RotatePoint(p.X, p.Y, c.X, c.Y, angle, x, y);
    return MyPoint(ToSingle(x), ToSingle(y));
}

} // namespace

TPatternGrid::TPatternGrid(TPlanShapeHost *AOwner)
    : TPolygon(AOwner)
{
}

void TPatternGrid::Create()
{
    // The fields get fixed defaults first. The control's options then replace only the spacings
    // and the local flag, so border and marker start switched off either way.
    FRasterX = 2.5;
    FRasterY = 2.5;
    FDrawLocal = false;
    FDrawBorder = false;
    FDrawMarker = false;
    TPolygon::Create();
    FClippingShape = true;
    const TDefaultPatternGridOptions &options = FOwner->DefaultPatternGridOptions;
    if (options.UseOptions) {
        FRasterX = options.RasterX;
        FRasterY = options.RasterY;
        FDrawLocal = options.DrawLocal;
    }
}

void TPatternGrid::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    // A source of another class, or null, fails the cast, and the raster settings here stay as
    // they were.
    if (const auto *other = dynamic_cast<const TPatternGrid *>(AShape)) {
        FRasterX = other->FRasterX;
        FRasterY = other->FRasterY;
        FDrawLocal = other->FDrawLocal;
        FDrawBorder = other->FDrawBorder;
        FDrawMarker = other->FDrawMarker;
    }
}

// Works in fixed stages: count, build, find the marker cell, turn, output. FLines holds all
// horizontal lines first and then all vertical ones, with firstVertical as the boundary; the
// marker search depends on that order and on the lines still being parallel to the axes, so
// turning has to come after it.
void TPatternGrid::DrawRaster(TCanvas &ACanvas, bool APrint, bool AExport)
{
    // Emptied before any return, so a raster that is refused below leaves no old lines for
    // IsClicked to hit.
    FLines.clear();
    const TMyPoint C = GetCenterPoint();
    const TMyPoint page = FOwner->GetPageDimensionInMeter();
    const double PW = page.X, PH = page.Y, S = std::max(PW, PH);
    // A negative spacing counts as its size; NaN draws no lines in its direction.
    const double rx = std::abs(FRasterX), ry = std::abs(FRasterY);
    // A zero spacing fails these tests too, which keeps it out of the division in runLength.
    const bool horizontal = ry > 0, vertical = rx > 0;

    // The lines are counted before any is made.
    double upY = 0, downY = 0, upX = 0, downX = 0;
    if (horizontal) {
        upY = runLength(FDrawLocal ? C.Y : 0.0, ry, PH, true);
        downY = FDrawLocal ? runLength(C.Y, ry, PH, false) : 0.0;
    }
    if (vertical) {
        upX = runLength(FDrawLocal ? C.X : 0.0, rx, PW, true);
        downX = FDrawLocal ? runLength(C.X, rx, PW, false) : 0.0;
    }
    // Written as a negated comparison so that NaN is refused along with infinity and sums that are
    // too large. A 100 m run at a spacing of 0.001 already counts about 100002 and draws nothing.
    if (!(upY + downY + upX + downX <= MaxPatternGridLines))
        return;
    FLines.reserve(qsizetype(upY + downY + upX + downX));

    qsizetype firstVertical = 0;
    if (!FDrawLocal) {
        if (horizontal)
            addRun(0.0, ry, PH, true, upY, [&](double y) { FLines.append(lineDef(0, y, S, y)); });
        firstVertical = FLines.size();
        if (vertical)
            addRun(0.0, rx, PW, true, upX, [&](double x) { FLines.append(lineDef(x, 0, x, S)); });
    } else {
        auto addHorizontal = [&](double y) { FLines.append(lineDef(0, y, PW, y)); };
        auto addVertical = [&](double x) { FLines.append(lineDef(x, 0, x, S)); };
        if (horizontal) {
            addRun(C.Y, ry, PH, true, upY, addHorizontal);
            // Both runs start at C.Y, so the centre line is in the list twice. The upward run
            // comes first, which puts the centre line at index 0 and, if the run goes on, the next
            // line up at index 1, where the marker looks for them.
            addRun(C.Y, ry, PH, false, downY, addHorizontal);
        }
        firstVertical = FLines.size();
        if (vertical) {
            addRun(C.X, rx, PW, true, upX, addVertical);
            addRun(C.X, rx, PW, false, downX, addVertical);
        }
    }

    // The marker cell. Its lower edge and right edge must be lines of their own direction.
    const qsizetype count = FLines.size();
    qsizetype iv = -1, ih = -1;
    if (!FDrawLocal) {
        double bestX = HUGE_VAL, bestY = HUGE_VAL;
        // Finds the nearest vertical line at or left of the centre and the nearest horizontal line
        // at or below it in value. On a 10 by 10 m page with spacing 2.5 and centre (6, 4), these
        // are x = 5 at index 7 and y = 2.5 at index 1.
        for (qsizetype i = 0; i < count; ++i) {
            const TMyLineDef &l = FLines[i];
            if (l.x1 == l.x2 && l.x1 <= C.X && C.X - l.x1 < bestX) {
                bestX = C.X - l.x1;
                iv = i;
            }
            if (l.y1 == l.y2 && l.y1 <= C.Y && C.Y - l.y1 < bestY) {
                bestY = C.Y - l.y1;
                ih = i;
            }
        }
        // The cell needs the following line in each direction, so the last index is excluded.
        // Index 0 is excluded as well: a centre nearer to y = 0 than one spacing gets no marker.
        if (!(iv > 0 && iv < count - 1 && ih > 0 && ih < count - 1))
            iv = ih = -1;
    } else {
        ih = 0;
        iv = firstVertical;
        if (!(iv < count - 1))
            iv = ih = -1;
    }
    // Neighbouring indices can cross from the horizontal lines into the vertical ones. Without
    // this check the last horizontal line would be paired with the first vertical one, and a
    // raster with only one direction would still produce a cell.
    if (ih >= 0 && (ih + 1 >= firstVertical || iv < firstVertical))
        iv = ih = -1;
    bool hasMarker = iv >= 0 && ih >= 0;
    TMyPoint M1 {}, M2 {};
    if (hasMarker) {
        // With lines x = 5 and 7.5 and y = 2.5 and 5, the corners are (5, 2.5), (7.5, 2.5), (7.5,
        // 5) and (5, 5), and the marker runs from (5, 3.75) to (7.5, 3.75).
        const TMyPoint TL = MyPoint(FLines[iv].x1, FLines[ih].y1);
        const TMyPoint TR = MyPoint(FLines[iv + 1].x1, FLines[ih].y1);
        const TMyPoint BR = MyPoint(FLines[iv + 1].x1, FLines[ih + 1].y1);
        const TMyPoint BL = MyPoint(FLines[iv].x1, FLines[ih + 1].y1);
        M1 = PointAlongLine(TL, BL, ToSingle(ry / 2));
        M2 = PointAlongLine(TR, BR, ToSingle(ry / 2));
    }

    // Only a local raster follows the shape's angle; one from the page origin ignores it. The
    // marker ends are turned with the same sine and cosine as the lines, so they stay on their
    // cell.
    if (FDrawLocal && FAngle != 0) {
        const double a = double(FAngle) * std::numbers::pi / 180.0;
        const double cs = std::cos(a), sn = std::sin(a);
        if (hasMarker) {
            turnAbout(M1.X, M1.Y, C, cs, sn);
            turnAbout(M2.X, M2.Y, C, cs, sn);
        }
        for (TMyLineDef &l : FLines) {
            turnAbout(l.x1, l.y1, C, cs, sn);
            turnAbout(l.x2, l.y2, C, cs, sn);
        }
    }

    if (AExport) {
        // The lines go into the list at full length; CreateExportItems hands over the polygon
        // afterwards.
        TExportUtils &list = ExportUtilOf(*FOwner);
        for (const TMyLineDef &l : std::as_const(FLines))
            list.AddLinie(l.x1, l.y1, l.x2, l.y2);
    } else {
        TPixelScratch line;
        for (const TMyLineDef &l : std::as_const(FLines)) {
            line->clear();
            line->append(ViewPixelD(*FOwner, l.x1, l.y1));
            line->append(ViewPixelD(*FOwner, l.x2, l.y2));
            DrawPixelPolyline(ACanvas, *line, true);
        }
    }
    if (FDrawMarker && hasMarker)
        DrawRasterMarker(ACanvas, M1, M2, APrint);
}

void TPatternGrid::DrawRasterMarker(
    TCanvas &ACanvas, const TMyPoint &M1, const TMyPoint &M2, bool APrint)
{
    if (!IsDrawable(M1) || !IsDrawable(M2))
        return;
    const QPoint P1 = roundedPixel(*FOwner, M1.X, M1.Y), P2 = roundedPixel(*FOwner, M2.X, M2.Y);
    ACanvas.MoveTo(P1.x(), P1.y());
    ACanvas.LineTo(P2.x(), P2.y());

    // The tick size comes from a font size, so it follows the text scale. The sign is dropped
    // because the value serves as a length.
    const float a = ToSingle(
        FOwner->GetMeterFromPixel(std::abs(FOwner->GetFontSize(2.0, ACanvas, APrint))));
    // The point at distance a from the end is turned about that end by -45 and by 135 degrees. The
    // two results lie opposite each other, so the stroke passes through the end at 45 degrees to
    // the marker line and is 2a long.
    auto tick = [&](const TMyPoint &AAt, const TMyPoint &ATowards) {
        const TMyPoint A = PointAlongLine(AAt, ATowards, a);
        const TMyPoint from = turned(A, AAt, -45), to = turned(A, AAt, 135);
        const QPoint f = roundedPixel(*FOwner, from.X, from.Y);
        const QPoint t = roundedPixel(*FOwner, to.X, to.Y);
        ACanvas.MoveTo(f.x(), f.y());
        ACanvas.LineTo(t.x(), t.y());
    };
    tick(M1, M2);
    tick(M2, M1);

    // Only the X spacing is written, because the marker line spans the cell from one vertical line
    // to the next.
    const QString text
        = platform::rtl::FloatToStr(std::abs(FRasterX), platform::rtl::RegionalSettings())
        + QStringLiteral(" m");
    ACanvas.Font().Color = ACanvas.Pen().Color;
    // The height has to be set before TextWidth is called, since the centring below depends on the
    // measured width.
    ACanvas.Font().SetHeight(FOwner->GetFontSize(3.0, ACanvas, APrint));
    const double dx = double(P2.x()) - P1.x(), dy = double(P2.y()) - P1.y();
    const double length = std::hypot(dx, dy);
    // Centres the text along the line: 100 pixels of line and 40 of text start it 30 pixels after
    // P1. Text wider than the line gives a negative offset and starts before P1.
    const double offset = std::round((std::round(length) - ACanvas.TextWidth(text)) / 2.0);
    double x = P1.x(), y = P1.y();
    // Both ends can round to the same pixel when zoomed far out; the text then starts at P1 and
    // the division by zero is avoided.
    if (length > 0) {
        x += dx * offset / length;
        y += dy * offset / length;
    }
    TextOutRotated(ACanvas, PixelCoordinate(x), PixelCoordinate(y), text,
        -int(std::lround(LineAngle(M1.X, M1.Y, M2.X, M2.Y))));
}

void TPatternGrid::DrawBorder(TCanvas &ACanvas)
{
    QList<QPointF> pixels = ShapeViewPixels(*FOwner, Points);
    if (pixels.isEmpty())
        return;
    // Repeating the first point closes the outline, as the polyline itself is open.
    pixels.append(pixels.first());
    if (pixels.size() >= 2)
        DrawPixelPolyline(ACanvas, pixels, true);
}

std::unique_ptr<TRegion> TPatternGrid::GetRegionOfShape(TCanvas &ACanvas, bool APrint)
{
    ACanvas.BeginPath();
    try {
        // The qualified call records the plain polygon outline. A virtual call would reach this
        // class's Draw, which calls this method again and would never end.
        TPolygon::Draw(ACanvas, false, false, true, APrint, false, false);
    } catch (...) {
        // Ends the open path before the error travels on; otherwise the canvas would keep
        // recording later drawing instead of showing it.
        ACanvas.AbortPath();
        throw;
    }
    ACanvas.CloseFigure();
    ACanvas.EndPath();
    ACanvas.FlattenPath();
    return std::make_unique<TRegion>(ACanvas.PathToRegion());
}

void TPatternGrid::Draw(TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
    bool AQuickDraw, bool APrint, bool, bool)
{
    if (!FPreCalcVisible)
        return;
    // The clip goes back to the container's region (or none) however the raster ends.
    struct ClipBack
    {
        TCanvas &Canvas;
        const TRegion *Container;
        ~ClipBack() { Canvas.SelectClipRgn(Container); }
    };
    try {
        {
            const std::unique_ptr<TRegion> region = GetRegionOfShape(ACanvas, APrint);
            TRegion clip = *region;
            // A grid inside a container shows only where its own polygon and the container's
            // region overlap.
            if (FContainerRegion)
                clip.CombineRgn(*region, *FContainerRegion, platform::canvas::TRegionCombine::RGN_AND);
            // Set up before the clip is selected, so an exception from the pen or the raster still
            // restores the container's clip.
            const ClipBack back { ACanvas, FContainerRegion };
            ACanvas.SelectClipRgn(&clip);
            SetShapeDrawPen(*this, ACanvas, AQuickDraw, APrint);
            DrawRaster(ACanvas, APrint, false);
        }
        // Drawn after the inner block has ended, when the polygon clip is gone; inside it, the
        // outer half of the outline's width would be cut off.
        if (FDrawBorder)
            DrawBorder(ACanvas);
        if (!APrint && FSelected) {
            // A selected grid shows its outline on screen even with FDrawBorder off, but never in
            // print.
            DrawBorder(ACanvas);
            if (ADrawSelectedFrame)
                DrawSelectedFrame(ACanvas);
            if (ADrawCenterPoint)
                DrawCenterPoint(ACanvas, false);
        }
        if (!APrint && !AQuickDraw)
            DrawSelectedPoints(ACanvas);
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TPatternGrid::DrawWhileCreating(TCanvas &ACanvas, std::uint8_t)
{
    Draw(ACanvas, true, true, false, false, false, true);
    DrawBorder(ACanvas);
    const qsizetype n = Points.size();
    const QList<QPointF> pixels = ShapeViewPixels(*FOwner, Points);
    // Indexes the pixels with positions in Points, so it relies on ShapeViewPixels giving one
    // pixel for each point in the same order.
    auto rounded = [&](qsizetype i) {
        return MyPoint(float(PixelCoordinate(pixels[i].x())), float(PixelCoordinate(pixels[i].y())));
    };
    const auto fs = platform::rtl::RegionalSettings();
    // Clamped before narrowing, because a value such as 300 would otherwise wrap round to 44.
    const auto decimals = std::uint8_t(std::clamp(FOwner->Accuracy, 0, 255));
    if (n >= 2) {
        if (InPixelBand(ACanvas, { pixels[n - 2], pixels[n - 1] }))
            DrawLengthDimension(ACanvas, rounded(n - 2), rounded(n - 1),
                PointDistance(Points[n - 2], Points[n - 1]), false, 25.0, decimals, fs);
        // The edge from the newest point back to the first gets its length too, as the polygon is
        // closed by it. The length is measured between plan points, while the label is placed by
        // pixels.
        if (InPixelBand(ACanvas, { pixels[n - 1], pixels[0] }))
            DrawLengthDimension(ACanvas, rounded(n - 1), rounded(0),
                PointDistance(Points[n - 1], Points[0]), false, 25.0, decimals, fs);
    }
    if (n >= 3 && InPixelBand(ACanvas, { pixels[n - 3], pixels[n - 2], pixels[n - 1] }))
        DrawAngleInfo(ACanvas, rounded(n - 3), rounded(n - 2), rounded(n - 1), fs);
}

bool TPatternGrid::IsClicked(
    const TMyPoint &LogicalClickPos, TCanvas *, TBaseShape *&AClickedShape, int ASensitivity)
{
    AClickedShape = nullptr;
    const QPointF clickF = ViewPixel(*FOwner, LogicalClickPos);
    // A point that is not finite has no usable pixel, so it is refused before the conversion to
    // integers.
    if (!std::isfinite(clickF.x()) || !std::isfinite(clickF.y()))
        return false;
    const QPoint click(PixelCoordinate(clickF.x()), PixelCoordinate(clickF.y()));
    const QList<QPointF> pixels = ShapeViewPixels(*FOwner, Points);
    auto px = [](const QPointF &p) { return QPoint(PixelCoordinate(p.x()), PixelCoordinate(p.y())); };
    bool hit = false;
    if (pixels.size() > 1) {
        for (qsizetype i = 1; i < pixels.size() && !hit; ++i)
            hit = IsPointNearLine(px(pixels[i - 1]), px(pixels[i]), click, ASensitivity);
        if (!hit)
            hit = IsPointNearLine(px(pixels.first()), px(pixels.last()), click, hitTolerance);
    }
    // FLines holds the lines unclipped across the page, so they count only when the click is
    // inside the polygon. They come from the last DrawRaster run; a grid that has not been drawn
    // yet can be hit only at its edges.
    if (!hit && pixels.size() >= 3 && IsInPixelPolygon(pixels, click, 0)) {
        for (const TMyLineDef &l : std::as_const(FLines)) {
            if (IsPointNearLine(roundedPixel(*FOwner, l.x1, l.y1),
                    roundedPixel(*FOwner, l.x2, l.y2), click, hitTolerance)) {
                hit = true;
                break;
            }
        }
    }
    if (hit)
        AClickedShape = this;
    return hit;
}

void TPatternGrid::CreateExportItems()
{
    TExportUtils &list = ExportUtilOf(*FOwner);
    // Cleared first so that items left by another shape are not combined with this grid's
    // boundary.
    list.ClearItems();
    DrawRaster(FOwner->GetCanvas(), true, true);
    tExpPointArray boundary;
    boundary.reserve(Points.size());
    for (const TMyPoint &p : std::as_const(Points))
        boundary.append(TMyExPoint { p.X, p.Y });
    // The boundary comes last because it applies to the raster lines that DrawRaster has just put
    // into the list.
    list.PatternGridSchnittfläche(boundary);
}

void TPatternGrid::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    WriteRawValue(
        AFileStream, idShapeType, TRawVariant::Word(ShapeObjectToWord(FOwner->GetShapeType(this))));
    TPolygon::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idGridStart, TRawVariant(std::int32_t(ShapeID)));
    WriteRawValue(AFileStream, idRasterX, TRawVariant(FRasterX));
    WriteRawValue(AFileStream, idRasterY, TRawVariant(FRasterY));
    WriteRawValue(AFileStream, idDrawLocal, TRawVariant(FDrawLocal));
    WriteRawValue(AFileStream, idDrawBorder, TRawVariant(FDrawBorder));
    WriteRawValue(AFileStream, idDrawMarker, TRawVariant(FDrawMarker));
    // Must stay the last item of the grid's block, since LoadFromRaw passes this id to
    // ReadClassItems as the end mark.
    WriteRawValue(AFileStream, idGridEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TPatternGrid::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TPolygon::LoadFromRaw(AFileStream, ShapeID, FVersion);
    // Each item is offered to all five assignments and the id selects the field, so the order of
    // the values within the block does not matter here.
    ReadClassItems(AFileStream, ShapeID, idGridEnd, [this](std::int32_t id, const TRawVariant &v) {
        AssignRawDouble(idRasterX, FRasterX, id, v);
        AssignRawDouble(idRasterY, FRasterY, id, v);
        AssignRawBoolean(idDrawLocal, FDrawLocal, id, v);
        AssignRawBoolean(idDrawBorder, FDrawBorder, id, v);
        AssignRawBoolean(idDrawMarker, FDrawMarker, id, v);
    });
}

void TPatternGrid::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    // These values carry no ids of their own, so their order and types must match the reads in
    // LoadFile exactly; a new field has to be added to both.
    SaveFileWithClassBlock(*this, AFile, ShapeTag, [&] {
        AFile.WriteDouble(FRasterX);
        AFile.WriteDouble(FRasterY);
        AFile.WriteBool(FDrawLocal);
        AFile.WriteBool(FDrawBorder);
        AFile.WriteBool(FDrawMarker);
    });
}

void TPatternGrid::LoadFile(TTaggedReader &AFile)
{
    LoadFileWithClassBlock(*this, AFile, [&] {
        // Reads by position: a swapped pair would put one field's value into another without any
        // id to reveal it.
        FRasterX = AFile.ReadDouble();
        FRasterY = AFile.ReadDouble();
        FDrawLocal = AFile.ReadBool();
        FDrawBorder = AFile.ReadBool();
        FDrawMarker = AFile.ReadBool();
    });
}

} // namespace plan
