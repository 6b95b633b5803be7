/*
 * Checks how a TZokCad turns plan metres into pixels and back, and how zoom, ratio, scrolling,
 * page size and screen density feed into that. A plan length is divided by the ratio to give
 * paper, multiplied by zoom and pixels per inch to give pixels, then shifted by the scroll
 * position and a margin of 20 pixels. Zoom and page size also set the scroll range, to which
 * scroll positions are clamped. Expected values are mostly written as the arithmetic behind them,
 * so a changed constant shows up as a number. The last test drives the same conversions to extreme
 * inputs, where results must stay finite and within the pixel limit.
 */
#include "plan/document/ZokCad.h"

#include "platform/canvas/ScreenDensity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace plan;
using platform::canvas::FixedScreenDensity;
using platform::canvas::TCanvas;

namespace {

// Fixed densities keep the expected pixels independent of the machine's screen. The controls are
// handed the address, so these objects live at namespace scope and outlast the controls of the
// tests.
const FixedScreenDensity density96(96);
const FixedScreenDensity density144(144);
// 134,217,728 pixels, the size at which integer pixel results are expected to stop growing, well
// inside the range of a 32-bit int.
constexpr int pixelLimit = 1 << 27;

// A control at 96 pixels per inch at 1 : 100, shown 800 by 600 pixels.
struct ViewFixture : ::testing::Test
{
    TZokCad cad { &density96 };

    void SetUp() override
    {
        // At 1 : 100 one metre of plan is 10 mm of paper, which is 10 x 96 / 25.4 = 37.795 pixels
        // at zoom 1. Many numbers below rest on this.
        cad.SetRatio(100);
        cad.SetClientSize(800, 600);
    }
};

using ZokCadView = ViewFixture;

} // namespace

TEST_F(ZokCadView, PlanPointToPixelAndBackAsSingle)
{
    // 1 m gives 37.795 pixels and 2 m give 75.591; the margin of 20 added to each makes 57.795 and
    // 95.591.
    const TMyPoint p = cad.DrawPointFromLogical(MyPoint(1, 2));
    EXPECT_EQ(p.X, 57.795277f);
    EXPECT_EQ(p.Y, 95.590553f);
    EXPECT_FALSE(p.Moveable) << "only X and Y of the result are written";

    const TMyPoint s = cad.DrawPointFromLogical(MySPoint(1, 2));
    EXPECT_EQ(s.X, p.X);
    EXPECT_EQ(s.Y, p.Y);

    // The pixel was already rounded to single precision, so the way back is compared within a few
    // units in the last place and not exactly.
    const TMyPoint back = cad.LogicalFromDrawPoint(p);
    EXPECT_FLOAT_EQ(back.X, 1.0f);
    EXPECT_FLOAT_EQ(back.Y, 2.0f);

    // Scrolling moves the pixel, not the plan point.
    cad.SetTopLeft(10, 30);
    const TMyPoint scrolled = cad.DrawPointFromLogical(MyPoint(1, 2));
    // The expected sum is worked out in double and rounded to single once. As the comparison is
    // exact, an extra rounding on the way could make it fail.
    EXPECT_EQ(scrolled.X, float(37.795275590551178 - 10 + 20));
    EXPECT_EQ(scrolled.Y, float(75.590551181102356 - 30 + 20));
}

