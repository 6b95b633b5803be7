// The chair block: its row layout, drawing, preview, hits and export.
#include "plan/shapes/Chairs.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeErrorLog.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Region.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/RegionalSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plan {

using platform::canvas::TCanvas;

namespace {

// Plan distance of the backrest line from the edge p1-p2, measured towards p3 and p4.
constexpr double backrestInset = 0.05;
constexpr double numberFontMM = 2.0;

TMyPoint plus(const TMyPoint &a, const TMyPoint &b)
{
    return MyPoint(float(double(a.X) + b.X), float(double(a.Y) + b.Y));
}

TMyPoint minus(const TMyPoint &a, const TMyPoint &b)
{
    return MyPoint(float(double(a.X) - b.X), float(double(a.Y) - b.Y));
}

// Returns a new point, so the result may be assigned to the variable that served as p or c.
TMyPoint rotated(const TMyPoint &p, const TMyPoint &c, double angle)
{
    double x = 0, y = 0;
    RotatePoint(p.X, p.Y, c.X, c.Y, angle, x, y);
    return MyPoint(float(x), float(y));
}

// A plan value in whole centimetres; false beyond the 32-bit range or for NaN.
bool centimetres(double AMetres, int &ACm)
{
    // Rounds to the nearest whole number: 2.346 becomes 235. The range test below is written as a
    // negation because each comparison with NaN is false, which then also leads to the refusal.
    const double cm = std::nearbyint(AMetres * 100);
    if (!(cm >= std::numeric_limits<std::int32_t>::min()
            && cm <= std::numeric_limits<std::int32_t>::max()))
        return false;
    ACm = int(cm);
    return true;
}

// The outline as a region in whole centimetres; a point on the border follows the region's
// own rule.
class TOutlineTest
{
public:
    // Reads the first four points without checking the size; LayRows has made sure of them before.
    // One corner that cannot be expressed in centimetres refuses the whole outline.
    bool Build(const TArrMyPoint &APoints)
    {
        QList<QPoint> cm;
        for (qsizetype i = 0; i < 4; ++i) {
            int x = 0, y = 0;
            if (!centimetres(APoints[i].X, x) || !centimetres(APoints[i].Y, y))
                return false;
            cm.append(QPoint(x, y));
        }
        FRegion = platform::canvas::TRegion::CreatePolygonRgn(
            cm, platform::canvas::TFillMode::fmAlternate);
        return true;
    }
    // A point beyond the integer range counts as outside, so the walks in LayRows end there
    // instead of going on.
    bool Inside(const TMyPoint &p) const
    {
        int x = 0, y = 0;
        return centimetres(p.X, x) && centimetres(p.Y, y) && FRegion.PtInRegion(x, y);
    }

private:
    platform::canvas::TRegion FRegion;
};

bool finitePositive(double v)
{
    return std::isfinite(v) && v > 0;
}

// Drawing, captions, labels and hit tests all round through here, so a click is compared with the
// same pixels that were drawn.
QPoint pixelOf(const TPlanShapeHost &ACad, const TMyPoint &p)
{
    const QPointF f = ViewPixel(ACad, p);
    return QPoint(PixelCoordinate(f.x()), PixelCoordinate(f.y()));
}

void line(TCanvas &ACanvas, const QPoint &a, const QPoint &b)
{
    ACanvas.MoveTo(a.x(), a.y());
    ACanvas.LineTo(b.x(), b.y());
}

} // namespace

TChairs::TChairs(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FCanDrawSolidFuellung = true;
}

// With these values BuildRows steps 0.5 + 0.1 = 0.6 along a row and 0.6 + 0.4 = 1.0 from row to
// row.
void TChairs::setDefaults()
{
    FChairWidth = 0.5;
    FChairHeight = 0.6;
    FChairDistance = 0.1;
    FChairRowDistance = 0.4;
    FNeigung = 0;
    FNumbering = false;
    FNumberingStart = 1;
    FNumberingStartPos = 0;
    FRotationMode = 0;
}

void TChairs::Create()
{
    TBaseShape::Create();
    setDefaults();
}

