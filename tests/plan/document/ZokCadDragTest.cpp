// The release of a drag: the undo step each mode records from the working copies, the sources'
// end state, and the step undone and redone through the replay (plan files compared). Also
// the parallel wall drag, which records the set once per drag.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/ZokDynamicGroup.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/Door.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Window.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

struct DragUndo : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TUndoRedoStack &stack = cad.UndoRedoStack();
    int afterModified = 0;

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.OnAfterShapesModified = [this](TObject *) { ++afterModified; };
    }
    TBaseShape *rect(float x, float y, float w, float h)
    {
        return cad.AddShape(soRectangle, { MyPoint(x, y), MyPoint(x + w, y + h) });
    }
    TBaseShape *freeRect(float x, float y, float w, float h)
    {
        TBaseShape *s = cad.NewShape(soRectangle);
        s->AddPoint(MyPoint(x, y));
        s->AddPoint(MyPoint(x + w, y + h));
        return s;
    }
    // The plan as stored, without the selection (a drag selects what it moved, undo leaves
    // the selection) and without the stored centre of centred shapes, which nothing reads
    // and which moves by value set from the shape's bounds.
    std::string planNow()
    {
        QList<std::pair<TBaseShape *, bool>> selection;
        const auto unselect = [&](TBaseShape *s) {
            selection.append({ s, s->Selected() });
            s->SetSelected(false);
        };
        for (TBaseShape *s : cad.Shapes) {
            if (s->FCenterPointMode == cpmCentered)
                s->SetCenterPoint(MyPoint(0, 0));
            unselect(s);
            if (auto *set = dynamic_cast<TWallSet *>(s))
                for (TWall *w : std::as_const(set->Walls))
                    unselect(w);
        }
        const std::string text = (describe(cad, false) + QStringLiteral("\n")
            + QString::fromLatin1(planFileBytes(cad).toHex()))
                                     .toStdString();
        for (const auto &[s, selected] : selection)
            s->SetSelected(selected);
        return text;
    }
    void begin(TOperationMode AMode, TOperationMode ACopies)
    {
        cad.SetOperationMode(AMode);
        cad.ClearOperationShapes();
        cad.CreateOperationShapes(ACopies);
    }
    void release()
    {
        cad.SyncOperationShapeSelection();
        cad.RecordDragUndo();
        cad.ClearOperationShapes();
    }
    // Undo gives the plan before the drag, redo the plan after it, and undo again the former.
    void expectReplay(const std::string &ABefore)
    {
        const std::string after = planNow();
        const int undos = stack.UndoCount();
        cad.UndoLastAction();
        EXPECT_EQ(stack.UndoCount(), undos - 1);
        EXPECT_EQ(planNow(), ABefore) << "undo";
        cad.ReDoLastAction();
        EXPECT_EQ(planNow(), after) << "redo";
        cad.UndoLastAction();
        EXPECT_EQ(planNow(), ABefore) << "undo after redo";
    }
    const TUndoRedoStackEntry &last() const { return stack.UndoList().back(); }
};

// Three shapes moved by (1, 0): one entry, three elements, each with its source as live
// reference and the centre entry (0, 0, 1, 0); the sources end where the copies were.
TEST_F(DragUndo, MoveOfThreeShapesIsOneStep)
{
    TBaseShape *shapes[] = { rect(0, 0, 1, 1), rect(2, 0, 1, 1), rect(4, 2, 2, 1) };
    for (TBaseShape *s : shapes)
        s->SetSelected(true);
    const std::string before = planNow();
    stack.Clear();
    begin(omMoveShape, omMoveShape);
    cad.MoveShapesRelative(0.5, 3, cad.OperationShapes, false);
    cad.MoveShapesRelative(1, 0, cad.OperationShapes, false);
    release();
    ASSERT_EQ(stack.UndoCount(), 1);
    const TUndoRedoStackEntry &e = last();
    EXPECT_EQ(e.ActionID, uaMOVESHAPE);
    EXPECT_EQ(e.Caption, cad.GetLangText(QStringLiteral("objektbewegen"), QString()));
    ASSERT_EQ(e.Elements.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e.Elements.FGUIDS[i], shapes[i]->FGUID);
        EXPECT_EQ(e.Elements.WeakRefs[i], shapes[i]);
        const TScaleInfoEntry &c = e.Elements.CenterPts[i];
        EXPECT_EQ(c.CenterX, 0);
        EXPECT_EQ(c.CenterY, 0);
        EXPECT_DOUBLE_EQ(c.XDiff, 1);
        EXPECT_DOUBLE_EQ(c.YDiff, 0);
        EXPECT_TRUE(shapes[i]->Selected());
    }
    EXPECT_FLOAT_EQ(shapes[2]->Points[0].X, 5);
    EXPECT_EQ(cad.moveInitPtTopLeft, MyPoint(-1, -1));
    EXPECT_EQ(afterModified, 1);
    expectReplay(before);
}