TEST_F(ZokCadView, LengthsOnPaperAndPlan)
{
    // Zoom 2 at 1 : 100 acts like a scale of 1 : 50, hence the 100 / 2.0 in the next line: 1 m is
    // 20 mm on the screen, about 75.6 pixels.
    cad.SetZoom(2);
    EXPECT_DOUBLE_EQ(cad.GetPixelFromMeter(1), 1000 * 96 / ((100 / 2.0) * 25.4));
    EXPECT_DOUBLE_EQ(cad.GetMeterFromPixel(cad.GetPixelFromMeter(1.5)), 1.5);
    // The FZ form uses the zoom it is given and not the stored 2: 96 pixels at zoom 1 are one inch
    // of paper, or 2.54 m of plan.
    EXPECT_DOUBLE_EQ(cad.GetMeterFromPixelFZ(96, 1), 96 / 96.0 * 100 * 25.4 / 1000);
    // Without the ratio the length is taken as paper size: 0.001 m is 1 mm of paper, about 7.56
    // pixels at zoom 2.
    EXPECT_DOUBLE_EQ(cad.GetPixelFromMeterWithoutRatio(0.001), 0.001 * 1000 * 96 / (0.5 * 25.4));
    TCanvas &canvas = cad.GetCanvas();
    EXPECT_DOUBLE_EQ(cad.GetFontSizeFromMeterWithoutRatio(canvas, 0.001),
        cad.GetPixelFromMeterWithoutRatio(0.001));
    EXPECT_DOUBLE_EQ(cad.GetMilimeterFromPixel(96, canvas, false), 0.5 * 25.4);
    EXPECT_NEAR(cad.GetMilimeterFromMeter(2), 20.0, 1e-12) << "2 m at 1 : 100 are 20 mm of paper";
    EXPECT_EQ(cad.GetPixelFromMilimeter(25.4), 192);
    EXPECT_DOUBLE_EQ(cad.GetZoomReferenceSnapWidth(), 0.05);

    // The page size in metres depends on the ratio but not on the zoom: 420 mm x 100 = 42 m,
    // although the zoom is 2 here.
    const TMyPoint page = cad.GetPageDimensionInMeter();
    EXPECT_FLOAT_EQ(page.X, 42.0f);
    EXPECT_FLOAT_EQ(page.Y, 29.7f);
    EXPECT_EQ(cad.GetLogExt(), TPoint(3175, 2245)); // 420 and 297 mm at 2 x 96 / 25.4
}

TEST_F(ZokCadView, ZoomClampsAndKeepsItsValueForNaN)
{
    struct Case
    {
        float value;
        float stored;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { 500000, 400000 },
        { 0.001f, 0.01f },
        { 0, 0.01f },
        { -5, 0.01f },
        { inf, 400000 },
        { -inf, 0.01f },
        { 3, 3 },
    };
    for (const Case &c : cases) {
        // Going back to 1 before each call makes sure the stored value comes from this case.
        // Several neighbouring cases end at 0.01, so a call that did nothing could otherwise pass.
        cad.SetZoom(1);
        cad.SetZoom(c.value);
        EXPECT_EQ(cad.Zoom(), c.stored) << "zoom " << c.value;
        cad.SetZoom(1);
        cad.wrldPt = MyPoint(1, 1);
        cad.SetZoomKeepingPoint(c.value);
        EXPECT_EQ(cad.Zoom(), c.stored) << "wheel zoom " << c.value;
    }

    int events = 0;
    cad.OnZoomFactorChanged = [&](TObject *sender) {
        EXPECT_EQ(sender, &cad);
        ++events;
    };
    // The loop left the zoom at 3, so this is a real change and fires the one event counted below.
    // The two NaN calls must add none.
    cad.SetZoom(2.5f);
    cad.SetZoom(std::nanf(""));
    cad.SetZoomKeepingPoint(std::nanf(""));
    EXPECT_EQ(cad.Zoom(), 2.5f);
    EXPECT_EQ(events, 1) << "a zoom that is not a number changes nothing";
}

