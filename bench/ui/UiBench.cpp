// Start of the checklist program up to its shown main window, on a copy of a database that
// holds the sample content, beside a program that only shows an empty main window. Each
// start is a process of its own (this program, started again in a child mode), so both
// include loading the libraries and starting Qt; the time runs from the process start to
// the child's "shown" line. The program starts once with the shipped library and once with a
// library that only answers "not ready", which shows what the library's own start-up costs.
// The shipped library starts its network handler: run this benchmark only inside a private
// network namespace (scripts/lib/netns-run build/bench/ui_bench). ZOK_UI_BENCH_PROGRAM_DIR names
// another folder to take the library and help pages from (a kept build to compare against).
// ZOK_UI_BENCH_GRAB_DIR names a folder where one start (--child pellix <program folder>) saves
// what it shows: the splash window at each step, the main window with its first page and
// with a sample list opened (to compare two builds pixel by pixel).

#include "checklists/model/StruktureNode.h"
#include "checklists/ui/MainForm.h"
#include "checklists/ui/PellixStart.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Kept out of line: an instruction count of one start stops here
// (valgrind --tool=callgrind --dump-before='*reportShown*' ui_bench --child <mode> <folder>).
[[gnu::noinline]] void reportShown()
{
    checklists::StartMark("shown");
    std::fputs("shown\n", stdout);
    std::fflush(stdout);
}

QString grabFolder()
{
    return qEnvironmentVariable("ZOK_UI_BENCH_GRAB_DIR");
}

void grabSplash()
{
    static int step = 0;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("frmSplash"))
            window->grab().save(grabFolder() + QStringLiteral("/splash-%1.png").arg(++step), "PNG");
}

void grabMainWindow(checklists::TMainForm *form)
{
    if (grabFolder().isEmpty())
        return;
    form->grab().save(grabFolder() + QStringLiteral("/main-start.png"), "PNG");
    for (checklists::TStruktureItemNode *node : form->NodeHash())
        if (node->IsSamplesFolder() && node->Count() > 0) {
            form->OpenStrukture(
                static_cast<checklists::TStruktureItemNode *>(node->Items(0)), false, QString(), 0);
            break;
        }
    QCoreApplication::processEvents();
    form->grab().save(grabFolder() + QStringLiteral("/main-list.png"), "PNG");
}

// Child mode: one start, then the program ends.
int runChild(const QString &mode, const QString &programFolder)
{
    checklists::StartMark("application made");
    if (mode.startsWith(QLatin1String("pellix"))) {
        checklists::TPellixStartOptions options;
        options.ProgramFolder = programFolder;
        options.LibraryPath = mode == QLatin1String("pellix-least-form")
            ? QStringLiteral(ZOK_LEAST_FORM_LIBRARY)
            : programFolder + QStringLiteral("/libSynchronisation.so");
        options.OnMainWindowShown = [](checklists::TMainForm *form) {
            reportShown();
            grabMainWindow(form);
            form->close();
        };
        if (!grabFolder().isEmpty())
            options.OnSplashCaption = [](const QString &) { grabSplash(); };
        return checklists::RunPellix(options);
    }
    QMainWindow window;
    window.resize(1079, 750);
    window.show();
    QTimer::singleShot(0, &window, [&] {
        reportShown();
        window.close();
    });
    return QApplication::exec();
}

