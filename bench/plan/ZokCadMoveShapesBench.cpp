// One mouse step of a drag of 10,000 working copies (plain shapes, groups and wall sets
// mixed) through MoveShapesRelative, beside one loop that sets every point of each copy (and
// of its children and walls) to its source's plus the offset.
#include "plan/core/RawVariant.h"
#include "plan/document/ZokCad.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Wall.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

using namespace plan;

namespace {

constexpr int copyCount = 10000;

TBaseShape *rectangle(TZokCad &ACad, float x, float y)
{
    TBaseShape *s = ACad.NewShape(soRectangle);
    for (const TMyPoint &p :
        { MyPoint(x, y), MyPoint(x + 0.5f, y), MyPoint(x + 0.5f, y + 0.5f), MyPoint(x, y + 0.5f) })
        s->AddPoint(p);
    return s;
}

// Every tenth shape a group of three rectangles, every tenth (offset by five) a wall set of
// three walls, the others rectangles; all selected and copied as a drag copies them.
struct DragPlan
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    DragPlan()
    {
        cad.SetRatio(100);
        for (int i = 0; i < copyCount; ++i) {
            const float x = float(i % 100) * 2, y = float(i / 100) * 2;
            if (i % 10 == 0) {
                auto *group = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
                for (int k = 0; k < 3; ++k)
                    group->AddShape(rectangle(cad, x + 0.5f * float(k), y));
                cad.AddShape(group);
            } else if (i % 10 == 5) {
                auto *set = dynamic_cast<TWallSet *>(cad.NewShape(soWallset));
                const TMyPoint corners[]
                    = { MyPoint(x, y), MyPoint(x + 1, y), MyPoint(x + 1, y + 1), MyPoint(x, y + 1) };
                for (int k = 0; k < 3; ++k) {
                    auto *wall = NewShapeObject<TWall>(&cad);
                    wall->AddPoint(corners[k]);
                    wall->AddPoint(corners[k + 1]);
                    set->AddWall(wall, false);
                }
                cad.AddShape(set);
            } else {
                cad.AddShape(rectangle(cad, x, y));
            }
        }
        cad.DoPreCalc_VisibilityAndModifiableCheck();
        for (TBaseShape *s : std::as_const(cad.Shapes))
            s->SetSelected(true);
        cad.SetOperationMode(omMoveShape);
        cad.CreateOperationShapes(omMoveShape);
    }
};

void setPoints(TBaseShape &ATarget, const TBaseShape &ASource, double dx, double dy)
{
    for (qsizetype j = 0; j < ATarget.Points.size(); ++j) {
        ATarget.Points[j].X = ToSingle(ASource.Points[j].X + dx);
        ATarget.Points[j].Y = ToSingle(ASource.Points[j].Y + dy);
    }
}

void BM_MoveShapesRelative(benchmark::State &state)
{
    DragPlan p;
    if (p.cad.OperationShapes.size() != copyCount)
        state.SkipWithError("not every shape was copied");
    double d = 0;
    for (auto _ : state) {
        d += 0.01;
        p.cad.MoveShapesRelative(d, d / 2, p.cad.OperationShapes, false);
    }
    state.SetItemsProcessed(state.iterations() * copyCount);
}
BENCHMARK(BM_MoveShapesRelative)->Unit(benchmark::kMillisecond);

// The floor: the copy's points, its children's and its walls' from the source plus the offset.
void BM_PointsFromSourcesLoop(benchmark::State &state)
{
    DragPlan p;
    double d = 0;
    for (auto _ : state) {
        d += 0.01;
        const double dx = d, dy = d / 2;
        for (TBaseShape *copy : std::as_const(p.cad.OperationShapes)) {
            const TBaseShape &source = *copy->RefShape;
            setPoints(*copy, source, dx, dy);
            if (auto *group = dynamic_cast<TGroupedObject *>(copy)) {
                const auto &from = static_cast<const TGroupedObject &>(source).Childs();
                for (qsizetype k = 0; k < group->FChilds.size(); ++k)
                    setPoints(*group->FChilds[k], *from[k], dx, dy);
            } else if (auto *set = dynamic_cast<TWallSet *>(copy)) {
                const auto &from = static_cast<const TWallSet &>(source).Walls;
                for (qsizetype k = 0; k < set->Walls.size(); ++k)
                    setPoints(*set->Walls[k], *from[k], dx, dy);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * copyCount);
}
BENCHMARK(BM_PointsFromSourcesLoop)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
