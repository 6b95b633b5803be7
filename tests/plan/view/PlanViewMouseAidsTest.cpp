// The quick menus and editing aids under the mouse in the plan view: ring buttons and tree
// rows chosen by clicks, the ring's hover on the widget, dragging along dynamic guides and
// scrolling at the view's edges during a drag.
#include "tests/plan/view/PlanViewMouseFixture.h"

#include "plan/document/QuickMenu.h"
#include "plan/document/QuickMenu2.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Wall.h"

using namespace plan;
using namespace plantest;

namespace {

struct PlanViewMouseAids : PlanViewMouse
{
    QPoint entryAt(int AIndex)
    {
        const TQuickMenuEntry &e = cad.QuickMenu().Entries().at(AIndex);
        return QPoint(e.X, e.Y);
    }
    static QPoint middleOf(const platform::canvas::TRect &R)
    {
        return QPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
    }
};

TEST_F(PlanViewMouseAids, ARingButtonChosenByAClickSetsItsTool)
{
    TBaseShape *a = rect(1, 1, 1, 1);
    cad.QuickMenuType = 0;
    cad.FSnapPt = cad.LogicalFromDrawPoint(MyPoint(380, 260));
    cad.SwitchQuickMenu();
    TQuickMenu &ring = cad.QuickMenu();
    ASSERT_TRUE(ring.Visible());

    // Beside the buttons the press goes on to the selection, and the ring stays.
    a->SetSelected(true);
    const QPoint centre = ring.CenterPoint();
    press(centre);
    release(centre);
    EXPECT_TRUE(ring.Visible());
    EXPECT_FALSE(a->Selected()) << "the press on empty plan cleared the selection";
    EXPECT_EQ(cad.OperationMode(), omSelecting);

    // Only the left button chooses.
    press(entryAt(3), Qt::RightButton);
    release(entryAt(3), Qt::RightButton);
    EXPECT_TRUE(ring.Visible());
    EXPECT_EQ(cad.OperationMode(), omSelecting);

    moveHeld(entryAt(3), Qt::NoButton);
    press(entryAt(3));
    release(entryAt(3));
    EXPECT_FALSE(ring.Visible());
    EXPECT_EQ(cad.OperationMode(), omCircle);
    EXPECT_TRUE(ring.Entries().at(3).Selected);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
    EXPECT_TRUE(cad.Shapes.size() == 1 && cad.OperationShapes.isEmpty())
        << "the click made no shape";
}

TEST_F(PlanViewMouseAids, ATreeRowChosenByClicksRunsItsAction)
{
    cad.QuickMenuType = 1;
    TQuickMenu2 &tree = cad.QuickMenu2();
    // The hidden tree follows the mouse and opens where it is.
    moveHeld(QPoint(120, 90), Qt::NoButton);
    EXPECT_EQ(QPoint(tree.PositionX, tree.PositionY), QPoint(120, 90));
    cad.SwitchQuickMenu();
    ASSERT_TRUE(tree.Visible());

    // Hovering the "Objekt" row opens its column; the first row there is "Linie".
    TQuickMenu2ElementList &root = tree.Elements();
    TQuickMenu2ElementBase *objekt = root.GetItem(1);
    ASSERT_EQ(objekt->FText, QStringLiteral("Objekt"));
    moveHeld(middleOf(objekt->FArea), Qt::NoButton);
    moveHeld(middleOf(objekt->FArea) + QPoint(1, 0), Qt::NoButton);
    ASSERT_TRUE(objekt->FExpanded);
    TQuickMenu2ElementBase *line = root.FindByName(QStringLiteral("Linie"));
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->FVisible);
    // The host gives the row its tool.
    line->FOperationMode = omPolyLine;
    const QPoint onLine = middleOf(line->FArea);
    moveHeld(onLine, Qt::NoButton);
    EXPECT_TRUE(line->FHot);

    press(onLine);
    release(onLine);
    EXPECT_FALSE(tree.Visible());
    EXPECT_FALSE(cad.QuickMenuVisible);
    EXPECT_EQ(cad.OperationMode(), omPolyLine);

    // A press beside every row only hides the tree; the mode stays.
    cad.SetOperationMode(omSelecting);
    cad.SwitchQuickMenu();
    ASSERT_TRUE(tree.Visible());
    press(QPoint(600, 420));
    release(QPoint(600, 420));
    EXPECT_FALSE(tree.Visible());
    EXPECT_EQ(cad.OperationMode(), omSelecting);
}

