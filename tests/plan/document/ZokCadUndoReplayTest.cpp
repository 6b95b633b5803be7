// Undo and redo of recorded steps: the frame around a replay and the reversal of each kind,
// element by element with its own kind and numbers.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/Door.h"
#include "plan/shapes/PolyAngle.h"
#include "plan/shapes/Window.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace plan;
using namespace plantest;

namespace {

struct Replay : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TUndoRedoStack &stack = cad.UndoRedoStack();

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.MaxUndoableActions = 100;
    }
    TBaseShape *box(float x, float y)
    {
        return cad.AddShape(soRectangle, { MyPoint(x, y), MyPoint(x + 1, y + 1) });
    }
    QString order() const
    {
        QStringList names;
        for (const TBaseShape *s : cad.Shapes)
            names << s->FName;
        return names.join(QLatin1Char(','));
    }
    TBaseShape *named(const QString &AName) const
    {
        for (TBaseShape *s : cad.Shapes)
            if (s->FName == AName)
                return s;
        return nullptr;
    }
};

TEST_F(Replay, DeletingThreeShapesComesBackInOrderAndSelected)
{
    for (const char *name : { "A", "B", "C", "D", "E" })
        box(0, 0)->FName = QString::fromLatin1(name);
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    for (const char *name : { "B", "C", "E" })
        named(QString::fromLatin1(name))->SetSelected(true);
    const QByteArray before = planFileBytes(cad);
    stack.Clear();
    cad.DeleteSelectedShapes();
    ASSERT_EQ(stack.UndoCount(), 1);
    ASSERT_EQ(order(), QStringLiteral("A,D"));
    const QByteArray after = planFileBytes(cad);

    int counts = 0;
    TObject *countSender = nullptr;
    cad.OnShapesCountChanged = [&](TObject *s) {
        ++counts;
        countSender = s;
    };
    cad.UndoLastAction();
    EXPECT_EQ(order(), QStringLiteral("A,B,C,D,E"));
    EXPECT_TRUE(named("B")->Selected() && named("E")->Selected());
    EXPECT_EQ(planFileBytes(cad), before);
    EXPECT_EQ(counts, 1) << "once, after the replay";
    EXPECT_EQ(countSender, &stack);
    EXPECT_EQ(stack.UndoCount(), 0);
    ASSERT_EQ(stack.RedoCount(), 1) << "the re-inserts form one redo step";
    const TUndoRedoStackEntry &redo = stack.RedoList().back();
    EXPECT_EQ(redo.Elements.Count(), 3);
    EXPECT_EQ(redo.ActionID, uaCREATESHAPE);

    cad.ReDoLastAction();
    EXPECT_EQ(order(), QStringLiteral("A,D"));
    EXPECT_EQ(planFileBytes(cad), after);
    EXPECT_EQ(stack.UndoCount(), 1);
    EXPECT_EQ(stack.RedoCount(), 0);
    cad.UndoLastAction();
    EXPECT_EQ(planFileBytes(cad), before);
}

// Moves, turns and scalings merged into one step: every element goes back by its own numbers.
TEST_F(Replay, MergedTransformationsReverseElementByElement)
{
    TBaseShape *a = box(0, 0), *b = box(5, 5);
    const TArrMyPoint pa = a->Points, pb = b->Points;
    stack.Clear();
    {
        const TUndoGroupScope group(stack);
        cad.MoveShape(a, 1, 2);
        cad.MoveShape(b, -3, 0.5);
        cad.RotateShape(a, MyPoint(1, 1), 30);
        cad.RotateShape(b, MyPoint(6, 6), -45);
        cad.ScaleShape(a, MyPoint(0, 0), 2, 3);
        cad.SetVertexPos(b, 1, 9, 9);
    }
    ASSERT_EQ(stack.UndoCount(), 1);
    const TArrMyPoint ma = a->Points, mb = b->Points;
    cad.UndoLastAction();
    auto near = [](const TArrMyPoint &x, const TArrMyPoint &y) {
        if (x.size() != y.size())
            return false;
        for (int i = 0; i < x.size(); ++i)
            if (std::abs(x[i].X - y[i].X) > 1e-4 || std::abs(x[i].Y - y[i].Y) > 1e-4)
                return false;
        return true;
    };
    EXPECT_TRUE(near(a->Points, pa));
    EXPECT_TRUE(near(b->Points, pb));
    ASSERT_EQ(stack.RedoCount(), 1);
    EXPECT_EQ(stack.RedoList().back().Elements.Count(), 6);
    cad.ReDoLastAction();
    EXPECT_TRUE(near(a->Points, ma));
    EXPECT_TRUE(near(b->Points, mb));
}

