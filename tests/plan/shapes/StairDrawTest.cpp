// Stairs on the screen: pixels of each kind with and without landings, banisters and cut,
// the step label, the creation preview and the spiral's auxiliary circle, hits, the export,
// and stairs at their limits.
#include "ShapeDrawFixture.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Stair.h"
#include "platform/canvas/Bitmap.h"

#include <QTransform>

#include <chrono>
#include <cmath>
#include <limits>

using namespace plan;
using namespace plantest;

namespace {

constexpr float fnan = std::numeric_limits<float>::quiet_NaN();
constexpr float finf = std::numeric_limits<float>::infinity();

struct StairDraw : ShapeDrawFixture
{
    // A stair through the view pixels, width and tread in pixels, owned by the control.
    TStair *stair(const QList<QPoint> &pixels, double widthPx = 40, double treadPx = 30)
    {
        auto *s = dynamic_cast<TStair *>(cad.NewShape(soStair));
        s->FColorIndex = 0;
        s->FStufenBreite = metres(widthPx);
        s->FStufenAuftritt = metres(treadPx);
        s->FBanisterWidth = metres(5);
        for (const QPoint &p : pixels)
            s->AddPoint(at(p.x(), p.y()));
        cad.AddShape(s);
        return s;
    }
    void paint(TBaseShape &s)
    {
        clear();
        s.Draw(canvas, false, false, false, false, false, false);
    }
    // The ink of a row or column of pixels between two points (inclusive), as a string of
    // '#' and '.', for messages and for dash patterns.
    QString run(QPoint from, QPoint to) const
    {
        QString out;
        const QPoint step(
            (to.x() > from.x()) - (to.x() < from.x()), (to.y() > from.y()) - (to.y() < from.y()));
        for (QPoint p = from;; p += step) {
            out += inked(p.x(), p.y()) ? QLatin1Char('#') : QLatin1Char('.');
            if (p == to)
                break;
        }
        return out;
    }
};

struct Pixel
{
    int x, y;
    bool ink = true;
};

// A straight stair of 300 pixels, 40 wide, tread 30: steps every 30 pixels from x = 50 to
// 350, outlines on y = 130 and 170, the dotted walking line on y = 150.
TEST_F(StairDraw, StraightLAndUStairs)
{
    const QList<QPoint> straight { { 50, 150 }, { 350, 150 } };
    const QList<QPoint> lStair { { 50, 40 }, { 50, 250 }, { 350, 250 } };
    const QList<QPoint> uStair { { 60, 40 }, { 60, 250 }, { 340, 250 }, { 340, 40 } };
    struct Case
    {
        const char *name;
        QList<QPoint> points;
        bool podest, banisters;
        QList<Pixel> pixels;
    };
    const Case cases[] = {
        { "straight", straight, false, false,
            { { 50, 140 }, { 80, 140 }, { 110, 160 }, { 350, 135 }, { 200, 130, true },
                { 200, 170, true }, { 65, 140, false }, { 65, 135, false }, { 65, 165, false },
                { 200, 128, false } } },
        { "straight-banisters", straight, false, true,
            { { 65, 135 }, { 65, 165 }, { 340, 135 }, { 65, 140, false }, { 65, 160, false } } },
        // Down 210 pixels, then right: the inner side is left of the first flight (x = 30)
        // and below the second (y = 270).
        { "l", lStair, false, false,
            { { 40, 70 }, { 60, 100 }, { 200, 245 }, { 200, 255 }, { 200, 270 }, { 200, 230 },
                { 45, 55, false } } },
        { "l-landings-banisters", lStair, true, true,
            { { 40, 70 }, { 35, 100 }, { 65, 100 }, { 200, 262, false }, { 200, 238, false },
                { 200, 230 }, { 200, 270 } } },
        { "u", uStair, false, true,
            { { 60, 100 }, { 200, 265 }, { 340, 100 }, { 200, 235 }, { 200, 260, false } } },
        { "u-landings", uStair, true, false,
            { { 60, 100 }, { 200, 260, false }, { 200, 245, false }, { 340, 100 } } },
    };
    for (const Case &c : cases) {
        TStair &s = *stair(c.points);
        s.FPodest = c.podest;
        s.FBanisterLeft = s.FBanisterRight = c.banisters;
        paint(s);
        screenshot(QStringLiteral("stair-%1.png").arg(QLatin1String(c.name)));
        for (const Pixel &p : c.pixels)
            EXPECT_EQ(inked(p.x, p.y), p.ink) << c.name << " at " << p.x << "," << p.y;
        cad.Shapes.removeOne(&s);
        delete &s;
    }
}

// The calls of a straight stair: the dotted walking line first, the solid outlines and steps,
// the start circle (radius 3 at 0.15 m = 5.67 pixels) and the arrow head of side 6.
TEST_F(StairDraw, CallsOfAStraightStair)
{
    TStair &s = *stair({ { 50, 150 }, { 350, 150 } });
    paint(s);
    const auto polylines = canvas.CallsNamed(QStringLiteral("PolylineTo"));
    ASSERT_EQ(polylines.size(), 1 + 2 + 11);
    EXPECT_EQ(polylines[0].Pen.Style, platform::canvas::TPenStyle::psDot);
    EXPECT_EQ(polylines[0].Args, QList<int>({ 50, 150, 350, 150 }));
    EXPECT_EQ(polylines[1].Pen.Style, platform::canvas::TPenStyle::psSolid);
    EXPECT_EQ(polylines[1].Args, QList<int>({ 50, 130, 350, 130 })) << "the outer outline";
    EXPECT_EQ(polylines[2].Args, QList<int>({ 50, 170, 350, 170 })) << "the inner outline";
    for (int i = 0; i <= 10; ++i) {
        const int x = 50 + 30 * i;
        EXPECT_EQ(polylines[3 + i].Args, QList<int>({ x, 130, x, 170 })) << "step " << i;
    }
    const auto circles = canvas.CallsNamed(QStringLiteral("Ellipse"));
    ASSERT_EQ(circles.size(), 1);
    EXPECT_EQ(circles[0].Args, QList<int>({ 47, 147, 53, 153 }));
    const auto arrows = canvas.CallsNamed(QStringLiteral("Polygon"));
    ASSERT_EQ(arrows.size(), 1);
    EXPECT_EQ(arrows[0].Args.mid(0, 2), QList<int>({ 350, 150 }));
    EXPECT_EQ(s.FStufenAnzahl, 10);
    // Inside a fill object's path: the outline only, outer edge out and inner edge back.
    clear();
    s.Draw(canvas, false, false, false, false, true, false);
    const auto outline = canvas.CallsNamed(QStringLiteral("PolylineTo"));
    ASSERT_EQ(outline.size(), 1) << canvas.Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(outline[0].Args, QList<int>({ 50, 130, 350, 130, 350, 170, 50, 170 }));
    EXPECT_TRUE(canvas.CallsNamed(QStringLiteral("Ellipse")).isEmpty());
    EXPECT_EQ(s.StartCircleRadius(), 3);
    EXPECT_EQ(s.ArrowSide(), 6);
    // Far out the circle and arrow keep their smallest size.
    cad.SetZoom(0.05f);
    EXPECT_EQ(s.StartCircleRadius(), 2);
    EXPECT_EQ(s.ArrowSide(), 2);
}

TEST_F(StairDraw, SpiralsOfHalfAndFullTurns)
{
    struct Case
    {
        const char *name;
        QPoint end;
        int chords;
    };
    // Centre (200, 150), radius 100 pixels = 2.65 m, tread 40 pixels.
    const Case cases[]
        = { { "spiral-half", { 100, 150 }, 7 }, { "spiral-full", { 350, 150 }, 15 } };
    for (const Case &c : cases) {
        auto *s = dynamic_cast<TStair *>(cad.NewShape(soStair));
        s->FColorIndex = 0;
        s->FStufenBreite = metres(40);
        s->FStufenAuftritt = metres(40);
        cad.AddShape(s);
        s->ConstructFromSpiral(at(200, 150), at(300, 150), at(c.end.x(), c.end.y()));
        ASSERT_EQ(s->Points.size(), c.chords + 1) << c.name;
        paint(*s);
        screenshot(QStringLiteral("%1.png").arg(QLatin1String(c.name)));
        EXPECT_GE(s->FStufenAnzahl, c.chords) << c.name << ": a line at every corner and the end";
        // The outlines 20 pixels either side of the walking polygon.
        EXPECT_GT(inkedCount(QRect(315, 140, 10, 20)), 0) << c.name;
        EXPECT_GT(inkedCount(QRect(275, 140, 10, 20)), 0) << c.name;
        EXPECT_GT(inkedCount(QRect(195, 30, 10, 10)), 0) << c.name << ": the top of the turn";
        EXPECT_EQ(inkedCount(QRect(190, 140, 20, 20)), 0) << c.name << ": the centre stays clear";
        EXPECT_EQ(inkedCount(QRect(195, 265, 10, 10)) > 0, c.end.x() > 300)
            << c.name << ": the bottom only on a full turn";
        cad.Shapes.removeOne(s);
        delete s;
    }
}

// A cut at 115 pixels (3.04 m) of a 300-pixel stair: beyond the second break line the
// outlines are dashed in 0.067 m pieces (2.53 pixels), unless dashes are off.
TEST_F(StairDraw, CutStairWithAndWithoutDashes)
{
    for (bool dashed : { true, false }) {
        TStair &s = *stair({ { 50, 150 }, { 350, 150 } });
        s.FCutAfterM = metres(115);
        s.FStairCutGestrichelt = dashed;
        paint(s);
        screenshot(QStringLiteral("stair-cut-%1.png").arg(dashed ? "dashed" : "solid"));
        const QString before = run({ 55, 130 }, { 85, 130 });
        const QString beyond = run({ 250, 130 }, { 300, 130 });
        EXPECT_EQ(before, QString(before.size(), QLatin1Char('#'))) << "before the cut solid";
        if (dashed) {
            EXPECT_TRUE(beyond.contains(QLatin1Char('.'))) << beyond.toStdString();
            EXPECT_TRUE(beyond.contains(QLatin1Char('#'))) << beyond.toStdString();
            EXPECT_FALSE(beyond.contains(QStringLiteral("####"))) << beyond.toStdString();
            EXPECT_FALSE(beyond.contains(QStringLiteral("....")))
                << "pieces and gaps of 2.5 pixels: " << beyond.toStdString();
        } else {
            EXPECT_EQ(beyond, QString(beyond.size(), QLatin1Char('#')));
        }
        // The first break line at 45 degrees crosses the walking line at 165 - 2 pixels and
        // runs from 20 pixels before that on the outer edge.
        EXPECT_NE(run({ 152, 140 }, { 154, 140 }), QStringLiteral("...")) << "Diag1";
        EXPECT_NE(run({ 172, 160 }, { 174, 160 }), QStringLiteral("...")) << "Diag1";
        cad.Shapes.removeOne(&s);
        delete &s;
    }
}

// The label: "10Stg." and "20/30cm" beyond the start, centred across the stair and turned
// along it, as calls and as ink on the glyphs only.
TEST_F(StairDraw, StepLabelAsCallsAndInk)
{
    cad.AutoBemassung = true;
    for (double cut : { 0.0, 20.0 }) {
        TStair &s = *stair({ { 150, 150 }, { 350, 150 } });
        s.FStufenAuftritt = 0.3;
        s.FStufenSteigung = 0.2;
        s.FCutAfterM = cut;
        paint(s);
        screenshot(QStringLiteral("stair-label-%1.png").arg(cut == 0 ? "plain" : "cut"));
        const auto texts = canvas.CallsNamed(QStringLiteral("TextOut"));
        ASSERT_EQ(texts.size(), 2) << canvas.Lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(texts[0].Text, QString::number(s.FStufenAnzahl) + QStringLiteral("Stg."));
        EXPECT_EQ(texts[1].Text, QStringLiteral("20/30cm"));
        // Both start beyond x = 150 at their own distance and are centred on y = 150.
        QList<QRectF> boxes;
        for (int i = 0; i < 2; ++i) {
            const auto &t = texts[i];
            EXPECT_EQ(t.Escapement, 2700) << i;
            EXPECT_EQ(t.FontColor, 0u) << i;
            canvas.Font().SetHeight(t.FontHeight);
            const QSize size = canvas.TextExtent(t.Text);
            EXPECT_NEAR(t.Args[0], 150 - (i == 0 ? size.height() / 3 : 1.3 * size.height()), 1)
                << i;
            EXPECT_NEAR(t.Args[1], 150 - size.width() / 2, 1) << i;
            // Turned a quarter clockwise: the box runs down from the anchor and to its left.
            boxes.append(QRectF(
                t.Args[0] - size.height() - 1, t.Args[1] - 1, size.height() + 2, size.width() + 2));
            EXPECT_GT(inkedCount(boxes.last().toRect()), 0) << i;
        }
        // Every inked pixel left of the stair belongs to one of the two boxes.
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 140; ++x)
                if (inked(x, y)) {
                    EXPECT_TRUE(
                        boxes[0].contains(x + 0.5, y + 0.5) || boxes[1].contains(x + 0.5, y + 0.5))
                        << "ink at " << x << "," << y;
                }
        cad.Shapes.removeOne(&s);
        delete &s;
    }
    // Off: no label in either geometry.
    cad.AutoBemassung = false;
    for (double cut : { 0.0, 20.0 }) {
        TStair &s = *stair({ { 150, 150 }, { 350, 150 } });
        s.FCutAfterM = cut;
        paint(s);
        EXPECT_TRUE(canvas.CallsNamed(QStringLiteral("TextOut")).isEmpty()) << cut;
    }
}