// A program folder with the shipped library, its modules and help pages, a registry file naming it
// and a data folder, and a sample database made once by a first start.
struct Installation
{
    QTemporaryDir dir;
    QString program = dir.path() + QStringLiteral("/program");
    QString data = dir.path() + QStringLiteral("/data");
    QString sample = dir.path() + QStringLiteral("/sample.db3");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    Installation()
    {
        QDir().mkpath(program + QStringLiteral("/Hilfe"));
        const QString source = qEnvironmentVariableIsEmpty("ZOK_UI_BENCH_PROGRAM_DIR")
            ? QStringLiteral(ZOK_PROGRAM_DIR)
            : qEnvironmentVariable("ZOK_UI_BENCH_PROGRAM_DIR");
        for (const char *file :
            { "libSynchronisation.so", "libSynchronisationExif.so", "libSynchronisationHttp.so",
                "Hilfe/FirstSteps_DE.htm", "Hilfe/FirstSteps_EN.htm" })
            QFile::copy(source + QLatin1Char('/') + QLatin1String(file),
                program + QLatin1Char('/') + QLatin1String(file));
        const QString registry = dir.path() + QStringLiteral("/registry.ini");
        QFile file(registry);
        file.open(QIODevice::WriteOnly | QIODevice::Text);
        QTextStream(&file) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zok GmbH\\Installdir]\n"
                           << "Pellix2022=" << program << "/\nPellix2022_Daten=" << data << "/\n";
        file.close();
        environment.insert(QStringLiteral("ZOK_REGISTRY_FILE"), registry);
        environment.insert(
            QStringLiteral("ZOK_MACHINE_REGISTRY_FILE"), dir.path() + QStringLiteral("/none.ini"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96"));
        resetData();
        start(QStringLiteral("pellix"));
        QFile::copy(data + QStringLiteral("/Data.db3"), sample);
    }

    void resetData()
    {
        QDir(data).removeRecursively();
        QDir().mkpath(data);
        QFile::copy(sample, data + QStringLiteral("/Data.db3"));
    }

    // One start in a child process; the time to its "shown" line in seconds, -1 on failure.
    double start(const QString &mode)
    {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        child.start(
            QCoreApplication::applicationFilePath(), { QStringLiteral("--child"), mode, program });
        double shown = -1;
        while (child.waitForReadyRead(30000)) {
            if (child.readAll().contains("shown")) {
                shown = double(timer.nsecsElapsed()) / 1e9;
                break;
            }
        }
        child.waitForFinished(30000);
        return shown;
    }
};

Installation &installation()
{
    static Installation instance;
    return instance;
}

void runStarts(benchmark::State &state, const QString &mode)
{
    Installation &setup = installation();
    for (auto _ : state) {
        state.PauseTiming();
        setup.resetData();
        state.ResumeTiming();
        const double seconds = setup.start(mode);
        if (seconds < 0) {
            state.SkipWithError("the child did not show its window");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_StartToMainWindow(benchmark::State &state)
{
    runStarts(state, QStringLiteral("pellix"));
}
BENCHMARK(BM_StartToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_StartToMainWindowLeastFormLibrary(benchmark::State &state)
{
    runStarts(state, QStringLiteral("pellix-least-form"));
}
BENCHMARK(BM_StartToMainWindowLeastFormLibrary)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// One start of each mode on fresh data, the first mode first when FirstFirst; Seconds gets
// their times (the first mode's, then the second's). False when a child did not show its window.
bool startPair(benchmark::State &state, const QString &first, const QString &second,
    bool firstFirst, double (&seconds)[2])
{
    Installation &setup = installation();
    for (int turn = 0; turn < 2; ++turn) {
        const bool firstNow = (turn == 0) == firstFirst;
        state.PauseTiming();
        setup.resetData();
        state.ResumeTiming();
        seconds[firstNow ? 0 : 1] = setup.start(firstNow ? first : second);
    }
    return seconds[0] >= 0 && seconds[1] >= 0;
}

// Both starts in turns, each pair in the other order than the one before: a change of the
// machine's load between the two series does not show in their ratio.
void BM_StartPairsShippedToLeastFormLibrary(benchmark::State &state)
{
    double shipped = 0;
    double least = 0;
    bool shippedFirst = true;
    for (auto _ : state) {
        double seconds[2];
        if (!startPair(state, QStringLiteral("pellix"), QStringLiteral("pellix-least-form"),
                shippedFirst, seconds)) {
            state.SkipWithError("the child did not show its window");
            break;
        }
        shippedFirst = !shippedFirst;
        shipped += seconds[0];
        least += seconds[1];
        state.SetIterationTime(seconds[0]);
    }
    if (least > 0) {
        state.counters["least_form_ms"] = benchmark::Counter(
            least * 1e3 / double(state.iterations()), benchmark::Counter::kDefaults);
        state.counters["ratio"] = shipped / least;
    }
}
BENCHMARK(BM_StartPairsShippedToLeastFormLibrary)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

void BM_EmptyMainWindow(benchmark::State &state)
{
    runStarts(state, QStringLiteral("empty"));
}
BENCHMARK(BM_EmptyMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The 1-minute load average of the machine.
double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readLine().split(' ').value(0).toDouble();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The program with the shipped library and the empty main window in turns, each pair in the
// other order than the one before; ratio of the medians (the goal's figure), with the load
// average before and after the series.
void BM_StartPairsProgramToEmptyMainWindow(benchmark::State &state)
{
    std::vector<double> program;
    std::vector<double> empty;
    bool programFirst = true;
    const double loadBefore = loadAverage();
    for (auto _ : state) {
        double seconds[2];
        if (!startPair(state, QStringLiteral("pellix"), QStringLiteral("empty"), programFirst,
                seconds)) {
            state.SkipWithError("the child did not show its window");
            break;
        }
        programFirst = !programFirst;
        program.push_back(seconds[0]);
        empty.push_back(seconds[1]);
        state.SetIterationTime(seconds[0]);
    }
    const double emptyMedian = median(empty);
    if (emptyMedian > 0) {
        state.counters["program_median_ms"] = median(program) * 1e3;
        state.counters["empty_median_ms"] = emptyMedian * 1e3;
        state.counters["ratio"] = median(program) / emptyMedian;
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = loadAverage();
    }
}
BENCHMARK(BM_StartPairsProgramToEmptyMainWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--child") {
        checklists::StartMark("main");
        QApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