TEST_F(PlanViewMouseAids, HoveringTheRingShowsTheHotButtonWithoutDrawingThePlan)
{
    auto *counted = new CountingRect(&cad);
    counted->AddPoint(MyPoint(1, 1));
    counted->AddPoint(MyPoint(3, 2));
    cad.AddShape(counted);
    cad.QuickMenuType = 0;
    cad.FSnapPt = cad.LogicalFromDrawPoint(MyPoint(380, 260));
    cad.SwitchQuickMenu();
    view->repaint();
    TQuickMenu &ring = cad.QuickMenu();
    ASSERT_TRUE(ring.Visible());
    counted->Draws = 0;

    const auto buttonPixels = [&](int AIndex) {
        const TQuickMenuEntry &e = ring.Entries().at(AIndex);
        const int r = std::max(e.Radius / 2, 4);
        return view->grab().toImage().copy(e.X - r, e.Y - r, 2 * r, 2 * r);
    };
    moveHeld(entryAt(3), Qt::NoButton);
    EXPECT_TRUE(ring.Entries().at(3).Hot);
    EXPECT_TRUE(view->ShowsFeedback());
    const QImage hot = buttonPixels(3);
    moveHeld(entryAt(7), Qt::NoButton);
    EXPECT_FALSE(ring.Entries().at(3).Hot);
    EXPECT_TRUE(ring.Entries().at(7).Hot);
    const QImage cold = buttonPixels(3);
    EXPECT_NE(hot, cold) << "the hot button is drawn on its own background";
    moveHeld(entryAt(3), Qt::NoButton);
    EXPECT_EQ(buttonPixels(3), hot) << "the earlier hover left no trace";
    EXPECT_EQ(counted->Draws, 0) << "hovering never draws the plan";
    savePicture("plan_view_mouse_ring_hover.png");
}

TEST_F(PlanViewMouseAids, AGroupDraggedNearAShapeSnapsToItsEdge)
{
    cad.UseGrid = false;
    cad.SnapWidth = 0.1;
    const double w = cad.GetZoomReferenceSnapWidth();
    ASSERT_GT(w, 0);
    ASSERT_LT(w, 1);
    // A guide shape whose left edge is at x = 6, taller than the group on both sides, so
    // only a vertical guide can take the group.
    rect(6, 5 - 2 * float(w) - 0.2f, 2, 1 + 4 * float(w) + 0.4f);
    rect(2, 5, 1, 1)->SetSelected(true);
    rect(3.5f, 5, 0.5f, 1)->SetSelected(true);
    ASSERT_FALSE(cad.GroupSelected().isEmpty());
    ASSERT_EQ(cad.Shapes.size(), 2);
    TBaseShape *group = cad.Shapes.at(1);
    ASSERT_DOUBLE_EQ(group->GetRightBottom().X, 4);
    cad.Repaint();

    // The group's right edge is taken to 0.4 of the guides' snap width before x = 6.
    const float dx = float(2 - 0.4 * w);
    struct
    {
        bool Guides;
        double Right;
    } cases[] = { { true, 6.0 }, { false, 4.0 + dx } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Guides);
        cad.ShowDynamicReferenceLines = c.Guides;
        const float right0 = group->GetRightBottom().X;
        const QPoint from = px(2.25f + right0 - 4, 5.25f);
        const QPoint to = px(2.25f + right0 - 4 + dx, 5.25f);
        moveHeld(from, Qt::NoButton);
        press(from);
        for (int i = 1; i <= 8; ++i)
            moveHeld(from + (to - from) * i / 8);
        // The guides come from where the copies lay before the move, so the mouse rests once.
        moveHeld(to);
        ASSERT_EQ(cad.OperationMode(), omMoveShape);
        if (c.Guides) {
            EXPECT_FALSE(cad.DynReferenceLines.isEmpty()) << "the drag found its guides";
            savePicture("plan_view_mouse_dynamic_lines.png");
        }
        release(to);
        ASSERT_EQ(cad.Shapes.size(), 2);
        group = cad.Shapes.at(1);
        EXPECT_NEAR(group->GetRightBottom().X, right0 - 4 + c.Right, c.Guides ? 1e-4 : 0.03);
        EXPECT_NEAR(group->GetTopLeft().Y, 5, 1e-4) << "no horizontal guide";
        // Back to the start for the next case.
        cad.UndoLastAction();
        group = cad.Shapes.at(1);
        ASSERT_NEAR(group->GetRightBottom().X, 4, 1e-4);
        cad.Repaint();
    }
}