// With the dynamic group in use its frame follows the moved selection at the release.
TEST_F(DragUndo, DynamicGroupFollowsTheRelease)
{
    rect(0, 0, 1, 1)->SetSelected(true);
    rect(2, 2, 1, 1)->SetSelected(true);
    cad.UseDynamicGroup = true;
    cad.UpdateDynamicGroup();
    const TMyPoint before = cad.DynamicGroup().GetTopLeft();
    begin(omMoveShape, omMoveShape);
    cad.MoveShapesRelative(3, 1, cad.OperationShapes, false);
    EXPECT_FLOAT_EQ(cad.DynamicGroup().GetTopLeft().X, before.X) << "not during the drag";
    release();
    EXPECT_NEAR(cad.DynamicGroup().GetTopLeft().X, before.X + 3, 1e-5);
    EXPECT_NEAR(cad.DynamicGroup().GetTopLeft().Y, before.Y + 1, 1e-5);
}

// A press and release without moving records nothing; a moved wall set ends selected as a
// whole, not wall by wall.
TEST_F(DragUndo, UnmovedShapeRecordsNothingAndMovedWallSetIsSelectedWhole)
{
    TBaseShape *s = rect(0, 0, 1, 1);
    s->SetSelected(true);
    stack.Clear();
    begin(omMoveShape, omMoveShape);
    release();
    EXPECT_EQ(stack.UndoCount(), 0);

    s->SetSelected(false);
    TWallSet *set = AddWallSet(cad, { MyPoint(0, 5), MyPoint(4, 5), MyPoint(4, 9) });
    set->Walls[1]->SetSelected(true);
    const std::string before = planNow();
    begin(omMoveShape, omMoveShape);
    ASSERT_EQ(cad.OperationShapes.size(), 1);
    cad.MoveShapesRelative(2, 1, cad.OperationShapes, false);
    release();
    ASSERT_EQ(stack.UndoCount(), 1);
    EXPECT_FLOAT_EQ(set->Walls[0]->Points[0].X, 2);
    EXPECT_FLOAT_EQ(set->Walls[1]->Points[1].Y, 10);
    EXPECT_TRUE(set->Selected());
    EXPECT_FALSE(set->Walls[1]->Selected());
    expectReplay(before);
}

