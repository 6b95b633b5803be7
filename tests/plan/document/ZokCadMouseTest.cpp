// The control's mouse handlers without a window: the press point (snapping, Shift, the axis
// lock, the keyboard click), the move's constraint and its state before the first paint,
// door flips by their marks, a drag whose shape the host deletes or un-creates midway, the
// multi-copy tools' moves and a press on the shown tree menu.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/QuickMenu2.h"
#include "plan/shapes/Door.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

struct ZokCadMouse : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.UseObjectSnap = false;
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
    void moveTo(float x, float y, TShiftState s = 0)
    {
        const QPoint p = px(x, y);
        cad.MouseMove(s, p.x(), p.y());
    }
    void pressAt(float x, float y, TShiftState s = ssLeft, TMouseButton b = mbLeft)
    {
        const QPoint p = px(x, y);
        cad.MouseDown(b, s, p.x(), p.y());
    }
    void releaseAt(float x, float y, TShiftState s = 0, TMouseButton b = mbLeft)
    {
        const QPoint p = px(x, y);
        cad.MouseUp(b, s, p.x(), p.y());
    }
};

TEST_F(ZokCadMouse, TheMovesPointIsSnappedOrHeldToAnAxis)
{
    struct
    {
        TOperationMode Mode;
        TShiftState Shift;
        TMyPoint Last, Mouse, Expected;
    } cases[] = {
        { omSelecting, ssCtrl, MyPoint(2, 3), MyPoint(5, 4), MyPoint(5, 3) },
        { omSelecting, ssCtrl, MyPoint(2, 3), MyPoint(3, 7), MyPoint(2, 7) },
        // A tie holds Y.
        { omSelecting, ssCtrl, MyPoint(2, 3), MyPoint(4, 5), MyPoint(4, 3) },
        // A last point with a coordinate of exactly 0 is none.
        { omSelecting, ssCtrl, MyPoint(0, 3), MyPoint(5, 4), MyPoint(5, 4) },
        { omSelecting, ssCtrl, MyPoint(2, 0), MyPoint(5, 4), MyPoint(5, 4) },
        // Ctrl means something else in these.
        { omScale, ssCtrl, MyPoint(2, 3), MyPoint(5, 4), MyPoint(5, 4) },
        { omEllipse, ssCtrl, MyPoint(2, 3), MyPoint(5, 4), MyPoint(5, 4) },
        { omArc, ssCtrl, MyPoint(2, 3), MyPoint(5, 4), MyPoint(5, 4) },
        // Always held here, without Ctrl.
        { omCloneObjectOrtho, 0, MyPoint(2, 3), MyPoint(5, 4), MyPoint(5, 3) },
        { omSelecting, 0, MyPoint(2, 3), MyPoint(5, 4), MyPoint(5, 4) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
            << int(c.Mode) << " shift " << int(c.Shift) << " last " << c.Last.X << "," << c.Last.Y);
        cad.SetOperationMode(c.Mode);
        cad.LastClickedPoint = c.Last;
        moveTo(c.Mouse.X, c.Mouse.Y, c.Shift);
        EXPECT_NEAR(cad.FSnapPt.X, c.Expected.X, 0.02);
        EXPECT_NEAR(cad.FSnapPt.Y, c.Expected.Y, 0.02);
        cad.ClearOperationShapes();
    }
}

TEST_F(ZokCadMouse, ThePressPointWithShiftAndTheKeyboardClick)
{
    cad.SnapWidth = 1;
    // Snapped to the metre grid without Shift; the drag starts there.
    pressAt(2.3f, 3.2f, ssLeft);
    EXPECT_FLOAT_EQ(cad.FSnapPt.X, 2);
    EXPECT_FLOAT_EQ(cad.FSnapPt.Y, 3);
    EXPECT_FLOAT_EQ(cad.moveInitPt.X, 2);
    EXPECT_FLOAT_EQ(cad.LastClickedPoint.X, 2);
    releaseAt(2.3f, 3.2f);
    // With Shift nothing snaps and the drag starts at the raw point.
    pressAt(2.3f, 3.2f, ssLeft | ssShift);
    EXPECT_NEAR(cad.FSnapPt.X, 2.3, 0.02);
    EXPECT_NEAR(cad.moveInitPt.Y, 3.2, 0.02);
    releaseAt(2.3f, 3.2f, ssShift);
    // The keyboard click stands for FMouseKeyPt, after snapping and locking.
    cad.FMouseKeyPt = MyPoint(7.25f, 1.5f);
    cad.MouseDown(mbLeft, ssLeft, -1, -1);
    EXPECT_FLOAT_EQ(cad.FSnapPt.X, 7.25f);
    EXPECT_FLOAT_EQ(cad.FSnapPt.Y, 1.5f);
    EXPECT_FLOAT_EQ(cad.LastClickedPoint.X, 7.25f);
    cad.MouseUp(mbLeft, 0, -1, -1);
}

