// Ending a lasso over a plan of 100,000 lines through the control (deselection, the lasso's
// region, every shape tested and selected, the dynamic group, back to selecting), beside the
// same points tested against the same region in one loop.
#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <vector>

using namespace plan;

namespace {

constexpr int shapeCount = 100000;

TMyPoint linePoint(int i, int k)
{
    return MyPoint(
        float(i % 400) * 0.1f + float(k) * 0.07f, float(i / 400) * 0.1f + float(k) * 0.05f);
}

// An eight-cornered lasso over part of the plan, in plan metres.
const TArrMySPoint &lassoCorners()
{
    static const TArrMySPoint corners { { 2, 1 }, { 20, 0.5f }, { 36, 4 }, { 30, 12 }, { 38, 22 },
        { 18, 24 }, { 4, 20 }, { 9, 10 } };
    return corners;
}

struct Plan
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    Plan()
    {
        cad.SetRatio(100);
        cad.SetZoom(1);
        for (int i = 0; i < shapeCount; ++i) {
            auto *line = new TBaseShape(&cad);
            line->Points.append(linePoint(i, 0));
            line->Points.append(linePoint(i, 1));
            cad.AddShape(line);
        }
        cad.SetClientSize(1600, 1000);
        cad.SetOperationMode(omSelecting);
    }
};

Plan &plan()
{
    static Plan p;
    return p;
}

void BM_FinishLasso(benchmark::State &state)
{
    TZokCad &cad = plan().cad;
    for (auto _ : state) {
        cad.SetOperationMode(omSelectingPOLY);
        cad.SelectPoints = lassoCorners();
        cad.FinishSELECTINGPOLY(MySPoint(-1, -1), false);
    }
    state.counters["selected"] = double(cad.SelectedCount());
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_FinishLasso)->Unit(benchmark::kMillisecond);

// The same region, and each shape's points converted to pixels and tested in order until
// one lies outside; a flag per shape set as the lasso selects.
void BM_RawLasso(benchmark::State &state)
{
    TZokCad &cad = plan().cad;
    QList<TPoint> corners;
    cad.SPointsToScreen(lassoCorners(), 0, corners);
    const platform::canvas::TRegion region = platform::canvas::TRegion::CreatePolygonRgn(
        corners, platform::canvas::TFillMode::fmAlternate);
    std::vector<char> flags(std::size_t(cad.Shapes.size()));
    std::int64_t selected = 0;
    for (auto _ : state) {
        selected = 0;
        std::size_t i = 0;
        for (const TBaseShape *shape : std::as_const(cad.Shapes)) {
            bool inside = false;
            bool outside = false;
            for (const TMyPoint &p : std::as_const(shape->Points)) {
                const TPoint pixel = MyPointToPoint(cad.DrawPointFromLogical(p));
                if (!region.PtInRegion(pixel.x(), pixel.y())) {
                    outside = true;
                    break;
                }
                inside = true;
            }
            const bool take = inside && !outside;
            flags[i++] = take;
            selected += take ? 1 : 0;
        }
        benchmark::DoNotOptimize(flags.data());
        benchmark::DoNotOptimize(selected);
    }
    state.counters["selected"] = double(selected);
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_RawLasso)->Unit(benchmark::kMillisecond);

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
