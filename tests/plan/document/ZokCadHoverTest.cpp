// Feedback while the mouse moves: the ruler marks (pixels and texts at 96 DPI), the hot handle
// of a selected door on a wall in each input-line mode, and the reference line under the
// mouse.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/Door.h"
#include "plan/shapes/Wall.h"
#include "platform/canvas/RecordingCanvas.h"
#include "platform/rtl/RegionalSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRect>

#include <set>

using namespace plan;
using namespace plantest;
using platform::canvas::TCanvas;
using platform::canvas::TRecordingCanvas;

namespace {

// The lowest byte of a TColor is red, as inkBox unpacks it below, so this is pure blue and the
// next colour is an orange.
constexpr TColor markColor = 0xFF0000;
constexpr TColor hotColor = 0x4080FF;

QString artifact(const QString &AName)
{
    return QDir(testsupport::artifactsDir(QStringLiteral("plan"))).filePath(AName);
}

struct Hover : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    void SetUp() override
    {
        // At this ratio a metre is about 189 pixels, five times as many as at ratio 100.
        cad.SetRatio(20);
        cad.SetClientSize(500, 400);
    }
    // The plan point in the middle of the pixel.
    TMyPoint planAt(int x, int y) const
    {
        // The half pixel keeps the point away from the pixel's edges, so small float errors can't
        // move it to a neighbour. A mark set at 150.5 is expected back as 150 in cRulerPoint.
        return cad.LogicalFromDrawPoint(MyPoint(float(x) + 0.5f, float(y) + 0.5f));
    }
    // The plan point on the pixel itself (rounded conversions come back to it).
    TMyPoint exactAt(int x, int y) const
    {
        return cad.LogicalFromDrawPoint(MyPoint(float(x), float(y)));
    }
    // This just stores the mark in plan coordinates. Nothing appears until DrawRulerMarks is
    // called, which converts it back to pixels.
    void markAt(int x, int y)
    {
        const TMyPoint p = planAt(x, y);
        cad.FRulerMarkX = p.X;
        cad.FRulerMarkY = p.Y;
    }
};

// ---- Ruler marks ----

TEST_F(Hover, RulerMarksNeedAFirstPaintAndTheRulers)
{
    // The recording canvas is separate from the control's own surface, so an empty call list
    // proves that nothing was drawn by the mark code.
    TRecordingCanvas canvas(500, 400);
    markAt(150, 120);
    cad.DrawRulerMarks(canvas);
    EXPECT_TRUE(canvas.Calls().isEmpty()) << "not painted yet";
    cad.Paint();
    cad.ShowRuler = false;
    cad.DrawRulerMarks(canvas);
    EXPECT_TRUE(canvas.Calls().isEmpty()) << "no rulers";
    cad.ShowRuler = true;
    cad.DrawRulerMarks(canvas);
    EXPECT_FALSE(canvas.Calls().isEmpty());
    // After a drawn mark, cRulerPoint holds its pixel position.
    EXPECT_EQ(cad.cRulerPoint.X, 150);
    EXPECT_EQ(cad.cRulerPoint.Y, 120);
}

