// The mouse in the plan view, driven offscreen with mouse events that carry their buttons
// and modifiers: selecting by click and frame, dragging, reference lines from the rulers,
// panning, the host's pop-up menus, and moves that present feedback without painting.
#include "tests/plan/view/PlanViewMouseFixture.h"

#include <QMenu>

using namespace plan;
using namespace plantest;

namespace {

// The steps build on one another: a stays selected from the first click up to the Alt press, so
// each check depends on the state the one before it left.
TEST_F(PlanViewMouse, ClicksSelectToggleAndClear)
{
    TBaseShape *a = rect(2, 2, 2, 1);
    TBaseShape *b = rect(6, 2, 2, 1);
    cad.Repaint();
    const QPoint onA = px(2.5f, 2.25f);
    const QPoint onB = px(6.5f, 2.25f);

    press(onA);
    release(onA);
    EXPECT_TRUE(a->Selected());
    EXPECT_EQ(cad.OperationMode(), omSelecting) << "a click without a move ends as it began";

    // Shift toggles without deselecting the others.
    press(onB, Qt::LeftButton, Qt::ShiftModifier);
    release(onB, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(a->Selected());
    EXPECT_TRUE(b->Selected());
    press(onB, Qt::LeftButton, Qt::ShiftModifier);
    release(onB, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_FALSE(b->Selected());

    // Alt forces a frame: the shape under the press is not hit, so the selection goes.
    cad.Version = 2018;
    press(onA, Qt::LeftButton, Qt::AltModifier);
    release(onA, Qt::LeftButton, Qt::AltModifier);
    EXPECT_FALSE(a->Selected());

    // The Alt press dropped a, so it is selected again here; otherwise the press on empty space
    // would have nothing to clear and the check after it would prove nothing.
    press(onA);
    release(onA);
    const QPoint empty = px(5, 6);
    press(empty);
    release(empty);
    EXPECT_FALSE(a->Selected()) << "a press on empty space clears the selection";
    // The count covers the whole test, so neither the two shapes placed by rect nor the toggling
    // may leave an undo step.
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0) << "selecting records nothing";
}

TEST_F(PlanViewMouse, FramesSelectShapesOrPoints)
{
    TBaseShape *inside = rect(2, 2, 1, 1);
    TBaseShape *across = rect(3.5f, 2, 3, 1);
    cad.Repaint();
    // The frame spans 1.5 to 4.5 in x and 1.5 to 3.5 in y. It encloses the first shape (2 to 3)
    // and cuts the second (3.5 to 6.5), which tells enclosing from touching.
    const QPoint from = px(1.5f, 1.5f);
    const QPoint to = px(4.5f, 3.5f);

    struct
    {
        TOperationMode Mode;
        Qt::KeyboardModifiers Mods;
        bool Inside, Across;
        // A rectangle from rect counts here with two corner points. The frame holds (2, 2) and (3,
        // 3) of the first shape and (3.5, 2) of the second, but not (6.5, 3), which makes 3.
        int Points;
    } cases[] = {
        { omSelecting, Qt::NoModifier, true, false, 0 },
        { omSelectingCutMode, Qt::NoModifier, true, true, 0 },
        // Ctrl takes the points in the frame: both of the first, the first of the second.
        { omSelecting, Qt::ControlModifier, false, false, 3 },
    };
    for (const auto &c : cases) {
        // The first and third rows share a mode, so the last digit, 1 with a modifier and 0
        // without, keeps their traces apart.
        SCOPED_TRACE(int(c.Mode) * 10 + int(c.Mods != Qt::NoModifier));
        cad.DeselectAll();
        cad.SetOperationMode(c.Mode);
        int events = 0;
        // Set after DeselectAll and the mode change, so that only notifications from the drag
        // itself are counted.
        cad.OnSelectionChanged = [&](TObject *) { ++events; };
        drag(from, to, c.Mods);
        // The handler refers to events, which ends with this round. It has to go before the next
        // round's DeselectAll could call it.
        cad.OnSelectionChanged = nullptr;
        EXPECT_EQ(inside->Selected(), c.Inside);
        EXPECT_EQ(across->Selected(), c.Across);
        EXPECT_EQ(int(cad.FSelectedPointsList.size()), c.Points);
        EXPECT_GE(events, 1);
        EXPECT_EQ(cad.SelectRange.Left, -1) << "the frame is gone after the release";
        EXPECT_EQ(cad.OperationMode(), c.Mode) << "the selection modes stay";
    }

    // A frame dragged leftwards and upwards selects as well.
    cad.DeselectAll();
    cad.SetOperationMode(omSelecting);
    // Start and end are swapped, so the frame's corners arrive in reverse order and must still
    // enclose the shape from 2 to 3.
    drag(to, from);
    EXPECT_TRUE(inside->Selected());
}

TEST_F(PlanViewMouse, ADragMovesTheShapeAsOneUndoStep)
{
    TBaseShape *a = rect(2, 2, 2, 1);
    cad.Repaint();
    const TMyPoint before = a->Points.at(0);
    drag(px(2.5f, 2.25f), px(4.5f, 3.25f));
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.OperationShapes.isEmpty());
    // The drag runs from (2.5, 2.25) to (4.5, 3.25), hence +2 and +1. The tolerance is there
    // because mouse positions are whole pixels.
    EXPECT_NEAR(a->Points.at(0).X, before.X + 2, 0.03);
    EXPECT_NEAR(a->Points.at(0).Y, before.Y + 1, 0.03);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 1);

