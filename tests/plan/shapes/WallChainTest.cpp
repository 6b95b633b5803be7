// Editing wall chains: splits with their doors and windows, deletes that break the chain into
// sets, cuts as single undo steps, the path along the chain, inserted walls and joined sets.
#include "ShapeDrawFixture.h"

#include "plan/document/UndoRedoStack.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/UndoBlockScope.h"
#include "plan/shapes/Wall.h"

#include <cmath>
#include <limits>

using namespace plan;

namespace {

struct WallChainTest : ShapeDrawFixture
{
    // A set of walls through the corners, in the plan unless told otherwise.
    TWallSet *set(const QList<QPointF> &corners, bool inPlan = true)
    {
        auto *s = dynamic_cast<TWallSet *>(cad.NewShape(soWallset));
        s->FBrush.Color = 0x336699;
        for (qsizetype i = 0; i + 1 < corners.size(); ++i) {
            // Neighbouring walls are separate objects that hold their own copy of the shared
            // corner, so an edit that moves a corner has to write two points. A list of n corners
            // gives n - 1 walls; a closed chain repeats its first corner at the end.
            auto *w = NewShapeObject<TWall>(&cad);
            w->FDicke = 0.1 + 0.01 * double(i);
            w->AddPoint(MyPoint(float(corners[i].x()), float(corners[i].y())));
            w->AddPoint(MyPoint(float(corners[i + 1].x()), float(corners[i + 1].y())));
            s->AddWall(w, false);
        }
        if (inPlan)
            cad.AddShape(s);
        return s;
    }
    // Walls 0 to 3 are the sides at y = 0, x = 4, y = 4 and x = 0, in the direction of travel.
    // Distances along a wall count from its first point, so wall 3, which runs from (0, 4) to (0,
    // 0), has distance 3 at (0, 1).
    TWallSet *square() { return set({ { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 }, { 0, 0 } }); }
    TWallSet *open5() { return set({ { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 5, 0 } }); }
    void object(TWall &wall, TShapeObject kind, double distance, double length)
    {
        // The object is freed when this helper returns, so AddShapeOnWall must keep a copy of its
        // own rather than the pointer.
        std::unique_ptr<TBaseShape> o(cad.NewShape(kind));
        o->FDistToPivot = distance;
        o->FLaenge = length;
        // Recording is blocked while the object is added, so the undo steps that a test counts
        // come from the edit under test alone.
        TUndoBlockScope blocked(cad);
        wall.AddShapeOnWall(o.get());
    }
    static QList<QPointF> corners(const TWallSet &s)
    {
        // Takes the start of each wall and the end of the last one, so n walls give n + 1 corners
        // and no walls give none. A gap between two walls would not show here; the insertion test
        // compares both ends. Rounding to millimetres lets a float such as 2.2 equal the expected
        // double.
        QList<QPointF> out;
        for (const TWall *w : s.Walls) {
            out << QPointF(std::round(double(w->Points[0].X) * 1000) / 1000,
                std::round(double(w->Points[0].Y) * 1000) / 1000);
        }
        if (!s.Walls.isEmpty()) {
            const TMyPoint &e = s.Walls.last()->Points.last();
            out << QPointF(std::round(double(e.X) * 1000) / 1000, std::round(double(e.Y) * 1000) / 1000);
        }
        return out;
    }
    QList<TWallSet *> wallSets() const
    {
        QList<TWallSet *> sets;
        for (TBaseShape *s : cad.Shapes) {
            if (auto *w = dynamic_cast<TWallSet *>(s))
                sets << w;
        }
        return sets;
    }
    const auto &steps() const { return cad.UndoRedoStack().UndoList(); }
    // The elements of the newest step: the set's GUID and its wall count in each snapshot.
    QList<QPair<QString, int>> lastStep() const
    {
        QList<QPair<QString, int>> out;
        const TUndoRedoStackEntry &e = steps().back();
        for (int i = 0; i < e.Elements.Count(); ++i) {
            const auto *snapshot = dynamic_cast<const TWallSet *>(e.Elements.Shapes[i].get());
            out << qMakePair(e.Elements.FGUIDS[i], snapshot ? int(snapshot->Walls.size()) : -1);
        }
        return out;
    }
};

TEST_F(WallChainTest, SplitMovesTheObjectsBeyondTheCutToTheSecondPiece)
{
    TWallSet *s = set({ { 0, 0 }, { 4, 0 }, { 4, 3 } });
    TWall &wall = *s->Walls[0];
    // The cut at 1.5 m sorts the three objects by FDistToPivot alone: 1.0 and 1.5 stay, even
    // though the door has 1.0 + 0.9 = 1.9, and 2.0 moves, becoming 2.0 - 1.5 = 0.5 on the second
    // piece.
    object(wall, soDoor, 1.0, 0.9);
    object(wall, soWindow, 1.5, 0.3);
    object(wall, soWindow, 2.0, 1.0);
    const QString guid = wall.FGUID;
    const QString nextGuid = s->Walls[1]->FGUID;
    const std::size_t before = steps().size();

    // The open history comes first, with the set in the plan. The blocked round splits a set
    // outside the plan, freed at the end of the round, so the walls and steps checked after the
    // loop belong to the first split. The history stays blocked for the rest of the test.
    for (const bool blocked : { false, true }) {
        SCOPED_TRACE(blocked);
        cad.SetUndoBlocked(blocked);
        if (blocked) {
            std::unique_ptr<TWallSet> copy(set({ { 0, 0 }, { 4, 0 } }, false));
            object(*copy->Walls[0], soWindow, 3.0, 0.5);
            EXPECT_EQ(copy->SplitWall(copy->Walls[0], 1), 1);
            EXPECT_TRUE(cad.UndoBlocked()) << "a blocked history stays blocked";
            continue;
        }
        ASSERT_EQ(s->SplitWall(&wall, 1.5), 1);
        EXPECT_FALSE(cad.UndoBlocked()) << "as before the split";
    }
    ASSERT_EQ(s->Walls.size(), 3);
    const TWall &first = *s->Walls[0];
    const TWall &second = *s->Walls[1];
    EXPECT_EQ(first.FGUID, guid);
    EXPECT_NE(second.FGUID, guid);
    EXPECT_EQ(s->Walls[2]->FGUID, nextGuid) << "the walls behind keep their identity";
    EXPECT_NEAR(first.Length(), 1.5, 1e-6);
    EXPECT_NEAR(second.Length(), 2.5, 1e-6);
    EXPECT_EQ(second.FDicke, first.FDicke);
    // The door reaches past the cut and the window at exactly the cut stay on the first piece.
    ASSERT_EQ(first.ShapesOnWall.size(), 2);
    EXPECT_EQ(first.ShapesOnWall[0]->FDistToPivot, 1.0);
    EXPECT_EQ(first.ShapesOnWall[1]->FDistToPivot, 1.5);
    ASSERT_EQ(second.ShapesOnWall.size(), 1);
    EXPECT_NEAR(second.ShapesOnWall[0]->FDistToPivot, 0.5, 1e-9);
    EXPECT_EQ(ShapeTypeOf(second.ShapesOnWall[0]), soWindow);
    // The moved window's removal from the first piece is its own step; its copy records none.
    ASSERT_EQ(steps().size(), before + 1);
    EXPECT_EQ(steps().back().ActionID, uaDELETEWALLOBJECT);

    TWall stranger(&cad);
    stranger.Create();
    EXPECT_EQ(s->SplitWall(&stranger, 1), -1);
    EXPECT_EQ(s->SplitWall(nullptr, 1), -1);
    EXPECT_EQ(s->Walls.size(), 3);
}

TEST_F(WallChainTest, DeletingWallsBreaksTheChainIntoSets)
{
    struct Case
    {
        const char *name;
        bool closed;
        QList<int> selected;
        QList<QList<QPointF>> sets; // this set first, then the new ones
    };
    // In a closed chain the remaining walls start behind the gap: without wall 1, from (4, 0) to
    // (4, 4), the set begins at (4, 4), passes the old origin and ends at (4, 0). One deletion
    // therefore opens the ring without making a second set; two separate gaps give two sets.
    const QList<Case> cases {
        { "open, third of five", false, { 2 },
            { { { 0, 0 }, { 1, 0 }, { 2, 0 } }, { { 3, 0 }, { 4, 0 }, { 5, 0 } } } },
        { "open, first and last", false, { 0, 4 }, { { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 } } } },
        { "open, second and fourth", false, { 1, 3 },
            { { { 0, 0 }, { 1, 0 } }, { { 2, 0 }, { 3, 0 } }, { { 4, 0 }, { 5, 0 } } } },
        { "closed, second of four", true, { 1 },
            { { { 4, 4 }, { 0, 4 }, { 0, 0 }, { 4, 0 } } } },
        { "closed, first and third", true, { 0, 2 },
            { { { 4, 0 }, { 4, 4 } }, { { 0, 4 }, { 0, 0 } } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cad.Clear();
        TWallSet *s = c.closed ? square() : open5();
        for (int k : c.selected)
            s->Walls[k]->SetSelected(true);
        const QString guid = s->FGUID;
        const std::size_t before = steps().size();
        s->DeleteSelectedWalls();
        const QList<TWallSet *> sets = wallSets();
        ASSERT_EQ(sets.size(), c.sets.size());
        for (qsizetype i = 0; i < sets.size(); ++i) {
            EXPECT_EQ(corners(*sets[i]), c.sets[i]) << i;
            EXPECT_EQ(sets[i]->FBrush.Color, 0x336699u) << "the set's style";
            for (const TWall *w : sets[i]->Walls)
                EXPECT_EQ(w->FParent, sets[i]);
        }
        EXPECT_EQ(sets[0], s);
        // One step: the set before and after, then each new set.
        ASSERT_EQ(steps().size(), before + 1);
        EXPECT_EQ(steps().back().ActionID, uaCUTWALL);
        const auto elements = lastStep();
        // With walls 1 and 3 of five gone, three sets remain and the step has four elements: 5
        // walls before, then 1, 1 and 1. The edited set appears twice, under the same GUID.
        ASSERT_EQ(elements.size(), 1 + sets.size());
        EXPECT_EQ(elements[0], qMakePair(guid, c.closed ? 4 : 5));
        EXPECT_EQ(elements[1], qMakePair(guid, int(sets[0]->Walls.size())));
        for (qsizetype i = 1; i < sets.size(); ++i)
            EXPECT_EQ(elements[i + 1], qMakePair(sets[i]->FGUID, int(sets[i]->Walls.size())));
    }
}

TEST_F(WallChainTest, DeletingWithoutASelectionOrEverything)
{
    TWallSet *s = open5();
    const std::size_t before = steps().size();
    s->DeleteSelectedWalls();
    EXPECT_EQ(steps().size(), before) << "nothing selected: nothing recorded";
    EXPECT_EQ(s->Walls.size(), 5);

    for (TWall *w : s->Walls)
        w->SetSelected(true);
    s->DeleteSelectedWalls();
    EXPECT_TRUE(s->Walls.isEmpty());
    EXPECT_EQ(wallSets().size(), 1) << "the empty set stays for the caller to remove";
    // The step holds just the snapshot before: with no walls left there is none after, so code
    // that replays a step cannot count on finding a pair.
    EXPECT_EQ(lastStep(), (QList<QPair<QString, int>> { { s->FGUID, 5 } }));

    // A zero-length wall of a closed set goes alone; the chain stays whole.
    TWallSet *z = set({ { 0, 0 }, { 4, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 }, { 0, 0 } });
    // With the zero-length wall gone, its neighbours still meet at (4, 0), so there is no gap to
    // open the ring at. That is why the corners below still begin at (0, 0) instead of behind the
    // deleted wall.
    z->Walls[1]->SetSelected(true);
    z->DeleteSelectedWalls();
    EXPECT_EQ(corners(*z), (QList<QPointF> { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 }, { 0, 0 } }));
    EXPECT_TRUE(z->IsClosed());
    EXPECT_EQ(wallSets().size(), 2);
}

TEST_F(WallChainTest, CutsRemoveTheStretchInOneStep)
{
    struct Case
    {
        const char *name;
        bool closed;
        int wall1;
        double dist1;
        int wall2;
        double dist2;
        bool clockwise;
        QList<QList<QPointF>> sets;
    };
    // On an open chain the two positions may come in either order: on wall 2, from 2 to 3 m,
    // distances 0.7 and 0.2 take out 2.2 to 2.7. On the square, clockwise decides which way the
    // cut runs from the first position: from 1 to 3 on wall 0 it removes 2 m and leaves 14 m in
    // five walls.
    const QList<Case> cases {
        { "open, one wall", false, 2, 0.7, 2, 0.2, false,
            { { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 2.2, 0 } }, { { 2.7, 0 }, { 3, 0 }, { 4, 0 }, { 5, 0 } } } },
        { "open, second to fourth", false, 1, 0.5, 3, 0.25, false,
            { { { 0, 0 }, { 1, 0 }, { 1.5, 0 } }, { { 3.25, 0 }, { 4, 0 }, { 5, 0 } } } },
        { "open, backwards", false, 3, 0.25, 1, 0.5, true,
            { { { 0, 0 }, { 1, 0 }, { 1.5, 0 } }, { { 3.25, 0 }, { 4, 0 }, { 5, 0 } } } },
        // At a wall's start and at another's end: a zero-length piece stays on either side.
        { "open, at wall ends", false, 1, 0, 3, 1, false,
            { { { 0, 0 }, { 1, 0 }, { 1, 0 } }, { { 4, 0 }, { 4, 0 }, { 5, 0 } } } },
        // At the end of one wall and the start of the next: the zero pieces go with the cut.
        { "open, at a corner", false, 1, 1, 3, 0, false,
            { { { 0, 0 }, { 1, 0 }, { 2, 0 } }, { { 3, 0 }, { 4, 0 }, { 5, 0 } } } },
        { "closed, one wall forward", true, 0, 1, 0, 3, true,
            { { { 3, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 }, { 0, 0 }, { 1, 0 } } } },
        { "closed, one wall backward", true, 0, 3, 0, 1, false,
            { { { 3, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 }, { 0, 0 }, { 1, 0 } } } },
        { "closed, across a corner forward", true, 0, 3, 1, 1, true,
            { { { 4, 1 }, { 4, 4 }, { 0, 4 }, { 0, 0 }, { 3, 0 } } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cad.Clear();
        TWallSet *s = c.closed ? square() : open5();
        const QString guid = s->FGUID;
        const std::size_t before = steps().size();
        // The walls are named by GUID, not by index: splitting a wall shifts the indices behind
        // it, while the GUIDs of the walls there stay the same.
        s->SegmentAusschneiden(
            s->Walls[c.wall1]->FGUID, s->Walls[c.wall2]->FGUID, c.dist1, c.dist2, c.clockwise);
        const QList<TWallSet *> sets = wallSets();
        ASSERT_EQ(sets.size(), c.sets.size());
        for (qsizetype i = 0; i < sets.size(); ++i)
            EXPECT_EQ(corners(*sets[i]), c.sets[i]) << i;
        EXPECT_FALSE(s->HasSelectedWalls());
        EXPECT_FALSE(cad.UndoBlocked());
        // One step: before, after and the set split off, nothing of the splits and deletes.
        ASSERT_EQ(steps().size(), before + 1);
        EXPECT_EQ(steps().back().ActionID, uaCUTWALL);
        QList<QPair<QString, int>> expected { { guid, c.closed ? 4 : 5 },
            { guid, int(sets[0]->Walls.size()) } };
        if (sets.size() > 1)
            expected << qMakePair(sets[1]->FGUID, int(sets[1]->Walls.size()));
        EXPECT_EQ(lastStep(), expected);
    }
}

TEST_F(WallChainTest, AClosedCutThatEmptiesTheSetRecordsNoFreedSet)
{
    // Forward from the last wall over the first to the second: this set's walls move into a
    // new set and this set leaves the plan.
    TWallSet *s = square();
    // The GUIDs are copied before the cut because the set itself does not survive it; from then on
    // s must not be used, and the checks go through wallSets().
    const QString guid = s->FGUID;
    const QString last = s->Walls[3]->FGUID;
    const QString second = s->Walls[1]->FGUID;
    s->SegmentAusschneiden(last, second, 2, 2, true);
    const QList<TWallSet *> sets = wallSets();
    ASSERT_EQ(sets.size(), 1);
    EXPECT_NE(sets[0]->FGUID, guid);
    // Distance 2 is (0, 2) on wall 3 and (4, 2) on wall 1. The cut takes the way over (0, 0) and
    // (4, 0), so half of wall 1, the whole of wall 2 and half of wall 3 remain: three walls.
    EXPECT_EQ(corners(*sets[0]), (QList<QPointF> { { 4, 2 }, { 4, 4 }, { 0, 4 }, { 0, 2 } }));
    // The step holds the set before and the new set, never the freed one after.
    EXPECT_EQ(lastStep(), (QList<QPair<QString, int>> { { guid, 4 }, { sets[0]->FGUID, 3 } }));
    EXPECT_FALSE(cad.UndoBlocked());
}

TEST_F(WallChainTest, ShortestPathAlongTheChain)
{
    TWallSet *s = square();
    const auto px = [this](double x, double y) {
        return MyPointToPoint(cad.DrawPointFromLogical(MyPoint(float(x), float(y))));
    };
    struct Case
    {
        int wall1;
        double dist1;
        int wall2;
        double dist2;
        bool clockwise;
        QList<TPoint> path;
    };
    // Clockwise means along the order of the walls. Wall 0 at 3 m and wall 1 at 1 m are 1 + 1 = 2
    // m apart that way and 14 m the other way round the 16 m ring, so the path goes over (4, 0).
    // From wall 0 at 1 m to wall 3 at 3 m the short way is back over the origin.
    const QList<Case> cases {
        { 0, 1, 0, 3, true, { px(1, 0), px(3, 0) } },
        { 0, 3, 0, 1, false, { px(3, 0), px(1, 0) } },
        { 0, 3, 1, 1, true, { px(3, 0), px(4, 0), px(4, 1) } },
        { 1, 1, 0, 3, false, { px(4, 1), px(4, 0), px(3, 0) } },
        { 0, 1, 3, 3, false, { px(1, 0), px(0, 0), px(0, 1) } },
    };
    for (const Case &c : cases) {
        QList<TPoint> path;
        // Preset to the opposite of the expected value, so the check fails if the method leaves
        // the flag unwritten.
        bool clockwise = !c.clockwise;
        s->GetShortestPath(c.wall1, c.wall2, c.dist1, c.dist2, path, clockwise);
        EXPECT_EQ(path, c.path) << c.wall1 << c.dist1 << c.wall2 << c.dist2;
        EXPECT_EQ(clockwise, c.clockwise) << c.wall1 << c.dist1 << c.wall2 << c.dist2;
    }
    // An open chain runs from the lower position to the higher, always counter-clockwise.
    TWallSet *o = open5();
    QList<TPoint> path;
    bool clockwise = true;
    // Wall 3 at 0.5 is x = 3.5 and wall 1 at 0.25 is x = 1.25, so the result starts at the second
    // position given. The corner at 3 m appears twice: a path can hold repeated points, and code
    // that uses it must accept segments of no length.
    o->GetShortestPath(3, 1, 0.5, 0.25, path, clockwise);
    EXPECT_EQ(path, (QList<TPoint> { px(1.25, 0), px(2, 0), px(3, 0), px(3, 0), px(3.5, 0) }));
    EXPECT_FALSE(clockwise);
    // The list still holds the five points of the call before, so this also shows that an index
    // out of range empties it.
    o->GetShortestPath(9, 1, 0, 0, path, clockwise);
    EXPECT_TRUE(path.isEmpty()) << "a wall index outside the chain";
}

TEST_F(WallChainTest, InsertedWallsJoinTheirNeighbours)
{
    struct Case
    {
        int before;
        QList<QPointF> corners;
    };
    for (const Case &c : { Case { 0, { { 0.5, 0.5 }, { 0.5, 0 }, { 4, 4 }, { 0, 4 }, { 0, 0.5 } } },
             Case { 2, { { 0, 0 }, { 4, 0 }, { 4, 3.5 }, { 3.5, 4 }, { 0, 4 }, { 0, 0 } } } }) {
        cad.Clear();
        TWallSet *s = square();
        const QString target = s->Walls[c.before]->FGUID;
        // The points lie on the two walls that meet at the start of the target: on walls 3 and 0
        // for target 0, on walls 1 and 2 for target 2. The new wall cuts that corner off, so (4,
        // 4) gives way to (4, 3.5) and (3.5, 4).
        const TMyPoint p1 = c.before == 0 ? MyPoint(0, 0.5f) : MyPoint(4, 3.5f);
        const TMyPoint p2 = c.before == 0 ? MyPoint(0.5f, 0) : MyPoint(3.5f, 4);
        const QString inserted = s->SegmentEinfuegen(QString(), target, p1, p2);
        ASSERT_EQ(s->Walls.size(), 5);
        EXPECT_EQ(s->Walls[c.before]->FGUID, inserted);
        EXPECT_EQ(s->Walls[c.before + 1]->FGUID, target);
        EXPECT_TRUE(s->Walls[c.before]->ShapesOnWall.isEmpty());
        QList<QPointF> got;
        for (const TWall *w : s->Walls)
            got << QPointF(w->Points[0].X, w->Points[0].Y) << QPointF(w->Points[1].X, w->Points[1].Y);
        // Each wall's start equals the previous wall's end: the chain stays closed.
        for (qsizetype i = 0; i < s->Walls.size(); ++i) {
            const TWall &w = *s->Walls[i];
            // Adding the size keeps the index from going below zero: for wall 0 of five, (0 + 5 -
            // 1) % 5 = 4, the last wall. The comparison below is exact, so both walls must receive
            // the same float values for the shared corner.
            const TWall &prev = *s->Walls[(i + s->Walls.size() - 1) % s->Walls.size()];
            EXPECT_TRUE(w.Points[0].X == prev.Points[1].X && w.Points[0].Y == prev.Points[1].Y)
                << c.before << " wall " << i;
        }
        EXPECT_EQ(QPointF(s->Walls[c.before]->Points[0].X, s->Walls[c.before]->Points[0].Y),
            QPointF(p1.X, p1.Y));
        EXPECT_EQ(QPointF(s->Walls[c.before]->Points[1].X, s->Walls[c.before]->Points[1].Y),
            QPointF(p2.X, p2.Y));
    }
    TWallSet *s = square();
    EXPECT_TRUE(s->SegmentEinfuegen(QString(), QStringLiteral("{none}"), MyPoint(0, 0), MyPoint(1, 1))
                    .isEmpty());
    EXPECT_EQ(s->Walls.size(), 4);
}

TEST_F(WallChainTest, JoiningAnotherSetsWalls)
{
    // This set: a1 (0,0)-(2,0), a2 (2,0)-(2,2). The source: b1 (5,5)-(6,5) carrying a window
    // at 0.1 m of 0.5 m, b2 (6,5)-(6,6).
    using Wall = QPair<QPointF, QPointF>;
    const Wall a1 { { 0, 0 }, { 2, 0 } }, a2 { { 2, 0 }, { 2, 2 } };
    const Wall b1 { { 5, 5 }, { 6, 5 } }, b2 { { 6, 5 }, { 6, 6 } };
    const Wall b1r { { 6, 5 }, { 5, 5 } }, b2r { { 6, 6 }, { 6, 5 } };
    struct Case
    {
        const char *name;
        bool merge;
        bool before;
        bool reverse;
        QList<Wall> walls;
        double window; // the window's distance on b1's copy
    };
    // Adding stretches b1 to meet the chain: at the end its start moves from (5, 5) to (2, 2); in
    // front, the source is turned round and b1 ends at (0, 0). Merging leaves the source's corners
    // where they are, even if the ends do not meet. There, reverse = false turns the source round
    // behind the chain but keeps its order in front.
    const QList<Case> cases {
        { "add at the end", false, false, false, { a1, a2, { { 2, 2 }, { 6, 5 } }, b2 }, 0.1 },
        { "add in front", false, true, false, { b2r, { { 6, 5 }, { 0, 0 } }, a1, a2 }, 0.1 },
        { "merge after, reversed", true, false, false, { a1, a2, b2r, b1r }, 0.4 },
        { "merge after, in order", true, false, true, { a1, a2, b1, b2 }, 0.1 },
        { "merge in front, in order", true, true, false, { b1, b2, a1, a2 }, 0.1 },
        { "merge in front, reversed", true, true, true, { b2r, b1r, a1, a2 }, 0.4 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TWallSet> s(set({ { 0, 0 }, { 2, 0 }, { 2, 2 } }, false));
        std::unique_ptr<TWallSet> src(set({ { 5, 5 }, { 6, 5 }, { 6, 6 } }, false));
        object(*src->Walls[0], soWindow, 0.1, 0.5);
        const QString windowWall = src->Walls[0]->FGUID;
        if (c.merge)
            EXPECT_TRUE(s->MergeWallSet(c.before, src.get(), c.reverse));
        else
            s->AddWallSet(c.before, src.get(), c.reverse);
        QList<Wall> got;
        for (const TWall *w : s->Walls) {
            ASSERT_EQ(w->Points.size(), 2);
            got << Wall { QPointF(w->Points[0].X, w->Points[0].Y),
                QPointF(w->Points[1].X, w->Points[1].Y) };
            EXPECT_EQ(w->FParent, s.get());
        }
        EXPECT_EQ(got, c.walls);
        const int k = s->GetIndexOfWall(windowWall);
        ASSERT_GE(k, 0);
        ASSERT_EQ(s->Walls[k]->ShapesOnWall.size(), 1);
        // In the two reversed merges the window is measured from the other end of the 1 m wall: 1
        // - 0.1 - 0.5 = 0.4.
        EXPECT_NEAR(s->Walls[k]->ShapesOnWall[0]->FDistToPivot, c.window, 1e-6);
        EXPECT_EQ(src->Walls.size(), 2) << "the source is left as it was";
    }
    // Joined at the end, the walls take the default wall width when the options say so.
    cad.DefaultWallOptions = TDefaultWallOptions { true, 0.42, 0x0000FF };
    std::unique_ptr<TWallSet> s(set({ { 0, 0 }, { 2, 0 } }, false));
    std::unique_ptr<TWallSet> src(set({ { 5, 5 }, { 6, 5 } }, false));
    s->AddWallSet(false, src.get(), false);
    // set() gives the first wall of either set a thickness of 0.1, so 0.42 can come only from the
    // options; the wall that was already there keeps its own.
    EXPECT_EQ(s->Walls[1]->FDicke, 0.42);
    EXPECT_NE(s->Walls[0]->FDicke, 0.42);
}

// Chains far out, with undefined or infinite points, or without walls: every edit keeps the
// chain's walls whole and never reads past the list (the sanitized run checks it).
TEST_F(WallChainTest, DegenerateChains)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The four chains have four corners, hence three walls, and end where they start. set()
    // narrows the coordinates to float, which preserves NaN and infinity.
    const QList<QList<QPointF>> chains {
        { { 1e6, 1e6 }, { 1e6 + 4, 1e6 }, { 1e6 + 4, 1e6 + 4 }, { 1e6, 1e6 } },
        { { 0, 0 }, { nan, 0 }, { 4, 4 }, { 0, 0 } },
        { { 0, 0 }, { inf, 0 }, { 4, -inf }, { 0, 0 } },
        { { 0, 0 }, { 0, 0 }, { 4, 0 }, { 0, 0 } },
    };
    for (qsizetype i = 0; i < chains.size(); ++i) {
        SCOPED_TRACE(i);
        cad.Clear();
        TWallSet *s = set(chains[i]);
        QList<TPoint> path;
        bool clockwise = false;
        s->GetShortestPath(0, 2, 0.5, nan, path, clockwise);
        s->GetShortestPath(2, 0, inf, 0.5, path, clockwise);
        // Even a NaN distance splits the wall: 2 is the index of the new piece behind wall 1, and
        // the chain has four walls when the insertion follows.
        EXPECT_EQ(s->SplitWall(s->Walls[1], nan), 2);
        EXPECT_FALSE(s->SegmentEinfuegen(QString(), s->Walls[0]->FGUID, MyPoint(1, 1),
                         MyPoint(float(nan), 2))
                         .isEmpty());
        s->SegmentAusschneiden(s->Walls[0]->FGUID, s->Walls.last()->FGUID, 0.5, inf, i % 2 == 0);
        // The sets are fetched from the plan again because the cut may have removed s, as it does
        // with the emptied closed set tested above.
        for (const TWallSet *w : wallSets()) {
            for (const TWall *wall : w->Walls)
                EXPECT_EQ(wall->Points.size(), 2);
        }
    }
    // A set without walls: nothing to split, cut or walk.
    TWallSet *empty = set({});
    QList<TPoint> path;
    bool clockwise = true;
    empty->GetShortestPath(0, 0, 0, 1, path, clockwise);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_FALSE(clockwise);
    empty->DeleteSelectedWalls();
    empty->SegmentAusschneiden(QString(), QString(), 0, 1, true);
    EXPECT_TRUE(empty->SegmentEinfuegen(QString(), QString(), MyPoint(0, 0), MyPoint(1, 1)).isEmpty());
    std::unique_ptr<TWallSet> src(set({ { 0, 0 }, { 1, 0 } }, false));
    empty->AddWallSet(true, src.get(), false);
    EXPECT_EQ(empty->Walls.size(), 1);
    // src can be joined a second time because the first call copied its walls and left it whole;
    // this brings the count to two.
    EXPECT_TRUE(empty->MergeWallSet(false, src.get(), true));
    EXPECT_EQ(empty->Walls.size(), 2);
}

} // namespace
