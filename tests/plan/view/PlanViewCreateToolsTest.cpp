// The one-click and wall tools' presses in the offscreen view: splitting a wall, inserting a
// point and dragging it, doors and windows put on a wall, a container press on nothing, the
// pipette, the scale by a known distance, and the cut and corner tools with the state their
// mouse moves leave (the moves are tested with them).
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/view/PlanViewMouseFixture.h"

#include "plan/shapes/PolyLine.h"
#include "plan/shapes/Wall.h"

#include "platform/dialogs/DialogService.h"

using namespace plan;
using namespace plantest;

namespace {

struct PlanViewCreateTools : PlanViewMouse
{
    void SetUp() override
    {
        PlanViewMouse::SetUp();
        cad.SnapWidth = 0.5;
        cad.UseGrid = true;
        cad.UseObjectSnap = false;
        cad.ShowReferenceLines = false;
    }
    void click(float x, float y, Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        press(px(x, y), Qt::LeftButton, AMods);
        release(px(x, y), Qt::LeftButton, AMods);
    }
    const TUndoRedoStackEntry &lastStep() const
    {
        return cad.UndoRedoStack().UndoList().back();
    }
    // A chain of two 0.24 m walls: (2, 2) to (8, 2) to (8, 6).
    TWallSet *chain()
    {
        TWallSet *set = AddWallSet(cad, { MyPoint(2, 2), MyPoint(8, 2), MyPoint(8, 6) });
        cad.Repaint();
        return set;
    }
    QList<QPointF> wallPoints(const TWallSet &ASet) const
    {
        QList<QPointF> r;
        for (const TWall *w : ASet.Walls)
            for (const TMyPoint &p : w->Points)
                r.append(QPointF(p.X, p.Y));
        return r;
    }
};

TEST_F(PlanViewCreateTools, SplittingAWallIsOneStepOfItsSet)
{
    TWallSet *set = chain();
    const QByteArray before = planFileBytes(cad);
    cad.SetOperationMode(omSplitWall);
    click(5, 2);
    ASSERT_EQ(set->Walls.size(), 3);
    EXPECT_EQ(wallPoints(*set).mid(0, 4),
        (QList<QPointF> { QPointF(2, 2), QPointF(5, 2), QPointF(5, 2), QPointF(8, 2) }));
    EXPECT_TRUE(set->Selected());
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    ASSERT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    EXPECT_EQ(lastStep().ActionID, uaMODIFYWALLSET);
    EXPECT_EQ(lastStep().Caption, QString::fromUtf8("Veränderung Wand"));
    cad.UndoLastAction();
    cad.DeselectAll();
    EXPECT_EQ(planFileBytes(cad), before);

    // Away from the walls nothing is split, but the tool ends all the same.
    cad.SetOperationMode(omSplitWall);
    click(4, 5);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
}

TEST_F(PlanViewCreateTools, AnInsertedPointFollowsTheMouseUntilTheRelease)
{
    TBaseShape *line = cad.AddShape(soPolyLine, { MyPoint(2, 2), MyPoint(6, 2) });
    cad.Repaint();
    cad.SetOperationMode(omInsertPoint);
    click(3, 5); // no segment there
    EXPECT_EQ(cad.OperationMode(), omInsertPoint);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);

    // The point goes where the mouse is, unsnapped, on the segment.
    const QPoint at = px(4, 2);
    const float x = cad.LogicalFromDrawPoint(MyPoint(float(at.x()), float(at.y()))).X;
    press(at);
    ASSERT_EQ(line->Points.size(), 3);
    EXPECT_EQ(QPointF(line->Points.at(1).X, line->Points.at(1).Y), QPointF(x, 2));
    EXPECT_TRUE(line->Points.at(1).Selected);
    EXPECT_EQ(cad.OperationMode(), omMoveVertex);
    ASSERT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    EXPECT_EQ(lastStep().ActionID, uaCHANGEPROPERTY);
    EXPECT_EQ(lastStep().Caption, QString::fromUtf8("Punkt Einfügen"));

    moveHeld(px(4, 3));
    moveHeld(px(4, 3.5f));
    release(px(4, 3.5f));
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_EQ(QPointF(line->Points.at(1).X, line->Points.at(1).Y), QPointF(x, 3.5))
        << "moved by the snapped mouse's way";
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 2) << "the insert, then the drag";

    cad.UndoLastAction();
    line = cad.Shapes.at(0);
    EXPECT_EQ(QPointF(line->Points.at(1).X, line->Points.at(1).Y), QPointF(x, 2));
    cad.UndoLastAction();
    EXPECT_EQ(cad.Shapes.at(0)->Points.size(), 2);
}

