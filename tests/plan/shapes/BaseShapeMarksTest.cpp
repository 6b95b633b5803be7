/*
 * Checks what a plan shape paints besides its own line: arrow heads, the frame and name of a
 * selected shape, and the marks the mouse can grab. The tests build shapes through the fixture,
 * draw them on a recording canvas and compare both the logged calls and the resulting pixels;
 * arrow heads are checked as export items too. Canvas and plan state carry on within a test, so
 * the log is emptied before a new count and the marks are recomputed after a switch changes.
 */
#include "ShapeDrawFixture.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RegionalSettings.h"

#include "plan/shapes/ShapeDrawSupport.h"

#include <cmath>

using namespace plan;

namespace {

using ShapeMarks = ShapeDrawFixture;

constexpr TColor red = 0x0000FF;

QList<int> args(std::initializer_list<int> values)
{
    return QList<int>(values);
}

} // namespace

// Heads of 12 pixels (2.5 mm at zoom 1) on a line from (100, 100) to (300, 100), at both ends.
TEST_F(ShapeMarks, FiveArrowHeadsAtBothEnds)
{
    struct Case
    {
        int Type;
        QString Call;
        QList<int> First, Last;
    };
    // Type 1 has arms of 12 pixels at 30 degrees to the line: 12 * cos 30 = 10.4 gives x = 110, 12
    // * sin 30 = 6 gives y = 94 and 106. The heads at the last point are turned by half a circle,
    // so (110, 106) becomes (290, 94). Corner order matters, as the argument lists are compared
    // whole.
    const Case cases[] = {
        { 1, "Polygon", { 100, 100, 110, 106, 110, 94 }, { 300, 100, 290, 94, 290, 106 } },
        { 3, "Ellipse", { 100, 94, 112, 106 }, { 288, 94, 300, 106 } },
        { 4, "Polygon", { 100, 106, 100, 94, 112, 94, 112, 106 },
            { 300, 94, 300, 106, 288, 106, 288, 94 } },
        { 5, "Polygon", { 100, 100, 106, 106, 112, 100, 106, 94 },
            { 300, 100, 294, 94, 288, 100, 294, 106 } },
    };
    for (const Case &c : cases) {
        clear();
        auto s = shape({ { 100, 100 }, { 300, 100 } });
        s->FPen.Color = red;
        s->FPen.Style = TPenStyle::psDash;
        s->FArrowType = c.Type;
        s->FArrowPoints = 2;
        s->Draw(canvas, false, false, false, false, false, false);
        const auto heads = canvas.CallsNamed(c.Call);
        ASSERT_EQ(heads.size(), 2) << c.Type;
        EXPECT_EQ(heads[0].Args, c.First) << c.Type;
        EXPECT_EQ(heads[1].Args, c.Last) << c.Type;
        EXPECT_EQ(heads[0].Brush.Color, red) << "filled in the pen's colour, type " << c.Type;
        EXPECT_EQ(heads[0].Pen.Style, TPenStyle::psSolid) << c.Type;
        EXPECT_EQ(canvas.Pen().Style, TPenStyle::psDash) << "pen style restored, type " << c.Type;
        // The inside of each head is filled.
        EXPECT_EQ(pixel(c.Type == 1 ? 106 : 104, 102), red) << c.Type;
        // The wedge of type 1 is narrow near its tip: 4 pixels in, its half height is 2.4 and y =
        // 102 lies close to the outline; 6 pixels in it is 3.6.
        EXPECT_EQ(pixel(c.Type == 1 ? 294 : 296, 102), red) << c.Type;
        EXPECT_FALSE(inked(c.Type == 5 ? 106 : 104, 92)) << c.Type;
    }
    // The dot touches the tip: its box starts at the tip's pixel.
    // Type 2: two lines from the tip, nothing filled between them.
    clear();
    auto open = shape({ { 100, 100 }, { 300, 100 } });
    open->FPen.Color = red;
    open->FArrowType = 2;
    open->FArrowPoints = 0;
    open->Draw(canvas, false, false, false, false, false, false);
    EXPECT_EQ(pixel(105, 103), red);
    EXPECT_EQ(pixel(105, 97), red);
    EXPECT_FALSE(inked(108, 101)) << "not filled";
    EXPECT_TRUE(canvas.CallsNamed("Polygon").isEmpty());
    EXPECT_FALSE(inked(295, 97)) << "no head at the last point";
    // Unknown types, a zero length or a single point draw no head.
    for (auto [type, length] : { std::pair { 6, 2.5 }, std::pair { 1, 0.0 } }) {
        clear();
        open->FArrowType = type;
        open->FArrowLengthMM = length;
        // DrawArrow is called directly, because Draw would log the line itself. The first pair is
        // refused for its type despite a usable length, the second for its length despite a valid
        // type.
        open->DrawArrow(canvas, false);
        EXPECT_TRUE(canvas.Calls().isEmpty()) << type;
    }
}

