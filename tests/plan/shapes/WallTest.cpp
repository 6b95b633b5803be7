// Wall sets: chains, closing, copying, transforms, the outline pieces cut by openings, the
// hit tests, and the control's wall lookups and face crossings.
#include "ShapeDrawFixture.h"

#include "plan/document/UndoRedoStack.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Wall.h"
#include "platform/rtl/RegionalSettings.h"

#include <algorithm>
#include <cmath>

using namespace plan;

namespace {

// Builds wall sets from short lists of plan points and compares their geometry, flags and hit
// results with values worked out by hand. set() makes the walls and by default hands the set to
// cad; with inPlan false the caller has to delete it. opening() then cuts a wall, and outline(),
// polygon() and sorted() turn the resulting pieces into rounded, ordered points that can be
// compared exactly. Within one test the sets added to the plan stay there, so a later block or
// loop pass works beside the earlier ones.
struct WallTest : ShapeDrawFixture
{
    // A set of walls through the plan points, each wall from one point to the next.
    TWallSet *set(const QList<QPointF> &corners, double thickness = 0.24, bool inPlan = true)
    {
        auto *s = dynamic_cast<TWallSet *>(cad.NewShape(soWallset));
        // Walls join neighbouring points, so n points give n - 1 walls and an empty list gives
        // none. { 0, 0 }, { 4, 0 }, { 4, 3 } becomes two walls, with the corner (4, 0) stored
        // twice: as the end of the first and the start of the second. A closed ring has to repeat
        // its first point at the end.
        for (qsizetype i = 0; i + 1 < corners.size(); ++i) {
            auto *w = NewShapeObject<TWall>(&cad);
            w->FDicke = thickness;
            w->AddPoint(MyPoint(float(corners[i].x()), float(corners[i].y())));
            w->AddPoint(MyPoint(float(corners[i + 1].x()), float(corners[i + 1].y())));
            // The thickness goes to the wall only. The set's own FDickeToUse keeps its default
            // 0.365 beside the walls' 0.24, a difference the scaling test relies on.
            s->AddWall(w, false);
        }
        if (inPlan)
            cad.AddShape(s);
        return s;
    }
    // An opening on the wall: distance from the wall's start and length.
    static void opening(TWall &wall, double distance, double length)
    {
        // This object ends with the function, so the wall has to keep a copy of it. What the tests
        // later read from ShapesOnWall is that copy.
        TBaseShape object(wall.Owner());
        object.FDistToPivot = distance;
        object.FLaenge = length;
        wall.AddShapeOnWall(&object);
    }
    static QList<QPointF> polygon(const TPolyPolygonWall &piece)
    {
        QList<QPointF> points;
        // Coordinates are single precision: 3.88f widened to double is not the literal 3.88.
        // Rounding to a thousandth gives the literal's value again, which the ordering in sorted()
        // needs to see equal X values as equal.
        for (const TMySPoint &p : piece.AFinalWrldPoly)
            points << QPointF(
                std::round(double(p.X) * 1000) / 1000, std::round(double(p.Y) * 1000) / 1000);
        return points;
    }
    static QList<QPointF> sorted(QList<QPointF> points)
    {
        // Ordering by X, then Y makes the comparison independent of where a piece starts and which
        // way round it runs. It must come before unique, which drops only neighbouring duplicates.
        // As repeated points vanish here, tests that care about the number of points check the
        // unsorted polygon.
        std::sort(points.begin(), points.end(), [](const QPointF &a, const QPointF &b) {
            return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y();
        });
        points.erase(std::unique(points.begin(), points.end()), points.end());
        return points;
    }
    // wall is an index into Walls; -1 picks no single wall, and then onlySelected decides between
    // the whole chain and its selected walls.
    TPolyPolygonArr outline(TWallSet &s, int wall = -1, bool onlySelected = false)
    {
        TPolyPolygonArr pieces;
        s.GetDrawPolyPolygonREAL(pieces, wall, onlySelected, true, false);
        return pieces;
    }
};

TEST_F(WallTest, FactoryDefaults)
{
    std::unique_ptr<TBaseShape> s(cad.NewShape(soWallset));
    auto *wallSet = dynamic_cast<TWallSet *>(s.get());
    ASSERT_NE(wallSet, nullptr);
    EXPECT_EQ(Get_ShapeStr(wallSet), QStringLiteral("Wandzug"));
    EXPECT_EQ(wallSet->FDickeToUse, 0.365);
    EXPECT_EQ(wallSet->FPen.Width, 2);
    EXPECT_EQ(wallSet->FBrush.Color, 0xC0C0C0);
    EXPECT_EQ(wallSet->DetailSaveMode(), 1);
    EXPECT_EQ(wallSet->GetTopLeft(), MyPoint(0, 0)) << "no walls, no help points";
    // An empty set has inverted bounds: the right bottom of -100000 lies left of and above the top
    // left of 0. It is not a box of size zero at the origin.
    EXPECT_EQ(wallSet->GetRightBottom().X, -100000);
    EXPECT_EQ(wallSet->GetRightBottom().Y, -100000);

    std::unique_ptr<TBaseShape> w(cad.NewShape(soWall));
    auto *wall = dynamic_cast<TWall *>(w.get());
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->FDicke, 0.2);
    EXPECT_TRUE(wall->Enabled);
    // The options are applied when a shape is created, so fresh shapes are made to see them: the
    // wall gets 0.3 instead of 0.2, the set 0x0000FF instead of 0xC0C0C0.
    cad.DefaultWallOptions = TDefaultWallOptions { true, 0.3, 0x0000FF };
    std::unique_ptr<TBaseShape> w2(cad.NewShape(soWall));
    EXPECT_EQ(dynamic_cast<TWall &>(*w2).FDicke, 0.3);
    std::unique_ptr<TBaseShape> s2(cad.NewShape(soWallset));
    EXPECT_EQ(s2->FBrush.Color, 0x0000FF) << "no active layer: the default colour";
}