TEST_F(StairDraw, LabelNumbersKeepTwoDigits)
{
    cad.AutoBemassung = true;
    struct Case
    {
        double rise, tread;
        const char *text;
    };
    const Case cases[] = { { 0.2, 0.3, "20/30cm" }, { 0.175, 0.286, "18/29cm" },
        { 0.05, 0.095, "5/10cm" }, { 1.5, 1.0, "1,5E2/1E2cm" } };
    for (const Case &c : cases) {
        TStair &s = *stair({ { 150, 150 }, { 350, 150 } });
        s.FStufenSteigung = c.rise;
        s.FStufenAuftritt = c.tread;
        paint(s);
        const auto texts = canvas.CallsNamed(QStringLiteral("TextOut"));
        ASSERT_EQ(texts.size(), 2);
        EXPECT_EQ(texts[1].Text, QString::fromUtf8(c.text));
        cad.Shapes.removeOne(&s);
        delete &s;
    }
}

TEST_F(StairDraw, PreviewAndSpiralCircle)
{
    TStair &s = *stair({ { 50, 150 }, { 350, 150 } });
    clear();
    s.DrawWhileCreating(canvas, 1);
    screenshot(QStringLiteral("stair-preview.png"));
    // The width and the two outline lengths as dimensions, red and wide.
    const auto texts = canvas.CallsNamed(QStringLiteral("TextOut"));
    EXPECT_GE(texts.size(), 3) << canvas.Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(pixel(200, 130), 0xFF0000u);

    struct Case
    {
        QPoint start;
        bool drawn;
    };
    // 0.2 m from the centre is 7.6 pixels; 2.65 m is 100.
    const Case cases[] = { { QPoint(207, 150), false }, { QPoint(300, 150), true } };
    for (const Case &c : cases) {
        clear();
        s.DrawSpiralHilfskreis(canvas, at(200, 150), at(c.start.x(), c.start.y()), at(200, 50));
        const auto curves = canvas.CallsNamed(QStringLiteral("PolyBezier"));
        EXPECT_EQ(curves.size(), c.drawn ? 1 : 0);
        if (!c.drawn)
            continue;
        screenshot(QStringLiteral("stair-spiral-circle.png"));
        ASSERT_EQ(curves[0].Args.size(), 26);
        EXPECT_EQ(curves[0].Args.mid(0, 2), QList<int>({ 300, 150 }));
        EXPECT_EQ(curves[0].Args.mid(6, 2), QList<int>({ 200, 50 }));
        EXPECT_TRUE(inked(200, 250)) << "the circle's bottom";
        EXPECT_TRUE(inked(250, 150)) << "the radius to the start";
        EXPECT_TRUE(inked(200, 100)) << "the radius towards the end";
    }
}

