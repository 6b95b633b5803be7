// Group then Ungroup of 10,000 selected shapes, beside copying them into a group and removing
// them from the list in one pass.
#include "plan/document/ZokCad.h"
#include "plan/shapes/GroupedObject.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

using namespace plan;

namespace {

constexpr int shapeCount = 10000;

struct GroupPlan
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    GroupPlan()
    {
        cad.SetRatio(100);
        cad.MaxUndoableActions = 20;
        for (int i = 0; i < shapeCount; ++i) {
            const float x = float(i % 100), y = float(i / 100);
            cad.AddShape(soRectangle, { MyPoint(x, y), MyPoint(x + 0.5f, y + 0.5f) });
        }
        cad.DoPreCalc_VisibilityAndModifiableCheck();
    }
};

void BM_GroupThenUngroup(benchmark::State &state)
{
    GroupPlan p;
    for (auto _ : state) {
        TArrMyShapes selected = p.cad.Shapes;
        const QString guid = p.cad.Group(selected, QString(), 0);
        p.cad.Ungroup(dynamic_cast<TGroupedObject *>(p.cad.GetShapeByGUID(guid)), false);
        if (p.cad.Shapes.size() != shapeCount)
            state.SkipWithError("the shapes did not come back");
        state.PauseTiming();
        p.cad.UndoRedoStack().Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_GroupThenUngroup)->Unit(benchmark::kMillisecond);

// The floor: a copy of every shape into a group, the originals removed in one pass; then a
// copy of every child back into the list and the group freed.
void BM_CopyIntoAGroupAndBack(benchmark::State &state)
{
    GroupPlan p;
    for (auto _ : state) {
        auto *group = dynamic_cast<TGroupedObject *>(p.cad.NewShape(soGroup));
        for (const TBaseShape *s : std::as_const(p.cad.Shapes)) {
            TBaseShape *copy = p.cad.NewShape(p.cad.GetShapeType(s));
            copy->Assign(s);
            group->AddShape(copy);
        }
        qDeleteAll(p.cad.Shapes);
        p.cad.Shapes.clear();
        p.cad.Shapes.append(group);
        TArrMyShapes back;
        back.reserve(group->Childs().size());
        for (const TBaseShape *c : group->Childs()) {
            TBaseShape *copy = p.cad.NewShape(p.cad.GetShapeType(c));
            copy->Assign(c);
            back.append(copy);
        }
        delete group;
        p.cad.Shapes = back;
        benchmark::DoNotOptimize(p.cad.Shapes.data());
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_CopyIntoAGroupAndBack)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
