// PlanRotate of 10,000 selected shapes, a fifth of them texts (which turn back to their
// reading direction), beside copying each shape once and turning its points in a plain loop:
// the ratio is what the command, its undo records and the turn-back add to that work.
#include "plan/core/GeometricOps.h"
#include "plan/document/ZokCad.h"
#include "plan/shapes/TextObject.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <memory>

using namespace plan;

namespace {

constexpr int shapeCount = 10000;

struct RotatePlan
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    RotatePlan()
    {
        cad.SetRatio(100);
        cad.MaxUndoableActions = 10;
        for (int i = 0; i < shapeCount; ++i) {
            const float x = float(i % 100), y = float(i / 100);
            if (i % 5 == 0) {
                auto *t = dynamic_cast<TTextObject *>(cad.NewShape(soText));
                t->FText = QStringLiteral("Raum");
                t->FSizeinMM = 3;
                t->FOriginRatio = cad.Ratio();
                t->AddPoint(MyPoint(x, y));
                t->ReBuild();
                cad.AddShape(t);
            } else {
                QList<TMyPoint> points;
                for (int k = 0; k < 5; ++k)
                    points.append(MyPoint(x + 0.1f * k, y + 0.05f * k * k));
                cad.AddShape(soPolyLine, points);
            }
        }
        for (TBaseShape *s : std::as_const(cad.Shapes))
            s->SetSelected(true);
        cad.DoPreCalc_VisibilityAndModifiableCheck();
    }
};

RotatePlan &plan()
{
    static RotatePlan p;
    return p;
}

// Alternating angles keep the plan where it started over the iterations.
void BM_PlanRotate(benchmark::State &state)
{
    RotatePlan &p = plan();
    bool forth = true;
    for (auto _ : state) {
        p.cad.PlanRotate(forth ? 90 : -90, true);
        forth = !forth;
        state.PauseTiming();
        p.cad.UndoRedoStack().Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_PlanRotate)->Unit(benchmark::kMillisecond);

void BM_CopyAndTurnPointsPlainLoop(benchmark::State &state)
{
    RotatePlan &p = plan();
    const double cx = 50, cy = 50;
    bool forth = true;
    for (auto _ : state) {
        const double angle = forth ? 90 : -90;
        for (TBaseShape *shape : std::as_const(p.cad.Shapes)) {
            std::unique_ptr<TBaseShape> copy(p.cad.NewShape(p.cad.GetShapeType(shape)));
            copy->Assign(shape);
            benchmark::DoNotOptimize(copy.get());
            for (TMyPoint &pt : shape->Points) {
                double x = 0, y = 0;
                RotatePoint(pt.X, pt.Y, cx, cy, angle, x, y);
                pt.X = float(x);
                pt.Y = float(y);
            }
        }
        forth = !forth;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_CopyAndTurnPointsPlainLoop)->Unit(benchmark::kMillisecond);

} // namespace

// Texts lay out with the font database, which needs the application object.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
