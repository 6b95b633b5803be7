/*
 * Draws hatch patterns through the document's swatch routine and checks where the lines land. One
 * helper builds a line family, another renders a pattern into an 80 x 60 bitmap and reads back the
 * inked rows, while a recording canvas shows the coordinates of lines beyond the bitmap. The last
 * test covers the document's pattern library, where a pattern has to be started before families
 * can join it.
 */
#include "plan/document/ZokCad.h"
#include "platform/canvas/Bitmap.h"
#include "platform/canvas/RecordingCanvas.h"
#include "platform/canvas/ScreenDensity.h"

#include <gtest/gtest.h>

#include <set>

using namespace plan;
using platform::canvas::TBitmap;
using platform::canvas::TRect;

namespace {

const platform::canvas::FixedScreenDensity density96(96);
constexpr int swatchPen = 0x626262;

struct HatchSwatch : ::testing::Test
{
    TZokCad cad { &density96 };

    static TSchraffur family(
        double angle, double yOffset, const QList<double> &dashes, float originY = 0)
    {
        return SchraffurFamily(1, angle, MyPoint(0, originY), 0, yOffset, false, dashes, "t");
    }
    // Rows of the 80 x 60 swatch inked at column 40, inside its frames.
    QList<int> rows(const TArrSchraffur &pattern)
    {
        TBitmap b(80, 60);
        // The white ground keeps undrawn pixels apart from the pen colour that the scan looks for.
        b.Canvas().Brush().Color = 0xFFFFFF;
        b.Canvas().FillRect(TRect { 0, 0, 80, 60 });
        cad.DrawSchraffurToCanvas(pattern, b.Canvas(), TRect { 0, 0, 80, 60 });
        QList<int> inked;
        // Two rows at the top and bottom are left out, so a frame line cannot count as a hatch
        // line.
        for (int y = 2; y < 58; ++y)
            if (b.Canvas().Pixel(40, y) == swatchPen)
                inked << y;
        return inked;
    }
};

} // namespace

// The first family's dash period sets the pixels per unit, held between 5 and 50; a first
// family without dashes sets 32 and is itself not drawn.
TEST_F(HatchSwatch, UnitFactorComesFromTheFirstFamily)
{
    struct Case
    {
        const char *What;
        TArrSchraffur Pattern;
        QList<int> Rows;
    };
    // Rows count up from the bottom edge at 60: with 32 pixels per unit an offset of 0.5 is 16
    // pixels, hence 44, 28 and 12.
    const Case cases[] = {
        { "period 10: 3.2 raised to 5", { family(0, 2, { 10 }) }, { 10, 20, 30, 40, 50 } },
        { "period 0.2: 160 lowered to 50", { family(0, 0.2, { 0.2 }) }, { 10, 20, 30, 40, 50 } },
        { "no dashes first: 32, only the second family",
            { family(90, 0.5, {}), family(0, 0.5, { 1 }) }, { 12, 28, 44 } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(rows(c.Pattern), c.Rows) << c.What;
}

TEST_F(HatchSwatch, AFamilyOutsideTheAreaStillDrawsItsLinesZeroAndMinusOne)
{
    platform::canvas::TRecordingCanvas canvas(80, 60);
    cad.DrawSchraffurToCanvas(
        { family(0, 0.2, { 0.2 }), family(0, 0.2, { 0.2 }, 100) }, canvas, TRect { 0, 0, 80, 60 });
    // A set keeps one entry per row, however many LineTo calls share it.
    std::set<int> far;
    for (const auto &call : canvas.CallsNamed("LineTo"))
        if (call.Args[1] > 1000)
            far.insert(call.Args[1]);
    // 50 pixels per unit: line 0 of the second family runs at 60 + 100 x 50.
    EXPECT_EQ(far, (std::set<int> { 5050, 5060 }));
}

TEST_F(HatchSwatch, FamiliesJoinOnlyAnExistingPattern)
{
    cad.ClearSchraffLibrary();
    // No pattern has been started since the clearing, so this family is dropped.
    cad.AddToCurLibSchraffur(1, 0, MyPoint(0, 0), 0, 0.2, false, { 0.2 }, "lost");
    EXPECT_TRUE(cad.FSchraffLibrary.isEmpty());
    cad.AddNewLibSchraffur();
    cad.AddToCurLibSchraffur(1, 0, MyPoint(0.5, 1), 0, 0.2, true, { 0.2, -0.1 }, "kept");
    ASSERT_EQ(cad.FSchraffLibrary.size(), 1);
    EXPECT_EQ(cad.FSchraffLibrary[0],
        (TArrSchraffur {
            SchraffurFamily(1, 0, MyPoint(0.5, 1), 0, 0.2, true, { 0.2, -0.1 }, "kept") }));
}