TEST_F(ZokCadView, BadRatiosKeepTheOldOneAndConversionsFinite)
{
    const float bad[] = { 0, -100, std::nanf(""), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity() };
    // The fixture set the ratio to 100, and each rejected value must leave it there. A stored 0 or
    // NaN would reach the divisions of the later conversions.
    for (const float ratio : bad) {
        cad.SetRatio(ratio);
        EXPECT_EQ(cad.Ratio(), 100.0f) << "ratio " << ratio;
    }
    cad.SetRatio(250);
    EXPECT_EQ(cad.Ratio(), 250.0f);

    // Explicit zooms of the conversions that take one.
    TCanvas &canvas = cad.GetCanvas();
    // These zooms are passed straight to the conversions and so do not go through the clamping of
    // SetZoom. The conversions have to cope with them on their own.
    for (const double zoom : { 0.0, -1.0, double(std::nanf("")), HUGE_VAL, -HUGE_VAL }) {
        EXPECT_TRUE(std::isfinite(cad.GetMeterFromPixelFZ(100, zoom))) << "zoom " << zoom;
        const int width = cad.GetLineWidthFZ(1, canvas, zoom);
        EXPECT_GE(width, 0) << "zoom " << zoom;
        EXPECT_LE(width, pixelLimit) << "zoom " << zoom;
    }
    EXPECT_EQ(cad.GetLineWidthFZ(1, canvas, 2), 8); // 1 mm at zoom 2: 7.56 px
}

TEST(ZokCadViewDensity, LineWidthsOverZoomRatioAndDensity)
{
    struct Case
    {
        double mm;
        float zoom;
        float ratio;
        // When set, the width is scaled by 100 / ratio, so 1 : 100 is neutral: 1 mm is 3.78 pixels
        // and gives 4, while at 1 : 50 it doubles to 7.56 and gives 8.
        bool ratioForLineWidth;
        int ppi;
        // Whole pixels after rounding to the nearest, which may be 0: 0.25 mm at 1 : 200 is 0.47
        // pixels and vanishes, but at 1 : 100 it would be 0.94 and count as 1.
        int expected;
    };
    const Case cases[] = {
        { 0.25, 1, 1, false, 96, 1 },
        { 0.25, 1, 200, true, 96, 0 },
        { 0.25, 1, 1, false, 144, 1 },
        { 0.5, 2, 1, false, 96, 4 },
        { 0.5, 2, 1, false, 144, 6 },
        { 1.0, 1, 100, true, 96, 4 },
        { 1.0, 1, 50, true, 96, 8 },
        { 1.0, 1, 50, true, 144, 11 },
        { 1.0, 0.5f, 200, true, 96, 1 },
        { 1.0, 1, 500, false, 96, 4 }, // without the option the ratio does not count
        { 0.0, 4, 1, false, 144, 0 },
    };
    for (const Case &c : cases) {
        const FixedScreenDensity density(c.ppi);
        TZokCad cad(&density);
        cad.SetZoom(c.zoom);
        cad.SetRatio(c.ratio);
        cad.RatioForLineWidth = c.ratioForLineWidth;
        EXPECT_EQ(cad.GetLineWidth(c.mm, cad.GetCanvas(), false), c.expected)
            << c.mm << " mm, zoom " << c.zoom << ", ratio " << c.ratio << ", ppi " << c.ppi;
    }
}

TEST(ZokCadViewDensity, FontHeightsOverZoomRatioAndDensity)
{
    struct Case
    {
        double mm;
        float zoom;
        float ratio;
        int ppi;
        // Density of the canvas, which may differ from that of the control. Screen heights follow
        // this one and print heights follow ppi: 10 mm at zoom 0.5 with 144 and 96 give -25 on the
        // screen, as 5 mm do at 96, but -37 in print.
        int fontPpi;
        int screen;
        int print;
    };
    const Case cases[] = {
        { 2.5, 1, 1, 96, 96, -12, -12 },
        { 2.5, 1, 200, 96, 96, -12, -12 }, // the ratio leaves text sizes alone
        { 2.5, 2, 1, 96, 96, -25, -25 }, { 2.5, 1, 1, 144, 144, -19, -19 },
        { 10, 0.5f, 1, 144, 96, -25, -37 },
        { 0.01, 1, 1, 96, 96, 1, 0 }, // too small: one pixel on the screen, nothing in print
    };
    for (const Case &c : cases) {
        const FixedScreenDensity density(c.ppi);
        TZokCad cad(&density);
        cad.SetZoom(c.zoom);
        cad.SetRatio(c.ratio);
        // A separate canvas is used here, and not the control's own, so that its density can be
        // set apart from the control's.
        TCanvas canvas;
        canvas.SetPixelsPerInch(c.fontPpi);
        EXPECT_EQ(cad.GetFontSize(c.mm, canvas, false), c.screen)
            << c.mm << " mm, zoom " << c.zoom << ", ppi " << c.ppi << "/" << c.fontPpi;
        EXPECT_EQ(cad.GetFontSize(c.mm, canvas, true), c.print)
            << c.mm << " mm printed, zoom " << c.zoom << ", ppi " << c.ppi;
    }
}