// A 2 m wide shape scaled to 4 m by its right mark: fx 0.5, the anchor and the inverse
// factors in the centre entry; undo scales it back.
TEST_F(DragUndo, ScaleRecordsTheInverseFactors)
{
    TBaseShape *s = rect(0, 0, 2, 1);
    s->SetSelected(true);
    const std::string before = planNow();
    stack.Clear();
    begin(omScale, omMoveShape);
    cad.LastOperationMarkShape = s;
    cad.ScaleByMark(cad.GetCanvas(), 3, 2, 0, false);
    release();
    ASSERT_EQ(stack.UndoCount(), 1);
    const TUndoRedoStackEntry &e = last();
    EXPECT_EQ(e.ActionID, uaSCALE);
    const double pen = 2 * s->GetPenWidthOffset();
    EXPECT_NEAR(e.Param1, (2 + pen) / (4 + pen), 1e-6);
    EXPECT_DOUBLE_EQ(e.Param2, 1);
    EXPECT_EQ(e.Elements.WeakRefs[0], s);
    const TScaleInfoEntry &c = e.Elements.CenterPts[0];
    EXPECT_NEAR(c.CenterX, 0, 1e-6);
    EXPECT_NEAR(c.CenterY, 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(c.XDiff, 0.5);
    EXPECT_DOUBLE_EQ(c.YDiff, 1);
    EXPECT_FLOAT_EQ(s->Points[1].X, 4);
    expectReplay(before);
}

// A group records the turn of its first child; undo turns it back (points compared, since a
// turn and its reverse round).
TEST_F(DragUndo, RotatedGroupRecordsItsFirstChildsAngle)
{
    auto *group = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    group->AddShape(freeRect(0, 0, 2, 2));
    group->AddShape(freeRect(4, 0, 2, 2));
    cad.AddShape(group);
    group->SetSelected(true);
    const TArrMyPoint before = group->Childs()[1]->Points;
    stack.Clear();
    begin(omRotate, omMoveShape);
    cad.LastOperationMarkShape = group;
    const TMyPoint c = group->GetCenterPoint();
    cad.RotateByMark(cad.GetCanvas(), c.X, c.Y + 5, c.X + 5, c.Y);
    release();
    ASSERT_EQ(stack.UndoCount(), 1);
    EXPECT_EQ(last().ActionID, uaROTATE);
    EXPECT_NEAR(last().Param1, double(group->Childs()[0]->FAngle), 1e-6);
    EXPECT_NEAR(last().Param1, 90, 1e-4);
    EXPECT_NEAR(last().Elements.CenterPts[0].CenterX, c.X, 1e-5);
    cad.UndoLastAction();
    for (int i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(group->Childs()[1]->Points[i].X, before[i].X, 1e-4);
        EXPECT_NEAR(group->Childs()[1]->Points[i].Y, before[i].Y, 1e-4);
    }
}

// Two moved points of one polyline: two elements with the indices of the points.
TEST_F(DragUndo, VertexDragRecordsEachMovedPoint)
{
    TBaseShape *line = cad.AddShape(
        soPolyLine, { MyPoint(0, 0), MyPoint(1, 0), MyPoint(2, 0), MyPoint(3, 0) });
    line->Points[1].Selected = true;
    line->Points[3].Selected = true;
    const std::string before = planNow();
    stack.Clear();
    begin(omMoveVertex, omMoveVertex);
    cad.MoveVertices(0.5, 2);
    release();
    ASSERT_EQ(stack.UndoCount(), 1);
    const TUndoRedoStackEntry &e = last();
    EXPECT_EQ(e.ActionID, uaMOVEVERTEX);
    ASSERT_EQ(e.Elements.Count(), 2);
    EXPECT_EQ(e.Elements.Indizes[0], 1);
    EXPECT_EQ(e.Elements.Indizes[1], 3);
    EXPECT_DOUBLE_EQ(e.Elements.CenterPts[1].XDiff, -0.5);
    EXPECT_DOUBLE_EQ(e.Elements.CenterPts[1].YDiff, -2);
    EXPECT_FLOAT_EQ(line->Points[3].X, 3.5);
    expectReplay(before);
}

TEST_F(DragUndo, CentrePointAndBezierHandleDrags)
{
    TBaseShape *s = rect(0, 0, 2, 2);
    s->SetSelected(true);
    std::string before = planNow();
    stack.Clear();
    begin(omMoveCenterPoint, omMoveShape);
    cad.MoveCenterPoints(1, 0.5);
    release();
    ASSERT_EQ(stack.UndoCount(), 1);
    EXPECT_EQ(last().ActionID, uaMOVECENTERPOINT);
    EXPECT_DOUBLE_EQ(last().Param1, -1);
    EXPECT_DOUBLE_EQ(last().Param2, -0.5);
    EXPECT_FLOAT_EQ(s->GetCenterPoint().X, 2);
    EXPECT_FLOAT_EQ(s->GetCenterPoint().Y, 1.5);
    cad.UndoLastAction();
    EXPECT_FLOAT_EQ(s->GetCenterPoint().X, 1);
    EXPECT_FLOAT_EQ(s->GetCenterPoint().Y, 1);

    s->SetSelected(false);
    auto *bezier = dynamic_cast<TBezier *>(cad.NewShape(soBezier));
    bezier->AddBezierPoint(MyPoint(0, 5), false);
    bezier->AddBezierPoint(MyPoint(4, 5), false);
    cad.AddShape(bezier);
    bezier->Points[1].Selected = true;
    const TArrMyPoint handlesBefore = bezier->Points;
    before = planNow();
    stack.Clear();
    begin(omMoveBezierHelpVertex, omMoveBezierHelpVertex);
    ASSERT_EQ(cad.OperationShapes.size(), 1);
    cad.MoveBezierHandles(1, 3);
    release();
    ASSERT_EQ(stack.UndoCount(), 1);
    EXPECT_EQ(last().ActionID, uaMOVEBEZIER);
    ASSERT_TRUE(last().Elements.Shapes[0]);
    EXPECT_EQ(last().Elements.Shapes[0]->Points, handlesBefore) << "the curve before the drag";
    EXPECT_FLOAT_EQ(bezier->Points[1].X, 1);
    EXPECT_FLOAT_EQ(bezier->Points[1].Y, 3);
    expectReplay(before);
}

// The copies take their sources' selection before they are given back, and a second copy
// of the same source compares equal after the first was given back.
TEST_F(DragUndo, SelectionSurvivesAndDuplicateCopiesRecordOnce)
{
    TBaseShape *s = rect(0, 0, 1, 1);
    s->SetSelected(true);
    stack.Clear();
    cad.SetOperationMode(omMoveShape);
    cad.AddOperationShape(s);
    cad.AddOperationShape(s);
    cad.MoveShapesRelative(2, 0, cad.OperationShapes, false);
    for (TBaseShape *copy : std::as_const(cad.OperationShapes))
        copy->SetSelected(false);
    release();
    ASSERT_EQ(stack.UndoCount(), 1);
    EXPECT_EQ(last().Elements.Count(), 1);
    EXPECT_TRUE(s->Selected());
    EXPECT_FLOAT_EQ(s->Points[0].X, 2);
}

// A door slid along its wall records the change of distance and width, also when it ended
// where it started (zeros).
TEST_F(DragUndo, DoorOnWallRecordsTheSlide)
{
    TWallSet *set = AddWallSet(cad, { MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 4) });
    std::unique_ptr<TBaseShape> model(cad.NewShape(soDoor));
    model->FDistToPivot = 1;
    model->FLaenge = 1;
    set->Walls[0]->AddShapeOnWall(model.get());
    TBaseShape *door = set->Walls[0]->ShapesOnWall[0];
    door->SetSelected(true);
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    const std::string before = planNow();
    for (const double to : { 1.0, 2.5 }) {
        SCOPED_TRACE(to);
        stack.Clear();
        begin(omMoveObjectOnWall, omMoveObjectOnWall);
        ASSERT_EQ(cad.OperationShapes.size(), 1);
        cad.MoveObjectOnWall(cad.GetCanvas(), MyPoint(float(to), 1), 1, 1, cad.OperationShapes,
            cad.Shapes);
        release();
        ASSERT_EQ(stack.UndoCount(), 1);
        EXPECT_EQ(last().ActionID, uaMOVEWALLOBJECT);
        EXPECT_DOUBLE_EQ(last().Param1, 1 - to);
        EXPECT_DOUBLE_EQ(last().Param2, 0);
        EXPECT_DOUBLE_EQ(door->FDistToPivot, to);
    }
    expectReplay(before);
}