// A second mark puts back what the first one covered: the surface differs from the painted
// one only inside the new strips.
TEST_F(Hover, ASecondMarkLeavesNoOldMark)
{
    cad.Paint();
    // The copy keeps the picture without marks, whatever is drawn on the control's surface
    // afterwards.
    const QImage painted = cad.ControlSurface().copy();
    TCanvas &surface = cad.GetCanvas();
    const int r = cad.RulerOffset;

    markAt(150, 120);
    cad.DrawRulerMarks(surface);
    // Row r - 2 is still inside the ruler strip, just short of its inner edge at r, where the
    // mark's line has to reach.
    EXPECT_EQ(surface.Pixel(150, r - 2), markColor) << "the line in the horizontal ruler";
    EXPECT_EQ(surface.Pixel(r - 2, 120), markColor) << "the line in the vertical ruler";

    markAt(300, 250);
    cad.DrawRulerMarks(surface);
    EXPECT_TRUE(cad.ControlSurface().save(artifact(QStringLiteral("ruler-marks.png"))));
    const QImage now = cad.ControlSurface();
    // The strips begin 20 pixels before the new lines and are 90 long: x from 280 to 369 and y
    // from 230 to 319. The first mark's lines at 150 and 120 lie outside, so any remains of them
    // are counted as changes outside.
    const QRect horizontal(300 - 20, 0, 90, r), vertical(0, 250 - 20, r, 90);
    int changedOutside = 0, changedInside = 0;
    for (int y = 0; y < now.height(); ++y)
        for (int x = 0; x < now.width(); ++x) {
            if (now.pixel(x, y) == painted.pixel(x, y))
                continue;
            if (horizontal.contains(x, y) || vertical.contains(x, y))
                ++changedInside;
            else
                ++changedOutside;
        }
    EXPECT_EQ(changedOutside, 0);
    // Without this the test would also pass if the second mark were not drawn at all.
    EXPECT_GT(changedInside, 0);

    // A mark over the rulers themselves draws nothing on that axis; the old one still goes.
    markAt(10, 300);
    // x = 10 lies within the vertical ruler's width, so the horizontal ruler must be pixel for
    // pixel as painted, the mark at 300 included in what is put back.
    cad.DrawRulerMarks(surface);
    const QImage over = cad.ControlSurface();
    for (int x = 0; x < over.width(); ++x)
        for (int y = 0; y < r; ++y)
            ASSERT_EQ(over.pixel(x, y), painted.pixel(x, y)) << x << "," << y;
    // Now the other axis: y = 10 lies within the horizontal ruler's height, so the vertical ruler
    // must be as painted, while the line at x = 200 is still drawn.
    markAt(200, 10);
    cad.DrawRulerMarks(surface);
    const QImage above = cad.ControlSurface();
    for (int y = r; y < above.height(); ++y)
        for (int x = 0; x < r; ++x)
            ASSERT_EQ(above.pixel(x, y), painted.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(surface.Pixel(200, r - 2), markColor);
}

// The bounding box of the pixels that differ from the ruler colour in the region, leaving
// out the given rows and columns (lines and frames).
QRect inkBox(const QImage &AImage, const QRect &ARegion, TColor ABackground,
    const std::set<int> &ASkipX, const std::set<int> &ASkipY)
{
    // TColor keeps red in its lowest byte and QRgb keeps it in the third, so the channels are
    // unpacked one by one.
    const QRgb back = qRgb(ABackground & 0xFF, (ABackground >> 8) & 0xFF, (ABackground >> 16) & 0xFF);
    // A null rectangle united with a pixel becomes that pixel, so the first ink found starts the
    // box. Without ink the box stays empty, which the callers test for.
    QRect box;
    for (int y = ARegion.top(); y <= ARegion.bottom(); ++y)
        for (int x = ARegion.left(); x <= ARegion.right(); ++x) {
            if (ASkipX.count(x) || ASkipY.count(y))
                continue;
            // The mask drops the alpha byte, so only the colour channels decide what counts as
            // ink.
            if ((AImage.pixel(x, y) & 0xFFFFFF) != (back & 0xFFFFFF))
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

TEST_F(Hover, RulerTextsAreWrittenAndInkedWhereTheirBoxesAre)
{
    cad.Paint();
    TRecordingCanvas canvas(500, 400);
    // The density is fixed because the font height and the text widths measured below depend on
    // it.
    canvas.SetPixelsPerInch(96);
    // The recording canvas has no painted rulers, and inkBox needs one even background, so the
    // whole canvas is filled with the ruler colour first.
    canvas.Brush().Color = cad.RulerColor;
    canvas.FillRect(platform::canvas::Rect(0, 0, 500, 400));
    const int X = 150, Y = 200;
    markAt(X, Y);
    canvas.ClearCalls();
    cad.DrawRulerMarks(canvas);
    const QList<TRecordingCanvas::Call> texts = canvas.CallsNamed(QStringLiteral("TextOut"));
    ASSERT_EQ(texts.size(), 2) << canvas.Lines().join(u'\n').toStdString();
    const TRecordingCanvas::Call &h = texts[0], &v = texts[1];
    EXPECT_EQ(h.Args, (QList<int> { X + 3, 1 }));
    EXPECT_EQ(h.FontColor, markColor);
    EXPECT_EQ(h.Escapement, 0);
    // Escapement counts tenths of a degree, so 900 is a quarter turn anticlockwise.
    EXPECT_EQ(v.Escapement, 900) << "the vertical text reads upwards";
    EXPECT_EQ(v.FontColor, markColor);
    EXPECT_TRUE(h.Text.endsWith(QStringLiteral(" m")));
    // The font is set again so that the widths and heights below are measured with the one the
    // marks were written in.
    canvas.Font().Name = QStringLiteral("Arial");
    canvas.Font().SetSize(7);
    EXPECT_EQ(h.FontHeight, canvas.Font().Height()) << "Arial 7 at 96 DPI";
    const int hw = canvas.TextWidth(h.Text), hh = canvas.TextHeight(h.Text);
    const int vw = canvas.TextWidth(v.Text), vh = canvas.TextHeight(v.Text);
    // Text turned upwards starts at its lower end, so the anchor lies a text width below the gap
    // of 3. With Y = 200 and a width of 40 it starts at 243 and runs up to 203.
    EXPECT_EQ(v.Args, (QList<int> { 1, Y + vw + 3 }));

    // Ink of each text within one pixel of its box: beside the line, inside the frame.
    const int r = cad.RulerOffset;
    const QImage &picture = canvas.Picture();
    // The region starts one column right of the mark's line. The skipped columns and rows are
    // those of the frame around the text; with X = 150 and a width of 40 the columns are 151 and
    // 194.
    const QRect hInk = inkBox(picture, QRect(X + 1, 0, 110, r), cad.RulerColor,
        { X + 1, X + 3 + hw + 1 }, { 0, 1 + hh });
    ASSERT_FALSE(hInk.isEmpty());
    // The box is widened by one pixel on each side, since smoothed glyph edges may reach slightly
    // past the measured size.
    EXPECT_TRUE(QRect(X + 3, 1, hw, hh).adjusted(-1, -1, 1, 1).contains(hInk))
        << hInk.x() << "," << hInk.y() << " " << hInk.width() << "x" << hInk.height();
    // The same check with the axes swapped: the turned text is vh wide and vw high.
    const QRect vInk = inkBox(picture, QRect(0, Y + 1, r, 110), cad.RulerColor,
        { 0, 1 + vh }, { Y + 1, Y + 3 + vw + 1 });
    ASSERT_FALSE(vInk.isEmpty());
    EXPECT_TRUE(QRect(1, Y + 3, vh, vw).adjusted(-1, -1, 1, 1).contains(vInk))
        << vInk.x() << "," << vInk.y() << " " << vInk.width() << "x" << vInk.height();
    EXPECT_TRUE(picture.save(artifact(QStringLiteral("ruler-mark-texts.png"))));
}

TEST_F(Hover, RulerTextFormat)
{
    cad.Paint();
    // The expected texts are built with the separator of the machine's settings, so the test does
    // not depend on the region it runs in.
    const QString dec(platform::rtl::RegionalSettings().DecimalSeparator);
    struct Case
    {
        double Value;
        QString Want;
    };
    // Three decimals are written in each case: 2.5 is filled up with zeros and 1.2345678 is
    // rounded up to 1.235.
    const Case cases[] = { { 2.5, QStringLiteral("2") + dec + QStringLiteral("500 m") },
        { 0.125, QStringLiteral("0") + dec + QStringLiteral("125 m") },
        { 1.2345678, QStringLiteral("1") + dec + QStringLiteral("235 m") } };
    for (const Case &k : cases) {
        TRecordingCanvas canvas(500, 400);
        markAt(150, 120);
        // This replaces just the x value that markAt stored, with the case's exact number. The y
        // mark stays valid, and its text comes second, so texts[0] is the one to compare.
        cad.FRulerMarkX = k.Value;
        // The control is shared by the cases, so the pixel kept from the previous mark is cleared
        // to a place outside the image.
        cad.cRulerPoint = MyPoint(-1, -1);
        // The horizontal mark sits at the pixel of the value; keep it on the page.
        if (cad.DrawPointFromLogical(MyPoint(float(k.Value), 0)).X < cad.RulerOffset)
            continue;
        cad.DrawRulerMarks(canvas);
        const QList<TRecordingCanvas::Call> texts = canvas.CallsNamed(QStringLiteral("TextOut"));
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts[0].Text, k.Want);
    }
}

// ---- Hot handles of doors and windows ----

TEST_F(Hover, HotDoorHandleInEachInputLineMode)
{
    // The handles of the door's hinge end lie half the wall's thickness beside the door's line,
    // which runs on the centre line or, for a wall drawn by a face, half the thickness across.
    struct Case
    {
        TMakeParLinesInputMode Mode;
        const char *Name;
    };
    // One set for each mode, in the order centre, upper, lower. It holds the distances from the
    // wall's drawn line, in centimetres, at which a handle was hit.
    QList<std::set<int>> hitRows;
    for (const Case &k : { Case { TMakeParLinesInputMode::imCenterLine, "centre" },
             Case { TMakeParLinesInputMode::imUpperLine, "upper" },
             Case { TMakeParLinesInputMode::imLowerLine, "lower" } }) {
        SCOPED_TRACE(k.Name);
        cad.Clear();
        auto *set = dynamic_cast<TWallSet *>(cad.NewShape(soWallset));
        set->FWallInputMode = k.Mode;
        auto *wall = NewShapeObject<TWall>(&cad);
        // Half of this thickness is 0.12 m, which is why the probes below go in steps of 12 cm.
        wall->FDicke = 0.24;
        wall->AddPoint(MyPoint(0, 1));
        wall->AddPoint(MyPoint(4, 1));
        set->AddWall(wall, false);
        cad.AddShape(set);
        // The pointer frees this door at the end of the round, so the checks below work with the
        // wall's own entry in ShapesOnWall.
        std::unique_ptr<TBaseShape> door(cad.NewShape(soDoor));
        door->AddPoint(MyPoint(0, 0));
        door->AddPoint(MyPoint(1, 0));
        door->FCenterPointMode = cpmManual;
        door->FCenterPoint = MyPoint(0, 0);
        door->FTemp = 1;
        // The wall starts at x = 0, so the distance of 1 puts the door's hinge end at x = 1, where
        // the probes stand.
        door->FDistToPivot = 1;
        door->FLaenge = 1;
        wall->AddShapeOnWall(door.get());
        TBaseShape *onWall = wall->ShapesOnWall[0];
        // The active and visible states are worked out first; then Paint provides the surface on
        // which the hover check draws its handle.
        cad.DoPreCalc_VisibilityAndModifiableCheck();
        cad.Paint();

        // An impossible pointer and the mark 7 show that the call writes both results on a miss.
        // The pointer is compared but not dereferenced.
        TBaseShape *shape = reinterpret_cast<TBaseShape *>(1);
        int mark = 7;
        platform::canvas::TRect rect {};
        cad.CheckWallObjectMarkHover(MyPoint(1, 1.12f), shape, mark, rect);
        EXPECT_EQ(shape, nullptr) << "an unselected door has no handles";
        EXPECT_EQ(mark, -1);
        onWall->SetSelected(true);

        std::set<int> rows;
        for (const int cm : { -24, -12, 0, 12, 24 }) {
            // The drawn line is at y = 1, so -24 probes y = 0.76 and 12 probes y = 1.12.
            const TMyPoint at = MyPoint(1, 1 + float(cm) / 100);
            cad.CheckWallObjectMarkHover(at, shape, mark, rect);
            EXPECT_EQ(cad.FTempDrawObject, nullptr) << "the scratch copy is gone";
            // A miss must report both results together: mark -1 goes with a null shape.
            if (mark == -1) {
                EXPECT_EQ(shape, nullptr);
                continue;
            }
            rows.insert(cm);
            EXPECT_EQ(shape, onWall) << "the real door, not the scratch copy";
            EXPECT_GE(mark, 0);
            EXPECT_LE(mark, 3) << "a flip handle at the hinge end";
            const TMyPoint px = cad.DrawPointFromLogical(at);
            // The returned rectangle is in pixels, so the probe is converted before it is tested
            // against the bounds, which count as inside.
            EXPECT_TRUE(rect.Left <= int(px.X) && int(px.X) <= rect.Right && rect.Top <= int(px.Y)
                && int(px.Y) <= rect.Bottom);
            // The middle of that rectangle must already have the hot colour on the control's
            // canvas: the check draws the handle as well as finding it.
            EXPECT_EQ(cad.GetCanvas().Pixel((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2),
                hotColor);
        }
        hitRows << rows;
        EXPECT_TRUE(cad.ControlSurface().save(
            artifact(QStringLiteral("wall-object-hot-mark-%1.png").arg(QLatin1String(k.Name)))));

        // An inactive wall set is not looked at.
        set->FPreCalcActive = false;
        // The door is still selected, so the miss now comes from the wall set's state alone.
        cad.CheckWallObjectMarkHover(MyPoint(1, 1.12f), shape, mark, rect);
        EXPECT_EQ(mark, -1);
    }
    ASSERT_EQ(hitRows.size(), 3);
    // With the door on the drawn line, the handles lie 12 cm to either side of it.
    EXPECT_EQ(hitRows[0], (std::set<int> { -12, 12 }));
    // For a wall drawn by a face the door's line is 12 cm off the drawn one. Another 12 cm to
    // either side gives 0 and 24 cm.
    ASSERT_EQ(hitRows[1].size(), 2u);
    EXPECT_TRUE(hitRows[1].count(0));
    // The set is sorted, so 0 comes first if the other row is positive and last if it is negative.
    // This picks the one that is not 0, whichever side it is on.
    const int upperSide = *hitRows[1].begin() == 0 ? *hitRows[1].rbegin() : *hitRows[1].begin();
    EXPECT_EQ(std::abs(upperSide), 24);
    EXPECT_EQ(hitRows[2], (std::set<int> { 0, -upperSide })) << "the lower line on the other side";
}

TEST_F(Hover, NoShapesNoHandle)
{
    TBaseShape *shape = nullptr;
    // A start value other than -1 shows that the mark is reset even when the plan has no shapes to
    // look through.
    int mark = 3;
    platform::canvas::TRect rect {};
    cad.CheckWallObjectMarkHover(MyPoint(1, 1), shape, mark, rect);
    EXPECT_EQ(mark, -1);
}

// ---- Reference lines ----

TEST_F(Hover, ReferenceLineWithinTwoPixels)
{
    // A vertical line on pixel column 200 and a horizontal one on pixel row 150.
    cad.ReferenceLines.append(TReferenceLine { exactAt(200, 0).X, 0, false });
    // Type 1 makes this line horizontal, so its value is a y coordinate; the line before has type
    // 0 and an x coordinate.
    cad.ReferenceLines.append(TReferenceLine { exactAt(0, 150).Y, 1, false });
    struct Case
    {
        int X, Y, Want;
    };
    // Two pixels away still hits and three do not. In the last case both lines are one pixel away,
    // and the first in the list wins.
    const Case cases[] = { { 200, 300, 0 }, { 202, 300, 0 }, { 198, 300, 0 }, { 203, 300, -1 },
        { 197, 300, -1 }, { 400, 152, 1 }, { 400, 148, 1 }, { 400, 153, -1 }, { 400, 147, -1 },
        { 201, 151, 0 } };
    for (const Case &k : cases)
        EXPECT_EQ(cad.GetReferenceLineAt(exactAt(k.X, k.Y)), k.Want) << k.X << "," << k.Y;
    cad.ClearReferenceLines();
    // This is the crossing of the two former lines, where either would have been found.
    EXPECT_EQ(cad.GetReferenceLineAt(exactAt(200, 150)), -1);
}

} // namespace