TEST_F(WallTest, ChainsCloseOnlyExactly)
{
    // The chain returns exactly to its start, yet two walls enclose nothing; the triangle below,
    // with three, is the smallest closed case.
    std::unique_ptr<TWallSet> two(set({ { 0, 0 }, { 4, 0 }, { 0, 0 } }, 0.24, false));
    EXPECT_FALSE(two->IsClosed()) << "two walls";
    std::unique_ptr<TWallSet> triangle(
        set({ { 0, 0 }, { 4, 0 }, { 4, 3 }, { 0, 0 } }, 0.24, false));
    EXPECT_TRUE(triangle->IsClosed());
    // The end misses the start by 0.0001 in Y. The comparison has no tolerance, so even this gap
    // keeps the chain open.
    std::unique_ptr<TWallSet> open(
        set({ { 0, 0 }, { 4, 0 }, { 4, 3 }, { 0, 0.0001f } }, 0.24, false));
    EXPECT_FALSE(open->IsClosed());
    auto *w = NewShapeObject<TWall>(&cad);
    w->FDicke = 0.5;
    // With either flag the wall keeps its 0.5 rather than taking the set's 0.365, and the set
    // becomes its parent. From then on the wall goes with the set and is not deleted here.
    for (bool flag : { false, true }) {
        std::unique_ptr<TWallSet> s(set({}, 0.24, false));
        auto *copy = NewShapeObject<TWall>(&cad);
        copy->FDicke = 0.5;
        s->AddWall(copy, flag);
        EXPECT_EQ(copy->FDicke, 0.5) << flag;
        EXPECT_EQ(copy->FParent, s.get());
    }
    delete w;
}

// A point 7 pixels away is hit, 8 pixels away is not; a fixed point never.
TEST_F(WallTest, WallPointsWithinEightPixels)
{
    TWallSet &s = *set({ { 1, 1 }, { 5, 1 } });
    TWall &wall = *s.Walls[0];
    // The stored point is converted to pixels first, so the 7 and 8 added below are screen
    // distances whatever the plan's ratio.
    const TMyPoint start = cad.DrawPointFromLogical(wall.Points[0]);
    TBaseShape *child = nullptr;
    EXPECT_EQ(s.IsClickedPoint(at(start.X + 7, start.Y), child), 0);
    EXPECT_EQ(child, &wall);
    EXPECT_EQ(s.IsClickedPoint(at(start.X + 8, start.Y), child), -1);
    // child still pointed to the wall from the hit before, so this shows that a miss clears it.
    EXPECT_EQ(child, nullptr);
    wall.Points[0].Moveable = false;
    EXPECT_EQ(s.IsClickedPoint(at(start.X, start.Y), child), -1);
}