void TChairs::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    // A null or a shape of another class gets only the base assignment. The laid-out rows are not
    // copied here; BuildRows makes them from the measures at the next draw or export.
    const auto *other = dynamic_cast<const TChairs *>(AShape);
    if (!other || other == this)
        return;
    FChairWidth = other->FChairWidth;
    FChairHeight = other->FChairHeight;
    FChairDistance = other->FChairDistance;
    FChairRowDistance = other->FChairRowDistance;
    FNeigung = other->FNeigung;
    FNumbering = other->FNumbering;
    FNumberingStart = other->FNumberingStart;
    FNumberingStartPos = other->FNumberingStartPos;
    FRotationMode = other->FRotationMode;
}

// Counts the rows as BuildRows last left them, so a changed outline or measure shows only after
// the next build.
int TChairs::ChairsCount() const
{
    qsizetype n = 0;
    for (const TChairRowInfo &row : CHAIRrows)
        n += row.Chairs.size();
    return int(n);
}

// Works in two passes: first it finds a starting point for each row by stepping into the depth,
// then it fills each row along the direction P0 to P1. It delivers only centres and relative
// angles; PlaceItem makes the corners. On false the row list is empty, though offsets already
// worked out may be set.
bool LayRows(const TArrMyPoint &AOutline, double AWidth, double AHeight, double AAlong,
    double AAcross, double AInset, double ASlope, TRowLayout &ALayout)
{
    ALayout.Rows.clear();
    if (AOutline.size() < 4)
        return false;
    const double W = AWidth, H = AHeight, N = ASlope;
    // The two steps must be positive because the walks below advance by them; the item size and
    // the slope need only be finite.
    if (!finitePositive(AAlong) || !finitePositive(AAcross) || !std::isfinite(W)
        || !std::isfinite(H) || !std::isfinite(N) || !std::isfinite(AInset))
        return false;
    const TMyPoint P0 = AOutline[0], P1 = AOutline[1], P3 = AOutline[3];
    // Two equal points give no direction for the rows.
    if (P0.X == P1.X && P0.Y == P1.Y)
        return false;
    TOutlineTest outline;
    if (!outline.Build(AOutline))
        return false;

    // The step from chair to chair as a vector. For P0 (2, 3), P1 (8, 3) and a step of 0.6 it is
    // (0.6, 0), whatever the length of the edge.
    const TMyPoint off = minus(PointAlongLine(P0, P1, float(AAlong)), P0);
    ALayout.Offset = off;
    // A step too small to move a point would never leave it.
    if (off.X == 0 && off.Y == 0)
        return false;
    const double alpha = LineAngle(P0.X, P0.Y, P1.X, P1.Y);
    ALayout.Alpha = alpha;
    // Picks the sense of the right angle that leads from the edge into the block. With P1 to the
    // right of P0, a P3 of greater Y gives 90 and a P3 of smaller Y gives -90.
    const double inward
        = ((P0.Y < P3.Y && P1.X < P0.X) || (P0.Y >= P3.Y && P0.X < P1.X)) ? -90 : 90;
    // Starts 0.01 along the edge, so that the first column does not lie on the border, where the
    // region decides by its own rule.
    const TMyPoint s = PointAlongLine(P0, P1, 0.01f);
    // F only supplies a direction. It lies 1000 away, so near the edge a start moved sideways by
    // 0.6 still heads into the depth with a deviation of about 0.03 degrees.
    const TMyPoint F = PointAlongLine(s, rotated(P1, s, inward), 1000.0f);
    TMyPoint start = PointAlongLine(s, F, float(AInset));
    ALayout.RowOffset = minus(PointAlongLine(start, F, float(AAcross)), start);
    ALayout.HOffset = minus(PointAlongLine(start, F, float(H)), start);

    // Every step is counted against the item limit: a layout past it shows nothing.
    int budget = MaxChairLayoutItems;
    // Each row and each step along a row costs one. Exactly MaxChairLayoutItems calls succeed; the
    // next one makes the layout fail and drops the rows already found.
    auto spend = [&budget] { return --budget >= 0; };
    QList<TChairRowInfo> &rows = ALayout.Rows;
    auto fail = [&rows] {
        rows.clear();
        return false;
    };

    // The first row is entered without an inside test, so a layout that succeeds has at least one
    // row.
    for (;;) {
        if (!spend())
            return fail();
        TChairRowInfo row;
        row.AZeroPoint = MyPoint(start.X, start.Y);
        rows.append(row);
        TMyPoint next = PointAlongLine(start, F, float(AAcross));
        // In a slanted outline the point straight below may lie outside while the row still has
        // room further along. Up to ten steps are tried, with a step of 0.6 as far as 6.0; the
        // result of the tenth is tested after the loop.
        for (int k = 0; k < 10 && !outline.Inside(next); ++k)
            next = plus(next, off);
        if (!outline.Inside(next))
            break;
        start = next;
    }

    for (TChairRowInfo &row : rows) {
        TMyPoint b = row.AZeroPoint;
        // The starting point may lie in the middle of its row, so this walks back to the first
        // place still inside. The walk stops at the first gap, and places beyond it do not belong
        // to the row.
        for (TMyPoint back = minus(b, off); outline.Inside(back); back = minus(b, off)) {
            if (!spend())
                return fail();
            b = back;
        }
        row.AFirstVis = MyPoint(b.X, b.Y);
        // The place b itself is counted without a test, so each row has at least one chair and the
        // divisions below see n of 1 or more.
        int n = 1;
        for (TMyPoint p = plus(b, off); outline.Inside(p); p = plus(p, off)) {
            if (!spend())
                return fail();
            ++n;
        }
        // The chair's corner lies on b, and its centre half a width and half a height away, turned
        // with the row. For 0.5 by 0.6 at angle 0 the centre is b plus (0.25, 0.3).
        TMyPoint m = rotated(MyPoint(float(b.X + W / 2), float(b.Y + H / 2)), b, alpha);
        // c is the chair's own angle, a the turn of the step to the next centre, halfway between
        // two chair angles. For n = 5 and N = 10 the chairs get -20, -10, 0, 10, 20 and the steps
        // -15, -5, 5, 15, so the row bends evenly about its middle. A slope of 0 leaves it
        // straight.
        double a = -((n - 2) / 2.0) * N, c = -((n - 1) / 2.0) * N;
        row.Chairs.reserve(n);
        for (int k = 0; k < n; ++k) {
            TSingleChairInfo item;
            item.mp = m;
            // Still relative to the row; alpha is not included and is added by BuildRows where the
            // mode wants it.
            item.sangle = c;
            row.Chairs.append(item);
            // Turning the step about the current centre keeps the distance between neighbours at
            // the full step, however strong the bend. The number of chairs was settled on the
            // straight row and does not change here.
            m = rotated(plus(m, off), m, a);
            a += N;
            c += N;
        }
    }
    return true;
}