TEST_F(StairDraw, HitsOfBothGeometries)
{
    TStair &s = *stair({ { 50, 150 }, { 350, 150 } });
    s.FBanisterLeft = true; // 5 pixels inside the inner edge: y = 165
    struct Case
    {
        QPoint click;
        bool cut, hit;
    };
    const Case cases[] = {
        { { 200, 150 }, false, true }, // the walking line
        { { 200, 131 }, false, true }, // an outline
        { { 65, 140 }, false, false }, // between two steps
        { { 80, 140 }, false, true }, // a step
        { { 215, 165 }, false, false }, // the banister does not count without cut
        { { 215, 165 }, true, true }, // with a cut it is a line of the list
        { { 200, 110 }, true, false },
        { { 65, 140 }, true, false },
    };
    for (const Case &c : cases) {
        s.FCutAfterM = c.cut ? metres(100) : 0;
        TBaseShape *clicked = nullptr;
        EXPECT_EQ(s.IsClicked(at(c.click.x(), c.click.y()), &canvas, clicked, 3), c.hit)
            << c.click.x() << "," << c.click.y() << " cut " << c.cut;
        EXPECT_EQ(clicked, c.hit ? &s : nullptr);
    }
}

struct StairExport : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    void SetUp() override { cad.SetRatio(100); }
    QList<TExportItem> exported(TStair &s)
    {
        s.CreateExportItems();
        return cad.ExportUtil.ExportItems;
    }
    std::unique_ptr<TStair> stair(const TArrMyPoint &points)
    {
        std::unique_ptr<TBaseShape> s(cad.NewShape(soStair));
        auto *st = dynamic_cast<TStair *>(s.release());
        st->Points = points;
        return std::unique_ptr<TStair>(st);
    }
};

