// Hovering the ring quick menu (the ring, eleven button backgrounds and eleven buttons drawn
// into the workspace bitmap over a copy of the plan) beside one QPainter drawing the same 23
// pictures at the same places into an image of that size.
#include "plan/document/QuickMenu.h"
#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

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

void BM_DrawQuickMenuHover(benchmark::State &state)
{
    RingPlan p;
    int i = 0;
    for (auto _ : state) {
        const TQuickMenuEntry &e = p.entry(i);
        p.cad.CopyCanvasToWorkspaceBack();
        p.cad.DrawQuickMenuHover(e.X, e.Y);
        benchmark::DoNotOptimize(p.cad.WorkSpaceBack().constBits());
        i = (i + 3) % 11;
    }
}
BENCHMARK(BM_DrawQuickMenuHover)->Unit(benchmark::kMicrosecond);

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
