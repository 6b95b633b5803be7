// The view shows the control's pointer and paints at once when the control asks for it.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/view/PlanViewWidget.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QTest>

using namespace plan;
using namespace plantest;

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int Count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

// A selected shape that answers with a fixed handle.
class THandleShape : public TBaseShape
{
public:
    using TBaseShape::TBaseShape;
    int CheckMouseIfOverOpMark(const TMyPoint &, platform::canvas::TRect &) override { return 0; }
};

struct PlanViewMode : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    std::unique_ptr<PlanViewWidget> view;
    PaintCounter paints;

    void SetUp() override
    {
        cad.SetRatio(100);
        view = std::make_unique<PlanViewWidget>(cad);
        view->resize(400, 300);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QCoreApplication::processEvents();
        view->installEventFilter(&paints);
    }
};

TEST_F(PlanViewMode, PointerFollowsTheControl)
{
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    cad.SetOperationMode(omPanningExtern);
    EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor);

    auto *shape = new THandleShape(&cad);
    cad.AddShape(shape);
    shape->SetSelected(true);
    shape->FPreCalcActive = true;
    TBaseShape *found = nullptr;
    int mark = -1;
    cad.CheckOperationMarkHover(MyPoint(1, 1), found, mark);
    EXPECT_EQ(mark, 0);
    EXPECT_EQ(view->cursor().shape(), Qt::SizeFDiagCursor);

    const std::pair<TCursor, Qt::CursorShape> map[] = { { crDefault, Qt::ArrowCursor },
        { crHandPoint, Qt::PointingHandCursor }, { crSizeNWSE, Qt::SizeFDiagCursor },
        { crSizeNESW, Qt::SizeBDiagCursor }, { crSizeNS, Qt::SizeVerCursor },
        { crSizeWE, Qt::SizeHorCursor }, { crVSplit, Qt::SplitVCursor },
        { crHSplit, Qt::SplitHCursor }, { crHourGlass, Qt::WaitCursor },
        { crNone, Qt::BlankCursor } };
    for (const auto &[c, shapeOf] : map) {
        cad.SetCursor(c);
        EXPECT_EQ(view->cursor().shape(), shapeOf) << int(c);
    }
}

// Entering a wall-modifying mode with see-through walls paints the view once, at once (no
// event loop in between); other modes do not paint.
TEST_F(PlanViewMode, WallModesRepaintTheViewOnce)
{
    cad.DrawTransparentWallsWhenModifyWalls = true;
    paints.Count = 0;
    cad.SetOperationMode(omPipette);
    EXPECT_EQ(paints.Count, 0);
    cad.SetOperationMode(omWall);
    EXPECT_EQ(paints.Count, 1);
    EXPECT_TRUE(cad.FDrawWallsSemiTransparentMUTEX);

    // After the view is gone the control paints nothing.
    view.reset();
    cad.SetOperationMode(omCutWall);
    cad.Repaint();
    EXPECT_EQ(paints.Count, 1);
}

} // namespace
