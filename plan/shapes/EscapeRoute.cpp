/*
 * Draws, exports, scales and stores a route: a band of constant width around the polyline in
 * Points, with arrows spaced along it. PlaceArrows turns the spacing and arrow length, given in
 * millimetres, into plan metres for the current canvas and fills EscapeRtPts; DrawArrows and
 * ExportArrows call it first and then build one outline at a time in the shared scratch list
 * FArrowDrawPoints. Draw computes the band in plan coordinates and refreshes HelpPoints, while
 * DrawWhileCreating works in pixels and adds dimensions. Two storage forms exist: items tagged by
 * id in the plan file and a block read purely by position in the device format.
 */
#include "plan/shapes/EscapeRoute.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/core/Outline.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/Arrow.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeClassRecords.h"
#include "plan/shapes/ShapeCurves.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeErrorLog.h"
#include "plan/shapes/Tubular.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RegionalSettings.h"

#include <algorithm>
#include <cmath>

namespace plan {

namespace {

// Item ids of the route's own block in the plan file; stored plans depend on the numbers. The end
// id is the lowest but is written last, and LoadFromRaw passes it to ReadClassItems as the end of
// the block.
enum : std::int32_t {
    idRouteEnd = 90001,
    idBreite = 90002,
    idArrowWidth = 90003,
    idArrowDist = 90004,
    idArrowColor = 90005,
};

constexpr platform::canvas::TColor clRouteFill = 0xAACFAF;
constexpr platform::canvas::TColor clGrey = 0xC0C0C0;
// Default symbol ids from this value on are not taken over by Create: 999 is applied, 1000 is not.
constexpr int firstOwnSymbolID = 1000;

// Goes through the integer pixel point, so band and arrow corners land on whole pixels although
// the polygon calls take floating-point points.
QPointF rounded(const TMyPoint &p)
{
    return QPointF(MyPointToPoint(p));
}

// Fifteen significant digits and two decimals, with the separators of the regional settings; used
// for the info label only, never for stored values.
QString twoDecimals(double AValue)
{
    return platform::rtl::FloatToStrF(
        AValue, platform::rtl::TFloatFormat::ffNumber, 15, 2, platform::rtl::RegionalSettings());
}

} // namespace

TEscapeRoute::TEscapeRoute(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
    , FLastRefPt(MyPoint(-1, -1))
{
    FCanDrawSolidFuellung = true;
}

// Sets the built-in values first and then lets the host's default options replace them. With
// UseOptions off the built-in values stand. The band width has no counterpart in the options used
// here, so a new route starts at 1.0 either way.
void TEscapeRoute::Create()
{
    TBaseShape::Create();
    FLastRefPt = MyPoint(-1, -1);
    FDoNotDrawArrow = false;
    FBreite = 1.0;
    FCanDrawSolidFuellung = true;
    FSolidFuellung = true;
    SetBrushColor(clRouteFill, cmOBJECTDefinesColor);
    SetColor(clRouteFill, cmOBJECTDefinesColor);
    FCreationMode = 0;
    FArrowWidthMM = 8.0;
    FArrowDistMM = 25.0;
    FArrowColor = 0x528100;
    const TDefaultEscapeRouteOptions &o = FOwner->DefaultEscapeRouteOptions;
    if (!o.UseOptions)
        return;
    SetColor(o.FillColor, cmOBJECTDefinesColor);
    SetBrushColor(o.FillColor, cmOBJECTDefinesColor);
    FArrowColor = o.ArrowColor;
    FArrowWidthMM = o.ArrowLen;
    FArrowDistMM = o.ArrowDist;
    // An empty default name leaves the symbol name as it was.
    if (!o.Name.isEmpty())
        FSymbolName = o.Name;
    F_SP = { o.F_SP1, o.F_SP2, o.F_SP3, o.F_SP4, o.F_SP5, o.F_SP6, o.F_SP7, o.F_SP8, o.F_SP9,
        o.F_SP10 };
    // Legend flag and symbol id are taken together or not at all.
    if (o.SymbolID < firstOwnSymbolID) {
        FShowInLegende = o.ShowInLegende;
        FSymbolID = o.SymbolID;
    }
}

// Leaves the scratch outline untouched when there is nothing to build. Callers therefore clear it
// beforehand; otherwise an arrow of zero length would be drawn with the outline of the one before
// it.
void TEscapeRoute::ConstructArrow(const TMyPoint &AStartPt, const TMyPoint &AEndePt)
{
    TArrMyPoint outline = StraightArrowOutline(AStartPt, AEndePt);
    if (!outline.isEmpty())
        FArrowDrawPoints = std::move(outline);
}

// Walks the segments and places a centre every D metres, carrying the unused rest of the spacing
// into the next segment. The list is emptied before any early return, so PlacedArrows never shows
// arrows of an earlier call. Since D and W depend on the canvas and on printing, a placement is
// valid only for the call's own canvas, which is why drawing and export each place anew.
void TEscapeRoute::PlaceArrows(platform::canvas::TCanvas &ACanvas, bool APrint)
{
    TPlanShapeHost &cad = *FOwner;
    EscapeRtPts.clear();
    if (Points.size() < 2)
        return;
    // Millimetres become pixels of this canvas and then plan metres; the absolute value drops the
    // sign that GetFontSize may give.
    const double D = cad.GetMeterFromPixel(std::abs(double(cad.GetFontSize(FArrowDistMM, ACanvas, APrint))));
    const double W = cad.GetMeterFromPixel(std::abs(double(cad.GetFontSize(FArrowWidthMM, ACanvas, APrint))));
    // The count first: the placement below runs only for a bounded number of arrows.
    double total = 0;
    // Lengths are narrowed to float exactly as in the placement loop, so the count is judged on
    // the same lengths that are walked later.
    for (qsizetype i = 1; i < Points.size(); ++i)
        total += double(float(PointDistance(Points[i], Points[i - 1])));
    const double count = total / D;
    // Written as !(D > 0) so that NaN is caught as well as zero and negative values. A spacing of
    // 0.001 m along 50 m would need 50000 arrows and places none. A route of zero length is not
    // logged.
    if (!(D > 0) || !std::isfinite(D) || !std::isfinite(count) || count > MaxEscapeRouteArrows) {
        if (!FPlacementLogged && total > 0) {
            FPlacementLogged = true;
            cad.LogFile().Log(QStringLiteral("Escape route %1: no arrows for a spacing of %2 m "
                                             "along %3 m")
                                  .arg(FName)
                                  .arg(D)
                                  .arg(total));
        }
        return;
    }
    // Distance from the start of the current segment to its first centre. With D = 5 and segments
    // of 12 and 10, the first gets centres at 5 and 10 and leaves step = 15 - 12 = 3; the second
    // gets 3 and 8.
    double step = D;
    for (qsizetype i = 1; i < Points.size(); ++i) {
        const TMyPoint &a = Points[i - 1], &b = Points[i];
        const double L = double(float(PointDistance(b, a)));
        // The centres lie at step, step + D, ... as long as they fall on the segment.
        double d = step;
        for (qint64 k = 1; d <= L; ++k) {
            TEscapeRouteInf inf;
            inf.ZeroPoint = PointAlongLine(a, b, float(d));
            inf.ZeroPointDr = cad.DrawPointFromLogical(inf.ZeroPoint);
            // Tail and tip are measured along the centre's own segment, so an arrow near a corner
            // stays straight instead of bending: at d = 3 with W = 8 the tail is at -1, before the
            // segment's start.
            inf.PtStart = PointAlongLine(a, b, float(d - W / 2));
            inf.PtEnde = PointAlongLine(a, b, float(d + W / 2));
            EscapeRtPts.append(inf);
            // Computed from step each time instead of adding D repeatedly, which keeps rounding
            // errors from piling up over many arrows.
            d = step + double(k) * D;
        }
        // The first centre that no longer fitted, seen from the next segment's start. It may
        // exceed that segment's length too; then the segment gets no arrow and the rest is carried
        // on.
        step = d - L;
    }
}

// Places the arrows for this canvas and fills each as a pixel polygon. The pen colour is put back
// after each arrow, whereas pen width 1 and the brush colour stay set for whatever is drawn next.
void TEscapeRoute::DrawArrows(platform::canvas::TCanvas &ACanvas, bool APrint)
{
    PlaceArrows(ACanvas, APrint);
    for (const TEscapeRouteInf &inf : std::as_const(EscapeRtPts)) {
        FArrowDrawPoints.clear();
        ConstructArrow(inf.PtStart, inf.PtEnde);
        if (FArrowDrawPoints.isEmpty())
            continue; // an arrow of zero length has no outline
        QList<QPointF> pixels;
        pixels.reserve(FArrowDrawPoints.size());
        for (const TMyPoint &p : std::as_const(FArrowDrawPoints))
            pixels.append(rounded(FOwner->DrawPointFromLogical(p)));
        const platform::canvas::TColor penColor = ACanvas.Pen().Color;
        ACanvas.Pen().Color = FArrowColor;
        ACanvas.Pen().Width = 1;
        ACanvas.Brush().Color = FArrowColor;
        DrawPixelPolygon(ACanvas, pixels);
        ACanvas.Pen().Color = penColor;
    }
}

// Uses the host's own canvas in screen mode, so the exported spacing and arrow length match that
// view and not a printout. Points are exported in plan coordinates.
void TEscapeRoute::ExportArrows()
{
    PlaceArrows(FOwner->GetCanvas(), false);
    TExportUtils &ex = ExportUtilOf(*FOwner);
    for (const TEscapeRouteInf &inf : std::as_const(EscapeRtPts)) {
        FArrowDrawPoints.clear();
        ConstructArrow(inf.PtStart, inf.PtEnde);
        if (FArrowDrawPoints.isEmpty())
            continue;
        ex.AddMultiPoly(FArrowColor);
        for (const TMyPoint &p : std::as_const(FArrowDrawPoints))
            ex.AddLastMultiPolyPoint(p.X, p.Y);
        // The first point is repeated to close the outline.
        ex.AddLastMultiPolyPoint(FArrowDrawPoints.first().X, FArrowDrawPoints.first().Y);
    }
}

// The comparison is strict and at most one point goes per call: with a width of 1.0 a last segment
// of 0.4 is removed, one of exactly 1.0 stays.
void TEscapeRoute::RemoveLastPointIfToNear()
{
    const qsizetype n = Points.size();
    if (n >= 2 && FBreite > PointDistance(Points[n - 1], Points[n - 2]))
        RemoveLastPoint();
}

void TEscapeRoute::CreateExportItems()
{
    ExportTubularObj(*FOwner, *this);
    ExportArrows();
}

// Computes the band's two sides, fills the area between them, then puts the arrows on top and
// finally, on screen outside quick mode, the selection marks and the length label. An rtl
// exception is logged and ends the drawing of this route only.
void TEscapeRoute::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        TPlanShapeHost &cad = *FOwner;
        if (AQuickDraw)
            ACanvas.Pen().Width = cad.GetLineWidth(GetLineWidth(), ACanvas, APrint);
        else
            SetPenPropertiesSettings(ACanvas, APrint);
        TTubularBand band;
        TArrMySPoint wo1, wo2;
        if (Points.size() > 1) {
            band = BuildTubularBand(cad, Points, FBreite, false);
            TArrMySPoint kept;
            for (const TMyPoint &p : std::as_const(band.Kept))
                kept.append(TMySPoint { p.X, p.Y });
            // Half the width goes to either side of the centre line, so a width of 1.0 offsets
            // each side by 0.5.
            const TArrDouble widths(kept.size(), FBreite / 2);
            CalcOffsetOutline(kept, widths, TMakeParLinesInputMode::imCenterLine, wo1, wo2);
            HelpPoints.clear();
            TArrMySPoint pixelKept, po1, po2;
            for (const TPoint &p : std::as_const(band.Pixels))
                pixelKept.append(TMySPoint { float(p.x()), float(p.y()) });
            const TArrDouble pixelWidths(pixelKept.size(), double(band.HalfWidth));
            CalcParallelOutlineS(pixelKept, pixelWidths, po1, po2, false);
            // Help points are in plan coordinates but are set only when the outline computed in
            // pixels has the same number of points on both sides; otherwise the list stays empty
            // after the clear above. They hold the whole first side and just the first point of
            // the second.
            if (wo1.size() == po1.size() && wo2.size() == po2.size()) {
                if (po1.size() > 1)
                    for (const TMySPoint &p : std::as_const(wo1))
                        AddHelpPoint(p.X, p.Y);
                if (po2.size() > 1)
                    AddHelpPoint(wo2.first().X, wo2.first().Y);
            }
        }
        // Set before the band is filled, so that a selected route's band is outlined with the
        // selection pen.
        if (!APrint && !AQuickDraw && FSelected)
            SetPenPropertiesSettings_SELECTED(ACanvas);
        // FDoNotDrawArrow suppresses the band's fill as well as the arrows.
        if (!FDoNotDrawArrow && !wo1.isEmpty() && wo1.size() == wo2.size()) {
            QList<QPointF> pixels;
            pixels.reserve(wo1.size() * 2);
            // One side forwards and the other backwards gives a single ring: sides A, B and C, D
            // become A, B, D, C. Taking both in the same direction would make the polygon cross
            // itself.
            for (const TMySPoint &p : std::as_const(wo2))
                pixels.append(rounded(cad.DrawPointFromLogical(p)));
            for (qsizetype i = wo1.size() - 1; i >= 0; --i)
                pixels.append(rounded(cad.DrawPointFromLogical(wo1[i])));
            SetBrushPropertiesSettings(ACanvas, true);
            // With winding fill, places where the band overlaps itself stay filled; the alternate
            // mode, restored afterwards, would leave holes there.
            ACanvas.SetPolyFillMode(platform::canvas::TFillMode::fmWinding);
            DrawPixelPolygon(ACanvas, pixels);
            ACanvas.SetPolyFillMode(platform::canvas::TFillMode::fmAlternate);
        }
        if (!FDoNotDrawArrow)
            DrawArrows(ACanvas, APrint);
        if (!APrint && !AQuickDraw) {
            DrawSelectedPoints(ACanvas);
            if (FSelected) {
                if (ADrawSelectedFrame)
                    DrawSelectedFrame(ACanvas);
                if (ADrawCenterPoint)
                    DrawCenterPoint(ACanvas, false);
                if (!band.Pixels.isEmpty()) {
                    const QString text = cad.GetLangText(QStringLiteral("laenge="), QString())
                        + twoDecimals(GetLaenge())
                        + cad.GetLangText(QStringLiteral("mbreite"), QString())
                        + twoDecimals(FBreite) + QStringLiteral(" m");
                    const TPoint last = band.Pixels.last();
                    cad.DrawInfoLabel(text, QString(), ACanvas, last.x(), last.y() - 50, 1);
                }
            }
        }
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

// Draws the preview from pixel coordinates throughout: centre line, dimensions, both sides, cross
// lines, fill and arrows. The early return also guarantees that Points.last() exists at the end.
void TEscapeRoute::DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t)
{
    if (Points.size() <= 1)
        return;
    TPlanShapeHost &cad = *FOwner;
    TTubularBand band = BuildTubularBand(cad, Points, FBreite, false);
    TArrMyPoint pixelKept, o1, o2;
    for (const TPoint &p : std::as_const(band.Pixels))
        pixelKept.append(MyPoint(float(p.x()), float(p.y())));
    CalcParallelOutline(pixelKept, TArrDouble(pixelKept.size(), double(band.HalfWidth)), o1, o2, false);
    const auto pf = [](const TMyPoint &p) { return QPointF(p.X, p.Y); };
    SetCanvasPen(ACanvas, clGrey, 1, platform::canvas::TPenStyle::psSolid);
    if (pixelKept.size() > 1) {
        QList<QPointF> centre;
        for (const TMyPoint &p : std::as_const(pixelKept))
            centre.append(pf(p));
        DrawPixelPolyline(ACanvas, centre, true);
        if (FCreationMode == 0) {
            const auto fs = platform::rtl::RegionalSettings();
            const qsizetype n = pixelKept.size();
            // An angle needs two segments, hence three points. It is shown at the last corner, on
            // side o1 when it exceeds 180 degrees and on o2 otherwise; the side's own size is
            // checked because it is indexed separately from the centre line.
            if (n > 2) {
                const double a = AngleBetweenLines(
                    pixelKept[n - 3], pixelKept[n - 2], pixelKept[n - 1], pixelKept[n - 2]);
                const TArrMyPoint &side = a > 180 ? o1 : o2;
                if (side.size() >= 3
                    && InPixelBand(ACanvas,
                        { pf(side[side.size() - 3]), pf(side[side.size() - 2]), pf(side.last()) }))
                    DrawAngleInfo(ACanvas, side[side.size() - 3], side[side.size() - 2], side.last(), fs);
            }
            // Clamped before narrowing to eight bits, where 256 would otherwise wrap to 0.
            const auto decimals = std::uint8_t(std::clamp(cad.Accuracy, 0, 255));
            // The last segment is dimensioned on both sides, measured along the side itself and
            // converted from pixels to metres, so at a bend the two values can differ.
            for (const auto &[side, other] : { std::pair { &o1, false }, std::pair { &o2, true } }) {
                if (side->size() < 2)
                    continue;
                const TMyPoint &p = (*side)[side->size() - 2], &q = side->last();
                if (InPixelBand(ACanvas, { pf(p), pf(q) }))
                    DrawLengthDimension(ACanvas, p, q, cad.GetMeterFromPixel(PointDistance(p, q)),
                        other, 25.0, decimals, fs);
            }
        }
    }
    SetCanvasPen(ACanvas, clGrey, 1, platform::canvas::TPenStyle::psSolid);
    const bool closed = IsClosed();
    for (const TArrMyPoint *side : { &o1, &o2 }) {
        if (side->size() < 2)
            continue;
        QList<QPointF> pixels;
        for (const TMyPoint &p : *side)
            pixels.append(pf(p));
        if (closed)
            pixels.append(pixels.first());
        DrawPixelPolyline(ACanvas, pixels, true);
    }
    // An open route gets its two ends closed by cross lines; a closed one has its sides joined to
    // themselves above instead.
    if (!closed && o1.size() > 1 && o2.size() > 1) {
        DrawPixelPolyline(ACanvas, { pf(o2.first()), pf(o1.first()) }, true);
        DrawPixelPolyline(ACanvas, { pf(o2.last()), pf(o1.last()) }, true);
    }
    // Lines across the band at each vertex; points can be paired by index only while both sides
    // have equally many.
    if (o2.size() > 1 && o2.size() == o1.size())
        for (qsizetype j = 0; j < o2.size(); ++j)
            DrawPixelPolyline(ACanvas, { pf(o2[j]), pf(o1[j]) }, true);
    if (!FDoNotDrawArrow && !o1.isEmpty() && o1.size() == o2.size()) {
        QList<QPointF> pixels;
        for (const TMyPoint &p : std::as_const(o2))
            pixels.append(pf(p));
        for (qsizetype i = o1.size() - 1; i >= 0; --i)
            pixels.append(pf(o1[i]));
        SetBrushPropertiesSettings(ACanvas, false);
        ACanvas.SetPolyFillMode(platform::canvas::TFillMode::fmWinding);
        // Not-xor mixes the fill with what is already on the canvas, so the lines drawn before
        // remain visible. Copy mode must be back before the arrows, which are drawn in their plain
        // colour.
        ACanvas.Pen().Mode = platform::canvas::TPenMode::pmNotXor;
        DrawPixelPolygon(ACanvas, pixels);
        ACanvas.Pen().Mode = platform::canvas::TPenMode::pmCopy;
        ACanvas.SetPolyFillMode(platform::canvas::TFillMode::fmAlternate);
    }
    if (!FDoNotDrawArrow)
        DrawArrows(ACanvas, false);
    if (FCreationMode == 1) {
        ACanvas.Pen().Color = 0x0000FF;
        DrawCross(ACanvas, MyPointToPoint(cad.DrawPointFromLogical(FLastRefPt)), 10);
    }
    DrawLaengenInfo(ACanvas, Points.last(), false);
}

bool TEscapeRoute::IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
    TBaseShape *&AClickedShape, int)
{
    AClickedShape = nullptr;
    if (IsInShapeRegion(*this, ACanvas, LogicalClickPos))
        AClickedShape = this;
    return AClickedShape != nullptr;
}

