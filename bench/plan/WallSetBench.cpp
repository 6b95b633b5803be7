// Wall sets with doors and windows: 10,000 closed rooms of four walls, each room carrying two
// doors and two windows (the door styles, directions and mirroring and the window align
// modes in turn). Drawn with DrawDocument into a 1600 x 1000 buffer at 96 dpi (also with a
// tenth of the rooms), beside the drawing calls of one paint drawn again by a raw painter;
// loaded from the plan file and the device file, beside reading the same plan file item by
// item (and walking the device file's blocks) while building nothing. Loading should stay
// within twice that bare read.
#include "PlanLoadLoops.h"
#include "PrimitiveReplay.h"
#include "bench/plan_view/DrawDocumentLoop.h"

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
template <typename T>
std::unique_ptr<T> wallObject(TZokCad &cad, int code, double distance, double length)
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
    int rooms;

    explicit WallPlan(int ARooms)
        : rooms(ARooms)
    {
        planFile = dir.filePath(QStringLiteral("walls.zokcad"));
        deviceFile = dir.filePath(QStringLiteral("walls.dev"));
        cad.BlockRebuildFonts = true;
        cad.SetRatio(100);
        cad.SetZoom(1);
        // Rows of 40 m; 10,000 rooms cover 40 x 40 m, over the visible part of the page
        // (about 40 x 25 m).
        for (int i = 0; i < rooms; ++i)
            addRoom(cad, i, float(i % RoomsPerRow) * RoomPitch, float(i / RoomsPerRow) * RoomPitch);
        cad.VerifySave = false;
        cad.SaveToFileRAW(planFile);
        cad.SaveTagFile(deviceFile);
    }

    // The drawing calls of one paint, written down at the first use.
    const QList<planbench::TPrimitive> &primitives()
    {
        if (!recorded) {
            QImage image(1600, 1000, QImage::Format_RGB32);
            planbench::TPrimitiveRecorder recorder(&image);
            cad.DrawDocument(recorder, false);
            recorder.FinishPainting();
            calls = recorder.Primitives();
            if (recorder.Unreplayed())
                qWarning("%d drawing calls are not replayed", recorder.Unreplayed());
            recorded = true;
        }
        return calls;
    }

private:
    QList<planbench::TPrimitive> calls;
    bool recorded = false;
};

// The plan of RoomCount rooms, or a tenth of it (the paint's growth with the count).
WallPlan &plan(int rooms = RoomCount)
{
    static WallPlan full(RoomCount);
    if (rooms == RoomCount)
        return full;
    static WallPlan tenth(RoomCount / 10);
    return tenth;
}

void BM_DrawDocumentWallSets(benchmark::State &state)
{
    WallPlan &p = plan(int(state.range(0)));
    planbench::RunDrawDocument(state, p.cad, p.rooms);
}
BENCHMARK(BM_DrawDocumentWallSets)
    ->Arg(RoomCount / 10)
    ->Arg(RoomCount)
    ->Unit(benchmark::kMillisecond);

void BM_ReplayWallSets(benchmark::State &state)
{
    WallPlan &p = plan(int(state.range(0)));
    const QList<planbench::TPrimitive> &calls = p.primitives();
    QImage image(1600, 1000, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        planbench::ReplayPrimitives(painter, calls);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * p.rooms);
    state.counters["calls"] = double(calls.size());
}
BENCHMARK(BM_ReplayWallSets)->Arg(RoomCount / 10)->Arg(RoomCount)->Unit(benchmark::kMillisecond);

// The doors and windows a load of the file puts on the walls: a reader dropping them would
// make the load look fast.
int objectsOnWallsLoaded(const QString &file, bool deviceFormat)
{
    TZokCad cad(&platform::canvas::ConverterScreenDensity());
    cad.BlockRebuildFonts = true;
    if (deviceFormat)
        cad.LoadTagFile(file);
    else
        cad.LoadFromFileRAW(file);
    int objects = 0;
    for (const TBaseShape *s : std::as_const(cad.Shapes))
        if (const auto *set = dynamic_cast<const TWallSet *>(s))
            for (const TWall *w : set->Walls)
                for (const TBaseShape *o : w->ShapesOnWall)
                    objects += IsObjectOnWallKind(o) ? 1 : 0;
    return objects;
}

void BM_PlanFileLoadWallSets(benchmark::State &state)
{
    if (objectsOnWallsLoaded(plan().planFile, false) != 4 * RoomCount) {
        state.SkipWithError("doors and windows not read");
        return;
    }
    planbench::RunPlanFileLoad(state, plan().planFile, RoomCount);
}
BENCHMARK(BM_PlanFileLoadWallSets)->Unit(benchmark::kMillisecond);

void BM_PlanFileReadItemsOnlyWallSets(benchmark::State &state)
{
    planbench::RunPlanFileReadItemsOnly(state, plan().planFile, RoomCount);
}
BENCHMARK(BM_PlanFileReadItemsOnlyWallSets)->Unit(benchmark::kMillisecond);

void BM_DeviceFileLoadWallSets(benchmark::State &state)
{
    if (objectsOnWallsLoaded(plan().deviceFile, true) != 4 * RoomCount) {
        state.SkipWithError("doors and windows not read");
        return;
    }
    planbench::RunDeviceFileLoad(state, plan().deviceFile, RoomCount);
}
BENCHMARK(BM_DeviceFileLoadWallSets)->Unit(benchmark::kMillisecond);

void BM_DeviceFileWalkBlocksOnlyWallSets(benchmark::State &state)
{
    planbench::RunDeviceFileWalkBlocksOnly(state, plan().deviceFile, RoomCount);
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
