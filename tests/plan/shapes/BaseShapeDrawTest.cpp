/*
 * Draws shapes onto a recording canvas and checks the result twice over: the list of recorded
 * calls shows how a shape was drawn, and the pixels show what can be seen. The fixture supplies
 * the plan, the canvas and helpers that turn pixel positions into plan points. Tests call clear()
 * between steps, because recorded calls and ink would otherwise carry over into the next check.
 * Two local shape classes throw from overridden methods, to show what state a failed drawing
 * leaves behind and which exception gets out.
 */
#include "ShapeDrawFixture.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RegionalSettings.h"

#include "plan/shapes/ShapeDrawSupport.h"
#include "platform/canvas/Region.h"
#include "platform/rtl/Exception.h"

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

using namespace plan;
using platform::canvas::TRecordingCanvas;

namespace {

using ShapeOutline = ShapeDrawFixture;

// A TColor keeps red in its lowest byte and blue in its third, so 0xFF0000 in the tests below is
// blue.
constexpr TColor red = 0x0000FF;
constexpr TColor green = 0x00FF00;

// The call's parentheses shield the commas of the braced list, so a check macro sees a single
// argument; the result also has the exact type of a recorded call's Args.
QList<int> args(std::initializer_list<int> values)
{
    return QList<int>(values);
}

// Every pixel of the text's colour within the area lies within one pixel of the glyph box,
// and there is at least one.
void expectInkInBox(const TRecordingCanvas &canvas, const QRect &box, TColor ink, const char *what,
    QRect area = QRect())
{
    int inside = 0, outside = 0;
    // One pixel of slack on each side allows for glyph edges that reach just past the measured
    // text box.
    const QRect near = box.adjusted(-1, -1, 1, 1);
    // A null area means the whole picture. A caller has to pass a smaller one when the ink has the
    // same colour as the background, or the background would count as stray ink.
    if (area.isNull())
        area = canvas.Picture().rect();
    // bottom() and right() of a QRect are the last row and column inside it, hence the inclusive
    // loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (canvas.Pixel(x, y) != ink)
                continue;
            (near.contains(x, y) ? inside : outside)++;
        }
    // Without this check a text that was never drawn would pass, since it has no pixel outside the
    // box either.
    EXPECT_GT(inside, 0) << what;
    EXPECT_EQ(outside, 0) << what;
}

} // namespace

TEST_F(ShapeOutline, StraightPointsGoInOnePolylineAndAnyBulgeSwitchesEverySegment)
{
    auto s = shape({ { 50, 50 }, { 150, 50 }, { 150, 120 } });
    s->FPen.Color = red;
    s->Draw(canvas, false, false, false, false, false, false);
    // The polyline's list repeats the point that MoveTo has already set, so its first segment has
    // no length.
    EXPECT_EQ(
        canvas.Lines(), (QStringList { "MoveTo(50,50)", "PolylineTo(50,50,150,50,150,120)" }));
    EXPECT_EQ(pixel(100, 50), red);
    EXPECT_EQ(pixel(150, 80), red);
    EXPECT_EQ(pixel(150, 120), platform::canvas::clWhite) << "a line leaves out its end pixel";

    struct Case
    {
        double Bulge0, Bulge1;
        int LineTos; // 22 for an arc, 1 for a straight segment
    };
    // With two segments, one arc gives 22 + 1 = 23 LineTo calls. NaN also ends the use of the
    // polyline, yet its segment is drawn straight, which gives 1 + 1 = 2.
    const Case cases[] = { { 0.5, 0, 22 + 1 }, { 0, -0.5, 1 + 22 },
        { std::numeric_limits<double>::quiet_NaN(), 0, 1 + 1 } };
    for (const Case &c : cases) {
        s->Points[0].bulge = c.Bulge0;
        s->Points[1].bulge = c.Bulge1;
        clear();
        s->Draw(canvas, false, false, false, false, false, false);
        EXPECT_TRUE(canvas.CallsNamed("PolylineTo").isEmpty()) << c.Bulge0;
        EXPECT_EQ(canvas.CallsNamed("LineTo").size(), c.LineTos) << c.Bulge0;
        // However an arc is divided, the last call has to land exactly on the shape's last point,
        // so that a following figure can join there.
        EXPECT_EQ(canvas.CallsNamed("LineTo").last().Args, args({ 150, 120 })) << c.Bulge0;
    }

    // Continuing a figure: no move to the first point.
    s->Points[0].bulge = 0;
    // The last case left Points[1].bulge at 0, so with the first bulge reset the shape is straight
    // throughout again.
    clear();
    s->Draw(canvas, false, false, false, false, true, false);
    EXPECT_TRUE(canvas.CallsNamed("MoveTo").isEmpty());
}

