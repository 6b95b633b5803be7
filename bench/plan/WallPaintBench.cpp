// Drawing many crossing wall sets: DrawDocument of a plan of closed rooms whose walls cross
// their neighbours' (so every set paints its joins with the sets below it), into a 1600 x
// 1000 buffer at 96 dpi, beside one raw QPainter that draws the drawing calls of one paint
// written down once, with the same pens (colours, widths, ends and corners) and brushes. The
// difference is the plan's own work: the outlines, the overlap clipping, the visibility and
// the conversions. Wall sets keep their outlines and overlaps from pass to pass while nothing
// they were computed from changes; the scrolled variant moves the view by a pixel before
// every pass, so that each overlap is clipped again from outlines kept in metres.
#include "PrimitiveReplay.h"
#include "bench/plan_view/DrawDocumentLoop.h"

#include "plan/document/ZokCad.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Wall.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <map>
#include <memory>

using namespace plan;

namespace {

struct WallPlan
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    QList<planbench::TPrimitive> primitives;
    int sets = 0;

    // Rooms of 1.6 m on a 1.2 m grid: each room's walls cross those of its neighbours.
    WallPlan(int columns, int rows)
    {
        cad.SetRatio(100);
        cad.SetZoom(1);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                auto *set = dynamic_cast<TWallSet *>(cad.NewShape(soWallset));
                const float x = 1 + float(c) * 1.2f;
                const float y = 1 + float(r) * 1.2f;
                const TMyPoint corners[] = { MyPoint(x, y), MyPoint(x + 1.6f, y),
                    MyPoint(x + 1.6f, y + 1.6f), MyPoint(x, y + 1.6f), MyPoint(x, y) };
                for (int i = 0; i < 4; ++i) {
                    auto *wall = dynamic_cast<TWall *>(cad.NewShape(soWall));
                    wall->FDicke = 0.24;
                    wall->AddPoint(corners[i]);
                    wall->AddPoint(corners[i + 1]);
                    set->AddWall(wall, false);
                }
                cad.AddShape(set);
                ++sets;
            }
        }
        QImage image(1600, 1000, QImage::Format_RGB32);
        planbench::TPrimitiveRecorder recorder(&image);
        cad.DrawDocument(recorder, false);
        recorder.FinishPainting();
        primitives = recorder.Primitives();
        if (recorder.Unreplayed())
            qWarning("%d drawing calls are not replayed", recorder.Unreplayed());
    }
};

WallPlan &plan(int columns, int rows)
{
    // One plan per size, made at the first use.
    static std::map<std::pair<int, int>, std::unique_ptr<WallPlan>> plans;
    std::unique_ptr<WallPlan> &p = plans[{ columns, rows }];
    if (!p)
        p = std::make_unique<WallPlan>(columns, rows);
    return *p;
}

void BM_DrawDocumentCrossingWalls(benchmark::State &state)
{
    WallPlan &p = plan(int(state.range(0)), int(state.range(1)));
    planbench::RunDrawDocument(state, p.cad, p.sets);
    state.counters["sets"] = double(p.sets);
}
BENCHMARK(BM_DrawDocumentCrossingWalls)
    ->Args({ 10, 10 })
    ->Args({ 25, 20 })
    ->Args({ 30, 20 })
    ->Args({ 60, 40 })
    ->Unit(benchmark::kMillisecond);

void BM_DrawDocumentCrossingWallsScrolled(benchmark::State &state)
{
    WallPlan &p = plan(int(state.range(0)), int(state.range(1)));
    QImage image(1600, 1000, QImage::Format_RGB32);
    platform::canvas::TCanvas canvas(&image);
    int pass = 0;
    p.cad.SetTopLeft(1, 0);
    if (p.cad.TopLeft().x() != 1) {
        state.SkipWithError("the view does not scroll");
        return;
    }
    for (auto _ : state) {
        p.cad.SetTopLeft(++pass % 2, 0);
        p.cad.DrawDocument(canvas, false);
        canvas.FinishPainting();
        benchmark::DoNotOptimize(image.constBits());
    }
    p.cad.SetTopLeft(0, 0);
    state.SetItemsProcessed(state.iterations() * p.sets);
    state.counters["sets"] = double(p.sets);
}
BENCHMARK(BM_DrawDocumentCrossingWallsScrolled)
    ->Args({ 10, 10 })
    ->Args({ 25, 20 })
    ->Unit(benchmark::kMillisecond);

void BM_ReplayCrossingWalls(benchmark::State &state)
{
    WallPlan &p = plan(int(state.range(0)), int(state.range(1)));
    QImage image(1600, 1000, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        planbench::ReplayPrimitives(painter, p.primitives);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * p.sets);
    state.counters["calls"] = double(p.primitives.size());
}
BENCHMARK(BM_ReplayCrossingWalls)
    ->Args({ 10, 10 })
    ->Args({ 25, 20 })
    ->Args({ 30, 20 })
    ->Args({ 60, 40 })
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
