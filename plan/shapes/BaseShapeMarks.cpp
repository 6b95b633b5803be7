/*
 * Draws what a selected plan object shows around itself and turns its arrow ends into pixels or
 * export items. InitOperationMarks derives the mark positions from the object's corners in the
 * current view; drawing, highlighting and the mouse test then work on these stored pixels, so they
 * follow the view only after a new placing pass. Position of mark 0 is the shared flag for this:
 * -1 means that no marks are placed. Arrow heads take one geometry in plan metres from arrowHead,
 * which DrawArrow converts to pixels and ExportArrow hands on in metres.
 */
#include "plan/shapes/BaseShape.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "platform/canvas/Canvas.h"

#include <cmath>

// The selection frame with its name and operation marks, and the arrow heads on the canvas
// and in the export list.

namespace plan {

using platform::canvas::TCanvas;

namespace {

// Marks are placed and hit-tested in whole pixels; both go through this one rounding, so a mouse
// position and a mark edge cannot differ by a rounding rule.
TPoint roundedPixel(const TPlanShapeHost &ACad, const TMyPoint &APoint)
{
    const QPointF p = ViewPixel(ACad, APoint);
    return TPoint(PixelCoordinate(p.x()), PixelCoordinate(p.y()));
}

// The points of one arrow head with its tip at P, pointing away from Q, L metres long.
struct ArrowHead
{
    enum Kind { None, Polygon, Lines, Dot };
    Kind Shape = None;
    QList<TMyPoint> Points; // the polygon, or the tip and both wing ends for lines
    TMyPoint DotCentre;
};

TMyPoint rotated(const TMyPoint &APoint, const TMyPoint &ACentre, double AAngle)
{
    double x = 0, y = 0;
    RotatePoint(APoint.X, APoint.Y, ACentre.X, ACentre.Y, AAngle, x, y);
    return MyPoint(float(x), float(y));
}

// Builds the head in plan coordinates by stepping from the tip towards Q and rotating about a
// point. With the tip at (0,0), Q at (10,0) and L = 2, types 1 and 2 get wing ends at about (1.73,
// 1) and (1.73, -1).
ArrowHead arrowHead(int AType, const TMyPoint &P, const TMyPoint &Q, double L)
{
    ArrowHead head;
    const TMyPoint tip = MyPoint(P.X, P.Y);
    switch (AType) {
    case 1:
    case 2: {
        const TMyPoint b = PointAlongLine(tip, Q, float(L));
        head.Shape = AType == 1 ? ArrowHead::Polygon : ArrowHead::Lines;
        head.Points = { tip, rotated(b, tip, 30), rotated(b, tip, -30) };
        break;
    }
    case 3:
        head.Shape = ArrowHead::Dot;
        // Half the length from the tip, so a circle of radius L / 2 touches the tip and reaches L
        // metres back along the line.
        head.DotCentre = PointAlongLine(tip, Q, float(L / 2));
        break;
    case 4: {
        const TMyPoint c = PointAlongLine(tip, Q, float(L / 2));
        // A square with the tip in the middle of its front side: for L = 2 along the x axis the
        // corners are (0,1), (0,-1), (2,-1) and (2,1). The last two come from turning each front
        // corner about the other.
        const TMyPoint a = rotated(c, tip, 90), b = rotated(c, tip, -90);
        head.Shape = ArrowHead::Polygon;
        head.Points = { a, b, rotated(a, b, 270), rotated(b, a, 90) };
        break;
    }
    case 5: {
        const TMyPoint c = PointAlongLine(tip, Q, float(L / 2));
        head.Shape = ArrowHead::Polygon;
        // A diamond standing on the line: for L = 2 along the x axis its corners lie at x = 0, 1,
        // 2 and 1. The order runs round the outline; swapping entries would make the sides cross.
        head.Points
            = { tip, rotated(tip, c, -90), PointAlongLine(tip, Q, float(L)), rotated(tip, c, 90) };
        break;
    }
    // An unknown type keeps Shape at None, which both the canvas and the export treat as nothing
    // to draw.
    default:
        break;
    }
    return head;
}

// Calls AHead with tip and neighbour for each end that carries a head: the first point
// (AArrowPoints 0 or 2) and the last (1 or 2).
template <typename F> void forEachArrowEnd(const TArrMyPoint &APoints, int AArrowPoints, F AHead)
{
    // Needs at least two points, which both callers check first. A value of AArrowPoints outside 0
    // to 2 yields no head.
    const qsizetype n = APoints.size();
    if (AArrowPoints == 0 || AArrowPoints == 2)
        AHead(APoints[0], APoints[1]);
    if (AArrowPoints == 1 || AArrowPoints == 2)
        AHead(APoints[n - 1], APoints[n - 2]);
}

} // namespace

void TBaseShape::DrawSelectedFrame(TCanvas &ACanvas)
{
    SetCanvasPen(ACanvas, 0xC0C0C0, 1, TPenStyle::psDash);
    const QPointF tl = ViewPixel(*FOwner, GetTopLeft());
    const QPointF rb = ViewPixel(*FOwner, GetRightBottom());
    // With UseDynamicGroup set, neither frame nor marks are drawn here; the name below can still
    // appear.
    if (!FOwner->UseDynamicGroup) {
        const QList<QPointF> corners = { tl - QPointF(2, 2), rb + QPointF(2, 2) };
        if (InPixelBand(ACanvas, corners)) {
            DrawRoundFrame(ACanvas,
                platform::canvas::Rect(PixelCoordinate(corners[0].x()),
                    PixelCoordinate(corners[0].y()), PixelCoordinate(corners[1].x()),
                    PixelCoordinate(corners[1].y())),
                10);
        } else {
            // Far beyond the view the corners do not show: the frame's sides, clipped.
            const double l = corners[0].x(), t = corners[0].y();
            const double r = corners[1].x(), b = corners[1].y();
            DrawPixelPolyline(ACanvas,
                { QPointF(l, t), QPointF(r, t), QPointF(r, b), QPointF(l, b), QPointF(l, t) },
                true);
        }
    }
    if (FShowNameWhenSelected && CanDrawSelectionDetails(*FOwner) && InPixelBand(ACanvas, { rb })) {
        ACanvas.Brush().Style = TBrushStyle::bsClear;
        auto &font = ACanvas.Font();
        font.Name = QStringLiteral("Arial");
        font.Style = 0;
        font.Color = 0xC0C0C0;
        // The font must be complete before TextWidth is asked, because the name is right-aligned
        // to the frame by its measured width.
        font.SetSize(7);
        const int right = PixelCoordinate(rb.x()), bottom = PixelCoordinate(rb.y());
        ACanvas.TextOut(right - ACanvas.TextWidth(FName), bottom + 3, FName);
    }
    if (IsModifiable() && !FOwner->UseDynamicGroup) {
        // Placed anew on each drawing, so the marks follow a moved object or a changed zoom.
        InitOperationMarks();
        DrawOperationMarks(ACanvas);
    }
}

void TBaseShape::InitOperationMarks()
{
    // Cleared first, so that the early return for a frame shrunk to one pixel leaves the whole set
    // marked as not placed. The loop below sets it back to 0.
    FOperationMark[0]->Position = -1;
    const TPoint p1 = roundedPixel(*FOwner, GetTopLeft());
    const TPoint p2 = roundedPixel(*FOwner, GetRightBottom());
    if (p1 == p2)
        return;
    const int x1 = p1.x(), y1 = p1.y(), x2 = p2.x(), y2 = p2.y();
    const int xm = x1 + (x2 - x1) / 2 - 3;
    const int ym = y1 + (y2 - y1) / 2 - 3;
    // Entries 0 to 7 run clockwise from the top left, so even numbers are corners and odd ones
    // sides; resizeMarkShown relies on that. Entry 8 is the rotate mark and 9 the group switch. A
    // frame from (100,100) to (200,160) puts mark 0 at (88,88), mark 1 at (147,88), mark 4 at
    // (205,165) and mark 8 at (214,174).
    const int corners[10][2] = { { x1 - 12, y1 - 12 }, { xm, y1 - 12 }, { x2 + 5, y1 - 12 },
        { x2 + 5, ym }, { x2 + 5, y2 + 5 }, { xm, y2 + 5 }, { x1 - 12, y2 + 5 }, { x1 - 12, ym },
        { x2 + 14, y2 + 14 }, { x2 - 8, y2 + 14 } };
    const int count = FOwner->EnableDynamicGroupSwitching ? 10 : 9;
    for (int i = 0; i < count; ++i) {
        FOperationMark[i]->Position = i;
        FOperationMark[i]->X = corners[i][0];
        FOperationMark[i]->Y = corners[i][1];
    }
}

namespace {

bool resizeMarkShown(const TPlanShapeHost &ACad, int AIndex)
{
    // Proportional scaling leaves only the corner marks, since pulling a single side would change
    // the ratio.
    return !ACad.ScaleProportional || AIndex % 2 == 0;
}

bool groupSwitchShown(const TPlanShapeHost &ACad)
{
    return ACad.EnableDynamicGroupSwitching && DynamicGroupObjectCount(ACad) > 1;
}

void drawRotateMark(TCanvas &ACanvas, const TOperationMark &AMark)
{
    ACanvas.Ellipse(AMark.X, AMark.Y, AMark.X + 16, AMark.Y + 16);
    DrawRotateMarkIcon(ACanvas, MyPoint(float(AMark.X + 2), float(AMark.Y + 2)));
}

} // namespace

void TBaseShape::DrawOperationMarks(TCanvas &ACanvas)
{
    if (FOperationMark[0]->Position == -1)
        return;
    const TColor contrast = FOwner->GetWorkspaceContrastColor();
    SetCanvasBrush(ACanvas, contrast, TBrushStyle::bsSolid);
    for (int i = 0; i < 8; ++i) {
        if (resizeMarkShown(*FOwner, i))
            ACanvas.FillRect(FOperationMark[i]->GetRect());
    }
    // The rotate mark's circle is filled with the contrast colour, so its outline needs the
    // opposite: white on a black fill, black on any other.
    SetCanvasPen(ACanvas, contrast == 0 ? platform::canvas::clWhite : platform::canvas::clBlack, 1,
        TPenStyle::psSolid);
    if (FCanRotate)
        drawRotateMark(ACanvas, *FOperationMark[8]);
    if (groupSwitchShown(*FOwner)) {
        const TOperationMark &mark = *FOperationMark[9];
        ACanvas.FillRect(mark.GetRect());
        DrawTwoSquareMark(
            ACanvas, MyPoint(float(mark.X), float(mark.Y)), FOwner->UseDynamicGroup, false);
    }
}

void TBaseShape::DrawHotOperationMark(TCanvas &ACanvas, int edgeID, TColor AColor)
{
    // Marks that were never placed have no square to highlight.
    if (edgeID < 0 || edgeID > 9 || FOperationMark[0]->Position == -1)
        return;
    SetCanvasBrush(ACanvas, AColor, TBrushStyle::bsSolid);
    if (edgeID < 8) {
        // The same conditions as in DrawOperationMarks, so a mark that is not shown does not light
        // up either.
        if (resizeMarkShown(*FOwner, edgeID))
            ACanvas.FillRect(FOperationMark[edgeID]->GetRect());
    } else if (edgeID == 8) {
        SetCanvasPen(ACanvas, platform::canvas::clWhite, 1, TPenStyle::psSolid);
        if (FCanRotate)
            drawRotateMark(ACanvas, *FOperationMark[8]);
    } else if (groupSwitchShown(*FOwner)) {
        ACanvas.FillRect(FOperationMark[9]->GetRect());
    }
}

int TBaseShape::CheckMouseIfOverOpMark(const TMyPoint &mp, platform::canvas::TRect &AHotArea)
{
    Q_UNUSED(AHotArea);
    if (FOperationMark[0]->Position == -1 || !IsDrawable(mp))
        return -1;
    const TPoint pixel = roundedPixel(*FOwner, mp);
    int result = -1;
    for (const auto &mark : FOperationMark) {
        const int hit = mark->GetHotOpDrawMark(pixel);
        // The loop runs on after a hit, so where mark areas overlap the highest number wins.
        if (hit != -1)
            result = hit;
    }
    return result;
}

// ---- Arrow heads ----

void TBaseShape::DrawArrow(TCanvas &ACanvas, bool APrint)
{
    const TPenStyle savedStyle = ACanvas.Pen().Style;
    ACanvas.Pen().Style = TPenStyle::psSolid;
    if (Points.size() >= 2 && FArrowLengthMM > 0) {
        // The length in millimetres is sized like a font for the canvas or printer, then turned
        // into metres. The sign is dropped because a head needs a positive length.
        const double L = FOwner->GetMeterFromPixel(
            std::abs(FOwner->GetFontSize(FArrowLengthMM, ACanvas, APrint)));
        auto draw = [&](const TMyPoint &P, const TMyPoint &Q) {
            const ArrowHead head = arrowHead(FArrowType, P, Q, L);
            // Filled heads take the pen's colour.
            SetCanvasBrush(ACanvas, ACanvas.Pen().Color, TBrushStyle::bsSolid);
            QList<QPointF> pixels;
            for (const TMyPoint &p : head.Points)
                pixels.append(ViewPixel(*FOwner, p));
            switch (head.Shape) {
            case ArrowHead::Polygon:
                DrawPixelPolygon(ACanvas, pixels);
                break;
            case ArrowHead::Lines:
                // Two separate strokes from the tip, so the wing ends stay unconnected.
                DrawPixelPolyline(ACanvas, { pixels[0], pixels[1] }, true);
                DrawPixelPolyline(ACanvas, { pixels[0], pixels[2] }, true);
                break;
            case ArrowHead::Dot: {
                const double r = L / 2;
                const TMyPoint &c = head.DotCentre;
                // Opposite corners of the circle's bounding square are converted, not the radius,
                // so the dot scales with the view.
                const QPointF a = ViewPixelD(*FOwner, c.X - r, c.Y - r);
                const QPointF b = ViewPixelD(*FOwner, c.X + r, c.Y + r);
                if (InPixelBand(ACanvas, { a, b }))
                    ACanvas.Ellipse(PixelCoordinate(a.x()), PixelCoordinate(a.y()),
                        PixelCoordinate(b.x()), PixelCoordinate(b.y()));
                break;
            }
            case ArrowHead::None:
                break;
            }
        };
        forEachArrowEnd(Points, FArrowPoints, draw);
    }
    // Only the pen style is put back; the brush stays as the last head left it.
    ACanvas.Pen().Style = savedStyle;
}

void TBaseShape::ExportArrow(TCanvas &ACanvas)
{
    // Written as a negated comparison so that a length that is not a number is refused as well.
    if (Points.size() < 2 || !(FArrowLengthMM > 0))
        return;
    TExportUtils &list = ExportUtilOf(*FOwner);
    const double L
        = FOwner->GetMeterFromPixel(std::abs(FOwner->GetFontSize(FArrowLengthMM, ACanvas, false)));
    auto add = [&](const TMyPoint &P, const TMyPoint &Q) {
        const ArrowHead head = arrowHead(FArrowType, P, Q, L);
        switch (head.Shape) {
        case ArrowHead::Polygon:
            // Opens a new polygon; the points that follow are added to the last one opened, so no
            // other polygon may be started in between.
            list.AddMultiPoly(GetDrawColor());
            for (const TMyPoint &p : head.Points)
                list.AddLastMultiPolyPoint(p.X, p.Y);
            break;
        case ArrowHead::Lines:
            list.AddLinie(head.Points[0].X, head.Points[0].Y, head.Points[1].X, head.Points[1].Y);
            list.AddLinie(head.Points[0].X, head.Points[0].Y, head.Points[2].X, head.Points[2].Y);
            break;
        case ArrowHead::Dot:
            // The export's circle sits on the tip itself.
            list.AddCircle(P.X, P.Y, float(L / 2));
            break;
        case ArrowHead::None:
            break;
        }
    };
    forEachArrowEnd(Points, FArrowPoints, add);
}

void TBaseShape::CreateExportItems()
{
    // Emptied even when there is no arrow, so items from an earlier call do not remain or pile up.
    // The canvas passed below serves only to measure the head length.
    ExportUtilOf(*FOwner).ClearItems();
    if (FArrowType != 0)
        ExportArrow(FOwner->GetCanvas());
}

} // namespace plan