TEST_F(ZokCadView, ZoomKeepsTheCentreInExternalPanningOnly)
{
    cad.SetTopLeft(300, 200);
    const TMyPoint centre = cad.GetCenterPoint();

    cad.SetZoom(1.25f);
    EXPECT_EQ(cad.TopLeft(), TPoint(300, 200)) << "pmNone keeps the scroll position";

    cad.SetZoom(1);
    // Brings the scroll range in line with zoom 1 before the scroll position is set, because
    // SetTopLeft clamps to that range.
    cad.UpdatePageExtent();
    cad.SetTopLeft(300, 200);
    cad.SetPanningMode(pmExtern);
    cad.SetZoom(1.25f);
    const TMyPoint after = cad.GetCenterPoint();
    // Scroll positions are whole pixels, so the centre can only be kept to about one pixel. At
    // zoom 1.25 that is roughly 0.021 m of plan.
    const double pixel = cad.GetMeterFromPixel(1);
    EXPECT_NEAR(after.X, centre.X, pixel);
    EXPECT_NEAR(after.Y, centre.Y, pixel);
    EXPECT_EQ(cad.cRulerPoint, MyPoint(-1, -1));
}

TEST_F(ZokCadView, WheelZoomKeepsThePointUnderTheMouse)
{
    struct Case
    {
        TPanningMode mode;
        bool keepsPoint;
    };
    const Case cases[] = { { pmNone, true }, { pmExtern, true }, { pmIntern, false } };
    for (const Case &c : cases) {
        TZokCad view(&density96);
        view.SetRatio(100);
        view.SetClientSize(800, 600);
        view.SetPanningMode(c.mode);
        view.SetTopLeft(100, 50);
        // Stores the plan point under pixel (400, 300), which SetZoomKeepingPoint uses as its
        // fixed point. It has to be set after the scrolling, since the same pixel shows another
        // plan point at another scroll position.
        view.wrldPt = view.LogicalFromDrawPoint(MyPoint(400, 300));
        const TMyPoint before = view.DrawPointFromLogical(view.wrldPt);

        view.SetZoomKeepingPoint(view.Zoom() * float(view.ZoomChangeFactor));
        EXPECT_EQ(view.Zoom(), 1.25f);
        const TMyPoint after = view.DrawPointFromLogical(view.wrldPt);
        if (c.keepsPoint) {
            EXPECT_NEAR(after.X, before.X, 1.0) << "mode " << int(c.mode);
            EXPECT_NEAR(after.Y, before.Y, 1.0) << "mode " << int(c.mode);
            EXPECT_NE(view.TopLeft(), TPoint(100, 50)) << "mode " << int(c.mode);
        } else {
            EXPECT_EQ(view.TopLeft(), TPoint(100, 50));
            // With the scroll position unchanged the point drifts: it lies 400 - 20 + 100 = 480
            // pixels into the page, which become 600 at zoom 1.25, so it moves from pixel 400 to
            // 600 - 100 + 20 = 520.
            EXPECT_GT(after.X - before.X, 50);
        }
        // The scroll range followed the new zoom: 420 mm at 1.25 x 96 / 25.4.
        EXPECT_EQ(view.HorzScroller().Max, 1984 - 783 + 20);
    }

    // At the page's top-left corner the scroll position cannot go below 0.
    TZokCad corner(&density96);
    corner.SetRatio(100);
    corner.SetClientSize(800, 600);
    corner.wrldPt = MyPoint(0.5f, 0.5f);
    // The point is 18.9 pixels into the page at zoom 1 and 15.1 at 0.8. Holding it in place would
    // need a scroll position of about -3.8, which is clamped to 0.
    corner.SetZoomKeepingPoint(0.8f);
    EXPECT_EQ(corner.TopLeft(), TPoint(0, 0));
}