TEST_F(Replay, PropertiesLayersAndMissingShapes)
{
    auto *poly = dynamic_cast<TPolyAngle *>(cad.NewShape(soPolyangle));
    poly->AddPoint(MyPoint(2, 2));
    poly->FRadiusX = poly->FRadiusY = 1;
    poly->Construct();
    cad.AddShape(poly);
    stack.Clear();
    cad.SetPolyAngleSides(poly, 9);
    cad.UndoLastAction();
    EXPECT_EQ(poly->Sides(), 8);
    ASSERT_EQ(stack.RedoCount(), 1);
    EXPECT_EQ(stack.RedoList().back().ActionID, uaCHANGEPROPERTY);
    const auto *snapshot
        = dynamic_cast<const TPolyAngle *>(stack.RedoList().back().Elements.Shapes[0].get());
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->Sides(), 9) << "the redo keeps the state the undo replaced";
    cad.ReDoLastAction();
    EXPECT_EQ(poly->Sides(), 9);

    // A deleted layer comes back with all it had, last in the list; a creation goes again.
    TLayer *layer = cad.AddLayer(cad.Layers, QStringLiteral("OG"), QString());
    layer->Visible = false;
    layer->Locked = true;
    layer->LineWidth = 0.5;
    layer->Brush.Color = 0x102030;
    layer->Pen.Color = 0x405060;
    layer->BrushColorIndex = 2;
    layer->ColorIndex = 4;
    const QString guid = layer->GUID;
    cad.AddLayer(cad.Layers, QStringLiteral("EG"), QString());
    stack.Clear();
    cad.DeleteLayer(layer);
    cad.UndoLastAction();
    ASSERT_EQ(cad.Layers.size(), 2);
    const TLayer *back = cad.Layers.last();
    EXPECT_EQ(back->GUID, guid);
    EXPECT_EQ(back->Name, QStringLiteral("OG"));
    EXPECT_FALSE(back->Visible);
    EXPECT_FALSE(back->Frozen);
    EXPECT_TRUE(back->Locked);
    EXPECT_EQ(back->LineWidth, 0.5);
    EXPECT_EQ(back->Brush.Color, 0x102030u);
    EXPECT_EQ(back->Pen.Color, 0x405060u);
    EXPECT_EQ(back->BrushColorIndex, 2);
    EXPECT_EQ(back->ColorIndex, 4);
    ASSERT_EQ(stack.RedoCount(), 1);
    EXPECT_EQ(stack.RedoList().back().ActionID, uaCREATELAYER);
    cad.ReDoLastAction();
    EXPECT_EQ(cad.Layers.size(), 1);

    // The shape of a creation step is gone already: nothing happens, the step goes.
    stack.Clear();
    stack.Push("x", uaCREATESHAPE, 0, 0, 0, 0, QString(), QString(), nullptr, "{GONE}", nullptr, 0,
        TScaleInfoEntry());
    const qsizetype count = cad.Shapes.size();
    cad.UndoLastAction();
    EXPECT_EQ(cad.Shapes.size(), count);
    EXPECT_EQ(stack.UndoCount(), 0);
    EXPECT_EQ(stack.RedoCount(), 0);
}

