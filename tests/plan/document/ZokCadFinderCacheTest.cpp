// The recognition tools keep the plan's segments and their grid between clicks and add the
// lines of the shapes their own clicks make: after any edit (move, turn, delete, added lines,
// undo, redo, a layer shown or hidden, the grid switched, areas and wall sets made) a click
// finds what a click that collects the plan afresh finds.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/ZokCadFinderAreas.h"
#include "plan/document/ZokCadFinderCache.h"
#include "plan/document/ZokCadFinderGrid.h"
#include "plan/document/ZokCadFinderWalls.h"
#include "plan/shapes/Wall.h"
#include "platform/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>

using namespace plan;
using namespace plantest;

namespace {

// Every shape of the plan with its kind and points (wall sets with their walls and
// thickness), nine digits each.
QString shapesOf(const TZokCad &cad)
{
    QStringList parts;
    const auto point = [](const TMyPoint &p) {
        return QStringLiteral("%1,%2").arg(double(p.X), 0, 'g', 9).arg(double(p.Y), 0, 'g', 9);
    };
    for (const TBaseShape *s : cad.Shapes) {
        QStringList items { QString::number(int(cad.GetShapeType(s))) };
        if (const auto *w = dynamic_cast<const TWallSet *>(s)) {
            for (const TWall *wall : w->Walls)
                for (const TMyPoint &p : wall->Points)
                    items << point(p);
            items << QString::number(w->FDickeToUse, 'g', 9);
        }
        for (const TMyPoint &p : s->Points)
            items << point(p);
        parts << items.join(QLatin1Char(' '));
    }
    return parts.join(QLatin1Char('\n'));
}

bool sameLines(const std::vector<TShapeFinder::TLines> &a, const std::vector<TShapeFinder::TLines> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto &p, const auto &q) {
        return p.S.x == q.S.x && p.S.y == q.S.y && p.E.x == q.E.x && p.E.y == q.E.y;
    });
}

bool sameLines(
    const std::vector<TWallFinder::TLinesInfo> &a, const std::vector<TWallFinder::TLinesInfo> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto &p, const auto &q) {
        return p.S.x == q.S.x && p.S.y == q.S.y && p.E.x == q.E.x && p.E.y == q.E.y && p.A == q.A
            && p.D == q.D;
    });
}

// Two controls given the same drawing and the same edits: the first keeps its segments
// between clicks, the second collects them on every click.
struct FinderCache : ::testing::Test
{
    ConverterFixture kept, fresh;
    TZokCad *cads[2] = { kept.cad.get(), fresh.cad.get() };
    QImage image { 400, 300, QImage::Format_ARGB32_Premultiplied };
    platform::canvas::TCanvas canvas { &image };
    std::mt19937 random;
    std::uniform_real_distribution<double> unit { 0, 1 };

