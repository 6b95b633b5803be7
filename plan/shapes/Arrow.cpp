/*
 * Turns an arrow's tail and tip into a closed outline, and draws, hit-tests, exports and stores
 * the arrow; it also sets up escape areas from the owner's defaults. BuildArrowDrawPoints keeps
 * the outline in FArrowDrawPoints, and drawing and export call it first. IsClicked does not: it
 * tests the outline built last, so an arrow that has never been built cannot be hit. The save
 * methods here write the form, not the outline.
 */
#include "plan/shapes/Arrow.h"

#include "plan/core/GeometricOps.h"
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

#include <cmath>

namespace plan {

namespace {

enum : std::int32_t {
    idArrowEnd = 28001,
    idArrowType = 28002,
};

constexpr int defaultArrowSymbol = 10;
constexpr int firstOwnSymbolID = 1000;

TMyPoint turned(const TMyPoint &Q, const TMyPoint &C, double angle)
{
    double x = 0, y = 0;
    RotatePoint(Q.X, Q.Y, C.X, C.Y, angle, x, y);
    return MyPoint(float(x), float(y));
}

TMyPoint along(const TMyPoint &a, const TMyPoint &b, double d)
{
    return PointAlongLine(a, b, float(d));
}

TMyPoint across(const TMyPoint &a, const TMyPoint &b, double d, bool positive)
{
    TMyPoint r;
    PerpendicularPoint(a, b, double(float(d)), r, positive);
    return r;
}

// The outline of the form; empty for a form outside 0 to 3 or a length that is not above 0.
TArrMyPoint arrowOutline(const TMyPoint &P0, const TMyPoint &P1, int AForm)
{
    const float L = float(PointDistance(P0, P1));
    // The negated test catches a NaN length as well.
    if (!(L > 0) || !std::isfinite(L) || AForm < 0 || AForm > 3)
        return {};
    // Sizes are percentages of the arrow's length, so each form scales with it. For length 10, u
    // is 0.1, the shaft is 2.5581 wide, g is half of that, and H1 and H8 lie 6.279 from the tip.
    const double u = double(L) / 100;
    const double g = (u * 25.581) / 2;
    const TMyPoint A = along(P1, P0, 62.79 * u);
    // Turning the same point by 45 degrees both ways gives the head a right angle at the tip. H6,
    // H7 and H8 mirror H3, H2 and H1, with the signs of the turns reversed.
    const TMyPoint H1 = turned(A, P1, 45), H8 = turned(A, P1, -45);
    const TMyPoint H2 = turned(along(P1, H1, 95.348 * u), H1, -45);
    const TMyPoint H7 = turned(along(P1, H8, 95.348 * u), H8, 45);
    const TMyPoint S1 = across(P1, P0, g, true), S2 = across(P1, P0, g, false);
    const double w = PointDistance(S2, S1);
    // The length is measured from the far side of the shaft, so w is added to get 54.488 * u
    // beyond S1. The quarter turn then lays that length along the shaft.
    const TMyPoint H3 = turned(along(S2, S1, 54.488 * u + w), S1, 90);
    const TMyPoint H6 = turned(along(S1, S2, 54.488 * u + w), S2, -90);
    switch (AForm) {
    case 0:
        return { P1, H1, H2, H3, S1, S2, H6, H7, H8 };
    // An arm as wide as the shaft leaves the tail on the side of S1. Its outer edge, K4 to K3, is
    // 75 * u long and includes the width of the shaft; form 2 is the mirror image, on the side of
    // S2.
    case 1: {
        const TMyPoint K1 = across(S2, S1, g, true), K4 = across(S1, S2, g, true);
        const TMyPoint K3 = turned(along(K4, H6, 75 * u), K4, -90);
        const TMyPoint K2 = turned(along(K3, K4, 25.581 * u), K3, -90);
        return { P1, H1, H2, H3, K1, K2, K3, K4, H6, H7, H8 };
    }
    case 2: {
        const TMyPoint K1 = across(S2, S1, g, false), K4 = across(S1, S2, g, false);
        const TMyPoint K2 = turned(along(K1, H3, 75 * u), K1, 90);
        const TMyPoint K3 = turned(along(K2, K1, 25.581 * u), K2, 90);
        return { P1, H1, H2, H3, K1, K2, K3, K4, H6, H7, H8 };
    }
    default: {
        const TMyPoint K1 = across(S2, S1, g, true), M1 = across(S1, S2, g, false);
        // Here each arm is measured from its own side of the shaft, so the shaft's width comes
        // off: 75 - 25.581 leaves 49.419 * u.
        const TMyPoint K2 = turned(along(K1, H3, 75 * u - 25.581 * u), K1, -90);
        const TMyPoint K3 = turned(along(K2, K1, 25.581 * u), K2, 90);
        const TMyPoint M2 = turned(along(M1, H6, 75 * u - 25.581 * u), M1, 90);
        const TMyPoint M3 = turned(along(M2, M1, 25.581 * u), M2, -90);
        return { P1, H1, H2, H3, K1, K2, K3, M3, M2, M1, H6, H7, H8 };
    }
    }
}

// Drawing and hit test both use these whole pixels, so a click is tested with the same rounding as
// the drawn polygon.
QList<QPointF> roundedPixels(const TPlanShapeHost &ACad, const TArrMyPoint &APoints)
{
    QList<QPointF> pixels;
    pixels.reserve(APoints.size());
    for (const TMyPoint &p : APoints)
        pixels.append(QPointF(MyPointToPoint(ACad.DrawPointFromLogical(p))));
    return pixels;
}

} // namespace

TArrMyPoint StraightArrowOutline(const TMyPoint &ATail, const TMyPoint &ATip)
{
    return arrowOutline(ATail, ATip, 0);
}

// ---- Escape area ----

TEscapeArea::TEscapeArea(TPlanShapeHost *AOwner)
    : TPolygon(AOwner)
{
}

void TEscapeArea::Create()
{
    TPolygon::Create();
    const TDefaultEscapeAreaOptions &o = FOwner->DefaultEscapeAreaOptions;
    if (!o.UseOptions)
        return;
    SetColor(o.FillColor, cmOBJECTDefinesColor);
    SetBrushColor(o.FillColor, cmOBJECTDefinesColor);
    if (!o.Name.isEmpty())
        FSymbolName = o.Name;
    F_SP = { o.F_SP1, o.F_SP2, o.F_SP3, o.F_SP4, o.F_SP5, o.F_SP6, o.F_SP7, o.F_SP8, o.F_SP9,
        o.F_SP10 };
    // From 1000 on, neither the symbol nor its legend flag is taken over; both keep what
    // TPolygon::Create left.
    if (o.SymbolID < firstOwnSymbolID) {
        FShowInLegende = o.ShowInLegende;
        FSymbolID = o.SymbolID;
    }
}

void TEscapeArea::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
}

