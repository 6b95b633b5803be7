/*
 * Exercises the colour functions and the drawing helpers for text, arcs, gradients, dimensions,
 * arrows and marks. The drawing tests mostly run on a recording canvas, which logs each call with
 * its arguments, text, font, pen and brush and can also be asked for pixels. Since the
 * expectations pick calls by position, the order in which a helper draws is part of what is
 * tested. The last test paints on a bitmap instead and checks single pixels of the result.
 */
#include "plan/core/GraphicOps.h"

#include "plan/core/GeometricOps.h"
#include "platform/canvas/Bitmap.h"
#include "platform/canvas/RecordingCanvas.h"
#include "platform/rtl/MathUtils.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>

using namespace plan;
using namespace platform::canvas;
using platform::canvas::TRecordingCanvas;
using platform::rtl::TFormatSettings;

namespace {

TMyPoint P(float x, float y)
{
    return MyPoint(x, y);
}

// Labels may be written with either of two calls, so both are gathered, in the order they were
// drawn. An empty result means that no label was drawn.
QStringList texts(const TRecordingCanvas &canvas)
{
    QStringList result;
    for (const auto &call : canvas.Calls()) {
        if (call.Name == QLatin1String("TextOut") || call.Name == QLatin1String("TextRect"))
            result << call.Text;
    }
    return result;
}

} // namespace

