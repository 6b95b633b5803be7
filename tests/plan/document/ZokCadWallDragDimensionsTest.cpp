// The parallel drag of one wall of a set, as the mouse does it: the neighbouring wall that
// the drag lengthens or shortens is dimensioned on the view while the mouse moves.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

// The dimension pen of the control's length labels.
const QColor dimensionInk(0x4D, 0x58, 0x66);

struct WallDragDimensions : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.UseObjectSnap = false;
        cad.ShowGrid = false;
        cad.SetOperationMode(omSelecting);
        cad.SetClientSize(800, 600);
        cad.Paint();
    }
    QPoint px(float x, float y) const
    {
        const TMyPoint p = cad.DrawPointFromLogical(MyPoint(x, y));
        return QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
    }
    void mouse(int AWhat, float x, float y)
    {
        const QPoint p = px(x, y);
        if (AWhat == 0)
            cad.MouseMove(AWhat == 0 && cad.OperationMode() == omMoveWall ? ssLeft : 0, p.x(),
                p.y());
        else if (AWhat == 1)
            cad.MouseDown(mbLeft, ssLeft, p.x(), p.y());
        else
            cad.MouseUp(mbLeft, 0, p.x(), p.y());
    }
    // The pixels of the dimension pen in a column between two rows.
    int inkInColumn(const QImage &AImage, int x, int y1, int y2) const
    {
        int n = 0;
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
            n += AImage.pixelColor(x, y) == dimensionInk;
        return n;
    }
    int inkInRow(const QImage &AImage, int y, int x1, int x2) const
    {
        int n = 0;
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
            n += AImage.pixelColor(x, y) == dimensionInk;
        return n;
    }
};

TEST_F(WallDragDimensions, TheLengthenedNeighbourIsDimensionedWhileTheMouseMoves)
{
    // An L of two walls; the top wall is dragged 1 m down, so the right wall now runs from
    // y = 3 to y = 5.
    TWallSet *set = AddWallSet(cad, { MyPoint(2, 2), MyPoint(6, 2), MyPoint(6, 5) });
    cad.Paint();
    // The first press selects the set, the second its wall, the third starts the drag.
    for (int i = 0; i < 3; ++i) {
        mouse(0, 4, 2);
        mouse(1, 4, 2);
        if (i < 2)
            mouse(2, 4, 2);
    }
    ASSERT_EQ(cad.OperationMode(), omMoveWall);
    ASSERT_TRUE(set->Walls.at(0)->Selected());
    const int undoBefore = cad.UndoRedoStack().UndoCount();
    mouse(0, 4, 2.5f);
    mouse(0, 4, 3);
    const QImage shot = cad.ControlSurface().copy();
    ASSERT_TRUE(shot.save(QDir(testsupport::artifactsDir(QStringLiteral("plan")))
                              .filePath(QStringLiteral("wall-drag-dimensions.png"))));

    // The right wall now runs from y = 3 to y = 5 (its faces a little longer). Its dimension
    // line runs beside it, 35 px from the wall's faces (25 px to the line's foot, 10 more),
    // on one side only, between arrow heads 15 px long; the label's box interrupts it.
    const QPoint top = px(6, 3), bottom = px(6, 5);
    ASSERT_GT(bottom.y() - top.y(), 60);
    int best = -1, bestInk = 0;
    for (int x = top.x() - 60; x <= top.x() + 60; ++x) {
        const int ink = inkInColumn(shot, x, top.y() + 16, bottom.y() - 16);
        if (ink > bestInk) {
            best = x;
            bestInk = ink;
        }
    }
    const int offset = best - top.x();
    EXPECT_GE(std::abs(offset), 30) << offset;
    EXPECT_LE(std::abs(offset), 45) << offset;
    EXPECT_GE(bestInk, (bottom.y() - top.y() - 31) * 2 / 3);
    // The extension lines run from the wall's ends across the dimension line; the top one lies
    // in the row of the mouse, whose cross-hair is drawn over it.
    int extensions = 0;
    for (int y = top.y() - 6; y <= bottom.y() + 6; ++y)
        extensions += inkInRow(shot, y, top.x() + (offset > 0 ? 8 : -8), best) >= std::abs(offset) - 12;
    EXPECT_GE(extensions, 1);
    // Nothing on the other side, and nothing beside the top wall, which has no wall before it.
    int elsewhere = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == dimensionInk
                && (offset > 0 ? x < top.x() - 8 : x > top.x() + 8))
                ++elsewhere;
    EXPECT_EQ(elsewhere, 0);

    // The release makes the drag one undo step, and the plan shows no dimension any more.
    mouse(2, 4, 3);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    cad.Paint();
    const QImage after = cad.ControlSurface().copy();
    EXPECT_EQ(inkInColumn(after, best, top.y() + 16, bottom.y() - 16), 0);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), undoBefore + 1);
}

} // namespace