// The corners run around the item from p1 at the low X and low Y side before the turn; the
// backrest, the outline and the export rely on this order. The relative angle in sangle is
// replaced by the final one, so an angle derived from sangle must be worked out once per layout,
// before this call.
void PlaceItem(TSingleChairInfo &AItem, double AWidth, double AHeight, double AAngle)
{
    const double hw = AWidth / 2, hh = AHeight / 2;
    const TMyPoint &mp = AItem.mp;
    AItem.p1 = rotated(MyPoint(float(mp.X - hw), float(mp.Y - hh)), mp, AAngle);
    AItem.p2 = rotated(MyPoint(float(mp.X + hw), float(mp.Y - hh)), mp, AAngle);
    AItem.p3 = rotated(MyPoint(float(mp.X + hw), float(mp.Y + hh)), mp, AAngle);
    AItem.p4 = rotated(MyPoint(float(mp.X - hw), float(mp.Y + hh)), mp, AAngle);
    AItem.sangle = AAngle;
}

// Both ends move the same distance away from p1-p2, so the line stays parallel to that edge. For
// an unturned chair of 0.5 by 0.6 around (0, 0) it runs at Y -0.25 from X 0.25 to -0.25.
void ChairBackrest(const TSingleChairInfo &AChair, TMyPoint &A, TMyPoint &B)
{
    A = PointAlongLine(AChair.p2, AChair.p3, float(backrestInset));
    B = PointAlongLine(AChair.p1, AChair.p4, float(backrestInset));
}

void DrawLayoutItem(const TPlanShapeHost &ACad, TCanvas &ACanvas, const TSingleChairInfo &AItem,
    bool AFill, bool ABackrest)
{
    const QPoint a = pixelOf(ACad, AItem.p1), b = pixelOf(ACad, AItem.p2),
                 d = pixelOf(ACad, AItem.p3), e = pixelOf(ACad, AItem.p4);
    // The filled area comes first, so that the outline and the backrest lie on top of it.
    if (AFill)
        ACanvas.Polygon({ a, b, d, e });
    line(ACanvas, a, b);
    line(ACanvas, b, d);
    line(ACanvas, d, e);
    line(ACanvas, e, a);
    if (ABackrest) {
        TMyPoint r1, r2;
        ChairBackrest(AItem, r1, r2);
        line(ACanvas, pixelOf(ACad, r1), pixelOf(ACad, r2));
    }
}