    void SetUp() override
    {
        for (TZokCad *cad : cads) {
            cad->MaxUndoableActions = 1000;
            int n = 0;
            cad->FinderRandom = [n](int range) mutable { return (n += 37) % range; };
        }
        fresh.cad->FinderKeepSegments = false;
    }
    double u(double AMax) { return unit(random) * AMax; }
    // The same edit on both controls.
    template <typename F> void onBoth(F AEdit)
    {
        for (TZokCad *cad : cads)
            AEdit(*cad);
    }
    void addBox(double x0, double y0, double x1, double y1, const QString &ALayer)
    {
        const TMyPoint c[4] = { MyPoint(float(x0), float(y0)), MyPoint(float(x1), float(y0)),
            MyPoint(float(x1), float(y1)), MyPoint(float(x0), float(y1)) };
        onBoth([&](TZokCad &cad) {
            for (int k = 0; k < 4; ++k) {
                TBaseShape *s = cad.AddShape(soPolyLine, { c[k], c[(k + 1) % 4] });
                s->FLayer = ALayer;
            }
        });
    }
    // Rooms with single or double outlines, some on a layer of their own.
    void drawRooms(const QString &ALayer)
    {
        for (int r = 1 + int(u(5)); r > 0; --r) {
            const double x = u(30), y = u(30), w = 1 + u(8), h = 1 + u(8), t = 0.1 + u(0.4);
            const QString layer = u(1) < 0.3 ? ALayer : QString();
            addBox(x, y, x + w, y + h, layer);
            if (u(1) < 0.6)
                addBox(x + t, y + t, x + w - t, y + h - t, layer);
        }
    }
    // A point in a room, on a wall between two outlines, or anywhere.
    TMyPoint somePoint()
    {
        const TZokCad &cad = *kept.cad;
        if (cad.Shapes.isEmpty() || u(1) < 0.2)
            return MyPoint(float(u(40)), float(u(40)));
        const TBaseShape *s = cad.Shapes[qsizetype(u(double(cad.Shapes.size()) - 0.01))];
        if (s->Points.size() < 2)
            return MyPoint(float(u(40)), float(u(40)));
        const TMyPoint a = s->Points[0], b = s->Points[1];
        const double along = u(1), side = u(1) < 0.5 ? 0.1 + u(0.3) : 1 + u(3);
        const double dx = b.X - a.X, dy = b.Y - a.Y, len = std::hypot(dx, dy);
        if (len == 0)
            return a;
        return MyPoint(float(a.X + along * dx - dy / len * side), float(a.Y + along * dy + dx / len * side));
    }
    // Searches that create nothing, so that both tools keep the plan as it is now.
    void lookWithoutCreating()
    {
        const TMyPoint p = somePoint();
        onBoth([&](TZokCad &cad) {
            cad.FillAreaAt(p, canvas, false);
            cad.FindWallsAt(MyPoint(-50000, -50000), canvas);
        });
    }
    // What the finders start from on the keeping control is what they collect afresh.
    void expectKeptSegmentsCurrent()
    {
        TZokCad &cad = *kept.cad;
        const TMyPoint p = MyPoint(0, 0);
        TShapeFinder keptAreas(&cad, p, &canvas, true);
        TWallFinder keptWalls(&cad, p, &canvas);
        cad.FinderKeepSegments = false;
        TShapeFinder freshAreas(&cad, p, &canvas, true);
        TWallFinder freshWalls(&cad, p, &canvas);
        cad.FinderKeepSegments = true;
        EXPECT_TRUE(sameLines(keptAreas.Lines(), freshAreas.Lines())) << "area finder's segments";
        EXPECT_TRUE(sameLines(keptWalls.Lines(), freshWalls.Lines())) << "wall finder's segments";
    }
};