TEST_F(PlanViewCreateTools, DoorsAndWindowsArePutOnTheWallUnderTheMouse)
{
    for (const TOperationMode mode : { omDoor, omWindow }) {
        SCOPED_TRACE(int(mode));
        cad.Clear();
        TWallSet *set = chain();
        TWall *wall = set->Walls.at(0);
        QStringList guids;
        // Where the mouse is (the move keeps it): twice on the wall, once too near its end
        // for the object's 1 m.
        for (const float x : { 3.0f, 5.0f, 7.5f }) {
            cad.SetOperationMode(mode);
            ASSERT_TRUE(cad.FNextWallObject);
            const QString before = cad.FNextWallObject->FGUID;
            cad.wrldPt = MyPoint(x, 2);
            click(x, 2);
            EXPECT_EQ(cad.OperationMode(), omSelecting) << x;
            EXPECT_FALSE(cad.FCreatingShape);
            if (x < 7) {
                ASSERT_EQ(wall->ShapesOnWall.size(), guids.size() + 1) << x;
                const TBaseShape *placed = wall->ShapesOnWall.last();
                EXPECT_NE(placed->FGUID, before) << "a new GUID for every placement";
                EXPECT_FALSE(guids.contains(placed->FGUID));
                guids << placed->FGUID;
                EXPECT_DOUBLE_EQ(placed->FDistToPivot, x - 2);
                EXPECT_EQ(lastStep().ActionID, uaCREATEWALLOBJECT);
            }
        }
        EXPECT_EQ(wall->ShapesOnWall.size(), 2) << "too near the end: nothing placed";
        EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 2);

        // Away from the walls the press places nothing; the release ends the tool.
        cad.SetOperationMode(mode);
        cad.wrldPt = MyPoint(4, 5);
        press(px(4, 5));
        EXPECT_EQ(cad.OperationMode(), mode);
        release(px(4, 5));
        EXPECT_EQ(cad.OperationMode(), omSelecting);
        EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 2);
    }
}

TEST_F(PlanViewCreateTools, AContainerPressOnNothingSaysSo)
{
    struct MessageEnd
    {
        ~MessageEnd() { TZokCad::ToolMessage = nullptr; }
    } messageEnd;
    // As the plan files install it.
    TZokCad::ToolMessage = [](const QString &AText) {
        platform::dialogs::DialogService()->ShowMessage(
            AText, QString(), platform::dialogs::TMessageKind::Information);
    };
    rect(6, 2, 2, 1)->SetSelected(true);
    cad.Repaint();
    cad.SetOperationMode(omBuildContainer);
    click(3, 5);
    EXPECT_EQ(f.messages(),
        QStringList { QString::fromUtf8("Es wurde kein geeignetes Container Objekt gefunden.") });
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_EQ(cad.Shapes.size(), 1);

    // On a shape: it becomes the outline of a container of the selection.
    TBaseShape *outline = rect(1, 1, 9, 5);
    cad.Repaint();
    cad.SetOperationMode(omBuildContainer);
    click(1 + 9 / 4.0f, 1 + 5 / 4.0f);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    ASSERT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(cad.GetShapeType(cad.Shapes.at(0)), soContainer);
    EXPECT_NE(cad.Shapes.at(0), outline);
    EXPECT_EQ(f.messages().size(), 1);
}

TEST_F(PlanViewCreateTools, ThePipetteReportsTheColourUnderTheMouse)
{
    // One colour all over the page, grid lines too.
    cad.SetWorkspaceColor(0x336699);
    cad.MinorGridLineColor = cad.MajorGridLineColor = 0x336699;
    view->repaint();
    TColor reported = 0;
    int events = 0;
    cad.OnPipetteColorSelected = [&](TObject *, TColor AColor) {
        reported = AColor;
        ++events;
    };
    cad.SetOperationMode(omPipette);
    moveHeld(px(4, 4), Qt::NoButton);
    click(4, 4);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(reported, TColor(0x336699));
    EXPECT_EQ(cad.OperationMode(), omSelecting);
}

TEST_F(PlanViewCreateTools, TheScaleByDistanceReportsTheMeasuredDistance)
{
    struct
    {
        double Pixels, Metres;
        float Ratio, Zoom;
        int Calls;
    } got {};
    cad.OnSetRatioByDistance = [&](TObject *, double APixels, double AMetres, float ARatio,
                                   float AZoom) {
        got = { APixels, AMetres, ARatio, AZoom, got.Calls + 1 };
    };
    cad.SetOperationMode(omSetRatioByDistance);
    click(2, 2);
    EXPECT_EQ(cad.FHilfPt1, MyPoint(2, 2));
    EXPECT_EQ(cad.OperationMode(), omSetRatioByDistance);
    EXPECT_EQ(got.Calls, 0);
    cad.FHilfPt2 = MyPoint(5, 6); // where the moves left the second point
    click(5, 6);
    EXPECT_EQ(got.Calls, 1);
    EXPECT_DOUBLE_EQ(got.Metres, 5);
    EXPECT_DOUBLE_EQ(got.Pixels, cad.GetPixelFromMeter(5));
    EXPECT_EQ(got.Ratio, 100);
    EXPECT_EQ(got.Zoom, cad.Zoom());
    EXPECT_EQ(cad.FHilfPt1, MyPoint(-1, -1));
    EXPECT_EQ(cad.OperationMode(), omSelecting);
}