TEST_F(ShapeOutline, SelectedPointsGetFivePixelSquaresAndNothingDrawsWithoutPointsOrVisibility)
{
    auto s = shape({ { 60, 60 }, { 160, 60 } });
    s->Points[0].Selected = true;
    s->FPen.Color = red;
    s->Draw(canvas, false, false, false, false, false, false);
    EXPECT_EQ(canvas.CallsNamed("Rectangle").size(), 1);
    // The square runs from 60 - 2 to 60 + 3. A rectangle's right and bottom edges are exclusive,
    // so pixels 58 to 62 are covered, which makes five.
    EXPECT_EQ(canvas.CallsNamed("Rectangle").first().Args, args({ 58, 58, 63, 63 }));
    // These two corners lie on the last row and the last column, so they prove the full size of
    // the square.
    EXPECT_EQ(pixel(58, 62), red);
    EXPECT_EQ(pixel(62, 58), red);
    EXPECT_FALSE(inked(63, 58)) << "right edge outside";
    EXPECT_FALSE(inked(58, 63)) << "bottom edge outside";
    clear();
    // Called on its own, the routine draws the squares without the line between the points.
    s->DrawSelectedPoints(canvas);
    EXPECT_EQ(canvas.Lines(), (QStringList { "Rectangle(58,58,63,63)" }));

    clear();
    // The invisible shape and the empty one are drawn into the same recording, so the single check
    // below covers both.
    s->FPreCalcVisible = false;
    s->Draw(canvas, true, true, false, false, false, false);
    auto empty = shape({});
    empty->Draw(canvas, true, true, false, false, false, false);
    EXPECT_TRUE(canvas.Calls().isEmpty()) << canvas.Lines().join(' ').toStdString();
}

TEST_F(ShapeOutline, SolidFillUsesTheBrushAndIndexSevenFillsBlackOnTheScreenToo)
{
    cad.SetWorkspaceColor(0); // colour index 7 is white on this screen
    auto s = shape({ { 100, 100 }, { 200, 100 }, { 200, 200 }, { 100, 200 } });
    s->FBrush.Color = green;
    // FSolidFuellung is still off here, so the call must leave the pixels alone even though a
    // brush colour is set.
    s->DrawSolidFuellung(canvas, false, true);
    EXPECT_FALSE(inked(150, 150)) << "no fill without SolidFuellung";
    s->FSolidFuellung = true;
    s->DrawSolidFuellung(canvas, false, true);
    EXPECT_EQ(pixel(150, 150), green);
    // One pixel inside the corner shows that the fill reaches the outline and not just the middle.
    EXPECT_EQ(pixel(101, 101), green);
    EXPECT_FALSE(inked(250, 150));
    // The index takes precedence over FBrush.Color, which is still green: the next fill must come
    // out as 0, black.
    s->FBrushColorIndex = 7;
    s->DrawSolidFuellung(canvas, false, true);
    EXPECT_EQ(pixel(150, 150), 0);
    EXPECT_FALSE(canvas.InPath());

    // The region includes the top left corner pixel (100,100), while x = 210 lies beyond the right
    // side at 200. Building it must also end the path it needed.
    const auto region = s->GetRegionOfShape(canvas, false);
    EXPECT_TRUE(region->PtInRegion(150, 150));
    EXPECT_TRUE(region->PtInRegion(100, 100));
    EXPECT_FALSE(region->PtInRegion(210, 150));
    EXPECT_FALSE(canvas.InPath());
}

