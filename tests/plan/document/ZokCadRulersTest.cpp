// Rulers, grid and reference lines of the view: the shared step, exact pixels of a full paint
// at 96 dpi, the not-xor pass of the lines and far or extreme views.
#include "tests/plan/files/PlanFileFixture.h"
#include "tests/support/TestSupport.h"

#include "platform/canvas/Canvas.h"
#include "platform/canvas/RecordingCanvas.h"
#include "platform/rtl/RegionalSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>

using namespace plan;
using namespace plantest;
using platform::canvas::TCanvas;
using platform::canvas::TRecordingCanvas;
using platform::canvas::ToQColor;

namespace {

struct Rulers : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    Rulers() { cad.ShowFormatInfoOnDocumnet = false; }
    QImage paint(int w = 400, int h = 300)
    {
        cad.SetClientSize(w, h);
        cad.Paint();
        return cad.BackBitmap().copy();
    }
    // The top ruler's labels in order.
    QStringList topLabels()
    {
        TRecordingCanvas rc(400, 300);
        cad.DrawRulers(rc);
        QStringList labels;
        for (const auto &c : rc.CallsNamed(QStringLiteral("TextOut"))) {
            if (c.Escapement == 0 && c.Args.value(1) == 0)
                labels << c.Text;
        }
        return labels;
    }
};

QColor rgb(TColor c)
{
    return ToQColor(c);
}

TEST_F(Rulers, StepIsThePowerOfTenOfAtLeastTwentyPixels)
{
    cad.SetClientSize(400, 300);
    struct Case
    {
        float zoom;
        double step;
        double pixels; // of one step, as the view converts it
    };
    // 1 mm = 25 px: 0.1 mm would be 2.5 px. 1 cm = 20 px is just long enough.
    const Case cases[] = { { 6.6145833f, 0.001, 25 }, { 0.5291667f, 0.01, 20 }, { 1, 0.01, 37.795 },
        { 400000, 0.0001, 151181.1 }, { 0.01f, 1, 37.795 } };
    for (const Case &c : cases) {
        cad.SetZoom(c.zoom);
        double p = 0;
        EXPECT_DOUBLE_EQ(cad.RulerStep(p), c.step) << c.zoom;
        EXPECT_NEAR(p, c.pixels, c.pixels * 1e-4) << c.zoom;
        EXPECT_GE(p, 20);
    }
    // A millimetre apart, the labels show two decimals of a metre.
    cad.SetZoom(6.6145833f);
    const QStringList labels = topLabels();
    ASSERT_GE(labels.size(), 12);
    EXPECT_EQ(labels.mid(0, 3), QStringList({ "0,00", "0,00", "0,00" }));
    EXPECT_EQ(labels.at(10), QStringLiteral("0,01"));
    cad.SetZoom(0.5291667f);
    EXPECT_EQ(topLabels().mid(0, 3), QStringList({ "0,00", "0,01", "0,02" }));
    cad.SetZoom(0.01f);
    EXPECT_EQ(topLabels().mid(0, 3), QStringList({ "0,00", "1,00", "2,00" }));
}

TEST_F(Rulers, SetShowRulerSetsTheStripWidth)
{
    cad.SetShowRuler(false);
    EXPECT_FALSE(cad.ShowRuler);
    EXPECT_EQ(cad.RulerOffset, 0);
    cad.SetShowRuler(true);
    EXPECT_TRUE(cad.ShowRuler);
    EXPECT_EQ(cad.RulerOffset, 20);
}