struct WallDrag : DragUndo
{
    TMySPoint prevStart, prevEnd, nextEnd, nextStart;
    void drag(const TMySPoint &APoint)
    {
        cad.MoveWallParallel(APoint, cad.OperationShapes, prevStart, prevEnd, nextEnd, nextStart);
    }
    static bool near(const TMyPoint &p, float x, float y)
    {
        return std::abs(p.X - x) < 1e-4 && std::abs(p.Y - y) < 1e-4;
    }
};

// A drag of 25 mouse steps with the default history of 20 steps: one step, whose undo gives
// the set as before the drag, and the earlier steps stay.
TEST_F(WallDrag, ManyMouseStepsAreOneUndoStep)
{
    ASSERT_EQ(cad.MaxUndoableActions, 20);
    TBaseShape *box = rect(20, 20, 1, 1);
    TWallSet *set = AddWallSet(cad, { MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 4), MyPoint(0, 4) });
    const std::string initial = planNow();
    stack.Clear();
    for (int i = 0; i < 5; ++i)
        cad.MoveShape(box, 1, 0);
    set->Walls[1]->SetSelected(true);
    const std::string before = planNow();
    begin(omMoveWall, omMoveWall);
    ASSERT_EQ(cad.OperationShapes.size(), 1);
    for (int step = 1; step <= 25; ++step)
        drag(TMySPoint { 4 + step * 0.1f, 2 });
    release();
    ASSERT_EQ(stack.UndoCount(), 6);
    EXPECT_EQ(last().ActionID, uaCHANGEPROPERTY);
    EXPECT_EQ(last().Caption, cad.GetLangText(QString::fromUtf8("veränderungwand"), QString()));
    EXPECT_TRUE(near(set->Walls[1]->Points[0], 6.5, 0));
    EXPECT_TRUE(near(set->Walls[0]->Points[1], 6.5, 0));
    EXPECT_TRUE(near(set->Walls[2]->Points[0], 6.5, 4));
    EXPECT_TRUE(set->Selected());

    cad.UndoLastAction();
    set->Walls[1]->SetSelected(true);
    set->SetSelected(false);
    EXPECT_EQ(planNow(), before);
    ASSERT_EQ(stack.UndoCount(), 5);
    for (int i = 0; i < 5; ++i)
        cad.UndoLastAction();
    set->Walls[1]->SetSelected(false);
    EXPECT_EQ(planNow(), initial);

    // A second drag of the same set records its own step again.
    set->Walls[1]->SetSelected(true);
    stack.Clear();
    begin(omMoveWall, omMoveWall);
    drag(TMySPoint { 5, 2 });
    drag(TMySPoint { 6, 2 });
    release();
    EXPECT_EQ(stack.UndoCount(), 1);
}

