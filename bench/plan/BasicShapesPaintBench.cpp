// Drawing a large plan: DrawDocument of 100,000 shapes into a 1600 x 1000 buffer at 96 dpi,
// once for the basic kinds (plain shapes, polylines, rectangles, polygons, ellipses, arcs,
// Bezier curves, curved polygons and revision clouds in turn) and once for the annotations
// (texts, dimensions, room labels and scale rulers in turn), and once for the compound kinds
// (groups, containers clipping their children, and external references showing a small plan
// file, loaded at the first paint), and once for the escape-plan kinds (tubes, escape areas,
// arrows in their four forms, direction arrows and escape routes with their arrows), and once
// for stairs (straight, L, U with landings and banisters, spirals, cut with and without
// dashes), and once for the furnishing kinds (fill objects with a hole, numbered chair
// blocks, table blocks and fences), beside one raw QPainter.
//
// Two raw sides: for the basic kinds, a painter drawing the same outlines (lines, polygons
// and cubic paths) with one pen, from the derived outlines (ellipse and arc curves, smoothed
// polygons, cloud arcs) built once beforehand, while the plan rebuilds ellipses and clouds on
// every draw, as it must; for both plans, the drawing calls of one paint written down once
// and drawn again by a painter with the same pens, brushes and fonts (texts, filled paths
// with glyph outlines and all), which leaves the plan's own work as the difference.
#include "BasicShapeKinds.h"
#include "PrimitiveReplay.h"
#include "bench/plan_view/DrawDocumentLoop.h"

#include "plan/document/ZokCad.h"
#include "plan/shapes/Arc.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/RevisionCloud.h"
#include "plan/shapes/ShapeFactory.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <functional>

using namespace plan;

namespace {

constexpr int shapeCount = 100000;

enum class TRawKind { Polyline, Polygon, Bezier };

// One shape's outline as the raw painter draws it, in plan metres.
struct TRawOutline
{
    TRawKind Kind = TRawKind::Polyline;
    TArrMyPoint Points;
    bool Filled = false;
};

struct Plan
{
    TZokCad cad { &platform::canvas::ConverterScreenDensity() };
    QList<TRawOutline> raw;
    QList<planbench::TPrimitive> primitives;

    // kindCount kinds from firstKind on, in turn.
    Plan(int firstKind, int kindCount)
        : Plan([&](TZokCad &c, int i, float x, float y) {
            planbench::addShapeOfKind(c, firstKind + i % kindCount, i, x, y);
        })
    {
    }
    // The shapes that add makes, shape i at (x, y).
    explicit Plan(const std::function<void(TZokCad &, int, float, float)> &add)
    {
        cad.SetRatio(100);
        cad.SetZoom(1);
        // A grid over the visible part of the page (about 40 x 25 m).
        for (int i = 0; i < shapeCount; ++i)
            add(cad, i, float(i % 400) * 0.1f, float(i / 400) * 0.1f);
        raw.reserve(shapeCount);
        for (TBaseShape *s : std::as_const(cad.Shapes))
            raw.append(outlineOf(s));
        QImage image(1600, 1000, QImage::Format_RGB32);
        planbench::TPrimitiveRecorder recorder(&image);
        cad.DrawDocument(recorder, false);
        recorder.FinishPainting();
        primitives = recorder.Primitives();
        if (recorder.Unreplayed())
            qWarning("%d drawing calls are not replayed", recorder.Unreplayed());
    }

