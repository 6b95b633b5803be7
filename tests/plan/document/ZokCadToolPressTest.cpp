// The presses of the tools that draw no shape, on the control without a window: arming the
// drags, measuring, the lasso, multi copies and clones, panning, the dynamic group, the
// import range, leader lines, pasted wall objects, and the wall tools where their sets leave
// the plan under them.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

struct ZokCadToolPress : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.UseObjectSnap = false;
        cad.SnapWidth = 0.5;
        cad.UseGrid = true;
        cad.SetOperationMode(omSelecting);
        cad.SetClientSize(800, 600);
        cad.Paint();
        ASSERT_TRUE(cad.FPainted);
    }
    QPoint px(float x, float y) const
    {
        const TMyPoint p = cad.DrawPointFromLogical(MyPoint(x, y));
        return QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
    }
    void pressAt(float x, float y, TShiftState s = ssLeft)
    {
        const QPoint p = px(x, y);
        cad.MouseDown(mbLeft, s, p.x(), p.y());
    }
    void releaseAt(float x, float y)
    {
        const QPoint p = px(x, y);
        cad.MouseUp(mbLeft, 0, p.x(), p.y());
    }
    void moveTo(float x, float y)
    {
        const QPoint p = px(x, y);
        cad.MouseMove(0, p.x(), p.y());
    }
    TBaseShape *rect(float x, float y, float w, float h)
    {
        return cad.AddShape(soRectangle, { MyPoint(x, y), MyPoint(x + w, y + h) });
    }
};

TEST_F(ZokCadToolPress, ThePressArmsTheDragOrStaysInTheTool)
{
    struct
    {
        TOperationMode Mode, After;
    } cases[] = {
        { omZoomInRect, omZoomInRectHandle },
        { omPreScale, omScale },
        { omPreRotate, omRotate },
        { omSwitchDynamicGroupMode, omSwitchDynamicGroupMode },
        { omImportDXFInRect, omImportDXFInRect },
        // The area search without its outline finds nothing here and ends.
        { omFindShapes2, omSelecting },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Mode));
        cad.SetOperationMode(c.Mode);
        const bool group = cad.UseDynamicGroup;
        pressAt(3, 3);
        EXPECT_EQ(cad.OperationMode(), c.After);
        EXPECT_EQ(cad.UseDynamicGroup, group != (c.Mode == omSwitchDynamicGroupMode));
        EXPECT_EQ(cad.ImportRangeINProcess, c.Mode == omImportDXFInRect);
        cad.ImportRangeINProcess = false;
    }
}

TEST_F(ZokCadToolPress, MeasuringCollectsPointsUntilItEnds)
{
    cad.SetOperationMode(omMeasureLine);
    pressAt(1, 1);
    pressAt(3, 1);
    pressAt(3, 4);
    EXPECT_EQ(cad.SelectPoints.size(), 3);
    EXPECT_EQ(cad.OperationMode(), omMeasureLine);
    pressAt(3, 4, ssLeft | ssDouble);
    EXPECT_EQ(cad.OperationMode(), omSelecting);

    // The angle takes two points; the third press ends it without a third.
    cad.SetOperationMode(omMeasureAngle);
    pressAt(1, 1);
    pressAt(3, 1);
    EXPECT_EQ(cad.OperationMode(), omMeasureAngle);
    pressAt(3, 4);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_EQ(cad.SelectPoints.size(), 2);
    EXPECT_EQ(cad.SelectPoints.at(1).X, 3);
    EXPECT_EQ(cad.SelectPoints.at(1).Y, 1);

    cad.SetOperationMode(omMeasureAngle);
    pressAt(1, 1);
    pressAt(1, 1, ssLeft | ssDouble);
    EXPECT_EQ(cad.OperationMode(), omSelecting) << "a double click ends it as well";
}