TEST_F(ZokCadMouse, BeforeTheFirstPaintAMoveOnlyKeepsThePosition)
{
    ConverterFixture other;
    TZokCad &fresh = *other.cad;
    fresh.SetOperationMode(omSelecting);
    fresh.FWallEdgeHotPt = MyPoint(3, 3);
    fresh.wrldPt = MyPoint(9, 9);
    fresh.MouseMove(ssLeft, 120, 130);
    EXPECT_EQ(fresh.KeybInpPos, QPoint(120, 130));
    EXPECT_EQ(fresh.FWallEdgeHotPt.X, -1);
    EXPECT_FLOAT_EQ(fresh.wrldPt.X, 9) << "no plan point yet";
    EXPECT_FALSE(fresh.SurfaceChanged);
    EXPECT_EQ(fresh.SelectRange.Left, -1);
}

TEST_F(ZokCadMouse, AFlipMarkPressFlipsTheDoorAsOneStep)
{
    std::unique_ptr<TDoor> door(new TDoor(&cad));
    door->AddPoint(MyPoint(2, 2));
    door->AddPoint(MyPoint(3, 2));
    door->UpdateOperationMarks();
    ASSERT_GE(door->OperationMarks().size(), 4);
    // The press takes the mark that the last move left hot.
    for (const int mark : { 1, 2 }) {
        SCOPED_TRACE(mark);
        cad.LastOperationMarkShape = door.get();
        cad.FObjectOnWallSelectedEdge = mark;
        const bool mirrored = door->OperationMarks().at(mark)->Mirrored();
        const int before = cad.UndoRedoStack().UndoCount();
        pressAt(5, 5);
        EXPECT_EQ(door->FMirrored, mirrored);
        EXPECT_TRUE(door->Selected());
        EXPECT_EQ(cad.UndoRedoStack().UndoCount(), before + 1);
        EXPECT_EQ(cad.OperationMode(), omSelecting);
        releaseAt(5, 5);
    }

    // A scale mark enters the scale tool instead.
    cad.FObjectOnWallSelectedEdge = 4;
    pressAt(5, 5);
    EXPECT_EQ(cad.OperationMode(), omScaleObjectOnWall);
    cad.LastOperationMarkShape = nullptr;
    cad.FObjectOnWallSelectedEdge = -1;
    releaseAt(5, 5);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
}

// A press on a wall set selects the set; on the set that is the only selection it selects
// the wall under the mouse; on that wall again it drags the wall. A right press changes
// nothing of an unselected set.
TEST_F(ZokCadMouse, PressesOnAWallSetSelectTheSetThenOneWall)
{
    TWallSet *set = AddWallSet(cad, { MyPoint(2, 2), MyPoint(6, 2), MyPoint(6, 5) });
    cad.Paint();
    const auto press = [&](TMouseButton AButton, TShiftState AShift) {
        moveTo(4, 2);
        pressAt(4, 2, AShift, AButton);
    };

    press(mbRight, ssRight);
    EXPECT_FALSE(set->Selected());
    EXPECT_FALSE(set->HasSelectedWalls());
    releaseAt(4, 2, 0, mbRight);

    press(mbLeft, ssLeft);
    EXPECT_TRUE(set->Selected());
    EXPECT_FALSE(set->HasSelectedWalls());
    EXPECT_EQ(cad.OperationMode(), omMoveShape);
    EXPECT_TRUE(cad.FDrawWallsSemiTransparentMUTEX);
    releaseAt(4, 2);
    EXPECT_EQ(cad.OperationMode(), omSelecting);

    press(mbLeft, ssLeft);
    EXPECT_FALSE(set->Selected());
    ASSERT_TRUE(set->HasSelectedWalls());
    EXPECT_TRUE(set->Walls.at(0)->Selected());
    EXPECT_FALSE(set->Walls.at(1)->Selected());
    releaseAt(4, 2);

    press(mbLeft, ssLeft);
    EXPECT_EQ(cad.OperationMode(), omMoveWall);
    EXPECT_TRUE(set->Walls.at(0)->Selected());
    releaseAt(4, 2);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
}