namespace {

// A shape that fails where the test asks it to: in its outline (after starting a figure) or
// when asked for its bounds.
class TFailingShape : public TBaseShape
{
public:
    using TBaseShape::TBaseShape;
    // Both switches start off, so the class behaves like TBaseShape until a test turns one on.
    bool FailOutline = false;
    bool FailBounds = false;
    void Draw(TCanvas &ACanvas, bool a, bool b, bool c, bool d, bool e, bool f) override
    {
        if (FailOutline) {
            // The figure is already begun when the exception leaves, so a path being recorded at
            // that moment holds an unfinished line that the caller has to discard.
            ACanvas.MoveTo(0, 0);
            ACanvas.LineTo(300, 300);
            throw platform::rtl::EConvertError(QStringLiteral("broken outline"));
        }
        TBaseShape::Draw(ACanvas, a, b, c, d, e, f);
    }
    // The hatch case relies on the hatch routine asking for the bounds through this virtual
    // method.
    TMyPoint GetTopLeft() const override
    {
        if (FailBounds)
            throw platform::rtl::EConvertError(QStringLiteral("broken bounds"));
        return TBaseShape::GetTopLeft();
    }
};

} // namespace

// A failure inside the fill, the region or the hatch leaves the canvas neither recording a
// path nor cut to the failed shape: the next shape still shows.
TEST_F(ShapeOutline, AFailureInFillRegionOrHatchLeavesTheCanvasReadyForTheNextShape)
{
    enum Routine { Fill, Region, Hatch };
    for (Routine routine : { Fill, Region, Hatch }) {
        clear();
        TFailingShape failing(&cad);
        for (QPoint p : { QPoint(20, 20), QPoint(80, 20), QPoint(80, 80), QPoint(20, 80) })
            failing.AddPoint(at(p.x(), p.y()));
        // Fill and hatch are both switched on, so that each routine gets past its early exit and
        // reaches the point of failure.
        failing.FSolidFuellung = true;
        failing.SetSchraffurFromLibrary(0);
        // Fill and region fail in the outline; for the hatch the outline stays sound and only the
        // bounds fail.
        failing.FailOutline = routine != Hatch;
        failing.FailBounds = routine == Hatch;
        switch (routine) {
        case Fill:
            // The exception has to reach the caller: tidying up the canvas must not swallow it.
            EXPECT_THROW(failing.DrawSolidFuellung(canvas, false, true), platform::rtl::Exception);
            break;
        case Region:
            EXPECT_THROW(failing.GetRegionOfShape(canvas, false), platform::rtl::Exception);
            break;
        case Hatch:
            EXPECT_THROW(failing.DrawSchraffur(canvas, false, nullptr), platform::rtl::Exception);
            break;
        }
        EXPECT_FALSE(canvas.InPath()) << routine;
        EXPECT_FALSE(canvas.ClipRegion().has_value()) << routine;

        // This line lies wholly outside the failed square from 20 to 80, so a clip left over from
        // that square would hide it.
        auto next = shape({ { 200, 150 }, { 300, 150 } });
        next->FPen.Color = red;
        next->Draw(canvas, false, false, false, false, false, false);
        EXPECT_EQ(pixel(250, 150), red) << "routine " << routine;
    }
}