    cad.UndoLastAction();
    // The shape is read back from the plan instead of through a, so the check also holds if the
    // undo puts another object in its place.
    ASSERT_EQ(cad.Shapes.size(), 1);
    EXPECT_FLOAT_EQ(cad.Shapes.at(0)->Points.at(0).X, before.X);
    EXPECT_FLOAT_EQ(cad.Shapes.at(0)->Points.at(0).Y, before.Y);
}

TEST_F(PlanViewMouse, AMoveWithinHalfASnapStepMovesNothing)
{
    cad.SnapWidth = 1; // half a metre of threshold
    // With the grid on, positions would be rounded to steps of 1 and offsets as small as 0.2 could
    // not be told apart.
    cad.UseGrid = false;
    TBaseShape *a = rect(2, 2, 2, 1);
    cad.Repaint();
    const TMyPoint before = a->Points.at(0);
    const QPoint at = px(2.5f, 2.25f);
    moveHeld(at, Qt::NoButton);
    press(at);
    // The move is -0.3 and +0.35 from the press, about 0.46 in length and so just under the
    // threshold of 0.5. The mode already changes to omMoveShape, but the copy stays where it was.
    moveHeld(px(2.2f, 2.6f));
    ASSERT_EQ(cad.OperationMode(), omMoveShape);
    ASSERT_EQ(cad.OperationShapes.size(), 1);
    EXPECT_FLOAT_EQ(cad.OperationShapes.at(0)->Points.at(0).X, before.X) << "inside the threshold";
    // Now 0.6 to the right of the press, past the threshold, so the copy takes the full offset and
    // not just the part beyond 0.5.
    moveHeld(px(3.1f, 2.25f));
    EXPECT_GT(cad.OperationShapes.at(0)->Points.at(0).X, before.X + 0.5f);
    // Back to 0.2 from the press. The threshold counts only until it is first passed; if it
    // applied again, the copy would jump back to its start.
    moveHeld(px(2.7f, 2.25f));
    EXPECT_GT(cad.OperationShapes.at(0)->Points.at(0).X, before.X + 0.1f)
        << "once passed, small moves move the copy too";
    release(px(2.7f, 2.25f));
}