// The host's press event: a handled press clears the selection and starts nothing.
TEST_F(ZokCadMouse, AHandledShapePressClearsTheSelection)
{
    TBaseShape *a = cad.AddShape(soRectangle, { MyPoint(2, 2), MyPoint(4, 3) });
    TBaseShape *b = cad.AddShape(soRectangle, { MyPoint(6, 2), MyPoint(8, 3) });
    b->SetSelected(true);
    cad.Paint();
    TBaseShape *sender = nullptr;
    for (const bool handled : { false, true }) {
        SCOPED_TRACE(handled);
        cad.OnShapeMouseDown
            = [&](TObject *ASender, TMouseButton, TShiftState, int, int, bool &AHandled) {
                  sender = static_cast<TZokCad::TPressedShapeSender *>(ASender)->Shape;
                  AHandled = handled;
              };
        pressAt(2.5f, 2.25f, ssLeft | ssShift);
        EXPECT_EQ(sender, a);
        EXPECT_EQ(a->Selected(), !handled);
        EXPECT_EQ(b->Selected(), !handled);
        EXPECT_EQ(cad.OperationMode(), handled ? omSelecting : omMoveShape);
        releaseAt(2.5f, 2.25f, ssShift);
    }
    cad.OnShapeMouseDown = nullptr;
}

TEST_F(ZokCadMouse, TheHostTakingTheDraggedShapeAwayMidDrag)
{
    enum TWay { deleted, uncreated, deletedInThePressEvent };
    for (const TWay way : { deleted, uncreated, deletedInThePressEvent }) {
        SCOPED_TRACE(int(way));
        cad.Clear();
        cad.OnShapeMouseDown = nullptr;
        std::unique_ptr<TBaseShape> source(cad.NewShape(soRectangle));
        source->AddPoint(MyPoint(2, 2));
        source->AddPoint(MyPoint(4, 3));
        TBaseShape *a = cad.InsertCopyAtIndex(source.get(), -1);
        cad.Paint();
        if (way == deletedInThePressEvent)
            cad.OnShapeMouseDown = [&](TObject *, TMouseButton, TShiftState, int, int, bool &) {
                cad.DeleteShape(cad.GetShapeID(a));
            };
        moveTo(2.5f, 2.25f);
        pressAt(2.5f, 2.25f);
        moveTo(3.5f, 2.75f, ssLeft);
        if (way == deleted)
            cad.DeleteShape(cad.GetShapeID(a));
        else if (way == uncreated)
            cad.UndoLastAction();
        EXPECT_TRUE(cad.Shapes.isEmpty());
        moveTo(4.5f, 3.25f, ssLeft);
        moveTo(5, 3.5f, ssLeft);
        releaseAt(5, 3.5f);
        EXPECT_EQ(cad.OperationMode(), omSelecting);
        EXPECT_TRUE(cad.Shapes.isEmpty());
        EXPECT_TRUE(cad.OperationShapes.isEmpty());
    }
    cad.OnShapeMouseDown = nullptr;
}