// The last wall of a closed set moves the end of the wall before it and the start of wall 0;
// the four points report the neighbouring walls.
TEST_F(WallDrag, ClosedSetWrapsAround)
{
    TWallSet *set = AddWallSet(
        cad, { MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 4), MyPoint(0, 4), MyPoint(0, 0) });
    ASSERT_TRUE(set->IsClosed());
    set->Walls[3]->SetSelected(true);
    begin(omMoveWall, omMoveWall);
    drag(TMySPoint { -1, 2 });
    const auto &walls = dynamic_cast<TWallSet &>(*cad.OperationShapes[0]).Walls;
    EXPECT_TRUE(near(walls[3]->Points[0], -1, 4));
    EXPECT_TRUE(near(walls[3]->Points[1], -1, 0));
    EXPECT_TRUE(near(walls[2]->Points[1], -1, 4));
    EXPECT_TRUE(near(walls[0]->Points[0], -1, 0));
    EXPECT_TRUE(near(MyPointFromSPoint(prevStart), 4, 4));
    EXPECT_TRUE(near(MyPointFromSPoint(prevEnd), -1, 4));
    EXPECT_TRUE(near(MyPointFromSPoint(nextStart), -1, 0));
    EXPECT_TRUE(near(MyPointFromSPoint(nextEnd), 4, 0));
    EXPECT_TRUE(near(set->Walls[3]->Points[0], 0, 4)) << "the source stays during the drag";
}

// A neighbour parallel to the moved wall gives no corner: the perpendicular through the
// wall's end stays. An open set's first wall has no predecessor: its start slides
// perpendicularly.
TEST_F(WallDrag, ParallelNeighbourKeepsThePerpendicularCorner)
{
    TWallSet *set = AddWallSet(cad, { MyPoint(0, 0), MyPoint(2, 0), MyPoint(4, 0), MyPoint(4, 3) });
    int prev = 0, next = 0;
    TMySPoint s, e;
    ASSERT_TRUE(cad.GetParallelWallCorners(1, *set, TMySPoint { 3, 1 }, prev, next, s, e));
    EXPECT_EQ(prev, 0);
    EXPECT_EQ(next, 2);
    EXPECT_TRUE(near(MyPointFromSPoint(s), 2, 1));
    EXPECT_TRUE(near(MyPointFromSPoint(e), 4, 1));
    ASSERT_TRUE(cad.GetParallelWallCorners(0, *set, TMySPoint { 1, -1 }, prev, next, s, e));
    EXPECT_EQ(prev, -1);
    EXPECT_TRUE(near(MyPointFromSPoint(s), 0, -1));
    EXPECT_TRUE(near(MyPointFromSPoint(e), 2, -1));

    // A copy whose source cannot be found stays as it is and records nothing.
    set->Walls[1]->SetSelected(true);
    begin(omMoveWall, omMoveWall);
    stack.Clear();
    cad.OperationShapes[0]->FGUID = QStringLiteral("{gone}");
    drag(TMySPoint { 3, 1 });
    EXPECT_EQ(stack.UndoCount(), 0);
    EXPECT_TRUE(near(dynamic_cast<TWallSet &>(*cad.OperationShapes[0]).Walls[1]->Points[0], 2, 0));
}

} // namespace