TEST_F(StairExport, LinesCircleDashesAndBanisters)
{
    auto s = stair({ MyPoint(0, 0), MyPoint(3, 0) });
    QList<TExportItem> items = exported(*s);
    // Walking line, two outlines, start line, nine steps, end line, the circle.
    ASSERT_EQ(items.size(), 1 + 2 + 11 + 1);
    EXPECT_EQ(items.last().ItemType, epCircle);
    EXPECT_NEAR(items.last().Radius, cad.GetMeterFromPixel(s->StartCircleRadius()), 1e-6);
    EXPECT_NEAR(items[1].P1.Y, -0.5, 0.02) << "the outer outline, back in metres";

    // With a cut: the circle first, then the list; lines beyond the cut as dashes.
    s->FCutAfterM = 1.4;
    TArrStairLineSegment list;
    s->CalcStairLineSegments(list);
    s->FStairCutGestrichelt = false;
    items = exported(*s);
    ASSERT_EQ(items.size(), list.size() + 1);
    EXPECT_EQ(items.first().ItemType, epCircle);
    s->FStairCutGestrichelt = true;
    items = exported(*s);
    EXPECT_GT(items.size(), list.size() + 20);
    // "Outer1" beyond the cut: 2.05 m from (3, -0.5) in 0.067 m pieces and gaps.
    int pieces = 0;
    for (const TExportItem &i : items)
        if (i.ItemType == epLine && std::fabs(i.P1.Y + 0.5f) < 1e-5f
            && std::fabs(i.P2.Y + 0.5f) < 1e-5f && i.P1.X > 0.95f && i.P2.X > 0.949f) {
            ++pieces;
            EXPECT_LE(std::hypot(i.P2.X - i.P1.X, i.P2.Y - i.P1.Y), 0.067 + 1e-5);
        }
    EXPECT_EQ(pieces, 16) << "ceil(2.05 / 0.134)";

    // With landings the export draws the banisters of the odd flights whole.
    auto u = stair({ MyPoint(0.5, 0), MyPoint(0.5, 3), MyPoint(2.5, 3), MyPoint(2.5, 0) });
    u->FPodest = true;
    u->FBanisterLeft = true;
    const qsizetype without = exported(*u).size();
    items = exported(*u);
    u->FBanisterLeft = false;
    EXPECT_EQ(without - exported(*u).size(), 2) << "segments 1 and 3";
    const TExportItem &first = items[items.size() - 2];
    // The inner edge of the first flight runs round the outside of the turn: 3.5 m, the
    // banister 0.1 m inside it from the start line to the corner.
    EXPECT_NEAR(std::hypot(first.P2.X - first.P1.X, first.P2.Y - first.P1.Y), 3.4, 0.03)
        << "the first flight's banister along its whole outline";
    EXPECT_NEAR(first.P1.X, 0.1, 0.03);
    EXPECT_NEAR(first.P1.Y, 0, 0.03) << "from the start line, not from the first step";
}

