// The DXF export of a generated plan of 100,000 shapes (the basic kinds in turn, on a layer
// and without) beside SaveToFileRAW of the same plan into the same folder. The export should
// stay within three times the plan file's save.
#include "BasicShapeKinds.h"

#include "plan/document/ZokCad.h"
#include "plan/exchange/CadImportEntry.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>

using namespace plan;

namespace {

constexpr int ShapeCount = 100000;

struct GeneratedPlan
{
    QTemporaryDir dir;
    std::unique_ptr<TZokCad> cad;

    GeneratedPlan()
        : cad(std::make_unique<TZokCad>(&platform::canvas::ConverterScreenDensity()))
    {
        cad->BlockRebuildFonts = true;
        TLayer *layer = cad->AddLayer(cad->Layers, QStringLiteral("EG"), QString());
        cad->SetRatio(100);
        for (int i = 0; i < ShapeCount; ++i) {
            planbench::addBasicShape(*cad, i, float(i % 1000), float(i / 1000));
            TBaseShape *s = cad->Shapes.last();
            s->FLayer = i % 2 ? layer->GUID : QString();
        }
        cad->VerifySave = false;
    }
};

GeneratedPlan &generated()
{
    static GeneratedPlan plan;
    return plan;
}

void BM_ExportDxf(benchmark::State &state)
{
    GeneratedPlan &g = generated();
    const QString file = g.dir.filePath(QStringLiteral("plan.dxf"));
    for (auto _ : state)
        exchange::ExportIntoDXF(*g.cad, file, 3);
    state.counters["bytes"] = double(QFileInfo(file).size());
    state.SetItemsProcessed(state.iterations() * ShapeCount);
}
BENCHMARK(BM_ExportDxf)->Unit(benchmark::kMillisecond);

void BM_SaveToFileRAW(benchmark::State &state)
{
    GeneratedPlan &g = generated();
    const QString file = g.dir.filePath(QStringLiteral("plan.zokcad"));
    for (auto _ : state)
        g.cad->SaveToFileRAW(file);
    state.counters["bytes"] = double(QFileInfo(file).size());
    state.SetItemsProcessed(state.iterations() * ShapeCount);
}
BENCHMARK(BM_SaveToFileRAW)->Unit(benchmark::kMillisecond);

} // namespace

// Texts are measured on the control's canvas while they are exported, which needs fonts.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
