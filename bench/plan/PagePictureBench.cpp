// The page as a picture and as a PDF, for a plan of 100,000 shapes (plain shapes, the basic
// kinds and the annotations in turn, on the grid the plan-drawing benchmarks use):
//
// - SaveToJpeg(2000) beside DrawDocument into a QImage of the same size at the same zoom and
//   QImage::save as JPEG of quality 100 (both files are read back once and must be equal);
// - PrintToPDF (with an overlay text) beside one QPainter on a QPdfWriter of the same page at
//   576 dpi replaying the drawing calls of that PrintToPDF, written down once by a recording
//   canvas standing in for the PDF printer's canvas (same device kind, same resolution).
//
// Both sides write their files into the same temporary folder.
#include "BasicShapeKinds.h"
#include "PrimitiveReplay.h"

#include "plan/document/ZokCad.h"
#include "plan/files/PdfPrinter.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/ScreenDensity.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace plan;

namespace {

constexpr int shapeCount = 100000;
constexpr int pictureWidth = 2000;
const QString overlayText = QStringLiteral("COPY");

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

TZokCad &pagePlan()
{
    static TZokCad *cad = [] {
        auto *c = new TZokCad(&platform::canvas::ConverterScreenDensity());
        c->SetRatio(100);
        c->SetZoom(1);
        for (int i = 0; i < shapeCount; ++i)
            planbench::addShapeOfKind(
                *c, i % planbench::GroupKind, i, float(i % 400) * 0.1f, float(i / 400) * 0.1f);
        return c;
    }();
    return *cad;
}

// The picture's size and zoom as the page export takes them for a width of maxWidth.
struct TPictureView
{
    int Width = 0;
    int Height = 0;
    float Zoom = 1;
};

TPictureView pictureView(const TZokCad &cad, int maxWidth)
{
    const double pageW = cad.GetPageWidth();
    const double pageH = cad.GetPageHeight();
    TPictureView v { maxWidth, maxWidth, 1 };
    if (pageW < pageH)
        v.Width = int(std::nearbyint(maxWidth * pageW / pageH));
    else
        v.Height = int(std::nearbyint(maxWidth / (pageW / pageH)));
    const TMyPoint dim = cad.GetPageDimensionInMeter();
    const double ppi = cad.PixelsPerInch();
    const double ratio = cad.Ratio();
    if (dim.Y != 0 && dim.X / dim.Y > double(v.Width) / v.Height)
        v.Zoom = float(v.Width / ppi * ratio * 25.4 / 1000 / dim.X);
    else
        v.Zoom = float(v.Height / ppi * ratio * 25.4 / 1000 / dim.Y);
    return v;
}

// DrawDocument at the picture's zoom into a white picture, saved as JPEG.
void drawAndSave(TZokCad &cad, const TPictureView &v, const QString &fileName)
{
    const float zoom = cad.Zoom();
    const TPoint topLeft = cad.TopLeft();
    const int ruler = cad.RulerOffset;
    // The page from its corner, without the rulers.
    cad.SetZoom(v.Zoom);
    cad.SetTopLeft(0, 0);
    cad.RulerOffset = 0;
    QImage image(v.Width, v.Height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        platform::canvas::TCanvas canvas(&image);
        cad.DrawDocument(canvas, true);
        canvas.FinishPainting();
    }
    cad.RulerOffset = ruler;
    cad.SetZoom(zoom);
    cad.SetTopLeft(topLeft.x(), topLeft.y());
    if (!image.save(fileName, "JPEG", 100))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(fileName));
}

void BM_SaveToJpeg(benchmark::State &state)
{
    TZokCad &cad = pagePlan();
    const QString fileName = folder().filePath(QStringLiteral("page.jpg"));
    for (auto _ : state)
        cad.SaveToJpeg(pictureWidth, fileName);
    state.SetItemsProcessed(state.iterations() * shapeCount);
}
BENCHMARK(BM_SaveToJpeg)->Unit(benchmark::kMillisecond);