// Stairs at their limits draw, hit, bound and export quietly, within the test's time.
TEST_F(StairExport, DegenerateStairs)
{
    platform::canvas::TBitmap picture { 400, 300 };
    const double nan = std::nan("");
    struct Case
    {
        const char *what;
        TArrMyPoint points;
        double width, tread;
        float zoom = 1;
    };
    const Case cases[] = {
        { "no point", {}, 1, 0.3 },
        { "one point", { MyPoint(1, 1) }, 1, 0.3 },
        { "repeated points",
            { MyPoint(1, 1), MyPoint(1, 1), MyPoint(4, 1), MyPoint(4, 1), MyPoint(4, 3) }, 1, 0.3 },
        { "tread 0", { MyPoint(1, 1), MyPoint(4, 1) }, 1, 0 },
        { "negative tread", { MyPoint(1, 1), MyPoint(4, 1) }, 1, -0.3 },
        { "tread 1e-9", { MyPoint(1, 1), MyPoint(4, 1) }, 1, 1e-9 },
        { "NaN tread", { MyPoint(1, 1), MyPoint(4, 1) }, 1, nan },
        { "1e30 m segment", { MyPoint(0, 0), MyPoint(1e30f, 0), MyPoint(1e30f, 1e30f) }, 1, 0.3 },
        { "width 0", { MyPoint(1, 1), MyPoint(4, 1), MyPoint(4, 4) }, 0, 0.3 },
        { "NaN width", { MyPoint(1, 1), MyPoint(4, 1) }, nan, 0.3 },
        { "at 1e6 m, zoom 400000", { MyPoint(1e6f, 1e6f), MyPoint(1e6f + 3, 1e6f) }, 1, 0.3,
            400000 },
        { "zoom 400000 near the origin", { MyPoint(0, 0), MyPoint(3, 0), MyPoint(3, 3) }, 1, 0.3,
            400000 },
        { "NaN and infinite points",
            { MyPoint(1, 1), MyPoint(fnan, 2), MyPoint(finf, 3), MyPoint(2, -finf), MyPoint(3, 3) },
            1, 0.3 },
    };
    const auto started = std::chrono::steady_clock::now();
    for (const Case &c : cases) {
        cad.SetZoom(c.zoom);
        cad.AutoBemassung = true;
        for (double cut : { 0.0, 1.4 }) {
            auto s = stair(c.points);
            s->FStufenBreite = c.width;
            s->FStufenAuftritt = c.tread;
            s->FCutAfterM = cut;
            s->FBanisterLeft = s->FBanisterRight = true;
            s->SetSelected(true);
            for (bool podest : { false, true }) {
                s->FPodest = podest;
                EXPECT_NO_THROW(s->Draw(picture.Canvas(), true, true, false, false, false, false))
                    << c.what;
                EXPECT_NO_THROW(s->Draw(picture.Canvas(), false, false, true, true, true, false))
                    << c.what;
                EXPECT_NO_THROW(s->DrawWhileCreating(picture.Canvas(), 0)) << c.what;
                for (const TMyPoint &click :
                    { MyPoint(1, 1), MyPoint(1e6f, 1e6f), MyPoint(fnan, 1) }) {
                    TBaseShape *clicked = nullptr;
                    EXPECT_NO_THROW(s->IsClicked(click, &picture.Canvas(), clicked, 8)) << c.what;
                }
                EXPECT_NO_THROW(s->CreateExportItems()) << c.what;
                EXPECT_LT(cad.ExportUtil.ExportItems.size(), 2000) << c.what;
            }
            const TMyPoint tl = s->GetTopLeft(), rb = s->GetRightBottom();
            EXPECT_TRUE(std::isfinite(tl.X) && std::isfinite(tl.Y) && std::isfinite(rb.X)
                && std::isfinite(rb.Y))
                << c.what;
        }
        // The spiral at those settings.
        auto spiral = stair({});
        spiral->FStufenAuftritt = c.tread;
        for (float r : { 0.27f, 0.28f }) {
            spiral->ConstructFromSpiral(MyPoint(5, 5), MyPoint(5 + r, 5), MyPoint(4, 5));
            EXPECT_NO_THROW(spiral->Draw(picture.Canvas(), true, true, false, false, false, false))
                << c.what;
            EXPECT_NO_THROW(spiral->DrawSpiralHilfskreis(
                picture.Canvas(), MyPoint(5, 5), MyPoint(5 + r, 5), MyPoint(4, 5)));
        }
    }
    cad.SetZoom(1);
    auto many = stair({});
    for (int i = 0; i < 100000; ++i)
        many->IncStepCount();
    many->ConstructFromSpiral(MyPoint(0, 0), MyPoint(2, 0), MyPoint(-2, 0));
    EXPECT_EQ(many->Points.size(), MaxStairSteps + 1);
    EXPECT_NO_THROW(many->Draw(picture.Canvas(), true, true, false, false, false, false));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_TRUE(f.messages().isEmpty());
}

} // namespace