TEST_F(ZokCadView, ScrollingClampsToTheScrollRange)
{
    // A3 landscape at zoom 1: 1587 x 1123 pixels in an 783 x 583 drawing area.
    EXPECT_EQ(cad.HorzScroller().Max, 1587 - 783 + 20);
    // The drawing area is the client size less 17 pixels each way for the scroll bars, 600 - 17 =
    // 583. The range is the page less this area plus the margin of 20.
    EXPECT_EQ(cad.VertScroller().Max, 1123 - 583 + 20);
    EXPECT_EQ(cad.HorzScroller().SmallChange, 8);

    // Any value other than (-1, -1) will do here. It shows that scrolling resets the ruler point.
    cad.cRulerPoint = MyPoint(5, 5);
    cad.SetTopLeft(-5, 1000000);
    EXPECT_EQ(cad.TopLeft(), TPoint(0, cad.VertScroller().Max));
    EXPECT_EQ(cad.HorzScroller().Position, 0);
    EXPECT_EQ(cad.VertScroller().Position, cad.VertScroller().Max);
    EXPECT_EQ(cad.cRulerPoint, MyPoint(-1, -1));

    // The back buffer covers the drawing area plus the margin of 20, while the other two surfaces
    // have the full client size.
    EXPECT_EQ(cad.BackBufferSize(), QSize(783 + 20, 583 + 20));
    EXPECT_EQ(cad.CanvasCopySize(), QSize(800, 600));
    EXPECT_EQ(cad.WorkSpaceBackSize(), QSize(800, 600));

    cad.SetPreviewLoadingMode(true);
    cad.UpdatePageExtent();
    EXPECT_EQ(cad.HorzScroller().Max, 1587 - 800 + 20) << "no scroll bars while previewing";
}

TEST_F(ZokCadView, CentreOnAPoint)
{
    const TMyPoint target = MyPoint(20, 15);
    cad.CenterOnPoint(target);
    const TMyPoint centre = cad.GetCenterPoint();
    EXPECT_NEAR(centre.X, 20, cad.GetMeterFromPixel(1));
    EXPECT_NEAR(centre.Y, 15, cad.GetMeterFromPixel(1));

    cad.CenterOnPoint(MyPoint(0, 0));
    EXPECT_EQ(cad.TopLeft(), TPoint(0, 0)) << "the page edge stops the scrolling";
}

TEST_F(ZokCadView, TinyPagesCountAsTwentyPixels)
{
    // 2 by 3 mm are only about 8 by 11 pixels, so both sides are raised to 20. The buffer then
    // follows the page, which is smaller than the drawing area, and the negative scroll range
    // becomes 0.
    cad.SetDimensionMM(2, 3);
    cad.UpdatePageExtent();
    EXPECT_EQ(cad.BackBufferSize(), QSize(20 + 20, 20 + 20));
    EXPECT_EQ(cad.HorzScroller().Max, 0);

    cad.SetClientSize(10, 10);
    EXPECT_EQ(cad.BackBufferSize(), QSize(1 + 20, 1 + 20)) << "at least one pixel is drawn";
    // The buffer takes the drawing area as at least 1 pixel, but the scroll range is worked out
    // with the plain 10 - 17 = -7, which gives 47.
    EXPECT_EQ(cad.HorzScroller().Max, 20 - (10 - 17) + 20);
}