bool LayoutItemHit(const TPlanShapeHost &ACad, const TSingleChairInfo &AItem, const QPoint &AClick,
    int ASensitivity, bool ABackrest)
{
    TMyPoint r1, r2;
    ChairBackrest(AItem, r1, r2);
    // The fifth pair is the backrest and is looked at only when the item has one. Only lines
    // count: a click in the open middle of a large chair is no hit.
    const TMyPoint *ends[5][2] = { { &AItem.p1, &AItem.p2 }, { &AItem.p2, &AItem.p3 },
        { &AItem.p3, &AItem.p4 }, { &AItem.p4, &AItem.p1 }, { &r1, &r2 } };
    for (int i = 0; i < (ABackrest ? 5 : 4); ++i)
        if (IsPointNearLine(pixelOf(ACad, *ends[i][0]), pixelOf(ACad, *ends[i][1]), AClick,
                ASensitivity))
            return true;
    return false;
}

void DrawBlockDimensions(const TBaseShape &AShape, TCanvas &ACanvas)
{
    const TPlanShapeHost &cad = *AShape.Owner();
    const TMyPoint tl = AShape.GetTopLeft(), rb = AShape.GetRightBottom();
    const QPoint a = pixelOf(cad, tl), b = pixelOf(cad, MyPoint(rb.X, tl.Y)), c = pixelOf(cad, rb);
    // Clamped before narrowing to eight bits: without it 300 would become 44 and -1 would become
    // 255.
    const auto decimals = std::uint8_t(std::clamp(cad.Accuracy, 0, 255));
    const auto fs = platform::rtl::RegionalSettings();
    // The pixel points only place the dimension line; the measured value comes from the plan
    // coordinates and does not depend on the zoom.
    DrawLengthDimension(ACanvas, MyPoint(float(a.x()), float(a.y())),
        MyPoint(float(b.x()), float(b.y())), double(rb.X) - tl.X, false, 25.0, decimals, fs);
    DrawLengthDimension(ACanvas, MyPoint(float(b.x()), float(b.y())),
        MyPoint(float(c.x()), float(c.y())), double(rb.Y) - tl.Y, false, 25.0, decimals, fs);
}

// The order matters: the selection pen comes last and replaces the shape's own pen. A quick draw
// touches only the width, so a pen chosen beforehand by the caller keeps its colour, and a
// printout never gets the selection pen.
void SetBlockPen(TBaseShape &AShape, TCanvas &ACanvas, bool AQuickDraw, bool APrint)
{
    if (AQuickDraw) {
        ACanvas.Pen().Width
            = AShape.Owner()->GetLineWidth(AShape.GetLineWidth(), ACanvas, APrint);
        return;
    }
    AShape.SetPenPropertiesSettings(ACanvas, APrint);
    if (AShape.FSolidFuellung)
        AShape.SetBrushPropertiesSettings(ACanvas, APrint);
    if (!APrint && AShape.Selected())
        AShape.SetPenPropertiesSettings_SELECTED(ACanvas);
}

// Makes the rows anew from the outline and the measures, then numbers and places the chairs. The
// result of LayRows is not needed, as a failed layout has no rows and the loops below do nothing.
void TChairs::BuildRows()
{
    TRowLayout layout;
    LayRows(Points, FChairWidth, FChairHeight, FChairWidth + FChairDistance,
        FChairHeight + FChairRowDistance, 0.01, FNeigung, layout);
    CHAIRrows = std::move(layout.Rows);
    if (Points.size() >= 4)
        StuhlOffset = layout.Offset;
    StuhlHOffset = layout.HOffset;
    ReihenOffset = layout.RowOffset;
    numberChairs();

    const double alpha = layout.Alpha;
    const TMyPoint centre = GetCenterPoint();
    for (TChairRowInfo &row : CHAIRrows) {
        for (TSingleChairInfo &chair : row.Chairs) {
            // Mode 0 adds the chair's share of the bend to the row direction, mode 1 turns each
            // chair by its own line to the block's centre, and other modes leave all chairs
            // parallel to the row. In mode 1 the 90 degrees make the chair's width stand square to
            // that line.
            double g = alpha;
            if (FRotationMode == 0)
                g = chair.sangle + alpha;
            else if (FRotationMode == 1)
                g = LineAngle(chair.mp.X, chair.mp.Y, centre.X, centre.Y) - 90;
            PlaceItem(chair, FChairWidth, FChairHeight, g);
        }
    }
}

