// The plan-to-pixel conversion runs for every point that is drawn or hit-tested: a million
// points through the control (DrawPointFromLogical, then MyPointToPoint) beside the same
// formula written out inline with the density, ratio, zoom and offsets held in locals.
#include "plan/document/ZokCad.h"

#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace plan;

namespace {

constexpr int pointCount = 1000000;

const std::vector<TMyPoint> &planPoints()
{
    static const std::vector<TMyPoint> points = [] {
        std::vector<TMyPoint> result;
        result.reserve(pointCount);
        for (int i = 0; i < pointCount; ++i)
            result.push_back(
                MyPoint(float((i * 7919LL) % 42000) / 1000, float((i * 104729LL) % 29700) / 1000));
        return result;
    }();
    return points;
}

void prepare(TZokCad &cad)
{
    cad.SetRatio(100);
    cad.SetClientSize(1600, 1000);
    cad.SetZoom(2.5f);
    cad.UpdatePageExtent();
    cad.SetTopLeft(300, 200);
}

} // namespace

// Both ways must give the same pixels, or the comparison means nothing.
static bool sameAsInline(const TZokCad &cad, const TMyPoint &p)
{
    const double ppi = cad.PixelsPerInch();
    const double scale = (double(cad.Ratio()) / double(cad.Zoom())) * 25.4;
    const float x = float((double(p.X) * 1000 * ppi) / scale - cad.TopLeft().x() + cad.RulerOffset);
    return MyPointToPoint(cad.DrawPointFromLogical(p)).x() == std::lrint(double(x));
}

static void BM_ControlConversion(benchmark::State &state)
{
    TZokCad cad(&platform::canvas::SystemScreenDensity());
    prepare(cad);
    const std::vector<TMyPoint> &points = planPoints();
    for (int i = 0; i < pointCount; i += 997) {
        if (!sameAsInline(cad, points[i])) {
            state.SkipWithError("the control and the inline formula differ");
            return;
        }
    }
    for (auto _ : state) {
        long long sum = 0;
        for (const TMyPoint &p : points) {
            const TPoint pixel = MyPointToPoint(cad.DrawPointFromLogical(p));
            sum += pixel.x() + pixel.y();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * pointCount);
}
BENCHMARK(BM_ControlConversion)->Unit(benchmark::kMillisecond);

// The control's conversion alone, its pixels rounded inline.
static void BM_ControlConversionOnly(benchmark::State &state)
{
    TZokCad cad(&platform::canvas::SystemScreenDensity());
    prepare(cad);
    const std::vector<TMyPoint> &points = planPoints();
    for (auto _ : state) {
        long long sum = 0;
        for (const TMyPoint &p : points) {
            const TMyPoint pixel = cad.DrawPointFromLogical(p);
            sum += std::lrint(double(pixel.X)) + std::lrint(double(pixel.Y));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * pointCount);
}
BENCHMARK(BM_ControlConversionOnly)->Unit(benchmark::kMillisecond);

static void BM_InlineFormula(benchmark::State &state)
{
    TZokCad cad(&platform::canvas::SystemScreenDensity());
    prepare(cad);
    const double ppi = cad.PixelsPerInch();
    const double scale = (double(cad.Ratio()) / double(cad.Zoom())) * 25.4;
    const double offsetX = double(cad.RulerOffset) - cad.TopLeft().x();
    const double offsetY = double(cad.RulerOffset) - cad.TopLeft().y();
    const std::vector<TMyPoint> &points = planPoints();
    for (auto _ : state) {
        long long sum = 0;
        for (const TMyPoint &p : points) {
            const float x = float((double(p.X) * 1000 * ppi) / scale + offsetX);
            const float y = float((double(p.Y) * 1000 * ppi) / scale + offsetY);
            sum += std::lrint(double(x)) + std::lrint(double(y));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * pointCount);
}
BENCHMARK(BM_InlineFormula)->Unit(benchmark::kMillisecond);

// Every shape of a plan that is read is constructed and then overwritten: ten thousand
// shapes made by the factory (both construction steps) and assigned from a four-point
// source, as a plan load and an undo snapshot do.
static void BM_ShapeConstructionAndAssign(benchmark::State &state)
{
    constexpr int shapeCount = 10000;
    TZokCad cad(&platform::canvas::ConverterScreenDensity());
    std::unique_ptr<TBaseShape> source(cad.NewShape(soBaseObject));
    for (int i = 0; i < 4; ++i)
        source->AddPoint(MyPoint(float(i), float(i * 2)));
    for (auto _ : state) {
        for (int i = 0; i < shapeCount; ++i) {
            std::unique_ptr<TBaseShape> shape(cad.NewShape(soBaseObject));
            shape->Assign(source.get());
            benchmark::DoNotOptimize(shape.get());
        }
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_ShapeConstructionAndAssign)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
