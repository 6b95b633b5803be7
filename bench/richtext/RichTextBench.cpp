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
#include <QTextTable>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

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

// Growth of the loaders: each runs at a size and at a quarter of it, and the reporter
// below prints how many times longer the larger one takes (linear work: about 4x).

// RTF of a stylesheet of `count` paragraph styles and one paragraph in the last of them.
QByteArray stylesRtf(int count)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\stylesheet";
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        rtf += "{\\s" + n + "\\fs" + QByteArray::number(16 + i % 8) + " Stil " + n + ";}";
    }
    rtf += "}\\pard\\s" + QByteArray::number(count) + " Text\\par}";
    return rtf;
}

void BM_ReadStyles(benchmark::State &state)
{
    const QByteArray rtf = stylesRtf(int(state.range(0)));
    qsizetype styles = 0;
    for (auto _ : state) {
        RichDocument doc;
        RtfReader::read(doc, rtf);
        styles = doc.styles().size();
    }
    state.counters["styles"] = double(styles);
}
BENCHMARK(BM_ReadStyles)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Pasting `x\par` n times into a document (what inserting a long text block does).
void BM_InsertParagraphs(benchmark::State &state)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}";
    for (int i = 0; i < state.range(0); ++i)
        rtf += "x\\par ";
    rtf += "}";
    int blocks = 0;
    for (auto _ : state) {
        RichDocument doc;
        QTextCursor cursor(doc.body());
        RtfReader::insert(doc, cursor, rtf);
        blocks = doc.body()->blockCount();
    }
    state.counters["blocks"] = blocks;
}
BENCHMARK(BM_InsertParagraphs)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Laying out a plain table of two short cells per row.
void BM_LayoutPlainTable(benchmark::State &state)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n";
    for (int r = 0; r < state.range(0); ++r) {
        rtf += "\\trowd\\cellx3000\\cellx9000\\pard\\intbl " + QByteArray::number(r)
            + "\\cell i. O.\\cell\\row\n";
    }
    rtf += "\\pard\\par}";
    RichDocument doc;
    RtfReader::read(doc, rtf);
    int pages = 0;
    for (auto _ : state) {
        Paginator paginator(doc);
        paginator.Layout();
        pages = paginator.PageCount();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_LayoutPlainTable)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

// Prints the console report and, for each benchmark run at two sizes, the ratio of the
// larger size's time to the smaller one's.
class GrowthReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.benchmark_name();
            const auto slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            FTimes[name.substr(0, slash)].emplace_back(
                std::stod(name.substr(slash + 1)), run.GetAdjustedRealTime());
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto &[family, times] : FTimes) {
            if (times.size() != 2 || times[0].second <= 0)
                continue;
            std::printf("%s: %.0f / %.0f items: %.2fx the time for %.2fx the input\n",
                family.c_str(), times[1].first, times[0].first, times[1].second / times[0].second,
                times[1].first / times[0].first);
        }
    }

private:
    std::map<std::string, std::vector<std::pair<double, double>>> FTimes;
};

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
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