TEST(ZokCadPage, FormatsAndOrientation)
{
    TZokCad cad(&density96);
    EXPECT_EQ(cad.GetPageWidth(), 420);
    EXPECT_EQ(cad.GetPageHeight(), 297);
    EXPECT_EQ(cad.Orientation(), poLandscape);

    struct Case
    {
        int width;
        int height;
        TPageStyle format;
    };
    const Case cases[] = {
        { 297, 420, A3 },
        { 420, 297, A3 },
        { 216, 270, psLetter },
        { 216, 279, psUnknown },
        { 1189, 841, A0 },
        { 800, 600, ps60x80 },
        { 500, 400, ps40x50 },
    };
    for (const Case &c : cases) {
        cad.SetDimensionMM(c.width, c.height);
        EXPECT_EQ(cad.GetCurrentPageFormat(), c.format) << c.width << " x " << c.height;
    }

    cad.SetPageFormat(A4, poPortrait);
    EXPECT_EQ(cad.GetPageWidth(), 210);
    EXPECT_EQ(cad.GetPageHeight(), 297);
    // An unknown format leaves width and height alone and stores only the orientation, so the page
    // is still upright although it reports landscape.
    cad.SetPageFormat(psUnknown, poLandscape);
    EXPECT_EQ(cad.GetPageWidth(), 210);
    EXPECT_EQ(cad.GetPageHeight(), 297);
    EXPECT_EQ(cad.Orientation(), poLandscape);
    // The orientation is already landscape here, yet the sides are swapped. The call therefore
    // goes by the actual width and height and does not stop because the stored value is the same.
    cad.SetOrientation(poLandscape);
    EXPECT_EQ(cad.GetPageWidth(), 297);
    EXPECT_EQ(cad.GetPageHeight(), 210);
    cad.SetOrientation(poPortrait);
    EXPECT_EQ(cad.GetPageWidth(), 210);
    EXPECT_EQ(cad.GetPageHeight(), 297);
    cad.SetPageFormat(ps40x80, poLandscape);
    EXPECT_EQ(cad.GetPageWidth(), 800);
    EXPECT_EQ(cad.GetPageHeight(), 400);
}

TEST(ZokCadViewOptions, DrawingModeWorkspaceAndWalls)
{
    TZokCad cad(&density96);
    EXPECT_FALSE(cad.FastDrawing());
    cad.SetDrawingMode(dmPerformance);
    EXPECT_TRUE(cad.FastDrawing());
    cad.SetDrawingMode(TDrawingMode(7));
    EXPECT_EQ(cad.DrawingMode(), dmPerformance) << "an unknown mode changes nothing";
    EXPECT_TRUE(cad.FastDrawing());
    cad.SetDrawingMode(dmAuto);
    EXPECT_FALSE(cad.FastDrawing());
    cad.SetDrawingMode(dmQuality);
    EXPECT_EQ(cad.DrawingMode(), dmQuality);

    cad.SetRenderQuality(rqLow);
    EXPECT_EQ(cad.RenderQuality(), rqLow);

    struct Case
    {
        TColor workspace;
        // Black from a lightness of 0.5 upwards, white below: 0x404040 has about 0.25 and gets
        // white. TColor keeps red in the lowest byte, which is why 0x0000FF is red.
        TColor contrast;
    };
    const Case cases[] = {
        { 0x000000, 0xFFFFFF },
        { 0xFFFFFF, 0x000000 },
        { 0x0000FF, 0x000000 }, // pure red has a lightness of exactly 0.5
        { 0x404040, 0xFFFFFF },
        { platform::canvas::clBtnFace, 0x000000 },
    };
    for (const Case &c : cases) {
        cad.SetWorkspaceColor(c.workspace);
        EXPECT_EQ(cad.GetWorkspaceContrastColor(), c.contrast) << std::hex << c.workspace;
        EXPECT_EQ(cad.Layer7Color(), c.contrast) << std::hex << c.workspace;
    }

    EXPECT_DOUBLE_EQ(cad.GetDefaultWallThickness(), 0.365);
    // The width alone has no effect; the default of 0.365 holds until UseOptions is switched on.
    cad.DefaultWallOptions.Width = 0.24;
    EXPECT_DOUBLE_EQ(cad.GetDefaultWallThickness(), 0.365);
    cad.DefaultWallOptions.UseOptions = true;
    EXPECT_DOUBLE_EQ(cad.GetDefaultWallThickness(), 0.24);

    EXPECT_TRUE(cad.CanUseWallCreationMode());
    // A wall set to attach to rules out the wall creation mode. Here it is enough that the GUID is
    // filled in, as no such wall set was added to the plan.
    cad.AttachWallSetGUID = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    EXPECT_FALSE(cad.CanUseWallCreationMode());
}

