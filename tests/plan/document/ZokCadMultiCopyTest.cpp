// The multi-copy preview: where the linear, matrix and radial copies go, that copies are
// found again and moved rather than made anew, the [+] and [-] keys, and that neither the
// preview nor the keys leave an undo step.
#include "tests/plan/files/PlanFileFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

struct MultiCopy : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TBaseShape *source = nullptr;
    QStringList hints;

    void SetUp() override
    {
        cad.SetRatio(100);
        // A triangle: a copy that turned would show in its points.
        source = cad.AddShape(soPolyLine, { MyPoint(1, 1), MyPoint(2, 1), MyPoint(1, 3) });
        source->SetSelected(true);
        cad.UndoRedoStack().Clear();
        cad.OnSetHintMessage = [this](TObject *, const QString &h) { hints << h; };
    }
    void start(TOperationMode AMode, int ACount, TMyPoint AFrom, TMyPoint ATo)
    {
        cad.SetOperationMode(AMode);
        cad.MultiCopyInfo.Count = ACount;
        cad.MultiCopyInfo.StartPt = AFrom;
        cad.MultiCopyInfo.EndPt = ATo;
        cad.MultiCopyInfo.Activ = 2;
        hints.clear();
    }
    // The copies of a shape by their index.
    QList<TBaseShape *> copiesOf(const TBaseShape *AShape) const
    {
        QList<TBaseShape *> result;
        for (TBaseShape *op : cad.OperationShapes)
            if (op->FGUID == AShape->FGUID) {
                if (result.size() <= op->FTemp)
                    result.resize(op->FTemp + 1);
                EXPECT_EQ(result[op->FTemp], nullptr) << "one copy per index";
                result[op->FTemp] = op;
            }
        return result;
    }
    static void expectNear(TMyPoint AGot, double X, double Y)
    {
        EXPECT_NEAR(AGot.X, X, 1e-4);
        EXPECT_NEAR(AGot.Y, Y, 1e-4);
    }
    // The copy is the source moved: every point by the same offset.
    void expectTranslated(const TBaseShape *ACopy) const
    {
        ASSERT_EQ(ACopy->Points.size(), source->Points.size());
        const double dx = ACopy->Points[0].X - source->Points[0].X;
        const double dy = ACopy->Points[0].Y - source->Points[0].Y;
        for (qsizetype i = 1; i < source->Points.size(); ++i) {
            EXPECT_NEAR(ACopy->Points[i].X - source->Points[i].X, dx, 1e-4) << i;
            EXPECT_NEAR(ACopy->Points[i].Y - source->Points[i].Y, dy, 1e-4) << i;
        }
    }
};

TEST_F(MultiCopy, LinearCopiesStepAlongTheDragLine)
{
    const TMyPoint T = source->GetTopLeft();
    start(omMultiCopyLinear, 3, MyPoint(0, 0), MyPoint(2, 1));
    cad.UpdateMultiCopyPreview();
    const QList<TBaseShape *> copies = copiesOf(source);
    ASSERT_EQ(copies.size(), 3);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        expectNear(copies[k]->GetTopLeft(), T.X + 2.0 * (k + 1), T.Y + 1.0 * (k + 1));
        EXPECT_FALSE(copies[k]->Selected());
        expectTranslated(copies[k]);
    }
    EXPECT_EQ(hints.size(), 3) << "a hint with every copy made";
}

// Count 3 gives 9 copies in row order: each row starts on the drag line and runs at right
// angles to it, one drag length apart.
TEST_F(MultiCopy, MatrixCopiesFillRowsFromTheDragLine)
{
    const TMyPoint T = source->GetTopLeft();
    start(omMultiCopyMatrix, 3, MyPoint(0, 0), MyPoint(3, 4)); // length 5
    cad.UpdateMultiCopyPreview();
    const QList<TBaseShape *> copies = copiesOf(source);
    ASSERT_EQ(copies.size(), 9);
    // The drag direction (0.6, 0.8) turned by -90 degrees on the screen: (0.8, -0.6).
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            SCOPED_TRACE(::testing::Message() << "row " << row << " column " << col);
            const double rx = T.X + 3.0 * (row + 1), ry = T.Y + 4.0 * (row + 1);
            expectNear(copies[row * 3 + col]->GetTopLeft(), rx + 5.0 * col * 0.8,
                ry - 5.0 * col * 0.6);
            expectTranslated(copies[row * 3 + col]);
        }
}

