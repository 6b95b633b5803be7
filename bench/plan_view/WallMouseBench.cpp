// One mouse move while a wall chain is drawn over a plan of 2,000 wall sets: through the
// control's MouseMove (the previous move's feedback copied back onto the surface from the
// workspace, the open set ends searched, the point snapped in direction and to the crossings
// of the wall lines, the chain's end moved and its creating look drawn straight onto the
// surface), the same with whole-buffer copies, and beside them the chain alone:
// UpdateLastPoint and the creating look of the same chain on a canvas of the same size.
#include "plan/document/ZokCad.h"
#include "plan/shapes/Wall.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

using namespace plan;

namespace {

constexpr int wallSetCount = 2000;

struct Plan
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    Plan()
    {
        cad.SetRatio(100);
        cad.SetZoom(1);
        cad.UseObjectSnap = false;
        cad.ShowCrossHair = false;
        cad.DrawOperationMode = false;
        cad.EnhancedWallCreationMode = true;
        // The plans whose chain ends attach to the open ends of other sets.
        cad.Version = 2018;
        // Open L-shaped sets of two walls on a grid of 50 by 40, 1.2 m apart.
        for (int i = 0; i < wallSetCount; ++i) {
            auto *set = dynamic_cast<TWallSet *>(cad.NewShape(soWallset));
            const float x = float(i % 50) * 1.2f;
            const float y = float(i / 50) * 1.2f;
            const TMyPoint corners[3] = { MyPoint(x, y), MyPoint(x + 0.8f, y),
                MyPoint(x + 0.8f, y + 0.8f) };
            for (int k = 0; k < 2; ++k) {
                auto *w = NewShapeObject<TWall>(&cad);
                w->FDicke = 0.2;
                w->AddPoint(corners[k]);
                w->AddPoint(corners[k + 1]);
                set->AddWall(w, false);
            }
            cad.AddShape(set);
        }
        cad.SetClientSize(1600, 1000);
        cad.SetOperationMode(omSelecting);
        cad.Paint();
        cad.SetOperationMode(omWall);
        // A chain of four walls being drawn, its last wall following the mouse.
        auto &chain = dynamic_cast<TWallSet &>(*cad.FCreatingShape);
        for (const TMyPoint &p : { MyPoint(5.1f, 5.1f), MyPoint(12.3f, 5.1f),
                 MyPoint(12.3f, 10.5f), MyPoint(8.1f, 12.9f), MyPoint(8.1f, 12.9f) })
            chain.AddNewPoint(p);
    }
};

Plan &plan()
{
    static Plan p;
    return p;
}

// Two mouse positions in turn, so that every move moves the chain's end.
QPoint mouseAt(const TZokCad &ACad, std::int64_t n)
{
    const TMyPoint p = ACad.DrawPointFromLogical(n % 2 == 0 ? MyPoint(3.5f, 15.7f) : MyPoint(4.2f, 17.3f));
    return QPoint(int(p.X), int(p.Y));
}

// The chain as the mouse moves leave it: a move's end search picks the set the chain would
// attach to, whose snap rays the creating look then draws. Without a move before, the chain
// alone would be drawn without them and its figure would depend on the order the benchmarks run.
TZokCad &chainAsTheMovesLeaveIt()
{
    TZokCad &cad = plan().cad;
    for (std::int64_t n = 0; n < 2; ++n) {
        const QPoint p = mouseAt(cad, n);
        cad.MouseMove(0, p.x(), p.y());
    }
    return cad;
}

void BM_WallChainMouseMove(benchmark::State &state)
{
    TZokCad &cad = plan().cad;
    std::int64_t n = 0;
    for (auto _ : state) {
        const QPoint p = mouseAt(cad, n++);
        cad.MouseMove(0, p.x(), p.y());
        benchmark::DoNotOptimize(cad.ControlSurface().constBits());
    }
    state.counters["wall sets"] = wallSetCount;
}
BENCHMARK(BM_WallChainMouseMove)->Unit(benchmark::kMicrosecond);

// The same move with the workspace restored and shown in whole buffers (1600 x 1000 each),
// as before the moves kept to the areas their feedback changed.
void BM_WallChainMouseMoveWholeBuffers(benchmark::State &state)
{
    TZokCad &cad = plan().cad;
    cad.WholeBufferMoveFrames = true;
    std::int64_t n = 0;
    for (auto _ : state) {
        const QPoint p = mouseAt(cad, n++);
        cad.MouseMove(0, p.x(), p.y());
        benchmark::DoNotOptimize(cad.ControlSurface().constBits());
    }
    cad.WholeBufferMoveFrames = false;
    state.counters["wall sets"] = wallSetCount;
}
BENCHMARK(BM_WallChainMouseMoveWholeBuffers)->Unit(benchmark::kMicrosecond);

// The wall branch of the move without the frame around it (workspace restored and shown,
// coordinate label, rulers, keyboard boxes, hint panel): the end search over the 2,000 sets,
// the snapping and the preview.
void BM_WallChainBranchOfTheMove(benchmark::State &state)
{
    TZokCad &cad = chainAsTheMovesLeaveIt();
    QImage surface(cad.WorkSpaceBack().size(), QImage::Format_RGB32);
    surface.fill(Qt::white);
    platform::canvas::TCanvas canvas(&surface);
    std::int64_t n = 0;
    for (auto _ : state) {
        const QPoint p = mouseAt(cad, n++);
        cad.wrldPt = cad.LogicalFromDrawPoint(MyPoint(float(p.x()), float(p.y())));
        cad.FSnapPt = cad.wrldPt;
        cad.WallToolMove(canvas, 0, false);
        canvas.FinishPainting();
        benchmark::DoNotOptimize(surface.constBits());
    }
}
BENCHMARK(BM_WallChainBranchOfTheMove)->Unit(benchmark::kMicrosecond);

void BM_ChainEndAndCreatingLookAlone(benchmark::State &state)
{
    TZokCad &cad = chainAsTheMovesLeaveIt();
    auto &chain = dynamic_cast<TWallSet &>(*cad.FCreatingShape);
    QImage surface(cad.WorkSpaceBack().size(), QImage::Format_RGB32);
    surface.fill(Qt::white);
    platform::canvas::TCanvas canvas(&surface);
    std::int64_t n = 0;
    for (auto _ : state) {
        const QPoint p = mouseAt(cad, n++);
        chain.UpdateLastPoint(cad.LogicalFromDrawPoint(MyPoint(float(p.x()), float(p.y()))));
        chain.DrawWhileCreating(canvas, 0);
        canvas.FinishPainting();
        benchmark::DoNotOptimize(surface.constBits());
    }
}
BENCHMARK(BM_ChainEndAndCreatingLookAlone)->Unit(benchmark::kMicrosecond);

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