TEST_F(ShapeMarks, ArrowHeadsInTheExportListStayInMetres)
{
    auto s = shape({ { 100, 100 }, { 300, 100 } });
    TExportUtils &list = ExportUtilOf(cad);
    // A stale item, so that the empty list afterwards proves that CreateExportItems clears before
    // it fills. The later counts 1, 4 and 1 depend on that too.
    list.AddLinie(0, 0, 1, 1);
    s->CreateExportItems();
    EXPECT_TRUE(list.ExportItems.isEmpty()) << "cleared without arrows";

    const TMyPoint tip = s->Points.last();
    const double L = metres(12);
    s->FArrowType = 3;
    s->CreateExportItems();
    ASSERT_EQ(list.ExportItems.size(), 1);
    EXPECT_EQ(list.ExportItems[0].ItemType, epCircle);
    EXPECT_EQ(list.ExportItems[0].P1, (TMyExPoint { tip.X, tip.Y })) << "centred on the tip";
    EXPECT_NEAR(list.ExportItems[0].Radius, L / 2, 1e-6);

    s->FArrowType = 2;
    s->FArrowPoints = 2;
    s->CreateExportItems();
    ASSERT_EQ(list.ExportItems.size(), 4);
    for (const TExportItem &item : list.ExportItems)
        EXPECT_EQ(item.ItemType, epLine);
    // Items 0 and 1 belong to the head at the first point, so item 2 is the first arm at the last
    // one. It runs back from the tip by L * cos 30; the sideways part is L * sin 30 = L / 2, with
    // either side accepted.
    EXPECT_NEAR(list.ExportItems[2].P2.X, tip.X - L * std::cos(M_PI / 6), 1e-5);
    EXPECT_NEAR(std::abs(list.ExportItems[2].P2.Y - tip.Y), L / 2, 1e-5);

    s->FArrowType = 4;
    s->FArrowPoints = 1;
    s->FPen.Color = red;
    s->FColorIndex = 0;
    s->CreateExportItems();
    ASSERT_EQ(list.ExportItems.size(), 1);
    EXPECT_EQ(list.ExportItems[0].ItemType, epMultiFillPoly);
    EXPECT_EQ(list.ExportItems[0].FColor, red);
    ASSERT_EQ(list.ExportItems[0].MultiPoints.size(), 4);
    EXPECT_NEAR(list.ExportItems[0].MultiPoints[2].X, tip.X - L, 1e-5);
}

TEST_F(ShapeMarks, SelectionFrameNameAndTheTenMarks)
{
    auto *s = add(shape({ { 100, 100 }, { 200, 150 } }));
    s->SetSelected(true);
    s->FName = QStringLiteral("Wand");
    s->DrawSelectedFrame(canvas);
    ASSERT_EQ(canvas.CallsNamed("RoundRect").size(), 1);
    // The bounds 100..200 by 100..150, grown by 2 pixels on each side.
    EXPECT_EQ(canvas.CallsNamed("RoundRect")[0].Args, args({ 98, 98, 202, 152, 10, 10 }));
    EXPECT_EQ(canvas.CallsNamed("RoundRect")[0].Pen.Style, TPenStyle::psDash);
    EXPECT_EQ(canvas.CallsNamed("RoundRect")[0].Pen.Color, 0xC0C0C0);
    const auto name = canvas.CallsNamed("TextOut");
    ASSERT_EQ(name.size(), 1);
    EXPECT_EQ(name[0].Text, QStringLiteral("Wand"));
    EXPECT_EQ(name[0].FontColor, 0xC0C0C0);
    EXPECT_EQ(name[0].Args, args({ 200 - canvas.TextWidth("Wand"), 153 }));

    // Top left corners of the marks, clockwise from the top left one, so 0, 2, 4 and 6 are
    // corners. A 7 pixel square stands 5 pixels off the bounds: 100 - 5 - 7 = 88 and 200 + 5 =
    // 205; in the middle, 150 - 3 = 147. Mark 8 lies beyond mark 4, at 205 + 7 + 2 = 214.
    const int expected[9][2] = { { 88, 88 }, { 147, 88 }, { 205, 88 }, { 205, 122 }, { 205, 155 },
        { 147, 155 }, { 88, 155 }, { 88, 122 }, { 214, 164 } };
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(s->OperationMark(i).Position, i);
        EXPECT_EQ(s->OperationMark(i).X, expected[i][0]) << "mark " << i;
        EXPECT_EQ(s->OperationMark(i).Y, expected[i][1]) << "mark " << i;
    }
    // Filled 7 x 7 squares in the workspace's contrast colour (black on white).
    EXPECT_EQ(pixel(88, 88), 0);
    EXPECT_EQ(pixel(94, 94), 0);
    EXPECT_FALSE(inked(95, 91)) << "right edge outside";
    EXPECT_FALSE(inked(91, 95)) << "bottom edge outside";
    EXPECT_EQ(canvas.CallsNamed("Ellipse")[0].Args, args({ 214, 164, 230, 180 }));

    struct Hit
    {
        QPoint Pixel;
        int Mark;
    };
    // A mark is hit from its first pixel to its last: mark 0 covers 88 to 94, so 95 misses, and
    // mark 8 covers 214 to 229, so 230 misses.
    const Hit hits[] = { { { 88, 88 }, 0 }, { { 94, 94 }, 0 }, { { 95, 94 }, -1 },
        { { 150, 90 }, 1 }, { { 207, 124 }, 3 }, { { 211, 161 }, 4 }, { { 214, 164 }, 8 },
        { { 229, 179 }, 8 }, { { 230, 170 }, -1 }, { { 150, 125 }, -1 } };
    platform::canvas::TRect area { 1, 2, 3, 4 };
    for (const Hit &h : hits) {
        EXPECT_EQ(s->CheckMouseIfOverOpMark(at(h.Pixel.x(), h.Pixel.y()), area), h.Mark)
            << h.Pixel.x() << "," << h.Pixel.y();
    }
    EXPECT_EQ(area, (platform::canvas::TRect { 1, 2, 3, 4 }));
    screenshot(QStringLiteral("shape-frame-and-marks.png"));
}