TEST_F(WallTest, FlipKeepsTheOpeningsInPlace)
{
    TWallSet &s = *set({ { 0, 0 }, { 5, 0 } });
    TWall &wall = *s.Walls[0];
    opening(wall, 1, 1);
    wall.Flip();
    EXPECT_EQ(wall.Points[0].X, 5);
    EXPECT_EQ(wall.Points[1].X, 0);
    // The opening covered X 1 to 2. Seen from the new start at X 5 its nearer edge is at X 2, so
    // the distance is 5 - 1 - 1 = 3, and the opening stays where it was in the plan.
    EXPECT_EQ(wall.ShapesOnWall[0]->FDistToPivot, 3);
    EXPECT_EQ(wall.ShapesOnWall[0]->FLaenge, 1);
}

TEST_F(WallTest, ScalingMovesOpeningsOnlyWithWallScaling)
{
    for (bool scaleWalls : { false, true }) {
        cad.ScaleWalls = scaleWalls;
        TWallSet &s = *set({ { 1, 1 }, { 5, 1 } });
        opening(*s.Walls[0], 1, 1);
        // Help points have to exist before scaling, or the check below that Scale empties them
        // would prove nothing.
        s.RefreshHelpPoints();
        // Scale takes the unscaled state from a separate set, so the copy must be made before the
        // call.
        std::unique_ptr<TWallSet> original(dynamic_cast<TWallSet *>(cad.NewShape(soWallset)));
        original->Assign(&s);
        s.Scale(MyPoint(1, 1), 2, 2, original.get(), &canvas);
        const TWall &wall = *s.Walls[0];
        // Scaling by 2 about (1, 1) gives 1 + (5 - 1) * 2 = 9. The points scale with either
        // setting; only thicknesses and openings depend on ScaleWalls.
        EXPECT_EQ(wall.Points[1].X, 9);
        const TBaseShape &object = *wall.ShapesOnWall[0];
        EXPECT_NEAR(object.FDistToPivot, scaleWalls ? 2 : 1, 1e-6) << scaleWalls;
        EXPECT_NEAR(object.FLaenge, scaleWalls ? 2 : 1, 1e-6) << scaleWalls;
        EXPECT_NEAR(s.FDickeToUse, scaleWalls ? 0.73 : 0.365, 1e-9);
        // The scaled wall ends at 2 * 0.365 = 0.73, the set's scaled thickness, and not at twice
        // its own 0.24, which would be 0.48.
        EXPECT_NEAR(wall.FDicke, scaleWalls ? 0.73 : 0.24, 1e-9);
        EXPECT_TRUE(s.HelpPoints.isEmpty());
        EXPECT_EQ(s.FScaleTempX, 0.5);
    }
    TWallSet &s = *set({ { 1, 1 }, { 5, 1 } });
    opening(*s.Walls[0], 1, 0.5);
    // ScaleValues multiplies measures only: 0.24 * 3 = 0.72 for the thickness and 0.5 * 3 = 1.5
    // for the opening. ScaleWalls is still true here from the last pass of the loop.
    s.ScaleValues(3);
    EXPECT_NEAR(s.Walls[0]->FDicke, 0.72, 1e-9);
    EXPECT_EQ(s.Walls[0]->ShapesOnWall[0]->FLaenge, 1.5);
    EXPECT_EQ(s.Walls[0]->Points[1].X, 5) << "points stay";
}