TEST_F(PlanViewMouseAids, DragsScrollAtTheViewsEdges)
{
    cad.SetZoom(4);
    cad.SetTopLeft(300, 300);
    cad.Repaint();
    const int W = cad.Width();
    const int H = cad.Height();
    const int r = cad.RulerOffset;
    struct
    {
        const char *Name;
        QPoint At;
        QPoint Shift;
    } cases[] = {
        { "right", QPoint(W - 30, 200), QPoint(30, 0) },
        { "bottom", QPoint(300, H - 30), QPoint(0, 30) },
        { "left", QPoint(r + 20, 200), QPoint(-30, 0) },
        { "top", QPoint(300, r + 20), QPoint(0, -30) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        cad.SetTopLeft(300, 300);
        const QPoint start(300, 200);
        moveHeld(start, Qt::NoButton);
        press(start);
        moveHeld(start);
        for (int i = 0; i < 3; ++i)
            moveHeld(c.At);
        EXPECT_EQ(cad.TopLeft(), QPoint(300, 300) + c.Shift) << "10 px per move of a frame";
        release(c.At);
    }

    // Without a button the selection tool does not scroll.
    cad.SetTopLeft(300, 300);
    moveHeld(QPoint(W - 30, 200), Qt::NoButton);
    EXPECT_EQ(cad.TopLeft(), QPoint(300, 300));

    // A shape dragged to the right edge scrolls the view, and the shape moves with it.
    TBaseShape *a = cad.AddShape(soRectangle, { cad.LogicalFromDrawPoint(MyPoint(300, 200)),
                                                  cad.LogicalFromDrawPoint(MyPoint(340, 220)) });
    cad.Repaint();
    const float x0 = a->Points.at(0).X;
    const QPoint on(310, 205);
    moveHeld(on, Qt::NoButton);
    press(on);
    moveHeld(on + QPoint(20, 0));
    ASSERT_EQ(cad.OperationMode(), omMoveShape);
    for (int i = 0; i < 3; ++i)
        moveHeld(QPoint(W - 30, 205));
    EXPECT_EQ(cad.TopLeft(), QPoint(330, 300));
    release(QPoint(W - 30, 205));
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    EXPECT_GT(a->Points.at(0).X, x0);
}

// The hot handle of a selected door is drawn by its hover test on the control's surface;
// the widget still shows it after the move presented the workspace.
TEST_F(PlanViewMouseAids, AHotDoorHandleStaysOnTheWidget)
{
    auto *set = dynamic_cast<TWallSet *>(cad.NewShape(soWallset));
    ASSERT_NE(set, nullptr);
    auto *wall = NewShapeObject<TWall>(&cad);
    wall->FDicke = 0.24;
    wall->AddPoint(MyPoint(2, 3));
    wall->AddPoint(MyPoint(6, 3));
    set->AddWall(wall, false);
    cad.AddShape(set);
    std::unique_ptr<TBaseShape> door(cad.NewShape(soDoor));
    door->AddPoint(MyPoint(0, 0));
    door->AddPoint(MyPoint(1, 0));
    door->FCenterPointMode = cpmManual;
    door->FCenterPoint = MyPoint(0, 0);
    door->FTemp = 1;
    door->FDistToPivot = 1;
    door->FLaenge = 1;
    wall->AddShapeOnWall(door.get());
    wall->ShapesOnWall[0]->SetSelected(true);
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    cad.Repaint();

    // The handles lie beside the hinge end; the first row that has one is taken.
    bool found = false;
    for (int cm = -30; cm <= 30 && !found; cm += 3) {
        const QPoint at = px(3, 3 + float(cm) / 100);
        moveHeld(at, Qt::NoButton);
        if (cad.FObjectOnWallSelectedEdge == -1)
            continue;
        found = true;
        const QImage shot = view->grab().toImage();
        int hot = 0;
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy)
                hot += shot.pixelColor(at + QPoint(dx, dy)) == QColor(0xFF, 0x80, 0x40);
        EXPECT_GT(hot, 0) << "the hot handle's colour around the mouse";
    }
    EXPECT_TRUE(found);
}

} // namespace
