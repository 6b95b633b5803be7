// Wall sets with doors and windows: 10,000 closed rooms of four walls, each room carrying two
// doors and two windows (the door styles, directions and mirroring and the window align
// modes in turn). Drawn with DrawDocument into a 1600 x 1000 buffer at 96 dpi beside the
// drawing calls of one paint drawn again by a raw painter, and loaded from the plan file and
// the device file beside reading the same plan file item by item (and walking the device
// file's blocks) while building nothing. Loading should stay within twice that bare read.
#include "PrimitiveReplay.h"
#include "bench/plan_view/DrawDocumentLoop.h"

#include "plan/core/CachedFileStream.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/document/ZokCad.h"
#include "plan/shapes/Door.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/Window.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>

using namespace plan;

namespace {

constexpr int RoomCount = 10000;
constexpr int RoomsPerRow = 100;
constexpr float RoomPitch = 0.4f; // metres from one room's corner to the next
constexpr float RoomSide = 0.3f;
constexpr int DoorStyleCount = 11;
constexpr int WindowModeCount = 4;

// A door or window as the placing tools make it: the template (0, 0)-(length, 0) with its
// centre point on the start, placed at the distance along its wall.
template <typename T> std::unique_ptr<T> wallObject(TZokCad &cad, int code, double distance, double length)
{
    std::unique_ptr<T> o(dynamic_cast<T *>(cad.NewShape(code)));
    o->AddPoint(MyPoint(0, 0));
    o->AddPoint(MyPoint(float(length), 0));
    o->FCenterPointMode = cpmManual;
    o->FCenterPoint = MyPoint(0, 0);
    o->FTemp = 1;
    o->FDistToPivot = distance;
    o->FLaenge = length;
    o->FGUID = cad.GetNewGUID();
    return o;
}

void addDoor(TZokCad &cad, TWall &wall, int variant, double distance)
{
    auto d = wallObject<TDoor>(cad, soDoor, distance, 0.1);
    d->FDoorViewStyle = TDoorViewStyle(variant % DoorStyleCount);
    d->FRichtung = (variant / DoorStyleCount) % 2 == 0;
    d->FMirrored = (variant / (2 * DoorStyleCount)) % 2 == 1;
    wall.AddShapeOnWall(d.get());
}

void addWindow(TZokCad &cad, TWall &wall, int variant, double distance)
{
    auto w = wallObject<TWindow>(cad, soWindow, distance, 0.12);
    w->FWindowAlignMode = TWindowAlignMode(variant % WindowModeCount);
    w->FRahmenDicke = 0.005;
    w->FMirrored = (variant / WindowModeCount) % 2 == 1;
    wall.AddShapeOnWall(w.get());
}

// Room i: a closed set of four walls from (x, y), a door on walls 0 and 2, a window on
// walls 1 and 3.
void addRoom(TZokCad &cad, int i, float x, float y)
{
    auto *set = dynamic_cast<TWallSet *>(cad.NewShape(soWallset));
    const TMyPoint corners[] = { MyPoint(x, y), MyPoint(x + RoomSide, y),
        MyPoint(x + RoomSide, y + RoomSide), MyPoint(x, y + RoomSide), MyPoint(x, y) };
    for (int k = 0; k < 4; ++k) {
        auto *w = dynamic_cast<TWall *>(cad.NewShape(soWall));
        w->FDicke = 0.02;
        w->AddPoint(corners[k]);
        w->AddPoint(corners[k + 1]);
        set->AddWall(w, false);
    }
    cad.AddShape(set);
    addDoor(cad, *set->Walls[0], i, 0.05);
    addWindow(cad, *set->Walls[1], i, 0.09);
    addDoor(cad, *set->Walls[2], i + 1, 0.15);
    addWindow(cad, *set->Walls[3], i + 1, 0.04);
}

struct WallPlan
{
    QTemporaryDir dir;
    QString planFile;
    QString deviceFile;
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    QList<planbench::TPrimitive> primitives;