TEST_F(FinderCache, EditsBetweenClicksGiveWhatAFreshSearchGives)
{
    const char *const editNames[] = { "move", "turn", "delete", "add lines", "undo", "redo",
        "layer shown or hidden", "grid switched", "the tools' own clicks", "none" };
    for (unsigned seed = 1; seed <= 100; ++seed) {
        random.seed(seed);
        onBoth([](TZokCad &cad) {
            cad.Clear();
            cad.UndoRedoStack().Clear();
        });
        const QString layer = QStringLiteral("{L1}");
        onBoth([&](TZokCad &cad) { cad.AddLayer(cad.Layers, QStringLiteral("Rooms"), layer); });
        drawRooms(layer);
        // Undo goes back to the drawing at most.
        onBoth([](TZokCad &cad) { cad.UndoRedoStack().Clear(); });
        for (int step = 0; step < 30; ++step) {
            lookWithoutCreating();
            const int edit = int(u(10 - 1e-9));
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", step " << step << ", "
                                              << editNames[edit]);
            const qsizetype n = kept.cad->Shapes.size();
            const qsizetype pick = n > 0 ? qsizetype(u(double(n) - 0.01)) : -1;
            const double dx = u(2) - 1, dy = u(2) - 1, angle = u(360);
            switch (edit) {
            case 0:
                if (pick >= 0)
                    onBoth([&](TZokCad &cad) { cad.MoveShape(cad.Shapes[pick], dx, dy); });
                break;
            case 1:
                if (pick >= 0 && !kept.cad->Shapes[pick]->Points.isEmpty())
                    onBoth([&](TZokCad &cad) {
                        cad.RotateShape(cad.Shapes[pick], cad.Shapes[pick]->Points[0], angle);
                    });
                break;
            case 2:
                if (pick >= 0)
                    onBoth([&](TZokCad &cad) { cad.DeleteShape(int(pick)); });
                break;
            case 3: {
                const double x = u(30), y = u(30);
                addBox(x, y, x + 1 + u(5), y + 1 + u(5), QString());
                break;
            }
            case 4:
                onBoth([](TZokCad &cad) {
                    if (cad.UndoRedoStack().UndoCount() > 0)
                        cad.UndoLastAction();
                });
                break;
            case 5:
                onBoth([](TZokCad &cad) { cad.ReDoLastAction(); });
                break;
            case 6:
                onBoth([&](TZokCad &cad) {
                    TLayer *rooms = cad.GetLayerByGUID(layer);
                    rooms->Visible = !rooms->Visible;
                });
                break;
            case 7:
                onBoth([](TZokCad &cad) { cad.FinderUseGridIndex = !cad.FinderUseGridIndex; });
                break;
            case 8:
                // Clicks in a row that make areas and wall sets: each brings the kept
                // segments of both tools up to date instead of leaving them to be collected.
                for (int click = 1 + int(u(4)); click > 0; --click) {
                    const TMyPoint p = somePoint();
                    const bool walls = u(1) < 0.5;
                    onBoth([&](TZokCad &cad) {
                        if (walls)
                            cad.FindWallsAt(p, canvas);
                        else
                            cad.FillAreaAt(p, canvas, true);
                    });
                    ASSERT_EQ(shapesOf(*kept.cad), shapesOf(*fresh.cad));
                    expectKeptSegmentsCurrent();
                }
                break;
            default:
                break;
            }
            ASSERT_EQ(shapesOf(*kept.cad), shapesOf(*fresh.cad)) << "the edit went alike";
            expectKeptSegmentsCurrent();
            // A click of either tool, sometimes twice at the same place.
            const TMyPoint p = somePoint();
            const bool walls = u(1) < 0.5;
            for (int again = u(1) < 0.3 ? 2 : 1; again > 0; --again) {
                onBoth([&](TZokCad &cad) {
                    if (walls)
                        cad.FindWallsAt(p, canvas);
                    else
                        cad.FillAreaAt(p, canvas, true);
                });
                ASSERT_EQ(shapesOf(*kept.cad), shapesOf(*fresh.cad))
                    << (walls ? "walls" : "area") << " at " << p.X << ", " << p.Y;
            }
        }
    }
}

// The wall search gathers the rays' hits nearest first and looks farther only while the
// choice is open. Here the nearest face (0.5 m below the click) has its partner 3 m above,
// beyond the first reach, while a pair of slanted lines nearer than that comes first in ray
// order: the wall is the nearest face's, as a search of the whole rays finds it.
TEST_F(FinderCache, TheFirstWallIsTheNearestFaceWithItsPartnerHoweverFar)
{
    for (bool grid : { true, false }) {
        SCOPED_TRACE(grid ? "grid" : "whole rays");
        TZokCad &cad = *kept.cad;
        cad.Clear();
        cad.UndoRedoStack().Clear();
        cad.FinderUseGridIndex = grid;
        cad.AddShape(soPolyLine, { MyPoint(-0.5f, 0.5f), MyPoint(0.5f, 1.5f) });
        cad.AddShape(soPolyLine, { MyPoint(-0.5f, -2), MyPoint(0.5f, -1) });
        cad.AddShape(soPolyLine, { MyPoint(-5, -0.5f), MyPoint(5, -0.5f) });
        cad.AddShape(soPolyLine, { MyPoint(-5, 3), MyPoint(5, 3) });
        const qsizetype drawn = cad.Shapes.size();
        cad.FindWallsAt(MyPoint(0, 0), canvas);
        ASSERT_EQ(cad.Shapes.size(), drawn + 1);
        const auto *set = dynamic_cast<const TWallSet *>(cad.Shapes.last());
        ASSERT_NE(set, nullptr);
        EXPECT_NEAR(set->FDickeToUse, 3.5, 1e-5);
        ASSERT_FALSE(set->Walls.isEmpty());
        EXPECT_NEAR(set->Walls[0]->Points[0].Y, 1.25, 1e-5);
    }
}