TEST_F(ZokCadToolPress, TheLassosDoubleClickSelectsWhatLiesInside)
{
    TBaseShape *inside = rect(2, 2, 1, 1);
    TBaseShape *outside = rect(7, 2, 1, 1);
    outside->SetSelected(true);
    cad.SetOperationMode(omSelectingPOLY);
    pressAt(1, 1);
    pressAt(5, 1);
    pressAt(5, 5);
    EXPECT_EQ(cad.SelectPoints.size(), 3);
    // Shift keeps the selection.
    pressAt(1, 5, ssLeft | ssShift);
    pressAt(1, 5, ssLeft | ssShift | ssDouble);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.SelectPoints.isEmpty());
    EXPECT_TRUE(inside->Selected());
    EXPECT_TRUE(outside->Selected());
}

TEST_F(ZokCadToolPress, MultiCopiesAreInsertedAtTheSecondPress)
{
    rect(2, 2, 1, 1)->SetSelected(true);
    QStringList hints;
    cad.OnSetHintMessage = [&](TObject *, const QString &AHint) { hints << AHint; };
    cad.SetOperationMode(omMultiCopyLinear);
    cad.MultiCopyInfo.Count = 3;
    pressAt(2, 2);
    EXPECT_EQ(cad.MultiCopyInfo.Activ, 2);
    EXPECT_EQ(cad.OperationMode(), omMultiCopyLinear);
    moveTo(4, 2); // the copies follow
    ASSERT_FALSE(cad.OperationShapes.isEmpty());
    const int copies = int(cad.OperationShapes.size());
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0) << "the preview records nothing";
    pressAt(4, 2);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_EQ(cad.MultiCopyInfo.Activ, 0);
    EXPECT_TRUE(cad.OperationShapes.isEmpty());
    EXPECT_EQ(cad.Shapes.size(), 1 + copies);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    ASSERT_FALSE(hints.isEmpty());
    EXPECT_TRUE(hints.last().isEmpty()) << "the hint is cleared";
}

TEST_F(ZokCadToolPress, ClonesAreInsertedWhereTheyAreShown)
{
    TBaseShape *source = rect(2, 2, 1, 1);
    source->SetSelected(true);
    cad.SetOperationMode(omCloneObject);
    moveTo(5, 2); // the copies are made and moved
    ASSERT_EQ(cad.OperationShapes.size(), 1);
    const TMyPoint shown = cad.OperationShapes.at(0)->Points.at(0);
    pressAt(5, 2);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.OperationShapes.isEmpty());
    ASSERT_EQ(cad.Shapes.size(), 2);
    EXPECT_EQ(cad.Shapes.at(1)->Points.at(0).X, shown.X);
    EXPECT_NE(cad.Shapes.at(1)->FGUID, source->FGUID);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 1);
}

TEST_F(ZokCadToolPress, ThePanningToolPansUntilADoubleClick)
{
    cad.SetOperationMode(omPanningExtern);
    pressAt(4, 4);
    EXPECT_EQ(cad.PanningMode(), pmIntern);
    EXPECT_EQ(cad.PanningStartPt.X, float(px(4, 4).x()));
    releaseAt(4, 4);
    EXPECT_EQ(cad.OperationMode(), omSelecting) << "the release ends the tool";

    cad.SetOperationMode(omPanningExtern);
    pressAt(4, 4, ssLeft | ssDouble);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
}

TEST_F(ZokCadToolPress, LeaderLinesRunFromTheShapesToThePress)
{
    rect(2, 2, 1, 1)->SetSelected(true);
    cad.SetOperationMode(omCreateMarkerLine);
    cad.CreateOperationShapes(omMoveShape); // as the first move makes them
    pressAt(6, 5);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.OperationShapes.isEmpty());
    const TBaseShape *leader = nullptr;
    for (const TBaseShape *shape : std::as_const(cad.Shapes))
        if (cad.GetShapeType(shape) == soPolyLine)
            leader = shape;
    ASSERT_TRUE(leader);
    EXPECT_EQ(leader->Points.last().X, 6);
    EXPECT_EQ(leader->Points.last().Y, 5);
}

