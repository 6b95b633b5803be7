// The recognition tools: drawn wall faces become wall sets and drawn outlines filled
// polygons, one undo step each; the searches end on any drawing and give the same results
// with and without their grid.
#include "tests/plan/files/PlanFileFixture.h"
#include "tests/support/TestSupport.h"

#include "plan/document/ZokCadFinderAreas.h"
#include "plan/document/ZokCadFinderCache.h"
#include "plan/document/ZokCadFinderWalls.h"
#include "plan/shapes/Polygon.h"
#include "plan/shapes/TextObject.h"
#include "plan/shapes/Wall.h"
#include "platform/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <cmath>
#include <limits>
#include <random>

using namespace plan;
using namespace plantest;

namespace {

struct P
{
    double x, y;
};
using Drawing = std::vector<std::pair<P, P>>;

// Where a drawing is put: as drawn, or turned by 37 degrees about the origin and moved by
// (1000.3, 2000.7) m, so that the single-precision rounding of far plan points is met.
struct Placement
{
    bool turned = false;
    P apply(P p) const
    {
        if (!turned)
            return p;
        const double r = 37 * 3.14159265358979323846 / 180;
        return { p.x * std::cos(r) - p.y * std::sin(r) + 1000.3,
            p.x * std::sin(r) + p.y * std::cos(r) + 2000.7 };
    }
    // What a result point may be off: 1e-5 m, plus the rounding of single precision at the
    // point's size (at 2000 m one step of a float is 2.4e-4 m).
    double tolerance(P p) const
    {
        const double m = std::max(std::fabs(p.x), std::fabs(p.y));
        return 1e-5 + 4 * (std::nextafter(float(m), 1e30f) - float(m));
    }
};

TMyPoint mp(P p)
{
    return MyPoint(float(p.x), float(p.y));
}

void draw(TZokCad &cad, const Drawing &d, const Placement &at)
{
    for (const auto &[a, b] : d)
        cad.AddShape(soPolyLine, { mp(at.apply(a)), mp(at.apply(b)) });
}

// A rectangle as four separate lines.
Drawing box(double x0, double y0, double x1, double y1)
{
    return { { { x0, y0 }, { x1, y0 } }, { { x1, y0 }, { x1, y1 } }, { { x1, y1 }, { x0, y1 } },
        { { x0, y1 }, { x0, y0 } } };
}

Drawing operator+(Drawing a, const Drawing &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Finder : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TUndoRedoStack &stack = cad.UndoRedoStack();
    QImage image { 800, 600, QImage::Format_ARGB32_Premultiplied };
    std::unique_ptr<platform::canvas::TCanvas> canvas;

    void SetUp() override
    {
        cad.MaxUndoableActions = 100;
        image.fill(Qt::white);
        canvas = std::make_unique<platform::canvas::TCanvas>(&image);
        int n = 0;
        cad.FinderRandom = [n](int range) mutable { return (n += 37) % range; };
    }
    // One undo step with the creation caption; undone the plan is the one before the click
    // again, byte for byte, redone the one after it.
    void checkOneUndoStep(const QByteArray &ABefore)
    {
        ASSERT_EQ(stack.UndoCount(), 1);
        EXPECT_EQ(stack.GetLastUndoCaption(), QStringLiteral("Objekt erzeugen"));
        const QByteArray after = planFileBytes(cad);
        cad.UndoLastAction();
        EXPECT_EQ(planFileBytes(cad), ABefore);
        cad.ReDoLastAction();
        EXPECT_EQ(planFileBytes(cad), after);
    }
    // A fresh plan with the drawing placed as asked; the plan file's bytes before the click.
    QByteArray drawAfresh(const Drawing &ADrawing, const Placement &at)
    {
        cad.Clear();
        stack.Clear();
        draw(cad, ADrawing, at);
        return planFileBytes(cad);
    }
    std::vector<TWallSet *> wallSets() const
    {
        std::vector<TWallSet *> sets;
        for (TBaseShape *s : cad.Shapes)
            if (auto *w = dynamic_cast<TWallSet *>(s))
                sets.push_back(w);
        return sets;
    }
    std::vector<TPolygon *> polygons() const
    {
        std::vector<TPolygon *> result;
        for (TBaseShape *s : cad.Shapes)
            if (auto *p = dynamic_cast<TPolygon *>(s))
                result.push_back(p);
        return result;
    }
};

// The points of a wall set's chain: the first wall's start, then every wall's end.
std::vector<TMyPoint> chainOf(const TWallSet &s)
{
    std::vector<TMyPoint> points;
    for (const TWall *w : s.Walls) {
        if (points.empty())
            points.push_back(w->Points[0]);
        points.push_back(w->Points[1]);
    }
    return points;
}

::testing::AssertionResult sameChain(
    const std::vector<TMyPoint> &AHave, const std::vector<P> &AWant, const Placement &at)
{
    if (AHave.size() != AWant.size())
        return ::testing::AssertionFailure()
            << AHave.size() << " points, wanted " << AWant.size();
    // A chain may run either way.
    for (bool reversed : { false, true }) {
        bool same = true;
        for (std::size_t i = 0; i < AWant.size() && same; ++i) {
            const P w = at.apply(AWant[reversed ? AWant.size() - 1 - i : i]);
            same = std::fabs(AHave[i].X - w.x) <= at.tolerance(w)
                && std::fabs(AHave[i].Y - w.y) <= at.tolerance(w);
        }
        if (same)
            return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure() << "chain";
    for (const TMyPoint &p : AHave)
        failure << " (" << p.X << ", " << p.Y << ")";
    return failure;
}

// ---- Wall finder ----

struct WallCase
{
    const char *name;
    Drawing drawing;
    P click;
    // Each chain with its thickness; empty: nothing is found.
    std::vector<std::pair<double, std::vector<P>>> sets;
    // Whether the case holds turned too: the finder's angles fold at 0 degrees of the plan.
    bool turnable = true;
};

// Two faces 0.30 apart from (0, 0) to (10, 0), closed by end lines.
Drawing straightWall()
{
    return box(0, 0, 10, 0.3);
}

// An L of 0.30: along the top, then down the right side.
Drawing lWall()
{
    return { { { 0, 0 }, { 10, 0 } }, { { 10, 0 }, { 10, 8 } }, { { 0, 0.3 }, { 9.7, 0.3 } },
        { { 9.7, 0.3 }, { 9.7, 8 } }, { { 0, 0 }, { 0, 0.3 } }, { { 10, 8 }, { 9.7, 8 } } };
}

const std::vector<WallCase> &wallCases()
{
    static const std::vector<WallCase> cases {
        { "open space", box(0, 0, 10, 0.3), { 5, 4 }, {} },
        { "single line", { { { 0, 0 }, { 10, 0 } } }, { 5, 0.15 }, {} },
        { "straight wall", straightWall(), { 5, 0.15 }, { { 0.3, { { 0, 0.15 }, { 10, 0.15 } } } } },
        { "L of two walls", lWall(), { 5, 0.15 },
            { { 0.3, { { 0, 0.15 }, { 9.85, 0.15 }, { 9.85, 8 } } } } },
        // A closed room: outer and inner outline 0.24 apart; the chain closes on itself.
        { "room", box(0, 0, 6, 4) + box(0.24, 0.24, 5.76, 3.76), { 3, 0.12 },
            { { 0.24, { { 0.12, 3.88 }, { 0.12, 0.12 }, { 5.88, 0.12 }, { 5.88, 3.88 }, { 0.12, 3.88 } } } } },
        // The wall going on at 0.5 m is not followed.
        { "other thickness",
            Drawing { { { 0, 0 }, { 10, 0 } }, { { 0, 0.3 }, { 10, 0.3 } }, { { 0, 0 }, { 0, 0.3 } },
                { { 10, 0 }, { 20, 0 } }, { { 10, 0.3 }, { 10, 0.5 } }, { { 10, 0.5 }, { 20, 0.5 } } },
            { 5, 0.15 }, { { 0.3, { { 0, 0.15 }, { 10, 0.15 } } } } },
        // Faces at 179.5 and 0.5 degrees are not parallel for the finder.
        { "faces across the fold",
            Drawing { { { 0, 0.0436 }, { 10, -0.0436 } }, { { 0, 0.3 }, { 10, 0.3873 } } },
            { 5, 0.17 }, {}, false },
        // A second piece of wall ending on the middle of the first one's face: not followed.
        { "T junction",
            straightWall() + Drawing { { { 4.85, 0.3 }, { 4.85, 5 } }, { { 5.15, 0.3 }, { 5.15, 5 } } },
            { 2, 0.15 }, { { 0.3, { { 0, 0.15 }, { 10, 0.15 } } } } },
        // Collinear pieces 0.2 apart (less than 0.30 + 0.025) merge into one centre line.
        { "short gap",
            Drawing { { { 0, 0 }, { 4, 0 } }, { { 0, 0.3 }, { 4, 0.3 } }, { { 4.2, 0 }, { 10, 0 } },
                { { 4.2, 0.3 }, { 10, 0.3 } }, { { 4, 0 }, { 4.2, 0 } } },
            { 2, 0.15 }, { { 0.3, { { 0, 0.15 }, { 10, 0.15 } } } } },
        // 0.5 m apart they stay two wall sets, made by the one click.
        { "long gap",
            Drawing { { { 0, 0 }, { 4, 0 } }, { { 0, 0.3 }, { 4, 0.3 } }, { { 4.5, 0 }, { 10, 0 } },
                { { 4.5, 0.3 }, { 10, 0.3 } }, { { 4, 0 }, { 4.5, 0 } } },
            { 2, 0.15 },
            { { 0.3, { { 0, 0.15 }, { 4, 0.15 } } }, { 0.3, { { 4.5, 0.15 }, { 10, 0.15 } } } } },
    };
    return cases;
}

TEST_F(Finder, WallDrawingsBecomeTheirWallSets)
{
    for (const WallCase &c : wallCases()) {
        for (bool turned : { false, true }) {
            if (turned && !c.turnable)
                continue;
            SCOPED_TRACE(std::string(c.name) + (turned ? ", turned and moved" : ""));
            const Placement at { turned };
            const QByteArray before = drawAfresh(c.drawing, at);
            cad.FindWallsAt(mp(at.apply(c.click)), *canvas);
            const std::vector<TWallSet *> sets = wallSets();
            ASSERT_EQ(sets.size(), c.sets.size());
            if (c.sets.empty()) {
                EXPECT_EQ(stack.UndoCount(), 0);
                EXPECT_EQ(planFileBytes(cad), before);
                continue;
            }
            for (std::size_t i = 0; i < sets.size(); ++i) {
                // The thickness is the distance of two single-precision points.
                const double t = at.tolerance(at.apply(c.click));
                EXPECT_NEAR(sets[i]->FDickeToUse, c.sets[i].first, t);
                for (const TWall *w : sets[i]->Walls)
                    EXPECT_NEAR(w->FDicke, c.sets[i].first, t);
                EXPECT_TRUE(sameChain(chainOf(*sets[i]), c.sets[i].second, at));
                EXPECT_EQ(sets[i]->FWallInputMode, TMakeParLinesInputMode::imCenterLine);
            }
            checkOneUndoStep(before);
        }
    }
}

TEST_F(Finder, AWallFoundOnceIsNotCreatedAgain)
{
    draw(cad, lWall(), {});
    cad.FindWallsAt(MyPoint(5, 0.15f), *canvas);
    ASSERT_EQ(wallSets().size(), 1u);
    cad.FindWallsAt(MyPoint(9.85f, 4), *canvas);
    EXPECT_EQ(wallSets().size(), 1u);
    EXPECT_EQ(stack.UndoCount(), 1) << "the second click records no step";
}

TEST_F(Finder, WallFinderCollectsSegmentsOnceAndSkipsDegenerateOnes)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    cad.AddShape(soPolyLine, { MyPoint(0, 0), MyPoint(10, 0) });
    cad.AddShape(soPolyLine, { MyPoint(0, 0), MyPoint(10, 0) }); // the same way: once
    cad.AddShape(soPolyLine, { MyPoint(10, 0), MyPoint(0, 0) }); // reversed: twice
    cad.AddShape(soPolyLine, { MyPoint(3, 3), MyPoint(3, 3) }); // zero length
    cad.AddShape(soPolyLine, { MyPoint(0, 1), MyPoint(1e30f, 1) });
    cad.AddShape(soPolyLine, { MyPoint(0, 2), MyPoint(nan, 2) });
    cad.AddShape(soPolyLine, { MyPoint(0, 3), MyPoint(inf, 3) });
    cad.AddShape(soRectangle, { MyPoint(0, 5), MyPoint(2, 5), MyPoint(2, 6), MyPoint(0, 6) });
    TWallFinder finder(&cad, MyPoint(1, 1), canvas.get());
    ASSERT_EQ(finder.Lines().size(), 6u) << "two of the line, four of the rectangle";
    EXPECT_EQ(finder.Lines()[1].S.x, 10);
    EXPECT_NEAR(finder.Lines()[1].A, 0, 1e-9) << "180 degrees folds onto 0";
    const TWallFinder::TLinesInfo &closing = finder.Lines()[5];
    EXPECT_TRUE(closing.S.x == 0 && closing.S.y == 5 && closing.E.x == 0 && closing.E.y == 6)
        << "the rectangle's closing edge, from its first point to its last";
}

// The faces found are drawn in light green at width 3, the centre line over them in dark
// green; nothing is drawn when nothing is found.
TEST_F(Finder, WallHighlightsAreDrawnOnTheCanvas)
{
    cad.SetRatio(100);
    cad.SetZoom(1);
    draw(cad, straightWall(), {});
    const QImage blank = image;
    cad.FindWallsAt(MyPoint(5, 20), *canvas);
    canvas->FinishPainting();
    EXPECT_EQ(image, blank);

    cad.FindWallsAt(MyPoint(5, 0.15f), *canvas);
    canvas->FinishPainting();
    const auto pixel = [&](float x, float y) {
        const TMyPoint p = cad.DrawPointFromLogical(MyPoint(x, y));
        return image.pixel(PixelCoordinate(p.X), PixelCoordinate(p.Y)) & 0xFFFFFF;
    };
    const TMyPoint a = cad.DrawPointFromLogical(MyPoint(0, 0));
    const TMyPoint b = cad.DrawPointFromLogical(MyPoint(10, 0.3f));
    ASSERT_GT(b.X - a.X, 20) << "the wall spans pixels";
    EXPECT_EQ(pixel(2, 0.15f), 0x008000u) << "the centre line";
    // The faces lie a pixel or less from the centre line at this scale: the lines of width 3
    // overlap, so the face colour shows on the outer pixel row of each face.
    const TMyPoint top = cad.DrawPointFromLogical(MyPoint(2, 0));
    const TMyPoint bottom = cad.DrawPointFromLogical(MyPoint(2, 0.3f));
    const int x = PixelCoordinate(top.X);
    EXPECT_EQ(image.pixel(x, PixelCoordinate(top.Y) - 1) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(image.pixel(x, PixelCoordinate(bottom.Y) + 1) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(image.pixel(x, PixelCoordinate(top.Y) - 5) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(cad.Cursor(), crDefault);
}

// ---- Closed-area finder ----

struct AreaCase
{
    const char *name;
    Drawing drawing;
    P click;
    std::vector<P> outline; // with the first corner repeated; empty: nothing
    // Whether the case holds turned too: overlaps count only for lines exactly on one line,
    // which single-precision points turned by 37 degrees no longer are.
    bool turnable = true;
};

const std::vector<AreaCase> &areaCases()
{
    static const std::vector<AreaCase> cases {
        { "rectangle of four lines", box(0, 0, 4, 3), { 2, 1.5 },
            { { 0, 0 }, { 4, 0 }, { 4, 3 }, { 0, 3 }, { 0, 0 } } },
        // The rays reach 1000 m: lines farther off are not around the click.
        { "nothing around the click", box(0, 0, 4, 3), { 1500, 1500 }, {} },
        // The right-hand line stops 0.015 short of the top one: the lengthened end bridges it.
        { "small gap",
            Drawing { { { 0, 0 }, { 4, 0 } }, { { 4, 0.015 }, { 4, 3 } }, { { 4, 3 }, { 0, 3 } },
                { { 0, 3 }, { 0, 0 } } },
            { 2, 1.5 }, { { 0, 0 }, { 4, 0 }, { 4, 3 }, { 0, 3 }, { 0, 0 } } },
        // Lines crossing like a hash sign: only the pieces around the middle cell bound it.
        { "hash sign",
            Drawing { { { 0, 1 }, { 3, 1 } }, { { 0, 2 }, { 3, 2 } }, { { 1, 0 }, { 1, 3 } },
                { { 2, 0 }, { 2, 3 } } },
            { 1.5, 1.5 }, { { 1, 1 }, { 2, 1 }, { 2, 2 }, { 1, 2 }, { 1, 1 } } },
        // The top edge drawn as two lines that overlap between x = 1 and 3.
        { "overlapping top edge",
            Drawing { { { 0, 0 }, { 3, 0 } }, { { 1, 0 }, { 4, 0 } }, { { 4, 0 }, { 4, 3 } },
                { { 4, 3 }, { 0, 3 } }, { { 0, 3 }, { 0, 0 } } },
            { 2, 1.5 }, { { 1, 0 }, { 3, 0 }, { 4, 0 }, { 4, 3 }, { 0, 3 }, { 0, 0 }, { 1, 0 } },
            false },
        // A room inside a room: a click between them gives the outer outline first traced.
        { "nested rooms, inner", box(0, 0, 10, 8) + box(3, 3, 6, 5), { 4.5, 4 },
            { { 3, 3 }, { 6, 3 }, { 6, 5 }, { 3, 5 }, { 3, 3 } } },
        // The outline of an open drawing is the part traced until no line continues it.
        { "open outline",
            Drawing { { { 0, 0 }, { 4, 0 } }, { { 4, 0 }, { 4, 3 } }, { { 4, 3 }, { 0, 3 } } },
            { 2, 1.5 }, { { 0, 0 }, { 4, 0 }, { 4, 3 }, { 0, 3 } } },
    };
    return cases;
}

TEST_F(Finder, AreaDrawingsBecomeTheirPolygons)
{
    for (const AreaCase &c : areaCases()) {
        for (bool turned : { false, true }) {
            if (turned && !c.turnable)
                continue;
            SCOPED_TRACE(std::string(c.name) + (turned ? ", turned and moved" : ""));
            const Placement at { turned };
            const QByteArray before = drawAfresh(c.drawing, at);
            cad.FillAreaAt(mp(at.apply(c.click)), *canvas, true);
            const std::vector<TPolygon *> found = polygons();
            if (c.outline.empty()) {
                EXPECT_TRUE(found.empty());
                EXPECT_EQ(stack.UndoCount(), 0);
                EXPECT_EQ(planFileBytes(cad), before);
                continue;
            }
            ASSERT_EQ(found.size(), 1u);
            std::vector<TMyPoint> corners(found[0]->Points.begin(), found[0]->Points.end());
            EXPECT_TRUE(sameChain(corners, c.outline, at));
            checkOneUndoStep(before);
        }
    }
}

TEST_F(Finder, PolygonColourIsRandomOrTheDefaultBrush)
{
    draw(cad, box(0, 0, 4, 3), {});
    std::vector<int> asked;
    int next = 0;
    const int values[] = { 10, 20, 30, 40, 50, 60 };
    cad.FinderRandom = [&](int range) {
        asked.push_back(range);
        return values[next++];
    };
    cad.FillAreaAt(MyPoint(2, 1.5f), *canvas, true);
    ASSERT_EQ(polygons().size(), 1u);
    EXPECT_EQ(polygons()[0]->FBrush.Color, TColor(10 + 20 * 256 + 30 * 65536));
    EXPECT_EQ(asked, std::vector<int>({ 255, 255, 255 }));

    cad.DefaultBrushOptions.UseOptions = true;
    cad.DefaultBrushOptions.Color = 0x123456;
    cad.FillAreaAt(MyPoint(2, 1.5f), *canvas, true);
    ASSERT_EQ(polygons().size(), 2u);
    EXPECT_EQ(polygons()[1]->FBrush.Color, TColor(0x123456));
}

// Texts, arcs and hidden shapes bound no area; without the outline option nothing is made.
TEST_F(Finder, AreaBoundsComeFromVisibleLinesOnly)
{
    draw(cad, box(0, 0, 10, 8), {});
    TBaseShape *hidden = cad.AddShape(soPolyLine, { MyPoint(3, 3), MyPoint(7, 3) });
    hidden->FVisible = false;
    cad.AddShape(soArc, { MyPoint(3, 3.5f), MyPoint(5, 3.2f), MyPoint(7, 3.5f) });
    TShapeFinder finder(&cad, MyPoint(5, 4), canvas.get(), true);
    EXPECT_EQ(finder.Lines().size(), 4u);

    cad.FillAreaAt(MyPoint(5, 4), *canvas, false);
    EXPECT_TRUE(polygons().empty());
    EXPECT_EQ(stack.UndoCount(), 0);
    cad.FillAreaAt(MyPoint(5, 4), *canvas, true);
    ASSERT_EQ(polygons().size(), 1u);
    EXPECT_EQ(polygons()[0]->Points.size(), 5);
}

// A chair block bounds areas with the lines of its chairs, not with its outline.
TEST_F(Finder, ChairBlocksGiveTheLinesOfTheirChairs)
{
    TBaseShape *chairs = cad.AddShape(
        soChairs, { MyPoint(0, 0), MyPoint(5, 0), MyPoint(5, 4), MyPoint(0, 4) });
    ASSERT_NE(chairs, nullptr);
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    const TShapeFinder finder(&cad, MyPoint(2, 2), canvas.get(), true);
    chairs->CreateExportItems();
    std::vector<std::pair<TMyExPoint, TMyExPoint>> exported;
    for (const TExportItem &item : std::as_const(cad.ExportUtil.ExportItems))
        if (item.ItemType == epLine && !(item.P1 == item.P2))
            exported.emplace_back(item.P1, item.P2);
    ASSERT_GT(exported.size(), 4u);
    ASSERT_EQ(finder.Lines().size(), exported.size());
    for (std::size_t i = 0; i < exported.size(); ++i) {
        EXPECT_EQ(finder.Lines()[i].S.x, exported[i].first.X);
        EXPECT_EQ(finder.Lines()[i].E.y, exported[i].second.Y);
    }
}

// The diagnostic drawings: ray-found lines in their own orange, handle boxes at open ends,
// and every collected line in one of the twenty pens.
TEST_F(Finder, DiagnosticHighlightsDrawTheSearchState)
{
    cad.SetRatio(100);
    draw(cad, Drawing { { { 0, 0 }, { 4, 0 } }, { { 4, 0 }, { 4, 3 } } }, {});
    TShapeFinder finder(&cad, MyPoint(2, 1.5f), canvas.get(), false);
    finder.Start();
    ASSERT_FALSE(finder.ResLines().empty());
    ASSERT_EQ(finder.ResLines()[0].Mode, 1);
    const auto at = [&](float x, float y) {
        const TMyPoint p = cad.DrawPointFromLogical(MyPoint(x, y));
        return QPoint(PixelCoordinate(p.X), PixelCoordinate(p.Y));
    };
    // What the canvas makes of a pen colour, drawn on an image of its own.
    const auto penPixel = [&](TColor AColor) {
        QImage probe(4, 4, QImage::Format_ARGB32_Premultiplied);
        probe.fill(Qt::white);
        {
            platform::canvas::TCanvas c(&probe);
            c.Pen().Color = AColor;
            c.Pen().Width = 2;
            c.MoveTo(0, 1);
            c.LineTo(4, 1);
        }
        return probe.pixel(2, 1);
    };
    finder.PseudoHighlight();
    canvas->FinishPainting();
    EXPECT_EQ(image.pixel(at(2, 0)), penPixel(0x006BD7));

    image.fill(Qt::white);
    finder.PseudoHighlight2();
    canvas->FinishPainting();
    EXPECT_NE(image.pixel(at(0, 0) + QPoint(2, 0)), qRgb(255, 255, 255)) << "a box at the open end";
    EXPECT_EQ(image.pixel(at(2, 0)), qRgb(255, 255, 255)) << "no line";

    image.fill(Qt::white);
    finder.PseudoHighlightLines();
    canvas->FinishPainting();
    const QRgb drawn = image.pixel(at(4, 1.5f));
    EXPECT_NE(drawn, qRgb(255, 255, 255));
    bool fromTable = false;
    for (TColor c : { 0x0000C0, 0x00A000, 0xC00000, 0x00A0C0, 0xC000C0, 0xC0A000, 0x404080,
             0x408040, 0x804040, 0x0060FF, 0x00C080, 0xFF6000, 0x8000FF, 0x6000A0, 0x00FFA0,
             0xA0A000, 0x2020FF, 0x20A020, 0xFF2020, 0x606060 })
        fromTable = fromTable || penPixel(c) == drawn;
    EXPECT_TRUE(fromTable);
}

TEST_F(Finder, CollinearOverlapGivesFourPointsAlongTheLine)
{
    using S = TShapeFinder::TMySimplePoint;
    struct Case
    {
        S s1, e1, s2, e2;
        bool overlap;
        S p1, p2, p3, p4;
    };
    const Case cases[] = {
        { { 0, 0 }, { 3, 0 }, { 1, 0 }, { 4, 0 }, true, { 0, 0 }, { 1, 0 }, { 3, 0 }, { 4, 0 } },
        { { 0, 0 }, { 0, 3 }, { 0, 1 }, { 0, 4 }, true, { 0, 0 }, { 0, 1 }, { 0, 3 }, { 0, 4 } },
        { { 0, 0 }, { 2, 2 }, { 1, 1 }, { 3, 3 }, true, { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } },
        { { 0, 0 }, { 4, 0 }, { 1, 0 }, { 3, 0 }, false, {}, {}, {}, {} }, // contained
        { { 0, 0 }, { 2, 0 }, { 2, 0 }, { 4, 0 }, false, {}, {}, {}, {} }, // end to end
        { { 0, 0 }, { 3, 0 }, { 1, 0.1 }, { 4, 0.1 }, false, {}, {}, {}, {} }, // beside
    };
    for (const Case &c : cases) {
        S p1, p2, p3, p4;
        ASSERT_EQ(TShapeFinder::CollinearOverlap(c.s1, c.e1, c.s2, c.e2, p1, p2, p3, p4), c.overlap);
        if (!c.overlap)
            continue;
        for (const auto &[have, want] : { std::pair { p1, c.p1 }, { p2, c.p2 }, { p3, c.p3 }, { p4, c.p4 } }) {
            EXPECT_DOUBLE_EQ(have.x, want.x);
            EXPECT_DOUBLE_EQ(have.y, want.y);
        }
    }
}

TEST_F(Finder, CursorIsTheHourGlassDuringTheSearchAndDefaultAfter)
{
    draw(cad, box(0, 0, 4, 3), {});
    std::vector<TCursor> seen;
    cad.OnCursorChanged = [&] { seen.push_back(cad.Cursor()); };
    cad.FillAreaAt(MyPoint(2, 1.5f), *canvas, true);
    cad.FindWallsAt(MyPoint(2, 1.5f), *canvas);
    EXPECT_EQ(seen, std::vector<TCursor>({ crHourGlass, crDefault, crHourGlass, crDefault }));
}

TEST_F(Finder, PressesOfTheRecognitionToolsRunTheirSearch)
{
    cad.SetClientSize(400, 300);
    cad.Paint();
    draw(cad, straightWall() + box(0, 2, 4, 5), {});
    struct Case
    {
        TOperationMode mode;
        P at;
        int walls, polygons;
        TOperationMode after;
    };
    for (const Case &c : { Case { omFindWalls, { 5, 0.15 }, 1, 0, omSelecting },
             Case { omFindShapes, { 2, 3.5 }, 1, 1, omSelecting },
             Case { omFindShapes2, { 2, 3.5 }, 1, 1, omSelecting } }) {
        cad.SetOperationMode(c.mode);
        EXPECT_TRUE(cad.RecognitionPress(mp(c.at)));
        EXPECT_EQ(int(wallSets().size()), c.walls);
        EXPECT_EQ(int(polygons().size()), c.polygons);
        EXPECT_EQ(cad.OperationMode(), c.after);
    }
    cad.FSetSelectingAfterCreatingShapes = false;
    cad.SetOperationMode(omFindWalls);
    EXPECT_TRUE(cad.RecognitionPress(MyPoint(5, 0.15f)));
    EXPECT_EQ(cad.OperationMode(), omFindWalls) << "the tool stays for further walls";
    cad.SetOperationMode(omSelecting);
    EXPECT_FALSE(cad.RecognitionPress(MyPoint(5, 0.15f)));
}

// The area tool as the user works it: a press and release of the mouse inside the room.
TEST_F(Finder, AMouseClickOfTheAreaToolMakesTheRoomsPolygon)
{
    cad.SetClientSize(400, 300);
    cad.Paint();
    draw(cad, box(0, 2, 4, 5) + box(10, 2, 14, 5), {});
    // The tool ends after each click; chosen again, it takes the next room.
    for (const float x : { 2.0f, 12.0f }) {
        SCOPED_TRACE(x);
        const int before = int(polygons().size());
        cad.SetOperationMode(omFindShapes);
        const TMyPoint at = cad.DrawPointFromLogical(MyPoint(x, 3.5f));
        cad.MouseDown(mbLeft, ssLeft, int(at.X), int(at.Y));
        cad.MouseUp(mbLeft, 0, int(at.X), int(at.Y));
        EXPECT_EQ(int(polygons().size()), before + 1);
        EXPECT_EQ(cad.OperationMode(), omSelecting);
        // Neither the press nor its release counts as a change of its own: the segments the
        // click collected, with its polygon's lines, serve the next click.
        EXPECT_NE(cad.FinderCache().Areas(TFinderPlanState::Of(cad)), nullptr);
    }
}

// ---- Ending on any drawing ----

TEST_F(Finder, SearchesEndOnHardDrawings)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(0, 100);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char *name;
        std::function<void()> draw;
        P click;
    };
    const Case cases[] = {
        { "hash grid of 100 by 100 lines",
            [&] {
                for (int i = 0; i < 100; ++i) {
                    cad.AddShape(soPolyLine, { MyPoint(0, float(i)), MyPoint(99, float(i)) });
                    cad.AddShape(soPolyLine, { MyPoint(float(i), 0), MyPoint(float(i), 99) });
                }
            },
            { 50.5, 50.5 } },
        { "2000 random segments",
            [&] {
                for (int i = 0; i < 2000; ++i)
                    cad.AddShape(soPolyLine, { MyPoint(float(u(random)), float(u(random))),
                                                 MyPoint(float(u(random)), float(u(random))) });
            },
            { 50, 50 } },
        // Rings of short segments whose ends miss each other by a little more than the
        // tolerance, so that no outline closes.
        { "loops that meet only nearly",
            [&] {
                for (int ring = 1; ring <= 20; ++ring) {
                    const double r = ring * 0.5;
                    for (int k = 0; k < 36; ++k) {
                        const double a0 = k * 10 * 3.14159265 / 180, a1 = (k + 1) * 10 * 3.14159265 / 180;
                        cad.AddShape(soPolyLine,
                            { MyPoint(float(50 + r * std::cos(a0)), float(50 + r * std::sin(a0))),
                                MyPoint(float(50 + r * std::cos(a1) + 0.0025), float(50 + r * std::sin(a1))) });
                    }
                }
            },
            { 50.2, 50 } },
        { "1e30 m and NaN segments",
            [&] {
                draw(cad, box(0, 0, 4, 3) + box(0, 0, 10, 0.3), {});
                cad.AddShape(soPolyLine, { MyPoint(-1e30f, 1), MyPoint(1e30f, 1.2f) });
                cad.AddShape(soPolyLine, { MyPoint(1, -1e30f), MyPoint(1.1f, 1e30f) });
                cad.AddShape(soPolyLine, { MyPoint(nan, 1), MyPoint(2, 2) });
                cad.AddShape(soPolyLine, { MyPoint(1e30f, 1e30f), MyPoint(1e30f, -1e30f) });
            },
            { 2, 1.5 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cad.Clear();
        stack.Clear();
        c.draw();
        cad.FillAreaAt(mp(c.click), *canvas, true);
        cad.FindWallsAt(mp(c.click), *canvas);
        cad.FillAreaAt(MyPoint(nan, nan), *canvas, true);
        cad.FindWallsAt(MyPoint(nan, 0), *canvas);
        EXPECT_LE(stack.UndoCount(), 2);
    }
}

// ---- The grid gives what the full search gives ----

// A random drawing of rooms: rectangles and turned quadrilaterals drawn as separate lines,
// some with double faces, some edges drawn twice or overlapping, and a few stray lines.
void randomRooms(TZokCad &cad, std::mt19937 &random, P &click)
{
    std::uniform_real_distribution<double> u(0, 1);
    const int rooms = 1 + int(u(random) * 5);
    for (int r = 0; r < rooms; ++r) {
        const double x = u(random) * 30, y = u(random) * 30, w = 1 + u(random) * 8,
                     h = 1 + u(random) * 8, t = 0.1 + u(random) * 0.4;
        Drawing d = box(x, y, x + w, y + h);
        if (u(random) < 0.5)
            d = d + box(x + t, y + t, x + w - t, y + h - t);
        if (u(random) < 0.3)
            d.push_back({ { x + w / 3, y }, { x + w, y } });
        const Placement at { u(random) < 0.3 };
        draw(cad, d, at);
        if (r == 0)
            click = at.apply({ x + (u(random) < 0.5 ? t / 2 : w / 2), y + h / 2 });
    }
    for (int k = int(u(random) * 4); k > 0; --k)
        cad.AddShape(soPolyLine, { MyPoint(float(u(random) * 40), float(u(random) * 40)),
                                     MyPoint(float(u(random) * 40), float(u(random) * 40)) });
}

QString resultOf(TZokCad &cad, qsizetype AFrom)
{
    QStringList parts;
    for (qsizetype i = AFrom; i < cad.Shapes.size(); ++i) {
        const TBaseShape *s = cad.Shapes[i];
        QStringList points;
        if (const auto *w = dynamic_cast<const TWallSet *>(s)) {
            for (const TWall *wall : w->Walls)
                for (const TMyPoint &p : wall->Points)
                    points << QStringLiteral("%1,%2").arg(double(p.X), 0, 'g', 9).arg(double(p.Y), 0, 'g', 9);
            points << QString::number(w->FDickeToUse, 'g', 9);
        }
        for (const TMyPoint &p : s->Points)
            points << QStringLiteral("%1,%2").arg(double(p.X), 0, 'g', 9).arg(double(p.Y), 0, 'g', 9);
        parts << points.join(QLatin1Char(' '));
    }
    return parts.join(QLatin1Char('\n'));
}

TEST_F(Finder, GridAndFullSearchAgreeOnRandomRooms)
{
    std::mt19937 random(2024);
    int found = 0;
    for (int n = 0; n < 200; ++n) {
        QString results[2];
        for (bool grid : { true, false }) {
            std::mt19937 copy = random;
            cad.Clear();
            P click {};
            randomRooms(cad, copy, click);
            cad.FinderUseGridIndex = grid;
            const qsizetype drawn = cad.Shapes.size();
            cad.FindWallsAt(mp(click), *canvas);
            cad.FillAreaAt(mp(click), *canvas, true);
            results[grid ? 0 : 1] = resultOf(cad, drawn);
            if (!grid)
                random = copy;
        }
        found += !results[0].isEmpty();
        ASSERT_EQ(results[0], results[1]) << "drawing " << n;
    }
    EXPECT_GT(found, 100) << "most clicks find something";
}

// ---- Pictures ----

TEST_F(Finder, FoundWallsAndRoomsArePictured)
{
    cad.SetRatio(100);
    cad.SetZoom(1.5f);
    cad.SetClientSize(900, 650);
    Drawing plan = box(0, 0, 8, 6) + box(0.3, 0.3, 7.7, 5.7) + box(9, 0, 14, 6)
        + Drawing { { { 9, 3 }, { 14, 3 } }, { { 11.5, 0 }, { 11.5, 6 } } };
    draw(cad, plan, {});
    cad.FindWallsAt(MyPoint(4, 0.15f), *canvas);
    cad.FillAreaAt(MyPoint(10, 1.5f), *canvas, true);
    cad.FillAreaAt(MyPoint(13, 4.5f), *canvas, true);
    for (TPolygon *p : polygons())
        p->FBrush.Style = platform::canvas::TBrushStyle::bsSolid;
    cad.DeselectAll();
    cad.Paint();
    const QString dir = testsupport::artifactsDir(QStringLiteral("plan"));
    EXPECT_TRUE(cad.ControlSurface().save(dir + QStringLiteral("/finder-walls-and-rooms.png")));
    canvas->FinishPainting();
    EXPECT_TRUE(image.save(dir + QStringLiteral("/finder-highlights.png")));
    EXPECT_EQ(wallSets().size(), 1u);
    EXPECT_EQ(polygons().size(), 2u);
}

} // namespace

namespace {

// Line ends that nearly meet beside crossings: after the cut at the crossings, the outline
// of the fourth click comes back to a point cut out of a line (a point of double precision)
// by another way. The trace must see that point again in the outline's own single-precision
// points, cut the loop out and end.
TEST_F(Finder, TracingEndsWhenItReturnsToACutPoint)
{
    const Drawing lines {
        { { 4.25363064, 2.20266676 }, { 2.1035471, 7.50697517 } },
        { { 2.10200453, 7.5059495 }, { 1.28094363, 7.66821146 } },
        { { 4.25430918, 2.20172358 }, { 5.70071125, 5.1707387 } },
        { { 2.95342588, 7.64601946 }, { 8.96951103, 3.46430516 } },
        { { 8.97084999, 3.46513128 }, { 7.09204388, 1.43045568 } },
        { { 2.95388341, 7.64479256 }, { 5.38592911, 9.8288002 } },
        { { 6.0469141, 6.19365931 }, { 1.48615956, 6.93862438 } },
        { { 1.48766124, 6.93833923 }, { -1.38017285, 7.4306469 } },
        { { 6.04675817, 6.19216919 }, { 5.65667868, 5.04566956 } },
        { { 6.05471706, 6.51702452 }, { 7.85927582, 0.357463628 } },
        { { 7.85782814, 0.355653107 }, { 6.32618475, -0.803901017 } },
        { { 6.05295658, 6.51838923 }, { 8.20030403, 8.96053696 } },
        { { 7.95152807, 7.87508011 }, { 8.76516533, 0.0363843627 } },
        { { 8.76499748, 0.037076544 }, { 9.62941456, -1.23212302 } },
        { { 7.95112133, 7.87597418 }, { 5.33744144, 8.68923569 } },
        { { 2.52437806, 2.79160094 }, { 4.38280201, 2.45869517 } },
        { { 4.38164377, 2.45731401 }, { 1.44743991, 2.55502558 } },
        { { 2.52319908, 2.79262042 }, { -0.166688204, 1.90236449 } },
        { { 3.18362355, 1.67090154 }, { 5.2330246, 7.23058462 } },
        { { 5.23356676, 7.22919989 }, { 7.63765812, 8.92566776 } },
        { { 3.18462706, 1.6714828 }, { 1.89941931, 4.04451466 } },
        { { 0.922444224, 6.49105978 }, { 9.29354095, 7.01450062 } },
        { { 9.29314709, 7.01398468 }, { 12.2518101, 5.85669994 } },
        { { 0.923936188, 6.49221373 }, { -1.87286782, 5.07763338 } },
        { { 6.88101149, 1.67732251 }, { 2.03462768, 5.15064764 } },
        { { 2.03550601, 5.1506176 }, { 5.02086353, 6.01291513 } },
        { { 6.87939358, 1.67802894 }, { 6.71757221, -0.0903012753 } },
        { { 1.74159193, 5.97305632 }, { 3.10757017, 9.66371727 } },
        { { 3.10646415, 9.66424179 }, { 0.43802166, 7.37748575 } },
        { { 1.74282384, 5.97476244 }, { 1.06355989, 3.12890673 } },
        { { 1.26896465, 8.11983299 }, { 8.19695568, 2.66914463 } },
        { { 8.19530106, 2.67101645 }, { 5.75904179, 4.7328701 } },
        { { 1.26916885, 8.1212759 }, { -1.27253985, 11.0234175 } },
        { { 4.20614815, 8.99510479 }, { 7.74653721, 8.39683056 } },
        { { 7.74515581, 8.39581394 }, { 4.92943668, 10.5744915 } },
        { { 4.20634031, 8.99386978 }, { 4.07496738, 11.142663 } },
        { { 0.462813884, 1.81859732 }, { 7.43344593, 6.74334049 } },
        { { 7.4347043, 6.74308205 }, { 7.29670954, 7.27204418 } },
        { { 0.462163329, 1.82007182 }, { -2.26757765, -1.14271152 } },
        { { 4.36866665, 4.9531374 }, { 7.24486017, 9.93521118 } },
        { { 7.24451113, 9.93385506 }, { 6.04404593, 11.8099976 } },
        { { 4.36837626, 4.95360422 }, { 6.74075699, 3.00269079 } },
        { { 2.55220127, 1.31785524 }, { 7.50453138, 1.20128202 } },
        { { 7.5048666, 1.20151246 }, { 10.4128122, 2.58390856 } },
        { { 2.5535183, 1.3189466 }, { 2.54001021, 1.55996346 } },
    };
    draw(cad, lines, {});
    const P clicks[] = { { 4.7861495, 6.84900045 }, { 9.90178013, 7.59996033 },
        { 1.13595343, 9.34748554 }, { 5.97229052, 1.89799929 } };
    for (const P &c : clicks)
        cad.FillAreaAt(mp(c), *canvas, true);
    ASSERT_EQ(polygons().size(), 4u);
    EXPECT_LT(polygons().back()->Points.size(), 20) << "ended by the cut, not by the step cap";
}

} // namespace