TEST_F(WallTest, RotateAndMoveFollowTheOriginal)
{
    TWallSet &s = *set({ { 1, 0 }, { 2, 0 } });
    std::unique_ptr<TWallSet> original(dynamic_cast<TWallSet *>(cad.NewShape(soWallset)));
    original->Assign(&s);
    s.Rotate(MyPoint(0, 0), 90, original.get(), &canvas);
    EXPECT_NEAR(s.Walls[0]->Points[1].X, 0, 1e-6);
    EXPECT_NEAR(s.Walls[0]->Points[1].Y, 2, 1e-6);
    EXPECT_EQ(s.FAngle, 90);
    // The move starts from the original, not from the rotated walls: (2, 0) plus (1, 2) is (3, 2).
    // Moving the current end (0, 2) would have given (1, 4).
    s.MoveWalls(1, 2, original.get());
    EXPECT_EQ(s.Walls[0]->Points[1].X, 3);
    EXPECT_EQ(s.Walls[0]->Points[1].Y, 2);
    // Two walls against the one in s. The original must have the same number of walls, otherwise
    // the call changes nothing.
    std::unique_ptr<TWallSet> other(set({ { 0, 0 }, { 1, 0 }, { 2, 0 } }, 0.2, false));
    s.MoveWalls(5, 5, other.get());
    EXPECT_EQ(s.Walls[0]->Points[1].X, 3) << "another wall count: nothing moves";
    TArrMyPoint points;
    // Each wall contributes both its ends, so two walls give four points with the shared corner
    // twice; index 3 is the end of the second wall. The points handed out are fixed ones.
    other->AquireChildPoints(points);
    ASSERT_EQ(points.size(), 4);
    EXPECT_EQ(points[3].X, 2);
    EXPECT_FALSE(points[3].Moveable);
}

// Copies keep the walls' GUIDs and thicknesses; the undo stack's block flag ends False after
// a wall's copy and as it was after a set's.
TEST_F(WallTest, AssignCopiesWallsAndTheirOpenings)
{
    TWallSet &s = *set({ { 0, 0 }, { 4, 0 }, { 4, 3 } });
    s.Walls[1]->FDicke = 0.5;
    s.FWallInputMode = TMakeParLinesInputMode::imUpperLine;
    opening(*s.Walls[0], 1, 1);
    // The flag is set beforehand so that a copy which simply ended by clearing it would be
    // noticed.
    cad.UndoRedoStack().SetBlock(true);
    std::unique_ptr<TWallSet> copy(dynamic_cast<TWallSet *>(cad.NewShape(soWallset)));
    copy->Assign(&s);
    EXPECT_TRUE(cad.UndoRedoStack().Block()) << "the set's copy restores the flag";
    ASSERT_EQ(copy->Walls.size(), 2);
    EXPECT_EQ(copy->Walls[1]->FDicke, 0.5);
    EXPECT_EQ(copy->Walls[1]->FGUID, s.Walls[1]->FGUID);
    EXPECT_EQ(copy->Walls[0]->FParent, copy.get());
    EXPECT_EQ(copy->FWallInputMode, TMakeParLinesInputMode::imUpperLine);
    ASSERT_EQ(copy->Walls[0]->ShapesOnWall.size(), 1);
    EXPECT_NE(copy->Walls[0]->ShapesOnWall[0], s.Walls[0]->ShapesOnWall[0]) << "a copy";
    EXPECT_EQ(copy->Walls[0]->ShapesOnWall[0]->FDistToPivot, 1);
    // Because GUIDs survive the copy, a wall of the original can be looked up in the copy; an
    // unknown GUID gives -1.
    EXPECT_EQ(copy->GetIndexOfWall(s.Walls[1]->FGUID), 1);
    EXPECT_EQ(copy->GetIndexOfWall(QStringLiteral("{none}")), -1);

    // The wall's copy runs once with the flag set and once with it clear, and both times the flag
    // comes out as it went in.
    cad.UndoRedoStack().SetBlock(true);
    auto *wall = NewShapeObject<TWall>(&cad);
    wall->Assign(s.Walls[0]);
    EXPECT_TRUE(cad.UndoRedoStack().Block()) << "a wall's copy keeps the flag as it was";
    cad.UndoRedoStack().SetBlock(false);
    wall->Assign(s.Walls[0]);
    EXPECT_FALSE(cad.UndoRedoStack().Block());
    delete wall;
}

TEST_F(WallTest, DeselectFiresNoSelectionEvents)
{
    TWallSet &s = *set({ { 0, 0 }, { 4, 0 }, { 4, 3 } });
    s.SetSelected(true);
    s.Walls[1]->SetSelected(true);
    EXPECT_TRUE(s.HasSelectedWalls());
    int events = 0;
    // The handler is attached after the selecting above, so only events from Deselect are counted.
    cad.OnSelectionChanged = [&](TObject *) { ++events; };
    s.Deselect();
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(s.Selected());
    EXPECT_FALSE(s.HasSelectedWalls());
    EXPECT_FALSE(cad.FSelectionEventMutex);
}