TEST(ZokCadViewExtremes, FarPointsAndHighZoomsSaturate)
{
    const FixedScreenDensity density(144);
    TZokCad cad(&density);
    cad.SetClientSize(800, 600);
    cad.SetZoom(400000);
    cad.SetPageFormat(A0, poPortrait);
    EXPECT_NO_THROW(cad.UpdatePageExtent());
    // Unclamped, the A0 height would be 1189 x 400000 x 144 / 25.4, about 2.7 billion pixels, more
    // than a 32-bit int can hold. Both sides stop at the limit instead.
    EXPECT_EQ(cad.GetLogExt(), TPoint(pixelLimit, pixelLimit));
    EXPECT_EQ(cad.HorzScroller().Max, pixelLimit - 783 + 20);

    const float coordinates[] = { 1e7f, -1e7f, 3e38f, -3e38f };
    for (const float c : coordinates) {
        const TMyPoint pixel = cad.DrawPointFromLogical(MyPoint(c, -c));
        EXPECT_TRUE(std::isfinite(pixel.X)) << c;
        EXPECT_TRUE(std::isfinite(pixel.Y)) << c;
        // Limiting a far point must keep its sign, so that it still lies on the correct side of
        // the view.
        EXPECT_EQ(pixel.X > 0, c > 0) << c;
        EXPECT_TRUE(std::isfinite(cad.LogicalFromDrawPoint(pixel).X)) << c;

        EXPECT_NO_THROW(cad.CenterOnPoint(MyPoint(c, c))) << c;
        EXPECT_GE(cad.TopLeft().x(), 0);
        EXPECT_LE(cad.TopLeft().x(), cad.HorzScroller().Max);

        cad.wrldPt = MyPoint(c, c);
        // Jumping between the largest and smallest zoom around a far point gives the scroll
        // calculation its most extreme values, in both directions.
        EXPECT_NO_THROW(cad.SetZoomKeepingPoint(400000)) << c;
        EXPECT_NO_THROW(cad.SetZoomKeepingPoint(0.01f)) << c;
        EXPECT_NO_THROW(cad.SetZoom(400000)) << c;
    }

    TCanvas &canvas = cad.GetCanvas();
    EXPECT_EQ(cad.GetPixelFromMilimeter(1e30), pixelLimit);
    EXPECT_EQ(cad.GetPixelFromMilimeter(-1e30), -pixelLimit);
    // NaN has no nearest limit to fall back on, so it converts to 0.
    EXPECT_EQ(cad.GetPixelFromMilimeter(std::nan("")), 0);
    EXPECT_EQ(cad.GetLineWidth(1e9, canvas, false), pixelLimit);
    EXPECT_EQ(cad.GetLineWidthFZ(1e9, canvas, 400000), pixelLimit);
    EXPECT_NO_THROW(cad.GetFontSize(1e9, canvas, false));
    EXPECT_NO_THROW(cad.GetFontSize(1e9, canvas, true));

    // A ratio at the edge of the Single range still converts to finite pixels and back.
    cad.SetRatio(std::numeric_limits<float>::max());
    cad.SetZoom(0.01f);
    EXPECT_TRUE(std::isfinite(cad.LogicalFromDrawPoint(MyPoint(3e38f, 3e38f)).X));
    // The opposite extreme: the smallest positive single passes as a ratio, and dividing by it at
    // the highest zoom would overflow single precision without a limit.
    cad.SetRatio(std::numeric_limits<float>::denorm_min());
    cad.SetZoom(400000);
    EXPECT_TRUE(std::isfinite(cad.DrawPointFromLogical(MyPoint(3e38f, 1)).X));
}