TEST_F(ShapeOutline, CreationRubberBandInBothModes)
{
    auto s = shape({ { 100, 100 } });
    // One point gives no segment yet, so the rubber band is a single blue pixel.
    s->DrawWhileCreating(canvas, 1);
    ASSERT_EQ(canvas.CallsNamed("SetPixel").size(), 1);
    EXPECT_EQ(canvas.CallsNamed("SetPixel").first().Args, args({ 100, 100, 0xFF0000 }));
    EXPECT_EQ(pixel(100, 100), 0xFF0000);

    s->AddPoint(at(200, 100));
    s->AddPoint(at(200, 180));
    // Adds a segment from the last point back to the first, the third pair in the list expected
    // below.
    s->FCloseLastPoints = true;
    clear();
    s->DrawWhileCreating(canvas, 1);
    // Only moves and lines are kept, because pen changes or other calls between them don't matter
    // here.
    QStringList moves;
    for (const QString &line : canvas.Lines()) {
        if (line.startsWith("MoveTo") || line.startsWith("LineTo"))
            moves << line;
    }
    // Each segment starts with its own MoveTo, even where the pen already stands there. Only the
    // first six entries are compared.
    EXPECT_EQ(moves.mid(0, 6),
        (QStringList { "MoveTo(100,100)", "LineTo(200,100)", "MoveTo(200,100)", "LineTo(200,180)",
            "MoveTo(200,180)", "LineTo(100,100)" }));
    EXPECT_EQ(canvas.CallsNamed("LineTo").first().Pen.Width, 4);
    EXPECT_EQ(canvas.CallsNamed("LineTo").first().Pen.Color, 0xFF0000);
    // Row 101 lies beside the line at y = 100, so a pen one pixel wide would leave it blank.
    EXPECT_EQ(pixel(150, 101), 0xFF0000) << "4 pixels wide";

    // Mode 0 adds the last segment's dimension and the angle at the second-to-last point.
    clear();
    s->DrawWhileCreating(canvas, 0);
    QStringList texts;
    for (const auto &call : canvas.CallsNamed("TextOut"))
        texts << call.Text;
    // The expected text is the distance rounded to two decimals: 80 pixels are about 2.1167 m,
    // which becomes 2.12, written with the regional decimal sign.
    const QString segment = platform::rtl::FloatToStr(
        std::round(double(PointDistance(s->Points[1], s->Points[2])) * 100) / 100,
        platform::rtl::RegionalSettings());
    EXPECT_TRUE(texts.filter(segment).size() >= 1)
        << segment.toStdString() << " in " << texts.join('|').toStdString();
    EXPECT_TRUE(texts.filter(QStringLiteral("°")).size() == 1) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.filter(QStringLiteral("Länge=")).size() == 1)
        << texts.join('|').toStdString();
}

TEST_F(ShapeOutline, LengthLabelWordingOnScreenAndPaper)
{
    auto s = shape({ { 100, 200 }, { 200, 200 } });
    // 100 pixels at 1:100 are 2.6458 m: two decimals, the regional comma.
    const QString value = QStringLiteral("2,65");
    s->DrawLaengenInfo(canvas, s->Points.last(), false);
    auto out = canvas.CallsNamed("TextOut");
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].Text, QStringLiteral("Länge=") + value + QStringLiteral(" m"));
    EXPECT_EQ(out[0].FontColor, platform::canvas::clWhite);
    // The text's own extent is halved in whole pixels, and the vertical centre is 200 - 50 = 150.
    const QSize size = canvas.TextExtent(out[0].Text);
    // Centred 50 pixels above the point.
    EXPECT_EQ(out[0].Args, args({ 200 - size.width() / 2, 150 - size.height() / 2 }));
    const auto box = canvas.CallsNamed("FillRect");
    ASSERT_EQ(box.size(), 1);
    // The label is white like the canvas, so the search is limited to the grey box. The box's
    // right and bottom edges are exclusive, hence the - 1 for QRect's inclusive corner.
    expectInkInBox(canvas, QRect(out[0].Args[0], out[0].Args[1], size.width(), size.height()),
        platform::canvas::clWhite, "screen label",
        QRect(QPoint(box[0].Args[0], box[0].Args[1]),
            QPoint(box[0].Args[2] - 1, box[0].Args[3] - 1)));
    EXPECT_EQ(pixel(200 - size.width() / 2, 150), platform::canvas::clGray) << "grey box";

    clear();
    cad.SetLanguage(lgEnglish);
    canvas.Font().Color = 0; // the printer's text colour is the caller's
    s->DrawLaengenInfo(canvas, s->Points.last(), true);
    out = canvas.CallsNamed("TextOut");
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].Text, QStringLiteral("Length= ") + value + QStringLiteral(" m"));
    // On paper the text starts at the point itself, without the centring or the shift of 50
    // pixels.
    EXPECT_EQ(out[0].Args, args({ 200, 200 }));
    // A recorded call keeps the brush it was made with, so the grey can be checked although the
    // canvas has its white brush back afterwards.
    EXPECT_EQ(out[0].Brush.Color, 0xC0C0C0);
    const QSize printed = canvas.TextExtent(out[0].Text);
    expectInkInBox(canvas, QRect(200, 200, printed.width(), printed.height()), 0, "printed label");
    EXPECT_EQ(canvas.Brush().Color, platform::canvas::clWhite) << "brush colour restored";

    // One point, or more than 100 selected shapes: no label.
    clear();
    shape({ { 100, 200 } })->DrawLaengenInfo(canvas, s->Points.last(), false);
    // 101 is the first count above the limit. The length label is then left out even for s, which
    // has two points.
    for (int i = 0; i < 101; ++i)
        add(shape({ { 10, 10 }, { 20, 20 } }))->SetSelected(true);
    cad.Paint();
    s->DrawLaengenInfo(canvas, s->Points.last(), false);
    EXPECT_TRUE(canvas.Calls().isEmpty()) << canvas.Lines().join(' ').toStdString();
}