// A straight wall, a right-angled corner, openings that fit and one that does not.
TEST_F(WallTest, OutlinePieces)
{
    // Half of the thickness 0.24 lies on each side of the line, hence 0.12. The points are listed
    // in the order sorted() produces.
    const QList<QPointF> straight { { 0, -0.12 }, { 0, 0.12 }, { 4, -0.12 }, { 4, 0.12 } };
    {
        TWallSet &s = *set({ { 0, 0 }, { 4, 0 } });
        const auto pieces = outline(s);
        ASSERT_EQ(pieces.size(), 1);
        EXPECT_EQ(pieces[0].AFinalWrldPoly.size(), 4);
        EXPECT_EQ(sorted(polygon(pieces[0])), straight);
        EXPECT_EQ(pieces[0].AFinalPoly.size(), 4);
        EXPECT_TRUE(pieces[0].AWrld.isEmpty()) << "released";
    }
    {
        TWallSet &s = *set({ { 0, 0 }, { 4, 0 }, { 4, 3 } });
        const auto pieces = outline(s);
        ASSERT_EQ(pieces.size(), 1);
        const QList<QPointF> corners = sorted(polygon(pieces[0]));
        // The outer faces Y = -0.12 and X = 4.12 meet at (4.12, -0.12), the inner faces Y = 0.12
        // and X = 3.88 at (3.88, 0.12).
        EXPECT_TRUE(corners.contains(QPointF(4.12, -0.12))) << "mitred outer corner";
        EXPECT_TRUE(corners.contains(QPointF(3.88, 0.12))) << "mitred inner corner";
    }
    {
        TWallSet &s = *set({ { 0, 0 }, { 4, 0 } });
        opening(*s.Walls[0], 1, 1);
        const auto pieces = outline(s);
        // The opening runs from 1 to 1 + 1 = 2, so one piece ends at X 1 and the next begins at X
        // 2.
        ASSERT_EQ(pieces.size(), 2);
        EXPECT_EQ(sorted(polygon(pieces[0])),
            QList<QPointF>({ { 0, -0.12 }, { 0, 0.12 }, { 1, -0.12 }, { 1, 0.12 } }));
        EXPECT_EQ(sorted(polygon(pieces[1])),
            QList<QPointF>({ { 2, -0.12 }, { 2, 0.12 }, { 4, -0.12 }, { 4, 0.12 } }));
    }
    {
        TWallSet &s = *set({ { 0, 0 }, { 4, 0 } });
        // 3.5 + 1 = 4.5 lies beyond the wall's length of 4. Such an opening is ignored as a whole,
        // not shortened to the part from 3.5 to 4.
        opening(*s.Walls[0], 3.5, 1);
        const auto pieces = outline(s);
        ASSERT_EQ(pieces.size(), 1) << "an opening beyond the wall's end leaves no gap";
        EXPECT_EQ(sorted(polygon(pieces[0])), straight);
    }
}

// A closed square runs around the outer ring and back around the inner one; one door still
// gives one piece, ending on both sides of the door.
TEST_F(WallTest, ClosedSquareOutline)
{
    TWallSet &s = *set({ { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 }, { 0, 0 } });
    s.RefreshHelpPoints();
    auto pieces = outline(s);
    ASSERT_EQ(pieces.size(), 1);
    QList<QPointF> ring = polygon(pieces[0]);
    // Four walls with two points each give 8 per face; both faces and the three joining points
    // make 19.
    EXPECT_EQ(ring.size(), 2 * 8 + 3) << "both faces and the three joining points";
    EXPECT_EQ(ring[8], ring[0]) << "the outer ring closes";
    EXPECT_EQ(s.FOuterPoints.size(), 8);
    EXPECT_EQ(s.FInnerPoints.size(), 8);
    EXPECT_EQ(s.GetTopLeft().X, -0.12f) << "the help points widen the bounds";

    opening(*s.Walls[1], 1, 1);
    pieces = outline(s);
    // In an open chain a door splits the outline in two. Here the ring leads from one side of the
    // door round to the other, so it stays one piece. The checks below accept a corner on either
    // face, 3.88 or 4.12, at the door's edges Y 1 and Y 2.
    ASSERT_EQ(pieces.size(), 1);
    const QList<QPointF> merged = polygon(pieces[0]);
    EXPECT_TRUE(merged.contains(QPointF(3.88, 1)) || merged.contains(QPointF(4.12, 1)));
    EXPECT_TRUE(merged.contains(QPointF(3.88, 2)) || merged.contains(QPointF(4.12, 2)));
}