// Zoom 1: a step of 1 cm = 37.795 px, majors at x = 20, 58, 96, minors every 3.78 px.
TEST_F(Rulers, PaintedTicksAndGridLines)
{
    const QImage img = paint();
    const QColor black(Qt::black);
    const QColor ruler = rgb(cad.RulerColor);
    const QColor major = rgb(cad.MajorGridLineColor);
    const QColor minor = rgb(cad.MinorGridLineColor);
    const QColor white(Qt::white);
    struct Case
    {
        int x, y;
        QColor expected;
        const char *what;
    };
    const Case cases[] = {
        { 58, 5, black, "top major tick, full height" },
        { 58, 18, black, "" },
        { 62, 15, black, "top minor tick, lower half" },
        { 60, 16, ruler, "between ticks" },
        { 15, 62, black, "left minor tick" },
        { 5, 58, black, "left major tick" },
        { 17, 17, ruler, "corner" },
        { 19, 150, black, "outline of the left ruler" },
        { 150, 19, black, "outline of the top ruler" },
        { 0, 150, black, "" },
        { 58, 150, major, "major vertical grid line" },
        { 24, 150, minor, "minor vertical grid line" },
        { 22, 58, major, "major horizontal grid line" },
        { 22, 24, minor, "minor horizontal grid line" },
        { 58, 24, major, "majors drawn over minors" },
        { 22, 150, white, "between grid lines" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(img.pixelColor(c.x, c.y), c.expected) << c.x << "," << c.y << " " << c.what;

    // Without rulers the strips are plan: the grid starts at the left edge.
    cad.SetShowRuler(false);
    const QImage bare = paint();
    EXPECT_EQ(bare.pixelColor(0, 150), major);
    EXPECT_EQ(bare.pixelColor(4, 150), minor);
    EXPECT_EQ(bare.pixelColor(2, 5), white);

    // Grid off: the page stays white.
    cad.SetShowRuler(true);
    cad.ShowGrid = false;
    EXPECT_EQ(paint().pixelColor(58, 150), white);
}

// Scrolled by 1000 px the plan origin lies at -980: the first tick drawn is the one at
// 26 cm (pixel 2.67), as if stepped from the origin.
TEST_F(Rulers, ScrolledRulersStartAtTheFirstVisibleTickOfTheOrigin)
{
    cad.SetClientSize(400, 300);
    cad.SetTopLeft(1000, 500);
    ASSERT_EQ(cad.TopLeft(), TPoint(1000, 500));
    TRecordingCanvas rc(400, 300);
    cad.DrawRulers(rc);
    QList<int> top;
    QStringList topTexts;
    QStringList leftTexts;
    for (const auto &c : rc.CallsNamed(QStringLiteral("TextOut"))) {
        if (c.Escapement == 0 && c.Args.value(1) == 0) {
            top << c.Args.value(0);
            topTexts << c.Text;
        } else if (c.Escapement == 900) {
            leftTexts << c.Text;
        }
    }
    ASSERT_GE(topTexts.size(), 3);
    EXPECT_EQ(top.mid(0, 2), QList<int>({ 5, 42 }));
    EXPECT_EQ(topTexts.mid(0, 2), QStringList({ "0,26", "0,27" }));
    // -480 + 13 * 37.795 = 11.3: 13 cm first on the left.
    ASSERT_GE(leftTexts.size(), 2);
    EXPECT_EQ(leftTexts.mid(0, 2), QStringList({ "0,13", "0,14" }));
}

TEST_F(Rulers, FarAndExtremeViewsPaintQuickly)
{
    struct Case
    {
        float zoom;
        bool farEdge;
    };
    const Case cases[] = { { 400000, true }, { 400000, false }, { 0.01f, false }, { 50, true },
        { 1, true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << (c.farEdge ? " at the far edge" : ""));
        cad.SetZoom(c.zoom);
        cad.SetClientSize(400, 300);
        if (c.farEdge)
            cad.SetTopLeft(cad.HorzScroller().Max, cad.VertScroller().Max);
        QElapsedTimer timer;
        timer.start();
        paint();
        EXPECT_TRUE(cad.FPainted);
        EXPECT_LT(timer.elapsed(), 5000);
        // The ticks are those on the rulers, whatever the scroll offset.
        TRecordingCanvas rc(400, 300);
        cad.DrawRulers(rc);
        cad.DrawGrid(rc);
        double p = 0;
        cad.RulerStep(p);
        const double perAxis = (400 / p + 2) * 10;
        EXPECT_LT(rc.Calls().size(), qsizetype(perAxis * 8 + 40));
    }
}

struct Lines : Rulers
{
    // 0.0515 m lies at pixel 214.65, between the grid lines at 212.8 and 216.5.
    Lines()
    {
        cad.ReferenceLines = { { 0.0515, 0 }, { 0.0515, 1, true } };
    }
};

TEST_F(Lines, PaintedNotXorOnWhiteAndRestoredByASecondPass)
{
    const QImage with = paint();
    cad.ShowReferenceLines = false;
    const QImage without = paint();
    cad.ShowReferenceLines = true;

    auto columns = [](const QImage &img, int y, const QColor &colour) {
        QList<int> found;
        for (int x = 20; x < img.width(); ++x) {
            if (img.pixelColor(x, y) == colour)
                found << x;
        }
        return found;
    };
    auto rows = [](const QImage &img, int x, const QColor &colour) {
        QList<int> found;
        for (int y = 20; y < img.height(); ++y) {
            if (img.pixelColor(x, y) == colour)
                found << y;
        }
        return found;
    };
    // On white, not-xor shows the pen colour: two pixels wide at 214.65.
    const QList<int> vx = columns(with, 150, rgb(cad.ReferenceLineColor));
    ASSERT_EQ(vx.size(), 2) << "vertical line";
    EXPECT_TRUE(vx.contains(215));
    const QList<int> hy = rows(with, 150, rgb(0x804000));
    ASSERT_EQ(hy.size(), 2) << "the hot horizontal line";
    EXPECT_TRUE(hy.contains(215));

    // A second not-xor pass over the painted view gives the view without lines (the ruler
    // strips, painted over the lines' ends, left aside).
    QImage again = with;
    {
        TCanvas canvas(&again);
        canvas.SetPixelsPerInch(96);
        cad.DrawReferenceLines(canvas, true);
        EXPECT_EQ(canvas.Pen().Mode, platform::canvas::TPenMode::pmCopy);
    }
    EXPECT_EQ(again.copy(20, 20, 380, 280), without.copy(20, 20, 380, 280));
    EXPECT_NE(with.copy(20, 20, 380, 280), without.copy(20, 20, 380, 280));

    QImage shot = with;
    EXPECT_TRUE(shot.save(QDir(testsupport::artifactsDir(QStringLiteral("plan")))
            .filePath(QStringLiteral("rulers-grid-reference-lines.png"))));
}

TEST_F(Lines, MouseCopiesThePenAndHotDynamicLinesFollow)
{
    paint();
    QImage grey(400, 300, QImage::Format_RGB32);
    grey.fill(QColor(0x80, 0x80, 0x80));
    cad.ShowDynamicReferenceLines = true;
    cad.DynReferenceLines = { { 0.02, 0, false }, { 0.03, 0, true } };
    TRecordingCanvas rc(400, 300);
    cad.DrawReferenceLines(rc, false);
    QList<std::pair<int, TColor>> drawn;
    for (const auto &c : rc.CallsNamed(QStringLiteral("LineTo")))
        drawn.append({ c.Pen.Width, c.Pen.Color });
    const QList<std::pair<int, TColor>> expected
        = { { 2, cad.ReferenceLineColor }, { 2, 0x804000 }, { 1, 0x5F7E7A } };
    EXPECT_EQ(drawn, expected) << "the cold dynamic line is not drawn";
    for (const auto &c : rc.CallsNamed(QStringLiteral("LineTo")))
        EXPECT_EQ(c.Pen.Mode, platform::canvas::TPenMode::pmCopy);

    TCanvas canvas(&grey);
    canvas.SetPixelsPerInch(96);
    cad.DrawReferenceLines(canvas, false);
    EXPECT_EQ(grey.pixelColor(215, 150), rgb(cad.ReferenceLineColor));
    EXPECT_EQ(grey.pixelColor(133, 150), rgb(0x5F7E7A)) << "0.03 m: 133.4 px";
}

TEST_F(Lines, LinesStartAtThePlanOriginAndEndAtTheBuffer)
{
    cad.ReferenceLines = { { -1, 1 }, { 0.0515, 0 } };
    paint();
    struct Case
    {
        int left, top; // scroll offset
        int x0, y0, x1, y1;
    };
    // Y = -1 is 3779.5 px above the origin: still drawn from plan X = 0 on, to the back
    // buffer's width (the client's 400 less the scroll bar, plus the ruler).
    const Case cases[] = { { 0, 0, 20, -3760, 403, -3760 }, { 100, 0, -80, -3760, 403, -3760 } };
    for (const Case &c : cases) {
        cad.SetTopLeft(c.left, c.top);
        TRecordingCanvas rc(400, 300);
        cad.DrawReferenceLine(rc, 0);
        const auto moves = rc.CallsNamed(QStringLiteral("MoveTo"));
        const auto lines = rc.CallsNamed(QStringLiteral("LineTo"));
        ASSERT_EQ(moves.size(), 1);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(moves[0].Args, QList<int>({ c.x0, c.y0 })) << c.left;
        EXPECT_EQ(lines[0].Args, QList<int>({ c.x1, c.y1 })) << c.left;
    }
    cad.SetTopLeft(0, 0);
    TRecordingCanvas rc(400, 300);
    cad.DrawReferenceLine(rc, 1);
    EXPECT_EQ(rc.CallsNamed(QStringLiteral("LineTo")).value(0).Args, QList<int>({ 215, 303 }));
    rc.ClearCalls();
    cad.DrawReferenceLine(rc, 5);
    EXPECT_TRUE(rc.Calls().isEmpty());
}

TEST_F(Rulers, ImportRangeIsAPlaceholderFrameWhileMarked)
{
    paint();
    cad.ImportRange = TMyRect { 0.01, 0.01, 0.03, 0.02 }; // top, left, right, bottom;
    TRecordingCanvas rc(400, 300);
    cad.DrawImportRange(rc, false);
    EXPECT_TRUE(rc.Calls().isEmpty()) << "not in process";
    cad.ImportRangeINProcess = true;
    cad.DrawImportRange(rc, true);
    EXPECT_TRUE(rc.Calls().isEmpty()) << "skipped";
    cad.DrawImportRange(rc, false);
    const auto texts = rc.CallsNamed(QStringLiteral("TextRect"));
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0].Text, QStringLiteral("dxf/dwg"));
    // (58, 58)-(133, 96) widened by 2.
    EXPECT_EQ(texts[0].Args.mid(0, 4), QList<int>({ 56, 56, 135, 98 }));
    EXPECT_EQ(texts[0].Pen.Width, 3);
    EXPECT_EQ(rc.Pen().Width, 1);

    const QImage img = paint();
    for (const QPoint p : { QPoint(100, 55), QPoint(100, 57), QPoint(100, 97), QPoint(134, 60) })
        EXPECT_EQ(img.pixelColor(p), QColor(Qt::black)) << p.x() << "," << p.y();
    EXPECT_EQ(img.pixelColor(100, 59), QColor(Qt::white)) << "inside the 3-pixel frame";
}

} // namespace
