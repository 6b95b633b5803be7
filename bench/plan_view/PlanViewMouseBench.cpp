// One mouse move of a drag: 1,000 dragged lines over a plan of 100,000 lines with object
// snap, through the control's MouseMove (surface restored from the copy of the last paint,
// the copies moved and drawn, the point and the box snapped), beside the same work done
// raw: one QImage copy of the buffer, one QPainter for the copies' lines, one loop over all
// points for the nearest point to the mouse and to the box corner.
#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

using namespace plan;

namespace {

constexpr int shapeCount = 100000;
constexpr int draggedCount = 1000;

TMyPoint linePoint(int i, int k)
{
    return MyPoint(
        float(i % 400) * 0.1f + float(k) * 0.07f, float(i / 400) * 0.1f + float(k) * 0.05f);
}

struct Plan
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    Plan()
    {
        cad.SetRatio(100);
        cad.SetZoom(1);
        cad.UseObjectSnap = true;
        cad.ShowCrossHair = false;
        cad.DrawOperationMode = false;
        for (int i = 0; i < shapeCount; ++i) {
            auto *line = new TBaseShape(&cad);
            line->Points.append(linePoint(i, 0));
            line->Points.append(linePoint(i, 1));
            for (TMyPoint &p : line->Points)
                p.Moveable = true;
            cad.AddShape(line);
        }
        cad.SetClientSize(1600, 1000);
        cad.SetOperationMode(omSelecting);
        cad.Paint();
        for (int i = 0; i < draggedCount; ++i)
            cad.Shapes.at(i)->SetSelected(true);
        cad.SetOperationMode(omMoveShape);
        cad.CreateOperationShapes(omMoveShape);
        cad.moveInitPt = linePoint(0, 0);
        cad.MoveTresholdState = 1;
    }
};

Plan &plan()
{
    static Plan p;
    return p;
}

// Two mouse positions in turn, so that every move moves the copies.
QPoint mouseAt(std::int64_t n)
{
    return n % 2 == 0 ? QPoint(300, 240) : QPoint(331, 262);
}

void BM_DragMove(benchmark::State &state)
{
    TZokCad &cad = plan().cad;
    std::int64_t n = 0;
    for (auto _ : state) {
        const QPoint p = mouseAt(n++);
        cad.MouseMove(ssLeft, p.x(), p.y());
        benchmark::DoNotOptimize(cad.ControlSurface().constBits());
    }
    state.SetItemsProcessed(state.iterations() * draggedCount);
}
BENCHMARK(BM_DragMove)->Unit(benchmark::kMillisecond);

void BM_RawDragMove(benchmark::State &state)
{
    TZokCad &cad = plan().cad;
    const QImage copy = cad.CanvasCopy();
    QImage surface;
    QList<TMyPoint> points;
    for (const TBaseShape *s : std::as_const(cad.Shapes))
        for (const TMyPoint &p : s->Points)
            points.append(p);
    const QPen pen(QColor(0, 0, 255), 1);
    std::int64_t n = 0;
    for (auto _ : state) {
        const QPoint m = mouseAt(n++);
        const TMyPoint w = cad.LogicalFromDrawPoint(MyPoint(float(m.x()), float(m.y())));
        const double dx = w.X - double(cad.moveInitPt.X);
        const double dy = w.Y - double(cad.moveInitPt.Y);
        const TMyPoint tl
            = MyPoint(float(cad.moveInitPtTopLeft.X + dx), float(cad.moveInitPtTopLeft.Y + dy));
        // The nearest point to the mouse and to the box corner, in one loop.
        double best1 = std::numeric_limits<double>::max();
        double best2 = best1;
        TMyPoint near1;
        TMyPoint near2;
        for (const TMyPoint &p : std::as_const(points)) {
            const double d1 = std::hypot(p.X - w.X, p.Y - w.Y);
            if (d1 < best1) {
                best1 = d1;
                near1 = p;
            }
            const double d2 = std::hypot(p.X - tl.X, p.Y - tl.Y);
            if (d2 < best2) {
                best2 = d2;
                near2 = p;
            }
        }
        benchmark::DoNotOptimize(near1);
        benchmark::DoNotOptimize(near2);
        surface = copy;
        QPainter painter(&surface);
        painter.setPen(pen);
        for (int i = 0; i < draggedCount; ++i) {
            const TBaseShape *s = cad.Shapes.at(i);
            const TMyPoint a = cad.DrawPointFromLogical(
                MyPoint(float(s->Points.at(0).X + dx), float(s->Points.at(0).Y + dy)));
            const TMyPoint b = cad.DrawPointFromLogical(
                MyPoint(float(s->Points.at(1).X + dx), float(s->Points.at(1).Y + dy)));
            painter.drawLine(QPoint(int(std::lround(a.X)), int(std::lround(a.Y))),
                QPoint(int(std::lround(b.X)), int(std::lround(b.Y))));
        }
        painter.end();
        benchmark::DoNotOptimize(surface.constBits());
    }
    state.SetItemsProcessed(state.iterations() * draggedCount);
}
BENCHMARK(BM_RawDragMove)->Unit(benchmark::kMillisecond);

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