// One wall alone with its neighbours' joins: its corners lie where the whole chain puts them.
TEST_F(WallTest, SingleWallOutlineJoinsLikeTheChain)
{
    TWallSet &s = *set({ { 0, 0 }, { 4, 0 }, { 4, 3 }, { 8, 3 } });
    const auto whole = sorted(polygon(outline(s)[0]));
    // Nothing is selected yet, so it is the index that picks this wall even though onlySelected is
    // true.
    const auto middle = outline(s, 1, true);
    ASSERT_EQ(middle.size(), 1);
    const auto mine = sorted(polygon(middle[0]));
    EXPECT_EQ(mine.size(), 4);
    for (const QPointF &p : mine)
        EXPECT_TRUE(whole.contains(p)) << p.x() << "," << p.y();
    EXPECT_TRUE(mine.contains(QPointF(4.12, -0.12)));
    EXPECT_TRUE(mine.contains(QPointF(3.88, 3.12)));

    // Only selected walls: the second one alone.
    s.Walls[1]->SetSelected(true);
    // Picked by selection, the wall ends square at Y 0 and Y 3. The mitred corners (4.12, -0.12)
    // and (3.88, 3.12) from above are gone, as unselected neighbours take no part in the joins.
    const auto selected = outline(s, -1, true);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(sorted(polygon(selected[0])),
        QList<QPointF>({ { 3.88, 0 }, { 3.88, 3 }, { 4.12, 0 }, { 4.12, 3 } }));
}

TEST_F(WallTest, FaceQueries)
{
    auto *lonely = NewShapeObject<TWall>(&cad);
    lonely->AddPoint(MyPoint(0, 0));
    TMySPoint o1, o2, i1, i2;
    EXPECT_FALSE(lonely->GetOuterWallExtension(o1, o2, i1, i2)) << "one point";
    delete lonely;

    TWallSet &s = *set({ { 0, 0 }, { 4, 0 }, { 8, 0 }, { 12, 0 } }, 0.2);
    ASSERT_TRUE(s.Walls[1]->GetOuterWallExtension(o1, o2, i1, i2));
    EXPECT_NEAR(std::abs(o1.Y), 0.1, 1e-6);
    // o1, o2, i1, i2 run around the wall, so i2 rather than i1 lies across from o1: same X,
    // opposite Y.
    EXPECT_NEAR(o1.Y, -i2.Y, 1e-6);
    EXPECT_EQ(o1.X, i2.X) << "the four points go around the wall";

    TArrWallIntersectFindPoints faces;
    ASSERT_TRUE(s.GetIntersectionPoints(1, faces));
    ASSERT_EQ(faces.size(), 2);
    // 0.45 * 0.2 = 0.09, slightly inside the true face at 0.1 that GetOuterWallExtension returned
    // above.
    EXPECT_NEAR(std::abs(faces[0].P1.Y), 0.09, 1e-6) << "0.45 of the thickness";
    EXPECT_NEAR(faces[0].P1.X, 4, 1e-5);
    EXPECT_NEAR(faces[0].PE.X, 8, 1e-5);
    EXPECT_NEAR(faces[1].P1.Y, -faces[0].P1.Y, 1e-6);

    TMyPoint a, b, foot;
    ASSERT_TRUE(s.GetNearestSnapPoint(s.Walls[1], MyPoint(5, 2), a, b, foot));
    EXPECT_NEAR(foot.X, 5, 1e-5);
    EXPECT_NEAR(foot.Y, 0.09, 1e-6) << "the face on the point's side";
    EXPECT_FALSE(s.GetNearestSnapPoint(nullptr, MyPoint(5, 2), a, b, foot));
    // foot held X 5 from the call before; a failed call overwrites it with -1.
    EXPECT_EQ(foot.X, -1);
}