TEST_F(ShapeMarks, ProportionalScalingGroupSwitchHotMarksAndShapesWithoutExtent)
{
    auto *s = add(shape({ { 100, 100 }, { 200, 150 } }));
    s->SetSelected(true);
    cad.ScaleProportional = true;
    s->InitOperationMarks();
    s->DrawOperationMarks(canvas);
    EXPECT_EQ(canvas.CallsNamed("FillRect").size(), 4) << "only the corners";
    EXPECT_FALSE(inked(150, 90));
    for (int edge = 0; edge < 8; ++edge) {
        canvas.ClearCalls();
        s->DrawHotOperationMark(canvas, edge, 0x00FF00);
        EXPECT_EQ(canvas.CallsNamed("FillRect").size(), edge % 2 == 0 ? 1 : 0) << edge;
    }
    // Painted when edge was 2 and still there, since ClearCalls empties the log but leaves the
    // pixels.
    EXPECT_EQ(pixel(205, 88), 0x00FF00);
    canvas.ClearCalls();
    s->DrawHotOperationMark(canvas, 8, 0x00FF00);
    ASSERT_EQ(canvas.CallsNamed("Ellipse").size(), 1);
    EXPECT_EQ(canvas.CallsNamed("Ellipse")[0].Pen.Color, platform::canvas::clWhite);
    EXPECT_EQ(canvas.CallsNamed("Ellipse")[0].Brush.Color, 0x00FF00);

    // The group switch appears with a second selected shape.
    cad.ScaleProportional = false;
    cad.EnableDynamicGroupSwitching = true;
    s->InitOperationMarks();
    // Mark 9 sits on the row of mark 8, 22 pixels to its left: 214 - 22 = 192.
    EXPECT_EQ(s->OperationMark(9).X, 192);
    EXPECT_EQ(s->OperationMark(9).Y, 164);
    clear();
    s->DrawOperationMarks(canvas);
    EXPECT_EQ(canvas.CallsNamed("FillRect").size(), 8) << "no switch for one shape";
    add(shape({ { 10, 10 }, { 20, 20 } }))->SetSelected(true);
    clear();
    s->DrawOperationMarks(canvas);
    EXPECT_GE(canvas.CallsNamed("FillRect").size(), 9);
    EXPECT_TRUE(inked(200, 172));

    // Bounds on one pixel: no marks, no hits.
    auto dot = shape({ { 50, 50 } });
    dot->AddPoint(at(50.2, 50.1));
    dot->InitOperationMarks();
    EXPECT_EQ(dot->OperationMark(0).Position, -1);
    clear();
    dot->DrawOperationMarks(canvas);
    dot->DrawHotOperationMark(canvas, 0, 0x00FF00);
    EXPECT_TRUE(canvas.Calls().isEmpty());
    platform::canvas::TRect area;
    // Where marks 0 and 8 would be for bounds at 50, namely 50 - 12 = 38 and 50 + 14 = 64, and the
    // point itself.
    for (QPoint p : { QPoint(38, 38), QPoint(50, 50), QPoint(64, 64) })
        EXPECT_EQ(dot->CheckMouseIfOverOpMark(at(p.x(), p.y()), area), -1);
}

TEST_F(ShapeMarks, ScreenshotOfTheFiveHeads)
{
    for (int type = 1; type <= 5; ++type) {
        // The lines drop 10 pixels over their length, so the heads are also seen slightly turned.
        auto s = shape({ { 60, 40 * type }, { 300, 40 * type + 10 } });
        s->FArrowType = type;
        s->FArrowPoints = 2;
        s->FArrowLengthMM = 5;
        s->FPen.Color = 0x803000;
        s->FColorIndex = 0;
        s->Draw(canvas, false, false, false, false, false, false);
    }
    EXPECT_TRUE(inked(60, 40));
    screenshot(QStringLiteral("shape-arrow-heads.png"));
}