// Needs only the row sizes, so it can run before the chairs are placed. With rows of 3 and 2
// chairs and a start of 1, the orders give: default 1 2 3, 4 5; order 1 gives 3 2 1, 5 4; order 2
// gives 5 4 3, 2 1; order 3 gives 3 4 5, 1 2.
void TChairs::numberChairs()
{
    // The sums are made in 64 bits, so a large starting number plus the chair count does not
    // overflow.
    const std::int64_t total = ChairsCount();
    const std::int64_t S = FNumberingStart;
    const qsizetype rows = CHAIRrows.size();
    // Where each row starts and in which direction it counts.
    std::int64_t before = 0; // chairs of the rows before
    std::int64_t reverseStart = S + total; // order 3: the start of the row before
    for (qsizetype r = 0; r < rows; ++r) {
        QList<TSingleChairInfo> &chairs = CHAIRrows[r].Chairs;
        const std::int64_t n = chairs.size();
        std::int64_t first = 0, step = 1;
        switch (FNumberingStartPos) {
        case 1:
            first = S - 1 + before + n;
            step = -1;
            break;
        case 2:
            first = S + total - 1 - before;
            step = -1;
            break;
        case 3:
            // Taken off before use: from 1 + 5 = 6 a first row of 3 starts at 3 and the second,
            // with 2, at 1.
            reverseStart -= n;
            first = reverseStart;
            break;
        default:
            first = S + before;
            break;
        }
        for (qsizetype k = 0; k < chairs.size(); ++k)
            chairs[k].Caption = QString::number(first + step * k);
        before += n;
    }
}

void TChairs::DrawInternal(TCanvas &ACanvas, bool APrint, bool)
{
    // The layout is made on each draw, so changed measures need no separate call, and the hit test
    // afterwards sees the rows just drawn.
    BuildRows();
    HelpPoints.clear();
    for (const TChairRowInfo &row : std::as_const(CHAIRrows)) {
        for (const TSingleChairInfo &c : row.Chairs) {
            for (const TMyPoint *p : { &c.p1, &c.p2, &c.p3, &c.p4 })
                AddHelpPoint(p->X, p->Y);
            DrawLayoutItem(*FOwner, ACanvas, c, FSolidFuellung, true);
        }
    }
    if (!FNumbering)
        return;
    ACanvas.Font().SetHeight(FOwner->GetFontSize(numberFontMM, ACanvas, APrint));
    ACanvas.Font().Name = FFont.Name;
    ACanvas.Font().Style = 0;
    ACanvas.Font().Color = ACanvas.Pen().Color;
    ACanvas.Brush().Style = platform::canvas::TBrushStyle::bsClear;
    // A second pass after all chairs, so that the fill of a later chair cannot cover the caption
    // of an earlier one.
    for (const TChairRowInfo &row : std::as_const(CHAIRrows)) {
        for (const TSingleChairInfo &c : row.Chairs) {
            // The box starts inverted, so the first corner sets all four sides. It is taken from
            // the turned corners, which centres the upright text on the chair at any angle.
            int left = std::numeric_limits<int>::max(), top = left;
            int right = std::numeric_limits<int>::min(), bottom = right;
            for (const TMyPoint *p : { &c.p1, &c.p2, &c.p3, &c.p4 }) {
                const QPoint q = pixelOf(*FOwner, *p);
                left = std::min(left, q.x());
                right = std::max(right, q.x());
                top = std::min(top, q.y());
                bottom = std::max(bottom, q.y());
            }
            const QSize size = ACanvas.TextExtent(c.Caption);
            // For a box from 10 to 50 and a text 20 wide this gives (40 - 20) / 2 + 10 = 20. Text
            // wider than the box sticks out equally on both sides.
            const int x = int(std::lrint((double(right) - left - size.width()) / 2 + left));
            const int y = int(std::lrint((double(bottom) - top - size.height()) / 2 + top));
            ACanvas.TextOut(x, y, c.Caption);
        }
    }
}

