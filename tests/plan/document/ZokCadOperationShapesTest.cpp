// Working copies of plan shapes: a source freed while copies exist leaves no copy pointing
// at it.
#include "tests/plan/files/PlanFileFixture.h"

#include <gtest/gtest.h>

using namespace plan;
using namespace plantest;

namespace {

struct OperationShapes : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    void SetUp() override { cad.SetRatio(100); }
    TBaseShape *box(float x)
    {
        return cad.AddShape(soRectangle, { MyPoint(x, 0), MyPoint(x + 1, 1) });
    }
};

// Deleting the source, undoing its creation, and a Clear: every way a plan shape is freed
// clears the copies' source and the hovered mark naming it; copies of other shapes keep theirs.
TEST_F(OperationShapes, FreedSourcesLeaveNoPointerBehind)
{
    const struct
    {
        const char *Name;
        std::function<void(TZokCad &, TBaseShape *)> Free;
    } ways[] = {
        { "DeleteShape", [](TZokCad &c, TBaseShape *s) { c.DeleteShape(s->FGUID); } },
        { "undo of its creation",
            [](TZokCad &c, TBaseShape *) {
                c.UndoLastAction();
            } },
        { "FastDeleteShape", [](TZokCad &c, TBaseShape *s) { c.FastDeleteShape(c.GetShapeID(s)); } },
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.Name);
        cad.ClearOperationShapes();
        while (!cad.Shapes.isEmpty())
            cad.FastDeleteShape(0);
        TBaseShape *kept = box(5);
        cad.UndoRedoStack().Clear();
        std::unique_ptr<TBaseShape> model(cad.NewShape(soRectangle));
        model->AddPoint(MyPoint(0, 0));
        model->AddPoint(MyPoint(1, 1));
        TBaseShape *source = cad.InsertCopyAtIndex(model.get(), 0);
        cad.AddOperationShape(source);
        cad.AddOperationShape(kept);
        cad.AddOperationShape(source);
        cad.LastOperationMarkShape = source;
        way.Free(cad, source);
        ASSERT_EQ(cad.Shapes.size(), 1);
        ASSERT_EQ(cad.OperationShapes.size(), 3);
        EXPECT_EQ(cad.OperationShapes[0]->RefShape, nullptr);
        EXPECT_EQ(cad.OperationShapes[1]->RefShape, kept);
        EXPECT_EQ(cad.OperationShapes[2]->RefShape, nullptr);
        EXPECT_EQ(cad.LastOperationMarkShape, nullptr);
    }
    cad.Clear();
    EXPECT_EQ(cad.OperationShapes[1]->RefShape, nullptr) << "a Clear frees every source";
    cad.ClearOperationShapes();
    EXPECT_TRUE(cad.OperationShapes.isEmpty());
}

} // namespace