// Sizes are derived from the original shape, not from the current values, so repeated calls during
// one operation do not multiply up. Factors 2 and 3 give 2.5: a width of 1.0 becomes 2.5. Without
// an original of this class only the base scaling applies.
void TEscapeRoute::Scale(const TMyPoint &CP, double scaleFX, double scaleFY,
    const TBaseShape *AOriginalShape, platform::canvas::TCanvas *ACanvas)
{
    TBaseShape::Scale(CP, scaleFX, scaleFY, AOriginalShape, ACanvas);
    const auto *original = dynamic_cast<const TEscapeRoute *>(AOriginalShape);
    if (!FOwner->ScaleEscapeRoutes || !original)
        return;
    const double f = (scaleFX + scaleFY) / 2;
    FBreite = original->FBreite * f;
    FArrowWidthMM = original->FArrowWidthMM * f;
    FArrowDistMM = original->FArrowDistMM * f;
}

// The placed arrows and the scratch outline are not copied, since PlaceArrows and ConstructArrow
// rebuild them before use.
void TEscapeRoute::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    const auto *other = dynamic_cast<const TEscapeRoute *>(AShape);
    if (!other || other == this)
        return;
    FBreite = other->FBreite;
    FCreationMode = other->FCreationMode;
    FArrowWidthMM = other->FArrowWidthMM;
    FArrowDistMM = other->FArrowDistMM;
    FLastRefPt = other->FLastRefPt;
    FArrowColor = other->FArrowColor;
}