    WallPlan()
    {
        planFile = dir.filePath(QStringLiteral("walls.zokcad"));
        deviceFile = dir.filePath(QStringLiteral("walls.dev"));
        cad.BlockRebuildFonts = true;
        cad.SetRatio(100);
        cad.SetZoom(1);
        // A grid of 40 x 40 m, over the visible part of the page (about 40 x 25 m).
        for (int i = 0; i < RoomCount; ++i)
            addRoom(cad, i, float(i % RoomsPerRow) * RoomPitch, float(i / RoomsPerRow) * RoomPitch);
        cad.VerifySave = false;
        cad.SaveToFileRAW(planFile);
        cad.SaveTagFile(deviceFile);

        QImage image(1600, 1000, QImage::Format_RGB32);
        planbench::TPrimitiveRecorder recorder(&image);
        cad.DrawDocument(recorder, false);
        recorder.FinishPainting();
        primitives = recorder.Primitives();
        if (recorder.Unreplayed())
            qWarning("%d drawing calls are not replayed", recorder.Unreplayed());
    }
};

WallPlan &plan()
{
    static WallPlan generated;
    return generated;
}

// Clear frees the old plan's shapes into the allocator's lists of small free blocks, merged
// at its next large request: one such request outside the timing keeps that out of a load.
void settleFreedShapes()
{
    auto block = std::make_unique_for_overwrite<char[]>(64 * 1024);
    benchmark::DoNotOptimize(block.get());
}

void BM_DrawDocumentWallSets(benchmark::State &state)
{
    planbench::RunDrawDocument(state, plan().cad, RoomCount);
}
BENCHMARK(BM_DrawDocumentWallSets)->Unit(benchmark::kMillisecond);

void BM_ReplayWallSets(benchmark::State &state)
{
    const WallPlan &p = plan();
    QImage image(1600, 1000, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        planbench::ReplayPrimitives(painter, p.primitives);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * RoomCount);
    state.counters["calls"] = double(p.primitives.size());
}
BENCHMARK(BM_ReplayWallSets)->Unit(benchmark::kMillisecond);

void BM_PlanFileLoadWallSets(benchmark::State &state)
{
    WallPlan &g = plan();
    TZokCad cad(&platform::canvas::ConverterScreenDensity());
    cad.BlockRebuildFonts = true;
    cad.LoadFromFileRAW(g.planFile); // the allocator's first growth is not the reader's
    for (auto _ : state) {
        state.PauseTiming();
        cad.Clear();
        settleFreedShapes();
        state.ResumeTiming();
        if (!cad.LoadFromFileRAW(g.planFile) || cad.Shapes.size() != RoomCount)
            state.SkipWithError("plan not read");
    }
    state.SetItemsProcessed(state.iterations() * RoomCount);
}
BENCHMARK(BM_PlanFileLoadWallSets)->Unit(benchmark::kMillisecond);

// The floor of the plan-file read: every item through the same cached stream, nothing built.
void BM_PlanFileReadItemsOnlyWallSets(benchmark::State &state)
{
    WallPlan &g = plan();
    for (auto _ : state) {
        TReadOnlyCachedFileStream stream(g.planFile);
        CreateAdditionalValues();
        std::int32_t id = -1;
        TRawVariant value;
        std::int64_t items = 0;
        while (!IsStreamEnd(stream)) {
            ReadRawValue(stream, id, value, AdditionalValues());
            ++items;
        }
        benchmark::DoNotOptimize(items);
    }
    state.SetItemsProcessed(state.iterations() * RoomCount);
}
BENCHMARK(BM_PlanFileReadItemsOnlyWallSets)->Unit(benchmark::kMillisecond);

void BM_DeviceFileLoadWallSets(benchmark::State &state)
{
    WallPlan &g = plan();
    TZokCad cad(&platform::canvas::ConverterScreenDensity());
    cad.BlockRebuildFonts = true;
    cad.LoadTagFile(g.deviceFile);
    for (auto _ : state) {
        state.PauseTiming();
        cad.Clear();
        settleFreedShapes();
        state.ResumeTiming();
        cad.LoadTagFile(g.deviceFile);
        if (cad.Shapes.size() != RoomCount)
            state.SkipWithError("device file not read");
    }
    state.SetItemsProcessed(state.iterations() * RoomCount);
}
BENCHMARK(BM_DeviceFileLoadWallSets)->Unit(benchmark::kMillisecond);

// The floor of the device read: the file's blocks walked, nothing read from them.
void BM_DeviceFileWalkBlocksOnlyWallSets(benchmark::State &state)
{
    WallPlan &g = plan();
    for (auto _ : state) {
        TReadOnlyCachedFileStream stream(g.deviceFile);
        stream.SetPosition(10);
        TTaggedReader reader(stream);
        std::int64_t blocks = 0;
        while (reader.NextBlock())
            ++blocks;
        benchmark::DoNotOptimize(blocks);
    }
    state.SetItemsProcessed(state.iterations() * RoomCount);
}
BENCHMARK(BM_DeviceFileWalkBlocksOnlyWallSets)->Unit(benchmark::kMillisecond);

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