// ---- Arrow ----

TArrow::TArrow(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
}

void TArrow::Create()
{
    FArrowForm = 0;
    FArrowDrawPoints.clear();
    TBaseShape::Create();
    // These follow the base Create so that it cannot overwrite them; the default options below may
    // then replace them.
    FSymbolID = defaultArrowSymbol;
    FShowInLegende = false;
    FSymbolName.clear();
    const TDefaultArrowOptions &o = FOwner->DefaultArrowOptions;
    if (!o.UseOptions)
        return;
    FArrowForm = o.ArrowType;
    SetColor(o.PenColor, cmOBJECTDefinesColor);
    SetBrushColor(o.BrushColor, cmOBJECTDefinesColor);
    if (!o.Name.isEmpty())
        FSymbolName = o.Name;
    if (o.SymbolID < firstOwnSymbolID) {
        FShowInLegende = o.ShowInLegende;
        FSymbolID = o.SymbolID;
    }
    F_SP = { o.F_SP1, o.F_SP2, o.F_SP3, o.F_SP4, o.F_SP5, o.F_SP6, o.F_SP7, o.F_SP8, o.F_SP9,
        o.F_SP10 };
}

void TArrow::BuildArrowDrawPoints()
{
    if (Points.size() >= 2) {
        TArrMyPoint outline = arrowOutline(Points[0], Points[1], FArrowForm);
        // With no usable outline, such as when the tip sits on the tail, the previous one is kept.
        // The help points are rebuilt either way.
        if (!outline.isEmpty())
            FArrowDrawPoints = std::move(outline);
    }
    HelpPoints.clear();
    for (const TMyPoint &p : std::as_const(FArrowDrawPoints))
        AddHelpPoint(p.X, p.Y);
}

