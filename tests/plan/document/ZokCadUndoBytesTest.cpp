// The replay of a deleted selection puts the step's own snapshots back into the plan: the
// step hands over exactly the snapshot asked for, once, and frees the rest with itself.
#include "tests/plan/files/PlanFileFixture.h"

#include <gtest/gtest.h>

using namespace plan;
using namespace plantest;

namespace {

TEST(UndoSnapshotsTaken, TheNewestStepHandsOverTheSnapshotAskedForOnce)
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    cad.SetRatio(100);
    for (int i = 0; i < 4; ++i)
        cad.AddShape(soRectangle, { MyPoint(i, 0), MyPoint(i + 0.5f, 1) });
    TUndoRedoStack &stack = cad.UndoRedoStack();
    stack.Clear();
    {
        const TUndoGroupScope group(stack);
        for (int i = 3; i >= 1; --i)
            cad.DeleteShape(i);
    }
    ASSERT_EQ(stack.UndoCount(), 1);
    const TUndoRedoStackShapesArray &e = stack.UndoList().back().Elements;
    ASSERT_EQ(e.Count(), 3);
    const TBaseShape *first = e.Shapes[0].get(), *second = e.Shapes[1].get();
    const struct
    {
        const char *Name;
        bool UndoList;
        int Element;
        const TBaseShape *Snapshot;
    } refused[] = {
        { "another element's snapshot", true, 0, second },
        { "no snapshot", true, 0, nullptr },
        { "before the first element", true, -1, first },
        { "after the last element", true, 3, first },
        { "the empty redo list", false, 0, first },
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(stack.TakeNewestSnapshot(c.UndoList, c.Element, c.Snapshot), nullptr);
        EXPECT_EQ(e.Shapes[0].get(), first);
    }
    std::unique_ptr<TBaseShape> taken(stack.TakeNewestSnapshot(true, 0, first));
    EXPECT_EQ(taken.get(), first);
    EXPECT_EQ(e.Shapes[0], nullptr);
    EXPECT_EQ(e.FGUIDS.size(), 3u) << "the element keeps its other fields";
    EXPECT_EQ(stack.TakeNewestSnapshot(true, 0, first), nullptr) << "only once";
    // The step frees the snapshots it still holds, and not the one handed over.
    stack.Clear();
    EXPECT_EQ(taken->Points.size(), 2);
}

// Undo of a deleted selection among kept shapes, redo, undo again: the plan files before and
// after, byte for byte, while the re-inserted shapes are the steps' former snapshots.
TEST(UndoSnapshotsTaken, ADeletedSelectionComesBackAsThePlanFileBefore)
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    cad.SetRatio(100);
    for (int i = 0; i < 12; ++i) {
        TBaseShape *s = cad.AddShape(soRectangle, { MyPoint(i, 0), MyPoint(i + 0.5f, 1) });
        s->FName = QStringLiteral("s%1").arg(i);
    }
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    for (int i : { 0, 3, 4, 7, 11 })
        cad.Shapes[i]->SetSelected(true);
    cad.UndoRedoStack().Clear();
    const QByteArray before = planFileBytes(cad);
    cad.DeleteSelectedShapes();
    const QByteArray after = planFileBytes(cad);
    ASSERT_EQ(cad.Shapes.size(), 7);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<const TBaseShape *> snapshots;
        for (const TUndoSnapshot &s : cad.UndoRedoStack().UndoList().back().Elements.Shapes)
            snapshots.push_back(s.get());
        cad.UndoLastAction();
        EXPECT_TRUE(planFileBytes(cad) == before);
        for (const TBaseShape *s : snapshots)
            EXPECT_TRUE(cad.Shapes.contains(const_cast<TBaseShape *>(s)));
        cad.ReDoLastAction();
        EXPECT_TRUE(planFileBytes(cad) == after);
    }
}

} // namespace