TEST_F(WallTest, SetAndWallHitTests)
{
    TWallSet &s = *set({ { 1, 1 }, { 5, 1 }, { 5, 4 } }, 0.5);
    TBaseShape *hit = nullptr;
    // The walls reach 0.25 to each side of their line. Y 1.2 is 0.2 away and inside, while Y 2
    // below is a full metre away.
    EXPECT_TRUE(s.IsClicked(MyPoint(3, 1.2f), &canvas, hit, 0));
    EXPECT_EQ(hit, &s);
    hit = nullptr;
    EXPECT_FALSE(s.IsClicked(MyPoint(3, 2), &canvas, hit, 50));
    EXPECT_EQ(hit, nullptr);

    TWall *wall = nullptr;
    EXPECT_TRUE(s.IsClickedWall(MyPoint(5.1f, 3), wall));
    EXPECT_EQ(wall, s.Walls[1]);
    // wall still points to the second wall here, so the null afterwards shows that IsClickedWall
    // clears its result on a miss.
    EXPECT_FALSE(s.IsClickedWall(MyPoint(3, 2), wall));
    EXPECT_EQ(wall, nullptr);

    // The selected wall's length in the keyboard input, four significant digits.
    platform::rtl::SetRegionalSettings(platform::rtl::TFormatSettings::German());
    TWallSet &pi = *set({ { 0, 10 }, { 3.14159f, 10 } });
    // The marker text shows that a click beside the wall leaves the keyboard input untouched.
    cad.CurrKeyInp = QStringLiteral("x");
    EXPECT_FALSE(pi.SelectWallByClick(MyPoint(1, 12), &canvas));
    EXPECT_EQ(cad.CurrKeyInp, QStringLiteral("x"));
    EXPECT_TRUE(pi.SelectWallByClick(MyPoint(1, 10.05f), &canvas));
    EXPECT_TRUE(pi.Walls[0]->Selected());
    EXPECT_EQ(cad.CurrKeyInp, QStringLiteral("3,142"));
    EXPECT_EQ(cad.KeyInpX, QStringLiteral("Länge[m]"));
    EXPECT_TRUE(cad.KeyInpWallClear);
    EXPECT_EQ(cad.CurKeyboardInputMode, 5);
}

// The control's lookups: a point of a wall picks the set with the wall as child; the topmost
// set under the mouse; thin walls get 8 pixels; faces as reference lines.
TEST_F(WallTest, ControlFindsWallsAndTheirPoints)
{
    TWallSet &lower = *set({ { 1, 1 }, { 5, 1 } }, 0.01);
    TWallSet &upper = *set({ { 1, 1 }, { 5, 1 } }, 0.01);
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    TBaseShape *shape = nullptr, *child = nullptr;
    int index = -1;
    bool shapeHit = false, pointHit = false;
    // Both sets have a point at (5, 1), and the one added later wins. The index 1 is the second
    // point within the wall, not a wall number.
    cad.GetShapeAt(MyPoint(5, 1), canvas, shape, child, index, shapeHit, pointHit);
    EXPECT_EQ(shape, &upper);
    EXPECT_EQ(child, upper.Walls[0]);
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(pointHit);
    // (3, 1.2) lies 0.2 from the line, outside a wall of 0.01 but inside one of 0.5. The thin
    // value is put back afterwards because the pixel search below depends on it.
    upper.Walls[0]->FDicke = 0.5;
    cad.GetShapeAt(MyPoint(3, 1.2f), canvas, shape, child, index, shapeHit, pointHit);
    EXPECT_EQ(shape, &upper) << "inside the outline, away from the points";
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(shapeHit);
    upper.Walls[0]->FDicke = 0.01;

    const TMyPoint onLine = cad.DrawPointFromLogical(MyPoint(3, 1));
    TWallSet *foundSet = nullptr;
    TWall *found = nullptr;
    TMyPoint foot, reference;
    cad.GetWallAt(at(onLine.X, onLine.Y + 7), canvas, foundSet, found, foot, reference);
    EXPECT_EQ(foundSet, &upper) << "a 0.4-pixel wall is found 7 pixels away";
    EXPECT_EQ(found, upper.Walls[0]);
    EXPECT_NEAR(reference.X, 3, 1e-4);
    EXPECT_EQ(reference.Y, 1);
    // In the default input mode the foot on the wall and the reference point coincide; the modes
    // tried below separate them.
    EXPECT_EQ(foot.X, reference.X);
    EXPECT_EQ(foot.Y, reference.Y);
    cad.GetWallAt(at(onLine.X, onLine.Y + 20), canvas, foundSet, found, foot, reference);
    EXPECT_EQ(foundSet, nullptr);

    for (auto mode : { TMakeParLinesInputMode::imUpperLine, TMakeParLinesInputMode::imLowerLine }) {
        lower.FWallInputMode = upper.FWallInputMode = mode;
        upper.Walls[0]->FDicke = 0.4;
        cad.GetWallAt(MyPoint(3, 1.05f), canvas, foundSet, found, foot, reference);
        ASSERT_EQ(found, upper.Walls[0]);
        EXPECT_EQ(reference.Y, 1);
        // With a thickness of 0.4 the two points are 0.4 / 2 = 0.2 apart. The reference stays on
        // the wall's line at Y 1, and the absolute value leaves open to which side the foot lies.
        EXPECT_NEAR(std::abs(foot.Y - 1), 0.2, 1e-6) << "half a thickness from the face";
        EXPECT_NEAR(foot.X, 3, 1e-5);
    }
    EXPECT_NE(lower.Walls[0], nullptr);
}

