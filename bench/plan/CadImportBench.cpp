// Importing a large DXF drawing into an empty plan beside loading the same shapes from a plan
// file. The drawing (200,000 entities on 20 layers: lines, LW polylines, arcs, texts and
// inserts of a small block of a line and an arc) is written once into a temporary folder;
// the plan file is what the import made, saved. A second drawing adds 20,000 hatches.
#include "bench/plan/PlanLoadLoops.h"
#include "plan/core/NewGuid.h"
#include "plan/document/ZokCad.h"
#include "plan/exchange/Zok_CadFile.h"
#include "platform/cadkit/CadDrawing.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUuid>

using namespace plan;
using namespace plan::exchange;

namespace {

constexpr int EntityCount = 200000;

// Group pairs of a DXF text.
class DxfText
{
public:
    DxfText() { FBytes.reserve(40 * 1024 * 1024); }
    DxfText &operator()(int code, const QByteArray &value)
    {
        FBytes += QByteArray::number(code) + '\n' + value + '\n';
        return *this;
    }
    DxfText &operator()(int code, double value)
    {
        return (*this)(code, QByteArray::number(value, 'g', 12));
    }
    DxfText &point(int code, double x, double y) { return (*this)(code, x)(code + 10, y); }
    const QByteArray &bytes() const { return FBytes; }

private:
    QByteArray FBytes;
};

// hatches: fill objects appended, each bounded by a line and a spline edge of one interior
// knot (a Bezier chain of two segments).
QByteArray bigDrawing(int hatches)
{
    DxfText d;
    d(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, "AC1015")(9, "$INSUNITS")(70, "4");
    d(0, "ENDSEC")(0, "SECTION")(2, "TABLES")(0, "TABLE")(2, "LAYER");
    for (int i = 0; i < 20; ++i)
        d(0, "LAYER")(2, "Layer " + QByteArray::number(i))(62, QByteArray::number(1 + i))(70, "0");
    d(0, "ENDTAB")(0, "ENDSEC")(0, "SECTION")(2, "BLOCKS");
    d(0, "BLOCK")(2, "Door").point(10, 0, 0)(70, "0");
    d(0, "LINE")(8, "0").point(10, 0, 0).point(11, 0.9, 0);
    d(0, "ARC")(8, "0").point(10, 0, 0)(40, 0.9)(50, 0.0)(51, 90.0);
    d(0, "ENDBLK")(0, "ENDSEC")(0, "SECTION")(2, "ENTITIES");
    for (int i = 0; i < EntityCount; ++i) {
        const double x = (i % 1000) * 3.5, y = (i / 1000) * 2.25;
        const QByteArray layer = "Layer " + QByteArray::number(i % 20);
        const QByteArray handle = QByteArray::number(0x100 + i, 16).toUpper();
        switch (i % 5) {
        case 0:
            d(0, "LINE")(5, handle)(8, layer).point(10, x, y)(30, 0.0);
            d.point(11, x + 1.25, y + 0.5)(31, 0.0);
            break;
        case 1:
            d(0, "LWPOLYLINE")(5, handle)(8, layer)(90, "4")(70, "1");
            for (int k = 0; k < 4; ++k) {
                d.point(10, x + (k & 1), y + (k >> 1));
                if (k == 1)
                    d(42, 0.4);
            }
            break;
        case 2:
            d(0, "ARC")(5, handle)(8, layer).point(10, x, y)(40, 1.5)(50, 10.0)(51, 200.0);
            break;
        case 3:
            d(0, "TEXT")(5, handle)(8, layer).point(10, x, y)(40, 0.35);
            d(1, "Raum " + QByteArray::number(i));
            break;
        default:
            d(0, "INSERT")(5, handle)(8, layer)(2, "Door").point(10, x, y)(50, double(i % 360));
            break;
        }
    }
    for (int i = 0; i < hatches; ++i) {
        const double x = (i % 200) * 6.0, y = -5.0 - (i / 200) * 6.0;
        d(0, "HATCH")(5, QByteArray::number(0x100 + EntityCount + i, 16).toUpper());
        d(8, "Layer " + QByteArray::number(i % 20)).point(10, 0, 0)(30, 0.0)(2, "SOLID")(70, "1");
        d(71, "0")(91, "1")(92, "0")(93, "2");
        d(72, "1").point(10, x, y).point(11, x + 4, y);
        d(72, "4")(94, "3")(73, "0")(74, "0")(95, "9")(96, "5");
        for (const double k : { 0.0, 0.0, 0.0, 0.0, 0.5, 1.0, 1.0, 1.0, 1.0 })
            d(40, k);
        for (int k = 0; k < 5; ++k)
            d.point(10, x + 4 - k, y + (k % 2 ? 2.5 : 0.5 * k));
        d(97, "0")(75, "0")(76, "1")(98, "0");
    }
    d(0, "ENDSEC")(0, "EOF");
    return d.bytes();
}

struct Files
{
    QTemporaryDir dir;
    QString drawing, plan;
    int shapes = 0;
};

void importInto(TZokCad &cad, const QString &drawing)
{
    TZok_CadFile exchange(&cad);
    TRecCadFileCmd r;
    r.Cmd = cafcReadfile2ZokCad;
    r.zokCadRef = &cad;
    r.sDxfFile = drawing;
    r.iLayoutIdx = 0;
    r.recDxfImpExpOpt.bDialog = false;
    exchange.DoCadFileCmd(r);
}

Files makeFiles(int hatches)
{
    Files out;
    out.drawing = out.dir.filePath(QStringLiteral("big.dxf"));
    QFile file(out.drawing);
    if (!file.open(QIODevice::WriteOnly) || file.write(bigDrawing(hatches)) < 0)
        qFatal("the drawing cannot be written");
    file.close();
    TZokCad cad(&platform::canvas::ConverterScreenDensity());
    importInto(cad, out.drawing);
    out.shapes = int(cad.Shapes.size());
    out.plan = out.dir.filePath(QStringLiteral("big.zokcad"));
    cad.SaveToFileRAW(out.plan);
    return out;
}

Files &files()
{
    static Files f = makeFiles(0);
    return f;
}

// The same drawing with 20,000 hatches bounded by spline edges.
Files &filesWithHatches()
{
    static Files f = makeFiles(20000);
    return f;
}

// The import as the editor runs it: texts are laid out when they are made and again when the
// plan takes the drawing's scale.
void BM_ImportDxf(benchmark::State &state)
{
    Files &f = files();
    for (auto _ : state) {
        state.PauseTiming();
        auto cad = std::make_unique<TZokCad>(&platform::canvas::ConverterScreenDensity());
        state.ResumeTiming();
        importInto(*cad, f.drawing);
        if (cad->Shapes.size() != f.shapes)
            state.SkipWithError("drawing not imported");
        state.PauseTiming();
        cad.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * f.shapes);
    state.counters["shapes"] = f.shapes;
}
BENCHMARK(BM_ImportDxf)->Unit(benchmark::kMillisecond);

// The same with the control's switch that holds back laying texts out again, as the plan
// file load below runs.
void BM_ImportDxfNoTextRebuild(benchmark::State &state)
{
    Files &f = files();
    for (auto _ : state) {
        state.PauseTiming();
        auto cad = std::make_unique<TZokCad>(&platform::canvas::ConverterScreenDensity());
        cad->BlockRebuildFonts = true;
        state.ResumeTiming();
        importInto(*cad, f.drawing);
        state.PauseTiming();
        cad.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * f.shapes);
}
BENCHMARK(BM_ImportDxfNoTextRebuild)->Unit(benchmark::kMillisecond);

void BM_LoadPlanFileOfTheImport(benchmark::State &state)
{
    Files &f = files();
    planbench::RunPlanFileLoad(state, f.plan, f.shapes);
}
BENCHMARK(BM_LoadPlanFileOfTheImport)->Unit(benchmark::kMillisecond);

void BM_ImportDxfWithHatches(benchmark::State &state)
{
    Files &f = filesWithHatches();
    for (auto _ : state) {
        state.PauseTiming();
        auto cad = std::make_unique<TZokCad>(&platform::canvas::ConverterScreenDensity());
        state.ResumeTiming();
        importInto(*cad, f.drawing);
        if (cad->Shapes.size() != f.shapes)
            state.SkipWithError("drawing not imported");
        state.PauseTiming();
        cad.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * f.shapes);
    state.counters["shapes"] = f.shapes;
}
BENCHMARK(BM_ImportDxfWithHatches)->Unit(benchmark::kMillisecond);

void BM_LoadPlanFileOfTheImportWithHatches(benchmark::State &state)
{
    Files &f = filesWithHatches();
    planbench::RunPlanFileLoad(state, f.plan, f.shapes);
}
BENCHMARK(BM_LoadPlanFileOfTheImportWithHatches)->Unit(benchmark::kMillisecond);

// The box of the drawing the import fits from, on a drawing just read (no box or curve points
// made yet).
void BM_DrawingExtents(benchmark::State &state)
{
    Files &f = files();
    for (auto _ : state) {
        state.PauseTiming();
        auto drawing = platform::cadkit::LoadCadFile(f.drawing);
        state.ResumeTiming();
        benchmark::DoNotOptimize(drawing->Extents(*drawing->GetLayout(0)));
        state.PauseTiming();
        drawing.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DrawingExtents)->Unit(benchmark::kMillisecond);

// Every imported shape and layer takes a fresh GUID: the plan's generator beside one
// QUuid::createUuid per GUID in the same text form.
void BM_NewGuidText(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NewGuidText());
}
BENCHMARK(BM_NewGuidText);

void BM_QUuidCreateUuidText(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
}
BENCHMARK(BM_QUuidCreateUuidText);

} // namespace

int main(int argc, char **argv)
{
    // Texts are laid out with the font engine.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
