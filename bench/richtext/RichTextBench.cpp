// Lays out and exports a long inspection report (a 2,000-row table, about 50 pages).
// The RTF of the same document is written beside the system's temporary files so that
// other converters can be timed on it.

#include "platform/richtext/LayoutCopy.h"
#include "platform/richtext/Paginator.h"
#include "platform/richtext/PdfExport.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include "tests/platform/richtext/SampleDocument.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextTable>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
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

// A plain table of two short cells per row, read once.
RichDocument &plainTable(int rows)
{
    static std::map<int, std::unique_ptr<RichDocument>> documents;
    std::unique_ptr<RichDocument> &doc = documents[rows];
    if (!doc) {
        QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n";
        for (int r = 0; r < rows; ++r) {
            rtf += "\\trowd\\cellx3000\\cellx9000\\pard\\intbl " + QByteArray::number(r)
                + "\\cell i. O.\\cell\\row\n";
        }
        rtf += "\\pard\\par}";
        doc = std::make_unique<RichDocument>();
        RtfReader::read(*doc, rtf);
    }
    return *doc;
}

// Laying out that table. One layout runs before the timing so that both sizes are timed with
// the memory of a previous layout at hand, as when a report is printed after its preview.
void BM_LayoutPlainTable(benchmark::State &state)
{
    RichDocument &doc = plainTable(int(state.range(0)));
    Paginator(doc).Layout();
    int pages = 0;
    for (auto _ : state) {
        Paginator paginator(doc);
        paginator.Layout();
        pages = paginator.PageCount();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_LayoutPlainTable)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

// The copy of that table the layout works on, made in one walk and, for comparison, through a
// document fragment (two copies).
void copyPlainTable(benchmark::State &state, void (*copy)(const QTextDocument *, QTextDocument *))
{
    const QTextDocument *source = plainTable(int(state.range(0))).body();
    int blocks = 0;
    for (auto _ : state) {
        QTextDocument target;
        target.setUndoRedoEnabled(false);
        copy(source, &target);
        blocks = target.blockCount();
    }
    state.counters["blocks"] = blocks;
}

void BM_CopyPlainTable(benchmark::State &state)
{
    copyPlainTable(state, copyContent);
}
BENCHMARK(BM_CopyPlainTable)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

void BM_CopyPlainTableThroughFragment(benchmark::State &state)
{
    copyPlainTable(state, copyContentThroughFragment);
}
BENCHMARK(BM_CopyPlainTableThroughFragment)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

// What a tagged export does with the laid-out table besides writing: the structure's boxes on
// every page, and every page drawn.
void BM_TagAndDrawPlainTable(benchmark::State &state)
{
    RichDocument &doc = plainTable(int(state.range(0)));
    Paginator paginator(doc);
    paginator.Layout();
    QImage sheet(96, 128, QImage::Format_ARGB32_Premultiplied);
    const auto tagAndDraw = [&] {
        const size_t boxes = paginator.Structure().Boxes.size();
        for (int page = 0; page < paginator.PageCount(); ++page) {
            QPainter painter(&sheet);
            painter.scale(0.01, 0.01);
            paginator.DrawPage(painter, page);
        }
        return boxes;
    };
    size_t boxes = tagAndDraw(); // warm, as the layout above
    for (auto _ : state)
        boxes = tagAndDraw();
    state.counters["pages"] = paginator.PageCount();
    state.counters["boxes"] = double(boxes);
}
BENCHMARK(BM_TagAndDrawPlainTable)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

// Prints the console report and, for each benchmark run at two sizes, the ratio of the
// larger size's time to the smaller one's: CPU time (what the work costs, less disturbed by
// other load on the machine) and wall time. With --benchmark_repetitions, the ratio is that
// of the median times of each size, which a busy machine disturbs less than a single run.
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
            Times &times = FTimes[name.substr(0, slash)][std::stod(name.substr(slash + 1))];
            times.cpu.push_back(run.GetAdjustedCPUTime());
            times.real.push_back(run.GetAdjustedRealTime());
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto &[family, sizes] : FTimes) {
            if (sizes.size() != 2)
                continue;
            const auto &[small, smallTimes] = *sizes.begin();
            const auto &[large, largeTimes] = *sizes.rbegin();
            const double cpu = median(smallTimes.cpu), real = median(smallTimes.real);
            if (cpu <= 0 || real <= 0)
                continue;
            std::printf("%s: %.0f / %.0f items: %.2fx the CPU time (%.2fx the wall time) for "
                        "%.2fx the input, median of %zu runs\n",
                family.c_str(), large, small, median(largeTimes.cpu) / cpu,
                median(largeTimes.real) / real, large / small,
                std::min(smallTimes.cpu.size(), largeTimes.cpu.size()));
        }
    }

private:
    struct Times
    {
        std::vector<double> cpu;
        std::vector<double> real;
    };

    static double median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

    // family -> size -> times of its runs
    std::map<std::string, std::map<double, Times>> FTimes;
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