TEST_F(ZokCadToolPress, APastedWallObjectWaitsForAWall)
{
    TWallSet *set = AddWallSet(cad, { MyPoint(2, 2), MyPoint(8, 2) });
    cad.SetOperationMode(omDoor); // makes a door to place
    std::unique_ptr<TBaseShape> door(cad.NewShape(cad.GetShapeType(cad.FNextWallObject)));
    door->Assign(cad.FNextWallObject);
    cad.SetObjectOnWallToInsert(door.get(), MyPoint(0, 0));
    cad.SetOperationMode(omPasteShapesFromClipboardWallObject);
    set->Walls.at(0)->SetSelected(true);

    cad.wrldPt = MyPoint(4, 5);
    pressAt(4, 5);
    releaseAt(4, 5);
    EXPECT_EQ(cad.OperationMode(), omPasteShapesFromClipboardWallObject);
    EXPECT_TRUE(set->Walls.at(0)->ShapesOnWall.isEmpty());

    cad.wrldPt = MyPoint(4, 2);
    pressAt(4, 2);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    ASSERT_EQ(set->Walls.at(0)->ShapesOnWall.size(), 1);
    EXPECT_FALSE(set->Walls.at(0)->Selected()) << "the wall is deselected";
    EXPECT_FALSE(cad.FCreatingShape);
}

TEST_F(ZokCadToolPress, WallToolsWhoseSetLeavesThePlan)
{
    // A closed set cut open: the piece of 4 m along its first wall goes, as one step, and
    // the set is looked up again by its GUID before it is selected.
    TWallSet *set = AddWallSet(
        cad, { MyPoint(2, 2), MyPoint(8, 2), MyPoint(8, 6), MyPoint(2, 6), MyPoint(2, 2) });
    ASSERT_TRUE(set->IsClosed());
    const QString guid = set->FGUID;
    cad.SetOperationMode(omCutWall);
    cad.CutWSGUID = guid;
    cad.CurWallGUID = set->Walls.at(0)->FGUID;
    cad.CurWallDist = 1;
    pressAt(3, 2);
    cad.CurWallDist = 5;
    pressAt(7, 2);
    pressAt(7, 2);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    double length = 0;
    for (const TBaseShape *shape : std::as_const(cad.Shapes))
        if (const auto *s = dynamic_cast<const TWallSet *>(shape))
            for (const TWall *w : s->Walls)
                length += w->Length();
    EXPECT_NEAR(length, 16, 1e-4);
    ASSERT_TRUE(cad.GetShapeByGUID(guid));
    EXPECT_TRUE(cad.GetShapeByGUID(guid)->Selected());
    cad.Clear();

    // A cut begun on one set does not end on another.
    TWallSet *a = AddWallSet(cad, { MyPoint(2, 2), MyPoint(8, 2) });
    AddWallSet(cad, { MyPoint(2, 6), MyPoint(8, 6) });
    const int shapes = int(cad.Shapes.size());
    cad.SetOperationMode(omCutWall);
    cad.CurWallClockWise = false;
    cad.CutWSGUID = a->FGUID;
    cad.CurWallGUID = a->Walls.at(0)->FGUID;
    cad.CurWallDist = 1;
    pressAt(3, 2);
    cad.CurWallDist = 3;
    pressAt(5, 2);
    pressAt(5, 6); // the wall set under the press is the other one
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_EQ(cad.Shapes.size(), shapes);
    EXPECT_EQ(a->Walls.size(), 1);

    // The corner tools' working set named a set that is gone.
    cad.SetOperationMode(omExtrudeEdge);
    cad.ExtrWallSetGUID = a->FGUID;
    pressAt(8, 2);
    ASSERT_EQ(cad.ExtrudeEdgeMode, 1);
    cad.FCreatingShape->Assign(a);
    cad.DeleteShape(a->FGUID);
    const int steps = cad.UndoRedoStack().UndoCount();
    pressAt(7, 2);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), steps);
}

} // namespace