// Count 3 turns the start point by 90, 180 and 270 degrees about the end point; the copies
// move there without turning.
TEST_F(MultiCopy, RadialCopiesCircleTheEndPointKeepingTheirOrientation)
{
    const TMyPoint T = source->GetTopLeft();
    const TMyPoint S = MyPoint(10, 5);
    start(omMultiCopyRadial, 3, S, MyPoint(6, 5));
    cad.UpdateMultiCopyPreview();
    const QList<TBaseShape *> copies = copiesOf(source);
    ASSERT_EQ(copies.size(), 3);
    const double at[3][2] = { { 6, 9 }, { 2, 5 }, { 6, 1 } };
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        expectNear(copies[k]->GetTopLeft(), at[k][0] + (T.X - S.X), at[k][1] + (T.Y - S.Y));
        expectTranslated(copies[k]);
    }
}

// A rebuild finds every copy by GUID and index and moves it; each selected shape has its
// own copies; nothing reaches the undo history, and the block is what it was.
TEST_F(MultiCopy, RebuildsMoveTheSameCopiesAndRecordNothing)
{
    TBaseShape *second = cad.AddShape(soRectangle, { MyPoint(20, 20), MyPoint(22, 21) });
    second->SetSelected(true);
    cad.AddShape(soRectangle, { MyPoint(30, 30), MyPoint(31, 31) }); // not selected
    cad.UndoRedoStack().Clear();
    start(omMultiCopyLinear, 2, MyPoint(0, 0), MyPoint(1, 0));
    cad.UpdateMultiCopyPreview();
    ASSERT_EQ(cad.OperationShapes.size(), 4);
    const QList<TBaseShape *> first = copiesOf(source);
    const QList<TBaseShape *> others = copiesOf(second);
    EXPECT_EQ(first.size(), 2);
    EXPECT_EQ(others.size(), 2);

    hints.clear();
    cad.MultiCopyInfo.EndPt = MyPoint(0, 3);
    cad.UpdateMultiCopyPreview();
    EXPECT_EQ(cad.OperationShapes.size(), 4);
    EXPECT_EQ(copiesOf(source), first);
    EXPECT_EQ(copiesOf(second), others);
    EXPECT_TRUE(hints.isEmpty());
    expectNear(others[1]->GetTopLeft(), second->GetTopLeft().X, second->GetTopLeft().Y + 6);

    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
    EXPECT_FALSE(cad.UndoBlocked());
    cad.SetUndoBlocked(true);
    cad.UpdateMultiCopyPreview();
    EXPECT_TRUE(cad.UndoBlocked()) << "a block of the caller stays";
    cad.SetUndoBlocked(false);
}

// [+] on either keyboard adds a copy, [-] takes one away but never the last; both rebuild the
// preview from scratch. Other keys and tools leave everything alone.
TEST_F(MultiCopy, PlusAndMinusKeysChangeTheCount)
{
    start(omMultiCopyLinear, 1, MyPoint(0, 0), MyPoint(1, 0));
    cad.UpdateMultiCopyPreview();
    const struct
    {
        std::uint16_t Key;
        bool Taken;
        int Count;
    } keys[] = { { 109, true, 1 }, { 189, true, 1 }, { 107, true, 2 }, { 187, true, 3 },
        { 109, true, 2 }, { 65, false, 2 }, { 189, true, 1 }, { 189, true, 1 } };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.Key);
        EXPECT_EQ(cad.MultiCopyCountKey(k.Key), k.Taken);
        EXPECT_EQ(cad.MultiCopyInfo.Count, k.Count);
        EXPECT_EQ(copiesOf(source).size(), k.Count);
        EXPECT_EQ(cad.OperationShapes.size(), k.Count);
    }
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);

    for (const TOperationMode mode : { omMultiCopyMatrix, omMultiCopyRadial }) {
        start(mode, 2, MyPoint(0, 0), MyPoint(1, 0));
        EXPECT_TRUE(cad.MultiCopyCountKey(107));
        EXPECT_EQ(cad.MultiCopyInfo.Count, 3);
    }
    EXPECT_EQ(cad.OperationShapes.size(), 3) << "radial: one copy per count";
    cad.SetOperationMode(omSelecting);
    EXPECT_FALSE(cad.MultiCopyCountKey(107));
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
}

} // namespace
