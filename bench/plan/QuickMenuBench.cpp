// Hovering the ring quick menu (the ring, eleven button backgrounds, eleven buttons and the hot
// caption drawn into the workspace bitmap) beside one QPainter drawing the same 23
// pictures at the same places into an image of that size.
#include "plan/document/QuickMenu.h"
#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

using namespace plan;

namespace {

struct RingPlan
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    RingPlan()
    {
        cad.SetClientSize(1200, 900);
        cad.SetZoom(0.5f);
        cad.Paint();
        cad.FSnapPt = cad.LogicalFromDrawPoint(MyPoint(600, 450));
        cad.SwitchQuickMenu();
    }
    const TQuickMenuEntry &entry(int i) { return cad.QuickMenu().Entries()[i]; }
};

// The hover alone: the copy of the plan under it is made once.
void BM_DrawQuickMenuHover(benchmark::State &state)
{
    RingPlan p;
    p.cad.CopyCanvasToWorkspaceBack();
    int i = 0;
    for (auto _ : state) {
        const TQuickMenuEntry &e = p.entry(i);
        p.cad.DrawQuickMenuHover(e.X, e.Y);
        benchmark::DoNotOptimize(p.cad.WorkSpaceBack().constBits());
        i = (i + 3) % 11;
    }
}
BENCHMARK(BM_DrawQuickMenuHover)->Unit(benchmark::kMicrosecond);

// The same without a hot button: no caption is written.
void BM_DrawQuickMenuHoverNoCaption(benchmark::State &state)
{
    RingPlan p;
    p.cad.CopyCanvasToWorkspaceBack();
    const QPoint c = p.cad.QuickMenu().CenterPoint();
    for (auto _ : state) {
        p.cad.DrawQuickMenuHover(c.x(), c.y());
        benchmark::DoNotOptimize(p.cad.WorkSpaceBack().constBits());
    }
}
BENCHMARK(BM_DrawQuickMenuHoverNoCaption)->Unit(benchmark::kMicrosecond);

// The floor: the same pictures at the same rectangles with one painter.
void BM_PainterDrawsTheSamePictures(benchmark::State &state)
{
    RingPlan p;
    TQuickMenu &ring = p.cad.QuickMenu();
    ring.Calc();
    const QImage back = LoadQuickMenuPicture(QStringLiteral("BACKPATTERN"));
    const QImage backHot = LoadQuickMenuPicture(QStringLiteral("BACKPATTERNHOT"));
    QImage target(p.cad.WorkSpaceBackSize(), QImage::Format_RGB32);
    target.fill(Qt::white);
    const QPoint c = ring.CenterPoint();
    const QRect ringRect(c.x() - ring.Ring().width() / 2, c.y() - ring.Ring().height() / 2,
        ring.Ring().width(), ring.Ring().height());
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(ringRect, ring.Ring());
        for (const TQuickMenuEntry &e : ring.Entries()) {
            const int h = (e.Selected ? 135 : (e.Hot ? 68 : 45)) / 2;
            const QRect r(e.X - h, e.Y - h, 2 * h, 2 * h);
            painter.drawImage(r, e.Hot ? backHot : back);
            painter.drawImage(r, e.PngImg);
        }
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PainterDrawsTheSamePictures)->Unit(benchmark::kMicrosecond);

} // namespace

// The program also runs the guide scan's and the multi-copy preview's benchmarks.
int main(int argc, char **argv)
{
    // The plan control measures and draws text through the application's fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