// The radial tool starts at the selection's top-left corner on its first move and shows the
// copies at once; without a selection its start follows the mouse and nothing is copied.
// No move records a step.
TEST_F(ZokCadMouse, MultiCopyMovesSetTheirPointsAndBuildTheCopies)
{
    cad.UseGrid = false;
    TBaseShape *a = cad.AddShape(soRectangle, { MyPoint(2, 2), MyPoint(3, 3) });
    cad.AddShape(soRectangle, { MyPoint(2.5f, 4), MyPoint(4, 5) });
    const int steps = cad.UndoRedoStack().UndoCount();
    for (const bool selected : { false, true }) {
        SCOPED_TRACE(selected);
        cad.DeselectAll();
        cad.SetOperationMode(omMultiCopyRadial);
        cad.MultiCopyInfo.Count = 3;
        if (selected)
            for (TBaseShape *s : std::as_const(cad.Shapes))
                s->SetSelected(true);
        moveTo(6, 6);
        const TMultiCopyInfo &info = cad.MultiCopyInfo;
        if (!selected) {
            EXPECT_EQ(info.Activ, 1);
            EXPECT_NEAR(info.StartPt.X, cad.FSnapPt.X, 1e-6);
            EXPECT_NEAR(info.StartPt.Y, cad.FSnapPt.Y, 1e-6);
            EXPECT_TRUE(cad.OperationShapes.isEmpty());
            continue;
        }
        EXPECT_EQ(info.Activ, 2);
        EXPECT_FLOAT_EQ(info.StartPt.X, 2);
        EXPECT_FLOAT_EQ(info.StartPt.Y, 2);
        EXPECT_NEAR(info.EndPt.X, cad.FSnapPt.X, 1e-6);
        EXPECT_EQ(cad.OperationShapes.size(), 6) << "three copies of each selected shape";
        // Later moves move the same copies.
        moveTo(7, 6.5f);
        EXPECT_EQ(cad.OperationShapes.size(), 6);
        EXPECT_NEAR(info.EndPt.X, cad.FSnapPt.X, 1e-6);
    }
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), steps);
    EXPECT_FALSE(cad.UndoBlocked());
    EXPECT_EQ(cad.Shapes.size(), 2) << "the preview adds nothing to the plan";

    // The linear tool, once its start is fixed, puts copy k at start + k (end - start).
    cad.DeselectAll();
    cad.ClearOperationShapes();
    cad.SetOperationMode(omMultiCopyLinear);
    cad.MultiCopyInfo.Count = 2;
    a->SetSelected(true);
    moveTo(2, 2);
    cad.MultiCopyInfo.Activ = 2; // the press that fixes the start comes with the tool
    moveTo(2.5f, 2);
    ASSERT_EQ(cad.OperationShapes.size(), 2);
    const float dx = cad.MultiCopyInfo.EndPt.X - cad.MultiCopyInfo.StartPt.X;
    for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(cad.OperationShapes.at(k)->GetTopLeft().X, 2 + (k + 1) * dx, 1e-4) << k;
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), steps);
}

// A left press on a row of the shown tree runs the row's action and ends the press; the
// tree is hidden either way.
TEST_F(ZokCadMouse, APressOnTheTreeRunsTheRowAndHidesTheTree)
{
    cad.QuickMenuType = 1;
    TQuickMenu2 &tree = cad.QuickMenu2();
    tree.PositionX = 100;
    tree.PositionY = 100;
    cad.SwitchQuickMenu();
    ASSERT_TRUE(tree.Visible());
    TQuickMenu2ElementBase *plan = tree.Elements().GetItem(0);
    ASSERT_NE(plan->AsList(), nullptr) << "the first row is the group Plan";
    const platform::canvas::TRect row = plan->FArea;
    cad.MouseMove(0, (row.Left + row.Right) / 2, (row.Top + row.Bottom) / 2);
    ASSERT_TRUE(plan->FExpanded);
    cad.MouseMove(0, (row.Left + row.Right) / 2 + 1, (row.Top + row.Bottom) / 2);
    TQuickMenu2ElementBase *item = tree.Elements().FindByName(QStringLiteral("Importieren"));
    ASSERT_NE(item, nullptr);
    int runs = 0;
    item->CallBackProc2 = [&] { ++runs; };
    const platform::canvas::TRect r = item->FArea;
    const int x = (r.Left + r.Right) / 2;
    const int y = (r.Top + r.Bottom) / 2;
    cad.MouseMove(0, x, y);
    cad.MouseDown(mbLeft, ssLeft, x, y);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(tree.Visible());
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    cad.MouseUp(mbLeft, 0, x, y);

    // A right press on a row only hides it.
    cad.SwitchQuickMenu();
    cad.MouseMove(0, x, y);
    cad.MouseDown(mbRight, ssRight, x, y);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(tree.Visible());
}

} // namespace