void TEscapeRoute::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idBreite, TRawVariant(FBreite));
    WriteRawValue(AFileStream, idArrowWidth, TRawVariant(FArrowWidthMM));
    WriteRawValue(AFileStream, idArrowDist, TRawVariant(FArrowDistMM));
    WriteRawValue(AFileStream, idArrowColor, TRawVariant(std::int32_t(FArrowColor)));
    WriteRawValue(AFileStream, idRouteEnd, TRawVariant(std::int32_t(ShapeID)));
}

// Items may come in any order, and unknown ids are skipped; a value whose item is absent stays as
// it was before loading.
void TEscapeRoute::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    ReadClassItems(AFileStream, ShapeID, idRouteEnd, [&](std::int32_t id, const TRawVariant &v) {
        switch (id) {
        case idBreite:
            TakeFiniteValue(FBreite, RawItemDouble(id, v));
            break;
        case idArrowWidth:
            TakeFiniteValue(FArrowWidthMM, RawItemDouble(id, v));
            break;
        case idArrowDist:
            FArrowDistMM = RawItemDouble(id, v); // kept as stored; placement judges it
            break;
        case idArrowColor:
            // An empty value keeps the present colour instead of being converted to a number.
            if (v.VType() != varEmpty)
                FArrowColor = platform::canvas::TColor(v.AsInteger());
            break;
        default:
            break;
        }
    });
}

// The values carry no ids within the block, so their order and types must match LoadFile exactly;
// a change here has to be made there too.
void TEscapeRoute::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    SaveFileWithClassBlock(*this, AFile, ShapeTag, [&] {
        AFile.WriteDouble(FBreite);
        AFile.WriteDouble(FArrowWidthMM);
        AFile.WriteDouble(FArrowDistMM);
        AFile.WriteInt32(std::int32_t(FArrowColor));
    });
}

void TEscapeRoute::LoadFile(TTaggedReader &AFile)
{
    LoadFileWithClassBlock(*this, AFile, [&] {
        FBreite = AFile.ReadDouble();
        FArrowWidthMM = AFile.ReadDouble();
        FArrowDistMM = AFile.ReadDouble();
        FArrowColor = platform::canvas::TColor(AFile.ReadInt32());
    });
}

} // namespace plan
