// Lays out and exports a long inspection report (a 2,000-row table, about 50 pages).
// The RTF of the same document is written beside the system's temporary files so that
// other converters can be timed on it.

#include "platform/richtext/Paginator.h"
#include "platform/richtext/PdfExport.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include "tests/platform/richtext/SampleDocument.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace platform::richtext;

namespace {

constexpr int Rows = 2000;

RichDocument &report()
{
    static RichDocument *doc = [] {
        auto *d = new RichDocument;
        sampledoc::buildReport(*d, Rows);
        return d;
    }();
    return *doc;
}

void BM_Layout(benchmark::State &state)
{
    int pages = 0;
    for (auto _ : state) {
        Paginator paginator(report());
        paginator.Layout();
        pages = paginator.PageCount();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);

void exportReport(benchmark::State &state, PdfMode mode)
{
    QTemporaryDir dir;
    PdfOptions options;
    options.Mode = mode;
    int pages = 0;
    for (auto _ : state) {
        Paginator paginator(report());
        PdfExport::ExportPdf(paginator, dir.filePath(QStringLiteral("report.pdf")), options);
        pages = paginator.PageCount();
    }
    state.counters["pages"] = pages;
}

void BM_LayoutAndExportPdf(benchmark::State &state)
{
    exportReport(state, PdfMode::Plain);
}
BENCHMARK(BM_LayoutAndExportPdf)->Unit(benchmark::kMillisecond);

void BM_LayoutAndExportPdfA(benchmark::State &state)
{
    exportReport(state, PdfMode::PdfA);
}
BENCHMARK(BM_LayoutAndExportPdfA)->Unit(benchmark::kMillisecond);

// What a converter does: read the RTF, lay it out and write the PDF.
void BM_RtfToPdf(benchmark::State &state)
{
    const QByteArray rtf = RtfWriter::write(report());
    QTemporaryDir dir;
    int pages = 0;
    for (auto _ : state) {
        RichDocument doc;
        RtfReader::read(doc, rtf);
        Paginator paginator(doc);
        PdfExport::ExportPdf(paginator, dir.filePath(QStringLiteral("report.pdf")), PdfOptions());
        pages = paginator.PageCount();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_RtfToPdf)->Unit(benchmark::kMillisecond);

// Reading a table whose 800 rows each have cell edges of their own, against a regular
// table of the same rows and cells: the ragged one must not cost rows x edges.
void readTable(benchmark::State &state, bool ragged)
{
    const QByteArray rtf = sampledoc::tableRtf(800, ragged);
    int tables = 0;
    for (auto _ : state) {
        RichDocument doc;
        RtfReader::read(doc, rtf);
        tables = int(doc.body()->rootFrame()->childFrames().size());
    }
    state.counters["tables"] = tables;
    state.counters["bytes"] = rtf.size();
}

void BM_ReadRegularTable800(benchmark::State &state)
{
    readTable(state, false);
}
BENCHMARK(BM_ReadRegularTable800)->Unit(benchmark::kMillisecond);

void BM_ReadRaggedTable800(benchmark::State &state)
{
    readTable(state, true);
}
BENCHMARK(BM_ReadRaggedTable800)->Unit(benchmark::kMillisecond);

// The same two tables read and laid out on pages.
void readAndLayoutTable(benchmark::State &state, bool ragged)
{
    const QByteArray rtf = sampledoc::tableRtf(800, ragged);
    int pages = 0;
    for (auto _ : state) {
        RichDocument doc;
        RtfReader::read(doc, rtf);
        Paginator paginator(doc);
        pages = paginator.PageCount();
    }
    state.counters["pages"] = pages;
}

void BM_ReadAndLayoutRegularTable800(benchmark::State &state)
{
    readAndLayoutTable(state, false);
}
BENCHMARK(BM_ReadAndLayoutRegularTable800)->Unit(benchmark::kMillisecond);

void BM_ReadAndLayoutRaggedTable800(benchmark::State &state)
{
    readAndLayoutTable(state, true);
}
BENCHMARK(BM_ReadAndLayoutRaggedTable800)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QString rtf = QDir::temp().filePath(QStringLiteral("richtext-bench-report.rtf"));
    PdfExport::SaveFile(rtf, RtfWriter::write(report()));
    std::printf("RTF of the report: %s\n", qPrintable(rtf));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