TEST(GraphicOps, AciColours)
{
    struct Case
    {
        int index;
        int r, g, b;
    };
    // From 10 on, each step of ten turns the hue by 15 degrees, so 50 is yellow at 60 degrees and
    // 90 is green at 120. In 21 each channel of 20 moves halfway to white: 63 becomes 159 and 0
    // becomes 127. The values 250 to 255 are greys from dark to white. Index 0 and anything
    // outside the range fall back to black.
    const Case cases[] = {
        { 1, 255, 0, 0 },
        { 7, 0, 0, 0 },
        { 10, 255, 0, 0 },
        { 11, 255, 127, 127 },
        { 20, 255, 63, 0 },
        { 21, 255, 159, 127 },
        { 23, 204, 127, 102 },
        { 46, 127, 95, 0 },
        { 50, 255, 255, 0 },
        { 90, 0, 255, 0 },
        { 130, 0, 255, 255 },
        { 170, 0, 0, 255 },
        { 210, 255, 0, 255 },
        { 249, 76, 38, 47 },
        { 250, 51, 51, 51 },
        { 251, 91, 91, 91 },
        { 252, 132, 132, 132 },
        { 253, 173, 173, 173 },
        { 254, 214, 214, 214 },
        { 255, 255, 255, 255 },
        { 0, 0, 0, 0 },
        { -3, 0, 0, 0 },
        { 256, 0, 0, 0 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(AciToColor(c.index), FromRgb(c.r, c.g, c.b)) << "index " << c.index;
    EXPECT_EQ(AciToColor(10), AciToColor(1));
}

TEST(GraphicOps, ColourLightnessAndInversion)
{
    struct Case
    {
        TColor color;
        double lightness;
    };
    // Lightness is the mean of the largest and smallest channel, so pure red gives (1 + 0) / 2 =
    // 0.5.
    const Case cases[] = {
        { clWhite, 1 },
        { clBlack, 0 },
        { clRed, 0.5 },
        { 0x808080, 128 / 255.0 },
        { clWindow, 1 }, // a system colour is resolved first
        { clBtnFace, 240 / 255.0 },
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(ColorLightness(c.color), c.lightness, 1e-12) << std::hex << c.color;
    }
    double h, l, s;
    // The results come back in the order hue, lightness, saturation, and hue is a fraction of the
    // circle. Red yields 1 here and not 0, which matters to code that compares hues.
    RgbToHls(1, 0, 0, h, l, s);
    EXPECT_EQ(h, 1); // pure red sits at the top of the hue circle
    EXPECT_EQ(s, 1);
    RgbToHls(0.5, 0.5, 0.5, h, l, s);
    // Grey has no hue, and 0 is the fixed value for it.
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(l, 0.5);
    EXPECT_EQ(InvertColor(clWhite), clBlack);
    EXPECT_EQ(InvertColor(clWindow), clBlack);
    // Each channel is subtracted from 255: 0x12 becomes 0xED, 0x34 becomes 0xCB and 0x56 becomes
    // 0xA9.
    EXPECT_EQ(InvertColor(0x123456), 0xEDCBA9);
    EXPECT_EQ(FontSizeAt96Dpi(10), 10); // the test screen has 96 pixels per inch
}

TEST(GraphicOps, RotatedTextStaysReadable)
{
    struct Case
    {
        int angle;
        bool flipped;
        int escapement;
    };
    // Escapement is in tenths of a degree. Angles are first brought into one turn, so 450 acts as
    // 90 and -90 as 270. Between 90 and 270, both excluded, the text would stand on its head and
    // gets another half turn: 135 + 180 = 315, recorded as 3150.
    const Case cases[] = {
        { 0, false, 0 },
        { 90, false, 900 },
        { 270, false, 2700 },
        { -90, false, 2700 },
        { 180, true, 3600 },
        { 135, true, 3150 },
        { 450, false, 900 },
    };
    for (const Case &c : cases) {
        TRecordingCanvas canvas;
        // Starts with a filled brush so that the check for bsClear below proves that the helper
        // switches the text background off.
        canvas.Brush().Style = TBrushStyle::bsSolid;
        const QString text = QStringLiteral("Raum");
        // The size must come from the same canvas and font as the drawing, because the flipped
        // anchors are computed from it.
        const int w = canvas.TextWidth(text), h = canvas.TextHeight(text);
        TextOutRotatedReadable(canvas, 100, 100, text, c.angle);
        const auto calls = canvas.CallsNamed(QStringLiteral("TextOut"));
        ASSERT_EQ(calls.size(), 1) << c.angle;
        EXPECT_EQ(calls[0].Escapement, c.escapement) << c.angle;
        EXPECT_EQ(calls[0].Brush.Style, TBrushStyle::bsClear) << c.angle;
        // Flipped, the text starts at the far corner of its box turned by the angle: at
        // 180 degrees (100 - w, 100 - h); at 135 degrees the corner (w, h) turned back by
        // 135 degrees, (100 + (h - w) / sqrt 2, 100 - (w + h) / sqrt 2).
        QList<int> anchor { 100, 100 };
        if (c.angle == 180)
            anchor = { 100 - w, 100 - h };
        if (c.angle == 135)
            anchor = { int(std::lround(100 + (h - w) * 0.7071067811865476)),
                int(std::lround(100 - (w + h) * 0.7071067811865476)) };
        EXPECT_EQ(calls[0].Args, anchor) << c.angle;
        EXPECT_EQ(canvas.Font().Escapement, 0) << c.angle; // the font itself is unchanged
    }
    // Half round: the opposite corner of the text's box.
    TRecordingCanvas canvas;
    const int w = canvas.TextWidth(QStringLiteral("Raum")),
              h = canvas.TextHeight(QStringLiteral("Raum"));
    TextOutRotatedReadable(canvas, 100, 100, QStringLiteral("Raum"), 180);
    // Taking the first call of all also shows that nothing is recorded ahead of the text.
    EXPECT_EQ(canvas.Calls()[0].Args, (QList<int> { 100 - w, 100 - h }));
}

TEST(GraphicOps, ArcPolylineEndPoints)
{
    TRecordingCanvas canvas;
    DrawArcPolyline(canvas, 150, 100, 100, 100, 90, 4);
    const auto lines = canvas.CallsNamed(QStringLiteral("LineTo"));
    const auto moves = canvas.CallsNamed(QStringLiteral("MoveTo"));
    // Four steps give five lines, since step 0 is drawn as well.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(moves[0].Args, lines[0].Args); // the first line has no length
    // A quarter circle of radius 50 around (100, 100) in steps of 22.5 degrees, turning
    // downwards on the screen: 50 * (cos, sin) of 0, 22.5, 45, 67.5 and 90 degrees.
    const QList<int> expected[]
        = { { 150, 100 }, { 146, 119 }, { 135, 135 }, { 119, 146 }, { 100, 150 } };
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(lines[k].Args, expected[k]) << "step " << k;
        if (k > 0) {
            EXPECT_EQ(moves[k].Args, lines[k - 1].Args) << "step " << k;
        }
    }
    canvas.ClearCalls();
    // Without steps there is no angle per step to work with, and the canvas stays untouched.
    DrawArcPolyline(canvas, 150, 100, 100, 100, 90, 0);
    EXPECT_TRUE(canvas.Calls().isEmpty());
}

TEST(GraphicOps, CadPlaceholderBracketsFromFiftyOnePixels)
{
    struct Case
    {
        int size;
        int lines;
    };
    // At 51 pixels eight lines are added, which is two strokes for each of four corners. The two
    // sizes sit directly on either side of the limit.
    const Case cases[] = { { 50, 4 }, { 51, 12 } };
    for (const Case &c : cases) {
        TRecordingCanvas canvas;
        // The pen colour is set beforehand because the label must take it over as its font colour.
        canvas.Pen().Color = clBlue;
        DrawCadPlaceholder(canvas, Rect(10, 10, 10 + c.size, 10 + c.size));
        EXPECT_EQ(canvas.CallsNamed(QStringLiteral("LineTo")).size(), c.lines) << c.size;
        const auto text = canvas.CallsNamed(QStringLiteral("TextRect"));
        ASSERT_EQ(text.size(), 1);
        EXPECT_EQ(text[0].Text, QStringLiteral("dxf/dwg"));
        EXPECT_EQ(text[0].FontColor, clBlue);
    }
    TRecordingCanvas canvas;
    DrawCadPlaceholder(canvas, Rect(0, 0, 51, 51));
    // The top left bracket, 10 pixels inside the corner.
    EXPECT_TRUE(canvas.Lines()
                    .join(QLatin1Char(' '))
                    .contains(QStringLiteral("MoveTo(20,10) LineTo(10,10) LineTo(10,20)")));
}

TEST(GraphicOps, GradientRunsFromFirstToLastColour)
{
    struct Case
    {
        TRect r;
        bool vertical;
        int lines;
    };
    const TColor from = FromRgb(10, 200, 30), to = FromRgb(250, 0, 130);
    // The flag names the direction of the lines: false draws one line per row, so a height of 5
    // gives 5, and true draws one per column, so a width of 7 gives 7. An area without width gives
    // none.
    const Case cases[] = {
        { Rect(0, 0, 6, 5), false, 5 },
        { Rect(0, 0, 7, 3), true, 7 },
        { Rect(2, 2, 9, 3), false, 1 },
        { Rect(2, 2, 2, 9), true, 0 },
    };
    for (const Case &c : cases) {
        TRecordingCanvas canvas(16, 16);
        DrawGradient(canvas, c.r, from, to, c.vertical);
        const auto lines = canvas.CallsNamed(QStringLiteral("LineTo"));
        ASSERT_EQ(lines.size(), c.lines);
        // The checks below read the first line, which does not exist for an empty rectangle.
        if (c.lines == 0)
            continue;
        EXPECT_EQ(lines.first().Pen.Color, from);
        EXPECT_EQ(canvas.Pixel(c.r.Left, c.r.Top), from);
        // A single line shows the first colour only, so the last colour can be expected from two
        // lines on.
        if (c.lines > 1) {
            EXPECT_EQ(lines.last().Pen.Color, to);
            EXPECT_EQ(canvas.Pixel(c.r.Right - 1, c.r.Bottom - 1), to);
        }
        // The lines cross the whole rectangle and nothing beyond it.
        EXPECT_EQ(canvas.Pixel(c.r.Right, c.r.Bottom - 1), clWhite);
        EXPECT_EQ(canvas.Pixel(c.r.Right - 1, c.r.Bottom), clWhite);
    }
}

TEST(GraphicOps, AngleLabelInTheGivenNumberFormat)
{
    struct Case
    {
        const char *name;
        TMyPoint c;
        TFormatSettings fs;
        QStringList labels;
    };
    // The vertex is (50, 50) and the first leg points to (0, 50). With the third point at (50, 0)
    // the angle is 270 degrees, and the label shows 360 - 270 = 90. For half a degree the third
    // point is moved by 50 * tan(0.5 degrees), about 0.44 pixels, to either side of the first leg.
    const Case cases[] = {
        { "straight, German", P(100, 50), TFormatSettings::German(),
            { QStringLiteral("180,00 \u00B0") } },
        { "straight, English", P(100, 50), TFormatSettings::English(),
            { QStringLiteral("180.00 \u00B0") } },
        { "right angle", P(50, 100), TFormatSettings::German(),
            { QStringLiteral("90,00 \u00B0") } },
        { "reflex angle shows its complement", P(50, 0), TFormatSettings::German(),
            { QStringLiteral("90,00 \u00B0") } },
        { "an acute angle", P(0, 100), TFormatSettings::German(),
            { QStringLiteral("45,00 \u00B0") } },
        { "half a degree draws nothing", P(0, 50 + float(50 * std::tan(0.5 * M_PI / 180))),
            TFormatSettings::German(), {} },
        { "359.5 degrees draw nothing", P(0, 50 - float(50 * std::tan(0.5 * M_PI / 180))),
            TFormatSettings::German(), {} },
    };
    for (const Case &c : cases) {
        TRecordingCanvas canvas;
        DrawAngleInfo(canvas, P(0, 50), P(50, 50), c.c, c.fs);
        EXPECT_EQ(texts(canvas), c.labels) << c.name;
        // Arc and label belong together: a case without a label must not leave an arc behind
        // either.
        EXPECT_EQ(canvas.CallsNamed(QStringLiteral("Arc")).size(), c.labels.size()) << c.name;
        EXPECT_EQ(canvas.Pen().Color, clRed) << c.name; // set even when nothing is drawn
        if (!c.labels.isEmpty()) {
            const auto text = canvas.CallsNamed(QStringLiteral("TextOut")).first();
            EXPECT_EQ(text.Args, (QList<int> { 50, 50 })) << c.name;
            EXPECT_EQ(text.FontColor, clRed) << c.name;
        }
    }
}

TEST(GraphicOps, LengthDimensionLabelAndSide)
{
    struct Case
    {
        double value;
        int decimals;
        TFormatSettings fs;
        QString label;
    };
    // The number of decimals is an upper limit, as 1.5 with two decimals stays "1,5". Halves are
    // rounded away from zero, so 2.5 becomes 3 and -2.5 becomes -3. Thousands are not grouped.
    const Case cases[] = {
        { 1.234, 2, TFormatSettings::German(), QStringLiteral("1,23 m") },
        { 1.5, 2, TFormatSettings::German(), QStringLiteral("1,5 m") },
        { 2.5, 0, TFormatSettings::German(), QStringLiteral("3 m") },
        { -2.5, 0, TFormatSettings::German(), QStringLiteral("-3 m") },
        { 1234.5678, 1, TFormatSettings::English(), QStringLiteral("1234.6 m") },
    };
    for (const Case &c : cases) {
        TRecordingCanvas canvas(300, 300);
        DrawLengthDimension(
            canvas, P(50, 150), P(250, 150), c.value, false, 5, std::uint8_t(c.decimals), c.fs);
        EXPECT_EQ(texts(canvas), QStringList { c.label }) << c.value;
    }
    // Left of a rightward segment is above it; the other side below. The extension lines
    // reach offset + 20 pixels from the end points.
    for (const bool otherSide : { false, true }) {
        TRecordingCanvas canvas(300, 300);
        DrawLengthDimension(
            canvas, P(50, 150), P(250, 150), 2, otherSide, 5, 2, TFormatSettings::German());
        const auto lines = canvas.CallsNamed(QStringLiteral("LineTo"));
        // The three lines indexed below are the two extension lines and then the dimension line,
        // in that order.
        ASSERT_GE(lines.size(), 3);
        // With an offset of 5 the extension line ends 25 pixels from y = 150, at 125 above or 175
        // below.
        EXPECT_EQ(lines[0].Args, (QList<int> { 50, otherSide ? 175 : 125 })) << otherSide;
        EXPECT_EQ(lines[1].Args, (QList<int> { 250, otherSide ? 175 : 125 })) << otherSide;
        // The dimension line runs 15 pixels from the segment, at 135 or 165, so the extension
        // lines stick out 10 pixels past it.
        EXPECT_EQ(lines[2].Args, (QList<int> { 250, otherSide ? 165 : 135 })) << otherSide;
        EXPECT_EQ(canvas.CallsNamed(QStringLiteral("Polygon")).size(), 2); // arrow heads
        const auto text = canvas.CallsNamed(QStringLiteral("TextOut")).first();
        // 3600 is a full turn, which draws the text just as 0 would.
        EXPECT_EQ(text.Escapement, 3600) << otherSide; // reads from left to right
    }
    // A leftward segment turns its label so that it is not upside down.
    TRecordingCanvas canvas(300, 300);
    DrawLengthDimension(canvas, P(250, 150), P(50, 150), 2, false, 5, 2, TFormatSettings::German());
    EXPECT_EQ(canvas.CallsNamed(QStringLiteral("TextOut")).first().Escapement, 3600);
}

TEST(GraphicOps, ArrowHeadsAndSideTriangles)
{
    // The point lies the given distance from the first point towards the second, whatever the
    // length between them.
    const TMyPoint base = ArrowBasePoint(P(0, 0), P(10, 0), 4);
    EXPECT_NEAR(base.X, 4, 1e-6);
    EXPECT_NEAR(base.Y, 0, 1e-6);
    const TMyPoint down = ArrowBasePoint(P(0, 0), P(0, -10), 3);
    EXPECT_NEAR(down.X, 0, 1e-6);
    EXPECT_NEAR(down.Y, -3, 1e-6);
    TMyPoint w1, w2;
    // The angle is in radians here. The wings start at the first point and open around the
    // direction to the second: with 30 degrees and length 10 they end at y = 8.66 and x = 5 or -5.
    ArrowWingPoints(P(0, 0), P(0, 10), float(30 * M_PI / 180), 10, w1, w2);
    EXPECT_NEAR(w1.Y, w2.Y, 1e-5); // symmetric about the direction
    EXPECT_NEAR(w1.X, -w2.X, 1e-5);
    EXPECT_NEAR(std::hypot(w1.X, w1.Y), 10, 1e-5);
    EXPECT_NEAR(w1.Y, 10 * std::cos(30 * M_PI / 180), 1e-5);

    TRecordingCanvas canvas;
    DrawArrowHead(canvas, P(100, 100), P(150, 100), 0, 8, 15);
    const auto polygon = canvas.CallsNamed(QStringLiteral("Polygon"));
    ASSERT_EQ(polygon.size(), 1);
    // The polygon begins with the tip, and with an offset of 0 the tip is the first point itself.
    EXPECT_EQ(polygon[0].Args.mid(0, 2), (QList<int> { 100, 100 }));

    canvas.ClearCalls();
    DrawSideTriangle(canvas, QPoint(0, 0), QPoint(20, 0), 5, 1);
    // The base is centred on the middle of the segment, (10, 0), and reaches 5 to each side. The
    // apex stands 5 away from it, upwards for side 1 and downwards for -1.
    EXPECT_EQ(canvas.Calls()[0].Args, (QList<int> { 5, 0, 15, 0, 10, -5 }));
    canvas.ClearCalls();
    DrawSideTriangle(canvas, QPoint(0, 0), QPoint(20, 0), 5, -1);
    EXPECT_EQ(canvas.Calls()[0].Args, (QList<int> { 5, 0, 15, 0, 10, 5 }));
}

TEST(GraphicOps, MarksAndBitmapCopies)
{
    platform::canvas::TBitmap picture(80, 60);
    // The canvas belongs to the bitmap and is only borrowed here, so the bitmap has to stay alive
    // while it is used.
    TCanvas &canvas = picture.Canvas();
    DrawTwoSquareMark(canvas, P(4, 4), false, false);
    DrawTwoSquareMark(canvas, P(24, 4), true, true);
    // The marks drawn from here on use the current pen and brush. The check of pixel (50, 12)
    // finds this brush colour inside the diamond.
    SetCanvasPen(canvas, clBlack, 1, TPenStyle::psSolid);
    SetCanvasBrush(canvas, 0x00A5FF, TBrushStyle::bsSolid);
    DrawDiamond(canvas, P(50, 12));
    DrawCenterMark(canvas, P(66, 12));
    DrawSnapCirclePlus(canvas, P(25, 40));
    DrawPipetteCursor(canvas, P(50, 50), clLime);
    // Saves a sixfold enlargement for viewing. It must happen before the copy below is painted
    // into the same bitmap, and a failed save does not fail the test.
    picture.Image()
        .scaled(picture.Width() * 6, picture.Height() * 6)
        .save(QDir(testsupport::artifactsDir(QStringLiteral("plan")))
                  .filePath(QStringLiteral("graphic-ops-marks.png")));
    // Pixels are given relative to the corner of each mark. The column 16 to the right must still
    // be white, so a mark is at most 16 pixels wide on that row.
    EXPECT_EQ(canvas.Pixel(4 + 16, 4), clWhite);
    EXPECT_EQ(canvas.Pixel(4 + 12, 4 + 2), 0xE0E0E0); // the light box between the squares
    EXPECT_EQ(canvas.Pixel(24 + 12, 4 + 2), 0x0080FF); // hot: orange
    EXPECT_EQ(canvas.Pixel(4 + 3, 4 + 3), 0x858585);
    EXPECT_EQ(canvas.Pixel(50, 12), 0x00A5FF);

    platform::canvas::TBitmap copy;
    CopyCanvasToBitmap(canvas, Rect(24, 4, 40, 20), copy);
    // The target starts without a size and takes that of the rectangle: 40 - 24 = 16.
    EXPECT_EQ(copy.Width(), 16);
    EXPECT_EQ(copy.Height(), 16);
    // Position (12, 2) in the copy is (36, 6) in the source, the orange pixel checked above.
    EXPECT_EQ(copy.Canvas().Pixel(12, 2), 0x0080FF);
    DrawBitmapToRect(canvas, Rect(60, 40, 76, 56), copy);
    // Drawn at (60, 40), the same pixel lands on (72, 42), so neither copying step shifts or
    // scales the picture.
    EXPECT_EQ(canvas.Pixel(72, 42), 0x0080FF);
}
