// A click of the recognition tools in one room of a 20,000-line drawing, beside the same
// click on that room's lines alone: the grid over the segments keeps the searches near the
// click, and the segments and their grid are kept while the plan is unchanged and brought up
// to date with what the tool's own click makes, so what the large drawing adds is collecting
// and indexing its lines on the first click after any other change.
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
// 0.24 m apart (eight lines), an area room one outline (four lines). The clicked rooms lie in
// the middle of the drawing, one after the other; alone, the first of them is the only room.
struct RoomPlan
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    QImage image { 200, 200, QImage::Format_ARGB32_Premultiplied };
    platform::canvas::TCanvas canvas { &image };
    bool walls;
    int middle;
    RoomPlan(bool AWalls, bool AAlone)
        : walls(AWalls)
    {
        cad.SetRatio(100);
        cad.MaxUndoableActions = 10;
        cad.FinderRandom = [](int) { return 7; };
        const int rooms = lineCount / (AWalls ? 8 : 4);
        middle = rooms / 2 + 50;
        for (int i = 0; i < rooms; ++i) {
            if (AAlone && i != middle)
                continue;
            const float x = float(i % 100) * 5, y = float(i / 100) * 4;
            addBox(cad, x, y, x + 4, y + 3);
            if (AWalls)
                addBox(cad, x + 0.24f, y + 0.24f, x + 3.76f, y + 2.76f);
        }
    }
    // A point in the k-th clicked room: inside it, or on its lower wall.
    TMyPoint click(int k) const
    {
        const int i = middle + k;
        const float x = float(i % 100) * 5, y = float(i / 100) * 4;
        return walls ? MyPoint(x + 2, y + 0.12f) : MyPoint(x + 2, y + 1.5f);
    }
    void clickAt(const TMyPoint &p)
    {
        if (walls)
            cad.FindWallsAt(p, canvas);
        else
            cad.FillAreaAt(p, canvas, true);
    }
};

// Argument 0: the whole drawing, clicked as the tool is used: one room after the other, each
// click making its area (wall set), which stays; a first click outside the timing collects
// the plan. 1: the first room's lines alone; 2: the whole drawing searched without the grid;
// 3: the whole drawing, each click the first after a change made elsewhere (the undo of the
// click before). With 1, 2 and 3 each click is undone, so that every click meets the same
// plan; with 1 and 2 a search that finds nothing (the outline search without creating the
// polygon; the wall search from far outside the drawing) follows the undo outside the
// timing, so that the click meets the plan as the tool last saw it.
void runClicks(benchmark::State &state, bool AWalls)
{
    const bool alone = state.range(0) == 1, inUse = state.range(0) == 0,
               afterChange = state.range(0) == 3;
    RoomPlan plan(AWalls, alone);
    plan.cad.FinderUseGridIndex = state.range(0) != 2;
    const qsizetype drawn = plan.cad.Shapes.size();
    const TMyPoint first = plan.click(0);
    const auto findNothing = [&] {
        if (AWalls)
            plan.cad.FindWallsAt(MyPoint(-50000, -50000), plan.canvas);
        else
            plan.cad.FillAreaAt(first, plan.canvas, false);
    };
    int k = 0;
    if (inUse)
        plan.clickAt(plan.click(k++));
    else if (!afterChange)
        findNothing();
    for (auto _ : state) {
        const qsizetype before = plan.cad.Shapes.size();
        plan.clickAt(inUse ? plan.click(k++) : first);
        state.PauseTiming();
        if (plan.cad.Shapes.size() != before + 1)
            state.SkipWithError("the click did not create one shape");
        if (!inUse) {
            plan.cad.UndoLastAction();
            if (!afterChange) {
                const int undoSteps = plan.cad.UndoRedoStack().UndoCount();
                findNothing();
                if (plan.cad.Shapes.size() != drawn
                    || plan.cad.UndoRedoStack().UndoCount() != undoSteps)
                    state.SkipWithError("the search that finds nothing changed the plan");
            }
        }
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

// A fixed number of clicks (as many rooms are clicked in turn): the undo and the search
// outside the timing take milliseconds on the whole drawing, many times a kept click.
BENCHMARK(BM_FillAreaClick)->Arg(0)->Arg(1)->Arg(3)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillAreaClick)->Arg(2)->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindWallsClick)->Arg(0)->Arg(1)->Arg(3)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindWallsClick)->Arg(2)->Iterations(5)->Unit(benchmark::kMicrosecond);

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
