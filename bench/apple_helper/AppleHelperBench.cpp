// 200 files of 2 MB down (3003) and up (3004) through the helper program's test build, and
// the same transfers on the in-memory device in this process. Run inside a private network
// namespace (scripts/lib/netns-run), as every start of the helper.
#include "sync/devices/AppleHelperHandler.h"
#include "bench/apple_helper/BenchFiles.h"
#include "tests/sync/devices/AppleTestDevice.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace synchronisation;

namespace {

using namespace benchfiles;

// Down and up once per file; the bytes that went through count.
void transfer(benchmark::State &State, IAppleAppBundle &App)
{
    const QByteArray content = pattern(FileSize);
    for (auto _ : State) {
        for (int i = 0; i < Files; ++i) {
            QBuffer des;
            des.open(QIODevice::ReadWrite);
            if (!App.FileFromDeviceToComputer(QStringLiteral("/Documents/two"), des)
                || des.size() != FileSize) {
                State.SkipWithError("download failed");
                return;
            }
            QBuffer src;
            src.setData(content);
            src.open(QIODevice::ReadOnly);
            if (!App.FileFromComputerToDevice(QStringLiteral("/Documents/up-%1").arg(i), src)) {
                State.SkipWithError("upload failed");
                return;
            }
        }
    }
    State.SetBytesProcessed(State.iterations() * Files * 2 * std::int64_t(FileSize));
}

void BM_InProcess(benchmark::State &State)
{
    AppleTestDevice phone;
    phone.Documents().AddFile(QStringLiteral("/Documents/two"), pattern(FileSize));
    auto app = phone.App();
    if (!app) {
        State.SkipWithError("no app");
        return;
    }
    transfer(State, *app);
}

void BM_ThroughHelper(benchmark::State &State)
{
    QTemporaryDir folder;
    const QString build = QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/PomlinkFake");
    const QString helper = folder.filePath(QStringLiteral("Pomlink"));
    if (!QFile::copy(build, helper) || !QFile::setPermissions(helper, QFile::permissions(build))) {
        State.SkipWithError("no helper test build");
        return;
    }
    apple::helper::TAppleHandlerHelper handler(folder.path());
    handler.SetActive(true);
    for (int i = 0; i < 500 && handler.GetDeviceCount() == 0; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    const auto device = handler.GetDevice(0);
    const auto app = device ? device->GetAppBundle(AppleTestDevice::BundleID) : nullptr;
    if (!app) {
        State.SkipWithError("helper gave no app");
        return;
    }
    transfer(State, *app);
    handler.SetActive(false);
}

BENCHMARK(BM_InProcess)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ThroughHelper)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