// One step of a plain shape, a door on one wall, a window on another and a wall: each element
// is reversed by its own kind, the openings go back onto their own walls.
TEST_F(Replay, MixedDeletionRestoresEachElementByItsOwnKind)
{
    TBaseShape *plain = box(10, 10);
    TWallSet *set1 = AddWallSet(cad, { MyPoint(0, 0), MyPoint(6, 0) });
    TWallSet *set2 = AddWallSet(cad, { MyPoint(0, 5), MyPoint(6, 5) });
    auto *door = dynamic_cast<TDoor *>(cad.NewShape(soDoor));
    door->AddPoint(MyPoint(1, 0));
    door->AddPoint(MyPoint(2, 0));
    set1->Walls[0]->AddShapeOnWall(door);
    delete door;
    auto *window = dynamic_cast<TWindow *>(cad.NewShape(soWindow));
    window->AddPoint(MyPoint(3, 5));
    window->AddPoint(MyPoint(4, 5));
    set2->Walls[0]->AddShapeOnWall(window);
    delete window;
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    plain->SetSelected(true);
    set1->Walls[0]->ShapesOnWall[0]->SetSelected(true);
    set2->Walls[0]->ShapesOnWall[0]->SetSelected(true);
    const QByteArray before = planFileBytes(cad);
    stack.Clear();
    cad.DeleteSelectedShapes();
    ASSERT_EQ(stack.UndoCount(), 1);
    EXPECT_TRUE(set1->Walls[0]->ShapesOnWall.isEmpty());
    EXPECT_TRUE(set2->Walls[0]->ShapesOnWall.isEmpty());
    const QByteArray after = planFileBytes(cad);
    cad.UndoLastAction();
    EXPECT_EQ(cad.Shapes.size(), 3) << "no opening comes back as a plan shape";
    ASSERT_EQ(set1->Walls[0]->ShapesOnWall.size(), 1);
    ASSERT_EQ(set2->Walls[0]->ShapesOnWall.size(), 1);
    EXPECT_EQ(cad.GetShapeType(set1->Walls[0]->ShapesOnWall[0]), soDoor);
    EXPECT_EQ(cad.GetShapeType(set2->Walls[0]->ShapesOnWall[0]), soWindow);
    EXPECT_EQ(planFileBytes(cad), before);
    cad.ReDoLastAction();
    EXPECT_EQ(planFileBytes(cad), after);
}

// Cuts of two, three and four elements: every split-off set goes on undo and comes back (at
// the bottom) on redo; the reverse step keeps the same snapshots.
TEST_F(Replay, WallCutsWithEverySplitOffSet)
{
    for (int extra : { 0, 1, 2 }) {
        SCOPED_TRACE(extra);
        while (!cad.Shapes.isEmpty())
            cad.FastDeleteShape(0);
        box(20, 20)->FName = "plain";
        TWallSet *set = AddWallSet(cad, { MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 4) });
        std::unique_ptr<TBaseShape> beforeCut(cad.NewShape(soWallset));
        beforeCut->Assign(set);
        // The cut: the set keeps its first wall, the others went to sets of their own.
        QList<TWallSet *> parts;
        for (int k = 0; k < extra; ++k)
            parts << AddWallSet(cad, { MyPoint(10.f + k, 0), MyPoint(10.f + k, 3) });
        while (set->Walls.size() > 1)
            delete set->Walls.takeLast();
        stack.Clear();
        {
            const TUndoGroupScope group(stack);
            cad.PushCutWallStep(0, beforeCut.get(), set->FGUID);
            cad.PushCutWallStep(1, set, set->FGUID);
            for (TWallSet *part : parts)
                cad.PushCutWallStep(2, part, part->FGUID);
        }
        const QByteArray after = planFileBytes(cad);
        cad.UndoLastAction();
        EXPECT_EQ(set->Walls.size(), 2);
        EXPECT_EQ(cad.Shapes.size(), 2) << "the split-off sets are gone";
        ASSERT_EQ(stack.RedoCount(), 1);
        const TUndoRedoStackEntry &reverse = stack.RedoList().back();
        EXPECT_EQ(reverse.ActionID, uaREVERSECUTWALL);
        EXPECT_EQ(reverse.Elements.Count(), 2 + extra);
        cad.ReDoLastAction();
        EXPECT_EQ(set->Walls.size(), 1);
        EXPECT_EQ(cad.Shapes.size(), 2 + extra);
        for (int k = 0; k < extra; ++k)
            EXPECT_EQ(cad.GetShapeType(cad.Shapes[k]), soWallset) << "at the bottom";
        ASSERT_EQ(stack.UndoCount(), 1);
        EXPECT_EQ(stack.UndoList().back().ActionID, uaCUTWALL);
        EXPECT_EQ(stack.UndoList().back().Elements.Count(), 2 + extra);
        if (extra == 0) {
            EXPECT_EQ(planFileBytes(cad), after);
        }
    }
}

