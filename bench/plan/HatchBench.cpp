// The hatch "Steine" over a shape of 1000 x 1000 pixels through the shape's hatch drawing,
// beside one raw QPainter drawing the same dash segments with the same clip: the ratio of the
// two is the hatch walk's own cost.
#include "plan/document/ZokCad.h"
#include "plan/shapes/BaseShape.h"
#include "platform/canvas/Bitmap.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QPainter>

#include <memory>

using namespace plan;
using namespace platform::canvas;

namespace {

const FixedScreenDensity density96(96);
constexpr int shapeSize = 1000;
constexpr int margin = 20;
constexpr int steine = 41;

// A canvas that keeps the line segments drawn on it instead of painting them.
class SegmentCanvas : public TCanvas
{
public:
    // The move is also passed to the base canvas, while LineTo keeps its line to itself, so FAt
    // has to follow the pen here.
    void MoveTo(int x, int y) override
    {
        FAt = QPoint(x, y);
        TCanvas::MoveTo(x, y);
    }
    void LineTo(int x, int y) override
    {
        // The end of one segment starts the next: MoveTo(0, 0), LineTo(5, 0), LineTo(5, 5) gives
        // two joined segments.
        Segments.append(QLine(FAt, QPoint(x, y)));
        FAt = QPoint(x, y);
    }
    QList<QLine> Segments;

private:
    QPoint FAt;
};

struct HatchedShape
{
    // Declared before shape, so that it is destroyed after the shape it created.
    TZokCad cad { &density96 };
    std::unique_ptr<TBaseShape> shape;

    HatchedShape()
    {
        cad.SetRatio(100);
        shape.reset(cad.NewShape(soBaseObject));
        const double k = cad.GetPixelFromMeter(1);
        // Turns a canvas pixel into plan metres by taking off the ruler offset and dividing by the
        // pixels per metre, so the corners are meant to land on pixels 20 and 1020.
        auto at = [&](int px, int py) {
            return MyPoint(float((px - cad.RulerOffset) / k), float((py - cad.RulerOffset) / k));
        };
        for (QPoint p : { QPoint(margin, margin), QPoint(margin + shapeSize, margin),
                 QPoint(margin + shapeSize, margin + shapeSize),
                 QPoint(margin, margin + shapeSize) })
            shape->AddPoint(at(p.x(), p.y()));
        shape->SetSchraffurFromLibrary(steine);
    }
};

void BM_SteineThroughTheShape(benchmark::State &state)
{
    HatchedShape h;
    TBitmap bitmap(shapeSize + 2 * margin, shapeSize + 2 * margin);
    for (auto _ : state) {
        h.shape->DrawSchraffur(bitmap.Canvas(), false, nullptr);
        // Inside the timed loop, so that finishing the painting counts towards each pass.
        bitmap.Canvas().FinishPainting();
    }
    // The segments are counted in one extra pass after the timing, as keeping them would add to
    // the measured cost.
    SegmentCanvas segments;
    h.shape->DrawSchraffur(segments, false, nullptr);
    state.counters["segments"] = double(segments.Segments.size());
}
BENCHMARK(BM_SteineThroughTheShape)->Unit(benchmark::kMillisecond);

void BM_SteineRawQPainter(benchmark::State &state)
{
    HatchedShape h;
    TBitmap bitmap(shapeSize + 2 * margin, shapeSize + 2 * margin);
    SegmentCanvas segments;
    // Recorded once before the loop, which leaves the hatch walk out of this timing.
    h.shape->DrawSchraffur(segments, false, nullptr);
    QImage image(shapeSize + 2 * margin, shapeSize + 2 * margin, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPen pen(Qt::black);
    // In Qt a pen of width 0 is cosmetic: one pixel wide under any transform.
    pen.setWidth(0);
    pen.setCapStyle(Qt::FlatCap);
    for (auto _ : state) {
        // Made anew in each pass, so its setup and its end in the destructor are timed too.
        QPainter painter(&image);
        painter.setClipRect(QRect(margin, margin, shapeSize, shapeSize));
        painter.setPen(pen);
        painter.drawLines(segments.Segments);
    }
    state.counters["segments"] = double(segments.Segments.size());
}
BENCHMARK(BM_SteineRawQPainter)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
