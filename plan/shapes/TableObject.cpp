// The table block: tables in rows, chairs along their long sides, drawing, hits and export.
#include "plan/shapes/TableObject.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeErrorLog.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/Exception.h"

#include <cmath>

namespace plan {

using platform::canvas::TCanvas;

namespace {

// The room in front of a row that its front chairs take, beside the chair depth.
constexpr double chairGap = 0.2;

// Rotation is worked out in double and narrowed to the points' float coordinates at the end. The
// angle is in degrees about c.
TMyPoint turned(const TMyPoint &p, const TMyPoint &c, double angle)
{
    double x = 0, y = 0;
    RotatePoint(p.X, p.Y, c.X, c.Y, angle, x, y);
    return MyPoint(float(x), float(y));
}

QPoint pixelAt(const TPlanShapeHost &ACad, const TMyPoint &p)
{
    const QPointF f = ViewPixel(ACad, p);
    return QPoint(PixelCoordinate(f.x()), PixelCoordinate(f.y()));
}

// A CW x CH chair with its back on the line from a towards AEnd, facing the side the turn
// ATurn (+90 or -90 about a) points to.
TSingleChairInfo chairOnLine(
    const TMyPoint &a, const TMyPoint &AEnd, double CW, double CH, double ATurn)
{
    const TMyPoint b = PointAlongLine(a, AEnd, float(CW));
    TSingleChairInfo chair;
    chair.p1 = a;
    chair.p2 = b;
    chair.p4 = PointAlongLine(a, turned(b, a, ATurn), float(CH));
    // Seen from b the edge runs back towards a, so the turn takes the opposite sign to keep this
    // side parallel to p1-p4. With a at (0, 0), b at (0.5, 0) and a turn of 90, both sides point
    // the same way, and p1 to p4 run round the outline in order.
    chair.p3 = PointAlongLine(b, turned(a, b, -ATurn), float(CH));
    return chair;
}

} // namespace

TTableObject::TTableObject(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FCanDrawSolidFuellung = true;
}

void TTableObject::Create()
{
    TBaseShape::Create();
    // These figures repeat the member initialisers in the class, so a changed default has to be
    // changed in both places.
    FChairWidth = 0.5;
    FChairHeight = 0.6;
    FChairDistance = 0.2;
    FTableWidth = 1.8;
    FTableHeight = 0.8;
    FTableDistance = 0.3;
    FTableRowDistance = 2.5;
    FNeigung = 0;
    FViewStyle = tvwBlock;
    const TDefaultTableOptions &options = FOwner->DefaultTableOptions;
    if (options.UseOptions) {
        FViewStyle = options.ViewStyle;
        FTableRowDistance = options.TableRowDistance;
    }
}

// Copies the outline through the base and then the parameters. The laid-out rows and the three
// offsets are not copied; they belong to the last BuildRows of each shape.
void TTableObject::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    // A shape of another type still hands over its base part, which is copied by now; the table
    // parameters then stay as they are.
    const auto *other = dynamic_cast<const TTableObject *>(AShape);
    if (!other || other == this)
        return;
    FChairWidth = other->FChairWidth;
    FChairHeight = other->FChairHeight;
    FChairDistance = other->FChairDistance;
    FTableWidth = other->FTableWidth;
    FTableHeight = other->FTableHeight;
    FTableDistance = other->FTableDistance;
    FTableRowDistance = other->FTableRowDistance;
    FNeigung = other->FNeigung;
    FViewStyle = other->FViewStyle;
}

