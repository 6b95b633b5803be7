/*
 * Draws, previews, exports and stores an arrow made of a band along the shape's points with a
 * triangular head at the last one. BuildTubularBand turns the points and FBreite into two side
 * lines, and HeadPoints computes the three head corners from the last segment and the same width.
 * Draw and DrawWhileCreating convert the head to pixels and pass it on with the band, while
 * CreateExportItems joins side lines and head in plan coordinates. Nothing of this outline is
 * stored, so a change to the points or the width shows in the next draw or export.
 */
#include "plan/shapes/DirectionArrow.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/core/Outline.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeClassRecords.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeErrorLog.h"
#include "plan/shapes/Tubular.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/Exception.h"

namespace plan {

namespace {

// These numbers are stored in plan files, so they must not be changed or reused. The end number is
// written last.
enum : std::int32_t {
    idDirectionArrowEnd = 80001,
    idBreite = 80002,
    idShowLaenge = 80003,
};

constexpr platform::canvas::TColor clDirectionGreen = 0x00CA00;

// Turns Q around C. The result is narrowed from double to float, the precision in which plan
// points are kept.
TMyPoint turned(const TMyPoint &Q, const TMyPoint &C, double angle)
{
    double x = 0, y = 0;
    RotatePoint(Q.X, Q.Y, C.X, C.Y, angle, x, y);
    return MyPoint(float(x), float(y));
}

// Compares the coordinates exactly, without tolerance, so a path counts as closed when its last
// point repeats the first one. A single point is not closed.
bool pointsClosed(const TArrMyPoint &APoints)
{
    return APoints.size() > 1 && APoints.first().X == APoints.last().X
        && APoints.first().Y == APoints.last().Y;
}

} // namespace

TDirectionArrow::TDirectionArrow(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FDetailSaveMode = 0;
    FCanDrawSolidFuellung = true;
}

// The base call comes first so that the values below replace its defaults. The width comes from
// the host's options if they are in use, otherwise it is 0.2.
void TDirectionArrow::Create()
{
    TBaseShape::Create();
    FDetailSaveMode = 0;
    FShowLaenge = false;
    FCanDrawSolidFuellung = true;
    FSolidFuellung = true;
    const TDefaultDirectionArrowOptions &o = FOwner->DefaultDirectionArrowOptions;
    FBreite = o.UseOptions ? o.Width : 0.2;
    FBrush.Color = clDirectionGreen;
    SetColor(clDirectionGreen, cmOBJECTDefinesColor);
}

// Starts from a point 1.5 widths back from the end E and turns it around E in three right-angle
// steps, giving one side corner, the tip and the other side corner. With width 0.2, E at (10, 0)
// and the previous point at (0, 0), the start is (9.7, 0) and the tip (10.3, 0), with the side
// corners 0.3 either side of E. The tip therefore lies beyond the last point. The export relies on
// this order of corners.
TArrMyPoint TDirectionArrow::HeadPoints() const
{
    // A direction needs two points; with fewer the head is empty.
    if (Points.size() < 2)
        return {};
    const TMyPoint &E = Points.last(), &F = Points[Points.size() - 2];
    const TMyPoint H = PointAlongLine(E, F, float(1.5 * FBreite));
    const TMyPoint A1 = turned(H, E, 90), A2 = turned(A1, E, 90), A3 = turned(A2, E, 90);
    return { A1, A2, A3 };
}

void TDirectionArrow::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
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
        TArrMyPoint head;
        for (const TMyPoint &p : HeadPoints()) {
            // The head is rounded to whole pixels so that it can be drawn together with the band's
            // pixel lines.
            const TPoint px = MyPointToPoint(FOwner->DrawPointFromLogical(p));
            head.append(MyPoint(float(px.x()), float(px.y())));
        }
        // Emptied on each draw, so points from an earlier position of the arrow do not remain.
        HelpPoints.clear();
        // Plan points and pixels can be paired by index if both lists of a side have the same
        // length; with 4 against 3 the pairs would be wrong.
        const bool helpPoints = band.MetreO1.size() == band.PixelO1.size()
            && band.MetreO2.size() == band.PixelO2.size();
        // The centre line of a selected arrow is drawn before the band. The selection pen is set
        // after it, as the band would otherwise be traced in the grey of this line.
        if (!APrint && FSelected && band.Pixels.size() > 1) {
            if (!AQuickDraw)
                SetCanvasPen(ACanvas, 0xC0C0C0, 1, platform::canvas::TPenStyle::psSolid);
            QList<QPointF> centre;
            for (const TPoint &p : band.Pixels)
                centre.append(QPointF(p));
            DrawPixelPolyline(ACanvas, centre, true);
        }
        if (!APrint && !AQuickDraw && FSelected)
            SetPenPropertiesSettings_SELECTED(ACanvas);
        if (!band.PixelO1.isEmpty() && !band.PixelO2.isEmpty())
            TraceTubularBand(ACanvas, *this, band, &head, helpPoints);
        if (!APrint && !AQuickDraw) {
            DrawSelectedPoints(ACanvas);
            if (FSelected && ADrawSelectedFrame)
                DrawSelectedFrame(ACanvas);
            if (FSelected && ADrawCenterPoint)
                DrawCenterPoint(ACanvas, false);
        }
        const bool moveVertex = FOwner->OperationMode() == omMoveVertex;
        // FShowLaenge shows the length in print as well. Without it the length appears on screen
        // alone, when the frame is requested and the arrow is selected or a vertex is being moved.
        const bool label
            = FShowLaenge || (ADrawSelectedFrame && !APrint && (FSelected || moveVertex));
        // While a vertex is moved the text stands at the snap point, otherwise at the last point,
        // which is why an empty list has to be ruled out first.
        if (label && !AQuickDraw && !Points.isEmpty())
            DrawLaengenInfo(ACanvas, moveVertex ? SnapPoint(*FOwner) : Points.last(), APrint);
    } catch (const platform::rtl::Exception &E) {
        // Logged and not passed on, so the caller can go on drawing; other exception types still
        // leave the method.
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TDirectionArrow::DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t)
{
    // A single point gives neither a band nor a direction for the head.
    if (Points.size() <= 1)
        return;
    TArrMyPoint head;
    for (const TMyPoint &p : HeadPoints()) {
        const TPoint px = MyPointToPoint(FOwner->DrawPointFromLogical(p));
        head.append(MyPoint(float(px.x()), float(px.y())));
    }
    DrawTubularPreview(ACanvas, *this, BuildTubularBand(*FOwner, Points, FBreite, false), &head);
}

