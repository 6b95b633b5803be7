// Pictures on a plan: drawing 1,000 picture shapes into a 1600 x 1000 buffer at 96 dpi (a
// bitmap, a JPEG photo upright and turned, a PNG, an EMF, an enhanced picture with its
// thumbnails, and fire-brigade access curves, in turn), and loading their plan file and
// device file beside reading the same plan file item by item and walking the device file's
// blocks while building nothing. Loading should stay within twice that bare read.
#include "PlanLoadLoops.h"

#include "plan/core/PlanGraphics.h"
#include "plan/document/ZokCad.h"
#include "plan/shapes/EnhGraphicObject.h"
#include "plan/shapes/FireBrigadeAccessCurve.h"
#include "plan/shapes/GraphicObject.h"
#include "platform/canvas/ScreenDensity.h"
#include "tests/platform/pictures/MetafileSamples.h"

#include "bench/plan_view/DrawDocumentLoop.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

using namespace plan;

namespace {

constexpr int ShapeCount = 1000;
constexpr int KindCount = 7;

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 85);
    return bytes;
}

QImage photo(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 255) / w, (y * 255) / h, ((x ^ y) * 3) & 0xFF));
    return image;
}

template <typename G> std::unique_ptr<TGraphic> graphicOf(const QByteArray &bytes)
{
    auto g = std::make_unique<G>();
    g->LoadFromBytes(bytes);
    return g;
}

// Shape i at (x, y) metres, of kind i % KindCount.
void addPictureShape(TZokCad &cad, int i, float x, float y)
{
    static const QByteArray bmp = encoded(photo(64, 48), "BMP");
    static const QByteArray jpeg = encoded(photo(640, 480), "JPEG");
    static const QByteArray png = encoded(photo(64, 48), "PNG");
    static const QByteArray emf = metafilesamples::redRectangleEmf();
    static const QImage enhanced = photo(640, 480);
    const int kind = i % KindCount;
    const float w = 2.0f, h = 1.5f;
    if (kind == 6) {
        auto *c = cad.NewShape(soFireBrigadeAccessCurve);
        const float s = 20;
        c->AddPoint(MyPoint(x, y));
        c->AddPoint(MyPoint(x + s, y));
        c->AddPoint(MyPoint(x + s, y + s));
        c->AddPoint(MyPoint(x, y + s));
        cad.AddShape(c);
        return;
    }
    TBaseShape *s = cad.NewShape(kind == 5 ? soEnhGraphic : soGraphic);
    s->AddPoint(MyPoint(x, y));
    s->AddPoint(MyPoint(x + w, y));
    s->AddPoint(MyPoint(x + w, y + h));
    s->AddPoint(MyPoint(x, y + h));
    if (auto *g = dynamic_cast<TGraphicObject *>(s)) {
        switch (kind) {
        case 0:
            g->SetGraphic(graphicOf<TBitmapGraphic>(bmp));
            break;
        case 1:
            g->SetGraphic(graphicOf<TJPEGImage>(jpeg));
            break;
        case 2: {
            g->SetGraphic(graphicOf<TJPEGImage>(jpeg));
            const TMyPoint c = MyPoint(x + w / 2, y + h / 2);
            g->Rotate(c, 30, g, nullptr);
            break;
        }
        case 3:
            g->SetGraphic(graphicOf<TPngImage>(png));
            break;
        default:
            g->SetGraphic(graphicOf<TMetafile>(emf));
            break;
        }
    } else if (auto *e = dynamic_cast<TEnhGraphicObject *>(s)) {
        e->SetPicture(enhanced);
        e->FMIMETYPE = QStringLiteral("image/jpeg");
        e->BuildThumbnails();
    }
    cad.AddShape(s);
}

struct PicturePlan
{
    QTemporaryDir dir;
    QString planFile;
    QString deviceFile;
    std::unique_ptr<TZokCad> cad;

    // count shapes of the kinds in turn, or all of one kind (0 .. KindCount - 1).
    explicit PicturePlan(int onlyKind = -1, int count = ShapeCount)
        : cad(std::make_unique<TZokCad>(&platform::canvas::ConverterScreenDensity()))
    {
        planFile = dir.filePath(QStringLiteral("pictures.zokcad"));
        deviceFile = dir.filePath(QStringLiteral("pictures.dev"));
        cad->BlockRebuildFonts = true;
        cad->SetRatio(500);
        for (int i = 0; i < count; ++i)
            addPictureShape(
                *cad, onlyKind < 0 ? i : onlyKind, float((i % 40) * 2.5), float((i / 40) * 2.5));
        cad->VerifySave = false;
        cad->SaveToFileRAW(planFile);
        cad->SaveTagFile(deviceFile);
    }
};

PicturePlan &plan()
{
    static PicturePlan generated;
    return generated;
}

// One plan per kind, of KindShapeCount shapes.
constexpr int KindShapeCount = ShapeCount / KindCount;
PicturePlan &kindPlan(int kind)
{
    static std::unique_ptr<PicturePlan> plans[KindCount];
    if (!plans[kind])
        plans[kind] = std::make_unique<PicturePlan>(kind, KindShapeCount);
    return *plans[kind];
}

void BM_DrawDocumentPictureKinds(benchmark::State &state)
{
    TZokCad &cad = *plan().cad;
    planbench::RunDrawDocument(state, cad, ShapeCount);
}
BENCHMARK(BM_DrawDocumentPictureKinds)->Unit(benchmark::kMillisecond);

void BM_PicturePlanFileLoad(benchmark::State &state)
{
    planbench::RunPlanFileLoad(state, plan().planFile, ShapeCount);
}
BENCHMARK(BM_PicturePlanFileLoad)->Unit(benchmark::kMillisecond);

void BM_PicturePlanFileReadItemsOnly(benchmark::State &state)
{
    planbench::RunPlanFileReadItemsOnly(state, plan().planFile, ShapeCount);
}
BENCHMARK(BM_PicturePlanFileReadItemsOnly)->Unit(benchmark::kMillisecond);

// By kind (0 bitmap, 1 JPEG, 2 turned JPEG, 3 PNG, 4 EMF, 5 enhanced, 6 access curve): the
// plan file loaded, and its items read bare.
void BM_PicturePlanFileLoadByKind(benchmark::State &state)
{
    planbench::RunPlanFileLoad(state, kindPlan(int(state.range(0))).planFile, KindShapeCount);
}
BENCHMARK(BM_PicturePlanFileLoadByKind)
    ->DenseRange(0, KindCount - 1)
    ->Unit(benchmark::kMillisecond);

void BM_PicturePlanFileReadItemsOnlyByKind(benchmark::State &state)
{
    planbench::RunPlanFileReadItemsOnly(
        state, kindPlan(int(state.range(0))).planFile, KindShapeCount);
}
BENCHMARK(BM_PicturePlanFileReadItemsOnlyByKind)
    ->DenseRange(0, KindCount - 1)
    ->Unit(benchmark::kMillisecond);

void BM_PictureDeviceFileLoad(benchmark::State &state)
{
    planbench::RunDeviceFileLoad(state, plan().deviceFile, ShapeCount);
}
BENCHMARK(BM_PictureDeviceFileLoad)->Unit(benchmark::kMillisecond);

void BM_PictureDeviceFileWalkBlocksOnly(benchmark::State &state)
{
    planbench::RunDeviceFileWalkBlocksOnly(state, plan().deviceFile, ShapeCount);
}
BENCHMARK(BM_PictureDeviceFileWalkBlocksOnly)->Unit(benchmark::kMillisecond);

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
