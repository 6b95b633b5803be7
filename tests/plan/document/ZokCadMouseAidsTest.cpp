// The control's mouse handlers with the editing aids, without a window: the multi-copy
// tools' moves and a press on the shown tree menu.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/QuickMenu2.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

struct ZokCadMouseAids : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.UseObjectSnap = false;
        cad.UseGrid = false;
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
};

// The radial tool starts at the selection's top-left corner on its first move and shows the
// copies at once; without a selection its start follows the mouse and nothing is copied.
// No move records a step.
TEST_F(ZokCadMouseAids, MultiCopyMovesSetTheirPointsAndBuildTheCopies)
{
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
TEST_F(ZokCadMouseAids, APressOnTheTreeRunsTheRowAndHidesTheTree)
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