void TArrow::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        if (AQuickDraw) {
            // Quick drawing sets only the pen width here and leaves the rest of pen and brush as
            // they are.
            ACanvas.Pen().Width = FOwner->GetLineWidth(GetLineWidth(), ACanvas, APrint);
        } else {
            SetPenPropertiesSettings(ACanvas, APrint);
            SetBrushPropertiesSettings(ACanvas, APrint);
        }
        if (!APrint && !AQuickDraw && FSelected)
            SetPenPropertiesSettings_SELECTED(ACanvas);
        BuildArrowDrawPoints();
        DrawPixelPolygon(ACanvas, roundedPixels(*FOwner, FArrowDrawPoints));
        DrawShapeMarks(*this, ACanvas, ADrawSelectedFrame, ADrawCenterPoint, AQuickDraw, APrint);
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TArrow::DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t)
{
    SetPenPropertiesSettings_SELECTED(ACanvas);
    SetBrushPropertiesSettings(ACanvas, false);
    BuildArrowDrawPoints();
    DrawPixelPolygon(ACanvas, roundedPixels(*FOwner, FArrowDrawPoints));
    DrawSelectedPoints(ACanvas);
}

bool TArrow::IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *,
    TBaseShape *&AClickedShape, int)
{
    AClickedShape = nullptr;
    // The click must pass IsDrawable before it is turned into whole pixels, and fewer than three
    // points enclose no area.
    if (!IsDrawable(LogicalClickPos) || FArrowDrawPoints.size() < 3)
        return false;
    const QPointF click(MyPointToPoint(FOwner->DrawPointFromLogical(LogicalClickPos)));
    if (IsInPixelPolygon(roundedPixels(*FOwner, FArrowDrawPoints), click, 0))
        AClickedShape = this;
    return AClickedShape != nullptr;
}

void TArrow::CreateExportItems()
{
    TExportUtils &ex = ExportUtilOf(*FOwner);
    // Cleared before the outline is checked, so an arrow without one leaves no items of an earlier
    // export behind.
    ex.ClearItems();
    BuildArrowDrawPoints();
    const TArrMyPoint &o = FArrowDrawPoints;
    if (o.size() < 2)
        return;
    for (qsizetype i = 1; i < o.size(); ++i)
        ex.AddLinie(o[i - 1].X, o[i - 1].Y, o[i].X, o[i].Y);
    // Closes the contour: the 9 points of form 0 give 8 lines in the loop and this ninth one.
    ex.AddLinie(o.last().X, o.last().Y, o.first().X, o.first().Y);
}

void TArrow::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    // The outline is not copied here; the next drawing rebuilds it from the points and the form.
    if (const auto *other = dynamic_cast<const TArrow *>(AShape); other && other != this)
        FArrowForm = other->FArrowForm;
}

void TArrow::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idArrowType, TRawVariant(std::int32_t(FArrowForm)));
    WriteRawValue(AFileStream, idArrowEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TArrow::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    ReadClassItems(AFileStream, ShapeID, idArrowEnd, [&](std::int32_t id, const TRawVariant &v) {
        // An empty value leaves the form as it was. The number is not limited here; arrowOutline
        // gives no outline for one outside 0 to 3.
        if (id == idArrowType && v.VType() != varEmpty)
            FArrowForm = v.AsInteger();
    });
}

void TArrow::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    SaveFileWithClassBlock(*this, AFile, ShapeTag, [&] { AFile.WriteInt32(FArrowForm); });
}

void TArrow::LoadFile(TTaggedReader &AFile)
{
    LoadFileWithClassBlock(*this, AFile, [&] { FArrowForm = AFile.ReadInt32(); });
}

} // namespace plan