// A weak reference to a shape that left the plan outside the control is not followed: the
// shape with the GUID is moved back.
TEST_F(Replay, WeakReferencesOnlyToLiveShapes)
{
    TBaseShape *a = box(0, 0);
    stack.Clear();
    cad.MoveShape(a, 2, 0);
    ASSERT_EQ(stack.UndoList().back().Elements.WeakRefs[0], a);
    // The shape leaves the plan without the control; a copy with its GUID takes its place.
    std::unique_ptr<TBaseShape> detached(cad.Shapes.takeAt(0));
    TBaseShape *copy = cad.NewShape(soRectangle);
    copy->Assign(detached.get());
    cad.Shapes.append(copy);
    const TArrMyPoint detachedPoints = detached->Points;
    cad.UndoLastAction();
    EXPECT_EQ(detached->Points, detachedPoints) << "the detached shape is not touched";
    EXPECT_NEAR(copy->Points[0].X, 0, 1e-6);
}

// Freeing a shape forgets every weak reference to it, also after older steps were trimmed
// and redo steps dropped.
TEST_F(Replay, FreedShapesLeaveNoWeakReferences)
{
    cad.MaxUndoableActions = 2;
    TBaseShape *a = box(0, 0);
    TBaseShape *b = box(3, 3);
    stack.Clear();
    for (int i = 0; i < 5; ++i)
        cad.MoveShape(a, 1, 0);
    cad.MoveShape(b, 1, 0);
    cad.UndoLastAction();
    cad.MoveShape(a, 0, 1); // drops the redo step
    ASSERT_GE(stack.UndoCount(), 2);
    cad.DeleteShape(cad.GetShapeID(a));
    for (const TUndoRedoStackEntry &step : stack.UndoList())
        for (const TBaseShape *ref : step.Elements.WeakRefs)
            EXPECT_NE(ref, a);
    // The steps of the freed shape find nothing and are skipped.
    while (stack.UndoCount() > 0)
        cad.UndoLastAction();
    EXPECT_EQ(cad.Shapes.size(), 2) << "the deletion came back";
}

// The frame's last step runs also after a replay that raises.
TEST_F(Replay, TheFrameEndsAlsoWhenAReplayRaises)
{
    TBaseShape *a = box(0, 0);
    stack.Clear();
    cad.MoveShape(a, 1, 1);
    cad.OnModifiedDocumentChanged = [](TObject *) { throw std::runtime_error("host failed"); };
    int counts = 0;
    cad.OnShapesCountChanged = [&](TObject *) { ++counts; };
    EXPECT_THROW(cad.UndoLastAction(), std::runtime_error);
    cad.OnModifiedDocumentChanged = nullptr;
    EXPECT_EQ(counts, 1);
    EXPECT_FALSE(stack.UndoRunning());
    EXPECT_FALSE(cad.FShapesCountEventMutex);
    EXPECT_EQ(stack.RedoGroupIndex(), 0);
    // An empty list runs the frame too.
    stack.Clear();
    cad.UndoLastAction();
    EXPECT_EQ(counts, 2);
}

} // namespace