TEST_F(WallTest, SharedCornerPointsAreSelectedTogether)
{
    TWallSet &s = *set({ { 1, 1 }, { 4, 1 }, { 4, 3 } });
    // The corner is stored once in each adjoining wall, so both copies have to be marked, while
    // the far end of the first wall stays unselected.
    cad.SelectWallPointsAt(MyPoint(4, 1), &s);
    EXPECT_TRUE(s.Walls[0]->Points[1].Selected);
    EXPECT_TRUE(s.Walls[1]->Points[0].Selected);
    EXPECT_FALSE(s.Walls[0]->Points[0].Selected);
    TBaseShape *plain = add(shape({ { 10, 10 }, { 20, 20 } }));
    cad.SelectWallPointsAt(plain->Points[0], plain);
    EXPECT_FALSE(plain->Points[0].Selected) << "other kinds are left alone";
}

// Crossings of the faces of different sets; a set never crosses itself; faces that only
// touch give nothing; a set without faces takes no part.
TEST_F(WallTest, IntersectionsOfDifferentSets)
{
    TWallSet &a = *set({ { 0, 2 }, { 6, 2 } }, 0.2);
    TWallSet &b = *set({ { 3, 0 }, { 3, 5 } }, 0.2);
    // This set also crosses b, at Y 2.5, but its help points are never refreshed. Without outer
    // points it adds nothing to the four crossings.
    TWallSet &noFaces = *set({ { 0, 2.5 }, { 6, 2.5 } }, 0.2);
    a.RefreshHelpPoints();
    b.RefreshHelpPoints();
    cad.CalcWallIntersections();
    QList<QPointF> points;
    for (const TMyPoint &p : cad.FWallIntersectionPoints) {
        points << QPointF(
            std::round(double(p.X) * 1000) / 1000, std::round(double(p.Y) * 1000) / 1000);
        EXPECT_FALSE(p.Moveable);
    }
    // The faces of a lie at Y 1.9 and 2.1, those of b at X 2.9 and 3.1, which gives four
    // crossings.
    EXPECT_EQ(
        sorted(points), QList<QPointF>({ { 2.9, 1.9 }, { 2.9, 2.1 }, { 3.1, 1.9 }, { 3.1, 2.1 } }));
    EXPECT_TRUE(noFaces.FOuterPoints.isEmpty());

    TWallSet &touching = *set({ { 10, 0 }, { 14, 0 } }, 0.2);
    // The left face of this wall is at X 14.1 - 0.1 = 14 and ends at Y -0.1, just where a face of
    // the other wall ends too.
    TWallSet &end = *set({ { 14.1f, -1 }, { 14.1f, -0.1f } }, 0.2);
    a.HelpPoints.clear();
    // Emptying the outer points takes the first two sets out of the calculation. The result can
    // then be empty only if the four earlier crossings are dropped and not added to.
    a.FOuterPoints.clear();
    b.FOuterPoints.clear();
    touching.RefreshHelpPoints();
    end.RefreshHelpPoints();
    cad.CalcWallIntersections();
    EXPECT_TRUE(cad.FWallIntersectionPoints.isEmpty()) << "faces that meet at an end";
}

} // namespace