void TDirectionArrow::CreateExportItems()
{
    TExportUtils &ex = ExportUtilOf(*FOwner);
    // Clearing comes before the checks, so a hidden or too short arrow leaves an empty list and
    // not the items of an earlier export.
    ex.ClearItems();
    if (!FPreCalcVisible || Points.size() < 2)
        return;
    const TTubularBand band = BuildTubularBand(*FOwner, Points, FBreite, true);
    const TArrMyPoint &o1 = band.MetreO1, &o2 = band.MetreO2;
    const TArrMyPoint head = HeadPoints();
    const bool closed = pointsClosed(Points);
    ExportBandLines(ex, o1, o2, closed);
    // The filled outline runs along one side, around the head and back along the other side. With
    // sides a, b and c, d and head 1, 2, 3 the ring is a, b, 1, 2, 3, d, c, a. Reading the second
    // side forwards would make the outline cross itself.
    if (FSolidFuellung && o1.size() > 1 && o2.size() > 1) {
        ex.AddMultiPoly(GetBrushColor());
        for (const TMyPoint &p : o1)
            ex.AddLastMultiPolyPoint(p.X, p.Y);
        for (const TMyPoint &p : head)
            ex.AddLastMultiPolyPoint(p.X, p.Y);
        for (qsizetype i = o2.size() - 1; i >= 0; --i)
            ex.AddLastMultiPolyPoint(o2[i].X, o2[i].Y);
        ex.AddLastMultiPolyPoint(o1.first().X, o1.first().Y);
    }
}

// The points are scaled by the base. The width follows if the host option is set and the original
// is an arrow too; otherwise it stays as it is.
void TDirectionArrow::Scale(const TMyPoint &CP, double scaleFX, double scaleFY,
    const TBaseShape *AOriginalShape, platform::canvas::TCanvas *ACanvas)
{
    TBaseShape::Scale(CP, scaleFX, scaleFY, AOriginalShape, ACanvas);
    const auto *original = dynamic_cast<const TDirectionArrow *>(AOriginalShape);
    if (FOwner->ScaleDirectionArrow && original)
        FBreite = original->FBreite * (scaleFX + scaleFY) / 2;
}

void TDirectionArrow::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    if (const auto *other = dynamic_cast<const TDirectionArrow *>(AShape); other && other != this) {
        FBreite = other->FBreite;
        FShowLaenge = other->FShowLaenge;
    }
}

void TDirectionArrow::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idBreite, TRawVariant(FBreite));
    WriteRawValue(AFileStream, idShowLaenge, TRawVariant(FShowLaenge));
    // Has to follow the other items, as loading takes this id with the shape ID for the end of the
    // group.
    WriteRawValue(AFileStream, idDirectionArrowEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TDirectionArrow::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    // The width is picked out by its id. Any other id goes on together with idShowLaenge, the id
    // that belongs to the flag.
    ReadClassItems(AFileStream, ShapeID, idDirectionArrowEnd, [&](std::int32_t id, const TRawVariant &v) {
        if (id == idBreite)
            TakeFiniteValue(FBreite, RawItemDouble(id, v));
        else
            AssignRawBoolean(idShowLaenge, FShowLaenge, id, v);
    });
}

// The block holds the width alone, so after LoadFile FShowLaenge still has its earlier value.
void TDirectionArrow::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    SaveFileWithClassBlock(*this, AFile, ShapeTag, [&] { AFile.WriteDouble(FBreite); });
}

void TDirectionArrow::LoadFile(TTaggedReader &AFile)
{
    LoadFileWithClassBlock(*this, AFile, [&] { TakeFiniteValue(FBreite, AFile.ReadDouble()); });
}

} // namespace plan
