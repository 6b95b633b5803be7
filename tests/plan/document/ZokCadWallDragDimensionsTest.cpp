// The parallel drag of one wall of a set, as the mouse does it: the neighbouring wall that
// the drag lengthens or shortens is dimensioned on the view while the mouse moves.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"
#include "tests/support/TestSupport.h"

#include "plan/core/GraphicOps.h"
#include "platform/canvas/RecordingCanvas.h"

#include <QDir>
#include <QFontMetrics>
#include <QTransform>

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
    // The first press at (4, 2) selects the set, the second its wall, the third starts the
    // drag.
    void startDragOfTheTopWall()
    {
        for (int i = 0; i < 3; ++i) {
            mouse(0, 4, 2);
            mouse(1, 4, 2);
            if (i < 2)
                mouse(2, 4, 2);
        }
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
    startDragOfTheTopWall();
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

// The label of the neighbour's dimension while the mouse drags the wall: the text the
// dimension routine writes for the neighbour's new length, at the place it gives, with ink
// on the view within a pixel of every glyph and no text ink beside them.
TEST_F(WallDragDimensions, TheNeighboursLengthIsLabelledBesideItWhileTheMouseMoves)
{
    AddWallSet(cad, { MyPoint(2, 2), MyPoint(6, 2), MyPoint(6, 5) });
    cad.Paint();
    startDragOfTheTopWall();
    ASSERT_EQ(cad.OperationMode(), omMoveWall);
    const QImage plain = cad.ControlSurface().copy();
    mouse(0, 4, 2.5f);
    mouse(0, 4, 3);
    const QImage shot = cad.ControlSurface().copy();

    // The neighbour's moved ends as the drag computes them for the snapped mouse point, and
    // the calls its dimension makes there.
    TMySPoint a1, b1, a2, b2;
    cad.MoveWallParallel(
        TMySPoint { cad.FSnapPt.X, cad.FSnapPt.Y }, cad.OperationShapes, a1, b1, a2, b2);
    ASSERT_NE(a2.X, -1);
    ASSERT_NE(b2.X, -1);
    platform::canvas::TRecordingCanvas canvas(shot.width(), shot.height());
    canvas.SetPixelsPerInch(96);
    canvas.Font().Name = QStringLiteral("Arial");
    DrawLengthDimension(canvas, cad.DrawPointFromLogical(a2), cad.DrawPointFromLogical(b2),
        std::hypot(b2.X - a2.X, b2.Y - a2.Y), true, 25, std::uint8_t(cad.Accuracy));
    const auto texts = canvas.CallsNamed(QStringLiteral("TextOut"));
    ASSERT_EQ(texts.size(), 1);
    const auto &label = texts.first();
    EXPECT_EQ(label.Text, QStringLiteral("2,01 m")) << label.Text.toStdString();
    // Beside the right wall, which runs down the view.
    EXPECT_GT(label.Args[0], px(6, 3).x() + 20);
    EXPECT_GT(label.Args[1], px(6, 3).y());
    EXPECT_LT(label.Args[1], px(6, 5).y());

    const QFontMetrics metrics(canvas.ToQFont());
    QTransform turn;
    turn.translate(label.Args[0], label.Args[1]);
    turn.rotate(-label.Escapement / 10.0);
    QList<QRect> boxes;
    for (int i = 0; i < label.Text.size(); ++i) {
        if (label.Text.at(i).isSpace())
            continue;
        const QRect box = turn.mapRect(metrics.boundingRect(label.Text.at(i))
                                           .translated(metrics.horizontalAdvance(label.Text.left(i)),
                                               metrics.ascent()))
                              .adjusted(-1, -1, 1, 1);
        boxes << box;
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                n += shot.valid(x, y) && shot.pixel(x, y) != plain.pixel(x, y)
                    && shot.pixelColor(x, y) != dimensionInk;
        EXPECT_GT(n, 0) << "glyph " << i << " of " << label.Text.toStdString();
    }
    const QRect around = turn.mapRect(QRect(0, 0, canvas.TextWidth(label.Text), metrics.height()))
                             .adjusted(-3, -3, 3, 3);
    int stray = 0;
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x) {
            if (!shot.valid(x, y) || shot.pixel(x, y) == plain.pixel(x, y)
                || shot.pixelColor(x, y) == dimensionInk)
                continue;
            const bool out = std::none_of(
                boxes.cbegin(), boxes.cend(), [&](const QRect &b) { return b.contains(x, y); });
            stray += out;
        }
    EXPECT_EQ(stray, 0);
    mouse(2, 4, 3);
}

} // namespace
