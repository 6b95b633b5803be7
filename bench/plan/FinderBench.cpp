// A click of the recognition tools in one room of a 20,000-line drawing, beside the same
// click on that room's lines alone: the grid over the segments keeps the searches near the
// click, so what the large drawing adds is collecting and indexing its lines.
#include "plan/document/ZokCad.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

using namespace plan;

namespace {

constexpr int lineCount = 20000;

void addBox(TZokCad &cad, float x0, float y0, float x1, float y1)
{
    cad.AddShape(soPolyLine, { MyPoint(x0, y0), MyPoint(x1, y0) });
    cad.AddShape(soPolyLine, { MyPoint(x1, y0), MyPoint(x1, y1) });
    cad.AddShape(soPolyLine, { MyPoint(x1, y1), MyPoint(x0, y1) });
    cad.AddShape(soPolyLine, { MyPoint(x0, y1), MyPoint(x0, y0) });
}

// Rooms of 4 x 3 m, 1 m apart, 100 to a row. A wall room is an outer and an inner outline
// 0.24 m apart (eight lines), an area room one outline (four lines). The clicked room lies in
// the middle of the drawing; alone, it is the only one.
struct RoomPlan
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    QImage image { 200, 200, QImage::Format_ARGB32_Premultiplied };
    platform::canvas::TCanvas canvas { &image };
    TMyPoint click;
    RoomPlan(bool AWalls, bool AAlone)
    {
        cad.SetRatio(100);
        cad.MaxUndoableActions = 10;
        cad.FinderRandom = [](int) { return 7; };
        const int rooms = lineCount / (AWalls ? 8 : 4);
        const int middle = rooms / 2 + 50;
        for (int i = 0; i < rooms; ++i) {
            if (AAlone && i != middle)
                continue;
            const float x = float(i % 100) * 5, y = float(i / 100) * 4;
            addBox(cad, x, y, x + 4, y + 3);
            if (AWalls)
                addBox(cad, x + 0.24f, y + 0.24f, x + 3.76f, y + 2.76f);
            if (i == middle)
                click = AWalls ? MyPoint(x + 2, y + 0.12f) : MyPoint(x + 2, y + 1.5f);
        }
    }
};

void runClicks(benchmark::State &state, bool AWalls)
{
    RoomPlan plan(AWalls, state.range(0) == 1);
    plan.cad.FinderUseGridIndex = state.range(0) != 2;
    const qsizetype drawn = plan.cad.Shapes.size();
    for (auto _ : state) {
        if (AWalls)
            plan.cad.FindWallsAt(plan.click, plan.canvas);
        else
            plan.cad.FillAreaAt(plan.click, plan.canvas, true);
        state.PauseTiming();
        if (plan.cad.Shapes.size() != drawn + 1)
            state.SkipWithError("the click did not create one shape");
        plan.cad.UndoLastAction();
        state.ResumeTiming();
    }
    state.counters["lines"] = double(drawn);
}

void BM_FillAreaClick(benchmark::State &state)
{
    runClicks(state, false);
}

void BM_FindWallsClick(benchmark::State &state)
{
    runClicks(state, true);
}

} // namespace

// Argument 0: the whole drawing; 1: the clicked room's lines alone; 2: the whole drawing
// searched without the grid.
BENCHMARK(BM_FillAreaClick)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindWallsClick)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The click repaints the plan, whose rulers lay out their labels with the application's
// fonts.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