    TRawOutline outlineOf(TBaseShape *s)
    {
        TRawOutline o;
        switch (cad.GetShapeType(s)) {
        case soEllipse:
            o.Kind = TRawKind::Bezier;
            o.Points = s->Points.mid(1);
            break;
        case soArc:
            o.Kind = TRawKind::Bezier;
            o.Points = s->Points.mid(3);
            break;
        case soBezier:
            o.Kind = TRawKind::Bezier;
            o.Points = s->Points;
            break;
        case soRevisionCloud: {
            auto *c = dynamic_cast<TRevisionCloud *>(s);
            c->BuildCloudPoints();
            o.Kind = TRawKind::Bezier;
            o.Points = c->aBzPoints;
            break;
        }
        case soCurvedPolygon:
            o.Kind = TRawKind::Polygon;
            o.Points = dynamic_cast<TCurvedPolygon *>(s)->DPoints;
            o.Filled = true;
            break;
        case soPolygon:
            o.Kind = TRawKind::Polygon;
            o.Points = s->Points;
            o.Filled = true;
            break;
        case soRectangle:
            o.Kind = TRawKind::Polygon;
            o.Points = s->Points;
            break;
        default:
            o.Points = s->Points;
            break;
        }
        return o;
    }
};

Plan &basicPlan()
{
    static Plan p(0, planbench::FirstAnnotationKind);
    return p;
}

Plan &compoundPlan()
{
    // The referenced plan: a few basic shapes on its page.
    static QTemporaryDir dir;
    static const bool written = [] {
        TZokCad referenced(&platform::canvas::ConverterScreenDensity());
        referenced.SetRatio(100);
        for (int i = 0; i < 20; ++i)
            planbench::addShapeOfKind(referenced, 1 + i % 8, i, float(i % 5) * 6, float(i / 5) * 6);
        planbench::ReferencedPlanFile = dir.filePath(QStringLiteral("referenced.zokcad"));
        referenced.SaveToFileRAW(planbench::ReferencedPlanFile);
        return true;
    }();
    (void)written;
    static Plan p(planbench::FirstCompoundKind, planbench::CompoundKindCount);
    return p;
}

Plan &annotationPlan()
{
    static Plan p(
        planbench::FirstAnnotationKind, planbench::GroupKind - planbench::FirstAnnotationKind);
    return p;
}

Plan &escapePlan()
{
    static Plan p(planbench::FirstEscapeKind, planbench::EscapeKindCount);
    return p;
}

void replay(benchmark::State &state, const Plan &p)
{
    QImage image(1600, 1000, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        planbench::ReplayPrimitives(painter, p.primitives);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
    state.counters["calls"] = double(p.primitives.size());
}

void BM_DrawDocumentBasicKinds(benchmark::State &state)
{
    planbench::RunDrawDocument(state, basicPlan().cad, shapeCount);
}
BENCHMARK(BM_DrawDocumentBasicKinds)->Unit(benchmark::kMillisecond);

void BM_ReplayBasicKinds(benchmark::State &state)
{
    replay(state, basicPlan());
}
BENCHMARK(BM_ReplayBasicKinds)->Unit(benchmark::kMillisecond);

void BM_DrawDocumentAnnotations(benchmark::State &state)
{
    planbench::RunDrawDocument(state, annotationPlan().cad, shapeCount);
}
BENCHMARK(BM_DrawDocumentAnnotations)->Unit(benchmark::kMillisecond);

void BM_ReplayAnnotations(benchmark::State &state)
{
    replay(state, annotationPlan());
}
BENCHMARK(BM_ReplayAnnotations)->Unit(benchmark::kMillisecond);

void BM_DrawDocumentCompoundKinds(benchmark::State &state)
{
    planbench::RunDrawDocument(state, compoundPlan().cad, shapeCount);
}
BENCHMARK(BM_DrawDocumentCompoundKinds)->Unit(benchmark::kMillisecond);

void BM_DrawDocumentEscapeKinds(benchmark::State &state)
{
    planbench::RunDrawDocument(state, escapePlan().cad, shapeCount);
}
BENCHMARK(BM_DrawDocumentEscapeKinds)->Unit(benchmark::kMillisecond);

void BM_ReplayEscapeKinds(benchmark::State &state)
{
    replay(state, escapePlan());
}
BENCHMARK(BM_ReplayEscapeKinds)->Unit(benchmark::kMillisecond);

Plan &stairPlan()
{
    static Plan p([](TZokCad &cad, int i, float x, float y) {
        planbench::addStairOfKind(cad, i % planbench::StairKindCount, i, x, y);
    });
    return p;
}

void BM_DrawDocumentStairs(benchmark::State &state)
{
    planbench::RunDrawDocument(state, stairPlan().cad, shapeCount);
}
BENCHMARK(BM_DrawDocumentStairs)->Unit(benchmark::kMillisecond);

void BM_ReplayStairs(benchmark::State &state)
{
    replay(state, stairPlan());
}
BENCHMARK(BM_ReplayStairs)->Unit(benchmark::kMillisecond);

Plan &furnishingPlan()
{
    static Plan p([](TZokCad &cad, int i, float x, float y) {
        planbench::addFurnishingOfKind(cad, i % planbench::FurnishingKindCount, i, x, y);
    });
    return p;
}

void BM_DrawDocumentFurnishing(benchmark::State &state)
{
    planbench::RunDrawDocument(state, furnishingPlan().cad, shapeCount);
}
BENCHMARK(BM_DrawDocumentFurnishing)->Unit(benchmark::kMillisecond);

void BM_ReplayFurnishing(benchmark::State &state)
{
    replay(state, furnishingPlan());
}
BENCHMARK(BM_ReplayFurnishing)->Unit(benchmark::kMillisecond);

void BM_ReplayCompoundKinds(benchmark::State &state)
{
    replay(state, compoundPlan());
}
BENCHMARK(BM_ReplayCompoundKinds)->Unit(benchmark::kMillisecond);

// The same outlines: plan points to pixels per point, one call each, one painter.
void BM_RawQPainterBasicKinds(benchmark::State &state)
{
    const Plan &p = basicPlan();
    QImage image(1600, 1000, QImage::Format_RGB32);
    const QPen pen(QColor(0, 0, 0), 1);
    const QBrush brush(Qt::white);
    QList<QPoint> pixels;
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setPen(pen);
        for (const TRawOutline &o : p.raw) {
            pixels.clear();
            for (const TMyPoint &m : o.Points) {
                const TMyPoint px = p.cad.DrawPointFromLogical(m);
                pixels.append(QPoint(int(std::lrint(px.X)), int(std::lrint(px.Y))));
            }
            switch (o.Kind) {
            case TRawKind::Polyline:
                painter.setBrush(Qt::NoBrush);
                painter.drawPolyline(pixels.constData(), int(pixels.size()));
                break;
            case TRawKind::Polygon:
                painter.setBrush(o.Filled ? brush : QBrush(Qt::NoBrush));
                painter.drawPolygon(pixels.constData(), int(pixels.size()), Qt::OddEvenFill);
                break;
            case TRawKind::Bezier: {
                painter.setBrush(Qt::NoBrush);
                QPainterPath path(pixels.first());
                for (qsizetype i = 1; i + 2 < pixels.size(); i += 3)
                    path.cubicTo(pixels[i], pixels[i + 1], pixels[i + 2]);
                painter.drawPath(path);
                break;
            }
            }
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_RawQPainterBasicKinds)->Unit(benchmark::kMillisecond);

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