// Counts the chairs per side, has LayRows spread the tables over the outline, checks the total and
// then derives each chair from the corners of its table. Drawing, export and the app records call
// this first, so changed parameters take effect there without further notice.
void TTableObject::BuildRows()
{
    // Cleared before any check, so each early return leaves both lists empty. The offsets are not
    // reset: they keep their former values unless LayRows succeeds.
    TableRows.clear();
    CHAIRrows.clear();
    const double CW = FChairWidth, CH = FChairHeight, CD = FChairDistance;
    const double TW = FTableWidth, TH = FTableHeight;
    if (!std::isfinite(CW) || !std::isfinite(CH) || !std::isfinite(CD))
        return;
    // The chairs along one side: as many as fit, counted without stepping when the step
    // along the table cannot move.
    std::int64_t perSide = 0;
    // A chair wider than the table leaves perSide at 0, which gives tables without chairs and not
    // an empty layout.
    if (CW <= TW) {
        const double step = CW + CD;
        if (!(std::isfinite(step) && step > 0))
            return;
        // The position is worked out from the count each time, so rounding does not add up. With
        // the defaults the ends lie at 0.5, 1.2 and 1.9; the last is past the table width of 1.8,
        // so two chairs fit.
        for (double at = CW; at <= TW; at = CW + double(perSide) * step) {
            if (++perSide > MaxChairLayoutItems)
                return;
        }
    }
    TRowLayout layout;
    // With the defaults a table and its gap come to 1.8 + 0.3 = 2.1, a table's depth and the row
    // distance to 0.8 + 2.5 = 3.3, and the room for the front chairs to 0.6 + 0.2 + 0.01 = 0.81.
    if (!LayRows(Points, TW, TH, TW + FTableDistance, TH + FTableRowDistance,
            CH + chairGap + 0.01, FNeigung, layout))
        return;
    if (Points.size() >= 4)
        TableOffset = layout.Offset;
    TableHOffset = layout.HOffset;
    ReihenOffset = layout.RowOffset;

    // The total is known before any item is placed, so an oversized layout costs no memory for
    // chairs. Ten tables with two chairs per side in block style make 10 + 10 x 2 x 2 = 50 items.
    std::int64_t tables = 0;
    for (const TChairRowInfo &row : std::as_const(layout.Rows))
        tables += row.Chairs.size();
    const int sides = FViewStyle == tvwParlamentarisch ? 1 : 2;
    // Tables and chairs together stay within the item limit, or nothing is laid out.
    if (tables + tables * perSide * sides > MaxChairLayoutItems)
        return;

    for (const TChairRowInfo &row : std::as_const(layout.Rows)) {
        TTableRowInfo tableRow;
        tableRow.AZeroPoint = row.AZeroPoint;
        tableRow.AFirstVis = row.AFirstVis;
        tableRow.Tables = row.Chairs;
        // The tables are placed before the chair loop, because the chairs are measured from the
        // corners p1 to p4.
        for (TSingleChairInfo &table : tableRow.Tables)
            PlaceItem(table, TW, TH, table.sangle + layout.Alpha);
        TChairRowInfo chairRow;
        for (const TSingleChairInfo &table : std::as_const(tableRow.Tables)) {
            // Half of what the chairs and the gaps between them leave over, which centres the
            // group. With the defaults that is (1.8 - (2 x 0.5 + 0.2)) / 2 = 0.3, so the chairs
            // take 0.3 to 0.8 and 1.0 to 1.5.
            const double margin = (TW - (double(perSide) * CW + double(perSide - 1) * CD)) / 2;
            // Measured from the far corner through the near one, so it includes the table depth.
            // With the defaults 0.8 + 0.2 + 0.6 = 1.6 puts the line of the chair backs 0.8 beyond
            // the table edge; the chair takes 0.6 of that and 0.2 stays free.
            const double e = TH + chairGap + CH;
            const TMyPoint f0 = PointAlongLine(table.p4, table.p1, float(e));
            const TMyPoint f1 = PointAlongLine(table.p3, table.p2, float(e));
            const TMyPoint b0 = PointAlongLine(table.p1, table.p4, float(e));
            const TMyPoint b1 = PointAlongLine(table.p2, table.p3, float(e));
            for (std::int64_t j = 0; j < perSide; ++j) {
                const float along = float(margin + double(j) * (CW + CD));
                // In block style front and back chairs alternate in the list, and SaveFile writes
                // them in this order.
                chairRow.Chairs.append(chairOnLine(PointAlongLine(f0, f1, along), f1, CW, CH, 90));
                if (FViewStyle != tvwParlamentarisch)
                    chairRow.Chairs.append(
                        chairOnLine(PointAlongLine(b0, b1, along), b1, CW, CH, -90));
            }
        }
        TableRows.append(tableRow);
        // Appended even when it holds no chairs, so that a table row and its chair row share one
        // index.
        CHAIRrows.append(chairRow);
    }
}

// Lays the block out afresh and collects the corners of every item as help points. IsClicked later
// tests the rows left here.
void TTableObject::DrawInternal(TCanvas &ACanvas, bool, bool)
{
    BuildRows();
    HelpPoints.clear();
    for (const TTableRowInfo &row : std::as_const(TableRows)) {
        for (const TSingleChairInfo &t : row.Tables) {
            for (const TMyPoint *p : { &t.p1, &t.p2, &t.p3, &t.p4 })
                AddHelpPoint(p->X, p->Y);
            DrawLayoutItem(*FOwner, ACanvas, t, FSolidFuellung, false);
        }
    }
    for (const TChairRowInfo &row : std::as_const(CHAIRrows)) {
        for (const TSingleChairInfo &c : row.Chairs) {
            for (const TMyPoint *p : { &c.p1, &c.p2, &c.p3, &c.p4 })
                AddHelpPoint(p->X, p->Y);
            DrawLayoutItem(*FOwner, ACanvas, c, FSolidFuellung, true);
        }
    }
}