TEST_F(PlanViewCreateTools, TheCutToolsThirdPressCutsWithTheEndTakenAgain)
{
    TWallSet *set = chain();
    const QString setGUID = set->FGUID;
    const QString first = set->Walls.at(0)->FGUID;
    const QString second = set->Walls.at(1)->FGUID;
    cad.SetOperationMode(omCutWall);
    // What the moves found under the mouse before each press.
    const auto hover = [&](const QString &AWall, double ADist) {
        cad.CutWSGUID = setGUID;
        cad.CurWallGUID = AWall;
        cad.CurWallDist = ADist;
    };
    hover(first, 2);
    click(4, 2);
    EXPECT_EQ(cad.CutWallStartGUID, first);
    EXPECT_EQ(cad.CutWallStartDist, 2);
    EXPECT_EQ(cad.CurWallInitialWallSet, setGUID);
    EXPECT_TRUE(cad.CutWallEndGUID.isEmpty());
    hover(second, 1);
    click(8, 3);
    EXPECT_EQ(cad.CutWallEndGUID, second);
    EXPECT_EQ(cad.CutWallEndDist, 1);
    EXPECT_EQ(cad.OperationMode(), omCutWall);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);

    hover(second, 2); // the mouse went on along the wall
    click(8, 4);
    EXPECT_EQ(cad.CutWallEndDist, 2);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    ASSERT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    // The piece from 2 m along the first wall to 2 m along the second is gone.
    ASSERT_EQ(cad.Shapes.size(), 2);
    auto *rest = dynamic_cast<TWallSet *>(cad.GetShapeByGUID(setGUID));
    ASSERT_TRUE(rest);
    EXPECT_EQ(wallPoints(*rest), (QList<QPointF> { QPointF(2, 2), QPointF(4, 2) }));
    EXPECT_TRUE(rest->Selected());
    auto *other = dynamic_cast<TWallSet *>(cad.Shapes.at(0) == rest ? cad.Shapes.at(1)
                                                                   : cad.Shapes.at(0));
    ASSERT_TRUE(other);
    EXPECT_EQ(wallPoints(*other), (QList<QPointF> { QPointF(8, 4), QPointF(8, 6) }));
}

TEST_F(PlanViewCreateTools, TheCornerToolsApplyTheirWorkingSetToTheSetStillThere)
{
    for (const TOperationMode mode : { omExtrudeEdge, omRoundEdge }) {
        SCOPED_TRACE(int(mode));
        cad.Clear();
        TWallSet *set = chain();
        const QString guid = set->FGUID;
        const QByteArray before = planFileBytes(cad);

        // No corner under the mouse: the tool ends.
        cad.SetOperationMode(mode);
        click(5, 5);
        EXPECT_EQ(cad.OperationMode(), omSelecting);

        // A corner found by the moves is fixed, then the working set is applied.
        cad.SetOperationMode(mode);
        cad.ExtrWallSetGUID = guid;
        click(8, 2);
        EXPECT_EQ(cad.ExtrudeEdgeMode, 1);
        EXPECT_EQ(cad.OperationMode(), mode);
        ASSERT_TRUE(cad.FCreatingShape);
        cad.FCreatingShape->Assign(set);
        auto &working = dynamic_cast<TWallSet &>(*cad.FCreatingShape);
        working.Walls.at(0)->Points[1].X = 7;
        working.Walls.at(1)->Points[0].X = 7;
        click(7, 2);
        EXPECT_EQ(cad.OperationMode(), omSelecting);
        EXPECT_EQ(wallPoints(*set).mid(1, 2), (QList<QPointF> { QPointF(7, 2), QPointF(7, 2) }));
        ASSERT_EQ(cad.UndoRedoStack().UndoCount(), 1);
        EXPECT_EQ(lastStep().ActionID, uaMODIFYWALLSET);
        cad.UndoLastAction();
        cad.DeselectAll();
        EXPECT_EQ(planFileBytes(cad), before);

        // The set went meanwhile (the host's undo): nothing is applied, the tool ends.
        cad.SetOperationMode(mode);
        cad.ExtrWallSetGUID = guid;
        click(8, 2);
        cad.FCreatingShape->Assign(cad.GetShapeByGUID(guid));
        cad.FastDeleteShape(0);
        const int steps = cad.UndoRedoStack().UndoCount();
        click(7, 2);
        EXPECT_EQ(cad.OperationMode(), omSelecting);
        EXPECT_TRUE(cad.Shapes.isEmpty());
        EXPECT_EQ(cad.UndoRedoStack().UndoCount(), steps);
    }
}

} // namespace