TEST_F(PlanViewMouse, ReferenceLinesFromTheRulersMovedAndDeleted)
{
    // From the left ruler: a vertical line where the mouse is released.
    const QPoint inLeftRuler(8, 200);
    moveHeld(inLeftRuler, Qt::NoButton);
    press(inLeftRuler);
    // One pixel of movement is enough to begin the line; its place is decided only by the release.
    moveHeld(QPoint(9, 201));
    EXPECT_EQ(cad.OperationMode(), omCreateRefLine);
    moveHeld(QPoint(300, 220));
    release(QPoint(300, 220));
    ASSERT_EQ(cad.ReferenceLines.size(), 1);
    // RTyp 0 is a vertical line whose Value is an x coordinate, RTyp 1 a horizontal one whose
    // Value is a y coordinate. The expected value is the release pixel converted back to plan
    // units.
    EXPECT_EQ(cad.ReferenceLines.at(0).RTyp, 0);
    EXPECT_NEAR(
        cad.ReferenceLines.at(0).Value, cad.LogicalFromDrawPoint(MyPoint(300, 220)).X, 1e-4);
    EXPECT_EQ(cad.OperationMode(), omSelecting);

    // From the corner square: a horizontal line.
    const QPoint corner(5, 5);
    moveHeld(corner, Qt::NoButton);
    press(corner);
    moveHeld(QPoint(6, 6));
    moveHeld(QPoint(250, 150));
    release(QPoint(250, 150));
    ASSERT_EQ(cad.ReferenceLines.size(), 2);
    EXPECT_EQ(cad.ReferenceLines.at(1).RTyp, 1);
    EXPECT_NEAR(
        cad.ReferenceLines.at(1).Value, cad.LogicalFromDrawPoint(MyPoint(250, 150)).Y, 1e-4);

    // The vertical one dragged 40 pixels to the right.
    moveHeld(QPoint(300, 300), Qt::NoButton);
    // The hot ID is the line's index in ReferenceLines. (300, 300) is on the vertical line's
    // column and 150 pixels below the horizontal line, so only index 0 can be hit.
    EXPECT_EQ(cad.HotRefLineID, 0);
    EXPECT_EQ(view->cursor().shape(), Qt::SplitHCursor);
    press(QPoint(300, 300));
    EXPECT_EQ(cad.OperationMode(), omModifyRefLine);
    moveHeld(QPoint(340, 300));
    release(QPoint(340, 300));
    EXPECT_NEAR(
        cad.ReferenceLines.at(0).Value, cad.LogicalFromDrawPoint(MyPoint(340, 300)).X, 1e-4);
    EXPECT_EQ(cad.OperationMode(), omSelecting);

    // ... and then onto the top ruler, which deletes it.
    moveHeld(QPoint(340, 300), Qt::NoButton);
    press(QPoint(340, 300));
    moveHeld(QPoint(340, 10));
    release(QPoint(340, 10));
    ASSERT_EQ(cad.ReferenceLines.size(), 1);
    // The horizontal line has moved up from index 1 to 0, which shows that the dragged line was
    // deleted and not the other one.
    EXPECT_EQ(cad.ReferenceLines.at(0).RTyp, 1);
}

TEST_F(PlanViewMouse, ThePanButtonScrollsInEveryMode)
{
    cad.SetZoom(4);
    cad.SetTopLeft(300, 300);
    cad.SetOperationMode(omRectangle);
    const QPoint start(200, 200);
    press(start, Qt::MiddleButton);
    EXPECT_EQ(cad.PanningMode(), pmIntern);
    moveHeld(start + QPoint(10, 0), Qt::MiddleButton);
    // The plan follows the mouse: 10 pixels to the right lower the left offset from 300 to 290.
    // The next move goes only 25 down, so 290 stays and the top becomes 275.
    EXPECT_EQ(cad.TopLeft(), QPoint(290, 300));
    moveHeld(start + QPoint(10, 25), Qt::MiddleButton);
    EXPECT_EQ(cad.TopLeft(), QPoint(290, 275));
    release(start + QPoint(10, 25), Qt::MiddleButton);
    EXPECT_EQ(cad.PanningMode(), pmNone);
    EXPECT_EQ(cad.OperationMode(), omRectangle);
}

