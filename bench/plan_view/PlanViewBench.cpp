// Drawing a large plan: DrawDocument of 100,000 shapes (regular polygons and plain polylines,
// half each) into a 1600 x 1000 buffer at 96 dpi, beside one raw QPainter drawing the same
// outlines with the same pen and no brush. The ratio of the two is what the plan's drawing
// layer costs.
#include "bench/plan_view/DrawDocumentLoop.h"
#include "plan/document/ZokCad.h"
#include "plan/shapes/PolyAngle.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>

using namespace plan;

namespace {

constexpr int shapeCount = 100000;
constexpr int sides = 6;
constexpr int polylinePoints = 4;

// The points of the plain polyline at grid cell i: a zigzag of 0.3 m.
TMyPoint polylinePoint(int i, int k)
{
    return MyPoint(float(i % 400) * 0.1f + float(k) * 0.1f, float(i / 400) * 0.1f + (k % 2) * 0.1f);
}

struct Plan
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    Plan()
    {
        cad.SetRatio(100);
        cad.SetZoom(1);
        // A grid over the visible part of the page (about 40 x 25 m): hexagons and plain
        // polylines in turn.
        for (int i = 0; i < shapeCount; ++i) {
            if (i % 2 == 1) {
                auto *line = new TBaseShape(&cad);
                for (int k = 0; k < polylinePoints; ++k)
                    line->Points.append(polylinePoint(i, k));
                cad.AddShape(line);
                continue;
            }
            auto *poly = dynamic_cast<TPolyAngle *>(cad.NewShape(soPolyangle));
            poly->AddPoint(MyPoint(float(i % 400) * 0.1f, float(i / 400) * 0.1f));
            poly->FRadiusX = 0.2;
            poly->SetRadiusY(0.2);
            poly->SetSides(sides);
            cad.AddShape(poly);
        }
    }
};

Plan &plan()
{
    static Plan p;
    return p;
}

void BM_DrawDocument(benchmark::State &state)
{
    planbench::RunDrawDocument(state, plan().cad, shapeCount);
}
BENCHMARK(BM_DrawDocument)->Unit(benchmark::kMillisecond);

// The same outlines: plan points to pixels per vertex, one polyline each, one painter.
void BM_RawQPainter(benchmark::State &state)
{
    TZokCad &cad = plan().cad;
    QImage image(1600, 1000, QImage::Format_RGB32);
    const QPen pen(QColor(0, 0, 0), 1);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        QPoint pts[sides];
        for (int i = 0; i < shapeCount; ++i) {
            if (i % 2 == 1) {
                for (int k = 0; k < polylinePoints; ++k) {
                    const TMyPoint p = cad.DrawPointFromLogical(polylinePoint(i, k));
                    pts[k] = QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
                }
                painter.drawPolyline(pts, polylinePoints);
                continue;
            }
            const TMyPoint c = cad.Shapes.at(i)->Points.at(0);
            for (int k = 0; k < sides; ++k) {
                const double a = 2 * M_PI * k / sides;
                const TMyPoint p = cad.DrawPointFromLogical(
                    MyPoint(float(c.X + 0.2 * std::cos(a)), float(c.Y + 0.2 * std::sin(a))));
                pts[k] = QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
            }
            painter.drawPolygon(pts, sides);
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_RawQPainter)->Unit(benchmark::kMillisecond);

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
