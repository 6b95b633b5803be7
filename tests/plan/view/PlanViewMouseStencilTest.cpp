// A stencil symbol placed with the mouse in the plan view: the paste tool takes it, the
// moves carry it to the snapped point and the click inserts it as one paste step.
#include "tests/plan/view/PlanViewMouseFixture.h"

#include <QTemporaryDir>

using namespace plan;
using namespace plantest;

namespace {

struct PlanViewMouseStencil : PlanViewMouse
{
    QTemporaryDir dir;

    // A stencil of one rectangle whose box is 4 x 2 m, away from the origin.
    QString boxStencil()
    {
        TZokCad s(&platform::canvas::ConverterScreenDensity());
        s.AddShape(soRectangle, { MyPoint(10, 20), MyPoint(14, 22) });
        const QString file = dir.filePath(QStringLiteral("box.zokshp"));
        s.SaveShapesToFile(s.Shapes, file, false);
        return file;
    }
};

TEST_F(PlanViewMouseStencil, AStencilLandsWithItsCornerOnTheSnappedPointAsOnePasteStep)
{
    const std::array<QString, 10> texts {};
    cad.UseGrid = true;
    cad.SnapWidth = 0.5;
    cad.PasteShapeFromStencil(boxStencil(), QStringLiteral("Kasten"), 0, false, -2, texts);
    ASSERT_EQ(cad.OperationMode(), omPasteFromStencil);
    ASSERT_EQ(cad.OperationShapes.size(), 1);
    const TMyPoint tl0 = cad.OperationShapes.at(0)->GetTopLeft();
    const TMyPoint rb0 = cad.OperationShapes.at(0)->GetRightBottom();
    const double w = rb0.X - tl0.X;
    const double h = rb0.Y - tl0.Y;
    ASSERT_GT(w, 0.1);

    // Off the grid by a little, so that the corner lands on the grid point (5, 3).
    const QPoint at = px(5.1f, 3.15f);
    TMyPoint snapped;
    bool objectSnapped = false;
    cad.SnapPoint(cad.LogicalFromDrawPoint(MyPoint(float(at.x()), float(at.y()))), snapped,
        objectSnapped);
    ASSERT_NEAR(snapped.X, 5, 1e-5);
    ASSERT_NEAR(snapped.Y, 3, 1e-5);

    moveHeld(px(3, 2), Qt::NoButton);
    moveHeld(at, Qt::NoButton);
    EXPECT_NEAR(cad.OperationShapes.at(0)->GetTopLeft().X, 5, 1e-4) << "the moves carry it";
    EXPECT_TRUE(cad.Shapes.isEmpty()) << "nothing is in the plan before the click";
    press(at);
    release(at);

    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.OperationShapes.isEmpty());
    ASSERT_EQ(cad.Shapes.size(), 1);
    const TBaseShape *placed = cad.Shapes.at(0);
    EXPECT_NEAR(placed->GetTopLeft().X, 5, 1e-4);
    EXPECT_NEAR(placed->GetTopLeft().Y, 3, 1e-4);
    EXPECT_NEAR(placed->GetRightBottom().X - placed->GetTopLeft().X, w, 1e-4);
    EXPECT_NEAR(placed->GetRightBottom().Y - placed->GetTopLeft().Y, h, 1e-4);
    const auto &steps = cad.UndoRedoStack().UndoList();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps.back().ActionID, uaPASTE);

    cad.UndoLastAction();
    EXPECT_TRUE(cad.Shapes.isEmpty()) << "the one step takes the symbol back";
}

} // namespace