TEST_F(PlanViewMouse, RightPressesShowTheHostsMenus)
{
    QMenu document;
    document.addAction(QStringLiteral("Paste"));
    QMenu element;
    element.addAction(QStringLiteral("Delete"));
    view->PopUps().SetPopUpMenu(TZokCad::pukDocument, &document);
    view->PopUps().SetPopUpMenu(TZokCad::pukElement, &element);
    TBaseShape *a = rect(2, 2, 2, 1);
    TBaseShape *b = rect(6, 2, 2, 1);
    cad.Repaint();
    // b is selected beforehand to show that a right press on a adds to the selection, while one on
    // empty space clears both.
    b->SetSelected(true);

    const QPoint onA = px(2.5f, 2.25f);
    press(onA, Qt::RightButton);
    release(onA, Qt::RightButton);
    // This line is reached while the menu is open, so showing it must not wait for the menu to
    // close.
    EXPECT_TRUE(element.isVisible());
    EXPECT_FALSE(document.isVisible());
    EXPECT_EQ(element.pos(), view->mapToGlobal(onA));
    EXPECT_TRUE(a->Selected());
    EXPECT_TRUE(b->Selected()) << "a right press selects without deselecting others";
    EXPECT_EQ(cad.OperationMode(), omSelecting) << "and starts no move";
    element.hide();

    const QPoint empty = px(5, 6);
    press(empty, Qt::RightButton);
    release(empty, Qt::RightButton);
    EXPECT_TRUE(document.isVisible());
    EXPECT_FALSE(a->Selected());
    EXPECT_FALSE(b->Selected());
    document.hide();
}