void TTableObject::Draw(TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
    bool AQuickDraw, bool APrint, bool DoNotMove, bool)
{
    // A shape that is not visible is not laid out either, so its rows stay those of the last
    // layout.
    if (!FPreCalcVisible)
        return;
    try {
        SetBlockPen(*this, ACanvas, AQuickDraw, APrint);
        DrawInternal(ACanvas, APrint, DoNotMove);
        if (!APrint && !AQuickDraw) {
            if (FSelected && ADrawSelectedFrame)
                DrawSelectedFrame(ACanvas);
            if (FSelected && ADrawCenterPoint)
                DrawCenterPoint(ACanvas, false);
            DrawSelectedPoints(ACanvas);
        }
    } catch (const platform::rtl::Exception &E) {
        // The exception is logged with this shape and goes no further, so the caller can carry on
        // drawing. Other exception types pass through.
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TTableObject::DrawWhileCreating(TCanvas &ACanvas, std::uint8_t)
{
    SetPenPropertiesSettings_SELECTED(ACanvas);
    ACanvas.Brush().Style = platform::canvas::TBrushStyle::bsClear;
    // Quick drawing is on, which keeps the selection frame, centre point and selected points out
    // of the preview.
    Draw(ACanvas, false, false, true, false, false, true);
    if (Points.size() == 4)
        DrawBlockDimensions(*this, ACanvas);
}

// Tests the rows of the last layout and does not build them, so a block that was never laid out
// cannot be hit.
bool TTableObject::IsClicked(
    const TMyPoint &LogicalClickPos, TCanvas *, TBaseShape *&AClickedShape, int ASensitivity)
{
    AClickedShape = nullptr;
    if (!std::isfinite(LogicalClickPos.X) || !std::isfinite(LogicalClickPos.Y))
        return false;
    // The click is converted to view pixels once and then tested against each item. The check
    // above keeps infinite and NaN coordinates out of this conversion.
    const QPoint click = pixelAt(*FOwner, LogicalClickPos);
    bool hit = false;
    for (const TChairRowInfo &row : std::as_const(CHAIRrows))
        for (const TSingleChairInfo &c : row.Chairs)
            hit = hit || LayoutItemHit(*FOwner, c, click, ASensitivity, true);
    for (const TTableRowInfo &row : std::as_const(TableRows))
        for (const TSingleChairInfo &t : row.Tables)
            hit = hit || LayoutItemHit(*FOwner, t, click, ASensitivity, false);
    if (hit)
        AClickedShape = this;
    return hit;
}

void TTableObject::CreateExportItems()
{
    TExportUtils &exp = ExportUtilOf(*FOwner);
    exp.ClearItems();
    // The export lays the block out itself and so does not depend on an earlier Draw.
    BuildRows();
    HelpPoints.clear();
    auto edges = [&exp](const TSingleChairInfo &i) {
        exp.AddLinie(i.p1.X, i.p1.Y, i.p2.X, i.p2.Y);
        exp.AddLinie(i.p2.X, i.p2.Y, i.p3.X, i.p3.Y);
        exp.AddLinie(i.p3.X, i.p3.Y, i.p4.X, i.p4.Y);
        exp.AddLinie(i.p4.X, i.p4.Y, i.p1.X, i.p1.Y);
    };
    auto fill = [&](const TSingleChairInfo &i) {
        if (FSolidFuellung)
            exp.AddFillPoly(
                i.p1.X, i.p1.Y, i.p2.X, i.p2.Y, i.p3.X, i.p3.Y, i.p4.X, i.p4.Y, GetBrushColor());
    };
    for (const TTableRowInfo &row : std::as_const(TableRows)) {
        for (const TSingleChairInfo &t : row.Tables) {
            edges(t);
            fill(t);
        }
    }
    for (const TChairRowInfo &row : std::as_const(CHAIRrows)) {
        for (const TSingleChairInfo &c : row.Chairs) {
            edges(c);
            fill(c);
            TMyPoint r1, r2;
            // Fills r1 and r2 with the ends of the backrest, which is exported as one more line
            // besides the outline.
            ChairBackrest(c, r1, r2);
            exp.AddLinie(r1.X, r1.Y, r2.X, r2.Y);
        }
    }
}

} // namespace plan