void BM_RawDrawDocumentAndSaveJpeg(benchmark::State &state)
{
    TZokCad &cad = pagePlan();
    const TPictureView v = pictureView(cad, pictureWidth);
    const QString fileName = folder().filePath(QStringLiteral("raw.jpg"));
    // The same work: the product's picture and this one must be the same file content.
    const QString productFile = folder().filePath(QStringLiteral("check.jpg"));
    cad.SaveToJpeg(pictureWidth, productFile);
    drawAndSave(cad, v, fileName);
    const QImage product(productFile);
    const QImage raw(fileName);
    if (product.size() != raw.size() || product != raw)
        state.SkipWithError("the raw picture differs from SaveToJpeg's");
    for (auto _ : state)
        drawAndSave(cad, v, fileName);
    state.SetItemsProcessed(state.iterations() * shapeCount);
    state.counters["width"] = v.Width;
    state.counters["height"] = v.Height;
}
BENCHMARK(BM_RawDrawDocumentAndSaveJpeg)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------
// PDF

// The page a PDF printer was asked for.
struct TPdfPage
{
    int Width = 0;
    int Height = 0;
    int XRes = 0;
    int YRes = 0;
    int Rotation = 0;

    QPageLayout Layout() const
    {
        const QSizeF points(Width * 72.0 / XRes, Height * 72.0 / YRes);
        const bool turned = Rotation == 90 || Rotation == 270;
        return QPageLayout(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch),
            turned ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
    }
};

// A PDF printer whose canvas writes down the drawing calls while drawing them on a PDF
// writer of the asked page, kept in memory.
class TRecordingPdfPrinter : public TWPPDFPrinter
{
public:
    void BeginDoc() override
    {
        FBuffer.open(QIODevice::WriteOnly);
        FWriter = std::make_unique<QPdfWriter>(&FBuffer);
    }
    void StartPage(int PageW, int PageH, int XRes, int YRes, int Rotation) override
    {
        Page = { PageW, PageH, XRes, YRes, Rotation };
        FWriter->setPageLayout(Page.Layout());
        FWriter->setResolution(XRes);
        Recorder.SetDevice(FWriter.get());
    }
    platform::canvas::TCanvas &Canvas() override { return Recorder; }
    void EndPage() override {}
    void EndDoc() override
    {
        Recorder.FinishPainting();
        Recorder.SetDevice(nullptr);
        FWriter.reset();
    }
    void Abandon() override { EndDoc(); }

    TPdfPage Page;
    planbench::TPrimitiveRecorder Recorder;

private:
    QBuffer FBuffer;
    std::unique_ptr<QPdfWriter> FWriter;
};

void BM_PrintToPDF(benchmark::State &state)
{
    TZokCad &cad = pagePlan();
    TWPPDFPrinter printer;
    printer.FileName = folder().filePath(QStringLiteral("page.pdf"));
    printer.Title = QStringLiteral("Plan");
    for (auto _ : state)
        cad.PrintToPDF(printer, overlayText);
    state.SetItemsProcessed(state.iterations() * shapeCount);
    state.counters["bytes"] = double(QFile(printer.FileName).size());
}
BENCHMARK(BM_PrintToPDF)->Unit(benchmark::kMillisecond);

void BM_RawQPainterOnPdfWriter(benchmark::State &state)
{
    TZokCad &cad = pagePlan();
    TRecordingPdfPrinter recording;
    cad.PrintToPDF(recording, overlayText);
    if (recording.Recorder.Unreplayed())
        std::fprintf(stderr, "%d drawing calls are not replayed\n", recording.Recorder.Unreplayed());
    const QList<planbench::TPrimitive> &primitives = recording.Recorder.Primitives();
    const TPdfPage page = recording.Page;
    const QString fileName = folder().filePath(QStringLiteral("raw.pdf"));
    for (auto _ : state) {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the PDF file");
            break;
        }
        QPdfWriter writer(&file);
        writer.setTitle(QStringLiteral("Plan"));
        writer.setPageLayout(page.Layout());
        writer.setResolution(page.XRes);
        QPainter painter(&writer);
        planbench::ReplayPrimitives(painter, primitives);
        painter.end();
        file.close();
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
    state.counters["calls"] = double(primitives.size());
    state.counters["bytes"] = double(QFile(fileName).size());
}
BENCHMARK(BM_RawQPainterOnPdfWriter)->Unit(benchmark::kMillisecond);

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
