/*
 * Gives objects placed on a wall their common handling: small marks for flipping and scaling, a
 * frame around their painting, and tools for drawing openings with size labels. The marks are
 * pixel rectangles derived from the first two points and the wall thickness; they are recomputed
 * before a hit test and at the start of drawFramed, and the drawing methods rely on that.
 * drawFramed prepares pen and brush, runs the body it is given and adds the marks of a selected
 * object. TOpeningPainter takes logical points and sends lines and arcs to a canvas or, without
 * one, to the export.
 */
#include "plan/shapes/ObjectOnWall.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeErrorLog.h"
#include "platform/canvas/Canvas.h"

#include <algorithm>
#include <cmath>

namespace plan {

namespace {

TPoint roundedPixel(const TPlanShapeHost &ACad, const TMyPoint &APoint)
{
    return MyPointToPoint(ACad.DrawPointFromLogical(APoint));
}

QPoint rectCentre(const platform::canvas::TRect &ARect)
{
    // The 4 is half the side of the 8 pixel marks that UpdateOperationMarks lays out; the two have
    // to change together.
    return QPoint(ARect.Left + 4, ARect.Top + 4);
}

} // namespace

// The callers pass as B the end beside which they want the point; A gives the direction, so
// swapping the two also swaps the meaning of ARight.
TMyPoint PerpendicularOf(const TMyPoint &A, const TMyPoint &B, double ADistance, bool ARight)
{
    TMyPoint result;
    PerpendicularPoint(A, B, ADistance, result, ARight);
    return result;
}

// ---- TObjectOnWallOperationMark

int TObjectOnWallOperationMark::GetHotOpMark(const TMyPoint &mpLogical) const
{
    const TPoint p = roundedPixel(*FOwner, mpLogical);
    // Left and top belong to the mark, right and bottom do not: a mark centred on 100 is hit from
    // 96 to 103.
    const bool inside
        = p.x() >= ARect.Left && p.x() < ARect.Right && p.y() >= ARect.Top && p.y() < ARect.Bottom;
    return inside ? FOperationID : -1;
}

// ---- TObjectOnWall

TObjectOnWall::TObjectOnWall(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    // Marks 0 to 3 flip the object; 4 and 5 exist only if scaling is switched on when the object
    // is constructed.
    const int count = AOwner->ScaleObjectsOnWalls ? 6 : 4;
    // The flip marks: the mirror and direction a click on each gives the object.
    static constexpr bool mirrored[6] = { false, false, true, true, false, false };
    static constexpr bool direction[6] = { false, true, true, false, false, false };
    for (int i = 0; i < count; ++i) {
        auto *mark = new TObjectOnWallOperationMark(AOwner);
        mark->AMirrored = mirrored[i];
        mark->ADirection = direction[i];
        mark->FOperationID = i;
        FOperationMarks.append(mark);
    }
}

TObjectOnWall::~TObjectOnWall()
{
    // The list owns the marks that the constructor created.
    qDeleteAll(FOperationMarks);
}

void TObjectOnWall::UpdateOperationMarks()
{
    if (Points.size() < 2)
        return;
    const TMyPoint &P0 = Points[0], &P1 = Points[1];
    const double t = FWandDicke;
    // Each centre lies half the thickness off one end, 0.15 for a wall of 0.3. Marks 0 and 2 flank
    // P0, 1 and 3 flank P1. As the line of sight is reversed between the ends, true at P0 and
    // false at P1 mean the same side, so 0 and 1 share one side and 2 and 3 the other.
    const TMyPoint centres[4] = {
        PerpendicularOf(P1, P0, t / 2, true),
        PerpendicularOf(P0, P1, t / 2, false),
        PerpendicularOf(P1, P0, t / 2, false),
        PerpendicularOf(P0, P1, t / 2, true),
    };
    const bool scaleMarks = FOwner->ScaleObjectsOnWalls && FOperationMarks.size() == 6;
    for (int i = 0; i < FOperationMarks.size(); ++i) {
        TObjectOnWallOperationMark &mark = *FOperationMarks[i];
        TMyPoint centre;
        if (i < 4)
            centre = centres[i];
        else if (scaleMarks)
            centre = i == 4 ? P0 : P1;
        else
            continue;
        const TPoint c = roundedPixel(*FOwner, centre);
        // The size is added after the conversion to pixels, which keeps the marks at 8 by 8 at
        // every zoom.
        mark.ARect = platform::canvas::Rect(c.x() - 4, c.y() - 4, c.x() + 4, c.y() + 4);
        mark.FOperationID = i;
    }
}

int TObjectOnWall::CheckMouseIfOverOpMark(const TMyPoint &mp, platform::canvas::TRect &AHotArea)
{
    // The view or the object may have changed since the last painting, so the rectangles are
    // renewed first.
    UpdateOperationMarks();
    for (const TObjectOnWallOperationMark *mark : std::as_const(FOperationMarks)) {
        const int id = mark->GetHotOpMark(mp);
        if (id != -1) {
            AHotArea = mark->ARect;
            // The first hit wins. Where marks overlap on a small object, a flip mark therefore
            // takes precedence over a scale mark.
            return id;
        }
    }
    return -1;
}

void TObjectOnWall::drawMark(platform::canvas::TCanvas &ACanvas, int AIndex) const
{
    // An index of -1, the answer of CheckMouseIfOverOpMark when no mark is hit, draws nothing.
    if (AIndex < 0 || AIndex >= FOperationMarks.size())
        return;
    if (AIndex < 4) {
        ACanvas.FillRect(FOperationMarks[AIndex]->ARect);
        return;
    }
    if (FOperationMarks.size() < 6)
        return;
    // The scale marks: a triangle across the wall at the object's end, its apex along it.
    const int size = FOperationMarks[0]->ARect.Width();
    // Each triangle is spanned between the two flip marks at its end, and the last argument has
    // opposite signs for the two ends.
    if (AIndex == 4)
        DrawSideTriangle(ACanvas, rectCentre(FOperationMarks[0]->ARect),
            rectCentre(FOperationMarks[2]->ARect), size, -1);
    else
        DrawSideTriangle(ACanvas, rectCentre(FOperationMarks[1]->ARect),
            rectCentre(FOperationMarks[3]->ARect), size, 1);
}

void TObjectOnWall::DrawAllOperationMarks(
    platform::canvas::TCanvas &ACanvas, int, platform::canvas::TColor AColor)
{
    ACanvas.Brush().Color = AColor;
    ACanvas.Brush().Style = platform::canvas::TBrushStyle::bsSolid;
    ACanvas.Pen().Color = AColor;
    ACanvas.Pen().Width = 1;
    ACanvas.Pen().Style = platform::canvas::TPenStyle::psSolid;
    for (int i = 0; i < FOperationMarks.size(); ++i)
        drawMark(ACanvas, i);
}

void TObjectOnWall::DrawHotOperationMark(
    platform::canvas::TCanvas &ACanvas, int edgeID, platform::canvas::TColor AColor)
{
    // Just the colours are set here; line width and the styles of pen and brush stay as the caller
    // left them.
    ACanvas.Pen().Color = AColor;
    ACanvas.Brush().Color = AColor;
    drawMark(ACanvas, edgeID);
}

void TObjectOnWall::ApplyFlipMark(int AMark)
{
    // The scale marks 4 and 5 carry no flip, so they are refused here.
    if (AMark < 0 || AMark > 3 || AMark >= FOperationMarks.size())
        return;
    const auto flagText = [](bool AValue) { return AValue ? QStringLiteral("-1") : QStringLiteral("0"); };
    bool *direction = directionFlag();
    // The step has to be pushed before the flags change, because it records their old values: "-1"
    // for set, "0" for not set, and an empty text for an object without a direction flag.
    FOwner->PushWallObjectStep(TWallObjectStep::Flip,
        FOwner->GetLangText(QStringLiteral("wandobjektverändern"),
            QStringLiteral("Wandobjekt verändern")),
        0, 0, flagText(FMirrored), direction ? flagText(*direction) : QString(), nullptr, FGUID);
    // The flags are set and not toggled, so clicking the same mark again changes nothing. The four
    // marks cover the four combinations: mark 1 gives direction alone, mark 2 both, mark 3
    // mirrored alone.
    FMirrored = FOperationMarks[AMark]->AMirrored;
    if (direction)
        *direction = FOperationMarks[AMark]->ADirection;
    SetSelected(true);
}

void TObjectOnWall::exchangeIfMirrored()
{
    // The stored points themselves are exchanged, so a second call restores their order.
    if (FMirrored && Points.size() >= 2)
        std::swap(Points[0], Points[1]);
}

void TObjectOnWall::drawFramed(platform::canvas::TCanvas &ACanvas, bool AQuickDraw, bool APrint,
    const std::function<void()> &ABody)
{
    UpdateOperationMarks();
    exchangeIfMirrored();
    if (!FPreCalcVisible)
        return;
    try {
        // Quick drawing sets just the pen width and spares the full pen set-up.
        if (AQuickDraw)
            ACanvas.Pen().Width = FOwner->GetLineWidth(GetLineWidth(), ACanvas, APrint);
        else
            SetPenPropertiesSettings(ACanvas, APrint);
        ACanvas.Brush().Style = platform::canvas::TBrushStyle::bsClear;
        // This comes after the normal pen settings because it replaces them; prints and quick
        // drawing do without it.
        if (!APrint && !AQuickDraw && FSelected)
            SetPenPropertiesSettings_SELECTED(ACanvas);
        ABody();
        // The marks come last, so that the body cannot cover them.
        if (FSelected)
            DrawAllOperationMarks(ACanvas, -1, platform::canvas::clBlack);
    } catch (const std::exception &E) {
        // The error is logged and not passed on, so one object that fails does not stop the
        // painting of the others.
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

// ---- TOpeningFrame

TOpeningFrame::TOpeningFrame(const TMyPoint &A0, const TMyPoint &A1)
    : P0(A0)
    , P1(A1)
{
    // The length is taken first because the midpoint is found by going half of it from P0 towards
    // P1.
    w = Distance(P0.X, P0.Y, P1.X, P1.Y);
    M = PointAlongLine(P0, P1, float(w / 2));
}

// The sign of d chooses the side and its size the distance. AtP0 and AtP1 use opposite flags for
// the same sign, so AtP0(0.1) and AtP1(0.1) lie on one side and their connection runs parallel to
// the opening.
TMyPoint TOpeningFrame::AtP0(double d) const
{
    return d >= 0 ? PerpendicularOf(P1, P0, d, true) : PerpendicularOf(P1, P0, -d, false);
}

TMyPoint TOpeningFrame::AtP1(double d) const
{
    return d >= 0 ? PerpendicularOf(P0, P1, d, false) : PerpendicularOf(P0, P1, -d, true);
}

// ---- TOpeningPainter

TOpeningPainter::TOpeningPainter(TPlanShapeHost &ACad, platform::canvas::TCanvas *ACanvas)
    : FCad(ACad)
    , FCanvas(ACanvas)
{
}

void TOpeningPainter::Line(const TMyPoint &A, const TMyPoint &B)
{
    if (!FCanvas) {
        ExportUtilOf(FCad).AddLinie(A.X, A.Y, B.X, B.Y);
        return;
    }
    TPixelScratch points;
    *points << ViewPixel(FCad, A) << ViewPixel(FCad, B);
    DrawPixelPolyline(*FCanvas, *points, true);
}

void TOpeningPainter::Arc(const TMyPoint &AStart, const TMyPoint &ACentre, double ASweep, int ASteps)
{
    // The export receives the arc as such, with its step count; the canvas gets a polyline.
    if (!FCanvas) {
        ExportUtilOf(FCad).AddArc(AStart.X, AStart.Y, ACentre.X, ACentre.Y, ASweep, ASteps);
        return;
    }
    const QPointF s = ViewPixel(FCad, AStart), c = ViewPixel(FCad, ACentre);
    TPixelScratch points;
    // Both ends are included: a sweep of 90 in 6 steps gives 7 points, 15 degrees apart. ASteps
    // divides the sweep and must be at least 1.
    for (int i = 0; i <= ASteps; ++i) {
        double x = 0, y = 0;
        RotatePoint(s.x(), s.y(), c.x(), c.y(), ASweep * i / ASteps, x, y);
        *points << QPointF(x, y);
    }
    DrawPixelPolyline(*FCanvas, *points, true);
}

void TOpeningPainter::ArrowHead(const TMyPoint &ATip, const TMyPoint &AFrom)
{
    // Arrow heads, like the quads below, are drawn on a canvas only and do not reach the export.
    if (!FCanvas)
        return;
    const QPointF tip = ViewPixel(FCad, ATip), from = ViewPixel(FCad, AFrom);
    if (!InPixelBand(*FCanvas, { tip, from }))
        return;
    const double size = std::round(FCad.GetPixelFromMeter(0.2));
    // The length is passed as one byte, so it is limited before the cast; 300 would otherwise wrap
    // to 44. At 50 pixels per metre the head is 10 pixels long, at 2 pixels per metre the lower
    // limit of 3 applies, as it does for a size that is not finite.
    const auto length = std::uint8_t(std::clamp(std::isfinite(size) ? size : 3.0, 3.0, 255.0));
    DrawArrowHead(*FCanvas, MyPoint(float(tip.x()), float(tip.y())),
        MyPoint(float(from.x()), float(from.y())), 0, 15, length);
}

void TOpeningPainter::Quad(
    const TMyPoint &A, const TMyPoint &B, const TMyPoint &C, const TMyPoint &D, bool AFill)
{
    if (!FCanvas)
        return;
    TPixelScratch points;
    *points << ViewPixel(FCad, A) << ViewPixel(FCad, B) << ViewPixel(FCad, C) << ViewPixel(FCad, D);
    if (AFill) {
        // A filled quad has no outline. The pen style is put back afterwards, as the caller's next
        // lines use the same pen.
        const platform::canvas::TPenStyle style = FCanvas->Pen().Style;
        FCanvas->Pen().Style = platform::canvas::TPenStyle::psClear;
        DrawPixelPolygon(*FCanvas, *points);
        FCanvas->Pen().Style = style;
        return;
    }
    *points << points->first();
    // The repeated first corner closes the outline.
    DrawPixelPolyline(*FCanvas, *points, true);
}

// ---- Labels

void SetOpeningLabelFont(TPlanShapeHost &ACad, platform::canvas::TCanvas &ACanvas, bool APrint)
{
    ACanvas.Font().SetHeight(ACad.GetFontSize(3.0, ACanvas, APrint));
    ACanvas.Font().Style = 0;
    ACanvas.Font().Color = APrint ? platform::canvas::clBlack : ACad.Layer7Color();
    ACanvas.Brush().Style = platform::canvas::TBrushStyle::bsClear;
}

// Draws a leader from the middle of the opening, square to it, with one text along it and the
// other beside it. Returns the text angle in whole degrees, or 0 without drawing when the leader
// is not within the pixel band.
int DrawOpeningSizeLabel(TPlanShapeHost &ACad, platform::canvas::TCanvas &ACanvas,
    const TMyPoint &P0, const TMyPoint &P1, double ALaenge, double ALeader,
    const QString &AHeightText, const QString &AWidthText)
{
    const TMyPoint mid = PointAlongLine(P0, P1, float(ALaenge / 2));
    TMyPoint turned;
    {
        double x = 0, y = 0;
        // Turning P0 about the middle by 90 degrees yields just the direction of the leader; its
        // length is then set by ALeader.
        RotatePoint(P0.X, P0.Y, mid.X, mid.Y, 90, x, y);
        turned = MyPoint(float(x), float(y));
    }
    const TMyPoint q = PointAlongLine(mid, turned, float(ALeader));
    // From here on the work is in pixels, because the text sizes that place the labels are pixels
    // too.
    const QPointF midPx = ViewPixel(ACad, mid), qPx = ViewPixel(ACad, q);
    if (!InPixelBand(ACanvas, { midPx, qPx }))
        return 0;
    TPixelScratch leader;
    *leader << midPx << qPx;
    DrawPixelPolyline(ACanvas, *leader, true);
    const TMyPoint midP = MyPoint(float(midPx.x()), float(midPx.y()));
    const TMyPoint qP = MyPoint(float(qPx.x()), float(qPx.y()));
    const int angle = int(std::lround(360 - PointAngle(midP, qP)));
    const double leaderPx = ACad.GetPixelFromMeter(ALeader);
    // Starting one text width before the leader's end makes the text finish there: a leader of 120
    // pixels and a text of 45 start it at 75.
    const TMyPoint heightAt
        = PointAlongLine(midP, qP, float(leaderPx - ACanvas.TextWidth(AHeightText)));
    TextOutRotatedReadable(ACanvas, int(std::lround(heightAt.X)), int(std::lround(heightAt.Y)),
        AHeightText, angle);
    // The width text parallel to it, one text height nearer to P0.
    const QPointF p0Px = ViewPixel(ACad, P0), p1Px = ViewPixel(ACad, P1);
    const TMyPoint a = MyPoint(float(p0Px.x()), float(p0Px.y()));
    const TMyPoint b = MyPoint(float(p1Px.x()), float(p1Px.y()));
    const double half = Distance(a.X, a.Y, b.X, b.Y) / 2;
    // With an opening of 200 pixels and a text height of 14, this point lies 86 pixels from P0, 14
    // short of the middle.
    const TMyPoint s = PointAlongLine(a, b, float(half - ACanvas.TextHeight(AWidthText)));
    // Adding the leader's own vector gives a second line of the same direction and length, so both
    // texts end level.
    const TMyPoint sOut = MyPoint(s.X + (qP.X - midP.X), s.Y + (qP.Y - midP.Y));
    const TMyPoint widthAt
        = PointAlongLine(s, sOut, float(leaderPx - ACanvas.TextWidth(AWidthText)));
    TextOutRotatedReadable(ACanvas, int(std::lround(widthAt.X)), int(std::lround(widthAt.Y)),
        AWidthText, angle);
    return angle;
}

} // namespace plan