TEST_F(PlanViewMouse, MovesPresentFeedbackWithoutDrawingThePlan)
{
    auto *counted = new CountingRect(&cad);
    counted->AddPoint(MyPoint(2, 2));
    counted->AddPoint(MyPoint(4, 3));
    cad.AddShape(counted);
    rect(6, 2, 2, 1);
    cad.ShowCrossHair = true;
    cad.Repaint();
    // Proves that a paint of the plan does reach the counter; without it the zero counts below
    // would mean nothing.
    ASSERT_GT(counted->Draws, 0);
    counted->Draws = 0;

    for (int i = 0; i < 100; ++i)
        moveHeld(QPoint(100 + i, 300), Qt::NoButton);
    // Delivers paint events still waiting in the queue, so that a paint merely postponed by the
    // moves would be counted too.
    QCoreApplication::processEvents();
    EXPECT_EQ(counted->Draws, 0) << "idle moves";
    // The cross-hair of the last move is on the surface the widget shows.
    const QImage idle = view->grab().toImage();
    EXPECT_TRUE(view->ShowsFeedback());
    // The last move was at (199, 300), so its horizontal line runs along y = 300; x = 400 is well
    // away from the mouse itself.
    EXPECT_EQ(idle.pixelColor(400, 300), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(counted->Draws, 0) << "showing the feedback draws nothing";

    // A drag of the other rectangle.
    const QPoint onB = px(6.5f, 2.25f);
    moveHeld(onB, Qt::NoButton);
    press(onB);
    // Reset after the press, which may itself paint the plan; only the moves of the drag are to be
    // counted.
    counted->Draws = 0;
    for (int i = 1; i <= 100; ++i)
        moveHeld(onB + QPoint(i, i / 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(counted->Draws, 0) << "moves in a drag";
    ASSERT_EQ(cad.OperationMode(), omMoveShape);
    savePicture("plan_view_mouse_drag.png");
    release(onB + QPoint(100, 50));
    EXPECT_GT(counted->Draws, 0) << "the release paints the plan";
}

TEST_F(PlanViewMouse, PicturesOfTheFeedback)
{
    TBaseShape *a = rect(2, 2, 2, 1);
    rect(5, 2, 1, 1);
    cad.Repaint();
    // The selection frame, plain and in cut mode.
    for (const auto &[mode, file] : { std::pair { omSelecting, "plan_view_mouse_frame.png" },
             std::pair { omSelectingCutMode, "plan_view_mouse_frame_cut.png" } }) {
        cad.SetOperationMode(mode);
        moveHeld(px(1.5f, 1.5f), Qt::NoButton);
        press(px(1.5f, 1.5f));
        moveHeld(px(3, 2.5f));
        moveHeld(px(5.5f, 3.8f));
        savePicture(file);
        release(px(5.5f, 3.8f));
    }
    cad.SetOperationMode(omSelecting);
    // The zoom frame.
    cad.SetOperationMode(omZoomInRectHandle);
    moveHeld(px(1.5f, 1.5f), Qt::NoButton);
    moveHeld(px(4.5f, 3.5f), Qt::NoButton);
    savePicture("plan_view_mouse_zoom_frame.png");
    const float zoom = cad.Zoom();
    // No press is sent in this mode: the moves hold no button, and the release alone zooms and
    // returns to omSelecting.
    release(px(4.5f, 3.5f));
    EXPECT_GT(cad.Zoom(), zoom) << "the release zooms into the frame";
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_EQ(cad.SelectRange.Left, -1);
    cad.SetZoom(zoom);
    cad.SetTopLeft(0, 0);
    cad.Repaint();
    // A hot scale mark: the top-left handle of the selected rectangle.
    a->SetSelected(true);
    cad.Repaint();
    // Tries up to 13 x 13 pixels around the corner, so the test does not rely on where exactly the
    // mark is drawn. Both loops test the mode; if only the inner one did, the outer would go on
    // and move the mouse off the mark.
    for (int dx = -6; dx <= 6 && cad.OperationMode() != omPreScale; ++dx)
        for (int dy = -6; dy <= 6 && cad.OperationMode() != omPreScale; ++dy)
            moveHeld(px(2, 2) + QPoint(dx, dy), Qt::NoButton);
    EXPECT_EQ(cad.OperationMode(), omPreScale);
    savePicture("plan_view_mouse_hot_scale_mark.png");

    // A Bezier's points under the mouse: anchors light blue, handles white, the hit orange.
    cad.DeselectAll();
    // Leaves omPreScale, which the hover over the mark had set.
    cad.SetOperationMode(omSelecting);
    // Seven points make two cubic segments: (3, 6), (7, 6) and (10, 6) are anchors, the four
    // between them handles. The mouse goes to the first anchor, so the hit colour must win over
    // the anchor colour there.
    TBaseShape *curve = cad.AddShape(soBezier,
        { MyPoint(3, 6), MyPoint(4, 5), MyPoint(6, 5), MyPoint(7, 6), MyPoint(8, 7), MyPoint(9, 7),
            MyPoint(10, 6) });
    ASSERT_NE(curve, nullptr);
    cad.Repaint();
    moveHeld(px(3, 6), Qt::NoButton);
    savePicture("plan_view_mouse_bezier_points.png");
    const QImage shot = view->grab().toImage();
    EXPECT_EQ(shot.pixelColor(px(3, 6)), QColor(0xFF, 0x80, 0x40)) << "the hit point";
    EXPECT_EQ(shot.pixelColor(px(7, 6)), QColor(0x00, 0x80, 0xFF)) << "an anchor";
    EXPECT_EQ(shot.pixelColor(px(4, 5)), QColor(0xFF, 0xFF, 0xFF)) << "a handle";
}

TEST_F(PlanViewMouse, DeletingTheDraggedShapeMidDragIsSafe)
{
    // The first round deletes the shape directly, the second undoes its insertion. Clear must also
    // drop the earlier undo steps, since the second round again expects exactly one.
    for (const bool undoCreation : { false, true }) {
        SCOPED_TRACE(undoCreation);
        cad.Clear();
        // Inserted with its creation step, which the undo takes back.
        std::unique_ptr<TBaseShape> source(cad.NewShape(soRectangle));
        source->AddPoint(MyPoint(2, 2));
        source->AddPoint(MyPoint(4, 3));
        TBaseShape *a = cad.InsertCopyAtIndex(source.get(), -1);
        ASSERT_EQ(cad.UndoRedoStack().UndoCount(), 1);
        cad.Repaint();
        const QPoint at = px(2.5f, 2.25f);
        moveHeld(at, Qt::NoButton);
        press(at);
        moveHeld(at + QPoint(30, 10));
        // Makes sure a drag with its copy is really under way before the shape is taken from the
        // plan.
        ASSERT_EQ(cad.OperationShapes.size(), 1);
        if (undoCreation) {
            cad.UndoLastAction();
        } else {
            cad.DeleteShape(cad.GetShapeID(a));
        }
        // From here on a is no longer used, as its shape has left the plan. The moves and the
        // release that follow must neither need it nor insert the dragged copy.
        EXPECT_TRUE(cad.Shapes.isEmpty());
        moveHeld(at + QPoint(60, 20));
        moveHeld(at + QPoint(90, 30));
        release(at + QPoint(90, 30));
        EXPECT_EQ(cad.OperationMode(), omSelecting);
        EXPECT_TRUE(cad.Shapes.isEmpty());
        EXPECT_TRUE(cad.OperationShapes.isEmpty());
    }
}

} // namespace

