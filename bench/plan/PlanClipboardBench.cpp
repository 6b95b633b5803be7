// The system-clipboard copy and paste of 10,000 selected shapes of the basic kinds, beside
// SaveShapes and LoadShapes of the same shapes on a memory stream. The copy makes the
// clipboard copies, writes their stream and hands it to the (offscreen) clipboard; the paste
// reads it back into the clipboard lists and builds the working copies at the mouse; the
// stream read alone is what LoadShapes does for a plan. Each should stay within 1.5 times its
// plain counterpart.
#include "BasicShapeKinds.h"

#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"
#include "platform/rtl/Streams.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <memory>

using namespace plan;

namespace {

constexpr int ShapeCount = 10000;

std::unique_ptr<TZokCad> newControl()
{
    auto cad = std::make_unique<TZokCad>(&platform::canvas::ConverterScreenDensity());
    // Like the library's converter: texts are not laid out, so no fonts are needed.
    cad->BlockRebuildFonts = true;
    cad->SetRatio(100);
    return cad;
}

TZokCad &source()
{
    static const std::unique_ptr<TZokCad> cad = [] {
        auto c = newControl();
        for (int i = 0; i < ShapeCount; ++i)
            planbench::addBasicShape(*c, i, float(i % 100), float(i / 100));
        for (TBaseShape *s : c->Shapes)
            s->SetSelected(true);
        return c;
    }();
    return *cad;
}

void freeAll(TArrMyShapes &AShapes)
{
    while (!AShapes.isEmpty())
        delete AShapes.takeLast();
}

void BM_ClipboardCopy(benchmark::State &state)
{
    TZokCad &cad = source();
    for (auto _ : state) {
        cad.CopySelectedShapesToClipboard2();
        benchmark::DoNotOptimize(cad.ClpStream.Size());
    }
    state.counters["bytes"] = double(cad.ClpStream.Size());
}
BENCHMARK(BM_ClipboardCopy)->Unit(benchmark::kMillisecond);

void BM_SaveShapes(benchmark::State &state)
{
    TZokCad &cad = source();
    for (auto _ : state) {
        platform::rtl::TMemoryStream stream;
        cad.SaveShapes(stream, cad.Shapes);
        benchmark::DoNotOptimize(stream.Size());
    }
}
BENCHMARK(BM_SaveShapes)->Unit(benchmark::kMillisecond);

void BM_ClipboardPaste(benchmark::State &state)
{
    source().CopySelectedShapesToClipboard2();
    const auto cad = newControl();
    for (auto _ : state) {
        state.PauseTiming();
        cad->ClearOperationShapes();
        freeAll(cad->ClipboardShapes);
        freeAll(cad->ClipboardWallShapes);
        state.ResumeTiming();
        cad->PasteShapesFromClipboard2();
        benchmark::DoNotOptimize(cad->OperationShapes.size());
    }
    if (cad->OperationShapes.size() != ShapeCount)
        state.SkipWithError("the paste did not build every copy");
}
BENCHMARK(BM_ClipboardPaste)->Unit(benchmark::kMillisecond);

void BM_ClipboardStreamRead(benchmark::State &state)
{
    source().CopySelectedShapesToClipboard2();
    const QByteArray bytes = source().ClpStream.Data();
    const auto cad = newControl();
    for (auto _ : state) {
        state.PauseTiming();
        freeAll(cad->ClipboardShapes);
        platform::rtl::TMemoryStream stream(bytes);
        state.ResumeTiming();
        cad->CreateOperationShapesFromStream(stream);
        benchmark::DoNotOptimize(cad->ClipboardShapes.size());
    }
    if (cad->ClipboardShapes.size() != ShapeCount)
        state.SkipWithError("the read did not give every shape");
}
BENCHMARK(BM_ClipboardStreamRead)->Unit(benchmark::kMillisecond);

void BM_LoadShapes(benchmark::State &state)
{
    TZokCad &from = source();
    platform::rtl::TMemoryStream stream;
    from.SaveShapes(stream, from.Shapes);
    const auto cad = newControl();
    for (auto _ : state) {
        state.PauseTiming();
        cad->Clear();
        stream.SetPosition(0);
        state.ResumeTiming();
        cad->LoadShapes(stream, cad->Version);
        benchmark::DoNotOptimize(cad->Shapes.size());
    }
    if (cad->Shapes.size() != ShapeCount)
        state.SkipWithError("the load did not read every shape");
}
BENCHMARK(BM_LoadShapes)->Unit(benchmark::kMillisecond);

} // namespace

// The clipboard belongs to the GUI application.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