void TChairs::Draw(TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
    bool AQuickDraw, bool APrint, bool DoNotMove, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        SetBlockPen(*this, ACanvas, AQuickDraw, APrint);
        DrawInternal(ACanvas, APrint, DoNotMove);
        if (!APrint && !AQuickDraw && FSelected) {
            if (ADrawSelectedFrame)
                DrawSelectedFrame(ACanvas);
            if (ADrawCenterPoint)
                DrawCenterPoint(ACanvas, false);
        }
        // Unlike the frame, the label also appears in a quick draw. The count is current because
        // DrawInternal has just made the rows.
        if (!APrint && FSelected) {
            const int n = ChairsCount();
            const QString label = QString::number(n)
                + FOwner->GetLangText(n == 1 ? QStringLiteral("stuhl") : QStringLiteral("stuehle"),
                    QString());
            const QPoint c = pixelOf(*FOwner, GetCenterPoint());
            FOwner->DrawInfoLabel(label, QString(), ACanvas, c.x(), c.y(), 1);
        }
        if (!APrint && !AQuickDraw)
            DrawSelectedPoints(ACanvas);
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TChairs::DrawWhileCreating(TCanvas &ACanvas, std::uint8_t)
{
    SetPenPropertiesSettings_SELECTED(ACanvas);
    ACanvas.Brush().Style = platform::canvas::TBrushStyle::bsClear;
    // Drawn as a quick draw, which leaves the selection pen set above in place apart from its
    // width. The outline and dimensions below do not depend on the visibility test in Draw.
    Draw(ACanvas, false, false, true, false, false, true);
    if (Points.size() != 4)
        return;
    const QPoint p0 = pixelOf(*FOwner, Points[0]), p1 = pixelOf(*FOwner, Points[1]),
                 p2 = pixelOf(*FOwner, Points[2]), p3 = pixelOf(*FOwner, Points[3]);
    ACanvas.MoveTo(p0.x(), p0.y());
    ACanvas.LineTo(p1.x(), p1.y());
    ACanvas.LineTo(p2.x(), p2.y());
    ACanvas.LineTo(p3.x(), p3.y());
    ACanvas.LineTo(p0.x(), p0.y());
    DrawBlockDimensions(*this, ACanvas);
}

bool TChairs::IsClicked(
    const TMyPoint &LogicalClickPos, TCanvas *, TBaseShape *&AClickedShape, int ASensitivity)
{
    AClickedShape = nullptr;
    if (!std::isfinite(LogicalClickPos.X) || !std::isfinite(LogicalClickPos.Y))
        return false;
    const QPoint click = pixelOf(*FOwner, LogicalClickPos);
    // Searches the rows of the last build without laying them out again, so a block not yet drawn
    // or exported has nothing to hit.
    for (const TChairRowInfo &row : std::as_const(CHAIRrows)) {
        for (const TSingleChairInfo &c : row.Chairs) {
            if (LayoutItemHit(*FOwner, c, click, ASensitivity, true)) {
                AClickedShape = this;
                return true;
            }
        }
    }
    return false;
}

void TChairs::CreateExportItems()
{
    TExportUtils &exp = ExportUtilOf(*FOwner);
    exp.ClearItems();
    // Built here too, so the export does not depend on an earlier draw. The items take plan
    // coordinates, not pixels, and for each chair the fill is added before its lines.
    BuildRows();
    for (const TChairRowInfo &row : std::as_const(CHAIRrows)) {
        for (const TSingleChairInfo &c : row.Chairs) {
            for (const TMyPoint *p : { &c.p1, &c.p2, &c.p3, &c.p4 })
                AddHelpPoint(p->X, p->Y);
            if (FSolidFuellung)
                exp.AddFillPoly(
                    c.p1.X, c.p1.Y, c.p2.X, c.p2.Y, c.p3.X, c.p3.Y, c.p4.X, c.p4.Y, GetBrushColor());
            exp.AddLinie(c.p1.X, c.p1.Y, c.p2.X, c.p2.Y);
            exp.AddLinie(c.p2.X, c.p2.Y, c.p3.X, c.p3.Y);
            exp.AddLinie(c.p3.X, c.p3.Y, c.p4.X, c.p4.Y);
            exp.AddLinie(c.p4.X, c.p4.Y, c.p1.X, c.p1.Y);
            TMyPoint r1, r2;
            ChairBackrest(c, r1, r2);
            exp.AddLinie(r1.X, r1.Y, r2.X, r2.Y);
        }
    }
}

} // namespace plan