// A click that makes an area or a wall set leaves both tools' segments kept for the plan as
// it is after the click, holding the new shape's lines as collecting would give them; an
// edit of another kind leaves them to be collected again.
TEST_F(FinderCache, TheToolsOwnShapesKeepTheSegmentsCurrent)
{
    TZokCad &cad = *kept.cad;
    addBox(0, 0, 6, 4, QString());
    addBox(0.24, 0.24, 5.76, 3.76, QString());
    addBox(10, 0, 14, 3, QString());
    const auto areaClick = [&] { cad.FillAreaAt(MyPoint(3, 2), canvas, true); };
    const auto wallClick = [&] { cad.FindWallsAt(MyPoint(3, 0.12f), canvas); };
    const auto farAreaClick = [&] { cad.FillAreaAt(MyPoint(12, 1.5f), canvas, true); };
    const struct
    {
        const char *name;
        std::function<void()> click;
    } clicks[] = { { "area", areaClick }, { "wall set", wallClick }, { "second area", farAreaClick } };
    // Both tools look once, so that each keeps its segments.
    lookWithoutCreating();
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.name);
        const qsizetype before = cad.Shapes.size();
        c.click();
        ASSERT_EQ(cad.Shapes.size(), before + 1) << "the click made its shape";
        const TFinderPlanState now = TFinderPlanState::Of(cad);
        EXPECT_NE(cad.FinderCache().Areas(now), nullptr) << "area segments kept";
        EXPECT_NE(cad.FinderCache().Walls(now), nullptr) << "wall segments kept";
        expectKeptSegmentsCurrent();
    }
    cad.MoveShape(cad.Shapes[0], 0.5, 0);
    const TFinderPlanState moved = TFinderPlanState::Of(cad);
    EXPECT_EQ(cad.FinderCache().Areas(moved), nullptr);
    EXPECT_EQ(cad.FinderCache().Walls(moved), nullptr);
}

// A finder that has collected its segments and not yet searched holds them while another
// click adds its shape: it searches the lines it collected, and the kept set that took the
// new shape's lines is a copy of its own.
TEST_F(FinderCache, AFinderAtWorkKeepsTheSegmentsItCollected)
{
    TZokCad &cad = *kept.cad;
    addBox(0, 0, 6, 4, QString());
    addBox(0.24, 0.24, 5.76, 3.76, QString());
    lookWithoutCreating();
    TWallFinder walls(&cad, MyPoint(3, 0.12f), &canvas);
    TShapeFinder areas(&cad, MyPoint(3, 2), &canvas, true);
    const std::size_t wallLines = walls.Lines().size(), areaLines = areas.Lines().size();
    cad.FillAreaAt(MyPoint(3, 2), canvas, true);
    EXPECT_EQ(walls.Lines().size(), wallLines);
    EXPECT_EQ(areas.Lines().size(), areaLines);
    expectKeptSegmentsCurrent();
    const qsizetype before = cad.Shapes.size();
    walls.Start();
    EXPECT_EQ(cad.Shapes.size(), before + 1) << "the wall set from the lines collected";
    expectKeptSegmentsCurrent();
}

// ---- The grid with segments added after its build ----

struct Seg
{
    double x1, y1, x2, y2;
};

// Where segment a crosses segment b, as a fraction along a; false when they do not meet.
bool crossing(const Seg &a, const Seg &b, double &t)
{
    const double rx = a.x2 - a.x1, ry = a.y2 - a.y1, sx = b.x2 - b.x1, sy = b.y2 - b.y1;
    const double d = rx * sy - ry * sx;
    if (d == 0)
        return false;
    const double qx = b.x1 - a.x1, qy = b.y1 - a.y1;
    t = (qx * sy - qy * sx) / d;
    const double v = (qx * ry - qy * rx) / d;
    return t >= 0 && t <= 1 && v >= 0 && v <= 1;
}