TEST_F(ShapeOutline, CentreMarkFollowsTheControlsSwitchAndHotColour)
{
    auto s = shape({ { 100, 100 }, { 200, 160 } });
    s->DrawCenterPoint(canvas, false);
    ASSERT_EQ(canvas.CallsNamed("Ellipse").size(), 1);
    // The centre is (150,130). The circle runs from 8 before it to 9 after it with exclusive
    // edges, so it is 17 pixels wide and has a true middle pixel.
    EXPECT_EQ(canvas.CallsNamed("Ellipse").first().Args, args({ 142, 122, 159, 139 }));
    EXPECT_EQ(canvas.CallsNamed("Ellipse").first().Pen.Color, 0xC0C0C0);
    clear();
    s->DrawCenterPoint(canvas, true);
    EXPECT_EQ(canvas.CallsNamed("Ellipse").first().Pen.Color, 0x4080FF);
    clear();
    // The plan's switch outranks the hot flag: nothing is drawn although the flag is true.
    cad.ShowCenterPoint = false;
    s->DrawCenterPoint(canvas, true);
    EXPECT_TRUE(canvas.Calls().isEmpty());
}

TEST_F(ShapeOutline, BulgeLineAndInfoLabelOfTheControl)
{
    struct Case
    {
        QPointF From, To;
        double Bulge;
        int LineTos;
        QList<int> Last;
    };
    // The fractional end tells the two ways apart: 150.7 becomes 150 when truncated and 151 when
    // rounded. A bulge of 0.001 and an infinite one both fall back to a straight line.
    const Case cases[] = {
        { { 50, 50 }, { 150.7, 50.2 }, 0.001, 1, { 150, 50 } }, // straight: truncated end
        { { 50, 50 }, { 150.7, 50.2 }, 0.5, 22, { 151, 50 } }, // arc: rounded points
        { { 50, 50 }, { 51, 51 }, 1.0, 1, { 51, 51 } }, // shorter than 2 pixels both ways
        { { 50, 50 }, { 150, 50 }, std::numeric_limits<double>::infinity(), 1, { 150, 50 } },
    };
    for (const Case &c : cases) {
        clear();
        // The start position is set first and its record dropped, so a MoveTo counted below can
        // only come from LineToWithBulge.
        canvas.MoveTo(50, 50);
        canvas.ClearCalls();
        const TMyPoint a = at(c.From.x(), c.From.y()), b = at(c.To.x(), c.To.y());
        cad.LineToWithBulge(canvas, a.X, a.Y, b.X, b.Y, c.Bulge);
        const auto lines = canvas.CallsNamed("LineTo");
        EXPECT_EQ(canvas.CallsNamed("MoveTo").size(), 0) << c.Bulge;
        ASSERT_EQ(lines.size(), c.LineTos) << c.Bulge;
        EXPECT_EQ(lines.last().Args, c.Last) << c.Bulge;
        // The bow's height is half the chord times the bulge, 50 × 0.5 = 25. abs() accepts either
        // side, and the tolerance covers rounding and a twelfth point that need not be the exact
        // middle.
        if (c.LineTos == 22) {
            // Bulge 0.5 over a chord of 100 pixels bows 25 pixels out in the middle.
            EXPECT_NEAR(std::abs(lines[11].Args[1] - 50), 25, 1);
        }
    }

    clear();
    // The font size is set before measuring, because the expected boxes are built from these
    // extents.
    canvas.Font().SetSize(8);
    const QSize one = canvas.TextExtent("first"), two = canvas.TextExtent("second line");
    cad.DrawInfoLabel("first", "second line", canvas, 40, 30, 0);
    const auto boxes = canvas.CallsNamed("FillRect");
    ASSERT_EQ(boxes.size(), 2);
    // Mode 0 puts the box's top left corner at the given point and adds 10 pixels to the text's
    // width and 5 to its height.
    EXPECT_EQ(boxes[0].Args, args({ 40, 30, 40 + one.width() + 10, 30 + one.height() + 5 }));
    // The second box starts where the first one's exclusive bottom edge ends, so the two touch
    // without a gap or an overlap.
    const int top2 = 30 + one.height() + 5;
    EXPECT_EQ(boxes[1].Args, args({ 40, top2, 40 + two.width() + 10, top2 + two.height() + 5 }));
    EXPECT_EQ(boxes[0].Brush.Color, platform::canvas::clGray);
    EXPECT_EQ(pixel(40, 30), platform::canvas::clGray);
    EXPECT_FALSE(inked(40 + one.width() + 10, 30)) << "right edge outside";

    clear();
    cad.DrawInfoLabel("centred", QString(), canvas, 200, 100, 1);
    const QSize c = canvas.TextExtent("centred");
    ASSERT_EQ(canvas.CallsNamed("FillRect").size(), 1);
    // Mode 1 centres the box on the point and halves in whole pixels: a text 41 by 13 gives 23 to
    // each side and 6 up and down. The empty second text gets no box.
    EXPECT_EQ(canvas.CallsNamed("FillRect")[0].Args,
        args({ 200 - (c.width() + 5) / 2, 100 - c.height() / 2, 200 + (c.width() + 5) / 2,
            100 + c.height() / 2 }));
    clear();
    // A mode other than 0 and 1 draws nothing at all.
    cad.DrawInfoLabel("x", "y", canvas, 200, 100, 2);
    EXPECT_TRUE(canvas.Calls().isEmpty());
}

namespace {

// A shape whose selection frame fails with the given exception.
class TFailingFrame : public TBaseShape
{
public:
    using TBaseShape::TBaseShape;
    // Must be set before the frame is drawn, since calling an empty std::function throws
    // std::bad_function_call.
    std::function<void()> Raise;
    void DrawSelectedFrame(TCanvas &) override { Raise(); }
};

} // namespace

// A failure of the platform's exception family inside the outline goes to the error log,
// which raises it again with its message; other exceptions pass on as they are.
TEST_F(ShapeOutline, DrawingFailuresLeaveDrawThroughTheErrorLog)
{
    TFailingFrame s(&cad);
    s.AddPoint(at(10, 10));
    s.AddPoint(at(50, 50));
    // Draw gets to the frame, and so to Raise, with the shape selected and its first flag true.
    s.SetSelected(true);
    s.Raise = [] { throw platform::rtl::EConvertError(QStringLiteral("frame failed")); };
    // The handler for the derived type stands first; behind the one for Exception it would never
    // be reached. It tells the original exception from the one the error log raises.
    try {
        s.Draw(canvas, true, false, false, false, false, false);
        ADD_FAILURE() << "no exception";
    } catch (const platform::rtl::EConvertError &) {
        ADD_FAILURE() << "the original exception left Draw";
    } catch (const platform::rtl::Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("frame failed"));
    }
    // This type is outside the platform's family, so Draw has to let it through with its type
    // unchanged.
    s.Raise = [] { throw std::runtime_error("not ours"); };
    EXPECT_THROW(s.Draw(canvas, true, false, false, false, false, false), std::runtime_error);
}