bool boxesMeet(const Seg &s, double x1, double y1, double x2, double y2)
{
    return std::max(s.x1, s.x2) >= x1 && std::min(s.x1, s.x2) <= x2 && std::max(s.y1, s.y2) >= y1
        && std::min(s.y1, s.y2) <= y2;
}

// Every lookup of a grid built over the first segments and given the others one by one holds
// each segment that meets the region asked for, once and ascending, and a walk along a
// segment hands out each segment that crosses it no later than where it crosses: short,
// long, beyond the built box, far away and not finite, with few or none built.
TEST(FinderSegmentGrid, SegmentsAddedAfterTheBuildAreFoundAsBuiltOnes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> unit(0, 1);
        const auto u = [&](double AMax) { return unit(random) * AMax; };
        std::vector<TFinderSegment> all;
        for (int i = 0; i < 400; ++i) {
            const double x = u(100), y = u(100), pick = u(1);
            const double reach = pick < 0.8 ? 3 : (pick < 0.95 ? 60 : 400);
            const double shift = i >= 300 && pick > 0.9 ? (pick > 0.97 ? 1e5 : 80) : 0;
            all.push_back({ x + shift, y, x + shift + u(reach) - reach / 2, y + u(reach) - reach / 2 });
        }
        all.push_back({ nan, 1, 2, 3 });
        for (const std::size_t built : { std::size_t(0), std::size_t(1), std::size_t(200),
                 all.size() - 1, all.size() }) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", built " << built);
            TFinderSegmentGrid grid;
            grid.Build(std::vector<TFinderSegment>(all.begin(), all.begin() + std::ptrdiff_t(built)), true);
            for (std::size_t i = built; i < all.size(); ++i)
                grid.Append(all[i]);
            std::vector<int> result;
            for (int q = 0; q < 30; ++q) {
                const double x = u(120) - 10, y = u(120) - 10, w = u(q < 20 ? 4 : 40);
                grid.Query(x, y, x + w, y + w, result);
                ASSERT_TRUE(std::adjacent_find(result.begin(), result.end(), std::greater_equal<int>())
                    == result.end()) << "ascending, once each";
                for (std::size_t i = 0; i < all.size(); ++i) {
                    const Seg s { all[i].X1, all[i].Y1, all[i].X2, all[i].Y2 };
                    if (!boxesMeet(s, x, y, x + w, y + w))
                        continue;
                    ASSERT_TRUE(std::binary_search(result.begin(), result.end(), int(i)))
                        << "segment " << i << " in the box " << x << ", " << y << ", " << w;
                }
                const Seg ray { u(120) - 10, u(120) - 10, u(120) - 10, u(120) - 10 };
                const double length = std::hypot(ray.x2 - ray.x1, ray.y2 - ray.y1);
                std::map<int, double> handed;
                bool twice = false;
                grid.WalkAlong(ray.x1, ray.y1, ray.x2, ray.y2, [&](const std::vector<int> &AItems, double AFrom) {
                    for (int i : AItems)
                        twice = !handed.emplace(i, AFrom).second || twice;
                    return true;
                });
                ASSERT_FALSE(twice) << "each segment handed out once";
                grid.QueryAlong(ray.x1, ray.y1, ray.x2, ray.y2, result);
                for (std::size_t i = 0; i < all.size(); ++i) {
                    const Seg s { all[i].X1, all[i].Y1, all[i].X2, all[i].Y2 };
                    double t = 0;
                    if (!crossing(ray, s, t))
                        continue;
                    const auto found = handed.find(int(i));
                    ASSERT_NE(found, handed.end()) << "segment " << i << " crosses the walk";
                    EXPECT_LE(found->second, t * length + 1e-9) << "segment " << i;
                    EXPECT_TRUE(std::binary_search(result.begin(), result.end(), int(i)));
                }
            }
        }
    }
}

} // namespace
